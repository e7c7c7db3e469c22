/*
 * Reads, creates and rewrites picture library files: a 4-byte header followed by entries, each a
 * descriptor plus a thumbnail record. Loading records only the offset of each entry, found by
 * walking their length fields, and notes the first fault that stops the walk. readEntry later
 * reads a single entry and converts old layouts to the current one. Every change goes through
 * rewrite: it writes the header, the kept old bytes and any new entries to a new file, renames it
 * into place and then relists, so positions always match the file on disk.
 */
#include "picture_windows/picture_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "catalog/byte_order.h"
#include "catalog/catalog.h"
#include "catalog/volume_reader.h"
#include "pictures/picture_reader.h"
#include "pictures/thumbnail_store.h"
#include "search/file_search_criteria.h"

namespace fs = std::filesystem;

namespace orvanex {

const char* libraryVersionText(LibraryVersion v) {
    switch (v) {
        case LibraryVersion::Current: return "current";
        case LibraryVersion::OldBigEndian: return "old-be";
        case LibraryVersion::OldLittleEndian: return "old-le";
        // Unknown falls out of the switch so that it shares the fallback text with values outside
        // the enum.
        case LibraryVersion::Unknown: break;
    }
    return "unknown";
}

const char* libraryFaultText(LibraryFault fault) {
    switch (fault) {
        case LibraryFault::None: return "whole";
        case LibraryFault::CannotOpen: return "the library cannot be opened";
        case LibraryFault::HeaderCut: return "the library's header is cut short";
        case LibraryFault::EntryTooShort:
            return "an entry is shorter than an entry can be: what follows is not listed";
        case LibraryFault::EntryPastEnd:
            return "an entry runs past the end of the file: it is not listed";
    }
    // An empty string is returned only for values outside the enum.
    return "";
}

const char* libraryChangeText(LibraryChange change) {
    switch (change) {
        case LibraryChange::Done: return "done";
        case LibraryChange::Nothing: return "none of the pictures could be read";
        case LibraryChange::OldVersion:
            return "a library of an earlier version cannot be changed: create a new library "
                   "and copy its pictures into it";
        case LibraryChange::UnknownMagic: return "the file is not a picture library";
        case LibraryChange::Damaged:
            return "the library is damaged: its entries do not reach the end of the file";
        case LibraryChange::NoSuchEntry: return "no such entry";
        case LibraryChange::BadSize: return "the library does not offer that size";
        case LibraryChange::CannotWrite: return "the library cannot be written";
    }
    return "";
}

// The serial bytes are kept exactly as stored; reading them little-endian gives the same number
// the volume record gives.
uint32_t LibraryDescriptor::serialValue() const {
    return loadLE32(serial.data());
}

TypeCode LibraryDescriptor::typeCode() const {
    TypeCode asRead, reversed;
    for (size_t i = 0; i < 4; ++i) {
        asRead.chars[i] = type[i];
        reversed.chars[i] = type[3 - i];
    }
    // The stored order wins unless only the reversed order names a format. For example, bytes that
    // name no format as read but do name one reversed are returned reversed; if both orders name a
    // format, or neither does, the stored order is kept.
    if (formatBoxOf(asRead) < 0 && formatBoxOf(reversed) >= 0) return reversed;
    return asRead;
}

namespace {

// Only the first two header bytes are compared; the other two hold the size index and the infos
// flag.
LibraryVersion versionOf(const uint8_t* header) {
    if (std::memcmp(header, lim::kMagicCurrent, 2) == 0) return LibraryVersion::Current;
    if (std::memcmp(header, lim::kMagicOldBigEndian, 2) == 0) return LibraryVersion::OldBigEndian;
    if (std::memcmp(header, lim::kMagicOldLittleEndian, 2) == 0)
        return LibraryVersion::OldLittleEndian;
    return LibraryVersion::Unknown;
}

// The 16-bit fields of old entries follow their version's byte order.
uint16_t load16(LibraryVersion v, const uint8_t* p) {
    return v == LibraryVersion::OldLittleEndian ? loadLE16(p) : loadBE16(p);
}

// The first byte of the field is the name's length. It is clamped to the field's room, so a length
// byte of 40 in the 32-byte old field yields 31 characters and never reads past the field.
PString nameIn(const uint8_t* field, size_t fieldSize) {
    const size_t n = std::min<size_t>(field[0], fieldSize - 1);
    return PString(std::string_view(reinterpret_cast<const char*>(field + 1), n));
}

// A current entry's bytes (length >= 292) read as descriptor and native record.
LibraryEntry currentEntry(std::span<const uint8_t> e) {
    LibraryEntry out;
    LibraryDescriptor& d = out.descriptor;
    d.length = loadBE32(e.data() + lim::kLength);
    std::copy_n(e.data() + lim::kSerial, 4, d.serial.begin());
    d.size = loadBE32(e.data() + lim::kSize);
    std::copy_n(e.data() + lim::kType, 4, d.type.begin());
    d.name = nameIn(e.data() + lim::kName, lim::kNameField);
    // The record is everything after the 272-byte descriptor. Callers pass entries of at least
    // kMinEntry bytes, so the thumbnail header is always present.
    out.record.bytes.assign(e.begin() + lim::kDescriptorSize, e.end());
    // The header is decoded big-endian and rewritten in place in native order, which is the form
    // LibraryEntry promises.
    const ThumbnailHeader h = readThumbnailHeaderBE(out.record.bytes.data());
    h.write(out.record.bytes.data());
    // A cut record is one whose header size is smaller than a header or larger than the bytes
    // actually present. For example, 400 record bytes under a header that claims 500 gives a cut
    // record; the bytes are kept as they are.
    out.recordCut =
        h.size < int32_t(kThumbnailHeaderSize) || size_t(h.size) > out.record.bytes.size();
    return out;
}

// An old entry's bytes (length >= 64) read as a current one: the thumbnail header built
// from its fields, without resolutions, the payload behind it.
LibraryEntry oldEntry(LibraryVersion v, std::span<const uint8_t> e) {
    LibraryEntry out;
    LibraryDescriptor& d = out.descriptor;
    const uint8_t* p = e.data();
    d.length = load16(v, p + lim::kOldLength);
    std::copy_n(p + lim::kOldSerial, 4, d.serial.begin());
    d.size = loadBE32(p + lim::kOldSize);
    std::copy_n(p + lim::kOldType, 4, d.type.begin());
    d.name = nameIn(p + lim::kOldName, lim::kOldNameField);
    const uint16_t thumbLength = load16(v, p + lim::kOldThumbLength);
    ThumbnailHeader h;
    // L counts the 18 header bytes that the old fields replace, so the rebuilt record is L + 2 = a
    // 20-byte header plus the L - 18 payload bytes.
    h.size = int32_t(thumbLength) + 2;
    h.width = int16_t(load16(v, p + lim::kOldWidth));
    h.height = int16_t(load16(v, p + lim::kOldWidth + 2));
    h.thumbWidth = int16_t(load16(v, p + lim::kOldWidth + 4));
    h.thumbHeight = int16_t(load16(v, p + lim::kOldWidth + 6));
    h.status = p[lim::kOldStatus];
    h.depth = p[lim::kOldStatus + 1];
    h.encoding = p[lim::kOldStatus + 2];
    h.paletteCount = p[lim::kOldStatus + 3];
    // This relies on e.size() being at least kOldPayload (64), which the callers ensure with
    // kMinOldEntry.
    const size_t available = e.size() - lim::kOldPayload;
    // Example: L = 1000 and an entry of 964 bytes gives a payload of 982 and 900 bytes available.
    // 900 bytes are taken and the record is marked cut. An L below 18 takes no payload and is also
    // marked cut.
    const size_t payload = thumbLength < 18 ? 0 : size_t(thumbLength) - 18;
    const size_t taken = std::min(payload, available);
    out.recordCut = thumbLength < 18 || payload > available;
    out.record.bytes.resize(kThumbnailHeaderSize + taken);
    h.write(out.record.bytes.data());
    // Only the bytes actually present are copied, so a cut record is shorter than its header's
    // size field says.
    std::copy_n(p + lim::kOldPayload, taken, out.record.bytes.data() + kThumbnailHeaderSize);
    return out;
}

// The length is always recomputed as 272 plus the record's length, so a copied old entry gets a
// current length rather than its old one.
void storeDescriptor(uint8_t* p, const LibraryDescriptor& d, uint32_t recordLength) {
    storeBE32(p + lim::kLength, uint32_t(lim::kDescriptorSize) + recordLength);
    std::copy_n(d.serial.begin(), 4, p + lim::kSerial);
    storeBE32(p + lim::kSize, d.size);
    std::copy_n(d.type.begin(), 4, p + lim::kType);
    // The name field is zeroed first so the bytes after the stored name are zeros, not leftovers.
    std::memset(p + lim::kName, 0, lim::kNameField);
    std::memcpy(p + lim::kName, d.name.data(), d.name.storedSize());
}

// Reads the whole of [offset, offset + n) or nothing.
std::optional<std::vector<uint8_t>> readRange(RandomAccessFile& file, uint64_t offset, size_t n) {
    // The offset is checked before the subtraction, so `file.size() - offset` cannot wrap. A range
    // reaching past the end yields nothing rather than a partial read.
    if (offset > file.size() || n > file.size() - offset) return std::nullopt;
    std::vector<uint8_t> bytes(n);
    // A zero-length range returns an empty vector without touching the file.
    if (n && !file.readAt(offset, bytes.data(), n)) return std::nullopt;
    return bytes;
}

}  // namespace

std::vector<uint8_t> encodeLibraryEntry(const LibraryDescriptor& descriptor,
                                        const ThumbnailRecord& record) {
    std::vector<uint8_t> out(lim::kDescriptorSize + record.bytes.size());
    storeDescriptor(out.data(), descriptor, uint32_t(record.bytes.size()));
    std::copy(record.bytes.begin(), record.bytes.end(), out.begin() + lim::kDescriptorSize);
    // The record is copied first and then its header is overwritten in big-endian order. A record
    // shorter than a header is written exactly as it is.
    if (record.bytes.size() >= kThumbnailHeaderSize)
        writeThumbnailHeaderBE(record.header(), out.data() + lim::kDescriptorSize);
    return out;
}

bool createLibrary(const fs::path& path, const LibraryDefaults& defaults, std::string* error) {
    // Exclusive: a library of that name is never replaced by an empty one.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) {
        // The message is taken straight from errno, before close or unlink can change it.
        if (error) *error = std::strerror(errno);
        return false;
    }
    const uint8_t header[lim::kHeaderSize] = {lim::kMagicCurrent[0], lim::kMagicCurrent[1],
                                              defaults.sizeIndex,
                                              defaults.showInfos ? uint8_t(1) : uint8_t(0)};
    // The header is synced before close so a successful return means the bytes reached the disk.
    const bool ok =
        ::write(fd, header, sizeof header) == ssize_t(sizeof header) && ::fsync(fd) == 0;
    if (!ok && error) *error = std::strerror(errno);
    ::close(fd);
    // On failure the partial file is removed. It was created by this call (O_EXCL), so no existing
    // library is lost.
    if (!ok) ::unlink(path.c_str());
    return ok;
}

