#include "search/duplicate_search.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unordered_set>

#include "catalog/byte_order.h"
#include "catalog/catalog.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "search/file_search_criteria.h"

namespace orvanex {

namespace fs = std::filesystem;

namespace {

// Block offsets: written into files, never change them.
constexpr int kOnlyApplications = 0;
constexpr int kCompareSize = 1;
constexpr int kCompareDate = 2;
constexpr int kAutoExport = 3;
constexpr int kVolumeId = 4;
constexpr int kGroupIndex = 8;
constexpr int kGroupPath = 10;
constexpr size_t kGroupPathField = 261;

int32_t dayCount(DayNumber day) {
    return day >= kDayNumberEpoch ? int32_t(day - kDayNumberEpoch) : 0;
}

std::string displayNameOf(const VolumeRecord& v) {
    return v.origin() == vf::kOriginForeign ? macRomanForDisplay(v.name().view()) : v.name().str();
}

// A category as the group list names it: its folder path, cut as a PString is.
PString groupText(const fs::path& category) {
    return PString(toStoredText(category.lexically_normal().string()));
}

// A private folder for the index files of one search (mkdtemp: mode 0700, a fresh name),
// removed with everything in it when the search ends, however it ends.
class IndexFolder {
  public:
    IndexFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = (fs::path(base && *base ? base : "/tmp") / "orvanex-doublons-XXXXXX");
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~IndexFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    IndexFolder(const IndexFolder&) = delete;
    IndexFolder& operator=(const IndexFolder&) = delete;
    const fs::path& path() const { return path_; }

    // The search's own scratch files, which nobody reads once it ends: written in place,
    // without the trip to the disk that a file of the user's gets on each save (an index
    // is written again each time a pair takes partners out of it). The folder is ours
    // alone, so no one can put a link in a file's place.
    static void write(const fs::path& file, const std::vector<uint8_t>& bytes) {
        const int fd =
            ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += size_t(n);
        }
        ::close(fd);
    }

  private:
    fs::path path_;
};

}  // namespace

// ---- Settings ----------------------------------------------------------------------------

std::array<uint8_t, DuplicateSettings::kBlockSize> DuplicateSettings::encodeBlock() const {
    std::array<uint8_t, kBlockSize> b{};
    b[kOnlyApplications] = onlyApplications;
    b[kCompareSize] = compareSize;
    b[kCompareDate] = compareDate;
    b[kAutoExport] = autoExport;
    storeLE32(&b[kVolumeId], volumeId);
    storeLE16(&b[kGroupIndex], uint16_t(groupIndex));
    std::memcpy(&b[kGroupPath], groupPath.data(), groupPath.storedSize());
    return b;
}

void DuplicateSettings::decodeBlock(const uint8_t* b) {
    onlyApplications = b[kOnlyApplications];
    compareSize = b[kCompareSize];
    compareDate = b[kCompareDate];
    autoExport = b[kAutoExport];
    volumeId = loadLE32(b + kVolumeId);
    groupIndex = int16_t(loadLE16(b + kGroupIndex));
    PString::parse(b + kGroupPath, kGroupPathField, groupPath);
}

bool DuplicateSettings::operator==(const DuplicateSettings& o) const {
    return encodeBlock() == o.encodeBlock();
}

DuplicateSearchSettings toSettings(const DuplicateSettings& d) {
    DuplicateSearchSettings s;
    s.onlyApps = d.onlyApplications;
    s.checkSize = d.compareSize;
    s.checkDate = d.compareDate;
    s.checkAutoExport = d.autoExport;
    s.volume = d.volumeId;
    s.catInd = uint16_t(d.groupIndex);
    s.category.text = pstringField(d.groupPath);
    return s;
}

DuplicateSettings fromSettings(const DuplicateSearchSettings& s) {
    DuplicateSettings d;
    d.onlyApplications = s.onlyApps;
    d.compareSize = s.checkSize;
    d.compareDate = s.checkDate;
    d.autoExport = s.checkAutoExport;
    d.volumeId = s.volume;
    d.groupIndex = int16_t(s.catInd);
    d.groupPath = pstringFromField(s.category.text);
    return d;
}

