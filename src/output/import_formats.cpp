#include "output/import_formats.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "catalog/byte_order.h"
#include "pictures/thumbnail_store.h"

namespace orvanex {

namespace {

// Header sizes and offsets of the earlier formats. Written into files: never change one.
constexpr size_t kFormat2Header = 172;
constexpr size_t kFormat3Header = 180;
constexpr size_t kOv25Header = 688;
constexpr size_t kOv25VolumeRecord = 688 - 170;

// Kind bits (6-7) of the records of formats 2 and 3.
constexpr uint8_t kOldFolder = 0x40;
constexpr uint8_t kOldDocument = 0x80;
constexpr uint8_t kOldArchive = 0xC0;

// Where each kind's name starts in the records of formats 2 and 3, and of "OV25".
int oldNameOffset(uint8_t oldKind) {
    switch (oldKind) {
        case kOldFolder: return 12;
        case kOldDocument: return 20;
        case kOldArchive: return 24;
        default: return 0;
    }
}
int ov25NameOffset(uint8_t kind) {
    switch (kind) {
        case kKindFolder: return 12;
        case kKindDocument: return 20;
        case kKindApplication: return 22;
        case kKindArchive:
        case kKindArchive2: return 28;
        default: return 0;
    }
}

// A 32-byte name field: its length byte is trusted only up to the 31 characters it holds.
std::string nameField(const uint8_t* p) {
    const size_t n = std::min<size_t>(p[0], vf::kVolNameFieldSize - 1);
    return std::string(reinterpret_cast<const char*>(p + 1), n);
}

void copyBytes(VolumeRecord& r, int to, const uint8_t* from, size_t n) {
    std::memcpy(r.data() + to, from, n);
}

void convertFormat2(const uint8_t* p, ConvertedHeader& out) {
    VolumeRecord& r = out.record;
    // The 16-bit serial goes behind two zero bytes, its bytes swapped.
    const uint8_t serial[4] = {0, 0, p[11], p[10]};
    copyBytes(r, vf::kVolSerial, serial, 4);
    r.setDriveType(p[12]);
    copyBytes(r, vf::kVolFileCount, p + 14, 4);
    uint8_t be[4];
    storeBE32(be, loadLE32(p + 22));
    copyBytes(r, vf::kVolCapacity, be, 4);
    storeBE32(be, loadLE32(p + 26));
    copyBytes(r, vf::kVolFree, be, 4);
    r.setIdentifier(int32_t(loadLE32(p + 34)));
    r.setDriveNumber(p[42]);
    r.setLabel(nameField(p + 44));
    r.setFileName(nameField(p + 76));
    r.setName(nameField(p + 108));
    out.category = nameField(p + 140);
}

void convertFormat3(const uint8_t* p, ConvertedHeader& out) {
    VolumeRecord& r = out.record;
    const uint8_t serial[4] = {p[8], p[9], p[6], p[7]};
    copyBytes(r, vf::kVolSerial, serial, 4);
    r.setDriveType(p[12]);
    copyBytes(r, vf::kVolFileCount, p + 14, 4);
    // Sizes above 32 bits go to KB with the flag, free space in the same unit.
    r.setSpace(loadBE64(p + 22), loadBE64(p + 30));
    r.setIdentifier(int32_t(loadLE32(p + 42)));
    r.setDriveNumber(p[50]);
    r.setLabel(nameField(p + 52));
    r.setFileName(nameField(p + 84));
    r.setName(nameField(p + 116));
    out.category = nameField(p + 148);
}

void convertOv25(const uint8_t* p, ConvertedHeader& out) {
    const uint8_t* v = p + kOv25VolumeRecord;
    VolumeRecord& r = out.record;
    // Kind 8 was that program's way of saying its sizes are in KB.
    if (v[1] == 8) r.setFlags(vf::kFlagSizeInKb);
    r.setState(v[2]);
    // Its fields are copied in the byte order they were stored in.
    copyBytes(r, vf::kVolCapacity, v + 4, 4);
    copyBytes(r, vf::kVolIdentifier, v + 8, 4);
    copyBytes(r, vf::kVolSerial, v + 20, 4);
    r.setDriveType(v[23]);
    copyBytes(r, vf::kVolFileCount, v + 24, 4);
    copyBytes(r, vf::kVolFree, v + 32, 4);
    copyBytes(r, vf::kVolStoreField4, v + 36, 4);
    copyBytes(r, vf::kVolStoreField2, v + 40, 2);
    r.setOrigin(vf::kOriginForeign);
    r.setLabel(nameField(v + 42));
    // The file name is ours to use on disk: Mac characters become ours, folded as names
    // are compared, so that it reads as the file names we make.
    std::string file = macRomanForDisplay(nameField(v + 74));
    for (char& c : file) c = static_cast<char>(FoldChar(static_cast<uint8_t>(c)));
    r.setFileName(file);
    r.setName(nameField(v + 106));
}

// One record of a source, checked against its length before anything is read from it.
struct SourceRecord {
    const uint8_t* p = nullptr;
    size_t length = 0;
    int nameAt = 0;
    size_t nameEnd = 0;
};

// Checks that the name, and the comment when there is one, lie inside the record.
bool checkNames(SourceRecord& rec, std::string& why) {
    if (rec.nameAt == 0 || size_t(rec.nameAt) >= rec.length) {
        why = "its name lies past its end";
        return false;
    }
    rec.nameEnd = size_t(rec.nameAt) + 1 + rec.p[rec.nameAt];
    if (rec.nameEnd > rec.length) {
        why = "its name runs past its end";
        return false;
    }
    if (rec.length > rec.nameEnd && rec.nameEnd + 1 + rec.p[rec.nameEnd] > rec.length) {
        why = "its comment runs past its end";
        return false;
    }
    return true;
}

std::string_view nameOf(const SourceRecord& rec) {
    return {reinterpret_cast<const char*>(rec.p + rec.nameAt + 1), rec.p[rec.nameAt]};
}

// The comment after the name, when the record is longer than its name.
std::string_view commentOf(const SourceRecord& rec) {
    if (rec.length <= rec.nameEnd) return {};
    return {reinterpret_cast<const char*>(rec.p + rec.nameEnd + 1), rec.p[rec.nameEnd]};
}

// Formats 2 and 3: the new item of a record, or false for a kind that is skipped.
bool oldItem(const SourceRecord& rec, NewItem& item) {
    const uint8_t* p = rec.p;
    item.level = p[1] & vf::kStateLevelMask;
    item.state = p[3] ? vf::kStateMasked : 0;
    item.name = std::string(nameOf(rec));
    switch (p[1] & 0xC0) {
        case kOldFolder:
            item.kind = kKindFolder;
            item.count = loadBE32(p + 4);
            item.size = loadBE32(p + 8);
            return true;
        case kOldDocument:
            item.kind = kKindDocument;
            std::memcpy(item.type.chars.data(), p + 4, 4);
            item.modified = loadBE16(p + 14);
            item.size = loadBE32(p + 16);
            return true;
        case kOldArchive:
            item.kind = kKindArchive;
            std::memcpy(item.type.chars.data(), p + 4, 4);
            item.count = loadBE32(p + 16);
            item.size = loadBE32(p + 20);
            return true;
        default: return false;
    }
}

// "OV25": the fields sit at other offsets but mean what ours mean.
void ov25Item(const SourceRecord& rec, NewItem& item) {
    const uint8_t* p = rec.p;
    item.kind = p[1] & 0x70;
    item.level = p[2] & vf::kStateLevelMask;
    item.state = p[2] & vf::kStateMasked;
    item.size = loadBE32(p + 4);
    item.name = std::string(nameOf(rec));
    if (item.kind == kKindFolder) {
        item.count = loadBE32(p + 8);
        return;
    }
    std::memcpy(item.type.chars.data(), p + 8, 4);
    item.creator = loadBE32(p + 12);
    item.created = loadBE16(p + 16);
    item.modified = loadBE16(p + 18);
    if (item.kind == kKindApplication) item.version = loadBE16(p + 20);
    if (isArchiveKind(item.kind)) item.count = loadBE32(p + 24);
}

}  // namespace

SourceFormat sourceFormatOf(std::span<const uint8_t> bytes) {
    if (bytes.size() < 4) return SourceFormat::None;
    const std::string_view magic(reinterpret_cast<const char*>(bytes.data()), 4);
    if (magic == "CA20" || magic == "CD20") return SourceFormat::Format2;
    if (magic == "CA30" || magic == "CD30") return SourceFormat::Format3;
    if (magic == "OV25") return SourceFormat::Ov25;
    if (magic == "OX40") return SourceFormat::Current;
    return SourceFormat::None;
}

int sourceKind(SourceFormat format) {
    switch (format) {
        case SourceFormat::Format2: return 2;
        case SourceFormat::Format3:
        case SourceFormat::Ov25: return 3;
        case SourceFormat::Current: return 4;
        default: return 0;
    }
}

size_t sourceHeaderSize(SourceFormat format) {
    switch (format) {
        case SourceFormat::Format2: return kFormat2Header;
        case SourceFormat::Format3: return kFormat3Header;
        case SourceFormat::Ov25: return kOv25Header;
        case SourceFormat::Current: return size_t(vf::kHeaderSize);
        default: return 0;
    }
}

bool convertSourceHeader(SourceFormat format, std::span<const uint8_t> bytes,
                         ConvertedHeader& out) {
    out = ConvertedHeader{};
    if (format == SourceFormat::None || format == SourceFormat::Current ||
        bytes.size() < sourceHeaderSize(format))
        return false;
    if (format == SourceFormat::Format2)
        convertFormat2(bytes.data(), out);
    else if (format == SourceFormat::Format3)
        convertFormat3(bytes.data(), out);
    else
        convertOv25(bytes.data(), out);
    return true;
}

void convertSourceRecords(SourceFormat format, std::span<const uint8_t> bytes,
                          uint8_t markBitsInUse, ConvertedRecords& out,
                          const std::function<bool(const ConvertedRecords&)>& afterRecord) {
    const size_t header = sourceHeaderSize(format);
    if (format == SourceFormat::None || format == SourceFormat::Current || bytes.size() < header)
        return;
    const bool ov25 = format == SourceFormat::Ov25;
    const uint8_t origin = ov25 ? vf::kOriginForeign : vf::kOriginOwn;
    RecordWalker nesting(out.records.records(), origin);
    auto damaged = [&out](size_t pos, const std::string& why) {
        out.whole = false;
        out.damage = "the record at offset " + std::to_string(pos) + ": " + why;
    };

    for (size_t pos = header; pos < bytes.size();) {
        SourceRecord rec;
        rec.p = bytes.data() + pos;
        rec.length = rec.p[0];
        // A length of 0 could never advance: the source ends there.
        if (rec.length == 0) return damaged(pos, "its length is 0");
        if (rec.length > bytes.size() - pos) return damaged(pos, "it runs past the end");
        if (rec.length < 4) return damaged(pos, "it is shorter than its fixed fields");
        const uint8_t kind = ov25 ? (rec.p[1] & 0x70) : (rec.p[1] & 0xC0);
        rec.nameAt = ov25 ? ov25NameOffset(kind) : oldNameOffset(kind);
        if (rec.nameAt == 0) {  // kind 0 (and kinds no version wrote) are skipped
            pos += rec.length;
            continue;
        }
        std::string why;
        if (!checkNames(rec, why)) return damaged(pos, why);

        NewItem item;
        if (ov25)
            ov25Item(rec, item);
        else
            oldItem(rec, item);
        const int64_t key = out.records.records().size();
        if (!nesting.nest(int32_t(key), item.kind, item.level))
            return damaged(pos, nesting.result().error);
        // Mark bits: byte 2 of the earlier formats, byte 3 of "OV25" (its state is byte 2).
        const uint8_t marks = ov25 ? rec.p[3] : rec.p[2];
        if (marks & markBitsInUse) item.flags |= vf::kFlagMarked;
        const std::string_view comment = commentOf(rec);
        if (!comment.empty()) {
            std::string text(comment);
            text.push_back('\0');
            if (!out.comments.append(text.data(), int32_t(text.size())))
                return damaged(pos, "no memory for its comment");
            item.commentNumber = uint32_t(out.comments.count());
        }
        std::vector<uint8_t> encoded = encodeItemRecord(item, origin);
        if (ov25) {
            // The low bits of the kind byte, and the archives' field at 20, are kept.
            encoded[vf::kItemKind] = rec.p[1] & 0x77;
            if (isArchiveKind(item.kind)) std::memcpy(&encoded[26], rec.p + 20, 4);
        }
        // Item keys are signed 32-bit offsets: a block past them could not be addressed.
        if (key + int64_t(encoded.size()) > INT32_MAX || !out.records.append(encoded))
            return damaged(pos, "the converted volume would be too large");

        if (marks) out.markBits.emplace_back(int32_t(key), marks);
        if (item.kind == kKindDocument && isPictureName(item.name))
            out.pictureKeys.push_back(int32_t(key));
        ++out.converted;
        if (item.kind == kKindFolder)
            ++out.folders;
        else
            ++out.files;
        pos += rec.length;
        if (afterRecord && !afterRecord(out)) {
            out.stopped = true;
            return;
        }
    }
}

}  // namespace orvanex
