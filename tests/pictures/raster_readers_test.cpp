// The BMP, PCX and Targa readers over files that other programs write (netpbm,
// ImageMagick), made at test time from pictures the test paints; hand-made bytes only for
// what no tool writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>

#include "catalog/byte_order.h"
#include "pictures/bmp_reader.h"
#include "pictures/pcx_reader.h"
#include "pictures/picture_fixtures.h"
#include "pictures/picture_reader.h"
#include "pictures/reader_memory.h"
#include "pictures/targa_reader.h"
#include "test_support.h"

namespace orvanex {
namespace {

using namespace pictest;
namespace fs = std::filesystem;

class ToolMadeFiles : public ToolMadeFolder<ToolMadeFiles> {};

const std::vector<ToolFixture>& toolFixtures() {
    static const std::vector<ToolFixture> fixtures = {
        {"b1.bmp", "two.ppm", {"ppmtobmp", "-bpp=1", "{}"}, kPictureBmp, 1, 0},
        {"b4.bmp", "sixteen.ppm", {"ppmtobmp", "-bpp=4", "{}"}, kPictureBmp, 4, 0},
        {"b8.bmp", "grey.ppm", {"ppmtobmp", "-bpp=8", "{}"}, kPictureBmp, 8, 0},
        {"b24.bmp", "smooth.ppm", {"ppmtobmp", "-bpp=24", "{}"}, kPictureBmp, 24, 0},
        {"os2.bmp", "smooth.ppm", {"ppmtobmp", "-os2", "-bpp=24", "{}"}, kPictureBmp, 24, 0},
        {"os2-8.bmp", "grey.ppm", {"ppmtobmp", "-os2", "-bpp=8", "{}"}, kPictureBmp, 8, 0},
        {"v5.bmp", "smooth.ppm", {"convert", "{}", "OUT:BMP:"}, kPictureBmp, 24, 0},
        {"v5-palette.bmp",
         "sixteen.ppm",
         {"convert", "{}", "-type", "Palette", "OUT:BMP:"},
         kPictureBmp,
         4,
         0},
        {"bmp3.bmp", "smooth.ppm", {"convert", "{}", "OUT:BMP3:"}, kPictureBmp, 24, 0},
        {"rle8.bmp",
         "eight.ppm",
         {"convert", "{}", "-type", "Palette", "-compress", "RLE", "OUT:BMP3:"},
         kPictureBmp,
         8,
         kVariantRunLength},
        {"p1.pcx", "two.ppm", {"ppmtopcx", "{}"}, kPicturePcx, 1, kVariantByteRun},
        {"p3.pcx", "eight.ppm", {"ppmtopcx", "{}"}, kPicturePcx, 3, kVariantByteRun},
        {"p4.pcx", "sixteen.ppm", {"ppmtopcx", "{}"}, kPicturePcx, 4, kVariantByteRun},
        {"p8.pcx", "grey.ppm", {"ppmtopcx", "-8bit", "{}"}, kPicturePcx, 8, kVariantByteRun},
        {"p24.pcx", "smooth.ppm", {"ppmtopcx", "-24bit", "{}"}, kPicturePcx, 24, kVariantByteRun},
        {"rle.tga", "smooth.ppm", {"pamtotga", "{}"}, kPictureTarga, 24, kVariantRunLength},
        {"raw.tga", "smooth.ppm", {"pamtotga", "-norle", "{}"}, kPictureTarga, 24, 0},
        {"cmap.tga",
         "sixteen.ppm",
         {"pamtotga", "-cmap", "{}"},
         kPictureTarga,
         8,
         kVariantRunLength},
        {"cmap-raw.tga", "sixteen.ppm", {"pamtotga", "-cmap", "-norle", "{}"}, kPictureTarga, 8, 0},
        {"grey.tga", "grey.pgm", {"pamtotga", "-mono", "{}"}, kPictureTarga, 8, kVariantRunLength},
        // PackBitsRect pixel maps with 317 row bytes (two-byte counts), and a direct one.
        {"sixteen.pct", "sixteen.ppm", {"ppmtopict", "{}"}, kPicturePict, 8, 0},
        {"grey.pct", "grey.ppm", {"ppmtopict", "{}"}, kPicturePict, 8, 0},
        {"direct.pct", "smooth.ppm", {"convert", "{}", "OUT:PICT:"}, kPicturePict, 24, 0},
    };
    return fixtures;
}

// Every file: its format, size and depth, and a thumbnail close to the source reduced
// by area, at the default size and at a larger one that leaves work to the second stage.
TEST_F(ToolMadeFiles, GiveTheirSizeDepthAndAFaithfulThumbnail) {
    for (const ToolFixture& f : toolFixtures()) {
        SCOPED_TRACE(f.name);
        expectFaithfulReading(make(f), f);
    }
}

// A file cut anywhere in its pixels is error 4, never a shorter picture.
TEST_F(ToolMadeFiles, CutShortTheyFailWithErrorFour) {
    for (const ToolFixture& f : toolFixtures()) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> bytes = test::readFile(make(f));
        // PCX at 8 bits keeps its palette at the end: cutting it is another failure.
        const bool paletteAtEnd = f.format == kPicturePcx && f.depth == 8;
        bytes.resize(paletteAtEnd ? bytes.size() - 1 : bytes.size() * 2 / 3);
        auto reader = createReader(f.name);
        reader->useBytes(bytes);
        EXPECT_FALSE(reader->readPicture(48) && reader->error() == kPictureOk);
        EXPECT_EQ(reader->error(), paletteAtEnd ? kPictureBadData : kPictureUnreadable);
        EXPECT_EQ(reader->width(), kW);  // kept for the 20-byte record
    }
}

// ---- Hand-made bytes ----------------------------------------------------------------

// A BMP with a 40-byte header (or `infoSize`), its palette and data; height negative for
// top-down.
std::vector<uint8_t> bmp(int32_t w, int32_t h, uint16_t depth, uint32_t compression,
                         const std::vector<Rgb>& palette, const std::vector<uint8_t>& data,
                         uint32_t infoSize = 40) {
    std::vector<uint8_t> b(14 + std::max(infoSize, 40u) + 4 * palette.size());
    const uint32_t offset = uint32_t(b.size());
    b[0] = 'B';
    b[1] = 'M';
    storeLE32(&b[2], uint32_t(offset + data.size()));
    storeLE32(&b[10], offset);
    storeLE32(&b[14], infoSize);
    storeLE32(&b[18], uint32_t(w));
    storeLE32(&b[22], uint32_t(h));
    storeLE16(&b[26], 1);
    storeLE16(&b[28], depth);
    storeLE32(&b[30], compression);
    storeLE32(&b[38], 2835);                       // 72 dpi in pixels per metre
    storeLE32(&b[42], 3937);                       // 100 dpi
    storeLE32(&b[46], uint32_t(palette.size()));   // colours used
    for (size_t i = 0; i < palette.size(); ++i) {  // blue, green, red, unused
        b[14 + infoSize + 4 * i] = palette[i].b;
        b[14 + infoSize + 4 * i + 1] = palette[i].g;
        b[14 + infoSize + 4 * i + 2] = palette[i].r;
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

const std::vector<Rgb> kFour = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

TEST(BmpReader, RunLengthRowsKeepTheirColumnsAndNeverDrift) {
    // Stored bottom row first. Row 0 fills the width and then ends; row 1 ends early;
    // row 2 starts after a delta and leaves by a delta one row down, to column 3 of row 3.
    const std::vector<uint8_t> rle8 = {
        0x04, 0x01, 0x00, 0x00,                          // RRRR, end of line
        0x02, 0x02, 0x00, 0x00,                          // GG, end of line
        0x00, 0x02, 0x01, 0x00, 0x01, 0x03,              // delta (1, 0), B
        0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x00, 0x01,  // delta (1, 1), R, end of bitmap
    };
    const Decoded d = decodeBytes("x.bmp", bmp(4, 4, 8, 1, kFour, rle8));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{"...R", ".B..", "GG..", "RRRR"}));
}

TEST(BmpReader, FourBitRunsAlternateNibblesAndAbsoluteRunsTakeWhatTheyNeed) {
    // An absolute run of 3 (1, 2, 3 and a pad nibble, two bytes), then an encoded run of
    // 5 alternating 1 and 2; then an early end of line and an absolute run of 5.
    const std::vector<uint8_t> rle4 = {0x00, 0x03, 0x12, 0x30, 0x05, 0x12, 0x00, 0x00,
                                       0x00, 0x05, 0x33, 0x22, 0x10, 0x00, 0x00, 0x01};
    const Decoded d = decodeBytes("x.bmp", bmp(8, 2, 4, 2, kFour, rle4));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{"BBGGR...", "RGBRGRGR"}));
}

