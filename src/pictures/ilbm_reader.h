// IFF ILBM: bit planes of 1 to 8 planes through the CMAP palette, or 24 planes of true
// colour; stored as they are or packed by byte runs.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class IlbmReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    bool readHeader() override;
    std::optional<ThumbnailImage> prepareBuffers(bool sampled, bool band, bool index) override;
    bool readBand() override;

  private:
    bool readChunks();
    bool readCmap(uint32_t size);
    bool skipChunk(uint32_t size);
    bool readLine(uint8_t* line);
    void composeRow(int32_t row);

    uint8_t form_[12] = {};
    uint8_t bmhd_[28] = {};
    int32_t planes_ = 0;
    int32_t masking_ = 0;
    size_t rowBytes_ = 0;
    // One line of rowBytes_ for each plane, then one for the mask, read and not used.
    std::vector<uint8_t> lines_;
};

}  // namespace orvanex
