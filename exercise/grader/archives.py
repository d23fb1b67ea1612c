"""A submission's files: an archive unpacked, or a folder copied, into a folder of the box.

The grader calls four things here, in this order, for one entry of the teacher's folder:

    refusal = unpack(archive, dest, entry, limits)        # a .zip, .tar.gz or .tgz
    refusal = copy_folder(source, dest, entry, limits)    # or a folder
    folder = solution_dir(dest)                           # the folder the kit is given
    lone = lone_archive(folder)                           # a folder that holds one archive

and, when `lone` is not None, moves that archive out of `dest`, empties `dest` and
unpacks the archive into it (a refusal then makes the row "archivio non valido", whatever
the refusal's own status, as for any archive that could not be opened).

A refusal is the row's status word and its Italian note, naming the file as the teacher
sees it ("ENTRY/PATH", ENTRY being the `entry` given). On a refusal `dest` is left empty.

What an archive holds, and how much, is counted as it is read, never believed from it:
the sizes a zip's directory or a tar's headers declare decide nothing. Each archive is
read twice: surveyed first, nothing written (its names, its kinds, every entry inflated
to its own end and counted), and refused there, unopened, when it is over
`limits.bytes` bytes or `limits.files` entries: a bomb, whose note says how large it
would open, measured up to twice the limits ("più di" when it goes further). Then
written, counted again, writing stopping at the limits whatever the survey saw. A tar's stream, its headers with it (a
long name of a gigabyte), is read no further than that either. A folder is measured
before it is copied, and counted again as it is copied, with the same limits.

Nothing is written outside `dest`: an entry's name that is absolute, holds a `..` or a
drive ("C:") is refused before anything is written; a link (a tar's symbolic or hard
link, a zip's entry with a symbolic link's mode) that points out of `dest` refuses the
archive; every file is opened with O_CREAT | O_EXCL | O_NOFOLLOW under folders that are
opened one by one without following a link. Files get mode 0644, or 0755 when the
archive gave any execute bit (never setuid, setgid or sticky), and the time of writing.
A FIFO or a device (a tar's entry, or a zip's by its mode) is "file speciale", never
made. A zip made on Windows has its backslashes taken as slashes.

Only the standard library: zipfile reads a zip's directory, the data of each entry is
inflated here (stored, deflated or bzip2); tarfile reads a tar's stream through gzip.
"""


from __future__ import annotations

import bz2
import errno
import gzip
import os
import shutil
import stat
import struct
import tarfile
import zipfile
import zlib
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator

__all__ = ["Limits", "Refusal", "is_archive", "base_name", "unpack", "copy_folder",
           "solution_dir", "lone_archive"]

# A bomb is read on, without writing, up to this many times the limits, so that its
# note can say how large it would open.
MEASURE = 2
CHUNK = 1 << 16
# The longest target a zip's link may hold (Linux's PATH_MAX).
LINK_BYTES = 4096
ENCODING = {"encoding": "utf-8", "errors": "surrogateescape"}


@dataclass(frozen=True)
class Limits:
    """The most an archive (or a folder) may write: bytes in all and entries in all."""

    bytes: int = 64 << 20
    files: int = 1000

    @classmethod
    def from_environment(cls, environ: dict[str, str] | None = None) -> "Limits":
        """GRADE_ARCHIVE_BYTES and GRADE_ARCHIVE_FILES, or 64 MiB and 1000 entries."""
        env = os.environ if environ is None else environ
        return cls(bytes=int(env.get("GRADE_ARCHIVE_BYTES") or cls.bytes),
                   files=int(env.get("GRADE_ARCHIVE_FILES") or cls.files))


@dataclass(frozen=True)
class Refusal:
    """Why a submission's files were not taken: the row's status and its note.

    status: "archivio non valido", "file speciale", "illeggibile" or "cartella troppo
    grande"; note: the Italian sentence for the row, naming ENTRY/PATH.
    """

    status: str
    note: str


