// The duplicates of one element over scanned folders, and the one-element duplicates file.
#include "search/item_duplicates.h"

#include "search/duplicate_search.h"
#include "search/volume_search.h"

#include <gtest/gtest.h>

#include <set>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "scan_support.h"
#include "test_support.h"

namespace orvanex {
namespace {

namespace fs = std::filesystem;

// Two volumes, a and b, are scanned from temporary folders so that exact name, letter case, kind
// and size each decide a candidate. Folder a holds the folder Photos with a 3000-byte x.doc.
// Folder b holds a file named Photos, a folder photos with an x.doc of the same size, and
// big/x.doc of 5000 bytes.
class ItemDuplicatesTest : public ::testing::Test, protected test::ScanSurroundings {
  protected:
    void SetUp() override {
        // The catalog is loaded from the still-empty root before the driver is built, so both
        // scans below go into this catalog under root.
        root = dir.path() / "Volumes";
        fs::create_directories(root);
        ASSERT_TRUE(catalog.load(root));
        test::writeTextFile(dir.path() / "a" / "Photos" / "x.doc", std::string(3000, 'x'));
        // A plain file with the folder's exact name, and below it a folder whose name differs only
        // by case: the search keeps the file and leaves the lower-case folder out.
        test::writeTextFile(dir.path() / "b" / "Photos", "a file of that name");
        test::writeTextFile(dir.path() / "b" / "photos" / "x.doc", std::string(3000, 'x'));
        // Sizes compare in whole KB, truncated: 3000 / 1024 gives 2 for both x.doc files, while
        // 5000 / 1024 gives 4, so this one is no duplicate.
        test::writeTextFile(dir.path() / "b" / "big" / "x.doc", std::string(5000, 'x'));
        // The clock hands out 1'700'000'001, then 1'700'000'002 and so on, one later value on each
        // call.
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr,
                           [this] { return ++now; }, nullptr, std::chrono::milliseconds(0)});
        a = driver.scanFolder(dir.path() / "a", root).volumeId;
        b = driver.scanFolder(dir.path() / "b", root).volumeId;
        // Both ids must be non-zero, since found() labels every result by comparing its volume id
        // with a.
        ASSERT_TRUE(a && b);
    }
    // Returns the first record of the volume that decodes with this exact name and kind; the
    // callback's false stops the walk there. When none matches, the default ItemInfo comes back
    // and the expectation below fails.
    ItemInfo element(int32_t volume, std::string_view name, uint8_t kind) {
        auto reader = catalog.openVolume(volume);
        ItemInfo found;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            // A record that does not decode is passed over, not taken as the end of the walk.
            if (decodeItemInfo(r, info) && info.name.view() == name && info.kind() == kind) {
                found = info;
                return false;
            }
            return true;
        });
        EXPECT_EQ(found.name.view(), name);
        return found;
    }
    // Runs the duplicate search with a criteria object already holding an unrelated name and
    // comment, and checks that it comes back unchanged. Each result is returned as "a:" or "b:"
    // plus its name, with "/" after folders. A multiset keeps a result reported twice visible.
    std::multiset<std::string> found(const ItemInfo& e) {
        FileSearchCriteria current;
        current.namePattern = PString("what the window held");
        current.commentText = "kept";
        const FileSearchCriteria before = current;
        const ItemDuplicates d = findDuplicatesOf(current, e, catalog, nullptr, true);
        EXPECT_EQ(current, before);
        std::multiset<std::string> names;
        // Any volume other than a is labelled b, since only these two exist.
        for (const FoundItem& item : d.results.items())
            names.insert(std::string(item.volumeId() == uint32_t(a) ? "a:" : "b:") +
                         std::string(item.name()) + (item.isFolder() ? "/" : ""));
        return names;
    }

    test::TempDir dir;
    fs::path root;
    int64_t now = 1'700'000'000;
    int32_t a = 0, b = 0;
};

TEST_F(ItemDuplicatesTest, SameNameCaseIncluded) {
    // A folder: every item of exactly that name, files among them, the element itself too.
    EXPECT_EQ(found(element(a, "Photos", kKindFolder)),
              (std::multiset<std::string>{"a:Photos/", "b:Photos"}));
    // A file: its name, type, day and size in KB (2 KB here, 4 KB for big/x.doc).
    EXPECT_EQ(found(element(a, "x.doc", kKindDocument)),
              (std::multiset<std::string>{"a:x.doc", "b:x.doc"}));
    // Not an item inside a volume: nothing runs.
    ItemInfo volume;
    EXPECT_TRUE(found(volume).empty());
}

