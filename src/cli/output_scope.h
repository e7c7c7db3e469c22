// What part of the catalog the export and print commands take: the command line's scope
// options, turned into the settings the dialogs would store.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

#include "output/export_catalog.h"

namespace orvanex::cli {

struct CatalogContext;

struct ScopeArgs {
    std::string category, volume, folder;
    bool all = false;
    CLI::Option* folderOption = nullptr;
    bool folderGiven() const { return folderOption && folderOption->count() > 0; }
};

// --all | --category PATH|- | --volume V [--folder A/B]. `all` may be left out by a command
// that uses --all for something of its own; it is then registered by the caller.
void addScopeOptions(CLI::App* cmd, ScopeArgs& a, bool withAll = true);
// The scope of the command line as the dialog would store it; exit code 1 (having said
// why) when it names a volume, category or folder that is not there, 2 when the volume file
// cannot be read.
int chooseScope(CatalogContext& ctx, const ScopeArgs& a, ExportSettings& s);

}  // namespace orvanex::cli