// ---- Comparison and index ----------------------------------------------------------------

DuplicateKey duplicateKey(const ItemRecord& r) {
    return {r.sizeBytes(), dayCount(r.modified), r.name.view()};
}

DuplicateKey duplicateKey(const FoundItem& item) {
    return {item.sizeBytes(), int32_t(item.modifiedDay()), item.name()};
}

int CompareDuplicates(const DuplicateKey& a, const DuplicateKey& b, const DuplicateSettings& s) {
    if (s.compareSize && a.size != b.size) return a.size < b.size ? -1 : 1;
    if (s.compareDate && a.modifiedDay != b.modifiedDay) return a.modifiedDay - b.modifiedDay;
    return ComparePString(a.name, b.name);
}

bool entersDuplicateIndex(uint8_t kind, const TypeCode& type, bool onlyApplications) {
    const bool file = isArchiveKind(kind) || kind == kKindApplication || kind == kKindDocument;
    if (!file || type == TypeCode{}) return false;
    if (!onlyApplications) return true;
    return type == TypeCode::fromText("EXE") || type == TypeCode::fromText("APPL") ||
           type == TypeCode::fromText("COM");
}

namespace {

// A file of an index: its key and what it is compared on. A name is compared through its
// folded bytes, kept apart with their sign bit flipped so that memcmp orders them as the
// signed comparison of folded bytes does; `head` holds the first eight, big-endian and
// padded with zeros, which settles most comparisons in one step.
struct IndexEntry {
    int32_t key;
    int32_t day;
    uint64_t size;
    uint64_t head;
    uint32_t folded;  // where its folded bytes start
    uint8_t length;
    bool raw;               // a name Windows-1252 cannot hold: compared on its characters
    std::string_view name;  // inside the records
};

struct SortedIndex {
    std::vector<IndexEntry> entries;
    std::vector<uint8_t> folded;
};

// The type code of a file record in reading order, as the record parser gives it.
TypeCode typeCodeAt(const uint8_t* p, uint8_t origin) {
    TypeCode code;
    for (int i = 0; i < 4; ++i) code.chars[size_t(i)] = origin == vf::kOriginOwn ? p[3 - i] : p[i];
    return code;
}

// CompareDuplicates on index entries, with the names' folded bytes.
int compareEntries(const IndexEntry& a, const IndexEntry& b, const uint8_t* folded,
                   const DuplicateSettings& s) {
    if (s.compareSize && a.size != b.size) return a.size < b.size ? -1 : 1;
    if (s.compareDate && a.day != b.day) return a.day - b.day;
    if (a.raw || b.raw) return ComparePString(a.name, b.name);
    if (a.head != b.head) return a.head < b.head ? -1 : 1;
    const size_t n = std::min(a.length, b.length);
    if (n > 8)
        if (const int c = std::memcmp(folded + a.folded + 8, folded + b.folded + 8, n - 8))
            return c;
    return int(a.length) - int(b.length);
}

// One walk over the volume's records, each checked as the loader checks them and read
// from its bytes without being decoded (most records never enter the index), then one
// sort. Ties keep file order, as sorted insertion would.
SortedIndex sortedIndexEntries(const VolumeReader& reader, const DuplicateSettings& s,
                               const std::atomic<int32_t>* stop,
                               const std::function<void(int)>& percent) {
    SortedIndex index;
    std::vector<IndexEntry>& entries = index.entries;
    std::vector<uint8_t>& folded = index.folded;
    const ByteBuffer& records = reader.records();
    const uint8_t origin = reader.origin();
    RecordWalker walker(records, origin);
    int read = 0;
    for (int32_t key = 0; key < records.size();) {
        if (walker.atPadding(key)) break;
        const uint16_t length = walker.step(key);
        if (!length) break;
        const uint8_t* p = records.data() + key;
        const uint8_t kind = p[vf::kItemKind] & 0x70;
        const bool file = isArchiveKind(kind) || kind == kKindApplication || kind == kKindDocument;
        if (kind != kKindFolder && !(stop && stop->load())) {
            // Only file records have a type code where it is read.
            if (file && entersDuplicateIndex(kind, typeCodeAt(p + vf::kFileType, origin),
                                             s.onlyApplications)) {
                const uint8_t* name = p + itemNameOffset(kind);
                const uint8_t n = name[0];
                const uint32_t at = uint32_t(folded.size());
                uint64_t head = 0;
                folded.resize(at + n);
                for (int i = 0; i < n; ++i) {
                    const uint8_t f = FoldChar(name[1 + i]) ^ 0x80;
                    folded[at + size_t(i)] = f;
                    if (i < 8) head |= uint64_t(f) << (56 - 8 * i);
                }
                const std::string_view text(reinterpret_cast<const char*>(name + 1), n);
                entries.push_back({key, dayCount(loadBE16(p + vf::kFileModified)),
                                   decodeStoredSize(loadBE32(p + vf::kItemSize),
                                                    (p[vf::kItemFlags] & vf::kFlagSizeInKb) != 0),
                                   head, at, n, isRawStoredText(text), text});
            }
            if (++read % 16 == 0 && percent)
                percent(progressPercent(uint64_t(key), records.size()));
        }
        key += length;
    }
    // A merge sort: names behind the UTF-8 marker are compared another way, and however
    // they order against the others, it never reads past the entries.
    std::stable_sort(entries.begin(), entries.end(), [&](const IndexEntry& a, const IndexEntry& b) {
        return compareEntries(a, b, folded.data(), s) < 0;
    });
    if (percent) percent(0);
    return index;
}

}  // namespace

