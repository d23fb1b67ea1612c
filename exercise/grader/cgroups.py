"""The whole-box caps on cgroup v2, for a grader that runs as root or as the teacher.

On cgroup v2 a box's caps are one cgroup of the unified tree: memory.max (with no swap),
pids.max and cpu.weight, below a cgroup the grader may write:

- as root, a cgroup of its own at the top of the tree;
- as the teacher, a transient scope of the teacher's own systemd user manager, asked for
  over D-Bus (busctl) with the grader's own process in it and Delegate=yes, so that the
  scope's subtree is the teacher's to divide. The grader moves itself into a leaf of it
  (a cgroup with processes may not share out memory), and each box's commands move
  themselves into the box's cgroup before they start.

Where neither is possible (no systemd user manager, as under runuser without a login, or
a tree that is not delegated) the caps are missing, and `missing` says so, as on cgroup
v1 without cgroup-tools.
"""

import os
import subprocess
import time
from pathlib import Path

from . import box as box_module

TOP = Path("/sys/fs/cgroup")
CONTROLLERS = ("memory", "pids", "cpu")
# cpu.weight's default, as cpu.shares' 1024 is on cgroup v1; the largest it may be.
BOX_CPU_WEIGHT = 100
MAX_CPU_WEIGHT = 10000
# The shell line that puts itself in the cgroup named by its first argument, then runs the
# rest: a box's command is in its caps from its first instruction on.
ENTER = 'echo $$ >"$0/cgroup.procs" && exec "$@"'


def unified():
    """Whether this machine mounts cgroup v2 alone (the unified tree)."""
    return (TOP / "cgroup.controllers").exists() and not (TOP / "memory").is_dir()


def own_cgroup():
    """The grader's cgroup in the unified tree, as a path under TOP, or None."""
    try:
        for line in Path("/proc/self/cgroup").read_text(encoding="utf-8").splitlines():
            if line.startswith("0::"):
                return TOP / line[3:].lstrip("/")
    except OSError:
        pass
    return None


def _write(path, value):
    try:
        Path(path).write_text(f"{value}\n", encoding="ascii")
        return True
    except OSError:
        return False


def _keyed(path):
    """A cgroup file of "KEY VALUE" lines, as a dict of numbers."""
    values = {}
    try:
        for line in Path(path).read_text(encoding="ascii").splitlines():
            fields = line.split()
            if len(fields) == 2 and fields[1].isdigit():
                values[fields[0]] = int(fields[1])
    except OSError:
        pass
    return values


def _controllers(cgroup):
    try:
        return set((Path(cgroup) / "cgroup.controllers").read_text(encoding="ascii").split())
    except OSError:
        return set()


def _delegated_scope(cpu_weight):
    """Puts the grader in a transient scope of the teacher's systemd user manager, its
    subtree delegated, and returns the scope's cgroup; None where there is no user manager
    or it refuses."""
    unit = f"grade-{os.getpid()}.scope"
    command = ["busctl", "--user", "--quiet", "call", "org.freedesktop.systemd1",
               "/org/freedesktop/systemd1", "org.freedesktop.systemd1.Manager",
               "StartTransientUnit", "ssa(sv)a(sa(sv))", unit, "fail", "4",
               "PIDs", "au", "1", str(os.getpid()), "Delegate", "b", "true",
               "CPUWeight", "t", str(cpu_weight),
               "Description", "s", "grade: the boxes of the submissions", "0"]
    try:
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=30, check=False)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if done.returncode != 0:
        return None
    # The job moves the grader; its cgroup is the scope once it has.
    for _ in range(100):
        own = own_cgroup()
        if own is not None and own.name == unit:
            return own
        time.sleep(0.05)
    return None


