// orvanex-cli bookmarks and bookmark on a scanned folder; the bookmarks file checked by the
// independent reader of tests/data/read_bytes.py.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test scans a folder with a.txt and sous/c.txt into a temporary catalog and works on the
// bookmarks file in the temporary home.
class BookmarksCli : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        folder = dir.path() / "Disque";
        fs::create_directories(folder / "sous");
        for (const char* name : {"a.txt", "sous/c.txt"}) std::ofstream(folder / name) << name;
        const auto scan = cli({"scan", folder.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        id = scan.out.substr(0, scan.out.find('\t'));
        inside = folder.relative_path().string() + "/";
        // The bookmarks file lives in the home folder.
        file = dir.path() / "home" / "Orvanex.personal";
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    // An empty stdout is parsed as an empty object, so a failed run is reported by the status
    // expectation rather than by a parse exception.
    json listed() {
        const auto run = cli({"bookmarks", "--json"});
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out.empty() ? "{}" : run.out);
    }
    json bytes() {
        const auto run =
            test::runProgram({"python3", std::string(ORVANEX_TEST_DATA) + "/read_bytes.py",
                              "bookmarks", file.string()},
                             dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out.empty() ? "{}" : run.out);
    }
    // The three vectors are parallel: call i runs args[i], expects status[i] and, unless out[i] is
    // empty, exactly out[i] on stdout. status and out need at least as many entries as args.
    void run(const std::vector<std::vector<std::string>>& args, const std::vector<int>& status,
             const std::vector<std::string>& out) {
        for (size_t i = 0; i < args.size(); ++i) {
            const auto r = cli(args[i]);
            EXPECT_EQ(r.status, status[i]) << args[i][0] << " " << args[i][1] << ": " << r.err;
            if (!out[i].empty()) {
                EXPECT_EQ(r.out, out[i]) << args[i][1];
            }
        }
    }
    test::TempDir dir;
    fs::path folder, file;
    std::string id, inside;
};

TEST_F(BookmarksCli, GroupsAreMadeRenamedMovedAndDeletedWithWhatTheyHold) {
    struct Step {
        std::vector<std::string> args;
        int status;
        std::string out;  // expected stdout ("" not checked)
    };
    // Groups and bookmarks are numbered from 1 in creation order. Groups are named by number or by
    // a slash path, and the lowercase "travail" in the mv step shows that lookup ignores case.
    // Bookmark 1, with no path, is the volume itself.
    const std::vector<Step> steps = {
        {{"bookmark", "group", "add", "Travail"}, 0, "1\n"},
        {{"bookmark", "group", "add", "TRAVAIL"}, 1, ""},  // siblings differ beyond case
        {{"bookmark", "group", "add", "Photos"}, 0, "2\n"},
        {{"bookmark", "group", "add", "Sous"}, 0, "3\n"},
        {{"bookmark", "group", "mv", "Photos", "travail"}, 0, ""},
        {{"bookmark", "group", "mv", "3", "Travail/Photos"}, 0, ""},
        // Onto its own grandchild: refused.
        {{"bookmark", "group", "mv", "Travail", "Travail/Photos/Sous"}, 1, ""},
        {{"bookmark", "group", "rename", "Travail/Photos/Sous", "Vacances"}, 0, ""},
        {{"bookmark", "group", "rename", "Absent", "X"}, 1, ""},
        {{"bookmark", "add", id, "--group", "Travail/Photos"}, 0, "1\n"},
        {{"bookmark", "add", id, inside + "a.txt", "--group", "Travail/Photos/Vacances"}, 0, "2\n"},
        {{"bookmark", "add", id, inside + "sous"}, 0, "3\n"},
        {{"bookmark", "add", id, inside + "absent.txt"}, 1, ""},
        {{"bookmark", "add", id, "--group", "Absent"}, 1, ""},
        // Without a terminal the question "Un signet identique existe déjà." gets no.
        {{"bookmark", "add", id, inside + "sous"}, 1, ""},
        {{"bookmark", "add", id, inside + "sous", "--yes"}, 0, "4\n"},
    };
    for (const Step& s : steps) {
        const auto r = cli(s.args);
        // The subcommand and last argument are printed so that the failing step can be told apart.
        EXPECT_EQ(r.status, s.status) << s.args[1] << " " << s.args.back() << ": " << r.err;
        if (!s.out.empty()) {
            EXPECT_EQ(r.out, s.out) << s.args.back();
        }
    }
    json doc = listed();
    ASSERT_EQ(doc["groups"].size(), 3u);
    // Listed group paths use backslashes with a leading one, unlike the slash paths given to
    // commands.
    EXPECT_EQ(doc["groups"][2]["path"], "\\Travail\\Photos\\Vacances");
    // A name outside Windows-1252 is stored behind its own marker: the path decodes each
    // name on its own.
    ASSERT_EQ(cli({"bookmark", "group", "rename", "3", "Отпуск"}).status, 0);
    EXPECT_EQ(listed()["groups"][2]["path"], "\\Travail\\Photos\\Отпуск");
    // The group is renamed back so that the file read below sees the name it had. The bookmark
    // checks that follow still use doc, listed before both renames.
    ASSERT_EQ(cli({"bookmark", "group", "rename", "3", "Vacances"}).status, 0);
    ASSERT_EQ(doc["bookmarks"].size(), 4u);
    EXPECT_EQ(doc["bookmarks"][0]["kind"], "volume");
    EXPECT_EQ(doc["bookmarks"][0]["key"], -1);
    EXPECT_EQ(doc["bookmarks"][1]["name"], "a.txt");
    // Group 3 is the one first made as Sous and since renamed Vacances.
    EXPECT_EQ(doc["bookmarks"][1]["group"], 3);
    EXPECT_EQ(doc["bookmarks"][1]["type"], "TXT");
    EXPECT_EQ(doc["bookmarks"][2]["key"], doc["bookmarks"][3]["key"]);  // stored twice
    EXPECT_TRUE(doc["bookmarks"][3]["present"].get<bool>());

    // The file as the format lays it out: whole 264-byte groups, even bookmark lengths.
    json b = bytes();
    ASSERT_EQ(b["groups"].size(), 3u);
    for (const json& g : b["groups"]) EXPECT_EQ(g["size"], 264);
    EXPECT_EQ(b["groups"][1]["parent"], 1);
    for (const json& m : b["bookmarks"]) {
        const int n = int(m["name"].get<std::string>().size());
        // A bookmark's length is its name length plus 25, rounded up to even. For "a.txt", 5 + 25
        // + 1 = 31, halved to 15 and doubled to 30. For "sous", 4 + 26 = 30 gives 30 as well.
        EXPECT_EQ(m["length"], (n + 25 + 1) / 2 * 2) << m["name"];
        EXPECT_EQ(m["size"], m["length"]);
    }
    // The volume bookmark is stored with kind 0.
    EXPECT_EQ(b["bookmarks"][0]["kind"], 0);
    // The record's type field ("TXT" and a zero, reversed in our volumes) read as one
    // big-endian number, stored little-endian.
    EXPECT_EQ(b["bookmarks"][1]["type"], 0x00545854);

    // Travail goes with Photos, Vacances and the two bookmarks inside them.
    EXPECT_EQ(cli({"bookmark", "group", "rm", "Travail"}).status, 0);
    doc = listed();
    EXPECT_EQ(doc["groups"].size(), 0u);
    ASSERT_EQ(doc["bookmarks"].size(), 2u);
    // Bookmarks 3 and 4 on "sous" were in no group, so they alone remain.
    EXPECT_EQ(doc["bookmarks"][0]["name"], "sous");
}

