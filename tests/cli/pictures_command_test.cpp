// orvanex-cli pictures on a catalog scanned from ImageMagick pictures, run as a program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "catalog/settings.h"
#include "picture_windows/picture_catalog_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Builds on PictureCatalogTest's scanned photos folder. addFiles adds zz/TOP.bmp, a copy of
// top.bmp under another name, which the original subcommand must trace back to top.bmp. vol is the
// volume's numeric identifier as text.
class PicturesCommand : public test::PictureCatalogTest {
  protected:
    void addFiles() override {
        fs::create_directories(photos / "zz");
        fs::copy_file(photos / "top.bmp", photos / "zz" / "TOP.bmp");
    }
    // The variables are set before the base SetUp runs, so everything it does already sees them.
    // The store is written afterwards, for the catalog and volume the base built.
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        PictureCatalogTest::SetUp();
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
        vol = std::to_string(id);
    }
    void TearDown() override {
        ::unsetenv("ORVANEX_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), {ORVANEX_CLI, "--catalog", root.string()});
        return test::runProgram(args, dir.path());
    }
    // A path of the volume as the command line takes it: the scanned folder's records
    // begin at the file system's top.
    std::string at(const std::string& below) { return (photos / below).relative_path().string(); }
    // Expects exit 0 and returns the name fields in the order of the JSON array, so callers
    // compare order as well as content.
    std::vector<std::string> listed(const std::vector<std::string>& args) {
        const auto run = cli(args);
        EXPECT_EQ(run.status, 0) << run.err;
        std::vector<std::string> out;
        for (const auto& p : Json::parse(run.out)) out.push_back(p["name"]);
        return out;
    }

    std::string vol;
};

TEST_F(PicturesCommand, ListsTheGridsPicturesAsObjects) {
    const auto run = cli({"pictures", vol, at(""), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const Json js = Json::parse(run.out);
    // Only big.png and top.bmp lie directly in the folder. The test does not rely on their order
    // in the array, so each is picked by name.
    ASSERT_EQ(js.size(), 2u);
    const Json& big = js[0]["name"] == "big.png" ? js[0] : js[1];
    const Json& top = js[0]["name"] == "big.png" ? js[1] : js[0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : big.items()) keys.push_back(k);
    // The sorted keys are compared with the full list, so a field that is added or dropped fails
    // the test, not only a changed value.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"depth", "format", "height", "key", "name", "path",
                                              "resolution", "size", "status", "thumbnailBytes",
                                              "volumeId", "width"}));
    EXPECT_EQ(big["volumeId"], id);
    EXPECT_EQ(big["key"], key("big.png"));
    EXPECT_EQ(big["name"], "big.png");
    // The JSON path puts back the leading slash that at() strips.
    EXPECT_EQ(big["path"], "/" + at("big.png"));
    EXPECT_EQ(big["format"], kPicturePng);
    EXPECT_EQ(big["width"], 200);
    EXPECT_EQ(big["height"], 100);
    EXPECT_EQ(big["resolution"].size(), 2u);
    EXPECT_EQ(big["status"], 0);
    EXPECT_EQ(big["size"], fs::file_size(photos / "big.png"));
    EXPECT_GT(big["thumbnailBytes"].get<int>(), 20);
    EXPECT_EQ(top["format"], kPictureBmp);

    // Lists the three pictures under sub, its subfolders included, in the order byKey gives for
    // those names.
    EXPECT_EQ(listed({"pictures", vol, at("sub"), "--sub-folders", "--json"}),
              byKey({"deep.gif", "hidden.png", "deeper.bmp"}));
    // Six in all: big.png, top.bmp, zz/TOP.bmp and the three under sub.
    EXPECT_EQ(listed({"pictures", "--all", "--json"}).size(), 6u);
    // The mark is created through the fixture's stores and set on deep.gif alone, so --unmarked
    // then gives the other five.
    const int32_t m = stores.marks().create("Vacances", 0).id;
    ASSERT_TRUE(annotator.setMark({{id, key("deep.gif")}}, m, true).ok());
    EXPECT_EQ(listed({"pictures", "--mark", "Vacances", "--json"}),
              std::vector<std::string>{"deep.gif"});
    EXPECT_EQ(listed({"pictures", "--unmarked", "--json"}).size(), 5u);
    // Text: one line per picture.
    const auto text = cli({"pictures", vol, "--sub-folders"});
    // With no folder argument and with --sub-folders, the whole volume is listed: six pictures,
    // one line each.
    EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 6);
    EXPECT_NE(text.out.find("200x100"), std::string::npos);
}

