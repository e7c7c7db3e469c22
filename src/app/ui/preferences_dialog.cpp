/*
 * Builds the four-page preferences sheet and applies its result. Each page reads its values from
 * the settings it is given; check boxes are recorded through flag() as pairs of box and Settings
 * member, while the other controls (level radios, program buttons, drive and type lists, delay
 * field, size slider) sit in their own fields. Until OK, nothing is written back: accept() checks
 * the delay and then copies every control into edited_. runPreferences() opens the sheet modally,
 * merges edited_ with applyPreferences(), and hands the changed groups to
 * applyPreferenceChanges(), which brings the open windows into line.
 */
#include "app/ui/preferences_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QVBoxLayout>

#include "browser/ui/volume_frame.h"
#include "catalog/text_codec.h"
#include "picture_windows/ui/picture_frame.h"
#include "picture_windows/ui/picture_view.h"
#include "resources/commands.h"

namespace orvanex {

namespace {

// Uses the explicit byte count, so the whole std::string is converted as UTF-8 and not just the
// part before a NUL.
QString qt(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// Every numbered control gets the object name "c<number>", which is the form the header's
// control<W>() searches for. The search covers only one page, so a number has to be unique within
// its page but may appear again on another.
QString named(int number) {
    return QStringLiteral("c%1").arg(number);
}

// The check box starts checked for any non-zero byte, so a stored 2 shows as checked; accept()
// later writes it back as 1.
QCheckBox* addCheck(QWidget* parent, QBoxLayout* layout, int number, const char* text,
                    uint8_t value) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(named(number));
    box->setChecked(value != 0);
    layout->addWidget(box);
    return box;
}

QLabel* addNote(QWidget* parent, QBoxLayout* layout, const char* text) {
    auto* note = new QLabel(QString::fromUtf8(text), parent);
    note->setWordWrap(true);
    // The 20-pixel indent places the explanation under the text of the check box it follows rather
    // than under the box itself.
    note->setIndent(20);
    layout->addWidget(note);
    return note;
}

QGroupBox* section(QWidget* page, int number, const char* title) {
    auto* group = new QGroupBox(QString::fromUtf8(title), page);
    group->setObjectName(named(number));
    return group;
}

}  // namespace

// Records the box together with the Settings member it shows. accept() walks flags_ to write each
// box back, so a check box added any other way would show a value but never save one.
QCheckBox* CPreferencesSheet::flag(QWidget* parent, QBoxLayout* layout, int number,
                                   const char* text, const Settings& s, FlagMember member) {
    QCheckBox* box = addCheck(parent, layout, number, text, s.*member);
    flags_.emplace_back(box, member);
    return box;
}

// edited_ starts as a full copy of the settings. Anything the pages leave out, such as drives that
// are not present now, therefore keeps its current value when the sheet is taken. The tab order
// set here is what accept() depends on when it switches to index 2 for the delay.
CPreferencesSheet::CPreferencesSheet(const Settings& settings, const std::vector<Drive>& drives,
                                     QWidget* parent)
    : QDialog(parent), edited_(settings), tabs_(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("Préférences"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    tabs_->addTab(generalPage(settings), QStringLiteral("Générales"));
    tabs_->addTab(scanningPage(settings), QStringLiteral("Analyse"));
    tabs_->addTab(autoScanningPage(settings, drives), QStringLiteral("Analyse automatique"));
    tabs_->addTab(picturesPage(settings), QStringLiteral("Images"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPreferencesSheet::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QWidget* CPreferencesSheet::pageWidget(int page) const {
    return tabs_->widget(page);
}

// Dialog 210.
QWidget* CPreferencesSheet::generalPage(const Settings& s) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("210"));
    auto* layout = new QVBoxLayout(page);

    QGroupBox* browser = section(page, 1113, "Options du navigateur");
    auto* b = new QVBoxLayout(browser);
    b->addWidget(new QLabel(QStringLiteral("Nombre de niveaux affichés :"), browser));
    auto* radios = new QHBoxLayout;
    // The button ids 0 to 3 match the nbCols values (0 automatic, 1 to 3 for three to five
    // levels), so checkedId() can be stored directly.
    levels_ = new QButtonGroup(page);
    const char* levelTexts[] = {"Automatique", "3", "4", "5"};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(levelTexts[i]), browser);
        radio->setObjectName(named(1114 + i));
        levels_->addButton(radio, i);
        radios->addWidget(radio);
    }
    radios->addStretch(1);
    // A count beyond the four buttons shows as automatic, as the browser takes it.
    levels_->button(s.nbCols <= 3 ? s.nbCols : 0)->setChecked(true);
    b->addLayout(radios);
    flag(browser, b, 1118, "Afficher/chercher les éléments masqués", s, &Settings::masked);
    flag(browser, b, 1119, "Afficher la barre d'information", s, &Settings::infoBar);
    flag(browser, b, 1120, "Afficher la liste des signets", s, &Settings::personals);
    flag(browser, b, 1121, "Afficher la barre d'outils", s, &Settings::toolBar);
    layout->addWidget(browser);

    QGroupBox* pictures = section(page, 1127, "Options des images");
    auto* p = new QVBoxLayout(pictures);
    flag(pictures, p, 1176, "Affichage proportionnel", s, &Settings::thumbnailProp);
    flag(pictures, p, 1177, "Affichage des images des sous-niveaux", s,
         &Settings::thumbnailSubFolders);
    flag(pictures, p, 1178, "Affichage des informations", s, &Settings::thumbnailInfos);
    flag(pictures, p, 1179, "Affichage par marques", s, &Settings::pictureViewBy);
    layout->addWidget(pictures);

    auto* openWith = new QLabel(QStringLiteral("Menu \"Ouvrir avec...\""), page);
    openWith->setObjectName(named(1122));
    layout->addWidget(openWith);
    auto* programs = new QGridLayout;
    for (int n = 0; n < 4; ++n) {
        // Holds the stored-text form of each program. A button that is never used hands back
        // exactly the bytes the setting had, without converting them in both directions.
        programs_[size_t(n)] = s.openWith[size_t(n)];
        auto* button =
            new QPushButton(qt(programLabel(fromStoredText(programs_[size_t(n)]))), page);
        button->setObjectName(named(1123 + n));
        button->setToolTip(qt(fromStoredText(programs_[size_t(n)])));
        // n is captured by value, so each of the four buttons picks its own slot. They are laid
        // out two per row: n / 2 gives the row and n % 2 the column.
        connect(button, &QPushButton::clicked, this, [this, n] { chooseProgram(n); });
        programButtons_[size_t(n)] = button;
        programs->addWidget(button, n / 2, n % 2);
    }
    layout->addLayout(programs);
    layout->addStretch(1);
    return page;
}

// Dialog 211.
QWidget* CPreferencesSheet::scanningPage(const Settings& s) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("211"));
    auto* layout = new QVBoxLayout(page);

    QGroupBox* versions = section(page, 1125, "Applications et numéros de version");
    auto* v = new QVBoxLayout(versions);
    flag(versions, v, 1131, "Lire les numéros de version des applications", s,
         &Settings::scanVersions);
    addNote(versions, v,
            "cette option ralentit l'analyse des volumes et des CD-ROM en particulier.");
    flag(versions, v, 1173, "Mettre à jour la liste des applications", s,
         &Settings::updateApplications);
    layout->addWidget(versions);

    QGroupBox* archives = section(page, 1127, "Analyse des archives");
    auto* a = new QVBoxLayout(archives);
    flag(archives, a, 1180, "Cataloguer le contenu des archives ZIP.", s, &Settings::scanArchives);
    layout->addWidget(archives);

    QGroupBox* volumes = section(page, 1126, "Options d'analyse des volumes");
    auto* o = new QVBoxLayout(volumes);
    flag(volumes, o, 1134, "Ne pas demander confirmation lors de la mise à jour d'un volume", s,
         &Settings::replaceConfirm);
    addNote(volumes, o,
            "Orvanex ne vous demandera pas de confirmer le remplacement du volume à analyser "
            "s'il est déjà présent dans le catalogue.");
    layout->addWidget(volumes);
    layout->addStretch(1);
    return page;
}

