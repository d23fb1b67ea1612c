"""The box a submission is built and run in.

Each box is bubblewrap with every namespace unshared (no network, its own processes),
everything read-only (/, /dev, the system, the kit at /src, the submission at
/submission) but its build folder at /build and its /tmp, each of a fixed size. Inside,
prlimit holds CPU time, memory, file size, open files and processes of each process;
around it, a cgroup of its own holds the memory, the processes and the CPU share of the
whole box, and timeout(1) holds the wall clock and ends the whole box. When the grader
runs as root, each box also runs as a uid of its own, with no capabilities.

A box is one folder of the scratch (box/ID) that holds the submission's files (sub), the
build folder (build) and /tmp (tmp); several commands may run in it at once (the checks of
one submission), each in a bubblewrap of its own, all in the box's cgroups. Each check
also has a process cgroup of its own below the box's, so that a fork bomb in one check
takes its own processes, not those of the checks beside it.
"""

import os
import shutil
import signal
import subprocess
import threading
import time
from dataclasses import dataclass
from pathlib import Path


def _env_int(name, default):
    value = os.environ.get(name, "")
    return int(value) if value.strip().isdigit() else default


@dataclass(frozen=True)
class Limits:
    """The limits of each box; each can be changed from the environment (GRADE_*)."""
    cpu_seconds: int = 120                 # CPU time of one process
    memory_bytes: int = 2 << 30            # address space of one process
    box_memory_bytes: int = 2 << 30        # memory of the whole box, its files in memory too
    file_bytes: int = 64 << 20             # the largest file a box may write
    build_bytes: int = 512 << 20           # the size of /build
    tmp_bytes: int = 256 << 20             # the size of /tmp
    processes: int = 128                   # processes of one box (of one check) at a time
    open_files: int = 256
    log_bytes: int = 1 << 20               # output kept per phase, the rest cut
    archive_bytes: int = 64 << 20          # an archive's files, unpacked, in all
    archive_files: int = 1000              # an archive's entries
    uid_base: int = 1900000000             # the boxes' uids when the grader is root

    @classmethod
    def from_environment(cls):
        names = {"cpu_seconds": "GRADE_CPU_SECONDS", "memory_bytes": "GRADE_MEMORY_BYTES",
                 "box_memory_bytes": "GRADE_BOX_MEMORY_BYTES", "file_bytes": "GRADE_FILE_BYTES",
                 "build_bytes": "GRADE_BUILD_BYTES", "tmp_bytes": "GRADE_TMP_BYTES",
                 "processes": "GRADE_PROCESSES", "open_files": "GRADE_OPEN_FILES",
                 "log_bytes": "GRADE_LOG_BYTES", "archive_bytes": "GRADE_ARCHIVE_BYTES",
                 "archive_files": "GRADE_ARCHIVE_FILES", "uid_base": "GRADE_UID_BASE"}
        defaults = cls()
        return cls(**{field: _env_int(env, getattr(defaults, field)) for field, env in names.items()})


# Every box weighs the same for the CPU, however many processes it runs (the default
# weight of a cgroup v1 group).
BOX_CPU_SHARES = 1024
CONTROLLER_WORD = {"memory": "memoria", "pids": "processi", "cpu": "CPU"}


@dataclass
class Ended:
    """How a command of a box ended, as the grader saw it from outside."""
    status: int           # the exit status; 128 + N for a signal N, as a shell tells it
    seconds: float        # the grader's own clock
    timed_out: bool       # the wall clock ran out (timeout's 124 after the whole time)
    signal: int = 0       # the signal that ended the command, 0 when it exited

    @property
    def signal_name(self):
        try:
            return signal.Signals(self.signal).name.removeprefix("SIG")
        except ValueError:
            return str(self.signal)


# The boxes' commands that are running, for the grader to end them when it is stopped;
# once stopping, no box starts.
_running = set()
_running_lock = threading.Lock()
_stopping = False


def stop_all():
    """Ends every box's command still running, each with its process group, and lets no
    other start."""
    global _stopping
    with _running_lock:
        _stopping = True
        running = list(_running)
    for process in running:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except OSError:
            pass


