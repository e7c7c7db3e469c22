#!/usr/bin/env python3
"""Writes the hand-made volume files of corpus/catalog_cli, byte by byte.

    python3 fuzz/catalog_cli_corpus.py fuzz/corpus/catalog_cli

level0-record-after-the-first.cat: a folder "a" (level 1) holding "x.txt", then a folder
record at level 0, which only the volume itself may have, then "y.txt" at level 1. With
that one byte set to 1 the file is whole; as it is, every reader must call it damaged.

control-characters-in-names.cat: a whole volume whose label and names hold ESC, TAB, LF,
BEL, DEL, 0x81 (a C1 control once decoded from Windows-1252), and a name marked as UTF-8
holding U+009B, a byte that is not UTF-8 and a backslash.
"""
import os
import struct
import sys


def pstring(text):
    return bytes([len(text)]) + text


def item(kind, level, body):
    # length:u16 kind:u8 state:u8 (the level) size:u32 comment:u32 flags:u8 zero:u8 body,
    # padded with one zero byte to an even length
    record = struct.pack(">BBII", kind, level, 0, 0) + b"\0\0" + body
    length = 2 + len(record)
    pad = b"\0" if length % 2 else b""
    return struct.pack(">H", length + len(pad)) + record + pad


def folder(level, name, count):
    return item(0x20, level, struct.pack(">I", count) + pstring(name))


def document(level, name):
    # type (our own volumes store it reversed), creator, created, modified, name
    return item(0x70, level, b"\0TXT" + b"\0\0\0\0" + struct.pack(">HH", 0, 0) + pstring(name))


def volume_file(records, label):
    record = bytearray(154)
    struct.pack_into(">H", record, 0, 154)  # length; kind 0 is the volume
    struct.pack_into(">I", record, 28, 1700000000)  # identifier
    record[45] = 7  # drive type: a folder
    record[46] = 1  # origin: our own
    record[47] = 3  # drive C:
    struct.pack_into(">I", record, 48, len(records))
    record[58:59 + len(label)] = pstring(label)
    record[90:96] = pstring(b"L.cat")
    record[122:123 + len(label)] = pstring(label)
    header = bytearray(676)
    header[0:8] = b"OX400001"
    struct.pack_into(">HII", header, 8, 1, 676, 676 + len(records))  # one block
    header[521] = 1
    header[522:676] = record
    # then the comment list: an empty RecordList with its index
    return bytes(header) + records + bytes(8)


FILES = {
    "level0-record-after-the-first.cat": volume_file(
        folder(1, b"a", 1) + document(2, b"x.txt") + folder(0, b"zero", 1) + document(1, b"y.txt"),
        b"L"),
    "control-characters-in-names.cat": volume_file(
        folder(1, b"e\x1b[31m\tx", 2) + document(2, b"\x81\n\x7f.txt")
        + document(2, b"\xef\xbb\xbfa\xc2\x9b\x9bz\\"),
        b"V\x1b]0;t\x07"),
}

for name, data in FILES.items():
    with open(os.path.join(sys.argv[1], name), "wb") as out:
        out.write(data)
