#include "browser/level_sort.h"

#include <algorithm>
#include <array>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

bool carriesNoDate(uint8_t kind) {
    return kind == kKindVolume || kind == kKindFolder;
}

// One element as the sort sees it: its keys, then its position before the sort, so that
// equal keys keep their order and every entry differs from every other.
struct SortEntry {
    uint64_t k0 = 0;
    uint64_t k1 = 0;
    uint32_t k2 = 0;
    uint32_t index = 0;
};

bool sameKeys(const SortEntry& a, const SortEntry& b) {
    return a.k0 == b.k0 && a.k1 == b.k1 && a.k2 == b.k2;
}

bool before(const SortEntry& a, const SortEntry& b) {
    if (a.k0 != b.k0) return a.k0 < b.k0;
    if (a.k1 != b.k1) return a.k1 < b.k1;
    if (a.k2 != b.k2) return a.k2 < b.k2;
    return a.index < b.index;
}

// The order ComparePString gives names, as bytes compared without sign. Each character
// weighs its rank among the weights a Windows-1252 character can have (its folded byte as
// a signed value), from 1; the end of a name weighs 0, below every character. A character
// Windows-1252 cannot hold weighs more than all of those: it gets kBeyond and the key ends
// there, since such characters still differ among themselves.
class NameRanks {
  public:
    NameRanks() {
        std::array<bool, 256> used{};
        for (int c = 0; c < 256; ++c) used[size_t(weight(uint8_t(c)) + 128)] = true;
        uint8_t rank = 0;
        for (size_t w = 0; w < 256; ++w)
            if (used[w]) ofWeight_[w] = ++rank;
        beyond_ = uint8_t(rank + 1);  // the folded letters leave room below 255
        for (int c = 0; c < 256; ++c)
            ofByte_[size_t(c)] = ofWeight_[size_t(weight(uint8_t(c)) + 128)];
    }
    uint8_t ofByte(uint8_t c) const { return ofByte_[c]; }
    uint8_t ofWeight(int32_t w) const {
        return w >= -128 && w <= 127 ? ofWeight_[size_t(w + 128)] : beyond_;
    }
    uint8_t beyond() const { return beyond_; }

  private:
    static int weight(uint8_t c) { return static_cast<int8_t>(FoldChar(c)); }
    std::array<uint8_t, 256> ofByte_{};
    std::array<uint8_t, 256> ofWeight_{};
    uint8_t beyond_ = 0;
};

const NameRanks& nameRanks() {
    static const NameRanks ranks;
    return ranks;
}

// 19 characters of a name in k0 (7, below the folder bit), k1 (8) and k2 (4): most names
// differ within the first 19, the others are told apart further on (EqualKeys).
constexpr size_t kKeyChars = 19;

void packKey(const std::array<uint8_t, kKeyChars>& r, SortEntry& e) {
    for (size_t i = 0; i < 7; ++i) e.k0 = (e.k0 << 8) | r[i];
    for (size_t i = 7; i < 15; ++i) e.k1 = (e.k1 << 8) | r[i];
    for (size_t i = 15; i < kKeyChars; ++i) e.k2 = (e.k2 << 8) | r[i];
}

// Windows-1252 bytes, one character each.
void setPlainKey(std::string_view bytes, SortEntry& e) {
    const NameRanks& ranks = nameRanks();
    std::array<uint8_t, kKeyChars> r{};
    const size_t n = std::min(bytes.size(), kKeyChars);
    for (size_t i = 0; i < n; ++i) r[i] = ranks.ofByte(uint8_t(bytes[i]));
    packKey(r, e);
}

void setNameKey(std::string_view name, SortEntry& e) {
    if (!isRawStoredText(name)) return setPlainKey(name, e);
    const NameRanks& ranks = nameRanks();
    std::array<uint8_t, kKeyChars> r{};
    std::array<int32_t, kKeyChars> weights;
    const size_t n = markedNameWeights(name, weights.data(), kKeyChars);
    for (size_t i = 0; i < n; ++i) {
        r[i] = ranks.ofWeight(weights[i]);
        if (r[i] == ranks.beyond()) break;
    }
    packKey(r, e);
}

