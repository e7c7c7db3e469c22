// Cleaning the thumbnail stores: each volume's store is written anew with only the
// entries of pictures the volume still has (of the enabled formats), its payloads packed,
// and on request the pixels of duplicate pictures dropped. The worker's logic, without
// any window: the progress dialog and the command line drive it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "pictures/thumbnail_store.h"

namespace orvanex {

// What the cleaning tells whoever shows it; every member may be left empty.
struct CleaningProgress {
    std::function<void(int percent)> overall;              // bar 1077
    std::function<void(const std::string& name)> volume;   // 1074, stored text
    std::function<void(int percent)> volumeBar;            // bar 1068
    std::function<void(const std::string& name)> picture;  // 1071, stored text
    std::function<void(uint32_t count)> duplicates;        // 1190
};

struct CleanedStore {
    int32_t volume = 0;
    std::string store;  // the new store's name, stored text
    uint32_t pictures = 0;
    uint32_t records = 0;  // records with a payload
    uint32_t duplicates = 0;
};

// Cleans the store of one volume; none when the volume has no store, its volume file
// cannot be read, the new store cannot be written or `cancel` was set (the old store then
// stays as it was). `pictureTypes` is the PictureTypes setting (16 bytes).
std::optional<CleanedStore> cleanVolumeStore(Catalog& catalog, ThumbnailStores& stores,
                                             int32_t volume, const uint8_t* pictureTypes,
                                             bool removeDuplicates,
                                             const std::atomic<int32_t>& cancel,
                                             const CleaningProgress& progress = {});

// Cleans the stores of every catalogued volume, in the catalog's order, under the
// catalog's writers' lock, then builds the store list anew. Stops between volumes and
// between pictures when `cancel` is set.
std::vector<CleanedStore> cleanStores(Catalog& catalog, ThumbnailStores& stores,
                                      const uint8_t* pictureTypes, bool removeDuplicates,
                                      const std::atomic<int32_t>& cancel,
                                      const CleaningProgress& progress = {});

}  // namespace orvanex
