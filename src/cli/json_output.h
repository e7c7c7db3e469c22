// What the catalog commands print besides their listings: JSON documents on stdout, and
// the program's own French refusals on one line of stderr.
#pragma once

#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace orvanex::cli {

using Json = nlohmann::ordered_json;

// Names that are not UTF-8 come out with replacement characters rather than stop the dump.
inline void printJson(const Json& doc) {
    std::cout << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
}

// A message box's text, its lines joined.
inline void refuse(std::string_view message) {
    std::string line(message);
    for (char& c : line)
        if (c == '\n') c = ' ';
    std::cerr << "orvanex-cli: " << line << "\n";
}

}  // namespace orvanex::cli
