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

}  // namespace
}  // namespace orvanex
