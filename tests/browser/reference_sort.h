// The order the browser always gave a level, written plainly over decoded items: what the
// sort keys read from the records must reproduce exactly.
#pragma once

#include <algorithm>
#include <vector>

#include "browser/level_sort.h"

namespace orvanex::test {

// < 0 when a goes before b (`order`: the order of entry).
inline int referenceOrder(const ItemInfo& a, int32_t orderA, const ItemInfo& b, int32_t orderB,
                          int16_t sortType) {
    auto folder = [](const ItemInfo& i) { return i.kind() == kKindFolder; };
    auto undated = [&](const ItemInfo& i) { return i.kind() == kKindVolume || folder(i); };
    auto date = [&](const ItemInfo& i) { return undated(i) ? 0 : i.modifiedTime(); };
    auto code = [&](const ItemInfo& i) { return undated(i) ? 0 : int32_t(i.typeCode); };
    auto free = [](const ItemInfo& i) {
        return i.kind() == kKindVolume ? decodeStoredSize(i.freeSpace, i.flags & vf::kFlagSizeInKb)
                                       : 0;
    };
    if (folder(a) != folder(b)) return folder(a) ? -1 : 1;
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (sortType) {
        case kSortName: return ComparePString(a.name.view(), b.name.view());
        case kSortDate: return cmp(date(b), date(a));
        case kSortSize: return cmp(a.sizeBytes(), b.sizeBytes());
        case kSortType: return cmp(code(a), code(b));
        case kSortFree: return cmp(free(a), free(b));
        case kSortFiles: return cmp(a.count, b.count);
        default: return cmp(orderA, orderB);
    }
}

struct ReferenceElement {
    int32_t key = 0;
    int32_t order = 0;
    ItemInfo info;
};

// Equal elements keep the order they had.
inline void referenceSort(std::vector<ReferenceElement>& elements, int16_t sortType) {
    std::stable_sort(elements.begin(), elements.end(), [sortType](const auto& a, const auto& b) {
        return referenceOrder(a.info, a.order, b.info, b.order, sortType) < 0;
    });
}

inline std::vector<int32_t> keysOf(const std::vector<ReferenceElement>& elements) {
    std::vector<int32_t> keys;
    for (const ReferenceElement& e : elements) keys.push_back(e.key);
    return keys;
}

inline std::vector<int32_t> keysOf(const std::vector<LevelElement>& elements) {
    std::vector<int32_t> keys;
    for (const LevelElement& e : elements) keys.push_back(e.key);
    return keys;
}

// Each sort starts from the order the one before left, so the sequence also shows that
// equal elements keep their order.
inline constexpr int16_t kSortSequence[] = {
    kSortName, kSortDate, kSortSize, kSortType, kSortEntry, kSortFree,  kSortFiles,
    kSortName, kSortSize, kSortDate, kSortName, kSortType,  kSortFiles, kSortEntry};

}  // namespace orvanex::test
