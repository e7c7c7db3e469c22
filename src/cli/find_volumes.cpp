// orvanex-cli find-volumes: the volume search of the window, from a terminal. It reads the
// catalog records only, and saves and loads ".ovv" files.
#include <iostream>
#include <map>
#include <memory>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/result_output.h"
#include "organisation/mark_edits.h"
#include "search/file_search_job.h"
#include "search/saved_search.h"
#include "search/volume_search.h"

namespace orvanex::cli {

namespace {

// The size fields are kept as typed strings. criteriaFromOptions reads them leniently instead of
// letting the parser reject them.
struct FindVolumesArgs {
    std::string name, mode = "contains", category, comment;
    std::vector<std::string> kinds, marks;
    std::string sizeMin, sizeMax, freeMin, freeMax, usedMin, usedMax;
    bool ignoreCase = false, simple = false;
    ListOptions list;
    std::string saveFile, loadFile;
    bool run = false, json = false;
};

// A std::map is iterated in key order, so criteriaJson lists kinds alphabetically: cdrom,
// diskette, fixed, network, removable.
const std::map<std::string, uint32_t> kKinds = {{"fixed", kDriveKindFixed},
                                                {"cdrom", kDriveKindCdRom},
                                                {"diskette", kDriveKindDiskette},
                                                {"removable", kDriveKindRemovable},
                                                {"network", kDriveKindNetwork}};
// The value -1 for "found" keeps the order of the search instead of sorting by a column.
const std::map<std::string, int> kVolumeSorts = {{"found", -1},
                                                 {"name", VolumeResultList::kName},
                                                 {"size", VolumeResultList::kSize},
                                                 {"free", VolumeResultList::kFree},
                                                 {"used", VolumeResultList::kUsed},
                                                 {"label", VolumeResultList::kLabel}};

// Also names kinds that --kinds cannot select, "ramdisk" and "folder". Any other bit value gives
// "unknown".
std::string kindWord(const VolumeRecord& v) {
    switch (driveKindBitOf(v)) {
        case 0: return "diskette";
        case 2: return "removable";
        case 3: return "fixed";
        case 4: return "network";
        case 5: return "cdrom";
        case 6: return "ramdisk";
        case vf::kDriveTypeFolder: return "folder";
        default: return "unknown";
    }
}

Json criteriaJson(const VolumeSearchCriteria& c) {
    Json kinds = Json::array();
    for (const auto& [word, bit] : kKinds)
        if (c.driveKinds & bit) kinds.push_back(word);
    return {{"simpleMode", c.simpleMode},
            {"nameMode", c.nameMode},
            {"ignoreCase", c.ignoreCase},
            {"driveKinds", c.driveKinds},
            {"kinds", kinds},
            {"sizeMinMB", c.sizeMinMB},
            {"sizeMaxMB", c.sizeMaxMB},
            {"freeMinMB", c.freeMinMB},
            {"freeMaxMB", c.freeMaxMB},
            {"usedMinMB", c.usedMinMB},
            {"usedMaxMB", c.usedMaxMB},
            {"namePattern", fromStoredText(c.namePattern.view())},
            {"categoryPath", fromStoredText(c.categoryPath)},
            {"commentText", c.commentText ? Json(fromStoredText(*c.commentText)) : Json(nullptr)},
            {"markIds", c.markIds ? Json(*c.markIds) : Json(nullptr)}};
}

// Names of foreign origin are converted from Mac Roman for display. category is null when the
// volume sits at the catalog root. Both paths are lexically normalised before comparing, so a
// trailing separator or a "." segment makes no difference.
Json volumeJson(CatalogContext& ctx, const VolumeDescriptor& d) {
    const VolumeRecord& v = d.record;
    const std::string name =
        v.origin() == vf::kOriginForeign ? macRomanForDisplay(v.name().view()) : v.name().str();
    const bool top = d.category.lexically_normal() == ctx.catalog.root().lexically_normal();
    return {{"id", v.identifier()},
            {"name", fromStoredText(name)},
            {"label", fromStoredText(volumeColumnText(v, VolumeResultList::kLabel))},
            {"category", top ? Json(nullptr) : Json(ctx.categoryName(d.category))},
            {"driveType", v.driveType()},
            {"kind", kindWord(v)},
            {"size", v.capacity()},
            {"free", v.freeSpace()},
            {"used", v.capacity() > v.freeSpace() ? v.capacity() - v.freeSpace() : 0},
            {"marked", bool(v.flags() & vf::kFlagMarked)}};
}

// exitCode is set to kExitNotFound before the mark and category lookups, so any early return for
// an unknown mark or category reports not found. An unreadable marks store overrides this with
// kExitBadFile. kExitOk is set only once every field is filled.
std::optional<VolumeSearchCriteria> criteriaFromOptions(CatalogContext& ctx,
                                                        const FindVolumesArgs& a, int& exitCode) {
    VolumeSearchCriteria c;
    c.simpleMode = a.simple;
    // --mode is limited to the words kNameModes is indexed by.
    c.nameMode = kNameModes.at(a.mode);
    c.ignoreCase = a.ignoreCase;
    // Cut as the form cuts its field: 255 bytes, never inside a character.
    c.namePattern = PString(fitStoredText(toStoredText(a.name), PString::kMaxLength));
    // The chosen kinds are OR-ed together. Repeating a kind changes nothing, and no --kinds leaves
    // driveKinds at 0.
    for (const std::string& kind : a.kinds) c.driveKinds |= kKinds.at(kind);
    // Each size field as typed: its leading decimal digits, else 0.
    c.sizeMinMB = kilobytesFromTyped(a.sizeMin);
    c.sizeMaxMB = kilobytesFromTyped(a.sizeMax);
    c.freeMinMB = kilobytesFromTyped(a.freeMin);
    c.freeMaxMB = kilobytesFromTyped(a.freeMax);
    c.usedMinMB = kilobytesFromTyped(a.usedMin);
    c.usedMaxMB = kilobytesFromTyped(a.usedMax);
    // The form always stores a comment, empty when its field is.
    c.commentText = toStoredText(a.comment);
    exitCode = kExitNotFound;
    if (!a.marks.empty()) {
        if (!ctx.marksReadWhole()) {
            exitCode = kExitBadFile;
            return std::nullopt;
        }
        std::vector<uint32_t> ids;
        // Every mark must exist. findMark returns 0 for an unknown name, and the first unknown one
        // stops the search.
        for (const std::string& wanted : a.marks) {
            const int32_t id = findMark(ctx.stores.marks(), wanted);
            if (id == 0) {
                std::cerr << "orvanex-cli: no mark " << escapeControls(wanted) << "\n";
                return std::nullopt;
            }
            ids.push_back(uint32_t(id));
        }
        c.markIds = std::move(ids);
    }
    // "-" selects the volumes without category, through the same text the form uses.
    if (a.category == "-") {
        c.categoryPath = std::string(kWithoutCategoryText);
    } else if (!a.category.empty()) {
        const std::filesystem::path path = ctx.categoryPath(a.category);
        if (ctx.catalog.categoryPosition(path) == 0) {
            std::cerr << "orvanex-cli: no category " << escapeControls(a.category) << "\n";
            return std::nullopt;
        }
        c.categoryPath = toStoredText(path.string());
    }
    exitCode = kExitOk;
    return c;
}

// Follows the same load-or-build and run-or-show flow as find-pictures. The order then matters:
// sort or keep the found order, apply --filter, save, export the list, and finally print only the
// volumes still in the catalog.
int findVolumes(const std::string& catalogOption, const FindVolumesArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    VolumeSearchCriteria criteria;
    VolumeResultList results;
    if (!a.loadFile.empty()) {
        SavedVolumeSearchLoad load = loadSavedVolumeSearch(a.loadFile);
        if (load.status != SavedSearchStatus::Ok)
            return refuseLoad(a.loadFile, load.status, load.error);
        criteria = load.search.criteria;
        if (!a.run)
            for (uint32_t id : load.search.results) results.append(id);
    } else {
        int exitCode = kExitOk;
        auto made = criteriaFromOptions(ctx, a, exitCode);
        if (!made) return exitCode;
        criteria = *made;
    }
    // A search on marks again needs the whole marks store.
    if (a.loadFile.empty() || a.run) {
        if (criteria.markIds && !criteria.markIds->empty() && !ctx.marksReadWhole())
            return kExitBadFile;
        VolumeSearchJob job(ctx.catalog, &ctx.stores.marks(), criteria);
        job.run(results);
        // As the window leaves them: the category text is its list's entry.
        criteria.categoryPath = categoryTextAfterSearch(criteria.categoryPath, ctx.catalog.root());
    }

    const VolumeLookup volumes = catalogLookup(ctx.catalog);
    // addListOptions restricts --sort to the keys of kVolumeSorts.
    const int column = kVolumeSorts.at(a.list.sort);
    if (column < 0)
        results.unsort(volumes);
    else
        results.sortBy(column, !a.list.descending, volumes);
    if (!a.list.filter.empty()) results.setFilter(a.list.filter, volumes);

    std::string why;
    if (!a.saveFile.empty() && !saveSavedVolumeSearch(a.saveFile, criteria, results.ids(), &why)) {
        return cannotWrite(a.saveFile, why);
    }
    if (!a.list.exportFile.empty()) {
        const std::string text = volumeExportText(results, volumes, a.list.utf8());
        // The export text is written byte for byte. a.list.utf8() selects its encoding.
        if (!writeSavedFile(a.list.exportFile, std::vector<uint8_t>(text.begin(), text.end()),
                            &why)) {
            return cannotWrite(a.list.exportFile, why);
        }
    }
    size_t shown = 0;
    Json list = Json::array();
    for (size_t i = 0; i < results.rowCount(); ++i) {
        // findVolume returns position 0 for an identifier the catalog no longer has.
        const int32_t position = ctx.catalog.findVolume(int32_t(results.row(i)));
        if (!position) continue;  // a loaded result whose volume has gone
        ++shown;
        const VolumeDescriptor& d = ctx.catalog.descriptor(position);
        if (a.json) {
            list.push_back(volumeJson(ctx, d));
            continue;
        }
        std::string line = std::to_string(d.id());
        // Prints every column from kName through kLabel, which relies on their values being
        // consecutive.
        for (int c = VolumeResultList::kName; c <= VolumeResultList::kLabel; ++c)
            line += '\t' + escapeControls(fromStoredText(volumeColumnText(d.record, c)));
        std::cout << line << "\n";
    }
    if (a.json) {
        const Json out = {
            {"criteria", criteriaJson(criteria)}, {"count", shown}, {"results", list}};
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    }
    // The result is based on shown, not on the result count. Results whose volumes have gone do
    // not count.
    return shown ? kExitOk : kExitNotFound;
}

}  // namespace

// As in find-pictures, --load excludes each search criterion. The list options, --save, --run and
// --json remain usable with a loaded search.
void registerFindVolumes(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<FindVolumesArgs>();
    auto* cmd = app.add_subcommand(
        "find-volumes", "Search the catalogued volumes by name, kind, sizes, comment and marks");
    std::vector<CLI::Option*> criteria;
    criteria.push_back(cmd->add_option("--name", a->name, "The name pattern"));
    criteria.push_back(cmd->add_option("--mode", a->mode, "How the pattern is compared")
                           ->check(CLI::IsMember({"contains", "equals", "starts-with", "ends-with",
                                                  "all-words", "any-word"})));
    criteria.push_back(cmd->add_flag(
        "--ignore-case", a->ignoreCase,
        "Ignore case and lower-case accents (Ignorer MAJ/min/accents); in names kept in "
        "UTF-8, ASCII letters only"));
    criteria.push_back(cmd->add_option("--category", a->category,
                                       "A category (with its sub-categories) or - for the "
                                       "volumes without category"));
    criteria.push_back(
        cmd->add_option("--kinds", a->kinds, "fixed,cdrom,diskette,removable,network")
            ->delimiter(',')
            ->check(CLI::IsMember({"fixed", "cdrom", "diskette", "removable", "network"})));
    criteria.push_back(cmd->add_option("--size-min", a->sizeMin, "Smallest size in MB"));
    criteria.push_back(cmd->add_option("--size-max", a->sizeMax, "Largest size in MB"));
    criteria.push_back(cmd->add_option("--free-min", a->freeMin, "Least free space in MB"));
    criteria.push_back(cmd->add_option("--free-max", a->freeMax, "Most free space in MB"));
    criteria.push_back(cmd->add_option("--used-min", a->usedMin, "Least used space in MB"));
    criteria.push_back(cmd->add_option("--used-max", a->usedMax, "Most used space in MB"));
    criteria.push_back(cmd->add_option("--comment", a->comment, "Text the comment contains"));
    criteria.push_back(cmd->add_option("--mark", a->marks, "A mark the volume carries"));
    criteria.push_back(
        cmd->add_flag("--simple", a->simple, "Simple search: the name and the category only"));
    addListOptions(cmd, a->list, {"found", "name", "size", "free", "used", "label"});
    cmd->add_option("--save", a->saveFile, "Save the search and its results (.ovv)");
    auto* load = cmd->add_option("--load", a->loadFile, "Show a saved volume search (.ovv)");
    cmd->add_flag("--run", a->run, "With --load: search again with its criteria")->needs(load);
    cmd->add_flag("--json", a->json, "One JSON object: criteria, count, results");
    for (CLI::Option* o : criteria) load->excludes(o);
    cmd->callback([a, &catalogOption, &exitCode] { exitCode = findVolumes(catalogOption, *a); });
}

}  // namespace orvanex::cli
