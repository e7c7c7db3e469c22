// The elements of a level and their seven sort orders: folders first, equal elements in
// their previous order. What the orders compare is read straight from the records, so a
// level of a million items is sorted without decoding any of them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "catalog/volume_reader.h"

namespace orvanex {

// Sort types as stored in the setting SortType: never renumber them.
enum SortType : int16_t {
    kSortName = 0,
    kSortDate = 1,
    kSortSize = 3,
    kSortType = 4,
    kSortEntry = 6,
    kSortFree = 7,
    kSortFiles = 9,
};

// One element of a level: all a level holds of it, however large the level. Items are
// added in file order, so their key is also the order they were added in.
struct LevelElement {
    int32_t key = 0;  // level 0: the volume identifier; other levels: the item key
};

// What the sort orders read of one element.
struct SortFields {
    bool folder = false;
    std::string_view name;   // the stored bytes, inside the record (or ItemInfo) they came from
    int64_t date = 0;        // modification time; 0 for volumes and folders
    uint64_t size = 0;       // in bytes
    int32_t typeCode = 0;    // volumes: the drive type; 0 for folders
    uint64_t freeSpace = 0;  // volumes only
    uint32_t files = 0;
    int64_t order = 0;  // the order the element was added in
};

SortFields sortFields(const ItemInfo& info, int64_t order);
// The fields of the reader's current record, as decodeItemInfo would give them, without
// copying its name. False when decodeItemInfo would fail: the fields are then those of an
// empty ItemInfo. `masked` tells whether the record is masked.
bool recordSortFields(const VolumeReader& reader, SortFields& out, bool* masked = nullptr);

using SortFieldsOf = std::function<SortFields(const LevelElement&)>;

// Puts a level's elements in the order of the sort type, equal ones keeping their order:
// the one order every list of a level uses (the browser's panes, the command line's ls).
void sortLevelElements(std::vector<LevelElement>& elements, int16_t sortType,
                       const SortFieldsOf& fields);
// Elements that are items of the reader's volume; the reader's cursor moves.
void sortLevelElements(std::vector<LevelElement>& elements, int16_t sortType, VolumeReader& reader);
// The direct contents of the folder (or archive) at `folderKey`, -1 for the volume's top,
// in the order of the sort type: every record that decodes, masked ones only when
// `withMasked`. Each record is read once, for the list and its sort keys together.
// `counted`, when given, learns how many records are to be read before they are.
std::vector<LevelElement> sortedChildren(VolumeReader& reader, int32_t folderKey, int16_t sortType,
                                         bool withMasked,
                                         const std::function<void(size_t)>& counted = {});

}  // namespace orvanex
