/*
 * Turns a MacPaint file into a grey band image. readHeader fixes the page size and loads the
 * packed rows that follow the 512-byte header into data_. Each readBand call then unpacks factor_
 * rows in order through unpackRow, which advances position_ through data_. So readHeader must run
 * first, and the bands must be read top to bottom.
 */
#include "pictures/macpaint_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvanex {

namespace {

constexpr int32_t kPageWidth = 576;
constexpr int32_t kPageHeight = 720;
constexpr size_t kRowBytes = kPageWidth / 8;
constexpr uint64_t kHeaderSize = 512;
// The most the page's rows can take: every byte its own one-byte literal run. What a file
// holds beyond that is no part of the page, however large the file.
constexpr uint64_t kMaxPackedSize = uint64_t(kPageHeight) * kRowBytes * 2;

}  // namespace

bool MacPaintReader::readHeader() {
    width_ = kPageWidth;
    height_ = kPageHeight;
    depth_ = 1;
    colourCount_ = 2;
    const uint64_t size = fileSize();
    if (size <= kHeaderSize) return fail(kPictureNoMemory);
    // The packed data is capped at 720 × 72 × 2 = 103680 bytes. A 200000-byte file loads 103680
    // bytes; a 10000-byte file loads 9488.
    const uint64_t packed = std::min(size - kHeaderSize, kMaxPackedSize);
    try {
        data_.assign(size_t(packed), 0);
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    position_ = 0;
    return seekTo(kHeaderSize) && readExact(data_.data(), data_.size());
}

bool MacPaintReader::unpackRow(uint8_t* row) {
    size_t filled = 0;
    const size_t end = data_.size();
    while (filled < kRowBytes) {
        if (position_ >= end) return fail(kPictureUnreadable);
        // PackBits: n from 0 to 127 copies n + 1 literal bytes. n from −127 to −1 repeats the next
        // byte 1 − n times, so −3 gives four copies. −128 is passed over.
        const int n = int8_t(data_[position_++]);
        if (n >= 0) {
            const size_t count = size_t(n) + 1;
            if (end - position_ < count) return fail(kPictureUnreadable);
            // A run that reaches past the row's 72 bytes is cut off there; the remaining bytes are
            // consumed and not carried into the next row.
            const size_t kept = std::min(count, kRowBytes - filled);
            std::memcpy(row + filled, data_.data() + position_, kept);
            position_ += count;
            filled += kept;
        } else if (n != -128) {
            if (position_ >= end) return fail(kPictureUnreadable);
            const size_t count = std::min(size_t(1 - n), kRowBytes - filled);
            std::fill_n(row + filled, count, data_[position_++]);
            filled += count;
        }
    }
    return true;
}

bool MacPaintReader::readBand() {
    uint8_t row[kRowBytes];
    for (int32_t r = 0; r < factor_; ++r) {
        if (!unpackRow(row)) return false;
        uint8_t* out = band_.data() + bandPosition(r, 0);
        for (int32_t x = 0; x < kPageWidth; ++x, out += 3) {
            // Set bits are ink.
            const uint8_t value = (row[x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
            out[0] = out[1] = out[2] = value;
        }
    }
    return true;
}

}  // namespace orvanex
