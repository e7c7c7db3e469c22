// The EPS and Photoshop readers over files ImageMagick writes: an EPS with its TIFF
// preview, and Photoshop files given image resources (resolution, IPTC caption, JPEG
// thumbnail made by netpbm) through "-profile 8BIM:".
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string_view>

#include "catalog/byte_order.h"
#include "pictures/picture_fixtures.h"
#include "pictures/psd_reader.h"

namespace orvanex {
namespace {

using namespace pictest;

struct ContainerSuite {};
using ContainerFiles = ToolMadeFolder<ContainerSuite>;

void append(std::vector<uint8_t>& out, std::initializer_list<uint8_t> bytes) {
    out.insert(out.end(), bytes);
}
void appendBE16(std::vector<uint8_t>& out, uint16_t v) {
    uint8_t b[2];
    storeBE16(b, v);
    out.insert(out.end(), b, b + 2);
}
void appendBE32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    storeBE32(b, v);
    out.insert(out.end(), b, b + 4);
}

// One image resource: "8BIM", its id, an empty name padded to two bytes, its size and
// its data padded to an even size.
void appendResource(std::vector<uint8_t>& out, uint16_t id, const std::vector<uint8_t>& data) {
    append(out, {'8', 'B', 'I', 'M'});
    appendBE16(out, id);
    append(out, {0, 0});
    appendBE32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) out.push_back(0);
}

// "Été à Paris" in Mac OS Roman.
const std::vector<uint8_t> kMacCaption = {0x83, 't', 0x8E, ' ', 0x88, ' ', 'P', 'a', 'r', 'i', 's'};
const std::string kStoredCaption = "\xC9t\xE9 \xE0 Paris";  // Windows-1252

// The resources a Photoshop file is given: resolution 300 dpi, an IPTC caption, and the
// smooth picture as a 160-pixel JPEG under `thumbnailId` (0x0409 in blue, green, red).
std::vector<uint8_t> photoshopResources(const fs::path& dir, uint16_t thumbnailId) {
    // The thumbnail's source, channels exchanged for the older resource.
    const fs::path source = dir / ("thumb-" + std::to_string(thumbnailId) + ".ppm");
    std::string head = "P6\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    std::vector<uint8_t> ppm(head.begin(), head.end());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Rgb c = paint("smooth", x, y);
            if (thumbnailId == 0x0409)
                append(ppm, {c.b, c.g, c.r});
            else
                append(ppm, {c.r, c.g, c.b});
        }
    test::writeFile(source, ppm);
    const auto scaled = test::runProgram({"pamscale", "-width", "160", source.string()}, dir);
    EXPECT_EQ(scaled.status, 0) << scaled.err;
    const fs::path small = dir / "thumb-small.ppm";
    test::writeFile(small, std::vector<uint8_t>(scaled.out.begin(), scaled.out.end()));
    const auto jpeg = test::runProgram({"pnmtojpeg", "-quality", "95", small.string()}, dir);
    EXPECT_EQ(jpeg.status, 0) << jpeg.err;

    std::vector<uint8_t> resolution;
    for (int i = 0; i < 2; ++i) {
        appendBE32(resolution, 300u << 16);  // 16.16 dots per inch
        appendBE16(resolution, 1);
        appendBE16(resolution, 1);
    }
    std::vector<uint8_t> iptc = {0x1C, 2, 0, 0, 2, 0, 4};  // record version
    append(iptc, {0x1C, 2, 25, 0, 3, 'a', 'b', 'c'});      // a keyword first
    append(iptc, {0x1C, 2, 120});
    appendBE16(iptc, uint16_t(kMacCaption.size()));
    iptc.insert(iptc.end(), kMacCaption.begin(), kMacCaption.end());
    std::vector<uint8_t> thumbnail;
    appendBE32(thumbnail, 1);  // JFIF
    appendBE32(thumbnail, 160);
    appendBE32(thumbnail, 107);
    appendBE32(thumbnail, 480);
    appendBE32(thumbnail, 480 * 107);
    appendBE32(thumbnail, uint32_t(jpeg.out.size()));
    appendBE16(thumbnail, 24);
    appendBE16(thumbnail, 1);
    thumbnail.insert(thumbnail.end(), jpeg.out.begin(), jpeg.out.end());

    std::vector<uint8_t> block;
    appendResource(block, 0x03ED, resolution);
    appendResource(block, 0x0404, iptc);
    appendResource(block, thumbnailId, thumbnail);
    return block;
}

fs::path makePhotoshop(const fs::path& dir, const std::string& name, uint16_t thumbnailId) {
    const fs::path profile = dir / (name + ".8bim");
    test::writeFile(profile, photoshopResources(dir, thumbnailId));
    const fs::path target = dir / name;
    const auto run =
        test::runProgram({imageMagick(), (dir / "smooth.ppm").string(), "-density", "300",
                          "-profile", "8BIM:" + profile.string(), "PSD:" + target.string()},
                         dir);
    EXPECT_EQ(run.status, 0) << run.err;
    return target;
}

