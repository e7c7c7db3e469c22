#include "catalog/text_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "catalog/encoding.h"
#include "catalog/formatting.h"

namespace orvanex {
namespace {

TEST(TextCodec, Windows1252RoundTrips) {
    struct Case {
        const char* utf8;
        const char* stored;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"\xC3\xA9t\xC3\xA9", "\xE9t\xE9"},              // été
        {"\xE2\x82\xAC 5", "\x80 5"},                    // € is 0x80
        {"\xC5\x93uvre \xE2\x80\x99", "\x9Cuvre \x92"},  // œuvre ’
        {"\xC2\x81", "\x81"},                            // an undefined byte survives
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(toStoredText(c.utf8), c.stored) << c.utf8;
        EXPECT_EQ(fromStoredText(c.stored), c.utf8) << c.utf8;
    }
}

TEST(TextCodec, KeepsWhatWindows1252CannotHoldBehindTheMarker) {
    const std::string inputs[] = {
        "\xE6\x97\xA5\xE6\x9C\xAC.txt",  // 日本.txt
        "caf\xC3\xA9 \xF0\x9F\x98\x80",  // an emoji after a character 1252 has
        "bad\xFF\xFEname",               // a Linux name that is not UTF-8 at all
        "\xC0\xAF",                      // an overlong "/": not valid UTF-8
        "cut\xC3",                       // a sequence cut short
        "\xC3\xAF\xC2\xBB\xC2\xBF"
        "x",  // "ï»¿x": its 1252 form would look marked
    };
    for (const std::string& in : inputs) {
        const std::string stored = toStoredText(in);
        EXPECT_TRUE(isRawStoredText(stored)) << in;
        EXPECT_EQ(fromStoredText(stored), in);
    }
}

TEST(TextCodec, FitsMarkedTextsOnCharacterBoundaries) {
    const std::string stored = toStoredText("\xE6\x97\xA5\xE6\x9C\xAC");  // 3 + 6 bytes
    EXPECT_EQ(fitStoredText(stored, 9), stored);
    EXPECT_EQ(fitStoredText(stored, 8).size(), 6u);  // marker and one character
    EXPECT_EQ(fitStoredText(stored, 5).size(), 3u);
    EXPECT_EQ(fitStoredText(stored, 2).size(), 0u);
    EXPECT_EQ(fitStoredText("abcdef", 4), "abcd");
}

// UTF-8 of the names below.
#define EMOJI "\xF0\x9F\x8E\x89"                        // 🎉
#define NIHONGO "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"  // 日本語
#define ACUTE "\xCC\x81"                                // combining acute accent

TEST(TextCodec, CaseRulesActOnCharactersNeverOnBytes) {
    struct Case {
        const char* utf8;
        const char* shown;  // displayCase, decoded
        const char* upper;
    };
    const Case cases[] = {
        {"emoji " EMOJI ".PNG", "Emoji " EMOJI ".png", "EMOJI " EMOJI ".PNG"},
        {"e" ACUTE "t\xC3\xA9.txt", "E" ACUTE "t\xC3\xA9.txt", "E" ACUTE "T\xC3\x89.TXT"},
        {NIHONGO ".txt", NIHONGO ".txt", NIHONGO ".TXT"},
        // Greek has a case of its own; ß has no one-to-one upper case and stays.
        {"\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91 stra\xC3\x9F"
         "e",
         "\xCE\x91\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1 stra\xC3\x9F"
         "e",
         "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91 STRA\xC3\x9F"
         "E"},
        {"\xC3\x89"
         "COLE " NIHONGO,
         "\xC3\x89"
         "cole " NIHONGO,
         "\xC3\x89"
         "COLE " NIHONGO},
        {"bad\xFF\xFEName", "Bad\xFF\xFEname", "BAD\xFF\xFENAME"},        // not UTF-8 at all
        {"\xC3\x89T\xC3\x89", "\xC3\x89t\xC3\xA9", "\xC3\x89T\xC3\x89"},  // plain 1252
    };
    for (const Case& c : cases) {
        const std::string stored = toStoredText(c.utf8);
        EXPECT_EQ(fromStoredText(displayCase(stored)), c.shown) << c.utf8;
        EXPECT_EQ(fromStoredText(upperStoredText(stored)), c.upper) << c.utf8;
    }
    EXPECT_EQ(fromStoredText(lowerStoredText(toStoredText("\xCE\xA9MEGA"))), "\xCF\x89mega");
    // A marked text whose upper case Windows-1252 holds ("ſa" gives "SA") is stored plain.
    EXPECT_EQ(upperStoredText(toStoredText("\xC5\xBF"
                                           "a")),
              "SA");
}

TEST(TextCodec, CutsKeepMarksWithTheirLetters) {
    // "ae´": cutting between e and its accent drops both.
    const std::string stored = toStoredText("ae" ACUTE);
    EXPECT_EQ(fitStoredText(stored, 6), std::string(kRawTextMarker) + "a");
    EXPECT_EQ(storedCharacters(toStoredText("e" ACUTE "x" EMOJI)),
              (std::vector<std::string>{"e" ACUTE, "x", EMOJI}));
    // A joiner keeps the two halves of one emoji together.
    EXPECT_EQ(storedCharacters(toStoredText("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB")).size(),
              1u);

    // "..." counts characters in a marked text and never splits one.
    const std::string seven =
        toStoredText(NIHONGO "\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88");
    EXPECT_EQ(fromStoredText(ShortenText(seven, 2, ShortenMode::End)),
              "\xE6\x97\xA5\xE6\x9C\xAC...");
    EXPECT_EQ(fromStoredText(ShortenText(seven, 1, ShortenMode::Middle)),
              "\xE6\x97\xA5...\xE3\x83\x88");
    // A fixed field: the cut text fits and is whole UTF-8.
    for (size_t max : {20u, 12u, 7u, 3u}) {
        const std::string cut = shortenStoredText(seven, max);
        EXPECT_LE(cut.size(), max);
        EXPECT_TRUE(cut.ends_with("...")) << max;
        EXPECT_EQ(toStoredText(fromStoredText(cut)), cut) << max;
    }
    EXPECT_EQ(fromStoredPath("\\" + toStoredText(NIHONGO) + "\\\xE9t\xE9"),
              "\\" NIHONGO "\\\xC3\xA9t\xC3\xA9");
}

TEST(NameOrder, MarkedNamesSortAmongPlainOnes) {
    auto stored = [](const char* utf8) { return toStoredText(utf8); };
    // Decomposed and composed accents are the same letter; other scripts fold their case
    // and come after every Windows-1252 character; bytes that are not UTF-8 come last.
    EXPECT_EQ(ComparePString(stored("e" ACUTE "t\xC3\xA9.txt"), stored("\xC3\xA9t\xC3\xA9.txt")),
              0);
    EXPECT_EQ(ComparePString(stored("E" ACUTE "t\xC3\xA9"), stored("ETE")),
              ComparePString("\xC9t\xE9", "ETE"));
    EXPECT_EQ(ComparePString(stored("\xCE\xB1\xCE\xB2"), stored("\xCE\x91\xCE\x92")), 0);
    EXPECT_EQ(ComparePString(stored("ab" NIHONGO), "ab"), 3);  // three more characters

    const std::vector<std::string> sorted = {
        stored("\xC3\x89t\xC3\xA9 " EMOJI),  // É: not folded, before every ASCII letter
        "abc.txt",
        stored("emoji " EMOJI ".png"),
        stored("e" ACUTE "t\xC3\xA9 2.txt"),
        "\xE9t\xE9 3.txt",
        stored("\xC3\xA9t\xC3\xA9 4 " NIHONGO),
        "Z\xE8"
        "bre.txt",
        stored("\xCE\xB1\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1"),  // αθήνα
        stored(NIHONGO ".txt"),
        stored(EMOJI),
        stored("\xFF\xFE"),
    };
    for (size_t i = 0; i < sorted.size(); ++i)
        for (size_t j = 0; j < sorted.size(); ++j) {
            const int c = ComparePString(sorted[i], sorted[j]);
            EXPECT_EQ(c < 0, i < j) << i << " " << j;
            EXPECT_EQ(c == 0, i == j) << i << " " << j;
        }
}

}  // namespace
}  // namespace orvanex
