// The browser model over catalogs the scanner made from real folders.
#include "browser/browser_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "browser/element_display.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "fake_drives.h"
#include "reference_sort.h"
#include "scan_support.h"
#include "scanner/scan_driver.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Creates the parent folders and a file of size bytes of 'x'. A nonzero mtime, in Unix seconds, is
// set by stepping back from the file clock's current time by the file's age: for 1000000000 with
// time() at 1700000000, that is 700000000 seconds before now.
void touch(const fs::path& p, size_t size, int64_t mtime = 0) {
    fs::create_directories(p.parent_path());
    // The stream is a temporary, closed at the end of this statement, so the write is done before
    // the time is set and cannot move it.
    std::ofstream(p) << std::string(size, 'x');
    if (mtime) {
        const auto t =
            fs::file_time_type::clock::now() - std::chrono::seconds(std::time(nullptr) - mtime);
        fs::last_write_time(p, t);
    }
}

// The fixture scans parts of one fake drive into three volumes. catalog, stores, drives and
// settings come from ScanSurroundings, and ids keeps the volume id of each scan in order.
class BrowserModelTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        // Three volumes: one at the root of the catalog, two in Photos and Photos/2001.
        stick = dir.path() / "stick";
        // A file six folders down gives the column tests a chain from a to e, deep enough to
        // scroll.
        touch(stick / "docs" / "a" / "b" / "c" / "d" / "e" / "fond.txt", 1);
        // Sizes 50, 10 and 20, with times oldest, newest and middle, give the date and size sorts
        // distinct expected orders.
        touch(stick / "docs" / "vieux.txt", 50, 1000000000);
        touch(stick / "docs" / "recent.txt", 10, 1600000000);
        touch(stick / "docs" / "moyen.txt", 20, 1300000000);
        touch(stick / "cache" / "seul.tmp", 5);
        touch(stick / "zz.exe", 3);
        // The stick is the only mounted drive, labelled CLE.
        drives.list = {{"/dev/sdb1", stick.string(), "CLE", "", {1000, 0, 0}}};
        root = dir.path() / "Volumes";
        fs::create_directories(root / "Photos" / "2001");
        // The catalog is loaded from its root before the scans, which add their volumes to it.
        catalog.load(root);
        // The lambda advances now by one on every call, so each call sees a later value than the
        // last.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        ids.push_back(driver.scanFolder(stick, root).volumeId);
        ids.push_back(driver.scanFolder(stick / "docs", root / "Photos").volumeId);
        ids.push_back(driver.scanFolder(stick / "cache", root / "Photos" / "2001").volumeId);
        // A zero id from any scan means it failed, and the assertion stops the test there.
        for (int32_t id : ids) ASSERT_NE(id, 0);
    }
    // Positions passed to info are 1-based, hence the loop from 1 to the level's size.
    std::vector<std::string> names(const BrowserModel& m, int level) {
        std::vector<std::string> out;
        for (int32_t i = 1; i <= int32_t(m.level(level).elements.size()); ++i)
            out.push_back(m.info(level, i).name.str());
        return out;
    }
    // Gives the 1-based position of name in the level. A missing name records a failure and gives
    // 0, a position no row has.
    int32_t positionOf(const BrowserModel& m, int level, const std::string& name) {
        for (int32_t i = 1; i <= int32_t(m.level(level).elements.size()); ++i)
            if (m.info(level, i).name.view() == name) return i;
        ADD_FAILURE() << name;
        return 0;
    }

    test::TempDir dir;
    fs::path stick, root;
    int64_t now = 1700000000;
    std::vector<int32_t> ids;
};

