/*
 * Builds the two duplicate-result windows and the progress box that a duplicate search runs under.
 * CDuplicateFrame takes its options from a form and stores them in the application settings. It
 * then runs a DuplicateJob into a list of its own while CDuplicateProgressBox shows the progress
 * that QueuedDuplicateProgress posts from the job, and afterwards copies the found items into the
 * shown list. CItemDuplicatesFrame shows the duplicates of one element, found by a FileSearchJob
 * whose criteria come from that element. Both windows share the result menu, the row-to-browser
 * messages, and the export, save and load of their results, and each saves its position when
 * closed.
 */
#include "search/ui/duplicate_frame.h"

#include "output/ui/print_dialog.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <algorithm>

#include "browser/element_display.h"
#include "browser/ui/icon_cache.h"
#include "browser/ui/volume_frame.h"
#include "catalog/catalog.h"
#include "catalog/io.h"
#include "catalog/text_codec.h"
#include "resources/commands.h"
#include "search/file_search_job.h"
#include "search/saved_search.h"

namespace orvanex {

namespace {

namespace fs = std::filesystem;

QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString stored(std::string_view text) {
    return qt(fromStoredText(text));
}

const QString kTextFilter = QStringLiteral("Fichiers texte (*.txt)");

// The lookup keeps a pointer to the catalog, so it must not be called after the catalog is gone;
// an unknown id makes findVolume return 0, which maps to nullptr.
VolumeLookup lookupIn(Catalog& catalog) {
    Catalog* c = &catalog;
    return [c](uint32_t id) -> const VolumeRecord* {
        const int32_t position = c->findVolume(int32_t(id));
        return position ? &c->descriptor(position).record : nullptr;
    };
}

// Names of volumes whose origin is foreign go through macRomanForDisplay, while other names are
// used as stored; both then get displayCase.
std::string volumeDisplayName(const VolumeRecord& v) {
    return displayCase(v.origin() == vf::kOriginForeign ? macRomanForDisplay(v.name().view())
                                                        : v.name().str());
}

// Only print, export and save depend on having results; load, close and any other command are left
// as they are.
void enableResultCommands(const std::map<int, QAction*>& commands, bool any) {
    for (const auto& [id, action] : commands) {
        if (id == cmd::kPrintResult || id == cmd::kExportResult || id == cmd::kSaveSearch)
            action->setEnabled(any);
    }
}

// The list keeps its order and direction when it is filled again.
void replaceResults(CItemResultList* control, ItemResultList& results,
                    const std::vector<FoundItem>& items, const VolumeLookup& volumes) {
    // A list that has never been sorted reports a negative column, so it is sorted by name;
    // clearing, refilling and sorting all happen inside one change of the control.
    const int column = results.sortColumn() < 0 ? kColumnName : results.sortColumn();
    const bool ascending = results.ascending();
    control->change([&] {
        results.clear();
        for (const FoundItem& item : items) results.append(item);
        results.sortBy(column, ascending, volumes);
    });
}

// Damaged gets its own wording; every other status is reported as a file that cannot be read.
QString refusedLoadText(SavedSearchStatus status, const fs::path& file) {
    return qt((status == SavedSearchStatus::Damaged
                   ? "Ce fichier de recherche est endommagé ; rien n'a été chargé :\n"
                   : "Impossible de lire ce fichier de recherche :\n") +
              file.string());
}

}  // namespace

// ---- The progress box -----------------------------------------------------------------------

// Hands the job's progress to the box's thread; never waits for it. Once a stop is asked
// nothing more is sent.
class QueuedDuplicateProgress : public DuplicateProgress {
  public:
    QueuedDuplicateProgress(CDuplicateProgressBox* box, DuplicateJob& job) : box_(box), job_(job) {}

    // Both names are converted on the calling thread, and only the finished QStrings are copied
    // into the queued call.
    void pair(std::string_view first, std::string_view second) override {
        const QString a = stored(displayCase(first));
        const QString b = stored(displayCase(second));
        post([a, b](CDuplicateProgressBox* box) {
            box->first_->setText(a);
            box->second_->setText(b);
        });
    }
    void pairs(int percent) override {
        post([percent](CDuplicateProgressBox* box) { box->pairs_->setValue(percent); });
    }
    void index(int percent) override {
        post([percent](CDuplicateProgressBox* box) { box->index_->setValue(percent); });
    }
    void found(size_t count) override {
        post([count](CDuplicateProgressBox* box) {
            box->found_->setText(QString::number(qulonglong(count)));
        });
    }

