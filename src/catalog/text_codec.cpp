/*
 * Converts between UTF-8 and stored text, which is either plain Windows-1252 bytes or, for text
 * Windows-1252 cannot hold, kRawTextMarker followed by the UTF-8 itself. CodePointCursor reads
 * either form as code points, turning stray bytes of a marked text into kRawByteBase + byte, and
 * appendUnit turns them back. Most text operations here work in three steps: read the text through
 * the cursor, map the code points, then re-encode with toStoredText. That last step makes a result
 * unmarked again when all of its characters fit Windows-1252. SortWeights builds on the cursor so
 * that compareMarkedNames and markedNameWeights order plain and marked names on one scale.
 */
#include "catalog/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <utility>

#include "catalog/encoding.h"

namespace orvanex {

namespace {

// Windows-1252 0x80-0x9F. The five bytes Windows leaves undefined map to the C1 controls
// of the same value, as the system's own conversion does, so they survive a round trip.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Only 0x80-0x9F go through the table (0x80 gives U+20AC); every other byte is the code point of
// the same value.
char32_t cp1252ToUnicode(uint8_t c) {
    if (c >= 0x80 && c < 0xA0) return kHighControls[c - 0x80];
    return c;
}

// Inverse of cp1252ToUnicode by a linear search of the 32 entries, e.g. U+2013 is found at index
// 22 and gives 0x96; U+0080 and anything above U+00FF not in the table gives nullopt.
std::optional<uint8_t> unicodeToCp1252(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<uint8_t>(u);
    for (int i = 0; i < 32; ++i)
        if (kHighControls[i] == u) return static_cast<uint8_t>(0x80 + i);
    return std::nullopt;
}

// Decodes one UTF-8 sequence at text[i]; nullopt for anything malformed (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<char32_t> decodeUtf8(std::string_view text, size_t& i) {
    // Precondition: i < text.size(); i is advanced past the sequence only on success, so on
    // failure it still points at the bad byte.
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
    // Bytes i+1..i+n must exist: a lone 0xC3 as the last byte has i + 1 == size and is refused.
    if (i + n >= text.size()) return std::nullopt;
    for (size_t k = 1; k <= n; ++k) {
        const auto b = static_cast<uint8_t>(text[i + k]);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        u = (u << 6) | (b & 0x3F);
    }
    // The smallest value that needs n continuation bytes, so C0 80 (decoding to 0, below 0x80) is
    // refused as overlong; lead bytes F5-F7 pass the mask but fail the 0x10FFFF check.
    static constexpr char32_t kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    if (u < kMinimum[n] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return std::nullopt;
    i += n + 1;
    return u;
}

}  // namespace

// Encodes without checking; stray-byte units must go through appendUnit instead.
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

// An empty text is valid.
bool isValidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (!decodeUtf8(text, i)) return false;
    return true;
}

// All or nothing: one unencodable or malformed code point makes the whole input come back
// unchanged behind the marker, e.g. "café" becomes four bytes ending in 0xE9 but "日" becomes
// marker plus its three UTF-8 bytes.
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

// A marked text yields its bytes after the marker as they are; otherwise each byte grows to one to
// three UTF-8 bytes, hence the extra quarter reserved.
std::string fromStoredText(std::string_view stored) {
    if (isRawStoredText(stored)) return std::string(stored.substr(kRawTextMarker.size()));
    std::string out;
    out.reserve(stored.size() + stored.size() / 4);
    for (char c : stored) appendUtf8(out, cp1252ToUnicode(static_cast<uint8_t>(c)));
    return out;
}

// ---- Characters --------------------------------------------------------------------------

