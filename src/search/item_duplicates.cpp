/*
 * Encodes and decodes the 300-byte element block, builds the criteria that find an element's
 * copies, runs that search and reads and writes the duplicates file. decodeItemInfoBlock returns
 * none for a block that fails its kind, zero-byte, length, padding, level, key or count checks.
 * findDuplicatesOf puts the element's criteria into the caller's criteria for the length of the
 * search, and a guard object puts the caller's own back on every way out. A saved file is the
 * element block followed by the found items, written and read by encodeItemResults and
 * decodeItemResults.
 */
#include "search/item_duplicates.h"

#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// Block offsets: written into files, never change them.
constexpr int kLength = 0;
constexpr int kKind = 2;
constexpr int kState = 3;
constexpr int kZero = 4;
constexpr int kFlags = 5;
constexpr int kVersion = 6;
constexpr int kVolumeId = 8;
constexpr int kItemKey = 12;
constexpr int kComment = 16;
constexpr int kSize = 20;
constexpr int kFree = 24;
constexpr int kCount = 28;
constexpr int kType = 32;
constexpr int kCreator = 36;
constexpr int kCreated = 40;
constexpr int kModified = 42;
constexpr int kName = 44;

// The same four kinds that FoundItem::fromRecord accepts; only these have duplicates.
bool isItemKind(uint8_t kind) {
    return kind == kKindFolder || isArchiveKind(kind) || kind == kKindApplication ||
           kind == kKindDocument;
}
bool countedAsOne(uint8_t kind) {
    return kind == kKindApplication || kind == kKindDocument;
}

uint16_t dayCount(DayNumber day) {
    return day >= kDayNumberEpoch ? uint16_t(day - kDayNumberEpoch) : 0;
}

}  // namespace

std::array<uint8_t, kItemInfoBlockSize> encodeItemInfoBlock(const ItemInfo& info) {
    std::array<uint8_t, kItemInfoBlockSize> b{};
    uint8_t* p = b.data();
    storeBE16(p + kLength, info.length);
    p[kKind] = info.kindByte;
    p[kState] = info.state;
    p[kFlags] = info.flags;
    storeBE16(p + kVersion, info.version);
    storeLE32(p + kVolumeId, uint32_t(info.volumeId));
    storeLE32(p + kItemKey, uint32_t(info.itemKey));
    storeLE32(p + kComment, info.commentNumber);
    storeBE32(p + kSize, info.size);
    storeLE32(p + kFree, info.freeSpace);
    if (countedAsOne(info.kind()))
        storeLE32(p + kCount, 1);
    else
        storeBE32(p + kCount, info.count);
    storeLE32(p + kType, info.typeCode);
    storeBE32(p + kCreator, info.creator);
    storeBE16(p + kCreated, info.created);
    storeBE16(p + kModified, info.modified);
    std::memcpy(p + kName, info.name.data(), info.name.storedSize());
    // Only a volume's block carries its label, right after the name and cut at the block's end.
    if (info.kind() == kKindVolume) {
        const size_t at = kName + info.name.storedSize();
        const size_t n = std::min<size_t>(info.label.storedSize(), kItemInfoBlockSize - at);
        std::memcpy(p + at, info.label.data(), n);
    }
    return b;
}

std::optional<ItemInfo> decodeItemInfoBlock(const uint8_t* p) {
    ItemInfo info;
    info.kindByte = p[kKind];
    const uint8_t kind = info.kind();
    // The byte at offset 4 must be zero, as the layout keeps it.
    if (!isItemKind(kind) || p[kZero] != 0) return std::nullopt;
    info.length = loadBE16(p + kLength);
    const size_t nameLength = p[kName];
    // The record holds its name and at most the one byte that pads it to an even length.
    const size_t needed = size_t(itemNameOffset(kind)) + 1 + nameLength;
    // The record length must equal the name's end or exceed it by one pad byte; e.g. if offset
    // plus 1 plus name length is 40, only 40 or 41 pass.
    if (info.length < needed || info.length > needed + 1) return std::nullopt;
    // Every byte after the name must be zero, so a block with data past its name is refused.
    for (size_t i = kName + 1 + nameLength; i < kItemInfoBlockSize; ++i)
        if (p[i] != 0) return std::nullopt;
    info.state = p[kState];
    // A level of zero is refused.
    if ((info.state & vf::kStateLevelMask) == 0) return std::nullopt;
    info.flags = p[kFlags];
    info.version = loadBE16(p + kVersion);
    info.volumeId = int32_t(loadLE32(p + kVolumeId));
    info.itemKey = int32_t(loadLE32(p + kItemKey));
    // A negative item key is refused, as findDuplicatesOf also refuses it.
    if (info.itemKey < 0) return std::nullopt;
    info.commentNumber = loadLE32(p + kComment);
    info.size = loadBE32(p + kSize);
    info.freeSpace = loadLE32(p + kFree);
    // The count's byte order depends on the kind, matching encodeItemInfoBlock.
    if (countedAsOne(kind)) {
        if (loadLE32(p + kCount) != 1) return std::nullopt;
        info.count = 1;
    } else {
        info.count = loadBE32(p + kCount);
    }
    info.typeCode = loadLE32(p + kType);
    info.creator = loadBE32(p + kCreator);
    info.created = loadBE16(p + kCreated);
    info.modified = loadBE16(p + kModified);
    PString::parse(p + kName, kItemInfoBlockSize - kName, info.name);
    return info;
}

