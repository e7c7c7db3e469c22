/*
 * Sets up what every catalog command shares: a terminal prompt, the settings read at start, the
 * chosen catalog loaded with its stores, and volume lookups by identifier or name. `open` must
 * come first. It resolves the start folder, reads the settings and picks the catalog root. It then
 * ties the mark stores and the thumbnail stores to the catalog before loading it.
 * `openVolumeNamed` calls `open` itself, then `findVolume`, then opens the volume's reader.
 * Failures are told on stderr after "orvanex-cli:", and the exit code is left in `failure` or
 * `exitCode`.
 */
#include "cli/catalog_context.h"

#include <unistd.h>

#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "cli/commands.h"
#include "organisation/marks.h"

namespace fs = std::filesystem;

namespace orvanex::cli {

// With stdin not a terminal (a pipe or a script), nothing is printed and the answer is no, so an
// unattended run never waits on getline.
bool TerminalPrompt::ask(std::string_view title, std::string_view text) {
    if (!::isatty(STDIN_FILENO)) return false;
    std::cerr << title << "\n" << text << " [o/N] " << std::flush;
    std::string answer;
    std::getline(std::cin, answer);
    // An empty answer (Enter alone, or end of input) is no. Only a first character of 'o', 'O' or
    // lowercase 'y' counts as yes.
    return !answer.empty() && (answer[0] == 'o' || answer[0] == 'O' || answer[0] == 'y');
}

void TerminalPrompt::error(std::string_view title, std::string_view text) {
    std::cerr << "orvanex-cli: " << title << ": " << text << "\n";
}

Settings startSettings(const fs::path& startFolder) {
    // Apart from the settings, openSettingsFile reports a file set aside (`setAside` not empty) or
    // a file refused (`refused` not empty). Each is told on stderr, and the settings it returns
    // are used either way.
    SettingsStart opened = openSettingsFile(settingsFilePath(), startFolder);
    if (!opened.setAside.empty())
        std::cerr << "orvanex-cli: the settings file could not be read; it was kept as "
                  << opened.setAside.string() << " and the initial settings written\n";
    if (!opened.refused.empty())
        std::cerr << "orvanex-cli: the settings file " << settingsFilePath().string()
                  << " was not read (" << opened.refused
                  << "); it is left as it is and the initial settings are used\n";
    return std::move(opened.settings);
}

bool CatalogContext::open(const std::string& catalogOption) {
    startFolder = resolveStartFolder();
    settings = startSettings(startFolder);
    // A non-empty --catalog wins over the stored CatalogPath, which is converted from stored text
    // first.
    const fs::path root = catalogOption.empty() ? fs::path(fromStoredText(settings.catalogPath))
                                                : fs::path(catalogOption);
    std::error_code ec;
    // Only the default catalog is made when missing: another one may be on a disk that is
    // not plugged in, and would be taken for an empty catalog.
    if (!fs::exists(root, ec) && !sameFolder(root, catalogRoot(startFolder, ""))) {
        std::cerr << "orvanex-cli: the catalog folder " << root.string()
                  << " does not exist (is its disk plugged in?); to start a new catalog there, "
                     "create the folder first\n";
        failure = kExitNotFound;
        return false;
    }
    // Only an existing folder or the default root reaches this point. When prepareFolder reports
    // that it does not exist, its error is printed and the code is 2.
    const FolderStatus status = prepareFolder(root);
    if (!status.exists) {
        std::cerr << "orvanex-cli: " << status.error << "\n";
        failure = kExitBadFile;
        return false;
    }
    // The stores and the thumbnail keeper are attached to the catalog before load(root) is called,
    // and load comes last.
    stores.follow(catalog);
    catalog.setStoreKeeper(&thumbnails);
    catalog.load(root);
    return true;
}

// A text of digits only that names an existing volume is taken as its identifier. Any other text
// is compared, case ignored, with every volume name. Example: "12" with no volume 12 falls through
// to the names, so a volume named "12" is still found.
std::optional<int32_t> CatalogContext::findVolume(const std::string& text) {
    char* end = nullptr;
    // The whole text must be digits (end at '\0'). An empty text is excluded apart, because end
    // would point at '\0' there too.
    const long id = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && catalog.findVolume(int32_t(id))) return int32_t(id);
    std::optional<int32_t> found;
    const std::string stored = toStoredText(text);
    // Positions run from 1 to volumeCount. The identifier comes from each descriptor and need not
    // equal its position.
    for (int32_t i = 1; i <= catalog.volumeCount(); ++i) {
        const VolumeDescriptor& d = catalog.descriptor(i);
        if (!sameNameIgnoringCase(d.record.name().view(), stored)) continue;
        // A second match ends the search with nothing found rather than the first match.
        if (found) {
            std::cerr << "orvanex-cli: several volumes are named " << text
                      << "; give the identifier instead\n";
            return std::nullopt;
        }
        found = d.id();
    }
    if (!found) std::cerr << "orvanex-cli: no volume " << text << " in " << catalog.root() << "\n";
    return found;
}

