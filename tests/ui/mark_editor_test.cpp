// The marks editor as a user drives it from the browser, on the offscreen platform and a
// real catalog folder: new marks, renaming, deleting, moving by dragging, the favourite
// keys, the marks file it writes and the place it keeps.
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QtTest>
#include <map>

#include "app/ui/shell.h"
#include "browser/ui/volume_frame.h"
#include "catalog/byte_order.h"
#include "catalog/layout.h"
#include "catalog/text_codec.h"
#include "fake_drives.h"
#include "organisation/ui/mark_editor.h"
#include "resources/commands.h"
#include "test_support.h"

using namespace orvanex;
namespace fs = std::filesystem;

namespace {

const std::string kRenameClash =
    "Impossible de renommer la marque.\nUne marque portant le même nom existe déjà à ce niveau.";
const std::string kMoveClash =
    "Impossible de déplacer la marque.\nUne marque portant le même nom existe déjà à ce niveau.";
const std::string kDeleteQuestion =
    "Etes-vous sûr de vouloir définitivement supprimer les éléments sélectionnés?";

// Keeps every question and message with its title; answers questions with `answer`.
struct RecordingPrompt : UserPrompt {
    bool answer = true;
    std::vector<std::pair<std::string, std::string>> asked, errors;
    bool ask(std::string_view title, std::string_view text) override {
        asked.emplace_back(title, text);
        return answer;
    }
    void error(std::string_view title, std::string_view text) override {
        errors.emplace_back(title, text);
    }
};

struct NoTrash : FileTrash {
    bool moveToTrash(const fs::path&) override { return false; }
};

// Stands for a picture window: hears what the hub posts to those.
struct PictureWindowStandIn : AppWindow {
    std::vector<std::pair<uint32_t, int64_t>> heard;
    WindowKind kind() const override { return WindowKind::PictureWindow; }
    void receive(const AppMessage& m) override {
        if (m.id >= kMarkAdded && m.id <= kFavouriteMarkCleared) heard.emplace_back(m.id, m.wParam);
    }
};

void move(QWidget* w, QPoint to) {
    QMouseEvent e(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

QString q(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// One program run on a catalog of its own, its browser window open.
struct Run {
    test::TempDir dir;
    std::map<std::string, std::string> env;
    RecordingPrompt prompt;
    NoTrash trash;
    test::FakeDrives drives;
    std::unique_ptr<Shell> shell;
    CVolumeFrame* browser = nullptr;
    PictureWindowStandIn pictures;

    Run() {
        env = {{"ORVANEX_HOME", (dir.path() / "home").string()},
               {"XDG_CONFIG_HOME", (dir.path() / "config").string()},
               {"XDG_STATE_HOME", (dir.path() / "state").string()}};
        Shell::Options o;
        o.prompt = &prompt;
        o.trash = &trash;
        o.drives = &drives;
        o.getenv = [this](const char* n) -> const char* {
            auto it = env.find(n);
            return it == env.end() ? nullptr : it->second.c_str();
        };
        o.autoScan = false;
        o.startWindow = false;
        shell = std::make_unique<Shell>(o);
        browser = shell->start();
        app().registerWindow(&pictures);
    }
    ~Run() { app().unregisterWindow(&pictures); }
    Application& app() { return shell->app(); }
    MarkStore& marks() { return app().marks(); }
    fs::path marksFile() { return app().catalog().root() / kMarksFileName; }

    // Through the browser's command, as the menu item does.
    CMarkEditFrame* openEditor() {
        browser->run(cmd::kMarksEditor);
        CMarkEditFrame* found = nullptr;
        int open = 0;
        for (AppWindow* w : app().windows())
            if (auto* e = dynamic_cast<CMarkEditFrame*>(w)) found = e, ++open;
        if (open != 1) return nullptr;
        found->activateWindow();
        if (!QTest::qWaitForWindowActive(found)) return nullptr;
        found->view()->setFocus();
        return found;
    }
    // A mark made as another window would, before the editor opens.
    int32_t mark(const char* name, int32_t parent = 0) {
        return marks().create(toStoredText(name), parent).id;
    }
    std::string nameOf(int32_t id) {
        return fromStoredText(marks().record(marks().indexOf(id))->name.str());
    }
    // The events queued meanwhile (posted messages, an ended label edit).
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
};

QStringList labels(QTreeWidgetItem* parent) {
    QStringList out;
    for (int i = 0; i < parent->childCount(); ++i) out << parent->child(i)->text(0);
    return out;
}

// The edit field open on the selected mark.
QLineEdit* labelEdit(CMarkEditFrame* e) {
    return qobject_cast<QLineEdit*>(e->view()->indexWidget(e->view()->currentIndex()));
}

// Types `text` into the open label edit and confirms it with Enter.
void typeLabel(CMarkEditFrame* e, const QString& text) {
    QLineEdit* edit = labelEdit(e);
    QVERIFY(edit);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

struct Drag {
    CMarkEditView* tree;
    QPoint at(QTreeWidgetItem* item) { return tree->visualItemRect(item).center(); }
    // Drags `item` onto `target` and lets go; true when the tree offered it as a target.
    bool drop(QTreeWidgetItem* item, QTreeWidgetItem* target) {
        tree->scrollToItem(item);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at(item));
        move(tree->viewport(), at(item) + QPoint(0, QApplication::startDragDistance() + 1));
        if (!tree->dragging()) {
            QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at(target));
            return false;
        }
        move(tree->viewport(), at(target));
        const bool valid = tree->overValidTarget();
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at(target));
        return valid;
    }
};

// The marks file read by hand, as its layout says: "ORV4" "MarK", then two lists, each an
// index size, one offset per element, a data size and the elements (a length word, the
// bytes, one byte of padding to an even length).
struct MarksFileReader {
    struct Mark {
        int32_t id, parent;
        std::string name;  // Windows-1252
    };
    std::vector<Mark> marks;
    std::vector<std::array<int32_t, 3>> links;
    std::string error;

    explicit MarksFileReader(const std::vector<uint8_t>& f) {
        if (f.size() < 8 || std::string(f.begin(), f.begin() + 8) != "ORV4MarK") {
            error = "magic";
            return;
        }
        size_t at = 8;
        for (int list = 0; list < 2 && error.empty(); ++list) {
            auto be = [&](size_t p) -> uint32_t {
                if (p + 4 > f.size()) {
                    error = "short";
                    return 0;
                }
                return loadBE32(f.data() + p);
            };
            const uint32_t indexSize = be(at);
            const size_t count = indexSize / 4, data = at + 4 + indexSize + 4;
            const uint32_t dataSize = be(at + 4 + indexSize);
            for (size_t i = 0; i < count && error.empty(); ++i) {
                const uint32_t offset = be(at + 4 + 4 * i);
                const uint32_t length = be(data + offset);  // padded element + 4
                if (length % 2 != 0 || data + offset + length > f.size()) error = "element";
                if (!error.empty()) break;
                const uint8_t* p = f.data() + data + offset + 4;
                if (list == 0) {
                    const uint8_t n = p[8];
                    if (length != 4 + ((9u + n + 1) & ~1u)) error = "mark length";
                    marks.push_back({int32_t(loadLE32(p)), int32_t(loadLE32(p + 4)),
                                     std::string(reinterpret_cast<const char*>(p + 9), n)});
                } else {
                    if (length != 16) error = "link length";
                    links.push_back(
                        {int32_t(loadLE32(p)), int32_t(loadLE32(p + 4)), int32_t(loadLE32(p + 8))});
                }
            }
            at = data + dataSize;
        }
        if (error.empty() && at != f.size()) error = "trailing bytes";
    }
};

}  // namespace

class MarkEditorTest : public QObject {
    Q_OBJECT
  private slots:
    void newMarksTakeTheDefaultNamesAndOpenForEditing() {
        Run run;
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        QVERIFY(run.openEditor() == e);  // one at a time
        QCOMPARE(e->windowTitle(), q("Edition des Marques"));
        QCOMPARE(e->menuBar()->actions().first()->text(), q("&Marques"));
        QTreeWidgetItem* root = e->view()->root();
        QCOMPARE(e->view()->topLevelItemCount(), 1);
        QCOMPARE(root->text(0), q("Marques"));
        QCOMPARE(root->data(0, CMarkEditView::kIdRole).toInt(), 0);
        QVERIFY(!e->command(cmd::kRenameMark)->isEnabled());
        QVERIFY(!e->command(cmd::kDeleteMark)->isEnabled());
        e->view()->editItem(root);  // the root is never renamed
        QVERIFY(!e->editingLabel());

        for (int n = 0; n < 3; ++n) {
            e->view()->setCurrentItem(root);
            e->run(cmd::kNewMark);
            QVERIFY(e->editingLabel());
            QCOMPARE(labelEdit(e)->text(), e->view()->currentItem()->text(0));
            QTest::keyClick(labelEdit(e), Qt::Key_Escape);
            run.settle();
        }
        QCOMPARE(labels(root), QStringList({q("Nouvelle catégorie"), q("Nouvelle catégorie 1"),
                                            q("Nouvelle catégorie 2")}));
        QCOMPARE(run.marks().count(), 3);
        QCOMPARE(run.marks().record(1)->id, 1);
        // Under the selected mark, with the same first name.
        e->view()->setCurrentItem(root->child(2));
        e->run(cmd::kNewMark);
        QTest::keyClick(labelEdit(e), Qt::Key_Escape);
        run.settle();
        QCOMPARE(labels(root->child(2)), QStringList({q("Nouvelle catégorie")}));
        QCOMPARE(run.marks().parentOf(4), 3);
        QVERIFY(root->child(2)->isExpanded());
        QVERIFY(e->command(cmd::kRenameMark)->isEnabled());
        // The other windows heard of each one, through the application.
        QCOMPARE(run.pictures.heard.size(), size_t(4));
        QCOMPARE(run.pictures.heard[3], std::make_pair(uint32_t(kMarkAdded), int64_t(0)));
    }

