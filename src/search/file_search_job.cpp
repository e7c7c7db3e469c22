#include "search/file_search_job.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "organisation/marks.h"

namespace orvanex {

namespace fs = std::filesystem;

namespace {

// The name test of every kind, made on the name bytes straight from the record before
// anything is decoded: most records fail it, and those never cost a parse. The common
// modes on plain names are tested here; the others go to NameMatches itself.
//
// "Contient" looks for one character of the pattern, the one with the fewest bytes that
// fold to it, sixteen name bytes at a time, and compares the whole pattern only where it
// is found: folding every byte of every name first costs far more than the search.
class NamePrefilter {
  public:
    explicit NamePrefilter(const FileSearchCriteria& c)
        : pattern_(c.namePattern.view()), mode_(c.nameMode), ignoreCase_(c.ignoreCase != 0) {
        fast_ = !isRawStoredText(pattern_) && mode_ <= kNameEndsWith;
        for (int i = 0; i < 256; ++i)
            fold_[size_t(i)] = ignoreCase_ ? FoldChar(uint8_t(i)) : uint8_t(i);
        for (char ch : pattern_) folded_.push_back(fold_[uint8_t(ch)]);
        if (!fast_ || folded_.empty()) return;
        // The pattern's character that the fewest name bytes can stand for.
        size_t fewest = 257;
        for (size_t at = 0; at < folded_.size(); ++at) {
            size_t bytes = 0;
            for (int b = 0; b < 256; ++b) bytes += fold_[size_t(b)] == folded_[at];
            if (bytes < fewest) {
                fewest = bytes;
                keyAt_ = at;
            }
        }
        for (int b = 0; b < 256; ++b)
            if (fold_[size_t(b)] == folded_[keyAt_]) keyBytes_.push_back(uint8_t(b));
#if defined(__SSE2__)
        for (size_t k = 0; k < keyBytes_.size() && k < kVectorBytes; ++k)
            want_[k] = _mm_set1_epi8(char(keyBytes_[k]));
#endif
    }

    bool operator()(std::string_view name) const {
        if (pattern_.empty()) return true;
        if (!fast_ || isRawStoredText(name)) return NameMatches(name, pattern_, mode_, ignoreCase_);
        const size_t m = folded_.size();
        if (name.size() < m) return false;
        const auto* s = reinterpret_cast<const uint8_t*>(name.data());
        switch (mode_) {
            case kNameContains: return contains(s, name.size());
            case kNameEquals: return name.size() == m && sameAt(s);
            case kNameStartsWith: return sameAt(s);
            default: return sameAt(s + name.size() - m);
        }
    }

  private:
    bool sameAt(const uint8_t* s) const {
        for (size_t i = 0; i < folded_.size(); ++i)
            if (fold_[s[i]] != folded_[i]) return false;
        return true;
    }

    // Whether the pattern starts at one of the name's places where its key character
    // could stand.
    bool contains(const uint8_t* s, size_t n) const {
        // The key character of a match at `start` lies at `start + keyAt_`.
        const size_t end = n - folded_.size() + keyAt_;  // the last place it can lie
        size_t i = keyAt_;
#if defined(__SSE2__)
        if (keyBytes_.size() <= kVectorBytes) {
            const __m128i* want = want_;
            const size_t count = keyBytes_.size();
            // Every load ends at or before `end`, inside the name.
            for (; i + 16 <= end + 1; i += 16) {
                const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
                __m128i hit = _mm_cmpeq_epi8(chunk, want[0]);
                for (size_t k = 1; k < count; ++k)
                    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(chunk, want[k]));
                for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask; mask &= mask - 1)
                    if (sameAt(s + i + size_t(__builtin_ctz(mask)) - keyAt_)) return true;
            }
        }
#endif
        for (; i <= end; ++i)
            if (fold_[s[i]] == folded_[keyAt_] && sameAt(s + i - keyAt_)) return true;
        return false;
    }

