// The browser window as a user drives it, on the offscreen platform: scans through the
// folder and drive paths, the keyboard across levels, sorting, deleting, the state of the
// commands, opening, dropping folders and the end of the run.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <map>

#include "app/ui/shell.h"
#include "browser/ui/open_with.h"
#include "browser/ui/scan_dialogs.h"
#include "browser/ui/volume_frame.h"
#include "catalog/text_codec.h"
#include "fake_drives.h"
#include "resources/commands.h"
#include "test_support.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

struct RecordingTrash : FileTrash {
    std::vector<fs::path> trashed;
    bool moveToTrash(const fs::path& p) override {
        trashed.push_back(p);
        return fs::remove(p);
    }
};

struct RecordingLauncher : Launcher {
    std::vector<std::string> calls;
    LaunchResult answer = LaunchResult::Opened;
    LaunchResult open(const fs::path& f) override {
        calls.push_back("open " + f.string());
        return answer;
    }
    bool openWith(const fs::path& p, const fs::path& f) override {
        calls.push_back(p.string() + " " + f.string());
        return true;
    }
};

// Answers the next modal window (of type W) with `act` once it shows.
template <typename W = QWidget>
void whenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(20);
}

void clickButton(QWidget* dialog, const QString& text) {
    for (auto* b : dialog->findChildren<QAbstractButton*>())
        if (b->text() == text) return b->click();
    QFAIL(qPrintable(QStringLiteral("no button ") + text));
}

void makeFile(const fs::path& p, size_t bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << std::string(bytes, 'x');
}

// One program run: its folders, fake drives and a shell over them.
struct Run {
    test::TempDir dir;
    std::map<std::string, std::string> env;
    FixedAnswerPrompt yes{true};
    RecordingTrash trash;
    RecordingLauncher launcher;
    test::FakeDrives drives;
    std::unique_ptr<Shell> shell;
    CVolumeFrame* frame = nullptr;
    int64_t now = 1700000000;

    Run() {
        env = {{"ORVANEX_HOME", (dir.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
               {"XDG_STATE_HOME", (dir.path() / "state").string()}};
        Shell::Options o;
        o.prompt = &yes;
        o.trash = &trash;
        o.drives = &drives;
        o.launcher = &launcher;
        o.getenv = [this](const char* n) -> const char* {
            auto it = env.find(n);
            return it == env.end() ? nullptr : it->second.c_str();
        };
        o.clock = [this] { return now++; };
        o.scanStartDelay = std::chrono::milliseconds(0);
        o.autoScan = false;
        o.startWindow = false;
        shell = std::make_unique<Shell>(o);
        frame = shell->start();
        frame->resize(760, 420);
        frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frame));
    }
    CVolumeView& view() { return *frame->view(); }
    CCatalogList* rows(int pane) { return view().panes()[size_t(pane)]->rows(); }
    // A dialog that just closed may have left the window inactive.
    void focus(QWidget* w) {
        w->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w->window()));
        w->setFocus();
        QVERIFY(w->hasFocus());
    }
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(k), m);
    }
    // From the volume, Right until the deepest level shows a file first.
    void walkToFirstFile() {
        focus(rows(0));
        auto& m = view().model();
        while (m.level(m.deepestLevel()).elements[0].info.kind() != kKindDocument)
            key(Qt::Key_Right);
    }
    std::string name(int level, int row) {
        return view().model().level(level).elements[size_t(row - 1)].info.displayName();
    }
};

}  // namespace

class BrowserWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void aFolderIsScannedWalkedSortedAndDeleted() {
        Run run;
        const fs::path photos = run.dir.path() / "Photos";
        makeFile(photos / "2024" / "plage" / "grande.jpg", 3000);
        makeFile(photos / "2024" / "plage" / "petite.jpg", 10);
        makeFile(photos / "2024" / "plage" / "moyenne.jpg", 500);
        makeFile(photos / "notes.txt", 1);
        // The folder chooser and dropped folders ask the window for this scan.
        AppMessage scan;
        scan.id = kFolderScanRequest;
        scan.path = photos;
        run.frame->receive(scan);
        QCOMPARE(run.shell->app().catalog().volumeCount(), 1);
        QCOMPARE(run.rows(0)->rowCount(), 1);
        QCOMPARE(run.rows(0)->currentRow(), 1);  // the new volume is selected
        QVERIFY(run.frame->statusBar()->findChild<QLabel*>()->text().startsWith(
            QStringLiteral("Catalogue : 1 volume - 4 fichiers")));

