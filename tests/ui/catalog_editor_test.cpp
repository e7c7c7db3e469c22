// The catalog editor as a user drives it from the browser, on the offscreen platform and a
// real catalog folder: new categories, the root that keeps its name, deletion with and
// without Shift, and rows of the list dropped onto the tree.
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QtTest>

#include "catalog/text_codec.h"
#include "catalog_editor/ui/catalog_frame.h"
#include "resources/commands.h"
#include "window_run.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

// The exact text expected in run.prompt.errors when a rename is refused; it is compared whole,
// line breaks included, so any change to the window's message must be made here too.
const std::string kRenameFailure =
    "Impossible de renommer la catégorie.\nCauses possibles :\n- ce nom existe déjà à ce "
    "niveau,\n- ce nom peut être trop long.";

// Collects the column-0 text of the direct children of parent, in tree order; QCOMPARE against a
// QStringList is order-sensitive, so this also checks where new or renamed categories sit. A
// childless item gives an empty list.
QStringList labels(QTreeWidgetItem* parent) {
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
    return out;
}

// Linear search over the list's top-level rows by column-0 text; returns the first match, or
// nullptr when no row carries that name.
QTreeWidgetItem* listRow(CCatalogFrame* e, const QString& name) {
    for (int i = 0; i < e->list()->topLevelItemCount(); ++i)
        if (e->list()->topLevelItem(i)->text(0) == name) return e->list()->topLevelItem(i);
    return nullptr;
}

// Three passes over the event queue, so that events posted while earlier posted events are handled
// (a list refill after a key, work after a drop) are also delivered before the checks.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

}  // namespace

// Each private slot builds its own test::WindowRun, so no catalog folder, prompt record or window
// carries over from one case to the next.
class CatalogEditorTest : public QObject {
    Q_OBJECT

    // Through the browser's command, as its menu item does; asked twice, one window.
    static CCatalogFrame* openEditor(test::WindowRun& run) {
        // Issued twice on purpose: the loop below counts editor windows, and anything other than
        // exactly one makes the helper return nullptr, which the callers' QVERIFY(e) turns into a
        // failure.
        run.frame->run(cmd::kCatalogEditor);
        run.frame->run(cmd::kCatalogEditor);
        CCatalogFrame* found = nullptr;
        int open = 0;
        for (AppWindow* w : run.app().windows())
            if (auto* e = dynamic_cast<CCatalogFrame*>(w)) found = e, ++open;
        if (open != 1) return nullptr;
        found->activateWindow();
        // Key clicks go to the focused widget of the active window, so the editor must be active
        // first; a timeout yields nullptr as well.
        if (!QTest::qWaitForWindowActive(found)) return nullptr;
        return found;
    }
    // Categories are folders under this root, so the tests check them straight on disk with
    // std::filesystem.
    static fs::path root(test::WindowRun& run) { return run.app().catalog().root(); }
    // Folders made as another program would, then read by the window.
    static void makeCategories(test::WindowRun& run, std::initializer_list<const char*> names) {
        // create_directories makes every level of a nested name such as "Photos/2001" and does not
        // fail on folders that already exist.
        for (const char* n : names) fs::create_directories(root(run) / n);
        // The editor does not watch the disk; the reload is what makes its tree and list show
        // folders created here.
        QVERIFY(run.app().reloadCatalog());
    }

  private slots:
    void newCategoriesAndTheRootThatKeepsItsName() {
        test::WindowRun run;
        CCatalogFrame* e = openEditor(run);
        QVERIFY(e);
        QCOMPARE(e->windowTitle(), QStringLiteral("Edition du Catalogue"));
        QCOMPARE(e->infoField("count"), QString::fromUtf8("0 volume(s) - 0 sous-catégorie(s)"));
        // Two passes: the first category gets the base name, the second gets the " 1" suffix
        // because that name is already taken at the root's level.
        for (int i = 0; i < 2; ++i) {
            // The new category becomes the selection, so the root is selected again each pass;
            // otherwise the second one would be made inside the first.
            e->tree()->setCurrentItem(e->tree()->root());
            e->run(cmd::kNewCategory);
            // The new one is selected with its label open for editing; Escape keeps its name.
            QVERIFY(e->editingLabel());
            // While a label is being edited, the focus widget is its line editor, which is why the
            // key goes there rather than to the tree.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!e->editingLabel());
        }
        QCOMPARE(labels(e->tree()->root()),
                 QStringList({QString::fromUtf8("Nouvelle catégorie"),
                              QString::fromUtf8("Nouvelle catégorie 1")}));
        QVERIFY(fs::is_directory(root(run) / "Nouvelle catégorie 1"));
        // The root's list shows both.
        e->tree()->setCurrentItem(e->tree()->root());
        QVERIFY(listRow(e, QString::fromUtf8("Nouvelle catégorie 1")));

        // The root: neither the command nor a direct rename touches it.
        e->tree()->setCurrentItem(e->tree()->root());
        e->tree()->setFocus();
        QVERIFY(!e->command(cmd::kRenameCatalogItem)->isEnabled());
        e->run(cmd::kRenameCatalogItem);
        QVERIFY(!e->editingLabel());
        // Refused for the root without any message: the prompt record stays empty, unlike the
        // refused rename just below.
        QVERIFY(!e->renameCategory(root(run), QStringLiteral("Autre")));
        QVERIFY(fs::is_directory(root(run)));
        QVERIFY(run.prompt.errors.empty());

        // A name no folder may hold is refused with the rename's message.
        const fs::path first = root(run) / "Nouvelle catégorie";
        // The refusal pushes exactly one message, kRenameFailure, and the folder keeps its old
        // name, as the successful rename of the same path on the next line shows.
        QVERIFY(!e->renameCategory(first, QStringLiteral("a:b")));
        QCOMPARE(run.prompt.errors, std::vector<std::string>{kRenameFailure});
        QVERIFY(e->renameCategory(first, QStringLiteral("Archives")));
        QCOMPARE(
            labels(e->tree()->root()),
            QStringList({QStringLiteral("Archives"), QString::fromUtf8("Nouvelle catégorie 1")}));
        // The catalog itself knows the new path, not just the tree's label.
        QVERIFY(run.app().catalog().categoryPosition(root(run) / "Archives"));
    }

