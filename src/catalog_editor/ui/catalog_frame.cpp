/*
 * Builds the catalog editor window, with a category tree on the left, a list of the chosen
 * category's subcategories and volumes on the right, an info bar above them, menus, a tool bar and
 * a status bar. Choosing a tree item goes through receive(kCategoryChosen), which fills the list
 * and the info bar. Renames, drags and deletes in either pane reach the frame through the panes'
 * callback fields. The frame changes the catalog, then calls rebuildTree, which rebuilds the tree
 * from the catalog, selects a surviving path and refills the list. Tree items are found again by
 * path and list items by their index into rows_; updateCommands re-enables actions after nearly
 * every step.
 */
#include "catalog_editor/ui/catalog_frame.h"

#include <QCloseEvent>
#include <QCollator>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "browser/element_display.h"
#include "browser/ui/icon_cache.h"
#include "browser/ui/info_palette.h"
#include "browser/ui/tool_bar.h"
#include "browser/ui/volume_frame.h"
#include "browser/ui/volume_info_dialog.h"
#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "organisation/ui/comment_dialog.h"
#include "organisation/ui/marks_dialog.h"
#include "picture_windows/picture_commands.h"
#include "resources/commands.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

// renameVolume compares the byte length of the converted text with this, so a 32-byte stored name
// is refused and the list shows the old name again.
constexpr size_t kMaxVolumeName = 31;  // the volume record's name field

// The explicit size makes the conversion read the whole string rather than stop at the first NUL
// byte.
QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The same text is used for labels and for the kPathRole data that CCatalogView::pathOf reads
// back, so the two must round-trip through UTF-8.
QString pathText(const fs::path& p) {
    return utf8(p.string());
}

// The collator is built once, on the first call. When it finds two names equal ignoring case, such
// as "Été" and "été", the case-sensitive QString::compare decides, so only identical strings
// compare as 0 and sibling order stays fixed.
int compareCategoryNames(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::French, QLocale::France));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    if (const int order = collator.compare(a, b)) return order;
    return a.compare(b);
}

// Element 0 of the shared cache is used for the root and for every category, in the tree and in
// the list.
QIcon folderIcon() {
    return QIcon(IconCache::shared().element(0));
}

// The picture is chosen from the record's drive type, capacity and origin, so two volumes of the
// same kind share an icon.
QIcon volumeIcon(const VolumeRecord& r) {
    return QIcon(IconCache::shared().volume(volumeImage(r.driveType(), r.capacity(), r.origin())));
}

// The edit field of a label: handed back after it has closed (a message shown while it is
// open would take its focus and end the edit a second time), never on the tree's root.
class LabelDelegate : public QStyledItemDelegate {
  public:
    // editable decides for each index whether an edit may start; done receives the typed text
    // afterwards.
    LabelDelegate(QAbstractItemView* view, std::function<bool(const QModelIndex&)> editable,
                  std::function<void(const QModelIndex&, const QString&)> done)
        : QStyledItemDelegate(view), editable_(std::move(editable)), done_(std::move(done)) {}

    // Returning no editor means the edit never starts, which is how CCatalogView keeps its root
    // from being renamed.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        if (!editable_(index)) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // Nothing is written into the model, so the item keeps its old text until the done callback
    // has changed the catalog and the tree is rebuilt.
    void setModelData(QWidget* editor, QAbstractItemModel*,
                      const QModelIndex& index) const override {
        const QString text = static_cast<QLineEdit*>(editor)->text();
        // A persistent index follows the row through changes to the model and turns invalid if the
        // row is removed before the queued call runs.
        const QPersistentModelIndex at(index);
        // alive turns null if the view is destroyed before the queued call runs, and the call then
        // does nothing.
        QPointer<QObject> alive(parent());
        auto done = done_;
        QMetaObject::invokeMethod(
            parent(),
            [alive, at, text, done] {
                if (alive && at.isValid()) done(at, text);
            },
            Qt::QueuedConnection);
    }

  private:
    // Predicate called for every edit attempt.
    std::function<bool(const QModelIndex&)> editable_;
    // Receives the finished edit on the next pass of the event loop.
    std::function<void(const QModelIndex&, const QString&)> done_;
};

}  // namespace

// ---- The category tree -------------------------------------------------------------------

CCatalogView::CCatalogView(CCatalogDoc& doc, QWidget* parent) : CTreeViewEx(parent), doc_(doc) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    // An edit starts on a click on the already-selected item or on the platform's edit key, and
    // only on those.
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The rows of the list are dropped here; the tree's own items move by CTreeViewEx.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The predicate refuses only the root. The done callback turns the index into the item's path,
    // because pointers do not survive a rebuild, and does nothing while labelEdited is unset.
    setItemDelegate(new LabelDelegate(
        this, [this](const QModelIndex& i) { return itemFromIndex(i) != root_; },
        [this](const QModelIndex& i, const QString& text) {
            if (QTreeWidgetItem* item = itemFromIndex(i); item && labelEdited)
                labelEdited(pathOf(item), text);
        }));
}

void CCatalogView::rebuild() {
    // With signals blocked, clearing and repopulating never emits currentItemChanged, so the
    // frame's receive is not run for each transient item. Callers set the current item themselves
    // afterwards.
    const QSignalBlocker quiet(this);
    clear();
    // clear() deletes every item, so the path map must be emptied with it or it would hold
    // dangling pointers.
    items_.clear();
    const fs::path root = doc_.catalog().root();
    root_ = new QTreeWidgetItem(this, {pathText(root.filename())});
    root_->setData(0, kPathRole, pathText(root));
    root_->setIcon(0, folderIcon());
    items_[root] = root_;
    // addItem creates missing parents on its own, so the categories may arrive in any order.
    for (const fs::path& c : doc_.catalog().categories()) addItem(c);
    root_->setExpanded(true);
}