TEST_F(ItemDuplicatesTest, CriteriaAndTitle) {
    const ItemInfo file = element(a, "x.doc", kKindDocument);
    const FileSearchCriteria c = duplicateCriteriaFor(file);
    // duplicateCriteriaFor turns the file into an advanced-mode search: the exact name, its type,
    // one KB value as both size bounds (3000 bytes give 2), and one modification value as both
    // date bounds.
    EXPECT_EQ(c.nameMode, kNameEquals);
    EXPECT_EQ(c.simpleMode, 0);
    EXPECT_EQ(c.typeCode, TypeCode::fromText("DOC").chars);
    EXPECT_EQ(c.sizeMinKB, 2u);
    EXPECT_EQ(c.sizeMaxKB, 2u);
    EXPECT_NE(c.modifiedFrom, 0);
    EXPECT_EQ(c.modifiedFrom, c.modifiedTo);
    EXPECT_EQ(c.startItemKey, -1);
    // The title is built from the element's name, here the file Photos of volume b, and is
    // compared in stored text form.
    EXPECT_EQ(itemDuplicatesTitle(element(b, "Photos", kKindDocument)),
              toStoredText("Recherche des doublons de Photos"));
}

TEST_F(ItemDuplicatesTest, SavedFileKeepsTheElementWhole) {
    const ItemInfo file = element(a, "x.doc", kKindDocument);
    // A result made from a minimal record for x.doc; fromRecord's result is dereferenced below, so
    // it must hold a value for this record.
    const auto item = FoundItem::fromRecord(
        [&] {
            ItemRecord r;
            r.kind = r.kindByte = kKindDocument;
            r.state = 1;
            r.name = PString("x.doc");
            return r;
        }(),
        uint32_t(a), file.itemKey, vf::kOriginOwn);
    const std::vector<uint8_t> bytes = encodeSavedItemDuplicates(file, {*item});
    const SavedItemDuplicatesLoad back = decodeSavedItemDuplicates(bytes);
    ASSERT_EQ(back.status, SavedSearchStatus::Ok) << back.error;
    // The element is compared through its encoded block, so every stored field, not only the name,
    // must come back the same.
    EXPECT_EQ(encodeItemInfoBlock(back.element), encodeItemInfoBlock(file));
    EXPECT_EQ(back.results.size(), 1u);
    // Every strict prefix of the file, from the empty one up to one byte short, must be reported
    // Damaged rather than partly read.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_EQ(decodeSavedItemDuplicates({bytes.data(), n}).status, SavedSearchStatus::Damaged)
            << n;
}

