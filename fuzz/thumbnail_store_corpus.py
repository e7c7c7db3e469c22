#!/usr/bin/env python3
"""Writes the hand-made thumbnail stores of corpus/thumbnail_store.

    python3 fuzz/thumbnail_store_corpus.py fuzz/corpus/thumbnail_store

A store: 34 56, pictures, records, volume, volume field (big-endian u32 each), zeros to 46,
the index size, 28-byte entries (offset, key, big-endian thumbnail header), payloads.
"""
import os
import struct
import sys


def entry(offset, key, size, tw, th, encoding=0, palette=0, status=0):
    return struct.pack(">IIihhhhhhBBBB", offset, key, size, tw * 4, th * 4, tw, th, 72, 72,
                       status, 24, encoding, palette)


def store(entries, payloads, pictures=None, removed=0):
    index = b"".join(entries)
    head = struct.pack(">2sIIiI", b"\x34\x56", pictures if pictures is not None else len(entries),
                       len(payloads), 1000, 0) + b"\0\0" + bytes([removed]) + b"\0" * 25
    return head + struct.pack(">I", len(index)) + index + b"".join(payloads)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    start = 50 + 28 * 3
    words = struct.pack(">HH", 0xF0F0, 0x00F0)  # layout 0: 17 pixels of 0x0F0 then one more
    palette = struct.pack(">H", 0xFFF) + bytes([0xF8, 0xF8])  # layout 3, one colour, 64 px
    stores = {
        "three.img": store([entry(start, 700, 20 + len(words), 6, 3),
                            entry(0, 760, 20, 0, 0, status=4),
                            entry(start + len(words), 800, 20 + len(palette), 8, 8, 3, 1)],
                           [words, palette]),
        "empty-entries.img": store([entry(0, 700, 0, 0, 0), entry(0, 720, 0, 0, 0)], [],
                                   pictures=2),
        "removed.img": store([entry(78, 700, 20 + len(words), 6, 3)], [words], removed=1),
    }
    for name, data in stores.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
