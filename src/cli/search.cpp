// orvanex-cli search: the file search of the window, from a terminal. It takes its criteria
// from the command line only (never from the last search kept in the settings), prints the
// found items, and saves and loads ".ovf" files.
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/result_output.h"
#include "cli/search_options.h"
#include "search/file_search_job.h"
#include "search/saved_search.h"

namespace orvanex::cli {

namespace {

// The parsed command line of search: the shared criteria options plus --type, --files-only,
// --masked, the list options, and --save/--load/--run/--json.
struct SearchArgs {
    CriteriaOptions criteria;
    std::string type;
    bool filesOnly = false, masked = false;
    ListOptions list;
    std::string saveFile, loadFile;
    bool run = false, json = false;
};

// The criteria the options give; none (having said why, with `exitCode` set) when an option
// names nothing.
std::optional<FileSearchCriteria> criteriaFromOptions(CatalogContext& ctx, const SearchArgs& a,
                                                      int& exitCode) {
    // On top of the shared form it adds files-only and the type code, then builds the criteria
    // with the current time passed to criteriaFromForm.
    FileSearchForm form;
    if (!formFromOptions(ctx, a.criteria, form, exitCode)) return std::nullopt;
    form.filesOnly = a.filesOnly;
    form.type = a.type;
    return criteriaFromForm(form, std::time(nullptr));
}

// Takes the criteria from a saved file or from the options, and runs the search unless only
// showing a loaded file. It then orders and filters the list, saves and exports it, and prints
// JSON or rows.
int search(const std::string& catalogOption, const SearchArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    FileSearchCriteria criteria;
    ItemResultList results;
    bool limitReached = false;
    bool unread = false;
    // Without --load it always searches; with --load only when --run is given.
    const bool runSearch = a.loadFile.empty() || a.run;
    if (!a.loadFile.empty()) {
        SavedSearchLoad load = loadSavedFileSearch(a.loadFile);
        if (load.status != SavedSearchStatus::Ok)
            return refuseLoad(a.loadFile, load.status, load.error);
        criteria = load.search.criteria;
        // With --run the saved results are dropped and the list starts empty, so the file
        // contributes only its criteria.
        if (!a.run)
            for (const FoundItem& item : load.search.results) results.append(item);
    } else {
        int exitCode = kExitOk;
        auto made = criteriaFromOptions(ctx, a, exitCode);
        if (!made) return exitCode;
        criteria = *made;
    }
    if (runSearch) {
        // A mark criterion needs the marks store read whole; otherwise it stops with kExitBadFile
        // before searching.
        if (criteria.markIds && !criteria.markIds->empty() && !ctx.marksReadWhole())
            return kExitBadFile;
        FileSearchJob job(ctx.catalog, &ctx.stores.marks(), criteria, a.masked);
        job.run(results);
        limitReached = job.limitReached();
        // Unreadable volumes are skipped and reported, and the search goes on. They only change
        // the exit code at the end.
        for (uint32_t id : job.unreadVolumes()) {
            std::cerr << "orvanex-cli: volume " << id << " could not be read; not searched\n";
            unread = true;
        }
        if (limitReached) std::cerr << "orvanex-cli: " << kTooManyFoundMessage << "\n";
        // As the window leaves them: the category text is its list's entry.
        criteria.categoryPath = categoryTextAfterSearch(criteria.categoryPath, ctx.catalog.root());
    }

    const VolumeLookup volumes = catalogLookup(ctx.catalog);
    // Applied before saving, exporting and printing, so all three show the same order and filter.
    applyListOptions(results, a.list, volumes);

    std::string why;
    // A write failure returns at once, so nothing is printed after it.
    if (!a.saveFile.empty() && !saveSavedFileSearch(a.saveFile, criteria, results.items(), &why)) {
        return cannotWrite(a.saveFile, why);
    }
    if (!a.list.exportFile.empty() &&
        !writeExport(a.list.exportFile, results, volumes, a.list.utf8(), &why)) {
        return cannotWrite(a.list.exportFile, why);
    }

    if (a.json) {
        ItemPaths paths(ctx.catalog);
        Json list = Json::array();
        for (size_t i = 0; i < results.rowCount(); ++i)
            list.push_back(itemJson(results.row(i), volumes, paths));
        const Json out = {{"criteria", criteriaJson(criteria)},
                          {"count", results.rowCount()},
                          {"limitReached", limitReached},
                          {"results", list}};
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        printItemRows(results, volumes);
    }
    if (unread) return kExitBadFile;
    // An unread volume outranks the result count; otherwise an empty result gives kExitNotFound.
    return results.rowCount() ? kExitOk : kExitNotFound;
}

}  // namespace

void registerSearch(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<SearchArgs>();
    auto* cmd = app.add_subcommand("search",
                                   "Search the catalogued files by name, type, size, "
                                   "dates, marks and comments");
    std::vector<CLI::Option*> criteria = addCriteriaOptions(cmd, a->criteria);
    criteria.push_back(
        cmd->add_flag("--files-only", a->filesOnly, "No folders (Fichiers uniquement)"));
    criteria.push_back(
        cmd->add_option("--type", a->type, "The type code (four characters, as stored)"));
    cmd->add_flag("--masked", a->masked, "Find masked items too");
    addListOptions(cmd, a->list, itemSortWords());
    cmd->add_option("--save", a->saveFile, "Save the search and its results (.ovf)");
    auto* load = cmd->add_option("--load", a->loadFile, "Show a saved search (.ovf)");
    cmd->add_flag("--run", a->run, "With --load: search again with its criteria")->needs(load);
    cmd->add_flag("--json", a->json, "One JSON object: criteria, count, limitReached, results");
    // --load excludes every criteria option, --files-only and --type included, since the loaded
    // file supplies the criteria.
    for (CLI::Option* o : criteria) load->excludes(o);
    cmd->callback([a, &catalogOption, &exitCode] { exitCode = search(catalogOption, *a); });
}

}  // namespace orvanex::cli
