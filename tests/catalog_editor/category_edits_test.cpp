/*
 * Tests for category edits on a catalog whose categories are folders under a root and whose
 * volumes are files inside them. Each test builds a fixed tree of five volumes and an empty
 * category, then loads it. It then runs creation, renaming, moving, listing, sorting and
 * information texts through the catalog. A listener records each added or removed category and
 * each moved volume, so the tests check the order of changes as well as the final folders. A
 * second load often confirms that what the catalog holds matches the disk.
 */
#include "catalog_editor/category_edits.h"

#include <gtest/gtest.h>
#include <limits.h>

#include "catalog/catalog.h"
#include "catalog/volume_file.h"
#include "pictures/thumbnail_store.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Answers yes to every question and keeps each error text, so tests can compare the exact
// messages.
struct Prompt : UserPrompt {
    std::vector<std::string> errors;
    bool ask(std::string_view, std::string_view) override { return true; }
    void error(std::string_view, std::string_view text) override { errors.emplace_back(text); }
};

struct Events : CatalogListener {
    std::vector<std::string> got;
    // Records only the last path component, marked "+" for added and "-" for removed.
    void categoryAdded(const fs::path& p) override { got.push_back("+" + p.filename().string()); }
    void categoryRemoved(const fs::path& p) override { got.push_back("-" + p.filename().string()); }
    void volumeMoved(int32_t id, const fs::path&, const fs::path& to) override {
        got.push_back("mv " + std::to_string(id) + " " + to.filename().string());
    }
};

struct KeepTrash : FileTrash {
    // Returns false for every path, so nothing is ever moved to the trash during these tests.
    bool moveToTrash(const fs::path&) override { return false; }
};

// The single message a refused rename shows, whatever the cause.
const char* const kRenameFailure =
    "Impossible de renommer la catégorie.\nCauses possibles :\n- ce nom existe déjà à ce "
    "niveau,\n- ce nom peut être trop long.";

class CategoryEditsTest : public ::testing::Test {
  protected:
    fs::path root() const { return dir.path() / "Volumes"; }

    // Writes one volume file holding a single "a.txt" record; capacity 10 MiB and free 4 MiB
    // unless given.
    void addVolume(const fs::path& category, const std::string& label, int32_t id,
                   uint64_t capacity = 10 << 20, uint64_t free = 4 << 20, uint32_t files = 1) {
        fs::create_directories(category);
        VolumeRecord v;
        v.setIdentifier(id);
        v.setLabel(label);
        v.setDriveType(3);
        v.setSpace(capacity, free);
        v.setFileCount(files);
        RecordsBlockBuilder records;
        NewItem f;
        f.name = "a.txt";
        records.append(f);
        RecordList comments;
        ASSERT_TRUE(writeNewVolumeFile(category, 'D', v, records, comments, false).ok);
    }

    void SetUp() override {
        // Capacity 0xA00000 with 0x9FFFFF free leaves one byte used, which the list shows as "0
        // K".
        addVolume(root(), "RACINE", 1, 0xA00000, 0x9FFFFF, 12);
        addVolume(root() / "Photos", "DATA", 2);
        addVolume(root() / "Photos", "ZEBRE", 5);
        addVolume(root() / "Photos" / "2001", "VACANCES", 3);
        addVolume(root() / "Archives", "VIEUX", 4);
        fs::create_directories(root() / "Vide");
        load();
    }
    void load() {
        ASSERT_TRUE(catalog.load(root()));
        // Removed first so that a repeated load does not register the listener twice.
        catalog.removeListener(&events);
        catalog.addListener(&events);
    }
    fs::path categoryOf(int32_t id) const {
        return catalog.descriptor(catalog.findVolume(id)).category;
    }
    std::vector<std::string> rowNames(const fs::path& category) const {
        std::vector<std::string> names;
        for (const CategoryRow& r : categoryRows(catalog, category, nullptr))
            names.push_back(r.name);
        return names;
    }