        // Down the folders of the path to the scanned folder with the keyboard.
        run.focus(run.rows(0));
        run.key(Qt::Key_Home);
        const int depth = int(std::distance(photos.begin(), photos.end())) - 1;
        for (int level = 1; level <= depth; ++level) run.key(Qt::Key_Right);
        QCOMPARE(run.view().model().deepestLevel(), depth);
        QCOMPARE(run.name(depth, 1), std::string("Photos"));
        run.key(Qt::Key_Right);
        run.key(Qt::Key_End);  // "notes.txt" after the folder "2024"
        QCOMPARE(run.name(depth + 1, run.view().model().level(depth + 1).current),
                 std::string("notes.txt"));
        run.key(Qt::Key_Home);
        run.key(Qt::Key_Right);
        run.key(Qt::Key_Right);
        QCOMPARE(run.view().model().deepestLevel(), depth + 3);
        QCOMPARE(run.frame->infoField("name"), QStringLiteral("Grande.jpg"));
        // The panes moved along: the focused list shows the deepest level.
        QCOMPARE(qobject_cast<CCatalogList*>(QApplication::focusWidget())->level(), depth + 3);

        run.frame->command(cmd::kSortSize)->trigger();
        QVERIFY(run.frame->command(cmd::kSortSize)->isChecked());
        QCOMPARE(run.name(depth + 3, 1), std::string("petite.jpg"));
        QCOMPARE(run.name(depth + 3, 3), std::string("grande.jpg"));
        QCOMPARE(run.name(depth + 3, run.view().model().level(depth + 3).current),
                 std::string("grande.jpg"));  // the current element stays

