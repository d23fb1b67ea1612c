"""exercise/grade's command line: grades a teacher's folder of submissions with the kit's
rules, each submission built and checked in a box of its own, and writes one table of
results.

    exercise/grade [OPTIONS] SUBMISSIONS [REPORT_DIR]
    exercise/grade [OPTIONS] --one SUBMISSION OUT
    exercise/grade [OPTIONS] --runner SLUG INPUT_DIR OUTPUT_DIR
    exercise/grade --merge OUT... REPORT_DIR
    exercise/grade [OPTIONS] --slurm SUBMISSIONS [REPORT_DIR] [-- SBATCH_OPTIONS...]

SUBMISSIONS holds one folder, .zip, .tar.gz or .tgz per student; REPORT_DIR (default
grade-report) receives results.md, results.csv, results.html and one result folder per
submission. --one grades one submission into the result folder OUT (record.json,
results.json in the test runners' format, its messages and logs), written into a new
folder beside OUT and renamed into place; --runner is the same in a test runner's form,
and writes OUTPUT_DIR/results.json; --merge writes the reports of any set of result
folders; --slurm grades each submission as a task of a Slurm job array, then merges. A
class's run is the --one of each submission and their merge, done here.

Exit status: 0 when every submission got its row (with --one and --runner: when the
result was written), whatever its results; 3 when a class's reports were written but
some row was not graded (a Slurm task cancelled, out of time or lost, a result missing,
the grader's own error: see PARTIAL); 2 when the grader itself could not run (a wrong
option, an unreadable folder, no compiler, no box), with a message saying so, before the
first submission.
"""

import concurrent.futures
import ctypes
import os
import re
import secrets
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

from . import box as box_module
from . import kit, record, reports
from .submission import Grading, Run

USAGE = """\
Uso / usage: exercise/grade [OPZIONI] CONSEGNE [CARTELLA_REPORT]
             exercise/grade [OPZIONI] --one CONSEGNA RISULTATO
             exercise/grade [OPZIONI] --runner SLUG CARTELLA_INPUT CARTELLA_OUTPUT
             exercise/grade --merge RISULTATO... CARTELLA_REPORT
             exercise/grade [OPZIONI] --slurm CONSEGNE [CARTELLA_REPORT] [-- OPZIONI_SBATCH...]

CONSEGNE: una cartella, un .zip, un .tar.gz o un .tgz per studente.
SUBMISSIONS: one folder, .zip, .tar.gz or .tgz per student.
CARTELLA_REPORT / REPORT_DIR: default grade-report

  --one                    una consegna sola: RISULTATO/results.json (formato dei test
                           runner, versione 2), la riga e i log / one submission
  --runner                 come --one, nella forma di un test runner: scrive
                           CARTELLA_OUTPUT/results.json / a test runner's three arguments
  --merge                  i report di un insieme di cartelle RISULTATO / merges results
  --slurm                  un job array di Slurm, un task per consegna, poi l'unione;
                           dopo -- le opzioni di sbatch dei task che correggono
                           / one Slurm task a submission; after --, the tasks' sbatch options
  --merge-options "OPZ"    le opzioni di sbatch del job che unisce / the merge job's own
  --job-name NOME          il nome dei job (default grade-CARTELLA) / the jobs' name
  --throttle N             al più N task alla volta (--array=...%N) / N tasks at a time

  -j N                     consegne controllate insieme (default: i core) / at a time
  --rules progetto|esercizio, -DAUTOMOBILE_RULES=...
                           l'insieme di regole (default progetto) / the rules set
  --no-sandbox             esegue il codice senza box, dove bubblewrap non parte
                           (lo dice la prima riga dei report) / runs code unboxed
  --build-timeout S        secondi per configurare e compilare (default 180)
  --run-timeout S          secondi per tutti i controlli (default 300)
  --only-changed           corregge solo le consegne nuove o cambiate dall'ultima volta
                           in CARTELLA_REPORT, le altre restano come sono (stesso seme)
                           / grades only what is new or changed, keeps the other results
  --seed N                 il seme dei valori dei controlli, per ripetere una correzione
                           (default: uno nuovo, scritto nei report) / the checks' seed
  --kit DIR                il kit da usare (default: la cartella di questo comando)
  -h, --help               questo aiuto / this help

Uscita / exit status: 0 ogni consegna ha la sua riga / every row graded;
  3 report scritti ma qualche riga non valutata (un task annullato o perso, un errore
    del correttore) / reports written, some row not graded;
  2 il correttore non ha potuto lavorare / the grader could not run.
"""