    void renamingRefusesASiblingsNameButNotItsOwnInAnotherCase() {
        Run run;
        const int32_t photos = run.mark("photos"), vacances = run.mark("Vacances");
        run.mark("photos", vacances);  // the same name one level down is no clash
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        CMarkEditView* tree = e->view();
        const struct {
            int32_t id;
            const char* typed;
            const char* error;  // null: renamed
            const char* stored;
            const char* topLabels;
        } cases[] = {
            {vacances, "PHOTOS", "clash", "Vacances", "photos|Vacances"},
            {photos, "Photos", nullptr, "Photos", "Photos|Vacances"},  // a change of case
            {photos, "Photos", nullptr, "Photos", "Photos|Vacances"},  // its own name
            {vacances, "Été à Noël", nullptr, "Été à Noël", "Été à Noël|Photos"},
            {photos, "été À NOËL", "clash", "Photos", "Été à Noël|Photos"},
            {photos, "", nullptr, "Photos", "Été à Noël|Photos"},  // taken as cancelled
        };
        for (const auto& c : cases) {
            run.prompt.errors.clear();
            tree->setCurrentItem(tree->itemOf(c.id));
            e->run(cmd::kRenameMark);
            QVERIFY(e->editingLabel());
            QCOMPARE(labelEdit(e)->text(), q(run.nameOf(c.id).c_str()));
            // Delete goes to the field being typed in, never to the mark.
            QTest::keyClick(labelEdit(e), Qt::Key_Delete);
            QVERIFY(run.prompt.asked.empty());
            typeLabel(e, q(c.typed));
            run.settle();
            QCOMPARE(run.prompt.errors.size(), size_t(c.error ? 1 : 0));
            if (c.error) {
                QCOMPARE(run.prompt.errors[0].first, std::string("Renommer une marque"));
                QCOMPARE(run.prompt.errors[0].second, kRenameClash);
            }
            QCOMPARE(run.nameOf(c.id), std::string(c.stored));
            QCOMPARE(labels(tree->root()).join(QLatin1Char('|')), q(c.topLabels));
        }
        // Renamed and written at once, in Windows-1252.
        MarksFileReader file(test::readFile(run.marksFile()));
        QCOMPARE(file.error, std::string());
        QCOMPARE(file.marks[1].name, std::string("\xC9t\xE9 \xE0 No\xEBl"));
        int renamed = 0;
        for (const auto& [id, w] : run.pictures.heard) renamed += id == kMarkRenamed;
        QCOMPARE(renamed, 2);

        // A favourite is edited by its bare name.
        run.app().favourites().toggle(7, photos);
        QCOMPARE(tree->itemOf(photos)->text(0), q("Photos - Ctrl+7"));
        tree->setCurrentItem(tree->itemOf(photos));
        e->run(cmd::kRenameMark);
        QCOMPARE(labelEdit(e)->text(), q("Photos"));
        typeLabel(e, q("Images"));
        run.settle();
        QCOMPARE(tree->itemOf(photos)->text(0), q("Images - Ctrl+7"));
    }

