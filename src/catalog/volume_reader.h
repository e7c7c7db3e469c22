// VolumeReader: one volume file mapped into memory, walked with a cursor and written back.
// ItemInfo: one record decoded, as displays, searches, exports and printing read it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/byte_buffer.h"
#include "catalog/encoding.h"
#include "catalog/record_list.h"
#include "catalog/volume_file.h"
#include "catalog/volume_format.h"

namespace orvanex {

// The source of items every list walks: a volume file, or (in the browser) a list of
// volume records.
class ItemSource {
  public:
    virtual ~ItemSource() = default;
    virtual bool ready() const = 0;
    virtual int load() = 0;
    virtual bool save() = 0;
    virtual int32_t recordsSize() const = 0;
    virtual bool seek(int32_t key) = 0;
    virtual bool next() = 0;
    virtual int32_t cursor() const = 0;
};

class VolumeReader : public ItemSource {
  public:
    enum LoadResult { kCannotOpen = 0, kLoaded = 1, kReadError = 2 };

    // A reader without a file: its owner fills records() itself.
    VolumeReader() = default;
    VolumeReader(std::filesystem::path path, uint8_t origin, uint8_t driveNumber, int32_t volumeId);

    bool ready() const override { return true; }
    // Maps the file (readVolumeFile) and walks its records once (walkRecords), up to the
    // first damaged one; 0 when it cannot be opened (or is not a regular file), 1 when
    // loaded, 2 on a damaged comment list, a damaged record or an empty records block. The cursor
    // goes back to 0. Once loaded, every record the cursor reaches is whole and sits below its
    // parent, so no walk stops short.
    int load() override { return load(true); }
    // Without `checkRecords` the records are not walked: for a reader that checks each
    // record itself as it goes (RecordWalker) before trusting it.
    int load(bool checkRecords);
    // Why the last load did not give 1: a fault with its reason, or EmptyRecords.
    const VolumeReadResult& loadResult() const { return loadResult_; }
    // Writes the records and comments back behind the file's own header, through a new
    // file renamed into place. `editHeader`, when given, may change the header first.
    bool save() override { return save(nullptr); }
    bool save(const std::function<void(uint8_t* header)>& editHeader);
    int32_t recordsSize() const override { return records_.size(); }
    // Moves the cursor to a key inside the records block; false (cursor kept) otherwise.
    bool seek(int32_t key) override;
    // Steps over the current record; false at a record of length 0 or at the end.
    bool next() override;
    int32_t cursor() const override { return cursor_; }

    bool copyCurrent(void* dest, int32_t maximum) const;
    // The current record inside the buffer, null when the cursor is at the end or the
    // record does not fit in what is left.
    const uint8_t* currentRecord() const;
    uint8_t level() const;
    uint16_t length() const;
    uint8_t kind() const;
    uint8_t subKind() const;

    // Comment texts are stored Windows-1252 (or marked UTF-8) without their terminator.
    std::optional<std::string> currentComment() const;
    std::optional<std::string> comment(uint32_t number) const;
    void changeState(uint8_t setBits, uint8_t clearBits);
    void changeFlags(uint8_t setBits, uint8_t clearBits);
    bool replace(int32_t key, int32_t oldLength, const uint8_t* bytes, int32_t newLength);
    bool setComment(uint32_t number, std::string_view text);
    // Returns the new comment's number, 0 when it could not be added.
    uint32_t addComment(std::string_view text);
    // Adds the text as a new comment and names it in the current record.
    uint32_t commentCurrent(std::string_view text);

    uint8_t origin() const { return origin_; }
    uint8_t driveNumber() const { return driveNumber_; }
    int32_t volumeId() const { return volumeId_; }
    const std::filesystem::path& path() const { return path_; }
    ByteBuffer& records() { return records_; }
    const ByteBuffer& records() const { return records_; }
    const RecordList& comments() const { return comments_; }

  private:
    uint8_t* mutableCurrent();

