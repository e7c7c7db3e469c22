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

}  // namespace
}  // namespace orvanex