// ---- Reading -----------------------------------------------------------------------------

bool PictureLibrary::open(const fs::path& path, const LibraryDefaults& defaults) {
    // Clearing bytes_ makes later readEntry calls read from the file instead of any earlier memory
    // buffer.
    path_ = path;
    bytes_ = {};
    headerWasCut_ = false;
    uint64_t size = 0;
    const int fd = openRegularFile(path, size);
    if (fd < 0) {
        *this = PictureLibrary{};
        path_ = path;
        fault_ = LibraryFault::CannotOpen;
        return false;
    }
    ::close(fd);
    if (size < lim::kHeaderSize) {
        // A new library (or one whose header was cut: no entry fits in 3 bytes) gets the
        // header of the window's current choices.
        const uint8_t header[lim::kHeaderSize] = {lim::kMagicCurrent[0], lim::kMagicCurrent[1],
                                                  defaults.sizeIndex,
                                                  defaults.showInfos ? uint8_t(1) : uint8_t(0)};
        // The new header is written through AtomicFileWriter, so the short file is replaced in one
        // step.
        AtomicFileWriter w;
        if (!w.open(path) || !w.write(header, sizeof header) || !w.commit()) {
            fault_ = LibraryFault::CannotOpen;
            return false;
        }
        // Example: a 0-byte file is a new library and gives false; a 2-byte file is a cut header
        // and gives true.
        headerWasCut_ = size > 0;
        return load();
    }
    return load();
}

