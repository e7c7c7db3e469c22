/*
 * Shows a picture library file as a thumbnail grid and lets the user add to it, drag from it,
 * delete entries and find their originals. CPictureLibView opens the file and takes the size and
 * infos flag from the file's header. showEntries then installs one grid item per entry position,
 * and readCell reads each entry only when its cell is drawn. Drops of catalogued pictures or of
 * another library window's entries pass through dropPictures or dropEntries and then afterAdding.
 * CPictureLibFrame adds menus, toolbar, size box and status text around the view and refreshes its
 * commands on the view's signals. openLibraryWindow keeps a single window for each file.
 */
#include "picture_windows/ui/picture_library_frame.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QIODevice>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>

#include "browser/ui/icon_cache.h"
#include "catalog/text_codec.h"
#include "output/ui/print_dialog.h"
#include "picture_windows/ui/picture_frame.h"
#include "resources/commands.h"

namespace orvanex {

namespace fs = std::filesystem;

// ---- Drag data --------------------------------------------------------------------------

QMimeData* libraryDragData(const LibraryDrag& drag) {
    // The bytes are written little-endian in this order: process id, view id, path, count, then
    // each position. readLibraryDrag reads them back in the same order, and the function returns a
    // new QMimeData on each call.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    // The path's native bytes are written as they are; readLibraryDrag turns them back into a path
    // with toStdString.
    const std::string& path = drag.library.native();
    out << qint64(QCoreApplication::applicationPid()) << quint64(drag.view)
        << QByteArray(path.data(), qsizetype(path.size())) << quint32(drag.positions.size());
    // Each position takes 4 bytes, which is what readLibraryDrag's byte check relies on.
    for (int32_t p : drag.positions) out << qint32(p);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kLibraryDragFormat), bytes);
    return data;
}

// Returns none for null data, a missing format, a stream error, a drag from another process, an
// empty path, or a count that does not match the rest. For example, a count of 3 needs exactly 12
// bytes left after it.
std::optional<LibraryDrag> readLibraryDrag(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kLibraryDragFormat))) return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(kLibraryDragFormat));
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    qint64 pid = 0;
    quint64 view = 0;
    QByteArray path;
    quint32 count = 0;
    in >> pid >> view >> path >> count;
    // A drag from another run names a file this run knows nothing of; the count must be
    // what the bytes hold.
    if (in.status() != QDataStream::Ok || pid != QCoreApplication::applicationPid() ||
        path.isEmpty() || uint64_t(in.device()->bytesAvailable()) != uint64_t(count) * 4)
        return std::nullopt;
    LibraryDrag drag;
    drag.library = fs::path(path.toStdString());
    drag.view = view;
    // The count has already been checked against the bytes present, so the reservation is bounded
    // by the data.
    drag.positions.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        qint32 p = 0;
        in >> p;
        drag.positions.push_back(p);
    }
    return drag;
}

namespace {

// Only the change is set; every other field of the result keeps its default.
LibraryAddResult refused(LibraryChange change) {
    LibraryAddResult result;
    result.change = change;
    return result;
}

// A new library's header: the picture window's size and infos settings.
LibraryDefaults libraryDefaults(const Settings& s) {
    // A stored size index at or above lim::kSizeChoices falls back to 0, and any nonzero infos
    // setting becomes true.
    return {
        uint8_t(s.displayThumbnailSize < uint32_t(lim::kSizeChoices) ? s.displayThumbnailSize : 0),
        s.thumbnailInfos != 0};
}

quint64 viewId(const CPictureLibView* view) {
    // The view's address serves as its id. accepts uses it to refuse a drop back onto the same
    // view, and it only has meaning inside one process, which readLibraryDrag checks through the
    // process id.
    return quint64(reinterpret_cast<quintptr>(view));
}

}  // namespace

// ---- The view -----------------------------------------------------------------------------

CPictureLibView::CPictureLibView(Application& app, QWidget* parent) : CPictureView(app, parent) {
    // Drops on the scrolled grid reach its viewport, so both the view and the viewport accept
    // them.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Entries are always fitted into the thumbnail frame.
    setProportional(false);
}

bool CPictureLibView::openLibrary(const fs::path& path) {
    // Even when opening fails, the size, the infos flag and the list are still taken from
    // library_. The open result is returned only after all of that is done.
    const bool opened = library_.open(path, libraryDefaults(app_.settings()));
    // The window's size and infos are the file's own.
    setSizeIndex(library_.sizeIndex());
    setShowInfos(library_.showInfos());
    showEntries();
    return opened;
}

