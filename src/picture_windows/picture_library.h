// Picture libraries: ".lim" files of thumbnails the user chose, each with enough of its
// item's identity to find the original again, independent of the thumbnail stores.
//
//   library   := magic(2) sizeIndex:u8 showInfos:u8 entry*          (to the end of the file)
//   magic     := 56 34 (current) | 00 00 (old, big-endian) | 80 00 (old, little-endian)
//   entry     := length:u32 serial(4) size:u32 type(4) name:PString(256) thumbnailRecord
//                (length = 272 + the record's length; the record's header big-endian)
//   old entry := length:u16 serial(4) size:u32 type(4) name:PString(32) L:u16
//                width height thumbWidth thumbHeight:u16 status depth encoding palette:u8
//                unused(4) payload(L - 18)
// Old entries' 16-bit fields follow their version's byte order; their size is big-endian in
// both. The serial and type bytes are copied from the volume and item records as they lie
// there, so they keep the order of the volume they came from. We write only the current
// version; the old ones are read and copied out, never changed.
//
// Every offset and value below is written into files: never change one.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/io.h"
#include "picture_windows/picture_list.h"
#include "pictures/thumbnail.h"
#include "search/picture_search_criteria.h"

namespace orvanex {

class Catalog;
class ThumbnailStores;

namespace lim {
inline constexpr uint8_t kMagicCurrent[2] = {0x56, 0x34};
inline constexpr uint8_t kMagicOldBigEndian[2] = {0x00, 0x00};
inline constexpr uint8_t kMagicOldLittleEndian[2] = {0x80, 0x00};
inline constexpr size_t kHeaderSize = 4;
inline constexpr int kSizeIndex = 2;
inline constexpr int kShowInfos = 3;
// Current entries.
inline constexpr size_t kDescriptorSize = 272;
inline constexpr int kLength = 0;
inline constexpr int kSerial = 4;
inline constexpr int kSize = 8;
inline constexpr int kType = 12;
inline constexpr int kName = 16;
inline constexpr size_t kNameField = 256;
inline constexpr uint32_t kMinEntry = kDescriptorSize + kThumbnailHeaderSize;  // 292
// Old entries.
inline constexpr int kOldLength = 0;
inline constexpr int kOldSerial = 2;
inline constexpr int kOldSize = 6;
inline constexpr int kOldType = 10;
inline constexpr int kOldName = 14;
inline constexpr size_t kOldNameField = 32;
inline constexpr int kOldThumbLength = 46;  // L: the thumbnail is L + 2 bytes
inline constexpr int kOldWidth = 48;        // then height, thumbnail width and height
inline constexpr int kOldStatus = 56;       // then depth, encoding, palette count
inline constexpr size_t kOldPayload = 64;
inline constexpr uint32_t kMinOldEntry = 64;
// The window's size box: the grid's six sizes, the first three for old files.
inline constexpr int kSizeChoices = 6;
inline constexpr int kOldSizeChoices = 3;
}  // namespace lim

enum class LibraryVersion { Current, OldBigEndian, OldLittleEndian, Unknown };
// "current", "old-be", "old-le", "unknown": what the command line prints.
const char* libraryVersionText(LibraryVersion v);

// Why the entries do not reach the end of the file. The entries before the fault are
// listed; nothing is listed from it on.
enum class LibraryFault {
    None,
    CannotOpen,
    HeaderCut,      // 1 to 3 bytes: not even a whole header
    EntryTooShort,  // a length below the minimum of its version
    EntryPastEnd,   // an entry running past the end of the file
};
const char* libraryFaultText(LibraryFault fault);

// An entry's descriptor, host order. `serial` and `type` are the bytes as stored.
struct LibraryDescriptor {
    uint64_t offset = 0;  // in the file
    uint32_t length = 0;  // as its length field says (old entries: their old length)
    std::array<uint8_t, 4> serial{};
    uint32_t size = 0;  // the item's size field
    std::array<uint8_t, 4> type{};
    PString name;  // stored text

    // The serial as the volume record's own reading gives it (little-endian).
    uint32_t serialValue() const;
    // The type code's characters in reading order: our own volumes store them reversed,
    // foreign ones as they read; the library does not say which, so the order that names a
    // picture format wins.
    TypeCode typeCode() const;
};

// An entry read as a current one: its descriptor and its thumbnail record with the header
// in native order. `recordCut`: the record's header says more bytes than the entry holds
// (the record then holds what there is, its size field left as it was).
struct LibraryEntry {
    LibraryDescriptor descriptor;
    ThumbnailRecord record;
    bool recordCut = false;