bool PictureLibrary::load() {
    // load always reads from path_, so any span set by loadBytes is dropped.
    bytes_ = {};
    PosixRandomAccessFile file;
    if (!file.open(path_)) {
        offsets_.clear();
        fileSize_ = 0;
        version_ = LibraryVersion::Unknown;
        fault_ = LibraryFault::CannotOpen;
        return false;
    }
    list(file);
    // A fault found while listing still returns true; callers check fault().
    return true;
}

void PictureLibrary::loadBytes(std::span<const uint8_t> bytes) {
    // The span does not own the bytes, so they must outlive this library for readEntry to work.
    bytes_ = bytes;
    MemoryRandomAccessFile file(bytes);
    list(file);
}

void PictureLibrary::list(RandomAccessFile& file) {
    offsets_.clear();
    fault_ = LibraryFault::None;
    version_ = LibraryVersion::Unknown;
    // The header is zeroed first so that sizeIndex() and showInfos() read 0 when no header is
    // present.
    std::memset(header_, 0, sizeof header_);
    fileSize_ = file.size();
    // An empty file is not a fault; it lists nothing and its version stays Unknown.
    if (fileSize_ == 0) return;
    if (fileSize_ < lim::kHeaderSize || !file.readAt(0, header_, lim::kHeaderSize)) {
        fault_ = LibraryFault::HeaderCut;
        return;
    }
    version_ = versionOf(header_);
    // A file of another magic shows as an empty library, without a word.
    if (version_ == LibraryVersion::Unknown) return;
    const bool current = version_ == LibraryVersion::Current;
    // Minimum lengths are 292 for current entries and 64 for old ones; these are the shortest
    // entries the readers can parse.
    const uint32_t minimum = current ? lim::kMinEntry : lim::kMinOldEntry;
    const size_t fieldSize = current ? 4 : 2;
    uint64_t pos = lim::kHeaderSize;
    // Each step reads only the length field. For example, in a current file of 1004 bytes whose
    // first length is 300, an entry is listed at offset 4 and the walk resumes at 304.
    while (pos < fileSize_) {
        uint8_t field[4];
        // Fewer bytes left than a length field needs means the entry runs past the end.
        if (fileSize_ - pos < fieldSize || !file.readAt(pos, field, fieldSize)) {
            fault_ = LibraryFault::EntryPastEnd;
            return;
        }
        const uint32_t length = current ? loadBE32(field) : load16(version_, field);
        if (length < minimum) {
            fault_ = LibraryFault::EntryTooShort;
            return;
        }
        // pos < fileSize_ here, so the subtraction cannot wrap.
        if (length > fileSize_ - pos) {
            fault_ = LibraryFault::EntryPastEnd;
            return;
        }
        offsets_.push_back(pos);
        pos += length;
    }
}

