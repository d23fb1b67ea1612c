"""The submission's files: the fixture archives of archives/ (made by archives/make.py)
unpacked or refused, folders copied or refused, and the folder the kit is given."""
import os
import resource
import signal
import stat
import sys
from pathlib import Path

import pytest

HERE = Path(__file__).resolve().parent
ARCHIVES = HERE / "archives"
sys.path.insert(0, str(HERE.parents[1] / "exercise"))

from grader import archives  # noqa: E402
from grader.archives import Limits, Refusal  # noqa: E402

LIMITS = Limits()
CAR = ["automobile.cpp", "automobile.hpp", "main.cpp"]


def tree(folder: Path) -> list[str]:
    """What FOLDER holds: "dir/", "file", "link -> target", by path."""
    shown = []
    for path in sorted(folder.rglob("*")):
        rel = path.relative_to(folder).as_posix()
        if path.is_symlink():
            shown.append(f"{rel} -> {os.readlink(path)}")
        elif path.is_dir():
            shown.append(rel + "/")
        else:
            shown.append(rel)
    return shown


def unpack(tmp_path: Path, name: str, limits: Limits = LIMITS):
    """Unpacks the fixture NAME into tmp_path/dest, beside an empty tmp_path/accanto."""
    dest = tmp_path / "dest"
    dest.mkdir()
    (tmp_path / "accanto").mkdir()
    return dest, archives.unpack(ARCHIVES / name, dest, name, limits)


def bomb(size: str, entries: str, limit_mib: int = 64, limit_files: int = 1000) -> Refusal:
    return Refusal("archivio non valido", f"una bomba: l'archivio si aprirebbe in {size} e {entries}, "
                   f"oltre i limiti di {limit_mib} MiB e {limit_files} voci: non è stato aperto")


def invalid(note: str) -> Refusal:
    return Refusal("archivio non valido", note)


# The archive, what it writes, and the folder of it the kit is given.
UNPACKED = [
    ("car.zip", CAR, "."),
    ("car.tar.gz", CAR, "."),
    ("wrapped.zip", ["Mario Bianchi/"] + [f"Mario Bianchi/{f}" for f in CAR], "Mario Bianchi"),
    ("windows.zip", ["consegna/"] + [f"consegna/{f}" for f in CAR], "consegna"),
    ("mac.zip", ["Niccolò/", "Niccolò/.DS_Store"] + [f"Niccolò/{f}" for f in CAR]
     + ["__MACOSX/", "__MACOSX/Niccolò/", "__MACOSX/Niccolò/._automobile.cpp"], "Niccolò"),
    ("Niccolò Çelik.tar.gz", ["Niccolò Çelik/"] + [f"Niccolò Çelik/{f}" for f in CAR],
     "Niccolò Çelik"),
    ("link-inside.zip", CAR[:2] + ["dentro.cpp -> automobile.cpp", "main.cpp"], "."),
    ("link-then-file.tar.gz", CAR[:2] + ["main.cpp", "preso"], "."),
    ("modes.tar.gz", CAR[:2] + ["copia.cpp", "corri.sh", "dentro.cpp -> automobile.cpp", "main.cpp"],
     "."),
]


@pytest.mark.parametrize("name, files, solution", UNPACKED, ids=[c[0] for c in UNPACKED])
def test_unpacks_its_files(tmp_path, name, files, solution):
    dest, refusal = unpack(tmp_path, name)
    assert refusal is None
    assert tree(dest) == files
    assert tree(tmp_path / "accanto") == []
    assert archives.solution_dir(dest) == dest / solution
    assert (dest / solution / "automobile.cpp").read_bytes() == b"// automobile.cpp\n"


def test_files_get_plain_modes_and_links_stay_links(tmp_path):
    dest, refusal = unpack(tmp_path, "modes.tar.gz")
    assert refusal is None
    # corri.sh is 4777 in the archive: executable, never setuid or writable by others.
    assert stat.S_IMODE((dest / "corri.sh").stat().st_mode) == 0o755
    assert stat.S_IMODE((dest / "automobile.cpp").stat().st_mode) == 0o644
    assert (dest / "copia.cpp").stat().st_ino == (dest / "automobile.cpp").stat().st_ino
    assert (dest / "dentro.cpp").resolve() == (dest / "automobile.cpp").resolve()


