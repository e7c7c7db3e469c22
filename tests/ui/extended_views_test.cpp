// The tree with dragging and the report list, on the offscreen platform.
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QtTest>

#include "browser/ui/extended_views.h"
#include "browser/ui/tool_bar.h"

using namespace orvanex;

namespace {

// Moves items as the marks editor does: under the target, sorted by name.
class Tree : public CTreeViewEx {
  public:
    // Counts calls to moveItem, so a test can tell a refused drop (still 0) from a completed one.
    int moves = 0;

  protected:
    bool canDrag(QTreeWidgetItem*) override { return true; }
    // Refuses only the item titled "Fermé". This gives the tests a target that the base class's
    // own rules would accept but the subclass rejects.
    bool canDrop(QTreeWidgetItem* target) override { return target->text(0) != "Fermé"; }
    // Detaches the item from its parent, or from the invisible root when it is top-level, then
    // appends it under the target and re-sorts the target's children by name. The test expects the
    // returned item to become the current item after the drop.
    QTreeWidgetItem* moveItem(QTreeWidgetItem* item, QTreeWidgetItem* target) override {
        ++moves;
        QTreeWidgetItem* parent = item->parent();
        (parent ? parent : invisibleRootItem())->removeChild(item);
        target->addChild(item);
        target->sortChildren(0, Qt::AscendingOrder);
        return item;
    }
};

// Builds the move event by hand so that the left button counts as held, which a drag needs. The
// event's own button is NoButton, as Qt requires for move events.
void move(QWidget* w, QPoint to) {
    QMouseEvent e(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// A, B and C form a chain of three levels. "Autre" is collapsed and has one child, so hovering
// over it can expand it, and "Fermé" refuses drops. The tree is shown and exposed so that
// visualItemRect returns real positions for the mouse events.
struct ThreeLevels {
    Tree tree;
    QTreeWidgetItem *a, *b, *c, *other, *closed;
    ThreeLevels() {
        a = new QTreeWidgetItem(&tree, {"A"});
        b = new QTreeWidgetItem(a, {"B"});
        c = new QTreeWidgetItem(b, {"C"});
        other = new QTreeWidgetItem(&tree, {"Autre"});
        new QTreeWidgetItem(other, {"Dedans"});
        closed = new QTreeWidgetItem(&tree, {"Fermé"});
        tree.expandAll();
        tree.collapseItem(other);
        tree.resize(300, 300);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
    }
    QPoint at(QTreeWidgetItem* item) { return tree.visualItemRect(item).center(); }
    // Presses on the item, then moves one pixel more than startDragDistance straight down, just
    // enough for the tree to start dragging.
    void startDragging(QTreeWidgetItem* item) {
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, at(item));
        move(tree.viewport(), at(item) + QPoint(0, QApplication::startDragDistance() + 1));
    }
};

}  // namespace

class ExtendedViewsTest : public QObject {
    Q_OBJECT
  private slots:
    // C is A's grandchild, so dropping A there would put A inside its own subtree. The tree
    // refuses with the forbidden cursor, the highlight stays on A, and the release moves nothing.
    void aTopItemCannotGoIntoItsOwnSubtree() {
        ThreeLevels t;
        t.startDragging(t.a);
        QVERIFY(t.tree.dragging());
        move(t.tree.viewport(), t.at(t.c));
        QVERIFY(!t.tree.overValidTarget());
        QCOMPARE(t.tree.viewport()->cursor().shape(), Qt::ForbiddenCursor);
        QCOMPARE(t.tree.highlighted(), t.a);  // the highlight stays on the dragged item
        QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, t.at(t.c));
        QVERIFY(!t.tree.dragging());
        QCOMPARE(t.tree.moves, 0);
        QCOMPARE(t.c->parent(), t.b);
    }

