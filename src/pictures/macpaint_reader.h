// MacPaint: one 576 × 720 page of black and white, each row packed by PackBits, after a
// 512-byte header of brush patterns that is not looked at.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class MacPaintReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    bool readBand() override;

  private:
    bool unpackRow(uint8_t* row);

    std::vector<uint8_t> data_;  // the packed rows, at most as many bytes as 720 rows use
    size_t position_ = 0;
};

}  // namespace orvanex
