/*
 * Draws the picture thumbnail grid and turns mouse, wheel, key and menu input into grid and
 * catalog actions. A show* call sets source_, rebuild turns it into list_ through
 * buildPictureList, and installList hands the count to grid_, which keeps layout, scroll position
 * and selection by 1-based position (0 means none). Painting walks the grid's visible cells;
 * paintCell gets each cell's data through cellData, which calls the overridable readCell once per
 * (volume, item) and caches the result in Private until the list changes or the cell leaves the
 * page. Input goes to grid_ methods whose GridChange results applyChange turns into repaints and
 * pictureSelected signals. Commands are checked by isEnabled and carried out by run. The file also
 * writes and reads the in-process picture drag format.
 */
#include "picture_windows/ui/picture_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDataStream>
#include <QDrag>
#include <QGuiApplication>
#include <QIODevice>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>

#include "browser/ui/desktop_services.h"
#include "browser/ui/info_window.h"
#include "browser/ui/open_with.h"
#include "browser/ui/scan_dialogs.h"
#include "catalog/formatting.h"
#include "catalog/text_codec.h"
#include "organisation/ui/comment_dialog.h"
#include "organisation/ui/marks_dialog.h"
#include "pictures/ui/thumbnail_qimage.h"
#include "platform/linux_drives.h"
#include "resources/commands.h"

namespace orvanex {

// ---- Drag data --------------------------------------------------------------------------

namespace {

// The drag's bytes: the process that made it, the mark shown, the count, then the pairs.
// A drag from another run of the program names pictures of a catalog this run may not
// have open, so only our own process's drags are read.
constexpr int kDragHeaderBytes = 16;

// The volume goes in the high 32 bits and the item key in the low 32. Both pass through uint32_t,
// so a negative value cannot sign-extend over the other half: volume 1 and key 5 give
// 0x0000000100000005.
uint64_t pairKey(int32_t volume, int32_t itemKey) {
    return uint64_t(uint32_t(volume)) << 32 | uint32_t(itemKey);
}

}  // namespace

// Layout, little-endian: an 8-byte process id, a 4-byte shown mark and a 4-byte count (the 16
// header bytes), then 8 bytes per pair. Two pairs make 32 bytes.
QMimeData* pictureDragData(const Selection& pairs, int32_t shownMark) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out << qint64(QCoreApplication::applicationPid()) << qint32(shownMark) << quint32(pairs.size());
    for (const auto& [volume, key] : pairs) out << qint32(volume) << qint32(key);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kPictureDragFormat), bytes);
    return data;
}

std::optional<PictureDrag> readPictureDrag(const QMimeData* data) {
    if (!data || !data->hasFormat(QString::fromLatin1(kPictureDragFormat))) return std::nullopt;
    const QByteArray bytes = data->data(QString::fromLatin1(kPictureDragFormat));
    // Refused before reading, so that the header reads below never run past the bytes.
    if (bytes.size() < kDragHeaderBytes) return std::nullopt;
    QDataStream in(bytes);
    in.setByteOrder(QDataStream::LittleEndian);
    qint64 pid = 0;
    qint32 shown = 0;
    quint32 count = 0;
    in >> pid >> shown >> count;
    // The count must be what the bytes hold, nothing more and nothing less.
    if (pid != QCoreApplication::applicationPid() ||
        uint64_t(bytes.size() - kDragHeaderBytes) != uint64_t(count) * 8)
        return std::nullopt;
    PictureDrag drag;
    drag.shownMark = shown;
    // Reserving is bounded here, because the count has already been matched against the bytes
    // present.
    drag.pairs.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        qint32 volume = 0, key = 0;
        in >> volume >> key;
        drag.pairs.emplace_back(volume, key);
    }
    return drag;
}

// Gives the menu text of open-with slot n (0 to 3): the program's file name without its extension,
// capitalised. A slot outside 0 to 3 or an empty setting gives " - ". For example,
// "/opt/tools/IMGVIEW.bin" gives "Imgview".
QString openWithText(const Settings& settings, int n) {
    if (n < 0 || n > 3) return QStringLiteral(" - ");
    const std::string program = fromStoredText(settings.openWith[size_t(n)]);
    if (program.empty()) return QStringLiteral(" - ");
    QString base = QString::fromStdString(program);
    // Paths of the earlier Windows settings keep their backslashes.
    base = base.mid(
        std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))) + 1);
    // dot > 0 leaves a name that starts with its only dot whole, rather than emptying it.
    if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0) base.truncate(dot);
    return base.left(1).toUpper() + base.mid(1).toLower();
}

// ---- Pictures of our own ----------------------------------------------------------------

namespace {

// Renders the whole SVG resource ":/icons/<name>.svg", stretched to width × height, over a
// transparent pixmap.
QPixmap svgPixmap(const char* name, int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QSvgRenderer svg(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(name)));
    QPainter p(&pixmap);
    svg.render(&p);
    return pixmap;
}

// Bitmap 226: the background, tiled in blocks of 100 × 100. Opaque, so that tiling it is
// a copy rather than a blend over the whole pane.
const QPixmap& backgroundTile() {
    static const QPixmap tile = [] {
        QImage opaque(100, 100, QImage::Format_RGB32);
        // The fill colour shows wherever the SVG is transparent, so the tile has no transparent
        // pixels left.
        opaque.fill(QColor(0x5f, 0x6f, 0x7f));
        QPainter p(&opaque);
        p.drawPixmap(0, 0, svgPixmap("picture-tile", 100, 100));
        p.end();
        return QPixmap::fromImage(opaque);
    }();
    return tile;
}

