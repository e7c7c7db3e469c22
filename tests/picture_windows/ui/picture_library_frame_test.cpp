// The picture library window over a whole program run: libraries written by the tests' own
// writer of the byte tables (make_library.py) and libraries filled by drops from the
// catalog's pictures (ImageMagick pictures scanned as volumes, their stores written as the
// picture pass writes them); the picture window's library and print commands; a library
// named on the command line.
#include <QComboBox>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QPrinter>
#include <QtTest>
#include <regex>

#include "picture_windows/ui/picture_frame.h"
#include "picture_windows/ui/picture_library_frame.h"
#include "pictures/store_support.h"
#include "resources/commands.h"
#include "ui/window_run.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

const std::string kConvert = fs::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";

// Reads the whole file as raw bytes so the tests can compare library headers and bodies exactly; a
// file that cannot be opened gives an empty vector, because the stream fails at once.
std::vector<uint8_t> bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Adds to WindowRun the helpers these tests share: picture volumes, written and empty libraries,
// and library windows, all created under the run's scratch directory dir.
struct LibraryRun : test::WindowRun {
    using test::WindowRun::WindowRun;

    // A folder volume of ImageMagick pictures with the store the picture pass would write.
    int32_t volume(const std::string& folder, const std::vector<std::string>& names) {
        // Each name becomes a 40x30 red-to-blue gradient made by convert. A nonzero exit stops the
        // whole run, so later comparisons never fail because a picture is missing.
        for (const std::string& name : names) {
            const fs::path file = dir.path() / folder / name;
            fs::create_directories(file.parent_path());
            if (test::runProgram({kConvert, "-size", "40x30", "gradient:red-blue", file.string()},
                                 dir.path())
                    .status != 0)
                qFatal("convert failed");
        }
        // Only a kAdded outcome goes on; any other status stops the run. Each call therefore needs
        // a folder the catalog does not hold yet.
        const ScanOutcome out = frame->scanFolder(dir.path() / folder);
        if (out.status != ScanOutcome::kAdded) qFatal("no volume");
        // The store is written right after the scan, so drags of these pictures find the thumbnail
        // data the picture pass would have left.
        if (!test::writeStoreFor(app().catalog(), app().thumbnails(), out.volumeId))
            qFatal("no store");
        return out.volumeId;
    }
    // Walks the volume's items in order and returns the reader's cursor at the first item whose
    // decoded stored name equals name; 0 means no item matched.
    int32_t key(int32_t volume, const std::string& name) {
        auto reader = app().catalog().openVolume(volume);
        int32_t found = 0;
        forEachItem(*reader, [&](VolumeReader& r) {
            ItemInfo info;
            if (decodeItemInfo(r, info) && fromStoredText(info.name.view()) == name)
                found = r.cursor();
            // The callback answers true until a match is recorded, so the walk is asked to stop at
            // the first matching item.
            return found == 0;
        });
        return found;
    }
    // The libraries of the byte tables, written once per run; a copy to change.
    fs::path written(const std::string& name) {
        // The script runs only while the output folder is absent, so every written library of a
        // run comes from one run of the script.
        const fs::path out = dir.path() / "written";
        if (!fs::exists(out)) {
            // The script is looked up under picture_windows, next to the test data folder's
            // parent.
            const fs::path script =
                fs::path(ORVANEX_TEST_DATA).parent_path() / "picture_windows" / "make_library.py";
            if (test::runProgram({"python3", script.string(), out.string()}, dir.path()).status)
                qFatal("make_library.py failed");
        }
        // Each call copies name.lim from the script's folder to the top of the scratch directory,
        // overwriting any earlier copy. Tests change only the copy, and a second call gives back
        // the generated bytes.
        const fs::path copy = dir.path() / (name + ".lim");
        fs::copy_file(out / (name + ".lim"), copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    // Creates the file with zero length, or truncates it. Opening it in a library window is what
    // writes its header, as the first test checks.
    fs::path emptyFile(const std::string& name) {
        const fs::path p = dir.path() / name;
        std::ofstream(p).close();
        return p;
    }
    // Waits until the window is exposed, so later events, sizes and key clicks reach a shown
    // window; a window that is never shown stops the run.
    CPictureLibFrame* open(const fs::path& path) {
        CPictureLibFrame* w = shell->openLibraryWindow(path);
        if (!QTest::qWaitForWindowExposed(w)) qFatal("the library window is not shown");
        return w;
    }
    // Filters app().windows() with dynamic_cast and keeps that order; the tests use it mostly to
    // count windows of one kind.
    template <typename W>
    std::vector<W*> windowsOf() {
        std::vector<W*> out;
        for (AppWindow* w : app().windows())
            if (auto* one = dynamic_cast<W*>(w)) out.push_back(one);
        return out;
    }
};

// Moves the drag over the view and drops it there; whether the view took it.
bool dropOn(CPictureLibView* view, const QMimeData* data) {
    // The events go to the viewport at its centre and offer both copy and move, as a real drag
    // would.
    const QPoint at = view->viewport()->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton,
                          Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    // As in a real drag, no drop is sent after a refused move. The result is then false, and the
    // view never sees a drop.
    if (!move.isAccepted()) return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    return drop.isAccepted();
}

// Library positions run from 1 to count(); each name is decoded from the entry descriptor's stored
// text.
std::vector<std::string> entryNames(const PictureLibrary& lib) {
    std::vector<std::string> names;
    for (int32_t p = 1; p <= lib.count(); ++p)
        names.push_back(fromStoredText(lib.readEntry(p)->descriptor.name.view()));
    return names;
}

// A chooser with no dialog: it sets the printer to PDF output into file and returns true, so the
// print goes ahead with no user input.
PrinterChooser pdfInto(const fs::path& file) {
    return [file](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(file.string()));
        return true;
    };
}

// Keeps the page layout and reads the text from pdftotext's standard output, given as "-".
std::string pdfText(const fs::path& pdf, const fs::path& scratch) {
    return test::runProgram({"pdftotext", "-layout", pdf.string(), "-"}, scratch).out;
}

// Each search restarts one character after the last match, so overlapping matches count: "aa" in
// "aaa" counts 2.
int occurrences(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

}  // namespace

class PictureLibraryFrameTest : public QObject {
    Q_OBJECT

