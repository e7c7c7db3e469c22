/*
 * Manages thumbnail stores: files with a big-endian header, an index of fixed-size entries sorted
 * by key, and payloads stored after the index. readStoreIndex parses a store and grades what it
 * finds instead of failing. StoreWriter creates a new store, appends payloads, fills index slots
 * and rewrites the header before finish syncs it. ThumbnailStores keeps one list entry per volume
 * for the stores found under the catalog's root, and names, installs, moves and removes them. For
 * one store at a time it caches an open descriptor, the parsed index and a read window, which
 * loadThumbnail and removeThumbnail use; removing or renaming that store drops the cache.
 */
#include "pictures/thumbnail_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/catalog.h"
#include "catalog/encoding.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// However many stores of one name a folder holds, numbering gives up here rather than
// trying names for ever.
constexpr int kMaxNumber = 99999;

// Compares the last four characters without regard to case, so a name that is exactly ".img" also
// matches.
bool endsWithImg(std::string_view name) {
    const size_t n = 4;
    return name.size() >= n && equalsIgnoreAsciiCase(name.substr(name.size() - n), ".img");
}

// Loops until all n bytes have arrived and retries on EINTR. End of file before n bytes (a zero
// return) or any other error gives false, and dest may then be partly filled.
bool preadExact(int fd, uint64_t offset, uint8_t* dest, size_t n) {
    while (n > 0) {
        const ssize_t got = ::pread(fd, dest, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        dest += got;
        offset += uint64_t(got);
        n -= size_t(got);
    }
    return true;
}

// The same loop for writing. A write that reports zero bytes counts as a failure, so the loop
// cannot spin for ever.
bool pwriteAll(int fd, uint64_t offset, const uint8_t* src, size_t n) {
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, src, n, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        src += put;
        offset += uint64_t(put);
        n -= size_t(put);
    }
    return true;
}

// List entries keep names in their stored text form; the name is converted back to a file system
// name only when it is joined to a folder.
fs::path onDisk(const fs::path& folder, std::string_view storedName) {
    return folder / fromStoredText(storedName);
}

}  // namespace

// ---- Records -----------------------------------------------------------------------------

StoreHeader StoreHeader::read(const uint8_t* p) {
    // magicOk only records whether the two magic bytes match; the counts are read either way.
    // indexBytes is not read here: readStoreIndex fills it once it knows the bytes up to
    // kIndexStart are present.
    StoreHeader h;
    h.magicOk = p[0] == store::kMagic[0] && p[1] == store::kMagic[1];
    h.pictures = loadBE32(p + store::kPictureCount);
    h.records = loadBE32(p + store::kRecordCount);
    h.volume = int32_t(loadBE32(p + store::kVolume));
    h.volumeField = loadBE32(p + store::kVolumeField);
    h.removed = p[store::kRemovedFlag];
    return h;
}

void StoreHeader::write(uint8_t* p) const {
    // The whole header area is zeroed first, so any byte between the named fields is written as
    // zero. The index size is not part of this; create and removeThumbnail store it themselves.
    std::memset(p, 0, store::kHeaderSize);
    p[0] = store::kMagic[0];
    p[1] = store::kMagic[1];
    storeBE32(p + store::kPictureCount, pictures);
    storeBE32(p + store::kRecordCount, records);
    storeBE32(p + store::kVolume, uint32_t(volume));
    storeBE32(p + store::kVolumeField, volumeField);
    p[store::kRemovedFlag] = removed;
}

// The big-endian counterpart of ThumbnailHeader::write, with the same offsets, used for the header
// copy held in each index entry. Signed fields are stored as their two's-complement bits.
void writeThumbnailHeaderBE(const ThumbnailHeader& h, uint8_t* p) {
    storeBE32(p, uint32_t(h.size));
    storeBE16(p + 4, uint16_t(h.width));
    storeBE16(p + 6, uint16_t(h.height));
    storeBE16(p + 8, uint16_t(h.thumbWidth));
    storeBE16(p + 10, uint16_t(h.thumbHeight));
    storeBE16(p + 12, uint16_t(h.hres));
    storeBE16(p + 14, uint16_t(h.vres));
    p[16] = h.status;
    p[17] = h.depth;
    p[18] = h.encoding;
    p[19] = h.paletteCount;
}

