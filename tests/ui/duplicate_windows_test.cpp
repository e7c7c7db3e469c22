// The duplicate windows on the offscreen platform: "Recherche de doublons..." opened from
// the browser, a search over scanned folders behind its box, the automatic export's
// dialog, saving and loading; the windows of one element's duplicates opened on a file.
#include <QThread>
#include <QtTest>
#include <fstream>
#include <iterator>
#include <set>

#include "catalog/byte_order.h"
#include "catalog/text_codec.h"
#include "resources/commands.h"
#include "search/ui/duplicate_frame.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<uint8_t> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Writes only the first count bytes, which is how the truncated copies are made; the temporary
// stream is closed at the end of the statement, so the file is complete before it is loaded.
void writeBytes(const fs::path& p, const std::vector<uint8_t>& bytes, size_t count) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(count));
}

// Keeps the application's windows whose dynamic type is W, in the order app.windows() gives them.
template <typename W>
std::vector<W*> windowsOf(Application& app) {
    std::vector<W*> out;
    for (AppWindow* w : app.windows())
        if (auto* f = dynamic_cast<W*>(w)) out.push_back(f);
    return out;
}

// Reads column c of every row of the pane's list model as text, top to bottom.
QStringList column(CResultPane* pane, int c) {
    QStringList out;
    auto* model = pane->anyList()->model();
    for (int r = 0; r < model->rowCount(); ++r) out << model->data(model->index(r, c)).toString();
    return out;
}

// Two folders sharing a picture whose name differs only in case, and a file without
// extension in both (never a duplicate).
struct DuplicateRun : WindowRun {
    int32_t first = 0, second = 0;
    // Photo.JPG and photo.jpg share the size 4000, zz sits in both volumes at 50 bytes, and
    // seul.txt exists only in vol1; first and second stay zero if a scan fails.
    DuplicateRun() {
        first = scan("vol1", {{"Photo.JPG", 4000}, {"zz", 50}, {"seul.txt", 10}});
        second = scan("vol2", {{"photo.jpg", 4000}, {"zz", 50}});
    }
    // The last duplicate window found, or nullptr when none is open.
    CDuplicateFrame* window() {
        auto all = windowsOf<CDuplicateFrame>(app());
        return all.empty() ? nullptr : all.back();
    }
};

}  // namespace

// Each slot builds its own DuplicateRun, so the two volumes are scanned afresh for every test.
class DuplicateWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void theMenuCommandOpensOneWindowAndASearchListsTheGroup() {
        DuplicateRun run;
        QVERIFY(run.first && run.second);
        QAction* all = run.frame->command(cmd::kFindAllDuplicates);
        QVERIFY(all->isEnabled());
        all->trigger();
        CDuplicateFrame* f = run.window();
        QVERIFY(f);
        QCOMPARE(f->windowTitle(), QStringLiteral("Recherche de doublons..."));
        // The "Fe&nêtres" entry brings the same window forward.
        run.frame->command(cmd::kDuplicatesWindow)->trigger();
        QCOMPARE(windowsOf<CDuplicateFrame>(run.app()).size(), size_t(1));
        QCOMPARE(f->groupList()->itemText(0), QStringLiteral("*** Toutes les catégories"));
        QCOMPARE(f->volumeList()->itemText(0), QStringLiteral("*** Tous les volumes"));
        // The "all volumes" entry plus one entry per scanned volume.
        QCOMPARE(f->volumeList()->count(), 3);

        QString boxTitle;
        QStringList boxTexts;
        bool searching = false;
        // Called while the search runs with its progress box open; the values are only captured
        // here and checked after the search returns.
        f->searchRunning = [&] {
            auto* box = f->findChild<CDuplicateProgressBox*>();
            QVERIFY(box);
            boxTitle = box->windowTitle();
            for (QLabel* l : box->findChildren<QLabel*>()) boxTexts << l->text();
            searching = run.app().searching();
        };
        // Enter in the form: the default button.
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        f->groupList()->setFocus();
        // Return in the form triggers the default button, which starts the search.
        QTest::keyClick(f->groupList(), Qt::Key_Return);
        QCOMPARE(boxTitle, QStringLiteral("Recherche des doublons en cours..."));
        for (const char* text : {"Analyse du volume :", "... et du volume :", "Création index :",
                                 "Eléments trouvés :"})
            QVERIFY2(boxTexts.contains(QString::fromUtf8(text)), text);
        QVERIFY(searching);  // automatic scans wait meanwhile
        // The searching flag is set only during the search and cleared when it ends.
        QVERIFY(!run.app().searching());

