// The information palette's texts (the information bar's, with the number of files, the
// marks and the comment) and the volume information dialog's summary of one volume.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "browser/element_display.h"
#include "catalog/catalog.h"
#include "organisation/marks.h"

namespace orvanex {

struct PaletteTexts : InfoBarTexts {
    std::string files;    // "12 fichiers"; empty for applications and documents
    std::string marks;    // the mark names joined by " - "
    std::string comment;  // "\n" line breaks
};

// `info` null: no current element ("Aucune sélection", the rest empty). `storedComment`
// is the element's comment as read (a Mac OS Roman volume's already mapped).
PaletteTexts paletteTexts(const ItemInfo* info, const VolumeRecord* volume,
                          const MarkStore& marks, const std::string& storedComment);
// "1 fichier", "0 fichier", "2 fichiers", "1 234 fichiers".
std::string filesText(uint32_t count);

// Dialog 113 "Informations": every value as the dialog shows it, counts as numbers.
struct VolumeInformation {
    std::string label, renamed, category;  // UTF-8; category "aucune" at the catalog root
    uint64_t size = 0, free = 0, used = 0;  // bytes
    std::string modified = "na";            // never known
    uint32_t total = 0;                     // archives, documents and applications
    uint32_t folders = 0;
    uint32_t archives = 0;  // archives and the entries listed inside them
    uint32_t levels = 0;    // the deepest level of the records
    uint32_t applications = 0, texts = 0, pictures = 0;
};

// The counts come from one walk over the volume's records; `reader` null (a volume without
// items) counts nothing.
VolumeInformation volumeInformation(const VolumeDescriptor& volume,
                                    const std::filesystem::path& catalogRoot,
                                    VolumeReader* reader);

}  // namespace orvanex
