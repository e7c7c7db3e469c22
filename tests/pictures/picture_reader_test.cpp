// The reader framework with a reader of our own that paints its pixels from a function:
// fitting, factors, the band walk and the second stage, without any file format.
#include "pictures/picture_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

namespace orvanex {
namespace {

using Paint = std::function<void(int32_t x, int32_t y, uint8_t* rgb)>;

class PaintedReader : public PictureReader {
  public:
    PaintedReader(int32_t w, int32_t h, Paint paint)
        : PictureReader("painted"), paint_(std::move(paint)) {
        w_ = w;
        h_ = h;
        useBytes({});
    }
    bool bottomUpFile = false;
    int failAtBand = -1;  // readBand gives false there
    int16_t failWith = 0;
    int bandsRead = 0;
    bool rowsAlike = false;

    bool readHeader() override {
        width_ = w_;
        height_ = h_;
        depth_ = 24;
        bottomUp_ = bottomUpFile;
        return true;
    }
    bool readBand() override {
        if (bandsRead++ == failAtBand) {
            if (failWith) fail(failWith);
            return false;
        }
        for (int32_t r = 0; r < factor_; ++r) {
            // Pictures whose rows are all alike are painted once a band: the large ones.
            if (rowsAlike && r > 0) {
                std::copy_n(band_.begin(), 3 * width_, band_.begin() + bandPosition(r, 0));
                continue;
            }
            const int32_t fileRow = bandStart_ + r;
            const int32_t y = bottomUp_ ? height_ - 1 - fileRow : fileRow;
            for (int32_t x = 0; x < width_; ++x) paint_(x, y, band_.data() + bandPosition(r, x));
        }
        return true;
    }

  private:
    int32_t w_, h_;
    Paint paint_;
};

Paint uniform(uint8_t r, uint8_t g, uint8_t b) {
    return [=](int32_t, int32_t, uint8_t* p) {
        p[0] = r;
        p[1] = g;
        p[2] = b;
    };
}

struct Sizing {
    int32_t width, height, maximum;
    int32_t thumbWidth, thumbHeight, factor, sampledWidth, sampledHeight;
};

// The sizes the thumbnails have always had, and the two where the old rules gave a black
// row (a sampled side equal to the thumbnail's) or no thumbnail (a factor above 64).
TEST(PictureReader, ChoosesThumbnailSizeFactorAndSampledSize) {
    const Sizing cases[] = {
        {100, 50, 128, 100, 50, 1, 100, 50},       // no fitting: copied as it is
        {1000, 500, 128, 128, 64, 4, 250, 125},    // factor 7 rounds down to 4
        {20000, 100, 48, 48, 1, 64, 312, 1},       // height at least 1
        {13000, 13000, 96, 96, 96, 64, 203, 203},  // a ratio of 135 capped at 64
        {6240, 4160, 48, 48, 32, 64, 97, 65},      // a photo at the default size
        {317, 211, 48, 48, 31, 4, 79, 52},
        {317, 211, 0, 317, 211, 1, 317, 211},  // no bound
        {1, 1, 48, 1, 1, 1, 1, 1},
        {32767, 1, 48, 48, 1, 1, 32767, 1},  // factor min(682, 1)
    };
    for (const Sizing& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " max " << c.maximum);
        PaintedReader reader(c.width, c.height, uniform(200, 100, 50));
        reader.rowsAlike = true;
        const auto image = reader.readPicture(c.maximum);
        ASSERT_TRUE(image);
        EXPECT_EQ(reader.error(), kPictureOk);
        EXPECT_EQ(reader.thumbnailWidth(), c.thumbWidth);
        EXPECT_EQ(reader.thumbnailHeight(), c.thumbHeight);
        EXPECT_EQ(reader.factor(), c.factor);
        EXPECT_EQ(reader.sampledWidth(), c.sampledWidth);
        EXPECT_EQ(reader.sampledHeight(), c.sampledHeight);
        const ThumbnailHeader h = image->header();
        EXPECT_EQ(h.size, int32_t(20 + 3 * c.thumbWidth * c.thumbHeight));
        EXPECT_EQ(image->bytes.size(), size_t(h.size));
        EXPECT_EQ(h.width, c.width);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.thumbWidth, c.thumbWidth);
        EXPECT_EQ(h.thumbHeight, c.thumbHeight);
        // A uniform picture stays uniform through both stages: no pixel is left black.
        for (int32_t i = 0; i < c.thumbWidth * c.thumbHeight; ++i) {
            const uint8_t* p = image->pixels() + 3 * i;
            ASSERT_EQ(p[0], 200) << "pixel " << i;
            ASSERT_EQ(p[1], 100);
            ASSERT_EQ(p[2], 50);
        }
    }
}

