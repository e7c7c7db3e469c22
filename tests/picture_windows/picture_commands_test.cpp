// The selection commands of the grid on a scanned catalog with its store.
#include "picture_windows/picture_commands.h"

#include <gtest/gtest.h>

#include "picture_windows/picture_catalog_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

struct RecordingOpener : PictureOpener {
    std::vector<std::tuple<int32_t, int32_t, int>> opened;
    size_t giveUpAfter = 100;
    bool open(int32_t volume, int32_t key, int application) override {
        if (opened.size() == giveUpAfter) return false;
        opened.emplace_back(volume, key, application);
        return true;
    }
};

TEST(PictureOpen, EverySelectedPictureOpensNotOnlyThoseFromTheRangeStart) {
    PictureList list;
    for (int32_t k = 1; k <= 6; ++k) list.pictures.push_back({7, k * 100});
    PictureGrid grid;
    grid.setClientSize(400, 400);
    grid.install(6);
    RecordingOpener opener;
    EXPECT_EQ(openSelection(list, grid, opener, -1), 0);  // no range: nothing
    grid.mouseDown(2, kGridNoModifier);
    grid.mouseDown(5, kGridCtrl);  // the range is now 5 alone; 2 stays selected
    ASSERT_EQ(grid.rangeStart(), 5);
    EXPECT_EQ(openSelection(list, grid, opener, 2), 2);
    using Opened = std::vector<std::tuple<int32_t, int32_t, int>>;
    EXPECT_EQ(opener.opened, (Opened{{7, 200, 2}, {7, 500, 2}}));
    opener.opened.clear();
    opener.giveUpAfter = 1;  // the user gave up locating the volume: the run ends
    EXPECT_EQ(openSelection(list, grid, opener, -1), 1);
    // Ctrl+A on a fresh grid selects all, yet no range command is enabled.
    PictureGrid fresh;
    fresh.install(6);
    fresh.key(GridKey::SelectAll, kGridCtrl);
    test::NoTrash trash;
    ThumbnailStores none{trash};
    const SelectionCommands c = selectionCommands(list, fresh, none);
    EXPECT_FALSE(c.open);
    EXPECT_FALSE(c.bothEnds);
    EXPECT_FALSE(c.findOriginal);
}

class PictureCommandsTest : public test::PictureCatalogTest {
  protected:
    void addFiles() override {
        // A second copy of top.bmp, after the first in the volume's order, its name in
        // another case.
        fs::create_directories(photos / "zz");
        fs::copy_file(photos / "top.bmp", photos / "zz" / "TOP.bmp");
    }
    void SetUp() override {
        PictureCatalogTest::SetUp();
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    }
    // The pictures' marks as the marks file holds them, and their has-marks flags.
    std::vector<int32_t> marksOf(const std::string& name) {
        std::vector<int32_t> out;
        for (const MarkLink& l : stores.marks().links())
            if (l.volume == id && l.itemKey == key(name)) out.push_back(l.mark);
        return out;
    }
    bool flagged(const std::string& name) {
        auto reader = catalog.openVolume(id);
        ItemInfo info;
        return reader->seek(key(name)) && decodeItemInfo(*reader, info) && info.hasMarks();
    }
    PictureCommands commands{catalog, thumbs, stores};
};

