// The criteria block, its settings values, the form's rules and the item tests.
#include "search/file_search_criteria.h"

#include <gtest/gtest.h>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "test_support.h"

namespace orvanex {
namespace {

TEST(FileSearchCriteria, BlockIsPinnedByteForByte) {
    FileSearchCriteria c;
    c.simpleMode = 1;
    c.nameMode = kNameEndsWith;
    c.ignoreCase = 1;
    c.filesOnly = 1;
    c.typeCode = {'T', 'X', 'T', 0};
    c.createdFrom = 0x0102;
    c.createdTo = 0x0304;
    c.modifiedFrom = 0x0506;
    c.modifiedTo = 0x0708;
    c.sizeMinKB = 0x11223344;
    c.sizeMaxKB = 0x55667788;
    c.volumeId = 0x99AABBCC;
    c.startItemKey = -1;
    c.namePattern = PString("ab");
    c.categoryPath = "/c";
    const auto b = c.encodeBlock();
    // 554 bytes = 32 fixed bytes + a 261-byte pattern field (a length byte and 260 characters) + a
    // 261-byte category field.
    ASSERT_EQ(b.size(), 554u);
    // Flags, then the four 16-bit dates, the two sizes, the volume id and the start key, all
    // little-endian; kNameEndsWith is stored as 3 and the start key -1 as FF FF FF FF.
    const std::vector<uint8_t> head = {1,    3,    1,    1,    'T',  'X',  'T',  0,    0x02,
                                       0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x44, 0x33,
                                       0x22, 0x11, 0x88, 0x77, 0x66, 0x55, 0xCC, 0xBB, 0xAA,
                                       0x99, 0xFF, 0xFF, 0xFF, 0xFF, 2,    'a',  'b'};
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 35), head);
    for (size_t i = 35; i < 293; ++i) ASSERT_EQ(b[i], 0) << i;
    // The category field starts at 293 with no length byte: its text runs until the zero that
    // follows it.
    EXPECT_EQ(b[293], '/');
    EXPECT_EQ(b[294], 'c');
    for (size_t i = 295; i < 554; ++i) ASSERT_EQ(b[i], 0) << i;

    FileSearchCriteria back;
    back.decodeBlock(b.data());
    EXPECT_EQ(back, c);
}

TEST(FileSearchCriteria, LongestPatternAndCategoryFitTheirFields) {
    FileSearchCriteria c;
    c.namePattern = PString(std::string(300, 'n'));
    c.categoryPath = std::string(400, 'c');
    const auto b = c.encodeBlock();
    // 300 characters are cut to 255, the most a length byte can hold.
    EXPECT_EQ(b[32], 255);
    EXPECT_EQ(b[292], 0);  // the pattern field's last byte stays zero
    EXPECT_EQ(b[553], 0);  // the category keeps its terminator
    FileSearchCriteria back;
    back.decodeBlock(b.data());
    EXPECT_EQ(back.namePattern.length(), 255);
    // 400 category characters are cut to 260, so they end at byte 552 and byte 553 = 293 + 260
    // stays the terminator.
    EXPECT_EQ(back.categoryPath.size(), 260u);
}

TEST(FileSearchCriteria, SettingsValuesHoldTheFieldsBytes) {
    FileSearchCriteria c;
    c.nameMode = kNameAnyWord;
    c.typeCode = {'J', 'P', 'G', 0};
    c.startItemKey = -1;
    c.modifiedTo = 10000;
    c.namePattern = PString(toStoredText("été"));
    c.categoryPath = "-";
    c.commentText = "vacances";
    c.markIds = std::vector<uint32_t>{7, 0x01020304};
    const FileSearchSettings s = toSettings(c);
    // The name value is the length byte 3 followed by the stored text, which is three bytes long
    // here.
    EXPECT_EQ(s.name.text, std::string("\x03") + toStoredText("été"));
    // The settings value holds the four type bytes read as one little-endian number.
    EXPECT_EQ(s.type, loadLE32(reinterpret_cast<const uint8_t*>("JPG\0")));
    EXPECT_EQ(s.position, 0xFFFFFFFFu);
    // Each mark id becomes four little-endian bytes, in list order.
    EXPECT_EQ(*s.marks, (std::vector<uint8_t>{7, 0, 0, 0, 4, 3, 2, 1}));
    EXPECT_EQ(fromSettings(s), c);

    // No comment and no marks: both values are removed.
    c.commentText.reset();
    c.markIds.reset();
    EXPECT_FALSE(toSettings(c).comments);
    EXPECT_FALSE(toSettings(c).marks);
    // Settings with no values give an empty pattern.
    EXPECT_EQ(fromSettings(FileSearchSettings{}).namePattern.length(), 0);
}