LeOffsetIndex buildDuplicateIndex(const VolumeReader& reader, const DuplicateSettings& s,
                                  const std::atomic<int32_t>* stop,
                                  const std::function<void(int)>& percent) {
    LeOffsetIndex index(16);
    for (const IndexEntry& e : sortedIndexEntries(reader, s, stop, percent).entries)
        index.append(e.key);
    return index;
}

std::vector<DuplicateRole> duplicateGroups(const std::vector<FoundItem>& items,
                                           const DuplicateSettings& s) {
    std::vector<DuplicateRole> roles(items.size());
    std::vector<size_t> heads;  // item position of each group's head
    for (size_t i = 0; i < items.size(); ++i) {
        const DuplicateKey key = duplicateKey(items[i]);
        for (size_t g = 0; g < heads.size(); ++g)
            if (CompareDuplicates(duplicateKey(items[heads[g]]), key, s) == 0) {
                roles[i].group = g + 1;
                break;
            }
        if (roles[i].group == 0) {
            heads.push_back(i);
            roles[i] = {heads.size(), true};
        }
    }
    return roles;
}

int progressPercent(uint64_t a, uint64_t b) {
    if (b == 0) return 100;
    if (b > 2'047'999) {
        a /= 10'240;
        b /= 10'240;
    }
    return int(a * 100 / b);
}

std::string duplicateIndexFileName(int32_t position) {
    std::string name = "OV000000.TMP";
    const std::string digits = std::to_string(position % 10'000'000);
    std::string seven = std::string(7 - digits.size(), '0') + digits;
    name.replace(1, 7, seven);
    return name;
}

// ---- The job -----------------------------------------------------------------------------

// The volume files held in memory for the length of one search, at most this many bytes of
// records; a volume past it is read again for each of its pairs.
constexpr uint64_t kReaderBudget = uint64_t(512) << 20;

