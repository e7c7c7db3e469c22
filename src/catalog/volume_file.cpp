/*
 * Builds, totals, writes and reads volume files. RecordsBlockBuilder gathers item records and
 * their block table. computeFolderTotals walks that block and fills zero folder and archive counts
 * in place. writeNewVolumeFile then picks a free name, lays out the header with buildHeader and
 * writes header, records and comments through an AtomicFileWriter, retrying on a name clash. On
 * the reading side, readVolumeFile checks magic, records size and comment list before walking the
 * records, while readVolumeHeader checks only the lengths. RecordWalker carries the nesting state
 * from one record to the next, so it must see records in block order.
 */
#include "catalog/volume_file.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "catalog/byte_order.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"

namespace fs = std::filesystem;

namespace orvanex {

// The 16-bit length field caps a record at 0xFFFF bytes, and anything shorter than the common item
// part cannot be a record.
bool RecordsBlockBuilder::append(std::span<const uint8_t> record) {
    if (record.size() < size_t(vf::kItemCommonSize) || record.size() > 0xFFFF) return false;
    if (!records_.append(record.data(), static_cast<int32_t>(record.size()))) return false;
    // The block table counts a record only once it is in the buffer, so the table and the buffer
    // stay in step when an append fails.
    blocks_.add(static_cast<int32_t>(record.size()));
    return true;
}

// ---- Folder and archive totals -----------------------------------------------------------

namespace {

// All recursion levels share one cursor, pos_. A nested level() call consumes a folder's contents,
// so the outer loop resumes after them. stopped_ makes one bad record end every level at once.
class TotalsWalk {
  public:
    explicit TotalsWalk(ByteBuffer& records) : r_(records) {}

    // Sums the records of `level` from pos_ on; consumes everything deeper below them and
    // stops before the first record of a lower level.
    Totals level(int level) {
        Totals sum;
        while (!stopped_ && pos_ < r_.size()) {
            uint8_t* p = r_.data() + pos_;
            // With fewer than two bytes left the length reads as 0, which the check below treats
            // as the end.
            const int32_t length = r_.contains(pos_, 2) ? loadBE16(p) : 0;
            // A record of length 0, or one that cannot be a record, ends every walk.
            if (length < vf::kItemCommonSize || !r_.contains(pos_, length)) {
                stopped_ = true;
                break;
            }
            const int recordLevel = p[vf::kItemState] & vf::kStateLevelMask;
            // A record above this level belongs to an ancestor, so it is left unconsumed for the
            // caller's loop to see.
            if (recordLevel < level) break;
            pos_ += length;
            // Deeper records reach this point only when no recursive call consumed them, for
            // example the contents of a folder whose size was already set; its stored totals stand
            // for them.
            if (recordLevel > level) continue;  // contents of a folder already totalled
            add(sum, p, length, level);
        }
        return sum;
    }