std::optional<LibraryEntry> PictureLibrary::readEntry(int32_t position) const {
    // Positions are 1-based; 0, negative values and anything above count() give nothing.
    if (position < 1 || position > count()) return std::nullopt;
    const uint64_t offset = offsets_[size_t(position - 1)];
    // An entry ends where the next begins; the last where its own length says, never in
    // a damaged tail behind it.
    std::unique_ptr<RandomAccessFile> file;
    // Each call opens its own reader, so a const library can be read without shared file state.
    if (!bytes_.empty()) {
        file = std::make_unique<MemoryRandomAccessFile>(bytes_);
    } else {
        auto posix = std::make_unique<PosixRandomAccessFile>();
        if (!posix->open(path_)) return std::nullopt;
        file = std::move(posix);
    }
    const bool current = version_ == LibraryVersion::Current;
    uint8_t field[4];
    // The length is read again instead of taken from the listing, so a file changed since the
    // listing is caught by the checks below.
    if (!file->readAt(offset, field, current ? 4 : 2)) return std::nullopt;
    const uint32_t length = current ? loadBE32(field) : load16(version_, field);
    if (length < (current ? lim::kMinEntry : lim::kMinOldEntry)) return std::nullopt;
    // A file that has shrunk under the entry makes readRange fail, and readEntry returns nothing.
    const auto bytes = readRange(*file, offset, length);
    if (!bytes) return std::nullopt;
    LibraryEntry entry = current ? currentEntry(*bytes) : oldEntry(version_, *bytes);
    // offset is not stored in the entry bytes; it is filled in here from the listing.
    entry.descriptor.offset = offset;
    return entry;
}

