// The picture search over the catalog: the documents of each volume in scope that its
// thumbnail store knows, tested one by one against the picture criteria.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "search/picture_search_criteria.h"

namespace orvanex {

class Catalog;
class MarkStore;
class ThumbnailStores;

inline constexpr std::string_view kPictureSearchCaption = "Recherche d'images...";

// One found picture: the 8-byte pair the result list and the saved file hold.
struct FoundPicture {
    uint32_t volumeId = 0;
    int32_t itemKey = 0;
    bool operator==(const FoundPicture&) const = default;
};

// What the walk shows while it runs. It runs on the caller's thread: a window pumps its
// events from these calls, and "Stop" calls requestStop.
class PictureSearchProgress {
  public:
    virtual ~PictureSearchProgress() = default;
    // "Analyse du volume :", the volume's display name (foreign names mapped).
    virtual void volumeStarted(std::string_view /*displayName*/) {}
    // After each picture met: the found count and the bar (0..100).
    virtual void progress(size_t /*found*/, int /*percent*/) {}
};

class PictureSearchWalk {
  public:
    // `searchMasked` is the display setting `Masked`, as for the file search: when false,
    // masked items and all below them are not found. `marks` may be null when there is no
    // mark criterion.
    PictureSearchWalk(Catalog& catalog, ThumbnailStores& stores, const MarkStore* marks,
                      PictureSearchCriteria criteria, bool searchMasked);

    // Appends every match to `results`: there is no limit. Runs to the end or until
    // requestStop; it never sleeps.
    void run(std::vector<FoundPicture>& results, PictureSearchProgress* progress = nullptr);
    void requestStop() { stop_.store(1); }
    bool stopRequested() const { return stop_.load() != 0; }

    // The sum of the picture counts of the scope's stores, and the pictures met so far.
    uint64_t total() const { return total_; }
    uint64_t examined() const { return examined_; }
    // Volumes of the scope whose file could not be read, and those whose store did not
    // read whole (both skipped, as the window does; the command line says so).
    const std::vector<uint32_t>& unreadVolumes() const { return unreadVolumes_; }
    const std::vector<uint32_t>& damagedStores() const { return damagedStores_; }

  private:
    void searchVolume(int32_t position, std::vector<FoundPicture>& results);

    Catalog& catalog_;
    ThumbnailStores& stores_;
    const MarkStore* marks_;
    PictureSearchCriteria criteria_;
    bool searchMasked_;
    PictureSearchProgress* progress_ = nullptr;
    std::atomic<int32_t> stop_{0};
    uint64_t total_ = 0;
    uint64_t examined_ = 0;
    std::vector<uint32_t> unreadVolumes_;
    std::vector<uint32_t> damagedStores_;
};

// The bar's position: count × 100 / total with the scaling of every search bar, 100 for a
// total of 0, and never past 100 (a store's count may lag behind its volume).
int pictureSearchPercent(uint64_t count, uint64_t total);

}  // namespace orvanex
