/*
 * Maps document type codes to format boxes, turns criteria into and out of the fixed 610-byte
 * block and the settings record, and tests one document against the criteria. encodeBlock and
 * decodeBlock share the offset constants and the order given by bounds(), so the ten bounds land
 * at 24 + 4 × i both ways. The comment and the marks live outside the block: operator== compares
 * them apart. PictureMatches tests in a fixed order (format box, name, thumbnail record, then
 * dates, size, comment and marks), and most of these apply only in advanced mode.
 */
#include "search/picture_search_criteria.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "search/file_search_criteria.h"

namespace orvanex {

namespace {

// Block offsets: written into files, never change them.
constexpr int kSimpleMode = 0;
constexpr int kNameMode = 1;
constexpr int kIgnoreCase = 2;
constexpr int kAnyFormat = 4;
constexpr int kFormatFlags = 5;
constexpr int kThumbnailOnly = 21;
constexpr int kErrorsOnly = 22;
constexpr int kWidthMin = 24;  // then each bound pair, min first, 8 bytes apart
constexpr int kCreatedFrom = 64;
constexpr int kCreatedTo = 66;
constexpr int kModifiedFrom = 68;
constexpr int kModifiedTo = 70;
constexpr int kSizeMin = 72;
constexpr int kSizeMax = 76;
constexpr int kVolumeId = 80;
constexpr int kStartItemKey = 84;
constexpr int kNamePattern = 88;
constexpr int kCategoryPath = 349;

// The ten bounds in their order in the block.
template <typename Criteria>
auto bounds(Criteria& c) {
    // The order must match the block layout, because encodeBlock and decodeBlock place entry i at
    // 24 + 4 × i. For example, index 5 (depthMax) lands at 44. The template serves both the const
    // encode side and the mutable decode side.
    return std::array{&c.widthMin, &c.widthMax, &c.heightMin, &c.heightMax, &c.depthMin,
                      &c.depthMax, &c.xResMin,  &c.xResMax,   &c.yResMin,   &c.yResMax};
}

struct CodeBox {
    char code[5];
    PictureFormatBox box;
};
// Codes of three characters stand for the code followed by a space or a zero byte.
constexpr CodeBox kCodes[] = {
    {"BMP", kBoxBmp},   {"DIB", kBoxBmp},  {"GIFf", kBoxGif},  {"GIFF", kBoxGif},
    {"GIF", kBoxGif},   {"JPG", kBoxJpeg}, {"JPEG", kBoxJpeg}, {"JPE", kBoxJpeg},
    {"JFIF", kBoxJpeg}, {"JFI", kBoxJpeg}, {"TIFF", kBoxTiff}, {"TIF", kBoxTiff},
    {"PICT", kBoxPict}, {"PIC", kBoxPict}, {"PCT", kBoxPict},  {"EPSF", kBoxEps},
    {"EPS", kBoxEps},   {"MAC", kBoxPntg}, {"PNTG", kBoxPntg}, {"PNT", kBoxPntg},
    {"8BPS", kBoxPsd},  {"PSD", kBoxPsd},  {"PCX", kBoxPcx},   {"PNG", kBoxPng},
    {"ILBM", kBoxIlbm}, {"LBM", kBoxIlbm}, {"IFF", kBoxIlbm},  {"TGA", kBoxTarga},
};

// A bound of 0 means no bound. Once a bound is set, a value of 0 fails it. For example, min 300
// rejects both 72 and 0, while min 0 and max 0 accept anything, 0 included.
bool inBounds(int32_t value, int32_t min, int32_t max) {
    if (min != 0 && (value == 0 || value < min)) return false;
    if (max != 0 && (value == 0 || value > max)) return false;
    return true;
}

}  // namespace

// Entries are tried in table order, and the first one whose bytes match wins. The comparison is
// case-sensitive, which is why "GIFf" and "GIFF" both appear. A three-character entry also needs
// the fourth byte to be a space or a zero. So "GIF " and "JPE " match, but "GIFX" does not. "JPEG"
// fails "JPG" at its third byte and is then taken by the "JPEG" entry.
int formatBoxOf(const TypeCode& code) {
    const auto& c = code.chars;
    for (const CodeBox& entry : kCodes) {
        const size_t n = std::strlen(entry.code);
        if (std::memcmp(c.data(), entry.code, n) != 0) continue;
        if (n == 4 || c[3] == ' ' || c[3] == 0) return entry.box;
    }
    return -1;
}

// Bytes 4, 5, 14 and 15 name no box in kFormatBoxes, so they give an empty view.
std::string_view formatBoxText(int box) {
    for (const FormatBoxText& b : kFormatBoxes)
        if (b.box == box) return b.text;
    return {};
}

// Only the word's lowercase ASCII letters are raised; the table texts are already uppercase. So
// "jpeg" gives kBoxJpeg. "tga" gives -1, because the box's text is "TARGA".
int formatBoxFromText(std::string_view word) {
    for (const FormatBoxText& b : kFormatBoxes) {
        if (word.size() != b.text.size()) continue;
        bool same = true;
        for (size_t i = 0; i < word.size() && same; ++i) {
            const char w = (word[i] >= 'a' && word[i] <= 'z') ? char(word[i] - 32) : word[i];
            same = w == b.text[i];
        }
        if (same) return b.box;
    }
    return -1;
}

std::array<uint8_t, PictureSearchCriteria::kBlockSize> PictureSearchCriteria::encodeBlock() const {
    // The block starts zeroed, so the reserved bytes 3 and 23 and the unused tails of both text
    // fields are written as zeros.
    std::array<uint8_t, kBlockSize> b{};
    b[kSimpleMode] = simpleMode;
    b[kNameMode] = nameMode;
    b[kIgnoreCase] = ignoreCase;
    b[kAnyFormat] = anyFormat;
    std::copy(formatFlags.begin(), formatFlags.end(), b.begin() + kFormatFlags);
    b[kThumbnailOnly] = thumbnailOnly;
    b[kErrorsOnly] = errorsOnly;
    const auto values = bounds(*this);
    for (size_t i = 0; i < values.size(); ++i)
        storeLE32(&b[kWidthMin + 4 * i], uint32_t(*values[i]));
    storeLE16(&b[kCreatedFrom], createdFrom);
    storeLE16(&b[kCreatedTo], createdTo);
    storeLE16(&b[kModifiedFrom], modifiedFrom);
    storeLE16(&b[kModifiedTo], modifiedTo);
    storeLE32(&b[kSizeMin], sizeMinKB);
    storeLE32(&b[kSizeMax], sizeMaxKB);
    storeLE32(&b[kVolumeId], volumeId);
    // The default startItemKey of -1 is stored as 0xFFFFFFFF and reads back as -1.
    storeLE32(&b[kStartItemKey], uint32_t(startItemKey));
    std::memcpy(&b[kNamePattern], namePattern.data(), namePattern.storedSize());
    // The path is cut to 260 bytes, so the zeroed 261-byte field always keeps a trailing zero.
    const std::string_view category = fitStoredText(categoryPath, kFieldSize - 1);
    std::memcpy(&b[kCategoryPath], category.data(), category.size());
    return b;
}

// b must point at kBlockSize readable bytes. anyFormat is taken as stored, not recomputed from
// formatFlags.
void PictureSearchCriteria::decodeBlock(const uint8_t* b) {
    simpleMode = b[kSimpleMode];
    nameMode = b[kNameMode];
    ignoreCase = b[kIgnoreCase];
    anyFormat = b[kAnyFormat];
    std::copy(b + kFormatFlags, b + kFormatFlags + kFormatFlagCount, formatFlags.begin());
    thumbnailOnly = b[kThumbnailOnly];
    errorsOnly = b[kErrorsOnly];
    const auto values = bounds(*this);
    for (size_t i = 0; i < values.size(); ++i)
        *values[i] = int32_t(loadLE32(b + kWidthMin + 4 * i));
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
    const auto* category = reinterpret_cast<const char*>(b + kCategoryPath);
    // Bounded by 261 bytes, the scan stops at the block's end (349 + 261 = 610) even if no zero is
    // there.
    categoryPath.assign(category, strnlen(category, kFieldSize));
}

bool PictureSearchCriteria::testsPictureRecord() const {
    const auto values = bounds(*this);
    return errorsOnly || thumbnailOnly ||
           std::any_of(values.begin(), values.end(), [](auto* v) { return *v != 0; });
}

// Only the indexes listed in kFormatBoxes count. A stray nonzero byte at index 4, 5, 14 or 15
// leaves anyFormat at 0.
void PictureSearchCriteria::noteFormats() {
    anyFormat = 0;
    for (const FormatBoxText& b : kFormatBoxes)
        if (formatFlags[size_t(b.box)]) anyFormat = 1;
}

bool PictureSearchCriteria::operator==(const PictureSearchCriteria& o) const {
    // The blocks are compared rather than the fields. So any difference the encoding drops, such
    // as category text past 260 bytes, compares equal.
    return encodeBlock() == o.encodeBlock() && commentText == o.commentText && markIds == o.markIds;
}

// Bounds and the start key are copied bit for bit as unsigned values. The category is cut the way
// encodeBlock cuts it, so the settings and the block hold the same text.
PictureSearchSettings toSettings(const PictureSearchCriteria& c) {
    PictureSearchSettings s;
    s.mode = c.simpleMode;
    s.nameType = c.nameMode;
    s.caseSensitive = c.ignoreCase;
    s.onlyThumbnails = c.thumbnailOnly;
    s.errors = c.errorsOnly;
    s.types = c.formatFlags;
    s.wMin = uint32_t(c.widthMin);
    s.wMax = uint32_t(c.widthMax);
    s.hMin = uint32_t(c.heightMin);
    s.hMax = uint32_t(c.heightMax);
    s.bitDepthMin = uint32_t(c.depthMin);
    s.bitDepthMax = uint32_t(c.depthMax);
    s.xResMin = uint32_t(c.xResMin);
    s.xResMax = uint32_t(c.xResMax);
    s.yResMin = uint32_t(c.yResMin);
    s.yResMax = uint32_t(c.yResMax);
    s.sizeMin = c.sizeMinKB;
    s.sizeMax = c.sizeMaxKB;
    s.position = uint32_t(c.startItemKey);
    s.volume = c.volumeId;
    s.dateCreationMin = c.createdFrom;
    s.dateCreationMax = c.createdTo;
    s.dateModifMin = c.modifiedFrom;
    s.dateModifMax = c.modifiedTo;
    s.name.text = pstringField(c.namePattern);
    s.category.text =
        std::string(fitStoredText(c.categoryPath, PictureSearchCriteria::kFieldSize - 1));
    s.comments = c.commentText;
    s.marks = markIdBytes(c.markIds);
    return s;
}

PictureSearchCriteria fromSettings(const PictureSearchSettings& s) {
    PictureSearchCriteria c;
    c.simpleMode = s.mode;
    c.nameMode = s.nameType;
    c.ignoreCase = s.caseSensitive;
    c.thumbnailOnly = s.onlyThumbnails;
    c.errorsOnly = s.errors;
    c.formatFlags = s.types;
    // The settings carry no anyFormat byte, so it is rebuilt from the ticked boxes.
    c.noteFormats();
    c.widthMin = int32_t(s.wMin);
    c.widthMax = int32_t(s.wMax);
    c.heightMin = int32_t(s.hMin);
    c.heightMax = int32_t(s.hMax);
    c.depthMin = int32_t(s.bitDepthMin);
    c.depthMax = int32_t(s.bitDepthMax);
    c.xResMin = int32_t(s.xResMin);
    c.xResMax = int32_t(s.xResMax);
    c.yResMin = int32_t(s.yResMin);
    c.yResMax = int32_t(s.yResMax);
    c.sizeMinKB = s.sizeMin;
    c.sizeMaxKB = s.sizeMax;
    c.startItemKey = int32_t(s.position);
    c.volumeId = s.volume;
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

// kNotAPicture depends only on the type code, whatever the criteria ask; every other document
// gives kPictureMiss or kPictureFound. Example: in advanced mode with anyFormat set and only
// formatFlags[2] ticked, a "GIFf" document maps to box 1 and misses.
PictureMatch PictureMatches(const PictureSearchCriteria& c, const ItemRecord& document,
                            uint32_t volumeId, int32_t itemKey, const PictureRecordLookup& picture,
                            const MarkStore* marks, const std::function<std::string()>& comment) {
    const int box = formatBoxOf(document.type);
    if (box < 0) return kNotAPicture;
    const bool advanced = !c.simpleMode;
    bool ok = true;
    if (advanced && c.anyFormat) ok = c.formatFlags[size_t(box)] != 0;
    if (ok && c.namePattern.length())
        ok = NameMatches(document.name.view(), c.namePattern.view(), c.nameMode, c.ignoreCase);
    // A picture the thumbnail store does not know never matches, whatever is asked.
    if (ok) {
        // An empty lookup function counts the same as a store that does not know the item.
        const std::optional<ThumbnailHeader> h = picture ? picture(itemKey) : std::nullopt;
        ok = h.has_value();
        if (ok && advanced && c.testsPictureRecord()) {
            // errorsOnly adds the status test; the dimension bounds still apply after it.
            if (c.errorsOnly) ok = h->error() != 0;
            ok = ok && inBounds(h->width, c.widthMin, c.widthMax) &&
                 inBounds(h->height, c.heightMin, c.heightMax) &&
                 inBounds(h->depth, c.depthMin, c.depthMax) &&
                 inBounds(h->hres, c.xResMin, c.xResMax) && inBounds(h->vres, c.yResMin, c.yResMax);
            // This requires the stored record to be larger than the header alone.
            if (ok && c.thumbnailOnly) ok = h->size > int32_t(kThumbnailHeaderSize);
        }
    }
    // A comment criterion that is absent or empty passes without calling the comment function. A
    // null function is tested as an empty comment.
    if (ok && advanced) {
        ok = DateInRange(document.modified, c.modifiedFrom, c.modifiedTo) &&
             DateInRange(document.created, c.createdFrom, c.createdTo) &&
             SizeInRange(document.sizeField, document.sizeInKb(), c.sizeMinKB, c.sizeMaxKB) &&
             (!c.commentText || c.commentText->empty() ||
              CommentMatches(comment ? comment() : std::string(), c.commentText)) &&
             MarksMatch(false, c.markIds, marks, volumeId, itemKey);
    }
    return ok ? kPictureFound : kPictureMiss;
}

// The format boxes, the picture bounds, thumbnailOnly and errorsOnly are left as they were in c.
void takeSharedFields(PictureSearchCriteria& c, const FileSearchCriteria& f) {
    c.simpleMode = f.simpleMode;
    c.nameMode = f.nameMode;
    c.ignoreCase = f.ignoreCase;
    c.namePattern = f.namePattern;
    c.commentText = f.commentText;
    c.markIds = f.markIds;
    c.createdFrom = f.createdFrom;
    c.createdTo = f.createdTo;
    c.modifiedFrom = f.modifiedFrom;
    c.modifiedTo = f.modifiedTo;
    c.sizeMinKB = f.sizeMinKB;
    c.sizeMaxKB = f.sizeMaxKB;
    c.volumeId = f.volumeId;
    c.startItemKey = f.startItemKey;
    c.categoryPath = f.categoryPath;
}

}  // namespace orvanex
