#include "browser/level_sort.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

bool carriesNoDate(uint8_t kind) {
    return kind == kKindVolume || kind == kKindFolder;
}

// Memory for one sort. A large level's is taken from the system and given back whole when
// the sort ends, so that sorting a million elements leaves nothing behind in the
// allocator: the level itself keeps only its keys.
template <typename T>
class Scratch {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

  public:
    explicit Scratch(size_t n) : bytes_(std::max<size_t>(n, 1) * sizeof(T)) {
        if (bytes_ < kMappedFrom) {
            small_ = std::make_unique<T[]>(std::max<size_t>(n, 1));
            data_ = small_.get();
            return;
        }
        void* p =
            ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        // Taken in large pages where the system allows it: a fault for every 4 KB of a
        // sort's 50 MB costs as much as the sort itself.
        ::madvise(p, bytes_, MADV_HUGEPAGE);
        data_ = static_cast<T*>(p);
    }
    ~Scratch() {
        if (!small_) ::munmap(data_, bytes_);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    T* data() { return data_; }
    T& operator[](size_t i) { return data_[i]; }

  private:
    static constexpr size_t kMappedFrom = 256 * 1024;
    size_t bytes_;
    T* data_ = nullptr;
    std::unique_ptr<T[]> small_;
};

// One element as the sort sees it: its key as bytes compared without sign (first whether
// it is no folder, then its name or value), and which element it stands for.
constexpr size_t kKeyBytes = 20;
constexpr size_t kNameChars = kKeyBytes - 1;

struct SortEntry {
    std::array<uint8_t, kKeyBytes> key;
    uint32_t ref;  // into the origins (and names) of the sort
};

// < 0, 0, > 0 as the whole keys compare.
int compareKeys(const SortEntry& x, const SortEntry& y) {
    auto cmp = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    if (const int c = cmp(loadBE64(x.key.data()), loadBE64(y.key.data()))) return c;
    if (const int c = cmp(loadBE64(x.key.data() + 8), loadBE64(y.key.data() + 8))) return c;
    return cmp(loadBE32(x.key.data() + 16), loadBE32(y.key.data() + 16));
}

// The element an entry stands for: its key and its position before the sort, which
// orders equal keys.
struct Origin {
    int32_t key;
    uint32_t pos;
};

// Its stored name, for names that agree on a whole key.
struct NameRef {
    const char* data;
    size_t size;
    std::string_view view() const { return {data, size}; }
};

// The order ComparePString gives names, as bytes compared without sign. Each character
// weighs its rank among the weights a Windows-1252 character can have (its folded byte as
// a signed value), from 1; the end of a name weighs 0, below every character. A character
// Windows-1252 cannot hold weighs more than all of those: it gets beyond() and the key ends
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

// Windows-1252 bytes, one character each, into kNameChars key bytes.
void setPlainKey(std::string_view bytes, uint8_t* key) {
    const NameRanks& ranks = nameRanks();
    const size_t n = std::min(bytes.size(), kNameChars);
    for (size_t i = 0; i < n; ++i) key[i] = ranks.ofByte(uint8_t(bytes[i]));
    std::fill(key + n, key + kNameChars, uint8_t{0});
}

void setNameKey(std::string_view name, uint8_t* key) {
    if (!isRawStoredText(name)) return setPlainKey(name, key);
    const NameRanks& ranks = nameRanks();
    std::array<int32_t, kNameChars> weights;
    const size_t n = markedNameWeights(name, weights.data(), kNameChars);
    std::fill(key, key + kNameChars, uint8_t{0});
    for (size_t i = 0; i < n; ++i) {
        key[i] = ranks.ofWeight(weights[i]);
        if (key[i] == ranks.beyond()) break;
    }
}

uint64_t signedOrder(int64_t v) {
    return uint64_t(v) ^ (uint64_t{1} << 63);
}

// How many key bytes a sort type uses: the folder byte, then a name or a 64-bit value.
size_t keyBytes(int16_t sortType) {
    return sortType == kSortName ? kKeyBytes : 9;
}

void setEntry(const SortFields& f, int16_t sortType, uint32_t ref, SortEntry& e) {
    e.key = {};
    e.ref = ref;
    e.key[0] = f.folder ? 0 : 1;  // folders first, whatever the order
    uint64_t value = 0;
    switch (sortType) {
        case kSortName: setNameKey(f.name, &e.key[1]); return;
        case kSortDate: value = ~signedOrder(f.date); break;  // newest first
        case kSortSize: value = f.size; break;
        case kSortType: value = signedOrder(f.typeCode); break;
        case kSortFree: value = f.freeSpace; break;
        case kSortFiles: value = f.files; break;
        case kSortEntry:
        default: value = signedOrder(f.order); break;
    }
    storeBE64(&e.key[1], value);
}

// What one sort works on: an entry per element, where each stands for, and for a sort by
// name the names.
struct SortWork {
    SortWork(size_t n, int16_t sortType)
        : entries(n),
          origins(n),
          names(sortType == kSortName ? n : 0),
          byName(sortType == kSortName) {}
    Scratch<SortEntry> entries;
    Scratch<Origin> origins;
    Scratch<NameRef> names;
    bool byName;
};

// Sorts entries on their key bytes, then on their elements' positions. Most significant
// byte first, because the names of a large folder share long beginnings ("IMG_0",
// "Screenshot 2024-"): bytes all the entries of a bucket share cost one pass and no move.
// Names that agree on a whole key are keyed again on their next characters, so that the
// cost follows how far names agree rather than the number of comparisons. Each pass moves
// a bucket from one of two buffers into the other; a finished run goes back home.
class EntrySorter {
  public:
    EntrySorter(SortWork& work, SortEntry* scratch, size_t keyBytes)
        : e_(work.entries.data()),
          tmp_(scratch),
          origins_(work.origins.data()),
          names_(work.byName ? work.names.data() : nullptr),
          keyBytes_(keyBytes) {}