  private slots:
    // The settings 2 and 1 are expected in bytes 2 and 3 of the new header, as the size index and
    // the infos flag.
    void aNewFileGetsItsHeaderAndTheWindowItsLook() {
        LibraryRun run;
        run.app().settings().displayThumbnailSize = 2;
        run.app().settings().thumbnailInfos = 1;
        const fs::path path = run.emptyFile("neuve.lim");
        CPictureLibFrame* w = run.open(path);
        // Two fixed leading bytes, then the thumbnail size index 2 and the infos flag 1 taken from
        // the settings.
        QCOMPARE(bytesOf(path), (std::vector<uint8_t>{0x56, 0x34, 2, 1}));
        QCOMPARE(w->windowTitle(), QStringLiteral("Bibliothèque d'images - neuve.lim"));
        QCOMPARE(w->size(), QSize(500, 400));
        // A new library offers six sizes, and the current index matches the setting of 2.
        QCOMPARE(w->sizeBox()->count(), 6);
        QCOMPARE(w->sizeBox()->currentIndex(), 2);
        QVERIFY(w->view()->showInfos());
        QCOMPARE(w->view()->list().count(), 0);
        // With no entries, all three entry commands stay disabled.
        for (int id : {cmd::kPrintLibrary, cmd::kFindLibraryOriginal, cmd::kDeleteLibraryEntries})
            QVERIFY(!w->command(id)->isEnabled());
        // The window's choices go to the header.
        w->sizeBox()->activated(4);
        // Size index 4 and the toggle off rewrite bytes 2 and 3 at once: 2,1 becomes 4,0.
        w->run(cmd::kToggleLibraryInfos);
        QCOMPARE(bytesOf(path), (std::vector<uint8_t>{0x56, 0x34, 4, 0}));
        // The same file opened again is the same window.
        QCOMPARE(run.open(path), w);
        QCOMPARE(run.windowsOf<CPictureLibFrame>().size(), size_t(1));
    }