// An empty path shows every volume, and the catalog root shows only the volume filed directly in
// it. Photos shows its own volume plus the one in Photos/2001, and countText picks the singular
// for one.
TEST_F(BrowserModelTest, CategoryFilters) {
    BrowserModel m(catalog, settings);
    m.setCategoryFilter({});
    EXPECT_EQ(m.level(0).elements.size(), 3u);  // "*** Tous les volumes"
    m.setCategoryFilter(root);                  // "*** Volumes sans catégorie"
    ASSERT_EQ(m.level(0).elements.size(), 1u);
    EXPECT_EQ(m.level(0).elements[0].key, ids[0]);
    m.setCategoryFilter(root / "Photos");  // with its sub-categories
    EXPECT_EQ(m.level(0).elements.size(), 2u);
    EXPECT_EQ(m.countText(0), "2 éléments");
    m.setCategoryFilter(root / "Photos" / "2001");
    EXPECT_EQ(m.countText(0), "1 élément");
}

TEST_F(BrowserModelTest, SelectingFillsTheNextLevelAndShiftsTheColumns) {
    settings.nbCols = 3;  // five columns
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    ASSERT_TRUE(m.select(0, 1));
    // The volume's first level holds one row, its root folder, whose name is empty.
    EXPECT_EQ(names(m, 1), (std::vector<std::string>{""}));  // the drive's root folder
    ASSERT_TRUE(m.select(1, 1));
    EXPECT_EQ(names(m, 2), (std::vector<std::string>{"cache", "docs", "zz.exe"}));
    ASSERT_TRUE(m.select(2, positionOf(m, 2, "docs")));
    ASSERT_TRUE(m.select(3, positionOf(m, 3, "a")));
    EXPECT_EQ(m.firstVisible(), 0);
    // Selecting a folder in the last visible pane fills the level past it, so the first visible
    // column moves right by one to show it; selecting in that new level moves it again.
    ASSERT_TRUE(m.select(4, positionOf(m, 4, "b")));  // a folder in the last of five panes
    EXPECT_EQ(m.firstVisible(), 1);
    ASSERT_TRUE(m.select(5, 1));
    EXPECT_EQ(m.firstVisible(), 2);
    // Selecting again higher up empties the deeper levels.
    ASSERT_TRUE(m.select(2, positionOf(m, 2, "zz.exe")));
    EXPECT_TRUE(m.level(3).elements.empty());
    EXPECT_EQ(m.deepestLevel(), 2);
    EXPECT_EQ(m.countText(3), "");
}

// The loop walks from the volume down to e. The first step selects the volume and its root folder
// together, and each later step selects by name in the level past the deepest.
TEST_F(BrowserModelTest, LastLevelAndTheColumnCommands) {
    settings.nbCols = 2;  // four columns
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    for (const char* step : {"", "docs", "a", "b", "c", "d", "e"}) {
        // Once level 0 has a current row, the next selection goes one level past the deepest;
        // before that it is level 0.
        const int level = m.deepestLevel() + (m.level(0).current ? 1 : 0);
        if (std::string(step).empty() && level == 0) {
            m.select(0, 1);
            m.select(1, 1);
            continue;
        }
        ASSERT_TRUE(m.select(level, positionOf(m, level, step))) << step;
    }
    // Selecting e fills level 8 with fond.txt, while 7 stays the deepest selected level.
    ASSERT_EQ(m.deepestLevel(), 7);
    m.run(BrowserModel::LevelCommand::Main);
    EXPECT_EQ(m.firstVisible(), 0);
    EXPECT_FALSE(m.enabled(BrowserModel::LevelCommand::Previous));
    EXPECT_TRUE(m.enabled(BrowserModel::LevelCommand::Last));
    // Last places the four columns on levels 5 to 8, the end of the filled levels; Previous then
    // steps back one to 4.
    m.run(BrowserModel::LevelCommand::Last);
    EXPECT_EQ(m.firstVisible(), 5);
    EXPECT_FALSE(m.enabled(BrowserModel::LevelCommand::Next));
    m.run(BrowserModel::LevelCommand::Previous);
    EXPECT_EQ(m.firstVisible(), 4);
    // A first visible column past the end is brought back to 7.
    m.setFirstVisible(40);
    EXPECT_EQ(m.firstVisible(), 7);
    // The model reads settings at layout, so setting nbCols to 0 after construction lets the width
    // given to setClientWidth decide the column count.
    settings.nbCols = 0;
    m.setClientWidth(100);
    EXPECT_EQ(m.columns(), 3);
    m.setClientWidth(700);
    EXPECT_EQ(m.columns(), 4);
    m.setClientWidth(2000);
    EXPECT_EQ(m.columns(), 5);
}

