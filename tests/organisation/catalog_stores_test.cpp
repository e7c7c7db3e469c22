// The stores' files are never lost: not written unless loaded, a damaged one moved aside
// before it is replaced, one that cannot be read left alone.
#include "organisation/catalog_stores.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "catalog/layout.h"
#include "organisation/store_bytes.h"
#include "scan_support.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

struct NoPrompt : UserPrompt {
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view) override {}
};

struct Heard : StoreReporter {
    std::vector<StoreFile> files;
    void storeProblem(const StoreFile& file) override { files.push_back(file); }
};

std::vector<fs::path> setAsideFiles(const fs::path& folder, const std::string& name) {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(name + ".damaged-", 0) == 0)
            found.push_back(e.path());
    return found;
}

class CatalogStoresTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root = dir.path() / "Volumes";
        fs::create_directories(root);
    }
    test::TempDir dir;
    fs::path root;
    NoPrompt prompt;
    test::NoTrash trash;
    Heard heard;
};

// The command line's way: a damaged file stays where it is while nothing needs writing,
// and goes aside, bytes intact, the moment a change must be saved.
TEST_F(CatalogStoresTest, DamagedMarksAreSetAsideOnlyWhenAChangeIsWritten) {
    const std::vector<std::vector<uint8_t>> damaged = {
        {'O', 'R', 'V', '4', 'M', 'a', 'r', 'K', 0, 0},                  // cut short
        {'g', 'a', 'r', 'b', 'a', 'g', 'e', '!', '!', '!', '!', '!'},    // not ours
        test::marksFileBytes({{1, 0, "A"}, {1, 0, "A"}}, {{5, -1, 1}}),  // identifier twice
    };
    for (const auto& bytes : damaged) {
        const fs::path file = root / kMarksFileName;
        for (const fs::path& old : setAsideFiles(root, std::string(kMarksFileName)))
            fs::remove(old);
        test::writeFile(file, bytes);
        Catalog catalog(prompt, trash);
        CatalogStores stores(nullptr, &heard);
        stores.follow(catalog);
        catalog.load(root);
        EXPECT_EQ(stores.marksFile().status, StoreStatus::Damaged);
        EXPECT_TRUE(heard.files.empty());
        EXPECT_TRUE(stores.saveMarks());  // nothing changed: nothing written
        EXPECT_EQ(test::readFile(file), bytes);

        stores.marks().create("Nouvelle", 0);
        ASSERT_TRUE(stores.saveMarks());
        const auto aside = setAsideFiles(root, std::string(kMarksFileName));
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(test::readFile(aside[0]), bytes);
        ASSERT_EQ(heard.files.size(), 1u);
        EXPECT_EQ(heard.files[0].setAside, aside[0]);
        heard.files.clear();
        MarkStore back;
        ASSERT_TRUE(back.load(file));
        EXPECT_EQ(back.count(), 1);
    }
}

// The window's way: moved aside at once and the user told, naming both files.
TEST_F(CatalogStoresTest, TheWindowSetsADamagedFileAsideAtOnce) {
    const std::vector<uint8_t> bytes = {'O', 'R', 'V', '4', 'P', 'e', 'r', 's', 1};
    test::writeFile(dir.path() / kBookmarksFileName, bytes);
    Catalog catalog(prompt, trash);
    CatalogStores stores(nullptr, &heard, CatalogStores::OnDamage::SetAsideAtLoad);
    stores.follow(catalog);
    catalog.load(root);
    stores.loadShared(dir.path());
    ASSERT_EQ(heard.files.size(), 1u);
    EXPECT_EQ(heard.files[0].path, dir.path() / kBookmarksFileName);
    const auto aside = setAsideFiles(dir.path(), std::string(kBookmarksFileName));
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(heard.files[0].setAside, aside[0]);
    EXPECT_EQ(test::readFile(aside[0]), bytes);
    EXPECT_FALSE(fs::exists(dir.path() / kBookmarksFileName));
}

// Stores that were never loaded (the command line's bookmarks) and files that cannot be
// read (here a folder under the file's name) are never written, whatever changed.
TEST_F(CatalogStoresTest, StoresNotReadAreNeverWritten) {
    const std::vector<uint8_t> file = test::bookmarksFileBytes({test::treeElement(1, 0, "Groupe")});
    test::writeFile(dir.path() / kBookmarksFileName, file);
    fs::create_directories(dir.path() / kApplicationsFileName);

    Catalog catalog(prompt, trash);
    CatalogStores stores(nullptr, &heard);
    stores.follow(catalog);
    catalog.load(root);
    stores.bookmarks().createGroup("Autre");
    stores.applications().add({});
    EXPECT_TRUE(stores.save());  // nothing of theirs was loaded: nothing to keep
    EXPECT_EQ(test::readFile(dir.path() / kBookmarksFileName), file);

    stores.loadShared(dir.path());
    EXPECT_EQ(stores.bookmarksFile().status, StoreStatus::Loaded);
    EXPECT_EQ(stores.bookmarks().groupCount(), 1);
    EXPECT_EQ(stores.applicationsFile().status, StoreStatus::Unreadable);
    stores.applications().add({});
    EXPECT_FALSE(stores.save());
    EXPECT_TRUE(fs::is_directory(dir.path() / kApplicationsFileName));
    ASSERT_EQ(heard.files.size(), 1u);
    EXPECT_EQ(heard.files[0].status, StoreStatus::Unreadable);
}

TEST(StoreTree, TellsTreesFromWhatIsNot) {
    const struct {
        std::vector<std::pair<int32_t, int32_t>> nodes;
        bool tree;
    } cases[] = {
        {{}, true},
        {{{1, 0}, {2, 1}, {3, 2}, {4, 1}}, true},
        {{{3, 2}, {2, 1}, {1, 0}}, true},  // children before their parents
        {{{1, 0}, {1, 0}}, false},
        {{{0, 0}}, false},
        {{{1, 2}}, false},
        {{{1, 0}, {2, 3}, {3, 2}}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWholeTree(c.nodes), c.tree) << ::testing::PrintToString(c.nodes);
}

}  // namespace
}  // namespace orvanex