    // Both categories are deleted while run.prompt.answer keeps its default; the folder
    // disappearing shows that this default accepts the question.
    void deleteWithShiftIsForGoodWithoutItTheTrash() {
        test::WindowRun run;
        makeCategories(run, {"Pour de bon", "Corbeille"});
        CCatalogFrame* e = openEditor(run);
        QVERIFY(e);
        struct Case {
            const char* name;
            Qt::KeyboardModifiers modifiers;
            std::string question;
        } cases[] = {
            {"Pour de bon", Qt::ShiftModifier,
             "Etes-vous sûr de vouloir définitivement supprimer la catégorie\nPour de bon\n ainsi "
             "que tout son contenu ?"},
            {"Corbeille", Qt::NoModifier,
             "Etes-vous sûr de vouloir placer la catégorie\nCorbeille\nainsi que tout son "
             "contenu à la corbeille ?"},
        };
        for (const Case& c : cases) {
            // Cleared for each case, so the comparison below sees only the question asked for that
            // key press.
            run.prompt.asked.clear();
            // itemFor maps a category path to its tree item; the later check that it returns null
            // shows the tree dropped the item along with the folder.
            e->tree()->setCurrentItem(e->tree()->itemFor(root(run) / c.name));
            e->tree()->setFocus();
            // The modifier alone picks between the two questions: with Shift the definitive
            // wording, without it the trash wording.
            QTest::keyClick(e->tree(), Qt::Key_Delete, c.modifiers);
            QCOMPARE(run.prompt.asked, std::vector<std::string>{c.question});
            QVERIFY(!fs::exists(root(run) / c.name));
            QVERIFY(!e->tree()->itemFor(root(run) / c.name));
        }
        // In the list, the selection's own question.
        makeCategories(run, {"A", "B"});
        e->tree()->setCurrentItem(e->tree()->root());
        e->list()->setFocus();
        // The question is still asked but declined, so both folders must survive.
        run.prompt.answer = false;
        run.prompt.asked.clear();
        // Only A and B are selected; the list asks a single question for its whole selection
        // instead of one per category.
        e->list()->clearSelection();
        listRow(e, QStringLiteral("A"))->setSelected(true);
        listRow(e, QStringLiteral("B"))->setSelected(true);
        QTest::keyClick(e->list(), Qt::Key_Delete, Qt::ShiftModifier);
        QCOMPARE(run.prompt.asked,
                 std::vector<std::string>{"Etes-vous sûr de vouloir définitivement supprimer les "
                                          "éléments sélectionnés?"});
        QVERIFY(fs::exists(root(run) / "A") && fs::exists(root(run) / "B"));
    }

    void ctrlDigitMarksTheSelectedVolumes() {
        test::WindowRun run;
        // scan returns the new volume's id, zero meaning the scan failed.
        const int32_t volume = run.scan("disque", {{"a.txt", 10}, {"b.txt", 20}});
        QVERIFY(volume);
        const int32_t mark = run.app().marks().create(toStoredText("Favori"), 0).id;
        // Puts the mark in favourite slot 4, the digit pressed with Ctrl below.
        run.app().favourites().toggle(4, mark);
        CCatalogFrame* e = openEditor(run);
        QVERIFY(e);
        QTreeWidgetItem* row = nullptr;
        // rows() is indexed like the list's top-level items here, so the row whose record holds
        // the scanned volume is found by position.
        for (int i = 0; i < e->list()->topLevelItemCount(); ++i)
            if (e->list()->rows()[size_t(i)].volume == volume) row = e->list()->topLevelItem(i);
        QVERIFY(row);
        e->list()->setFocus();
        e->list()->setCurrentItem(row);
        // A volume row's count field shows its files and pictures: two text files, no image.
        QCOMPARE(e->infoField("count"), QStringLiteral("2 fichiers - 0 image"));
        QVERIFY(e->command(cmd::kCatalogVolumeMarks)->isEnabled());
        QTest::keyClick(e->list(), Qt::Key_4, Qt::ControlModifier);
        // The flag is written at once, but the list is filled again through queued events, which
        // settle lets run before its rows are read.
        settle();
        const Catalog& catalog = run.app().catalog();
        QVERIFY(catalog.descriptor(catalog.findVolume(volume)).record.flags() & vf::kFlagMarked);
        // The list was filled again: its row shows the marks.
        bool marked = false;
        for (const CategoryRow& r : e->list()->rows())
            marked = marked || (r.volume == volume && r.marked);
        QVERIFY(marked);
    }

