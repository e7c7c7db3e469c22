/*
 * Tests the crash marker that a scan leaves behind, and the recovery that follows from it. The
 * marker's path comes from the user's environment. It is read once and deleted. The volume
 * identifier and item key it holds lead to one message, which may offer to mask a picture. The
 * fixture writes two volume files that differ only in identifier, label and drive type, loads them
 * into a Catalog, and checks the picture's state by reading the item at key 24.
 */
#include "scanner/crash_recovery.h"

#include <gtest/gtest.h>

#include "catalog/byte_order.h"
#include "catalog/volume_file.h"
#include "scan_support.h"
#include "scanner/drives.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Keeps the text of every question and every error it is given, and answers each question with
// `answer`. Tests can then count the messages and choose the yes or no branch.
struct Prompt : UserPrompt {
    bool answer = true;
    std::vector<std::string> shown;
    bool ask(std::string_view, std::string_view text) override {
        shown.emplace_back(text);
        return answer;
    }
    void error(std::string_view, std::string_view text) override { shown.emplace_back(text); }
};

class CrashRecovery : public ::testing::Test {
  protected:
    // Volume 10 is a removable drive labelled PHOTOS and volume 20 is a folder labelled Vacances.
    // Both hold the folder "dcim" and a picture one level below it, whose stored name the message
    // shows decoded as "abimé.jpg".
    void SetUp() override {
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        for (auto [id, type] : {std::pair{10, kDriveRemovable}, {20, kDriveFolder}}) {
            VolumeRecord v;
            v.setIdentifier(id);
            v.setLabel(id == 10 ? "PHOTOS" : "Vacances");
            v.setDriveType(type);
            RecordsBlockBuilder records;
            NewItem folder;
            folder.kind = kKindFolder;
            folder.name = "dcim";
            records.append(folder);
            NewItem picture;
            picture.level = 2;
            picture.name =
                "abim\xE9"
                ".jpg";
            records.append(picture);
            ASSERT_TRUE(writeNewVolumeFile(root, 'D', v, records, RecordList()).ok);
        }
        catalog.load(root);
        marker = dir.path() / "state" / "Orvanex" / "Orvanex.error";
    }
    // Key 24 is where the picture's record starts, the same key the recovery tests pass in the
    // marker.
    bool pictureMasked(int32_t id) {
        auto reader = catalog.openVolume(id);
        ItemInfo info;
        return reader && reader->seek(24) && decodeItemInfo(*reader, info) && info.masked();
    }
    test::TempDir dir;
    fs::path root, marker;
    Prompt prompt;
    test::NoTrash trash;
    Catalog catalog{prompt, trash};
};

TEST_F(CrashRecovery, TheMarkerIsPerUserAndReadOnce) {
    std::map<std::string, std::string> env = {{"HOME", "/home/u"}};
    // Replaces the process environment with the map. The path is built from HOME until
    // XDG_STATE_HOME is set, and from XDG_STATE_HOME after that.
    auto getenv = [&env](const char* n) -> const char* {
        auto it = env.find(n);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(errorMarkerPath(getenv), "/home/u/.local/state/Orvanex/Orvanex.error");
    env["XDG_STATE_HOME"] = "/st";
    EXPECT_EQ(errorMarkerPath(getenv), "/st/Orvanex/Orvanex.error");

    // The marker holds volume 10, item key 24 and pass values 1, 2, 3. The file has a fixed size,
    // and the volume identifier is stored little-endian at byte 8.
    ASSERT_TRUE(writeErrorMarker(marker, {10, 24, {1, 2, 3}}));
    const std::vector<uint8_t> bytes = test::readFile(marker);
    ASSERT_EQ(bytes.size(), 592u);
    EXPECT_EQ(loadLE32(&bytes[4]), 0x496D5363u);
    EXPECT_EQ(loadLE32(&bytes[8]), 10u);
    const auto m = takeErrorMarker(marker);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->itemKey, 24);
    EXPECT_EQ(m->pass[2], 3u);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_FALSE(takeErrorMarker(marker));

    // Changing one byte of the value checked at byte 4 makes the marker rejected, but it is still
    // deleted.
    std::vector<uint8_t> foreign = bytes;
    foreign[4] = 0;
    test::writeFile(marker, foreign);
    EXPECT_FALSE(takeErrorMarker(marker));
    EXPECT_FALSE(fs::exists(marker));  // read, not ours: gone
}

TEST_F(CrashRecovery, OffersToMaskTheDamagedPicture) {
    recoverFromMarker({10, 24, {}}, catalog, prompt);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(
        prompt.shown[0],
        "Un problème est survenu lors de la dernière analyse.\nL'image \"abimé.jpg\" du volume "
        "\"PHOTOS\" semble endommagée.\nVous devriez la masquer puis relancer l'analyse du "
        "volume.\n\nVoulez-vous que Orvanex masque l'image pour vous?");
    EXPECT_TRUE(pictureMasked(10));
}

// A "no" leaves the picture visible. The folder-type volume only gets a report. An unknown volume,
// or a key that falls inside a record, shows nothing.
TEST_F(CrashRecovery, NoLeavesItAndAFolderIsOnlyReported) {
    prompt.answer = false;
    recoverFromMarker({10, 24, {}}, catalog, prompt);
    EXPECT_FALSE(pictureMasked(10));
    recoverFromMarker({20, 24, {}}, catalog, prompt);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[1].substr(0, 30), "Le dossier \"Vacances\" n'a pas ");
    EXPECT_FALSE(pictureMasked(20));
    recoverFromMarker({99, 24, {}}, catalog, prompt);  // a volume no longer there
    recoverFromMarker({10, 7, {}}, catalog, prompt);   // a key inside a record
    EXPECT_EQ(prompt.shown.size(), 2u);
}

}  // namespace
}  // namespace orvanex
