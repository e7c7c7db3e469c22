// The GIF, IFF ILBM and MacPaint readers over files that netpbm writes at test time from
// pictures the test paints; hand-made bytes only for what no tool writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "catalog/byte_order.h"
#include "pictures/gif_reader.h"
#include "pictures/picture_fixtures.h"
#include "pictures/picture_reader.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using namespace pictest;

constexpr int kPageW = 576, kPageH = 720;

// The MacPaint source fills the whole page: a block of ink and thin diagonal lines, their
// edges inside bytes. Line art with few edges: the second stage weighs full-contrast
// edges heavily (blocks over the whole page measure 27 dB at 48 pixels).
Rgb paintPage(int x, int y) {
    const bool ink = (x >= 101 && x < 421 && y >= 150 && y < 563) || (x - y) % 97 == 0;
    return ink ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

void writePagePbm(const fs::path& path) {
    const std::string text = "P4\n576 720\n";
    std::vector<uint8_t> bytes(text.begin(), text.end());
    for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; x += 8) {
            uint8_t byte = 0;
            for (int b = 0; b < 8; ++b)
                if (paintPage(x + b, y).r == 0) byte |= uint8_t(0x80 >> b);
            bytes.push_back(byte);
        }
    test::writeFile(path, bytes);
}

class NativeToolFiles : public ToolMadeFolder<NativeToolFiles> {
  protected:
    static void SetUpTestSuite() {
        ToolMadeFolder::SetUpTestSuite();
        writePagePbm(dir_->path() / "page.pbm");
    }
    static fs::path run(const std::string& name, const std::string& source,
                        std::vector<std::string> command) {
        ToolFixture f{name.c_str(), source.c_str(), std::move(command), kPictureNone, 0, 0};
        return make(f);
    }
};

const std::vector<ToolFixture>& nativeFixtures() {
    static const std::vector<ToolFixture> fixtures = {
        {"two.gif", "two.ppm", {"pamtogif", "{}"}, kPictureGif, 1, kVariantGif},
        {"sixteen.gif", "sixteen.ppm", {"pamtogif", "{}"}, kPictureGif, 4, kVariantGif},
        {"grey.gif", "grey.ppm", {"pamtogif", "{}"}, kPictureGif, 8, kVariantGif},
        {"sixteen-i.gif",
         "sixteen.ppm",
         {"pamtogif", "-interlace", "{}"},
         kPictureGif,
         4,
         kVariantGifInterlaced},
        {"grey-i.gif",
         "grey.ppm",
         {"pamtogif", "-interlace", "{}"},
         kPictureGif,
         8,
         kVariantGifInterlaced},
        {"p1.lbm", "two.ppm", {"ppmtoilbm", "{}"}, kPictureIlbm, 1, kVariantByteRun},
        {"p4.iff", "sixteen.ppm", {"ppmtoilbm", "{}"}, kPictureIlbm, 4, kVariantByteRun},
        {"p4-stored.ilbm",
         "sixteen.ppm",
         {"ppmtoilbm", "-nocompress", "{}"},
         kPictureIlbm,
         4,
         kVariantPlain},
        // 181 colours: a CMAP of 543 bytes, odd, so followed by a pad byte.
        {"p8.lbm",
         "grey.ppm",
         {"ppmtoilbm", "-maxplanes", "8", "{}"},
         kPictureIlbm,
         8,
         kVariantByteRun},
        {"p24.lbm",
         "smooth.ppm",
         {"ppmtoilbm", "-24force", "{}"},
         kPictureIlbm,
         24,
         kVariantByteRun},
        {"p24-stored.lbm",
         "smooth.ppm",
         {"ppmtoilbm", "-24force", "-nocompress", "{}"},
         kPictureIlbm,
         24,
         kVariantPlain},
        {"page.mac", "page.pbm", {"pbmtomacp", "{}"}, kPictureMacPaint, 1, kVariantPlain},
    };
    return fixtures;
}

bool isPage(const ToolFixture& f) {
    return f.format == kPictureMacPaint;
}

std::vector<double> referenceFor(const ToolFixture& f, int w, int h) {
    if (isPage(f)) return referenceDownscale(paintPage, kPageW, kPageH, w, h);
    return referenceDownscale(std::string(f.source).substr(0, std::string(f.source).find('.')), w,
                              h);
}

