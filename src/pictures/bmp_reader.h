// Windows and OS/2 bitmaps: every depth the format has, plain rows and the 8-bit and 4-bit
// run-length encodings.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class BmpReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    bool readBand() override;

  private:
    bool readPlainBand();
    bool readRunLengthBand();
    // Puts one index at the run-length position and moves it on.
    void putRunPixel(uint8_t index);

    bool windows_ = true;
    uint32_t dataOffset_ = 0;
    std::vector<uint8_t> row_;  // one stored row of a plain bitmap
    // Where the run-length decoder stands, across bands: file row and column.
    int32_t runRow_ = 0;
    int32_t runX_ = 0;
    bool runEnded_ = false;
};

}  // namespace orvanex
