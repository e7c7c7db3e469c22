// PNG through libpng, row by row; interlaced files summed pass by pass into the sampled
// picture, never held whole.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class PngReader final : public PictureReader {
  public:
    explicit PngReader(std::filesystem::path path);
    ~PngReader() override;
    void close() override;
    bool readHeader() override;
    void decodeBands() override;
    bool readBand() override;

  private:
    struct Library;  // libpng's read and info structures, in the .cpp
    // `count` stored pixels of a row as red, green, blue.
    void convertRow(const uint8_t* stored, size_t count, uint8_t* rgb) const;
    bool readRow();
    void decodeInterlaced();

    std::unique_ptr<Library> library_;
    std::vector<uint8_t> row_;  // one stored row
    int bitDepth_ = 0;
    int colourType_ = 0;
    bool interlaced_ = false;
};

}  // namespace orvanex