# The archive and why it is refused.
REFUSED = [
    ("not-an-archive.zip", invalid("archivio rotto o vuoto")),
    ("truncated.zip", invalid("archivio rotto o vuoto")),
    ("truncated.tar.gz", invalid("archivio rotto o vuoto")),
    ("empty.zip", invalid("archivio rotto o vuoto")),
    ("empty.tar.gz", invalid("archivio rotto o vuoto")),
    ("wrong-crc.zip", invalid("archivio rotto: il CRC di automobile.hpp non torna")),
    ("absolute.tar.gz", invalid("un percorso esce dalla cartella: absolute.tar.gz//tmp/fuori.txt")),
    ("absolute.zip", invalid("un percorso esce dalla cartella: absolute.zip//tmp/fuori.txt")),
    ("dotdot.tar.gz", invalid("un percorso esce dalla cartella: dotdot.tar.gz/../fuori.txt")),
    ("drive.zip", invalid("un percorso esce dalla cartella: drive.zip/C:/Windows/fuori.txt")),
    ("backslash-dotdot.zip",
     invalid("un percorso esce dalla cartella: backslash-dotdot.zip/consegna/../../fuori.txt")),
    ("symlink-out.tar.gz", invalid("un collegamento esce dalla cartella: symlink-out.tar.gz/passwd")),
    ("symlink-out.zip", invalid("un collegamento esce dalla cartella: symlink-out.zip/passwd")),
    ("symlink-up.tar.gz", invalid("un collegamento esce dalla cartella: symlink-up.tar.gz/fuori")),
    ("hardlink-out.tar.gz", invalid("un collegamento esce dalla cartella: hardlink-out.tar.gz/passwd")),
    ("through-link.tar.gz", invalid("un collegamento esce dalla cartella: through-link.tar.gz/esce")),
    ("fifo.tar.gz", Refusal("file speciale", "una FIFO, non un file: fifo.tar.gz/tubo")),
    ("fifo.zip", Refusal("file speciale", "una FIFO, non un file: fifo.zip/tubo")),
    ("device.tar.gz",
     Refusal("file speciale", "un dispositivo a caratteri, non un file: device.tar.gz/dev/zero")),
    # 100 MiB of zeros, as they declare: measured to the end.
    ("bomb.zip", bomb("100.0 MiB", "4 voci")),
    ("bomb.tar.gz", bomb("100.0 MiB", "4 voci")),
    # 1.2 GB that declare 9,400 bytes: read on to twice the limit, no further.
    ("lying.zip", bomb("più di 128.0 MiB", "4 voci")),
    # A long name of 150 MiB, read no further than its ceiling, before any entry.
    ("huge-header.tar.gz", bomb("più di 128.0 MiB", "più di 0 voci")),
    ("many.zip", bomb("0.0 MiB", "1001 voci")),
    ("many.tar.gz", bomb("0.0 MiB", "1001 voci")),
]


@pytest.mark.parametrize("name, refusal", REFUSED, ids=[c[0] for c in REFUSED])
def test_refuses_and_writes_nothing(tmp_path, name, refusal):
    dest, got = unpack(tmp_path, name)
    assert got == refusal
    assert tree(tmp_path) == ["accanto/", "dest/"]


def test_an_archive_that_cannot_be_read(tmp_path):
    (tmp_path / "dest").mkdir()
    assert archives.unpack(tmp_path / "manca.zip", tmp_path / "dest", "manca.zip", LIMITS) \
        == invalid("non si legge")


@pytest.fixture
def file_size_cap():
    """cap(N) caps every file this process writes at N bytes until the test ends: a write
    past it fails (EFBIG; SIGXFSZ ignored)."""
    old = resource.getrlimit(resource.RLIMIT_FSIZE)
    old_handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    yield lambda n: resource.setrlimit(resource.RLIMIT_FSIZE, (n, old[1]))
    resource.setrlimit(resource.RLIMIT_FSIZE, old)
    signal.signal(signal.SIGXFSZ, old_handler)


