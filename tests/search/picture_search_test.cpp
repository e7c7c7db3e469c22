// The picture search walk and the saved picture searches, over catalogs scanned from
// folders of pictures that ImageMagick made, with stores written by the readers.
#include "search/picture_search.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "pictures/picture_fixtures.h"
#include "pictures/store_support.h"
#include "scan_support.h"
#include "search/item_duplicates.h"
#include "search/saved_picture_search.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Keeps every volume name announced and every percent reported, along with the found count of the
// latest report.
struct RecordedProgress : PictureSearchProgress {
    std::vector<std::string> volumes;
    std::vector<int> percents;
    size_t found = 0;
    void volumeStarted(std::string_view name) override { volumes.emplace_back(name); }
    void progress(size_t f, int percent) override {
        found = f;
        percents.push_back(percent);
    }
};

// "stick" without category: three pictures and a JPEG the pass never analyses; "album" in
// the category "Photos": a folder "vacances" with a sub-folder, and a picture beside it.
class PictureSearchTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    // Each picture is an 8x6 red image made by ImageMagick; d.jpe copies a.png under an extension
    // the picture pass does not analyse.
    void SetUp() override {
        const fs::path stick = dir.path() / "stick", album = dir.path() / "album";
        for (const fs::path& p :
             {stick / "a.png", stick / "b.bmp", stick / "c.gif", album / "vacances" / "plage.png",
              album / "vacances" / "sous" / "ile.png", album / "autre.png"}) {
            fs::create_directories(p.parent_path());
            const auto run = test::runProgram(
                {pictest::imageMagick(), "-size", "8x6", "xc:red", p.string()}, dir.path());
            ASSERT_EQ(run.status, 0) << run.err;
        }
        fs::copy_file(stick / "a.png", stick / "d.jpe");
        root = dir.path() / "Volumes";
        // The Photos folder under root is the category that the album volume is scanned into.
        fs::create_directories(root / "Photos");
        catalog.setStoreKeeper(&thumbs);
        catalog.load(root);
        // The clock returns one more than the last value on each call, starting at 1000001.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        stickId = driver.scanFolder(stick, root).volumeId;
        albumId = driver.scanFolder(album, root / "Photos").volumeId;
        ASSERT_TRUE(stickId && albumId);
        // Both volumes need a store, since the walk counts its pictures from the stores.
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, stickId, 16));
        ASSERT_TRUE(test::writeStoreFor(catalog, thumbs, albumId, 16));
    }

    // Returns the cursor of the first record with this name in the volume, or -1; the walk stops
    // at the match.
    int32_t keyOf(int32_t volume, const std::string& name) {
        auto reader = catalog.openVolume(volume);
        int32_t at = -1;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemRecord item;
            parseItemRecord(r.currentRecord(), size_t(r.recordsSize() - r.cursor()), r.origin(),
                            item);
            if (fromStoredText(item.name.view()) == name) at = r.cursor();
            return at < 0;
        });
        return at;
    }
    // Reads back the name of each found picture by seeking its key; a set ignores order, so order
    // is checked separately.
    std::set<std::string> names(const std::vector<FoundPicture>& found) {
        std::set<std::string> out;
        for (const FoundPicture& f : found) {
            auto reader = catalog.openVolume(int32_t(f.volumeId));
            ItemRecord item;
            EXPECT_TRUE(reader->seek(f.itemKey));
            parseItemRecord(reader->currentRecord(),
                            size_t(reader->recordsSize() - reader->cursor()), reader->origin(),
                            item);
            out.insert(fromStoredText(item.name.view()));
        }
        return out;
    }

    test::TempDir dir;
    fs::path root;
    int32_t now = 1000000;
    int32_t stickId = 0, albumId = 0;
    ThumbnailStores thumbs{trash};
};

