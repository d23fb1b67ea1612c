"""--slurm on a Slurm cluster of one node, started for the test (with_slurm.sh): a few
of the fixtures, of every outcome, graded as tasks of a job array and merged, one task
cancelled while it runs."""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

from conftest import HERE, SEED, case, class_report, grade_command, need_tool, read_csv

ENTRIES = {"progetto": "progetto", "evade": "evade", "non-compila": "non-compila", "vuota": "vuota",
           "archivio-rotto": "archivio-rotto.zip", "celik-unal": "Çelik Ünal.tar.gz"}
# The task cancelled: named as the fixtures' "dorme", a car that hangs in every check, so
# that its task runs until each check's own time is out (the fixture's own "dorme" ends
# sooner), and the cancel, sent as soon as the task runs, finds it running.
CANCELLED = "dorme"


def drive(submissions, report, count):
    """Inside the cluster: grade --slurm, and cancel the task of CANCELLED as soon as it
    runs. Its number is its place in the list of submissions that the grader hands the
    tasks, read once the list holds all COUNT of them; exits as grade does."""
    grade = subprocess.Popen(grade_command() + ["--slurm", "--seed", SEED, submissions, report])
    listing = Path(report) / ".slurm" / "consegne"
    task = None
    deadline = time.monotonic() + 300
    while grade.poll() is None and time.monotonic() < deadline:
        if task is None and listing.exists():
            names = [n for n in listing.read_bytes().split(b"\0") if n]
            if len(names) == count:
                places = [i for i, n in enumerate(names) if n.decode().endswith("/" + CANCELLED)]
                if len(places) != 1:
                    sys.exit(f"drive: {CANCELLED} is not once in the list of submissions: {names}")
                task = places[0]
        if task is not None:
            running = subprocess.run(["squeue", "-h", "-r", "-n", "grade-consegne", "-t", "RUNNING", "-o", "%i"],
                                     capture_output=True, text=True).stdout.split()
            job = next((j for j in running if j.endswith(f"_{task}")), None)
            if job:
                subprocess.run(["scancel", job], check=True)
                print(f"cancelled {job}", file=sys.stderr)
                break
        time.sleep(0.2)
    else:
        print(f"drive: no task of {CANCELLED} was cancelled (task {task})", file=sys.stderr)
    sys.exit(grade.wait())


def test_slurm_writes_the_local_runs_table_and_the_cancelled_tasks_row(box, template_cache, tmp_path):
    need_tool("unzip", "unzip")
    for tool, package in (("slurmctld", "slurmctld"), ("slurmd", "slurmd"), ("sbatch", "slurm-client"),
                          ("munged", "munge")):
        need_tool(tool, package)
    local = class_report("fixtures")
    submissions = tmp_path / "consegne"
    submissions.mkdir()
    for name in ENTRIES:
        case("fixtures", name).place(submissions)
    case("hanging", "lenta").place(submissions, entry=CANCELLED)
    report = tmp_path / "report"
    # The cluster's sockets under a short path: a Unix socket's path holds 108 bytes.
    cluster = Path(tempfile.mkdtemp(prefix="slurm-", dir="/tmp"))
    command = ["bash", HERE / "with_slurm.sh", cluster, sys.executable, __file__, submissions, report,
               str(len(ENTRIES) + 1)]
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, errors="replace",
                          start_new_session=True,
                          env={**os.environ, "GRADE_SLURM_POLL": "0.5", **template_cache}) as run:
        try:
            stdout, stderr = run.communicate(timeout=780)
        except subprocess.TimeoutExpired:
            os.killpg(run.pid, signal.SIGTERM)  # with_slurm.sh stops its cluster
            stdout, stderr = run.communicate()
        finally:
            shutil.copytree(cluster / "log", tmp_path / "slurm-log", dirs_exist_ok=True)
            shutil.rmtree(cluster, ignore_errors=True)
    if run.returncode == -signal.SIGTERM:
        pytest.fail(f"grade --slurm did not end within 780 s (the cluster's logs: {tmp_path}/slurm-log):\n{stderr}")
    done = subprocess.CompletedProcess(command, run.returncode, stdout, stderr)
    said = f"\n{done.stdout}\n{done.stderr}"
    # A cancelled task's row is not graded: the class is partly graded, exit 3.
    assert done.returncode == 3, f"grade --slurm on a cluster of one node exited {done.returncode}, not 3:{said}"
    tasks = len(ENTRIES) + 1
    assert f"{tasks}/{tasks} task" in done.stderr, f"grade --slurm did not show its tasks done:{said}"
    assert "cancelled " in done.stderr, f"no task was cancelled:{said}"
    # Slurm's table is the local run's, row by row, but for the task cancelled.
    header, rows = read_csv(report / "results.csv")
    local_header, local_rows = read_csv(local / "results.csv")
    shown = {re.sub(r"\.(zip|tar\.gz)$", "", e) for e in ENTRIES.values()}
    wanted = [local_header] + [row if row[0] != CANCELLED else "*" for row in local_rows
                               if row[0] in shown or row[0] == CANCELLED]
    got = [header] + ["*" if row[0] == CANCELLED and row[1] == "non valutata"
                      and row[-1].startswith("il job è finito con CANCELLED") else row for row in rows]
    assert got == wanted, f"--slurm's results.csv ({report}, the cancelled task's row as *) is not the local run's, {local}/results.csv"


if __name__ == "__main__":
    drive(sys.argv[1], sys.argv[2], int(sys.argv[3]))
