/*
 * Lists the store's application records, filtered by text or by watched state and sorted by a
 * clicked column, in a window of which one is open for the whole run. Each row keeps its position
 * in the applications list as item data, and every edit (watch, clear versions, delete, find in
 * the browser) reads those positions back through selectedPositions. refill rebuilds all rows from
 * the store and restores the selection by position; updateCommands then enables the menu entries
 * and buttons. The update asks a date, runs updateApplications on a worker under a progress box
 * while updating_ holds off refills, then opens a modeless report of new versions, one at a time,
 * tracked by a static pointer. CDateMaskEdit takes that date key by key, each key checked by
 * dateMaskEntry.
 */
#include "organisation/ui/applications_frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "browser/ui/icon_cache.h"
#include "browser/ui/volume_frame.h"
#include "catalog/text_codec.h"
#include "organisation/application_update.h"
#include "scanner/program_versions.h"

namespace orvanex {

namespace {

// Every name, description and company shown goes through fromStoredText first, so the list never
// displays the stored bytes as they are.
QString fromStored(std::string_view stored) {
    return QString::fromStdString(fromStoredText(stored));
}

// The row's picture: the icon of the program's extension, the watched overlay over it.
QPixmap rowPicture(const std::string& storedName, bool watched) {
    IconCache& icons = IconCache::shared();
    QPixmap picture = icons.forType(TypeCode::fromName(storedName));
    // When the cache has no icon for the name's type, a fixed element of the cache stands in, so a
    // row never lacks a picture.
    if (picture.isNull()) picture = icons.element(6);
    if (!watched) return picture;
    // The overlay is painted on an explicit copy, so the picture held by the cache stays plain for
    // unwatched rows.
    QPixmap withOverlay = picture.copy();
    QPainter painter(&withOverlay);
    painter.drawPixmap(0, 0, icons.element(18));
    return withOverlay;
}

// A function-local static QPointer keeps the open report across calls; the dialog deletes itself
// on close, and the pointer then reads null.
QPointer<CNewVersionsDialog>& openReport() {
    static QPointer<CNewVersionsDialog> report;
    return report;
}

// The object name carries the button's number so it can be found by name; the button is not
// auto-default, so Return in the filter box reaches the filter button only through the explicit
// connection in buildControls.
QPushButton* makeButton(QWidget* parent, int id, const QString& text, const QIcon& icon,
                        const QString& tip) {
    auto* b = new QPushButton(icon, text, parent);
    b->setObjectName(QString::number(id));
    b->setToolTip(tip);
    b->setAutoDefault(false);
    return b;
}

}  // namespace

// ---- Control 1093 ------------------------------------------------------------------------

CDateMaskEdit::CDateMaskEdit(QWidget* parent)
    : QLineEdit(QString::fromLatin1(std::string(kUpdateDateMask.size(), kUpdateDateBlank)
                                        .replace(2, 1, "/")
                                        .replace(5, 1, "/")
                                        .c_str()),
                parent) {
    // The starting text was built from the mask's length in blanks with '/' at indices 2 and 5;
    // every later edit keeps that length, and setMaxLength holds it there.
    setObjectName(QStringLiteral("1093"));
    setMaxLength(int(kUpdateDateMask.size()));
    setContextMenuPolicy(Qt::NoContextMenu);  // no pasting around the mask
    setCursorPosition(0);
}

// Each edit rewrites the whole text and places the cursor itself, so the length never changes:
// typing overwrites a slot and erasing writes a blank back.
void CDateMaskEdit::keyPressEvent(QKeyEvent* event) {
    const int p = cursorPosition();
    std::string box = text().toStdString();
    auto set = [this, &box](int cursor) {
        setText(QString::fromStdString(box));
        setCursorPosition(cursor);
    };
    // Only cursor moves reach QLineEdit; any other key it would handle (selection, cut, insert) is
    // kept away from the mask.
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End: QLineEdit::keyPressEvent(event); return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab: event->ignore(); return;  // the dialog's
        // Backspace blanks the character before the cursor only when that slot is a '#', so a '/'
        // stays; the cursor steps back either way. With the cursor at 3, just after the first '/',
        // it moves to 2 and the slash is kept.
        case Qt::Key_Backspace:
            if (p > 0 && kUpdateDateMask[size_t(p - 1)] == '#')
                box[size_t(p - 1)] = kUpdateDateBlank;
            if (p > 0) set(p - 1);
            return;
        // Delete blanks the slot under the cursor and leaves the cursor where it was, unlike
        // Backspace.
        case Qt::Key_Delete:
            if (p < int(box.size()) && kUpdateDateMask[size_t(p)] == '#')
                box[size_t(p)] = kUpdateDateBlank;
            set(p);
            return;
        default: break;
    }
    const QString typed = event->text();
    // One character at a time, and only while the text still has the mask's length; pasted or
    // composed text of several characters is dropped.
    if (typed.size() != 1 || box.size() != kUpdateDateMask.size()) return;
    // Characters beyond ASCII are passed as '\0', leaving the decision to dateMaskEntry instead of
    // a truncated code unit.
    const char c = typed[0].unicode() < 0x80 ? char(typed[0].unicode()) : '\0';
    // dateMaskEntry sees the whole box and the position; when it gives nothing, the text and
    // cursor stay as they were, and when it accepts, the character is written and the cursor moves
    // one right.
    const std::optional<char> entered = dateMaskEntry(box, size_t(p), c);
    if (!entered) return;
    box[size_t(p)] = *entered;
    set(p + 1);
}

