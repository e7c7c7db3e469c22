// Writing a new volume file and reading one back, with every length and offset checked.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/byte_buffer.h"
#include "catalog/io.h"
#include "catalog/record_list.h"
#include "catalog/volume_format.h"

namespace orvanex {

// The records block of a volume being built, with its block table kept as records come.
class RecordsBlockBuilder {
  public:
    RecordsBlockBuilder() : records_(64) {}
    bool append(std::span<const uint8_t> record);
    bool append(const NewItem& item) { return append(encodeItemRecord(item)); }
    ByteBuffer& records() { return records_; }
    const ByteBuffer& records() const { return records_; }
    std::vector<uint32_t> blockTable() const {
        return blocks_.finish(static_cast<uint32_t>(records_.size()));
    }

  private:
    ByteBuffer records_;
    BlockTable blocks_;
};

struct Totals {
    uint64_t files = 0;
    uint64_t bytes = 0;
};
// Fills in the file counts and total sizes of the folders (and the entry counts of the
// archives) whose fields are still 0, writing the records back in place. Returns the
// totals of the whole volume, which the caller may ignore (the walk keeps its own).
Totals computeFolderTotals(ByteBuffer& records);

// Everything a volume file holds, in memory.
struct VolumeFileImage {
    std::array<uint8_t, vf::kHeaderSize> header{};
    ByteBuffer records{64};
    RecordList comments{RecordList::kLengthWord32};

    VolumeRecord volume() const {
        return VolumeRecord::fromBytes(&header[vf::kVolumeRecordOffset]);
    }
    uint16_t blockCount() const;
    std::vector<uint32_t> blockTable() const;  // entries 0..N as stored (N capped at 126)
    bool hasMagic() const;
};

// Lays out the header of a new volume file around `volume` (length, kind, origin and
// records size are set here) with the block table of its records.
std::array<uint8_t, vf::kHeaderSize> buildHeader(const VolumeRecord& volume,
                                                 const std::vector<uint32_t>& blockTable);

struct WrittenVolume {
    bool ok = false;
    std::filesystem::path path;
    std::string error;
};

// Writes a new volume file into `folder`: folder totals, a unique file name (the record's
// own, numbered when taken, or one made from the drive letter and label), empty label and
// name filled in, then header, records and comments through a temporary file that is
// renamed into place without ever replacing an existing file. Without `computeTotals` the
// folders keep the sizes and counts they came with (a volume converted from another file).
WrittenVolume writeNewVolumeFile(const std::filesystem::path& folder, char driveLetter,
                                 VolumeRecord& volume, RecordsBlockBuilder& records,
                                 const RecordList& comments, bool computeTotals = true);

// Serialises a complete image (header as given).
bool writeVolumeImage(ByteSink& sink, const VolumeFileImage& image);

enum class VolumeReadStatus {
    Ok,
    CannotOpen,
    NotAVolumeFile,  // magic or version missing
    Damaged,         // a length, offset or record that does not fit
    EmptyRecords,    // R = 0: the comments were read, there is nothing to browse
};

// What exactly is wrong with a volume file, so that each display can word it its own way.
enum class VolumeFault : uint8_t {
    None,
    CannotOpen,
    NotAVolumeFile,
    HeaderCut,        // shorter than its 676-byte header
    RecordsCut,       // the records block runs past the end of the file
    CommentsDamaged,  // the comment list is cut off or its framing does not hold
    BadRecord,        // a record whose length or name does not fit (at `key`)
    BadNesting,       // a record whose level has no parent before it (at `key`)
    ReadError,        // the system refused a read
};

struct VolumeReadResult {
    VolumeReadStatus status = VolumeReadStatus::Ok;
    std::string error;  // one line naming the field at fault
    uint64_t trailingBytes = 0;
    VolumeFault fault = VolumeFault::None;
    int32_t key = -1;  // the record at fault (BadRecord, BadNesting)
    // What reading a file copied out of it: its header and the framing of the comment list.
    // A volume file is mapped, so its records and comments are read where they lie.
    uint64_t bytesCopied = 0;
};

struct VolumeReadOptions {
    bool checkMagic = true;
    bool checkRecords = true;  // walk every record of the records block
};

// The one walk over a records block that every reader shares (the reader's load, inspect,
// the listings): each record is parsed and its level checked against the nesting of the
// records before it. A listing built from a walk that did not end `ok` is not whole.
struct RecordWalk {
    bool ok = true;
    VolumeFault fault = VolumeFault::None;
    int32_t key = -1;  // the record at fault
    std::string error;
    int32_t count = 0;  // records walked
};
// The walk's checks one record at a time, for a reader that goes over every record anyway
// and would rather not walk the block twice (a search over a volume loaded unchecked).
class RecordWalker {
  public:
    RecordWalker(const ByteBuffer& records, uint8_t origin) : records_(records), origin_(origin) {}
    // Only zero bytes are left from `pos`, fewer than a record: the block ends there whole.
    bool atPadding(int32_t pos) const {
        // Only the block's last bytes can be padding: no call for the records before them.
        return size_t(records_.size() - pos) < kLongestRecord && paddingFrom(pos);
    }
    // The length of the record at `pos` when it is whole and hangs where it may; 0 when not,
    // result() then saying why.
    uint16_t step(int32_t pos) {
        const uint8_t* p = records_.data() + pos;
        // Nothing needs the decoded record here: the name is only measured, not copied.
        const uint16_t whole = wholeRecordLength(p, size_t(records_.size() - pos));
        if (!whole) return notWhole(pos);
        return nest(pos, p[vf::kItemKind] & 0x70, p[vf::kItemState] & vf::kStateLevelMask) ? whole
                                                                                           : 0;
    }
    // The placement check alone, for a record decoded elsewhere.
    bool nest(int32_t pos, uint8_t kind, int level) {
        // Every level's records hang below the record just before them; a level that jumps,
        // or that opens below a file, would be shown nowhere.
        if (kind == kKindVolume || level == 0 || level > previousLevel_ + 1 ||
            (level == previousLevel_ + 1 && !previousHolds_))
            return misplaced(pos, kind, level);
        previousLevel_ = level;
        previousHolds_ = kind == kKindFolder || isArchiveKind(kind);
        ++walk_.count;
        return true;
    }
    bool fail(VolumeFault fault, int32_t key, std::string why);
    const RecordWalk& result() const { return walk_; }