namespace {

// The same identifier-or-name test as findVolume, for one record and without any message. This
// lets openVolumeNamed test the loaded volumes and the problem records quietly.
bool names(const VolumeRecord& r, const std::string& text) {
    char* end = nullptr;
    const long id = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && r.identifier() == int32_t(id)) return true;
    return sameNameIgnoringCase(r.name().view(), toStoredText(text));
}

}  // namespace

CatalogContext::OpenedVolume CatalogContext::openVolumeNamed(const std::string& catalogOption,
                                                             const std::string& volume) {
    OpenedVolume opened;
    opened.exitCode = kExitBadFile;
    if (!open(catalogOption)) {
        opened.exitCode = failure;
        return opened;
    }
    // Silent first pass: does any loaded volume answer to the text?
    bool known = false;
    for (int32_t i = 1; i <= catalog.volumeCount() && !known; ++i)
        known = names(catalog.descriptor(i).record, volume);
    // A volume file cut short is not in the catalog, but it is the one the user means.
    if (!known)
        for (const CatalogProblem& p : catalog.problems())
            if (p.record && names(*p.record, volume)) {
                // The exit code stays 2 (set at the start): the volume exists but its file is
                // damaged.
                std::cerr << "orvanex-cli: " << escapeControls(p.path.string()) << ": " << p.error
                          << "\n";
                return opened;
            }
    // findVolume prints its own message, both for no match and for several; either way the code is
    // 1.
    const auto id = findVolume(volume);
    if (!id) {
        opened.exitCode = kExitNotFound;
        return opened;
    }
    VolumeReadResult why;
    opened.reader = catalog.openVolumeChecked(*id, why);
    // A volume file with no records becomes an empty reader, so a volume without items lists
    // nothing instead of failing.
    if (!opened.reader && why.status == VolumeReadStatus::EmptyRecords)
        opened.reader = std::make_unique<VolumeReader>();
    if (!opened.reader) {
        // The message names the volume file, found through the position that matches the
        // identifier.
        const std::string file = catalog.descriptor(catalog.findVolume(*id)).file().string();
        std::cerr << "orvanex-cli: " << escapeControls(file) << ": " << why.error << "\n";
        return opened;
    }
    // Only this path sets 0; every earlier return keeps 2 or the value it set.
    opened.exitCode = kExitOk;
    return opened;
}

bool CatalogContext::saveMarks() {
    if (stores.saveMarks()) return true;
    std::cerr << "orvanex-cli: cannot write the marks file in " << catalog.root() << "\n";
    return false;
}

bool CatalogContext::marksReadWhole() const {
    const StoreFile& file = stores.marksFile();
    // Any status other than Loaded counts as not whole: path and error are printed.
    if (file.status == StoreStatus::Loaded) return true;
    std::cerr << "orvanex-cli: " << file.path.string() << ": " << file.error << "\n";
    return false;
}

void TerminalStoreReporter::storeProblem(const StoreFile& file) {
    // Either the damaged file was kept aside and replaced, or it was left untouched and the
    // changes to it are dropped.
    if (!file.setAside.empty())
        std::cerr << "orvanex-cli: " << file.path.string() << " was damaged; it was kept as "
                  << file.setAside.string() << " and a new one written\n";
    else
        std::cerr << "orvanex-cli: " << file.path.string() << ": " << file.error
                  << "; it is left as it is and the changes to it are not saved\n";
}

std::string CatalogContext::categoryName(const fs::path& category) const {
    // The root itself has the empty name; any other category is relative to it. Example: root
    // /c/Volumes and /c/Volumes/Films/Old give "Films/Old".
    if (category == catalog.root()) return "";
    return category.lexically_relative(catalog.root()).string();
}

// Example: "../Films/./Old" gives root/Films/Old, and "/etc" gives root/etc, because relative_path
// drops the root part.
fs::path CatalogContext::categoryPath(const std::string& name) const {
    fs::path p = catalog.root();
    // Only names below the root: ".." and absolute parts never leave the catalog.
    for (const auto& part : fs::path(name).relative_path())
        if (part != ".." && part != "." && !part.empty()) p /= part;
    return p;
}

}  // namespace orvanex::cli