std::optional<ThumbnailImage> readWith(const fs::path& file, int32_t maximum,
                                       std::unique_ptr<PictureReader>& reader) {
    reader = createReader(file);
    if (!reader) return std::nullopt;
    return reader->readPicture(maximum);
}

// Every file: its format, size, depth, variant and resolution, and a thumbnail close to
// the source reduced by area, at the default size and at one that leaves work to the
// second stage.
TEST_F(NativeToolFiles, GiveTheirSizeDepthAndAFaithfulThumbnail) {
    for (const ToolFixture& f : nativeFixtures()) {
        SCOPED_TRACE(f.name);
        const fs::path file = make(f);
        EXPECT_EQ(formatFromExtension(file.filename().string()), f.format);
        const int w = isPage(f) ? kPageW : kW, h = isPage(f) ? kPageH : kH;
        for (const int32_t maximum : {48, 128}) {
            std::unique_ptr<PictureReader> reader;
            const auto image = readWith(file, maximum, reader);
            ASSERT_TRUE(image);
            ASSERT_EQ(reader->error(), kPictureOk);
            EXPECT_EQ(reader->width(), w);
            EXPECT_EQ(reader->height(), h);
            EXPECT_EQ(reader->depth(), f.depth);
            EXPECT_EQ(reader->variant(), f.variant);
            EXPECT_EQ(reader->horizontalResolution(), 0);
            EXPECT_EQ(reader->verticalResolution(), 0);
            const ThumbnailHeader th = image->header();
            EXPECT_EQ(std::max(th.thumbWidth, th.thumbHeight), maximum);
            const double quality = psnr(*image, referenceFor(f, th.thumbWidth, th.thumbHeight));
            EXPECT_GE(quality, 30.0) << "at " << maximum;
        }
    }
}

// Unreduced, the page is the source bit for bit.
TEST_F(NativeToolFiles, MacPaintPageIsTheSourceBitForBit) {
    const fs::path file = run("exact.mac", "page.pbm", {"pbmtomacp", "{}"});
    std::unique_ptr<PictureReader> reader;
    const auto image = readWith(file, 0, reader);
    ASSERT_TRUE(image);
    ASSERT_EQ(reader->error(), kPictureOk);
    size_t wrong = 0;
    for (int y = 0; y < kPageH; ++y)
        for (int x = 0; x < kPageW; ++x)
            if (image->pixels()[3 * (size_t(y) * kPageW + x)] != paintPage(x, y).r) ++wrong;
    EXPECT_EQ(wrong, 0u);
}

// A file cut anywhere in its pixels is error 4, never a shorter picture.
TEST_F(NativeToolFiles, CutShortTheyFailWithErrorFour) {
    for (const ToolFixture& f : nativeFixtures()) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> bytes = test::readFile(make(f));
        bytes.resize(bytes.size() * 2 / 3);
        auto reader = createReader(f.name);
        reader->useBytes(bytes);
        EXPECT_FALSE(reader->readPicture(48) && reader->error() == kPictureOk);
        EXPECT_EQ(reader->error(), kPictureUnreadable);
        EXPECT_EQ(reader->width(), isPage(f) ? kPageW : kW);  // kept for the 20-byte record
    }
}

// ---- GIF ---------------------------------------------------------------------------

std::vector<uint8_t> thumbnailBytes(const fs::path& file, int32_t maximum) {
    std::unique_ptr<PictureReader> reader;
    const auto image = readWith(file, maximum, reader);
    EXPECT_TRUE(image && reader->error() == kPictureOk) << file << " at " << maximum;
    return image ? image->bytes : std::vector<uint8_t>{};
}