def stopping():
    """Whether the grader is being stopped."""
    return _stopping


def _started(process):
    with _running_lock:
        if _stopping:
            os.killpg(process.pid, signal.SIGKILL)
        _running.add(process)


def _finished(process):
    with _running_lock:
        _running.discard(process)


def _ended(status, started, wall):
    seconds = time.monotonic() - started
    if status < 0:
        status = 128 - status
    signalled = status - 128 if 128 < status < 160 else 0
    # timeout's own status, after the whole wall clock: a command that exits 124 by itself
    # sooner is not a timeout.
    return Ended(status, seconds, status == 124 and seconds >= wall, signalled)


def _tool(name):
    return shutil.which(name) is not None


class Caps:
    """The caps of the whole boxes: cgroups in each of memory, pids and cpu below the
    grader's own, and the tmpfs of each box's /build and /tmp. `missing` lists, in
    Italian, the caps this machine does not allow (no cgroup-tools, no cgroup the grader
    may write, no tmpfs it may mount); the reports' first line names them, and the limits
    of each process stay. On cgroup v2 alone, cgroups.Caps holds them instead."""

    def __new__(cls, *arguments):
        from . import cgroups  # pylint: disable=import-outside-toplevel
        if cls is Caps and cgroups.unified():
            cls = cgroups.Caps
        return super().__new__(cls)

    def prefix(self, box_id, check=None):
        """The command line's head that puts a command in box BOX_ID's cgroups."""
        cgexec = self.cgroup(box_id, check)
        return ["cgexec", *cgexec, "--"] if cgexec else []

    def __init__(self, limits, scratch, sandbox, jobs):
        self.limits = limits
        self.scratch = Path(scratch)
        self.sandbox = sandbox
        self.root = {}          # controller -> the path of the boxes' parent cgroup
        self.missing = []
        self.made = set()       # the cgroups made so far, (controller, path)
        self.disks = False
        tools = all(_tool(t) for t in ("cgcreate", "cgset", "cgget", "cgexec", "cgdelete"))
        for controller in ("memory", "pids", "cpu"):
            own = _own_cgroup(controller) if tools else None
            path = f"{own.rstrip('/')}/grade.{os.getpid()}" if own else None
            if path and _run(["cgcreate", "-g", f"{controller}:{path}"]):
                self.root[controller] = path
                # The boxes together weigh as much as the jobs they are, against the
                # machine's other processes; each box inside as much as any other.
                if controller == "cpu":
                    _run(["cgset", "-r", f"cpu.shares={BOX_CPU_SHARES * jobs}", path])
                continue
            self.missing.append(f"{CONTROLLER_WORD[controller]} del box")
        # The sizes of /build and /tmp are tmpfs that the grader mounts, as root; where it
        # cannot (not root, or a container that forbids it), /tmp is bubblewrap's own tmpfs
        # of that size and /build has none.
        if sandbox and os.geteuid() == 0:
            probe = self.scratch / "probe-disk"
            probe.mkdir(parents=True, exist_ok=True)
            if _run(["mount", "-t", "tmpfs", "-o", "size=1m,mode=755", "grade-probe", str(probe)]):
                self.disks = _run(["umount", "--", str(probe)])
            probe.rmdir()
        if sandbox and not self.disks:
            self.missing.append("spazio di /build")

    def cgroup(self, box_id, check=None):
        """Makes box BOX_ID's cgroups with their caps, once (and the process cgroup of one
        CHECK below it), and returns cgexec's arguments that put a command in them."""
        arguments = []
        for controller, root in self.root.items():
            path = f"{root}/box{box_id}"
            if (controller, path) not in self.made:
                if not _run(["cgcreate", "-g", f"{controller}:{path}"]):
                    raise OSError(f"cgcreate {controller}:{path}")
                settings = {"memory": [f"memory.limit_in_bytes={self.limits.box_memory_bytes}"],
                            "pids": [f"pids.max={self.limits.processes}"],
                            "cpu": [f"cpu.shares={BOX_CPU_SHARES}"]}[controller]
                for setting in settings:
                    if not _run(["cgset", "-r", setting, path]):
                        raise OSError(f"cgset {setting} {path}")
                if controller == "memory":
                    # With swap, memory and swap together; the file is there only with swap
                    # accounting.
                    _run(["cgset", "-r", f"memory.memsw.limit_in_bytes={self.limits.box_memory_bytes}", path])
                self.made.add((controller, path))
            if controller == "pids" and check is not None:
                path = f"{path}/{check}"
                if (controller, path) not in self.made:
                    if not (_run(["cgcreate", "-g", f"pids:{path}"]) and
                            _run(["cgset", "-r", f"pids.max={self.limits.processes}", path])):
                        raise OSError(f"cgcreate pids:{path}")
                    self.made.add((controller, path))
            arguments += ["-g", f"{controller}:{path}"]
        return arguments

    def open_checks(self, box_id, count):
        """The box's processes, for COUNT checks side by side: each holds
        GRADE_PROCESSES in its own cgroup, the box as many times as there are checks."""
        if "pids" in self.root:
            self.cgroup(box_id)
            _run(["cgset", "-r", f"pids.max={self.limits.processes * max(1, count)}",
                  f"{self.root['pids']}/box{box_id}"])

    def events(self, box_id, build, *tmps):
        """What the caps of box BOX_ID held back, in a teacher's words: the processes the
        memory cap stopped, the processes refused at the process cap, and a /build or
        /tmp that was filled."""
        notes = []
        if "memory" in self.root:
            values = _cgget("memory.oom_control", f"{self.root['memory']}/box{box_id}")
            if values.get("oom_kill", 0) > 0:
                notes.append(f"il box ha superato il limite di memoria "
                             f"({self.limits.box_memory_bytes >> 20} MiB), e il sistema ne ha "
                             f"fermato i processi più grandi")
        if "pids" in self.root:
            box = f"{self.root['pids']}/box{box_id}"
            paths = [box] + [p for c, p in self.made if c == "pids" and p.startswith(box + "/")]
            if any(_cgget("pids.events", p).get("max", 0) > 0 for p in paths):
                notes.append(f"il box ha raggiunto il limite di {self.limits.processes} processi")
        for folders, shown, size in (([build], "/build", self.limits.build_bytes),
                                     (tmps, "/tmp", self.limits.tmp_bytes)):
            # Full: less room left than a file of the largest size a box may write.
            if any(os.path.ismount(folder) and _room(folder) < self.limits.file_bytes
                   for folder in folders):
                notes.append(f"il box ha riempito {shown} ({size >> 20} MiB)")
        return " — ".join(notes)

    def tmp_for(self, tmp):
        """A /tmp of its own for one check, where the grader mounts the boxes' disks:
        a filled /tmp of one check then leaves the others theirs. All are the box's
        memory."""
        return self.disk(tmp, self.limits.tmp_bytes, "700")

    def disk(self, folder, size, mode="755"):
        """FOLDER, made a tmpfs of SIZE bytes where the grader mounts the boxes' disks."""
        Path(folder).mkdir(parents=True, exist_ok=True)
        if _stopping:
            return False
        return not self.disks or _run(["mount", "-t", "tmpfs", "-o", f"size={size},mode={mode}",
                                       "grade-disk", str(folder)])

    def disks_for(self, build, tmp):
        """Gives a box's build folder and /tmp their sizes: each a tmpfs of its own, where
        the grader may mount them; elsewhere /tmp is bubblewrap's tmpfs of that size and
        the build folder has no size of its own (`missing` says so)."""
        Path(build).mkdir(parents=True, exist_ok=True)
        Path(tmp).mkdir(parents=True, exist_ok=True)
        if _stopping:
            return False
        if not self.disks:
            return True
        return (_run(["mount", "-t", "tmpfs", "-o", f"size={self.limits.build_bytes},mode=755",
                      "grade-build", str(build)]) and
                _run(["mount", "-t", "tmpfs", "-o", f"size={self.limits.tmp_bytes},mode=700",
                      "grade-tmp", str(tmp)]))

    def release_box(self, box_id):
        """Removes box BOX_ID's cgroups, once its processes are gone."""
        for controller, root in self.root.items():
            path = f"{root}/box{box_id}"
            if (controller, path) in self.made:
                _delete_cgroup(controller, path)
                self.made = {(c, p) for c, p in self.made
                             if not (c == controller and (p == path or p.startswith(path + "/")))}

    def release(self):
        for controller, path in self.root.items():
            _delete_cgroup(controller, path)
        self.root = {}


