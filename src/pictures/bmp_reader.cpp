#include "pictures/bmp_reader.h"

#include <algorithm>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

constexpr uint32_t kOs2HeaderSize = 12;
constexpr uint32_t kWindowsHeaderSize = 40;

}  // namespace

bool BmpReader::readHeader() {
    // The file header, then the info header's size, which tells the two kinds apart: 12 is
    // OS/2; 40 and every later Windows header (52, 56, 64, 108, 124) begin with the same
    // 40 bytes and keep the palette after their full size.
    uint8_t head[14 + kWindowsHeaderSize] = {};
    if (!readExact(head, 18)) return false;
    dataOffset_ = loadLE32(head + 10);
    const uint32_t infoSize = loadLE32(head + 14);
    if (infoSize == kOs2HeaderSize) {
        windows_ = false;
        if (!readExact(head + 18, kOs2HeaderSize - 4)) return false;
        width_ = loadLE16(head + 18);
        height_ = loadLE16(head + 20);
        depth_ = int16_t(loadLE16(head + 24));
        compression_ = 0;
        hres_ = vres_ = 0;
        colourCount_ = depth_ == 1 ? 2 : depth_ == 4 ? 16 : depth_ == 8 ? 256 : 0;
    } else if (infoSize >= kWindowsHeaderSize) {
        windows_ = true;
        if (!readExact(head + 18, kWindowsHeaderSize - 4)) return false;
        width_ = int32_t(loadLE32(head + 18));
        const int64_t height = int32_t(loadLE32(head + 22));
        depth_ = int16_t(loadLE16(head + 28));
        compression_ = int32_t(loadLE32(head + 30));
        // Dots per inch with the factor 2.57 the stores and the picture search rely on.
        hres_ = int32_t(int64_t(int32_t(loadLE32(head + 38))) / 100 * 257 / 100);
        vres_ = int32_t(int64_t(int32_t(loadLE32(head + 42))) / 100 * 257 / 100);
        colourCount_ = loadLE16(head + 46);
        // A negative height is a picture stored from the top down.
        bottomUp_ = height >= 0;
        height_ = int32_t(std::clamp<int64_t>(height < 0 ? -height : height, 0, INT32_MAX));
    } else {
        return fail(kPictureBadData);
    }
    if (!windows_) bottomUp_ = true;

    if (depth_ != 32 && depth_ != 24 && depth_ != 16 && depth_ != 8 && depth_ != 4 && depth_ != 1)
        return fail(kPictureBadData);
    if (colourCount_ == 0 && depth_ < 16) colourCount_ = 1 << depth_;
    // Run-length data are palette indices; 4 and 5 (JPEG and PNG inside) and the rest are
    // encodings we do not read, which would give a black thumbnail.
    switch (compression_) {
        case 0:
        case 3: break;
        case 1: variant_ = kVariantRunLength; break;
        case 2: variant_ = kVariantRunLength4; break;
        default: return fail(kPictureBadData);
    }
    if (compression_ == 1 || compression_ == 2) {
        if (depth_ >= 16) return fail(kPictureBadData);
    }

    if (depth_ < 16) {
        const size_t entrySize = windows_ ? 4 : 3;
        if (!seekTo(14 + uint64_t(infoSize))) return false;
        // The palette cannot be longer than the file: refuse before allocating.
        if (uint64_t(colourCount_) * entrySize > fileSize()) return fail(kPictureUnreadable);
        std::vector<uint8_t> stored;
        try {
            stored.resize(size_t(colourCount_) * entrySize);
        } catch (const std::bad_alloc&) {
            return fail(kPictureNoMemory);
        }
        if (!readExact(stored.data(), stored.size())) return false;
        if (!allocatePalette(size_t(colourCount_))) return false;
        for (int32_t i = 0; i < colourCount_; ++i) {
            const uint8_t* p = stored.data() + size_t(i) * entrySize;
            palette_[size_t(i) * 3] = p[2];
            palette_[size_t(i) * 3 + 1] = p[1];
            palette_[size_t(i) * 3 + 2] = p[0];
        }
    }
    return seekTo(dataOffset_);
}