// Memoised by path. Unknown parents are created first by recursion: with only root/a/b listed,
// addItem(root/a/b) calls addItem(root/a), which hangs a under the root, and b then goes under a.
QTreeWidgetItem* CCatalogView::addItem(const fs::path& path) {
    if (const auto it = items_.find(path); it != items_.end()) return it->second;
    // Outside the catalog (it cannot be, but a path is only text): under the root.
    const fs::path root = doc_.catalog().root();
    QTreeWidgetItem* parent =
        path.parent_path() == root || !isInsideOrSame(path, root) || path == root
            ? root_
            : addItem(path.parent_path());
    auto* item = new QTreeWidgetItem({pathText(path.filename())});
    item->setData(0, kPathRole, pathText(path));
    item->setIcon(0, folderIcon());
    // Every category label may be edited; the root item does not get this flag.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    placeSorted(item, parent);
    items_[path] = item;
    return item;
}

// Linear scan to the first sibling that sorts after the new name, so equal names keep their
// insertion order. Inserting "Beta" among "Alpha", "beta" stops at "beta", because the collator
// ties and 'b' > 'B' ordinally, which gives Alpha, Beta, beta.
void CCatalogView::placeSorted(QTreeWidgetItem* item, QTreeWidgetItem* parent) {
    int at = 0;
    while (at < parent->childCount() &&
           compareCategoryNames(parent->child(at)->text(0), item->text(0)) <= 0)
        ++at;
    parent->insertChild(at, item);
}

// Only a lookup: an unknown path gives null and creates nothing.
QTreeWidgetItem* CCatalogView::itemFor(const fs::path& path) const {
    const auto it = items_.find(path);
    return it == items_.end() ? nullptr : it->second;
}

// Static, so it also serves the frame. A null item gives an empty path, and the text is read back
// as UTF-8, matching pathText.
fs::path CCatalogView::pathOf(const QTreeWidgetItem* item) {
    return item ? fs::path(item->data(0, kPathRole).toString().toStdString()) : fs::path();
}

// With no current item the catalog root stands in, so new categories then go at the top level.
fs::path CCatalogView::selectedPath() const {
    return currentItem() ? pathOf(currentItem()) : doc_.catalog().root();
}

// The root is never dragged, and nothing may be dragged while the application is busy.
bool CCatalogView::canDrag(QTreeWidgetItem* item) {
    return item && item != root_ && !doc_.app().busy();
}

QTreeWidgetItem* CCatalogView::moveItem(QTreeWidgetItem* item, QTreeWidgetItem* target) {
    if (!moveRequested) return nullptr;
    // The tree is built again by the move: only paths survive it.
    const fs::path moved = moveRequested(pathOf(item), pathOf(target));
    // The callback returns the category's new path, or an empty one if no move happened; that
    // gives null here, as does an unset callback.
    return moved.empty() ? nullptr : itemFor(moved);
}

void CCatalogView::dragEnterEvent(QDragEnterEvent* event) {
    // Only drags carrying the list's format are taken here; every other drag entering the tree is
    // ignored by this override.
    if (event->mimeData()->hasFormat(CCatalogVolumeView::kMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CCatalogView::dragMoveEvent(QDragMoveEvent* event) {
    // Empty space below the last item refuses the drop, because a target category is needed.
    if (event->mimeData()->hasFormat(CCatalogVolumeView::kMimeType) &&
        itemAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CCatalogView::dropEvent(QDropEvent* event) {
    // The drop carries no data of its own: rowsDropped only gets the target, and the frame reads
    // the list's current selection.
    QTreeWidgetItem* target = itemAt(event->position().toPoint());
    if (!target || !event->mimeData()->hasFormat(CCatalogVolumeView::kMimeType)) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    if (rowsDropped) rowsDropped(pathOf(target));
}

// ---- The list ----------------------------------------------------------------------------

CCatalogVolumeView::CCatalogVolumeView(CCatalogDoc& doc, QWidget* parent)
    : CListViewEx(parent), doc_(doc) {
    setColumnCount(6);
    setHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Nom original"),
                     QStringLiteral("Utilisé"), QStringLiteral("Disponible"),
                     QStringLiteral("Fichiers"), QStringLiteral("Images")});
    // Pixel widths for Name, Original name, Used, Available, Files and Pictures, in that order.
    const int widths[] = {150, 125, 80, 80, 60, 60};
    for (int c = 0; c < 6; ++c) setColumnWidth(c, widths[c]);
    // The four numeric columns are right-aligned in the header to match the cells that fill()
    // aligns.
    for (int c = 2; c < 6; ++c)
        headerItem()->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Only the edit key starts a rename here; clicks do not, so extended selection by clicking is
    // left alone.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setDragEnabled(true);
    // The list only gives rows away; it never accepts drops, which go to the tree.
    setDragDropMode(QAbstractItemView::DragOnly);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this, &CCatalogVolumeView::sortBy);
    // The rows keep the list's own drawing: a new name is taken when the row changes, once
    // the edit field has gone (a message shown while it is open would end the edit again).
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        const auto row = size_t(item->data(0, kRowRole).toInt());
        // Only the name column is edited, and a stale row index is ignored.
        if (column != 0 || row >= rows_.size()) return;
        const CategoryRow r = rows_[row];
        const QString text = item->text(0);
        QMetaObject::invokeMethod(
            this,
            [this, r, text] {
                if (r.kind == CategoryRow::Kind::Volume && volumeLabelEdited)
                    volumeLabelEdited(r.volume, text);
                else if (r.kind == CategoryRow::Kind::Category && categoryLabelEdited)
                    categoryLabelEdited(r.category, text);
            },
            Qt::QueuedConnection);
    });
}

