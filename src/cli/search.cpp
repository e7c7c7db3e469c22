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
#include "organisation/mark_edits.h"
#include "search/file_search_job.h"
#include "search/saved_search.h"

namespace orvanex::cli {

namespace {

struct SearchArgs {
    std::string name, mode = "contains", type, sizeMin, sizeMax;
    std::string modifiedFrom, modifiedTo, createdFrom, createdTo;
    std::string category, volume, folder, comment;
    std::vector<std::string> marks;
    bool ignoreCase = false, filesOnly = false, simple = false, masked = false;
    ListOptions list;
    std::string saveFile, loadFile;
    bool run = false, json = false;
    bool folderGiven = false;
};

// The criteria the options give; none (having said why, with `exitCode` set) when an option
// names nothing.
std::optional<FileSearchCriteria> criteriaFromOptions(CatalogContext& ctx, const SearchArgs& a,
                                                      int& exitCode) {
    FileSearchForm form;
    form.simpleMode = a.simple;
    form.nameMode = kNameModes.at(a.mode);
    form.ignoreCase = a.ignoreCase;
    form.filesOnly = a.filesOnly;
    form.pattern = a.name;
    form.type = a.type;
    form.sizeMin = a.sizeMin;
    form.sizeMax = a.sizeMax;
    form.modifiedFrom = a.modifiedFrom;
    form.modifiedTo = a.modifiedTo;
    form.createdFrom = a.createdFrom;
    form.createdTo = a.createdTo;
    form.comment = a.comment;
    exitCode = kExitNotFound;
    if (!a.marks.empty() && !ctx.marksReadWhole()) {
        exitCode = kExitBadFile;
        return std::nullopt;
    }
    for (const std::string& wanted : a.marks) {
        const int32_t id = findMark(ctx.stores.marks(), wanted);
        if (id == 0) {
            std::cerr << "orvanex-cli: no mark " << escapeControls(wanted) << "\n";
            return std::nullopt;
        }
        form.tickedMarks.push_back(uint32_t(id));
    }
    if (a.category == "-") {
        form.categoryEntry = 1;
    } else if (!a.category.empty()) {
        const std::filesystem::path path = ctx.categoryPath(a.category);
        if (ctx.catalog.categoryPosition(path) == 0) {
            std::cerr << "orvanex-cli: no category " << escapeControls(a.category) << "\n";
            return std::nullopt;
        }
        form.categoryEntry = 2;
        form.categoryPath = path.string();
    }
    if (!a.volume.empty()) {
        const auto id = ctx.findVolume(a.volume);
        if (!id) return std::nullopt;
        form.volumeId = uint32_t(*id);
        if (a.folderGiven) {
            VolumeReadResult why;
            auto reader = ctx.catalog.openVolumeChecked(*id, why);
            if (!reader) {
                std::cerr << "orvanex-cli: the volume file cannot be read: " << why.error << "\n";
                exitCode = kExitBadFile;
                return std::nullopt;
            }
            const auto key = itemKeyAtPath(*reader, a.folder);
            if (!key) {
                std::cerr << "orvanex-cli: no item " << escapeControls(a.folder)
                          << " in the volume\n";
                return std::nullopt;
            }
            form.inSelection = true;
            form.selectionVolumeId = uint32_t(*id);
            form.selectionItemKey = *key;
        }
    }
    exitCode = kExitOk;
    return criteriaFromForm(form, std::time(nullptr));
}

int search(const std::string& catalogOption, const SearchArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    FileSearchCriteria criteria;
    ItemResultList results;
    bool limitReached = false;
    bool unread = false;
    const bool runSearch = a.loadFile.empty() || a.run;
    if (!a.loadFile.empty()) {
        SavedSearchLoad load = loadSavedFileSearch(a.loadFile);
        if (load.status != SavedSearchStatus::Ok)
            return refuseLoad(a.loadFile, load.status, load.error);
        criteria = load.search.criteria;
        if (!a.run)
            for (const FoundItem& item : load.search.results) results.append(item);
    } else {
        int exitCode = kExitOk;
        auto made = criteriaFromOptions(ctx, a, exitCode);
        if (!made) return exitCode;
        criteria = *made;
    }
    if (runSearch) {
        if (criteria.markIds && !criteria.markIds->empty() && !ctx.marksReadWhole())
            return kExitBadFile;
        FileSearchJob job(ctx.catalog, &ctx.stores.marks(), criteria, a.masked);
        job.run(results);
        limitReached = job.limitReached();
        for (uint32_t id : job.unreadVolumes()) {
            std::cerr << "orvanex-cli: volume " << id << " could not be read; not searched\n";
            unread = true;
        }
        if (limitReached) std::cerr << "orvanex-cli: " << kTooManyFoundMessage << "\n";
        // As the window leaves them: the category text is its list's entry.
        criteria.categoryPath = categoryTextAfterSearch(criteria.categoryPath, ctx.catalog.root());
    }

    const VolumeLookup volumes = catalogLookup(ctx.catalog);
    applyListOptions(results, a.list, volumes);

    std::string why;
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
    return results.rowCount() ? kExitOk : kExitNotFound;
}

}  // namespace

void registerSearch(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<SearchArgs>();
    auto* cmd = app.add_subcommand("search",
                                   "Search the catalogued files by name, type, size, "
                                   "dates, marks and comments");
    std::vector<CLI::Option*> criteria;
    criteria.push_back(cmd->add_option("--name", a->name, "The name pattern"));
    criteria.push_back(cmd->add_option("--mode", a->mode, "How the pattern is compared")
                           ->check(CLI::IsMember({"contains", "equals", "starts-with", "ends-with",
                                                  "all-words", "any-word"})));
    criteria.push_back(cmd->add_flag(
        "--ignore-case", a->ignoreCase,
        "Ignore case and lower-case accents (Ignorer MAJ/min/accents); in names kept in "
        "UTF-8, ASCII letters only"));
    criteria.push_back(
        cmd->add_flag("--files-only", a->filesOnly, "No folders (Fichiers uniquement)"));
    criteria.push_back(
        cmd->add_option("--type", a->type, "The type code (four characters, as stored)"));
    criteria.push_back(cmd->add_option("--size-min", a->sizeMin, "Smallest size in KB"));
    criteria.push_back(cmd->add_option("--size-max", a->sizeMax, "Largest size in KB"));
    criteria.push_back(cmd->add_option("--modified-from", a->modifiedFrom,
                                       "Date as typed in the form (15/06/99)"));
    criteria.push_back(cmd->add_option("--modified-to", a->modifiedTo));
    criteria.push_back(cmd->add_option("--created-from", a->createdFrom));
    criteria.push_back(cmd->add_option("--created-to", a->createdTo));
    criteria.push_back(cmd->add_option("--category", a->category,
                                       "A category (path below the catalog root, with its "
                                       "sub-categories) or - for the volumes without category"));
    auto* volume = cmd->add_option("--volume", a->volume, "One volume (identifier or name)");
    criteria.push_back(volume);
    auto* folder = cmd->add_option("--folder", a->folder,
                                   "Only below this item of the volume (as ls names it)")
                       ->needs(volume);
    criteria.push_back(folder);
    criteria.push_back(cmd->add_option("--comment", a->comment, "Text the comment contains"));
    criteria.push_back(cmd->add_option("--mark", a->marks, "A mark the items carry (repeatable)"));
    criteria.push_back(
        cmd->add_flag("--simple", a->simple, "Simple search: the name and the place only"));
    cmd->add_flag("--masked", a->masked, "Find masked items too");
    addListOptions(cmd, a->list, itemSortWords());
    cmd->add_option("--save", a->saveFile, "Save the search and its results (.ovf)");
    auto* load = cmd->add_option("--load", a->loadFile, "Show a saved search (.ovf)");
    cmd->add_flag("--run", a->run, "With --load: search again with its criteria")->needs(load);
    cmd->add_flag("--json", a->json, "One JSON object: criteria, count, limitReached, results");
    for (CLI::Option* o : criteria) load->excludes(o);
    cmd->callback([a, folder, &catalogOption, &exitCode] {
        a->folderGiven = folder->count() > 0;
        exitCode = search(catalogOption, *a);
    });
}

}  // namespace orvanex::cli
