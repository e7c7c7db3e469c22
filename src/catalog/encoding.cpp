#include "catalog/encoding.h"

#include <algorithm>
#include <cstring>

#include "catalog/text_codec.h"

namespace orvanex {

// ---- Dates -------------------------------------------------------------------------------

DayNumber encodeDayNumber(int64_t unixTime) {
    // Integer division truncates towards zero, as the format's writers always did.
    const int64_t day = unixTime / 86400 + kDayNumberEpoch;
    // Outside the 16 bits the low bits would name an unrelated day: keep "no date" for
    // the past and the last day for the far future instead.
    if (day < 0) return 0;
    if (day > 0xFFFF) return 0xFFFF;
    return static_cast<DayNumber>(day);
}

int64_t decodeDayNumber(DayNumber day) {
    if (day < kDayNumberEpoch) return 0;
    return int64_t{day - kDayNumberEpoch} * 86400;
}

std::string formatDate(int64_t unixTime) {
    if (unixTime == 0) return {};
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return {};
    char text[32];
    const size_t n = std::strftime(text, sizeof text, "%d/%m/%y", &tm);
    return std::string(text, n);
}

int64_t parseTypedDate(std::string_view text, int64_t now) {
    int parts[3] = {0, 0, 0};
    int found = 0;
    size_t i = 0;
    while (found < 3 && i < text.size()) {
        while (i < text.size() && !(text[i] >= '0' && text[i] <= '9')) ++i;
        if (i == text.size()) break;
        int value = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
            value = std::min(value * 10 + (text[i] - '0'), 100000);
        parts[found++] = value;
    }

    const std::time_t nowT = static_cast<std::time_t>(now);
    std::tm today{};
    localtime_r(&nowT, &today);
    std::tm tm{};
    tm.tm_mday = (parts[0] < 1 || parts[0] > 31) ? today.tm_mday : parts[0];
    tm.tm_mon = (parts[1] < 1 || parts[1] > 12) ? today.tm_mon : parts[1] - 1;
    int year = found < 3 ? today.tm_year + 1900 : parts[2];
    if (year < 1900) year += 1900;
    tm.tm_year = year - 1900;
    tm.tm_hour = 23;
    tm.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&tm));
}

// ---- Names -------------------------------------------------------------------------------

PString::PString(std::string_view text) {
    const size_t n = std::min(text.size(), kMaxLength);
    bytes_[0] = static_cast<uint8_t>(n);
    std::memcpy(bytes_.data() + 1, text.data(), n);
}

bool PString::parse(const uint8_t* p, size_t available, PString& out) {
    if (available == 0 || size_t{p[0]} + 1 > available) return false;
    std::memcpy(out.bytes_.data(), p, size_t{p[0]} + 1);
    return true;
}

int ComparePString(std::string_view a, std::string_view b) {
    // A name Windows-1252 cannot hold is compared on its characters, in the same order.
    if (isRawStoredText(a) || isRawStoredText(b)) return compareMarkedNames(a, b);
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as signed bytes: accented characters sort before ASCII, as they always
        // did in stored sort orders.
        const auto x = static_cast<int8_t>(FoldChar(static_cast<uint8_t>(a[i])));
        const auto y = static_cast<int8_t>(FoldChar(static_cast<uint8_t>(b[i])));
        if (x != y) return x < y ? -1 : 1;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// ---- Type codes --------------------------------------------------------------------------

TypeCode TypeCode::fromName(std::string_view name) {
    TypeCode code;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return code;
    size_t n = 0;
    for (size_t i = dot + 1; i < name.size() && n < 4; ++i) {
        char c = name[i];
        if (c == '.') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        code.chars[n++] = static_cast<uint8_t>(c);
    }
    return code;
}

TypeCode TypeCode::fromText(std::string_view text) {
    TypeCode code;
    for (size_t i = 0; i < 4 && i < text.size(); ++i) code.chars[i] = uint8_t(text[i]);
    return code;
}

uint32_t TypeCode::value() const {
    return chars[0] | (uint32_t{chars[1]} << 8) | (uint32_t{chars[2]} << 16) |
           (uint32_t{chars[3]} << 24);
}

std::string TypeCode::display() const {
    std::string text;
    for (size_t i = 0; i < 4 && chars[i] != 0; ++i) {
        if (i == 3 && chars[i] == ' ') break;
        text.push_back(static_cast<char>(chars[i]));
    }
    return text;
}

// ---- Foreign names -----------------------------------------------------------------------

namespace {
// Mac OS Roman 0x80-0xFF to the Windows-1252 characters we show for them. These values
// decide how imported names look: never change them.
constexpr uint8_t kMacRomanDisplay[128] = {
    0xC4, 0xC5, 0xC7, 0xC9, 0xD1, 0xD6, 0xDC, 0xE1, 0xE0, 0xE2, 0xE4, 0xE3, 0xE5, 0xE7, 0xE9, 0xE8,
    0xEA, 0xEB, 0xED, 0xEC, 0xEE, 0xEF, 0xF1, 0xF3, 0xF2, 0xF4, 0xF6, 0xF5, 0xFA, 0xF9, 0xFB, 0xFC,
    0x86, 0xB0, 0xA2, 0xC3, 0xA7, 0x5F, 0xB6, 0xDF, 0xAE, 0xA9, 0x99, 0xB4, 0xA8, 0x5F, 0xC6, 0xD8,
    0x5F, 0xB1, 0x5F, 0x5F, 0xA5, 0xB5, 0xF0, 0x5F, 0x5F, 0x5F, 0x83, 0x5F, 0x5F, 0x5F, 0xE6, 0xF8,
    0xBF, 0xA1, 0xAC, 0x5F, 0x83, 0x7E, 0x5F, 0xAB, 0xBB, 0x85, 0x20, 0xC0, 0xC3, 0xD5, 0x8C, 0x9C,
    0x96, 0x97, 0x93, 0x94, 0x91, 0x92, 0xF7, 0x2A, 0x37, 0x9F, 0x2F, 0xA4, 0x3C, 0x3E, 0x5F, 0x5F,
    0x87, 0x2E, 0x2C, 0x84, 0x89, 0xC2, 0xCA, 0xC1, 0xCB, 0xC8, 0xCD, 0xCE, 0xCF, 0xCC, 0xD3, 0xD4,
    0x5F, 0xD2, 0xDA, 0xDB, 0xD9, 0xA6, 0x88, 0x98, 0xAD, 0x88, 0xB7, 0xBA, 0xB8, 0x94, 0xB8, 0x88,
};
}  // namespace

std::string macRomanForDisplay(std::string_view name) {
    std::string out(name);
    for (char& ch : out) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 0x80)
            ch = static_cast<char>(kMacRomanDisplay[c - 0x80]);
        else if (c < 0x20)
            ch = '_';
    }
    return out;
}

uint8_t macRomanFromDisplay(uint8_t c) {
    if (c < 0x80) return c;
    // The table sends several Mac characters to one of ours (and many to "_"): the first
    // of them is taken, as the table's order is the Mac character set's.
    for (int i = 0; i < 128; ++i)
        if (kMacRomanDisplay[i] == c) return uint8_t(0x80 + i);
    return '_';
}

}  // namespace orvanex
