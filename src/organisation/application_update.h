// The update of the applications list from the catalog: every program record of the
// volumes scanned since a date, looked up by its description and company, added when new
// and replaced when a higher version turns up. Also the date box of the update's dialog,
// whose acceptance rules are kept here so that they can be tested without a window.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "organisation/applications.h"

namespace orvanex {

// ---- The date box ("##/##/####") ---------------------------------------------------------

inline constexpr std::string_view kUpdateDateMask = "##/##/####";
inline constexpr char kUpdateDateBlank = '_';

// What typing `typed` at `position` of the box enters, given the box's current text (ten
// characters, "_" where nothing was typed): the digit itself when the mask takes it there,
// the "/" of the mask at a separator whatever was typed, none when it is refused or past
// the end. The day's first digit is 0 to 3, its second 0 or 1 after a 3 and not 0 after a
// 0; the month's first digit 0 or 1, its second 0 to 2 after a 1 and not 0 after a 0.
std::optional<char> dateMaskEntry(std::string_view text, size_t position, char typed);

// The date of the box at 00:00 local time, in seconds since 1970: day, month and year read
// from their places (what is not typed counts as 0); a day of 0 becomes 2, a month of 0
// becomes 1, a year of 0 becomes 1970. An empty box gives 2 January 1970.
int64_t updateThreshold(std::string_view text);

// ---- The update --------------------------------------------------------------------------

// A program's version information as the update takes it.
struct ProgramVersion {
    uint32_t high = 0, low = 0;
    std::string company;      // stored text
    std::string description;  // stored text; empty when the program gives none
};

// Reads the version information of a catalogued program on its real volume.
class ProgramVersions {
  public:
    virtual ~ProgramVersions() = default;
    // `path` is the record's "L:\folder\file.exe" (stored text). None when the volume is
    // not in its drive now or the program has no version information.
    virtual std::optional<ProgramVersion> read(const VolumeRecord& volume,
                                               std::string_view path) = 0;
};

struct ApplicationUpdateOptions {
    int64_t since = 0;                    // volumes whose scan date is this or later
    ProgramVersions* versions = nullptr;  // none: every file version stays 0
    // Read between programs: non-zero ends the update after the current one.
    const std::atomic<int32_t>* stop = nullptr;
    // The display name of each volume as its walk begins.
    std::function<void(const std::string& name)> volumeStarted;
    // The position reached in the volume file, as a percentage of its size.
    std::function<void(int percent)> progress;
};

struct ApplicationUpdateResult {
    int32_t volumes = 0;  // volumes walked
    int32_t added = 0;
    int32_t replaced = 0;
    int32_t unreadable = 0;  // volumes skipped because their file could not be read
    bool stopped = false;
    // The new-versions list: positions of the watched records that a higher version
    // replaced, each once, in the order found.
    std::vector<int32_t> newVersions;
};

// Walks the volumes (a copy of the catalog's descriptors, so that the catalog itself is
// not touched from a worker) in their order. The list's own new-versions list (the
// scan's) is cleared; this update's is in the result.
ApplicationUpdateResult updateApplications(ApplicationList& list,
                                           const std::vector<VolumeDescriptor>& volumes,
                                           const ApplicationUpdateOptions& options);

// The catalog's descriptors, in catalog order, for updateApplications.
std::vector<VolumeDescriptor> catalogVolumes(const Catalog& catalog);

// The scan date of a volume: the time of its cataloguing, which is its identifier.
inline int64_t volumeScanTime(const VolumeRecord& volume) {
    return int64_t(volume.identifier());
}

}  // namespace orvanex
