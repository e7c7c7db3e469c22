// Any bytes as a saved volume search, a saved duplicate search and a one-element duplicates
// file: refused whole or read back, then shown and written again.
#include <cstddef>
#include <cstdint>

#include "search/duplicate_search.h"
#include "search/item_duplicates.h"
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
    return 0;
}
