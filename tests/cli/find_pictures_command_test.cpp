// orvanex-cli find-pictures over a catalog scanned from pictures ImageMagick made, with a
// store written by the readers; the command runs as a separate program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog/byte_order.h"
#include "pictures/picture_fixtures.h"
#include "pictures/store_support.h"
#include "scan_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// The fixture builds the catalog in-process with ScanDriver and a thumbnail store. The CLI then
// runs as a separate program against the same root through --catalog.
class FindPicturesCommand : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        // ImageMagick writes three gradients whose sizes and densities are chosen so that each
        // bound in the tests separates them.
        const fs::path stick = dir.path() / "stick";
        fs::create_directories(stick / "vacances");
        for (const auto& [name, size, density] :
             std::vector<std::tuple<std::string, std::string, std::string>>{
                 {"vacances/plage.png", "120x80", "300"},
                 {"vacances/ile.tif", "40x30", "72"},
                 {"carte.bmp", "64x48", "72"}}) {
            const auto run = test::runProgram(
                {pictest::imageMagick(), "-size", size, "gradient:yellow-navy", "-depth", "8",
                 "-density", density, "-units", "PixelsPerInch", (stick / name).string()},
                dir.path());
            // A failed ImageMagick run stops SetUp here, before any scan.
            ASSERT_EQ(run.status, 0) << run.err;
        }
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        // thumbs is attached to the catalog before load and scan, and later passed to
        // writeStoreFor with the new volume's id.
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr, [] { return 1234567; },
                           nullptr, std::chrono::milliseconds(0)});
        id = driver.scanFolder(stick, root).volumeId;
        // A zero id means no volume was created.
        ASSERT_NE(id, 0);
        // The store written here is root/stick.img, which the saved-search test truncates.
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id, 32));
    }
    // The variables are removed so later tests in the process do not inherit this fixture's
    // folders.
    void TearDown() override {
        ::unsetenv("ORVANEX_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        // Every call starts with the catalog root and the subcommand, so the tests pass only
        // find-pictures options.
        args.insert(args.begin(), {ORVANEX_CLI, "--catalog", root.string(), "find-pictures"});
        return test::runProgram(args, dir.path());
    }
    // Paths from level 1 hold the scanned folder's own path: shown here below it.
    std::string below(const std::string& path) {
        const std::string stick = (dir.path() / "stick").string();
        // For example, "<dir>/stick/vacances/plage.png" becomes "/vacances/plage.png". Paths
        // outside stick are kept as they are.
        return path.starts_with(stick) ? path.substr(stick.size()) : path;
    }
    std::vector<std::string> paths(const nlohmann::json& js) {
        std::vector<std::string> out;
        for (const auto& r : js["results"]) out.push_back(below(r["path"]));
        return out;
    }

    test::TempDir dir;
    fs::path root;
    int32_t id = 0;
    ThumbnailStores thumbs{trash};
};