    ThumbnailHeader header() const { return record.header(); }
    // Whether the entry has pixels to paint or print (a record longer than its header).
    bool hasPixels() const { return record.bytes.size() > kThumbnailHeaderSize; }
};

// What a change of the library did.
enum class LibraryChange {
    Done,
    Nothing,       // nothing to add: every picture was skipped
    OldVersion,    // an old library accepts no drop and no deletion
    UnknownMagic,  // not a library we know: never written
    Damaged,       // entries do not reach the end: writing would bury what follows
    NoSuchEntry,   // a position outside 1..count: nothing changed
    BadSize,       // a size index the library does not offer
    CannotWrite,
};
const char* libraryChangeText(LibraryChange change);

struct LibraryAddResult {
    LibraryChange change = LibraryChange::Nothing;
    int added = 0;
    std::vector<GridPicture> skipped;       // pictures whose item or thumbnail could not be read
    std::vector<int32_t> skippedPositions;  // copies: source entries that could not be read
    std::string error;                      // CannotWrite: why
};

// The header a new library gets: the picture window's `ThumbnailSize` and `ThumbnailInfos`.
struct LibraryDefaults {
    uint8_t sizeIndex = 0;
    bool showInfos = false;
};

// Creates the file with its header only; false (with `error`) when it exists or cannot be
// written.
bool createLibrary(const std::filesystem::path& path, const LibraryDefaults& defaults,
                   std::string* error = nullptr);

// One library file: its header, its version and the offsets of its entries. Entries are
// read from the file when asked for, so a window lists ten thousand of them for the cost
// of their offsets. Every change writes a new file renamed into place and reloads.
class PictureLibrary {
  public:
    // What the window does on opening: a file shorter than the header gets a new one (the
    // defaults); then the entries are listed. False when the file cannot be opened (the
    // window then shows an empty library) or the header cannot be written.
    bool open(const std::filesystem::path& path, const LibraryDefaults& defaults);
    // Lists the entries again from the file (after a change elsewhere).
    bool load();
    // Lists the entries of bytes in memory (the fuzz target; tests).
    void loadBytes(std::span<const uint8_t> bytes);

    const std::filesystem::path& path() const { return path_; }
    LibraryVersion version() const { return version_; }
    bool isOld() const {
        return version_ == LibraryVersion::OldBigEndian ||
               version_ == LibraryVersion::OldLittleEndian;
    }
    // How many sizes the window's size box offers.
    int sizeChoices() const { return isOld() ? lim::kOldSizeChoices : lim::kSizeChoices; }
    uint8_t sizeIndex() const { return header_[lim::kSizeIndex]; }
    bool showInfos() const { return header_[lim::kShowInfos] != 0; }
    // The fault of the last load.
    LibraryFault fault() const { return fault_; }
    // Whether open() found 1 to 3 bytes (a header cut short) and wrote a new header.
    bool headerWasCut() const { return headerWasCut_; }
    uint64_t fileSize() const { return fileSize_; }

    int32_t count() const { return int32_t(offsets_.size()); }
    uint64_t offsetOf(int32_t position) const { return offsets_[size_t(position - 1)]; }
    // Position 1..count; none outside, or when the file no longer holds the entry.
    std::optional<LibraryEntry> readEntry(int32_t position) const;

    // A drop from a thumbnail grid: an entry for every (volume, item key), in order, with
    // the item's thumbnail from its volume's store. Pictures that cannot be read are skipped.
    LibraryAddResult addPictures(Catalog& catalog, ThumbnailStores& stores,
                                 std::span<const GridPicture> pictures);
    // A drop from another library: a copy of each of the positions, in position order.
    LibraryAddResult addFromLibrary(const PictureLibrary& source,
                                    std::span<const int32_t> positions);
    // Takes the positions out; any position outside 1..count refuses the whole deletion.
    LibraryChange deletePositions(std::span<const int32_t> positions, std::string* error = nullptr);
    // Header bytes 2 and 3, for old libraries too (their size box offers three sizes).
    LibraryChange setHeader(uint8_t sizeIndex, bool showInfos, std::string* error = nullptr);

    // 32900's first step: the document of a volume of the entry's serial number whose type
    // code names a picture format and whose size field, type code and name (ComparePString)
    // are the entry's; none when no volume holds it.
    std::optional<GridPicture> findOriginal(Catalog& catalog, int32_t position) const;

  private:
    void list(RandomAccessFile& file);
    // Why no entry may be added here; Done when they may.
    LibraryChange writable() const;
    // Writes the header, bytes [4, keepEnd) of the file but the spans of `drop`, then
    // `tail`, to a new file renamed over the library.
    LibraryChange rewrite(const uint8_t header[lim::kHeaderSize], std::span<const int32_t> drop,
                          std::span<const uint8_t> tail, std::string* error);

    std::filesystem::path path_;
    uint8_t header_[lim::kHeaderSize] = {};
    LibraryVersion version_ = LibraryVersion::Unknown;
    LibraryFault fault_ = LibraryFault::None;
    bool headerWasCut_ = false;
    uint64_t fileSize_ = 0;
    std::vector<uint64_t> offsets_;
    // Set by loadBytes: entries then come from these bytes instead of the file.
    std::span<const uint8_t> bytes_;
};

// The bytes of one current entry: descriptor (length 272 + the record's length) and the
// record with its header big-endian.
std::vector<uint8_t> encodeLibraryEntry(const LibraryDescriptor& descriptor,
                                        const ThumbnailRecord& record);

// 32900's second step: the picture search over the whole catalog for a picture of the
// entry's name (equal, case ignored), format, dimensions, depth and resolutions.
PictureSearchCriteria originalSearchCriteria(const LibraryEntry& entry);

}  // namespace orvanex