    void anOldLibraryOffersThreeSizesAndRefusesChanges() {
        LibraryRun run;
        const int32_t id = run.volume("photos", {"a.png"});
        // Both written old libraries must list their three entries, offer only three sizes, and
        // stay byte for byte the same after a refused drop and a refused delete.
        for (const char* name : {"old-be", "old-le"}) {
            const fs::path path = run.written(name);
            const std::vector<uint8_t> before = bytesOf(path);
            CPictureLibFrame* w = run.open(path);
            QCOMPARE(w->sizeBox()->count(), 3);
            QCOMPARE(w->sizeBox()->itemText(2), QStringLiteral("96 x 96 pixels"));
            QCOMPARE(w->view()->list().count(), 3);
            // A drop from a grid is refused with the old library's message.
            run.prompt.errors.clear();
            std::unique_ptr<QMimeData> data(pictureDragData({{id, run.key(id, "a.png")}}, 0));
            dropOn(w->view(), data.get());
            QCOMPARE(run.prompt.errors, std::vector<std::string>{kOldLibraryText});
            // Deleting is not offered, and the Delete key is refused the same way.
            w->view()->grid().select(1);
            w->updateCommands();
            QVERIFY(!w->command(cmd::kDeleteLibraryEntries)->isEnabled());
            QTest::keyClick(w->view(), Qt::Key_Delete);
            // The refused Delete key adds the second error; the first came from the refused drop.
            QCOMPARE(run.prompt.errors.size(), size_t(2));
            QCOMPARE(bytesOf(path), before);
            // Its size choice is still written.
            w->sizeBox()->activated(1);
            // Only the size byte follows the choice: byte 2 becomes index 1.
            QCOMPARE(bytesOf(path)[2], uint8_t(1));
            // Closed so the next pass opens its file in a new window.
            w->close();
        }
    }

    // The three pictures share one volume; only b and c are dragged.
    void picturesDragFromAGridAndEntriesBetweenLibraries() {
        LibraryRun run;
        const int32_t id = run.volume("photos", {"a.png", "b.png", "c.png"});
        CPictureLibFrame* first = run.open(run.emptyFile("a.lim"));
        std::unique_ptr<QMimeData> pictures(
            pictureDragData({{id, run.key(id, "b.png")}, {id, run.key(id, "c.png")}}, 0));
        // b and c become entries 1 and 2 in the order the drag lists them.
        QVERIFY(dropOn(first->view(), pictures.get()));
        QCOMPARE(entryNames(first->view()->library()),
                 (std::vector<std::string>{"b.png", "c.png"}));
        QCOMPARE(first->view()->list().count(), 2);
        // The new last entry alone is chosen.
        QCOMPARE(first->view()->selectedPositions(), std::vector<int32_t>{2});
        QCOMPARE(first->statusText(), QStringLiteral("2 image(s)"));
        // Nothing else is taken.
        QMimeData text;
        text.setText(QStringLiteral("a.png"));
        // Plain text is refused at the move stage, so no drop is sent at all.
        QVERIFY(!dropOn(first->view(), &text));

        // Entry 1 dragged to another library arrives byte for byte; the library it comes
        // from does not take it back.
        CPictureLibFrame* second = run.open(run.emptyFile("b.lim"));
        // Clearing first makes entry 1 the only selection, so the drag carries entry 1 alone.
        first->view()->grid().clearSelection();
        first->view()->grid().select(1);
        std::unique_ptr<QMimeData> entries(first->view()->dragData());
        // The source library refuses its own entries; its count stays 2.
        QVERIFY(!dropOn(first->view(), entries.get()));
        QCOMPARE(first->view()->library().count(), 2);
        QVERIFY(dropOn(second->view(), entries.get()));
        const std::vector<uint8_t> from = bytesOf(first->path()), to = bytesOf(second->path());
        // Entry 2 starts at offsetOf(2), so bytes 4 up to that offset are entry 1 alone. After its
        // own 4-byte header, the second library must hold exactly those bytes.
        const auto entryEnd = first->view()->library().offsetOf(2);
        QCOMPARE(std::vector<uint8_t>(to.begin() + 4, to.end()),
                 std::vector<uint8_t>(from.begin() + 4, from.begin() + long(entryEnd)));
        // A picture drag reaches an old library only to be refused; an entry drag too.
        CPictureLibFrame* old = run.open(run.written("old-le"));
        // Cleared so the comparison sees this drop's message alone.
        run.prompt.errors.clear();
        dropOn(old->view(), entries.get());
        QCOMPARE(run.prompt.errors, std::vector<std::string>{kOldLibraryText});
        QCOMPARE(old->view()->library().count(), 3);
    }

