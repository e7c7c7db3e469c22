// Photoshop files: the size from the header, the picture from the JPEG thumbnail among the
// image resources, with the resolution and the IPTC caption found on the way.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class PsdReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    // The thumbnail read in place, inside this file, by the JPEG reader.
    std::optional<ThumbnailImage> decode() override;

  private:
    // The image resources up to the first thumbnail; false when there is none.
    bool walkResources();
    bool readCaption(uint32_t size);

    uint64_t jpegOffset_ = 0;
    uint64_t jpegLength_ = 0;
    bool blueFirst_ = false;  // resource 0x0409 keeps its JPEG in blue, green, red order
};

// The caption (IPTC record 2, dataset 120) of IPTC data, in the stored form: Mac OS Roman
// through the display table. Empty when there is none.
std::string iptcCaption(std::span<const uint8_t> iptc);

}  // namespace orvanex