TEST(BmpReader, NarrowFourBitRowsSkipTheirPadding) {
    // 3 pixels: 2 bytes of data and 2 of padding a row.
    const std::vector<uint8_t> data = {0x12, 0x30, 0xEE, 0xEE, 0x32, 0x10, 0xEE, 0xEE};
    const Decoded d = decodeBytes("x.bmp", bmp(3, 2, 4, 0, kFour, data));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{"BGR", "RGB"}));
}

TEST(BmpReader, NegativeHeightIsTopDown) {
    const std::vector<uint8_t> data = {0, 0, 255, 0, 255, 0, 0, 0};  // red, pad; blue, pad
    const Decoded d = decodeBytes("x.bmp", bmp(1, -2, 24, 0, {}, data));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{"R", "B"}));
    EXPECT_EQ(decodeBytes("x.bmp", bmp(1, 2, 24, 0, {}, data)).rows, (Rows{"B", "R"}));
}

TEST(BmpReader, LaterWindowsHeadersKeepThePaletteAfterThem) {
    for (const uint32_t size : {40u, 52u, 56u, 64u, 108u, 124u}) {
        const Decoded d = decodeBytes("x.bmp", bmp(2, 1, 8, 0, kFour, {1, 3, 0, 0}, size));
        EXPECT_EQ(d.error, kPictureOk) << size;
        EXPECT_EQ(d.rows, (Rows{"RB"})) << size;
    }
}

