"""One submission: its files taken into its box, built, checked, and its record made.

The checks in two halves: inside the box only the kit's launcher and driver (or the
learner's own program, for the demonstration's rule), which make the calls that the
judge planned and write what they saw; outside, once the box has ended, the judge, built
without any car, decides each rule from its observations and from how its process ended,
as the grader saw it. Each rule's check is a box invocation of its own, all of one
submission's side by side inside the box's caps, each timed by the grader's own clock: a
car that hangs in every check costs one time limit, not one for each rule. A failing
check is run once more with the same plan, so that a result that changes between two runs
is named; a check that ran out of time is not.

Every status of the row comes from the judge's verdicts and from facts the grader saw
outside the box: the exit status or signal of each phase, its own clock, the box's
cgroup events and the sizes of the box's files. R00 (does it compile) is decided from
the build's own result, read before any of the learner's code has run.
"""

import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import stat
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

from . import archives, kit, record, reports

# What kit-avvia lets a check's program write to one file (launch.cpp): a check's output
# of that size was cut there.
LAUNCHER_FILE_BYTES = 8 << 20
# The largest R00 message kept, and the largest verdict document read.
MESSAGE_BYTES = 20000
# What the judge reads of a check's observations, and what the judge's copies of one box's
# files may hold in all.
JUDGE_READS = 8 << 20
COPIES_BYTES = 64 << 20
VERDICT_BYTES = 64 << 20  # the judge's own, which quotes what a check's program printed
# The judge's causes of a check whose program stopped before the end of its calls.
STOPPED_CAUSES = {"crash", "early-exit"}
# A check's seconds, as the kit's own build gives its tests (AUTOMOBILE_CHECK_TIMEOUT).
CHECK_SECONDS = 5
# The seconds past a check's time before its box is ended from outside, should the
# launcher not end it.
BACKSTOP_SECONDS = 5


@dataclass
class Run:
    """What every submission of one run shares."""
    kit: Path
    repo: Path
    scratch: Path
    rules: list            # reports.read_rules
    ruleset: str
    seed: str
    sandbox: bool
    build_timeout: int
    run_timeout: int
    limits: object          # box.Limits
    caps: object            # box.Caps
    box: object             # box.Box
    template: object        # kit.Template
    plans: Path = None      # the plans of the run (with the box); without it, each build's
    check_seconds: int = CHECK_SECONDS
    kit_digest: str = ""
    previous: dict = None   # --only-changed: the earlier result folder of each entry


@dataclass
class Check:
    """One rule's check as the grader ran it and the judge decided it."""
    rule: object
    plan: Path
    program: bool
    ends: list = field(default_factory=list)        # the Ended of each run
    observations: list = field(default_factory=list)  # each run's file, in the box
    verdict: dict = None
    judge_failed: str = ""


