// The picture pass: after a volume is catalogued (or on the picture window's update), the
// thumbnails of its pictures are made, or taken again from the store that held them, and
// written into a new store that replaces the old one. The worker's logic, without any
// window: the progress dialog and the command line show what it reports.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/settings.h"
#include "catalog/volume_format.h"
#include "pictures/thumbnail.h"
#include "pictures/thumbnail_store.h"
#include "scanner/crash_recovery.h"
#include "scanner/scan_driver.h"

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

// The thumbnail edge of a ThumbnailSize index (0 to 7: 48, 64, 96, 128, 192, 256, 384, 512
// pixels); an index past the table gives the first size.
int32_t thumbnailPixels(uint32_t sizeIndex);
// The index of an edge of that table; none for any other number.
std::optional<uint32_t> thumbnailSizeIndex(int32_t pixels);

// A picture of the volume that is being catalogued again, with what its old store holds
// for it: a new item with the same attributes takes that thumbnail instead of being read.
struct OldItem {
    int32_t itemKey = 0;  // in the old volume
    uint32_t offset = 0;  // of the payload in the old store
    ThumbnailHeader header{0};
    ItemRecord record;
};
struct OldItemList {
    int32_t volume = 0;
    // The old store's file and folder: the old volume leaves the catalog before the pass.
    std::filesystem::path folder;
    std::filesystem::path store;
    std::vector<OldItem> items;
};

// The old volume's pictures with a thumbnail in its store, in index order; none when the
// catalog has no such volume or no store for it. `betweenEntries` is called after each
// entry (a window processes its events there).
std::optional<OldItemList> buildOldItemList(Catalog& catalog, ThumbnailStores& stores,
                                            int32_t oldVolume,
                                            const std::function<void()>& betweenEntries = {});

// Turns a catalog path ("L:\a\b.jpg", stored text) into the file to read; none when its
// drive is not there.
using PictureLocator = std::function<std::optional<std::filesystem::path>(std::string_view)>;

struct PictureScanOptions {
    std::array<uint8_t, 16> pictureTypes{};  // the PictureTypes setting
    int32_t maximumSize = 48;                // thumbnailPixels(ThumbnailSize)
    std::filesystem::path marker;            // errorMarkerPath()
    PictureLocator locate;
    // The pause before the walk, for a window to be up first; nothing waits for a terminal.
    std::chrono::milliseconds startDelay{0};
};

struct PictureScanResult {
    bool loaded = false;     // the volume file could be read
    uint32_t pictures = 0;   // counted
    uint32_t records = 0;    // written
    uint32_t reused = 0;     // taken from an earlier store
    uint32_t decoded = 0;    // read by a picture reader
    bool stopped = false;    // the cancel flag ended the walk
    bool installed = false;  // the new store is the volume's
    std::string store;       // its name, stored text
};

// The worker of the pass over `volume`. `oldVolume` is the volume it replaces (its own
// identifier for an update, none for a new volume); `old` the list buildOldItemList made
// for a replacement. Reads `control` between pictures; reports through `progress`.
PictureScanResult runPictureScan(Catalog& catalog, ThumbnailStores& stores,
                                 const VolumeDescriptor& volume, std::optional<int32_t> oldVolume,
                                 std::optional<OldItemList> old, const PictureScanOptions& options,
                                 const PictureScanProgress& progress, PictureScanControl& control);

// The pass as the scan driver, the picture window's update and the start-up recovery ask
// for it, on the objects of one catalog. How a pass is shown is given: the command line
// calls the work in place, the windows run it behind the progress dialog.
class PictureScanRunner final : public PicturePass, public PictureResume {
  public:
    using Show = std::function<void(PictureScanWork)>;
    PictureScanRunner(Catalog& catalog, ThumbnailStores& stores, const Settings& settings,
                      PictureLocator locate, Show show, std::filesystem::path marker);

    // PicturePass: the old item list of the volume a scan replaces, then the pass.
    void prepareReplacement(int32_t oldVolume) override;
    void run(const VolumeDescriptor& volume, std::optional<int32_t> oldVolume) override;
    // The picture window's update: the pass on a catalogued volume, reusing by item key.
    void update(int32_t volume);
    // PictureResume: the temporary store a killed pass left for the marker's volume takes
    // the marker's counts and becomes the volume's store; resume() runs the update.
    bool prepareResume(const VolumeDescriptor& volume, const ErrorMarker& marker) override;
    void resume(const VolumeDescriptor& volume) override;

    // Called between the entries of buildOldItemList.
    void setBetweenEntries(std::function<void()> f) { betweenEntries_ = std::move(f); }
    void setStartDelay(std::chrono::milliseconds d) { startDelay_ = d; }
    // Replaces the settings' maximum size and picture types (the command line's options).
    void setMaximumSize(int32_t pixels) { maximumSize_ = pixels; }
    void setPictureTypes(const std::array<uint8_t, 16>& types) { pictureTypes_ = types; }
    // What the last pass did; none before the first.
    const std::optional<PictureScanResult>& lastResult() const { return last_; }

  private:
    PictureScanOptions options() const;

    Catalog& catalog_;
    ThumbnailStores& stores_;
    const Settings& settings_;
    PictureLocator locate_;
    Show show_;
    std::filesystem::path marker_;
    std::optional<OldItemList> old_;
    std::function<void()> betweenEntries_;
    std::chrono::milliseconds startDelay_{0};
    std::optional<int32_t> maximumSize_;
    std::optional<std::array<uint8_t, 16>> pictureTypes_;
    std::optional<PictureScanResult> last_;
};

}  // namespace orvanex
