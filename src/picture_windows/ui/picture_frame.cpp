/*
 * The picture window: a tree pane on the left, showing either the volumes tree or the marks tree
 * in a stack, beside a thumbnail grid, with an information bar above and a status bar below. Menu
 * and tool bar commands all go through run(). That method hands the selection commands to the
 * grid, handles the window's own commands itself, and forwards the rest to applicationCommand.
 * Application messages come through receive(). It refills the trees and tells the grid which
 * category, volume, folder or mark to show. After most changes, updateCommands() and
 * refreshInfoBar() bring the enabled states and the bar back in step. byMarks_ decides which tree
 * drives the grid. The settings are read in the constructor and written back when a view is
 * toggled and when the window closes.
 */
#include "picture_windows/ui/picture_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>

#include "browser/element_display.h"
#include "browser/ui/fitted_widgets.h"
#include "browser/ui/icon_cache.h"
#include "browser/ui/info_palette.h"
#include "browser/ui/scan_dialogs.h"
#include "browser/ui/volume_frame.h"
#include "browser/volume_information.h"
#include "catalog/text_codec.h"
#include "organisation/comments.h"
#include "organisation/ui/marks_dialog.h"
#include "output/ui/print_dialog.h"
#include "picture_windows/picture_commands.h"
#include "picture_windows/ui/picture_library_frame.h"
#include "pictures/ui/picture_scan_dialog.h"
#include "pictures/ui/store_dialogs.h"
#include "resources/commands.h"

namespace orvanex {

namespace {

// The volume record read as the item the browser shows for it at its level 0.
ItemInfo volumeAsItem(const VolumeDescriptor& d) {
    // A one-record reader over the descriptor's raw record, decoded as an ordinary item. itemKey
    // -1 marks the volume level, the same value showTreeChoice sends for a volume. The decoder's
    // result is not checked here.
    VolumeReader one;
    one.records().append(d.record.data(), vf::kVolumeRecordSize);
    one.seek(0);
    ItemInfo info;
    decodeItemInfo(one, info);
    info.volumeId = d.id();
    info.itemKey = -1;
    return info;
}

// The information bar's picture text, from the store's index entry.
QString pictureText(const ThumbnailHeader& h) {
    // Example: a header of 640, 480, 24 gives "640x480 - 24bits/pixel". If hres and vres are both
    // 72, " - ppp : 72x72" is added. If either is 0, nothing is added.
    QString text = QStringLiteral("%1x%2 - %3bits/pixel").arg(h.width).arg(h.height).arg(h.depth);
    if (h.hres != 0 && h.vres != 0)
        text += QStringLiteral(" - ppp : %1x%2").arg(h.hres).arg(h.vres);
    return text;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// The commands of the "Sélection" menu, which the grid carries out.
constexpr int kSelectionCommands[] = {
    cmd::kOpen,          cmd::kOpenWith1,     cmd::kOpenWith1 + 1,     cmd::kOpenWith1 + 2,
    cmd::kOpenWith1 + 3, cmd::kOpenWithOther, cmd::kInformationWindow, cmd::kEditMarks,
    cmd::kEditComments,  cmd::kToggleMasked,  cmd::kFindOriginal,      cmd::kRemoveFromStores};
// Those that change items or stores: greyed while a scan or an edit runs.
bool changesItems(int id) {
    // Used both by updateCommands and by run. A command greyed for being busy is therefore also
    // refused when it arrives by a shortcut or the tool bar.
    return id == cmd::kEditMarks || id == cmd::kEditComments || id == cmd::kToggleMasked ||
           id == cmd::kRemoveFromStores || id == cmd::kInformationWindow;
}

}  // namespace

QRect pictureWindowRect(const WindowRect& stored, const QRect& work,
                        const std::vector<QPoint>& otherCorners) {
    // The stored rectangle's right and bottom are exclusive, as closeEvent writes them, so 1 comes
    // off to get QRect's inclusive corners. With nothing stored, the window is 630 by 450 (capped
    // to the work area) and centred on it.
    QRect rect;
    if (stored.empty()) {
        rect.setSize(QSize(std::min(work.width(), 630), std::min(work.height(), 450)));
        rect.moveCenter(work.center());
    } else {
        rect = QRect(QPoint(stored.left, stored.top), QPoint(stored.right - 1, stored.bottom - 1));
    }
    // Each window already there moves it on once at most, so that a third one opened at
    // the same place does not land on the second.
    for (size_t n = 0; n < otherCorners.size(); ++n) {
        // The loop runs at most once per other window, so it always ends. Example: others sit at P
        // and P+offset. A rect at P moves to P+offset, matches the second window, moves to
        // P+2*offset, then stops.
        if (std::find(otherCorners.begin(), otherCorners.end(), rect.topLeft()) ==
            otherCorners.end())
            break;
        rect.translate(kPictureWindowOffset, kPictureWindowOffset);
    }
    // A rectangle that lies wholly outside the work area, for instance one stored on a screen no
    // longer there, keeps its size but moves to the origin.
    if (!rect.intersects(work)) rect.moveTopLeft(QPoint(0, 0));
    return rect;
}

// The two trees and the grid are made without a parent. The stack and the splitter take them over
// when they are added.
CPictureFrame::CPictureFrame(Application& app, DesktopServices& services, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      services_(services),
      splitter_(new QSplitter(Qt::Horizontal, this)),
      volumes_(new CPictureVolumeView(app, nullptr)),
      marks_(new CPictureMarkView(app, nullptr)),
      grid_(new CPictureView(app, nullptr)),
      status_(new ShortenedLabel(this)) {
    setWindowTitle(QStringLiteral("Fenêtre des images"));
    setWindowIcon(IconCache::applicationIcon());
    const Settings& s = app_.settings();
    byMarks_ = s.pictureViewBy != 0;
    // A stored size index of kGridSizes or more falls back to index 0, so the size box and the
    // grid always get an index they have.
    sizeIndex_ = s.displayThumbnailSize < kGridSizes ? int(s.displayThumbnailSize) : 0;

    buildToolBar();
    status_->setObjectName(QStringLiteral("shownCount"));
    statusBar()->addWidget(status_, 1);
    buildInfoBar();
    // Column 0 holds one tree at a time; the other waits beside it.
    auto* left = new QStackedWidget(splitter_);
    left->setObjectName(QStringLiteral("treePane"));
    left->addWidget(volumes_);
    left->addWidget(marks_);
    splitter_->addWidget(left);
    splitter_->addWidget(grid_);
    // Only the grid takes the extra width when the window grows; the tree keeps its share.
    splitter_->setStretchFactor(1, 1);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(infoBar_);
    layout->addWidget(splitter_, 1);
    setCentralWidget(central);
    buildMenus();

    grid_->setSizeIndex(sizeIndex_);
    grid_->setShowInfos(s.thumbnailInfos != 0);
    grid_->setProportional(s.thumbnailProp != 0);
    grid_->setSubFolders(s.thumbnailSubFolders != 0);
    toolBar_->setVisible(s.pictureToolBar != 0);
    infoBar_->setVisible(s.pictureInfoBar != 0);
    statusBar()->setVisible(s.pictureStatusBar != 0);

    connect(volumes_, &CPictureVolumeView::chosen, this, &CPictureFrame::volumeTreeChanged);
    // A mark click drives the grid only while the marks tree is the one shown. It goes through
    // receive, on the same path as a mark chosen from elsewhere.
    connect(marks_, &CPictureMarkView::chosen, this, [this](int32_t mark) {
        if (!byMarks_) return;
        AppMessage m;
        m.id = kShowPictureMark;
        m.wParam = mark;
        receive(m);
    });
    // The grid carries out the drop on the target mark (copy or move), and reportEdit reports its
    // result under the menu's title.
    marks_->dropped = [this](const Selection& pairs, int32_t target, bool copy) {
        reportEdit(QStringLiteral("Modification des marques"),
                   grid_->dropOnMark(pairs, target, copy), app_);
    };
    grid_->setDesktopServices(&services_);
    connect(grid_, &CPictureView::listInstalled, this, &CPictureFrame::setStatusCount);
    // A picture chosen in the grid undoes an earlier clearing of the bar. The browser is then
    // asked to go to the same item, by key and volume.
    connect(grid_, &CPictureView::pictureSelected, this, [this](int32_t key, int32_t volume) {
        infoCleared_ = false;
        refreshInfoBar();
        updateCommands();
        if (tellBrowser) tellBrowser({kGoToItem, key, volume, {}, {}});
    });
    connect(grid_, &CPictureView::informationCleared, this, [this] {
        infoCleared_ = true;
        refreshInfoBar();
        updateCommands();
    });
    connect(grid_, &CPictureView::openCurrentPicture, this, [this] {
        if (tellBrowser) tellBrowser({kOpenForWindow2, 0, 0, {}, {}});
    });
    connect(grid_, &CPictureView::selectPictureItem, this,
            [this](int32_t key, int32_t volume) { selectPictureItem(key, volume); });
    // The information bar follows the pane that has the focus.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* from, QWidget* to) {
            // refreshInfoBar shows the tree's element only while the volumes tree has the focus.
            // The focus entering or leaving the tree therefore switches what the bar describes.
            if (from == volumes_ || to == volumes_) refreshInfoBar();
        });