// Interlaced rows are summed into the sampled pixels as they come: the thumbnail is the
// very one of the same picture stored in order, at every factor (211 rows leave the last
// rows out of every band at factors 2 to 64).
TEST_F(NativeToolFiles, InterlacedGivesTheSameThumbnailAsInOrder) {
    for (const char* kind : {"sixteen", "grey"}) {
        const std::string source = std::string(kind) + ".ppm";
        const fs::path plain = run(std::string(kind) + "-p.gif", source, {"pamtogif", "{}"});
        const fs::path laced =
            run(std::string(kind) + "-l.gif", source, {"pamtogif", "-interlace", "{}"});
        for (const int32_t maximum : {0, 300, 150, 48, 20, 5, 2}) {
            SCOPED_TRACE(std::string(kind) + " at " + std::to_string(maximum));
            const auto expected = thumbnailBytes(plain, maximum);
            EXPECT_FALSE(expected.empty());
            EXPECT_EQ(thumbnailBytes(laced, maximum), expected);
        }
    }
}

// Pictures shorter than a pass's first row skip that pass; each row lands where it belongs.
TEST_F(NativeToolFiles, InterlacedRowsLandInTheirPlaceWhateverTheHeight) {
    for (const int height : {1, 2, 3, 4, 5, 8, 9, 10, 17}) {
        SCOPED_TRACE(height);
        std::string text = "P6\n3 " + std::to_string(height) + "\n255\n";
        std::vector<uint8_t> ppm(text.begin(), text.end());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 3; ++x) {
                ppm.push_back(uint8_t(y * 13));
                ppm.push_back(uint8_t(200 - y * 7));
                ppm.push_back(uint8_t(x * 100));
            }
        const std::string name = "rows" + std::to_string(height);
        test::writeFile(dir_->path() / (name + ".ppm"), ppm);
        const fs::path gif = run(name + ".gif", name + ".ppm", {"pamtogif", "-interlace", "{}"});
        std::unique_ptr<PictureReader> reader;
        const auto image = readWith(gif, 0, reader);
        ASSERT_TRUE(image);
        ASSERT_EQ(reader->error(), kPictureOk);
        EXPECT_EQ(reader->variant(), kVariantGifInterlaced);
        EXPECT_TRUE(std::equal(ppm.begin() + ptrdiff_t(text.size()), ppm.end(), image->pixels()));
    }
}

struct GifCase {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> change;
    int16_t error;
    int depth;
};

TEST_F(NativeToolFiles, GifHeadersAndTables) {
    const std::vector<uint8_t> original =
        test::readFile(run("cases.gif", "sixteen.ppm", {"pamtogif", "{}"}));
    ASSERT_EQ(original[10] & 0x87, 0x83);  // a global table of 16 entries
    constexpr size_t kTable = 13, kTableBytes = 48, kImage = kTable + kTableBytes;
    ASSERT_EQ(original[kImage], ',');
    const auto reference = thumbnailBytes(dir_->path() / "cases.gif", 48);

    const GifCase cases[] = {
        {"GIF87a", [](auto& b) { b[4] = '7'; }, kPictureOk, 4},
        {"GIF89a", [](auto& b) { b[4] = '9'; }, kPictureOk, 4},
        {"GIF88a", [](auto& b) { b[4] = '8'; }, kPictureBadData, 0},
        {"not a GIF", [](auto& b) { b[0] = 'J'; }, kPictureBadData, 0},
        {"no colour table",
         [](auto& b) {
             b[10] &= 0x7F;
             b.erase(b.begin() + kTable, b.begin() + kImage);
         },
         kPictureBadData, 4},
        {"extensions before the image",
         [](auto& b) {
             const std::vector<uint8_t> ext = {'!', 0xF9, 4, 0,   0,   0,   0,
                                               0,                                // graphic control
                                               '!', 0xFE, 3, 'a', 'b', 'c', 0};  // comment
             b.insert(b.begin() + kImage, ext.begin(), ext.end());
         },
         kPictureOk, 4},
        {"only the trailer after the table",
         [](auto& b) {
             b.resize(kImage);
             b.push_back(';');
         },
         kPictureBadData, 4},
        {"ends before an image", [](auto& b) { b.resize(kImage); }, kPictureBadData, 4},
        {"local table of 16 over a global of 256",
         [](auto& b) {
             // The global table becomes 256 black entries; the 16 real colours move into
             // the image's local table.
             const std::vector<uint8_t> table(b.begin() + kTable, b.begin() + kImage);
             std::vector<uint8_t> out(b.begin(), b.begin() + kTable);
             out[10] = uint8_t((out[10] & 0xF8) | 7);
             out.insert(out.end(), 768, 0);
             out.insert(out.end(), b.begin() + kImage, b.begin() + kImage + 10);
             out.back() = uint8_t(out.back() | 0x80 | 3);
             out.insert(out.end(), table.begin(), table.end());
             out.insert(out.end(), b.begin() + kImage + 10, b.end());
             b = out;
         },
         kPictureOk, 4},
        {"code size above 11", [](auto& b) { b[kImage + 10] = 12; }, kPictureBadData, 4},
    };
    for (const GifCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = original;
        c.change(bytes);
        auto reader = createReader("x.gif");
        reader->useBytes(bytes);
        const auto image = reader->readPicture(48);
        EXPECT_EQ(reader->error(), c.error);
        EXPECT_EQ(reader->depth(), c.depth);
        if (c.error == kPictureOk && image) {
            EXPECT_EQ(image->bytes, reference);
        }
    }
}

