// The values of the "Préférences" sheet: which settings its four pages show, the checks a
// typed value must pass, and what taking the sheet's values changes. The window's sheet and
// `orvanex-cli prefs` both go through here, so that a value one of them refuses the other
// refuses too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/settings.h"

namespace orvanex {

// The pages in tab order.
enum class PreferencePage { General, Scanning, AutoScanning, Pictures };

// How a value reads and is typed.
enum class PreferenceKind {
    Flag,           // a check box: 0 or 1
    LevelCount,     // nbCols: 0 automatic, 1 three, 2 four, 3 five levels
    Program,        // OpenWith1-4: a program's full path, empty for none
    Drives,         // AutoScanVolumes: the letters of the watched drives
    Delay,          // AutoScanDelay: minutes, 0 to 10000
    ThumbnailSize,  // \Analyse ThumbnailSize: 0 to 5 (48 to 256 pixels)
    PictureTypes,   // PictureTypes: the formats analysed, by name
};

struct PreferenceField {
    const char* name;  // the settings' value name
    PreferencePage page;
    PreferenceKind kind;
};

// Every value of the four pages, in page order and, within a page, in the order the page
// shows them.
const std::vector<PreferenceField>& preferenceFields();
const PreferenceField* findPreference(std::string_view name);

inline constexpr uint32_t kMaxAutoScanDelay = 10000;
inline constexpr uint32_t kPreferenceThumbnailSizes = 6;  // 48 ... 256 on the slider

// "Tapez un nombre entier compris entre 0 et 10000.": the refusal of a delay out of range.
std::string integerRangeMessage(int64_t low, int64_t high);
// The delay as typed (spaces around it allowed); none when it is not a whole number from 0
// to 10000.
std::optional<uint32_t> parseAutoScanDelay(std::string_view text);
// "48 x 48 pixels" ... "256 x 256 pixels" for the positions 0 to 5 of the slider.
std::string thumbnailSizeLabel(uint32_t position);
// "BMP", "PCX", ... "PICT": the formats of PictureTypes bytes 0 to 11.
const std::array<const char*, 12>& pictureTypeNames();
// What an "Ouvrir avec" button shows for a program (UTF-8 path): its file name without its
// folder, and without its extension when it has one ("gimp-2.10" stays whole only when it
// has no dot; "/usr/bin/gimp" gives "gimp"); "Aucun logiciel" for none.
std::string programLabel(std::string_view path);
// Why a program cannot be an "Ouvrir avec" choice (in French, for the user); none when it
// can: an absolute path of an executable file whose name fits the setting's 260 bytes.
std::optional<std::string> programRefusal(std::string_view path);

// A value as `orvanex-cli prefs` shows it: numbers for flags, counts and sizes, the path of
// a program, the letters ("D:") or format names of a list.
struct PreferenceValue {
    int64_t number = 0;             // Flag, LevelCount, Delay, ThumbnailSize
    std::string text;               // Program (UTF-8)
    std::vector<std::string> list;  // Drives, PictureTypes
};
PreferenceValue preferenceValue(const Settings& settings, const PreferenceField& field);
// The value as one line of text: what `prefs` prints after "NAME=" and `prefs set` takes.
std::string preferenceText(const Settings& settings, const PreferenceField& field);

struct PreferenceSetResult {
    enum Status { Ok, UnknownName, Refused } status = Ok;
    std::string message;  // why not
};
// Sets the value of `name` from its text form, with the checks of the sheet. Nothing is
// changed when it is refused.
PreferenceSetResult setPreference(Settings& settings, std::string_view name, std::string_view text);

// What taking the sheet's values changed, for the windows that must follow.
struct PreferenceChanges {
    bool browser = false;        // levels shown, masked items, bars, bookmarks list
    bool pictures = false;       // proportional, sub-levels, information, by marks
    bool thumbnailSize = false;  // the size the picture pass makes
};
// Copies the values of the four pages from `edited` into `settings`, in page order, and
// says which groups changed. Nothing else of `settings` is touched.
PreferenceChanges applyPreferences(Settings& settings, const Settings& edited);

}  // namespace orvanex
