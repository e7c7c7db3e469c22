#include "catalog/text_codec.h"

#include <cstdint>
#include <optional>

namespace orvanex {

namespace {

// Windows-1252 0x80-0x9F. The five bytes Windows leaves undefined map to the C1 controls
// of the same value, as the system's own conversion does, so they survive a round trip.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t cp1252ToUnicode(uint8_t c) {
    if (c >= 0x80 && c < 0xA0) return kHighControls[c - 0x80];
    return c;
}

std::optional<uint8_t> unicodeToCp1252(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<uint8_t>(u);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == u) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

// Decodes one UTF-8 sequence at text[i]; nullopt for anything malformed (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<char32_t> decodeUtf8(std::string_view text, size_t& i) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t n;
    char32_t u;
    if ((b0 & 0xE0) == 0xC0) {
        n = 1, u = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        n = 2, u = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        n = 3, u = b0 & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + n >= text.size()) return std::nullopt;
    for (size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        u = (u << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (u < kMinimum[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
    i += n + 1;
    return u;
}

}  // namespace

void appendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

std::string toStoredText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto u = decodeUtf8(utf8, i);
        const auto c = u ? unicodeToCp1252(*u) : std::nullopt;
        if (!c) return std::string(kRawTextMarker) + std::string(utf8);
        out += static_cast<char>(*c);
    }
    // A Windows-1252 text that happens to begin with "ï»¿" would read back as marked.
    if (isRawStoredText(out)) return std::string(kRawTextMarker) + std::string(utf8);
    return out;
}

std::string fromStoredText(std::string_view stored) {
    if (isRawStoredText(stored)) return std::string(stored.substr(kRawTextMarker.size()));
    std::string out;
    out.reserve(stored.size() + stored.size() / 4);
    for (char c : stored) appendUtf8(out, cp1252ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

std::string upperStoredText(std::string_view stored) {
    std::string out(stored);
    const bool raw = isRawStoredText(stored);
    for (char& ch : out) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 'a' && c <= 'z')
            ch = static_cast<char>(c - 32);
        else if (!raw && c >= 0xE0 && c != 0xF7 && c != 0xFF)
            ch = static_cast<char>(c - 32);  // à..þ to À..Þ
        else if (!raw && c == 0xFF)
            ch = static_cast<char>(0x9F);  // ÿ to Ÿ
        else if (!raw && (c == 0x9A || c == 0x9C || c == 0x9E))
            ch = static_cast<char>(c - 0x10);  // š œ ž
    }
    return out;
}

std::string lowerStoredText(std::string_view stored) {
    std::string out(stored);
    const bool raw = isRawStoredText(stored);
    for (char& ch : out) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 'A' && c <= 'Z')
            ch = static_cast<char>(c + 32);
        else if (!raw && c >= 0xC0 && c <= 0xDE && c != 0xD7)
            ch = static_cast<char>(c + 32);  // À..Þ to à..þ
        else if (!raw && (c == 0x8A || c == 0x8C || c == 0x8E))
            ch = static_cast<char>(c + 0x10);  // Š Œ Ž
        else if (!raw && c == 0x9F)
            ch = static_cast<char>(0xFF);  // Ÿ
    }
    return out;
}

std::string displayCase(std::string_view stored) {
    if (stored.empty()) return {};
    if (isRawStoredText(stored)) {
        std::string out(stored);
        const size_t first = kRawTextMarker.size();
        if (first < out.size())
            out = out.substr(0, first) + upperStoredText(out.substr(first, 1)) +
                  lowerStoredText(out.substr(first + 1));
        return out;
    }
    return upperStoredText(stored.substr(0, 1)) + lowerStoredText(stored.substr(1));
}

std::string_view fitStoredText(std::string_view stored, size_t maxBytes) {
    if (stored.size() <= maxBytes) return stored;
    size_t end = maxBytes;
    if (isRawStoredText(stored)) {
        if (maxBytes <= kRawTextMarker.size()) return {};
        // Step back over continuation bytes so the cut falls between two characters.
        while (end > kRawTextMarker.size() && (static_cast<uint8_t>(stored[end]) & 0xC0) == 0x80)
            --end;
    }
    return stored.substr(0, end);
}

}  // namespace orvanex
