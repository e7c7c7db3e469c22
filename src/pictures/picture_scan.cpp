#include "pictures/picture_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <thread>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"
#include "catalog/formatting.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "catalog/volume_reader.h"
#include "pictures/picture_reader.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// ThumbnailSize indices to edges: stored in the settings, never reorder.
constexpr int32_t kThumbnailEdges[] = {48, 64, 96, 128, 192, 256, 384, 512};

// What makes a new item the same file as an old one: its attributes, then its name as
// names compare. Ordered, so that the lookup costs a logarithm, not a pass over the list.
struct ItemIdentity {
    uint32_t size = 0;
    bool inKb = false;
    uint32_t type = 0;
    uint32_t creator = 0;
    DayNumber created = 0;
    DayNumber modified = 0;
    std::string name;

    explicit ItemIdentity(const ItemRecord& r)
        : size(r.sizeField),
          inKb(r.sizeInKb()),
          type(r.type.value()),
          creator(r.creator),
          created(r.created),
          modified(r.modified),
          name(r.name.str()) {}
    bool operator<(const ItemIdentity& o) const {
        if (size != o.size) return size < o.size;
        if (inKb != o.inKb) return inKb < o.inKb;
        if (type != o.type) return type < o.type;
        if (creator != o.creator) return creator < o.creator;
        if (created != o.created) return created < o.created;
        if (modified != o.modified) return modified < o.modified;
        return ComparePString(name, o.name) < 0;
    }
};

using PictureVisit =
    std::function<bool(int32_t key, const ItemRecord& item, const std::string& path)>;

// Each unmasked document of an enabled picture format, in the volume's order, with its
// catalog path ("L:\a\b.jpg"); what lies below an archive is skipped, since its entries
// cannot be read as files.
void forEachScannedPicture(VolumeReader& reader, char letter, const uint8_t* types,
                           const PictureVisit& visit) {
    std::vector<std::string> folders(size_t(vf::kMaxLevel) + 2);
    int archiveLevel = -1;
    forEachItem(reader, [&](VolumeReader& r) {
        const uint8_t level = r.level();
        if (archiveLevel >= 0) {
            if (level > archiveLevel) return true;
            archiveLevel = -1;
        }
        const uint8_t kind = r.kind();
        if (kind != kKindDocument && kind != kKindFolder && !isArchiveKind(kind)) return true;
        ItemRecord item;
        if (!parseItemRecord(r.currentRecord(), size_t(r.recordsSize() - r.cursor()), r.origin(),
                             item))
            return false;
        if (kind != kKindDocument) {
            if (level < folders.size()) folders[level] = item.name.str();
            if (isArchiveKind(kind)) archiveLevel = level;
            return true;
        }
        if (isMaskedState(item.state) || !isPictureName(item.name.view(), types)) return true;
        std::string path = std::string(1, letter) + ":";
        for (size_t l = 1; l < level && l < folders.size(); ++l) path += "\\" + folders[l];
        path += "\\" + item.name.str();
        return visit(r.cursor(), item, path);
    });
}

// The size as the dialog shows it: KB, rounded up from bytes.
std::string sizeText(const ItemRecord& item) {
    const uint64_t kb = item.sizeInKb() ? item.sizeField : (uint64_t(item.sizeField) + 1023) / 1024;
    return FormatInteger(int32_t(std::min<uint64_t>(kb, INT32_MAX)), kGroupDigits) + " K";
}

// The old store's file, read for the thumbnails of the old item list.
class OldStoreFile {
  public:
    explicit OldStoreFile(const fs::path& path) {
        if (!path.empty()) fd_ = openRegularFile(path, size_);
    }
    ~OldStoreFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OldStoreFile(const OldStoreFile&) = delete;
    OldStoreFile& operator=(const OldStoreFile&) = delete;