    place();
    app_.registerWindow(this);
    setSummaryText(app_.summaryText());
    // 35% of the width goes to the tree. Example: a window 800 wide gives 280 and 520. The floor
    // of 100 keeps both parts non-zero before the window has a real size.
    const int width = std::max(geometry().width(), 100);
    splitter_->setSizes({width * 35 / 100, width - width * 35 / 100});
    // Showing the first tree also sends the matching show message, which fills the grid.
    if (byMarks_)
        showMarks();
    else
        showVolumes(false);
    grid_->setFocus();
    updateCommands();
    refreshInfoBar();
}

CPictureFrame::~CPictureFrame() {
    // The panes go after this object: the focus they give up is no news for it.
    disconnect(focusWatch_);
    // Unregistered so that place, refreshTitles and the broadcasts no longer reach this window.
    app_.unregisterWindow(this);
}

// The id rides in the action's data. The "built" property is what updateCommands checks before
// enabling anything, so an unbuilt command stays grey for good. commands_ keeps the last action
// added for each id.
QAction* CPictureFrame::add(QMenu* menu, int id, const QString& text, bool built) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    // A command not built yet is shown greyed.
    action->setProperty("built", built);
    action->setEnabled(built);
    if (built) connect(action, &QAction::triggered, this, [this, id] { run(id); });
    commands_[id] = action;
    return action;
}

