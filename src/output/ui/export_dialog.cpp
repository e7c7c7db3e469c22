/*
 * Shows the saved export options, lets the user pick what to export (the volume list, the volumes
 * of a category, the selected volume or the selected folder), which kinds and which fields, and
 * writes the choice back into the application settings. The constructor builds the controls and
 * then calls showSettings(), which fills them from settings_. store() reads them back the other
 * way through the same kKinds and kFields tables, so check box i always stands for the same member
 * in both directions. runExportCommand() chains the dialog, a save dialog, exportCatalogToFile()
 * and the error messages, and returns early on any cancel.
 */
#include "output/ui/export_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/application.h"
#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "search/file_search_criteria.h"

namespace orvanex {

namespace fs = std::filesystem;

namespace {

// The length is passed explicitly, so the view does not need to end with a null character.
QString qt(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// The field list's order, which differs from the order the fields are written in.
struct FieldBox {
    // The label shown on the check box and the ExportSettings member it sets, as a pointer to
    // member; showSettings() reads it and store() writes it.
    const char* text;
    uint8_t ExportSettings::*field;
};
// Check box i is bound to kFields[i] and placed at row i % 4, column i / 4, so the first four
// entries fill the first column; reordering entries moves boxes but not the order the export
// writes the fields in.
constexpr FieldBox kFields[8] = {
    {" Volume", &ExportSettings::fieldVolume},
    {" Taille", &ExportSettings::fieldSize},
    {" Version", &ExportSettings::fieldVersion},
    {" Date de Création", &ExportSettings::fieldCreated},
    {" Date de Modif.", &ExportSettings::fieldModified},
    {" Type", &ExportSettings::fieldType},
    {" Niveau hiérarchique", &ExportSettings::fieldLevel},
    {" Chemin d'accès", &ExportSettings::fieldPath},
};
struct KindBox {
    const char* text;
    uint8_t ExportSettings::*kind;
};
// Same order as kinds_, which showSettings() and store() index in step with this table.
constexpr KindBox kKinds[4] = {
    {"Applications", &ExportSettings::withApplications},
    {"Archives", &ExportSettings::withArchives},
    {"Autres fichiers", &ExportSettings::withDocuments},
    {"Dossiers", &ExportSettings::withFolders},
};

}  // namespace

// settings_ is built from the application's export options before any control exists;
// showSettings() runs last because it needs every control, and it needs the enabled state of the
// mode buttons.
CExportDialog::CExportDialog(Application& app, const ExportSelection& selection, QWidget* parent)
    : QDialog(parent),
      app_(app),
      selection_(selection),
      settings_(exportSettingsFrom(app.settings().exportOptions)),
      modes_(new QButtonGroup(this)),
      categories_(new QComboBox(this)),
      showLevel_(
          new QCheckBox(QStringLiteral("Indiquer le niveau avec des '>' devant le nom"), this)),
      noSubLevels_(new QCheckBox(QStringLiteral("Ne pas exporter les sous-dossiers"), this)) {
    setWindowTitle(QStringLiteral("Export des éléments de la base"));
    auto* layout = new QVBoxLayout(this);

    auto* what = new QGroupBox(QStringLiteral("Exporter"), this);
    auto* whatGrid = new QGridLayout(what);
    // Index i is also the button's id in modes_, which store() saves as the mode and
    // showSettings() uses to pick the button to check.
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
    // The category list of the searches: every category, the volumes without one, then each.
    categories_->setObjectName(QStringLiteral("category"));
    const fs::path& root = app_.catalog().root();
    // Both first entries carry the catalog root as their data and differ only by position, so
    // "without category" is recognised by index 1, both here and in store().
    categories_->addItem(qt(kAllCategoriesText), QString::fromStdString(root.string()));
    categories_->addItem(QStringLiteral("*** Volumes sans catégorie"),
                         QString::fromStdString(root.string()));
    // Copied and sorted so the list shows the categories in path order; each entry shows its path
    // relative to the root and holds the full path, which findData() matches later.
    std::vector<fs::path> categories(app_.catalog().categories().begin(),
                                     app_.catalog().categories().end());
    std::sort(categories.begin(), categories.end());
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
    // The volume mode needs a selected volume (id 0 means none); the folder mode also needs a
    // folder key of 0 or more (-1 means none).
    modeButtons_[2]->setEnabled(selection_.volumeId != 0);
    modeButtons_[3]->setEnabled(selection_.volumeId != 0 && selection_.folderKey >= 0);
    // Choosing a category is asking for its volumes.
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
        new QGroupBox(QStringLiteral("Exporter les champs (après le nom de l'élément)"), this);
    auto* fieldGrid = new QGridLayout(fields);
    for (size_t i = 0; i < 8; ++i) {
        fields_[i] = new QCheckBox(QString::fromUtf8(kFields[i].text), fields);
        fields_[i]->setObjectName(QStringLiteral("field%1").arg(i));
        // Columns 110 pixels wide, filled down then across as a list of check boxes.
        fields_[i]->setMinimumWidth(110);
        // Eight boxes make four rows of two columns; for example i = 5 (" Type") goes to row 1,
        // column 1.
        fieldGrid->addWidget(fields_[i], int(i % 4), int(i / 4));
    }
    layout->addWidget(fields);
    layout->addWidget(showLevel_);
    layout->addWidget(noSubLevels_);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Exporter"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("export"));
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));
    // store() runs before accept(), so settings() already holds the chosen values when exec()
    // returns.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        store();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    showSettings(settings_);
}

