#include "browser/ui/fitted_widgets.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

namespace orvanex {

QString shortenToWidth(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString dots = QStringLiteral("...");
    // The longest start that fits with "..."; the widths grow with the start's length.
    qsizetype fits = 0, tooLong = text.size();
    while (tooLong - fits > 1) {
        const qsizetype middle = (fits + tooLong) / 2;
        if (metrics.horizontalAdvance(text.left(middle) + dots) <= width)
            fits = middle;
        else
            tooLong = middle;
    }
    // Never half of a character outside the basic plane.
    if (fits > 0 && text[fits - 1].isHighSurrogate()) --fits;
    return text.left(fits) + dots;
}

QString ShortenedLabel::shownText() const {
    return shortenToWidth(text(), fontMetrics(), contentsRect().width());
}

QSize ShortenedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("...")),
            QLabel::minimumSizeHint().height()};
}

bool ShortenedLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        // The whole text, when the label shows only its start.
        const auto* help = static_cast<QHelpEvent*>(event);
        if (shownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QLabel::event(event);
}

void ShortenedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

WrappingLayout::WrappingLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {}

WrappingLayout::~WrappingLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void WrappingLayout::addItem(QLayoutItem* item) {
    items_.append(item);
}

QLayoutItem* WrappingLayout::takeAt(int index) {
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize WrappingLayout::minimumSize() const {
    // As narrow as the widest item can be; the rows then take the height.
    QSize size;
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrappingLayout::sizeHint() const {
    // Everything on one row.
    int width = 0, height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        width += (width ? gap_ : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void WrappingLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int height = arrange(rect, true);
    // A parent layout that does not ask for the height of a width (the main window's) still
    // leaves room for every row; told once this layout pass is over, since a change in the
    // middle of it is lost.
    if (QWidget* owner = parentWidget(); owner && owner->minimumHeight() != height)
        QMetaObject::invokeMethod(
            owner, [owner, height] { owner->setMinimumHeight(height); }, Qt::QueuedConnection);
}

int WrappingLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int width = std::max(1, area.width());
    // Rows of (item, width); each row as high as its highest item, items centred in it.
    struct Placed {
        QLayoutItem* item;
        int width;
    };
    QList<QList<Placed>> rows(1);
    int used = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty() || item->sizeHint().width() <= 0) continue;
        const int w = std::min(item->sizeHint().width(), width);
        if (!rows.last().isEmpty() && used + gap_ + w > width) {
            rows.append(QList<Placed>());
            used = 0;
        }
        used += (rows.last().isEmpty() ? 0 : gap_) + w;
        rows.last().append({item, w});
    }
    constexpr int kRowGap = 2;
    int y = area.top();
    for (const auto& row : rows) {
        if (y > area.top()) y += kRowGap;
        int height = 0;
        for (const Placed& p : row) height = std::max(height, p.item->sizeHint().height());
        int x = area.left();
        for (const Placed& p : row) {
            const int h = p.item->sizeHint().height();
            if (apply) p.item->setGeometry(QRect(x, y + (height - h) / 2, p.width, h));
            x += p.width + gap_;
        }
        y += height;
    }
    const QMargins m = contentsMargins();
    return y - area.top() + m.top() + m.bottom();
}

void IndentedEntries::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    QStyleOptionViewItem indented = option;
    indented.rect.adjust(16 * index.data(kIndentDepthRole).toInt(), 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
}

QSize IndentedEntries::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    return QStyledItemDelegate::sizeHint(option, index) +
           QSize(16 * index.data(kIndentDepthRole).toInt(), 0);
}

}  // namespace orvanex