// sortAll reorders every filled level, and folder a stays first in docs under each sort.
TEST_F(BrowserModelTest, SortOrdersKeepFoldersFirst) {
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    ASSERT_TRUE(m.navigate(ids[0], -1));
    m.select(1, 1);
    m.select(2, positionOf(m, 2, "docs"));
    // Date puts recent (1600000000) before moyen (1300000000) before vieux (1000000000), newest
    // first. Size gives 10, 20, then 50 bytes, smallest first, the same order.
    m.sortAll(kSortDate);
    EXPECT_EQ(names(m, 3), (std::vector<std::string>{"a", "recent.txt", "moyen.txt", "vieux.txt"}));
    m.sortAll(kSortSize);
    EXPECT_EQ(names(m, 3), (std::vector<std::string>{"a", "recent.txt", "moyen.txt", "vieux.txt"}));
    m.sortAll(kSortName);
    EXPECT_EQ(names(m, 3), (std::vector<std::string>{"a", "moyen.txt", "recent.txt", "vieux.txt"}));
    EXPECT_EQ(names(m, 2), (std::vector<std::string>{"cache", "docs", "zz.exe"}));
    // The current row of level 2 still points at docs after the reorder.
    EXPECT_EQ(m.info(2, m.level(2).current).name.view(),
              "docs");  // kept
    m.sortAll(kSortFiles);
    // cache, with 1 file, comes before docs, whose 4 include fond.txt in its subfolders; zz.exe, a
    // file, stays last.
    EXPECT_EQ(names(m, 2), (std::vector<std::string>{"cache", "docs", "zz.exe"}));  // 1 and 4 files
}

// The names are compared as elementDisplay shows them, converted back from stored text, and their
// case differs from the files': ÉCOLE.txt shows as École.txt and abc.txt as Abc.txt.
TEST_F(BrowserModelTest, NamesWindows1252CannotHoldSortAndShowAsCharacters) {
    const fs::path foreign = dir.path() / "foreign";
    for (const char* name : {"emoji \xF0\x9F\x8E\x89.png", "e\xCC\x81t\xC3\xA9.txt", "日本語.txt",
                             "abc.txt", "Zèbre.txt", "ÉCOLE.txt", "été 2.txt"})
        touch(foreign / name, 1);
    ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr, [this] { return ++now; },
                       nullptr, std::chrono::milliseconds(0)});
    const int32_t id = driver.scanFolder(foreign, root).volumeId;
    ASSERT_NE(id, 0);
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    ASSERT_TRUE(m.navigate(id, -1));
    int level = 1;
    while (m.level(level).elements.size() == 1) m.select(level++, 1);  // down to the files
    m.sortAll(kSortName);
    std::vector<std::string> shown;
    for (int32_t i = 1; i <= int32_t(m.level(level).elements.size()); ++i)
        shown.push_back(fromStoredText(elementDisplay(m.info(level, i), false).name));
    // É is not folded and comes first, as in every list; the decomposed "é" sorts as the
    // composed one; a script Windows-1252 lacks comes after its letters.
    EXPECT_EQ(shown, (std::vector<std::string>{"École.txt", "Abc.txt", "Emoji \xF0\x9F\x8E\x89.png",
                                               "Été 2.txt", "E\xCC\x81t\xC3\xA9.txt", "Zèbre.txt",
                                               "日本語.txt"}));
}

