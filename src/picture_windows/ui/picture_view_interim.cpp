// Interim: replaced by the grid's own implementation.
// Just enough of the grid pane for its frame to be built and tried: the lists are the
// real ones, the selection is the Qt-free grid's, the cards are not drawn.
#include <QDataStream>
#include <QMouseEvent>
#include <QPainter>

#include "organisation/ui/marks_dialog.h"
#include "picture_windows/ui/picture_view.h"

namespace orvanex {

// Writes the shown mark as a qint32, then the pair count as a quint32, then each pair as two
// qint32: an 8-byte header and 8 bytes a pair, so two pairs make 24 bytes. The returned object has
// no parent, so it belongs to the caller.
QMimeData* pictureDragData(const Selection& pairs, int32_t shownMark) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << qint32(shownMark) << quint32(pairs.size());
    for (const ItemPair& p : pairs) out << qint32(p.first) << qint32(p.second);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kPictureDragFormat), bytes);
    return data;
}

// A null pointer or data without our format gives none.
std::optional<PictureDrag> readPictureDrag(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kPictureDragFormat))) return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(kPictureDragFormat));
    QDataStream in(bytes);
    qint32 shown = 0;
    quint32 count = 0;
    in >> shown >> count;
    // Eight bytes a pair: a count the bytes cannot hold is no drag of ours.
    if (in.status() != QDataStream::Ok || count > quint32(bytes.size() / 8)) return std::nullopt;
    // The count check above allows at most `bytes.size() / 8`: for 24 bytes, a count of 2 passes
    // and a count of 5 is refused before any pair is read.
    PictureDrag drag;
    drag.shownMark = shown;
    for (quint32 i = 0; i < count; ++i) {
        qint32 volume = 0, key = 0;
        in >> volume >> key;
        drag.pairs.push_back({volume, key});
    }
    // If the stream ran short of the counted pairs, its status is no longer Ok and the whole drag
    // is refused rather than returning part of it.
    if (in.status() != QDataStream::Ok) return std::nullopt;
    return drag;
}

// The grid gets its cell from size index 0 with infos off before any list exists, and StrongFocus
// lets both clicks and Tab give the pane the keys.
CPictureView::CPictureView(Application& app, QWidget* parent)
    : QAbstractScrollArea(parent), app_(app), contextMenu_(new QMenu(this)) {
    grid_.setCell(sizeIndex_, infos_);
    setFocusPolicy(Qt::StrongFocus);
}

CPictureView::~CPictureView() = default;

PictureList CPictureView::buildList() {
    PictureCatalog c{app_.catalog(), app_.thumbnails(), app_.marks()};
    // Masking is on whenever the `masked` setting is nonzero.
    return buildPictureList(c, source_, {subFolders_, app_.settings().masked != 0});
}

void CPictureView::reload() {
    list_ = buildList();
    // The count is installed first and the viewport's size is given afterwards, so the grid lays
    // out the new list at the pane's current size; installing drops the selection.
    grid_.install(list_.count());
    grid_.setClientSize(viewport()->width(), viewport()->height());
    emit listInstalled(list_.count());
    viewport()->update();
}

void CPictureView::showCategory(const std::string& path) {
    // A default source whose only set field is the title, which holds the path.
    source_ = PictureSource{};
    source_.title = path;
    reload();
}

void CPictureView::showVolume(int32_t volume) {
    // The item key of -1 is used for the whole volume; `showFolder` puts the folder's key in that
    // same place.
    source_ = PictureSource{PictureSource::kVolume, volume, -1, 0, {}};
    reload();
}

void CPictureView::showFolder(int32_t volume, int32_t itemKey) {
    source_ = PictureSource{PictureSource::kFolder, volume, itemKey, 0, {}};
    reload();
}

void CPictureView::showMark(int32_t mark) {
    source_ = PictureSource{PictureSource::kMark, 0, -1, mark, {}};
    reload();
}

