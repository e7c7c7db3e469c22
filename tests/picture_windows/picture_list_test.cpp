// The grid's lists on a catalog scanned from ImageMagick pictures, with its store.
#include "picture_windows/picture_list.h"

#include <gtest/gtest.h>

#include "picture_windows/picture_catalog_support.h"

namespace orvanex {
namespace {

using Names = std::vector<std::string>;

class PictureLists : public test::PictureCatalogTest {
  protected:
    void SetUp() override {
        PictureCatalogTest::SetUp();
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, id));
    }
    Names folder(const std::string& name, bool subFolders) {
        return names(buildFolderList(pictures, id, name.empty() ? -1 : key(name), {subFolders}));
    }
    Names mark(int32_t m, bool subFolders, bool showMasked) {
        return names(buildMarkList(pictures, m, {subFolders, showMasked}));
    }
};

TEST_F(PictureLists, FolderListsFollowTheSubFoldersFlag) {
    struct Case {
        std::string folder;
        bool subFolders;
        Names expected;
    };
    const std::vector<Case> cases = {
        // The volume's top holds only the scanned folder's path: no document.
        {"", false, {}},
        {"", true, {"big.png", "top.bmp", "deep.gif", "hidden.png", "deeper.bmp"}},
        {"photos", false, {"big.png", "top.bmp"}},
        {"sub", false, {"deep.gif", "hidden.png"}},
        {"sub", true, {"deep.gif", "hidden.png", "deeper.bmp"}},
        {"inner", false, {"deeper.bmp"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folder(c.folder, c.subFolders), byKey(c.expected))
            << c.folder << " " << c.subFolders;
}

TEST_F(PictureLists, APictureWithoutStoreEntryOrAVolumeWithoutStoreIsNotListed) {
    StoreEntry entry;
    ASSERT_TRUE(thumbs.findStore(id, &entry));
    thumbs.removeThumbnail(entry, uint32_t(key("top.bmp") + store::kKeyBias));
    thumbs.buildStoreList(catalog);
    EXPECT_EQ(folder("photos", false), Names{"big.png"});
    thumbs.removeStore(id, ThumbnailStores::kDelete, root);
    EXPECT_EQ(folder("photos", true), Names{});
    EXPECT_TRUE(buildStoreList(pictures, PictureSource::kAllPictures).pictures.empty());
}

// A masked picture leaves the folder lists whatever the settings say, shows in a mark's
// list only when masked items are shown, and always under "  Toutes les images".
TEST_F(PictureLists, AMaskedPictureShowsWhereTheRulesSay) {
    MarkStore& marks = stores.marks();
    const int32_t holiday = marks.create("Vacances", 0).id;
    const int32_t beach = marks.create("Plage", holiday).id;
    ASSERT_TRUE(
        annotator.setMark({{id, key("hidden.png")}, {id, key("top.bmp")}}, holiday, true).ok());
    ASSERT_TRUE(
        annotator.setMark({{id, key("deeper.bmp")}, {id, key("top.bmp")}}, beach, true).ok());
    ASSERT_TRUE(annotator.setMasked({{id, key("hidden.png")}}, true).ok());

    EXPECT_EQ(folder("sub", false), Names{"deep.gif"});
    EXPECT_EQ(folder("", true), byKey({"big.png", "top.bmp", "deep.gif", "deeper.bmp"}));

    struct Case {
        int32_t mark;
        bool subFolders, showMasked;
        Names first, then;  // of the mark, of its sub-mark
    };
    // Links come in the marks file's order (mark, volume, key); each picture once.
    const std::vector<Case> cases = {
        {holiday, false, false, {"top.bmp"}, {}},
        {holiday, false, true, {"top.bmp", "hidden.png"}, {}},
        {holiday, true, false, {"top.bmp"}, {"deeper.bmp"}},
        {holiday, true, true, {"top.bmp", "hidden.png"}, {"deeper.bmp"}},
        {beach, true, true, {"top.bmp", "deeper.bmp"}, {}},
    };
    for (const Case& c : cases) {
        Names expected = byKey(c.first);
        for (const std::string& n : c.then) expected.push_back(n);
        EXPECT_EQ(mark(c.mark, c.subFolders, c.showMasked), expected)
            << c.mark << " " << c.subFolders << " " << c.showMasked;
    }

    EXPECT_EQ(names(buildStoreList(pictures, PictureSource::kAllPictures)),
              byKey({"big.png", "top.bmp", "deep.gif", "hidden.png", "deeper.bmp"}));
    EXPECT_EQ(names(buildStoreList(pictures, PictureSource::kUnmarked)),
              byKey({"big.png", "deep.gif"}));
    // The same through the source the window sets.
    PictureSource all{PictureSource::kMark, 0, -1, PictureSource::kAllPictures, {}};
    EXPECT_EQ(buildPictureList(pictures, all, {}).count(), 5);
    EXPECT_EQ(
        buildPictureList(pictures, {PictureSource::kCategory, 0, -1, 0, "Photos"}, {}).count(), 0);
}

TEST_F(PictureLists, TheReferenceIsTheLargestPictureThatWasRead) {
    // deeper.bmp is taller than big.png but narrower than big.png is wide: it does not win.
    const PictureList whole = buildFolderList(pictures, id, -1, {true});
    ASSERT_TRUE(whole.reference.header());
    EXPECT_EQ(whole.reference.header()->width, 200);
    EXPECT_EQ(whole.reference.header()->height, 100);
    // Its 64 × 32 thumbnail fitted into the 96-pixel frame of size 2.
    const PictureBox fit = whole.reference.fitSize({12, 5, 108, 101});
    EXPECT_EQ(fit.width(), 96);
    EXPECT_EQ(fit.height(), 48);
    const PictureList inner = buildFolderList(pictures, id, key("inner"), {false});
    ASSERT_TRUE(inner.reference.header());
    EXPECT_EQ(inner.reference.header()->height, 160);
}

TEST(ReferencePicture, TakesOverByTheRuleAndNeverForAFailedOrDuplicatePicture) {
    auto header = [](int16_t w, int16_t h, uint8_t status = 0, uint8_t encoding = 0) {
        ThumbnailHeader t;
        t.width = w;
        t.height = h;
        t.thumbWidth = w;
        t.thumbHeight = h;
        t.status = status;
        t.encoding = encoding;
        return t;
    };
    struct Case {
        std::vector<ThumbnailHeader> offered;
        int16_t width, height;  // 0 × 0: no reference
    };
    const std::vector<Case> cases = {
        {{}, 0, 0},
        {{header(0, 0)}, 0, 0},
        {{header(100, 50), header(120, 40)}, 120, 40},          // wider, and 120 >= 50
        {{header(100, 50), header(80, 120)}, 80, 120},          // taller, and 120 >= 100
        {{header(100, 50), header(40, 60)}, 100, 50},           // taller, but 60 < 100
        {{header(50, 100), header(60, 40)}, 50, 100},           // wider, but 60 < 100
        {{header(50, 100), header(60, 100)}, 50, 100},          // wider, but 60 < 100; not taller
        {{header(300, 300, 0x04), header(10, 10)}, 10, 10},     // a read error never counts
        {{header(300, 300, 0, 0x20), header(10, 10)}, 10, 10},  // nor a cleaned duplicate
        // A GIF's and a run-length BMP's variant codes (status 0x30, 0x60, 0x70) are no
        // duplicate flag: those pictures count like any other.
        {{header(10, 10), header(300, 300, 0x30)}, 300, 300},
        {{header(10, 10), header(300, 300, 0x70)}, 300, 300},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        ReferencePicture ref;
        for (const auto& h : cases[i].offered) ref.offer(h);
        const int16_t w = ref.header() ? ref.header()->width : 0;
        const int16_t h = ref.header() ? ref.header()->height : 0;
        EXPECT_EQ(w, cases[i].width) << "case " << i;
        EXPECT_EQ(h, cases[i].height) << "case " << i;
    }
    // No reference: no fit either, so the proportional display has nothing to divide by.
    EXPECT_EQ(ReferencePicture().fitSize({0, 0, 96, 96}).width(), 0);
}

TEST_F(PictureLists, ADamagedStoreIsReported) {
    const auto file = root / "photos.img";
    ASSERT_TRUE(std::filesystem::exists(file));
    auto bytes = test::readFile(file);
    bytes.resize(store::kIndexStart + store::kEntrySize + 10);  // the index cut short
    test::writeFile(file, bytes);
    thumbs.buildStoreList(catalog);
    const PictureList list = buildFolderList(pictures, id, -1, {true});
    ASSERT_EQ(list.problems.size(), 1u);
    EXPECT_EQ(list.problems[0].kind, PictureListProblem::kStoreDamaged);
    EXPECT_EQ(list.problems[0].storeFault, StoreFault::IndexCut);
    // Its one whole entry: the picture of the lowest key.
    EXPECT_EQ(names(list),
              Names{byKey({"big.png", "top.bmp", "deep.gif", "hidden.png", "deeper.bmp"})[0]});
}

}  // namespace
}  // namespace orvanex
