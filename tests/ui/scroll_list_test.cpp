// The row list on the offscreen platform: scroll units of large levels, paging, the wheel
// and Delete.
#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

#include "browser/element_display.h"
#include "browser/ui/icon_cache.h"
#include "browser/ui/scroll_list.h"
#include "catalog/volume_reader.h"

using namespace orvanex;

namespace {

// Replaces row painting with a record of the row numbers the list asks to draw, in order.
class Rows : public CScrollList {
  public:
    std::vector<int32_t> drawn;

  protected:
    void drawRow(QPainter&, int32_t row, const QRect&, bool) override { drawn.push_back(row); }
};

// A list of `rows` rows with ten whole rows on screen.
void prepare(Rows& list, int32_t rows) {
    // Ten row heights plus the frame at top and bottom, so the viewport holds exactly ten rows.
    list.resize(200, 10 * CScrollList::kRowHeight + 2 * list.frameWidth());
    list.show();
    // Waits until the window is exposed, so the viewport has its final size before the row count
    // sets the scroll range.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setRowCount(rows);
}

void wheel(QWidget* w, int notches) {
    // angleDelta y is 120 per notch, the usual one-notch step. Negative notches scroll toward
    // later rows, as the tests show: -1 takes the first visible row from 1 to 2.
    QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    // sendEvent delivers the event at once, so the scroll has happened when wheel returns.
    QApplication::sendEvent(w, &event);
}

}  // namespace