TEST_F(PicturesCommand, UsageAndNothingFound) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Exit 64 covers scope options that exclude each other, and original given without a path.
    // Exit 1 covers a mark, volume or folder that is not found, and a scope that holds no picture.
    const std::vector<Case> cases = {
        {{"pictures"}, 64},
        {{"pictures", "--all", "--unmarked"}, 64},
        {{"pictures", vol, "--all"}, 64},
        {{"pictures", "--all", "--sub-folders"}, 64},
        {{"pictures", "--mark", "Personne"}, 1},
        {{"pictures", "nulle-part"}, 1},
        {{"pictures", vol, "no/such/folder"}, 1},
        {{"pictures", vol}, 1},  // the volume's top holds no picture
        {{"pictures", "original", vol}, 64},
    };
    for (const Case& c : cases) {
        const auto run = cli(c.args);
        // The last argument names the failing case in the message.
        EXPECT_EQ(run.status, c.status) << c.args.back() << ": " << run.err;
    }
}

TEST_F(PicturesCommand, RemovesFindsTheOriginalAndDropsTheStore) {
    auto run = cli({"pictures", "rm", vol, at("big.png"), at("sub/deep.gif"), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // Both paths are removed in one call, so --all then lists 6 − 2 = 4.
    EXPECT_EQ(Json::parse(run.out)["removed"], 2);
    EXPECT_EQ(listed({"pictures", "--all", "--json"}).size(), 4u);
    EXPECT_EQ(cli({"pictures", "rm", vol, at("big.png")}).status, 1);  // no longer there
    EXPECT_EQ(cli({"pictures", "rm", vol, at("nothing.png")}).status, 1);

    run = cli({"pictures", "original", vol, at("zz/TOP.bmp"), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The copy's original is top.bmp, identified by its key. Asking for top.bmp's own original
    // exits 1.
    EXPECT_EQ(Json::parse(run.out)["key"], key("top.bmp"));
    EXPECT_EQ(cli({"pictures", "original", vol, at("top.bmp")}).status, 1);

    // drop-store deletes photos.img from the catalog folder. A second drop, and a listing that
    // needs the store, then exit 1.
    EXPECT_EQ(cli({"pictures", "drop-store", vol}).status, 0);
    EXPECT_FALSE(fs::exists(root / "photos.img"));
    EXPECT_EQ(cli({"pictures", "drop-store", vol}).status, 1);
    EXPECT_EQ(cli({"pictures", vol, at(""), "--sub-folders"}).status, 1);
}

TEST_F(PicturesCommand, ADamagedStoreIsSaidNeverListedShort) {
    const auto whole = test::readFile(root / "photos.img");
    auto bytes = whole;
    // The file is cut to one whole index entry and 10 bytes of the next, so the index ends inside
    // its second entry.
    bytes.resize(store::kIndexStart + store::kEntrySize + 10);  // the index cut short
    test::writeFile(root / "photos.img", bytes);
    // Listing, listing all, removal and original must each exit 2, write nothing to stdout and
    // name photos.img on stderr, rather than give a partial result.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pictures", vol, at(""), "--sub-folders", "--json"},
          {"pictures", "--all", "--json"},
          {"pictures", "rm", vol, at("big.png")},
          {"pictures", "original", vol, at("zz/TOP.bmp")}}) {
        const auto run = cli(args);
        EXPECT_EQ(run.status, 2) << args[1] << ": " << run.err;
        EXPECT_EQ(run.out, "") << args[1];
        EXPECT_NE(run.err.find("photos.img"), std::string::npos) << run.err;
    }
    // A store of this volume that is not one (wrong magic): the same, no crash.
    bytes = whole;
    bytes[0] = bytes[1] = 0xFF;
    test::writeFile(root / "photos.img", bytes);
    const auto run = cli({"pictures", "--all"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("photos.img"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace orvanex
