// The picture pass: after a volume is catalogued (or on the picture window's update), the
// thumbnails of its pictures are made, or taken again from the store that held them, and
// written into a new store that replaces the old one. The worker's logic, without any
// window: the progress dialog and the command line show what it reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "pictures/thumbnail.h"

namespace orvanex {

// What the pass tells whoever shows it, from its worker thread; every member may be left
// empty. Texts are as stored in the volume file (decode them to show them). A window
// forwards them to its own thread; nothing here waits for the display.
struct PictureScanProgress {
    std::function<void(const std::string& volumeName)> volume;  // 1074
    std::function<void(uint32_t pictures)> total;               // 1075
    // 1071 the path, 1072 the size text ("12 K"), 1073 the type code's text.
    std::function<void(const std::string& path, const std::string& size, const std::string& type)>
        file;
    std::function<void(int percent)> fileBar;                    // 1078
    std::function<void(uint32_t written, int percent)> written;  // 1076, bar 1077
    // The name of the picture whose preview comes next, then the preview itself (an
    // uncompressed thumbnail, sent only while the preview is wanted).
    std::function<void(const std::string& name)> previewName;
    std::function<void(ThumbnailImage image)> preview;
};

// What the dialog shares with the worker: the Stop button sets `cancel`, the preview box
// sets `preview`; the worker reads both between pictures.
struct PictureScanControl {
    std::atomic<int32_t> cancel{0};
    std::atomic<bool> preview{true};
};

// A pass as the windows run it: the dialog gives its reports and its controls, runs this on
// a worker thread and closes when it returns; the command line calls it in place.
using PictureScanWork = std::function<void(const PictureScanProgress&, PictureScanControl&)>;

}  // namespace orvanex