class Grading:
    """The grading of submission number INDEX (box INDEX + 1), named ENTRY in the
    teacher's folder, from SOURCE into the result folder OUT."""

    def __init__(self, run, index, entry, source, out):
        self.run = run
        self.id = index + 1  # box 0 is the template's
        self.entry = entry
        self.source = Path(source)
        self.out = Path(out)
        self.work = run.scratch / "box" / str(self.id)
        self.sub = self.work / "sub"
        self.build = self.work / "build"
        self.tmp = self.work / "tmp"
        self.sub_dir = None
        self.uid = run.box.uid(self.id) if run.box.root else None
        self.copied = {}  # the judge's copies, by name, and their sizes
        self.kept = False  # the earlier result kept, as it was (--only-changed)

    # --- the record ---------------------------------------------------------------------

    def record(self, status, note="", checks=None, error=None):
        note = " — ".join(part for part in note if part) if isinstance(note, (list, tuple)) else note
        note = re.sub(r"[\x00-\x1f\x7f]", " ", self.teacher_paths(note)).strip()
        if checks is None:
            checks = [record.check(f"{r.number}.{r.name}",
                                   "notrun" if reports.rule_checked(r, self.run.ruleset) else "disabled")
                      for r in self.run.rules]
        return record.new(self.entry, self.run.ruleset, self.run.seed, self.run.sandbox, status,
                          note, checks, error, self.run.caps.missing, self.graded_from())

    def graded_from(self):
        """What was graded: the digest of each file the kit was given, the kit's, and the
        seed."""
        files = {}
        if self.sub_dir is not None:
            for path in sorted(self.sub_dir.rglob("*")):
                if path.is_file() and not path.is_symlink():
                    files[str(path.relative_to(self.sub_dir))] = "sha256:" + hashlib.sha256(path.read_bytes()).hexdigest()
        return {"files": files, "kit": self.run.kit_digest, "seed": self.run.seed}

    def earlier_result(self):
        """--only-changed: the earlier result of this entry, copied as it is into the
        result folder, when it is finished and was graded from the same files, kit, seed,
        rules set and box; else None."""
        folder = (self.run.previous or {}).get(self.entry)
        if folder is None:
            return None
        rec = record.read(folder)
        from .cli import PARTIAL
        if (rec["status"] in PARTIAL or rec.get("graded_from") != self.graded_from()
                or rec["rules"] != self.run.ruleset or rec["box"] != self.run.sandbox):
            return None
        shutil.copytree(folder, self.out, symlinks=True, dirs_exist_ok=True)
        self.kept = True
        return rec

    def teacher_paths(self, text):
        """TEXT with the box's paths as the teacher sees them: the entry's name, and the
        folder inside it that holds the files."""
        shown_entry = record.display_name(self.entry)
        if self.sub_dir is not None:
            inside = str(self.sub_dir)[len(str(self.sub)):]
            shown = record.display_name(self.entry + inside)
            text = text.replace(str(self.sub_dir), shown).replace("/submission", shown)
        text = text.replace(str(self.sub), shown_entry)
        return text.replace(str(self.source.parent) + "/", "")

    # --- the whole grading ----------------------------------------------------------------

    def grade(self):
        try:
            return self._grade()
        finally:
            self.release()

    def release(self):
        from . import box as box_module
        box_module.release_disks(self.work)
        self.run.caps.release_box(self.id)
        shutil.rmtree(self.work, ignore_errors=True)

    def _grade(self):
        run = self.run
        self.out.mkdir(parents=True, exist_ok=True)
        try:
            # The submission's files, however they unpack, in a place of their own size:
            # what an archive may write, and room for its entries.
            room = run.limits.archive_bytes + run.limits.archive_files * 8192 + (1 << 20)
            if not (run.caps.disk(self.sub, room) and run.caps.disks_for(self.build, self.tmp)):
                raise OSError
        except OSError:
            return self.record("errore del correttore", "non posso creare le cartelle del box")
        refused = self.take_files()
        if refused is not None:
            return refused
        earlier = self.earlier_result()
        if earlier is not None:
            return earlier
        if not any(p.is_file() for p in self.sub_dir.rglob("*")):
            return self.record("cartella vuota", "la consegna non contiene file")

        if run.sandbox:
            copied = subprocess.run(["cp", "-a", "--", f"{run.template.build}/.", f"{self.build}/"],
                                    capture_output=True, check=False)
            if copied.returncode != 0:
                return self.record("errore del correttore",
                                   f"non posso copiare il kit nel box ({run.limits.build_bytes >> 20} MiB)")
        if self.uid is not None:
            subprocess.run(["chown", "-R", str(self.uid), "--", str(self.build)], check=False)
        src, solution, bdir = "/src/exercise", "/submission", "/build"
        if not run.sandbox:
            src, solution, bdir = str(run.scratch / "src" / "exercise"), str(self.sub_dir), str(self.build)

        ended, _ = self.phase("configura", run.build_timeout,
                              ["cmake", "-S", src, "-B", bdir, f"-DAUTOMOBILE_SOLUTION={solution}",
                               f"-DAUTOMOBILE_RULES={run.ruleset}"])
        if ended.timed_out:
            return self.record("tempo scaduto", [f"la configurazione ha superato {run.build_timeout} s",
                                                 self.events()])
        if ended.status:
            why = kit_sentence(self.out / "configura.log")
            if not why and ended.signal:
                return self.record("compilazione interrotta",
                                   [stopped("la configurazione", ended, "a"), self.events()])
            if why.startswith("Troppi candidati "):
                return self.record("file ambigui", why)
            return self.record("file mancanti", why or "il kit non accetta la cartella (configura.log)")
        ended, _ = self.phase("compila", run.build_timeout, ["cmake", "--build", bdir])
        if ended.timed_out:
            return self.record("tempo scaduto", [f"la compilazione ha superato {run.build_timeout} s",
                                                 self.events()])
        if ended.status:
            return self.record("compilazione interrotta",
                               [stopped("la compilazione", ended, "a") + " (compila.log)", self.events()])
        self.keep_kit_logs()
        compiled = build_compiled(self.build / "soluzione" / "esito.cmake", self.build)
        r00_message = self.compile_message(src)
        return self.check_all(compiled, r00_message)

    # --- the files --------------------------------------------------------------------------

    def take_files(self):
        """Unpacks or copies the submission's files into the box's folder; the record of
        a refusal, or None."""
        limits = archives.Limits(bytes=self.run.limits.archive_bytes, files=self.run.limits.archive_files)
        if self.source.is_dir() and not self.source.is_symlink():
            refusal = archives.copy_folder(self.source, self.sub, self.entry, limits)
        elif self.source.is_file() and archives.is_archive(self.entry):
            refusal = archives.unpack(self.source, self.sub, self.entry, limits)
        else:
            return self.record("formato sconosciuto", "né una cartella né un archivio .zip, .tar.gz o .tgz")
        if refusal is not None:
            return self.record(refusal.status, refusal.note)
        self.sub_dir = archives.solution_dir(self.sub)
        # A folder that holds one archive alone (the zip a learner uploaded, in a folder of
        # the learner's name): the archive is the submission.
        lone = archives.lone_archive(self.sub_dir)
        if lone is not None:
            moved = self.work / ("lone-" + lone.name)
            shutil.move(lone, moved)
            for child in list(self.sub.iterdir()):
                if child.is_dir() and not child.is_symlink():
                    shutil.rmtree(child)
                else:
                    child.unlink()
            refusal = archives.unpack(moved, self.sub, self.entry, limits)
            moved.unlink()
            if refusal is not None:
                return self.record("archivio non valido", refusal.note)
            self.sub_dir = archives.solution_dir(self.sub)
        # Fresh times, newer than the template's, so that every file of the submission is
        # built again whatever the times it came with; readable by the box's uid.
        subprocess.run(["find", str(self.sub), "-type", "f", "-exec", "touch", "-c", "--", "{}", "+"],
                       check=False)
        subprocess.run(["chmod", "-R", "a+rX,go-w", "--", str(self.sub)], check=False)
        return None

    # --- the phases -------------------------------------------------------------------------

    def phase(self, name, wall, argv):
        """Runs a phase in the box, its log kept (and cut) in the result folder."""
        sub = self.sub_dir if self.run.sandbox else self.sub
        return self.run.box.run(self.id, wall, sub, self.build, argv, log=self.out / f"{name}.log")

    def events(self):
        checks = self.work / "tmp-controlli"
        tmps = [self.tmp] + (sorted(checks.iterdir()) if checks.is_dir() else [])
        return self.run.caps.events(self.id, self.build, *tmps)

    def keep_kit_logs(self):
        """The kit's own logs of the learner's compiler, as kept in the build folder
        (regular files only, never through a link: the folder was the submission's to
        write)."""
        for folder, dirs, files in os.walk(self.build):
            depth = len(Path(folder).relative_to(self.build).parts)
            dirs[:] = [d for d in dirs if d not in ("CMakeFiles", "Testing") and depth < 2]
            for name in files:
                if name.endswith(".log"):
                    path = Path(folder) / name
                    kept = str(path.relative_to(self.build)).replace("/", "-")
                    data = read_box_file(path, self.build, self.run.limits.log_bytes)
                    if data is not None:
                        (self.out / f"kit-{kept}").write_bytes(data)

    def compile_message(self, src):
        """R00's message, by the kit's own script, run in the box before any of the
        learner's code."""
        sub = self.sub_dir if self.run.sandbox else self.sub
        bdir = "/build" if self.run.sandbox else str(self.build)
        log = self.work / "R00.txt"
        self.run.box.run(self.id, 60, sub, self.build,
                         ["cmake", f"-DRESULT={bdir}/soluzione/esito.cmake", f"-DRULES={self.run.ruleset}",
                          f"-DRULES_FILE={src}/regole.tsv", "-P", f"{src}/cmake/compile_check.cmake"],
                         log=log, log_limit=MESSAGE_BYTES)
        return log.read_bytes().decode("utf-8", "replace")

    # --- the checks -------------------------------------------------------------------------

    def check_all(self, compiled, r00_message):
        run = self.run
        planned = []
        plans = run.plans
        if plans is None:
            plans = self.work / "piani"
            if not kit.write_plans(self.build / "giudice", plans, run.rules, run.ruleset, run.seed):
                return self.record("errore del correttore", "il giudice non ha scritto i piani dei controlli")
        for rule in run.rules:
            if rule.number == "R00" or not reports.rule_checked(rule, run.ruleset):
                continue
            plan = plans / f"{rule.number}.txt"
            planned.append(Check(rule, plan, kit.runs_program(plan)))
        run_timed_out = False
        if compiled:
            run_timed_out = self.drive(planned)
        events = self.events()
        self.write_checks_log(planned)
        if compiled:
            for check in planned:
                self.judge(check)
            broken = [c for c in planned if c.judge_failed]
            if broken:
                names = ", ".join(c.rule.number for c in broken)
                return self.record("controlli interrotti",
                                   [f"il giudice non ha potuto giudicare {names} (controlli.log)", events],
                                   checks=self.checks_of(planned, compiled, r00_message))
        checks = self.checks_of(planned, compiled, r00_message)
        if not compiled:
            return self.record("non compila", events, checks=checks, error=self.teacher_paths(r00_message))
        failed = [c for c in planned if c.verdict["status"] != "pass"]
        unstable = [c.rule.number for c in failed if c.verdict["status"] == "unstable"]
        causes = {c.verdict.get("cause") for c in failed}
        note = []
        if run_timed_out:
            status = "tempo scaduto"
            note.append(f"i controlli hanno superato {run.run_timeout} s")
        elif "output-too-long" in causes or self.box_file_at_limit():
            status = "output troppo lungo"
        elif "timeout" in causes:
            status = "tempo scaduto"
        elif causes & STOPPED_CAUSES:
            status = "si interrompe"
        elif not failed:
            status = "tutte superate"
        elif len(failed) == 1:
            status = "1 regola non superata"
        else:
            status = f"{len(failed)} regole non superate"
        if unstable:
            note.append("risultato instabile: " + ", ".join(unstable))
        note.append(events)
        return self.record(status, note, checks=checks)

    def checks_of(self, planned, compiled, r00_message):
        by_rule = {c.rule.number: c for c in planned}
        checks = []
        for rule in self.run.rules:
            test = f"{rule.number}.{rule.name}"
            if rule.number == "R00":
                checks.append(record.check(test, "run" if compiled else "fail", message=r00_message))
                continue
            if not reports.rule_checked(rule, self.run.ruleset):
                checks.append(record.check(test, "disabled"))
                continue
            check = by_rule[rule.number]
            if not compiled or check.verdict is None:
                checks.append(record.check(test, "notrun"))
                continue
            v = check.verdict
            status = {"pass": "run", "fail": "fail", "unstable": "unstable"}[v["status"]]
            checks.append(record.check(test, status, message=v.get("message") or "",
                                       calls=v.get("calls") or [], cause=v.get("cause"),
                                       expected=v.get("expected"), got=v.get("got"),
                                       hint=v.get("hint"), output=v.get("output")))
        return checks

    def drive(self, planned):
        """Runs every planned check side by side, then once more each that failed; says
        whether the checks' wall clock (--run-timeout) ran out."""
        run = self.run
        deadline = time.monotonic() + run.run_timeout
        for folder in (self.build / "osservazioni", self.build / "controlli"):
            make_box_folder(folder, self.uid)
        for check in planned:
            make_box_folder(self.build / "controlli" / check.rule.number, self.uid)
            if not run.caps.tmp_for(self.work / "tmp-controlli" / check.rule.number):
                raise OSError("cannot mount a check's /tmp")
        run.caps.open_checks(self.id, len(planned))
        timed_out = self.drive_round(planned, 1, deadline)
        if timed_out:
            return True
        # The first round judged, a failing check runs again with the same plan.
        for check in planned:
            self.judge(check)
        # A check that ran out of time is not run again: a car that hangs in every check
        # would cost its time twice, and a timeout says nothing a second run could undo.
        again = [c for c in planned if c.verdict is not None and c.verdict["status"] != "pass"
                 and not c.ends[0].timed_out]
        for check in planned:
            check.verdict = None
        if again:
            timed_out = self.drive_round(again, 2, deadline)
            if timed_out:
                # A second run cut short by the wall clock says nothing of the first.
                for check in again:
                    del check.ends[1:], check.observations[1:]
        return timed_out

    def drive_round(self, checks, round_number, deadline):
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, len(checks))) as pool:
            ends = list(pool.map(lambda c: self.drive_one(c, round_number, deadline, len(checks)), checks))
        del ends
        return time.monotonic() >= deadline

    def drive_one(self, check, round_number, deadline, side_by_side):
        """One run of a check, in a box invocation of its own: the launcher holds the
        time, the box's timeout is only a backstop, and the grader's clock tells how it
        ended."""
        run = self.run
        seconds = run.check_seconds
        number = check.rule.number
        name = f"{number}.txt" if round_number == 1 else f"{number}.{round_number}.txt"
        observations = self.build / "osservazioni" / name
        remove_box_file(observations)
        # Each run of a check starts from an empty /tmp of its own.
        tmp = self.work / "tmp-controlli" / number
        for child in tmp.iterdir():
            remove_box_file(child)
        in_box = "/build" if run.sandbox else str(self.build)
        launcher = "/src/bin/kit-avvia" if run.sandbox else str(self.build / "kit-avvia")
        work = f"{in_box}/controlli/{number}"
        if check.program:
            command = [launcher, f"--secondi={seconds}", f"{in_box}/soluzione/programma"]
            output = f"{in_box}/osservazioni/{name}"
        else:
            command = [launcher, f"--secondi={seconds}", f"{in_box}/soluzione/controlli",
                       f"--piano={check.plan if not run.sandbox else '/src/piani/' + number + '.txt'}",
                       f"--osservazioni={in_box}/osservazioni/{name}"]
            output = f"{work}/output.txt"
        # The redirections are made inside the box, where its own links lead only to its
        # own files.
        shell = ["/bin/sh", "-c", 'exec "$@" >"$0" 2>errori.txt', output, *command]
        left = deadline - time.monotonic()
        wall = max(1, min(seconds + BACKSTOP_SECONDS, int(left + 0.999)))
        sub = self.sub_dir if run.sandbox else self.sub
        started = time.monotonic()
        from . import box as box_module
        try:
            process = run.box.start(self.id, wall, sub, self.build, shell, subprocess.DEVNULL,
                                    subprocess.DEVNULL, chdir=work, check=number, checks=side_by_side,
                                    tmp=tmp)
            ended = box_module.wait_ended(process, started, wall)
        except OSError:
            ended = box_module.Ended(125, 0.0, False)
        # The check's own time: the launcher's 124 after the whole time, or the backstop.
        if ended.status == 124 and ended.seconds >= seconds:
            ended.timed_out = True
        check.ends.append(ended)
        check.observations.append(observations)
        return ended

    def write_checks_log(self, planned):
        lines = []
        for check in planned:
            for n, ended in enumerate(check.ends, 1):
                lines.append(f"{check.rule.number} ({n}): {ending(ended)}, {ended.seconds:.2f} s\n")
        (self.out / "controlli.log").write_text("".join(lines), encoding="utf-8")

    def judge(self, check):
        """The judge's verdict on CHECK, from its observations (read in the box's folder
        after the box ended, never through a link) and how each run ended."""
        run = self.run
        judge = run.template.judge if run.sandbox else self.build / "giudice"
        verdicts = self.work / "verdetti"
        verdicts.mkdir(exist_ok=True)
        document = verdicts / f"{check.rule.number}.json"
        check.judge_failed = ""
        files = [str(self.copy_for_judge(path)) for path in check.observations]
        arguments = [str(judge), "giudica", f"--regola={check.rule.number}",
                     f"--regole={run.ruleset}", f"--elenco={run.kit / 'regole.tsv'}",
                     f"--seme={run.seed}", f"--secondi={run.check_seconds}",
                     f"--trascrizione={run.repo / 'tests' / 'expected_transcript.txt'}"]
        fine = [fine_of(e) for e in check.ends]
        new = arguments + [f"--osservazioni={files[0]}", f"--fine={fine[0]}", f"--json={document}"]
        if len(files) > 1:
            new.append(f"--osservazioni2={files[1]}")
        remove_box_file(document)
        done = subprocess.run(new, stdin=subprocess.DEVNULL, capture_output=True, check=False)
        verdict = read_verdict(document) if done.returncode in (0, 1) else None
        if verdict is None:
            check.judge_failed = (f"exit {done.returncode}: "
                                  + done.stderr.decode("utf-8", "replace")[:500])
            return
        check.verdict = verdict

    def copy_for_judge(self, path):
        """The judge's copy of a file the box wrote, once the box has ended: read without
        following a link, at most one byte past what the judge reads, and within the
        copies' total for the box (a copy cut short can only fail its rule). The copies
        are the box's, and go with it."""
        seen = self.work / "copie"
        if not seen.is_dir() and not self.run.caps.disk(seen, COPIES_BYTES + (1 << 20)):
            raise OSError("cannot mount the judge's copies")
        copy = seen / Path(path).name
        left = COPIES_BYTES - sum(size for name, size in self.copied.items() if name != copy.name)
        data = read_box_file(path, self.build, min(JUDGE_READS + 1, max(0, left))) or b""
        self.copied[copy.name] = len(data)
        copy.write_bytes(data)
        return copy

    def box_file_at_limit(self):
        """Whether a file of the box reached the largest size it may write: the box's, or
        the launcher's for what a check's program wrote."""
        for top in (self.build, self.tmp, self.work / "tmp-controlli"):
            for folder, _, files in os.walk(top):
                for name in files:
                    if size_at_least(Path(folder) / name, self.run.limits.file_bytes):
                        return True
        written = self.build / "osservazioni"
        return written.is_dir() and not written.is_symlink() and any(
            size_at_least(path, LAUNCHER_FILE_BYTES) for path in written.iterdir())