void CExportDialog::showSettings(const ExportSettings& s) {
    // An out-of-range mode is clamped (7 becomes 3); a mode whose button is disabled, such as the
    // folder mode with no folder selected, falls back to 0, the volume list.
    int mode = std::clamp(s.mode, 0, 3);
    if (!modeButtons_[size_t(mode)]->isEnabled()) mode = 0;
    modeButtons_[size_t(mode)]->setChecked(true);
    for (size_t i = 0; i < 4; ++i) kinds_[i]->setChecked(s.*kKinds[i].kind != 0);
    for (size_t i = 0; i < 8; ++i) fields_[i]->setChecked(s.*kFields[i].field != 0);
    showLevel_->setChecked(s.showLevel != 0);
    noSubLevels_->setChecked(s.noSubLevels != 0);
    // The entry whose text is the stored path; the volumes without category only when
    // they were the choice, since both first entries hold the catalog root.
    int entry = 0;
    // The saved path is stored text; it is converted so that it can be compared with the combo's
    // data, which holds paths converted with fromStdString.
    const QString stored = QString::fromStdString(fromStoredText(s.categoryPath));
    if (s.withoutCategory && stored == categories_->itemData(1).toString()) {
        entry = 1;
    } else if (!stored.isEmpty()) {
        // A path no longer among the categories gives -1, which is shown as entry 0, every
        // category.
        const int found = categories_->findData(stored);
        entry = found == 1 ? 0 : std::max(found, 0);
    }
    categories_->setCurrentIndex(entry);
}

void CExportDialog::store() {
    // Starts from a default-constructed value, so the members a mode does not set keep their
    // defaults instead of the previous run's (volumeId, for example, is set only for the volume
    // and folder modes).
    ExportSettings s;
    for (size_t i = 0; i < 4; ++i) s.*kKinds[i].kind = kinds_[i]->isChecked();
    for (size_t i = 0; i < 8; ++i) s.*kFields[i].field = fields_[i]->isChecked();
    s.showLevel = showLevel_->isChecked();
    s.noSubLevels = noSubLevels_->isChecked();
    // checkedId() is -1 when no button is checked; that case is saved as mode 0.
    s.mode = std::max(modes_->checkedId(), 0);
    switch (s.mode) {
        case ExportSettings::kCategory:
            // The full path goes back into stored text; "without category" is read from the index
            // because its data equals entry 0's.
            s.categoryPath = toStoredText(categories_->currentData().toString().toStdString());
            s.withoutCategory = categories_->currentIndex() == 1;
            break;
        case ExportSettings::kVolume: s.volumeId = selection_.volumeId; break;
        case ExportSettings::kFolder:
            s.volumeId = selection_.volumeId;
            s.folderKey = selection_.folderKey;
            s.folderLevel = selection_.folderLevel;
            break;
        default: break;
    }
    settings_ = s;
    // Written back to the application settings, from which the next dialog's constructor reads
    // them.
    app_.settings().exportOptions = toOutputSettings(s);
}

void runExportCommand(Application& app, const ExportSelection& selection, QWidget* parent,
                      const ExportFileChooser& chooseFile) {
    CExportDialog dialog(app, selection, parent);
    // On "Annuler" nothing is stored and nothing is written.
    if (dialog.exec() != QDialog::Accepted) return;
    fs::path file;
    // A given chooser replaces the save dialog; its empty path means the user cancelled.
    if (chooseFile) {
        file = chooseFile(parent);
    } else {
        // Proposes "Catalogue.txt" and adds ".txt" to a name typed without a suffix.
        QFileDialog chooser(parent, QString(), QStringLiteral("Catalogue.txt"),
                            QStringLiteral("Fichiers texte (*.txt)"));
        chooser.setAcceptMode(QFileDialog::AcceptSave);
        chooser.setDefaultSuffix(QStringLiteral("txt"));
        chooser.selectFile(QStringLiteral("Catalogue.txt"));
        if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
            file = chooser.selectedFiles().front().toStdString();
    }
    // An empty path means the choice was cancelled: no file is created.
    if (file.empty()) return;

    ExportReport report;
    {
        // The wait cursor stays for the whole export and is restored before any message box
        // appears.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // The window stays alive while a large volume is written, without paying for an
        // event loop turn on every record.
        QElapsedTimer since;
        since.start();
        int records = 0;
        // The callback counts its calls and processes events only on every 1024th call, and only
        // when more than 50 ms have passed since the last time: the 1024th call after 80 ms
        // processes them, the 2048th after a further 30 ms does not. User input is excluded, so
        // the window repaints but takes no clicks or keys while the file is written.
        report = exportCatalogToFile(
            app.catalog(), dialog.settings(), file, ExportEncoding::Windows1252, [&] {
                if (++records % 1024 == 0 && since.elapsed() > 50) {
                    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    since.restart();
                }
            });
        QApplication::restoreOverrideCursor();
    }
    const QString title = QStringLiteral("Export des éléments de la base");
    // When the file could not be written, one message is shown and the per-volume messages are
    // skipped.
    if (!report.written) {
        QMessageBox::critical(parent, title,
                              QStringLiteral("Le fichier %1 n'a pas pu être écrit.")
                                  .arg(QString::fromStdString(file.string())));
        return;
    }
    // Each volume that could not be read gets its own message box, its stored name converted for
    // display.
    for (const ExportProblem& p : report.unreadable)
        QMessageBox::critical(parent, title,
                              QStringLiteral("Le volume %1 n'a pas pu être lu.")
                                  .arg(QString::fromStdString(fromStoredText(p.name))));
}

}  // namespace orvanex