  private:
    // Folders add their contents' totals. Archives, applications and documents each add one file
    // with their own size. Records of any other kind add nothing.
    void add(Totals& sum, uint8_t* p, int32_t length, int level) {
        const uint8_t kind = p[vf::kItemKind] & 0x70;
        const uint32_t sizeField = loadBE32(p + vf::kItemSize);
        const bool inKb = p[vf::kItemFlags] & vf::kFlagSizeInKb;
        // The length check makes sure the folder's fixed fields up to its name byte lie inside the
        // record before they are read or written.
        if (kind == kKindFolder && length >= vf::kFolderName + 1) {
            Totals inside;
            // A folder with size 0 is totalled from the records below it, and both fields are
            // written back. For example, files of 10 and 20 bytes give a count of 2 and a size of
            // 30, the size being stored in KB when the encoding needs it. At kMaxLevel there is no
            // recursion, and the stored fields are taken as they are.
            if (sizeField == 0 && level < vf::kMaxLevel) {
                inside = this->level(level + 1);
                const StoredSize stored = encodeStoredSize(inside.bytes);
                storeBE32(p + vf::kFolderCount,
                          static_cast<uint32_t>(std::min<uint64_t>(inside.files, UINT32_MAX)));
                storeBE32(p + vf::kItemSize, stored.value);
                if (stored.inKb) p[vf::kItemFlags] |= vf::kFlagSizeInKb;
            } else {
                inside = {loadBE32(p + vf::kFolderCount), decodeStoredSize(sizeField, inKb)};
            }
            sum.files += inside.files;
            sum.bytes += inside.bytes;
        } else if (isArchiveKind(kind) && length >= vf::kArchiveName + 1) {
            // The entries of an archive only fill its entry count. The archive itself counts once,
            // with its own size, so its entries never add to the folder's totals.
            if (loadBE32(p + vf::kArchiveCount) == 0 && level < vf::kMaxLevel) {
                const Totals inside = this->level(level + 1);
                storeBE32(p + vf::kArchiveCount,
                          static_cast<uint32_t>(std::min<uint64_t>(inside.files, UINT32_MAX)));
            }
            sum.files += 1;
            sum.bytes += decodeStoredSize(sizeField, inKb);
        } else if (kind == kKindApplication || kind == kKindDocument) {
            sum.files += 1;
            sum.bytes += decodeStoredSize(sizeField, inKb);
        }
    }

