/*
 * Runs the print commands of the windows: a settings dialog for the catalog print, a modeless
 * progress box that watches the print job, and the functions that build each job. Each command
 * settles its PrintSettings, either from the dialog or from the stored print options, and hands a
 * body to printWith. printWith asks for a printer, disables the calling window, runs the body on a
 * PrintJob that reports to a CPrintProgress, finishes the job and enables the window again. The
 * box pumps events at each page, so its "Annuler" and the other windows keep answering while pages
 * are made. It reaches the job through a pointer that is set only while the job exists.
 */
#include "output/ui/print_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/application.h"
#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "output/print/print_documents.h"
#include "picture_windows/picture_library.h"
#include "picture_windows/picture_list.h"
#include "search/file_search_criteria.h"

namespace orvanex {

namespace fs = std::filesystem;

// Empty unless set; when set, it is called each time documentBegun actually shows the box, not for
// documents begun after a cancel.
std::function<void(CPrintProgress&)> printProgressOpened;

namespace {

// Passes the length explicitly, so the view needs no terminating zero.
QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Pairs a checkbox label with the PrintSettings member it stands for; showSettings and store walk
// this table and fields_ with the same index.
struct FieldBox {
    const char* text;
    uint8_t PrintSettings::*field;
};
// The order here is the order of the checkboxes in fields_; changing it moves label and member
// together, so the two stay matched.
constexpr FieldBox kFields[5] = {
    {" Taille", &PrintSettings::fieldSize},
    {" Version", &PrintSettings::fieldVersion},
    {" Date de Création", &PrintSettings::fieldCreated},
    {" Date de Modif.", &PrintSettings::fieldModified},
    {" Type", &PrintSettings::fieldType},
};
// Same pairing as FieldBox, for the kind checkboxes kept in kinds_.
struct KindBox {
    const char* text;
    uint8_t PrintSettings::*kind;
};
constexpr KindBox kKinds[4] = {
    {"Applications", &PrintSettings::withApplications},
    {"Archives", &PrintSettings::withArchives},
    {"Autres fichiers", &PrintSettings::withDocuments},
    {"Dossiers", &PrintSettings::withFolders},
};

// The system's printer dialog: no selection, no page range; copies and collation are the
// printer's own. Printing to a PDF file stays offered, since a desktop without a printer
// prints nowhere else.
bool askPrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
}

// A PDF output is named after its file, with a "PDF " prefix, since it has no printer name; this
// text is given to the job.
std::string printerName(const QPrinter& printer) {
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return "PDF " + printer.outputFileName().toStdString();
    return printer.printerName().toStdString();
}

// The printer chosen, the window disabled, the documents printed behind the progress box,
// the window enabled and brought to the top again.
void printWith(QWidget* window, const PrinterChooser& choose,
               const std::function<void(PrintJob&)>& body) {
    QPrinter printer(QPrinter::HighResolution);
    // An empty chooser falls back to the system dialog; a refusal returns before the window is
    // disabled, so nothing changes.
    if (!(choose ? choose(printer, window) : askPrinter(printer, window))) return;
    // Its own window, so that disabling the one that printed leaves "Annuler" usable.
    CPrintProgress box;
    if (window) window->setEnabled(false);
    {
        // The job lives in this inner scope, so it is destroyed before the box hides.
        PrintJob job(printer, printerName(printer), &box);
        box.setJob(&job);
        body(job);
        job.finish();
        // Cleared before the job goes out of scope, so a late "Annuler" finds no job rather than a
        // destroyed one.
        box.setJob(nullptr);
    }
    // Hidden here as well, since documentEnded may not have run, for instance if no document was
    // begun.
    box.hide();
    if (window) {
        window->setEnabled(true);
        window->raise();
        window->activateWindow();
    }
}

}  // namespace

// ---- "Impression du catalogue" --------------------------------------------------------------

