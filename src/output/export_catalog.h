// The catalog as a tab-separated text file: the list of volumes, or the items of the
// volumes of a category, of one volume or of one folder, one line each, with a choice of
// fields after each name. Lines end with CR LF; names go out as stored (Windows-1252, a
// marked name with its marker) or, on request, converted to UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalog/io.h"
#include "catalog/settings.h"

namespace orvanex {

class Catalog;

// What the export dialog chooses, kept in the settings under "\Export" (OutputSettings holds
// it there value by value; the names here are the export's own).
struct ExportSettings {
    // These values are stored in the settings: never renumber them.
    enum Mode : int32_t { kVolumeList = 0, kCategory = 1, kVolume = 2, kFolder = 3 };

    int32_t mode = kVolumeList;
    uint8_t withApplications = 0;
    uint8_t withArchives = 0;
    uint8_t withDocuments = 0;
    uint8_t withFolders = 0;
    uint8_t fieldVolume = 0;
    uint8_t fieldSize = 0;
    uint8_t fieldVersion = 0;
    uint8_t fieldModified = 0;
    uint8_t fieldCreated = 0;
    uint8_t fieldType = 0;
    uint8_t fieldLevel = 0;
    uint8_t fieldPath = 0;
    uint8_t noSubLevels = 0;
    uint8_t showLevel = 0;
    uint8_t withoutCategory = 0;
    int32_t folderKey = 0;
    int32_t folderLevel = 0;
    int32_t volumeId = 0;
    std::string categoryPath;  // stored text (Windows-1252 or marked), at most 260 bytes

    bool operator==(const ExportSettings&) const = default;
};

ExportSettings exportSettingsFrom(const OutputSettings& stored);
OutputSettings toOutputSettings(const ExportSettings& settings);

enum class ExportEncoding { Windows1252, Utf8 };

// A volume of the export whose file could not be read: its line was written, its items
// were not.
struct ExportProblem {
    int32_t volumeId = 0;
    std::string name;  // the volume name, stored text
};

struct ExportReport {
    int32_t volumes = 0;  // volume lines written
    uint64_t items = 0;   // item lines written
    uint64_t bytes = 0;
    std::vector<ExportProblem> unreadable;
    bool written = false;  // every byte reached the sink (and the file is in place)
    std::string error;     // why not, for the user
};

// Called between records so that a window can keep itself alive; it may do nothing.
using ExportPump = std::function<void()>;

// Writes the part of the catalog the settings choose into `sink`.
ExportReport ExportCatalog(Catalog& catalog, const ExportSettings& settings, ByteSink& sink,
                           ExportEncoding encoding = ExportEncoding::Windows1252,
                           const ExportPump& pump = nullptr);

// The same into a file, through a temporary file renamed into place: a failed export
// leaves whatever the file held before.
ExportReport exportCatalogToFile(Catalog& catalog, const ExportSettings& settings,
                                 const std::filesystem::path& file,
                                 ExportEncoding encoding = ExportEncoding::Windows1252,
                                 const ExportPump& pump = nullptr);

// The volumes of the catalog a mode-1 export takes, by position: the volumes of the
// category or inside it (or, with `withoutCategory`, exactly of it), never those of a
// sibling whose path merely starts with the same text.
bool exportTakesVolume(const Catalog& catalog, const ExportSettings& settings, int32_t position);

}  // namespace orvanex
