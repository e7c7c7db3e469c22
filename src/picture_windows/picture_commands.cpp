/*
 * Carries out the picture selection's commands on (volume, item key) pairs. selectedPictures turns
 * the grid's selected positions into pairs through the list, and openSelection and the
 * PictureCommands methods take those pairs. Mark and masked-bit edits go through the annotator
 * built from the catalog, the organisation stores and the listener. findOriginal reads the volume
 * file itself, while store removal works on the thumbnail stores while an OwnerChange is held.
 */
#include "picture_windows/picture_commands.h"

#include <algorithm>

namespace orvanex {

Selection selectedPictures(const PictureList& list, const PictureGrid& grid) {
    Selection pairs;
    // A position with no list entry is skipped, so the result can be shorter than the grid's
    // selection.
    for (int32_t position : grid.selectedPositions())
        if (const auto p = list.at(position)) pairs.emplace_back(p->volume, p->itemKey);
    return pairs;
}

SelectionCommands selectionCommands(const PictureList& list, const PictureGrid& grid,
                                    ThumbnailStores& stores) {
    SelectionCommands c;
    c.open = grid.hasRange();
    c.bothEnds = grid.bothRangeEnds();
    // A range start of 0 means no range. The command needs one cell that is both ends, and it
    // stays false when that picture or its indexed header is missing.
    if (grid.rangeStart() != 0 && grid.rangeStart() == grid.rangeEnd()) {
        const auto picture = list.at(grid.rangeStart());
        const auto header = picture ? indexedHeader(stores, *picture) : std::nullopt;
        c.findOriginal = header && isDuplicateThumbnail(*header);
    }
    return c;
}

int openSelection(const PictureList& list, const PictureGrid& grid, PictureOpener& opener,
                  int application) {
    // Selected bits alone open nothing: after Ctrl+A on a grid that never had a range, this
    // returns 0.
    if (!grid.hasRange()) return 0;
    int opened = 0;
    for (const auto& [volume, key] : selectedPictures(list, grid)) {
        // The first refusal ends the run, and later pictures are neither tried nor counted: with
        // three selected and the second refused, the result is 1.
        if (!opener.open(volume, key, application)) break;
        ++opened;
    }
    return opened;
}

EditResult PictureCommands::toggleMasked(const Selection& pairs) {
    return annotator_.setMasked(pairs, std::nullopt);
}

EditResult PictureCommands::applyFavourite(const FavouriteSlots& slots, int digit,
                                           const Selection& pairs) {
    return annotator_.applyFavourite(slots, digit, pairs);
}

EditResult PictureCommands::dropOnMark(const Selection& pairs, int32_t target, int32_t shownMark,
                                       bool copy) {
    // Moving pictures onto the mark they are shown under would take that very mark off them.
    if (pairs.empty() || target <= 0 || target == shownMark) return {EditResult::Refused};
    return annotator_.changeLinks(pairs, [&](MarkStore& marks) {
        for (const auto& [volume, key] : pairs) {
            marks.addLink(volume, key, target);
            // A shown mark of 0 or less stands for no mark, so the drop then only adds the target.
            if (!copy && shownMark > 0) marks.removeLink(volume, key, shownMark);
        }
    });
}

EditResult PictureCommands::dropOnUnmarked(const Selection& pairs) {
    if (pairs.empty()) return {EditResult::Refused};
    return annotator_.changeLinks(pairs, [&](MarkStore& marks) {
        // Walks every link of the store and takes off those whose pair is in the selection,
        // whatever their mark.
        for (const MarkLink& link : marks.links())
            if (std::find(pairs.begin(), pairs.end(), ItemPair{link.volume, link.itemKey}) !=
                pairs.end())
                marks.removeLink(link.volume, link.itemKey, link.mark);
    });
}

std::optional<int32_t> PictureCommands::findOriginal(int32_t volume, int32_t itemKey) {
    const auto reader = catalog_.openVolume(volume);
    ItemInfo copy;
    // The seek must land exactly on itemKey and the item must decode; otherwise there is no copy
    // to compare with.
    if (!reader || !reader->seek(itemKey) || reader->cursor() != itemKey ||
        !decodeItemInfo(*reader, copy))
        return std::nullopt;
    std::optional<int32_t> found;
    forEachItem(*reader, [&](VolumeReader& r) {
        // The callback returns false from the duplicate's own key onward, and as soon as a match
        // is set, so `found` holds the first match before it.
        if (r.cursor() >= itemKey) return false;
        ItemInfo info;
        // The kilobyte flag must agree too, so a size of 5 in kilobytes does not match a size of 5
        // in bytes.
        if (r.kind() == kKindDocument && decodeItemInfo(r, info) && info.size == copy.size &&
            (info.flags & vf::kFlagSizeInKb) == (copy.flags & vf::kFlagSizeInKb) &&
            info.typeCode == copy.typeCode && ComparePString(info.name, copy.name) == 0)
            found = r.cursor();
        return !found;
    });
    return found;
}

StoreRemoval PictureCommands::removeFromStores(const Selection& pairs, UserPrompt* prompt) {
    StoreRemoval result;
    if (pairs.empty()) return result;
    // A null prompt skips the question; a refusal returns with `asked` false and the stores
    // untouched.
    if (prompt && !prompt->ask(kRemoveSelectionTitle, kRemoveSelectionText)) return result;
    result.asked = true;
    OwnerChange change(catalog_);
    for (const auto& [volume, key] : pairs) {
        StoreEntry entry;
        if (!stores_.findStore(volume, &entry)) continue;
        const uint32_t indexKey = uint32_t(key + store::kKeyBias);
        // The fault is read after this lookup, from the index the store cache then holds.
        const bool listed = stores_.findIndexEntry(entry, indexKey) != 0;
        // A damaged index is not written over: what it lost would be lost for good.
        if (stores_.cachedIndex().fault != StoreFault::None) {
            // Each damaged volume is reported once, and none of its pictures are removed.
            if (std::find(result.damaged.begin(), result.damaged.end(), volume) ==
                result.damaged.end())
                result.damaged.push_back(volume);
            continue;
        }
        if (!listed) continue;
        stores_.removeThumbnail(entry, indexKey);
        // The entry is looked up again, and one still present is neither counted nor reported as
        // changed.
        if (stores_.findIndexEntry(entry, indexKey) != 0) continue;  // not written
        ++result.removed;
        if (std::find(result.volumes.begin(), result.volumes.end(), volume) == result.volumes.end())
            result.volumes.push_back(volume);
    }
    // Runs on every path past the question, even when nothing was removed.
    stores_.buildStoreList(catalog_);
    return result;
}

bool PictureCommands::dropStore(int32_t volume, UserPrompt* prompt) {
    // A missing volume or store returns false before any question is asked.
    if (!catalog_.findVolume(volume) || !stores_.findStore(volume)) return false;
    if (prompt && !prompt->ask(kDropStoreTitle, kDropStoreText)) return false;
    OwnerChange change(catalog_);
    stores_.removeStore(volume, ThumbnailStores::kDelete, stores_.folderOf(volume));
    return true;
}

}  // namespace orvanex
