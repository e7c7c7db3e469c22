/*
 * Maps the preferences sheet onto Settings. A fixed table of named fields, each with a page and a
 * kind, drives both reading values (preferenceValue, preferenceText) and writing text typed by the
 * user (setPreference). Writing validates the text by kind and returns a refusal message without
 * changing the setting. Check boxes are reached by name through a table of pointers to Settings
 * members, and program slots by the digit ending their name. applyPreferences copies an edited
 * Settings into the live one and reports which groups of windows are affected.
 */
#include "app/preferences.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <charconv>
#include <cstring>

#include "catalog/text_codec.h"

namespace orvanex {

namespace {

using K = PreferenceKind;
using P = PreferencePage;

// Position in this array is the index into Settings::pictureTypes, both when listing and when
// setting; names are matched in upper case.
constexpr std::array<const char*, 12> kPictureTypeNames = {
    "BMP", "PCX", "JPEG", "GIF", "PNG", "TARGA", "TIFF", "PSD", "EPS", "PNTG", "ILBM", "PICT",
};
// Indexed by the ThumbnailSize setting: position 0 is 48 pixels, 5 is 256.
constexpr std::array<int, kPreferenceThumbnailSizes> kThumbnailEdges = {48, 64, 96, 128, 192, 256};
// The OpenWith fields hold 261 bytes with their terminator.
constexpr size_t kMaxProgramBytes = 260;

// The byte of a check box of the sheet; null for a value of another kind.
uint8_t* flagOf(Settings& s, std::string_view name) {
    // Pointers to members let one loop reach a flag of any Settings object; every Flag field of
    // preferenceFields must appear here, since its callers dereference the result unchecked.
    static constexpr std::pair<const char*, uint8_t Settings::*> kFlags[] = {
        {"Masked", &Settings::masked},
        {"InfoBar", &Settings::infoBar},
        {"Personals", &Settings::personals},
        {"ToolBar", &Settings::toolBar},
        {"ThumbnailProp", &Settings::thumbnailProp},
        {"ThumbnailSubFolders", &Settings::thumbnailSubFolders},
        {"ThumbnailInfos", &Settings::thumbnailInfos},
        {"PictureViewBy", &Settings::pictureViewBy},
        {"ScanVersions", &Settings::scanVersions},
        {"UpdateApplications", &Settings::updateApplications},
        {"ScanArchives", &Settings::scanArchives},
        {"ReplaceConfirm", &Settings::replaceConfirm},
        {"AutoScanStart", &Settings::autoScanStart},
        {"AutoScanQuit", &Settings::autoScanQuit},
        {"AutoScanPeriodic", &Settings::autoScanPeriodic},
        {"ScanPictures", &Settings::scanPictures},
    };
    for (const auto& [n, member] : kFlags)
        if (name == n) return &(s.*member);
    return nullptr;
}

// "OpenWith1" ... "OpenWith4": 0 to 3.
std::optional<size_t> programIndex(std::string_view name) {
    // Exactly nine characters ending in a digit 1 to 4: "OpenWith3" gives 2, while "OpenWith5" and
    // "OpenWith10" give nothing.
    if (name.size() == 9 && name.substr(0, 8) == "OpenWith" && name[8] >= '1' && name[8] <= '4')
        return size_t(name[8] - '1');
    return std::nullopt;
}

// Only spaces and tabs are trimmed, not other whitespace.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Only ASCII a to z change; every other byte, UTF-8 included, stays as it is.
std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// Blank text gives no parts, but every comma yields one, so "A:, ,B:" gives three with an empty
// middle, which both list setters then refuse.
std::vector<std::string_view> splitList(std::string_view text) {
    std::vector<std::string_view> parts;
    text = trim(text);
    if (text.empty()) return parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // On the last part comma is npos, so the length npos - start runs past the end and substr
        // takes the rest.
        parts.push_back(trim(text.substr(start, comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

std::optional<int64_t> parseWhole(std::string_view text) {
    text = trim(text);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, values outside int64_t and trailing characters: " 12 " gives 12 after
    // trimming, while "12a" and "+3" give nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

PreferenceSetResult refused(std::string message) {
    return {PreferenceSetResult::Refused, std::move(message)};
}

}  // namespace

const std::vector<PreferenceField>& preferenceFields() {
    // Built once on first use; findPreference scans it in this order, and each name must be unique
    // for its lookup to be unambiguous.
    static const std::vector<PreferenceField> fields = {
        {"nbCols", P::General, K::LevelCount},
        {"Masked", P::General, K::Flag},
        {"InfoBar", P::General, K::Flag},
        {"Personals", P::General, K::Flag},
        {"ToolBar", P::General, K::Flag},
        {"ThumbnailProp", P::General, K::Flag},
        {"ThumbnailSubFolders", P::General, K::Flag},
        {"ThumbnailInfos", P::General, K::Flag},
        {"PictureViewBy", P::General, K::Flag},
        {"OpenWith1", P::General, K::Program},
        {"OpenWith2", P::General, K::Program},
        {"OpenWith3", P::General, K::Program},
        {"OpenWith4", P::General, K::Program},
        {"ScanVersions", P::Scanning, K::Flag},
        {"UpdateApplications", P::Scanning, K::Flag},
        {"ScanArchives", P::Scanning, K::Flag},
        {"ReplaceConfirm", P::Scanning, K::Flag},
        {"AutoScanVolumes", P::AutoScanning, K::Drives},
        {"AutoScanStart", P::AutoScanning, K::Flag},
        {"AutoScanQuit", P::AutoScanning, K::Flag},
        {"AutoScanPeriodic", P::AutoScanning, K::Flag},
        {"AutoScanDelay", P::AutoScanning, K::Delay},
        {"ScanPictures", P::Pictures, K::Flag},
        {"ThumbnailSize", P::Pictures, K::ThumbnailSize},
        {"PictureTypes", P::Pictures, K::PictureTypes},
    };
    return fields;
}

const PreferenceField* findPreference(std::string_view name) {
    for (const PreferenceField& f : preferenceFields())
        if (name == f.name) return &f;
    return nullptr;
}

std::string integerRangeMessage(int64_t low, int64_t high) {
    return "Tapez un nombre entier compris entre " + std::to_string(low) + " et " +
           std::to_string(high) + ".";
}

std::optional<uint32_t> parseAutoScanDelay(std::string_view text) {
    const std::optional<int64_t> value = parseWhole(text);
    if (!value || *value < 0 || *value > int64_t(kMaxAutoScanDelay)) return std::nullopt;
    return uint32_t(*value);
}

std::string thumbnailSizeLabel(uint32_t position) {
    // A position past the table shows the largest edge, so 9 reads "256 x 256 pixels".
    const int edge = kThumbnailEdges[std::min<size_t>(position, kThumbnailEdges.size() - 1)];
    return std::to_string(edge) + " x " + std::to_string(edge) + " pixels";
}

const std::array<const char*, 12>& pictureTypeNames() {
    return kPictureTypeNames;
}

std::string programLabel(std::string_view path) {
    if (path.empty()) return "Aucun logiciel";
    // A setting written on the older system may still use backslashes.
    const size_t slash = path.find_last_of("/\\");
    // "/usr/bin/gimp.sh" gives "gimp"; a name whose only dot is its first character, like ".tool",
    // stays whole.
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Cutting a fixed four characters would eat the end of a name without extension.
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0)
        name = name.substr(0, dot);
    return std::string(name);
}

std::optional<std::string> programRefusal(std::string_view path) {
    // Checks in order: absolute path, byte length once converted to stored text, then an existing
    // regular file the process may execute; the first failing check's message is returned, nothing
    // when all pass.
    if (path.empty() || path.front() != '/')
        return "Indiquez le chemin complet d'une application (commençant par /).";
    if (toStoredText(path).size() > kMaxProgramBytes)
        return "Le chemin de l'application dépasse 260 caractères.";
    struct stat st {};
    const std::string p(path);
    if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(p.c_str(), X_OK) != 0)
        return "Ce fichier n'est pas une application : " + p;
    return std::nullopt;
}

PreferenceValue preferenceValue(const Settings& settings, const PreferenceField& field) {
    Settings& s = const_cast<Settings&>(settings);  // read only: the accessors are shared
    PreferenceValue v;
    switch (field.kind) {
        // flagOf is looked up by the field's own name, which must be in its table.
        case K::Flag: v.number = *flagOf(s, field.name) != 0 ? 1 : 0; break;
        case K::LevelCount: v.number = settings.nbCols; break;
        case K::Program:
            v.text = fromStoredText(settings.openWith[*programIndex(field.name)]);
            break;
        case K::Drives:
            // Index 0 is drive A:, 25 is Z:; a set byte at index 2 lists "C:".
            for (size_t i = 0; i < settings.autoScanVolumes.size(); ++i)
                if (settings.autoScanVolumes[i])
                    v.list.push_back(std::string(1, char('A' + i)) + ":");
            break;
        case K::Delay: v.number = settings.autoScanDelay; break;
        case K::ThumbnailSize: v.number = settings.thumbnailSize; break;
        case K::PictureTypes:
            for (size_t i = 0; i < kPictureTypeNames.size(); ++i)
                if (settings.pictureTypes[i]) v.list.emplace_back(kPictureTypeNames[i]);
            break;
    }
    return v;
}

std::string preferenceText(const Settings& settings, const PreferenceField& field) {
    const PreferenceValue v = preferenceValue(settings, field);
    switch (field.kind) {
        case K::Program: return v.text;
        case K::Drives:
        case K::PictureTypes: {
            std::string joined;
            // Joined with bare commas, a form splitList reads back into the same parts.
            for (const std::string& item : v.list) joined += (joined.empty() ? "" : ",") + item;
            return joined;
        }
        default: return std::to_string(v.number);
    }
}

PreferenceSetResult setPreference(Settings& settings, std::string_view name,
                                  std::string_view text) {
    const PreferenceField* field = findPreference(name);
    // An unknown name gives UnknownName rather than Refused and changes nothing.
    if (!field) return {PreferenceSetResult::UnknownName, "no preference " + std::string(name)};
    switch (field->kind) {
        case K::Flag: {
            // Accepts 1, 0, true or false in any case, padded with spaces or tabs; "yes" is
            // refused.
            const std::string t = upperAscii(trim(text));
            if (t == "1" || t == "TRUE")
                *flagOf(settings, name) = 1;
            else if (t == "0" || t == "FALSE")
                *flagOf(settings, name) = 0;
            else
                return refused(std::string(name) + " : tapez 0 ou 1.");
            return {};
        }
        case K::LevelCount: {
            const std::optional<int64_t> n = parseWhole(text);
            // The level count is 0 to 3; "4" or "-1" is refused with that range.
            if (!n || *n < 0 || *n > 3) return refused(integerRangeMessage(0, 3));
            settings.nbCols = uint8_t(*n);
            return {};
        }
        case K::Program: {
            const std::string_view path = trim(text);
            // Empty text clears the program slot with no check; any other path must pass
            // programRefusal first.
            if (!path.empty())
                if (std::optional<std::string> why = programRefusal(path)) return refused(*why);
            settings.openWith[*programIndex(name)] = toStoredText(path);
            return {};
        }
        case K::Drives: {
            // Built from nothing and assigned only when every part is valid, so a refused list
            // leaves the setting as it was and unlisted drives become unwatched: "c, D:" watches C
            // and D only.
            std::array<uint8_t, 26> watched{};
            for (std::string_view part : splitList(text)) {
                const std::string letter = upperAscii(part);
                if (!(letter.size() == 1 || (letter.size() == 2 && letter[1] == ':')) ||
                    letter[0] < 'A' || letter[0] > 'Z')
                    return refused("Lecteur inconnu : " + std::string(part) +
                                   " (une lettre de A: à Z:).");
                watched[size_t(letter[0] - 'A')] = 1;
            }
            settings.autoScanVolumes = watched;
            return {};
        }
        case K::Delay: {
            const std::optional<uint32_t> delay = parseAutoScanDelay(text);
            // parseAutoScanDelay keeps 0 to kMaxAutoScanDelay; the message gives that same range.
            if (!delay) return refused(integerRangeMessage(0, kMaxAutoScanDelay));
            settings.autoScanDelay = *delay;
            return {};
        }
        case K::ThumbnailSize: {
            const std::optional<int64_t> n = parseWhole(text);
            // Stored as a position into the sizes table, 0 to kPreferenceThumbnailSizes - 1, not
            // as pixels.
            if (!n || *n < 0 || *n >= int64_t(kPreferenceThumbnailSizes))
                return refused(integerRangeMessage(0, kPreferenceThumbnailSizes - 1));
            settings.thumbnailSize = uint32_t(*n);
            return {};
        }
        case K::PictureTypes: {
            // As with drives, all-or-nothing: "jpeg, png" sets bytes 2 and 4 and clears every
            // other type.
            std::array<uint8_t, 16> types{};  // bytes 12 to 15 stay 0
            for (std::string_view part : splitList(text)) {
                const std::string wanted = upperAscii(part);
                const auto* found = std::find_if(kPictureTypeNames.begin(), kPictureTypeNames.end(),
                                                 [&wanted](const char* n) { return wanted == n; });
                if (found == kPictureTypeNames.end())
                    return refused("Type d'image inconnu : " + std::string(part) + ".");
                types[size_t(found - kPictureTypeNames.begin())] = 1;
            }
            settings.pictureTypes = types;
            return {};
        }
    }
    return {};
}

// s is the live settings, e the edited copy. Every sheet value is copied over, and each changes
// flag is computed before its fields are copied: browser options, picture-window options and
// thumbnail size.
PreferenceChanges applyPreferences(Settings& s, const Settings& e) {
    PreferenceChanges changes;
    // "Générales": the browser's options, then the pictures'.
    changes.browser = s.nbCols != e.nbCols || s.masked != e.masked || s.infoBar != e.infoBar ||
                      s.personals != e.personals || s.toolBar != e.toolBar;
    changes.pictures = s.thumbnailProp != e.thumbnailProp ||
                       s.thumbnailSubFolders != e.thumbnailSubFolders ||
                       s.thumbnailInfos != e.thumbnailInfos || s.pictureViewBy != e.pictureViewBy;
    s.nbCols = e.nbCols;
    s.masked = e.masked;
    s.infoBar = e.infoBar;
    s.personals = e.personals;
    s.toolBar = e.toolBar;
    s.thumbnailProp = e.thumbnailProp;
    s.thumbnailSubFolders = e.thumbnailSubFolders;
    s.thumbnailInfos = e.thumbnailInfos;
    s.pictureViewBy = e.pictureViewBy;
    s.openWith = e.openWith;
    // "Analyse".
    s.scanVersions = e.scanVersions;
    s.updateApplications = e.updateApplications;
    s.scanArchives = e.scanArchives;
    s.replaceConfirm = e.replaceConfirm;
    // "Analyse automatique": the watching thread reads these at its next round.
    s.autoScanVolumes = e.autoScanVolumes;
    s.autoScanStart = e.autoScanStart;
    s.autoScanQuit = e.autoScanQuit;
    s.autoScanPeriodic = e.autoScanPeriodic;
    s.autoScanDelay = e.autoScanDelay;
    // "Images".
    s.scanPictures = e.scanPictures;
    // Compared before the copy on the next line; after it the two would always match.
    changes.thumbnailSize = s.thumbnailSize != e.thumbnailSize;
    s.thumbnailSize = e.thumbnailSize;
    // Only the twelve named type bytes are copied; the rest of s.pictureTypes keeps its values.
    std::copy_n(e.pictureTypes.begin(), kPictureTypeNames.size(), s.pictureTypes.begin());
    return changes;
}

}  // namespace orvanex