    void sort(size_t n) {
        n_ = n;
        sortRange(e_, n, 0, 0);
    }

  private:
    static constexpr size_t kSmall = 64;

    uint32_t pos(const SortEntry& e) const { return origins_[e.ref].pos; }
    // The same range in the other buffer.
    bool atHome(const SortEntry* a) const { return a >= e_ && a < e_ + n_; }
    SortEntry* other(SortEntry* a) const { return atHome(a) ? tmp_ + (a - e_) : e_ + (a - tmp_); }
    void bringHome(SortEntry* a, size_t n) const {
        if (!atHome(a) && n != 0) std::memcpy(other(a), a, n * sizeof(SortEntry));
    }

    // The n entries at `a` agree on the key bytes before `depth`; their keys hold the
    // names' characters from `window` on.
    void sortRange(SortEntry* a, size_t n, size_t depth, size_t window) {
        for (;;) {
            if (n < 2) return bringHome(a, n);
            if (depth == keyBytes_) return equalKeys(a, n, window);
            if (n <= kSmall) return sortSmall(a, n, window);
            std::array<uint32_t, 256> count{};
            for (size_t i = 0; i < n; ++i) ++count[a[i].key[depth]];
            if (count[a[0].key[depth]] == n) {
                depth += sharedBytes(a, n, depth);
                continue;
            }
            std::array<uint32_t, 256> next;
            uint32_t sum = 0;
            for (size_t b = 0; b < 256; ++b) next[b] = std::exchange(sum, sum + count[b]);
            SortEntry* t = other(a);
            for (size_t i = 0; i < n; ++i) t[next[a[i].key[depth]]++] = a[i];
            size_t begin = 0;
            for (size_t b = 0; b < 256; ++b) {
                if (count[b] != 0) sortRange(t + begin, count[b], depth + 1, window);
                begin += count[b];
            }
            return;
        }
    }

    // How many key bytes from `depth` on all the entries share (at least one).
    size_t sharedBytes(const SortEntry* a, size_t n, size_t depth) const {
        size_t shared = keyBytes_ - depth;
        const uint8_t* first = a[0].key.data() + depth;
        for (size_t i = 1; i < n && shared > 1; ++i) {
            const uint8_t* key = a[i].key.data() + depth;
            shared = size_t(std::mismatch(first, first + shared, key).first - first);
        }
        return std::max<size_t>(shared, 1);
    }