// Dialog 213.
QWidget* CPreferencesSheet::autoScanningPage(const Settings& s, const std::vector<Drive>& drives) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("213"));
    auto* layout = new QVBoxLayout(page);
    QGroupBox* group = section(page, 1125, "Options d'analyse automatique");
    auto* g = new QVBoxLayout(group);

    auto* top = new QHBoxLayout;
    drives_ = new QListWidget(group);
    drives_->setObjectName(named(1097));
    drives_->setMinimumWidth(240);
    for (const Drive& d : drives) {
        // The letter is used as an index into autoScanVolumes (letter - 'A'), so only 'A' to 'Z'
        // can have a row. For example 'D' is stored as row data 3 and reads and writes
        // autoScanVolumes[3].
        if (d.letter < 'A' || d.letter > 'Z') continue;
        // The letter, then what the user knows the drive by: its label and where it is
        // mounted.
        QString text = QStringLiteral("%1:").arg(QChar(d.letter));
        if (!d.label.empty()) text += QStringLiteral("  ") + qt(d.label);
        text += QStringLiteral("  (%1)").arg(qt(d.mountPoint));
        auto* row = new QListWidgetItem(text, drives_);
        row->setData(Qt::UserRole, int(d.letter - 'A'));
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(s.autoScanVolumes[size_t(d.letter - 'A')] ? Qt::Checked : Qt::Unchecked);
    }
    top->addWidget(drives_);
    auto* hint = new QLabel(
        QStringLiteral("Utilisez les cases à cocher associées aux différents lecteurs afin de "
                       "sélectionner ceux qui devront être analysés à l'insertion d'un disque ou "
                       "par les fonctions d'analyse automatique ci-dessous."),
        group);
    hint->setWordWrap(true);
    hint->setMinimumWidth(200);
    top->addWidget(hint, 1, Qt::AlignTop);
    g->addLayout(top);

    flag(group, g, 1126, "Analyse des volumes au lancement", s, &Settings::autoScanStart);
    flag(group, g, 1127, "Analyse des volumes à la fermeture", s, &Settings::autoScanQuit);
    auto* periodic = new QHBoxLayout;
    flag(group, periodic, 1128, "Analyse des volumes toutes les :", s, &Settings::autoScanPeriodic);
    // The field holds free text, limited to 10 characters; the range is checked only in accept()
    // through parseAutoScanDelay, the same check `prefs set` uses.
    delay_ = new QLineEdit(QString::number(s.autoScanDelay), group);
    delay_->setObjectName(named(1129));
    delay_->setMaxLength(10);
    delay_->setMaximumWidth(80);
    periodic->addWidget(delay_);
    periodic->addWidget(new QLabel(QStringLiteral("minutes"), group));
    periodic->addStretch(1);
    g->addLayout(periodic);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

