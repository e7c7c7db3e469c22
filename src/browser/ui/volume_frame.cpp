/*
 * The main browser window: it wraps a CVolumeView of the catalog with a menu bar, a tool bar of
 * movable buttons, an information bar, a status bar and a bookmarks dock. Menu, tool-bar and drive
 * actions carry a command id and call run. run acts on the view's BrowserModel, then refreshes the
 * view, the command states and the information bar; receive does the same for application
 * messages. updateCommands recomputes enabled and checked states from the model and app_.busy()
 * before each menu opens. Scans go through runScan, which raises the scanning flag while they run.
 * Placement and bar visibility are saved on close.
 */
#include "browser/ui/volume_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QValidator>

#include "app/ui/preferences_dialog.h"
#include "browser/element_display.h"
#include "browser/ui/fitted_widgets.h"
#include "browser/ui/icon_cache.h"
#include "browser/ui/info_palette.h"
#include "browser/ui/info_window.h"
#include "browser/ui/scan_dialogs.h"
#include "browser/ui/volume_info_dialog.h"
#include "catalog/text_codec.h"
#include "organisation/comments.h"
#include "organisation/marks.h"
#include "organisation/ui/bookmarks_bar.h"
#include "organisation/ui/comment_dialog.h"
#include "organisation/ui/marks_dialog.h"
#include "output/ui/export_dialog.h"
#include "output/ui/import_dialog.h"
#include "output/ui/print_dialog.h"
#include "picture_windows/picture_commands.h"
#include "pictures/ui/picture_scan_dialog.h"
#include "resources/commands.h"

namespace orvanex {

namespace {

// The sort commands and the sort types they choose, in menu order.
constexpr std::pair<int, int16_t> kSorts[] = {
    {cmd::kSortName, kSortName},   {cmd::kSortDate, kSortDate},   {cmd::kSortSize, kSortSize},
    {cmd::kSortType, kSortType},   {cmd::kSortEntry, kSortEntry}, {cmd::kSortFree, kSortFree},
    {cmd::kSortFiles, kSortFiles},
};

// The stored name holds 31 bytes: 31 characters of Windows-1252, fewer when the name
// needs UTF-8. Longer text is refused as it is typed, never cut afterwards.
class StoredNameValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // The length is measured in stored bytes after toStoredText, so a character that needs more
    // than one byte counts for more. Returning Invalid makes the line edit refuse the keystroke
    // instead of storing a cut name.
    State validate(QString& input, int&) const override {
        return toStoredText(input.toStdString()).size() <= 31 ? Acceptable : Invalid;
    }
};

// "Renommer ce volume": the label it was scanned with, the volume's picture and the new
// name; empty when cancelled.
QString askVolumeName(QWidget* parent, const QString& label, const QString& name,
                      const QPixmap& icon) {
    // A modal dialog on the stack: every widget created below is parented to it and goes away when
    // the function returns.
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Renommer ce volume"));
    auto* layout = new QGridLayout(&dialog);
    auto* picture = new QLabel(&dialog);
    picture->setObjectName(QStringLiteral("volumeIcon"));
    picture->setPixmap(icon);
    // The volume's picture spans the first two rows of column 0; the texts and the edit field
    // stand in column 1.
    layout->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(new QLabel(QStringLiteral("Nom d'origine : %1").arg(label), &dialog), 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Nouveau nom :"), &dialog), 1, 1);
    auto* edit = new QLineEdit(name, &dialog);
    // The character cap applies first; the validator then holds the stored byte count to 31.
    edit->setMaxLength(31);
    edit->setValidator(new StoredNameValidator(edit));
    layout->addWidget(edit, 2, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons, 3, 0, 1, 2);
    // Selected so that typing replaces the current name at once.
    edit->selectAll();
    // A cancel and an accepted empty field both give an empty string, which the caller in run
    // treats as no rename.
    if (dialog.exec() != QDialog::Accepted) return {};
    return edit->text();
}

}  // namespace

// view_, summary_ and faultStatus_ are parented to this window from the start, so the layouts and
// status bar below can take them.
CVolumeFrame::CVolumeFrame(Application& app, DesktopServices& services, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      services_(services),
      view_(new CVolumeView(app.catalog(), app.settings(), this)),
      summary_(new ShortenedLabel(this)),
      faultStatus_(new ShortenedLabel(this)) {
    setWindowTitle(QStringLiteral("Orvanex"));
    setWindowIcon(IconCache::applicationIcon());
    setAcceptDrops(true);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    // Must come before the layout uses infoBar_, which buildInfoBar creates.
    buildInfoBar();
    layout->addWidget(infoBar_);
    layout->addWidget(view_, 1);
    setCentralWidget(central);
    statusBar()->addWidget(summary_, 1);
    faultStatus_->setObjectName(QStringLiteral("faultStatus"));
    faultStatus_->setStyleSheet(QStringLiteral("color: #b00000"));
    statusBar()->addWidget(faultStatus_);
    // The menus are built before the tool bar: buildToolBar reuses the menu's QAction for each id
    // through command, and only makes its own action where none exists.
    buildMenus();
    buildToolBar();
    connect(view_, &CVolumeView::changed, this, [this] {
        // A new choice in the view ends the blank state that toggleMasked leaves in the
        // information bar.
        infoCleared_ = false;  // the user chose an element
        updateCommands();
        refreshInfoBar();
    });
    connect(view_, &CVolumeView::openRequested, this, [this] { run(cmd::kOpen); });
    // Catalog paths are translated to the current machine's paths through the remembered drives,
    // built afresh on each call.
    view_->realPath = [this](const std::string& catalogPath) {
        return RememberedDrives(services_.drives, app_.settings())->realPath(catalogPath);
    };
    connect(view_, &CVolumeView::contextMenuRequested, this,
            [this](int level, int32_t row, const QPoint& at) {
                updateCommands();
                relabelOpenWith();
                contextMenuFor(level, row)->popup(at);
            });
    connect(view_, &CVolumeView::deleteRequested, this, [this](int level, bool definitive) {
        // Delete is acted on only at the volumes' level; deeper levels ignore it here.
        if (level == 0) deleteVolume(definitive);
    });
    flashTimer_.setInterval(1000);
    // Each second the title alternates between the marked and plain form, until setFlashing(false)
    // stops the timer.
    connect(&flashTimer_, &QTimer::timeout, this, [this] {
        flashOn_ = !flashOn_;
        setWindowTitle(flashOn_ ? QStringLiteral("*** Orvanex ***") : QStringLiteral("Orvanex"));
    });
    // These follow the saved settings, and need toolBar_ and infoBar_ to exist already.
    infoBar_->setVisible(app_.settings().infoBar != 0);
    toolBar_->setVisible(app_.settings().toolBar != 0);
    statusBar()->setVisible(app_.settings().statusBar != 0);
    bookmarksBar_ = new CBookmarksBar(app_, this);
    addDockWidget(Qt::LeftDockWidgetArea, bookmarksBar_);
    // As narrow as the bar was drawn; the user widens it at will.
    resizeDocks({bookmarksBar_}, {190}, Qt::Horizontal);
    bookmarksBar_->setVisible(app_.settings().personals != 0);
    // A bookmark leads where a result row does: its volume's category, then the element.
    connect(bookmarksBar_, &CBookmarksBar::bookmarkChosen, this,
            [this](int32_t volume, int32_t key) {
                // Goes through receive's result-row path, so the category filter changes to the
                // volume's category before the navigation.
                receive({kFoundItemSelected, key, volume, {}, {}});
            });
    place();
    // The volumes are what a window is for: the keys go there first.
    view_->panes()[0]->rows()->setFocus();
    // From here the application can reach this window through its window list, as
    // updateAllBrowsers and closeEvent do.
    app_.registerWindow(this);
    setSummaryText(app_.summaryText());
    updateCommands();
    refreshInfoBar();
}

CVolumeFrame::~CVolumeFrame() {
    app_.unregisterWindow(this);
}

// Registers the action under id in commands_, which command, updateCommands and the context menus
// read. An action that is not built stays disabled and is never connected; updateCommands checks
// the "built" property, so it never enables it either.
QAction* CVolumeFrame::add(QMenu* menu, int id, const QString& text, bool built) {
    QAction* action = menu->addAction(text);
    action->setData(id);
    // Commands of parts of the program still to come are shown, greyed.
    action->setProperty("built", built);
    action->setEnabled(built);
    if (built) connect(action, &QAction::triggered, this, [this, id] { run(id); });
    commands_[id] = action;
    return action;
}

void CVolumeFrame::buildMenus() {
    QMenu* catalog = menuBar()->addMenu(QStringLiteral("&Catalogue"));
    catalogMenu_ = catalog;
    add(catalog, cmd::kNewWindow, QStringLiteral("&Nouvelle fenêtre\tCtrl+N"));
    // One item per drive present, made again each time the menu opens.
    addVolumeMenu_ = catalog->addMenu(QStringLiteral("&Ajouter un volume..."));
    // Connected to the Catalogue menu itself, so the drive submenu is already filled again before
    // the user can open it.
    connect(catalog, &QMenu::aboutToShow, this, &CVolumeFrame::fillAddVolumeMenu);
    add(catalog, cmd::kAddFolder, QStringLiteral("Ajouter un &dossier..."));
    add(catalog, cmd::kChangeCatalog, QStringLiteral("C&hanger de base..."));
    // What other programs changed in the catalog shows by itself; F5 does not wait.
    add(catalog, cmd::kReloadCatalog, QStringLiteral("Ac&tualiser\tF5"))
        ->setShortcut(QKeySequence(Qt::Key_F5));
    add(catalog, cmd::kImportCatalog, QStringLiteral("Importer une &base"));
    add(catalog, cmd::kExport, QStringLiteral("&Exporter la base..."));
    add(catalog, cmd::kPrint, QStringLiteral("&Imprimer...\tCtrl+P"))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    catalog->addSeparator();
    add(catalog, cmd::kPreferences, QStringLiteral("&Préférences"));
    catalog->addSeparator();
    // Alt+F4 ends the whole run in its order, as the command does, not only this window.
    add(catalog, cmd::kQuit, QStringLiteral("&Quitter"))
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));

