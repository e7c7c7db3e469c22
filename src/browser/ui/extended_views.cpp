/*
 * Gives tree and report views the mouse handling and row drawing they need. CTreeViewEx runs its
 * own drag: a press records the item and point; a move past the start-drag distance begins the
 * drag, which grabs the mouse and shows a row image. Each later move calls dragTo to pick and
 * highlight a target, and the release hands the item and target to the subclass's moveItem. While
 * dragging, a 75 ms timer scrolls near the edges and a 750 ms timer expands the item the cursor
 * rests on. CListViewEx paints each row through ReportRowDelegate and shortens cell text with
 * fitted.
 */
#include "browser/ui/extended_views.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextBoundaryFinder>

#include "browser/ui/icon_cache.h"

namespace orvanex {

namespace {
// Pixels inside each viewport edge where dragging scrolls; horizontally it is also how far outside
// the viewport the cursor may go and still scroll.
constexpr int kEdgeBand = 10;
}

CTreeViewEx::CTreeViewEx(QWidget* parent) : QTreeWidget(parent) {
    // Qt's own drag is turned off so it does not compete with the press, move and release handling
    // below.
    setDragDropMode(QAbstractItemView::NoDragDrop);  // ours, not Qt's
    scrollTimer_.setInterval(75);
    connect(&scrollTimer_, &QTimer::timeout, this, &CTreeViewEx::scrollTick);
    hoverTimer_.setInterval(750);
    hoverTimer_.setSingleShot(true);
    connect(&hoverTimer_, &QTimer::timeout, this, &CTreeViewEx::hovered);
}

bool CTreeViewEx::isValidTarget(QTreeWidgetItem* target) const {
    // Rejects no target, no drag, the item itself, and its current parent, where a drop would move
    // nothing.
    if (!target || !dragged_ || target == dragged_ || target == dragged_->parent()) return false;
    // Not into its own subtree.
    for (QTreeWidgetItem* up = target->parent(); up; up = up->parent())
        if (up == dragged_) return false;
    return true;
}

void CTreeViewEx::mousePressEvent(QMouseEvent* event) {
    QTreeWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        // A press on empty space leaves pressed_ null, so no drag can start from it.
        pressed_ = itemAt(event->position().toPoint());
        pressPos_ = event->position().toPoint();
    }
}

