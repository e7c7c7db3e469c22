// The picture search window over a whole program run: pictures painted by ImageMagick in
// scanned folders, stores written as the picture pass writes them, a picture window open
// beside the search as the user has it.
#include <QMenu>
#include <QStatusBar>
#include <QtTest>

#include "picture_windows/picture_commands.h"
#include "picture_windows/ui/find_picture_frame.h"
#include "picture_windows/ui/picture_run.h"
#include "resources/commands.h"
#include "search/saved_picture_search.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

// Five pictures of five formats, two of them in a sub-folder.
struct SearchRun : test::PictureRun {
    // Volume id returned by `volume()`; every `key()` lookup in the tests pairs it with a picture
    // or folder name.
    int32_t id = 0;
    // Picture window opened beside the search. The scope tests expect the search window to report
    // this one as its picture window.
    CPictureFrame* pictures = nullptr;

    // Scans a "photos" volume of five pictures given as name and size, so a.png is 40 wide and
    // d.jpg 50 wide; the width tests depend on that. It then opens a picture window and waits
    // until it is active, before any search window exists.
    SearchRun() {
        id = volume("photos", {{"a.png", "40x30"},
                               {"b.bmp", "30x30"},
                               {"c.gif", "20x40"},
                               {"sous/d.jpg", "50x20"},
                               {"sous/e.tif", "25x25"}});
        pictures = open();
        QVERIFY(QTest::qWaitForWindowActive(pictures));
    }
    // Checks Advanced before returning, so the window shows all six tabs; Simple leaves only one.
    // The shell hands back the already open window if there is one.
    CFindPictureFrame* search() {
        CFindPictureFrame* w = shell->openPictureSearchWindow();
        w->advancedButton()->setChecked(true);
        return w;
    }
    // Turns a 1-based list position into a point inside its visible cell. It subtracts 1 and the
    // grid's top index, then takes column i % columns and row i / columns. With 4 columns and top
    // index 0, p = 6 gives i = 5, column 1, row 1. The point sits 3 pixels up and left of the
    // cell's exact centre.
    QPoint centre(CPictureView* view, int32_t p) {
        const PictureGrid& g = view->grid();
        const int32_t i = p - 1 - g.topIndex();
        const auto [x, y] = g.cellOrigin(i % g.columns(), i / g.columns());
        return QPoint(x, y) + QPoint(g.cell().width / 2 - 3, g.cell().height / 2 - 3);
    }
    // Sends the click to the viewport, where a scroll view receives its mouse events, not to the
    // view widget.
    void click(CPictureView* view, int32_t p, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, m, centre(view, p));
    }
    // Item keys of the results in the order the results view holds them.
    std::vector<int32_t> resultKeys(const CFindPictureFrame* w) {
        std::vector<int32_t> out;
        for (const FoundPicture& f : w->view()->results()) out.push_back(f.itemKey);
        return out;
    }
    // The keys of pictures by name, in the volume file's order as the search finds them.
    std::vector<int32_t> keys(std::initializer_list<const char*> names) {
        // Sorts the keys so the comparison with `resultKeys` does not depend on the order the
        // names are written in.
        std::vector<int32_t> out;
        for (const char* n : names) out.push_back(key(id, n));
        std::sort(out.begin(), out.end());
        return out;
    }
};

// Returns the first search window among the application's windows, or null. The tests use it to
// see that a closed window is really gone, and that Ctrl+F created one.
CFindPictureFrame* searchWindow(Application& app) {
    for (AppWindow* a : app.windows())
        if (auto* f = dynamic_cast<CFindPictureFrame*>(a)) return f;
    return nullptr;
}

}  // namespace

class FindPictureFrameTest : public QObject {
    Q_OBJECT

