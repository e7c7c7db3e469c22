/*
 * Reads and writes the settings store's text in the registry export syntax. parse turns lines into
 * RegFile entries, joining hex lists that are continued with a trailing backslash and skipping
 * whatever it cannot read. serialize writes the entries back with CRLF line ends. Besides the maps
 * of values, RegFile keeps the order in which keys were first created and the order in which names
 * were first set under each key, so a file that is read and written again keeps its layout. set
 * and remove keep both structures in step, which serialize relies on when it looks up each listed
 * name with at.
 */
#include "catalog/reg_file.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace orvanex {

namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";

// Escapes only backslash and double quote, each with a leading backslash, which is exactly what
// unquote undoes.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Reads a quoted text at s[pos] (pos on the opening quote); returns the position after it.
std::optional<size_t> unquote(std::string_view s, size_t pos, std::string& out) {
    if (pos >= s.size() || s[pos] != '"') return std::nullopt;
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        // A backslash takes the next character literally, whatever it is. A backslash as the very
        // last character is kept as it is, but the text then has no closing quote, so the result
        // is nullopt.
        if (s[i] == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (s[i] == '"') {
            return i + 1;
        } else {
            out += s[i];
        }
    }
    return std::nullopt;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Accepts two-digit hex bytes separated by commas, with optional spaces or tabs around them; "01,
// ff" gives {0x01, 0xff}. An empty or blank list gives zero bytes. A single digit, a missing
// comma, or a trailing comma with nothing after it makes the whole list fail.
std::optional<std::vector<uint8_t>> parseHexList(std::string_view s) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i == s.size()) break;
        const int hi = hexDigit(s[i]), lo = i + 1 < s.size() ? hexDigit(s[i + 1]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
        i += 2;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i == s.size()) return out;
        if (s[i] != ',') return std::nullopt;
        ++i;
        if (s.find_first_not_of(" \t", i) == std::string_view::npos) return std::nullopt;
    }
    return out;
}

std::optional<RegValue> parseData(std::string_view data) {
    RegValue v;
    // A DWORD needs exactly eight hex digits and is kept as four little-endian bytes:
    // dword:00000102 gives n = 0x102 and bytes {02, 01, 00, 00}.
    if (data.substr(0, 6) == "dword:") {
        const std::string_view hex = data.substr(6);
        if (hex.size() != 8) return std::nullopt;
        uint32_t n = 0;
        for (char c : hex) {
            const int d = hexDigit(c);
            if (d < 0) return std::nullopt;
            n = n * 16 + uint32_t(d);
        }
        v.type = RegType::Dword;
        v.bytes = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        return v;
    }
    if (data.substr(0, 4) == "hex:") {
        auto bytes = parseHexList(data.substr(4));
        if (!bytes) return std::nullopt;
        v.type = RegType::Binary;
        v.bytes = std::move(*bytes);
        return v;
    }
    // Anything else must be one quoted text that fills the rest of the data. Any other type prefix
    // fails here, and parse then skips the line.
    std::string text;
    const auto end = unquote(data, 0, text);
    if (!end || *end != data.size()) return std::nullopt;
    v.type = RegType::String;
    v.text = std::move(text);
    return v;
}

}  // namespace

// Returns the key's value map, creating it and recording its place in order_ on first use.
RegFile::Key& RegFile::keyRef(const std::string& key) {
    if (!keys_.count(key)) order_.push_back(key);
    return keys_[key];
}

const RegValue* RegFile::value(const std::string& key, const std::string& name) const {
    const auto k = keys_.find(key);
    if (k == keys_.end()) return nullptr;
    const auto v = k->second.find(name);
    return v == k->second.end() ? nullptr : &v->second;
}

void RegFile::set(const std::string& key, const std::string& name, RegValue value) {
    Key& k = keyRef(key);
    // The name's place is recorded only the first time; setting the name again replaces the value
    // and keeps its position.
    if (!k.count(name)) valueOrder_[key].push_back(name);
    k[name] = std::move(value);
}

void RegFile::remove(const std::string& key, const std::string& name) {
    const auto k = keys_.find(key);
    if (k == keys_.end()) return;
    k->second.erase(name);
    auto& names = valueOrder_[key];
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
}

RegFile RegFile::parse(std::string_view text) {
    RegFile file;
    std::string current;
    std::istringstream in{std::string(text)};
    std::string line, logical;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A hex list continues on the next line after a trailing backslash.
        const bool inHexList = !logical.empty() || line.find("=hex:") != std::string::npos;
        if (!line.empty() && line.back() == '\\' && inHexList) {
            logical += line.substr(0, line.size() - 1);
            continue;
        }
        logical += line;
        std::string l = std::move(logical);
        logical.clear();
        // Leading blanks are dropped so that indented continuations and indented lines parse
        // alike. The header line and lines starting with @ match neither branch below and are
        // skipped.
        const size_t start = l.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        l = l.substr(start);
        if (l.front() == '[') {
            const size_t close = l.rfind(']');
            if (close == std::string::npos) continue;
            // The key is everything between [ and the last ], so a ] inside the path is kept.
            current = l.substr(1, close - 1);
            file.keyRef(current);
            continue;
        }
        // Values that come before the first key section have nowhere to go and are dropped.
        if (current.empty() || l.front() != '"') continue;
        std::string name;
        const auto after = unquote(l, 0, name);
        // The closing quote of the name must be followed directly by =; a space between them makes
        // the line unreadable.
        if (!after || *after >= l.size() || l[*after] != '=') continue;
        if (auto value = parseData(std::string_view(l).substr(*after + 1)))
            file.set(current, name, std::move(*value));
    }
    return file;
}

std::string RegFile::serialize() const {
    std::ostringstream out;
    out << kHeader << "\r\n";
    for (const std::string& key : order_) {
        out << "\r\n[" << key << "]\r\n";
        const auto valuesIt = valueOrder_.find(key);
        if (valuesIt == valueOrder_.end()) continue;
        for (const std::string& name : valuesIt->second) {
            const RegValue& v = keys_.at(key).at(name);
            std::string line = quote(name) + "=";
            if (v.type == RegType::String) {
                out << line << quote(v.text) << "\r\n";
            } else if (v.type == RegType::Dword) {
                // Only a four-byte value is read as a number; a value of any other size is written
                // as dword:00000000.
                char hex[16];
                const uint32_t n = v.bytes.size() == 4
                                       ? uint32_t(v.bytes[0]) | uint32_t(v.bytes[1]) << 8 |
                                             uint32_t(v.bytes[2]) << 16 | uint32_t(v.bytes[3]) << 24
                                       : 0;
                std::snprintf(hex, sizeof hex, "%08x", n);
                out << line << "dword:" << hex << "\r\n";
            } else {
                // regedit's layout: lines of at most 80 characters, continued with "\".
                line += "hex:";
                for (size_t i = 0; i < v.bytes.size(); ++i) {
                    char byte[4];
                    std::snprintf(byte, sizeof byte, "%02x", v.bytes[i]);
                    line += byte;
                    if (i + 1 < v.bytes.size()) {
                        line += ",";
                        // The check comes only after a comma, so a line breaks once it passes 76
                        // characters and never after the last byte. Continuation lines start with
                        // two spaces, which parse and parseHexList skip.
                        if (line.size() > 76) {
                            out << line << "\\\r\n";
                            line = "  ";
                        }
                    }
                }
                out << line << "\r\n";
            }
        }
    }
    return out.str();
}

}  // namespace orvanex