    void deletingTheFirstAndLastOfThreeLeavesTheMiddle() {
        LibraryRun run;
        // The middle copy is the script's library that holds only the middle entry. After the
        // first and last entries are deleted from three, the files must match byte for byte.
        const fs::path path = run.written("three");
        const fs::path middle = run.written("middle");
        CPictureLibFrame* w = run.open(path);
        QCOMPARE(w->view()->list().count(), 3);
        w->view()->grid().select(1);
        w->view()->grid().select(3);
        w->updateCommands();
        QVERIFY(w->command(cmd::kDeleteLibraryEntries)->isEnabled());
        // A "no" to the confirmation leaves all three entries in place; the same command with
        // "yes" then deletes both selected entries.
        run.prompt.answer = false;
        w->run(cmd::kDeleteLibraryEntries);
        QCOMPARE(run.prompt.asked.back(), std::string(kDeleteEntriesText));
        QCOMPARE(w->view()->library().count(), 3);
        run.prompt.answer = true;
        w->run(cmd::kDeleteLibraryEntries);
        QCOMPARE(bytesOf(path), bytesOf(middle));
        QCOMPARE(w->view()->list().count(), 1);
        QCOMPARE(w->statusText(), QStringLiteral("1 image(s)"));
    }

    void theOriginalIsShownOrSearchedFor() {
        LibraryRun run;
        const int32_t id = run.volume("photos", {"a.png", "b.png"});
        const int32_t b = run.key(id, "b.png");
        CPictureLibFrame* w = run.open(run.emptyFile("a.lim"));
        std::unique_ptr<QMimeData> data(pictureDragData({{id, b}}, 0));
        QVERIFY(dropOn(w->view(), data.get()));
        w->updateCommands();
        QVERIFY(w->command(cmd::kFindLibraryOriginal)->isEnabled());
        // No picture window is open: one opens, its grid on the picture.
        QVERIFY(run.windowsOf<CPictureFrame>().empty());
        // The command opens a picture window because none is open yet.
        w->run(cmd::kFindLibraryOriginal);
        const auto frames = run.windowsOf<CPictureFrame>();
        QCOMPARE(frames.size(), size_t(1));
        // The grid's current picture is the dropped (volume, key) pair.
        QCOMPARE(frames[0]->grid()->currentPicture(), (std::optional<GridPicture>{{id, b}}));

        // An entry no volume holds: asked, then the search over the whole catalog.
        CPictureLibFrame* three = run.open(run.written("three"));
        std::vector<PictureSearchCriteria> searched;
        // The search hook is replaced, so criteria are recorded instead of searched.
        three->searchPictures = [&](const PictureSearchCriteria& c) { searched.push_back(c); };
        three->view()->grid().select(1);
        run.prompt.answer = false;
        three->run(cmd::kFindLibraryOriginal);
        QCOMPARE(run.prompt.asked.back(), std::string(kOriginalMissingText));
        QVERIFY(searched.empty());
        run.prompt.answer = true;
        three->run(cmd::kFindLibraryOriginal);
        QCOMPARE(searched.size(), size_t(1));
        // Entry 1's name becomes the name pattern, and its width 40 becomes both bounds, so only
        // that exact width matches.
        QCOMPARE(fromStoredText(searched[0].namePattern.view()), std::string("rouge.bmp"));
        QCOMPARE(searched[0].widthMin, 40);
        QCOMPARE(searched[0].widthMax, 40);
        // The search goes through the hook alone, and no second picture window opens.
        QCOMPARE(run.windowsOf<CPictureFrame>().size(), size_t(1));
    }

