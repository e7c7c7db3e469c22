// Any bytes as a ZIP archive met by the walk: listing must end, whatever the directory says.
// A small window, so that headers straddling its edge are tried too.
#include <cstddef>
#include <cstdint>

#include "catalog/io.h"
#include "scanner/archive_lister.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvanex::MemoryRandomAccessFile file({data, size});
    (void)orvanex::listZipArchive(file, nullptr, 64);
    return 0;
}
