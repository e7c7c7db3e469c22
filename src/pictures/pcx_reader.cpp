/*
 * Reads PCX pictures. readHeader takes the 128-byte header, derives the size and depth, and
 * rejects layouts that the composition cannot show. It fills the palette from the header, or from
 * the closing 769 bytes for 8-bit pictures. prepareBuffers sizes lines_ before the base class's
 * buffers. Each readBand call decodes factor_ rows: it run-length decodes every plane's line with
 * readLine, then composes RGB or palette indices.
 */
#include "pictures/pcx_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

constexpr uint8_t kPaletteMarker = 12;
constexpr uint64_t kClosingPaletteSize = 769;  // the marker and 256 entries

}  // namespace

bool PcxReader::readHeader() {
    if (!readExact(pcxHeader_, sizeof pcxHeader_)) return false;
    const int32_t xmin = loadLE16(pcxHeader_ + 4), ymin = loadLE16(pcxHeader_ + 6);
    const int32_t xmax = loadLE16(pcxHeader_ + 8), ymax = loadLE16(pcxHeader_ + 10);
    // The bounds are inclusive: xmin 0 and xmax 639 give 640.
    width_ = xmax - xmin + 1;
    height_ = ymax - ymin + 1;
    bitsPerPixel_ = pcxHeader_[3];
    planes_ = pcxHeader_[65];
    bytesPerLine_ = loadLE16(pcxHeader_ + 66);
    // For example, 1 bit × 4 planes gives depth 4, and 8 bits × 3 planes gives 24.
    depth_ = int16_t(bitsPerPixel_ * planes_);
    hres_ = loadLE16(pcxHeader_ + 12);
    vres_ = loadLE16(pcxHeader_ + 14);
    variant_ = kVariantByteRun;

    // Only what the composition reads: one-bit planes (three of them, as written for 5 to
    // 8 colours, compose like four), one 8-bit plane, three 8-bit planes. Anything else
    // would come out black.
    const bool onePlaneBits = bitsPerPixel_ == 1 && planes_ >= 1 && planes_ <= 4;
    const bool bytes = bitsPerPixel_ == 8 && (planes_ == 1 || planes_ == 3);
    if (!onePlaneBits && !bytes) return fail(kPictureBadData);
    // A line too short for the width would leave its last pixels to chance.
    if (width_ > 0 && int64_t(bytesPerLine_) * 8 < int64_t(width_) * bitsPerPixel_)
        return fail(kPictureBadData);

    if (depth_ < 24) {
        // Depth 3 gives 8 colours, 4 gives 16, and 8 gives 256.
        colourCount_ = depth_ == 8 ? 256 : 1 << depth_;
        if (!allocatePalette(size_t(colourCount_))) return false;
    }
    if (depth_ < 8) {
        // At most 16 entries (48 bytes) sit at header offset 16, which suits depths up to 4.
        std::memcpy(palette_.data(), pcxHeader_ + 16, size_t(colourCount_) * 3);
    } else if (depth_ == 8) {
        // The pixel data starts right after the header, so the position is restored once the
        // trailing palette is read.
        const uint64_t back = filePosition();
        uint8_t marker = 0;
        // The file needs at least 128 + 769 = 897 bytes.
        if (fileSize() < sizeof pcxHeader_ + kClosingPaletteSize) return fail(kPictureBadData);
        if (!seekTo(fileSize() - kClosingPaletteSize) || !readByte(marker)) return false;
        if (marker != kPaletteMarker) return fail(kPictureBadData);
        if (!readExact(palette_.data(), 768) || !seekTo(back)) return false;
    }
    return true;
}

std::optional<ThumbnailImage> PcxReader::prepareBuffers(bool sampled, bool band, bool index) {
    try {
        // One line per plane: for example, 3 planes × 640 bytes = 1920 bytes.
        lines_.assign(size_t(planes_) * size_t(bytesPerLine_), 0);
    } catch (const std::bad_alloc&) {
        fail(kPictureNoMemory);
        return std::nullopt;
    }
    return PictureReader::prepareBuffers(sampled, band, index);
}

bool PcxReader::readLine(uint8_t* line) {
    int32_t filled = 0;
    while (filled < bytesPerLine_) {
        uint8_t b = 0;
        if (!readByte(b)) return false;
        int32_t count = 1;
        uint8_t value = b;
        // The top two bits mark a run. Its length is in the low six bits and the value is in the
        // next byte: 0xC5 then 0x20 gives five 0x20 bytes. 0xC0 writes nothing.
        if ((b & 0xC0) == 0xC0) {
            count = b & 0x3F;
            if (!readByte(value)) return false;
        }
        // The part of a run beyond the line is dropped.
        const int32_t n = std::min(count, bytesPerLine_ - filled);
        std::fill_n(line + filled, n, value);
        filled += n;
    }
    return true;
}

bool PcxReader::readBand() {
    const size_t bpl = size_t(bytesPerLine_);
    for (int32_t r = 0; r < factor_; ++r) {
        for (int32_t p = 0; p < planes_; ++p)
            if (!readLine(lines_.data() + size_t(p) * bpl)) return false;
        // The red, green and blue lines are interleaved into RGB triples.
        if (bitsPerPixel_ == 8 && planes_ == 3) {
            uint8_t* out = band_.data() + bandPosition(r, 0);
            for (int32_t x = 0; x < width_; ++x, out += 3) {
                out[0] = lines_[size_t(x)];
                out[1] = lines_[bpl + size_t(x)];
                out[2] = lines_[2 * bpl + size_t(x)];
            }
        } else if (bitsPerPixel_ == 8) {
            for (int32_t x = 0; x < width_; ++x)
                setIndexedPixel(bandPosition(r, x), lines_[size_t(x)]);
        } else {
            for (int32_t x = 0; x < width_; ++x) {
                uint8_t index = 0;
                const uint8_t bit = uint8_t(0x80 >> (x % 8));
                // Plane p supplies bit p of the index: a bit set in planes 0 and 2 gives index 5.
                for (int32_t p = 0; p < planes_; ++p)
                    if (lines_[size_t(p) * bpl + size_t(x / 8)] & bit) index |= uint8_t(1 << p);
                setIndexedPixel(bandPosition(r, x), index);
            }
        }
    }
    return true;
}

}  // namespace orvanex
