// orvanex-cli duplicates: the duplicate search of the window, and the duplicates of one
// element, from a terminal. Saves and loads ".ovd" and ".ovi" files.
#include <iostream>
#include <memory>

#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/result_output.h"
#include "search/duplicate_search.h"
#include "search/file_search_job.h"
#include "search/item_duplicates.h"
#include "search/saved_search.h"

namespace orvanex::cli {

namespace {

// The parsed options of one duplicates run. `of` holds two strings when given (expected(2)): the
// volume, then the path within it.
struct DuplicatesArgs {
    bool size = false, date = false, appsOnly = false;
    std::string category, volume, autoExport;
    std::vector<std::string> of;  // VOLUME PATH
    ListOptions list;
    std::string saveFile, loadFile;
    bool run = false, json = false;
};

Json settingsJson(const DuplicateSettings& s) {
    return {{"onlyApplications", s.onlyApplications},
            {"compareSize", s.compareSize},
            {"compareDate", s.compareDate},
            {"autoExport", s.autoExport},
            {"volumeId", s.volumeId},
            {"groupIndex", s.groupIndex},
            {"groupPath", fromStoredText(s.groupPath.view())}};
}

// Folders carry null for size and type, and a date at or before kDayNumberEpoch gives null rather
// than a day.
Json elementJson(const ItemInfo& e) {
    const bool folder = e.kind() == kKindFolder;
    return {{"volumeId", e.volumeId},
            {"key", e.itemKey},
            {"name", fromStoredText(e.displayName())},
            {"kind", kindText(e.kind())},
            {"size", folder ? Json(nullptr) : Json(e.sizeBytes())},
            {"type", folder ? Json(nullptr) : Json(fromStoredText(e.typeText()))},
            {"modified", e.modified > kDayNumberEpoch ? Json(isoDate(e.modified)) : Json(nullptr)}};
}

// The extension includes its dot, hence size 4. OR with 0x20 folds ASCII capitals, so ".OVI",
// ".Ovi" and ".ovi" all match.
bool isOviFile(const std::string& file) {
    const std::string ext = std::filesystem::path(file).extension().string();
    return ext.size() == 4 && (ext[1] | 0x20) == 'o' && (ext[2] | 0x20) == 'v' &&
           (ext[3] | 0x20) == 'i';
}

// The settings the options give; none (having said why, `exitCode` set) when an option
// names nothing.
std::optional<DuplicateSettings> settingsFromOptions(CatalogContext& ctx, const DuplicatesArgs& a,
                                                     int& exitCode) {
    DuplicateSettings s;
    s.compareSize = a.size;
    s.compareDate = a.date;
    s.onlyApplications = a.appsOnly;
    s.autoExport = !a.autoExport.empty();
    // Set to 1 up front so that every early return means "not found"; it goes back to 0 only on
    // success.
    exitCode = kExitNotFound;
    // "-" selects group 1 with the catalog root as its path: the volumes in no category.
    if (a.category == "-") {
        s.groupIndex = 1;
        s.groupPath = PString(toStoredText(ctx.catalog.root().lexically_normal().string()));
    } else if (!a.category.empty()) {
        const std::filesystem::path path = ctx.categoryPath(a.category);
        const int32_t position = ctx.catalog.categoryPosition(path);
        // A position of 0 means the catalog has no such category.
        if (position == 0) {
            std::cerr << "orvanex-cli: no category " << escapeControls(a.category) << "\n";
            return std::nullopt;
        }
        // The group index is the position plus one, because group 1 is the root. It is capped at
        // 32767 to fit int16_t: position 40000 gives 32767.
        s.groupIndex = int16_t(std::min(position + 1, 32767));
        s.groupPath = PString(toStoredText(path.lexically_normal().string()));
    }
    if (!a.volume.empty()) {
        const auto id = ctx.findVolume(a.volume);
        if (!id) return std::nullopt;
        s.volumeId = uint32_t(*id);
    }
    exitCode = kExitOk;
    return s;
}

// The element named by VOLUME PATH, decoded from its volume.
std::optional<ItemInfo> elementFromOptions(CatalogContext& ctx, const DuplicatesArgs& a,
                                           int& exitCode) {
    exitCode = kExitNotFound;
    // The first word of --of names the volume and the second is the path within it.
    const auto id = ctx.findVolume(a.of[0]);
    if (!id) return std::nullopt;
    VolumeReadResult why;
    auto reader = ctx.catalog.openVolumeChecked(*id, why);
    if (!reader) {
        std::cerr << "orvanex-cli: the volume file cannot be read: " << why.error << "\n";
        exitCode = kExitBadFile;
        return std::nullopt;
    }
    const auto key = itemKeyAtPath(*reader, a.of[1]);
    ItemInfo info;
    // A key of -1 is the volume's top (empty path), which is no element, so it is refused like an
    // unknown path, a failed seek or a failed decode.
    if (!key || *key < 0 || !reader->seek(*key) || !decodeItemInfo(*reader, info)) {
        std::cerr << "orvanex-cli: no item " << escapeControls(a.of[1]) << " in the volume\n";
        return std::nullopt;
    }
    exitCode = kExitOk;
    return info;
}

// Reads the search from a saved file or from the options, runs it unless the saved results are to
// be shown as they are, then assigns groups, sorts and filters, saves or exports, and prints rows
// or JSON.
int duplicates(const std::string& catalogOption, const DuplicatesArgs& a) {
    CatalogContext ctx;
    if (!ctx.open(catalogOption)) return ctx.failure;
    // --of, or loading a file ending in .ovi, makes it an element search; any other loaded file is
    // read as saved duplicate settings.
    const bool ofElement = !a.of.empty() || (!a.loadFile.empty() && isOviFile(a.loadFile));
    DuplicateSettings settings;
    std::optional<ItemInfo> element;
    ItemResultList results;
    int exitCode = kExitOk;
    if (!a.loadFile.empty()) {
        if (ofElement) {
            auto load = loadSavedItemDuplicates(a.loadFile);
            if (load.status != SavedSearchStatus::Ok)
                return refuseLoad(a.loadFile, load.status, load.error);
            element = load.element;
            // Without --run the saved results are shown as saved. With --run they are left out and
            // the search runs again below.
            if (!a.run)
                for (const FoundItem& item : load.results) results.append(item);
        } else {
            auto load = loadSavedDuplicates(a.loadFile);
            if (load.status != SavedSearchStatus::Ok)
                return refuseLoad(a.loadFile, load.status, load.error);
            settings = load.settings;
            // Loading resets the two lists of the form: every group, every volume.
            settings.groupIndex = 0;
            settings.groupPath = PString();
            settings.volumeId = 0;
            if (!a.run)
                for (const FoundItem& item : load.results) results.append(item);
        }
    } else if (ofElement) {
        element = elementFromOptions(ctx, a, exitCode);
        if (!element) return exitCode;
    } else {
        auto made = settingsFromOptions(ctx, a, exitCode);
        if (!made) return exitCode;
        settings = *made;
    }

    const VolumeLookup volumes = catalogLookup(ctx.catalog);
    bool limitReached = false;
    std::vector<uint32_t> unread;
    FileSearchCriteria criteria;
    if (element) criteria = duplicateCriteriaFor(*element);
    // A search runs when nothing was loaded, or when --run asks for it.
    if (a.loadFile.empty() || a.run) {
        if (element) {
            // The command line holds no file-search criteria of its own to set aside.
            FileSearchCriteria current;
            ItemDuplicates found = findDuplicatesOf(current, *element, ctx.catalog, nullptr, true);
            for (const FoundItem& item : found.results.items()) results.append(item);
            limitReached = found.limitReached;
            unread = found.unreadVolumes;
        } else {
            AtomicFileWriter exportFile;
            std::string why;
            // The export target is opened before the job, so an unwritable path stops the command
            // before any searching; commit comes after the job.
            if (!a.autoExport.empty() && !exportFile.open(a.autoExport)) {
                return cannotWrite(a.autoExport, exportFile.error());
            }
            std::function<void(std::string_view)> exportLine;
            if (!a.autoExport.empty())
                exportLine = [&](std::string_view line) {
                    exportFile.write(line.data(), line.size());
                };
            DuplicateJob job(ctx.catalog, settings, exportLine);
            job.run(results);
            limitReached = job.limitReached();
            unread = job.unreadVolumes();
            if (!a.autoExport.empty() && !exportFile.commit()) {
                return cannotWrite(a.autoExport, exportFile.error());
            }
        }
        // Unread volumes are reported here; later they make the exit code 2 even when rows were
        // found.
        for (uint32_t id : unread)
            std::cerr << "orvanex-cli: volume " << id << " could not be read; not searched\n";
        if (limitReached) std::cerr << "orvanex-cli: " << kTooManyFoundMessage << "\n";
    }
    // Groups are taken in the order found, before the list is sorted for showing.
    std::vector<DuplicateRole> roles;
    if (element) {
        // An element search forms one group (1). Its head is the row with the element's own volume
        // and key.
        roles.assign(results.size(), DuplicateRole{1, false});
        for (size_t i = 0; i < results.size(); ++i)
            roles[i].head = results.items()[i].volumeId() == uint32_t(element->volumeId) &&
                            results.items()[i].itemKey() == element->itemKey;
    } else {
        roles = duplicateGroups(results.items(), settings);
    }
    // This sorts and filters the rows shown. The roles stay indexed by the items' stored order,
    // which is why the JSON loop finds each row's index by pointer difference.
    applyListOptions(results, a.list, volumes);

    std::string why;
    if (!a.saveFile.empty()) {
        // An element search is saved with its element (the .ovi form); any other is saved with its
        // settings.
        const bool saved =
            element ? saveSavedItemDuplicates(a.saveFile, *element, results.items(), &why)
                    : saveSavedDuplicates(a.saveFile, settings, results.items(), &why);
        if (!saved) {
            return cannotWrite(a.saveFile, why);
        }
    }
    if (!a.list.exportFile.empty() &&
        !writeExport(a.list.exportFile, results, volumes, a.list.utf8(), &why)) {
        return cannotWrite(a.list.exportFile, why);
    }
    if (a.json) {
        ItemPaths paths(ctx.catalog);
        Json list = Json::array();
        for (size_t i = 0; i < results.rowCount(); ++i) {
            const FoundItem& item = results.row(i);
            Json j = itemJson(item, volumes, paths);
            // The row's role: found by its place among the items.
            const size_t at = size_t(&item - results.items().data());
            j["group"] = roles[at].group;
            j["head"] = roles[at].head;
            list.push_back(std::move(j));
        }
        Json out = Json::object();
        // The JSON carries either the element and its criteria or the settings, never both, beside
        // count, limitReached and the rows.
        if (element) {
            out["element"] = elementJson(*element);
            out["criteria"] = criteriaJson(criteria);
        } else {
            out["settings"] = settingsJson(settings);
        }
        out["count"] = results.rowCount();
        out["limitReached"] = limitReached;
        out["results"] = std::move(list);
        std::cout << out.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
    } else {
        printItemRows(results, volumes);
    }
    // 2 whenever a volume could not be read, otherwise 0 when rows remain and 1 when none do.
    if (!unread.empty()) return kExitBadFile;
    return results.rowCount() ? kExitOk : kExitNotFound;
}

}  // namespace

void registerDuplicates(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    // Shared so the parsed values live on until the callback runs after parsing.
    auto a = std::make_shared<DuplicatesArgs>();
    auto* cmd = app.add_subcommand(
        "duplicates", "Find the files that share a name (and a size, a date) across volumes");
    std::vector<CLI::Option*> criteria;
    criteria.push_back(cmd->add_flag("--size", a->size, "Compare the sizes too (Taille)"));
    criteria.push_back(cmd->add_flag("--date", a->date, "Compare the modification days too"));
    criteria.push_back(cmd->add_flag("--apps-only", a->appsOnly,
                                     "Only EXE, APPL and COM files (Applications seulement)"));
    criteria.push_back(cmd->add_option(
        "--category", a->category,
        "One group (a category without its sub-categories) or - for the volumes without one"));
    criteria.push_back(
        cmd->add_option("--volume", a->volume, "Only this volume, compared with itself"));
    criteria.push_back(cmd->add_option("--auto-export", a->autoExport,
                                       "Write each duplicate's text line as it is found"));
    auto* of =
        cmd->add_option("--of", a->of, "The duplicates of one element: VOLUME PATH")->expected(2);
    // --of cannot be combined with any search criterion: the element alone defines the search.
    for (CLI::Option* o : criteria) of->excludes(o);
    addListOptions(cmd, a->list, itemSortWords());
    cmd->add_option("--save", a->saveFile,
                    "Save the search and its results (.ovd, .ovi with --of)");
    auto* load = cmd->add_option("--load", a->loadFile, "Show a saved search (.ovd or .ovi)");
    cmd->add_flag("--run", a->run, "With --load: search again")->needs(load);
    cmd->add_flag("--json", a->json,
                  "One JSON object: settings (or element and criteria), count, limitReached, "
                  "results");
    // --of joins the list only now, after its own excludes. Then --load refuses every criterion
    // and --of, because a saved file brings its own settings or element.
    criteria.push_back(of);
    for (CLI::Option* o : criteria) load->excludes(o);
    cmd->callback([a, &catalogOption, &exitCode] { exitCode = duplicates(catalogOption, *a); });
}

}  // namespace orvanex::cli
