// Macintosh PICT, versions 1 and 2: the opcodes are walked, never drawn, up to the first
// bit image (bitmap, pixel map or direct pixel map), whose rows become the picture.
#pragma once

#include "pictures/picture_reader.h"

namespace orvanex {

class PictReader final : public PictureReader {
  public:
    using PictureReader::PictureReader;
    // The file's header and the walk up to the first bit image: the picture's size is
    // that image's, so it is not known before. Leaves the file at the image's first row.
    bool readHeader() override;
    // Decodes `factor` rows as they come in the file: the rows are never all held.
    bool readBand() override;

  private:
    struct Rect {
        int32_t top = 0, left = 0, bottom = 0, right = 0;
    };
    struct PixMapFields {
        uint16_t packType = 0;
        uint16_t pixelSize = 0;
        uint16_t componentCount = 0;
        uint16_t componentSize = 0;
    };

    bool readPictHeader();
    bool walkOpcodes();
    bool readOpcode(uint16_t& opcode);
    bool skip(uint64_t count);
    bool skipLength16();
    bool skipLength32();
    bool skipRegion();
    bool skipText(uint16_t opcode);
    bool skipPixelPattern();
    bool readU16(uint16_t& value);
    bool readU32(uint32_t& value);
    bool readRect(Rect& rect);
    bool readPixMapFields(PixMapFields& fields);
    bool readColourTable();
    bool skipColourTable();
    bool beginBitImage(uint16_t opcode);
    bool beginDirectImage(uint16_t opcode);
    bool startRows(const Rect& bounds, bool region, bool packedOpcode);
    bool readRow();
    void expandRow(int32_t bandRow);

    int version_ = 0;
    int32_t pixelSize_ = 0;
    int32_t planes_ = 0;              // 32-bit pixels: the planes stored, alpha first when 4
    int32_t rowBytes_ = 0;            // masked, and derived from the width when the file gives 0
    bool packed_ = false;             // PackBits rows, each behind its byte count
    size_t rowLength_ = 0;            // bytes one row expands from
    std::vector<uint8_t> row_;        // one row, unpacked
    std::vector<uint8_t> packedRow_;  // one row as stored
};

}  // namespace orvanex