// Icons 240 (no thumbnail), 317 (a duplicate kept without pixels), 241 (a read error).
enum CellIcon { kIconNone, kIconDuplicate, kIconError };
const QPixmap& cellIcon(CellIcon which) {
    // Built once on first use and indexed in the order of CellIcon.
    static const std::array<QPixmap, 3> icons = {svgPixmap("picture-none", 32, 32),
                                                 svgPixmap("picture-duplicate", 32, 32),
                                                 svgPixmap("picture-error", 32, 32)};
    return icons[size_t(which)];
}

// The 14 format badges (33 × 14), in the order of the format codes.
struct Badge {
    const char* text;
    QRgb colour;
};
constexpr std::array<Badge, 14> kBadges{{
    {"BMP", qRgb(0x2f, 0x6d, 0xb5)},
    {"GIF", qRgb(0x3c, 0x8d, 0x3c)},
    {"JPEG", qRgb(0xc0, 0x39, 0x2b)},
    {"TIFF", qRgb(0x8e, 0x44, 0xad)},
    {"PICT", qRgb(0x7f, 0x5a, 0x2e)},
    {"EPS", qRgb(0x34, 0x49, 0x5e)},
    {"PNTG", qRgb(0x55, 0x55, 0x55)},
    {"PSD", qRgb(0x1a, 0x5f, 0x8a)},
    {"WMF", qRgb(0xd3, 0x54, 0x00)},
    {"EMF", qRgb(0xb9, 0x77, 0x0e)},
    {"PCX", qRgb(0x16, 0xa0, 0x85)},
    {"PNG", qRgb(0x27, 0xae, 0x60)},
    {"ILBM", qRgb(0x9b, 0x30, 0x6d)},
    {"TGA", qRgb(0x6c, 0x3f, 0xa0)},
}};

// Each badge is drawn on its first request and kept in the static array. A format outside 0 to 13
// gives null, and the caller then draws no badge.
const QPixmap* badge(PictureFormat format) {
    static std::array<QPixmap, kBadges.size()> made;
    if (format < 0 || size_t(format) >= kBadges.size()) return nullptr;
    QPixmap& pixmap = made[size_t(format)];
    if (pixmap.isNull()) {
        pixmap = QPixmap(33, 14);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kBadges[size_t(format)].colour));
        // The half-pixel offset puts the antialiased edge on pixel boundaries inside the 33 × 14
        // pixmap.
        p.drawRoundedRect(QRectF(0.5, 0.5, 32, 13), 3, 3);
        QFont font = QApplication::font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRect(0, 0, 33, 14), Qt::AlignCenter,
                   QString::fromLatin1(kBadges[size_t(format)].text));
    }
    return &pixmap;
}

// Cursors 258 (one picture), 259 (several) where the drop is taken, 260 and 261 where it
// is refused.
QPixmap dragCursor(bool several, bool refused) {
    static const std::array<QPixmap, 4> cursors = {
        svgPixmap("drag-picture", 32, 32), svgPixmap("drag-pictures", 32, 32),
        svgPixmap("drag-picture-refused", 32, 32), svgPixmap("drag-pictures-refused", 32, 32)};
    // The index adds 2 for refused and 1 for several: several pictures refused picks the fourth,
    // "drag-pictures-refused".
    return cursors[size_t((refused ? 2 : 0) + (several ? 1 : 0))];
}

QRect toRect(const PictureBox& b) {
    return QRect(b.left, b.top, b.width(), b.height());
}

// The size field of the information column: bytes up to 1023, then K while at most 10239,
// then M.
QString sizeText(uint64_t size) {
    // Sizes are cut down by integer division, not rounded. 1023 gives "1023", 1536 gives "1K",
    // 10485759 gives "10239K", and 10485760 (10240 K) gives "10M".
    if (size <= 1023) return QString::number(size);
    if (size / 1024 <= 10239) return QString::number(size / 1024) + QLatin1Char('K');
    return QString::number(size / 1048576) + QLatin1Char('M');
}

QString numberText(int32_t value) {
    return QString::fromStdString(FormatInteger(value, 0));
}

// Part of the card's look: a raised face with a shadow on the right and at the bottom.
const QColor kFace(0xf0, 0xee, 0xe6);
const QColor kInfoBack(0xfb, 0xfa, 0xf4);
constexpr int kShadow = 6;

// The opener of the desktop: the catalogued path on the real volume, located first, as
// the browser opens its selection.
class DesktopPictureOpener final : public PictureOpener {
  public:
    // Opens a catalogued item through openItem, with a locate dialog for volumes not found. Its
    // services are either handed in by setServices or built on first need.
    DesktopPictureOpener(Application& app, QWidget* owner) : app_(app), owner_(owner) {}
    void setServices(DesktopServices* services) { services_ = services; }

    bool open(int32_t volume, int32_t itemKey, int application) override {
        DesktopServices& s = services();
        QtLocateDialog locate(owner_, app_.dialogOpenFlag());
        const OpenResult result = openItem(
            app_.catalog(), volume, itemKey, application, app_.settings(),
            *RememberedDrives(s.drives, app_.settings()), s.launcher, app_.prompt(), &locate);
        // Cancelled reports false. Any other result, and NoApplication once the chooser was
        // already used, counts as handled.
        if (result == OpenResult::Cancelled) return false;
        if (result != OpenResult::NoApplication || application == kOpenWithChooser) return true;
        QMessageBox box(QMessageBox::Information, QStringLiteral("Ouverture d'un fichier"),
                        QStringLiteral("Aucune application n'est associée à ce type d'élément.\n"
                                       "Choisissez une application, en cliquant sur le bouton : "
                                       "\"Ouvrir avec...\""),
                        QMessageBox::Ok, owner_);
        QPushButton* other =
            box.addButton(QStringLiteral("Ouvrir avec..."), QMessageBox::ActionRole);
        box.exec();
        if (box.clickedButton() == other) return open(volume, itemKey, kOpenWithChooser);
        return true;
    }

