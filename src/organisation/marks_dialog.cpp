/*
 * Builds the lines of the marks dialog for a selection of pairs and writes the user's ticks back
 * as links. The constructor counts, from one pass over the links, how many pairs carry each mark,
 * gives every line a tri-state start, and orders the lines by their path from the top so each mark
 * follows its parent. toggle cycles a line's state, and apply adds or removes links only where a
 * line's state calls for it.
 */
#include "organisation/marks_dialog.h"

#include <algorithm>
#include <map>
#include <set>

#include "catalog/text_codec.h"

namespace orvanex {

namespace {

// The names from the top down to the mark; bounded by the number of marks.
std::vector<std::string> pathOf(const MarkStore& store, int32_t id) {
    std::vector<std::string> names;
    for (int32_t i = store.indexOf(id); i != 0 && int32_t(names.size()) <= store.count();
         i = store.indexOf(store.record(i)->parent))
        names.push_back(store.record(i)->name.str());
    std::reverse(names.begin(), names.end());
    return names;
}

// Component by component without regard to case, so that each mark follows its parent.
bool pathBefore(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    // A shorter path that is a prefix of the other comes first: ["A"] sorts before ["A", "b"].
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (const int c = compareMarkedNames(a[i], b[i]); c != 0) return c < 0;
    return a.size() < b.size();
}

}  // namespace

MarksDialogModel::MarksDialogModel(const MarkStore& store, Selection pairs,
                                   std::atomic<int32_t>* editing)
    : hold_(editing), pairs_(std::move(pairs)) {
    // How many pairs carry each mark, from one pass over the links.
    const std::set<ItemPair> wanted(pairs_.begin(), pairs_.end());
    std::map<int32_t, size_t> carried;
    for (const MarkLink& l : store.links())
        if (wanted.count({l.volume, l.itemKey})) ++carried[l.mark];
    std::vector<std::pair<std::vector<std::string>, MarkLine>> sorted;
    for (int32_t i = 1; i <= store.count(); ++i) {
        const MarkRecord r = *store.record(i);
        MarkLine line;
        line.id = r.id;
        line.name = r.name.str();
        std::vector<std::string> path = pathOf(store, r.id);
        line.indent = std::max(0, int(path.size()) - 1);
        const size_t n = carried.count(r.id) ? carried[r.id] : 0;
        // With three pairs: carried by none is Clear, by all three Checked, by one or two
        // Indeterminate.
        line.start = n == 0                ? CheckState::Clear
                     : n == wanted.size() ? CheckState::Checked
                                           : CheckState::Indeterminate;
        line.state = line.start;
        sorted.emplace_back(std::move(path), line);
    }
    // Stable, so marks whose paths compare equal keep their list order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return pathBefore(a.first, b.first); });
    for (auto& [path, line] : sorted) lines_.push_back(line);
}

int MarksDialogModel::firstSelected() const {
    // The first line whose mark was on at least one pair when the dialog opened; -1 when there is
    // none.
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].start != CheckState::Clear) return int(i);
    return -1;
}

void MarksDialogModel::toggle(size_t i) {
    if (i >= lines_.size()) return;
    MarkLine& l = lines_[i];
    // Clear goes to Checked; Checked goes back to Indeterminate only for a line that started
    // mixed, else to Clear; Indeterminate goes to Clear.
    switch (l.state) {
        case CheckState::Clear: l.state = CheckState::Checked; break;
        case CheckState::Checked:
            l.state = l.start == CheckState::Indeterminate ? CheckState::Indeterminate
                                                          : CheckState::Clear;
            break;
        case CheckState::Indeterminate: l.state = CheckState::Clear; break;
    }
}

void MarksDialogModel::setState(size_t i, CheckState state) {
    if (i < lines_.size()) lines_[i].state = state;
}

void MarksDialogModel::apply(MarkStore& store) const {
    for (const MarkLine& l : lines_) {
        if (l.state == CheckState::Checked) {
            // addLink skips pairs that already carry the mark.
            for (const auto& [volume, key] : pairs_) store.addLink(volume, key, l.id);
        } else if (l.state == CheckState::Clear && l.start != CheckState::Clear) {
            for (const auto& [volume, key] : pairs_) store.removeLink(volume, key, l.id);
        }
    }
}

bool MarksDialogModel::anyChecked() const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const MarkLine& l) { return l.state == CheckState::Checked; });
}

}  // namespace orvanex