TEST(FileSearchCriteria, KeptInTheSettingsFile) {
    test::TempDir dir;
    const auto file = dir.path() / "Orvanex.reg";
    FileSearchCriteria c;
    c.simpleMode = 1;
    c.namePattern = PString(toStoredText("été"));
    c.categoryPath = toStoredText(kAllCategoriesText);
    c.startItemKey = 120;
    c.commentText = toStoredText("Noël");
    c.markIds = std::vector<uint32_t>{9};
    Settings settings;
    settings.searchFile = toSettings(c);
    ASSERT_TRUE(saveSettingsFile(settings, file));
    const std::vector<uint8_t> bytes = test::readFile(file);
    const std::string text(bytes.begin(), bytes.end());
    // "Name" holds the whole 261-byte field: the length byte, then the characters.
    EXPECT_NE(text.find("\"Name\"=hex:03,e9,74,e9,00,00"), std::string::npos);
    // Mark 9 is written as four little-endian bytes.
    EXPECT_NE(text.find("\"Marks\"=hex:09,00,00,00"), std::string::npos);
    EXPECT_EQ(fromSettings(loadSettingsFile(file, dir.path()).searchFile), c);

    c.commentText.reset();
    c.markIds.reset();
    settings.searchFile = toSettings(c);
    ASSERT_TRUE(saveSettingsFile(settings, file));
    const std::vector<uint8_t> again = test::readFile(file);
    // Once the marks are reset, the "Marks" key no longer appears in the file, and the round trip
    // still gives back the same criteria.
    EXPECT_EQ(std::string(again.begin(), again.end()).find("\"Marks\""), std::string::npos);
    EXPECT_EQ(fromSettings(loadSettingsFile(file, dir.path()).searchFile), c);
}

TEST(FileSearchCriteria, FormRules) {
    const int64_t now = 1700000000;
    FileSearchForm f;
    f.pattern = std::string(300, 'p');
    // Dots are dropped and the first four characters are kept as typed, so ".t.x.t.jpg" gives t,
    // x, t, j.
    f.type = ".t.x.t.jpg";
    // "12 Ko" reads as 12, and "x12", which does not start with a digit, reads as 0.
    f.sizeMin = "12 Ko";
    f.sizeMax = "x12";
    // The two-digit year 99 is read as 1999, and the date is stored as whole days since 1970.
    f.modifiedFrom = "15/06/99";
    f.comment = std::string(70000, 'c');
    f.tickedMarks = {3, 1};
    f.categoryEntry = 1;
    f.volumeId = 42;
    FileSearchCriteria c = criteriaFromForm(f, now);
    EXPECT_EQ(c.namePattern.length(), 255);
    EXPECT_EQ(c.typeCode, (std::array<uint8_t, 4>{'t', 'x', 't', 'j'}));
    EXPECT_EQ(c.sizeMinKB, 12u);
    EXPECT_EQ(c.sizeMaxKB, 0u);
    EXPECT_EQ(c.modifiedFrom, uint16_t(parseTypedDate("15/06/1999", now) / 86400));
    EXPECT_EQ(c.modifiedFrom, 10757);  // 1999-06-15 is day 10 757 since 1970
    EXPECT_EQ(c.modifiedTo, 0);
    ASSERT_TRUE(c.commentText);
    // The comment is cut to 65535 - 554 - 1 = 64 980 bytes, so the comment, its terminator and the
    // 554-byte block fit 16 bits.
    EXPECT_EQ(c.commentText->size() + 1 + 554, 65535u);  // H fits 16 bits
    EXPECT_EQ(*c.markIds, (std::vector<uint32_t>{3, 1}));
    // Category entry 1 gives the path "-".
    EXPECT_EQ(c.categoryPath, "-");
    EXPECT_EQ(c.volumeId, 42u);
    // With no selection, the start key is -1.
    EXPECT_EQ(c.startItemKey, -1);

    // Searching the selection takes its volume and start key and leaves the category empty; an
    // empty comment and no ticked marks give no comment and no marks.
    f.inSelection = true;
    f.selectionVolumeId = 5;
    f.selectionItemKey = 120;
    f.comment.clear();
    f.tickedMarks.clear();
    c = criteriaFromForm(f, now);
    EXPECT_EQ(c.volumeId, 5u);
    EXPECT_EQ(c.startItemKey, 120);
    EXPECT_EQ(c.categoryPath, "");
    EXPECT_FALSE(c.commentText);
    EXPECT_FALSE(c.markIds);
    // A typed size too large for 32 bits becomes 0xFFFFFFFF.
    EXPECT_EQ(kilobytesFromTyped("99999999999"), 0xFFFFFFFFu);
}

struct NameCase {
    const char* name;  // UTF-8, stored as the scanner stores it
    const char* pattern;
    uint8_t mode;
    bool ignoreCase;
    bool matches;
};

