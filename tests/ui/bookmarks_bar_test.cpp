// The "Signets" bar of the browser and the dialogs that organise the bookmarks, driven as
// the user drives them: what the store holds afterwards, what every bar lists, where a
// bookmark leads and what is refused.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include "catalog/text_codec.h"
#include "organisation/bookmark_lists.h"
#include "organisation/ui/bookmarks_bar.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
using namespace orvanex::test;

namespace {

// The refusal text for a group name that clashes with a sibling's. The create check and the rename
// check below both compare the last recorded error with it.
constexpr char kNameTaken[] = "Le nom du groupe existe déjà à ce niveau.";

// Collects the texts of a list's rows in display order, so a whole bar can be compared in one
// QCOMPARE. An empty list gives an empty QStringList.
QStringList rows(QListWidget* list) {
    QStringList texts;
    for (int r = 0; r < list->count(); ++r) texts << list->item(r)->text();
    return texts;
}

// Collects a combo box's entry texts in order, including the two fixed entries the bar puts before
// the groups.
QStringList entries(QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
    return texts;
}

// The organiser's rows as "  " per level and the text, in tree order.
QStringList treeRows(QTreeWidget* tree) {
    QStringList texts;
    // The iterator visits each item before its children, so rows come out in tree order.
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        int depth = 0;
        // Counts the parents up to a top-level item: a top-level row gets no indent and a
        // grandchild gets four spaces, as in "    Vieux".
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
        texts << QString(depth * 2, QLatin1Char(' ')) + (*it)->text(0);
    }
    return texts;
}

int32_t groupNamed(Application& app, const std::string& name) {
    const BookmarkStore& store = app.stores().bookmarks();
    for (int32_t i = 1; i <= store.groupCount(); ++i)
        if (store.group(i)->name.str() == toStoredText(name)) return store.group(i)->id;
    return 0;
}

}  // namespace

// Each private slot builds its own WindowRun or BookmarkStore, so no store or window carries over
// from one test to the next.
class BookmarksBarTest : public QObject {
    Q_OBJECT
  private slots:
    void aNewBookmarkShowsAtOnceAndLeadsTheBrowserThere() {
        WindowRun run;
        const int32_t docs = run.scan("Docs", {{"a.txt", 10}, {"b.txt", 20}});
        const int32_t music = run.scan("Music", {{"c.mp3", 30}});
        CBookmarksBar* bar = run.frame->bookmarksBar();
        QVERIFY(!bar->isVisibleTo(run.frame));
        run.frame->run(cmd::kBookmarksBar);
        QVERIFY(bar->isVisibleTo(run.frame));
        run.frame->updateCommands();
        QVERIFY(run.frame->command(cmd::kBookmarksBar)->isChecked());
        QCOMPARE(run.app().settings().personals, uint8_t(1));
        QCOMPARE(entries(bar->groupBox()), (QStringList{QStringLiteral("Tous les signets"),
                                                        QStringLiteral("Signets sans groupe")}));
        // Shows the ungrouped entry, so bookmarks added while no group is chosen appear in the
        // list as they are made.
        QVERIFY(bar->chooseEntry(kUngroupedBookmarks));

        run.model().navigate(docs, -1);
        run.walkToFirstFile();
        const ItemPair file = run.currentPair();
        run.frame->run(cmd::kAddBookmark);
        // The file is named "a.txt" on disk, but the bar lists it as "A.txt".
        QCOMPARE(rows(bar->list()), QStringList{QStringLiteral("A.txt")});
        // The same file again: asked, and No adds nothing.
        run.prompt.answer = false;
        run.frame->run(cmd::kAddBookmark);
        QCOMPARE(run.prompt.asked.back(),
                 std::string("Un signet identique existe déjà.\nVoulez-vous tout de même "
                             "ajouter celui-ci ?"));
        QCOMPARE(run.app().stores().bookmarks().bookmarkCount(), 1);
        // Set back to yes so that the later questions of this test are answered Yes.
        run.prompt.answer = true;

        // A volume, bookmarked from the first level.
        run.model().navigate(music, -1);
        run.frame->run(cmd::kAddBookmark);
        QCOMPARE(rows(bar->list()),
                 (QStringList{QStringLiteral("A.txt"), QStringLiteral("Music")}));

        // A click on a bookmark leads the browser to it, its volume's category first.
        QTest::mouseClick(bar->list()->viewport(), Qt::LeftButton, {},
                          bar->list()->visualItemRect(bar->list()->item(0)).center());
        QCOMPARE(run.currentPair(), file);
        QTest::mouseClick(bar->list()->viewport(), Qt::LeftButton, {},
                          bar->list()->visualItemRect(bar->list()->item(1)).center());
        // A volume bookmark leads back to {music, -1}, the same pair that navigate(music, -1) used
        // when it was made.
        QCOMPARE(run.currentPair(), (ItemPair{music, -1}));

        // Another window's bar lists the same store, and follows its changes.
        CVolumeFrame* other = run.shell->openBrowser();
        QCOMPARE(rows(other->bookmarksBar()->list()).size(), 2);
        QVERIFY(other->bookmarksBar()->isVisibleTo(other));  // the setting it opened with
        // removeBookmark changes only the store. The other window's list is read after
        // tellBookmarkBars, the call that tells the bars of the application about the change.
        run.app().stores().bookmarks().removeBookmark(1);
        tellBookmarkBars(run.app());
        QCOMPARE(rows(other->bookmarksBar()->list()), QStringList{QStringLiteral("Music")});
    }

