#!/usr/bin/env python3
"""Writes the hand-made thumbnail records of corpus/thumbnail_record, one per layout.

    python3 fuzz/thumbnail_record_corpus.py fuzz/corpus/thumbnail_record

The header is in memory order (little-endian): size, picture width and height, thumbnail
width and height, resolutions, status, depth, encoding, palette count.
"""
import os
import struct
import sys
import zlib


def record(w, h, encoding, palette_count, payload):
    header = struct.pack("<ihhhhhhBBBB", 20 + len(payload), w * 4, h * 4, w, h, 72, 72,
                         0, 24, encoding, palette_count)
    return header + payload


def lzw_literals(data):
    """Each byte as its own code after an implicit clear, then the end code."""
    codes, widths = list(data) + [257], []
    for i in range(len(codes)):
        free = 258 + max(0, i - 1)
        widths.append(9 if free < 512 else 10 if free < 1024 else 11 if free < 2048 else 12)
    acc = bits = 0
    out = bytearray()
    for code, width in zip(codes, widths):
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc)
    return bytes(out)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    white = struct.pack(">H", 0xFFF) + bytes([0xF8]) * 128
    files = {
        # 64 x 64 white: one palette colour in runs of 32, deflated.
        "white-deflated.rec": record(64, 64, 0x83, 1,
                                     struct.pack(">I", len(white)) + zlib.compress(white, 9)),
        # 3 x 1 packed pixels: a pair in three bytes, the odd pixel in two.
        "packed-odd.rec": record(3, 1, 6, 0, bytes([0x23, 0x61, 0x45, 0x89, 0x07])),
        # 17 x 1 run words: sixteen pixels, then one.
        "run-words.rec": record(17, 1, 0, 0, bytes([0xFA, 0xBC, 0x0A, 0xBC])),
        # 5 x 2, layout 5: three colours, runs of one and two.
        "palette-128.rec": record(5, 2, 5, 3, struct.pack(">HHH", 0x001, 0x0A0, 0xF00) +
                                  bytes([0x82, 0x00, 0x81, 0x02, 0x80, 0x01, 0x00, 0x00])),
        # 5 x 1 of the earlier version: layout 3 bytes as an LZW code stream.
        "lzw-palette.rec": record(5, 1, 0x13, 2,
                                  lzw_literals(bytes([0x0F, 0x00, 0x00, 0xF0, 0x10, 0x09]))),
        # A duplicate left in a cleaned store: no pixels.
        "no-pixels.rec": record(2, 2, 0x23, 1, bytes([0x0F, 0xFF, 0x18, 0x00])),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