  private slots:
    // Without results the window stays at its form size and refuses a larger size. Once results
    // exist it grows to show them, and may be enlarged but not shrunk below the form's width and
    // the height it reached.
    void formKeepsItsSizeUntilResultsThenGrowsWithAMinimum() {
        SearchRun run;
        CFindPictureFrame* w = run.search();
        QCOMPARE(w->windowTitle(), QStringLiteral("Recherche d'images..."));
        QStringList titles;
        for (int i = 0; i < w->tabs()->count(); ++i) titles << w->tabs()->tabText(i);
        QCOMPARE(titles, (QStringList{"Nom et emplacement", "Type", "Avancé", "Taille et dates",
                                      "Commentaires", "Marques"}));
        w->simpleButton()->setChecked(true);
        QCOMPARE(w->tabs()->count(), 1);
        w->advancedButton()->setChecked(true);
        QCOMPARE(w->tabs()->count(), 6);
        // No results: a sizing drag changes nothing, and print and save are greyed.
        const QSize form = w->size();
        QCOMPARE(form, w->formSize());
        w->resize(form + QSize(200, 200));
        QCOMPARE(w->size(), form);
        QVERIFY(!w->command(cmd::kPrintResult)->isEnabled());
        QVERIFY(!w->command(cmd::kSaveSearch)->isEnabled());
        QVERIFY(!w->command(cmd::kExportResult));
        QVERIFY(w->command(cmd::kLoadSearch)->isEnabled());

        // A search that finds nothing keeps the form alone.
        w->patternEdit()->setText(QStringLiteral("introuvable"));
        // "introuvable" matches none of the five names, so no results pane is added and the size
        // stays the form's.
        w->search();
        QVERIFY(!w->hasResultsPane());
        QCOMPARE(w->size(), form);

        // An empty pattern matches every picture, so all five are found and the pane appears.
        w->patternEdit()->clear();
        w->search();
        QVERIFY(w->hasResultsPane());
        QCOMPARE(w->statusText(), QStringLiteral("5 élément(s) trouvé(s)."));
        QCOMPARE(w->statusBar()->height(), 20);
        QVERIFY(w->height() > form.height());
        QVERIFY(w->command(cmd::kPrintResult)->isEnabled());
        QVERIFY(w->command(cmd::kSaveSearch)->isEnabled());
        // The results grid: size 2 with infos, never proportional.
        QCOMPARE(w->view()->sizeIndex(), 2);
        QVERIFY(w->view()->showInfos());
        QVERIFY(!w->view()->proportional());
        // Now it may grow, and not shrink below the form with its results.
        const QSize grown = w->size();
        w->resize(grown + QSize(120, 80));
        QCOMPARE(w->size(), grown + QSize(120, 80));
        // Asking for 100 × 100 is clamped to the minimum size, whose height is the grown one.
        w->resize(100, 100);
        QCOMPARE(w->size(), w->minimumSize());
        QCOMPARE(w->minimumSize(), QSize(form.width(), grown.height()));
    }

    // Format boxes turn into a criterion with `anyFormat` set. A width bound takes the number out
    // of "35 pixels", and only a.png (40) and d.jpg (50) reach 35; b.bmp (30), c.gif (20) and
    // e.tif (25) do not. `initialise` clears the boxes between the two searches.
    void formTurnsIntoPictureCriteria() {
        SearchRun run;
        CFindPictureFrame* w = run.search();
        w->formatBox(kBoxTiff)->setChecked(true);
        w->formatBox(kBoxGif)->setChecked(true);
        w->search();
        QCOMPARE(run.resultKeys(w), run.keys({"c.gif", "e.tif"}));
        QCOMPARE(int(w->criteria().anyFormat), 1);
        // A width bound tests the picture records: only the wide ones.
        w->initialise();
        QVERIFY(!w->formatBox(kBoxTiff)->isChecked());
        w->boundEdit(CFindPictureFrame::kWidthMin)->setText(QStringLiteral("35 pixels"));
        w->search();
        QCOMPARE(run.resultKeys(w), run.keys({"a.png", "d.jpg"}));
        QCOMPARE(w->criteria().widthMin, 35);
        QCOMPARE(int(w->criteria().anyFormat), 0);
        // The criteria are kept in the settings and come back in a new window.
        w->close();
        // Runs the posted deferred deletions so the closed window is really destroyed and its
        // criteria written to the settings. Without that, the next `search()` could get the old
        // window back.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!searchWindow(run.app()));
        CFindPictureFrame* again = run.search();
        // The bound comes back as the bare number, without the " pixels" text that was typed.
        QCOMPARE(again->boundEdit(CFindPictureFrame::kWidthMin)->text(), QStringLiteral("35"));
    }

