// Numbers, versions and shortened texts as every list and message of the program shows them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanex {

enum FormatFlags : uint32_t {
    kGroupDigits = 0x1000,  // "1 234 567"
    kZeroIsEmpty = 0x2000,  // 0 gives ""
};

std::string FormatInteger(int32_t value, uint32_t flags);
std::string FormatSize64(uint64_t value, uint32_t flags);

// A count and its word, digits grouped: "0 fichier", "1 fichier", "1 234 fichiers" (in
// French 0 and 1 take the singular).
std::string FormatCount(uint64_t count, std::string_view singular, std::string_view plural);

// Versions are four decimal digits in one 16-bit value, most significant first; a part
// above 9 is kept as 9 (4.0.1381.1 packs to 4.0.9.1).
uint16_t packVersion(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
// "1.2.0.5"; 0 is "no version" and gives "".
std::string formatVersion(uint16_t version);
// The first four characters other than "." are the digits ("2.1" gives 2.1.0.0).
uint16_t parseVersion(std::string_view text);

enum class ShortenMode { None = 0, Middle = 1, End = 2 };
// Shortens a stored text that is `excess` characters too long for its place, with "...";
// a marked text is counted and cut in characters.
std::string ShortenText(std::string_view text, int excess, ShortenMode mode);

}  // namespace orvanex
