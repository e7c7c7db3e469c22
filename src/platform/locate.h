// Finding a catalogued volume among the mounted drives, and opening an item of it on the
// real volume with the desktop's application or a chosen program.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "catalog/settings.h"
#include "scanner/drives.h"

namespace orvanex {

// The "Volume indisponible..." dialog: asks for the volume to be inserted, or for a drive
// to be chosen in the list; none for "Annuler".
class LocateDialog {
  public:
    virtual ~LocateDialog() = default;
    virtual std::optional<char> chooseDrive(const std::string& displayName, char recordedLetter,
                                            const std::vector<Drive>& drives) = 0;
};

// The drive number (1 = A:) holding the volume, found by its label: the recorded drive
// first, then every drive, then by asking. None when the user gives up.
std::optional<int> locateVolume(const VolumeRecord& volume, Drives& drives, LocateDialog* dialog);

// The text the dialog shows: "name (label)" when they differ, else the label; UTF-8.
std::string locateDisplayName(const VolumeRecord& volume);

enum class LaunchResult { Opened, NotFound, NoApplication };

class Launcher {
  public:
    virtual ~Launcher() = default;
    // With the desktop's application for the file's type.
    virtual LaunchResult open(const std::filesystem::path& file) = 0;
    // With a chosen program, the path as its only argument (never through a shell).
    virtual bool openWith(const std::filesystem::path& program,
                          const std::filesystem::path& file) = 0;
    // Lets the user choose among the desktop's programs, then opens the file with it;
    // false when none was chosen or none could be started.
    virtual bool chooseAndOpen(const std::filesystem::path&) { return false; }
};

// xdg-open and direct program starts.
class DesktopLauncher final : public Launcher {
  public:
    LaunchResult open(const std::filesystem::path& file) override;
    bool openWith(const std::filesystem::path& program, const std::filesystem::path& file) override;
};

// "L:\folder\file" of an item: the drive letter it was scanned from and the names of its
// folders (stored text); for the volume itself "L:\"; for an entry of an archive, the
// archive's path.
std::string itemCatalogPath(VolumeReader& reader, int32_t itemKey);

enum class OpenResult { Opened, NotFound, NoApplication, Cancelled };

// The "Autre..." of the "Ouvrir avec" menu.
inline constexpr int kOpenWithChooser = 4;

// Opens the item (application -1: the desktop's choice; 0-3: the programs of the "Ouvrir
// avec" menu; kOpenWithChooser: the user chooses). A path not found makes it look for the
// volume on the other drives and try again; when it is still missing the user is told.
OpenResult openItem(Catalog& catalog, int32_t volumeId, int32_t itemKey, int application,
                    const Settings& settings, Drives& drives, Launcher& launcher,
                    UserPrompt& prompt, LocateDialog* dialog);

// The same with the item's path already known, as a browser holds it for its selection
// ("L:\folder\file", stopped at an archive).
OpenResult openCatalogPath(Catalog& catalog, int32_t volumeId, std::string path, int application,
                           const Settings& settings, Drives& drives, Launcher& launcher,
                           UserPrompt& prompt, LocateDialog* dialog);

}  // namespace orvanex