TEST(BmpReader, ResolutionUsesTheStoredFactor) {
    auto reader = createReader("x.bmp");
    const auto bytes = bmp(1, 1, 24, 0, {}, {1, 2, 3, 0});
    reader->useBytes(bytes);
    ASSERT_TRUE(reader->readPicture(48));
    EXPECT_EQ(reader->horizontalResolution(), 71);  // 28 × 257 ÷ 100
    EXPECT_EQ(reader->verticalResolution(), 100);   // 39 × 257 ÷ 100
}

TEST(BmpReader, IndicesBeyondThePaletteReadItsFirstEntry) {
    // Two colours used, white first; the pixels name entries 1 and 7.
    const std::vector<Rgb> two = {{255, 255, 255}, {255, 0, 0}};
    const Decoded d = decodeBytes("x.bmp", bmp(2, 1, 8, 0, two, {1, 7, 0, 0}));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{"RW"}));
}

TEST(BmpReader, WhatItCannotReadIsAnErrorNotABlackPicture) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t error;
    };
    std::vector<uint8_t> huge = bmp(1, 1, 24, 0, {}, {});
    storeLE32(&huge[18], 40000);
    const Case cases[] = {
        {"JPEG inside", bmp(1, 1, 24, 4, {}, {0, 0, 0, 0}), kPictureBadData},
        {"PNG inside", bmp(1, 1, 24, 5, {}, {0, 0, 0, 0}), kPictureBadData},
        {"depth 2", bmp(1, 1, 2, 0, kFour, {0, 0, 0, 0}), kPictureBadData},
        {"header of 20 bytes", bmp(1, 1, 24, 0, {}, {0, 0, 0, 0}, 20), kPictureBadData},
        {"run-length at 24 bits", bmp(1, 1, 24, 1, {}, {0, 1}), kPictureBadData},
        {"wider than a header holds", huge, kPictureBadData},
        {"pixels cut short", bmp(4, 4, 24, 0, {}, std::vector<uint8_t>(40)), kPictureUnreadable},
        {"run-length cut short", bmp(4, 4, 8, 1, kFour, {0x04, 0x01, 0x00}), kPictureUnreadable},
        {"header cut short",
         {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0},
         kPictureUnreadable},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeBytes("x.bmp", c.bytes).error, c.error) << c.what;
}