    QMenu* volume = menuBar()->addMenu(QStringLiteral("&Volume"));
    add(volume, cmd::kVolumeInformation, QStringLiteral("&Informations sur ce volume..."));
    add(volume, cmd::kRenameVolume, QStringLiteral("&Renommer ce volume..."));
    add(volume, cmd::kDeleteVolume, QStringLiteral("&Supprimer ce volume\tSuppr"));
    add(volume, cmd::kAddBookmark, QStringLiteral("&Ajouter aux signets"));
    volume->addSeparator();
    add(volume, cmd::kEditMarks, QStringLiteral("Modifier les &marques..."));
    add(volume, cmd::kEditComments, QStringLiteral("Modifier les &commentaires..."));

    QMenu* item = menuBar()->addMenu(QStringLiteral("&Elément"));
    add(item, cmd::kOpen, QStringLiteral("&Ouvrir"));
    openWithMenu_ = item->addMenu(QStringLiteral("Ouvrir &avec"));
    // Ids kOpenWith1 to kOpenWith1 + 3 are consecutive, which run and updateCommands count on; the
    // placeholder labels are replaced by relabelOpenWith.
    for (int n = 0; n < 4; ++n)
        add(openWithMenu_, cmd::kOpenWith1 + n, QStringLiteral("Application %1").arg(n + 1));
    add(openWithMenu_, cmd::kOpenWithOther, QStringLiteral("Autre..."));
    connect(openWithMenu_, &QMenu::aboutToShow, this, &CVolumeFrame::relabelOpenWith);
    // The same QAction object appears in several menus, so one setEnabled or setText changes every
    // entry of it.
    item->addAction(command(cmd::kAddBookmark));
    add(item, cmd::kInformationWindow, QStringLiteral("&Fenêtre d'informations..."));
    item->addAction(command(cmd::kEditMarks));
    item->addAction(command(cmd::kEditComments));
    add(item, cmd::kToggleMasked, QStringLiteral("&Masquer/Démasquer cet élément"));
    add(item, cmd::kFindItemDuplicates, QStringLiteral("... les doublons de cet élément"));

    // "N" belongs to "Fe&nêtres": one key, one menu.
    QMenu* levels = menuBar()->addMenu(QStringLiteral("N&iveaux"));
    add(levels, cmd::kMainLevel, QStringLiteral("&Niveau principal"));
    add(levels, cmd::kPreviousLevel, QStringLiteral("Niveau &précédent"));
    add(levels, cmd::kNextLevel, QStringLiteral("Niveau sui&vant"));
    add(levels, cmd::kLastLevel, QStringLiteral("&Dernier niveau"));

    QMenu* sort = menuBar()->addMenu(QStringLiteral("&Tri"));
    const QString sortTexts[] = {QStringLiteral("Tri par &Nom"),
                                 QStringLiteral("Tri par &Date"),
                                 QStringLiteral("Tri par &Taille"),
                                 QStringLiteral("Tri par &Type"),
                                 QStringLiteral("Tri par &Ordre d'entrée"),
                                 QStringLiteral("Tri par &Espace disponible"),
                                 QStringLiteral("Tri par nombre de &Fichiers")};
    // kSorts and sortTexts are paired by index, so the two lists must keep the same order.
    for (size_t i = 0; i < std::size(kSorts); ++i)
        add(sort, kSorts[i].first, sortTexts[i])->setCheckable(true);

    QMenu* search = menuBar()->addMenu(QStringLiteral("&Rechercher"));
    add(search, cmd::kFindFiles, QStringLiteral("&Rechercher dans la base...\tCtrl+F"));
    add(search, cmd::kFindAllDuplicates, QStringLiteral("Rechercher tous les &doublons"));
    add(search, cmd::kFindVolume, QStringLiteral("Rechercher un &volume..."));

