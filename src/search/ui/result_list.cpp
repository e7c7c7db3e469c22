/*
 * Implements the shared result widgets: two table models turn rows of an item list or a volume
 * list into column text, pictures and alignment, and each list view wraps one model. A header
 * click or a filter goes to the list's own clickColumn or setFilter inside change(), which wraps
 * the edit in a model reset and then redraws the sort triangle. This order lets the view drop its
 * old rows before the list changes. The pane stacks a view with the filter row and the count label
 * and drives either kind through CResultListBase, and addResultMenu builds the menu whose actions
 * report their command number.
 */
#include "search/ui/result_list.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMenuBar>
#include <QPainter>
#include <QVBoxLayout>

#include "browser/element_display.h"
#include "browser/ui/icon_cache.h"
#include "catalog/text_codec.h"
#include "resources/commands.h"

namespace orvanex {

namespace {

// Pixel widths for the five columns, in title order; setUpColumns takes exactly five, so widths
// and titles must stay at five entries.
constexpr int kColumnWidths[] = {150, 75, 80, 70, 100};
const char* const kColumnTitles[] = {"Nom", "Taille", "Type", "Modifié", "Volume"};
constexpr int kVolumeColumnWidths[] = {150, 75, 75, 75, 122};
const char* const kVolumeColumnTitles[] = {"Nom", "Taille", "Libre", "Utilisé", "Nom du support"};

// A range test, so every column from kSize through kUsed, the numeric ones, is right-aligned, and
// the name and label stay left-aligned.
bool rightAligned(int volumeColumn) {
    return volumeColumn >= VolumeResultList::kSize && volumeColumn <= VolumeResultList::kUsed;
}

// The stored text goes through fromStoredText first; QString::fromStdString then reads the result
// as UTF-8.
QString display(std::string_view stored) {
    return QString::fromStdString(fromStoredText(stored));
}

// Our pictures by kind when the desktop has none for the type: 5 archive, 6 application,
// 1 document.
int kindPicture(const FoundItem& item) {
    // Folders take picture 0, and any kind not named here falls to picture 5.
    switch (item.kind()) {
        case kKindFolder: return 0;
        case kKindApplication: return 6;
        case kKindDocument: return 1;
        default: return 5;
    }
}

QPixmap rowPicture(const FoundItem& item) {
    IconCache& icons = IconCache::shared();
    QPixmap base;
    // Folders skip the per-type lookup. A file whose type has no desktop icon gets a null pixmap
    // here and falls back to its kind picture.
    if (!item.isFolder()) base = icons.forType(item.type());
    if (base.isNull()) base = icons.element(kindPicture(item));
    if (!(item.flags() & vf::kFlagMarked)) return base;
    // The overlay is painted on a deep copy, so the pixmap held by the icon cache stays unmarked.
    QPixmap combined = base.copy();
    QPainter painter(&combined);
    painter.drawPixmap(0, 0, icons.element(kOverlayMarked));
    return combined;
}

// The catalog's drive picture, except that the diskette rule of this list takes a removable
// medium of up to 3 000 000 bytes (the browser's own rule stops one byte short).
QPixmap volumeRowPicture(const VolumeRecord& v) {
    IconCache& icons = IconCache::shared();
    // volumeImage decides for every drive type except removable, which is overridden below.
    int image = volumeImage(v.driveType(), v.capacity(), v.origin());
    if (v.driveType() == kDriveTypeRemovable)
        image = (showsDisketteIcon(v) ? 0 : 3) + (v.origin() == vf::kOriginForeign ? 10 : 0);
    QPixmap base = icons.volume(image);
    if (!(v.flags() & vf::kFlagMarked)) return base;
    QPixmap combined = base.copy();
    QPainter painter(&combined);
    painter.drawPixmap(0, 0, icons.element(kOverlayMarked));
    return combined;
}

}  // namespace

QString foundCountText(size_t count) {
    // Cast to qulonglong so arg picks its 64-bit overload whatever size_t is; 3 gives "3
    // élément(s) trouvé(s).".
    return QStringLiteral("%1 élément(s) trouvé(s).").arg(qulonglong(count));
}

// ---- ItemResultModel ------------------------------------------------------------------------

ItemResultModel::ItemResultModel(ItemResultList& list, VolumeLookup volumes, QObject* parent)
    : QAbstractTableModel(parent), list_(list), volumes_(std::move(volumes)) {}

int ItemResultModel::rowCount(const QModelIndex& parent) const {
    // A flat table: any valid parent has no children, so the tree view never draws sub-rows.
    return parent.isValid() ? 0 : int(list_.rowCount());
}

int ItemResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(std::size(kColumnTitles));
}

QVariant ItemResultModel::data(const QModelIndex& index, int role) const {
    // An invalid index or a row past the list's end yields an empty QVariant instead of reading
    // outside the list.
    if (!index.isValid() || size_t(index.row()) >= list_.rowCount()) return {};
    const FoundItem& item = list_.row(size_t(index.row()));
    switch (role) {
        // The volume lookup goes along so the column text can name the item's volume.
        case Qt::DisplayRole: return display(columnText(item, index.column(), volumes_));
        case Qt::DecorationRole:
            if (index.column() == kColumnName) return rowPicture(item);
            return {};
        case Qt::TextAlignmentRole:
            // Only the size column is right-aligned here.
            return index.column() == kColumnSize ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                 : int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant ItemResultModel::headerData(int section, Qt::Orientation o, int role) const {
    // Vertical headers and sections past the five titles get nothing.
    if (o != Qt::Horizontal || section < 0 || section >= int(std::size(kColumnTitles))) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(kColumnTitles[section]);
    if (role == Qt::TextAlignmentRole)
        return section == kColumnSize ? int(Qt::AlignRight | Qt::AlignVCenter)
                                      : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void ItemResultModel::change(const std::function<void()>& edit) {
    // The reset brackets the edit so views forget their indexes before rows move. A null edit
    // still resets, which is how reload() refreshes through changeRows({}).
    beginResetModel();
    if (edit) edit();
    endResetModel();
}

// ---- CItemResultList ------------------------------------------------------------------------

void CResultListBase::setUpColumns(const int (&widths)[5]) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setTextElideMode(Qt::ElideRight);  // each text cut with "..." to fit its column
    setIconSize(QSize(IconCache::kSize, IconCache::kSize));
    QHeaderView* h = header();
    // No stretching, so each column keeps the width given below.
    h->setStretchLastSection(false);
    h->setSectionsMovable(false);
    h->setSortIndicatorShown(true);
    h->setSectionsClickable(true);
    for (int c = 0; c < 5; ++c) h->resizeSection(c, widths[c]);
    // The order is the list's own (the core's rules), never the model's.
    connect(h, &QHeaderView::sectionClicked, this, [this](int column) { sortByColumn(column); });
}

void CResultListBase::showSortIndicator(int column, bool ascending) {
    // A negative column means the list is unsorted; section -1 hides the triangle.
    if (column < 0) {
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

QRect CResultListBase::rowRect(int row) const {
    // Uses column 0 of the row; a row out of range gives an invalid index and an empty rectangle.
    return visualRect(model()->index(row, 0));
}

CItemResultList::CItemResultList(ItemResultList& list, VolumeLookup volumes, QWidget* parent)
    : CResultListBase(parent),
      list_(list),
      model_(new ItemResultModel(list, std::move(volumes), this)) {
    setObjectName(QStringLiteral("resultList"));
    setModel(model_);
    setUpColumns(kColumnWidths);
    // currentRowChanged fires for keyboard moves as well as clicks. The row is checked against the
    // list and the callback is only called when set.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                if (now.isValid() && size_t(now.row()) < list_.rowCount() && rowSelected)
                    rowSelected(list_.row(size_t(now.row())));
            });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& at) {
        if (at.isValid() && size_t(at.row()) < list_.rowCount() && rowActivated)
            rowActivated(list_.row(size_t(at.row())));
    });
    // Shows the list's sort state before any click.
    showSortIndicator(list_.sortColumn(), list_.ascending());
}

void CItemResultList::change(const std::function<void()>& edit) {
    model_->change(edit);
    // The triangle is redrawn after the edit because clickColumn may have changed column or
    // direction.
    showSortIndicator(list_.sortColumn(), list_.ascending());
}

void CItemResultList::sortByColumn(int column) {
    // Per the class note, a click on the sorted column again reverses it; the lookup lets the list
    // order by volume data.
    change([&] { list_.clickColumn(column, model_->volumes()); });
}

void CItemResultList::setFilter(const QString& text) {
    // The filter text goes to the list as a UTF-8 std::string.
    change([&] { list_.setFilter(text.toStdString(), model_->volumes()); });
}

// ---- The volume list ------------------------------------------------------------------------

VolumeResultModel::VolumeResultModel(VolumeResultList& list, VolumeLookup volumes, QObject* parent)
    : QAbstractTableModel(parent), list_(list), volumes_(std::move(volumes)) {}

int VolumeResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(list_.rowCount());
}

int VolumeResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(std::size(kVolumeColumnTitles));
}

QVariant VolumeResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || size_t(index.row()) >= list_.rowCount()) return {};
    // A volume gone from the catalog keeps its row, with nothing to show.
    const VolumeRecord* v = volumes_ ? volumes_(list_.row(size_t(index.row()))) : nullptr;
    switch (role) {
        case Qt::DisplayRole: return v ? display(volumeColumnText(*v, index.column())) : QVariant();
        case Qt::DecorationRole:
            if (v && index.column() == VolumeResultList::kName) return volumeRowPicture(*v);
            return {};
        case Qt::TextAlignmentRole:
            return rightAligned(index.column()) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                                : int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant VolumeResultModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || section < 0 || section >= int(std::size(kVolumeColumnTitles)))
        return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(kVolumeColumnTitles[section]);
    if (role == Qt::TextAlignmentRole)
        return rightAligned(section) ? int(Qt::AlignRight | Qt::AlignVCenter)
                                     : int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

void VolumeResultModel::change(const std::function<void()>& edit) {
    beginResetModel();
    if (edit) edit();
    endResetModel();
}

CVolumeResultList::CVolumeResultList(VolumeResultList& list, VolumeLookup volumes, QWidget* parent)
    : CResultListBase(parent),
      list_(list),
      model_(new VolumeResultModel(list, std::move(volumes), this)) {
    setObjectName(QStringLiteral("volumeResultList"));
    setModel(model_);
    setUpColumns(kVolumeColumnWidths);
    // Volumes only report selection; this view connects no double-click.
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& now) {
                if (now.isValid() && size_t(now.row()) < list_.rowCount() && rowSelected)
                    rowSelected(list_.row(size_t(now.row())));
            });
    showSortIndicator(list_.sortColumn(), list_.ascending());
}

void CVolumeResultList::change(const std::function<void()>& edit) {
    model_->change(edit);
    showSortIndicator(list_.sortColumn(), list_.ascending());
}

void CVolumeResultList::sortByColumn(int column) {
    change([&] { list_.clickColumn(column, model_->volumes()); });
}

void CVolumeResultList::setFilter(const QString& text) {
    change([&] { list_.setFilter(text.toStdString(), model_->volumes()); });
}

// ---- CResultPane ----------------------------------------------------------------------------

CResultPane::CResultPane(ItemResultList& list, VolumeLookup volumes, QWidget* parent)
    : CResultPane(new CItemResultList(list, std::move(volumes)), parent) {}

// Both public constructors build the view without a parent; the private one adopts it.
CResultPane::CResultPane(VolumeResultList& list, VolumeLookup volumes, QWidget* parent)
    : CResultPane(new CVolumeResultList(list, std::move(volumes)), parent) {}

