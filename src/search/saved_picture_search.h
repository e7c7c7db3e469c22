// Saved picture searches (".ovi" of the picture search window): the criteria and the found
// pictures, little-endian throughout.
//
//   ovi      := H:u16 block(610) comment(H-610) marks results
//   comment  := the comment text and its zero; nothing when H = 610 (no comment criterion)
//   marks    := 4m:u32 id:u32 * m                       (no list: a count of 0)
//   results  := 4r:u32 offset:u32 * r D:u32 picture * r (D = 12r, offsets 12i from the data)
//   picture  := 12:u32 volumeId:u32 itemKey:i32
// The one-element duplicates file shares the extension (item_duplicates.h); it begins with
// a big-endian record length where this one has H, so every count is checked against the
// file and such a file is refused, never taken for criteria.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "search/picture_search.h"
#include "search/picture_search_criteria.h"
#include "search/saved_file_parts.h"

namespace orvanex {

inline constexpr std::string_view kSavedPictureSearchName = "Résultat de recherche.ovi";
inline constexpr std::string_view kSavedPictureSearchFilter =
    "Résultats de recherche (*.ovi)|*.ovi||";
inline constexpr std::string_view kSavedPictureSearchExtension = "OVI";

std::vector<uint8_t> encodeSavedPictureSearch(const PictureSearchCriteria& criteria,
                                              const std::vector<FoundPicture>& results);

struct SavedPictureSearchLoad {
    SavedSearchStatus status = SavedSearchStatus::CannotOpen;
    std::string error;  // one line, English, for the command line
    // The criteria part read whole: the window keeps these criteria even when the result
    // list that follows is damaged (and leaves its list as it was).
    bool criteriaRead = false;
    PictureSearchCriteria criteria;
    std::vector<FoundPicture> results;  // only when status is Ok
};

SavedPictureSearchLoad decodeSavedPictureSearch(std::span<const uint8_t> bytes);
SavedPictureSearchLoad loadSavedPictureSearch(const std::filesystem::path& file);
// Written to a temporary file renamed into place; false with the reason in `error`.
bool saveSavedPictureSearch(const std::filesystem::path& file,
                            const PictureSearchCriteria& criteria,
                            const std::vector<FoundPicture>& results, std::string* error = nullptr);

}  // namespace orvanex
