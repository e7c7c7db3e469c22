/*
 * Tests the thumbnail codec. encodeThumbnail turns a 24-bit image (a 20-byte header, then red,
 * green and blue bytes) into a record: the header, then a payload of 12-bit colours as run words,
 * a palette with run bytes, or packed pixels, optionally as a zlib stream behind a big-endian
 * length. decodeThumbnail turns records back into images, thumbnailToDib makes a bitmap of them,
 * and decodeThumbnailLzw unpacks LZW-coded payloads. The helpers build images and raw records by
 * hand, so each test can pin exact payload bytes. Round-trip sweeps cover colour counts, sizes and
 * run lengths, and the damage tests require broken records to fail or to decode to a full-size
 * image.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <set>
#include <vector>

#include "pictures/thumbnail.h"

namespace orvanex {
namespace {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
};

// Builds a w×h image in the form the encoder takes; pixel(i) gives the colour of the i-th pixel in
// storage order. The source size is three times the thumbnail, and hres, vres, status and depth
// are fixed values, so a test can see the encoder carry them into its header. A 3×1 image, for
// example, is 20 + 9 = 29 bytes.
ThumbnailImage makeImage(int w, int h, const std::function<Rgb(int)>& pixel) {
    ThumbnailHeader header;
    header.width = int16_t(w * 3);
    header.height = int16_t(h * 3);
    header.thumbWidth = int16_t(w);
    header.thumbHeight = int16_t(h);
    header.hres = 72;
    header.vres = 96;
    header.status = 0x60;
    header.depth = 24;
    header.size = int32_t(20 + 3 * w * h);
    ThumbnailImage image;
    // The buffer is sized before header.write and pixels() write into it.
    image.bytes.resize(size_t(header.size));
    header.write(image.bytes.data());
    for (int i = 0; i < w * h; ++i) {
        const Rgb c = pixel(i);
        image.pixels()[3 * i] = c.r;
        image.pixels()[3 * i + 1] = c.g;
        image.pixels()[3 * i + 2] = c.b;
    }
    return image;
}

// A record as the stores hold it: header, then the payload as given.
Bytes makeRecord(int w, int h, uint8_t encoding, uint8_t paletteCount, const Bytes& payload) {
    // Only the thumbnail size, encoding, palette count and size are set, so a decoding test
    // depends on no other header field. The size counts the header: a 4-byte payload gives 24.
    ThumbnailHeader header;
    header.thumbWidth = int16_t(w);
    header.thumbHeight = int16_t(h);
    header.encoding = encoding;
    header.paletteCount = paletteCount;
    header.size = int32_t(20 + payload.size());
    Bytes record(20);
    header.write(record.data());
    record.insert(record.end(), payload.begin(), payload.end());
    return record;
}

Bytes payloadOf(const ThumbnailRecord& record) {
    return Bytes(record.bytes.begin() + 20, record.bytes.end());
}

// The layout's bytes behind a deflated payload, inflated by zlib's own one-call function.
Bytes inflated(const Bytes& payload) {
    // The first four payload bytes are the inflated length, big-endian: 0, 0, 0, 130 means 130.
    // The zlib stream starts after them.
    const uLong count =
        uLong(payload[0]) << 24 | uLong(payload[1]) << 16 | uLong(payload[2]) << 8 | payload[3];
    Bytes out(count);
    uLongf length = count;
    EXPECT_EQ(uncompress(out.data(), &length, payload.data() + 4, payload.size() - 4), Z_OK);
    // uncompress reports how many bytes it wrote, and the vector is cut to that.
    out.resize(length);
    return out;
}

// The inverse of inflated: a big-endian length, then a level-9 zlib stream, so tests can build
// deflated payloads by hand.
Bytes deflated(const Bytes& layout) {
    uLongf length = compressBound(layout.size());
    Bytes out(4 + length);
    out[0] = uint8_t(layout.size() >> 24);
    out[1] = uint8_t(layout.size() >> 16);
    out[2] = uint8_t(layout.size() >> 8);
    out[3] = uint8_t(layout.size());
    EXPECT_EQ(compress2(out.data() + 4, &length, layout.data(), layout.size(), 9), Z_OK);
    // compressBound is only an upper limit, so the buffer is trimmed to the stream's actual
    // length.
    out.resize(4 + length);
    return out;
}

Bytes pixelsOf(const ThumbnailImage& image) {
    return Bytes(image.bytes.begin() + 20, image.bytes.end());
}

// Keeps only the upper nibble of each channel, the part a decoded thumbnail carries: 0x1F becomes
// 0x10 and 255 becomes 0xF0.
Bytes quantised(const ThumbnailImage& image) {
    Bytes out = pixelsOf(image);
    for (uint8_t& b : out) b &= 0xF0;
    return out;
}

// ---- the Part's edge cases, byte for byte ------------------------------------------------

TEST(ThumbnailCodecTest, WhiteSquareIsOnePaletteColourInRunsOf32ThenDeflated) {
    // 64 × 64 white pixels are 4096 pixels of the single 12-bit colour 0xFFF.
    const ThumbnailImage white = makeImage(64, 64, [](int) { return Rgb{255, 255, 255}; });
    const auto record = encodeThumbnail(white);
    ASSERT_TRUE(record);
    const ThumbnailHeader h = record->header();
    // 0x83 is the deflate bit 0x80 over palette layout 3.
    EXPECT_EQ(h.encoding, 0x83);
    EXPECT_EQ(h.paletteCount, 1);
    EXPECT_EQ(h.size, int32_t(record->bytes.size()));
    EXPECT_EQ(h.thumbWidth, 64);
    EXPECT_EQ(h.hres, 72);  // the rest of the header is the image's
    EXPECT_EQ(h.status, 0x60);

    const Bytes payload = payloadOf(*record);
    // The layout is the palette entry 0x0FFF, then 128 run bytes. Each 0xF8 holds 31 extra
    // repetitions in its upper five bits and index 0 in its lower three, so it covers 32 pixels,
    // and 128 × 32 = 4096. That makes 2 + 128 = 130 bytes, the length the payload opens with.
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 4), (Bytes{0, 0, 0, 130}));
    Bytes layout{0x0F, 0xFF};
    layout.insert(layout.end(), 128, 0xF8);  // index 0, 31 extra repetitions
    EXPECT_EQ(inflated(payload), layout);
    EXPECT_LT(payload.size(), layout.size());

    const auto back = decodeThumbnail(record->bytes);
    ASSERT_TRUE(back);
    // The decoded pixels equal the input's upper nibbles.
    EXPECT_EQ(pixelsOf(*back), quantised(white));
}

TEST(ThumbnailCodecTest, ThreePixelsPackTwoAndAHalfWords) {
    // These colours keep the nibbles 0x123, 0x456 and 0x789. Layout 6 packs two 12-bit pixels into
    // three bytes, so three pixels take 5 bytes and the size is 25.
    const Rgb colours[] = {{0x1F, 0x2E, 0x3D}, {0x40, 0x5F, 0x60}, {0x7A, 0x8B, 0x9C}};
    const auto record = encodeThumbnail(makeImage(3, 1, [&](int i) { return colours[i]; }));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->header().encoding, 6);
    EXPECT_EQ(record->header().paletteCount, 0);
    EXPECT_EQ(record->header().size, 25);
    // 0x123 | 0x456 << 12 little-endian, then 0x789 in two bytes.
    EXPECT_EQ(payloadOf(*record), (Bytes{0x23, 0x61, 0x45, 0x89, 0x07}));
    const auto back = decodeThumbnail(record->bytes);
    ASSERT_TRUE(back);
    // Decoding puts each nibble back in the upper half of its byte, with a zero lower half.
    EXPECT_EQ(pixelsOf(*back), (Bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90}));
}

TEST(ThumbnailCodecTest, ColoursSharingTheUpperNibblesBecomeOne) {
    // Both colours reduce to 0xF80 and form one run. In 0x1F80 the top nibble 1 means one extra
    // pixel, and the low 12 bits are the colour.
    const Rgb colours[] = {{255, 128, 1}, {240, 143, 14}};
    const auto record = encodeThumbnail(makeImage(2, 1, [&](int i) { return colours[i]; }));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->header().encoding, 0);
    EXPECT_EQ(payloadOf(*record), (Bytes{0x1F, 0x80}));  // one word for both
    const auto back = decodeThumbnail(record->bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(pixelsOf(*back), (Bytes{240, 128, 0, 240, 128, 0}));
}

TEST(ThumbnailCodecTest, SeventeenIdenticalPixelsAreTwoRunWords) {
    // 0xFABC is 16 pixels of 0xABC (top nibble 15 plus one), and 0x0ABC adds one more, 17 in all.
    const auto decoded = decodeThumbnail(makeRecord(17, 1, 0, 0, {0xFA, 0xBC, 0x0A, 0xBC}));
    ASSERT_TRUE(decoded);
    Bytes expected;
    for (int i = 0; i < 17; ++i) expected.insert(expected.end(), {0xA0, 0xB0, 0xC0});
    EXPECT_EQ(pixelsOf(*decoded), expected);

    // Alone they are cheaper as a palette (a tie with the words goes to the palette) ...
    const auto alone = encodeThumbnail(makeImage(17, 1, [](int) { return Rgb{0xA0, 0xB0, 0xC0}; }));
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->header().encoding, 3);
    // The palette entry 0x0ABC, the run byte 0x80 (16 extra repetitions of index 0) and a zero
    // byte make 4 bytes, as many as the two run words.
    EXPECT_EQ(payloadOf(*alone), (Bytes{0x0A, 0xBC, 0x80, 0x00}));
    // ... and in front of 129 other colours in pairs they open the run words.
    const auto many = encodeThumbnail(makeImage(17 + 258, 1, [](int i) {
        if (i < 17) return Rgb{0xA0, 0xB0, 0xC0};
        const int k = (i - 17) / 2;
        // For k = 0 to 128, each taken twice, red's nibble is k's low nibble, green's is k's high
        // nibble and blue's is 1, giving 129 distinct colours. With 0xABC that makes 130, over the
        // 128 a palette can hold, so only layouts 0 and 6 remain.
        return Rgb{uint8_t(k << 4), uint8_t(k & 0xF0), 0x10};
    }));
    ASSERT_TRUE(many);
    EXPECT_EQ(many->header().encoding & 0x0F, 0);
    EXPECT_EQ(many->header().paletteCount, 0);
    Bytes layout = payloadOf(*many);
    if (many->header().encoding & 0x80) layout = inflated(layout);
    // Run words need 2 for the 17 pixels and one per pair, 131 words of 2 bytes. Packed pixels
    // would need 275 × 1.5 rounded up, 413 bytes.
    ASSERT_EQ(layout.size(), 2u * 131);
    EXPECT_EQ(Bytes(layout.begin(), layout.begin() + 4), (Bytes{0xFA, 0xBC, 0x0A, 0xBC}));
}

// Palette layouts 3, 1, 2, 4 and 5 use 3, 4, 5, 6 and 7 index bits. The rest of each run byte is
// the extra repetitions, so the longest run is 1 << (8 - bits): 32 for layout 3 and 2 for layout
// 5.
TEST(ThumbnailCodecTest, EachPaletteLayoutSplitsItsRunByteAtItsIndexWidth) {
    struct Case {
        uint8_t layout;
        int indexBits;
    };
    for (const Case c : {Case{3, 3}, Case{1, 4}, Case{2, 5}, Case{4, 6}, Case{5, 7}}) {
        SCOPED_TRACE(int(c.layout));
        const int longest = 1 << (8 - c.indexBits);
        // Palette 0x000, 0xF84; a longest run of index 1, then one pixel of index 0.
        const Bytes payload{0x00, 0x00, 0x0F, 0x84, uint8_t(((longest - 1) << c.indexBits) | 1),
                            0x00};
        // The width is longest + 1, so the zero byte after the longest run supplies the last
        // pixel. Entry 0xF84 decodes to F0 80 40, and 0x000 decodes to black.
        const auto image = decodeThumbnail(makeRecord(longest + 1, 1, c.layout, 2, payload));
        ASSERT_TRUE(image);
        Bytes expected;
        for (int i = 0; i < longest; ++i) expected.insert(expected.end(), {0xF0, 0x80, 0x40});
        expected.insert(expected.end(), {0, 0, 0});
        EXPECT_EQ(pixelsOf(*image), expected);
    }
}

TEST(ThumbnailCodecTest, RecordWithoutPixelsDecodesToNothing) {
    // With encoding bit 0x20 set, the decoder returns nothing even when the payload under it is a
    // well-formed palette or packed layout.
    EXPECT_FALSE(decodeThumbnail(makeRecord(1, 1, 0x20 | 3, 1, {0x0F, 0xFF, 0x00, 0x00})));
    EXPECT_FALSE(decodeThumbnail(makeRecord(2, 1, 0x20 | 6, 0, {1, 2, 3})));
}

TEST(ThumbnailCodecTest, BitmapIsTopDownBlueGreenRedInRowsOfFour) {
    // Channels are i, 0x10 + i and 0x20 + i, so the output shows where each byte came from.
    const ThumbnailImage image = makeImage(5, 2, [](int i) {
        return Rgb{uint8_t(i), uint8_t(0x10 + i), uint8_t(0x20 + i)};
    });
    const Bytes before = image.bytes;
    const Bytes dib = thumbnailToDib(image);
    // A 40-byte info header with width 5 and height -2 (rows stored top-down), one plane and 24
    // bits. Each row is five blue-green-red triples, 15 bytes padded to 16, and four zero bytes
    // follow the pixels: 2 × 16 + 44 = 76.
    const Bytes expected{
        40,   0,    0,    0,    5,    0, 0,    0,    0xFE, 0xFF, 0xFF, 0xFF,  // size, width, height
                                                                              // -2
        1,    0,    24,   0,                                               // planes, bits per pixel
        0,    0,    0,    0,    0,    0, 0,    0,    0,    0,    0,    0,  // compression, image
                                                                           // size, x ppm
        0,    0,    0,    0,    0,    0, 0,    0,    0,    0,    0,    0,  // y ppm, colours used,
                                                                           // important
        0x20, 0x10, 0,    0x21, 0x11, 1, 0x22, 0x12, 2,    0x23, 0x13, 3,    0x24,
        0x14, 4,    0,    0x25, 0x15, 5, 0x26, 0x16, 6,    0x27, 0x17, 7,    0x28,
        0x18, 8,    0x29, 0x19, 9,    0, 0,    0,    0,    0};
    EXPECT_EQ(dib.size(), 2u * 16 + 44);
    EXPECT_EQ(dib, expected);
    // We convert a copy: the thumbnail is still red, green, blue and converts again alike.
    EXPECT_EQ(image.bytes, before);
    EXPECT_EQ(thumbnailToDib(image), expected);
}

TEST(ThumbnailCodecTest, BitmapOfNothingUsableIsEmpty) {
    // A pixel area one byte short, or a buffer under the 20-byte header, gives an empty bitmap. A
    // zero-width image still gives the 44 bytes that carry no pixels.
    ThumbnailImage cut = makeImage(4, 4, [](int) { return Rgb{1, 2, 3}; });
    cut.bytes.resize(cut.bytes.size() - 1);
    EXPECT_TRUE(thumbnailToDib(cut).empty());
    EXPECT_TRUE(thumbnailToDib(ThumbnailImage{Bytes(19)}).empty());
    EXPECT_EQ(thumbnailToDib(makeImage(0, 3, [](int) { return Rgb{}; })).size(), 44u);
}

// ---- round trips -------------------------------------------------------------------------

// Pixel i takes colour (i / run) % count of a table of `count` distinct 12-bit colours,
// shuffled, with noise in the low nibbles that the encoding drops.
std::function<Rgb(int)> pattern(int count, int run, uint32_t seed) {
    return [=](int i) {
        const uint32_t k = uint32_t(i / run) % uint32_t(count);
        // Multiplying by an odd number and adding seed is a bijection modulo 4096, so the values
        // of k below 4096 map to distinct colours.
        const uint32_t colour = (k * 2654435761u + seed) % 4096u;  // distinct: odd factor
        // The noise lands only in the low nibbles, which quantised drops again.
        const uint32_t noise = (uint32_t(i) * 40503u + seed) >> 3;
        return Rgb{uint8_t((colour >> 8) << 4 | (noise & 0xF)),
                   uint8_t(((colour >> 4) & 0xF) << 4 | ((noise >> 4) & 0xF)),
                   uint8_t((colour & 0xF) << 4 | ((noise >> 8) & 0xF))};
    };
}

// Each case is encoded, its header invariants and size bound are checked, and it is decoded and
// compared with the quantised input. The layouts and deflate states seen are collected, so the
// sweep is shown to reach each of them.
TEST(ThumbnailCodecTest, RoundTripsOverColourCountsSizesAndEveryLayout) {
    struct Size {
        int w, h;
    };
    const Size sizes[] = {{1, 1}, {2, 1}, {1, 3}, {3, 3}, {17, 1}, {7, 5}, {64, 64}, {100, 37}};
    std::vector<int> counts;
    for (int c = 1; c <= 129; ++c) counts.push_back(c);
    counts.push_back(4096);
    std::set<int> layouts;
    std::set<bool> deflatedOrNot;
    auto check = [&](int w, int h, int count, int run) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << " colours " << count << " run " << run);
        const ThumbnailImage image = makeImage(w, h, pattern(count, run, uint32_t(w * 7 + count)));
        const auto record = encodeThumbnail(image);
        ASSERT_TRUE(record);
        const ThumbnailHeader header = record->header();
        ASSERT_EQ(header.size, int32_t(record->bytes.size()));
        const int layout = header.encoding & 0x0F;
        const Bytes expected = quantised(image);
        std::vector<bool> seen(4096);
        int distinct = 0;
        for (size_t i = 0; i < expected.size(); i += 3) {
            // Rebuilds the 12-bit colour from quantised bytes: red's nibble goes to bits 8–11,
            // green's stays at 4–7 and blue's shifts to 0–3.
            const size_t key = size_t(expected[i]) << 4 | expected[i + 1] | expected[i + 2] >> 4;
            distinct += seen[key] ? 0 : 1;
            seen[key] = true;
        }
        // A palette holds at most 128 colours, so 129 or more leave only run words (0) or packed
        // pixels (6).
        if (distinct > 128) {
            EXPECT_TRUE(layout == 0 || layout == 6);
        }
        EXPECT_EQ(header.paletteCount != 0, layout != 0 && layout != 6);
        // Of the upper nibble, only the deflate bit 0x80 may be set by the encoder.
        EXPECT_EQ(header.encoding & 0x70, 0);
        // Never bigger than packed pixels, which is always possible.
        EXPECT_LE(record->bytes.size(), 20u + (3u * unsigned(w * h) + 1) / 2);
        layouts.insert(layout);
        deflatedOrNot.insert((header.encoding & 0x80) != 0);
        const auto back = decodeThumbnail(record->bytes);
        ASSERT_TRUE(back);
        ASSERT_EQ(back->header().size, int32_t(back->bytes.size()));
        ASSERT_EQ(pixelsOf(*back), expected);
    };
    for (const Size s : sizes)
        for (const int count : counts)
            for (const int run : {1, 3, 16, 40}) check(s.w, s.h, count, run);
    // The largest thumbnails at the boundaries of the palette layouts.
    for (const int count : {1, 8, 9, 16, 17, 32, 33, 64, 65, 128, 129, 4096})
        for (const int run : {1, 33}) check(512, 512, count, run);
    // Every layout from 0 to 6, and both deflated and plain records, must have come up somewhere
    // in the sweep.
    EXPECT_EQ(layouts, (std::set<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(deflatedOrNot.size(), 2u);
}

TEST(ThumbnailCodecTest, PaletteLayoutFollowsTheColourCount) {
    struct Case {
        int colours;
        int layout;
    };
    // Random order on 64 × 64 keeps runs short, so a palette always wins.
    for (const Case c : {Case{1, 3}, Case{8, 3}, Case{9, 1}, Case{16, 1}, Case{17, 2}, Case{32, 2},
                         Case{33, 4}, Case{64, 4}, Case{65, 5}, Case{128, 5}}) {
        SCOPED_TRACE(c.colours);
        // (i * 7919) % 4096 permutes the 4096 positions because 7919 is odd. That scatters each
        // colour, and the layout is the one with the narrowest index that fits the count.
        const auto record = encodeThumbnail(
            makeImage(64, 64, [&](int i) { return pattern(c.colours, 1, 5)((i * 7919) % 4096); }));
        ASSERT_TRUE(record);
        EXPECT_EQ(record->header().encoding & 0x0F, c.layout);
        EXPECT_EQ(record->header().paletteCount, c.colours);
    }
}

TEST(ThumbnailCodecTest, PaletteIsInIncreasingColourOrder) {
    const Rgb colours[] = {{0xF0, 0, 0}, {0, 0, 0x10}, {0, 0xA0, 0}};
    // Three rows of 40 pixels, each one colour. Each row is split 32 + 8: 0xFA is 31 extra
    // repetitions of index 2, and 0x3A is 7 extra.
    const auto record = encodeThumbnail(makeImage(40, 3, [&](int i) { return colours[i / 40]; }));
    ASSERT_TRUE(record);
    ASSERT_EQ(record->header().encoding, 3);
    ASSERT_EQ(record->header().paletteCount, 3);
    // 0x001, 0x0A0, 0xF00; then each row as a run of 32 and one of 8: index 2, 0, 1.
    EXPECT_EQ(payloadOf(*record),
              (Bytes{0x00, 0x01, 0x00, 0xA0, 0x0F, 0x00, 0xFA, 0x3A, 0xF8, 0x38, 0xF9, 0x39}));
}

TEST(ThumbnailCodecTest, EmptyOrShortImagesEncodeSafely) {
    // A 0×0 image encodes to a header alone and decodes back to the same 20 bytes.
    const auto empty = encodeThumbnail(makeImage(0, 0, [](int) { return Rgb{}; }));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->bytes.size(), 20u);
    const auto back = decodeThumbnail(empty->bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->bytes.size(), 20u);

    // An image whose pixel area is a byte short of its size, or a buffer shorter than a header,
    // cannot be encoded.
    ThumbnailImage cut = makeImage(4, 4, [](int) { return Rgb{1, 2, 3}; });
    cut.bytes.resize(cut.bytes.size() - 1);
    EXPECT_FALSE(encodeThumbnail(cut));
    EXPECT_FALSE(encodeThumbnail(ThumbnailImage{Bytes(10)}));
}

// ---- damaged records ---------------------------------------------------------------------

TEST(ThumbnailCodecTest, DamagedRecordsDecodeToNothing) {
    const Bytes white = encodeThumbnail(makeImage(64, 64, [](int) {
                            return Rgb{255, 255, 255};
                        }))->bytes;
    Bytes corrupt = white;
    corrupt[30] ^= 0xFF;  // inside the zlib stream
    Bytes overlong = makeRecord(2, 1, 0x80, 0, deflated({0x10, 0x01, 0x10, 0x02}));
    overlong[23] = 2;  // the count says 2 bytes where the stream holds 4
    Bytes sizeBelowHeader = makeRecord(1, 1, 0, 0, {0x0F, 0xFF});
    sizeBelowHeader[0] = 19;
    struct Case {
        const char* what;
        Bytes record;
    };
    // Each record must make decodeThumbnail return nothing. For example, the huge case asks for
    // 32767 × 32767 pixels from four payload bytes, and the LZW case's single byte 0x41 holds 8
    // bits, short of one 9-bit code.
    const Case cases[] = {
        {"shorter than a header", Bytes(19)},
        {"size field below 20", sizeBelowHeader},
        {"negative width", makeRecord(-1, 1, 0, 0, {0x0F, 0xFF})},
        {"unknown layout", makeRecord(1, 1, 7, 0, {0x0F, 0xFF})},
        {"run words for 16 of 17 pixels", makeRecord(17, 1, 0, 0, {0xFA, 0xBC})},
        {"half a run word", makeRecord(1, 1, 0, 0, {0x0F})},
        {"packed pixels for 3 of 4", makeRecord(4, 1, 6, 0, {1, 2, 3, 4, 5})},
        {"palette longer than the payload", makeRecord(1, 1, 3, 3, {0x0F, 0xFF, 0x00, 0x01})},
        {"palette without runs", makeRecord(1, 1, 3, 1, {0x0F, 0xFF})},
        {"huge thumbnail, tiny payload", makeRecord(32767, 32767, 3, 1, {0x0F, 0xFF, 0xF8, 0})},
        {"deflate stream damaged", corrupt},
        {"deflate stream cut", Bytes(white.begin(), white.end() - 3)},
        {"deflate longer than its count", overlong},
        {"deflate without its count", makeRecord(1, 1, 0x80, 0, {0, 0, 0})},
        {"forged count, no stream", makeRecord(1000, 1000, 0x80, 0, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"LZW codes run out", makeRecord(3, 1, 0x10 | 6, 0, {0x41})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(decodeThumbnail(c.record));
    }
}

// Here decoding succeeds and returns the full w × h pixel area, black wherever no valid run
// reaches.
TEST(ThumbnailCodecTest, WhatThePayloadDoesNotReachStaysBlack) {
    const Rgb black{0, 0, 0};
    struct Case {
        const char* what;
        Bytes record;
        std::vector<Rgb> pixels;
    };
    // The size field says 22, so the appended word 0x1DEF is ignored. 0x1ABC covers pixels 0 and
    // 1, and pixels 2 and 3 stay black.
    Bytes inLargerBuffer = makeRecord(4, 1, 0, 0, {0x1A, 0xBC});
    inLargerBuffer.insert(inLargerBuffer.end(), {0x1D, 0xEF});  // the next record's bytes
    // Three 0x3FFF words would be 12 white pixels for a width of 10. With the last word removed,
    // the two left cover 8.
    Bytes cut = makeRecord(10, 1, 0, 0, {0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF});
    cut.resize(cut.size() - 2);  // the size field still says three words
    // In layout 1 indices are 4 bits, so 0x11 is two pixels of index 1, past the one-entry
    // palette, and 0x10 is two pixels of 0xFFF.
    const Case cases[] = {
        {"index beyond the palette",
         makeRecord(4, 1, 1, 1, {0x0F, 0xFF, 0x11, 0x10}),
         {black, black, {0xF0, 0xF0, 0xF0}, {0xF0, 0xF0, 0xF0}}},
        {"short runs", makeRecord(3, 1, 0, 0, {0x0A, 0xBC}), {{0xA0, 0xB0, 0xC0}, black, black}},
        {"never past its size field",
         inLargerBuffer,
         {{0xA0, 0xB0, 0xC0}, {0xA0, 0xB0, 0xC0}, black, black}},
        {"cut short of its size field", cut, std::vector<Rgb>(8, {0xF0, 0xF0, 0xF0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto image = decodeThumbnail(c.record);
        ASSERT_TRUE(image);
        const ThumbnailHeader h = image->header();
        // The pixel area is sized from the header's thumbnail dimensions, whatever the payload
        // covered.
        ASSERT_EQ(image->bytes.size(), 20u + 3u * h.thumbWidth * h.thumbHeight);
        for (size_t i = 0; i < size_t(h.thumbWidth); ++i) {
            const Rgb want = i < c.pixels.size() ? c.pixels[i] : black;
            const uint8_t* p = image->pixels() + 3 * i;
            EXPECT_EQ(Bytes(p, p + 3), (Bytes{want.r, want.g, want.b})) << "pixel " << i;
        }
    }
}

TEST(ThumbnailCodecTest, EveryPrefixOfARecordDecodesSafely) {
    // For 23 × 9 images, every prefix of the encoded record either fails to decode or yields the
    // full 207-pixel area.
    for (const int count : {1, 20, 100, 4096}) {
        for (const int run : {1, 20}) {
            const ThumbnailImage image = makeImage(23, 9, pattern(count, run, 3));
            const Bytes whole = encodeThumbnail(image)->bytes;
            for (size_t cut = 0; cut < whole.size(); ++cut) {
                const auto back = decodeThumbnail(Bytes(whole.begin(), whole.begin() + cut));
                if (back) {
                    EXPECT_EQ(back->bytes.size(), 20u + 3u * 23 * 9);
                }
            }
        }
    }
}

// ---- the earlier version's LZW payloads ----------------------------------------------------

// Codes packed least significant bit first, each at its own width.
Bytes packCodes(const std::vector<std::pair<int, int>>& codes) {
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        // The accumulator holds at most 7 leftover bits plus one code of at most 12 bits, so 32
        // bits suffice.
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    }
    // A final partial byte is emitted with zeros above its bits.
    if (bits > 0) out.push_back(uint8_t(acc));
    return out;
}

// The width of the i-th code after a clear in a stream of single bytes: the table gains an
// entry with every code but the first, and the width grows as it fills 512, 1024, 2048.
int literalWidth(int i) {
    // Codes 256 and 257 are clear and end, so 258 is the first free entry. For example, i = 254
    // still reads at 9 bits (next free 511), and i = 255 reads at 10 (next free 512).
    const int nextFree = 258 + (i > 0 ? i - 1 : 0);
    return nextFree < 512 ? 9 : nextFree < 1024 ? 10 : nextFree < 2048 ? 11 : 12;
}

TEST(ThumbnailLzwTest, StringsRepeatsAndTheCodeBeingDefined) {
    // A, B, AB (258), then 260 which is being defined: AB + A.
    const Bytes stream = packCodes({{65, 9}, {66, 9}, {258, 9}, {260, 9}, {257, 9}});
    const Bytes expected{'A', 'B', 'A', 'B', 'A', 'B', 'A'};
    EXPECT_EQ(decodeThumbnailLzw(stream, 100), expected);
    // A stream that opens with a clear code decodes alike.
    EXPECT_EQ(decodeThumbnailLzw(packCodes({{256, 9}, {65, 9}, {66, 9}, {258, 9}, {260, 9}}), 100),
              expected);
    // The second argument caps the output length.
    EXPECT_EQ(decodeThumbnailLzw(stream, 4), Bytes(expected.begin(), expected.begin() + 4));
    // The end code stops it, whatever follows.
    EXPECT_EQ(decodeThumbnailLzw(packCodes({{65, 9}, {257, 9}, {66, 9}}), 100), Bytes{'A'});
    // A last code cut short is not taken.
    Bytes cut = stream;
    cut.resize(3);  // 24 bits: two whole codes
    EXPECT_EQ(decodeThumbnailLzw(cut, 100), (Bytes{'A', 'B'}));
    // After a clear, a first code above 256 counts as 0.
    EXPECT_EQ(decodeThumbnailLzw(packCodes({{300, 9}, {66, 9}}), 100), (Bytes{0, 'B'}));
    // A code beyond the one being defined is outside the format; it must not crash.
    (void)decodeThumbnailLzw(packCodes({{65, 9}, {400, 9}, {258, 9}, {511, 9}}), 100);
}

TEST(ThumbnailLzwTest, WidthGrowsToTwelveAndStaysWhenTheTableIsFull) {
    // The 4096-entry table fills after 4096 - 258 = 3838 codes. Later codes stay 12 bits wide,
    // since literalWidth gives 12 for every next-free value from 2048, so the clear code goes at
    // 12 bits. The end code goes at literalWidth(300), 10 bits, since 258 + 299 = 557.
    std::vector<std::pair<int, int>> codes;
    Bytes expected;
    for (int i = 0; i < 5000; ++i) {  // past the 3838 codes that fill the table
        codes.push_back({(i * 37) & 0xFF, literalWidth(i)});
        expected.push_back(uint8_t(i * 37));
    }
    // A clear sends the width back to 9.
    codes.push_back({256, 12});
    for (int i = 0; i < 300; ++i) {
        codes.push_back({i & 0xFF, literalWidth(i)});
        expected.push_back(uint8_t(i));
    }
    codes.push_back({257, literalWidth(300)});
    EXPECT_EQ(decodeThumbnailLzw(packCodes(codes), 1 << 20), expected);
}

TEST(ThumbnailLzwTest, RecordsOfTheEarlierVersionDecode) {
    // Layout 3, palette 0xF00 and 0x0F0, runs: index 0 three times, index 1 twice; each byte
    // coded as itself.
    const Bytes layout{0x0F, 0x00, 0x00, 0xF0, 0x10, 0x09};
    std::vector<std::pair<int, int>> codes;
    for (size_t i = 0; i < layout.size(); ++i) codes.push_back({layout[i], 9});
    codes.push_back({257, 9});
    // Encoding bit 0x10 marks the payload as LZW codes over layout 3.
    const auto image = decodeThumbnail(makeRecord(5, 1, 0x10 | 3, 2, packCodes(codes)));
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelsOf(*image),
              (Bytes{0xF0, 0, 0, 0xF0, 0, 0, 0xF0, 0, 0, 0, 0xF0, 0, 0, 0xF0, 0}));
}

}  // namespace
}  // namespace orvanex
