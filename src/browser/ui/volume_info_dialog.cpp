/*
 * Builds a read-only dialog that summarises one catalog volume. The constructor looks the volume
 * up and computes its VolumeInformation, then lays out one row per value in a two-column grid.
 * Each value label takes its row title as its object name, which is how value() finds it again
 * later.
 */
#include "browser/ui/volume_info_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/volume_information.h"
#include "catalog/formatting.h"

namespace orvanex {

CVolumeInfoDialog::CVolumeInfoDialog(Application& app, int32_t volumeId, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Informations"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/drive-fixed.svg")));
    VolumeInformation v;
    // findVolume gives zero when the id is not in the catalog; v then keeps its defaults (empty
    // names, zero counts, "na" date) and the dialog still opens. reader.get() is passed as is, and
    // volumeInformation skips the walk when it is null.
    if (const int32_t pos = app.catalog().findVolume(volumeId)) {
        std::unique_ptr<VolumeReader> reader = app.catalog().openVolume(volumeId);
        v = volumeInformation(app.catalog().descriptor(pos), app.catalog().root(), reader.get());
    }
    // Counts are grouped by FormatSize64 with kGroupDigits, as in "1 234".
    auto grouped = [](uint64_t n) { return QString::fromStdString(FormatSize64(n, kGroupDigits)); };
    const std::pair<const char*, QString> rows[] = {
        {"Volume :", QString::fromStdString(v.label)},
        {"Renommé :", QString::fromStdString(v.renamed)},
        {"Catégorie :", QString::fromStdString(v.category)},
        {"Taille :", grouped(v.size) + QStringLiteral(" octets")},
        {"Libre :", grouped(v.free) + QStringLiteral(" octets")},
        {"Occupé :", grouped(v.used) + QStringLiteral(" octets")},
        {"Date de modification :", QString::fromStdString(v.modified)},
        {"Total :", grouped(v.total)},
        {"Dossiers :", grouped(v.folders)},
        {"Archives :", grouped(v.archives)},
        {"Niveaux hiérarchiques :", grouped(v.levels)},
        {"Applications :", grouped(v.applications)},
        {"Fichiers texte :", grouped(v.texts)},
        {"Fichiers Image :", grouped(v.pictures)},
    };
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    int row = 0;
    for (const auto& [label, value] : rows) {
        auto* title = new QLabel(QString::fromUtf8(label), this);
        auto* shown = new QLabel(value, this);
        // value("Taille :") finds this label through findChild by its row title, so titles must
        // stay unique or a lookup returns only one of the duplicates.
        shown->setObjectName(QString::fromUtf8(label));
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(title, row, 0);
        grid->addWidget(shown, row, 1, Qt::AlignRight);
        ++row;
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    // The only button is the default one, so Enter closes the dialog through accept.
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString CVolumeInfoDialog::value(const QString& label) const {
    const auto* shown = findChild<QLabel*>(label);
    // An empty string when no row has that title.
    return shown ? shown->text() : QString();
}

}  // namespace orvanex