TEST_F(PictureCommandsTest, DropsOnMarksMoveCopyOrClear) {
    const int32_t a = stores.marks().create("A", 0).id;
    const int32_t b = stores.marks().create("B", 0).id;
    const Selection two = {{id, key("big.png")}, {id, key("top.bmp")}};
    ASSERT_TRUE(annotator.setMark(two, a, true).ok());
    using Marks = std::vector<int32_t>;

    // Onto the mark the grid shows: nothing changes.
    EXPECT_EQ(commands.dropOnMark(two, a, a, false).status, EditResult::Refused);
    EXPECT_EQ(marksOf("big.png"), Marks{a});
    // Ctrl: copied; plain: moved from the mark shown.
    ASSERT_TRUE(commands.dropOnMark({two[0]}, b, a, true).ok());
    EXPECT_EQ(marksOf("big.png"), (Marks{a, b}));
    ASSERT_TRUE(commands.dropOnMark({two[1]}, b, a, false).ok());
    EXPECT_EQ(marksOf("top.bmp"), Marks{b});
    // Shown under "  Toutes les images" (no mark): nothing to take off.
    ASSERT_TRUE(
        commands.dropOnMark({{id, key("deep.gif")}}, a, PictureSource::kAllPictures, false).ok());
    EXPECT_EQ(marksOf("deep.gif"), Marks{a});
    EXPECT_TRUE(flagged("deep.gif"));

    ASSERT_TRUE(commands.dropOnUnmarked(two).ok());
    EXPECT_TRUE(marksOf("big.png").empty());
    EXPECT_TRUE(marksOf("top.bmp").empty());
    EXPECT_FALSE(flagged("big.png"));
    EXPECT_TRUE(flagged("deep.gif"));
    // The marks file was written.
    MarkStore reread;
    ASSERT_TRUE(reread.load(root / "Orvanex.mark"));
    EXPECT_EQ(reread.links().size(), 1u);
}

TEST_F(PictureCommandsTest, FavouriteAndMaskingToggle) {
    const int32_t m = stores.marks().create("Favori", 0).id;
    std::array<int32_t, 10> slotArray{};
    FavouriteSlots slots(slotArray);
    slots.toggle(3, m);
    const Selection one = {{id, key("deep.gif")}};
    ASSERT_TRUE(commands.applyFavourite(slots, 3, one).ok());
    EXPECT_TRUE(flagged("deep.gif"));
    ASSERT_TRUE(commands.applyFavourite(slots, 3, one).ok());
    EXPECT_FALSE(flagged("deep.gif"));
    EXPECT_EQ(commands.applyFavourite(slots, 4, one).status, EditResult::Refused);

    ASSERT_TRUE(commands.toggleMasked(one).ok());
    EXPECT_EQ(names(buildFolderList(pictures, id, key("sub"), {})),
              std::vector<std::string>{"hidden.png"});
    ASSERT_TRUE(commands.toggleMasked(one).ok());
    EXPECT_EQ(buildFolderList(pictures, id, key("sub"), {}).count(), 2);
}

TEST_F(PictureCommandsTest, FindsTheOriginalOfACopy) {
    const int32_t first = key("top.bmp"), copy = key("TOP.bmp");
    ASSERT_LT(first, copy);
    EXPECT_EQ(commands.findOriginal(id, copy), first);
    EXPECT_EQ(commands.findOriginal(id, first), std::nullopt);  // only earlier records count
    EXPECT_EQ(commands.findOriginal(id, key("big.png")), std::nullopt);
    EXPECT_EQ(commands.findOriginal(id, 999999), std::nullopt);
}

TEST_F(PictureCommandsTest, RemovingFromTheStoresAndDroppingAStore) {
    FixedAnswerPrompt no(false), yes(true);
    const Selection two = {{id, key("big.png")}, {id, key("deep.gif")}};
    EXPECT_FALSE(commands.removeFromStores(two, &no).asked);
    EXPECT_EQ(buildStoreList(pictures, PictureSource::kAllPictures).count(), 6);
    const StoreRemoval r = commands.removeFromStores(two, &yes);
    EXPECT_EQ(r.removed, 2);
    EXPECT_EQ(r.volumes, std::vector<int32_t>{id});
    EXPECT_EQ(names(buildStoreList(pictures, PictureSource::kAllPictures)),
              byKey({"top.bmp", "hidden.png", "deeper.bmp", "TOP.bmp"}));
    StoreEntry entry;
    ASSERT_TRUE(thumbs.findStore(id, &entry));
    EXPECT_EQ(entry.pictures, 4u);  // the listed counts follow the file

    EXPECT_FALSE(commands.dropStore(id, &no));
    EXPECT_TRUE(fs::exists(root / "photos.img"));
    EXPECT_TRUE(commands.dropStore(id, &yes));
    EXPECT_FALSE(fs::exists(root / "photos.img"));
    EXPECT_FALSE(commands.dropStore(id, &yes));  // no store left
    EXPECT_EQ(commands.removeFromStores(two, &yes).removed, 0);
}

}  // namespace
}  // namespace orvanex
