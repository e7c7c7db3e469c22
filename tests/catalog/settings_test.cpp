#include "catalog/settings.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

std::string fileText(const std::filesystem::path& p) {
    const auto bytes = test::readFile(p);
    return {bytes.begin(), bytes.end()};
}

TEST(Settings, AFirstStartGivesZerosAndTheDefaultCatalog) {
    test::TempDir dir;
    const Settings s = loadSettingsFile(dir.path() / "none.reg", "/home/u/.local/share/Orvanex");
    EXPECT_EQ(s.catalogPath, "/home/u/.local/share/Orvanex/Volumes");
    EXPECT_EQ(s.scanVersions, 0);
    EXPECT_EQ(s.autoScanDelay, 0u);
    EXPECT_TRUE(s.browserPos.empty());
    EXPECT_EQ(s.favouriteMarks, (std::array<int32_t, 10>{}));
    EXPECT_EQ(s.importNames[0].text, "Marque 1");
    EXPECT_EQ(s.importNames[8].text, "Type 1");
    EXPECT_EQ(s.importNames[15].text, "Groupe 11");
    EXPECT_EQ(s.importNames[35].text, "Groupe 37");
    // An empty CatalogPath value means the same default.
    const Settings empty = loadSettings(
        RegFile::parse(
            "[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Analyse]\n\"CatalogPath\"=\"\"\n"),
        "/start");
    EXPECT_EQ(empty.catalogPath, "/start/Volumes");
}

TEST(Settings, SavesEveryValueInRegistryExportSyntax) {
    test::TempDir dir;
    Settings s = loadSettingsFile(dir.path() / "none.reg", "/start");
    s.scanVersions = 1;
    s.autoScanDelay = 10;
    s.autoScanVolumes[3] = 1;
    s.browserPos = {10, 20, 810, -1};
    s.sortType = 0x0102;
    s.catalogPath = "/data/Catalogue \xE9t\xE9";  // stored text: Windows-1252
    s.searchFile.name.text = "*.jpg";
    s.searchFile.comments = "vacances";
    s.openWith[0] = "/usr/bin/gimp";
    s.favouriteMarks[3] = 7;
    s.driveLetters = "D\t100\tuuid:ABCD-1234\n";
    const auto file = dir.path() / "cfg" / "Orvanex.reg";
    ASSERT_TRUE(saveSettingsFile(s, file));
    const std::string text = fileText(file);

    // Read as text, independently of our parser.
    for (const char* line : {
             "Windows Registry Editor Version 5.00\r\n",
             "[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Analyse]\r\n",
             "\"ScanVersions\"=hex:01\r\n",
             "\"AutoScanDelay\"=dword:0000000a\r\n",
             "\"CatalogPath\"=\"/data/Catalogue \xC3\xA9t\xC3\xA9\"\r\n",  // UTF-8 in the file
             "\"BrowserPos\"=hex:0a,00,00,00,14,00,00,00,2a,03,00,00,ff,ff,ff,ff\r\n",
             "\"SortType\"=hex:02,01\r\n",
             "\"Comments\"=\"vacances\"\r\n",
             "\"OpenWith1\"=\"/usr/bin/gimp\"\r\n",
             "\"Mark1\"=hex:4d,61,72,71,75,65,20,31,00,00",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("\"Marks\"="), std::string::npos);  // no marks criterion: no value
    // The 261-byte Name field goes over several lines, continued with "\".
    EXPECT_NE(text.find("\"Name\"=hex:2a,2e,6a,70,67,00,00"), std::string::npos);
    EXPECT_NE(text.find(",\\\r\n  00,"), std::string::npos);
    const size_t keys = std::count(text.begin(), text.end(), '[');
    EXPECT_EQ(keys, 11u);  // the root and its ten sub-keys

    const Settings back = loadSettingsFile(file, "/start");
    EXPECT_EQ(back.scanVersions, 1);
    EXPECT_EQ(back.autoScanDelay, 10u);
    EXPECT_EQ(back.autoScanVolumes[3], 1);
    EXPECT_EQ(back.browserPos, s.browserPos);
    EXPECT_EQ(back.sortType, 0x0102);
    EXPECT_EQ(back.catalogPath, s.catalogPath);
    EXPECT_EQ(back.searchFile.name, s.searchFile.name);
    EXPECT_EQ(back.searchFile.comments, "vacances");
    EXPECT_FALSE(back.searchFile.marks);
    EXPECT_EQ(back.openWith[0], "/usr/bin/gimp");
    EXPECT_EQ(back.favouriteMarks[3], 7);
    EXPECT_EQ(back.driveLetters, s.driveLetters);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1);
}

