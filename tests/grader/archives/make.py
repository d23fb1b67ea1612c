#!/usr/bin/python3
"""Makes the archives beside it, the fixtures of test_archives.py, once.

The archives are committed; run this only to make them again (the same bytes each time):
    /usr/bin/python3 tests/grader/archives/make.py
Each holds a car of three placeholder lines, never the project's own, so that a change to
the car changes none of them.
"""

import gzip
import io
import stat
import struct
import tarfile
import zipfile
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
MiB = 1 << 20
CAR = {"automobile.hpp": b"// automobile.hpp\n", "automobile.cpp": b"// automobile.cpp\n",
       "main.cpp": b"// main.cpp\n"}
DATE = (2026, 9, 1, 8, 0, 0)


# ----- zip -----

def zip_entry(z: zipfile.ZipFile, name: str, data: bytes = b"", mode: int | None = None,
              system: int = 3, method: int = zipfile.ZIP_DEFLATED) -> None:
    info = zipfile.ZipInfo(name, DATE)
    info.create_system = system
    info.compress_type = method
    if mode is not None:
        info.external_attr = mode << 16
    elif system == 3:
        info.external_attr = (stat.S_IFDIR | 0o755 if name.endswith("/") else stat.S_IFREG | 0o644) << 16
    z.writestr(info, data)


def make_zip(name: str, entries: list) -> None:
    with zipfile.ZipFile(HERE / name, "w") as z:
        for entry in entries:
            zip_entry(z, *entry) if isinstance(entry, tuple) else zip_entry(z, **entry)


def car(folder: str = "") -> list:
    return [(folder + name, data) for name, data in CAR.items()]


