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

import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

from . import record, reports

TOOLS = ("sbatch", "squeue", "scontrol", "scancel")
# Beside the list of submissions: the earlier result folder of each entry (--only-changed).
EARLIER = "precedenti.json"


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
    aside, previous = grader.earlier_results(report) if o.only_changed else (None, {})
    report = prepare_folder(report)
    names = find_submissions(submissions, report)
    work = report / ".slurm"
    (work / "risultati").mkdir(parents=True)
    (work / "log").mkdir()
    # --only-changed: each task keeps its submission's earlier result when nothing changed.
    record.write_atomically(str(work / EARLIER), json.dumps(previous).encode("utf-8"))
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

    name = o.job_name or job_name(submissions)
    tasks = f"0-{len(names) - 1}" + (f"%{o.throttle}" if o.throttle else "")
    # The options after -- are the grading tasks' alone; the merge job has its own.
    array = sbatch([f"--job-name={name}", "--cpus-per-task=1", f"--array={tasks}",
                    f"--output={work / 'log' / '%a.log'}", *o.sbatch,
                    "--wrap", wrapped(*grade_options(o), "--slurm-task", work / "consegne", work / "risultati")])
    if array is None:
        die("sbatch non accetta il job array / sbatch refused the job array: " + err.read_bytes()[:500].decode("utf-8", "replace"))
    merge = sbatch([f"--job-name={name}-merge", "--cpus-per-task=1", f"--dependency=afterany:{array}",
                    f"--output={work / 'log' / 'merge.log'}", *o.merge_options,
                    "--wrap", wrapped(*grade_options(o), "--slurm-merge", array, len(names),
                                      work / "risultati", report)])
    if merge is None:
        cancel_jobs([array])
        die("sbatch non accetta il job che unisce i risultati / sbatch refused the merge job: "
            + err.read_bytes()[:500].decode("utf-8", "replace"))
    print(f"grade: job array {array} ({len(names)} task), unione / merge: job {merge}", file=sys.stderr)

    # Interrupted, the grader takes its jobs back from the queue.
    def cancel(number, frame):
        cancel_jobs([array, merge])
        print(f"grade: job {array} e {merge} annullati / cancelled", file=sys.stderr)
        raise SystemExit(130)

    signal.signal(signal.SIGINT, cancel)
    signal.signal(signal.SIGTERM, cancel)
    poll = float(os.environ.get("GRADE_SLURM_POLL") or 2)
    patience = float(os.environ.get("GRADE_SLURM_PATIENCE") or 600)
    shown = -1
    failing_since = None
    while True:
        try:
            left = len(queued(["-r", "-j", array]))
            merging = queued(["-j", merge])
            failing_since = None
        except SlurmUnreachable as error:
            # A queue that cannot be read is not an empty one: asked again, for as long
            # as the grader's patience lasts; then the jobs are taken back.
            now = time.monotonic()
            if failing_since is None:
                failing_since = now
                print(f"grade: Slurm non risponde, riprovo / Slurm does not answer, trying again: {error}",
                      file=sys.stderr, flush=True)
            elif now - failing_since >= patience:
                cancelled = cancel_jobs([array, merge])
                die(f"Slurm non risponde da {int(now - failing_since)} s / Slurm has not answered for "
                    f"{int(now - failing_since)} s: {error}",
                    f"job {array} e {merge} " + ("annullati / cancelled" if cancelled else
                                                 "forse ancora in coda: scancel non ha risposto / "
                                                 "maybe still queued: scancel did not answer"))
            time.sleep(poll)
            continue
        finished = len(names) - left
        if finished != shown:
            print(f"grade: {finished}/{len(names)} task finiti / tasks done", file=sys.stderr, flush=True)
            shown = finished
        if left == 0 and not merging:
            break
        time.sleep(poll)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGTERM, signal.SIG_IGN)
    if aside is not None:
        shutil.rmtree(aside, ignore_errors=True)
    if not (report / "results.md").is_file():
        log = work / "log" / "merge.log"
        tail = log.read_bytes().decode("utf-8", "replace").splitlines()[-20:] if log.is_file() else []
        die(f"il job che unisce i risultati non ha scritto i report / the merge job wrote no reports; "
            f"its log, {log}: " + "\n".join(tail))
    sys.stdout.write((report / "results.md").read_text(encoding="utf-8"))
    return exit_status(record.read(f) for f in outs)


