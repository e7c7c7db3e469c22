// The list of marks with a three-state box on each line, drawn as the marks dialog always
// drew it: the box, then 16 pixels of indent per level below the top, the mark's picture,
// a space and the name, 18 pixels a line. The marks dialog and the information window
// share it.
#pragma once

#include <QListWidget>
#include <functional>
#include <vector>

#include "organisation/marks_dialog.h"

namespace orvanex {

class CMarkCheckList : public QListWidget {
    Q_OBJECT
  public:
    static constexpr int kLineHeight = 18;
    static constexpr int kIndent = 16;
    static constexpr int kIdRole = Qt::UserRole;
    static constexpr int kIndentRole = Qt::UserRole + 1;

    explicit CMarkCheckList(QWidget* parent = nullptr);

    // One line per mark, in the order given, each with its current state.
    void setLines(const std::vector<MarkLine>& lines);
    CheckState state(int row) const;
    void setState(int row, CheckState state);
    int32_t markId(int row) const;
    // The line's box as it lies on the screen (for clicks and tests).
    QRect boxRect(int row) const;

    // A click on a line's box or the space bar on the current line: the owner decides the
    // next state (the dialog's rule knows which lines may come back to indeterminate).
    std::function<void(int row)> boxClicked;

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace orvanex
