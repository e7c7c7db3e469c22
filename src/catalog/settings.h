// The settings block: every preference, window placement, last search, export and print
// option and import name, loaded from the settings store at start and saved as a whole.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/io.h"
#include "catalog/reg_file.h"

namespace orvanex {

// Zero-terminated text held in a field of N bytes (stored text, Windows-1252).
template <size_t N>
struct FixedText {
    std::string text;
    bool operator==(const FixedText&) const = default;
};

struct WindowRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const WindowRect&) const = default;
};

struct FileSearchSettings {
    uint8_t mode = 0, nameType = 0, caseSensitive = 0, filesOnly = 0;
    uint32_t type = 0, sizeMin = 0, sizeMax = 0, volume = 0, position = 0;
    uint16_t dateCreationMin = 0, dateCreationMax = 0, dateModifMin = 0, dateModifMax = 0;
    FixedText<261> name, category;
    std::optional<std::string> comments;        // stored text; absent: no comment criterion
    std::optional<std::vector<uint8_t>> marks;  // the criterion's mark identifiers
};

struct VolumeSearchSettings {
    uint8_t mode = 0, nameType = 0, caseSensitive = 0;
    uint32_t type = 0, sizeMin = 0, sizeMax = 0, freeMin = 0, freeMax = 0, usedMin = 0, usedMax = 0;
    FixedText<261> name, category;
    std::optional<std::string> comments;
    std::optional<std::vector<uint8_t>> marks;
};

struct PictureSearchSettings {
    uint8_t mode = 0, nameType = 0, caseSensitive = 0, onlyThumbnails = 0, errors = 0;
    std::array<uint8_t, 16> types{};
    uint32_t wMin = 0, wMax = 0, hMin = 0, hMax = 0, bitDepthMin = 0, bitDepthMax = 0;
    uint32_t xResMin = 0, xResMax = 0, yResMin = 0, yResMax = 0, sizeMin = 0, sizeMax = 0;
    uint32_t position = 0, volume = 0;
    uint16_t dateCreationMin = 0, dateCreationMax = 0, dateModifMin = 0, dateModifMax = 0;
    FixedText<261> name, category;
    std::optional<std::string> comments;
    std::optional<std::vector<uint8_t>> marks;
};

struct DuplicateSearchSettings {
    uint8_t onlyApps = 0, checkSize = 0, checkDate = 0, checkAutoExport = 0;
    uint32_t volume = 0;
    uint16_t catInd = 0;
    FixedText<261> category;
};

struct OutputSettings {  // the same values for "\Export" and "\Print"
    uint32_t mode = 0;
    uint8_t appli = 0, archive = 0, document = 0, folder = 0, volume = 0, size = 0, version = 0;
    uint8_t modifDate = 0, creatDate = 0, type = 0, level = 0, path = 0, noSubLevel = 0;
    uint8_t showLevel = 0, withoutCat = 0;
    uint32_t folderPos = 0, folderLevel = 0, codeVolume = 0;
    FixedText<261> category;
};

struct Settings {
    // \Analyse
    uint8_t scanVersions = 0, updateApplications = 0, scanArchives = 0, replaceConfirm = 0;
    uint8_t autoScanStart = 0, autoScanQuit = 0, autoScanPeriodic = 0;
    std::array<uint8_t, 26> autoScanVolumes{};
    uint32_t autoScanDelay = 0;
    uint8_t scanPictures = 0;
    std::array<uint8_t, 16> pictureTypes{};
    uint32_t thumbnailSize = 0;  // the picture pass's: 0 = 48 ... 5 = 256 pixels
    std::string catalogPath;     // stored text; the start folder's "Volumes" when empty

    // \Gui
    uint16_t sortType = 0;
    uint8_t nbCols = 0, infoBar = 0, toolBar = 0, statusBar = 0, personals = 0, masked = 0;
    uint8_t browserMax = 0, catalogMax = 0, catInfoBar = 0, catToolBar = 0, catStatusBar = 0;
    uint8_t pictureMax = 0, pictureInfoBar = 0, pictureToolBar = 0, pictureStatusBar = 0;
    uint8_t pictureViewBy = 0, thumbnailInfos = 0, thumbnailProp = 0, thumbnailSubFolders = 0;
    uint32_t displayThumbnailSize = 0;  // the picture window's
    uint8_t pictureScanPrev = 0, infoPalette = 0;
    WindowRect browserPos, findFilePos, findVolumePos, findPicturePos, duplicatePos;
    WindowRect itemDuplicatePos, infoPos, appliPos, markPos, catalogPos, picturePos;