// ---- Changes -----------------------------------------------------------------------------

LibraryChange PictureLibrary::writable() const {
    // The order of checks decides the answer: an old library reports OldVersion even when it is
    // also damaged or cannot be opened.
    if (version_ == LibraryVersion::Unknown) return LibraryChange::UnknownMagic;
    if (isOld()) return LibraryChange::OldVersion;
    if (fault_ == LibraryFault::CannotOpen) return LibraryChange::CannotWrite;
    if (fault_ != LibraryFault::None) return LibraryChange::Damaged;
    return LibraryChange::Done;
}

LibraryChange PictureLibrary::rewrite(const uint8_t header[lim::kHeaderSize],
                                      std::span<const int32_t> drop, std::span<const uint8_t> tail,
                                      std::string* error) {
    PosixRandomAccessFile file;
    // Comparing the size against fileSize_ is the only check that the offsets listed earlier still
    // match the file.
    if (!file.open(path_) || file.size() != fileSize_) {
        // Changed under us since it was listed: positions would name other entries.
        if (error) *error = "the library changed on disk since it was read";
        return LibraryChange::CannotWrite;
    }
    AtomicFileWriter w;
    // The new header replaces the old one; only the bytes from offset 4 on are copied from the old
    // file.
    bool ok = w.open(path_) && w.write(header, lim::kHeaderSize);
    // Copies [from, to) of the old file in blocks.
    std::vector<uint8_t> block;
    // Once ok turns false, every later copy does nothing, so one failed read or write ends the
    // whole rewrite.
    auto copy = [&](uint64_t from, uint64_t to) {
        constexpr uint64_t kBlock = 65536;
        while (ok && from < to) {
            const size_t n = size_t(std::min(kBlock, to - from));
            block.resize(n);
            ok = file.readAt(from, block.data(), n) && w.write(block.data(), n);
            from += n;
        }
    };
    uint64_t pos = lim::kHeaderSize;
    // drop must hold ascending, unique positions in 1..count. Example: offsets {4, 300, 700}, a
    // size of 1000 and drop {2} copy [4, 300), skip to 700, then copy [700, 1000).
    for (const int32_t position : drop) {
        const uint64_t start = offsets_[size_t(position - 1)];
        // The last entry ends at the end of the file, so any damaged tail behind it is dropped
        // along with it.
        const uint64_t end =
            size_t(position) < offsets_.size() ? offsets_[size_t(position)] : fileSize_;
        copy(pos, start);
        pos = end;
    }
    copy(pos, fileSize_);
    // New entries are appended after all kept bytes, and commit renames the new file only when
    // everything before it succeeded.
    ok = ok && (tail.empty() || w.write(tail.data(), tail.size())) && w.commit();
    if (!ok) {
        // An empty writer error means the writer did not fail, so the failure came from reading
        // the old file.
        if (error) *error = w.error().empty() ? "a read of the library failed" : w.error();
        return LibraryChange::CannotWrite;
    }
    // Relisting makes offsets_, fileSize_ and header_ describe the file that was just written.
    load();
    return LibraryChange::Done;
}

