// The applications window on the offscreen platform: the date box of its update, one
// window for the run, the filters, watching, deleting under a filter, and showing a
// program in the browser.
#include <QHeaderView>
#include <QProgressBar>
#include <QtTest>

#include "organisation/ui/applications_frame.h"
#include "program_fixtures.h"
#include "resources/commands.h"
#include "ui/window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// A scanned folder with three programs (by their names) and a text, and the window
// opened from the browser's menu with the list updated from every volume.
struct AppsRun : WindowRun {
    // The volume is 0 when the scan failed, and the tests check it before use.
    int32_t volume = 0;
    CApplicationsFrame* window = nullptr;
    // The window is opened from the browser's menu, then askDate is replaced by one returning the
    // mask with no digits. kUpdate then fills the list from every volume.
    AppsRun() {
        volume = scan("logiciels", {{"jeux/jeu.exe", 10},
                                    {"jeux/autrejeu.exe", 10},
                                    {"setup.exe", 10},
                                    {"lisezmoi.txt", 10}});
        frame->command(cmd::kApplicationsList)->trigger();
        window = find();
        // Without a window, the tests fail on their own checks of run.window instead of here.
        if (!window) return;
        window->askDate = [] { return std::optional<QString>(QStringLiteral("__/__/____")); };
        window->run(appcmd::kUpdate);
    }
    // Returns the first application window that is a CApplicationsFrame, or null.
    CApplicationsFrame* find() {
        for (AppWindow* w : app().windows())
            if (auto* f = dynamic_cast<CApplicationsFrame*>(w)) return f;
        return nullptr;
    }
    // Column 0 in display order, so sorting and filtering show in the result.
    QStringList names() const {
        QStringList out;
        for (int i = 0; i < window->list()->topLevelItemCount(); ++i)
            out << window->list()->topLevelItem(i)->text(0);
        return out;
    }
    // Every row with that name is selected, and the last one becomes current.
    void select(const QString& name) {
        window->list()->clearSelection();
        for (int i = 0; i < window->list()->topLevelItemCount(); ++i)
            if (window->list()->topLevelItem(i)->text(0) == name) {
                window->list()->setCurrentItem(window->list()->topLevelItem(i));
                window->list()->topLevelItem(i)->setSelected(true);
            }
    }
};

}  // namespace

class ApplicationsFrameTest : public QObject {
    Q_OBJECT
  private slots:
    // Rules traced below: a refused key leaves the text and cursor unchanged. A day starts with 0
    // to 3 and cannot exceed 31, a month starts with 0 or 1 and cannot exceed 12, and typing at a
    // separator steps past it.
    void theDateBoxTakesOnlyWhatADateCanHold() {
        CDateMaskEdit edit;
        edit.show();
        QCOMPARE(edit.text(), QStringLiteral("__/__/____"));
        QTest::keyClick(&edit, Qt::Key_4);  // no day starts with 4
        QCOMPARE(edit.text(), QStringLiteral("__/__/____"));
        QCOMPARE(edit.cursorPosition(), 0);
        QTest::keyClicks(&edit, QStringLiteral("3"));
        QTest::keyClick(&edit, Qt::Key_2);  // 32 is no day
        // "1" makes 31, "x" steps past the "/", and "2" is then refused as a month's first digit.
        QTest::keyClicks(&edit, QStringLiteral("1x2"));
        QCOMPARE(edit.text(), QStringLiteral("31/__/____"));  // "x" at the "/" enters the "/"
        QTest::keyClicks(&edit, QStringLiteral("2"));
        QTest::keyClicks(&edit, QStringLiteral("1"));  // the month's first digit: 0 or 1
        QTest::keyClicks(&edit, QStringLiteral("3"));  // 13 is no month
        QTest::keyClicks(&edit, QStringLiteral("2/2001"));
        QCOMPARE(edit.text(), QStringLiteral("31/12/2001"));
        QTest::keyClick(&edit, Qt::Key_5);  // past the end
        QCOMPARE(edit.text(), QStringLiteral("31/12/2001"));
        // Backspace turns the last digit back into an underscore rather than shortening the text.
        QTest::keyClick(&edit, Qt::Key_Backspace);
        QCOMPARE(edit.text(), QStringLiteral("31/12/200_"));

        CUpdateDateDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The dialog gives its date box the focus when shown.
        QCOMPARE(QApplication::focusWidget(), dialog.dateEdit());
    }