// The casts back to signed types restore negative sides and sizes, so later sign checks still see
// them.
ThumbnailHeader readThumbnailHeaderBE(const uint8_t* p) {
    ThumbnailHeader h;
    h.size = int32_t(loadBE32(p));
    h.width = int16_t(loadBE16(p + 4));
    h.height = int16_t(loadBE16(p + 6));
    h.thumbWidth = int16_t(loadBE16(p + 8));
    h.thumbHeight = int16_t(loadBE16(p + 10));
    h.hres = int16_t(loadBE16(p + 12));
    h.vres = int16_t(loadBE16(p + 14));
    h.status = p[16];
    h.depth = p[17];
    h.encoding = p[18];
    h.paletteCount = p[19];
    return h;
}

// Each entry holds the payload offset, the key, then the big-endian thumbnail header. Both offset
// and key are unsigned 32-bit, which is why StoreWriter::put refuses any payload that would end
// past UINT32_MAX.
StoreIndexEntry StoreIndexEntry::read(const uint8_t* p) {
    StoreIndexEntry e;
    e.offset = loadBE32(p);
    e.key = loadBE32(p + 4);
    e.header = readThumbnailHeaderBE(p + 8);
    return e;
}

void StoreIndexEntry::write(uint8_t* p) const {
    storeBE32(p, offset);
    storeBE32(p + 4, key);
    writeThumbnailHeaderBE(header, p + 8);
}

// Returns false for a header that carries no payload bytes. The offset is checked before the
// subtraction, so no sum can wrap. For example, a 50-byte payload at offset 100 in a 140-byte file
// gives 50 > 40, which is false.
bool payloadInside(const StoreIndexEntry& entry, uint64_t fileSize) {
    if (entry.header.size <= int32_t(kThumbnailHeaderSize)) return false;
    const uint64_t length = uint64_t(entry.header.size) - kThumbnailHeaderSize;
    return entry.offset <= fileSize && length <= fileSize - entry.offset;
}

// ---- The index ---------------------------------------------------------------------------

StoreIndex readStoreIndex(std::span<const uint8_t> bytes) {
    // Parses as much as the buffer holds and records a problem in fault instead of failing. A cut
    // index still yields every whole entry that is present. An order fault is set only when no
    // earlier fault was found.
    StoreIndex index;
    index.fileSize = bytes.size();
    if (bytes.size() < store::kHeaderSize) {
        index.fault = StoreFault::TooShort;
        return index;
    }
    index.header = StoreHeader::read(bytes.data());
    if (!index.header.magicOk) {
        index.fault = StoreFault::BadMagic;
        return index;
    }
    if (bytes.size() < store::kIndexStart) {
        index.fault = StoreFault::IndexCut;
        return index;
    }
    index.header.indexBytes = loadBE32(bytes.data() + store::kIndexSize);
    const uint64_t held = bytes.size() - store::kIndexStart;
    // A length that is not a multiple of kEntrySize loses its trailing partial entry.
    uint64_t count = index.header.indexBytes / store::kEntrySize;
    // Example: if the index claims ten entries but only 7.5 entries' bytes follow kIndexStart,
    // seven entries are kept and the index is marked IndexCut.
    if (uint64_t{index.header.indexBytes} > held) {
        index.fault = StoreFault::IndexCut;
        count = held / store::kEntrySize;
    }
    index.entries.reserve(size_t(count));
    const uint8_t* p = bytes.data() + store::kIndexStart;
    for (uint64_t i = 0; i < count; ++i, p += store::kEntrySize) {
        index.entries.push_back(StoreIndexEntry::read(p));
        // Keys must rise strictly for findIndexEntry's binary search. A duplicate or a drop is
        // only flagged here, and the entry is still kept.
        if (i > 0 && index.entries[i].key <= index.entries[i - 1].key &&
            index.fault == StoreFault::None)
            index.fault = StoreFault::IndexOrder;
    }
    return index;
}