uint64_t signedOrder(int64_t v) {
    return uint64_t(v) ^ (uint64_t{1} << 63);
}

SortEntry entryFor(const SortFields& f, int16_t sortType, uint32_t index) {
    SortEntry e;
    e.index = index;
    const uint64_t notFolder = f.folder ? 0 : 1;  // folders first, whatever the order
    if (sortType == kSortName) {
        setNameKey(f.name, e);
        e.k0 |= notFolder << 63;
        return e;
    }
    e.k0 = notFolder;
    switch (sortType) {
        case kSortDate: e.k1 = ~signedOrder(f.date); break;  // newest first
        case kSortSize: e.k1 = f.size; break;
        case kSortType: e.k1 = signedOrder(f.typeCode); break;
        case kSortFree: e.k1 = f.freeSpace; break;
        case kSortFiles: e.k1 = f.files; break;
        case kSortEntry:
        default: e.k1 = signedOrder(f.order); break;
    }
    return e;
}

// Puts in order the runs of names that agree on their whole key and may still differ: plain
// names on their next characters, a key's worth at a time, so that a folder of names with a
// long common start costs a few more passes rather than a comparison of whole names for
// each step of the sort; a run with a marked name on all its characters at once.
class EqualKeys {
  public:
    EqualKeys(std::vector<SortEntry>& entries, const std::vector<LevelElement>& elements,
              const SortFieldsOf& fieldsOf)
        : entries_(entries), elements_(elements), fieldsOf_(fieldsOf) {}

    void settle() { settleRuns(0, entries_.size(), 0); }

  private:
    // A key that ends on a character, or holds one Windows-1252 cannot hold, does not
    // hold the whole name.
    static bool mayDiffer(const SortEntry& e) {
        if ((e.k2 & 0xFF) != 0) return true;
        const uint8_t beyond = nameRanks().beyond();
        for (int shift = 0; shift < 56; shift += 8)
            if (uint8_t(e.k0 >> shift) == beyond) return true;
        for (int shift = 0; shift < 64; shift += 8)
            if (uint8_t(e.k1 >> shift) == beyond) return true;
        for (int shift = 0; shift < 32; shift += 8)
            if (uint8_t(e.k2 >> shift) == beyond) return true;
        return false;
    }

    void settleRuns(size_t start, size_t end, size_t offset) {
        for (size_t i = start; i < end;) {
            size_t j = i + 1;
            while (j < end && sameKeys(entries_[i], entries_[j])) ++j;
            if (j - i > 1 && mayDiffer(entries_[i])) settleRun(i, j, offset);
            i = j;
        }
    }

    void settleRun(size_t start, size_t end, size_t offset) {
        std::vector<std::pair<std::string_view, uint32_t>> names;
        names.reserve(end - start);
        bool marked = false;
        for (size_t i = start; i < end; ++i) {
            names.emplace_back(fieldsOf_(elements_[entries_[i].index]).name, entries_[i].index);
            marked = marked || isRawStoredText(names.back().first);
        }
        if (marked) {
            std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
                const int c = ComparePString(a.first, b.first);
                return c != 0 ? c < 0 : a.second < b.second;
            });
            for (size_t i = start; i < end; ++i) entries_[i].index = names[i - start].second;
            return;
        }
        // Plain names: the run agrees on the characters before `offset` + kKeyChars.
        offset += kKeyChars;
        const uint64_t folderBit = entries_[start].k0 & (uint64_t{1} << 63);
        for (size_t i = start; i < end; ++i) {
            const std::string_view name = names[i - start].first;
            SortEntry& e = entries_[i];
            e = SortEntry{};
            e.index = names[i - start].second;
            setPlainKey(name.substr(std::min(offset, name.size())), e);
            e.k0 |= folderBit;
        }
        std::sort(entries_.begin() + std::ptrdiff_t(start), entries_.begin() + std::ptrdiff_t(end),
                  before);
        settleRuns(start, end, offset);
    }

    std::vector<SortEntry>& entries_;
    const std::vector<LevelElement>& elements_;
    const SortFieldsOf& fieldsOf_;
};

}  // namespace

