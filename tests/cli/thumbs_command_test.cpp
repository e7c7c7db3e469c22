/*
 * Runs the thumbs, clean and scan --pictures commands as a separate program against a catalog the
 * fixture builds in this process. SetUp saves settings with picture types enabled, draws a 64x48
 * BMP with the convert tool, copies it with the same modification time into a second folder, and
 * scans the folder through ScanDriver to get a volume id. Each test then writes a store with
 * writeStoreFor, or lets scan make one, and checks the program's JSON, its exit status and
 * sometimes the files it writes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog/byte_order.h"
#include "catalog/settings.h"
#include "pictures/store_support.h"
#include "scan_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// A catalog of one volume with two copies of a picture and a store for it, made here; the
// commands run as a separate program on it.
class ThumbsCommand : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        // Every format enabled: a first start enables none, and cleaning would keep nothing.
        Settings enabled;
        std::fill_n(enabled.pictureTypes.begin(), 12, uint8_t(1));
        RegFile reg;
        // saveSettings fills the RegFile, whose text is written into the XDG_CONFIG_HOME folder
        // set above for the program to read.
        saveSettings(enabled, reg);
        test::writeTextFile(dir.path() / "config" / "Quillmoor" / "Orvanex.reg", reg.serialize());
        stick = dir.path() / "stick";
        fs::create_directories(stick / "a");
        fs::create_directories(stick / "b");
        // Uses /usr/bin/convert when present, else leaves convert to the PATH search; a failing
        // run stops SetUp at the assert below.
        const std::string convert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
        // A 64x48 picture: with 32 passed to writeStoreFor the tests expect a 32x24 thumbnail,
        // half the size in each direction.
        const auto run = test::runProgram({convert, "-size", "64x48", "gradient:yellow-navy",
                                           (stick / "a" / "ciel.bmp").string()},
                                          dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
        fs::copy_file(stick / "a" / "ciel.bmp", stick / "b" / "ciel.bmp");
        // Same bytes and same modification time, so the second copy matches the first, which the
        // clean test expects to count as one duplicate.
        fs::last_write_time(stick / "b" / "ciel.bmp",
                            fs::last_write_time(stick / "a" / "ciel.bmp"));
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr, [] { return 1234567; },
                           nullptr, std::chrono::milliseconds(0)});
        // Tests pass this id to the program as text; it must not be 0.
        id = driver.scanFolder(stick, root).volumeId;
        ASSERT_NE(id, 0);
    }
    // Unsets the two variables so later tests in the same process do not see this fixture's
    // folders.
    void TearDown() override {
        ::unsetenv("ORVANEX_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        // --catalog points the program at the Volumes folder loaded above, so it sees the volume
        // scanned in SetUp.
        args.insert(args.begin(), {ORVANEX_CLI, "--catalog", root.string()});
        return test::runProgram(args, dir.path());
    }

    test::TempDir dir;
    fs::path stick, root;
    int32_t id = 0;
    // Built from trash, a member of ScanSurroundings; base classes are constructed before members,
    // so trash exists when thumbs is made.
    ThumbnailStores thumbs{trash};
};

TEST_F(ThumbsCommand, ListsTheStoreAndExportsItsThumbnails) {
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id, 32));
    const auto run =
        cli({"thumbs", std::to_string(id), "--json", "--export", (dir.path() / "png").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto js = nlohmann::json::parse(run.out);
    EXPECT_EQ(js["volume"], id);
    // The store file is named after the scanned folder, stick, with .img.
    EXPECT_EQ(js["store"], "stick.img");
    EXPECT_EQ(js["pictures"], 2);
    EXPECT_EQ(js["records"], 2);
    EXPECT_EQ(js["removed"], 0);
    ASSERT_EQ(js["entries"].size(), 2u);
    const auto& e = js["entries"][0];
    EXPECT_EQ(e["name"], "ciel.bmp");
    EXPECT_EQ(e["width"], 64);
    EXPECT_EQ(e["height"], 48);
    EXPECT_EQ(e["thumbnailWidth"], 32);
    EXPECT_EQ(e["thumbnailHeight"], 24);
    EXPECT_EQ(e["error"], 0);
    EXPECT_EQ(e["offset"], 50 + 2 * 28);
    // Two PNGs of the thumbnail's size, the second name numbered.
    for (const char* n : {"ciel.bmp.png", "ciel.bmp-2.png"}) {
        const auto png = test::readFile(dir.path() / "png" / n);
        ASSERT_GT(png.size(), 24u) << n;
        EXPECT_EQ(loadBE32(&png[16]), 32u);
        EXPECT_EQ(loadBE32(&png[20]), 24u);
    }
}

TEST_F(ThumbsCommand, ADamagedStoreIsReportedNotListed) {
    // Before any store exists the command fails with 1; once the store is cut to 60 bytes it fails
    // with 2, prints nothing on stdout and explains the cut on stderr.
    EXPECT_EQ(cli({"thumbs", std::to_string(id)}).status, 1);  // no store yet
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    const fs::path file = root / "stick.img";
    std::vector<uint8_t> bytes = test::readFile(file);
    bytes.resize(60);  // the index cut short
    test::writeFile(file, bytes);
    const auto run = cli({"thumbs", std::to_string(id), "--json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("index cut short"), std::string::npos) << run.err;
}

TEST_F(ThumbsCommand, CleanDropsTheSecondCopysPixels) {
    // With no store yet there is nothing to clean and the exit is 1.
    EXPECT_EQ(cli({"clean"}).status, 1);  // no store to clean
    ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    const auto run = cli({"clean", "--duplicates", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto js = nlohmann::json::parse(run.out);
    ASSERT_EQ(js["volumes"].size(), 1u);
    const auto& v = js["volumes"][0];
    EXPECT_EQ(v["volume"], id);
    EXPECT_EQ(v["store"], "stick.img");
    EXPECT_EQ(v["pictures"], 2);
    // Two pictures keep one record after the duplicate's pixels are dropped.
    EXPECT_EQ(v["records"], 1);
    EXPECT_EQ(v["duplicates"], 1);
    // The store is read back apart from the program's own JSON, and its second entry is checked
    // there.
    const auto store = test::readStoreIndependently(root / "stick.img", dir.path());
    EXPECT_EQ(store["entries"][1]["size"], 20);
    EXPECT_EQ(store["entries"][1]["encoding"].get<int>() & 0x20, 0x20);
}

}  // namespace
}  // namespace orvanex

namespace orvanex {
namespace {

// scan --pictures makes the store as its options say; thumbs --update makes it anew,
// keeping by item key what it holds (the second copy's file is gone, its thumbnail stays).
TEST_F(ThumbsCommand, ScanWithPicturesThenUpdate) {
    ::setenv("XDG_STATE_HOME", (dir.path() / "state").c_str(), 1);
    // Each option set must be refused as a usage error (64); bad.back() names the failing set in
    // the message.
    for (const auto& bad :
         std::vector<std::vector<std::string>>{{"--pictures", "--thumbnail-size", "100"},
                                               {"--pictures", "--picture-types", "bmp,webp"},
                                               {"--thumbnail-size", "48"}}) {
        std::vector<std::string> args = {"scan", stick.string()};
        args.insert(args.end(), bad.begin(), bad.end());
        EXPECT_EQ(cli(args).status, 64) << bad.back();
    }
    // Only BMP files are on the stick, so limiting the types to png and gif makes no pictures.
    const auto none =
        cli({"scan", stick.string(), "--pictures", "--picture-types", "png,gif", "--json"});
    ASSERT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(nlohmann::json::parse(none.out)["pictures"], 0);

    const auto scan =
        cli({"scan", stick.string(), "--pictures", "--thumbnail-size", "48", "--json"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto made = nlohmann::json::parse(scan.out);
    EXPECT_EQ(made["pictures"], 2);
    const std::string volume = std::to_string(made["id"].get<int32_t>());
    const auto listed = cli({"thumbs", volume, "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto before = nlohmann::json::parse(listed.out);
    ASSERT_EQ(before["entries"].size(), 2u);
    // The 48 given to scan is the thumbnail width of the 64-pixel-wide picture.
    EXPECT_EQ(before["entries"][0]["thumbnailWidth"], 48);
    EXPECT_EQ(before["records"], 2);

    fs::remove(stick / "b" / "ciel.bmp");
    const auto updated = cli({"thumbs", volume, "--update", "--json"});
    ASSERT_EQ(updated.status, 0) << updated.err;
    const auto after = nlohmann::json::parse(updated.out);
    EXPECT_EQ(after["records"], 2);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(after["entries"][i]["error"], 0);
        EXPECT_EQ(after["entries"][i]["size"], before["entries"][i]["size"]);
    }
    // XDG_STATE_HOME was moved under the temporary folder above, so this checks the update left no
    // error file there.
    EXPECT_FALSE(fs::exists(dir.path() / "state" / "Orvanex" / "Orvanex.error"));
    ::unsetenv("XDG_STATE_HOME");
}

}  // namespace
}  // namespace orvanex
