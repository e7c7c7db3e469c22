// The volume file: one ".cat" file per catalogued volume, big-endian throughout.
//
//   file          := header(676) records(R) comments
//   header        := "OX40" "0001" N:u16 blockTable:u32[N+1] zeros..520 one:u8 volumeRecord(154)
//   records       := itemRecord*            (pre-order; R = volume record field at 48)
//   comments      := RecordList, mode 0, with its index
//   itemRecord    := length:u16 kind:u8 state:u8 size:u32 comment:u32 flags:u8 zero:u8 body
//   folder body   := count:u32 name:PString
//   document body := type:4 creator:4 created:u16 modified:u16 name:PString
//   application   := type:4 creator:4 created:u16 modified:u16 version:u16 name:PString
//   archive body  := type:4 creator:4 created:u16 modified:u16 zero:u32 count:u32 name:PString
// Records are padded with one zero byte to an even length. The exceptions to big-endian:
// the serial number of our own volumes is little-endian, and their type codes are stored
// with the four characters reversed.
//
// Every offset below is written into files: never change one.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/byte_order.h"
#include "catalog/encoding.h"

namespace orvanex {

namespace vf {
inline constexpr int32_t kHeaderSize = 676;
inline constexpr char kMagic[4] = {'O', 'X', '4', '0'};
inline constexpr char kVersion[4] = {'0', '0', '0', '1'};
inline constexpr int kBlockCountOffset = 8;
inline constexpr int kBlockTableOffset = 10;
inline constexpr int kBlockTableEnd = 520;  // nothing of the table may reach past it
inline constexpr int kAlwaysOneOffset = 521;
inline constexpr int kVolumeRecordOffset = 522;
inline constexpr int kMaxBlocks = 126;  // table entries 0..126
inline constexpr int32_t kBlockLimit = 32768;

// Volume record offsets (header offset = 522 + these).
inline constexpr int32_t kVolumeRecordSize = 154;
inline constexpr int kVolLength = 0;
inline constexpr int kVolKind = 2;
inline constexpr int kVolState = 3;
inline constexpr int kVolCapacity = 4;
inline constexpr int kVolComment = 8;
inline constexpr int kVolFlags = 12;
inline constexpr int kVolFree = 16;
inline constexpr int kVolFileCount = 20;
inline constexpr int kVolIdentifier = 28;
inline constexpr int kVolSerial = 40;  // little-endian
inline constexpr int kVolDriveType = 45;
inline constexpr int kVolOrigin = 46;
inline constexpr int kVolDriveNumber = 47;
inline constexpr int kVolRecordsSize = 48;
inline constexpr int kVolStoreField4 = 52;
inline constexpr int kVolStoreField2 = 56;
inline constexpr int kVolLabel = 58;
inline constexpr int kVolFileName = 90;
inline constexpr int kVolName = 122;
inline constexpr int kVolNameFieldSize = 32;  // a PString of at most 31 characters

// Item record offsets.
inline constexpr int kItemLength = 0;
inline constexpr int kItemKind = 2;
inline constexpr int kItemState = 3;
inline constexpr int kItemSize = 4;
inline constexpr int kItemComment = 8;
inline constexpr int kItemFlags = 12;
inline constexpr int kItemCommonSize = 14;
inline constexpr int kFolderCount = 14;
inline constexpr int kFolderName = 18;
inline constexpr int kFileType = 14;
inline constexpr int kFileCreator = 18;
inline constexpr int kFileCreated = 22;
inline constexpr int kFileModified = 24;
inline constexpr int kDocumentName = 26;
inline constexpr int kAppVersion = 26;
inline constexpr int kAppName = 28;
inline constexpr int kArchiveCount = 30;
inline constexpr int kArchiveName = 34;

// Flags byte (volume and items).
inline constexpr uint8_t kFlagSizeInKb = 0x01;
inline constexpr uint8_t kFlagMarked = 0x02;
// State byte.
inline constexpr uint8_t kStateLevelMask = 0x3F;
inline constexpr uint8_t kStateMasked = 0x80;
inline constexpr int kMaxLevel = 63;

// The drive type of a volume made from one folder rather than a whole drive.
inline constexpr uint8_t kDriveTypeFolder = 7;

inline constexpr uint8_t kOriginForeign = 0;
inline constexpr uint8_t kOriginOwn = 1;
}  // namespace vf

// Item kinds, bits 4-6 of the kind byte.
enum ItemKind : uint8_t {
    kKindVolume = 0x00,
    kKindFolder = 0x20,
    kKindArchive = 0x30,
    kKindArchive2 = 0x40,  // never written; read exactly like an archive
    kKindApplication = 0x60,
    kKindDocument = 0x70,
};
inline bool isArchiveKind(uint8_t kind) {
    return kind == kKindArchive || kind == kKindArchive2;
}
inline bool isMaskedState(uint8_t state) {
    return (state & 0xC0) == 0x80;
}

// A size as stored: bytes, or whole kilobytes with the size-in-KB flag when the value
// needs more than 32 bits.
struct StoredSize {
    uint32_t value = 0;
    bool inKb = false;
};
StoredSize encodeStoredSize(uint64_t bytes);
inline uint64_t decodeStoredSize(uint32_t value, bool inKb) {
    return inKb ? uint64_t{value} * 1024 : value;
}

// Where the name starts in an item record of each kind; 0 for kinds without a name.
// Inline, as the length check below: every walk over a block meets them once a record.
inline int itemNameOffset(uint8_t kind) {
    switch (kind & 0x70) {
        case kKindFolder: return vf::kFolderName;
        case kKindArchive:
        case kKindArchive2: return vf::kArchiveName;
        case kKindApplication: return vf::kAppName;
        case kKindDocument: return vf::kDocumentName;
        default: return 0;
    }
}

// The 154-byte volume record, kept exactly as stored.
class VolumeRecord {
  public:
    VolumeRecord();  // length 154, kind 0, origin 1, everything else zero
    static VolumeRecord fromBytes(const uint8_t* p);

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }

    uint8_t state() const { return bytes_[vf::kVolState]; }
    void setState(uint8_t s) { bytes_[vf::kVolState] = s; }
    uint8_t flags() const { return bytes_[vf::kVolFlags]; }
    void setFlags(uint8_t f) { bytes_[vf::kVolFlags] = f; }
    uint32_t capacityField() const;
    uint32_t freeField() const;
    // Capacity and free space in bytes; both go to KB together when either needs it.
    uint64_t capacity() const;
    uint64_t freeSpace() const;
    void setSpace(uint64_t capacity, uint64_t freeSpace);
    uint32_t commentNumber() const;
    void setCommentNumber(uint32_t n);
    uint32_t fileCount() const;
    void setFileCount(uint32_t n);
    int32_t identifier() const;
    void setIdentifier(int32_t id);
    uint32_t serial() const;
    void setSerial(uint32_t serial);
    uint8_t driveType() const { return bytes_[vf::kVolDriveType]; }
    void setDriveType(uint8_t t) { bytes_[vf::kVolDriveType] = t; }
    uint8_t origin() const { return bytes_[vf::kVolOrigin]; }
    void setOrigin(uint8_t o) { bytes_[vf::kVolOrigin] = o; }
    uint8_t driveNumber() const { return bytes_[vf::kVolDriveNumber]; }
    void setDriveNumber(uint8_t n) { bytes_[vf::kVolDriveNumber] = n; }
    uint32_t recordsSize() const;
    void setRecordsSize(uint32_t r);
    PString label() const { return field(vf::kVolLabel); }
    void setLabel(std::string_view stored) { setField(vf::kVolLabel, stored); }
    PString fileName() const { return field(vf::kVolFileName); }
    void setFileName(std::string_view stored) { setField(vf::kVolFileName, stored); }
    PString name() const { return field(vf::kVolName); }
    void setName(std::string_view stored) { setField(vf::kVolName, stored); }

  private:
    PString field(int offset) const;
    void setField(int offset, std::string_view stored);

    std::array<uint8_t, vf::kVolumeRecordSize> bytes_{};
};

// One item record decoded. The one parser of item records: the reader, the inspect
// command and the tests all go through it.
struct ItemRecord {
    uint16_t length = 0;
    uint8_t kind = 0;  // kind byte & 0x70
    uint8_t kindByte = 0;
    uint8_t state = 0;
    uint8_t flags = 0;
    uint32_t sizeField = 0;
    uint32_t commentNumber = 0;
    uint32_t count = 0;  // folders and archives: stored count; files: 1
    TypeCode type;       // in reading order whatever the origin
    uint32_t creator = 0;
    DayNumber created = 0;
    DayNumber modified = 0;
    uint16_t version = 0;
    PString name;

    uint8_t level() const { return state & vf::kStateLevelMask; }
    bool sizeInKb() const { return flags & vf::kFlagSizeInKb; }
    uint64_t sizeBytes() const { return decodeStoredSize(sizeField, sizeInKb()); }
};

// Decodes the record at p with `available` bytes after it. Fails (with the reason in
// `error`) when the record's length or its name does not fit or is malformed.
bool parseItemRecord(const uint8_t* p, size_t available, uint8_t origin, ItemRecord& out,
                     std::string* error = nullptr);

// The length of the record at p when parseItemRecord would take it, else 0: the same
// checks without decoding anything, for walks that only need to know the record is whole.
inline uint16_t wholeRecordLength(const uint8_t* p, size_t available) {
    if (available < 2) return 0;
    const uint16_t length = loadBE16(p + vf::kItemLength);
    if (length < vf::kItemCommonSize || length % 2 != 0 || length > available) return 0;
    const int nameAt = itemNameOffset(p[vf::kItemKind]);
    if (nameAt == 0) return length;
    // The name's length byte and its characters lie inside the record.
    if (nameAt >= length || size_t{p[nameAt]} + 1 > size_t(length - nameAt)) return 0;
    return length;
}

// What a new item record holds; `encodeItemRecord` lays it out for the given origin.
struct NewItem {
    uint8_t kind = kKindDocument;
    uint8_t level = 1;
    uint8_t state = 0;  // bits other than the level (masked)
    uint64_t size = 0;
    uint32_t commentNumber = 0;
    uint8_t flags = 0;  // other than size-in-KB, which follows from size
    uint32_t count = 0;
    TypeCode type;
    uint32_t creator = 0;
    DayNumber created = 0;
    DayNumber modified = 0;
    uint16_t version = 0;
    std::string name;  // stored text; cut to 255 bytes
};
std::vector<uint8_t> encodeItemRecord(const NewItem& item, uint8_t origin = vf::kOriginOwn);

// The block table: offsets of the first record of each block of at most 32768 bytes.
class BlockTable {
  public:
    BlockTable() : entries_{uint32_t(vf::kHeaderSize)} {}
    void add(int32_t recordLength);
    // Entries 0..N: the blocks, then the end of the records block.
    std::vector<uint32_t> finish(uint32_t recordsSize) const;
    static std::vector<uint32_t> build(std::span<const uint8_t> records);

  private:
    std::vector<uint32_t> entries_;
    int64_t total_ = 0;
};

}  // namespace orvanex
