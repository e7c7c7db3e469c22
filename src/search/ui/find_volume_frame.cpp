/*
 * The volume search window: the form is read into volume search criteria, a volume search job runs
 * on a worker behind a modal progress box, and the volume ids it finds replace the list shown in
 * the result pane. The criteria go to the settings before and after each search, and a saved
 * search loads criteria and ids back the same way. Print, export and save work on the current
 * results and criteria, and catalog and mark messages refill the lists that depend on them. The
 * constructor fills the category and mark lists before the form, because the form picks entries in
 * them.
 */
#include "search/ui/find_volume_frame.h"

#include "output/ui/print_dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenuBar>
#include <QVBoxLayout>
#include <algorithm>

#include "browser/ui/volume_frame.h"
#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "organisation/marks_dialog.h"
#include "organisation/ui/mark_check_list.h"
#include "resources/commands.h"
#include "search/file_search_job.h"
#include "search/saved_search.h"

namespace orvanex {

namespace {

namespace fs = std::filesystem;

// The size is passed along, so the view need not end in a NUL.
QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Text in the catalog's stored encoding, turned into UTF-8 first.
QString stored(std::string_view text) {
    return qt(fromStoredText(text));
}

// An entry's index here is the criteria's name mode; fillForm shows entry 0 for a mode at or past
// kNameMatchModeCount.
const char* const kModeTexts[] = {"contient",       "est égal à",          "commence par",
                                  "se termine par", "contient ... ET ...", "contient ... OU ..."};

// The drive pictures of the five kind boxes, in their order, with what each stands for.
const char* const kKindIcons[] = {"drive-fixed", "drive-optical", "drive-floppy", "drive-removable",
                                  "drive-network"};
// Same order as kKindIcons and as kKindBits, which fillForm and readForm pair with the boxes by
// index.
const char* const kKindTips[] = {"Disque dur", "CD-ROM", "Disquette", "Support amovible",
                                 "Lecteur réseau"};

}  // namespace

// ---- The progress box -----------------------------------------------------------------------

class QueuedVolumeProgress : public VolumeSearchProgress {
  public:
    // Its progress calls come from the job while it runs on the worker; it keeps the box and the
    // job only as long as CVolumeProgressBox::run's stack frame lives.
    QueuedVolumeProgress(CVolumeProgressBox* box, VolumeSearchJob& job) : box_(box), job_(job) {}

    void progress(size_t found, int percent) override {
        // Once a stop was asked, no further updates are queued to the box.
        if (job_.stopRequested()) return;
        CVolumeProgressBox* box = box_;
        // The box is the call's context, so the update runs on the box's thread. A negative
        // percent leaves the bar as it was: progress(12, -1) shows "12" and keeps the bar.
        QMetaObject::invokeMethod(
            box,
            [box, found, percent] {
                box->found_->setText(QString::number(qulonglong(found)));
                if (percent >= 0) box->bar_->setValue(percent);
            },
            Qt::QueuedConnection);
    }

  private:
    CVolumeProgressBox* box_;
    VolumeSearchJob& job_;
};

// One grid: the heading across two columns, the count row, the bar, then the base box's Stop
// button centred.
CVolumeProgressBox::CVolumeProgressBox(QWidget* parent)
    : CWorkerProgressBox(parent),
      found_(new QLabel(QStringLiteral("0"), this)),
      bar_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Recherche en cours..."));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Recherche de volume dans le catalogue"), this), 0,
                      0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Eléments trouvés :"), this), 1, 0);
    found_->setObjectName(QStringLiteral("found"));
    found_->setMinimumWidth(120);
    layout->addWidget(found_, 1, 1);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_, 2, 0, 1, 2);
    layout->addWidget(stop_, 3, 0, 1, 2, Qt::AlignHCenter);
}

// `progress` lives on this frame, and runWorker returns only once the worker has ended, so the
// job's pointer to it and the by-reference captures stay valid.
void CVolumeProgressBox::run(VolumeSearchJob& job, VolumeResultList& results,
                             const std::function<void()>& running) {
    QueuedVolumeProgress progress(this, job);
    runWorker([&] { job.run(results, &progress); }, [&] { job.requestStop(); }, running);
}

// ---- The window -----------------------------------------------------------------------------