    void sortSmall(SortEntry* a, size_t n, size_t window) {
        std::sort(a, a + n, [this](const SortEntry& x, const SortEntry& y) {
            const int c = compareKeys(x, y);
            return c != 0 ? c < 0 : pos(x) < pos(y);
        });
        if (names_) {
            for (size_t i = 0; i < n;) {
                size_t j = i + 1;
                while (j < n && a[i].key == a[j].key) ++j;
                // Settled in place; the whole bucket goes home below.
                if (j - i > 1 && mayDiffer(a[i])) settleNames(a + i, j - i, window, false);
                i = j;
            }
        }
        bringHome(a, n);
    }

    // Equal keys in their previous order. A sort by the number of files puts a million
    // documents of one folder in one run: counted out by position rather than compared.
    void sortByPosition(SortEntry* a, size_t n) {
        if (n <= 256) {
            std::sort(a, a + n,
                      [this](const SortEntry& x, const SortEntry& y) { return pos(x) < pos(y); });
            return bringHome(a, n);
        }
        // The keys are done with: each takes its position, so that the passes read no
        // other memory.
        for (size_t i = 0; i < n; ++i) storeBE32(a[i].key.data(), pos(a[i]));
        SortEntry* from = a;
        for (size_t byte = 4; byte-- > 0;) {
            std::array<uint32_t, 256> next{};
            for (size_t i = 0; i < n; ++i) ++next[from[i].key[byte]];
            if (next[from[0].key[byte]] == n) continue;
            uint32_t sum = 0;
            for (uint32_t& c : next) c = std::exchange(sum, sum + c);
            SortEntry* to = other(from);
            for (size_t i = 0; i < n; ++i) to[next[from[i].key[byte]]++] = from[i];
            from = to;
        }
        bringHome(from, n);
    }

    // A key that ends on a character, or holds one Windows-1252 cannot hold, does not
    // hold the whole name.
    bool mayDiffer(const SortEntry& e) const {
        if (!names_) return false;
        if (e.key[kKeyBytes - 1] != 0) return true;
        const uint8_t beyond = nameRanks().beyond();
        return std::find(e.key.begin() + 1, e.key.end(), beyond) != e.key.end();
    }

    void equalKeys(SortEntry* a, size_t n, size_t window) {
        if (!mayDiffer(a[0])) return sortByPosition(a, n);
        settleNames(a, n, window, true);
    }

    // Names that agree on a whole key. `home`: the run goes home when settled.
    void settleNames(SortEntry* a, size_t n, size_t window, bool home) {
        bool marked = false;
        for (size_t i = 0; i < n && !marked; ++i) marked = isRawStoredText(names_[a[i].ref].view());
        if (marked) {
            std::sort(a, a + n, [this](const SortEntry& x, const SortEntry& y) {
                const int c = ComparePString(names_[x.ref].view(), names_[y.ref].view());
                return c != 0 ? c < 0 : pos(x) < pos(y);
            });
            if (home) bringHome(a, n);
            return;
        }
        // Plain names: they agree on every character before window + kNameChars.
        window += kNameChars;
        for (size_t i = 0; i < n; ++i) {
            const std::string_view name = names_[a[i].ref].view();
            setPlainKey(name.substr(std::min(window, name.size())), &a[i].key[1]);
        }
        if (home) return sortRange(a, n, 1, window);
        // A run inside a small bucket: sorted where it is, whichever buffer that is.
        std::sort(a, a + n, [this](const SortEntry& x, const SortEntry& y) {
            const int c = compareKeys(x, y);
            return c != 0 ? c < 0 : pos(x) < pos(y);
        });
        for (size_t i = 0; i < n;) {
            size_t j = i + 1;
            while (j < n && a[i].key == a[j].key) ++j;
            if (j - i > 1 && mayDiffer(a[i])) settleNames(a + i, j - i, window, false);
            i = j;
        }
    }

