// The volume search window on the offscreen platform: opened from the tool bar, a search
// by kind of drive, the rows (sizes, pictures, the diskette rule) and what selecting one
// does in the browser, sorting and the filter, saving and loading, "&Initialiser".
#include <QHeaderView>
#include <QToolBar>
#include <QtTest>
#include <fstream>
#include <iterator>

#include "browser/ui/icon_cache.h"
#include "resources/commands.h"
#include "search/ui/find_volume_frame.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// A scanned folder and two FAT sticks: one of 64 000 000 bytes, one of exactly 3 000 000
// (a diskette to the icon, not to the search).
struct VolumeRun : WindowRun {
    // Volume ids of the scanned folder and the two sticks, 0 until the constructor sets them; the
    // first test checks that all three are non-zero before going on.
    int32_t folder = 0, stick = 0, small = 0;
    VolumeRun() {
        folder = scan("docs", {{"a.txt", 10}});
        // Two folders under the run's own directory act as the sticks' mount points, and one small
        // file in each gives the scan something to read.
        const fs::path big = dir.path() / "stick", tiny = dir.path() / "tiny";
        makeFile(big / "a.mp3", 100);
        makeFile(tiny / "b.txt", 100);
        // The size cells below are these byte counts in whole MB, rounded down: 64 000 000 / 1 048
        // 576 = 61.03 shows as 61M, and 1 000 000 bytes free shows as 0M.
        drives.list = {
            {"/dev/sdb1", big.string(), "CLE USB", "ABCD-1234", {64000000, 1000000, 1000000}},
            {"/dev/sdc1", tiny.string(), "PETITE", "ABCD-5678", {3000000, 1048576, 1048576}}};
        // Both drives are scanned here, so every test starts with three volumes: the folder and
        // the two sticks.
        stick = frame->scanDrive(4, false).volumeId;
        small = frame->scanDrive(5, false).volumeId;
    }
    // Returns the first open volume search window, or nullptr when there is none; the placement
    // test relies on the nullptr to see that a closed window has gone.
    CFindVolumeFrame* window() {
        for (AppWindow* w : app().windows())
            if (auto* f = dynamic_cast<CFindVolumeFrame*>(w)) return f;
        return nullptr;
    }
    // Reads the display text through the view's own model, so row numbers follow the order and
    // filter the view shows, not the order in which volumes were found.
    static QString cell(CFindVolumeFrame* f, int row, int column) {
        auto* model = f->resultPane()->volumeList()->model();
        return model->data(model->index(row, column)).toString();
    }
    // Bounded by the results' rowCount, which after a refine counts only the rows kept: the filter
    // step gets one name where size() still counts all found.
    static QStringList names(CFindVolumeFrame* f) {
        QStringList out;
        for (int r = 0; r < int(f->results().rowCount()); ++r) out << cell(f, r, 0);
        return out;
    }
};

// QPixmap has no pixel comparison, so both sides are turned into QImage and compared pixel by
// pixel.
bool samePicture(const QVariant& shown, const QPixmap& expected) {
    return shown.value<QPixmap>().toImage() == expected.toImage();
}

}  // namespace

class FindVolumeWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void theToolBarOpensOneWindowAndARowFoundByKindShowsItsVolume() {
        VolumeRun run;
        QVERIFY(run.folder && run.stick && run.small);
        QAction* find = run.frame->command(cmd::kFindVolume);
        QVERIFY(find->isEnabled());
        QVERIFY(run.frame->findChild<QToolBar*>()->actions().contains(find));
        // Opens the window; asking again through the second command below must bring back the same
        // window, not a second one.
        find->trigger();
        CFindVolumeFrame* f = run.window();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Recherche de volumes..."));
        run.frame->command(cmd::kVolumeSearchWindow)->trigger();
        int count = 0;
        for (AppWindow* w : run.app().windows())
            count += dynamic_cast<CFindVolumeFrame*>(w) != nullptr;
        QCOMPARE(count, 1);

