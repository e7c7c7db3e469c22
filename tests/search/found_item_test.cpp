// Found items, the result list's texts, order and filter, and saved searches (".ovf").
#include "search/found_item.h"

#include <gtest/gtest.h>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "search/saved_search.h"
#include "test_support.h"

namespace orvanex {
namespace {

// The reference date for every test item: day 10757 after the day-number epoch, which shows in the
// pinned bytes as 0x05, 0x2A, least significant byte first.
const DayNumber kJune15th1999 = DayNumber(kDayNumberEpoch + 10757);

// Encodes the item as a catalog record with the given origin, parses it back, and builds the found
// item from the parsed record. Volume 7 and key 100 are the defaults, the values the pinned bytes
// expect.
FoundItem found(NewItem n, uint32_t volumeId = 7, int32_t key = 100,
                uint8_t origin = vf::kOriginOwn) {
    const std::vector<uint8_t> bytes = encodeItemRecord(n, origin);
    ItemRecord record;
    EXPECT_TRUE(parseItemRecord(bytes.data(), bytes.size(), origin, record));
    auto item = FoundItem::fromRecord(record, volumeId, key, origin);
    EXPECT_TRUE(item);
    return *item;
}

// A document at level 2, with a type taken from its name and the reference modification day; its
// size is 10 bytes unless given.
NewItem document(std::string name, uint64_t size = 10) {
    NewItem n;
    n.kind = kKindDocument;
    n.level = 2;
    n.name = toStoredText(name);
    n.size = size;
    n.type = TypeCode::fromName(n.name);
    n.modified = kJune15th1999;
    return n;
}

// Has the same fields as document, but with the folder kind and a count of 3.
NewItem folder(std::string name) {
    NewItem n = document(std::move(name));
    n.kind = kKindFolder;
    n.count = 3;
    return n;
}

std::vector<uint8_t> bytesOf(const FoundItem& f) {
    return {f.data(), f.data() + f.length()};
}

TEST(FoundItem, PinnedByteForByte) {
    // 3 000 000 000 bytes still fits the 32-bit size field when read unsigned.
    NewItem app = document("a.exe", 3000000000u);
    app.kind = kKindApplication;
    app.flags = vf::kFlagMarked;
    app.creator = 0x41424344;  // as read from the record
    app.version = 0x1205;
    // Multi-byte fields are stored least significant byte first: the length 40 is 5 name bytes
    // plus 35, and the size bytes 0x00, 0x5E, 0xD0, 0xB2 read as 0xB2D05E00, which is 3 000 000
    // 000.
    const std::vector<uint8_t> want = {
        40,   0,                 // length: name + 35
        0x60, 2,                 // kind, state (level 2)
        'E',  'X',  'E',  0,     // type, reading order
        'D',  'C',  'B',  'A',   // creator: our volumes store it reversed
        0,    0,    0x05, 0x2A,  // no creation day; 10 757
        0x00, 0x5E, 0xD0, 0xB2,  // 3 000 000 000
        7,    0,    0,    0,     // volume
        100,  0,    0,    0,     // key
        0,    2,                 // zero, flags
        0x12, 0x05,              // version as stored
        0,    5,    'a',  '.',  'e', 'x', 'e', 0};
    EXPECT_EQ(bytesOf(found(app)), want);

    // A folder from a foreign volume: the pinned bytes show all bits set for type, creator and
    // size, zero days, kind 0x20, and key 676 as 0xA4, 2.
    const FoundItem dir = found(folder("Docs"), 9, 676, vf::kOriginForeign);
    const std::vector<uint8_t> wantDir = {39,   0,    0x20, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                          0xFF, 0xFF, 0,    0, 0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
                                          9,    0,    0,    0, 0xA4, 2,    0,    0,    0,    0,
                                          0,    0,    0,    4, 'D',  'o',  'c',  's',  0};
    EXPECT_EQ(bytesOf(dir), wantDir);
    // fromBytes reads the pinned bytes back and returns the same key.
    EXPECT_EQ(FoundItem::fromBytes(wantDir.data(), wantDir.size())->itemKey(), 676);
}

TEST(FoundItem, ForeignNamesAreMappedAndOtherKindsMakeNone) {
    NewItem mac = document("x");
    mac.name = "caf\x8E";  // Mac OS Roman é
    // A foreign name is mapped into the stored form, so it reads back as "café"; a record of the
    // volume kind makes no found item at all.
    EXPECT_EQ(fromStoredText(found(mac, 1, 0, vf::kOriginForeign).name()), "café");
    ItemRecord volumeRecord;
    volumeRecord.kind = kKindVolume;
    EXPECT_FALSE(FoundItem::fromRecord(volumeRecord, 1, 0, vf::kOriginOwn));
}

// A volume lookup that knows only id 7, named "DISQUE"; every other id gives null, as for a volume
// gone from the catalog.
struct Volumes {
    VolumeRecord seven;
    Volumes() { seven.setName("DISQUE"); }
    VolumeLookup lookup() {
        return [this](uint32_t id) { return id == 7 ? &seven : nullptr; };
    }
};

TEST(ResultList, ColumnTextsAndTextLines) {
    Volumes v;
    NewItem big = document("GROS.ISO", uint64_t{4800000000});  // stored in KB
    const FoundItem file = found(big);
    // Item names and volume names are shown with the first letter in upper case and the rest in
    // lower case.
    EXPECT_EQ(columnText(file, kColumnName, v.lookup()), "Gros.iso");
    // 4 800 000 000 / 1024 is 4 687 500, shown with spaces between the thousands and a trailing K.
    EXPECT_EQ(columnText(file, kColumnSize, v.lookup()), "4 687 500K");
    EXPECT_EQ(columnText(file, kColumnType, v.lookup()), "Fichier ISO");
    EXPECT_EQ(columnText(file, kColumnModified, v.lookup()), "15/06/99");
    EXPECT_EQ(columnText(file, kColumnVolume, v.lookup()), "Disque");
    // The text line holds the name, the date, the size back in bytes (4 687 500 × 1024 is 4 800
    // 000 000), the type code and the volume name, separated by tabs and ending in CR LF.
    EXPECT_EQ(textLine(file, v.lookup()), "Gros.iso\t15/06/99\t4800000000\tISO\tDisque\r\n");
    // Three gigabytes fit the stored 32 bits: printed unsigned, never negative.
    EXPECT_EQ(textLine(found(document("b.bin", 3000000000u)), v.lookup()),
              "B.bin\t15/06/99\t3000000000\tBIN\tDisque\r\n");

    const FoundItem dir = found(folder("DOCS"), 8);  // a volume no longer in the catalog
    // A folder shows no size, date or type code, and its volume 8 is unknown to the lookup, so
    // that column is empty too.
    EXPECT_EQ(columnText(dir, kColumnSize, v.lookup()), "");
    EXPECT_EQ(columnText(dir, kColumnType, v.lookup()), "Dossier");
    EXPECT_EQ(columnText(dir, kColumnModified, v.lookup()), "");
    EXPECT_EQ(columnText(dir, kColumnVolume, v.lookup()), "");
    EXPECT_EQ(textLine(dir, v.lookup()), "Docs\t\t\t\t\r\n");
}

// rowCount and row follow the current sort and filter.
std::vector<std::string> rowNames(const ItemResultList& list) {
    std::vector<std::string> names;
    for (size_t i = 0; i < list.rowCount(); ++i)
        names.push_back(fromStoredText(list.row(i).name()));
    return names;
}

TEST(ResultList, SortOrders) {
    Volumes v;
    ItemResultList list;
    list.append(found(document("b", uint64_t{4800000000})));
    list.append(found(document("A", uint64_t{4000000000})));
    list.append(found(folder("c")));
    NewItem old = document("D");
    old.modified = DayNumber(kDayNumberEpoch + 5);
    list.append(found(old, 8));
    // The name sort ignores case, which gives A, b, c, D.
    list.sortBy(kColumnName, true, v.lookup());
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"A", "b", "c", "D"}));
    // Clicking the column already sorted reverses its order, while clicking another column sorts
    // by it ascending.
    list.clickColumn(kColumnName, v.lookup());
    EXPECT_FALSE(list.ascending());
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"D", "c", "b", "A"}));
    list.clickColumn(kColumnSize, v.lookup());
    EXPECT_TRUE(list.ascending());
    // 4 800 000 000 bytes (stored in KB) after 4 000 000 000; a folder's size is all bits set.
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"D", "A", "c", "b"}));
    list.sortBy(kColumnType, true, v.lookup());
    EXPECT_EQ(rowNames(list)[0], "c");  // "DOSSIER" before "FICHIER ..."
    list.sortBy(kColumnModified, true, v.lookup());
    EXPECT_EQ(rowNames(list)[0], "c");  // no date
    EXPECT_EQ(rowNames(list)[1], "D");
    list.sortBy(kColumnVolume, true, v.lookup());
    EXPECT_EQ(rowNames(list)[0], "D");  // its volume is gone: empty name
    // unsort brings back the order in which the items were appended.
    list.unsort();
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"b", "A", "c", "D"}));
}

