// CTreeViewEx: a tree whose items the user moves by dragging them onto another item (the
// marks editor and the catalog editor use it); CListViewEx: a report list with whole-row
// selection that draws its rows itself.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

class QLabel;

namespace orvanex {

class CTreeViewEx : public QTreeWidget {
    Q_OBJECT
  public:
    explicit CTreeViewEx(QWidget* parent = nullptr);
    void setDraggingEnabled(bool on) { draggingEnabled_ = on; }

    bool dragging() const { return dragged_ != nullptr; }
    QTreeWidgetItem* draggedItem() const { return dragged_; }
    // The item drawn as the drop target (the dragged item itself over no valid target).
    QTreeWidgetItem* highlighted() const { return highlighted_; }
    bool overValidTarget() const { return validTarget_ != nullptr; }
    // Ticks between two lines of scrolling at `y` (viewport coordinates) near the top or
    // the bottom edge; 0 when `y` is not near either.
    int scrollInterval(int y) const;

  protected:
    // What a subclass decides: whether an item may be dragged, whether it may take a drop,
    // and the move itself (the item inserted under the target at its sorted place; the new
    // item, or null when nothing moved).
    virtual bool canDrag(QTreeWidgetItem* item) = 0;
    virtual bool canDrop(QTreeWidgetItem* target) = 0;
    virtual QTreeWidgetItem* moveItem(QTreeWidgetItem* item, QTreeWidgetItem* target) = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    bool isValidTarget(QTreeWidgetItem* target) const;
    void beginDrag(QTreeWidgetItem* item, const QPoint& pos);
    void dragTo(const QPoint& pos);
    void endDrag();
    void highlight(QTreeWidgetItem* item);
    void scrollTick();
    void hovered();

    bool draggingEnabled_ = true;
    QTreeWidgetItem* pressed_ = nullptr;
    QPoint pressPos_;
    QTreeWidgetItem* dragged_ = nullptr;
    QTreeWidgetItem* highlighted_ = nullptr;
    QTreeWidgetItem* validTarget_ = nullptr;
    QPoint cursor_;
    QLabel* image_ = nullptr;
    QTimer scrollTimer_;
    QTimer hoverTimer_;
    int ticks_ = 0;
};

class CListViewEx : public QTreeWidget {
    Q_OBJECT
  public:
    // Roles of a row's first column: the overlay drawn over its small image, and its state
    // image drawn before it.
    static constexpr int kOverlayRole = Qt::UserRole + 20;
    static constexpr int kStateImageRole = Qt::UserRole + 21;

    explicit CListViewEx(QWidget* parent = nullptr);
    void setTextColor(const QColor& c);
    void setTextBackgroundColor(const QColor& c);
    void setBackgroundColor(const QColor& c);
    // Sorts and tells the header which column and direction, so it marks them.
    void sortByColumn(int column, Qt::SortOrder order);
    // The text a cell shows in `width` pixels: cut from the end, "..." added.
    static QString fitted(const QString& text, const QFontMetrics& metrics, int width);
};

}  // namespace orvanex