// The model's order is checked against test::referenceSort applied to items decoded straight from
// the volume file, first under the settings' sort type and then under each type of kSortSequence.
TEST_F(BrowserModelTest, ALargeLevelSortsExactlyAsItsDecodedItems) {
    // Names that agree but for case or accents, that share more than a key's worth of
    // characters, that Windows-1252 cannot hold or that are not even UTF-8; equal dates
    // and sizes; folders with equal and different counts, archives, sizes in KB.
    const fs::path big = dir.path() / "big";
    const std::vector<std::string> stems = {"été",
                                            "Été",
                                            "ete",
                                            "ÉTÉ",
                                            "eté",
                                            "e\xCC\x81te\xCC\x81",
                                            "Zèbre",
                                            "zebre",
                                            "ZEBRE",
                                            "œuvre",
                                            "Œuvre",
                                            "€uro",
                                            "ÿ",
                                            "Ÿ",
                                            "_x",
                                            "~x",
                                            "1",
                                            "10",
                                            "9",
                                            "日本語",
                                            "\xF0\x9F\x8E\x89",
                                            "a\xFF\xFE",
                                            "Photo",
                                            "photo",
                                            "PHOTO",
                                            "ça",
                                            "Ça",
                                            "çà et là",
                                            "x\x7F",
                                            "ß",
                                            "ﬁn",
                                            "un nom bien plus long que le début de sa clé",
                                            "un nom bien plus long que le début de sa clef",
                                            "UN NOM BIEN PLUS LONG QUE LE DÉBUT",
                                            "日本語の名前はとても長いのでキーに入りません",
                                            "日本語の名前はとても長いのでキーに入りませんね"};
    const int64_t dates[] = {1000000000, 1300000000, 1600000000};
    int n = 0;
    // 36 stems, each with 3 suffixes and 4 extensions, make 432 files. Sizes cycle 0, 100, 200,
    // 300 by n % 4, and dates run through the three times by n % 3, so many files share a size or
    // a date.
    for (const std::string& stem : stems)
        for (const char* suffix : {"", " 2", " 10"})
            for (const char* ext : {"", ".txt", ".TXT", ".jpg"}) {
                touch(big / (stem + suffix + ext), size_t(n % 4) * 100, dates[n % 3]);
                ++n;
            }
    // These folders have equal and differing file counts, and some names differ only in case or
    // accent, for the count and name sorts.
    const std::pair<const char*, int> folders[] = {{"Dossier", 2}, {"dossier", 1}, {"DOSSIER", 2},
                                                   {"Été d", 0},   {"été d", 3},   {"日本 d", 1},
                                                   {"zz", 0}};
    for (const auto& [folder, files] : folders) {
        fs::create_directories(big / folder);
        for (int i = 0; i < files; ++i) touch(big / folder / std::to_string(i), 1);
    }
    // Each archive holds DOSSIER and zz, and with scanArchives set the scan catalogues their
    // contents.
    for (const char* archive : {"archive.zip", "Archive 2.zip"}) {
        const auto zip =
            test::runProgram({"zip", "-q", "-r", archive, "DOSSIER", "zz"}, dir.path(), big);
        ASSERT_EQ(zip.status, 0) << zip.err;
    }
    // Sizes stored in KB, in files that take no room.
    fs::resize_file(big / "Dossier" / "0", uint64_t{5} << 30);
    touch(big / "énorme", 0);
    fs::resize_file(big / "énorme", (uint64_t{5} << 30) + 4096);
    settings.scanArchives = 1;
    ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr, [this] { return ++now; },
                       nullptr, std::chrono::milliseconds(0)});
    const int32_t id = driver.scanFolder(big, root).volumeId;
    ASSERT_NE(id, 0);

    BrowserModel m(catalog, settings);
    m.setCategoryFilter({});
    ASSERT_TRUE(m.navigate(id, -1));
    int level = 1;
    while (m.level(level).elements.size() == 1) m.select(level++, 1);  // down to its contents
    // The reference items are the parent's children read straight from the volume file. Each keeps
    // its cursor as key, its place in reading order and its decoded info.
    auto reader = catalog.openVolume(id);
    std::vector<test::ReferenceElement> items;
    const LevelList& parent = m.level(level - 1);
    forEachChild(*reader, parent.elements[size_t(parent.current - 1)].key, [&](VolumeReader& r) {
        test::ReferenceElement e{r.cursor(), int32_t(items.size()), {}};
        EXPECT_TRUE(decodeItemInfo(r, e.info));
        items.push_back(e);
        return true;
    });
    // The 432 files, 7 folders, 2 archives and énorme give 442 children.
    ASSERT_GT(items.size(), 440u);
    std::vector<test::ReferenceElement> volumes;
    // For each catalog position, the matching row of level 0 gives the model's info. The three
    // volumes from SetUp and this one make four.
    for (int32_t i = 1; i <= catalog.volumeCount(); ++i) {
        const int32_t volumeId = catalog.descriptor(i).id();
        for (int32_t at = 1; at <= int32_t(m.level(0).elements.size()); ++at)
            if (m.level(0).elements[size_t(at - 1)].key == volumeId)
                volumes.push_back({volumeId, i, m.info(0, at)});
    }
    ASSERT_EQ(volumes.size(), 4u);
    test::referenceSort(items, int16_t(settings.sortType));
    test::referenceSort(volumes, int16_t(settings.sortType));
    EXPECT_EQ(test::keysOf(m.level(level).elements), test::keysOf(items));
    // items and volumes are sorted again in place at each step, like the model, so both begin each
    // sort from the order the previous one left.
    for (const int16_t sortType : test::kSortSequence) {
        m.sortAll(sortType);
        test::referenceSort(items, sortType);
        test::referenceSort(volumes, sortType);
        EXPECT_EQ(test::keysOf(m.level(level).elements), test::keysOf(items)) << sortType;
        EXPECT_EQ(test::keysOf(m.level(0).elements), test::keysOf(volumes)) << sortType;
    }
}