  private:
    // Without services handed in, it builds a Linux drive system and a chooser launcher once. They
    // are kept in members because own_ holds references to them.
    DesktopServices& services() {
        if (services_) return *services_;
        if (!own_) {
            ownDrives_ = std::make_unique<LinuxDriveSystem>();
            ownLauncher_ = std::make_unique<DesktopChooserLauncher>(owner_);
            own_ = std::make_unique<DesktopServices>(
                DesktopServices{*ownDrives_, *ownLauncher_, nullptr, {}});
        }
        return *own_;
    }

    Application& app_;
    QWidget* owner_;
    DesktopServices* services_ = nullptr;
    std::unique_ptr<LinuxDriveSystem> ownDrives_;
    std::unique_ptr<DesktopChooserLauncher> ownLauncher_;
    std::unique_ptr<DesktopServices> own_;
};

}  // namespace

// ---- The view's own state ---------------------------------------------------------------

// What a cell shows, read once and kept while the cell stays near the visible page.
struct CPictureView::CellData {
    // Filled from readCell the first time a cell is painted. The shortened name and the scaled
    // image are extra caches, redone only when the line width or the target size changes.
    std::string name;  // stored text, display case
    uint64_t size = 0;
    PictureFormat format = kPictureNone;
    bool hasRecord = false;
    ThumbnailHeader header{};
    QImage image;           // the decoded thumbnail; null when there is none to draw
    QImage scaled;          // the image at the last target size
    std::string shortened;  // the name as the last name line took it
    // -1 means not yet shortened, so the first paint always computes it.
    int shortenedFor = -1;  // that line's width
};

struct CPictureView::Private {
    Private(Application& app, QWidget* owner)
        : desktopOpener(app, owner),
          nameFont(fontOfSize(owner->font(), 11)),
          infoFont(fontOfSize(owner->font(), 10)),
          nameMetrics(nameFont) {}
    static QFont fontOfSize(QFont font, int pixels) {
        font.setPixelSize(pixels);
        return font;
    }

    DesktopPictureOpener desktopOpener;
    PictureOpener* opener = nullptr;
    // The volume file of the last picture read stays open between cells.
    std::unique_ptr<VolumeReader> reader;
    int32_t readerVolume = 0;
    std::unordered_map<uint64_t, CellData> cells;
    // Set while syncScrollBar moves the bar, so that the scrollContentsBy calls this triggers are
    // ignored.
    bool syncing = false;
    // Set while a rebuild is queued from receive, so that a burst of flag messages queues only
    // one.
    bool reloadPending = false;
    // The left button's press: where, on which position, and whether a drag began.
    bool pressed = false;
    QPoint pressPoint;
    int32_t pressPosition = 0;
    bool dragged = false;

    QFont nameFont, infoFont;
    QFontMetrics nameMetrics;

    PictureOpener& currentOpener() { return opener ? *opener : desktopOpener; }
    // The volume file is reopened only when a different volume is asked for. It may give null when
    // openVolume fails, and readCell then leaves the name and size empty.
    VolumeReader* readerFor(Catalog& catalog, int32_t volume) {
        if (!reader || readerVolume != volume) {
            reader = catalog.openVolume(volume);
            readerVolume = volume;
        }
        return reader.get();
    }
    // Drops the open volume file and every cached cell, so the next paint reads everything again.
    void forget() {
        reader.reset();
        readerVolume = 0;
        cells.clear();
    }
};

// The vertical bar is always on and the viewport is marked opaque, because paintEvent tiles the
// whole viewport before drawing the cards.
CPictureView::CPictureView(Application& app, QWidget* parent)
    : QAbstractScrollArea(parent), app_(app), d_(std::make_unique<Private>(app, this)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    grid_.setCell(sizeIndex_, infos_);

    contextMenu_ = new QMenu(this);
    // Each action carries its command id as data; updateMenu and run both rely on it, and
    // separators carry none.
    const auto add = [this](int id, const QString& text) {
        QAction* a = contextMenu_->addAction(text);
        a->setData(id);
        connect(a, &QAction::triggered, this, [this, id] { run(id); });
    };
    add(cmd::kOpen, QStringLiteral("&Ouvrir"));
    // Four open-with slots; their texts are read again from the settings each time the menu shows.
    for (int n = 0; n < 4; ++n) add(cmd::kOpenWith1 + n, openWithText(app_.settings(), n));
    add(cmd::kOpenWithOther, QStringLiteral("Autre..."));
    contextMenu_->addSeparator();
    add(cmd::kInformationWindow, QStringLiteral("&Fenêtre d'informations..."));
    add(cmd::kEditMarks, QStringLiteral("Modifier les &marques..."));
    add(cmd::kEditComments, QStringLiteral("Modifier les &commentaires..."));
    add(cmd::kToggleMasked, QStringLiteral("Mas&quer/Démasquer"));
    contextMenu_->addSeparator();
    add(cmd::kFindOriginal, QStringLiteral("Retrouver son double"));
    add(cmd::kRemoveFromStores, QStringLiteral("&Supprimer de la base\tSuppr"));
    connect(contextMenu_, &QMenu::aboutToShow, this, &CPictureView::updateMenu);
    syncScrollBar();
}

CPictureView::~CPictureView() = default;

void CPictureView::setDesktopServices(DesktopServices* services) {
    d_->desktopOpener.setServices(services);
}

void CPictureView::setOpener(PictureOpener* opener) {
    d_->opener = opener;
}

// ---- What the grid shows ----------------------------------------------------------------