CFindVolumeFrame::CFindVolumeFrame(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      tabs_(new QTabWidget(this)),
      pattern_(new QLineEdit(this)),
      mode_(new QComboBox(this)),
      ignoreCase_(new QCheckBox(QStringLiteral("Ignorer MAJ/min/accents"), this)),
      category_(new QComboBox(this)),
      comment_(new QPlainTextEdit(this)),
      simple_(new QRadioButton(QStringLiteral("Recherche simple"), this)),
      advanced_(new QRadioButton(QStringLiteral("Recherche avancée"), this)),
      initialise_(new QPushButton(QStringLiteral("&Initialiser"), this)),
      searchButton_(new QPushButton(QStringLiteral("Rechercher"), this)),
      pane_(nullptr) {
    // WA_DeleteOnClose: closing deletes the window, and the destructor unregisters it from the
    // application.
    setWindowTitle(QStringLiteral("Recherche de volumes..."));
    setAttribute(Qt::WA_DeleteOnClose);
    // The range edits exist before buildAdvancedPage places them and before the loop below
    // connects them.
    for (auto& r : ranges_) r = new QLineEdit(this);
    pane_ = new CResultPane(results_, volumeLookup(), this);

    // The index order is the one showAdvancedTabs expects: pages 1 to 3 are the advanced, comment
    // and marks pages.
    pages_[0] = buildNamePage();
    pages_[1] = buildAdvancedPage();
    pages_[2] = buildCommentPage();
    pages_[3] = buildMarksPage();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    // Maximum height keeps the form compact; the pane added with stretch 1 takes the extra height.
    tabs_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(simple_);
    buttons->addWidget(advanced_);
    buttons->addStretch(1);
    buttons->addWidget(initialise_);
    buttons->addWidget(searchButton_);
    searchButton_->setDefault(true);
    searchButton_->setAutoDefault(true);
    layout->addLayout(buttons);
    layout->addWidget(pane_, 1);
    pane_->hide();  // criteria only until the first search
    setCentralWidget(central);

    auto* group = new QButtonGroup(this);
    group->addButton(simple_);
    group->addButton(advanced_);
    // Only the simple button is connected: the group makes them exclusive, so choosing advanced
    // toggles it off.
    connect(simple_, &QRadioButton::toggled, this, [this](bool on) { setSimpleMode(on); });
    connect(initialise_, &QPushButton::clicked, this, &CFindVolumeFrame::initialise);
    connect(searchButton_, &QPushButton::clicked, this, &CFindVolumeFrame::search);
    connect(pattern_, &QLineEdit::returnPressed, this, &CFindVolumeFrame::search);
    for (QLineEdit* edit : ranges_)
        connect(edit, &QLineEdit::returnPressed, this, &CFindVolumeFrame::search);

    // The returned id-to-action map is what command() looks up.
    commands_ = addResultMenu(menuBar(), [this](int id) { run(id); });
    // Picking a row sends kShowVolume with the volume id in lParam; nothing is sent while the
    // shell has set no tellBrowser.
    pane_->volumeList()->rowSelected = [this](uint32_t id) {
        if (!tellBrowser) return;
        AppMessage m;
        m.id = kShowVolume;
        m.lParam = id;
        tellBrowser(m);
    };

    // Both lists must be filled before fillForm, which picks the category entry and ticks marks in
    // them.
    fillCategories();
    fillMarks();
    criteria_ = fromSettings(app_.settings().searchVolume);
    fillForm(criteria_);
    // With no results it only disables the result commands; the window grows later, at the first
    // search.
    showResults();
    adjustSize();
    // At least 520 pixels wide whatever the layout asks.
    resize(std::max(width(), 520), height());
    placeSearchWindow(this, app_.settings().findVolumePos);
    pattern_->setFocus();
    app_.registerWindow(this);
}

CFindVolumeFrame::~CFindVolumeFrame() {
    app_.unregisterWindow(this);
    // The list goes before the results it shows.
    delete pane_;
}

// The lambda holds the catalog, not the window. findVolume's 0 means no such volume, and gives
// null.
VolumeLookup CFindVolumeFrame::volumeLookup() {
    Catalog* catalog = &app_.catalog();
    return [catalog](uint32_t id) -> const VolumeRecord* {
        const int32_t position = catalog->findVolume(int32_t(id));
        return position ? &catalog->descriptor(position).record : nullptr;
    };
}

QWidget* CFindVolumeFrame::buildNamePage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Le nom"), page), 0, 0);
    for (const char* text : kModeTexts) mode_->addItem(QString::fromUtf8(text));
    mode_->setObjectName(QStringLiteral("mode"));
    grid->addWidget(mode_, 0, 1);
    pattern_->setObjectName(QStringLiteral("pattern"));
    pattern_->setMaxLength(255);
    grid->addWidget(pattern_, 0, 2);
    grid->addWidget(ignoreCase_, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Dans la catégorie :"), page), 2, 0);
    category_->setObjectName(QStringLiteral("category"));
    grid->addWidget(category_, 2, 1, 1, 2);
    // The pattern column takes the spare width.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(3, 1);
    tabs_->addTab(page, QStringLiteral("Nom et emplacement"));
    return page;
}

QWidget* CFindVolumeFrame::buildAdvancedPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Type de volume :"), page), 0, 0);
    auto* kinds = new QHBoxLayout;
    for (size_t i = 0; i < kinds_.size(); ++i) {
        // Icons only, as the boxes always were; the tooltip names the kind.
        kinds_[i] = new QCheckBox(page);
        // Object names kind0 to kind4 follow the box order.
        kinds_[i]->setObjectName(QStringLiteral("kind%1").arg(i));
        kinds_[i]->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(kKindIcons[i])));
        kinds_[i]->setToolTip(QString::fromUtf8(kKindTips[i]));
        kinds->addWidget(kinds_[i]);
    }
    kinds->addStretch(1);
    grid->addLayout(kinds, 0, 1, 1, 3);
    const char* const labels[] = {
        "Taille (en Mo) comprise entre :", "Espace libre (en Mo) compris entre :",
        "Espace occupé (en Mo) compris entre :"};
    // Row i uses edits 2i and 2i+1: row 0 is size min/max (0, 1), row 1 free (2, 3), row 2 used
    // (4, 5), the same order as fillForm's and readForm's arrays.
    for (int i = 0; i < 3; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(labels[i]), page), 1 + i, 0);
        grid->addWidget(ranges_[size_t(2 * i)], 1 + i, 1);
        grid->addWidget(new QLabel(QStringLiteral("et"), page), 1 + i, 2);
        grid->addWidget(ranges_[size_t(2 * i + 1)], 1 + i, 3);
    }
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* CFindVolumeFrame::buildCommentPage() {
    return orvanex::buildCommentPage(this, comment_);
}

