// What the "Signets" bar and the organiser show of the bookmark store: the groups in the
// order of their full paths with their depth, and the bookmarks an entry of the bar's group
// box lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "organisation/bookmarks.h"

namespace orvanex {

// The first two entries of the bar's group box, before the groups' identifiers.
inline constexpr int32_t kAllBookmarks = -1;
inline constexpr int32_t kUngroupedBookmarks = 0;

struct GroupLine {
    int32_t id = 0;
    int32_t parent = 0;
    int depth = 0;     // 0 for a group at the top
    std::string name;  // stored text
};

// Every group, each followed by its sub-groups: the order of the full paths compared name
// by name without regard to case. A group whose parent is gone counts as one at the top.
std::vector<GroupLine> orderedGroups(const BookmarkStore& store);

// Whether the bar's entry (kAllBookmarks, kUngroupedBookmarks or a group identifier) lists
// the bookmark: a group lists its own bookmarks, not those of its sub-groups.
bool entryLists(int32_t entry, const Bookmark& bookmark);

// The indexes (from 1) of the bookmarks the entry lists, in the store's order.
std::vector<int32_t> bookmarksListed(const BookmarkStore& store, int32_t entry);

}  // namespace orvanex