// A 32767 × 32767 picture announced over a few bytes: the reader fails at its first band
// and never holds more than its band buffers. Measured as the growth of the peak resident
// memory of a child process that runs only that reader (its peak starts at what it shares
// with this one at the fork); the whole picture would be 3 GB.
TEST(BmpReader, AHugeAnnouncedPictureWithAShortBodyFailsWithinTheBandBuffers) {
    test::TempDir dir;
    const fs::path file = dir.path() / "huge.bmp";
    test::writeFile(file, bmp(32767, 32767, 24, 0, {}, std::vector<uint8_t>(1000, 0x55)));
    const test::ReaderRun run = test::readInChild(file, 48);
    RecordProperty("peakGrowthKilobytes", std::to_string(run.peakGrowthKilobytes));
    EXPECT_EQ(run.error, kPictureUnreadable);
    // Band 6.3 MB, indices 2.1 MB, sampled 0.8 MB; kilobytes.
    ASSERT_GE(run.peakGrowthKilobytes, 0);
    EXPECT_LT(run.peakGrowthKilobytes, 32 * 1024)
        << "peak grew by " << run.peakGrowthKilobytes << " kB";
}

TEST(PictureReader, AFifoNamedLikeAPictureFailsAtOnce) {
    test::TempDir dir;
    const fs::path fifo = dir.path() / "x.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = createReader(fifo);
    EXPECT_FALSE(reader->readPicture(48));  // would block in open() or read() otherwise
    EXPECT_EQ(reader->error(), kPictureUnreadable);
}

// ---- PCX ---------------------------------------------------------------------------

std::vector<uint8_t> pcx(int w, int h, int bits, int planes, int bytesPerLine,
                         const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = uint8_t(bits);
    storeLE16(&b[8], uint16_t(w - 1));
    storeLE16(&b[10], uint16_t(h - 1));
    b[16 + 3] = 255;  // palette entry 1 red, 2 green, 3 blue
    b[16 + 7] = 255;
    b[16 + 11] = 255;
    b[65] = uint8_t(planes);
    storeLE16(&b[66], uint16_t(bytesPerLine));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(PcxReader, TwoOneBitPlanesAndRunsCutAtTheLine) {
    // One row of 4 pixels: plane 0 = 0101 0000, plane 1 = 0011 0000; the first line is a
    // run of 3 (0xC3) of which the line takes 2.
    const std::vector<uint8_t> data = {0xC3, 0x50, 0x30, 0x00};
    const Decoded d = decodeBytes("x.pcx", pcx(4, 1, 1, 2, 2, data));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{".RGB"}));
}

TEST(PcxReader, A257WideEightBitPictureFindsItsPaletteAtTheEnd) {
    std::vector<uint8_t> data;
    for (int row = 0; row < 10; ++row) {
        data.push_back(0xC1);  // pixel 0: index 1
        data.push_back(1);
        for (int x = 1; x < 258; ++x) data.push_back(x == 256 ? 3 : 0);
    }
    data.push_back(12);
    for (int i = 0; i < 256; ++i) {
        data.push_back(i == 1 || i == 255 ? 255 : 0);
        data.push_back(i == 255 ? 255 : 0);
        data.push_back(i == 3 || i == 255 ? 255 : 0);
    }
    Decoded d = decodeBytes("x.pcx", pcx(257, 10, 8, 1, 258, data));
    EXPECT_EQ(d.error, kPictureOk);
    ASSERT_EQ(d.rows.size(), 10u);
    EXPECT_EQ(d.rows[9], "R" + std::string(255, '.') + "B");

    data[data.size() - 769] = 11;  // no marker
    EXPECT_EQ(decodeBytes("x.pcx", pcx(257, 10, 8, 1, 258, data)).error, kPictureBadData);
}

