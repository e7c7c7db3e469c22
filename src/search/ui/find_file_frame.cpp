/*
 * Builds the file search window, along with the pieces that other search windows reuse: the worker
 * progress box, the file dialogs, the shared form pages, the list fills and the window placement.
 * A search reads the form into criteria and runs the catalog job on a worker thread behind a modal
 * box, which gets progress only through queued calls. The found list is then swapped into the
 * window's list inside the view's change call, keeping the current sort. Both search and load
 * write the criteria into the settings, and a save stores them with the results. Catalog and mark
 * messages refill the category, volume and mark lists, keeping the user's choices where they still
 * exist.
 */
#include "search/ui/find_file_frame.h"

#include "output/ui/print_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>
#include <ctime>
#include <thread>

#include "browser/ui/volume_frame.h"
#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "organisation/marks_dialog.h"
#include "organisation/ui/mark_check_list.h"
#include "resources/commands.h"
#include "search/saved_search.h"

namespace orvanex {

namespace {

namespace fs = std::filesystem;

// The size is passed explicitly, so a view that is not NUL-terminated, or that holds embedded
// NULs, converts whole.
QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Catalog text goes through fromStoredText before the UTF-8 conversion, so names and paths read
// from the catalog display correctly.
QString stored(std::string_view text) {
    return qt(fromStoredText(text));
}

// The order is the name mode's index: entry N of the "mode" combo is stored as nameMode N, and
// fillForm falls back to index 0 for any value at or past kNameMatchModeCount.
const char* const kModeTexts[] = {"contient",       "est égal à",          "commence par",
                                  "se termine par", "contient ... ET ...", "contient ... OU ..."};

QString qtFilter(std::string_view filter) {
    return dialogFilter(filter);
}

// `category` is `chosen` or lies inside it.
bool within(const fs::path& category, const fs::path& chosen) {
    // Worked cases: "/c/a/b" against "/c/a" gives "b" (inside), "/c/a" against itself gives "."
    // (the same category, still true), and "/d/x" against "/c/a" gives "../../d/x" (outside). An
    // empty result, as when only one path is absolute, also counts as outside.
    const fs::path below =
        category.lexically_normal().lexically_relative(chosen.lexically_normal());
    return !below.empty() && *below.begin() != "..";
}

}  // namespace

// ---- The progress box -----------------------------------------------------------------------

// Hands the worker's progress to the box's thread; never waits for it. Once a stop is
// asked nothing more is sent: the box only waits for the end.
class QueuedSearchProgress : public FileSearchProgress {
  public:
    // Both references must outlive the worker; CSearchProgressBox::run keeps this object on its
    // stack until runWorker has joined the thread.
    QueuedSearchProgress(CSearchProgressBox* box, FileSearchJob& job) : box_(box), job_(job) {}

    void volumeStarted(std::string_view displayName) override {
        if (job_.stopRequested()) return;
        // The text is built on the worker thread and captured by value, so the queued lambda never
        // reads the worker's string_view after it has gone.
        const QString text = stored(displayCase(displayName));
        CSearchProgressBox* box = box_;
        QMetaObject::invokeMethod(
            box, [box, text] { box->volume_->setText(text); }, Qt::QueuedConnection);
    }
    void progress(size_t found, int percent) override {
        if (job_.stopRequested()) return;
        CSearchProgressBox* box = box_;
        QMetaObject::invokeMethod(
            box,
            [box, found, percent] {
                // A negative percent updates only the count and leaves the bar where it was, for
                // reports that carry no proportion.
                box->found_->setText(QString::number(qulonglong(found)));
                if (percent >= 0) box->bar_->setValue(percent);
            },
            Qt::QueuedConnection);
    }

  private:
    CSearchProgressBox* box_;
    FileSearchJob& job_;
};

// The same for the picture search, whose walk reports the volume and the count alike.
class QueuedPictureProgress : public PictureSearchProgress {
  public:
    QueuedPictureProgress(CSearchProgressBox* box, PictureSearchWalk& walk)
        : box_(box), walk_(walk) {}

    void volumeStarted(std::string_view displayName) override {
        if (walk_.stopRequested()) return;
        const QString text = stored(displayCase(displayName));
        CSearchProgressBox* box = box_;
        QMetaObject::invokeMethod(
            box, [box, text] { box->volume_->setText(text); }, Qt::QueuedConnection);
    }
    void progress(size_t found, int percent) override {
        if (walk_.stopRequested()) return;
        CSearchProgressBox* box = box_;
        QMetaObject::invokeMethod(
            box,
            [box, found, percent] {
                box->found_->setText(QString::number(qulonglong(found)));
                // Unlike the file search, every report here moves the bar.
                box->bar_->setValue(percent);
            },
            Qt::QueuedConnection);
    }