namespace {

// Two files can only be duplicates when these match: the compared size and day, and the
// name's folded bytes. A collision only keeps a file in the walk, so 32 bits are plenty.
uint32_t duplicateHash(const IndexEntry& e, const uint8_t* folded, const DuplicateSettings& s) {
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint64_t v) {
        h = (h ^ v) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    };
    if (s.compareSize) mix(e.size);
    if (s.compareDate) mix(uint64_t(uint32_t(e.day)));
    mix(e.length);
    mix(e.head);
    for (size_t i = 8; i < e.length; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, folded + e.folded + i, std::min<size_t>(8, e.length - i));
        mix(word);
    }
    return uint32_t(h ^ (h >> 32));
}

// Least significant byte first: four passes, whatever the values.
void radixSort(std::vector<uint32_t>& values) {
    std::vector<uint32_t> other(values.size());
    for (int shift = 0; shift < 32; shift += 8) {
        std::array<size_t, 257> start{};
        for (const uint32_t v : values) ++start[((v >> shift) & 0xFF) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (const uint32_t v : values) other[start[(v >> shift) & 0xFF]++] = v;
        values.swap(other);
    }
}

// The hashes met more than once, looked up in one probe or a few: open addressing over a
// table at most half full, 0 never stored (no hash is 0).
class SharedHashes {
  public:
    explicit SharedHashes(std::vector<uint32_t> hashes) {
        radixSort(hashes);
        std::vector<uint32_t> shared;
        for (size_t i = 0; i + 1 < hashes.size(); ++i)
            if (hashes[i] == hashes[i + 1] && (shared.empty() || shared.back() != hashes[i]))
                shared.push_back(hashes[i]);
        while ((size_t(1) << bits_) < 2 * shared.size()) ++bits_;
        table_.assign(size_t(1) << bits_, 0);
        for (const uint32_t h : shared) {
            size_t at = slot(h);
            while (table_[at]) at = (at + 1) & (table_.size() - 1);
            table_[at] = h;
        }
    }
    bool contains(uint32_t h) const {
        for (size_t at = slot(h);; at = (at + 1) & (table_.size() - 1)) {
            if (table_[at] == h) return true;
            if (table_[at] == 0) return false;
        }
    }

  private:
    size_t slot(uint32_t h) const { return size_t((h * 0x9E3779B1u) >> (32 - bits_)); }
    int bits_ = 4;
    std::vector<uint32_t> table_;
};

}  // namespace

class DuplicateJob::Run {
  public:
    Run(DuplicateJob& job, ItemResultList& results, DuplicateProgress* progress)
        : job_(job),
          catalog_(job.catalog_),
          s_(job.settings_),
          results_(results),
          progress_(progress) {
        for (const FoundItem& item : results.items()) listed_.insert(pairKey(item));
        found_ = results.size();
        lookup_ = [this](uint32_t id) -> const VolumeRecord* {
            const int32_t p = catalog_.findVolume(int32_t(id));
            return p ? &catalog_.descriptor(p).record : nullptr;
        };
        if (s_.groupIndex > 0) group_ = s_.groupPath;
    }

    void go() {
        job_.indexFolder_ = folder_.path();
        int32_t first = 1, last = catalog_.volumeCount();
        if (s_.volumeId != 0) first = last = catalog_.findVolume(int32_t(s_.volumeId));
        if (first <= 0) return;
        volumes_.resize(size_t(last) + 1);
        prepare(first, last);
        uint64_t planned = 0, done = 0;
        for (int32_t j = first; j <= last; ++j)
            if (takesPart(j)) planned += uint64_t(catalog_.volumeCount() - j + 1);
        for (int32_t j = first; j <= last && !over(); ++j) {
            if (!takesPart(j)) continue;
            auto readerA = open(j);
            if (!readerA) continue;
            Live a;
            liveOf(j, *readerA, a);
            for (int32_t k = j; k <= last && !over(); ++k) {
                if (!takesPart(k)) continue;
                if (progress_ && !job_.stopRequested())
                    progress_->pair(displayNameOf(catalog_.descriptor(j).record),
                                    displayNameOf(catalog_.descriptor(k).record));
                std::shared_ptr<const VolumeReader> readerB;
                Live bOwn;
                Live* b = &a;
                if (k != j) {
                    readerB = open(k);
                    if (!readerB) continue;
                    liveOf(k, *readerB, bOwn);
                    b = &bOwn;
                }
                const size_t before = b->entries->size();
                walkPair(*readerA, a, readerB ? *readerB : *readerA, *b, k == j);
                ++done;
                if (progress_ && !job_.stopRequested()) {
                    progress_->pairs(progressPercent(done, planned));
                    progress_->found(found_);
                }
                // Partners taken out stay out for the later pairs of that volume.
                if (b->entries->size() != before) writeIndex(k);
            }
        }
    }