// Returns null for an id never added. updateCommands dereferences the result for the view and tool
// bar commands, so those ids have to be registered before it runs.
QAction* CPictureFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CPictureFrame::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&Fichier"));
    add(file, cmd::kNewPictureWindow, QStringLiteral("&Nouvelle fenêtre\tCtrl+N"));
    add(file, cmd::kNewLibrary, QStringLiteral("Nouvelle &bibliothèque d'images"));
    add(file, cmd::kOpenLibrary, QStringLiteral("&Ouvrir bibliothèque d'images"));
    file->addSeparator();
    add(file, cmd::kUpdateVolumePictures, QStringLiteral("&Mise à jour du volume"));
    add(file, cmd::kDeleteVolumePictures, QStringLiteral("&Supprimer les images du volume"));
    add(file, cmd::kCleanPictureStores, QStringLiteral("N&ettoyage de la base..."));
    file->addSeparator();
    add(file, cmd::kPrintPictures, QStringLiteral("&Imprimer\tCtrl+P"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    add(file, cmd::kPrintPictureSelection, QStringLiteral("Im&primer la sélection"));
    file->addSeparator();
    add(file, cmd::kClosePictureWindow, QStringLiteral("&Fermer"));

    QMenu* selection = menuBar()->addMenu(QStringLiteral("&Sélection"));
    add(selection, cmd::kOpen, QStringLiteral("&Ouvrir"));
    openWithMenu_ = selection->addMenu(QStringLiteral("Ouvrir &avec"));
    // Four fixed entries with placeholder labels. relabelOpenWith replaces the labels each time
    // the submenu is about to open.
    for (int n = 0; n < 4; ++n)
        add(openWithMenu_, cmd::kOpenWith1 + n, QStringLiteral("Application %1").arg(n + 1));
    add(openWithMenu_, cmd::kOpenWithOther, QStringLiteral("Autre..."));
    connect(openWithMenu_, &QMenu::aboutToShow, this, &CPictureFrame::relabelOpenWith);
    add(selection, cmd::kInformationWindow, QStringLiteral("&Fenêtre d'informations..."));
    add(selection, cmd::kEditMarks, QStringLiteral("Modifier les &marques..."));
    add(selection, cmd::kEditComments, QStringLiteral("Modifier les &commentaires..."));
    add(selection, cmd::kToggleMasked, QStringLiteral("Mas&quer/Démasquer"));
    add(selection, cmd::kFindOriginal, QStringLiteral("Retrouver son double"));
    add(selection, cmd::kRemoveFromStores, QStringLiteral("&Supprimer de la base\tSuppr"));

    QMenu* search = menuBar()->addMenu(QStringLiteral("&Rechercher"));
    add(search, cmd::kFindPictures, QStringLiteral("&Rechercher des images...\tCtrl+F"));
    add(search, cmd::kFindVolume, QStringLiteral("Rechercher un &volume..."));

    QMenu* view = menuBar()->addMenu(QStringLiteral("&Affichage"));
    add(view, cmd::kPicturesByVolumes, QStringLiteral("Par &Volumes"))->setCheckable(true);
    add(view, cmd::kPicturesByMarks, QStringLiteral("Par &Marques"))->setCheckable(true);
    view->addSeparator();
    add(view, cmd::kToolBar, QStringLiteral("&Barre d'outils"))->setCheckable(true);
    add(view, cmd::kStatusBar, QStringLiteral("Barre d'é&tat"))->setCheckable(true);
    add(view, cmd::kInfoBar, QStringLiteral("Barre d'&informations"))->setCheckable(true);
    add(view, cmd::kPictureInfoPalette, QStringLiteral("&Palette d'informations"))
        ->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    add(help, cmd::kHelp, QStringLiteral("&Rubriques d'aide\tF1"));
    add(help, cmd::kAbout, QStringLiteral("&A propos de Orvanex 4..."));

    // Every menu under the bar, the "Ouvrir avec" submenu included, refreshes the enabled states
    // just before it opens. Changes of state elsewhere therefore show without a signal of their
    // own.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CPictureFrame::updateCommands);
}

void CPictureFrame::buildToolBar() {
    toolBar_ = new CToolBarEx(QStringLiteral("Barre d'outils"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The status-bar text before "\n", the tooltip after it. The last three are the tool
    // bar's own commands.
    const struct {
        int id;
        const char* icon;
        const char* text;
    } buttons[] = {
        {cmd::kPicturesByVolumes, "drive-fixed", "Affiche les images par volumes\nPar volumes"},
        {cmd::kPicturesByMarks, "mark", "Affiche les images par marques\nPar marques"},
        {0, nullptr, nullptr},
        {cmd::kFindPictures, "find", "Recherche des images dans la base\nRechercher des images"},
        {cmd::kFindVolume, "find-volume", "Recherche un volume dans la base\nRechercher un volume"},
        {0, nullptr, nullptr},
        {cmd::kInformationWindow, "information",
         "Ouvre la fenêtre d'informations des images\nFenêtre d'informations"},
        {cmd::kEditMarks, "marked", "Modifie les marques des images\nMarques"},
        {cmd::kEditComments, "text", "Modifie les commentaires des images\nCommentaires"},
        {cmd::kToggleMasked, "masked", "Masque ou démasque les images\nMasquer/Démasquer"},
        {0, nullptr, nullptr},
        {-1, nullptr, nullptr},  // the size box
        {0, nullptr, nullptr},
        {cmd::kToggleThumbnailInfos, "info-size",
         "Affiche les informations concernant chaque image\nInformations"},
        {cmd::kToggleProportional, "picture",
         "Affiche les images de façon proportionnelle\nProportionnel"},
        {cmd::kToggleSubFolders, "folder",
         "Affiche les images du dossier seul ou du dossier et de ses sous-dossiers\n"
         "Sous-dossiers"},
    };
    // An id of 0 stands for a separator and -1 for the thumbnail size box. Every other entry is an
    // action with an icon and two texts.
    for (const auto& b : buttons) {
        if (b.id == 0) {
            toolBar_->addSeparator();
            continue;
        }
        if (b.id == -1) {
            sizeBox_ = new QComboBox(toolBar_);
            sizeBox_->setObjectName(QStringLiteral("sizeBox"));
            // The box's index is the grid's size index: index 0 is 48 pixels, and index 2 is 96.
            for (int side : {48, 64, 96, 128, 192, 256})
                sizeBox_->addItem(QStringLiteral("%1 x %1 pixels").arg(side));
            sizeBox_->setMaxVisibleItems(10);
            sizeBox_->setMinimumContentsLength(16);
            toolBar_->addWidget(sizeBox_);
            // activated fires only on a choice by the user, not when updateCommands sets the
            // index. The setting is written first, then the change goes through receive, where the
            // range check applies.
            connect(sizeBox_, &QComboBox::activated, this, [this](int index) {
                app_.settings().displayThumbnailSize = uint32_t(index);
                // The box belongs to the active picture window: this one.
                receive({kThumbnailSizeChanged, index, 0, {}, {}});
            });
            continue;
        }
        const QString text = QString::fromUtf8(b.text);
        // An action already registered under the id is reused. Otherwise a checkable one is made
        // that runs the command and is kept in commands_.
        QAction* action = command(b.id);
        if (!action) {
            action = new QAction(this);
            action->setData(b.id);
            action->setProperty("built", true);
            action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, id = b.id] { run(id); });
            commands_[b.id] = action;
        }
        action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(b.icon))));
        // Section 0 is the text before "\n" and section 1 the text after it.
        action->setStatusTip(text.section(QLatin1Char('\n'), 0, 0));
        action->setToolTip(text.section(QLatin1Char('\n'), 1));
        toolBar_->addAction(action);
    }
}

