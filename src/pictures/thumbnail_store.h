// Thumbnail stores: one ".img" file beside each volume file that has pictures, holding
// every picture item's thumbnail record, and the list of the catalog's stores.
//
//   store   := header(46) indexSize:u32 entry*(indexSize / 28) payload*
//   header  := 34 56 pictures:u32 records:u32 volume:u32 volumeField:u32 zero:u16
//              removed:u8 zero:25
//   entry   := offset:u32 key:u32 thumbnailHeader(20)     (key = item key + 676)
// Big-endian throughout, the thumbnail header's fields included. The entries are in
// increasing key order; a payload (header size - 20 bytes) lies at its entry's offset.
// An entry whose header size is 0 was never filled; 20 or less means no payload.
//
// Every offset and value below is written into files: never change one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "pictures/thumbnail.h"

namespace orvanex {

namespace store {
inline constexpr uint8_t kMagic[2] = {0x34, 0x56};
inline constexpr size_t kHeaderSize = 46;
inline constexpr int kPictureCount = 2;
inline constexpr int kRecordCount = 6;
inline constexpr int kVolume = 10;
inline constexpr int kVolumeField = 14;  // the volume record's bytes 52-55
inline constexpr int kRemovedFlag = 20;
inline constexpr int kIndexSize = 46;
inline constexpr size_t kIndexStart = 50;
inline constexpr size_t kEntrySize = 28;
// Index keys are the item record's offset in the volume file, not in its records block.
inline constexpr int32_t kKeyBias = 676;
// The read window: at least this much is read at once, from a 512-byte boundary.
inline constexpr size_t kWindowSize = 262144;
inline constexpr uint64_t kWindowAlign = 512;
// Store names are PStrings of at most 31 characters.
inline constexpr size_t kMaxStoreName = 31;
// The names of stores while they are written, in the volume's category folder. A crash
// leaves the pass's one behind on purpose: the recovery at the next start installs it.
inline constexpr std::string_view kScanTemporaryName = "#@_TEMP_ScanVolume_ORVIMG#@&$";
inline constexpr std::string_view kCleanTemporaryName = "0#@_TEMP_CleanImages_ORVIMG#@&$";
}  // namespace store

// The 46 bytes that open a store.
struct StoreHeader {
    bool magicOk = false;
    uint32_t pictures = 0;
    uint32_t records = 0;
    int32_t volume = 0;
    uint32_t volumeField = 0;
    uint8_t removed = 0;
    uint32_t indexBytes = 0;

    static StoreHeader read(const uint8_t* p);
    // Writes the magic, the fields and zeros elsewhere.
    void write(uint8_t* p) const;
};

// One index entry, fields in host order.
struct StoreIndexEntry {
    uint32_t offset = 0;
    uint32_t key = 0;  // item key + 676
    ThumbnailHeader header{0};

    int32_t itemKey() const { return int32_t(key) - store::kKeyBias; }
    static StoreIndexEntry read(const uint8_t* p);  // 28 big-endian bytes
    void write(uint8_t* p) const;
};

// A thumbnail header in the stores' big-endian order, and back.
void writeThumbnailHeaderBE(const ThumbnailHeader& h, uint8_t* p);
ThumbnailHeader readThumbnailHeaderBE(const uint8_t* p);

// A store's header and index as its file holds them. The one parser of the index: the
// store list, the command line and the fuzz target go through it.
enum class StoreFault {
    None,
    CannotOpen,
    TooShort,    // fewer than 46 bytes
    BadMagic,    // kept, but holds no entry for anyone
    IndexCut,    // the index runs past the end: its whole entries are kept
    IndexOrder,  // keys not increasing: lookups may miss
};
struct StoreIndex {
    StoreHeader header;
    std::vector<StoreIndexEntry> entries;
    uint64_t fileSize = 0;
    StoreFault fault = StoreFault::None;
};
// Reads only what the file holds: a count that a damaged header announces costs nothing
// beyond the file's size.
StoreIndex readStoreIndex(std::span<const uint8_t> bytes);
StoreIndex readStoreIndex(const std::filesystem::path& path);
const char* storeFaultText(StoreFault fault);

// Where the entry's payload lies, when it lies whole inside a file of `fileSize` bytes;
// none for an entry without payload or one that runs past the end.
bool payloadInside(const StoreIndexEntry& entry, uint64_t fileSize);

// One store of the catalog.
struct StoreEntry {
    int32_t volume = 0;
    uint32_t pictures = 0;  // from store offset 2
    uint32_t records = 0;   // from store offset 6
    std::string name;       // the file name, stored text, at most 31 characters
};

// The store name for a volume file: its name without the last four characters, cut to 27,
// then ".img"; with `number` > 0 the base is cut so that base and number take at most 26.
std::string storeNameFor(std::string_view volumeFileName, int number = 0);
// The n-th name tried when a moved store's own name is taken in its new folder.
std::string numberedStoreName(std::string_view name, int number);

// Writes a new store in the category folder under one of the temporary names: header,
// index with empty entries, then payloads appended; entries are written in place as
// they are filled, so an interrupted writer leaves a consistent prefix.
class StoreWriter {
  public:
    StoreWriter() = default;
    ~StoreWriter();
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // A leftover of the same name (an earlier run that was stopped) is replaced. The file
    // is created exclusively and never through a link.
    bool create(const std::filesystem::path& path, const StoreHeader& header,
                std::span<const StoreIndexEntry> entries);
    // Appends the payload (may be empty), fills the entry's offset, writes the entry at
    // position `position` (0-based).
    bool put(size_t position, StoreIndexEntry entry, std::span<const uint8_t> payload);
    bool writeHeader(const StoreHeader& header);
    // Flushes to disk and closes; false when any write failed.
    bool finish();
    // Closes and removes the file.
    void discard();
    const std::filesystem::path& path() const { return path_; }