CResultPane::CResultPane(CResultListBase* list, QWidget* parent)
    : QWidget(parent),
      list_(list),
      filterRow_(new QWidget(this)),
      filter_(new QLineEdit(filterRow_)),
      refine_(new QToolButton(filterRow_)),
      showAll_(new QPushButton(QStringLiteral("Tout afficher"), filterRow_)),
      status_(new QLabel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    // Reparenting makes the pane own the view, so the view is deleted with the pane.
    list_->setParent(this);
    layout->addWidget(list_, 1);
    auto* row = new QHBoxLayout(filterRow_);
    row->setContentsMargins(4, 0, 4, 0);
    filter_->setObjectName(QStringLiteral("filterEdit"));
    refine_->setObjectName(QStringLiteral("refine"));
    refine_->setIcon(QIcon(QStringLiteral(":/icons/find.svg")));
    refine_->setToolTip(QStringLiteral("affiner"));
    refine_->setText(QStringLiteral("affiner"));
    showAll_->setObjectName(QStringLiteral("showAll"));
    row->addWidget(filter_, 1);
    row->addWidget(refine_);
    row->addWidget(showAll_);
    layout->addWidget(filterRow_);
    status_->setObjectName(QStringLiteral("status"));
    status_->setFrameShape(QFrame::StyledPanel);
    status_->setFrameShadow(QFrame::Sunken);
    layout->addWidget(status_);

    // Typing only enables or disables the buttons; rows change only on "affiner" or Return.
    connect(filter_, &QLineEdit::textChanged, this, [this] { updateButtons(); });
    auto refine = [this] {
        // An empty edit does nothing here; clearing the filter goes through "Tout afficher".
        if (filter_->text().isEmpty()) return;
        list_->setFilter(filter_->text());
        updateButtons();
        updateStatus();
    };
    connect(refine_, &QToolButton::clicked, this, refine);
    connect(filter_, &QLineEdit::returnPressed, this, refine);
    connect(showAll_, &QPushButton::clicked, this, [this] {
        filter_->clear();
        // An empty filter shows every row again.
        list_->setFilter({});
        updateButtons();
        updateStatus();
    });
    // Sets both buttons from the start state: empty edit, so "affiner" is off.
    updateButtons();
}

void CResultPane::reload() {
    // The edit is set from the list's filter so the text and the rows shown agree after new
    // results.
    filter_->setText(QString::fromStdString(list_->filterText()));
    list_->reload();
    updateButtons();
    updateStatus();
}

int CResultPane::filterRowHeight() const {
    return filterRow_->sizeHint().height();
}

void CResultPane::updateButtons() {
    refine_->setEnabled(!filter_->text().isEmpty());
    // "Tout afficher" follows the filter applied to the list, not the text typed in the edit.
    showAll_->setEnabled(!list_->filterText().empty());
}

void CResultPane::updateStatus() {
    // shownRows counts the rows left after the filter, not every result.
    status_->setText(foundCountText(list_->shownRows()));
}

// ---- The menu -------------------------------------------------------------------------------

std::map<int, QAction*> addResultMenu(QMenuBar* bar, const std::function<void(int)>& run,
                                      bool withExport) {
    std::map<int, QAction*> actions;
    QMenu* menu = bar->addMenu(QStringLiteral("&Résultat"));
    auto add = [&](int id, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        // run and id are captured by value so each action keeps its own number; the menu as
        // context ends the connection when the menu goes.
        QObject::connect(a, &QAction::triggered, menu, [run, id] { run(id); });
        actions[id] = a;
    };
    add(cmd::kPrintResult, QStringLiteral("&Imprimer"));
    // Without export the menu starts with "&Imprimer" and then the separator.
    if (withExport) add(cmd::kExportResult, QStringLiteral("E&xporter"));
    menu->addSeparator();
    add(cmd::kSaveSearch, QStringLiteral("&Enregistrer la recherche"));
    add(cmd::kLoadSearch, QStringLiteral("&Charger une recherche"));
    menu->addSeparator();
    add(cmd::kCloseResult, QStringLiteral("&Fermer"));
    // The map, keyed by command number, lets the caller find each action later, for example to
    // enable or disable it.
    return actions;
}

}  // namespace orvanex
