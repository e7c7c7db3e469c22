#include "catalog/text_codec.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvanex
