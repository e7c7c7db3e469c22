// The browser window as a user drives it, on the offscreen platform: scans through the
// folder and drive paths, the keyboard across levels, sorting, deleting, the state of the
// commands, opening, dropping folders and the end of the run.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <fstream>
#include <map>

#include "app/ui/shell.h"
#include "app/version.h"
#include "browser/ui/fitted_widgets.h"
#include "browser/ui/open_with.h"
#include "browser/ui/scan_dialogs.h"
#include "browser/ui/volume_frame.h"
#include "catalog/text_codec.h"
#include "catalog/volume_file.h"
#include "fake_drives.h"
#include "pictures/thumbnail_store.h"
#include "pictures/ui/picture_scan_dialog.h"
#include "resources/commands.h"
#include "scanner/crash_recovery.h"
#include "test_support.h"
#include "window_run.h"

using namespace orvanex;
using orvanex::test::clickButton;
using orvanex::test::makeFile;
using orvanex::test::whenModal;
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

// One program run: its folders, fake drives and a shell over them.
// A shell started on folders of its own ("home", and "c" for settings and state), with a
// trash and drives that touch nothing, for the tests of what happens at start.
struct OwnFolders {
    test::TempDir dir;
    std::string home = (dir.path() / "home").string(), config = (dir.path() / "c").string();
    RecordingTrash trash;
    test::FakeDrives drives;

    Shell::Options options(UserPrompt& prompt) {
        Shell::Options o;
        o.prompt = &prompt;
        o.trash = &trash;
        o.drives = &drives;
        o.autoScan = false;
        o.getenv = [this](const char* n) -> const char* {
            if (std::string_view(n) == "ORVANEX_HOME") return home.c_str();
            if (std::string_view(n) == "XDG_CONFIG_HOME" || std::string_view(n) == "XDG_STATE_HOME")
                return config.c_str();
            return nullptr;
        };
        return o;
    }
};

