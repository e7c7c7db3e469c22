// The thumbnail of a picture as the readers make it and as the stores keep it.
//
//   header := size:i32 width:i16 height:i16 thumbWidth:i16 thumbHeight:i16 hres:i16
//             vres:i16 status:u8 depth:u8 encoding:u8 paletteCount:u8       (20 bytes)
//   image  := header pixel(r, g, b) * thumbWidth * thumbHeight  (rows top-down, no padding)
//   record := header payload(size - 20)                          (the encoded form)
// Native (little-endian) order in memory; the stores turn the header big-endian. status
// holds the error code in its low nibble and the variant in its high nibble.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvanex {

inline constexpr size_t kThumbnailHeaderSize = 20;

struct ThumbnailHeader {
    int32_t size = kThumbnailHeaderSize;
    int16_t width = 0;
    int16_t height = 0;
    int16_t thumbWidth = 0;
    int16_t thumbHeight = 0;
    int16_t hres = 0;
    int16_t vres = 0;
    uint8_t status = 0;
    uint8_t depth = 0;
    uint8_t encoding = 0;
    uint8_t paletteCount = 0;

    int error() const { return status & 0x0F; }
    int variant() const { return status & 0xF0; }

    // From and into 20 bytes in native order.
    static ThumbnailHeader read(const uint8_t* p);
    void write(uint8_t* p) const;
};

// An uncompressed thumbnail: header and 3 bytes per pixel.
struct ThumbnailImage {
    std::vector<uint8_t> bytes;

    ThumbnailHeader header() const { return ThumbnailHeader::read(bytes.data()); }
    uint8_t* pixels() { return bytes.data() + kThumbnailHeaderSize; }
    const uint8_t* pixels() const { return bytes.data() + kThumbnailHeaderSize; }
};

// An encoded thumbnail: header and payload; 20 bytes alone for a picture that failed.
struct ThumbnailRecord {
    std::vector<uint8_t> bytes;

    ThumbnailHeader header() const { return ThumbnailHeader::read(bytes.data()); }
};

// The payload encoding byte (header byte 18): the layout in the low nibble, these flags
// above it. These values are written into the stores: never renumber them.
inline constexpr uint8_t kThumbnailLayoutMask = 0x0F;
inline constexpr uint8_t kThumbnailLzw = 0x10;       // earlier version; decoded, never written
inline constexpr uint8_t kThumbnailNoPixels = 0x20;  // a duplicate left in a cleaned store
inline constexpr uint8_t kThumbnailDeflated = 0x80;

// The colour the stores keep: the upper nibble of each channel, red in bits 8-11, green in
// 4-7, blue in 0-3.
inline uint16_t thumbnailColour(uint8_t red, uint8_t green, uint8_t blue) {
    return static_cast<uint16_t>((red >> 4) << 8 | (green >> 4) << 4 | (blue >> 4));
}

// The code stream of the earlier version's payloads (9 to 12 bits, least significant bit
// first, 256 clear, 257 end), decoded until the end code, the last whole code or `limit`
// bytes, whichever comes first.
std::vector<uint8_t> decodeThumbnailLzw(std::span<const uint8_t> codes, size_t limit);

// The encoding of the stores: none when memory cannot be had.
std::optional<ThumbnailRecord> encodeThumbnail(const ThumbnailImage& image);
// Back to pixels; none for a record without pixels (flag 0x20), a damaged payload or a
// record shorter than its header.
std::optional<ThumbnailImage> decodeThumbnail(std::span<const uint8_t> record);
// A packed 24-bit device-independent bitmap (40-byte header, rows top-down, each padded
// to 4 bytes, 4 zero bytes after them) for display and printing.
std::vector<uint8_t> thumbnailToDib(const ThumbnailImage& image);

}  // namespace orvanex