namespace {

// The header and index of an open store, read in place; the file's size bounds every read.
StoreIndex readStoreIndexFrom(int fd, uint64_t size) {
    // Reads only the fixed part first, so the index size is known before any larger allocation. A
    // file shorter than kIndexStart is read whole.
    std::vector<uint8_t> head(std::min<uint64_t>(size, store::kIndexStart));
    if (!preadExact(fd, 0, head.data(), head.size())) {
        StoreIndex index;
        index.fault = StoreFault::CannotOpen;
        return index;
    }
    // A short file or a wrong magic goes to the span parser with just these bytes, so its fault
    // comes out exactly as it would for a buffer. fileSize is then corrected to the real file
    // size.
    if (head.size() < store::kIndexStart || head[0] != store::kMagic[0] ||
        head[1] != store::kMagic[1]) {
        StoreIndex index = readStoreIndex(head);
        index.fileSize = size;
        return index;
    }
    const uint64_t indexBytes = loadBE32(head.data() + store::kIndexSize);
    // The index read is capped at what the file holds after kIndexStart, so a forged index size
    // cannot force a huge allocation.
    const uint64_t wanted = std::min(indexBytes, size - store::kIndexStart);
    std::vector<uint8_t> bytes(store::kIndexStart + size_t(wanted));
    std::memcpy(bytes.data(), head.data(), head.size());
    if (!preadExact(fd, store::kIndexStart, bytes.data() + store::kIndexStart, size_t(wanted))) {
        StoreIndex index;
        index.fault = StoreFault::CannotOpen;
        return index;
    }
    StoreIndex index = readStoreIndex(bytes);
    index.fileSize = size;
    // readStoreIndex was handed a buffer that exactly fits what was read, so it cannot see the
    // cut; the cut has to be reported here.
    if (indexBytes > wanted) index.fault = StoreFault::IndexCut;
    return index;
}

}  // namespace

// Gets the file size from openRegularFile to bound every read, and closes the descriptor before
// returning whatever the fault.
StoreIndex readStoreIndex(const fs::path& path) {
    uint64_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0) {
        StoreIndex index;
        index.fault = StoreFault::CannotOpen;
        return index;
    }
    StoreIndex index = readStoreIndexFrom(fd, size);
    ::close(fd);
    return index;
}

// None maps to an empty string. The final return is reached only for a value outside the
// enumeration.
const char* storeFaultText(StoreFault fault) {
    switch (fault) {
        case StoreFault::None: return "";
        case StoreFault::CannotOpen: return "cannot be read";
        case StoreFault::TooShort: return "shorter than a store header";
        case StoreFault::BadMagic: return "not a thumbnail store (wrong magic)";
        case StoreFault::IndexCut: return "index cut short";
        case StoreFault::IndexOrder: return "index keys out of order";
    }
    return "";
}

// ---- Names -------------------------------------------------------------------------------

std::string storeNameFor(std::string_view volumeFileName, int number) {
    // Drops the last four characters, whatever they are, before adding ".img". A name shorter than
    // four characters leaves an empty base.
    std::string_view base =
        volumeFileName.substr(0, volumeFileName.size() >= 4 ? volumeFileName.size() - 4 : 0);
    // Names without a number fit the base into 27, so with ".img" they reach 31, the longest name
    // scanFolder keeps.
    if (number <= 0) return std::string(fitStoredText(base, 27)) + ".img";
    const std::string digits = std::to_string(number);
    // Numbered names leave 26 for the base and digits together. For example, number 12 leaves 24
    // for the base.
    const size_t room = digits.size() < 26 ? 26 - digits.size() : 0;
    return std::string(fitStoredText(base, room)) + digits + ".img";
}

