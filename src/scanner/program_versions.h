// The version information of catalogued programs, read on their real volume: only while
// the drive the volume was scanned from holds that very volume, never asking for it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "organisation/application_update.h"
#include "scanner/drives.h"

namespace orvanex {

class MountedProgramVersions final : public ProgramVersions {
  public:
    explicit MountedProgramVersions(Drives& drives) : drives_(drives) {}
    std::optional<ProgramVersion> read(const VolumeRecord& volume, std::string_view path) override;

  private:
    // Whether the volume is in its drive is asked once per volume, not once per program.
    int32_t checkedVolume_ = 0;
    bool checked_ = false;
    std::optional<std::string> mountPoint_;
    Drives& drives_;
};

// The mount point of the drive `letter` when it holds `volume` now: a scanned folder's
// drive when it is there; another volume's drive when its label is the volume's (a label
// made from the file name without its ".CAT") and, when both are known, so is its serial
// number.
std::optional<std::string> driveHoldingVolume(Drives& drives, const VolumeRecord& volume,
                                              char letter);

// "L:\a\b.exe" below a mount point; none when a name could lead elsewhere ("..", or a
// "/" inside a name of a foreign volume).
std::optional<std::filesystem::path> pathBelowMount(const std::string& mountPoint,
                                                    std::string_view catalogPath);

}  // namespace orvanex
