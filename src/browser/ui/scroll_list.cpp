/*
 * Provides a custom-painted list of one column whose rows are numbered from 1, with 0 meaning
 * none. first_ is the top row shown, current_ the highlighted row and rows_ the count. The scroll
 * bar is derived from first_ in scroll units and mapped back in barMoved, and syncing_ stops the
 * two from feeding each other. Keys, clicks and the wheel move through select and scrollToRow and
 * report through signals. Rows are drawn by drawRow; CCatalogList implements it by decoding each
 * visible element of one browser level as it is painted.
 */
#include "browser/ui/scroll_list.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionFocusRect>

#include "browser/browser_model.h"
#include "browser/element_display.h"
#include "browser/ui/extended_views.h"
#include "browser/ui/icon_cache.h"
#include "catalog/text_codec.h"

namespace orvanex {

CScrollList::CScrollList(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Each row paints its whole rectangle; nothing to erase first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CScrollList::barMoved);
}

int32_t CScrollList::fullyVisibleRows() const {
    // Counts whole rows only, and at least 1, so a viewport shorter than a row still scrolls one
    // row at a time.
    return std::max(1, viewport()->height() / kRowHeight);
}

int32_t CScrollList::lastFirstRow() const {
    // The highest top row that still fills the view, e.g. 50 rows with 10 visible gives 41; it is
    // 1 when there are no rows.
    return std::max(1, rows_ - fullyVisibleRows() + 1);
}

void CScrollList::setRowCount(int32_t rows) {
    rows_ = std::max(0, rows);
    // A current row beyond the new count is dropped, not clamped.
    if (current_ > rows_) current_ = 0;
    first_ = std::clamp(first_, 1, lastFirstRow());
    updateScrollBar();
    viewport()->update();
}

void CScrollList::updateScrollBar() {
    // syncing_ keeps the range and value changes below from reaching barMoved, which would
    // overwrite first_ with a value rounded to the unit.
    syncing_ = true;
    QScrollBar* bar = verticalScrollBar();
    const int32_t unit = scrollUnit();
    // Rounded up so that the last top row can be reached, e.g. lastFirstRow 41 and unit 4 give (40
    // + 3) / 4 = 10.
    bar->setRange(0, (lastFirstRow() - 1 + unit - 1) / unit);
    bar->setPageStep(std::max(1, fullyVisibleRows() / unit));
    bar->setSingleStep(1);
    bar->setValue((first_ - 1) / unit);
    syncing_ = false;
}

void CScrollList::barMoved(int value) {
    if (syncing_) return;
    // The inverse of the mapping above, widened to 64 bits before multiplying, e.g. value 10 with
    // unit 4 gives 41, then clamped.
    first_ = std::clamp(int32_t(int64_t(value) * scrollUnit() + 1), 1, lastFirstRow());
    viewport()->update();
}

void CScrollList::scrollToRow(int32_t first) {
    first = std::clamp(first, 1, lastFirstRow());
    if (first == first_) return;
    first_ = first;
    updateScrollBar();
    viewport()->update();
}

void CScrollList::ensureVisible(int32_t row) {
    if (row < 1) return;
    // Scrolls as little as possible. A row above the view becomes the top row and a row below it
    // the bottom row, e.g. first 1, 10 visible, row 15 gives first 6.
    if (row < first_)
        scrollToRow(row);
    else if (row >= first_ + fullyVisibleRows())
        scrollToRow(row - fullyVisibleRows() + 1);
}

int32_t CScrollList::rowAt(int y) const {
    const int32_t row = first_ + y / kRowHeight;
    // 0 for a point above the list or below its last row.
    return y >= 0 && row <= rows_ ? row : 0;
}

void CScrollList::setCurrentRow(int32_t row) {
    // Unlike select, this sets the row without a signal; an out-of-range value means none.
    current_ = row >= 1 && row <= rows_ ? row : 0;
    ensureVisible(current_);
    viewport()->update();
}

void CScrollList::select(int32_t row) {
    if (rows_ == 0) return;
    // Clamped, so PageUp near the top lands on row 1. The row is scrolled into view even when
    // unchanged, but rowSelected is only emitted on a change.
    row = std::clamp(row, 1, rows_);
    ensureVisible(row);
    if (row == current_) return;
    current_ = row;
    viewport()->update();
    emit rowSelected(row);
}

void CScrollList::setEmptyText(const QString& text) {
    if (text == emptyText_) return;
    emptyText_ = text;
    viewport()->update();
}

void CScrollList::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    const int width = viewport()->width();
    // The text is drawn only when there are no rows and it is not empty; otherwise an empty list
    // paints blank rows.
    if (rows_ == 0 && !emptyText_.isEmpty()) {
        painter.fillRect(viewport()->rect(), palette().base());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(6, 6, -6, -6),
                         Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, emptyText_);
        return;
    }
    int y = 0;
    // The loop also fills a partly shown row at the bottom. Since the opaque viewport is not
    // erased, rows past the end need the base colour.
    for (int32_t row = first_; y < viewport()->height(); ++row, y += kRowHeight) {
        const QRect rect(0, y, width, kRowHeight);
        if (row <= rows_)
            drawRow(painter, row, rect, row == current_);
        else
            painter.fillRect(rect, palette().base());
    }
}

