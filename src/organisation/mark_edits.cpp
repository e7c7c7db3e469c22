/*
 * Applies the rules for editing marks on top of MarkStore: each edit first checks that the marks
 * it names exist, then that no sibling under the target parent has the same name without regard to
 * case, and only then changes the store. Renames and moves go through replace or setParent, which
 * post nothing, so they announce the change themselves. findMark turns typed text into an
 * identifier, either directly or by walking "/" names down from the top; markPath builds the
 * reverse.
 */
#include "organisation/mark_edits.h"

#include <algorithm>
#include <cstdlib>

#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// The mark `name` among the children of `parent`, other than `self`.
bool siblingNamed(const MarkStore& store, std::string_view name, int32_t parent, int32_t self) {
    // `self` keeps the mark being renamed or moved from clashing with itself; addMark passes 0,
    // and create never hands out identifier 0.
    for (const int32_t id : store.children(parent))
        if (id != self && sameNameIgnoringCase(store.record(store.indexOf(id))->name.view(), name))
            return true;
    return false;
}

// Keeps at most the first 255 bytes: a 300-byte name loses its last 45 before both the clash check
// and storage.
std::string_view cut(std::string_view name) {
    return name.substr(0, 255);
}

}  // namespace

MarkEditStatus addMark(MarkStore& store, std::string_view name, int32_t parent,
                       MarkRecord* created) {
    // Parent 0 is the top and always exists; any other parent must be a stored mark.
    if (parent != 0 && store.indexOf(parent) == 0) return MarkEditStatus::UnknownMark;
    // newChildName already picks a name no sibling has, so the clash check below can only fail for
    // a name the caller gave.
    const std::string chosen = name.empty() ? store.newChildName(parent) : std::string(cut(name));
    if (siblingNamed(store, chosen, parent, 0)) return MarkEditStatus::NameClash;
    const MarkRecord r = store.create(chosen, parent);
    if (created) *created = r;
    return MarkEditStatus::Done;
}

MarkEditStatus renameMark(MarkStore& store, int32_t id, std::string_view name) {
    const int32_t index = store.indexOf(id);
    if (index == 0) return MarkEditStatus::UnknownMark;
    // A copy of the whole record; only its name changes before it is written back in place.
    MarkRecord r = *store.record(index);
    // The mark itself is no clash: confirming its name, or changing only its case, is
    // what the user asked for.
    if (siblingNamed(store, cut(name), r.parent, id)) return MarkEditStatus::NameClash;
    r.name = PString(cut(name));
    store.replace(index, r);
    store.announce(kMarkRenamed, id, 0);
    return MarkEditStatus::Done;
}

MarkEditStatus moveMark(MarkStore& store, int32_t id, int32_t parent) {
    const int32_t index = store.indexOf(id);
    if (index == 0 || (parent != 0 && store.indexOf(parent) == 0))
        return MarkEditStatus::UnknownMark;
    // Refuses a target parent that is the mark itself or lies below it, which would detach the
    // subtree into a circle.
    if (store.isAncestorOrSelf(id, parent) && parent != 0) return MarkEditStatus::IntoOwnSubtree;
    const MarkRecord r = *store.record(index);
    // Already under that parent: nothing is written and nothing announced.
    if (r.parent == parent) return MarkEditStatus::Done;
    if (siblingNamed(store, r.name.view(), parent, id)) return MarkEditStatus::NameClash;
    store.setParent(index, parent);
    // The mark and every mark below it, as the editor re-creates each of them.
    std::vector<int32_t> pending = {id};
    // Breadth-first, each parent announced before its children; the bound on the number of marks
    // stops the walk if the parents form a circle.
    for (size_t i = 0; i < pending.size() && int32_t(i) <= store.count(); ++i) {
        store.announce(kMarkMoved, pending[i], 0);
        for (const int32_t child : store.children(pending[i])) pending.push_back(child);
    }
    return MarkEditStatus::Done;
}

int32_t findMark(const MarkStore& store, std::string_view wanted) {
    if (wanted.empty()) return 0;
    const std::string text(wanted);
    char* end = nullptr;
    const long id = std::strtol(text.c_str(), &end, 10);
    // Only text that is wholly a number naming an existing mark is taken as an identifier; "12a",
    // or a number no mark has, falls through to the name walk.
    if (*end == '\0' && id != 0 && store.indexOf(int32_t(id)) != 0) return int32_t(id);
    int32_t parent = 0;
    // For "A/b": "A" is looked up under the top, then "b" under A's identifier; any name not found
    // ends the search with 0.
    for (size_t start = 0; start <= text.size();) {
        size_t stop = text.find('/', start);
        if (stop == std::string::npos) stop = text.size();
        // Each name converted on its own, as each is stored on its own.
        const std::string name = toStoredText(std::string_view(text).substr(start, stop - start));
        start = stop + 1;
        const int32_t index = store.indexOf(name, parent);
        if (index == 0) return 0;
        parent = store.record(index)->id;
        if (stop == text.size()) break;
    }
    return parent;
}

std::string markPath(const MarkStore& store, int32_t id) {
    std::vector<std::string> names;
    // Collects names from the mark up to the top, bounded by the number of marks, then joins them
    // in reverse.
    for (int32_t i = store.indexOf(id); i != 0 && int32_t(names.size()) <= store.count();
         i = store.indexOf(store.record(i)->parent))
        names.push_back(store.record(i)->name.str());
    std::string path;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (path.empty() ? "" : "/") + *it;
    return path;
}

}  // namespace orvanex