void CPictureView::setSizeIndex(int index) {
    // An index outside 0..kGridSizes-1 falls back to 0: -1 and 7 both give the first size.
    sizeIndex_ = index >= 0 && index < kGridSizes ? index : 0;
    grid_.setCell(sizeIndex_, infos_);
    viewport()->update();
}

void CPictureView::setShowInfos(bool on) {
    infos_ = on;
    grid_.setCell(sizeIndex_, infos_);
    viewport()->update();
}

void CPictureView::setProportional(bool on) {
    proportional_ = on;
    viewport()->update();
}

void CPictureView::setSubFolders(bool on) {
    subFolders_ = on;
    reload();
}

std::optional<GridPicture> CPictureView::currentPicture() const {
    const int32_t current = grid_.current();
    // Grid positions start at 1, and 0 means that no picture is current.
    return current ? list_.at(current) : std::nullopt;
}

bool CPictureView::selectItem(int32_t itemKey) {
    const int32_t position = list_.positionOf(itemKey);
    // `positionOf` gives 0 when the list does not hold the key.
    if (!position) return false;
    grid_.selectOnly(position);
    viewport()->update();
    return true;
}

bool CPictureView::isEnabled(int command) const {
    // The flags are computed again on each call from the list, the grid's selection and the
    // thumbnail stores.
    const SelectionCommands s = selectionCommands(list_, grid_, app_.thumbnails());
    switch (command) {
        case 32820:
        case 32821:
        case 32822:
        case 32823:
        case 32824:
        case 32825: return s.open;
        case 32889: return s.findOriginal;
        case 32917:
        case 32791:
        case 32789:
        case 32790:
        case 32890: return s.bothEnds;
        default: return false;
    }
}

void CPictureView::run(int) {}

void CPictureView::applyFavourite(int) {}

EditResult CPictureView::dropOnMark(const Selection& pairs, int32_t target, bool copy) {
    AppItemListener listener(app_);
    PictureCommands commands(app_.catalog(), app_.thumbnails(), app_.stores(), &listener);
    // The source's mark is passed only when the grid shows a mark, and 0 otherwise. For a drop on
    // " Sans marque", `copy` plays no part.
    const int32_t shown = source_.mode == PictureSource::kMark ? source_.mark : 0;
    return target == PictureSource::kUnmarked ? commands.dropOnUnmarked(pairs)
                                              : commands.dropOnMark(pairs, target, shown, copy);
}

void CPictureView::receive(const AppMessage& message) {
    // Only a change of flags rebuilds the list; every other message is ignored here.
    if (message.id == kItemFlagsChanged) reload();
}

void CPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
}

void CPictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // After the base class has resized the viewport, the grid is given the viewport's new size.
    grid_.setClientSize(viewport()->width(), viewport()->height());
}

void CPictureView::scrollContentsBy(int, int) {}

void CPictureView::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Qt's Shift and Ctrl are turned into the grid's own flags; the hit test takes the point in
    // viewport coordinates.
    unsigned modifiers = kGridNoModifier;
    if (event->modifiers() & Qt::ShiftModifier) modifiers |= kGridShift;
    if (event->modifiers() & Qt::ControlModifier) modifiers |= kGridCtrl;
    const GridChange change = grid_.mouseDown(grid_.hitTest(at.x(), at.y()), modifiers);
    if (change.infoCleared) emit informationCleared();
    if (change.pictureSelected)
        if (const auto p = currentPicture()) emit pictureSelected(p->itemKey, p->volume);
    viewport()->update();
}

void CPictureView::mouseMoveEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseMoveEvent(event);
}
void CPictureView::mouseReleaseEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseReleaseEvent(event);
}
void CPictureView::mouseDoubleClickEvent(QMouseEvent* event) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}
void CPictureView::wheelEvent(QWheelEvent* event) {
    QAbstractScrollArea::wheelEvent(event);
}
void CPictureView::keyPressEvent(QKeyEvent* event) {
    QAbstractScrollArea::keyPressEvent(event);
}
void CPictureView::contextMenuEvent(QContextMenuEvent* event) {
    QAbstractScrollArea::contextMenuEvent(event);
}

}  // namespace orvanex