    // The picture window's tree choice gives the search its scope. No current item disables the
    // box. A volume or folder names the box with its capitalised name. Searching within "Sous"
    // finds only d.jpg and e.tif and records the folder's key as the start item. Checking the box
    // disables the category list.
    void selectedElementOfThePictureTreeIsTheScope() {
        SearchRun run;
        CPictureVolumeView* tree = run.pictures->volumeTree();
        CFindPictureFrame* w = run.search();
        QCOMPARE(w->pictureWindow(), run.pictures);
        // Nothing chosen (as a category): nothing to search in.
        tree->setCurrentItem(nullptr);
        w->refreshSelection();
        QVERIFY(!w->selectionBox()->isEnabled());
        tree->setCurrentItem(tree->volumeItem(run.id));
        w->refreshSelection();
        QVERIFY(w->selectionBox()->isEnabled());
        QCOMPARE(w->selectionBox()->text(), QStringLiteral("Photos"));
        tree->setCurrentItem(run.scanned(run.pictures, run.id, "sous"));
        w->refreshSelection();
        QCOMPARE(w->selectionBox()->text(), QStringLiteral("Sous"));
        w->selectionBox()->setChecked(true);
        QVERIFY(!w->categoryList()->isEnabled());
        w->search();
        QCOMPARE(run.resultKeys(w), run.keys({"d.jpg", "e.tif"}));
        QCOMPARE(w->criteria().startItemKey, run.key(run.id, "sous"));
    }

    // The volume is chosen before the search window opens. `positionOf` gives the 1-based position
    // that `click` expects, and it must be positive for a found picture.
    void clickedResultIsSelectedInThePictureWindow() {
        SearchRun run;
        CPictureVolumeView* tree = run.pictures->volumeTree();
        tree->setCurrentItem(tree->volumeItem(run.id));
        CFindPictureFrame* w = run.search();
        w->search();
        const int32_t d = run.key(run.id, "d.jpg");
        const int32_t position = w->view()->list().positionOf(d);
        QVERIFY(position > 0);
        run.click(w->view(), position);
        // The picture window shows the result's folder and selects its cell there.
        QCOMPARE(tree->choice().kind, CPictureVolumeView::kFolderItem);
        QCOMPARE(tree->choice().itemKey, run.key(run.id, "sous"));
        const auto current = run.pictures->grid()->currentPicture();
        QVERIFY(current.has_value());
        QCOMPARE(current->itemKey, d);
        QCOMPARE(run.pictures->grid()->grid().selectedPositions().size(), size_t(1));
        // The browser went to the item too.
        QCOMPARE(run.currentPair(), (ItemPair{run.id, d}));
    }

    // Positions 2 and 4 are selected, the second with Ctrl so that it adds to the first. Delete
    // asks the prompt and leaves the results at positions 1, 3 and 5. The pictures also leave the
    // volume's store, which shows in the picture tree's label.
    void deletingTwoOfFiveLeavesThree() {
        SearchRun run;
        CFindPictureFrame* w = run.search();
        w->search();
        QCOMPARE(w->statusText(), QStringLiteral("5 élément(s) trouvé(s)."));
        run.click(w->view(), 2);
        run.click(w->view(), 4, Qt::ControlModifier);
        const std::vector<int32_t> before = run.resultKeys(w);
        w->view()->setFocus();
        QTest::keyClick(w->view(), Qt::Key_Delete);
        QCOMPARE(run.prompt.asked.back(), std::string(kRemoveSelectionText));
        QCOMPARE(w->view()->list().count(), 3);
        QCOMPARE(w->statusText(), QStringLiteral("3 élément(s) trouvé(s)."));
        QCOMPARE(run.resultKeys(w), (std::vector<int32_t>{before[0], before[2], before[4]}));
        // They left the store: the picture window's label counts three.
        QCOMPARE(run.pictures->volumeTree()->volumeItem(run.id)->text(0),
                 QStringLiteral("Photos - 3 images"));
    }

