// The import of another catalog folder: volume files of earlier formats converted record by
// record, current ones copied, their marks brought into the open catalog's marks, every
// volume landing below the catalog root's "Import" folder.
//
// How a window drives it:
//   on the window's thread  begin(folder)        what the folder holds, or why it is refused
//                           configureMarks(...)  when the sheet was accepted (earlier formats)
//                           mergeMarksFile(...)  current formats: the source marks file
//   on a worker             run(observer, stop)  converts and copies; the observer hears of
//                                                the progress and is asked the presence
//                                                question (a blocking call of the window)
//   on the window's thread  reload the catalog from disk.
// While run() works, only the worker touches the catalog, its marks and this object.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output/import_formats.h"

namespace orvanex {

class Catalog;
class MarkStore;
class ThumbnailStores;

// The 36 names of the earlier formats' marks (0-7), picture types (8-14) and groups
// (15-35), as the settings keep them under "\Import".
using ImportNames = std::array<std::string, 36>;

// The open catalog's mark of each import name; 0 adds no link.
struct ImportMarkTable {
    std::array<int32_t, 36> ids{};
};

// Marks of a source marks file and the marks of the open catalog they became.
class MarkIdMap {
  public:
    void clear() { pairs_.clear(); }
    void add(int32_t source, int32_t target) { pairs_.emplace_back(source, target); }
    // The first pair of the identifier.
    std::optional<int32_t> find(int32_t source) const;
    size_t size() const { return pairs_.size(); }

  private:
    std::vector<std::pair<int32_t, int32_t>> pairs_;
};

// The mark of `name` under `parent` (names compared without regard to case), created when
// missing; `created` counts the creations.
int32_t findOrCreateMark(MarkStore& marks, std::string_view name, int32_t parent, int& created);
// Brings every mark of `source` into `target` (looked up by name at any level, else created
// under its imported parent), filling `map`. The names of the imported marks are emptied in
// `source`. Returns the number of marks created.
int mergeMarks(MarkStore& target, MarkStore& source, MarkIdMap& map);

// What the chosen folder holds.
struct ImportSurvey {
    // The first deciding file, walking the folder in order: 4 for a marks file or a current
    // volume file, 2 or 3 for an earlier one; 0 when nothing decides.
    int kind = 0;
    bool earlier = false;             // a volume file of format 2, 3 or "OV25" lies anywhere below
    bool format3 = false;             // one of format 3 or "OV25" (its sheet has the second page)
    bool current = false;             // a current volume file or a marks file lies anywhere below
    std::filesystem::path marksFile;  // the folder's own "Orvanex.mark", when it has one
    int32_t sources = 0;              // volume files of a known format ("*.img" left out)
    // Why the folder cannot be imported (in French, for the user); empty when it can.
    std::string refusal;
    // The sheet is shown for earlier formats, the marks merged for current ones: both when
    // the folder mixes them.
    bool needsSheet() const { return earlier; }
    bool needsMarksMerge() const { return current; }
};

// The progress dialog's counters and bars (0 to 100) of the volume being imported.
struct ImportCounters {
    int32_t files = 0;
    int32_t folders = 0;
    int32_t pictures = 0;
    int32_t volumeBar = 0;
    int32_t picturesBar = 0;
    int32_t baseBar = 0;
};

// What the worker tells the window. Every call comes from the worker's thread.
class ImportObserver {
  public:
    virtual ~ImportObserver() = default;
    // "Volume :" of the volume now imported (stored text, as the list would show it).
    virtual void volumeStarted(std::string_view /*name*/) {}
    virtual void progress(const ImportCounters& /*counters*/) {}
    // The presence question (caption "Importation...", Yes and No): true for Yes. The
    // window answers from its own thread while the worker waits; a Stop pressed meanwhile
    // must end the wait with No, never wait for the worker.
    virtual bool askReplace(const std::string& question) = 0;
};

enum class ImportStatus { Imported, Incomplete, Skipped, Refused, Stopped };
const char* importStatusText(ImportStatus status);  // "imported", "incomplete", ...

struct ImportedVolume {
    std::filesystem::path source;
    SourceFormat format = SourceFormat::None;
    std::string magic;  // the source's four first bytes: "CD30", "OV25", "OX40" ...
    int32_t id = 0;
    std::string name;  // stored text
    uint8_t origin = vf::kOriginOwn;
    std::filesystem::path file;      // the new volume file; empty when none was written
    std::filesystem::path category;  // its category folder
    ImportStatus status = ImportStatus::Imported;
    std::string error;  // why it is incomplete or refused
    int32_t records = 0;
    int32_t comments = 0;
    int32_t links = 0;
    int32_t pictures = 0;
};

struct ImportReport {
    int kind = 0;
    bool refused = false;  // the folder itself (ImportSurvey::refusal)
    bool noFiles = false;  // "Aucun fichier à importer"
    bool stopped = false;
    std::vector<ImportedVolume> volumes;
    int marksCreated = 0;
    std::vector<std::string> errors;
};

inline constexpr std::string_view kImportCaption = "Importation...";
inline constexpr std::string_view kNothingToImport = "Aucun fichier à importer";
inline constexpr std::string_view kImportFolderRefused =
    "Le dossier choisi contient le catalogue ouvert ou en fait partie.";
inline constexpr std::string_view kImportFolderName = "Import";
// The presence question for the catalogued volume named `name` (stored text).
std::string presenceQuestion(std::string_view name);

class CatalogImport {
  public:
    // `thumbnails`, when given, lists the stores the import writes (else the next catalog
    // load finds them).
    CatalogImport(Catalog& catalog, MarkStore& marks, ThumbnailStores* thumbnails = nullptr);