// ---- Dialogs 193, 194, 196 ---------------------------------------------------------------

CUpdateDateDialog::CUpdateDateDialog(QWidget* parent)
    : QDialog(parent), date_(new CDateMaskEdit(this)) {
    setWindowTitle(QStringLiteral("Mise à jour de la liste des applications"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Avec les volumes analysés depuis le :\n(jj/mm/aaaa)  "), this));
    layout->addWidget(date_);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    QPushButton* go =
        buttons->addButton(QStringLiteral("Mettre à jour"), QDialogButtonBox::AcceptRole);
    // Return is ignored by the date box, so it reaches the dialog and presses this default button;
    // Escape likewise rejects the dialog.
    go->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus starts in the date box, so typing begins at its first slot.
    date_->setFocus();
}

CUpdateProgressBox::CUpdateProgressBox(QWidget* parent)
    : CWorkerProgressBox(parent), volume_(new QLabel(this)), bar_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Mise à jour des applications..."));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Volume :"), this), 0, 0);
    // Named so the volume label can be found by its object name.
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setMinimumWidth(200);
    layout->addWidget(volume_, 0, 1);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_, 1, 0, 1, 2);
    // stop_ is the base class's Stop button, laid out centred under the bar.
    layout->addWidget(stop_, 2, 0, 1, 2, Qt::AlignHCenter);
}