namespace {

#include "catalog/unicode_tables.inc"

// The runs must be sorted by first; a run covers first..last in steps of step, adding delta, so a
// run 0x100..0x12F, step 2, delta 1 would map 0x100 to 0x101 and leave 0x101 alone.
char32_t mapCase(const CaseRun* runs, size_t count, char32_t u) {
    // The last run starting at or before u.
    const CaseRun* end = runs + count;
    const CaseRun* it =
        std::upper_bound(runs, end, u, [](char32_t v, const CaseRun& r) { return v < r.first; });
    if (it == runs) return u;
    const CaseRun& r = *(it - 1);
    if (u > r.last || (u - r.first) % r.step != 0) return u;
    return char32_t(int32_t(u) + r.delta);
}

// One character of a stored text at a time: code points, stray bytes of a marked text as
// kRawByteBase + byte.
class CodePointCursor {
  public:
    explicit CodePointCursor(std::string_view stored)
        : raw_(isRawStoredText(stored)),
          text_(raw_ ? stored.substr(kRawTextMarker.size()) : stored) {}
    bool done() const { return pos_ >= text_.size(); }
    size_t position() const { return pos_; }
    // Precondition: !done(). A stray byte is consumed on its own because decodeUtf8 leaves pos_ on
    // it when it fails.
    char32_t next() {
        if (!raw_) return cp1252ToUnicode(static_cast<uint8_t>(text_[pos_++]));
        if (const auto u = decodeUtf8(text_, pos_)) return *u;
        return kRawByteBase + static_cast<uint8_t>(text_[pos_++]);
    }

  private:
    bool raw_;
    std::string_view text_;
    size_t pos_ = 0;
};

// Stray-byte units go back as their single original byte, so cursor then appendUnit reproduces a
// marked text's bytes exactly.
void appendUnit(std::string& out, char32_t u) {
    if (u >= kRawByteBase)
        out += static_cast<char>(u - kRawByteBase);
    else
        appendUtf8(out, u);
}

std::string utf8FromCodePoints(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t u : text) appendUnit(out, u);
    return out;
}

bool isRawByte(char32_t u) {
    return u >= kRawByteBase;
}

// Stray bytes keep their place unmapped; the map gets each unit's index too. The stray bytes keep
// the re-encoded result marked.
template <typename Map>
std::string mapMarkedText(std::string_view stored, Map map) {
    std::u32string units = storedCodePoints(stored);
    for (size_t i = 0; i < units.size(); ++i)
        if (!isRawByte(units[i])) units[i] = map(i, units[i]);
    return storedFromCodePoints(units);
}

// 0xF7 is excluded as the one non-letter in 0xE0-0xFE, and 0xDF is below the range, so it stays,
// e.g. 0xE9 becomes 0xC9.
std::string upperWindows1252(std::string_view stored) {
    std::string out(stored);
    for (char& ch : out) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 'a' && c <= 'z')
            ch = static_cast<char>(c - 32);
        else if (c >= 0xE0 && c != 0xF7 && c != 0xFF)
            ch = static_cast<char>(c - 32);  // à..þ to À..Þ
        else if (c == 0xFF)
            ch = static_cast<char>(0x9F);  // ÿ to Ÿ
        else if (c == 0x9A || c == 0x9C || c == 0x9E)
            ch = static_cast<char>(c - 0x10);  // š œ ž
    }
    return out;
}

