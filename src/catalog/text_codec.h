// The boundary between Linux text (UTF-8 file names, typed texts) and the Windows-1252
// bytes our files hold. A text that Windows-1252 cannot hold, or a file name that is not
// even valid UTF-8, is stored as its own bytes behind the marker EF BB BF, so converting
// back always gives the original bytes.
#pragma once

#include <string>
#include <string_view>

namespace orvanex {

inline constexpr std::string_view kRawTextMarker = "\xEF\xBB\xBF";

// Appends the UTF-8 form of one code point (the one encoder every converter uses).
void appendUtf8(std::string& out, char32_t u);

// UTF-8 (or arbitrary Linux name bytes) to the stored form.
std::string toStoredText(std::string_view utf8);
// The stored form back to UTF-8 (for a marked text: the original bytes).
std::string fromStoredText(std::string_view stored);
inline bool isRawStoredText(std::string_view stored) {
    return stored.substr(0, kRawTextMarker.size()) == kRawTextMarker;
}
// Upper case of a stored text: Windows-1252 letters, ASCII letters only in a marked text.
std::string upperStoredText(std::string_view stored);
std::string lowerStoredText(std::string_view stored);
// "Photos de l'été": the first letter upper case, the rest lower case, as lists show names.
std::string displayCase(std::string_view stored);
// Cuts a stored text to at most maxBytes without splitting a character of a marked text.
std::string_view fitStoredText(std::string_view stored, size_t maxBytes);

}  // namespace orvanex