    QMenu* windows = menuBar()->addMenu(QStringLiteral("Fe&nêtres"));
    add(windows, cmd::kPicturesWindow, QStringLiteral("Vignettes et &images"));
    add(windows, cmd::kFindWindow, QStringLiteral("&Recherche et résultats"));
    add(windows, cmd::kDuplicatesWindow, QStringLiteral("Recherche de &doublons"));
    add(windows, cmd::kVolumeSearchWindow, QStringLiteral("Recherche de &volumes"));
    add(windows, cmd::kApplicationsList, QStringLiteral("&Liste des applications"));
    add(windows, cmd::kCatalogEditor, QStringLiteral("&Edition du catalogue"));
    add(windows, cmd::kEditBookmarks, QStringLiteral("Edition des &signets"));
    add(windows, cmd::kMarksEditor, QStringLiteral("Edition des &marques"));
    windows->addSeparator();
    // The checked state of these items is not kept by clicks alone: updateCommands sets it from
    // the real visibility each time a menu opens.
    add(windows, cmd::kBookmarksBar, QStringLiteral("Liste des signets"))->setCheckable(true);
    add(windows, cmd::kToolBar, QStringLiteral("&Barre d'outils"))->setCheckable(true);
    add(windows, cmd::kStatusBar, QStringLiteral("Barre d'é&tat"))->setCheckable(true);
    add(windows, cmd::kInfoBar, QStringLiteral("Barre d'&informations"))->setCheckable(true);
    add(windows, cmd::kInfoPalette, QStringLiteral("&Palette d'informations"))->setCheckable(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&?"));
    add(help, cmd::kHelp, QStringLiteral("&Rubriques d'aide\tF1"));
    add(help, cmd::kAbout, QStringLiteral("&A propos de Orvanex 4..."));

    // findChildren searches recursively, so each menu and submenu of the menu bar refreshes the
    // command states as it opens. The context menus built below are children of the window
    // instead; the view's context-menu handler calls updateCommands itself.
    for (QMenu* menu : menuBar()->findChildren<QMenu*>())
        connect(menu, &QMenu::aboutToShow, this, &CVolumeFrame::updateCommands);

    // Menu 167 on a volume, menu 166 on an item: the same commands as the main menu.
    volumeContext_ = new QMenu(this);
    for (int id : {cmd::kVolumeInformation, cmd::kRenameVolume, cmd::kDeleteVolume,
                   cmd::kAddBookmark, cmd::kEditMarks, cmd::kEditComments})
        volumeContext_->addAction(command(id));
    itemContext_ = new QMenu(this);
    itemContext_->addAction(command(cmd::kOpen));
    // The open-with submenu is shared too; its aboutToShow connection relabels it wherever it
    // opens.
    itemContext_->addMenu(openWithMenu_);
    for (int id : {cmd::kAddBookmark, cmd::kInformationWindow, cmd::kEditMarks, cmd::kEditComments,
                   cmd::kToggleMasked, cmd::kFindItemDuplicates})
        itemContext_->addAction(command(id));
}

void CVolumeFrame::buildToolBar() {
    toolBar_ = new CToolBarEx(QStringLiteral("Barre d'outils"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    // Buttons can be dragged to a new order; buttonMoved is emitted, but the order is not
    // connected to anything here.
    toolBar_->setButtonsMovable(true);
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The status-bar text before "\n", the tooltip after it.
    const struct {
        int id;
        const char* icon;
        const char* text;
    } buttons[] = {
        {cmd::kAddVolume, "add-volume",
         "Ajoute le contenu d'un volume à la base\nAjouter un volume"},
        {0, nullptr, nullptr},
        {cmd::kMainLevel, "levels-first", "Affiche le niveau principal\nNiveau principal"},
        {cmd::kPreviousLevel, "levels-previous", "Affiche le niveau précédent\nNiveau précédent"},
        {cmd::kNextLevel, "levels-next", "Affiche le niveau suivant\nNiveau suivant"},
        {cmd::kLastLevel, "levels-last", "Affiche le dernier niveau\nDernier niveau"},
        {0, nullptr, nullptr},
        {cmd::kInformationWindow, "information",
         "Ouvre la fenêtre d'informations de l'élément\nFenêtre d'informations"},
        {cmd::kEditMarks, "marked", "Modifie les marques de l'élément\nMarques"},
        {cmd::kEditComments, "text", "Modifie les commentaires de l'élément\nCommentaires"},
        {cmd::kToggleMasked, "masked", "Masque ou démasque l'élément\nMasquer/Démasquer"},
        {0, nullptr, nullptr},
        {cmd::kFindFiles, "find", "Recherche des fichiers dans la base\nRechercher"},
        {cmd::kFindVolume, "find-volume", "Recherche un volume dans la base\nRechercher un volume"},
        {0, nullptr, nullptr},
        {cmd::kCatalogEditor, "catalog-editor",
         "Ouvre l'édition du catalogue\nEdition du catalogue"},
        {cmd::kPicturesWindow, "picture",
         "Affiche les vignettes et les images\nVignettes et images"},
        {0, nullptr, nullptr},
        {cmd::kHelp, "help", "Affiche l'aide\nAide"},
    };
    for (const auto& b : buttons) {
        // An entry with id 0 stands for a separator.
        if (!b.id) {
            toolBar_->addSeparator();
            continue;
        }
        const QString text = QString::fromUtf8(b.text);
        const QIcon icon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(b.icon)));
        QAction* action = command(b.id);
        // Add Volume always gets a new action here, because the menu offers a drive submenu in its
        // place; any id without a menu action is handled the same way.
        if (b.id == cmd::kAddVolume || !action) {
            // The tool bar's own command: the menu has the drive submenu instead.
            action = new QAction(this);
            action->setData(b.id);
            action->setProperty("built", true);
            connect(action, &QAction::triggered, this, [this, id = b.id] { run(id); });
            commands_[b.id] = action;
        }
        // The icon and tips are set on the shared action, so its menu entries carry them too.
        action->setIcon(icon);
        // With the text "A\nB", section 0 gives "A" for the status bar and section 1 gives "B" for
        // the tooltip.
        action->setStatusTip(text.section(QLatin1Char('\n'), 0, 0));
        action->setToolTip(text.section(QLatin1Char('\n'), 1));
        toolBar_->addAction(action);
    }
}

// Returns nullptr for an id that was never registered.
QAction* CVolumeFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

bool CVolumeFrame::hasCurrent() const {
    // Row numbers are 1-based, so a current of 0 means no volume is chosen.
    return view_->model().level(0).current != 0;
}

void CVolumeFrame::updateCommands() {
    using LC = BrowserModel::LevelCommand;
    const BrowserModel& m = view_->model();
    const bool busy = app_.busy();
    // Only built actions are touched, so an unbuilt command stays greyed whatever the state.
    auto enable = [this](int id, bool on) {
        if (QAction* a = command(id); a && a->property("built").toBool()) a->setEnabled(on);
    };
    // While the application is busy, any command that would change the catalog is greyed, and so
    // is Quit.
    enable(cmd::kQuit, !busy);
    enable(cmd::kAddVolume, !busy);
    enable(cmd::kAddFolder, !busy);
    enable(cmd::kChangeCatalog, !busy);
    enable(cmd::kReloadCatalog, !busy);
    enable(cmd::kImportCatalog, !busy);
    enable(cmd::kRenameVolume, hasCurrent() && !busy);
    enable(cmd::kDeleteVolume, hasCurrent() && !busy);
    enable(cmd::kEditMarks, hasCurrent() && !busy);
    enable(cmd::kEditComments, hasCurrent() && !busy);
    // A second key of -1 means the choice stops at a volume, and masking and the information
    // window need an element inside one.
    enable(cmd::kToggleMasked, currentPair().second >= 0 && !busy);
    enable(cmd::kInformationWindow, currentPair().second >= 0 && !busy);
    enable(cmd::kFindItemDuplicates, currentPair().second >= 0);
    enable(cmd::kVolumeInformation, hasCurrent() && !busy);
    enable(cmd::kAddBookmark, hasCurrent());
    enable(cmd::kMainLevel, m.enabled(LC::Main));
    enable(cmd::kPreviousLevel, m.enabled(LC::Previous));
    enable(cmd::kNextLevel, m.enabled(LC::Next));
    enable(cmd::kLastLevel, m.enabled(LC::Last));
    // An open-with slot is enabled only when a program is set for it.
    for (int n = 0; n < 4; ++n)
        enable(cmd::kOpenWith1 + n, !app_.settings().openWith[size_t(n)].empty());
    addVolumeMenu_->setEnabled(!busy);
    for (const auto& [id, type] : kSorts) command(id)->setChecked(m.sortType() == type);
    command(cmd::kStatusBar)->setChecked(statusBar()->isVisible());
    command(cmd::kInfoBar)->setChecked(infoBar_->isVisible());
    command(cmd::kToolBar)->setChecked(toolBar_->isVisible());
    // isVisibleTo reports the user's choice even while this window is not shown. The null test
    // covers calls made before the constructor creates the bar.
    command(cmd::kBookmarksBar)->setChecked(bookmarksBar_ && bookmarksBar_->isVisibleTo(this));
    const CInfoPalette* palette = CInfoPalette::find(app_);
    // The palette is shared by the whole application, so it is looked up instead of being kept per
    // window.
    command(cmd::kInfoPalette)->setChecked(palette && palette->isVisible());
}

void CVolumeFrame::relabelOpenWith() {
    // The program's file name without its extension, "Winword" for "C:\...\WINWORD.EXE".
    for (int n = 0; n < 4; ++n) {
        const std::string program = fromStoredText(app_.settings().openWith[size_t(n)]);
        QString label = QStringLiteral(" - ");
        if (!program.empty()) {
            QString base = QString::fromStdString(program);
            // lastIndexOf gives -1 when there is no separator, so the +1 keeps the whole name from
            // 0.
            base = base.mid(
                std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\'))) +
                1);
            // dot > 0 keeps a name that starts with its only dot, such as ".x", whole.
            if (const qsizetype dot = base.lastIndexOf(QLatin1Char('.')); dot > 0)
                base.truncate(dot);
            // Only the first letter is upper case: "WINWORD" becomes "Winword". An empty slot
            // shows " - ".
            label = base.left(1).toUpper() + base.mid(1).toLower();
        }
        command(cmd::kOpenWith1 + n)->setText(label);
    }
    // Run again so the enabled state follows the slots just read.
    updateCommands();
}

void CVolumeFrame::fillAddVolumeMenu() {
    // The old drive items are removed first, so opening the menu again adds no duplicates.
    addVolumeMenu_->clear();
    for (const Drive& d : RememberedDrives(services_.drives, app_.settings())->list()) {
        QString text = QStringLiteral("%1:").arg(QChar(d.letter));
        bool enabled = true;
        const bool labelled = d.type == kDriveRemovable || d.type == kDriveFixed ||
                              d.type == kDriveRemote || d.type == kDriveOptical;
        // Drives from C on of a labelled type show " - label" when they have one; other drives
        // from C on show "X:\"; A: and B: show only "X:".
        if (d.letter >= 'C' && labelled) {
            // An optical drive whose label cannot be read has no disc in it.
            enabled = !(d.label.empty() && d.type == kDriveOptical);
            if (!d.label.empty())
                text += QStringLiteral(" - ") +
                        QString::fromStdString(fromStoredText(displayCase(toStoredText(d.label))));
        } else if (d.letter >= 'C') {
            text += QStringLiteral("\\");
        }
        // The drive letter sets the id: 'D' gives kAddDriveA + 3, which run turns back into drive
        // number 4 (A is 1).
        const int id = cmd::kAddDriveA + d.letter - 'A';
        QAction* a = addVolumeMenu_->addAction(text);
        a->setData(id);
        // An empty optical drive and every drive while busy are listed but greyed.
        a->setEnabled(enabled && !app_.busy());
        connect(a, &QAction::triggered, this, [this, id] { run(id); });
    }
}

QMenu* CVolumeFrame::contextMenuFor(int level, int32_t row) const {
    // A click on no row, or outside any level, gets the whole Catalogue menu.
    if (row == 0 || level < 0) return catalogMenu_;
    return level == 0 ? volumeContext_ : itemContext_;
}

void CVolumeFrame::run(int id) {
    using LC = BrowserModel::LevelCommand;
    BrowserModel& m = view_->model();
    // The sort commands are checked first. The chosen type is saved to the settings and applied to
    // every level before the return.
    for (const auto& [sortId, type] : kSorts)
        if (id == sortId) {
            app_.settings().sortType = uint16_t(type);
            m.sortAll(type);
            // Each level's current element has a new row: the panes show it there, in view.
            view_->refresh();
            updateCommands();
            refreshInfoBar();
            return;
        }
    // The 26 drive ids map to 1-based drive numbers, and replaceConfirm decides whether an
    // existing volume is replaced without asking.
    if (id >= cmd::kAddDriveA && id < cmd::kAddDriveA + 26) {
        scanDrive(id - cmd::kAddDriveA + 1, app_.settings().replaceConfirm != 0);
        return;
    }
    const LevelList& l0 = m.level(0);
    // The current volume's key, or 0 when no volume is chosen; several cases stop on 0.
    const int32_t volume = l0.current ? l0.elements[size_t(l0.current - 1)].key : 0;
    switch (id) {
        case cmd::kNewWindow:
        case cmd::kNewWindowKey:
            // A newWindow hook takes over when set; otherwise the new window deletes itself when
            // closed.
            if (newWindow) {
                newWindow();
            } else {
                auto* another = new CVolumeFrame(app_, services_);
                another->setAttribute(Qt::WA_DeleteOnClose);
                another->show();
            }
            break;
        case cmd::kQuit:
            if (app_.busy()) break;
            if (quit)
                quit();
            else
                close();
            // Return, not break: the refresh at the end would touch a window that may be closing.
            return;
        case cmd::kAddVolume: {
            if (app_.busy()) break;
            DriveChooserDialog dialog(RememberedDrives(services_.drives, app_.settings())->list(),
                                      this);
            // The dialog may be accepted with no drive chosen; then nothing is scanned.
            if (dialog.exec() == QDialog::Accepted && dialog.chosenDrive())
                scanDrive(*dialog.chosenDrive(), app_.settings().replaceConfirm != 0);
            return;
        }
        case cmd::kAddFolder: {
            if (app_.busy()) break;
            const QString folder = QFileDialog::getExistingDirectory(
                this, QStringLiteral("Choisissez le dossier à ajouter à la base."));
            if (!folder.isEmpty()) scanFolder(folder.toStdString());
            return;
        }
        case cmd::kChangeCatalog: {
            if (app_.busy()) break;
            const QString old = QString::fromStdString(app_.catalog().root().string());
            // A non-native dialog, so its layout is a QGridLayout that can take one more row; the
            // label with the old place spans every column of that row.
            QFileDialog chooser(this, QStringLiteral("Changer de base..."), old);
            chooser.setFileMode(QFileDialog::Directory);
            chooser.setOption(QFileDialog::ShowDirsOnly);
            chooser.setOption(QFileDialog::DontUseNativeDialog);
            if (auto* grid = qobject_cast<QGridLayout*>(chooser.layout()))
                grid->addWidget(
                    new QLabel(QStringLiteral("Ancien emplacement du catalogue :\n     %1\n"
                                              "Choisissez le nouvel emplacement du "
                                              "catalogue :")
                                   .arg(old),
                               &chooser),
                    grid->rowCount(), 0, 1, grid->columnCount());
            if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) break;
            const std::filesystem::path chosen = chooser.selectedFiles().front().toStdString();
            // The catalog changes only when a different folder is chosen.
            if (chosen != app_.catalog().root()) app_.catalog().changeCatalog(chosen);
            break;
        }
        case cmd::kReloadCatalog: app_.reloadCatalog(); break;
        case cmd::kImportCatalog:
            if (app_.busy()) break;
            runImportCommand(app_, services_.scanStartDelay, this);
            return;
        // Export and print get the current volume and deepest folder from exportSelection.
        case cmd::kExport: runExportCommand(app_, exportSelection(), this); return;
        case cmd::kPrint:
            runPrintCatalogCommand(app_, exportSelection(), this, choosePrinter);
            return;
        case cmd::kMainLevel: m.run(LC::Main); break;
        case cmd::kPreviousLevel: m.run(LC::Previous); break;
        case cmd::kNextLevel: m.run(LC::Next); break;
        case cmd::kLastLevel: m.run(LC::Last); break;
        case cmd::kDeleteVolume: deleteVolume(false); return;
        case cmd::kRenameVolume: {
            if (!volume || app_.busy()) break;
            // findVolume gives the volume's position for descriptor, which holds both the scanned
            // label and the stored name.
            const int32_t pos = app_.catalog().findVolume(volume);
            const QString label = QString::fromStdString(
                fromStoredText(app_.catalog().descriptor(pos).record.label().str()));
            const ItemInfo info = m.info(0, l0.current);
            const QString name = askVolumeName(
                this, label,
                QString::fromStdString(
                    fromStoredText(app_.catalog().descriptor(pos).record.name().str())),
                IconCache::shared().forElement(info, elementDisplay(info, true)));
            // The other windows are told; this one refreshes the row itself.
            if (!name.isEmpty() &&
                app_.catalog().renameVolume(volume, toStoredText(name.toStdString())))
                m.receive({kVolumeRenamed, volume, 0, {}, {}});
            break;
        }
        case cmd::kEditMarks: editMarks(); return;
        case cmd::kVolumeInformation:
            if (!volume || app_.busy()) break;
            CVolumeInfoDialog(app_, volume, this).exec();
            return;
        case cmd::kInformationWindow: {
            const ItemPair pair = currentPair();
            if (pair.second < 0 || app_.busy()) break;
            CInfoWindow::open(app_, pair);
            return;
        }
        case cmd::kEditComments: editComment(); return;
        case cmd::kToggleMasked: toggleMasked(); return;
        // -1 opens with the default program, 0 to 3 use the open-with slots, and kOpenWithChooser
        // asks for a program.
        case cmd::kOpen: openCurrent(-1); return;
        case cmd::kOpenWith1:
        case cmd::kOpenWith1 + 1:
        case cmd::kOpenWith1 + 2:
        case cmd::kOpenWith1 + 3: openCurrent(id - cmd::kOpenWith1); return;
        case cmd::kOpenWithOther: openCurrent(kOpenWithChooser); return;
        case cmd::kPreferences: runPreferences(app_, services_, this); return;
        case cmd::kStatusBar:
            // Each bar toggle saves its new state to the settings at once, so the preferences see
            // it before the window closes.
            statusBar()->setVisible(!statusBar()->isVisible());
            app_.settings().statusBar = statusBar()->isVisible() ? 1 : 0;
            break;
        case cmd::kInfoBar:
            infoBar_->setVisible(!infoBar_->isVisible());
            app_.settings().infoBar = infoBar_->isVisible() ? 1 : 0;
            break;
        case cmd::kBookmarksBar:
            // isVisibleTo keeps the toggle right for a dock that is hidden by its own choice, not
            // by its window.
            bookmarksBar_->setVisible(!bookmarksBar_->isVisibleTo(this));
            app_.settings().personals = bookmarksBar_->isVisibleTo(this) ? 1 : 0;
            break;
        case cmd::kAddBookmark: addBookmark(); break;
        case cmd::kEditBookmarks: {
            CBookmarkOrganiser organiser(app_, this);
            organiser.exec();
            break;
        }
        case cmd::kInfoPalette:
            CInfoPalette::toggle(app_);
            // Every browser updates, so the palette's check mark agrees in all windows.
            updateAllBrowsers();
            break;
        case cmd::kToolBar:
            toolBar_->setVisible(!toolBar_->isVisible());
            app_.settings().toolBar = toolBar_->isVisible() ? 1 : 0;
            break;
        default:
            // Commands of the whole application (About, help...).
            if (applicationCommand) applicationCommand(id);
            return;
    }
    // Every case that ends with break, including those that stopped because the application is
    // busy, refreshes the view, the commands and the information bar.
    view_->refresh();
    updateCommands();
    refreshInfoBar();
}

