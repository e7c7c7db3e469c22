// Any bytes as an executable whose version resource we read.
#include <cstddef>
#include <cstdint>

#include "scanner/file_identification.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvanex::MemoryRandomAccessFile file({data, size});
    (void)orvanex::readVersion(file);
    return 0;
}