CNewVersionsDialog::CNewVersionsDialog(const std::vector<ApplicationRecord>& records,
                                       QWidget* parent)
    : QDialog(parent), list_(new QTreeWidget(this)) {
    setWindowTitle(QStringLiteral("Applications..."));
    // Deleted on close, which nulls the pointer openReport keeps.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Des nouvelles versions ont été détectées :"), this));
    list_->setRootIsDecorated(false);
    list_->setHeaderLabels(
        {QStringLiteral("Nom"), QStringLiteral("Version"), QStringLiteral("Description")});
    list_->header()->resizeSection(0, 170);
    list_->header()->resizeSection(1, 50);
    list_->header()->resizeSection(2, 150);
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    for (const ApplicationRecord& r : records) {
        auto* item = new QTreeWidgetItem(list_);
        // The name column shows only the file name taken from the record's path.
        item->setText(0, fromStored(applicationFileName(r.path)));
        item->setText(1, QString::fromStdString(catalogVersionText(r.catalogVersion)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, fromStored(r.description));
    }
    auto* close = new QPushButton(QStringLiteral("Fermer"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    resize(420, 260);
}

CNewVersionsDialog* CNewVersionsDialog::show(const std::vector<ApplicationRecord>& records,
                                             QWidget* parent) {
    // Any open report is closed first, so at most one exists; with no records nothing new opens,
    // but the old report is still closed.
    if (auto* old = current()) old->close();
    if (records.empty()) return nullptr;
    auto* report = new CNewVersionsDialog(records, parent);
    report->setModal(false);
    openReport() = report;
    // QDialog::show is named because this class's static show hides the inherited one.
    report->QDialog::show();
    return report;
}

CNewVersionsDialog* CNewVersionsDialog::current() {
    return openReport().data();
}

// ---- The window --------------------------------------------------------------------------

CApplicationsFrame::CApplicationsFrame(Application& app, DesktopServices& services, QWidget* parent)
    : QMainWindow(parent), app_(app), services_(services) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Orvanex - Liste des applications"));
    setWindowIcon(IconCache::applicationIcon());
    buildMenus();
    QWidget* controls = buildControls();
    setCentralWidget(controls);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    statusBar()->addWidget(status_, 1);
    // The rows are filled before updateCommands, which reads the selection and filter to enable
    // the commands.
    refill();
    updateCommands();

    // The window keeps at least the room of its control bar.
    setMinimumSize(controls->minimumSizeHint());
    // appliPos keeps right and bottom as exclusive edges, as closeEvent stores them, while QRect
    // corners are inclusive, hence the -1: a kept 100,50,700,450 gives a 600 by 400 rect from
    // (100,50) to (699,449).
    const WindowRect& kept = app_.settings().appliPos;
    const QScreen* screen = QApplication::primaryScreen();
    const QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect rect(QPoint(kept.left, kept.top), QPoint(kept.right - 1, kept.bottom - 1));
    // The kept place is used only when it is non-empty, valid and at least partly on the primary
    // screen; otherwise a 600 by 400 window is centred on that screen, or on 1024 by 768 when
    // there is no screen.
    if (!kept.empty() && rect.isValid() && full.intersects(rect)) {
        setGeometry(rect);
    } else {
        const QSize size(600, 400);
        setGeometry(QRect(full.center() - QPoint(size.width() / 2, size.height() / 2), size));
    }
    // Registered so openApplicationsFrame finds this window instead of opening a second; the
    // destructor unregisters it.
    app_.registerWindow(this);
}

CApplicationsFrame::~CApplicationsFrame() {
    app_.unregisterWindow(this);
}

void CApplicationsFrame::buildMenus() {
    menu_ = menuBar()->addMenu(QStringLiteral("&Applications"));
    const std::pair<int, const char*> entries[] = {
        {appcmd::kShowWatched, "Afficher les applications surveillées"},
        {appcmd::kWatch, "&Surveiller les applications sélectionnées"},
        {appcmd::kClearVersions, "&Effacer le numéro de versions"},
        {appcmd::kDelete, "S&upprimer les applications sélectionnées"},
        {appcmd::kUpdate, "&Mettre à jour la liste des applications"},
        {appcmd::kClose, "&Fermer"},
    };
    // Each action carries its command id and runs through run(id); commands_ maps the id to the
    // action so updateCommands can enable it. A separator goes before Close.
    for (const auto& [id, text] : entries) {
        if (id == appcmd::kClose) menu_->addSeparator();
        QAction* action = menu_->addAction(QString::fromUtf8(text));
        action->setData(id);
        // The init-capture copies the id into the lambda, since the structured binding itself is
        // not captured.
        connect(action, &QAction::triggered, this, [this, id = id] { run(id); });
        commands_[id] = action;
    }
}

QWidget* CApplicationsFrame::buildControls() {
    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("187"));
    auto* layout = new QVBoxLayout(controls);
    auto* row = new QHBoxLayout;
    QStyle* style = QApplication::style();
    IconCache& icons = IconCache::shared();
    buttons_[1091] = makeButton(controls, 1091, QString(), QIcon(icons.element(18)),
                                QStringLiteral("Surveiller les applications sélectionnées"));
    buttons_[1092] = makeButton(controls, 1092, QString(),
                                style->standardIcon(QStyle::SP_FileDialogContentsView),
                                QStringLiteral("Retrouver l'application sélectionnée"));
    filter_ = new QLineEdit(controls);
    filter_->setObjectName(QStringLiteral("1089"));
    buttons_[1090] = makeButton(controls, 1090, QStringLiteral("affiner"),
                                style->standardIcon(QStyle::SP_FileDialogDetailedView),
                                QStringLiteral("Filtrer la liste des applications"));
    buttons_[1031] = makeButton(controls, 1031, QStringLiteral("Tout afficher"), QIcon(),
                                QStringLiteral("Afficher la liste complète"));
    row->addWidget(buttons_[1091]);
    row->addWidget(buttons_[1092]);
    row->addWidget(filter_, 1);
    row->addWidget(buttons_[1090]);
    row->addWidget(buttons_[1031]);
    layout->addLayout(row);

    list_ = new QTreeWidget(controls);
    list_->setObjectName(QStringLiteral("1086"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setHeaderLabels({QStringLiteral("Nom"), QStringLiteral("Version"),
                            QStringLiteral("Description"), QStringLiteral("Organisation")});
    const int widths[] = {174, 50, 195, 115};
    for (int i = 0; i < 4; ++i) list_->header()->resizeSection(i, widths[i]);
    list_->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    list_->header()->setSectionsClickable(true);
    list_->header()->setSortIndicatorShown(true);
    list_->header()->setSortIndicator(0, Qt::AscendingOrder);
    // The filter gives the list Ctrl+A and the Delete key, handled in eventFilter.
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);

    connect(list_->header(), &QHeaderView::sectionClicked, this, &CApplicationsFrame::sortBy);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CApplicationsFrame::updateCommands);
    connect(list_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->exec(list_->viewport()->mapToGlobal(at)); });
    connect(filter_, &QLineEdit::textChanged, this, &CApplicationsFrame::updateCommands);
    connect(buttons_[1091], &QPushButton::clicked, this, [this] { run(appcmd::kWatch); });
    connect(buttons_[1092], &QPushButton::clicked, this, &CApplicationsFrame::findInBrowser);
    // The text is copied into filterText_, so later typing in the box changes nothing until the
    // button is pressed again; an empty box leaves the filter as it was.
    connect(buttons_[1090], &QPushButton::clicked, this, [this] {
        if (filter_->text().isEmpty()) return;
        filterMode_ = Filter::Text;
        filterText_ = filter_->text();
        refill();
        updateCommands();
    });
    // Return in the box presses the filter button, with its empty-text check.
    connect(filter_, &QLineEdit::returnPressed, buttons_[1090], &QPushButton::click);
    // Showing all leaves the box's text in place, ready to filter again.
    connect(buttons_[1031], &QPushButton::clicked, this, [this] {
        filterMode_ = Filter::All;
        refill();
        updateCommands();
    });
    return controls;
}

