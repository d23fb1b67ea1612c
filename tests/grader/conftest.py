"""What the grader's tests share: the grader's command, its box, its fixtures, its class runs.

The tests run exercise/grade as a teacher does, on its command line, and read what it
writes: they know its options, its exit statuses, its reports and its result folders,
never its code. ctest runs each test file with Debian's /usr/bin/python3 -m pytest, the
build's paths in the environment (tests/grader/CMakeLists.txt):

  GRADER_SOURCE_DIR   the project, whose exercise/grade is tested (default: this tree)
  GRADER_RUNS         where the class runs keep their reports for the tests that read
                      them (default: a folder under the system's temporary folder)
  GRADER_TEST         the ctest test's name: its outcome is written to
                      GRADER_RUNS/NAME.outcome.json, for the tests that need what it wrote
  GRADER_SHARDS       how many shards grade each part of the fixtures (default 1)
  GRADE_TEMPLATE_CACHE  the run's cache of the kit's template build
  GRADER_FRESH_TEMPLATE_CACHE=1  empties that cache as the session starts
  GRADER_UPDATE=1     writes the rows the grader gave into the fixtures' expected.json

The fixtures are folders (submissions/README.md): submissions/fixtures/CASE/ holds one
submission as a teacher's folder holds it, and its expected.json the row it must get.

A test that cannot run here skips with its reason; a session in which something skipped
and nothing failed exits 77, which ctest shows as a skip (SKIP_RETURN_CODE), after one
line "skipped: REASON" for each reason.
"""
import csv
import json
import os
import re
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
SOURCE_DIR = Path(os.environ.get("GRADER_SOURCE_DIR") or HERE.parent.parent).resolve()
SUBMISSIONS = HERE / "submissions"
RUNS = Path(os.environ.get("GRADER_RUNS")
            or Path(tempfile.gettempdir()) / f"grader-tests-{os.getuid()}").resolve()
PYTHON = "/usr/bin/python3"
# The seed of the class runs, given again to every run that must write their bytes.
SEED = "2026"
# The exit status of a session that skipped something and failed nothing.
SKIPPED_STATUS = 77
# The Unicode word joiner that the CSV puts before a name that a spreadsheet would read as
# a formula ("-trattino").
WORD_JOINER = "\u2060"


# --- The session's outcome, for ctest and for the tests that need what this one wrote ---

_skip_reasons = []
# What a passing session could not check on this machine, said once a line at its end;
# the tests that check it skip (test_caps.py).
_not_checked = []


def not_checked(what):
    if what not in _not_checked:
        _not_checked.append(what)


def pytest_runtest_logreport(report):
    if report.skipped and not hasattr(report, "wasxfail"):
        reason = report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)
        reason = reason.removeprefix("Skipped: ")
        if reason not in _skip_reasons:
            _skip_reasons.append(reason)


def _outcome_file():
    name = os.environ.get("GRADER_TEST")
    return RUNS / f"{name}.outcome.json" if name else None


def pytest_sessionstart(session):
    if os.environ.get("GRADER_FRESH_TEMPLATE_CACHE") == "1":  # a cache of the session's own
        shutil.rmtree(os.environ.get("GRADE_TEMPLATE_CACHE") or RUNS / "template-cache", ignore_errors=True)
    outcome = _outcome_file()
    if outcome:
        outcome.parent.mkdir(parents=True, exist_ok=True)
        outcome.unlink(missing_ok=True)


def pytest_sessionfinish(session, exitstatus):
    if exitstatus == 0 and _skip_reasons:
        outcome = "skipped"
        for reason in _skip_reasons:
            print(f"\nskipped: {reason}")
        session.exitstatus = SKIPPED_STATUS
    elif exitstatus == 0:
        outcome = "passed"
    else:
        outcome = "failed"
    for what in _not_checked:
        print(f"\nnot checked: {what}")
    path = _outcome_file()
    if path:
        path.write_text(json.dumps({"outcome": outcome, "reasons": _skip_reasons}) + "\n",
                        encoding="utf-8")