void CTreeViewEx::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (dragged_) {
        dragTo(pos);
        return;
    }
    if (pressed_ && (event->buttons() & Qt::LeftButton) &&
        (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
        // Clearing pressed_ means a press starts at most one drag attempt, even when beginDrag
        // refuses the item.
        beginDrag(std::exchange(pressed_, nullptr), pos);
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CTreeViewEx::mouseReleaseEvent(QMouseEvent* event) {
    pressed_ = nullptr;
    if (!dragged_) {
        QTreeWidget::mouseReleaseEvent(event);
        return;
    }
    // Both pointers are copied because endDrag clears them.
    QTreeWidgetItem* item = dragged_;
    QTreeWidgetItem* target = validTarget_;
    endDrag();
    if (target && target != item->parent())
        if (QTreeWidgetItem* moved = moveItem(item, target)) setCurrentItem(moved);
}

void CTreeViewEx::beginDrag(QTreeWidgetItem* item, const QPoint& pos) {
    if (!item) return;
    // The item becomes current even when dragging is disabled or canDrag refuses it.
    setCurrentItem(item);
    if (!draggingEnabled_ || !canDrag(item)) return;
    dragged_ = item;
    // The drag image: the item's row, its hot spot at (-10, -10).
    const QRect row = visualItemRect(item);
    // The label is a child of the viewport and transparent to the mouse, so it never hides the
    // item under the cursor from itemAt.
    image_ = new QLabel(viewport());
    image_->setPixmap(viewport()->grab(row));
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    image_->setWindowOpacity(0.7);
    image_->resize(row.size());
    image_->show();
    // Grabbing the mouse keeps moves arriving when the cursor leaves the viewport, which edge
    // scrolling relies on.
    viewport()->grabMouse();
    ticks_ = 0;
    scrollTimer_.start();
    dragTo(pos);
}

void CTreeViewEx::dragTo(const QPoint& pos) {
    cursor_ = pos;
    // Restarting on every move means an item expands only after the cursor rests on it for the
    // full interval.
    hoverTimer_.start();
    if (image_) image_->move(pos + QPoint(10, 10));
    QTreeWidgetItem* target = itemAt(pos);
    if (isValidTarget(target) && canDrop(target)) {
        validTarget_ = target;
        highlight(target);
        viewport()->setCursor(Qt::ArrowCursor);
    } else {
        validTarget_ = nullptr;
        // With no valid target, the dragged item itself is highlighted and the cursor shows the
        // drop is refused.
        highlight(dragged_);
        viewport()->setCursor(Qt::ForbiddenCursor);
    }
}

void CTreeViewEx::endDrag() {
    scrollTimer_.stop();
    hoverTimer_.stop();
    delete image_;
    image_ = nullptr;
    viewport()->releaseMouse();
    viewport()->unsetCursor();
    highlight(nullptr);
    dragged_ = nullptr;
    validTarget_ = nullptr;
}

void CTreeViewEx::highlight(QTreeWidgetItem* item) {
    if (highlighted_ == item) return;
    // An invalid QVariant removes the background the highlight set.
    if (highlighted_) highlighted_->setData(0, Qt::BackgroundRole, QVariant());
    highlighted_ = item;
    if (item) item->setData(0, Qt::BackgroundRole, palette().brush(QPalette::Highlight));
}

// Example with a viewport 200 high: y 3 gives beyond 7 and a scroll every 6th tick; y -50 gives
// beyond 60, every 3rd tick; y -100 or less gives every tick. y from 10 to 190 gives 0.
int CTreeViewEx::scrollInterval(int y) const {
    const int height = viewport()->height();
    int beyond = -1;
    if (y < kEdgeBand)
        beyond = kEdgeBand - y;
    else if (y > height - kEdgeBand)
        beyond = y - (height - kEdgeBand);
    if (beyond < 0) return 0;
    // Slowly in the band, faster the further beyond it.
    return std::max(1, 6 - beyond / 20);
}

void CTreeViewEx::scrollTick() {
    ++ticks_;
    const int width = viewport()->width();
    // No scrolling at all while the cursor is more than kEdgeBand to the left or right of the
    // viewport.
    if (cursor_.x() < -kEdgeBand || cursor_.x() > width + kEdgeBand) return;
    const int every = scrollInterval(cursor_.y());
    // One line per interval, up above the band and down below it. dragTo runs again because the
    // rows have moved under a still cursor.
    if (every && ticks_ % every == 0) {
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + (cursor_.y() < kEdgeBand ? -1 : 1));
        dragTo(cursor_);
    }
    // Horizontal scrolling takes one single step on every tick, with no slowdown.
    if (cursor_.x() < kEdgeBand || cursor_.x() > width - kEdgeBand) {
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() +
                      (cursor_.x() < kEdgeBand ? -bar->singleStep() : bar->singleStep()));
    }
}

void CTreeViewEx::hovered() {
    if (!dragged_) return;
    // The expanded children become targets; dragTo re-checks because the rows under the cursor
    // have shifted.
    if (QTreeWidgetItem* item = itemAt(cursor_)) {
        item->setExpanded(true);
        dragTo(cursor_);
    }
}