    void oneWindowItsFiltersAndWatching() {
        AppsRun run;
        QVERIFY(run.volume);
        QVERIFY(run.window);
        QCOMPARE(run.window->windowTitle(), QStringLiteral("Orvanex - Liste des applications"));
        // Opening again reuses the existing window, so exactly one is counted.
        run.frame->command(cmd::kApplicationsList)->trigger();
        int count = 0;
        for (AppWindow* w : run.app().windows())
            count += dynamic_cast<CApplicationsFrame*>(w) != nullptr;
        QCOMPARE(count, 1);

        CApplicationsFrame* f = run.window;
        // Sorted by name ascending, and the text file is not listed.
        QCOMPARE(run.names(), (QStringList{"autrejeu.exe", "jeu.exe", "setup.exe"}));
        QCOMPARE(f->statusText(), QStringLiteral("3 applications"));
        QCOMPARE(f->list()->headerItem()->text(3), QStringLiteral("Organisation"));
        // Nothing selected: the commands on selected rows are off.
        QVERIFY(!f->button(1091)->isEnabled());
        QVERIFY(!f->command(appcmd::kDelete)->isEnabled());
        QVERIFY(!f->button(1090)->isEnabled());
        QVERIFY(!f->button(1031)->isEnabled());

        // The name header twice: reversed.
        f->list()->header()->sectionClicked(0);
        QCOMPARE(run.names(), (QStringList{"setup.exe", "jeu.exe", "autrejeu.exe"}));
        f->list()->header()->sectionClicked(0);

        // Entering text enables button 1090. Clicking it keeps rows matching the text ignoring
        // case, and button 1031 then shows all rows again and disables itself.
        f->filterEdit()->setText(QStringLiteral("JEU"));
        QVERIFY(f->button(1090)->isEnabled());
        f->button(1090)->click();
        QCOMPARE(run.names(), (QStringList{"autrejeu.exe", "jeu.exe"}));
        QCOMPARE(f->statusText(), QStringLiteral("2 applications"));
        QVERIFY(f->button(1031)->isEnabled());
        f->button(1031)->click();
        QCOMPARE(run.names().size(), 3);
        QVERIFY(!f->button(1031)->isEnabled());

        run.select(QStringLiteral("setup.exe"));
        QVERIFY(f->button(1091)->isEnabled());
        // Button 1091, enabled by the selection, watches setup.exe. The watched view then shows
        // only it.
        f->button(1091)->click();
        f->run(appcmd::kShowWatched);
        QCOMPARE(run.names(), QStringList{"setup.exe"});
        QVERIFY(run.app().stores().applications().isWatched(f->selectedPositions().at(0)));
        // Unwatched, it leaves the list of the watched ones.
        run.select(QStringLiteral("setup.exe"));
        f->run(appcmd::kWatch);
        QVERIFY(run.names().isEmpty());
        QCOMPARE(f->statusText(), QStringLiteral("0 applications"));
    }

