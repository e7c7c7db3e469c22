// Any bytes as a stored thumbnail record, and as the earlier version's LZW code stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "pictures/thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    const std::span<const uint8_t> bytes(data, size);
    (void)decodeThumbnailLzw(bytes, 1 << 16);

    const auto image = decodeThumbnail(bytes);
    if (!image) return 0;
    const ThumbnailHeader header = image->header();
    const size_t n = size_t(header.thumbWidth) * size_t(header.thumbHeight);
    if (image->bytes.size() != kThumbnailHeaderSize + 3 * n ||
        header.size != int32_t(image->bytes.size()))
        std::abort();
    const size_t stride = (3 * size_t(header.thumbWidth) + 3) / 4 * 4;
    if (thumbnailToDib(*image).size() != 40 + stride * size_t(header.thumbHeight) + 4) std::abort();
    // What was decoded is already cut to 12-bit colours, so the encoding keeps it whole.
    if (n > (1u << 16)) return 0;
    const auto again = encodeThumbnail(*image);
    if (!again) std::abort();
    const auto back = decodeThumbnail(again->bytes);
    if (!back || back->bytes.size() != image->bytes.size() ||
        std::memcmp(back->pixels(), image->pixels(), 3 * n) != 0)
        std::abort();
    return 0;
}