TEST_F(BookmarksCli, ABookmarkLeadsToItsItemWhileItsVolumeIsCatalogued) {
    // Bookmark 1 goes on c.txt and group G is made as number 1. Moving bookmark 1 into G succeeds,
    // and moving the absent bookmark 2 exits 1.
    run({{"bookmark", "add", id, inside + "sous/c.txt"},
         {"bookmark", "group", "add", "G"},
         {"bookmark", "mv", "1", "G"},
         {"bookmark", "mv", "2", "G"}},
        {0, 0, 0, 1}, {"1\n", "1\n", "", ""});
    // go resolves a bookmark to its volume identifier, category and item path.
    auto go = cli({"bookmark", "go", "1", "--json"});
    ASSERT_EQ(go.status, 0) << go.err;
    json where = json::parse(go.out);
    EXPECT_EQ(where["volume"], std::stoi(id));
    EXPECT_EQ(where["category"], "");
    EXPECT_EQ(where["path"], inside + "sous/c.txt");
    EXPECT_EQ(listed()["bookmarks"][0]["group"], 1);
    // An empty group name moves the bookmark back to the top, group 0.
    EXPECT_EQ(cli({"bookmark", "mv", "1", ""}).status, 0);
    EXPECT_EQ(listed()["bookmarks"][0]["group"], 0);

    // Once the volume has gone, the bookmark is still listed but leads nowhere.
    ASSERT_EQ(cli({"rm", id}).status, 0);
    EXPECT_FALSE(listed()["bookmarks"][0]["present"].get<bool>());
    EXPECT_EQ(cli({"bookmark", "go", "1", "--json"}).status, 1);
    // A bookmark number beyond the list is refused with status 1 by both go and rm.
    EXPECT_EQ(cli({"bookmark", "go", "7"}).status, 1);
    EXPECT_EQ(cli({"bookmark", "rm", "7"}).status, 1);
    EXPECT_EQ(cli({"bookmark", "rm", "1"}).status, 0);
    EXPECT_EQ(listed()["bookmarks"].size(), 0u);
}

TEST_F(BookmarksCli, ADamagedFileIsReportedAndLeftAsItIs) {
    fs::create_directories(file.parent_path());
    // The explicit length of 6 keeps the embedded zero bytes, which a plain literal would cut at
    // the first zero.
    const std::string damaged = std::string("ORV4Pers") + std::string("\x40\0\0\0\1\2", 6);
    std::ofstream(file, std::ios::binary) << damaged;
    EXPECT_EQ(cli({"bookmarks", "--json"}).status, 2);
    EXPECT_EQ(cli({"bookmark", "add", id}).status, 2);
    EXPECT_EQ(cli({"bookmark", "group", "add", "G"}).status, 2);
    // The file is read back whole to show that none of the three commands wrote to it.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

}  // namespace
}  // namespace orvanex