    uint8_t origin_ = vf::kOriginOwn;
    uint8_t driveNumber_ = 0;
    int32_t volumeId_ = 0;
    std::filesystem::path path_;
    ByteBuffer records_{64};
    RecordList comments_{RecordList::kLengthWord32};
    int32_t cursor_ = 0;
    VolumeReadResult loadResult_;
};

// The walks every user shares. The callback gets the reader with its cursor on the record.
void forEachItem(VolumeReader& reader, const std::function<bool(VolumeReader&)>& visit);
// The direct contents of the folder (or archive) at `folderKey`; -1 for the volume's top.
void forEachChild(VolumeReader& reader, int32_t folderKey,
                  const std::function<bool(VolumeReader&)>& visit);
// The keys from the top of the volume down to the item, the item's own key last; empty
// when the key names no record.
std::vector<int32_t> keyChain(VolumeReader& reader, int32_t itemKey);

struct ItemInfo {
    uint16_t length = 0;
    uint8_t kindByte = 0;
    uint8_t state = 0;
    uint8_t flags = 0;
    uint16_t version = 0;
    int32_t volumeId = 0;
    int32_t itemKey = -1;
    uint32_t commentNumber = 0;
    uint32_t size = 0;       // as stored; flags bit 0 gives the unit
    uint32_t freeSpace = 0;  // volumes only
    uint32_t count = 0;
    uint32_t typeCode = 0;  // the stored bytes, first in the high byte; volumes: drive type
    uint32_t creator = 0;
    DayNumber created = 0;
    DayNumber modified = 0;
    PString name;   // for a volume: the volume name
    PString label;  // volumes only
    uint8_t origin = vf::kOriginOwn;

    uint8_t kind() const { return kindByte & 0x70; }
    std::string displayName() const;  // stored text, foreign names mapped
    uint64_t sizeBytes() const { return decodeStoredSize(size, flags & vf::kFlagSizeInKb); }
    uint64_t usedSpace() const;
    int64_t createdTime() const { return decodeDayNumber(created); }
    int64_t modifiedTime() const { return decodeDayNumber(modified); }
    bool hasMarks() const { return flags & vf::kFlagMarked; }
    bool masked() const { return isMaskedState(state); }
    std::string typeText() const;
    TypeCode typeCodeChars() const;  // the four characters in reading order
};

// Decodes the reader's current record. False when there is none or it is damaged.
bool decodeItemInfo(const VolumeReader& reader, ItemInfo& info);
// The comment of the item, read through a reader of its volume.
std::optional<std::string> commentText(const VolumeReader& reader, const ItemInfo& info);

// What the write-back needs from whoever owns the volumes (the catalog).
class VolumeOwner {
  public:
    virtual ~VolumeOwner() = default;
    virtual std::unique_ptr<VolumeReader> openVolume(int32_t volumeId) = 0;
    // The volume's file; empty for an unknown volume.
    virtual std::filesystem::path volumeFile(int32_t volumeId) = 0;
    // The volume record changed in its file: the owner updates its own copies (the
    // catalog's descriptor, the browser's first-level list).
    virtual void volumeRecordChanged(int32_t volumeId, uint8_t flags, uint8_t state) = 0;
    virtual void volumeCommentNumberChanged(int32_t volumeId, uint32_t number) = 0;
    // Around a read-change-write of a volume file: other writers wait meanwhile.
    virtual void beginChange() {}
    virtual void endChange() {}
};

// Holds an owner's change for the life of the object.
class OwnerChange {
  public:
    explicit OwnerChange(VolumeOwner& owner) : owner_(owner) { owner_.beginChange(); }
    ~OwnerChange() { owner_.endChange(); }
    OwnerChange(const OwnerChange&) = delete;
    OwnerChange& operator=(const OwnerChange&) = delete;

  private:
    VolumeOwner& owner_;
};

// Writes an item's state, flags and (when given) comment back into its volume file. For a
// volume record (kind 0) the header of the volume file changes instead. False when the
// volume cannot be opened or written.
bool writeBackItem(VolumeOwner& owner, ItemInfo& info, const std::optional<std::string>& text);
// Why a write-back of bits did not happen; in every case the file is as it was.
enum class WriteBackStatus { Ok, UnknownVolume, CannotOpen, UnknownItem, CannotWrite };
// Gets an item's key (-1: the volume record) with its state and flags bytes to change.
using BitsEdit = std::function<void(int32_t key, uint8_t& state, uint8_t& flags)>;
// Changes the state and flags bytes of several records of one volume, its own record (key
// -1, in the header) among them, with one read and one save of the volume file. The
// records keep their lengths, so no key moves.
WriteBackStatus writeBackBits(VolumeOwner& owner, int32_t volumeId, std::vector<int32_t> keys,
                              const BitsEdit& edit);
// Sets the comment of a volume: replaces its element or adds one and names it in the
// header (offset 530).
bool setVolumeComment(VolumeOwner& owner, int32_t volumeId, std::string_view text);

}  // namespace orvanex
