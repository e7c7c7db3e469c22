/*
 * Imports a catalog folder into the open catalog. runImportCommand() chooses the folder and
 * surveys it with an ImportWork, a separate Catalog loaded from the same folder. Depending on the
 * survey it then shows the configuration sheet for the names of the marks, types and groups, and
 * merges a marks file. CImportProgressDialog::run() performs the import on a worker thread while
 * the dialog's 100 ms timer polls the worker's reports. The two threads share three pieces of
 * state: the name and counters under progressMutex_, the question's ticket and answer under
 * askMutex_ with a condition variable, and the atomic stopFlag_. Finally the work is destroyed,
 * the marks are saved, the catalog is reloaded and importSummaryText() gives the closing message.
 */
#include "output/ui/import_dialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <thread>

#include "catalog/formatting.h"
#include "catalog/settings.h"
#include "catalog/text_codec.h"
#include "organisation/marks.h"
#include "pictures/thumbnail_store.h"
#include "platform/trash.h"

namespace fs = std::filesystem;

namespace orvanex {

namespace {

QString qt(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString caption() {
    return qt(std::string(kImportCaption));
}

// A name of the sheet becomes a mark's name: 31 bytes of stored text at most, refused as
// it is typed rather than cut afterwards.
class MarkNameValidator : public QValidator {
  public:
    using QValidator::QValidator;
    // Counts the bytes of the converted stored text, not the characters, so input whose conversion
    // would pass 31 bytes is refused as it is typed.
    State validate(QString& input, int&) const override {
        return toStoredText(input.toStdString()).size() <= 31 ? Acceptable : Invalid;
    }
};

// The field shows the stored name converted for display and is limited both to 31 characters and,
// through the validator, to 31 stored bytes.
QLineEdit* nameField(const std::string& stored, QWidget* parent) {
    auto* edit = new QLineEdit(qt(fromStoredText(stored)), parent);
    edit->setMaxLength(31);
    edit->setValidator(new MarkNameValidator(edit));
    return edit;
}

QLabel* wrapped(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setWordWrap(true);
    return label;
}

// Range 0–100; QProgressBar ignores a value outside this range and keeps the previous one.
QProgressBar* bar(QWidget* parent) {
    auto* b = new QProgressBar(parent);
    b->setRange(0, 100);
    b->setValue(0);
    return b;
}

QString count(int32_t n) {
    return qt(FormatInteger(n, kGroupDigits));
}

}  // namespace

// ---- The configuration sheet ---------------------------------------------------------------

CImportSheet::CImportSheet(const ImportNames& names, bool withTypesAndGroups, QWidget* parent)
    : QDialog(parent), given_(names), tabs_(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("Configuration de l'importation..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);

    auto* marks = new QWidget;
    marks->setObjectName(QStringLiteral("marks"));
    auto* m = new QVBoxLayout(marks);
    auto* group = new QGroupBox(QStringLiteral("Définition des marques de fichiers"), marks);
    auto* grid = new QGridLayout(group);
    // Eight mark fields in four rows; each mark takes a label column and a field column, hence the
    // factor 2. For example i = 5 is "Marque 6" at row 1, label in column 2, field in column 3.
    for (size_t i = 0; i < 8; ++i) {
        const int row = int(i % 4), column = int(i / 4) * 2;
        grid->addWidget(new QLabel(QStringLiteral("Marque %1 :").arg(i + 1), group), row, column);
        fields_[i] = nameField(names[i], group);
        grid->addWidget(fields_[i], row, column + 1);
    }
    m->addWidget(group);
    m->addWidget(
        wrapped("Utilisez les champs ci-dessus afin de saisir les intitulés des marques "
                "de fichiers définies dans les versions antérieures de Orvanex.",
                marks));
    m->addWidget(
        wrapped("Utilisez les champs du panneau 'Types et groupes' pour saisir les "
                "intitulés des types et groupes d'images des versions antérieures de "
                "Orvanex.",
                marks));
    m->addWidget(
        wrapped("Ces marques, types et groupes seront alors recréés dans la liste des "
                "marques Orvanex Images 4.",
                marks));
    m->addStretch(1);
    tabs_->addTab(marks, QStringLiteral("Marques"));

    // Without this tab, fields_ 8 to 35 stay null, and names() keeps the given names for them.
    if (withTypesAndGroups) {
        auto* types = new QWidget;
        types->setObjectName(QStringLiteral("types"));
        auto* t = new QVBoxLayout(types);
        auto* box =
            new QGroupBox(QStringLiteral("Définition des types et groupes d'images"), types);
        auto* columns = new QGridLayout(box);
        // Four columns of seven: the types 1-7, then the groups 11-17, 21-27 and 31-37.
        for (size_t i = 8; i < 36; ++i) {
            // i runs from 8 to 35, 28 fields. For i = 20: 12 / 7 = 1 gives the column, 12 % 7 = 5
            // the row, so the label is "Groupe 16"; column 0 holds "Type 1" to "Type 7".
            const size_t column = (i - 8) / 7, row = (i - 8) % 7;
            const QString title = column == 0
                                      ? QStringLiteral("Type %1 :").arg(row + 1)
                                      : QStringLiteral("Groupe %1%2 :").arg(column).arg(row + 1);
            columns->addWidget(new QLabel(title, box), int(row), int(column) * 2);
            fields_[i] = nameField(names[i], box);
            fields_[i]->setMinimumWidth(110);
            columns->addWidget(fields_[i], int(row), int(column) * 2 + 1);
        }
        t->addWidget(box);
        t->addStretch(1);
        tabs_->addTab(types, QStringLiteral("Types et groupes"));
    }

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Starts from the names given and replaces only the entries that have a field on the sheet.
ImportNames CImportSheet::names() const {
    ImportNames out = given_;
    for (size_t i = 0; i < out.size(); ++i)
        if (fields_[i]) out[i] = toStoredText(fields_[i]->text().toStdString());
    return out;
}

// ---- The progress window -------------------------------------------------------------------

// The worker's side: its reports are kept for the dialog's timer, and its question waits for
// the dialog's answer or for Stop, whichever comes first.
class CImportProgressDialog::Observer final : public ImportObserver {
  public:
    // Its methods are called on the worker's thread; they only write shared state under a lock or
    // post a call to the dialog's thread.
    explicit Observer(CImportProgressDialog& d) : d_(d) {}

    // A new volume starts its counters from zero; fresh_ tells the timer that there is something
    // to show.
    void volumeStarted(std::string_view name) override {
        std::lock_guard lock(d_.progressMutex_);
        d_.name_ = std::string(name);
        d_.counters_ = ImportCounters{};
        d_.fresh_ = true;
    }
    void progress(const ImportCounters& counters) override {
        std::lock_guard lock(d_.progressMutex_);
        d_.counters_ = counters;
        d_.fresh_ = true;
    }
    // The ticket marks the newest question, and answered_ is cleared before the call is posted to
    // the dialog's thread. wait() releases askMutex_ while waiting, so ask() can take it. After
    // Stop the function returns false, even when the box was answered.
    bool askReplace(const std::string& question) override {
        std::unique_lock lock(d_.askMutex_);
        const int ticket = ++d_.ticket_;
        d_.answered_ = false;
        QMetaObject::invokeMethod(
            &d_, [this, question, ticket] { d_.ask(question, ticket); }, Qt::QueuedConnection);
        // Stop wakes the wait too: the dialog's thread never waits for a worker that waits
        // for it.
        d_.askChanged_.wait(lock, [this] { return d_.answered_ || d_.stopFlag_.load() != 0; });
        return d_.answered_ && d_.answer_;
    }

  private:
    CImportProgressDialog& d_;
};

CImportProgressDialog::CImportProgressDialog(QWidget* parent)
    : QDialog(parent),
      volume_(new QLabel(this)),
      files_(new QLabel(QStringLiteral("0"), this)),
      folders_(new QLabel(QStringLiteral("0"), this)),
      pictures_(new QLabel(QStringLiteral("0"), this)),
      volumeBar_(bar(this)),
      picturesBar_(bar(this)),
      baseBar_(bar(this)),
      stop_(new QPushButton(QStringLiteral("Stop"), this)),
      timer_(new QTimer(this)) {
    setWindowTitle(QStringLiteral("Importation d'un catalogue"));
    setModal(true);
    auto* layout = new QGridLayout(this);
    int row = 0;
    auto line = [&](const char* title, QWidget* value) {
        layout->addWidget(new QLabel(QString::fromUtf8(title), this), row, 0);
        layout->addWidget(value, row++, 1);
    };
    volume_->setMinimumWidth(300);
    line("Volume :", volume_);
    line("Fichiers traités :", files_);
    line("Dossiers traités :", folders_);
    line("Images traitées :", pictures_);
    line("Analyse du volume :", volumeBar_);
    line("Analyse des images :", picturesBar_);
    line("Analyse de la base :", baseBar_);
    layout->addWidget(stop_, row, 0, 1, 2, Qt::AlignHCenter);
    // Stop, like Escape or closing the window, goes to the overridden reject().
    connect(stop_, &QPushButton::clicked, this, &CImportProgressDialog::reject);
    // The display is refreshed at most ten times a second, whatever the rate of the worker's
    // reports.
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &CImportProgressDialog::showProgress);
}

CImportProgressDialog::~CImportProgressDialog() = default;

// Order of events: the single-shot timer starts the worker on the dialog's thread after `delay`.
// exec() blocks until the worker's queued call runs done(Accepted), or until reject() runs once
// the worker has ended. Only then is the thread joined, so `report`, which the worker writes, is
// read after the join.
ImportReport CImportProgressDialog::run(CatalogImport& import, std::chrono::milliseconds delay) {
    ImportReport report;
    Observer observer(*this);
    std::thread worker;
    ended_ = false;
    // The worker starts once the dialog is up, after the pause that lets it be drawn.
    QTimer::singleShot(delay, this, [this, &import, &observer, &worker, &report] {
        worker = std::thread([this, &import, &observer, &report] {
            report = import.run(observer, stopFlag_);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    ended_ = true;
                    // After Stop the final counters are not shown; the dialog still closes through
                    // done(Accepted).
                    if (!stopFlag_.load()) showProgress();
                    done(QDialog::Accepted);
                },
                Qt::QueuedConnection);
        });
    });
    timer_->start();
    exec();
    timer_->stop();
    if (worker.joinable()) worker.join();
    // A question or a report still queued is for a run that is over.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
    return report;
}

// Sets the flag and wakes a waiting worker, answers No to an open question and disables Stop. The
// window closes only if the worker has already ended; otherwise the worker's own done(Accepted)
// closes it.
void CImportProgressDialog::reject() {
    stopFlag_.store(1);
    {
        // Taken so that a worker between its test and its wait cannot miss the wake-up.
        std::lock_guard lock(askMutex_);
    }
    askChanged_.notify_all();
    if (question_) question_->done(QMessageBox::No);
    stop_->setEnabled(false);
    if (ended_) QDialog::reject();
}

// Runs on the dialog's thread through the queued call. After Stop nothing is asked, since the
// worker has already returned.
void CImportProgressDialog::ask(const std::string& question, int ticket) {
    if (stopFlag_.load()) return;
    QMessageBox box(QMessageBox::Question, caption(), qt(question),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    question_ = &box;
    // Nested event loop; question_ lets reject() close the box while it is open.
    const bool yes = box.exec() == QMessageBox::Yes;
    question_ = nullptr;
    {
        std::lock_guard lock(askMutex_);
        // Only the answer to the newest question counts; Stop pressed while the box was open turns
        // a Yes into No.
        if (ticket == ticket_) {
            answer_ = yes && !stopFlag_.load();
            answered_ = true;
        }
    }
    askChanged_.notify_all();
}

// The shared values are copied under the lock and the widgets are updated after it is released;
// with nothing fresh the widgets are left as they are.
void CImportProgressDialog::showProgress() {
    // A stopped import's last reports are not shown.
    if (stopFlag_.load()) return;
    std::string name;
    ImportCounters c;
    {
        std::lock_guard lock(progressMutex_);
        if (!fresh_) return;
        fresh_ = false;
        name = name_;
        c = counters_;
    }
    const QString shown = qt(fromStoredText(displayCase(name)));
    volume_->setToolTip(shown);
    // The name is cut in the middle to the label's width, at least 300 pixels; the tooltip holds
    // the whole name.
    volume_->setText(
        volume_->fontMetrics().elidedText(shown, Qt::ElideMiddle, std::max(volume_->width(), 300)));
    files_->setText(count(c.files));
    folders_->setText(count(c.folders));
    pictures_->setText(count(c.pictures));
    volumeBar_->setValue(c.volumeBar);
    picturesBar_->setValue(c.picturesBar);
    baseBar_->setValue(c.baseBar);
}

// ---- The command ---------------------------------------------------------------------------

std::string importSummaryText(const ImportReport& report, bool marksUnread) {
    // Incomplete volumes count as imported and are also listed. toRefresh counts the volumes with
    // a file, of an earlier format, that have pictures.
    int imported = 0, toRefresh = 0;
    std::string skipped, refused, incomplete, stopped;
    auto line = [](const ImportedVolume& v) {
        std::string name = v.name.empty() ? v.source.filename().string()
                                          : fromStoredText(displayCase(v.name)) + " (" +
                                                v.source.filename().string() + ")";
        return "    " + name + "\n";
    };
    for (const ImportedVolume& v : report.volumes) {
        switch (v.status) {
            case ImportStatus::Imported: ++imported; break;
            case ImportStatus::Incomplete:
                ++imported;
                incomplete += line(v);
                break;
            case ImportStatus::Skipped: skipped += line(v); break;
            case ImportStatus::Refused: refused += line(v); break;
            case ImportStatus::Stopped: stopped += line(v); break;
        }
        // The earlier stores' layout is unknown: their pictures are listed, not drawn.
        if (!v.file.empty() && v.format != SourceFormat::Current && v.pictures > 0) ++toRefresh;
    }
    std::string text;
    // With no volume and the marks read, the text is empty and runImportCommand shows no summary.
    if (report.volumes.empty() && !marksUnread) return text;
    // Singular only for exactly 1; 0 gives "0 volumes importés.".
    text = imported == 1 ? "1 volume importé." : std::to_string(imported) + " volumes importés.";
    text += "\n";
    if (report.stopped) text += "\nL'importation a été arrêtée.\n";
    if (!stopped.empty()) text += "Volume en cours, non importé :\n" + stopped;
    if (!incomplete.empty())
        text +=
            "\nFichiers incomplets (la fin du fichier est illisible, le début a été "
            "importé) :\n" +
            incomplete;
    if (!skipped.empty()) text += "\nVolumes déjà présents, non remplacés :\n" + skipped;
    if (!refused.empty())
        text += "\nFichiers non importés (endommagés ou illisibles) :\n" + refused;
    if (toRefresh > 0)
        text += "\nLes vignettes des versions antérieures ne peuvent pas être reprises : " +
                std::string(toRefresh == 1 ? "le volume concerné garde"
                                           : "les " + std::to_string(toRefresh) +
                                                 " volumes concernés gardent") +
                " la liste de ses images. Choisissez \"Mise à jour du volume\" dans la fenêtre "
                "des images pour refaire les vignettes.\n";
    if (marksUnread)
        text += "\nLe fichier de marques n'a pas pu être lu : aucune marque n'a été reprise.\n";
    return text;
}

namespace {

// The folder chosen, empty when the chooser was cancelled.
fs::path chooseFolder(QWidget* parent) {
    // Directories only, in Qt's own dialog rather than the platform's.
    QFileDialog chooser(parent,
                        QStringLiteral("Choisissez le dossier contenant le catalogue à importer."));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    return fs::path(chooser.selectedFiles().front().toStdString());
}

// "Choix du fichier de marques...": empty when cancelled.
fs::path chooseMarksFile(const fs::path& folder, QWidget* parent) {
    // Opens in the chosen catalog folder and accepts only an existing file.
    QFileDialog chooser(parent, QStringLiteral("Choix du fichier de marques..."),
                        qt(folder.string()));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setNameFilter(QStringLiteral("Fichiers de marques (*.mark)"));
    chooser.setDefaultSuffix(QStringLiteral("mark"));
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    return fs::path(chooser.selectedFiles().front().toStdString());
}

// What the worker imports into: the open catalog as its folder holds it, away from the
// catalog object the windows read (adding a volume to that one would tell the windows from
// the worker's thread). The marks are the open ones: the worker only adds and removes their
// links, which tells no window.
struct ImportWork {
    // The declaration order is the construction order: prompt and trash must exist before catalog,
    // and catalog and thumbnails before import, which take them in the initializer list;
    // reordering these members would hand over objects not yet constructed.
    FixedAnswerPrompt prompt{false};
    DesktopTrash trash;  // a replaced volume goes where the windows' deletions go
    Catalog catalog;
    ThumbnailStores thumbnails;
    CatalogImport import;
    explicit ImportWork(Application& app)
        : catalog(prompt, trash), thumbnails(trash), import(catalog, app.marks(), &thumbnails) {
        // The store keeper is set before load(), so the loaded catalog already has it.
        catalog.setStoreKeeper(&thumbnails);
        catalog.load(app.catalog().root());
    }
};

}  // namespace

void runImportCommand(Application& app, std::chrono::milliseconds startDelay, QWidget* parent) {
    // While the application is busy the command does nothing, without a message.
    if (app.busy()) return;
    const fs::path folder = chooseFolder(parent);
    if (folder.empty()) return;

    auto work = std::make_unique<ImportWork>(app);
    // A refusal is shown and the command ends; the unique_ptr destroys the work and nothing has
    // been imported.
    const ImportSurvey survey = work->import.begin(folder);
    if (!survey.refusal.empty()) {
        QMessageBox::critical(parent, caption(), qt(survey.refusal));
        return;
    }
    // The sheet starts from the names saved in the settings; format3 decides whether the types and
    // groups tab appears. Only an accepted sheet updates the settings and the import's marks.
    if (survey.needsSheet()) {
        ImportNames names;
        for (size_t i = 0; i < names.size(); ++i) names[i] = app.settings().importNames[i].text;
        CImportSheet sheet(names, survey.format3, parent);
        // Cancelled, the import goes on without adding marks.
        if (sheet.exec() == QDialog::Accepted) {
            names = sheet.names();
            for (size_t i = 0; i < names.size(); ++i) app.settings().importNames[i].text = names[i];
            work->import.configureMarks(names, survey.format3);
        }
    }
    bool marksUnread = false;
    // The marks file found by the survey is used as is; otherwise it is asked for. Cancelling the
    // chooser skips the merge without any message, while a failed merge is reported in the
    // summary.
    if (survey.needsMarksMerge()) {
        const fs::path marks =
            survey.marksFile.empty() ? chooseMarksFile(folder, parent) : survey.marksFile;
        if (!marks.empty() && !work->import.mergeMarksFile(marks)) marksUnread = true;
    }

    ImportReport report;
    {
        // Busy: no scan, edit or reload of the catalog while the worker writes into its folder.
        ++app.scanningFlag();
        CImportProgressDialog progress(parent);
        report = progress.run(work->import, startDelay);
        --app.scanningFlag();
    }
    // The worker's separate catalog is destroyed before the application reloads the same folder.
    work.reset();
    // The marks first, as a reload of the catalog does.
    app.stores().saveMarks();
    // Every window sees the new volumes (and the marks editor the new marks).
    app.reloadCatalog();

    // A folder with no files gets its own message instead of the summary.
    if (report.noFiles) {
        QMessageBox::information(parent, caption(), qt(std::string(kNothingToImport)));
        return;
    }
    if (const std::string summary = importSummaryText(report, marksUnread); !summary.empty())
        QMessageBox::information(parent, caption(), qt(summary));
}

}  // namespace orvanex