def needs_run(test, produced):
    """Goes on when the ctest test TEST wrote PRODUCED; skips, naming it and its reason,
    when it skipped; fails, naming it, when it wrote nothing else."""
    path = RUNS / f"{test}.outcome.json"
    outcome = json.loads(path.read_text(encoding="utf-8")) if path.exists() else None
    if outcome and outcome["outcome"] == "skipped":
        pytest.skip(f"{test} skipped, and this test reads what it writes: "
                    + "; ".join(outcome["reasons"]))
    if not Path(produced).exists():
        said = f"it {outcome['outcome']}" if outcome else "it did not run"
        pytest.fail(f"{test} wrote no {produced} ({said}), and this test reads it: "
                    f"run ctest -R '^{test}$' first")


# --- Tools and packages ---

def need_tool(name, package):
    """The path of the program NAME (or of the first found of a tuple of names), or a
    skip naming it and the optional Debian package
    PACKAGE; the ctest test must declare the package (AUTOMOBILE_TEST_PACKAGES), as the
    README's table of optional packages is made from those declarations."""
    declared = os.environ.get("AUTOMOBILE_TEST_PACKAGES")
    if declared is not None and package not in declared.split(","):
        pytest.fail(f"the test needs the package {package}, which its ctest test does not "
                    f"declare: add it in tests/grader/CMakeLists.txt, and the test to the "
                    f"README's table of optional packages")
    names = (name,) if isinstance(name, str) else name
    path = next((p for p in map(shutil.which, names) if p), None)
    if path is None:
        pytest.skip(f"{' or '.join(names)} not found (the Debian package {package})")
    return path


@pytest.fixture(scope="session")
def source_dir():
    if not (SOURCE_DIR / "exercise" / "CMakeLists.txt").exists():
        pytest.skip(f"the kit, exercise/CMakeLists.txt, is not in {SOURCE_DIR}: "
                    "there is nothing to grade with")
    return SOURCE_DIR


@pytest.fixture(scope="session")
def template_cache():
    """The run's cache of the kit's template build, which the first grading fills."""
    cache = os.environ.get("GRADE_TEMPLATE_CACHE") or str(RUNS / "template-cache")
    return {"GRADE_TEMPLATE_CACHE": cache}


# --- The box ---

