/*
 * Shows the browser model's levels as up to five side-by-side panes. CVolumeView builds the panes
 * and re-emits their list signals as its own, tagged with the pane's current level. After each
 * selection, column shift or change in column count, it rebuilds every visible pane from the model
 * in refresh(). The model decides how many columns fit the width and which level shows first, and
 * layoutPanes splits the width evenly among them. The first pane's combo box either filters
 * volumes by category or, once the view has scrolled, lists the path back to earlier levels;
 * application icons are resolved lazily and cached.
 */
#include "browser/ui/volume_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "browser/element_display.h"
#include "browser/ui/fitted_widgets.h"
#include "browser/ui/icon_cache.h"
#include "catalog/text_codec.h"

namespace orvanex {

namespace {

QString qt(const std::string& stored) {
    return QString::fromStdString(fromStoredText(stored));
}

}  // namespace

CLevelDisplay::CLevelDisplay(BrowserModel& model, bool first, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 0, 2, 0);
    layout->setSpacing(0);
    // Only the first pane gets a combo box and the others a header label, so combo() is null
    // outside pane 0 and header() is null in pane 0; fillPane relies on the latter to skip pane 0.
    if (first) {
        combo_ = new QComboBox(this);
        combo_->setItemDelegate(new IndentedEntries(combo_));
        // Its width is the pane's, whatever the length of a category's or a folder's name.
        combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo_->setMinimumContentsLength(4);
        layout->addWidget(combo_);
    } else {
        header_ = new ShortenedLabel(this);
        layout->addWidget(header_);
    }
    count_ = new ShortenedLabel(this);
    count_->setFixedHeight(15);
    layout->addWidget(count_);
    // The rows take the stretch, so the count line keeps its fixed 15 pixels and the list fills
    // the rest.
    rows_ = new CCatalogList(model, this);
    layout->addWidget(rows_, 1);
}

void CLevelDisplay::paintEvent(QPaintEvent*) {
    // A two-pixel border in the button face colour on each side.
    QPainter painter(this);
    // Paints only the margins left by setContentsMargins(2, 0, 2, 0); the children cover the rest.
    painter.fillRect(QRect(0, 0, 2, height()), palette().button());
    painter.fillRect(QRect(width() - 2, 0, 2, height()), palette().button());
}

void CLevelDisplay::wheelEvent(QWheelEvent* event) {
    // A wheel event that reaches the pane itself, such as one over the count line, is resent to
    // the rows' viewport so it scrolls the list.
    QCoreApplication::sendEvent(rows_->viewport(), event);
}

CVolumeView::CVolumeView(Catalog& catalog, const Settings& settings, QWidget* parent)
    : QWidget(parent), catalog_(catalog), model_(catalog, settings) {
    // No layout: each pane takes its share of the width, whatever its contents would like
    // (layoutPanes).
    for (size_t i = 0; i < panes_.size(); ++i) {
        // Only pane 0 is built with first true, and so owns the combo box connected below.
        CLevelDisplay* pane = new CLevelDisplay(model_, i == 0, this);
        panes_[i] = pane;
        CCatalogList* rows = pane->rows();
        // The rows ask the view for application icons, since only the view can build an item's
        // drive path and reach realPath.
        rows->programIcon = [this](int level, int32_t row) { return programIcon(level, row); };
        connect(rows, &CScrollList::rowSelected, this,
                [this, pane](int32_t row) { rowChosen(pane, row); });
        connect(rows, &CScrollList::openRequested, this, &CVolumeView::openRequested);
        connect(rows, &CScrollList::contextMenuRequested, this,
                [this, pane](int32_t row, const QPoint& at) {
                    emit contextMenuRequested(pane->level, row, at);
                });
        connect(rows, &CScrollList::deleteRequested, this,
                [this, pane](bool definitive) { emit deleteRequested(pane->level, definitive); });
    }
    // activated comes only from the user's choice, not from setCurrentIndex in fillFirstHeader, so
    // refilling the combo does not loop back here.
    connect(panes_[0]->combo(), QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        // At first visible level 0 the entries are category filters; otherwise entry n stands for
        // level n, as fillFirstHeader lists them.
        if (model_.firstVisible() == 0) {
            // "*** Tous les volumes", "*** Volumes sans catégorie", then the categories.
            const QString path = panes_[0]->combo()->itemData(index).toString();
            model_.setCategoryFilter(path.toStdString());
        } else {
            model_.setFirstVisible(index);
        }
        refresh();
        // As a click in a pane: the information bar and the level commands follow.
        emit changed();
    });
    // The wait cursor is pushed when work starts and popped when it ends, so the model's start and
    // end calls must pair.
    model_.longWork = [](bool started) {
        if (started)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    // With no filter, findData in fillFirstHeader falls back to index 0, the first entry.
    model_.setCategoryFilter({});
    refresh();
}