  private:
    // A file of the walk: its place in the volume's records and what it is compared on
    // (the name inside the records of the reader it was read from).
    struct Entry {
        int32_t key;
        DuplicateKey k;
    };
    struct Volume {
        std::shared_ptr<const VolumeReader> reader;  // kept while the budget allows
        bool tried = false, unreadable = false;
        VolumeReadStatus status = VolumeReadStatus::CannotOpen;
        std::vector<int32_t> index;  // the whole sorted index, as in its file
        std::vector<int32_t> live;   // the files that may have a duplicate, in index order
        std::vector<Entry> entries;  // `live` with its keys, while the reader is kept
    };
    // The entries one pair walks: the volume's own when its reader is kept, else read again.
    struct Live {
        int32_t position = 0;
        std::vector<Entry>* entries = nullptr;
        std::vector<Entry> own;
        Live() = default;
        Live(const Live&) = delete;  // `entries` may point into `own`
        Live& operator=(const Live&) = delete;
    };

    static uint64_t pairKey(const FoundItem& item) {
        return (uint64_t(item.volumeId()) << 32) | uint32_t(item.itemKey());
    }
    bool over() const { return end_ || job_.stopRequested(); }

    // Volumes of sub-categories do not take part: the group is one folder exactly.
    bool takesPart(int32_t position) const {
        return !group_ || SamePString(groupText(catalog_.descriptor(position).category), *group_);
    }

    std::shared_ptr<const VolumeReader> load(int32_t position) {
        Volume& v = volumes_[size_t(position)];
        if (v.reader) return v.reader;
        if (v.tried && v.unreadable) return nullptr;
        VolumeReadResult why;
        std::shared_ptr<const VolumeReader> reader =
            catalog_.openVolumeChecked(catalog_.descriptor(position).id(), why);
        v.tried = true;
        v.unreadable = !reader;
        v.status = why.status;
        if (reader && held_ + uint64_t(reader->recordsSize()) <= kReaderBudget) {
            held_ += uint64_t(reader->recordsSize());
            v.reader = reader;
        }
        return reader;
    }

    // As each pair opens its volume: an unreadable one is reported every time.
    std::shared_ptr<const VolumeReader> open(int32_t position) {
        auto reader = load(position);
        const Volume& v = volumes_[size_t(position)];
        if (!reader && v.status != VolumeReadStatus::EmptyRecords)
            job_.unreadVolumes_.push_back(uint32_t(catalog_.descriptor(position).id()));
        return reader;
    }

    fs::path indexFile(int32_t position) const {
        return folder_.path().empty() ? fs::path()
                                      : folder_.path() / duplicateIndexFileName(position);
    }