    // The record of an old item; none when its payload does not lie inside the file.
    std::optional<ThumbnailRecord> record(const OldItem& item) const {
        const int32_t size = item.header.size;
        if (size < int32_t(kThumbnailHeaderSize)) return std::nullopt;
        const uint64_t payload = uint64_t(size) - kThumbnailHeaderSize;
        if (payload > 0 && (fd_ < 0 || item.offset > size_ || payload > size_ - item.offset))
            return std::nullopt;
        ThumbnailRecord record;
        record.bytes.resize(size_t(size));
        item.header.write(record.bytes.data());
        size_t done = 0;
        while (done < payload) {
            const ssize_t n = ::pread(fd_, record.bytes.data() + kThumbnailHeaderSize + done,
                                      size_t(payload) - done, off_t(item.offset + done));
            if (n <= 0) return std::nullopt;
            done += size_t(n);
        }
        return record;
    }

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// A record for a picture that no reader could be given (its drive is absent).
ThumbnailRecord nothingRecord() {
    ThumbnailHeader h;
    h.status = uint8_t(kPictureNothing);
    ThumbnailRecord r;
    r.bytes.resize(kThumbnailHeaderSize);
    h.write(r.bytes.data());
    return r;
}

// The caption a Photoshop file carries becomes the item's comment in its volume file.
void storeCaption(Catalog& catalog, int32_t volume, int32_t key, const std::string& caption) {
    auto reader = catalog.openVolume(volume);
    ItemInfo info;
    if (!reader || !reader->seek(key) || reader->cursor() != key || !decodeItemInfo(*reader, info))
        return;
    writeBackItem(catalog, info, caption);
}

}  // namespace

int32_t thumbnailPixels(uint32_t sizeIndex) {
    return sizeIndex < std::size(kThumbnailEdges) ? kThumbnailEdges[sizeIndex] : kThumbnailEdges[0];
}

std::optional<uint32_t> thumbnailSizeIndex(int32_t pixels) {
    for (uint32_t i = 0; i < std::size(kThumbnailEdges); ++i)
        if (kThumbnailEdges[i] == pixels) return i;
    return std::nullopt;
}

std::optional<OldItemList> buildOldItemList(Catalog& catalog, ThumbnailStores& stores,
                                            int32_t oldVolume,
                                            const std::function<void()>& betweenEntries) {
    StoreEntry entry;
    if (!catalog.findVolume(oldVolume) || !stores.findStore(oldVolume, &entry)) return std::nullopt;
    stores.findIndexEntry(entry, 0);
    const StoreIndex index = stores.cachedIndex();
    if (!index.header.magicOk) return std::nullopt;
    OldItemList list;
    list.volume = oldVolume;
    list.folder = stores.folderOf(oldVolume);
    list.store = list.folder / fromStoredText(entry.name);
    auto reader = catalog.openVolume(oldVolume);
    if (!reader) return std::nullopt;
    for (const StoreIndexEntry& e : index.entries) {
        const int32_t key = e.itemKey();
        ItemRecord record;
        // Entries never filled hold nothing to take again.
        if (e.header.size >= int32_t(kThumbnailHeaderSize) && reader->seek(key) &&
            reader->cursor() == key &&
            parseItemRecord(reader->currentRecord(), size_t(reader->recordsSize() - key),
                            reader->origin(), record))
            list.items.push_back({key, e.offset, e.header, record});
        if (betweenEntries) betweenEntries();
    }
    return list;
}

