// The criteria of the picture search and the test it makes on one document.
//
//   fixed block (610 bytes, little-endian, packed; written byte for byte into the picture
//   ".ovi" files, so no offset below may ever change):
//     0 simpleMode:u8  1 nameMode:u8  2 ignoreCase:u8  3 zero  4 anyFormat:u8
//     5 formatFlags:16 (one byte per box, kBox* order)  21 thumbnailOnly:u8  22 errorsOnly:u8
//     23 zero  24 widthMin:i32  28 widthMax:i32  32 heightMin  36 heightMax  40 depthMin
//     44 depthMax  48 xResMin  52 xResMax  56 yResMin  60 yResMax
//     64 createdFrom:u16  66 createdTo:u16  68 modifiedFrom:u16  70 modifiedTo:u16
//     72 sizeMinKB:u32  76 sizeMaxKB:u32  80 volumeId:u32  84 startItemKey:i32
//     88 namePattern:PString in 261 bytes  349 categoryPath:zero-terminated in 261 bytes
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/settings.h"
#include "catalog/volume_format.h"
#include "pictures/thumbnail.h"

namespace orvanex {

class MarkStore;
struct FileSearchCriteria;

// The format boxes, by their byte in `formatFlags`. Written into files: never renumber.
enum PictureFormatBox : int {
    kBoxBmp = 0,
    kBoxGif = 1,
    kBoxJpeg = 2,
    kBoxTiff = 3,
    kBoxPsd = 6,
    kBoxEps = 7,
    kBoxPcx = 8,
    kBoxPng = 9,
    kBoxPntg = 10,
    kBoxIlbm = 11,
    kBoxPict = 12,
    kBoxTarga = 13,
};
inline constexpr size_t kFormatFlagCount = 16;
// The twelve boxes in the order the "Type" tab shows them, with their texts.
struct FormatBoxText {
    PictureFormatBox box;
    std::string_view text;
};
inline constexpr std::array<FormatBoxText, 12> kFormatBoxes{{
    {kBoxBmp, "BMP"},
    {kBoxPcx, "PCX"},
    {kBoxJpeg, "JPEG"},
    {kBoxGif, "GIF"},
    {kBoxPng, "PNG"},
    {kBoxTarga, "TARGA"},
    {kBoxTiff, "TIFF"},
    {kBoxPsd, "PSD"},
    {kBoxEps, "EPS"},
    {kBoxPntg, "PNTG"},
    {kBoxIlbm, "ILBM"},
    {kBoxPict, "PICT"},
}};

// The box that governs a document's type code (reading order), -1 when the code names no
// picture. A code of three characters is taken with a space or a zero byte after it.
int formatBoxOf(const TypeCode& code);
// "BMP", "GIF"... for a box, empty for a byte that is no box.
std::string_view formatBoxText(int box);
// The box whose text is `word` without regard to ASCII case, -1 for none.
int formatBoxFromText(std::string_view word);

struct PictureSearchCriteria {
    static constexpr size_t kBlockSize = 610;
    static constexpr size_t kFieldSize = 261;
    // The comment is cut so that the ".ovi" header word (610 + comment + zero) fits 16 bits.
    static constexpr size_t kMaxCommentBytes = 65535 - kBlockSize - 1;

    uint8_t simpleMode = 0;
    uint8_t nameMode = 0;  // NameMatchMode
    uint8_t ignoreCase = 0;
    uint8_t anyFormat = 0;  // some box was ticked when the search started
    std::array<uint8_t, kFormatFlagCount> formatFlags{};
    uint8_t thumbnailOnly = 0;
    uint8_t errorsOnly = 0;
    // Picture-record bounds; 0: no bound.
    int32_t widthMin = 0, widthMax = 0;
    int32_t heightMin = 0, heightMax = 0;
    int32_t depthMin = 0, depthMax = 0;
    int32_t xResMin = 0, xResMax = 0;
    int32_t yResMin = 0, yResMax = 0;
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
    // Whether the picture record's own values are tested (step 4): a bound of width,
    // height, depth or resolution, or one of the two boxes. Resolution bounds count on
    // their own: a search for 300 dpi pictures that lists 72 dpi ones is no search.
    bool testsPictureRecord() const;
    // `anyFormat` as the search sets it when it starts: some box ticked.
    void noteFormats();

    bool operator==(const PictureSearchCriteria&) const;
};

// The fields the picture form shares with the file search form (name, place, sizes,
// dates, comment, marks), taken from criteria that form's rules made.
void takeSharedFields(PictureSearchCriteria& c, const FileSearchCriteria& form);

// "\searchPicture" values: each holds the bytes of its field.
PictureSearchSettings toSettings(const PictureSearchCriteria& c);
PictureSearchCriteria fromSettings(const PictureSearchSettings& s);

// What PictureMatches gives.
enum PictureMatch : int { kNotAPicture = 0, kPictureMiss = 1, kPictureFound = 2 };

// The document's picture record in its volume's thumbnail store: the header of its index
// entry (width, height, resolutions, status, depth, stored size); none when the store
// does not know the item.
using PictureRecordLookup = std::function<std::optional<ThumbnailHeader>(int32_t itemKey)>;

// One document record against the criteria. Lookups are made only when a test needs
// them: the picture record after the format and name tests, the comment last.
PictureMatch PictureMatches(const PictureSearchCriteria& c, const ItemRecord& document,
                            uint32_t volumeId, int32_t itemKey, const PictureRecordLookup& picture,
                            const MarkStore* marks,
                            const std::function<std::string()>& comment = nullptr);

}  // namespace orvanex