// Rebuilds the rows for one category. Selection and current item are restored only when the same
// category is shown again; a different category starts with nothing selected.
void CCatalogVolumeView::fill(const fs::path& category) {
    // The selection kept by what the rows stand for, not by their places.
    std::vector<int32_t> volumes;
    std::vector<fs::path> categories;
    QString current;
    if (category == category_) {
        for (const CategoryRow& r : selectedRows())
            (r.kind == CategoryRow::Kind::Volume ? void(volumes.push_back(r.volume))
                                                 : void(categories.push_back(r.category)));
        // UserRole+2 holds a stable key: the volume id as text, or the category path.
        if (currentItem()) current = currentItem()->data(0, Qt::UserRole + 2).toString();
    }
    // Blocking signals keeps itemChanged and itemSelectionChanged from firing while rows are added
    // and selected, so the caller must refresh the info bar and commands itself.
    const QSignalBlocker quiet(this);
    category_ = category;
    // rows_ is sorted before the items are made, so kRowRole stores each item's index into the
    // sorted vector, and the items appear in that order.
    rows_ = categoryRows(doc_.catalog(), category, &doc_.app().thumbnails());
    sortCategoryRows(rows_, CategoryColumn(sortColumn_), descending_);
    clear();
    Catalog& catalog = doc_.catalog();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const CategoryRow& r = rows_[i];
        const bool volume = r.kind == CategoryRow::Kind::Volume;
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, utf8(r.name));
        item->setData(0, kRowRole, int(i));
        const QString key = volume ? QString::number(r.volume) : pathText(r.category);
        item->setData(0, Qt::UserRole + 2, key);
        item->setFlags(item->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
        if (volume) {
            item->setText(1, utf8(r.label));
            item->setText(2, utf8(r.used));
            item->setText(3, utf8(r.free));
            item->setText(4, QString::number(r.files));
            item->setText(5, QString::number(r.pictures));
            for (int c = 2; c < 6; ++c)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            // A volume the catalog cannot find (position 0) is shown without an icon.
            if (const int32_t pos = catalog.findVolume(r.volume))
                item->setIcon(0, volumeIcon(catalog.descriptor(pos).record));
            if (r.marked) item->setData(0, kOverlayRole, kOverlayMarked);
            item->setSelected(std::find(volumes.begin(), volumes.end(), r.volume) != volumes.end());
        } else {
            item->setIcon(0, folderIcon());
            item->setSelected(std::find(categories.begin(), categories.end(), r.category) !=
                              categories.end());
        }
        // NoUpdate makes the row current without disturbing the restored selection.
        if (key == current) setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
    }
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(sortColumn_, descending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

// Example: sorted by column 0 ascending, a click on 0 gives descending, and a click on 2 gives
// column 2 ascending.
void CCatalogVolumeView::sortBy(int column) {
    // The same column again reverses the order.
    descending_ = column == sortColumn_ ? !descending_ : false;
    sortColumn_ = column;
    refill();
}

// The rows come back in display order. Items whose stored index lies outside rows_ are skipped.
std::vector<CategoryRow> CCatalogVolumeView::selectedRows() const {
    std::vector<CategoryRow> rows;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = topLevelItem(i);
        const auto row = size_t(item->data(0, kRowRole).toInt());
        if (item->isSelected() && row < rows_.size()) rows.push_back(rows_[row]);
    }
    return rows;
}

std::vector<int32_t> CCatalogVolumeView::selectedVolumes() const {
    std::vector<int32_t> ids;
    for (const CategoryRow& r : selectedRows())
        if (r.kind == CategoryRow::Kind::Volume) ids.push_back(r.volume);
    return ids;
}

// The requested actions are ignored: it is always a move. Nothing starts with no selection or
// while the application is busy.
void CCatalogVolumeView::startDrag(Qt::DropActions) {
    if (selectedRows().empty() || doc_.app().busy()) return;
    // The rows themselves stay with the list: the drop asks it for its selection.
    auto* mime = new QMimeData;
    // An empty payload only marks the drag as coming from this list; CCatalogView accepts drops
    // only when this format is present.
    mime->setData(kMimeType, QByteArray());
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (QTreeWidgetItem* item = currentItem()) drag->setPixmap(item->icon(0).pixmap(16, 16));
    drag->exec(Qt::MoveAction);
}

// ---- The frame ---------------------------------------------------------------------------