# The rows that carry no verdict on the submission, for reasons that are not the
# submission's: a class with any of them exits PARTIAL_STATUS.
PARTIAL = (record.NOT_GRADED, "errore del correttore", "controlli interrotti")
PARTIAL_STATUS = 3


def exit_status(records):
    """A class's exit status, once its reports are written: PARTIAL_STATUS when some row
    was not graded."""
    return PARTIAL_STATUS if any(rec["status"] in PARTIAL for rec in records) else 0

HERE = Path(__file__).resolve().parent.parent   # exercise/
GRADE = HERE / "grade"


class Refused(Exception):
    """The grader itself cannot run: its lines say why, in Italian and English."""

    def __init__(self, *lines):
        super().__init__(*lines)
        self.lines = lines


def die(*lines):
    raise Refused(*lines)


class Options:
    def __init__(self):
        self.mode = "class"
        self.jobs = ""
        self.rules = "progetto"
        self.sandbox = True
        self.build_timeout = "180"
        self.run_timeout = "300"
        self.seed = ""
        self.kit = str(HERE)
        self.positional = []
        self.sbatch = []         # after --: the grading tasks' sbatch options
        self.merge_options = []  # --merge-options: the merge job's
        self.job_name = ""
        self.throttle = ""
        self.only_changed = False
        self.task = False     # the internal modes of a Slurm job: --slurm-task, --slurm-merge


def parse(argv):
    o = Options()
    words = list(argv)
    i = 0

    def value(option, message):
        nonlocal i
        if i + 1 >= len(words):
            die(message)
        i += 1
        return words[i]

    while i < len(words):
        word = words[i]
        if word in ("-h", "--help"):
            sys.stdout.write(USAGE)
            raise SystemExit(0)
        elif word in ("--one", "--merge", "--slurm", "--runner", "--slurm-task", "--slurm-merge"):
            o.mode = word[2:]
        elif word == "-j":
            o.jobs = value(word, "-j vuole un numero / -j needs a number")
        elif word.startswith("-j"):
            o.jobs = word[2:]
        elif word.startswith("--jobs="):
            o.jobs = word.split("=", 1)[1]
        elif word == "--rules":
            o.rules = value(word, "--rules vuole progetto o esercizio / --rules needs a set")
        elif word.startswith("--rules=") or word.startswith("-DAUTOMOBILE_RULES="):
            o.rules = word.split("=", 1)[1]
        elif word == "--only-changed":
            o.only_changed = True
        elif word == "--no-sandbox":
            o.sandbox = False
        elif word == "--build-timeout":
            o.build_timeout = value(word, "--build-timeout vuole i secondi")
        elif word.startswith("--build-timeout="):
            o.build_timeout = word.split("=", 1)[1]
        elif word == "--run-timeout":
            o.run_timeout = value(word, "--run-timeout vuole i secondi")
        elif word.startswith("--run-timeout="):
            o.run_timeout = word.split("=", 1)[1]
        elif word == "--seed":
            o.seed = value(word, "--seed vuole un numero / --seed needs a number")
        elif word.startswith("--seed="):
            o.seed = word.split("=", 1)[1]
        elif word == "--kit":
            o.kit = value(word, "--kit vuole una cartella")
        elif word.startswith("--kit="):
            o.kit = word.split("=", 1)[1]
        elif word in ("--merge-options", "--job-name", "--throttle"):
            setting = value(word, f"{word} vuole un valore / {word} needs a value")
            setattr(o, word[2:].replace("-", "_"), setting)
        elif word.split("=", 1)[0] in ("--merge-options", "--job-name", "--throttle"):
            option, setting = word.split("=", 1)
            setattr(o, option[2:].replace("-", "_"), setting)
        elif word == "--":
            rest = words[i + 1:]
            if o.mode == "slurm":
                o.sbatch = rest
            else:
                o.positional += rest
            break
        elif word.startswith("-") and len(word) > 1:
            die(f"opzione sconosciuta / unknown option: {word}", "(exercise/grade --help)")
        else:
            o.positional.append(word)
        i += 1
    return o