// Gives a name that is already taken a number. The stem is the name without its last four
// characters.
std::string numberedStoreName(std::string_view name, int number) {
    const std::string_view stem = name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
    const std::string digits = std::to_string(number);
    // A name that still fits keeps its whole stem: "trip.img" with 3 gives "trip3.img".
    if (stem.size() + digits.size() + 4 <= store::kMaxStoreName)
        return std::string(stem) + digits + ".img";
    // Too long: the digits end just before position 27, over the stem's last characters.
    const size_t keep = digits.size() < 27 ? 27 - digits.size() : 0;
    return std::string(fitStoredText(stem, keep)) + digits + ".img";
}

// ---- Writer ------------------------------------------------------------------------------

StoreWriter::~StoreWriter() {
    // A writer destroyed while its file is still open deletes the half-written file. finish closes
    // the file first and so keeps it.
    if (fd_ >= 0) discard();
}

bool StoreWriter::create(const fs::path& path, const StoreHeader& header,
                         std::span<const StoreIndexEntry> entries) {
    // Stored before the open, so discard knows which file to unlink.
    path_ = path;
    // Only a regular file of ours may stand under the name; a link is never followed.
    struct stat st {};
    // An existing regular file is unlinked so that O_EXCL can create the file afresh. Anything
    // else under the name, such as a link or a folder, makes the open fail.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    // The header and the whole index, with the entries as given, go out in one write. put later
    // appends payloads from end_ onward.
    std::vector<uint8_t> bytes(store::kIndexStart + entries.size() * store::kEntrySize);
    StoreHeader h = header;
    h.write(bytes.data());
    storeBE32(bytes.data() + store::kIndexSize, uint32_t(entries.size() * store::kEntrySize));
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].write(bytes.data() + store::kIndexStart + i * store::kEntrySize);
    end_ = bytes.size();
    return writeAt(0, bytes.data(), bytes.size());
}

// Once a write fails, failed_ stays set: every later write, and finish, report failure without
// touching the file.
bool StoreWriter::writeAt(uint64_t offset, const void* bytes, size_t n) {
    if (fd_ < 0 || failed_) return false;
    if (!pwriteAll(fd_, offset, static_cast<const uint8_t*>(bytes), n)) failed_ = true;
    return !failed_;
}

// A payload is appended at end_, and the entry's offset is set to point at it. An empty payload
// keeps the entry's own offset. The entry then overwrites slot position of the index laid out by
// create, so position must be below the entry count given there.
bool StoreWriter::put(size_t position, StoreIndexEntry entry, std::span<const uint8_t> payload) {
    if (!payload.empty()) {
        // Index offsets are 32-bit, so a payload that would end past UINT32_MAX marks the writer
        // as failed instead of being written.
        if (end_ + payload.size() > UINT32_MAX) return failed_ = true, false;
        entry.offset = uint32_t(end_);
        if (!writeAt(end_, payload.data(), payload.size())) return false;
        end_ += payload.size();
    }
    uint8_t bytes[store::kEntrySize];
    entry.write(bytes);
    return writeAt(store::kIndexStart + position * store::kEntrySize, bytes, sizeof bytes);
}

// Writes only the kHeaderSize bytes at the start of the file, typically to set the counts once all
// payloads are known.
bool StoreWriter::writeHeader(const StoreHeader& header) {
    uint8_t bytes[store::kHeaderSize];
    header.write(bytes);
    // The header's zeros end where the index size begins: it is left as written.
    return writeAt(0, bytes, sizeof bytes);
}

// Syncs before closing, so true means fsync succeeded after every write. The descriptor is closed
// even on failure, and the file stays on disk; only discard removes it.
bool StoreWriter::finish() {
    if (fd_ < 0) return false;
    const bool ok = !failed_ && ::fsync(fd_) == 0;
    ::close(fd_);
    fd_ = -1;
    return ok;
}

// Also unlinks the file when called after finish, since path_ is still set then.
void StoreWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
}

// ---- The list ----------------------------------------------------------------------------

ThumbnailStores::~ThumbnailStores() {
    releaseStores();
}

