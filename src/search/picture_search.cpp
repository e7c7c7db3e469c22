/*
 * Walks the catalog's volumes one after another for documents whose pictures match the criteria,
 * using each volume's thumbnail store to look up a record's picture header. run picks the volumes
 * in the category scope, or the one volume asked for, sums their stores' picture counts as the
 * progress total, then calls searchVolume on each until a stop is requested. Volumes without a
 * store are passed over; damaged stores and unreadable volumes are listed for the caller. The stop
 * flag is set when the walk ends.
 */
#include "search/picture_search.h"

#include <algorithm>

#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "pictures/thumbnail_store.h"
#include "search/duplicate_search.h"
#include "search/file_search_job.h"

namespace orvanex {

// Never above 100, whatever the count is against the total.
int pictureSearchPercent(uint64_t count, uint64_t total) {
    return std::min(progressPercent(count, total), 100);
}

PictureSearchWalk::PictureSearchWalk(Catalog& catalog, ThumbnailStores& stores,
                                     const MarkStore* marks, PictureSearchCriteria criteria,
                                     bool searchMasked)
    : catalog_(catalog),
      stores_(stores),
      marks_(marks),
      criteria_(std::move(criteria)),
      searchMasked_(searchMasked) {}

void PictureSearchWalk::run(std::vector<FoundPicture>& results, PictureSearchProgress* progress) {
    progress_ = progress;
    const CategoryScope scope = categoryScope(criteria_.categoryPath, catalog_.root());
    const std::filesystem::path folder = scope == CategoryScope::Category
                                             ? scopeFolder(criteria_.categoryPath)
                                             : std::filesystem::path();
    int32_t first = 1, last = catalog_.volumeCount();
    // With one volume asked for, first and last are its position; a position of 0 or less makes
    // the loop run no volume.
    if (criteria_.volumeId != 0) first = last = catalog_.findVolume(int32_t(criteria_.volumeId));
    std::vector<int32_t> positions;
    total_ = 0;
    examined_ = 0;
    for (int32_t i = first; first > 0 && i <= last; ++i) {
        if (!volumeInScope(catalog_, i, scope, folder)) continue;
        positions.push_back(i);
        StoreEntry entry;
        // Volumes without a store add nothing to the total.
        if (stores_.findStore(catalog_.descriptor(i).record.identifier(), &entry))
            total_ += entry.pictures;
    }
    for (int32_t position : positions) {
        if (stopRequested()) break;
        searchVolume(position, results);
    }
    // Set on the way out, so stopRequested reads true once the walk has ended, stopped or not.
    stop_.store(1);
}

void PictureSearchWalk::searchVolume(int32_t position, std::vector<FoundPicture>& results) {
    const VolumeRecord& volume = catalog_.descriptor(position).record;
    const int32_t volumeId = volume.identifier();
    StoreEntry entry;
    // A volume without a store has no pictures to look up and is skipped without being listed.
    if (!stores_.findStore(volumeId, &entry)) return;
    // The index is read once here; every lookup below is a search in memory.
    stores_.findIndexEntry(entry, 0);
    // A damaged store index lists the volume and skips it.
    if (stores_.cachedIndex().fault != StoreFault::None) {
        damagedStores_.push_back(uint32_t(volumeId));
        return;
    }
    if (progress_)
        progress_->volumeStarted(volume.origin() == vf::kOriginForeign
                                     ? macRomanForDisplay(volume.name().str())
                                     : volume.name().str());
    VolumeReadResult why;
    auto reader = catalog_.openVolumeChecked(volumeId, why);
    if (!reader) {
        // A volume with empty records is skipped without being listed as unread.
        if (why.status != VolumeReadStatus::EmptyRecords)
            unreadVolumes_.push_back(uint32_t(volumeId));
        return;
    }
    // The sub-tree of one element, as the file search takes it: the element itself is not
    // tested, and the first record at its level or above ends it.
    const bool subTree = criteria_.volumeId != 0 && criteria_.startItemKey != -1;
    // An empty key chain means the start element is not in this volume, so nothing is searched.
    if (subTree && keyChain(*reader, criteria_.startItemKey).empty()) return;
    if (!reader->seek(subTree ? criteria_.startItemKey : 0)) return;
    const uint8_t subTreeLevel = reader->level();
    // Moves past the element itself so that it is never tested.
    if (subTree && !reader->next()) return;

    const PictureRecordLookup lookup = [&](int32_t key) -> std::optional<ThumbnailHeader> {
        StoreIndexEntry found;
        // Store keys are the record key plus store::kKeyBias.
        if (!stores_.findIndexEntry(entry, uint32_t(key + store::kKeyBias), &found))
            return std::nullopt;
        return found.header;
    };
    // The comment is read only when the matcher asks for it.
    const auto comment = [&] { return reader->currentComment().value_or(std::string()); };
    const uint8_t origin = volume.origin();
    int maskedLevel = -1;  // the level of a masked item whose sub-tree is left out
    do {
        if (stopRequested()) return;
        const uint8_t* p = reader->currentRecord();
        const size_t available = size_t(reader->recordsSize() - reader->cursor());
        if (!p || !wholeRecordLength(p, available)) {
            unreadVolumes_.push_back(uint32_t(volumeId));
            return;
        }
        const uint8_t state = p[vf::kItemState];
        const uint8_t level = state & vf::kStateLevelMask;
        if (subTree && level <= subTreeLevel) return;
        // A record at the masked item's level or above leaves its sub-tree.
        if (maskedLevel >= 0 && level <= maskedLevel) maskedLevel = -1;
        if (!searchMasked_ && maskedLevel < 0 && isMaskedState(state)) maskedLevel = level;
        // Only documents are tested; continue jumps to the loop's next() call.
        if (maskedLevel >= 0 || (p[vf::kItemKind] & 0x70) != kKindDocument) continue;

        ItemRecord record;
        if (!parseItemRecord(p, available, origin, record)) {
            unreadVolumes_.push_back(uint32_t(volumeId));
            return;
        }
        // The record's key is the reader's cursor, used for the thumbnail lookup and in the
        // result.
        const int32_t key = reader->cursor();
        const PictureMatch match =
            PictureMatches(criteria_, record, uint32_t(volumeId), key, lookup, marks_, comment);
        if (match == kNotAPicture) continue;
        if (match == kPictureFound) results.push_back({uint32_t(volumeId), key});
        // Counts every picture tested, found or not, so progress moves against the stores' total.
        ++examined_;
        if (progress_) progress_->progress(results.size(), pictureSearchPercent(examined_, total_));
    } while (reader->next());
}

}  // namespace orvanex
