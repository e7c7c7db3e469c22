/*
 * Declares the search criteria options on a command and turns the parsed values into a
 * FileSearchForm. Names of marks, categories, volumes and folders are checked against the open
 * catalog on the way. addCriteriaOptions is called when the command is registered, and
 * formFromOptions after parsing. --folder, kept as folderOption, links the two. formFromOptions
 * reports the first name it cannot find on stderr and leaves its exit code in `exitCode`.
 */
#include "cli/search_options.h"

#include <iostream>

#include "cli/result_output.h"
#include "organisation/mark_edits.h"

namespace orvanex::cli {

// The options are returned so the caller can make other options, such as --load, exclude all of
// them.
std::vector<CLI::Option*> addCriteriaOptions(CLI::App* cmd, CriteriaOptions& o) {
    std::vector<CLI::Option*> all;
    all.push_back(cmd->add_option("--name", o.name, "The name pattern"));
    all.push_back(cmd->add_option("--mode", o.mode, "How the pattern is compared")
                      ->check(CLI::IsMember({"contains", "equals", "starts-with", "ends-with",
                                             "all-words", "any-word"})));
    all.push_back(cmd->add_flag(
        "--ignore-case", o.ignoreCase,
        "Ignore case and lower-case accents (Ignorer MAJ/min/accents); in names kept in "
        "UTF-8, ASCII letters only"));
    all.push_back(cmd->add_option("--size-min", o.sizeMin, "Smallest size in KB"));
    all.push_back(cmd->add_option("--size-max", o.sizeMax, "Largest size in KB"));
    all.push_back(
        cmd->add_option("--modified-from", o.modifiedFrom, "Date as typed in the form (15/06/99)"));
    all.push_back(cmd->add_option("--modified-to", o.modifiedTo));
    all.push_back(cmd->add_option("--created-from", o.createdFrom));
    all.push_back(cmd->add_option("--created-to", o.createdTo));
    all.push_back(cmd->add_option("--category", o.category,
                                  "A category (path below the catalog root, with its "
                                  "sub-categories) or - for the volumes without category"));
    auto* volume = cmd->add_option("--volume", o.volume, "One volume (identifier or name)");
    all.push_back(volume);
    // Kept so formFromOptions can test count() to tell whether --folder was given. Its
    // needs(volume) makes a --folder without --volume a parse error.
    o.folderOption =
        cmd->add_option("--folder", o.folder, "Only below this item of the volume (as ls names it)")
            ->needs(volume);
    all.push_back(o.folderOption);
    all.push_back(cmd->add_option("--comment", o.comment, "Text the comment contains"));
    all.push_back(cmd->add_option("--mark", o.marks, "A mark the items carry (repeatable)"));
    all.push_back(
        cmd->add_flag("--simple", o.simple, "Simple search: the name and the place only"));
    return all;
}

bool formFromOptions(CatalogContext& ctx, const CriteriaOptions& o, FileSearchForm& form,
                     int& exitCode) {
    form.simpleMode = o.simple;
    // at() throws for a word missing from kNameModes; the --mode check limits the word to the six
    // listed.
    form.nameMode = kNameModes.at(o.mode);
    form.ignoreCase = o.ignoreCase;
    form.pattern = o.name;
    form.sizeMin = o.sizeMin;
    form.sizeMax = o.sizeMax;
    form.modifiedFrom = o.modifiedFrom;
    form.modifiedTo = o.modifiedTo;
    form.createdFrom = o.createdFrom;
    form.createdTo = o.createdTo;
    form.comment = o.comment;
    // Preset so every "no such name" return below reports not found. Only read failures set
    // kExitBadFile, and success sets kExitOk.
    exitCode = kExitNotFound;
    if (!o.marks.empty() && !ctx.marksReadWhole()) {
        exitCode = kExitBadFile;
        return false;
    }
    for (const std::string& wanted : o.marks) {
        const int32_t id = findMark(ctx.stores.marks(), wanted);
        // findMark gives 0 for a mark it cannot find.
        if (id == 0) {
            std::cerr << "orvanex-cli: no mark " << escapeControls(wanted) << "\n";
            return false;
        }
        form.tickedMarks.push_back(uint32_t(id));
    }
    // "-" selects entry 1, the volumes without category. A named category selects entry 2 with its
    // path; categoryPosition 0 means the catalog does not know the path.
    if (o.category == "-") {
        form.categoryEntry = 1;
    } else if (!o.category.empty()) {
        const std::filesystem::path path = ctx.categoryPath(o.category);
        if (ctx.catalog.categoryPosition(path) == 0) {
            std::cerr << "orvanex-cli: no category " << escapeControls(o.category) << "\n";
            return false;
        }
        form.categoryEntry = 2;
        form.categoryPath = path.string();
    }
    if (!o.volume.empty()) {
        const auto id = ctx.findVolume(o.volume);
        if (!id) return false;
        form.volumeId = uint32_t(*id);
        // The folder is resolved only when --folder was given: the volume file is opened and the
        // path turned into an item key. The search is then limited to items below that item.
        if (o.folderOption && o.folderOption->count() > 0) {
            VolumeReadResult why;
            auto reader = ctx.catalog.openVolumeChecked(*id, why);
            if (!reader) {
                std::cerr << "orvanex-cli: the volume file cannot be read: " << why.error << "\n";
                exitCode = kExitBadFile;
                return false;
            }
            const auto key = itemKeyAtPath(*reader, o.folder);
            if (!key) {
                std::cerr << "orvanex-cli: no item " << escapeControls(o.folder)
                          << " in the volume\n";
                return false;
            }
            form.inSelection = true;
            form.selectionVolumeId = uint32_t(*id);
            form.selectionItemKey = *key;
        }
    }
    exitCode = kExitOk;
    return true;
}

}  // namespace orvanex::cli