// Each field is a row with an icon label, an optional caption and a bold value. The object names
// "<name>", "<name>Icon" and "<name>Caption" are the only way infoField and setInfoTexts find
// these labels again.
void CPictureFrame::buildInfoBar() {
    infoBar_ = new QWidget(this);
    infoBar_->setObjectName(QStringLiteral("infoBar"));
    auto* bar = new WrappingLayout(infoBar_, 10);
    bar->setContentsMargins(6, 2, 6, 2);
    const struct {
        const char* name;
        const char* title;
        const char* icon;
    } fields[] = {
        {"name", nullptr, nullptr},
        {"type", "Type :", "document"},
        {"size", "Taille :", "info-size"},
        {"modified", "Modifié le :", "info-date"},
        {"created", "Créé le :", "info-date"},
        {"infos", "Infos :", "picture"},
    };
    for (const auto& f : fields) {
        auto* field = new QWidget(infoBar_);
        auto* row = new QHBoxLayout(field);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        bar->addWidget(field);
        auto* icon = new QLabel(field);
        icon->setObjectName(QString::fromLatin1(f.name) + QStringLiteral("Icon"));
        if (f.icon)
            icon->setPixmap(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(f.icon)))
                                .pixmap(16, 16));
        else
            icon->setFixedSize(IconCache::kSize, IconCache::kSize);
        row->addWidget(icon);
        if (f.title) {
            auto* caption = new QLabel(QString::fromUtf8(f.title), field);
            caption->setObjectName(QString::fromLatin1(f.name) + QStringLiteral("Caption"));
            row->addWidget(caption);
        }
        auto* value = new ShortenedLabel(field);
        value->setObjectName(QString::fromLatin1(f.name));
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        row->addWidget(value, 1);
    }
}

