// The information palette, the information windows and the volume information dialog as
// the browser opens them: what they show of the current element, one of each where one is
// wanted, and what the information window writes.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

#include "browser/ui/info_palette.h"
#include "catalog/text_codec.h"
#include "organisation/comments.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {

ItemPair currentPair(WindowRun& run) {
    BrowserModel& m = run.model();
    const LevelList& l0 = m.level(0);
    const int deepest = m.deepestLevel();
    const LevelList& l = m.level(deepest);
    return {l0.elements[size_t(l0.current - 1)].key,
            deepest == 0 ? -1 : l.elements[size_t(l.current - 1)].key};
}

}  // namespace

class InfoWindowsTest : public QObject {
    Q_OBJECT
  private slots:
    void thePaletteFollowsTheSelection() {
        WindowRun run;
        const int32_t volume = run.scan("Docs", {{"a.txt", 10}, {"b.txt", 2048}});
        QVERIFY(!run.frame->command(cmd::kInfoPalette)->isChecked());
        run.frame->run(cmd::kInfoPalette);
        CInfoPalette* palette = CInfoPalette::find(run.app());
        QVERIFY(palette);
        QCOMPARE(palette->windowTitle(), QStringLiteral("Informations..."));
        QVERIFY(palette->windowFlags() & Qt::Tool);
        QVERIFY(run.frame->command(cmd::kInfoPalette)->isChecked());
        // The volume: its number of files.
        QCOMPARE(palette->field("name"), run.frame->infoField("name"));
        QCOMPARE(palette->field("files"), QStringLiteral("2 fichiers"));

        run.walkToFirstFile();
        const ItemPair first = currentPair(run);
        QCOMPARE(palette->field("name"), QStringLiteral("A.txt"));
        QCOMPARE(palette->field("files"), QString());  // not for a document
        // Marks and comment of the next file show when the user moves to it.
        const int32_t summer = run.app().marks().create(toStoredText("Été"), 0).id;
        const int32_t sea = run.app().marks().create("Mer", 0).id;
        const int level = run.model().deepestLevel();
        const int32_t second = run.model().level(level).elements[1].key;
        Annotator annotator(run.app().catalog(), run.app().stores());
        QVERIFY(annotator.setMark({{volume, second}}, summer, true).ok());
        QVERIFY(annotator.setMark({{volume, second}}, sea, true).ok());
        QVERIFY(annotator.setComment({volume, second}, "Première ligne\nseconde").ok());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(palette->field("name"), QStringLiteral("B.txt"));
        QCOMPARE(palette->field("size"), run.frame->infoField("size"));
        QCOMPARE(palette->field("marks"), QStringLiteral("Été - Mer"));
        QCOMPARE(palette->field("comment"), QStringLiteral("Première ligne\nseconde"));
        QVERIFY(first.second != second);

        // Each value's picture names it.
        const std::pair<const char*, const char*> tips[] = {
            {"sizeIcon", "Taille"},
            {"typeIcon", "Type"},
            {"modifiedIcon", "Date de modification"},
            {"createdIcon", "Date de création"},
            {"versionIcon", "Numéro de version"},
            {"volumeIcon", "Volume"},
            {"filesIcon", "Nombre de fichiers"},
            {"marksIcon", "Marques"},
            {"commentIcon", "Commentaires"},
        };
        for (const auto& [name, tip] : tips)
            QCOMPARE(palette->findChild<QLabel*>(QString::fromLatin1(name))->toolTip(),
                     QString::fromUtf8(tip));

        // The item masked away: nothing is selected any more.
        run.frame->run(cmd::kToggleMasked);
        QCOMPARE(palette->field("name"), QStringLiteral("Aucune sélection"));
        QCOMPARE(palette->field("marks"), QString());
        QCOMPARE(palette->field("size"), QString());

        // The command closes it again; open at the end of the run, it opens at the next start.
        run.frame->run(cmd::kInfoPalette);
        QTRY_VERIFY(!CInfoPalette::find(run.app()));
        run.frame->updateCommands();
        QVERIFY(!run.frame->command(cmd::kInfoPalette)->isChecked());
        run.frame->run(cmd::kInfoPalette);
        QVERIFY(CInfoPalette::find(run.app()));
        run.shell->quit();
        QVERIFY(!run.frame->isVisible());
        QCOMPARE(run.app().settings().infoPalette, uint8_t(1));
    }

    void thePaletteOpensAtItsPlaceOnlyOnTheScreen() {
        WindowRun run;
        run.app().settings().infoPos = {30, 40, 330, 540};
        CInfoPalette* palette = CInfoPalette::open(run.app());
        QCOMPARE(palette->geometry().topLeft(), QPoint(30, 40));
        QVERIFY(palette->width() >= palette->minimumSizeHint().width());
        palette->close();
        // Off every screen: centred.
        run.app().settings().infoPos = {-5000, -5000, -4700, -4500};
        palette = CInfoPalette::open(run.app());
        const QRect screen = QApplication::primaryScreen()->geometry();
        QVERIFY(screen.contains(palette->geometry().center()));
        palette->close();
    }
};

QTEST_MAIN(InfoWindowsTest)
#include "info_windows_test.moc"
