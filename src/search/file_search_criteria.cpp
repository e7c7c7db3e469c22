/*
 * Turns the file search form into criteria, moves them between a fixed-offset block and the
 * settings record, and tests records against each criterion. criteriaFromForm converts typed text
 * into FileSearchCriteria. encodeBlock and decodeBlock write and read the block at the offsets
 * below. toSettings and fromSettings copy the same fields to and from the settings record. The
 * match functions each test one criterion, and a criterion left at zero, empty or absent accepts
 * every record.
 */
#include "search/file_search_criteria.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"

namespace orvanex {

namespace {

// Block offsets: written into files, never change them.
constexpr int kSimpleMode = 0;
constexpr int kNameMode = 1;
constexpr int kIgnoreCase = 2;
constexpr int kFilesOnly = 3;
constexpr int kTypeCode = 4;
constexpr int kCreatedFrom = 8;
constexpr int kCreatedTo = 10;
constexpr int kModifiedFrom = 12;
constexpr int kModifiedTo = 14;
constexpr int kSizeMin = 16;
constexpr int kSizeMax = 20;
constexpr int kVolumeId = 24;
constexpr int kStartItemKey = 28;
constexpr int kNamePattern = 32;
// The name field starts at 32 and holds a length byte plus up to 260 bytes, so the category starts
// 261 bytes later at 293.
constexpr int kCategoryPath = 293;

// Only A to Z are lowered. Bytes at 0x80 and above stay as they are, so UTF-8 sequences are not
// changed.
uint8_t foldAscii(uint8_t c) {
    return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c;
}
uint8_t upperAscii(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? uint8_t(c - ('a' - 'A')) : c;
}

std::string mapBytes(std::string_view text, uint8_t (*map)(uint8_t)) {
    std::string out(text);
    for (char& ch : out) ch = char(map(uint8_t(ch)));
    return out;
}

// An empty word counts as found in any name, which is how the empty words of wordsMatch pass.
bool occurs(std::string_view name, std::string_view word) {
    return word.empty() || name.find(word) != std::string_view::npos;
}

// Modes 4 and 5: the words are cut at each single space, so two spaces make an empty
// word and a trailing space an empty last word; an empty word occurs in every name.
bool wordsMatch(std::string_view name, std::string_view pattern, bool all) {
    std::string_view rest = pattern;
    for (;;) {
        const size_t space = rest.find(' ');
        const std::string_view word = rest.substr(0, space);
        const bool found = occurs(name, word);
        if (all && !found) return false;
        if (!all && found) return true;
        if (space == std::string_view::npos) return all;
        rest = rest.substr(space + 1);
    }
}

// Callers must make sure the name is at least as long as the pattern: NameMatches checks this
// first, so the ends-with substr cannot start before the name. For example, "report.txt" with
// ".txt" compares from offset 10 - 4 = 6. An unknown mode matches nothing.
bool modeMatches(std::string_view name, std::string_view pattern, uint8_t mode) {
    switch (mode) {
        case kNameContains: return occurs(name, pattern);
        case kNameEquals: return name == pattern;
        case kNameStartsWith: return name.find(pattern) == 0;
        case kNameEndsWith: return name.substr(name.size() - pattern.size()) == pattern;
        case kNameAllWords: return wordsMatch(name, pattern, true);
        case kNameAnyWord: return wordsMatch(name, pattern, false);
        default: return false;
    }
}

// Day counts are kept between 0 and 65535 so they fit the 16-bit block fields.
uint16_t clampDay(int64_t days) {
    return uint16_t(std::clamp<int64_t>(days, 0, 0xFFFF));
}

}  // namespace

// The zero-filled array leaves every unwritten byte at zero, including the byte that ends the
// category text.
std::array<uint8_t, FileSearchCriteria::kBlockSize> FileSearchCriteria::encodeBlock() const {
    std::array<uint8_t, kBlockSize> b{};
    b[kSimpleMode] = simpleMode;
    b[kNameMode] = nameMode;
    b[kIgnoreCase] = ignoreCase;
    b[kFilesOnly] = filesOnly;
    std::copy(typeCode.begin(), typeCode.end(), b.begin() + kTypeCode);
    storeLE16(&b[kCreatedFrom], createdFrom);
    storeLE16(&b[kCreatedTo], createdTo);
    storeLE16(&b[kModifiedFrom], modifiedFrom);
    storeLE16(&b[kModifiedTo], modifiedTo);
    storeLE32(&b[kSizeMin], sizeMinKB);
    storeLE32(&b[kSizeMax], sizeMaxKB);
    storeLE32(&b[kVolumeId], volumeId);
    storeLE32(&b[kStartItemKey], uint32_t(startItemKey));
    // The name is copied with its length byte, as storedSize counts both.
    std::memcpy(&b[kNamePattern], namePattern.data(), namePattern.storedSize());
    // The category is cut to kFieldSize - 1 bytes so that at least one zero byte follows it inside
    // its field.
    const std::string_view category = fitStoredText(categoryPath, kFieldSize - 1);
    std::memcpy(&b[kCategoryPath], category.data(), category.size());
    return b;
}

// The block must hold the same layout that encodeBlock writes. Each field is read back from its
// fixed offset.
void FileSearchCriteria::decodeBlock(const uint8_t* b) {
    simpleMode = b[kSimpleMode];
    nameMode = b[kNameMode];
    ignoreCase = b[kIgnoreCase];
    filesOnly = b[kFilesOnly];
    std::copy(b + kTypeCode, b + kTypeCode + 4, typeCode.begin());
    createdFrom = loadLE16(b + kCreatedFrom);
    createdTo = loadLE16(b + kCreatedTo);
    modifiedFrom = loadLE16(b + kModifiedFrom);
    modifiedTo = loadLE16(b + kModifiedTo);
    sizeMinKB = loadLE32(b + kSizeMin);
    sizeMaxKB = loadLE32(b + kSizeMax);
    volumeId = loadLE32(b + kVolumeId);
    startItemKey = int32_t(loadLE32(b + kStartItemKey));
    // A length byte of 255 still fits: the field has 260 bytes after it.
    PString::parse(b + kNamePattern, kFieldSize, namePattern);
    // The category is read up to its first zero byte, or up to kFieldSize bytes when there is
    // none.
    const auto* category = reinterpret_cast<const char*>(b + kCategoryPath);
    categoryPath.assign(category, strnlen(category, kFieldSize));
}

// True when a type, date or size bound is set, since only files carry these values.
bool FileSearchCriteria::hasFileOnlyCriterion() const {
    return typeCode != std::array<uint8_t, 4>{} || createdFrom || createdTo || modifiedFrom ||
           modifiedTo || sizeMinKB || sizeMaxKB;
}

// Compares encoded blocks, so two categories that differ only past the cut length compare equal.
// The comment and marks are outside the block and are compared separately.
bool FileSearchCriteria::operator==(const FileSearchCriteria& o) const {
    return encodeBlock() == o.encodeBlock() && commentText == o.commentText && markIds == o.markIds;
}

FileSearchSettings toSettings(const FileSearchCriteria& c) {
    FileSearchSettings s;
    s.mode = c.simpleMode;
    s.nameType = c.nameMode;
    s.caseSensitive = c.ignoreCase;
    s.filesOnly = c.filesOnly;
    // The four type bytes are read as one little-endian number. storeLE32 in fromSettings writes
    // them back in the same order.
    s.type = loadLE32(c.typeCode.data());
    s.sizeMin = c.sizeMinKB;
    s.sizeMax = c.sizeMaxKB;
    s.volume = c.volumeId;
    s.position = uint32_t(c.startItemKey);
    s.dateCreationMin = c.createdFrom;
    s.dateCreationMax = c.createdTo;
    s.dateModifMin = c.modifiedFrom;
    s.dateModifMax = c.modifiedTo;
    s.name.text = pstringField(c.namePattern);
    // The category is cut exactly as in encodeBlock, so the settings and the block hold the same
    // text.
    s.category.text =
        std::string(fitStoredText(c.categoryPath, FileSearchCriteria::kFieldSize - 1));
    s.comments = c.commentText;
    s.marks = markIdBytes(c.markIds);
    return s;
}

FileSearchCriteria fromSettings(const FileSearchSettings& s) {
    FileSearchCriteria c;
    c.simpleMode = s.mode;
    c.nameMode = s.nameType;
    c.ignoreCase = s.caseSensitive;
    c.filesOnly = s.filesOnly;
    storeLE32(c.typeCode.data(), s.type);
    c.sizeMinKB = s.sizeMin;
    c.sizeMaxKB = s.sizeMax;
    c.volumeId = s.volume;
    c.startItemKey = int32_t(s.position);
    c.createdFrom = s.dateCreationMin;
    c.createdTo = s.dateCreationMax;
    c.modifiedFrom = s.dateModifMin;
    c.modifiedTo = s.dateModifMax;
    c.namePattern = pstringFromField(s.name.text);
    c.categoryPath = s.category.text;
    c.commentText = s.comments;
    c.markIds = markIdsFromBytes(s.marks);
    return c;
}

// A zero length gives an empty field. Otherwise the field is the length byte followed by the text.
std::string pstringField(const PString& text) {
    if (!text.length()) return {};
    return std::string(reinterpret_cast<const char*>(text.data()), text.storedSize());
}

PString pstringFromField(std::string_view field) {
    if (field.empty()) return {};
    // The length byte is limited to the bytes actually present. For example, "\x05abc" gives
    // min(5, 3) = 3 bytes, "abc".
    const size_t length = std::min<size_t>(uint8_t(field[0]), field.size() - 1);
    return PString(field.substr(1, length));
}

// An absent list stays absent, meaning no mark filter, which differs from an empty list. Each id
// becomes four little-endian bytes.
std::optional<std::vector<uint8_t>> markIdBytes(const std::optional<std::vector<uint32_t>>& ids) {
    if (!ids) return std::nullopt;
    std::vector<uint8_t> bytes(ids->size() * 4);
    for (size_t i = 0; i < ids->size(); ++i) storeLE32(&bytes[i * 4], (*ids)[i]);
    return bytes;
}

std::optional<std::vector<uint32_t>> markIdsFromBytes(
    const std::optional<std::vector<uint8_t>>& bytes) {
    if (!bytes) return std::nullopt;
    // Bytes past the last whole group of four are dropped: 10 bytes give 2 ids.
    std::vector<uint32_t> ids(bytes->size() / 4);
    for (size_t i = 0; i < ids.size(); ++i) ids[i] = loadLE32(bytes->data() + i * 4);
    return ids;
}

// Empty text gives 0, meaning no bound. The parsed value is divided by 86400 into days, so 172800
// gives day 2, and a negative result becomes day 0.
uint16_t dayCountFromTyped(std::string_view text, int64_t now) {
    if (text.empty()) return 0;
    const int64_t t = parseTypedDate(text, now);
    return clampDay(t >= 0 ? t / 86400 : 0);
}

// Only the leading digits count, and reading stops at the first other character: "12k" gives 12
// and "abc" gives 0. The value stops growing at 0xFFFFFFFF.
uint32_t kilobytesFromTyped(std::string_view text) {
    uint64_t value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') break;
        value = std::min<uint64_t>(value * 10 + uint64_t(ch - '0'), 0xFFFFFFFFu);
    }
    return uint32_t(value);
}