class SlurmUnreachable(Exception):
    """squeue, scontrol or sacct failed: the controller or munge cannot be reached."""


def slurm_command(argv):
    """The output of one of Slurm's commands; SlurmUnreachable when it failed."""
    try:
        done = subprocess.run(argv, capture_output=True, check=False, stdin=subprocess.DEVNULL, timeout=60)
    except subprocess.TimeoutExpired:
        raise SlurmUnreachable(f"{argv[0]} did not answer within 60 s") from None
    if done.returncode != 0:
        said = done.stderr.decode("utf-8", "replace").strip().splitlines()
        raise SlurmUnreachable(f"{argv[0]} exited {done.returncode}" + (f": {said[-1]}" if said else ""))
    return done.stdout.decode("utf-8", "replace")


def queued(arguments):
    """The jobs of ARGUMENTS still in the queue. A job that the controller no longer knows
    is not in it: squeue -j says so with an error, which is no outage."""
    try:
        out = slurm_command(["squeue", "-h", *arguments, "-o", "%i"])
    except SlurmUnreachable as error:
        if "Invalid job id" in str(error):
            return []
        raise
    return [line for line in out.splitlines() if line.strip()]


def cancel_jobs(jobs, tries=5, pause=2.0):
    """scancel of JOBS, tried again while Slurm does not answer; whether it was done."""
    for attempt in range(tries):
        done = subprocess.run(["scancel", *jobs], capture_output=True, check=False, stdin=subprocess.DEVNULL)
        if done.returncode == 0:
            return True
        if attempt + 1 < tries:
            time.sleep(pause)
    return False


def job_name(submissions):
    """The jobs' name for a class: its folder's, in the characters every tool shows."""
    base = re.sub(r"[^A-Za-z0-9._-]+", "-", os.path.basename(submissions.rstrip("/"))).strip("-")
    return "grade-" + (base[:40] or "classe")


def task_numbers(field):
    """The array task numbers of Slurm's ArrayTaskId (or of sacct's JobID suffix): one
    number, or ranges and lists of them ("4-5", "1,3,7-9", "0-9:2"), a throttle
    ("%1") aside."""
    field = field.strip().strip("[]").split("%", 1)[0]
    numbers = []
    for part in field.split(","):
        step = 1
        if ":" in part:
            part, _, by = part.partition(":")
            step = int(by) if by.isdigit() and int(by) > 0 else 1
        first, _, last = part.partition("-")
        if not first.isdigit() or (last and not last.isdigit()):
            continue
        numbers.extend(str(n) for n in range(int(first), int(last or first) + 1, step))
    return numbers


def retried(function, patience, poll=2.0):
    """FUNCTION's result, called again while Slurm does not answer, for PATIENCE seconds."""
    since = time.monotonic()
    while True:
        try:
            return function()
        except SlurmUnreachable:
            if time.monotonic() - since >= patience:
                raise
            time.sleep(poll)


def task_states(array, patience):
    """How each task of the job array ARRAY ended, by its number, as the controller tells
    (scontrol, for MinJobAge seconds), and from accounting (sacct) where it is kept."""
    state = {}
    shown = retried(lambda: slurm_command(["scontrol", "show", "job", "-o", array]), patience)
    for line in shown.splitlines():
        fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
        for number in task_numbers(fields.get("ArrayTaskId", "")):
            state[number] = fields.get("JobState", "")
    try:
        accounted = slurm_command(["sacct", "-n", "-P", "-X", "-j", array, "-o", "JobID,State"])
    except (SlurmUnreachable, OSError):  # no accounting here, or no sacct
        accounted = ""
    for line in accounted.splitlines():
        job, _, job_state = line.partition("|")
        _, _, numbers = job.partition("_")
        for number in task_numbers(numbers):
            # sacct says "CANCELLED by 1000": the word is the state.
            state.setdefault(number, job_state.split()[0] if job_state.split() else "")
    return state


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
    try:
        grader.previous = json.loads((Path(listing).parent / EARLIER).read_bytes())
    except (OSError, ValueError):
        grader.previous = {}
    return grader.one(os.fsdecode(paths[int(number)]), os.path.join(outs, number))


def merge_job(grader, array, total, outs, report):
    try:
        state = task_states(array, float(os.environ.get("GRADE_SLURM_PATIENCE") or 600))
    except SlurmUnreachable:
        state = {}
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
