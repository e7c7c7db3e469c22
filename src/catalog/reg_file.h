// The per-user settings store on Linux: a text file in the syntax of Windows registry
// exports, so that keys, value names, types and sizes stay those of the settings tables.
//
//   file  := "Windows Registry Editor Version 5.00" NL { NL "[" keypath "]" NL { value NL } }
//   value := "\"" name "\"=" ( "dword:" 8hex | "hex:" hex2 { "," hex2 } | "\"" text "\"" )
//   Long hex lines are continued with "\" at the end of a line; text escapes \\ and \".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvanex {

enum class RegType { Binary, Dword, String };

struct RegValue {
    RegType type = RegType::Binary;
    std::vector<uint8_t> bytes;  // binary and DWORD (4 bytes, little-endian) values
    std::string text;            // string values, UTF-8
};

class RegFile {
  public:
    using Key = std::map<std::string, RegValue>;

    // Lines that are not understood are skipped: a hand-edited file never fails as a whole.
    static RegFile parse(std::string_view text);
    std::string serialize() const;

    const RegValue* value(const std::string& key, const std::string& name) const;
    void set(const std::string& key, const std::string& name, RegValue value);
    void remove(const std::string& key, const std::string& name);
    bool hasKey(const std::string& key) const { return keys_.count(key) > 0; }
    void createKey(const std::string& key) { keyRef(key); }
    // Keys in the order they were created or read.
    const std::vector<std::string>& keyOrder() const { return order_; }

  private:
    Key& keyRef(const std::string& key);
    std::map<std::string, Key> keys_;
    std::map<std::string, std::vector<std::string>> valueOrder_;
    std::vector<std::string> order_;
};

}  // namespace orvanex