void CVolumeFrame::deleteVolume(bool definitive) {
    const LevelList& l0 = view_->model().level(0);
    // Nothing happens without a current volume or while busy.
    if (!l0.current || app_.busy()) return;
    // The catalog asks first; to the trash unless the user held Shift.
    app_.catalog().deleteVolume(l0.elements[size_t(l0.current - 1)].key, true, !definitive, true);
    // The current row may no longer exist after the delete, so the view and the bars are
    // refreshed.
    view_->refresh();
    updateCommands();
    refreshInfoBar();
}

void CVolumeFrame::applyFavouriteMark(int digit) {
    const ItemPair pair = currentPair();
    // Needs only a volume, so the mark can also go on a volume with no element chosen.
    if (app_.busy() || !pair.first) return;
    AppItemListener listener(app_);
    Annotator annotator(app_.catalog(), app_.stores(), &listener);
    // reportEdit shows the outcome of the change under this title; the listener passes the changed
    // items on to the application.
    reportEdit(QStringLiteral("Modification des marques"),
               annotator.applyFavourite(app_.favourites(), digit, {pair}), app_);
}

ItemPair CVolumeFrame::currentPair() const {
    const BrowserModel& m = view_->model();
    const LevelList& l0 = m.level(0);
    // {0, -1} means no volume. {volume, -1} means the choice stops at level 0; otherwise the
    // second key is the element at the deepest level's current row.
    if (!l0.current) return {0, -1};
    const int deepest = m.deepestLevel();
    const LevelList& l = m.level(deepest);
    return {l0.elements[size_t(l0.current - 1)].key,
            deepest == 0 ? -1 : l.elements[size_t(l.current - 1)].key};
}