INVALID = "archivio non valido"
BROKEN_OR_EMPTY = "archivio rotto o vuoto"
# What a FIFO, a device or a socket is, in a teacher's words.
SPECIAL_KINDS = {stat.S_IFIFO: "una FIFO", stat.S_IFCHR: "un dispositivo a caratteri",
                 stat.S_IFBLK: "un dispositivo a blocchi", stat.S_IFSOCK: "un socket"}


def is_archive(name: str) -> bool:
    """Whether NAME ends in .zip, .tar.gz or .tgz, in any case."""
    return name.lower().endswith((".zip", ".tar.gz", ".tgz"))


def base_name(name: str) -> str:
    """NAME without its archive's extension ("rossi.tar.gz" -> "rossi"); others as they are."""
    lower = name.lower()
    if lower.endswith(".tar.gz"):
        return name[:-7]
    if lower.endswith((".tgz", ".zip")):
        return name[:-4]
    return name


def shown(name: str) -> str:
    """A name as a note shows it: bytes that are not UTF-8 as U+FFFD."""
    return name.encode("utf-8", "surrogateescape").decode("utf-8", "replace")


def special_note(mode: int, entry_name: str, path: str) -> Refusal:
    kind = SPECIAL_KINDS.get(stat.S_IFMT(mode), "un file speciale")
    return Refusal("file speciale", f"{kind}, non un file: {entry_name}/{shown(path)}")


def escape_note(entry_name: str, name: str) -> Refusal:
    return Refusal(INVALID, f"un percorso esce dalla cartella: {entry_name}/"
                            f"{shown(name.replace(chr(92), '/'))}")


def parts_of(name: str) -> list[str] | None:
    """NAME's components inside the folder (backslashes taken as slashes, "." and empty
    ones dropped), or None when it leaves it: absolute, through "..", or a drive."""
    name = name.replace("\\", "/")
    if name.startswith("/") or name[1:2] == ":":
        return None
    parts = [p for p in name.split("/") if p not in ("", ".")]
    return None if ".." in parts else parts


class Stop(Exception):
    """Reading ends here: a refusal found while writing."""

    def __init__(self, refusal: Refusal):
        super().__init__(refusal.note)
        self.refusal = refusal


class Broken(Exception):
    """An entry's data that cannot be read as the archive says (the reason, in Italian)."""


class Ceiling(Exception):
    """A bomb measured as far as it is read."""


class Tally:
    """The bytes and entries really read, against the limits.

    Past a limit, `writing` turns false and reading goes on, to measure; past MEASURE
    times a limit, Ceiling ends it."""

    def __init__(self, limits: Limits, writing: bool = True):
        self.limits = limits
        self.bytes = 0
        self.entries = 0
        self.writing = writing
        self.over = False

    def check(self) -> None:
        if self.bytes > self.limits.bytes or self.entries > self.limits.files:
            self.over = True
            self.writing = False
        if self.bytes > MEASURE * self.limits.bytes or self.entries > MEASURE * self.limits.files:
            raise Ceiling

    def entry(self) -> None:
        self.entries += 1
        self.check()

    def add(self, n: int) -> None:
        self.bytes += n
        self.check()

    def bomb(self, whole: bool, entries: int | None = None) -> Refusal:
        """The bomb's note: WHOLE when the archive was read to its end; ENTRIES when its
        count is known without reading (a zip's directory)."""
        limits = self.limits
        size = f"{min(self.bytes, MEASURE * limits.bytes) / 1048576:.1f} MiB"
        if entries is not None:
            count = f"{entries} voci"
        elif whole:
            count = f"{self.entries} voci"
        else:
            count = f"più di {min(self.entries, MEASURE * limits.files)} voci"
        if not whole:
            size = "più di " + size
        return Refusal(INVALID, f"una bomba: l'archivio si aprirebbe in {size} e {count}, oltre "
                                f"i limiti di {limits.bytes >> 20} MiB e {limits.files} voci: "
                                "non è stato aperto")


