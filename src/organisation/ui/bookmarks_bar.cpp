/*
 * Builds the bookmark views over the application's BookmarkStore: the docked "Signets" bar, a box
 * for a group's name, a tree to choose a group, and the organiser dialog. Each view rebuilds its
 * widgets from the store and keeps the store's identifiers in item data under kEntryRole, so a
 * click maps straight back to a store call. In the organiser a positive row value is a group
 * identifier, a negative one is minus a bookmark's index, and group 0 stands for no group. After
 * each change the organiser calls tellBookmarkBars, so every browser window's bar rebuilds, then
 * refills its own tree and reselects the changed row.
 */
#include "organisation/ui/bookmarks_bar.h"

#include <map>
#include <set>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "browser/browser_model.h"
#include "browser/element_display.h"
#include "browser/ui/fitted_widgets.h"
#include "browser/ui/icon_cache.h"
#include "catalog/text_codec.h"
#include "organisation/bookmark_lists.h"

namespace orvanex {

namespace {

// Item-data role holding the store identifier of each line, row or combo entry in these views.
constexpr int kEntryRole = Qt::UserRole;
// Overlay given to every bookmark picture; bookmarkPicture copies it into the display before the
// icon is looked up.
constexpr int kOverlayBookmark = 17;
// Shown whenever the store refuses a group name, for creation, renaming and moving alike.
constexpr std::string_view kGroupNameTaken = "Le nom du groupe existe déjà à ce niveau.";

// Turns text in the store's encoding into a QString for display, through fromStoredText.
QString shown(std::string_view stored) {
    return QString::fromStdString(fromStoredText(stored));
}

// The picture of the bookmarked element's kind, with the bookmark's overlay.
QPixmap bookmarkPicture(Application& app, const Bookmark& b) {
    IconCache& icons = IconCache::shared();
    // A zero position means the volume is not in the catalogue; each branch below tests it that
    // way.
    const int32_t position = app.catalog().findVolume(b.volume);
    ItemInfo info;
    ElementDisplay display;
    // A volume bookmark (itemKey below 0) whose volume is still catalogued is drawn from that
    // volume's own descriptor, as a volume list.
    if (b.itemKey < 0 && position) {
        info = volumeItemInfo(app.catalog().descriptor(position));
        display = elementDisplay(info, true);
    } else if (b.itemKey < 0) {
        // A volume no longer catalogued: its drive kind is not known.
        display.volumeList = true;
        display.image = volumeImage(0, 0, vf::kOriginOwn);
    } else {
        // An item bookmark keeps its kind, type code and creator in the bookmark itself, so it can
        // be drawn after its volume has left the catalogue; only the origin needs the volume.
        info.kindByte = b.kind;
        info.typeCode = b.typeCode;
        info.creator = b.creator;
        if (position) info.origin = app.catalog().descriptor(position).record.origin();
        display = elementDisplay(info, false);
    }
    // Set after elementDisplay, so the overlay holds in all three cases.
    display.overlay = kOverlayBookmark;
    return icons.forElement(info, display);
}

}  // namespace

// Builds one kBookmarksChanged message with empty arguments and hands it to browser windows only.
void tellBookmarkBars(Application& app) {
    const AppMessage changed{kBookmarksChanged, 0, 0, {}, {}};
    // Iterates a copy of the window list, so a receiver that opens or closes a window cannot
    // disturb the loop.
    for (AppWindow* w : std::vector<AppWindow*>(app.windows()))
        if (w->kind() == WindowKind::Browser) w->receive(changed);
}

// ---- The "Signets" bar ---------------------------------------------------------------------

CBookmarksBar::CBookmarksBar(Application& app, QWidget* parent)
    : QDockWidget(QStringLiteral("Signets"), parent), app_(app) {
    setObjectName(QStringLiteral("bookmarksBar"));
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    groups_ = new QComboBox(body);
    groups_->setObjectName(QStringLiteral("groups"));
    // Group entries carry a depth under kIndentDepthRole (see refill), drawn through this
    // delegate.
    groups_->setItemDelegate(new IndentedEntries(groups_));
    list_ = new QListWidget(body);
    list_->setObjectName(QStringLiteral("bookmarks"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setIconSize(QSize(IconCache::kSize, IconCache::kSize));
    layout->addWidget(groups_);
    layout->addWidget(list_, 1);
    setWidget(body);
    // The bar is narrow: the dialog it comes from is 114 dialog units wide.
    body->setMinimumWidth(170);

    // Any change of group entry rebuilds the list; refill blocks this signal while it rebuilds the
    // box and then calls fillList once itself.
    connect(groups_, &QComboBox::currentIndexChanged, this, [this] { fillList(); });
    // Shared by click and current-item change: clicking the row that is already current still
    // emits, and moving with the keyboard emits too. An index the store no longer finds emits
    // nothing.
    const auto chosen = [this](QListWidgetItem* item) {
        if (!item) return;
        const auto b = app_.stores().bookmarks().bookmark(item->data(kEntryRole).toInt());
        if (b) emit bookmarkChosen(b->volume, b->itemKey);
    };
    connect(list_, &QListWidget::itemClicked, this, chosen);
    connect(list_, &QListWidget::currentItemChanged, this, chosen);
    // On the first fill no entry is chosen yet, so entry() gives kAllBookmarks and refill picks
    // the first entry.
    refill();
}

int32_t CBookmarksBar::entry() const {
    // An empty box (index -1) reads as kAllBookmarks.
    return groups_->currentIndex() < 0 ? kAllBookmarks : groups_->currentData().toInt();
}

bool CBookmarksBar::chooseEntry(int32_t entry) {
    // Matches by the entry's data, not its text; an unknown identifier leaves the box as it was.
    const int i = groups_->findData(entry);
    if (i < 0) return false;
    // Emits currentIndexChanged when the index differs, so the list follows.
    groups_->setCurrentIndex(i);
    return true;
}

void CBookmarksBar::refill() {
    // The chosen entry stays chosen by its group, whatever its name became.
    const int32_t keep = entry();
    {
        // Signals are off while the box is cleared and refilled, so the list is not rebuilt for
        // each passing index; fillList runs once at the end.
        const QSignalBlocker quiet(groups_);
        groups_->clear();
        // The two fixed entries come first, so index 0 is always "all bookmarks".
        groups_->addItem(QStringLiteral("Tous les signets"), kAllBookmarks);
        groups_->addItem(QStringLiteral("Signets sans groupe"), kUngroupedBookmarks);
        const QIcon folder(IconCache::shared().element(0));
        // orderedGroups gives the groups in tree order with their depth, which each entry keeps
        // under kIndentDepthRole.
        for (const GroupLine& g : orderedGroups(app_.stores().bookmarks())) {
            groups_->addItem(folder, shown(g.name), g.id);
            groups_->setItemData(groups_->count() - 1, g.depth, kIndentDepthRole);
        }
        const int i = groups_->findData(keep);
        // A group deleted meanwhile is no longer found, and the box falls back to all bookmarks.
        groups_->setCurrentIndex(i < 0 ? 0 : i);
    }
    fillList();
}

void CBookmarksBar::fillList() {
    // The list's signals are off, so filling it never emits bookmarkChosen through
    // currentItemChanged.
    const QSignalBlocker quiet(list_);
    list_->clear();
    const BookmarkStore& store = app_.stores().bookmarks();
    // bookmarksListed turns the entry (all, ungrouped or a group) into store indexes; each line
    // keeps its index for the chosen lambda and bookmarkAt.
    for (const int32_t index : bookmarksListed(store, entry())) {
        const auto b = store.bookmark(index);
        // The name passes through displayCase, then through shown's decoding.
        auto* item = new QListWidgetItem(QIcon(bookmarkPicture(app_, *b)),
                                         shown(displayCase(b->name.view())), list_);
        item->setData(kEntryRole, index);
    }
}

int32_t CBookmarksBar::bookmarkAt(int row) const {
    const QListWidgetItem* item = list_->item(row);
    // Rows outside the list give 0, which no bookmark index uses, since indexes start at 1.
    return item ? item->data(kEntryRole).toInt() : 0;
}

// ---- Dialog 172: the name of a group --------------------------------------------------------

CBookmarkGroupNameDialog::CBookmarkGroupNameDialog(const QString& name, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Nouveau groupe de signet"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Saisissez ci-dessous le nom du nouveau groupe :")));
    // Starts with the given name: empty for a new group, the current name for a renaming.
    edit_ = new QLineEdit(name, this);
    edit_->setObjectName(QStringLiteral("name"));
    // Limits characters, not stored bytes; storedName cuts the encoded name afterwards.
    edit_->setMaxLength(255);
    layout->addWidget(edit_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    layout->addWidget(buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // OK stays disabled while the text is empty; nameFor checks the text again after the dialog.
    ok->setEnabled(!name.isEmpty());
    connect(edit_, &QLineEdit::textChanged, this,
            [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The whole name is selected, so typing replaces it.
    edit_->selectAll();
    edit_->setFocus();
}

// Encodes the text for the store and cuts it to 255 with fitStoredText, so the result may be
// shorter than what was typed.
std::string CBookmarkGroupNameDialog::storedName() const {
    // 255 characters may take more bytes than a name holds once outside Windows-1252.
    return std::string(fitStoredText(toStoredText(edit_->text().toStdString()), 255));
}

// ---- Dialog 173: the choice of a group ------------------------------------------------------

namespace {

// The groups as a tree under `root`, each item's data its identifier.
void addGroupItems(const BookmarkStore& store, QTreeWidgetItem* root) {
    const QIcon folder(IconCache::shared().element(0));
    // parents[d] is the item under which a group of depth d goes: root for depth 0, else the last
    // group seen at depth d-1. For depths A 0, B 1, C 1, D 0: A under root, B and C under A, D
    // under root again.
    std::vector<QTreeWidgetItem*> parents{root};
    for (const GroupLine& g : orderedGroups(store)) {
        parents.resize(size_t(g.depth) + 1);
        // resize drops the deeper levels of the previous branch before back() picks the parent.
        auto* item = new QTreeWidgetItem(parents.back(), QStringList{shown(g.name)});
        item->setIcon(0, folder);
        item->setData(0, kEntryRole, g.id);
        parents.push_back(item);
    }
}

}  // namespace

CBookmarkGroupChooser::CBookmarkGroupChooser(const BookmarkStore& store, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Choix d'un groupe de signets..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Choisissez ci-dessous le groupe de signets désiré :")));
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    // The root row's 0 stands for no group; choosing it moves an item to the top.
    auto* root = new QTreeWidgetItem(tree_, QStringList{QStringLiteral("Signets")});
    root->setIcon(0, QIcon(IconCache::shared().element(17)));
    root->setData(0, kEntryRole, 0);
    addGroupItems(store, root);
    tree_->expandAll();
    layout->addWidget(tree_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    ok_ = buttons->button(QDialogButtonBox::Ok);
    // OK waits for a selection, since chosen() is -1 until then.
    ok_->setEnabled(false);
    layout->addWidget(buttons);
    connect(tree_, &QTreeWidget::itemSelectionChanged, this,
            [this] { ok_->setEnabled(chosen() >= 0); });
    // A double-click on any row, the root included, accepts at once.
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (chosen() >= 0) accept();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    resize(320, 300);
}

int32_t CBookmarkGroupChooser::chosen() const {
    const auto selected = tree_->selectedItems();
    // Only the first selected row counts; -1 keeps "nothing selected" apart from the root's 0.
    return selected.isEmpty() ? -1 : selected.front()->data(0, kEntryRole).toInt();
}

// ---- Dialog 171 "Organiser les signets" -----------------------------------------------------

CBookmarkOrganiser::CBookmarkOrganiser(Application& app, QWidget* parent)
    : QDialog(parent), app_(app) {
    setWindowTitle(QStringLiteral("Organiser les signets"));
    auto* layout = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    auto* help = new QLabel(
        QStringLiteral("Choisissez un groupe pour l'ouvrir : ses sous-groupes et ses signets\n"
                       "s'affichent au-dessous de lui.\n"
                       "Les signets sans groupe suivent les groupes principaux.\n"
                       "\"Déplacer vers...\" range un signet ou un groupe dans un autre groupe."),
        this);
    help->setWordWrap(true);
    left->addWidget(help);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("list"));
    tree_->setHeaderHidden(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setIconSize(QSize(IconCache::kSize, IconCache::kSize));
    left->addWidget(tree_, 1);
    layout->addLayout(left, 1);

    auto* column = new QVBoxLayout;
    // Each button keeps its control number as a property, which button(int) searches for;
    // autoDefault is off so no button becomes the default on taking focus.
    const auto button = [&](int control, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setProperty("control", control);
        b->setAutoDefault(false);
        column->addWidget(b);
        return b;
    };
    create_ = button(1059, QStringLiteral("&Créer un groupe"));
    rename_ = button(1062, QStringLiteral("&Renommer"));
    move_ = button(1063, QStringLiteral("Déplacer vers..."));
    remove_ = button(1061, QStringLiteral("&Supprimer"));
    column->addStretch(1);
    QPushButton* close = button(1, QStringLiteral("&Fermer"));
    layout->addLayout(column);

    connect(create_, &QPushButton::clicked, this, &CBookmarkOrganiser::createGroup);
    connect(rename_, &QPushButton::clicked, this, &CBookmarkOrganiser::renameGroup);
    connect(move_, &QPushButton::clicked, this, &CBookmarkOrganiser::moveSelected);
    connect(remove_, &QPushButton::clicked, this, &CBookmarkOrganiser::removeSelected);
    // Closing accepts the dialog; every change is already in the store.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Moving to a row opens its branch first, then the buttons follow the new row.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        openBranch(item);
        updateButtons();
    });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CBookmarkOrganiser::updateButtons);
    fill(0, 0);
    resize(560, 340);
}

QPushButton* CBookmarkOrganiser::button(int control) const {
    // Searches every child push button for the control property; nullptr when none has that
    // number.
    for (QPushButton* b : findChildren<QPushButton*>())
        if (b->property("control").toInt() == control) return b;
    return nullptr;
}

void CBookmarkOrganiser::fill(int32_t selectGroup, int32_t selectBookmark) {
    // Signals off during the rebuild, so clearing and adding items never runs openBranch or
    // updateButtons on rows about to vanish.
    tree_->blockSignals(true);
    tree_->clear();
    const BookmarkStore& store = app_.stores().bookmarks();
    // Each group holds its sub-groups, then its bookmarks; the top holds the groups at the
    // top, then the bookmarks without a group.
    auto* top = tree_->invisibleRootItem();
    addGroupItems(store, top);
    // Maps group identifiers to tree items, 0 to the invisible top, so each bookmark finds its
    // parent; groups go in before any bookmark, which keeps them above the bookmarks in each
    // branch.
    std::map<int32_t, QTreeWidgetItem*> byGroup{{0, top}};
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        byGroup[(*it)->data(0, kEntryRole).toInt()] = *it;
    // Bookmark indexes run from 1 to bookmarkCount and empty slots are skipped; a bookmark whose
    // group is not found goes to the top.
    for (int32_t i = 1; i <= store.bookmarkCount(); ++i) {
        const auto b = store.bookmark(i);
        if (!b) continue;
        const auto parent = byGroup.find(b->group);
        auto* item = new QTreeWidgetItem(parent == byGroup.end() ? top : parent->second,
                                         QStringList{shown(displayCase(b->name.view()))});
        item->setIcon(0, QIcon(bookmarkPicture(app_, *b)));
        // Negated index, so bookmark rows never collide with positive group identifiers.
        item->setData(0, kEntryRole, -i);
    }
    // Everything starts closed; select opens only the path to the chosen row.
    tree_->collapseAll();
    tree_->blockSignals(false);
    // Called directly, since the tree's signals were off during the rebuild.
    updateButtons();
    if (selectGroup > 0 || selectBookmark > 0) select(selectGroup, selectBookmark);
}

bool CBookmarkOrganiser::select(int32_t groupId, int32_t bookmarkIndex) {
    // A group wins when both are given; select(0, 5) looks for data -5.
    const int32_t wanted = groupId > 0 ? groupId : -bookmarkIndex;
    for (QTreeWidgetItemIterator it(tree_); *it; ++it) {
        if ((*it)->data(0, kEntryRole).toInt() != wanted) continue;
        // Opens every ancestor so the row is visible before it becomes current.
        for (QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) p->setExpanded(true);
        // Triggers currentItemChanged, which for a group row runs openBranch and closes other
        // branches.
        tree_->setCurrentItem(*it);
        (*it)->setSelected(true);
        tree_->scrollToItem(*it);
        return true;
    }
    return false;
}

void CBookmarkOrganiser::openBranch(QTreeWidgetItem* item) {
    // Bookmark rows leave the tree as it is; only group rows reorganise it.
    if (!item || item->data(0, kEntryRole).toInt() <= 0) return;
    // Only the branch that leads to the chosen group stays open.
    std::set<QTreeWidgetItem*> path;
    for (QTreeWidgetItem* p = item; p; p = p->parent()) path.insert(p);
    // Collapses every row off the path, then expands the path, so only the chosen group and its
    // ancestors stay open.
    for (QTreeWidgetItemIterator it(tree_); *it; ++it)
        if (!path.count(*it)) (*it)->setExpanded(false);
    for (QTreeWidgetItem* p : path) p->setExpanded(true);
}

void CBookmarkOrganiser::updateButtons() {
    // A current item without a selection counts as none, so no button acts on a deselected row.
    const QTreeWidgetItem* item = tree_->selectedItems().isEmpty() ? nullptr : tree_->currentItem();
    const int32_t row = item ? item->data(0, kEntryRole).toInt() : 0;
    // Only groups have names to change; moving and removing work on both kinds of row.
    rename_->setEnabled(row > 0);
    move_->setEnabled(item != nullptr);
    remove_->setEnabled(item != nullptr);
}

void CBookmarkOrganiser::changed(int32_t selectGroup, int32_t selectBookmark) {
    // Bars first, then this tree, rebuilt with the given row selected.
    tellBookmarkBars(app_);
    fill(selectGroup, selectBookmark);
}

std::optional<std::string> CBookmarkOrganiser::nameFor(const QString& name) {
    // When askName is set it answers in place of the dialog.
    if (askName) return askName(name);
    CBookmarkGroupNameDialog dialog(name, this);
    // Cancel or an empty text gives no name.
    if (dialog.exec() != QDialog::Accepted || dialog.edit()->text().isEmpty()) return std::nullopt;
    return dialog.storedName();
}

void CBookmarkOrganiser::createGroup() {
    const auto name = nameFor(QString());
    if (!name || name->empty()) return;
    // The store answers 0 when it refuses the name, reported as already taken at that level.
    const int32_t id = app_.stores().bookmarks().createGroup(*name);
    if (!id) {
        app_.prompt().error("Nouveau groupe", kGroupNameTaken);
        return;
    }
    // Reselects the new group, which opens its branch.
    changed(id, 0);
}

void CBookmarkOrganiser::renameGroup() {
    const QTreeWidgetItem* item = tree_->currentItem();
    const int32_t id = item ? item->data(0, kEntryRole).toInt() : 0;
    if (id <= 0) return;
    BookmarkStore& store = app_.stores().bookmarks();
    // The row's identifier becomes the store's group index before the lookup; a group gone from
    // the store stops here.
    const auto group = store.group(store.groupIndex(id));
    if (!group) return;
    const auto name = nameFor(shown(group->name.view()));
    // Cancel, an empty name or an unchanged stored name skips the store and the refresh.
    if (!name || name->empty() || *name == group->name.str()) return;
    if (!store.renameGroup(id, *name)) {
        app_.prompt().error("Renommer un groupe", kGroupNameTaken);
        return;
    }
    changed(id, 0);
}

void CBookmarkOrganiser::removeSelected() {
    const QTreeWidgetItem* item = tree_->currentItem();
    // Needs both a current and a selected row, as updateButtons does.
    if (!item || tree_->selectedItems().isEmpty()) return;
    const int32_t row = item->data(0, kEntryRole).toInt();
    if (!app_.prompt().ask("Suppression de signets...",
                           "Etes-vous sûr de vouloir supprimer les signets sélectionnés ?"))
        return;
    BookmarkStore& store = app_.stores().bookmarks();
    // Positive row: a group identifier; negative: minus a bookmark index.
    if (row > 0)
        store.removeGroup(row);
    else
        store.removeBookmark(-row);
    // Nothing is selected afterwards, since the row is gone.
    changed(0, 0);
}

void CBookmarkOrganiser::moveSelected() {
    const QTreeWidgetItem* item = tree_->currentItem();
    if (!item || tree_->selectedItems().isEmpty()) return;
    const int32_t row = item->data(0, kEntryRole).toInt();
    BookmarkStore& store = app_.stores().bookmarks();
    std::optional<int32_t> target;
    // askGroup, when set, answers in place of the chooser; 0 there means the top, without group.
    if (askGroup) {
        target = askGroup();
    } else {
        CBookmarkGroupChooser chooser(store, this);
        // Cancel or no selection leaves target empty, and nothing moves.
        if (chooser.exec() == QDialog::Accepted && chooser.chosen() >= 0) target = chooser.chosen();
    }
    if (!target) return;
    if (row < 0) {
        const auto b = store.bookmark(-row);
        // Moving a bookmark into the group it is already in does nothing.
        if (!b || b->group == *target) return;
        store.setBookmarkGroup(-row, *target);
        // Reselects the moved bookmark under its new parent.
        changed(0, -row);
        return;
    }
    constexpr std::string_view title = "Déplacement d'un groupe de signets...";
    // The store checks the move; a move into the group itself or one of its sub-groups, and a name
    // already used at the target, each get their own message.
    switch (store.moveGroup(row, *target)) {
        case BookmarkStore::MoveResult::IntoItself:
            app_.prompt().error(title,
                                "Impossible de déplacer ce groupe dans lui-même\nou un de "
                                "ses sous-groupes.");
            return;
        case BookmarkStore::MoveResult::NameTaken:
            app_.prompt().error(title, kGroupNameTaken);
            return;
        // Only a finished move refreshes and reselects the group.
        case BookmarkStore::MoveResult::Moved: changed(row, 0); return;
    }
}

}  // namespace orvanex
