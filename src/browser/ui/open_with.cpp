/*
 * Lets the user pick an installed desktop application to open one file with, then starts it. The
 * constructor marks each application as suited when it declares the file's MIME type or one of
 * that type's ancestors. fill builds the list from those marks and the "show all" box, and stores
 * each row's index into apps_. chosen maps the current row back to that index, and command turns
 * it into launch arguments. DesktopChooserLauncher runs the dialog modally and starts the command
 * only when the dialog is accepted.
 */
#include "browser/ui/open_with.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvanex {

OpenWithDialog::OpenWithDialog(const std::filesystem::path& file, std::vector<DesktopApp> apps,
                               QWidget* parent, std::string terminal)
    : QDialog(parent), file_(file), apps_(std::move(apps)), terminal_(std::move(terminal)) {
    setWindowTitle(QStringLiteral("Ouvrir avec..."));
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(QString::fromStdString(file.string()));
    // With the ancestors, an application declaring text/plain also suits a file whose type
    // descends from text/plain.
    QStringList wanted = mime.allAncestors();
    wanted.prepend(mime.name());
    for (const DesktopApp& app : apps_) {
        bool suits = false;
        for (const std::string& m : app.mimeTypes)
            suits = suits || wanted.contains(QString::fromStdString(m));
        // suited_ stays parallel to apps_, and fill reads both by the same index.
        suited_.push_back(suits);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        new QLabel(QStringLiteral("Choisissez l'application avec laquelle ouvrir « %1 » :")
                       .arg(QString::fromStdString(file.filename().string())),
                   this));
    list_ = new QListWidget(this);
    list_->setMinimumSize(320, 240);
    layout->addWidget(list_);
    showAll_ = new QCheckBox(QStringLiteral("Afficher toutes les applications"), this);
    layout->addWidget(showAll_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // Connected before the box is set below, so checking it already calls fill. The explicit fill
    // covers the unchecked case, where no toggled signal fires.
    connect(showAll_, &QCheckBox::toggled, this, &OpenWithDialog::fill);
    // With no application declaring the type, every application is offered.
    showAll_->setChecked(std::find(suited_.begin(), suited_.end(), true) == suited_.end());
    fill();
}

void OpenWithDialog::fill() {
    list_->clear();
    for (size_t i = 0; i < apps_.size(); ++i) {
        if (!suited_[i] && !showAll_->isChecked()) continue;
        auto* row = new QListWidgetItem(QIcon::fromTheme(QString::fromStdString(apps_[i].icon)),
                                        QString::fromStdString(apps_[i].name), list_);
        // Hidden rows make the row number differ from the application's index, so the index
        // travels with the row.
        row->setData(Qt::UserRole, qulonglong(i));
        // A terminal program cannot start without a terminal emulator, so its row is shown but can
        // be neither enabled nor selected.
        if (apps_[i].terminal && terminal_.empty()) {
            row->setFlags(row->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
            row->setToolTip(QStringLiteral(
                "Ce programme s'ouvre dans un terminal, et aucun terminal n'est installé."));
        }
    }
    for (int r = 0; r < list_->count(); ++r)
        if (list_->item(r)->flags() & Qt::ItemIsEnabled) {
            list_->setCurrentRow(r);
            break;
        }
}

const DesktopApp* OpenWithDialog::chosen() const {
    const QListWidgetItem* row = list_->currentItem();
    // A disabled row yields null just like no row at all, so command then returns an empty vector.
    if (!row || !(row->flags() & Qt::ItemIsEnabled)) return nullptr;
    return &apps_[size_t(row->data(Qt::UserRole).toULongLong())];
}

std::vector<std::string> OpenWithDialog::command() const {
    const DesktopApp* app = chosen();
    return app ? launchArguments(*app, file_.string(), terminal_) : std::vector<std::string>{};
}

bool DesktopChooserLauncher::chooseAndOpen(const std::filesystem::path& file) {
    OpenWithDialog dialog(file, installedApplications(),
                          owner_ ? owner_ : QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return false;
    return startDetached(dialog.command());
}

}  // namespace orvanex