def probe_namespaces(bwrap):
    try:
        done = subprocess.run([bwrap, "--unshare-all", "--ro-bind", "/", "/", "true"],
                              capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return "bwrap did not end within 60 s"
    if done.returncode == 0:
        return None
    return done.stderr.strip() or f"bwrap exited {done.returncode}"


def _read(path):
    try:
        return Path(path).read_text().strip()
    except OSError:
        return None


def machine_without_namespaces(reason):
    """Why this machine, not the moment, cannot make bubblewrap's namespaces, or None:
    the kernel's settings, a chroot, or a refusal of permission (a container's)."""
    root = os.geteuid() == 0
    if _read("/proc/sys/user/max_user_namespaces") == "0":
        return "user.max_user_namespaces is 0"
    if not root and _read("/proc/sys/kernel/unprivileged_userns_clone") == "0":
        return "kernel.unprivileged_userns_clone is 0"
    if not root and _read("/proc/sys/kernel/apparmor_restrict_unprivileged_userns") == "1":
        return "kernel.apparmor_restrict_unprivileged_userns is 1"
    try:
        here, init = os.stat("/"), os.stat("/proc/1/root")
        if (here.st_dev, here.st_ino) != (init.st_dev, init.st_ino):
            return "a chroot"
    except OSError:
        pass
    if re.search(r"Operation not permitted|No permissions|Permission denied", reason):
        return "the kernel refuses them to this process (a container?)"
    return None


def probe_box(bwrap, pause=1.0):
    """BWRAP, once it made its namespaces. A refusal is tried again once, after PAUSE
    seconds; a second one skips where the machine cannot make them, and fails everywhere
    else, with bwrap's own words: a skip never stands for a fault."""
    first = probe_namespaces(bwrap)
    if first is None:
        return bwrap
    time.sleep(pause)
    second = probe_namespaces(bwrap)
    if second is None:
        return bwrap
    why = machine_without_namespaces(second)
    if why:
        pytest.skip(f"bubblewrap cannot make its namespaces on this machine ({why}): {second}")
    pytest.fail("bubblewrap could not make its namespaces, twice, on a machine that allows "
                f"them: first \"{first}\", then \"{second}\"")


@pytest.fixture(scope="session")
def box():
    """bubblewrap's bwrap, which the grader shuts each submission in (probe_box)."""
    return probe_box(need_tool("bwrap", "bubblewrap"))


# --- The grader ---

def path_without(tmp_path, *programs):
    """A PATH of every program of the system but PROGRAMS, as on a machine without them."""
    folder = tmp_path / "bin"
    folder.mkdir()
    for system in ("/usr/bin", "/usr/sbin", "/bin", "/sbin"):
        if os.path.islink(system) or not os.path.isdir(system):
            continue
        for name in os.listdir(system):
            if name not in programs and not (folder / name).exists():
                (folder / name).symlink_to(os.path.join(system, name))
    return str(folder)


def grade_command():
    """exercise/grade as a teacher runs it; a Python grader with Debian's Python, which
    has Jinja2 (the first python3 on PATH may not)."""
    grade = SOURCE_DIR / "exercise" / "grade"
    with open(grade, "rb") as f:
        first_line = f.readline()
    if b"python" in first_line:
        return [PYTHON, str(grade)]
    return [str(grade)]


def run_grade(*args, status=0, says=None, keeps=None, no_report=False, env=None,
              timeout=1200):
    """Runs exercise/grade with ARGS and fails, with its command and output, unless it
    exits STATUS, its standard error matches the regular expression SAYS, the file KEEPS
    is still there and, with NO_REPORT, the folder named last holds no results.csv."""
    full_env = dict(os.environ)
    full_env.update(env or {})
    command = grade_command() + [str(a) for a in args]
    done = subprocess.run(command, capture_output=True, text=True, errors="replace",
                          env=full_env, timeout=timeout)
    shown = " ".join(_shell_word(w) for w in command)
    changed = " ".join(f"{k}={_shell_word(v)}" for k, v in (env or {}).items())
    said = f"\n$ {changed + ' ' if changed else ''}{shown}\n{done.stdout}\n{done.stderr}"
    if done.returncode != status:
        pytest.fail(f"exercise/grade exited {done.returncode}, not {status}:{said}")
    if says and not re.search(says, done.stderr):
        pytest.fail(f"exercise/grade exited {status} without saying \"{says}\":{said}")
    if keeps and not Path(keeps).exists():
        pytest.fail(f"exercise/grade removed {keeps}:{said}")
    if no_report and (Path(args[-1]) / "results.csv").exists():
        pytest.fail(f"exercise/grade wrote a report all the same, {args[-1]}/results.csv:{said}")
    return done


def _shell_word(word):
    word = str(word)
    if re.fullmatch(r"[A-Za-z0-9_./=:,+-]+", word):
        return word
    return "'" + word.replace("'", "'\\''") + "'"


# --- Fixtures: submissions as a teacher's folder holds them ---

class Case:
    """A submission of the fixtures: submissions/PART/CASE/, its entry and expected.json."""

    def __init__(self, folder):
        self.folder = folder
        self.name = folder.name
        self.expected = json.loads((folder / "expected.json").read_text(encoding="utf-8"))
        self.entry = self.expected["entry"]
        self.row = self.expected["row"]

    @property
    def shown_name(self):
        """The name the reports give the submission: the row's first cell."""
        return next(iter(self.row.values()))

    def place(self, class_dir, outside_dir=None, entry=None):
        """Writes the submission into CLASS_DIR as its entry (or as ENTRY), with what git
        cannot hold (an empty folder, a FIFO) made here and the paths of the run written
        in; returns its path."""
        target = class_dir / (entry or self.entry)
        source = self.folder / self.entry
        if self.expected.get("empty_folder"):
            target.mkdir()
        elif source.is_dir():
            shutil.copytree(source, target, symlinks=True)
        else:
            shutil.copy2(source, target)
        for name in self.expected.get("placeholders", []):
            path = target / name
            text = path.read_text(encoding="utf-8")
            text = text.replace("@CLASS_DIR@", str(class_dir)).replace("@OUTSIDE_DIR@", str(outside_dir or class_dir))
            path.write_text(text, encoding="utf-8")
        for name in self.expected.get("fifos", []):
            os.mkfifo(target / name)
        return target


def cases(part):
    """The fixtures of PART (fixtures, kit-cars), in name order of their folders."""
    root = SUBMISSIONS / part
    return [Case(f) for f in sorted(root.iterdir()) if (f / "expected.json").is_file()]


def case(part, name):
    return Case(SUBMISSIONS / part / name)


def make_class(part, class_dir, outside_dir, chosen=None):
    """A teacher's folder CLASS_DIR of PART's submissions (CHOSEN, or all of them),
    with the entries that are no submissions (.DS_Store, __MACOSX) as classes hand them
    in; OUTSIDE_DIR is a folder outside every box, where an escape would write."""
    class_dir.mkdir(parents=True)
    outside_dir.mkdir(parents=True, exist_ok=True)
    root = SUBMISSIONS / part
    for extra in sorted(root.iterdir()):
        if extra.name.startswith(".") or extra.name == "__MACOSX":
            if extra.is_dir():
                shutil.copytree(extra, class_dir / extra.name, symlinks=True)
            else:
                shutil.copy2(extra, class_dir / extra.name)
    for c in chosen if chosen is not None else cases(part):
        c.place(class_dir, outside_dir)
    return class_dir


# --- Reports ---

def read_csv(path):
    """The header and rows of a results.csv, which begins with UTF-8's BOM."""
    with open(path, encoding="utf-8-sig", newline="") as f:
        lines = list(csv.reader(f))
    return lines[0], lines[1:]


def rows_by_name(path):
    header, rows = read_csv(path)
    return {row[0]: dict(zip(header, row)) for row in rows}


def without_box_caps(report):
    """True where this machine gave no cgroup or tmpfs for a whole box: the first line of
    results.md names the caps missing, and the notes of what they hold are not written."""
    return bool(missing_caps(report))


def missing_caps(report):
    """The caps of the whole box that results.md's first line names as missing."""
    first = (Path(report) / "results.md").read_text(encoding="utf-8").split("\n", 1)[0]
    found = re.search(r"SENZA I LIMITI DEL BOX INTERO: (.*?) \(restano", first)
    return found.group(1).split(", ") if found else []


def caps_not_checked(missing):
    """The one reason, the same in every test, for the rows and caps that a machine
    without the caps MISSING cannot check."""
    return ("the box's caps that this machine does not give the grader could not be "
            f"checked here: {', '.join(missing)} (its reports' first line names them)")


def _comparable(row, caps_missing):
    """ROW with its first column, whose header names the run's rules and box, as
    "studente", and a note of the box's caps left out where the machine has none."""
    name, *rest = row
    row = {"studente": row[name], **{column: row[column] for column in rest}}
    note = rest[-1]
    if caps_missing and row[note].startswith("il box ha"):
        row[note] = ""
    return row


def compare_rows(report, expected_cases):
    """Fails unless REPORT's results.csv has exactly the rows of EXPECTED_CASES, naming
    each submission whose row differs and how; GRADER_UPDATE=1 writes the rows given."""
    missing = missing_caps(report)
    caps_missing = bool(missing)
    actual = rows_by_name(Path(report) / "results.csv")
    problems = []
    unchecked = []
    for c in expected_cases:
        got = actual.pop(c.shown_name, None)
        # A submission that the caps of the whole box hold (expected.json's "caps") gets
        # another row where a cap is missing: its row is not checked there.
        if got is not None and set(c.expected.get("caps", [])) & set(missing):
            unchecked.append(c.name)
            continue
        if got is None:
            problems.append(f"{c.name} ({c.entry}): no row in results.csv")
            continue
        if os.environ.get("GRADER_UPDATE") == "1" and got != c.row:
            c.expected["row"] = got
            (c.folder / "expected.json").write_text(
                json.dumps(c.expected, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
            continue
        want, have = _comparable(c.row, caps_missing), _comparable(got, caps_missing)
        if want != have:
            changes = [f"{column}: {want.get(column)!r} expected, got {have.get(column)!r}"
                       for column in dict.fromkeys([*want, *have]) if want.get(column) != have.get(column)]
            problems.append(f"{c.name} ({c.entry}): " + "; ".join(changes))
    problems += [f"{name}: a row that no fixture expects" for name in actual]
    if problems:
        pytest.fail(f"{report}/results.csv is not the rows that the fixtures' expected.json give"
                    " (GRADER_UPDATE=1 writes the grader's rows into them):\n  "
                    + "\n  ".join(problems))
    if unchecked:
        not_checked(caps_not_checked(missing) + f": the rows of {', '.join(unchecked)}")


def result_folders(*reports):
    """Each submission's result folder in the reports REPORTS, in name order."""
    return sorted(p for r in reports for p in Path(r).iterdir() if p.is_dir())


def rules():
    """The rules of exercise/regole.tsv: (number, test name, set) in their order."""
    found = []
    for line in (SOURCE_DIR / "exercise" / "regole.tsv").read_text(encoding="utf-8").splitlines():
        fields = line.split("\t")
        if re.fullmatch(r"R[0-9]+", fields[0]):
            found.append((fields[0], fields[1], fields[2]))
    return found


# --- Class runs that several ctest tests read: graded once, in shards ---

# The ctest tests that grade the shards of each part, and the one that merges them.
SHARDS = dict.fromkeys(["fixtures", "kit-cars"], int(os.environ.get("GRADER_SHARDS") or 1))


def shard_of(part, shard, shards):
    """The fixtures of PART that shard SHARD of SHARDS grades: every SHARDS-th in name order
    of their entries."""
    chosen = sorted(cases(part), key=lambda c: c.entry)
    return [c for i, c in enumerate(chosen) if i % shards + 1 == shard]


def class_run_dir(part, shard=None):
    """Where the class run of PART (its shard SHARD) keeps its submissions and report."""
    return RUNS / (f"{part}-{shard}" if shard else part)


def class_report(part):
    """The report of PART's class, made by grader.PART from its shards: or a skip or a
    failure naming that test."""
    report = class_run_dir(part) / "report"
    needs_run(f"grader.{part}", report / "results.csv")
    return report


# --- Tests that hold for one part of the fixtures only ---

def pytest_configure(config):
    config.addinivalue_line("markers", "only_for(part): a test of one part's class run only")


def pytest_collection_modifyitems(config, items):
    """Leaves out, unselected rather than skipped, the tests of another part than
    GRADER_CLASS's."""
    part = os.environ.get("GRADER_CLASS", "fixtures")
    kept, left = [], []
    for item in items:
        marker = item.get_closest_marker("only_for")
        (left if marker and marker.args[0] != part else kept).append(item)
    if left:
        config.hook.pytest_deselected(items=left)
        items[:] = kept


# --- results.json, the test runners' format, version 2 ---

def check_results_json(path):
    """Fails unless PATH is a results.json of the test runners' interface, version 2, as
    exercism.py checks it (its tests in the rules' order), each test named as the kit
    names its checks (R05.SetSerbatoio.serbatoio-pieno). Returns the document."""
    import exercism
    problems = exercism.check_file(path, [number for number, _, _ in rules()])
    if not problems:
        doc = json.loads(Path(path).read_text(encoding="utf-8"))
        problems = [f"test {t.get('name')!r} is not named as the kit names its checks"
                    for t in doc.get("tests") or []
                    if not re.fullmatch(r"R[0-9][0-9]\.[A-Za-z0-9_.-]+", str(t.get("name")))]
    if problems:
        pytest.fail(f"{path} is not a results.json of the runners' interface:\n  " + "\n  ".join(problems))
    return doc
