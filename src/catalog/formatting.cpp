/*
 * Formats counts, sizes and packed versions as text and shortens names with "...". Integers go
 * through the shared helper finish, which applies kZeroIsEmpty before kGroupDigits. A marked
 * stored text is cut on whole characters and rebuilt with toStoredText; any other text is cut on
 * bytes.
 */
#include "catalog/formatting.h"

#include <algorithm>
#include <vector>

#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// Inserts a space between groups of three digits, counting from the right of the digits
// (or from the first "," when the text has one).
std::string groupDigits(std::string text) {
    // The start index skips a leading minus sign, so the sign never counts as a digit of the first
    // group.
    const size_t start = (!text.empty() && text[0] == '-') ? 1 : 0;
    size_t end = text.find(',');
    if (end == std::string::npos) end = text.size();
    // Works from the right so earlier insertions never shift the positions still to come:
    // "-1234567" becomes "-1234 567", then "-1 234 567".
    for (size_t pos = end; pos > start + 3; pos -= 3) text.insert(pos - 3, 1, ' ');
    return text;
}

std::string finish(std::string digits, bool isZero, uint32_t flags) {
    // The zero test is applied before grouping, so a zero with both flags gives "" and not "0".
    if (isZero && (flags & kZeroIsEmpty)) return {};
    return (flags & kGroupDigits) ? groupDigits(std::move(digits)) : digits;
}

}  // namespace

std::string FormatInteger(int32_t value, uint32_t flags) {
    return finish(std::to_string(value), value == 0, flags);
}

std::string FormatSize64(uint64_t value, uint32_t flags) {
    return finish(std::to_string(value), value == 0, flags);
}

std::string FormatCount(uint64_t count, std::string_view singular, std::string_view plural) {
    // Counts below 2, including 0, take the singular word.
    return FormatSize64(count, kGroupDigits) + " " + std::string(count < 2 ? singular : plural);
}

uint16_t packVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    auto digit = [](uint32_t v) { return std::min<uint32_t>(v, 9); };
    // Each part takes one hexadecimal nibble: 4, 0, 1381, 1 packs to 0x4091.
    return static_cast<uint16_t>((digit(a) << 12) | (digit(b) << 8) | (digit(c) << 4) | digit(d));
}

std::string formatVersion(uint16_t version) {
    if (version == 0) return {};
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4) {
        if (!text.empty()) text += '.';
        text += std::to_string((version >> shift) & 0xF);
    }
    return text;
}

uint16_t parseVersion(std::string_view text) {
    uint32_t digits[4] = {0, 0, 0, 0};
    size_t n = 0;
    for (char c : text) {
        if (n == 4) break;
        if (c == '.') continue;
        // Any character other than "." or a digit still uses up a place and counts as 0.
        digits[n++] = (c >= '0' && c <= '9') ? uint32_t(c - '0') : 0;
    }
    return packVersion(digits[0], digits[1], digits[2], digits[3]);
}

std::string ShortenText(std::string_view text, int excess, ShortenMode mode) {
    if (excess <= 0 || mode == ShortenMode::None) return std::string(text);
    if (isRawStoredText(text)) {
        // Counted and cut in characters, so that no character loses a byte or a mark.
        const std::vector<std::string> chars = storedCharacters(text);
        // Leaves room for the three dots, so the result is `excess` characters shorter: ten
        // characters with excess 3 keep 4, and End gives "abcd...".
        const int keep = std::max(0, static_cast<int>(chars.size()) - excess - 3);
        auto join = [&](size_t from, size_t to) {
            std::string out;
            for (size_t i = from; i < to; ++i) out += chars[i];
            return out;
        };
        if (mode == ShortenMode::End) return toStoredText(join(0, size_t(keep)) + "...");
        // Middle keeps keep/2 from each end ("ab...ij" for the same ten), so an odd keep drops one
        // more character.
        const size_t side = size_t(keep / 2);
        return toStoredText(join(0, side) + "..." + join(chars.size() - side, chars.size()));
    }
    const int keep = std::max(0, static_cast<int>(text.size()) - excess - 3);
    if (mode == ShortenMode::End) return std::string(text.substr(0, size_t(keep))) + "...";
    const size_t side = size_t(keep / 2);
    return std::string(text.substr(0, side)) + "..." + std::string(text.substr(text.size() - side));
}

}  // namespace orvanex