    // The longest record a writer makes: an archive with a name of 255 characters. Zero
    // bytes after the last record that could not hold one are padding; a longer run of
    // zeros is records lost (a file extended but never written, a sparse file), not a
    // shorter volume.
    static constexpr size_t kLongestRecord =
        (size_t(vf::kArchiveName) + 1 + PString::kMaxLength + 1) & ~size_t{1};

  private:
    bool paddingFrom(int32_t pos) const;
    uint16_t notWhole(int32_t pos);
    bool misplaced(int32_t pos, uint8_t kind, int level);

    const ByteBuffer& records_;
    uint8_t origin_;
    RecordWalk walk_;
    // The volume itself is the parent of level 1.
    int previousLevel_ = 0;
    bool previousHolds_ = true;
};

using RecordVisitor = std::function<void(int32_t key, const ItemRecord& record)>;
RecordWalk walkRecords(const ByteBuffer& records, uint8_t origin,
                       const RecordVisitor& visit = nullptr);

VolumeReadResult readVolumeFile(ByteSource& source, VolumeFileImage& image,
                                VolumeReadOptions options = {});
VolumeReadResult readVolumeFile(const std::filesystem::path& path, VolumeFileImage& image,
                                VolumeReadOptions options = {});

// Rewrites a volume file with its header changed by `edit`, through a new file renamed
// into place, which keeps the file's permissions. False when the file cannot be read (or is
// shorter than a header) or written; `error`, when given, then says why.
bool rewriteVolumeHeader(const std::filesystem::path& path,
                         const std::function<void(uint8_t* header)>& edit,
                         std::string* error = nullptr);

// Walks the records block checking every record; on the first fault returns false with
// the offset and the reason.
bool checkRecordsBlock(const ByteBuffer& records, uint8_t origin, std::string* error);

// Reads the header of a volume file and checks, without loading the records, that the
// file is as long as its header and comment list say: what the catalog load uses to tell
// a volume file cut short from a whole one. Ok (or EmptyRecords) when it is whole.
VolumeReadResult readVolumeHeader(FileSource& source, std::array<uint8_t, vf::kHeaderSize>& header);
VolumeReadResult readVolumeHeader(RandomAccessFile& file,
                                  std::array<uint8_t, vf::kHeaderSize>& header);

}  // namespace orvanex
