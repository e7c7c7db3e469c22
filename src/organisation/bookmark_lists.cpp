/*
 * Builds the views of the bookmark store without changing it. orderedGroups decodes the groups,
 * files each one under its parent, sorts siblings with compareMarkedNames and walks the tree depth
 * first, so each line carries its depth. entryLists and bookmarksListed choose the bookmarks for
 * an entry of the bar. Records that fail to decode are skipped.
 */
#include "organisation/bookmark_lists.h"

#include <algorithm>
#include <map>
#include <set>

#include "catalog/text_codec.h"

namespace orvanex {

std::vector<GroupLine> orderedGroups(const BookmarkStore& store) {
    std::set<int32_t> ids;
    std::vector<BookmarkGroup> groups;
    for (int32_t i = 1; i <= store.groupCount(); ++i) {
        if (auto g = store.group(i)) {
            ids.insert(g->id);
            groups.push_back(std::move(*g));
        }
    }
    // Key 0 gathers the top level: a group that names itself, or an absent identifier, as its
    // parent lands here. So {id 4, parent 9} with no group 9 is listed at depth 0. The pointers
    // stay valid because groups is not changed after this point.
    std::map<int32_t, std::vector<const BookmarkGroup*>> children;
    for (const BookmarkGroup& g : groups)
        children[g.parent != g.id && ids.count(g.parent) ? g.parent : 0].push_back(&g);
    for (auto& [parent, list] : children)
        std::stable_sort(list.begin(), list.end(),
                         [](const BookmarkGroup* a, const BookmarkGroup* b) {
                             return compareMarkedNames(a->name.view(), b->name.view()) < 0;
                         });
    std::vector<GroupLine> lines;
    lines.reserve(groups.size());
    // A damaged file may hold a loop of parents: each group is listed once at most.
    std::set<int32_t> listed;
    const auto visit = [&](auto&& self, int32_t parent, int depth) -> void {
        const auto it = children.find(parent);
        if (it == children.end()) return;
        for (const BookmarkGroup* g : it->second) {
            if (!listed.insert(g->id).second) continue;
            lines.push_back({g->id, g->parent, depth, g->name.str()});
            self(self, g->id, depth + 1);
        }
    };
    visit(visit, 0, 0);
    // Groups that reach each other only through a parent loop are never met from 0. Each of them
    // is listed here at depth 0, in store order, with its unlisted children below it from depth 1.
    for (const BookmarkGroup& g : groups) {
        if (!listed.insert(g.id).second) continue;
        lines.push_back({g.id, g.parent, 0, g.name.str()});
        visit(visit, g.id, 1);
    }
    return lines;
}

bool entryLists(int32_t entry, const Bookmark& bookmark) {
    return entry == kAllBookmarks || bookmark.group == entry;
}

std::vector<int32_t> bookmarksListed(const BookmarkStore& store, int32_t entry) {
    std::vector<int32_t> listed;
    for (int32_t i = 1; i <= store.bookmarkCount(); ++i)
        if (const auto b = store.bookmark(i); b && entryLists(entry, *b)) listed.push_back(i);
    return listed;
}

}  // namespace orvanex
