#include "pictures/gif_reader.h"

#include <cstring>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

constexpr int32_t kTableSize = 4096;
constexpr int32_t kMaxCodeWidth = 12;
// A minimum code size above this would make codes wider than the 4096-entry table.
constexpr int32_t kMaxCodeSize = 11;

// The four interlace passes: rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, 5, ...
constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kPassStep[4] = {8, 8, 4, 2};

}  // namespace

bool GifReader::readColourTable(int32_t count) {
    if (!allocatePalette(size_t(count))) return false;
    if (!readExact(palette_.data(), palette_.size())) return false;
    colourCount_ = count;
    return true;
}

bool GifReader::skipSubBlocks() {
    uint8_t length = 0;
    std::array<uint8_t, 255> skipped{};
    while (readByte(length) && length != 0)
        if (!readExact(skipped.data(), length)) return false;
    return error_ == kPictureOk;
}

bool GifReader::readHeader() {
    uint8_t screen[13] = {};
    if (!readExact(screen, sizeof screen)) return false;
    if (std::memcmp(screen, "GIF8", 4) != 0 || (screen[4] != '7' && screen[4] != '9') ||
        screen[5] != 'a')
        return fail(kPictureBadData);
    variant_ = kVariantGif;
    width_ = loadLE16(screen + 6);
    height_ = loadLE16(screen + 8);
    depth_ = int16_t((screen[10] & 7) + 1);
    if ((screen[10] & 0x80) && !readColourTable(1 << depth_)) return false;

    // Up to the first image; extensions (graphic control, comments...) are passed over.
    for (;;) {
        uint8_t introducer = 0;
        // The trailer or the end of the file before any image: nothing to show.
        if (!input_ || input_->read(&introducer, 1) != 1 || introducer == ';')
            return fail(kPictureBadData);
        if (introducer == '!') {
            uint8_t label = 0;
            if (!readByte(label) || !skipSubBlocks()) return false;
        } else if (introducer == ',') {
            uint8_t image[9] = {};
            if (!readExact(image, sizeof image)) return false;
            width_ = loadLE16(image + 4);
            height_ = loadLE16(image + 6);
            interlaced_ = (image[8] & 0x40) != 0;
            if (image[8] & 0x80) {
                depth_ = int16_t((image[8] & 7) + 1);
                if (!readColourTable(1 << depth_)) return false;
            }
            break;
        }
    }
    // Without a global or a local table the indices name no colour at all.
    if (palette_.empty()) return fail(kPictureBadData);

    uint8_t codeSize = 0;
    if (!readByte(codeSize)) return false;
    if (interlaced_) variant_ = kVariantGifInterlaced;
    if (codeSize > kMaxCodeSize) return fail(kPictureBadData);
    codeSize_ = codeSize;
    clearCode_ = 1 << codeSize_;
    endCode_ = clearCode_ + 1;
    bits_ = 0;
    bitCount_ = 0;
    blockFill_ = blockPos_ = 0;
    endOfData_ = false;
    resetCodes();
    return true;
}

void GifReader::resetCodes() {
    codeWidth_ = codeSize_ + 1;
    codeLimit_ = 1 << codeWidth_;
    nextFree_ = clearCode_ + 2;
    stackDepth_ = 0;
    haveOld_ = false;
}

int32_t GifReader::nextCode() {
    if (endOfData_) return endCode_;
    while (bitCount_ < codeWidth_) {
        if (blockPos_ == blockFill_) {
            // The empty sub-block ends the data; a short read has set error 4.
            uint8_t length = 0;
            if (!readByte(length) || length == 0 || !readExact(block_.data(), length)) {
                endOfData_ = true;
                return endCode_;
            }
            blockFill_ = length;
            blockPos_ = 0;
        }
        bits_ |= uint32_t(block_[blockPos_++]) << bitCount_;
        bitCount_ += 8;
    }
    const int32_t code = int32_t(bits_ & ((1u << codeWidth_) - 1));
    bits_ >>= codeWidth_;
    bitCount_ -= codeWidth_;
    return code;
}

