// Any bytes as a saved file search: refused whole or read back, then shown, sorted,
// filtered and written again.
#include <cstddef>
#include <cstdint>

#include "search/saved_search.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    const SavedSearchLoad load = decodeSavedFileSearch({data, size});
    if (load.status != SavedSearchStatus::Ok) return 0;
    ItemResultList list;
    for (const FoundItem& item : load.search.results) list.append(item);
    const VolumeLookup none = [](uint32_t) { return nullptr; };
    for (int column = kColumnName; column <= kColumnVolume; ++column) {
        list.sortBy(column, column % 2 == 0, none);
        for (size_t i = 0; i < list.rowCount(); ++i) (void)columnText(list.row(i), column, none);
    }
    list.setFilter("e", none);
    (void)exportText(list, none, true);
    (void)encodeSavedFileSearch(load.search.criteria, load.search.results);
    return 0;
}