    void rowsDroppedOnTheTree() {
        test::WindowRun run;
        const int32_t volume = run.scan("disque", {{"a.txt", 10}});
        QVERIFY(volume);
        makeCategories(run, {"Photos/2001", "Archives"});
        CCatalogFrame* e = openEditor(run);
        QVERIFY(e);
        // Parents are expanded and the item scrolled into view so visualItemRect gives a real
        // on-screen rectangle; a collapsed or hidden item's rect would put the drop point
        // elsewhere.
        auto drop = [e](const fs::path& target) {
            QTreeWidgetItem* item = e->tree()->itemFor(target);
            QVERIFY(item);
            for (QTreeWidgetItem* up = item->parent(); up; up = up->parent()) up->setExpanded(true);
            e->tree()->scrollToItem(item);
            QMimeData mime;
            // Only the format is set and the payload is empty: what moves is the list's current
            // selection, set beforehand by choose.
            mime.setData(CCatalogVolumeView::kMimeType, QByteArray());
            QDropEvent event(QPointF(e->tree()->visualItemRect(item).center()), Qt::MoveAction,
                             &mime, Qt::LeftButton, Qt::NoModifier);
            // As a drag arrives: it enters the tree (which takes it) before it is dropped.
            QDragEnterEvent enter(QPoint(e->tree()->visualItemRect(item).center()), Qt::MoveAction,
                                  &mime, Qt::LeftButton, Qt::NoModifier);
            // The viewport only takes the drop after accepting the enter event, hence the check on
            // isAccepted before the drop is sent.
            QApplication::sendEvent(e->tree()->viewport(), &enter);
            QVERIFY(enter.isAccepted());
            QApplication::sendEvent(e->tree()->viewport(), &event);
            settle();
        };
        // Clears the list's selection, then selects the one named row; a missing row fails the
        // QVERIFY.
        auto choose = [e](const QString& name) {
            e->list()->clearSelection();
            QTreeWidgetItem* row = listRow(e, name);
            QVERIFY(row);
            row->setSelected(true);
        };
        // A category onto its own sub-category: refused with the message, nothing moves.
        choose(QStringLiteral("Photos"));
        // Dropping a category onto its own sub-category is refused with one message and leaves
        // folder and tree item in place.
        drop(root(run) / "Photos" / "2001");
        QCOMPARE(run.prompt.errors,
                 std::vector<std::string>{
                     "Impossible de déplacer la catégorie Photos :\n- la catégorie cible est "
                     "identique à la catégorie source,\n- ou la catégorie cible est une "
                     "sous-catégorie de la source."});
        QVERIFY(fs::is_directory(root(run) / "Photos" / "2001"));
        QVERIFY(e->tree()->itemFor(root(run) / "Photos" / "2001"));

        // Elsewhere it moves with what it holds; a volume moves too.
        choose(QStringLiteral("Photos"));
        // kRowRole holds the row's index into rows(), which is how the scanned volume's row is
        // found and added to the selection beside Photos.
        for (int i = 0; i < e->list()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = e->list()->topLevelItem(i);
            const auto at = size_t(row->data(0, CCatalogVolumeView::kRowRole).toInt());
            if (e->list()->rows()[at].volume == volume) row->setSelected(true);
        }
        // Only volume rows count here; the selected Photos category row does not appear in
        // selectedVolumes.
        QCOMPARE(e->list()->selectedVolumes(), std::vector<int32_t>{volume});
        drop(root(run) / "Archives");
        // Still the single message from the refused drop: this move raised none.
        QCOMPARE(run.prompt.errors.size(), size_t(1));
        QVERIFY(!fs::exists(root(run) / "Photos"));
        QVERIFY(e->tree()->itemFor(root(run) / "Archives" / "Photos" / "2001"));
        const Catalog& catalog = run.app().catalog();
        QCOMPARE(catalog.descriptor(catalog.findVolume(volume)).category, root(run) / "Archives");
        // Photos moved with its sub-category 2001, and the volume moved out of the root too, so
        // the root keeps Archives only.
        QCOMPARE(labels(e->tree()->root()), QStringList({QStringLiteral("Archives")}));
        // The list of the root now holds Archives alone.
        QCOMPARE(e->list()->topLevelItemCount(), 1);
    }
};

QTEST_MAIN(CatalogEditorTest)
#include "catalog_editor_test.moc"
