/*
 * Builds the Qt windows of cataloguing: a drive chooser, a progress window for a scan, message
 * boxes for the scan's questions and errors, a modeless bar while found programs are merged, and a
 * request to insert a missing volume. The two drive lists share driveList, which stores each
 * drive's number in its rows for chosenDrive and chooseDrive to read back. The progress window
 * starts the job's worker in exec and polls its counters on a timer. It closes when the worker's
 * queued accept arrives, or when reject stops the job. QtScanUi routes each ScanUi call to one of
 * these windows over owner_.
 */
#include "browser/ui/scan_dialogs.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "browser/element_display.h"
#include "browser/ui/icon_cache.h"
#include "catalog/formatting.h"
#include "organisation/ui/applications_frame.h"

namespace orvanex {

namespace {

QString utf8(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// For example, letter 'D' gives "D:\".
QString rootOf(const Drive& d) {
    return QStringLiteral("%1:\\").arg(QChar(d.letter));
}

QTreeWidget* driveList(const std::vector<Drive>& drives, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setHeaderLabels({QStringLiteral("Drive")});
    // One column under "Choix du volume :" needs no title, and an English one would stand
    // alone in a French window.
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setMinimumSize(260, 140);
    for (const Drive& d : drives) {
        auto* row = new QTreeWidgetItem(list);
        row->setText(
            0, d.label.empty() ? rootOf(d) : utf8(d.label) + QStringLiteral(" - ") + rootOf(d));
        row->setIcon(0, IconCache::shared().volume(driveImage(d)));
        // The drive number read back by chosenDrive and chooseDrive, 1 standing for A:.
        row->setData(0, Qt::UserRole, d.number());
    }
    return list;
}

}  // namespace

int driveImage(const Drive& d) {
    switch (d.type) {
        // A removable drive gets one picture for A: and B: and another for C: onward.
        case kDriveRemovable: return d.letter > 'B' ? 3 : 0;
        case kDriveFixed: return 1;
        case kDriveOptical: return 2;
        case kDriveRemote: return 5;
        default: return 0;
    }
}

DriveChooserDialog::DriveChooserDialog(const std::vector<Drive>& drives, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Ajouter le contenu d'un volume..."));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Choix du volume :"), this), 0, 0);
    list_ = driveList(drives, this);
    layout->addWidget(list_, 1, 0);
    auto* hint = new QLabel(
        QStringLiteral("Choisissez le volume à analyser parmi les unités disponibles dans la "
                       "liste ci-contre."),
        this);
    hint->setWordWrap(true);
    hint->setMaximumWidth(160);
    layout->addWidget(hint, 1, 1, Qt::AlignTop);
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    // OK stays disabled until the selection handler below sees a selected row.
    ok_->setEnabled(false);
    layout->addWidget(buttons, 2, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The list puts its cursor on a row when it gets the focus; only a row the user
    // selects enables OK.
    connect(list_, &QTreeWidget::itemSelectionChanged, this,
            [this] { ok_->setEnabled(!list_->selectedItems().isEmpty()); });
    // A double-click accepts even while OK is disabled; its presses have already selected the row,
    // so chosenDrive has a value.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
}

std::optional<int> DriveChooserDialog::chosenDrive() const {
    const QList<QTreeWidgetItem*> chosen = list_->selectedItems();
    if (chosen.isEmpty()) return std::nullopt;
    // The list keeps a single selection, so the first selected item is the chosen drive.
    return chosen.front()->data(0, Qt::UserRole).toInt();
}

ScanProgressDialog::ScanProgressDialog(ScanJob& job, Kind kind, const QString& name, uint64_t mark,
                                       QWidget* parent)
    : QDialog(parent), job_(job), mark_(mark), timer_(new QTimer(this)) {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // Only the drive kind builds the bar and the counter; for a folder they stay null and poll
    // skips them.
    if (kind == Kind::Drive) {
        setWindowTitle(QStringLiteral("Ajout d'un volume dans la base"));
        top->addWidget(new QLabel(QStringLiteral("Analyse du volume :"), this));
        // Before the volume's name is known, a placeholder shows in its place.
        auto* volume = new QLabel(name.isEmpty() ? QStringLiteral("en cours...") : name, this);
        volume->setObjectName(QStringLiteral("volume"));
        top->addWidget(volume, 1);
        layout->addLayout(top);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, 100);
        bar_->setValue(0);
        layout->addWidget(bar_);
        folder_ = new QLabel(this);
        layout->addWidget(folder_);
        auto* count = new QHBoxLayout;
        count->addWidget(new QLabel(QStringLiteral("Fichiers ajoutés à la base :"), this));
        counter_ = new QLabel(QStringLiteral("0"), this);
        count->addWidget(counter_, 1);
        layout->addLayout(count);
    } else {
        setWindowTitle(QStringLiteral("Analyse d'un dossier"));
        top->addWidget(new QLabel(QStringLiteral("Ajout du dossier :"), this));
        folder_ = new QLabel(name, this);
        top->addWidget(folder_, 1);
        layout->addLayout(top);
    }
    // folder_ exists in both kinds, so it is used here and in poll without a check.
    folder_->setMinimumWidth(320);
    folder_->setObjectName(QStringLiteral("folder"));
    stop_ = new QPushButton(QStringLiteral("Stop"), this);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    connect(stop_, &QPushButton::clicked, this, &ScanProgressDialog::reject);
    // The timer only runs once exec starts it, polling every 100 ms.
    timer_->setInterval(100);
    connect(timer_, &QTimer::timeout, this, &ScanProgressDialog::poll);
}

int ScanProgressDialog::exec() {
    // The worker tells of its own end through the event loop; the dialog then closes by
    // itself and the scan is not counted as stopped.
    job_.start([this] {
        // Queued, accept runs on the dialog's own thread at the next pass of its event loop, not
        // on the worker that called back.
        QMetaObject::invokeMethod(
            this, [this] { accept(); }, Qt::QueuedConnection);
    });
    // Started before the modal loop, which delivers both the timeouts and the queued accept.
    timer_->start();
    return QDialog::exec();
}

void ScanProgressDialog::reject() {
    // Stop, Escape and the close box all pass here. stop asks the walk to end, and the bounded
    // wait lets it see the flag before the window closes.
    job_.stop();
    // The walk looks at the flag between entries; a slow folder may hold it a moment.
    job_.wait(std::chrono::milliseconds(1000));
    QDialog::reject();
}

void ScanProgressDialog::poll() {
    const WalkProgress& p = job_.progress();
    // The walk writes these counters from the worker, so they are read as atomics. The percent
    // measures bytes processed against mark_, which is 0 only for a folder, and a folder has no
    // bar.
    if (bar_) bar_->setValue(scanPercent(p.processedSize.load(), mark_));
    if (counter_) counter_->setText(utf8(FormatInteger(p.fileCounter.load(), 0x1000)));
    // The folder shortened in its middle to fit its line.
    if (const QString folder = utf8(job_.currentRealFolder()); !folder.isEmpty())
        folder_->setText(
            folder_->fontMetrics().elidedText(folder, Qt::ElideMiddle, folder_->width()));
}

void QtScanUi::driveNotResponding() {
    QMessageBox::warning(
        owner_, QStringLiteral("Ajout d'un volume : erreur"),
        QStringLiteral("Le lecteur ne répond pas.\n\nImpossible d'analyser le volume."));
}

void QtScanUi::alreadyCatalogued(const std::string& name) {
    // The hook runs only when it is set and an owner exists that is not the active window, before
    // the box blocks.
    if (attention && owner_ && !owner_->isActiveWindow()) attention();
    QMessageBox::information(
        owner_, QStringLiteral("Ajout d'un volume..."),
        QStringLiteral("Volume : %1\n\nCe volume est déjà dans la base de données.")
            .arg(utf8(name)));
}

ScanUi::Replace QtScanUi::askReplace(const std::string& name) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Ajout d'un volume..."),
                    QStringLiteral("Volume : %1\n\nCe volume est déjà dans la base de données. Son "
                                   "contenu est différent. Faut-il remplacer l'ancien contenu par "
                                   "celui-ci ?")
                        .arg(utf8(name)),
                    QMessageBox::NoButton, owner_);
    QPushButton* replace = box.addButton(QStringLiteral("Remplacer"), QMessageBox::AcceptRole);
    QPushButton* another =
        box.addButton(QStringLiteral("Créer un autre volume"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
    // Enter presses Remplacer, while Escape and the close box press Annuler.
    box.setDefaultButton(replace);
    box.setEscapeButton(cancel);
    box.exec();
    if (box.clickedButton() == replace) return kReplace;
    if (box.clickedButton() == another) return kCreateAnother;
    // Annuler, Escape and the close box all end here.
    return kCancel;
}

void QtScanUi::networkPathRefused() {
    QMessageBox::critical(
        owner_, QStringLiteral("Analyse d'un dossier..."),
        QStringLiteral(
            "Impossible de cataloguer un dossier à partir du voisinage réseau.\n\nSolution "
            ": Connectez un lecteur réseau depuis le Poste de travail,\net cataloguez le "
            "dossier à partir de ce lecteur."));
}

void QtScanUi::virtualFileSystemRefused(const std::string& folder) {
    QMessageBox::critical(owner_, QStringLiteral("Analyse d'un dossier..."),
                          utf8(virtualFileSystemText(folder)));
}

void QtScanUi::runProgress(ScanJob& job, const std::string& label, uint64_t mark) {
    // Blocks until the walk ends or is stopped; the result of exec is not passed on.
    ScanProgressDialog dialog(job, ScanProgressDialog::Kind::Drive, utf8(label), mark, owner_);
    dialog.exec();
}

void QtScanUi::runFolderProgress(ScanJob& job, const std::string& folder) {
    // A folder has no size mark, so 0 is passed, and no bar is built to use it.
    ScanProgressDialog dialog(job, ScanProgressDialog::Kind::Folder, utf8(folder), 0, owner_);
    dialog.exec();
}

void QtScanUi::scanFinished(const std::filesystem::path& category, int32_t volumeId) {
    if (finished) finished(category, volumeId);
}

void QtScanUi::newVersionsFound(const std::vector<ApplicationRecord>& records) {
    CNewVersionsDialog::show(records, owner_);
}

std::vector<int32_t> QtScanUi::mergeApplications(ApplicationList& list,
                                                 const std::vector<ApplicationRecord>& found) {
    // Shown without exec, so the box is modeless while this function works, and goes away when it
    // returns.
    QDialog box(owner_);
    box.setObjectName(QStringLiteral("applicationsMerge"));
    box.setWindowTitle(QStringLiteral("Mise à jour des applications..."));
    auto* layout = new QVBoxLayout(&box);
    layout->addWidget(new QLabel(QStringLiteral("Veuillez patienter..."), &box));
    auto* bar = new QProgressBar(&box);
    // QProgressBar takes an int, so the count is clamped; each record is one step.
    bar->setRange(0, int(std::min<size_t>(found.size(), INT32_MAX)));
    bar->setTextVisible(false);
    bar->setMinimumWidth(240);
    layout->addWidget(bar);
    box.show();
    // Drawn once before the work; the user has nothing to do with the box meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // One program at a time, for the bar; the watched ones that rose are gathered as the
    // whole merge would report them.
    std::vector<int32_t> risen;
    for (size_t i = 0; i < found.size(); ++i) {
        list.mergeScan({found[i]});
        // Positions are gathered without duplicates, e.g. newVersions giving 4 and then 4, 7
        // yields 4, 7.
        for (const int32_t position : list.newVersions())
            if (std::find(risen.begin(), risen.end(), position) == risen.end())
                risen.push_back(position);
        bar->setValue(int(i + 1));
        // No event loop runs during the loop, so the bar is forced to draw every 256 records (i =
        // 255, 511, ...) rather than at every step.
        if (i % 256 == 255) bar->repaint();
    }
    return risen;
}

std::optional<char> QtLocateDialog::chooseDrive(const std::string& displayName, char recordedLetter,
                                                const std::vector<Drive>& drives) {
    // Automatic scanning holds back while the user is asked for a volume.
    ++dialogOpen_;
    QDialog dialog(owner_);
    dialog.setWindowTitle(QStringLiteral("Volume indisponible..."));
    auto* layout = new QGridLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Veuillez insérer le volume :"), &dialog), 0, 0);
    auto* name = new QLabel(utf8(displayName), &dialog);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    layout->addWidget(name, 1, 0);
    layout->addWidget(new QLabel(QStringLiteral("dans le lecteur :"), &dialog), 2, 0);
    auto* letter = new QLabel(QStringLiteral("%1:").arg(QChar(recordedLetter)), &dialog);
    letter->setFont(bold);
    layout->addWidget(letter, 3, 0);
    auto* hint = new QLabel(
        QStringLiteral("ou choisissez parmi les lecteurs disponibles dans la liste ci-contre."),
        &dialog);
    hint->setWordWrap(true);
    hint->setMaximumWidth(200);
    layout->addWidget(hint, 4, 0);
    QTreeWidget* list = driveList(drives, &dialog);
    // The drive list fills the second column beside all five rows of text.
    layout->addWidget(list, 0, 1, 5, 1);
    auto* buttons = new QDialogButtonBox(&dialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons, 5, 0, 1, 2);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    std::optional<char> chosen;
    if (dialog.exec() == QDialog::Accepted) {
        // OK without a row asks the recorded drive again (the volume may be in it now).
        chosen = recordedLetter;
        if (const QList<QTreeWidgetItem*> rows = list->selectedItems(); !rows.isEmpty())
            chosen = char('A' + rows.front()->data(0, Qt::UserRole).toInt() - 1);
    }
    --dialogOpen_;
    // Empty after Cancel; after OK, always a letter.
    return chosen;
}

}  // namespace orvanex
