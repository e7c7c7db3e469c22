// PCX: byte runs per plane; one-bit planes, 8-bit with its closing palette, 24-bit.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class PcxReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    std::optional<ThumbnailImage> prepareBuffers(bool sampled, bool band, bool index) override;
    bool readBand() override;

  private:
    bool readLine(uint8_t* line);

    uint8_t pcxHeader_[128] = {};
    int32_t planes_ = 0;
    int32_t bitsPerPixel_ = 0;
    int32_t bytesPerLine_ = 0;
    std::vector<uint8_t> lines_;  // one line of bytesPerLine_ bytes for each plane
};

}  // namespace orvanex
