#!/usr/bin/env python3
"""Writes catalog folders of the earlier volume file formats, byte by byte from their
published tables, so that the import is tested on files it did not make itself.

    make_old_catalog.py edge DIR       the edge cases: a format 3 volume in Photos naming the
                                       category Vacances (with a thumbnail store), a format 2
                                       volume, an OV25 volume
    make_old_catalog.py current DIR    a current-format volume, its marks file and its store
    make_old_catalog.py five DIR N     five format 2 volumes of N records each
    make_old_catalog.py big DIR N      one format 3 volume of N records
    make_old_catalog.py hostile DIR    format 2 volumes whose names try to leave the catalog
    make_old_catalog.py seeds DIR      one file per format, for the fuzz corpus

Layouts (all offsets from the start of the file or record):
  format 2 header, 172 bytes: 0 "CA20"; 10 u16 serial; 12 drive type; 14 BE u32 files;
    22 LE u32 capacity; 26 LE u32 free; 34 LE u32 identifier; 42 drive number; 44 label,
    76 file name, 108 volume name, 140 category: 32-byte PStrings
  format 3 header, 180 bytes: 0 "CD30"; 6, 8 two u16 of the serial; 12 drive type;
    14 BE u32 files; 22 BE u64 capacity; 30 BE u64 free; 42 LE u32 identifier;
    50 drive number; 52 label, 84 file name, 116 volume name, 148 category
  format 2/3 record: length u8; level (bits 0-5) | kind (0x40 folder, 0x80 document,
    0xC0 archive, 0x00 skipped); mark bits; masked; then
    folder 4 BE count, 8 BE size, 12 name; document 4 type, 14 BE date, 16 BE size, 20 name;
    archive 4 type, 16 BE entries, 20 BE size, 24 name; a comment PString may follow the name
  OV25: 688-byte header, the volume record in its last 170 bytes (1 kind, 2 state,
    4 capacity, 8 identifier, 20 serial, 23 drive type, 24 files, 32 free, 36 and 40 two
    fields, 42 label, 74 file name, 106 name); records: length u8, kind, state, mark bits,
    then folder 4 size, 8 count, 12 name; document 4 size, 8 type, 12 creator, 16 created,
    18 modified, 20 name; archive as a document then 20 u32, 24 entries, 28 name;
    application as a document then 20 version, 22 name
  thumbnail store: 46-byte header, volume identifier BE at 10
  current volume file: 676-byte header "OX40" "0001", block table, the 154-byte volume
    record at 522; records with BE u16 lengths; the comment list (BE framed list)
  marks file: "ORV4" "MarK", then the mark list and the link list, each a BE framed list
"""
import os
import struct
import sys
import tempfile


def pstr(text, width=None):
    b = text if isinstance(text, bytes) else text.encode("cp1252")
    out = bytes([len(b)]) + b
    if width is not None:
        out = out.ljust(width, b"\0")[:width]
    return out


def old_record(kind, level, marks=0, masked=0, fields=b"", name="", comment=None):
    body = bytes([0, level | kind, marks, masked]) + fields + pstr(name)
    if comment is not None:
        body += pstr(comment)
    return bytes([len(body)]) + body[1:]


def old_folder(level, name, count=0, size=0, **kw):
    return old_record(0x40, level, fields=struct.pack(">II", count, size), name=name, **kw)


def old_document(level, name, type_code=b"JPG\0", date=0, size=0, **kw):
    fields = type_code + bytes(6) + struct.pack(">HI", date, size)
    return old_record(0x80, level, fields=fields, name=name, **kw)


def old_archive(level, name, type_code=b"ZIP\0", entries=0, size=0, **kw):
    fields = type_code + bytes(8) + struct.pack(">II", entries, size)
    return old_record(0xC0, level, fields=fields, name=name, **kw)


def format2(ident, label, file_name, name, category, files, capacity, free, serial=0x1234,
            drive_type=2, drive=1):
    h = bytearray(172)
    h[0:4] = b"CA20"
    h[10:12] = struct.pack("<H", serial)
    h[12] = drive_type
    h[14:18] = struct.pack(">I", files)
    h[22:26] = struct.pack("<I", capacity)
    h[26:30] = struct.pack("<I", free)
    h[34:38] = struct.pack("<I", ident)
    h[42] = drive
    h[44:76] = pstr(label, 32)
    h[76:108] = pstr(file_name, 32)
    h[108:140] = pstr(name, 32)
    h[140:172] = pstr(category, 32)
    return bytes(h)


