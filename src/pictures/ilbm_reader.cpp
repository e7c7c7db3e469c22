#include "pictures/ilbm_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

constexpr int32_t kMaskPlane = 1;  // masking 1: a mask line follows the planes of each row
constexpr int32_t kStored = 0;
constexpr int32_t kByteRun = 1;

}  // namespace

bool IlbmReader::readHeader() {
    if (!readExact(form_, sizeof form_)) return false;
    if (std::memcmp(form_ + 8, "ILBM", 4) != 0) return fail(kPictureUnreadable);
    // BMHD comes first in every file written to the IFF rules; its id is taken on trust.
    if (!readExact(bmhd_, sizeof bmhd_)) return false;
    width_ = loadBE16(bmhd_ + 8);
    height_ = loadBE16(bmhd_ + 10);
    planes_ = bmhd_[16];
    masking_ = bmhd_[17];
    compression_ = bmhd_[18];
    depth_ = int16_t(planes_);
    if (compression_ == kByteRun) variant_ = kVariantByteRun;

    switch (planes_) {
        case 1:
        case 2:
        case 4:
        case 8: colourCount_ = 1 << planes_; break;
        case 24: colourCount_ = 0; break;
        default: return fail(kPictureBadData);
    }
    // Another packing would only give a black picture that looks read.
    if (compression_ != kStored && compression_ != kByteRun) return fail(kPictureBadData);
    if (colourCount_ > 0 && !allocatePalette(size_t(colourCount_))) return false;
    return readChunks();
}

bool IlbmReader::readChunks() {
    for (;;) {
        uint8_t chunk[8] = {};
        if (!readExact(chunk, sizeof chunk)) return false;
        const uint32_t size = loadBE32(chunk + 4);
        if (std::memcmp(chunk, "BODY", 4) == 0) return true;
        if (std::memcmp(chunk, "CMAP", 4) == 0) {
            if (!readCmap(size)) return false;
        } else if (!skipChunk(size)) {
            return false;
        }
    }
}

bool IlbmReader::readCmap(uint32_t size) {
    // Writers keep only the colours used (ppmtoilbm: 200 entries for 8 planes); more than
    // the planes can name are not needed. Either way the walk goes on at the chunk's end.
    const uint64_t start = filePosition();
    const size_t entries = std::min<size_t>(size / 3, size_t(colourCount_));
    if (!readExact(palette_.data(), entries * 3)) return false;
    return seekTo(start) && skipChunk(size);
}

bool IlbmReader::skipChunk(uint32_t size) {
    // IFF pads a chunk of odd size with one byte that its size does not count.
    return seekTo(filePosition() + size + (size & 1));
}

std::optional<ThumbnailImage> IlbmReader::prepareBuffers(bool sampled, bool band, bool index) {
    rowBytes_ = size_t(2) * ((size_t(width_) + 15) / 16);
    try {
        lines_.assign(size_t(planes_ + 1) * rowBytes_, 0);
    } catch (const std::bad_alloc&) {
        fail(kPictureNoMemory);
        return std::nullopt;
    }
    return PictureReader::prepareBuffers(sampled, band, index);
}

bool IlbmReader::readLine(uint8_t* line) {
    if (compression_ == kStored) return readExact(line, rowBytes_);
    size_t filled = 0;
    while (filled < rowBytes_) {
        uint8_t header = 0;
        if (!readByte(header)) return false;
        const int n = int8_t(header);
        if (n >= 0) {
            // A literal run past the line's end is read whole and its excess dropped.
            uint8_t literal[128];
            if (!readExact(literal, size_t(n) + 1)) return false;
            const size_t count = std::min(size_t(n) + 1, rowBytes_ - filled);
            std::memcpy(line + filled, literal, count);
            filled += count;
        } else if (n != -128) {
            uint8_t value = 0;
            if (!readByte(value)) return false;
            const size_t count = std::min(size_t(1 - n), rowBytes_ - filled);
            std::fill_n(line + filled, count, value);
            filled += count;
        }
    }
    return true;
}

void IlbmReader::composeRow(int32_t row) {
    const uint8_t* lines = lines_.data();
    if (planes_ == 24) {
        uint8_t* out = band_.data() + bandPosition(row, 0);
        for (int32_t x = 0; x < width_; ++x, out += 3) {
            const size_t byte = size_t(x) / 8;
            const uint8_t bit = uint8_t(0x80 >> (x % 8));
            for (int ch = 0; ch < 3; ++ch) {
                uint8_t value = 0;
                for (int k = 0; k < 8; ++k)
                    if (lines[size_t(ch * 8 + k) * rowBytes_ + byte] & bit)
                        value |= uint8_t(1 << k);
                out[ch] = value;
            }
        }
        return;
    }
    for (int32_t x = 0; x < width_; ++x) {
        const size_t byte = size_t(x) / 8;
        const uint8_t bit = uint8_t(0x80 >> (x % 8));
        uint8_t index = 0;
        for (int32_t p = 0; p < planes_; ++p)
            if (lines[size_t(p) * rowBytes_ + byte] & bit) index |= uint8_t(1 << p);
        setIndexedPixel(bandPosition(row, x), index);
    }
}

bool IlbmReader::readBand() {
    const int32_t lineCount = planes_ + (masking_ == kMaskPlane ? 1 : 0);
    for (int32_t r = 0; r < factor_; ++r) {
        for (int32_t p = 0; p < lineCount; ++p)
            if (!readLine(lines_.data() + size_t(p) * rowBytes_)) return false;
        composeRow(r);
    }
    return true;
}

}  // namespace orvanex
