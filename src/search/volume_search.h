// The volume search: catalogued volumes found from their catalog records, their result
// list, its texts, and the saved volume searches (".ovv").
//
//   fixed block (554 bytes, little-endian, packed; written byte for byte into ".ovv"
//   files, so no offset below may ever change):
//     0 simpleMode:u8  1 nameMode:u8  2 ignoreCase:u8  3 unused:u8  4 driveKinds:u32
//     8 sizeMinMB:u32  12 sizeMaxMB:u32  16 freeMinMB:u32  20 freeMaxMB:u32
//     24 usedMinMB:u32  28 usedMaxMB:u32
//     32 namePattern:PString in 261 bytes  293 categoryPath:zero-terminated in 261 bytes
//
//   ovv := head(block 554) marks ids           (the pieces of saved_file_parts.h)
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/settings.h"
#include "catalog/volume_format.h"
#include "search/file_search_criteria.h"
#include "search/found_item.h"
#include "search/saved_file_parts.h"

namespace orvanex {

class Catalog;
class MarkStore;

// Bits of `driveKinds`: the drive type of the volume record, except that a removable
// medium small enough to be a diskette has its own bit. Written into files.
enum DriveKindBit : uint32_t {
    kDriveKindDiskette = 1u << 0,
    kDriveKindRemovable = 1u << 2,
    kDriveKindFixed = 1u << 3,
    kDriveKindNetwork = 1u << 4,
    kDriveKindCdRom = 1u << 5,
};
inline constexpr uint8_t kDriveTypeRemovable = 2;
// The largest removable medium taken for a diskette by the search, and by the icon.
inline constexpr uint64_t kDisketteSearchMax = 2'999'999;
inline constexpr uint64_t kDisketteIconMax = 3'000'000;

// The bit of `driveKinds` a volume answers to (32 and over: none).
uint32_t driveKindBitOf(const VolumeRecord& volume);
bool showsDisketteIcon(const VolumeRecord& volume);

struct VolumeSearchCriteria {
    static constexpr size_t kBlockSize = 554;
    static constexpr size_t kFieldSize = 261;

    uint8_t simpleMode = 0;
    uint8_t nameMode = kNameContains;
    uint8_t ignoreCase = 0;
    uint32_t driveKinds = 0;  // 0: every kind
    uint32_t sizeMinMB = 0, sizeMaxMB = 0;
    uint32_t freeMinMB = 0, freeMaxMB = 0;
    uint32_t usedMinMB = 0, usedMaxMB = 0;
    PString namePattern;       // stored text
    std::string categoryPath;  // stored text; empty: whole catalog; "-": without category
    std::optional<std::string> commentText;
    std::optional<std::vector<uint32_t>> markIds;

    std::array<uint8_t, kBlockSize> encodeBlock() const;
    // Replaces the block's fields; the comment and the marks stay as they are.
    void decodeBlock(const uint8_t* block);
    bool operator==(const VolumeSearchCriteria&) const;
};

// "\searchVolume" values: each holds the bytes of its field.
VolumeSearchSettings toSettings(const VolumeSearchCriteria& c);
VolumeSearchCriteria fromSettings(const VolumeSearchSettings& s);

// Sizes in whole megabytes, rounded down, as the ranges and the columns read them.
uint64_t megabytes(uint64_t bytes);

class VolumeSearchProgress {
  public:
    virtual ~VolumeSearchProgress() = default;
    // "Eléments trouvés :" and the bar (volumes looked at × 100 / volumes).
    virtual void progress(size_t /*found*/, int /*percent*/) {}
};

// The result list: volume identifiers in the order found.
class VolumeResultList {
  public:
    enum Column { kName = 0, kSize, kFree, kUsed, kLabel };

    void append(uint32_t id);
    void clear();
    size_t size() const { return ids_.size(); }
    const std::vector<uint32_t>& ids() const { return ids_; }

    // ---- What is shown: the filtered volumes in the current order ----
    size_t rowCount() const { return rows_.size(); }
    uint32_t row(size_t i) const { return ids_[rows_[i]]; }
    void clickColumn(int column, const VolumeLookup& volumes);
    void sortBy(int column, bool ascending, const VolumeLookup& volumes);
    void unsort(const VolumeLookup& volumes);  // the order found
    int sortColumn() const { return column_; }
    bool ascending() const { return ascending_; }
    // "affiner" on the display name; a volume no longer in the catalog has an empty name.
    void setFilter(std::string_view textUtf8, const VolumeLookup& volumes);
    void clearFilter(const VolumeLookup& volumes) { setFilter({}, volumes); }
    const std::string& filter() const { return filter_; }

  private:
    void rebuildRows(const VolumeLookup& volumes);
    void sortRows(const VolumeLookup& volumes);

    std::vector<uint32_t> ids_;
    std::vector<size_t> rows_;
    int column_ = kName;  // -1: found order
    bool ascending_ = true;
    std::string filter_;
};

// Column contents (stored texts): "Nom", "Taille", "Libre", "Utilisé", "Nom du support".
std::string volumeColumnText(const VolumeRecord& volume, int column);
// One export line, CR LF included.
std::string volumeTextLine(const VolumeRecord& volume);

class VolumeSearchJob {
  public:
    // `marks` may be null when there is no mark criterion.
    VolumeSearchJob(Catalog& catalog, const MarkStore* marks, VolumeSearchCriteria criteria);

    // Appends every volume found (no limit). Reads the catalog records only; a volume file
    // is opened only for the comment of a volume that has one, when a comment is asked.
    void run(VolumeResultList& results, VolumeSearchProgress* progress = nullptr);
    void requestStop() { stop_.store(1); }
    bool stopRequested() const { return stop_.load() != 0; }

  private:
    bool matches(int32_t position) const;
    bool commentMatches(const VolumeRecord& volume) const;

    Catalog& catalog_;
    const MarkStore* marks_;
    VolumeSearchCriteria criteria_;
    std::atomic<int32_t> stop_{0};
};

// ---- Saved volume searches ----
inline constexpr std::string_view kSavedVolumeSearchName = "Recherche de volumes.ovv";
inline constexpr std::string_view kSavedVolumeSearchFilter =
    "Recherches de volumes (*.ovv)|*.ovv||";
inline constexpr std::string_view kSavedVolumeSearchExtension = "OVV";

struct SavedVolumeSearch {
    VolumeSearchCriteria criteria;
    std::vector<uint32_t> results;
};
struct SavedVolumeSearchLoad {
    SavedSearchStatus status = SavedSearchStatus::CannotOpen;
    std::string error;  // one line, English, for the command line
    SavedVolumeSearch search;
};

std::vector<uint8_t> encodeSavedVolumeSearch(const VolumeSearchCriteria& criteria,
                                             const std::vector<uint32_t>& results);
SavedVolumeSearchLoad decodeSavedVolumeSearch(std::span<const uint8_t> bytes);
SavedVolumeSearchLoad loadSavedVolumeSearch(const std::filesystem::path& file);
bool saveSavedVolumeSearch(const std::filesystem::path& file, const VolumeSearchCriteria& criteria,
                           const std::vector<uint32_t>& results, std::string* error = nullptr);

// The export: one line per row shown, in the list's order.
std::string volumeExportText(const VolumeResultList& list, const VolumeLookup& volumes, bool utf8);

}  // namespace orvanex