    ByteBuffer& r_;
    int32_t pos_ = 0;
    bool stopped_ = false;
};

}  // namespace

Totals computeFolderTotals(ByteBuffer& records) {
    TotalsWalk walk(records);
    // Level 1 is the top level, since the volume record itself stands at level 0; the returned
    // totals cover the whole block.
    return walk.level(1);
}

// ---- Header ------------------------------------------------------------------------------

uint16_t VolumeFileImage::blockCount() const {
    return loadBE16(&header[vf::kBlockCountOffset]);
}

std::vector<uint32_t> VolumeFileImage::blockTable() const {
    // The table has n + 1 entries, the last one being the end entry, and n is capped so that
    // reading stays inside the header.
    const int n = std::min<int>(blockCount(), vf::kMaxBlocks);
    std::vector<uint32_t> table;
    for (int k = 0; k <= n; ++k)
        table.push_back(loadBE32(&header[size_t(vf::kBlockTableOffset + 4 * k)]));
    return table;
}

bool VolumeFileImage::hasMagic() const {
    return std::memcmp(header.data(), vf::kMagic, 4) == 0 &&
           std::memcmp(header.data() + 4, vf::kVersion, 4) == 0;
}

std::array<uint8_t, vf::kHeaderSize> buildHeader(const VolumeRecord& volume,
                                                 const std::vector<uint32_t>& blockTable) {
    std::array<uint8_t, vf::kHeaderSize> h{};
    std::memcpy(&h[0], vf::kMagic, 4);
    std::memcpy(&h[4], vf::kVersion, 4);
    // The table always has its end entry; past 127 entries it would overrun offset 520.
    const size_t entries = std::min<size_t>(blockTable.size(), vf::kMaxBlocks + 1);
    storeBE16(&h[vf::kBlockCountOffset], static_cast<uint16_t>(entries - 1));
    for (size_t k = 0; k < entries; ++k)
        storeBE32(&h[vf::kBlockTableOffset + 4 * k], blockTable[k]);
    // The volume record is copied in first. Its length and kind fields are then forced, whatever
    // the caller's record held.
    h[vf::kAlwaysOneOffset] = 1;
    std::memcpy(&h[vf::kVolumeRecordOffset], volume.data(), vf::kVolumeRecordSize);
    storeBE16(&h[vf::kVolumeRecordOffset + vf::kVolLength], vf::kVolumeRecordSize);
    h[vf::kVolumeRecordOffset + vf::kVolKind] = kKindVolume;
    return h;
}

// ---- Writing -----------------------------------------------------------------------------

bool writeVolumeImage(ByteSink& sink, const VolumeFileImage& image) {
    // Header, then records, then comments. RecordList::write signals failure with a negative
    // result.
    return sink.write(image.header.data(), image.header.size()) && image.records.writeRaw(sink) &&
           image.comments.write(sink, true) >= 0;
}

WrittenVolume writeNewVolumeFile(const fs::path& folder, char driveLetter, VolumeRecord& volume,
                                 RecordsBlockBuilder& records, const RecordList& comments,
                                 bool computeTotals) {
    WrittenVolume result;
    // The totals are written into the records in place, so the records size taken next is the same
    // with or without them.
    if (computeTotals) computeFolderTotals(records.records());
    volume.setRecordsSize(static_cast<uint32_t>(records.records().size()));
    // The label is kept because the loop may replace an empty label with the file name. Each retry
    // restores it first.
    const std::string label = volume.label().str();
    // A name already chosen (from the drive's label) is kept when free, else numbered.
    const std::string wantedName = volume.fileName().str();
    // Any entry takes the name, a link to nowhere too: the final rename would refuse it.
    auto exists = [&folder](std::string_view name) {
        std::error_code ec;
        // symlink_status does not follow links, so a dangling link counts as taken. An error
        // reading the entry leaves the status unknown, and the name then counts as free.
        return fs::exists(fs::symlink_status(folder / fromStoredText(name), ec));
    };

    // Someone else may create a file of the chosen name while we write: then the next
    // free name is taken and the file written again, since its name is inside it.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The name is chosen again on every attempt, so the exists check sees files created since
        // the last one.
        volume.setFileName(wantedName.empty() ? makeVolumeFileName(driveLetter, label, exists)
                                              : uniqueVolumeFileName(wantedName, exists));
        // The name makers return an empty name when no free one is left.
        if (volume.fileName().length() == 0) {
            result.error = "no free volume file name in " + folder.string();
            return result;
        }
        // A drive without label is known by its file name, without the extension: the
        // label and the name shown are "C_VL0001", not "C_VL0001.cat".
        if (volume.label().length() == 0) {
            std::string base = volume.fileName().str();
            // The extension is stripped only when the name is longer than the extension, so a name
            // that is nothing but the extension is kept whole.
            if (base.size() > kVolumeFileExtension.size() && hasVolumeFileExtension(base))
                base.resize(base.size() - kVolumeFileExtension.size());
            volume.setLabel(base);
        }
        if (volume.name().length() == 0) volume.setName(volume.label().view());

        VolumeFileImage image;
        // The header is rebuilt on every attempt because the volume record inside it carries the
        // file name, which may have changed.
        image.header = buildHeader(volume, records.blockTable());
        result.path = folder / fromStoredText(volume.fileName().view());
        AtomicFileWriter writer;
        if (!writer.open(result.path)) {
            result.error = writer.error();
            return result;
        }
        const bool written = writer.write(image.header.data(), image.header.size()) &&
                             records.records().writeRaw(writer) &&
                             comments.write(writer, true) >= 0;
        if (!written) {
            result.error =
                writer.error().empty() ? "cannot write " + result.path.string() : writer.error();
            return result;
        }
        // commitNew never replaces an existing file; when the name was taken in the meantime, the
        // loop goes on with a new name.
        if (writer.commitNew(result.path)) {
            result.ok = true;
            return result;
        }
        // A failure with no file in the way is not a name clash, so another name would not help
        // and the writer's error is returned.
        if (!writer.targetExisted()) {
            result.error =
                writer.targetExisted() ? result.path.string() + " already exists" : writer.error();
            return result;
        }
        // Restoring the label lets an empty label be derived again from the next name chosen.
        volume.setLabel(label);
    }
    // Every attempt met a name that was taken by commit time.
    result.error = "no free volume file name in " + folder.string();
    return result;
}

// ---- Reading -----------------------------------------------------------------------------

