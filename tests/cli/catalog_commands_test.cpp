// The catalog commands run as a user runs them, on a catalog of their own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/version.h"
#include "catalog/volume_file.h"
#include "organisation/marks.h"
#include "organisation/store_bytes.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Each test gets a catalog folder "Volumes" under a temporary home, holding three volume files
// written through the library. Identifiers 10, 20 and 30 double as file counts, one volume sits at
// the root and two sit under Photos.
class CatalogCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("ORVANEX_HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
        root = dir.path() / "Volumes";
        // An empty category is the catalog root itself, since root / "" is root.
        for (auto [category, label, id] :
             {std::tuple{"", "DISQUE", 10}, {"Photos", "DATA", 20}, {"Photos", "DATA2", 30}}) {
            fs::create_directories(root / category);
            VolumeRecord v;
            v.setIdentifier(id);
            v.setLabel(label);
            v.setFileCount(uint32_t(id));
            RecordsBlockBuilder records;
            RecordList comments;
            ASSERT_TRUE(writeNewVolumeFile(root / category, 'D', v, records, comments).ok);
        }
    }
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    // volumes() parses the --json listing. volume(id) returns the matching entry, or a null json
    // when the id is not listed.
    nlohmann::json volumes() { return nlohmann::json::parse(cli({"volumes", "--json"}).out); }
    nlohmann::json volume(int id) {
        for (const auto& v : volumes())
            if (v["id"] == id) return v;
        return {};
    }

    test::TempDir dir;
    fs::path root;
};

TEST_F(CatalogCommands, ListsVolumesAndCategories) {
    const auto v = volumes();
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[0]["id"], 10);  // the root's volume, then the category's, by file name
    EXPECT_EQ(v[0]["category"], "");
    EXPECT_EQ(v[0]["files"], 10);
    EXPECT_EQ(v[1]["id"], 20);
    EXPECT_EQ(v[1]["category"], "Photos");
    EXPECT_EQ(v[1]["name"], "DATA");
    // Only Photos is listed: the root is not a category.
    EXPECT_EQ(cli({"categories"}).out, "Photos\n");
    // Another catalog, named on the command line.
    fs::create_directories(dir.path() / "other");
    // An empty catalog folder lists nothing and prints no header.
    EXPECT_EQ(cli({"--catalog", (dir.path() / "other").string(), "volumes"}).out, "");
}

