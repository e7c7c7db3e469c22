/*
 * Implements the volume search: criteria packed into and read from a fixed little-endian block, a
 * job that tests catalogued volumes against them, the result list with its filter, sort and
 * export, and saved ".ovv" files. VolumeSearchJob::run walks catalog positions and calls
 * matches(), which checks category and name first and, unless simpleMode is set, the megabyte
 * ranges, drive kind, comment and marks. Each match is appended to a VolumeResultList, whose ids_
 * keep the order found while rows_ hold indices into ids_ that filtering and sorting rebuild. A
 * saved search writes the encoded block with the comment and marks as a head, then the found ids.
 */
#include "search/volume_search.h"

#include <algorithm>
#include <cstring>

#include "catalog/byte_order.h"
#include "catalog/catalog.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "search/file_search_criteria.h"
#include "search/file_search_job.h"

namespace orvanex {

namespace {

// Block offsets: written into files, never change them.
constexpr int kSimpleMode = 0;
constexpr int kNameMode = 1;
constexpr int kIgnoreCase = 2;
constexpr int kDriveKinds = 4;
constexpr int kSizeMin = 8;
constexpr int kSizeMax = 12;
constexpr int kFreeMin = 16;
constexpr int kFreeMax = 20;
constexpr int kUsedMin = 24;
constexpr int kUsedMax = 28;
constexpr int kNamePattern = 32;
constexpr int kCategoryPath = 293;

// Only ASCII a to z change; accented bytes of stored text stay as they are, so comment matching
// ignores case for ASCII letters only.
std::string upperAsciiText(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = char(ch - ('a' - 'A'));
    return out;
}

// Bounds are inclusive, and zero means no bound on that side: with low 10 and high 0, 9 fails
// while 10 and 5000 pass.
bool inRange(uint64_t value, uint32_t low, uint32_t high) {
    return !(low != 0 && value < low) && !(high != 0 && value > high);
}

// Text from a foreign-origin volume is converted from MacRoman for display; any other volume's
// text is returned unchanged.
std::string mapped(const VolumeRecord& v, std::string_view stored) {
    return v.origin() == vf::kOriginForeign ? macRomanForDisplay(stored) : std::string(stored);
}

// Clamped at zero when free space exceeds capacity, so the unsigned subtraction cannot wrap to a
// huge value.
uint64_t usedBytes(const VolumeRecord& v) {
    return v.capacity() > v.freeSpace() ? v.capacity() - v.freeSpace() : 0;
}

std::string megabyteText(uint64_t bytes) {
    return FormatSize64(megabytes(bytes), kGroupDigits) + "M";
}

std::string shownName(const VolumeRecord& v) {
    return displayCase(mapped(v, v.name().view()));
}

// Builds a Damaged load result carrying the reason; the search inside it stays
// default-constructed.
SavedVolumeSearchLoad damaged(std::string why) {
    SavedVolumeSearchLoad out;
    out.status = SavedSearchStatus::Damaged;
    out.error = std::move(why);
    return out;
}

}  // namespace

// Integer division by 2^20 rounds down: 1,572,864 bytes (1.5 MiB) gives 1, and anything under
// 1,048,576 bytes gives 0.
uint64_t megabytes(uint64_t bytes) {
    return bytes / 1'048'576;
}

// Returns a bit index, not a mask. A removable medium of at most 2,999,999 bytes (a 1,474,560-byte
// diskette, say) answers to bit 0; every other volume uses its drive type number as the index, so
// removable type 2 lands on bit 2.
uint32_t driveKindBitOf(const VolumeRecord& volume) {
    if (volume.driveType() == kDriveTypeRemovable && volume.capacity() <= kDisketteSearchMax)
        return 0;
    return volume.driveType();
}

// The icon limit is one byte above the search limit, so a removable volume of exactly 3,000,000
// bytes shows a diskette icon yet is searched under the removable bit.
bool showsDisketteIcon(const VolumeRecord& volume) {
    return volume.driveType() == kDriveTypeRemovable && volume.capacity() <= kDisketteIconMax;
}

// ---- Criteria ----------------------------------------------------------------------------

std::array<uint8_t, VolumeSearchCriteria::kBlockSize> VolumeSearchCriteria::encodeBlock() const {
    // Zero-initialised, so the unused byte 3 and the tails of both text fields are always zero;
    // this keeps the encoding deterministic, which operator== depends on.
    std::array<uint8_t, kBlockSize> b{};
    b[kSimpleMode] = simpleMode;
    b[kNameMode] = nameMode;
    b[kIgnoreCase] = ignoreCase;
    storeLE32(&b[kDriveKinds], driveKinds);
    storeLE32(&b[kSizeMin], sizeMinMB);
    storeLE32(&b[kSizeMax], sizeMaxMB);
    storeLE32(&b[kFreeMin], freeMinMB);
    storeLE32(&b[kFreeMax], freeMaxMB);
    storeLE32(&b[kUsedMin], usedMinMB);
    storeLE32(&b[kUsedMax], usedMaxMB);
    std::memcpy(&b[kNamePattern], namePattern.data(), namePattern.storedSize());
    // Cut to kFieldSize - 1 bytes so at least one zero terminator remains inside the 261-byte
    // field that starts at 293 and ends exactly at kBlockSize (293 + 261 = 554).
    const std::string_view category = fitStoredText(categoryPath, kFieldSize - 1);
    std::memcpy(&b[kCategoryPath], category.data(), category.size());
    return b;
}

// The caller must supply at least kBlockSize readable bytes; the comment and marks are not part of
// the block and are left untouched.
void VolumeSearchCriteria::decodeBlock(const uint8_t* b) {
    simpleMode = b[kSimpleMode];
    nameMode = b[kNameMode];
    ignoreCase = b[kIgnoreCase];
    driveKinds = loadLE32(b + kDriveKinds);
    sizeMinMB = loadLE32(b + kSizeMin);
    sizeMaxMB = loadLE32(b + kSizeMax);
    freeMinMB = loadLE32(b + kFreeMin);
    freeMaxMB = loadLE32(b + kFreeMax);
    usedMinMB = loadLE32(b + kUsedMin);
    usedMaxMB = loadLE32(b + kUsedMax);
    PString::parse(b + kNamePattern, kFieldSize, namePattern);
    const auto* category = reinterpret_cast<const char*>(b + kCategoryPath);
    // strnlen is bounded by the field size, so a field with no terminator still stops after 261
    // bytes instead of reading into the next memory.
    categoryPath.assign(category, strnlen(category, kFieldSize));
}

bool VolumeSearchCriteria::operator==(const VolumeSearchCriteria& o) const {
    // Compares encoded blocks, so two criteria whose category paths differ only beyond the 260
    // bytes the block keeps are equal.
    return encodeBlock() == o.encodeBlock() && commentText == o.commentText && markIds == o.markIds;
}

// Copies each field unchanged under its settings name; the category is cut the same way as in the
// block, so settings and a saved block hold the same text.
VolumeSearchSettings toSettings(const VolumeSearchCriteria& c) {
    VolumeSearchSettings s;
    s.mode = c.simpleMode;
    s.nameType = c.nameMode;
    s.caseSensitive = c.ignoreCase;
    s.type = c.driveKinds;
    s.sizeMin = c.sizeMinMB;
    s.sizeMax = c.sizeMaxMB;
    s.freeMin = c.freeMinMB;
    s.freeMax = c.freeMaxMB;
    s.usedMin = c.usedMinMB;
    s.usedMax = c.usedMaxMB;
    s.name.text = pstringField(c.namePattern);
    s.category.text =
        std::string(fitStoredText(c.categoryPath, VolumeSearchCriteria::kFieldSize - 1));
    s.comments = c.commentText;
    s.marks = markIdBytes(c.markIds);
    return s;
}

VolumeSearchCriteria fromSettings(const VolumeSearchSettings& s) {
    VolumeSearchCriteria c;
    c.simpleMode = s.mode;
    c.nameMode = s.nameType;
    c.ignoreCase = s.caseSensitive;
    c.driveKinds = s.type;
    c.sizeMinMB = s.sizeMin;
    c.sizeMaxMB = s.sizeMax;
    c.freeMinMB = s.freeMin;
    c.freeMaxMB = s.freeMax;
    c.usedMinMB = s.usedMin;
    c.usedMaxMB = s.usedMax;
    c.namePattern = pstringFromField(s.name.text);
    // Not cut here; the cut happens whenever the criteria are encoded or turned back into
    // settings.
    c.categoryPath = s.category.text;
    c.commentText = s.comments;
    c.markIds = markIdsFromBytes(s.marks);
    return c;
}

// ---- The job -----------------------------------------------------------------------------

VolumeSearchJob::VolumeSearchJob(Catalog& catalog, const MarkStore* marks,
                                 VolumeSearchCriteria criteria)
    : catalog_(catalog), marks_(marks), criteria_(std::move(criteria)) {}

// Catalog positions are 1-based and inclusive. With 8 volumes the third reports 3 * 100 / 8 = 37
// percent; with none, the loop never runs and no division happens.
void VolumeSearchJob::run(VolumeResultList& results, VolumeSearchProgress* progress) {
    const int32_t count = catalog_.volumeCount();
    for (int32_t i = 1; i <= count && !stopRequested(); ++i) {
        if (matches(i)) results.append(uint32_t(catalog_.descriptor(i).id()));
        // Progress is withheld once a stop is requested, so the last report never follows a
        // cancellation.
        if (progress && !stopRequested()) progress->progress(results.size(), int(i * 100 / count));
    }
    // Set on completion as well, so stopRequested() reports true once run has returned, whether it
    // finished or was stopped.
    stop_.store(1);
}

bool VolumeSearchJob::matches(int32_t position) const {
    const VolumeDescriptor& d = catalog_.descriptor(position);
    const VolumeRecord& v = d.record;
    const VolumeSearchCriteria& c = criteria_;
    // The category is the chosen one or lies inside it, as in the file search: a category
    // whose path merely contains the chosen text ("Photos anciennes") is another one.
    const std::filesystem::path category = d.category.lexically_normal();
    // WithoutCategory keeps only volumes filed directly at the catalog root; Category keeps the
    // chosen folder and everything below it, both sides compared after lexical normalisation.
    switch (categoryScope(c.categoryPath, catalog_.root())) {
        case CategoryScope::All: break;
        case CategoryScope::WithoutCategory:
            if (category != catalog_.root().lexically_normal()) return false;
            break;
        case CategoryScope::Category:
            if (!isInsideOrSame(
                    category,
                    std::filesystem::path(fromStoredText(c.categoryPath)).lexically_normal()))
                return false;
            break;
    }
    // A name that only repeats the label (the scanner's default) is tested as the list
    // shows it, "Data" for DATA.
    std::string name = mapped(v, v.name().view());
    if (mapped(v, v.label().view()) == name) name = displayCase(name);
    if (!NameMatches(name, c.namePattern.view(), c.nameMode, c.ignoreCase)) return false;
    // Simple mode accepts on category and name alone; ranges, drive kinds, comment and marks are
    // not looked at.
    if (c.simpleMode) return true;

    if (!inRange(megabytes(v.capacity()), c.sizeMinMB, c.sizeMaxMB)) return false;
    if (!inRange(megabytes(v.freeSpace()), c.freeMinMB, c.freeMaxMB)) return false;
    if (!inRange(megabytes(usedBytes(v)), c.usedMinMB, c.usedMaxMB)) return false;
    // Zero accepts every kind. The bit index is checked below 32 before shifting, so an odd drive
    // type cannot produce an undefined shift. With kDriveKindFixed | kDriveKindCdRom (0x28), drive
    // types 3 and 5 pass.
    if (c.driveKinds != 0) {
        const uint32_t bit = driveKindBitOf(v);
        if (bit >= 32 || !(c.driveKinds & (1u << bit))) return false;
    }
    // Tested after the cheap numeric checks because it may open a volume file.
    if (!commentMatches(v)) return false;
    // Reuses the file search's mark test by building criteria that carry only the mark ids.
    FileSearchCriteria marksOnly;
    marksOnly.markIds = c.markIds;
    return MarksMatch(marksOnly, marks_, uint32_t(v.identifier()), -1);
}

// Unlike the file search, no length shortcut: an empty criterion occurs in every comment.
bool VolumeSearchJob::commentMatches(const VolumeRecord& volume) const {
    // An absent or empty criterion accepts without opening anything. A volume with no comment
    // number, or whose file fails to open, is tested against empty text, so any non-empty
    // criterion rejects it.
    if (!criteria_.commentText || criteria_.commentText->empty()) return true;
    std::string comment;
    if (volume.commentNumber() != 0)
        if (auto reader = catalog_.openVolume(volume.identifier()))
            comment = reader->comment(volume.commentNumber()).value_or(std::string());
    return upperAsciiText(comment).find(upperAsciiText(*criteria_.commentText)) !=
           std::string::npos;
}

// ---- The list ----------------------------------------------------------------------------

std::string volumeColumnText(const VolumeRecord& v, int column) {
    // An unknown column yields an empty string.
    switch (column) {
        case VolumeResultList::kName: return shownName(v);
        case VolumeResultList::kSize: return megabyteText(v.capacity());
        case VolumeResultList::kFree: return megabyteText(v.freeSpace());
        case VolumeResultList::kUsed: return megabyteText(usedBytes(v));
        case VolumeResultList::kLabel: return mapped(v, v.label().view());
        default: return {};
    }
}

std::string volumeTextLine(const VolumeRecord& v) {
    // The name is case-adjusted but not MacRoman-mapped, and the label is written raw, so the line
    // stays in stored text.
    std::string line = displayCase(v.name().view());
    line += '\t';
    // A size under 1 MB leaves its field empty but keeps the tab: 500,000 bytes gives "",
    // 734,003,200 gives "700M". Free and used are always written, even as "0M".
    if (megabytes(v.capacity())) line += std::to_string(megabytes(v.capacity())) + "M";
    line += '\t' + std::to_string(megabytes(v.freeSpace())) + "M";
    line += '\t' + std::to_string(megabytes(usedBytes(v))) + "M";
    line += '\t' + v.label().str();
    return line + "\r\n";
}

// A new id becomes a row only while no filter is set, and always at the end, whatever the sort
// column; a filtered or sorted view needs rebuilding to show it in place.
void VolumeResultList::append(uint32_t id) {
    ids_.push_back(id);
    // Appended while no filter is set (a search starts from an empty list).
    if (filter_.empty()) rows_.push_back(ids_.size() - 1);
}

// The sort column and direction survive a clear.
void VolumeResultList::clear() {
    ids_.clear();
    rows_.clear();
    filter_.clear();
}

void VolumeResultList::clickColumn(int column, const VolumeLookup& volumes) {
    // Clicking the current column flips the direction; another column starts ascending.
    sortBy(column, column == column_ ? !ascending_ : true, volumes);
}

void VolumeResultList::sortBy(int column, bool ascending, const VolumeLookup& volumes) {
    column_ = column;
    ascending_ = ascending;
    // Rebuilding first gives sortRows the filtered set in found order to permute in place.
    rebuildRows(volumes);
    sortRows(volumes);
}

void VolumeResultList::unsort(const VolumeLookup& volumes) {
    // With column -1 sortRows returns at once, so rebuildRows alone leaves the found order.
    column_ = -1;
    ascending_ = true;
    rebuildRows(volumes);
}

void VolumeResultList::setFilter(std::string_view textUtf8, const VolumeLookup& volumes) {
    filter_ = std::string(textUtf8);
    rebuildRows(volumes);
    sortRows(volumes);
}

void VolumeResultList::rebuildRows(const VolumeLookup& volumes) {
    rows_.clear();
    for (size_t i = 0; i < ids_.size(); ++i) {
        // A missing lookup or a volume no longer found is filtered on an empty name.
        const VolumeRecord* v = volumes ? volumes(ids_[i]) : nullptr;
        const std::string name = v ? mapped(*v, v->name().view()) : std::string();
        if (filter_.empty() || nameContainsFilter(name, filter_)) rows_.push_back(i);
    }
}

void VolumeResultList::sortRows(const VolumeLookup& volumes) {
    // With no column or no lookup, rows keep whatever order rebuildRows gave them.
    if (column_ < 0 || !volumes) return;
    static const VolumeRecord kGone;
    auto record = [&](size_t row) -> const VolumeRecord& {
        const VolumeRecord* v = volumes(ids_[row]);
        // A vanished volume sorts as a default record, so the comparison always has something to
        // read.
        return v ? *v : kGone;
    };
    auto order = [](uint64_t a, uint64_t b) { return a < b ? -1 : (a > b ? 1 : 0); };
    auto compare = [&](const VolumeRecord& a, const VolumeRecord& b) -> int {
        switch (column_) {
            case kName: return compareIgnoringAsciiCase(shownName(a), shownName(b));
            case kSize: return order(a.capacity(), b.capacity());
            case kFree: return order(a.freeSpace(), b.freeSpace());
            case kUsed: return order(usedBytes(a), usedBytes(b));
            case kLabel:
                return compareIgnoringAsciiCase(mapped(a, a.label().view()),
                                                mapped(b, b.label().view()));
            default: return 0;
        }
    };
    // stable_sort with c > 0 for descending, rather than a reversed comparator, keeps equal keys
    // in found order in both directions.
    std::stable_sort(rows_.begin(), rows_.end(), [&](size_t x, size_t y) {
        const int c = compare(record(x), record(y));
        return ascending_ ? c < 0 : c > 0;
    });
}

// Writes the shown rows in their current order; rows whose volume the lookup no longer finds are
// skipped.
std::string volumeExportText(const VolumeResultList& list, const VolumeLookup& volumes, bool utf8) {
    std::string out;
    for (size_t i = 0; i < list.rowCount(); ++i) {
        const VolumeRecord* v = volumes ? volumes(list.row(i)) : nullptr;
        if (!v) continue;  // gone from the catalog: nothing left to write of it
        const std::string line = volumeTextLine(*v);
        if (!utf8) {
            out += line;
            continue;
        }
        // Each field on its own: a marked name must not swallow the tabs.
        size_t start = 0;
        for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            out += fromStoredText(std::string_view(line).substr(start, tab - start)) + '\t';
        // Every line ends with "\r\n", so size() - 2 drops it from the last field; it is added
        // back after conversion.
        out +=
            fromStoredText(std::string_view(line).substr(start, line.size() - 2 - start)) + "\r\n";
    }
    return out;
}

// ---- Saved volume searches ---------------------------------------------------------------

std::vector<uint8_t> encodeSavedVolumeSearch(const VolumeSearchCriteria& criteria,
                                             const std::vector<uint32_t>& results) {
    std::vector<uint8_t> out;
    const auto block = criteria.encodeBlock();
    // Head first (block, comment, marks), then the id list; decodeSavedVolumeSearch reads them in
    // the same order.
    encodeCriteriaHead(out, block, criteria.commentText, criteria.markIds);
    encodeIdResults(out, results);
    return out;
}

SavedVolumeSearchLoad decodeSavedVolumeSearch(std::span<const uint8_t> bytes) {
    ByteCursor in(bytes);
    SavedVolumeSearch s;
    CriteriaHead head;
    std::string error;
    // Any head error turns the whole load into Damaged with no partial criteria.
    if (!decodeCriteriaHead(in, VolumeSearchCriteria::kBlockSize, head, error))
        return damaged(error);
    // The block is decoded before the comment and marks are moved in, since decodeBlock leaves
    // those two alone.
    s.criteria.decodeBlock(head.block);
    s.criteria.commentText = std::move(head.comment);
    s.criteria.markIds = std::move(head.marks);
    if (!decodeIdResults(in, s.results, error)) return damaged(error);
    SavedVolumeSearchLoad out;
    out.status = SavedSearchStatus::Ok;
    out.search = std::move(s);
    return out;
}

SavedVolumeSearchLoad loadSavedVolumeSearch(const std::filesystem::path& file) {
    SavedVolumeSearchLoad out;
    std::vector<uint8_t> bytes;
    // A read failure keeps the status readSavedFile reported, with its error text, and skips
    // decoding.
    out.status = readSavedFile(file, bytes, out.error);
    if (out.status != SavedSearchStatus::Ok) return out;
    return decodeSavedVolumeSearch(bytes);
}

bool saveSavedVolumeSearch(const std::filesystem::path& file, const VolumeSearchCriteria& criteria,
                           const std::vector<uint32_t>& results, std::string* error) {
    // Returns the write result; the error text is filled only when a pointer is given.
    return writeSavedFile(file, encodeSavedVolumeSearch(criteria, results), error);
}

}  // namespace orvanex