CCatalogFrame::CCatalogFrame(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      doc_(app),
      tree_(new CCatalogView(doc_)),
      list_(new CCatalogVolumeView(doc_)) {
    setWindowTitle(QStringLiteral("Edition du Catalogue"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/catalog-editor.svg")));

    // Dialog 185 under the tool bar: icon, name, volume, size, count.
    infoBar_ = new QWidget(this);
    // One 32-pixel icon and four labels. They are stored by object name in infoLabels_ for
    // refreshInfoBar and infoField, and the name label gets the larger stretch (3 against 2).
    auto* info = new QHBoxLayout(infoBar_);
    info->setContentsMargins(6, 2, 6, 2);
    infoIcon_ = new QLabel(infoBar_);
    infoIcon_->setFixedSize(32, 32);
    info->addWidget(infoIcon_);
    for (const char* name : {"name", "volume", "size", "count"}) {
        auto* label = new QLabel(infoBar_);
        label->setObjectName(QString::fromLatin1(name));
        label->setMinimumWidth(60);
        info->addWidget(label, std::string_view(name) == "name" ? 3 : 2);
        infoLabels_[name] = label;
    }
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(tree_);
    splitter->addWidget(list_);
    // The list gets twice the tree's share of any extra width.
    splitter->setStretchFactor(1, 2);
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(infoBar_);
    column->addWidget(splitter, 1);
    setCentralWidget(central);

    // The actions must exist before the context menus, updateCommands and receive look them up
    // through command().
    buildCommands();
    summary_ = new QLabel(utf8(app_.summaryText()), this);
    statusBar()->addWidget(summary_, 1);

    // The panes hold no catalog logic; each edit, move and drop comes back here.
    tree_->moveRequested = [this](const fs::path& c, const fs::path& t) {
        return moveCategoryTo(c, t);
    };
    tree_->rowsDropped = [this](const fs::path& target) { dropRowsOn(target); };
    tree_->labelEdited = [this](const fs::path& c, const QString& text) {
        renameCategory(c, text);
    };
    list_->volumeLabelEdited = [this](int32_t id, const QString& text) { renameVolume(id, text); };
    list_->categoryLabelEdited = [this](const fs::path& c, const QString& text) {
        renameCategory(c, text);
    };
    // A change of tree item takes the same path as an outside kCategoryChosen message, filling the
    // list and refreshing the info bar.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        receive({kCategoryChosen, 0, 0, {}, {}});
    });
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] {
        refreshInfoBar();
        updateCommands();
    });
    // Double-clicking a category row opens it in the tree, which refills the list; a volume row
    // opens its information dialog unless the application is busy.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const auto row = size_t(item->data(0, CCatalogVolumeView::kRowRole).toInt());
        if (row >= list_->rows().size()) return;
        const CategoryRow r = list_->rows()[row];
        if (r.kind == CategoryRow::Kind::Category)
            showCategory(r.category);
        else if (!app_.busy())
            CVolumeInfoDialog(app_, r.volume, this).exec();
    });
    connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = tree_->itemAt(pos);
        // Right-clicking an item makes it current, which also shows it in the list, so the menu's
        // commands act on it.
        if (item) tree_->setCurrentItem(item);
        QMenu menu(this);
        // On the root or on empty space only "new category" makes sense; it is added as a direct
        // action rather than the shared one.
        if (!item || item == tree_->root()) {
            menu.addAction(QStringLiteral("&Nouvelle catégorie..."), this,
                           [this] { run(cmd::kNewCategory); });
        } else {
            updateCommands();
            for (int id : {cmd::kNewCategory, cmd::kRenameCatalogItem, cmd::kDeleteCatalogItems})
                menu.addAction(command(id));
        }
        // Marks the tree as the target, so rename and delete from the menu act on the tree item.
        listHadFocus_ = false;
        menu.exec(tree_->viewport()->mapToGlobal(pos));
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        QTreeWidgetItem* item = list_->itemAt(pos);
        // The list menu appears only when exactly one volume is selected.
        if (!item || list_->selectedVolumes().size() != 1) return;
        listHadFocus_ = true;
        updateCommands();
        QMenu menu(this);
        for (int id : {cmd::kCatalogVolumeInformation, cmd::kRenameCatalogItem,
                       cmd::kCatalogVolumeMarks, cmd::kCatalogVolumeComments})
            menu.addAction(command(id));
        menu.exec(list_->viewport()->mapToGlobal(pos));
    });
    // The filter records which pane last had focus and takes Shift+Delete; see eventFilter.
    for (QWidget* pane : {static_cast<QWidget*>(tree_), static_cast<QWidget*>(list_)})
        pane->installEventFilter(this);

    // After the rebuild the root is made current. The explicit fill then makes sure the list shows
    // the root, and the info bar and command states are set once everything exists.
    tree_->rebuild();
    tree_->setCurrentItem(tree_->root());
    list_->fill(app_.catalog().root());
    place();
    app_.registerWindow(this);
    refreshInfoBar();
    updateCommands();
}

CCatalogFrame::~CCatalogFrame() {
    // Unregistering comes first, so no application message reaches a frame that is being torn
    // down.
    app_.unregisterWindow(this);
    // The panes outlive this part of the window: nothing of theirs may reach it any more.
    tree_->removeEventFilter(this);
    list_->removeEventFilter(this);
    // Drops every connection from the panes to this frame, including the lambdas set up in the
    // constructor.
    tree_->disconnect(this);
    list_->disconnect(this);
}

