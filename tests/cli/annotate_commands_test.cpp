// orvanex-cli mark, marks --json, comment, mask and info on a real scanned folder; the files
// checked by the independent reader of tests/data/read_bytes.py.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test gets a fresh temporary folder as home and config, holding one scanned volume of three
// files; the helpers run the CLI and the Python reader with that folder as working directory.
class AnnotateCli : public ::testing::Test {
  protected:
    // The environment is set before the scan so that the volume, the marks file and the settings
    // land in the temporary folder and not in the real home.
    void SetUp() override {
        ::setenv("ORVANEX_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        folder = dir.path() / "Disque";
        fs::create_directories(folder / "sous");
        // Each file holds its own name as content, so none of the scanned files is empty.
        for (const char* name : {"a.txt", "b.jpg", "sous/c.txt"}) std::ofstream(folder / name) << name;
        const auto scan = cli({"scan", folder.string()});
        ASSERT_EQ(scan.status, 0) << scan.err;
        // The scan prints the identifier, a tab, then the volume file path and one trailing
        // character; the identifier is everything before the first tab.
        id = scan.out.substr(0, scan.out.find('\t'));
        // The length drops the tab and the final newline: for "7\t/x/v.cat\n" the tab is at 1, the
        // start is 2 and the length is 11 - 1 - 2 = 8, giving "/x/v.cat".
        file = scan.out.substr(scan.out.find('\t') + 1, scan.out.size() - scan.out.find('\t') - 2);
        // Item paths given to the commands are the folder's path without its leading root, plus a
        // slash: "/tmp/x/Disque" becomes "tmp/x/Disque/".
        inside = folder.relative_path().string() + "/";
        // The marks file is expected beside the volume file, in the same catalog folder.
        marksFile = fs::path(file).parent_path() / "Orvanex.mark";
    }
    // The arguments are taken by value, so putting the binary in front never changes the caller's
    // vector.
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    // An empty stdout is parsed as an empty object, so a failed run is reported by the status
    // expectation rather than by a parse exception.
    json bytes(const char* what, const fs::path& path) {
        const auto run = test::runProgram(
            {"python3", std::string(ORVANEX_TEST_DATA) + "/read_bytes.py", what, path.string()},
            dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out.empty() ? "{}" : run.out);
    }
    // This has the same empty-output guard as bytes(), and the marks listing is read back as JSON.
    json marksJson() {
        const auto run = cli({"marks", "--json"});
        EXPECT_EQ(run.status, 0) << run.err;
        return json::parse(run.out.empty() ? "{}" : run.out);
    }
    // The temporary folder lives as long as the fixture, and the other fields are filled in SetUp.
    test::TempDir dir;
    fs::path folder, file, marksFile;
    std::string id, inside;
};

TEST_F(AnnotateCli, MarksAreMadeRenamedMovedAndPut) {
    // Each step is one CLI call with its expected exit status. The steps run in order, and each
    // one depends on the marks the earlier steps left.
    struct Step {
        std::vector<std::string> args;
        int status;
        std::string out;  // expected stdout ("" not checked)
    };
    // Marks are numbered 1, 2, 3 in creation order, as the expected stdout shows. Later steps name
    // marks by number or by a slash-separated path. The statuses are 0 for done, 1 for a refusal
    // and 64 for a usage error.
    const std::vector<Step> steps = {
        {{"mark", "add", "\xC3\x89t\xC3\xA9"}, 0, "1\n"},
        {{"mark", "add", "Sous", "--parent", "\xC3\xA9T\xC3\xA9"}, 0, "2\n"},
        {{"mark", "add"}, 0, "3\n"},  // the default name
        {{"mark", "rename", "1", "\xC3\xA9t\xC3\xA9"}, 0, ""},  // a case change is no clash
        {{"mark", "rename", "3", "\xC3\x89T\xC3\x89"}, 1, ""},
        {{"mark", "mv", "1", "\xC3\xA9t\xC3\xA9/Sous"}, 1, ""},  // into its own subtree
        {{"mark", "mv", "3", "1"}, 0, ""},
        {{"mark", "rename", "nothing"}, 64, ""},
        {{"mark", "set", "9", id}, 1, ""},
        {{"mark", "set", "\xC3\xA9t\xC3\xA9/Sous", id, inside + "a.txt", inside + "sous/c.txt"}, 0, ""},
        {{"mark", "set", "1", id}, 0, ""},
        {{"mark", "set", "1", id, inside + "absent.txt"}, 1, ""},
        {{"mark", "fav", "3", "1"}, 0, ""},
        {{"mark", "apply", "3", id, inside + "b.jpg"}, 0, ""},
        {{"mark", "apply", "4", id, inside + "b.jpg"}, 1, ""},  // an empty slot
    };
    for (const Step& s : steps) {
        const auto run = cli(s.args);
        // The subcommand and stderr are printed on failure so that the broken step can be found.
        EXPECT_EQ(run.status, s.status) << s.args[1] << " " << run.err;
        if (!s.out.empty()) EXPECT_EQ(run.out, s.out) << s.args[1];
    }
    // After "mv 3 1", mark 3 is a sibling of Sous, so the rename is refused with status 1 and the
    // French message on stderr.
    const auto clash = cli({"mark", "rename", "3", "Sous"});  // 3 now sits beside Sous
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find("Impossible de renommer la marque. Une marque portant le m"),
              std::string::npos)
        << clash.err;