// Answers no and keeps the messages it was given.
struct RecordingPrompt : UserPrompt {
    std::vector<std::string> errors;
    bool ask(std::string_view, std::string_view) override { return false; }
    void error(std::string_view, std::string_view t) override { errors.emplace_back(t); }
};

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
        while (m.info(m.deepestLevel(), 1).kind() != kKindDocument) key(Qt::Key_Right);
    }
    std::string name(int level, int row) { return view().model().info(level, row).displayName(); }
    std::string currentName() {
        const int level = view().model().deepestLevel();
        const LevelList& l = view().model().level(level);
        return l.current ? view().model().info(level, l.current).displayName() : std::string();
    }
    int volumesShown() { return int(view().model().level(0).elements.size()); }
    QString summary() { return frame->statusBar()->findChild<QLabel*>()->text(); }
    // orvanex-cli on the same catalog, as another program while the window is open.
    test::ProgramRun cli(std::vector<std::string> args) {
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        args.insert(args.begin(), {ORVANEX_CLI, "--catalog", shell->app().catalog().root()});
        return test::runProgram(args, dir.path());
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

    // With ScanPictures set, a scan from the window runs the picture pass behind its dialog,
    // which closes by itself when the pass ends, and the volume has its store.
    void aScanWithPicturesShowsTheirDialogAndWritesTheStore() {
        Run run;
        Settings& settings = run.shell->app().settings();
        settings.scanPictures = 1;
        settings.pictureTypes[0] = settings.pictureTypes[4] = 1;  // BMP and PNG
        const fs::path photos = run.dir.path() / "Photos";
        fs::create_directories(photos);
        for (const char* name : {"rouge.png", "vert.bmp"}) {
            const auto made = test::runProgram(
                {"convert", "-size", "40x30",
                 std::string("xc:") + (name[0] == 'r' ? "red" : "green"), (photos / name).string()},
                run.dir.path());
            QCOMPARE(made.status, 0);
        }
        bool seen = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->windowTitle() == QStringLiteral("Analyse des images..."))
                    seen = true;
        });
        watch.start(5);
        const ScanOutcome out = run.frame->scanFolder(photos);
        watch.stop();
        QCOMPARE(out.status, ScanOutcome::kAdded);
        QVERIFY(seen);
        ThumbnailStores& stores = run.shell->app().thumbnails();
        StoreEntry entry;
        QVERIFY(stores.findStore(out.volumeId, &entry) > 0);
        QCOMPARE(entry.pictures, 2u);
        QCOMPARE(entry.records, 2u);
    }

    // Stop in the middle of the pass: the volume keeps a store of the pictures written
    // before it, each of them whole. After a small picture come large run-length BMPs
    // (64 million pixels in half a megabyte, linked rather than copied) that take the reader
    // seconds each, so Stop lands in the middle of the pass however fast the machine is.
    void aStoppedPassInstallsWhatItWrote() {
        Run run;
        Settings& settings = run.shell->app().settings();
        settings.scanPictures = 1;
        settings.pictureTypes[0] = 1;  // BMP
        const fs::path photos = run.dir.path() / "Photos";
        fs::create_directories(photos);
        const auto small = test::runProgram(
            {"convert", "-size", "64x48", "gradient:red-blue", (photos / "a0.bmp").string()},
            run.dir.path());
        QCOMPARE(small.status, 0);
        const char* writer = R"(
import struct, sys
w, h = 16000, 4000
row = b"\xff\x01" * 62 + bytes([w - 62 * 255, 1]) + b"\x00\x00"
pixels = row * h + b"\x00\x01"
palette = b"".join(bytes([i, i, i, 0]) for i in range(256))
offset = 14 + 40 + len(palette)
head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(pixels), 2835, 2835, 256, 0)
open(sys.argv[1], "wb").write(head + dib + palette + pixels)
)";
        const auto big = test::runProgram({"python3", "-c", writer, (photos / "b1.bmp").string()},
                                          run.dir.path());
        QCOMPARE(big.status, 0);
        constexpr int kPictures = 6;
        for (int i = 2; i < kPictures; ++i)
            fs::create_hard_link(photos / "b1.bmp", photos / ("b" + std::to_string(i) + ".bmp"));
        bool stopped = false;
        test::whenModal<CPictureScanDialog>([&](CPictureScanDialog* dialog) {
            QTRY_VERIFY_WITH_TIMEOUT(dialog->writtenLabel()->text().toInt() >= 1, 60000);
            dialog->stopButton()->click();
            stopped = true;
        });
        const ScanOutcome out = run.frame->scanFolder(photos);
        QCOMPARE(out.status, ScanOutcome::kAdded);
        QVERIFY(stopped);
        ThumbnailStores& stores = run.shell->app().thumbnails();
        StoreEntry entry;
        QVERIFY(stores.findStore(out.volumeId, &entry) > 0);
        // The header counts every picture of the volume, the records those written.
        QCOMPARE(entry.pictures, uint32_t(kPictures));
        QVERIFY2(entry.records >= 1 && entry.records < uint32_t(kPictures),
                 qPrintable(QString::number(entry.records)));
        // The main window's summary counts the pictures of the stores.
        const QString count = entry.pictures == 1 ? QStringLiteral("1 image")
                                                  : QStringLiteral("%1 images").arg(entry.pictures);
        QVERIFY2(run.summary().endsWith(QStringLiteral(" - ") + count), qPrintable(run.summary()));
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

    // A damaged volume file is shown as damaged, with the reason, in both bars; files of
    // the catalog that are no volumes are named in the status bar.
    void aDamagedVolumeSaysSoInItsBars() {
        Run run;
        makeFile(run.dir.path() / "Docs" / "a.txt", 10);
        makeFile(run.dir.path() / "Docs" / "b.txt", 20);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        QVERIFY(run.frame->faultStatus().isEmpty());
        Catalog& catalog = run.shell->app().catalog();
        const fs::path file = catalog.descriptor(1).file();
        const std::vector<uint8_t> whole = test::readFile(file);
        std::vector<uint8_t> bytes = whole;
        bytes[vf::kHeaderSize + 1] |= 1;  // the first record's length, odd
        test::writeFile(file, bytes);

        AppMessage reload;
        reload.id = kCatalogReloaded;
        run.frame->receive(reload);
        run.focus(run.rows(0));
        run.key(Qt::Key_Home);
        QCOMPARE(run.view().model().level(0).current, 1);
        auto* fault = run.frame->infoBar()->findChild<QLabel*>(QStringLiteral("fault"));
        QVERIFY(!fault->isHidden());
        QCOMPARE(fault->text(),
                 QStringLiteral("Volume endommagé : élément endommagé (position 0)"));
        QVERIFY(run.frame->faultStatus().endsWith(
            QStringLiteral("est endommagé : élément endommagé (position 0)")));
        QCOMPARE(run.view().panes()[1]->count()->text(), QStringLiteral("Volume endommagé"));
        QCOMPARE(run.view().panes()[1]->rows()->rowCount(), 0);

        // The volume mended, and a file that is no volume beside it: the reload keeps the
        // user's place, the volume is whole again and the other file is named.
        test::writeFile(file, whole);
        test::writeFile(catalog.root() / "garbage.cat", std::vector<uint8_t>(900, 'g'));
        catalog.load(catalog.root());
        run.frame->receive(reload);
        QVERIFY(fault->isHidden());
        QCOMPARE(run.frame->faultStatus(),
                 QStringLiteral("1 fichier du catalogue n'est pas un volume lisible"));
        QVERIFY(run.frame->findChild<QLabel*>(QStringLiteral("faultStatus"))
                    ->toolTip()
                    .endsWith(QStringLiteral("garbage.cat : ce n'est pas un fichier de volume")));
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
        QVERIFY(enabled(cmd::kFindFiles));               // always, as its window opens
        QVERIFY(enabled(cmd::kFindAllDuplicates));       // always
        QVERIFY(!enabled(cmd::kFindItemDuplicates));     // no current item
        QVERIFY(f.command(cmd::kToolBar)->isChecked());  // every bar is on from a first start
        f.command(cmd::kToolBar)->trigger();
        QVERIFY(!f.command(cmd::kToolBar)->isChecked());
        QCOMPARE(run.shell->app().settings().toolBar, uint8_t(0));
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

    void bothCombosOfTheFirstPaneUpdateTheBarAndTheLevelCommands() {
        Run run;
        CVolumeFrame& f = *run.frame;
        makeFile(run.dir.path() / "Docs" / "a" / "b" / "c" / "d" / "e" / "Fin.txt", 5);
        QCOMPARE(f.scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        run.walkToFirstFile();
        const BrowserModel& m = run.view().model();
        QVERIFY(m.firstVisible() > 0);
        QComboBox* combo = run.view().panes()[0]->combo();
        auto choose = [combo](int index) {
            combo->setCurrentIndex(index);
            emit combo->activated(index);
        };
        // Back to "Volumes" in the path: the window's commands follow without a refresh.
        QCOMPARE(combo->itemText(0), QStringLiteral("Volumes"));
        QVERIFY(f.command(cmd::kMainLevel)->isEnabled());
        const QString current = QString::fromStdString(run.currentName());
        choose(0);
        QCOMPARE(m.firstVisible(), 0);
        QVERIFY(!f.command(cmd::kMainLevel)->isEnabled());
        QVERIFY(!f.command(cmd::kPreviousLevel)->isEnabled());
        QVERIFY(f.command(cmd::kNextLevel)->isEnabled());
        QVERIFY(f.command(cmd::kLastLevel)->isEnabled());
        QCOMPARE(f.infoField("name"), current);

        // A category: the volume is no longer current, the bar says so and shows nothing
        // else, no picture either.
        QCOMPARE(combo->itemText(1), QStringLiteral("Volumes sans catégorie"));
        choose(1);
        QCOMPARE(run.currentName(), std::string());
        QCOMPARE(f.infoField("name"), QStringLiteral("Aucune sélection"));
        for (const QLabel* label : f.infoBar()->findChildren<QLabel*>())
            if (label->objectName() != QStringLiteral("name"))
                QVERIFY2(label->isHidden(), qPrintable(label->objectName()));
        QVERIFY(!f.command(cmd::kDeleteVolume)->isEnabled());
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
        run.drives.list[0].space.available -= 8192;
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
            const bool titled = !chooser->list()->isHeaderHidden();
            chooser->reject();
            QVERIFY(!titled);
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
        // A folder name that is not UTF-8 comes as the desktop sends it: percent-encoded bytes.
        makeFile(run.dir.path() / "B\xFF" / "y", 1);
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString((run.dir.path() / "A").string())),
                      QUrl::fromEncoded(
                          "file://" + QByteArray::fromStdString((run.dir.path() / "B\xFF").string())
                                          .toPercentEncoding("/")),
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

    void theKernelsFileSystemsAreRefused() {
        Run run;
        QString title, text;
        whenModal<QMessageBox>([&title, &text](QWidget* w) {
            title = w->windowTitle();
            text = static_cast<QMessageBox*>(w)->text();
            static_cast<QMessageBox*>(w)->accept();
        });
        QCOMPARE(run.frame->scanFolder("/proc").status, ScanOutcome::kRefused);
        QCOMPARE(title, QStringLiteral("Analyse d'un dossier..."));
        QCOMPARE(text, QStringLiteral("Le dossier \"/proc\" fait partie d'un système de fichiers "
                                      "virtuel du système (proc, sys, dev...) : il ne peut pas "
                                      "être catalogué."));
        QCOMPARE(run.shell->app().catalog().volumeCount(), 0);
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

    void anEntryOfAnArchiveOpensTheArchive() {
        Run run;
        const fs::path docs = run.dir.path() / "Docs";
        makeFile(docs / "dedans" / "lettre.txt", 5);
        QVERIFY(test::runProgram({"zip", "-qr", (docs / "paquet.zip").string(), "dedans"},
                                 run.dir.path(), docs)
                    .status == 0);
        fs::remove_all(docs / "dedans");
        QCOMPARE(run.frame->scanFolder(docs).status, ScanOutcome::kAdded);
        // Into the archive, down to the entry: the archive is what exists on the volume.
        run.walkToFirstFile();
        QCOMPARE(run.currentName(), std::string("lettre.txt"));
        // Asking for the volume would be the fault: the question is turned down.
        QObject guard;
        QTimer::singleShot(2000, &guard, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        run.key(Qt::Key_Return);
        QCOMPARE(run.launcher.calls,
                 std::vector<std::string>{"open " + (docs / "paquet.zip").string()});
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
        QCOMPARE(int(run.view().model().info(level, 2).kind()), int(kKindApplication));
        CCatalogList* list = nullptr;
        for (CLevelDisplay* pane : run.view().panes())
            if (pane->level == level) list = pane->rows();
        QVERIFY(list);
        const QImage shown = list->viewport()->grab().toImage();
        QCOMPARE(shown.pixelColor(2 + 8, CScrollList::kRowHeight + 9), QColor(Qt::blue));
    }

    // Alt+F4 is "&Quitter": the whole run ends, every browser with it, not only this one.
    void altF4QuitsTheWholeRun() {
        Run run;
        run.focus(run.rows(0));
        run.key(Qt::Key_N, Qt::ControlModifier);
        QTRY_COMPARE(run.shell->app().windows().size(), size_t(2));
        run.focus(run.rows(0));
        run.key(Qt::Key_F4, Qt::AltModifier);
        QTRY_VERIFY(run.shell->app().windows().empty());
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
        second->infoBar()->setVisible(false);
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
        QString version;
        whenModal([&title, &version](QWidget* w) {
            title = w->windowTitle();
            version = w->findChild<QLabel*>(QStringLiteral("version"))->text();
            clickButton(w, QStringLiteral("Fermer"));
        });
        run.frame->command(cmd::kAbout)->trigger();
        QCOMPARE(title, QStringLiteral("A propos de Orvanex 4"));
        // The build's version, the one orvanex-cli --version prints.
        QVERIFY2(
            version.startsWith(QStringLiteral("Version ") +
                               QString::fromLatin1(kVersion.data(), qsizetype(kVersion.size())) +
                               QStringLiteral("\n")),
            qPrintable(version));
    }

    void ctrlDigitTogglesTheFavouriteMarkOfTheCurrentElement() {
        Run run;
        makeFile(run.dir.path() / "Docs" / "a.txt", 5);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        Application& app = run.shell->app();
        const MarkRecord mark = app.marks().create(toStoredText("Vacances"), 0);
        app.settings().favouriteMarks[3] = mark.id;
        run.focus(run.rows(0));
        run.key(Qt::Key_Right);  // the first folder of the volume
        const int32_t volume = run.view().model().level(0).elements[0].key;
        const int32_t key = run.view().model().level(1).elements[0].key;
        run.key(Qt::Key_3, Qt::ControlModifier);
        QVERIFY(app.marks().hasLink(volume, key, mark.id));
        QTRY_VERIFY(run.view().model().info(1, 1).hasMarks());  // read again
        auto reader = app.catalog().openVolume(volume);
        ItemInfo stored;
        QVERIFY(reader->seek(key) && decodeItemInfo(*reader, stored));
        QVERIFY(stored.hasMarks());               // in the volume file
        run.key(Qt::Key_3, Qt::ControlModifier);  // again: taken off
        QVERIFY(!app.marks().hasLink(volume, key, mark.id));
        QTRY_VERIFY(!run.view().model().info(1, 1).hasMarks());
    }

    void renamingAndLookingForAMissingVolume() {
        Run run;
        const fs::path docs = run.dir.path() / "Docs";
        makeFile(docs / "lettre.odt", 5);
        QCOMPARE(run.frame->scanFolder(docs).status, ScanOutcome::kAdded);
        // Typing stops at 31 characters, fewer when the name needs UTF-8 to be stored.
        QString typed, typedGreek;
        bool icon = false;
        whenModal([&](QWidget* w) {
            auto* edit = w->findChild<QLineEdit*>();
            icon = !w->findChild<QLabel*>(QStringLiteral("volumeIcon"))->pixmap().isNull();
            edit->clear();
            QTest::keyClicks(edit, QString(40, QLatin1Char('a')));
            typed = edit->text();
            edit->clear();
            for (int i = 0; i < 20; ++i) edit->insert(QString(QChar(0x3A9)));
            typedGreek = edit->text();
            edit->setText(QStringLiteral("Mes lettres"));
            QMetaObject::invokeMethod(w, "accept");
        });
        run.frame->run(cmd::kRenameVolume);
        QTRY_COMPARE(run.name(0, 1), std::string("Mes lettres"));
        QVERIFY(icon);
        QCOMPARE(typed, QString(31, QLatin1Char('a')));
        QCOMPARE(typedGreek, QString(14, QChar(0x3A9)));  // the marker's 3 bytes, then 2 each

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
            // The chooser reads folders on a thread of its own: the user goes into the
            // folder and chooses it once the chooser shows it as the one chosen.
            const QString wanted = QString::fromStdString(other.string());
            chooser->setDirectory(wanted);
            for (int i = 0; i < 100 && chooser->selectedFiles() != QStringList{wanted}; ++i)
                QTest::qWait(20);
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

    void anotherCatalogShowsAllItsVolumes() {
        // Whichever entry of the first pane's list was chosen in the old catalog; the new
        // catalog elsewhere, or the folder holding the old one (whose categories it sees).
        const struct {
            QString chosen;
            bool parent;
        } cases[] = {{QStringLiteral("Volumes sans catégorie"), false},
                     {QStringLiteral("Photos"), false},
                     {QStringLiteral("Photos"), true}};
        for (const auto& [chosen, parent] : cases) {
            Run run;
            makeFile(run.dir.path() / "Images" / "a.jpg", 5);
            makeFile(run.dir.path() / "Docs" / "b.txt", 5);
            const fs::path old = run.shell->app().catalog().root();
            const fs::path other = parent ? old.parent_path() : run.dir.path() / "Autre";
            fs::create_directories(other);
            auto cli = [&](const fs::path& catalog, std::vector<std::string> args) {
                args.insert(args.begin(), {ORVANEX_CLI, "--catalog", catalog.string()});
                const test::ProgramRun r = test::runProgram(args, run.dir.path());
                QVERIFY2(r.status == 0, r.err.c_str());
            };
            // Each catalog: a volume outside any category, one in a category named alike.
            for (const fs::path& catalog : parent ? std::vector{old} : std::vector{old, other}) {
                cli(catalog, {"category", "add", "Photos"});
                cli(catalog, {"scan", (run.dir.path() / "Docs").string()});
                cli(catalog,
                    {"scan", (run.dir.path() / "Images").string(), "--category", "Photos"});
            }
            run.frame->run(cmd::kReloadCatalog);
            QComboBox* combo = run.view().panes()[0]->combo();
            const int index = combo->findText(chosen);
            QVERIFY(index > 0);
            combo->setCurrentIndex(index);
            emit combo->activated(index);
            QCOMPARE(run.volumesShown(), 1);

            QVERIFY(run.shell->app().catalog().changeCatalog(other));
            QCOMPARE(combo->currentText(), QStringLiteral("Tous les volumes"));
            QCOMPARE(run.volumesShown(), 2);
            QVERIFY(run.view().model().categoryFilter().empty());
        }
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

    void aResortKeepsTheCurrentRowHighlightedShownAndDescribed() {
        Run run;
        // By name "f00" ... "f39", by size the other way round.
        const fs::path folder = run.dir.path() / "Tas";
        for (int n = 0; n < 40; ++n)
            makeFile(
                folder / QStringLiteral("f%1.txt").arg(n, 2, 10, QLatin1Char('0')).toStdString(),
                size_t(400 - 10 * n));
        QCOMPARE(run.frame->scanFolder(folder).status, ScanOutcome::kAdded);
        run.walkToFirstFile();
        run.key(Qt::Key_End);
        auto* list = qobject_cast<CCatalogList*>(QApplication::focusWidget());
        const LevelList& files = run.view().model().level(list->level());
        QCOMPARE(list->currentRow(), 40);
        QVERIFY(list->firstVisible() > 1);
        QCOMPARE(run.frame->infoField("name"), QStringLiteral("F39.txt"));
        run.frame->command(cmd::kSortSize)->trigger();
        // The smallest file comes first: the highlight follows it to the top, in view.
        QCOMPARE(files.current, 1);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->firstVisible(), 1);
        QCOMPARE(run.frame->infoField("name"), QStringLiteral("F39.txt"));
        run.frame->command(cmd::kSortName)->trigger();
        QCOMPARE(list->currentRow(), 40);
        QVERIFY(list->currentRow() < list->firstVisible() + list->fullyVisibleRows());
    }

    void aLongLevelIsBuiltUnderTheWaitCursor() {
        Run run;
        for (int n = 0; n < 101; ++n)
            makeFile(run.dir.path() / "Tas" / ("f" + std::to_string(n)), 1);
        makeFile(run.dir.path() / "Tas" / "petit" / "a", 1);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Tas").status, ScanOutcome::kAdded);
        // What the window does for a long level, seen from inside the work.
        BrowserModel& m = run.view().model();
        std::vector<std::pair<bool, bool>> seen;  // (started, wait cursor shown)
        const auto shows = m.longWork;
        m.longWork = [&](bool started) {
            shows(started);
            const QCursor* c = QApplication::overrideCursor();
            seen.emplace_back(started, c && c->shape() == Qt::WaitCursor);
        };
        m.rebuildLevel0();
        run.view().refresh();
        run.focus(run.rows(0));
        run.key(Qt::Key_Home);
        // Down the folders the scanned one lies in, to the one with 102 elements: the only
        // level built with the wait cursor.
        auto longest = [&m] { return m.level(m.deepestLevel() + 1).elements.size(); };
        for (int i = 0; i < 20 && longest() != 102; ++i) {
            QVERIFY(seen.empty());
            run.key(Qt::Key_Right);
        }
        QCOMPARE(longest(), size_t(102));
        QCOMPARE(seen, (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}}));
        seen.clear();
        run.key(Qt::Key_Right);  // "petit", a folder first: one element
        QCOMPARE(longest(), size_t(1));
        QVERIFY(seen.empty());
        QVERIFY(!QApplication::overrideCursor());
    }

    void sortingByTypeOrdersVolumesByTheirDriveType() {
        Run run;
        makeFile(run.dir.path() / "Aaa" / "a.txt", 5);
        makeFile(run.dir.path() / "stick" / "b.txt", 5);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Aaa").status, ScanOutcome::kAdded);
        run.drives.list = {{"/dev/sdb1",
                            (run.dir.path() / "stick").string(),
                            "ZZZ",
                            "AB-12",
                            {64000000, 1000000, 1000000}}};
        QCOMPARE(run.frame->scanDrive(4, false).status, ScanOutcome::kAdded);
        run.frame->command(cmd::kSortName)->trigger();
        QCOMPARE(run.name(0, 1), std::string("Aaa"));
        // A removable drive (2) before a folder (7), against the order of their names.
        run.frame->command(cmd::kSortType)->trigger();
        QCOMPARE(run.name(0, 1), std::string("ZZZ"));
        QCOMPARE(run.name(0, 2), std::string("Aaa"));
    }

    void eachMenuOfTheMenuBarHasItsOwnKey() {
        Run run;
        QMap<QChar, QString> seen;
        for (QAction* menu : run.frame->menuBar()->actions()) {
            const QString text = QString(menu->text()).replace(QStringLiteral("&&"), QString());
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
            const QChar key = text[at + 1].toLower();
            QVERIFY2(!seen.contains(key),
                     qPrintable(seen.value(key) + QStringLiteral(" / ") + text));
            seen[key] = text;
        }
        QCOMPARE(seen.size(), 8);
    }

    void qtsOwnDialogsSpeakFrench() {
        Run run;
        QMessageBox question(QMessageBox::Question, QStringLiteral("Suppression..."),
                             QStringLiteral("Sûr ?"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        QCOMPARE(question.button(QMessageBox::Yes)->text(), QStringLiteral("&Oui"));
        QCOMPARE(question.button(QMessageBox::No)->text(), QStringLiteral("&Non"));
        QCOMPARE(question.button(QMessageBox::Cancel)->text(), QStringLiteral("Annuler"));
        // The folder chooser of "Ajouter un dossier..." as Qt draws it.
        QStringList texts;
        whenModal<QFileDialog>([&](QWidget* w) {
            for (auto* label : w->findChildren<QLabel*>()) texts << label->text();
            for (auto* button : w->findChildren<QPushButton*>()) texts << button->text();
            static_cast<QFileDialog*>(w)->reject();
        });
        run.frame->run(cmd::kAddFolder);
        QVERIFY2(texts.contains(QStringLiteral("Voir dans :")), qPrintable(texts.join('|')));
        QVERIFY2(!texts.contains(QStringLiteral("Look in:")), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains(QStringLiteral("&Choisir")), qPrintable(texts.join('|')));
    }

    void whatAnotherProgramChangesInTheCatalogShowsAndThePlaceStays() {
        Run run;
        makeFile(run.dir.path() / "Docs" / "sous" / "lettre.odt", 5);
        makeFile(run.dir.path() / "Autre" / "a.txt", 5);
        makeFile(run.dir.path() / "Images" / "b.png", 5);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        run.walkToFirstFile();
        const int deepest = run.view().model().deepestLevel();
        const int first = run.view().model().firstVisible();
        QCOMPARE(run.currentName(), std::string("lettre.odt"));
        auto stillThere = [&] {
            QCOMPARE(run.view().model().deepestLevel(), deepest);
            QCOMPARE(run.currentName(), std::string("lettre.odt"));
            QCOMPARE(run.view().model().firstVisible(), first);
            QCOMPARE(run.frame->infoField("name"), QStringLiteral("Lettre.odt"));
        };

        // A volume scanned by the command line appears; the user's place stays.
        QCOMPARE(run.cli({"scan", (run.dir.path() / "Autre").string()}).status, 0);
        QTRY_COMPARE(run.volumesShown(), 2);
        stillThere();
        QVERIFY(run.summary().startsWith(QStringLiteral("Catalogue : 2 volumes")));
        // The open volume renamed outside: its file is new, the place is found again.
        const LevelList& volumes = run.view().model().level(0);
        const std::string docs = std::to_string(volumes.elements[size_t(volumes.current - 1)].key);
        QCOMPARE(run.cli({"rename", docs, "Papiers"}).status, 0);
        QTRY_COMPARE(run.frame->infoField("volume"), QStringLiteral("Papiers - (C:)"));
        stillThere();
        // A new category is watched as soon as it shows: a volume scanned into it appears.
        QCOMPARE(run.cli({"category", "add", "Photos"}).status, 0);
        QTRY_VERIFY(run.shell->app().catalog().categoryPosition(run.shell->app().catalog().root() /
                                                                "Photos"));
        QCOMPARE(
            run.cli({"scan", (run.dir.path() / "Images").string(), "--category", "Photos"}).status,
            0);
        QTRY_COMPARE(run.volumesShown(), 3);
        stillThere();

        // Deleting the window's own volume leaves the two others, counted as such.
        run.frame->run(cmd::kDeleteVolume);
        QCOMPARE(run.shell->app().catalog().volumeCount(), 2);
        QVERIFY2(run.summary().startsWith(QStringLiteral("Catalogue : 2 volumes")),
                 qPrintable(run.summary()));
        QTRY_COMPARE(run.volumesShown(), 2);
        // A volume the command line deletes goes.
        const std::string other = std::to_string(run.view().model().level(0).elements[0].key);
        QCOMPARE(run.cli({"rm", other, "--delete"}).status, 0);
        QTRY_COMPARE(run.volumesShown(), 1);
        QVERIFY(run.summary().startsWith(QStringLiteral("Catalogue : 1 volume - ")));
    }

    void f5ReadsTheCatalogAgainAtOnce() {
        Run run;
        makeFile(run.dir.path() / "Autre" / "a.txt", 5);
        run.focus(run.rows(0));
        QCOMPARE(run.cli({"scan", (run.dir.path() / "Autre").string()}).status, 0);
        // No event has been handled since: only F5 can have read it.
        QCOMPARE(run.volumesShown(), 0);
        run.key(Qt::Key_F5);
        QCOMPARE(run.volumesShown(), 1);
        QCOMPARE(run.frame->command(cmd::kReloadCatalog)->text(),
                 QStringLiteral("Ac&tualiser\tF5"));
    }

    void longNamesAreCutAndTheWindowKeepsTheUsersSize() {
        Run run;
        // Names of 254 characters, the longest a Linux file system takes with room to spare.
        const std::string folder(254, 'd'), file = std::string(250, 'f') + ".txt";
        makeFile(run.dir.path() / "Long" / folder / file, 5);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "Long").status, ScanOutcome::kAdded);
        if (!run.frame->infoBar()->isVisible()) run.frame->run(cmd::kInfoBar);
        auto insideTheWindow = [&run](QWidget* w) {
            return w->mapTo(run.frame, QPoint(w->width(), w->height())).x() <= run.frame->width();
        };
        auto insideTheBar = [&run](QWidget* w) {
            const QWidget* bar = run.frame->infoBar();
            return bar->rect().contains(QRect(w->mapTo(bar, QPoint(0, 0)), w->size()));
        };
        for (int width : {640, 460}) {
            run.frame->resize(width, 450);
            run.walkToFirstFile();
            QTest::qWait(50);  // the layouts settle
            QCOMPARE(run.frame->width(), width);
            auto* name = run.frame->infoBar()->findChild<ShortenedLabel*>(QStringLiteral("name"));
            QCOMPARE(name->text(),
                     QStringLiteral("F") + QString(249, QLatin1Char('f')) + QStringLiteral(".txt"));
            // Once the layouts have settled, the name has the width of its row.
            QTRY_VERIFY(name->shownText().startsWith(QStringLiteral("Ffff")));
            QVERIFY(name->shownText().endsWith(QStringLiteral("...")));
            QVERIFY(name->fontMetrics().horizontalAdvance(name->shownText()) <= name->width());
            // Every field shows inside the window, on as many rows as it takes.
            for (const char* field : {"name", "volume", "size", "type", "modified", "version"}) {
                auto* label = run.frame->infoBar()->findChild<QLabel*>(QString::fromLatin1(field));
                QTRY_VERIFY2(label->isVisible() && insideTheWindow(label) && insideTheBar(label),
                             field);
            }
            QCOMPARE(run.frame->width(), width);  // still, once everything has settled
            // The pane of the long folder's contents has its name cut in its header.
            const int deepest = run.view().model().deepestLevel();
            for (CLevelDisplay* pane : run.view().panes())
                if (pane->level == deepest) {
                    auto* header = static_cast<ShortenedLabel*>(pane->header());
                    QVERIFY(header->shownText().endsWith(QStringLiteral("...")));
                    QVERIFY(insideTheWindow(header));
                }
            run.frame->run(cmd::kMainLevel);
        }
        QCOMPARE(shortenToWidth(QStringLiteral("court"), run.frame->fontMetrics(), 1000),
                 QStringLiteral("court"));
        // A character outside the basic plane is never cut in half.
        const QString party =
            QStringLiteral("a") + QString::fromUcs4(U"\U0001F389") + QStringLiteral("bcdefghij");
        for (int w = 0; w < 100; ++w) {
            const QString cut = shortenToWidth(party, run.frame->fontMetrics(), w);
            QVERIFY(cut.size() < 4 || !cut[cut.size() - 4].isHighSurrogate());
        }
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

    void aFirstStartShowsTheBarsAndHowToAddAVolume() {
        Run run;
        CVolumeFrame& f = *run.frame;
        QVERIFY(f.toolBar()->isVisible());
        QVERIFY(f.infoBar()->isVisible());
        QVERIFY(f.statusBar()->isVisible());
        // The keys go to the volumes, and the empty list says how to fill it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(run.rows(0)));
        QVERIFY(run.rows(0)->emptyText().contains(QStringLiteral("Ajouter un volume...")));
        QVERIFY(run.rows(1)->emptyText().isEmpty());
        const QImage shown = run.rows(0)->viewport()->grab().toImage();
        bool written = false;  // some pixels of the text's colour, not only the background
        for (int y = 0; y < std::min(shown.height(), 60) && !written; ++y)
            for (int x = 0; x < shown.width() && !written; ++x)
                written = shown.pixelColor(x, y) != run.rows(0)->palette().base().color();
        QVERIFY(written);
        makeFile(run.dir.path() / "Docs" / "a.txt", 5);
        QCOMPARE(f.scanFolder(run.dir.path() / "Docs").status, ScanOutcome::kAdded);
        QVERIFY(run.rows(0)->emptyText().isEmpty());
        // Deleted again: the help comes back.
        run.focus(run.rows(0));
        run.key(Qt::Key_Delete);
        QTRY_VERIFY(!run.rows(0)->emptyText().isEmpty());
    }

    void theFirstWindowTakesAShareOfTheScreen() {
        const struct {
            std::optional<QRect> work;
            QRect expected;
        } cases[] = {
            {QRect(0, 0, 1280, 800), QRect(213, 133, 853, 533)},
            {QRect(0, 32, 1920, 1048), QRect(320, 207, 1280, 698)},
            {QRect(0, 0, 800, 600), QRect(85, 75, 630, 450)},  // never below the old box
            {QRect(0, 0, 600, 400), QRect(0, 0, 600, 400)},    // nor above the screen
            {std::nullopt, QRect(0, 0, 630, 450)},             // no screen known
        };
        for (const auto& c : cases) QCOMPARE(firstBrowserRect(c.work), c.expected);
    }

    void terminalProgramsAreGreyedWithoutATerminal() {
        const std::vector<DesktopApp> apps = {
            {"htop.desktop", "Htop", "", "htop %f", {"text/plain"}, true},
            {"editor.desktop", "Editeur", "", "editor %f", {"text/plain"}, false}};
        OpenWithDialog none("/tmp/notes.txt", apps, nullptr, "");
        QVERIFY(!(none.list()->item(0)->flags() & Qt::ItemIsEnabled));
        QCOMPARE(none.chosen()->name, std::string("Editeur"));  // the first that can start
        none.list()->setCurrentRow(0);
        QVERIFY(none.command().empty());
        OpenWithDialog with("/tmp/notes.txt", apps, nullptr, "/usr/bin/x-terminal-emulator");
        QVERIFY(with.list()->item(0)->flags() & Qt::ItemIsEnabled);
        QCOMPARE(with.command(), (std::vector<std::string>{"/usr/bin/x-terminal-emulator", "-e",
                                                           "htop", "/tmp/notes.txt"}));
    }

    // The recovery's question comes once the first browser is shown and the start-up
    // window has gone, never over the start-up window alone.
    void theCrashQuestionComesOverTheBrowser() {
        OwnFolders folders;
        const fs::path root = folders.dir.path() / "home" / "Volumes";
        fs::create_directories(root);
        VolumeRecord v;
        v.setIdentifier(77);
        v.setLabel("PHOTOS");
        RecordsBlockBuilder records;
        NewItem picture;
        picture.name = "photo.jpg";
        records.append(picture);
        QVERIFY(writeNewVolumeFile(root, 'D', v, records, RecordList()).ok);
        QVERIFY(
            writeErrorMarker(folders.dir.path() / "c" / "Orvanex" / "Orvanex.error", {77, 0, {}}));
        struct Recording : UserPrompt {
            std::vector<bool> browserShown;
            void note() {
                bool shown = false;
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<CVolumeFrame*>(w) && w->isVisible()) shown = true;
                browserShown.push_back(shown);
            }
            bool ask(std::string_view, std::string_view) override {
                note();
                return false;
            }
            void error(std::string_view, std::string_view) override { note(); }
        } prompt;
        Shell::Options o = folders.options(prompt);
        o.startWindow = false;
        Shell shell(o);
        CVolumeFrame* frame = shell.start();
        QVERIFY(frame->isVisible());
        QCOMPARE(prompt.browserShown, std::vector<bool>{true});
    }

    void aSettingsFileSetAsideIsSaidAtStart() {
        OwnFolders folders;
        test::writeTextFile(folders.dir.path() / "c" / "Quillmoor" / "Orvanex.reg", "\x01garbage");
        RecordingPrompt prompt;
        Shell::Options o = folders.options(prompt);
        o.startWindow = false;
        Shell shell(o);
        CVolumeFrame* frame = shell.start();
        QVERIFY(frame->isVisible());
        QCOMPARE(prompt.errors.size(), size_t(1));
        QVERIFY(prompt.errors[0].find("Orvanex.reg.bad") != std::string::npos);
        QVERIFY(frame->toolBar()->isVisible());
    }

    void aSettingsFileNotReadIsSaidAndLeftAsItIs() {
        OwnFolders folders;
        const auto file = folders.dir.path() / "c" / "Quillmoor" / "Orvanex.reg";
        test::writeTextFile(file, "Windows Registry Editor Version 5.00\r\n");
        std::filesystem::resize_file(file, 2 << 20);
        RecordingPrompt prompt;
        Shell::Options o = folders.options(prompt);
        o.startWindow = false;
        Shell shell(o);
        CVolumeFrame* frame = shell.start();
        QVERIFY(frame->toolBar()->isVisible());  // the initial settings meanwhile
        QCOMPARE(prompt.errors.size(), size_t(1));
        QVERIFY(prompt.errors[0].find("n'a pas été lu") != std::string::npos);
        QVERIFY(prompt.errors[0].find(file.string()) != std::string::npos);
        QCOMPARE(std::filesystem::file_size(file), uintmax_t(2 << 20));
    }

    void theStartWindowGoesOnceTheBrowserIsUp() {
        OwnFolders folders;
        FixedAnswerPrompt no(false);
        Shell shell(folders.options(no));
        shell.app().settings();  // loaded by start()
        CVolumeFrame* frame = shell.start();
        QVERIFY(frame->isVisible());
        QTRY_VERIFY(!shell.startWindow());
        // In the order windows are looked for by kind: the picture window, the marks editor,
        // then the browser.
        QCOMPARE(shell.templates().size(), size_t(3));
        QCOMPARE(shell.templates()[0].resource, 225);
        QCOMPARE(shell.templates()[1].resource, 197);
        QCOMPARE(shell.templates()[2].resource, 128);
    }
};

QTEST_MAIN(BrowserWindowTest)
#include "browser_window_test.moc"