    void deletingAsksThenTakesTheSubtreeItsLinksAndSlots() {
        Run run;
        const int32_t a = run.mark("A"), b = run.mark("B", a), other = run.mark("Autre");
        run.marks().addLink(1000, 24, b);
        run.app().favourites().toggle(5, b);
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        CMarkEditView* tree = e->view();
        tree->setCurrentItem(tree->itemOf(a));
        run.prompt.answer = false;
        QTest::keyClick(tree, Qt::Key_Delete);  // the Delete key sends the command
        QCOMPARE(run.prompt.asked.size(), size_t(1));
        QCOMPARE(run.prompt.asked[0].first, std::string("Suppression..."));
        QCOMPARE(run.prompt.asked[0].second, kDeleteQuestion);
        QCOMPARE(run.marks().count(), 3);

        run.prompt.answer = true;
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(run.marks().count(), 1);
        QVERIFY(!tree->itemOf(a) && !tree->itemOf(b));
        QCOMPARE(labels(tree->root()), QStringList({q("Autre")}));
        QVERIFY(run.marks().links().empty());
        QCOMPARE(run.app().settings().favouriteMarks[5], 0);
        run.settle();
        // Each deleted mark, its descendants first.
        std::vector<std::pair<uint32_t, int64_t>> deleted;
        for (const auto& h : run.pictures.heard)
            if (h.first == kMarkDeleted) deleted.push_back(h);
        QCOMPARE(deleted,
                 (std::vector<std::pair<uint32_t, int64_t>>{{kMarkDeleted, b}, {kMarkDeleted, a}}));
        // The root is never deleted.
        tree->setCurrentItem(tree->root());
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(run.prompt.asked.size(), size_t(2));
        QCOMPARE(MarksFileReader(test::readFile(run.marksFile())).marks.size(), size_t(1));
        QCOMPARE(run.marks().record(1)->id, other);
    }