    test::TempDir dir;
    Prompt prompt;
    KeepTrash trash;
    Catalog catalog{prompt, trash};
    Events events;
};

TEST(NewCategoryNames, CountOneCharacterUpPassingOverRefusedOnes) {
    const std::vector<std::pair<int, std::string>> cases = {
        {0, "Nouvelle catégorie"},    {1, "Nouvelle catégorie 1"},
        {9, "Nouvelle catégorie 9"},  {10, "Nouvelle catégorie ;"},  // ':' passed over
        {11, "Nouvelle catégorie ="},                                // '<' passed over
        {12, "Nouvelle catégorie @"},                                // '>' and '?' passed over
        {13, "Nouvelle catégorie A"},
    };
    // Attempt 0 is the bare name; each later attempt adds one character counting up from '1',
    // skipping the characters a name refuses.
    for (const auto& [attempt, name] : cases)
        EXPECT_EQ(newCategoryCandidate(attempt), name) << attempt;
    // Every candidate is a valid name, and the count ends at "~" instead of running on.
    int last = 0;
    // Counts up until no candidate is returned, checking each one along the way.
    while (newCategoryCandidate(last + 1)) {
        EXPECT_TRUE(validCategoryName(*newCategoryCandidate(last + 1))) << last + 1;
        ++last;
    }
    EXPECT_EQ(*newCategoryCandidate(last), "Nouvelle catégorie ~");
    // The run ends after fewer than 100 attempts.
    EXPECT_LT(last, 100);
}

TEST(CategoryNames, RefusesWhatFolderNamesMustNotHold) {
    // Each of these is refused: empty, dot names, separators, wildcard and quote characters, and a
    // tab.
    for (const char* bad :
         {"", ".", "..", "a/b", "a\\b", "a:b", "a*", "a?", "\"a\"", "<a>", "a|b", "tab\tname"})
        EXPECT_FALSE(validCategoryName(bad)) << bad;
    for (const char* good : {"Photos", "Été 2001", "a.b", "...", "#1 (bis)"})
        EXPECT_TRUE(validCategoryName(good)) << good;
}

TEST_F(CategoryEditsTest, TwoNewCategoriesInARowTakeTheNextNames) {
    // Both are created under Photos, one after the other.
    const fs::path first = createNewCategory(catalog, root() / "Photos");
    const fs::path second = createNewCategory(catalog, root() / "Photos");
    EXPECT_EQ(first, root() / "Photos" / "Nouvelle catégorie");
    EXPECT_EQ(second, root() / "Photos" / "Nouvelle catégorie 1");
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_TRUE(catalog.categoryPosition(first) && catalog.categoryPosition(second));
    EXPECT_EQ(events.got,
              (std::vector<std::string>{"+Nouvelle catégorie", "+Nouvelle catégorie 1"}));
    // A name taken in another case, even by a file, is passed over.
    fs::create_directories(root() / "nouvelle CATÉGORIE");
    test::writeTextFile(root() / "Nouvelle catégorie 1", "notes");
    // Attempt 0 clashes with a folder that differs only in case, and attempt 1 with a file, so
    // attempt 2 is used.
    EXPECT_EQ(createNewCategory(catalog, root()), root() / "Nouvelle catégorie 2");
}

TEST_F(CategoryEditsTest, RenameRefusesTheRootBadNamesAndClashes) {
    // Renaming the root returns an empty path and shows no error.
    EXPECT_TRUE(renameCategoryTo(catalog, prompt, root(), "Autre").empty());
    EXPECT_TRUE(fs::is_directory(root()));
    EXPECT_TRUE(prompt.errors.empty());
    // An invalid name, a sibling's name in another case and an empty name all give the same
    // message.
    for (const char* refused : {"a:b", "ARCHIVES", "vide", ""}) {
        prompt.errors.clear();
        EXPECT_TRUE(renameCategoryTo(catalog, prompt, root() / "Photos", refused).empty());
        EXPECT_EQ(prompt.errors, std::vector<std::string>{kRenameFailure}) << refused;
    }
    EXPECT_TRUE(fs::is_directory(root() / "Photos"));
    // Its own name in another case is a rename.
    EXPECT_EQ(renameCategoryTo(catalog, prompt, root() / "Photos", "PHOTOS"), root() / "PHOTOS");
    EXPECT_EQ(categoryOf(3), root() / "PHOTOS" / "2001");
}