SortFields sortFields(const ItemInfo& info, int64_t order) {
    SortFields f;
    const uint8_t kind = info.kind();
    f.folder = kind == kKindFolder;
    f.name = info.name.view();
    f.date = carriesNoDate(kind) ? 0 : info.modifiedTime();
    f.size = info.sizeBytes();
    f.typeCode = carriesNoDate(kind) ? 0 : int32_t(info.typeCode);
    f.freeSpace =
        kind == kKindVolume ? decodeStoredSize(info.freeSpace, info.flags & vf::kFlagSizeInKb) : 0;
    f.files = info.count;
    f.order = order;
    return f;
}

bool recordSortFields(const VolumeReader& reader, SortFields& out, bool* masked) {
    // What decodeItemInfo reads, and what it fails on, with the name left in the record.
    out = SortFields{};
    out.order = reader.cursor();
    const uint8_t* p = reader.currentRecord();  // its whole length is inside the records
    if (!p) return false;
    const uint16_t length = loadBE16(p + vf::kItemLength);
    const uint8_t kind = p[vf::kItemKind] & 0x70;
    const bool inKb = p[vf::kItemFlags] & vf::kFlagSizeInKb;
    if (masked) *masked = isMaskedState(p[vf::kItemState]);
    if (kind == kKindVolume && length >= vf::kVolumeRecordSize) {
        // A damaged length byte must not read into the next field.
        out.name = {reinterpret_cast<const char*>(p + vf::kVolName + 1),
                    std::min<size_t>(p[vf::kVolName], vf::kVolNameFieldSize - 1)};
        out.size = decodeStoredSize(loadBE32(p + vf::kVolCapacity), inKb);
        out.freeSpace = decodeStoredSize(loadBE32(p + vf::kVolFree), inKb);
        out.files = loadBE32(p + vf::kVolFileCount);
        return true;
    }
    const int nameAt = itemNameOffset(kind);
    if (length % 2 != 0) return false;
    if (nameAt != 0 && (nameAt >= length || size_t{p[nameAt]} + 1 > size_t(length - nameAt)))
        return false;
    out.size = decodeStoredSize(loadBE32(p + vf::kItemSize), inKb);
    if (nameAt == 0) return true;  // a kind without a name has only the common part
    out.name = {reinterpret_cast<const char*>(p + nameAt + 1), p[nameAt]};
    if (kind == kKindFolder) {
        out.folder = true;
        out.files = loadBE32(p + vf::kFolderCount);
        return true;
    }
    out.typeCode = int32_t(loadBE32(p + vf::kFileType));
    out.date = decodeDayNumber(loadBE16(p + vf::kFileModified));
    out.files = isArchiveKind(kind) ? loadBE32(p + vf::kArchiveCount) : 1;
    return true;
}

void sortLevelElements(std::vector<LevelElement>& elements, int16_t sortType,
                       const SortFieldsOf& fieldsOf) {
    const size_t n = elements.size();
    if (n < 2) return;
    // Keys read once per element, so that comparing two elements reads no record.
    std::vector<SortEntry> entries;
    entries.reserve(n);
    for (size_t i = 0; i < n; ++i)
        entries.push_back(entryFor(fieldsOf(elements[i]), sortType, uint32_t(i)));
    std::sort(entries.begin(), entries.end(), before);
    if (sortType == kSortName) EqualKeys(entries, elements, fieldsOf).settle();
    // Put in place without a second list: each entry takes its element's key first.
    for (SortEntry& e : entries) e.k2 = uint32_t(elements[e.index].key);
    for (size_t i = 0; i < n; ++i) elements[i].key = int32_t(entries[i].k2);
}

void sortLevelElements(std::vector<LevelElement>& elements, int16_t sortType,
                       VolumeReader& reader) {
    sortLevelElements(elements, sortType, [&reader](const LevelElement& e) {
        SortFields f;
        if (reader.seek(e.key)) recordSortFields(reader, f);
        f.order = e.key;
        return f;
    });
}

}  // namespace orvanex