    void draggingFollowsTheTreeRulesAndRefusesAClash() {
        Run run;
        const int32_t a = run.mark("A"), b = run.mark("B", a), c = run.mark("C", b);
        const int32_t x = run.mark("X"), xb = run.mark("b", x);
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        e->resize(300, 400);
        e->view()->expandAll();
        Drag drag{e->view()};
        auto item = [&](int32_t id) { return e->view()->itemOf(id); };

        // Onto its grandchild: no target, nothing moves, nothing said.
        QVERIFY(!drag.drop(item(a), item(c)));
        QCOMPARE(run.marks().parentOf(a), 0);
        QCOMPARE(item(c)->parent(), item(b));
        QVERIFY(run.prompt.errors.empty());
        // Onto its own parent: the same.
        QVERIFY(!drag.drop(item(c), item(b)));
        QCOMPARE(run.marks().parentOf(c), b);

        // "b" under A, where "B" is: refused with the message, nothing changes.
        QVERIFY(drag.drop(item(xb), item(a)));
        QCOMPARE(run.prompt.errors.size(), size_t(1));
        QCOMPARE(run.prompt.errors[0].first, std::string("Déplacement d'une marque"));
        QCOMPARE(run.prompt.errors[0].second, kMoveClash);
        QCOMPARE(run.marks().parentOf(xb), x);
        QCOMPARE(item(xb)->parent(), item(x));

        // A with its subtree under X, in name order; then C onto the root: to the top.
        run.settle();
        run.pictures.heard.clear();
        QVERIFY(drag.drop(item(a), item(x)));
        QCOMPARE(run.marks().parentOf(a), x);
        QCOMPARE(labels(item(x)), QStringList({q("A"), q("b")}));
        QCOMPARE(item(c)->parent(), item(b));
        QCOMPARE(e->view()->currentItem(), item(a));
        QVERIFY(drag.drop(item(c), e->view()->root()));
        QCOMPARE(run.marks().parentOf(c), 0);
        QCOMPARE(labels(e->view()->root()), QStringList({q("C"), q("X")}));
        run.settle();
        QCOMPARE(run.pictures.heard,
                 (std::vector<std::pair<uint32_t, int64_t>>{
                     {kMarkMoved, a}, {kMarkMoved, b}, {kMarkMoved, c}, {kMarkMoved, c}}));
        // The root itself does not move.
        QVERIFY(!drag.drop(e->view()->root(), item(x)));
        // What moved is in the file already.
        for (const auto& m : MarksFileReader(test::readFile(run.marksFile())).marks)
            QCOMPARE(m.parent, run.marks().parentOf(m.id));
    }