void CVolumeView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The levels shown only change with the column count; otherwise only the geometry moves.
    const int before = model_.columns();
    model_.setClientWidth(event->size().width());
    if (before != model_.columns()) refresh();
    layoutPanes();
}

void CVolumeView::layoutPanes() {
    // Example: width 1003 and 4 columns give share 250; panes at x 0, 250 and 500 get 250 pixels,
    // and the last, at 750, gets 253.
    const int columns = model_.columns(), share = width() / columns;
    // Also bounded by the five panes, so a larger column count places no more than five.
    for (int i = 0; i < columns && i < int(panes_.size()); ++i) {
        // The last visible pane takes what the division leaves.
        const int x = i * share;
        panes_[size_t(i)]->setGeometry(x, 0, i == columns - 1 ? width() - x : share, height());
    }
}

void CVolumeView::fillFirstHeader() {
    QComboBox* combo = panes_[0]->combo();
    // Rebuilt from scratch at each refresh.
    combo->clear();
    if (model_.firstVisible() == 0) {
        combo->addItem(QStringLiteral("Tous les volumes"), QString());
        // Its data is the catalog root itself, the category filter this entry stands for.
        combo->addItem(QStringLiteral("Volumes sans catégorie"),
                       QString::fromStdString(catalog_.root().string()));
        // The catalog keeps a folder after the folders inside it; the list shows each
        // category above its sub-categories.
        std::vector<std::filesystem::path> categories(catalog_.categories().begin(),
                                                      catalog_.categories().end());
        // Sorting paths puts a parent before its children: root/A, root/A/B, root/B.
        std::sort(categories.begin(), categories.end());
        for (const auto& category : categories) {
            const std::filesystem::path below = category.lexically_relative(catalog_.root());
            // Path elements below the root: root/A/B gives 2 and an indent of 1, while a top-level
            // category gets indent 0.
            const int depth = int(std::distance(below.begin(), below.end()));
            combo->addItem(QString::fromStdString(category.filename().string()),
                           QString::fromStdString(category.string()));
            combo->setItemData(combo->count() - 1, depth - 1, kIndentDepthRole);
        }
        const QString filter = QString::fromStdString(model_.categoryFilter().string());
        // findData gives -1 when the current filter is not listed, and the max clamps that to the
        // first entry.
        combo->setCurrentIndex(std::max(0, combo->findData(filter)));
    } else {
        // Entry n must stand for level n, since the current index is the first visible level.
        for (const std::string& entry : model_.pathBack()) combo->addItem(qt(entry));
        combo->setCurrentIndex(model_.firstVisible());
    }
}

void CVolumeView::fillPane(CLevelDisplay* pane, int level) {
    pane->level = level;
    // A pane whose level lies past the last one gets -1, and its count line is cleared below; only
    // level 0 of an empty catalog shows the hint on how to add volumes.
    pane->rows()->showLevel(level < kLevelCount ? level : -1);
    // A new user's first question: how does anything get in here?
    pane->rows()->setEmptyText(
        level == 0 && catalog_.volumeCount() == 0
            ? QStringLiteral("Catalogue vide : ajoutez un disque par « Catalogue > Ajouter un "
                             "volume... », un dossier par « Ajouter un dossier... » ou en le "
                             "déposant sur la fenêtre.")
            : QString());
    if (level >= kLevelCount) {
        pane->count()->clear();
        return;
    }
    pane->count()->setText(QString::fromStdString(model_.countText(level)));
    // The header names the current element of the level to the left, and stays empty when nothing
    // is selected there or that element is neither a volume nor a folder.
    if (pane->header()) {
        const LevelList& parent = model_.level(level - 1);
        QString name;
        if (parent.current) {
            const ItemInfo info = model_.info(level - 1, parent.current);
            if (info.kind() == kKindVolume || info.kind() == kKindFolder)
                name = qt(displayCase(info.displayName()));
        }
        pane->header()->setText(name);
    }
}

