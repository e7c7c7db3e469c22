// Any bytes as the one volume file of a catalog, read the way a user reads it: the command
// line's volumes, ls, tree and inspect. Each must end in an exit code (0, 1 or 2), never in
// a crash or a hang; a listing that ends with 0 must hold every record of the file, and
// its text must never hand the terminal a control character of a name.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "cli/commands.h"

namespace {

namespace fs = std::filesystem;

// A catalog of our own for the whole run, with its own settings and start folder.
struct Sandbox {
    fs::path home;
    Sandbox() {
        std::string pattern = (fs::temp_directory_path() / "orvanex-fuzz.XXXXXX").string();
        home = ::mkdtemp(pattern.data());
        ::setenv("ORVANEX_HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        fs::create_directories(home / "Volumes");
    }
    ~Sandbox() {
        std::error_code ec;
        fs::remove_all(home, ec);
    }
};

struct Run {
    int exitCode = -1;
    std::string out, err;
};

Run runCli(std::vector<std::string> args) {
    CLI::App app;
    int exitCode = orvanex::cli::kExitOk;
    std::string catalogOption;
    app.add_option("--catalog", catalogOption);
    orvanex::cli::registerInspect(app, exitCode);
    orvanex::cli::registerCatalogCommands(app, catalogOption, exitCode);
    orvanex::cli::registerListing(app, catalogOption, exitCode);
    std::ostringstream out, err;
    auto* oldOut = std::cout.rdbuf(out.rdbuf());
    auto* oldErr = std::cerr.rdbuf(err.rdbuf());
    std::vector<const char*> argv = {"orvanex-cli"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    try {
        app.parse(int(argv.size()), argv.data());
    } catch (const CLI::ParseError&) {
        exitCode = 64;
    }
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    return {exitCode, out.str(), err.str()};
}

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Tabs and newlines are the lines' own; any other control character came from a name.
bool terminalSafe(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = uint8_t(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) return false;
        if (c == 0xC2 && i + 1 < text.size() && uint8_t(text[i + 1]) < 0xA0) return false;
    }
    return orvanex::isValidUtf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orvanex;
    static Sandbox box;
    const fs::path file = box.home / "Volumes" / "FUZZ0001.cat";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    // What the file really holds, by the same walk the readers use.
    VolumeFileImage image;
    const VolumeReadResult read = readVolumeFile(file, image, {.checkMagic = false});
    const bool whole =
        read.status == VolumeReadStatus::Ok || read.status == VolumeReadStatus::EmptyRecords;
    const int32_t records = whole ? walkRecords(image.records, image.volume().origin()).count : 0;

    const Run volumesText = runCli({"volumes"});
    check(terminalSafe(volumesText.out));
    const Run volumes = runCli({"volumes", "--json"});
    check(volumes.exitCode == 0 || volumes.exitCode == 2);
    check(volumes.exitCode == 0 || !volumes.err.empty());
    const auto list = nlohmann::json::parse(volumes.out, nullptr, false);
    check(list.is_array() && list.size() <= 1);

    const Run inspect = runCli({"inspect", file.string()});
    check(inspect.exitCode == 0 || (inspect.exitCode == 2 && inspect.out.empty()));

    for (const auto& v : list) {
        const std::string id = std::to_string(v["id"].get<int32_t>());
        for (const char* command : {"ls", "tree"}) {
            const Run text = runCli({command, id});
            const Run json = runCli({command, id, "--json"});
            for (const Run* r : {&text, &json}) {
                // A damaged file: one line on stderr and nothing listed.
                check(r->exitCode == 0 || (r->exitCode == 2 && r->out.empty() && !r->err.empty()));
                check((r->exitCode == 0) == whole);
            }
            check(terminalSafe(text.out));
            if (json.exitCode != 0) continue;
            const auto listed = nlohmann::json::parse(json.out, nullptr, false);
            check(listed.is_array());
            // The tree of a whole file shows each of its records once, one line each.
            if (std::string(command) == "tree") {
                check(int32_t(listed.size()) == records);
                check(std::count(text.out.begin(), text.out.end(), '\n') == records);
            }
        }
    }
    return 0;
}
