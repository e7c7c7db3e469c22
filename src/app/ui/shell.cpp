/*
 * Owns one run of the window program. It fills every service that Options leaves null with its own
 * (message-box prompts, desktop trash, Linux drives, desktop launcher, a queued poster), builds
 * the Application on them, and installs an application-wide key filter. start() takes start-up in
 * order: optional splash, catalog load, folder watcher, first browser, palette, crash recovery,
 * library window, settings warnings, automatic scanning. The open* methods create secondary
 * windows or bring an existing one forward, and command() routes menu ids to them. available(),
 * requestScan() and closeRequest() serve the automatic-scanning thread, reaching the main thread
 * only through queued calls and a copy of the drive letters kept under lettersMutex_.
 */
#include "app/ui/shell.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextBrowser>
#include <QTranslator>
#include <QVBoxLayout>

#include "app/ui/catalog_watcher.h"
#include "app/version.h"
#include "browser/ui/icon_cache.h"
#include "browser/ui/info_palette.h"
#include "browser/ui/volume_frame.h"
#include "catalog/text_codec.h"
#include "catalog_editor/ui/catalog_frame.h"
#include "organisation/ui/applications_frame.h"
#include "organisation/ui/mark_editor.h"
#include "picture_windows/ui/find_picture_frame.h"
#include "picture_windows/ui/picture_frame.h"
#include "picture_windows/ui/picture_library_frame.h"
#include "pictures/ui/picture_scan_dialog.h"
#include "platform/linux_drives.h"
#include "platform/trash.h"
#include "resources/commands.h"
#include "search/ui/duplicate_frame.h"
#include "search/ui/find_file_frame.h"
#include "search/ui/find_volume_frame.h"

