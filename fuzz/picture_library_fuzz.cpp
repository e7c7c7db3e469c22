// Any bytes as a picture library: its entries as the window lists them, each read as a
// current entry and its thumbnail decoded, and the search its original would start.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "picture_windows/picture_library.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    PictureLibrary lib;
    lib.loadBytes(std::span<const uint8_t>(data, size));
    // Whatever the lengths say, only entries the bytes hold are listed.
    if (size_t(lib.count()) * lim::kMinOldEntry > size) std::abort();
    for (int32_t p = 1; p <= lib.count(); ++p) {
        const auto entry = lib.readEntry(p);
        if (!entry) std::abort();  // listed means whole
        if (entry->descriptor.offset + uint64_t(entry->descriptor.length) > size) std::abort();
        (void)decodeThumbnail(entry->record.bytes);
        (void)originalSearchCriteria(*entry);
    }
    return 0;
}
