// What the windows need of the machine: its drives, how files are opened, and the clock
// and pause of scans (tests shorten them).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "catalog/settings.h"
#include "platform/locate.h"
#include "scanner/drives.h"

namespace orvanex {

struct DesktopServices {
    DriveSystem& drives;
    Launcher& launcher;
    std::function<int64_t()> clock;  // null: the time of day
    std::chrono::milliseconds scanStartDelay{500};
};

// The drives with the letters remembered in the settings; letters handed out while it lives
// are remembered in turn.
class RememberedDrives {
  public:
    RememberedDrives(DriveSystem& system, Settings& settings)
        : settings_(settings),
          letters_(DriveLetterMap::parse(settings.driveLetters)),
          drives_(system, letters_) {}
    ~RememberedDrives() { settings_.driveLetters = letters_.serialize(); }
    RememberedDrives(const RememberedDrives&) = delete;
    RememberedDrives& operator=(const RememberedDrives&) = delete;
    Drives& operator*() { return drives_; }
    Drives* operator->() { return &drives_; }

  private:
    Settings& settings_;
    DriveLetterMap letters_;
    Drives drives_;
};

}  // namespace orvanex