// Codes of the given widths packed least significant bit first into sub-blocks.
std::vector<uint8_t> packCodes(const std::vector<std::pair<int, int>>& codes) {
    std::vector<uint8_t> data;
    uint32_t acc = 0;
    int count = 0;
    for (const auto& [code, width] : codes) {
        acc |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            data.push_back(uint8_t(acc));
            acc >>= 8;
            count -= 8;
        }
    }
    if (count > 0) data.push_back(uint8_t(acc));
    std::vector<uint8_t> blocks;
    for (size_t i = 0; i < data.size(); i += 255) {
        const size_t n = std::min<size_t>(255, data.size() - i);
        blocks.push_back(uint8_t(n));
        blocks.insert(blocks.end(), data.begin() + ptrdiff_t(i), data.begin() + ptrdiff_t(i + n));
    }
    blocks.push_back(0);
    return blocks;
}

// A GIF89a of w × h with a four-colour table (black, red, green, blue), code size 2.
std::vector<uint8_t> gif(int w, int h, const std::vector<uint8_t>& blocks, int codeSize = 2) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0x81, 0, 0};
    storeLE16(&b[6], uint16_t(w));
    storeLE16(&b[8], uint16_t(h));
    const std::vector<uint8_t> table = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    b.insert(b.end(), table.begin(), table.end());
    std::vector<uint8_t> image = {',', 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(codeSize)};
    storeLE16(&image[5], uint16_t(w));
    storeLE16(&image[7], uint16_t(h));
    b.insert(b.end(), image.begin(), image.end());
    b.insert(b.end(), blocks.begin(), blocks.end());
    b.push_back(';');
    return b;
}

// Clear 4, end 5; codes of 3 bits until entry 7 is made, then 4.
TEST(GifReader, AStreamWithoutTheFirstClearCodeDecodesAlike) {
    // 1; 6, the code being defined ("1 1"); 7, likewise ("1 1 1"), which fills the 3-bit
    // codes; 2 and the end code on 4 bits. A first code taken as adding an entry would
    // shift every later one.
    const Rows expected = {"RRRRRRG"};
    const std::vector<std::pair<int, int>> body = {{1, 3}, {6, 3}, {7, 3}, {2, 4}, {5, 4}};
    std::vector<std::pair<int, int>> cleared = {{4, 3}};
    cleared.insert(cleared.end(), body.begin(), body.end());
    EXPECT_EQ(decodeBytes("x.gif", gif(7, 1, packCodes(cleared))).rows, expected);
    EXPECT_EQ(decodeBytes("x.gif", gif(7, 1, packCodes(body))).rows, expected);
}

// Pixels named by no colour of the table read as entry 0; an end code before the last
// pixel leaves the rest at entry 0 too.
TEST(GifReader, IndicesBeyondTheTableAndAnEarlyEndReadEntryZero) {
    // Code size 3 over a table of 4: index 6 is beyond it.
    const auto blocks = packCodes({{8, 4}, {1, 4}, {6, 4}, {3, 4}, {9, 4}});
    auto bytes = gif(4, 1, blocks, 3);
    EXPECT_EQ(decodeBytes("x.gif", bytes).rows, (Rows{"R.B."}));
}

