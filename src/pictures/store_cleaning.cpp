/*
 * Writes each volume's thumbnail store anew under a temporary name, then installs it in place of
 * the old one. Per volume, a first walk counts documents for the bar and builds the new index from
 * the pictures the old store has entries for; the writer is created with that index; a second walk
 * with the same picture test copies each entry in the same order, packing its payload or dropping
 * the pixels of a duplicate. Only after the header is written and the writer finished is the store
 * installed; any failure discards the temporary file, leaving the old store in place.
 */
#include "pictures/store_cleaning.h"

#include <set>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"
#include "catalog/text_codec.h"
#include "catalog/volume_format.h"
#include "catalog/volume_reader.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// What makes two pictures of one volume the same file: size, its unit, type code,
// modification date and the name as names compare. Ordered, so that finding a duplicate
// costs a logarithm rather than a pass over every picture kept before.
struct PictureIdentity {
    uint32_t size = 0;
    bool inKb = false;
    uint32_t type = 0;
    DayNumber modified = 0;
    std::string name;

    // Compares size, unit, type and date in turn, and the name last with ComparePString, so names
    // that compare equal there make the same identity.
    bool operator<(const PictureIdentity& o) const {
        if (size != o.size) return size < o.size;
        if (inKb != o.inKb) return inKb < o.inKb;
        if (type != o.type) return type < o.type;
        if (modified != o.modified) return modified < o.modified;
        return ComparePString(name, o.name) < 0;
    }
};

// Each unmasked document of the volume whose name passes the picture test, with its key.
void forEachPicture(VolumeReader& reader, const uint8_t* pictureTypes,
                    const std::function<bool(int32_t key, const ItemRecord&)>& visit) {
    // A record that cannot be parsed hands false back to forEachItem, as a false from `visit`
    // does; other items and masked or non-picture documents give true.
    forEachItem(reader, [&](VolumeReader& r) {
        if (r.kind() != kKindDocument) return true;
        ItemRecord item;
        // The bytes left from the cursor to the end of the records bound the parse, so a truncated
        // last record fails instead of being read past.
        const size_t available = size_t(r.recordsSize() - r.cursor());
        if (!parseItemRecord(r.currentRecord(), available, r.origin(), item)) return false;
        if (isMaskedState(item.state) || !isPictureName(item.name.view(), pictureTypes))
            return true;
        return visit(r.cursor(), item);
    });
}

// Every member of CleaningProgress may be empty, so each report goes through this check.
void say(const std::function<void(int)>& f, int v) {
    if (f) f(v);
}

}  // namespace