TEST_F(CatalogCommands, OnlyTheDefaultCatalogIsMadeWhenMissing) {
    const fs::path unplugged = dir.path() / "usb" / "Catalogue";
    // A catalog named on the command line that does not exist is refused with status 1 and named
    // on stderr. It is never created.
    const auto missing = cli({"--catalog", unplugged.string(), "volumes"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(unplugged.string() + " does not exist"), std::string::npos)
        << missing.err;
    EXPECT_FALSE(fs::exists(unplugged));
    // The same from the settings.
    test::writeTextFile(dir.path() / "config" / "Quillmoor" / "Orvanex.reg",
                        "Windows Registry Editor Version 5.00\r\n\r\n"
                        "[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Analyse]\r\n"
                        "\"CatalogPath\"=\"" +
                            unplugged.string() + "\"\r\n");
    EXPECT_EQ(cli({"categories"}).status, 1);
    EXPECT_EQ(cli({"ls", "DATA"}).status, 1);
    EXPECT_FALSE(fs::exists(unplugged));
    // A file is not a folder: said so, and the catalog cannot be read.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"volumes"}, {"ls", "DATA"}, {"scan", dir.path().string()}}) {
        std::vector<std::string> args = {"--catalog", "/etc/passwd"};
        args.insert(args.end(), command.begin(), command.end());
        const auto onFile = cli(args);
        EXPECT_EQ(onFile.status, 2) << command[0];
        EXPECT_EQ(onFile.err, "orvanex-cli: /etc/passwd is not a folder\n") << command[0];
    }
    // The default catalog is made silently.
    fs::remove_all(root);
    fs::remove(dir.path() / "config" / "Quillmoor" / "Orvanex.reg");
    const auto fresh = cli({"volumes"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.err, "");
    EXPECT_TRUE(fs::is_directory(root));
}

TEST_F(CatalogCommands, ASettingsFileThatCannotBeReadIsKeptAsideAndSaid) {
    const fs::path settings = dir.path() / "config" / "Quillmoor" / "Orvanex.reg";
    // Unreadable settings do not stop the command. The file is moved to Orvanex.reg.bad with one
    // stderr line, and the next run is silent because the file is gone.
    test::writeTextFile(settings, "\x89PNG\r\n\x1a\n not settings");
    const auto run = cli({"volumes"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("Orvanex.reg.bad"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    EXPECT_TRUE(fs::exists(dir.path() / "config" / "Quillmoor" / "Orvanex.reg.bad"));
    EXPECT_EQ(cli({"volumes"}).err, "");  // said once
}

TEST_F(CatalogCommands, CountsAndVersionSpeakAsTheWindowDoes) {
    // One file takes the singular.
    VolumeRecord one;
    one.setIdentifier(40);
    one.setLabel("UN");
    one.setFileCount(1);
    RecordsBlockBuilder records;
    RecordList comments;
    // A fourth volume with a file count of 1 is added at the root.
    ASSERT_TRUE(writeNewVolumeFile(root, 'D', one, records, comments).ok);
    const std::string list = cli({"volumes"}).out;
    // Listing columns are tab-separated, with a singular count for one file and a plural one for
    // twenty.
    EXPECT_NE(list.find("\tUN\tUN\t1 fichier\t"), std::string::npos) << list;
    EXPECT_NE(list.find("\t20 fichiers\t"), std::string::npos) << list;
    // The version is the build's, the one the About box shows.
    EXPECT_EQ(cli({"--version"}).out, "orvanex-cli " + std::string(kVersion) + "\n");
}

TEST_F(CatalogCommands, ChangesVolumesByIdentifierOrName) {
    // Volume names are matched ignoring case ("data" finds DATA). Renaming changes the listed name
    // but not the file name, which is still DATA0001.cat after the move.
    ASSERT_EQ(cli({"rename", "data", "Vacances \xC3\xA9t\xC3\xA9"}).status, 0);
    ASSERT_EQ(cli({"category", "add", "Archives/2024"}).status, 0);
    // Adding "Archives/2024" also makes its parent Archives.
    EXPECT_EQ(cli({"categories"}).out, "Archives/2024\nArchives\nPhotos\n");
    ASSERT_EQ(cli({"mv", "vacances \xC3\xA9t\xC3\xA9", "Archives/2024"}).status, 0);
    EXPECT_TRUE(fs::exists(root / "Archives" / "2024" / "DATA0001.cat"));
    EXPECT_EQ(volume(20)["name"], "Vacances \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(volume(20)["category"], "Archives/2024");
    EXPECT_EQ(cli({"mv", "30", "../../etc"}).status, 1);  // no such category, never outside
    EXPECT_EQ(cli({"rm", "nothing"}).status, 1);
    // --delete also removes the volume file from disk.
    ASSERT_EQ(cli({"rm", "30", "--delete"}).status, 0);
    EXPECT_FALSE(fs::exists(root / "Photos" / "DATA2001.cat"));
    ASSERT_EQ(cli({"category", "rename", "Archives", "Anciens"}).status, 0);
    // Renaming a parent category carries the new name into the category path of each volume below
    // it.
    EXPECT_EQ(volume(20)["category"], "Anciens/2024");
    // Removing Anciens with --delete takes volume 20 with it, leaving only volume 10. A second
    // removal finds nothing and exits 1.
    ASSERT_EQ(cli({"category", "rm", "Anciens", "--delete"}).status, 0);
    EXPECT_EQ(volumes().size(), 1u);
    EXPECT_EQ(cli({"category", "rm", "Anciens"}).status, 1);
}

TEST_F(CatalogCommands, RefusalsSayWhy) {
    // A category that exists already, made here or by hand.
    ASSERT_EQ(cli({"category", "add", "Archives"}).status, 0);
    fs::create_directories(root / "Manuelle");
    for (const char* name : {"Archives", "Photos", "Manuelle"}) {
        const auto again = cli({"category", "add", name});
        EXPECT_EQ(again.status, 1) << name;
        EXPECT_NE(again.err.find("already exists"), std::string::npos) << name << again.err;
    }

    // A catalog the user may not write: the volume file cannot be rewritten. Root writes
    // everywhere, so the command then runs as "nobody".
    ::chmod(dir.path().c_str(), 0755);
    ::chmod(root.c_str(), 0555);
    std::vector<std::string> args = {ORVANEX_CLI, "rename", "DISQUE", "Autre"};
    // Root ignores permission bits, so under root the CLI is run through setpriv as user and group
    // 65534.
    if (::geteuid() == 0)
        args.insert(args.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    const auto rename = test::runProgram(args, dir.path());
    ::chmod(root.c_str(), 0755);
    // The refusal exits 2, naming the volume and the system error, and the volume keeps its name.
    EXPECT_EQ(rename.status, 2);
    EXPECT_NE(rename.err.find("cannot rename the volume DISQUE: cannot create a file beside"),
              std::string::npos)
        << rename.err;
    EXPECT_NE(rename.err.find("Permission denied"), std::string::npos) << rename.err;
    EXPECT_EQ(volume(10)["name"], "DISQUE");
}

TEST_F(CatalogCommands, CategoryNewMoveAndListAsTheEditorDoes) {
    // With no parent, the default name is used. An empty parent is also the root, where that name
    // now exists, so it gets the suffix " 1". Under Photos the plain name is free again.
    EXPECT_EQ(cli({"category", "new"}).out, "Nouvelle catégorie\n");
    EXPECT_EQ(cli({"category", "new", ""}).out, "Nouvelle catégorie 1\n");
    EXPECT_EQ(cli({"category", "new", "Photos"}).out, "Photos/Nouvelle catégorie\n");
    // The move prints the category's new path, removes Photos from the root and updates the
    // category of volume 20.
    const auto moved = cli({"category", "mv", "Photos", "Nouvelle catégorie"});
    EXPECT_EQ(moved.status, 0) << moved.err;
    EXPECT_EQ(moved.out, "Nouvelle catégorie/Photos\n");
    EXPECT_FALSE(fs::exists(root / "Photos"));
    EXPECT_EQ(volume(20)["category"], "Nouvelle catégorie/Photos");

    const auto listed = cli({"category", "ls", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto doc = nlohmann::json::parse(listed.out);
    // The count covers every level: 3 volumes and the four categories made so far. rows holds only
    // the root's direct contents, two categories and then the volume.
    EXPECT_EQ(doc["info"]["count"], "3 volume(s) - 4 sous-catégorie(s)");
    ASSERT_EQ(doc["rows"].size(), 3u);
    EXPECT_EQ(doc["rows"][0]["kind"], "category");
    EXPECT_EQ(doc["rows"][0]["name"], "Nouvelle catégorie");
    const auto& v = doc["rows"][2];
    EXPECT_EQ(v["kind"], "volume");
    EXPECT_EQ(v["name"], "Disque");
    // Written as "DISQUE", the volume is listed with only its first letter capitalised, both as
    // name and as label.
    EXPECT_EQ(v["label"], "Disque");
    EXPECT_EQ(v["files"], 10);
    EXPECT_EQ(v["used"], "0 K");
    EXPECT_EQ(v["marked"], false);
    const auto inside =
        nlohmann::json::parse(cli({"category", "ls", "Nouvelle catégorie/Photos", "--json"}).out);
    EXPECT_EQ(inside["rows"].size(), 3u);  // its new category, then DATA and DATA2
}

TEST_F(CatalogCommands, CategoryMoveRefusalsChangeNothing) {
    ASSERT_EQ(cli({"category", "new", "Photos"}).status, 0);
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string said;
    };
    // Each case gives a status and a fragment expected on stderr. The usage case checks only its
    // status, since an empty fragment is always found.
    const std::vector<Case> cases = {
        {{"category", "mv", "Photos", "Photos/Nouvelle catégorie"},
         1,
         "sous-catégorie de la source"},
        {{"category", "mv", "Photos", "Photos"}, 1, "identique"},
        {{"category", "mv", "Absente", ""}, 1, "no category Absente"},
        {{"category", "mv", "Photos", "Absente"}, 1, "no category Absente"},
        {{"category", "ls", "Absente"}, 1, "no category Absente"},
        {{"category", "mv", "Photos"}, 64, ""},
    };
    for (const Case& c : cases) {
        const auto run = cli(c.args);
        EXPECT_EQ(run.status, c.status) << c.args[2];
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // After every refusal, volume 20 and the new sub-category are still where they were.
    EXPECT_EQ(volume(20)["category"], "Photos");
    EXPECT_TRUE(fs::is_directory(root / "Photos" / "Nouvelle catégorie"));
    // A name the target holds already, in another case.
    fs::create_directories(root / "Autre" / "PHOTOS");
    const auto clash = cli({"category", "mv", "Photos", "Autre"});
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(clash.err.find("Impossible de déplacer la catégorie"), std::string::npos);
    EXPECT_EQ(volume(20)["category"], "Photos");
}

TEST_F(CatalogCommands, AVolumeFileKeepsItsPermissionsWhenRewritten) {
    // The root volume file is named DISQUE01.cat. Renaming rewrites it, and its 0640 mode must
    // survive the rewrite.
    const fs::path file = root / "DISQUE01.cat";
    ASSERT_TRUE(fs::exists(file));
    ::chmod(file.c_str(), 0640);
    ASSERT_EQ(cli({"rename", "DISQUE", "Autre"}).status, 0);
    EXPECT_EQ(volume(10)["name"], "Autre");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(CatalogCommands, UsageErrorsExit64WithTheUsage) {
    // Each case, the empty command line included, must exit 64 and print a usage text on stderr.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"nothing"},
        {"scan"},
        {"scan", "/tmp", "--replace", "maybe"},
        {"volumes", "--bogus"},
        {"category", "add"},
        {"rename", "only-one"},
    };
    for (const auto& args : cases) {
        const auto run = cli(args);
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(run.status, 64) << line << run.err;
        EXPECT_NE(run.err.find("Usage:"), std::string::npos) << line << run.err;
    }
    // The usage shown is the command's own.
    EXPECT_NE(cli({"scan"}).err.find("--replace"), std::string::npos);
    EXPECT_EQ(cli({"--help"}).status, 0);
}

TEST_F(CatalogCommands, ShowsTheMarkTree) {
    // The marks file is written through the library: Photos is mark 1, Mer is mark 2 under it, and
    // mark 2 links volume 20 itself (key -1).
    MarkStore marks;
    marks.create("Photos", 0);
    marks.create("Mer", 1);
    marks.addLink(20, -1, 2);
    ASSERT_TRUE(marks.save(root / "Orvanex.mark"));
    // Photos has no link of its own yet shows 1, so each count includes the links of the marks
    // below it.
    EXPECT_EQ(cli({"marks"}).out, "Photos (1)\n  Mer (1)\n");
    // Deleting a volume takes its links away.
    ASSERT_EQ(cli({"rm", "20", "--delete"}).status, 0);
    // Deleting volume 20 removes its links but keeps the marks.
    EXPECT_EQ(cli({"marks"}).out, "Photos (0)\n  Mer (0)\n");
}

// A marks file that does not read whole is said (exit 2), never printed as a shorter tree
// or an endless one, and commands that change the catalog leave it as it was.
TEST_F(CatalogCommands, DamagedMarksAreSaidAndKept) {
    const fs::path file = root / "Orvanex.mark";
    // The same tree and link as in ShowsTheMarkTree are written as raw bytes, so the listing
    // matches that test's.
    test::writeFile(file, test::marksFileBytes({{1, 0, "Photos"}, {2, 1, "Mer"}}, {{20, -1, 2}}));
    const auto good = cli({"marks"});
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "Photos (1)\n  Mer (1)\n");

    // Each damaged file must exit 2, print nothing on stdout and name the file on stderr.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"garbage", {'n', 'o', 't', ' ', 'm', 'a', 'r', 'k', 's'}},
        {"cut short", {'O', 'R', 'V', '4', 'M', 'a', 'r', 'K', 0, 0, 0}},
        {"identifiers repeated", test::marksFileBytes({{1, 0, "A"}, {1, 0, "A"}, {1, 0, "A"}}, {})},
        {"mark 0 under 0", test::marksFileBytes({{0, 0, "Zero"}}, {{20, -1, 0}})},
    };
    for (const auto& c : cases) {
        test::writeFile(file, c.bytes);
        const auto marks = cli({"marks"});
        EXPECT_EQ(marks.status, 2) << c.what;
        EXPECT_EQ(marks.out, "") << c.what;
        EXPECT_NE(marks.err.find(file.string()), std::string::npos) << c.what << marks.err;
    }
    // The volume goes; the marks file, which could not be read, stays untouched.
    ASSERT_EQ(cli({"rm", "--delete", "DATA2"}).status, 0);
    EXPECT_EQ(test::readFile(file), cases[3].bytes);
    ASSERT_EQ(volumes().size(), 2u);
}

}  // namespace
}  // namespace orvanex
