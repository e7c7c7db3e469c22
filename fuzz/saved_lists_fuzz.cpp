// Any bytes as a saved volume search, a saved duplicate search, a one-element duplicates
// file and a saved picture search: refused whole or read back, then shown and written again.
#include <cstddef>
#include <cstdint>

#include "search/duplicate_search.h"
#include "search/item_duplicates.h"
#include "search/saved_picture_search.h"
#include "search/volume_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    const VolumeLookup none = [](uint32_t) { return nullptr; };
    const auto volumes = decodeSavedVolumeSearch({data, size});
    if (volumes.status == SavedSearchStatus::Ok) {
        VolumeResultList list;
        for (uint32_t id : volumes.search.results) list.append(id);
        list.sortBy(VolumeResultList::kSize, false, none);
        list.setFilter("e", none);
        (void)volumeExportText(list, none, true);
        (void)encodeSavedVolumeSearch(volumes.search.criteria, volumes.search.results);
    }
    const auto duplicates = decodeSavedDuplicates({data, size});
    if (duplicates.status == SavedSearchStatus::Ok) {
        (void)duplicateGroups(duplicates.results, duplicates.settings);
        (void)encodeSavedDuplicates(duplicates.settings, duplicates.results);
    }
    const auto element = decodeSavedItemDuplicates({data, size});
    if (element.status == SavedSearchStatus::Ok) {
        (void)itemDuplicatesTitle(element.element);
        (void)duplicateCriteriaFor(element.element);
        (void)encodeSavedItemDuplicates(element.element, element.results);
    }
    // The two ".ovi" files are told apart by their counts: a picture search read whole
    // writes back the very bytes it came from.
    const auto pictures = decodeSavedPictureSearch({data, size});
    if (pictures.status == SavedSearchStatus::Ok) {
        (void)toSettings(pictures.criteria);
        const auto again = encodeSavedPictureSearch(pictures.criteria, pictures.results);
        if (decodeSavedPictureSearch(again).results != pictures.results) __builtin_trap();
    }
    return 0;
}