TEST(Settings, HandEditedValuesOfTheWrongTypeOrSizeKeepTheirDefault) {
    const std::string text =
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Analyse]\n"
        "\"ScanVersions\"=dword:00000001\n"    // a DWORD where a byte is expected
        "\"ScanArchives\"=hex:01,01\n"         // two bytes for a one-byte field
        "\"AutoScanDelay\"=hex:05,00,00,00\n"  // binary where a DWORD is expected
        "\"ThumbnailSize\"=dword:00000003\n"   // right: taken
        "\"UpdateApplications\"=hex:zz\n"      // not hexadecimal
        "\"ScanPictures\"=hex:01,\\\n"         // continued on the next line
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Gui]\n"
        "\"BrowserPos\"=hex:01,00,00,00\n"  // a short rectangle
        "\"Masked\"=hex:01\n"
        "garbage line\n"
        "\"InfoBar\"=\"1\"\n";  // a string where a byte is expected
    const Settings s = loadSettings(RegFile::parse(text), "/start");
    EXPECT_EQ(s.scanVersions, 0);
    EXPECT_EQ(s.scanArchives, 0);
    EXPECT_EQ(s.autoScanDelay, 0u);
    EXPECT_EQ(s.thumbnailSize, 3u);
    EXPECT_EQ(s.updateApplications, 0);
    EXPECT_EQ(s.scanPictures, 0);
    EXPECT_TRUE(s.browserPos.empty());
    EXPECT_EQ(s.masked, 1);
    EXPECT_EQ(s.infoBar, 0);
}

