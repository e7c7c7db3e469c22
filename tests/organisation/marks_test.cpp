/*
 * Tests for MarkStore, a tree of named marks with identifiers and parents. Links from (volume,
 * item key) pairs to marks are kept sorted and unique. The store tells a listener of adds and
 * deletions, and FavouriteSlots maps Ctrl+digit slots to marks for applyFavourite. The file layout
 * is read by hand: big-endian sizes, padded elements and little-endian fields. Truncated, foreign,
 * non-tree or over-long files must be refused whole. A final test checks that every real change,
 * and only a real change, sets the changed flag.
 */
#include "organisation/marks.h"

#include <gtest/gtest.h>

#include <functional>

#include "catalog/byte_order.h"
#include "organisation/store_bytes.h"
#include "test_support.h"

namespace orvanex {
namespace {

// Keeps every message with both values in order, so tests can compare whole sequences.
struct Recorder : MarkListener {
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> got;
    void markMessage(MarkMessage m, int32_t w, int32_t l) override { got.emplace_back(m, w, l); }
};

const std::string kDefault = "Nouvelle cat\xE9gorie";  // Windows-1252

// Trace: three children of the root get the default name, then " 1" and " 2", with identifiers 1,
// 2 and 3. The numbering depends on siblings only, so under mark 2 the plain name is free again.
TEST(MarkStoreTest, NewMarksTakeTheNextIdentifierAndADefaultName) {
    Recorder events;
    MarkStore store(&events);
    for (int i = 0; i < 3; ++i) store.create(store.newChildName(0), 0);
    EXPECT_EQ(store.record(1)->name.view(), kDefault);
    EXPECT_EQ(store.record(2)->name.view(), kDefault + " 1");
    EXPECT_EQ(store.record(3)->name.view(), kDefault + " 2");
    EXPECT_EQ(store.record(3)->id, 3);
    EXPECT_EQ(store.newChildName(2), kDefault);  // another parent: the plain name again
    store.remove(3);
    // The next identifier is one above the largest still present.
    EXPECT_EQ(store.create("x", 0).id, 3);  // the largest identifier was deleted: reused
    EXPECT_EQ(std::get<0>(events.got.front()), kMarkAdded);
    EXPECT_EQ(std::get<2>(events.got.front()), 1);
}

// depth is 1 at top level and 0 for an unknown identifier. fullPath joins names with backslashes
// and has no leading one. indexOf(name, parent) ignores case and returns the mark's position in
// the list, or 0 when the parent has no such child. idOfName searches every mark. Root 0 is an
// ancestor of everything.
TEST(MarkStoreTest, TreeQueries) {
    MarkStore store;
    const int32_t photos = store.create("Photos", 0).id;
    const int32_t sea = store.create("Mer", photos).id;
    const int32_t sun = store.create("Soleil", sea).id;
    EXPECT_EQ(store.depth(sun), 3);
    EXPECT_EQ(store.depth(99), 0);
    EXPECT_EQ(store.fullPath(sun), "Photos\\Mer\\Soleil");
    EXPECT_EQ(store.indexOf("mer", photos), 2);
    EXPECT_EQ(store.indexOf("mer", 0), 0);
    EXPECT_EQ(store.idOfName("SOLEIL"), sun);
    EXPECT_TRUE(store.isAncestorOrSelf(photos, sun));
    EXPECT_TRUE(store.isAncestorOrSelf(0, sun));
    EXPECT_FALSE(store.isAncestorOrSelf(sun, photos));
    EXPECT_EQ(store.parentOf(sun), sea);
}

// Removing A takes its whole subtree. Deletions are reported deepest first, each with its parent.
// Links to C and B go, and a favourite slot holding C is cleared. The unrelated mark keeps its
// link and slot.
TEST(MarkStoreTest, DeletingASubtreeTakesItsLinksAndFavouriteSlots) {
    Recorder events;
    MarkStore store(&events);
    const int32_t a = store.create("A", 0).id;
    const int32_t b = store.create("B", a).id;
    const int32_t c = store.create("C", b).id;
    const int32_t other = store.create("Autre", 0).id;
    store.addLink(100, -1, c);
    store.addLink(100, 24, b);
    store.addLink(100, 24, other);
    std::array<int32_t, 10> favourites{};
    favourites[3] = c;
    favourites[5] = other;
    events.got.clear();
    store.remove(store.indexOf(a), &favourites);
    EXPECT_EQ(store.count(), 1);
    EXPECT_EQ(store.links(), (std::vector<MarkLink>{{100, 24, other}}));
    EXPECT_EQ(favourites[3], 0);
    EXPECT_EQ(favourites[5], other);
    using E = std::tuple<uint32_t, int32_t, int32_t>;
    EXPECT_EQ(events.got,
              (std::vector<E>{{kMarkDeleted, c, b}, {kMarkDeleted, b, a}, {kMarkDeleted, a, 0}}));
}

// Links sort by volume, then item key, then mark. This puts -3 before 500 and the volume entry
// (-1) before item 40. A repeated link is stored once, and mark 0 is ignored.
TEST(MarkStoreTest, LinksStaySortedAndUnique) {
    MarkStore store;
    const int32_t m1 = store.create("Un", 0).id;
    const int32_t m2 = store.create("Deux", 0).id;
    store.addLink(500, 40, m2);
    store.addLink(500, -1, m1);  // the volume itself
    store.addLink(500, 40, m1);  // and one of its files
    store.addLink(-3, 0, m1);
    store.addLink(500, 40, m1);  // again: stored once
    store.addLink(500, 40, 0);   // no mark: nothing
    EXPECT_EQ(store.links(),
              (std::vector<MarkLink>{{-3, 0, m1}, {500, -1, m1}, {500, 40, m1}, {500, 40, m2}}));
    EXPECT_TRUE(store.hasAnyMark(500, -1));
    // Names are joined with " - " in mark order. The result is empty when the item has no link.
    EXPECT_EQ(store.marksText(500, 40), "Un - Deux");
    EXPECT_EQ(store.marksText(500, 41), "");
    // m1 has three links. Root 0 counts every link.
    EXPECT_EQ(store.countUnder(m1), 3);
    EXPECT_EQ(store.countUnder(0), 4);
    // rekey moves every link of (500, 40) to (600, 8). removeVolume then drops all links of volume
    // 600.
    store.rekey(500, 40, 600, 8);
    EXPECT_TRUE(store.hasLink(600, 8, m2));
    EXPECT_FALSE(store.hasLink(500, 40, m1));
    store.removeVolume(600);
    store.removeLink(500, -1, m1);
    EXPECT_EQ(store.links(), (std::vector<MarkLink>{{-3, 0, m1}}));
}

// Rules: toggling the same slot with the same mark clears it, and another slot moves the mark.
// Another mark in an occupied slot displaces the first, which sends a cleared message and then a
// set message. Messages carry the slot index itself, while slotOf adds one.
TEST(FavouriteSlotsTest, CtrlDigitRules) {
    Recorder events;
    std::array<int32_t, 10> slots{};
    FavouriteSlots fav(slots, &events);
    fav.toggle(3, 7);
    EXPECT_EQ(fav.slotOf(7), 4);  // slot 3, reported as n + 1
    fav.toggle(3, 7);             // the same Ctrl+3 again: no shortcut any more
    EXPECT_EQ(fav.slotOf(7), 0);
    fav.toggle(3, 7);
    fav.toggle(4, 7);  // Ctrl+4 moves it from slot 3 to slot 4
    EXPECT_EQ(slots[3], 0);
    EXPECT_EQ(slots[4], 7);
    fav.toggle(4, 9);  // another mark takes slot 4 away
    EXPECT_EQ(fav.slotOf(7), 0);
    EXPECT_EQ(slots[4], 9);
    using E = std::tuple<uint32_t, int32_t, int32_t>;
    EXPECT_EQ(events.got.back(), (E{kFavouriteMarkSet, 9, 4}));
    EXPECT_EQ(events.got[events.got.size() - 2], (E{kFavouriteMarkCleared, 7, 4}));

    MarkStore store;
    const int32_t m = store.create("M", 0).id;
    slots = {};
    // One result per item. It is false when the slot is empty or the link already exists, and true
    // when a link was made.
    EXPECT_EQ(applyFavourite(store, fav, 2, {{1, 5}}), (std::vector<bool>{false}));  // empty slot
    EXPECT_TRUE(store.links().empty());
    fav.toggle(2, m);
    EXPECT_EQ(applyFavourite(store, fav, 2, {{1, 5}, {1, -1}}), (std::vector<bool>{true, true}));
    EXPECT_EQ(applyFavourite(store, fav, 2, {{1, 5}}), (std::vector<bool>{false}));
}

// The marks file decoded by hand, without our record lists.
TEST(MarkStoreTest, FileLayoutReadIndependently) {
    test::TempDir dir;
    MarkStore store;
    // Element sizes: 4 (id) + 4 (parent) + 1 (length) + name.
    store.create("Photos", 0);  // 9 + 6 = 15 bytes, padded to 16
    store.create("Mer", 1);     // 12 bytes
    store.addLink(0x01020304, -1, 2);
    store.addLink(7, 24, 1);
    const auto file = dir.path() / "Orvanex.mark";
    ASSERT_TRUE(store.save(file));
    const std::vector<uint8_t> b = test::readFile(file);
    ASSERT_GE(b.size(), 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ORV4MarK");
    size_t p = 8;
    // Mark list: index size 8 for two offsets, 0 and 20, then the data size 36 (20 + 16).
    EXPECT_EQ(loadBE32(&b[p]), 8u);  // two index entries
    EXPECT_EQ(loadBE32(&b[p + 4]), 0u);
    EXPECT_EQ(loadBE32(&b[p + 8]), 20u);
    p += 12;
    EXPECT_EQ(loadBE32(&b[p]), 20u + 16);  // data size
    p += 4;
    EXPECT_EQ(loadBE32(&b[p]), 20u);     // length word: padded length + 4
    EXPECT_EQ(loadLE32(&b[p + 4]), 1u);  // identifier, little-endian
    EXPECT_EQ(loadLE32(&b[p + 8]), 0u);  // parent
    EXPECT_EQ(b[p + 12], 6);
    EXPECT_EQ(std::string(b.begin() + long(p) + 13, b.begin() + long(p) + 19), "Photos");
    EXPECT_EQ(b[p + 19], 0);  // pad byte
    EXPECT_EQ(loadBE32(&b[p + 20]), 16u);
    // The second element starts at p + 20. Its identifier is at p + 24 and its parent at p + 28.
    EXPECT_EQ(loadLE32(&b[p + 28]), 1u);  // "Mer" under Photos
    p += 36;
    // Links: the index in sorted order (mark 1 first), the data in the order added.
    EXPECT_EQ(loadBE32(&b[p]), 8u);
    // The link added second sorts first, so the index's first offset is 16, where that link sits
    // in the data. The data holds two 16-byte elements, 32 bytes.
    EXPECT_EQ(loadBE32(&b[p + 4]), 16u);
    EXPECT_EQ(loadBE32(&b[p + 8]), 0u);
    EXPECT_EQ(loadBE32(&b[p + 12]), 32u);
    EXPECT_EQ(loadBE32(&b[p + 16]), 16u);  // 12 bytes + 4
    EXPECT_EQ(loadLE32(&b[p + 20]), 0x01020304u);
    EXPECT_EQ(int32_t(loadLE32(&b[p + 24])), -1);
    EXPECT_EQ(loadLE32(&b[p + 28]), 2u);
    // 16 bytes of index and size fields plus 32 bytes of link data.
    EXPECT_EQ(b.size(), p + 48);

    MarkStore back;
    ASSERT_TRUE(back.load(file));
    EXPECT_EQ(back.fullPath(2), "Photos\\Mer");
    EXPECT_EQ(back.links(), store.links());
}

// Every prefix fails and leaves no marks or links, and so does an empty file. A missing file, by
// contrast, loads successfully as an empty store.
TEST(MarkStoreTest, ForeignDamagedAndMissingFiles) {
    test::TempDir dir;
    MarkStore store;
    store.create("Photos", 0);
    store.addLink(1, 2, 1);
    const auto file = dir.path() / "Orvanex.mark";
    store.save(file);
    const std::vector<uint8_t> good = test::readFile(file);
    for (size_t cut = 0; cut < good.size(); ++cut) {
        test::writeFile(file, {good.begin(), good.begin() + long(cut)});
        MarkStore back;
        EXPECT_FALSE(back.load(file)) << cut;
        EXPECT_EQ(back.count(), 0);
        EXPECT_TRUE(back.links().empty());
    }
    std::vector<uint8_t> foreign = good;
    // Only the magic differs, yet load is refused and nothing is kept.
    foreign[4] = 'P';  // "ORV4Pers": a bookmarks file
    test::writeFile(file, foreign);
    MarkStore back;
    EXPECT_FALSE(back.load(file));
    EXPECT_EQ(back.count(), 0);
    MarkStore none;
    EXPECT_TRUE(none.load(dir.path() / "missing.mark"));
}

// Files that are not a tree of marks would make every walk of the tree endless (a mark 0
// under 0, an identifier twice) or lose marks from sight: each is refused whole.
TEST(MarkStoreTest, RefusesFilesThatAreNotATree) {
    using test::HandMark;
    // The same links are used by every case below, so only the marks make a file bad.
    const std::vector<test::HandLink> links = {{7, -1, 1}};
    const std::vector<uint8_t> good =
        test::marksFileBytes({{1, 0, "Photos"}, {2, 1, "Mer"}}, links);
    MemorySource goodSource(good);
    MarkStore tree;
    ASSERT_TRUE(tree.load(goodSource));
    EXPECT_EQ(tree.fullPath(2), "Photos\\Mer");
    EXPECT_EQ(tree.countUnder(1), 1);
    const struct {
        const char* what;
        std::vector<HandMark> marks;
    } cases[] = {
        {"identifier repeated", {{1, 0, "Photos"}, {1, 0, "Photos"}}},
        {"mark 0 under 0", {{0, 0, "Zero"}}},
        {"negative identifier", {{-3, 0, "Moins"}}},
        {"parent not in the list", {{1, 0, "Photos"}, {2, 9, "Orpheline"}}},
        {"its own parent", {{1, 1, "Moi"}}},
        {"circle", {{1, 2, "A"}, {2, 3, "B"}, {3, 1, "C"}}},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = test::marksFileBytes(c.marks, links);
        MemorySource source(bytes);
        MarkStore store;
        EXPECT_FALSE(store.load(source)) << c.what;
        EXPECT_EQ(store.count(), 0) << c.what;
    }
    // Bytes after the link list: a file that ends in something else is not whole.
    std::vector<uint8_t> tail = test::marksFileBytes({{1, 0, "Photos"}}, links);
    tail.push_back(0);
    MemorySource source(tail);
    // A single trailing byte after the link list is enough to refuse the file.
    EXPECT_FALSE(MarkStore().load(source));
}

// Every change is seen, so that a store nobody changed is never written over a file
// another program changed meanwhile.
TEST(MarkStoreTest, KnowsWhetherItChanged) {
    test::TempDir dir;
    MarkStore store;
    EXPECT_FALSE(store.changed());
    store.create("Photos", 0);
    EXPECT_TRUE(store.changed());
    ASSERT_TRUE(store.save(dir.path() / "m"));
    EXPECT_FALSE(store.changed());
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"link", [&] { store.addLink(5, 6, 1); }},
        {"rekey", [&] { store.rekey(5, 6, 8, 9); }},
        {"unlink", [&] { store.removeLink(8, 9, 1); }},
        {"rename",
         [&] {
             store.replace(1, {1, 0, PString("Images")});
         }},
        {"volume",
         [&] {
             store.addLink(4, -1, 1);
             // Saving between adding and removing the volume means only removeVolume can set the
             // flag.
             store.save(dir.path() / "m");
             store.removeVolume(4);
         }},
        {"delete", [&] { store.remove(1); }},
    };
    for (const auto& [what, change] : changes) {
        ASSERT_TRUE(store.save(dir.path() / "m"));
        change();
        EXPECT_TRUE(store.changed()) << what;
    }
    // load also clears the flag. Calls that match no link change nothing and leave it clear.
    ASSERT_TRUE(store.load(dir.path() / "m"));
    store.removeVolume(123);  // nothing to remove
    store.rekey(1, 2, 3, 4);
    EXPECT_FALSE(store.changed());
}

}  // namespace
}  // namespace orvanex