std::string itemDuplicatesTitle(const ItemInfo& element) {
    std::string title = toStoredText(kItemDuplicatesTitle);
    title.replace(title.find("%s"), 2, displayCase(element.displayName()));
    return title;
}

FileSearchCriteria duplicateCriteriaFor(const ItemInfo& e) {
    FileSearchCriteria c;
    c.simpleMode = 0;
    c.nameMode = kNameEquals;
    c.ignoreCase = 0;
    c.filesOnly = 0;
    c.namePattern = e.name;
    // Folders keep a zero type code, so only their exact name, case counted, is searched.
    if (e.kind() != kKindFolder) c.typeCode = e.typeCodeChars().chars;
    // Day and size narrow the search only when the type code is nonzero; a file with a zero type
    // code is matched on name alone, like a folder.
    if (c.typeCode != std::array<uint8_t, 4>{}) {
        // Equal bounds pin the day and the size; e.g. 5000 bytes gives 4 KB at both ends.
        c.modifiedFrom = c.modifiedTo = dayCount(e.modified);
        c.sizeMinKB = c.sizeMaxKB = uint32_t(e.sizeBytes() / 1024);
    }
    // Volume 0 and start key -1 cover the whole catalog, not one volume or sub-tree.
    c.volumeId = 0;
    c.startItemKey = -1;
    return c;
}

ItemDuplicates findDuplicatesOf(FileSearchCriteria& current, const ItemInfo& element,
                                Catalog& catalog, const MarkStore* marks, bool searchMasked,
                                FileSearchProgress* progress) {
    ItemDuplicates out;
    // For anything but an item inside a volume the result is empty and limitReached stays false.
    if (!isItemKind(element.kind()) || element.itemKey < 0) return out;
    // Set aside and put back, so that the file search window finds its own criteria.
    struct Restore {
        FileSearchCriteria& target;
        FileSearchCriteria saved;
        ~Restore() { target = std::move(saved); }
    } restore{current, current};
    current = duplicateCriteriaFor(element);
    // The job takes its own copy of the element's criteria.
    FileSearchJob job(catalog, marks, current, searchMasked);
    job.run(out.results, progress);
    out.limitReached = job.limitReached();
    out.unreadVolumes = job.unreadVolumes();
    return out;
}

std::vector<uint8_t> encodeSavedItemDuplicates(const ItemInfo& element,
                                               const std::vector<FoundItem>& results) {
    const auto block = encodeItemInfoBlock(element);
    std::vector<uint8_t> out(block.begin(), block.end());
    encodeItemResults(out, results);
    return out;
}

SavedItemDuplicatesLoad decodeSavedItemDuplicates(std::span<const uint8_t> bytes) {
    SavedItemDuplicatesLoad out;
    // Starts as Damaged so each early return reports damage; only a full decode sets Ok.
    out.status = SavedSearchStatus::Damaged;
    ByteCursor in(bytes);
    const uint8_t* block = in.take(kItemInfoBlockSize);
    if (!block) {
        out.error = "element cut short";
        return out;
    }
    auto element = decodeItemInfoBlock(block);
    if (!element) {
        out.error = "the first 300 bytes are not an element";
        return out;
    }
    std::vector<FoundItem> results;
    // decodeItemResults fills the error text when it fails.
    if (!decodeItemResults(in, results, out.error)) return out;
    out.status = SavedSearchStatus::Ok;
    // The element and results are set only when the whole file has decoded.
    out.element = *element;
    out.results = std::move(results);
    return out;
}

SavedItemDuplicatesLoad loadSavedItemDuplicates(const std::filesystem::path& file) {
    SavedItemDuplicatesLoad out;
    std::vector<uint8_t> bytes;
    out.status = readSavedFile(file, bytes, out.error);
    // A read failure's status and error are passed on unchanged.
    if (out.status != SavedSearchStatus::Ok) return out;
    return decodeSavedItemDuplicates(bytes);
}

bool saveSavedItemDuplicates(const std::filesystem::path& file, const ItemInfo& element,
                             const std::vector<FoundItem>& results, std::string* error) {
    return writeSavedFile(file, encodeSavedItemDuplicates(element, results), error);
}

}  // namespace orvanex
