// orvanex-cli apps on a scanned folder of programs made at test time (MinGW binutils); the
// applications file checked by the independent reader of tests/data/read_bytes.py.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "program_fixtures.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test builds two Windows programs, scans the folder that holds them and works on the
// applications file in the temporary home.
class AppsCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipping in SetUp also skips the test body, so no test runs without the binutils.
        if (!test::ProgramBuilder::available()) GTEST_SKIP() << "MinGW binutils are not installed";
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        test::ProgramBuilder programs;
        const auto game =
            programs.build(test::versionScript(2, 0, 0, 7, "Jeu de l'été", "Quillmoor"));
        const auto bare = programs.build("");
        // Success is checked once, after both builds.
        ASSERT_TRUE(programs.ok());
        folder = dir.path() / "Programmes";
        fs::create_directories(folder / "jeux");
        test::writeFile(folder / "jeux" / "jeu.exe", game);
        test::writeFile(folder / "outil.exe", bare);
        const auto scan = cli({"scan", folder.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        // The applications file lives in the home folder, not beside the volume file.
        file = dir.path() / "home" / "Orvanex.appli";
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    // Checks the exit status, and parses stdout only when success is expected. Otherwise it
    // returns a null json, so refusals need not print JSON.
    json run(const std::vector<std::string>& args, int status = 0) {
        const auto r = cli(args);
        EXPECT_EQ(r.status, status) << args.back() << ": " << r.err;
        return status == 0 ? json::parse(r.out) : json();
    }
    // Returns the position of the named program in the listing, or 0 when it is not listed.
    int32_t positionOf(const std::string& name) {
        for (const json& row : run({"apps", "--json"}))
            if (row["name"] == name) return row["position"].get<int32_t>();
        return 0;
    }
    test::TempDir dir;
    fs::path folder, file;
};

TEST_F(AppsCli, UpdateListWatchAndReportNewVersions) {
    // The first update goes through the one scanned volume and adds both programs. No version
    // counts as new yet.
    json r = run({"apps", "update", "--versions", "--json"});
    EXPECT_EQ(r["volumes"], 1);
    EXPECT_EQ(r["added"], 2);
    EXPECT_EQ(r["replaced"], 0);
    EXPECT_TRUE(r["newVersions"].empty());

    json rows = run({"apps", "--json"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["name"], "jeu.exe");
    EXPECT_EQ(rows[0]["description"], "Jeu de l'été");
    EXPECT_EQ(rows[0]["organisation"], "Quillmoor");
    EXPECT_EQ(rows[0]["fileVersion"], "2.0.0.7");
    EXPECT_EQ(rows[0]["version"], "2.0.0.7");  // the digits the scan put in the catalog
    EXPECT_EQ(rows[1]["name"], "outil.exe");
    // A program with no version resource takes its file name as its description.
    EXPECT_EQ(rows[1]["description"], "outil.exe");
    EXPECT_EQ(run({"apps", "--json", "--sort", "description", "--reverse"})[0]["name"],
              "outil.exe");
    // The filter ignores letter case: "JEU" finds jeu.exe.
    EXPECT_EQ(run({"apps", "--json", "--filter", "JEU"}).size(), 1u);
    // Filters that match nothing exit 1. An unknown sort key and an impossible date are usage
    // errors, exit 64.
    run({"apps", "--json", "--filter", "absent"}, 1);
    run({"apps", "--sort", "taille"}, 64);
    run({"apps", "update", "--since", "45/01/2000"}, 64);
    // A second update finds the same versions: nothing changes.
    r = run({"apps", "update", "--versions", "--json"});
    EXPECT_EQ(r["added"], 0);
    EXPECT_EQ(r["replaced"], 0);

    const int32_t game = positionOf("jeu.exe");
    const std::string pos = std::to_string(game);
    // Watch names the program by its position in the listing.
    EXPECT_EQ(cli({"apps", "watch", pos}).status, 0);
    rows = run({"apps", "--json", "--watched"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0]["watched"].get<bool>());

    // Refusals change nothing: a position out of the list, a question answered no.
    const std::vector<uint8_t> before = test::readFile(file);
    EXPECT_EQ(cli({"apps", "rm", pos, "9"}).status, 1);
    EXPECT_EQ(cli({"apps", "clear-versions", pos}).status, 1);  // no terminal: no
    EXPECT_EQ(test::readFile(file), before);

    // --yes answers the question, and the watched program then has an empty fileVersion.
    EXPECT_EQ(cli({"apps", "clear-versions", pos, "--yes"}).status, 0);
    EXPECT_EQ(run({"apps", "--json", "--watched"})[0]["fileVersion"], "");
    // With its version cleared, the re-read jeu.exe counts as a new version. It is listed in
    // newVersions and counted as replaced.
    r = run({"apps", "update", "--since", "01/01/1971", "--versions", "--json"});
    ASSERT_EQ(r["newVersions"].size(), 1u);
    EXPECT_EQ(r["newVersions"][0]["name"], "jeu.exe");
    EXPECT_EQ(r["newVersions"][0]["fileVersion"], "2.0.0.7");
    EXPECT_EQ(r["replaced"], 1);

    // The file as the format lays it out.
    const auto read =
        test::runProgram({"python3", std::string(ORVANEX_TEST_DATA) + "/read_bytes.py",
                          "applications", file.string()},
                         dir.path());
    ASSERT_EQ(read.status, 0) << read.err;
    const json bytes = json::parse(read.out)["applications"];
    ASSERT_EQ(bytes.size(), 2u);
    // Positions are 1-based and follow the order of entries in the file, so position p is entry p
    // - 1.
    const json& g = bytes[size_t(game - 1)];
    EXPECT_EQ(g["watched"], 1);
    EXPECT_EQ(g["versionHigh"], 0x00020000);
    EXPECT_EQ(g["versionLow"], 7);
    EXPECT_EQ(g["description"], "Jeu de l'été");  // Windows-1252 in the file
    // The stored path begins with a drive letter followed by ":\", which is characters 1 and 2.
    EXPECT_EQ(g["path"].get<std::string>().substr(1, 2), ":\\");
    EXPECT_NE(g["path"].get<std::string>().find("\\Programmes\\jeux\\jeu.exe"), std::string::npos);

    // Both positions are removed in one call with --yes, leaving an empty listing.
    EXPECT_EQ(cli({"apps", "rm", "1", "2", "--yes"}).status, 0);
    EXPECT_TRUE(run({"apps", "--json"}).empty());
}

TEST_F(AppsCli, ADamagedListIsLeftAsItIs) {
    // The signature followed by two bytes is too short to read. Listing, updating and removing
    // each exit 2 and leave the file byte for byte as written.
    const std::vector<uint8_t> damaged = {'O', 'R', 'V', '4', 'A', 'P', 'P', 'L', 4, 0};
    fs::create_directories(file.parent_path());
    test::writeFile(file, damaged);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"apps", "--json"},
                                                 {"apps", "update", "--json"},
                                                 {"apps", "rm", "1", "--yes"}}) {
        EXPECT_EQ(cli(args).status, 2) << args[1];
        EXPECT_EQ(test::readFile(file), damaged);
    }
}

}  // namespace
}  // namespace orvanex