void CScrollList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A resize changes how many rows fit, so first_ is clamped again and the bar recomputed.
    first_ = std::clamp(first_, 1, lastFirstRow());
    updateScrollBar();
}

void CScrollList::keyPressEvent(QKeyEvent* event) {
    const int32_t start = current_;  // 0 when none: Down then goes to the first row
    switch (event->key()) {
        // With no current row, Up goes to row 1.
        case Qt::Key_Up: select(start ? start - 1 : 1); break;
        case Qt::Key_Down: select(start + 1); break;
        case Qt::Key_Home: select(1); break;
        case Qt::Key_End: select(rows_); break;
        case Qt::Key_PageUp: select(start - pageStep()); break;
        case Qt::Key_PageDown: select(start + pageStep()); break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current_) emit openRequested();
            break;
        case Qt::Key_Left:
        case Qt::Key_Right:
            // The browser moves between levels.
            event->ignore();
            return;
        case Qt::Key_Delete:
            // Acted on when released, and only when this list saw it pressed.
            deletePressed_ = true;
            break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}

void CScrollList::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
        // exchange reads and clears the flag together, so one press yields at most one request;
        // the signal tells whether Shift was held.
        const bool pressed = std::exchange(deletePressed_, false);
        if (pressed && current_) emit deleteRequested(event->modifiers() & Qt::ShiftModifier);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyReleaseEvent(event);
}

void CScrollList::mousePressEvent(QMouseEvent* event) {
    const int32_t row = rowAt(int(event->position().y()));
    if (row) select(row);
    if (event->button() == Qt::RightButton)
        emit contextMenuRequested(row ? current_ : 0, event->globalPosition().toPoint());
}

void CScrollList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rowAt(int(event->position().y())) && current_)
        emit openRequested();
}

void CScrollList::wheelEvent(QWheelEvent* event) {
    // 120 units make one notch, so smaller deltas from fine wheels give 0 and are dropped. A
    // negative delta moves down, e.g. -360 is 3 notches and turns a page.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) return;
    // One line per notch; a fast spin of more than two notches at once turns a page.
    const int32_t step = std::abs(notches) > 2 ? fullyVisibleRows() : std::abs(notches);
    scrollToRow(first_ + (notches < 0 ? step : -step));
    event->accept();
}

void CScrollList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // The highlight's colour group and the focus frame depend on focus, so the rows are repainted.
    viewport()->update();
}

void CScrollList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // A Delete pressed here and released after the focus has left does nothing.
    deletePressed_ = false;
    viewport()->update();
}

CCatalogList::CCatalogList(BrowserModel& model, QWidget* parent)
    : CScrollList(parent), model_(model) {}

void CCatalogList::showLevel(int level) {
    level_ = level;
    // A level outside the range shows an empty list.
    const bool valid = level >= 0 && level < kLevelCount;
    const LevelList* list = valid ? &model_.level(level) : nullptr;
    setRowCount(list ? int32_t(list->elements.size()) : 0);
    setCurrentRow(list ? list->current : 0);
}

void CCatalogList::drawRow(QPainter& painter, int32_t row, const QRect& rect, bool current) {
    // Decoded for this row alone: a level holds only the keys of its elements.
    const ItemInfo info = model_.info(level_, row);
    const bool focused = hasFocus();
    const QPalette::ColorGroup group = focused ? QPalette::Active : QPalette::Inactive;
    painter.fillRect(rect,
                     current ? palette().brush(group, QPalette::Highlight) : palette().base());
    const ElementDisplay d = elementDisplay(
        info, level_ == 0,
        current && level_ + 1 < kLevelCount && !model_.level(level_ + 1).elements.empty());
    IconCache& icons = IconCache::shared();
    // A program's own picture is asked for only for application elements below the first level,
    // and only when the hook is set; otherwise forElement gets an empty pixmap.
    const QPixmap own = level_ > 0 && info.kind() == kKindApplication && programIcon
                            ? programIcon(level_, row)
                            : QPixmap();
    const QPixmap picture = icons.forElement(info, d, own);
    const int iconY = rect.top() + (rect.height() - IconCache::kSize) / 2;
    if (current)
        drawBlended(painter, rect.left() + 2, iconY, picture);
    else
        painter.drawPixmap(rect.left() + 2, iconY, picture);
    // The text begins after the 19-pixel icon column and stops before the arrow's room, or before
    // a 4-pixel margin when there is no arrow.
    const int arrowSpace = d.arrow ? IconCache::kSize + 10 : 4;
    const int textWidth = rect.width() - 19 - arrowSpace;
    // Cut from the end, "..." added, until the name fits before the arrow.
    const QString name = CListViewEx::fitted(QString::fromStdString(fromStoredText(d.name)),
                                             QFontMetrics(font()), textWidth);
    painter.setPen(current ? palette().color(group, QPalette::HighlightedText)
                           : palette().color(QPalette::Text));
    painter.drawText(QRect(rect.left() + 19, rect.top(), textWidth, rect.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, name);
    if (d.arrow) painter.drawPixmap(rect.right() - 10 - IconCache::kSize + 1, iconY, icons.arrow());
    if (current && focused) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

}  // namespace orvanex
