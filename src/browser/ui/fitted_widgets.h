// Widgets that fit the window the user chose, rather than making the window fit them: a
// label that cuts its text with "..." and a layout that wraps its groups onto more rows.
#pragma once

#include <QLabel>
#include <QLayout>
#include <QList>
#include <QStyledItemDelegate>

namespace orvanex {

// The text cut from its end, "..." added, until it fits `width` (the end mode of the
// catalog's text shortening, on characters rather than bytes).
QString shortenToWidth(const QString& text, const QFontMetrics& metrics, int width);

// A label whose text never widens its window: it asks for its whole text's width but
// settles for less, showing the text cut with "..." (the whole text as its tooltip).
class ShortenedLabel : public QLabel {
    Q_OBJECT
  public:
    using QLabel::QLabel;
    // What shows in the label's present width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// Lays its items out left to right at their natural widths and starts a new row when the
// next one does not fit; an item wider than a whole row gets the row's width.
class WrappingLayout : public QLayout {
  public:
    explicit WrappingLayout(QWidget* parent = nullptr, int spacing = 8);
    ~WrappingLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items in `rect` (only measures when `apply` is false); the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int gap_;
};

// The role of a list entry's depth: the entries of the category and bookmark group boxes
// are drawn 16 pixels further right per level.
inline constexpr int kIndentDepthRole = Qt::UserRole + 1;

class IndentedEntries : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace orvanex
