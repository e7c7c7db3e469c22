#include "pictures/pict_reader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "catalog/byte_order.h"

namespace orvanex {

namespace {

constexpr uint64_t kFileHeaderSize = 512;  // the Mac application's own header, never read
constexpr uint8_t kVersionOpcode = 0x11;
constexpr uint16_t kEndOfPicture = 0x00FF;
constexpr uint16_t kVersion2Header = 0x0C00;
constexpr uint16_t kQuickTimeCompressed = 0x8200;
constexpr int32_t kVariableLength = -1;  // the data follows its own 16-bit length
constexpr int32_t kHandled = -2;         // the walk reads the opcode's data itself

// Data bytes of the opcodes 0x00 to 0xA1 that are skipped by length alone: what the PICT
// definition gives them. These values follow the file format: never change them.
int32_t opcodeDataLength(uint16_t op) {
    if (op <= 0x01) return op == 0x01 ? kHandled : 0;
    if (op <= 0x11) {
        static constexpr int8_t kFirst[] = {8, 2, 1, 2, 4, 4, 2, 8, 8, 4, 4, 2, 4, 4, 8, 1};
        return kFirst[op - 0x02];
    }
    if (op <= 0x14) return kHandled;  // pixel patterns
    if (op <= 0x16) return 2;
    if (op <= 0x19) return 0;
    if (op <= 0x1B) return 6;
    if (op == 0x1C || op == 0x1E) return 0;
    if (op <= 0x1F) return 6;
    if (op <= 0x23) {
        static constexpr int8_t kLines[] = {8, 4, 6, 2};
        return kLines[op - 0x20];
    }
    if (op <= 0x27) return kVariableLength;
    if (op <= 0x2B) return kHandled;  // text
    if (op <= 0x2F) return kVariableLength;
    if (op <= 0x5F) return (op & 0x08) ? 0 : 8;   // rectangles, rounded ones, ovals; "same" ones
    if (op <= 0x6F) return (op & 0x08) ? 4 : 12;  // arcs
    if (op <= 0x77) return kHandled;              // polygons
    if (op <= 0x7F) return 0;
    if (op <= 0x87) return kHandled;  // regions
    if (op <= 0x8F) return 0;
    if (op <= 0x91) return kHandled;  // bit images
    if (op <= 0x97) return kVariableLength;
    if (op <= 0x9B) return kHandled;  // bit images
    if (op <= 0x9F) return kVariableLength;
    if (op == 0xA0) return 2;
    return kHandled;  // 0xA1, long comment
}

}  // namespace

bool PictReader::readU16(uint16_t& value) {
    uint8_t b[2];
    if (!readExact(b, 2)) return false;
    value = loadBE16(b);
    return true;
}

bool PictReader::readU32(uint32_t& value) {
    uint8_t b[4];
    if (!readExact(b, 4)) return false;
    value = loadBE32(b);
    return true;
}

bool PictReader::readRect(Rect& rect) {
    uint8_t b[8];
    if (!readExact(b, 8)) return false;
    rect.top = int16_t(loadBE16(b));
    rect.left = int16_t(loadBE16(b + 2));
    rect.bottom = int16_t(loadBE16(b + 4));
    rect.right = int16_t(loadBE16(b + 6));
    return true;
}

bool PictReader::skip(uint64_t count) {
    return seekTo(filePosition() + count);
}

bool PictReader::skipLength16() {
    uint16_t length = 0;
    return readU16(length) && skip(length);
}

bool PictReader::skipLength32() {
    uint32_t length = 0;
    return readU32(length) && skip(length);
}

// Regions and polygons: a 16-bit size that counts itself.
bool PictReader::skipRegion() {
    uint16_t size = 0;
    return readU16(size) && skip(std::max<uint16_t>(size, 2) - 2);
}

// LongText has a point, DHText and DVText one offset byte, DHDVText two; then a count byte
// and the characters.
bool PictReader::skipText(uint16_t opcode) {
    static constexpr uint8_t kPosition[] = {4, 1, 1, 2};
    uint8_t count = 0;
    return skip(kPosition[opcode - 0x28]) && readByte(count) && skip(count);
}

bool PictReader::readPictHeader() {
    Rect frame;
    uint16_t pictureSize = 0;
    if (!seekTo(kFileHeaderSize) || !readU16(pictureSize) || !readRect(frame)) return false;
    width_ = frame.right - frame.left;
    height_ = frame.bottom - frame.top;
    uint8_t b = 0;
    do {
        if (!readByte(b)) return false;
    } while (b == 0);
    if (b != kVersionOpcode || !readByte(b)) return fail(kPictureBadData);
    if (b == 1) {
        version_ = 1;
        return true;
    }
    if (b != 2 || !readByte(b) || b != 0xFF) return fail(kPictureBadData);
    version_ = 2;
    return true;
}

bool PictReader::readOpcode(uint16_t& opcode) {
    if (version_ == 1) {
        uint8_t b = 0;
        if (!readByte(b)) return false;
        opcode = b;
        return true;
    }
    // Version 2 opcodes sit on even positions.
    if ((filePosition() & 1) && !skip(1)) return false;
    return readU16(opcode);
}

bool PictReader::readPixMapFields(PixMapFields& fields) {
    uint8_t b[36];
    if (!readExact(b, sizeof b)) return false;
    // version, pack type, pack size, resolutions, pixel type come first; plane bytes, the
    // table handle and a reserved long close it.
    fields.packType = loadBE16(b + 2);
    fields.pixelSize = loadBE16(b + 18);
    fields.componentCount = loadBE16(b + 20);
    fields.componentSize = loadBE16(b + 22);
    return true;
}

// The colour table becomes the palette. Its size comes from the file, so it must fit in
// what the file still holds before anything is allocated for it.
bool PictReader::readColourTable() {
    uint8_t head[8];
    if (!readExact(head, sizeof head)) return false;
    const uint16_t flags = loadBE16(head + 4);
    const size_t count = size_t(loadBE16(head + 6)) + 1;
    if (count * 8 > fileSize() - filePosition()) return fail(kPictureUnreadable);
    std::vector<uint8_t> entries;
    try {
        entries.resize(count * 8);
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    if (!readExact(entries.data(), entries.size()) || !allocatePalette(count)) return false;
    colourCount_ = int32_t(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* e = entries.data() + i * 8;
        // Device tables (flag bit 15) number their entries by position.
        const size_t value = (flags & 0x8000) ? i : loadBE16(e);
        if (value >= count) {
            std::vector<uint8_t>().swap(palette_);
            return fail(kPictureBadData);
        }
        // The high byte of each 16-bit component.
        palette_[value * 3] = e[2];
        palette_[value * 3 + 1] = e[4];
        palette_[value * 3 + 2] = e[6];
    }
    return true;
}

bool PictReader::skipColourTable() {
    uint8_t head[8];
    if (!readExact(head, sizeof head)) return false;
    return skip((uint64_t(loadBE16(head + 6)) + 1) * 8);
}

// A pixel pattern is drawn, never shown: its table and pixels are passed over.
bool PictReader::skipPixelPattern() {
    uint16_t type = 0;
    if (!readU16(type)) return false;
    if (type == 2) return skip(8 + 5);
    if (type != 1) return fail(kPictureBadData);
    uint16_t rowBytes = 0;
    Rect bounds;
    PixMapFields fields;
    if (!skip(8) || !readU16(rowBytes) || !readRect(bounds) || !readPixMapFields(fields) ||
        !skipColourTable())
        return false;
    int32_t rb = fields.pixelSize <= 8 ? rowBytes & 0x7FFF : rowBytes;
    if (rb == 0) rb = (bounds.right - bounds.left) * (fields.pixelSize == 16 ? 2 : 1);
    const int32_t rows = bounds.bottom - bounds.top;
    if (rows <= 0 || rb <= 0) return true;
    if (rb < 8) return skip(uint64_t(rb) * uint64_t(rows));
    for (int32_t r = 0; r < rows; ++r) {
        uint16_t count = 0;
        uint8_t small = 0;
        if (rb < 251) {
            if (!readByte(small)) return false;
            count = small;
        } else if (!readU16(count)) {
            return false;
        }
        if (!skip(count)) return false;
    }
    return true;
}

// Up to the first bit image, whose header it reads; true with the file at its first row.
bool PictReader::walkOpcodes() {
    for (;;) {
        uint16_t op = 0;
        if (!readOpcode(op)) return false;
        // A picture that ends before any bit image has nothing we can show.
        if (op == kEndOfPicture || op == 0xFFFF) return fail(kPictureBadData);
        if (op <= 0xA1) {
            const int32_t length = opcodeDataLength(op);
            if (length >= 0) {
                if (!skip(uint64_t(length))) return false;
            } else if (length == kVariableLength) {
                if (!skipLength16()) return false;
            } else if (op == 0x01 || (op >= 0x70 && op <= 0x77) || (op >= 0x80 && op <= 0x87)) {
                // Clip, polygons and regions carry their own size; a clip of 10 is its
                // rectangle, which the same skip passes over.
                if (!skipRegion()) return false;
            } else if (op >= 0x12 && op <= 0x14) {
                if (!skipPixelPattern()) return false;
            } else if (op >= 0x28 && op <= 0x2B) {
                if (!skipText(op)) return false;
            } else if (op == 0xA1) {
                if (!skip(2) || !skipLength16()) return false;
            } else if (op == 0x9A || op == 0x9B) {
                return beginDirectImage(op);
            } else {
                return beginBitImage(op);
            }
        } else if (op == kVersion2Header) {
            if (!skip(24)) return false;
        } else if (op == kQuickTimeCompressed) {
            uint32_t length = 0;
            if (!readU32(length)) return false;
            return fail(kPictureBadData);
        } else if (op <= 0xAF) {
            if (!skipLength16()) return false;
        } else if (op <= 0xCF || (op >= 0x8000 && op <= 0x80FF)) {
            // no data
        } else if (op <= 0xFE || op >= 0x8100) {
            if (!skipLength32()) return false;
        } else if (!skip((op >> 7) & 0xFF)) {  // 0x0100 to 0x7FFF
            return false;
        }
    }
}

// BitsRect, BitsRgn, PackBitsRect, PackBitsRgn: a bitmap, or a pixel map with its table.
bool PictReader::beginBitImage(uint16_t opcode) {
    uint16_t rowBytes = 0;
    Rect bounds, source, destination;
    uint16_t mode = 0;
    if (!readU16(rowBytes) || !readRect(bounds)) return false;
    if (rowBytes & 0x8000) {
        PixMapFields fields;
        if (!readPixMapFields(fields) || !readColourTable()) return false;
        pixelSize_ = fields.pixelSize;
        planes_ = fields.componentCount;
        depth_ = int16_t(uint32_t(fields.componentCount) * fields.componentSize);
    } else {
        if (!allocatePalette(2)) return false;
        std::fill_n(palette_.begin(), 3, uint8_t{255});  // 0 white, 1 black
        colourCount_ = 2;
        pixelSize_ = 1;
        depth_ = 1;
    }
    if (!readRect(source) || !readRect(destination) || !readU16(mode)) return false;
    rowBytes_ = pixelSize_ <= 8 ? rowBytes & 0x7FFF : rowBytes;
    // BitsRect and BitsRgn store their rows as they are, whatever their length.
    const bool packedOpcode = opcode == 0x98 || opcode == 0x99;
    return startRows(bounds, opcode == 0x91 || opcode == 0x99, packedOpcode);
}

// Opcode 0x9A and 0x9B: a direct-colour pixel map, without a colour table.
bool PictReader::beginDirectImage(uint16_t opcode) {
    uint16_t rowBytes = 0;
    Rect bounds, source, destination;
    uint16_t mode = 0;
    PixMapFields fields;
    if (!skip(4) || !readU16(rowBytes) || !readRect(bounds) || !readPixMapFields(fields) ||
        !readRect(source) || !readRect(destination) || !readU16(mode))
        return false;
    pixelSize_ = fields.pixelSize;
    planes_ = fields.componentCount;
    depth_ = int16_t(uint32_t(fields.componentCount) * fields.componentSize);
    // Without a table, indices would have no colours: the picture would come out black.
    if (pixelSize_ != 16 && pixelSize_ != 32) return fail(kPictureBadData);
    rowBytes_ = 0;  // derived from the width, as the stored value is not trusted here
    return startRows(bounds, opcode == 0x9B, true);
}

bool PictReader::startRows(const Rect& bounds, bool region, bool packedOpcode) {
    if (region && !skipRegion()) return false;
    width_ = bounds.right - bounds.left;
    height_ = bounds.bottom - bounds.top;
    if (width_ <= 0 || height_ <= 0) return fail(kPictureBadData);
    switch (pixelSize_) {
        case 1:
        case 2:
        case 4:
        case 8: rowLength_ = (size_t(width_) * size_t(pixelSize_) + 7) / 8; break;
        case 16: rowLength_ = size_t(width_) * 2; break;
        case 32:
            // Red, green and blue planes, behind an alpha plane when there are four.
            if (planes_ != 3 && planes_ != 4) return fail(kPictureBadData);
            rowLength_ = size_t(width_) * size_t(planes_);
            break;
        default: return fail(kPictureBadData);
    }
    if (rowBytes_ == 0) rowBytes_ = width_ * (pixelSize_ == 32 ? 4 : pixelSize_ == 16 ? 2 : 1);
    packed_ = packedOpcode && rowBytes_ >= 8;
    try {
        row_.assign(std::max(rowLength_, size_t(rowBytes_)), 0);
    } catch (const std::bad_alloc&) {
        return fail(kPictureNoMemory);
    }
    return true;
}

bool PictReader::readHeader() {
    return readPictHeader() && walkOpcodes();
}

// One row into row_: raw, or PackBits behind its byte count (one byte below 251 row
// bytes, two from there). Whatever a damaged row lacks stays zero; what it has too much
// is dropped.
bool PictReader::readRow() {
    std::fill(row_.begin(), row_.end(), uint8_t{0});
    if (!packed_) return readExact(row_.data(), size_t(rowBytes_));
    uint16_t count = 0;
    if (rowBytes_ < 251) {
        uint8_t small = 0;
        if (!readByte(small)) return false;
        count = small;
    } else if (!readU16(count)) {
        return false;
    }
    packedRow_.resize(count);
    if (!readExact(packedRow_.data(), count)) return false;
    const size_t unit = pixelSize_ == 16 ? 2 : 1;
    const uint8_t* p = packedRow_.data();
    size_t in = 0, out = 0;
    auto put = [&](const uint8_t* bytes, size_t n) {
        const size_t room = out < row_.size() ? std::min(n, row_.size() - out) : 0;
        if (room > 0) std::memcpy(row_.data() + out, bytes, room);
        out += n;
    };
    while (in < count) {
        const uint8_t n = p[in++];
        if (n < 0x80) {
            const size_t length = std::min((size_t(n) + 1) * unit, count - in);
            put(p + in, length);
            in += length;
        } else if (n > 0x80) {
            if (in + unit > count) break;
            for (int k = 0; k < 257 - n; ++k) put(p + in, unit);
            in += unit;
        }
    }
    return true;
}

void PictReader::expandRow(int32_t bandRow) {
    const uint8_t* bytes = row_.data();
    switch (pixelSize_) {
        case 1:
        case 2:
        case 4: {
            const int32_t bits = pixelSize_;
            const uint8_t mask = uint8_t((1 << bits) - 1);
            for (int32_t x = 0; x < width_; ++x) {
                const size_t bit = size_t(x) * size_t(bits);
                const int shift = 8 - bits - int(bit % 8);
                setIndexedPixel(bandPosition(bandRow, x),
                                uint8_t((bytes[bit / 8] >> shift) & mask));
            }
            break;
        }
        case 8:
            for (int32_t x = 0; x < width_; ++x)
                setIndexedPixel(bandPosition(bandRow, x), bytes[x]);
            break;
        case 16:
            for (int32_t x = 0; x < width_; ++x) {
                const uint16_t v = loadBE16(bytes + size_t(x) * 2);
                uint8_t* o = band_.data() + bandPosition(bandRow, x);
                o[0] = uint8_t(((v >> 10) & 31) << 3);
                o[1] = uint8_t(((v >> 5) & 31) << 3);
                o[2] = uint8_t((v & 31) << 3);
            }
            break;
        default: {
            const size_t w = size_t(width_);
            const uint8_t* red = bytes + (planes_ == 4 ? w : 0);  // alpha is not shown
            for (size_t x = 0; x < w; ++x) {
                uint8_t* o = band_.data() + bandPosition(bandRow, int32_t(x));
                o[0] = red[x];
                o[1] = red[w + x];
                o[2] = red[2 * w + x];
            }
        }
    }
}

bool PictReader::readBand() {
    for (int32_t r = 0; r < factor_; ++r) {
        if (!readRow()) return false;
        expandRow(r);
    }
    return true;
}

}  // namespace orvanex
