// The PICT reader over hand-made files, for what the tools never write: version 1,
// BitsRect rows, direct pixel maps with alpha, 16-bit pixels, the opcodes skipped on the
// way to the first bit image, and damaged files.
#include <gtest/gtest.h>

#include <array>
#include <optional>

#include "catalog/byte_order.h"
#include "pictures/picture_reader.h"
#include "pictures/reader_memory.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// A PICT file being written: the 512-byte header, the size, the frame and the version.
struct Pict {
    std::vector<uint8_t> b;
    int version;

    Pict(int v, int frameWidth, int frameHeight) : b(512, 0), version(v) {
        u16(0);
        rect(0, 0, frameWidth, frameHeight);
        if (v == 1) {
            u8(0x11);
            u8(0x01);
        } else {
            u16(0x0011);
            u16(0x02FF);
            u16(0x0C00);
            b.resize(b.size() + 24, 0);
        }
    }
    Pict& u8(unsigned v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    Pict& u16(unsigned v) { return u8(v >> 8).u8(v); }
    Pict& u32(uint32_t v) { return u16(v >> 16).u16(v); }
    Pict& bytes(const std::vector<uint8_t>& v) {
        b.insert(b.end(), v.begin(), v.end());
        return *this;
    }
    Pict& rect(int left, int top, int right, int bottom) {
        return u16(uint16_t(top)).u16(uint16_t(left)).u16(uint16_t(bottom)).u16(uint16_t(right));
    }
    // Version 2 opcodes are words on even positions; version 1 ones are bytes.
    Pict& op(unsigned opcode) {
        if (version == 1) return u8(opcode);
        if (b.size() % 2) u8(0);
        return u16(opcode);
    }
    Pict& pixMap(int pixelSize, int components, int componentSize, int packType = 0) {
        u16(0).u16(uint16_t(packType)).u32(0).u32(0x480000).u32(0x480000);
        u16(pixelSize == 32 || pixelSize == 16 ? 16 : 0).u16(uint16_t(pixelSize));
        u16(uint16_t(components)).u16(uint16_t(componentSize));
        return u32(0).u32(0).u32(0);
    }
    // Entries of value, then red, green, blue as 16-bit components.
    Pict& table(const std::vector<std::array<unsigned, 4>>& entries, unsigned flags = 0) {
        u32(0).u16(flags).u16(uint16_t(entries.size() - 1));
        for (const auto& e : entries) u16(e[0]).u16(e[1] * 257).u16(e[2] * 257).u16(e[3] * 257);
        return *this;
    }
    // Source, destination and the transfer mode of an image `w` × `h`.
    Pict& placement(int w, int h) { return rect(0, 0, w, h).rect(0, 0, w, h).u16(0); }
    Pict& end() { return op(version == 1 ? 0xFF : 0x00FF); }
};

struct Decoded {
    std::optional<ThumbnailImage> image;
    int16_t error = 0;
    int32_t width = 0, height = 0;
    int depth = 0;
    std::vector<uint8_t> pixel(int x, int y) const {
        const ThumbnailHeader h = image->header();
        const uint8_t* p = image->pixels() + (size_t(y) * h.thumbWidth + x) * 3;
        return {p[0], p[1], p[2]};
    }
};

Decoded decodePict(const std::vector<uint8_t>& bytes, int32_t maximum = 0) {
    auto reader = createReader("x.pct");
    reader->useBytes(bytes);
    Decoded d;
    d.image = reader->readPicture(maximum);
    d.error = reader->error();
    d.width = reader->width();
    d.height = reader->height();
    d.depth = reader->depth();
    return d;
}

using Rgb = std::vector<uint8_t>;
const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0};

