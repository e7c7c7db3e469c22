#!/usr/bin/env python3
"""Writes two volume files byte by byte into the folder given, independently of our own
writer: rich.cat (every kind of record, nesting, dates, comments, names in Windows-1252 and
behind the UTF-8 marker, one of them not valid UTF-8) and empty.cat (no records, no
comments). tests/cli/volume_dump_test.cpp compares what inspect prints of them with the
outputs kept beside this script."""
import struct
import sys
from pathlib import Path


def pstring(text: bytes, field: int = 0) -> bytes:
    s = bytes([len(text)]) + text
    return s + bytes(field - len(s)) if field else s


def even(b: bytes) -> bytes:
    return b + b"\0" if len(b) % 2 else b


def common(kind, level, size, comment, flags):
    # the length is filled in by record()
    return bytes([kind, level]) + struct.pack(">II", size, comment) + bytes([flags, 0])


def record(body: bytes) -> bytes:
    body = even(body)
    return struct.pack(">H", len(body) + 2) + body


def folder(level, name, count=0, size=0, comment=0, flags=0):
    return record(common(0x20, level, size, comment, flags) + struct.pack(">I", count) + pstring(name))


def document(level, name, type4, size, created, modified, comment=0, flags=0, kind=0x70,
             version=None, archive_count=None):
    # Our own volumes store the four type characters in reverse order.
    body = common(kind, level, size, comment, flags) + type4[::-1] + bytes(4)
    body += struct.pack(">HH", created, modified)
    if version is not None:
        body += struct.pack(">H", version)
    if archive_count is not None:
        body += bytes(4) + struct.pack(">I", archive_count)
    return record(body + pstring(name))


def comments(texts):
    data, index = b"", b""
    for t in texts:
        stored = even(t + b"\0")
        index += struct.pack(">I", len(data))
        data += struct.pack(">I", len(stored) + 4) + stored
    return struct.pack(">I", len(index)) + index + struct.pack(">I", len(data)) + data


def volume_file(records: bytes, comment_list: bytes, *, label, filename, name, identifier,
                files, comment):
    header = bytearray(676)
    header[0:8] = b"OX400001"
    header[8:10] = struct.pack(">H", 1)
    header[10:18] = struct.pack(">II", 676, 676 + len(records))
    header[521] = 1
    v = bytearray(154)
    v[0:2] = struct.pack(">H", 154)
    v[4:8] = struct.pack(">I", 3_000_000)  # capacity, KB
    v[8:12] = struct.pack(">I", comment)
    v[12] = 0x01  # sizes in KB
    v[16:20] = struct.pack(">I", 1_000_000)
    v[20:24] = struct.pack(">I", files)
    v[28:32] = struct.pack(">I", identifier)
    v[40:44] = struct.pack("<I", 0xABCD1234)
    v[45], v[46], v[47] = 2, 1, 5  # removable, ours, E:
    v[48:52] = struct.pack(">I", len(records))
    v[58:90] = pstring(label, 32)
    v[90:122] = pstring(filename, 32)
    v[122:154] = pstring(name, 32)
    header[522:676] = v
    return bytes(header) + records + comment_list


def main(folder_out: Path):
    day = 24106 + 19783  # 2024-03-01
    records = b"".join([
        folder(1, b"DCIM", count=3, size=130000, comment=2),
        folder(2, b"100\xC9T\xC9", count=2, size=123456 + 6544),  # Windows-1252 accents
        document(3, b"IMG_0001.JPG", b"JPG\0", 123456, day - 3, day, comment=3, flags=0x02),
        document(3, b"tab\there \x1b[31m", b"TXT\0", 6544, 0, day + 400),
        document(1, b"Setup.exe", b"EXE\0", 4_500_000, day, day, kind=0x60, version=0x1234),
        document(1, b"photos.zip", b"ZIP\0", 77, day, day, kind=0x30, archive_count=1),
        document(2, b"inside.txt", b"TXT\0", 5, day, day),
        # behind the UTF-8 marker: one valid name, one that is not UTF-8 at all
        document(1, b"\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC.txt", b"TXT\0", 1, day, day),
        document(1, b"\xEF\xBB\xBFbad\xFF\xFE.bin", b"BIN\0", 2, day, day),
    ])
    texts = [b"Le disque des photos", b"Dossier \xE0 trier", b"Plage \xE0 midi\n2e ligne",
             b"\xEF\xBB\xBF\xE2\x82\xAC et \xF0\x9F\x98\x80"]
    (folder_out / "rich.cat").write_bytes(volume_file(
        records, comments(texts), label=b"PHOTOS", filename=b"PHOTOS01.cat",
        name=b"Vacances \xE9t\xE9", identifier=1700000000, files=7, comment=1))
    (folder_out / "empty.cat").write_bytes(volume_file(
        b"", comments([]), label=b"VIDE", filename=b"VIDE.cat", name=b"VIDE",
        identifier=1700000001, files=0, comment=0))


if __name__ == "__main__":
    main(Path(sys.argv[1]))