    void ctrlDigitTogglesTheSelectedMarksSlot() {
        Run run;
        const int32_t first = run.mark("Premier"), second = run.mark("Second");
        run.app().settings().favouriteMarks[8] = 77;  // a mark of another catalog
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        CMarkEditView* tree = e->view();
        auto& favourites = run.app().settings().favouriteMarks;
        const struct {
            int32_t select;  // 0: the root
            int digit;
            int32_t slot3, slot4;
            const char* firstLabel;
            const char* secondLabel;
        } steps[] = {
            {first, 3, first, 0, "Premier - Ctrl+3", "Second"},
            {first, 3, 0, 0, "Premier", "Second"},  // the same keys again remove it
            {first, 3, first, 0, "Premier - Ctrl+3", "Second"},
            {first, 4, 0, first, "Premier - Ctrl+4", "Second"},  // moved to 4
            {second, 4, 0, second, "Premier", "Second - Ctrl+4"},
            {0, 3, 0, second, "Premier", "Second - Ctrl+4"},  // nothing on the root
        };
        for (const auto& s : steps) {
            tree->setCurrentItem(tree->itemOf(s.select));
            QTest::keyClick(tree, Qt::Key(Qt::Key_0 + s.digit), Qt::ControlModifier);
            QCOMPARE(favourites[3], s.slot3);
            QCOMPARE(favourites[4], s.slot4);
            QCOMPARE(tree->itemOf(first)->text(0), q(s.firstLabel));
            QCOMPARE(tree->itemOf(second)->text(0), q(s.secondLabel));
        }
        // A slot whose mark this catalog does not have is an empty one.
        tree->setCurrentItem(tree->itemOf(first));
        QTest::keyClick(tree, Qt::Key_8, Qt::ControlModifier);
        QCOMPARE(favourites[8], first);
        QCOMPARE(tree->itemOf(first)->text(0), q("Premier - Ctrl+8"));
        run.settle();
        const std::pair<uint32_t, int64_t> set{kFavouriteMarkSet, first};
        QVERIFY(std::find(run.pictures.heard.begin(), run.pictures.heard.end(), set) !=
                run.pictures.heard.end());
    }