TEST(PictureReader, SidesBeyondTheHeaderAreRefusedBeforeFitting) {
    const std::pair<int32_t, int32_t> sizes[] = {{32768, 10}, {10, 32768}, {0, 10},
                                                 {10, 0},     {-5, 10},    {INT32_MAX, INT32_MAX}};
    for (auto [w, h] : sizes) {
        PaintedReader reader(w, h, uniform(1, 2, 3));
        EXPECT_FALSE(reader.readPicture(48)) << w << "x" << h;
        EXPECT_EQ(reader.error(), kPictureBadData) << w << "x" << h;
        EXPECT_EQ(reader.bandsRead, 0);
    }
}

TEST(FitInside, KeepsProportionsCentredAndNeverEmpty) {
    struct Case {
        PictureBox box;
        int32_t w, h;
        PictureBox want;
    };
    const Case cases[] = {
        {{0, 0, 128, 128}, 1000, 500, {0, 32, 128, 96}},
        {{0, 0, 48, 48}, 20000, 100, {0, 24, 48, 25}},
        {{0, 0, 96, 96}, 50, 100, {24, 0, 72, 96}},
        {{10, 10, 20, 20}, 5, 5, {10, 10, 20, 20}},
        {{0, 0, 96, 96}, 0, 0, {0, 0, 96, 96}},  // nothing to fit: left alone
        {{0, 0, 0, 0}, 8, 4, {0, 0, 1, 1}},      // an empty box: scale 1, at least 1
    };
    for (const Case& c : cases) {
        PictureBox box = c.box;
        fitInside(box, c.w, c.h);
        EXPECT_EQ(box.left, c.want.left) << c.w << "x" << c.h;
        EXPECT_EQ(box.top, c.want.top) << c.w << "x" << c.h;
        EXPECT_EQ(box.right, c.want.right) << c.w << "x" << c.h;
        EXPECT_EQ(box.bottom, c.want.bottom) << c.w << "x" << c.h;
    }
}

// Top half red, bottom half blue: the thumbnail keeps red on top whichever way the file
// stores its rows.
TEST(PictureReader, BottomUpFilesComeOutTopDown) {
    for (const bool bottomUp : {false, true}) {
        PaintedReader reader(64, 64, [](int32_t, int32_t y, uint8_t* p) {
            p[0] = y < 32 ? 255 : 0;
            p[1] = 0;
            p[2] = y < 32 ? 0 : 255;
        });
        reader.bottomUpFile = bottomUp;
        const auto image = reader.readPicture(16);
        ASSERT_TRUE(image);
        EXPECT_EQ(reader.factor(), 4);
        EXPECT_EQ(image->pixels()[0], 255) << bottomUp;  // top-left red
        EXPECT_EQ(image->pixels()[2], 0) << bottomUp;
        const uint8_t* last = image->pixels() + 3 * (16 * 16 - 1);
        EXPECT_EQ(last[0], 0) << bottomUp;  // bottom-right blue
        EXPECT_EQ(last[2], 255) << bottomUp;
    }
}

// The box average of the first stage and the weights of the second, on a picture whose
// pixels tell where they are.
TEST(PictureReader, AveragesBandsAndWeighsTheSecondStage) {
    // 8 × 2 at maximum 4: thumbnail 4 × 1, factor 2, sampled 4 × 1: a plain 2 × 2 average.
    PaintedReader even(8, 2, [](int32_t x, int32_t y, uint8_t* p) {
        p[0] = uint8_t(x * 10 + y);
        p[1] = uint8_t(x);
        p[2] = 0;
    });
    auto image = even.readPicture(4);
    ASSERT_TRUE(image);
    ASSERT_EQ(even.factor(), 2);
    const uint8_t want[4] = {5, 25, 45, 65};  // (0+1+10+11)/4 ...
    for (int i = 0; i < 4; ++i) EXPECT_EQ(image->pixels()[3 * i], want[i]) << i;

    // 3 × 1 at maximum 2: thumbnail 2 × 1, factor 1, sampled 3 × 1. Pixel 0 spans
    // sixteenths 0..24: columns 0 and 1, each weighing 16 + 16 (the walk steps to whole
    // columns); pixel 1 spans 24 to the clamp at 32: column 1 alone, at 8 + 16.
    PaintedReader odd(3, 1, [](int32_t x, int32_t, uint8_t* p) {
        p[0] = uint8_t(x * 90);
        p[1] = p[2] = 0;
    });
    image = odd.readPicture(2);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixels()[0], (32 * 0 + 32 * 90) / 64);
    EXPECT_EQ(image->pixels()[3], 90);
}