QString CPictureFrame::infoField(const char* name) const {
    // Looked up by object name, so an unknown name gives an empty string.
    const auto* label = infoBar_->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

void CPictureFrame::setInfoTexts(const QString& name, const QString& type, const QString& size,
                                 const QString& modified, const QString& created,
                                 const QString& infos, const QPixmap& icon, bool empty) {
    // When `empty` is set, only the name value stays visible, and its icon only if a pixmap was
    // given. Every other value, caption and icon is hidden.
    const std::pair<const char*, QString> values[] = {{"name", name},       {"type", type},
                                                      {"size", size},       {"modified", modified},
                                                      {"created", created}, {"infos", infos}};
    for (const auto& [field, text] : values) {
        const QString key = QString::fromLatin1(field);
        const bool shown = !empty || key == QStringLiteral("name");
        if (auto* label = infoBar_->findChild<QLabel*>(key)) {
            label->setText(text);
            label->setVisible(shown);
        }
        // "Aucune sélection" stands alone.
        for (const char* part : {"Caption", "Icon"})
            if (auto* other = infoBar_->findChild<QLabel*>(key + QString::fromLatin1(part)))
                other->setVisible(!empty || (key == QStringLiteral("name") && !icon.isNull()));
    }
    if (auto* picture = infoBar_->findChild<QLabel*>(QStringLiteral("nameIcon")))
        picture->setPixmap(icon);
    // Invalidating, then activating, makes the wrapping layout reflow at once to the new text
    // lengths and hidden fields.
    infoBar_->layout()->invalidate();
    infoBar_->layout()->activate();
}

// The element comes from one of three places: the tree's current element while the volumes tree is
// shown and focused; otherwise the grid's current picture, unless the bar was cleared; otherwise
// nothing.
void CPictureFrame::refreshInfoBar() {
    Catalog& catalog = app_.catalog();
    std::optional<ItemInfo> info;
    std::optional<VolumeRecord> record;
    QString infos = QStringLiteral(" -");
    QPixmap icon;
    if (!byMarks_ && volumes_->hasFocus() && volumes_->currentItem()) {
        // The tree's element: a category, a volume or a folder.
        const CPictureVolumeView::Choice c = volumes_->choice();
        if (c.kind == CPictureVolumeView::kCategoryItem) {
            // A category has no item record, so its texts are built here and the function returns
            // early. The palette is left as it was.
            const auto [subs, count] = catalog.countInside(c.category);
            const QString dash = QStringLiteral(" -");
            setInfoTexts(qs(fromStoredText(c.category.filename().string())),
                         QStringLiteral("Catégorie"), dash, dash, dash,
                         QStringLiteral("%1 volume(s) - %2 sous-catégorie(s)").arg(count).arg(subs),
                         QIcon(QStringLiteral(":/icons/folder-open.svg")).pixmap(16, 16), false);
            return;
        }
        const int32_t position = catalog.findVolume(c.volume);
        // A position of 0 means the catalog no longer has the volume: no record and no item, so
        // the bar falls back to its empty texts.
        if (position) {
            record = catalog.descriptor(position).record;
            if (c.kind == CPictureVolumeView::kVolumeItem) {
                info = volumeAsItem(catalog.descriptor(position));
            } else if (auto reader = catalog.openVolume(c.volume);
                       reader && reader->seek(c.itemKey)) {
                ItemInfo folder;
                if (decodeItemInfo(*reader, folder)) info = folder;
            }
        }
        if (info)
            icon = IconCache::shared().forElement(*info, elementDisplay(*info, info->itemKey < 0));
    } else if (const auto picture = infoCleared_ ? std::nullopt : grid_->currentPicture()) {
        const int32_t position = catalog.findVolume(picture->volume);
        // The volume is opened only when the catalog still lists it. The key and volume are copied
        // back into the decoded item because the decoder leaves them to the caller. The picture
        // text stays " -" when the store holds no header.
        auto reader = position ? catalog.openVolume(picture->volume) : nullptr;
        ItemInfo item;
        if (reader && reader->seek(picture->itemKey) && decodeItemInfo(*reader, item)) {
            item.volumeId = picture->volume;
            item.itemKey = picture->itemKey;
            info = item;
            record = catalog.descriptor(position).record;
            icon = IconCache::shared().forElement(item, elementDisplay(item, false));
            if (const auto header = indexedHeader(app_.thumbnails(), *picture))
                infos = pictureText(*header);
        }
    }
    const InfoBarTexts t = infoBarTexts(info ? &*info : nullptr, record ? &*record : nullptr);
    setInfoTexts(qs(t.name), qs(t.type), qs(t.size), qs(t.modified), qs(t.created), infos, icon,
                 t.empty);
    // The palette shows the same element while this window is the active one.
    CInfoPalette* palette = CInfoPalette::find(app_);
    // The palette follows only the active picture window, so a window in the background never
    // overwrites it.
    if (!palette || app_.activeFrame() != this) return;
    std::string comment;
    // A comment is read only for a real volume, one with a non-zero id.
    if (info && info->volumeId)
        if (const auto c = readComment(catalog, {info->volumeId, info->itemKey})) comment = c->text;
    palette->showTexts(
        paletteTexts(info ? &*info : nullptr, record ? &*record : nullptr, app_.marks(), comment),
        icon);
}

// Connected to the grid's list installation. Example: a summary of "3 volumes" and 12 cells give
// "3 volumes - 12 affichée(s)". A new list also undoes an earlier clearing of the bar.
void CPictureFrame::setStatusCount(int count) {
    shownCount_ = count;
    status_->setText(qs(summary_) + QStringLiteral(" - %1 affichée(s)").arg(count));
    infoCleared_ = false;
    refreshInfoBar();
    updateCommands();
}

void CPictureFrame::setSummaryText(const std::string& text) {
    summary_ = text;
    // The last count is reused, so a summary change does not lose it.
    status_->setText(qs(summary_) + QStringLiteral(" - %1 affichée(s)").arg(shownCount_));
}

QString CPictureFrame::statusText() const {
    return status_->text();
}

bool CPictureFrame::canPrint(bool selection) const {
    // Printing needs at least one cell. Printing the selection also needs the grid's current value
    // to be non-zero.
    if (grid_->list().count() == 0) return false;
    return !selection || grid_->grid().current() != 0;
}

void CPictureFrame::updateCommands() {
    const bool busy = app_.busy();
    auto enable = [this](int id, bool on) {
        // Unbuilt commands are skipped, so nothing here can turn them on.
        if (QAction* a = command(id); a && a->property("built").toBool()) a->setEnabled(on);
    };
    const CPictureVolumeView::Choice c = volumes_->choice();
    const bool volume = volumes_->currentItem() && c.kind == CPictureVolumeView::kVolumeItem;
    bool updatable = false;
    // Updating is offered only for a volume of the kOriginOwn origin that is not a folder volume.
    // Deleting is offered for any volume the tree has current.
    if (const int32_t position = volume ? app_.catalog().findVolume(c.volume) : 0) {
        const VolumeRecord& r = app_.catalog().descriptor(position).record;
        updatable = r.origin() == vf::kOriginOwn && r.driveType() != vf::kDriveTypeFolder;
    }
    enable(cmd::kUpdateVolumePictures, updatable && !busy);
    enable(cmd::kDeleteVolumePictures, volume && !busy);
    enable(cmd::kCleanPictureStores, !busy);
    enable(cmd::kPrintPictures, canPrint(false));
    enable(cmd::kPrintPictureSelection, canPrint(true));
    for (int id : kSelectionCommands) {
        bool on = grid_->isEnabled(id) && !(busy && changesItems(id));
        if (id >= cmd::kOpenWith1 && id < cmd::kOpenWith1 + 4)
            on = on && !app_.settings().openWith[size_t(id - cmd::kOpenWith1)].empty();
        enable(id, on);
    }
    enable(cmd::kPicturesByVolumes, byMarks_);
    enable(cmd::kPicturesByMarks, !byMarks_);
    command(cmd::kPicturesByVolumes)->setChecked(!byMarks_);
    command(cmd::kPicturesByMarks)->setChecked(byMarks_);
    // isVisibleTo is used, not isVisible, so the check marks are right even while the window
    // itself is hidden or minimised.
    command(cmd::kToolBar)->setChecked(toolBar_->isVisibleTo(this));
    command(cmd::kStatusBar)->setChecked(statusBar()->isVisibleTo(this));
    command(cmd::kInfoBar)->setChecked(infoBar_->isVisibleTo(this));
    const CInfoPalette* palette = CInfoPalette::find(app_);
    command(cmd::kPictureInfoPalette)->setChecked(palette && palette->isVisible());
    command(cmd::kToggleThumbnailInfos)->setChecked(grid_->showInfos());
    command(cmd::kToggleProportional)->setChecked(grid_->proportional());
    command(cmd::kToggleSubFolders)->setChecked(grid_->subFolders());
    // Set with the box's signals blocked, so matching it to sizeIndex_ cannot send a size change
    // back.
    const QSignalBlocker quiet(sizeBox_);
    sizeBox_->setCurrentIndex(sizeIndex_);
}

void CPictureFrame::relabelOpenWith() {
    // The program's file name without its folder and extension, "Winword".
    for (int n = 0; n < 4; ++n) {
        const std::string program = fromStoredText(app_.settings().openWith[size_t(n)]);
        QString label = QStringLiteral(" - ");
        if (!program.empty()) {
            QString base = qs(program);
            // Example: "C:\Programs\WINWORD.EXE" gives "WINWORD.EXE", then "WINWORD", then
            // "Winword". With no slash, both searches give -1 and the whole name is kept.
            base = base.mid(
                std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))) +
                1);
            // dot > 0 keeps a name whose only dot is the first character, such as ".profile",
            // whole. An empty slot keeps the " - " label.
            if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0)
                base.truncate(dot);
            label = base.left(1).toUpper() + base.mid(1).toLower();
        }
        command(cmd::kOpenWith1 + n)->setText(label);
    }
    updateCommands();
}