    SortEntry* e_;
    SortEntry* tmp_;
    const Origin* origins_;
    const NameRef* names_;
    size_t keyBytes_;
    size_t n_ = 0;
};

// Sorts the entries, then puts the elements in their order.
void sortEntries(std::vector<LevelElement>& elements, SortWork& work, int16_t sortType) {
    const size_t n = elements.size();
    {
        Scratch<SortEntry> scratch(n);
        EntrySorter(work, scratch.data(), keyBytes(sortType)).sort(n);
    }
    for (size_t i = 0; i < n; ++i) elements[i].key = work.origins[work.entries[i].ref].key;
}

// The elements' positions in the order of their keys, which is the order of their
// records in the file.
void positionsByKey(const std::vector<LevelElement>& elements, Scratch<Origin>& out) {
    const size_t n = elements.size();
    bool ascending = true;
    for (size_t i = 0; i < n; ++i) {
        out[i] = {elements[i].key, uint32_t(i)};
        ascending = ascending && (i == 0 || elements[i].key > elements[i - 1].key);
    }
    if (ascending) return;  // a level as it was read, or sorted in the order of entry
    // Keys are offsets below 2^31: three passes of 11 bits, each keeping the last's order.
    Scratch<Origin> other(n);
    Origin* from = out.data();
    Origin* to = other.data();
    for (int shift = 0; shift < 33; shift += 11) {
        std::array<uint32_t, 2048> next{};
        for (size_t i = 0; i < n; ++i) ++next[(uint32_t(from[i].key) >> shift) & 2047];
        uint32_t sum = 0;
        for (uint32_t& c : next) c = std::exchange(sum, sum + c);
        for (size_t i = 0; i < n; ++i)
            to[next[(uint32_t(from[i].key) >> shift) & 2047]++] = from[i];
        std::swap(from, to);
    }
    if (from != out.data()) std::memcpy(out.data(), from, n * sizeof(Origin));
}

}  // namespace

SortFields sortFields(const ItemInfo& info, int64_t order) {
    SortFields f;
    const uint8_t kind = info.kind();
    f.folder = kind == kKindFolder;
    f.name = info.name.view();
    f.date = carriesNoDate(kind) ? 0 : info.modifiedTime();
    f.size = info.sizeBytes();
    // A volume's type code is its drive type; a folder has none.
    f.typeCode = kind == kKindFolder ? 0 : int32_t(info.typeCode);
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
    SortWork work(n, sortType);
    for (size_t i = 0; i < n; ++i) {
        const SortFields f = fieldsOf(elements[i]);
        work.origins[i] = {elements[i].key, uint32_t(i)};
        if (work.byName) work.names[i] = {f.name.data(), f.name.size()};
        setEntry(f, sortType, uint32_t(i), work.entries[i]);
    }
    sortEntries(elements, work, sortType);
}

std::vector<LevelElement> sortedChildren(VolumeReader& reader, int32_t folderKey, int16_t sortType,
                                         bool withMasked,
                                         const std::function<void(size_t)>& counted) {
    // Counted first, so that the list takes no more room than its elements.
    size_t bound = 0;
    forEachChild(reader, folderKey, [&bound](VolumeReader&) {
        ++bound;
        return true;
    });
    if (counted) counted(bound);
    std::vector<LevelElement> elements;
    if (bound == 0) return elements;
    elements.reserve(bound);
    // Each record read once, for the list and for its sort keys.
    SortWork work(bound, sortType);
    forEachChild(reader, folderKey, [&](VolumeReader& r) {
        SortFields f;
        bool masked = false;
        if (!recordSortFields(r, f, &masked) || (masked && !withMasked)) return true;
        const size_t j = elements.size();
        elements.push_back({r.cursor()});
        work.origins[j] = {r.cursor(), uint32_t(j)};
        if (work.byName) work.names[j] = {f.name.data(), f.name.size()};
        setEntry(f, sortType, uint32_t(j), work.entries[j]);
        return true;
    });
    if (elements.size() < bound) elements.shrink_to_fit();
    if (elements.size() > 1) sortEntries(elements, work, sortType);
    return elements;
}

void sortLevelElements(std::vector<LevelElement>& elements, int16_t sortType,
                       VolumeReader& reader) {
    const size_t n = elements.size();
    if (n < 2) return;
    SortWork work(n, sortType);
    // The records are read in file order, whatever the level's order: read in any other
    // order they would cost more than the sort itself.
    positionsByKey(elements, work.origins);
    for (size_t j = 0; j < n; ++j) {
        SortFields f;
        if (reader.seek(work.origins[j].key)) recordSortFields(reader, f);
        f.order = work.origins[j].key;
        if (work.byName) work.names[j] = {f.name.data(), f.name.size()};
        setEntry(f, sortType, uint32_t(j), work.entries[j]);
    }
    sortEntries(elements, work, sortType);
}

}  // namespace orvanex