    // Every index built once before the walk, kept in memory and in its file. Only the
    // files whose key another file shares enter the walk: the others never compare equal,
    // and leaving them out changes neither the pairs found nor their order.
    void prepare(int32_t first, int32_t last) {
        std::vector<uint32_t> hashes;
        std::vector<std::vector<uint32_t>> own(volumes_.size());
        for (int32_t p = first; p <= last && !over(); ++p) {
            if (!takesPart(p)) continue;
            auto reader = load(p);
            if (!reader) continue;
            auto bar = [this](int percent) {
                if (progress_ && !job_.stopRequested()) progress_->index(percent);
            };
            const SortedIndex sorted = sortedIndexEntries(*reader, s_, &job_.stop_, bar);
            Volume& v = volumes_[size_t(p)];
            v.index.reserve(sorted.entries.size());
            for (const IndexEntry& e : sorted.entries) v.index.push_back(e.key);
            writeIndex(p);
            own[size_t(p)].reserve(sorted.entries.size());
            for (const IndexEntry& e : sorted.entries) {
                // Names Windows-1252 cannot hold compare on their characters: always walked.
                const uint32_t h = e.raw ? 0 : duplicateHash(e, sorted.folded.data(), s_) | 1;
                own[size_t(p)].push_back(h);
                if (h) hashes.push_back(h);
            }
        }
        const SharedHashes shared(std::move(hashes));
        for (int32_t p = first; p <= last; ++p) {
            Volume& v = volumes_[size_t(p)];
            for (size_t i = 0; i < v.index.size(); ++i)
                if (own[size_t(p)][i] == 0 || shared.contains(own[size_t(p)][i]))
                    v.live.push_back(v.index[i]);
        }
    }

    void liveOf(int32_t position, const VolumeReader& reader, Live& out) {
        Volume& v = volumes_[size_t(position)];
        out.position = position;
        const bool kept = v.reader.get() == &reader;
        std::vector<Entry>& entries = kept ? v.entries : out.own;
        if (!kept || entries.size() != v.live.size()) {
            entries.clear();
            std::vector<int32_t> readable;
            for (const int32_t key : v.live) {
                ItemRecord r;
                if (!recordAt(reader, key, r)) continue;
                const auto* name = reinterpret_cast<const char*>(reader.records().data() + key +
                                                                 itemNameOffset(r.kind) + 1);
                entries.push_back(
                    {key, {r.sizeBytes(), dayCount(r.modified), {name, r.name.length()}}});
                readable.push_back(key);
            }
            v.live = std::move(readable);
        }
        out.entries = &entries;
    }

    // A file that cannot be written costs nothing: the walk reads the index in memory.
    void writeIndex(int32_t position) {
        const fs::path file = indexFile(position);
        if (file.empty()) return;
        const Volume& v = volumes_[size_t(position)];
        std::vector<uint8_t> bytes(4 + v.index.size() * 4);
        storeLE32(bytes.data(), uint32_t(v.index.size() * 4));
        for (size_t i = 0; i < v.index.size(); ++i)
            storeLE32(bytes.data() + 4 + 4 * i, uint32_t(v.index[i]));
        IndexFolder::write(file, bytes);
    }

    // Takes a partner out of its volume: out of the walk and out of the stored index.
    void removePartner(Live& b, size_t l) {
        const int32_t key = (*b.entries)[l].key;
        b.entries->erase(b.entries->begin() + std::ptrdiff_t(l));
        Volume& v = volumes_[size_t(b.position)];
        if (b.entries != &v.entries) {
            if (auto at = std::find(v.live.begin(), v.live.end(), key); at != v.live.end())
                v.live.erase(at);
        } else {
            v.live.erase(v.live.begin() + std::ptrdiff_t(l));
        }
        if (auto at = std::find(v.index.begin(), v.index.end(), key); at != v.index.end())
            v.index.erase(at);
    }

    bool recordAt(const VolumeReader& reader, int32_t key, ItemRecord& out) const {
        if (key < 0 || key >= reader.recordsSize()) return false;
        return parseItemRecord(reader.records().data() + key, size_t(reader.recordsSize() - key),
                               reader.origin(), out);
    }

    bool add(const FoundItem& item) {
        results_.append(item);
        listed_.insert(pairKey(item));
        ++found_;
        if (job_.exportLine_) job_.exportLine_(textLine(item, lookup_));
        return true;
    }

