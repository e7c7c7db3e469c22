// The boundary between Linux text (UTF-8 file names, typed texts) and the Windows-1252
// bytes our files hold. A text that Windows-1252 cannot hold, or a file name that is not
// even valid UTF-8, is stored as its own bytes behind the marker EF BB BF, so converting
// back always gives the original bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvanex {

inline constexpr std::string_view kRawTextMarker = "\xEF\xBB\xBF";

// Appends the UTF-8 form of one code point (the one encoder every converter uses).
void appendUtf8(std::string& out, char32_t u);

// Well-formed UTF-8: no overlong forms, surrogates or values above U+10FFFF.
bool isValidUtf8(std::string_view text);

// UTF-8 (or arbitrary Linux name bytes) to the stored form.
std::string toStoredText(std::string_view utf8);
// The stored form back to UTF-8 (for a marked text: the original bytes).
std::string fromStoredText(std::string_view stored);
inline bool isRawStoredText(std::string_view stored) {
    return stored.substr(0, kRawTextMarker.size()) == kRawTextMarker;
}
// ---- Characters --------------------------------------------------------------------------
// Case rules and cuts act on characters, never on the bytes of their UTF-8 form: a combining
// mark stays with the letter before it, and a sequence is never split.

// A byte of a marked text that is not part of valid UTF-8 (a Linux name in a legacy
// encoding) is carried as this value plus the byte, so that it survives unchanged.
inline constexpr char32_t kRawByteBase = 0x110000;

char32_t upperCodePoint(char32_t u);  // simple one-to-one mappings; others stay as they are
char32_t lowerCodePoint(char32_t u);
// Combining marks, joiners and emoji modifiers: they belong to the character before them.
bool isExtendingCodePoint(char32_t u);
// The characters of a stored text as code points (Windows-1252 decoded, or the UTF-8 of a
// marked text, with kRawByteBase for stray bytes).
std::u32string storedCodePoints(std::string_view stored);
// The stored form of code points: Windows-1252 when it holds them, else marked UTF-8.
std::string storedFromCodePoints(std::u32string_view text);
// The characters as the user sees them, each with its marks, in UTF-8 (stray bytes as they
// are), for cutting texts without parting a mark from its letter.
std::vector<std::string> storedCharacters(std::string_view stored);

// Upper case of a stored text: Windows-1252 letters, or every character of a marked text
// that has a one-to-one upper case. The result is in the stored form.
std::string upperStoredText(std::string_view stored);
std::string lowerStoredText(std::string_view stored);
// "Photos de l'été": the first character upper case, the rest lower case, as lists show
// names.
std::string displayCase(std::string_view stored);
// Cuts a stored text to at most maxBytes without splitting a character of a marked text
// nor parting a mark from its letter.
std::string_view fitStoredText(std::string_view stored, size_t maxBytes);
// Cuts a stored text with "..." so that it takes at most maxBytes (for fixed name fields).
std::string shortenStoredText(std::string_view stored, size_t maxBytes);
// "\a\b" of stored names, each marked or not on its own, as UTF-8 ("\" kept).
std::string fromStoredPath(std::string_view storedPath);

// The order of two names of which at least one is marked: compared on their characters
// with the folding of FoldChar for every character Windows-1252 holds (a letter followed
// by a combining accent counts as the accented letter), other characters without regard
// to case and after all Windows-1252 ones. For plain names it is ComparePString's order.
int compareMarkedNames(std::string_view a, std::string_view b);
// The first weights (at most `count`) by which compareMarkedNames orders a name, written to
// `out`; returns how many there are up to that limit. A character Windows-1252 holds weighs
// its folded byte as a signed value (-128 to 127); every other character weighs more.
size_t markedNameWeights(std::string_view stored, int32_t* out, size_t count);

}  // namespace orvanex