    void aDropMovesTheItemUnderTheTarget() {
        ThreeLevels t;
        t.startDragging(t.c);
        // B is already C's parent, so dropping there would change nothing; the base class refuses
        // it before asking canDrop.
        move(t.tree.viewport(), t.at(t.b));  // its own parent: nothing to do there
        QVERIFY(!t.tree.overValidTarget());
        move(t.tree.viewport(), t.at(t.closed));  // the subclass refuses it
        QVERIFY(!t.tree.overValidTarget());
        move(t.tree.viewport(), t.at(t.a));
        QVERIFY(t.tree.overValidTarget());
        QCOMPARE(t.tree.highlighted(), t.a);
        QCOMPARE(t.tree.viewport()->cursor().shape(), Qt::ArrowCursor);
        // A successful drop calls moveItem once, makes the moved item current and clears the
        // highlight.
        QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, t.at(t.a));
        QCOMPARE(t.tree.moves, 1);
        QCOMPARE(t.c->parent(), t.a);
        QCOMPARE(t.tree.currentItem(), t.c);
        QVERIFY(!t.tree.highlighted());
    }

    void hoveringExpandsACollapsedItem() {
        ThreeLevels t;
        t.startDragging(t.c);
        move(t.tree.viewport(), t.at(t.other));
        // The item does not expand at once; QTRY polls for up to 2000 ms until a delayed expand
        // happens.
        QVERIFY(!t.other->isExpanded());
        QTRY_VERIFY_WITH_TIMEOUT(t.other->isExpanded(), 2000);
        QTest::mouseRelease(t.tree.viewport(), Qt::LeftButton, {}, t.at(t.other));
    }

    void nearTheTopEdgeTheTreeScrollsFasterFurtherAbove() {
        Tree tree;
        // scrollInterval takes the pointer's y position and returns how many ticks to wait between
        // scroll steps, or 0 for no scrolling. It goes from 6 in the band near the edge, to 4 at
        // -30, to 1 at -200, so the tree scrolls faster the further above the pointer is.
        QCOMPARE(tree.scrollInterval(150), 0);
        QCOMPARE(tree.scrollInterval(5), 6);    // in the band: every sixth tick
        QCOMPARE(tree.scrollInterval(-30), 4);  // 40 pixels beyond
        QCOMPARE(tree.scrollInterval(-200), 1);
        for (int i = 0; i < 100; ++i) new QTreeWidgetItem(&tree, {QString::number(i)});
        tree.resize(200, 200);
        tree.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        // Starting at scroll value 50 leaves room to scroll up. The item under the press point is
        // captured first, to check that it becomes the dragged item.
        tree.verticalScrollBar()->setValue(50);
        QTreeWidgetItem* item = tree.itemAt(QPoint(10, 50));
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, QPoint(10, 50));
        move(tree.viewport(), QPoint(10, 60));
        QVERIFY(tree.dragging());
        QCOMPARE(tree.draggedItem(), item);
        move(tree.viewport(), QPoint(10, -100));
        // With the pointer 100 pixels above the viewport, automatic scrolling must lower the value
        // from 50 to 46 or less, that is, at least four steps within 2 s.
        QTRY_VERIFY_WITH_TIMEOUT(tree.verticalScrollBar()->value() <= 46, 2000);
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, QPoint(10, -100));
    }

    void theReportListCutsTextsAndMarksTheSortedColumn() {
        const QFontMetrics metrics(QApplication::font());
        const QString long_ = QStringLiteral("Un nom de fichier beaucoup trop long");
        // fitted shortens a text that is too wide and appends "..."; the result fits the width and
        // starts with the original's leading characters. A text that already fits is returned
        // unchanged.
        const QString cut = CListViewEx::fitted(long_, metrics, 80);
        QVERIFY(cut.endsWith(QStringLiteral("...")));
        QVERIFY(metrics.horizontalAdvance(cut) <= 80);
        QVERIFY(long_.startsWith(cut.chopped(3)));
        QCOMPARE(CListViewEx::fitted(QStringLiteral("court"), metrics, 200),
                 QStringLiteral("court"));
        // At any width the cut falls between characters: never inside the surrogate pair of
        // an emoji, never between an "e" and its combining accent.
        const QString foreign = QString::fromUtf8(
            "e\xCC\x81mo\xF0\x9F\x8E\x89"
            "e\xCC\x81\xF0\x9F\x8E\x89.png");
        // Tries every width below the full width, starting at 0. chopped(3) strips the "..."
        // suffix, and the character right after the kept prefix must not be the second half of a
        // surrogate pair or a combining mark.
        for (int width = 0; width < metrics.horizontalAdvance(foreign); ++width) {
            const QString kept = CListViewEx::fitted(foreign, metrics, width).chopped(3);
            QVERIFY(foreign.startsWith(kept));
            const QChar next = foreign.at(kept.size());
            QVERIFY2(!next.isLowSurrogate() && next.category() != QChar::Mark_NonSpacing,
                     qPrintable(QString::number(width)));
        }

        CListViewEx list;
        list.setHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Taille")});
        for (const char* n : {"b", "c", "a"}) new QTreeWidgetItem(&list, {n, "1"});
        // Sorting descending puts "c" first, and the header must show the sort indicator on that
        // column in that order.
        list.sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(list.topLevelItem(0)->text(0), QStringLiteral("c"));
        QVERIFY(list.header()->isSortIndicatorShown());
        QCOMPARE(list.header()->sortIndicatorSection(), 0);
        QCOMPARE(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(list.selectionBehavior(), QAbstractItemView::SelectRows);
    }

    void toolBarButtonsAreDraggedToAnotherPlace() {
        CToolBarEx bar(QStringLiteral("Outils"));
        int clicked = 0;
        QAction* first = bar.addAction(QStringLiteral("Un"));
        connect(first, &QAction::triggered, [&clicked] { ++clicked; });
        bar.addAction(QStringLiteral("Deux"));
        QAction* third = bar.addAction(QStringLiteral("Trois"));
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QWidget* button = bar.widgetForAction(first);
        // The end point is one pixel left of the third button's top-right corner and two pixels
        // down, so it lies inside that button. It is given in bar coordinates and mapped into the
        // dragged button's coordinates, because the events go to the button.
        const QPoint end = bar.widgetForAction(third)->geometry().topRight() + QPoint(-1, 2);
        auto drag = [&] {
            QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
            move(button, button->mapFrom(&bar, end));
            QTest::mouseRelease(button, Qt::LeftButton, {}, button->mapFrom(&bar, end));
        };
        // While buttons cannot be moved, the gesture is a plain press and release away from the
        // button, which neither moves nor triggers it.
        drag();  // not allowed: an ordinary press, no move
        QCOMPARE(bar.actions().indexOf(first), 0);
        bar.setButtonsMovable(true);
        drag();
        // Dropped on the last button, "Un" moves to the end (index 2) and "Trois" moves back to
        // index 1.
        QCOMPARE(bar.actions().indexOf(first), 2);
        QCOMPARE(bar.actions().indexOf(third), 1);
        QCOMPARE(clicked, 0);  // a drag is not a click
        // The same button still triggers its action on an ordinary click after the move.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked, 1);
    }
};

QTEST_MAIN(ExtendedViewsTest)
#include "extended_views_test.moc"