def _room(folder):
    stat = os.statvfs(folder)
    return stat.f_bavail * stat.f_frsize


def _delete_cgroup(controller, path):
    for _ in range(10):
        if _run(["cgdelete", "-r", "-g", f"{controller}:{path}"]):
            return
        time.sleep(0.2)


def release_disks(folder):
    """Unmounts the tmpfs below FOLDER, the deepest first."""
    top = str(folder).rstrip("/") + "/"
    mounted = []
    with open("/proc/mounts", encoding="utf-8", errors="replace") as mounts:
        for line in mounts:
            fields = line.split()
            if len(fields) > 1:
                point = fields[1].replace("\\040", " ")
                if point.startswith(top):
                    mounted.append(point)
    for point in sorted(mounted, reverse=True):
        _run(["umount", "-l", "--", point])


def _own_cgroup(controller):
    """The grader's own cgroup in CONTROLLER's hierarchy (cgroup v1, where
    /proc/self/cgroup names the controller), or None."""
    try:
        with open("/proc/self/cgroup", encoding="utf-8") as lines:
            for line in lines:
                parts = line.rstrip("\n").split(":", 2)
                if len(parts) == 3 and controller in parts[1].split(","):
                    return parts[2]
    except OSError:
        pass
    return None


def _cgget(variable, path):
    result = subprocess.run(["cgget", "-nv", "-r", variable, path], capture_output=True,
                            text=True, check=False)
    values = {}
    for line in result.stdout.splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[1].isdigit():
            values[fields[0]] = int(fields[1])
    return values


