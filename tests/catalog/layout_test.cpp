/*
 * Checks how catalog files are placed and named on disk: volume file names built from a drive
 * letter or label, numbered when taken and cut to kMaxVolumeFileName; the start folder chosen from
 * environment variables; which folder entries count as volume files; and how folders are prepared
 * and compared. Lookups for taken names and variables are passed in as lambdas, so no real
 * environment is needed.
 */
#include "catalog/layout.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>

#include "test_support.h"

namespace orvanex {
namespace {

// Backs makeVolumeFileName's taken-name test with `taken`, so numbering runs without files on
// disk.
std::string nameFor(char drive, std::string_view label, const std::set<std::string>& taken = {}) {
    return makeVolumeFileName(drive, label,
                              [&](std::string_view n) { return taken.count(std::string(n)) > 0; });
}

TEST(VolumeFileName, FollowsTheLabelOverTheDriveTemplate) {
    EXPECT_EQ(nameFor('D', ""), "D_VL0001.cat");
    EXPECT_EQ(nameFor('E', ""), "E_VL0001.cat");
    EXPECT_EQ(nameFor('D', "DATA"), "DATA0001.cat");
    EXPECT_EQ(nameFor('D', "PHOTOS"), "PHOTOS01.cat");
    EXPECT_EQ(nameFor('D', "MY:DISK"), "MY-DISK1.cat");
    EXPECT_EQ(nameFor('D', "BACKUP2024"), "BACKUP2024.cat");
    EXPECT_EQ(nameFor('D', "a/b\\c*d?e\"f<g>h|i"), "A-B-C-D-E-F-G-H-I.cat");
    EXPECT_EQ(nameFor('D', "photos \xE9t\xE9"), "PHOTOS \xC9T\xC9.cat");
}

TEST(VolumeFileName, NumbersTakenNames) {
    // A taken name gets a counter after its stem: 1 first, then 2 when the 1 name is taken too.
    EXPECT_EQ(nameFor('E', "", {"E_VL0001.cat"}), "E_VL00011.cat");
    EXPECT_EQ(nameFor('D', "DATA", {"DATA0001.cat", "DATA00011.cat"}), "DATA00012.cat");
}

TEST(VolumeFileName, LongLabelsAreCutToFitTheRecord) {
    const std::string label(40, 'L');
    const std::string first = nameFor('D', label);
    // Forty characters are cut to 27, so the name with .cat is exactly kMaxVolumeFileName, 31.
    EXPECT_EQ(first, std::string(27, 'L') + ".cat");
    EXPECT_EQ(first.size(), kMaxVolumeFileName);
    // Numbered names overwrite the end of the label and keep 31 characters.
    const std::string second = nameFor('D', label, {first});
    EXPECT_EQ(second, std::string(26, 'L') + "1.cat");
    std::set<std::string> taken;
    std::string name;
    // Twelve rounds give the bare name, then counters 1 to 11; the two-digit counter overwrites
    // one more L, leaving 25.
    for (int i = 0; i <= 11; ++i) {
        name = nameFor('D', label, taken);
        EXPECT_EQ(name.size(), kMaxVolumeFileName) << name;
        taken.insert(name);
    }
    EXPECT_EQ(name, std::string(25, 'L') + "11.cat");
}

TEST(CatalogLayout, StartFolderAndRoot) {
    std::map<std::string, std::string> env;
    auto getenv = [&env](const char* name) -> const char* {
        auto it = env.find(name);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    env["HOME"] = "/home/u";
    // Precedence: ORVANEX_HOME as is, else XDG_DATA_HOME plus /Orvanex, else HOME plus
    // /.local/share/Orvanex.
    EXPECT_EQ(resolveStartFolder(getenv), "/home/u/.local/share/Orvanex");
    env["XDG_DATA_HOME"] = "/data";
    EXPECT_EQ(resolveStartFolder(getenv), "/data/Orvanex");
    env["ORVANEX_HOME"] = "/orv";
    EXPECT_EQ(resolveStartFolder(getenv), "/orv");
    EXPECT_EQ(catalogRoot("/orv", ""), "/orv/Volumes");
    EXPECT_EQ(catalogRoot("/orv", "/elsewhere/cat"), "/elsewhere/cat");
}

TEST(CatalogLayout, ThumbnailStoresAreNotVolumeCandidates) {
    EXPECT_TRUE(isCandidateVolumeFile("DATA0001.cat"));
    EXPECT_TRUE(isCandidateVolumeFile("notes"));
    EXPECT_FALSE(isCandidateVolumeFile("DATA0001.img"));
    EXPECT_FALSE(isCandidateVolumeFile("DATA0001.IMG"));
    // Names ending in .img in either case, and hidden copies with a suffix that are still being
    // written, are skipped; a leading dot alone does not exclude a name.
    EXPECT_FALSE(isCandidateVolumeFile(".DATA0001.cat.a1B2c3"));  // being written
    EXPECT_TRUE(isCandidateVolumeFile(".cache"));
}

TEST(CatalogLayout, ReportsAFolderThatCannotBeMade) {
    test::TempDir dir;
    const auto made = prepareFolder(dir.path() / "a" / "b");
    EXPECT_TRUE(made.exists && made.writable);
    test::writeFile(dir.path() / "file", {1});
    // Creating below a regular file fails and must still carry a message.
    const auto underFile = prepareFolder(dir.path() / "file" / "sub");
    EXPECT_FALSE(underFile.exists || underFile.writable);
    EXPECT_FALSE(underFile.error.empty());
    // A file where the folder should be is named as such, not "cannot create ...: Success".
    const auto onFile = prepareFolder(dir.path() / "file");
    EXPECT_FALSE(onFile.exists);
    EXPECT_EQ(onFile.error, (dir.path() / "file").string() + " is not a folder");
}

// Trailing slashes, . and .. are normalized away, but case is kept, so Volumes and volumes differ.
TEST(CatalogLayout, TheSameFolderWrittenTwoWays) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"/home/u/Volumes", "/home/u/Volumes/", true},
        {"/home/u/./Volumes", "/home/u/Volumes", true},
        {"/home/u/x/../Volumes", "/home/u/Volumes", true},
        {"/", "/", true},
        {"/home/u/Volumes", "/home/u/volumes", false},
        {"/home/u/Volumes", "/home/u", false},
    };
    for (const auto& c : cases) EXPECT_EQ(sameFolder(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(CatalogLayout, ReportsAReadOnlyFolder) {
    test::TempDir dir;
    ASSERT_TRUE(prepareFolder(dir.path() / "a" / "b").writable);
    // Permission bits do not stop root, so the read-only result could not be seen.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    ::chmod((dir.path() / "a" / "b").c_str(), 0555);
    const auto readOnly = prepareFolder(dir.path() / "a" / "b");
    EXPECT_TRUE(readOnly.exists);
    EXPECT_FALSE(readOnly.writable);
    EXPECT_FALSE(readOnly.error.empty());
    ::chmod((dir.path() / "a" / "b").c_str(), 0755);
}

}  // namespace
}  // namespace orvanex
