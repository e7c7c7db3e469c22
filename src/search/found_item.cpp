/*
 * Builds and reads the fixed-layout found-item bytes, and keeps the result list's filtered and
 * sorted view of them. fromRecord copies an item record into that layout, mapping foreign names
 * and setting type, creator and size to all ones for folders. fromBytes takes stored bytes back
 * only when their length word agrees with the name. ItemResultList only ever appends to or clears
 * items_, while rows_ holds indexes into it; setFilter, sortBy and unsort rebuild rows_ from
 * items_ and then reorder it. The shown texts and the sorting share volumeDisplayName and
 * typeColumn, so a column's order matches its text.
 */
#include "search/found_item.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// Field offsets: written into files, never change them.
constexpr int kLength = 0;
constexpr int kKind = 2;
constexpr int kState = 3;
constexpr int kType = 4;
constexpr int kCreator = 8;
constexpr int kCreated = 12;
constexpr int kModified = 14;
constexpr int kSize = 16;
constexpr int kVolume = 20;
constexpr int kKey = 24;
constexpr int kFlags = 29;
constexpr int kVersion = 30;
constexpr int kName = 33;

// Days before the epoch become 0, which the columns and export line read as no date; e.g. epoch +
// 5 gives 5.
uint16_t dayCount(DayNumber day) {
    return day >= kDayNumberEpoch ? uint16_t(day - kDayNumberEpoch) : 0;
}

// Only A to Z change, so bytes above 127, such as accented Windows-1252 letters, stay as they are.
uint8_t lowerAscii(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c;
}

std::string lowerAsciiText(std::string_view text) {
    std::string out(text);
    for (char& ch : out) ch = char(lowerAscii(uint8_t(ch)));
    return out;
}

// Gives empty text when there is no lookup or the volume has left the catalog; `mapped` applies
// the display mapping to foreign volumes, which the columns and sorting ask for and the export
// line does not.
std::string volumeDisplayName(uint32_t volumeId, const VolumeLookup& volumes, bool mapped) {
    const VolumeRecord* record = volumes ? volumes(volumeId) : nullptr;
    if (!record) return {};
    const PString stored = record->name();
    if (mapped && record->origin() == vf::kOriginForeign) return macRomanForDisplay(stored.view());
    return stored.str();
}

// Sorting by type compares this same text, so folders ("Dossier") and files ("Fichier " plus the
// type) group as shown.
std::string typeColumn(const FoundItem& item) {
    return item.isFolder() ? std::string("Dossier") : "Fichier " + item.type().display();
}

}  // namespace