TEST(Settings, AFirstStartWritesWhatAnInstallerWould) {
    test::TempDir dir;
    const auto file = dir.path() / "cfg" / "Quillmoor" / "Orvanex.reg";
    const SettingsStart first = openSettingsFile(file, "/start");
    EXPECT_TRUE(first.firstStart);
    EXPECT_TRUE(first.setAside.empty());
    EXPECT_TRUE(first.error.empty());
    // Read as text: an installer's file, with the few values that are not zero.
    const std::string text = fileText(file);
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\r\n", 0), 0u);
    for (const char* line :
         {"\"ScanVersions\"=hex:01\r\n", "\"ScanArchives\"=hex:01\r\n", "\"ToolBar\"=hex:01\r\n",
          "\"InfoBar\"=hex:01\r\n", "\"StatusBar\"=hex:01\r\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    // ...loaded by the ordinary rules: the rest stays zero, the catalog in the start folder.
    for (const Settings& s : {first.settings, loadSettingsFile(file, "/start")}) {
        EXPECT_EQ(s.scanVersions, 1);
        EXPECT_EQ(s.scanArchives, 1);
        EXPECT_EQ(s.toolBar, 1);
        EXPECT_EQ(s.infoBar, 1);
        EXPECT_EQ(s.statusBar, 1);
        EXPECT_EQ(s.updateApplications, 0);
        EXPECT_EQ(s.personals, 0);
        EXPECT_EQ(s.catalogPath, "/start/Volumes");
    }
    // The next start finds the file and takes it as it is, bars hidden by the user too.
    Settings changed = first.settings;
    changed.toolBar = 0;
    ASSERT_TRUE(saveSettingsFile(changed, file));
    const SettingsStart next = openSettingsFile(file, "/start");
    EXPECT_FALSE(next.firstStart);
    EXPECT_EQ(next.settings.toolBar, 0);
    EXPECT_EQ(next.settings.infoBar, 1);
}

TEST(Settings, AFileThatIsNoSettingsFileIsSetAsideNotOverwritten) {
    const struct {
        const char* what;
        std::string text;
        bool setAside;
    } cases[] = {
        {"garbage",
         "\x7f"
         "ELF\x02\x01 not a settings file\n[x]\n",
         true},
        {"a UTF-16 export", std::string("\xff\xfeW\0i\0n\0", 8), true},
        {"some other text", "ScanVersions=1\n", true},
        {"empty", "", false},
        {"blank lines", "\r\n\n", false},
        {"only the header", "Windows Registry Editor Version 5.00\r\n", false},
        {"the older header",
         "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Gui]\n"
         "\"Masked\"=hex:01\n",
         false},
        {"a marker first", "\xEF\xBB\xBFWindows Registry Editor Version 5.00\n", false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const auto file = dir.path() / "Orvanex.reg";
        test::writeTextFile(file, c.text);
        const SettingsStart opened = openSettingsFile(file, "/start");
        EXPECT_EQ(!opened.setAside.empty(), c.setAside) << c.what;
        if (c.setAside) {
            // Kept byte for byte beside it; the initial values take its place.
            EXPECT_EQ(opened.setAside, dir.path() / "Orvanex.reg.bad") << c.what;
            EXPECT_EQ(fileText(opened.setAside), c.text) << c.what;
            EXPECT_EQ(opened.settings.toolBar, 1) << c.what;
            EXPECT_TRUE(isSettingsText(fileText(file))) << c.what;
        } else {
            EXPECT_FALSE(fs::exists(dir.path() / "Orvanex.reg.bad")) << c.what;
        }
    }
    // A settings file is never set aside, whatever lines of it are not understood.
    test::TempDir dir;
    test::writeTextFile(dir.path() / "Orvanex.reg",
                        "Windows Registry Editor Version 5.00\n\ngarbage line\n");
    EXPECT_TRUE(openSettingsFile(dir.path() / "Orvanex.reg", "/start").setAside.empty());
    EXPECT_EQ(openSettingsFile(dir.path() / "Orvanex.reg", "/start").settings.toolBar, 0);
}

// Ours holds a few kilobytes. A larger file, a folder or a device (see the command-line
// tests for FIFOs and /dev/zero) is not read: it is kept where it is, and no save replaces
// it with values that lost what it held.
TEST(Settings, AFileThatIsTooLargeOrNoFileIsLeftAsItIsAndNeverWrittenOver) {
    const std::string header =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex\\Gui]\r\n"
        "\"ToolBar\"=hex:00\r\n";
    for (const uint64_t size : {kMaxSettingsFileSize, kMaxSettingsFileSize + 1}) {
        test::TempDir dir;
        const auto file = dir.path() / "Orvanex.reg";
        test::writeTextFile(file, header + std::string(size - header.size(), '\n'));
        const SettingsStart opened = openSettingsFile(file, "/start");
        if (size == kMaxSettingsFileSize) {  // the largest file read
            EXPECT_EQ(opened.refused, "");
            EXPECT_EQ(opened.settings.toolBar, 0);
            continue;
        }
        EXPECT_EQ(opened.refused, "larger than 1 MB");
        EXPECT_EQ(opened.settings.toolBar, 1);  // the initial values meanwhile
        EXPECT_TRUE(opened.setAside.empty());
        std::string error;
        EXPECT_FALSE(saveSettingsFile(opened.settings, file, &error));
        EXPECT_EQ(error, file.string() + " is left as it is: larger than 1 MB");
        EXPECT_EQ(fs::file_size(file), size);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 1);
    }
    test::TempDir dir;
    const auto folder = dir.path() / "Orvanex.reg";
    fs::create_directories(folder / "inside");
    EXPECT_EQ(openSettingsFile(folder, "/start").refused, "not a regular file");
    EXPECT_FALSE(saveSettingsFile(Settings{}, folder));
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    // The bound holds for any source: what the fuzzer reads through.
    const std::vector<uint8_t> big(kMaxSettingsFileSize + 1, ' ');
    MemorySource source(big);
    EXPECT_EQ(readSettingsText(source).status, SettingsText::Status::Refused);
}

TEST(Settings, PathFollowsXdgConfigHome) {
    std::map<std::string, std::string> env = {{"HOME", "/home/u"}};
    auto getenv = [&env](const char* n) -> const char* {
        auto it = env.find(n);
        return it == env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(settingsFilePath(getenv), "/home/u/.config/Quillmoor/Orvanex.reg");
    env["XDG_CONFIG_HOME"] = "/cfg";
    EXPECT_EQ(settingsFilePath(getenv), "/cfg/Quillmoor/Orvanex.reg");
}

}  // namespace
}  // namespace orvanex
