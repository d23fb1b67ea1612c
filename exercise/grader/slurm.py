"""The grading of a class on Slurm: one job array, a task per submission that runs
`exercise/grade --one` on a node, then a job that waits for all of them and merges their
results into the reports. The nodes read the kit, the submissions and the report folder at
the same paths as here: a filesystem shared with this machine.

The jobs are this same program in two modes of its own, which nobody else calls:
    exercise/grade [GRADE_OPTIONS] --slurm-task LIST OUTS
        the task whose number is SLURM_ARRAY_TASK_ID grades the submission of that number
        (the NUL-separated list LIST holds their paths) into OUTS/NUMBER;
    exercise/grade [GRADE_OPTIONS] --slurm-merge ARRAY TOTAL OUTS REPORT_DIR
        once every task ended, a task that ended without its result (failed, cancelled,
        out of time) gets a row that says how it ended, as Slurm tells; then the merge.
"""

import os
import shlex
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from . import record, reports

TOOLS = ("sbatch", "squeue", "scontrol", "scancel")


def check_tools():
    from .cli import die
    for tool in TOOLS:
        if shutil.which(tool) is None:
            die(f"manca il programma {tool} di Slurm / Slurm's {tool} is missing (apt-get install slurm-client)")


def main(grader, o):
    if o.mode == "slurm-task":
        return task(grader, *o.positional)
    if o.mode == "slurm-merge":
        return merge_job(grader, *o.positional)
    return submit(grader, o)


def grade_options(o):
    """The options a --one of this run takes."""
    words = ["--kit", o.kit, "--rules", o.rules, "--seed", o.seed, "--build-timeout",
             str(o.build_timeout), "--run-timeout", str(o.run_timeout)]
    return words + ([] if o.sandbox else ["--no-sandbox"])


def wrapped(*words):
    """A job's shell line that runs this program with WORDS."""
    from .cli import GRADE
    return "exec " + " ".join(shlex.quote(str(w)) for w in (sys.executable, GRADE, *words))