class Caps(box_module.Caps):
    """box.Caps on cgroup v2: `root` names, for each controller held, the cgroup below
    which each box has its own (boxN, and in it a leaf for each check and one, main, for
    the rest)."""

    def __init__(self, limits, scratch, sandbox, jobs):  # pylint: disable=super-init-not-called
        self.limits = limits
        self.scratch = Path(scratch)
        self.sandbox = sandbox
        self.root = {}
        self.missing = []
        self.made = set()
        self.disks = False
        self.base = None
        self.own_top = False    # the base is a cgroup the grader made, not a scope
        weight = min(MAX_CPU_WEIGHT, BOX_CPU_WEIGHT * max(1, jobs))
        held = set()
        if os.geteuid() == 0:
            base = TOP / f"grade.{os.getpid()}"
            try:
                base.mkdir()
                self.own_top = True
                _write(base / "cpu.weight", weight)
                self.base = base
            except OSError:
                pass
        else:
            scope = _delegated_scope(weight)
            if scope is not None:
                leaf = scope / "grader"
                try:
                    leaf.mkdir(exist_ok=True)
                except OSError:
                    leaf = None
                if leaf is not None and _write(leaf / "cgroup.procs", os.getpid()):
                    self.base = scope
        if self.base is not None:
            wanted = _controllers(self.base) & set(CONTROLLERS)
            if _write(self.base / "cgroup.subtree_control", " ".join(f"+{c}" for c in sorted(wanted))):
                held = wanted
            else:
                held = {c for c in wanted if _write(self.base / "cgroup.subtree_control", f"+{c}")}
        for controller in CONTROLLERS:
            if controller in held:
                self.root[controller] = str(self.base)
            else:
                self.missing.append(f"{box_module.CONTROLLER_WORD[controller]} del box")
        self._probe_disks()

    def _probe_disks(self):
        # As box.Caps: /build and /tmp are tmpfs the grader mounts as root.
        if self.sandbox and os.geteuid() == 0:
            probe = self.scratch / "probe-disk"
            probe.mkdir(parents=True, exist_ok=True)
            if box_module._run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=755", "grade-probe",
                                str(probe)]):
                self.disks = box_module._run(["umount", "--", str(probe)])
            probe.rmdir()
        if self.sandbox and not self.disks:
            self.missing.append("spazio di /build")

    def _box(self, box_id):
        return self.base / f"box{box_id}"

    def _make(self, path, settings):
        if path in self.made:
            return
        path.mkdir(exist_ok=True)
        for name, value in settings:
            if (path / name).exists() and not _write(path / name, value):
                raise OSError(f"{path}/{name} = {value}")
        self.made.add(path)

    def cgroup(self, box_id, check=None):
        """Makes box BOX_ID's cgroup with its caps, once, and the leaf its command runs
        in (CHECK's, or main); returns the leaf, or None without caps."""
        if not self.root:
            return None
        box = self._box(box_id)
        settings = []
        if "memory" in self.root:
            # Memory and swap together, as memory.memsw does on cgroup v1.
            settings += [("memory.max", self.limits.box_memory_bytes), ("memory.swap.max", 0)]
        if "pids" in self.root:
            settings.append(("pids.max", self.limits.processes))
        if "cpu" in self.root:
            settings.append(("cpu.weight", BOX_CPU_WEIGHT))
        fresh = box not in self.made
        self._make(box, settings)
        if fresh and "pids" in self.root and not _write(box / "cgroup.subtree_control", "+pids"):
            raise OSError(f"{box}: no pids controller for its checks")
        leaf = box / (check if check is not None else "main")
        self._make(leaf, [("pids.max", self.limits.processes)] if check is not None and "pids" in self.root else [])
        return leaf

    def prefix(self, box_id, check=None):
        leaf = self.cgroup(box_id, check)
        return ["sh", "-c", ENTER, str(leaf)] if leaf is not None else []

    def open_checks(self, box_id, count):
        if "pids" in self.root:
            self.cgroup(box_id)
            _write(self._box(box_id) / "pids.max", self.limits.processes * max(1, count))

    def events(self, box_id, build, *tmps):
        notes = []
        box = self._box(box_id)
        if "memory" in self.root and _keyed(box / "memory.events").get("oom_kill", 0) > 0:
            notes.append(f"il box ha superato il limite di memoria "
                         f"({self.limits.box_memory_bytes >> 20} MiB), e il sistema ne ha "
                         f"fermato i processi più grandi")
        if "pids" in self.root:
            paths = [box] + [p for p in self.made if p.parent == box]
            if any(_keyed(p / "pids.events").get("max", 0) > 0 for p in paths):
                notes.append(f"il box ha raggiunto il limite di {self.limits.processes} processi")
        for folders, shown, size in (([build], "/build", self.limits.build_bytes),
                                     (tmps, "/tmp", self.limits.tmp_bytes)):
            if any(os.path.ismount(folder) and box_module._room(folder) < self.limits.file_bytes
                   for folder in folders):
                notes.append(f"il box ha riempito {shown} ({size >> 20} MiB)")
        return " — ".join(notes)

    def release_box(self, box_id):
        """Removes box BOX_ID's cgroups, once its processes are gone."""
        if self.base is not None:
            self._remove(self._box(box_id))

    def _remove(self, box):
        if box not in self.made:
            return
        inner = [p for p in self.made if p.parent == box]
        for _ in range(25):
            for path in inner + [box]:
                try:
                    path.rmdir()
                except OSError:
                    pass
            if not box.exists():
                break
            time.sleep(0.2)
        self.made = {p for p in self.made if p != box and p.parent != box}

    def release(self):
        for box in [p for p in self.made if p.parent == self.base]:
            self._remove(box)
        if self.own_top and self.base is not None:
            try:
                self.base.rmdir()
            except OSError:
                pass
        self.root = {}