  private:
    template <typename F>
    void post(F show) {
        // This check runs on every post, so after requestStop no further updates are queued,
        // though updates already queued are still delivered.
        if (job_.stopRequested()) return;
        CDuplicateProgressBox* box = box_;
        // Queued with the box as context, so the lambda runs in the box's thread rather than the
        // job's.
        QMetaObject::invokeMethod(
            box, [box, show] { show(box); }, Qt::QueuedConnection);
    }

    CDuplicateProgressBox* box_;
    DuplicateJob& job_;
};

CDuplicateProgressBox::CDuplicateProgressBox(QWidget* parent)
    : CWorkerProgressBox(parent),
      first_(new QLabel(this)),
      second_(new QLabel(this)),
      pairs_(new QProgressBar(this)),
      index_(new QProgressBar(this)),
      found_(new QLabel(QStringLiteral("0"), this)) {
    setWindowTitle(QStringLiteral("Recherche des doublons en cours..."));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Analyse du volume :"), this), 0, 0);
    first_->setObjectName(QStringLiteral("first"));
    first_->setMinimumWidth(200);
    layout->addWidget(first_, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("... et du volume :"), this), 1, 0);
    second_->setObjectName(QStringLiteral("second"));
    layout->addWidget(second_, 1, 1);
    // Both bars show percentages from 0 to 100, the values that pairs and index post.
    for (QProgressBar* bar : {pairs_, index_}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    layout->addWidget(pairs_, 2, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Création index :"), this), 3, 0);
    layout->addWidget(index_, 3, 1);
    layout->addWidget(new QLabel(QStringLiteral("Eléments trouvés :"), this), 4, 0);
    found_->setObjectName(QStringLiteral("found"));
    layout->addWidget(found_, 4, 1);
    layout->addWidget(stop_, 5, 0, 1, 2, Qt::AlignHCenter);
}

void CDuplicateProgressBox::run(DuplicateJob& job, ItemResultList& results,
                                const std::function<void()>& running) {
    // progress is local to this call, so the job must be done using it when runWorker returns; the
    // stop action is requestStop, which also stops further progress posts.
    QueuedDuplicateProgress progress(this, job);
    runWorker([&] { job.run(results, &progress); }, [&] { job.requestStop(); }, running);
}

void connectRowsToBrowser(CItemResultList* list,
                          const std::function<void(const AppMessage&)>& tellBrowser) {
    // Selecting a row sends kFoundItemSelected with the item key in wParam and the volume id in
    // lParam; with no browser callback nothing is sent.
    list->rowSelected = [tellBrowser](const FoundItem& item) {
        if (!tellBrowser) return;
        AppMessage m;
        m.id = kFoundItemSelected;
        m.wParam = item.itemKey();
        m.lParam = item.volumeId();
        tellBrowser(m);
    };
    list->rowActivated = [tellBrowser](const FoundItem& item) {
        if (!tellBrowser) return;
        // The browser goes to the item first, then opens it as "Ouvrir" does.
        AppMessage go;
        go.id = kFoundItemSelected;
        go.wParam = item.itemKey();
        go.lParam = item.volumeId();
        tellBrowser(go);
        // Sent second, after the selection message above, and it carries no item of its own.
        AppMessage open;
        open.id = kOpenForWindow;
        tellBrowser(open);
    };
}

// ---- "Recherche de doublons..." -------------------------------------------------------------

CDuplicateFrame::CDuplicateFrame(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      date_(new QCheckBox(QStringLiteral("&Date de modification"), this)),
      size_(new QCheckBox(QStringLiteral("&Taille"), this)),
      appsOnly_(new QCheckBox(QStringLiteral("A&pplications seulement"), this)),
      group_(new QComboBox(this)),
      volume_(new QComboBox(this)),
      searchButton_(new QPushButton(QStringLiteral("&Rechercher"), this)),
      form_(new QWidget(this)),
      pane_(nullptr) {
    setWindowTitle(QStringLiteral("Recherche de doublons..."));
    setAttribute(Qt::WA_DeleteOnClose);
    // The pane shows results_ and finds volumes through the catalog lookup; the destructor deletes
    // it before results_ goes.
    pane_ = new CResultPane(results_, volumeLookup(), this);

    auto* compare = new QGroupBox(QStringLiteral("Comparer le nom ainsi que : "), form_);
    auto* compareRow = new QHBoxLayout(compare);
    date_->setObjectName(QStringLiteral("date"));
    size_->setObjectName(QStringLiteral("size"));
    compareRow->addWidget(date_);
    compareRow->addWidget(size_);
    compareRow->addStretch(1);
    auto* grid = new QGridLayout(form_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(compare, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Chercher dans le Groupe :"), form_), 1, 0);
    group_->setObjectName(QStringLiteral("group"));
    grid->addWidget(group_, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Chercher dans le Volume :"), form_), 2, 0);
    volume_->setObjectName(QStringLiteral("volume"));
    grid->addWidget(volume_, 2, 1, 1, 2);
    appsOnly_->setObjectName(QStringLiteral("appsOnly"));
    grid->addWidget(appsOnly_, 3, 0, 1, 2);
    searchButton_->setDefault(true);
    searchButton_->setAutoDefault(true);
    grid->addWidget(searchButton_, 3, 2, Qt::AlignRight);
    grid->setColumnStretch(2, 1);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    form_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(form_);
    layout->addWidget(pane_, 1);
    pane_->hide();  // the form only until the first search
    setCentralWidget(central);

    // Changing the group refills the volume list; fillGroups blocks this signal while it rebuilds
    // the group list.
    connect(group_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { fillVolumes(); });
    connect(searchButton_, &QPushButton::clicked, this, &CDuplicateFrame::search);
    // A default button acts on Enter only in a dialog; the form is no dialog.
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), form_);
        // WidgetWithChildrenShortcut makes Enter act only when focus is inside the form, so Enter
        // in the result list does not start a search.
        enter->setContext(Qt::WidgetWithChildrenShortcut);
        connect(enter, &QShortcut::activated, this, &CDuplicateFrame::search);
    }
    // Menu commands go to run, and commands_ maps each command id to its action for enabling and
    // for command().
    commands_ = addResultMenu(menuBar(), [this](int id) { run(id); });
    // tellBrowser is read when a message is sent, not when connecting, so it can be set after
    // construction.
    connectRowsToBrowser(pane_->listControl(), [this](const AppMessage& m) {
        if (tellBrowser) tellBrowser(m);
    });

    settings_ = fromSettings(app_.settings().searchDuplicate);
    fillBoxes();
    fillGroups();
    // The group the file search looked in last, else every volume.
    const FileSearchCriteria file = fromSettings(app_.settings().searchFile);
    int entry = 0;
    // Example: a file search last made without a category and with an empty path gives entry 0
    // (every volume), and with a path gives entry 1; a category missing from the list makes
    // findData return -1, which is clamped to 0.
    switch (categoryScope(file.categoryPath, app_.catalog().root())) {
        case CategoryScope::All: entry = 0; break;
        case CategoryScope::WithoutCategory: entry = file.categoryPath.empty() ? 0 : 1; break;
        case CategoryScope::Category:
            entry = std::max(0, group_->findData(stored(file.categoryPath)));
            break;
    }
    group_->setCurrentIndex(entry);
    // Fills the volumes for the chosen group whether or not the index change above emitted a
    // signal.
    fillVolumes();
    // With no results and no search yet, showResults leaves the window at the size of its form.
    showResults();
    adjustSize();
    // The window is made at least 520 pixels wide.
    resize(std::max(width(), 520), height());
    placeSearchWindow(this, app_.settings().duplicatePos);
    app_.registerWindow(this);
}

CDuplicateFrame::~CDuplicateFrame() {
    app_.unregisterWindow(this);
    // The list goes before the results it shows.
    delete pane_;
}

VolumeLookup CDuplicateFrame::volumeLookup() {
    return lookupIn(app_.catalog());
}

void CDuplicateFrame::fillBoxes() {
    date_->setChecked(settings_.compareDate != 0);
    size_->setChecked(settings_.compareSize != 0);
    appsOnly_->setChecked(settings_.onlyApplications != 0);
}

// chosen holds the data of the current entry past the first, which is the path to restore after
// rebuilding; entry 0 has empty data and needs nothing.
void CDuplicateFrame::fillGroups() {
    // The same entries as the file search's category list.
    const QString chosen =
        group_->currentIndex() >= 1 ? group_->currentData().toString() : QString();
    // Blocking stops clear and addItem from refilling the volumes at each step; the single
    // fillVolumes call at the end does that.
    const QSignalBlocker quiet(group_);
    group_->clear();
    group_->addItem(qt(kAllCategoriesText), QString());
    // Entry 1 carries the catalog root as its path, so fillVolumes matches the volumes whose
    // category is the root itself.
    group_->addItem(QStringLiteral("*** Volumes sans catégorie"),
                    QString::fromStdString(app_.catalog().root().string()));
    std::vector<fs::path> categories(app_.catalog().categories().begin(),
                                     app_.catalog().categories().end());
    // Sorted by full path and shown relative to the root; the full path is the item data that
    // volumes are matched against.
    std::sort(categories.begin(), categories.end());
    for (const fs::path& c : categories)
        group_->addItem(
            QString::fromStdString(c.lexically_relative(app_.catalog().root()).string()),
            QString::fromStdString(c.string()));
    // A category that has gone since the last fill gives -1, and the choice falls back to every
    // volume.
    const int again = chosen.isEmpty() ? 0 : group_->findData(chosen);
    group_->setCurrentIndex(std::max(again, 0));
    fillVolumes();
}

void CDuplicateFrame::fillVolumes() {
    // The volumes the job takes for the group: those of the category itself, never of
    // its sub-categories.
    const QSignalBlocker quiet(volume_);
    volume_->clear();
    volume_->addItem(QStringLiteral("*** Tous les volumes"), 0u);
    const Catalog& catalog = app_.catalog();
    // Index 0, or -1 on an empty list, means every volume.
    const bool every = group_->currentIndex() <= 0;
    // Both sides are lexically normalised, so paths that differ only by redundant separators or
    // dot segments still match.
    const fs::path chosen =
        fs::path(group_->currentData().toString().toStdString()).lexically_normal();
    // Volume positions run from 1 to volumeCount; the item data is the volume id, and 0 stands for
    // every volume.
    for (int32_t p = 1; p <= catalog.volumeCount(); ++p) {
        const VolumeDescriptor& d = catalog.descriptor(p);
        if (!every && d.category.lexically_normal() != chosen) continue;
        volume_->addItem(stored(volumeDisplayName(d.record)), uint32_t(d.id()));
    }
    volume_->setCurrentIndex(0);
}

void CDuplicateFrame::search() {
    // Starts from the stored settings, so fields the form does not show, such as autoExport, are
    // kept.
    DuplicateSettings s = settings_;
    s.compareDate = date_->isChecked();
    s.compareSize = size_->isChecked();
    s.onlyApplications = appsOnly_->isChecked();
    // Clamped into the range of the int16_t field.
    s.groupIndex = int16_t(std::clamp(group_->currentIndex(), 0, 32767));
    s.groupPath = PString();
    if (s.groupIndex > 0) {
        const fs::path path =
            fs::path(group_->currentData().toString().toStdString()).lexically_normal();
        const std::string text = toStoredText(path.string());
        // The path is converted to stored text and cut to PString::kMaxLength before it is stored.
        s.groupPath = PString(std::string(fitStoredText(text, PString::kMaxLength)));
    }
    // The first entry's 0 means every volume of the group.
    s.volumeId = volume_->currentData().toUInt();
    settings_ = s;
    // The settings are stored before the search runs, so they remain even if the search is
    // stopped.
    app_.settings().searchDuplicate = toSettings(settings_);

    // The automatic export asks for its file here, on the window's thread, before the
    // worker starts; declined, the search runs without it.
    AtomicFileWriter exportFile;
    bool exporting = false;
    if (s.autoExport) {
        const QString file =
            askFile(true, QStringLiteral("Exporter"), qt(kDuplicateExportName), kTextFilter);
        if (!file.isEmpty()) {
            // If open fails, the error is reported and the search still runs, without the export.
            exporting = exportFile.open(file.toStdString());
            if (!exporting)
                app_.prompt().error(kFileSearchCaption, "Impossible d'écrire le fichier :\n" +
                                                            file.toStdString() + "\n" +
                                                            exportFile.error());
        }
    }
    // Left empty when not exporting. The lambda refers to exportFile in this scope, which outlives
    // job.
    std::function<void(std::string_view)> exportLine;
    if (exporting)
        exportLine = [&exportFile](std::string_view line) {
            exportFile.write(line.data(), line.size());
        };

    // The worker fills a list of its own: the window's list stays readable meanwhile.
    ItemResultList found;
    DuplicateJob job(app_.catalog(), s, exportLine);
    app_.searchStarted();
    {
        // The box is scoped so it is destroyed before the export is committed and before any
        // message or result is shown.
        CDuplicateProgressBox box(this);
        box.run(job, found, searchRunning);
    }
    // commit finishes the export only after the job is done writing lines.
    if (exporting && !exportFile.commit())
        app_.prompt().error(kFileSearchCaption,
                            "Impossible d'écrire le fichier :\n" + exportFile.error());
    if (job.limitReached())
        QMessageBox::information(this, qt(kFileSearchCaption), qt(kTooManyFoundMessage));
    // found is copied into results_ with the list's current sort kept, and showResults(true) then
    // grows the window even when nothing was found.
    replaceResults(pane_->listControl(), results_, found.items(), volumeLookup());
    showResults(true);
    app_.searchEnded();
}

void CDuplicateFrame::showResults(bool searched) {
    pane_->reload();
    enableResultCommands(commands_, results_.size() != 0);
    // The window grows only once: after the first search, or at construction or load when there
    // are results. Example: construction with no results returns here, while a later search that
    // finds 0 items still grows it.
    if ((results_.size() == 0 && !searched) || grown_) return;
    grown_ = true;
    growForResultList(this, pane_);
}

QAction* CDuplicateFrame::command(int id) const {
    // An id with no action gives nullptr.
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

QString CDuplicateFrame::askFile(bool save, const QString& title, const QString& name,
                                 const QString& filter) {
    return askSearchFile(this, chooseFile, save, title, name, filter);
}

void CDuplicateFrame::run(int id) {
    // name and filter describe the saved duplicates file that save and load use.
    const QString name = qt(kSavedDuplicatesName);
    const QString filter = dialogFilter(kSavedDuplicatesFilter);
    switch (id) {
        case cmd::kPrintResult:
            if (results_.size() != 0) printFoundItems(app_, results_, this, choosePrinter);
            return;
        case cmd::kExportResult: {
            if (results_.size() == 0) return;
            const QString file =
                askFile(true, QStringLiteral("Exporter"), qt(kDuplicateExportName), kTextFilter);
            if (!file.isEmpty()) exportResults(file.toStdString());
            return;
        }
        case cmd::kSaveSearch: {
            if (results_.size() == 0) return;
            const QString file =
                askFile(true, QStringLiteral("Enregistrer la recherche"), name, filter);
            if (!file.isEmpty()) saveSearch(file.toStdString());
            return;
        }
        case cmd::kLoadSearch: {
            const QString file =
                askFile(false, QStringLiteral("Charger une recherche"), name, filter);
            if (!file.isEmpty()) loadSearch(file.toStdString());
            return;
        }
        case cmd::kCloseResult: close(); return;
        default: return;
    }
}

bool CDuplicateFrame::exportResults(const fs::path& file) {
    std::string why;
    // false keeps the stored bytes rather than converting to UTF-8.
    if (writeExport(file, results_, volumeLookup(), false, &why)) return true;
    app_.prompt().error(kFileSearchCaption,
                        "Impossible d'écrire le fichier :\n" + file.string() + "\n" + why);
    return false;
}

bool CDuplicateFrame::saveSearch(const fs::path& file) {
    std::string why;
    // The settings saved are those of the last search or load, not the current state of the form.
    if (saveSavedDuplicates(file, settings_, results_.items(), &why)) return true;
    app_.prompt().error(kFileSearchCaption,
                        "Impossible d'enregistrer la recherche :\n" + file.string() + "\n" + why);
    return false;
}

bool CDuplicateFrame::loadSearch(const fs::path& file) {
    SavedDuplicatesLoad load = loadSavedDuplicates(file);
    if (load.status != SavedSearchStatus::Ok) {
        // Checked whole first: nothing of a damaged file is taken.
        app_.prompt().error(kFileSearchCaption, refusedLoadText(load.status, file).toStdString());
        return false;
    }
    // The loaded settings replace both the window's settings and the application's.
    settings_ = load.settings;
    app_.settings().searchDuplicate = toSettings(settings_);
    fillBoxes();
    // Loading resets both lists to their first entries.
    group_->setCurrentIndex(0);
    // Called again because setCurrentIndex emits nothing when the group was already entry 0.
    fillVolumes();
    replaceResults(pane_->listControl(), results_, load.results, volumeLookup());
    showResults();
    return true;
}

void CDuplicateFrame::receive(const AppMessage& message) {
    switch (message.id) {
        case kCategoryAdded:
        case kCategoryRemoved:
        case kCategoryRenamed:
        case kVolumeAdded:
        case kVolumeRemoved:
        case kVolumeMoved:
        // Any change to categories or volumes rebuilds the groups, which keeps the chosen category
        // when it still exists and refills the volumes.
        case kVolumeRenamed: fillGroups(); break;
        case kCatalogReloaded:
            fillGroups();
            // A reload also refreshes the rows, so volume names are looked up again.
            pane_->reload();
            break;
        default: break;
    }
}

void CDuplicateFrame::closeEvent(QCloseEvent* event) {
    const QRect g = normalGeometry();
    // QRect right and bottom are inclusive, hence the +1: left 100 with width 520 gives right()
    // 619, which is stored as 620.
    app_.settings().duplicatePos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QMainWindow::closeEvent(event);
}

// ---- "Recherche des doublons de %s" ---------------------------------------------------------

CItemDuplicatesFrame::CItemDuplicatesFrame(Application& app, const ItemInfo& element,
                                           QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      element_(element),
      icon_(new QLabel(this)),
      name_(new QLabel(this)),
      pane_(nullptr) {
    setAttribute(Qt::WA_DeleteOnClose);
    pane_ = new CResultPane(results_, volumeLookup(), this);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    auto* header = new QHBoxLayout;
    header->addWidget(new QLabel(qt(kItemDuplicatesHeader), central));
    icon_->setObjectName(QStringLiteral("elementIcon"));
    name_->setObjectName(QStringLiteral("elementName"));
    QFont bold = name_->font();
    bold.setBold(true);
    name_->setFont(bold);
    header->addWidget(icon_);
    header->addWidget(name_, 1);
    layout->addLayout(header);
    layout->addWidget(pane_, 1);
    setCentralWidget(central);
    commands_ = addResultMenu(menuBar(), [this](int id) { run(id); });
    connectRowsToBrowser(pane_->listControl(), [this](const AppMessage& m) {
        if (tellBrowser) tellBrowser(m);
    });
    // No search runs here; the window shows the element and an empty list until search is called.
    showElement();
    showResults();
    // A fixed starting size, set before the saved position is applied.
    resize(520, 320);
    placeSearchWindow(this, app_.settings().itemDuplicatePos);
    app_.registerWindow(this);
}

CItemDuplicatesFrame::~CItemDuplicatesFrame() {
    app_.unregisterWindow(this);
    delete pane_;
}

VolumeLookup CItemDuplicatesFrame::volumeLookup() {
    return lookupIn(app_.catalog());
}

void CItemDuplicatesFrame::showElement() {
    setWindowTitle(stored(itemDuplicatesTitle(element_)));
    const ElementDisplay d = elementDisplay(element_, false);
    icon_->setPixmap(IconCache::shared().forElement(element_, d));
    name_->setText(stored(displayCase(element_.displayName())));
}

void CItemDuplicatesFrame::showResults() {
    pane_->reload();
    enableResultCommands(commands_, results_.size() != 0);
}

void CItemDuplicatesFrame::search(QWidget* boxParent) {
    // A file search made from the element; the file search window's own criteria are
    // never touched, so nothing has to be put back.
    ItemResultList found;
    // The element's duplicate criteria are used; the masked setting is passed on as a bool.
    FileSearchJob job(app_.catalog(), &app_.marks(), duplicateCriteriaFor(element_),
                      app_.settings().masked != 0);
    app_.searchStarted();
    {
        // boxParent, when given, is the parent of the progress box and of the limit message;
        // otherwise this window is.
        CSearchProgressBox box(boxParent ? boxParent : this);
        box.run(job, found);
    }
    if (job.limitReached())
        QMessageBox::information(boxParent ? boxParent : this, qt(kFileSearchCaption),
                                 qt(kTooManyFoundMessage));
    replaceResults(pane_->listControl(), results_, found.items(), volumeLookup());
    showResults();
    app_.searchEnded();
}

QAction* CItemDuplicatesFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

void CItemDuplicatesFrame::run(int id) {
    const QString name = qt(kSavedItemDuplicatesName);
    const QString filter = dialogFilter(kSavedItemDuplicatesFilter);
    auto ask = [&](bool save, const QString& title, const QString& n, const QString& f) {
        return askSearchFile(this, chooseFile, save, title, n, f);
    };
    switch (id) {
        case cmd::kPrintResult:
            if (results_.size() != 0) printFoundItems(app_, results_, this, choosePrinter);
            return;
        case cmd::kExportResult: {
            if (results_.size() == 0) return;
            const QString file =
                ask(true, QStringLiteral("Exporter"), qt(kDuplicateExportName), kTextFilter);
            if (!file.isEmpty()) exportResults(file.toStdString());
            return;
        }
        case cmd::kSaveSearch: {
            if (results_.size() == 0) return;
            const QString file =
                ask(true, QStringLiteral("Enregistrer la recherche"), name, filter);
            if (!file.isEmpty()) saveSearch(file.toStdString());
            return;
        }
        case cmd::kLoadSearch: {
            const QString file = ask(false, QStringLiteral("Charger une recherche"), name, filter);
            if (!file.isEmpty()) loadSearch(file.toStdString());
            return;
        }
        case cmd::kCloseResult: close(); return;
        default: return;
    }
}

bool CItemDuplicatesFrame::exportResults(const fs::path& file) {
    std::string why;
    // As in the duplicate window, the export keeps the stored bytes and any failure is shown to
    // the user.
    if (writeExport(file, results_, volumeLookup(), false, &why)) return true;
    app_.prompt().error(kFileSearchCaption,
                        "Impossible d'écrire le fichier :\n" + file.string() + "\n" + why);
    return false;
}

bool CItemDuplicatesFrame::saveSearch(const fs::path& file) {
    std::string why;
    // The element itself is saved with the results, so loading restores the header.
    if (saveSavedItemDuplicates(file, element_, results_.items(), &why)) return true;
    app_.prompt().error(kFileSearchCaption,
                        "Impossible d'enregistrer la recherche :\n" + file.string() + "\n" + why);
    return false;
}

bool CItemDuplicatesFrame::loadSearch(const fs::path& file) {
    SavedItemDuplicatesLoad load = loadSavedItemDuplicates(file);
    if (load.status != SavedSearchStatus::Ok) {
        app_.prompt().error(kFileSearchCaption, refusedLoadText(load.status, file).toStdString());
        return false;
    }
    // A loaded file replaces the element, so the title, icon and name are redrawn from it.
    element_ = load.element;
    showElement();
    replaceResults(pane_->listControl(), results_, load.results, volumeLookup());
    showResults();
    return true;
}

void CItemDuplicatesFrame::receive(const AppMessage& message) {
    // Only these messages reload the rows; there is no group list here, so category messages are
    // ignored.
    if (message.id == kCatalogReloaded || message.id == kVolumeRemoved ||
        message.id == kVolumeRenamed)
        pane_->reload();
}

void CItemDuplicatesFrame::closeEvent(QCloseEvent* event) {
    const QRect g = normalGeometry();
    // The same inclusive-to-exclusive +1 as the duplicate window, stored under its own setting.
    app_.settings().itemDuplicatePos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QMainWindow::closeEvent(event);
}

}  // namespace orvanex
