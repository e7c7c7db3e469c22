/*
 * Shows marks as lines, each with a three-state box, an indent, an icon and a name, painted by a
 * private delegate rather than by Qt's check box handling. setLines builds the items from MarkLine
 * values, keeping the mark id, indent and state in item data; state and setState read and write
 * that state. A click on the box, or Space on the current row, goes to the boxClicked callback,
 * which decides the new state, so the list never toggles a box on its own.
 */
#include "organisation/ui/mark_check_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "catalog/text_codec.h"

namespace orvanex {

namespace {

constexpr int kBoxSize = 13;
constexpr int kMargin = 2;

// Centres a 13-pixel box vertically, 2 pixels from the left edge: for a line at top 40 and 20
// high, the box starts at y 43.
QRect boxIn(const QRect& line) {
    return QRect(line.left() + kMargin, line.top() + (line.height() - kBoxSize) / 2, kBoxSize,
                 kBoxSize);
}

// Maps the three states onto Qt's; anything else reads as unchecked.
Qt::CheckState qtState(CheckState s) {
    switch (s) {
        case CheckState::Clear: return Qt::Unchecked;
        case CheckState::Checked: return Qt::Checked;
        case CheckState::Indeterminate: return Qt::PartiallyChecked;
    }
    return Qt::Unchecked;
}

class MarkLineDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Width adds the box and its margins, the indent, a 16-pixel icon, 8 pixels and the text; the
    // height is always kLineHeight.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int indent = index.data(CMarkCheckList::kIndentRole).toInt();
        const int text = option.fontMetrics.horizontalAdvance(index.data().toString());
        return QSize(kMargin * 2 + kBoxSize + indent * CMarkCheckList::kIndent + 16 + 8 + text,
                     CMarkCheckList::kLineHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect line = option.rect;
        const bool selected = option.state & QStyle::State_Selected;
        const bool enabled = option.state & QStyle::State_Enabled;
        const QPalette& palette = option.palette;
        if (selected) painter->fillRect(line, palette.color(QPalette::Highlight));

        QStyleOptionViewItem box(option);
        box.rect = boxIn(line);
        // Selection is cleared from the box's state, so the style draws the box alone over the
        // highlight filled above.
        box.state &= ~QStyle::State_Selected;
        switch (Qt::CheckState(index.data(Qt::CheckStateRole).toInt())) {
            case Qt::Unchecked: box.state |= QStyle::State_Off; break;
            case Qt::PartiallyChecked: box.state |= QStyle::State_NoChange; break;
            case Qt::Checked: box.state |= QStyle::State_On; break;
        }
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);

        // For a line at x 0 with indent 0, the box spans 2 to 14 and the icon starts at 17.
        int x = box.rect.right() + 1 + kMargin +
                index.data(CMarkCheckList::kIndentRole).toInt() * CMarkCheckList::kIndent;
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        icon.paint(painter, QRect(x, line.top() + (line.height() - 16) / 2, 16, 16));
        // The text starts one space width after the icon.
        x += 16 + option.fontMetrics.horizontalAdvance(QLatin1Char(' '));
        // Disabled lines in the grey the list always used.
        painter->setPen(!enabled   ? QColor(0x80, 0x80, 0x80)
                        : selected ? palette.color(QPalette::HighlightedText)
                                   : palette.color(QPalette::Text));
        painter->drawText(QRect(x, line.top(), line.right() - x, line.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, index.data().toString());
    }
};

}  // namespace

CMarkCheckList::CMarkCheckList(QWidget* parent) : QListWidget(parent) {
    setItemDelegate(new MarkLineDelegate(this));
    // Every line has the same height, so uniform sizes hold.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setObjectName(QStringLiteral("marks"));
}

void CMarkCheckList::setLines(const std::vector<MarkLine>& lines) {
    clear();
    const QIcon icon(QStringLiteral(":/icons/mark.svg"));
    for (const MarkLine& l : lines) {
        auto* item =
            new QListWidgetItem(icon, QString::fromStdString(fromStoredText(l.name)), this);
        item->setData(kIdRole, l.id);
        item->setData(kIndentRole, l.indent);
        // The box is ours: Qt's own toggling would skip the indeterminate rule.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // Stored as an integer under CheckStateRole, which paint and state() both read back.
        item->setData(Qt::CheckStateRole, int(qtState(l.state)));
    }
}

CheckState CMarkCheckList::state(int row) const {
    const QListWidgetItem* i = item(row);
    // A row without an item reads as clear.
    if (!i) return CheckState::Clear;
    switch (Qt::CheckState(i->data(Qt::CheckStateRole).toInt())) {
        case Qt::Checked: return CheckState::Checked;
        case Qt::PartiallyChecked: return CheckState::Indeterminate;
        default: return CheckState::Clear;
    }
}

void CMarkCheckList::setState(int row, CheckState s) {
    // Rows outside the list are ignored.
    if (QListWidgetItem* i = item(row)) i->setData(Qt::CheckStateRole, int(qtState(s)));
}

int32_t CMarkCheckList::markId(int row) const {
    const QListWidgetItem* i = item(row);
    // 0 for a row without an item.
    return i ? i->data(kIdRole).toInt() : 0;
}

QRect CMarkCheckList::boxRect(int row) const {
    return boxIn(visualItemRect(item(row)));
}

void CMarkCheckList::mousePressEvent(QMouseEvent* event) {
    // The base call runs first, so selection and current row move before the box test.
    QListWidget::mousePressEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Clicks outside any line, or on a disabled one, never reach the box.
    if (!index.isValid() || !(index.flags() & Qt::ItemIsEnabled)) return;
    // The box a little wider than drawn: it is small to hit.
    if (boxRect(index.row()).adjusted(-2, -2, 2, 2).contains(event->position().toPoint()) &&
        boxClicked)
        boxClicked(index.row());
}

void CMarkCheckList::keyPressEvent(QKeyEvent* event) {
    // Space acts on the current row's box and is consumed even when boxClicked is unset; other
    // keys keep the list's handling.
    if (event->key() == Qt::Key_Space && currentRow() >= 0) {
        if (boxClicked) boxClicked(currentRow());
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace orvanex