    static constexpr size_t kVectorBytes = 8;
    std::string_view pattern_;
    uint8_t mode_;
    bool ignoreCase_;
    bool fast_ = false;
    std::array<uint8_t, 256> fold_{};
    std::vector<uint8_t> folded_;
    size_t keyAt_ = 0;
    std::vector<uint8_t> keyBytes_;
#if defined(__SSE2__)
    __m128i want_[kVectorBytes]{};
#endif
};

// The stored name of a record that wholeRecordLength took.
std::string_view recordName(const uint8_t* p) {
    const int at = itemNameOffset(p[vf::kItemKind]);
    return at ? std::string_view(reinterpret_cast<const char*>(p + at + 1), p[at])
              : std::string_view();
}

}  // namespace

CategoryScope categoryScope(std::string_view categoryPath, const fs::path& root) {
    if (categoryPath.empty() || categoryPath == toStoredText(kAllCategoriesText))
        return CategoryScope::All;
    if (categoryPath == kWithoutCategoryText) return CategoryScope::WithoutCategory;
    const fs::path path = fs::path(fromStoredText(categoryPath)).lexically_normal();
    if (path == root.lexically_normal() || path == (root / "").lexically_normal())
        return CategoryScope::WithoutCategory;
    return CategoryScope::Category;
}

std::string categoryTextAfterSearch(std::string_view categoryPath, const fs::path& root) {
    switch (categoryScope(categoryPath, root)) {
        case CategoryScope::All: return toStoredText(kAllCategoriesText);
        case CategoryScope::WithoutCategory: return toStoredText(root.string());
        case CategoryScope::Category: break;
    }
    return std::string(categoryPath);
}

FileSearchJob::FileSearchJob(Catalog& catalog, const MarkStore* marks, FileSearchCriteria criteria,
                             bool searchMasked)
    : catalog_(catalog),
      marks_(marks),
      criteria_(std::move(criteria)),
      searchMasked_(searchMasked) {
    scope_ = categoryScope(criteria_.categoryPath, catalog_.root());
    if (scope_ == CategoryScope::Category) category_ = scopeFolder(criteria_.categoryPath);
}

std::filesystem::path scopeFolder(std::string_view categoryPath) {
    return fs::path(fromStoredText(categoryPath)).lexically_normal();
}

// A volume's category must be the chosen one or lie inside it: a category whose path
// merely contains the chosen text ("Photos anciennes" for "Photos") is another one.
bool volumeInScope(const Catalog& catalog, int32_t position, CategoryScope scope,
                   const fs::path& chosen) {
    const fs::path& category = catalog.descriptor(position).category;
    switch (scope) {
        case CategoryScope::All: return true;
        case CategoryScope::WithoutCategory:
            return category.lexically_normal() == catalog.root().lexically_normal();
        case CategoryScope::Category: return isInsideOrSame(category.lexically_normal(), chosen);
    }
    return false;
}

bool FileSearchJob::takesPart(int32_t position) const {
    return volumeInScope(catalog_, position, scope_, category_);
}

// Where a volume's search puts what it finds and how it counts its records: straight into
// the list in the one pass, into the volume's own list when volumes run at once.
class FileSearchJob::Sink {
  public:
    virtual ~Sink() = default;
    // Nothing more of this volume is wanted: stop asked, or the list is already whole.
    virtual bool ended() const = 0;
    // A match was met: false when the list has no room for it, which ends the volume.
    virtual bool room() = 0;
    virtual void add(const FoundItem& item) = 0;
    virtual void recordDone(bool counted) = 0;
    // The volume is done; what it found stays only when its file was read whole.
    virtual void endVolume(bool read) = 0;
};

class FileSearchJob::ListSink final : public Sink {
  public:
    ListSink(FileSearchJob& job, ItemResultList& results) : job_(job), results_(results) {}
    bool ended() const override { return job_.stopRequested(); }
    bool room() override {
        if (results_.size() + volumeItems_.size() < ItemResultList::kMaxItems) return true;
        job_.limitReached_ = true;
        return false;
    }
    void add(const FoundItem& item) override { volumeItems_.push_back(item); }
    void recordDone(bool counted) override {
        if (counted) ++counted_;
        // Every 64 counted records, 0 included: folders met then refresh it again.
        if (counted_ % 64 == 0)
            job_.reportProgress(results_.size() + volumeItems_.size(), counted_);
    }
    void endVolume(bool read) override {
        if (read)
            for (const FoundItem& item : volumeItems_) results_.append(item);
        volumeItems_.clear();
    }