TEST(NameMatches, Table) {
    const NameCase cases[] = {
        {"anything", "", kNameEquals, false, true},
        {"xbya", "a b", kNameAllWords, false, true},
        {"ab", "a b", kNameAllWords, false, false},  // shorter than the pattern with its space
        {"xbyz", "a b", kNameAllWords, false, false},
        {"xbyz", "a b", kNameAnyWord, false, true},
        {"ab", "a ", kNameAnyWord, false, true},  // the empty last word occurs everywhere
        {"zz", "a ", kNameAnyWord, false, true},
        {"z", "a ", kNameAnyWord, false, false},
        {"abc", "a  c", kNameAllWords, false, false},  // four bytes of pattern
        {"abcd", "a  c", kNameAllWords, false, true},
        {"Readme.txt", "Readme.txt", kNameEquals, false, true},
        {"README.TXT", "Readme.txt", kNameEquals, false, false},
        {"README.TXT", "Readme.txt", kNameEquals, true, true},
        {"ETE", "été", kNameEquals, true, true},
        {"ÉTÉ", "été", kNameEquals, true, false},
        {"été", "ETE", kNameContains, true, true},
        {"ananas", "na", kNameStartsWith, false, false},
        {"nanas", "na", kNameStartsWith, false, true},
        {"photo.jpg", ".jpg", kNameEndsWith, false, true},
        {"photo.jpg", ".JPG", kNameEndsWith, false, false},
        {"photo.jpg", "photo", kNameEndsWith, false, false},
        {"photo", "photo", kNameEndsWith, false, true},
        // Names stored behind the marker: their UTF-8 against the pattern's.
        {"日本.txt", "日本", kNameStartsWith, false, true},
        {"日本.txt", "本", kNameContains, false, true},
        {"日本.TXT", ".txt", kNameEndsWith, true, true},
        {"日本 été", "été", kNameContains, false, true},
        {"日本 ÉTÉ", "été", kNameContains, true, false},  // only ASCII letters fold there
        {"日", "日本", kNameContains, false, false},
        // A pattern Windows-1252 cannot hold finds no plain name.
        {"ab", "本", kNameContains, false, false},
        {"ab", "本", kNameAnyWord, false, false},
        {"ab", "ab", 9, false, false},  // no such mode
    };
    // Both name and pattern pass through toStoredText, so the plain names and the names behind the
    // marker are tested as the catalog holds them.
    for (const NameCase& t : cases)
        EXPECT_EQ(NameMatches(toStoredText(t.name), toStoredText(t.pattern), t.mode, t.ignoreCase),
                  t.matches)
            << t.name << " / " << t.pattern << " mode " << int(t.mode) << " case " << t.ignoreCase;
}

TEST(ItemTests, CommentTypeDateSizeRanges) {
    // An empty pattern, present or absent, matches any comment.
    EXPECT_TRUE(CommentMatches("", std::nullopt));
    EXPECT_TRUE(CommentMatches("", std::string()));
    // The pattern is searched inside the comment with ASCII case ignored, so "VACANCES" is found
    // in "Photos de vacances".
    EXPECT_TRUE(CommentMatches("Photos de vacances", std::string("VACANCES")));
    EXPECT_FALSE(CommentMatches("vac", std::string("vacances")));
    EXPECT_FALSE(CommentMatches(toStoredText("ÉTÉ"), toStoredText("été")));  // accents kept

    // An empty type code matches every type, while a given one must match in case as well.
    EXPECT_TRUE(TypeMatches(TypeCode::fromText("TXT"), {}));
    EXPECT_TRUE(TypeMatches(TypeCode::fromText("TXT"), {'T', 'X', 'T', 0}));
    EXPECT_FALSE(TypeMatches(TypeCode::fromText("TXT"), {'t', 'x', 't', 0}));

    // from and to are day offsets from kDayNumberEpoch, and a 0 bound is open: day 100 lies in
    // 100..100 but not in 101.. or ..99.
    const DayNumber day100 = DayNumber(kDayNumberEpoch + 100);
    struct DateCase {
        DayNumber day;
        uint16_t from, to;
        bool in;
    } dates[] = {{day100, 0, 0, true},          {day100, 100, 100, true}, {day100, 101, 0, false},
                 {day100, 0, 99, false},        {24105, 1, 0, false},     {24105, 0, 99, true},
                 {kDayNumberEpoch, 1, 0, false}};
    for (const DateCase& d : dates)
        EXPECT_EQ(DateInRange(d.day, d.from, d.to), d.in) << d.day << " " << d.from << ".." << d.to;

    struct SizeCase {
        uint32_t size;
        bool kb;
        uint32_t min, max;
        bool in;
    } sizes[] = {{1023, false, 1, 1, false},
                 {2047, false, 1, 1, true},
                 {2048, false, 1, 1, false},
                 {1024, false, 1, 0, true},
                 {4687500, true, 4687500, 4687500, true},
                 {0, false, 0, 0, true},
                 {5, true, 0, 4, false}};
    for (const SizeCase& s : sizes)
        EXPECT_EQ(SizeInRange(s.size, s.kb, s.min, s.max), s.in) << s.size << " " << s.kb;
}

}  // namespace
}  // namespace orvanex