TEST_F(FindPicturesCommand, PrintsThePicturesWithTheirStoreFields) {
    // Format names are matched without regard to case and reported in capitals. Two of the three
    // pictures examined match.
    const auto run = cli({"--formats", "png,TIFF", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto js = nlohmann::json::parse(run.out);
    EXPECT_EQ(js["count"], 2);
    EXPECT_EQ(js["total"], 3);
    EXPECT_EQ(js["examined"], 3);
    EXPECT_EQ(js["criteria"]["formats"], (nlohmann::json{"PNG", "TIFF"}));
    EXPECT_EQ(js["criteria"]["anyFormat"], 1);
    ASSERT_EQ(js["results"].size(), 2u);
    const auto& plage = js["results"][0];
    EXPECT_EQ(plage["volumeId"], id);
    EXPECT_EQ(below(plage["path"]), "/vacances/plage.png");
    EXPECT_EQ(plage["name"], "plage.png");
    EXPECT_EQ(plage["format"], kPicturePng);
    EXPECT_EQ(plage["width"], 120);
    EXPECT_EQ(plage["height"], 80);
    EXPECT_EQ(plage["depth"], 8);  // ImageMagick keeps a gradient's 80 colours in a palette
    // 300 dpi is 11811 pixels per metre in the file, which records have always held as
    // 11811 / 100 × 257 / 100.
    EXPECT_EQ(plage["resolution"], (nlohmann::json{303, 303}));
    EXPECT_EQ(plage["status"], 0);
    EXPECT_EQ(plage["size"], fs::file_size(dir.path() / "stick" / "vacances" / "plage.png"));
    // More than 20 bytes shows that a real thumbnail was stored for the picture.
    EXPECT_GT(plage["thumbnailBytes"].get<int>(), 20);
    EXPECT_EQ(below(js["results"][1]["path"]), "/vacances/ile.tif");
}

TEST_F(FindPicturesCommand, BoundsPlaceAndNoneFound) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> found;
    };
    // By the same arithmetic, 72 dpi gives 2835 / 100 = 28, then × 257 / 100 = 71. So --xres-min
    // 100 keeps only plage's 303. Widths 64 and 40 pass --width-max 64, and heights 48 and 30
    // leave only carte in 31..48.
    const std::vector<Case> cases = {
        {{"--xres-min", "100"}, {"/vacances/plage.png"}},
        {{"--width-max", "64"}, {"/carte.bmp", "/vacances/ile.tif"}},
        {{"--height-min", "31", "--height-max", "48"}, {"/carte.bmp"}},
        {{"--volume", std::to_string(id), "--folder",
          (dir.path() / "stick" / "vacances").relative_path().string()},
         {"/vacances/plage.png", "/vacances/ile.tif"}},
        {{"--name", "CARTE", "--ignore-case"}, {"/carte.bmp"}},
    };
    for (const Case& k : cases) {
        auto args = k.args;
        args.push_back("--json");
        const auto run = cli(args);
        ASSERT_EQ(run.status, 0) << k.args[0] << ": " << run.err;
        EXPECT_EQ(paths(nlohmann::json::parse(run.out)), k.found) << k.args[0];
    }
    // No picture has an error, so nothing is found and the exit is 1. An unaccepted format or a
    // negative bound is a usage error, 64.
    EXPECT_EQ(cli({"--errors-only"}).status, 1);
    EXPECT_EQ(cli({"--formats", "jpeg,webp"}).status, 64);
    EXPECT_EQ(cli({"--width-min", "-3"}).status, 64);
}

TEST_F(FindPicturesCommand, SavedSearchLoadsBackAndDamageIsExit2) {
    // The name with spaces and accents checks that such paths are saved and loaded intact.
    const fs::path file = dir.path() / "Résultat de recherche.ovi";
    ASSERT_EQ(cli({"--width-max", "64", "--save", file.string()}).status, 0);
    const auto bytes = test::readFile(file);
    ASSERT_GE(bytes.size(), 612u);
    // The file opens with a 16-bit little-endian length of 610, and the criteria follow those two
    // bytes. widthMax lies 28 bytes into them.
    EXPECT_EQ(loadLE16(bytes.data()), 610);
    EXPECT_EQ(loadLE32(&bytes[2 + 28]), 64u);  // widthMax
    const auto run = cli({"--load", file.string(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto js = nlohmann::json::parse(run.out);
    EXPECT_EQ(paths(js), (std::vector<std::string>{"/carte.bmp", "/vacances/ile.tif"}));
    EXPECT_EQ(js["criteria"]["width"]["max"], 64);
    // Loading without --run shows the saved results and searches nothing, so there is no total.
    EXPECT_TRUE(js["total"].is_null());
    // With --run the saved criteria search again.
    EXPECT_EQ(cli({"--load", file.string(), "--run"}).status, 0);
    // New criteria cannot be mixed with --load.
    EXPECT_EQ(cli({"--load", file.string(), "--name", "x"}).status, 64);

    std::vector<uint8_t> cut = bytes;
    cut.pop_back();
    // One byte short is enough to refuse the file with exit 2 and print nothing on stdout.
    test::writeFile(file, cut);
    const auto damaged = cli({"--load", file.string(), "--json"});
    EXPECT_EQ(damaged.status, 2);
    EXPECT_EQ(damaged.out, "");
    EXPECT_NE(damaged.err.find("damaged saved search"), std::string::npos) << damaged.err;

    std::vector<uint8_t> store = test::readFile(root / "stick.img");
    // A store cut to 60 bytes makes an ordinary search fail with exit 2, naming the volume's
    // thumbnail store.
    store.resize(60);
    test::writeFile(root / "stick.img", store);
    const auto badStore = cli({"--json"});
    EXPECT_EQ(badStore.status, 2);
    EXPECT_NE(badStore.err.find("thumbnail store of volume"), std::string::npos) << badStore.err;
}

}  // namespace
}  // namespace orvanex