// Dots are skipped and at most four bytes are kept, with zeros after a shorter code. ".exe" gives
// "exe" followed by one zero.
std::array<uint8_t, 4> typeCodeFromTyped(std::string_view storedText) {
    std::array<uint8_t, 4> code{};
    size_t n = 0;
    for (char ch : storedText) {
        if (n == code.size()) break;
        if (ch != '.') code[n++] = uint8_t(ch);
    }
    return code;
}

FileSearchCriteria criteriaFromForm(const FileSearchForm& form, int64_t now) {
    FileSearchCriteria c;
    c.simpleMode = form.simpleMode;
    c.nameMode = form.nameMode;
    c.ignoreCase = form.ignoreCase;
    c.filesOnly = form.filesOnly;
    c.namePattern = PString(fitStoredText(toStoredText(form.pattern), PString::kMaxLength));
    if (!form.comment.empty())
        c.commentText = std::string(
            fitStoredText(toStoredText(form.comment), FileSearchCriteria::kMaxCommentBytes));
    c.modifiedFrom = dayCountFromTyped(form.modifiedFrom, now);
    c.modifiedTo = dayCountFromTyped(form.modifiedTo, now);
    c.createdFrom = dayCountFromTyped(form.createdFrom, now);
    c.createdTo = dayCountFromTyped(form.createdTo, now);
    c.sizeMinKB = kilobytesFromTyped(form.sizeMin);
    c.sizeMaxKB = kilobytesFromTyped(form.sizeMax);
    c.typeCode = typeCodeFromTyped(toStoredText(form.type));
    if (!form.tickedMarks.empty()) c.markIds = form.tickedMarks;
    // A selection sets the volume and start item and leaves the category empty, so the category
    // entry is ignored.
    if (form.inSelection) {
        c.volumeId = form.selectionVolumeId;
        c.startItemKey = form.selectionItemKey;
    } else {
        c.volumeId = form.volumeId;
        // The whole catalog is the empty text: the catalog root path would read back as
        // "without category" once a search has stored the lists' texts.
        if (form.categoryEntry == 1)
            c.categoryPath = std::string(kWithoutCategoryText);
        else if (form.categoryEntry >= 2)
            c.categoryPath = toStoredText(form.categoryPath);
    }
    return c;
}