void CPictureLibView::reloadLibrary() {
    library_.load();
    showEntries();
}

void CPictureLibView::showEntries() {
    PictureList list;
    list.pictures.reserve(size_t(library_.count()));
    // Grid items use volume 0 and the 1-based entry position as their key, and readCell reads that
    // key back as a position. A count of 3 gives {0,1}, {0,2}, {0,3}.
    for (int32_t p = 1; p <= library_.count(); ++p) list.pictures.push_back({0, p});
    installList(std::move(list));
    // The frame listens to this signal to update its status count and its commands.
    emit entriesChanged(library_.count());
}

CPictureView::CellContent CPictureLibView::readCell(const GridPicture& picture) {
    CellContent content;
    // An entry that cannot be read leaves the cell empty.
    auto entry = library_.readEntry(picture.itemKey);
    if (!entry) return content;
    const LibraryDescriptor& d = entry->descriptor;
    content.name = displayCase(d.name.view());
    content.size = d.size;
    // The format comes from the name's extension, and from the descriptor's type code when the
    // extension gives none.
    content.format = formatFromExtension(d.name.view());
    if (content.format == kPictureNone) content.format = formatFromTypeCode(d.typeCode());
    // The record is kept only when it holds at least a thumbnail header; a shorter one leaves the
    // cell without a record.
    if (entry->record.bytes.size() >= kThumbnailHeaderSize)
        content.record = std::move(entry->record);
    return content;
}

// ---- Drops --------------------------------------------------------------------------------

void CPictureLibView::refuseOld() const {
    app_.prompt().error(kOldLibraryTitle, kOldLibraryText);
}

LibraryAddResult CPictureLibView::dropPictures(const Selection& pairs) {
    // An old-version library is refused with a message before anything is added.
    if (library_.isOld()) {
        refuseOld();
        return refused(LibraryChange::OldVersion);
    }
    std::vector<GridPicture> pictures;
    pictures.reserve(pairs.size());
    for (const auto& [volume, key] : pairs) pictures.push_back({volume, key});
    // afterAdding compares this count with the new one to tell whether anything was added.
    const int32_t before = library_.count();
    // A wait cursor is shown for the whole addPictures call and restored right after it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const LibraryAddResult result =
        library_.addPictures(app_.catalog(), app_.thumbnails(), pictures);
    QGuiApplication::restoreOverrideCursor();
    afterAdding(result, before);
    return result;
}

LibraryAddResult CPictureLibView::dropEntries(const fs::path& source,
                                              const std::vector<int32_t>& positions) {
    if (library_.isOld()) {
        refuseOld();
        return refused(LibraryChange::OldVersion);
    }
    // The source file as its window lists it: a library of entries has its header, so
    // opening it writes nothing.
    PictureLibrary from;
    // The source library is opened separately. If it cannot be opened, the drop adds nothing and
    // shows no message.
    if (!from.open(source, libraryDefaults(app_.settings())))
        return refused(LibraryChange::Nothing);
    const int32_t before = library_.count();
    const LibraryAddResult result = library_.addFromLibrary(from, positions);
    afterAdding(result, before);
    return result;
}

void CPictureLibView::afterAdding(const LibraryAddResult& result, int32_t countBefore) {
    // Only CannotWrite and Damaged are reported; the library's own error text is shown when it
    // gives one, and the change's text otherwise. Every other change stays silent.
    if (result.change == LibraryChange::CannotWrite || result.change == LibraryChange::Damaged) {
        app_.prompt().error(
            "Bibliothèque d'images",
            "La bibliothèque d'images n'a pas pu être modifiée.\n" +
                (result.error.empty() ? std::string(libraryChangeText(result.change))
                                      : result.error));
    }
    // If nothing was added, the grid is left as it is. If the count goes from 5 to 7, the list is
    // rebuilt and position 7 is selected.
    if (library_.count() <= countBefore) return;
    // The new last entry alone is chosen and shown.
    showEntries();
    selectItem(library_.count());
}

bool CPictureLibView::accepts(const QMimeData* mime) const {
    // A drag of catalogued pictures is always accepted. A library drag is accepted only when it
    // comes from a different view, so dragging a window's entries onto itself is refused.
    if (readPictureDrag(mime)) return true;
    const auto drag = readLibraryDrag(mime);
    return drag && drag->view != viewId(this);
}