# --- helpers ---------------------------------------------------------------------------------

def ending(ended):
    if ended.timed_out:
        return "tempo scaduto"
    if ended.signal:
        return f"segnale {ended.signal_name}"
    return f"uscito con {ended.status}"


def fine_of(ended):
    """How a check's process ended, as the judge is told it: a fact the grader saw."""
    if ended.timed_out:
        return "timeout"
    if ended.signal:
        return f"signal:{ended.signal}"
    return f"exit:{ended.status}"


def stopped(what, ended, e="o"):
    """The note of a phase that stopped: how its command ended."""
    if ended.signal:
        return f"{what} è stat{e} fermat{e} dal segnale {ended.signal_name}"
    return f"{what} è uscit{e} con {ended.status}"


_KIT_SENTENCE = re.compile(r"^ *(Manca |Troppi candidati |La cartella )")


def kit_sentence(log):
    """The kit's own sentence for the files it did not find, or found twice, in its
    configure's log: CMake wraps it over lines, up to the empty line that ends the
    paragraph. The configure runs none of the learner's code."""
    try:
        lines = Path(log).read_bytes()[:1 << 20].decode("utf-8", "replace").splitlines()
    except OSError:
        return ""
    found = []
    on = False
    for line in lines:
        if not on and _KIT_SENTENCE.match(line):
            on = True
        if on:
            if not line.strip():
                break
            found.append(re.sub(r"  +", " ", line.strip()))
    return " ".join(found)[:400]