  private:
    FileSearchJob& job_;
    ItemResultList& results_;
    // A volume's finds wait for its end: its records are checked as they are searched,
    // and a damaged one found late takes back what came before it.
    std::vector<FoundItem> volumeItems_;
    uint64_t counted_ = 0;
};

// What the threads of a search share. Each volume fills its own list; the lists are joined
// in volume order afterwards, so the result is the one pass's whatever order they end in.
struct FileSearchJob::Parallel {
    std::vector<int32_t> positions;
    size_t room = 0;  // what the list can still take
    std::vector<std::vector<FoundItem>> found;
    std::vector<uint8_t> unread;
    std::atomic<size_t> next{0};
    std::atomic<uint64_t> counted{0};
    std::atomic<size_t> foundCount{0};
    // The volumes finished from the first on already hold more than the list takes: every
    // volume still running lies after them and cannot add to the list.
    std::atomic<bool> cut{false};
    std::mutex doneLock;
    std::vector<uint8_t> done;
    size_t donePrefix = 0, donePrefixFound = 0;
    std::mutex failureLock;
    std::exception_ptr failure;
};

class FileSearchJob::VolumeSink final : public Sink {
  public:
    VolumeSink(FileSearchJob& job, Parallel& shared, std::vector<FoundItem>& items)
        : job_(job), shared_(shared), items_(items) {}
    ~VolumeSink() override { shared_.counted += counted_; }
    bool ended() const override { return job_.stopRequested() || shared_.cut.load(); }
    // One item more than the list takes tells the join that the limit is reached.
    bool room() override { return items_.size() <= shared_.room; }
    void add(const FoundItem& item) override {
        items_.push_back(item);
        ++shared_.foundCount;
    }
    void endVolume(bool read) override {
        if (read) return;
        shared_.foundCount -= items_.size();
        items_.clear();
    }
    void recordDone(bool counted) override {
        // The shared count moves by steps of 64: one atomic add a record would have the
        // threads fight over its cache line.
        if (!counted || ++counted_ < 64) return;
        shared_.counted += counted_;
        counted_ = 0;
        job_.reportProgress(0, 0, true, &shared_);
    }

  private:
    FileSearchJob& job_;
    Parallel& shared_;
    std::vector<FoundItem>& items_;
    uint64_t counted_ = 0;
};

void FileSearchJob::run(ItemResultList& results, FileSearchProgress* progress) {
    progress_ = progress;
    int32_t first = 1, last = catalog_.volumeCount();
    if (criteria_.volumeId != 0) first = last = catalog_.findVolume(int32_t(criteria_.volumeId));
    total_ = 0;
    std::vector<int32_t> positions;
    for (int32_t i = first; first > 0 && i <= last; ++i) {
        if (!takesPart(i)) continue;
        positions.push_back(i);
        total_ += catalog_.descriptor(i).record.fileCount();
    }
    const unsigned threads = std::min<size_t>(
        threads_ ? threads_ : std::max(1u, std::thread::hardware_concurrency()), positions.size());
    if (threads <= 1)
        runInTurn(positions, results);
    else
        runAtOnce(positions, results, threads);
    // Ended by itself: the progress box closes without waiting.
    stop_.store(1);
}

void FileSearchJob::runInTurn(const std::vector<int32_t>& positions, ItemResultList& results) {
    ListSink sink(*this, results);
    for (int32_t position : positions) {
        if (stopRequested()) break;
        const bool read = searchVolume(position, sink);
        sink.endVolume(read);
        if (!read)
            unreadVolumes_.push_back(uint32_t(catalog_.descriptor(position).record.identifier()));
        if (limitReached_) break;
    }
}