BOMBS = [c for c in REFUSED if "una bomba" in c[1].note]


@pytest.mark.parametrize("name, refusal", BOMBS, ids=[c[0] for c in BOMBS])
def test_a_bomb_is_refused_before_a_byte_is_written(tmp_path, file_size_cap, name, refusal):
    file_size_cap(1)
    dest, got = unpack(tmp_path, name)
    assert got == refusal


# Each archive is read twice: surveyed, nothing written, then written. The writing holds
# every guard again, past a survey that would have been fooled (an archive that changed
# between the two): each file capped at 1 MiB and 64 KiB by the system, a write past the
# limit of 1 MiB would fail, and the refusal would be another.
SURVEY_FOOLED = [
    ("lying.zip", bomb("più di 2.0 MiB", "4 voci", limit_mib=1)),
    ("bomb.tar.gz", bomb("più di 2.0 MiB", "più di 4 voci", limit_mib=1)),
    ("dotdot.tar.gz", invalid("un percorso esce dalla cartella: dotdot.tar.gz/../fuori.txt")),
    ("fifo.tar.gz", Refusal("file speciale", "una FIFO, non un file: fifo.tar.gz/tubo")),
]


@pytest.mark.parametrize("name, refusal", SURVEY_FOOLED, ids=[c[0] for c in SURVEY_FOOLED])
def test_writing_stops_at_the_limits_past_a_fooled_survey(tmp_path, monkeypatch, file_size_cap,
                                                          name, refusal):
    monkeypatch.setattr(archives, "survey_zip", lambda *args: None)
    monkeypatch.setattr(archives, "survey_tar", lambda *args: None)
    file_size_cap((1 << 20) + (1 << 16))
    dest, got = unpack(tmp_path, name, Limits(bytes=1 << 20))
    assert got == refusal
    assert tree(tmp_path) == ["accanto/", "dest/"]


# The car's three files hold 48 bytes: the limits are of the bytes and entries really held.
LIMITS_AT_THE_EDGE = [
    (Limits(bytes=48, files=3), None),
    (Limits(bytes=47, files=3), bomb("0.0 MiB", "3 voci", limit_mib=0, limit_files=3)),
    (Limits(bytes=48, files=2), bomb("0.0 MiB", "3 voci", limit_mib=0, limit_files=2)),
]


@pytest.mark.parametrize("name", ["car.zip", "car.tar.gz"])
@pytest.mark.parametrize("limits, refusal", LIMITS_AT_THE_EDGE,
                         ids=["at-the-limits", "a-byte-over", "an-entry-over"])
def test_limits_count_what_is_really_held(tmp_path, name, limits, refusal):
    dest, got = unpack(tmp_path, name, limits)
    assert got == refusal
    assert tree(dest) == (CAR if refusal is None else [])


def test_limits_come_from_the_environment():
    assert Limits.from_environment({}) == Limits(bytes=64 << 20, files=1000)
    assert Limits.from_environment({"GRADE_ARCHIVE_BYTES": "1048576", "GRADE_ARCHIVE_FILES": "7"}) \
        == Limits(bytes=1 << 20, files=7)


# ----- folders -----

def folder(tmp_path: Path) -> Path:
    """A submission's folder: the car in sub/, a hidden file, a link that stays inside and
    two that leave (one of them to a folder beside it)."""
    src = tmp_path / "rossi"
    (src / "sub").mkdir(parents=True)
    for name in CAR:
        (src / "sub" / name).write_text(f"// {name}\n")
    (src / ".DS_Store").write_bytes(b"\0")
    (src / "sub" / "dentro.cpp").symlink_to("automobile.cpp")
    (src / "passwd").symlink_to("/etc/passwd")
    (tmp_path / "altro").mkdir()
    (tmp_path / "altro" / "segreto.txt").write_text("segreto\n")
    (src / "altro").symlink_to("../altro")
    return src