    void theBarListsGroupsByPathAndFillsTheGroupItShows() {
        WindowRun run;
        const int32_t docs = run.scan("Docs", {{"a.txt", 10}});
        BookmarkStore& store = run.app().stores().bookmarks();
        const int32_t beta = store.createGroup("beta");
        const int32_t alpha = store.createGroup("Alpha");
        const int32_t zeta = store.createGroup("zeta");
        QCOMPARE(store.moveGroup(zeta, alpha), BookmarkStore::MoveResult::Moved);
        tellBookmarkBars(run.app());
        CBookmarksBar* bar = run.frame->bookmarksBar();
        // The combo follows the group tree: Alpha, then zeta now nested under it, then beta.
        QCOMPARE(
            entries(bar->groupBox()),
            (QStringList{QStringLiteral("Tous les signets"), QStringLiteral("Signets sans groupe"),
                         QStringLiteral("Alpha"), QStringLiteral("zeta"), QStringLiteral("beta")}));
        // zeta, the only group with a parent, carries 1 under Qt::UserRole + 1 at index 3.
        QCOMPARE(bar->groupBox()->itemData(3, Qt::UserRole + 1).toInt(), 1);

        // The bar shows "zeta": a new bookmark goes there, and a renamed group stays shown.
        run.frame->run(cmd::kBookmarksBar);
        QVERIFY(bar->chooseEntry(zeta));
        run.model().navigate(docs, -1);
        run.frame->run(cmd::kAddBookmark);
        // Only zeta is shown at this point, and the new bookmark is stored in zeta.
        QCOMPARE(store.bookmark(1)->group, zeta);
        QCOMPARE(rows(bar->list()), QStringList{QStringLiteral("Docs")});
        QVERIFY(store.renameGroup(zeta, "omega"));
        tellBookmarkBars(run.app());
        // After the rename the bar still holds zeta's id, so the choice survives a change of name.
        QCOMPARE(bar->entry(), zeta);
        // A group lists its own bookmarks only, not those of its sub-groups.
        QVERIFY(bar->chooseEntry(alpha));
        QVERIFY(rows(bar->list()).isEmpty());
        QVERIFY(bar->chooseEntry(kAllBookmarks));
        QCOMPARE(rows(bar->list()).size(), 1);
        (void)beta;
    }