// An encoder may go on with 12-bit codes once the table is full, clearing it later or
// never: nothing more is added and the width stays 12. Written here by a small LZW
// encoder in Python that never sends a clear code after the first.
TEST_F(NativeToolFiles, AFullTableKeepsTwelveBitCodesUntilTheNextClear) {
    const fs::path script = dir_->path() / "deferred.py";
    const std::string code = R"PY(
import sys
w, h = 317, 211
pixels = [((x * 7 + y * 13) ^ (x * y)) & 255 for y in range(h) for x in range(w)]
clear, end = 256, 257
table = {(i,): i for i in range(256)}
width, nxt, out = 9, 258, []
def emit(c):
    out.append((c, width))
emit(clear)
prefix = (pixels[0],)
for p in pixels[1:]:
    s = prefix + (p,)
    if s in table:
        prefix = s
        continue
    emit(table[prefix])
    if nxt < 4096:
        table[s] = nxt
        nxt += 1
        if nxt > (1 << width) and width < 12:
            width += 1
    prefix = (p,)
emit(table[prefix])
if nxt < 4096 and nxt == (1 << width) and width < 12:
    width += 1
emit(end)
acc = n = 0
data = bytearray()
for c, wd in out:
    acc |= c << n
    n += wd
    while n >= 8:
        data.append(acc & 255); acc >>= 8; n -= 8
if n:
    data.append(acc)
g = bytearray(b"GIF89a") + w.to_bytes(2, "little") + h.to_bytes(2, "little") + bytes([0xF7, 0, 0])
for i in range(256):
    g += bytes([i, 255 - i, (i * 5) & 255])
g += b"," + bytes(4) + w.to_bytes(2, "little") + h.to_bytes(2, "little") + bytes([0, 8])
for i in range(0, len(data), 255):
    chunk = data[i:i + 255]
    g += bytes([len(chunk)]) + chunk
g += b"\x00;"
sys.stdout.buffer.write(bytes(g))
)PY";
    test::writeFile(script, std::vector<uint8_t>(code.begin(), code.end()));
    const test::ProgramRun made = test::runProgram({"python3", script.string()}, dir_->path());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::vector<uint8_t> bytes(made.out.begin(), made.out.end());
    auto reader = createReader("x.gif");
    reader->useBytes(bytes);
    const auto image = reader->readPicture(0);
    ASSERT_TRUE(image);
    ASSERT_EQ(reader->error(), kPictureOk);
    size_t wrong = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const int i = ((x * 7 + y * 13) ^ (x * y)) & 255;
            const uint8_t* p = image->pixels() + 3 * (size_t(y) * kW + x);
            if (p[0] != i || p[1] != 255 - i || p[2] != ((i * 5) & 255)) ++wrong;
        }
    EXPECT_EQ(wrong, 0u);
}

// ---- ILBM --------------------------------------------------------------------------