bool BmpReader::readBand() {
    if (compression_ == 1 || compression_ == 2) return readRunLengthBand();
    return readPlainBand();
}

bool BmpReader::readPlainBand() {
    const size_t stride = (size_t(width_) * size_t(depth_) + 31) / 32 * 4;
    if (row_.size() != stride) row_.assign(stride, 0);
    for (int32_t r = 0; r < factor_; ++r) {
        if (!readExact(row_.data(), stride)) return false;
        uint8_t* out = band_.data() + bandPosition(r, 0);
        const uint8_t* in = row_.data();
        switch (depth_) {
            case 32:
                for (int32_t x = 0; x < width_; ++x, in += 4, out += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
                break;
            case 24:
                for (int32_t x = 0; x < width_; ++x, in += 3, out += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
                break;
            case 16:
                // Always 5-5-5, whatever masks a compression-3 header gives.
                for (int32_t x = 0; x < width_; ++x, in += 2, out += 3) {
                    const uint16_t v = loadLE16(in);
                    out[0] = uint8_t((v >> 7) & 0xF8);
                    out[1] = uint8_t((v >> 2) & 0xF8);
                    out[2] = uint8_t((v & 0x1F) << 3);
                }
                break;
            default: {
                const int bits = depth_;
                const int perByte = 8 / bits;
                const uint8_t mask = uint8_t((1 << bits) - 1);
                for (int32_t x = 0; x < width_; ++x) {
                    const uint8_t byte = in[x / perByte];
                    const int shift = 8 - bits * (x % perByte + 1);
                    setIndexedPixel(bandPosition(r, x), uint8_t((byte >> shift) & mask));
                }
                break;
            }
        }
    }
    return true;
}

void BmpReader::putRunPixel(uint8_t index) {
    const int32_t row = runRow_ - bandStart_;
    if (runX_ < width_ && row >= 0 && row < factor_)
        setIndexedPixel(bandPosition(row, runX_), index);
    ++runX_;
}

bool BmpReader::readRunLengthBand() {
    // Rows are kept by the escapes, not by counting pixels: a row ended early by an end of
    // line, or skipped over by a delta, leaves its missing pixels black and the rows after
    // it where they belong.
    std::fill(band_.begin(), band_.end(), uint8_t{0});
    const bool four = compression_ == 2;
    const int32_t bandEnd = bandStart_ + factor_;
    while (!runEnded_ && runRow_ < bandEnd) {
        uint8_t pair[2];
        if (!readExact(pair, 2)) return false;
        if (pair[0] > 0) {
            for (int k = 0; k < pair[0]; ++k)
                putRunPixel(four ? uint8_t(k % 2 == 0 ? pair[1] >> 4 : pair[1] & 0x0F) : pair[1]);
            continue;
        }
        switch (pair[1]) {
            case 0:  // end of line
                ++runRow_;
                runX_ = 0;
                break;
            case 1:  // end of bitmap: what is left stays black
                runEnded_ = true;
                break;
            case 2: {  // delta: right and down, nothing drawn
                uint8_t delta[2];
                if (!readExact(delta, 2)) return false;
                runX_ += delta[0];
                runRow_ += delta[1];
                break;
            }
            default: {  // an absolute run, padded to a 16-bit boundary
                const int n = pair[1];
                const int bytes = four ? (n + 3) / 4 * 2 : (n + 1) / 2 * 2;
                uint8_t run[256];
                if (!readExact(run, size_t(bytes))) return false;
                for (int k = 0; k < n; ++k)
                    putRunPixel(four ? uint8_t(k % 2 == 0 ? run[k / 2] >> 4 : run[k / 2] & 0x0F)
                                     : run[k]);
                break;
            }
        }
    }
    return true;
}

}  // namespace orvanex