def usage_error():
    sys.stderr.write(USAGE)
    raise SystemExit(2)


def check_options(o):
    counts = {"one": (2, 2), "runner": (3, 3), "merge": (2, None), "slurm-task": (2, 2),
              "slurm-merge": (4, 4)}
    least, most = counts.get(o.mode, (1, 2))
    n = len(o.positional)
    if n < least or (most is not None and n > most):
        usage_error()
    if not o.jobs:
        o.jobs = str(os.cpu_count() or 1)
    if not (o.jobs.isdigit() and o.jobs.isascii() and int(o.jobs) >= 1 and not o.jobs.startswith("0")):
        die(f"-j vuole un numero intero positivo / -j needs a positive integer: {o.jobs}")
    o.jobs = int(o.jobs)
    if o.rules not in ("progetto", "esercizio"):
        die(f"insieme di regole sconosciuto / unknown rules set: {o.rules} (progetto, esercizio)")
    o.seed_given = bool(o.seed)
    # The seed of the checks' values, kept outside the boxes: given, or a new one.
    if not o.seed:
        o.seed = str(secrets.randbits(32))
    if not (o.seed.isascii() and o.seed.isdigit() and 1 <= len(o.seed) <= 19):
        die(f"--seed vuole un numero intero / --seed needs a whole number: {o.seed}")
    for t in (o.build_timeout, o.run_timeout):
        if not (t.isascii() and t.isdigit() and not t.startswith("0")):
            die(f"un tempo limite vuole i secondi / a timeout needs seconds: {t}")
    o.build_timeout, o.run_timeout = int(o.build_timeout), int(o.run_timeout)
    if o.throttle and not (o.throttle.isascii() and o.throttle.isdigit() and int(o.throttle) >= 1):
        die(f"--throttle vuole un numero intero positivo / --throttle needs a positive integer: {o.throttle}")
    if o.job_name and not re.fullmatch(r"[A-Za-z0-9._-]{1,64}", o.job_name):
        die(f"--job-name vuole lettere, cifre, . _ - / --job-name takes letters, digits, . _ -: {o.job_name}")
    try:
        o.merge_options = shlex.split(o.merge_options) if isinstance(o.merge_options, str) else o.merge_options
    except ValueError as error:
        die(f"--merge-options non si legge / cannot read --merge-options: {error}")


def inside(path, folder):
    """Whether PATH is the folder FOLDER or inside it."""
    path = os.path.realpath(path)
    folder = os.path.realpath(folder)
    return path == folder or path.startswith(folder.rstrip("/") + "/")


MARK = ".grade-report"


def check_folder(folder):
    """Refuses an output folder that holds other files than a report of grade's."""
    folder = Path(folder)
    if folder.is_dir() and any(folder.iterdir()) and not (folder / MARK).is_file():
        die(f"la cartella dei report non è vuota e non è un report di grade / "
            f"the report folder is not empty: {folder.resolve()}")


def prepare_folder(folder, keep=""):
    """An output folder: a new one, or one this command wrote before, emptied but for the
    entry KEEP; never a folder of other files. Returns its absolute path."""
    try:
        os.makedirs(folder, exist_ok=True)
        if not os.access(folder, os.W_OK):
            raise OSError
    except OSError:
        die(f"non posso scrivere i report in / cannot write the reports into: {folder}")
    folder = Path(folder).resolve()
    entries = [e for e in folder.iterdir() if e.name != keep]
    if entries:
        check_folder(folder)
        for e in entries:
            if e.is_dir() and not e.is_symlink():
                shutil.rmtree(e)
            else:
                e.unlink()
    (folder / MARK).write_bytes(b"")
    return folder