    void librariesAndPictureListsPrintIntoPdfs() {
        LibraryRun run;
        const int32_t id = run.volume("photos", {"a.png", "b.png", "c.png"});
        CPictureLibFrame* w = run.open(run.emptyFile("album.lim"));
        std::unique_ptr<QMimeData> data(
            pictureDragData({{id, run.key(id, "a.png")}, {id, run.key(id, "c.png")}}, 0));
        QVERIFY(dropOn(w->view(), data.get()));
        const fs::path pdf = run.dir.path() / "album.pdf";
        w->printerChooser = pdfInto(pdf);
        w->updateCommands();
        QVERIFY(w->command(cmd::kPrintLibrary)->isEnabled());
        w->run(cmd::kPrintLibrary);
        std::string text = pdfText(pdf, run.dir.path());
        QVERIFY2(text.find("Bibliothèque d'images - album.lim") != std::string::npos, text.c_str());
        QVERIFY(std::regex_search(text, std::regex(R"(Page :\s+1)")));
        // a.png and c.png appear once in total between them; b.png was never dropped and must not
        // appear.
        QCOMPARE(occurrences(text, "a.png") + occurrences(text, "c.png"), 2);
        QCOMPARE(occurrences(text, "b.png"), 0);

        // The picture window prints its list, or its selection alone.
        CPictureFrame* pictures = run.shell->openPictureWindow();
        QVERIFY(QTest::qWaitForWindowExposed(pictures));
        // A tree that has a current item gets none from the focus later on, which would
        // put the volume's list in place of the one printed (printing lets events in).
        pictures->volumeTree()->setCurrentItem(pictures->volumeTree()->volumeItem(id));
        // The grid shows every picture of the current volume, three here.
        pictures->grid()->showMark(PictureSource::kAllPictures);
        pictures->updateCommands();
        QVERIFY(pictures->command(cmd::kPrintPictures)->isEnabled());
        // With nothing selected, only whole-list printing is enabled.
        QVERIFY(!pictures->command(cmd::kPrintPictureSelection)->isEnabled());
        const fs::path all = run.dir.path() / "all.pdf", one = run.dir.path() / "one.pdf";
        pictures->printerChooser = pdfInto(all);
        pictures->run(cmd::kPrintPictures);
        text = pdfText(all, run.dir.path());
        QVERIFY(text.find("Liste des images") != std::string::npos);
        // All three pictures are printed, each name exactly once.
        for (const char* name : {"a.png", "b.png", "c.png"}) QCOMPARE(occurrences(text, name), 1);
        // The catalog watcher's reload after the scan may have landed while that printed
        // and rebuilt the tree and the grid: the list is chosen again before a selection.
        pictures->volumeTree()->setCurrentItem(pictures->volumeTree()->volumeItem(id));
        pictures->grid()->showMark(PictureSource::kAllPictures);
        // The list must hold the three pictures again before one of them is selected.
        QCOMPARE(pictures->grid()->list().pictures.size(), size_t(3));
        // Selects one picture, so exactly one name should reach the second PDF.
        pictures->grid()->grid().select(2);
        pictures->updateCommands();
        QVERIFY(pictures->command(cmd::kPrintPictureSelection)->isEnabled());
        // A catalog reload while printing builds the grid's list again, without its
        // selection: what prints is what was chosen when the command came.
        pictures->printerChooser = [&, into = pdfInto(one)](QPrinter& printer, QWidget* parent) {
            pictures->grid()->reload();
            return into(printer, parent);
        };
        // The chooser reloads the grid before handing the printer on. A PDF with exactly one name
        // shows that the selection was taken before the reload cleared it.
        pictures->run(cmd::kPrintPictureSelection);
        // The reload left no selection, so the command is disabled afterwards.
        QVERIFY(!pictures->command(cmd::kPrintPictureSelection)->isEnabled());
        text = pdfText(one, run.dir.path());
        int shown = 0;
        for (const char* name : {"a.png", "b.png", "c.png"}) shown += occurrences(text, name);
        QCOMPARE(shown, 1);
    }