void CPictureView::showCategory(const std::string& path) {
    // Each show* call resets source_ to its defaults, sets only the fields of its mode, and
    // rebuilds.
    source_ = PictureSource{};
    source_.mode = PictureSource::kCategory;
    source_.title = path;
    rebuild();
}

void CPictureView::showVolume(int32_t volume) {
    source_ = PictureSource{};
    source_.mode = PictureSource::kVolume;
    source_.volume = volume;
    rebuild();
}

void CPictureView::showFolder(int32_t volume, int32_t itemKey) {
    source_ = PictureSource{};
    source_.mode = PictureSource::kFolder;
    source_.volume = volume;
    source_.itemKey = itemKey;
    rebuild();
}

void CPictureView::showMark(int32_t mark) {
    source_ = PictureSource{};
    source_.mode = PictureSource::kMark;
    source_.mark = mark;
    rebuild();
}

void CPictureView::reload() {
    rebuild();
}

PictureList CPictureView::buildList() {
    PictureCatalog c{app_.catalog(), app_.thumbnails(), app_.marks()};
    const PictureListOptions options{subFolders_, app_.settings().masked != 0};
    // A mark list opens a volume file per link: the wait cursor shows meanwhile.
    const bool slow = source_.mode == PictureSource::kMark && source_.mark > 0;
    if (slow) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    PictureList list = buildPictureList(c, source_, options);
    if (slow) QGuiApplication::restoreOverrideCursor();
    return list;
}

void CPictureView::rebuild() {
    // Cleared first, so a rebuild already queued by receive does not run a second time.
    d_->reloadPending = false;
    installList(buildList());
}

void CPictureView::installList(PictureList list) {
    list_ = std::move(list);
    // The volume files may have been written since: nothing read before is kept.
    d_->forget();
    grid_.install(list_.count());
    syncScrollBar();
    viewport()->update();
    emit listInstalled(list_.count());
}

// ---- Display ----------------------------------------------------------------------------

void CPictureView::setSizeIndex(int index) {
    // An index out of range falls back to size 0.
    sizeIndex_ = index >= 0 && index < kGridSizes ? index : 0;
    relayout();
}

void CPictureView::setShowInfos(bool on) {
    infos_ = on;
    relayout();
}

void CPictureView::setProportional(bool on) {
    // Only a repaint is needed here; each cell's scaled image is redone at paint time when its
    // target size changes.
    proportional_ = on;
    viewport()->update();
}

void CPictureView::setSubFolders(bool on) {
    subFolders_ = on;
    // Including sub-folders changes which pictures the list holds, so the list is built again.
    rebuild();
}

void CPictureView::relayout() {
    grid_.setCell(sizeIndex_, infos_);
    syncScrollBar();
    viewport()->update();
}

void CPictureView::syncScrollBar() {
    const GridScrollBar bar = grid_.scrollBar();
    QScrollBar* sb = verticalScrollBar();
    d_->syncing = true;
    if (!bar.enabled) {
        sb->setRange(0, 0);
        sb->setEnabled(false);
    } else {
        sb->setEnabled(true);
        // The bar's range counts rows as the top row can be: the last page's first row is
        // its end, where the grid's range counts every row.
        sb->setRange(0, std::max(0, bar.maximum - bar.page + 1));
        sb->setPageStep(bar.page);
        sb->setSingleStep(1);
        sb->setValue(bar.position);
    }
    d_->syncing = false;
}

void CPictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The grid is told the viewport's size before the bar is synced, so the page and range match
    // the new size.
    grid_.setClientSize(viewport()->width(), viewport()->height());
    syncScrollBar();
}

// Qt's pixel deltas are ignored. The bar's value is passed to the grid as a row to track, and the
// bar is synced again afterwards to whatever row the grid settled on.
void CPictureView::scrollContentsBy(int, int) {
    if (d_->syncing) return;
    // Every move of the bar (arrows, page clicks, the thumb) lands on a row.
    if (grid_.scroll(GridScroll::Track, verticalScrollBar()->value())) viewport()->update();
    syncScrollBar();
}

// ---- List and selection -----------------------------------------------------------------

std::optional<GridPicture> CPictureView::currentPicture() const {
    // Empty when the grid's current position is 0 or outside the list.
    return list_.at(grid_.current());
}

bool CPictureView::selectItem(int32_t itemKey) {
    const int32_t position = list_.positionOf(itemKey);
    // positionOf gives 0 when the item is not in the list.
    if (!position) return false;
    grid_.selectOnly(position);
    syncScrollBar();
    viewport()->update();
    // Announces the selection without activating the cell, unlike a click.
    tellCurrent(false);
    return true;
}

Selection CPictureView::selection() const {
    return selectedPictures(list_, grid_);
}

// The picture a click or a key made current: the range's end when it is selected, else
// the selected one furthest on.
void CPictureView::tellCurrent(bool activate) {
    // After a shift-range click whose end is not selected, the grid's current position is used
    // instead.
    int32_t position = grid_.rangeEnd();
    if (!grid_.isSelected(position)) position = grid_.current();
    const auto picture = list_.at(position);
    if (!picture) {
        emit informationCleared();
        return;
    }
    emit pictureSelected(picture->itemKey, picture->volume);
    // cellActivated is called only for clicks and keys, not for selectItem.
    if (activate) cellActivated(*picture);
}

void CPictureView::applyChange(const GridChange& change, bool activate) {
    // The bar is synced before the repaint, because a change may scroll the grid.
    if (change.repaint) {
        syncScrollBar();
        viewport()->update();
    }
    if (change.infoCleared) emit informationCleared();
    if (change.pictureSelected) tellCurrent(activate);
}

// ---- Painting ---------------------------------------------------------------------------

