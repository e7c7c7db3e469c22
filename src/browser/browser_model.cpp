/*
 * Keeps the browser's panes as levels. Level 0 lists the catalog's volumes that pass the category
 * filter, and each deeper level lists the children of the element that is current one level up,
 * read from the single volume file held open. Selecting an element rebuilds the next level and
 * empties every deeper one, so a level is filled only while its parent has a current element.
 * Positions are 1-based, and 0 means none. Application messages, preferences and the pane commands
 * reshape the levels, and place and restore keep the user's spot across each rebuild.
 */
#include "browser/browser_model.h"

#include <algorithm>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

// The descriptor's record is wrapped in a one-record reader so the same decoder that reads items
// reads it. The key -1 marks the row as a volume.
ItemInfo volumeItemInfo(const VolumeDescriptor& d) {
    VolumeReader one;
    one.records().append(d.record.data(), vf::kVolumeRecordSize);
    one.seek(0);
    ItemInfo info;
    decodeItemInfo(one, info);
    info.itemKey = -1;
    return info;
}

BrowserModel::BrowserModel(Catalog& catalog, const Settings& settings)
    : catalog_(catalog), settings_(settings), sortType_(int16_t(settings.sortType)) {
    for (int n = 0; n < kLevelCount; ++n) levels_[size_t(n)].sortType = sortType_;
    // With width 0 the column count comes from the nbCols setting, or else falls to the minimum of
    // 3.
    setClientWidth(0);
}

// ---- Levels ------------------------------------------------------------------------------

bool BrowserModel::passesFilter(const VolumeDescriptor& d) const {
    if (filter_.empty()) return true;
    // A filter equal to the catalog root shows only the volumes filed directly in the root, not
    // those in its subcategories.
    if (filter_ == catalog_.root()) return d.category == catalog_.root();
    return isInsideOrSame(d.category, filter_);
}

void BrowserModel::setCategoryFilter(const fs::path& filter) {
    filter_ = filter;
    rebuildLevel0();
}

void BrowserModel::clearFrom(int n) {
    for (int k = n; k < kLevelCount; ++k) {
        // Freed, not kept: the next list may be far smaller than a million-item one.
        std::vector<LevelElement>().swap(levels_[size_t(k)].elements);
        levels_[size_t(k)].current = 0;
    }
}

void BrowserModel::rebuildLevel0() {
    clearFrom(0);
    // No level-0 element stays current after the clear, so no volume file may stay open.
    closeVolumeFile();
    volumes_.clear();
    LevelList& l0 = levels_[0];
    for (int32_t i = 1; i <= catalog_.volumeCount(); ++i) {
        const VolumeDescriptor& d = catalog_.descriptor(i);
        if (!passesFilter(d)) continue;
        l0.elements.push_back({d.id()});
        // The catalog position is kept beside the info because volumeSortFields passes it to
        // sortFields.
        volumes_[d.id()] = {volumeItemInfo(d), i};
    }
    sortLevel(0);
    first_ = 0;
}

void BrowserModel::buildLevel(int n) {
    clearFrom(n + 1);
    const LevelList& parent = levels_[size_t(n)];
    // Level n+1 stays empty when it would pass the last level, when level n has no current
    // element, or when no volume file could be opened.
    if (n + 1 >= kLevelCount || parent.current == 0 || !reader_) return;
    LevelList& next = levels_[size_t(n + 1)];
    // A volume's own top-level children are those whose parent key is -1.
    const int32_t parentKey = n == 0 ? -1 : parent.elements[size_t(parent.current - 1)].key;
    // Masked items stay hidden unless the user asked to see them.
    bool told = false;
    next.elements = sortedChildren(*reader_, parentKey, sortType_, settings_.masked != 0,
                                   [this, &told](size_t count) {
                                       // The callback is invoked only for more than 100 children
                                       // and when a longWork handler is set. The told flag makes
                                       // sure each longWork(true) is paired with a
                                       // longWork(false).
                                       told = count > 100 && longWork;
                                       if (told) longWork(true);
                                   });
    if (told) longWork(false);
    next.sortType = sortType_;
}

void BrowserModel::sortLevel(int n) {
    LevelList& l = levels_[size_t(n)];
    // The current element is followed by key through the sort. For example, key 500 at position 3
    // that sorts to the front becomes current 1.
    const int32_t currentKey = l.current ? l.elements[size_t(l.current - 1)].key : 0;
    const bool hadCurrent = l.current != 0;
    if (n == 0)
        sortLevelElements(l.elements, sortType_,
                          [this](const LevelElement& e) { return volumeSortFields(e.key); });
    else if (reader_)
        sortLevelElements(l.elements, sortType_, *reader_);
    l.sortType = sortType_;
    if (hadCurrent)
        for (size_t i = 0; i < l.elements.size(); ++i)
            if (l.elements[i].key == currentKey) l.current = int32_t(i + 1);
}

