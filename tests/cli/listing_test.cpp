// orvanex-cli ls, tree and volumes on a real scanned folder, whole and damaged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Listing : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        folder = dir.path() / "Disque";
        for (const char* sub : {"Zdir", "adir/deep"}) fs::create_directories(folder / sub);
        for (const char* name : {"b.txt", "A.txt", "e\x1Bsc.txt", "tab\tname.txt", "adir/deep/x"})
            std::ofstream(folder / name) << name;
        std::ofstream(folder / "Zdir" / "gros.bin") << std::string(5000, 'z');
        // An archive with its own folders, made by zip itself.
        const auto zip = test::runProgram({"zip", "-q", "-r", "archive.zip", "Zdir", "adir"},
                                          dir.path(), folder);
        ASSERT_EQ(zip.status, 0) << zip.err;
        const auto scan = cli({"scan", folder.string(), "--archives"});
        ASSERT_EQ(scan.status, 0) << scan.err;
        id = scan.out.substr(0, scan.out.find('\t'));
        file = scan.out.substr(scan.out.find('\t') + 1, scan.out.size() - scan.out.find('\t') - 2);
        // The scanned folder's own path sits above its contents.
        inside = folder.relative_path().string();
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        for (size_t start = 0; start < text.size();) {
            const size_t end = text.find('\n', start);
            out.push_back(text.substr(start, end - start));
            start = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
    test::TempDir dir;
    fs::path folder, file;
    std::string id, inside;
};

TEST_F(Listing, LsSortsAsTheBrowserAndEscapesControlCharacters) {
    const auto ls = cli({"ls", id, inside});
    ASSERT_EQ(ls.status, 0) << ls.err;
    std::vector<std::string> names;
    for (const std::string& line : lines(ls.out)) names.push_back(line.substr(0, line.find('\t')));
    // Folders first, then names without regard to case; the tab and the escape are shown,
    // not sent to the terminal.
    EXPECT_EQ(names, (std::vector<std::string>{"adir", "Zdir", "A.txt", "archive.zip", "b.txt",
                                               "e\\x1Bsc.txt", "tab\\tname.txt"}));
    const auto asJson = cli({"ls", id, inside, "--json"});
    ASSERT_EQ(asJson.status, 0) << asJson.err;
    const json doc = json::parse(asJson.out);
    ASSERT_EQ(doc.size(), names.size());
    EXPECT_EQ(doc[0]["name"], "adir");
    EXPECT_EQ(doc[0]["kind"], "dossier");
    EXPECT_EQ(doc[0]["files"], 1);
    EXPECT_EQ(doc[5]["name"], "e\x1Bsc.txt");  // JSON carries the name itself
    EXPECT_EQ(doc[6]["type"], "TXT");
    EXPECT_EQ(doc[6]["size"], 12);
    EXPECT_EQ(doc[6]["level"], 1);
}

TEST_F(Listing, TreeShowsEveryRecordOnce) {
    VolumeFileImage image;
    ASSERT_EQ(readVolumeFile(file, image).status, VolumeReadStatus::Ok);
    const RecordWalk walk = walkRecords(image.records, vf::kOriginOwn);
    const auto tree = cli({"tree", id, "--json"});
    ASSERT_EQ(tree.status, 0) << tree.err;
    const json doc = json::parse(tree.out);
    EXPECT_EQ(int32_t(doc.size()), walk.count);
    // Each element right after its parent, the parent's contents sorted.
    int previous = 0;
    for (const json& e : doc) {
        EXPECT_LE(e["level"].get<int>(), previous + 1) << e.dump();
        previous = e["level"];
    }
    const auto text = cli({"tree", id});
    EXPECT_EQ(int32_t(lines(text.out).size()), walk.count);
    EXPECT_NE(text.out.find(" archive.zip\tarchive"), std::string::npos);
}

// What a terminal must never receive from a name: a C0 control other than the lines' own
// tabs and newlines, DEL, a C1 control (as UTF-8) or a byte that is not UTF-8 at all.
::testing::AssertionResult terminalSafe(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = uint8_t(text[i]);
        const bool c1 = c == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) < 0xA0;
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F || c1)
            return ::testing::AssertionFailure()
                   << "byte " << int(c) << " at " << i << ": " << text;
    }
    if (!isValidUtf8(text)) return ::testing::AssertionFailure() << "not UTF-8: " << text;
    return ::testing::AssertionSuccess();
}