void FileSearchJob::runAtOnce(const std::vector<int32_t>& positions, ItemResultList& results,
                              unsigned threads) {
    Parallel shared;
    shared.positions = positions;
    shared.room = ItemResultList::kMaxItems - std::min(results.size(), ItemResultList::kMaxItems);
    shared.found.resize(positions.size());
    shared.unread.assign(positions.size(), 0);
    shared.done.assign(positions.size(), 0);
    // Volumes are taken in their order, so the first ones end first and a list that is
    // already whole stops the others early.
    auto work = [this, &shared] {
        try {
            for (;;) {
                if (stopRequested() || shared.cut.load()) return;
                const size_t j = shared.next++;
                if (j >= shared.positions.size()) return;
                bool read = true;
                {
                    VolumeSink sink(*this, shared, shared.found[j]);
                    read = searchVolume(shared.positions[j], sink);
                    sink.endVolume(read);
                }
                std::lock_guard lock(shared.doneLock);
                shared.unread[j] = !read;
                shared.done[j] = 1;
                while (shared.donePrefix < shared.done.size() && shared.done[shared.donePrefix])
                    shared.donePrefixFound += shared.found[shared.donePrefix++].size();
                if (shared.donePrefixFound > shared.room) shared.cut = true;
            }
        } catch (...) {
            // As the one pass would: the failure leaves run(), once every thread is back.
            std::lock_guard lock(shared.failureLock);
            if (!shared.failure) shared.failure = std::current_exception();
            shared.cut = true;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer threads: the search is the same, only slower
        }
    }
    work();
    for (std::thread& t : helpers) t.join();
    if (shared.failure) std::rethrow_exception(shared.failure);

    for (size_t j = 0; j < positions.size(); ++j) {
        if (shared.unread[j])
            unreadVolumes_.push_back(
                uint32_t(catalog_.descriptor(positions[j]).record.identifier()));
        for (const FoundItem& item : shared.found[j]) {
            if (results.size() >= ItemResultList::kMaxItems) {
                limitReached_ = true;
                return;
            }
            results.append(item);
        }
    }
}

// False when the volume's file could not be read.
bool FileSearchJob::searchVolume(int32_t position, Sink& sink) {
    const VolumeRecord& volume = catalog_.descriptor(position).record;
    const uint32_t volumeId = uint32_t(volume.identifier());
    const uint8_t origin = volume.origin();
    announceVolume(position);
    // The sub-tree of one element only makes sense in its own volume, and only from the
    // start of one of its records.
    const bool subTree = criteria_.volumeId != 0 && criteria_.startItemKey != -1;
    // A whole volume is searched from its first record to its last, so its records are
    // checked on the way instead of in a walk of their own at load: one pass over the
    // file's pages instead of two. A sub-tree starts at a key, which only a checked
    // volume can vouch for.
    VolumeReadResult why;
    auto reader = catalog_.openVolumeChecked(int32_t(volumeId), why, subTree);
    // A volume without items has nothing to find; any other failure is a damaged file.
    if (!reader) return why.status == VolumeReadStatus::EmptyRecords;
    std::optional<RecordWalker> walker;
    if (!subTree) walker.emplace(reader->records(), origin);
    if (subTree && keyChain(*reader, criteria_.startItemKey).empty()) return true;
    if (!reader->seek(subTree ? criteria_.startItemKey : 0)) return true;
    const uint8_t subTreeLevel = reader->level();
    if (subTree && !reader->next()) return true;

    const NamePrefilter nameMayMatch(criteria_);
    int maskedLevel = -1;  // the level of a masked item whose sub-tree is left out
    // The records are gone over in place, each record's length taken from the check that
    // vouches for it; the reader only comes back for a match's comment.
    const uint8_t* records = reader->records().data();
    const int32_t size = reader->recordsSize();
    for (int32_t pos = reader->cursor(); pos < size;) {
        if (sink.ended()) return true;
        const uint8_t* p = records + pos;
        const size_t available = size_t(size - pos);
        uint16_t length = 0;
        if (walker) {
            if (walker->atPadding(pos)) return true;
            if (!(length = walker->step(pos))) return false;
        } else if (!(length = wholeRecordLength(p, available))) {
            return true;
        }
        const uint8_t state = p[vf::kItemState];
        const uint8_t level = state & vf::kStateLevelMask;
        if (subTree && level <= subTreeLevel) return true;
        if (maskedLevel >= 0 && level <= maskedLevel) maskedLevel = -1;
        if (!searchMasked_ && maskedLevel < 0 && isMaskedState(state)) maskedLevel = level;

        const uint8_t kind = p[vf::kItemKind] & 0x70;
        const bool counted =
            isArchiveKind(kind) || kind == kKindApplication || kind == kKindDocument;
        // Every kind that can match tests the name: a record whose name fails is done.
        if (maskedLevel < 0 && nameMayMatch(recordName(p))) {
            ItemRecord record;
            if (!parseItemRecord(p, available, origin, record)) return true;
            auto comment = [&] {
                reader->seek(pos);
                return reader->currentComment().value_or(std::string());
            };
            const bool match =
                testRecord(record, volumeId, pos) &&
                (!criteria_.commentText || CommentMatches(comment(), criteria_.commentText));
            if (match) {
                if (!sink.room()) return true;
                if (auto found = FoundItem::fromRecord(record, volumeId, pos, origin))
                    sink.add(*found);
            }
        }
        sink.recordDone(counted);
        pos += length;
    }
    return true;
}