void CCatalogFrame::buildCommands() {
    QMenu* catalog = menuBar()->addMenu(QStringLiteral("&Catalogue"));
    QMenu* view = menuBar()->addMenu(QStringLiteral("&Affichage"));
    QMenu* search = menuBar()->addMenu(QStringLiteral("&Recherche"));
    toolBar_ = new CToolBarEx(QStringLiteral("Barre d'outils"), this);
    toolBar_->setObjectName(QStringLiteral("toolBar"));
    addToolBar(Qt::TopToolBarArea, toolBar_);
    // The status-bar text before "\n", the tooltip after it; no icon: no button.
    const struct {
        QMenu* menu;
        int id;
        const char* text;
        const char* icon;
        const char* tip;
    } commands[] = {
        {catalog, cmd::kNewCategory, "&Nouvelle catégorie", "folder",
         "Crée une catégorie dans la catégorie sélectionnée\nNouvelle catégorie"},
        {catalog, cmd::kRenameCatalogItem, "&Renommer", nullptr,
         "Renomme la catégorie ou le volume sélectionné\nRenommer"},
        {catalog, cmd::kDeleteCatalogItems, "&Supprimer\tSuppr", "delete",
         "Supprime la sélection\nSupprimer"},
        {catalog, cmd::kCatalogVolumeInformation, "Informations...", "information",
         "Affiche les informations du volume\nInformations"},
        {catalog, cmd::kCatalogVolumeMarks, "Modifier les &marques...", "marked",
         "Modifie les marques du volume\nMarques"},
        {catalog, cmd::kCatalogVolumeComments, "Modifier les &commentaires...", "text",
         "Modifie le commentaire du volume\nCommentaires"},
        {catalog, cmd::kChangeCatalog, "&Changer de base...", nullptr,
         "Ouvre un autre catalogue\nChanger de base"},
        {catalog, cmd::kCloseCatalogEditor, "&Fermer", nullptr, "Ferme la fenêtre\nFermer"},
        {view, cmd::kToolBar, "&Barre d'outils", nullptr, "Affiche la barre d'outils"},
        {view, cmd::kStatusBar, "Barre d'é&tat", nullptr, "Affiche la barre d'état"},
        {view, cmd::kInfoBar, "Barre d'&informations", nullptr, "Affiche la barre d'informations"},
        {view, cmd::kCatalogInfoPalette, "&Palette d'informations", nullptr,
         "Affiche la palette d'informations"},
        {search, cmd::kFindVolume, "Rechercher un &volume\tCtrl+F", "find-volume",
         "Recherche un volume dans la base\nRechercher un volume"},
    };
    for (const auto& c : commands) {
        // A separator goes before Information, Change catalog and Close, splitting the Catalog
        // menu into groups.
        if (c.id == cmd::kCatalogVolumeInformation || c.id == cmd::kChangeCatalog ||
            c.id == cmd::kCloseCatalogEditor)
            c.menu->addSeparator();
        QAction* action = c.menu->addAction(QString::fromUtf8(c.text));
        action->setData(c.id);
        const QString tip = QString::fromUtf8(c.tip);
        // The status tip is the text before the line break. Only entries that have a break get a
        // tooltip, so the View toggles have none.
        action->setStatusTip(tip.section(QLatin1Char('\n'), 0, 0));
        if (tip.contains(QLatin1Char('\n'))) action->setToolTip(tip.section(QLatin1Char('\n'), 1));
        if (c.icon)
            action->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(c.icon))));
        // Tool bar, status bar and info bar are check toggles; the palette entry is a plain
        // action.
        if (c.menu == view && c.id != cmd::kCatalogInfoPalette) action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, id = c.id] { run(id); });
        // commands_ maps each id to its action for command(), the tool bar and the context menus.
        commands_[c.id] = action;
    }
    // Tool bar 158.
    for (int id : {cmd::kNewCategory, cmd::kDeleteCatalogItems, 0, cmd::kCatalogVolumeInformation,
                   cmd::kCatalogVolumeMarks, cmd::kCatalogVolumeComments, 0, cmd::kFindVolume}) {
        if (id == 0)
            toolBar_->addSeparator();
        else
            toolBar_->addAction(command(id));
    }
    // Each menu re-checks its enabled and checked states just before it opens.
    for (QMenu* menu : {catalog, view, search})
        connect(menu, &QMenu::aboutToShow, this, &CCatalogFrame::updateCommands);
}

// Unknown ids give null. updateCommands and the context menus dereference the result, so every id
// they use must be in the table in buildCommands.
QAction* CCatalogFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

// While neither pane has focus, as when a menu or the tool bar is in use, the last pane recorded
// by eventFilter or a context menu decides.
bool CCatalogFrame::listFocused() const {
    if (list_->hasFocus()) return true;
    if (tree_->hasFocus()) return false;
    return listHadFocus_;
}

bool CCatalogFrame::editingLabel() const {
    return tree_->editingLabel() || list_->editingLabel();
}

// Example: with the list focused and two volumes selected, rows is 2, so Rename is off, Delete is
// on and the three volume commands are off. Information is not blocked while busy because it only
// shows data.
void CCatalogFrame::updateCommands() {
    const bool busy = app_.busy();
    const size_t rows = list_->selectedRows().size();
    const bool oneVolume = list_->selectedVolumes().size() == 1 && rows == 1;
    const bool category = !tree_->rootSelected();
    const bool inList = listFocused();
    // In the tree, Rename and Delete need a category other than the root.
    command(cmd::kRenameCatalogItem)->setEnabled(!busy && (inList ? rows == 1 : category));
    command(cmd::kDeleteCatalogItems)->setEnabled(!busy && (inList ? rows >= 1 : category));
    command(cmd::kCatalogVolumeInformation)->setEnabled(oneVolume);
    command(cmd::kCatalogVolumeMarks)->setEnabled(oneVolume && !busy);
    command(cmd::kCatalogVolumeComments)->setEnabled(oneVolume && !busy);
    command(cmd::kChangeCatalog)->setEnabled(!busy);
    // The check marks follow actual visibility, whatever changed it.
    command(cmd::kToolBar)->setChecked(!toolBar_->isHidden());
    command(cmd::kStatusBar)->setChecked(!statusBar()->isHidden());
    command(cmd::kInfoBar)->setChecked(!infoBar_->isHidden());
}