// Empties the list and its picture total and drops the cache. Assigning an empty vector to window_
// also releases the window's memory.
void ThumbnailStores::releaseStores() {
    list_.clear();
    total_ = 0;
    forgetIndexCache();
    window_ = {};
    windowCapacity_ = 0;
}

// Closes the cached descriptor and marks the cache empty, so the next lookup reopens the store and
// rereads its index. The window keeps its bytes but is marked unfilled.
void ThumbnailStores::forgetIndexCache() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    cached_ = false;
    cachedVolume_ = 0;
    cache_ = {};
    windowFilled_ = false;
    windowStart_ = 0;
}

// The catalog is stored before scanning because scanFolder asks it about volumes. A root that is
// not a folder leaves the list empty.
void ThumbnailStores::buildStoreList(Catalog& catalog) {
    releaseStores();
    catalog_ = &catalog;
    std::error_code ec;
    if (fs::is_directory(catalog.root(), ec)) scanFolder(catalog.root());
}

void ThumbnailStores::scanFolder(const fs::path& folder) {
    std::vector<fs::directory_entry> entries;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) entries.push_back(e);
    // Sorting by file name makes the scan order, and so the list order, independent of the
    // directory's own order. When two stores name the same volume, addStore keeps the later one.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename() < b.path().filename();
    });
    for (const auto& e : entries) {
        // Symbolic links are skipped, whether they point to files or folders.
        if (e.is_symlink(ec)) continue;
        if (e.is_directory(ec)) {
            scanFolder(e.path());
            continue;
        }
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file(ec) || !endsWithImg(name)) continue;
        uint64_t size = 0;
        const int fd = openRegularFile(e.path(), size);
        // One that cannot be opened now (rights, a passing error) may be whole: kept.
        if (fd < 0) continue;
        uint8_t head[store::kHeaderSize];
        // A file shorter than a header, or one whose header cannot be read, counts as not whole.
        const bool whole = size >= store::kHeaderSize && preadExact(fd, 0, head, sizeof head);
        ::close(fd);
        StoreEntry entry;
        if (whole) {
            const StoreHeader h = StoreHeader::read(head);
            entry = {h.volume, h.pictures, h.records, toStoredText(name)};
        }
        // A store that is not whole, or that names a volume the catalog does not know, is deleted
        // from disk.
        if (!whole || !catalog_->findVolume(entry.volume)) {
            ::unlink(e.path().c_str());
            continue;
        }
        // Our names hold 31 characters; a longer one was not made by us: left alone.
        if (entry.name.size() <= store::kMaxStoreName) addStore(entry);
    }
}

// Copies only the list and the total. The other object's descriptor, index cache and window are
// not shared, so this object opens its own.
void ThumbnailStores::readSameStoresAs(const ThumbnailStores& other) {
    releaseStores();
    catalog_ = other.catalog_;
    list_ = other.list_;
    total_ = other.total_;
}

// Keeps one entry per volume. An existing entry for the volume is replaced, and its pictures leave
// the total first, clamped so the total cannot drop below zero.
void ThumbnailStores::addStore(const StoreEntry& entry) {
    for (size_t i = 0; i < list_.size(); ++i) {
        if (list_[i].volume != entry.volume) continue;
        total_ -= std::min(total_, list_[i].pictures);
        list_.erase(list_.begin() + long(i));
        break;
    }
    // The new entry goes last, so the 1-based positions that findStore returns shift when an entry
    // is replaced.
    list_.push_back(entry);
    total_ += entry.pictures;
}

// Returns a 1-based position so that 0 can mean not found. out is filled only when the volume is
// found.
int32_t ThumbnailStores::findStore(int32_t volume, StoreEntry* out) const {
    for (size_t i = 0; i < list_.size(); ++i) {
        if (list_[i].volume != volume) continue;
        if (out) *out = list_[i];
        return int32_t(i + 1);
    }
    return 0;
}