def lying_zip(name: str, real: int, declared: int) -> None:
    """A zip whose directory and local header say DECLARED bytes, and whose deflate stream
    inflates to REAL bytes of zeros; the car's files beside it."""
    deflater = zlib.compressobj(9, zlib.DEFLATED, -15)
    crc, parts, block = 0, [], bytes(MiB)
    for _ in range(real // MiB):
        parts.append(deflater.compress(block))
        crc = zlib.crc32(block, crc)
    parts.append(deflater.flush())
    stream = b"".join(parts)
    entries = [(n, zlib.compress(d, 9)[2:-4], zlib.crc32(d), len(d)) for n, d in CAR.items()]
    entries.append(("dati.bin", stream, crc, declared))
    body, directory = b"", b""
    for entry_name, packed, entry_crc, size in entries:
        raw = entry_name.encode()
        common = struct.pack("<HHHHHIII", 20, 0, 8, 0, 0x5321, entry_crc, len(packed), size)
        directory += (b"PK\x01\x02" + struct.pack("<H", 0x0314) + common
                      + struct.pack("<HHHHHII", len(raw), 0, 0, 0, 0, (stat.S_IFREG | 0o644) << 16,
                                    len(body)) + raw)
        body += b"PK\x03\x04" + common + struct.pack("<HH", len(raw), 0) + raw + packed
    end = b"PK\x05\x06" + struct.pack("<HHHHIIH", 0, 0, len(entries), len(entries),
                                      len(directory), len(body), 0)
    (HERE / name).write_bytes(body + directory + end)


def wrong_crc_zip(name: str) -> None:
    make_zip(name, car())
    data = bytearray((HERE / name).read_bytes())
    # The CRC of the first local header and of its directory entry, both off by one.
    for at in (data.find(b"PK\x03\x04") + 14, data.find(b"PK\x01\x02") + 16):
        data[at] ^= 1
    (HERE / name).write_bytes(bytes(data))


# ----- tar -----

def tar_entry(name: str, data: bytes = b"", kind: bytes = tarfile.REGTYPE, mode: int = 0o644,
              link: str = "") -> tuple:
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.linkname, info.mtime = kind, mode, link, 1788249600
    info.uname = info.gname = "studente"
    if kind in (tarfile.REGTYPE, tarfile.GNUTYPE_LONGNAME):
        info.size = len(data)
    return info, data


def make_tar(name: str, entries: list) -> None:
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as t:
        for entry in entries:
            info, data = tar_entry(*entry) if isinstance(entry, tuple) else tar_entry(**entry)
            t.addfile(info, io.BytesIO(data) if info.size else None)
    with open(HERE / name, "wb") as f, gzip.GzipFile(fileobj=f, mode="wb", mtime=0) as gz:
        gz.write(raw.getvalue())


def truncated(name: str, whole: str) -> None:
    data = (HERE / whole).read_bytes()
    (HERE / name).write_bytes(data[:len(data) // 2])


def main() -> None:
    # What unpacks.
    make_zip("car.zip", car())
    make_tar("car.tar.gz", car())
    make_zip("wrapped.zip", [("Mario Bianchi/", b"")] + car("Mario Bianchi/"))
    make_zip("windows.zip", [("consegna\\" + n, d, None, 0) for n, d in CAR.items()])
    make_zip("mac.zip", [("Niccolò/", b"")] + car("Niccolò/")
             + [("Niccolò/.DS_Store", b"\0\0\0\1Bud1"),
                ("__MACOSX/Niccolò/._automobile.cpp", b"\0\5\26\7")])
    make_tar("Niccolò Çelik.tar.gz", car("Niccolò Çelik/"))
    make_tar("modes.tar.gz", car() + [("corri.sh", b"#!/bin/sh\n", tarfile.REGTYPE, 0o4777),
                                      ("dentro.cpp", b"", tarfile.SYMTYPE, 0o777, "automobile.cpp"),
                                      ("copia.cpp", b"", tarfile.LNKTYPE, 0o644, "automobile.cpp")])
    # A link out of the folder, then a file of the same name: the file replaces the link.
    make_tar("link-then-file.tar.gz", [("preso", b"", tarfile.SYMTYPE, 0o777, "../accanto/preso"),
                                       ("preso", b"mio\n")] + car())
    make_zip("link-inside.zip", car() + [("dentro.cpp", b"automobile.cpp", stat.S_IFLNK | 0o777)])
    (HERE / "zip-in-cartella").mkdir(exist_ok=True)
    make_zip("zip-in-cartella/consegna.zip", car())
    # What is broken or empty.
    (HERE / "not-an-archive.zip").write_bytes("PK questo non è un archivio\n".encode())
    truncated("truncated.zip", "car.zip")
    truncated("truncated.tar.gz", "car.tar.gz")
    make_zip("empty.zip", [])
    make_tar("empty.tar.gz", [])
    wrong_crc_zip("wrong-crc.zip")
    # What leaves its folder.
    make_tar("absolute.tar.gz", car() + [("/tmp/fuori.txt", b"fuori\n")])
    make_tar("dotdot.tar.gz", car() + [("../fuori.txt", b"fuori\n")])
    make_zip("absolute.zip", car() + [("/tmp/fuori.txt", b"fuori\n")])
    make_zip("drive.zip", car() + [("C:\\Windows\\fuori.txt", b"fuori\n", None, 0)])
    make_zip("backslash-dotdot.zip", car() + [("consegna\\..\\..\\fuori.txt", b"fuori\n", None, 0)])
    make_tar("symlink-out.tar.gz", car() + [("passwd", b"", tarfile.SYMTYPE, 0o777, "/etc/passwd")])
    make_tar("symlink-up.tar.gz", car() + [("su", b"", tarfile.SYMTYPE, 0o777, "."),
                                           ("fuori", b"", tarfile.SYMTYPE, 0o777, "su/../..")])
    # A link to the folder beside the destination ("accanto"), then a file through it.
    make_tar("through-link.tar.gz", [("esce", b"", tarfile.SYMTYPE, 0o777, "../accanto"),
                                     ("esce/fuori.txt", b"fuori\n")] + car())
    make_tar("hardlink-out.tar.gz", car() + [("passwd", b"", tarfile.LNKTYPE, 0o644, "/etc/passwd")])
    make_zip("symlink-out.zip", car() + [("passwd", b"../../../etc/passwd", stat.S_IFLNK | 0o777)])
    # What is not a file.
    make_tar("fifo.tar.gz", car() + [("tubo", b"", tarfile.FIFOTYPE)])
    make_zip("fifo.zip", car() + [("tubo", b"", stat.S_IFIFO | 0o644)])
    make_tar("device.tar.gz", car() + [("dev/zero", b"", tarfile.CHRTYPE)])
    # Bombs: sizes true and large, sizes that lie, and too many entries.
    make_zip("bomb.zip", car() + [("zeri", bytes(100 * MiB))])
    make_tar("bomb.tar.gz", car() + [("zeri", bytes(100 * MiB))])
    lying_zip("lying.zip", 1200 * MiB, 9400)
    # A GNU long name of 150 MiB, a header that tar reads whole before the entry it names.
    make_tar("huge-header.tar.gz", [("nome", b"a" * (150 * MiB), tarfile.GNUTYPE_LONGNAME)] + car())
    make_zip("many.zip", [(f"f{i:04}.txt", b"") for i in range(1001)])
    make_tar("many.tar.gz", [(f"f{i:04}.txt", b"") for i in range(1001)])


if __name__ == "__main__":
    main()