def submit(grader, o):
    from .cli import die, exit_status, find_submissions, inside, prepare_folder
    submissions = str(Path(o.positional[0]).resolve())
    report = o.positional[1] if len(o.positional) > 1 else "grade-report"
    if inside(submissions, report):
        die(f"le consegne sono nella cartella dei report, che grade svuota / "
            f"the submissions are inside the report folder: {report}")
    report = prepare_folder(report)
    names = find_submissions(submissions, report)
    work = report / ".slurm"
    (work / "risultati").mkdir(parents=True)
    (work / "log").mkdir()
    outs = []
    listing = b"".join(os.fsencode(os.path.join(submissions, n)) + b"\0" for n in names)
    for i, name in enumerate(names):
        out = work / "risultati" / str(i)
        # A task that never starts (cancelled while it waited) still has its name.
        out.mkdir()
        (out / ".grade-report").write_bytes(b"")
        record.mark_started(out, name)
        outs.append(str(out))
    # The list is whole before any task can read it.
    record.write_atomically(str(work / "consegne"), listing)
    if not names:
        return finish(grader, outs, report, o)
    # Each node builds the kit's template once, in its own /tmp, for all its tasks.
    os.environ.setdefault("GRADE_TEMPLATE_CACHE", f"/tmp/grade-template-{os.getuid()}")
    err = work / "log" / "sbatch.err"

    def sbatch(arguments):
        with open(err, "wb") as errors:
            done = subprocess.run(["sbatch", "--parsable", *arguments], stdout=subprocess.PIPE,
                                  stderr=errors, stdin=subprocess.DEVNULL, check=False)
        return done.stdout.decode().strip().split(";")[0] if done.returncode == 0 else None

    array = sbatch(["--job-name=grade", "--cpus-per-task=1", f"--array=0-{len(names) - 1}",
                    f"--output={work / 'log' / '%a.log'}", *o.sbatch,
                    "--wrap", wrapped(*grade_options(o), "--slurm-task", work / "consegne", work / "risultati")])
    if array is None:
        die("sbatch non accetta il job array / sbatch refused the job array: " + err.read_bytes()[:500].decode("utf-8", "replace"))
    merge = sbatch(["--job-name=grade-merge", "--cpus-per-task=1", f"--dependency=afterany:{array}",
                    f"--output={work / 'log' / 'merge.log'}", *o.sbatch,
                    "--wrap", wrapped(*grade_options(o), "--slurm-merge", array, len(names),
                                      work / "risultati", report)])
    if merge is None:
        subprocess.run(["scancel", array], capture_output=True, check=False)
        die("sbatch non accetta il job che unisce i risultati / sbatch refused the merge job: "
            + err.read_bytes()[:500].decode("utf-8", "replace"))
    print(f"grade: job array {array} ({len(names)} task), unione / merge: job {merge}", file=sys.stderr)

    # Interrupted, the grader takes its jobs back from the queue.
    def cancel(number, frame):
        subprocess.run(["scancel", array, merge], capture_output=True, check=False)
        print(f"grade: job {array} e {merge} annullati / cancelled", file=sys.stderr)
        raise SystemExit(130)

    signal.signal(signal.SIGINT, cancel)
    signal.signal(signal.SIGTERM, cancel)
    poll = float(os.environ.get("GRADE_SLURM_POLL") or 2)
    shown = -1
    while True:
        left = len(queued(["-r", "-j", array]))
        finished = len(names) - left
        if finished != shown:
            print(f"grade: {finished}/{len(names)} task finiti / tasks done", file=sys.stderr, flush=True)
            shown = finished
        if left == 0 and not queued(["-j", merge]):
            break
        time.sleep(poll)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    if not (report / "results.md").is_file():
        log = work / "log" / "merge.log"
        tail = log.read_bytes().decode("utf-8", "replace").splitlines()[-20:] if log.is_file() else []
        die(f"il job che unisce i risultati non ha scritto i report / the merge job wrote no reports; "
            f"its log, {log}: " + "\n".join(tail))
    sys.stdout.write((report / "results.md").read_text(encoding="utf-8"))
    return exit_status(record.read(f) for f in outs)


def queued(arguments):
    done = subprocess.run(["squeue", "-h", *arguments, "-o", "%i"], capture_output=True, check=False)
    return [line for line in done.stdout.decode().splitlines() if line.strip()]


def finish(grader, outs, report, o):
    reports.merge(outs, str(report), reports.read_rules(o.kit), default_rules=o.rules,
                  default_seed=o.seed)
    sys.stdout.write((report / "results.md").read_text(encoding="utf-8"))
    return 0


def task(grader, listing, outs):
    from .cli import die
    number = os.environ.get("SLURM_ARRAY_TASK_ID", "")
    if not number.isdigit():
        die("--slurm-task runs as a task of a job array")
    paths = Path(listing).read_bytes().split(b"\0")
    if int(number) >= len(paths) - 1:
        die(f"no submission number {number} in {listing}")
    return grader.one(os.fsdecode(paths[int(number)]), os.path.join(outs, number))


def merge_job(grader, array, total, outs, report):
    state = {}
    shown = subprocess.run(["scontrol", "show", "job", "-o", array], capture_output=True, check=False)
    for line in shown.stdout.decode("utf-8", "replace").splitlines():
        fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
        if fields.get("ArrayTaskId", "").isdigit():
            state[fields["ArrayTaskId"]] = fields.get("JobState", "")
    folders = []
    for number in range(int(total)):
        folder = Path(outs) / str(number)
        folders.append(str(folder))
        if (folder / record.FILE).is_file():
            continue
        folder.mkdir(parents=True, exist_ok=True)
        (folder / record.JOB_STATE_FILE).write_text(
            (state.get(str(number)) or "uno stato che Slurm non dice più") + "\n", encoding="utf-8")
    return grader.merge(folders, report)
