/*
 * Shows the marks as a one-column tree and lets pictures be dropped on them. fill builds the tree
 * from app_.marks() under a root item: two fixed items for all pictures and for unmarked ones,
 * then each mark under its parent, with the mark id stored in kDataRole. Changing the current item
 * moves the marked overlay icon with moveOverlay and emits chosen. While a picture drag from this
 * process passes over the tree, only marks and the unmarked item are highlighted as targets, and a
 * drop hands the pairs, the item's data and the Ctrl state to the dropped callback.
 */
#include "picture_windows/ui/picture_mark_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>

#include "catalog/text_codec.h"
#include "picture_windows/picture_list.h"
#include "picture_windows/ui/picture_view.h"

namespace orvanex {

namespace {

const QIcon& markIcon() {
    static const QIcon icon(QStringLiteral(":/icons/mark.svg"));
    return icon;
}
// The item whose pictures are shown: the mark with the marked overlay.
const QIcon& shownIcon() {
    static const QIcon icon(QStringLiteral(":/icons/marked.svg"));
    return icon;
}

}  // namespace

CPictureMarkView::CPictureMarkView(Application& app, QWidget* parent)
    : QTreeWidget(parent), app_(app) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        moveOverlay(item);
        emit chosen(selectedMark());
    });
    fill(PictureSource::kAllPictures);
}

QString CPictureMarkView::markLabel(int32_t mark) const {
    const MarkStore& marks = app_.marks();
    const auto record = marks.record(marks.indexOf(mark));
    if (!record) return {};
    QString text = QString::fromStdString(fromStoredText(record->name.str()));
    // slotOf returning 0 means the mark is in no favourite slot; a mark in slot 1 gets " -
    // Ctrl+0".
    if (const int slot = app_.favourites().slotOf(mark))
        text += QStringLiteral(" - Ctrl+%1").arg(slot - 1);
    return text;
}

void CPictureMarkView::fill(int32_t keep) {
    // Blocks signals so that clearing and refilling emits no chosen; that is why moveOverlay is
    // called by hand at the end.
    const QSignalBlocker quiet(this);
    // Both pointers are reset before clear() deletes the items they point to; setDropTarget still
    // repaints the old item while it exists.
    setDropTarget(nullptr);
    shown_ = nullptr;
    clear();
    auto* root = new QTreeWidgetItem(this);
    root->setText(0, QStringLiteral("Marques"));
    root->setIcon(0, markIcon());
    root->setData(0, kDataRole, 0);
    // The two leading spaces and the one space keep them first wherever names are sorted.
    auto* all = new QTreeWidgetItem(root);
    all->setText(0, QStringLiteral("  Toutes les images"));
    all->setData(0, kDataRole, PictureSource::kAllPictures);
    all->setIcon(0, markIcon());
    auto* none = new QTreeWidgetItem(root);
    none->setText(0, QStringLiteral(" Sans marque"));
    none->setData(0, kDataRole, PictureSource::kUnmarked);
    none->setIcon(0, markIcon());
    // A damaged marks file may link marks in a circle: each mark is placed once.
    std::vector<int32_t> placed;
    // A stack of (mark id, tree item to hang its children under), starting from mark 0, whose
    // children are the top-level marks placed under the root.
    std::vector<std::pair<int32_t, QTreeWidgetItem*>> pending{{0, root}};
    while (!pending.empty()) {
        const auto [parent, item] = pending.back();
        pending.pop_back();
        for (int32_t id : app_.marks().children(parent)) {
            // Ids of 0 or below are never placed, so no mark can take the data of the root or of
            // the two fixed items.
            if (id <= 0 || std::find(placed.begin(), placed.end(), id) != placed.end()) continue;
            placed.push_back(id);
            auto* child = new QTreeWidgetItem(item);
            child->setText(0, markLabel(id));
            child->setData(0, kDataRole, id);
            child->setIcon(0, markIcon());
            pending.push_back({id, child});
        }
    }
    root->setExpanded(true);
    QTreeWidgetItem* current = markItem(keep);
    // Asking to keep the root (0), or a mark no longer in the tree, selects the all-pictures item
    // instead.
    if (!current || current == root) current = all;
    setCurrentItem(current);
    moveOverlay(current);
}

void CPictureMarkView::relabel(int32_t mark) {
    // Only real marks are relabelled; the root and the fixed items keep their fixed texts.
    if (QTreeWidgetItem* item = markItem(mark); item && mark > 0) item->setText(0, markLabel(mark));
}

QTreeWidgetItem* CPictureMarkView::markItem(int32_t mark) const {
    // Walks every item in tree order and returns the first whose data matches, so 0 finds the
    // root. The const_cast is needed because the iterator takes a non-const tree.
    for (QTreeWidgetItemIterator it(const_cast<CPictureMarkView*>(this)); *it; ++it)
        if ((*it)->data(0, kDataRole).toInt() == mark) return *it;
    return nullptr;
}

int32_t CPictureMarkView::selectedMark() const {
    const QTreeWidgetItem* item = currentItem();
    // With no current item, the all-pictures value (-2) is returned.
    return item ? item->data(0, kDataRole).toInt() : PictureSource::kAllPictures;
}

void CPictureMarkView::moveOverlay(QTreeWidgetItem* item) {
    // The item that had the overlay gets the plain icon back before the new one takes it.
    if (shown_) shown_->setIcon(0, markIcon());
    shown_ = item;
    if (shown_) shown_->setIcon(0, shownIcon());
}

QTreeWidgetItem* CPictureMarkView::acceptingItem(const QPoint& at) const {
    QTreeWidgetItem* item = itemAt(at);
    if (!item) return nullptr;
    const int32_t mark = item->data(0, kDataRole).toInt();
    // The root (0) and the all-pictures item (-2) are never drop targets.
    return mark > 0 || mark == PictureSource::kUnmarked ? item : nullptr;
}

void CPictureMarkView::setDropTarget(QTreeWidgetItem* item) {
    if (dropTarget_ == item) return;
    if (dropTarget_) dropTarget_->setBackground(0, QBrush());
    dropTarget_ = item;
    if (dropTarget_) dropTarget_->setBackground(0, palette().highlight());
}

void CPictureMarkView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags that readPictureDrag can read are taken: the picture format, made by this same
    // process.
    if (readPictureDrag(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPictureMarkView::dragMoveEvent(QDragMoveEvent* event) {
    // Recomputed on every move: away from an accepting item the highlight goes and the move is
    // ignored, so the refused cursor shows.
    QTreeWidgetItem* item =
        readPictureDrag(event->mimeData()) ? acceptingItem(event->position().toPoint()) : nullptr;
    setDropTarget(item);
    if (item)
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPictureMarkView::dragLeaveEvent(QDragLeaveEvent* event) {
    setDropTarget(nullptr);
    QTreeWidget::dragLeaveEvent(event);
}

void CPictureMarkView::dropEvent(QDropEvent* event) {
    QTreeWidgetItem* item = acceptingItem(event->position().toPoint());
    const auto drag = readPictureDrag(event->mimeData());
    // The highlight is cleared before either outcome, so a refused drop leaves no item
    // highlighted.
    setDropTarget(nullptr);
    if (!item || !drag) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The drop is accepted even when no callback is set; then it changes nothing.
    if (dropped)
        dropped(drag->pairs, item->data(0, kDataRole).toInt(),
                (event->modifiers() & Qt::ControlModifier) != 0);
}

}  // namespace orvanex