// Every test of the record's kind but the comment's, in the order of the kind's table.
bool FileSearchJob::testRecord(const ItemRecord& r, uint32_t volumeId, int32_t key) const {
    const FileSearchCriteria& c = criteria_;
    const bool advanced = !c.simpleMode;
    auto name = [&] {
        return NameMatches(r.name.view(), c.namePattern.view(), c.nameMode, c.ignoreCase);
    };
    auto marks = [&] { return MarksMatch(c, marks_, volumeId, key); };
    auto dates = [&] {
        return DateInRange(r.modified, c.modifiedFrom, c.modifiedTo) &&
               DateInRange(r.created, c.createdFrom, c.createdTo);
    };
    switch (r.kind) {
        case kKindFolder:
            // Type, dates and sizes leave folders out in both modes, even when the simple
            // mode does not test them on files.
            if (advanced && c.filesOnly) return false;
            if (c.hasFileOnlyCriterion()) return false;
            return name() && marks();
        case kKindArchive:
        case kKindArchive2:
            if (c.filesOnly) return false;
            if (!advanced) return name();
            return TypeMatches(r.type, c.typeCode) && marks() && dates() && name();
        case kKindApplication:
        case kKindDocument:
            if (!advanced) return name();
            return TypeMatches(r.type, c.typeCode) && marks() && dates() &&
                   SizeInRange(r.sizeField, r.sizeInKb(), c.sizeMinKB, c.sizeMaxKB) && name();
        default: return false;
    }
}

void FileSearchJob::announceVolume(int32_t position) {
    volumeStarted_.store(position);
    reportProgress(0, 0, false);
}

// One call at a time, never waiting: a thread that finds another one reporting leaves it
// to that one, which names the volume started last.
void FileSearchJob::reportProgress(size_t found, uint64_t counted, bool withCount,
                                   const Parallel* shared) {
    std::unique_lock lock(progressLock_, std::try_to_lock);
    if (!lock || !progress_ || stopRequested()) return;
    // Read under the lock, so that the bar never moves back.
    if (shared) {
        found = std::min(shared->foundCount.load(), ItemResultList::kMaxItems);
        counted = shared->counted.load();
    }
    const int32_t started = volumeStarted_.load();
    if (started != volumeShown_) {
        volumeShown_ = started;
        const VolumeRecord& volume = catalog_.descriptor(started).record;
        progress_->volumeStarted(volume.origin() == vf::kOriginForeign
                                     ? macRomanForDisplay(volume.name().str())
                                     : volume.name().str());
    }
    if (withCount) progress_->progress(found, total_ ? int(counted * 100 / total_) : -1);
}

}  // namespace orvanex