void CCatalogFrame::run(int id) {
    switch (id) {
        case cmd::kNewCategory: newCategory(); break;
        case cmd::kRenameCatalogItem: renameSelected(); break;
        case cmd::kDeleteCatalogItems: deleteFocused(false); break;
        case cmd::kCatalogVolumeInformation:
        case cmd::kCatalogVolumeMarks:
        case cmd::kCatalogVolumeComments: editVolume(id); break;
        // Close, Find volume and unknown ids return before updateCommands; all other commands
        // refresh the states afterwards.
        case cmd::kCloseCatalogEditor: close(); return;
        // Passing isHidden() flips visibility.
        case cmd::kToolBar: toolBar_->setVisible(toolBar_->isHidden()); break;
        case cmd::kStatusBar: statusBar()->setVisible(statusBar()->isHidden()); break;
        case cmd::kInfoBar: infoBar_->setVisible(infoBar_->isHidden()); break;
        case cmd::kCatalogInfoPalette: CInfoPalette::toggle(app_); break;
        case cmd::kChangeCatalog:
            // Changing catalog is left to the application's callback, which may be unset.
            if (!app_.busy() && applicationCommand) applicationCommand(id);
            break;
        case cmd::kFindVolume:
            if (applicationCommand) applicationCommand(id);
            return;
        default: return;
    }
    updateCommands();
}

// Rebuilds the tree from the catalog, reselects keep or its nearest surviving ancestor, then
// refills the list, the info bar and the commands.
void CCatalogFrame::rebuildTree(const fs::path& keep) {
    tree_->rebuild();
    QTreeWidgetItem* item = tree_->itemFor(keep);
    // A category that went: its nearest parent still there.
    for (fs::path p = keep; !item && p.has_relative_path() && p != p.parent_path();
         p = p.parent_path())
        item = tree_->itemFor(p.parent_path());
    if (!item) item = tree_->root();
    {
        // Blocked so setCurrentItem does not fill the list through receive; the fill below is done
        // once, explicitly.
        const QSignalBlocker quiet(tree_);
        tree_->setCurrentItem(item);
    }
    tree_->scrollToItem(item);
    list_->fill(CCatalogView::pathOf(item));
    refreshInfoBar();
    updateCommands();
}

void CCatalogFrame::showCategory(const fs::path& category) {
    // An unknown path leaves everything as it was.
    if (QTreeWidgetItem* item = tree_->itemFor(category)) {
        tree_->setCurrentItem(item);  // fills the list
        tree_->scrollToItem(item);
    }
}

void CCatalogFrame::newCategory() {
    if (app_.busy()) return;
    std::string why;
    // The new category goes under the tree's current category, or under the root when there is
    // none; on failure why holds the reason shown to the user.
    const fs::path made = createNewCategory(app_.catalog(), tree_->selectedPath(), &why);
    if (made.empty()) {
        app_.prompt().error("Nouvelle catégorie", "Impossible de créer la catégorie.\n" + why);
        return;
    }
    rebuildTree(made);
    // The new category is made current and its label opened for editing straight away, so it can
    // be named at once.
    if (QTreeWidgetItem* item = tree_->itemFor(made)) {
        tree_->setFocus();
        tree_->editItem(item);
    }
}

void CCatalogFrame::renameSelected() {
    if (app_.busy()) return;
    if (listFocused()) {
        // The list rename needs exactly one selected row and edits its name column.
        const QList<QTreeWidgetItem*> selected = list_->selectedItems();
        if (selected.size() == 1) list_->editItem(selected.front(), 0);
        return;
    }
    // The root is the catalog folder itself: it keeps its name.
    if (tree_->rootSelected()) return;
    tree_->editItem(tree_->currentItem());
}

// Returns whether the catalog accepted the new name. Refused or failed renames still rebuild,
// which replaces any text the list row already shows with the catalog's names.
bool CCatalogFrame::renameCategory(const fs::path& category, const QString& name) {
    if (app_.busy() || category == app_.catalog().root()) return false;
    // An empty text is an edit given up.
    if (name.isEmpty()) return false;
    const fs::path renamed =
        renameCategoryTo(app_.catalog(), app_.prompt(), category, name.toStdString());
    const fs::path shown = tree_->selectedPath();
    if (renamed.empty()) {
        rebuildTree(shown);
        return false;
    }
    // The category shown may be the renamed one or lie inside it.
    fs::path keep = shown;
    if (isInsideOrSame(shown, category))
        keep = shown == category ? renamed : renamed / shown.lexically_relative(category);
    rebuildTree(keep);
    // Lets receive refresh the info bar, whose texts may include the old name.
    receive({kCategoryRetitled, 0, 0, renamed, {}});
    return true;
}

// Called from the tree's own drag; returns the new path, so CCatalogView::moveItem can find the
// rebuilt item, or an empty path if nothing moved.
fs::path CCatalogFrame::moveCategoryTo(const fs::path& category, const fs::path& target) {
    if (app_.busy()) return {};
    const CategoryMoveResult result = moveCategory(app_.catalog(), category, target);
    const std::string message = categoryMoveMessage(result, category, target);
    // Any text from categoryMoveMessage is shown, whatever the outcome.
    if (!message.empty()) app_.prompt().error("Déplacement d'une catégorie", message);
    const bool moved =
        result.outcome == CategoryMove::Moved || result.outcome == CategoryMove::MovedKeptOld;
    rebuildTree(moved ? result.moved : tree_->selectedPath());
    return moved ? result.moved : fs::path();
}