TEST_F(CategoryEditsTest, MoveOntoItselfOrInsideIsRefusedAndChangesNothing) {
    struct Case {
        fs::path category, target;
        CategoryMove outcome;
    };
    // A move is refused if the target is the category itself or lies inside it; moving into the
    // current parent changes nothing, and a target that does not exist cannot take the new folder.
    const std::vector<Case> cases = {
        {root() / "Photos", root() / "Photos" / "2001", CategoryMove::Refused},
        {root() / "Photos", root() / "Photos", CategoryMove::Refused},
        {root(), root() / "Vide", CategoryMove::Refused},
        {root() / "Photos" / "2001", root() / "Photos", CategoryMove::Unchanged},
        {root() / "Photos", root() / "Nulle part", CategoryMove::CannotCreate},
    };
    for (const Case& c : cases) {
        const CategoryMoveResult r = moveCategory(catalog, c.category, c.target);
        EXPECT_EQ(r.outcome, c.outcome) << c.category << " > " << c.target;
    }
    EXPECT_EQ(categoryMoveMessage({CategoryMove::Refused, {}}, root() / "Photos",
                                  root() / "Photos" / "2001"),
              "Impossible de déplacer la catégorie Photos :\n- la catégorie cible est identique à "
              "la catégorie source,\n- ou la catégorie cible est une sous-catégorie de la source.");
    // None of these cases changed anything, so no event was sent.
    EXPECT_TRUE(events.got.empty());
    EXPECT_EQ(categoryOf(3), root() / "Photos" / "2001");
}

TEST_F(CategoryEditsTest, MoveTakesVolumesAndSubCategoriesAlongThenDropsTheOldFolder) {
    const CategoryMoveResult r = moveCategory(catalog, root() / "Photos", root() / "Archives");
    ASSERT_EQ(r.outcome, CategoryMove::Moved);
    const fs::path moved = root() / "Archives" / "Photos";
    EXPECT_EQ(r.moved, moved);
    EXPECT_FALSE(fs::exists(root() / "Photos"));
    EXPECT_EQ(categoryOf(2), moved);
    EXPECT_EQ(categoryOf(5), moved);
    EXPECT_EQ(categoryOf(3), moved / "2001");
    EXPECT_TRUE(fs::exists(catalog.descriptor(catalog.findVolume(3)).file()));
    EXPECT_FALSE(catalog.categoryPosition(root() / "Photos"));
    EXPECT_FALSE(catalog.categoryPosition(root() / "Photos" / "2001"));
    // The folder is created at the target, its volumes move, sub-categories follow the same way,
    // and the emptied folders are removed deepest first.
    EXPECT_EQ(events.got, (std::vector<std::string>{"+Photos", "mv 2 Photos", "mv 5 Photos",
                                                    "+2001", "mv 3 2001", "-2001", "-Photos"}));
    // What the catalog holds is what a fresh load finds.
    load();
    EXPECT_EQ(categoryOf(3), moved / "2001");
    // Sub-categories are listed before volumes, and labels are shown with only their first letter
    // capitalized.
    EXPECT_EQ(rowNames(moved), (std::vector<std::string>{"2001", "Data", "Zebre"}));
}