namespace {

bool allZero(const uint8_t* p, size_t n) {
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

}  // namespace

// key is the byte offset of the record at fault. Returning false lets callers write `return
// fail(...)`.
bool RecordWalker::fail(VolumeFault fault, int32_t key, std::string why) {
    walk_.ok = false;
    walk_.fault = fault;
    walk_.key = key;
    walk_.error = "record at key " + std::to_string(key) + ": " + std::move(why);
    return false;
}

bool RecordWalker::paddingFrom(int32_t pos) const {
    // Zero bytes to the end are padding, not a record cut off: nothing follows them. Only
    // a few are looked at, so a block of zeros of any size ends the walk at once.
    const size_t available = size_t(records_.size() - pos);
    const uint8_t* p = records_.data() + pos;
    // The first two bytes are tested before the whole tail is scanned, so a nonzero length rules
    // out padding without a scan.
    return available >= 2 && loadBE16(p) == 0 && allZero(p, available);
}

// The record is parsed again only for its reason. The result is always 0, so step reports the
// failure.
uint16_t RecordWalker::notWhole(int32_t pos) {
    // Decoded after all, only to say what is wrong with it.
    const uint8_t* p = records_.data() + pos;
    ItemRecord item;
    std::string why;
    if (!parseItemRecord(p, size_t(records_.size() - pos), origin_, item, &why))
        fail(VolumeFault::BadRecord, pos, why);
    else
        fail(VolumeFault::BadRecord, pos, "record not whole");
    return 0;
}

bool RecordWalker::misplaced(int32_t pos, uint8_t kind, int level) {
    // A volume record or level 0 is wrong wherever it appears. Any other misplacement is a level
    // that skips or opens below a file.
    if (kind == kKindVolume || level == 0)
        return fail(VolumeFault::BadNesting, pos, "a volume record among the items");
    return fail(VolumeFault::BadNesting, pos,
                "level " + std::to_string(level) + " has no folder above it");
}

RecordWalk walkRecords(const ByteBuffer& records, uint8_t origin, const RecordVisitor& visit) {
    RecordWalker walker(records, origin);
    ItemRecord item;
    std::string why;
    // Each branch sets item.length, which moves pos to the next record.
    for (int32_t pos = 0; pos < records.size(); pos += item.length) {
        if (walker.atPadding(pos)) break;
        // Without a visitor, step measures and nests the record without decoding it. A visitor
        // needs the parsed item, so the full parse runs.
        if (!visit) {
            item.length = walker.step(pos);
            // A length of 0 means the walk failed; stopping here also keeps pos from never
            // advancing.
            if (!item.length) break;
            continue;
        }
        if (!parseItemRecord(records.data() + pos, size_t(records.size() - pos), origin, item,
                             &why)) {
            walker.fail(VolumeFault::BadRecord, pos, why);
            break;
        }
        // Placement is checked before the visit, so the visitor sees only records that hang where
        // they may.
        if (!walker.nest(pos, item.kind, item.level())) break;
        visit(pos, item);
    }
    return walker.result();
}

bool checkRecordsBlock(const ByteBuffer& records, uint8_t origin, std::string* error) {
    const RecordWalk walk = walkRecords(records, origin);
    if (!walk.ok && error) *error = walk.error;
    return walk.ok;
}

VolumeReadResult readVolumeFile(ByteSource& source, VolumeFileImage& image,
                                VolumeReadOptions options) {
    VolumeReadResult result;
    auto damaged = [&result](VolumeFault fault, std::string why) {
        result.status = VolumeReadStatus::Damaged;
        result.fault = fault;
        result.error = std::move(why);
        return result;
    };
    // The size is taken before the header is read so that the message can give the whole file's
    // length.
    const uint64_t fileSize = source.remaining();
    if (!source.readExact(image.header.data(), image.header.size()))
        return damaged(VolumeFault::HeaderCut, "header cut off: the file holds " +
                                                   std::to_string(fileSize) +
                                                   " bytes, the header needs 676");
    if (options.checkMagic && !image.hasMagic()) {
        result.status = VolumeReadStatus::NotAVolumeFile;
        result.fault = VolumeFault::NotAVolumeFile;
        result.error = "not a volume file (no \"OX40\" \"0001\" at offset 0)";
        return result;
    }
    const VolumeRecord volume = image.volume();
    const uint32_t recordsSize = volume.recordsSize();
    // The size is checked against what follows the header and against ByteBuffer's limit before
    // the cast to int32_t in readN.
    if (recordsSize > source.remaining() || recordsSize > uint32_t(ByteBuffer::kMaxSize))
        return damaged(VolumeFault::RecordsCut,
                       "records size " + std::to_string(recordsSize) + " runs past the end (" +
                           std::to_string(source.remaining()) + " bytes follow the header)");
    if (!image.records.readN(source, static_cast<int32_t>(recordsSize)))
        return damaged(VolumeFault::ReadError, "records block unreadable");
    if (!image.comments.read(source, true))
        return damaged(VolumeFault::CommentsDamaged,
                       "comment list at offset " + std::to_string(676 + uint64_t{recordsSize}) +
                           " is damaged or cut off");
    // Bytes after the comment list are reported, not treated as damage.
    result.trailingBytes = source.remaining();
    if (options.checkRecords) {
        const RecordWalk walk = walkRecords(image.records, volume.origin());
        if (!walk.ok) {
            result.key = walk.key;
            return damaged(walk.fault, walk.error);
        }
    }
    // EmptyRecords is set only when nothing else went wrong, since every fault returns earlier.
    if (recordsSize == 0) result.status = VolumeReadStatus::EmptyRecords;
    return result;
}

VolumeReadResult readVolumeFile(const fs::path& path, VolumeFileImage& image,
                                VolumeReadOptions options) {
    // Mapped, not read: the records block and the comments stay in the file's pages, so
    // whatever size a damaged header announces, only the bytes walked are touched.
    std::string why;
    const std::shared_ptr<MappedFile> file = MappedFile::open(path, &why);
    if (!file) {
        VolumeReadResult result;
        result.status = VolumeReadStatus::CannotOpen;
        result.fault = VolumeFault::CannotOpen;
        result.error = "cannot open " + path.string() + ": " + why;
        return result;
    }
    MappedSource source(file);
    VolumeReadResult result = readVolumeFile(source, image, options);
    // bytesCopied is taken from the source after reading, so it covers the header and the comment
    // framing that were copied.
    result.bytesCopied = source.bytesCopied();
    return result;
}

VolumeReadResult readVolumeHeader(RandomAccessFile& file,
                                  std::array<uint8_t, vf::kHeaderSize>& header) {
    VolumeReadResult result;
    auto fail = [&result](VolumeReadStatus status, VolumeFault fault, std::string why) {
        result.status = status;
        result.fault = fault;
        result.error = std::move(why);
        return result;
    };
    const uint64_t size = file.size();
    if (size == 0)
        return fail(VolumeReadStatus::NotAVolumeFile, VolumeFault::NotAVolumeFile, "empty file");
    // One read serves the header and, in a file of a few KB as most volume files are, the
    // comment list's two sizes: a catalog load reads thousands of these.
    std::array<uint8_t, 4096> start;
    // Files shorter than the buffer are read whole in this one read.
    const size_t first = size_t(std::min<uint64_t>(size, start.size()));
    if (!file.readAt(0, start.data(), first))
        return fail(VolumeReadStatus::Damaged, VolumeFault::ReadError, "read error");
    // Zero-filling first leaves the tail of a short header at zero rather than stale.
    header.fill(0);
    const size_t got = std::min(first, header.size());
    std::memcpy(header.data(), start.data(), got);
    // Without the magic it is no volume file at all, however long it is.
    if (got < 8 || std::memcmp(header.data(), vf::kMagic, 4) != 0 ||
        std::memcmp(header.data() + 4, vf::kVersion, 4) != 0)
        return fail(VolumeReadStatus::NotAVolumeFile, VolumeFault::NotAVolumeFile,
                    "not a volume file (no \"OX40\" \"0001\" at offset 0)");
    if (got < header.size())
        return fail(VolumeReadStatus::Damaged, VolumeFault::HeaderCut,
                    "header cut off: the file holds " + std::to_string(size) +
                        " bytes, the header needs 676");
    // The comment list after the records: its index and its data, each behind its size.
    const uint64_t recordsEnd =
        uint64_t(vf::kHeaderSize) +
        loadBE32(&header[size_t(vf::kVolumeRecordOffset + vf::kVolRecordsSize)]);
    if (recordsEnd > size)
        return fail(VolumeReadStatus::Damaged, VolumeFault::RecordsCut,
                    "cut off: the records block ends at " + std::to_string(recordsEnd) +
                        ", the file at " + std::to_string(size));
    uint64_t at = recordsEnd;
    // The index and the data each carry a 4-byte big-endian size and then that many bytes. For
    // example, with recordsEnd 1000, an index size of 8 gives 1012, and a data size of 20 gives
    // 1036, which must not pass the file size.
    for (int part = 0; part < 2; ++part) {
        uint8_t word[4];
        // A size word that lies inside the bytes already read is copied from the buffer. Only one
        // beyond them costs another read.
        const bool read = at + 4 <= first ? (std::memcpy(word, start.data() + at, 4), true)
                                          : file.readAt(at, word, 4);
        if (!read)
            return fail(VolumeReadStatus::Damaged, VolumeFault::CommentsDamaged,
                        "cut off: the comment list at offset " + std::to_string(recordsEnd) +
                            " is missing");
        at += 4 + uint64_t{loadBE32(word)};
        if (at > size)
            return fail(VolumeReadStatus::Damaged, VolumeFault::CommentsDamaged,
                        "cut off: the comment list ends at " + std::to_string(at) +
                            ", the file at " + std::to_string(size));
    }
    // A records size of 0 means there is nothing to browse, though the comments were checked.
    if (recordsEnd == uint64_t(vf::kHeaderSize)) result.status = VolumeReadStatus::EmptyRecords;
    return result;
}

namespace {

// A stream read at chosen offsets.
class SourceAt final : public RandomAccessFile {
  public:
    explicit SourceAt(FileSource& source) : source_(source) {}
    uint64_t size() const override { return source_.size(); }
    bool readAt(uint64_t offset, void* dest, size_t n) override {
        // failed() is checked too, so a stream in an error state never passes as a good read.
        return source_.seek(offset) && source_.readExact(dest, n) && !source_.failed();
    }

