// GIF 87a and 89a: the first image of the file, through our own LZW decoder; interlaced
// images are placed pass by pass without ever holding the whole picture.
#pragma once

#include <array>

#include "pictures/picture_reader.h"

namespace orvanex {

class GifReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    void decodeBands() override;
    bool readBand() override;

    bool interlaced() const { return interlaced_; }

  private:
    bool skipSubBlocks();
    bool readColourTable(int32_t count);
    void resetCodes();
    int32_t nextCode();
    uint8_t nextPixel();
    // One picture row of `width_` pixels through the palette into the first band row.
    bool decodeRow();
    void decodeInterlaced();

    bool interlaced_ = false;
    // LZW decoder state.
    int32_t codeSize_ = 0, clearCode_ = 0, endCode_ = 0;
    int32_t codeWidth_ = 0, codeLimit_ = 0, nextFree_ = 0;
    int32_t oldCode_ = 0;
    uint8_t firstChar_ = 0;
    bool haveOld_ = false;  // false until the first code after a reset
    bool endOfData_ = false;
    std::array<uint16_t, 4096> prefix_{};
    std::array<uint8_t, 4096> suffix_{};
    std::array<uint8_t, 4097> stack_{};
    size_t stackDepth_ = 0;
    // The bits not yet taken, least significant first, fed one data sub-block at a time.
    uint32_t bits_ = 0;
    int32_t bitCount_ = 0;
    std::array<uint8_t, 255> block_{};
    size_t blockFill_ = 0, blockPos_ = 0;
};

}  // namespace orvanex
