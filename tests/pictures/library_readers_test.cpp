// The JPEG, PNG and TIFF readers over files that netpbm and ImageMagick write at test time
// from pictures the test paints.
#include <gtest/gtest.h>

#include <cmath>

#include "pictures/jpeg_reader.h"
#include "pictures/picture_fixtures.h"
#include "pictures/picture_reader.h"
#include "test_support.h"

namespace orvanex {
namespace {

using namespace pictest;
namespace fs = std::filesystem;

class LibraryMadeFiles : public ToolMadeFolder<LibraryMadeFiles> {};

const std::vector<ToolFixture>& jpegFixtures() {
    static const std::vector<ToolFixture> fixtures = {
        {"colour.jpg",
         "smooth.ppm",
         {"pnmtojpeg", "-quality=95", "{}"},
         kPictureJpeg,
         32,
         kVariantJpeg,
         0},
        {"grey.jpg",
         "grey.pgm",
         {"pnmtojpeg", "-quality=95", "{}"},
         kPictureJpeg,
         8,
         kVariantJpeg,
         0},
        {"progressive.jpeg",
         "smooth.ppm",
         {"pnmtojpeg", "-progressive", "{}"},
         kPictureJpeg,
         32,
         kVariantJpeg,
         0},
        {"cmyk.jpg",
         "smooth.ppm",
         {"convert", "{}", "-colorspace", "CMYK", "-quality", "95", "OUT:JPEG:"},
         kPictureJpeg,
         32,
         kVariantJpeg,
         0},
    };
    return fixtures;
}

TEST_F(LibraryMadeFiles, JpegGivesItsSizeDepthAndAFaithfulThumbnail) {
    for (const ToolFixture& f : jpegFixtures()) {
        SCOPED_TRACE(f.name);
        expectFaithfulReading(make(f), f);
    }
}

// libjpeg only warns of a premature end and greys the rest: the reader makes it error 4,
// with the picture's size and depth kept for the 20-byte record.
TEST_F(LibraryMadeFiles, JpegCutShortIsErrorFourNotAGreyedPicture) {
    for (const ToolFixture& f : jpegFixtures()) {
        SCOPED_TRACE(f.name);
        const std::vector<uint8_t> whole = test::readFile(make(f));
        for (const size_t cut : {whole.size() * 2 / 3, whole.size() - 2}) {
            const std::vector<uint8_t> bytes(whole.begin(), whole.begin() + ptrdiff_t(cut));
            auto reader = createReader(f.name);
            reader->useBytes(bytes);
            const ThumbnailRecord record = reader->makeThumbnail(48, nullptr);
            EXPECT_EQ(reader->error(), kPictureUnreadable) << "cut at " << cut;
            EXPECT_EQ(record.bytes.size(), 20u);
            EXPECT_EQ(record.header().status, kVariantJpeg + kPictureUnreadable);
            EXPECT_EQ(reader->width(), kW);
            EXPECT_EQ(reader->depth(), f.depth);
        }
    }
}

TEST(JpegReader, WhatIsNotAJpegFailsCleanly) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t error;
    };
    const Case cases[] = {
        {"empty", {}, kPictureUnreadable},
        {"no start of image", {0x89, 'P', 'N', 'G', 0, 0, 0, 0}, kPictureBadData},
        {"start of image alone", {0xFF, 0xD8}, kPictureUnreadable},
        {"start then end of image", {0xFF, 0xD8, 0xFF, 0xD9}, kPictureBadData},
    };
    for (const Case& c : cases) {
        auto reader = createReader("x.jpg");
        reader->useBytes(c.bytes);
        EXPECT_FALSE(reader->readPicture(48)) << c.what;
        EXPECT_EQ(reader->error(), c.error) << c.what;
    }
}

// A progressive picture keeps all its coefficients while it is decoded: one announcing
// 30000 × 30000 pixels would take 5 GB. libjpeg's memory is capped; such a file is
// refused with error 2 before anything that size is taken.
TEST_F(LibraryMadeFiles, JpegProgressiveBeyondTheMemoryCapIsRefused) {
    std::vector<uint8_t> bytes = test::readFile(make(jpegFixtures()[2]));
    bool patched = false;
    for (size_t i = 0; i + 9 < bytes.size(); ++i) {
        if (bytes[i] != 0xFF || bytes[i + 1] != 0xC2) continue;  // progressive frame header
        for (const size_t at : {i + 5, i + 7}) {                 // height, then width: 30000 each
            bytes[at] = 30000 >> 8;
            bytes[at + 1] = 30000 & 0xFF;
        }
        patched = true;
        break;
    }
    ASSERT_TRUE(patched);
    auto reader = createReader("huge.jpg");
    reader->useBytes(bytes);
    EXPECT_FALSE(reader->readPicture(48));
    EXPECT_EQ(reader->error(), kPictureNoMemory);
    EXPECT_EQ(reader->width(), 30000);
}

