#!/usr/bin/env python3
"""An independent reader of volume files and marks files, for the tests: it reads the
offsets as the formats lay them out, without any of the program's own code, and prints
what it found as JSON.

  read_bytes.py volume FILE.cat   header bytes 525/530/534, every record by name, comments (hex)
  read_bytes.py marks FILE        marks (id, parent, name) and links (volume, key, mark)
  read_bytes.py bookmarks FILE    groups (id, parent, name, record size) and bookmarks
  read_bytes.py applications FILE the 804-byte application records, every field
"""
import json
import struct
import sys


def be16(d, p):
    return struct.unpack_from(">H", d, p)[0]


def be32(d, p):
    return struct.unpack_from(">I", d, p)[0]


def record_list(d, p):
    """A record list with its index: index size, offsets, data size, data. Returns the
    elements (their bytes, padding included) and the offset after the list."""
    index_size = be32(d, p)
    p += 4
    offsets = [be32(d, p + 4 * i) for i in range(index_size // 4)]
    p += index_size
    data_size = be32(d, p)
    p += 4
    data = d[p:p + data_size]
    assert len(data) == data_size, "list cut short"
    elements = []
    for off in offsets:
        length = be32(data, off)  # the padded element plus its length word
        elements.append(data[off + 4:off + length])
    return elements, p + data_size


NAME_AT = {0x20: 18, 0x30: 34, 0x40: 34, 0x60: 28, 0x70: 26}


def volume(path):
    d = open(path, "rb").read()
    assert d[0:8] == b"OX400001"
    size = be32(d, 570)
    out = {"h525": d[525], "h530": be32(d, 530), "h534": d[534], "recordsSize": size,
           "blocks": [be32(d, 10 + 4 * k) for k in range(be16(d, 8) + 1)],
           "records": {}, "comments": []}
    p = 676
    while p < 676 + size:
        length = be16(d, p)
        if length == 0:
            break
        at = NAME_AT[d[p + 2] & 0x70]
        name = d[p + at + 1:p + at + 1 + d[p + at]].decode("cp1252", "replace")
        out["records"][name] = {"key": p - 676, "length": length, "state": d[p + 3],
                                "flags": d[p + 12], "comment": be32(d, p + 8)}
        p += length
    comments, end = record_list(d, 676 + size)
    assert end == len(d), "bytes after the comment list"
    out["comments"] = [c.split(b"\0")[0].hex() for c in comments]
    print(json.dumps(out))


def marks(path):
    d = open(path, "rb").read()
    assert d[0:8] == b"ORV4MarK"
    mark_list, p = record_list(d, 8)
    link_list, p = record_list(d, p)
    assert p == len(d)
    out = {"marks": [], "links": []}
    for m in mark_list:
        mid, parent = struct.unpack_from("<ii", m, 0)
        out["marks"].append({"id": mid, "parent": parent,
                             "name": m[9:9 + m[8]].decode("cp1252")})
    for l in link_list:
        v, k, m = struct.unpack_from("<iii", l, 0)
        out["links"].append([v, k, m])
    print(json.dumps(out))


def le_record_list(d, p):
    """A list as the bookmarks file writes it, every word little-endian: index size,
    offsets, data size, then each element behind its length word (element + 4)."""
    index_size = struct.unpack_from("<I", d, p)[0]
    p += 4
    offsets = list(struct.unpack_from("<%dI" % (index_size // 4), d, p))
    p += index_size
    data_size = struct.unpack_from("<I", d, p)[0]
    p += 4
    data = d[p:p + data_size]
    assert len(data) == data_size, "list cut short"
    elements = []
    for off in offsets:
        length = struct.unpack_from("<I", data, off)[0]
        elements.append(data[off + 4:off + length])
    return elements, p + data_size


def bookmarks(path):
    d = open(path, "rb").read()
    assert d[0:8] == b"ORV4Pers"
    group_list, p = le_record_list(d, 8)
    bookmark_list, p = le_record_list(d, p)
    assert p == len(d)
    out = {"groups": [], "bookmarks": []}
    for g in group_list:
        gid, parent = struct.unpack_from("<ii", g, 0)
        assert not any(g[9 + g[8]:]), "group padding not zero"
        out["groups"].append({"id": gid, "parent": parent, "size": len(g),
                              "name": g[9:9 + g[8]].decode("cp1252")})
    for b in bookmark_list:
        length, kind, level, volume, key, typ, creator, group = struct.unpack_from(
            "<HBBiiIIi", b, 0)
        out["bookmarks"].append({"length": length, "size": len(b), "kind": kind,
                                 "level": level, "volume": volume, "key": key, "type": typ,
                                 "creator": creator, "group": group,
                                 "name": b[25:25 + b[24]].decode("cp1252")})
    print(json.dumps(out))


def applications(path):
    d = open(path, "rb").read()
    assert d[0:8] == b"ORV4APPL"
    records, p = le_record_list(d, 8)
    assert p == len(d)
    out = {"applications": []}

    def text(r, at):
        field = r[at:at + 261]
        assert b"\0" in field, "text without its terminator"
        end = field.index(b"\0")
        assert not any(field[end:]), "text padding not zero"
        return field[:end].decode("cp1252")

    for r in records:
        assert len(r) == 804, "record size"
        length, catalog_version, high, low, volume, key, watched = struct.unpack_from(
            "<HHIIiiB", r, 0)
        assert length == 804
        out["applications"].append({
            "catalogVersion": catalog_version, "versionHigh": high, "versionLow": low,
            "volume": volume, "key": key, "watched": watched, "path": text(r, 21),
            "description": text(r, 282), "company": text(r, 543)})
    print(json.dumps(out))


if __name__ == "__main__":
    {"volume": volume, "marks": marks, "bookmarks": bookmarks,
     "applications": applications}[sys.argv[1]](sys.argv[2])