ExportSelection CVolumeFrame::exportSelection() const {
    const BrowserModel& m = view_->model();
    ExportSelection selection;
    const LevelList& l0 = m.level(0);
    if (!l0.current) return selection;
    const ItemInfo volume = m.info(0, l0.current);
    selection.volumeId = l0.elements[size_t(l0.current - 1)].key;
    selection.volumeName =
        QString::fromStdString(fromStoredText(displayCase(volume.displayName())));
    // The deepest folder (or archive) chosen in the levels: a chosen file is no folder.
    for (int n = m.deepestLevel(); n >= 1; --n) {
        const LevelList& l = m.level(n);
        if (!l.current) continue;
        const ItemInfo info = m.info(n, l.current);
        if (info.kind() != kKindFolder && !isArchiveKind(info.kind())) continue;
        selection.folderKey = l.elements[size_t(l.current - 1)].key;
        // Only the level bits of the item's state are kept.
        selection.folderLevel = info.state & vf::kStateLevelMask;
        selection.folderName =
            QString::fromStdString(fromStoredText(displayCase(info.displayName())));
        break;
    }
    return selection;
}

void CVolumeFrame::updateAllBrowsers() {
    // Only browser windows are updated; each one reads app_.busy() again.
    for (AppWindow* w : app_.windows())
        if (auto* browser = dynamic_cast<CVolumeFrame*>(w)) browser->updateCommands();
}

void CVolumeFrame::editMarks() {
    const ItemPair pair = currentPair();
    // A dialog needs at least a volume; it works on the one pair.
    if (app_.busy() || !pair.first) return;
    {
        CMarksDialog dialog(app_, {pair}, this);
        // Busy from now on: every browser greys what would change the items under it.
        updateAllBrowsers();
        if (dialog.exec() == QDialog::Accepted)
            reportEdit(dialog.windowTitle(), dialog.apply(), app_);
    }
    updateAllBrowsers();
}

void CVolumeFrame::editComment() {
    const ItemPair pair = currentPair();
    if (app_.busy() || !pair.first) return;
    {
        CCommentDialog dialog(app_, {pair}, this);
        updateAllBrowsers();
        if (dialog.exec() == QDialog::Accepted)
            reportEdit(dialog.windowTitle(), dialog.apply(), app_);
    }
    updateAllBrowsers();
    // The palette shows the comment, so the bar refresh updates it through refreshPalette.
    refreshInfoBar();
}

void CVolumeFrame::toggleMasked() {
    const ItemPair pair = currentPair();
    // A volume cannot be masked: an element below level 0 is needed.
    if (app_.busy() || pair.second < 0) return;
    AppItemListener listener(app_);
    Annotator annotator(app_.catalog(), app_.stores(), &listener);
    // On a failed change reportEdit returns false and nothing else happens.
    if (!reportEdit(QStringLiteral("Masquer/Démasquer"), annotator.setMasked({pair}, {}), app_))
        return;
    if (app_.settings().masked != 0) return;  // the item stays, with its overlay
    // The item leaves its list: the levels are built again down to where it was, and the
    // information bar has nothing to show until the user chooses again.
    rebuildLevels();
    infoCleared_ = true;
    view_->refresh();
    updateCommands();
    refreshInfoBar();
}

void CVolumeFrame::rebuildLevels() {
    BrowserModel& m = view_->model();
    // The place is saved before level 0 is rebuilt and restored on the new lists afterwards.
    const BrowserModel::Place here = m.place();
    m.rebuildLevel0();
    m.restore(here);
}

