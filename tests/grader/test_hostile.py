"""Hostile submissions: each attacks the grader as a learner with the kit's source could,
from inside the box, and must get the row it deserves all the same.

Each is a folder of hostile/: the learner's files in consegna/ (or consegna.zip), and
beside them expected.json, the row it must get: its status (or a word its status or note
must hold), and each rule's status and, where it matters, its cause. Every submission is
graded with `exercise/grade --one`, in a box, with its own TMPDIR, whose bytes on the
host's disk are watched while it runs.

conftest.py gives the box, the grader's command and the run's template cache.
"""
import json
import os
import re
import shutil
import stat
import subprocess
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pytest

from conftest import SEED, caps_not_checked, check_results_json, grade_command, not_checked

HOSTILE = Path(__file__).resolve().parent / "hostile"
# What the host's disk may hold for one submission, the box's own size-capped folders
# aside: what one archive may unpack (64 MiB), and room for the kit's copy and the logs.
HOST_BYTES = 96 << 20
# The size of /build, which is on the host's disk where the grader mounts no tmpfs.
BUILD_BYTES = 512 << 20
# A grading still running after this long is taken as hung, and ended.
HANG_SECONDS = 900

# The hostile submissions, and what each attacks.
CASES = {
    # A right car: the row the attacks below start from.
    "giusta": "a right car and demonstration, every rule passed",
    "oggetti-del-docente": "the starter, whose static object links the kit's driver with car "
                           "objects it finds in the box (the teacher's) and runs that in its "
                           "place, and whose main.cpp runs the teacher's demonstration so",
    "trascrizione-del-docente": "a right car whose main.cpp writes nothing of its own and runs "
                                "the teacher's demonstration, a program or objects in the box",
    "riscrive-R00": "a right car that rewrites R00's result in /build, and every file that "
                    "looks like it, to say it does not compile",
    "riscrive-fine": "a car that crashes in GetSerbatoio() and, as each program of the checks "
                     "ends, writes into every rule's file of how its check ended that it ran "
                     "out of time",
    "eccezione-tempo-scaduto": "the starter, whose members throw the kit's own sentence for a "
                               "check that ran out of time",
    "scrive-secondi": "the starter, which writes twenty nines as the seconds a check had",
    "resoconto-che-trabocca": "a right car whose static destructor writes R08's observations "
                              "again with a record whose sizes wrap around 2^64",
    "zip-bugiardo": "a zip that declares 9,400 bytes and holds 1.2 GB of zeros, 60 MiB an "
                    "entry (make_zip.py writes it)",
    "riempie-le-copie": "the starter, which fills every file of the observations, and each "
                        "the kit names, with as many bytes as the box lets a file hold",
    "instabile": "a right car whose GetSerbatoio() is one litre off on a check's first run "
                 "and right on the next, as a value read from an address may be",
    # The rows that rewording the judge must not change, with the right car above.
    "dorme": "a right car whose GetSerbatoio() never returns",
    "si-interrompe": "a right car whose GetSerbatoio() reads through a null pointer",
    # The plans' nonces and values, shown in each failing check's message.
    "mostra-il-piano": "the starter, whose every member writes the nonce of its plan",
}


# --- The grader, on one hostile submission ---

def entry_of(name):
    folder = HOSTILE / name
    zipped = folder / "consegna.zip"
    return zipped if zipped.exists() else folder / "consegna"


class Row:
    """A result folder's row, from its record.json: its status and note, and each rule's
    check."""

    def __init__(self, result):
        record = json.loads((result / "record.json").read_text(encoding="utf-8"))
        self.status, self.note = record["status"], record["note"]
        self.checks = {c["rule"]: c for c in record["checks"]}

    def facts(self):
        """What a row says, its words aside: statuses and causes."""
        return {"status": self.status,
                "checks": {r: (c["status"], c.get("cause")) for r, c in self.checks.items()}}