// libjpeg's reduced decoding does most of the first stage; the thumbnail must look the
// same as the one made from every decoded pixel.
TEST_F(LibraryMadeFiles, JpegScaledDecodingLooksLikeTheFullDecoding) {
    const fs::path file = make("clouds.jpg", "smooth.ppm",
                               {"sh", "-c",
                                "ppmforge -clouds -seed 7 -width 1600 -height 1200 | "
                                "pnmtojpeg -quality 90"});
    for (const int32_t maximum : {48, 128, 256, 700}) {
        SCOPED_TRACE(maximum);
        JpegReader scaled(file), full(file);
        full.setDctScaling(false);
        const auto a = scaled.readPicture(maximum);
        const auto b = full.readPicture(maximum);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(scaled.error(), kPictureOk);
        ASSERT_EQ(full.error(), kPictureOk);
        ASSERT_EQ(a->bytes.size(), b->bytes.size());
        EXPECT_EQ(scaled.factor(), full.factor());
        std::vector<double> reference(b->pixels(), b->pixels() + (b->bytes.size() - 20));
        EXPECT_GE(psnr(*a, reference), 30.0);
    }
}

// ---- TIFF --------------------------------------------------------------------------

const std::vector<ToolFixture>& tiffFixtures() {
    static const std::vector<ToolFixture> fixtures = {
        {"lzw.tif",
         "smooth.ppm",
         {"pnmtotiff", "-lzw", "-xresolution", "300", "-yresolution", "300", "{}"},
         kPictureTiff,
         24,
         0,
         300},
        {"packbits.tif",
         "smooth.ppm",
         {"pnmtotiff", "-packbits", "-truecolor", "-xresolution", "118", "-yresolution", "118",
          "-resolutionunit", "centimeter", "{}"},
         kPictureTiff,
         24,
         0,
         303},  // 118 × 2.57
        {"palette.tiff", "eight.ppm", {"pnmtotiff", "-lzw", "{}"}, kPictureTiff, 8, 0, 0},
        {"grey.tif", "grey.pgm", {"pnmtotiff", "-packbits", "{}"}, kPictureTiff, 8, 0, 0},
        {"none.tif", "smooth.ppm", {"pnmtotiff", "-none", "{}"}, kPictureTiff, 24, 0, 0},
        {"magick.tif",
         "smooth.ppm",
         {"convert", "{}", "-compress", "Zip", "OUT:TIFF:"},
         kPictureTiff,
         24,
         0,
         -1},
    };
    return fixtures;
}

// The fax codings with either photometric interpretation.
const std::vector<ToolFixture>& faxFixtures() {
    static const std::vector<ToolFixture> fixtures = {
        {"g3-white.tif", "bw.pbm", {"pnmtotiff", "-g3", "-miniswhite", "{}"}, kPictureTiff, 1, 0},
        {"g3-black.tif", "bw.pbm", {"pnmtotiff", "-g3", "-minisblack", "{}"}, kPictureTiff, 1, 0},
        {"g3-2d.tif", "bw.pbm", {"pnmtotiff", "-g3", "-2d", "-fill", "{}"}, kPictureTiff, 1, 0},
        {"g4-white.tif", "bw.pbm", {"pnmtotiff", "-g4", "-miniswhite", "{}"}, kPictureTiff, 1, 0},
        {"g4-black.tif", "bw.pbm", {"pnmtotiff", "-g4", "-minisblack", "{}"}, kPictureTiff, 1, 0},
    };
    return fixtures;
}

TEST_F(LibraryMadeFiles, TiffGivesItsSizeDepthResolutionAndAFaithfulThumbnail) {
    for (const ToolFixture& f : tiffFixtures()) {
        SCOPED_TRACE(f.name);
        expectFaithfulReading(make(f), f);
    }
}

