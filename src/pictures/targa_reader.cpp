/*
 * Reads Targa pictures into the band that the shared reader samples: readHeader takes the 18-byte
 * header, chooses plain or run-length rows, loads a colour map or a grey ramp into the palette and
 * sizes the row and carry buffers. readBand then reads factor_ rows per call, converting each
 * stored pixel to red, green and blue through convertPixel. Run-length rows share the carry buffer
 * across calls, so rows must be read in order after readHeader has reset it.
 */
#include "pictures/targa_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

// A packet holds at most 128 pixels; since a row only reads packets while it is short, at most 127
// pixels ever spill into the carry.
constexpr size_t kMaxPacket = 128;

bool knownDepth(int depth) {
    return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// Bytes per stored pixel: 8 gives 1, 15 and 16 give 2, 24 gives 3, 32 gives 4.
size_t bytesOf(int depth) {
    return size_t(depth + 7) / 8;
}

}  // namespace

void TargaReader::convertPixel(const uint8_t* bytes, int depth, uint8_t* rgb) const {
    switch (depth) {
        case 8: {
            size_t entry = size_t(bytes[0]) * 3;
            // An index past the palette falls back to entry 0; with fewer than 3 palette bytes the
            // pixel is left as it was.
            if (entry + 3 > palette_.size()) entry = 0;  // beyond the map: entry 0
            if (entry + 3 <= palette_.size()) std::memcpy(rgb, palette_.data() + entry, 3);
            break;
        }
        case 15:
        case 16: {
            const uint16_t v = loadLE16(bytes);
            // Five bits per channel shifted to the top of a byte, the top bit ignored: 0x7FFF
            // gives 0xF8 for red, green and blue.
            rgb[0] = uint8_t((v >> 7) & 0xF8);
            rgb[1] = uint8_t((v >> 2) & 0xF8);
            rgb[2] = uint8_t((v & 0x1F) << 3);
            break;
        }
        default:  // 24 and 32: blue, green, red (and alpha, dropped)
            rgb[0] = bytes[2];
            rgb[1] = bytes[1];
            rgb[2] = bytes[0];
            break;
    }
}

bool TargaReader::readPixel(int depth, uint8_t* rgb) {
    // Zeroed, so bytes past a short depth are zero; bytesOf never exceeds 4 for the accepted
    // depths.
    uint8_t bytes[4] = {};
    if (!readExact(bytes, bytesOf(depth))) {
        std::memset(rgb, 0, 3);
        return false;
    }
    convertPixel(bytes, depth, rgb);
    return true;
}

bool TargaReader::readHeader() {
    if (!readExact(targaHeader_, sizeof targaHeader_)) return false;
    const uint8_t idLength = targaHeader_[0];
    const uint8_t mapType = targaHeader_[1];
    imageType_ = targaHeader_[2];
    const uint16_t mapFirst = loadLE16(targaHeader_ + 3);
    const uint16_t mapLength = loadLE16(targaHeader_ + 5);
    const int mapDepth = targaHeader_[7];
    width_ = loadLE16(targaHeader_ + 12);
    height_ = loadLE16(targaHeader_ + 14);
    depth_ = targaHeader_[16];
    const uint8_t descriptor = targaHeader_[17];
    // Skips the image id field, which follows the header.
    if (!seekTo(sizeof targaHeader_ + uint64_t(idLength))) return false;

    switch (imageType_) {
        case 1:
        case 2:
        case 3: variant_ = kVariantPlain; break;
        case 9:
        case 10:
        case 11: variant_ = kVariantRunLength; break;
        default: return fail(kPictureBadData);
    }
    // Depths the pixel rule cannot read would give a black thumbnail.
    if (!knownDepth(depth_)) return fail(kPictureBadData);

    if (mapType != 0) {
        // A map of 8-bit entries would index a palette that does not exist yet.
        if (mapDepth == 8 || !knownDepth(mapDepth)) return fail(kPictureBadData);
        // The map's size is checked against the file before the palette is allocated.
        if (uint64_t(mapLength) * bytesOf(mapDepth) > fileSize()) return fail(kPictureUnreadable);
        colourCount_ = int32_t(mapFirst) + mapLength;
        if (!allocatePalette(size_t(colourCount_))) return false;
        // Entries are filled from mapFirst up; the entries below mapFirst are not read from the
        // file.
        for (int32_t i = mapFirst; i < colourCount_; ++i)
            if (!readPixel(mapDepth, palette_.data() + size_t(i) * 3)) return false;
    }
    if (imageType_ == 3 || imageType_ == 11) {
        colourCount_ = 256;
        if (!allocatePalette(256)) return false;
        // Grey types replace any map with a ramp: index i becomes (i, i, i).
        for (size_t i = 0; i < 256; ++i) std::memset(palette_.data() + i * 3, int(i), 3);
    }
    // Indices without a palette to look them up in would all be black.
    if (depth_ == 8 && palette_.empty()) return fail(kPictureBadData);

    // Bit 5 of the descriptor clear marks rows stored from the bottom up.
    bottomUp_ = (descriptor & 0x20) == 0;
    try {
        carry_.assign(kMaxPacket * 3, 0);
        row_.assign(size_t(width_) * bytesOf(depth_), 0);
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    // Leftovers from an earlier picture must not spill into this one.
    carryCount_ = 0;
    return true;
}

bool TargaReader::readRawRow(uint8_t* row) {
    if (!readExact(row_.data(), row_.size())) return false;
    const size_t step = bytesOf(depth_);
    for (int32_t x = 0; x < width_; ++x)
        convertPixel(row_.data() + size_t(x) * step, depth_, row + 3 * size_t(x));
    return true;
}

bool TargaReader::readRunLengthRow(uint8_t* row) {
    // Packets may run past the end of a row, as many encoders write them: what is left
    // over fills the next rows in order, even rows narrower than the leftover.
    const size_t taken = std::min(carryCount_, size_t(width_));
    std::memcpy(row, carry_.data(), taken * 3);
    std::memmove(carry_.data(), carry_.data() + taken * 3, (carryCount_ - taken) * 3);
    carryCount_ -= taken;
    size_t x = taken;
    while (x < size_t(width_)) {
        uint8_t h = 0;
        if (!readByte(h)) return false;
        // Bit 7 marks a run of one repeated pixel; the low 7 bits hold the count less one, so 1 to
        // 128.
        const size_t length = (h & 0x7F) + 1u;
        uint8_t pixel[3] = {};
        const bool run = (h & 0x80) != 0;
        if (run && !readPixel(depth_, pixel)) return false;
        for (size_t k = 0; k < length; ++k) {
            if (!run && !readPixel(depth_, pixel)) return false;
            uint8_t* to =
                x + k < size_t(width_) ? row + 3 * (x + k) : carry_.data() + 3 * carryCount_++;
            std::memcpy(to, pixel, 3);
        }
        x += length;
    }
    return true;
}

bool TargaReader::readBand() {
    // Each call fills factor_ rows of the band in file order; a failed row ends the band at once.
    for (int32_t r = 0; r < factor_; ++r) {
        uint8_t* row = band_.data() + bandPosition(r, 0);
        if (!(variant_ == kVariantRunLength ? readRunLengthRow(row) : readRawRow(row)))
            return false;
    }
    return true;
}

}  // namespace orvanex