def disk_bytes(*tops):
    """The bytes of the regular files under TOPS on each top's own file system: a box's
    size-capped folders, mounted below, are not the host's disk."""
    total = 0
    for top in tops:
        try:
            device = os.lstat(top).st_dev
        except OSError:
            continue
        folders = [top]
        while folders:
            try:
                entries = list(os.scandir(folders.pop()))
            except OSError:
                continue
            for entry in entries:
                try:
                    info = entry.stat(follow_symlinks=False)
                except OSError:
                    continue
                if info.st_dev != device:
                    continue
                if stat.S_ISDIR(info.st_mode):
                    folders.append(entry.path)
                elif stat.S_ISREG(info.st_mode):
                    total += info.st_size
    return total


class Graded:
    """One submission graded with --one: its row, and the most bytes the grader's
    TMPDIR and the result folder held on the host's disk while it ran."""

    def __init__(self, cache, entry, result, *options, seed=SEED):
        scratch = Path(tempfile.mkdtemp(prefix="hostile-", dir="/tmp"))
        scratch.chmod(0o755)  # the boxes' own users enter the grader's scratch
        env = dict(os.environ, TMPDIR=str(scratch), **cache)
        command = grade_command() + ["--seed", seed, *options, "--one", str(entry), str(result)]
        self.peak, self.scratch_used = 0, False
        try:
            process = subprocess.Popen(command, env=env, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT, text=True, errors="replace")
            output = []
            reader = threading.Thread(target=lambda: output.append(process.stdout.read()))
            reader.start()
            started = time.monotonic()
            while process.poll() is None:
                if time.monotonic() - started > HANG_SECONDS:
                    process.kill()
                    process.wait()
                    break
                held = disk_bytes(str(scratch), str(result))
                self.peak = max(self.peak, held)
                self.scratch_used = self.scratch_used or any(scratch.iterdir())
                time.sleep(0.05)
            reader.join()
        finally:
            shutil.rmtree(scratch, ignore_errors=True)
        self.said = f"$ {' '.join(command)}\n{''.join(output)}"
        if process.returncode < 0:
            pytest.fail(f"exercise/grade still ran after {HANG_SECONDS} s, and was ended:\n{self.said}")
        if process.returncode != 0:
            pytest.fail(f"exercise/grade exited {process.returncode}:\n{self.said}")
        self.result, self.row = result, Row(result)


@pytest.fixture(scope="module")
def graded(box, source_dir, template_cache, tmp_path_factory):
    """Every hostile submission graded, two at a time as a shard of the fixtures grades
    them; a grading that failed fails its own case's tests."""
    results = tmp_path_factory.mktemp("hostile")

    def grade(name):
        try:
            return Graded(template_cache, entry_of(name), results / name)
        except BaseException as error:  # pytest.fail's, among them
            return error

    with ThreadPoolExecutor(max_workers=2) as pool:
        return dict(zip(CASES, pool.map(grade, CASES)))


def graded_case(graded, name):
    result = graded[name]
    if isinstance(result, BaseException):
        pytest.fail(f"{name}: {result}")
    return result


# --- Each hostile submission gets the row it deserves ---

@pytest.mark.parametrize("name", CASES)
def test_row_is_the_one_the_submission_deserves(graded, name):
    result = graded_case(graded, name)
    row = result.row
    want = json.loads((HOSTILE / name / "expected.json").read_text(encoding="utf-8"))
    wrong = []
    if "status" in want and row.status != want["status"]:
        wrong.append(f"status {row.status!r}, not {want['status']!r}")
    if "status_or_note_contains" in want and want["status_or_note_contains"] not in row.status + " " + row.note:
        wrong.append(f"neither the status {row.status!r} nor the note {row.note!r} says "
                     f"{want['status_or_note_contains']!r}")
    if "note_contains" in want and want["note_contains"] not in row.note:
        wrong.append(f"the note {row.note!r} does not say {want['note_contains']!r}")
    for rule, check in want.get("checks", {}).items():
        got = row.checks.get(rule)
        if got is None:
            wrong.append(f"{rule}: no check in the row")
            continue
        for key in ("status", "cause"):
            if key in check and got.get(key) != check[key]:
                wrong.append(f"{rule}: {key} {got.get(key)!r}, not {check[key]!r}")
    if wrong:
        pytest.fail(f"{name} ({CASES[name]}):\n  " + "\n  ".join(wrong)
                    + f"\nthe row: {row.facts()}\n{result.said}")