// libtiff applies PhotometricInterpretation itself: black stays black whether it is
// written as 0 or as 1, never inverted a second time. Sharp black-and-white edges are
// beyond what the thumbnail's reduction keeps at 30 dB, so each fax file is held to the
// thumbnail of the same picture stored uncompressed, and that one to the painted
// picture's mean and corners.
TEST_F(LibraryMadeFiles, TiffFaxCodingsGiveThePictureWhicheverPhotometric) {
    const fs::path plain = make("bw-none.tif", "bw.pbm", {"pnmtotiff", "-none", "{}"});
    for (const int32_t maximum : {48, 128}) {
        SCOPED_TRACE(maximum);
        auto reader = createReader(plain);
        const auto expected = reader->readPicture(maximum);
        ASSERT_TRUE(expected);
        ASSERT_EQ(reader->error(), kPictureOk);
        const ThumbnailHeader h = expected->header();
        const std::vector<double> painted = referenceDownscale("bw", h.thumbWidth, h.thumbHeight);
        double mean = 0, paintedMean = 0;
        for (size_t i = 0; i < painted.size(); ++i) {
            mean += expected->pixels()[i];
            paintedMean += painted[i];
        }
        EXPECT_NEAR(mean / double(painted.size()), paintedMean / double(painted.size()), 1.0);
        EXPECT_EQ(expected->pixels()[0], 0);  // the top left square is black
        EXPECT_EQ(expected->pixels()[3 * (h.thumbWidth - 1)], 0);
        EXPECT_EQ(expected->pixels()[3 * h.thumbWidth * (h.thumbHeight - 1)], 255);
        for (const ToolFixture& f : faxFixtures()) {
            SCOPED_TRACE(f.name);
            auto fax = createReader(make(f));
            const auto image = fax->readPicture(maximum);
            ASSERT_TRUE(image);
            EXPECT_EQ(fax->error(), kPictureOk);
            EXPECT_EQ(fax->depth(), 1);
            EXPECT_TRUE(image->bytes == expected->bytes);
        }
    }
}

TEST_F(LibraryMadeFiles, TiffCutShortOrJpegInsideFails) {
    std::vector<ToolFixture> all = tiffFixtures();
    all.insert(all.end(), faxFixtures().begin(), faxFixtures().end());
    for (const ToolFixture& f : all) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> bytes = test::readFile(make(f));
        // pnmtotiff writes its directory after the pixels: cut into the pixels only.
        bytes.resize(bytes.size() * 2 / 3);
        auto reader = createReader(f.name);
        reader->useBytes(bytes);
        EXPECT_FALSE(reader->readPicture(48) && reader->error() == kPictureOk);
        EXPECT_NE(reader->error(), kPictureOk);
    }
    const fs::path jpeg =
        make("jpeg.tif", "smooth.ppm", {"convert", "{}", "-compress", "JPEG", "OUT:TIFF:"});
    auto reader = createReader(jpeg);
    EXPECT_FALSE(reader->readPicture(48));
    EXPECT_EQ(reader->error(), kPictureBadData);
    EXPECT_EQ(reader->width(), kW);  // kept for the 20-byte record
    EXPECT_EQ(reader->depth(), 24);
}

// An EPS preview is a TIFF inside another file: read in place from its byte range.
TEST_F(LibraryMadeFiles, TiffAndJpegReadFromAByteRangeOfALargerFile) {
    struct Inner {
        const ToolFixture& fixture;
        const char* extension;
    };
    for (const Inner inner : {Inner{tiffFixtures()[0], ".tif"}, Inner{jpegFixtures()[0], ".jpg"}}) {
        SCOPED_TRACE(inner.extension);
        const std::vector<uint8_t> picture = test::readFile(make(inner.fixture));
        std::vector<uint8_t> container(1234, 0xC5);
        container.insert(container.end(), picture.begin(), picture.end());
        container.insert(container.end(), 777, 0x00);
        const fs::path file = dir_->path() / (std::string("container") + inner.extension);
        test::writeFile(file, container);
        auto reader = createReader(file);
        reader->useByteRange(1234, picture.size());
        const auto image = reader->readPicture(48);
        ASSERT_TRUE(image);
        EXPECT_EQ(reader->error(), kPictureOk);
        const ThumbnailHeader h = image->header();
        EXPECT_GE(psnr(*image, referenceDownscale("smooth", h.thumbWidth, h.thumbHeight)), 30.0);
        // A range that the file does not hold whole is a file cut short.
        auto cut = createReader(file);
        cut->useByteRange(container.size() - 100, picture.size());
        EXPECT_FALSE(cut->readPicture(48) && cut->error() == kPictureOk);
    }
}

// ---- PNG ---------------------------------------------------------------------------