    void theMarksFileHoldsEveryEditAndCloseKeepsThePlace() {
        Run run;
        run.app().settings().markPos = {40, 50, 340, 450};
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        QCOMPARE(e->geometry(), QRect(40, 50, 300, 400));
        e->run(cmd::kNewMark);
        typeLabel(e, q("Été"));
        run.settle();
        e->run(cmd::kNewMark);  // under "Été", the default name
        QTest::keyClick(labelEdit(e), Qt::Key_Escape);
        run.settle();
        // Written after each edit, not only when the window closes.
        const std::vector<uint8_t> bytes = test::readFile(run.marksFile());
        const std::string magic(bytes.begin(), bytes.begin() + 8);
        QCOMPARE(magic, std::string("ORV4MarK"));
        // The mark list: index 8 bytes, offsets 0 and 16; data: 4 + (9 + 3 + 0 pad), then
        // 4 + (9 + 18 + 1 pad).
        QCOMPARE(loadBE32(&bytes[8]), 8u);
        QCOMPARE(loadBE32(&bytes[12]), 0u);
        QCOMPARE(loadBE32(&bytes[16]), 16u);
        QCOMPARE(loadBE32(&bytes[20]), 16u + 32u);
        QCOMPARE(loadBE32(&bytes[24]), 16u);
        QCOMPARE(loadLE32(&bytes[28]), 1u);
        QCOMPARE(loadLE32(&bytes[32]), 0u);
        QCOMPARE(std::string(bytes.begin() + 36, bytes.begin() + 40), std::string("\x03\xC9t\xE9"));
        QCOMPARE(loadBE32(&bytes[40]), 32u);
        QCOMPARE(loadLE32(&bytes[44]), 2u);
        QCOMPARE(loadLE32(&bytes[48]), 1u);
        QCOMPARE(bytes[52], uint8_t(18));
        QCOMPARE(std::string(bytes.begin() + 53, bytes.begin() + 71),
                 std::string("Nouvelle cat\xE9gorie"));
        QCOMPARE(bytes[71], uint8_t(0));  // padding
        // The link list: empty index, empty data.
        QCOMPARE(loadBE32(&bytes[72]), 0u);
        QCOMPARE(loadBE32(&bytes[76]), 0u);
        QCOMPARE(bytes.size(), size_t(80));

        e->setGeometry(70, 80, 260, 380);
        QTRY_COMPARE(e->normalGeometry(), QRect(70, 80, 260, 380));
        e->run(cmd::kCloseMarksEditor);
        run.settle();
        for (AppWindow* w : run.app().windows()) QVERIFY(w->kind() != WindowKind::MarksEditor);
        QCOMPARE(run.app().settings().markPos, (WindowRect{70, 80, 330, 460}));
        // Opened again where it was.
        e = run.openEditor();
        QVERIFY(e);
        QCOMPARE(e->geometry(), QRect(70, 80, 260, 380));
        QCOMPARE(labels(e->view()->root()), QStringList({q("Été")}));
        e->close();
    }

    void aPlaceWithoutWidthOrHeightTakesTheDefaults_data() {
        QTest::addColumn<QRect>("stored");  // left, top, right, bottom as x, y, w, h
        QTest::addColumn<QRect>("shown");
        QTest::newRow("nothing saved") << QRect(0, 0, 0, 0) << QRect(0, 0, 200, 300);
        QTest::newRow("no width") << QRect(30, 40, 30, 240) << QRect(30, 40, 200, 200);
        QTest::newRow("no height") << QRect(30, 40, 330, 40) << QRect(30, 40, 300, 300);
    }
    void aPlaceWithoutWidthOrHeightTakesTheDefaults() {
        QFETCH(QRect, stored);
        QFETCH(QRect, shown);
        Run run;
        run.app().settings().markPos = {stored.x(), stored.y(), stored.width(), stored.height()};
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        QCOMPARE(e->size(), shown.size());
        // The offscreen platform keeps a window off its very corner.
        if (!shown.topLeft().isNull()) QCOMPARE(e->geometry().topLeft(), shown.topLeft());
    }

    void anotherCatalogShowsItsOwnMarks() {
        Run run;
        run.mark("Ici");
        const fs::path other = run.dir.path() / "autre";
        fs::create_directories(other);
        {
            MarkStore theirs;
            for (const char* name : {"zèbre", "Œuvres", "abeille", "Été"})
                theirs.create(toStoredText(name), 0);
            // "zèbre" under "Été", which comes after it in the list.
            QVERIFY(theirs.setParent(1, 4));
            QVERIFY(theirs.save(other / kMarksFileName));
        }
        CMarkEditFrame* e = run.openEditor();
        QVERIFY(e);
        QCOMPARE(labels(e->view()->root()), QStringList({q("Ici")}));
        QVERIFY(run.app().catalog().changeCatalog(other));
        run.settle();
        // In name order, as a French reader expects it.
        QCOMPARE(labels(e->view()->root()), QStringList({q("abeille"), q("Été"), q("Œuvres")}));
        QCOMPARE(labels(e->view()->itemOf(4)), QStringList({q("zèbre")}));
        QVERIFY(e->view()->root()->isExpanded());
        // The catalog read again (as after another program's change) keeps the tree.
        e->view()->setCurrentItem(e->view()->itemOf(1));
        run.app().reloadCatalog();
        run.settle();
        QCOMPARE(e->view()->selectedMark(), 1);
    }
};

QTEST_MAIN(MarkEditorTest)
#include "mark_editor_test.moc"
