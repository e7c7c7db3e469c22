/*
 * Checks how a catalogued volume is found among mounted drives and how one of its items is opened
 * there. The fixture mounts two fake drives, which the drive list hands out as D: and E:. Each
 * test writes a volume file into a temporary Volumes folder, loads it into a Catalog, and calls
 * locateVolume or openItem with those drives. Dialog, FakeLauncher and Prompt stand in for the
 * user and the desktop, recording what they were asked so the tests can compare it. One test
 * instead runs the real DesktopLauncher against shell scripts put first on PATH.
 */
#include "platform/locate.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "fake_drives.h"
#include "scan_support.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Plays the drive-choice dialog: each call records "name in letter" and returns the next queued
// answer, or no value (a cancel) once the queue is empty.
struct Dialog : LocateDialog {
    std::vector<char> answers;
    std::vector<std::string> shown;
    std::optional<char> chooseDrive(const std::string& name, char letter,
                                    const std::vector<Drive>&) override {
        shown.push_back(name + " in " + letter);
        if (answers.empty()) return std::nullopt;
        const char c = answers.front();
        answers.erase(answers.begin());
        return c;
    }
};

// Records each path it is asked to open instead of starting anything; openWith records the program
// and the path joined by a space.
struct FakeLauncher : Launcher {
    std::vector<std::string> opened;
    LaunchResult open(const fs::path& f) override {
        opened.push_back(f.string());
        return LaunchResult::Opened;
    }
    bool openWith(const fs::path& program, const fs::path& f) override {
        opened.push_back(program.string() + " " + f.string());
        return true;
    }
};

// Says yes to every question and keeps the text of each error, so a test can check what the user
// would have been told.
struct Prompt : UserPrompt {
    std::vector<std::string> errors;
    bool ask(std::string_view, std::string_view) override { return true; }
    void error(std::string_view, std::string_view text) override { errors.emplace_back(text); }
};

class LocateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // D: (the stick as it was scanned) and E: (another one).
        system.list = {{"/dev/sdb1", (dir.path() / "d").string(), "STICK", "", {}},
                       {"/dev/sdc1", (dir.path() / "e").string(), "E_VL0001", "", {}}};
        drives.list();  // gives D: and E: in that order
    }
    test::TempDir dir;
    test::FakeDrives system;
    DriveLetterMap letters;
    Drives drives{system, letters};
};

TEST_F(LocateTest, FindsTheVolumeByItsLabel) {
    VolumeRecord stick;
    stick.setLabel("STICK");
    stick.setName("STICK");
    stick.setDriveNumber(5);  // scanned in E:, now in D:
    // The label STICK is found on D:, so the result is 4 even though the stored drive number 5
    // points at E:.
    EXPECT_EQ(locateVolume(stick, drives, nullptr), 4);
    // A label made from the file name is looked for without ".cat".
    VolumeRecord unlabelled;
    unlabelled.setLabel("E_VL0001.cat");
    unlabelled.setName("Sauvegarde");
    unlabelled.setDriveNumber(30);  // no such drive: C: and on
    // There is no drive 30, so the search goes by label: "E_VL0001.cat" loses ".cat", matches E:,
    // and gives 5.
    EXPECT_EQ(locateVolume(unlabelled, drives, nullptr), 5);
    // The name differs from the label, so the label, without ".cat", follows the name in
    // parentheses; for STICK, where name and label are equal, the name stands alone.
    EXPECT_EQ(locateDisplayName(unlabelled), "Sauvegarde (E_VL0001)");
    EXPECT_EQ(locateDisplayName(stick), "STICK");
    // A name Windows-1252 cannot hold beside a label it can: each decoded on its own.
    unlabelled.setName(toStoredText("写真"));
    unlabelled.setLabel("\xC9T\xC9");
    EXPECT_EQ(locateDisplayName(unlabelled), "写真 (ÉTÉ)");
}

TEST_F(LocateTest, AsksUntilTheRightDriveOrCancel) {
    VolumeRecord missing;
    missing.setLabel("ABSENT");
    missing.setName("ABSENT");
    missing.setDriveNumber(4);
    Dialog dialog;
    // No drive holds ABSENT, so the dialog is shown once for the stored drive D:; with no queued
    // answer the result is no value.
    EXPECT_EQ(locateVolume(missing, drives, &dialog), std::nullopt);
    EXPECT_EQ(dialog.shown, (std::vector<std::string>{"ABSENT in D"}));
    // The user puts the volume in E: and says so after a wrong choice.
    dialog.answers = {'D', 'E'};
    // E: now carries the label in lower case. The answer D: does not give a result, since its
    // label is STICK, and the next answer, E:, gives 5.
    system.list[1].label = "absent";
    EXPECT_EQ(locateVolume(missing, drives, &dialog), 5);
}

