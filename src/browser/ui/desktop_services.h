// What the windows need of the machine: its drives, how files are opened, and the clock
// and pause of scans (tests shorten them).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/locate.h"
#include "scanner/drives.h"

namespace orvanex {

struct DesktopServices {
    DriveSystem& drives;
    Launcher& launcher;
    std::function<int64_t()> clock;  // null: the time of day
    std::chrono::milliseconds scanStartDelay{500};
};

}  // namespace orvanex
