// orvanex-cli print. Its options are read by orvanex-cli itself; the printing needs Qt's
// fonts and painter, whose libraries take longer to load than most commands take to run,
// so it runs in a program of its own, orvanex-print, which orvanex-cli hands the command
// line to.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/output_scope.h"

namespace orvanex::cli {

struct PrintArgs {
    std::string pdf, paper = "A4", results, library;
    int dpi = 300;
    ScopeArgs scope;
    std::vector<std::string> kinds, fields;
    bool noSubLevels = false, json = false, kindsGiven = false;
    bool pictures = false, subFolders = false, unmarked = false;
    std::string mark;
    std::vector<std::string> source;  // --pictures: VOLUME [FOLDER]
    std::vector<int32_t> selection;
};

using PrintRunner = std::function<int(const std::string& catalogOption, const PrintArgs& args)>;

void registerPrint(CLI::App& app, const std::string& catalogOption, int& exitCode, PrintRunner run);

// The printing (cli/print.cpp, in orvanex-print only).
int runPrint(const std::string& catalogOption, const PrintArgs& args);

// Hands the whole command line to orvanex-print, found beside this program or where the
// package installs it; returns only when it cannot be started.
int forwardToPrintProgram(char** argv);

}  // namespace orvanex::cli