// Version 1 has no alignment: BitsRect comes at an odd position, straight after TxFace.
// Its rows are stored as they are, even 10 bytes long, where PackBitsRect would pack them.
TEST(PictReader, VersionOneBitsRectAtAnOddPositionWithRawRows) {
    Pict p(1, 80, 2);
    p.op(0x00);  // NOP, one byte: the image starts at an odd position
    ASSERT_EQ(p.b.size() % 2, 1u);
    p.op(0x90).u16(10).rect(0, 0, 80, 2).placement(80, 2);
    std::vector<uint8_t> rows(20, 0);
    rows[0] = 0x80;   // row 0: pixel 0 black
    rows[19] = 0x01;  // row 1: pixel 79 black
    p.bytes(rows).end();
    const Decoded d = decodePict(p.b);
    ASSERT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.width, 80);
    EXPECT_EQ(d.height, 2);
    EXPECT_EQ(d.depth, 1);
    EXPECT_EQ(d.pixel(0, 0), kBlack);
    EXPECT_EQ(d.pixel(1, 0), kWhite);
    EXPECT_EQ(d.pixel(79, 0), kWhite);
    EXPECT_EQ(d.pixel(79, 1), kBlack);
}

// Text, regions, polygons, comments, clips, patterns and reserved opcodes before the image
// are passed over by the lengths the PICT definition gives their data.
TEST(PictReader, OpcodesBeforeTheImageAreSkippedByTheirData) {
    Pict p(2, 640, 480);
    p.op(0x01).u16(10).rect(0, 0, 640, 480);  // Clip, a rectangle
    p.op(0x01).u16(14).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0x98989898);
    p.op(0x28).u32(0x00100010).u8(3).bytes({0x98, 0x9A, 0x90});      // LongText
    p.op(0x29).u8(5).u8(2).bytes({0x98, 0x98});                      // DHText
    p.op(0x2A).u8(5).u8(1).bytes({0x9A});                            // DVText
    p.op(0x2B).u8(5).u8(5).u8(0);                                    // DHDVText, no text
    p.op(0x81).u16(12).u32(0x00000000).u32(0x00100010).u16(0x9898);  // paintRgn
    p.op(0x85).u16(10).u32(0x98989898).u32(0x9A9A9A9A);              // reserved, a region
    p.op(0x88);                                                      // frameSameRgn
    p.op(0x71).u16(6).u32(0x98989898);                               // paintPoly
    p.op(0xA1).u16(100).u16(3).bytes({0x98, 0x9A, 0x90});            // LongComment
    p.op(0xA0).u16(7);                                               // ShortComment
    p.op(0x12).u16(2).u32(0).u32(0).bytes({1, 2, 3, 4, 5});          // BkPixPat, dithered
    p.op(0x8100).u32(4).u32(0x98989898);                             // reserved, long
    p.op(0x0200).u32(0x98989898);                                    // reserved, 4 bytes
    p.op(0x24).u16(3).bytes({0x98, 0x98, 0x98});                     // reserved, L16
    // 256 × 1 direct pixels in a 640 × 480 frame: the image gives the size.
    p.op(0x9A).u32(0xFF).u16(0x8000 | 1024).rect(0, 0, 256, 1).pixMap(32, 3, 8, 4);
    p.placement(256, 1);
    // One row of three planes, 768 bytes packed into 6 repeats of 128: counts of 2 bytes.
    p.u16(12);
    for (uint8_t v : {10, 20, 30, 40, 50, 60}) p.u8(257 - 128).u8(v);
    p.end();
    const Decoded d = decodePict(p.b);
    ASSERT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.width, 256);
    EXPECT_EQ(d.height, 1);
    EXPECT_EQ(d.depth, 24);
    EXPECT_EQ(d.pixel(0, 0), (Rgb{10, 30, 50}));
    EXPECT_EQ(d.pixel(255, 0), (Rgb{20, 40, 60}));
}

