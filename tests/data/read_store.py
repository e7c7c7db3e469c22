#!/usr/bin/env python3
"""An independent reader of thumbnail stores, for the tests: it reads the offsets as the
store format lays them out, without any of the program's own code, and prints JSON.

  read_store.py STORE.img   header fields, every index entry with its payload (hex)
"""
import json
import struct
import sys


def main(path):
    d = open(path, "rb").read()
    assert d[0:2] == b"\x34\x56", "magic"
    pictures, records, volume, field14 = struct.unpack_from(">IIiI", d, 2)
    assert d[18:20] == b"\0\0", "bytes 18-19"
    assert d[21:46] == b"\0" * 25, "bytes 21-45"
    index_bytes = struct.unpack_from(">I", d, 46)[0]
    assert index_bytes % 28 == 0, "index size"
    entries = []
    for i in range(index_bytes // 28):
        p = 50 + 28 * i
        offset, key, size = struct.unpack_from(">IIi", d, p)
        w, h, tw, th, hres, vres = struct.unpack_from(">hhhhhh", d, p + 12)
        status, depth, encoding, palette = d[p + 24:p + 28]
        e = {"offset": offset, "key": key, "size": size, "width": w, "height": h,
             "thumbWidth": tw, "thumbHeight": th, "hres": hres, "vres": vres,
             "status": status, "depth": depth, "encoding": encoding,
             "paletteCount": palette, "payload": ""}
        if size > 20:
            assert offset >= 50 + index_bytes and offset + size - 20 <= len(d), "payload"
            e["payload"] = d[offset:offset + size - 20].hex()
        entries.append(e)
    keys = [e["key"] for e in entries]
    assert keys == sorted(keys) and len(set(keys)) == len(keys), "keys in order"
    print(json.dumps({"pictures": pictures, "records": records, "volume": volume,
                      "field14": field14, "removed": d[20], "indexBytes": index_bytes,
                      "size": len(d), "entries": entries}))


if __name__ == "__main__":
    main(sys.argv[1])