    void thePictureWindowMakesAndOpensLibraries() {
        LibraryRun run;
        // Settings 5 and 0 are expected as header bytes 2 and 3 of the made file.
        run.app().settings().displayThumbnailSize = 5;
        run.app().settings().thumbnailInfos = 0;
        CPictureFrame* pictures = run.shell->openPictureWindow();
        QVERIFY(pictures->command(cmd::kNewLibrary)->isEnabled());
        QVERIFY(pictures->command(cmd::kOpenLibrary)->isEnabled());
        const fs::path made = run.dir.path() / "nouvelle.lim";
        QStringList filters;
        QString suffix;
        // The handler is set up before the command runs, so it acts on the save dialog the command
        // opens.
        test::whenModal<QFileDialog>([&](QFileDialog* d) {
            filters = d->nameFilters();
            suffix = d->defaultSuffix();
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptSave);
            // Typed without its extension: ".lim" is added.
            d->selectFile(QString::fromStdString((run.dir.path() / "nouvelle").string()));
            // Called through QDialog, where accept is public; the virtual call still reaches the
            // file dialog's own accept.
            static_cast<QDialog*>(d)->accept();
        });
        pictures->run(cmd::kNewLibrary);
        QCOMPARE(filters, QStringList{QStringLiteral("Bibliothèques d'images (*.lim)")});
        QCOMPARE(suffix, QStringLiteral("lim"));
        // The made file holds just the 4-byte header, taken from the settings of 5 and 0.
        QCOMPARE(bytesOf(made), (std::vector<uint8_t>{0x56, 0x34, 5, 0}));
        auto libraries = run.windowsOf<CPictureLibFrame>();
        QCOMPARE(libraries.size(), size_t(1));
        QCOMPARE(libraries[0]->windowTitle(),
                 QStringLiteral("Bibliothèque d'images - nouvelle.lim"));

        // Opened again: the window already there.
        test::whenModal<QFileDialog>([&](QFileDialog* d) {
            QCOMPARE(d->acceptMode(), QFileDialog::AcceptOpen);
            d->selectFile(QString::fromStdString(made.string()));
            static_cast<QDialog*>(d)->accept();
        });
        // The same path opened again gives the existing window, so the count stays 1.
        pictures->run(cmd::kOpenLibrary);
        QCOMPARE(run.windowsOf<CPictureLibFrame>().size(), size_t(1));
        // A cancelled dialog does nothing.
        test::whenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
        // Rejecting the dialog creates no file and opens no window.
        pictures->run(cmd::kNewLibrary);
        QCOMPARE(run.windowsOf<CPictureLibFrame>().size(), size_t(1));
    }

    void aLibraryOnTheCommandLineOpensAtTheStart() {
        {
            fs::path given;
            // The callback receives the shell options and the run's directory. It creates an empty
            // depart.lim and names it as the library to open.
            LibraryRun run([&](Shell::Options& o, const fs::path& dir) {
                given = dir / "depart.lim";
                std::ofstream(given).close();
                o.library = given;
            });
            const auto libraries = run.windowsOf<CPictureLibFrame>();
            QCOMPARE(libraries.size(), size_t(1));
            QCOMPARE(libraries[0]->path(), given);
            // Opened at the start, the empty file was given its 4-byte header.
            QCOMPARE(bytesOf(given).size(), size_t(4));
        }
        // A file that is not there is passed over.
        LibraryRun missing(
            [](Shell::Options& o, const fs::path& dir) { o.library = dir / "absente.lim"; });
        QVERIFY(missing.windowsOf<CPictureLibFrame>().empty());
        // The absent file is neither opened nor created.
        QVERIFY(!fs::exists(missing.dir.path() / "absente.lim"));
    }
};

// Builds main, which runs each private slot in turn as a separate test.
QTEST_MAIN(PictureLibraryFrameTest)
#include "picture_library_frame_test.moc"