// An empty pattern matches every name. A name in raw stored text is compared as UTF-8 after its
// marker is removed. A plain pattern is converted to UTF-8 for it.
bool NameMatches(std::string_view recordName, std::string_view pattern, uint8_t mode,
                 bool ignoreCase) {
    if (pattern.empty()) return true;
    const bool nameRaw = isRawStoredText(recordName);
    const bool patternRaw = isRawStoredText(pattern);
    std::string name, wanted;
    if (!nameRaw) {
        // Windows-1252 cannot hold the pattern: no plain name can contain it.
        if (patternRaw) return false;
        name = ignoreCase ? mapBytes(recordName, FoldChar) : std::string(recordName);
        wanted = ignoreCase ? mapBytes(pattern, FoldChar) : std::string(pattern);
    } else {
        const std::string_view utf8Name = recordName.substr(kRawTextMarker.size());
        const std::string utf8Pattern = patternRaw
                                            ? std::string(pattern.substr(kRawTextMarker.size()))
                                            : fromStoredText(pattern);
        // FoldChar works on Windows-1252 bytes; on UTF-8 only ASCII letters fold safely.
        name = ignoreCase ? mapBytes(utf8Name, foldAscii) : std::string(utf8Name);
        wanted = ignoreCase ? mapBytes(utf8Pattern, foldAscii) : utf8Pattern;
    }
    // This length check must come before modeMatches, which relies on it for the ends-with case.
    if (name.size() < wanted.size()) return false;
    return modeMatches(name, wanted, mode);
}