TEST(ResultList, FilterAndFilteredExport) {
    Volumes v;
    ItemResultList list;
    for (const char* name : {"été", "ÉTÉ", "Zèbre", "abc", "日本 e", "日本 É"})
        list.append(found(document(name)));
    // setFilter keeps the rows whose names hold "e" and sorts them again by name, while size still
    // counts all six items.
    list.setFilter("e", v.lookup());
    // Sorted again by name: ASCII case aside, byte order (Z 5A, é E9, the marker EF).
    EXPECT_EQ(rowNames(list), (std::vector<std::string>{"Zèbre", "été", "日本 e"}));
    EXPECT_EQ(list.size(), 6u);
    EXPECT_EQ(nameContainsFilter(toStoredText("ÉTÉ"), "É"), true);  // typed accents kept
    EXPECT_EQ(nameContainsFilter(toStoredText("abc"), "本"), false);

    const std::string text = exportText(list, v.lookup(), false);
    // Only the three filtered rows are exported, one line each.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(text.substr(0, 6),
              "Z\xE8"
              "bre\t");  // Windows-1252 bytes, as stored
    // When UTF-8 is asked for, the same rows come out converted, and "été" is shown as "Été".
    const std::string utf8 = exportText(list, v.lookup(), true);
    EXPECT_EQ(utf8.substr(0, 7), "Zèbre\t");
    EXPECT_NE(utf8.find("\r\nÉté\t"), std::string::npos);
    EXPECT_NE(utf8.find("日本 e\t15/06/99\t10\t\tDisque\r\n"), std::string::npos);

    list.clearFilter(v.lookup());
    EXPECT_EQ(list.rowCount(), 6u);
}