def format3(ident, label, file_name, name, category, files, capacity, free, a=0x1122,
            b=0x3344, drive_type=5, drive=4):
    h = bytearray(180)
    h[0:4] = b"CD30"
    h[6:8] = struct.pack(">H", a)
    h[8:10] = struct.pack(">H", b)
    h[12] = drive_type
    h[14:18] = struct.pack(">I", files)
    h[22:30] = struct.pack(">Q", capacity)
    h[30:38] = struct.pack(">Q", free)
    h[42:46] = struct.pack("<I", ident)
    h[50] = drive
    h[52:84] = pstr(label, 32)
    h[84:116] = pstr(file_name, 32)
    h[116:148] = pstr(name, 32)
    h[148:180] = pstr(category, 32)
    return bytes(h)


def ov25(ident, label, file_name, name, files, capacity, free, kind=0):
    h = bytearray(688)
    h[0:4] = b"OV25"
    v = bytearray(170)
    v[1] = kind
    v[2] = 0
    v[4:8] = struct.pack(">I", capacity)
    v[8:12] = struct.pack(">I", ident)
    v[20:23] = b"\x12\x34\x56"
    v[23] = 3
    v[24:28] = struct.pack(">I", files)
    v[32:36] = struct.pack(">I", free)
    v[36:40] = struct.pack(">I", 0x01020304)
    v[40:42] = struct.pack(">H", 0x0506)
    v[42:74] = pstr(label, 32)
    v[74:106] = pstr(file_name, 32)
    v[106:138] = pstr(name, 32)
    h[518:688] = v
    return bytes(h)


def ov25_record(kind, level, fields, name, marks=0, comment=None):
    body = bytes([0, kind, level, marks]) + fields + pstr(name)
    if comment is not None:
        body += pstr(comment)
    return bytes([len(body)]) + body[1:]


def store_header(ident, pictures):
    h = bytearray(46)
    h[0:2] = b"\x12\x34"  # the earlier stores' own magic is not known; only 10 is read
    h[2:6] = struct.pack(">I", pictures)
    h[10:14] = struct.pack(">I", ident)
    return bytes(h)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


# ---- Current format, from the volume file and marks file tables ---------------------------

def framed_list(elements):
    index, data = b"", b""
    for e in elements:
        if len(e) % 2:
            e += b"\0"
        index += struct.pack(">I", len(data))
        data += struct.pack(">I", len(e) + 4) + e
    return struct.pack(">I", len(index)) + index + struct.pack(">I", len(data)) + data


def current_record(kind, level, size, name, count=0, type_code=b"\0GPJ", comment=0, flags=0):
    n = pstr(name)
    if kind == 0x20:
        body = struct.pack(">I", count) + n
    else:
        body = type_code + bytes(8) + n
    rec = struct.pack(">BBIIBB", kind, level, size, comment, flags, 0) + body
    length = (len(rec) + 2 + 1) & ~1
    return struct.pack(">H", length) + rec.ljust(length - 2, b"\0")


def current_volume(ident, name, records, comments):
    block = b"".join(records)
    h = bytearray(676)
    h[0:8] = b"OX400001"
    h[8:10] = struct.pack(">H", 1)
    h[10:18] = struct.pack(">II", 676, 676 + len(block))
    h[521] = 1
    v = bytearray(154)
    v[0:2] = struct.pack(">H", 154)
    v[20:24] = struct.pack(">I", len(records))
    v[28:32] = struct.pack(">I", ident)
    v[46] = 1
    v[47] = 3
    v[48:52] = struct.pack(">I", len(block))
    v[58:90] = pstr(name.upper(), 32)
    v[90:122] = pstr(name.upper() + ".cat", 32)
    v[122:154] = pstr(name, 32)
    h[522:676] = v
    return bytes(h) + block + framed_list([c.encode("cp1252") + b"\0" for c in comments])


def marks_file(marks, links):
    mark_elems = [struct.pack("<ii", i, p) + pstr(n) for i, p, n in marks]
    link_elems = [struct.pack("<iii", v, k, m) for v, k, m in sorted(links, key=lambda l: (l[2], l[0], l[1]))]
    return b"ORV4MarK" + framed_list(mark_elems) + framed_list(link_elems)


# ---- Scenarios ----------------------------------------------------------------------------

