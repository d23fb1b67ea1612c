"""A course's bookkeeping: the exit status of a class some of whose rows were not graded,
a check that ran out of time not run again, and a class on a Slurm cluster of one node
(with_slurm.sh) that loses nothing: through a munge outage, a cancelled pending range of
its array, a throttled array and a time limit for the grading tasks alone."""
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from conftest import HERE, SEED, case, compare_rows, grade_command, need_tool, rows_by_name, run_grade

# The exit status of a class whose reports were written with some row not graded.
PARTIAL = 3


@pytest.fixture(scope="module")
def graded(source_dir, tmp_path_factory):
    """One finished result folder, of a submission that needs no build (an empty folder)."""
    work = tmp_path_factory.mktemp("graded")
    (work / "classe").mkdir()
    case("fixtures", "vuota").place(work / "classe")
    run_grade("--no-sandbox", work / "classe", work / "report")
    return work / "report" / "vuota"


def unfinished(folder, state=None):
    """A result folder as a Slurm task leaves it when its job ended before its record:
    the entry's name and, when Slurm told it, the job's state."""
    folder.mkdir()
    (folder / "consegna").write_text("Mario Bianchi.zip\n", encoding="utf-8")
    if state:
        (folder / "stato-job").write_text(state + "\n", encoding="utf-8")
    return folder


@pytest.mark.parametrize("others, status", [
    ([], 0),
    (["CANCELLED"], PARTIAL),
    (["TIMEOUT"], PARTIAL),
    ([None], PARTIAL),          # a task whose state Slurm no longer tells
    (["missing"], PARTIAL),     # a result folder that is not there at all
], ids=["all-graded", "cancelled", "timed-out", "lost", "missing"])
def test_a_class_with_a_row_not_graded_exits_with_its_own_status(graded, tmp_path, others, status):
    folders = [graded]
    for i, state in enumerate(others):
        folder = tmp_path / str(i)
        folders.append(folder if state == "missing" else unfinished(folder, state))
    done = run_grade("--merge", *folders, tmp_path / "report", status=status)
    assert (tmp_path / "report" / "results.csv").is_file(), f"--merge exited {status} with no report:{done.stderr}"


def test_help_names_the_partial_status():
    done = run_grade("--help")
    assert f"{PARTIAL} " in done.stdout and "non valutata" in done.stdout, \
        f"--help does not name the exit status {PARTIAL} of a partly graded class:\n{done.stdout}"


def test_a_check_that_ran_out_of_time_is_not_run_again(box, source_dir, template_cache, tmp_path):
    # A car that hangs in every check: each check runs once, its time out, and the row says
    # so; a second run of a timed-out check would cost the class another time limit.
    lenta = case("hanging", "lenta").place(tmp_path)
    run_grade("--seed", "2026", "--one", lenta, tmp_path / "risultato", env=template_cache)
    log = (tmp_path / "risultato" / "controlli.log").read_text(encoding="utf-8")
    timed_out = [line.split()[0] for line in log.splitlines() if "tempo scaduto" in line]
    again = [line for line in log.splitlines() if line.split()[0] in timed_out and "(2)" in line]
    rec = json.loads((tmp_path / "risultato" / "record.json").read_text(encoding="utf-8"))
    assert timed_out and not again and rec["status"] == "tempo scaduto", \
        f"the checks that ran out of time ran again (status {rec['status']}):\n{log}"


# --- Slurm ---