// Masking an item hides it while settings.masked is off: navigate cannot reach it, and its folder
// shows empty.
TEST_F(BrowserModelTest, MaskedContentsAndNavigation) {
    BrowserModel m(catalog, settings);
    m.setCategoryFilter({});
    // Mask seul.tmp, the only file of "cache".
    auto reader = catalog.openVolume(ids[0]);
    int32_t seulKey = -1, fondKey = -1;
    // One pass over every item of the volume finds the keys of seul.tmp and fond.txt by their
    // cursor.
    forEachItem(*reader, [&](VolumeReader& r) {
        ItemInfo info;
        decodeItemInfo(r, info);
        if (info.name.view() == "seul.tmp") seulKey = r.cursor();
        if (info.name.view() == "fond.txt") fondKey = r.cursor();
        return true;
    });
    ItemInfo seul;
    reader->seek(seulKey);
    decodeItemInfo(*reader, seul);
    seul.state |= vf::kStateMasked;
    // writeBackItem stores the new state in the catalog, where the model's next read finds it.
    ASSERT_TRUE(writeBackItem(catalog, seul, std::nullopt));
    ASSERT_TRUE(m.navigate(ids[0], seulKey) == false);  // hidden: it cannot be reached
    ASSERT_TRUE(m.navigate(ids[0], -1));
    m.select(1, 1);
    m.select(2, positionOf(m, 2, "cache"));
    EXPECT_TRUE(m.level(3).elements.empty());
    EXPECT_EQ(m.countText(3), "");

    // Navigating to a key selects every level down to it: the volume, its root folder, docs, a to
    // e, and fond.txt at level 8. The selection path spells that chain after the drive letter D:.
    ASSERT_TRUE(m.navigate(ids[0], fondKey));
    EXPECT_EQ(m.deepestLevel(), 8);
    EXPECT_EQ(m.selectionPath(), "D:\\\\docs\\a\\b\\c\\d\\e\\fond.txt");
}