namespace orvanex {

namespace fs = std::filesystem;

namespace {

QString utf8(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Answers the application's questions and errors with Qt message boxes over whichever window is
// active. ask() is true only for Yes, so closing the box counts as No.
class MessageBoxPrompt : public UserPrompt {
  public:
    // The start window stays on top of everything: a question asked while it shows would
    // hide under it.
    QPointer<QWidget>* startWindow = nullptr;

    bool ask(std::string_view title, std::string_view text) override {
        closeStartWindow();
        return QMessageBox::question(QApplication::activeWindow(), utf8(title), utf8(text)) ==
               QMessageBox::Yes;
    }
    void error(std::string_view title, std::string_view text) override {
        closeStartWindow();
        QMessageBox::critical(QApplication::activeWindow(), utf8(title), utf8(text));
    }

  private:
    // startWindow points at a QPointer, and the splash deletes itself when closed
    // (WA_DeleteOnClose). The pointer then reads null, so later calls do nothing.
    void closeStartWindow() {
        if (startWindow && *startWindow) (*startWindow)->close();
    }
};

// "Posted" messages go through the event loop; a window closed meanwhile gets nothing.
class QueuedPoster : public MessagePoster {
  public:
    // Set by the Shell constructor only after the Application exists, because the Application
    // needs this poster in its services before it can be built.
    Application* app = nullptr;
    // The message is copied into the call. Delivery checks the window against the open windows at
    // that moment, not at posting time.
    void post(AppWindow* window, const AppMessage& message) override {
        // Queued on an object of ours: what is still queued when we go is dropped.
        QMetaObject::invokeMethod(
            &context_,
            [this, window, message] {
                const auto& open = app->windows();
                if (std::find(open.begin(), open.end(), window) != open.end())
                    window->receive(message);
            },
            Qt::QueuedConnection);
    }

  private:
    QObject context_;
};

// Pictures 179 and 296: the program's name over its icon.
QPixmap brandPicture(int width) {
    // The image is a fixed 150 pixels high: the icon is 96 pixels at (24, 27), and the text starts
    // at x 140 and leaves 10 pixels on the right. At width 420 the text boxes are 270 wide.
    QPixmap picture(width, 150);
    picture.fill(QColor(0x2f, 0x5c, 0x8f));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    IconCache::applicationIcon().paint(&painter, QRect(24, 27, 96, 96));
    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPointSize(26);
    title.setBold(true);
    painter.setFont(title);
    painter.drawText(QRect(140, 30, width - 150, 50), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Orvanex 4"));
    QFont line = painter.font();
    line.setPointSize(11);
    line.setBold(false);
    painter.setFont(line);
    painter.drawText(QRect(140, 80, width - 150, 40), Qt::AlignLeft | Qt::AlignTop,
                     QStringLiteral("Le catalogue de vos disques, clés,\nCD-ROM et dossiers"));
    return picture;
}

}  // namespace

void installFrenchQtTexts() {
    // Once per process: every shell of a run shares the application object.
    const QString name = QStringLiteral("qtbase_fr");
    // The translator's object name serves as the once-only guard. It stays a named child of qApp
    // even when load() fails, so later calls return here without trying again.
    if (qApp->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return;
    // The program speaks French whatever the session's language: Qt's own dialogs and
    // buttons ("Oui", "Annuler", "Voir dans :") and the dates and sizes they show too.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    auto* translator = new QTranslator(qApp);
    translator->setObjectName(name);
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
}

// Each service the caller left null is replaced by one the Shell owns, held in the own* members
// for its lifetime. Services the caller passes in are only referenced, so they must outlive the
// Shell.
Shell::Shell(Options options) : options_(std::move(options)) {
    if (!options_.prompt) {
        auto prompt = std::make_unique<MessageBoxPrompt>();
        prompt->startWindow = &startWindow_;
        options_.prompt = (ownPrompt_ = std::move(prompt)).get();
    }
    if (!options_.trash) options_.trash = (ownTrash_ = std::make_unique<DesktopTrash>()).get();
    if (!options_.drives)
        options_.drives = (ownDrives_ = std::make_unique<LinuxDriveSystem>()).get();
    if (!options_.launcher)
        options_.launcher = (ownLauncher_ = std::make_unique<DesktopChooserLauncher>()).get();
    // The poster is created before the Application, which takes it by reference; its back pointer
    // is filled in right after.
    auto poster = std::make_unique<QueuedPoster>();
    QueuedPoster* queued = poster.get();
    poster_ = std::move(poster);
    app_ = std::make_unique<Application>(
        ApplicationServices{*options_.prompt, *options_.trash, *poster_, options_.getenv});
    queued->app = app_.get();
    services_ = std::make_unique<DesktopServices>(DesktopServices{
        *options_.drives, *options_.launcher, options_.clock, options_.scanStartDelay});
    installFrenchQtTexts();
    // Installed on qApp, so every key press of every window goes through eventFilter() first.
    qApp->installEventFilter(this);
}

Shell::~Shell() {
    // The filter goes first, so no key reaches handleKey() while the windows are being torn down.
    qApp->removeEventFilter(this);
    // Windows still open go before the application object they use.
    while (!app_->windows().empty()) delete dynamic_cast<QWidget*>(app_->windows().back());
    app_->endRun();
}

CVolumeFrame* Shell::start() {
    if (options_.startWindow) {
        // Shown and painted at once, before the catalog loads.
        auto* splash = new QLabel(
            nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        splash->setAttribute(Qt::WA_DeleteOnClose);
        splash->setPixmap(brandPicture(420));
        splash->adjustSize();
        if (QScreen* screen = QApplication::primaryScreen())
            splash->move(screen->availableGeometry().center() - splash->rect().center());
        splash->show();
        splash->repaint();
        // Lets the splash paint before startUp() blocks the event loop with the catalog load.
        QApplication::processEvents();
        startWindow_ = splash;
    }
    app_->startUp(nullptr, false);
    watcher_ = std::make_unique<CatalogWatcher>(*app_, options_.reloadDelay);
    QApplication::setWindowIcon(IconCache::applicationIcon());
    // The scanning thread's first copy of the drive letters; requestScan() refreshes it after each
    // scan.
    letters_ = app_->settings().driveLetters;
    templates_.push_back({225, QStringLiteral("Images"), [this] { return openPictureWindow(); }});
    templates_.push_back({197, QStringLiteral("Marques"), [this] { return openMarksEditor(); }});
    templates_.push_back({128, QStringLiteral("Volumes"), [this] { return openBrowser(); }});
    // The first browser must exist before the splash closes and before crash recovery, which shows
    // its questions and dialog over it.
    CVolumeFrame* first = openBrowser();
    if (startWindow_) startWindow_->close();
    // Open at the last quit: open again, showing the first window's element.
    if (app_->settings().infoPalette) {
        CInfoPalette::open(*app_);
        first->refreshPalette();
    }
    // The question of a crash on a picture is asked over the browser, the start-up window gone;
    // the pass it stopped resumes there behind its dialog.
    bool crashed = false;
    {
        RememberedDrives drives(services_->drives, app_->settings());
        Drives& known = *drives;
        // Local to this block: the runner lives only for crash recovery. setPictureResume(nullptr)
        // clears the application's pointer to it before the block ends it.
        PictureScanRunner pictures(
            app_->catalog(), app_->thumbnails(), app_->settings(),
            [&known](std::string_view path) { return known.realPath(path); },
            [this, first](PictureScanWork work) {
                runPictureScanDialog(first, app_->settings(), work);
            },
            app_->errorMarker());
        pictures.setStartDelay(services_->scanStartDelay);
        app_->setPictureResume(&pictures);
        crashed = app_->recoverFromCrash();
        app_->setPictureResume(nullptr);
    }
    std::error_code ec;
    // The error_code form turns a missing or unreadable library into false instead of an
    // exception. After a crash the library is not opened.
    if (!crashed && !options_.library.empty() && fs::exists(options_.library, ec))
        openLibraryWindow(options_.library);
    if (const auto& aside = app_->settingsSetAside(); !aside.empty())
        app_->prompt().error(
            "Préférences",
            "Le fichier des préférences était illisible. Il a été mis de côté sous le nom :\n" +
                aside.string() + "\n\nOrvanex repart des préférences initiales.");
    if (!app_->settingsRefused().empty())
        app_->prompt().error("Préférences",
                             "Le fichier des préférences n'a pas été lu : ce n'est pas un "
                             "fichier ordinaire, il dépasse 1 Mo ou il est illisible.\n" +
                                 app_->settingsFile().string() +
                                 "\n\nIl est laissé tel quel. Orvanex utilise les préférences "
                                 "initiales et ne les enregistrera pas.");
    // The Shell itself is passed to automatic scanning, which calls back available(),
    // requestScan() and closeRequest() on it.
    if (options_.autoScan) app_->startAutoScanning(this);
    return first;
}

CVolumeFrame* Shell::openBrowser() {
    auto* frame = new CVolumeFrame(*app_, *services_);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->quit = [this] { quit(); };
    frame->applicationCommand = [this](int id) { command(id); };
    frame->newWindow = [this] { openBrowser(); };
    frame->lastClosing = [this] { return lastBrowserClosing(); };
    // Read before show() and setActiveFrame(), so only the first browser of a run uses the saved
    // maximized state.
    const bool first = currentBrowser() == nullptr;
    if (first && app_->settings().browserMax)
        frame->showMaximized();
    else
        frame->show();
    app_->setActiveFrame(frame);
    return frame;
}

CMarkEditFrame* Shell::openMarksEditor() {
    // One at a time: asked again, the open one comes to the front.
    for (AppWindow* w : app_->windows())
        if (auto* editor = dynamic_cast<CMarkEditFrame*>(w)) {
            editor->show();
            editor->raise();
            editor->activateWindow();
            return editor;
        }
    // Reached only when no mark editor is open; the editor closes and deletes itself like the
    // other frames.
    auto* editor = new CMarkEditFrame(*app_);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->show();
    editor->activateWindow();
    app_->setActiveFrame(editor);
    return editor;
}

CFindFileFrame* Shell::openFindWindow() {
    for (AppWindow* w : app_->windows())
        if (auto* search = dynamic_cast<CFindFileFrame*>(w)) {
            search->show();
            search->raise();
            search->activateWindow();
            return search;
        }
    auto* search = new CFindFileFrame(*app_);
    // Evaluated when the search window asks, so it follows whichever browser is current then. It
    // gives no selection when there is no browser or no volume is selected.
    search->browserSelection = [this]() -> std::optional<BrowserSelection> {
        CVolumeFrame* browser = currentBrowser();
        if (!browser) return std::nullopt;
        const BrowserModel& m = browser->view()->model();
        const LevelList& l0 = m.level(0);
        if (!l0.current) return std::nullopt;
        // A volume, a folder, or for a file the folder (or volume) that holds it.
        int level = m.deepestLevel();
        // A deepest element that is not a folder steps up one level. For example, with a file
        // selected at level 2, level becomes 1 and itemKey is its folder's key. The current
        // indexes are 1-based, hence current - 1.
        if (level > 0 && m.info(level, m.level(level).current).kind() != kKindFolder) --level;
        const LevelList& l = m.level(level);
        BrowserSelection s;
        s.volumeId = uint32_t(l0.elements[size_t(l0.current - 1)].key);
        // -1 marks a whole volume as the selection.
        s.itemKey = level == 0 ? -1 : l.elements[size_t(l.current - 1)].key;
        s.name = QString::fromStdString(fromStoredText(m.info(level, l.current).displayName()));
        return s;
    };
    search->tellBrowser = [this](const AppMessage& message) {
        if (CVolumeFrame* browser = currentBrowser()) browser->receive(message);
    };
    search->refreshSelection();
    search->show();
    search->activateWindow();
    return search;
}

template <typename W>
W* Shell::bringForward() {
    for (AppWindow* w : app_->windows())
        if (auto* window = dynamic_cast<W*>(w)) {
            window->show();
            window->raise();
            window->activateWindow();
            return window;
        }
    return nullptr;
}

void Shell::tellCurrentBrowser(const AppMessage& message) {
    if (CVolumeFrame* browser = currentBrowser()) browser->receive(message);
}

CDuplicateFrame* Shell::openDuplicatesWindow() {
    if (auto* open = bringForward<CDuplicateFrame>()) return open;
    auto* window = new CDuplicateFrame(*app_);
    window->tellBrowser = [this](const AppMessage& m) { tellCurrentBrowser(m); };
    window->show();
    window->activateWindow();
    return window;
}

CFindVolumeFrame* Shell::openVolumeSearchWindow() {
    if (auto* open = bringForward<CFindVolumeFrame>()) return open;
    auto* window = new CFindVolumeFrame(*app_);
    window->tellBrowser = [this](const AppMessage& m) { tellCurrentBrowser(m); };
    window->show();
    window->activateWindow();
    return window;
}

CPictureFrame* Shell::openPictureWindow() {
    auto* frame = new CPictureFrame(*app_, *services_);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->newWindow = [this] { openPictureWindow(); };
    frame->applicationCommand = [this](int id) { command(id); };
    frame->tellBrowser = [this](const AppMessage& m) { tellCurrentBrowser(m); };
    frame->openLibrary = [this](const fs::path& path) { openLibraryWindow(path); };
    if (app_->settings().pictureMax)
        frame->showMaximized();
    else
        frame->show();
    frame->activateWindow();
    app_->setActiveFrame(frame);
    return frame;
}

CFindPictureFrame* Shell::openPictureSearchWindow() {
    // The active picture window is read before the search window is raised or created, and becomes
    // the window the search works with.
    auto* pictures = dynamic_cast<CPictureFrame*>(app_->activeFrame());
    CFindPictureFrame* window = bringForward<CFindPictureFrame>();
    if (!window) {
        window = new CFindPictureFrame(*app_);
        window->tellBrowser = [this](const AppMessage& m) { tellCurrentBrowser(m); };
        window->show();
        window->activateWindow();
    }
    if (pictures) window->setPictureWindow(pictures);
    return window;
}

CPictureLibFrame* Shell::openLibraryWindow(const fs::path& path) {
    CPictureLibFrame* window = orvanex::openLibraryWindow(*app_, *services_, path);
    // An original is shown in the active picture window, else in a new one.
    window->pictureWindow = [this]() -> CPictureFrame* {
        if (auto* active = dynamic_cast<CPictureFrame*>(app_->activeFrame())) return active;
        CPictureFrame* last = nullptr;
        for (AppWindow* w : app_->windows())
            if (auto* p = dynamic_cast<CPictureFrame*>(w)) last = p;
        return last ? last : openPictureWindow();
    };
    window->searchPictures = [this](const PictureSearchCriteria& criteria) {
        openPictureSearchWindow()->searchFor(criteria);
    };
    return window;
}

CItemDuplicatesFrame* Shell::openItemDuplicates() {
    CVolumeFrame* browser = currentBrowser();
    if (!browser) return nullptr;
    const BrowserModel& m = browser->view()->model();
    const int level = m.deepestLevel();
    // Nothing opens for a volume on its own, with no volume selected, or for an element whose
    // itemKey is negative.
    if (level == 0 || !m.level(0).current) return nullptr;
    const ItemInfo element = m.info(level, m.level(level).current);
    if (element.itemKey < 0) return nullptr;
    auto* window = new CItemDuplicatesFrame(*app_, element);
    window->tellBrowser = [this](const AppMessage& msg) { tellCurrentBrowser(msg); };
    // The search runs first, over the browser; the window opens with what it found.
    window->search(browser);
    window->show();
    window->activateWindow();
    return window;
}

CVolumeFrame* Shell::currentBrowser() const {
    if (auto* active = dynamic_cast<CVolumeFrame*>(app_->activeFrame())) return active;
    // The active frame went away: the browser opened last stands in.
    CVolumeFrame* last = nullptr;
    for (AppWindow* w : app_->windows())
        if (auto* b = dynamic_cast<CVolumeFrame*>(w)) last = b;
    return last;
}

void Shell::quit() {
    // Nothing happens while the application is busy.
    if (app_->busy()) return;
    // Every browser but the current one, then the current one, whose close ends the run.
    CVolumeFrame* current = currentBrowser();
    // Works on a copy of the list, because closing a browser removes it from app_->windows().
    for (AppWindow* w : std::vector<AppWindow*>(app_->windows()))
        if (w != current && w->kind() == WindowKind::Browser) dynamic_cast<QWidget*>(w)->close();
    if (current) current->close();
}

bool Shell::lastBrowserClosing() {
    // Automatic scanning may still have its quit scans to run; it asks for the close again
    // once it has ended.
    if (app_->stopAutoScanning()) return false;
    // The palette reopens at the next start when it is open now.
    app_->settings().infoPalette = CInfoPalette::find(*app_) ? 1 : 0;
    // The secondary windows go first.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = dynamic_cast<AppWindow*>(w);
        if (window && window->kind() != WindowKind::Browser) w->close();
    }
    return true;
}

void Shell::command(int id) {
    // Both ids of each window pair open the same window; ids not listed here are ignored.
    switch (id) {
        case cmd::kAbout: showAbout(); break;
        case cmd::kHelp: showHelp(); break;
        case cmd::kMarksEditor: openMarksEditor(); break;
        case cmd::kCatalogEditor: openCatalogEditor(*app_, [this](int c) { command(c); }); break;
        // The catalog editor changes the catalog as the browser does.
        case cmd::kChangeCatalog:
            if (CVolumeFrame* browser = currentBrowser()) browser->run(id);
            break;
        case cmd::kFindFiles:
        case cmd::kFindWindow: openFindWindow(); break;
        case cmd::kFindAllDuplicates:
        case cmd::kDuplicatesWindow: openDuplicatesWindow(); break;
        case cmd::kFindVolume:
        case cmd::kVolumeSearchWindow: openVolumeSearchWindow(); break;
        case cmd::kFindItemDuplicates: openItemDuplicates(); break;
        case cmd::kPicturesWindow: openPictureWindow(); break;
        case cmd::kFindPictures: openPictureSearchWindow(); break;
        case cmd::kApplicationsList:
            openApplicationsFrame(*app_, *services_,
                                  [this](const AppMessage& m) { tellCurrentBrowser(m); });
            break;
        default: break;
    }
}

void Shell::showAbout() {
    // Modal and on the stack, so the dialog and its children are gone when exec() returns.
    QDialog about(currentBrowser());
    about.setWindowTitle(QStringLiteral("A propos de Orvanex 4"));
    auto* layout = new QVBoxLayout(&about);
    layout->setContentsMargins(0, 0, 0, 8);
    auto* picture = new QLabel(&about);
    picture->setPixmap(brandPicture(420));
    layout->addWidget(picture);
    auto* text =
        new QLabel(QStringLiteral("Version %1\nCatalogue de volumes pour Linux")
                       .arg(QString::fromLatin1(kVersion.data(), qsizetype(kVersion.size()))),
                   &about);
    text->setObjectName(QStringLiteral("version"));
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* close = new QPushButton(QStringLiteral("Fermer"), &about);
    QObject::connect(close, &QPushButton::clicked, &about, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    about.exec();
}

void Shell::showHelp() {
    // Not modal: it deletes itself when closed, and the Shell keeps no pointer to it.
    auto* help = new QDialog(currentBrowser());
    help->setAttribute(Qt::WA_DeleteOnClose);
    help->setWindowTitle(QStringLiteral("Aide de Orvanex"));
    auto* layout = new QVBoxLayout(help);
    auto* text = new QTextBrowser(help);
    text->setSource(QUrl(QStringLiteral("qrc:/help/orvanex.html")));
    layout->addWidget(text);
    help->resize(560, 480);
    help->show();
}

void Shell::postCommand(QWidget* window, int id) {
    // The QPointer reads null if the window is deleted before the call runs; both casts then fail
    // and nothing runs. The queued call also lets the current key event finish first.
    QPointer<QWidget> target(window);
    QMetaObject::invokeMethod(
        this,
        [target, id] {
            if (auto* frame = qobject_cast<CVolumeFrame*>(target.data())) frame->run(id);
            if (auto* pictures = qobject_cast<CPictureFrame*>(target.data())) pictures->run(id);
        },
        Qt::QueuedConnection);
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
    // Returning true consumes the event, so a handled key never reaches the widget.
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    // Each key press passes through here once per widget on its way up; only the first,
    // aimed at the focused widget, counts.
    if (watched != QApplication::focusWidget() && watched != QApplication::activeWindow())
        return false;
    return handleKey(static_cast<QKeyEvent*>(event));
}

bool Shell::handleKey(QKeyEvent* key) {
    QWidget* activeWindow = QApplication::activeWindow();
    AppWindow* frame = app_->activeFrame();
    auto* frameWidget = dynamic_cast<QWidget*>(frame);
    auto* browser = currentBrowser();
    if (key->modifiers() & Qt::ControlModifier) {
        // Ctrl+0 to Ctrl+9 send the digit as wParam, but only to the current browser, a marks
        // editor, a picture window or a catalog editor.
        if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9) {
            if (frame && (frame == browser || frame->kind() == WindowKind::MarksEditor ||
                          frame->kind() == WindowKind::PictureWindow ||
                          frame->kind() == WindowKind::CatalogEditor)) {
                AppMessage m;
                m.id = kApplyFavouriteMark;
                m.wParam = key->key() - Qt::Key_0;
                frame->receive(m);
            }
            return true;  // swallowed whichever window has it
        }
        // Ctrl+N goes as a queued kNewWindowKey to the active frame, whatever its kind.
        if (key->key() == Qt::Key_N) {
            if (frameWidget) postCommand(frameWidget, cmd::kNewWindowKey);
            return true;
        }
        if (key->key() == Qt::Key_F) {
            if (frame && frame == browser) postCommand(frameWidget, cmd::kFindFiles);
            if (frame && frame->kind() == WindowKind::PictureWindow)
                postCommand(frameWidget, cmd::kFindPictures);
            if (frame && frame->kind() == WindowKind::CatalogEditor)
                QMetaObject::invokeMethod(
                    this, [this] { openVolumeSearchWindow(); }, Qt::QueuedConnection);
            return true;
        }
        // Other Ctrl combinations pass on to the widgets.
        return false;
    }
    if (key->key() == Qt::Key_F1) {
        // Posted to the active frame; with no frame, F1 is still consumed.
        if (frameWidget) postCommand(frameWidget, cmd::kHelp);
        return true;
    }
    if (key->key() == Qt::Key_Delete && !(key->modifiers() & Qt::ShiftModifier)) {
        // Only when the frame itself has the activation (not one of its dialogs). Shift
        // held goes on to the pane, which deletes for good.
        if (!frameWidget || activeWindow != frameWidget) return false;
        // Each frame kind maps Delete to its own removal: a volume, pictures from stores, a mark,
        // or the focused catalog element.
        if (frame == browser) browser->run(cmd::kDeleteVolume);
        if (auto* pictures = dynamic_cast<CPictureFrame*>(frame))
            pictures->run(cmd::kRemoveFromStores);
        if (auto* marks = dynamic_cast<CMarkEditFrame*>(frame)) {
            // A name being typed keeps its Delete key.
            if (marks->editingLabel()) return false;
            marks->run(cmd::kDeleteMark);
        }
        if (auto* editor = dynamic_cast<CCatalogFrame*>(frame)) {
            if (editor->editingLabel()) return false;
            editor->deleteFocused(false);
        }
        return true;
    }
    return false;
}

// driveNumber is 1-based: 1 is 'A' and 4 is 'D'. The result builds a fresh drive map from the
// copied letters on every call.
bool Shell::available(int driveNumber) {
    // On the watching thread: its own copy of the letters, never the windows' objects.
    std::string letters;
    {
        std::lock_guard lock(lettersMutex_);
        letters = letters_;
    }
    DriveLetterMap map = DriveLetterMap::parse(letters);
    Drives drives(*options_.drives, map);
    return drives.drive(char('A' + driveNumber - 1)).has_value();
}

// BlockingQueuedConnection makes the calling thread wait until the lambda has run on the main
// thread, so this must be called from another thread; called from the main thread it would wait
// forever.
void Shell::requestScan(int driveNumber, bool replaceWithoutAsking) {
    // Handled by the main window between its other work; the thread waits for the end.
    QMetaObject::invokeMethod(
        this,
        [this, driveNumber, replaceWithoutAsking] {
            if (CVolumeFrame* main = currentBrowser()) {
                AppMessage m;
                m.id = kAutoScanRequest;
                m.wParam = replaceWithoutAsking ? 1 : 0;
                m.lParam = driveNumber;
                main->receive(m);
            }
            // Refreshed after the scan, which may have changed the drive letters, so the next
            // available() sees the new mapping.
            std::lock_guard lock(lettersMutex_);
            letters_ = app_->settings().driveLetters;
        },
        Qt::BlockingQueuedConnection);
}

// Queued so quit() runs on the main thread, where the windows live.
void Shell::closeRequest() {
    QMetaObject::invokeMethod(
        this, [this] { quit(); }, Qt::QueuedConnection);
}

}  // namespace orvanex