// Names holding escape sequences, tabs, newlines, DEL, a C1 control, a backslash and a
// byte of a legacy encoding, in the folder, its category, its files and its archive: every
// text output shows them escaped, one element per line, and --json carries them as they are.
TEST_F(Listing, TextOutputEscapesControlCharactersOfEveryName) {
    // The tree is made by python3, which writes the names' bytes as they are.
    const auto made = test::runProgram({"python3", "-c", R"(
import os, sys, zipfile
vol = os.path.join(os.fsencode(sys.argv[1]), b"v\x1b[31m\t\nol")
os.makedirs(vol)
for name in [b"a\tb", b"c\nd", b"e\x1b]0;x\x07e", b"f\x7ff", b"g\xc2\x9bg", b"h\\h", b"i\x9bi"]:
    open(os.path.join(vol, name), "wb").write(b"x")
with open(os.path.join(vol, b"z.zip"), "wb") as f, zipfile.ZipFile(f, "w") as z:
    z.writestr("in\x1bzip\t.txt", "x")
)",
                                        dir.path().string()},
                                       dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string volumeName = "v\x1B[31m\t\nol", category = "cat\x1B\xC3\xA9";
    const auto scan =
        cli({"scan", (dir.path() / volumeName).string(), "--category", category, "--archives"});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_TRUE(terminalSafe(scan.out));
    ASSERT_EQ(lines(scan.out).size(), 1u) << scan.out;
    const std::string newId = scan.out.substr(0, scan.out.find('\t'));
    EXPECT_NE(scan.out.find("/cat\\x1B\xC3\xA9/v\\x1B[31m\\t\\nol.cat"), std::string::npos)
        << scan.out;
    // A file of the catalog that is no volume is named on stderr, escaped as well.
    test::writeFile(file.parent_path() / "cat\x1B\xC3\xA9" / "x\x1B[2J.cat", {1, 2, 3});

    const auto volumes = cli({"volumes"});
    EXPECT_EQ(volumes.status, 2);
    EXPECT_TRUE(terminalSafe(volumes.out));
    EXPECT_TRUE(terminalSafe(volumes.err));
    EXPECT_NE(volumes.err.find("x\\x1B[2J.cat: "), std::string::npos) << volumes.err;
    bool seen = false;
    for (const std::string& line : lines(volumes.out)) {
        if (!line.starts_with(newId + "\t")) continue;
        seen = true;
        EXPECT_TRUE(line.starts_with(
            newId + "\tcat\\x1B\xC3\xA9\tv\\x1B[31m\\t\\nol\tv\\x1B[31m\\t\\nol\t"))
            << line;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
    }
    EXPECT_TRUE(seen) << volumes.out;
    const auto categories = cli({"categories"});
    EXPECT_NE(categories.out.find("cat\\x1B\xC3\xA9\n"), std::string::npos) << categories.out;

    const std::vector<std::string> escaped = {"a\\tb",     "c\\nd",  "e\\x1B]0;x\\x07e", "f\\x7Ff",
                                              "g\\u009Bg", "h\\\\h", "i\\x9Bi",          "z.zip"};
    const auto ls = cli({"ls", newId, dir.path().relative_path().string() + "/" + volumeName});
    ASSERT_EQ(ls.status, 0) << ls.err;
    EXPECT_TRUE(terminalSafe(ls.out));
    std::vector<std::string> names;
    for (const std::string& line : lines(ls.out)) {
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
        names.push_back(line.substr(0, line.find('\t')));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, escaped);

    const auto tree = cli({"tree", newId});
    ASSERT_EQ(tree.status, 0) << tree.err;
    EXPECT_TRUE(terminalSafe(tree.out));
    for (const std::string& line : lines(tree.out))
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 5) << line;
    EXPECT_NE(tree.out.find(" in\\x1Bzip\\t.txt\tdocument"), std::string::npos) << tree.out;

    // --json is for programs: the names themselves, escaped only as JSON escapes them.
    const json listed = json::parse(cli({"tree", newId, "--json"}).out);
    std::vector<std::string> raw;
    for (const json& e : listed) raw.push_back(e["name"]);
    // (A hex escape of C++ takes every hex digit after it: "\x07" "e" keeps the e apart.)
    for (const char* name : {"v\x1B[31m\t\nol", "a\tb", "c\nd",
                             "e\x1B]0;x\x07"
                             "e",
                             "f\x7F"
                             "f",
                             "g\xC2\x9Bg", "h\\h", "in\x1Bzip\t.txt"})
        EXPECT_NE(std::find(raw.begin(), raw.end(), name), raw.end()) << name;
    const json volumesJson = json::parse(cli({"volumes", "--json"}).out);
    bool found = false;
    for (const json& v : volumesJson)
        if (std::to_string(v["id"].get<int32_t>()) == newId) {
            found = true;
            EXPECT_EQ(v["name"], volumeName);
            EXPECT_EQ(v["category"], category);
        }
    EXPECT_TRUE(found);
}

