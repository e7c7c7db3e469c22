// The information palette, the information windows and the volume information dialog as
// the browser opens them: what they show of the current element, one of each where one is
// wanted, and what the information window writes.
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <QMenu>

#include "browser/ui/info_palette.h"
#include "browser/ui/info_window.h"
#include "browser/ui/volume_info_dialog.h"
#include "catalog/text_codec.h"
#include "organisation/comments.h"
#include "organisation/ui/mark_check_list.h"
#include "organisation/ui/marks_dialog.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;
namespace fs = std::filesystem;

namespace {}  // namespace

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
        const ItemPair first = run.currentPair();
        QCOMPARE(palette->field("name"), QStringLiteral("A.txt"));
        QCOMPARE(palette->field("files"), QString());  // not for a document
        // Marks and comment of the next file show when the user moves to it.
        const int32_t summer = run.app().marks().create(toStoredText("Été"), 0).id;
        const int32_t sea = run.app().marks().create("Mer", 0).id;
        const int level = run.model().deepestLevel();
        const int32_t second = run.model().level(level).elements[1].key;
        // Written as any window of the run writes: the windows are told.
        AppItemListener told(run.app());
        Annotator annotator(run.app().catalog(), run.app().stores(), &told);
        QVERIFY(annotator.setMark({{volume, second}}, summer, true).ok());
        QVERIFY(annotator.setMark({{volume, second}}, sea, true).ok());
        QVERIFY(annotator.setComment({volume, second}, "Première ligne\nseconde").ok());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(palette->field("name"), QStringLiteral("B.txt"));
        QCOMPARE(palette->field("size"), run.frame->infoField("size"));
        QCOMPARE(palette->field("marks"), QStringLiteral("Été - Mer"));
        QTRY_COMPARE(palette->field("comment"), QStringLiteral("Première ligne\nseconde"));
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

    void oneInformationWindowPerItemSavesItsMarksAndComment() {
        WindowRun run;
        const int32_t volume = run.scan("Docs", {{"a.txt", 10}, {"b.txt", 20}});
        const int32_t mark = run.app().marks().create("Lieux", 0).id;
        run.walkToFirstFile();
        const ItemPair pair = run.currentPair();
        Annotator annotator(run.app().catalog(), run.app().stores());
        QVERIFY(annotator.setMark({pair}, mark, true).ok());
        QVERIFY(run.stored(volume, pair.second).hasMarks());

        run.frame->run(cmd::kInformationWindow);
        CInfoWindow* window = CInfoWindow::find(run.app(), pair);
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Infos : A.txt"));
        QCOMPARE(window->field("size"), run.frame->infoField("size"));
        // Asked again: the same window, in front.
        run.frame->run(cmd::kInformationWindow);
        int windows = 0;
        for (AppWindow* w : run.app().windows())
            windows += dynamic_cast<CInfoWindow*>(w) != nullptr;
        QCOMPARE(windows, 1);
        QTRY_VERIFY(window->isActiveWindow());
        // Never smaller than its content; the two lists share the width.
        window->resize(10, 10);
        QVERIFY(window->width() >= window->minimumSizeHint().width());
        window->resize(800, 400);
        QTRY_VERIFY(qAbs(window->marks()->width() - window->comment()->width()) < 20);
        QVERIFY(qAbs(window->saveButton()->geometry().center().x() -
                     window->centralWidget()->width() / 2) < 4);

        // Clearing every mark there clears the flag; the comment typed is written too.
        CMarkCheckList* list = window->marks();
        QCOMPARE(list->state(0), CheckState::Checked);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->boxRect(0).center());
        QCOMPARE(list->state(0), CheckState::Clear);
        window->comment()->setFocus();
        QTest::keyClicks(window->comment(), "Vu");
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        QVERIFY(run.prompt.errors.empty());
        QVERIFY(!run.app().marks().hasAnyMark(volume, pair.second));
        QVERIFY(!run.stored(volume, pair.second).hasMarks());
        const auto comment = readComment(run.app().catalog(), pair);
        QVERIFY(comment && comment->number != 0);
        QCOMPARE(comment->text, std::string("Vu"));

        // A write that fails is told, and the text typed stays to be saved again.
        fs::remove(run.app().catalog().volumeFile(volume));
        QTest::keyClicks(window->comment(), " encore");
        QTest::mouseClick(window->saveButton(), Qt::LeftButton);
        QCOMPARE(run.prompt.errors.size(), size_t(1));
        QCOMPARE(window->comment()->toPlainText(), QStringLiteral("Vu encore"));
        window->close();
    }

    void volumeInformationFromTheMenuAndFromOpen() {
        WindowRun run;
        run.scan("Docs", {{"a.txt", 10}, {"b.txt", 2000}, {"sub/c.txt", 30}});
        QVERIFY(run.frame->command(cmd::kVolumeInformation)->isEnabled());
        // On the volume list: nothing to mask, no information window.
        QVERIFY(!run.frame->command(cmd::kToggleMasked)->isEnabled());
        QVERIFY(!run.frame->command(cmd::kInformationWindow)->isEnabled());
        QStringList seen;
        for (int id : {cmd::kVolumeInformation, cmd::kOpen}) {
            whenModal<CVolumeInfoDialog>([&](CVolumeInfoDialog* d) {
                QCOMPARE(d->windowTitle(), QStringLiteral("Informations"));
                QCOMPARE(d->value(QStringLiteral("Catégorie :")), QStringLiteral("aucune"));
                QCOMPARE(d->value(QStringLiteral("Date de modification :")), QStringLiteral("na"));
                QCOMPARE(d->value(QStringLiteral("Total :")), QStringLiteral("3"));
                QCOMPARE(d->value(QStringLiteral("Fichiers texte :")), QStringLiteral("3"));
                QCOMPARE(d->value(QStringLiteral("Volume :")), QStringLiteral("Docs"));
                // Bytes with their digits grouped by spaces.
                QVERIFY(QRegularExpression(QStringLiteral("^\\d{1,3}( \\d{3})* octets$"))
                            .match(d->value(QStringLiteral("Taille :")))
                            .hasMatch());
                seen << d->value(QStringLiteral("Volume :"));
                clickButton(d, QStringLiteral("OK"));
            });
            run.frame->run(id);
        }
        QCOMPARE(seen.size(), 2);

        // The context menus: 167 on a volume, 166 on an item, live by the same rules.
        QMenu* volumeMenu = run.frame->contextMenuFor(0, 1);
        QVERIFY(volumeMenu->actions().contains(run.frame->command(cmd::kVolumeInformation)));
        QVERIFY(!volumeMenu->actions().contains(run.frame->command(cmd::kToggleMasked)));
        run.walkToFirstFile();
        QMenu* itemMenu = run.frame->contextMenuFor(run.model().deepestLevel(), 1);
        for (int id :
             {cmd::kInformationWindow, cmd::kEditMarks, cmd::kEditComments, cmd::kToggleMasked}) {
            QVERIFY(itemMenu->actions().contains(run.frame->command(id)));
            QVERIFY(run.frame->command(id)->isEnabled());
        }
    }
};

QTEST_MAIN(InfoWindowsTest)
#include "info_windows_test.moc"
