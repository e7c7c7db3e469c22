// orvanex-cli print: registered apart from the other commands, since it alone brings in
// Qt's painting (cli/print.cpp).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace orvanex::cli {

void registerPrint(CLI::App& app, const std::string& catalogOption, int& exitCode);

}  // namespace orvanex::cli