  private:
    CSearchProgressBox* box_;
    PictureSearchWalk& walk_;
};

CWorkerProgressBox::CWorkerProgressBox(QWidget* parent)
    : QDialog(parent), stop_(new QPushButton(QStringLiteral("Stop"), this)) {
    // Modal, so the window behind it takes no input while its job runs; exec() in runWorker is
    // what blocks.
    setModal(true);
    connect(stop_, &QPushButton::clicked, this, &CWorkerProgressBox::reject);
}

// Escape also lands here. Until the worker's queued call has set ended_, the box stays open with
// Stop disabled, so the stack objects that the worker uses stay alive.
void CWorkerProgressBox::reject() {
    // "Stop": the job is asked to end; the box closes when the worker says it has.
    if (requestStop_) requestStop_();
    stop_->setEnabled(false);
    // Only reached after the end: a Stop pressed once the job has finished closes the box at once.
    if (ended_) QDialog::reject();
}

void CWorkerProgressBox::runWorker(const std::function<void()>& work,
                                   const std::function<void()>& stop,
                                   const std::function<void()>& running) {
    // Stored so that reject() can forward Stop to the job while exec() runs.
    requestStop_ = stop;
    ended_ = false;
    // The lambda takes `work` by reference; that is valid because the thread is joined before
    // runWorker returns.
    std::thread worker([this, &work] {
        work();
        CWorkerProgressBox* box = this;
        QMetaObject::invokeMethod(
            box,
            [box] {
                // Set before done() so that any later reject() closes rather than waits.
                box->ended_ = true;
                box->done(QDialog::Accepted);
            },
            Qt::QueuedConnection);
    });
    // Runs on the calling thread once the worker exists and before the box blocks, which is what
    // the searchRunning hook relies on.
    if (running) running();
    exec();
    // Closed only by the worker's end; the join returns at once.
    stop();
    worker.join();
    // Its last call may still be queued: it must not reach a box whose job is gone.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    requestStop_ = nullptr;
}

CSearchProgressBox::CSearchProgressBox(QWidget* parent)
    : CWorkerProgressBox(parent),
      volume_(new QLabel(this)),
      found_(new QLabel(QStringLiteral("0"), this)),
      bar_(new QProgressBar(this)) {
    setWindowTitle(QStringLiteral("Recherche en cours..."));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Analyse du volume :"), this), 0, 0);
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setMinimumWidth(200);
    layout->addWidget(volume_, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Eléments trouvés :"), this), 1, 0);
    found_->setObjectName(QStringLiteral("found"));
    layout->addWidget(found_, 1, 1);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(bar_, 2, 0, 1, 2);
    layout->addWidget(stop_, 3, 0, 1, 2, Qt::AlignHCenter);
}

void CSearchProgressBox::run(FileSearchJob& job, ItemResultList& results,
                             const std::function<void()>& running) {
    // Lives on this stack frame for the whole run; runWorker does not return until the worker has
    // finished and has been joined.
    QueuedSearchProgress progress(this, job);
    runWorker([&] { job.run(results, &progress); }, [&] { job.requestStop(); }, running);
}

void CSearchProgressBox::run(PictureSearchWalk& walk, std::vector<FoundPicture>& results,
                             const std::function<void()>& running) {
    QueuedPictureProgress progress(this, walk);
    runWorker([&] { walk.run(results, &progress); }, [&] { walk.requestStop(); }, running);
}

// ---- File dialogs ---------------------------------------------------------------------------

QString dialogFilter(std::string_view filter) {
    // Only the part before the first '|' is kept as the Qt filter: "A|B" gives "A", and text
    // without a '|' is used whole.
    return qt(filter).section(QLatin1Char('|'), 0, 0);
}

QString askSearchFile(QWidget* parent, const ChooseFile& choose, bool save, const QString& title,
                      const QString& name, const QString& filter) {
    // A non-empty ChooseFile replaces the dialog entirely and gets the same four arguments, so
    // callers can answer without any window.
    if (choose) return choose(save, title, name, filter);
    QFileDialog dialog(parent, title, QString(), filter);
    // The non-native dialog is used so that default suffix, accept mode and file mode behave the
    // same on every platform.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The suffix is the text after the last dot of the suggested name: "resultats.txt" gives
    // "txt", which is added when the user types a name without one.
    dialog.setDefaultSuffix(name.section(QLatin1Char('.'), -1));
    if (save) dialog.selectFile(name);
    // Cancel, or no selection, returns an empty string; every caller treats that as "do nothing".
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

// ---- Form pieces the searches share --------------------------------------------------------

QString formDayText(uint16_t days) {
    // Zero means no date, so the field is left blank. Other values count days from 1 January 1970:
    // 1 gives "02/01/70" and 365 gives "01/01/71".
    if (days == 0) return {};
    return QDate(1970, 1, 1).addDays(days).toString(QStringLiteral("dd/MM/yy"));
}

QString formNumberText(uint32_t value) {
    // Zero shows as an empty field, so an unset size limit is not displayed as "0".
    return value ? QString::number(value) : QString();
}

QWidget* buildNamePlacePage(QWidget* parent, const NamePlaceFields& f) {
    auto* page = new QWidget(parent);
    auto* grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Le nom"), page), 0, 0);
    // The mode combo is filled here, once, so each caller must pass a combo that is still empty.
    for (const char* text : kModeTexts) f.mode->addItem(QString::fromUtf8(text));
    f.mode->setObjectName(QStringLiteral("mode"));
    grid->addWidget(f.mode, 0, 1);
    f.pattern->setObjectName(QStringLiteral("pattern"));
    f.pattern->setMaxLength(255);
    grid->addWidget(f.pattern, 0, 2);
    grid->addWidget(f.ignoreCase, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Dans la catégorie :"), page), 2, 0);
    grid->addWidget(f.category, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Dans le volume :"), page), 3, 0);
    grid->addWidget(f.volume, 3, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Dans l'élément sélectionné :"), page), 4, 0);
    f.inSelection->setObjectName(QStringLiteral("inSelection"));
    grid->addWidget(f.inSelection, 4, 1, 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(5, 1);
    f.category->setObjectName(QStringLiteral("category"));
    f.volume->setObjectName(QStringLiteral("volume"));
    QComboBox* category = f.category;
    QComboBox* volume = f.volume;
    // While "in the selected element" is ticked, category and volume no longer apply, so both
    // combos are disabled; unticking enables them again.
    QObject::connect(f.inSelection, &QCheckBox::toggled, page, [category, volume](bool on) {
        category->setEnabled(!on);
        volume->setEnabled(!on);
    });
    return page;
}

void fillVolumeList(QComboBox* volumes, const QComboBox* categories, const Catalog& catalog) {
    // The volume id picked before the refill; 0 stands for "*** Tous les volumes", which is always
    // entry 0 with data 0.
    const uint32_t chosen = volumes->currentData().toUInt();
    volumes->clear();
    volumes->addItem(QStringLiteral("*** Tous les volumes"), 0u);
    const int entry = categories->currentIndex();
    const fs::path chosenCategory = categories->currentData().toString().toStdString();
    for (int32_t p = 1; p <= catalog.volumeCount(); ++p) {
        const VolumeDescriptor& d = catalog.descriptor(p);
        // Category entry -1 (empty list) or 0 takes every volume; entry 1 takes only volumes filed
        // directly at the catalog root; any other entry takes volumes whose category is the chosen
        // one or lies below it.
        const bool takes = entry <= 0 ? true
                           : entry == 1
                               ? d.category.lexically_normal() == catalog.root().lexically_normal()
                               : within(d.category, chosenCategory);
        if (!takes) continue;
        // Names of foreign-origin volumes are converted from Mac Roman for display; other names
        // are used as stored.
        const std::string name = d.record.origin() == vf::kOriginForeign
                                     ? macRomanForDisplay(d.record.name().view())
                                     : d.record.name().str();
        volumes->addItem(stored(displayCase(name)), uint32_t(d.id()));
    }
    // A change of category starts at "*** Tous les volumes"; a refill keeps the choice.
    const int again = chosen ? volumes->findData(chosen) : -1;
    // Example: volume 7 was chosen and is still listed under the new category, so it stays
    // selected; if it is no longer listed, findData gives -1 and the list falls back to entry 0.
    volumes->setCurrentIndex(std::max(again, 0));
}

void refillMarkList(CMarkCheckList* marks, const MarkStore& store) {
    // Ticks are remembered by mark id rather than by row, so they survive marks being added,
    // removed or moved.
    std::vector<int32_t> ticked;
    for (int row = 0; row < marks->count(); ++row)
        if (marks->state(row) == CheckState::Checked) ticked.push_back(marks->markId(row));
    // The marks dialog model is built over the whole store only to get one line per mark, in its
    // order.
    const MarksDialogModel every(store, {}, nullptr);
    std::vector<MarkLine> lines = every.lines();
    for (MarkLine& line : lines)
        line.state = line.start = std::find(ticked.begin(), ticked.end(), line.id) != ticked.end()
                                      ? CheckState::Checked
                                      : CheckState::Clear;
    marks->setLines(lines);
}

void tickMarks(CMarkCheckList* marks, const std::optional<std::vector<uint32_t>>& ids) {
    for (int row = 0; row < marks->count(); ++row) {
        // An absent id list clears every box; a list with ids the store no longer has simply ticks
        // nothing for them.
        const bool on =
            ids && std::find(ids->begin(), ids->end(), uint32_t(marks->markId(row))) != ids->end();
        marks->setState(row, on ? CheckState::Checked : CheckState::Clear);
    }
}

std::vector<uint32_t> tickedMarks(const CMarkCheckList* marks) {
    std::vector<uint32_t> ids;
    for (int row = 0; row < marks->count(); ++row)
        if (marks->state(row) == CheckState::Checked) ids.push_back(uint32_t(marks->markId(row)));
    return ids;
}

int categoryEntryOf(const std::string& categoryPath, const QComboBox* list,
                    const Catalog& catalog) {
    // The literal "without category" text maps to entry 1 before any scope test is made.
    if (categoryPath == kWithoutCategoryText) return 1;
    switch (categoryScope(categoryPath, catalog.root())) {
        case CategoryScope::All: return 0;
        // An empty path means no category filter, so it maps to entry 0 and not to entry 1.
        case CategoryScope::WithoutCategory: return categoryPath.empty() ? 0 : 1;
        // A category that is no longer in the list falls back to entry 0.
        case CategoryScope::Category: return std::max(0, list->findData(stored(categoryPath)));
    }
    return 0;
}

std::string categoryEntryText(const QComboBox* list, const Catalog& catalog) {
    // Entry 0 stores the all-categories text, entry 1 stores the root path, and any other entry
    // stores the category's full path, all in stored text, so categoryEntryOf can map the string
    // back.
    switch (list->currentIndex()) {
        case 0: return toStoredText(kAllCategoriesText);
        case 1: return toStoredText(catalog.root().string());
        default: return toStoredText(list->currentData().toString().toStdString());
    }
}

// ---- Placement ------------------------------------------------------------------------------

void placeSearchWindow(QWidget* window, const WindowRect& kept) {
    const QSize size = window->size();
    const QScreen* screen = QApplication::primaryScreen();
    // Without a primary screen, a 1024×768 area is assumed.
    const QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    // An all-zero rectangle means no placement has ever been stored, so the window is centred.
    const bool none = kept.left == 0 && kept.top == 0 && kept.right == 0 && kept.bottom == 0;
    // Only the stored top-left corner is used; the window keeps its current size.
    const QRect moved(QPoint(kept.left, kept.top), size);
    // Client rectangles, as the placement is stored on close.
    if (!none && moved.intersects(QRect(QPoint(0, 0), full.size()))) {
        window->setGeometry(moved);
        return;
    }
    // Centring example: a 520×400 window on 1920×1080 goes to (960,540) − (260,200) = (700,340).
    window->setGeometry(QRect(full.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void growForResultList(QMainWindow* window, CResultPane* pane) {
    pane->show();
    // The window grows by the filter row plus 200 pixels for the rows.
    int grownHeight = window->height() + pane->filterRowHeight() + 200;
    if (const QScreen* s = window->screen()) {
        const QRect area = s->availableGeometry();
        const int frame = window->frameGeometry().height() - window->height();
        // The frame height is taken from the available height so that the whole frame fits on the
        // screen.
        grownHeight = std::min(grownHeight, area.height() - frame);
        const int overflow =
            window->frameGeometry().top() + frame + grownHeight - (area.top() + area.height());
        // Example: a frame top at 600 with a 30-pixel frame, a new height of 530 and an area
        // ending at 1000 overflows by 160, so the window moves up to y = 440, but never above the
        // area's top.
        if (overflow > 0) window->move(window->x(), std::max(area.top(), window->y() - overflow));
    }
    window->resize(window->width(), grownHeight);
}

// ---- The window -----------------------------------------------------------------------------

CFindFileFrame::CFindFileFrame(Application& app, QWidget* parent)
    : QMainWindow(parent),
      app_(app),
      tabs_(new QTabWidget(this)),
      pattern_(new QLineEdit(this)),
      mode_(new QComboBox(this)),
      ignoreCase_(new QCheckBox(QStringLiteral("Ignorer MAJ/min/accents"), this)),
      category_(new QComboBox(this)),
      volume_(new QComboBox(this)),
      inSelection_(new QCheckBox(this)),
      type_(new QLineEdit(this)),
      filesOnly_(new QCheckBox(QStringLiteral("Fichiers uniquement (aucun dossier)"), this)),
      sizeMin_(new QLineEdit(this)),
      sizeMax_(new QLineEdit(this)),
      comment_(new QPlainTextEdit(this)),
      marks_(nullptr),
      simple_(new QRadioButton(QStringLiteral("Recherche simple"), this)),
      advanced_(new QRadioButton(QStringLiteral("Recherche avancée"), this)),
      initialise_(new QPushButton(QStringLiteral("&Initialiser"), this)),
      searchButton_(new QPushButton(QStringLiteral("Rechercher"), this)),
      pane_(nullptr) {
    setWindowTitle(qt(kFileSearchCaption));
    // The window deletes itself on close; its destructor then unregisters it from the application.
    setAttribute(Qt::WA_DeleteOnClose);
    for (auto& d : dates_) d = new QLineEdit(this);
    // The pane is built first because it only keeps a reference to results_ and a lookup over the
    // catalog, and the later steps use it.
    pane_ = new CResultPane(results_, volumeLookup(), this);

    pages_[0] = buildNamePage();
    pages_[1] = buildAdvancedPage();
    pages_[2] = buildCommentPage();
    // Also sets marks_ through the reference, so fillMarks below must run after this line.
    pages_[3] = buildMarksPage();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    // The form keeps its own height; what the window gains goes to the result list.
    tabs_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    layout->addWidget(tabs_);
    auto* buttons = new QHBoxLayout;
    simple_->setObjectName(QStringLiteral("simple"));
    advanced_->setObjectName(QStringLiteral("advanced"));
    buttons->addWidget(simple_);
    buttons->addWidget(advanced_);
    buttons->addStretch(1);
    buttons->addWidget(initialise_);
    buttons->addWidget(searchButton_);
    searchButton_->setDefault(true);
    searchButton_->setAutoDefault(true);
    layout->addLayout(buttons);
    layout->addWidget(pane_, 1);
    // showResults shows it once results exist or a search has run.
    pane_->hide();  // criteria only until the first search
    setCentralWidget(central);

    auto* group = new QButtonGroup(this);
    group->addButton(simple_);
    group->addButton(advanced_);
    connect(simple_, &QRadioButton::toggled, this, [this](bool on) { setSimpleMode(on); });
    connect(initialise_, &QPushButton::clicked, this, &CFindFileFrame::initialise);
    connect(searchButton_, &QPushButton::clicked, this, &CFindFileFrame::search);
    // Enter in a field starts the search, as the default button of the form always did.
    for (QLineEdit* edit : {pattern_, type_, sizeMin_, sizeMax_})
        connect(edit, &QLineEdit::returnPressed, this, &CFindFileFrame::search);
    for (QLineEdit* edit : dates_)
        connect(edit, &QLineEdit::returnPressed, this, &CFindFileFrame::search);

    // Each menu entry calls run() with its command id, and the map lets command() enable or
    // disable the entries.
    commands_ = addResultMenu(menuBar(), [this](int id) { run(id); });

    // A single click only moves the browser to the item (key and volume id). The form's selection
    // is then read again, since the browser's selection has changed.
    pane_->listControl()->rowSelected = [this](const FoundItem& item) {
        if (!tellBrowser) return;
        AppMessage m;
        m.id = kFoundItemSelected;
        m.wParam = item.itemKey();
        m.lParam = item.volumeId();
        tellBrowser(m);
        refreshSelection();
    };
    pane_->listControl()->rowActivated = [this](const FoundItem& item) {
        if (!tellBrowser) return;
        // The browser goes to the item first, then opens it as "Ouvrir" does.
        AppMessage go;
        go.id = kFoundItemSelected;
        go.wParam = item.itemKey();
        go.lParam = item.volumeId();
        tellBrowser(go);
        AppMessage open;
        open.id = kOpenForWindow;
        tellBrowser(open);
    };

    // Categories and marks are filled before fillForm, which looks up the saved category entry and
    // ticks saved marks by row.
    fillCategories();
    fillMarks();
    // The window starts from the last criteria kept in the settings.
    criteria_ = fromSettings(app_.settings().searchFile);
    fillForm(criteria_);
    showResults();
    adjustSize();
    // Width is at least 520 pixels; the height stays as adjustSize computed it.
    resize(std::max(width(), 520), height());
    // Placement runs after sizing because it centres using the final size.
    placeSearchWindow(this, app_.settings().findFilePos);
    // The pattern is what one types first.
    pattern_->setFocus();
    app_.registerWindow(this);
}

CFindFileFrame::~CFindFileFrame() {
    // Unregistered first, so the application sends no message to a window that is half destroyed.
    app_.unregisterWindow(this);
    // The list goes before the results it shows.
    delete pane_;
}

VolumeLookup CFindFileFrame::volumeLookup() {
    Catalog* catalog = &app_.catalog();
    // Captures the catalog's address, so the lookup follows later catalog changes. A volume that
    // findVolume cannot find (position 0) yields null.
    return [catalog](uint32_t id) -> const VolumeRecord* {
        const int32_t position = catalog->findVolume(int32_t(id));
        return position ? &catalog->descriptor(position).record : nullptr;
    };
}

QWidget* CFindFileFrame::buildNamePage() {
    QWidget* page =
        buildNamePlacePage(this, {mode_, pattern_, ignoreCase_, category_, volume_, inSelection_});
    // Every change of category refills the volume list; fillCategoryList blocks this signal during
    // its own refill and fillCategories calls fillVolumes itself.
    connect(category_, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this] { fillVolumes(); });
    tabs_->addTab(page, QStringLiteral("Nom et emplacement"));
    return page;
}

QWidget* CFindFileFrame::buildAdvancedPage() {
    auto* page = new QWidget(this);
    auto* grid = new QGridLayout(page);
    type_->setObjectName(QStringLiteral("type"));
    // The type code is at most four characters, matching the four-byte typeCode that fillForm
    // reads.
    type_->setMaxLength(4);
    grid->addWidget(new QLabel(QStringLiteral("Type :"), page), 0, 0);
    grid->addWidget(type_, 0, 1);
    grid->addWidget(filesOnly_, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Taille (en Ko) comprise entre :"), page), 1, 0);
    grid->addWidget(sizeMin_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("et :"), page), 1, 2);
    grid->addWidget(sizeMax_, 1, 3);
    const char* const dateLabels[] = {"Date de modification depuis le :", "jusqu'au :",
                                      "Date de création depuis le :", "jusqu'au :"};
    for (int i = 0; i < 4; ++i) {
        // Row 2 + i/2 and column (i%2)·2: the two modification dates share row 2, in columns 0–1
        // and 2–3, and the creation dates share row 3 in the same columns.
        grid->addWidget(new QLabel(QString::fromUtf8(dateLabels[i]), page), 2 + i / 2, (i % 2) * 2);
        dates_[size_t(i)]->setPlaceholderText(QStringLiteral("jj/mm/aa"));
        grid->addWidget(dates_[size_t(i)], 2 + i / 2, (i % 2) * 2 + 1);
    }
    filesOnly_->setObjectName(QStringLiteral("filesOnly"));
    sizeMin_->setObjectName(QStringLiteral("sizeMin"));
    sizeMax_->setObjectName(QStringLiteral("sizeMax"));
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* buildCommentPage(QWidget* parent, QPlainTextEdit* comment) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Les commentaires contiennent :"), page));
    comment->setObjectName(QStringLiteral("comment"));
    // Tab moves focus out of the comment rather than inserting a tab character.
    comment->setTabChangesFocus(true);
    layout->addWidget(comment, 1);
    return page;
}

QWidget* buildMarksPage(QWidget* parent, CMarkCheckList*& marks) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    // The list is handed back through `marks` because the caller stores it in its own member.
    CMarkCheckList* list = marks = new CMarkCheckList(page);
    list->setObjectName(QStringLiteral("marks"));
    // A click on a box flips it between ticked and clear; there is no third state from this page.
    list->boxClicked = [list](int row) {
        list->setState(
            row, list->state(row) == CheckState::Checked ? CheckState::Clear : CheckState::Checked);
    };
    layout->addWidget(list);
    return page;
}

void showAdvancedTabs(QTabWidget* tabs, const std::vector<std::pair<QWidget*, QString>>& advanced,
                      bool simple) {
    if (simple) {
        while (tabs->count() > 1) tabs->removeTab(1);
        tabs->setCurrentIndex(0);
        return;
    }
    // Already in advanced mode, so the pages are not added a second time.
    if (tabs->count() > 1) return;
    for (const auto& [page, title] : advanced) tabs->addTab(page, title);
}

void showAdvancedTabs(QTabWidget* tabs, QWidget* const (&pages)[4], bool simple) {
    showAdvancedTabs(tabs,
                     {{pages[1], QStringLiteral("Avancé")},
                      {pages[2], QStringLiteral("Commentaires")},
                      {pages[3], QStringLiteral("Marques")}},
                     simple);
}

void fillCategoryList(QComboBox* list, const Catalog& catalog) {
    // Only a real category (index 2 or more) is remembered by its path; the two fixed entries are
    // remembered by index.
    const QString chosen = list->currentIndex() >= 2 ? list->currentData().toString() : QString();
    const int entry = std::min(list->currentIndex(), 1);
    // The signal is blocked so that clearing and refilling does not trigger a volume refill for
    // each intermediate index.
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItem(qt(kAllCategoriesText), QString());
    list->addItem(QStringLiteral("*** Volumes sans catégorie"),
                  QString::fromStdString(catalog.root().string()));
    std::vector<fs::path> categories(catalog.categories().begin(), catalog.categories().end());
    std::sort(categories.begin(), categories.end());
    for (const fs::path& c : categories)
        list->addItem(QString::fromStdString(c.lexically_relative(catalog.root()).string()),
                      QString::fromStdString(c.string()));
    const int found = chosen.isEmpty() ? -1 : list->findData(chosen);
    // Example: if the chosen category was removed, findData fails and entry = min(index, 1) = 1,
    // so the list falls back to "*** Volumes sans catégorie"; an empty list (index -1) falls back
    // to 0.
    list->setCurrentIndex(found >= 2 ? found : std::max(entry, 0));
}

QWidget* CFindFileFrame::buildCommentPage() {
    return orvanex::buildCommentPage(this, comment_);
}

QWidget* CFindFileFrame::buildMarksPage() {
    return orvanex::buildMarksPage(this, marks_);
}

void CFindFileFrame::setSimpleMode(bool simple) {
    showAdvancedTabs(tabs_, pages_, simple);
}

void CFindFileFrame::fillCategories() {
    fillCategoryList(category_, app_.catalog());
    fillVolumes();
}

void CFindFileFrame::fillVolumes() {
    fillVolumeList(volume_, category_, app_.catalog());
}

void CFindFileFrame::fillMarks() {
    refillMarkList(marks_, app_.marks());
}

void CFindFileFrame::fillForm(const FileSearchCriteria& c) {
    pattern_->setText(stored(c.namePattern.view()));
    // An out-of-range stored mode falls back to "contient".
    mode_->setCurrentIndex(c.nameMode < kNameMatchModeCount ? c.nameMode : 0);
    ignoreCase_->setChecked(c.ignoreCase != 0);
    filesOnly_->setChecked(c.filesOnly != 0);
    std::string type;
    // Zero bytes in the stored type code are skipped, so a code shorter than four characters shows
    // without padding.
    for (uint8_t b : c.typeCode)
        if (b) type.push_back(char(b));
    type_->setText(stored(type));
    sizeMin_->setText(formNumberText(c.sizeMinKB));
    sizeMax_->setText(formNumberText(c.sizeMaxKB));
    dates_[0]->setText(formDayText(c.modifiedFrom));
    dates_[1]->setText(formDayText(c.modifiedTo));
    dates_[2]->setText(formDayText(c.createdFrom));
    dates_[3]->setText(formDayText(c.createdTo));
    // No comment criterion leaves the page empty.
    comment_->setPlainText(c.commentText ? stored(*c.commentText) : QString());
    tickMarks(marks_, c.markIds);
    // The category entry whose text the criteria hold, the first when none does.
    category_->setCurrentIndex(categoryEntryOf(c.categoryPath, category_, app_.catalog()));
    fillVolumes();
    // The saved volume is looked up after the refill for the restored category; an id that is no
    // longer listed selects "*** Tous les volumes".
    if (c.volumeId) volume_->setCurrentIndex(std::max(0, volume_->findData(c.volumeId)));
    simple_->setChecked(c.simpleMode != 0);
    advanced_->setChecked(c.simpleMode == 0);
    // Called directly because the toggled signal does not fire when the radio already has this
    // state.
    setSimpleMode(c.simpleMode != 0);
}

FileSearchForm CFindFileFrame::readForm() const {
    FileSearchForm f;
    f.simpleMode = simple_->isChecked();
    f.nameMode = uint8_t(std::max(0, mode_->currentIndex()));
    f.ignoreCase = ignoreCase_->isChecked();
    f.filesOnly = filesOnly_->isChecked();
    f.pattern = pattern_->text().toStdString();
    f.type = type_->text().toStdString();
    f.sizeMin = sizeMin_->text().toStdString();
    f.sizeMax = sizeMax_->text().toStdString();
    f.modifiedFrom = dates_[0]->text().toStdString();
    f.modifiedTo = dates_[1]->text().toStdString();
    f.createdFrom = dates_[2]->text().toStdString();
    f.createdTo = dates_[3]->text().toStdString();
    f.comment = comment_->toPlainText().toStdString();
    f.tickedMarks = tickedMarks(marks_);
    // The selection applies only when it is ticked, still enabled and a browser selection is
    // known, so a stale tick cannot restrict the search.
    if (inSelection_->isChecked() && inSelection_->isEnabled() && selection_) {
        f.inSelection = true;
        f.selectionVolumeId = selection_->volumeId;
        f.selectionItemKey = selection_->itemKey;
    }
    f.volumeId = volume_->currentData().toUInt();
    // An empty category list gives entry 0 and not -1.
    f.categoryEntry = std::max(0, category_->currentIndex());
    f.categoryPath = category_->currentData().toString().toStdString();
    return f;
}

std::string CFindFileFrame::categoryEntryText() const {
    return orvanex::categoryEntryText(category_, app_.catalog());
}

void CFindFileFrame::refreshSelection() {
    // Without a browserSelection hook there is never a selection, and the checkbox is disabled.
    selection_ = browserSelection ? browserSelection() : std::nullopt;
    inSelection_->setText(selection_ ? selection_->name : QString());
    inSelection_->setEnabled(selection_.has_value());
    // Unticked as well, so a later selection does not silently narrow the next search.
    if (!selection_) inSelection_->setChecked(false);
}

void CFindFileFrame::search() {
    // Refreshed first so that readForm sees what the browser shows now.
    refreshSelection();
    FileSearchCriteria c = criteriaFromForm(readForm(), int64_t(std::time(nullptr)));
    // The criteria are saved before the run, so they are kept even if the search is stopped.
    app_.settings().searchFile = toSettings(c);

    // The worker fills a list of its own: the window's list stays readable by the view
    // while the box is up.
    ItemResultList found;
    FileSearchJob job(app_.catalog(), &app_.marks(), c, app_.settings().masked != 0);
    app_.searchStarted();
    {
        // Scoped so that the box is closed and destroyed before any message box appears.
        CSearchProgressBox box(this);
        box.run(job, found, searchRunning);
    }
    if (job.limitReached())
        QMessageBox::information(this, qt(kFileSearchCaption), qt(kTooManyFoundMessage));

    // The stored criteria say what the two lists show.
    c.volumeId = volume_->currentData().toUInt();
    c.categoryPath = categoryEntryText();
    criteria_ = c;
    app_.settings().searchFile = toSettings(criteria_);

    // The user's sort column and direction carry over to the new results; with no column chosen
    // yet, they are sorted by name.
    const int column = results_.sortColumn() < 0 ? kColumnName : results_.sortColumn();
    const bool ascending = results_.ascending();
    // The swap and the sort happen inside change(), so the view is told about the whole
    // replacement at once.
    pane_->listControl()->change([&] {
        results_ = std::move(found);
        results_.sortBy(column, ascending, volumeLookup());
    });
    // true makes the window grow even when nothing was found, so the empty list and its status
    // show.
    showResults(true);
    app_.searchEnded();
}

void CFindFileFrame::showResults(bool searched) {
    pane_->reload();
    const bool any = results_.size() != 0;
    for (int id : {cmd::kPrintResult, cmd::kExportResult, cmd::kSaveSearch})
        if (QAction* a = command(id)) a->setEnabled(any);
    // The window grows once in its life: not for an empty list before any search, and never again
    // after it has grown.
    if ((results_.size() == 0 && !searched) || grown_) return;
    grown_ = true;
    growForResultList(this, pane_);
}

void CFindFileFrame::initialise() {
    // Mode, case, volume and simple/advanced mode are not cleared here; setting category 0 below
    // refills the volumes through the signal.
    for (QLineEdit* edit : {pattern_, type_, sizeMin_, sizeMax_}) edit->clear();
    for (QLineEdit* edit : dates_) edit->clear();
    comment_->clear();
    filesOnly_->setChecked(false);
    category_->setCurrentIndex(0);
    // The kept criteria lose their marks as well, so a later fillForm from them does not tick the
    // marks again.
    criteria_.markIds.reset();
    for (int row = 0; row < marks_->count(); ++row) marks_->setState(row, CheckState::Clear);
    // Cleared inside change() so the view never reads rows that are gone.
    pane_->listControl()->change([this] { results_.clear(); });
    pane_->reload();
    pane_->statusLabel()->clear();
    for (int id : {cmd::kPrintResult, cmd::kExportResult, cmd::kSaveSearch})
        if (QAction* a = command(id)) a->setEnabled(false);
}

QAction* CFindFileFrame::command(int id) const {
    const auto it = commands_.find(id);
    return it == commands_.end() ? nullptr : it->second;
}

QString CFindFileFrame::askFile(bool save, const QString& title, const QString& name,
                                const QString& filter) {
    return askSearchFile(this, chooseFile, save, title, name, filter);
}

void CFindFileFrame::run(int id) {
    switch (id) {
        case cmd::kPrintResult:
            // Print, export and save do nothing on an empty list, even when called directly and
            // not from a disabled menu entry.
            if (results_.size() != 0) printFoundItems(app_, results_, this, choosePrinter);
            return;
        case cmd::kExportResult: {
            if (results_.size() == 0) return;
            const QString file = askFile(true, QStringLiteral("Exporter"), qt(kExportFileName),
                                         QStringLiteral("Fichiers texte (*.txt)"));
            // An empty path (dialog cancelled) writes nothing.
            if (!file.isEmpty()) exportResults(file.toStdString());
            return;
        }
        case cmd::kSaveSearch: {
            if (results_.size() == 0) return;
            const QString file =
                askFile(true, QStringLiteral("Enregistrer la recherche"), qt(kSavedFileSearchName),
                        qtFilter(kSavedFileSearchFilter));
            if (!file.isEmpty()) saveSearch(file.toStdString());
            return;
        }
        case cmd::kLoadSearch: {
            const QString file =
                askFile(false, QStringLiteral("Charger une recherche"), qt(kSavedFileSearchName),
                        qtFilter(kSavedFileSearchFilter));
            if (!file.isEmpty()) loadSearch(file.toStdString());
            return;
        }
        case cmd::kCloseResult: close(); return;
        default: return;
    }
}

bool CFindFileFrame::exportResults(const fs::path& file) {
    std::string why;
    // On failure, why holds the reason, which is added under the path in the error message.
    if (writeExport(file, results_, volumeLookup(), false, &why)) return true;
    app_.prompt().error(kFileSearchCaption,
                        "Impossible d'écrire le fichier :\n" + file.string() + "\n" + why);
    return false;
}

bool CFindFileFrame::saveSearch(const fs::path& file) {
    std::string why;
    // Saves criteria_, the criteria of the last search or load, and not what the form shows now,
    // so the file describes the listed results.
    if (saveSavedFileSearch(file, criteria_, results_.items(), &why)) return true;
    app_.prompt().error(kFileSearchCaption,
                        "Impossible d'enregistrer la recherche :\n" + file.string() + "\n" + why);
    return false;
}

bool CFindFileFrame::loadSearch(const fs::path& file) {
    SavedSearchLoad load = loadSavedFileSearch(file);
    if (load.status != SavedSearchStatus::Ok) {
        // The file is checked whole first: nothing of a damaged one is taken.
        app_.prompt().error(kFileSearchCaption,
                            (load.status == SavedSearchStatus::Damaged
                                 ? "Ce fichier de recherche est endommagé ; rien n'a été chargé :\n"
                                 : "Impossible de lire ce fichier de recherche :\n") +
                                file.string());
        return false;
    }
    // The loaded criteria also become the settings' last search.
    criteria_ = load.search.criteria;
    app_.settings().searchFile = toSettings(criteria_);
    fillForm(criteria_);
    const int column = results_.sortColumn() < 0 ? kColumnName : results_.sortColumn();
    const bool ascending = results_.ascending();
    pane_->listControl()->change([&] {
        results_.clear();
        // The loaded items replace the list and are then sorted with the current column and
        // direction, as after a search.
        for (const FoundItem& item : load.search.results) results_.append(item);
        results_.sortBy(column, ascending, volumeLookup());
    });
    // Called without searched, so a loaded empty list does not grow the window.
    showResults();
    return true;
}

void CFindFileFrame::receive(const AppMessage& message) {
    switch (message.id) {
        // The two lists follow the catalog's categories and volumes.
        case kCategoryAdded:
        case kCategoryRemoved:
        case kCategoryRenamed:
        case kVolumeAdded:
        case kVolumeRemoved:
        case kVolumeMoved:
        // fillCategories also refills the volumes, which covers the volume messages.
        case kVolumeRenamed: fillCategories(); break;
        case kCatalogReloaded:
            fillCategories();
            fillMarks();
            // Reloaded so that rows show the reloaded catalog's volume names through the lookup.
            pane_->reload();
            break;
        case kMarkAdded:
        case kMarkDeleted:
        case kMarkRenamed:
        // Mark changes keep the ticks by id through refillMarkList.
        case kMarkMoved: fillMarks(); break;
        default: break;
    }
}

void CFindFileFrame::changeEvent(QEvent* event) {
    // The form offers the element the browser shows now.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) refreshSelection();
    QMainWindow::changeEvent(event);
}

void CFindFileFrame::closeEvent(QCloseEvent* event) {
    // The normal geometry is stored, so a maximised or minimised window keeps its restored
    // position.
    const QRect g = normalGeometry();
    // Right and bottom are stored exclusive: a 500-pixel-wide window at x 100 has right() = 599
    // and is stored as 600. placeSearchWindow reads only left and top back.
    app_.settings().findFilePos = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
    QMainWindow::closeEvent(event);
}

}  // namespace orvanex
