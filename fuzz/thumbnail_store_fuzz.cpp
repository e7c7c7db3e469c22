// Any bytes as a thumbnail store: its header and index as the store list reads them, and
// every payload the index points to that lies inside the bytes, decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "pictures/thumbnail_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    const StoreIndex index = readStoreIndex(std::span<const uint8_t>(data, size));
    // Whatever the header announces, the entries are only those the bytes hold.
    if (index.entries.size() * store::kEntrySize > size) std::abort();
    for (const StoreIndexEntry& e : index.entries) {
        if (!payloadInside(e, size)) continue;
        std::vector<uint8_t> record(size_t(e.header.size));
        e.header.write(record.data());
        std::memcpy(record.data() + kThumbnailHeaderSize, data + e.offset,
                    record.size() - kThumbnailHeaderSize);
        (void)decodeThumbnail(record);
    }
    return 0;
}