PictureScanResult runPictureScan(Catalog& catalog, ThumbnailStores& stores,
                                 const VolumeDescriptor& volume, std::optional<int32_t> oldVolume,
                                 std::optional<OldItemList> old, const PictureScanOptions& options,
                                 const PictureScanProgress& progress, PictureScanControl& control) {
    PictureScanResult result;
    const int32_t id = volume.id();
    const int32_t oldId = oldVolume.value_or(0);
    const uint8_t* types = options.pictureTypes.data();
    auto cancelled = [&control] { return control.cancel.load() != 0; };

    // 1. Without an old item list, the volume's own store gives what it holds by item key.
    StoreEntry current;
    const bool reuseByKey = !old && stores.findStore(id, &current);
    if (options.startDelay.count() > 0) std::this_thread::sleep_for(options.startDelay);

    // 2-3. The count pass: an index entry per picture, filled as the pictures are done.
    auto reader = catalog.openVolume(id);
    if (!reader) return result;
    // The replaced volume's store is read through this descriptor from here on, so its file
    // goes to the trash now: the next reload of the catalog would delete it outright, its
    // volume being gone.
    const OldStoreFile oldStore(old ? old->store : fs::path());
    if (oldVolume && oldId != id)
        stores.removeStore(oldId, ThumbnailStores::kToTrash,
                           old && !old->folder.empty() ? old->folder : stores.folderOf(oldId));
    result.loaded = true;
    const char letter = char('A' + std::clamp<int>(volume.record.driveNumber(), 1, 26) - 1);
    std::vector<StoreIndexEntry> index;
    forEachScannedPicture(*reader, letter, types, [&](int32_t key, const ItemRecord&, const auto&) {
        StoreIndexEntry e;
        e.key = uint32_t(key + store::kKeyBias);
        e.header = ThumbnailHeader{0};
        index.push_back(e);
        return true;
    });
    result.pictures = uint32_t(index.size());
    if (index.empty()) return result;

    // 4. The temporary store, its index empty: a pass that is stopped or killed leaves
    // the entries it filled and zeros after them.
    const fs::path folder = volume.category;
    StoreHeader header;
    header.volume = id;
    header.volumeField = loadBE32(volume.record.data() + vf::kVolStoreField4);
    StoreWriter writer;
    if (!writer.create(folder / fromStoredText(store::kScanTemporaryName), header, index))
        return result;

    // 5. What the dialog shows first.
    if (progress.volume) progress.volume(volume.record.name().str());
    if (progress.total) progress.total(result.pictures);

    // Old items by their attributes; equal attributes keep the list's order.
    std::multimap<ItemIdentity, size_t> oldByIdentity;
    if (old)
        for (size_t i = 0; i < old->items.size(); ++i)
            oldByIdentity.emplace(ItemIdentity(old->items[i].record), i);

    // 6. The walk, in the count pass's order.
    uint32_t k = 0;
    forEachScannedPicture(
        *reader, letter, types, [&](int32_t key, const ItemRecord& item, const std::string& path) {
            if (cancelled() || k >= index.size()) return false;
            ++k;
            if (progress.file) progress.file(path, sizeText(item), item.type.display());
            if (progress.fileBar) progress.fileBar(0);

            std::optional<ThumbnailRecord> record;
            if (old) {
                const auto found = oldByIdentity.find(ItemIdentity(item));
                if (found != oldByIdentity.end()) {
                    record = oldStore.record(old->items[found->second]);
                    oldByIdentity.erase(found);
                }
            } else if (reuseByKey) {
                record = stores.loadThumbnail(current, key);
            }
            if (record) {
                ++result.reused;
            } else {
                // Read by a reader: should it bring the process down, the marker names it.
                bool marked = writeErrorMarker(
                    options.marker, {id, key, {result.pictures, result.records, uint32_t(oldId)}});
                if (progress.previewName) progress.previewName(item.name.str());
                // A "/" inside a stored name (a volume file made elsewhere) would lead the
                // path out of the volume's folders: such a picture is not read.
                const bool contained = path.find('/') == std::string::npos;
                const std::optional<fs::path> file =
                    options.locate && contained ? options.locate(path) : std::nullopt;
                try {
                    auto picture = file ? createReader(*file) : nullptr;
                    if (!picture) {
                        record = nothingRecord();
                    } else {
                        if (!cancelled() && progress.fileBar)
                            picture->setProgress(progress.fileBar, &control.cancel);
                        else
                            picture->setProgress(nullptr, &control.cancel);
                        std::optional<ThumbnailImage> image;
                        const bool wantPreview = control.preview.load() && progress.preview;
                        record = picture->makeThumbnail(options.maximumSize,
                                                        wantPreview ? &image : nullptr);
                        ++result.decoded;
                        if (wantPreview && image && !cancelled())
                            progress.preview(std::move(*image));
                        if (!picture->caption().empty())
                            storeCaption(catalog, id, key, picture->caption());
                    }
                } catch (...) {
                    record.reset();  // the marker stays: the next start names the picture
                    marked = false;
                }
                if (record && marked) ::unlink(options.marker.c_str());
            }
            if (!record) return true;
            // 4-5. The entry in place, its payload after the others.
            StoreIndexEntry entry = index[k - 1];
            entry.header = record->header();
            const auto payload =
                std::span<const uint8_t>(record->bytes).subspan(kThumbnailHeaderSize);
            if (!writer.put(k - 1, entry, payload)) return false;
            ++result.records;
            if (progress.written && !cancelled())
                progress.written(result.records, int(uint64_t(k) * 100 / result.pictures));
            return true;
        });
    result.stopped = cancelled() && k < result.pictures;
    reader.reset();

    // 7. The header says how many pictures there are and how many records were written.
    header.pictures = result.pictures;
    header.records = result.records;
    const bool complete = writer.writeHeader(header) && writer.finish();
    if (!complete || (result.records == 0 && oldId == id)) {
        writer.discard();
        return result;
    }
    // 8. The volume's own store (an update) is replaced by the new one in one rename, so
    // there is always one.
    {
        OwnerChange change(catalog);
        result.installed =
            stores.installStore(volume.record.fileName().view(), store::kScanTemporaryName,
                                {id, result.pictures, result.records, {}}, folder);
        stores.forgetIndexCache();
    }
    if (!result.installed) {
        writer.discard();
        return result;
    }
    StoreEntry now;
    if (stores.findStore(id, &now)) result.store = now.name;
    return result;
}