TEST(PcxReader, LayoutsTheCompositionCannotReadAreRefused) {
    const std::vector<uint8_t> data(64, 0);
    EXPECT_EQ(decodeBytes("x.pcx", pcx(4, 1, 2, 1, 2, data)).error, kPictureBadData);  // packed
    EXPECT_EQ(decodeBytes("x.pcx", pcx(4, 1, 8, 4, 4, data)).error, kPictureBadData);  // RGBA
    EXPECT_EQ(decodeBytes("x.pcx", pcx(20, 1, 1, 1, 2, data)).error,
              kPictureBadData);  // short line
    EXPECT_EQ(decodeBytes("x.pcx", pcx(16, 1, 1, 1, 2, data)).error, kPictureOk);
}

// ---- Targa -------------------------------------------------------------------------

std::vector<uint8_t> tga(int type, int w, int h, int depth, uint8_t descriptor,
                         const std::vector<uint8_t>& data, int mapLength = 0, int mapDepth = 0) {
    std::vector<uint8_t> b(18, 0);
    b[1] = mapLength > 0 ? 1 : 0;
    b[2] = uint8_t(type);
    storeLE16(&b[5], uint16_t(mapLength));
    b[7] = uint8_t(mapDepth);
    storeLE16(&b[12], uint16_t(w));
    storeLE16(&b[14], uint16_t(h));
    b[16] = uint8_t(depth);
    b[17] = descriptor;
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

constexpr uint8_t kTopLeft = 0x20;

TEST(TargaReader, PacketsCarriedPastARowFillTheNextRowsInOrder) {
    // Width 2, height 3: one raw packet of 6 pixels (blue, green, red bytes) fills all
    // three rows, each narrower than what is carried.
    const std::vector<uint8_t> data = {0x05, 0,   0,   255, 0, 255, 0, 255, 0, 0,
                                       255,  255, 255, 0,   0, 0,   0, 255, 0};
    const Decoded d = decodeBytes("x.tga", tga(10, 2, 3, 24, kTopLeft, data));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{"RG", "BW", ".G"}));
}

TEST(TargaReader, ARunOf128StartingNearTheEndOfARowContinuesOnTheNext) {
    // Width 30: a raw packet of 2 red, then a run of 128 blue that puts 28 in row 0 and
    // 100 into rows 1 to 3 and the start of row 4, whose last 20 are a green run.
    const std::vector<uint8_t> data = {0x01, 0, 0, 255,  0, 0,   255, 0xFF,
                                       255,  0, 0, 0x93, 0, 255, 0};
    const Decoded d = decodeBytes("x.tga", tga(10, 30, 5, 24, kTopLeft, data));
    EXPECT_EQ(d.error, kPictureOk);
    const std::string blue(30, 'B');
    EXPECT_EQ(d.rows, (Rows{"RR" + std::string(28, 'B'), blue, blue, blue,
                            std::string(10, 'B') + std::string(20, 'G')}));
}