namespace {

// Rows drawn whole: the highlight across every column, the icon blended with it, the
// state image then the small image with its overlay, texts cut with "...".
class ReportRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The parent is the view that created this delegate, as CListViewEx's constructor does.
        const auto* list = static_cast<const QAbstractItemView*>(parent());
        const bool selected = option.state & QStyle::State_Selected;
        const bool focused = list->hasFocus();
        painter->save();
        // Active highlight when selected in a focused list, inactive highlight when selected
        // without focus, base colour otherwise.
        const QBrush fill = selected && focused ? option.palette.brush(QPalette::Highlight)
                            : selected
                                ? option.palette.brush(QPalette::Inactive, QPalette::Highlight)
                                : option.palette.brush(QPalette::Base);
        painter->fillRect(option.rect, fill);
        int x = option.rect.left() + 2;
        // Images are 16 pixels, centred vertically; each one drawn moves x on by 18.
        const int iconY = option.rect.top() + (option.rect.height() - 16) / 2;
        if (index.column() == 0) {
            const QVariant state = index.data(CListViewEx::kStateImageRole);
            if (state.isValid()) {
                painter->drawPixmap(x, iconY, IconCache::shared().element(state.toInt()));
                x += 18;
            }
            const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
            if (!icon.isNull()) {
                // Half opacity lets the highlight show through a selected icon. The overlay is
                // drawn at the same spot, then opacity is restored for the text.
                if (selected) painter->setOpacity(0.5);
                painter->drawPixmap(x, iconY, icon.pixmap(16, 16));
                const QVariant overlay = index.data(CListViewEx::kOverlayRole);
                if (overlay.isValid())
                    painter->drawPixmap(x, iconY, IconCache::shared().element(overlay.toInt()));
                painter->setOpacity(1.0);
                x += 18;
            }
        }
        const QRect textRect(x + 2, option.rect.top(), option.rect.right() - x - 4,
                             option.rect.height());
        const QVariant align = index.data(Qt::TextAlignmentRole);
        const Qt::Alignment alignment =
            align.isValid() ? Qt::Alignment(align.toInt()) : Qt::Alignment(Qt::AlignLeft);
        // The colour from setTextBackgroundColor fills only the text area, and only on unselected
        // rows.
        if (!selected && list->property("textBackground").isValid())
            painter->fillRect(textRect, list->property("textBackground").value<QColor>());
        painter->setPen(selected
                            ? option.palette.color(focused ? QPalette::Active : QPalette::Inactive,
                                                   QPalette::HighlightedText)
                            : option.palette.color(QPalette::Text));
        // The stored horizontal alignment always gets vertical centring added.
        painter->drawText(
            textRect, int(alignment | Qt::AlignVCenter),
            CListViewEx::fitted(index.data().toString(), option.fontMetrics, textRect.width()));
        painter->restore();
    }
};

}  // namespace

CListViewEx::CListViewEx(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);  // the focus rectangle covers the whole row
    setItemDelegate(new ReportRowDelegate(this));
    // The header shows no sort mark until sortByColumn is called.
    header()->setSortIndicatorShown(false);
}

QString CListViewEx::fitted(const QString& text, const QFontMetrics& metrics, int width) {
    // Text that fits is returned unchanged and without dots.
    if (metrics.horizontalAdvance(text) <= width) return text;
    // Cut between characters as the user sees them: never inside a surrogate pair (an
    // emoji), never between a letter and its combining accent.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.toEnd();
    QString cut = text;
    // Each pass drops one grapheme from the end until the cut plus "..." fits. If nothing fits,
    // only "..." is returned, even when that is wider than `width`.
    while (!cut.isEmpty() && metrics.horizontalAdvance(cut + QStringLiteral("...")) > width) {
        const qsizetype previous = graphemes.toPreviousBoundary();
        // toPreviousBoundary returns -1 when no boundary remains; clamping to 0 empties cut and
        // ends the loop.
        cut.truncate(previous > 0 ? previous : 0);
    }
    return cut + QStringLiteral("...");
}

void CListViewEx::setTextColor(const QColor& c) {
    QPalette p = palette();
    // The delegate reads this Text colour for unselected rows.
    p.setColor(QPalette::Text, c);
    setPalette(p);
}

void CListViewEx::setTextBackgroundColor(const QColor& c) {
    // Kept as a dynamic property that the delegate reads; the update repaints rows already drawn.
    setProperty("textBackground", c);
    viewport()->update();
}

void CListViewEx::setBackgroundColor(const QColor& c) {
    QPalette p = palette();
    // Base is the fill the delegate uses for unselected rows.
    p.setColor(QPalette::Base, c);
    setPalette(p);
}

void CListViewEx::sortByColumn(int column, Qt::SortOrder order) {
    sortItems(column, order);
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, order);
}

}  // namespace orvanex
