// orvanex-cli library on a scanned catalog and on libraries the independent writer made
// (tests/picture_windows/make_library.py), run as a program.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "picture_windows/picture_catalog_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Builds on PictureCatalogTest, whose catalog, thumbs, id, root, photos, dir and key are used
// here. It adds the independently written libraries in "written".
class LibraryCommand : public test::PictureCatalogTest {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        PictureCatalogTest::SetUp();
        // The picture store of the scanned volume must exist before add and original can find
        // pictures by volume id.
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
        written = dir.path() / "written";
        const fs::path script =
            fs::path(ORVANEX_TEST_DATA).parent_path() / "picture_windows" / "make_library.py";
        // make_library.py writes each name.lim next to a name.json that lists each entry's offset,
        // length, name, size, width, depth and status as the writer laid them out.
        const auto run =
            test::runProgram({"python3", script.string(), written.string()}, dir.path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    // Unset after each test so that later tests in the same process do not inherit this test's
    // temporary home and config.
    void TearDown() override {
        ::unsetenv("ORVANEX_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), {ORVANEX_CLI, "--catalog", root.string()});
        return test::runProgram(args, dir.path());
    }
    // relative_path drops the leading root, so "/a/b" becomes "a/b", the form used here to name a
    // picture within its volume.
    std::string at(const std::string& below) { return (photos / below).relative_path().string(); }
    std::string lim(const std::string& name) { return (written / (name + ".lim")).string(); }
    fs::path written;
};

TEST_F(LibraryCommand, ListsEveryVersionAsJson) {
    // Per library, the version string, size index and infos value that ls must report.
    struct Case {
        const char* name;
        const char* version;
        int sizeIndex, infos;
    };
    for (const Case& c : {Case{"three", "current", 3, 1}, Case{"old-be", "old-be", 4, 1},
                          Case{"old-le", "old-le", 1, 0}}) {
        SCOPED_TRACE(c.name);
        const auto run = cli({"library", "ls", lim(c.name), "--json"});
        ASSERT_EQ(run.status, 0) << run.err;
        const Json js = Json::parse(run.out);
        EXPECT_EQ(js["version"], c.version);
        EXPECT_EQ(js["sizeIndex"], c.sizeIndex);
        EXPECT_EQ(js["infos"], c.infos);
        const Json facts = Json::parse(test::readFile(written / (std::string(c.name) + ".json")));
        ASSERT_EQ(js["entries"].size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            const Json& e = js["entries"][i];
            std::vector<std::string> keys;
            for (const auto& [k, v] : e.items()) keys.push_back(k);
            // ordered_json keeps keys in the order printed, so this also checks the order of the
            // fields.
            EXPECT_EQ(keys, (std::vector<std::string>{"position", "offset", "length", "serial",
                                                      "size", "type", "name", "width", "height",
                                                      "depth", "status"}));
            // Positions are 1-based, while offsets and lengths come from the writer's facts.
            EXPECT_EQ(e["position"], i + 1);
            EXPECT_EQ(e["offset"], facts[i]["offset"]);
            EXPECT_EQ(e["length"], facts[i]["length"]);
            EXPECT_EQ(e["name"], facts[i]["name"]);
            EXPECT_EQ(e["size"], facts[i]["size"]);
            EXPECT_EQ(e["width"], facts[i]["width"]);
            EXPECT_EQ(e["depth"], facts[i]["depth"]);
            EXPECT_EQ(e["status"], facts[i]["status"]);
        }
        EXPECT_EQ(js["entries"][0]["serial"], 0x12345678);
        EXPECT_EQ(js["entries"][1]["type"], "JPG");
        EXPECT_EQ(js["entries"][1]["name"], "été à Paris.jpg");
    }
    // An unrecognised magic still yields JSON, with version "unknown", but the exit code is 2.
    const auto unknown = cli({"library", "ls", lim("unknown-magic"), "--json"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(Json::parse(unknown.out)["version"], "unknown");
}

TEST_F(LibraryCommand, AnEmptyFileGetsAHeaderAndDamagedOnesListTheirWholeEntries) {
    const auto empty = cli({"library", "ls", lim("empty"), "--json"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    // Listing an empty file gives it a 4-byte header, so the file is changed on disk even though
    // ls reports no entries.
    EXPECT_EQ(fs::file_size(lim("empty")), 4u);
    EXPECT_TRUE(Json::parse(empty.out)["entries"].empty());
    const auto short291 = cli({"library", "ls", lim("first-291"), "--json"});
    EXPECT_EQ(short291.status, 2);
    EXPECT_TRUE(Json::parse(short291.out)["entries"].empty());
    const auto past = cli({"library", "ls", lim("past-end"), "--json"});
    EXPECT_EQ(past.status, 2);
    EXPECT_EQ(Json::parse(past.out)["entries"].size(), 1u);
    EXPECT_NE(past.err.find("past the end"), std::string::npos) << past.err;

    // Cuts of a current and an old library around each entry's ends (every prefix is
    // the core's and the fuzz replay's): whole entries listed, a cut says 2.
    for (const char* name : {"three", "old-le"}) {
        const std::vector<uint8_t> whole = test::readFile(lim(name));
        // Valid lengths: 0, 4 (header only) and the end offset + length of each entry.
        std::vector<size_t> ends = {0, 4};
        for (const auto& f : Json::parse(test::readFile(written / (std::string(name) + ".json"))))
            ends.push_back(f["offset"].get<size_t>() + f["length"].get<size_t>());
        std::vector<size_t> cuts = {1, 3};
        // An entry ending at 500 adds cuts at 499, 500, 501 and 400; of these only 500 is in ends
        // and must list with exit 0. For ends under 100, e - 100 wraps around, and the size check
        // below skips it.
        for (size_t e : ends)
            if (e > 4) cuts.insert(cuts.end(), {e - 1, e, e + 1, e - 100});
        for (size_t n : cuts) {
            // Cuts longer than the file, such as one byte past the last entry, are skipped.
            if (n > whole.size()) continue;
            const fs::path cut = dir.path() / "cut.lim";
            test::writeFile(cut, std::vector<uint8_t>(whole.begin(), whole.begin() + ptrdiff_t(n)));
            const auto run = cli({"library", "ls", cut.string()});
            const bool boundary = std::find(ends.begin(), ends.end(), n) != ends.end();
            ASSERT_EQ(run.status, boundary ? 0 : 2) << name << " " << n << " " << run.err;
        }
    }
}

TEST_F(LibraryCommand, CreateAddCopyRemoveSet) {
    const std::string album = (dir.path() / "album.lim").string();
    ASSERT_EQ(cli({"library", "create", album, "--size", "2", "--infos", "1"}).status, 0);
    // The last two header bytes hold the --size and --infos values just given.
    EXPECT_EQ(test::readFile(album), (std::vector<uint8_t>{0x56, 0x34, 2, 1}));
    // Create refuses an existing library and exits with 1.
    EXPECT_EQ(cli({"library", "create", album}).status, 1);  // never over a library

    // A picture missing from the volume exits with 1, and so does a volume name that does not
    // exist.
    EXPECT_EQ(cli({"library", "add", album, std::to_string(id), at("nothing.png")}).status, 1);
    EXPECT_EQ(cli({"library", "add", album, "Inconnu", at("big.png")}).status, 1);
    const auto added = cli(
        {"library", "add", album, std::to_string(id), at("big.png"), at("sub/deep.gif"), "--json"});
    ASSERT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(Json::parse(added.out)["added"], 2);

    // Entry 2 is the second picture added, so its original resolves to deep.gif's key.
    const auto original = cli({"library", "original", album, "2", "--json"});
    ASSERT_EQ(original.status, 0) << original.err;
    EXPECT_EQ(Json::parse(original.out)["key"], key("deep.gif"));
    EXPECT_EQ(cli({"library", "original", album, "3"}).status, 1);

    // Entries of an old library come over with their lengths made anew.
    ASSERT_EQ(cli({"library", "copy", lim("old-be"), "3", "1", album}).status, 0);
    const auto ls = cli({"library", "ls", album, "--json"});
    const Json entries = Json::parse(ls.out)["entries"];
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2]["name"], "rouge.bmp");
    EXPECT_EQ(entries[3]["name"], "BLANC.PNG");
    EXPECT_EQ(entries[3]["length"], 272 + 20 + 130);
    // "three" holds three entries, so entry 4 does not exist.
    EXPECT_EQ(cli({"library", "copy", lim("three"), "4", album}).status, 1);

    // Not on its volume: without --search exit 1; with it, the search finds it.
    const auto notThere = cli({"library", "original", album, "3"});
    EXPECT_EQ(notThere.status, 1);
    EXPECT_EQ(cli({"library", "original", album, "4", "--search"}).status, 1);

    // Only four entries exist, so 5 is refused. Removing 1 and 3 drops big.png and rouge.bmp.
    EXPECT_EQ(cli({"library", "rm", album, "5"}).status, 1);
    ASSERT_EQ(cli({"library", "rm", album, "1", "3"}).status, 0);
    const Json left = Json::parse(cli({"library", "ls", album, "--json"}).out)["entries"];
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0]["name"], "deep.gif");
    EXPECT_EQ(left[1]["name"], "BLANC.PNG");

    // Set rewrites header bytes 2 and 3 in place. A size of 6 is outside the accepted range and
    // gets the usage code 64.
    ASSERT_EQ(cli({"library", "set", album, "--size", "5", "--infos", "0"}).status, 0);
    EXPECT_EQ(test::readFile(album)[2], 5);
    EXPECT_EQ(test::readFile(album)[3], 0);
    EXPECT_EQ(cli({"library", "set", album, "--size", "6"}).status, 64);

    // An old library: three sizes, no drop, no deletion, nothing changed.
    const std::vector<uint8_t> old = test::readFile(lim("old-le"));
    EXPECT_EQ(cli({"library", "set", lim("old-le"), "--size", "3"}).status, 1);
    EXPECT_EQ(cli({"library", "copy", lim("three"), "1", lim("old-le")}).status, 1);
    EXPECT_EQ(cli({"library", "add", lim("old-le"), std::to_string(id), at("big.png")}).status, 1);
    EXPECT_EQ(cli({"library", "rm", lim("old-le"), "1"}).status, 1);
    EXPECT_EQ(test::readFile(lim("old-le")), old);
    // A damaged one takes nothing either.
    EXPECT_EQ(cli({"library", "rm", lim("past-end"), "1"}).status, 2);
}

}  // namespace
}  // namespace orvanex