const std::vector<ToolFixture>& pngFixtures() {
    static const std::vector<ToolFixture> fixtures = {
        {"one-bit.png", "two.ppm", {"pnmtopng", "{}"}, kPicturePng, 1, 0, 0},
        {"palette.png",
         "eight.ppm",
         {"pnmtopng", "-size", "2835 2835 1", "{}"},
         kPicturePng,
         4,
         0,
         71},  // pixels per metre: 28 × 257 ÷ 100
        {"grey.png", "grey.pgm", {"pnmtopng", "{}"}, kPicturePng, 8, 0, 0},
        {"grey16.png",
         "grey.wide.pgm",
         {"pnmtopng", "-size", "3 3 0", "{}"},
         kPicturePng,
         16,
         0,
         216},  // no unit: × 72
        {"colour.png", "smooth.ppm", {"pnmtopng", "{}"}, kPicturePng, 24, 0, 0},
        {"interlaced.png", "smooth.ppm", {"pnmtopng", "-interlace", "{}"}, kPicturePng, 24, 0, 0},
        {"interlaced-palette.png",
         "sixteen.ppm",
         {"pnmtopng", "-interlace", "{}"},
         kPicturePng,
         4,
         0,
         0},
        {"rgba.png",
         "smooth.ppm",
         {"convert", "{}", "-alpha", "set", "OUT:PNG32:"},
         kPicturePng,
         32,
         0,
         -1},
        {"rgb48.png",
         "smooth.ppm",
         {"convert", "{}", "-depth", "16", "OUT:PNG48:"},
         kPicturePng,
         48,
         0,
         -1},
        {"rgba64.png",
         "smooth.ppm",
         {"convert", "{}", "-alpha", "set", "-depth", "16", "OUT:PNG64:"},
         kPicturePng,
         64,
         0,
         -1},
        {"grey-alpha.png",
         "grey.pgm",
         {"convert", "{}", "-alpha", "set", "-define", "png:color-type=4", "OUT:PNG:"},
         kPicturePng,
         16,
         0,
         -1},
    };
    return fixtures;
}

TEST_F(LibraryMadeFiles, PngGivesItsSizeDepthResolutionAndAFaithfulThumbnail) {
    for (const ToolFixture& f : pngFixtures()) {
        SCOPED_TRACE(f.name);
        expectFaithfulReading(make(f), f);
    }
}

// Interlaced files are summed pass by pass: the very same thumbnail as without.
TEST_F(LibraryMadeFiles, PngInterlacedGivesTheSameThumbnailAsPlain) {
    for (const char* source : {"smooth.ppm", "sixteen.ppm", "grey.wide.pgm"}) {
        SCOPED_TRACE(source);
        const fs::path plain = make("plain.png", source, {"pnmtopng", "{}"});
        const fs::path interlaced = make("adam7.png", source, {"pnmtopng", "-interlace", "{}"});
        for (const int32_t maximum : {0, 48, 100, 128}) {
            auto a = createReader(plain), b = createReader(interlaced);
            const auto one = a->readPicture(maximum), other = b->readPicture(maximum);
            ASSERT_TRUE(one && other);
            EXPECT_EQ(b->error(), kPictureOk);
            EXPECT_TRUE(one->bytes == other->bytes) << "at " << maximum;
        }
    }
}

TEST_F(LibraryMadeFiles, PngSixteenBitGreyKeepsItsScale) {
    // 65535 gives 255 and 32768 gives 127 (a division, not the high byte).
    const std::string pgm = "P5\n2 1\n65535\n";
    std::vector<uint8_t> bytes(pgm.begin(), pgm.end());
    for (const uint8_t b : {0xFF, 0xFF, 0x80, 0x00}) bytes.push_back(b);
    test::writeFile(dir_->path() / "two16.pgm", bytes);
    auto reader = createReader(make("two16.png", "two16.pgm", {"pnmtopng", "{}"}));
    const auto image = reader->readPicture(0);
    ASSERT_TRUE(image);
    EXPECT_EQ(reader->depth(), 16);
    const uint8_t* p = image->pixels();
    EXPECT_EQ((std::array<int, 6>{p[0], p[1], p[2], p[3], p[4], p[5]}),
              (std::array<int, 6>{255, 255, 255, 127, 127, 127}));
}

TEST_F(LibraryMadeFiles, PngDamagedIsAnErrorNotAPicture) {
    for (const ToolFixture& f : pngFixtures()) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> bytes = test::readFile(make(f));
        bytes.resize(bytes.size() * 2 / 3);
        auto reader = createReader(f.name);
        reader->useBytes(bytes);
        EXPECT_FALSE(reader->readPicture(48) && reader->error() == kPictureOk);
        EXPECT_EQ(reader->error(), kPictureUnreadable);
        EXPECT_EQ(reader->width(), kW);
    }
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t error;
    };
    const Case cases[] = {
        {"three bytes", {0x89, 'P', 'N'}, kPictureUnreadable},
        {"not a PNG", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, kPictureBadData},
        {"signature alone", {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, kPictureUnreadable},
    };
    for (const Case& c : cases) {
        auto reader = createReader("x.png");
        reader->useBytes(c.bytes);
        EXPECT_FALSE(reader->readPicture(48)) << c.what;
        EXPECT_EQ(reader->error(), c.error) << c.what;
    }
}

}  // namespace
}  // namespace orvanex