uint8_t GifReader::nextPixel() {
    if (stackDepth_ > 0) return stack_[--stackDepth_];
    int32_t code = nextCode();
    while (code == clearCode_) {
        resetCodes();
        code = nextCode();
    }
    if (code == endCode_) {
        endOfData_ = true;
        return 0;
    }
    // The first code after a reset (or at the start, for encoders that send no clear code
    // first) is a single index and adds no entry: there is no previous string yet.
    if (!haveOld_) {
        if (code > clearCode_) code = 0;
        haveOld_ = true;
        oldCode_ = code;
        firstChar_ = uint8_t(code);
        return firstChar_;
    }
    int32_t incode = code;
    int32_t c = code;
    if (c >= nextFree_) {
        // The string being defined by this very code: the previous one and its first index.
        stack_[stackDepth_++] = firstChar_;
        if (c > nextFree_) incode = 0;
        c = oldCode_;
    }
    // Every entry's prefix is a smaller code, so the walk ends; the bound guards the stack.
    while (c >= clearCode_ && stackDepth_ < stack_.size()) {
        stack_[stackDepth_++] = suffix_[size_t(c)];
        c = prefix_[size_t(c)];
    }
    firstChar_ = uint8_t(c);
    // A full table adds nothing and keeps 12-bit codes until the encoder clears it.
    if (nextFree_ < kTableSize) {
        prefix_[size_t(nextFree_)] = uint16_t(oldCode_);
        suffix_[size_t(nextFree_)] = firstChar_;
        ++nextFree_;
        if (nextFree_ >= codeLimit_ && codeWidth_ < kMaxCodeWidth) {
            ++codeWidth_;
            codeLimit_ <<= 1;
        }
    }
    oldCode_ = incode;
    return firstChar_;
}

bool GifReader::readBand() {
    for (int32_t i = 0; i < bandPixelCount_; ++i) setIndexedPixel(size_t(i) * 3, nextPixel());
    return error_ == kPictureOk;
}

bool GifReader::decodeRow() {
    for (int32_t x = 0; x < width_; ++x) setIndexedPixel(bandPosition(0, x), nextPixel());
    return error_ == kPictureOk;
}

void GifReader::decodeBands() {
    if (interlaced_) {
        decodeInterlaced();
    } else {
        PictureReader::decodeBands();
    }
}

void GifReader::decodeInterlaced() {
    // Rows come in pass order, so a band is complete only at the end. Each row is added
    // into per-sampled-pixel sums instead, and divided once all have come: the same
    // averages, in the same integers, as the bands of a non-interlaced file, while only
    // one row of the picture is ever held.
    const int32_t f = factor_;
    const size_t rowBytes = size_t(3) * sampledWidth_;
    std::vector<uint32_t> sums;
    if (f > 1) {
        try {
            sums.assign(size_t(sampledByteCount_), 0);
        } catch (const std::bad_alloc&) {
            fail(kPictureNoMemory);
            return;
        }
    }
    int64_t decoded = 0;
    for (int pass = 0; pass < 4; ++pass) {
        for (int32_t d = kPassStart[pass]; d < height_; d += kPassStep[pass]) {
            if (!decodeRow()) {
                fail(kPictureBadData);
                return;
            }
            reportProgress(int(decoded++ * 1000 / height_));
            // Rows and columns past the last whole band are left out, as the bands do.
            const int32_t row = d / f;
            if (row >= sampledHeight_) continue;
            if (f == 1) {
                std::memcpy(sampled_.data() + size_t(row) * rowBytes, band_.data(), rowBytes);
                continue;
            }
            uint32_t* sum = sums.data() + size_t(row) * rowBytes;
            const uint8_t* p = band_.data();
            for (int32_t i = 0; i < sampledWidth_; ++i, sum += 3)
                for (int32_t c = 0; c < f; ++c, p += 3) {
                    sum[0] += p[0];
                    sum[1] += p[1];
                    sum[2] += p[2];
                }
        }
    }
    if (f > 1) {
        const uint32_t area = uint32_t(f) * uint32_t(f);
        for (size_t k = 0; k < sums.size(); ++k) sampled_[k] = uint8_t(sums[k] / area);
    }
}

}  // namespace orvanex