// An ILBM of w × h: FORM header, BMHD, the given chunks, then BODY with `body`.
std::vector<uint8_t> ilbm(int w, int h, int planes, int masking, int compression,
                          const std::vector<uint8_t>& chunks, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> b = {'F', 'O', 'R', 'M', 0,   0,   0, 0, 'I', 'L',
                              'B', 'M', 'B', 'M', 'H', 'D', 0, 0, 0,   20};
    std::vector<uint8_t> bmhd(20, 0);
    storeBE16(&bmhd[0], uint16_t(w));
    storeBE16(&bmhd[2], uint16_t(h));
    bmhd[8] = uint8_t(planes);
    bmhd[9] = uint8_t(masking);
    bmhd[10] = uint8_t(compression);
    b.insert(b.end(), bmhd.begin(), bmhd.end());
    b.insert(b.end(), chunks.begin(), chunks.end());
    const std::vector<uint8_t> head = {'B', 'O', 'D', 'Y', 0, 0, 0, 0};
    b.insert(b.end(), head.begin(), head.end());
    storeBE32(&b[b.size() - 4], uint32_t(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    storeBE32(&b[4], uint32_t(b.size() - 8));
    return b;
}

std::vector<uint8_t> chunk(const char* id, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> c(id, id + 4);
    c.resize(8);
    storeBE32(&c[4], uint32_t(data.size()));
    c.insert(c.end(), data.begin(), data.end());
    if (data.size() % 2) c.push_back(0xEE);  // the pad byte
    return c;
}

const std::vector<uint8_t> kFourCmap = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};

TEST(IlbmReader, PlanesComposeLowBitFirstAndTheMaskLineIsSkipped) {
    // 4 × 1, two planes (one 16-pixel line of 2 bytes each), mask line after them.
    // Plane 0 = 0101, plane 1 = 0011: indices 0, 1, 2, 3.
    const std::vector<uint8_t> planes = {0x50, 0x00, 0x30, 0x00};
    std::vector<uint8_t> masked = planes;
    masked.insert(masked.end(), {0xFF, 0xFF});
    const auto cmap = chunk("CMAP", kFourCmap);
    EXPECT_EQ(decodeBytes("x.lbm", ilbm(4, 1, 2, 0, 0, cmap, planes)).rows, (Rows{".RGB"}));
    // Two rows with the mask: without skipping it the second row would read the mask.
    std::vector<uint8_t> two = masked;
    two.insert(two.end(), {0x30, 0x00, 0x50, 0x00, 0x00, 0x00});
    EXPECT_EQ(decodeBytes("x.lbm", ilbm(4, 2, 2, 1, 0, cmap, two)).rows, (Rows{".RGB", ".GRB"}));
}

TEST(IlbmReader, OddChunksArePaddedAndShortOrLongCmapsResynchronise) {
    const std::vector<uint8_t> body = {0x50, 0x00, 0x30, 0x00};
    // An odd chunk before CMAP, and a CMAP of 5 entries (15 bytes, odd) for 2 planes.
    std::vector<uint8_t> long5 = kFourCmap;
    long5.insert(long5.end(), {255, 255, 255});
    std::vector<uint8_t> chunks = chunk("ANNO", {'x', 'y', 'z'});
    const auto cmap5 = chunk("CMAP", long5);
    chunks.insert(chunks.end(), cmap5.begin(), cmap5.end());
    const auto camg = chunk("CAMG", {0, 0, 0, 0});
    chunks.insert(chunks.end(), camg.begin(), camg.end());
    Decoded d = decodeBytes("x.lbm", ilbm(4, 1, 2, 0, 0, chunks, body));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{".RGB"}));
    // Two entries only: indices 2 and 3 name nothing and read entry 0.
    const std::vector<uint8_t> two(kFourCmap.begin(), kFourCmap.begin() + 6);
    d = decodeBytes("x.lbm", ilbm(4, 1, 2, 0, 0, chunk("CMAP", two), body));
    EXPECT_EQ(d.error, kPictureOk);
    EXPECT_EQ(d.rows, (Rows{".R.."}));
}

TEST(IlbmReader, ByteRunLinesAndTwentyFourPlanes) {
    // 24 planes of 1 pixel, each line a literal run of its 2 bytes: the pixel's bit set in
    // planes 0-7 (red 255), in none of 8-15, in plane 16 alone (blue 1).
    std::vector<uint8_t> body;
    for (int k = 0; k < 24; ++k) {
        const uint8_t first = (k < 8 || k == 16) ? 0x80 : 0x00;
        body.insert(body.end(), {0x01, first, 0x00});  // literal run of 2
    }
    auto reader = createReader("x.lbm");
    const auto bytes = ilbm(1, 1, 24, 0, 1, {}, body);
    reader->useBytes(bytes);
    const auto image = reader->readPicture(0);
    ASSERT_TRUE(image);
    ASSERT_EQ(reader->error(), kPictureOk);
    EXPECT_EQ((std::array<int, 3>{image->pixels()[0], image->pixels()[1], image->pixels()[2]}),
              (std::array<int, 3>{255, 0, 1}));
    // A repeat (-1: twice), a no-op (-128), and a literal run of 3 of which the line takes
    // 2; the next row starts right after it.
    const std::vector<uint8_t> runs = {0xFF, 0x50, 0x80, 0x02, 0x30, 0x00,
                                       0x77, 0x01, 0x30, 0x00, 0xFF, 0x50};
    EXPECT_EQ(decodeBytes("x.lbm", ilbm(4, 2, 2, 0, 1, chunk("CMAP", kFourCmap), runs)).rows,
              (Rows{".RGB", ".GRB"}));
}

