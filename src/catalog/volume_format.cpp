/*
 * Encodes and decodes the fixed layouts of a volume file: the 154-byte volume record, kept as raw
 * bytes behind typed accessors, and item records, which are parsed into ItemRecord or laid out
 * from a NewItem. Sizes that need more than 32 bits are stored in whole kilobytes and marked by
 * the size-in-KB flag, and each reader decodes them with that same flag. Type codes of own-origin
 * volumes are stored reversed, and the loaders and encoders flip them by origin so both sides
 * agree. BlockTable walks record lengths to split the records area into blocks of at most 32768
 * bytes and returns the offsets written into the header.
 */
#include "catalog/volume_format.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"

namespace orvanex {

StoredSize encodeStoredSize(uint64_t bytes) {
    // Example: 5 368 709 120 bytes exceeds UINT32_MAX, so it is stored as 5 242 880 with inKb set.
    // Division truncates, so up to 1023 bytes are lost, and anything beyond UINT32_MAX kilobytes
    // clamps to UINT32_MAX.
    if (bytes <= UINT32_MAX) return {static_cast<uint32_t>(bytes), false};
    return {static_cast<uint32_t>(std::min<uint64_t>(bytes / 1024, UINT32_MAX)), true};
}

// ---- VolumeRecord ------------------------------------------------------------------------

VolumeRecord::VolumeRecord() {
    // A fresh record already carries its own length, kind and origin, so it can be written as is.
    storeBE16(bytes_.data() + vf::kVolLength, vf::kVolumeRecordSize);
    bytes_[vf::kVolKind] = kKindVolume;
    bytes_[vf::kVolOrigin] = vf::kOriginOwn;
}

// p must point at 154 readable bytes; they replace the constructor's defaults verbatim.
VolumeRecord VolumeRecord::fromBytes(const uint8_t* p) {
    VolumeRecord r;
    std::memcpy(r.bytes_.data(), p, r.bytes_.size());
    return r;
}

uint32_t VolumeRecord::capacityField() const {
    return loadBE32(&bytes_[vf::kVolCapacity]);
}
uint32_t VolumeRecord::freeField() const {
    return loadBE32(&bytes_[vf::kVolFree]);
}
uint64_t VolumeRecord::capacity() const {
    // Capacity and free space share the one flag in the flags byte, so both decode in the same
    // unit.
    return decodeStoredSize(capacityField(), flags() & vf::kFlagSizeInKb);
}
uint64_t VolumeRecord::freeSpace() const {
    return decodeStoredSize(freeField(), flags() & vf::kFlagSizeInKb);
}

void VolumeRecord::setSpace(uint64_t capacity, uint64_t freeSpace) {
    // One oversized value moves both fields to KB. Example: capacity 6 000 000 000 and free 100
    // 000 give fields 5 859 375 and 97, and the free space loses its 672-byte remainder.
    const bool kb = capacity > UINT32_MAX || freeSpace > UINT32_MAX;
    auto field = [kb](uint64_t v) {
        return static_cast<uint32_t>(std::min<uint64_t>(kb ? v / 1024 : v, UINT32_MAX));
    };
    storeBE32(&bytes_[vf::kVolCapacity], field(capacity));
    storeBE32(&bytes_[vf::kVolFree], field(freeSpace));
    // Only the size-in-KB bit is changed; the other flag bits are kept.
    setFlags(kb ? (flags() | vf::kFlagSizeInKb) : (flags() & ~vf::kFlagSizeInKb));
}

uint32_t VolumeRecord::commentNumber() const {
    return loadBE32(&bytes_[vf::kVolComment]);
}
void VolumeRecord::setCommentNumber(uint32_t n) {
    storeBE32(&bytes_[vf::kVolComment], n);
}
uint32_t VolumeRecord::fileCount() const {
    return loadBE32(&bytes_[vf::kVolFileCount]);
}
void VolumeRecord::setFileCount(uint32_t n) {
    storeBE32(&bytes_[vf::kVolFileCount], n);
}
int32_t VolumeRecord::identifier() const {
    return static_cast<int32_t>(loadBE32(&bytes_[vf::kVolIdentifier]));
}
void VolumeRecord::setIdentifier(int32_t id) {
    storeBE32(&bytes_[vf::kVolIdentifier], static_cast<uint32_t>(id));
}
uint32_t VolumeRecord::serial() const {
    // Read little-endian, unlike the big-endian fields around it.
    return loadLE32(&bytes_[vf::kVolSerial]);
}
void VolumeRecord::setSerial(uint32_t serial) {
    storeLE32(&bytes_[vf::kVolSerial], serial);
}
uint32_t VolumeRecord::recordsSize() const {
    return loadBE32(&bytes_[vf::kVolRecordsSize]);
}
void VolumeRecord::setRecordsSize(uint32_t r) {
    storeBE32(&bytes_[vf::kVolRecordsSize], r);
}

PString VolumeRecord::field(int offset) const {
    // A damaged length byte must not read into the next field.
    const size_t n = std::min<size_t>(bytes_[size_t(offset)], vf::kVolNameFieldSize - 1);
    return PString(std::string_view(reinterpret_cast<const char*>(&bytes_[size_t(offset) + 1]), n));
}

// All 32 bytes are zeroed first, so a shorter text leaves no characters of the previous one behind
// its length byte.
void VolumeRecord::setField(int offset, std::string_view stored) {
    const std::string_view fitted = fitStoredText(stored, vf::kVolNameFieldSize - 1);
    uint8_t* p = &bytes_[size_t(offset)];
    std::memset(p, 0, vf::kVolNameFieldSize);
    p[0] = static_cast<uint8_t>(fitted.size());
    std::memcpy(p + 1, fitted.data(), fitted.size());
}

// ---- Item records ------------------------------------------------------------------------

namespace {

// Stores the message only when the caller passed a place for it, and always returns false so
// callers can return its result.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

TypeCode loadTypeCode(const uint8_t* p, uint8_t origin) {
    TypeCode code;
    // Own-origin bytes a b c d load as characters d c b a; foreign bytes keep their order.
    for (int i = 0; i < 4; ++i) code.chars[size_t(i)] = origin == vf::kOriginOwn ? p[3 - i] : p[i];
    return code;
}

}  // namespace

bool parseItemRecord(const uint8_t* p, size_t available, uint8_t origin, ItemRecord& out,
                     std::string* error) {
    // The checks run in order: length readable, non-zero, at least 14 bytes and even, then inside
    // `available`. Out is reset only after the first check passes.
    if (available < 2) return fail(error, "record length cut off");
    out = ItemRecord{};
    out.length = loadBE16(p + vf::kItemLength);
    // Reported on its own because BlockTable::build stops at a zero length.
    if (out.length == 0) return fail(error, "record length 0");
    if (out.length < vf::kItemCommonSize || out.length % 2 != 0)
        return fail(error, "record length " + std::to_string(out.length) + " is not valid");
    if (out.length > available)
        return fail(error, "record length " + std::to_string(out.length) + " runs past the end");
    out.kindByte = p[vf::kItemKind];
    // The kind keeps bits 4-6 only; kindByte keeps the whole byte, including the low bits the
    // reader exposes as subKind.
    out.kind = out.kindByte & 0x70;
    out.state = p[vf::kItemState];
    out.sizeField = loadBE32(p + vf::kItemSize);
    out.commentNumber = loadBE32(p + vf::kItemComment);
    out.flags = p[vf::kItemFlags];

    const int nameAt = itemNameOffset(out.kind);
    if (nameAt == 0) return true;  // an unknown kind has only the common part
    // The name may use only the bytes from its offset to the record's end. If the offset is past
    // the length, the name gets zero bytes.
    if (!PString::parse(p + nameAt, size_t(out.length - std::min<int>(nameAt, out.length)),
                        out.name))
        return fail(error, "name runs past the record (length " + std::to_string(out.length) + ")");
    if (out.kind == kKindFolder) {
        out.count = loadBE32(p + vf::kFolderCount);
        return true;
    }
    out.type = loadTypeCode(p + vf::kFileType, origin);
    out.creator = loadBE32(p + vf::kFileCreator);
    out.created = loadBE16(p + vf::kFileCreated);
    out.modified = loadBE16(p + vf::kFileModified);
    // Only applications have a version field; for other kinds the version stays 0.
    if (out.kind == kKindApplication) out.version = loadBE16(p + vf::kAppVersion);
    // Documents and applications count as one item.
    out.count = isArchiveKind(out.kind) ? loadBE32(p + vf::kArchiveCount) : 1;
    return true;
}

std::vector<uint8_t> encodeItemRecord(const NewItem& item, uint8_t origin) {
    const int nameAt = itemNameOffset(item.kind);
    const std::string_view name = fitStoredText(item.name, PString::kMaxLength);
    // Adding one for padding and then clearing bit 0 rounds an odd total up. Example: a document
    // (name at 26) with a 4-byte name gives 31 + 1 = 32, which adds one pad byte; a 5-byte name
    // gives 33, which clears to 32 with no pad.
    const size_t length = (size_t(nameAt) + 1 + name.size() + 1) & ~size_t{1};
    // Zero-filled, so the pad byte and unset fields such as the archive's reserved word are zero.
    std::vector<uint8_t> rec(length, 0);
    uint8_t* p = rec.data();

    const StoredSize size = encodeStoredSize(item.size);
    storeBE16(p + vf::kItemLength, static_cast<uint16_t>(length));
    p[vf::kItemKind] = item.kind & 0x70;
    // Only bit 7 of item.state survives, joined with a level cut to 0..63.
    p[vf::kItemState] = static_cast<uint8_t>((item.state & 0x80) | (item.level & 0x3F));
    storeBE32(p + vf::kItemSize, size.value);
    storeBE32(p + vf::kItemComment, item.commentNumber);
    // The size-in-KB flag always follows the encoded size, whatever the caller's flags held.
    p[vf::kItemFlags] = static_cast<uint8_t>((item.flags & ~vf::kFlagSizeInKb) |
                                             (size.inKb ? vf::kFlagSizeInKb : 0));
    if (item.kind == kKindFolder) {
        storeBE32(p + vf::kFolderCount, item.count);
    } else {
        // Reversed for own origin, exactly as loadTypeCode reads it back, so a record round-trips.
        for (int i = 0; i < 4; ++i)
            p[vf::kFileType + i] = origin == vf::kOriginOwn ? item.type.chars[size_t(3 - i)]
                                                            : item.type.chars[size_t(i)];
        storeBE32(p + vf::kFileCreator, item.creator);
        storeBE16(p + vf::kFileCreated, item.created);
        storeBE16(p + vf::kFileModified, item.modified);
        if (item.kind == kKindApplication) storeBE16(p + vf::kAppVersion, item.version);
        if (isArchiveKind(item.kind)) storeBE32(p + vf::kArchiveCount, item.count);
    }
    p[nameAt] = static_cast<uint8_t>(name.size());
    std::memcpy(p + nameAt + 1, name.data(), name.size());
    return rec;
}

// ---- Block table -------------------------------------------------------------------------

void BlockTable::add(int32_t recordLength) {
    // Past 126 blocks the header has no room: the last block then simply grows, which
    // costs nothing since readers take the records block as one piece.
    if (total_ + recordLength > vf::kBlockLimit && entries_.size() < vf::kMaxBlocks) {
        // A record is never split: the new block starts where the record that overflowed starts.
        // Example: from 676, records of 20 000 and 16 000 bytes put a new entry at 20 676, and
        // total_ becomes 16 000 below.
        entries_.push_back(entries_.back() + static_cast<uint32_t>(total_));
        total_ = 0;
    }
    total_ += recordLength;
}

std::vector<uint32_t> BlockTable::finish(uint32_t recordsSize) const {
    std::vector<uint32_t> table = entries_;
    // The last entry is the end of the records block, header included.
    table.push_back(uint32_t(vf::kHeaderSize) + recordsSize);
    return table;
}

std::vector<uint32_t> BlockTable::build(std::span<const uint8_t> records) {
    BlockTable table;
    // The walk stops at a zero length, at fewer than two bytes left, or when a length carries pos
    // past the end. Records are not otherwise checked here.
    for (size_t pos = 0; pos + 2 <= records.size();) {
        const uint16_t length = loadBE16(records.data() + pos);
        if (length == 0) break;
        table.add(length);
        pos += length;
    }
    return table.finish(static_cast<uint32_t>(records.size()));
}

}  // namespace orvanex