def copy(tmp_path: Path, src: Path, limits: Limits = LIMITS):
    dest = tmp_path / "dest"
    dest.mkdir()
    return dest, archives.copy_folder(src, dest, "rossi", limits)


def test_a_folder_is_copied_with_the_links_that_stay_inside(tmp_path):
    dest, refusal = copy(tmp_path, folder(tmp_path))
    assert refusal is None
    assert tree(dest) == [".DS_Store", "sub/"] + [f"sub/{f}" for f in CAR[:2]] \
        + ["sub/dentro.cpp -> automobile.cpp", "sub/main.cpp"]
    assert archives.solution_dir(dest) == dest / "sub"


def test_a_fifo_refuses_the_folder_unread(tmp_path):
    src = folder(tmp_path)
    fifo = src / "sub" / "tubo"
    os.mkfifo(fifo)
    # A FIFO nobody writes: opened to be read, it would wait for ever. It goes when the
    # test ends, lest pytest keep it among its folders for a later reader to wait on.
    try:
        dest, refusal = copy(tmp_path, src)
        assert refusal == Refusal("file speciale", "una FIFO, non un file: rossi/sub/tubo")
        assert tree(dest) == []
    finally:
        fifo.unlink()


# rossi/ holds 8 entries: 3 files of 18, 18 and 12 bytes, a hidden one of 1, a folder and
# 3 links.
FOLDER_LIMITS = [
    (Limits(files=7), "0.0 MiB e 8 voci, oltre i limiti di 64 MiB e 7 voci"),
    (Limits(bytes=48), "0.0 MiB e 8 voci, oltre i limiti di 0 MiB e 1000 voci"),
    # Listed no further than twice the limit.
    (Limits(files=3), "più di 0.0 MiB e più di 6 voci, oltre i limiti di 64 MiB e 3 voci"),
]


@pytest.mark.parametrize("limits, why", FOLDER_LIMITS, ids=["entries", "bytes", "far-too-many"])
def test_a_folder_over_the_limits_is_not_copied(tmp_path, limits, why):
    dest, refusal = copy(tmp_path, folder(tmp_path), limits)
    assert refusal == Refusal("cartella troppo grande",
                              f"la cartella occupa {why}: non è stata copiata")
    assert tree(dest) == []


def test_a_folder_at_the_limits_is_copied(tmp_path):
    dest, refusal = copy(tmp_path, folder(tmp_path), Limits(bytes=49, files=8))
    assert refusal is None


# ----- the folder the kit is given -----

def test_a_folder_that_holds_one_archive_is_that_archive(tmp_path):
    dest, refusal = copy(tmp_path, ARCHIVES / "zip-in-cartella")
    assert refusal is None
    (dest / ".DS_Store").write_bytes(b"\0")
    (dest / "__MACOSX").mkdir()
    assert archives.lone_archive(archives.solution_dir(dest)) == dest / "consegna.zip"


@pytest.mark.parametrize("beside", ["altro.txt", "link"])
def test_an_archive_beside_another_entry_or_as_a_link_is_not_alone(tmp_path, beside):
    dest, refusal = copy(tmp_path, ARCHIVES / "zip-in-cartella")
    assert refusal is None
    if beside == "link":
        (dest / "consegna.zip").rename(dest / ".nascosto.zip")
        (dest / "consegna.zip").symlink_to(".nascosto.zip")
    else:
        (dest / beside).write_text("\n")
    assert archives.lone_archive(dest) is None


NAMES = [("rossi.zip", True, "rossi"), ("Rossi.TAR.GZ", True, "Rossi"), ("rossi.Tgz", True, "rossi"),
         ("rossi.tar", False, "rossi.tar"), ("rossi.gz", False, "rossi.gz"), ("zip", False, "zip")]


@pytest.mark.parametrize("name, archive, base", NAMES, ids=[c[0] for c in NAMES])
def test_an_archive_is_known_by_its_name(name, archive, base):
    assert archives.is_archive(name) is archive
    assert archives.base_name(name) == base