// The element block is a fixed 300-byte array; the head below spells out each field as stored.
TEST(ItemInfoBlock, BytesArePinned) {
    ItemInfo info;
    info.length = 32;  // 26 + 1 + 5
    info.kindByte = kKindDocument;
    info.state = 2;
    info.flags = vf::kFlagMarked;
    info.volumeId = 0x01020304;
    info.itemKey = 676;
    info.commentNumber = 3;
    info.size = 0x00010203;
    info.count = 1;
    info.typeCode = 0x00434F44;  // "DOC" as our volumes store it, reversed
    info.creator = 0x41424344;
    info.created = 0x7000;
    info.modified = 0x7001;
    info.name = PString("x.doc");
    const auto b = encodeItemInfoBlock(info);
    // The array is zero-filled, so the comparison also requires every byte after the name to be
    // zero.
    std::array<uint8_t, 300> expected{};
    // clang-format off
    const uint8_t head[] = {
        0, 32, 0x70, 2, 0, 2, 0, 0,        // length, kind, state, zero, flags, version
        4, 3, 2, 1, 0xA4, 2, 0, 0,         // volume, key 676
        3, 0, 0, 0, 0, 1, 2, 3,            // comment, size as stored
        0, 0, 0, 0, 1, 0, 0, 0,            // free, count 1 (native)
        'D', 'O', 'C', 0,                  // type, native
        'A', 'B', 'C', 'D', 0x70, 0, 0x70, 1,  // creator, dates as stored
        5, 'x', '.', 'd', 'o', 'c'};
    // clang-format on
    std::copy(std::begin(head), std::end(head), expected.begin());
    EXPECT_EQ(b, expected);
    // The decoder must accept what the encoder wrote.
    ASSERT_TRUE(decodeItemInfoBlock(b.data()));

    // A folder keeps its stored count big-endian.
    ItemInfo folder = info;
    folder.kindByte = kKindFolder;
    folder.length = 24;  // 18 + 1 + 5
    folder.count = 7;
    // Offset 28 holds the count: for the document above it is written 1, 0, 0, 0, while for a
    // folder it must read as 7 big-endian.
    EXPECT_EQ(loadBE32(encodeItemInfoBlock(folder).data() + 28), 7u);

    // What is not an element: a picture search's header, a volume, garbage after the name.
    std::array<uint8_t, 300> picture{};
    // A value of 610 in the first two bytes, little-endian, is the size that opens a saved picture
    // search, and the element decoder must not take it for an element.
    storeLE16(picture.data(), 610);
    std::array<uint8_t, 300> volume = b;
    // Zeroing the kind byte at offset 2 makes the block describe a volume.
    volume[2] = 0;
    std::array<uint8_t, 300> tail = b;
    // One non-zero byte at the very end, well after the name.
    tail[299] = 1;
    for (const auto* bad : {&picture, &volume, &tail})
        EXPECT_FALSE(decodeItemInfoBlock(bad->data()));
}

}  // namespace
}  // namespace orvanex

namespace orvanex {
namespace {

// Files written byte by byte by python (fuzz/corpus/saved_lists): what we read from them is
// what that independent writer meant, and its damaged ones are refused.
TEST(SavedListsCorpus, HandMadeFilesReadAsMeant) {
    // The corpus sits two levels above the test data folder.
    const fs::path corpus =
        fs::path(ORVANEX_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / "saved_lists";
    const auto ovv = loadSavedVolumeSearch(corpus / "two_volumes.ovv");
    ASSERT_EQ(ovv.status, SavedSearchStatus::Ok) << ovv.error;
    EXPECT_EQ(ovv.search.results, (std::vector<uint32_t>{1700000001, 1700000002}));
    EXPECT_EQ(ovv.search.criteria.driveKinds,
              kDriveKindDiskette | kDriveKindFixed | kDriveKindCdRom);
    EXPECT_EQ(ovv.search.criteria.commentText, std::optional<std::string>("cle\xE9"));
    const auto ovd = loadSavedDuplicates(corpus / "one_group.ovd");
    ASSERT_EQ(ovd.status, SavedSearchStatus::Ok) << ovd.error;
    // groupIndex is read back from the settings, and duplicateGroups uses those settings to split
    // the results: the first result heads its group, and the second falls in group 1.
    EXPECT_EQ(ovd.settings.groupIndex, 2);
    const auto roles = duplicateGroups(ovd.results, ovd.settings);
    ASSERT_EQ(roles.size(), 2u);
    EXPECT_TRUE(roles[0].head);
    EXPECT_EQ(roles[1].group, 1u);
    const auto ovi = loadSavedItemDuplicates(corpus / "element.ovi");
    ASSERT_EQ(ovi.status, SavedSearchStatus::Ok) << ovi.error;
    EXPECT_EQ(ovi.element.name.view(), "x.doc");
    EXPECT_EQ(ovi.element.typeCodeChars().display(), "DOC");
    // Each damaged file is refused with Damaged rather than read in part, including a picture
    // search file given to the element loader.
    for (const char* bad : {"truncated.ovv", "absurd_ids.ovv"})
        EXPECT_EQ(loadSavedVolumeSearch(corpus / bad).status, SavedSearchStatus::Damaged) << bad;
    EXPECT_EQ(loadSavedDuplicates(corpus / "bad_offset.ovd").status, SavedSearchStatus::Damaged);
    EXPECT_EQ(loadSavedItemDuplicates(corpus / "picture_search.ovi").status,
              SavedSearchStatus::Damaged);
}

}  // namespace
}  // namespace orvanex