void CPictureFrame::run(int id) {
    for (int selection : kSelectionCommands)
        if (id == selection) {
            // Checked again here because a shortcut or tool bar button can arrive while the action
            // is greyed.
            if (grid_->isEnabled(id) && !(app_.busy() && changesItems(id))) grid_->run(id);
            updateCommands();
            refreshInfoBar();
            return;
        }
    switch (id) {
        case cmd::kNewPictureWindow:
        case cmd::kNewWindowKey:
            if (newWindow) {
                newWindow();
            } else {
                // Without a shell hook, the new window owns itself and is deleted when it closes.
                auto* another = new CPictureFrame(app_, services_);
                another->setAttribute(Qt::WA_DeleteOnClose);
                another->show();
            }
            return;
        // Returns at once: after close the window may already be scheduled for deletion.
        case cmd::kClosePictureWindow: close(); return;
        case cmd::kUpdateVolumePictures: updateVolumePictures(); break;
        case cmd::kDeleteVolumePictures: deleteVolumePictures(); break;
        case cmd::kCleanPictureStores: cleanStores(); break;
        case cmd::kNewLibrary: newLibrary(); break;
        case cmd::kOpenLibrary:
            if (const auto path = chooseLibraryFile(this, false)) showLibrary(*path);
            break;
        case cmd::kPrintPictures:
        case cmd::kPrintPictureSelection: {
            const bool selection = id == cmd::kPrintPictureSelection;
            if (!canPrint(selection)) break;
            printPictureList(app_, grid_->list(), grid_->grid().selectionBits(), selection, false,
                             this, printerChooser);
            break;
        }
        case cmd::kPicturesByVolumes:
            // The volumes tree takes the focus unless the grid has it, which keeps the keyboard
            // where the user was working.
            if (byMarks_) showVolumes(!grid_->hasFocus());
            break;
        case cmd::kPicturesByMarks:
            if (!byMarks_) showMarks();
            break;
        case cmd::kToggleThumbnailInfos: grid_->setShowInfos(!grid_->showInfos()); break;
        case cmd::kToggleProportional: grid_->setProportional(!grid_->proportional()); break;
        case cmd::kToggleSubFolders: grid_->setSubFolders(!grid_->subFolders()); break;
        case cmd::kToolBar:
            toolBar_->setVisible(!toolBar_->isVisibleTo(this));
            // The setting is written at the toggle, not only at closing, so a window opened next
            // starts the same way.
            app_.settings().pictureToolBar = toolBar_->isVisibleTo(this) ? 1 : 0;
            break;
        case cmd::kStatusBar:
            statusBar()->setVisible(!statusBar()->isVisibleTo(this));
            app_.settings().pictureStatusBar = statusBar()->isVisibleTo(this) ? 1 : 0;
            break;
        case cmd::kInfoBar:
            infoBar_->setVisible(!infoBar_->isVisibleTo(this));
            app_.settings().pictureInfoBar = infoBar_->isVisibleTo(this) ? 1 : 0;
            break;
        case cmd::kPictureInfoPalette: CInfoPalette::toggle(app_); break;
        default:
            // The searches and the help belong to the whole application.
            if (applicationCommand) applicationCommand(id);
            // Returns without refreshing: the command belongs to another window or the
            // application, and it may have closed or changed this one.
            return;
    }
    updateCommands();
    refreshInfoBar();
}

void CPictureFrame::showVolumes(bool giveFocus) {
    byMarks_ = false;
    // The choice is saved to the settings at once. showTreeChoice then makes the grid show what
    // the newly shown tree has selected.
    app_.settings().pictureViewBy = 0;
    static_cast<QStackedWidget*>(splitter_->widget(0))->setCurrentWidget(volumes_);
    if (giveFocus) volumes_->setFocus();
    showTreeChoice();
}

void CPictureFrame::showMarks() {
    byMarks_ = true;
    app_.settings().pictureViewBy = 1;
    static_cast<QStackedWidget*>(splitter_->widget(0))->setCurrentWidget(marks_);
    showTreeChoice();
}

void CPictureFrame::showTreeChoice() {
    AppMessage m;
    // Each message carries its arguments the way receive reads them. For a volume, -1 goes in
    // wParam and the volume in lParam. For a folder, the key goes in wParam and the volume in
    // lParam. Any other kind, a category or nothing chosen, asks for the category.
    if (byMarks_) {
        m.id = kShowPictureMark;
        m.wParam = marks_->selectedMark();
    } else {
        const CPictureVolumeView::Choice c = volumes_->choice();
        switch (c.kind) {
            case CPictureVolumeView::kVolumeItem:
                m = {kShowPictureVolume, -1, c.volume, {}, {}};
                break;
            case CPictureVolumeView::kFolderItem:
                m = {kShowPictureFolder, c.itemKey, c.volume, {}, {}};
                break;
            default: m.id = kShowPictureCategory; break;
        }
    }
    receive(m);
}

void CPictureFrame::volumeTreeChanged() {
    // While the marks tree is shown, a volumes tree change only refreshes the bar and the
    // commands; the grid keeps the mark.
    if (!byMarks_) showTreeChoice();
    refreshInfoBar();
    updateCommands();
}

// The grid is first made to show the folder that holds the item, then the item is selected in it.
// A folder the tree does not have ends the call silently, leaving the grid as it was.
void CPictureFrame::selectPictureItem(int32_t itemKey, int32_t volume) {
    if (byMarks_) showVolumes(false);
    const int32_t folder = enclosingFolder(app_.catalog(), volume, itemKey);
    QTreeWidgetItem* item = volumes_->folderItem(volume, folder);
    if (!item) return;
    {
        // The tree's signals are blocked so that this move does not start its own showTreeChoice.
        // The explicit call after it is the only one.
        const QSignalBlocker quiet(volumes_);
        volumes_->setCurrentItem(item);
        volumes_->scrollToItem(item);
    }
    showTreeChoice();
    grid_->selectItem(itemKey);
    refreshInfoBar();
    updateCommands();
}