        // The fourth box: removable media bigger than a diskette.
        f->advancedButton()->setChecked(true);
        QCOMPARE(f->tabs()->count(), 4);
        f->kindBox(3)->setChecked(true);
        QString boxTitle;
        // The hook runs during the search, so the progress box's title is read while the search is
        // under way.
        f->searchRunning = [&] {
            auto* box = f->findChild<CVolumeProgressBox*>();
            boxTitle = box ? box->windowTitle() : QString();
        };
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(boxTitle, QStringLiteral("Recherche en cours..."));
        // The name column shows the label with only its first letter in upper case ("CLE USB"
        // becomes "Cle usb"), while the label column keeps it as stored.
        QCOMPARE(VolumeRun::names(f),
                 QStringList({QStringLiteral("Cle usb"), QStringLiteral("Petite")}));
        QCOMPARE(f->criteria().driveKinds, uint32_t(kDriveKindRemovable));
        QCOMPARE(f->resultPane()->statusLabel()->text(), QStringLiteral("2 élément(s) trouvé(s)."));
        QVERIFY(f->resultPane()->isVisible());
        // Sizes in whole MB; the label as stored.
        QCOMPARE(VolumeRun::cell(f, 0, VolumeResultList::kSize), QStringLiteral("61M"));
        QCOMPARE(VolumeRun::cell(f, 0, VolumeResultList::kFree), QStringLiteral("0M"));
        // Row 1 is the small stick: (3 000 000 − 1 048 576) / 1 048 576 = 1.86, shown as 1M.
        QCOMPARE(VolumeRun::cell(f, 1, VolumeResultList::kUsed), QStringLiteral("1M"));
        QCOMPARE(VolumeRun::cell(f, 0, VolumeResultList::kLabel), QStringLiteral("CLE USB"));
        QCOMPARE(f->resultPane()->volumeList()->header()->model()->headerData(4, Qt::Horizontal),
                 QVariant(QStringLiteral("Nom du support")));
        // 3 000 000 bytes: the diskette picture, though the search took it as removable.
        auto* model = f->resultPane()->volumeList()->model();
        IconCache& icons = IconCache::shared();
        QVERIFY(samePicture(model->data(model->index(1, 0), Qt::DecorationRole), icons.volume(0)));
        QVERIFY(samePicture(model->data(model->index(0, 0), Qt::DecorationRole), icons.volume(3)));