def find_submissions(submissions, report):
    """The submissions in SUBMISSIONS, as classes hand them in: every entry but hidden ones
    (.DS_Store), a zip's __MACOSX and the report folder is a row."""
    names = []
    for entry in sorted(os.listdir(submissions), key=lambda n: n.encode("utf-8", "surrogateescape")):
        if entry.startswith(".") or entry == "__MACOSX":
            continue
        path = Path(submissions) / entry
        if report is not None and path.exists() and Path(report).exists() and os.path.samefile(path, report):
            continue
        names.append(entry)
    if not names:
        print(f"grade: nessuna consegna in / no submissions in {submissions}", file=sys.stderr)
    return names


def exchange(new, old):
    """Puts the folder NEW in the place of OLD at once (each name stays a folder), and
    returns the path where the old one now is, or None when there was none."""
    if not os.path.lexists(old):
        os.rename(new, old)
        return None
    libc = ctypes.CDLL(None, use_errno=True)
    renameat2 = getattr(libc, "renameat2", None)
    at_fdcwd, rename_exchange = -100, 2
    if renameat2 is not None and renameat2(at_fdcwd, os.fsencode(new), at_fdcwd,
                                           os.fsencode(old), rename_exchange) == 0:
        return new
    aside = f"{new}.old"
    os.rename(old, aside)
    os.rename(new, old)
    return aside