@pytest.fixture(scope="module")
def cluster(box):
    """A Slurm cluster of one node, up for the module's tests: the environment that
    reaches it, and its folder."""
    for tool, package in (("slurmctld", "slurmctld"), ("slurmd", "slurmd"), ("sbatch", "slurm-client"),
                          ("munged", "munge"), ("unzip", "unzip")):
        need_tool(tool, package)
    # The sockets under a short path: a Unix socket's path holds 108 bytes.
    folder = Path(tempfile.mkdtemp(prefix="slurm-", dir="/tmp"))
    up = Path(tempfile.mkdtemp(prefix="slurm-up-", dir="/tmp")) / "up"
    process = subprocess.Popen(["bash", HERE / "with_slurm.sh", folder, "sh", "-c", 'touch "$0"; exec sleep 100000', up],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, start_new_session=True)
    deadline = time.monotonic() + 120
    while not up.exists() and process.poll() is None and time.monotonic() < deadline:
        time.sleep(0.2)
    if not up.exists():
        os.killpg(process.pid, signal.SIGTERM)
        pytest.fail(f"the Slurm cluster did not start: {process.communicate()[0]}")
    environment = {"SLURM_CONF": str(folder / "slurm.conf"), "GRADE_SLURM_POLL": "0.5"}
    up_cluster = {"env": environment, "folder": folder, "restarted": []}
    yield up_cluster
    for restarted in up_cluster["restarted"]:  # a munged the tests started again
        restarted.terminate()
        restarted.wait(timeout=60)
    os.killpg(process.pid, signal.SIGTERM)
    process.wait(timeout=120)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.rmtree(up.parent, ignore_errors=True)


def slurm(cluster, program, *argv):
    """One of Slurm's commands, the real one whatever the PATH of the grader's runs."""
    return subprocess.run([shutil.which(program), *argv], capture_output=True, text=True,
                          env={**os.environ, **cluster["env"]})


def class_of(tmp_path, names):
    """A class of the fixtures NAMES (a name: the fixture, or (entry, part, fixture))."""
    folder = tmp_path / "consegne"
    folder.mkdir()
    for name in names:
        entry, part, fixture = name if isinstance(name, tuple) else (None, "fixtures", name)
        case(part, fixture).place(folder, entry=entry)
    return folder


def grade_slurm(cluster, template_cache, submissions, report, before=(), after=(), during=None):
    """grade --slurm BEFORE SUBMISSIONS REPORT -- AFTER, with DURING(jobs) called once the
    jobs are queued (jobs: the array's and the merge's ids); its exit, stdout, stderr and
    the jobs' ids. Fails unless the queue is empty once it ended."""
    command = grade_command() + ["--slurm", "--seed", SEED, *before, submissions, report]
    if after:
        command += ["--", *after]
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                               errors="replace", env={**os.environ, **cluster["env"], **template_cache})
    stderr = []
    jobs = None
    for line in process.stderr:
        stderr.append(line)
        found = re.search(r"job array (\d+) .* job (\d+)", line)
        if found and jobs is None:
            jobs = found.groups()
            if during:
                during(jobs)
    stdout = process.stdout.read()
    status = process.wait(timeout=600)
    said = f"\n$ {' '.join(map(str, command))}\n{stdout}\n{''.join(stderr)}"
    # A job just cancelled may be completing for a moment; none may wait or run.
    left = slurm(cluster, "squeue", "-h", "-t", "PENDING,RUNNING,SUSPENDED,REQUEUED", "-o", "%i %j %T").stdout.strip()
    if left:
        slurm(cluster, "scancel", *jobs)
        pytest.fail(f"grade --slurm left jobs in the queue:\n{left}{said}")
    # The cancelled ones end before the next test (and the cluster's stop) begins.
    deadline = time.monotonic() + 60
    while slurm(cluster, "squeue", "-h", "-o", "%i").stdout.strip() and time.monotonic() < deadline:
        time.sleep(0.5)
    return status, said, jobs


def job_fields(cluster, job):
    """scontrol's fields of JOB (of each task of an array), one dict a line."""
    shown = slurm(cluster, "scontrol", "show", "job", "-o", job).stdout
    return [dict(f.split("=", 1) for f in line.split() if "=" in f) for line in shown.splitlines()]