void CPictureLibView::dragEnterEvent(QDragEnterEvent* event) {
    if (!accepts(event->mimeData())) return event->ignore();
    // The drop is a copy: the dragged pictures and entries stay where they were.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CPictureLibView::dragMoveEvent(QDragMoveEvent* event) {
    if (!accepts(event->mimeData())) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void CPictureLibView::dropEvent(QDropEvent* event) {
    if (!accepts(event->mimeData())) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The picture format is tried first, so data that carries both formats is handled as pictures.
    if (const auto pictures = readPictureDrag(event->mimeData()))
        dropPictures(pictures->pairs);
    else if (const auto entries = readLibraryDrag(event->mimeData()))
        dropEntries(entries->library, entries->positions);
}

QMimeData* CPictureLibView::dragData() const {
    // The drag names this library's file, this view and the selected positions.
    return libraryDragData({library_.path(), viewId(this), grid_.selectedPositions()});
}

void CPictureLibView::startDrag(QMimeData* mime, int count) {
    // The grid's drag names catalogued pictures; a library's names its own entries.
    delete mime;
    CPictureView::startDrag(dragData(), count);
}

// ---- Header choices -------------------------------------------------------------------------

void CPictureLibView::chooseSize(int index) {
    // The index is checked against the library's own choices, which are fewer for an old library.
    // The header is written first, then the view takes the new size.
    if (index < 0 || index >= library_.sizeChoices()) return;
    library_.setHeader(uint8_t(index), library_.showInfos());
    setSizeIndex(index);
}

void CPictureLibView::toggleInfos() {
    // The infos flag is flipped both in the file's header and in the view, and the size index is
    // kept.
    const bool on = !showInfos();
    library_.setHeader(library_.sizeIndex(), on);
    setShowInfos(on);
}

// ---- Commands -----------------------------------------------------------------------------

bool CPictureLibView::canDelete() const {
    // Deleting needs a library that is not old, a current picture and an application that is not
    // busy.
    return !library_.isOld() && grid_.current() != 0 && !app_.busy();
}

void CPictureLibView::deleteSelection() {
    // An empty selection does nothing and shows no message.
    const std::vector<int32_t> positions = grid_.selectedPositions();
    if (positions.empty()) return;
    if (library_.isOld()) return refuseOld();
    // If the user declines, nothing changes.
    if (!app_.prompt().ask("Suppression...", kDeleteEntriesText)) return;
    std::string error;
    const LibraryChange change = library_.deletePositions(positions, &error);
    // Done and Nothing are silent and any other change is reported. Once confirmed, the list is
    // rebuilt in every case.
    if (change != LibraryChange::Done && change != LibraryChange::Nothing)
        app_.prompt().error("Suppression...",
                            "La bibliothèque d'images n'a pas pu être modifiée.\n" +
                                (error.empty() ? std::string(libraryChangeText(change)) : error));
    showEntries();
}

void CPictureLibView::findOriginal() {
    const std::vector<int32_t> positions = grid_.selectedPositions();
    // Works only when exactly one entry is selected.
    if (positions.size() != 1) return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto original = library_.findOriginal(app_.catalog(), positions.front());
    QGuiApplication::restoreOverrideCursor();
    // A found original goes to the frame's showOriginal. Otherwise, if the entry can be read, the
    // user is asked whether to search for it with criteria built from the entry.
    if (original) {
        emit originalFound(original->itemKey, original->volume);
        return;
    }
    const auto entry = library_.readEntry(positions.front());
    if (!entry) return;
    if (app_.prompt().ask(kOriginalMissingTitle, kOriginalMissingText))
        emit searchOriginal(originalSearchCriteria(*entry));
}

void CPictureLibView::keyPressEvent(QKeyEvent* event) {
    // Delete takes entries out of the library, never pictures out of the stores.
    if (event->key() == Qt::Key_Delete &&
        !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // While the application is busy the key is swallowed. Only Ctrl and Alt block the
        // deletion, so Shift+Delete still deletes.
        if (!app_.busy()) deleteSelection();
        return;
    }
    CPictureView::keyPressEvent(event);
}

void CPictureLibView::contextMenuEvent(QContextMenuEvent* event) {
    // The menu opens only when it has been set and a picture is current; the frame sets it to its
    // selection menu.
    if (selectionMenu && grid_.current() != 0) selectionMenu->exec(event->globalPos());
}

// ---- The frame ----------------------------------------------------------------------------

CPictureLibFrame::CPictureLibFrame(Application& app, DesktopServices& services,
                                   const fs::path& path, QWidget* parent)
    : QMainWindow(parent), app_(app), services_(services), view_(new CPictureLibView(app, this)) {
    // The window is deleted on close, and its destructor takes it out of the application's window
    // list.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(IconCache::applicationIcon());
    setCentralWidget(view_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    statusBar()->addWidget(status_, 1);

    QMenu* library = menuBar()->addMenu(QStringLiteral("&Bibliothèque"));
    add(library, cmd::kPrintLibrary, QStringLiteral("&Imprimer"));
    library->addSeparator();
    add(library, cmd::kCloseLibrary, QStringLiteral("&Fermer"));
    QMenu* selection = menuBar()->addMenu(QStringLiteral("&Sélection"));
    add(selection, cmd::kFindLibraryOriginal, QStringLiteral("&Retrouver l'original"));
    add(selection, cmd::kDeleteLibraryEntries, QStringLiteral("&Supprimer"));
    // Both menus refresh their enabled states just before they open.
    for (QMenu* menu : {library, selection})
        connect(menu, &QMenu::aboutToShow, this, &CPictureLibFrame::updateCommands);
    // The selection menu doubles as the grid's context menu.
    view_->selectionMenu = selection;
    buildToolBar();

    // The open result is not checked; the title, the size box and the status are set either way.
    view_->openLibrary(path);
    // The document's title is the file's name.
    setWindowTitle(QStringLiteral("Bibliothèque d'images - ") +
                   QFile::decodeName(QByteArray::fromStdString(path.filename().string())));
    resize(500, 400);
    // The size box is filled only after opening, because the choices depend on the library's
    // version.
    refreshSizeBox();

    connect(view_, &CPictureLibView::entriesChanged, this, [this](int count) {
        status_->setText(QStringLiteral("%1 image(s)").arg(count));
        updateCommands();
    });
    connect(view_, &CPictureView::pictureSelected, this, &CPictureLibFrame::updateCommands);
    connect(view_, &CPictureView::informationCleared, this, &CPictureLibFrame::updateCommands);
    connect(view_, &CPictureLibView::originalFound, this, &CPictureLibFrame::showOriginal);
    connect(view_, &CPictureLibView::searchOriginal, this,
            [this](const PictureSearchCriteria& criteria) {
                if (searchPictures) searchPictures(criteria);
            });
    // The first status is set by hand because openLibrary emitted entriesChanged before the
    // connection above existed.
    status_->setText(QStringLiteral("%1 image(s)").arg(view_->library().count()));
    // Once registered, the window can be found by openLibraryWindow and by the searches of
    // app_.windows().
    app_.registerWindow(this);
    updateCommands();
    view_->setFocus();
}

CPictureLibFrame::~CPictureLibFrame() {
    app_.unregisterWindow(this);
}

QAction* CPictureLibFrame::add(QMenu* menu, int id, const QString& text) {
    // The action carries its id, runs run(id) when triggered, and is recorded so that command()
    // can find it.
    QAction* action = menu->addAction(text);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { run(id); });
    commands_[id] = action;
    return action;
}

QAction* CPictureLibFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CPictureLibFrame::buildToolBar() {
    toolBar_ = new CToolBarEx(QStringLiteral("Barre d'outils"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    addToolBar(Qt::TopToolBarArea, toolBar_);
    sizeBox_ = new QComboBox(toolBar_);
    sizeBox_->setObjectName(QStringLiteral("sizeBox"));
    sizeBox_->setMaxVisibleItems(10);
    sizeBox_->setMinimumContentsLength(16);
    toolBar_->addWidget(sizeBox_);
    // Only the user's choices arrive here. The size is written, then the box is rebuilt from the
    // library.
    connect(sizeBox_, &QComboBox::activated, this, [this](int index) {
        view_->chooseSize(index);
        refreshSizeBox();
    });
    toolBar_->addSeparator();
    // The infos action sits in no menu. It is registered in commands_ so that command(), run() and
    // updateCommands reach it.
    auto* infos = new QAction(this);
    infos->setData(cmd::kToggleLibraryInfos);
    infos->setCheckable(true);
    connect(infos, &QAction::triggered, this, [this] { run(cmd::kToggleLibraryInfos); });
    commands_[cmd::kToggleLibraryInfos] = infos;
    // The status-bar text before "\n", the tooltip after it.
    const struct {
        int id;
        const char* icon;
        const char* text;
    } buttons[] = {
        {cmd::kToggleLibraryInfos, "info-size",
         "Affiche les informations concernant chaque image\nInformations"},
        {0, nullptr, nullptr},
        {cmd::kFindLibraryOriginal, "find",
         "Retrouve l'image d'origine dans la base\nRetrouver l'original"},
        {cmd::kDeleteLibraryEntries, "delete",
         "Supprime la sélection de la bibliothèque\nSupprimer"},
        {0, nullptr, nullptr},
        {cmd::kPrintLibrary, "print", "Imprime la bibliothèque d'images\nImprimer"},
    };
    // Entries with id 0 become separators. command(b.id) returns an action for every other id,
    // because the constructor adds the menu actions before calling buildToolBar and the infos
    // action is registered above.
    for (const auto& b : buttons) {
        if (!b.id) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* action = command(b.id);
        const QString text = QString::fromUtf8(b.text);
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(b.icon))));
        // For example, "Imprime la bibliothèque d'images\nImprimer" gives the status tip "Imprime
        // la bibliothèque d'images" and the tooltip "Imprimer".
        action->setStatusTip(text.section(QLatin1Char('\n'), 0, 0));
        action->setToolTip(text.section(QLatin1Char('\n'), 1));
        toolBar_->addAction(action);
    }
}