class Grader:
    """One run of the grader: its scratch, its boxes, and their end."""

    def __init__(self, o):
        self.o = o
        self.limits = box_module.Limits.from_environment()
        self.scratch = None
        self.caps = None
        self.repo = HERE.parent
        self.progress_lock = threading.Lock()

    # --- setup and cleanup -----------------------------------------------------------------

    def check_tools(self):
        o = self.o
        for tool in ("cmake", "ctest", "timeout", "prlimit"):
            if shutil.which(tool) is None:
                die(f"manca il programma {tool} / {tool} is missing")
        if shutil.which(os.environ.get("CXX", "c++")) is None and shutil.which("g++") is None:
            die("manca un compilatore C++ / no C++ compiler found (apt-get install g++)")
        if o.sandbox and shutil.which("bwrap") is None:
            die("manca bubblewrap, il box delle consegne / bubblewrap is missing (apt-get install bubblewrap)",
                "per eseguire il codice senza box / to run the code unboxed: --no-sandbox")

    def make_scratch(self, boxed):
        """Scratch: everything the boxes see and write, removed at the end."""
        try:
            scratch = tempfile.mkdtemp(prefix="grade.", dir=os.environ.get("TMPDIR") or "/tmp")
        except OSError:
            die("non posso creare una cartella temporanea / cannot make a scratch folder")
        os.chmod(scratch, 0o755)
        # Run as root, the boxes' own uids must reach the scratch: a TMPDIR under a private
        # home (/root) is not theirs to enter, and /tmp is.
        if boxed and self.o.sandbox and os.geteuid() == 0:
            uid = str(self.limits.uid_base)
            reach = subprocess.run(["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups",
                                    "test", "-x", scratch], capture_output=True, check=False)
            if reach.returncode != 0:
                os.rmdir(scratch)
                try:
                    scratch = tempfile.mkdtemp(prefix="grade.", dir="/tmp")
                except OSError:
                    die("non posso creare una cartella temporanea in /tmp / cannot make a scratch folder")
                os.chmod(scratch, 0o755)
        self.scratch = Path(scratch)

    def cleanup(self):
        box_module.stop_all()
        if self.scratch is not None:
            box_module.release_disks(self.scratch)
        if self.caps is not None:
            self.caps.release()
        if self.scratch is not None:
            subprocess.run(["rm", "-rf", "--one-file-system", "--", str(self.scratch)], check=False)
            self.scratch = None

    def prepare_box(self):
        """The box, the kit and its template build, once per run; returns a Run, or the
        reason they cannot be made."""
        o = self.o
        self.caps = box_module.Caps(self.limits, self.scratch, o.sandbox, o.jobs)
        box = box_module.Box(self.limits, self.caps, self.scratch, o.sandbox)
        rules = reports.read_rules(o.kit)
        if o.sandbox:
            error = box_check(box, self.scratch)
            if error is not None:
                return ("bubblewrap non riesce a creare il box qui / bubblewrap cannot make its "
                        "namespaces here: " + " ".join(error.split("\n")))
        try:
            kit.stage(o.kit, self.scratch)
        except (OSError, subprocess.CalledProcessError):
            return "non posso preparare il kit / cannot stage the kit"
        template = kit.Template(box, self.scratch, o.rules, o.build_timeout, o.sandbox)
        if not template.make():
            try:
                log = template.log.read_bytes().decode("utf-8", "replace").splitlines()[-20:]
            except OSError:
                log = []
            return ("il kit non si compila: colpa del kit o del sistema, non delle consegne / the kit "
                    "itself does not build (is a compiler missing?); its log: " + "\n".join(log))
        plans = None
        if o.sandbox:
            template.publish()
            plans = self.scratch / "src" / "piani"
            if not kit.write_plans(template.judge, plans, rules, o.rules, o.seed):
                return "il giudice non ha scritto i piani dei controlli / the judge wrote no plans"
        return Run(kit=Path(o.kit), repo=self.repo, scratch=self.scratch, rules=rules, ruleset=o.rules,
                   seed=o.seed, sandbox=o.sandbox, build_timeout=o.build_timeout,
                   run_timeout=o.run_timeout, limits=self.limits, caps=self.caps, box=box,
                   template=template, plans=plans,
                   kit_digest="sha256:" + kit.digest(self.scratch / "src" / "exercise"))

    # --- one submission ---------------------------------------------------------------------

    def grade_into(self, run, index, entry, source, out):
        """Grades one submission into the result folder OUT: its files, then its record."""
        grading = None
        try:
            grading = Grading(run, index, entry, source, out)
            rec = grading.grade()
            if grading.kept:  # the earlier result, byte for byte
                return rec
        except Exception as error:  # the grader's own fault: the row says so, the class goes on
            if not box_module.stopping():
                print(f"grade: {entry}: {error!r}", file=sys.stderr)
            rec = record.new(entry, run.ruleset, run.seed, run.sandbox, "errore del correttore",
                             "il controllo della consegna si è fermato senza un risultato",
                             without=run.caps.missing)
        reports.write_result(out, rec)
        return rec

    def error_record(self, entry, why):
        return record.new(entry, self.o.rules, self.o.seed, self.o.sandbox, "errore del correttore",
                          " ".join(why.split()), without=self.caps.missing if self.caps else [])

    def one(self, submission, result):
        """--one: the result folder RESULT, written beside it and renamed into place."""
        entry = os.path.basename(os.path.normpath(submission))
        folder = os.path.dirname(os.path.abspath(submission))
        try:
            folder = str(Path(folder).resolve(strict=True))
        except OSError:
            die("la cartella della consegna non si può leggere / cannot read the submission's folder")
        source = Path(folder) / entry
        if inside(source, result):
            die(f"la consegna è nella cartella del risultato, che grade svuota / "
                f"the submission is inside the result folder: {result}")
        if inside(result, source):
            die(f"la cartella del risultato è nella consegna / the result folder is inside the submission: {result}")
        check_folder(result)
        parent = Path(os.path.abspath(result)).parent
        try:
            parent.mkdir(parents=True, exist_ok=True)
            new = Path(tempfile.mkdtemp(prefix=f".{Path(result).name}.", suffix=".new", dir=parent))
            os.chmod(new, 0o755)
            (new / MARK).write_bytes(b"")
            record.mark_started(new, entry)
        except OSError:
            die(f"non posso scrivere il risultato in / cannot write the result into: {result}")
        self.make_scratch(True)
        run = self.prepare_box()
        try:
            if isinstance(run, str):
                reports.write_result(new, self.error_record(entry, run))
            else:
                run.previous = getattr(self, "previous", None)
                self.grade_into(run, 0, entry, source, new)
            old = exchange(new, os.path.abspath(result))
        except OSError:
            shutil.rmtree(new, ignore_errors=True)
            die(f"non posso scrivere il risultato in / cannot write the result into: {result}")
        if old is not None:
            shutil.rmtree(old, ignore_errors=True)
        return 0

    def runner(self, slug, input_dir, output_dir):
        """--runner: a test runner's form, OUTPUT_DIR/results.json for INPUT_DIR."""
        del slug  # one exercise: the kit's
        source = Path(input_dir)
        if not source.is_dir():
            die(f"la cartella della consegna non esiste / no such submission folder: {input_dir}")
        try:
            os.makedirs(output_dir, exist_ok=True)
        except OSError:
            die(f"non posso scrivere il risultato in / cannot write the result into: {output_dir}")
        if inside(output_dir, source) or inside(source, output_dir):
            die("la cartella del risultato e la consegna si contengono / "
                "the output folder and the submission hold each other")
        self.make_scratch(True)
        out = self.scratch / "risultato"
        run = self.prepare_box()
        entry = source.resolve().name or "consegna"
        if isinstance(run, str):
            rec = self.error_record(entry, run)
            reports.write_result(out, rec)
        else:
            self.grade_into(run, 0, entry, source.resolve(), out)
        record.write_atomically(os.path.join(output_dir, "results.json"),
                                (out / "results.json").read_bytes())
        return 0

    # --- a class ------------------------------------------------------------------------------

    def merge(self, outs, report):
        report_path = os.path.realpath(report)
        folders = []
        for out in outs:
            if inside(out, report_path) and not inside(out, os.path.join(report_path, ".slurm")):
                die(f"un risultato è nella cartella dei report, che grade svuota / "
                    f"a result is inside the report folder: {out}")
            folders.append(str(Path(out).resolve()) if os.path.isdir(out) else out)
        # The results' sets, checked before the report folder is emptied.
        try:
            reports.run_of([record.read(f) for f in folders], self.o.rules, self.o.seed)
        except reports.MergeError as error:
            die(str(error))
        report = prepare_folder(report, ".slurm")
        try:
            rows = reports.merge(folders, str(report), reports.read_rules(self.o.kit),
                          default_rules=self.o.rules, default_seed=self.o.seed)
        except reports.MergeError as error:
            die(str(error))
        except OSError as error:
            die(f"non posso scrivere i report / cannot write the reports into {report}: {error}")
        sys.stdout.write((report / "results.md").read_text(encoding="utf-8"))
        return exit_status(rec for _, rec in rows)

    def earlier_results(self, report):
        """--only-changed: the report folder REPORT of an earlier run set aside beside it,
        its result folders by entry; the earlier run's seed taken when none is given.
        Returns (the folder aside or None, {entry: folder})."""
        o = self.o
        if not os.path.isdir(report) or not any(Path(report).iterdir()):
            return None, {}
        check_folder(report)
        aside = Path(tempfile.mkdtemp(prefix=f".{Path(report).resolve().name}.", suffix=".earlier",
                                      dir=Path(report).resolve().parent))
        os.rename(report, aside / "report")
        previous, seeds = {}, set()
        for folder in sorted((aside / "report").iterdir()):
            if folder.is_dir() and not folder.name.startswith("."):
                rec = record.read(str(folder))
                if rec.get("entry") and rec.get("graded_from"):
                    previous[rec["entry"]] = str(folder)
                    seeds.add(rec["graded_from"].get("seed"))
        if not o.seed_given and len(seeds) == 1 and seeds != {None}:
            o.seed = seeds.pop()
        return aside, previous

    def class_run(self, submissions, report):
        o = self.o
        aside, previous = self.earlier_results(report) if o.only_changed else (None, {})
        report = prepare_folder(report)
        self.make_scratch(True)
        run = self.prepare_box()
        if isinstance(run, str):
            die(run, "senza user namespace (un container) si può eseguire il codice senza box con --no-sandbox",
                "without user namespaces (a container), --no-sandbox runs the code unboxed")
        run.previous = previous
        names = find_submissions(submissions, report)
        outs = [str(self.scratch / "out" / str(i)) for i in range(len(names))]
        started = time.monotonic()
        done = [0]
        tty = sys.stdout.isatty()

        def one(i):
            rec = self.grade_into(run, i, names[i], Path(submissions) / names[i], outs[i])
            with self.progress_lock:
                done[0] += 1
                if tty:
                    width = len(str(len(names)))
                    print(f"[{done[0]:{width}d}/{len(names)}] {record.display_name(names[i]):<30} "
                          f"{rec['status']:<24} {int(time.monotonic() - started):4d}s", flush=True)

        pool = concurrent.futures.ThreadPoolExecutor(max_workers=o.jobs)
        try:
            for future in [pool.submit(one, i) for i in range(len(names))]:
                future.result()
        finally:
            # Stopped, the boxes are ended at once (stop_all) and no other starts: the
            # submissions being graded end soon, before their folders are removed.
            pool.shutdown(wait=True, cancel_futures=True)
        try:
            rows = reports.merge(outs, str(report), run.rules, default_rules=o.rules, default_seed=o.seed,
                                 without=run.caps.missing)
        except (OSError, reports.MergeError) as error:
            die(f"non posso scrivere i report / cannot write the reports into {report}: {error}")
        if aside is not None:
            shutil.rmtree(aside, ignore_errors=True)
        sys.stdout.write((report / "results.md").read_text(encoding="utf-8"))
        return exit_status(rec for _, rec in rows)