QWidget* CFindVolumeFrame::buildMarksPage() {
    return orvanex::buildMarksPage(this, marks_);
}

void CFindVolumeFrame::setSimpleMode(bool simple) {
    showAdvancedTabs(tabs_, pages_, simple);
}

void CFindVolumeFrame::fillCategories() {
    fillCategoryList(category_, app_.catalog());
}

void CFindVolumeFrame::fillMarks() {
    refillMarkList(marks_, app_.marks());
}

void CFindVolumeFrame::fillForm(const VolumeSearchCriteria& c) {
    pattern_->setText(stored(c.namePattern.view()));
    mode_->setCurrentIndex(c.nameMode < kNameMatchModeCount ? c.nameMode : 0);
    ignoreCase_->setChecked(c.ignoreCase != 0);
    // A box is ticked when its bit is set in the criteria's drive kinds.
    for (size_t i = 0; i < kinds_.size(); ++i) kinds_[i]->setChecked(c.driveKinds & kKindBits[i]);
    const uint32_t values[] = {c.sizeMinMB, c.sizeMaxMB, c.freeMinMB,
                               c.freeMaxMB, c.usedMinMB, c.usedMaxMB};
    // A 0 shows as an empty field.
    for (size_t i = 0; i < ranges_.size(); ++i) ranges_[i]->setText(formNumberText(values[i]));
    // Criteria without a comment show an empty field.
    comment_->setPlainText(c.commentText ? stored(*c.commentText) : QString());
    tickMarks(marks_, c.markIds);
    // Entry 0 when no entry matches the criteria's category text.
    category_->setCurrentIndex(categoryEntryOf(c.categoryPath, category_, app_.catalog()));
    // Both buttons are set, and setSimpleMode is called directly, because toggled fires only when
    // the state changes.
    simple_->setChecked(c.simpleMode != 0);
    advanced_->setChecked(c.simpleMode == 0);
    setSimpleMode(c.simpleMode != 0);
}