    // Declining the prompt keeps both filtered rows. Accepting via the Delete key release removes
    // the row, and the filter stays on, showing one row. The store still holds the other two
    // programs.
    void deletingAsksAndKeepsTheFilter() {
        AppsRun run;
        QVERIFY(run.window);
        CApplicationsFrame* f = run.window;
        f->filterEdit()->setText(QStringLiteral("jeu"));
        f->button(1090)->click();
        run.select(QStringLiteral("jeu.exe"));
        run.prompt.answer = false;
        f->run(appcmd::kDelete);
        QCOMPARE(
            run.prompt.asked.back(),
            std::string("Etes-vous sûr de vouloir supprimer les applications sélectionnées ?"));
        QCOMPARE(run.names().size(), 2);

        // The Delete key, on its release.
        run.prompt.answer = true;
        run.select(QStringLiteral("jeu.exe"));
        QTest::keyRelease(f->list(), Qt::Key_Delete);
        QCOMPARE(run.names(), QStringList{"autrejeu.exe"});
        QCOMPARE(f->statusText(), QStringLiteral("1 applications"));
        QCOMPARE(run.app().stores().applications().count(), 2);
        QVERIFY(f->button(1031)->isEnabled());

        // Ctrl+A takes every row of the filter.
        f->list()->setFocus();
        QTest::keyClick(f->list(), Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selects only the row the filter shows.
        QCOMPARE(f->selectedPositions().size(), size_t(1));
    }

    void aProgramIsShownInTheBrowser() {
        AppsRun run;
        QVERIFY(run.window);
        run.select(QStringLiteral("setup.exe"));
        const auto record =
            run.app().stores().applications().get(run.window->selectedPositions().at(0));
        QVERIFY(record);
        QCOMPARE(record->volume, run.volume);
        // Button 1092 brings the browser to the record's volume and item key.
        run.window->button(1092)->click();
        const ItemPair shown = run.currentPair();
        QCOMPARE(shown.first, run.volume);
        QCOMPARE(shown.second, record->itemKey);
        QVERIFY(run.currentName() == "setup.exe");
    }

    // Two copies of version 1.0 are scanned first, then version 2.1 of the same program. The merge
    // box appears for each scan, sized by the programs found, and the copies share one record.
    // After the second scan, the watched record holds the newer version and the report lists it.
    void aScanMergesItsProgramsBehindItsBoxAndReportsNewVersions() {
        if (!ProgramBuilder::available()) QSKIP("the MinGW binutils are missing");
        ProgramBuilder programs;
        const auto first = programs.build(versionScript(1, 0, 0, 0, "Jeu de test", "Quillmoor"));
        const auto second = programs.build(versionScript(2, 1, 0, 0, "Jeu de test", "Quillmoor"));
        QVERIFY(programs.ok());
        WindowRun run;
        run.app().settings().scanVersions = 1;
        run.app().settings().updateApplications = 1;
        fs::create_directories(run.dir.path() / "un");
        fs::create_directories(run.dir.path() / "deux");
        writeFile(run.dir.path() / "un" / "jeu.exe", first);
        writeFile(run.dir.path() / "un" / "outil.exe", first);
        writeFile(run.dir.path() / "deux" / "jeu.exe", second);
        // The box as it shows: one step per program the scan found.
        struct Shown : QObject {
            int count = 0, steps = -1;
            bool eventFilter(QObject* o, QEvent* e) override {
                if (e->type() == QEvent::Show && o->objectName() == "applicationsMerge") {
                    ++count;
                    steps = o->findChild<QProgressBar*>()->maximum();
                }
                return false;
            }
        } shown;
        // Installed on the application, so it sees the box that scanFolder creates.
        qApp->installEventFilter(&shown);
        QCOMPARE(run.frame->scanFolder(run.dir.path() / "un").status, ScanOutcome::kAdded);
        QCOMPARE(shown.count, 1);
        QCOMPARE(shown.steps, 2);
        ApplicationList& list = run.app().stores().applications();
        // Two copies of one program (same description and company): one record.
        QCOMPARE(list.count(), 1);
        QVERIFY(list.setWatched(1, true));
        // Nothing is watched before the first merge, so no report is open yet.
        QVERIFY(!CNewVersionsDialog::current());

        QCOMPARE(run.frame->scanFolder(run.dir.path() / "deux").status, ScanOutcome::kAdded);
        qApp->removeEventFilter(&shown);
        QCOMPARE(shown.count, 2);
        QCOMPARE(list.count(), 1);
        // The high word packs the first two version numbers as (2 << 16) | 1.
        QCOMPARE(list.get(1)->versionHigh, (2u << 16) | 1u);
        QVERIFY(list.isWatched(1));
        CNewVersionsDialog* report = CNewVersionsDialog::current();
        QVERIFY(report);
        QCOMPARE(report->list()->topLevelItemCount(), 1);
        QCOMPARE(report->list()->topLevelItem(0)->text(0), QStringLiteral("jeu.exe"));
        report->close();
    }
};

QTEST_MAIN(ApplicationsFrameTest)
#include "applications_frame_test.moc"