    // A new import of `folder`: the mark table and the pairs of an earlier import are
    // forgotten. A folder that holds the catalog root or lies inside it is refused:
    // replacing a volume would delete the very file being read.
    ImportSurvey begin(const std::filesystem::path& folder);
    // The configuration sheet was accepted: "Version 3" and the marks of the names under it
    // (the eight marks, or all 36 names for format 3) are found or created.
    void configureMarks(const ImportNames& names, bool withTypesAndGroups);
    // Current-format sources: loads `file` (the folder's marks file or one chosen) as a
    // second store and merges its marks. False when it cannot be loaded: nothing merged.
    bool mergeMarksFile(const std::filesystem::path& file);

    // The worker's part. `stop` is read before each file and each record.
    ImportReport run(ImportObserver& observer, const std::atomic<int32_t>& stop);

    const ImportMarkTable& markTable() const { return table_; }
    const MarkIdMap& markIdMap() const { return idMap_; }

  private:
    struct Source {
        std::filesystem::path path;
        std::filesystem::path relative;  // its folder, relative to the chosen one
    };
    std::vector<Source> listSources() const;
    static std::filesystem::path importFolder(const Source& source);
    ImportedVolume importEarlier(const Source& source, std::span<const uint8_t> bytes,
                                 SourceFormat format, ImportObserver& observer,
                                 const std::atomic<int32_t>& stop, ImportCounters& counters);
    ImportedVolume importCurrent(const Source& source, std::span<const uint8_t> bytes,
                                 ImportObserver& observer, const std::atomic<int32_t>& stop,
                                 ImportCounters& counters);
    bool askPresence(int32_t id, ImportObserver& observer, const std::atomic<int32_t>& stop,
                     ImportedVolume& volume);
    std::optional<std::filesystem::path> destination(const Source& source,
                                                     std::string_view category,
                                                     ImportedVolume& volume);
    void install(ImportedVolume& volume, const VolumeRecord& record, bool replacing);

    Catalog& catalog_;
    MarkStore& marks_;
    ThumbnailStores* thumbnails_;
    std::filesystem::path folder_;
    ImportSurvey survey_;
    ImportMarkTable table_;
    MarkIdMap idMap_;
    std::unique_ptr<MarkStore> sourceMarks_;
    int marksCreated_ = 0;
};

}  // namespace orvanex
