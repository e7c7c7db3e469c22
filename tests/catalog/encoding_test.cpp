#include "catalog/encoding.h"

#include <gtest/gtest.h>

#include "catalog/formatting.h"

namespace orvanex {
namespace {

// Windows-1252 bytes, written out so the tests do not depend on the source encoding.
const std::string kEteUpper = "\xC9t\xE9";  // Été
const std::string kEteLower = "\xE9t\xE9";  // été

TEST(DayNumber, EncodesAndDecodesAroundTheEpoch) {
    EXPECT_EQ(encodeDayNumber(0), 24106);
    EXPECT_EQ(encodeDayNumber(86399), 24106);
    EXPECT_EQ(encodeDayNumber(86400), 24107);
    EXPECT_EQ(decodeDayNumber(24106), 0);  // 1970-01-01 is "no date" everywhere
    EXPECT_EQ(decodeDayNumber(24107), 86400);
    EXPECT_EQ(decodeDayNumber(24105), 0);
    EXPECT_EQ(decodeDayNumber(0), 0);
    // Before 1970 the division truncates towards zero and the result is no date.
    EXPECT_LE(encodeDayNumber(-86400 * 10), 24106);
    EXPECT_EQ(decodeDayNumber(encodeDayNumber(-86400 * 10)), 0);
    // 2024-03-01 00:00 UTC is day 19783.
    EXPECT_EQ(encodeDayNumber(19783LL * 86400 + 3600), 19783 + 24106);
    // Far outside the 16 bits the value saturates instead of naming another day.
    EXPECT_EQ(encodeDayNumber(-86400LL * 30000), 0);
    EXPECT_EQ(encodeDayNumber(86400LL * 50000), 0xFFFF);
}

TEST(DayNumber, DisplaysLocalDayMonthYear) {
    // Tests run with TZ=Europe/Paris: 2024-03-01 00:00 UTC is 01:00 in Paris.
    EXPECT_EQ(formatDate(19783LL * 86400), "01/03/24");
    EXPECT_EQ(formatDate(0), "");
}

TEST(DayNumber, ParsesTypedDates) {
    const int64_t now = 19783LL * 86400 + 12 * 3600;  // 2024-03-01 13:00 Paris
    auto local = [](int64_t t) {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        localtime_r(&tt, &tm);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        return std::string(text);
    };
    struct Case {
        const char* typed;
        const char* expected;
    };
    const Case cases[] = {
        {"14/07/1989", "1989-07-14 23:00:00"},
        {"14.7.89", "1989-07-14 23:00:00"},  // two-digit years count from 1900
        {"1/2/01", "1901-02-01 23:00:00"},
        {"14/07", "2024-07-14 23:00:00"},      // missing year: this year
        {"0/13/2020", "2020-03-01 23:00:00"},  // impossible day and month: today's
        {"", "2024-03-01 23:00:00"},
        {"5-6-2007-99", "2007-06-05 23:00:00"},  // a third separator ends the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(local(parseTypedDate(c.typed, now)), c.expected) << c.typed;
}

TEST(NameComparison, FoldsCaseAndLowerCaseAccentsOnly) {
    EXPECT_NE(ComparePString(kEteUpper, "ete"), 0);  // É is not folded
    EXPECT_EQ(ComparePString(kEteLower, "ETE"), 0);
    EXPECT_EQ(ComparePString("\xE7"
                             "a",
                             "CA"),
              0);  // ça
    EXPECT_LT(ComparePString("abc", "abd"), 0);
    EXPECT_GT(ComparePString("abd", "ABC"), 0);
    // Equal prefixes: the shorter name first, by the difference of the lengths.
    EXPECT_EQ(ComparePString("ab", "abcd"), -2);
    // Compared as signed bytes, so accented characters that are not folded come before
    // every ASCII character.
    EXPECT_LT(ComparePString(kEteUpper, "a"), 0);
    EXPECT_EQ(FoldChar(0xC9), 0xC9);
    EXPECT_TRUE(SamePString(PString("abc"), PString("abc")));
    EXPECT_FALSE(SamePString(PString("abc"), PString("ABC")));
    EXPECT_FALSE(SamePString(PString("abc"), PString("abcd")));
}

TEST(PStringTest, CutsAt255AndParsesWithinBounds) {
    const std::string longName(300, 'x');
    EXPECT_EQ(PString(longName).length(), 255);
    const uint8_t bytes[] = {3, 'a', 'b', 'c'};
    PString p;
    ASSERT_TRUE(PString::parse(bytes, 4, p));
    EXPECT_EQ(p.view(), "abc");
    EXPECT_FALSE(PString::parse(bytes, 3, p));
    EXPECT_FALSE(PString::parse(bytes, 0, p));
}

TEST(TypeCodeTest, FromNameAndDisplay) {
    struct Case {
        const char* name;
        std::array<uint8_t, 4> chars;
        const char* shown;
    };
    const Case cases[] = {
        {"photo.jpeg", {'J', 'P', 'E', 'G'}, "JPEG"},
        {"a.jpg", {'J', 'P', 'G', 0}, "JPG"},
        {"archive.tar.gz", {'G', 'Z', 0, 0}, "GZ"},
        {".profile", {'P', 'R', 'O', 'F'}, "PROF"},
        {"README", {0, 0, 0, 0}, ""},
        {"x.", {0, 0, 0, 0}, ""},
    };
    for (const Case& c : cases) {
        const TypeCode code = TypeCode::fromName(c.name);
        EXPECT_EQ(code.chars, c.chars) << c.name;
        EXPECT_EQ(code.display(), c.shown) << c.name;
    }
    EXPECT_EQ(TypeCode::fromText("PDF ").display(), "PDF");  // a fourth space is not shown
    EXPECT_EQ(TypeCode::fromText("A B").display(), "A B");
    EXPECT_EQ(TypeCode::fromName("a.JPG").value(), TypeCode::fromName("b.jpg").value());
}

TEST(MacRoman, MapsHighBytesAndControls) {
    EXPECT_EQ(macRomanForDisplay("Caf\x8E"), "Caf\xE9");  // é in Mac OS Roman
    EXPECT_EQ(macRomanForDisplay("a\x01z"), "a_z");
    EXPECT_EQ(macRomanForDisplay("\x80\xFF\xA5"), "\xC4\x88_");
    EXPECT_EQ(macRomanForDisplay("plain"), "plain");
}

TEST(Formatting, IntegersAndSizes) {
    struct Case {
        int32_t value;
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {1234567, kGroupDigits, "1 234 567"},
        {123, kGroupDigits, "123"},
        {1000, kGroupDigits, "1 000"},
        {-1234, kGroupDigits, "-1 234"},
        {-123, kGroupDigits, "-123"},
        {0, kZeroIsEmpty, ""},
        {0, 0, "0"},
        {1234, 0, "1234"},
        {INT32_MIN, kGroupDigits, "-2 147 483 648"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatInteger(c.value, c.flags), c.text) << c.value;
    EXPECT_EQ(FormatSize64(18446744073709551615ULL, kGroupDigits), "18 446 744 073 709 551 615");
    EXPECT_EQ(FormatSize64(0, kZeroIsEmpty | kGroupDigits), "");
}

TEST(Formatting, CountsTakeTheSingularUpToOne) {
    const struct {
        uint64_t count;
        const char* text;
    } cases[] = {
        {0, "0 fichier"},
        {1, "1 fichier"},
        {2, "2 fichiers"},
        {1000, "1 000 fichiers"},
        {4294967296ULL, "4 294 967 296 fichiers"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatCount(c.count, "fichier", "fichiers"), c.text);
    EXPECT_EQ(FormatCount(1, "élément", "éléments"), "1 élément");
}

TEST(Formatting, Versions) {
    EXPECT_EQ(packVersion(4, 0, 1381, 1), 0x4091);
    EXPECT_EQ(formatVersion(packVersion(4, 0, 1381, 1)), "4.0.9.1");
    EXPECT_EQ(formatVersion(0x1205), "1.2.0.5");
    EXPECT_EQ(formatVersion(0), "");
    EXPECT_EQ(parseVersion("2.1"), 0x2100);
    EXPECT_EQ(parseVersion("1.2.3.4.5"), 0x1234);
    EXPECT_EQ(parseVersion(""), 0);
}

TEST(Formatting, ShortenText) {
    EXPECT_EQ(ShortenText("abcdefghij", 0, ShortenMode::End), "abcdefghij");
    EXPECT_EQ(ShortenText("abcdefghij", 2, ShortenMode::End), "abcde...");
    EXPECT_EQ(ShortenText("abcdefghij", 2, ShortenMode::Middle), "ab...ij");
    EXPECT_EQ(ShortenText("abcdefghij", 3, ShortenMode::None), "abcdefghij");
    EXPECT_EQ(ShortenText("abc", 5, ShortenMode::End), "...");  // nothing left to keep
    EXPECT_EQ(ShortenText("abc", 5, ShortenMode::Middle), "...");
}

}  // namespace
}  // namespace orvanex
