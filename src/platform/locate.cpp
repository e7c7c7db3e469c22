/*
 * Finds where a catalogued volume is mounted now and opens a catalogued item on it. openItem
 * builds the item's "L:\..." path with itemCatalogPath and hands it to openCatalogPath. That
 * function maps the path to a real file through Drives and opens it with a Launcher. When the file
 * is not there, locateVolume looks for the volume by label (the recorded drive, then the other
 * drives, then the dialog), the path's drive letter is replaced and one more attempt is made.
 * DesktopLauncher runs xdg-open and waits for its exit status, or starts a chosen program
 * detached.
 */
#include "platform/locate.h"

#include <spawn.h>
#include <sys/wait.h>

#include <system_error>

#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "platform/desktop_apps.h"

// Passed to posix_spawnp so the child gets this process's environment.
extern char** environ;
namespace fs = std::filesystem;

namespace orvanex {

namespace {

// The label to look for: the volume's, without the ".CAT" a label made from the file name
// carries.
std::string wantedLabel(const VolumeRecord& volume) {
    std::string label = volume.label().str();
    // "PHOTOS.CAT" or "photos.cat" gives "PHOTOS"; a label of three characters or fewer is kept
    // whole.
    if (label.size() >= 4 &&
        equalsIgnoreAsciiCase(std::string_view(label).substr(label.size() - 4), ".CAT"))
        label.resize(label.size() - 4);
    return label;
}

bool labelMatches(const Drive& d, const std::string& storedLabel) {
    // The drive's label is converted to stored text, so both sides compare in the catalog's
    // encoding.
    return sameNameIgnoringCase(toStoredText(d.label), storedLabel);
}

int recordedDrive(const VolumeRecord& volume) {
    const int n = volume.driveNumber();
    // Numbers outside 1 to 26 (A: to Z:) fall back to 3, C:.
    return n >= 1 && n <= 26 ? n : 3;
}

int spawnAndWait(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers stay valid while args lives, which covers the whole spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    // posix_spawnp searches PATH for argv[0]; a program that cannot be started gives -1.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    // A child killed by a signal also gives -1, never an exit status.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string locateDisplayName(const VolumeRecord& volume) {
    const std::string label = wantedLabel(volume);
    const std::string name = volume.name().str();
    // Decoded one by one: either may be marked and the other not.
    if (sameNameIgnoringCase(name, label)) return fromStoredText(label);
    // Name "Vacances" with label "VAC01" shows "Vacances (VAC01)".
    return fromStoredText(name) + " (" + fromStoredText(label) + ")";
}

std::optional<int> locateVolume(const VolumeRecord& volume, Drives& drives, LocateDialog* dialog) {
    const std::string label = wantedLabel(volume);
    const int recorded = recordedDrive(volume);
    const std::vector<Drive> present = drives.list();
    // The recorded drive is tried first, so a label shared by several drives resolves to the one
    // the volume was scanned from.
    for (const Drive& d : present)
        if (d.number() == recorded && labelMatches(d, label)) return recorded;
    // A volume recorded on C: or later is looked for from C: on, so A: and B: are skipped; one
    // recorded on A: or B: is looked for on every drive.
    const int first = recorded > 2 ? 3 : 1;
    for (const Drive& d : present)
        if (d.number() >= first && labelMatches(d, label)) return d.number();
    if (!dialog) return std::nullopt;
    // Asked again until the chosen drive holds the volume or the user gives up.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::optional<char> chosen =
            dialog->chooseDrive(locateDisplayName(volume), char('A' + recorded - 1), drives.list());
        if (!chosen) return std::nullopt;
        // A letter with no drive, or with a drive of another label, asks again.
        if (const auto d = drives.drive(*chosen); d && labelMatches(*d, label)) return d->number();
    }
    return std::nullopt;
}

LaunchResult DesktopLauncher::open(const fs::path& file) {
    std::error_code ec;
    // A missing file is reported as NotFound before xdg-open is started.
    if (!fs::exists(file, ec)) return LaunchResult::NotFound;
    // xdg-open says 0 when an application took the file; anything else means none would.
    return spawnAndWait({"xdg-open", file.string()}) == 0 ? LaunchResult::Opened
                                                          : LaunchResult::NoApplication;
}

bool DesktopLauncher::openWith(const fs::path& program, const fs::path& file) {
    // The result only says whether the program started, not what it did with the file.
    return startDetached({program.string(), file.string()});
}

std::string itemCatalogPath(VolumeReader& reader, int32_t itemKey) {
    // Same fallback to C: as recordedDrive.
    const int drive =
        reader.driveNumber() >= 1 && reader.driveNumber() <= 26 ? reader.driveNumber() : 3;
    std::string path = std::string(1, char('A' + drive - 1)) + ":";
    // A negative key stands for the volume itself: "C:\".
    if (itemKey < 0) return path + "\\";
    for (int32_t key : keyChain(reader, itemKey)) {
        ItemInfo info;
        // One unreadable key makes the whole path empty, which openCatalogPath then rejects as
        // NotFound.
        if (!reader.seek(key) || !decodeItemInfo(reader, info)) return {};
        path += "\\" + info.displayName();
        // What lies inside an archive exists only in it: the archive is what opens.
        if (isArchiveKind(info.kind())) break;
    }
    return path;
}

OpenResult openItem(Catalog& catalog, int32_t volumeId, int32_t itemKey, int application,
                    const Settings& settings, Drives& drives, Launcher& launcher,
                    UserPrompt& prompt, LocateDialog* dialog) {
    std::unique_ptr<VolumeReader> reader = catalog.openVolume(volumeId);
    if (!reader) return OpenResult::NotFound;
    return openCatalogPath(catalog, volumeId, itemCatalogPath(*reader, itemKey), application,
                           settings, drives, launcher, prompt, dialog);
}

OpenResult openCatalogPath(Catalog& catalog, int32_t volumeId, std::string path, int application,
                           const Settings& settings, Drives& drives, Launcher& launcher,
                           UserPrompt& prompt, LocateDialog* dialog) {
    const int32_t pos = catalog.findVolume(volumeId);
    // A position of 0 means the volume is not in the catalog. A path shorter than two characters,
    // such as the empty path itemCatalogPath returns on failure, has no drive letter to work with.
    if (!pos || path.size() < 2) return OpenResult::NotFound;

    // Returns none only when the path has no real file behind it, so the caller can retry on
    // another drive; once the file exists, every launch outcome is final.
    auto attempt = [&](const std::string& catalogPath) -> std::optional<OpenResult> {
        const std::optional<fs::path> real = drives.realPath(catalogPath);
        std::error_code ec;
        if (!real || !fs::exists(*real, ec)) return std::nullopt;
        if (application == kOpenWithChooser)
            return launcher.chooseAndOpen(*real) ? OpenResult::Opened : OpenResult::Cancelled;
        // Programs 0 to 3 come from the settings' "Ouvrir avec" list; any other number, such as
        // -1, falls through to the desktop's choice.
        if (application >= 0 && application < 4) {
            const fs::path program = fromStoredText(settings.openWith[size_t(application)]);
            return launcher.openWith(program, *real) ? OpenResult::Opened
                                                     : OpenResult::NoApplication;
        }
        // LaunchResult NotFound, a file gone between the check and the launch, also becomes
        // NoApplication.
        return launcher.open(*real) == LaunchResult::Opened ? OpenResult::Opened
                                                            : OpenResult::NoApplication;
    };
    if (const auto done = attempt(path)) return *done;
    // Not where it was scanned: the volume may sit in another drive now.
    const std::optional<int> drive = locateVolume(catalog.descriptor(pos).record, drives, dialog);
    // The user gave up in the dialog, or no dialog was given.
    if (!drive) return OpenResult::Cancelled;
    // "D:\Photos\a.jpg" for a volume now in drive 5 becomes "E:\Photos\a.jpg".
    path[0] = char('A' + *drive - 1);
    if (const auto done = attempt(path)) return *done;
    prompt.error("Impossible d'ouvrir l'élément sélectionné...",
                 "Le chemin d'accès de l'élément à ouvrir n'existe pas sur le volume.");
    return OpenResult::NotFound;
}

}  // namespace orvanex