// Damaged or unusable files are named on stderr with exit code 2, never listed in part.
TEST_F(Listing, VolumesNamesWhatItCannotUseAndLsRefusesADamagedVolume) {
    const fs::path volumes = file.parent_path();
    const auto bytes = test::readFile(file);
    test::writeFile(volumes / "garbage.cat", std::vector<uint8_t>(2000, 'g'));
    test::writeFile(volumes / "vide.cat", {});
    // A second volume, then cut short: it used to be listed and open as an empty column.
    const auto second = cli({"scan", (folder / "adir").string()});
    ASSERT_EQ(second.status, 0) << second.err;
    const std::string secondId = second.out.substr(0, second.out.find('\t'));
    const fs::path secondFile =
        second.out.substr(second.out.find('\t') + 1, second.out.size() - second.out.find('\t') - 2);
    fs::resize_file(secondFile, fs::file_size(secondFile) - 3);

    const auto list = cli({"volumes", "--json"});
    EXPECT_EQ(list.status, 2);
    const json doc = json::parse(list.out);
    ASSERT_EQ(doc.size(), 1u);  // the whole one
    EXPECT_EQ(std::to_string(doc[0]["id"].get<int32_t>()), id);
    const auto errors = lines(list.err);
    ASSERT_EQ(errors.size(), 3u) << list.err;
    for (const fs::path& bad : {secondFile, volumes / "garbage.cat", volumes / "vide.cat"})
        EXPECT_NE(list.err.find(bad.string() + ": "), std::string::npos) << bad;
    // The volume cut short is the one the user means by its identifier.
    const auto cut = cli({"tree", secondId});
    EXPECT_EQ(cut.status, 2);
    EXPECT_EQ(cut.out, "");
    EXPECT_NE(cut.err.find(secondFile.string() + ": cut off"), std::string::npos) << cut.err;

    // A record whose level jumps: the listing stops whole or not at all.
    VolumeFileImage image;
    ASSERT_EQ(readVolumeFile(file, image).status, VolumeReadStatus::Ok);
    int32_t last = 0;
    walkRecords(image.records, vf::kOriginOwn,
                [&last](int32_t key, const ItemRecord&) { last = key; });
    std::vector<uint8_t> damaged = bytes;
    damaged[size_t(vf::kHeaderSize + last + vf::kItemState)] = 40;
    test::writeFile(file, damaged);
    for (const auto& args :
         {std::vector<std::string>{"ls", id, inside}, std::vector<std::string>{"tree", id},
          std::vector<std::string>{"tree", id, "--json"}}) {
        const auto run = cli(args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(lines(run.err).size(), 1u) << run.err;
        EXPECT_NE(run.err.find("record at key " + std::to_string(last)), std::string::npos);
    }
}

// One changed byte anywhere in a real volume file: the reader's walk, then the commands a
// user runs, end in a whole listing or in exit code 2 with a message, never in a crash.
TEST_F(Listing, AChangedByteGivesAWholeListingOrExitCode2) {
    const auto good = test::readFile(file);
    VolumeFileImage image;
    ASSERT_EQ(readVolumeFile(file, image).status, VolumeReadStatus::Ok);
    const int32_t records = walkRecords(image.records, vf::kOriginOwn).count;
    ASSERT_GT(records, 10);

    // Every byte, each way it commonly goes wrong, through the walk every reader shares.
    for (size_t at = 0; at < good.size(); ++at) {
        for (uint8_t change : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80)}) {
            std::vector<uint8_t> bad = good;
            bad[at] ^= change;
            VolumeFileImage read;
            MemorySource source(bad);
            const VolumeReadResult r = readVolumeFile(source, read, {.checkMagic = false});
            if (r.status != VolumeReadStatus::Ok) {
                EXPECT_FALSE(r.error.empty()) << at;
                continue;
            }
            EXPECT_EQ(walkRecords(read.records, read.volume().origin()).count, records)
                << "byte " << at << " ^ " << int(change);
        }
    }

    // A sample of positions through the program itself: header, records, comments.
    std::vector<size_t> positions = {0, 4, 9, 11, 530, 551, 570, 573, 580, 644};
    for (size_t at = vf::kHeaderSize; at < good.size(); at += good.size() / 40)
        positions.push_back(at);
    for (size_t at : positions) {
        std::vector<uint8_t> bad = good;
        bad[at] ^= 0xFF;
        test::writeFile(file, bad);
        const auto list = cli({"volumes", "--json"});
        ASSERT_TRUE(list.status == 0 || (list.status == 2 && !list.err.empty())) << at;
        for (const json& v : json::parse(list.out)) {
            const std::string volume = std::to_string(v["id"].get<int32_t>());
            const auto tree = cli({"tree", volume, "--json"});
            const auto ls = cli({"ls", volume});
            for (const auto* run : {&tree, &ls}) {
                ASSERT_TRUE(run->status == 0 || run->status == 2) << at << " " << run->err;
                if (run->status == 2) {
                    EXPECT_EQ(run->out, "") << at;
                    EXPECT_EQ(lines(run->err).size(), 1u) << at << run->err;
                }
            }
            if (tree.status == 0) {
                EXPECT_EQ(int32_t(json::parse(tree.out).size()), records) << at;
            }
        }
    }
}

}  // namespace
}  // namespace orvanex
