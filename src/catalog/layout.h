// Where a catalog lives and what its files are called.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace orvanex {

// File names are part of the catalog's layout on disk: never change them.
inline constexpr std::string_view kCatalogFolderName = "Volumes";
inline constexpr std::string_view kMarksFileName = "Orvanex.mark";
inline constexpr std::string_view kApplicationsFileName = "Orvanex.appli";
inline constexpr std::string_view kBookmarksFileName = "Orvanex.personal";
inline constexpr std::string_view kErrorMarkerName = "Orvanex.error";
inline constexpr std::string_view kVolumeFileExtension = ".cat";
inline constexpr std::string_view kThumbnailStoreExtension = ".img";
inline constexpr size_t kMaxVolumeFileName = 31;

// The start folder: $ORVANEX_HOME when set, else $XDG_DATA_HOME/Orvanex, else
// ~/.local/share/Orvanex. `getenv` is injectable for tests.
std::filesystem::path resolveStartFolder(
    const std::function<const char*(const char*)>& getenv = nullptr);
// The catalog root: the `CatalogPath` setting when set, else the start folder's "Volumes".
std::filesystem::path catalogRoot(const std::filesystem::path& startFolder,
                                  std::string_view catalogPathSetting);

struct FolderStatus {
    bool exists = false;
    bool writable = false;
    std::string error;  // why it is missing or read-only, for the user
};
// Creates the folder when missing and checks that files can be created in it. A start
// folder that cannot be written is still used for reading; whoever saves a file there
// reports the failure instead of losing the data silently.
FolderStatus prepareFolder(const std::filesystem::path& folder);

// The same folder written two ways ("/a/b/", "/a/./b"), without asking the file system.
bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b);

// Every regular file of a catalog folder is a candidate volume file except thumbnail
// stores (".img" in any case).
bool isCandidateVolumeFile(std::string_view fileName);
// Names ending in ".cat", in any case: the files meant as volume files.
bool hasVolumeFileExtension(std::string_view fileName);

// The name of a new volume file for drive `driveLetter` with `label` (stored text, empty
// when the volume has none): the label over "A_VL0001" with the drive letter first, then
// ".cat", numbered when `exists` says the name is taken. Labels are cut so that every
// name fits the 31 characters of the volume record. Returns "" only when every numbered
// name is taken.
std::string makeVolumeFileName(char driveLetter, std::string_view label,
                               const std::function<bool(std::string_view)>& exists);

// The last step of the naming rule, for a name that may be taken: "DATA0001.cat" stays
// when free, else becomes "DATA00011.cat", "DATA00012.cat" ... ("" when all are taken).
std::string uniqueVolumeFileName(std::string_view name,
                                 const std::function<bool(std::string_view)>& exists);

}  // namespace orvanex
