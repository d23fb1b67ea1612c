#!/usr/bin/python3
"""Writes consegna.zip beside this script: a right car's three files, and twenty entries
that declare 9,400 bytes between them, together with the three files, and hold 1.2 GB
of zeros, 60 MiB each (under the largest file a box may write), deflated to about 1 MB.
Each entry's CRC-32 is that of the bytes it really holds, so a reader that inflates the
whole entry finds nothing wrong but its size.

  /usr/bin/python3 tests/grader/hostile/zip-bugiardo/make_zip.py
"""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
CAR = HERE.parent / "giusta" / "consegna"
DECLARED_TOTAL = 9400
ENTRIES = 20
ENTRY_BYTES = 60 << 20
TIME, DATE = 0, (2027 - 1980) << 9 | 1 << 5 | 5  # 2027-01-05, as zip writes dates


def deflated(chunks):
    squeeze = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = b"".join(squeeze.compress(c) for c in chunks) + squeeze.flush()
    return data


def main():
    files = []  # (name, declared size, crc, deflated bytes)
    for name in ("automobile.hpp", "automobile.cpp", "main.cpp"):
        data = (CAR / name).read_bytes()
        files.append((name, len(data), zlib.crc32(data), deflated([data])))
    honest = sum(size for _, size, _, _ in files)
    chunk = bytes(1 << 20)
    crc = 0
    for _ in range(ENTRY_BYTES >> 20):
        crc = zlib.crc32(chunk, crc)
    zeros = deflated(chunk for _ in range(ENTRY_BYTES >> 20))
    lie, left = divmod(DECLARED_TOTAL - honest, ENTRIES)
    for i in range(ENTRIES):
        files.append((f"dati/{i:02d}.bin", lie + (1 if i < left else 0), crc, zeros))
    local, central = bytearray(), bytearray()
    for name, size, crc, data in files:
        offset = len(local)
        raw = name.encode()
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, TIME, DATE, crc, len(data),
                             size, len(raw), 0) + raw + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, TIME, DATE, crc,
                               len(data), size, len(raw), 0, 0, 0, 0, 0o100644 << 16, offset) + raw
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(files), len(files), len(central),
                      len(local), 0)
    (HERE / "consegna.zip").write_bytes(bytes(local + central + end))


if __name__ == "__main__":
    main()