// Each selected row is moved in turn: volumes directly, categories with their own error message.
// There is a single rebuild at the end, which keeps the category the list was showing.
void CCatalogFrame::dropRowsOn(const fs::path& target) {
    if (app_.busy()) return;
    const fs::path shown = list_->category();
    for (const CategoryRow& r : list_->selectedRows()) {
        if (r.kind == CategoryRow::Kind::Volume) {
            app_.catalog().moveVolume(r.volume, target);
            continue;
        }
        const CategoryMoveResult result = moveCategory(app_.catalog(), r.category, target);
        const std::string message = categoryMoveMessage(result, r.category, target);
        if (!message.empty()) app_.prompt().error("Déplacement d'une catégorie", message);
    }
    rebuildTree(shown);
}

// forGood false sends items to the trash; true, from Shift+Delete, deletes for good.
void CCatalogFrame::deleteFocused(bool forGood) {
    if (app_.busy()) return;
    Catalog& catalog = app_.catalog();
    if (listFocused()) {
        const std::vector<CategoryRow> rows = list_->selectedRows();
        if (rows.empty()) return;
        const char* question = forGood ? "Etes-vous sûr de vouloir définitivement supprimer les "
                                         "éléments sélectionnés?"
                                       : "Etes-vous sûr de vouloir placer à la corbeille les "
                                         "éléments sélectionnés ?";
        // One question covers every selected row; a refusal changes nothing.
        if (!app_.prompt().ask("Suppression...", question)) return;
        for (const CategoryRow& r : rows) {
            if (r.kind == CategoryRow::Kind::Volume)
                catalog.deleteVolume(r.volume, true, !forGood, false);
            else
                catalog.deleteCategory(r.category, !forGood, false);
        }
        rebuildTree(list_->category());
        return;
    }
    // The root cannot be deleted.
    if (tree_->rootSelected()) return;
    const fs::path category = tree_->selectedPath();
    // The tree shows the parent only when the catalog reports the deletion as done.
    if (catalog.deleteCategory(category, !forGood, true)) rebuildTree(category.parent_path());
}

void CCatalogFrame::renameVolume(int32_t volume, const QString& name) {
    // The length test below counts bytes of the converted text, not characters.
    const std::string stored = toStoredText(name.toStdString());
    // The name field holds 31 characters; an empty name is an edit given up.
    if (!app_.busy() && !stored.empty() && stored.size() <= kMaxVolumeName)
        app_.catalog().renameVolume(volume, stored);
    // The refill runs even when the name is refused, putting the stored name back over the text
    // the edit left in the row.
    list_->refill();
    refreshInfoBar();
}

void CCatalogFrame::editVolume(int id) {
    const std::vector<int32_t> volumes = list_->selectedVolumes();
    if (volumes.size() != 1) return;
    const int32_t volume = volumes.front();
    // The information dialog opens even while busy; marks and comments do not.
    if (id == cmd::kCatalogVolumeInformation) {
        CVolumeInfoDialog(app_, volume, this).exec();
        return;
    }
    if (app_.busy()) return;
    const Selection pairs = {{volume, -1}};
    if (id == cmd::kCatalogVolumeMarks) {
        CMarksDialog dialog(app_, pairs, this);
        // Changes are applied and reported only when the dialog is accepted.
        if (dialog.exec() == QDialog::Accepted)
            reportEdit(dialog.windowTitle(), dialog.apply(), app_);
    } else {
        CCommentDialog dialog(app_, pairs, this);
        if (dialog.exec() == QDialog::Accepted)
            reportEdit(dialog.windowTitle(), dialog.apply(), app_);
    }
    // The refill runs in every case, so new marks and comments show up in the row.
    list_->refill();
    refreshInfoBar();
}

// digit comes from the wParam of kApplyFavouriteMark. The favourite is applied to every selected
// volume, and category rows are ignored.
void CCatalogFrame::applyFavourite(int digit) {
    const std::vector<int32_t> volumes = list_->selectedVolumes();
    if (app_.busy() || volumes.empty()) return;
    Selection pairs;
    for (int32_t v : volumes) pairs.emplace_back(v, -1);
    AppItemListener listener(app_);
    Annotator annotator(app_.catalog(), app_.stores(), &listener);
    reportEdit(QStringLiteral("Modification des marques"),
               annotator.applyFavourite(app_.favourites(), digit, pairs), app_);
    list_->refill();
}

// One selected volume shows its own texts and drive icon. One selected category shows that
// category. No selection or several rows show the category the list displays: three selected rows
// give the shown category's texts.
void CCatalogFrame::refreshInfoBar() {
    CatalogInfoTexts t;
    QPixmap icon = IconCache::shared().element(0);
    const std::vector<CategoryRow> rows = list_->selectedRows();
    if (rows.size() == 1 && rows.front().kind == CategoryRow::Kind::Volume) {
        t = volumeInfoTexts(app_.catalog(), rows.front().volume, &app_.thumbnails());
        if (const int32_t pos = app_.catalog().findVolume(rows.front().volume))
            icon = volumeIcon(app_.catalog().descriptor(pos).record).pixmap(32, 32);
    } else {
        t = categoryInfoTexts(app_.catalog(),
                              rows.size() == 1 ? rows.front().category : list_->category());
    }
    infoIcon_->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QLabel* name = infoLabels_["name"];
    name->setToolTip(utf8(t.name));
    // The name is shortened to the label's width, falling back to the 60-pixel minimum before
    // layout; the full text stays in the tooltip.
    name->setText(CListViewEx::fitted(utf8(t.name), name->fontMetrics(),
                                      std::max(name->width(), name->minimumWidth())));
    infoLabels_["volume"]->setText(utf8(t.volume));
    infoLabels_["size"]->setText(utf8(t.size));
    infoLabels_["count"]->setText(utf8(t.count));
}

