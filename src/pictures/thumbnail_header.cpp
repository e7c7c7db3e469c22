/*
 * Reads and writes the thumbnail header's fields at fixed offsets in bytes 0 to 19, in the
 * machine's own byte order. Each multi-byte field goes through memcpy, so the buffer needs no
 * particular alignment, and write puts every field exactly where read takes it from.
 */
#include <bit>
#include <cstring>

#include "pictures/thumbnail.h"

namespace orvanex {

namespace {

template <typename T>
T get(const uint8_t* p) {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

template <typename T>
void put(uint8_t* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

}  // namespace

// The build stops on any other byte order, so these headers hold the same little-endian bytes
// wherever they are written.
static_assert(std::endian::native == std::endian::little, "headers are kept in native order");

ThumbnailHeader ThumbnailHeader::read(const uint8_t* p) {
    ThumbnailHeader h;
    h.size = get<int32_t>(p);
    h.width = get<int16_t>(p + 4);
    h.height = get<int16_t>(p + 6);
    h.thumbWidth = get<int16_t>(p + 8);
    h.thumbHeight = get<int16_t>(p + 10);
    h.hres = get<int16_t>(p + 12);
    h.vres = get<int16_t>(p + 14);
    h.status = p[16];
    h.depth = p[17];
    h.encoding = p[18];
    h.paletteCount = p[19];
    return h;
}

void ThumbnailHeader::write(uint8_t* p) const {
    put(p, size);
    put(p + 4, width);
    put(p + 6, height);
    put(p + 8, thumbWidth);
    put(p + 10, thumbHeight);
    put(p + 12, hres);
    put(p + 14, vres);
    p[16] = status;
    p[17] = depth;
    p[18] = encoding;
    p[19] = paletteCount;
}

}  // namespace orvanex