SortFields BrowserModel::volumeSortFields(int32_t volumeId) const {
    const auto it = volumes_.find(volumeId);
    // An id absent from volumes_ sorts with empty fields instead of failing.
    return it == volumes_.end() ? SortFields{} : sortFields(it->second.info, it->second.position);
}

ItemInfo BrowserModel::info(int n, int32_t position) const {
    ItemInfo out;
    if (n < 0 || n >= kLevelCount) return out;
    const LevelList& l = levels_[size_t(n)];
    // Out-of-range levels or positions give a default ItemInfo.
    if (position < 1 || position > int32_t(l.elements.size())) return out;
    const int32_t key = l.elements[size_t(position - 1)].key;
    if (n == 0) {
        if (const auto it = volumes_.find(key); it != volumes_.end()) out = it->second.info;
        return out;
    }
    // Only the open volume's reader moves: its cursor is no part of what the model shows.
    if (reader_ && reader_->seek(key)) decodeItemInfo(*reader_, out);
    return out;
}

void BrowserModel::sortAll(int16_t sortType) {
    sortType_ = sortType;
    // Empty levels are skipped, so their recorded sort type stays as it was.
    for (int n = 0; n < kLevelCount; ++n)
        if (!levels_[size_t(n)].elements.empty()) sortLevel(n);
}

int BrowserModel::deepestLevel() const {
    for (int n = kLevelCount - 1; n >= 0; --n)
        if (levels_[size_t(n)].current != 0) return n;
    // Returns 0 both when only level 0 has a current element and when nothing is current.
    return 0;
}

bool BrowserModel::select(int n, int32_t position) {
    if (n < 0 || n >= kLevelCount) return false;
    LevelList& l = levels_[size_t(n)];
    if (position < 1 || position > int32_t(l.elements.size())) return false;
    l.current = position;
    const int32_t key = l.elements[size_t(position - 1)].key;
    // Re-selecting the volume already open keeps its reader and its fault instead of reading the
    // file again.
    if (n == 0 && openVolumeId_ != key) {
        openVolumeFile(key);
    }
    buildLevel(n);
    const uint8_t kind = info(n, position).kind();
    // Selecting in the last visible pane scrolls one pane on, unless the element is an application
    // or a document. For example, with first_ 0 and 3 columns, a folder chosen in level 2 makes
    // first_ 1.
    if (n == first_ + columns_ - 1 && kind != kKindApplication && kind != kKindDocument) ++first_;
    return true;
}

void BrowserModel::openVolumeFile(int32_t volumeId) {
    // Opening another volume closes the previous one's file.
    reader_ = catalog_.openVolumeChecked(volumeId, openFault_);
    // An empty records status is not kept as a fault.
    if (openFault_.status == VolumeReadStatus::EmptyRecords) openFault_ = {};
    // After a failed open the id is 0, so selecting that volume again retries the open.
    openVolumeId_ = reader_ ? volumeId : 0;
}

void BrowserModel::closeVolumeFile() {
    reader_.reset();
    openFault_ = {};
    openVolumeId_ = 0;
}

bool BrowserModel::navigate(int32_t volumeId, int32_t itemKey) {
    const LevelList& l0 = levels_[0];
    int32_t position = 0;
    for (size_t i = 0; i < l0.elements.size(); ++i)
        if (l0.elements[i].key == volumeId) position = int32_t(i + 1);
    if (!position || !select(0, position)) return false;
    // A negative item key asks for the volume alone.
    if (itemKey < 0 || !reader_) return true;
    // chain[depth] is matched in level depth+1, and deeper parts of the chain than the last level
    // are dropped.
    const std::vector<int32_t> chain = keyChain(*reader_, itemKey);
    for (size_t depth = 0; depth < chain.size() && depth + 1 < size_t(kLevelCount); ++depth) {
        const LevelList& l = levels_[depth + 1];
        int32_t at = 0;
        for (size_t i = 0; i < l.elements.size(); ++i)
            if (l.elements[i].key == chain[depth]) at = int32_t(i + 1);
        if (!at) return false;  // hidden (masked) on the way
        select(int(depth + 1), at);
    }
    return true;
}

// ---- Notifications ---------------------------------------------------------------------