def test_a_munge_outage_mid_run_loses_nothing(cluster, template_cache, tmp_path):
    names = ["progetto", "vuota", "non-compila"]
    submissions = class_of(tmp_path, names)
    munged = cluster["folder"] / "munge" / "munged.pid"

    def outage(jobs):
        # munge stopped for a few seconds while the tasks run, then started again as it was.
        # (Stopped while Slurm launches them, the tasks are requeued, and wait minutes.)
        deadline = time.monotonic() + 120
        while "RUNNING" not in slurm(cluster, "squeue", "-h", "-r", "-j", jobs[0], "-o", "%T").stdout:
            if time.monotonic() > deadline:
                pytest.fail("no task of the array ran within 120 s")
            time.sleep(0.1)
        pid = int(munged.read_text().strip())
        argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[:-1]
        os.kill(pid, signal.SIGTERM)
        while Path(f"/proc/{pid}").exists() and Path(f"/proc/{pid}/cmdline").read_bytes():
            time.sleep(0.1)
        time.sleep(6)
        restarted = subprocess.Popen([os.fsdecode(a) for a in argv], start_new_session=True,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        cluster["restarted"].append(restarted)

    status, said, _ = grade_slurm(cluster, template_cache, submissions, tmp_path / "report", during=outage)
    assert status == 0 and "Slurm non risponde" in said, f"grade --slurm through a munge outage exited {status}:{said}"
    compare_rows(tmp_path / "report", [case("fixtures", n) for n in names])


def test_a_cancelled_pending_range_keeps_its_state(cluster, template_cache, tmp_path):
    # The first task hangs in every check; with one task at a time the others wait, and
    # the whole array is cancelled while they do: Slurm tells them as one range.
    submissions = class_of(tmp_path, [("a-lenta", "hanging", "lenta"), "progetto", "vuota"])

    def cancel_once_running(jobs):
        deadline = time.monotonic() + 300
        while time.monotonic() < deadline:
            states = slurm(cluster, "squeue", "-h", "-r", "-j", jobs[0], "-o", "%i %T").stdout
            if f"{jobs[0]}_0 RUNNING" in states:
                break
            time.sleep(0.2)
        assert slurm(cluster, "scancel", jobs[0]).returncode == 0, f"scancel {jobs[0]} failed"

    status, said, _ = grade_slurm(cluster, template_cache, submissions, tmp_path / "report",
                                  before=["--throttle", "1"], during=cancel_once_running)
    rows = rows_by_name(tmp_path / "report" / "results.csv")
    notes = {name: (row["stato"], list(row.values())[-1]) for name, row in rows.items()}
    cancelled = ("non valutata", "il job è finito con CANCELLED (annullato)")
    assert status == 3 and notes == {n: cancelled for n in ("a-lenta", "progetto", "vuota")}, \
        f"a cancelled array, exit {status}, rows {notes}:{said}"


@pytest.mark.parametrize("before, after, throttle, task_time", [
    (["--throttle", "1"], [], "1", None),
    ([], ["--array=0-1%1"], "1", None),
    ([], ["--time=1"], None, "00:01:00"),
], ids=["throttle", "array-after-dashes", "time-after-dashes"])
def test_options_after_dashes_go_to_the_grading_tasks_alone(cluster, template_cache, tmp_path,
                                                            before, after, throttle, task_time):
    names = ["progetto", "vuota"]
    submissions = class_of(tmp_path, names)
    status, said, jobs = grade_slurm(cluster, template_cache, submissions, tmp_path / "report",
                                     before=before, after=after)
    assert status == 0, f"grade --slurm exited {status}:{said}"
    compare_rows(tmp_path / "report", [case("fixtures", n) for n in names])
    tasks, merge = job_fields(cluster, jobs[0]), job_fields(cluster, jobs[1])
    assert len(merge) == 1 and "ArrayTaskId" not in merge[0] and merge[0]["TimeLimit"] == "UNLIMITED", \
        f"the merge job took the tasks' options: {merge}{said}"
    assert merge[0]["JobName"] == "grade-consegne-merge", f"the merge job's name: {merge[0]['JobName']}"
    assert {t["JobName"] for t in tasks} == {"grade-consegne"}, f"the tasks' names: {tasks}"
    if throttle:
        assert {t.get("ArrayTaskThrottle") for t in tasks} == {throttle}, f"the array's throttle: {tasks}"
    if task_time:
        assert {t["TimeLimit"] for t in tasks} == {task_time}, f"the tasks' time: {tasks}"


# --- A second run ---

def tree(folder):
    """Every file below FOLDER, by its path there, with its bytes."""
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(Path(folder).rglob("*")) if p.is_file()}