void CPictureFrame::receive(const AppMessage& message) {
    // The message's parameters are cut to 32 bits, the width of volume ids, keys and marks.
    const int32_t w = int32_t(message.wParam), l = int32_t(message.lParam);
    switch (message.id) {
        case kCategoryAdded:
        case kCategoryRemoved:
        case kVolumeAdded:
        case kVolumeRemoved:
        case kVolumeMoved: {
            // The tree is made again and the same element chosen when it is still there.
            const CPictureVolumeView::Choice before = volumes_->choice();
            const bool had = volumes_->currentItem() != nullptr;
            const QSignalBlocker quiet(volumes_);
            volumes_->fill();
            if (had) {
                // A category is found again by its path, anything else by its volume, then a
                // folder inside that volume by its key. An element that is gone gives null, and
                // the tree is left without a current item.
                QTreeWidgetItem* again = before.kind == CPictureVolumeView::kCategoryItem
                                             ? volumes_->categoryItem(before.category)
                                             : volumes_->volumeItem(before.volume);
                if (again && before.kind == CPictureVolumeView::kFolderItem)
                    again = volumes_->folderItem(before.volume, before.itemKey);
                volumes_->setCurrentItem(again);
            }
            if (!byMarks_) showTreeChoice();
            break;
        }
        case kCategoryRenamed: volumes_->renameCategory(message.path, message.newPath); break;
        case kVolumeRenamed:
        case kVolumePicturesChanged: {
            volumes_->relabelVolume(w);
            // A list holding that volume's pictures is made again from what the store holds
            // now, so that no cell refers to a picture that left it.
            const PictureSource& s = grid_->source();
            // Only a pictures change reloads, and only when the grid shows a mark, whose cells can
            // come from any volume, or shows that volume.
            if (message.id == kVolumePicturesChanged &&
                (s.mode == PictureSource::kMark || s.volume == w))
                grid_->reload();
            break;
        }
        case kItemCommentChanged:
        case kItemFlagsChanged: grid_->receive(message); break;
        case kShowVolume: {
            if (byMarks_) showVolumes(false);
            if (QTreeWidgetItem* item = volumes_->volumeItem(l)) volumes_->setCurrentItem(item);
            break;
        }
        case kCatalogReloaded:
            volumes_->fill();
            marks_->fill();
            showTreeChoice();
            break;
        case kMarkAdded:
        case kMarkDeleted:
        case kMarkMoved: {
            const int32_t before = marks_->selectedMark();
            // The marks are refilled keeping the mark chosen before when it still exists. If the
            // choice moved, for instance because that mark was deleted, the grid shows the new
            // mark; otherwise it reloads the same one.
            marks_->fill(before);
            if (byMarks_) {
                if (marks_->selectedMark() != before)
                    grid_->showMark(marks_->selectedMark());
                else
                    grid_->reload();
            }
            break;
        }
        case kMarkRenamed:
        case kFavouriteMarkSet:
        case kFavouriteMarkCleared: marks_->relabel(w); break;
        case kApplyFavouriteMark: grid_->applyFavourite(w); break;
        case kPreferencesChanged: grid_->reload(); break;
        case kThumbnailSizeChanged:
            // Out-of-range indexes fall back to 0, as in the constructor. Example: 9 or -1 gives
            // size 0.
            sizeIndex_ = w >= 0 && w < kGridSizes ? w : 0;
            grid_->setSizeIndex(sizeIndex_);
            break;
        case kShowPictureCategory: grid_->showCategory(volumes_->choice().category.string()); break;
        case kShowPictureVolume: grid_->showVolume(l); break;
        case kShowPictureFolder: grid_->showFolder(l, w); break;
        case kShowPictureMark:
            // The clearing is held while the grid installs the mark's list, then dropped before
            // the refresh at the end of receive.
            infoCleared_ = true;
            grid_->showMark(w);
            infoCleared_ = false;
            break;
        case kPictureSelected: infoCleared_ = false; break;
        // Returns: selectPictureItem already refreshed the commands and the bar.
        case kSelectPictureItem: selectPictureItem(w, l); return;
        default: return;
    }
    updateCommands();
    refreshInfoBar();
}

void CPictureFrame::updateVolumePictures() {
    const CPictureVolumeView::Choice c = volumes_->choice();
    const int32_t position = app_.catalog().findVolume(c.volume);
    // Only a volume the catalog still lists, and only while nothing else keeps the application
    // busy.
    if (c.kind != CPictureVolumeView::kVolumeItem || !position || app_.busy()) return;
    const VolumeRecord record = app_.catalog().descriptor(position).record;
    if (record.origin() != vf::kOriginOwn || record.driveType() == vf::kDriveTypeFolder) return;
    bool rescan = false;
    int drive = 0;
    {
        RememberedDrives drives(services_.drives, app_.settings());
        QtLocateDialog locate(this, app_.dialogOpenFlag());
        const std::optional<int> found = locateVolume(record, *drives, &locate);
        // The user can cancel the search for the disc, which ends the update with nothing changed.
        if (!found) return;
        drive = *found;
        // A volume that changed since it was catalogued is catalogued again (its pictures
        // with it); otherwise only its pictures are read again.
        const std::optional<VolumeRecord> now = drives->volumeInformation(drive);
        // Example: the same label and serial but a different free space still means a rescan. So
        // does a volume whose information cannot be read now.
        rescan = !now || now->label().str() != record.label().str() ||
                 now->serial() != record.serial() ||
                 now->capacityField() != record.capacityField() ||
                 now->freeField() != record.freeField() ||
                 (now->flags() & vf::kFlagSizeInKb) != (record.flags() & vf::kFlagSizeInKb);
        if (!rescan) {
            Drives& known = *drives;
            PictureScanRunner runner(
                app_.catalog(), app_.thumbnails(), app_.settings(),
                [&known](std::string_view path) { return known.realPath(path); },
                [this](PictureScanWork work) { runPictureScanDialog(this, app_.settings(), work); },
                app_.errorMarker());
            runner.setStartDelay(services_.scanStartDelay);
            // The counter is raised before updateCommands, so the menus are refreshed with the
            // scan counted. It is lowered once the runner returns.
            ++app_.scanningFlag();
            updateCommands();
            runner.update(c.volume);
            --app_.scanningFlag();
        }
    }
    // The remembered drives are released at the end of the block above, before the browser is
    // asked to scan. The grid is not reloaded here.
    if (rescan) {
        // The browser scans only while nothing else keeps the application busy.
        if (tellBrowser) tellBrowser({kAutoScanRequest, 1, drive, {}, {}});
        return;
    }
    grid_->reload();
    refreshTitles();
}

