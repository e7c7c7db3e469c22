// orvanex-cli version FILE: the version information Orvanex records for a program.
#include <iostream>
#include <nlohmann/json.hpp>

#include "catalog/formatting.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "cli/commands.h"
#include "scanner/file_identification.h"

namespace orvanex::cli {

namespace {

std::string productText(uint32_t high, uint32_t low) {
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

// Returns kExitBadFile when the file cannot be opened, kExitNotFound when it has no version
// information, and kExitOk otherwise.
int run(const std::string& path, bool asJson) {
    PosixRandomAccessFile file;
    if (!file.open(path)) {
        std::cerr << "orvanex-cli: " << path << ": cannot open the file\n";
        return kExitBadFile;
    }
    const std::optional<VersionInfo> info = readVersion(file);
    if (!info) {
        std::cerr << "orvanex-cli: " << path << ": no version information\n";
        return kExitNotFound;
    }
    const std::string digits = info->digits == 0 ? "0.0.0.0" : formatVersion(info->digits);
    const std::string product = productText(info->productHigh, info->productLow);
    if (asJson) {
        const nlohmann::ordered_json doc = {{"digits", digits},
                                            {"product", product},
                                            {"company", fromStoredText(info->company)},
                                            {"description", fromStoredText(info->description)}};
        // The replace handler stops stored text that is not valid UTF-8 from throwing.
        std::cout << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        std::cout << "digits       " << digits << "\nproduct      " << product << "\ncompany      "
                  << fromStoredText(info->company) << "\ndescription  "
                  << fromStoredText(info->description) << "\n";
    }
    return kExitOk;
}

}  // namespace

void registerVersion(CLI::App& app, int& exitCode) {
    auto* cmd = app.add_subcommand("version", "Show the version information of a program (.exe)");
    // Held in shared_ptrs so the bound values outlive this function until the callback reads them.
    auto path = std::make_shared<std::string>();
    auto asJson = std::make_shared<bool>(false);
    cmd->add_option("FILE", *path, "The program")->required();
    cmd->add_flag("--json", *asJson, "One JSON document: digits, product, company, description");
    cmd->callback([path, asJson, &exitCode] { exitCode = run(*path, *asJson); });
}

}  // namespace orvanex::cli