def empty(folder: Path) -> None:
    """Removes everything inside FOLDER, never following a link."""
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)


def inside(root: str, path: str) -> bool:
    """Whether PATH, with every link resolved, is ROOT or under it."""
    real = os.path.realpath(path)
    return real == root or real.startswith(root.rstrip(os.sep) + os.sep)


class Writer:
    """Writes entries under one folder, and nowhere else.

    Each parent folder is opened from the destination down, one component at a time,
    with O_NOFOLLOW; each file is made with O_CREAT | O_EXCL | O_NOFOLLOW in it. A later
    entry of the same name replaces a file or a link (as tar and unzip do), never writes
    through it."""

    def __init__(self, dest: Path, entry_name: str, tally: Tally):
        self.dest = os.fspath(dest)
        self.entry_name = entry_name
        self.tally = tally
        self.links: list[str] = []

    def refuse_through(self, parts: list[str], depth: int) -> None:
        """A component that is not a folder: a link the entry would be written through."""
        path = os.path.join(self.dest, *parts[:depth + 1])
        if os.path.islink(path) and not inside(os.path.realpath(self.dest), path):
            raise Stop(Refusal(INVALID, f"un collegamento esce dalla cartella: "
                                        f"{self.entry_name}/{shown('/'.join(parts[:depth + 1]))}"))
        raise Broken(f"{shown('/'.join(parts))} passa per un collegamento o un file")

    def folder(self, parts: list[str]) -> int:
        """An open descriptor of the folder PARTS, made as needed (mode 0755)."""
        fd = os.open(self.dest, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
        try:
            for depth, part in enumerate(parts):
                made = False
                try:
                    os.mkdir(part, 0o755, dir_fd=fd)
                    made = True
                except FileExistsError:
                    pass
                try:
                    child = os.open(part, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW, dir_fd=fd)
                except OSError as e:
                    if e.errno in (errno.ELOOP, errno.ENOTDIR):
                        self.refuse_through(parts, depth)
                    raise
                os.close(fd)
                fd = child
                if made:
                    os.fchmod(fd, 0o755)
            return fd
        except BaseException:
            os.close(fd)
            raise

    def directory(self, parts: list[str]) -> None:
        if parts:
            os.close(self.folder(parts))

    def replaceable(self, parent: int, name: str, parts: list[str]) -> None:
        """Makes way for a new entry NAME: an old file or link goes, a folder stays."""
        st = os.stat(name, dir_fd=parent, follow_symlinks=False)
        if stat.S_ISDIR(st.st_mode):
            raise Broken(f"{shown('/'.join(parts))} è sia una cartella sia un file")
        os.unlink(name, dir_fd=parent)

    def file(self, parts: list[str], chunks: Iterator[bytes], executable: bool) -> None:
        """Writes CHUNKS as the file PARTS while the tally allows; reads the rest anyway."""
        fd = -1
        if self.tally.writing and parts:
            parent = self.folder(parts[:-1])
            try:
                flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW
                try:
                    fd = os.open(parts[-1], flags, 0o600, dir_fd=parent)
                except FileExistsError:
                    self.replaceable(parent, parts[-1], parts)
                    fd = os.open(parts[-1], flags, 0o600, dir_fd=parent)
            finally:
                os.close(parent)
            os.fchmod(fd, 0o755 if executable else 0o644)
        try:
            for chunk in chunks:
                self.tally.add(len(chunk))
                if self.tally.writing and fd >= 0:
                    view = memoryview(chunk)
                    while view:
                        view = view[os.write(fd, view):]
        finally:
            if fd >= 0:
                os.close(fd)

    def symlink(self, parts: list[str], target: str) -> None:
        """A link, checked once every entry is written (check_links)."""
        if not self.tally.writing or not parts:
            return
        parent = self.folder(parts[:-1])
        try:
            try:
                os.symlink(target, parts[-1], dir_fd=parent)
            except FileExistsError:
                self.replaceable(parent, parts[-1], parts)
                os.symlink(target, parts[-1], dir_fd=parent)
        finally:
            os.close(parent)
        self.links.append("/".join(parts))

    def hardlink(self, parts: list[str], target: list[str]) -> None:
        """A second name for a file this archive wrote before."""
        if not self.tally.writing or not parts:
            return
        source = self.folder(target[:-1]) if target else None
        try:
            if source is None or not stat.S_ISREG(
                    os.stat(target[-1], dir_fd=source, follow_symlinks=False).st_mode):
                raise Broken(f"{shown('/'.join(parts))} è un collegamento a un file che "
                             "l'archivio non ha prima")
            parent = self.folder(parts[:-1])
            try:
                try:
                    os.link(target[-1], parts[-1], src_dir_fd=source, dst_dir_fd=parent,
                            follow_symlinks=False)
                except FileExistsError:
                    self.replaceable(parent, parts[-1], parts)
                    os.link(target[-1], parts[-1], src_dir_fd=source, dst_dir_fd=parent,
                            follow_symlinks=False)
            finally:
                os.close(parent)
        except FileNotFoundError:
            raise Broken(f"{shown('/'.join(parts))} è un collegamento a un file che "
                         "l'archivio non ha prima") from None
        finally:
            if source is not None:
                os.close(source)

    def leaving_link(self) -> str | None:
        """The first link written that leads out of the folder, or None."""
        root = os.path.realpath(self.dest)
        for link in self.links:
            if not inside(root, os.path.join(self.dest, link)):
                return link
        return None


def unpack(archive: Path, dest: Path, entry_name: str, limits: Limits) -> Refusal | None:
    """Unpacks ARCHIVE (a zip by its .zip name, a gzipped tar otherwise) into DEST.

    DEST must be an existing, empty folder. Returns None when every entry was written,
    or the Refusal, in this order of checks (as far as each is known before writing):
    "archivio rotto o vuoto" (not an archive of its kind, or no entries), "un percorso
    esce dalla cartella: ENTRY/NAME", "file speciale" ("una FIFO, non un file:
    ENTRY/NAME"), the bomb ("una bomba: l'archivio si aprirebbe in X MiB e N voci, oltre
    i limiti di L MiB e F voci: non è stato aperto"), "archivio rotto: ..." (data that do
    not inflate, a wrong CRC, an encrypted entry), "un collegamento esce dalla cartella:
    ENTRY/PATH". All but "file speciale" have the status "archivio non valido".
    """
    reader = unpack_zip if os.fspath(archive).lower().endswith(".zip") else unpack_tar
    try:
        with open(archive, "rb"):
            pass
    except OSError:
        return Refusal(INVALID, "non si legge")
    try:
        refusal = reader(archive, dest, entry_name, limits)
    except (OSError, ValueError) as e:
        # A name the system cannot hold (too long, a NUL in a link's target), a full disk.
        refusal = Refusal(INVALID, f"archivio rotto: {getattr(e, 'strerror', None) or e}")
    if refusal is not None:
        empty(dest)
    return refusal


def finish(writer: Writer, entry_name: str) -> Refusal | None:
    link = writer.leaving_link()
    if link is not None:
        return Refusal(INVALID, f"un collegamento esce dalla cartella: {entry_name}/{shown(link)}")
    return None


# ----- zip -----

def zip_mode(info: zipfile.ZipInfo) -> int:
    """The entry's Unix mode, or 0 when a system that has none made it (DOS, Windows)."""
    return info.external_attr >> 16 if info.create_system == 3 else 0


def zip_data(f, info: zipfile.ZipInfo) -> Iterator[bytes]:
    """The entry's bytes, inflated until its own data end, whatever sizes it declares.

    Raises Broken when they cannot be read or their CRC is not the declared one."""
    if info.flag_bits & 0x1:
        raise Broken(f"{shown(info.filename)} è cifrato con una password")
    f.seek(info.header_offset)
    header = f.read(30)
    if len(header) < 30 or header[:4] != b"PK\x03\x04":
        raise Broken(f"{shown(info.filename)} non ha la sua intestazione")
    name_length, extra_length = struct.unpack("<HH", header[26:30])
    f.seek(info.header_offset + 30 + name_length + extra_length)
    crc = 0
    if info.compress_type == zipfile.ZIP_STORED:
        # Stored bytes end where the declared size says: no more than the archive holds.
        left = info.compress_size
        while left:
            data = f.read(min(CHUNK, left))
            if not data:
                raise Broken(f"{shown(info.filename)} finisce prima dei suoi dati")
            left -= len(data)
            crc = zlib.crc32(data, crc)
            yield data
    elif info.compress_type == zipfile.ZIP_DEFLATED:
        inflater = zlib.decompressobj(-15)
        try:
            while not inflater.eof:
                data = inflater.unconsumed_tail or f.read(CHUNK)
                out = inflater.decompress(data, CHUNK)
                if out:
                    crc = zlib.crc32(out, crc)
                    yield out
                elif not data:
                    raise Broken(f"{shown(info.filename)} finisce prima dei suoi dati")
        except zlib.error:
            raise Broken(f"i dati compressi di {shown(info.filename)} non sono validi") from None
    elif info.compress_type == zipfile.ZIP_BZIP2:
        inflater = bz2.BZ2Decompressor()
        try:
            while not inflater.eof:
                data = f.read(CHUNK) if inflater.needs_input else b""
                if inflater.needs_input and not data:
                    raise Broken(f"{shown(info.filename)} finisce prima dei suoi dati")
                out = inflater.decompress(data, CHUNK)
                if out:
                    crc = zlib.crc32(out, crc)
                    yield out
        except OSError:
            raise Broken(f"i dati compressi di {shown(info.filename)} non sono validi") from None
    else:
        raise Broken(f"{shown(info.filename)} è compresso in un modo che il correttore non apre "
                     f"(metodo {info.compress_type})")
    if crc != info.CRC:
        raise Broken(f"il CRC di {shown(info.filename)} non torna")


def unpack_zip(archive: Path, dest: Path, entry_name: str, limits: Limits) -> Refusal | None:
    try:
        with zipfile.ZipFile(archive) as z:
            infos = z.infolist()
    except (zipfile.BadZipFile, zipfile.LargeZipFile, EOFError, ValueError, OSError,
            NotImplementedError, struct.error):
        return Refusal(INVALID, BROKEN_OR_EMPTY)
    if not infos:
        return Refusal(INVALID, BROKEN_OR_EMPTY)
    entries = []
    for info in infos:
        parts = parts_of(info.filename)
        if parts is None:
            return escape_note(entry_name, info.filename)
        entries.append((info, parts))
    for info, parts in entries:
        mode = zip_mode(info)
        if stat.S_IFMT(mode) in SPECIAL_KINDS:
            return special_note(mode, entry_name, info.filename.replace("\\", "/"))
    with open(archive, "rb") as f:
        refusal = survey_zip(f, infos, limits)
        if refusal is not None:
            return refusal
        # Then its files, counted again as they are written.
        tally = Tally(limits)
        writer = Writer(dest, entry_name, tally)
        try:
            for info, parts in entries:
                tally.entry()
                mode = zip_mode(info)
                name = info.filename.replace("\\", "/")
                try:
                    if name.endswith("/") or stat.S_ISDIR(mode):
                        for chunk in zip_data(f, info):
                            tally.add(len(chunk))
                        if tally.writing:
                            writer.directory(parts)
                    elif stat.S_ISLNK(mode):
                        target = b""
                        for chunk in zip_data(f, info):
                            tally.add(len(chunk))
                            target += chunk
                            if len(target) > LINK_BYTES:
                                raise Broken(f"{shown(info.filename)} è un collegamento troppo lungo")
                        writer.symlink(parts, os.fsdecode(target))
                    else:
                        writer.file(parts, zip_data(f, info), bool(mode & 0o111))
                except Broken as e:
                    if tally.over:
                        return tally.bomb(False, entries=len(infos))
                    return Refusal(INVALID, f"archivio rotto: {e}")
                except Stop as e:
                    return e.refusal
        except Ceiling:
            return tally.bomb(False, entries=len(infos))
    if tally.over:
        return tally.bomb(True, entries=len(infos))
    return finish(writer, entry_name)


def survey_zip(f, infos: list[zipfile.ZipInfo], limits: Limits) -> Refusal | None:
    """How much the zip holds, every entry inflated to its end (or to the ceiling of a
    bomb) and nothing written: the bomb, or the first entry that does not inflate."""
    tally = Tally(limits, writing=False)
    broken = None
    whole = True
    try:
        for info in infos:
            tally.entry()
            try:
                for chunk in zip_data(f, info):
                    tally.add(len(chunk))
            except Broken as e:
                broken = broken or Refusal(INVALID, f"archivio rotto: {e}")
    except Ceiling:
        whole = False
    return tally.bomb(whole, entries=len(infos)) if tally.over else broken


# ----- tar -----

class Counted:
    """A tar's uncompressed stream, counted as it is read, that ends early past its
    ceiling: a bomb, however small the entries it declares (a huge header too)."""

    def __init__(self, archive: Path, limits: Limits):
        # Each entry's header, a long name's too, and the stream's last record.
        self.ceiling = MEASURE * (limits.bytes + 4096 * limits.files) + 2 * tarfile.RECORDSIZE
        self.archive = archive
        self.read_bytes = 0
        self.exceeded = False
        self.stream = None

    def read(self, n: int = -1) -> bytes:
        if n is None or n < 0:
            n = CHUNK
        n = min(n, self.ceiling + 1 - self.read_bytes)
        data = self.stream.read(n) if n > 0 else b""
        self.read_bytes += len(data)
        if self.read_bytes > self.ceiling:
            # An end of the stream where it is cut, which tar reads as its own.
            self.exceeded = True
            return b""
        return data

    def members(self):
        """The tar's members, each with the tar to read its data from."""
        with gzip.open(self.archive, "rb") as self.stream:
            with tarfile.open(fileobj=self, mode="r|", **ENCODING) as tf:
                for member in tf:
                    if self.exceeded:
                        return
                    yield member, tf


def tar_data(tf: tarfile.TarFile, member: tarfile.TarInfo) -> Iterator[bytes]:
    data = tf.extractfile(member)
    if data is None:
        return
    while chunk := data.read(CHUNK):
        yield chunk


def is_file(member: tarfile.TarInfo) -> bool:
    # A type tar does not know is written as a regular file, as GNU tar does.
    return member.isreg() or member.type not in tarfile.SUPPORTED_TYPES


TAR_SPECIALS = {tarfile.FIFOTYPE: stat.S_IFIFO, tarfile.CHRTYPE: stat.S_IFCHR,
                tarfile.BLKTYPE: stat.S_IFBLK}
# What a tar or its gzip that is not whole raises; a system's error (a full disk) is not one.
TAR_ERRORS = (tarfile.TarError, EOFError, gzip.BadGzipFile, zlib.error, ValueError, UnicodeError)


def survey_tar(archive: Path, entry_name: str, limits: Limits) -> Refusal | None:
    """The tar's listing, nothing written: its names, its kinds and how much it holds,
    read to its end (or to the ceiling of a bomb); the first refusal, in their order."""
    tally = Tally(limits, writing=False)
    listing: list[tuple[str, int]] = []
    whole = True
    stream = Counted(archive, limits)
    try:
        for member, tf in stream.members():
            tally.entry()
            listing.append((member.name, TAR_SPECIALS.get(member.type, 0)))
            if is_file(member):
                for chunk in tar_data(tf, member):
                    tally.add(len(chunk))
    except Ceiling:
        whole = False
    except (*TAR_ERRORS, OSError):
        if not stream.exceeded:
            return Refusal(INVALID, BROKEN_OR_EMPTY)
    if stream.exceeded:
        tally.over, whole = True, False
        tally.bytes = max(tally.bytes, stream.read_bytes)
    if not listing and not tally.over:
        return Refusal(INVALID, BROKEN_OR_EMPTY)
    for name, _ in listing:
        if parts_of(name) is None:
            return escape_note(entry_name, name)
    for name, mode in listing:
        if mode:
            return special_note(mode, entry_name, name)
    if tally.over:
        return tally.bomb(whole)
    return None


def unpack_tar(archive: Path, dest: Path, entry_name: str, limits: Limits) -> Refusal | None:
    refusal = survey_tar(archive, entry_name, limits)
    if refusal is not None:
        return refusal
    # Then its files, counted again as they are written.
    tally = Tally(limits)
    writer = Writer(dest, entry_name, tally)
    stream = Counted(archive, limits)
    try:
        for member, tf in stream.members():
            tally.entry()
            parts = parts_of(member.name)
            if parts is None:
                return escape_note(entry_name, member.name)
            try:
                if member.isdir():
                    if tally.writing:
                        writer.directory(parts)
                elif member.issym():
                    writer.symlink(parts, member.linkname)
                elif member.islnk():
                    target = parts_of(member.linkname)
                    if target is None:
                        return Refusal(INVALID, f"un collegamento esce dalla cartella: "
                                                f"{entry_name}/{shown('/'.join(parts))}")
                    writer.hardlink(parts, target)
                elif is_file(member):
                    writer.file(parts, tar_data(tf, member), bool(member.mode & 0o111))
                else:
                    return special_note(TAR_SPECIALS.get(member.type, 0), entry_name, member.name)
            except Broken as e:
                return Refusal(INVALID, f"archivio rotto: {e}")
            except Stop as e:
                return e.refusal
    except Ceiling:
        return tally.bomb(False)
    except TAR_ERRORS as e:
        if not stream.exceeded:
            return Refusal(INVALID, f"archivio rotto: {shown(str(e))}")
    if stream.exceeded:
        tally.bytes = max(tally.bytes, stream.read_bytes)
        return tally.bomb(False)
    if tally.over:
        return tally.bomb(True)
    return finish(writer, entry_name)


# ----- folders -----

def walk(folder: str, rel: str = "") -> Iterator[tuple[str, os.stat_result]]:
    """Every entry under FOLDER, a folder before what it holds, never through a link:
    (its path relative to FOLDER, its lstat)."""
    with os.scandir(os.path.join(folder, rel) if rel else folder) as it:
        entries = sorted(it, key=lambda e: e.name)
    for e in entries:
        path = f"{rel}/{e.name}" if rel else e.name
        st = e.stat(follow_symlinks=False)
        yield path, st
        if stat.S_ISDIR(st.st_mode):
            yield from walk(folder, path)


def copy_folder(src: Path, dest: Path, entry_name: str, limits: Limits) -> Refusal | None:
    """Copies the folder SRC into the existing, empty DEST, capped by LIMITS.

    Regular files, folders and the links that stay inside DEST, never following a link;
    a link that leads out is left out, silently. A FIFO, a device or a socket anywhere in
    SRC refuses it before anything is read ("file speciale": "una FIFO, non un file:
    ENTRY/PATH"); a file that cannot be read is "illeggibile"; more than the limits is
    "cartella troppo grande" (nothing is copied).
    """
    source = os.fspath(src)
    try:
        refusal = copy_tree(source, dest, entry_name, limits)
    except OSError as e:
        where = os.path.relpath(e.filename, source) if isinstance(e.filename, str) else ""
        where = f"{entry_name}/{shown(where)}" if where and where != "." else entry_name
        refusal = Refusal("illeggibile", f"non si legge {where}: {e.strerror or e}")
    if refusal is not None:
        empty(dest)
    return refusal


def too_large(tally: Tally, whole: bool) -> Refusal:
    size = f"{tally.bytes / 1048576:.1f} MiB"
    count = f"{tally.entries} voci"
    if not whole:
        size, count = "più di " + size, "più di " + count
    return Refusal("cartella troppo grande",
                   f"la cartella occupa {size} e {count}, oltre i limiti di "
                   f"{tally.limits.bytes >> 20} MiB e {tally.limits.files} voci: "
                   "non è stata copiata")


def copy_tree(source: str, dest: Path, entry_name: str, limits: Limits) -> Refusal | None:
    # What it holds, before anything is read: its kinds, and its size as its files' own,
    # listed no further than twice the limit of entries.
    entries = []
    whole = True
    for path, st in walk(source):
        if stat.S_IFMT(st.st_mode) in SPECIAL_KINDS:
            return special_note(st.st_mode, entry_name, path)
        if len(entries) == MEASURE * limits.files:
            whole = False
            break
        entries.append((path, st))
    measured = Tally(limits, writing=False)
    measured.entries = len(entries)
    measured.bytes = sum(st.st_size for _, st in entries if stat.S_ISREG(st.st_mode))
    if not whole or measured.entries > limits.files or measured.bytes > limits.bytes:
        return too_large(measured, whole)
    tally = Tally(limits)
    writer = Writer(dest, entry_name, tally)
    try:
        for path, st in entries:
            tally.entry()
            parts = path.split("/")
            if stat.S_ISDIR(st.st_mode):
                writer.directory(parts)
            elif stat.S_ISLNK(st.st_mode):
                writer.symlink(parts, os.readlink(os.path.join(source, path)))
            else:
                fd = os.open(os.path.join(source, path),
                             os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
                try:
                    now = os.fstat(fd)
                    if not stat.S_ISREG(now.st_mode):
                        return special_note(now.st_mode, entry_name, path)
                    writer.file(parts, iter(lambda: os.read(fd, CHUNK), b""),
                                bool(now.st_mode & 0o111))
                finally:
                    os.close(fd)
            if tally.over:
                return too_large(tally, False)
    except Ceiling:
        return too_large(tally, False)
    except (Broken, Stop) as e:
        return Refusal("illeggibile", str(e))
    root = os.path.realpath(writer.dest)
    for link in writer.links:
        path = os.path.join(writer.dest, link)
        if not inside(root, path):
            os.unlink(path)
    return None


# ----- the folder the kit is given -----

def visible(folder: Path) -> list[Path]:
    """FOLDER's entries but hidden ones (.DS_Store) and a Mac's __MACOSX, by name."""
    return [folder / name for name in sorted(os.listdir(folder))
            if not name.startswith(".") and name != "__MACOSX"]


def solution_dir(folder: Path) -> Path:
    """The folder the kit is given: FOLDER, or the one folder it holds, again and again.

    Hidden entries (.DS_Store) and a Mac's __MACOSX are not counted; a link to a folder
    is not descended into.
    """
    folder = Path(folder)
    while True:
        entries = visible(folder)
        if len(entries) == 1 and entries[0].is_dir() and not entries[0].is_symlink():
            folder = entries[0]
        else:
            return folder


def lone_archive(folder: Path) -> Path | None:
    """The archive that FOLDER holds alone (hidden entries and __MACOSX aside), or None.

    It must be a regular file, not a link, named as is_archive() accepts.
    """
    entries = visible(Path(folder))
    if len(entries) == 1 and is_archive(entries[0].name) and not entries[0].is_symlink() \
            and entries[0].is_file():
        return entries[0]
    return None