        // Photo.JPG and photo.jpg form a group; "zz" has no type code and is never listed.
        QCOMPARE(column(f->resultPane(), kColumnName),
                 QStringList({QStringLiteral("Photo.jpg"), QStringLiteral("Photo.jpg")}));
        QStringList volumes = column(f->resultPane(), kColumnVolume);
        // Sorted so the check does not depend on the order of rows within the group.
        volumes.sort();
        QCOMPARE(volumes, QStringList({QStringLiteral("Vol1"), QStringLiteral("Vol2")}));
        QCOMPARE(f->resultPane()->statusLabel()->text(), QStringLiteral("2 élément(s) trouvé(s)."));
        QVERIFY(f->resultPane()->isVisible());
        QVERIFY(f->command(cmd::kSaveSearch)->isEnabled());
        QVERIFY(f->command(cmd::kExportResult)->isEnabled());
        // The size box was left unchecked, so the stored setting stays 0; the next test checks it
        // and sees 1.
        QCOMPARE(run.app().settings().searchDuplicate.checkSize, uint8_t(0));

        // A row shows its item in the browser.
        CItemResultList* list = f->resultPane()->listControl();
        // Clicking row 1 moves the browser to that result, so its current volume and item key must
        // equal the row's.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(1).center());
        const FoundItem& item = f->results().row(1);
        QCOMPARE(run.currentPair(), ItemPair(int32_t(item.volumeId()), item.itemKey()));
    }

    void aChosenVolumeIsComparedOnlyWithItself() {
        DuplicateRun run;
        // The two files differ only in case and sit in different folders of vol3; they are made
        // before the scan so it picks them up.
        makeFile(run.dir.path() / "vol3" / "a" / "x.txt", 20);
        makeFile(run.dir.path() / "vol3" / "b" / "X.TXT", 20);
        const int32_t third = run.scan("vol3", {});
        CDuplicateFrame* f = run.shell->openDuplicatesWindow();
        f->volumeList()->setCurrentIndex(f->volumeList()->findData(uint32_t(third)));
        f->sizeBox()->setChecked(true);
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        // With a single volume chosen, vol1's and vol2's pictures are left out: both results
        // belong to vol3.
        QCOMPARE(f->results().size(), size_t(2));
        for (const FoundItem& i : f->results().items()) QCOMPARE(int32_t(i.volumeId()), third);
        // The chosen volume and the size option are kept in the window's and the application's
        // settings after the search.
        QCOMPARE(f->settings().volumeId, uint32_t(third));
        QCOMPARE(run.app().settings().searchDuplicate.checkSize, uint8_t(1));
    }

    void theAutomaticExportAsksOnTheWindowsThreadBeforeTheWorker() {
        DuplicateRun run;
        run.app().settings().searchDuplicate.checkAutoExport = 1;
        CDuplicateFrame* f = run.shell->openDuplicatesWindow();
        const fs::path out = run.dir.path() / "auto.txt";
        QStringList asked;
        bool onWindowThread = false, searchingWhenAsked = true;
        // Replaces the file dialog: it records the arguments, the calling thread and whether a
        // search was already running, then answers with the export path.
        f->chooseFile = [&](bool save, const QString&, const QString& name, const QString& filter) {
            asked << QStringLiteral("%1 %2 | %3").arg(save).arg(name, filter);
            onWindowThread = QThread::currentThread() == qApp->thread();
            searchingWhenAsked = run.app().searching();
            return QString::fromStdString(out.string());
        };
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        // The first argument, save, prints as 1: a save dialog with the default name and text
        // filter.
        QCOMPARE(asked, QStringList({QStringLiteral("1 Doublons.txt | Fichiers texte (*.txt)")}));
        QVERIFY(onWindowThread);
        // The file is chosen before the search starts, not from its worker.
        QVERIFY(!searchingWhenAsked);
        // One line per item as it was added, stored bytes and CR LF.
        const std::vector<uint8_t> text = readAll(out);
        const std::string lines(text.begin(), text.end());
        // Two newline characters, one line per found item.
        QCOMPARE(std::count(lines.begin(), lines.end(), '\n'), 2);
        // rfind with position 0 is a starts-with test: the first line begins with the first item's
        // name and a tab.
        QVERIFY2(lines.rfind("Photo.jpg\t", 0) == 0, lines.c_str());

        // Declined: the search runs without an export.
        fs::remove(out);
        // An empty answer stands for a cancelled dialog.
        f->chooseFile = [](bool, const QString&, const QString&, const QString&) {
            return QString();
        };
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(f->results().size(), size_t(2));
        QVERIFY(!fs::exists(out));
    }

    void saveAndLoadResetTheListsAndRefuseADamagedFile() {
        DuplicateRun run;
        CDuplicateFrame* f = run.shell->openDuplicatesWindow();
        // Both volumes have no category, so this group still holds both pictures.
        f->groupList()->setCurrentIndex(1);  // the volumes without category
        f->dateBox()->setChecked(true);
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        QCOMPARE(f->results().size(), size_t(2));
        QString answer;
        QStringList asked;
        f->chooseFile = [&](bool, const QString&, const QString& name, const QString& filter) {
            asked << name + QStringLiteral(" | ") + filter;
            return answer;
        };
        const fs::path saved = run.dir.path() / "d.ovd";
        answer = QString::fromStdString(saved.string());
        f->run(cmd::kSaveSearch);
        QCOMPARE(asked.back(), QStringLiteral("Doublons.ovd | Recherches de doublons (*.ovd)"));
        const std::vector<uint8_t> bytes = readAll(saved);
        // The saved file holds the settings block followed by the results.
        QVERIFY(bytes.size() > DuplicateSettings::kBlockSize);
        QCOMPARE(bytes[2], uint8_t(1));                     // compareDate
        // The group index is stored as a little-endian 16-bit value at offset 8.
        QCOMPARE(loadLE16(bytes.data() + 8), uint16_t(1));  // groupIndex

        f->dateBox()->setChecked(false);
        f->volumeList()->setCurrentIndex(1);
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        // Without the date and limited to one volume, nothing is found, so the load below has to
        // bring the results back.
        QCOMPARE(f->results().size(), size_t(0));
        f->run(cmd::kLoadSearch);
        QCOMPARE(f->results().size(), size_t(2));
        QVERIFY(f->dateBox()->isChecked());
        // After loading, the group and volume lists are back at their first entries, even though
        // the file stores group index 1.
        QCOMPARE(f->groupList()->currentIndex(), 0);
        QCOMPARE(f->volumeList()->currentIndex(), 0);
        QVERIFY(run.prompt.errors.empty());

        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        f->volumeList()->setCurrentIndex(1);
        // Leaves the window with no results and volume index 1, the state each refused load below
        // must leave unchanged.
        QTest::mouseClick(f->searchButton(), Qt::LeftButton);
        const fs::path bad = run.dir.path() / "bad.ovd";
        answer = QString::fromStdString(bad.string());
        // One copy cut at 100 bytes, one a single byte short; each must be refused with one
        // message.
        for (size_t cut : {size_t(100), bytes.size() - 1}) {
            writeBytes(bad, bytes, cut);
            run.prompt.errors.clear();
            f->run(cmd::kLoadSearch);
            QCOMPARE(f->results().size(), size_t(0));
            QCOMPARE(f->volumeList()->currentIndex(), 1);
            QCOMPARE(run.prompt.errors.size(), size_t(1));
        }
    }

    void theItemCommandOpensAWindowPerElement() {
        DuplicateRun run;
        // The same name, case included, on a third volume.
        const int32_t third = run.scan("vol3", {{"Photo.JPG", 4000}, {"zz", 50}});
        // The command is disabled while a volume, not a file, is current.
        QVERIFY(!run.frame->command(cmd::kFindItemDuplicates)->isEnabled());  // a volume
        run.walkToFirstFile();
        QCOMPARE(run.currentName(), std::string("Photo.JPG"));
        const ItemPair element = run.currentPair();
        // Refreshes the commands' enabled state after the walk moved to a file.
        run.frame->updateCommands();
        QAction* of = run.frame->command(cmd::kFindItemDuplicates);
        QVERIFY(of->isEnabled());
        of->trigger();
        auto windows = windowsOf<CItemDuplicatesFrame>(run.app());
        QCOMPARE(windows.size(), size_t(1));
        CItemDuplicatesFrame* w = windows[0];
        QCOMPARE(w->windowTitle(), QStringLiteral("Recherche des doublons de Photo.jpg"));
        QCOMPARE(w->headerName()->text(), QStringLiteral("Photo.jpg"));
        QVERIFY(!w->headerIcon()->pixmap().isNull());
        // The element itself and its namesake; photo.jpg differs in case.
        std::set<ItemPair> found;
        for (const FoundItem& i : w->results().items())
            found.insert({int32_t(i.volumeId()), i.itemKey()});
        QCOMPARE(found.size(), size_t(2));
        QVERIFY(found.count(element));
        QCOMPARE(element.first, third);  // the volume scanned last is the one selected
        // The second result lies on the first volume, whichever end of the ordered set it falls
        // at.
        QVERIFY(found.begin()->first == run.first || found.rbegin()->first == run.first);
        QCOMPARE(w->resultPane()->statusLabel()->text(), QStringLiteral("2 élément(s) trouvé(s)."));
        // The file search's own criteria are untouched.
        QVERIFY(run.app().settings().searchFile.name.text.empty());

        // A second element, a second window.
        const int level = run.model().deepestLevel();
        const LevelList& files = run.model().level(level);
        // info takes 1-based positions while elements is indexed from 0, hence p - 1; the browser
        // is moved to zz on the element's volume.
        for (int32_t p = 1; p <= int32_t(files.elements.size()); ++p)
            if (run.model().info(level, p).displayName() == "zz")
                run.model().navigate(element.first, files.elements[size_t(p - 1)].key);
        QCOMPARE(run.currentName(), std::string("zz"));
        run.frame->run(cmd::kFindItemDuplicates);
        windows = windowsOf<CItemDuplicatesFrame>(run.app());
        QCOMPARE(windows.size(), size_t(2));
        CItemDuplicatesFrame* other = windows[1];
        QCOMPARE(other->windowTitle(), QStringLiteral("Recherche des doublons de Zz"));
        // zz has no type code, so only its name is compared and one copy per volume is found.
        QCOMPARE(other->results().size(), size_t(3));  // no type code: the name alone

        // Saved from the first, loaded into the second: its element and list are replaced.
        QString answer;
        QStringList asked;
        auto choose = [&](bool, const QString&, const QString& name, const QString& filter) {
            asked << name + QStringLiteral(" | ") + filter;
            return answer;
        };
        // Both windows share one chooser, so each save and load uses whatever path answer holds at
        // that moment.
        w->chooseFile = choose;
        other->chooseFile = choose;
        const fs::path saved = run.dir.path() / "e.ovi";
        answer = QString::fromStdString(saved.string());
        w->run(cmd::kSaveSearch);
        QCOMPARE(asked.back(),
                 QStringLiteral("Doublons d'un élément.ovi | Doublons d'un élément (*.ovi)"));
        const std::vector<uint8_t> bytes = readAll(saved);
        QVERIFY(bytes.size() > kItemInfoBlockSize);
        // Loading replaces the second window's element, title and results with those saved from
        // the first.
        other->run(cmd::kLoadSearch);
        QCOMPARE(other->windowTitle(), QStringLiteral("Recherche des doublons de Photo.jpg"));
        QCOMPARE(other->headerName()->text(), QStringLiteral("Photo.jpg"));
        QCOMPARE(other->element().itemKey, element.second);
        QCOMPARE(other->results().size(), size_t(2));

        // Cut short or not an element's block: refused, the window unchanged.
        std::vector<uint8_t> notAnItem = bytes;
        // Offset 4 is changed to a nonzero value so the full-length file is no longer accepted as
        // an element's block.
        notAnItem[4] = 0x55;  // a byte the block keeps zero
        const fs::path bad = run.dir.path() / "bad.ovi";
        answer = QString::fromStdString(bad.string());
        // The first window is closed here; the final QTRY_COMPARE polls until only the second
        // remains.
        w->run(cmd::kCloseResult);
        for (const auto& [content, size] :
             {std::pair{bytes, bytes.size() - 2}, std::pair{notAnItem, notAnItem.size()}}) {
            writeBytes(bad, content, size);
            run.prompt.errors.clear();
            other->run(cmd::kLoadSearch);
            QCOMPARE(run.prompt.errors.size(), size_t(1));
            // A refused load leaves the second window on the element it already showed.
            QCOMPARE(other->windowTitle(), QStringLiteral("Recherche des doublons de Photo.jpg"));
        }
        QTRY_COMPARE(windowsOf<CItemDuplicatesFrame>(run.app()).size(), size_t(1));
    }
};

QTEST_MAIN(DuplicateWindowsTest)
#include "duplicate_windows_test.moc"
