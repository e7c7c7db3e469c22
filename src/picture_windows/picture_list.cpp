#include "picture_windows/picture_list.h"

#include <algorithm>
#include <memory>

namespace orvanex {

namespace {

bool drawable(const ThumbnailHeader& h) {
    return !(h.status & kThumbnailReadErrors) && !isDuplicateThumbnail(h);
}

// The volume's store when it has one whose index can be read; a damaged store is noted
// in the list's problems (its whole entries are still used, as the window uses them).
std::optional<StoreEntry> usableStore(PictureCatalog& c, int32_t volume, PictureList& list) {
    StoreEntry entry;
    if (!c.stores.findStore(volume, &entry)) return std::nullopt;
    c.stores.findIndexEntry(entry, 0);
    const StoreFault fault = c.stores.cachedIndex().fault;
    if (fault != StoreFault::None)
        list.problems.push_back({volume, PictureListProblem::kStoreDamaged, fault});
    if (fault == StoreFault::CannotOpen || fault == StoreFault::TooShort ||
        fault == StoreFault::BadMagic)
        return std::nullopt;
    return entry;
}

// The volume file, or none with the reason noted. A volume without items is no problem.
std::unique_ptr<VolumeReader> openForList(PictureCatalog& c, int32_t volume, PictureList& list) {
    VolumeReadResult why;
    auto reader = c.catalog.openVolumeChecked(volume, why);
    if (!reader && why.status != VolumeReadStatus::EmptyRecords)
        list.problems.push_back({volume, PictureListProblem::kVolumeUnreadable, StoreFault::None});
    return reader;
}

// The document at the reader's cursor when it is a picture the grid can show: a known
// format by its type code, unmasked unless `masked` is allowed. Its decoded record is
// left in `info`.
bool pictureRecord(const VolumeReader& reader, bool allowMasked, ItemInfo& info) {
    if (reader.kind() != kKindDocument || !decodeItemInfo(reader, info)) return false;
    if (info.masked() && !allowMasked) return false;
    return formatFromTypeCode(info.typeCodeChars()) != kPictureNone;
}

}  // namespace

void ReferencePicture::offer(const ThumbnailHeader& h) {
    if (!drawable(h)) return;
    const int32_t refWidth = header_ ? header_->width : 0;
    const int32_t refHeight = header_ ? header_->height : 0;
    if ((h.width > refWidth && h.width >= refHeight) ||
        (h.height > refHeight && h.height >= refWidth))
        header_ = h;
}

PictureBox ReferencePicture::fitSize(const PictureBox& frame) const {
    if (!header_ || header_->thumbWidth <= 0 || header_->thumbHeight <= 0) return {};
    PictureBox box = frame;
    fitInside(box, header_->thumbWidth, header_->thumbHeight);
    return {0, 0, box.width(), box.height()};
}

std::optional<GridPicture> PictureList::at(int32_t position) const {
    if (position < 1 || position > count()) return std::nullopt;
    return pictures[size_t(position - 1)];
}

int32_t PictureList::positionOf(int32_t itemKey) const {
    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i].itemKey == itemKey) return int32_t(i + 1);
    return 0;
}

std::optional<ThumbnailHeader> indexedHeader(ThumbnailStores& stores, const GridPicture& p) {
    StoreEntry entry;
    StoreIndexEntry found;
    if (!stores.findStore(p.volume, &entry) ||
        !stores.findIndexEntry(entry, uint32_t(p.itemKey + store::kKeyBias), &found))
        return std::nullopt;
    return found.header;
}