// ---- The runner --------------------------------------------------------------------------

PictureScanRunner::PictureScanRunner(Catalog& catalog, ThumbnailStores& stores,
                                     const Settings& settings, PictureLocator locate, Show show,
                                     fs::path marker)
    : catalog_(catalog),
      stores_(stores),
      settings_(settings),
      locate_(std::move(locate)),
      show_(std::move(show)),
      marker_(std::move(marker)) {}

PictureScanOptions PictureScanRunner::options() const {
    PictureScanOptions o;
    o.pictureTypes = pictureTypes_ ? *pictureTypes_ : settings_.pictureTypes;
    o.maximumSize = maximumSize_ ? *maximumSize_ : thumbnailPixels(settings_.thumbnailSize);
    o.marker = marker_;
    o.locate = locate_;
    o.startDelay = startDelay_;
    return o;
}

void PictureScanRunner::prepareReplacement(int32_t oldVolume) {
    old_ = buildOldItemList(catalog_, stores_, oldVolume, betweenEntries_);
}

void PictureScanRunner::run(const VolumeDescriptor& volume, std::optional<int32_t> oldVolume) {
    // The list is the pass's, whatever becomes of it: a later pass starts without it.
    std::optional<OldItemList> old = std::move(old_);
    old_.reset();
    if (old && (!oldVolume || old->volume != *oldVolume)) old.reset();
    const PictureScanOptions o = options();
    PictureScanResult result;
    auto work = [&](const PictureScanProgress& progress, PictureScanControl& control) {
        result = runPictureScan(catalog_, stores_, volume, oldVolume, std::move(old), o, progress,
                                control);
        control.cancel = 1;  // the pass is over: the dialog closes by itself
    };
    if (show_) {
        show_(work);
    } else {
        PictureScanControl control;
        work({}, control);
    }
    last_ = result;
}

void PictureScanRunner::update(int32_t volume) {
    const int32_t pos = catalog_.findVolume(volume);
    if (!pos) return;
    old_.reset();
    run(catalog_.descriptor(pos), volume);
}

bool PictureScanRunner::prepareResume(const VolumeDescriptor& volume, const ErrorMarker& marker) {
    const fs::path temporary = volume.category / fromStoredText(store::kScanTemporaryName);
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(temporary, ec))) return false;
    StoreIndex index = readStoreIndex(temporary);
    const bool valid = index.fault == StoreFault::None && index.header.magicOk &&
                       index.header.volume == marker.volumeId && volume.id() == marker.volumeId;
    if (!valid) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The header is written at the pass's end only: the marker holds its counts.
    StoreHeader header = index.header;
    header.pictures = marker.pass[0];
    header.records = marker.pass[1];
    uint8_t bytes[store::kHeaderSize];
    header.write(bytes);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool written = fd >= 0 && ::pwrite(fd, bytes, sizeof bytes, 0) == ssize_t(sizeof bytes) &&
                   ::fdatasync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!written) return false;
    OwnerChange change(catalog_);
    const int32_t oldId = int32_t(marker.pass[2]);
    if (oldId != volume.id())
        stores_.removeStore(oldId, ThumbnailStores::kToTrash, volume.category);
    const bool installed =
        stores_.installStore(volume.record.fileName().view(), store::kScanTemporaryName,
                             {volume.id(), header.pictures, header.records, {}}, volume.category);
    stores_.forgetIndexCache();
    return installed;
}

void PictureScanRunner::resume(const VolumeDescriptor& volume) {
    update(volume.id());
}

}  // namespace orvanex