void CVolumeFrame::openCurrent(int application) {
    const BrowserModel& m = view_->model();
    const LevelList& l0 = m.level(0);
    if (!l0.current) return;
    const int32_t volume = l0.elements[size_t(l0.current - 1)].key;
    const int deepest = m.deepestLevel();
    // Opening a volume itself shows its information; there is no file to start.
    if (deepest == 0) {
        CVolumeInfoDialog(app_, volume, this).exec();
        return;
    }
    QtLocateDialog locate(this, app_.dialogOpenFlag());
    // The selection's path stops at an archive: what lies inside exists only in it.
    const OpenResult result =
        openCatalogPath(app_.catalog(), volume, m.selectionPath(), application, app_.settings(),
                        *RememberedDrives(services_.drives, app_.settings()), services_.launcher,
                        app_.prompt(), &locate);
    // The message comes only when the chosen way found no program. A choice made in the chooser
    // never brings it back, so the recursive call below ends.
    if (result != OpenResult::NoApplication || application == kOpenWithChooser) return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Ouverture d'un fichier"),
                    QStringLiteral("Aucune application n'est associée à ce type d'élément.\n"
                                   "Choisissez une application, en cliquant sur le bouton : "
                                   "\"Ouvrir avec...\""),
                    QMessageBox::Ok, this);
    QPushButton* other = box.addButton(QStringLiteral("Ouvrir avec..."), QMessageBox::ActionRole);
    box.exec();
    // Choosing "Ouvrir avec..." asks for a program for the same element.
    if (box.clickedButton() == other) openCurrent(kOpenWithChooser);
}

std::filesystem::path CVolumeFrame::scanCategory() const {
    const auto& filter = view_->model().categoryFilter();
    // Scans receive the shown category, or the catalog root while no filter is set.
    return filter.empty() ? app_.catalog().root() : filter;
}

ScanOutcome CVolumeFrame::runScan(const std::function<ScanOutcome(ScanDriver&)>& scan) {
    // Returns a default outcome without scanning while another task is busy.
    if (app_.busy()) return {};
    QtScanUi ui(this);
    // A scan that needs the user makes the window flash.
    ui.attention = [this] { setFlashing(true); };
    ScanOutcome out;
    bool picturesRan = false;
    {
        RememberedDrives drives(services_.drives, app_.settings());
        Drives& known = *drives;
        PictureScanRunner runner(
            app_.catalog(), app_.thumbnails(), app_.settings(),
            [&known](std::string_view path) { return known.realPath(path); },
            [this](PictureScanWork work) { runPictureScanDialog(this, app_.settings(), work); },
            app_.errorMarker());
        runner.setStartDelay(services_.scanStartDelay);
        WindowPicturePass pictures(runner, app_.thumbnails(), this);
        ScanDriver driver({app_.catalog(), app_.stores(), *drives, app_.settings(), ui, &pictures,
                           services_.clock, [this] { app_.saveAll(); }, services_.scanStartDelay});
        // The scanning flag is raised before the scan and lowered after it. updateCommands runs
        // with it raised, and closeEvent refuses to close the last browser while it is up.
        ++app_.scanningFlag();
        updateCommands();
        out = scan(driver);
        // The picture pass ran if the runner kept a result, even when it stopped partway.
        picturesRan = runner.lastResult().has_value();
        --app_.scanningFlag();
    }
    // The pass gave the volume a store, whole or stopped: the picture windows show its
    // count and the summary the catalog's pictures.
    if (picturesRan && out.volumeId)
        app_.broadcast({kVolumePicturesChanged, out.volumeId, 0, {}, {}});
    if (out.status == ScanOutcome::kAdded) {
        // The new volume is shown selected; a window in the background asks for attention.
        view_->model().navigate(out.volumeId, -1);
        view_->refresh();
        refreshInfoBar();
        if (!isActiveWindow()) setFlashing(true);
        // The volume is written all the same; the user learns that part of it is missing.
        if (out.unreadable == 1)
            statusBar()->showMessage(
                QStringLiteral("1 dossier ou fichier n'a pas pu être lu : "
                               "son contenu manque dans le volume."));
        else if (out.unreadable > 1)
            statusBar()->showMessage(QStringLiteral("%1 dossiers ou fichiers n'ont pas pu être "
                                                    "lus : leur contenu manque dans le volume.")
                                         .arg(out.unreadable));
    }
    // Called again after the flag is lowered, so the commands come back.
    updateCommands();
    return out;
}

ScanOutcome CVolumeFrame::scanDrive(int driveNumber, bool replaceWithoutAsking) {
    return runScan([&](ScanDriver& driver) {
        // The reference capture holds because runScan calls the lambda before it returns;
        // scanCategory is read when the scan starts.
        return driver.scanDrive(driveNumber, scanCategory(), replaceWithoutAsking);
    });
}

ScanOutcome CVolumeFrame::scanFolder(const std::filesystem::path& folder) {
    return runScan([&](ScanDriver& driver) { return driver.scanFolder(folder, scanCategory()); });
}

void CVolumeFrame::setFlashing(bool on) {
    // On: the platform alert, and the timer is started only once. Off: the timer stops and the
    // plain title comes back.
    if (on) {
        QApplication::alert(this);
        if (!flashTimer_.isActive()) flashTimer_.start();
        return;
    }
    flashTimer_.stop();
    flashOn_ = false;
    setWindowTitle(QStringLiteral("Orvanex"));
}

void CVolumeFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Only URL drags are accepted, and none while busy, so other drops never reach dropEvent.
    if (event->mimeData()->hasUrls() && !app_.busy()) event->acceptProposedAction();
}

void CVolumeFrame::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        // A local path from its percent-encoded bytes: a folder name that is not UTF-8
        // keeps them, where QString would put U+FFFD in their place.
        if (url.isLocalFile() && url.host().isEmpty())
            paths.push_back(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1())
                                .toStdString());
        else
            paths.push_back(url.isLocalFile() ? url.toLocalFile().toStdString()
                                              : url.toString().toStdString());
    }
    // The drop is accepted before any scan, so the drag source is released at once.
    event->acceptProposedAction();
    // Scanned once the drop is over: each scan runs its own dialog (and saves everything
    // first).
    QTimer::singleShot(0, this, [this, paths] {
        for (const std::string& p : paths) {
            AppMessage m;
            m.id = kFolderScanRequest;
            m.path = p;
            receive(m);
        }
    });
}

void CVolumeFrame::receive(const AppMessage& message) {
    switch (message.id) {
        case kAutoScanRequest:
            // lParam is the drive number and a nonzero wParam replaces without asking.
            if (app_.searching()) {
                // The search reads the volume files a scan would rewrite: the scan waits
                // for its end, then comes through the event loop as if just asked.
                QPointer<CVolumeFrame> self(this);
                app_.afterSearch([self, message] {
                    if (self)
                        QMetaObject::invokeMethod(
                            self, [self, message] { self->receive(message); },
                            Qt::QueuedConnection);
                });
                return;
            }
            scanDrive(int(message.lParam), message.wParam != 0);
            return;
        case kFolderScanRequest: scanFolder(message.path); return;  // URLs are refused there
        case kFlashCaption: setFlashing(message.wParam != 0); return;
        case kApplyFavouriteMark: applyFavouriteMark(int(message.wParam)); return;
        case kOpenForWindow:
        case kOpenForWindow2: openCurrent(-1); return;
        case kPreferencesChanged:
            // The bars and the model follow the new settings; the model reloads with the view's
            // width.
            toolBar_->setVisible(app_.settings().toolBar != 0);
            infoBar_->setVisible(app_.settings().infoBar != 0);
            bookmarksBar_->setVisible(app_.settings().personals != 0);
            view_->model().reloadAfterPreferences(view_->width());
            break;
        // Returns without the refresh at the end: only the bookmarks bar changes.
        case kBookmarksChanged: bookmarksBar_->refill(); return;
        case kCatalogReloaded:
            // Another catalog brings the bookmarks file read again with it.
            bookmarksBar_->refill();
            view_->model().receive(message);
            break;
        case kGoToItem:
            view_->model().navigate(int32_t(message.lParam), int32_t(message.wParam));
            break;
        case kShowCategory: view_->model().setCategoryFilter(message.path); break;
        case kItemFlagsChanged:
            // A masked item leaves the lists while masked items are not shown; the keys
            // stay, so the open volume is read again down to the same place.
            if (app_.settings().masked == 0 && int32_t(message.lParam) == openVolumeId())
                rebuildLevels();
            else
                view_->model().receive(message);
            break;
        case kFoundItemSelected: {
            // A result row: the browser shows the item's volume's category, then the item.
            const int32_t id = int32_t(message.lParam);
            const int32_t pos = app_.catalog().findVolume(id);
            // A findVolume of 0 means the volume is not in the catalog: nothing moves, but the
            // refresh below still runs.
            if (!pos) break;
            // Painting is off while the filter changes and the navigation runs, so the view shows
            // only the final state.
            view_->setUpdatesEnabled(false);
            view_->model().setCategoryFilter(app_.catalog().descriptor(pos).category);
            view_->model().navigate(id, int32_t(message.wParam));
            view_->setUpdatesEnabled(true);
            break;
        }
        case kShowVolume:
        case kSelectItem: {
            const int32_t id = int32_t(message.lParam);
            const int32_t pos = app_.catalog().findVolume(id);
            if (!pos) break;
            const auto& filter = view_->model().categoryFilter();
            const auto& category = app_.catalog().descriptor(pos).category;
            // The category changes only when a filter is set and differs; with no filter every
            // category shows already. A select-item message keeps the filter.
            if (message.id == kShowVolume && !filter.empty() && filter != category)
                view_->model().setCategoryFilter(category);
            // For kShowVolume, -1 selects the volume itself; kSelectItem goes to the element in
            // wParam.
            view_->model().navigate(id, message.id == kShowVolume ? -1 : int32_t(message.wParam));
            break;
        }
        default: view_->model().receive(message); break;
    }
    view_->refresh();
    updateCommands();
    refreshInfoBar();
}

