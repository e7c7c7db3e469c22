/*
 * Runs orvanex-cli picture as a separate program on a 24-bit BMP that SetUp builds with netpbm,
 * and checks its JSON and text descriptions, the thumbnail size taken from --max or from the
 * settings file, the PNG thumbnails it writes, and its exit codes. The fixture points the home and
 * config variables into a fresh temporary folder, so every test starts from initial settings.
 * pngSize reads the thumbnail dimensions straight from the PNG header, so the written files are
 * checked without decoding them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "catalog/byte_order.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

class PictureCommand : public testing::Test {
  protected:
    // Both variables are set before any run, so the settings and home files stay inside the
    // temporary folder. The PPM header plus 317 × 211 RGB triples is then converted by ppmtobmp,
    // whose standard output is the BMP.
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        // A 317 × 211 gradient, made a BMP by netpbm.
        std::string head = "P6\n317 211\n255\n";
        std::vector<uint8_t> ppm(head.begin(), head.end());
        for (int y = 0; y < 211; ++y)
            for (int x = 0; x < 317; ++x) {
                // Red climbs from 0 at x = 0 to 255 at x = 316 and green does the same down the
                // rows (y = 210 gives 255), while blue stays at 128, so the picture is not one
                // flat colour.
                ppm.push_back(uint8_t(x * 255 / 316));
                ppm.push_back(uint8_t(y * 255 / 210));
                ppm.push_back(uint8_t(128));
            }
        test::writeFile(dir.path() / "src.ppm", ppm);
        const auto run = test::runProgram(
            {"ppmtobmp", "-bpp=24", (dir.path() / "src.ppm").string()}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        fs::create_directories(dir.path() / "a");
        fs::create_directories(dir.path() / "b");
        bmp = (dir.path() / "a" / "photo.bmp").string();
        test::writeFile(bmp, std::vector<uint8_t>(run.out.begin(), run.out.end()));
        // The same picture under the same name in a second folder lets WritesTheThumbnailAsPng
        // check that two thumbnails named alike in one output folder are kept apart.
        fs::copy_file(bmp, dir.path() / "b" / "photo.bmp");
    }
    // Unset so that a later test in this process does not inherit this test's paths.
    void TearDown() override {
        ::unsetenv("ORVANEX_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), {ORVANEX_CLI, "picture"});
        return test::runProgram(args, dir.path());
    }

    test::TempDir dir;
    std::string bmp;
};

// The width and height a PNG file gives in its header.
std::pair<uint32_t, uint32_t> pngSize(const fs::path& file) {
    const std::vector<uint8_t> bytes = test::readFile(file);
    // Bytes 1 to 3 of the PNG signature spell PNG, and the IHDR chunk's big-endian width and
    // height sit at offsets 16 and 20. A file shorter than 24 bytes or without the signature gives
    // 0 × 0, which no expectation here accepts.
    if (bytes.size() < 24 || bytes[1] != 'P' || bytes[2] != 'N' || bytes[3] != 'G') return {0, 0};
    return {loadBE32(&bytes[16]), loadBE32(&bytes[20])};
}

TEST_F(PictureCommand, DescribesThePictureAndItsRecord) {
    const auto run = cli({"--json", bmp});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    ASSERT_EQ(doc.size(), 1u);
    const auto& p = doc[0];
    EXPECT_EQ(p["path"], bmp);
    EXPECT_EQ(p["format"], 0);
    EXPECT_EQ(p["formatName"], "BMP");
    EXPECT_EQ(p["width"], 317);
    EXPECT_EQ(p["height"], 211);
    EXPECT_EQ(p["depth"], 24);
    EXPECT_EQ(p["resolution"].size(), 2u);
    // The initial settings' ThumbnailSize 0 is 48 pixels.
    EXPECT_EQ(p["thumbnailWidth"], 48);
    EXPECT_EQ(p["thumbnailHeight"], 31);
    EXPECT_EQ(p["error"], 0);
    EXPECT_EQ(p["variant"], 0);
    // The bounds are more than 20 bytes, and less than 20 plus three bytes for each of the 48 × 31
    // thumbnail pixels. 20 is the record size of the damaged files in
    // DamagedUnreadableAndForeignFiles.
    EXPECT_GT(p["recordSize"].get<int>(), 20);
    EXPECT_LT(p["recordSize"].get<int>(), 20 + 3 * 48 * 31);
    EXPECT_TRUE(p.contains("encoding"));
    EXPECT_TRUE(p.contains("paletteCount"));

    const auto text = cli({"--max", "100", bmp});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("BMP\t317x211\t24 bits"), std::string::npos) << text.out;
    // --max 100 sets the width, and 100 × 211 / 317 = 66.56 truncates to 66.
    EXPECT_NE(text.out.find("thumbnail 100x66"), std::string::npos) << text.out;
}

TEST_F(PictureCommand, TheDefaultSizeFollowsTheSetting) {
    ASSERT_EQ(cli({bmp}).status, 0);  // writes the initial settings
    const fs::path settings = dir.path() / "config" / "Quillmoor" / "Orvanex.reg";
    const auto bytes = test::readFile(settings);
    std::string text(bytes.begin(), bytes.end());
    // The picture pass's size lives under "Analyse" (the window's under "Gui").
    const std::string section = "\\Orvanex\\Analyse]";
    const size_t at = text.find(section);
    ASSERT_NE(at, std::string::npos) << text;
    // The key must be absent from the initial file, or the inserted line would set it twice.
    ASSERT_EQ(text.find("ThumbnailSize"), std::string::npos);
    // The line goes just after the section's header line, with the CRLF endings the file uses; the
    // value 3 is expected to give 128-pixel thumbnails.
    text.insert(text.find('\n', at) + 1, "\"ThumbnailSize\"=dword:00000003\r\n");
    test::writeTextFile(settings, text);
    const auto doc = nlohmann::json::parse(cli({"--json", bmp}).out);
    EXPECT_EQ(doc[0]["thumbnailWidth"], 128);
}

TEST_F(PictureCommand, WritesTheThumbnailAsPng) {
    const fs::path png = dir.path() / "one.png";
    ASSERT_EQ(cli({"--max", "64", "--thumbnail", png.string(), bmp}).status, 0);
    // 64 × 211 / 317 = 42.6 gives a height of 42.
    EXPECT_EQ(pngSize(png), (std::pair<uint32_t, uint32_t>{64, 42}));
    // Another program can read it.
    const auto check = test::runProgram({"pngtopam", png.string()}, dir.path());
    EXPECT_EQ(check.status, 0) << check.err;

    // Several pictures: a folder, one file each, names that meet kept apart.
    const fs::path folder = dir.path() / "thumbs";
    const auto run =
        cli({"--thumbnail", folder.string(), bmp, (dir.path() / "b/photo.bmp").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // Each thumbnail is named after its picture plus .png; the second photo.bmp gets -2 before the
    // extension instead of overwriting the first.
    EXPECT_EQ(pngSize(folder / "photo.bmp.png").first, 48u);
    EXPECT_EQ(pngSize(folder / "photo.bmp-2.png").first, 48u);
}

TEST_F(PictureCommand, DamagedUnreadableAndForeignFiles) {
    std::vector<uint8_t> cut = test::readFile(bmp);
    // Half the file keeps the BMP header but loses part of the pixel data, so the size can still
    // be read.
    cut.resize(cut.size() / 2);
    const fs::path damaged = dir.path() / "cut.bmp";
    test::writeFile(damaged, cut);
    const fs::path fifo = dir.path() / "x.bmp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    for (const fs::path& file : {damaged, fifo}) {
        const auto run = cli({"--json", file.string()});
        EXPECT_EQ(run.status, 2) << file;
        const auto doc = nlohmann::json::parse(run.out);
        EXPECT_EQ(doc[0]["error"], 4) << file;
        EXPECT_EQ(doc[0]["recordSize"], 20) << file;
    }
    // The size read before the damage stays in the record.
    EXPECT_EQ(nlohmann::json::parse(cli({"--json", damaged.string()}).out)[0]["width"], 317);

    // A PPM is not a format this command takes: it exits 1, not the 2 of a damaged file.
    const auto foreign = cli({(dir.path() / "src.ppm").string()});
    EXPECT_EQ(foreign.status, 1);
    EXPECT_NE(foreign.err.find("not a picture format"), std::string::npos);
    EXPECT_EQ(cli({"--max", "0", bmp}).status, 64);
}

}  // namespace
}  // namespace orvanex
