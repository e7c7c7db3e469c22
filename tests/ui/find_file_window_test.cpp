// The file search window on the offscreen platform: opened from the browser, a search on
// scanned folders, the rows and what a click on them does, sorting, filtering, export,
// saving and loading, and the wait of automatic scans.
#include <QHeaderView>
#include <QtTest>
#include <fstream>
#include <iterator>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "resources/commands.h"
#include "search/ui/find_file_frame.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// Scans one "docs" volume with three .txt files, one of them in "sub", and one 10-byte
// "other.dat". That file is the smallest, so it leads an ascending size sort. volume stays 0 when
// the scan fails.
struct SearchRun : WindowRun {
    int32_t volume = 0;
    SearchRun() {
        volume = scan(
            "docs",
            {{"alpha.txt", 100}, {"beta.txt", 3000}, {"sub/gamma.txt", 5000}, {"other.dat", 10}});
    }
    // Returns the last find window among the application's windows, or null when none is open;
    // after a close it becomes null only once the window is really gone.
    CFindFileFrame* findWindow() {
        CFindFileFrame* found = nullptr;
        for (AppWindow* w : app().windows())
            if (auto* f = dynamic_cast<CFindFileFrame*>(w)) found = f;
        return found;
    }
    // Counts find windows, to prove that a second Ctrl+F brings the same window forward instead of
    // opening another.
    int findWindowCount() {
        int n = 0;
        for (AppWindow* w : app().windows()) n += dynamic_cast<CFindFileFrame*>(w) != nullptr;
        return n;
    }
    // openFindWindow returns the already open window when there is one; the export test relies on
    // this when it searches again and then reads the same f. The search finishes inside the click,
    // since callers read results right away.
    CFindFileFrame* searchFor(const QString& pattern) {
        CFindFileFrame* f = shell->openFindWindow();
        f->patternEdit()->setText(pattern);
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        return f;
    }
    // Reads the display text from the list's model, that is, what the user sees, such as "2K" or
    // "Docs", rather than the fields of FoundItem.
    static QString cell(CFindFileFrame* f, int row, int column) {
        auto* model = f->resultPane()->listControl()->model();
        return model->data(model->index(row, column)).toString();
    }
    // Walks the rows that results() reports, which after refining are only the matching ones.
    static QStringList names(CFindFileFrame* f) {
        QStringList out;
        for (int r = 0; r < int(f->results().rowCount()); ++r) out << cell(f, r, kColumnName);
        return out;
    }
};

// Reads in binary so that CR LF line ends reach the checks unchanged.
std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

class FindFileWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void ctrlFOpensOneWindowAndASearchFillsTheList() {
        SearchRun run;
        QVERIFY(run.volume);
        run.walkToFirstFile();
        // The key goes to whichever widget has focus after walkToFirstFile, so the shortcut must
        // work from anywhere in the browser.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(run.findWindow());
        CFindFileFrame* f = run.findWindow();
        QCOMPARE(f->windowTitle(), QStringLiteral("Recherche de fichiers..."));
        // The element the browser shows: a file there offers its folder (here the volume).
        QVERIFY(f->selectionBox()->isEnabled());
        QVERIFY(!f->selectionBox()->text().isEmpty());
        // Ctrl+F again, from the browser: the same window comes forward.
        run.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(run.frame));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(f->isActiveWindow());
        QCOMPARE(run.findWindowCount(), 1);

        const int before = f->height();
        QVERIFY(!f->resultPane()->isVisible());
        f->patternEdit()->setText(QStringLiteral(".txt"));
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        // ".txt" matches the three text files and leaves out other.dat. Rows are ordered by name
        // and show capitalised names, such as "Alpha.txt" for alpha.txt.
        QCOMPARE(f->results().rowCount(), size_t(3));
        // Name order, and the texts of each column.
        QCOMPARE(SearchRun::names(f),
                 QStringList({QStringLiteral("Alpha.txt"), QStringLiteral("Beta.txt"),
                              QStringLiteral("Gamma.txt")}));
        // Row 1 is beta.txt: 3000 bytes are shown as "2K", and the volume scanned as "docs" is
        // shown as "Docs".
        QCOMPARE(SearchRun::cell(f, 1, kColumnSize), QStringLiteral("2K"));
        QCOMPARE(SearchRun::cell(f, 1, kColumnType), QStringLiteral("Fichier TXT"));
        QVERIFY(!SearchRun::cell(f, 1, kColumnModified).isEmpty());
        QCOMPARE(SearchRun::cell(f, 1, kColumnVolume), QStringLiteral("Docs"));
        QCOMPARE(f->resultPane()->statusLabel()->text(), QStringLiteral("3 élément(s) trouvé(s)."));
        // The first search shows the list under the form.
        QVERIFY(f->resultPane()->isVisible());
        // The list is hidden until the first search, and showing it makes the window at least 200
        // pixels taller.
        QVERIFY(f->height() >= before + 200);
        QVERIFY(f->command(cmd::kSaveSearch)->isEnabled());
        QVERIFY(f->command(cmd::kExportResult)->isEnabled());
        QVERIFY(f->command(cmd::kPrintResult)->isEnabled());
        // The criteria kept for the next window say what the lists showed.
        QCOMPARE(run.app().settings().searchFile.category.text,
                 toStoredText("*** Toutes les catégories"));
    }

    void aRowClickMovesTheBrowserThere() {
        SearchRun run;
        CFindFileFrame* f = run.searchFor(QStringLiteral("gamma"));
        QCOMPARE(f->results().rowCount(), size_t(1));
        CItemResultList* list = f->resultPane()->listControl();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(0).center());
        const FoundItem& item = f->results().row(0);
        // Clicking the row's centre selects the found item in the browser, at that volume and item
        // key; the browser's name keeps the file's own case, "gamma.txt".
        QCOMPARE(run.currentPair(), ItemPair(int32_t(item.volumeId()), item.itemKey()));
        QCOMPARE(run.currentName(), std::string("gamma.txt"));
    }

    void headersSortAndReverseTheFilterKeepsMatchingNames() {
        SearchRun run;
        // An empty pattern returns all four files.
        CFindFileFrame* f = run.searchFor(QString());
        CItemResultList* list = f->resultPane()->listControl();
        QHeaderView* header = list->header();
        auto clickHeader = [&](int column) {
            QTest::mouseClick(
                header->viewport(), Qt::LeftButton, {},
                QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
        };
        clickHeader(kColumnSize);
        QCOMPARE(header->sortIndicatorSection(), int(kColumnSize));
        QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
        // Taken before filtering, while every row is still present.
        const int last = int(f->results().rowCount()) - 1;
        QCOMPARE(SearchRun::cell(f, 0, kColumnName), QStringLiteral("Other.dat"));
        clickHeader(kColumnSize);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(SearchRun::cell(f, last, kColumnName), QStringLiteral("Other.dat"));

        CResultPane* pane = f->resultPane();
        QVERIFY(!pane->refineButton()->isEnabled());
        QVERIFY(!pane->showAllButton()->isEnabled());
        const size_t all = f->results().rowCount();
        // Refine and show-all stay disabled until there is filter text, and until a filter is in
        // use, respectively. "TA" becomes "ta", and only "beta.txt" contains it: "alpha.txt",
        // "gamma.txt" and "other.dat" do not.
        QTest::keyClicks(pane->filterEdit(), QStringLiteral("TA"));
        QVERIFY(pane->refineButton()->isEnabled());
        QTest::mouseClick(pane->refineButton(), Qt::LeftButton);
        // Typed in capitals, compared in lower case.
        QCOMPARE(SearchRun::names(f), QStringList({QStringLiteral("Beta.txt")}));
        QCOMPARE(pane->statusLabel()->text(), QStringLiteral("1 élément(s) trouvé(s)."));
        QVERIFY(pane->showAllButton()->isEnabled());
        // Showing all brings back every row, empties the filter box and disables the button again.
        QTest::mouseClick(pane->showAllButton(), Qt::LeftButton);
        QCOMPARE(f->results().rowCount(), all);
        QVERIFY(pane->filterEdit()->text().isEmpty());
        QVERIFY(!pane->showAllButton()->isEnabled());
    }

    void exportSaveAndLoadGoThroughTheWindow() {
        SearchRun run;
        CFindFileFrame* f = run.searchFor(QStringLiteral(".txt"));
        QString answer;
        QStringList asked;
        // Replaces the file chooser: it records the suggested name and filter of each call and
        // returns answer, which the test sets before each command.
        f->chooseFile = [&](bool, const QString&, const QString& name, const QString& filter) {
            asked << name + QStringLiteral(" | ") + filter;
            return answer;
        };
        // Export of a filtered list: one line per row shown, stored bytes and CR LF.
        f->resultPane()->listControl()->setFilter(QStringLiteral("beta"));
        answer = QString::fromStdString((run.dir.path() / "out.txt").string());
        f->run(cmd::kExportResult);
        const std::vector<uint8_t> text = readAll(run.dir.path() / "out.txt");
        const std::string line(text.begin(), text.end());
        QVERIFY2(line.rfind("Beta.txt\t", 0) == 0, line.c_str());
        QCOMPARE(std::count(line.begin(), line.end(), '\n'), 1);
        QVERIFY(line.size() > 2 && line.substr(line.size() - 2) == "\r\n");
        f->resultPane()->listControl()->setFilter({});

        // Saved without a comment: H = 554; all three results in the file.
        answer = QString::fromStdString((run.dir.path() / "s.ovf").string());
        f->run(cmd::kSaveSearch);
        const std::vector<uint8_t> bytes = readAll(run.dir.path() / "s.ovf");
        QVERIFY(bytes.size() > 560);
        // The file must be longer than 560 bytes, and its first two bytes, read little-endian,
        // must be 554.
        QCOMPARE(loadLE16(bytes.data()), uint16_t(554));
        QCOMPARE(asked.front(),
                 QStringLiteral("Résultat de recherche.txt | Fichiers texte (*.txt)"));
        QCOMPARE(asked.back(),
                 QStringLiteral("Résultat de recherche.ovf | Résultats de recherche (*.ovf)"));

        // Another search, then the saved one again: its criteria and its rows.
        run.searchFor(QStringLiteral("gamma"));
        f->commentEdit()->setPlainText(QStringLiteral("un commentaire"));
        QCOMPARE(f->results().rowCount(), size_t(1));
        f->run(cmd::kLoadSearch);
        QCOMPARE(f->results().rowCount(), size_t(3));
        QCOMPARE(f->patternEdit()->text(), QStringLiteral(".txt"));
        QVERIFY(f->commentEdit()->toPlainText().isEmpty());  // H = 554: no comment criterion
        QVERIFY(run.prompt.errors.empty());

        // A damaged file (cut short, or a count past its end) changes nothing and says so.
        run.searchFor(QStringLiteral("gamma"));
        // Two damaged copies are tried: the full file without its last 3 bytes, and its first 600
        // bytes only. Errors are cleared before each load, so exactly one error must come from
        // each, while the "gamma" search stays in place.
        for (size_t cut : {bytes.size() - 3, size_t(600)}) {
            const fs::path bad = run.dir.path() / "bad.ovf";
            std::ofstream(bad, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(cut));
            answer = QString::fromStdString(bad.string());
            run.prompt.errors.clear();
            f->run(cmd::kLoadSearch);
            QCOMPARE(f->results().rowCount(), size_t(1));
            QCOMPARE(f->patternEdit()->text(), QStringLiteral("gamma"));
            QCOMPARE(run.prompt.errors.size(), size_t(1));
        }
    }

    // Switching between simple (1 tab) and advanced (4 tabs) clears no field. Initialise then
    // empties the fields, the comment, "files only", the category and the results, and disables
    // saving, but it keeps the simple or advanced mode, the name mode and the case box.
    void initialiseClearsTheFieldsAndKeepsTheModes() {
        SearchRun run;
        CFindFileFrame* f = run.searchFor(QStringLiteral("alpha"));
        f->simpleButton()->setChecked(true);
        QCOMPARE(f->tabs()->count(), 1);
        f->advancedButton()->setChecked(true);
        QCOMPARE(f->tabs()->count(), 4);
        QCOMPARE(f->patternEdit()->text(), QStringLiteral("alpha"));  // no field cleared
        f->modeList()->setCurrentIndex(kNameStartsWith);
        f->ignoreCaseBox()->setChecked(true);
        f->typeEdit()->setText(QStringLiteral("TXT"));
        f->filesOnlyBox()->setChecked(true);
        f->sizeMinEdit()->setText(QStringLiteral("1"));
        f->dateEdit(0)->setText(QStringLiteral("15/06/99"));
        f->commentEdit()->setPlainText(QStringLiteral("x"));
        f->categoryList()->setCurrentIndex(1);
        f->simpleButton()->setChecked(true);

        QTest::mouseClick(f->initialiseButton(), Qt::LeftButton);
        for (QLineEdit* e : {f->patternEdit(), f->typeEdit(), f->sizeMinEdit(), f->dateEdit(0)})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QVERIFY(f->commentEdit()->toPlainText().isEmpty());
        QVERIFY(!f->filesOnlyBox()->isChecked());
        QCOMPARE(f->categoryList()->currentIndex(), 0);
        QCOMPARE(f->results().rowCount(), size_t(0));
        QVERIFY(f->resultPane()->statusLabel()->text().isEmpty());
        QVERIFY(!f->command(cmd::kSaveSearch)->isEnabled());
        // What stays: simple or advanced, the name mode, the case box.
        QVERIFY(f->simpleButton()->isChecked());
        QCOMPARE(f->modeList()->currentIndex(), int(kNameStartsWith));
        QVERIFY(f->ignoreCaseBox()->isChecked());
    }

    void anAutomaticScanAskedDuringASearchWaitsForItsEnd() {
        SearchRun run;
        const fs::path stick = run.dir.path() / "stick";
        makeFile(stick / "musique" / "a.mp3", 100);
        // A fake removable drive mounted on the "stick" folder, so the automatic scan has a volume
        // to add.
        run.drives.list = {
            {"/dev/sdb1", stick.string(), "CLE USB", "ABCD-1234", {64000000, 1000000, 1000000}}};
        CFindFileFrame* f = run.shell->openFindWindow();
        const int32_t before = run.app().catalog().volumeCount();
        int32_t during = -1;
        bool searching = false;
        // The hook runs while the search is in progress, so the request reaches the main window at
        // the moment the application reports that it is searching.
        f->searchRunning = [&] {
            // As the automatic scanning thread asks the main window (drive D:, replace).
            AppMessage m;
            m.id = kAutoScanRequest;
            m.wParam = 1;
            m.lParam = 4;
            run.frame->receive(m);
            searching = run.app().searching();
            during = run.app().catalog().volumeCount();
        };
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QVERIFY(searching);
        QCOMPARE(during, before);
        // Carried out once the search is over, through the event loop.
        QCOMPARE(run.app().catalog().volumeCount(), before);
        QTRY_COMPARE(run.app().catalog().volumeCount(), before + 1);
    }

    void thePlacementIsKeptOnClose() {
        SearchRun run;
        CFindFileFrame* f = run.shell->openFindWindow();
        f->setGeometry(QRect(QPoint(40, 30), f->size()));
        // Closing writes the window's left and top into the settings at once, but the window
        // leaves the application's list only later, hence QTRY; the next window opens at the
        // stored point.
        f->run(cmd::kCloseResult);
        QCOMPARE(run.app().settings().findFilePos.left, 40);
        QCOMPARE(run.app().settings().findFilePos.top, 30);
        QTRY_VERIFY(!run.findWindow());
        CFindFileFrame* again = run.shell->openFindWindow();
        QCOMPARE(again->geometry().topLeft(), QPoint(40, 30));
    }
};

QTEST_MAIN(FindFileWindowTest)
#include "find_file_window_test.moc"