// The entry leaves the list, and the cache is dropped if it held this store, before the file is
// touched. Any mode other than kToTrash or kDelete, such as kKeepFile, leaves the file where it
// is.
void ThumbnailStores::removeStore(int32_t volume, RemoveMode mode, const fs::path& folder) {
    const int32_t pos = findStore(volume);
    if (!pos) return;
    const StoreEntry entry = list_[size_t(pos - 1)];
    list_.erase(list_.begin() + (pos - 1));
    total_ -= std::min(total_, entry.pictures);
    if (cached_ && cachedVolume_ == volume) forgetIndexCache();
    const fs::path file = onDisk(folder, entry.name);
    if (mode == kToTrash) {
        trash_.moveToTrash(file);
    } else if (mode == kDelete) {
        ::unlink(file.c_str());
    }
}

// Moves a finished temporary store into place under the first usable name from storeNameFor,
// trying numbers 0, 1, 2 and so on up to kMaxNumber.
bool ThumbnailStores::installStore(std::string_view volumeFileName, std::string_view temporaryName,
                                   StoreEntry entry, const fs::path& folder) {
    const fs::path temporary = onDisk(folder, temporaryName);
    StoreEntry old;
    const bool hadOld = findStore(entry.volume, &old);
    std::string name = storeNameFor(volumeFileName);
    bool placed = false;
    for (int n = 0; n <= kMaxNumber && !placed; ++n) {
        name = storeNameFor(volumeFileName, n);
        if (hadOld && old.name == name) {
            // The volume's own old store is replaced in one step, so there is always one.
            placed = std::rename(temporary.c_str(), onDisk(folder, name).c_str()) == 0;
            // If the old store cannot be replaced, the search ends and nothing changes.
            if (!placed) break;
            continue;
        }
        // Any other file of that name is someone else's: never replaced.
        placed = moveWithoutReplacing(temporary, onDisk(folder, name));
        // Only a name that is already taken moves the search on to the next number; any other
        // error stops it.
        if (!placed && errno != EEXIST) break;
    }
    if (!placed) return false;
    // The old file is deleted only when the new store took a different name. removeStore with
    // kKeepFile then just drops the old list entry and any cache of it.
    if (hadOld) {
        const fs::path oldFile = onDisk(folder, old.name);
        if (old.name != name) ::unlink(oldFile.c_str());
        removeStore(entry.volume, kKeepFile, folder);
    }
    entry.name = name;
    // The entry arrives under its final name, and addStore counts its pictures again.
    addStore(entry);
    return true;
}

// Moves a store's file to a new folder, first under its own name and then under numbered names
// while the target exists.
bool ThumbnailStores::renameStore(int32_t volume, const fs::path& oldFolder,
                                  const fs::path& newFolder) {
    const int32_t pos = findStore(volume);
    if (!pos) return false;
    StoreEntry& entry = list_[size_t(pos - 1)];
    const fs::path from = onDisk(oldFolder, entry.name);
    std::string name = entry.name;
    bool moved = moveWithoutReplacing(from, onDisk(newFolder, name));
    // errno is read straight after moveWithoutReplacing, so further numbers are tried only while
    // the last failure was a name already taken.
    for (int n = 1; !moved && errno == EEXIST && n <= kMaxNumber; ++n) {
        name = numberedStoreName(entry.name, n);
        moved = moveWithoutReplacing(from, onDisk(newFolder, name));
    }
    if (!moved) return false;
    // The cache holds a descriptor and path for the old place, so it is dropped, and the entry's
    // name changes only after a successful move.
    if (cached_ && cachedVolume_ == volume) forgetIndexCache();
    entry.name = name;
    return true;
}

// Returns an empty path when there is no catalog or the catalog does not know the volume;
// cacheStore treats an empty path as failure.
fs::path ThumbnailStores::folderOf(int32_t volume) const {
    if (!catalog_) return {};
    const int32_t pos = catalog_->findVolume(volume);
    return pos ? catalog_->descriptor(pos).category : fs::path();
}

// ---- Index cache and read window ---------------------------------------------------------