    void theOrganiserCreatesRenamesMovesAndDeletes() {
        WindowRun run;
        const int32_t docs = run.scan("Docs", {{"a.txt", 10}});
        run.model().navigate(docs, -1);
        run.frame->run(cmd::kAddBookmark);
        CBookmarkOrganiser organiser(run.app(), run.frame);
        std::string typed;
        // Each createGroup or renameGroup takes whatever `typed` holds at the moment of the call.
        organiser.askName = [&](const QString&) { return std::optional<std::string>(typed); };
        BookmarkStore& store = run.app().stores().bookmarks();

        QVERIFY(organiser.button(1059)->isEnabled());
        QVERIFY(!organiser.button(1062)->isEnabled());
        QVERIFY(!organiser.button(1061)->isEnabled());
        for (const char* name : {"Travail", "Photos", "Vieux"}) {
            typed = name;
            organiser.createGroup();
        }
        const int32_t work = groupNamed(run.app(), "Travail"),
                      photos = groupNamed(run.app(), "Photos"),
                      old = groupNamed(run.app(), "Vieux");
        QVERIFY(work && photos && old);
        // "TRAVAIL" differs from "Travail" only in case, yet it is refused and the count stays at
        // 3.
        typed = "TRAVAIL";
        organiser.createGroup();
        QCOMPARE(run.prompt.errors.back(), std::string(kNameTaken));
        QCOMPARE(store.groupCount(), 3);
        // The other windows' bars follow.
        QCOMPARE(run.frame->bookmarksBar()->groupBox()->count(), 5);

        // Photos into Travail, Vieux into Photos; then Travail onto its grandchild.
        std::optional<int32_t> target = work;
        organiser.askGroup = [&] { return target; };
        QVERIFY(organiser.select(photos));
        QVERIFY(organiser.button(1062)->isEnabled());
        organiser.moveSelected();
        target = photos;
        QVERIFY(organiser.select(old));
        organiser.moveSelected();
        // The path puts a backslash before each name from the top: Travail, Photos, Vieux gives
        // "\\Travail\\Photos\\Vieux".
        QCOMPARE(store.groupPath(old), std::string("\\Travail\\Photos\\Vieux"));
        target = old;
        QVERIFY(organiser.select(work));
        // Vieux is Travail's grandchild here, so the move is refused and Travail keeps parent 0.
        organiser.moveSelected();
        QCOMPARE(run.prompt.errors.back(), std::string("Impossible de déplacer ce groupe dans "
                                                       "lui-même\nou un de ses sous-groupes."));
        QCOMPARE(store.groupParent(work), 0);
        // Onto "Signets": a group at the top again.
        target = 0;
        QVERIFY(organiser.select(photos));
        organiser.moveSelected();
        QCOMPARE(store.groupParent(photos), 0);
        // The bookmark into Photos; choosing Photos opens its branch and closes the others.
        target = photos;
        // Selects the bookmark rather than a group, and the enabled buttons change with it.
        QVERIFY(organiser.select(0, 1));
        QVERIFY(!organiser.button(1062)->isEnabled());
        QVERIFY(organiser.button(1063)->isEnabled());
        organiser.moveSelected();
        QCOMPARE(store.bookmark(1)->group, photos);
        QVERIFY(organiser.select(photos));
        // Photos is now at the top, holding Vieux and the Docs bookmark; Travail, left empty,
        // comes after it.
        QCOMPARE(treeRows(organiser.tree()),
                 (QStringList{QStringLiteral("Photos"), QStringLiteral("  Vieux"),
                              QStringLiteral("  Docs"), QStringLiteral("Travail")}));
        QVERIFY(organiser.tree()->currentItem()->isExpanded());

        // Renamed: a sibling's name is refused without regard to case.
        typed = "travail";
        // Renaming acts on the selected group, Photos. "Images" is accepted, and Vieux's path
        // changes with it because paths are built from the group names.
        organiser.renameGroup();
        QCOMPARE(run.prompt.errors.back(), std::string(kNameTaken));
        typed = "Images";
        organiser.renameGroup();
        QCOMPARE(store.groupPath(old), std::string("\\Images\\Vieux"));

        // Deleted with its sub-groups and their bookmarks, once the user said yes.
        run.prompt.answer = false;
        // Removal targets Images. With No nothing goes; with Yes, Images, Vieux and the bookmark
        // go, leaving only Travail.
        organiser.removeSelected();
        QCOMPARE(store.groupCount(), 3);
        run.prompt.answer = true;
        organiser.removeSelected();
        QCOMPARE(run.prompt.asked.back(),
                 std::string("Etes-vous sûr de vouloir supprimer les signets sélectionnés ?"));
        QCOMPARE(store.groupCount(), 1);
        QCOMPARE(store.bookmarkCount(), 0);
        QCOMPARE(treeRows(organiser.tree()), QStringList{QStringLiteral("Travail")});
    }

    void theGroupChoiceAndTheNameBox() {
        BookmarkStore store;
        const int32_t work = store.createGroup("Travail");
        store.createGroup("Photos");
        QVERIFY(store.moveGroup(store.createGroup("Vieux"), work) ==
                BookmarkStore::MoveResult::Moved);
        CBookmarkGroupChooser chooser(store);
        // No row is selected yet, so chosen() gives -1 and OK stays off.
        QCOMPARE(chooser.chosen(), -1);
        QPushButton* ok = nullptr;
        for (QPushButton* b : chooser.findChildren<QPushButton*>())
            if (b->text() != QStringLiteral("Annuler")) ok = b;
        QVERIFY(!ok->isEnabled());
        // Item 0 is the root "Signets", chosen as 0. Groups nest under it, with Photos before
        // Travail and Vieux under Travail, so child(1) is Travail.
        QTreeWidgetItem* root = chooser.tree()->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("Signets"));
        QCOMPARE(treeRows(chooser.tree()),
                 (QStringList{QStringLiteral("Signets"), QStringLiteral("  Photos"),
                              QStringLiteral("  Travail"), QStringLiteral("    Vieux")}));
        root->setSelected(true);
        QVERIFY(ok->isEnabled());
        QCOMPARE(chooser.chosen(), 0);
        root->setSelected(false);
        root->child(1)->setSelected(true);
        QCOMPARE(chooser.chosen(), work);

        // The name box starts empty with its accept button off, and typing turns the button on.
        CBookmarkGroupNameDialog name{QString()};
        QPushButton* accept = nullptr;
        for (QPushButton* b : name.findChildren<QPushButton*>())
            if (b->text() != QStringLiteral("Annuler")) accept = b;
        QVERIFY(!accept->isEnabled());
        QTest::keyClicks(name.edit(), QStringLiteral("Photos"));
        QVERIFY(accept->isEnabled());
        name.edit()->setText(QStringLiteral("Été"));
        // storedName() gives the same stored form as toStoredText for a name with an accented
        // letter.
        QCOMPARE(name.storedName(), toStoredText("Été"));
        // 255 characters are kept whole, and no more are taken.
        name.edit()->setText(QString(300, QLatin1Char('x')));
        QCOMPARE(name.storedName().size(), size_t(255));
    }
};

// QTEST_MAIN supplies main() and runs every private slot. The .moc include gives this .cpp-defined
// Q_OBJECT class its meta-object.
QTEST_MAIN(BookmarksBarTest)
#include "bookmarks_bar_test.moc"