void CPictureFrame::deleteVolumePictures() {
    const CPictureVolumeView::Choice c = volumes_->choice();
    if (c.kind != CPictureVolumeView::kVolumeItem || !volumes_->currentItem() || app_.busy())
        return;
    // The helper asks the user and returns false on a refusal or a failure. In that case neither
    // the grid nor the other windows are told anything.
    if (!orvanex::deleteVolumePictures(app_.prompt(), app_.catalog(), app_.thumbnails(), c.volume))
        return;
    grid_->reload();
    // Broadcast so that the other windows showing this volume or a mark reload too.
    app_.broadcast({kVolumePicturesChanged, c.volume, 0, {}, {}});
}

void CPictureFrame::cleanStores() {
    if (app_.busy()) return;
    // Same counter as for an update, held while the cleaning dialog runs. Nothing is reloaded when
    // the cleaning reports no result.
    ++app_.scanningFlag();
    updateCommands();
    const auto cleaned =
        cleanPictureStoresWithDialog(this, app_.catalog(), app_.thumbnails(), app_.settings());
    --app_.scanningFlag();
    if (!cleaned) return;
    grid_->reload();
    refreshTitles();
}

std::optional<std::filesystem::path> chooseLibraryFile(QWidget* parent, bool save) {
    QFileDialog dialog(parent);
    // Qt's own dialog, so that it looks and answers the same on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a file that does not exist yet. Opening accepts only an existing one. The
    // "lim" suffix is added to a name typed without one.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Bibliothèques d'images (*.lim)"));
    dialog.setDefaultSuffix(QStringLiteral("lim"));
    dialog.setWindowTitle(save ? QStringLiteral("Nouvelle bibliothèque d'images")
                               : QStringLiteral("Ouvrir bibliothèque d'images"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // QFile::encodeName gives the name in the file system's local encoding, which is what
    // std::filesystem::path is built from here.
    return std::filesystem::path(QFile::encodeName(dialog.selectedFiles().front()).toStdString());
}

void CPictureFrame::newLibrary() {
    const auto path = chooseLibraryFile(this, true);
    if (!path) return;
    const Settings& s = app_.settings();
    // The stored size index is kept only if the library format has that many size choices;
    // otherwise 0 is used.
    const LibraryDefaults defaults{
        uint8_t(s.displayThumbnailSize < uint32_t(lim::kSizeChoices) ? s.displayThumbnailSize : 0),
        s.thumbnailInfos != 0};
    std::string error;
    bool made = false;
    std::error_code ec;
    // symlink_status makes a dangling link count as an existing file, so it is rewritten and not
    // created.
    if (std::filesystem::exists(std::filesystem::symlink_status(*path, ec))) {
        // The save dialog asked before overwriting: the file starts again from its header.
        const uint8_t header[lim::kHeaderSize] = {lim::kMagicCurrent[0], lim::kMagicCurrent[1],
                                                  defaults.sizeIndex,
                                                  uint8_t(defaults.showInfos ? 1 : 0)};
        AtomicFileWriter w;
        made = w.open(*path) && w.write(header, sizeof header) && w.commit();
        if (!made) error = w.error();
    } else {
        made = createLibrary(*path, defaults, &error);
    }
    if (!made) {
        // The error names the path and ends with the writer's or the creator's message.
        app_.prompt().error("Nouvelle bibliothèque d'images",
                            "Le fichier " + path->string() + " n'a pas pu être écrit.\n" + error);
        return;
    }
    showLibrary(*path);
}

void CPictureFrame::showLibrary(const std::filesystem::path& path) {
    // The shell's hook, when set, opens the library. Otherwise a library window is opened
    // directly.
    if (openLibrary)
        openLibrary(path);
    else
        openLibraryWindow(app_, services_, path);
}

// The loop reaches the private volumes tree of every registered picture window, this one included,
// and relabels each catalogued volume by its id, for positions 1 to volumeCount.
void CPictureFrame::refreshTitles() {
    // Every picture window's volume labels show the stores' counts as they are now.
    for (AppWindow* w : app_.windows())
        if (auto* frame = dynamic_cast<CPictureFrame*>(w))
            for (int32_t p = 1; p <= app_.catalog().volumeCount(); ++p)
                frame->volumes_->relabelVolume(app_.catalog().descriptor(p).id());
}

void CPictureFrame::place() {
    // Only visible picture windows other than this one count as corners to avoid.
    std::vector<QPoint> corners;
    for (AppWindow* w : app_.windows())
        if (auto* other = dynamic_cast<CPictureFrame*>(w);
            other && other != this && other->isVisible())
            corners.push_back(other->geometry().topLeft());
    // With no screen, a 1024 by 768 area at the origin is assumed.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    setGeometry(pictureWindowRect(app_.settings().picturePos, work, corners));
}

void CPictureFrame::closeEvent(QCloseEvent* event) {
    Settings& s = app_.settings();
    // The normal geometry is kept when it is valid, so a maximised window saves its restored size.
    // Maximising is saved on its own.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    // Stored with exclusive right and bottom. Example: left 100 and width 630 give right() 729,
    // stored as 730, which pictureWindowRect turns back into 729.
    s.picturePos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    s.pictureMax = isMaximized() ? 1 : 0;
    s.pictureToolBar = toolBar_->isVisibleTo(this) ? 1 : 0;
    s.pictureInfoBar = infoBar_->isVisibleTo(this) ? 1 : 0;
    s.pictureStatusBar = statusBar()->isVisibleTo(this) ? 1 : 0;
    s.pictureViewBy = byMarks_ ? 1 : 0;
    s.thumbnailProp = grid_->proportional() ? 1 : 0;
    s.thumbnailInfos = grid_->showInfos() ? 1 : 0;
    s.thumbnailSubFolders = grid_->subFolders() ? 1 : 0;
    // This window's own size, whatever another window chose since.
    s.displayThumbnailSize = uint32_t(sizeIndex_);
    // Closing a picture window never ends the run.
    if (app_.activeFrame() == this) app_.setActiveFrame(nullptr);
    QMainWindow::closeEvent(event);
}

void CPictureFrame::changeEvent(QEvent* event) {
    // Becoming active makes this the frame the palette and the size box follow. The bar is
    // refreshed at once so that the palette shows this window's element.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        app_.setActiveFrame(this);
        refreshInfoBar();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace orvanex