def _run(argv):
    return subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, check=False).returncode == 0


class Box:
    """The command lines of the boxes of one run: `command` is the one place the box is
    made; `run` runs a command in it, its output kept and cut."""

    def __init__(self, limits, caps, scratch, sandbox):
        self.limits = limits
        self.caps = caps
        self.scratch = Path(scratch)
        self.sandbox = sandbox
        self.root = sandbox and os.geteuid() == 0

    def uid(self, box_id):
        return self.limits.uid_base + box_id

    def command(self, box_id, wall, sub, build, argv, chdir="/build", check=None, checks=1, tmp=None):
        """The command line that runs ARGV in box BOX_ID with WALL seconds of wall clock;
        SUB and BUILD are folders of the scratch, a /tmp of its own is TMP (by default the
        folder tmp beside BUILD) when the grader mounted it. CHDIR is the box's path to
        start in; CHECK names the check whose process cgroup the command runs in."""
        caps = self.caps.prefix(box_id, check)
        # With the box's own process cap, the one of each process is only a backstop, so
        # that the cgroup's, which the report can name, is the one a fork bomb meets.
        processes = self.limits.processes * max(1, checks)
        if "pids" in self.caps.root:
            processes *= 2
        limits = ["prlimit", f"--cpu={self.limits.cpu_seconds}", f"--as={self.limits.memory_bytes}",
                  f"--fsize={self.limits.file_bytes}", f"--nproc={processes}",
                  f"--nofile={self.limits.open_files}", "--core=0", "--"]
        timeout = ["timeout", "-k", "5", str(wall)]
        if not self.sandbox:
            return [*caps, *timeout, *limits, *argv]
        user = []
        if self.root:
            uid = self.uid(box_id)
            user = ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups",
                    "--inh-caps=-all", "--"]
        system = ["--ro-bind", "/usr", "/usr"]
        for link in ("bin", "sbin", "lib", "lib32", "lib64", "libx32"):
            path = Path("/" + link)
            if path.is_symlink():
                system += ["--symlink", os.readlink(path), str(path)]
            elif path.is_dir():
                system += ["--ro-bind", str(path), str(path)]
        # The compilers' alternatives and the loader's cache, and nothing else of /etc.
        for etc in ("/etc/alternatives", "/etc/ld.so.cache"):
            if os.path.exists(etc):
                system += ["--ro-bind", etc, etc]
        tmp = Path(tmp) if tmp is not None else Path(build).parent / "tmp"
        tmp_mount = ["--size", str(self.limits.tmp_bytes), "--tmpfs", "/tmp"]
        if os.path.ismount(tmp):
            tmp_mount = ["--bind", str(tmp), "/tmp"]
        # The limits are set inside the box, so that its processes are counted in its own
        # user namespace: a fork bomb uses up its own box's processes, not the others'. The
        # wall clock is timeout's TERM, then KILL: its status is 124 only when the time ran
        # out.
        return [*caps, *timeout, *user, "bwrap", "--unshare-all", "--die-with-parent", "--new-session",
                *system, "--proc", "/proc", "--dev", "/dev", "--remount-ro", "/dev", *tmp_mount,
                "--ro-bind", str(self.scratch / "src"), "/src", "--ro-bind", str(sub), "/submission",
                "--bind", str(build), "/build", "--remount-ro", "/", "--chdir", chdir, "--clearenv",
                "--setenv", "PATH", "/usr/local/bin:/usr/bin:/bin", "--setenv", "HOME", "/tmp",
                "--setenv", "TMPDIR", "/tmp", "--setenv", "LANG", "C.UTF-8", "--", *limits, *argv]

    def prepare_tmp(self, box_id, build, tmp=None):
        tmp = Path(tmp) if tmp is not None else Path(build).parent / "tmp"
        if self.root and os.path.ismount(tmp):
            os.chown(tmp, self.uid(box_id), -1)

    def start(self, box_id, wall, sub, build, argv, stdout, stderr, chdir="/build", check=None,
              checks=1, tmp=None):
        """Starts ARGV in the box, its standard output and error to the files given."""
        self.prepare_tmp(box_id, build, tmp)
        # Without the box, CHDIR is the folder of this machine to start in.
        cwd = None if self.sandbox else (build if chdir == "/build" else chdir)
        command = self.command(box_id, wall, sub, build, argv, chdir, check, checks, tmp)
        if _stopping:
            raise OSError("the grader is stopping")
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                   cwd=cwd, start_new_session=True)
        _started(process)
        return process

    def run(self, box_id, wall, sub, build, argv, log=None, log_limit=None):
        """Runs ARGV in the box and waits; its output and errors go to LOG, cut at
        LOG_LIMIT bytes with a line that says so. Returns (Ended, whether it was cut)."""
        started = time.monotonic()
        try:
            process = self.start(box_id, wall, sub, build, argv, subprocess.PIPE, subprocess.STDOUT)
        except OSError as error:
            if log is not None:
                Path(log).write_text(f"{error}\n", encoding="utf-8")
            return Ended(125, 0.0, False), False
        cut = _keep(process.stdout, log, log_limit or self.limits.log_bytes)
        return wait_ended(process, started, wall), cut


def wait_ended(process, started, wall):
    status = process.wait()
    _finished(process)
    return _ended(status, started, wall)


def _keep(stream, log, limit):
    """Copies LIMIT bytes at most of STREAM to LOG, reads the rest away, and says whether
    there was more."""
    kept = 0
    seen = 0
    with stream, open(log if log is not None else os.devnull, "wb") as out:
        while chunk := stream.read(65536):
            seen += len(chunk)
            if kept < limit:
                part = chunk[:limit - kept]
                out.write(part)
                kept += len(part)
        if seen > limit:
            out.write(f"\n[... output tagliato a {limit} byte / output cut at {limit} bytes]\n".encode())
    return seen > limit
