#include "search/file_search_job.h"

#include <array>

#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"

namespace orvanex {

namespace fs = std::filesystem;

namespace {

// The name test of every kind, made on the name bytes straight from the record before
// anything is decoded: most records fail it, and those never cost a parse. The common
// modes on plain names are tested here; the others go to NameMatches itself.
class NamePrefilter {
  public:
    explicit NamePrefilter(const FileSearchCriteria& c)
        : pattern_(c.namePattern.view()), mode_(c.nameMode), ignoreCase_(c.ignoreCase != 0) {
        fast_ = !isRawStoredText(pattern_) && mode_ <= kNameEndsWith;
        if (ignoreCase_) {
            for (int i = 0; i < 256; ++i) fold_[size_t(i)] = char(FoldChar(uint8_t(i)));
            for (char ch : pattern_) folded_.push_back(fold_[uint8_t(ch)]);
        } else {
            folded_ = pattern_;
        }
    }

    bool operator()(std::string_view name) const {
        if (pattern_.empty()) return true;
        if (!fast_ || isRawStoredText(name)) return NameMatches(name, pattern_, mode_, ignoreCase_);
        if (name.size() < folded_.size()) return false;
        std::array<char, 256> buffer;
        if (ignoreCase_) {
            for (size_t i = 0; i < name.size(); ++i) buffer[i] = fold_[uint8_t(name[i])];
            name = std::string_view(buffer.data(), name.size());
        }
        const std::string_view want = folded_;
        switch (mode_) {
            case kNameContains: return name.find(want) != std::string_view::npos;
            case kNameEquals: return name == want;
            case kNameStartsWith: return name.substr(0, want.size()) == want;
            default: return name.substr(name.size() - want.size()) == want;
        }
    }

  private:
    std::string_view pattern_;
    uint8_t mode_;
    bool ignoreCase_;
    bool fast_ = false;
    std::array<char, 256> fold_{};
    std::string folded_;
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
    if (scope_ == CategoryScope::Category)
        category_ = fs::path(fromStoredText(criteria_.categoryPath)).lexically_normal();
}

// A volume's category must be the chosen one or lie inside it: a category whose path
// merely contains the chosen text ("Photos anciennes" for "Photos") is another one.
bool FileSearchJob::takesPart(int32_t position) const {
    const fs::path& category = catalog_.descriptor(position).category;
    switch (scope_) {
        case CategoryScope::All: return true;
        case CategoryScope::WithoutCategory:
            return category.lexically_normal() == catalog_.root().lexically_normal();
        case CategoryScope::Category: return isInsideOrSame(category.lexically_normal(), category_);
    }
    return false;
}

void FileSearchJob::run(ItemResultList& results, FileSearchProgress* progress) {
    int32_t first = 1, last = catalog_.volumeCount();
    if (criteria_.volumeId != 0) first = last = catalog_.findVolume(int32_t(criteria_.volumeId));
    total_ = 0;
    counted_ = 0;
    if (first > 0)
        for (int32_t i = first; i <= last; ++i)
            if (takesPart(i)) total_ += catalog_.descriptor(i).record.fileCount();
    for (int32_t i = first; first > 0 && i <= last && !stopRequested(); ++i) {
        if (!takesPart(i)) continue;
        if (!searchVolume(i, results, progress)) break;
    }
    // Ended by itself: the progress box closes without waiting.
    stop_.store(1);
}

// False when the search must end (the limit reached).
bool FileSearchJob::searchVolume(int32_t position, ItemResultList& results,
                                 FileSearchProgress* progress) {
    const VolumeRecord& volume = catalog_.descriptor(position).record;
    const uint32_t volumeId = uint32_t(volume.identifier());
    const uint8_t origin = volume.origin();
    if (progress && !stopRequested())
        progress->volumeStarted(origin == vf::kOriginForeign
                                    ? macRomanForDisplay(volume.name().str())
                                    : volume.name().str());
    VolumeReadResult why;
    auto reader = catalog_.openVolumeChecked(int32_t(volumeId), why);
    if (!reader) {
        // A volume without items has nothing to find; any other failure is a damaged file.
        if (why.status != VolumeReadStatus::EmptyRecords) unreadVolumes_.push_back(volumeId);
        return true;
    }
    // The sub-tree of one element only makes sense in its own volume, and only from the
    // start of one of its records.
    const bool subTree = criteria_.volumeId != 0 && criteria_.startItemKey != -1;
    if (subTree && keyChain(*reader, criteria_.startItemKey).empty()) return true;
    if (!reader->seek(subTree ? criteria_.startItemKey : 0)) return true;
    const uint8_t subTreeLevel = reader->level();
    if (subTree && !reader->next()) return true;

    const NamePrefilter nameMayMatch(criteria_);
    int maskedLevel = -1;  // the level of a masked item whose sub-tree is left out
    do {
        if (stopRequested()) return true;
        const uint8_t* p = reader->currentRecord();
        const size_t available = size_t(reader->recordsSize() - reader->cursor());
        if (!p || !wholeRecordLength(p, available)) return true;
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
            auto comment = [&] { return reader->currentComment().value_or(std::string()); };
            const bool match =
                testRecord(record, volumeId, reader->cursor()) &&
                (!criteria_.commentText || CommentMatches(comment(), criteria_.commentText));
            if (match) {
                if (results.size() >= ItemResultList::kMaxItems) {
                    limitReached_ = true;
                    return false;
                }
                if (auto found = FoundItem::fromRecord(record, volumeId, reader->cursor(), origin))
                    results.append(*found);
            }
        }
        if (counted) ++counted_;
        if (counted_ % 64 == 0) reportProgress(results.size(), progress);
    } while (reader->next());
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

void FileSearchJob::reportProgress(size_t found, FileSearchProgress* progress) const {
    if (!progress || stopRequested()) return;
    progress->progress(found, total_ ? int(counted_ * 100 / total_) : -1);
}

}  // namespace orvanex
