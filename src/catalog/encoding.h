// The encodings every catalog file shares: day-number dates, length-prefixed names,
// French name comparison, type codes and the display of Mac OS Roman names.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace orvanex {

// ---- Dates -------------------------------------------------------------------------------

// Days since 1970-01-01 plus 24106 (so 1904-01-02 is day 0), big-endian on disk.
// Values of 24105 and below mean "no date".
using DayNumber = uint16_t;
inline constexpr DayNumber kDayNumberEpoch = 24106;

DayNumber encodeDayNumber(int64_t unixTime);
int64_t decodeDayNumber(DayNumber day);  // 0 for "no date"
// "%d/%m/%y" in local time; the time value 0 is no date and shows as "".
std::string formatDate(int64_t unixTime);
// A date typed by the user: up to three digit groups (day, month, year) separated by
// anything else. Missing or impossible parts come from `now`; the result is 23:00 local.
int64_t parseTypedDate(std::string_view text, int64_t now);

// ---- Names -------------------------------------------------------------------------------

// A length byte followed by up to 255 Windows-1252 characters, without terminator.
class PString {
  public:
    static constexpr size_t kMaxLength = 255;

    PString() = default;
    // Takes at most 255 bytes of text.
    explicit PString(std::string_view text);
    // Reads a PString from record bytes; false when its characters run past `available`.
    static bool parse(const uint8_t* p, size_t available, PString& out);

    uint8_t length() const { return bytes_[0]; }
    std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data() + 1), bytes_[0]};
    }
    std::string str() const { return std::string(view()); }
    // The stored form: length byte then characters.
    const uint8_t* data() const { return bytes_.data(); }
    size_t storedSize() const { return size_t{bytes_[0]} + 1; }

  private:
    std::array<uint8_t, 256> bytes_{};
};

// Folds case and the French lower-case accents for comparisons; upper-case accented
// letters stay as they are (so "É" and "e" differ while "é" and "E" match). A table, as
// searches and sorts fold every byte of every name they compare.
namespace detail {
inline constexpr std::array<uint8_t, 256> kFoldTable = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) t[size_t(c)] = uint8_t(c);
    for (int c = 'A'; c <= 'Z'; ++c) t[size_t(c)] = uint8_t(c + ('a' - 'A'));
    for (int c : {0xE0, 0xE2, 0xE4}) t[size_t(c)] = 'a';        // à â ä
    t[0xE7] = 'c';                                              // ç
    for (int c : {0xE8, 0xE9, 0xEA, 0xEB}) t[size_t(c)] = 'e';  // è é ê ë
    for (int c : {0xEE, 0xEF}) t[size_t(c)] = 'i';              // î ï
    for (int c : {0xF4, 0xF6}) t[size_t(c)] = 'o';              // ô ö
    for (int c : {0xF9, 0xFB, 0xFC}) t[size_t(c)] = 'u';        // ù û ü
    return t;
}();
}  // namespace detail
inline uint8_t FoldChar(uint8_t c) {
    return detail::kFoldTable[c];
}
// Order of two names without regard to case and accents: -1 or 1 at the first folded
// difference (as signed bytes), else the difference of the lengths. A name stored behind
// the UTF-8 marker is compared on its characters (compareMarkedNames).
int ComparePString(std::string_view a, std::string_view b);
inline int ComparePString(const PString& a, const PString& b) {
    return ComparePString(a.view(), b.view());
}
inline bool SamePString(const PString& a, const PString& b) {
    return a.view() == b.view();
}

// Equality of file-name extensions and keywords: ASCII letters without regard to case.
bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

// ---- Type codes --------------------------------------------------------------------------

// Four characters naming a file's kind: the upper-cased extension cut to four and padded
// with zero bytes, or a Mac OS file type for volumes imported from a Mac.
struct TypeCode {
    std::array<uint8_t, 4> chars{};

    static TypeCode fromName(std::string_view name);
    static TypeCode fromText(std::string_view text);  // "APPL", "JPG" ...
    // The value compared in memory: the four characters in memory order, first in the
    // low byte.
    uint32_t value() const;
    // The four characters, a trailing space dropped, cut at the first zero byte.
    std::string display() const;
    bool operator==(const TypeCode&) const = default;
};

// ---- Foreign names -----------------------------------------------------------------------

// Converts a Mac OS Roman name to the characters we display: bytes from 0x80 through the
// display table, control bytes to "_".
std::string macRomanForDisplay(std::string_view name);
// The reverse of the display table for one Windows-1252 byte: the Mac OS Roman byte shown
// as it, or "_" when none is. Bytes below 0x80 stay as they are.
uint8_t macRomanFromDisplay(uint8_t c);

}  // namespace orvanex