CPrintCatalogDialog::CPrintCatalogDialog(Application& app, const ExportSelection& selection,
                                         QWidget* parent)
    : QDialog(parent),
      app_(app),
      selection_(selection),
      settings_(exportSettingsFrom(app.settings().printOptions)),
      modes_(new QButtonGroup(this)),
      categories_(new QComboBox(this)),
      noSubLevels_(new QCheckBox(QStringLiteral("Ne pas imprimer les sous-dossiers"), this)) {
    setWindowTitle(QStringLiteral("Impression du catalogue"));
    auto* layout = new QVBoxLayout(this);

    auto* what = new QGroupBox(QStringLiteral("Imprimer"), this);
    auto* whatGrid = new QGridLayout(what);
    // The index is the button id, and store saves that id as the mode, compared against
    // PrintSettings::kCategory, kVolume and kFolder; the order must match those values.
    const QString texts[4] = {
        QStringLiteral("La liste des volumes"),
        QStringLiteral("Le contenu des volumes de :"),
        QStringLiteral("Le contenu du volume :"),
        QStringLiteral("Le contenu du dossier : "),
    };
    for (int i = 0; i < 4; ++i) {
        modeButtons_[size_t(i)] = new QRadioButton(texts[i], what);
        modeButtons_[size_t(i)]->setObjectName(QStringLiteral("mode%1").arg(i));
        modes_->addButton(modeButtons_[size_t(i)], i);
        whatGrid->addWidget(modeButtons_[size_t(i)], i, 0);
    }
    // The category list of the searches and the export.
    categories_->setObjectName(QStringLiteral("category"));
    const fs::path& root = app_.catalog().root();
    // Entries 0 and 1 both carry the root path as data. They are told apart only by index, in
    // showSettings and in store.
    categories_->addItem(qt(kAllCategoriesText), QString::fromStdString(root.string()));
    categories_->addItem(QStringLiteral("*** Volumes sans catégorie"),
                         QString::fromStdString(root.string()));
    std::vector<fs::path> categories(app_.catalog().categories().begin(),
                                     app_.catalog().categories().end());
    std::sort(categories.begin(), categories.end());
    // Shown relative to the root; the data keeps the full path, which is what store saves.
    for (const fs::path& c : categories)
        categories_->addItem(QString::fromStdString(c.lexically_relative(root).string()),
                             QString::fromStdString(c.string()));
    whatGrid->addWidget(categories_, 1, 1);
    auto* volumeName = new QLabel(selection_.volumeName, what);
    volumeName->setObjectName(QStringLiteral("volumeName"));
    whatGrid->addWidget(volumeName, 2, 1);
    auto* folderName = new QLabel(selection_.folderName, what);
    folderName->setObjectName(QStringLiteral("folderName"));
    whatGrid->addWidget(folderName, 3, 1);
    // A volume needs a non-zero volumeId. The folder mode also needs folderKey >= 0. showSettings
    // checks these enabled states.
    modeButtons_[2]->setEnabled(selection_.volumeId != 0);
    modeButtons_[3]->setEnabled(selection_.volumeId != 0 && selection_.folderKey >= 0);
    // Choosing a category implies the "Le contenu des volumes de :" mode.
    connect(categories_, QOverload<int>::of(&QComboBox::activated), this,
            [this] { modeButtons_[1]->setChecked(true); });
    layout->addWidget(what);

    auto* kinds = new QGroupBox(QStringLiteral("Choix des types de fichiers"), this);
    auto* kindRow = new QHBoxLayout(kinds);
    for (size_t i = 0; i < 4; ++i) {
        kinds_[i] = new QCheckBox(QString::fromUtf8(kKinds[i].text), kinds);
        kinds_[i]->setObjectName(QStringLiteral("kind%1").arg(i));
        kindRow->addWidget(kinds_[i]);
    }
    layout->addWidget(kinds);

    auto* fields =
        new QGroupBox(QStringLiteral("Imprimer les champs (après le nom de l'élément)"), this);
    auto* fieldGrid = new QGridLayout(fields);
    for (size_t i = 0; i < 5; ++i) {
        fields_[i] = new QCheckBox(QString::fromUtf8(kFields[i].text), fields);
        fields_[i]->setObjectName(QStringLiteral("field%1").arg(i));
        fields_[i]->setMinimumWidth(110);
        // Three rows per column: fields 0-2 go in column 0 and 3-4 in column 1. For example, i = 4
        // gives row 1, column 1.
        fieldGrid->addWidget(fields_[i], int(i % 3), int(i / 3));
    }
    layout->addWidget(fields);
    noSubLevels_->setObjectName(QStringLiteral("noSubLevels"));
    layout->addWidget(noSubLevels_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Imprimer"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("print"));
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // store runs before accept, so settings() already holds the controls' values when exec
    // returns.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        store();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Called last, because showSettings reads the enabled states set above.
    showSettings(settings_);
}

void CPrintCatalogDialog::showSettings(const PrintSettings& s) {
    // A mode outside 0-3 is clamped. A mode whose button is disabled falls back to the volume
    // list; for example, a stored folder mode with no folder chosen shows mode 0.
    int mode = std::clamp(s.mode, 0, 3);
    if (!modeButtons_[size_t(mode)]->isEnabled()) mode = 0;
    modeButtons_[size_t(mode)]->setChecked(true);
    for (size_t i = 0; i < 4; ++i) kinds_[i]->setChecked(s.*kKinds[i].kind != 0);
    for (size_t i = 0; i < 5; ++i) fields_[i]->setChecked(s.*kFields[i].field != 0);
    noSubLevels_->setChecked(s.noSubLevels != 0);
    int entry = 0;
    const QString stored = QString::fromStdString(fromStoredText(s.categoryPath));
    // The "without category" entry is chosen only when the flag is set and the stored path is the
    // root, the data of entry 1.
    if (s.withoutCategory && stored == categories_->itemData(1).toString()) {
        entry = 1;
    } else if (!stored.isEmpty()) {
        const int found = categories_->findData(stored);
        // A path no longer in the list (findData gives -1) becomes entry 0, all categories.
        entry = found == 1 ? 0 : std::max(found, 0);
    }
    categories_->setCurrentIndex(entry);
}

void CPrintCatalogDialog::store() {
    // The volume, level, path and level-marker fields are never printed: stored as 0.
    PrintSettings s;
    // Each checkbox is stored as 1 or 0 through the table's member pointers.
    for (size_t i = 0; i < 4; ++i) s.*kKinds[i].kind = kinds_[i]->isChecked();
    for (size_t i = 0; i < 5; ++i) s.*kFields[i].field = fields_[i]->isChecked();
    s.noSubLevels = noSubLevels_->isChecked();
    // checkedId is -1 when no button is checked, which is stored as 0.
    s.mode = std::max(modes_->checkedId(), 0);
    switch (s.mode) {
        case PrintSettings::kCategory:
            s.categoryPath = toStoredText(categories_->currentData().toString().toStdString());
            // Index, not data, decides this, since entries 0 and 1 share the root path.
            s.withoutCategory = categories_->currentIndex() == 1;
            break;
        // The selection is copied only for the modes that use it; the other fields keep
        // PrintSettings' defaults.
        case PrintSettings::kVolume: s.volumeId = selection_.volumeId; break;
        case PrintSettings::kFolder:
            s.volumeId = selection_.volumeId;
            s.folderKey = selection_.folderKey;
            s.folderLevel = selection_.folderLevel;
            break;
        default: break;
    }
    settings_ = s;
    // Written to the application settings only here, that is, only when "Imprimer" is pressed.
    app_.settings().printOptions = toOutputSettings(s);
}

// ---- "Impression en cours" -----------------------------------------------------------------

CPrintProgress::CPrintProgress(QWidget* parent)
    : QDialog(parent),
      printer_(new QLabel(this)),
      document_(new QLabel(this)),
      page_(new QLabel(QStringLiteral("0"), this)),
      cancel_(new QPushButton(QStringLiteral("Annuler"), this)) {
    setObjectName(QStringLiteral("printProgress"));
    setWindowTitle(QStringLiteral("Impression en cours"));
    // Modeless, so printWith can disable the calling window while "Annuler" stays usable.
    setModal(false);
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Impression en cours..."), this), 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("Périphérique :"), this), 1, 0);
    layout->addWidget(printer_, 1, 1);
    layout->addWidget(new QLabel(QStringLiteral("Document :"), this), 2, 0);
    layout->addWidget(document_, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("Nombre de pages :"), this), 3, 0);
    layout->addWidget(page_, 3, 1);
    cancel_->setObjectName(QStringLiteral("cancel"));
    layout->addWidget(cancel_, 4, 0, 1, 2, Qt::AlignCenter);
    printer_->setObjectName(QStringLiteral("printer"));
    document_->setObjectName(QStringLiteral("document"));
    page_->setObjectName(QStringLiteral("page"));
    // Once the job is cancelled, documentBegun no longer shows the box for the run's later
    // documents.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (job_) job_->cancel();
        hide();
    });
}

