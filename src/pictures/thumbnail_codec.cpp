// The thumbnail payload, as the stores keep it.
//
//   record   := header payload
//   payload  := layout                        (encoding & 0x80 == 0)
//             | count:u32be zlib(layout)       (encoding & 0x80, zlib level 9)
//   layout 0 := word:u16be*                    colour = word & 0xFFF, 1 + (word >> 12) pixels
//   layout 1..5 := colour:u16be * paletteCount run:u8* [0]   (padded to an even length)
//   layout 6 := pair:u24le* [last:u16le]       pair = p0 | p1 << 12
// In the palette layouts a run byte holds the index in its low 3, 4, 5, 6 or 7 bits (layouts
// 3, 1, 2, 4, 5) and the extra repetitions above it. Records of the earlier version carry
// the layout's bytes as an LZW code stream instead (flag 0x10).
#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <new>

#include "catalog/byte_order.h"
#include "pictures/thumbnail.h"

namespace orvanex {

namespace {

constexpr int kMaxPaletteColours = 128;
constexpr int kColourCount = 4096;

// These layout numbers are written into the stores: never renumber them.
constexpr uint8_t kRunWords = 0;
constexpr uint8_t kPacked = 6;

// Index bits of a palette layout; 0 for the others.
int indexBits(int layout) {
    switch (layout) {
        case 3: return 3;
        case 1: return 4;
        case 2: return 5;
        case 4: return 6;
        case 5: return 7;
        default: return 0;
    }
}

// The smallest palette layout whose index holds `distinct` colours.
uint8_t paletteLayout(int distinct) {
    if (distinct <= 8) return 3;
    if (distinct <= 16) return 1;
    if (distinct <= 32) return 2;
    if (distinct <= 64) return 4;
    return 5;
}

// Pixels of a thumbnail whose sides are not both positive: none.
size_t pixelCount(const ThumbnailHeader& h) {
    if (h.thumbWidth <= 0 || h.thumbHeight <= 0) return 0;
    return size_t(h.thumbWidth) * size_t(h.thumbHeight);
}

void writeColour(uint8_t* p, uint16_t colour) {
    p[0] = static_cast<uint8_t>(((colour >> 8) & 0xF) << 4);
    p[1] = static_cast<uint8_t>(((colour >> 4) & 0xF) << 4);
    p[2] = static_cast<uint8_t>((colour & 0xF) << 4);
}

// ---- encoding --------------------------------------------------------------------------

std::vector<uint8_t> runWords(const std::vector<uint16_t>& colours) {
    std::vector<uint8_t> out;
    out.reserve(2 * colours.size());
    for (const uint16_t c : colours) {
        if (!out.empty()) {
            uint8_t* last = &out[out.size() - 2];
            const uint16_t word = loadBE16(last);
            if ((word & 0xFFF) == c && word < 0xF000) {  // at most 16 pixels a word
                storeBE16(last, static_cast<uint16_t>(word + 0x1000));
                continue;
            }
        }
        out.resize(out.size() + 2);
        storeBE16(&out[out.size() - 2], c);
    }
    return out;
}

// The palette (in increasing colour order) and the run bytes, padded to an even length.
std::vector<uint8_t> paletteRuns(const std::vector<uint16_t>& colours,
                                 const std::vector<bool>& seen, int distinct, uint8_t layout) {
    const int bits = indexBits(layout);
    const int maxExtra = (1 << (8 - bits)) - 1;
    std::vector<uint8_t> out(2 * size_t(distinct));
    std::array<uint8_t, kColourCount> indexOf{};
    int k = 0;
    for (int c = 0; c < kColourCount; ++c) {
        if (!seen[size_t(c)]) continue;
        indexOf[size_t(c)] = static_cast<uint8_t>(k);
        storeBE16(&out[2 * size_t(k)], static_cast<uint16_t>(c));
        ++k;
    }
    const size_t runsStart = out.size();
    for (const uint16_t c : colours) {
        const int index = indexOf[c];
        if (out.size() > runsStart) {
            uint8_t& last = out.back();
            if ((last & ((1 << bits) - 1)) == index && (last >> bits) < maxExtra) {
                last = static_cast<uint8_t>(last + (1 << bits));
                continue;
            }
        }
        out.push_back(static_cast<uint8_t>(index));
    }
    if (out.size() % 2) out.push_back(0);
    return out;
}

std::vector<uint8_t> packedPixels(const std::vector<uint16_t>& colours) {
    std::vector<uint8_t> out((3 * colours.size() + 1) / 2);
    size_t i = 0;
    uint8_t* p = out.data();
    for (; i + 1 < colours.size(); i += 2, p += 3)
        storeLE24(p, uint32_t{colours[i]} | uint32_t{colours[i + 1]} << 12);
    if (i < colours.size()) storeLE16(p, colours[i]);
    return out;
}

// The count and the zlib stream, when that is shorter than the bytes themselves.
std::optional<std::vector<uint8_t>> deflateLayout(const std::vector<uint8_t>& bytes) {
    const uLong count = bytes.size();
    uLongf capacity = count + (count + 499) / 500 + 12;
    std::vector<uint8_t> out(4 + capacity);
    storeBE32(out.data(), static_cast<uint32_t>(count));
    if (compress2(out.data() + 4, &capacity, bytes.data(), count, 9) != Z_OK) return std::nullopt;
    out.resize(4 + capacity);
    if (out.size() >= bytes.size()) return std::nullopt;
    return out;
}

// ---- decoding --------------------------------------------------------------------------

// The layout's bytes behind the count, growing only as the stream really yields them so
// that a forged count costs nothing; more than the count, or a stream that does not end,
// is a failure.
std::optional<std::vector<uint8_t>> inflateLayout(std::span<const uint8_t> payload) {
    if (payload.size() < 4) return std::nullopt;
    const size_t count = loadBE32(payload.data());
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return std::nullopt;
    zs.next_in = const_cast<Bytef*>(payload.data() + 4);
    zs.avail_in = static_cast<uInt>(payload.size() - 4);
    std::vector<uint8_t> out;
    constexpr size_t kChunk = 64 * 1024;
    int rc = Z_OK;
    try {
        while (rc == Z_OK) {
            // One byte of room beyond the count shows a stream that is longer than it says.
            const size_t room = std::min(kChunk, count + 1 - out.size());
            const size_t used = out.size();
            out.resize(used + room);
            zs.next_out = out.data() + used;
            zs.avail_out = static_cast<uInt>(room);
            rc = inflate(&zs, Z_NO_FLUSH);
            out.resize(used + room - zs.avail_out);
            if (out.size() > count) rc = Z_DATA_ERROR;
        }
    } catch (const std::bad_alloc&) {
        rc = Z_MEM_ERROR;
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// The most bytes a layout can use for n pixels: what the LZW stream is decoded up to.
size_t layoutBytesFor(int layout, size_t n, int paletteCount) {
    if (layout == kRunWords) return 2 * n;
    if (layout == kPacked) return (3 * n + 1) / 2;
    if (indexBits(layout)) return 2 * size_t(paletteCount) + n + 1;
    return 0;
}

// The most pixels the layout's bytes can stand for, checked before the image is allocated.
size_t describablePixels(int layout, size_t bytes, int paletteCount) {
    if (layout == kRunWords) return bytes / 2 * 16;
    if (layout == kPacked) return bytes / 3 * 2 + (bytes % 3 == 2 ? 1 : 0);
    if (const int bits = indexBits(layout)) {
        const size_t palette = 2 * size_t(paletteCount);
        if (bytes < palette) return 0;
        return (bytes - palette) << (8 - bits);
    }
    return 0;
}

// Writes the pixels the layout's bytes reach; the rest of `out` stays black.
void expandLayout(int layout, std::span<const uint8_t> bytes, int paletteCount, uint8_t* out,
                  size_t n) {
    const uint8_t* p = bytes.data();
    const uint8_t* const end = p + bytes.size();
    size_t written = 0;
    auto run = [&](uint16_t colour, size_t count) {
        count = std::min(count, n - written);
        for (size_t i = 0; i < count; ++i, ++written) writeColour(out + 3 * written, colour);
    };
    if (layout == kPacked) {
        for (; written < n && end - p >= 3; p += 3) {
            const uint32_t v = loadLE24(p);
            run(v & 0xFFF, 1);
            run((v >> 12) & 0xFFF, 1);
        }
        // The odd last pixel has only two bytes.
        if (written < n && end - p >= 2) run(loadLE16(p) & 0xFFF, 1);
    } else if (layout == kRunWords) {
        for (; written < n && end - p >= 2; p += 2) {
            const uint16_t word = loadBE16(p);
            run(word & 0xFFF, 1 + size_t(word >> 12));
        }
    } else {
        const int bits = indexBits(layout);
        const uint8_t* palette = p;
        p += 2 * size_t(paletteCount);
        for (; written < n && p < end; ++p) {
            const int index = *p & ((1 << bits) - 1);
            const size_t count = 1 + size_t(*p >> bits);
            if (index < paletteCount) {
                run(loadBE16(palette + 2 * index) & 0xFFF, count);
            } else {
                // Outside the format: those pixels stay black rather than borrow a colour.
                written += std::min(count, n - written);
            }
        }
    }
}

}  // namespace

std::optional<ThumbnailRecord> encodeThumbnail(const ThumbnailImage& image) try {
    if (image.bytes.size() < kThumbnailHeaderSize) return std::nullopt;
    ThumbnailHeader header = image.header();
    const size_t n = pixelCount(header);
    if ((image.bytes.size() - kThumbnailHeaderSize) / 3 < n) return std::nullopt;

    // Cut every channel to its upper nibble once; every layout works on these.
    std::vector<uint16_t> colours(n);
    const uint8_t* px = image.pixels();
    for (size_t i = 0; i < n; ++i, px += 3) colours[i] = thumbnailColour(px[0], px[1], px[2]);
    std::vector<bool> seen(kColourCount);
    int distinct = 0;
    for (const uint16_t c : colours) {
        if (seen[c]) continue;
        seen[c] = true;
        ++distinct;
    }

    // The smallest of the three layouts; run words win ties with nothing, a palette wins
    // ties with run words, packed pixels take over only when strictly smaller.
    uint8_t layout = kRunWords;
    int paletteCount = 0;
    std::vector<uint8_t> bytes = runWords(colours);
    if (distinct <= kMaxPaletteColours) {
        const uint8_t candidate = paletteLayout(distinct);
        std::vector<uint8_t> runs = paletteRuns(colours, seen, distinct, candidate);
        if (runs.size() <= bytes.size()) {
            bytes = std::move(runs);
            layout = candidate;
            paletteCount = distinct;
        }
    }
    if (bytes.size() > (3 * n + 1) / 2) {
        bytes = packedPixels(colours);
        layout = kPacked;
        paletteCount = 0;
    }
    uint8_t flags = 0;
    if (auto deflated = deflateLayout(bytes)) {
        bytes = std::move(*deflated);
        flags = kThumbnailDeflated;
    }

    header.size = static_cast<int32_t>(kThumbnailHeaderSize + bytes.size());
    header.encoding = static_cast<uint8_t>(layout | flags);
    header.paletteCount = static_cast<uint8_t>(paletteCount);
    ThumbnailRecord record;
    record.bytes.resize(kThumbnailHeaderSize + bytes.size());
    header.write(record.bytes.data());
    std::copy(bytes.begin(), bytes.end(), record.bytes.begin() + kThumbnailHeaderSize);
    return record;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

std::optional<ThumbnailImage> decodeThumbnail(std::span<const uint8_t> record) try {
    if (record.size() < kThumbnailHeaderSize) return std::nullopt;
    ThumbnailHeader header = ThumbnailHeader::read(record.data());
    if (header.size < int32_t(kThumbnailHeaderSize)) return std::nullopt;
    if (header.encoding & kThumbnailNoPixels) return std::nullopt;
    if (header.thumbWidth < 0 || header.thumbHeight < 0) return std::nullopt;
    const size_t n = pixelCount(header);
    // The image's size field is signed 32-bit: a thumbnail it cannot count is not one.
    if (n > (size_t(std::numeric_limits<int32_t>::max()) - kThumbnailHeaderSize) / 3)
        return std::nullopt;

    // Never past the record: its size field bounds it, and so do the bytes we were given
    // (a store hands over the rest of its file).
    const size_t end = std::min(size_t(header.size), record.size());
    std::span<const uint8_t> bytes =
        record.subspan(kThumbnailHeaderSize, end - kThumbnailHeaderSize);
    const int layout = header.encoding & kThumbnailLayoutMask;
    std::vector<uint8_t> inflated;
    if (header.encoding & kThumbnailDeflated) {
        auto out = inflateLayout(bytes);
        if (!out) return std::nullopt;
        inflated = std::move(*out);
        bytes = inflated;
    }
    std::vector<uint8_t> expanded;
    if (header.encoding & kThumbnailLzw) {
        expanded = decodeThumbnailLzw(bytes, layoutBytesFor(layout, n, header.paletteCount));
        bytes = expanded;
    }
    // A payload that cannot stand for w × h pixels is damaged: refuse it before the image
    // is allocated, so a forged size costs nothing.
    if (describablePixels(layout, bytes.size(), header.paletteCount) < n) return std::nullopt;

    ThumbnailImage image;
    image.bytes.assign(kThumbnailHeaderSize + 3 * n, 0);
    header.size = static_cast<int32_t>(image.bytes.size());
    header.write(image.bytes.data());
    expandLayout(layout, bytes, header.paletteCount, image.pixels(), n);
    return image;
} catch (const std::bad_alloc&) {
    return std::nullopt;
}

std::vector<uint8_t> decodeThumbnailLzw(std::span<const uint8_t> codes, size_t limit) try {
    constexpr int kClear = 256;
    constexpr int kEnd = 257;
    constexpr int kFirstFree = 258;
    constexpr int kMaxWidth = 12;
    std::vector<uint16_t> prefix(kColourCount);
    std::vector<uint8_t> suffix(kColourCount);
    std::vector<uint8_t> stack;
    stack.reserve(kColourCount + 1);
    std::vector<uint8_t> out;

    const size_t bitCount = codes.size() * 8;
    size_t bitPos = 0;
    int width = 9;
    int nextFree = kFirstFree;
    bool afterClear = true;  // the stream starts as if a clear code had been read
    int oldCode = 0;
    uint8_t first = 0;

    // A code is taken only while all of its bits are inside the payload.
    auto nextCode = [&](int& code) {
        if (bitCount - bitPos < size_t(width)) return false;
        const size_t at = bitPos / 8;
        uint32_t window = 0;
        for (size_t k = 0; k < 3 && at + k < codes.size(); ++k)
            window |= uint32_t{codes[at + k]} << (8 * k);
        code = int((window >> (bitPos % 8)) & ((1u << width) - 1));
        bitPos += size_t(width);
        return true;
    };

    int code = 0;
    while (out.size() < limit && nextCode(code)) {
        if (code == kClear) {
            width = 9;
            nextFree = kFirstFree;
            afterClear = true;
            continue;
        }
        if (afterClear) {
            // As the GIF decoder does: the first code after a clear stands as it is, and one
            // above 256 counts as 0.
            afterClear = false;
            first = static_cast<uint8_t>(code > kClear ? 0 : code);
            oldCode = first;
            out.push_back(first);
            continue;
        }
        if (code == kEnd) break;
        int incode = code;
        stack.clear();
        if (code >= nextFree) {
            // The string being defined: the previous one and its own first byte.
            stack.push_back(first);
            if (code > nextFree) incode = 0;
            code = oldCode;
        }
        // Every entry's prefix is an older code, so this walk ends within the table.
        while (code >= kClear) {
            stack.push_back(suffix[size_t(code)]);
            code = prefix[size_t(code)];
        }
        first = static_cast<uint8_t>(code);
        if (nextFree < kColourCount) {
            prefix[size_t(nextFree)] = static_cast<uint16_t>(oldCode);
            suffix[size_t(nextFree)] = first;
            ++nextFree;
            if (nextFree >= (1 << width) && width < kMaxWidth) ++width;
        }
        oldCode = incode;
        out.push_back(first);
        out.insert(out.end(), stack.rbegin(), stack.rend());
    }
    if (out.size() > limit) out.resize(limit);
    return out;
} catch (const std::bad_alloc&) {
    return {};
}

std::vector<uint8_t> thumbnailToDib(const ThumbnailImage& image) try {
    // The image is read, not exchanged in place: the bitmap gets blue, green, red as it
    // copies, so the caller's thumbnail stays usable (and convertible again).
    if (image.bytes.size() < kThumbnailHeaderSize) return {};
    const ThumbnailHeader header = image.header();
    if (header.thumbWidth < 0 || header.thumbHeight < 0) return {};
    const size_t w = size_t(header.thumbWidth);
    const size_t h = size_t(header.thumbHeight);
    if ((image.bytes.size() - kThumbnailHeaderSize) / 3 < w * h) return {};

    constexpr size_t kInfoHeaderSize = 40;
    const size_t stride = (3 * w + 3) / 4 * 4;
    std::vector<uint8_t> dib(kInfoHeaderSize + stride * h + 4, 0);
    storeLE32(&dib[0], kInfoHeaderSize);
    storeLE32(&dib[4], static_cast<uint32_t>(w));
    storeLE32(&dib[8], static_cast<uint32_t>(-static_cast<int32_t>(h)));  // rows from the top
    storeLE16(&dib[12], 1);                                               // planes
    storeLE16(&dib[14], 24);                                              // bits per pixel
    const uint8_t* src = image.pixels();
    for (size_t y = 0; y < h; ++y) {
        uint8_t* dst = &dib[kInfoHeaderSize + y * stride];
        for (size_t x = 0; x < w; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return dib;
} catch (const std::bad_alloc&) {
    return {};
}

}  // namespace orvanex