TEST_F(LocateTest, OpensAnItemOnTheRealVolume) {
    const fs::path root = dir.path() / "Volumes";
    fs::create_directories(root);
    fs::create_directories(dir.path() / "e" / "docs");
    test::writeFile(dir.path() / "e" / "docs" / "\xC3\xA9t\xC3\xA9.txt", {'x'});
    VolumeRecord v;
    v.setIdentifier(42);
    v.setLabel("E_VL0001.cat");
    v.setDriveNumber(4);  // scanned in D:, now in E:
    RecordsBlockBuilder records;
    NewItem folder;
    folder.kind = kKindFolder;
    folder.name = "docs";
    records.append(folder);
    NewItem file;
    file.level = 2;
    file.name = "\xE9t\xE9.txt";  // stored text
    records.append(file);
    RecordList comments;
    // The volume is written as scanned in 'D', so catalog paths use that letter even though its
    // label is now found on E:.
    ASSERT_TRUE(writeNewVolumeFile(root, 'D', v, records, comments).ok);
    Prompt prompt;
    FixedAnswerPrompt quiet(false);
    test::NoTrash trash;
    Catalog catalog(quiet, trash);
    ASSERT_TRUE(catalog.load(root));
    FakeLauncher launcher;
    Settings settings;
    // Entry 1 of the open-with list: passing 1 to openItem starts this program, while -1 uses the
    // launcher's plain open.
    settings.openWith[1] = "/usr/bin/editeur";

    auto reader = catalog.openVolume(42);
    ASSERT_TRUE(reader);
    // The catalog path keeps the name as stored and the letter of the scan. The launcher below is
    // given the UTF-8 path on the drive where the volume is now.
    EXPECT_EQ(itemCatalogPath(*reader, 24), "D:\\docs\\\xE9t\xE9.txt");
    EXPECT_EQ(openItem(catalog, 42, 24, -1, settings, drives, launcher, prompt, nullptr),
              OpenResult::Opened);
    EXPECT_EQ(openItem(catalog, 42, 24, 1, settings, drives, launcher, prompt, nullptr),
              OpenResult::Opened);
    const std::string real = (dir.path() / "e" / "docs" / "\xC3\xA9t\xC3\xA9.txt").string();
    EXPECT_EQ(launcher.opened, (std::vector<std::string>{real, "/usr/bin/editeur " + real}));

    fs::remove(real);
    // With the file gone nothing reaches the launcher, and the reason goes to the prompt's error
    // list.
    EXPECT_EQ(openItem(catalog, 42, 24, -1, settings, drives, launcher, prompt, nullptr),
              OpenResult::NotFound);
    EXPECT_EQ(prompt.errors,
              (std::vector<std::string>{
                  "Le chemin d'accès de l'élément à ouvrir n'existe pas sur le volume."}));
}