LibraryAddResult PictureLibrary::addPictures(Catalog& catalog, ThumbnailStores& stores,
                                             std::span<const GridPicture> pictures) {
    LibraryAddResult result;
    // A library that was never opened returns Nothing with nothing added.
    if (path_.empty()) return result;
    if (const LibraryChange why = writable(); why != LibraryChange::Done) {
        result.change = why;
        return result;
    }
    // One reader is kept per volume. The first lookup creates an empty slot, which is filled only
    // when the catalog knows the volume.
    std::map<int32_t, std::unique_ptr<VolumeReader>> readers;
    std::vector<uint8_t> tail;
    for (const GridPicture& picture : pictures) {
        const int32_t position = catalog.findVolume(picture.volume);
        auto& reader = readers[picture.volume];
        if (position && !reader) reader = catalog.openVolume(picture.volume);
        ItemInfo info;
        StoreEntry store;
        std::optional<ThumbnailRecord> record;
        // The cursor check refuses a seek that landed on another item. A picture gets a record
        // only when its item is a readable document and its volume has a store.
        if (reader && reader->seek(picture.itemKey) && reader->cursor() == picture.itemKey &&
            decodeItemInfo(*reader, info) && info.kind() == kKindDocument &&
            stores.findStore(picture.volume, &store))
            record = stores.loadThumbnail(store, picture.itemKey);
        if (!record) {
            result.skipped.push_back(picture);
            continue;
        }
        LibraryDescriptor d;
        // position is nonzero here: a record exists only when a reader was opened, which requires
        // findVolume to succeed.
        const uint8_t* volumeRecord = catalog.descriptor(position).record.data();
        std::copy_n(volumeRecord + vf::kVolSerial, 4, d.serial.begin());
        d.size = info.size;
        storeBE32(d.type.data(), info.typeCode);  // the stored bytes, first in the high byte
        d.name = info.name;
        // Entries are gathered in drop order into one tail so the file is rewritten only once.
        const std::vector<uint8_t> entry = encodeLibraryEntry(d, *record);
        tail.insert(tail.end(), entry.begin(), entry.end());
        ++result.added;
    }
    if (result.added == 0) return result;
    result.change = rewrite(header_, {}, tail, &result.error);
    // If the write fails, nothing was added, but the skipped pictures are still reported.
    if (result.change != LibraryChange::Done) result.added = 0;
    return result;
}

LibraryAddResult PictureLibrary::addFromLibrary(const PictureLibrary& source,
                                                std::span<const int32_t> positions) {
    LibraryAddResult result;
    if (path_.empty()) return result;
    if (const LibraryChange why = writable(); why != LibraryChange::Done) {
        result.change = why;
        return result;
    }
    std::vector<int32_t> ordered(positions.begin(), positions.end());
    // Sorting and removing duplicates copies each source position once, in position order.
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    std::vector<uint8_t> tail;
    for (const int32_t position : ordered) {
        // An old source entry comes back converted to the current layout, so it is always written
        // as a current entry.
        const auto entry = source.readEntry(position);
        // A record cut short would leave its header promising bytes the copy lacks.
        if (!entry || entry->recordCut) {
            result.skippedPositions.push_back(position);
            continue;
        }
        // The length comes from the record, not from the source's field: an old entry's
        // field counts its old descriptor.
        const std::vector<uint8_t> bytes = encodeLibraryEntry(entry->descriptor, entry->record);
        tail.insert(tail.end(), bytes.begin(), bytes.end());
        ++result.added;
    }
    if (result.added == 0) return result;
    result.change = rewrite(header_, {}, tail, &result.error);
    if (result.change != LibraryChange::Done) result.added = 0;
    return result;
}

