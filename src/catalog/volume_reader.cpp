/*
 * Loads one volume file's records and comment list, moves a cursor over the records by their
 * stored lengths, edits records and comments in memory, and saves by rewriting the file around a
 * header read again from disk. The walk helpers rely on records being in pre-order, with each
 * record's level in its state byte. decodeItemInfo turns the record under the cursor into an
 * ItemInfo. The write-back functions apply flag, state and comment edits to a volume's file while
 * holding an OwnerChange on the VolumeOwner. They tell the owner of header changes only after the
 * file is written.
 */
#include "catalog/volume_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "catalog/byte_order.h"
#include "catalog/io.h"
#include "catalog/volume_file.h"

namespace orvanex {

VolumeReader::VolumeReader(std::filesystem::path path, uint8_t origin, uint8_t driveNumber,
                           int32_t volumeId)
    : origin_(origin), driveNumber_(driveNumber), volumeId_(volumeId), path_(std::move(path)) {}

int VolumeReader::load(bool checkRecords) {
    // Everything is reset first, so a failed open leaves no data from an earlier load.
    cursor_ = 0;
    records_.clear();
    comments_.clear();
    loadResult_ = {};
    // The records and comments stay in the mapped file until an edit changes their size.
    VolumeFileImage image;
    loadResult_ = readVolumeFile(path_, image, {.checkMagic = false, .checkRecords = checkRecords});
    if (loadResult_.status == VolumeReadStatus::CannotOpen) return kCannotOpen;
    // A damaged comment list fails the load as a whole: saving the volume afterwards
    // would otherwise write an empty list over the user's comments.
    if (loadResult_.status == VolumeReadStatus::Damaged) return kReadError;
    records_ = std::move(image.records);
    comments_ = std::move(image.comments);
    // Statuses other than Ok and Damaged keep the loaded data but still report kReadError.
    return loadResult_.status == VolumeReadStatus::Ok ? kLoaded : kReadError;
}

bool VolumeReader::save(const std::function<void(uint8_t* header)>& editHeader) {
    // The header is read from the file at save time; load keeps no copy of it.
    std::array<uint8_t, vf::kHeaderSize> header;
    {
        FileSource source;
        if (!source.open(path_) || !source.readExact(header.data(), header.size())) return false;
    }
    // editHeader can change volume record bytes before the header is written back in front of the
    // records and comments.
    if (editHeader) editHeader(header.data());
    // The old file stays whole until the new one is complete on disk.
    AtomicFileWriter writer;
    return writer.open(path_) && writer.write(header.data(), header.size()) &&
           records_.writeRaw(writer) && comments_.write(writer, true) >= 0 && writer.commit();
}

bool VolumeReader::seek(int32_t key) {
    // A key is a byte offset into the records. Seek checks only the range, not that a record
    // starts there.
    if (key < 0 || key >= records_.size()) return false;
    cursor_ = key;
    return true;
}

bool VolumeReader::next() {
    const uint16_t step = length();
    // A zero or unreadable length stops the walk instead of looping in place.
    if (step == 0) return false;
    cursor_ += step;
    return cursor_ < records_.size();
}

uint16_t VolumeReader::length() const {
    return records_.contains(cursor_, 2) ? loadBE16(records_.data() + cursor_) : 0;
}

const uint8_t* VolumeReader::currentRecord() const {
    const uint16_t n = length();
    // Null unless the whole record, at least its 14 common bytes, lies inside the records. Fields
    // past offset 14 need their own checks.
    if (n < vf::kItemCommonSize || !records_.contains(cursor_, n)) return nullptr;
    return records_.data() + cursor_;
}

uint8_t* VolumeReader::mutableCurrent() {
    // The records may lie in a mapped file: writing through this pointer copies the page,
    // never changes the file (the mapping is private).
    const uint8_t* p = currentRecord();
    // The offset is taken from the const view and applied to the non-const data(), so the returned
    // pointer addresses the writable bytes.
    return p ? records_.data() + (p - std::as_const(records_).data()) : nullptr;
}

bool VolumeReader::copyCurrent(void* dest, int32_t maximum) const {
    const uint8_t* p = currentRecord();
    // Fails rather than copying part of a longer record; maximum is in bytes.
    if (!p || length() > maximum) return false;
    std::memcpy(dest, p, length());
    return true;
}

uint8_t VolumeReader::level() const {
    // 0 when the state byte lies outside the records.
    return records_.contains(cursor_, 4) ? records_.data()[cursor_ + vf::kItemState] & 0x3F : 0;
}
uint8_t VolumeReader::kind() const {
    return records_.contains(cursor_, 3) ? records_.data()[cursor_ + vf::kItemKind] & 0x70 : 0;
}
uint8_t VolumeReader::subKind() const {
    return records_.contains(cursor_, 3) ? records_.data()[cursor_ + vf::kItemKind] & 0x07 : 0;
}

std::optional<std::string> VolumeReader::comment(uint32_t number) const {
    // Numbers are 1-based; 0 means the item has no comment.
    if (number == 0 || number > uint32_t(comments_.count())) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(comments_.pointer(int32_t(number)));
    if (!p) return std::nullopt;
    const std::string_view bytes(p, size_t(comments_.length(int32_t(number))));
    // Stored text ends at its first NUL. Example: stored bytes "abc\0" yield "abc".
    return std::string(bytes.substr(0, bytes.find('\0')));
}

std::optional<std::string> VolumeReader::currentComment() const {
    const uint8_t* p = currentRecord();
    return p ? comment(loadBE32(p + vf::kItemComment)) : std::nullopt;
}

void VolumeReader::changeState(uint8_t setBits, uint8_t clearBits) {
    if (uint8_t* p = mutableCurrent())
        p[vf::kItemState] = static_cast<uint8_t>((p[vf::kItemState] | setBits) & ~clearBits);
}

void VolumeReader::changeFlags(uint8_t setBits, uint8_t clearBits) {
    if (uint8_t* p = mutableCurrent())
        p[vf::kItemFlags] = static_cast<uint8_t>((p[vf::kItemFlags] | setBits) & ~clearBits);
}

bool VolumeReader::replace(int32_t key, int32_t oldLength, const uint8_t* bytes,
                           int32_t newLength) {
    return records_.replace(key, oldLength, bytes, newLength);
}

namespace {
std::string terminated(std::string_view text) {
    // Cuts at any embedded NUL, then appends one terminator: "a\0b" becomes "a\0".
    std::string s(text.substr(0, text.find('\0')));
    s.push_back('\0');
    return s;
}
}  // namespace

bool VolumeReader::setComment(uint32_t number, std::string_view text) {
    // Only replaces an existing element; it never appends.
    if (number == 0 || number > uint32_t(comments_.count())) return false;
    const std::string stored = terminated(text);
    return comments_.set(int32_t(number), stored.data(), int32_t(stored.size()));
}

uint32_t VolumeReader::addComment(std::string_view text) {
    const std::string stored = terminated(text);
    if (!comments_.append(stored.data(), int32_t(stored.size()))) return 0;
    // The new element's number is the list's count after the append; 0 means failure.
    return uint32_t(comments_.count());
}

uint32_t VolumeReader::commentCurrent(std::string_view text) {
    uint8_t* p = mutableCurrent();
    if (!p) return 0;
    // Always appends a new element, even when the record already has a comment number.
    const uint32_t number = addComment(text);
    if (number != 0) storeBE32(p + vf::kItemComment, number);
    return number;
}

// ---- Walks -------------------------------------------------------------------------------

void forEachItem(VolumeReader& reader, const std::function<bool(VolumeReader&)>& visit) {
    // Visits every record from key 0 in file order until visit returns false or next() fails.
    if (!reader.seek(0)) return;
    do {
        if (!visit(reader)) return;
    } while (reader.next());
}

void forEachChild(VolumeReader& reader, int32_t folderKey,
                  const std::function<bool(VolumeReader&)>& visit) {
    if (folderKey < 0) {
        // A negative key stands for the volume itself. Its children are the level-1 items, and
        // other levels return true so the walk goes on.
        forEachItem(reader, [&](VolumeReader& r) { return r.level() != 1 || visit(r); });
        return;
    }
    if (!reader.seek(folderKey)) return;
    const uint8_t folderLevel = reader.level();
    while (reader.next()) {
        const uint8_t level = reader.level();
        // In pre-order, the first record at or above the folder's level ends its subtree. Example:
        // for a folder at level 2, level 3 is visited, level 4 is skipped, and the next level 2
        // stops the walk.
        if (level <= folderLevel) return;
        if (level == folderLevel + 1 && !visit(reader)) return;
    }
}

std::vector<int32_t> keyChain(VolumeReader& reader, int32_t itemKey) {
    // chain[level-1] holds the last key seen at each level. On reaching itemKey, the first `level`
    // entries are its ancestors and itself. Example: keys 100, 140 and 200 at levels 1, 2 and 3
    // give {100, 140, 200}.
    std::array<int32_t, vf::kMaxLevel + 1> chain{};
    std::vector<int32_t> found;
    forEachItem(reader, [&](VolumeReader& r) {
        // Once past itemKey, the walk stops. A key that is not a record start leaves the result
        // empty.
        if (r.cursor() > itemKey) return false;
        const uint8_t level = r.level();
        // Level-0 records have no place in the chain.
        if (level == 0) return true;
        chain[level - 1] = r.cursor();
        if (r.cursor() == itemKey) found.assign(chain.begin(), chain.begin() + level);
        return found.empty();
    });
    return found;
}

// ---- ItemInfo ----------------------------------------------------------------------------

std::string ItemInfo::displayName() const {
    // Foreign names are converted from Mac Roman for display; own names are returned as stored.
    if (origin == vf::kOriginForeign) return macRomanForDisplay(name.view());
    return name.str();
}

uint64_t ItemInfo::usedSpace() const {
    const bool kb = flags & vf::kFlagSizeInKb;
    const uint64_t capacity = decodeStoredSize(size, kb), free = decodeStoredSize(freeSpace, kb);
    // Clamps to 0 when the free space exceeds the capacity.
    return capacity > free ? capacity - free : 0;
}

std::string ItemInfo::typeText() const {
    return typeCodeChars().display();
}

TypeCode ItemInfo::typeCodeChars() const {
    TypeCode code;
    for (int i = 0; i < 4; ++i) {
        // typeCode holds the stored bytes, first in the high byte; our own volumes store
        // the characters in reverse.
        const int shift = origin == vf::kOriginOwn ? 8 * i : 24 - 8 * i;
        code.chars[size_t(i)] = static_cast<uint8_t>(typeCode >> shift);
    }
    return code;
}

bool decodeItemInfo(const VolumeReader& reader, ItemInfo& info) {
    const uint8_t* p = reader.currentRecord();
    if (!p) return false;
    info = ItemInfo{};
    info.volumeId = reader.volumeId();
    info.itemKey = reader.cursor();
    info.origin = reader.origin();
    // The parser may read only up to the end of the records.
    const size_t available = size_t(reader.recordsSize() - reader.cursor());
    // A volume record is recognised by kind 0 and a full 154 bytes. Its size and free fields stay
    // raw, typeCode takes the drive type, and its own identifier and origin replace the reader's.
    if ((p[vf::kItemKind] & 0x70) == kKindVolume && reader.length() >= vf::kVolumeRecordSize) {
        const VolumeRecord volume = VolumeRecord::fromBytes(p);
        info.length = reader.length();
        info.kindByte = p[vf::kVolKind];
        info.state = volume.state();
        info.flags = volume.flags();
        info.commentNumber = volume.commentNumber();
        info.size = volume.capacityField();
        info.freeSpace = volume.freeField();
        info.count = volume.fileCount();
        info.typeCode = volume.driveType();
        info.volumeId = volume.identifier();
        info.origin = volume.origin();
        info.name = volume.name();
        info.label = volume.label();
        return true;
    }
    ItemRecord item;
    if (!parseItemRecord(p, available, reader.origin(), item)) return false;
    info.length = item.length;
    info.kindByte = item.kindByte;
    info.state = item.state;
    info.flags = item.flags;
    info.commentNumber = item.commentNumber;
    info.size = item.sizeField;
    info.count = item.count;
    info.name = item.name;
    // Type fields exist only for kinds with a name that are not folders. typeCode keeps the stored
    // bytes, and typeCodeChars orders them by origin.
    if (item.kind != kKindFolder && itemNameOffset(item.kind) != 0) {
        info.typeCode = loadBE32(p + vf::kFileType);
        info.creator = item.creator;
        info.created = item.created;
        info.modified = item.modified;
        info.version = item.version;
    }
    return true;
}

std::optional<std::string> commentText(const VolumeReader& reader, const ItemInfo& info) {
    return reader.comment(info.commentNumber);
}

// ---- Write-back --------------------------------------------------------------------------

namespace {

// Header offsets of the volume record fields that the write-back changes.
constexpr int kHeaderVolumeState = vf::kVolumeRecordOffset + vf::kVolState;      // 525
constexpr int kHeaderVolumeComment = vf::kVolumeRecordOffset + vf::kVolComment;  // 530
constexpr int kHeaderVolumeFlags = vf::kVolumeRecordOffset + vf::kVolFlags;      // 534
// The largest record is an archive: 34 bytes before the name, plus 1 + 255, gives 290.
constexpr int32_t kMaxItemRecord = 290;

bool writeBackVolume(VolumeOwner& owner, ItemInfo& info, const std::optional<std::string>& text) {
    OwnerChange change(owner);
    // The comment goes through setVolumeComment, which saves the whole file, before the header
    // bits are rewritten.
    if (text && !setVolumeComment(owner, info.volumeId, *text)) return false;
    // Only the header holds what changes, so only the header is read and written: a volume
    // without items (a blank disc) takes its bits as any other. The owner's copy follows
    // the file, never runs ahead of it.
    const std::filesystem::path file = owner.volumeFile(info.volumeId);
    const bool written = !file.empty() && rewriteVolumeHeader(file, [&info](uint8_t* header) {
        header[kHeaderVolumeFlags] = info.flags;
        header[kHeaderVolumeState] = info.state;
    });
    // The owner is updated only after the header is on disk.
    if (written) owner.volumeRecordChanged(info.volumeId, info.flags, info.state);
    return written;
}

}  // namespace

bool writeBackItem(VolumeOwner& owner, ItemInfo& info, const std::optional<std::string>& text) {
    if (info.kind() == kKindVolume) return writeBackVolume(owner, info, text);
    // The file is read, changed and written whole: another writer between the two would
    // see its change lost.
    OwnerChange change(owner);
    std::unique_ptr<VolumeReader> reader = owner.openVolume(info.volumeId);
    if (!reader || !reader->seek(info.itemKey)) return false;
    const int32_t oldLength = reader->length();
    uint8_t record[kMaxItemRecord];
    // Fails on a record longer than the buffer rather than cutting it.
    if (!reader->copyCurrent(record, kMaxItemRecord)) return false;
    record[vf::kItemFlags] = info.flags;
    record[vf::kItemState] = info.state;

    // The record keeps its length, even with bytes after its name (records of older
    // writers): every later item key stays what marks, bookmarks and thumbnails hold.
    const int32_t length = oldLength;

    if (text) {
        const uint32_t number = loadBE32(record + vf::kItemComment);
        // An existing element is replaced. Otherwise a new one is appended, and its number is
        // written into both the record and info.
        if (number != 0) {
            if (!reader->setComment(number, *text)) return false;
        } else {
            const uint32_t added = reader->addComment(*text);
            if (added == 0) return false;
            storeBE32(record + vf::kItemComment, added);
            info.commentNumber = added;
        }
    }
    // Old and new lengths are equal, so no later key shifts.
    if (!reader->replace(info.itemKey, oldLength, record, length)) return false;
    return reader->save();
}

WriteBackStatus writeBackBits(VolumeOwner& owner, int32_t volumeId, std::vector<int32_t> keys,
                              const BitsEdit& edit) {
    if (keys.empty()) return WriteBackStatus::Ok;
    OwnerChange change(owner);
    // Sorting and de-duplicating let one ascending walk meet each key once, and it brings the
    // volume's key -1 to the front.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    const std::filesystem::path file = owner.volumeFile(volumeId);
    if (file.empty()) return WriteBackStatus::UnknownVolume;
    const bool withVolume = !keys.empty() && keys.front() < 0;
    // -1 is the only valid negative key; it names the volume record in the header.
    if (withVolume && keys.front() != -1) return WriteBackStatus::UnknownItem;
    uint8_t volumeFlags = 0, volumeState = 0;
    // edit is called with -1 and the header's current bits. The results are kept so the owner can
    // be told after the save.
    auto editHeader = [&](uint8_t* header) {
        volumeFlags = header[kHeaderVolumeFlags];
        volumeState = header[kHeaderVolumeState];
        edit(-1, volumeState, volumeFlags);
        header[kHeaderVolumeFlags] = volumeFlags;
        header[kHeaderVolumeState] = volumeState;
    };
    if (withVolume && keys.size() == 1) {
        // Only the header changes: a volume without items takes its bits as any other.
        if (!rewriteVolumeHeader(file, editHeader)) return WriteBackStatus::CannotWrite;
        owner.volumeRecordChanged(volumeId, volumeFlags, volumeState);
        return WriteBackStatus::Ok;
    }
    std::unique_ptr<VolumeReader> reader = owner.openVolume(volumeId);
    if (!reader) return WriteBackStatus::CannotOpen;
    // Thousands of records change in place: one copy of the mapped file beats one page
    // fault per page touched (masking 10 000 of 200 000 files: four times faster).
    if (!reader->records().own()) return WriteBackStatus::CannotOpen;
    // One walk finds every key: a key that is not where a record starts names nothing, and
    // writing through it would damage the record around it.
    auto wanted = keys.begin() + (withVolume ? 1 : 0);
    forEachItem(*reader, [&](VolumeReader& r) {
        // Keys and cursor both ascend, so only the next wanted key needs comparing.
        if (r.cursor() != *wanted) return true;
        const uint8_t* p = r.currentRecord();
        uint8_t state = p[vf::kItemState], flags = p[vf::kItemFlags];
        edit(r.cursor(), state, flags);
        // Setting the new value and clearing its complement makes the byte exactly the new value.
        // Example: old 0x05 and new 0x81 give (0x05 | 0x81) & 0x81 = 0x81.
        r.changeState(state, uint8_t(~state));
        r.changeFlags(flags, uint8_t(~flags));
        // The walk ends as soon as the last key is matched.
        return ++wanted != keys.end();
    });
    // A key left unmatched names no record start. Nothing is saved, so the file is unchanged.
    if (wanted != keys.end()) return WriteBackStatus::UnknownItem;
    // The volume's bits travel in the same save as the records.
    const bool saved = withVolume ? reader->save(editHeader) : reader->save();
    if (!saved) return WriteBackStatus::CannotWrite;
    if (withVolume) owner.volumeRecordChanged(volumeId, volumeFlags, volumeState);
    return WriteBackStatus::Ok;
}

bool setVolumeComment(VolumeOwner& owner, int32_t volumeId, std::string_view text) {
    OwnerChange change(owner);
    std::unique_ptr<VolumeReader> reader = owner.openVolume(volumeId);
    if (!reader) return false;
    std::array<uint8_t, vf::kHeaderSize> header;
    {
        FileSource source;
        if (!source.open(reader->path()) || !source.readExact(header.data(), header.size()))
            return false;
    }
    // The volume's element is replaced; a volume without one (or naming one the list does
    // not hold) gets a new element.
    uint32_t number = loadBE32(&header[kHeaderVolumeComment]);
    if (number == 0 || !reader->setComment(number, text)) {
        number = reader->addComment(text);
        if (number == 0) return false;
    }
    // The number is written into the header in the same save that writes the comment list.
    if (!reader->save([number](uint8_t* h) { storeBE32(h + kHeaderVolumeComment, number); }))
        return false;
    owner.volumeCommentNumberChanged(volumeId, number);
    return true;
}

}  // namespace orvanex