// Four components: the alpha plane comes first and is not shown.
TEST(PictReader, DirectPixelsWithAlphaTakeTheirColourFromTheLastThreePlanes) {
    Pict p(2, 4, 2);
    p.op(0x9B).u32(0xFF).u16(0x8000 | 16).rect(0, 0, 4, 2).pixMap(32, 4, 8, 4);
    p.placement(4, 2).u16(10).u32(0).u32(0);  // a region of 10 bytes
    for (int row = 0; row < 2; ++row) {
        // Packed: alpha 4 × 0x77, red 4 × 200, green 1..4, blue 4 × row.
        p.u8(11).u8(0xFD).u8(0x77).u8(0xFD).u8(200).u8(3).bytes({1, 2, 3, 4});
        p.u8(0xFD).u8(uint8_t(row));
    }
    p.end();
    const Decoded d = decodePict(p.b);
    ASSERT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.depth, 32);
    EXPECT_EQ(d.pixel(0, 0), (Rgb{200, 1, 0}));
    EXPECT_EQ(d.pixel(3, 1), (Rgb{200, 4, 1}));
}

// 16-bit pixels pack in two-byte units and carry 5 bits a channel.
TEST(PictReader, SixteenBitPixelsRunInTwoByteUnits) {
    Pict p(2, 8, 1);
    p.op(0x9A).u32(0xFF).u16(0x8000 | 16).rect(0, 0, 8, 1).pixMap(16, 3, 5, 3).placement(8, 1);
    // 7 repeats of pure red, then one literal of pure blue.
    p.u8(6).u8(257 - 7).u16(0x7C00).u8(0).u16(0x001F).end();
    const Decoded d = decodePict(p.b);
    ASSERT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.depth, 15);
    EXPECT_EQ(d.pixel(6, 0), (Rgb{248, 0, 0}));
    EXPECT_EQ(d.pixel(7, 0), (Rgb{0, 0, 248}));
}

// An 8-bit PackBitsRect pixel map `width` wide, every row one repeat of index 1 (or a
// literal run when wanted), behind counts of the size its row bytes call for.
std::vector<uint8_t> indexedPict(int width, uint8_t index, bool twoByteCounts) {
    Pict p(2, width, 2);
    p.op(0x98).u16(0x8000 | width).rect(0, 0, width, 2).pixMap(8, 1, 8);
    p.table({{0, 10, 10, 10}, {1, 200, 100, 50}}).placement(width, 2);
    for (int row = 0; row < 2; ++row) {
        // A run of `width` bytes in repeats of at most 128.
        std::vector<uint8_t> packed;
        for (int left = width; left > 0; left -= 128) {
            packed.push_back(uint8_t(257 - std::min(left, 128)));
            packed.push_back(index);
        }
        if (twoByteCounts)
            p.u16(uint16_t(packed.size()));
        else
            p.u8(uint8_t(packed.size()));
        p.bytes(packed);
    }
    return p.end().b;
}

TEST(PictReader, RowBytesOf251AndMoreHaveTwoByteCounts) {
    struct Case {
        int width;
        bool twoByteCounts;
    } cases[] = {{250, false}, {251, true}, {8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const Decoded d = decodePict(indexedPict(c.width, 1, c.twoByteCounts));
        ASSERT_EQ(d.error, kPictureOk);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.depth, 8);
        EXPECT_EQ(d.pixel(c.width - 1, 1), (Rgb{200, 100, 50}));
    }
}

TEST(PictReader, IndicesBeyondTheTableReadItsFirstEntry) {
    const Decoded d = decodePict(indexedPict(16, 7, false));
    ASSERT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.pixel(15, 1), (Rgb{10, 10, 10}));
}

