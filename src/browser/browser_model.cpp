#include "browser/browser_model.h"

#include <algorithm>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

ItemInfo volumeInfo(const VolumeDescriptor& d) {
    VolumeReader one;
    one.records().append(d.record.data(), vf::kVolumeRecordSize);
    one.seek(0);
    ItemInfo info;
    decodeItemInfo(one, info);
    info.itemKey = -1;
    return info;
}

bool isFolder(const ItemInfo& i) {
    return i.kind() == kKindFolder;
}

int64_t sortDate(const ItemInfo& i) {
    return (i.kind() == kKindVolume || isFolder(i)) ? 0 : i.modifiedTime();
}
uint64_t sortFree(const ItemInfo& i) {
    return i.kind() == kKindVolume ? decodeStoredSize(i.freeSpace, i.flags & vf::kFlagSizeInKb) : 0;
}
int32_t sortCode(const ItemInfo& i) {
    return (i.kind() == kKindVolume || isFolder(i)) ? 0 : int32_t(i.typeCode);
}

// < 0 when a goes before b.
int compareElements(const LevelElement& a, const LevelElement& b, int16_t sortType) {
    const bool fa = isFolder(a.info), fb = isFolder(b.info);
    if (fa != fb) return fa ? -1 : 1;  // folders first, whatever the order
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (sortType) {
        case kSortName: return ComparePString(a.info.name.view(), b.info.name.view());
        case kSortDate: return cmp(sortDate(b.info), sortDate(a.info));  // newest first
        case kSortSize: return cmp(a.info.sizeBytes(), b.info.sizeBytes());
        case kSortType: return cmp(sortCode(a.info), sortCode(b.info));
        case kSortFree: return cmp(sortFree(a.info), sortFree(b.info));
        case kSortFiles: return cmp(a.info.count, b.info.count);
        case kSortEntry:
        default: return cmp(a.order, b.order);
    }
}

}  // namespace

void sortLevelElements(std::vector<LevelElement>& elements, int16_t sortType) {
    std::stable_sort(elements.begin(), elements.end(),
                     [sortType](const LevelElement& a, const LevelElement& b) {
                         return compareElements(a, b, sortType) < 0;
                     });
}

BrowserModel::BrowserModel(Catalog& catalog, const Settings& settings)
    : catalog_(catalog), settings_(settings), sortType_(int16_t(settings.sortType)) {
    for (int n = 0; n < kLevelCount; ++n) levels_[size_t(n)].sortType = sortType_;
    setClientWidth(0);
}

// ---- Levels ------------------------------------------------------------------------------

bool BrowserModel::passesFilter(const VolumeDescriptor& d) const {
    if (filter_.empty()) return true;
    if (filter_ == catalog_.root()) return d.category == catalog_.root();
    return isInsideOrSame(d.category, filter_);
}

void BrowserModel::setCategoryFilter(const fs::path& filter) {
    filter_ = filter;
    rebuildLevel0();
}

void BrowserModel::clearFrom(int n) {
    for (int k = n; k < kLevelCount; ++k) {
        levels_[size_t(k)].elements.clear();
        levels_[size_t(k)].current = 0;
    }
}

void BrowserModel::rebuildLevel0() {
    clearFrom(0);
    closeVolumeFile();
    LevelList& l0 = levels_[0];
    for (int32_t i = 1; i <= catalog_.volumeCount(); ++i) {
        const VolumeDescriptor& d = catalog_.descriptor(i);
        if (passesFilter(d)) l0.elements.push_back({d.id(), i, volumeInfo(d)});
    }
    sortLevel(0);
    first_ = 0;
}

void BrowserModel::buildLevel(int n) {
    clearFrom(n + 1);
    const LevelList& parent = levels_[size_t(n)];
    if (n + 1 >= kLevelCount || parent.current == 0 || !reader_) return;
    LevelList& next = levels_[size_t(n + 1)];
    const int32_t parentKey = n == 0 ? -1 : parent.elements[size_t(parent.current - 1)].key;
    int32_t order = 0;
    forEachChild(*reader_, parentKey, [&](VolumeReader& r) {
        ItemInfo info;
        if (!decodeItemInfo(r, info)) return true;
        // Masked items stay hidden unless the user asked to see them.
        if (info.masked() && settings_.masked == 0) return true;
        next.elements.push_back({r.cursor(), order++, info});
        return true;
    });
    sortLevel(n + 1);
}

void BrowserModel::sortLevel(int n) {
    LevelList& l = levels_[size_t(n)];
    const int32_t currentKey = l.current ? l.elements[size_t(l.current - 1)].key : 0;
    const bool hadCurrent = l.current != 0;
    sortLevelElements(l.elements, sortType_);
    l.sortType = sortType_;
    if (hadCurrent)
        for (size_t i = 0; i < l.elements.size(); ++i)
            if (l.elements[i].key == currentKey) l.current = int32_t(i + 1);
}

void BrowserModel::sortAll(int16_t sortType) {
    sortType_ = sortType;
    for (int n = 0; n < kLevelCount; ++n)
        if (!levels_[size_t(n)].elements.empty()) sortLevel(n);
}

int BrowserModel::deepestLevel() const {
    for (int n = kLevelCount - 1; n >= 0; --n)
        if (levels_[size_t(n)].current != 0) return n;
    return 0;
}