PictureList buildFolderList(PictureCatalog& c, int32_t volume, int32_t folderKey,
                            const PictureListOptions& options) {
    PictureList list;
    // A volume without a store is never opened: its list is empty.
    const auto entry = usableStore(c, volume, list);
    if (!entry) return list;
    const auto reader = openForList(c, volume, list);
    if (!reader) return list;
    int folderLevel = 0;
    if (folderKey >= 0) {
        if (!reader->seek(folderKey) || reader->cursor() != folderKey) return list;
        folderLevel = reader->level();
        if (!reader->next()) return list;
    } else if (!reader->seek(0)) {  // the whole volume: from its first item on
        return list;
    }
    do {
        const int level = reader->level();
        if (level <= folderLevel) break;
        ItemInfo info;
        // Masked pictures never show in a folder, whatever `Masked` says.
        if (!pictureRecord(*reader, false, info)) continue;
        if (level != folderLevel + 1 && !options.subFolders) continue;
        StoreIndexEntry found;
        if (!c.stores.findIndexEntry(*entry, uint32_t(reader->cursor() + store::kKeyBias), &found))
            continue;
        list.pictures.push_back({volume, reader->cursor()});
        list.reference.offer(found.header);
    } while (reader->next());
    return list;
}

PictureList buildMarkList(PictureCatalog& c, int32_t mark, const PictureListOptions& options) {
    PictureList list;
    std::unique_ptr<VolumeReader> reader;
    int32_t readerVolume = 0;
    for (const MarkLink& link : c.marks.links()) {
        if (link.itemKey == -1) continue;
        const bool wanted =
            options.subFolders ? c.marks.isAncestorOrSelf(mark, link.mark) : link.mark == mark;
        if (!wanted) continue;
        StoreEntry entry;
        if (!c.stores.findStore(link.volume, &entry)) continue;
        // One volume file open at a time, kept while the links stay on it.
        if (!reader || readerVolume != link.volume) {
            reader = openForList(c, link.volume, list);
            readerVolume = link.volume;
        }
        if (!reader || !reader->seek(link.itemKey) || reader->cursor() != link.itemKey) continue;
        ItemInfo info;
        if (!pictureRecord(*reader, options.showMasked, info)) continue;
        StoreIndexEntry found;
        if (!c.stores.findIndexEntry(entry, uint32_t(link.itemKey + store::kKeyBias), &found)) {
            if (c.stores.cachedIndex().fault != StoreFault::None &&
                std::none_of(list.problems.begin(), list.problems.end(),
                             [&](const PictureListProblem& p) { return p.volume == link.volume; }))
                list.problems.push_back(
                    {link.volume, PictureListProblem::kStoreDamaged, c.stores.cachedIndex().fault});
            continue;
        }
        const GridPicture picture{link.volume, link.itemKey};
        if (std::find(list.pictures.begin(), list.pictures.end(), picture) != list.pictures.end())
            continue;
        list.pictures.push_back(picture);
        list.reference.offer(found.header);
    }
    return list;
}

PictureList buildStoreList(PictureCatalog& c, int32_t which) {
    PictureList list;
    for (int32_t pos = 1; pos <= c.catalog.volumeCount(); ++pos) {
        const int32_t volume = c.catalog.descriptor(pos).id();
        if (!usableStore(c, volume, list)) continue;
        // A copy: the marks lookups below leave the cache alone, but the list must not
        // depend on that.
        const std::vector<StoreIndexEntry> entries = c.stores.cachedIndex().entries;
        for (const StoreIndexEntry& e : entries) {
            if (which == PictureSource::kUnmarked && c.marks.hasAnyMark(volume, e.itemKey()))
                continue;
            list.pictures.push_back({volume, e.itemKey()});
            list.reference.offer(e.header);
        }
    }
    return list;
}

PictureList buildPictureList(PictureCatalog& c, const PictureSource& source,
                             const PictureListOptions& options) {
    switch (source.mode) {
        case PictureSource::kVolume: return buildFolderList(c, source.volume, -1, options);
        case PictureSource::kFolder:
            return buildFolderList(c, source.volume, source.itemKey, options);
        case PictureSource::kMark:
            if (source.mark == PictureSource::kAllPictures ||
                source.mark == PictureSource::kUnmarked)
                return buildStoreList(c, source.mark);
            return source.mark > 0 ? buildMarkList(c, source.mark, options) : PictureList{};
        case PictureSource::kCategory: break;
    }
    return {};
}

}  // namespace orvanex