void BrowserModel::removeVolume(int32_t id) {
    LevelList& l0 = levels_[0];
    const auto it = std::find_if(l0.elements.begin(), l0.elements.end(),
                                 [id](const LevelElement& e) { return e.key == id; });
    // An id that is not listed is ignored.
    if (it == l0.elements.end()) return;
    const int32_t position = int32_t(it - l0.elements.begin() + 1);
    l0.elements.erase(it);
    volumes_.erase(id);
    // Removing the current volume empties every deeper level. Removing one above it moves current
    // up by one, for example from 5 to 4 when position 2 goes.
    if (l0.current == position) {
        l0.current = 0;
        clearFrom(1);
        closeVolumeFile();
        first_ = 0;
    } else if (l0.current > position) {
        --l0.current;
    }
}

void BrowserModel::addVolume(int32_t id) {
    const int32_t pos = catalog_.findVolume(id);
    // findVolume gives 0 for an unknown id. A filtered-out or already listed volume is not added.
    if (!pos || !passesFilter(catalog_.descriptor(pos))) return;
    for (const LevelElement& e : levels_[0].elements)
        if (e.key == id) return;
    levels_[0].elements.push_back({id});
    volumes_[id] = {volumeItemInfo(catalog_.descriptor(pos)), pos};
    sortLevel(0);
}

void BrowserModel::refreshItem(int32_t volumeId, int32_t itemKey) {
    if (itemKey < 0) {
        // A volume record: its row is read again from the catalog.
        const int32_t pos = catalog_.findVolume(volumeId);
        if (const auto it = volumes_.find(volumeId); it != volumes_.end() && pos)
            it->second.info = volumeItemInfo(catalog_.descriptor(pos));
        sortLevel(0);
    }
    if (volumeId != openVolumeId_) return;
    // The file changed under us (records, comments or header): read it again, the keys stay
    // the same, and the rows are decoded from the new records when next shown.
    openVolumeFile(volumeId);
    if (!reader_) clearFrom(1);  // what it showed may no longer be whole
}

void BrowserModel::receive(const AppMessage& m) {
    switch (m.id) {
        case kCategoryRemoved:
            // When the filter lies in the removed category, the filter is cleared and level 0 is
            // rebuilt with every volume.
            if (!filter_.empty() && isInsideOrSame(filter_, m.path)) setCategoryFilter({});
            break;
        case kCategoryRenamed:
            if (!filter_.empty() && isInsideOrSame(filter_, m.path))
                filter_ =
                    filter_ == m.path ? m.newPath : m.newPath / filter_.lexically_relative(m.path);
            break;
        case kVolumeAdded: addVolume(int32_t(m.lParam)); break;
        case kVolumeRemoved: removeVolume(int32_t(m.wParam)); break;
        case kVolumeMoved: {
            const int32_t id = int32_t(m.wParam);
            if (id == openVolumeId_) {
                // The open volume is followed to its new category.
                setCategoryFilter(m.newPath);
                navigate(id, -1);
                break;
            }
            // Removing and adding again checks the filter against the volume's new category.
            removeVolume(id);
            addVolume(id);
            break;
        }
        case kVolumeRenamed: refreshItem(int32_t(m.wParam), -1); break;
        case kItemCommentChanged:
        case kItemFlagsChanged: refreshItem(int32_t(m.lParam), int32_t(m.wParam)); break;
        case kCatalogReloaded: {
            if (m.wParam == 1) {
                // Another catalog: the first pane shows all of its volumes, as its list says.
                filter_.clear();
                rebuildLevel0();
                break;
            }
            // Read again, by another program's change or our own: the user keeps the place.
            const Place here = place();
            // A filter that is neither empty nor the root, and whose category is no longer in the
            // catalog, falls back to showing all volumes.
            const bool filterGone = !filter_.empty() && filter_ != catalog_.root() &&
                                    !catalog_.categoryPosition(filter_);
            if (filterGone) filter_.clear();
            rebuildLevel0();
            restore(here);
            break;
        }
        default: break;
    }
}

// ---- Visible columns ---------------------------------------------------------------------

void BrowserModel::setClientWidth(int width) {
    // One column per 150 pixels, or nbCols plus 2, kept to 3 to 5. For example, width 700 gives 4,
    // and nbCols 5 gives 7, which becomes 5.
    const int wanted = settings_.nbCols != 0 ? settings_.nbCols + 2 : width / 150;
    columns_ = std::clamp(wanted, 3, 5);
}

void BrowserModel::setFirstVisible(int f) {
    // The first visible level never passes the deepest current level and never goes below 0.
    f = std::min(f, deepestLevel());
    first_ = std::max(f, 0);
}

