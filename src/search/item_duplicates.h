// The duplicates of one element: a file search whose criteria are made from the element,
// and the one-element duplicates file (".ovi").
//
//   item info (300 bytes; "BE" as the item record stores it, "LE" native):
//     0 length:BE16  2 kind:u8  3 state:u8  4 zero:u8  5 flags:u8  6 version:BE16
//     8 volumeId:LE32  12 itemKey:LE32  16 commentNumber:LE32  20 size:BE32
//     24 freeSpace:LE32  28 count (LE 1 for applications and documents, else BE)
//     32 typeCode:LE32 (first character in the high byte)  36 creator:BE32
//     40 created:BE16  42 modified:BE16  44 name:PString, zero-filled to 300
//   ovi := itemInfo(300) items                (items as in saved_file_parts.h)
// Written into files byte for byte: never move a field.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalog/volume_reader.h"
#include "search/file_search_criteria.h"
#include "search/file_search_job.h"
#include "search/found_item.h"
#include "search/saved_file_parts.h"

namespace orvanex {

inline constexpr std::string_view kItemDuplicatesTitle = "Recherche des doublons de %s";
inline constexpr std::string_view kItemDuplicatesHeader = "Recherche des doublons de :";
inline constexpr std::string_view kSavedItemDuplicatesName = "Doublons d'un élément.ovi";
inline constexpr std::string_view kSavedItemDuplicatesFilter =
    "Doublons d'un élément (*.ovi)|*.ovi||";
inline constexpr std::string_view kSavedItemDuplicatesExtension = "OVI";

inline constexpr size_t kItemInfoBlockSize = 300;
std::array<uint8_t, kItemInfoBlockSize> encodeItemInfoBlock(const ItemInfo& info);
// None unless the bytes are the block of an item inside a volume: a known kind, its name
// within its record's length, the zero bytes zero.
std::optional<ItemInfo> decodeItemInfoBlock(const uint8_t* block);

// The window's title for the element (stored text): its name lower-cased, first letter up.
std::string itemDuplicatesTitle(const ItemInfo& element);

// The criteria that find the element's copies: its exact name, and for a file with a
// type code that code, its modification day and its size in KB; the whole catalog.
FileSearchCriteria duplicateCriteriaFor(const ItemInfo& element);

struct ItemDuplicates {
    ItemResultList results;
    bool limitReached = false;
    std::vector<uint32_t> unreadVolumes;
};
// Runs the file search with the element's criteria in place of `current`, which is put
// back afterwards, whatever happens. Only an item inside a volume has duplicates: for
// anything else nothing runs.
ItemDuplicates findDuplicatesOf(FileSearchCriteria& current, const ItemInfo& element,
                                Catalog& catalog, const MarkStore* marks, bool searchMasked,
                                FileSearchProgress* progress = nullptr);

struct SavedItemDuplicatesLoad {
    SavedSearchStatus status = SavedSearchStatus::CannotOpen;
    std::string error;
    ItemInfo element;
    std::vector<FoundItem> results;
};
std::vector<uint8_t> encodeSavedItemDuplicates(const ItemInfo& element,
                                               const std::vector<FoundItem>& results);
SavedItemDuplicatesLoad decodeSavedItemDuplicates(std::span<const uint8_t> bytes);
SavedItemDuplicatesLoad loadSavedItemDuplicates(const std::filesystem::path& file);
bool saveSavedItemDuplicates(const std::filesystem::path& file, const ItemInfo& element,
                             const std::vector<FoundItem>& results, std::string* error = nullptr);

}  // namespace orvanex