        // Delete on level 0 puts the volume in the trash after the question.
        run.frame->command(cmd::kMainLevel)->trigger();
        run.focus(run.rows(0));
        run.key(Qt::Key_Delete);
        QCOMPARE(run.trash.trashed.size(), size_t(1));
        QCOMPARE(run.shell->app().catalog().volumeCount(), 0);
        QTRY_COMPARE(run.rows(0)->rowCount(), 0);
    }

    void shiftDeleteDeletesForGood() {
        Run run;
        makeFile(run.dir.path() / "Docs" / "a.txt", 5);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        run.focus(run.rows(0));
        run.key(Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(run.trash.trashed.empty());
        QCOMPARE(run.shell->app().catalog().volumeCount(), 0);
    }

    void commandsAreEnabledAndCheckedAsTheWindowStands() {
        Run run;
        CVolumeFrame& f = *run.frame;
        auto enabled = [&f](int id) {
            f.updateCommands();
            return f.command(id)->isEnabled();
        };
        QVERIFY(f.command(cmd::kSortName)->isChecked());
        QVERIFY(enabled(cmd::kQuit));
        QVERIFY(enabled(cmd::kNewWindow));
        QVERIFY(enabled(cmd::kOpen));
        QVERIFY(enabled(cmd::kOpenWithOther));
        QVERIFY(!enabled(cmd::kDeleteVolume));  // no current element
        QVERIFY(!enabled(cmd::kRenameVolume));
        QVERIFY(!enabled(cmd::kMainLevel));
        QVERIFY(!enabled(cmd::kFindFiles));               // its window comes later
        QVERIFY(!f.command(cmd::kToolBar)->isChecked());  // every bar is off on a first start
        f.command(cmd::kToolBar)->trigger();
        QVERIFY(f.command(cmd::kToolBar)->isChecked());
        QCOMPARE(run.shell->app().settings().toolBar, uint8_t(1));
        f.command(cmd::kInfoBar)->trigger();
        QVERIFY(f.infoBar()->isVisible());
        QCOMPARE(f.infoField("name"), QStringLiteral("Aucune sélection"));

        makeFile(run.dir.path() / "Docs" / "a.txt", 5);
        QCOMPARE(f.scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        QVERIFY(enabled(cmd::kDeleteVolume));
        QVERIFY(enabled(cmd::kRenameVolume));
        QCOMPARE(f.infoField("type"), QStringLiteral("Volume"));
        // A scan or an edit in progress locks out what changes the catalog.
        run.shell->app().scanningFlag() = 1;
        QVERIFY(!enabled(cmd::kQuit));
        QVERIFY(!enabled(cmd::kDeleteVolume));
        QVERIFY(!enabled(cmd::kAddVolume));
        run.shell->app().scanningFlag() = 0;
        run.shell->app().editingFlag() = 1;
        QVERIFY(!enabled(cmd::kQuit));
        run.shell->app().editingFlag() = 0;

        // "Ouvrir avec": the configured program's name, " - " and greyed when there is none.
        run.shell->app().settings().openWith[0] = toStoredText("/usr/bin/GIMP-2.10");
        run.shell->app().settings().openWith[1] = toStoredText("C:\\Office\\WINWORD.EXE");
        QMenu* openWith = nullptr;
        for (QMenu* m : f.findChildren<QMenu*>())
            if (m->title() == QStringLiteral("Ouvrir &avec")) openWith = m;
        QVERIFY(openWith);
        emit openWith->aboutToShow();
        QCOMPARE(f.command(cmd::kOpenWith1)->text(), QStringLiteral("Gimp-2"));
        QCOMPARE(f.command(cmd::kOpenWith1 + 1)->text(), QStringLiteral("Winword"));
        QCOMPARE(f.command(cmd::kOpenWith1 + 2)->text(), QStringLiteral(" - "));
        QVERIFY(f.command(cmd::kOpenWith1)->isEnabled());
        QVERIFY(!f.command(cmd::kOpenWith1 + 2)->isEnabled());
    }

    void drivesAreOfferedAndScannedWithTheirQuestions() {
        Run run;
        const fs::path stick = run.dir.path() / "stick";
        makeFile(stick / "musique" / "a.mp3", 100);
        // (An optical drive without a disc is not mounted, so Linux never lists one.)
        // A FAT stick: its serial number tells it again when it comes back.
        run.drives.list = {
            {"/dev/sdb1", stick.string(), "CLE USB", "ABCD-1234", {64000000, 1000000, 1000000}}};
        QMenu* catalog = run.frame->catalogMenu();
        emit catalog->aboutToShow();
        const QList<QAction*> items = run.frame->addVolumeMenu()->actions();
        QCOMPARE(items.size(), 2);
        QVERIFY(items[0]->text().startsWith(QStringLiteral("C:")));
        QCOMPARE(items[1]->text(), QStringLiteral("D: - Cle usb"));
        QVERIFY(items[1]->isEnabled());

        // The drive's scan shows dialog 138 until the walk ends by itself.
        QString caption;
        whenModal([&caption](QWidget* w) { caption = w->windowTitle(); });
        run.shell->services().scanStartDelay = std::chrono::milliseconds(300);
        items[1]->trigger();
        run.shell->services().scanStartDelay = std::chrono::milliseconds(0);
        QCOMPARE(caption, QStringLiteral("Ajout d'un volume dans la base"));
        QCOMPARE(run.shell->app().catalog().volumeCount(), 1);
        QCOMPARE(run.name(0, run.rows(0)->currentRow()), std::string("CLE USB"));

        // The same volume again, unchanged: "already catalogued", nothing scanned.
        QString text;
        whenModal([&text](QWidget* w) {
            text = static_cast<QMessageBox*>(w)->text();
            static_cast<QMessageBox*>(w)->accept();
        });
        QCOMPARE(run.frame->scanDrive(4, false).status, ScanOutcome::kUnchanged);
        QVERIFY(text.endsWith(QStringLiteral("Ce volume est déjà dans la base de données.")));

        // Changed: dialog 145; "Annuler" keeps the catalog as it is.
        makeFile(stick / "nouveau.txt", 4096);
        run.drives.list[0].space.free -= 8192;
        whenModal([](QWidget* w) { clickButton(w, QStringLiteral("Annuler")); });
        QCOMPARE(run.frame->scanDrive(4, false).status, ScanOutcome::kCancelled);
        whenModal([](QWidget* w) { clickButton(w, QStringLiteral("Remplacer")); });
        QCOMPARE(run.frame->scanDrive(4, false).status, ScanOutcome::kAdded);
        QCOMPARE(run.shell->app().catalog().volumeCount(), 1);

        // The tool bar's button: the drive chooser (dialog 137), OK once a row is chosen.
        whenModal([](QWidget* w) {
            auto* chooser = qobject_cast<DriveChooserDialog*>(w);
            QVERIFY(chooser);
            const bool before = chooser->okButton()->isEnabled();
            chooser->list()->setCurrentItem(chooser->list()->topLevelItem(1));
            const bool after = chooser->okButton()->isEnabled();
            const QString row = chooser->list()->topLevelItem(1)->text(0);
            chooser->reject();
            QVERIFY(!before);
            QVERIFY(after);
            QCOMPARE(row, QStringLiteral("CLE USB - D:\\"));
        });
        run.frame->run(cmd::kAddVolume);
        QCOMPARE(run.shell->app().catalog().volumeCount(), 1);
    }

    void aStoppedScanKeepsNothing() {
        Run run;
        for (int i = 0; i < 200; ++i) makeFile(run.dir.path() / "big" / std::to_string(i) / "f", 1);
        whenModal([](QWidget* w) {
            auto* progress = qobject_cast<ScanProgressDialog*>(w);
            QVERIFY(progress);
            QCOMPARE(progress->windowTitle(), QStringLiteral("Analyse d'un dossier"));
            progress->stopButton()->click();
        });
        // A pause long enough that Stop comes before the walk ends.
        run.shell->services().scanStartDelay = std::chrono::milliseconds(5000);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "big").status, ScanOutcome::kStopped);
        QCOMPARE(run.shell->app().catalog().volumeCount(), 0);
        QVERIFY(!run.shell->app().busy());
    }

    void droppedFoldersAreScannedAndNetworkPathsRefused() {
        Run run;
        makeFile(run.dir.path() / "A" / "x", 1);
        makeFile(run.dir.path() / "B" / "y", 1);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString((run.dir.path() / "A").string())),
                      QUrl::fromLocalFile(QString::fromStdString((run.dir.path() / "B").string())),
                      QUrl(QStringLiteral("smb://serveur/partage"))});
        QString refused;
        whenModal<QMessageBox>([&refused](QWidget* w) {
            refused = w->windowTitle();
            static_cast<QMessageBox*>(w)->accept();
        });
        // As the desktop drags them in: entering first, then the drop.
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(run.frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(run.frame, &drop);
        QTRY_COMPARE(refused, QStringLiteral("Analyse d'un dossier..."));
        QCOMPARE(run.shell->app().catalog().volumeCount(), 2);
    }

    void openingUsesTheDesktopOrTheChosenProgram() {
        Run run;
        const fs::path docs = run.dir.path() / "Docs";
        makeFile(docs / "lettre.odt", 5);
        QCOMPARE(run.frame->scanFolder(docs).status, ScanOutcome::kAdded);
        // Walk to the file and open it with Enter.
        run.walkToFirstFile();
        run.key(Qt::Key_Return);
        QCOMPARE(run.launcher.calls,
                 std::vector<std::string>{"open " + (docs / "lettre.odt").string()});
        run.shell->app().settings().openWith[1] = toStoredText("/usr/bin/editeur");
        run.frame->run(cmd::kOpenWith1 + 1);
        QCOMPARE(run.launcher.calls.back(), "/usr/bin/editeur " + (docs / "lettre.odt").string());
        // No program for the type: dialog 147 offers "Ouvrir avec...".
        run.launcher.answer = LaunchResult::NoApplication;
        QString text;
        whenModal([&text](QWidget* w) {
            text = static_cast<QMessageBox*>(w)->text();
            clickButton(w, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kOpen);
        QVERIFY(text.startsWith(
            QStringLiteral("Aucune application n'est associée à ce type d'élément.")));
    }

    void aProgramShowsItsOwnIcon() {
        Run run;
        const fs::path folder = run.dir.path() / "Programmes";
        fs::create_directories(folder);
        makeFile(folder / "a.txt", 3);
        // A program with a blue icon, made by ImageMagick and the MinGW tools.
        const fs::path work = run.dir.path() / "build";
        fs::create_directories(work);
        auto tool = [&work](std::vector<std::string> args) {
            return test::runProgram(args, work, work).status == 0;
        };
        if (!tool({"convert", "-size", "16x16", "xc:blue", "icon.ico"}) ||
            !tool({"x86_64-w64-mingw32-as", "--version"}))
            QSKIP("ImageMagick or the MinGW tools are missing");
        test::writeTextFile(work / "a.rc", "1 ICON \"icon.ico\"\n");
        test::writeTextFile(work / "a.s", "\t.text\n\t.globl _start\n_start:\n\tret\n");
        QVERIFY(tool({"x86_64-w64-mingw32-as", "a.s", "-o", "a.o"}));
        QVERIFY(tool({"x86_64-w64-mingw32-windres", "--preprocessor=cpp", "a.rc", "-o", "r.o"}));
        QVERIFY(tool({"x86_64-w64-mingw32-ld", "-e", "_start", "--subsystem", "windows", "-o",
                      (folder / "peint.exe").string(), "a.o", "r.o"}));
        QCOMPARE(run.frame->scanFolder(folder).status, ScanOutcome::kAdded);
        run.walkToFirstFile();
        const int level = run.view().model().deepestLevel();
        QCOMPARE(run.name(level, 2), std::string("peint.exe"));
        QCOMPARE(int(run.view().model().level(level).elements[1].info.kind()),
                 int(kKindApplication));
        CCatalogList* list = nullptr;
        for (CLevelDisplay* pane : run.view().panes())
            if (pane->level == level) list = pane->rows();
        QVERIFY(list);
        const QImage shown = list->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(2 + 8, CScrollList::kRowHeight + 9), QColor(Qt::blue));
    }

    void windowsFlashOpenAndCloseInTheirOrder() {
        Run run;
        AppMessage flash;
        flash.id = kFlashCaption;
        flash.wParam = 1;
        run.frame->receive(flash);
        QVERIFY(run.frame->flashing());
        QTRY_COMPARE_WITH_TIMEOUT(run.frame->windowTitle(), QStringLiteral("*** Orvanex ***"),
                                  2500);

        // Ctrl+N anywhere in the window opens another browser, placed right and down.
        run.focus(run.rows(0));
        run.key(Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(run.shell->app().windows().size(), size_t(2));
        auto* second = dynamic_cast<CVolumeFrame*>(run.shell->app().windows()[1]);
        QCOMPARE(second->pos(), run.frame->pos() + QPoint(30, 30));
        second->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(second));
        QCOMPARE(run.shell->currentBrowser(), second);

        // The last browser refuses to close while a scan runs.
        run.shell->app().scanningFlag() = 1;
        run.shell->quit();  // greyed while busy: nothing happens
        QCOMPARE(run.shell->app().windows().size(), size_t(2));
        run.frame->close();
        QTRY_COMPARE(run.shell->app().windows().size(), size_t(1));
        second->close();
        QCOMPARE(run.shell->app().windows().size(), size_t(1));
        run.shell->app().scanningFlag() = 0;
        second->toolBar()->setVisible(true);
        run.shell->quit();
        QTRY_VERIFY(run.shell->app().windows().empty());
        // The last window keeps its placement and bars for the next start.
        QVERIFY(!run.shell->app().settings().browserPos.empty());
        QCOMPARE(run.shell->app().settings().toolBar, uint8_t(1));
        QCOMPARE(run.shell->app().settings().infoBar, uint8_t(0));
    }

    void applicationKeysHelpAndAbout() {
        Run run;
        // Keys the application takes never reach the window's widgets.
        struct Count : QObject {
            int presses = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                // The Ctrl key's own press goes through; the keys pressed with it count.
                presses += e->type() == QEvent::KeyPress &&
                           static_cast<QKeyEvent*>(e)->key() != Qt::Key_Control;
                return false;
            }
        } count;
        run.focus(run.rows(0));
        run.rows(0)->installEventFilter(&count);
        run.key(Qt::Key_5, Qt::ControlModifier);  // an empty favourite slot: swallowed
        run.key(Qt::Key_F, Qt::ControlModifier);  // its search window comes later: swallowed
        QCOMPARE(count.presses, 0);
        run.key(Qt::Key_Down);
        QCOMPARE(count.presses, 1);

        run.key(Qt::Key_F1);
        QTRY_VERIFY([] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == QStringLiteral("Aide de Orvanex"))
                    return true;
            return false;
        }());

        QString title;
        whenModal([&title](QWidget* w) {
            title = w->windowTitle();
            clickButton(w, QStringLiteral("Fermer"));
        });
        run.frame->command(cmd::kAbout)->trigger();
        QCOMPARE(title, QStringLiteral("A propos de Orvanex 4"));
    }

    void ctrlDigitTogglesTheFavouriteMarkOfTheCurrentElement() {
        Run run;
        makeFile(run.dir.path() / "Docs" / "a.txt", 5);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        Application& app = run.shell->app();
        const MarkRecord mark = app.catalog().marks().create(toStoredText("Vacances"), 0);
        app.settings().favouriteMarks[3] = mark.id;
        run.focus(run.rows(0));
        run.key(Qt::Key_Right);  // the first folder of the volume
        const int32_t volume = run.view().model().level(0).elements[0].key;
        const int32_t key = run.view().model().level(1).elements[0].key;
        run.key(Qt::Key_3, Qt::ControlModifier);
        QVERIFY(app.catalog().marks().hasLink(volume, key, mark.id));
        QTRY_VERIFY(run.view().model().level(1).elements[0].info.hasMarks());  // read again
        auto reader = app.catalog().openVolume(volume);
        ItemInfo stored;
        QVERIFY(reader->seek(key) && decodeItemInfo(*reader, stored));
        QVERIFY(stored.hasMarks());               // in the volume file
        run.key(Qt::Key_3, Qt::ControlModifier);  // again: taken off
        QVERIFY(!app.catalog().marks().hasLink(volume, key, mark.id));
        QTRY_VERIFY(!run.view().model().level(1).elements[0].info.hasMarks());
    }

    void renamingAndLookingForAMissingVolume() {
        Run run;
        const fs::path docs = run.dir.path() / "Docs";
        makeFile(docs / "lettre.odt", 5);
        QCOMPARE(run.frame->scanFolder(docs).status, ScanOutcome::kAdded);
        whenModal([](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>();
            edit->setText(QStringLiteral("Mes lettres"));
            QMetaObject::invokeMethod(w, "accept");
        });
        run.frame->run(cmd::kRenameVolume);
        QTRY_COMPARE(run.name(0, 1), std::string("Mes lettres"));

        // The file is gone from where it was catalogued: the volume is looked for, then the
        // user is asked for it; while asked, automatic scanning holds back.
        run.walkToFirstFile();
        fs::remove(docs / "lettre.odt");
        QString title;
        int busyWhileAsked = 0;
        whenModal([&](QWidget* w) {
            title = w->windowTitle();
            busyWhileAsked = run.shell->app().dialogOpenFlag();
            clickButton(w, QStringLiteral("Annuler"));
        });
        run.frame->run(cmd::kOpen);
        QCOMPARE(title, QStringLiteral("Volume indisponible..."));
        QCOMPARE(busyWhileAsked, 1);
        QCOMPARE(run.shell->app().dialogOpenFlag().load(), 0);
        QVERIFY(run.launcher.calls.empty());
    }

    void anotherFolderBecomesTheCatalog() {
        Run run;
        makeFile(run.dir.path() / "Docs" / "a.txt", 5);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        const fs::path other = run.dir.path() / "Autre catalogue";
        fs::create_directories(other);
        QString text;
        whenModal<QFileDialog>([&](QWidget* w) {
            auto* chooser = static_cast<QFileDialog*>(w);
            for (auto* label : chooser->findChildren<QLabel*>())
                if (label->text().startsWith(QStringLiteral("Ancien emplacement")))
                    text = label->text();
            chooser->selectFile(QString::fromStdString(other.string()));
            QMetaObject::invokeMethod(chooser, "accept");
        });
        run.frame->run(cmd::kChangeCatalog);
        QVERIFY(text.contains(QStringLiteral("Choisissez le nouvel emplacement du catalogue :")));
        QCOMPARE(run.shell->app().catalog().root(), other);
        QCOMPARE(fromStoredText(run.shell->app().settings().catalogPath), other.string());
        QTRY_COMPARE(run.rows(0)->rowCount(), 0);
        QVERIFY(run.frame->statusBar()->findChild<QLabel*>()->text().startsWith(
            QStringLiteral("Catalogue : 0 volume")));
    }

    void messagesFromOtherWindows() {
        Run run;
        const fs::path docs = run.dir.path() / "Docs";
        makeFile(docs / "sous" / "lettre.odt", 5);
        QCOMPARE(run.frame->scanFolder(docs).status, ScanOutcome::kAdded);
        const int32_t volume = run.view().model().level(0).elements[0].key;
        int32_t letter = 0;
        auto reader = run.shell->app().catalog().openVolume(volume);
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && info.displayName() == "lettre.odt") letter = r.cursor();
            return true;
        });
        QVERIFY(letter != 0);
        // A search result asks the window to show an item, then to open it.
        AppMessage go;
        go.id = kGoToItem;
        go.wParam = letter;
        go.lParam = volume;
        run.frame->receive(go);
        const int deepest = run.view().model().deepestLevel();
        QCOMPARE(run.name(deepest, run.view().model().level(deepest).current),
                 std::string("lettre.odt"));
        QCOMPARE(run.frame->infoField("name"), QStringLiteral("Lettre.odt"));
        run.frame->receive({kOpenForWindow, 0, 0, {}, {}});
        QCOMPARE(run.launcher.calls.size(), size_t(1));
        // The preferences changed: the bars follow the settings.
        run.shell->app().settings().toolBar = 1;
        run.shell->app().settings().infoBar = 1;
        run.frame->receive({kPreferencesChanged, 0, 0, {}, {}});
        QVERIFY(run.frame->toolBar()->isVisible());
        QVERIFY(run.frame->infoBar()->isVisible());
    }

    void theProgramChooserOffersTheProgramsOfTheFilesType() {
        const std::vector<DesktopApp> apps = {
            {"viewer.desktop", "Visionneuse", "", "viewer %f", {"image/png"}},
            {"editor.desktop", "Editeur", "", "editor %f", {"text/plain"}},
            {"images.desktop",
             "Images",
             "",
             "images %U",
             {"image/x-generic", "image/*", "image/png"}}};
        OpenWithDialog forPicture("/tmp/photo.png", apps);
        QCOMPARE(forPicture.list()->count(), 2);
        QCOMPARE(forPicture.chosen()->name, std::string("Visionneuse"));
        forPicture.showAll()->setChecked(true);
        QCOMPARE(forPicture.list()->count(), 3);
        // Nothing declares the type: every program is offered at once.
        OpenWithDialog forUnknown("/tmp/donnees.zzq", apps);
        QVERIFY(forUnknown.showAll()->isChecked());
        QCOMPARE(forUnknown.list()->count(), 3);
    }

    void theStartWindowGoesOnceTheBrowserIsUp() {
        test::TempDir dir;
        const std::string home = (dir.path() / "home").string(),
                          config = (dir.path() / "c").string();
        FixedAnswerPrompt no(false);
        RecordingTrash trash;
        test::FakeDrives drives;
        Shell::Options o;
        o.prompt = &no;
        o.trash = &trash;
        o.drives = &drives;
        o.autoScan = false;
        o.getenv = [&](const char* n) -> const char* {
            if (std::string_view(n) == "ORVANEX_HOME") return home.c_str();
            if (std::string_view(n) == "XDG_CONFIG_HOME" || std::string_view(n) == "XDG_STATE_HOME")
                return config.c_str();
            return nullptr;
        };
        Shell shell(o);
        shell.app().settings();  // loaded by start()
        CVolumeFrame* frame = shell.start();
        QVERIFY(frame->isVisible());
        QTRY_VERIFY(!shell.startWindow());
        QCOMPARE(shell.templates().size(), size_t(1));
        QCOMPARE(shell.templates()[0].resource, 128);
    }
};

QTEST_MAIN(BrowserWindowTest)
#include "browser_window_test.moc"