CPictureView::CellContent CPictureView::readCell(const GridPicture& picture) {
    CellContent content;
    ItemInfo info;
    VolumeReader* reader = d_->readerFor(app_.catalog(), picture.volume);
    // The cursor must land exactly on the key; a seek that stops on another item leaves the
    // content empty.
    if (reader && reader->seek(picture.itemKey) && reader->cursor() == picture.itemKey &&
        decodeItemInfo(*reader, info)) {
        content.name = displayCase(info.displayName());
        content.size = info.sizeBytes();
        content.format = formatFromExtension(info.name.view());
        // The extension decides the format first; the type code is tried only when the extension
        // gives none.
        if (content.format == kPictureNone)
            content.format = formatFromTypeCode(info.typeCodeChars());
    }
    StoreEntry entry;
    ThumbnailStores& stores = app_.thumbnails();
    if (stores.findStore(picture.volume, &entry))
        content.record = stores.loadThumbnail(entry, picture.itemKey);
    return content;
}

CPictureView::CellData& CPictureView::cellData(const GridPicture& picture) {
    // try_emplace reads a cell only the first time its pair is seen; later calls return the cached
    // data.
    auto [it, added] = d_->cells.try_emplace(pairKey(picture.volume, picture.itemKey));
    CellData& cell = it->second;
    if (!added) return cell;
    CellContent content = readCell(picture);
    cell.name = std::move(content.name);
    cell.size = content.size;
    cell.format = content.format;
    if (content.record) {
        cell.hasRecord = true;
        cell.header = content.record->header();
        // In the painter's own format, so that scaling and drawing convert nothing.
        if (!(cell.header.status & kThumbnailReadErrors) && !isDuplicateThumbnail(cell.header))
            cell.image = thumbnailRecordImage(content.record->bytes)
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    return cell;
}

void CPictureView::paintCell(QImage& image, int32_t position) {
    const CellGeometry& g = grid_.cell();
    const int w = g.width, h = g.height;
    // The same card image is reused for every cell, so it is cleared first; the corners left
    // outside the shadow strips stay transparent over the tiled background.
    image.fill(Qt::transparent);
    QPainter p(&image);

    // 1. The card: its face, light edges on the top and left, a shadow on the right and at
    // the bottom, the information column's background, the selection in red.
    p.fillRect(kShadow, h - kShadow, w - kShadow, kShadow, QColor(0, 0, 0, 80));
    p.fillRect(w - kShadow, kShadow, kShadow, h - 2 * kShadow, QColor(0, 0, 0, 80));
    p.fillRect(0, 0, w - kShadow, h - kShadow, kFace);
    p.fillRect(0, 0, w - kShadow, 2, Qt::white);
    p.fillRect(0, 0, 2, h - kShadow, Qt::white);
    p.fillRect(w - kShadow - 1, 0, 1, h - kShadow, QColor(0x80, 0x80, 0x80));
    p.fillRect(0, h - kShadow - 1, w - kShadow, 1, QColor(0x80, 0x80, 0x80));
    if (infos_) {
        const QRect column = toRect(g.infoColumn);
        p.fillRect(column, kInfoBack);
        p.setPen(QColor(0xc8, 0xc6, 0xbc));
        p.drawRect(column.adjusted(0, 0, -1, -1));
    }
    if (grid_.isSelected(position)) {
        // (1, 1) to (w − 6, h − 6), two pixels wide.
        const QColor red(255, 0, 0);
        // For w = 100 and h = 140: right = 94 and bottom = 134, so the top band covers x from 1 to
        // 93 at y 1 and 2, and the right band covers x 92 and 93.
        const int right = w - 6, bottom = h - 6;
        p.fillRect(1, 1, right - 1, 2, red);
        p.fillRect(1, bottom - 2, right - 1, 2, red);
        p.fillRect(1, 1, 2, bottom - 1, red);
        p.fillRect(right - 2, 1, 2, bottom - 1, red);
    }

    const auto picture = list_.at(position);
    if (!picture) return;
    CellData& cell = cellData(*picture);

    // 2. The name, shortened in the middle until it fits its line.
    const QFont& font = d_->nameFont;
    p.setFont(font);
    const QRect nameLine = toRect(g.nameLine);
    // Shortening is redone only when the line width differs from the width it was done for.
    if (cell.shortenedFor != nameLine.width()) {
        const QFontMetrics& metrics = d_->nameMetrics;
        std::string text = cell.name;
        // The guard starts at the name's byte length, so the loop ends even if ShortenText stops
        // making the text shorter. With >=, the text must end up strictly narrower than the line.
        for (size_t guard = text.size();
             guard > 0 && metrics.horizontalAdvance(QString::fromStdString(fromStoredText(text))) >=
                              nameLine.width();
             --guard)
            text = ShortenText(text, 1, ShortenMode::Middle);
        cell.shortened = std::move(text);
        cell.shortenedFor = nameLine.width();
    }
    p.setPen(Qt::black);
    p.drawText(nameLine, Qt::AlignHCenter | Qt::AlignTop,
               QString::fromStdString(fromStoredText(cell.shortened)));

    // 4. The information column (drawn before the picture, as the icons go over it).
    const QRect frame = toRect(g.frame);
    // The badge goes at the column's top left, and the numbers go right-aligned in a 62-pixel band
    // at fixed offsets. Zero width, height and resolutions are left blank, while the depth always
    // shows when there is a record. The size shows even without a record.
    const auto drawInfo = [&] {
        if (!infos_) return;
        const QRect column = toRect(g.infoColumn);
        if (const QPixmap* b = badge(cell.format))
            p.drawPixmap(column.left() + 3, column.top() + 3, *b);
        p.setFont(d_->infoFont);
        p.setPen(Qt::black);
        const auto line = [&](int dy, const QString& text) {
            p.drawText(QRect(column.left(), column.top() + dy, 62, 14),
                       Qt::AlignRight | Qt::AlignTop, text);
        };
        const ThumbnailHeader& hd = cell.header;
        if (cell.hasRecord) {
            if (hd.width) line(21, numberText(hd.width));
            if (hd.height) line(36, numberText(hd.height));
            if (hd.hres) line(52, numberText(hd.hres));
            if (hd.vres) line(68, numberText(hd.vres));
            line(86, numberText(hd.depth));
        }
        line(103, sizeText(cell.size));
        // The name font is put back, for anything drawn after the column.
        p.setFont(font);
    };
    const auto drawIcon = [&](CellIcon which) {
        const QPixmap& icon = cellIcon(which);
        p.drawPixmap(frame.left() + (frame.width() - icon.width()) / 2,
                     frame.top() + (frame.height() - icon.height()) / 2, icon);
    };

    // 3. The picture, or the icon that says why there is none.
    if (!cell.hasRecord) {
        drawIcon(kIconNone);
        drawInfo();
        return;
    }
    if (isDuplicateThumbnail(cell.header)) {
        drawInfo();
        drawIcon(kIconDuplicate);
        return;
    }
    drawInfo();
    if (cell.header.status & kThumbnailReadErrors) {
        drawIcon(kIconError);
        return;
    }
    if (cell.image.isNull()) return;  // a thumbnail that fails to decode draws nothing
    // The list's reference thumbnail may be missing; then thumbnailTarget gets null and sizes the
    // picture from the cell's own header.
    const auto& reference = list_.reference.header();
    const QRect target = toRect(thumbnailTarget(g.frame, cell.header, proportional_,
                                                reference ? &*reference : nullptr,
                                                list_.reference.fitSize(g.frame)));
    if (target.isEmpty()) return;
    // The scaled copy is kept per cell and redone only when the target size changes, so scrolling
    // back costs only a copy.
    if (cell.scaled.size() != target.size()) {
        // Bilinear through a painter: the half-tone stretch of the cards, several times
        // cheaper than QImage's area-averaging scaler when most thumbnails grow.
        cell.scaled = QImage(target.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter scaler(&cell.scaled);
        scaler.setRenderHint(QPainter::SmoothPixmapTransform);
        scaler.drawImage(QRect(QPoint(0, 0), target.size()), cell.image);
    }
    p.drawImage(target.topLeft(), cell.scaled);
    // A black frame just outside it, then grey on the left and top, white on the right and
    // at the bottom.
    p.setPen(Qt::black);
    // The black rectangle sits one pixel outside the picture; the grey and white lines form a
    // second ring one pixel further out.
    p.drawRect(target.adjusted(-1, -1, 0, 0));
    const QRect outer = target.adjusted(-2, -2, 1, 1);
    p.fillRect(outer.left(), outer.top(), outer.width(), 1, QColor(192, 192, 192));
    p.fillRect(outer.left(), outer.top(), 1, outer.height(), QColor(192, 192, 192));
    p.fillRect(outer.left(), outer.bottom(), outer.width(), 1, Qt::white);
    p.fillRect(outer.right(), outer.top(), 1, outer.height(), Qt::white);
}

void CPictureView::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    p.drawTiledPixmap(viewport()->rect(), backgroundTile());
    const CellGeometry& g = grid_.cell();
    // Each card is drawn off-screen and copied in one block.
    QImage card(g.width, g.height, QImage::Format_ARGB32_Premultiplied);
    // Every cell position on the page is recorded, even those outside the dirty rectangle, so that
    // eviction follows the page and not the area repainted.
    std::unordered_set<uint64_t> shown;
    for (int32_t row = 0; row < grid_.rows(); ++row) {
        for (int32_t column = 0; column < grid_.columns(); ++column) {
            const int32_t position = grid_.positionAt(column, row);
            if (!position) continue;
            const auto [x, y] = grid_.cellOrigin(column, row);
            const auto picture = list_.at(position);
            if (picture) shown.insert(pairKey(picture->volume, picture->itemKey));
            // Cells outside the dirty rectangle are neither read nor drawn.
            if (!event->rect().intersects(QRect(x, y, g.width, g.height))) continue;
            paintCell(card, position);
            p.drawImage(x, y, card);
        }
    }
    // What was read for cells far from the page goes, so that a long list costs no more
    // than a few pages; the cells just left stay for a scroll back.
    const size_t keep = size_t(std::max(64, 3 * grid_.columns() * grid_.rows()));
    if (d_->cells.size() > keep)
        std::erase_if(d_->cells, [&](const auto& c) { return !shown.count(c.first); });
}

// ---- Mouse, wheel and keys --------------------------------------------------------------

namespace {

// Converts Qt's Shift and Ctrl into the grid's modifier bits; other modifiers are dropped.
unsigned gridModifiers(Qt::KeyboardModifiers m) {
    unsigned out = kGridNoModifier;
    if (m & Qt::ShiftModifier) out |= kGridShift;
    if (m & Qt::ControlModifier) out |= kGridCtrl;
    return out;
}

}  // namespace

void CPictureView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPoint at = event->position().toPoint();
    const int32_t position = grid_.hitTest(at.x(), at.y());
    // The press is recorded even on a gap, so the matching release is taken here and not passed on
    // to the base class.
    d_->pressed = true;
    d_->pressPoint = at;
    d_->pressPosition = position;
    d_->dragged = false;
    if (!position) return;  // a gap or a shadow: nothing happens
    applyChange(grid_.mouseDown(position, gridModifiers(event->modifiers())), true);
}