  private:
    FileSource& source_;
};

}  // namespace

VolumeReadResult readVolumeHeader(FileSource& source,
                                  std::array<uint8_t, vf::kHeaderSize>& header) {
    SourceAt file(source);
    return readVolumeHeader(file, header);
}

bool rewriteVolumeHeader(const fs::path& path, const std::function<void(uint8_t* header)>& edit,
                         std::string* error) {
    auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::string why;
    const std::shared_ptr<MappedFile> file = MappedFile::open(path, &why);
    if (!file) return fail("cannot open " + path.string() + ": " + why);
    // The upper bound keeps the whole file within what a ByteBuffer may hold.
    if (file->size() < uint64_t(vf::kHeaderSize) || file->size() > uint64_t(ByteBuffer::kMaxSize))
        return fail(path.string() + " is not a volume file of a possible size");
    std::array<uint8_t, vf::kHeaderSize> header;
    // The edit works on a copy, so the mapping stays as it was while its bytes are written out.
    std::memcpy(header.data(), file->data(), header.size());
    edit(header.data());
    // The rest goes from the mapping to the new file as it is.
    AtomicFileWriter writer;
    // commit, unlike commitNew, replaces the existing file, which is the point of a rewrite.
    if (writer.open(path) && writer.write(header.data(), header.size()) &&
        writer.write(file->data() + header.size(), size_t(file->size()) - header.size()) &&
        writer.commit())
        return true;
    return fail(writer.error().empty() ? "cannot write " + path.string() : writer.error());
}

}  // namespace orvanex