// Ends met before a bit image, and what it cannot read, are errors: never a black or a
// shorter picture.
TEST(PictReader, WhatItCannotShowIsAnError) {
    auto vectorOnly = Pict(2, 10, 10);
    vectorOnly.op(0x31).rect(0, 0, 5, 5).op(0x0C00).bytes(std::vector<uint8_t>(24)).end();
    auto quickTime = Pict(2, 10, 10);
    quickTime.op(0x8200).u32(4).u32(0);
    auto version1End = Pict(1, 10, 10);
    version1End.op(0x30).rect(0, 0, 5, 5).end();
    auto badPixelSize = Pict(2, 4, 1);
    badPixelSize.op(0x9A).u32(0xFF).u16(0x8000 | 12).rect(0, 0, 4, 1).pixMap(24, 3, 8);
    badPixelSize.placement(4, 1).bytes(std::vector<uint8_t>(20)).end();
    auto badTableValue = Pict(2, 8, 1);
    badTableValue.op(0x98).u16(0x8000 | 8).rect(0, 0, 8, 1).pixMap(8, 1, 8);
    badTableValue.table({{0, 1, 1, 1}, {5, 2, 2, 2}}).placement(8, 1).u8(1).u8(0).end();
    auto directIndexed = Pict(2, 8, 1);
    directIndexed.op(0x9A).u32(0xFF).u16(0x8000 | 8).rect(0, 0, 8, 1).pixMap(8, 1, 8);
    directIndexed.placement(8, 1).bytes(std::vector<uint8_t>(10)).end();
    auto unknownPattern = Pict(2, 8, 1);
    unknownPattern.op(0x12).u16(3).bytes(std::vector<uint8_t>(40));
    auto noVersion = Pict(2, 8, 1);
    noVersion.b[512 + 10 + 1] = 0x12;
    auto version3 = Pict(2, 8, 1);
    version3.b[512 + 10 + 2] = 0x03;
    auto hugeTable = Pict(2, 8, 1);
    hugeTable.op(0x98).u16(0x8000 | 8).rect(0, 0, 8, 1).pixMap(8, 1, 8).u32(0).u16(0).u16(0xFFFF);
    const std::vector<uint8_t> shortFile(300, 0);

    struct Case {
        const char* what;
        const std::vector<uint8_t>& bytes;
        int16_t error;
    } cases[] = {
        {"vector opcodes only", vectorOnly.b, kPictureBadData},
        {"compressed QuickTime", quickTime.b, kPictureBadData},
        {"version 1 end", version1End.b, kPictureBadData},
        {"24-bit pixels", badPixelSize.b, kPictureBadData},
        {"table value beyond the table", badTableValue.b, kPictureBadData},
        {"direct opcode with indices", directIndexed.b, kPictureBadData},
        {"pattern of type 3", unknownPattern.b, kPictureBadData},
        {"no version opcode", noVersion.b, kPictureBadData},
        {"version 3", version3.b, kPictureBadData},
        {"table larger than the file", hugeTable.b, kPictureUnreadable},
        {"shorter than its header", shortFile, kPictureUnreadable},
    };
    for (const Case& c : cases) {
        const Decoded d = decodePict(c.bytes);
        EXPECT_EQ(d.error, c.error) << c.what;
        EXPECT_TRUE(!d.image || d.image->bytes.size() == kThumbnailHeaderSize) << c.what;
    }
}

// Cut anywhere in its rows, a picture is error 4 with its size kept for the record.
TEST(PictReader, ACutFileIsErrorFourWithItsSize) {
    std::vector<uint8_t> bytes = indexedPict(300, 1, true);
    bytes.resize(bytes.size() - 6);
    const Decoded d = decodePict(bytes);
    EXPECT_EQ(d.error, kPictureUnreadable);
    EXPECT_EQ(d.width, 300);
}

// A 32767 × 32767 image announced over a few bytes is read row by row as it comes: the
// reader fails at its first band and holds no table of the rows (3 GB here).
TEST(PictReader, AHugeAnnouncedImageFailsWithinTheBandBuffers) {
    test::TempDir dir;
    const fs::path file = dir.path() / "huge.pct";
    Pict p(2, 32767, 32767);
    p.op(0x9A).u32(0xFF).u16(0x8000 | 0x7FFF).rect(0, 0, 32767, 32767).pixMap(32, 3, 8, 4);
    p.placement(32767, 32767).bytes(std::vector<uint8_t>(1000, 0x10));
    test::writeFile(file, p.b);
    const test::ReaderRun run = test::readInChild(file, 48);
    EXPECT_EQ(run.error, kPictureUnreadable);
    ASSERT_GE(run.peakGrowthKilobytes, 0);
    EXPECT_LT(run.peakGrowthKilobytes, 32 * 1024) << "peak grew by " << run.peakGrowthKilobytes;
}

}  // namespace
}  // namespace orvanex
