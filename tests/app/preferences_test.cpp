// The checks and the taking back of the "Préférences" values, shared by the sheet and
// `orvanex-cli prefs set`; then the command itself, its file read back as text.
#include "app/preferences.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// The cases fix the accepted forms. Spaces around the digits are trimmed, and 0 and 10000 are both
// accepted, so the range is inclusive. A sign, an exponent, a decimal point, empty text, letters
// or a number past the 32-bit range all give no value rather than a clamped one.
TEST(Preferences, TheDelayIsAWholeNumberFromZeroToTenThousand) {
    const struct {
        const char* typed;
        std::optional<uint32_t> delay;
    } cases[] = {
        {"0", 0u},
        {"10000", 10000u},
        {" 30 ", 30u},
        {"10001", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1e3", std::nullopt},
        {"3.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    // Streaming the typed text after each check makes a failure name the case that broke.
    for (const auto& c : cases) EXPECT_EQ(parseAutoScanDelay(c.typed), c.delay) << c.typed;
    // This range text is the same message setPreference returns when AutoScanDelay is out of
    // range, as the set test below checks.
    EXPECT_EQ(integerRangeMessage(0, kMaxAutoScanDelay),
              "Tapez un nombre entier compris entre 0 et 10000.");
}

// Only a real extension is cut. A name without a dot stays whole, and a backslash path loses its
// folder as well as its extension. A name that merely begins with a dot is kept as it is, and an
// empty path gets the "Aucun logiciel" label.
TEST(Preferences, AProgramShowsItsNameWithoutFolderAndWithoutAnExtensionOnlyWhenItHasOne) {
    const struct {
        const char* path;
        const char* label;
    } cases[] = {
        {"/usr/bin/gimp", "gimp"},  // four characters cut would leave nothing of it
        {"/usr/bin/libreoffice", "libreoffice"},
        {"/opt/Office/WINWORD.EXE", "WINWORD"},
        {"C:\\Programmes\\app.exe", "app"},
        {"/home/u/.local/bin/.outil", ".outil"},
        {"", "Aucun logiciel"},
    };
    for (const auto& c : cases) EXPECT_EQ(programLabel(c.path), c.label) << c.path;
}

TEST(Preferences, SetTakesTheTextFormsAndRefusesWithoutChangingAnything) {
    Settings s;
    s.autoScanDelay = 15;
    s.pictureTypes[13] = 0;
    // Drive letters match in either case, with or without a colon and with spaces after the comma.
    // C lands on index 2 and E on index 4, so index 0 stands for A.
    EXPECT_EQ(setPreference(s, "AutoScanVolumes", "c:, E").status, PreferenceSetResult::Ok);
    EXPECT_EQ(s.autoScanVolumes[2], 1);
    EXPECT_EQ(s.autoScanVolumes[4], 1);
    // Counting the 1 bytes checks that no drive outside the typed list is switched on.
    EXPECT_EQ(std::count(s.autoScanVolumes.begin(), s.autoScanVolumes.end(), 1), 2);
    // Type names match in either case. The expected array shows bmp at byte 0 and PICT at byte 11,
    // with every other byte ending at 0, byte 13 included.
    EXPECT_EQ(setPreference(s, "PictureTypes", "bmp,PICT").status, PreferenceSetResult::Ok);
    const std::array<uint8_t, 16> types = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(s.pictureTypes, types);
    // The text "true" is stored as the byte 1.
    EXPECT_EQ(setPreference(s, "ScanArchives", "true").status, PreferenceSetResult::Ok);
    EXPECT_EQ(s.scanArchives, 1);
    // OpenWith2 fills the second slot, openWith[1]. /bin/sh is accepted, while a relative path,
    // /etc/passwd and a missing file are refused below.
    EXPECT_EQ(setPreference(s, "OpenWith2", "/bin/sh").status, PreferenceSetResult::Ok);
    EXPECT_EQ(s.openWith[1], "/bin/sh");

    // The copy is taken after the accepted sets, so the comparisons at the end show that none of
    // the refused calls below changed a field.
    const Settings before = s;
    const struct {
        const char* name;
        const char* text;
    } refused[] = {
        {"AutoScanDelay", "10001"},   {"AutoScanDelay", "dix"},     {"nbCols", "4"},
        {"ThumbnailSize", "6"},       {"ScanArchives", "2"},        {"AutoScanVolumes", "C:,1:"},
        {"PictureTypes", "BMP,WEBP"}, {"OpenWith1", "relative/sh"}, {"OpenWith1", "/etc/passwd"},
        {"OpenWith1", "/nowhere/x"},
    };
    // Each refusal must come with a message. A partly good list such as "C:,1:" or "BMP,WEBP" is
    // refused as a whole, and ThumbnailSize stops below 6.
    for (const auto& r : refused) {
        const PreferenceSetResult result = setPreference(s, r.name, r.text);
        EXPECT_EQ(result.status, PreferenceSetResult::Refused) << r.name << "=" << r.text;
        EXPECT_FALSE(result.message.empty());
    }
    // The delay's refusal reuses the range text of integerRangeMessage.
    EXPECT_EQ(setPreference(s, "AutoScanDelay", "10001").message,
              "Tapez un nombre entier compris entre 0 et 10000.");
    // A name that is not a field of the sheet gives UnknownName instead of Refused. The prefs
    // command below reports such a name with status 64 rather than 2.
    EXPECT_EQ(setPreference(s, "Sorttype", "1").status, PreferenceSetResult::UnknownName);
    EXPECT_EQ(s.autoScanDelay, before.autoScanDelay);
    EXPECT_EQ(s.autoScanVolumes, before.autoScanVolumes);
    EXPECT_EQ(s.pictureTypes, before.pictureTypes);
    EXPECT_EQ(s.openWith, before.openWith);
    EXPECT_EQ(s.nbCols, before.nbCols);
    EXPECT_EQ(s.thumbnailSize, before.thumbnailSize);
}

// Each field's text from preferenceText is fed to setPreference on a default Settings. Only
// OpenWith1 is expected to be refused, as its path does not exist here, so it is also left out of
// the comparison.
TEST(Preferences, EveryValueReadsBackAsItIsTyped) {
    Settings s;
    s.nbCols = 2;
    s.thumbnailSize = 3;
    s.autoScanDelay = 45;
    s.autoScanVolumes[3] = 1;
    s.pictureTypes[2] = 1;
    // The path is kept in stored form. The OpenWith1 check below shows that preferenceText turns
    // it back into the UTF-8 text, accent included.
    s.openWith[0] = toStoredText("/opt/Éditeur/bin/edit");
    Settings again;
    for (const PreferenceField& f : preferenceFields())
        ASSERT_EQ(setPreference(again, f.name, preferenceText(s, f)).status,
                  f.kind == PreferenceKind::Program && f.name == std::string("OpenWith1")
                      ? PreferenceSetResult::Refused  // no such program here
                      : PreferenceSetResult::Ok)
            << f.name;
    for (const PreferenceField& f : preferenceFields()) {
        if (f.name == std::string("OpenWith1")) continue;
        EXPECT_EQ(preferenceText(again, f), preferenceText(s, f)) << f.name;
    }
    EXPECT_EQ(preferenceText(s, *findPreference("OpenWith1")), "/opt/Éditeur/bin/edit");
    // Drive index 3 reads back as "D:" and type byte 2 as "JPEG", the same forms setPreference
    // takes.
    EXPECT_EQ(preferenceText(s, *findPreference("AutoScanVolumes")), "D:");
    EXPECT_EQ(preferenceText(s, *findPreference("PictureTypes")), "JPEG");
    // Sizes 0 and 5 are the ends of the range, since ThumbnailSize 6 is refused above.
    EXPECT_EQ(thumbnailSizeLabel(0), "48 x 48 pixels");
    EXPECT_EQ(thumbnailSizeLabel(5), "256 x 256 pixels");
}

// Each case changes one sheet field on a copy, and applyPreferences copies the sheet from edited
// into target. It reports which windows must follow: the browser for levels, masked, tool bar and
// bookmarks; the pictures for proportional and by-marks; the thumbnail size alone for size; and
// none for archives.
TEST(Preferences, TakingTheSheetSaysWhichWindowsFollowAndTouchesNothingElse) {
    Settings s;
    // These three fields and driveLetters lie outside the sheet. Each edited copy changes them,
    // and target must keep the values set here.
    s.sortType = 3;
    s.displayThumbnailSize = 4;  // the picture window's own size, under "\Gui"
    s.pictureTypes[14] = 7;      // bytes 12-15 are no type of the sheet
    s.driveLetters = "D 1 uuid\n";
    struct Case {
        const char* what;
        void (*change)(Settings&);
        PreferenceChanges expected;
    };
    const Case cases[] = {
        {"nothing", [](Settings&) {}, {false, false, false}},
        {"levels", [](Settings& e) { e.nbCols = 3; }, {true, false, false}},
        {"masked", [](Settings& e) { e.masked = 1; }, {true, false, false}},
        {"tool bar", [](Settings& e) { e.toolBar = 1; }, {true, false, false}},
        {"bookmarks", [](Settings& e) { e.personals = 1; }, {true, false, false}},
        {"proportional", [](Settings& e) { e.thumbnailProp = 1; }, {false, true, false}},
        {"by marks", [](Settings& e) { e.pictureViewBy = 1; }, {false, true, false}},
        {"size", [](Settings& e) { e.thumbnailSize = 5; }, {false, false, true}},
        {"archives", [](Settings& e) { e.scanArchives = 1; }, {false, false, false}},
    };
    // The cases run in a chain: s takes each case's change and then becomes target. Every case
    // therefore starts from what the previous one left and differs from it in one field only.
    for (const Case& c : cases) {
        Settings target = s;
        Settings edited = s;
        c.change(edited);
        edited.sortType = 9;  // not a value of the sheet: never taken
        edited.displayThumbnailSize = 1;
        edited.pictureTypes[14] = 0;
        const PreferenceChanges got = applyPreferences(target, edited);
        EXPECT_EQ(got.browser, c.expected.browser) << c.what;
        EXPECT_EQ(got.pictures, c.expected.pictures) << c.what;
        EXPECT_EQ(got.thumbnailSize, c.expected.thumbnailSize) << c.what;
        EXPECT_EQ(target.sortType, 3) << c.what;
        EXPECT_EQ(target.displayThumbnailSize, 4u) << c.what;
        EXPECT_EQ(target.pictureTypes[14], 7) << c.what;
        EXPECT_EQ(target.driveLetters, s.driveLetters) << c.what;
        // Making the same change on s gives the sheet values that target should now hold.
        c.change(s);
        EXPECT_EQ(target.nbCols, s.nbCols);
        EXPECT_EQ(target.thumbnailSize, s.thumbnailSize);
        EXPECT_EQ(target.scanArchives, s.scanArchives);
        s = target;
    }
}

// ---- orvanex-cli prefs ---------------------------------------------------------------------

class PrefsCommand : public ::testing::Test {
  protected:
    // Both variables point into the test's temporary folder, so the command reads and writes its
    // settings there; settingsText reads the file from under the config folder set here.
    void SetUp() override {
        ::setenv("ORVANEX_HOME", dir.path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
    }
    // Runs the built command-line program with the given arguments, passing the temporary folder
    // to runProgram, and returns its status and captured output.
    test::ProgramRun cli(std::vector<std::string> args) {
        args.insert(args.begin(), ORVANEX_CLI);
        return test::runProgram(args, dir.path());
    }
    // Returns the settings file as raw text, so the checks can look for values in the file's own
    // syntax.
    std::string settingsText() {
        const auto bytes = test::readFile(dir.path() / "config/Quillmoor/Orvanex.reg");
        return {bytes.begin(), bytes.end()};
    }
    test::TempDir dir;
};

// prefs --json lists 25 keys in a fixed order, nbCols first and PictureTypes last; ordered_json
// keeps that order while parsing.
TEST_F(PrefsCommand, ShowsThePagesValuesByTheirSettingsNames) {
    const auto run = cli({"prefs", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto doc = nlohmann::ordered_json::parse(run.out);
    std::vector<std::string> keys;
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    ASSERT_EQ(keys.size(), 25u);
    EXPECT_EQ(keys.front(), "nbCols");
    EXPECT_EQ(keys.back(), "PictureTypes");
    // A first start catalogues ZIP contents and program versions.
    EXPECT_EQ(doc["ScanArchives"], true);
    EXPECT_EQ(doc["ScanVersions"], true);
    EXPECT_EQ(doc["AutoScanDelay"], 0);
    EXPECT_EQ(doc["PictureTypes"], nlohmann::json::array());
    EXPECT_EQ(doc["OpenWith1"], "");

    const auto text = cli({"prefs"});
    ASSERT_EQ(text.status, 0) << text.err;
    // The plain form prints one NAME=VALUE line per preference.
    EXPECT_NE(text.out.find("\nAutoScanDelay=0\n"), std::string::npos) << text.out;
}

TEST_F(PrefsCommand, SetWritesTheStoreAndARefusedValueChangesNothing) {
    const auto set =
        cli({"prefs", "set", "AutoScanDelay=1000", "AutoScanVolumes=D:,F:", "PictureTypes=JPEG,PNG",
             "ThumbnailSize=2", "ScanArchives=0"});
    ASSERT_EQ(set.status, 0) << set.err;
    // The values as the settings tables lay them out, read in the file's own syntax.
    const std::string text = settingsText();
    // 1000 is 3e8 in hex, written as an eight-digit dword. JPEG and PNG set bytes 2 and 4 of the
    // sixteen type bytes, D: and F: set bytes 3 and 5 of the volumes, and ScanArchives is a single
    // byte.
    EXPECT_NE(text.find("\"AutoScanDelay\"=dword:000003e8"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ThumbnailSize\"=dword:00000002"), std::string::npos) << text;
    EXPECT_NE(text.find("\"PictureTypes\"=hex:00,00,01,00,01,00,00,00,00,00,00,00,00,00,00,00"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"AutoScanVolumes\"=hex:00,00,00,01,00,01,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ScanArchives\"=hex:00"), std::string::npos) << text;

    // One value refused among good ones: the file stays byte for byte.
    const std::string before = settingsText();
    // ScanPictures=1 on its own is a valid value, yet nothing of the set is written; the later
    // --json read shows ScanPictures still false.
    const auto refused = cli({"prefs", "set", "ScanPictures=1", "AutoScanDelay=10001"});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("Tapez un nombre entier compris entre 0 et 10000."),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(settingsText(), before);

    // A name that is not a preference, or no NAME=VALUE: the command line is wrong.
    EXPECT_EQ(cli({"prefs", "set", "SortType=2"}).status, 64);
    EXPECT_EQ(cli({"prefs", "set", "AutoScanDelay"}).status, 64);
    EXPECT_EQ(settingsText(), before);

    const auto shown = cli({"prefs", "--json"});
    const auto doc = nlohmann::json::parse(shown.out);
    EXPECT_EQ(doc["AutoScanDelay"], 1000);
    EXPECT_EQ(doc["AutoScanVolumes"], (nlohmann::json{"D:", "F:"}));
    EXPECT_EQ(doc["PictureTypes"], (nlohmann::json{"JPEG", "PNG"}));
    EXPECT_EQ(doc["ScanPictures"], false);
}

// A settings file larger than kMaxSettingsFileSize is refused unread. Both showing and setting
// exit with 2, and the file's size stays the same.
TEST_F(PrefsCommand, ASettingsFileThatWasNotReadIsNeitherShownNorWrittenOver) {
    const fs::path file = dir.path() / "config/Quillmoor/Orvanex.reg";
    fs::create_directories(file.parent_path());
    // Larger than any settings file of ours: refused unread, and left as it is.
    test::writeTextFile(file, "Windows Registry Editor Version 5.00\r\n" +
                                  std::string(size_t(kMaxSettingsFileSize) + 10, ';'));
    const auto size = fs::file_size(file);
    EXPECT_EQ(cli({"prefs"}).status, 2);
    EXPECT_EQ(cli({"prefs", "set", "ScanPictures=1"}).status, 2);
    EXPECT_EQ(fs::file_size(file), size);
}

}  // namespace
}  // namespace orvanex
