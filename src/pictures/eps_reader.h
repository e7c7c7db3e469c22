// EPS files with a TIFF preview (the DOS binary header): the preview is the picture.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class EpsReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    // The preview read in place, inside this file, by the TIFF reader.
    std::optional<ThumbnailImage> decode() override;

  private:
    uint32_t previewOffset_ = 0;
    uint32_t previewLength_ = 0;
};

}  // namespace orvanex