// Compares byte by byte with only ASCII letters folded; "AB" equals "ab", and a text that is a
// prefix of another sorts first, e.g. "ab" before "abc".
int compareIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const uint8_t x = lowerAscii(uint8_t(a[i])), y = lowerAscii(uint8_t(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::optional<FoundItem> FoundItem::fromRecord(const ItemRecord& record, uint32_t volumeId,
                                               int32_t itemKey, uint8_t origin) {
    const uint8_t kind = record.kind;
    // Only folders, archives, applications and documents make a found item; any other kind gives
    // none.
    if (kind != kKindFolder && !isArchiveKind(kind) && kind != kKindApplication &&
        kind != kKindDocument)
        return std::nullopt;
    FoundItem f;
    uint8_t* b = f.bytes_.data();
    std::string name =
        origin == vf::kOriginForeign ? macRomanForDisplay(record.name.view()) : record.name.str();
    // Cut to PString's maximum so the length byte and the whole item stay within kMaxSize.
    name = std::string(fitStoredText(name, PString::kMaxLength));
    // The length word is the name plus the 35 fixed bytes, e.g. a 10-character name gives 45;
    // fromBytes checks exactly this.
    storeLE16(b + kLength, uint16_t(name.size() + kFixedSize));
    b[kKind] = record.kindByte;
    b[kState] = record.state;
    // Folders have no type, creator or size, so all ones marks them; their date fields stay zero.
    if (kind == kKindFolder) {
        storeLE32(b + kType, 0xFFFFFFFF);
        storeLE32(b + kCreator, 0xFFFFFFFF);
        storeLE32(b + kSize, 0xFFFFFFFF);
    } else {
        std::copy(record.type.chars.begin(), record.type.chars.end(), b + kType);
        // Our own volumes store the four characters reversed; foreign ones as read.
        if (origin == vf::kOriginForeign)
            storeBE32(b + kCreator, record.creator);
        else
            storeLE32(b + kCreator, record.creator);
        storeLE16(b + kCreated, dayCount(record.created));
        storeLE16(b + kModified, dayCount(record.modified));
        storeLE32(b + kSize, record.sizeField);
    }
    storeLE32(b + kVolume, volumeId);
    storeLE32(b + kKey, uint32_t(itemKey));
    b[kFlags] = record.flags;
    // Only applications carry a version; every other kind leaves those bytes zero.
    if (kind == kKindApplication) storeBE16(b + kVersion, record.version);
    b[kName] = uint8_t(name.size());
    std::memcpy(b + kName + 1, name.data(), name.size());
    return f;
}

std::optional<FoundItem> FoundItem::fromBytes(const uint8_t* p, size_t available) {
    if (available < kFixedSize) return std::nullopt;
    const uint16_t length = loadLE16(p + kLength);
    // Refuses a length past the bytes available, past kMaxSize, or different from the name's
    // length byte plus 35; e.g. a name byte of 10 needs a length of 45.
    if (length > available || length > kMaxSize || length != p[kName] + kFixedSize)
        return std::nullopt;
    FoundItem f;
    std::memcpy(f.bytes_.data(), p, length);
    return f;
}

uint16_t FoundItem::length() const {
    return loadLE16(bytes_.data() + kLength);
}
TypeCode FoundItem::type() const {
    TypeCode t;
    std::copy(bytes_.begin() + kType, bytes_.begin() + kType + 4, t.chars.begin());
    return t;
}
uint16_t FoundItem::createdDay() const {
    return loadLE16(bytes_.data() + kCreated);
}
uint16_t FoundItem::modifiedDay() const {
    return loadLE16(bytes_.data() + kModified);
}
uint32_t FoundItem::storedSize() const {
    return loadLE32(bytes_.data() + kSize);
}
uint32_t FoundItem::volumeId() const {
    return loadLE32(bytes_.data() + kVolume);
}
int32_t FoundItem::itemKey() const {
    return int32_t(loadLE32(bytes_.data() + kKey));
}
uint16_t FoundItem::version() const {
    return loadBE16(bytes_.data() + kVersion);
}
std::string_view FoundItem::name() const {
    // The view points into this item's own bytes, so it is valid only while the item lives and is
    // not overwritten.
    return {reinterpret_cast<const char*>(bytes_.data() + kName + 1), bytes_[kName]};
}

std::string columnText(const FoundItem& item, int column, const VolumeLookup& volumes) {
    switch (column) {
        case kColumnName: return displayCase(item.name());
        case kColumnSize: {
            if (item.isFolder()) return {};
            // The flag says whether the stored size is already in KB; otherwise bytes are divided
            // down, e.g. 5000 bytes shows as 4K.
            const uint64_t kb = item.sizeInKb() ? item.storedSize() : item.storedSize() / 1024;
            return FormatSize64(kb, kGroupDigits) + "K";
        }
        case kColumnType: return typeColumn(item);
        case kColumnModified:
            // Day count times 86400 gives seconds since 1970 for formatDate; day 0 shows empty.
            return item.modifiedDay() ? formatDate(int64_t{item.modifiedDay()} * 86400) : "";
        case kColumnVolume: return displayCase(volumeDisplayName(item.volumeId(), volumes, true));
        default: return {};
    }
}

// Fields are tab-separated: name, date, size in bytes, type, volume; folders leave size and type
// empty.
std::string textLine(const FoundItem& item, const VolumeLookup& volumes) {
    std::string line = displayCase(item.name());
    line += '\t';
    if (item.modifiedDay()) line += formatDate(int64_t{item.modifiedDay()} * 86400);
    line += '\t';
    // Unsigned bytes: the stored value read as signed showed files of 2 GB and more negative.
    if (!item.isFolder() && item.sizeBytes() != 0) line += std::to_string(item.sizeBytes());
    line += '\t';
    if (!item.isFolder()) line += item.type().display();
    line += '\t';
    line += displayCase(volumeDisplayName(item.volumeId(), volumes, false));
    line += "\r\n";
    return line;
}

bool nameContainsFilter(std::string_view storedName, std::string_view filterUtf8) {
    // An empty filter keeps every name.
    if (filterUtf8.empty()) return true;
    // Marked names drop the marker and compare their UTF-8 with ASCII letters folded on both
    // sides.
    if (isRawStoredText(storedName))
        return lowerAsciiText(storedName.substr(kRawTextMarker.size()))
                   .find(lowerAsciiText(filterUtf8)) != std::string::npos;
    const std::string filter = toStoredText(filterUtf8);
    if (isRawStoredText(filter)) return false;  // no Windows-1252 name can hold it
    std::string name(storedName);
    // Other names are folded through FoldChar before ASCII lowering, while the filter is only
    // ASCII-lowered after conversion to stored text.
    for (char& ch : name) ch = char(lowerAscii(FoldChar(uint8_t(ch))));
    return name.find(lowerAsciiText(filter)) != std::string::npos;
}

void ItemResultList::append(const FoundItem& item) {
    items_.push_back(item);
    // An appended item joins the shown rows at the end only if it passes the current filter; rows
    // are not re-sorted here.
    if (nameContainsFilter(item.name(), filter_)) rows_.push_back(items_.size() - 1);
}

void ItemResultList::clear() {
    items_.clear();
    rows_.clear();
    filter_.clear();
}

void ItemResultList::clickColumn(int column, const VolumeLookup& volumes) {
    // The same column flips its direction; any other column starts ascending.
    sortBy(column, column == column_ ? !ascending_ : true, volumes);
}

void ItemResultList::sortBy(int column, bool ascending, const VolumeLookup& volumes) {
    column_ = column;
    ascending_ = ascending;
    // Rows are rebuilt first so they reflect the filter and start in found order; the stable sort
    // then keeps found order among equal keys.
    rebuildRows();
    sortRows(volumes);
}

void ItemResultList::unsort() {
    column_ = -1;
    ascending_ = true;
    rebuildRows();
}

void ItemResultList::setFilter(std::string_view text, const VolumeLookup& volumes) {
    filter_ = std::string(text);
    rebuildRows();
    sortRows(volumes);
}

void ItemResultList::rebuildRows() {
    rows_.clear();
    for (size_t i = 0; i < items_.size(); ++i)
        if (nameContainsFilter(items_[i].name(), filter_)) rows_.push_back(i);
}

void ItemResultList::sortRows(const VolumeLookup& volumes) {
    // Column -1 is found order: the rows stay as rebuilt.
    if (column_ < 0) return;
    auto compare = [&](const FoundItem& a, const FoundItem& b) -> int {
        switch (column_) {
            case kColumnName: return compareIgnoringAsciiCase(a.name(), b.name());
            case kColumnSize:
                // Three-way result: -1, 0 or 1.
                return a.sizeBytes() < b.sizeBytes() ? -1 : (a.sizeBytes() > b.sizeBytes());
            case kColumnType: return compareIgnoringAsciiCase(typeColumn(a), typeColumn(b));
            // Days fit in 16 bits, so the difference cannot overflow an int.
            case kColumnModified: return int(a.modifiedDay()) - int(b.modifiedDay());
            case kColumnVolume:
                return compareIgnoringAsciiCase(volumeDisplayName(a.volumeId(), volumes, true),
                                                volumeDisplayName(b.volumeId(), volumes, true));
            default: return 0;
        }
    };
    std::stable_sort(rows_.begin(), rows_.end(), [&](size_t x, size_t y) {
        const int c = compare(items_[x], items_[y]);
        // Descending tests c > 0 rather than negating the ascending test, so equal items stay in
        // found order both ways.
        return ascending_ ? c < 0 : c > 0;
    });
}

}  // namespace orvanex