TEST_F(PictureSearchTest, WholeCatalogCountsFromTheStoresAndTheBarStopsAt100) {
    PictureSearchWalk walk(catalog, thumbs, nullptr, PictureSearchCriteria{}, true);
    std::vector<FoundPicture> found;
    RecordedProgress progress;
    walk.run(found, &progress);
    EXPECT_EQ(names(found), (std::set<std::string>{"a.png", "b.bmp", "c.gif", "plage.png",
                                                   "ile.png", "autre.png"}));
    // In volume order, each volume's in record order.
    EXPECT_EQ(found.front(), (FoundPicture{uint32_t(stickId), keyOf(stickId, "a.png")}));
    EXPECT_EQ(found.back().volumeId, uint32_t(albumId));
    // The stores know six pictures; the unanalysed JPEG is met as well.
    EXPECT_EQ(walk.total(), 6u);
    EXPECT_EQ(walk.examined(), 7u);
    EXPECT_EQ(progress.found, 6u);
    EXPECT_EQ(progress.volumes, (std::vector<std::string>{"stick", "album"}));
    // There are seven reports, as many as documents examined. The first is 1 * 100 / 6 = 16 after
    // truncation; the seventh, 7 of 6, is held at 100.
    ASSERT_EQ(progress.percents.size(), 7u);
    EXPECT_EQ(progress.percents.front(), 16);
    EXPECT_EQ(progress.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
    EXPECT_TRUE(walk.unreadVolumes().empty());
    EXPECT_TRUE(walk.damagedStores().empty());
}

TEST_F(PictureSearchTest, ScopesShareTheFileSearchRules) {
    // Runs a walk with edited criteria and returns the found names, plus the walk's total when a
    // pointer is given.
    auto run = [&](auto edit, uint64_t* total = nullptr) {
        PictureSearchCriteria c;
        edit(c);
        PictureSearchWalk walk(catalog, thumbs, nullptr, c, true);
        std::vector<FoundPicture> found;
        walk.run(found);
        if (total) *total = walk.total();
        return names(found);
    };
    uint64_t total = 0;
    // A category path in stored text limits the walk to the album, and total then counts only that
    // volume's three pictures.
    EXPECT_EQ(
        run([&](auto& c) { c.categoryPath = toStoredText((root / "Photos").string()); }, &total),
        (std::set<std::string>{"plage.png", "ile.png", "autre.png"}));
    EXPECT_EQ(total, 3u);
    // A path of "-" selects the volumes with no category, here only stick.
    EXPECT_EQ(run([](auto& c) { c.categoryPath = "-"; }),
              (std::set<std::string>{"a.png", "b.bmp", "c.gif"}));
    EXPECT_EQ(run([&](auto& c) { c.volumeId = uint32_t(stickId); }),
              (std::set<std::string>{"a.png", "b.bmp", "c.gif"}));
    // The sub-tree of "vacances": not the picture beside it.
    EXPECT_EQ(run([&](auto& c) {
                  c.volumeId = uint32_t(albumId);
                  c.startItemKey = keyOf(albumId, "vacances");
              }),
              (std::set<std::string>{"plage.png", "ile.png"}));
    EXPECT_EQ(run([&](auto& c) {
                  c.volumeId = uint32_t(albumId);
                  // Starting from the inner folder leaves only ile.png.
                  c.startItemKey = keyOf(albumId, "sous");
              }),
              (std::set<std::string>{"ile.png"}));
    // An id that no volume has finds nothing.
    EXPECT_EQ(run([](auto& c) { c.volumeId = 12345; }), std::set<std::string>{});
}

TEST_F(PictureSearchTest, ADamagedStoreIsReportedAndItsVolumeSkipped) {
    StoreEntry entry;
    ASSERT_TRUE(thumbs.findStore(stickId, &entry));
    const fs::path file = root / entry.name;
    std::vector<uint8_t> bytes = test::readFile(file);
    bytes.resize(60);  // the index cut short
    test::writeFile(file, bytes);
    // Drops the cached index so that the walk reads the cut file again.
    thumbs.forgetIndexCache();
    PictureSearchWalk walk(catalog, thumbs, nullptr, PictureSearchCriteria{}, true);
    std::vector<FoundPicture> found;
    walk.run(found);
    // The damaged store's volume is reported and skipped, while the album is still searched and
    // its three pictures are found.
    EXPECT_EQ(walk.damagedStores(), std::vector<uint32_t>{uint32_t(stickId)});
    EXPECT_EQ(names(found), (std::set<std::string>{"plage.png", "ile.png", "autre.png"}));
}

// Percent is count * 100 / total, truncated and held at 100, and a zero total gives 100. When the
// total is past 2 047 999, both numbers are first divided by 10240: 1024000 of 2048000 becomes 100
// of 200, which is 50, and 10239 becomes 0.
TEST(PictureSearchPercent, ScalesAboveTheLimitAndNeverPasses100) {
    const std::vector<std::tuple<uint64_t, uint64_t, int>> cases = {
        {0, 0, 100},
        {5, 0, 100},
        {1, 3, 33},
        {3, 3, 100},
        {7, 6, 100},
        {2047999, 2047999, 100},
        // Past 2 047 999 both sides lose their last 10 240ths first.
        {1024000, 2048000, 50},
        {10239, 2048000, 0},
        {4000000000u, 4000000000u, 100}};
    for (const auto& [count, total, percent] : cases)
        EXPECT_EQ(pictureSearchPercent(count, total), percent) << count << "/" << total;
}

// Pins a saved picture search: a 16-bit H, the 610-byte block, the comment, the marks and an
// indexed list of (volume, key) records; the file is then loaded back.
TEST(SavedPictureSearch, PinnedBytesLoadBack) {
    PictureSearchCriteria c;
    c.formatFlags[kBoxPng] = 1;
    c.noteFormats();
    c.widthMin = 640;
    c.namePattern = PString("ile");
    c.commentText = "ab";
    c.markIds = std::vector<uint32_t>{7};
    const std::vector<FoundPicture> results = {{0x01020304, 0x30}, {0x01020304, -5}};
    const std::vector<uint8_t> bytes = encodeSavedPictureSearch(c, results);
    // H = 610 + "ab" + its zero.
    ASSERT_EQ(bytes.size(), 2u + 610 + 3 + 8 + 4 + 8 + 4 + 24);
    // H = 610 + 3 = 613.
    EXPECT_EQ(loadLE16(bytes.data()), 613);
    const auto block = c.encodeBlock();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), bytes.begin() + 2));
    EXPECT_EQ(bytes[2 + 4], 1);      // anyFormat
    EXPECT_EQ(bytes[2 + 5 + 9], 1);  // the PNG box
    // widthMin sits at offset 24 of the block, little-endian.
    EXPECT_EQ(loadLE32(&bytes[2 + 24]), 640u);
    const std::vector<uint8_t> tail = {
        'a', 'b', 0,                                      // the comment
        4,   0,   0, 0, 7, 0, 0, 0,                       // one mark
        8,   0,   0, 0, 0, 0, 0, 0, 12,   0,    0,    0,  // two offsets
        24,  0,   0, 0,                                   // data bytes
        12,  0,   0, 0, 4, 3, 2, 1, 0x30, 0,    0,    0,  // (volume, key)
        12,  0,   0, 0, 4, 3, 2, 1, 0xFB, 0xFF, 0xFF, 0xFF,
    };
    // The negative key -5 is stored as FB FF FF FF.
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - long(tail.size())));

    const SavedPictureSearchLoad load = decodeSavedPictureSearch(bytes);
    ASSERT_EQ(load.status, SavedSearchStatus::Ok) << load.error;
    EXPECT_EQ(load.criteria, c);
    EXPECT_EQ(load.results, results);

    // Without comment H is 610 and the comment criterion goes.
    c.commentText.reset();
    const SavedPictureSearchLoad plain = decodeSavedPictureSearch(encodeSavedPictureSearch(c, {}));
    ASSERT_EQ(plain.status, SavedSearchStatus::Ok);
    EXPECT_FALSE(plain.criteria.commentText);
    EXPECT_EQ(loadLE16(encodeSavedPictureSearch(c, {}).data()), 610);
}