void CPictureView::mouseMoveEvent(QMouseEvent* event) {
    // At most one drag per press, and only after a left-button move of at least the platform's
    // drag distance (a Manhattan length).
    if (!d_->pressed || d_->dragged || !(event->buttons() & Qt::LeftButton) || !grid_.canDrag())
        return;
    if ((event->position().toPoint() - d_->pressPoint).manhattanLength() <
        QApplication::startDragDistance())
        return;
    const Selection pairs = selection();
    if (pairs.empty()) return;
    d_->dragged = true;
    // Only a real mark's id travels with the drag; the all, unmarked, folder and volume views send
    // 0.
    const int32_t shown = source_.mode == PictureSource::kMark ? source_.mark : 0;
    startDrag(pictureDragData(pairs, shown > 0 ? shown : 0), int(pairs.size()));
}

// exec blocks until the drop ends. Move is the default action, and the refused cursor shows where
// no target accepts the drop.
void CPictureView::startDrag(QMimeData* mime, int count) {
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    const bool several = count > 1;
    drag->setDragCursor(dragCursor(several, false), Qt::MoveAction);
    drag->setDragCursor(dragCursor(several, false), Qt::CopyAction);
    drag->setDragCursor(dragCursor(several, true), Qt::IgnoreAction);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void CPictureView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !d_->pressed) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    d_->pressed = false;
    if (!d_->pressPosition) return;
    // The grid is told whether the press became a drag, so that a drag does not also change the
    // selection on release.
    applyChange(grid_.mouseUp(d_->pressPosition, gridModifiers(event->modifiers()), d_->dragged),
                true);
}