// An absent or empty comment matches everything. Otherwise the search is a substring search that
// ignores case on ASCII letters only.
bool CommentMatches(std::string_view comment, const std::optional<std::string>& commentText) {
    if (!commentText || commentText->empty()) return true;
    if (comment.size() < commentText->size()) return false;
    return mapBytes(comment, upperAscii).find(mapBytes(*commentText, upperAscii)) !=
           std::string::npos;
}

// An all-zero code means no type filter.
bool TypeMatches(const TypeCode& item, const std::array<uint8_t, 4>& typeCode) {
    return typeCode == std::array<uint8_t, 4>{} || item.chars == typeCode;
}

// Days before kDayNumberEpoch count as 0, and a bound of 0 is open. For example, with to = 100, a
// day of kDayNumberEpoch + 150 gives d = 150, which fails.
bool DateInRange(DayNumber day, uint16_t from, uint16_t to) {
    const uint32_t d = day > kDayNumberEpoch - 1 ? uint32_t(day - kDayNumberEpoch) : 0;
    if (from != 0 && d < from) return false;
    if (to != 0 && d > to) return false;
    return true;
}

bool SizeInRange(uint32_t storedSize, bool sizeInKb, uint32_t minKB, uint32_t maxKB) {
    // Sizes not already in kilobytes are divided down, which truncates: 2047 bytes counts as 1 KB.
    const uint32_t k = sizeInKb ? storedSize : storedSize / 1024;
    if (minKB != 0 && k < minKB) return false;
    if (maxKB != 0 && k > maxKB) return false;
    return true;
}

bool MarksMatch(const FileSearchCriteria& c, const MarkStore* marks, uint32_t volumeId,
                int32_t itemKey) {
    return MarksMatch(c.simpleMode != 0, c.markIds, marks, volumeId, itemKey);
}

// Simple mode, or no marks asked for, lets every item pass. When marks are asked for, a missing
// store fails, and the item must be linked to every listed mark.
bool MarksMatch(bool simpleMode, const std::optional<std::vector<uint32_t>>& markIds,
                const MarkStore* marks, uint32_t volumeId, int32_t itemKey) {
    if (simpleMode || !markIds || markIds->empty()) return true;
    if (!marks) return false;
    for (uint32_t id : *markIds)
        if (!marks->hasLink(int32_t(volumeId), itemKey, int32_t(id))) return false;
    return true;
}

}  // namespace orvanex
