#!/usr/bin/env python3
"""Writes picture libraries (".lim") from the byte tables alone, for the tests and the fuzz
corpus:

    python3 make_library.py OUT_DIR

File:  magic(2) sizeIndex(1) showInfos(1) entry*
  magic 56 34: current; 00 00: old, 16-bit fields big-endian; 80 00: old, little-endian.
Current entry: length:u32 serial(4) size:u32 type(4) name:PString in 256 bytes, then the
  thumbnail record (20-byte header big-endian: size:i32 w h tw th hres vres:i16 status depth
  encoding palette:u8, then the payload); length = 272 + record length.
Old entry: length:u16 serial(4) size:u32 (big-endian in both) type(4) name:PString in 32
  bytes, L:u16 w h tw th:u16 status depth encoding palette:u8, 4 unused bytes, payload of
  L - 18 bytes.
Beside each file, NAME.json says what the entries hold, for the tests to compare.
"""
import json
import os
import struct
import sys

# 2 x 2 red pixels in layout 0: one run word, colour 0xF00 with 3 repetitions.
RED = struct.pack(">H", 0x3F00)
# 3 x 1 in layout 6: a pair (0x0F0, 0x00F) packed little-endian in 3 bytes, then 0xFFF in 2.
PACKED = bytes([0xF0, 0xF0, 0x00, 0xFF, 0x0F])
# A uniform 64 x 64 white picture in layout 3: palette word 0xFFF, 128 bytes of 32 pixels.
WHITE = struct.pack(">H", 0xFFF) + bytes([0xF8]) * 128

PICTURES = [
    # name (bytes), serial, size, type, w, h, tw, th, hres, vres, status, depth, enc, pal, payload
    dict(name="rouge.bmp".encode("cp1252"), serial=bytes([0x78, 0x56, 0x34, 0x12]),
         size=1234, type=b"\0PMB", w=40, h=40, tw=2, th=2, hres=72, vres=72, status=0,
         depth=24, enc=0, pal=0, payload=RED),
    dict(name="été à Paris.jpg".encode("cp1252"), serial=bytes([1, 2, 3, 4]), size=70000,
         type=b"\0GPJ", w=300, h=100, tw=3, th=1, hres=300, vres=300, status=0x10, depth=8,
         enc=6, pal=0, payload=PACKED),
    dict(name=b"BLANC.PNG", serial=bytes([0xAA, 0xBB, 0xCC, 0xDD]), size=5, type=b"\0GNP",
         w=64, h=64, tw=64, th=64, hres=0, vres=0, status=0, depth=1, enc=3, pal=1,
         payload=WHITE),
]


def pstring(name, field):
    return (bytes([len(name)]) + name).ljust(field, b"\0")


def record(p, hres=None, vres=None):
    h = struct.pack(">ihhhhhhBBBB", 20 + len(p["payload"]), p["w"], p["h"], p["tw"], p["th"],
                    p["hres"] if hres is None else hres, p["vres"] if vres is None else vres,
                    p["status"], p["depth"], p["enc"], p["pal"])
    return h + p["payload"]


def current_entry(p, hres=None, vres=None):
    rec = record(p, hres, vres)
    return (struct.pack(">I", 272 + len(rec)) + p["serial"] + struct.pack(">I", p["size"]) +
            p["type"] + pstring(p["name"], 256) + rec)


def old_entry(p, e):
    payload = p["payload"]
    total = 64 + len(payload)
    return (struct.pack(e + "H", total) + p["serial"] + struct.pack(">I", p["size"]) +
            p["type"] + pstring(p["name"], 32) + struct.pack(e + "H", len(payload) + 18) +
            struct.pack(e + "HHHH", p["w"], p["h"], p["tw"], p["th"]) +
            bytes([p["status"], p["depth"], p["enc"], p["pal"]]) + b"\0" * 4 + payload)


def header(magic, size_index, infos):
    return magic + bytes([size_index, infos])


def facts(p, offset, length, old=False):
    return dict(offset=offset, length=length, serial=p["serial"].hex(), size=p["size"],
                type=p["type"].hex(), name=p["name"].decode("cp1252"), width=p["w"],
                height=p["h"], thumbWidth=p["tw"], thumbHeight=p["th"],
                hres=0 if old else p["hres"], vres=0 if old else p["vres"], status=p["status"],
                depth=p["depth"], recordSize=20 + len(p["payload"]))


def library(head, entries, pictures, old=False):
    data, listed, offset = head, [], len(head)
    for e, p in zip(entries, pictures):
        listed.append(facts(p, offset, len(e), old))
        data += e
        offset += len(e)
    return data, listed


def main(out):
    os.makedirs(out, exist_ok=True)
    files = {}
    cur = [current_entry(p) for p in PICTURES]
    files["three"] = library(header(b"\x56\x34", 3, 1), cur, PICTURES)
    files["middle"] = library(header(b"\x56\x34", 3, 1), cur[1:2], PICTURES[1:2])
    files["empty"] = (b"", [])
    files["header-only"] = library(header(b"\x56\x34", 2, 0), [], [])
    # A first entry one byte shorter than a descriptor and a thumbnail header.
    files["first-291"] = (header(b"\x56\x34", 0, 0) + struct.pack(">I", 291) +
                          cur[0][4:], [])
    # The second entry says it is longer than what the file holds.
    past = bytearray(cur[1])
    struct.pack_into(">I", past, 0, len(cur[1]) + 10)
    data, listed = library(header(b"\x56\x34", 1, 0), cur[:1], PICTURES[:1])
    files["past-end"] = (data + bytes(past), listed)
    files["old-be"] = library(header(b"\0\0", 4, 1), [old_entry(p, ">") for p in PICTURES],
                              PICTURES, old=True)
    files["old-le"] = library(header(b"\x80\0", 1, 0), [old_entry(p, "<") for p in PICTURES],
                              PICTURES, old=True)
    # What copying every entry of an old library into a new one gives: current entries
    # whose thumbnail headers carry no resolution.
    files["old-copied"] = library(header(b"\x56\x34", 2, 0),
                                  [current_entry(p, 0, 0) for p in PICTURES], PICTURES,
                                  old=True)
    files["unknown-magic"] = (header(b"\x12\x34", 0, 0) + cur[0], [])
    for name, (data, listed) in files.items():
        with open(os.path.join(out, name + ".lim"), "wb") as f:
            f.write(data)
        with open(os.path.join(out, name + ".json"), "w", encoding="utf-8") as f:
            json.dump(listed, f, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