void CPrintProgress::documentBegun(const std::string& printer, const std::string& document) {
    printer_->setText(qt(printer));
    document_->setText(qt(document));
    page_->setText(QStringLiteral("0"));
    // Each document of a run shows the box again, unless the run was cancelled.
    if (job_ && job_->cancelled()) return;
    show();
    // Lets a watcher act on the box as soon as it is visible, for example by pressing "Annuler".
    if (printProgressOpened) printProgressOpened(*this);
}

void CPrintProgress::pageBegun(int page) {
    page_->setText(QString::number(page));
    emit pageShown(page);
    // Called once per page, and it is where a click on "Annuler" gets handled during printing.
    pump();
}

void CPrintProgress::documentEnded() {
    hide();
}

void CPrintProgress::pump() {
    // Runs every pending event, including other windows' handlers, so code that runs during
    // printing must not rely on state held across pages.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// ---- The commands --------------------------------------------------------------------------

void runPrintCatalogCommand(Application& app, const ExportSelection& selection, QWidget* window,
                            const PrinterChooser& choose) {
    CPrintCatalogDialog dialog(app, selection, window);
    if (dialog.exec() != QDialog::Accepted) return;
    // A copy taken before printing, so the body uses these values even if the dialog object goes
    // away.
    const PrintSettings settings = dialog.settings();
    printWith(window, choose, [&](PrintJob& job) { PrintCatalog(job, app.catalog(), settings); });
}

void printFoundItems(Application& app, const ItemResultList& list, QWidget* window,
                     const PrinterChooser& choose) {
    // The result windows print their own columns; the print settings are left as they were.
    PrintSettings s = exportSettingsFrom(app.settings().printOptions);
    // Changed on a local copy: these four columns are forced on, and the stored print options stay
    // as they were.
    s.fieldSize = s.fieldModified = s.fieldType = s.fieldVolume = 1;
    s.fieldVersion = s.fieldCreated = s.fieldLevel = s.fieldPath = 0;
    printWith(window, choose, [&](PrintJob& job) {
        PrintFoundItems(job, list, catalogVolumeLookup(app.catalog()), s);
    });
}

void printVolumeResults(Application& app, const VolumeResultList& list, QWidget* window,
                        const PrinterChooser& choose) {
    // Used unchanged, as the settings stand.
    const PrintSettings s = exportSettingsFrom(app.settings().printOptions);
    printWith(window, choose, [&](PrintJob& job) {
        PrintVolumeResults(job, list, catalogVolumeLookup(app.catalog()), s);
    });
}

void printPictureList(Application& app, const PictureList& list, std::vector<uint8_t> selectionBits,
                      bool selectionOnly, bool fromSearch, QWidget* window,
                      const PrinterChooser& choose) {
    const PrintSettings s = exportSettingsFrom(app.settings().printOptions);
    std::vector<FoundPicture> pictures;
    pictures.reserve(list.pictures.size());
    // Reduced to (volume, item key) pairs before printing starts. This copy stays fixed while
    // pumped events rebuild the grid's own list; selectionBits is likewise a copy, taken by value.
    for (const GridPicture& p : list.pictures) pictures.push_back({uint32_t(p.volume), p.itemKey});
    printWith(window, choose, [&](PrintJob& job) {
        PrintImageList(job, app.catalog(), app.thumbnails(), pictures, selectionBits, selectionOnly,
                       fromSearch, s);
    });
}

void printLibrary(const PictureLibrary& library, const std::string& title, QWidget* window,
                  const PrinterChooser& choose) {
    // Returns nothing for a missing entry or one without pixels, so such entries take no cell. The
    // record is moved out of the local entry, which is discarded afterwards.
    const PictureReaderAt read = [&library](int32_t position) -> std::optional<PrintPicture> {
        auto entry = library.readEntry(position);
        if (!entry || !entry->hasPixels()) return std::nullopt;
        return PrintPicture{std::move(entry->record), std::string(entry->descriptor.name.view()),
                            entry->descriptor.typeCode(), entry->descriptor.size};
    };
    printWith(window, choose, [&](PrintJob& job) {
        PrintLibraryPictures(job, title, library.count(), read, {}, false);
    });
}

}  // namespace orvanex