    FileSearchSettings searchFile;
    VolumeSearchSettings searchVolume;
    PictureSearchSettings searchPicture;
    DuplicateSearchSettings searchDuplicate;
    OutputSettings exportOptions, printOptions;

    // \Import: Mark1..8, Type1..7, Groupe11..17, Groupe21..27, Groupe31..37
    std::array<FixedText<32>, 36> importNames;

    // \Other
    std::array<std::string, 4> openWith;  // stored text
    std::array<int32_t, 10> favouriteMarks{};
    // The drive letters given to file systems (DriveLetterMap's text), kept across runs.
    std::string driveLetters;
};

// Where the settings live: $XDG_CONFIG_HOME/Quillmoor/Orvanex.reg (~/.config when unset).
std::filesystem::path settingsFilePath(
    const std::function<const char*(const char*)>& getenv = nullptr);

// Reads every key in the load order; a value of the wrong type or size leaves its field
// at the default. `startFolder` gives the catalog root default.
Settings loadSettings(const RegFile& store, const std::filesystem::path& startFolder);
// The default of the import name at `index` (0-35): "Marque 1" ... "Groupe 37".
std::string importDefault(size_t index);
// Creates every key, then writes every value of every key.
void saveSettings(const Settings& settings, RegFile& store);

// The largest settings file read. Ours holds a few kilobytes; a larger file was not
// written by us, and reading it whole (or a link to an endless device) would cost memory
// in proportion.
inline constexpr uint64_t kMaxSettingsFileSize = 1 << 20;

// The text of a settings file, read with that bound.
struct SettingsText {
    enum class Status { Missing, Read, Refused };
    Status status = Status::Missing;
    std::string text;
    // Refused: why, for the user ("not a regular file", "larger than 1 MB", the system's
    // words for a file it does not let us read).
    std::string why;
};
// Opens the file as every file of ours is opened (no FIFO or device is waited on).
SettingsText readSettingsText(const std::filesystem::path& file);
// The bytes of any source, refused past kMaxSettingsFileSize: what the file's reading and
// the fuzzer share.
SettingsText readSettingsText(ByteSource& source);

// The settings of the file; a file missing or refused gives the values of an empty store.
Settings loadSettingsFile(const std::filesystem::path& file,
                          const std::filesystem::path& startFolder);
// Written through a temporary file renamed into place; false (with the reason) on failure.
// A file that is there but refused (see readSettingsText) is never written over: the
// values it holds could not be kept.
bool saveSettingsFile(const Settings& settings, const std::filesystem::path& file,
                      std::string* error = nullptr);

// What a program finds when it opens the settings file at its start.
struct SettingsStart {
    Settings settings;
    // There was no settings file (or an empty one): the initial values were written.
    bool firstStart = false;
    // A file that was not a settings file at all, kept under this name ("Orvanex.reg.bad"
    // beside it) before the initial values took its place; empty when there was none.
    std::filesystem::path setAside;
    // Why the initial file could not be written; its values are used all the same.
    std::string error;
    // A file that is there but was not read (readSettingsText refused it): why. It is left
    // as it is and no save writes over it; the initial values are used meanwhile.
    std::string refused;
};

// The settings a program starts with. A first start writes the values an installer would
// (tool bar, information bar and status bar shown, ZIP contents and program versions
// catalogued); a file that does not begin as a registry export is set aside rather than
// overwritten by the next save; a file refused by readSettingsText is left alone.
// Otherwise the file is loaded as `loadSettingsFile` does.
SettingsStart openSettingsFile(const std::filesystem::path& file,
                               const std::filesystem::path& startFolder);
// The values of a first start, in the settings store's syntax.
RegFile initialSettings();
// Whether a file's text is a registry export at all (its first line), however many of its
// lines are understood.
bool isSettingsText(std::string_view text);

// The key path of the settings in the store.
inline constexpr std::string_view kSettingsRoot = "HKEY_CURRENT_USER\\Software\\Quillmoor\\Orvanex";

}  // namespace orvanex
