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

What is written, and how much, is counted as it is written, never believed from the
archive: the sizes a zip's directory or a tar's headers declare decide nothing. Writing
stops at `limits.bytes` bytes or `limits.files` entries; the archive is then a bomb, and
its note says how large it would open, measured by reading on without writing up to
twice the limits ("più di" when it goes further).

Nothing is written outside `dest`: an entry's name that is absolute, holds a `..` or a
drive ("C:") is refused before anything is written; a link (a tar's symbolic or hard
link, a zip's entry with a symbolic link's mode) that points out of `dest` refuses the
archive; every file is opened with O_CREAT | O_EXCL | O_NOFOLLOW under folders that are
opened one by one without following a link. Files get mode 0644, or 0755 when the
archive gave any execute bit (never setuid, setgid or sticky), and the time of writing.
A tar's FIFO or device is "file speciale", never made. A zip made on Windows has its
backslashes taken as slashes.

Only the standard library: zipfile reads a zip's directory, the data of each entry is
inflated here (stored, deflated or bzip2); tarfile reads a tar's stream through gzip.
"""

from __future__ import annotations

import os
from dataclasses import dataclass
from pathlib import Path

__all__ = ["Limits", "Refusal", "is_archive", "base_name", "unpack", "copy_folder",
           "solution_dir", "lone_archive"]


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


def is_archive(name: str) -> bool:
    """Whether NAME ends in .zip, .tar.gz or .tgz, in any case."""
    raise NotImplementedError


def base_name(name: str) -> str:
    """NAME without its archive's extension ("rossi.tar.gz" -> "rossi"); others as they are."""
    raise NotImplementedError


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
    raise NotImplementedError


def copy_folder(src: Path, dest: Path, entry_name: str, limits: Limits) -> Refusal | None:
    """Copies the folder SRC into the existing, empty DEST, capped by LIMITS.

    Regular files, folders and the links that stay inside DEST, never following a link;
    a link that leads out is left out, silently. A FIFO, a device or a socket anywhere in
    SRC refuses it before anything is read ("file speciale": "una FIFO, non un file:
    ENTRY/PATH"); a file that cannot be read is "illeggibile"; more than the limits is
    "cartella troppo grande" (nothing is copied).
    """
    raise NotImplementedError


def solution_dir(folder: Path) -> Path:
    """The folder the kit is given: FOLDER, or the one folder it holds, again and again.

    Hidden entries (.DS_Store) and a Mac's __MACOSX are not counted; a link to a folder
    is not descended into.
    """
    raise NotImplementedError


def lone_archive(folder: Path) -> Path | None:
    """The archive that FOLDER holds alone (hidden entries and __MACOSX aside), or None.

    It must be a regular file, not a link, named as is_archive() accepts.
    """
    raise NotImplementedError
