// Any bytes as the picture pass's crash marker: read as the start-up reads it, and a marker
// that is taken comes out again as the same leading bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "scanner/crash_recovery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    const auto marker = parseErrorMarker(std::span<const uint8_t>(data, size));
    if (!marker) return 0;
    if (size < kErrorMarkerSize) std::abort();
    const auto bytes = encodeErrorMarker(*marker);
    // The fields the recovery uses are the file's own bytes; the rest is ours to zero.
    if (std::memcmp(bytes.data(), data, 28) != 0) std::abort();
    return 0;
}
