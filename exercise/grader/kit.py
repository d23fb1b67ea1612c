"""The kit as the grader uses it: its rules (regole.tsv), its copy in the scratch that
every box reads at /src, the template build of its own programs, and the plans of the
checks.

The template build holds the kit's own parts alone: the judge, the launcher and a
configured build folder. It is configured with a stand-in solution of three empty files,
never with a car of this project, so that nothing built from the teacher's car or
demonstration can reach a box, and the template's cache key needs no car either. Each box
starts from a copy of it, so that its configure and the kit's programs are not made again.
"""

import fcntl
import hashlib
import os
import shutil
import subprocess
from pathlib import Path

from . import reports

# What the stand-in solution holds: files the kit finds, and nothing of a car.
STAND_IN = ("automobile.hpp", "automobile.cpp", "main.cpp")


def digest(folder):
    """The digest of every file below FOLDER, with its name."""
    total = hashlib.sha256()
    folder = Path(folder)
    for path in sorted(p for p in folder.rglob("*") if p.is_file() and not p.is_symlink()):
        total.update(str(path.relative_to(folder)).encode() + b"\0")
        total.update(hashlib.sha256(path.read_bytes()).digest())
    return total.hexdigest()


def stage(kit, scratch):
    """Copies the kit's folder into the scratch, readable by the boxes. Not the
    demonstration's expected transcript: the judge compares with it outside the boxes,
    and no submission can read it. The files keep their times: a template build copied
    from GRADE_TEMPLATE_CACHE is then newer than its sources, and no box builds the kit's
    own programs again."""
    src = Path(scratch) / "src"
    src.mkdir(parents=True, exist_ok=True)
    shutil.copytree(kit, src / "exercise", symlinks=True, copy_function=shutil.copy2)
    subprocess.run(["chmod", "-R", "a+rX,go-w", "--", str(src)], check=True)


class Template:
    """The template build of one run, in SCRATCH/template/build; its judge and launcher.
    Without the box, each submission builds the kit's programs itself (its code runs
    unboxed anyway): the kit is only configured here, so that a kit that cannot be
    configured (no compiler) stops the grader before the first submission."""

    def __init__(self, box, scratch, rules, build_timeout, sandbox):
        self.box = box
        self.scratch = Path(scratch)
        self.rules = rules
        self.build_timeout = build_timeout
        self.sandbox = sandbox
        self.folder = self.scratch / "template"
        self.build = self.folder / "build"
        self.log = self.folder / "log"

    @property
    def judge(self):
        return self.build / "giudice"

    def make(self):
        """Builds the template, or with GRADE_TEMPLATE_CACHE set to a folder, copies the
        one built there before for the same kit, rules, compiler and user: the tasks of a
        Slurm job array, each a --one of its own, build it once per node. One process
        builds it while the others wait (flock)."""
        cache = os.environ.get("GRADE_TEMPLATE_CACHE", "")
        if not cache or not self.sandbox:
            return self._build()
        key = self._key()
        cache = Path(cache)
        try:
            old = os.umask(0o077)
            try:
                cache.mkdir(parents=True, exist_ok=True)
            finally:
                os.umask(old)
        except OSError:
            return self._build()
        with open(cache / f"{key}.lock", "w", encoding="utf-8") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            kept = cache / key
            if not (kept / ".complete").is_file():
                if not self._build():
                    return False
                new = cache / f"{key}.new"
                shutil.rmtree(new, ignore_errors=True)
                subprocess.run(["cp", "-a", "--", str(self.build), str(new)], check=True)
                (new / ".complete").touch()
                shutil.rmtree(kept, ignore_errors=True)
                new.rename(kept)
            else:
                self.build.mkdir(parents=True, exist_ok=True)
                subprocess.run(["cp", "-a", "--", f"{kept}/.", f"{self.build}/"], check=True)
                (self.build / ".complete").unlink()
        return True

    def _key(self):
        """What the template is made of: the kit's files, the rules set, the compiler and
        the uids of the boxes. No car: the template holds none."""
        key = hashlib.sha256()
        for value in (self.rules, str(os.geteuid()), str(self.box.limits.uid_base)):
            key.update(value.encode() + b"\n")
        compiler = os.environ.get("CXX", "c++")
        version = subprocess.run([compiler, "--version"], capture_output=True, check=False)
        key.update(version.stdout + version.stderr)
        key.update(digest(self.scratch / "src").encode())
        return key.hexdigest()[:16]

    def _build(self):
        sub = self.folder / "sub"
        sub.mkdir(parents=True, exist_ok=True)
        self.build.mkdir(parents=True, exist_ok=True)
        for name in STAND_IN:
            (sub / name).write_text("", encoding="utf-8")
        subprocess.run(["chmod", "-R", "a+rX", "--", str(sub)], check=True)
        if not self.sandbox:
            ended, _ = self.box.run(0, self.build_timeout, sub, self.build,
                                    ["cmake", "-S", str(self.scratch / "src" / "exercise"),
                                     "-B", str(self.build), f"-DAUTOMOBILE_SOLUTION={sub}",
                                     f"-DAUTOMOBILE_RULES={self.rules}"], log=self.log)
            return ended.status == 0
        if os.geteuid() == 0:
            os.chown(self.build, self.box.uid(0), -1)
        with open(self.log, "wb") as log:
            for argv in (["cmake", "-S", "/src/exercise", "-B", "/build",
                          "-DAUTOMOBILE_SOLUTION=/submission", f"-DAUTOMOBILE_RULES={self.rules}"],
                         ["cmake", "--build", "/build", "--target", "giudice", "kit-avvia"]):
                part = self.folder / "part.log"
                ended, _ = self.box.run(0, self.build_timeout, sub, self.build, argv, log=part)
                log.write(part.read_bytes())
                if ended.status != 0:
                    return False
        return (self.build / "giudice").is_file() and (self.build / "kit-avvia").is_file()

    def publish(self):
        """Puts the launcher where every box reads it and none can change it, /src/bin."""
        target = self.scratch / "src" / "bin"
        target.mkdir(exist_ok=True)
        shutil.copy2(self.build / "kit-avvia", target / "kit-avvia")
        os.chmod(target / "kit-avvia", 0o755)


def write_plans(judge, folder, rules, ruleset, seed):
    """Writes the plan of each rule's calls into FOLDER, its values drawn from the
    grading's seed, which no box sees (RULES as reports.read_rules gives them, RULESET the
    set checked). Returns whether every plan was written."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for rule in rules:
        if rule.number == "R00" or not reports.rule_checked(rule, ruleset):
            continue
        done = subprocess.run([str(judge), "piano", f"--regola={rule.number}", f"--seme={seed}",
                               f"--piano={folder / (rule.number + '.txt')}"],
                              stdin=subprocess.DEVNULL, capture_output=True, check=False)
        if done.returncode != 0:
            return False
    subprocess.run(["chmod", "-R", "a+rX", "--", str(folder)], check=True)
    return True


def runs_program(plan):
    """Whether a plan is the demonstration's (its one line "programma") rather than calls
    for the driver."""
    with open(plan, encoding="utf-8", errors="replace") as lines:
        return any(line.strip() == "programma" for _, line in zip(range(3), lines))