void CPictureLibFrame::refreshSizeBox() {
    // An old library offers the three small sizes only.
    const QSignalBlocker quiet(sizeBox_);
    sizeBox_->clear();
    // sizeChoices() indexes this table, so it must never exceed its six sides.
    const int sides[] = {48, 64, 96, 128, 192, 256};
    for (int i = 0; i < view_->library().sizeChoices(); ++i)
        sizeBox_->addItem(QStringLiteral("%1 x %1 pixels").arg(sides[i]));
    // A size index beyond the offered choices leaves the box with no current item.
    sizeBox_->setCurrentIndex(view_->sizeIndex() < sizeBox_->count() ? view_->sizeIndex() : -1);
}

QString CPictureLibFrame::statusText() const {
    return status_->text();
}

void CPictureLibFrame::updateCommands() {
    const PictureLibrary& lib = view_->library();
    // Printing needs at least one entry.
    command(cmd::kPrintLibrary)->setEnabled(lib.count() > 0);
    command(cmd::kFindLibraryOriginal)->setEnabled(view_->canFindOriginal());
    command(cmd::kDeleteLibraryEntries)->setEnabled(view_->canDelete());
    command(cmd::kToggleLibraryInfos)->setChecked(view_->showInfos());
}

void CPictureLibFrame::run(int id) {
    switch (id) {
        // Closing returns at once without refreshing the commands, and unknown ids do nothing.
        case cmd::kCloseLibrary: close(); return;
        case cmd::kPrintLibrary:
            if (view_->library().count() > 0)
                printLibrary(view_->library(), windowTitle().toStdString(), this, printerChooser);
            break;
        case cmd::kFindLibraryOriginal: view_->findOriginal(); break;
        case cmd::kDeleteLibraryEntries:
            if (view_->canDelete()) view_->deleteSelection();
            break;
        case cmd::kToggleLibraryInfos: view_->toggleInfos(); break;
        default: return;
    }
    updateCommands();
}