_BUILT = re.compile(r'set\(kit_(configured|programma_built|controlli_built) "([^"\\]*)"\)')


def build_compiled(result, top):
    """Whether the kit's build step compiled the learner's program and the driver, from
    the file it writes (read as data, right after the build, before any of the learner's
    code has run)."""
    data = read_box_file(result, top, 1 << 16)
    if data is None:
        return False
    values = dict(_BUILT.findall(data.decode("utf-8", "replace")))
    return all(values.get(key) == "0" for key in ("configured", "programma_built", "controlli_built"))


def make_box_folder(folder, uid):
    folder = Path(folder)
    if folder.is_symlink():
        folder.unlink()
    folder.mkdir(exist_ok=True)
    if uid is not None:
        os.chown(folder, uid, -1)


def remove_box_file(path):
    try:
        if Path(path).is_dir() and not Path(path).is_symlink():
            shutil.rmtree(path)
        else:
            os.unlink(path)
    except FileNotFoundError:
        pass


def open_box_file(path, top):
    """The file PATH of the box (below the folder TOP, the grader's own) opened for
    reading, each folder on its way below TOP and the file itself never through a link,
    and only when it is a regular file: its descriptor, or None."""
    try:
        parts = Path(path).relative_to(top).parts
        fd = os.open(top, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
    except (OSError, ValueError):
        return None
    try:
        for part in parts[:-1]:
            parent = fd
            fd = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC,
                         dir_fd=parent)
            os.close(parent)
        parent = fd
        fd = os.open(parts[-1], os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC,
                     dir_fd=parent)
        os.close(parent)
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            os.close(fd)
            return None
        return fd
    except OSError:
        os.close(fd)
        return None


def read_box_file(path, top, limit):
    fd = open_box_file(path, top)
    if fd is None:
        return None
    with os.fdopen(fd, "rb") as f:
        try:
            return f.read(limit)
        except OSError:
            return None


def size_at_least(path, limit):
    try:
        info = os.lstat(path)
    except OSError:
        return False
    return stat.S_ISREG(info.st_mode) and info.st_size >= limit


def read_verdict(path):
    """The judge's verdict document, or None when it wrote none that reads."""
    try:
        with open(path, "rb") as f:
            verdict = json.loads(f.read(VERDICT_BYTES).decode("utf-8"))
    except (OSError, ValueError):
        return None
    if not isinstance(verdict, dict) or verdict.get("status") not in ("pass", "fail", "unstable"):
        return None
    return verdict