// Dialog 212.
QWidget* CPreferencesSheet::picturesPage(const Settings& s) {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("212"));
    auto* layout = new QVBoxLayout(page);
    QGroupBox* group = section(page, 1113, "Options d'analyse des images");
    auto* g = new QVBoxLayout(group);
    flag(group, g, 1135, "Analyser les images après l'ajout d'un volume", s,
         &Settings::scanPictures);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(QStringLiteral("Taille des vignettes :"), group));
    size_ = new QSlider(Qt::Horizontal, group);
    size_->setObjectName(named(1137));
    size_->setRange(0, int(kPreferenceThumbnailSizes) - 1);
    size_->setSingleStep(1);
    size_->setPageStep(1);
    size_->setTickPosition(QSlider::TicksBelow);
    size_->setTickInterval(1);
    // A stored size above 5 shows at the last slider position. For example, a stored 9 puts the
    // slider at 5 and shownSize_ at 5, and accept() keeps the 9 unless the slider is moved.
    shownSize_ = int(std::min<uint32_t>(s.thumbnailSize, kPreferenceThumbnailSizes - 1));
    size_->setValue(shownSize_);
    sizeRow->addWidget(size_, 1);
    sizeLabel_ = new QLabel(group);
    sizeLabel_->setObjectName(named(1138));
    // The width is reserved for the widest label, so the row does not change size while the slider
    // moves between 48 and 256.
    sizeLabel_->setMinimumWidth(
        sizeLabel_->fontMetrics().horizontalAdvance(QStringLiteral("256 x 256 pixels  ")));
    sizeRow->addWidget(sizeLabel_);
    connect(size_, &QSlider::valueChanged, this, &CPreferencesSheet::showSliderLabel);
    // Called once here so the label reads correctly before the first valueChanged signal.
    showSliderLabel();
    g->addLayout(sizeRow);

    auto* typesTitle = new QLabel(QStringLiteral("Choix des types d'images à analyser"), group);
    typesTitle->setObjectName(named(1114));
    g->addWidget(typesTitle);
    auto* typesRow = new QHBoxLayout;
    types_ = new QListWidget(group);
    types_->setObjectName(named(1136));
    // The row index matches the byte index in PictureTypes, which accept() relies on when it reads
    // the rows back by position.
    for (size_t i = 0; i < pictureTypeNames().size(); ++i) {
        auto* row = new QListWidgetItem(QString::fromLatin1(pictureTypeNames()[i]), types_);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        row->setCheckState(s.pictureTypes[i] ? Qt::Checked : Qt::Unchecked);
    }
    typesRow->addWidget(types_);
    auto* note = new QLabel(
        QStringLiteral("Utilisez les cases à cocher pour faire votre sélection."), group);
    note->setWordWrap(true);
    typesRow->addWidget(note, 1, Qt::AlignTop);
    g->addLayout(typesRow);
    layout->addWidget(group);
    layout->addStretch(1);
    return page;
}

