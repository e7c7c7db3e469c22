// Any bytes as an executable whose version resource and icon we read.
#include <cstddef>
#include <cstdint>

#include "scanner/file_identification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvanex::MemoryRandomAccessFile file({data, size});
    (void)orvanex::readVersion(file);
    (void)orvanex::readFirstIcon(file);
    return 0;
}