TEST(TargaReader, OriginPixelRulesAndGrey) {
    // 16-bit 0x7C00 is pure red; the origin at the bottom flips the rows.
    const std::vector<uint8_t> two = {0x00, 0x7C, 0x1F, 0x00};  // red, blue
    Decoded d = decodeBytes("x.tga", tga(2, 1, 2, 16, 0, two));
    EXPECT_EQ(d.rows, (Rows{"?", "?"}));  // 248, not 255
    auto reader = createReader("x.tga");
    const auto bytes = tga(2, 1, 2, 16, 0, two);
    reader->useBytes(bytes);
    const auto image = reader->readPicture(0);
    ASSERT_TRUE(image);
    const uint8_t* p = image->pixels();
    EXPECT_EQ((std::array<int, 6>{p[0], p[1], p[2], p[3], p[4], p[5]}),
              (std::array<int, 6>{0, 0, 248, 248, 0, 0}));  // bottom-up: blue row on top

    d = decodeBytes("x.tga", tga(3, 2, 1, 8, kTopLeft, {255, 0}));
    EXPECT_EQ(d.rows, (Rows{"W."}));
    // A colour map of 24-bit entries for a mapped picture; index 9 lies beyond it.
    d = decodeBytes("x.tga", tga(1, 3, 1, 8, kTopLeft, {0, 0, 255, 255, 0, 0, 1, 0, 9}, 2, 24));
    EXPECT_EQ(d.rows, (Rows{"BRR"}));
}

TEST(TargaReader, WhatItCannotReadIsAnError) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t error;
    };
    const Case cases[] = {
        {"type 7", tga(7, 1, 1, 24, 0, {0, 0, 0}), kPictureBadData},
        {"depth 12", tga(2, 1, 1, 12, 0, {0, 0}), kPictureBadData},
        {"depth 64", tga(2, 1, 1, 64, 0, std::vector<uint8_t>(8)), kPictureBadData},
        {"mapped without map", tga(1, 1, 1, 8, 0, {0}), kPictureBadData},
        {"pixels cut short", tga(2, 4, 4, 24, 0, std::vector<uint8_t>(20)), kPictureUnreadable},
        {"packet cut short", tga(10, 4, 4, 24, 0, {0x83, 1, 2}), kPictureUnreadable},
        {"header cut short", {0, 0, 2, 0, 0}, kPictureUnreadable},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeBytes("x.tga", c.bytes).error, c.error) << c.what;
}

}  // namespace
}  // namespace orvanex

namespace orvanex {
namespace {

// The record the stores keep: encoded for a good picture, 20 bytes with the status, size
// and depth for one that failed after its header.
TEST(MakeThumbnail, EncodesGoodPicturesAndKeepsTheStatusOfFailedOnes) {
    const std::vector<uint8_t> rle8 = {0x04, 0x01, 0x00, 0x00, 0x04, 0x02, 0x00, 0x01};
    auto good = createReader("x.bmp");
    const auto bytes = bmp(4, 2, 8, 1, kFour, rle8);
    good->useBytes(bytes);
    std::optional<ThumbnailImage> image;
    const ThumbnailRecord record = good->makeThumbnail(48, &image);
    ASSERT_TRUE(image);
    const ThumbnailHeader h = record.header();
    EXPECT_EQ(h.size, int32_t(record.bytes.size()));
    EXPECT_EQ(h.status, kVariantRunLength);
    EXPECT_EQ(h.depth, 8);
    EXPECT_EQ(h.thumbWidth, 4);
    const auto decoded = decodeThumbnail(record.bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bytes.size(), image->bytes.size());
    EXPECT_EQ(decoded->pixels()[0], 0);  // top row green, cut to 4 bits: (0, 240, 0)
    EXPECT_EQ(decoded->pixels()[1], 240);

    auto cut = createReader("x.bmp");
    const auto shortBytes = bmp(4, 2, 8, 1, kFour, {0x04, 0x01, 0x00});
    cut->useBytes(shortBytes);
    image.reset();
    const ThumbnailRecord failed = cut->makeThumbnail(48, &image);
    EXPECT_FALSE(image);
    ASSERT_EQ(failed.bytes.size(), 20u);
    const ThumbnailHeader f = failed.header();
    EXPECT_EQ(f.size, 20);
    EXPECT_EQ(f.status, kVariantRunLength + kPictureUnreadable);
    EXPECT_EQ((std::array<int, 4>{f.width, f.height, f.depth, f.thumbWidth}),
              (std::array<int, 4>{4, 2, 8, 0}));
}

}  // namespace
}  // namespace orvanex