void CPreferencesSheet::showSliderLabel() {
    sizeLabel_->setText(qt(thumbnailSizeLabel(uint32_t(size_->value()))));
}

void CPreferencesSheet::chooseProgram(int n) {
    // The folder of the current program opens first; when there is none, the chooser starts in
    // /usr/bin.
    const std::string current = fromStoredText(programs_[size_t(n)]);
    QFileDialog chooser(this, QStringLiteral("Ouvrir avec..."));
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    // Programs on Linux have no extension to filter on: the executable files are shown.
    chooser.setNameFilter(QStringLiteral("Applications (*)"));
    chooser.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    chooser.setDirectory(current.empty() ? QStringLiteral("/usr/bin")
                                         : QFileInfo(qt(current)).absolutePath());
    // Cancelling, or accepting with no file selected, leaves both the slot and its button
    // unchanged.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    // QString::toStdString produces UTF-8, which is the form programRefusal and programLabel
    // expect.
    const std::string chosen = chooser.selectedFiles().front().toStdString();
    // A refused choice gets a warning and is dropped, so the slot keeps its previous program. This
    // is the same check `prefs set` applies.
    if (const std::optional<std::string> why = programRefusal(chosen)) {
        QMessageBox::warning(this, QStringLiteral("Préférences"), qt(*why));
        return;
    }
    // Only an accepted path is converted to stored text. The button's label and tooltip use the
    // UTF-8 form.
    programs_[size_t(n)] = toStoredText(chosen);
    programButtons_[size_t(n)]->setText(qt(programLabel(chosen)));
    programButtons_[size_t(n)]->setToolTip(qt(chosen));
}