class ScrollListTest : public QObject {
    Q_OBJECT
  private slots:
    void scrollUnitKeepsTheBarBelow65536_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("unit");
        QTest::newRow("small") << 500 << 1;
        QTest::newRow("16383") << 16383 << 1;
        QTest::newRow("16384") << 16384 << 1;
        QTest::newRow("20000") << 20000 << 1;
        // The expected units fit rows / 16384 rounded down, at least 1: 40000 / 16384 = 2.4 gives
        // 2, 1000000 / 16384 = 61.03 gives 61, and 20000 gives 1.
        QTest::newRow("40000") << 40000 << 2;
        QTest::newRow("million") << 1000000 << 61;
    }
    void scrollUnitKeepsTheBarBelow65536() {
        QFETCH(int, rows);
        QFETCH(int, unit);
        Rows list;
        prepare(list, rows);
        QCOMPARE(list.scrollUnit(), unit);
        QScrollBar* bar = list.verticalScrollBar();
        QVERIFY(bar->maximum() < 65536);
        // One step of the bar moves by one unit; its end shows the last row.
        bar->setValue(1);
        // Bar value v shows row 1 + v × unit first; with a million rows, value 1 shows row 62.
        QCOMPARE(list.firstVisible(), 1 + unit);
        bar->setValue(bar->maximum());
        list.drawn.clear();
        // repaint paints at once, so drawn is filled before the next line.
        list.viewport()->repaint();
        QVERIFY(!list.drawn.empty());
        // Rows are numbered from 1, so the last drawn row equals the row count.
        QCOMPARE(list.drawn.back(), rows);
    }

    void keysMoveTheCurrentRowWithinTheList() {
        Rows list;
        prepare(list, 25);
        QSignalSpy selected(&list, &CScrollList::rowSelected);
        QTest::keyClick(&list, Qt::Key_Down);
        QCOMPARE(list.currentRow(), 1);
        QTest::keyClick(&list, Qt::Key_PageDown);
        // From row 1, a page of ten visible rows moves nine rows, to row 10.
        QCOMPARE(list.currentRow(), 10);  // a page is the whole rows less one
        QTest::keyClick(&list, Qt::Key_End);
        QCOMPARE(list.currentRow(), 25);
        // Rows 16 to 25, ten rows, fill the screen with the last row at the bottom.
        QCOMPARE(list.firstVisible(), 16);
        QTest::keyClick(&list, Qt::Key_Up);
        QCOMPARE(list.currentRow(), 24);
        // Page Down on the last page goes to the last row, not past it.
        QTest::keyClick(&list, Qt::Key_PageDown);
        QCOMPARE(list.currentRow(), 25);
        QTest::keyClick(&list, Qt::Key_PageDown);
        QCOMPARE(list.currentRow(), 25);
        QTest::keyClick(&list, Qt::Key_Home);
        QCOMPARE(list.currentRow(), 1);
        QCOMPARE(list.firstVisible(), 1);
        QTest::keyClick(&list, Qt::Key_PageUp);
        QCOMPARE(list.currentRow(), 1);
        // The PageDown at row 25 and the PageUp at row 1 leave the row unchanged and are absent
        // from this list, so those moves emit nothing.
        const QList<int32_t> expected = {1, 10, 25, 24, 25, 1};
        QCOMPARE(selected.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i)
            QCOMPARE(selected[i][0].value<int32_t>(), expected[i]);
    }

    void theWheelScrollsLinesOrAPage() {
        Rows list;
        prepare(list, 100);
        wheel(list.viewport(), -1);
        QCOMPARE(list.firstVisible(), 2);
        wheel(list.viewport(), -2);
        QCOMPARE(list.firstVisible(), 4);
        wheel(list.viewport(), -3);  // more than two notches at once: a page
        // Three notches scroll ten rows, one page of shown rows, from 4 to 14. Fifty notches back
        // also move only a page, to 4, and five more stop at row 1.
        QCOMPARE(list.firstVisible(), 14);
        wheel(list.viewport(), 50);  // a page whatever the spin
        QCOMPARE(list.firstVisible(), 4);
        wheel(list.viewport(), 5);
        QCOMPARE(list.firstVisible(), 1);
        QCOMPARE(list.currentRow(), 0);  // scrolling does not select
    }

    void mouseAndDeleteAskTheOwner() {
        Rows list;
        prepare(list, 5);
        QSignalSpy open(&list, &CScrollList::openRequested);
        QSignalSpy menu(&list, &CScrollList::contextMenuRequested);
        QSignalSpy remove(&list, &CScrollList::deleteRequested);
        // Two row heights plus 5 pixels falls inside the third row from the top, which is row 3.
        const QPoint third(10, 2 * CScrollList::kRowHeight + 5);
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(list.currentRow(), 3);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(open.size(), 1);
        QTest::mouseClick(list.viewport(), Qt::RightButton, {}, QPoint(10, 5));
        // A right click also makes the row under it current before asking for the menu with that
        // row.
        QCOMPARE(list.currentRow(), 1);
        QCOMPARE(menu.size(), 1);
        QCOMPARE(menu[0][0].value<int32_t>(), 1);
        // Nine row heights down lies inside the tenth band of the screen, but only five rows
        // exist.
        QTest::mouseClick(list.viewport(), Qt::RightButton, {},
                          QPoint(10, 9 * CScrollList::kRowHeight));
        QCOMPARE(menu[1][0].value<int32_t>(), 0);  // below the rows: no element
        QTest::keyClick(&list, Qt::Key_Delete);
        QTest::keyClick(&list, Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(remove.size(), 2);
        // The signal's argument is false for Delete and true with Shift.
        QCOMPARE(remove[0][0].toBool(), false);
        QCOMPARE(remove[1][0].toBool(), true);
        // A release whose press went elsewhere (the application's own Delete key) does
        // nothing here.
        QTest::keyRelease(&list, Qt::Key_Delete);
        QCOMPARE(remove.size(), 2);
    }

    void documentsOfAnUnknownTypeShowThePlainDocument() {
        IconCache& icons = IconCache::shared();
        ItemInfo unknown;
        unknown.kindByte = kKindDocument;
        const TypeCode zzq = TypeCode::fromText("ZZQ");
        // Packs the four characters into typeCode, with the first one in the top byte.
        unknown.typeCode = uint32_t(zzq.chars[0]) << 24 | uint32_t(zzq.chars[1]) << 16 |
                           uint32_t(zzq.chars[2]) << 8 | zzq.chars[3];
        // No icon is known for this type, so forType gives a null pixmap.
        QVERIFY(icons.forType(unknown.typeCodeChars()).isNull());
        const ElementDisplay d = elementDisplay(unknown, false);
        QCOMPARE(d.image, 1);
        // The unknown type falls back to element picture 1.
        QCOMPARE(icons.forElement(unknown, d).toImage(), icons.element(1).toImage());
        // Our own pictures are there, distinct, 16 pixels square.
        QCOMPARE(icons.element(0).size(), QSize(16, 16));
        QVERIFY(icons.element(0).toImage() != icons.element(1).toImage());
        QVERIFY(icons.volume(2).toImage() != icons.volume(5).toImage());
        // A marked document carries the overlay over its picture.
        unknown.flags = 0x02;
        const ElementDisplay marked = elementDisplay(unknown, false);
        QCOMPARE(marked.overlay, kOverlayMarked);
        // The overlay changes the picture drawn, so it no longer equals element 1.
        QVERIFY(icons.forElement(unknown, marked).toImage() != icons.element(1).toImage());
    }
};

QTEST_MAIN(ScrollListTest)
#include "scroll_list_test.moc"