void CPictureView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // The grid decides whether the double-clicked position opens; a gap gives position 0.
    if (grid_.doubleClick(grid_.hitTest(at.x(), at.y()))) emit openCurrentPicture();
}

void CPictureView::wheelEvent(QWheelEvent* event) {
    if (grid_.wheel(event->angleDelta().y())) {
        syncScrollBar();
        viewport()->update();
    }
    // Always accepted, so the scroll area does not scroll the content a second time by pixels.
    event->accept();
}

void CPictureView::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers m = event->modifiers();
    // Delete, alone or with Shift, runs the removal only when it is enabled. With Ctrl or Alt it
    // goes to the default branch.
    if (event->key() == Qt::Key_Delete && !(m & (Qt::ControlModifier | Qt::AltModifier))) {
        if (isEnabled(cmd::kRemoveFromStores)) run(cmd::kRemoveFromStores);
        return;
    }
    GridKey key;
    switch (event->key()) {
        case Qt::Key_PageUp: key = GridKey::PageUp; break;
        case Qt::Key_PageDown: key = GridKey::PageDown; break;
        case Qt::Key_Home: key = GridKey::Home; break;
        case Qt::Key_End: key = GridKey::End; break;
        case Qt::Key_Left: key = GridKey::Left; break;
        case Qt::Key_Up: key = GridKey::Up; break;
        case Qt::Key_Right: key = GridKey::Right; break;
        case Qt::Key_Down: key = GridKey::Down; break;
        case Qt::Key_A:
            if (m & Qt::ControlModifier) {
                key = GridKey::SelectAll;
                break;
            }
            [[fallthrough]];
        default:
            // Ctrl+digit and the frame's other keys go on to the frame.
            QWidget::keyPressEvent(event);
            return;
    }
    applyChange(grid_.key(key, gridModifiers(m)), true);
}

void CPictureView::contextMenuEvent(QContextMenuEvent* event) {
    // Only a mouse-opened menu selects the cell under the pointer first; a keyboard-opened menu
    // acts on the current selection.
    if (event->reason() == QContextMenuEvent::Mouse) {
        // The cell under the pointer is chosen as by a click; beyond the list the selection
        // is cleared.
        const int32_t position = grid_.hitTest(event->pos().x(), event->pos().y());
        if (position) applyChange(grid_.mouseDown(position, kGridNoModifier), true);
    }
    if (!offersContextMenu()) return;
    contextMenu_->exec(event->globalPos());
}

// ---- Commands ---------------------------------------------------------------------------

bool CPictureView::isEnabled(int command) const {
    // The selection's command states are computed fresh on every call, so isEnabled always
    // reflects the current selection and stores.
    const SelectionCommands c = selectionCommands(list_, grid_, app_.thumbnails());
    const bool busy = app_.busy();
    switch (command) {
        case cmd::kOpen:
        case cmd::kOpenWithOther: return c.open;
        case cmd::kOpenWith1:
        case cmd::kOpenWith1 + 1:
        case cmd::kOpenWith1 + 2:
        case cmd::kOpenWith1 + 3:
            // An open-with slot is enabled only when its program setting is not empty.
            return c.open && !app_.settings().openWith[size_t(command - cmd::kOpenWith1)].empty();
        case cmd::kInformationWindow: return c.bothEnds;
        // These write volume files or stores: not while a scan or an edit holds them.
        case cmd::kEditMarks:
        case cmd::kEditComments:
        case cmd::kToggleMasked:
        case cmd::kRemoveFromStores: return c.bothEnds && !busy;
        case cmd::kFindOriginal: return c.findOriginal;
        default: return false;
    }
}

void CPictureView::updateMenu() {
    for (QAction* a : contextMenu_->actions()) {
        const int id = a->data().toInt();
        // Separators carry no id and are skipped.
        if (!id) continue;
        if (id >= cmd::kOpenWith1 && id < cmd::kOpenWith1 + 4)
            a->setText(openWithText(app_.settings(), id - cmd::kOpenWith1));
        a->setEnabled(isEnabled(id));
    }
}

