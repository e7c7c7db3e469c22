// The duplicate search: files of a set of volumes that share a name (and, as asked, a size
// and a modification day), compared volume pair by volume pair on sorted per-volume
// indexes kept in temporary files for the length of one search.
//
//   settings block (272 bytes, little-endian, packed; written byte for byte into ".ovd"
//   files, so no offset below may ever change):
//     0 onlyApplications:u8  1 compareSize:u8  2 compareDate:u8  3 autoExport:u8
//     4 volumeId:u32  8 groupIndex:i16  10 groupPath:PString in 261 bytes  271 zero:u8
//
//   index file := 4n:u32 itemKey:u32 * n        (an LeOffsetIndex written sized)
//   ovd        := block(272) items               (items as in saved_file_parts.h)
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/record_list.h"
#include "catalog/settings.h"
#include "catalog/volume_format.h"
#include "search/found_item.h"
#include "search/saved_file_parts.h"

namespace orvanex {

class Catalog;
class VolumeReader;

inline constexpr std::string_view kDuplicateExportName = "Doublons.txt";

struct DuplicateSettings {
    static constexpr size_t kBlockSize = 272;

    uint8_t onlyApplications = 0;
    uint8_t compareSize = 0;
    uint8_t compareDate = 0;
    uint8_t autoExport = 0;
    uint32_t volumeId = 0;   // the only volume compared with itself; 0: every volume
    int16_t groupIndex = 0;  // the group list's entry; 0 or below: every volume
    PString groupPath;       // stored text of the group's folder path

    std::array<uint8_t, kBlockSize> encodeBlock() const;
    void decodeBlock(const uint8_t* block);
    bool operator==(const DuplicateSettings&) const;
};

// "\searchDuplicate" values: each holds the bytes of its field.
DuplicateSearchSettings toSettings(const DuplicateSettings& s);
DuplicateSettings fromSettings(const DuplicateSearchSettings& s);

// What the comparison reads of a file: its size in bytes, its modification day and its name.
struct DuplicateKey {
    uint64_t size = 0;
    int32_t modifiedDay = 0;  // days since 1970; 0: none
    std::string_view name;    // stored text
};
DuplicateKey duplicateKey(const ItemRecord& record);
DuplicateKey duplicateKey(const FoundItem& item);
// Negative, zero or positive: the sizes when compared, then the days when compared, then
// the names without regard to case and accents. Zero: duplicates.
int CompareDuplicates(const DuplicateKey& a, const DuplicateKey& b, const DuplicateSettings& s);

// Files with a type code; with `onlyApplications`, "EXE", "APPL" or "COM" in reading order
// (the same for every origin, so a Mac OS application takes part too).
bool entersDuplicateIndex(uint8_t kind, const TypeCode& type, bool onlyApplications);

// The index of one volume: the keys of the files that take part, in CompareDuplicates
// order (ties in file order). Built by one walk, then sorted once.
LeOffsetIndex buildDuplicateIndex(const VolumeReader& reader, const DuplicateSettings& s,
                                  const std::atomic<int32_t>* stop = nullptr,
                                  const std::function<void(int)>& percent = nullptr);

// Groups of a list of duplicates: equal keys share a group, numbered from 1 in the order
// their first member (the head) comes.
struct DuplicateRole {
    size_t group = 0;
    bool head = false;
};
std::vector<DuplicateRole> duplicateGroups(const std::vector<FoundItem>& items,
                                           const DuplicateSettings& s);

class DuplicateProgress {
  public:
    virtual ~DuplicateProgress() = default;
    // "Analyse du volume :" and "... et du volume :" (display names, foreign ones mapped).
    virtual void pair(std::string_view /*first*/, std::string_view /*second*/) {}
    virtual void pairs(int /*percent*/) {}
    virtual void index(int /*percent*/) {}  // "Création index :"
    virtual void found(size_t /*count*/) {}
};

// Every bar is a × 100 / b (100 when b is 0); values past 2 047 999 are first divided by
// 10 240 so that the product stays in 32 bits.
int progressPercent(uint64_t a, uint64_t b);

class DuplicateJob {
  public:
    // `exportLine`, when given, receives the text line of each item as it is added (the
    // automatic export, whose file the window chose before the job started).
    DuplicateJob(Catalog& catalog, DuplicateSettings settings,
                 std::function<void(std::string_view line)> exportLine = nullptr);

    // Appends the duplicates (at most 2500). The index files live in a private folder made
    // for this run and removed when it ends, however it ends.
    void run(ItemResultList& results, DuplicateProgress* progress = nullptr);
    void requestStop() { stop_.store(1); }
    bool stopRequested() const { return stop_.load() != 0; }
    // The limit was reached: the owner shows kTooManyFoundMessage.
    bool limitReached() const { return limitReached_; }
    const std::vector<uint32_t>& unreadVolumes() const { return unreadVolumes_; }
    // Where the index files were kept (empty before the run): gone after it.
    const std::filesystem::path& indexFolder() const { return indexFolder_; }

  private:
    class Run;

    Catalog& catalog_;
    DuplicateSettings settings_;
    std::function<void(std::string_view)> exportLine_;
    std::atomic<int32_t> stop_{0};
    bool limitReached_ = false;
    std::vector<uint32_t> unreadVolumes_;
    std::filesystem::path indexFolder_;
};

// The name of volume position i's index file: "OV000000.TMP" with i in seven digits
// from the second character.
std::string duplicateIndexFileName(int32_t position);

// ---- Saved duplicate searches (".ovd") ----
inline constexpr std::string_view kSavedDuplicatesName = "Doublons.ovd";
inline constexpr std::string_view kSavedDuplicatesFilter = "Recherches de doublons (*.ovd)|*.ovd||";
inline constexpr std::string_view kSavedDuplicatesExtension = "OVD";

struct SavedDuplicatesLoad {
    SavedSearchStatus status = SavedSearchStatus::CannotOpen;
    std::string error;
    DuplicateSettings settings;
    std::vector<FoundItem> results;
};
std::vector<uint8_t> encodeSavedDuplicates(const DuplicateSettings& settings,
                                           const std::vector<FoundItem>& results);
SavedDuplicatesLoad decodeSavedDuplicates(std::span<const uint8_t> bytes);
SavedDuplicatesLoad loadSavedDuplicates(const std::filesystem::path& file);
bool saveSavedDuplicates(const std::filesystem::path& file, const DuplicateSettings& settings,
                         const std::vector<FoundItem>& results, std::string* error = nullptr);

}  // namespace orvanex