TEST_F(CategoryEditsTest, MoveKeepsAnOldFolderThatStillHoldsOtherFiles) {
    test::writeTextFile(root() / "Photos" / "2001" / "notes.txt", "à garder");
    const CategoryMoveResult r = moveCategory(catalog, root() / "Photos", root() / "Vide");
    // The stray text file keeps the old folders, so the move reports that the old category was
    // kept.
    EXPECT_EQ(r.outcome, CategoryMove::MovedKeptOld);
    EXPECT_TRUE(fs::exists(root() / "Photos" / "2001" / "notes.txt"));
    EXPECT_EQ(categoryOf(3), root() / "Vide" / "Photos" / "2001");
    EXPECT_EQ(categoryOf(2), root() / "Vide" / "Photos");
    // The folders still there are still categories: nothing is hidden from the user.
    EXPECT_TRUE(catalog.categoryPosition(root() / "Photos" / "2001"));
    EXPECT_TRUE(catalog.categoryPosition(root() / "Photos"));
}

TEST_F(CategoryEditsTest, MoveOntoANameTakenInAnyCaseCreatesNothing) {
    fs::create_directories(root() / "Vide" / "PHOTOS");
    load();
    const CategoryMoveResult r = moveCategory(catalog, root() / "Photos", root() / "Vide");
    // "PHOTOS" already exists in the target in another case, so no volume moves and no event is
    // sent.
    EXPECT_EQ(r.outcome, CategoryMove::CannotCreate);
    EXPECT_EQ(categoryOf(2), root() / "Photos");
    EXPECT_TRUE(events.got.empty());
}

// A volume that cannot follow part way (here: its file's path in the new folder would be
// longer than the system takes, while its neighbour's shorter name still fits) stops the
// move: both categories stay, each with what it holds, and the user is told so.
TEST_F(CategoryEditsTest, MoveStoppedPartWayKeepsBothCategories) {
    addVolume(root() / "Mixte", "A", 10);
    addVolume(root() / "Mixte", "BCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", 11);
    load();
    const std::string shortName = catalog.descriptor(catalog.findVolume(10)).file().filename();
    const std::string longName = catalog.descriptor(catalog.findVolume(11)).file().filename();
    // Files move in name order, so the short one goes first.
    ASSERT_LT(shortName, longName);  // the short one moves first
    ASSERT_GT(longName.size(), shortName.size() + 2);
    // A deep target whose "Mixte" folder leaves room for the short name only.
    const size_t wanted = PATH_MAX - 1 - (shortName.size() + 1) - std::string("/Mixte").size();
    fs::path target = root();
    while (target.string().size() < wanted) {
        // Each step adds a separator plus up to 200 'd's; for example, at length 100 with 150
        // wanted, left is 49 and the new length is 150.
        const size_t left = wanted - target.string().size() - 1;
        target /= std::string(std::min<size_t>(left, 200), 'd');
    }
    ASSERT_EQ(target.string().size(), wanted);
    fs::create_directories(target);
    load();
    const CategoryMoveResult r = moveCategory(catalog, root() / "Mixte", target);
    ASSERT_EQ(r.outcome, CategoryMove::Stopped);
    EXPECT_EQ(r.moved, target / "Mixte");
    EXPECT_EQ(categoryOf(10), target / "Mixte");
    // The long-named volume could not move, so it stays in the old category.
    EXPECT_EQ(categoryOf(11), root() / "Mixte");
    EXPECT_TRUE(fs::exists(root() / "Mixte" / longName));
    EXPECT_TRUE(catalog.categoryPosition(root() / "Mixte"));
    EXPECT_TRUE(catalog.categoryPosition(target / "Mixte"));
    const std::string message = categoryMoveMessage(r, root() / "Mixte", target);
    EXPECT_NE(message.find("s'est arrêté"), std::string::npos) << message;
}