// The saved search of a pattern "ab" without comment or marks, holding one found folder.
std::vector<uint8_t> handWrittenOvf() {
    std::vector<uint8_t> b = {0x2A, 0x02};  // H = 554
    std::vector<uint8_t> block(554, 0);
    block[1] = kNameAllWords;
    block[28] = block[29] = block[30] = block[31] = 0xFF;  // startItemKey -1
    block[32] = 2;
    block[33] = 'a';
    block[34] = 'b';
    block[293] = '-';
    b.insert(b.end(), block.begin(), block.end());
    // After the block come 0 mark bytes, an offset table of 4 bytes holding the one offset 0, and
    // then 37 data bytes forming the folder's record, whose length of 37 is its 2 name bytes plus
    // 35. The patches below hit these fields at 556, 560, 564, 568 and 572.
    const std::vector<uint8_t> tail = {
        0,    0,    0,    0,                             // no marks
        4,    0,    0,    0,    0,    0,    0,    0,     // one offset: 0
        37,   0,    0,    0,                             // data bytes
        37,   0,    0x20, 1,    0xFF, 0xFF, 0xFF, 0xFF,  // length, kind, state, type
        0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,     // creator, days
        0xFF, 0xFF, 0xFF, 0xFF, 7,    0,    0,    0,     // size, volume
        100,  0,    0,    0,    0,    0,    0,    0,     // key, zero, flags, version
        0,    2,    'a',  'b',  0};
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

TEST(SavedSearch, PinnedByteForByteAndReadBack) {
    FileSearchCriteria c;
    c.nameMode = kNameAllWords;
    c.namePattern = PString("ab");
    c.categoryPath = "-";
    NewItem dir = folder("ab");
    dir.level = 1;
    const std::vector<FoundItem> results = {found(dir)};
    // Encoding must reproduce the hand-built bytes exactly.
    EXPECT_EQ(encodeSavedFileSearch(c, results), handWrittenOvf());

    const SavedSearchLoad load = decodeSavedFileSearch(handWrittenOvf());
    ASSERT_EQ(load.status, SavedSearchStatus::Ok) << load.error;
    EXPECT_EQ(load.search.criteria, c);
    EXPECT_FALSE(load.search.criteria.commentText);  // H = 554 clears the comment
    ASSERT_EQ(load.search.results.size(), 1u);
    EXPECT_EQ(bytesOf(load.search.results[0]), bytesOf(results[0]));

    c.commentText = "vacances";
    c.markIds = std::vector<uint32_t>{5, 6};
    const std::vector<uint8_t> bytes = encodeSavedFileSearch(c, results);
    // The comment goes inside H: "vacances" adds its 8 bytes and a length byte, giving 554 + 9,
    // while the two marks lie outside H.
    EXPECT_EQ(loadLE16(bytes.data()), 554 + 9);
    EXPECT_EQ(decodeSavedFileSearch(bytes).search.criteria, c);

    test::TempDir dir2;
    // The saved file holds exactly the encoded bytes; a missing file and a folder both give
    // CannotOpen.
    ASSERT_TRUE(saveSavedFileSearch(dir2.path() / "r.ovf", c, results));
    EXPECT_EQ(test::readFile(dir2.path() / "r.ovf"), bytes);
    EXPECT_EQ(loadSavedFileSearch(dir2.path() / "r.ovf").status, SavedSearchStatus::Ok);
    EXPECT_EQ(loadSavedFileSearch(dir2.path() / "none.ovf").status, SavedSearchStatus::CannotOpen);
    EXPECT_EQ(loadSavedFileSearch(dir2.path()).status, SavedSearchStatus::CannotOpen);
}

TEST(SavedSearch, DamagedFilesAreRefusedWhole) {
    const std::vector<uint8_t> good = handWrittenOvf();
    // Every proper prefix of a good file, from empty upward, must be refused as damaged.
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(decodeSavedFileSearch({good.data(), n}).status, SavedSearchStatus::Damaged) << n;
    // A mark count of 2 is refused as not a multiple of 4, and one result is written as 4, so both
    // counts are byte sizes of four-byte entries. A record length of 36 no longer fits the 2-byte
    // name, and a name length of 3 at byte 605 (572 + 33) runs past the 37-byte record.
    struct Patch {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } patches[] = {
        {"H below the block", 0, {0x29, 0x02}},
        {"H past the end", 0, {0xFF, 0xFF}},
        {"absurd mark count", 556, {0xF0, 0xFF, 0xFF, 0xFF}},
        {"mark count not a multiple of 4", 556, {2, 0, 0, 0}},
        {"absurd result count", 560, {0xFC, 0xFF, 0xFF, 0x7F}},
        {"offset off the record", 564, {1, 0, 0, 0}},
        {"data size beyond the file", 568, {38, 0, 0, 0}},
        {"record length against its name", 572, {36, 0}},
        {"name length against the record", 605, {3}},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bad = good;
        std::copy(p.bytes.begin(), p.bytes.end(), bad.begin() + ptrdiff_t(p.at));
        EXPECT_EQ(decodeSavedFileSearch(bad).status, SavedSearchStatus::Damaged) << p.what;
    }
    // A single extra byte after the records is also refused, so the file must end exactly where
    // its contents do.
    std::vector<uint8_t> trailing = good;
    trailing.push_back(0);
    EXPECT_EQ(decodeSavedFileSearch(trailing).status, SavedSearchStatus::Damaged);
}

}  // namespace
}  // namespace orvanex