void CPictureView::run(int command) {
    // Checked again here, so key presses and direct calls obey the same rules as the menu.
    if (!isEnabled(command)) return;
    switch (command) {
        case cmd::kOpen: openSelection(list_, grid_, d_->currentOpener(), -1); return;
        case cmd::kOpenWith1:
        case cmd::kOpenWith1 + 1:
        case cmd::kOpenWith1 + 2:
        case cmd::kOpenWith1 + 3:
            openSelection(list_, grid_, d_->currentOpener(), command - cmd::kOpenWith1);
            return;
        case cmd::kOpenWithOther:
            openSelection(list_, grid_, d_->currentOpener(), kOpenWithChooser);
            return;
        case cmd::kInformationWindow:
            for (const ItemPair& pair : selection()) CInfoWindow::open(app_, pair);
            return;
        case cmd::kEditMarks: editMarks(); return;
        case cmd::kEditComments: editComments(); return;
        case cmd::kToggleMasked: {
            AppItemListener listener(app_);
            PictureCommands commands(app_.catalog(), app_.thumbnails(), app_.stores(), &listener);
            reportEdit(QStringLiteral("Masquer/Démasquer"), commands.toggleMasked(selection()),
                       app_);
            return;
        }
        case cmd::kFindOriginal: {
            // The original is looked up for the first picture of the selected range.
            const auto picture = list_.at(grid_.rangeStart());
            if (!picture) return;
            PictureCommands commands(app_.catalog(), app_.thumbnails(), app_.stores());
            if (const auto original = commands.findOriginal(picture->volume, picture->itemKey))
                emit selectPictureItem(*original, picture->volume);
            return;
        }
        case cmd::kRemoveFromStores: removeFromStores(); return;
        default: return;
    }
}

void CPictureView::editMarks() {
    CMarksDialog dialog(app_, selection(), this);
    if (dialog.exec() == QDialog::Accepted) reportEdit(dialog.windowTitle(), dialog.apply(), app_);
}

void CPictureView::editComments() {
    CCommentDialog dialog(app_, selection(), this);
    if (dialog.exec() == QDialog::Accepted) reportEdit(dialog.windowTitle(), dialog.apply(), app_);
}

void CPictureView::removeFromStores() {
    const Selection pairs = selection();
    PictureCommands commands(app_.catalog(), app_.thumbnails(), app_.stores());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const StoreRemoval removal = commands.removeFromStores(pairs, &app_.prompt());
    QGuiApplication::restoreOverrideCursor();
    // When nothing was asked, the list is left as it is and no message goes out.
    if (!removal.asked) return;
    // The pictures whose entries went leave the list; the rest keeps its order. A list of
    // search results is no source that could be built again, so the list itself is cut.
    PictureList kept;
    kept.reference = list_.reference;
    kept.problems = list_.problems;
    for (const GridPicture& p : list_.pictures)
        if (std::find(pairs.begin(), pairs.end(), ItemPair{p.volume, p.itemKey}) == pairs.end() ||
            indexedHeader(app_.thumbnails(), p))
            kept.pictures.push_back(p);
    installList(std::move(kept));
    // One message per volume whose pictures changed, so the other windows showing those volumes
    // can refresh.
    for (int32_t volume : removal.volumes)
        app_.broadcast({kVolumePicturesChanged, volume, 0, {}, {}});
    if (!removal.damaged.empty())
        app_.prompt().error(kRemoveSelectionTitle,
                            "Le fichier des images d'un volume est endommagé : ses images "
                            "n'ont pas été supprimées.");
}

void CPictureView::applyFavourite(int digit) {
    const Selection pairs = selection();
    // Does nothing with an empty selection or while a scan or an edit is running.
    if (pairs.empty() || app_.busy()) return;
    AppItemListener listener(app_);
    PictureCommands commands(app_.catalog(), app_.thumbnails(), app_.stores(), &listener);
    reportEdit(QStringLiteral("Marque favorite"),
               commands.applyFavourite(app_.favourites(), digit, pairs), app_);
}

EditResult CPictureView::dropOnMark(const Selection& pairs, int32_t target, bool copy) {
    // The shown mark is passed so the drop knows which mark the pictures came from. Targets other
    // than the unmarked item or a real mark stay Refused, and the result is reported in every
    // case.
    if (app_.busy()) return {EditResult::Refused};
    AppItemListener listener(app_);
    PictureCommands commands(app_.catalog(), app_.thumbnails(), app_.stores(), &listener);
    const int32_t shown = source_.mode == PictureSource::kMark ? source_.mark : 0;
    EditResult result{EditResult::Refused};
    if (target == PictureSource::kUnmarked)
        result = commands.dropOnUnmarked(pairs);
    else if (target > 0)
        result = commands.dropOnMark(pairs, target, shown, copy);
    reportEdit(QStringLiteral("Marques"), result, app_);
    return result;
}

void CPictureView::receive(const AppMessage& message) {
    if (message.id == kItemCommentChanged) {
        const auto current = currentPicture();
        // The message carries the volume in lParam and the item key in wParam; only a change to
        // the current picture matters here.
        if (!current || current->volume != int32_t(message.lParam) ||
            current->itemKey != int32_t(message.wParam))
            return;
        // The volume file was written: the next read opens it again.
        d_->reader.reset();
        d_->readerVolume = 0;
        emit pictureSelected(current->itemKey, current->volume);
    } else if (message.id == kItemFlagsChanged) {
        // One message comes per item changed: the list is built again once they are all in.
        if (d_->reloadPending) return;
        d_->reloadPending = true;
        // A zero-delay timer lets the messages from one edit all arrive before the list is rebuilt
        // once.
        QTimer::singleShot(0, this, [this] {
            if (d_->reloadPending) rebuild();
        });
    }
}

}  // namespace orvanex
