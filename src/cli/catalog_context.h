// What every catalog command of orvanex-cli shares: which catalog, its settings, its stores.
#pragma once

#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "catalog/settings.h"
#include "cli/commands.h"
#include "organisation/catalog_stores.h"
#include "pictures/thumbnail_store.h"
#include "platform/trash.h"

namespace orvanex {
class Drives;
class PictureScanRunner;
}  // namespace orvanex

namespace orvanex::cli {

// Questions on the terminal when there is one; without one the answer is no.
class TerminalPrompt final : public UserPrompt {
  public:
    bool ask(std::string_view title, std::string_view text) override;
    void error(std::string_view title, std::string_view text) override;
};

// The settings of a command, from the file of a first start when there was none; a file
// that was set aside is said on stderr.
Settings startSettings(const std::filesystem::path& startFolder);

// Says on stderr what became of a store file that did not load whole.
class TerminalStoreReporter final : public StoreReporter {
  public:
    void storeProblem(const StoreFile& file) override;
};

struct CatalogContext {
    std::filesystem::path startFolder;
    Settings settings;
    TerminalPrompt prompt;
    // A file the trash cannot take stays where it is, and the terminal is told why.
    DesktopTrash trash{[](const std::string& why) {
        std::cerr << "orvanex-cli: " << escapeControls(why) << "\n";
    }};
    Catalog catalog{prompt, trash};
    ThumbnailStores thumbnails{trash};  // follows `catalog` once it is opened
    TerminalStoreReporter storeReporter;
    CatalogStores stores{nullptr, &storeReporter};  // follows `catalog` once it is opened

    // The catalog of --catalog DIR, else of the settings (CatalogPath), else the start
    // folder's "Volumes" ($ORVANEX_HOME or ~/.local/share/Orvanex). Only the last is created
    // when missing; otherwise says why on stderr and sets `failure`.
    bool open(const std::string& catalogOption);
    // The exit code for a catalog that could not be opened: 1 when its folder is missing
    // (nothing was made), 2 when it is not a folder or cannot be read.
    int failure = kExitBadFile;
    // The volume named by its identifier or, without regard to case, its name; prints why
    // when there is none or more than one.
    std::optional<int32_t> findVolume(const std::string& text);
    // Opens the catalog and the volume named on the command line. Without a reader it has
    // said why on stderr, and `exitCode` is 1 (no such volume) or 2 (`failure` when the catalog
    // cannot be opened, 2 when the volume file is damaged, also when the load kept it out for being
    // cut short). A volume without items gives an empty reader.
    struct OpenedVolume {
        std::unique_ptr<VolumeReader> reader;
        int exitCode = 0;
    };
    OpenedVolume openVolumeNamed(const std::string& catalogOption, const std::string& volume);
    bool saveMarks();
    // The bookmarks and applications list, which only scans change.
    void loadSharedStores() { stores.loadShared(startFolder); }
    // False, having said why, when the marks file did not load whole.
    bool marksReadWhole() const;
    std::string categoryName(const std::filesystem::path& category) const;
    std::filesystem::path categoryPath(const std::string& name) const;
};

// The picture pass of the command line: on the context's catalog, its pictures found
// through `drives`, run in place (Ctrl+C stops it, keeping what it wrote).
std::unique_ptr<PictureScanRunner> makePictureRunner(CatalogContext& ctx, Drives& drives);

}  // namespace orvanex::cli