// Mirror of upperWindows1252: 0xD7 is skipped in 0xC0-0xDE, and 0xDF stays.
std::string lowerWindows1252(std::string_view stored) {
    std::string out(stored);
    for (char& ch : out) {
        const auto c = static_cast<uint8_t>(ch);
        if (c >= 'A' && c <= 'Z')
            ch = static_cast<char>(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            ch = static_cast<char>(c + 32);  // À..Þ to à..þ
        else if (c == 0x8A || c == 0x8C || c == 0x8E)
            ch = static_cast<char>(c + 0x10);  // Š Œ Ž
        else if (c == 0x9F)
            ch = static_cast<char>(0xFF);  // Ÿ
    }
    return out;
}

// The sort weights of a name's characters: a Windows-1252 character weighs its folded byte
// as a signed value, exactly as ComparePString compares it; any other character weighs more
// than all of them, by its lower-case code point; stray bytes come last.
class SortWeights {
  public:
    explicit SortWeights(std::string_view stored) : cursor_(stored) {}
    bool done() const { return pending_ == kNone && cursor_.done(); }
    // Peeks at the following unit: if it is a combining mark that composes with u into a
    // Windows-1252 character, both are consumed as one weight; otherwise the mark is held in
    // pending_ for the next call. Folded bytes weigh -128..127, other characters 0x200 + code
    // point, at most 0x1101FF, and stray bytes from 0x400000.
    int32_t next() {
        char32_t u = take();
        if (isRawByte(u)) return int32_t(0x400000 + (u - kRawByteBase));
        // "e" + U+0301 is the "é" Windows-1252 has: it sorts where the composed one does.
        if (!cursor_.done() || pending_ != kNone) {
            const char32_t mark = take();
            if (const auto composed = compose(u, mark)) return folded(*composed);
            pending_ = mark;
        }
        if (const auto c = unicodeToCp1252(u)) return folded(*c);
        const char32_t lower = lowerCodePoint(u);
        if (const auto c = unicodeToCp1252(lower)) return folded(*c);
        return int32_t(0x200 + lower);
    }

  private:
    // Marks pending_ as empty; done() must check it too, or a held mark would be lost.
    static constexpr char32_t kNone = 0xFFFFFFFF;
    char32_t take() {
        if (pending_ != kNone) return std::exchange(pending_, kNone);
        return cursor_.next();
    }
    static int32_t folded(uint8_t c) { return static_cast<int8_t>(FoldChar(c)); }
    static std::optional<uint8_t> compose(char32_t base, char32_t mark) {
        if (mark < 0x300 || mark > 0x36F) return std::nullopt;
        for (const Composition& c : kCp1252Compositions)
            if (c.base == base && c.mark == mark) return c.cp1252;
        return std::nullopt;
    }
    CodePointCursor cursor_;
    char32_t pending_ = kNone;
};

// A mark belongs to the character before it; a joiner glues the next character on too
// (the woman and the laptop of "👩‍💻" are one).
bool continuesCharacter(char32_t previous, char32_t u) {
    if (isRawByte(u) || isRawByte(previous)) return false;
    return previous == 0x200D || isExtendingCodePoint(u);
}

}  // namespace

char32_t upperCodePoint(char32_t u) {
    return mapCase(kUpperRuns, std::size(kUpperRuns), u);
}

char32_t lowerCodePoint(char32_t u) {
    return mapCase(kLowerRuns, std::size(kLowerRuns), u);
}

// The ranges are sorted by first and inclusive of last.
bool isExtendingCodePoint(char32_t u) {
    const CodeRange* end = std::end(kExtendingRanges);
    const CodeRange* it =
        std::upper_bound(std::begin(kExtendingRanges), end, u,
                         [](char32_t v, const CodeRange& r) { return v < r.first; });
    return it != std::begin(kExtendingRanges) && u <= (it - 1)->last;
}

std::u32string storedCodePoints(std::string_view stored) {
    std::u32string out;
    out.reserve(stored.size());
    for (CodePointCursor c(stored); !c.done();) out += c.next();
    return out;
}

// Inverse of storedCodePoints.
std::string storedFromCodePoints(std::u32string_view text) {
    return toStoredText(utf8FromCodePoints(text));
}

// Each entry holds one character as UTF-8 (an unmarked text is converted too), with its following
// marks and joined characters, or one stray byte.
std::vector<std::string> storedCharacters(std::string_view stored) {
    std::vector<std::string> out;
    char32_t previous = 0;
    for (CodePointCursor c(stored); !c.done();) {
        const char32_t u = c.next();
        if (out.empty() || !continuesCharacter(previous, u)) out.emplace_back();
        appendUnit(out.back(), u);
        previous = u;
    }
    return out;
}

std::string upperStoredText(std::string_view stored) {
    if (!isRawStoredText(stored)) return upperWindows1252(stored);
    return mapMarkedText(stored, [](size_t, char32_t u) { return upperCodePoint(u); });
}

std::string lowerStoredText(std::string_view stored) {
    if (!isRawStoredText(stored)) return lowerWindows1252(stored);
    return mapMarkedText(stored, [](size_t, char32_t u) { return lowerCodePoint(u); });
}