TEST_F(CategoryEditsTest, RootListsTopCategoriesThenItsOwnVolumes) {
    // Categories come first in name order, then the root's own volume.
    EXPECT_EQ(rowNames(root()), (std::vector<std::string>{"Archives", "Photos", "Vide", "Racine"}));
    const std::vector<CategoryRow> rows = categoryRows(catalog, root(), nullptr);
    const CategoryRow& v = rows.back();
    EXPECT_EQ(v.kind, CategoryRow::Kind::Volume);
    EXPECT_EQ(v.label, "Racine");
    EXPECT_EQ(v.files, 12u);
    // 0xA00000 bytes in all, 0x9FFFFF free: one byte used.
    EXPECT_EQ(v.used, "0 K");
    // 0x9FFFFF bytes is 10485759, and dividing by 1024 and rounding down gives 10239, shown with
    // spaces between groups of thousands.
    EXPECT_EQ(v.free, "10 239 K");
    // A category row has no used-space text.
    EXPECT_TRUE(rows.front().used.empty());
}

TEST(CategoryListSizes, KilobytesUpToTheLimitThenMegabytes) {
    // Sizes below 0xA00000 are shown in whole kilobytes rounded down, and larger ones in
    // megabytes; 3 << 40 bytes is 3 145 728 M.
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "0 K"},         {1023, "0 K"},
        {1024, "1 K"},      {0x9FFFFF, "10 239 K"},
        {0xA00000, "10 M"}, {uint64_t(3) << 40, "3 145 728 M"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(listSizeText(bytes), text) << bytes;
}

TEST_F(CategoryEditsTest, SortsByEachColumnWithCategoriesFirst) {
    addVolume(root(), "MOYEN", 6, 300 << 20, 100 << 20, 50);
    addVolume(root(), "ALPHA", 7, 20 << 20, 19 << 20, 500);
    load();
    std::vector<CategoryRow> rows = categoryRows(catalog, root(), nullptr);
    auto names = [&rows] {
        std::vector<std::string> n;
        for (const CategoryRow& r : rows) n.push_back(r.name);
        return n;
    };
    struct Case {
        CategoryColumn column;
        bool descending;
        std::vector<std::string> order;
    };
    // Categories always come before volumes, ordered by name in the chosen direction; volumes
    // follow the column (used space: Racine 1 byte, Alpha 1 M, Moyen 200 M; files: 500, 50, 12).
    const std::vector<Case> cases = {
        {CategoryColumn::Name, true, {"Vide", "Photos", "Archives", "Racine", "Moyen", "Alpha"}},
        {CategoryColumn::Used, false, {"Archives", "Photos", "Vide", "Racine", "Alpha", "Moyen"}},
        {CategoryColumn::Files, true, {"Vide", "Photos", "Archives", "Alpha", "Moyen", "Racine"}},
        {CategoryColumn::Free, false, {"Archives", "Photos", "Vide", "Racine", "Alpha", "Moyen"}},
    };
    for (const Case& c : cases) {
        sortCategoryRows(rows, c.column, c.descending);
        EXPECT_EQ(names(), c.order) << int(c.column) << c.descending;
    }
}

TEST_F(CategoryEditsTest, InformationTexts) {
    const CatalogInfoTexts photos = categoryInfoTexts(catalog, root() / "Photos");
    EXPECT_EQ(photos.name, "Photos");
    // Counts the volumes in sub-categories too: two direct ones and one in 2001.
    EXPECT_EQ(photos.count, "3 volume(s) - 1 sous-catégorie(s)");
    ThumbnailStores stores(trash);
    stores.addStore({2, 1, 1, "DATA.img"});
    const CatalogInfoTexts data = volumeInfoTexts(catalog, 2, &stores);
    EXPECT_EQ(data.name, "Data");
    // The default capacity 10 << 20 in bytes, then in megabytes.
    EXPECT_EQ(data.size, "10 485 760 (10 M)");
    EXPECT_EQ(data.count, "1 fichier - 1 image");
    // Row 0 is the 2001 sub-category, so row 1 is volume 2, whose picture count is taken from the
    // store added above.
    EXPECT_EQ(categoryRows(catalog, root() / "Photos", &stores)[1].pictures, 1u);
}

}  // namespace
}  // namespace orvanex