LibraryChange PictureLibrary::deletePositions(std::span<const int32_t> positions,
                                              std::string* error) {
    if (const LibraryChange why = writable(); why != LibraryChange::Done) return why;
    std::vector<int32_t> ordered(positions.begin(), positions.end());
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    // An empty list, after duplicates are removed, changes nothing.
    if (ordered.empty()) return LibraryChange::Nothing;
    // Since the list is sorted, checking both ends bounds every position. For example, {3, 0}
    // refuses the whole deletion.
    if (ordered.front() < 1 || ordered.back() > count()) return LibraryChange::NoSuchEntry;
    return rewrite(header_, ordered, {}, error);
}

LibraryChange PictureLibrary::setHeader(uint8_t sizeIndex, bool showInfos, std::string* error) {
    // writable is not used here, so old and damaged libraries can still change their header.
    if (version_ == LibraryVersion::Unknown) return LibraryChange::UnknownMagic;
    if (fault_ == LibraryFault::CannotOpen) return LibraryChange::CannotWrite;
    // The limit depends on the version: an old library accepts indexes 0 to 2 and a current one 0
    // to 5, so 4 on an old library gives BadSize.
    if (sizeIndex >= sizeChoices()) return LibraryChange::BadSize;
    uint8_t header[lim::kHeaderSize];
    std::memcpy(header, header_, sizeof header);
    header[lim::kSizeIndex] = sizeIndex;
    header[lim::kShowInfos] = showInfos ? 1 : 0;
    // The rest of the file, a damaged tail included, is copied as it is.
    return rewrite(header, {}, {}, error);
}

// ---- The original ------------------------------------------------------------------------

std::optional<GridPicture> PictureLibrary::findOriginal(Catalog& catalog, int32_t position) const {
    const auto entry = readEntry(position);
    if (!entry) return std::nullopt;
    const LibraryDescriptor& d = entry->descriptor;
    // Volumes are searched in catalog order and the first match wins; only volumes whose stored
    // serial bytes equal the entry's are opened.
    for (int32_t v = 1; v <= catalog.volumeCount(); ++v) {
        const VolumeDescriptor& volume = catalog.descriptor(v);
        if (std::memcmp(volume.record.data() + vf::kVolSerial, d.serial.data(), 4) != 0) continue;
        const auto reader = catalog.openVolume(volume.id());
        if (!reader) continue;
        std::optional<GridPicture> found;
        // The callback returns false once a match is found, which stops the walk through the
        // volume.
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            uint8_t type[4];
            if (r.kind() == kKindDocument && decodeItemInfo(r, info) && info.size == d.size &&
                formatFromTypeCode(info.typeCodeChars()) != kPictureNone) {
                // The item's type code is stored big-endian here, the same way addPictures wrote
                // it, so the raw bytes can be compared.
                storeBE32(type, info.typeCode);
                if (std::memcmp(type, d.type.data(), 4) == 0 &&
                    ComparePString(info.name, d.name) == 0)
                    found = GridPicture{volume.id(), r.cursor()};
            }
            return !found;
        });
        if (found) return found;
    }
    return std::nullopt;
}

PictureSearchCriteria originalSearchCriteria(const LibraryEntry& entry) {
    PictureSearchCriteria c;
    const ThumbnailHeader h = entry.header();
    c.simpleMode = 0;
    c.nameMode = kNameEquals;
    c.ignoreCase = 1;
    c.namePattern = entry.descriptor.name;
    c.volumeId = 0;
    c.startItemKey = -1;
    c.categoryPath.clear();
    // A format flag is set only when the entry's type code names a format; otherwise no format is
    // flagged.
    if (const int box = formatBoxOf(entry.descriptor.typeCode()); box >= 0)
        c.formatFlags[size_t(box)] = 1;
    c.noteFormats();
    // Each minimum equals its maximum, so only pictures with exactly the thumbnail header's
    // dimensions, depth and resolutions match.
    c.widthMin = c.widthMax = h.width;
    c.heightMin = c.heightMax = h.height;
    c.depthMin = c.depthMax = h.depth;
    c.xResMin = c.xResMax = h.hres;
    c.yResMin = c.yResMax = h.vres;
    return c;
}

}  // namespace orvanex