// By unit index, so a marked text starting with a stray byte gets no capital; "ÉCOLE" gives
// "École".
std::string displayCase(std::string_view stored) {
    if (stored.empty()) return {};
    if (!isRawStoredText(stored))
        return upperWindows1252(stored.substr(0, 1)) + lowerWindows1252(stored.substr(1));
    // Marks keep their own case: only letters change, the first one up, the others down.
    return mapMarkedText(stored, [](size_t i, char32_t u) {
        if (isExtendingCodePoint(u)) return u;
        return i == 0 ? upperCodePoint(u) : lowerCodePoint(u);
    });
}

// Returns a prefix of the input. An unmarked text has one byte per character, so a plain cut never
// splits one; a marked text keeps its marker and is empty when nothing fits after it.
std::string_view fitStoredText(std::string_view stored, size_t maxBytes) {
    if (stored.size() <= maxBytes) return stored;
    if (!isRawStoredText(stored)) return stored.substr(0, maxBytes);
    if (maxBytes <= kRawTextMarker.size()) return {};
    // The last boundary within the limit that begins a character of its own.
    const size_t limit = maxBytes - kRawTextMarker.size();
    size_t fit = 0;
    char32_t previous = 0;
    for (CodePointCursor c(stored); !c.done();) {
        // at is the offset of a unit's start; when that unit begins a new character, every
        // character before at is whole. With "a日b" and limit 3, fit goes 0, 1, then b at 4 stops
        // the loop, keeping "a".
        const size_t at = c.position();
        if (at > limit) break;
        const char32_t u = c.next();
        if (!continuesCharacter(previous, u)) fit = at;
        previous = u;
    }
    return stored.substr(0, kRawTextMarker.size() + fit);
}

// Drops characters from the end, at least one, and appends "...", re-encoding each try; dropping a
// non-Windows-1252 character can make the result unmarked and much shorter. Below three bytes the
// dots themselves are cut, e.g. maxBytes 2 gives "..".
std::string shortenStoredText(std::string_view stored, size_t maxBytes) {
    if (stored.size() <= maxBytes) return std::string(stored);
    const std::vector<std::string> chars = storedCharacters(stored);
    for (size_t keep = chars.size(); keep-- > 0;) {
        std::string utf8;
        for (size_t i = 0; i < keep; ++i) utf8 += chars[i];
        std::string cut = toStoredText(utf8 + "...");
        if (cut.size() <= maxBytes) return cut;
    }
    return std::string("...").substr(0, maxBytes);
}

// Each backslash-separated part is decoded on its own, since a path may mix marked and unmarked
// parts; 0x5C never occurs inside a multi-byte UTF-8 sequence, so the split never cuts one.
std::string fromStoredPath(std::string_view storedPath) {
    std::string out;
    for (;;) {
        const size_t slash = storedPath.find('\\');
        out += fromStoredText(storedPath.substr(0, slash));
        if (slash == std::string_view::npos) return out;
        out += '\\';
        storedPath.remove_prefix(slash + 1);
    }
}

// Only the sign is meaningful: for "ab" and "abc" the weights agree, then the counts left are 0
// and 1, giving -1.
int compareMarkedNames(std::string_view a, std::string_view b) {
    SortWeights x(a), y(b);
    while (!x.done() && !y.done()) {
        const int32_t wx = x.next(), wy = y.next();
        if (wx != wy) return wx < wy ? -1 : 1;
    }
    // The longer one goes after, as with plain names.
    int32_t restA = 0, restB = 0;
    while (!x.done()) x.next(), ++restA;
    while (!y.done()) y.next(), ++restB;
    return restA - restB;
}

// Writes at most count weights, the same ones compareMarkedNames compares, and returns how many.
size_t markedNameWeights(std::string_view stored, int32_t* out, size_t count) {
    SortWeights weights(stored);
    size_t n = 0;
    while (n < count && !weights.done()) out[n++] = weights.next();
    return n;
}

}  // namespace orvanex