// Null for an id with no menu entry, so callers must check.
QAction* CApplicationsFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

QPushButton* CApplicationsFrame::button(int id) const {
    const auto it = buttons_.find(id);
    return it == buttons_.end() ? nullptr : it->second;
}

// Positions come from each item's user data, in the order of selectedItems.
std::vector<int32_t> CApplicationsFrame::selectedPositions() const {
    std::vector<int32_t> positions;
    for (QTreeWidgetItem* item : list_->selectedItems())
        positions.push_back(item->data(0, Qt::UserRole).toInt());
    return positions;
}

void CApplicationsFrame::refill() {
    // While the worker owns the applications list it is not read; a refill asked for meanwhile,
    // such as one on activation, does nothing, and update refills afterwards.
    if (updating_) return;
    // The selection is kept by position in the applications list, not by row, so it survives a new
    // order; records that the filter no longer shows lose it.
    const std::vector<int32_t> kept = selectedPositions();
    const std::set<int32_t> selected(kept.begin(), kept.end());
    ApplicationFilter filter;
    // The filter text is turned into the stored form so it compares with stored names.
    if (filterMode_ == Filter::Text) filter.text = toStoredText(filterText_.toStdString());
    filter.watchedOnly = filterMode_ == Filter::Watched;
    const std::vector<ApplicationRow> rows =
        applicationRows(app_.stores().applications(), filter,
                        static_cast<ApplicationColumn>(sortColumn_), reverse_);
    // Painting is off while all rows are rebuilt and added in one call.
    list_->setUpdatesEnabled(false);
    list_->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(rows.size()));
    for (const ApplicationRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setData(0, Qt::UserRole, row.position);
        item->setText(0, fromStored(row.name));
        item->setIcon(0, QIcon(rowPicture(row.name, row.record.watched)));
        item->setText(1, QString::fromStdString(catalogVersionText(row.record.catalogVersion)));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setText(2, fromStored(row.record.description));
        item->setText(3, fromStored(row.record.company));
        items.push_back(item);
    }
    list_->addTopLevelItems(items);
    for (QTreeWidgetItem* item : items)
        if (selected.count(item->data(0, Qt::UserRole).toInt())) item->setSelected(true);
    list_->setUpdatesEnabled(true);
    // The count is of rows shown, after the filter, not of the whole list.
    status_->setText(QStringLiteral("%1 applications").arg(rows.size()));
}

