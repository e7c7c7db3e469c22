// The criteria of the file search and the tests every search makes on an item.
//
//   fixed block (554 bytes, little-endian, packed; written byte for byte into ".ovf"
//   files, so no offset below may ever change):
//     0 simpleMode:u8  1 nameMode:u8  2 ignoreCase:u8  3 filesOnly:u8  4 typeCode:4
//     8 createdFrom:u16  10 createdTo:u16  12 modifiedFrom:u16  14 modifiedTo:u16
//     16 sizeMinKB:u32  20 sizeMaxKB:u32  24 volumeId:u32  28 startItemKey:i32
//     32 namePattern:PString in 261 bytes  293 categoryPath:zero-terminated in 261 bytes
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/settings.h"

namespace orvanex {

class MarkStore;

// The entries of the mode list, in this order: the values are written into files.
enum NameMatchMode : uint8_t {
    kNameContains = 0,
    kNameEquals = 1,
    kNameStartsWith = 2,
    kNameEndsWith = 3,
    kNameAllWords = 4,
    kNameAnyWord = 5,
};
inline constexpr int kNameMatchModeCount = 6;

// What the category scope text means once a search has set it (the list entries' texts,
// UTF-8 here; the criteria hold them as stored text).
inline constexpr std::string_view kAllCategoriesText = "*** Toutes les catégories";
inline constexpr std::string_view kWithoutCategoryText = "-";

struct FileSearchCriteria {
    static constexpr size_t kBlockSize = 554;
    static constexpr size_t kFieldSize = 261;
    // The comment is cut so that the ".ovf" header word (554 + comment + zero) fits 16 bits.
    static constexpr size_t kMaxCommentBytes = 65535 - kBlockSize - 1;

    uint8_t simpleMode = 0;
    uint8_t nameMode = kNameContains;
    uint8_t ignoreCase = 0;
    uint8_t filesOnly = 0;
    std::array<uint8_t, 4> typeCode{};          // reading order; all zero: no type criterion
    uint16_t createdFrom = 0, createdTo = 0;    // days since 1970-01-01; 0: no bound
    uint16_t modifiedFrom = 0, modifiedTo = 0;  // same
    uint32_t sizeMinKB = 0, sizeMaxKB = 0;      // 0: no bound
    uint32_t volumeId = 0;                      // 0: every volume
    int32_t startItemKey = -1;                  // -1: whole volumes
    PString namePattern;                        // stored text
    std::string categoryPath;                   // stored text, at most 260 bytes
    std::optional<std::string> commentText;     // stored text; absent: no comment criterion
    std::optional<std::vector<uint32_t>> markIds;

    std::array<uint8_t, kBlockSize> encodeBlock() const;
    // Replaces the block's fields; the comment and the marks stay as they are.
    void decodeBlock(const uint8_t* block);
    // Any criterion of the advanced tab that leaves folders out (type, dates, sizes).
    bool hasFileOnlyCriterion() const;

    bool operator==(const FileSearchCriteria&) const;
};

// "\searchFile" values: each holds the bytes of its field.
FileSearchSettings toSettings(const FileSearchCriteria& c);
FileSearchCriteria fromSettings(const FileSearchSettings& s);

// What the searches keep alike in the settings: a PString value ("Name", the duplicates'
// "Category") holds the field as it is, its length byte then its characters (empty when
// the text is), and "Marks" the mark identifiers, 4 bytes each.
std::string pstringField(const PString& text);
PString pstringFromField(std::string_view field);
std::optional<std::vector<uint8_t>> markIdBytes(const std::optional<std::vector<uint32_t>>& ids);
std::optional<std::vector<uint32_t>> markIdsFromBytes(
    const std::optional<std::vector<uint8_t>>& bytes);

// What the search form holds when "Rechercher" is pressed (texts as typed, UTF-8).
struct FileSearchForm {
    bool simpleMode = false;
    uint8_t nameMode = kNameContains;
    bool ignoreCase = false;
    bool filesOnly = false;
    std::string pattern, type, sizeMin, sizeMax;
    std::string modifiedFrom, modifiedTo, createdFrom, createdTo;
    std::string comment;
    std::vector<uint32_t> tickedMarks;
    // Scope: the browser's element when `inSelection`, else the two lists.
    bool inSelection = false;
    uint32_t selectionVolumeId = 0;
    int32_t selectionItemKey = -1;  // -1: the volume itself
    uint32_t volumeId = 0;          // 0: "*** Tous les volumes"
    // The category list: 0 the whole catalog, 1 "*** Volumes sans catégorie", else a
    // category given by its path.
    int categoryEntry = 0;
    std::string categoryPath;  // UTF-8, for categoryEntry >= 2
};

// The form's rules that turn its fields into criteria; `now` fills missing date parts.
FileSearchCriteria criteriaFromForm(const FileSearchForm& form, int64_t now);
// Date fields: empty gives 0, else the day count of the typed date (23:00 local).
uint16_t dayCountFromTyped(std::string_view text, int64_t now);
// Size fields: the leading decimal digits as kilobytes (saturated), else 0.
uint32_t kilobytesFromTyped(std::string_view text);
// Type field: the first four characters other than "." in order, no case change.
std::array<uint8_t, 4> typeCodeFromTyped(std::string_view storedText);

// ---- The tests ----------------------------------------------------------------------------
// Names and patterns are stored texts. A name stored behind the UTF-8 marker is tested on
// its UTF-8 bytes (the marker left out) against the pattern's UTF-8, folding ASCII letters
// only; a pattern that Windows-1252 cannot hold finds only such names.
bool NameMatches(std::string_view recordName, std::string_view pattern, uint8_t mode,
                 bool ignoreCase);
bool CommentMatches(std::string_view comment, const std::optional<std::string>& commentText);
bool TypeMatches(const TypeCode& item, const std::array<uint8_t, 4>& typeCode);
// `day` is the stored DayNumber; the bounds are day counts since 1970 (0: none).
bool DateInRange(DayNumber day, uint16_t from, uint16_t to);
bool SizeInRange(uint32_t storedSize, bool sizeInKb, uint32_t minKB, uint32_t maxKB);
bool MarksMatch(const FileSearchCriteria& c, const MarkStore* marks, uint32_t volumeId,
                int32_t itemKey);
// The same test for any search's mode and mark list.
bool MarksMatch(bool simpleMode, const std::optional<std::vector<uint32_t>>& markIds,
                const MarkStore* marks, uint32_t volumeId, int32_t itemKey);

}  // namespace orvanex