    // Three marks remain, listed by number. Mark 1 holds slot 3 from the fav step, Sous has no
    // slot, and mark 3 now has parent 1.
    json doc = marksJson();
    ASSERT_EQ(doc["marks"].size(), 3u);
    EXPECT_EQ(doc["marks"][0]["name"], "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(doc["marks"][0]["slot"], 3);
    EXPECT_EQ(doc["marks"][0]["links"], 2);  // the volume and b.jpg
    EXPECT_EQ(doc["marks"][1]["path"], "\xC3\xA9t\xC3\xA9/Sous");
    EXPECT_TRUE(doc["marks"][1]["slot"].is_null());
    EXPECT_EQ(doc["marks"][2]["parent"], 1);
    EXPECT_EQ(doc["favourites"][3], 1);
    // There are four links: mark 1 on the volume and on b.jpg, and Sous on a.txt and c.txt. The
    // volume link has key -1, so it comes first for mark 1.
    ASSERT_EQ(doc["links"].size(), 4u);
    EXPECT_EQ(doc["links"][0]["mark"], 1);
    EXPECT_EQ(doc["links"][0]["key"], -1);  // (mark, volume, key) order

    // The file, read independently: the same links, bits 1 set where marks are.
    const json marks = bytes("marks", marksFile);
    EXPECT_EQ(marks["links"].size(), 4u);
    EXPECT_EQ(marks["marks"][0]["name"], "\xC3\xA9t\xC3\xA9");
    const json v = bytes("volume", file);
    // The value 2 is masked out of the volume's h534 field and out of each linked record's flags.
    // Linking marks set it in both places.
    EXPECT_EQ(v["h534"].get<int>() & 2, 2);
    // The record of sous/c.txt is looked up by its bare name "c.txt", as the reader keys records.
    for (const char* name : {"a.txt", "b.jpg", "c.txt"})
        EXPECT_EQ(v["records"][name]["flags"].get<int>() & 2, 2) << name;

    // Deleting the mark takes its sub-marks, their links and its slot.
    ASSERT_EQ(cli({"mark", "rm", "1"}).status, 0);
    doc = marksJson();
    EXPECT_TRUE(doc["marks"].empty());
    EXPECT_TRUE(doc["links"].empty());
    // The favourite slot 3 goes back to 0 once the mark it held is deleted.
    EXPECT_EQ(doc["favourites"][3], 0);
}

// Three bytes cut from the end leave the marks file unreadable. A later set must exit 2 and leave
// the file byte for byte as it was cut, and the volume's h534 must not gain the value 2, so the
// volume file is not written either.
TEST_F(AnnotateCli, DamagedMarksFileIsNeverWrittenOver) {
    ASSERT_EQ(cli({"mark", "add", "A"}).status, 0);
    std::vector<uint8_t> damaged = test::readFile(marksFile);
    damaged.resize(damaged.size() - 3);
    test::writeFile(marksFile, damaged);
    const auto run = cli({"mark", "set", "A", id});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(test::readFile(marksFile), damaged);
    EXPECT_EQ(bytes("volume", file)["h534"].get<int>() & 2, 0);
}

TEST_F(AnnotateCli, CommentsAndMasking) {
    const std::string path = inside + "a.txt";
    // The text holds a newline. The stored form is checked further down as the reader's hex of the
    // file bytes, so the encoding inside the file is checked exactly rather than the UTF-8 text.
    auto run = cli({"comment", id, path, "--set", "Premi\xC3\xA8re ligne\nseconde", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    json doc = json::parse(run.out);
    EXPECT_EQ(doc["volume"], std::stoi(id));
    EXPECT_EQ(doc["text"], "Premi\xC3\xA8re ligne\nseconde");
    // The comment number is 1-based, and its entry in the volume's comments list is at number - 1.
    const int number = doc["number"];
    json v = bytes("volume", file);
    EXPECT_EQ(v["records"]["a.txt"]["comment"], number);
    EXPECT_EQ(v["comments"][number - 1], "5072656d69e87265206c69676e650d0a7365636f6e6465");
    // With neither --set nor --clear, the command prints the text followed by a newline.
    run = cli({"comment", id, path});
    EXPECT_EQ(run.out, "Premi\xC3\xA8re ligne\nseconde\n");
    ASSERT_EQ(cli({"comment", id, path, "--clear"}).status, 0);
    // Clearing empties the entry but keeps it, so the same index still reads as an empty string.
    EXPECT_EQ(bytes("volume", file)["comments"][number - 1], "");
    EXPECT_EQ(cli({"comment", id, inside + "b.jpg"}).status, 1);  // none
    // Giving --set and --clear together is a usage error, exit 64.
    EXPECT_EQ(cli({"comment", id, path, "--set", "x", "--clear"}).status, 64);
    // Without a path the comment goes to the volume itself. Its number is then read from the
    // volume's h530 field.
    ASSERT_EQ(cli({"comment", id, "--set", "Le disque"}).status, 0);
    v = bytes("volume", file);
    EXPECT_EQ(v["comments"][v["h530"].get<int>() - 1], "4c6520646973717565");

    // The whole parsed volume is kept as a snapshot to show that the two refused masks below leave
    // it unchanged.
    const json before = bytes("volume", file);
    EXPECT_EQ(cli({"mask", id, ""}).status, 1);  // the volume itself
    EXPECT_EQ(cli({"mask", id, inside + "absent"}).status, 1);
    EXPECT_EQ(bytes("volume", file), before);
    // Several paths can be masked in one call, and a folder such as "sous" is accepted like a
    // file.
    ASSERT_EQ(cli({"mask", id, path, inside + "sous"}).status, 0);
    v = bytes("volume", file);
    // Only the bits under 0xC0 of the state are compared: after masking they read 0x80, and after
    // unmasking they read 0.
    EXPECT_EQ(v["records"]["a.txt"]["state"].get<int>() & 0xC0, 0x80);
    EXPECT_EQ(v["records"]["sous"]["state"].get<int>() & 0xC0, 0x80);
    // Masked items are still named by their paths.
    ASSERT_EQ(cli({"unmask", id, path}).status, 0);
    EXPECT_EQ(bytes("volume", file)["records"]["a.txt"]["state"].get<int>() & 0xC0, 0);
}

TEST_F(AnnotateCli, InfoOfAnItemAndOfTheVolume) {
    ASSERT_EQ(cli({"mark", "add", "Rouge"}).status, 0);
    ASSERT_EQ(cli({"mark", "set", "Rouge", id, inside + "b.jpg"}).status, 0);
    auto run = cli({"info", id, inside + "b.jpg", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    json doc = json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& [k, value] : doc.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "volume", "key", "name", "kind", "size", "type", "modified", "created",
                        "version", "volumeText", "filesText", "marks", "marksText", "comment",
                        "commentNumber", "masked", "hasMarks", "state", "flags"}));
    EXPECT_EQ(doc["marks"], json::parse("[\"Rouge\"]"));
    EXPECT_EQ(doc["marksText"], "Rouge");
    EXPECT_EQ(doc["hasMarks"], true);
    EXPECT_EQ(doc["type"], "JPG");
    // An item has an empty filesText; the volume's own info below gives "3 fichiers" there.
    EXPECT_EQ(doc["filesText"], "");

    // With no path, info describes the volume itself: kind "volume", key -1, and an extra
    // volumeInfo object.
    run = cli({"info", id, "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    doc = json::parse(run.out);
    EXPECT_EQ(doc["kind"], "volume");
    EXPECT_EQ(doc["key"], -1);
    EXPECT_EQ(doc["filesText"], "3 fichiers");
    EXPECT_EQ(doc["volumeInfo"]["category"], "aucune");
    EXPECT_EQ(doc["volumeInfo"]["modified"], "na");
    // The three scanned files are counted as 2 texts (a.txt, c.txt) and 1 picture (b.jpg).
    EXPECT_EQ(doc["volumeInfo"]["total"], 3);
    EXPECT_EQ(doc["volumeInfo"]["texts"], 2);
    EXPECT_EQ(doc["volumeInfo"]["pictures"], 1);
    // An absent path is refused with status 1.
    EXPECT_EQ(cli({"info", id, inside + "absent", "--json"}).status, 1);
}

}  // namespace
}  // namespace orvanex