bool BrowserModel::select(int n, int32_t position) {
    if (n < 0 || n >= kLevelCount) return false;
    LevelList& l = levels_[size_t(n)];
    if (position < 1 || position > int32_t(l.elements.size())) return false;
    l.current = position;
    const LevelElement& e = l.elements[size_t(position - 1)];
    if (n == 0 && openVolumeId_ != e.key) {
        openVolumeFile(e.key);
    }
    buildLevel(n);
    const uint8_t kind = e.info.kind();
    if (n == first_ + columns_ - 1 && kind != kKindApplication && kind != kKindDocument) ++first_;
    return true;
}

void BrowserModel::openVolumeFile(int32_t volumeId) {
    // Opening another volume closes the previous one's file.
    reader_ = catalog_.openVolumeChecked(volumeId, openFault_);
    if (openFault_.status == VolumeReadStatus::EmptyRecords) openFault_ = {};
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
    if (itemKey < 0 || !reader_) return true;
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
    if (it == l0.elements.end()) return;
    const int32_t position = int32_t(it - l0.elements.begin() + 1);
    l0.elements.erase(it);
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
    if (!pos || !passesFilter(catalog_.descriptor(pos))) return;
    for (const LevelElement& e : levels_[0].elements)
        if (e.key == id) return;
    levels_[0].elements.push_back({id, pos, volumeInfo(catalog_.descriptor(pos))});
    sortLevel(0);
}

void BrowserModel::refreshItem(int32_t volumeId, int32_t itemKey) {
    if (itemKey < 0) {
        // A volume record: its row is read again from the catalog.
        const int32_t pos = catalog_.findVolume(volumeId);
        for (LevelElement& e : levels_[0].elements)
            if (e.key == volumeId && pos) e.info = volumeInfo(catalog_.descriptor(pos));
        sortLevel(0);
        return;
    }
    if (volumeId != openVolumeId_) return;
    // The file changed under us: read it again, the keys stay the same.
    openVolumeFile(volumeId);
    if (!reader_) {
        clearFrom(1);  // what it showed may no longer be whole
        return;
    }
    if (!reader_->seek(itemKey)) return;
    ItemInfo info;
    if (!decodeItemInfo(*reader_, info)) return;
    for (int n = 1; n < kLevelCount; ++n)
        for (LevelElement& e : levels_[size_t(n)].elements)
            if (e.key == itemKey) e.info = info;
}

void BrowserModel::receive(const AppMessage& m) {
    switch (m.id) {
        case kCategoryRemoved:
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
            removeVolume(id);
            addVolume(id);
            break;
        }
        case kVolumeRenamed: refreshItem(int32_t(m.wParam), -1); break;
        case kItemCommentChanged:
        case kItemFlagsChanged: refreshItem(int32_t(m.lParam), int32_t(m.wParam)); break;
        case kCatalogReloaded: {
            // Read again, by another program's change or our own: the user keeps the place.
            const Place here = place();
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
    const int wanted = settings_.nbCols != 0 ? settings_.nbCols + 2 : width / 150;
    columns_ = std::clamp(wanted, 3, 5);
}

void BrowserModel::setFirstVisible(int f) {
    f = std::min(f, deepestLevel());
    first_ = std::max(f, 0);
}

bool BrowserModel::enabled(LevelCommand c) const {
    switch (c) {
        case LevelCommand::Main:
        case LevelCommand::Previous: return first_ > 0;
        case LevelCommand::Next:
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
    for (int n = 1; n <= deepestLevel(); ++n) {
        const LevelElement& e = levels_[size_t(n)].elements[size_t(levels_[size_t(n)].current - 1)];
        p.items.emplace_back(e.key, e.info.displayName());
    }
    return p;
}

void BrowserModel::restore(const Place& p) {
    auto find = [](const LevelList& l, auto same) {
        for (size_t i = 0; i < l.elements.size(); ++i)
            if (same(l.elements[i])) return int32_t(i + 1);
        return int32_t(0);
    };
    const int32_t volume =
        find(levels_[0], [&p](const LevelElement& e) { return e.key == p.volumeId; });
    if (p.volumeId && volume && select(0, volume)) {
        for (size_t n = 0; n < p.items.size(); ++n) {
            const auto& [key, name] = p.items[n];
            const LevelList& l = levels_[n + 1];
            // The same record when the file did not change; else the element of that name
            // (a re-scanned volume has new offsets).
            int32_t at = find(l, [&](const LevelElement& e) {
                return e.key == key && e.info.displayName() == name;
            });
            if (!at)
                at = find(l, [&](const LevelElement& e) { return e.info.displayName() == name; });
            if (!at) break;
            select(int(n + 1), at);
        }
    }
    setFirstVisible(p.firstVisible);
}

void BrowserModel::reloadAfterPreferences(int clientWidth) {
    setClientWidth(clientWidth);
    if (!levels_[0].current) return;
    const Place here = place();
    rebuildLevel0();  // the volume file is read again when it is selected
    restore(here);
}

std::vector<std::string> BrowserModel::pathBack() const {
    std::vector<std::string> entries = {"Volumes"};
    for (int n = 0; n < first_ && levels_[size_t(n)].current; ++n)
        entries.push_back(displayCase(levels_[size_t(n)]
                                          .elements[size_t(levels_[size_t(n)].current - 1)]
                                          .info.displayName()));
    return entries;
}

std::string BrowserModel::countText(int n) const {
    const size_t count = levels_[size_t(n)].elements.size();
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
        const ItemInfo& info =
            levels_[size_t(n)].elements[size_t(levels_[size_t(n)].current - 1)].info;
        path += "\\" + info.displayName();
        if (isArchiveKind(info.kind())) break;
    }
    return path;
}

}  // namespace orvanex
