// JPEG through libjpeg, reduced while it is decoded.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class JpegReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    std::optional<ThumbnailImage> decode() override;

    // On (the default), as much of the first-stage reduction as libjpeg can do (1/2, 1/4
    // or 1/8) is done by its scaled inverse DCT, which skips most of the decoding work;
    // off, every pixel is decoded and averaged. Off serves to compare the two.
    void setDctScaling(bool on) { dctScaling_ = on; }

  private:
    bool dctScaling_ = true;
};

}  // namespace orvanex