// With masked items shown, seul.tmp is reachable. pathBack names the category and the levels left
// of the first visible column, here levels 0 to 2 before column 3, in display case.
TEST_F(BrowserModelTest, PathBackAndReloadAfterPreferences) {
    settings.masked = 1;  // masked items shown
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    m.select(0, 1);
    m.select(1, 1);
    m.select(2, positionOf(m, 2, "cache"));
    m.select(3, 1);  // seul.tmp
    m.setFirstVisible(3);
    EXPECT_EQ(m.pathBack(), (std::vector<std::string>{"Volumes", "Cle", "", "Cache"}));
    // Mask seul.tmp, then hide masked items: it gives way to its folder.
    ItemInfo seul = m.info(3, 1);
    seul.state |= vf::kStateMasked;
    ASSERT_TRUE(writeBackItem(catalog, seul, std::nullopt));
    settings.masked = 0;
    // Reloading with masked items hidden drops seul.tmp, so the selection falls back to its
    // folder, and the new width lays out three columns.
    m.reloadAfterPreferences(300);
    EXPECT_EQ(m.deepestLevel(), 2);
    EXPECT_EQ(m.info(2, m.level(2).current).name.view(), "cache");
    EXPECT_TRUE(m.level(3).elements.empty());
    EXPECT_EQ(m.columns(), 3);  // laid out again for the new width
}

// The remembered map gives the fake drive the letter Z. Storing drive number 26 in the volume's
// descriptor makes the selection path start with Z:, which realPath maps back to the stick's mount
// point.
TEST_F(BrowserModelTest, DriveNumber26OpensOnTheMountPointOfZ) {
    // The stick was given Z: in an earlier run; its volume was scanned from there.
    DriveLetterMap remembered = DriveLetterMap::parse("Z\t1\tuuid:uuid-/dev/sdb1\n");
    Drives z(drives, remembered);
    ASSERT_EQ(z.list().back().letter, 'Z');
    const int32_t pos = catalog.findVolume(ids[0]);
    VolumeDescriptor d = catalog.descriptor(pos);
    d.record.setDriveNumber(26);
    catalog.storeDescriptor(pos, d);
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    m.select(0, 1);
    m.select(1, 1);
    m.select(2, positionOf(m, 2, "zz.exe"));
    EXPECT_EQ(m.selectionPath(), "Z:\\\\zz.exe");
    EXPECT_EQ(z.realPath(m.selectionPath()), stick / "zz.exe");
}

// Each change is made on the catalog first, then announced to the model with receive.
TEST_F(BrowserModelTest, FollowsTheCatalogsChanges) {
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    ASSERT_EQ(m.level(0).elements.size(), 1u);
    // A volume moved into the shown category appears; one deleted goes.
    ASSERT_TRUE(catalog.moveVolume(ids[2], root));
    m.receive({kVolumeMoved, ids[2], 0, root / "Photos" / "2001", root});
    EXPECT_EQ(m.level(0).elements.size(), 2u);
    ASSERT_TRUE(catalog.deleteVolume(ids[2], false, false, false));
    m.receive({kVolumeRemoved, ids[2], 0, {}, {}});
    EXPECT_EQ(m.level(0).elements.size(), 1u);
    // A renamed volume's row is read again.
    ASSERT_TRUE(catalog.renameVolume(ids[0], "Ma cl\xE9"));
    m.receive({kVolumeRenamed, ids[0], 0, {}, {}});
    EXPECT_EQ(m.info(0, 1).name.view(), "Ma cl\xE9");

    // A marked item's row knows it is marked.
    m.select(0, 1);
    m.select(1, 1);
    const int32_t exe = positionOf(m, 2, "zz.exe");
    ItemInfo info = m.info(2, exe);
    info.flags |= vf::kFlagMarked;
    ASSERT_TRUE(writeBackItem(catalog, info, std::nullopt));
    // The event carries the item key and its volume id, and the row is read again so hasMarks sees
    // the flag.
    m.receive({kItemFlagsChanged, info.itemKey, ids[0], {}, {}});
    EXPECT_TRUE(m.info(2, exe).hasMarks());

    // The open volume moved elsewhere: the view follows it to its new category.
    ASSERT_TRUE(catalog.moveVolume(ids[0], root / "Photos"));
    m.receive({kVolumeMoved, ids[0], 0, root, root / "Photos"});
    EXPECT_EQ(m.categoryFilter(), root / "Photos");
    EXPECT_EQ(m.level(0).elements[size_t(m.level(0).current - 1)].key, ids[0]);
    // Its category renamed: the filter follows; deleted: every volume is shown.
    m.receive({kCategoryRenamed, 0, 0, root / "Photos", root / "Images"});
    EXPECT_EQ(m.categoryFilter(), root / "Images");
    // An empty filter is the all-volumes view.
    m.receive({kCategoryRemoved, 0, 0, root / "Images", {}});
    EXPECT_EQ(m.categoryFilter(), fs::path());
}