bool ThumbnailStores::cacheStore(const StoreEntry& entry) {
    // A repeat call for the cached volume answers from the cache, including a cached failure (fd_
    // < 0). A store that failed to open is therefore not retried until the cache is forgotten.
    if (cached_ && cachedVolume_ == entry.volume) return fd_ >= 0;
    forgetIndexCache();
    cached_ = true;
    cachedVolume_ = entry.volume;
    // Set in advance so that every early return leaves a cache that reads as unopenable.
    cache_.fault = StoreFault::CannotOpen;
    const fs::path folder = folderOf(entry.volume);
    if (folder.empty()) return false;
    uint64_t size = 0;
    fd_ = openRegularFile(onDisk(folder, entry.name), size);
    if (fd_ < 0) return false;
    cache_ = readStoreIndexFrom(fd_, size);
    // A store with a wrong magic has no entries: every lookup fails, and it is kept.
    if (!cache_.header.magicOk) cache_.entries.clear();
    return true;
}

// Binary search over the cached index, relying on keys that rise as readStoreIndex checks. Returns
// a 1-based position, or 0 when the key is absent or the store cannot be cached.
int32_t ThumbnailStores::findIndexEntry(const StoreEntry& entry, uint32_t key,
                                        StoreIndexEntry* out) {
    if (!cacheStore(entry)) return 0;
    const auto& entries = cache_.entries;
    size_t lo = 0, hi = entries.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (entries[mid].key == key) {
            if (out) *out = entries[mid];
            return int32_t(mid + 1);
        }
        if (key > entries[mid].key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

// Serves reads from one buffered window of the cached store. A range not wholly inside the window
// refills it from the start of the range's 512-byte block.
bool ThumbnailStores::readThroughWindow(const StoreEntry& entry, uint64_t offset, size_t length,
                                        uint8_t* dest) {
    if (!cacheStore(entry)) return false;
    const uint64_t fileSize = cache_.fileSize;
    // A range past the end of the file fails before anything is read.
    if (offset > fileSize || length > fileSize - offset) return false;
    const bool inside =
        windowFilled_ && offset >= windowStart_ && offset + length <= windowStart_ + window_.size();
    if (!inside) {
        // Room for the range wherever it starts within its 512-byte block.
        windowCapacity_ = std::max(store::kWindowSize, length + size_t(store::kWindowAlign - 1));
        windowStart_ = offset - offset % store::kWindowAlign;
        // Never more than the file holds from there: a tiny store costs a tiny window.
        const size_t amount = size_t(std::min<uint64_t>(windowCapacity_, fileSize - windowStart_));
        window_.resize(amount);
        windowFilled_ = preadExact(fd_, windowStart_, window_.data(), amount);
        if (!windowFilled_) return false;
    }
    std::memcpy(dest, window_.data() + (offset - windowStart_), length);
    return true;
}

std::optional<ThumbnailRecord> ThumbnailStores::loadThumbnail(const StoreEntry& entry,
                                                              int32_t itemKey) {
    StoreIndexEntry found;
    // Index keys are item keys plus kKeyBias.
    if (!findIndexEntry(entry, uint32_t(itemKey + store::kKeyBias), &found)) return std::nullopt;
    // A size below the header itself is refused. A size equal to the header means no payload, and
    // the record is the header alone.
    if (found.header.size <= int32_t(kThumbnailHeaderSize) - 1) return std::nullopt;
    // Nothing is allocated for a payload that the file cannot hold.
    if (found.header.size > int32_t(kThumbnailHeaderSize) && !payloadInside(found, cache_.fileSize))
        return std::nullopt;
    ThumbnailRecord record;
    record.bytes.resize(size_t(found.header.size));
    // The header goes into the record in native order from the index copy; only the payload comes
    // from the file.
    found.header.write(record.bytes.data());
    const size_t payload = record.bytes.size() - kThumbnailHeaderSize;
    if (payload > 0 && !readThroughWindow(entry, found.offset, payload,
                                          record.bytes.data() + kThumbnailHeaderSize))
        return std::nullopt;
    return record;
}

// Drops one index entry and rewrites the index and header in place; the payload bytes stay in the
// file with no entry pointing at them. key is the stored index key. Returns 1 when the entry had a
// payload, and 0 when it had none or nothing was removed.
int ThumbnailStores::removeThumbnail(StoreEntry& entry, uint32_t key) {
    StoreIndexEntry found;
    const int32_t pos = findIndexEntry(entry, key, &found);
    if (!pos || fd_ < 0) return 0;
    const int hadPayload = found.header.size > int32_t(kThumbnailHeaderSize) ? 1 : 0;
    StoreHeader header = cache_.header;
    // pictures counts every entry, while records counts only entries with a payload; both are
    // clamped at zero.
    header.pictures = header.pictures > 0 ? header.pictures - 1 : 0;
    if (hadPayload && header.records > 0) header.records -= 1;
    header.removed = 1;
    cache_.entries.erase(cache_.entries.begin() + (pos - 1));
    header.indexBytes = uint32_t(cache_.entries.size() * store::kEntrySize);

    // The index first, then the header that gives its new length: stopped between the two,
    // the store still reads as a sorted index (its last entry twice) under the old header.
    std::vector<uint8_t> bytes(store::kIndexStart + header.indexBytes);
    header.write(bytes.data());
    storeBE32(bytes.data() + store::kIndexSize, header.indexBytes);
    for (size_t i = 0; i < cache_.entries.size(); ++i)
        cache_.entries[i].write(bytes.data() + store::kIndexStart + i * store::kEntrySize);
    const fs::path file = onDisk(folderOf(entry.volume), entry.name);
    // A separate descriptor opened for writing, without following a link.
    const int wfd = ::open(file.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    bool written = wfd >= 0;
    written = written && pwriteAll(wfd, store::kIndexStart, bytes.data() + store::kIndexStart,
                                   header.indexBytes);
    // The sync between the two writes keeps the order described above: the index reaches the disk
    // before the new header does.
    written = written && ::fdatasync(wfd) == 0;
    written = written && pwriteAll(wfd, 0, bytes.data(), store::kIndexStart);
    if (wfd >= 0) ::close(wfd);
    // The cache is dropped whether or not the writes succeeded, so the next lookup reads the file
    // as it now is.
    forgetIndexCache();
    if (!written) return 0;

    // The caller's entry and the list entry both take the new counts. total_ counts pictures, so
    // it drops by one.
    entry.pictures = header.pictures;
    entry.records = header.records;
    if (const int32_t listed = findStore(entry.volume)) {
        list_[size_t(listed - 1)].pictures = header.pictures;
        list_[size_t(listed - 1)].records = header.records;
    }
    total_ = total_ > 0 ? total_ - 1 : 0;
    return hadPayload;
}

// ---- Picture names -----------------------------------------------------------------------

int pictureTypeRow(std::string_view name) {
    // Only the text after the last dot counts, compared without regard to case. A name with no
    // dot, or with an unknown extension, gives -1.
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return -1;
    const std::string_view ext = name.substr(dot + 1);
    // Extensions of one picture type share a row; the rows run from 0 to 11.
    static constexpr struct {
        std::string_view ext;
        int row;
    } kRows[] = {{"bmp", 0},   {"dib", 0},  {"pcx", 1}, {"jpg", 2}, {"jif", 2},  {"jpeg", 2},
                 {"gif", 3},   {"png", 4},  {"tga", 5}, {"tif", 6}, {"tiff", 6}, {"psd", 7},
                 {"eps", 8},   {"epsf", 8}, {"mac", 9}, {"pnt", 9}, {"pntg", 9}, {"lbm", 10},
                 {"ilbm", 10}, {"iff", 10}, {"pct", 11}};
    for (const auto& r : kRows)
        if (equalsIgnoreAsciiCase(ext, r.ext)) return r.row;
    return -1;
}

// When types is given, it is indexed by row, so it must hold at least 12 bytes. A null table
// accepts every known type.
bool isPictureName(std::string_view name, const uint8_t* types) {
    const int row = pictureTypeRow(name);
    if (row < 0) return false;
    return !types || types[row] != 0;
}

}  // namespace orvanex