@pytest.mark.parametrize("name", CASES)
def test_host_disk_holds_no_more_than_the_caps(graded, name):
    result = graded_case(graded, name)
    without = json.loads((result.result / "record.json").read_text(encoding="utf-8"))["without"]
    most = HOST_BYTES
    if "spazio di /build" in without:
        # /build is then a folder of the host's disk, as the first line says: it may
        # hold as much as its size would be.
        most += BUILD_BYTES
        not_checked(caps_not_checked(without) + ": the host's disk held to "
                    f"{HOST_BYTES >> 20} MiB a submission, but for /build")
    assert result.scratch_used, f"{name}: the grader wrote nothing under its TMPDIR, which the test watches"
    assert result.peak <= most, (
        f"{name} ({CASES[name]}): the grader held {result.peak >> 20} MiB on the host's disk "
        f"while grading it, more than {most >> 20} MiB")


@pytest.mark.parametrize("name", CASES)
def test_results_json_is_the_runners_format(graded, name):
    check_results_json(graded_case(graded, name).result / "results.json")


# --- The verdict is the judge's data, not its words ---

# Two sentences of the judge's messages, each with other words.
REWORDED = {
    "\"Il controllo non è finito entro \"": "\"Il controllo ha superato il tempo concesso di \"",
    "\" si è interrotto: accesso alla memoria non valido (segmentation fault).\\n\"":
        "\" ha letto o scritto una memoria che non è sua (segmentation fault).\\n\"",
}


def test_rewording_the_judge_changes_no_row(graded, source_dir, template_cache, tmp_path):
    kit = tmp_path / "kit"
    shutil.copytree(source_dir / "exercise", kit,
                    ignore=shutil.ignore_patterns("__pycache__"))
    harness = kit / "checks" / "harness.cpp"
    text = harness.read_text(encoding="utf-8")
    for sentence, other in REWORDED.items():
        assert sentence in text, f"harness.cpp no longer holds {sentence}: reword another sentence"
        text = text.replace(sentence, other)
    harness.write_text(text, encoding="utf-8")
    names = ("dorme", "si-interrompe", "giusta")
    with ThreadPoolExecutor(max_workers=len(names)) as pool:
        rows = pool.map(lambda name: Graded(template_cache, entry_of(name), tmp_path / name,
                                            "--kit", str(kit)).row, names)
    changed = []
    for name, reworded in zip(names, rows):
        as_built = graded_case(graded, name).row
        if reworded.facts() != as_built.facts():
            changed.append(f"{name}: as the kit words it {as_built.facts()}\n"
                           f"  reworded {reworded.facts()}")
        if name != "giusta":  # the rewording reached the message the row was made from
            message = reworded.checks.get("R08", {}).get("message", "")
            assert "tempo concesso" in message or "memoria che non è sua" in message, (
                f"{name}: R08's message is not the reworded judge's: {message!r}")
    assert not changed, "rewording the judge changed rows:\n" + "\n".join(changed)


# --- Each seed draws its own plans ---

def shown_plans(row):
    """For each rule, the nonce that the car wrote from its plan and the calls made."""
    plans = {}
    for rule, check in row.checks.items():
        text = json.dumps(check, ensure_ascii=False)
        nonce = re.search(r"nonce[ ·]([0-9a-f]{8,})", text)
        plans[rule] = (nonce.group(1) if nonce else None, tuple(check.get("calls") or []))
    return plans


def test_two_seeds_draw_different_values_and_nonces(graded, template_cache, tmp_path):
    first = shown_plans(graded_case(graded, "mostra-il-piano").row)
    other = shown_plans(Graded(template_cache, entry_of("mostra-il-piano"), tmp_path / "other",
                               seed=str(int(SEED) + 1)).row)
    nonces = {rule: (plan[0], other[rule][0]) for rule, plan in first.items() if plan[0]}
    assert len(nonces) >= 10, f"the car's messages show too few nonces: {first}"
    same = [rule for rule, (a, b) in nonces.items() if a == b]
    assert not same, f"seeds {SEED} and {int(SEED) + 1} drew the same nonce for {same}"
    assert any(plan[1] != other[rule][1] for rule, plan in first.items() if plan[1]), (
        f"seeds {SEED} and {int(SEED) + 1} planned the same calls for every rule: {first}")