def edge(out):
    vac = (old_folder(1, "Plage", count=2, size=3000, marks=0b101) +
           old_document(2, "mer.jpg", date=24106 + 10000, size=1000, comment="Belle vue") +
           old_document(2, "sable.gif", type_code=b"GIF\0", size=2000, masked=1) +
           bytes([4, 0x00, 0, 0]) +  # a record of kind 0: skipped
           old_archive(1, "photos.zip", entries=7, size=4096))
    write(os.path.join(out, "Photos", "VAC.CAT"),
          format3(0x5F000003, "VACANCES", "VAC3.cat", "Vacances 98", "Vacances", 3,
                  5000000000, 1000000000) + vac)
    write(os.path.join(out, "Photos", "VAC.IMG"), store_header(0x5F000003, 2) + bytes(64))
    old2 = (old_document(1, "lettre.txt", type_code=b"TXT\0", size=10, comment="A relire") +
            old_document(1, "note.txt", type_code=b"TXT\0", size=20))
    write(os.path.join(out, "OLD2.CAT"),
          format2(0x3A000002, "ARCHIVES", "ARCH0001.cat", "Archives", "", 2, 1440000, 1000) +
          old2)
    mac = (ov25_record(0x20, 1, struct.pack(">II", 500, 1), "Applications") +
           ov25_record(0x60, 2, struct.pack(">I", 500) + b"APPLMSWD" + struct.pack(">HHH", 30000, 30001, 0x1200),
                       b"Word \x8e", marks=0b10, comment="abc"))
    write(os.path.join(out, "MAC.OV25"),
          ov25(0x7B000025, "MACDISK", b"Disque \x8ee", "Mac Disk", 1, 800, 10, kind=8) + mac)


def current(out):
    ident = 0x60000004
    recs = [current_record(0x20, 1, 300, "DCIM", count=1),
            current_record(0x70, 2, 300, "IMG_1.JPG", comment=1, flags=2)]
    write(os.path.join(out, "PHOTOS01.cat"), current_volume(ident, "Photos", recs, ["Soleil"]))
    store = bytearray(store_header(ident, 0))
    store[0:2] = b"\x34\x56"
    write(os.path.join(out, "PHOTOS01.img"), bytes(store) + struct.pack(">I", 0))
    write(os.path.join(out, "Orvanex.mark"),
          marks_file([(1, 0, "Famille"), (2, 1, "Enfants"), (3, 0, "Travail")],
                     [(ident, 24, 2), (ident, -1, 3), (12345, 0, 1)]))


def five(out, n):
    for v in range(5):
        recs = b"".join(old_document(1, "f%05d.txt" % i, type_code=b"TXT\0", size=i) for i in range(n))
        write(os.path.join(out, "V%d.CAT" % (v + 1)),
              format2(0x40000000 + v, "VOL%d" % (v + 1), "VOL%d.cat" % (v + 1), "Vol %d" % (v + 1),
                      "", n, 1000, 10) + recs)


def big(out, n):
    parts = []
    per_folder = 1000
    for i in range(n):
        if i % per_folder == 0:
            parts.append(old_folder(1, "dossier%04d" % (i // per_folder), count=per_folder - 1))
        else:
            parts.append(old_document(2, "photo%06d.jpg" % i, size=i, marks=i & 3,
                                      comment="vue %d" % i if i % 50 == 0 else None))
    write(os.path.join(out, "BIG.CAT"),
          format3(0x5E000000, "GRAND", "GRAND.cat", "Grand", "", n, 10**10, 10**9) + b"".join(parts))


def hostile(out):
    doc = old_document(1, "a.txt", size=1)
    for i, (file_name, category) in enumerate([("..", ""), ("/", ""), ("\\", ""),
                                               ("ok.cat", ".."), ("ok.cat", "/"),
                                               ("ok.cat", "\\"), ("a/../../x.cat", "..\\..")]):
        write(os.path.join(out, "H%d.CAT" % i),
              format2(0x41000000 + i, "H", file_name, "H", category, 1, 10, 1) + doc)


def seeds(out):
    with tempfile.TemporaryDirectory() as made:
        edge(made)
        for rel, name in [("Photos/VAC.CAT", "format3"), ("OLD2.CAT", "format2"),
                          ("MAC.OV25", "ov25")]:
            with open(os.path.join(made, rel), "rb") as f:
                write(os.path.join(out, name), f.read())
    write(os.path.join(out, "zero_length"),
          format2(1, "Z", "Z.cat", "Z", "", 1, 1, 1) + old_document(1, "a") + bytes([0, 0x41, 0, 0]))


def main():
    what, out = sys.argv[1], sys.argv[2]
    n = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    {"edge": lambda: edge(out), "current": lambda: current(out), "five": lambda: five(out, n),
     "big": lambda: big(out, n), "hostile": lambda: hostile(out), "seeds": lambda: seeds(out)}[what]()


if __name__ == "__main__":
    main()
