// orvanex-cli apps: the applications list ("Orvanex.appli" in the start folder, shared by
// every catalog), its edits and its update from the catalog's volumes. A file that did not
// read whole is never changed here (exit 2), so its records are not lost to the next save.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "catalog/text_codec.h"
#include "cli/catalog_context.h"
#include "cli/commands.h"
#include "cli/json_output.h"
#include "cli/shared_stores.h"
#include "organisation/application_rows.h"
#include "organisation/application_update.h"
#include "platform/linux_drives.h"
#include "scanner/program_versions.h"

namespace orvanex::cli {

namespace {

// Shared by apps and all its subcommands. sort defaults to name, and positions are the 1-based
// positions shown by the listing.
struct Args {
    bool json = false, watched = false, reverse = false, yes = false, versions = false;
    std::string filter, sort = "name", since;
    std::vector<int32_t> positions;
};

// Opens the catalog and the applications store; false with `exitCode` set when either cannot be
// used.
bool openList(CatalogContext& ctx, const std::string& catalogOption, int& exitCode) {
    // The member pointer selects the applications file among the catalog's shared stores. The word
    // applications is used in openSharedStore's messages.
    return openSharedStore(ctx, catalogOption, exitCode, &CatalogStores::applicationsFile,
                           "applications");
}

// Writes the shared stores and returns the exit code from saveSharedStores, kExitOk when the write
// succeeded.
int saved(CatalogContext& ctx) {
    return saveSharedStores(ctx, "the applications list");
}

// Stored texts and the path are converted for output. fileVersion is built from the record's high
// and low version parts.
Json rowJson(const ApplicationRow& row) {
    const ApplicationRecord& r = row.record;
    return {{"position", row.position},
            {"name", fromStoredText(row.name)},
            {"version", catalogVersionText(r.catalogVersion)},
            {"description", fromStoredText(r.description)},
            {"organisation", fromStoredText(r.company)},
            {"path", fromStoredPath(r.path)},
            {"volume", r.volume},
            {"key", r.itemKey},
            {"watched", r.watched},
            {"fileVersion", fileVersionText(r.versionHigh, r.versionLow)}};
}

// One tab-separated line per row, in the order position, name, version, description and
// organisation. A watched program gets a trailing * and an unwatched one an empty last field.
void printRow(const ApplicationRow& row) {
    const ApplicationRecord& r = row.record;
    std::cout << row.position << "\t" << escapeControls(fromStoredText(row.name)) << "\t"
              << catalogVersionText(r.catalogVersion) << "\t"
              << escapeControls(fromStoredText(r.description)) << "\t"
              << escapeControls(fromStoredText(r.company)) << "\t" << (r.watched ? "*" : "")
              << "\n";
}

// Any other --sort value gives nullopt, which listApplications turns into kExitUsage.
std::optional<ApplicationColumn> columnNamed(const std::string& name) {
    if (name == "name") return ApplicationColumn::Name;
    if (name == "version") return ApplicationColumn::Version;
    if (name == "description") return ApplicationColumn::Description;
    if (name == "organisation") return ApplicationColumn::Organisation;
    return std::nullopt;
}

// The filter text is converted to stored text so that it compares with the stored names.
int listApplications(CatalogContext& ctx, const Args& a) {
    const auto column = columnNamed(a.sort);
    if (!column) {
        std::cerr << "orvanex-cli: --sort takes name, version, description or organisation\n";
        return kExitUsage;
    }
    const ApplicationFilter filter{toStoredText(a.filter), a.watched};
    const auto rows = applicationRows(ctx.stores.applications(), filter, *column, a.reverse);
    if (a.json) {
        Json out = Json::array();
        for (const ApplicationRow& row : rows) out.push_back(rowJson(row));
        printJson(out);
    } else {
        for (const ApplicationRow& row : rows) printRow(row);
    }
    // An empty result is kExitNotFound only when a filter was active. An empty list shown
    // unfiltered is still kExitOk.
    return rows.empty() && filter.any() ? kExitNotFound : kExitOk;
}

// Every position names a record, or nothing is done.
bool positionsExist(const ApplicationList& list, const std::vector<int32_t>& positions) {
    for (int32_t p : positions) {
        if (p < 1 || p > list.count()) {
            std::cerr << "orvanex-cli: no application " << p << " (the list holds " << list.count()
                      << ")\n";
            return false;
        }
    }
    return true;
}

// Asks as the window asks; without a terminal the answer is no, unless --yes.
bool confirmed(CatalogContext& ctx, const Args& a, std::string_view title, std::string_view text) {
    if (a.yes || ctx.prompt.ask(title, text)) return true;
    refuse(text);
    return false;
}

// An empty --since is passed to updateThreshold as is. Otherwise the text must have the mask's
// exact length. Each character is fed to dateMaskEntry with the box as built so far, starting from
// a box filled with kUpdateDateBlank. A character it refuses or changes fails the whole date, and
// nullopt becomes kExitUsage.
std::optional<int64_t> sinceOption(const std::string& text) {
    if (text.empty()) return updateThreshold("");
    std::string box(kUpdateDateMask.size(), kUpdateDateBlank);
    bool ok = text.size() == kUpdateDateMask.size();
    for (size_t i = 0; ok && i < text.size(); ++i) {
        const auto entered = dateMaskEntry(box, i, text[i]);
        ok = entered && *entered == text[i];
        if (ok) box[i] = *entered;
    }
    if (ok) return updateThreshold(box);
    std::cerr << "orvanex-cli: --since takes a date as JJ/MM/AAAA (day 01 to 31, month 01 to "
                 "12)\n";
    return std::nullopt;
}

// Drive letters come from the settings. Program versions are read from mounted volumes only with
// --versions or the ScanVersions setting; otherwise options.versions stays at its default. The
// list is saved before anything is reported, and a failed save returns its own code with no
// report.
int updateList(CatalogContext& ctx, const Args& a) {
    const auto since = sinceOption(a.since);
    if (!since) return kExitUsage;
    LinuxDriveSystem system;
    DriveLetterMap letters = DriveLetterMap::parse(ctx.settings.driveLetters);
    Drives drives(system, letters);
    MountedProgramVersions versions(drives);
    ApplicationUpdateOptions options;
    options.since = *since;
    if (a.versions || ctx.settings.scanVersions) options.versions = &versions;
    ApplicationList& list = ctx.stores.applications();
    const ApplicationUpdateResult r =
        updateApplications(list, catalogVolumes(ctx.catalog), options);
    const int code = saved(ctx);
    if (code != kExitOk) return code;
    Json newer = Json::array();
    // Positions of programs with a newer version are looked up again after the update, and a
    // position with no record is skipped.
    for (int32_t p : r.newVersions)
        if (auto record = list.get(p))
            newer.push_back(rowJson({p, *record, applicationFileName(record->path)}));
    if (a.json) {
        printJson({{"volumes", r.volumes},
                   {"added", r.added},
                   {"replaced", r.replaced},
                   {"newVersions", newer}});
    } else {
        std::cout << r.volumes << " volumes, " << r.added << " added, " << r.replaced
                  << " replaced\n";
        if (!newer.empty()) std::cout << "Des nouvelles versions ont été détectées :\n";
        for (const Json& row : newer)
            std::cout << escapeControls(row["name"].get<std::string>()) << "\t"
                      << row["version"].get<std::string>() << "\t"
                      << escapeControls(row["description"].get<std::string>()) << "\n";
    }
    // Unreadable volume files are only warned about; the exit code stays kExitOk.
    if (r.unreadable)
        std::cerr << "orvanex-cli: " << r.unreadable << " volume file(s) could not be read\n";
    return kExitOk;
}

}  // namespace

void registerApps(CLI::App& app, const std::string& catalogOption, int& exitCode) {
    auto a = std::make_shared<Args>();
    // Wraps a body so that it runs only after the catalog and the applications list opened.
    // Otherwise openList has already set the exit code.
    auto on = [&catalogOption, &exitCode](CLI::App* cmd, auto body) {
        cmd->callback([&catalogOption, &exitCode, body] {
            CatalogContext ctx;
            if (openList(ctx, catalogOption, exitCode)) exitCode = body(ctx);
        });
    };

    auto* apps = app.add_subcommand("apps", "The applications list, its edits and its update");
    apps->add_flag("--json", a->json, "Print JSON");
    apps->add_option("--filter", a->filter, "Only the programs whose file name holds TEXT");
    apps->add_flag("--watched", a->watched, "Only the watched programs");
    apps->add_option("--sort", a->sort, "name (default), version, description or organisation");
    apps->add_flag("--reverse", a->reverse, "In reverse order");
    // The apps callback also runs when a subcommand was given. It returns early then, so the list
    // is printed only for apps on its own.
    apps->callback([apps, a, &catalogOption, &exitCode] {
        if (!apps->get_subcommands().empty()) return;
        CatalogContext ctx;
        if (openList(ctx, catalogOption, exitCode)) exitCode = listApplications(ctx, *a);
    });

    auto* watch = apps->add_subcommand("watch", "Watch, or stop watching, the programs at POS");
    watch->add_option("POS", a->positions)->required();
    on(watch, [a](CatalogContext& ctx) {
        ApplicationList& list = ctx.stores.applications();
        if (!positionsExist(list, a->positions)) return kExitNotFound;
        // Each given position has its watched flag flipped, so naming the same program twice
        // undoes it.
        toggleWatched(list, a->positions);
        return saved(ctx);
    });

    auto* clear = apps->add_subcommand(
        "clear-versions", "Clear the version numbers of the programs at POS (asks first)");
    clear->add_option("POS", a->positions)->required();
    clear->add_flag("--yes", a->yes, "Do not ask");
    on(clear, [a](CatalogContext& ctx) {
        ApplicationList& list = ctx.stores.applications();
        if (!positionsExist(list, a->positions)) return kExitNotFound;
        if (!confirmed(ctx, *a, "Effacement des numéros de version...",
                       "Etes-vous sûr de vouloir effacer les numéros de version\ndes "
                       "applications sélectionnées ?"))
            return kExitNotFound;
        clearApplicationVersions(list, a->positions);
        return saved(ctx);
    });

    auto* rm = apps->add_subcommand("rm", "Delete the programs at POS from the list (asks first)");
    rm->add_option("POS", a->positions)->required();
    rm->add_flag("--yes", a->yes, "Do not ask");
    on(rm, [a](CatalogContext& ctx) {
        ApplicationList& list = ctx.stores.applications();
        if (!positionsExist(list, a->positions)) return kExitNotFound;
        if (!confirmed(ctx, *a, "Suppression d'applications...",
                       "Etes-vous sûr de vouloir supprimer les applications sélectionnées ?"))
            return kExitNotFound;
        removeApplications(list, a->positions);
        return saved(ctx);
    });

    auto* update = apps->add_subcommand(
        "update", "Add the programs of the volumes scanned since a date; report new versions");
    // Left out, the empty text reaches updateThreshold, which the help text gives as every volume.
    update->add_option("--since", a->since, "JJ/MM/AAAA; none: every volume");
    update->add_flag("--versions", a->versions,
                     "Read the programs' version information on their volumes (also when the "
                     "ScanVersions preference is on)");
    update->add_flag("--json", a->json, "Print JSON");
    on(update, [a](CatalogContext& ctx) { return updateList(ctx, *a); });
}

}  // namespace orvanex::cli
