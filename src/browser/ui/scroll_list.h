// CScrollList: a list that draws its fixed-height rows itself, so that a level of a
// million elements costs nothing to show; CCatalogList: its rows are the elements of one
// level of the browser.
#pragma once

#include <QAbstractScrollArea>
#include <QPixmap>
#include <cstdint>
#include <functional>

namespace orvanex {

class BrowserModel;

class CScrollList : public QAbstractScrollArea {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 18;

    explicit CScrollList(QWidget* parent = nullptr);

    // Row numbers are 1-based; 0 is "none".
    void setRowCount(int32_t rows);
    int32_t rowCount() const { return rows_; }
    int32_t firstVisible() const { return first_; }
    int32_t currentRow() const { return current_; }
    // Rows per step of the scroll bar: one, or rows >> 14 for 16384 rows and more, so that
    // the bar's positions stay below 65536.
    int32_t scrollUnit() const { return rows_ < 0x4000 ? 1 : rows_ >> 14; }
    // Rows that show whole, and the step of Page Up and Page Down (one fewer).
    int32_t fullyVisibleRows() const;
    int32_t pageStep() const { return std::max(1, fullyVisibleRows() - 1); }

    // Makes `row` current without telling the owner (the owner chose it).
    void setCurrentRow(int32_t row);
    void scrollToRow(int32_t first);
    void ensureVisible(int32_t row);
    int32_t rowAt(int y) const;
    // A text shown in place of the rows while there are none (empty: nothing).
    void setEmptyText(const QString& text);
    const QString& emptyText() const { return emptyText_; }

  signals:
    void rowSelected(int32_t row);
    void openRequested();
    void contextMenuRequested(int32_t row, const QPoint& globalPos);
    void deleteRequested(bool definitive);

  protected:
    virtual void drawRow(QPainter& painter, int32_t row, const QRect& rect, bool current) = 0;

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void select(int32_t row);
    int32_t lastFirstRow() const;  // the first visible row when scrolled to the end
    void updateScrollBar();
    void barMoved(int value);

    int32_t rows_ = 0;
    int32_t first_ = 1;
    int32_t current_ = 0;
    bool deletePressed_ = false;
    bool syncing_ = false;
    QString emptyText_;
};

class CCatalogList : public CScrollList {
    Q_OBJECT
  public:
    CCatalogList(BrowserModel& model, QWidget* parent = nullptr);
    // Points the list at a level list of the model (-1: none) and shows it.
    void showLevel(int level);
    int level() const { return level_; }
    // The own icon of the application in this row of the level (set by the view).
    std::function<QPixmap(int level, int32_t row)> programIcon;

  protected:
    void drawRow(QPainter& painter, int32_t row, const QRect& rect, bool current) override;

  private:
    BrowserModel& model_;
    int level_ = -1;
};

}  // namespace orvanex
