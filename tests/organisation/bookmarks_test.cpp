/*
 * Tests for the bookmark store and the application list. Bookmarks are added with a prompt that
 * decides on duplicates, and each record is encoded behind a length word. Groups form a tree that
 * can be renamed, moved and removed. Each file is checked by reading its bytes with
 * loadLE16/loadLE32 rather than the store's own reader, and every truncated copy must fail to load
 * and leave the store empty. The application tests merge scans by description and company,
 * ignoring case, and compare versions high word first.
 */
#include "organisation/bookmarks.h"

#include <gtest/gtest.h>

#include "catalog/byte_order.h"
#include "organisation/applications.h"
#include "test_support.h"

namespace orvanex {
namespace {

// Kind byte and state are fixed. Equal volume and key make a duplicate, whatever the name.
ItemInfo fileItem(int32_t volume, int32_t key, std::string name) {
    ItemInfo i;
    i.kindByte = 0x70;
    i.state = 2;
    i.volumeId = volume;
    i.itemKey = key;
    i.typeCode = 0x0047504A;  // "JPG" as our volumes store it, read big-endian
    i.name = PString(name);
    return i;
}

// Trace: the first add of (1, 24) goes in without asking. The second is a duplicate, the prompt
// answers no, and add returns false. The yes prompt lets a second copy in, so there are two
// bookmarks.
TEST(BookmarkStoreTest, TheSameItemTwiceAsksFirst) {
    BookmarkStore store;
    FixedAnswerPrompt no(false), yes(true);
    EXPECT_TRUE(store.add(fileItem(1, 24, "photo.jpg"), 0, no));
    EXPECT_FALSE(store.add(fileItem(1, 24, "photo.jpg"), 0, no));
    EXPECT_TRUE(store.add(fileItem(1, 24, "photo.jpg"), 0, yes));
    EXPECT_EQ(store.bookmarkCount(), 2);
    EXPECT_TRUE(store.changed());
    ItemInfo volume;
    volume.volumeId = 1;
    volume.itemKey = 0;  // its place in the browser's list, not an item key
    volume.name = PString("Disque");
    ASSERT_TRUE(store.add(volume, 0, no));
    // Bookmarks are numbered from 1. The volume entry is stored without an item key (-1) and
    // without a type, unlike the file bookmark at position 1.
    EXPECT_EQ(store.bookmark(3)->itemKey, -1);
    EXPECT_EQ(store.bookmark(3)->typeCode, 0u);
    EXPECT_EQ(store.bookmark(1)->typeCode, 0x0047504Au);
}

// Expected size is the name length plus 25, rounded up to even. For example n = 0 gives 26, n = 2
// gives 28 and n = 255 gives 280. The LE16 at the start repeats that size, and byte 24 holds the
// name length.
TEST(BookmarkStoreTest, RecordLengthsAreAlwaysEven) {
    for (size_t n : {0u, 1u, 2u, 254u, 255u}) {
        Bookmark b;
        b.name = PString(std::string(n, 'x'));
        const auto bytes = BookmarkStore::encode(b);
        EXPECT_EQ(bytes.size() % 2, 0u) << n;
        EXPECT_EQ(loadLE16(bytes.data()), bytes.size());
        EXPECT_EQ(bytes.size(), (n + 25 + 1) & ~size_t{1});
        EXPECT_EQ(bytes[24], n);  // a 255-character name is kept whole
    }
}

// createGroup returns the new identifier, or 0 when a sibling already has the name. Group 0 is the
// root.
TEST(BookmarkStoreTest, GroupsNestMoveAndDelete) {
    BookmarkStore store;
    FixedAnswerPrompt yes(true);
    const int32_t work = store.createGroup("Travail");
    const int32_t photos = store.createGroup("Photos");
    EXPECT_EQ(store.createGroup("TRAVAIL"), 0);  // taken, without regard to case
    EXPECT_EQ(store.moveGroup(photos, work), BookmarkStore::MoveResult::Moved);
    EXPECT_EQ(store.groupPath(photos), "\\Travail\\Photos");
    // Depth counts levels below the root, so a top-level group is 1.
    EXPECT_EQ(store.groupDepth(photos), 2);
    const int32_t old = store.createGroup("Anciennes");
    store.moveGroup(old, photos);
    // Photos is under Travail, and Anciennes is under Photos.
    EXPECT_EQ(store.moveGroup(work, old), BookmarkStore::MoveResult::IntoItself);  // a grandchild
    EXPECT_EQ(store.moveGroup(work, work), BookmarkStore::MoveResult::IntoItself);
    const int32_t other = store.createGroup("Photos");  // a top-level one may share the name
    EXPECT_NE(other, 0);
    EXPECT_EQ(store.moveGroup(other, work), BookmarkStore::MoveResult::NameTaken);
    EXPECT_EQ(store.moveGroup(old, 0), BookmarkStore::MoveResult::Moved);  // onto "Signets"
    EXPECT_EQ(store.groupPath(old), "\\Anciennes");
    store.moveGroup(old, photos);
    store.add(fileItem(1, 1, "a"), old, yes);
    store.add(fileItem(1, 2, "b"), photos, yes);
    store.add(fileItem(1, 3, "c"), 0, yes);
    // Anciennes was moved back under Photos, so removing Travail takes all three nested groups and
    // the bookmarks a and b.
    store.removeGroup(work);
    // The top-level "Photos" and the root bookmark "c" remain. Bookmark positions close up, so "c"
    // is now number 1.
    EXPECT_EQ(store.groupCount(), 1);
    EXPECT_EQ(store.bookmarkCount(), 1);
    EXPECT_EQ(store.bookmark(1)->name.view(), "c");
}

// Both files decoded by hand, not by our record lists.
TEST(BookmarkStoreTest, FileLayoutReadIndependently) {
    test::TempDir dir;
    BookmarkStore store;
    FixedAnswerPrompt yes(true);
    store.createGroup("G");
    store.add(fileItem(0x11223344, 24, "abc"), 1, yes);
    const auto file = dir.path() / "Orvanex.personal";
    ASSERT_TRUE(store.save(file));
    EXPECT_FALSE(store.changed());
    const std::vector<uint8_t> b = test::readFile(file);
    // File layout: 8 magic bytes, then the group list. It has an LE32 index size (4, one entry),
    // the offset 0, and the data size 268 (a 4-byte length word plus the fixed 264-byte group
    // record).
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ORV4Pers");
    EXPECT_EQ(loadLE32(&b[8]), 4u);  // group index size
    EXPECT_EQ(loadLE32(&b[12]), 0u);
    EXPECT_EQ(loadLE32(&b[16]), 268u);  // group data size: word and 264 bytes
    EXPECT_EQ(loadLE32(&b[20]), 268u);
    EXPECT_EQ(loadLE32(&b[24]), 1u);  // group id
    EXPECT_EQ(b[32], 1);
    EXPECT_EQ(b[33], 'G');
    // The bookmark list starts after the group list: 12 bytes of index and sizes plus the 268
    // bytes of data, counted from offset 8.
    const size_t p = 20 + 268;
    EXPECT_EQ(loadLE32(&b[p]), 4u);
    EXPECT_EQ(loadLE32(&b[p + 8]), 32u);  // data: word 28 + 4, record 3 + 25 = 28
    EXPECT_EQ(loadLE32(&b[p + 12]), 32u);
    // The record's own length, 28, matches encode: 3 name characters plus 25.
    EXPECT_EQ(loadLE16(&b[p + 16]), 28u);
    EXPECT_EQ(b[p + 18], 0x70);
    EXPECT_EQ(loadLE32(&b[p + 20]), 0x11223344u);
    EXPECT_EQ(loadLE32(&b[p + 24]), 24u);
    EXPECT_EQ(loadLE32(&b[p + 36]), 1u);  // group
    // 12 bytes of index and size fields plus 32 bytes of data.
    EXPECT_EQ(b.size(), p + 44);

    BookmarkStore back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.bookmark(1)->name.view(), "abc");
    // Every proper prefix, including an empty file, is refused, and the store stays empty.
    for (size_t cut = 0; cut < b.size(); ++cut) {
        test::writeFile(file, {b.begin(), b.begin() + long(cut)});
        BookmarkStore damaged;
        EXPECT_FALSE(damaged.load(file)) << cut;
        EXPECT_EQ(damaged.bookmarkCount() + damaged.groupCount(), 0);
    }
}

// Company and path are fixed. The description and the two version words vary.
ApplicationRecord app(std::string description, uint32_t high, uint32_t low) {
    ApplicationRecord r;
    r.description = std::move(description);
    r.company = "Quillmoor";
    r.versionHigh = high;
    r.versionLow = low;
    r.path = "D:\\jeux\\jeu.exe";
    return r;
}

TEST(ApplicationListTest, MergesScansByNameAndVersion) {
    ApplicationList list;
    list.mergeScan({app("Jeu", 0x00010000, 5), app("Editeur", 0, 0)});
    EXPECT_EQ(list.count(), 2);
    list.setWatched(1, true);
    // Names match ignoring case. Version 1.0 with low word 4 is older than 5, and the editor's is
    // equal, so neither replaces its record.
    list.mergeScan({app("JEU", 0x00010000, 4), app("editeur", 0, 0)});  // older or equal
    EXPECT_EQ(list.get(1)->versionLow, 5u);
    EXPECT_TRUE(list.newVersions().empty());
    // 2.0 after 1.9: a higher high word wins even with a lower low word, and 1.9 after
    // 2.0 never replaces it.
    list.mergeScan({app("Jeu", 0x00020000, 0)});
    EXPECT_EQ(list.get(1)->versionHigh, 0x00020000u);
    EXPECT_TRUE(list.get(1)->watched);
    // The replaced record keeps its watched flag and is reported as a new version by its position.
    EXPECT_EQ(list.newVersions(), (std::vector<int32_t>{1}));
    list.mergeScan({app("Jeu", 0x00010000, 9)});
    EXPECT_EQ(list.get(1)->versionHigh, 0x00020000u);
    // find matches description and company ignoring case, and returns 0 when nothing matches.
    EXPECT_EQ(list.find("jeu", "QUILLMOOR"), 1);
    EXPECT_EQ(list.find("jeu", "autre"), 0);
}

TEST(ApplicationListTest, FileLayoutReadIndependently) {
    test::TempDir dir;
    ApplicationList list;
    list.add(app("Jeu de l'\xE9t\xE9", 0x00040000, 0x05650001));
    const auto file = dir.path() / "Orvanex.appli";
    ASSERT_TRUE(list.save(file));
    const std::vector<uint8_t> b = test::readFile(file);
    // Magic, index size, one offset, data size, then 808 bytes of data: a 4-byte length word plus
    // an 804-byte record.
    ASSERT_EQ(b.size(), 8u + 4 + 4 + 4 + 808);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ORV4APPL");
    EXPECT_EQ(loadLE32(&b[8]), 4u);
    EXPECT_EQ(loadLE32(&b[12]), 0u);
    EXPECT_EQ(loadLE32(&b[16]), 808u);
    EXPECT_EQ(loadLE32(&b[20]), 808u);  // length word
    // The three strings are zero-terminated at fixed offsets 261 bytes apart. The accented bytes
    // are stored as given.
    const uint8_t* r = &b[24];
    EXPECT_EQ(loadLE16(r), 804u);
    EXPECT_EQ(loadLE32(r + 4), 0x00040000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 21)), "D:\\jeux\\jeu.exe");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 282)), "Jeu de l'\xE9t\xE9");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 543)), "Quillmoor");
    ApplicationList back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.get(1)->versionLow, 0x05650001u);
    // A changed magic byte makes load fail. It also empties a list that had loaded successfully
    // before.
    std::vector<uint8_t> foreign = b;
    foreign[4] = 'M';
    test::writeFile(file, foreign);
    EXPECT_FALSE(back.load(file));
    EXPECT_EQ(back.count(), 0);
    // Prefixes are sampled every 13 bytes, and each one is refused.
    for (size_t cut = 0; cut < b.size(); cut += 13) {
        test::writeFile(file, {b.begin(), b.begin() + long(cut)});
        EXPECT_FALSE(back.load(file));
    }
}

}  // namespace
}  // namespace orvanex