bool BrowserModel::enabled(LevelCommand c) const {
    switch (c) {
        case LevelCommand::Main:
        case LevelCommand::Previous: return first_ > 0;
        case LevelCommand::Next:
        // Enabled while the deepest current level lies past the last pane but one. For example,
        // first_ 0, 3 columns and deepest 2 give 1 < 2.
        case LevelCommand::Last: return first_ + columns_ - 2 < deepestLevel();
    }
    return false;
}

void BrowserModel::run(LevelCommand c) {
    switch (c) {
        case LevelCommand::Main: setFirstVisible(0); break;
        case LevelCommand::Previous: setFirstVisible(first_ - 1); break;
        case LevelCommand::Next: setFirstVisible(first_ + 1); break;
        // The deepest current element in the last pane but one, its contents in the last.
        case LevelCommand::Last: setFirstVisible(deepestLevel() - columns_ + 2); break;
    }
}

// ---- Texts -------------------------------------------------------------------------------

BrowserModel::Place BrowserModel::place() const {
    Place p;
    p.firstVisible = first_;
    const LevelList& l0 = levels_[0];
    if (!l0.current) return p;
    p.volumeId = l0.elements[size_t(l0.current - 1)].key;
    // Level n having a current element implies every level above has one, because selection clears
    // the deeper levels.
    for (int n = 1; n <= deepestLevel(); ++n) {
        const int32_t current = levels_[size_t(n)].current;
        p.items.emplace_back(levels_[size_t(n)].elements[size_t(current - 1)].key,
                             info(n, current).displayName());
    }
    return p;
}

void BrowserModel::restore(const Place& p) {
    // The 1-based position of the first element of level n for which same(key, position).
    auto find = [this](int n, auto same) {
        const LevelList& l = levels_[size_t(n)];
        for (size_t i = 0; i < l.elements.size(); ++i)
            if (same(l.elements[i].key, int32_t(i + 1))) return int32_t(i + 1);
        return int32_t(0);
    };
    const int32_t volume = find(0, [&p](int32_t key, int32_t) { return key == p.volumeId; });
    if (p.volumeId && volume && select(0, volume)) {
        for (size_t n = 0; n < p.items.size(); ++n) {
            const auto& [key, name] = p.items[n];
            const int level = int(n + 1);
            auto named = [&](int32_t at) { return info(level, at).displayName() == name; };
            // The same record when the file did not change; else the element of that name
            // (a re-scanned volume has new offsets).
            int32_t at = find(level, [&](int32_t k, int32_t i) { return k == key && named(i); });
            if (!at) at = find(level, [&](int32_t, int32_t i) { return named(i); });
            // The first level that cannot be matched stops the walk, leaving deeper levels
            // unselected.
            if (!at) break;
            select(level, at);
        }
    }
    // The saved first pane is clipped to the depth that could be restored.
    setFirstVisible(p.firstVisible);
}

void BrowserModel::reloadAfterPreferences(int clientWidth) {
    setClientWidth(clientWidth);
    // With nothing selected only the column count changes.
    if (!levels_[0].current) return;
    const Place here = place();
    rebuildLevel0();  // the volume file is read again when it is selected
    restore(here);
}

std::vector<std::string> BrowserModel::pathBack() const {
    std::vector<std::string> entries = {"Volumes"};
    // "Volumes" is followed by the current elements of the levels scrolled out to the left of
    // first_.
    for (int n = 0; n < first_ && levels_[size_t(n)].current; ++n)
        entries.push_back(displayCase(info(n, levels_[size_t(n)].current).displayName()));
    return entries;
}

std::string BrowserModel::countText(int n) const {
    const size_t count = levels_[size_t(n)].elements.size();
    // An empty first item level of a volume whose open failed is shown as damaged instead of
    // blank.
    if (n == 1 && count == 0 && openVolumeFault()) return "Volume endommagé";
    if (count == 0) return {};
    return FormatCount(count, "élément", "éléments");
}

std::string BrowserModel::selectionPath() const {
    const LevelList& l0 = levels_[0];
    if (!l0.current) return {};
    const int32_t pos = catalog_.findVolume(l0.elements[size_t(l0.current - 1)].key);
    const int drive = pos ? catalog_.descriptor(pos).record.driveNumber() : 0;
    std::string path =
        std::string(1, char(drive >= 1 && drive <= 26 ? 'A' + drive - 1 : 'C')) + ":";
    for (int n = 1; n < kLevelCount && levels_[size_t(n)].current; ++n) {
        const ItemInfo item = info(n, levels_[size_t(n)].current);
        path += "\\" + item.displayName();
        // The path ends at an archive element, and nothing inside the archive is appended.
        if (isArchiveKind(item.kind())) break;
    }
    return path;
}

}  // namespace orvanex