VolumeSearchCriteria CFindVolumeFrame::readForm() const {
    // Starting from criteria_ keeps every field the form does not show.
    VolumeSearchCriteria c = criteria_;
    c.simpleMode = simple_->isChecked();
    // An empty list gives -1, stored as 0.
    c.nameMode = uint8_t(std::max(0, mode_->currentIndex()));
    c.ignoreCase = ignoreCase_->isChecked();
    // Cut to 255 bytes, never inside a character.
    c.namePattern = PString(std::string(
        fitStoredText(toStoredText(pattern_->text().toStdString()), PString::kMaxLength)));
    c.driveKinds = 0;
    for (size_t i = 0; i < kinds_.size(); ++i)
        if (kinds_[i]->isChecked()) c.driveKinds |= kKindBits[i];
    // Each size field: its leading decimal digits, else 0.
    uint32_t* fields[] = {&c.sizeMinMB, &c.sizeMaxMB, &c.freeMinMB,
                          &c.freeMaxMB, &c.usedMinMB, &c.usedMaxMB};
    for (size_t i = 0; i < ranges_.size(); ++i)
        *fields[i] = kilobytesFromTyped(ranges_[i]->text().toStdString());
    // The form always stores a comment, empty when its field is.
    c.commentText = toStoredText(comment_->toPlainText().toStdString());
    // With no mark ticked the criteria hold no mark list at all, not an empty one.
    std::vector<uint32_t> ticked = tickedMarks(marks_);
    if (ticked.empty())
        c.markIds.reset();
    else
        c.markIds = std::move(ticked);
    // Entry 0 (or none chosen) stores the catalog root, entry 1 the fixed text for volumes without
    // category, any other entry the path kept in its item data.
    switch (category_->currentIndex()) {
        case -1:
        case 0: c.categoryPath = toStoredText(app_.catalog().root().string()); break;
        case 1: c.categoryPath = std::string(kWithoutCategoryText); break;
        default: c.categoryPath = toStoredText(category_->currentData().toString().toStdString());
    }
    return c;
}

void CFindVolumeFrame::search() {
    VolumeSearchCriteria c = readForm();
    // The settings take the form's criteria before the run and again after it, once the category
    // text is settled.
    app_.settings().searchVolume = toSettings(c);
    VolumeResultList found;
    VolumeSearchJob job(app_.catalog(), &app_.marks(), c);
    app_.searchStarted();
    {
        // The box has its own scope, so it is gone before the results and the list change.
        CVolumeProgressBox box(this);
        box.run(job, found, searchRunning);
    }
    // The stored category text is the chosen entry's.
    c.categoryPath = categoryTextAfterSearch(c.categoryPath, app_.catalog().root());
    criteria_ = c;
    app_.settings().searchVolume = toSettings(criteria_);
    // The old sort is read first; a column of -1 leaves the new list in the job's order.
    const int column = results_.sortColumn();
    const bool ascending = results_.ascending();
    pane_->volumeList()->change([&] {
        results_ = std::move(found);
        if (column >= 0) results_.sortBy(column, ascending, volumeLookup());
    });
    // `true`: the first search grows the window even when it found nothing.
    showResults(true);
    app_.searchEnded();
}

void CFindVolumeFrame::showResults(bool searched) {
    pane_->reload();
    const bool any = results_.size() != 0;
    for (int id : {cmd::kPrintResult, cmd::kExportResult, cmd::kSaveSearch})
        if (QAction* a = command(id)) a->setEnabled(any);
    // The window grows once at most: at the first search, or at the first showing that has
    // results. Opening with none grows nothing; a later search finding 0 volumes grows it.
    if ((results_.size() == 0 && !searched) || grown_) return;
    grown_ = true;
    growForResultList(this, pane_);
}

// Only the fields are cleared: the simple or advanced choice, the results and the settings stay,
// and of criteria_ only the mark list is dropped.
void CFindVolumeFrame::initialise() {
    pattern_->clear();
    for (QLineEdit* edit : ranges_) edit->clear();
    comment_->clear();
    for (QCheckBox* box : kinds_) box->setChecked(false);
    mode_->setCurrentIndex(0);
    ignoreCase_->setChecked(false);
    category_->setCurrentIndex(0);
    criteria_.markIds.reset();
    // Every mark row goes back to clear.
    for (int row = 0; row < marks_->count(); ++row) marks_->setState(row, CheckState::Clear);
}