std::optional<CleanedStore> cleanVolumeStore(Catalog& catalog, ThumbnailStores& stores,
                                             int32_t volume, const uint8_t* pictureTypes,
                                             bool removeDuplicates,
                                             const std::atomic<int32_t>& cancel,
                                             const CleaningProgress& progress) {
    StoreEntry old;
    if (!stores.findStore(volume, &old)) return std::nullopt;
    const int32_t position = catalog.findVolume(volume);
    // findVolume gives 0 for a volume the catalog does not have.
    if (!position) return std::nullopt;
    const VolumeDescriptor descriptor = catalog.descriptor(position);
    if (progress.volume) progress.volume(std::string(descriptor.record.name().view()));
    say(progress.volumeBar, 0);
    if (progress.duplicates) progress.duplicates(0);
    auto reader = catalog.openVolume(volume);
    if (!reader) return std::nullopt;

    // First walk: the index of the new store. Its test is the second walk's (the enabled
    // formats), so that both walks fill the same positions.
    const uint32_t files = std::max<uint32_t>(1, descriptor.record.fileCount());
    std::vector<StoreIndexEntry> index;
    uint32_t counted = 0;
    forEachItem(*reader, [&](VolumeReader& r) {
        // Counts unmasked documents of any name from the raw state byte, so this part of the bar
        // moves from 0 to 30 percent: 50 of 200 files gives 50 * 30 / 200 = 7. `files` is at least
        // 1, so an empty volume divides safely.
        if (r.kind() == kKindDocument && !isMaskedState(r.currentRecord()[vf::kItemState]))
            say(progress.volumeBar, int(uint64_t(++counted) * 30 / files));
        return true;
    });
    forEachPicture(*reader, pictureTypes, [&](int32_t key, const ItemRecord&) {
        // Only pictures the old store has an entry for get one in the new index; the entry carries
        // just the key until the second walk fills it.
        const uint32_t storeKey = uint32_t(key + store::kKeyBias);
        if (stores.findIndexEntry(old, storeKey)) {
            StoreIndexEntry e;
            e.key = storeKey;
            index.push_back(e);
        }
        return true;
    });

    const fs::path folder = descriptor.category;
    StoreHeader header;
    header.volume = volume;
    header.volumeField = loadBE32(descriptor.record.data() + vf::kVolStoreField4);
    StoreWriter writer;
    // The index is fixed here, before any payload, which is why the first walk must come before
    // the writer exists.
    if (!writer.create(folder / fromStoredText(store::kCleanTemporaryName), header, index))
        return std::nullopt;

    // Second walk: each entry copied, its payload packed after the index.
    CleanedStore result{volume, {}, 0, 0, 0};
    std::set<PictureIdentity> kept;
    size_t j = 0;
    bool stopped = false;
    forEachPicture(*reader, pictureTypes, [&](int32_t key, const ItemRecord& item) {
        // Sets `stopped` and returns false, so the walk's result and the later check both see the
        // cancel.
        if (cancel.load()) return !(stopped = true);
        StoreIndexEntry entry;
        // `j` steps through the index in walk order, so the j-th picture with an old entry matches
        // index[j]; a picture whose key does not match is passed over without using up a position.
        if (j >= index.size() || !stores.findIndexEntry(old, index[j].key, &entry) ||
            entry.key != uint32_t(key + store::kKeyBias))
            return true;
        if (progress.picture) progress.picture(item.name.str());
        std::optional<ThumbnailRecord> record = stores.loadThumbnail(old, key);
        std::span<const uint8_t> payload;
        // A record that cannot be loaded, or an entry that is only a header, is written with no
        // payload.
        if (!record || entry.header.size <= int32_t(kThumbnailHeaderSize)) {
            // Kept as it stands; a payload that cannot be read is dropped with its offset,
            // which would point into the new file.
            if (entry.header.size > int32_t(kThumbnailHeaderSize)) {
                entry.header.size = int32_t(kThumbnailHeaderSize);
                entry.offset = 0;
            }
        } else {
            PictureIdentity identity{item.sizeField, item.sizeInKb(), item.type.value(),
                                     item.modified, item.name.str()};
            // Only later pictures with an identity already kept lose their pixels; the first one
            // keeps its payload.
            if (removeDuplicates && kept.count(identity)) {
                entry.header.encoding |= kThumbnailNoPixels;
                entry.header.size = int32_t(kThumbnailHeaderSize);
                entry.offset = 0;
                ++result.duplicates;
                if (progress.duplicates) progress.duplicates(result.duplicates);
            } else {
                // The set is filled only when duplicates are removed, so otherwise it stays empty.
                if (removeDuplicates) kept.insert(std::move(identity));
                // The payload is the stored record after its 20-byte header; the writer places it
                // after the index.
                payload = std::span<const uint8_t>(record->bytes).subspan(kThumbnailHeaderSize);
                ++result.records;
            }
        }
        if (!writer.put(j, entry, payload)) return !(stopped = true);
        ++j;
        // Moves the bar from 30 to 100 percent: 5 of 10 entries gives 30 + 5 * 70 / 10 = 65.
        say(progress.volumeBar, int(30 + uint64_t(j) * 70 / std::max<size_t>(1, index.size())));
        return true;
    });

    // The header counts the entries actually put, which is the writer's position `j`.
    header.pictures = uint32_t(j);
    header.records = result.records;
    // A cancel, a failed put or a failed header or finish throws the temporary file away; nothing
    // has touched the old store yet.
    if (stopped || cancel.load() || !writer.writeHeader(header) || !writer.finish()) {
        writer.discard();
        return std::nullopt;
    }
    StoreEntry installed{volume, header.pictures, header.records, {}};
    if (!stores.installStore(descriptor.record.fileName().view(), store::kCleanTemporaryName,
                             installed, folder)) {
        writer.discard();
        return std::nullopt;
    }
    // The cached index entries describe the old store, so they are dropped before the new store is
    // looked up for its name.
    stores.forgetIndexCache();
    StoreEntry now;
    stores.findStore(volume, &now);
    result.store = now.name;
    result.pictures = header.pictures;
    return result;
}

std::vector<CleanedStore> cleanStores(Catalog& catalog, ThumbnailStores& stores,
                                      const uint8_t* pictureTypes, bool removeDuplicates,
                                      const std::atomic<int32_t>& cancel,
                                      const CleaningProgress& progress) {
    OwnerChange change(catalog);
    std::vector<int32_t> volumes;
    // Ids are taken at catalog positions 1 to volumeCount before any volume is cleaned.
    for (int32_t i = 1; i <= catalog.volumeCount(); ++i)
        volumes.push_back(catalog.descriptor(i).id());
    std::vector<CleanedStore> cleaned;
    for (size_t i = 0; i < volumes.size() && !cancel.load(); ++i) {
        // Reported before each volume, so with 3 volumes the bar shows 0, 33 and 66 and never 100
        // from here.
        say(progress.overall, int(i * 100 / volumes.size()));
        if (auto done = cleanVolumeStore(catalog, stores, volumes[i], pictureTypes,
                                         removeDuplicates, cancel, progress))
            cleaned.push_back(*done);
    }
    // The list is rebuilt after every run, also after a cancel or a failed volume.
    stores.buildStoreList(catalog);
    return cleaned;
}

}  // namespace orvanex