void CVolumeFrame::addBookmark() {
    const auto [volume, key] = currentPair();
    const int32_t position = app_.catalog().findVolume(volume);
    // Without a current volume findVolume gives 0 and no bookmark is added.
    if (!position) return;
    ItemInfo info;
    // A volume is described from its catalog descriptor, an element from its row at the deepest
    // level.
    if (key < 0) {
        info = volumeItemInfo(app_.catalog().descriptor(position));
    } else {
        const BrowserModel& m = view_->model();
        const int deepest = m.deepestLevel();
        info = m.info(deepest, m.level(deepest).current);
    }
    info.volumeId = volume;
    info.itemKey = key;
    // Into the group the bar shows; "Tous les signets" and "Signets sans groupe" give none.
    const int32_t entry = bookmarksBar_->isVisibleTo(this) ? bookmarksBar_->entry() : 0;
    // Negative entries become 0. When add fails, the bars are not told.
    if (!app_.stores().bookmarks().add(info, std::max(entry, 0), app_.prompt())) return;
    // Every bookmarks bar is told of the new entry, this window's one included.
    tellBookmarkBars(app_);
}

void CVolumeFrame::buildInfoBar() {
    infoBar_ = new QWidget(this);
    // The fields wrap onto more rows in a narrow window and their values are cut with
    // "...": the bar never makes the window wider than the user made it.
    auto* bar = new WrappingLayout(infoBar_, 10);
    bar->setContentsMargins(6, 2, 6, 2);
    // Each field: a small picture, its caption in bold, its value.
    const struct {
        const char* name;
        const char* title;
        const char* icon;
    } fields[] = {
        {"name", nullptr, nullptr},
        {"volume", "Volume :", "drive-fixed"},
        {"size", "Taille :", "info-size"},
        {"type", "Type :", "document"},
        {"modified", "Modifié le :", "info-date"},
        {"created", "Créé le :", "info-date"},
        {"version", "Version :", "info-version"},
    };
    // Each field's widgets are named "<name>", "<name>Icon" and "<name>Caption"; refreshInfoBar
    // and infoField find them by these names, so a new name must match there.
    for (const auto& f : fields) {
        auto* field = new QWidget(infoBar_);
        auto* row = new QHBoxLayout(field);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        bar->addWidget(field);
        // The name field has no caption: it takes a picture of IconCache::kSize, which
        // refreshInfoBar fills with the element's icon.
        if (f.title) {
            auto* icon = new QLabel(field);
            icon->setObjectName(QString::fromLatin1(f.name) + QStringLiteral("Icon"));
            icon->setPixmap(QIcon(QStringLiteral(":/icons/%1.svg").arg(QString::fromLatin1(f.icon)))
                                .pixmap(16, 16));
            // chopped(2) removes the trailing " :", so "Taille :" gives the tooltip "Taille".
            icon->setToolTip(QString::fromUtf8(f.title).chopped(2));
            row->addWidget(icon);
            auto* caption = new QLabel(QString::fromUtf8(f.title), field);
            caption->setObjectName(QString::fromLatin1(f.name) + QStringLiteral("Caption"));
            QFont bold = caption->font();
            bold.setBold(true);
            caption->setFont(bold);
            row->addWidget(caption);
        } else {
            auto* picture = new QLabel(field);
            picture->setObjectName(QStringLiteral("nameIcon"));
            picture->setFixedSize(IconCache::kSize, IconCache::kSize);
            row->addWidget(picture);
        }
        auto* value = new ShortenedLabel(field);
        value->setObjectName(QString::fromLatin1(f.name));
        // The value takes the free width of its row, and ShortenedLabel cuts it.
        row->addWidget(value, 1);
    }
    // A volume whose file is damaged says so after its fields, with the reason.
    auto* fault = new ShortenedLabel(infoBar_);
    fault->setObjectName(QStringLiteral("fault"));
    fault->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    // Hidden until refreshFaults finds a damaged open volume.
    fault->setVisible(false);
    bar->addWidget(fault);
}

QString CVolumeFrame::infoField(const char* name) const {
    // Returns the text of the value label with this object name, or an empty string when none
    // exists.
    const auto* label = infoBar_->findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QString();
}

void CVolumeFrame::refreshInfoBar() {
    const BrowserModel& m = view_->model();
    const int deepest = m.deepestLevel();
    const LevelList& l = m.level(deepest);
    // No information while the deepest level has no current row or after toggleMasked cleared the
    // choice.
    const std::optional<ItemInfo> current =
        l.current && !infoCleared_ ? std::optional(m.info(deepest, l.current)) : std::nullopt;
    const ItemInfo* info = current ? &*current : nullptr;
    std::optional<VolumeRecord> volume;
    if (const LevelList& l0 = m.level(0); l0.current) {
        const int32_t pos = app_.catalog().findVolume(l0.elements[size_t(l0.current - 1)].key);
        // The volume record comes from the catalog descriptor of the level 0 choice, when that
        // volume is found.
        if (pos) volume = app_.catalog().descriptor(pos).record;
    }
    const InfoBarTexts t = infoBarTexts(info, volume ? &*volume : nullptr);
    auto set = [this, &t](const char* name, const std::string& text) {
        // When the texts are empty, only the "name" label stays visible; its captions and icons
        // are hidden with the rest.
        const bool shown = !t.empty || std::string_view(name) == "name";
        if (auto* label = infoBar_->findChild<QLabel*>(QString::fromLatin1(name))) {
            label->setText(QString::fromStdString(text));
            label->setVisible(shown);
        }
        // "Aucune sélection" stands alone: every picture goes with the other fields.
        for (const char* part : {"Caption", "Icon"})
            if (auto* other = infoBar_->findChild<QLabel*>(QString::fromLatin1(name) +
                                                           QString::fromLatin1(part)))
                other->setVisible(!t.empty);
    };
    // The name picture changes only when there is an element; deepest == 0 tells elementDisplay
    // that a volume is shown.
    if (info)
        infoBar_->findChild<QLabel*>(QStringLiteral("nameIcon"))
            ->setPixmap(IconCache::shared().forElement(*info, elementDisplay(*info, deepest == 0)));
    set("name", t.name);
    set("volume", t.volume);
    set("size", t.size);
    set("type", t.type);
    set("modified", t.modified);
    set("created", t.created);
    set("version", t.version);
    // The fields' widths changed with their texts: the rows are laid out again now (the
    // request the labels post does not reach the bar's layout in this window).
    refreshFaults();
    infoBar_->layout()->invalidate();
    infoBar_->layout()->activate();
    refreshPalette();
}

