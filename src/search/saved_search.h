// Saved file searches (".ovf"): the criteria and their results, little-endian throughout.
//
//   ovf      := H:u16 block(554) comment(H-554) marks results
//   comment  := the comment text and its zero; nothing when H = 554 (no comment criterion)
//   marks    := 4m:u32 id:u32 * m                       (no list: a count of 0)
//   results  := 4r:u32 offset:u32 * r D:u32 foundItem * (D bytes, offsets from their start)
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "search/file_search_criteria.h"
#include "search/found_item.h"
#include "search/saved_file_parts.h"

namespace orvanex {

inline constexpr std::string_view kSavedFileSearchName = "Résultat de recherche.ovf";
inline constexpr std::string_view kSavedFileSearchFilter = "Résultats de recherche (*.ovf)|*.ovf||";
inline constexpr std::string_view kSavedFileSearchExtension = "OVF";
inline constexpr std::string_view kExportFileName = "Résultat de recherche.txt";

struct SavedFileSearch {
    FileSearchCriteria criteria;
    std::vector<FoundItem> results;
};

// The bytes of a saved search: the results in the order given.
std::vector<uint8_t> encodeSavedFileSearch(const FileSearchCriteria& criteria,
                                           const std::vector<FoundItem>& results);

struct SavedSearchLoad {
    SavedSearchStatus status = SavedSearchStatus::CannotOpen;
    std::string error;  // one line, English, for the command line
    SavedFileSearch search;
};

// Checks the whole file (counts, offsets, each record's length = name + 35, nothing
// after the results) before taking anything from it: a damaged file gives nothing.
SavedSearchLoad decodeSavedFileSearch(std::span<const uint8_t> bytes);
SavedSearchLoad loadSavedFileSearch(const std::filesystem::path& file);
// Written to a temporary file renamed into place; false with the reason in `error`.
bool saveSavedFileSearch(const std::filesystem::path& file, const FileSearchCriteria& criteria,
                         const std::vector<FoundItem>& results, std::string* error = nullptr);

// The export: one text line per row shown, in the list's order. `utf8` writes the lines in
// UTF-8 instead of the stored bytes.
std::string exportText(const ItemResultList& list, const VolumeLookup& volumes, bool utf8);
bool writeExport(const std::filesystem::path& file, const ItemResultList& list,
                 const VolumeLookup& volumes, bool utf8, std::string* error = nullptr);

}  // namespace orvanex