QAction* CFindVolumeFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

// Each file command asks for a path; an empty path (cancelled) does nothing. Print, export and
// save do nothing while the list is empty.
void CFindVolumeFrame::run(int id) {
    const QString name = qt(kSavedVolumeSearchName);
    const QString filter = dialogFilter(kSavedVolumeSearchFilter);
    auto ask = [&](bool save, const QString& title, const QString& n, const QString& f) {
        return askSearchFile(this, chooseFile, save, title, n, f);
    };
    switch (id) {
        case cmd::kPrintResult:
            if (results_.size() != 0) printVolumeResults(app_, results_, this, choosePrinter);
            return;
        case cmd::kExportResult: {
            if (results_.size() == 0) return;
            const QString file = ask(true, QStringLiteral("Exporter"), qt(kExportFileName),
                                     QStringLiteral("Fichiers texte (*.txt)"));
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

bool CFindVolumeFrame::exportResults(const fs::path& file) {
    // The text is written as raw bytes; on failure the user sees the path and the reason written
    // into `why`.
    const std::string text = volumeExportText(results_, volumeLookup(), false);
    std::string why;
    if (writeSavedFile(file, std::vector<uint8_t>(text.begin(), text.end()), &why)) return true;
    app_.prompt().error("Recherche de volumes...",
                        "Impossible d'écrire le fichier :\n" + file.string() + "\n" + why);
    return false;
}

bool CFindVolumeFrame::saveSearch(const fs::path& file) {
    std::string why;
    // It saves criteria_, the last searched or loaded criteria, not edits made to the form since.
    if (saveSavedVolumeSearch(file, criteria_, results_.ids(), &why)) return true;
    app_.prompt().error("Recherche de volumes...",
                        "Impossible d'enregistrer la recherche :\n" + file.string() + "\n" + why);
    return false;
}

bool CFindVolumeFrame::loadSearch(const fs::path& file) {
    SavedVolumeSearchLoad load = loadSavedVolumeSearch(file);
    // A damaged file and an unreadable one get different messages; either way nothing has changed
    // yet.
    if (load.status != SavedSearchStatus::Ok) {
        app_.prompt().error("Recherche de volumes...",
                            (load.status == SavedSearchStatus::Damaged
                                 ? "Ce fichier de recherche est endommagé ; rien n'a été chargé :\n"
                                 : "Impossible de lire ce fichier de recherche :\n") +
                                file.string());
        return false;
    }
    // The loaded criteria go to the settings and the form, then the list takes the file's ids,
    // sorted again by the column in use.
    criteria_ = load.search.criteria;
    app_.settings().searchVolume = toSettings(criteria_);
    fillForm(criteria_);
    const int column = results_.sortColumn();
    const bool ascending = results_.ascending();
    pane_->volumeList()->change([&] {
        results_.clear();
        for (uint32_t id : load.search.results) results_.append(id);
        if (column >= 0) results_.sortBy(column, ascending, volumeLookup());
    });
    showResults();
    return true;
}

void CFindVolumeFrame::receive(const AppMessage& message) {
    switch (message.id) {
        case kCategoryAdded:
        case kCategoryRemoved:
        // The refill keeps the chosen category entry.
        case kCategoryRenamed: fillCategories(); break;
        case kVolumeAdded:
        case kVolumeRemoved:
        case kVolumeMoved:
        case kVolumeRenamed:
        // Volume changes only redraw the rows; the ids in the list stay.
        case kItemFlagsChanged: pane_->reload(); break;
        // A reloaded catalog refreshes both lists and the rows.
        case kCatalogReloaded:
            fillCategories();
            fillMarks();
            pane_->reload();
            break;
        case kMarkAdded:
        case kMarkDeleted:
        case kMarkRenamed:
        case kMarkMoved: fillMarks(); break;
        default: break;
    }
}

void CFindVolumeFrame::closeEvent(QCloseEvent* event) {
    // normalGeometry keeps the unmaximised rectangle. QRect's right and bottom are inclusive,
    // hence +1: left 10, width 500 gives right 509, stored as 510.
    const QRect g = normalGeometry();
    app_.settings().findVolumePos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QMainWindow::closeEvent(event);
}

}  // namespace orvanex