TEST(PictureReader, BandFailuresKeepTheirCodeAndLeaveTheHeaderAlone) {
    struct Case {
        int16_t failWith;
        int16_t want;
    };
    for (const Case c : {Case{0, kPictureBadData}, Case{kPictureUnreadable, kPictureUnreadable}}) {
        PaintedReader reader(100, 100, uniform(9, 9, 9));
        reader.failAtBand = 3;
        reader.failWith = c.failWith;
        const auto image = reader.readPicture(48);
        ASSERT_TRUE(image);
        EXPECT_EQ(reader.error(), c.want);
        EXPECT_EQ(image->bytes.size(), 20u);
        EXPECT_EQ(image->header().size, 20);
        EXPECT_EQ(reader.bandsRead, 4);  // stopped at the failing band
        EXPECT_EQ(reader.width(), 100);
    }
}

TEST(PictureReader, WithoutPathOrWithoutHeaderNothingComesOut) {
    class Silent : public PictureReader {
      public:
        using PictureReader::PictureReader;
    };
    Silent unnamed{std::filesystem::path()};
    EXPECT_FALSE(unnamed.readPicture(48));
    EXPECT_EQ(unnamed.error(), kPictureNothing);

    Silent headerless{"x.bmp"};
    headerless.useBytes({});
    EXPECT_FALSE(headerless.readPicture(48));
    EXPECT_EQ(headerless.error(), kPictureBadData);

    Silent missing{"/nonexistent/x.bmp"};
    EXPECT_FALSE(missing.readPicture(48));
    EXPECT_EQ(missing.error(), kPictureUnreadable);
}

TEST(PictureReader, ProgressIsToldUnlessCancelled) {
    for (const int32_t cancel : {0, 1}) {
        PaintedReader reader(64, 64, uniform(1, 1, 1));
        std::atomic<int32_t> flag{cancel};
        std::vector<int> seen;
        reader.setProgress([&](int p) { seen.push_back(p); }, &flag);
        ASSERT_TRUE(reader.readPicture(16));
        if (cancel) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_GE(seen.size(), 3u);
            EXPECT_EQ(seen.front(), 0);
            EXPECT_EQ(seen.back(), 100);
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        }
    }
}

TEST(PictureFormats, ByExtension) {
    const std::pair<const char*, PictureFormat> cases[] = {
        {"photo.GIF", kPictureGif},   {"a.b.png", kPicturePng},     {"noextension", kPictureNone},
        {"bmp", kPictureBmp},         {"x.dib", kPictureBmp},       {"x.TIFF", kPictureTiff},
        {"x.jif", kPictureJpeg},      {"x.jpeg", kPictureJpeg},     {"x.pct", kPicturePict},
        {"x.pntg", kPictureMacPaint}, {"x.epsf", kPictureEps},      {"x.wmf", kPictureWmf},
        {"x.emf", kPictureEmf},       {"x.psd", kPicturePhotoshop}, {"x.Pcx", kPicturePcx},
        {"x.iff", kPictureIlbm},      {"x.tga", kPictureTarga},     {"x.bmp.txt", kPictureNone},
        {"x.", kPictureNone},         {"x.jpgx", kPictureNone},
    };
    for (auto [name, format] : cases) EXPECT_EQ(formatFromExtension(name), format) << name;
}

TEST(PictureFormats, ByTypeCodeExactly) {
    const std::pair<std::string_view, PictureFormat> cases[] = {
        {std::string_view("BMP\0", 4), kPictureBmp},
        {"BMP ", kPictureBmp},
        {"GIFf", kPictureGif},
        {"gif ", kPictureNone},
        {"8BPS", kPicturePhotoshop},
        {std::string_view("TGA\0", 4), kPictureTarga},
        {"PCX ", kPicturePcx},
        {"PCXX", kPictureNone},
        {"JFIF", kPictureJpeg},
        {"APPL", kPictureNone},
    };
    for (auto [text, format] : cases)
        EXPECT_EQ(formatFromTypeCode(TypeCode::fromText(text)), format) << text;
}

TEST(PictureFormats, ReadersAreChosenByNameOnly) {
    EXPECT_FALSE(createReader(""));
    EXPECT_FALSE(createReader("drawing.wmf"));
    EXPECT_FALSE(createReader("drawing.emf"));
    EXPECT_FALSE(createReader("notes.txt"));
}

}  // namespace
}  // namespace orvanex
