// CPictureMarkView: the picture window's tree of marks, led by "  Toutes les images" and
// " Sans marque". The item whose pictures the grid shows carries the marked overlay;
// pictures dragged from the grid can be dropped on a mark or on " Sans marque".
#pragma once

#include <QTreeWidget>
#include <cstdint>
#include <functional>

#include "app/application.h"
#include "organisation/annotations.h"

namespace orvanex {

class CPictureMarkView : public QTreeWidget {
    Q_OBJECT
  public:
    static constexpr int kDataRole = Qt::UserRole;  // the mark; -2 all, -1 none, 0 the root

    explicit CPictureMarkView(Application& app, QWidget* parent = nullptr);

    // The root "Marques", the two special items, then the marks in their hierarchy; the
    // item of `keep` selected again when it is still there (else "  Toutes les images").
    void fill(int32_t keep);
    void fill() { fill(selectedMark()); }
    // The mark's name with " - Ctrl+n" when it sits in a favourite slot.
    QString markLabel(int32_t mark) const;
    void relabel(int32_t mark);
    QTreeWidgetItem* markItem(int32_t mark) const;
    // The data of the selected item (-2 when nothing is selected).
    int32_t selectedMark() const;
    // The item drawn as a drop target while pictures are dragged over the tree; null.
    QTreeWidgetItem* dropTarget() const { return dropTarget_; }

    // What a drop of pictures on an item does (the frame hands it to its grid): the pairs,
    // the item's data (a mark, or -1) and whether Ctrl was held.
    std::function<void(const Selection&, int32_t target, bool copy)> dropped;

  signals:
    void chosen(int32_t mark);

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QTreeWidgetItem* acceptingItem(const QPoint& at) const;
    void setDropTarget(QTreeWidgetItem* item);
    void moveOverlay(QTreeWidgetItem* item);

    Application& app_;
    QTreeWidgetItem* dropTarget_ = nullptr;
    QTreeWidgetItem* shown_ = nullptr;
};

}  // namespace orvanex
