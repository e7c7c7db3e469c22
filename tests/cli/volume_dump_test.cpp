// The inspect command run as a user runs it: the real program on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "catalog/volume_file.h"
#include "test_support.h"

namespace orvanex {
namespace {

// Runs the program with its path in front of the arguments, in the temporary folder.
test::ProgramRun runCli(std::vector<std::string> args, const test::TempDir& dir) {
    args.insert(args.begin(), ORVANEX_CLI);
    return test::runProgram(args, dir.path());
}

// Builds a volume with a folder DCIM, a photo at level 2 and two comments, and writes it with
// writeNewVolumeFile; a failed write is recorded as a test failure and the path is returned
// anyway.
std::filesystem::path writeSample(const test::TempDir& dir) {
    VolumeRecord volume;
    volume.setIdentifier(1700000000);
    volume.setLabel("PHOTOS");
    volume.setName("Vacances \xE9t\xE9");  // Windows-1252 as stored
    volume.setDriveNumber(5);
    volume.setFileCount(1);
    // inspect echoes the photo's number 2 as its comment and lists both comments appended below.
    volume.setCommentNumber(1);
    RecordsBlockBuilder records;
    NewItem folder;
    folder.kind = kKindFolder;
    folder.name = "DCIM";
    records.append(folder);
    NewItem photo;
    photo.kind = kKindDocument;
    photo.level = 2;
    photo.size = 123456;
    photo.name = "IMG_0001.JPG";
    // The type is derived from the name, which inspect later shows as JPG.
    photo.type = TypeCode::fromName(photo.name);
    // inspect must print this day value as 2024-03-01.
    photo.modified = 24106 + 19783;
    photo.commentNumber = 2;
    records.append(photo);
    RecordList comments;
    // The second argument is one more than the text's byte count in both calls: 20 + 1 and 12 + 1.
    comments.append("Le disque des photos", 21);
    comments.append("Plage \xE0 midi", 13);
    // inspect reports the file name as PHOTOS01.cat, built from the label.
    const WrittenVolume written = writeNewVolumeFile(dir.path(), 'E', volume, records, comments);
    EXPECT_TRUE(written.ok) << written.error;
    return written.path;
}

TEST(InspectCommand, PrintsEveryPartAsJson) {
    test::TempDir dir;
    const auto path = writeSample(dir);
    const auto run = runCli({"inspect", "--json", path.string()}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_EQ(doc["header"]["magic"], "OX40");
    // The Windows-1252 name stored above comes out as UTF-8 in the JSON.
    EXPECT_EQ(doc["volume"]["name"], "Vacances \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(doc["volume"]["file"], "PHOTOS01.cat");
    EXPECT_EQ(doc["volume"]["identifier"], 1700000000);
    ASSERT_EQ(doc["records"].size(), 2u);
    const auto& photo = doc["records"][1];
    EXPECT_EQ(photo["key"], 24);
    EXPECT_EQ(photo["level"], 2);
    EXPECT_EQ(photo["kind"], "document");
    EXPECT_EQ(photo["size"], 123456);
    EXPECT_EQ(photo["type"], "JPG");
    EXPECT_EQ(photo["modified"], "2024-03-01");
    EXPECT_EQ(photo["comment"], 2);
    EXPECT_EQ(doc["records"][0]["count"], 1);
    ASSERT_EQ(doc["comments"].size(), 2u);
    EXPECT_EQ(doc["comments"][1]["text"], "Plage \xC3\xA0 midi");
}

TEST(InspectCommand, PrintsReadableText) {
    test::TempDir dir;
    const auto path = writeSample(dir);
    const auto run = runCli({"inspect", path.string()}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // Each piece must appear somewhere in the text output: the magic, both names, the volume
    // comment, the size and the date.
    for (const char* expected :
         {"OX40 0001", "IMG_0001.JPG", "DCIM", "Le disque des photos", "123456", "2024-03-01"})
        EXPECT_NE(run.out.find(expected), std::string::npos) << expected;
}

// The output is written record by record as the walk goes; its bytes are those the whole
// document printed at once gave, kept beside the script that makes the volumes (python,
// not our writer): every kind, nesting, dates, comments, Windows-1252 names, names behind
// the UTF-8 marker (one not valid UTF-8), control characters, no records at all.
TEST(InspectCommand, PrintsTheSameBytesAsTheWholeDocumentDid) {
    test::TempDir dir;
    const std::filesystem::path data = std::filesystem::path(ORVANEX_TEST_DATA) / "dump";
    // The script writes rich.cat and empty.cat into the temporary folder; the expected .json and
    // .txt files sit beside it in the test data.
    const auto made = test::runProgram(
        {"python3", (data / "make_volumes.py").string(), dir.path().string()}, dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    for (const char* name : {"rich", "empty"}) {
        const std::string file = (dir.path() / (std::string(name) + ".cat")).string();
        const auto json = runCli({"inspect", "--json", file}, dir);
        ASSERT_EQ(json.status, 0) << json.err;
        const std::vector<uint8_t> expectedJson =
            test::readFile(data / (std::string(name) + ".json"));
        // Compared byte for byte, so any change in spacing, order or escaping fails.
        EXPECT_EQ(json.out, std::string(expectedJson.begin(), expectedJson.end())) << name;
        const auto text = runCli({"inspect", file}, dir);
        ASSERT_EQ(text.status, 0) << text.err;
        const std::vector<uint8_t> expectedText =
            test::readFile(data / (std::string(name) + ".txt"));
        EXPECT_EQ(text.out, std::string(expectedText.begin(), expectedText.end())) << name;
    }
}

TEST(InspectCommand, DamagedOrForeignFilesGiveOneLineAndExitCode2) {
    test::TempDir dir;
    const auto path = writeSample(dir);
    std::vector<uint8_t> bytes = test::readFile(path);
    const auto cut = dir.path() / "cut.cat";
    // A file cut to 700 bytes, 2000 bytes of x, and a missing file each give exit 2, no stdout and
    // a single stderr line.
    test::writeFile(cut, {bytes.begin(), bytes.begin() + 700});
    const auto foreign = dir.path() / "foreign.cat";
    test::writeFile(foreign, std::vector<uint8_t>(2000, 'x'));
    for (const auto& file : {cut, foreign, dir.path() / "missing.cat"}) {
        const auto run = runCli({"inspect", file.string()}, dir);
        EXPECT_EQ(run.status, 2) << file;
        EXPECT_TRUE(run.out.empty());
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

}  // namespace
}  // namespace orvanex