TEST(SavedPictureSearch, EveryCutAndEveryBadCountIsRefused) {
    PictureSearchCriteria c;
    c.commentText = "x";
    // Two results and a one-character comment give a small file that is cut at every length.
    const std::vector<uint8_t> whole = encodeSavedPictureSearch(c, {{1, 2}, {3, 4}});
    for (size_t n = 0; n < whole.size(); ++n) {
        const auto load = decodeSavedPictureSearch(std::span(whole).first(n));
        EXPECT_EQ(load.status, SavedSearchStatus::Damaged) << "cut at " << n;
    }
    // One byte too many is refused, just as one too few is.
    std::vector<uint8_t> extra = whole;
    extra.push_back(0);
    EXPECT_EQ(decodeSavedPictureSearch(extra).status, SavedSearchStatus::Damaged);
    // The offset adds 2 + 610 for H and the block, 2 for "x" and its zero, and 4 for the mark word
    // with no marks.
    const size_t list = 2 + 610 + 2 + 4;  // where the result index begins
    const std::vector<std::pair<size_t, uint32_t>> edits = {
        {list, 12},        // three offsets announced
        {list + 8, 11},    // second offset out of place
        {list + 12, 36},   // data size past the records
        {list + 16, 8},    // a record's length word
        {2 + 610 + 2, 4},  // a mark count the results cannot hold as marks
    };
    // Each edit overwrites one little-endian word of a good file, and every one must give Damaged
    // along with an error text.
    for (const auto& [at, value] : edits) {
        std::vector<uint8_t> bad = whole;
        storeLE32(&bad[at], value);
        const auto load = decodeSavedPictureSearch(bad);
        EXPECT_EQ(load.status, SavedSearchStatus::Damaged) << "at " << at;
        EXPECT_FALSE(load.error.empty());
    }
}

TEST_F(PictureSearchTest, AOneElementDuplicatesFileIsRefusedNotMisread) {
    auto reader = catalog.openVolume(stickId);
    ASSERT_TRUE(reader->seek(keyOf(stickId, "a.png")));
    ItemInfo element;
    ASSERT_TRUE(decodeItemInfo(*reader, element));
    ItemRecord record;
    ASSERT_TRUE(parseItemRecord(reader->currentRecord(),
                                size_t(reader->recordsSize() - reader->cursor()), reader->origin(),
                                record));
    const FoundItem item =
        *FoundItem::fromRecord(record, uint32_t(stickId), reader->cursor(), reader->origin());
    const fs::path file = dir.path() / "Doublons d'un élément.ovi";
    // A one-element duplicates file holds a.png as the element and two copies of its result; it is
    // then given to the picture search loader.
    ASSERT_TRUE(saveSavedItemDuplicates(file, element, {item, item}));
    const SavedPictureSearchLoad load = loadSavedPictureSearch(file);
    // It must be refused outright, with no criteria read and no results kept.
    EXPECT_EQ(load.status, SavedSearchStatus::Damaged);
    EXPECT_FALSE(load.criteriaRead);
    EXPECT_TRUE(load.results.empty());
}

}  // namespace
}  // namespace orvanex
