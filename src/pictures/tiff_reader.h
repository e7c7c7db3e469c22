// TIFF through libtiff, read band by band through its RGBA interface.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class TiffReader final : public PictureReader {
  public:
    explicit TiffReader(std::filesystem::path path);
    ~TiffReader() override;
    void close() override;
    bool readHeader() override;
    bool readBand() override;

  private:
    struct Library;  // libtiff's handle and RGBA state, in the .cpp
    std::unique_ptr<Library> library_;
    std::vector<uint32_t> raster_;  // one band, top row first
};

}  // namespace orvanex
