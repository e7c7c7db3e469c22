// Dialog 164 "Modification des marques" without its window: one line per mark in the order
// of their full paths, each line's three-state start over the selection, and what OK does.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "organisation/annotations.h"
#include "organisation/marks.h"

namespace orvanex {

enum class CheckState { Clear, Checked, Indeterminate };

struct MarkLine {
    int32_t id = 0;
    std::string name;  // stored text
    int indent = 0;    // levels below the top (16 pixels each)
    CheckState start = CheckState::Clear;
    CheckState state = CheckState::Clear;
};

class MarksDialogModel {
  public:
    // The application is busy while the model exists.
    MarksDialogModel(const MarkStore& store, Selection pairs,
                     std::atomic<int32_t>* editing = nullptr);

    const std::vector<MarkLine>& lines() const { return lines_; }
    const Selection& pairs() const { return pairs_; }
    // The first line checked or indeterminate at the start (selected and scrolled to the
    // top); -1 when there is none.
    int firstSelected() const;
    // A click on the box: clear, checked, then indeterminate again only for a line that
    // started so (a state it alone can keep), then clear.
    void toggle(size_t line);
    void setState(size_t line, CheckState state);
    // OK: a checked line puts its mark on every pair; a clear line takes it off the pairs
    // when some pair had it at the start; an indeterminate line changes nothing.
    void apply(MarkStore& store) const;
    // True when at least one line ends checked.
    bool anyChecked() const;

  private:
    EditingHold hold_;
    Selection pairs_;
    std::vector<MarkLine> lines_;
};

}  // namespace orvanex
