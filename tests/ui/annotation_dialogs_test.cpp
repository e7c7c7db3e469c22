// The marks dialog, the comment dialog and the mask toggle as the browser runs them: the
// application busy while a dialog is open, what reaches the volume file and the marks, the
// other windows told, and a failed write told without losing anything.
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest>

#include "catalog/text_codec.h"
#include "organisation/comments.h"
#include "organisation/ui/comment_dialog.h"
#include "organisation/ui/mark_check_list.h"
#include "organisation/ui/marks_dialog.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

// Row showing the mark with this id, or -1 when no row does.
int rowOf(CMarkCheckList* list, int32_t id) {
    for (int r = 0; r < list->count(); ++r)
        if (list->markId(r) == id) return r;
    return -1;
}

// Clicks the middle of the row's check box in viewport coordinates, as a user would, so the list's
// own mouse handling toggles it.
void clickBox(CMarkCheckList* list, int row) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->boxRect(row).center());
}

}  // namespace

// Each slot builds its own WindowRun with a freshly scanned volume and drives the browser through
// its commands. Dialogs are handled in whenModal callbacks, and a seen flag proves the callback
// ran.
class AnnotationDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void marksDialogFromTheBrowser() {
        WindowRun run;
        const int32_t volume = run.scan("Docs", {{"a.txt", 10}, {"b.txt", 20}});
        QVERIFY(volume);
        MarkStore& marks = run.app().marks();
        const int32_t places = marks.create("Lieux", 0).id;
        const int32_t summer = marks.create(toStoredText("Été"), places).id;
        const int32_t zebra = marks.create(toStoredText("Zèbre"), 0).id;
        // Enough lines around them for the list to scroll.
        for (int n = 0; n < 15; ++n) {
            // Thirty fillers; with Lieux, Été and Zèbre the dialog lists 33 lines, enough to
            // scroll, and the "Zz" names follow Zèbre.
            marks.create("Autre " + std::to_string(n), 0);
            marks.create("Zz " + std::to_string(n), 0);
        }
        // A second browser shows that the busy state reaches every window, not only the one that
        // opened the dialog.
        CVolumeFrame* second = run.shell->openBrowser();
        run.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(run.frame));
        run.walkToFirstFile();
        const ItemPair pair = run.currentPair();
        QVERIFY(run.frame->command(cmd::kEditMarks)->isEnabled());

        bool seen = false;
        whenModal<CMarksDialog>([&](CMarksDialog* d) {
            seen = true;
            QCOMPARE(d->windowTitle(), QStringLiteral("Modification des marques"));
            // Busy: "&Quitter" is greyed in every browser while the dialog is open.
            QVERIFY(!run.frame->command(cmd::kQuit)->isEnabled());
            QVERIFY(!second->command(cmd::kQuit)->isEnabled());
            QVERIFY(!second->command(cmd::kEditComments)->isEnabled());
            CMarkCheckList* list = d->list();
            QCOMPARE(list->count(), 33);
            // Each mark under its parent, indented one level.
            const int placesRow = rowOf(list, places), summerRow = rowOf(list, summer);
            // Été sits just below its parent Lieux.
            QCOMPARE(summerRow, placesRow + 1);
            QCOMPARE(list->item(summerRow)->text(), QStringLiteral("Été"));
            QCOMPARE(list->item(summerRow)->data(CMarkCheckList::kIndentRole).toInt(), 1);
            QCOMPARE(list->visualItemRect(list->item(0)).height(), CMarkCheckList::kLineHeight);
            // Two marks ticked. After OK the item is linked to both, in the marks store and in the
            // stored item's flag.
            clickBox(list, summerRow);
            clickBox(list, rowOf(list, zebra));
            QCOMPARE(list->state(summerRow), CheckState::Checked);
            clickButton(d, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kEditMarks);
        QVERIFY(seen);
        // The busy state is lifted once the dialog closes.
        QVERIFY(run.frame->command(cmd::kQuit)->isEnabled());
        QVERIFY(marks.hasLink(pair.first, pair.second, summer));
        QVERIFY(marks.hasLink(pair.first, pair.second, zebra));
        QVERIFY(run.stored(pair.first, pair.second).hasMarks());

        // Opened again: the first line the item carries is selected, at the top of the list.
        seen = false;
        whenModal<CMarksDialog>([&](CMarksDialog* d) {
            seen = true;
            CMarkCheckList* list = d->list();
            const int zebraRow = rowOf(list, zebra);
            QCOMPARE(zebraRow, rowOf(list, summer) + 1);  // "Zèbre" before "Zz"
            const int first = std::min(rowOf(list, summer), zebraRow);
            QCOMPARE(list->currentRow(), first);
            // With 33 lines the list can scroll. The row just inside the top of the viewport being
            // the selected one shows that the list was scrolled to it.
            QCOMPARE(list->indexAt(QPoint(5, 2)).row(), first);
            // Clearing every mark clears the item's flag.
            clickBox(list, rowOf(list, summer));
            clickBox(list, zebraRow);
            clickButton(d, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kEditMarks);
        QVERIFY(seen);
        QVERIFY(!marks.hasAnyMark(pair.first, pair.second));
        QVERIFY(!run.stored(pair.first, pair.second).hasMarks());
    }

    // The volume file gone under an open dialog: the user is told in French and the marks
    // stay as they were.
    void aFailedWriteIsToldAndTheLinksComeBack() {
        WindowRun run;
        const int32_t volume = run.scan("Docs", {{"a.txt", 10}});
        const int32_t mark = run.app().marks().create("Lieux", 0).id;
        run.walkToFirstFile();
        const ItemPair pair = run.currentPair();
        whenModal<CMarksDialog>([&](CMarksDialog* d) {
            // Removing the volume file makes the write on OK fail. Exactly one error follows, the
            // tick is not kept as a link, and the busy state is still lifted.
            fs::remove(run.app().catalog().volumeFile(volume));
            // Row 0 is Lieux, the only mark.
            clickBox(d->list(), 0);
            clickButton(d, QStringLiteral("OK"));
        });
        run.frame->run(cmd::kEditMarks);
        QCOMPARE(run.prompt.errors.size(), size_t(1));
        QVERIFY2(QString::fromStdString(run.prompt.errors[0])
                     .contains(QStringLiteral("rien n'a été modifié"), Qt::CaseInsensitive),
                 run.prompt.errors[0].c_str());
        QVERIFY(!run.app().marks().hasLink(pair.first, pair.second, mark));
        QVERIFY(run.frame->command(cmd::kQuit)->isEnabled());
    }

    // Ctrl+Return inserts a line break and keeps the dialog open. Return alone validates, and the
    // stored text has CR LF between the lines.
    void commentDialogFromTheBrowser() {
        WindowRun run;
        run.scan("Docs", {{"a.txt", 10}});
        run.walkToFirstFile();
        const ItemPair pair = run.currentPair();
        bool seen = false;
        whenModal<CCommentDialog>([&](CCommentDialog* d) {
            seen = true;
            QVERIFY(!run.frame->command(cmd::kQuit)->isEnabled());
            QVERIFY(d->findChild<QLabel*>(QStringLiteral("hint"))->text() ==
                    QStringLiteral("Pour aller à la ligne appuyez sur:\nCtrl+Entrée"));
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTRY_VERIFY(d->edit()->hasFocus());
            QTest::keyClicks(d->edit(), "Ligne un");
            QTest::keyClick(d->edit(), Qt::Key_Return, Qt::ControlModifier);
            QTest::keyClicks(d->edit(), "Ligne deux");
            QVERIFY(d->isVisible());
            QTest::keyClick(d->edit(), Qt::Key_Return);  // validates
        });
        run.frame->run(cmd::kEditComments);
        QVERIFY(seen);
        QVERIFY(run.frame->command(cmd::kQuit)->isEnabled());
        const auto comment = readComment(run.app().catalog(), pair);
        // A written comment is given a nonzero number.
        QVERIFY(comment && comment->number != 0);
        QCOMPARE(comment->text, std::string("Ligne un\r\nLigne deux"));

        // Opened again: the comment all selected, in the box that has the focus.
        seen = false;
        whenModal<CCommentDialog>([&](CCommentDialog* d) {
            seen = true;
            QVERIFY(QTest::qWaitForWindowActive(d));
            QTRY_VERIFY(d->edit()->hasFocus());
            // Qt reports line breaks in selected text as the paragraph separator, not as CR LF.
            QCOMPARE(d->edit()->textCursor().selectedText(), QStringLiteral("Ligne un") +
                                                                 QChar(QChar::ParagraphSeparator) +
                                                                 QStringLiteral("Ligne deux"));
            clickButton(d, QStringLiteral("Annuler"));
        });
        run.frame->run(cmd::kEditComments);
        QVERIFY(seen);
    }

    // With masked items hidden, masking drops the item from both browsers and leaves no selection.
    void maskingHidesTheItemWhenMaskedItemsAreNotShown() {
        WindowRun run;
        run.scan("Docs", {{"a.txt", 10}, {"b.txt", 20}});
        CVolumeFrame* second = run.shell->openBrowser();
        // The second browser goes to the first volume listed at level 0.
        second->view()->model().navigate(run.model().level(0).elements[0].key, -1);
        // On the volume list there is nothing to mask.
        run.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(run.frame));
        // Commands are refreshed by hand before their state is read.
        run.frame->updateCommands();
        QVERIFY(!run.frame->command(cmd::kToggleMasked)->isEnabled());
        run.walkToFirstFile();
        QVERIFY(run.frame->command(cmd::kToggleMasked)->isEnabled());
        const ItemPair pair = run.currentPair();
        const int level = run.model().deepestLevel();
        const size_t before = run.model().level(level).elements.size();
        // The second browser opens the same item and must show as many elements at that level.
        second->view()->model().navigate(pair.first, pair.second);
        QCOMPARE(second->view()->model().level(level).elements.size(), before);

        run.frame->run(cmd::kToggleMasked);
        QVERIFY(isMaskedState(run.stored(pair.first, pair.second).state));
        // One element fewer: the masked item leaves the level, so nothing is selected.
        QCOMPARE(run.model().level(level).elements.size(), before - 1);
        QCOMPARE(run.frame->infoField("name"), QStringLiteral("Aucune sélection"));
        // The other window hears it through the hub and drops the item too.
        QTRY_COMPARE(second->view()->model().level(level).elements.size(), before - 1);
        // Checked again after the second window has updated: its change brings no selection back
        // here.
        QCOMPARE(run.frame->infoField("name"), QStringLiteral("Aucune sélection"));
    }

    void maskedItemsShownStayWithTheirOverlay() {
        WindowRun run;
        // Masked items are shown, so masking keeps the item and the current name in place; a
        // second toggle unmasks it.
        run.app().settings().masked = 1;
        run.scan("Docs", {{"a.txt", 10}, {"b.txt", 20}});
        run.walkToFirstFile();
        const ItemPair pair = run.currentPair();
        const int level = run.model().deepestLevel();
        const size_t before = run.model().level(level).elements.size();
        const std::string name = run.currentName();
        run.frame->run(cmd::kToggleMasked);
        QCOMPARE(run.model().level(level).elements.size(), before);
        QCOMPARE(run.currentName(), name);
        QVERIFY(isMaskedState(run.stored(pair.first, pair.second).state));
        run.frame->run(cmd::kToggleMasked);  // and back
        QVERIFY(!isMaskedState(run.stored(pair.first, pair.second).state));
    }
};

// Builds the main function that runs each private slot in turn.
QTEST_MAIN(AnnotationDialogsTest)
#include "annotation_dialogs_test.moc"