def box_check(box, scratch):
    """Why bubblewrap cannot start a box here, or None."""
    probe = Path(scratch) / "probe"
    (probe / "sub").mkdir(parents=True, exist_ok=True)
    (probe / "build").mkdir(parents=True, exist_ok=True)
    (Path(scratch) / "src").mkdir(exist_ok=True)
    if box.root:
        os.chown(probe / "build", box.uid(0), -1)
    log = probe / "log"
    ended, _ = box.run(0, 30, probe / "sub", probe / "build", ["sh", "-c", "echo ok > /build/ok"], log=log)
    if ended.status != 0 or not (probe / "build" / "ok").is_file():
        text = log.read_bytes().decode("utf-8", "replace").strip() if log.exists() else ""
        return f"{text} (exit {ended.status})"
    shutil.rmtree(probe, ignore_errors=True)
    return None


def main(argv):
    grader = None

    def stop(number, frame):
        box_module.stop_all()
        raise SystemExit(130)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    try:
        o = parse(argv)
        check_options(o)
        if o.mode == "one" and not os.path.lexists(o.positional[0]):
            die(f"la consegna non esiste / no such submission: {o.positional[0]}")
        if o.mode in ("class", "slurm"):
            folder = o.positional[0]
            if not os.path.isdir(folder):
                die(f"la cartella delle consegne non esiste / no such folder: {folder}")
            if not os.access(folder, os.R_OK | os.X_OK):
                die(f"la cartella delle consegne non si può leggere / cannot read the folder: {folder}")
        try:
            o.kit = str(Path(o.kit).resolve(strict=True))
        except OSError:
            die("il kit non esiste / no such kit folder")
        if not (Path(o.kit, "CMakeLists.txt").is_file() and Path(o.kit, "regole.tsv").is_file()):
            die(f"il kit non è in {o.kit} (manca CMakeLists.txt o regole.tsv) / no kit there")
        grader = Grader(o)
        if o.mode in ("class", "one", "runner", "slurm-task"):
            grader.check_tools()
        elif o.mode == "slurm":
            from . import slurm
            slurm.check_tools()
        if o.mode == "one":
            return grader.one(*o.positional)
        if o.mode == "runner":
            return grader.runner(*o.positional)
        if o.mode == "merge":
            return grader.merge(o.positional[:-1], o.positional[-1])
        if o.mode in ("slurm", "slurm-task", "slurm-merge"):
            from . import slurm
            return slurm.main(grader, o)
        submissions = str(Path(o.positional[0]).resolve())
        report = o.positional[1] if len(o.positional) > 1 else "grade-report"
        if inside(submissions, report):
            die(f"le consegne sono nella cartella dei report, che grade svuota / "
                f"the submissions are inside the report folder: {report}")
        return grader.class_run(submissions, report)
    except Refused as refused:
        for line in refused.lines:
            print(f"grade: {line}", file=sys.stderr)
        return 2
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if grader is not None:
            grader.cleanup()
