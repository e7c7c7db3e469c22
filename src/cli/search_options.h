// The criteria options the search commands share (name, place, sizes, dates, comment,
// marks, simple mode), registered once and turned into the search form's fields once.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "cli/catalog_context.h"
#include "search/file_search_criteria.h"

namespace orvanex::cli {

struct CriteriaOptions {
    std::string name, mode = "contains", sizeMin, sizeMax;
    std::string modifiedFrom, modifiedTo, createdFrom, createdTo;
    std::string category, volume, folder, comment;
    std::vector<std::string> marks;
    bool ignoreCase = false, simple = false;
    CLI::Option* folderOption = nullptr;
};

// Registers --name, --mode, --ignore-case, the sizes and dates, --category, --volume,
// --folder, --comment, --mark and --simple; gives them back so that --load can exclude them.
std::vector<CLI::Option*> addCriteriaOptions(CLI::App* cmd, CriteriaOptions& o);

// The form's fields the options give, its scope resolved in the catalog. False, having said
// why on stderr, when an option names nothing (`exitCode` 1) or a file cannot be read (2).
bool formFromOptions(CatalogContext& ctx, const CriteriaOptions& o, FileSearchForm& form,
                     int& exitCode);

}  // namespace orvanex::cli
