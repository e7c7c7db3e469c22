// The browser's panes on the offscreen platform, over a catalog the scanner made.
#include <QApplication>
#include <QtTest>
#include <fstream>

#include "browser/ui/volume_view.h"
#include "fake_drives.h"
#include "scanner/scan_driver.h"
#include "test_support.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

struct QuietUi : ScanUi {
    void driveNotResponding() override {}
    void alreadyCatalogued(const std::string&) override {}
    Replace askReplace(const std::string&) override { return kCancel; }
    void networkPathRefused() override {}
    void runProgress(ScanJob& job, const std::string&, uint64_t) override {
        job.start();
        job.join();
    }
};

struct NoTrash : FileTrash {
    bool moveToTrash(const fs::path&) override { return false; }
};

}  // namespace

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
        QuietUi ui;
        FixedAnswerPrompt quiet(false);
        NoTrash trash;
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
        QCOMPARE(panes[0]->rows()->count(), 1);
        QCOMPARE(panes[0]->count()->text(), QStringLiteral("1 élément"));
        QCOMPARE(panes[0]->combo()->currentText(), QStringLiteral("Tous les volumes"));
        panes[0]->rows()->setCurrentRow(0);
        QCOMPARE(panes[1]->rows()->count(), 1);  // the drive's root folder
        panes[1]->rows()->setCurrentRow(0);
        QCOMPARE(panes[2]->rows()->count(), 2);
        QCOMPARE(panes[2]->count()->text(), QStringLiteral("2 éléments"));
        QVERIFY(panes[2]->rows()->item(0)->text().startsWith(QStringLiteral("Photos")));
        QVERIFY(panes[3]->isVisible());  // 600 pixels: four columns
        QVERIFY(!panes[4]->isVisible());
    }
};

QTEST_MAIN(VolumeViewTest)
#include "volume_view_test.moc"
