/*
 * Extends QToolBar so that, while buttonsMovable is on, its tool buttons can be dragged to a new
 * place on the bar. Each added button gets this bar as its event filter. A left press records the
 * button's action and position; a long enough move turns it into a drag that paints a landing
 * mark; the release moves the action and emits buttonMoved with the old and new index. dropIndex
 * maps a point to an action index for both the mark and the release.
 */
#include "browser/ui/tool_bar.h"

#include <QActionEvent>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace orvanex {

CToolBarEx::CToolBarEx(const QString& title, QWidget* parent) : QToolBar(title, parent) {
    setIconSize(QSize(16, 16));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// The base handling runs first so that widgetForAction can already return the button of the added
// action.
void CToolBarEx::actionEvent(QActionEvent* event) {
    QToolBar::actionEvent(event);
    // Each new button is watched for a press that becomes a drag.
    if (event->type() == QEvent::ActionAdded)
        if (QWidget* button = widgetForAction(event->action())) button->installEventFilter(this);
}

// Returns the index of the first visible button whose centre lies past pos along the bar, or the
// action count when none does. Example on a horizontal bar with centres at x = 10, 30 and 50:
// pos.x = 35 gives 2, and pos.x = 60 gives 3.
int CToolBarEx::dropIndex(const QPoint& pos) const {
    const QList<QAction*> all = actions();
    const bool across = orientation() == Qt::Horizontal;
    for (int i = 0; i < all.size(); ++i) {
        const QWidget* w = widgetForAction(all[i]);
        if (!w || !w->isVisible()) continue;
        const QRect r = w->geometry();
        if (across ? pos.x() < r.center().x() : pos.y() < r.center().y()) return i;
    }
    return int(all.size());
}

bool CToolBarEx::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QToolButton*>(watched);
    // When moving is off, or for anything but a tool button, the event goes to the base unchanged.
    if (!movable_ || !button) return QToolBar::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton) {
                pressed_ = button->defaultAction();
                // Stored in bar coordinates, like every later position, so a move over a different
                // button still compares with it.
                pressPos_ = button->mapTo(this, e->position().toPoint());
            }
            break;
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint pos = button->mapTo(this, e->position().toPoint());
            // A drag starts only after a recorded left press and a move of at least the platform
            // drag distance, measured as a Manhattan length. The button is then drawn as released
            // so it does not stay pressed.
            if (pressed_ && !dragging_ &&
                (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
                dragging_ = true;
                button->setDown(false);
                setCursor(Qt::DragMoveCursor);
            }
            if (dragging_) {
                const int index = dropIndex(pos);
                const QList<QAction*> all = actions();
                const bool across = orientation() == Qt::Horizontal;
                // The mark sits one pixel before the landing button, or one pixel past the last
                // button when dropping at the end. Returning true keeps the button from handling
                // the move.
                if (index < all.size()) {
                    const QRect r = widgetForAction(all[index])->geometry();
                    marker_ = across ? r.left() - 1 : r.top() - 1;
                } else if (!all.isEmpty()) {
                    const QRect r = widgetForAction(all.back())->geometry();
                    marker_ = across ? r.right() + 1 : r.bottom() + 1;
                }
                update();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (dragging_) {
                finishDrag(button->mapTo(this, e->position().toPoint()));
                return true;  // a drag is not a click
            }
            // A release without a drag clears the press and passes on, so the button's ordinary
            // click still happens.
            pressed_ = nullptr;
            break;
        }
        default: break;
    }
    return QToolBar::eventFilter(watched, event);
}

void CToolBarEx::finishDrag(const QPoint& pos) {
    // The drag state is cleared before any early return, so the mark and the cursor always go
    // away.
    QAction* moved = std::exchange(pressed_, nullptr);
    dragging_ = false;
    marker_ = -1;
    unsetCursor();
    update();
    QList<QAction*> all = actions();
    const int from = int(all.indexOf(moved));
    int to = dropIndex(pos);
    // Landing just before itself (to == from) or just after itself (to == from + 1) leaves the
    // order as it is, so nothing moves and nothing is emitted.
    if (from < 0 || to == from || to == from + 1) return;
    // The target action is taken before the removal. Example: from 1 and to 4 puts the button
    // before the action that was at 4, which sits at 3 once the button is removed, so
    // buttonMoved(1, 3) is emitted.
    QAction* before = to < all.size() ? all[to] : nullptr;
    removeAction(moved);
    insertAction(before, moved);
    to = int(actions().indexOf(moved));
    emit buttonMoved(from, to);
}

void CToolBarEx::paintEvent(QPaintEvent* event) {
    QToolBar::paintEvent(event);
    if (marker_ < 0) return;
    QPainter painter(this);
    // A 2-pixel line in the highlight colour across the bar's thickness, inset 2 pixels at each
    // end.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    if (orientation() == Qt::Horizontal)
        painter.drawLine(marker_, 2, marker_, height() - 3);
    else
        painter.drawLine(2, marker_, width() - 3, marker_);
}

}  // namespace orvanex
