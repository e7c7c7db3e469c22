// The browser's panes on the offscreen platform, over a catalog the scanner made.
#include <QApplication>
#include <QtTest>
#include <fstream>

#include "browser/ui/volume_view.h"
#include "fake_drives.h"
#include "scan_support.h"
#include "scanner/scan_driver.h"
#include "test_support.h"

using namespace orvanex;
namespace fs = std::filesystem;

class VolumeViewTest : public QObject {
    Q_OBJECT
  private slots:
    // Scans a stick with one folder and one file, then walks the panes with the keyboard, checking
    // each pane's rows and count text, the category combo and how the columns share the width.
    void panesFollowTheSelection() {
        test::TempDir dir;
        const fs::path stick = dir.path() / "stick";
        fs::create_directories(stick / "photos");
        std::ofstream(stick / "photos" / "plage.jpg") << "x";
        std::ofstream(stick / "notes.txt") << "y";
        test::FakeDrives drives;
        // A single fake drive mounted on the stick's folder, labelled CLE.
        drives.list = {{"/dev/sdb1", stick.string(), "CLE", "", {1000, 0, 0}}};
        DriveLetterMap letters;
        Drives lettered(drives, letters);
        Settings settings;
        test::QuietScanUi ui;
        FixedAnswerPrompt quiet(false);
        test::NoTrash trash;
        Catalog catalog(quiet, trash);
        CatalogStores stores;
        const fs::path root = dir.path() / "Volumes";
        // The folder Photos/2001 under the catalog's root gives the combo its categories below the
        // two fixed entries.
        fs::create_directories(root / "Photos" / "2001");
        catalog.load(root);
        ScanDriver driver({catalog, stores, lettered, settings, ui, nullptr, nullptr, nullptr,
                           std::chrono::milliseconds(0)});
        QVERIFY(driver.scanFolder(stick, root).status == ScanOutcome::kAdded);

        CVolumeView view(catalog, settings);
        view.resize(600, 400);
        view.show();
        const auto& panes = view.panes();
        QCOMPARE(panes[0]->rows()->rowCount(), 1);
        QCOMPARE(panes[0]->count()->text(), QStringLiteral("1 élément"));
        QCOMPARE(panes[0]->combo()->currentText(), QStringLiteral("Tous les volumes"));
        // The categories below the two fixed entries, indented by their depth.
        QComboBox* combo = panes[0]->combo();
        // Two fixed entries plus two categories: entry 2 has depth 0 and entry 3, "2001", has
        // depth 1, as stored under Qt::UserRole + 1.
        QCOMPARE(combo->count(), 4);
        QCOMPARE(combo->itemText(1), QStringLiteral("Volumes sans catégorie"));
        QCOMPARE(combo->itemText(3), QStringLiteral("2001"));
        QCOMPARE(combo->itemData(2, Qt::UserRole + 1).toInt(), 0);
        QCOMPARE(combo->itemData(3, Qt::UserRole + 1).toInt(), 1);
        // Down selects the one volume, which fills the second pane with its drive's root folder.
        QTest::keyClick(panes[0]->rows(), Qt::Key_Down);
        QCOMPARE(panes[1]->rows()->rowCount(), 1);  // the drive's root folder
        // Down in the second pane opens that root, so the third pane lists its two elements, the
        // photos folder and notes.txt.
        QTest::keyClick(panes[1]->rows(), Qt::Key_Down);
        QCOMPARE(panes[2]->rows()->rowCount(), 2);
        QCOMPARE(panes[2]->count()->text(), QStringLiteral("2 éléments"));
        QCOMPARE(view.model().info(2, 1).displayName(), std::string("photos"));
        // At 600 pixels the view shows four columns, so the fifth pane stays hidden.
        QVERIFY(panes[3]->isVisible());  // 600 pixels: four columns
        QVERIFY(!panes[4]->isVisible());
        // Each column the client width divided by their number, whatever a pane's contents
        // would like; the last takes what remains.
        for (const auto& [width, widths] :
             {std::pair{602, std::vector{150, 150, 150, 152}},
              std::pair{451, std::vector{150, 150, 151}},
              std::pair{1000, std::vector{200, 200, 200, 200, 200}}}) {
            // The width is split evenly and the last column takes the remainder: 602 / 4 = 150
            // with 2 left, so the widths are 150, 150, 150, 152; 451 / 3 = 150 with 1 left, so the
            // last is 151; 1000 gives five columns of 200.
            view.resize(width, 400);
            std::vector<int> shown;
            int x = 0;
            for (const CLevelDisplay* pane : panes)
                if (pane->isVisible()) {
                    // Each visible pane starts where the one before it ended, and hidden panes are
                    // skipped.
                    QCOMPARE(pane->x(), x);
                    shown.push_back(pane->width());
                    x += pane->width();
                }
            QCOMPARE(shown, widths);
        }
    }
};

QTEST_MAIN(VolumeViewTest)
#include "volume_view_test.moc"