    // The merge of two sorted indexes. A file is listed once: as the head of its group (A
    // side, looked up in the whole list) or as a partner (B side, taken out of B).
    void walkPair(const VolumeReader& ra, Live& a, const VolumeReader& rb, Live& b, bool same) {
        const std::vector<Entry>& as = *a.entries;
        size_t m = 0, l = same ? 1 : 0;
        bool groupOpen = false;
        while (m < as.size() && l < b.entries->size() && !over()) {
            const Entry& x = as[m];
            const Entry& y = (*b.entries)[l];
            const int c = CompareDuplicates(x.k, y.k, s_);
            if (c < 0) {
                ++m;
                groupOpen = false;
            } else if (c > 0) {
                ++l;
            } else {
                ItemRecord rx, ry;
                if (!groupOpen) {
                    std::optional<FoundItem> head;
                    if (recordAt(ra, x.key, rx))
                        head =
                            FoundItem::fromRecord(rx, uint32_t(ra.volumeId()), x.key, ra.origin());
                    if (head && !listed_.count(pairKey(*head))) add(*head);
                    groupOpen = true;
                }
                std::optional<FoundItem> partner;
                if (recordAt(rb, y.key, ry))
                    partner =
                        FoundItem::fromRecord(ry, uint32_t(rb.volumeId()), y.key, rb.origin());
                // The head goes in even at the limit; the message comes with its partner.
                if (!partner || found_ >= ItemResultList::kMaxItems) {
                    job_.limitReached_ = true;
                    end_ = true;
                    break;
                }
                add(*partner);
                if (progress_ && !job_.stopRequested()) progress_->found(found_);
                removePartner(b, l);
            }
            if (same && m >= l) l = m + 1;
        }
    }

    DuplicateJob& job_;
    Catalog& catalog_;
    const DuplicateSettings& s_;
    ItemResultList& results_;
    DuplicateProgress* progress_;
    IndexFolder folder_;
    VolumeLookup lookup_;
    std::optional<PString> group_;
    std::unordered_set<uint64_t> listed_;
    std::vector<Volume> volumes_;  // by catalog position
    uint64_t held_ = 0;
    size_t found_ = 0;
    bool end_ = false;
};

DuplicateJob::DuplicateJob(Catalog& catalog, DuplicateSettings settings,
                           std::function<void(std::string_view)> exportLine)
    : catalog_(catalog), settings_(std::move(settings)), exportLine_(std::move(exportLine)) {}

void DuplicateJob::run(ItemResultList& results, DuplicateProgress* progress) {
    {
        Run run(*this, results, progress);
        run.go();
    }
    stop_.store(1);
}

// ---- Saved duplicate searches ------------------------------------------------------------

std::vector<uint8_t> encodeSavedDuplicates(const DuplicateSettings& settings,
                                           const std::vector<FoundItem>& results) {
    const auto block = settings.encodeBlock();
    std::vector<uint8_t> out(block.begin(), block.end());
    encodeItemResults(out, results);
    return out;
}

SavedDuplicatesLoad decodeSavedDuplicates(std::span<const uint8_t> bytes) {
    SavedDuplicatesLoad out;
    out.status = SavedSearchStatus::Damaged;
    ByteCursor in(bytes);
    const uint8_t* block = in.take(DuplicateSettings::kBlockSize);
    if (!block) {
        out.error = "settings block cut short";
        return out;
    }
    DuplicateSettings settings;
    settings.decodeBlock(block);
    std::vector<FoundItem> results;
    if (!decodeItemResults(in, results, out.error)) return out;
    out.status = SavedSearchStatus::Ok;
    out.settings = settings;
    out.results = std::move(results);
    return out;
}

SavedDuplicatesLoad loadSavedDuplicates(const fs::path& file) {
    SavedDuplicatesLoad out;
    std::vector<uint8_t> bytes;
    out.status = readSavedFile(file, bytes, out.error);
    if (out.status != SavedSearchStatus::Ok) return out;
    return decodeSavedDuplicates(bytes);
}

bool saveSavedDuplicates(const fs::path& file, const DuplicateSettings& settings,
                         const std::vector<FoundItem>& results, std::string* error) {
    return writeSavedFile(file, encodeSavedDuplicates(settings, results), error);
}

}  // namespace orvanex