  private:
    bool writeAt(uint64_t offset, const void* bytes, size_t n);
    int fd_ = -1;
    std::filesystem::path path_;
    uint64_t end_ = 0;
    bool failed_ = false;
};

// The list of the open catalog's stores, the index cache of one store and the read window
// through which thumbnails come. One per catalog in use; the picture pass, the cleaning and
// the picture windows share it. Not locked: its users take turns (modal passes).
class ThumbnailStores final : public VolumeStoreKeeper {
  public:
    enum RemoveMode { kKeepFile = 0, kToTrash = 1, kDelete = 2 };

    explicit ThumbnailStores(FileTrash& trash) : trash_(trash) {}
    ~ThumbnailStores() override;
    ThumbnailStores(const ThumbnailStores&) = delete;
    ThumbnailStores& operator=(const ThumbnailStores&) = delete;

    // The list made anew from the ".img" files under the catalog root. Stores shorter than
    // their header or of no catalogued volume are deleted; one that cannot be opened is
    // left alone (it may belong to another user or come back).
    void buildStoreList(Catalog& catalog);
    void addStore(const StoreEntry& entry);
    // The list of `other` (its catalog and stores) with caches of this object's own: a
    // worker reads the stores through it while the windows keep drawing through `other`.
    void readSameStoresAs(const ThumbnailStores& other);
    // Position (1-based) or 0.
    int32_t findStore(int32_t volume, StoreEntry* out = nullptr) const;
    void removeStore(int32_t volume, RemoveMode mode, const std::filesystem::path& folder);
    // Renames the temporary file of `folder` to the volume's store name (numbered when
    // that is taken, never replacing a file), after deleting the volume's listed store of
    // that folder; then lists it. False when no name could be taken (the temporary file
    // is then left where it is).
    bool installStore(std::string_view volumeFileName, std::string_view temporaryName,
                      StoreEntry entry, const std::filesystem::path& folder);
    // Moves the volume's store to the new folder under its own name, numbered when taken.
    bool renameStore(int32_t volume, const std::filesystem::path& oldFolder,
                     const std::filesystem::path& newFolder);
    // Position of the entry with `key` (item key + 676) in the store's index, 0 for none.
    int32_t findIndexEntry(const StoreEntry& entry, uint32_t key, StoreIndexEntry* out = nullptr);
    std::optional<ThumbnailRecord> loadThumbnail(const StoreEntry& entry, int32_t itemKey);
    // Copies [offset, offset + length) of the store through the read window; false when
    // the range is not inside the file.
    bool readThroughWindow(const StoreEntry& entry, uint64_t offset, size_t length, uint8_t* dest);
    // 1 when the removed record had a payload, 0 otherwise or when there is no such entry.
    int removeThumbnail(StoreEntry& entry, uint32_t key);
    uint32_t totalPictures() const { return total_; }
    void releaseStores();
    void forgetIndexCache();

    const std::vector<StoreEntry>& entries() const { return list_; }
    // The category folder the catalog gives the store's volume; empty when none.
    std::filesystem::path folderOf(int32_t volume) const;
    // The cached index (after findIndexEntry), for whoever lists a whole store.
    const StoreIndex& cachedIndex() const { return cache_; }
    // What the last window refill read, for the tests of the window.
    uint64_t windowStart() const { return windowStart_; }
    size_t windowCapacity() const { return windowCapacity_; }

    // VolumeStoreKeeper: the list follows the catalog it is given to (Catalog::setStoreKeeper).
    void volumesRead(Catalog& catalog) override { buildStoreList(catalog); }
    void removeVolumeStore(int32_t id, const std::filesystem::path& folder, bool toTrash) override {
        removeStore(id, toTrash ? kToTrash : kDelete, folder);
    }
    void moveVolumeStore(int32_t id, const std::filesystem::path& from,
                         const std::filesystem::path& to) override {
        renameStore(id, from, to);
    }

  private:
    bool cacheStore(const StoreEntry& entry);
    void scanFolder(const std::filesystem::path& folder);

    FileTrash& trash_;
    Catalog* catalog_ = nullptr;
    std::vector<StoreEntry> list_;
    uint32_t total_ = 0;
    // Index cache.
    int32_t cachedVolume_ = 0;
    bool cached_ = false;
    int fd_ = -1;
    StoreIndex cache_;
    // Read window: bytes [windowStart_, windowStart_ + window_.size()) of the cached store.
    std::vector<uint8_t> window_;
    uint64_t windowStart_ = 0;
    size_t windowCapacity_ = 0;
    bool windowFilled_ = false;
};

// Picture names: the format row (0 BMP, 1 PCX, 2 JPEG, 3 GIF, 4 PNG, 5 TARGA, 6 TIFF,
// 7 PSD, 8 EPS, 9 PNTG, 10 ILBM, 11 PICT) of a name's extension, -1 for none.
int pictureTypeRow(std::string_view name);
// Whether the name is a picture; with `types` (the PictureTypes setting) only when its row
// is enabled there.
bool isPictureName(std::string_view name, const uint8_t* types = nullptr);

}  // namespace orvanex