// The preview's picture, its size and depth; the Photoshop header's size and depth with
// the thumbnail's picture, the resolution and the caption, from either thumbnail resource.
TEST_F(ContainerFiles, GiveTheirSizeDepthAndAFaithfulThumbnail) {
    const ToolFixture eps{
        "preview.eps", "sixteen.ppm", {"convert", "{}", "OUT:EPT2:"}, kPictureEps, 4, 0};
    expectFaithfulReading(make(eps), eps);
    for (const uint16_t id : {0x040C, 0x0409}) {
        SCOPED_TRACE(id);
        const std::string name = "thumb" + std::to_string(id) + ".psd";
        const fs::path file = makePhotoshop(dir_->path(), name, id);
        expectFaithfulReading(file,
                              {name.c_str(), "smooth.ppm", {}, kPicturePhotoshop, 24, 0, 300});
        auto reader = createReader(file);
        ASSERT_TRUE(reader->readPicture(48));
        EXPECT_EQ(reader->caption(), kStoredCaption);
    }
}

TEST_F(ContainerFiles, WithoutTheirEmbeddedPictureTheyAreErrorFive) {
    const fs::path psd = make("plain.psd", "smooth.ppm", {"convert", "{}", "OUT:PSD:"});
    auto reader = createReader(psd);
    EXPECT_FALSE(reader->readPicture(48) && reader->error() == kPictureOk);
    EXPECT_EQ(reader->error(), kPictureBadData);
    EXPECT_EQ(reader->width(), kW);  // kept for the 20-byte record
    EXPECT_EQ(reader->depth(), 24);

    std::vector<uint8_t> eps =
        test::readFile(make("no-preview.eps", "eight.ppm", {"convert", "{}", "OUT:EPT2:"}));
    std::fill(eps.begin() + 20, eps.begin() + 28, uint8_t{0});
    reader = createReader("x.eps");
    reader->useBytes(eps);
    EXPECT_FALSE(reader->readPicture(48));
    EXPECT_EQ(reader->error(), kPictureBadData);
}

// Cut inside their embedded picture, both are error 4, not a failed preview. (A Photoshop
// file cut in its own pixels still has its whole thumbnail, which is all that is read.)
TEST_F(ContainerFiles, CutShortTheyFailWithErrorFour) {
    const fs::path files[] = {
        make("cut.eps", "sixteen.ppm", {"convert", "{}", "OUT:EPT2:"}),
        makePhotoshop(dir_->path(), "cut.psd", 0x040C),
    };
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::vector<uint8_t> bytes = test::readFile(file);
        const std::string_view marker("8BIM\x04\x0C", 6);
        const auto thumbnail =
            std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end());
        bytes.resize(thumbnail != bytes.end() ? size_t(thumbnail - bytes.begin()) + 200
                                              : bytes.size() * 2 / 3);
        auto reader = createReader(file.filename());
        reader->useBytes(bytes);
        EXPECT_FALSE(reader->readPicture(48) && reader->error() == kPictureOk);
        EXPECT_EQ(reader->error(), kPictureUnreadable);
    }
}

// The command line shows the caption decoded, under its own key, for Photoshop files only.
TEST_F(ContainerFiles, TheCommandLineGivesThePhotoshopCaption) {
    const fs::path psd = makePhotoshop(dir_->path(), "cli.psd", 0x040C);
    const fs::path pct = make("cli.pct", "sixteen.ppm", {"ppmtopict", "{}"});
    const auto run = test::runProgram(
        {ORVANEX_CLI, "picture", "--max", "48", "--json", psd.string(), pct.string()},
        dir_->path());
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0]["caption"], "\u00c9t\u00e9 \u00e0 Paris");
    EXPECT_EQ(doc[0]["width"], kW);
    EXPECT_FALSE(doc[1].contains("caption"));
    const auto text =
        test::runProgram({ORVANEX_CLI, "picture", "--max", "48", psd.string()}, dir_->path());
    EXPECT_NE(text.out.find("\tcaption \u00c9t\u00e9 \u00e0 Paris"), std::string::npos) << text.out;
}

TEST(IptcCaption, FindsRecordTwoDatasetOneTwentyAndStopsAtTheData) {
    struct Case {
        const char* what;
        std::vector<uint8_t> iptc;
        std::string caption;
    } cases[] = {
        {"after the version record",
         {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120, 0, 3, 'a', 0x8A, 0x01},
         "a\xE4_"},
        {"cut at the first zero", {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120, 0, 3, 'a', 0, 'b'}, "a"},
        {"length beyond the data", {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120, 0xFF, 0xFF, 'x'}, "x"},
        {"record 1, dataset 120", {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 1, 120, 0, 1, 'x'}, ""},
        {"too short", {0x1C, 2, 0, 0, 2, 0, 4, 0x1C, 2, 120}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(iptcCaption(c.iptc), c.caption) << c.what;
}

}  // namespace
}  // namespace orvanex