    // A context menu in the results view needs a selected result. An unselected view shows none,
    // and Ctrl+A's selection is enough even though it sets no range.
    void contextMenuOpensOnceAResultIsSelected() {
        SearchRun run;
        CFindPictureFrame* w = run.search();
        w->search();
        bool shown = false;
        const auto rightClick = [&] {
            shown = false;
            // The timer is armed before the event is sent, so it fires while any menu the event
            // opens is shown. It notes the menu and closes it so the test can go on.
            QTimer::singleShot(50, [&] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    shown = true;
                    menu->close();
                }
            });
            QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(5, 5),
                                    w->view()->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(w->view(), &event);
        };
        rightClick();
        QVERIFY(!shown);
        // Ctrl+A sets no range: the picture window's grid would not open its menu.
        w->view()->setFocus();
        QTest::keyClick(w->view(), Qt::Key_A, Qt::ControlModifier);
        QVERIFY(!w->view()->grid().hasRange());
        rightClick();
        QVERIFY(shown);
    }

    // Saving keeps both criteria and results. Loading brings back the PNG and BMP choice with its
    // two results, even after a fresh search found all five.
    void savedSearchComesBackAndADamagedOneIsRefused() {
        SearchRun run;
        CFindPictureFrame* w = run.search();
        w->formatBox(kBoxPng)->setChecked(true);
        w->formatBox(kBoxBmp)->setChecked(true);
        w->search();
        const fs::path file = run.dir.path() / "images.ovi";
        QVERIFY(w->saveSearch(file));
        const std::vector<int32_t> saved = run.resultKeys(w);

        w->initialise();
        w->search();
        QCOMPARE(w->view()->list().count(), 5);
        QVERIFY(w->loadSearch(file));
        QCOMPARE(run.resultKeys(w), saved);
        QVERIFY(w->formatBox(kBoxPng)->isChecked());
        QCOMPARE(w->statusText(), QStringLiteral("2 élément(s) trouvé(s)."));

        // Cut inside the results: the criteria are taken, the list stays as it was.
        std::vector<uint8_t> bytes = test::readFile(file);
        // Dropping the last 5 bytes cuts the results part. Loading then fails with one error
        // shown, yet the PNG box comes back checked and the previous results stay.
        bytes.resize(bytes.size() - 5);
        const fs::path cut = run.dir.path() / "coupe.ovi";
        test::writeFile(cut, bytes);
        w->initialise();
        QVERIFY(!w->loadSearch(cut));
        QCOMPARE(run.prompt.errors.size(), size_t(1));
        QVERIFY(w->formatBox(kBoxPng)->isChecked());
        QCOMPARE(run.resultKeys(w), saved);
        // Through the menu, with the dialog's proposed name.
        QString proposed;
        // Replaces the file dialog and returns an empty name, so nothing is loaded; only the
        // proposed file name is kept for the check.
        w->chooseFile = [&](bool, const QString&, const QString& name, const QString&) {
            proposed = name;
            return QString();
        };
        w->run(cmd::kLoadSearch);
        QCOMPARE(proposed, QStringLiteral("Résultat de recherche.ovi"));
    }

    // Criteria written to the settings are taken up when the start message arrives. The form shows
    // them and the search runs. `QTRY_COMPARE` waits because the search may finish after `receive`
    // returns.
    void startMessageSearchesWithTheCriteriaGiven() {
        SearchRun run;
        CFindPictureFrame* w = run.search();
        PictureSearchCriteria c;
        c.namePattern = PString("e.tif");
        c.nameMode = kNameEquals;
        run.app().settings().searchPicture = toSettings(c);
        w->receive({kStartPictureSearch, 0, 0, {}, {}});
        QTRY_COMPARE(w->view()->list().count(), 1);
        QCOMPARE(w->patternEdit()->text(), QStringLiteral("e.tif"));
        QCOMPARE(run.resultKeys(w), std::vector<int32_t>{run.key(run.id, "e.tif")});
    }

    void ctrlFOpensTheOneWindowAndItsPlaceIsKept() {
        SearchRun run;
        run.pictures->grid()->setFocus();
        // Ctrl+F in the picture window's grid opens the search window, which may appear only after
        // the event loop runs, hence the wait.
        QTest::keyClick(run.pictures->grid(), Qt::Key_F, Qt::ControlModifier);
        QTRY_VERIFY(searchWindow(run.app()) != nullptr);
        CFindPictureFrame* w = searchWindow(run.app());
        QCOMPARE(w->pictureWindow(), run.pictures);
        // The menu command brings the same window forward.
        run.pictures->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(run.pictures));
        // The Find command, run from the active picture window, must bring forward the one
        // existing window rather than open a second.
        run.pictures->run(cmd::kFindPictures);
        QCOMPARE(run.shell->openPictureSearchWindow(), w);
        int count = 0;
        for (AppWindow* a : run.app().windows())
            if (dynamic_cast<CFindPictureFrame*>(a)) ++count;
        QCOMPARE(count, 1);

        // The top-left corner is stored in the settings on close, after the deferred deletion, and
        // a new window opens at it.
        w->move(70, 90);
        const QPoint corner = w->geometry().topLeft();
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(run.app().settings().findPicturePos.left, corner.x());
        QCOMPARE(run.app().settings().findPicturePos.top, corner.y());
        QCOMPARE(run.shell->openPictureSearchWindow()->geometry().topLeft(), corner);
    }
};

QTEST_MAIN(FindPictureFrameTest)
#include "find_picture_frame_test.moc"