// The real launchers, with stand-ins for xdg-open and a program that write down the path
// they were given: names that are not Windows-1252, or not even UTF-8, reach them as the
// bytes of the file on the disk.
TEST_F(LocateTest, TheDesktopGetsTheFilesOwnBytes) {
    const fs::path bin = dir.path() / "bin";
    fs::create_directories(bin);
    for (const char* tool : {"xdg-open", "programme"}) {
        test::writeTextFile(
            bin / tool, "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.got\"\n");
        fs::permissions(bin / tool, fs::perms::owner_all);
    }
    // The scripts' folder goes first on PATH so that xdg-open and the program are found there; the
    // old PATH is put back at the end.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    const fs::path root = dir.path() / "Volumes";
    fs::create_directories(root);
    const std::string names[] = {"emoji \xF0\x9F\x8E\x89.png", "bad\xFF\xFE.txt",
                                 "\xC3\xA9t\xC3\xA9.txt"};
    VolumeRecord v;
    v.setIdentifier(7);
    v.setLabel("STICK");
    v.setDriveNumber(4);
    RecordsBlockBuilder records;
    NewItem folder;
    folder.kind = kKindFolder;
    folder.name = toStoredText("日本");
    records.append(folder);
    std::vector<int32_t> keys;
    for (const std::string& n : names) {
        // The size of the records block just before a file is appended is kept as that file's key
        // for openItem.
        keys.push_back(records.records().size());
        test::writeTextFile(dir.path() / "d" / "日本" / n, "x");
        NewItem file;
        file.level = 2;
        file.name = toStoredText(n);
        records.append(file);
    }
    RecordList comments;
    ASSERT_TRUE(writeNewVolumeFile(root, 'D', v, records, comments).ok);
    Prompt prompt;
    FixedAnswerPrompt quiet(false);
    test::NoTrash trash;
    Catalog catalog(quiet, trash);
    ASSERT_TRUE(catalog.load(root));
    DesktopLauncher launcher;
    Settings settings;
    settings.openWith[0] = toStoredText((bin / "programme").string());

    for (size_t i = 0; i < std::size(names); ++i) {
        const std::string real = (dir.path() / "d" / "日本" / names[i]).string();
        // Old notes are removed so that each round reads only what its own opens wrote.
        fs::remove(bin / "xdg-open.got");
        fs::remove(bin / "programme.got");
        EXPECT_EQ(openItem(catalog, 7, keys[i], -1, settings, drives, launcher, prompt, nullptr),
                  OpenResult::Opened);
        const std::vector<uint8_t> opened = test::readFile(bin / "xdg-open.got");
        EXPECT_EQ(std::string(opened.begin(), opened.end()), real);
        // A chosen program is started detached: its note comes when it has run.
        EXPECT_EQ(openItem(catalog, 7, keys[i], 0, settings, drives, launcher, prompt, nullptr),
                  OpenResult::Opened);
        // Waits up to 500 rounds of 10 ms, five seconds in all, for the detached program's note.
        for (int wait = 0; wait < 500 && !fs::exists(bin / "programme.got"); ++wait)
            ::usleep(10000);
        const std::vector<uint8_t> given = test::readFile(bin / "programme.got");
        EXPECT_EQ(std::string(given.begin(), given.end()), real);
    }
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_TRUE(prompt.errors.empty());
}

TEST_F(LocateTest, AnEntryOfAnArchiveOpensTheArchive) {
    const fs::path root = dir.path() / "Volumes";
    fs::create_directories(root);
    fs::create_directories(dir.path() / "d" / "docs");
    test::writeFile(dir.path() / "d" / "docs" / "photos.zip", {'P', 'K'});
    VolumeRecord v;
    v.setIdentifier(7);
    v.setLabel("STICK");
    v.setDriveNumber(4);
    RecordsBlockBuilder records;
    // The levels give the nesting: docs holds photos.zip, which holds the folder 2024, which holds
    // plage.jpg. The kinds mark the archive and what lies inside it.
    const struct {
        uint8_t level, kind;
        const char* name;
    } items[] = {{1, kKindFolder, "docs"},
                 {2, kKindArchive, "photos.zip"},
                 {3, kKindFolder, "2024"},
                 {4, kKindDocument, "plage.jpg"}};
    for (const auto& i : items) {
        NewItem item;
        item.level = i.level;
        item.kind = i.kind;
        item.name = i.name;
        records.append(item);
    }
    RecordList comments;
    ASSERT_TRUE(writeNewVolumeFile(root, 'D', v, records, comments).ok);
    FixedAnswerPrompt quiet(false);
    test::NoTrash trash;
    Catalog catalog(quiet, trash);
    ASSERT_TRUE(catalog.load(root));
    auto reader = catalog.openVolume(7);
    ASSERT_TRUE(reader);
    std::map<std::string, int32_t> keys;
    // Maps each item's display name to the reader's cursor at that item, the key that
    // itemCatalogPath and openItem take.
    forEachItem(*reader, [&keys](VolumeReader& r) {
        ItemInfo info;
        if (decodeItemInfo(r, info)) keys[info.displayName()] = r.cursor();
        return true;
    });
    // Every item inside the archive resolves to the archive's own path, as the archive itself
    // does.
    for (const char* inside : {"photos.zip", "2024", "plage.jpg"})
        EXPECT_EQ(itemCatalogPath(*reader, keys[inside]), "D:\\docs\\photos.zip") << inside;
    // Opened where it is, without asking for the volume.
    FakeLauncher launcher;
    Prompt prompt;
    Dialog dialog;
    EXPECT_EQ(
        openItem(catalog, 7, keys["plage.jpg"], -1, Settings{}, drives, launcher, prompt, &dialog),
        OpenResult::Opened);
    EXPECT_EQ(launcher.opened,
              std::vector<std::string>{(dir.path() / "d" / "docs" / "photos.zip").string()});
    // The label STICK is found on D:, the stored drive, so the dialog is never shown.
    EXPECT_TRUE(dialog.shown.empty());
    EXPECT_TRUE(prompt.errors.empty());
}

}  // namespace
}  // namespace orvanex