TEST(IlbmReader, WhatItCannotReadIsAnError) {
    const auto cmap = chunk("CMAP", kFourCmap);
    const std::vector<uint8_t> body(64, 0);
    const std::vector<uint8_t> good = ilbm(4, 1, 2, 0, 0, cmap, body);
    std::vector<uint8_t> notIlbm = good;
    notIlbm[8] = 'P';  // "PBM ", the chunky variant
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int16_t error;
    };
    const Case cases[] = {
        {"not ILBM", notIlbm, kPictureUnreadable},
        {"3 planes", ilbm(4, 1, 3, 0, 0, cmap, body), kPictureBadData},
        {"12 planes", ilbm(4, 1, 12, 0, 0, cmap, body), kPictureBadData},
        {"compression 2", ilbm(4, 1, 2, 0, 2, cmap, body), kPictureBadData},
        {"compression 255", ilbm(4, 1, 2, 0, 255, cmap, body), kPictureBadData},
        {"no BODY", std::vector<uint8_t>(good.begin(), good.begin() + 40 + 20), kPictureUnreadable},
        {"chunk beyond the end", ilbm(4, 1, 2, 0, 0, {'A', 'N', 'N', 'O', 0, 0, 0x03, 0xE8}, body),
         kPictureUnreadable},
        {"run cut short", ilbm(4, 1, 2, 0, 1, cmap, {0x05, 1, 2}), kPictureUnreadable},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeBytes("x.lbm", c.bytes).error, c.error) << c.what;
}

// ---- MacPaint ----------------------------------------------------------------------

TEST(MacPaintReader, AnyContentIsAPageAndTooLittleIsAnError) {
    // 720 rows of a repeat of 72 zero bytes (0xB9 = -71), one literal row of ink first.
    std::vector<uint8_t> bytes(512, 0xAA);
    bytes.push_back(71);
    bytes.insert(bytes.end(), 72, 0xFF);
    for (int r = 1; r < kPageH; ++r) bytes.insert(bytes.end(), {0xB9, 0x00});
    auto reader = createReader("x.mac");
    reader->useBytes(bytes);
    const auto image = reader->readPicture(0);
    ASSERT_TRUE(image);
    ASSERT_EQ(reader->error(), kPictureOk);
    EXPECT_EQ(reader->depth(), 1);
    EXPECT_EQ(reader->colourCount(), 2);
    EXPECT_EQ(image->pixels()[0], 0);             // ink
    EXPECT_EQ(image->pixels()[3 * kPageW], 255);  // paper
    EXPECT_EQ(decodeBytes("x.mac", std::vector<uint8_t>(512, 0)).error, kPictureNoMemory);
    EXPECT_EQ(decodeBytes("x.mac", std::vector<uint8_t>(600, 0)).error, kPictureUnreadable);
}

// A page followed by a gigabyte (a sparse file): only what 720 rows can use is read.
// Measured as the growth of the peak resident memory of a child that runs the reader.
TEST(MacPaintReader, ReadsNoMoreThanThePageCanUse) {
    test::TempDir dir;
    const fs::path file = dir.path() / "big.mac";
    std::vector<uint8_t> bytes(512, 0);
    for (int r = 0; r < kPageH; ++r) bytes.insert(bytes.end(), {0xB9, 0x00});
    test::writeFile(file, bytes);
    ASSERT_EQ(::truncate(file.c_str(), off_t(1) << 30), 0);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        auto reader = createReader(file);
        const auto image = reader->readPicture(48);
        ::getrusage(RUSAGE_SELF, &after);
        const long result[2] = {image ? reader->error() : -1, after.ru_maxrss - before.ru_maxrss};
        const bool ok = ::write(fds[1], result, sizeof result) == ssize_t(sizeof result);
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    long result[2] = {-2, -2};
    const bool got = ::read(fds[0], result, sizeof result) == ssize_t(sizeof result);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(result[0], kPictureOk);
    EXPECT_LT(result[1], 16 * 1024) << "peak grew by " << result[1] << " kB";
}

}  // namespace
}  // namespace orvanex