// An unknown label name gives an empty string.
QString CCatalogFrame::infoField(const char* name) const {
    const auto it = infoLabels_.find(name);
    if (it == infoLabels_.end()) return {};
    // The name's whole text, not what fits.
    return std::string_view(name) == "name" ? it->second->toolTip() : it->second->text();
}

// Handles messages from the application and from the frame's own signals. Command states are
// refreshed after every message.
void CCatalogFrame::receive(const AppMessage& message) {
    switch (message.id) {
        case kCategoryChosen:
            list_->fill(tree_->selectedPath());
            refreshInfoBar();
            break;
        case kChooseCategory: showCategory(message.path); break;
        case kCategoryRetitled: refreshInfoBar(); break;
        case kCatalogReloaded:
            // The same catalog is read again after every change of its folders, ours too: the
            // category shown stays, and a name being typed is not lost meanwhile.
            if (message.wParam != 1 && editingLabel()) {
                QTimer::singleShot(300, this, [this] {
                    receive({kCatalogReloaded, 0, 0, {}, {}});
                });
                break;
            }
            // A wParam of 1 returns to the catalog root; otherwise the current category is kept,
            // or its nearest surviving parent.
            rebuildTree(message.wParam == 1 ? app_.catalog().root() : tree_->selectedPath());
            break;
        case kShowVolume:
            if (const int32_t pos = app_.catalog().findVolume(int32_t(message.lParam))) {
                // Showing the category fills the list synchronously through currentItemChanged, so
                // the volume's row exists for the search below; if the category was already
                // current, the list already holds it.
                showCategory(app_.catalog().descriptor(pos).category);
                for (int i = 0; i < list_->topLevelItemCount(); ++i) {
                    QTreeWidgetItem* item = list_->topLevelItem(i);
                    const auto row = size_t(item->data(0, CCatalogVolumeView::kRowRole).toInt());
                    if (row < list_->rows().size() &&
                        list_->rows()[row].volume == int32_t(message.lParam)) {
                        list_->setCurrentItem(item);
                        list_->scrollToItem(item);
                    }
                }
            }
            break;
        case kApplyFavouriteMark: applyFavourite(int(message.wParam)); break;
        case kVolumeAdded:
        case kVolumeRemoved:
        case kVolumeRenamed:
        case kItemCommentChanged:
        case kItemFlagsChanged:
        case kVolumePicturesChanged:
            list_->refill();
            refreshInfoBar();
            break;
        default: break;
    }
    updateCommands();
}

void CCatalogFrame::setSummaryText(const std::string& text) {
    // Guards against a summary label that has not been made.
    if (summary_) summary_->setText(utf8(text));
}

bool CCatalogFrame::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // Every focus change records which pane rename and delete should act on.
        listHadFocus_ = watched == list_;
        updateCommands();
    }
    // Delete without Shift comes through the application's keys; with Shift it reaches the
    // pane and deletes for good.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ignored while a label is being edited, so it cannot delete items in the middle of an
        // edit.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ShiftModifier) &&
            !editingLabel()) {
            listHadFocus_ = watched == list_;
            deleteFocused(true);
            // Consumed, so the pane never sees the key.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CCatalogFrame::place() {
    const Settings& s = app_.settings();
    const WindowRect& r = s.catalogPos;
    // The stored rectangle has exclusive right and bottom edges. An empty or non-positive
    // rectangle gives the 640×420 default size.
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (!r.empty() && width > 0 && height > 0)
        setGeometry(r.left, r.top, width, height);
    else
        resize(640, 420);
    toolBar_->setVisible(s.catToolBar != 0);
    infoBar_->setVisible(s.catInfoBar != 0);
    statusBar()->setVisible(s.catStatusBar != 0);
}

void CCatalogFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) app_.setActiveFrame(this);
    QMainWindow::changeEvent(event);
}

void CCatalogFrame::closeEvent(QCloseEvent* event) {
    Settings& s = app_.settings();
    const QRect g = normalGeometry();
    // QRect::right() is left+width−1, hence the +1. Example: left 100, width 640 gives right() 739
    // and a stored 740, and place() computes 740−100 = 640 again.
    s.catalogPos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    // normalGeometry keeps the size before maximising, and the maximised state is stored on its
    // own.
    s.catalogMax = isMaximized() ? 1 : 0;
    s.catToolBar = toolBar_->isHidden() ? 0 : 1;
    s.catInfoBar = infoBar_->isHidden() ? 0 : 1;
    s.catStatusBar = statusBar()->isHidden() ? 0 : 1;
    QMainWindow::closeEvent(event);
}

// Only one editor exists at a time: an open one is shown, raised and returned, and its
// applicationCommand is left as it was. A new one deletes itself on close and opens maximised if
// the settings say so.
CCatalogFrame* openCatalogEditor(Application& app, std::function<void(int)> applicationCommand) {
    for (AppWindow* w : app.windows())
        if (auto* editor = dynamic_cast<CCatalogFrame*>(w)) {
            editor->show();
            editor->raise();
            editor->activateWindow();
            return editor;
        }
    auto* editor = new CCatalogFrame(app);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->applicationCommand = std::move(applicationCommand);
    if (app.settings().catalogMax)
        editor->showMaximized();
    else
        editor->show();
    editor->activateWindow();
    app.setActiveFrame(editor);
    return editor;
}

}  // namespace orvanex
