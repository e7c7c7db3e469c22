// Store files made byte by byte, as the format describes them, without our writer: a
// record list with its index (big-endian sizes and offsets, elements padded to an even
// length behind a length word of padded length + 4), behind the 8-byte magic.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace orvanex::test {

inline void putBE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}
inline void putLE32(std::vector<uint8_t>& b, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) b.push_back(uint8_t(v >> shift));
}

inline std::vector<uint8_t> recordListBytes(const std::vector<std::vector<uint8_t>>& elements) {
    std::vector<uint8_t> data, out;
    std::vector<uint32_t> offsets;
    for (std::vector<uint8_t> e : elements) {
        if (e.size() % 2) e.push_back(0);
        offsets.push_back(uint32_t(data.size()));
        putBE32(data, uint32_t(e.size() + 4));
        data.insert(data.end(), e.begin(), e.end());
    }
    putBE32(out, uint32_t(4 * offsets.size()));
    for (uint32_t o : offsets) putBE32(out, o);
    putBE32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The little-endian family (bookmarks, applications): LE sizes and offsets, a LE length
// word of length + 4 before each record, no padding.
inline std::vector<uint8_t> leRecordListBytes(const std::vector<std::vector<uint8_t>>& elements) {
    std::vector<uint8_t> data, out;
    std::vector<uint32_t> offsets;
    for (const std::vector<uint8_t>& e : elements) {
        offsets.push_back(uint32_t(data.size()));
        putLE32(data, uint32_t(e.size() + 4));
        data.insert(data.end(), e.begin(), e.end());
    }
    putLE32(out, uint32_t(4 * offsets.size()));
    for (uint32_t o : offsets) putLE32(out, o);
    putLE32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A bookmarks file of groups (identifier, parent, name), each at its full 264 bytes.
inline std::vector<uint8_t> bookmarksFileBytes(const std::vector<std::vector<uint8_t>>& groups) {
    std::vector<uint8_t> out = {'O', 'R', 'V', '4', 'P', 'e', 'r', 's'};
    std::vector<std::vector<uint8_t>> full = groups;
    for (auto& g : full) g.resize(264, 0);
    for (const auto& list : {leRecordListBytes(full), leRecordListBytes({})})
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

// (identifier, parent, name) elements: LE32 id, LE32 parent, length byte, characters.
inline std::vector<uint8_t> treeElement(int32_t id, int32_t parent, const std::string& name) {
    std::vector<uint8_t> e;
    putLE32(e, uint32_t(id));
    putLE32(e, uint32_t(parent));
    e.push_back(uint8_t(name.size()));
    e.insert(e.end(), name.begin(), name.end());
    return e;
}

struct HandMark {
    int32_t id, parent;
    std::string name;
};
struct HandLink {
    int32_t volume, itemKey, mark;
};

inline std::vector<uint8_t> marksFileBytes(const std::vector<HandMark>& marks,
                                           const std::vector<HandLink>& links) {
    std::vector<uint8_t> out = {'O', 'R', 'V', '4', 'M', 'a', 'r', 'K'};
    std::vector<std::vector<uint8_t>> m, l;
    for (const HandMark& k : marks) m.push_back(treeElement(k.id, k.parent, k.name));
    for (const HandLink& k : links) {
        std::vector<uint8_t> e;
        putLE32(e, uint32_t(k.volume));
        putLE32(e, uint32_t(k.itemKey));
        putLE32(e, uint32_t(k.mark));
        l.push_back(e);
    }
    for (const auto& list : {recordListBytes(m), recordListBytes(l)})
        out.insert(out.end(), list.begin(), list.end());
    return out;
}

}  // namespace orvanex::test
