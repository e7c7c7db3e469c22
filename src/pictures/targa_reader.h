// Targa: colour-mapped, true-colour and grey pictures, raw or run-length.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class TargaReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    bool readBand() override;

  private:
    // One pixel of `depth` bits into rgb; a short read sets error 4 and leaves it black.
    bool readPixel(int depth, uint8_t* rgb);
    bool readRawRow(uint8_t* row);
    bool readRunLengthRow(uint8_t* row);
    void convertPixel(const uint8_t* bytes, int depth, uint8_t* rgb) const;

    uint8_t targaHeader_[18] = {};
    int imageType_ = 0;
    // Pixels of a packet that ran past the end of a row, for the rows after it.
    std::vector<uint8_t> carry_;
    size_t carryCount_ = 0;
    std::vector<uint8_t> row_;  // the stored bytes of one raw row
};

}  // namespace orvanex