void CVolumeView::refresh() {
    // While filling_ is set, rowSelected signals raised by refilling the lists are ignored in
    // rowChosen.
    filling_ = true;
    fillFirstHeader();
    const int columns = model_.columns();
    for (int i = 0; i < int(panes_.size()); ++i) {
        // The first, second and last panes always show; the third and fourth with more columns.
        const bool shown = i < columns;
        panes_[size_t(i)]->setVisible(shown);
        // Pane i shows level firstVisible + i.
        if (shown) fillPane(panes_[size_t(i)], model_.firstVisible() + i);
    }
    layoutPanes();
    filling_ = false;
}

void CVolumeView::rowChosen(CLevelDisplay* pane, int32_t row) {
    // Rows count from 1, so row 0 or below means no element, and a pane without a level is
    // ignored.
    if (filling_ || row < 1 || pane->level < 0) return;
    // Choosing the current row again causes no refresh and no changed signal.
    if (model_.level(pane->level).current == row) return;
    model_.select(pane->level, row);
    refresh();
    emit changed();
}

}  // namespace orvanex

namespace orvanex {

void CVolumeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Left) {
        moveAcross(event->key() == Qt::Key_Right ? 1 : -1);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CVolumeView::moveAcross(int step) {
    // From is the level of the pane whose list has focus; it stays -1 when none has it, and the
    // arrows then do nothing.
    int from = -1;
    for (int i = 0; i < int(panes_.size()); ++i)
        if (panes_[size_t(i)]->rows()->hasFocus()) from = panes_[size_t(i)]->level;
    if (from < 0) return;
    // Example: firstVisible 1, 3 columns, target 4: 4 >= 1 + 3, so firstVisible becomes 2 and
    // levels 2 to 4 show.
    const int target = from + step;
    if (target < 0 || target >= kLevelCount) return;
    // Moving right needs a non-empty level, and when that level has no current element its first
    // row is selected.
    if (step > 0 && model_.level(target).elements.empty()) return;
    if (step > 0 && model_.level(target).current == 0) model_.select(target, 1);
    // Shift the columns when the level lies outside the visible ones.
    if (target < model_.firstVisible())
        model_.setFirstVisible(target);
    else if (target >= model_.firstVisible() + model_.columns())
        model_.setFirstVisible(target - model_.columns() + 1);
    refresh();
    emit changed();
    // Focus is set only after refresh, because refresh reassigns each pane's level.
    for (CLevelDisplay* pane : panes_)
        if (pane->level == target && pane->isVisible()) pane->rows()->setFocus();
}

QPixmap CVolumeView::programIcon(int level, int32_t row) {
    const LevelList& l0 = model_.level(0);
    // Needs a current volume, a realPath callback and a level below the volumes; otherwise no
    // icon.
    if (!l0.current || !realPath || level < 1) return {};
    // Rows count from 1, so row n is elements[n - 1].
    const LevelElement volume = l0.elements[size_t(l0.current - 1)];
    const LevelElement item = model_.level(level).elements[size_t(row - 1)];
    // Keyed by volume key and item key, so an icon survives shifts of the panes; a failed lookup
    // caches an empty pixmap, so the path is not resolved again.
    const auto cached = programIcons_.find({volume.key, item.key});
    if (cached != programIcons_.end()) return cached->second;
    // Looked up once per item. Its folders are the current elements of the levels above,
    // so its "L:\a\b" path needs no reading of the volume file.
    const int32_t position = catalog_.findVolume(volume.key);
    if (!position) return {};
    const int drive = catalog_.descriptor(position).record.driveNumber();
    // Drive numbers 1 to 26 give letters A to Z, and any other value falls back to 3, that is C;
    // for example, 4 gives "D:".
    std::string path =
        std::string(1, char('A' + (drive >= 1 && drive <= 26 ? drive : 3) - 1)) + ":";
    for (int n = 1; n < level; ++n) {
        const LevelList& above = model_.level(n);
        // A level above without a current element leaves the path unknown, and nothing is cached.
        if (!above.current) return {};
        path += "\\" + model_.info(n, above.current).displayName();
    }
    path += "\\" + model_.info(level, row).displayName();
    QPixmap icon;
    if (const auto real = realPath(path)) icon = IconCache::shared().forProgram(*real);
    programIcons_[{volume.key, item.key}] = icon;
    return icon;
}

}  // namespace orvanex