// Watch, clear, delete and the watch and find buttons need a selection; the filter button needs
// text in the box; Tout afficher needs a filter in force; the update needs the application not
// busy.
void CApplicationsFrame::updateCommands() {
    const bool selection = !list_->selectedItems().isEmpty();
    for (int id : {appcmd::kWatch, appcmd::kClearVersions, appcmd::kDelete})
        commands_[id]->setEnabled(selection);
    buttons_[1091]->setEnabled(selection);
    buttons_[1092]->setEnabled(selection);
    buttons_[1090]->setEnabled(!filter_->text().isEmpty());
    buttons_[1031]->setEnabled(filterMode_ != Filter::All);
    commands_[appcmd::kUpdate]->setEnabled(!app_.busy());
}

// A click on the sorted column flips the order; another column starts ascending. From the start, a
// click on Nom gives names descending, then a click on Version sorts by version ascending.
void CApplicationsFrame::sortBy(int column) {
    if (column == sortColumn_) {
        reverse_ = !reverse_;
    } else {
        sortColumn_ = column;
        reverse_ = false;
    }
    list_->header()->setSortIndicator(column, reverse_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    refill();
}

void CApplicationsFrame::run(int id) {
    switch (id) {
        case appcmd::kShowWatched:
            filterMode_ = Filter::Watched;
            refill();
            break;
        case appcmd::kWatch: toggleWatched(); break;
        case appcmd::kClearVersions: clearVersions(); break;
        case appcmd::kDelete: deleteSelected(); break;
        case appcmd::kUpdate: {
            // While busy the update returns at once, skipping updateCommands.
            if (app_.busy()) return;
            std::optional<QString> box;
            // askDate, when set, takes the place of dialog 193; no value means cancelled and
            // nothing runs.
            if (askDate) {
                box = askDate();
            } else {
                // Any open report is closed before the date dialog opens.
                if (auto* old = CNewVersionsDialog::current()) old->close();
                CUpdateDateDialog dialog(this);
                if (dialog.exec() == QDialog::Accepted) box = dialog.boxText();
            }
            if (box) update(*box);
            break;
        }
        // Close returns without updateCommands once the window is closing.
        case appcmd::kClose: close(); return;
        default: return;
    }
    updateCommands();
}

void CApplicationsFrame::toggleWatched() {
    const std::vector<int32_t> positions = selectedPositions();
    if (positions.empty()) return;
    // Qualified with orvanex:: because the member of the same name hides the free function.
    orvanex::toggleWatched(app_.stores().applications(), positions);
    refill();
}

void CApplicationsFrame::clearVersions() {
    const std::vector<int32_t> positions = selectedPositions();
    // Nothing changes without a selection or when the user declines.
    if (positions.empty() ||
        !app_.prompt().ask("Effacement des numéros de version...",
                           "Etes-vous sûr de vouloir effacer les numéros de version\ndes "
                           "applications sélectionnées ?"))
        return;
    clearApplicationVersions(app_.stores().applications(), positions);
    refill();
}

void CApplicationsFrame::deleteSelected() {
    const std::vector<int32_t> positions = selectedPositions();
    if (positions.empty() ||
        !app_.prompt().ask("Suppression d'applications...",
                           "Etes-vous sûr de vouloir supprimer les applications sélectionnées ?"))
        return;
    list_->clearSelection();  // the positions after the deleted ones move
    removeApplications(app_.stores().applications(), positions);
    refill();
}

void CApplicationsFrame::findInBrowser() {
    // The current row when it is selected, otherwise the first selected row.
    QTreeWidgetItem* item = list_->currentItem();
    if (!item || !item->isSelected()) {
        const auto selected = list_->selectedItems();
        if (selected.isEmpty()) return;
        item = selected.front();
    }
    const auto r = app_.stores().applications().get(item->data(0, Qt::UserRole).toInt());
    // No message is sent when the position has no record or no browser hook is set.
    if (!r || !tellBrowser) return;
    AppMessage m;
    m.id = kFoundItemSelected;
    // The message carries the record's item key as wParam and its volume as lParam.
    m.wParam = r->itemKey;
    m.lParam = r->volume;
    tellBrowser(m);
}

void CApplicationsFrame::update(const QString& boxText) {
    ApplicationList& list = app_.stores().applications();
    // Its own copy of the volumes: the worker never reads the catalog while it changes.
    const std::vector<VolumeDescriptor> volumes = catalogVolumes(app_.catalog());
    // Program versions are read only when scanVersions is on; the remembered drives are built
    // first and the versions from them, and both stay alive in this frame until the worker is
    // done.
    std::optional<RememberedDrives> drives;
    std::optional<MountedProgramVersions> versions;
    if (app_.settings().scanVersions) {
        drives.emplace(services_.drives, app_.settings());
        versions.emplace(**drives);
    }
    // Shared by the worker's waits and the box's Stop action: a Stop sets it to 1.
    std::atomic<int32_t> stop{0};
    ApplicationUpdateResult result;
    CUpdateProgressBox box(this);
    // Queued to the box, which outlives the worker; runWorker drops what is left queued.
    CUpdateProgressBox* shown = &box;
    ApplicationUpdateOptions options;
    // The threshold date comes from the box's text, blanks included.
    options.since = updateThreshold(boxText.toStdString());
    options.versions = versions ? &*versions : nullptr;
    options.stop = &stop;
    // These callbacks run on the worker thread; each posts a queued call to the box, so the label
    // and bar change on the GUI thread.
    options.volumeStarted = [shown](const std::string& name) {
        QMetaObject::invokeMethod(
            shown,
            [shown, text = QString::fromStdString(name)] { shown->volumeLabel()->setText(text); },
            Qt::QueuedConnection);
    };
    options.progress = [shown](int percent) {
        QMetaObject::invokeMethod(
            shown, [shown, percent] { shown->bar()->setValue(percent); }, Qt::QueuedConnection);
    };
    // Automatic scans would change the list under the worker: they wait for its end.
    app_.searchStarted();
    // From here until the worker is done, refill leaves the list alone.
    updating_ = true;
    // runWorker gets the work and the stop action; the work uses locals by reference, and result
    // is read once runWorker returns.
    box.runWorker(
        [&] {
            // The box is up before the work starts; a "Stop" meanwhile ends it at once.
            for (int waited = 0; waited < 500 && !stop.load(); waited += 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            result = updateApplications(list, volumes, options);
        },
        [&stop] { stop.store(1); });
    // Cleared in the reverse order of setting: the refill guard, then the search hold, before the
    // rows are rebuilt.
    updating_ = false;
    app_.searchEnded();
    refill();
    updateCommands();
    // newVersions holds list positions; any position that no longer yields a record is skipped.
    std::vector<ApplicationRecord> newer;
    for (int32_t p : result.newVersions)
        if (auto r = list.get(p)) newer.push_back(*r);
    // With no new versions no report opens, though any old one is closed.
    CNewVersionsDialog::show(newer, this);
}

// The window reacts to no message.
void CApplicationsFrame::receive(const AppMessage&) {}

void CApplicationsFrame::closeEvent(QCloseEvent* event) {
    // normalGeometry keeps the restored place of a maximized window; right and bottom are stored
    // exclusive, matching the constructor's -1.
    const QRect g = normalGeometry();
    app_.settings().appliPos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QMainWindow::closeEvent(event);
}

void CApplicationsFrame::changeEvent(QEvent* event) {
    // A scan may have added programs since the window was last looked at.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) refill();
    QMainWindow::changeEvent(event);
}

bool CApplicationsFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+A selects every row and is consumed before the list sees it.
        if (key->matches(QKeySequence::SelectAll)) {
            list_->selectAll();
            return true;
        }
    }
    // On the key's release, as the list always did.
    if (watched == list_ && event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        !static_cast<QKeyEvent*>(event)->isAutoRepeat() && !list_->selectedItems().isEmpty()) {
        // Goes through run, so the confirmation is asked as for the menu entry.
        run(appcmd::kDelete);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

CApplicationsFrame* openApplicationsFrame(Application& app, DesktopServices& services,
                                          std::function<void(const AppMessage&)> tellBrowser) {
    // Only one such window: the first CApplicationsFrame among the registered windows is shown,
    // raised and activated, and the tellBrowser given now is not applied to it.
    for (AppWindow* w : app.windows())
        if (auto* open = dynamic_cast<CApplicationsFrame*>(w)) {
            open->show();
            open->raise();
            open->activateWindow();
            return open;
        }
    // Created without a parent, as a top-level window that deletes itself on close.
    auto* window = new CApplicationsFrame(app, services);
    window->tellBrowser = std::move(tellBrowser);
    window->show();
    window->activateWindow();
    return window;
}

}  // namespace orvanex
