// The browser's panes on the offscreen platform, over a catalog the scanner made.
#include <QApplication>
#include <QtTest>
#include <fstream>
#include <map>

#include "browser/ui/volume_frame.h"
#include "browser/ui/volume_view.h"
#include "fake_drives.h"
#include "resources/commands.h"
#include "scan_support.h"
#include "scanner/scan_driver.h"
#include "test_support.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {}  // namespace

class VolumeViewTest : public QObject {
    Q_OBJECT
  private slots:
    void panesFollowTheSelection() {
        test::TempDir dir;
        const fs::path stick = dir.path() / "stick";
        fs::create_directories(stick / "photos");
        std::ofstream(stick / "photos" / "plage.jpg") << "x";
        std::ofstream(stick / "notes.txt") << "y";
        test::FakeDrives drives;
        drives.list = {{"/dev/sdb1", stick.string(), "CLE", "", {1000, 0, 0}}};
        DriveLetterMap letters;
        Drives lettered(drives, letters);
        Settings settings;
        test::QuietScanUi ui;
        FixedAnswerPrompt quiet(false);
        test::NoTrash trash;
        Catalog catalog(quiet, trash);
        const fs::path root = dir.path() / "Volumes";
        fs::create_directories(root);
        catalog.load(root);
        ScanDriver driver({catalog, lettered, settings, ui, nullptr, nullptr, nullptr,
                           std::chrono::milliseconds(0)});
        QVERIFY(driver.scanFolder(stick, root).status == ScanOutcome::kAdded);

        CVolumeView view(catalog, settings);
        view.resize(600, 400);
        view.show();
        const auto& panes = view.panes();
        QCOMPARE(panes[0]->rows()->rowCount(), 1);
        QCOMPARE(panes[0]->count()->text(), QStringLiteral("1 élément"));
        QCOMPARE(panes[0]->combo()->currentText(), QStringLiteral("Tous les volumes"));
        QTest::keyClick(panes[0]->rows(), Qt::Key_Down);
        QCOMPARE(panes[1]->rows()->rowCount(), 1);  // the drive's root folder
        QTest::keyClick(panes[1]->rows(), Qt::Key_Down);
        QCOMPARE(panes[2]->rows()->rowCount(), 2);
        QCOMPARE(panes[2]->count()->text(), QStringLiteral("2 éléments"));
        QCOMPARE(view.model().level(2).elements[0].info.displayName(), std::string("photos"));
        QVERIFY(panes[3]->isVisible());  // 600 pixels: four columns
        QVERIFY(!panes[4]->isVisible());
    }

    void commandsFollowTheViewAndTheApplication() {
        test::TempDir dir;
        const std::map<std::string, std::string> env = {
            {"ORVANEX_HOME", (dir.path() / "home").string()},
            {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
            {"XDG_STATE_HOME", (dir.path() / "state").string()}};
        struct Direct : MessagePoster {
            void post(AppWindow* w, const AppMessage& m) override { w->receive(m); }
        } poster;
        struct Trash : FileTrash {
            std::vector<fs::path> trashed;
            bool moveToTrash(const fs::path& p) override {
                trashed.push_back(p);
                return fs::remove(p);
            }
        } trash;
        FixedAnswerPrompt yes(true);
        Application app({yes, trash, poster,
                         [&env](const char* n) -> const char* {
                             auto it = env.find(n);
                             return it == env.end() ? nullptr : it->second.c_str();
                         },
                         nullptr});
        app.startUp();
        // One scanned folder in the catalog.
        const fs::path folder = dir.path() / "Photos";
        fs::create_directories(folder / "a" / "b");
        std::ofstream(folder / "a" / "b" / "c.txt") << "x";
        test::FakeDrives drives;
        DriveLetterMap letters;
        Drives lettered(drives, letters);
        test::QuietScanUi ui;
        ScanDriver driver({app.catalog(), lettered, app.settings(), ui, nullptr, nullptr, nullptr,
                           std::chrono::milliseconds(0)});
        QVERIFY(driver.scanFolder(folder, app.catalog().root()).status == ScanOutcome::kAdded);

        CVolumeFrame frame(app);
        frame.resize(600, 400);
        frame.show();
        QVERIFY(frame.command(cmd::kSortName)->isChecked());
        QCOMPARE(frame.infoField("name"), QStringLiteral("Aucune sélection"));
        QVERIFY(!frame.infoBar()->isVisible());  // InfoBar is 0 on a first start
        frame.command(cmd::kInfoBar)->trigger();
        QVERIFY(frame.infoBar()->isVisible());
        QVERIFY(frame.command(cmd::kInfoBar)->isChecked());
        QCOMPARE(app.settings().infoBar, uint8_t(1));
        QVERIFY(!frame.command(cmd::kDeleteVolume)->isEnabled());  // nothing selected
        QVERIFY(!frame.command(cmd::kFindFiles)->isEnabled());     // still to come
        QTest::keyClick(frame.view()->panes()[0]->rows(), Qt::Key_Down);
        QVERIFY(frame.command(cmd::kDeleteVolume)->isEnabled());
        QCOMPARE(frame.infoField("name"), QStringLiteral("Photos"));
        QCOMPARE(frame.infoField("type"), QStringLiteral("Volume"));
        frame.command(cmd::kSortSize)->trigger();
        QVERIFY(frame.command(cmd::kSortSize)->isChecked());
        QVERIFY(!frame.command(cmd::kSortName)->isChecked());
        QCOMPARE(app.settings().sortType, uint16_t(kSortSize));
        app.scanningFlag() = 1;
        frame.updateCommands();
        QVERIFY(!frame.command(cmd::kQuit)->isEnabled());
        QVERIFY(!frame.command(cmd::kDeleteVolume)->isEnabled());
        app.scanningFlag() = 0;
        frame.updateCommands();
        frame.command(cmd::kDeleteVolume)->trigger();
        QCOMPARE(trash.trashed.size(), size_t(1));
        QCOMPARE(frame.view()->panes()[0]->rows()->rowCount(), 0);
        QCOMPARE(app.catalog().volumeCount(), 0);
        frame.close();  // the placement is kept for the next start
        QVERIFY(!app.settings().browserPos.empty());
    }
};

QTEST_MAIN(VolumeViewTest)
#include "volume_view_test.moc"