def test_a_second_run_grades_only_what_changed_and_keeps_the_rest(box, source_dir, template_cache, tmp_path):
    names = ["progetto", "non-compila", "vuota"]
    submissions = class_of(tmp_path, names)
    first = tmp_path / "primo"
    run_grade("--seed", SEED, submissions, first, env=template_cache)
    second = tmp_path / "secondo"
    shutil.copytree(first, second, symlinks=True)
    # Dated long ago: a result graded again would carry today's date.
    for name in ("progetto", "vuota"):
        path = second / name / "record.json"
        rec = json.loads(path.read_text(encoding="utf-8"))
        rec["date"] = "2020-01-01 00:00 UTC"
        path.write_text(json.dumps(rec, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
    # The student's page is the reports' own, rendered from the record at every merge.
    kept = {name: {k: v for k, v in tree(second / name).items() if k != "index.html"}
            for name in ("progetto", "vuota")}
    # One submission mended: the right car in the place of the one that does not compile.
    mended = submissions / case("fixtures", "non-compila").entry
    shutil.rmtree(mended)
    case("fixtures", "progetto").place(submissions, entry=mended.name)
    # No seed given: the earlier run's is taken.
    done = run_grade("--only-changed", submissions, second, env=template_cache)
    for name in ("progetto", "vuota"):
        assert {k: v for k, v in tree(second / name).items() if k != "index.html"} == kept[name], \
            f"--only-changed did not keep {name}'s result byte for byte:{done.stderr}"
    rec = json.loads((second / mended.name / "record.json").read_text(encoding="utf-8"))
    assert rec["status"] == "tutte superate", f"the mended submission was not graded again: {rec['status']}"
    # The reports are the same as a full run's of the class as it is now.
    full = tmp_path / "intero"
    run_grade("--seed", SEED, submissions, full, env=template_cache)
    assert (second / "results.csv").read_bytes() == (full / "results.csv").read_bytes(), \
        "--only-changed's results.csv is not a full run's"
    merged = tmp_path / "unione"
    run_grade("--merge", *(second / n for n in ("progetto", "vuota", mended.name)), merged)
    assert (merged / "results.csv").read_bytes() == (full / "results.csv").read_bytes(), \
        "--merge of the second run's results is not a full run's report"


def test_a_second_slurm_run_grades_only_what_changed(cluster, template_cache, tmp_path):
    submissions = class_of(tmp_path, ["progetto", "non-compila"])
    report = tmp_path / "report"
    status, said, _ = grade_slurm(cluster, template_cache, submissions, report)
    assert status == 0, f"the first grade --slurm exited {status}:{said}"
    # Dated long ago: a result graded again would carry today's date.
    path = report / "progetto" / "record.json"
    path.write_text(path.read_text(encoding="utf-8").replace(json.loads(path.read_text(encoding="utf-8"))["date"],
                                                             "2020-01-01 00:00 UTC"), encoding="utf-8")
    kept = path.read_bytes()
    mended = submissions / case("fixtures", "non-compila").entry
    shutil.rmtree(mended)
    case("fixtures", "progetto").place(submissions, entry=mended.name)
    status, said, _ = grade_slurm(cluster, template_cache, submissions, report, before=["--only-changed"])
    assert status == 0, f"grade --slurm --only-changed exited {status}:{said}"
    assert (report / "progetto" / "record.json").read_bytes() == kept, \
        f"grade --slurm --only-changed did not keep progetto's result:{said}"
    full = tmp_path / "intero"
    run_grade("--seed", SEED, submissions, full, env=template_cache)
    assert rows_by_name(report / "results.csv") == rows_by_name(full / "results.csv"), \
        f"grade --slurm --only-changed's table is not a full run's:{said}"


# --- One submission, and a stop from the terminal ---

def test_runner_writes_what_one_writes(box, source_dir, template_cache, tmp_path):
    entry = case("fixtures", "progetto").place(tmp_path)
    run_grade("--seed", SEED, "--one", entry, tmp_path / "uno", env=template_cache)
    out = tmp_path / "uscita"
    run_grade("--seed", SEED, "--runner", "automobile", entry, out, env=template_cache)
    assert sorted(p.name for p in out.iterdir()) == ["results.json"], f"--runner wrote {list(out.iterdir())}"
    assert (out / "results.json").read_bytes() == (tmp_path / "uno" / "results.json").read_bytes(), \
        "--runner's results.json is not --one's"


def test_one_into_an_existing_result_replaces_it_whole(box, source_dir, template_cache, tmp_path):
    result = tmp_path / "risultato"
    run_grade("--seed", SEED, "--one", case("fixtures", "non-compila").place(tmp_path), result, env=template_cache)
    before = set(tree(result))
    right = case("fixtures", "progetto").place(tmp_path)
    run_grade("--seed", SEED, "--one", right, result, env=template_cache)
    rec = json.loads((result / "record.json").read_text(encoding="utf-8"))
    fresh = tmp_path / "nuovo"
    run_grade("--seed", SEED, "--one", right, fresh, env=template_cache)
    assert rec["status"] == "tutte superate" and set(tree(result)) == set(tree(fresh)), \
        f"--one over an earlier result ({rec['status']}) left its files: {sorted(before & set(tree(result)) - set(tree(fresh)))}"
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.startswith(".")) == [], \
        f"--one left folders beside its result: {list(tmp_path.iterdir())}"


def test_ctrl_c_leaves_no_box_mount_cgroup_or_scratch(box, source_dir, template_cache, tmp_path):
    scratch = Path(tempfile.mkdtemp(prefix="grade-tmp-", dir="/tmp"))
    scratch.chmod(0o755)  # the boxes' own uids reach it
    submissions = class_of(tmp_path, [("lenta", "hanging", "lenta"), ("lenta-2", "hanging", "lenta")])
    grade = subprocess.Popen(grade_command() + ["-j", "2", submissions, tmp_path / "report"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                             env={**os.environ, **template_cache, "TMPDIR": str(scratch)})
    # Stopped once the checks of both run.
    deadline = time.monotonic() + 300
    while time.monotonic() < deadline and grade.poll() is None:
        if len(list(scratch.glob("grade.*/box/*/build/osservazioni"))) == 2:
            break
        time.sleep(0.1)
    time.sleep(1)
    grade.send_signal(signal.SIGINT)
    stdout, stderr = grade.communicate(timeout=120)
    left = {
        "scratch": [str(p) for p in scratch.iterdir()],
        "mounts": [line for line in Path("/proc/self/mountinfo").read_text().splitlines() if str(scratch) in line],
        "cgroups": [str(p) for p in Path("/sys/fs/cgroup").glob(f"*/**/grade.{grade.pid}")],
        "processes": [p.name for p in Path("/proc").iterdir() if p.name.isdigit()
                      and str(scratch).encode() in _cmdline(p)],
    }
    scratch.rmdir() if not left["scratch"] else None
    assert grade.returncode == 130 and not any(left.values()), \
        f"grade stopped with Ctrl-C exited {grade.returncode} and left {left}:\n{stdout}\n{stderr}"


def _cmdline(process):
    try:
        return (process / "cmdline").read_bytes()
    except OSError:
        return b""


def test_a_queue_that_never_answers_cancels_the_jobs_and_exits_2(cluster, template_cache, tmp_path):
    # squeue fails (a controller that cannot be reached) while the rest of Slurm works:
    # once its patience is over, the grader takes back what it submitted and says so.
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    (bin_dir / "squeue").write_text("#!/bin/sh\necho 'squeue: error: Unable to contact slurm controller' >&2\n"
                                    "exit 1\n", encoding="utf-8")
    (bin_dir / "squeue").chmod(0o755)
    submissions = class_of(tmp_path, [("lenta", "hanging", "lenta")])
    saved = dict(cluster["env"])
    cluster["env"].update({"PATH": f"{bin_dir}:{os.environ['PATH']}", "GRADE_SLURM_PATIENCE": "3"})
    try:
        status, said, _ = grade_slurm(cluster, template_cache, submissions, tmp_path / "report")
    finally:
        cluster["env"].clear()
        cluster["env"].update(saved)
    # grade_slurm failed already if anything was left in the queue (asked of the real squeue).
    assert status == 2 and "annullati / cancelled" in said, f"grade --slurm with no answer exited {status}:{said}"