void CPictureLibFrame::showOriginal(int32_t itemKey, int32_t volume) {
    CPictureFrame* target = nullptr;
    // A pictureWindow hook takes precedence over everything else; if it returns null, nothing is
    // shown.
    if (pictureWindow) {
        target = pictureWindow();
    } else {
        // The active picture window, else the last one opened, else a new one.
        target = dynamic_cast<CPictureFrame*>(app_.activeFrame());
        for (AppWindow* w : app_.windows())
            if (!target) target = dynamic_cast<CPictureFrame*>(w);
        if (!target) {
            // A new picture window is created, deleted on close and shown before it receives the
            // selection.
            target = new CPictureFrame(app_, services_);
            target->setAttribute(Qt::WA_DeleteOnClose);
            target->show();
        }
    }
    if (!target) return;
    // The message carries the item key and the volume of the original.
    target->receive({kSelectPictureItem, itemKey, volume, {}, {}});
    target->raise();
    target->activateWindow();
}

CPictureLibFrame* openLibraryWindow(Application& app, DesktopServices& services,
                                    const fs::path& path) {
    // The same file (whatever name reaches it) is one window.
    for (AppWindow* w : app.windows())
        if (auto* open = dynamic_cast<CPictureLibFrame*>(w)) {
            // equivalent compares the files themselves, so another spelling of the same path finds
            // the same window. An error, such as a missing file, counts as not equivalent.
            std::error_code ec;
            if (fs::equivalent(open->path(), path, ec)) {
                open->show();
                open->raise();
                open->activateWindow();
                return open;
            }
        }
    // The new frame registers itself in its constructor, so a later call for the same file finds
    // it.
    auto* frame = new CPictureLibFrame(app, services, path);
    frame->show();
    frame->activateWindow();
    return frame;
}

}  // namespace orvanex