        // Selecting a row shows that volume in the browser.
        run.model().navigate(run.folder, -1);
        CResultListBase* list = f->resultPane()->anyList();
        // The click lands on the row's centre; the browser then shows that volume itself, with -1
        // as the item half of the pair.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
        QCOMPARE(run.currentPair(), ItemPair(run.small, -1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        QCOMPARE(run.currentPair(), ItemPair(run.stick, -1));

        // The third box alone finds no diskette here: 3 000 000 bytes is over its limit.
        f->kindBox(3)->setChecked(false);
        f->kindBox(2)->setChecked(true);
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(f->results().size(), size_t(0));
        // With no rows found there is nothing to save, so the save command is disabled.
        QVERIFY(!f->command(cmd::kSaveSearch)->isEnabled());
    }

    void headersSortTheFilterKeepsNamesAndSimpleModeIgnoresLeftovers() {
        VolumeRun run;
        CFindVolumeFrame* f = run.shell->openVolumeSearchWindow();
        f->advancedButton()->setChecked(true);
        // Only the stick of 61M passes a 10 MB minimum; the 2M stick and the folder of 10 bytes
        // fall below it.
        f->rangeEdit(CFindVolumeFrame::kSizeMin)->setText(QStringLiteral("10 Mo"));
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(VolumeRun::names(f), QStringList({QStringLiteral("Cle usb")}));
        QCOMPARE(f->criteria().sizeMinMB, uint32_t(10));  // the leading digits
        // Simple mode: the range stays in the form but is not tested.
        f->simpleButton()->setChecked(true);
        // With the range ignored, all three volumes come back although the edit still holds "10
        // Mo".
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(f->results().size(), size_t(3));

        QHeaderView* header = f->resultPane()->volumeList()->header();
        // The click lands 10 pixels inside the section, away from its edges, so it sorts rather
        // than resizes.
        auto clickHeader = [&](int c) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(c) + 10, header->height() / 2));
        };
        // The first click sorts by size ascending, so the 61M stick comes last; the second click
        // reverses it.
        clickHeader(VolumeResultList::kSize);
        QCOMPARE(header->sortIndicatorSection(), int(VolumeResultList::kSize));
        QCOMPARE(VolumeRun::names(f).back(), QStringLiteral("Cle usb"));
        clickHeader(VolumeResultList::kSize);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(VolumeRun::names(f).front(), QStringLiteral("Cle usb"));

        CResultPane* pane = f->resultPane();
        // The filter keeps only the small stick; showAll then brings back all three rows without a
        // new search.
        QTest::keyClicks(pane->filterEdit(), QStringLiteral("PET"));
        QTest::mouseClick(pane->refineButton(), Qt::LeftButton);
        QCOMPARE(VolumeRun::names(f), QStringList({QStringLiteral("Petite")}));
        QCOMPARE(pane->statusLabel()->text(), QStringLiteral("1 élément(s) trouvé(s)."));
        QTest::mouseClick(pane->showAllButton(), Qt::LeftButton);
        QCOMPARE(f->results().rowCount(), size_t(3));
    }

    void saveLoadAndInitialise() {
        VolumeRun run;
        CFindVolumeFrame* f = run.shell->openVolumeSearchWindow();
        f->advancedButton()->setChecked(true);
        // The kind box excludes the scanned folder, and category entry 1 keeps both sticks, so two
        // rows are found.
        f->kindBox(3)->setChecked(true);
        f->categoryList()->setCurrentIndex(1);  // the volumes without category
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(f->results().size(), size_t(2));
        // After a search the category text is the entry's: the catalog root path.
        QCOMPARE(f->criteria().categoryPath, run.app().catalog().root().string());
        QString answer;
        QStringList asked;
        // Stands in for the file chooser: records the suggested name and filter of each request
        // and returns the path in answer, so no dialog opens.
        f->chooseFile = [&](bool, const QString&, const QString& name, const QString& filter) {
            asked << name + QStringLiteral(" | ") + filter;
            return answer;
        };
        const fs::path saved = run.dir.path() / "v.ovv";
        answer = QString::fromStdString(saved.string());
        f->run(cmd::kSaveSearch);
        QCOMPARE(asked.back(),
                 QStringLiteral("Recherche de volumes.ovv | Recherches de volumes (*.ovv)"));
        const fs::path text = run.dir.path() / "v.txt";
        answer = QString::fromStdString(text.string());
        f->run(cmd::kExportResult);
        QCOMPARE(asked.back(),
                 QStringLiteral("Résultat de recherche.txt | Fichiers texte (*.txt)"));
        std::ifstream in(text, std::ios::binary);
        const std::string lines{std::istreambuf_iterator<char>(in), {}};
        // One line per row, tab separated and ending in CRLF: name, size, free, used, label; the
        // stick's used 60M is (64 000 000 − 1 000 000) / 1 048 576 = 60.08.
        QCOMPARE(lines, std::string("Cle usb\t61M\t0M\t60M\tCLE USB\r\n"
                                    "Petite\t2M\t1M\t1M\tPETITE\r\n"));

        // Initialise clears every kind box and the category but leaves the advanced mode on; with
        // no criteria left the search finds all three volumes.
        QTest::mouseClick(f->initialiseButton(), Qt::LeftButton);
        for (int i = 0; i < 5; ++i) QVERIFY(!f->kindBox(i)->isChecked());
        QCOMPARE(f->categoryList()->currentIndex(), 0);
        QVERIFY(f->advancedButton()->isChecked());
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(f->results().size(), size_t(3));

        answer = QString::fromStdString(saved.string());
        // Loading restores the saved criteria and searches again: two rows, box 3 checked,
        // category 1, and no error reported.
        f->run(cmd::kLoadSearch);
        QCOMPARE(f->results().size(), size_t(2));
        QVERIFY(f->kindBox(3)->isChecked());
        QCOMPARE(f->categoryList()->currentIndex(), 1);
        QVERIFY(run.prompt.errors.empty());

        // Cut short: refused, nothing changed.
        std::ifstream again(saved, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(again), {}};
        const fs::path bad = run.dir.path() / "bad.ovv";
        // The file saved above, less its last three bytes, must be refused.
        std::ofstream(bad, std::ios::binary) << bytes.substr(0, bytes.size() - 3);
        answer = QString::fromStdString(bad.string());
        // The form is reset first so that a load which changed anything would leave box 3 checked;
        // the refused load reports one error and changes nothing.
        QTest::mouseClick(f->initialiseButton(), Qt::LeftButton);
        f->run(cmd::kLoadSearch);
        QCOMPARE(run.prompt.errors.size(), size_t(1));
        QVERIFY(!f->kindBox(3)->isChecked());
    }

    void thePlacementIsKeptOnClose() {
        VolumeRun run;
        CFindVolumeFrame* f = run.shell->openVolumeSearchWindow();
        // Closing must store this position in the settings, and the next window must open at the
        // same point.
        f->setGeometry(QRect(QPoint(50, 40), f->size()));
        f->run(cmd::kCloseResult);
        QCOMPARE(run.app().settings().findVolumePos.left, 50);
        // Polled until no search window remains, then a new one is opened and its position
        // compared.
        QTRY_VERIFY(!run.window());
        QCOMPARE(run.shell->openVolumeSearchWindow()->geometry().topLeft(), QPoint(50, 40));
    }
};

QTEST_MAIN(FindVolumeWindowTest)
#include "find_volume_window_test.moc"