// Fills the shared palette from this window's choice: the element's texts, its volume, marks,
// comment and icon.
void CVolumeFrame::refreshPalette() {
    CInfoPalette* palette = CInfoPalette::find(app_);
    // The palette follows the active browser (any browser while another kind of window
    // is active).
    if (!palette ||
        (app_.activeFrame() != this && dynamic_cast<CVolumeFrame*>(app_.activeFrame()) != nullptr))
        return;
    const BrowserModel& m = view_->model();
    const int deepest = m.deepestLevel();
    const LevelList& l = m.level(deepest);
    const ItemPair pair = currentPair();
    if (!pair.first || infoCleared_) {
        // No volume, or a cleared choice: the palette gets blank texts and no icon.
        palette->showTexts(paletteTexts(nullptr, nullptr, app_.marks(), {}), {});
        return;
    }
    ItemInfo info = m.info(deepest, l.current);
    info.volumeId = pair.first;
    info.itemKey = pair.second;
    std::optional<VolumeRecord> volume;
    if (const int32_t pos = app_.catalog().findVolume(pair.first))
        volume = app_.catalog().descriptor(pos).record;
    // The open volume's reader holds the comments already (it is read again after every
    // write): reading the file once more at each move of the selection would cost a whole
    // volume's load per key press.
    const VolumeReader* open = m.openVolume();
    const std::optional<ItemComment> comment =
        open && volume ? readComment(*open, pair.second, volume->commentNumber())
                       : readComment(app_.catalog(), pair);
    palette->showTexts(paletteTexts(&info, volume ? &*volume : nullptr, app_.marks(),
                                    comment ? comment->text : std::string()),
                       IconCache::shared().forElement(info, elementDisplay(info, deepest == 0)));
}

QRect firstBrowserRect(std::optional<QRect> workArea) {
    // 630 x 450 was a good part of the screens of its time; today it is a small box in the
    // corner of the eye. Two thirds of the work area each way, never less than that box
    // (unless the screen is smaller still).
    if (!workArea) return QRect(0, 0, 630, 450);
    const QRect& work = *workArea;
    // The lower bound of the clamp is the smaller of the box and the screen, so it never exceeds
    // the upper bound. Example: work 1920 x 1040 gives 1280 x 693 at (320, 173) from the work
    // area's corner; a 600 x 400 screen gives 600 x 400.
    const int width = std::clamp(work.width() * 2 / 3, std::min(630, work.width()), work.width());
    const int height =
        std::clamp(work.height() * 2 / 3, std::min(450, work.height()), work.height());
    return QRect(work.x() + (work.width() - width) / 2, work.y() + (work.height() - height) / 2,
                 width, height);
}

QString CVolumeFrame::faultStatus() const {
    return faultStatus_->text();
}

void CVolumeFrame::refreshFaults() {
    const BrowserModel& m = view_->model();
    auto* fault = infoBar_->findChild<QLabel*>(QStringLiteral("fault"));
    QString status, details;
    // The label is cleared first so that a volume no longer damaged loses its text.
    fault->clear();
    // A fault is reported only for the open volume and only while a volume is current.
    if (const VolumeReadResult* r = m.openVolumeFault(); r && m.level(0).current) {
        const ItemInfo volume = m.info(0, m.level(0).current);
        const QString reason = QString::fromStdString(faultText(*r));
        fault->setText(QStringLiteral("Volume endommagé : %1").arg(reason));
        status = QStringLiteral("Le volume %1 est endommagé : %2")
                     .arg(QString::fromStdString(fromStoredText(displayCase(volume.displayName()))),
                          reason);
    }
    fault->setVisible(!fault->text().isEmpty());
    // Files of the catalog folder the load could not take as volumes: named, not hidden.
    const auto& problems = app_.catalog().problems();
    // The open volume's fault takes the status text first; the catalog's problem count shows only
    // when there is none.
    if (status.isEmpty() && !problems.empty())
        status = problems.size() == 1
                     ? QStringLiteral("1 fichier du catalogue n'est pas un volume lisible")
                     : QStringLiteral("%1 fichiers du catalogue ne sont pas des volumes lisibles")
                           .arg(problems.size());
    // The tooltip lists every problem as "path : reason", one per line, even when the status
    // speaks of the open volume; trimmed removes the last newline.
    for (const CatalogProblem& p : problems) {
        VolumeReadResult why;
        why.fault = p.fault;
        details += QStringLiteral("%1 : %2\n")
                       .arg(QString::fromStdString(p.path.string()),
                            QString::fromStdString(faultText(why)));
    }
    faultStatus_->setText(status);
    faultStatus_->setToolTip(details.trimmed());
    // Hidden when there is no status text at all.
    faultStatus_->setVisible(!status.isEmpty());
}

void CVolumeFrame::place() {
    // The first window takes the stored rectangle, or a share of the screen centred; a
    // further one the active browser's size, moved right and down.
    const WindowRect& r = app_.settings().browserPos;
    // Without a screen, a 1024 x 768 area is used for placing the window.
    const QRect work = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    AppWindow* active = app_.activeFrame();
    if (auto* other = dynamic_cast<CVolumeFrame*>(active); other && other != this) {
        // Another browser that is active gives its size and place, shifted 30 pixels right and
        // down.
        setGeometry(other->geometry().translated(30, 30));
    } else if (!r.empty()) {
        // A rectangle left on a screen that is gone puts the window in the top-left corner.
        const QRect stored(r.left, r.top, r.right - r.left, r.bottom - r.top);
        setGeometry(stored.intersects(work) ? stored : QRect(work.topLeft(), stored.size()));
    } else {
        // Without a screen firstBrowserRect returns 630 x 450, which is then centred in the
        // fallback area.
        QRect rect = firstBrowserRect(screen() ? std::optional(work) : std::nullopt);
        rect.moveCenter(work.center());
        setGeometry(rect);
    }
}

void CVolumeFrame::closeEvent(QCloseEvent* event) {
    int browsers = 0;
    // Counts the browser windows; only the last one is held back.
    for (AppWindow* w : app_.windows()) browsers += w->kind() == WindowKind::Browser;
    if (browsers == 1) {
        // A scan in the background needs its window; the end of the run has its order.
        if (app_.scanningFlag() != 0 || (lastClosing && !lastClosing())) {
            event->ignore();
            return;
        }
    }
    // Placement and bars are kept for the next start.
    const QRect g = normalGeometry();
    // QRect's right() and bottom() are inclusive, so +1 stores exclusive edges, which place reads
    // back as right - left.
    app_.settings().browserPos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    app_.settings().browserMax = isMaximized() ? 1 : 0;
    app_.settings().infoBar = infoBar_->isVisible() ? 1 : 0;
    app_.settings().statusBar = statusBar()->isVisible() ? 1 : 0;
    app_.settings().toolBar = toolBar_->isVisible() ? 1 : 0;
    // isVisibleTo saves the user's choice for the dock even while the window is closing.
    app_.settings().personals = bookmarksBar_->isVisibleTo(this) ? 1 : 0;
    QMainWindow::closeEvent(event);
}

void CVolumeFrame::setSummaryText(const std::string& text) {
    summary_->setText(QString::fromStdString(text));
}

void CVolumeFrame::changeEvent(QEvent* event) {
    // Only gaining activation counts: losing it changes nothing here.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        app_.setActiveFrame(this);
        // This window is now the active frame, so refreshInfoBar's call to refreshPalette fills
        // the palette from its choice.
        refreshInfoBar();
        setFlashing(false);  // the user has seen it
    }
    QMainWindow::changeEvent(event);
}

}  // namespace orvanex