// One changed byte used to hide a folder and everything in it without a word.
TEST_F(BrowserModelTest, ADamagedVolumeShowsNothingButWhy) {
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    ASSERT_TRUE(m.select(0, 1));
    ASSERT_TRUE(m.select(1, 1));
    const int32_t docs = m.level(2).elements[size_t(positionOf(m, 2, "docs") - 1)].key;
    const fs::path file = catalog.descriptor(catalog.findVolume(ids[0])).file();
    std::vector<uint8_t> bytes = test::readFile(file);
    bytes[size_t(vf::kHeaderSize + docs + vf::kItemState)] = 5;  // level 2 becomes 5
    test::writeFile(file, bytes);

    // Setting the filter again makes the next select reopen the volume from the changed file.
    m.setCategoryFilter(root);
    ASSERT_TRUE(m.select(0, 1));
    EXPECT_TRUE(m.level(1).elements.empty());
    ASSERT_NE(m.openVolumeFault(), nullptr);
    EXPECT_EQ(m.openVolumeFault()->fault, VolumeFault::BadNesting);
    EXPECT_EQ(m.openVolumeFault()->key, docs);
    EXPECT_EQ(m.countText(1), "Volume endommagé");
    // faultText names the fault and the item's position, grouped with FormatInteger.
    EXPECT_EQ(faultText(*m.openVolumeFault()),
              "niveaux incohérents (position " + FormatInteger(docs, kGroupDigits) + ")");
    // Another volume is whole again.
    m.setCategoryFilter(root / "Photos" / "2001");
    ASSERT_TRUE(m.select(0, 1));
    EXPECT_EQ(m.openVolumeFault(), nullptr);
    EXPECT_FALSE(m.level(1).elements.empty());
}

// A volume without any item is empty, not damaged.
TEST_F(BrowserModelTest, AnEmptyVolumeIsNotDamaged) {
    // A volume with id 42, label VIDE and no records is written straight to the catalog root, and
    // the catalog is reloaded to see it.
    VolumeRecord v;
    v.setIdentifier(42);
    v.setLabel("VIDE");
    RecordsBlockBuilder records;
    ASSERT_TRUE(writeNewVolumeFile(root, 'E', v, records, RecordList()).ok);
    catalog.load(root);
    BrowserModel m(catalog, settings);
    m.setCategoryFilter(root);
    // The loop selects the row whose key is 42, wherever the sort put it.
    for (int32_t i = 1; i <= int32_t(m.level(0).elements.size()); ++i) {
        if (m.level(0).elements[size_t(i - 1)].key == 42) {
            ASSERT_TRUE(m.select(0, i));
        }
    }
    ASSERT_EQ(m.level(0).elements[size_t(m.level(0).current - 1)].key, 42);
    EXPECT_EQ(m.openVolumeFault(), nullptr);
    EXPECT_EQ(m.countText(1), "");
}

}  // namespace
}  // namespace orvanex
