// orvanex-cli export over folders it scanned itself: scopes, options, JSON and exit codes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets a fresh temporary folder, with ORVANEX_HOME and XDG_CONFIG_HOME pointed inside
// it, and three scanned volumes: Disque with no category, Photos in "Photos" and Anciennes in
// "Photos anciennes".
class ExportCommand : public ::testing::Test {
  protected:
    // Both categories must exist before the scans that name them with --category, so they are
    // added first.
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        const fs::path disque = dir.path() / "Disque";
        test::writeTextFile(disque / "Été" / "b.txt", "bb");
        test::writeTextFile(disque / "Été" / "Sous" / "c.txt", "ccc");
        test::writeTextFile(dir.path() / "Photos" / "photo.jpg", "p");
        test::writeTextFile(dir.path() / "Anciennes" / "ancienne.jpg", "p");
        ASSERT_EQ(cli({"category", "add", "Photos"}).status, 0);
        ASSERT_EQ(cli({"category", "add", "Photos anciennes"}).status, 0);
        const auto scan = cli({"scan", disque.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        // The text before the first tab of the scan's output is the new volume's id. It is used as
        // a --volume argument and compared with std::stoi in the unreadable-volume test.
        id = scan.out.substr(0, scan.out.find('\t'));
        // A scanned folder keeps its whole path above its files, so folder arguments start from
        // Disque's path without its root, for example "tmp/x/Disque".
        inside = disque.relative_path().string();
        ASSERT_EQ(cli({"scan", (dir.path() / "Photos").string(), "--category", "Photos"}).status,
                  0);
        ASSERT_EQ(
            cli({"scan", (dir.path() / "Anciennes").string(), "--category", "Photos anciennes"})
                .status,
            0);
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        // Relative output names such as out.txt must land in dir, because file() and fs::exists
        // look for them there.
        return test::runProgram(args, dir.path(), dir.path());
    }
    // The bytes are copied without decoding, so Windows-1252 names stay as raw bytes for the tests
    // to compare.
    std::string file(const char* name) {
        const auto bytes = test::readFile(dir.path() / name);
        return std::string(bytes.begin(), bytes.end());
    }
    test::TempDir dir;
    std::string id, inside;
};

// Each scope is mapped to the mode number the command reports and to how many of the three volumes
// it exports. The counts follow from SetUp's one volume per category, including none.
TEST_F(ExportCommand, ScopesGiveTheDialogsModes) {
    struct Case {
        std::vector<std::string> scope;
        int mode;
        int volumes;
    };
    const Case cases[] = {
        {{}, 0, 3},
        {{"--all"}, 1, 3},
        {{"--category", "-"}, 1, 1},
        {{"--category", "Photos"}, 1, 1},  // not "Photos anciennes"
        {{"--volume", "Disque"}, 2, 1},
        {{"--volume", "Disque", "--folder", inside}, 3, 1},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the expected mode.
        SCOPED_TRACE(c.mode);
        // With --json, stdout carries a summary and the lines go to out.txt, which each case
        // overwrites.
        std::vector<std::string> args = {"export", "out.txt", "--json"};
        args.insert(args.end(), c.scope.begin(), c.scope.end());
        const auto run = cli(args);
        ASSERT_EQ(run.status, 0) << run.err;
        const json out = json::parse(run.out);
        EXPECT_EQ(out["file"], "out.txt");
        EXPECT_EQ(out["mode"], c.mode);
        EXPECT_EQ(out["encoding"], "windows-1252");
        EXPECT_EQ(out["volumes"], c.volumes);
        // The reported byte count must match what is actually on disk.
        EXPECT_EQ(out["bytes"], file("out.txt").size());
        EXPECT_EQ(out["unreadable"], json::array());
    }
}

// The lines of an export, CR LF taken off.
std::vector<std::string> lines(const std::string& all) {
    // Each line runs up to a CR LF, and the search resumes two bytes past it. For example,
    // "a\r\nb\r\nc" gives {"a","b"}, so a tail with no CR LF is dropped.
    std::vector<std::string> out;
    for (size_t at = 0, end; (end = all.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(all.substr(at, end - at));
    return out;
}

// The fields are asked for as "path,size", yet each line comes out as name, size, path.
TEST_F(ExportCommand, FieldsInAnyOrderAreWrittenInTheExportsOwn) {
    const std::string ete = inside + "/Été";
    // "-" sends the export to stdout. UTF-8 lets the literal "Été" match. "documents" leaves out
    // the folder Sous itself.
    const auto run = cli({"export", "-", "--volume", id, "--folder", ete, "--kinds", "documents",
                          "--fields", "path,size", "--encoding", "utf-8"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> got = lines(run.out);
    // The three lines are the volume line, b.txt and c.txt.
    ASSERT_EQ(got.size(), 3u) << run.out;
    EXPECT_EQ(got[0].find("Disque (volume)\t"), 0u);
    // The walk's order is the folder's; b.txt and Sous may come either way.
    const std::string b = got[1].starts_with("b.txt") ? got[1] : got[2];
    const std::string c = got[1].starts_with("b.txt") ? got[2] : got[1];
    // The path field starts with a backslash and uses backslash separators.
    EXPECT_EQ(b.find("b.txt\t2\t\\"), 0u) << b;
    EXPECT_TRUE(b.ends_with("\\Disque\\Été")) << b;
    EXPECT_EQ(c.find("c.txt\t3\t\\"), 0u) << c;
    EXPECT_TRUE(c.ends_with("\\Disque\\Été\\Sous")) << c;

    // One ">" per level, as the level field says.
    const auto levels = cli({"export", "-", "--volume", id, "--fields", "level", "--levels"});
    ASSERT_EQ(levels.status, 0) << levels.err;
    for (const std::string& line : lines(levels.out)) {
        if (line.find(" (volume)") != std::string::npos) continue;
        // The count of leading '>' is the index of the first other character. For example,
        // ">>c.txt\t2" gives 2, which must equal the text after the last tab.
        const size_t marks = line.find_first_not_of('>');
        EXPECT_EQ(std::to_string(marks), line.substr(line.rfind('\t') + 1)) << line;
    }

    // Names as stored: Windows-1252 unless asked; only the folder's direct contents.
    const auto top = cli({"export", "-", "--volume", id, "--folder", inside, "--no-sub-levels",
                          "--kinds", "folders"});
    ASSERT_EQ(top.status, 0) << top.err;
    EXPECT_EQ(lines(top.out).size(), 2u) << top.out;
    // "\xC9t\xE9" is Été in Windows-1252. The CR LF on each side makes it a whole line.
    EXPECT_NE(top.out.find("\r\n\xC9t\xE9\r\n"), std::string::npos) << top.out;
}

// Each refusal must leave no out.txt behind. Exit 1 means nothing was found to export, 64 means a
// usage error, and 2 means the file could not be written, here because its folder is absent.
TEST_F(ExportCommand, RefusalsAndFailures) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case cases[] = {
        {{"export", "out.txt", "--volume", "ABSENT"}, 1},
        {{"export", "out.txt", "--category", "Nulle part"}, 1},
        {{"export", "out.txt", "--volume", "Disque", "--folder", "Absent"}, 1},
        {{"export", "out.txt", "--volume", "Disque", "--folder", inside + "/Été/b.txt"},
         1},  // a file
        {{"export", "out.txt", "--kinds", "pictures"}, 64},
        {{"export", "out.txt", "--all", "--volume", "Disque"}, 64},
        {{"export", "out.txt", "--folder", "Été"}, 64},
        {{"export", "-", "--json"}, 64},
        {{"export", "absent/out.txt"}, 2},
    };
    for (const Case& c : cases) {
        // Failures are labelled with the last argument, which tells the cases apart.
        SCOPED_TRACE(c.args[c.args.size() - 1]);
        EXPECT_EQ(cli(c.args).status, c.status);
        // This checks that no file is left behind, partial or otherwise, whatever the status.
        EXPECT_FALSE(fs::exists(dir.path() / "out.txt"));
    }
}

TEST_F(ExportCommand, AnUnreadableVolumeKeepsItsLineAndIsListed) {
    const auto export0 = cli({"export", "before.txt", "--volume", id});
    ASSERT_EQ(export0.status, 0);
    // The first record's length made odd in place: the header stays whole.
    fs::path volumeFile;
    // Categorised volumes sit in subfolders of Volumes, so the only .cat file directly inside
    // Volumes is Disque's.
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / "home" / "Volumes"))
        if (e.path().extension() == ".cat" && e.path().parent_path().filename() == "Volumes")
            volumeFile = e.path();
    ASSERT_FALSE(volumeFile.empty());
    std::vector<uint8_t> bytes = test::readFile(volumeFile);
    bytes[677] |= 1;
    test::writeFile(volumeFile, bytes);
    // --all goes on past the damaged volume. It exits 2 but still prints the JSON summary and
    // writes the file.
    const auto run = cli({"export", "out.txt", "--all", "--json"});
    EXPECT_EQ(run.status, 2) << run.err;
    const json out = json::parse(run.out);
    ASSERT_EQ(out["unreadable"].size(), 1u);
    EXPECT_EQ(out["unreadable"][0]["id"], std::stoi(id));
    EXPECT_EQ(out["unreadable"][0]["name"], "Disque");
    const std::string text = file("out.txt");
    // Disque's volume line is still written first, but none of its files follow.
    EXPECT_EQ(text.find("Disque (volume)"), 0u);
    EXPECT_EQ(text.find("b.txt"), std::string::npos);
    EXPECT_NE(run.err.find("could not be read"), std::string::npos);
}

}  // namespace
}  // namespace orvanex