void CPreferencesSheet::accept() {
    const std::optional<uint32_t> delay = parseAutoScanDelay(delay_->text().toStdString());
    if (!delay) {
        // The page that holds the wrong number comes forward with it selected.
        tabs_->setCurrentIndex(2);
        QMessageBox::warning(this, QStringLiteral("Préférences"),
                             qt(integerRangeMessage(0, kMaxAutoScanDelay)));
        delay_->setFocus();
        delay_->selectAll();
        return;
    }
    // checkedId() returns -1 when no radio is checked; max turns that into 0, which is automatic.
    edited_.nbCols = uint8_t(std::max(0, levels_->checkedId()));
    for (const auto& [box, member] : flags_) edited_.*member = box->isChecked() ? 1 : 0;
    edited_.openWith = programs_;
    // Each row carries its drive index in UserRole. Drives not listed keep the value edited_
    // copied from the settings.
    for (int i = 0; i < drives_->count(); ++i) {
        const QListWidgetItem* row = drives_->item(i);
        edited_.autoScanVolumes[size_t(row->data(Qt::UserRole).toInt())] =
            row->checkState() == Qt::Checked ? 1 : 0;
    }
    edited_.autoScanDelay = *delay;
    // A size the slider cannot show (set by hand) stays unless the slider was moved.
    if (size_->value() != shownSize_) edited_.thumbnailSize = uint32_t(size_->value());
    for (int i = 0; i < types_->count(); ++i)
        edited_.pictureTypes[size_t(i)] = types_->item(i)->checkState() == Qt::Checked ? 1 : 0;
    // Reached only after every control has been copied into edited_; QDialog::accept() is what
    // makes exec() return Accepted.
    QDialog::accept();
}

void applyPreferenceChanges(Application& app, const PreferenceChanges& changes) {
    const Settings& s = app.settings();
    AppMessage refresh;
    refresh.id = kPreferencesChanged;
    // Works on a copy of the window list, so a window that opens or closes while a message is
    // handled does not disturb the loop. Browsers are refreshed only when browser options changed;
    // picture windows only when picture options changed.
    for (AppWindow* w : std::vector<AppWindow*>(app.windows())) {
        if (auto* browser = dynamic_cast<CVolumeFrame*>(w); browser && changes.browser)
            browser->receive(refresh);
        auto* pictures = dynamic_cast<CPictureFrame*>(w);
        if (!pictures || !changes.pictures) continue;
        // The window's own commands bring it into line, as if the user had chosen them.
        CPictureView* grid = pictures->grid();
        // Each toggle runs only when the grid differs from the new setting, so a window that
        // already matches receives no command.
        if (grid->showInfos() != (s.thumbnailInfos != 0)) pictures->run(cmd::kToggleThumbnailInfos);
        if (grid->proportional() != (s.thumbnailProp != 0)) pictures->run(cmd::kToggleProportional);
        // Sub-levels first: the switch of view then lists the right pictures at once.
        if (grid->subFolders() != (s.thumbnailSubFolders != 0))
            pictures->run(cmd::kToggleSubFolders);
        if (pictures->byMarks() != (s.pictureViewBy != 0))
            pictures->run(s.pictureViewBy ? cmd::kPicturesByMarks : cmd::kPicturesByVolumes);
        // Sent after the toggles, so the window refreshes with its state already in line with the
        // settings.
        pictures->receive(refresh);
    }
}

void runPreferences(Application& app, DesktopServices& services, QWidget* parent) {
    std::vector<Drive> drives;
    {
        // The list of drives present is copied out within this block, so the RememberedDrives
        // object is gone before the sheet runs.
        RememberedDrives known(services.drives, app.settings());
        drives = known->list();
    }
    CPreferencesSheet sheet(app.settings(), drives, parent);
    // Cancel returns here, and the settings stay untouched.
    if (sheet.exec() != QDialog::Accepted) return;
    // The picture pass reads the thumbnail size and types from the settings at each pass:
    // the new ones apply from the next.
    applyPreferenceChanges(app, applyPreferences(app.settings(), sheet.edited()));
}

}  // namespace orvanex
