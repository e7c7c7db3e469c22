// orvanex-cli prefs: the values of the "Préférences" sheet, shown by their settings names
// and changed with the sheet's own checks.
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/preferences.h"
#include "catalog/layout.h"
#include "catalog/settings.h"
#include "cli/commands.h"

namespace orvanex::cli {

namespace {

using Json = nlohmann::ordered_json;

// Parsed arguments shared by `prefs` and `prefs set`. json only matters when the values are shown.
// Every assignment has already passed the option's check, so it holds an '=' and a known
// preference name.
struct PrefsArgs {
    bool json = false;
    std::vector<std::string> assignments;  // NAME=VALUE
};

// The settings as the programs start with them; none (having said why) when the file is
// there but was not read: its values are unknown and must not be written over.
std::optional<Settings> openSettings() {
    // The result carries the settings, the path the unreadable file was moved to (setAside), and a
    // reason when the file was left untouched (refused).
    SettingsStart opened = openSettingsFile(settingsFilePath(), resolveStartFolder());
    if (!opened.setAside.empty())
        std::cerr << "orvanex-cli: the settings file could not be read; it was kept as "
                  << opened.setAside.string() << " and the initial settings written\n";
    // Only the refused case stops here. A set-aside file still yields the freshly written initial
    // settings, so the commands go on with those.
    if (!opened.refused.empty()) {
        std::cerr << "orvanex-cli: the settings file " << settingsFilePath().string()
                  << " was not read (" << opened.refused << "); it is left as it is\n";
        return std::nullopt;
    }
    return std::move(opened.settings);
}

// Picks the JSON type from the field's kind: a Flag with number 1 becomes true, a Program its
// text, Drives and PictureTypes their list, and every other kind its number.
Json valueJson(const Settings& settings, const PreferenceField& field) {
    const PreferenceValue v = preferenceValue(settings, field);
    switch (field.kind) {
        case PreferenceKind::Flag: return v.number != 0;
        case PreferenceKind::Program: return v.text;
        case PreferenceKind::Drives:
        case PreferenceKind::PictureTypes: return v.list;
        default: return v.number;
    }
}

int showPrefs(bool json) {
    const std::optional<Settings> settings = openSettings();
    if (!settings) return kExitBadFile;
    if (json) {
        Json doc = Json::object();
        for (const PreferenceField& f : preferenceFields()) doc[f.name] = valueJson(*settings, f);
        // Indent of 2, non-ASCII kept as is, and invalid UTF-8 replaced instead of making dump
        // throw.
        std::cout << doc.dump(2, ' ', false, Json::error_handler_t::replace) << "\n";
        return kExitOk;
    }
    // One NAME=VALUE line each, as `prefs set` takes them back.
    for (const PreferenceField& f : preferenceFields())
        std::cout << f.name << "=" << escapeControls(preferenceText(*settings, f)) << "\n";
    return kExitOk;
}

int setPrefs(const std::vector<std::string>& assignments) {
    std::optional<Settings> settings = openSettings();
    if (!settings) return kExitBadFile;
    // Every value is checked before any is kept: one refused leaves the file as it was.
    for (const std::string& a : assignments) {
        // The option check already found an '=' here. For "nbCols=2" the name is "nbCols" and the
        // value "2"; "nbCols=" gives an empty value, which setPreference judges.
        const size_t eq = a.find('=');
        const PreferenceSetResult r = setPreference(*settings, a.substr(0, eq), a.substr(eq + 1));
        if (r.status != PreferenceSetResult::Ok) {
            std::cerr << "orvanex-cli: " << escapeControls(a.substr(0, eq)) << ": "
                      << escapeControls(r.message) << "\n";
            return kExitBadFile;
        }
    }
    std::string error;
    // Reached only when every assignment was accepted; the whole changed settings are written in
    // one call.
    if (!saveSettingsFile(*settings, settingsFilePath(), &error)) {
        std::cerr << "orvanex-cli: cannot write the settings: " << escapeControls(error) << "\n";
        return kExitBadFile;
    }
    return kExitOk;
}

}  // namespace

void registerPrefs(CLI::App& app, int& exitCode) {
    // Held by a shared pointer because the callbacks run during parsing, after this function has
    // returned.
    auto a = std::make_shared<PrefsArgs>();
    auto* cmd = app.add_subcommand(
        "prefs",
        "The values of the Préférences sheet, by their settings names (nbCols, Masked, ..., "
        "AutoScanDelay, ScanArchives, ThumbnailSize, PictureTypes)");
    cmd->add_flag("--json", a->json, "One JSON object of the values, keyed by their names");
    auto* set = cmd->add_subcommand(
        "set",
        "Change values with the checks of the sheet (flags 0|1, nbCols 0-3, AutoScanDelay "
        "0-10000, ThumbnailSize 0-5, AutoScanVolumes C:,D:, PictureTypes BMP,JPEG,..., "
        "OpenWithN a program's full path or nothing); a value refused changes nothing");
    set->add_option("NAME=VALUE", a->assignments, "The values to set")
        ->required()
        ->check([](const std::string& word) -> std::string {
            const size_t eq = word.find('=');
            if (eq == std::string::npos) return "expected NAME=VALUE, got " + escapeControls(word);
            // Unknown names are refused while parsing, before any callback opens the settings
            // file.
            if (!findPreference(std::string_view(word).substr(0, eq)))
                return "no preference " + escapeControls(word.substr(0, eq));
            return {};
        });
    set->callback([a, &exitCode] { exitCode = setPrefs(a->assignments); });
    cmd->callback([a, cmd, &exitCode] {
        // The parent's callback also runs when `set` was given; returning here keeps `prefs set`
        // from printing the values after changing them.
        if (cmd->got_subcommand("set")) return;
        exitCode = showPrefs(a->json);
    });
}

}  // namespace orvanex::cli
