/*
 * Builds the two cleaning dialogs and carries out the deletion of one volume's pictures.
 * cleanPictureStoresWithDialog asks with dialog 257 first, then runs cleanStores on a worker
 * behind dialog 290. That dialog's constructor wires each CleaningProgress report to a forward
 * call, so the widgets change only on the dialog's thread. deleteVolumePictures checks that the
 * volume and its store exist and asks through the prompt. It then holds an OwnerChange on the
 * catalog and looks the volume up again before it removes the store.
 */
#include "pictures/ui/store_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "catalog/catalog.h"
#include "catalog/text_codec.h"
#include "catalog/volume_reader.h"

namespace orvanex {

namespace {

// Text in the catalog's stored encoding reaches Qt by way of the UTF-8 string that fromStoredText
// gives back.
QString stored(const std::string& text) {
    const std::string utf8 = fromStoredText(text);
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

// A percent bar that starts empty and shows no text; both bars of dialog 290 are made by it.
QProgressBar* cleaningBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

}  // namespace

// ---- Dialog 257 ----------------------------------------------------------------------------

CCleaningQuestion::CCleaningQuestion(QWidget* parent)
    : QDialog(parent),
      duplicates_(new QCheckBox(QStringLiteral("Supprimer les images en double sur le même volume"),
                                this)) {
    setWindowTitle(QStringLiteral("Nettoyage de la base des images"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(
        QStringLiteral("Le nettoyage de la base des images permet de réduire la taille occupée "
                       "sur le disque dur et de supprimer les images en double dans les "
                       "volumes."),
        this);
    text->setWordWrap(true);
    text->setMinimumWidth(340);
    layout->addWidget(text);
    duplicates_->setObjectName(QStringLiteral("duplicates"));
    layout->addWidget(duplicates_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* clean =
        buttons->addButton(QStringLiteral("Nettoyer"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Annuler"), QDialogButtonBox::RejectRole);
    clean->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// ---- Dialog 290 ----------------------------------------------------------------------------

CCleaningDialog::CCleaningDialog(QWidget* parent)
    : CPictureWorkerDialog(&cancel_, parent),
      volume_(new QLabel(this)),
      picture_(new QLabel(this)),
      volumeBar_(cleaningBar(this)),
      overallBar_(cleaningBar(this)),
      duplicates_(new QLabel(QStringLiteral("0"), this)) {
    setWindowTitle(QStringLiteral("Nettoyage de la base des images..."));
    volume_->setObjectName(QStringLiteral("volume"));
    volume_->setMinimumWidth(260);
    picture_->setObjectName(QStringLiteral("picture"));
    duplicates_->setObjectName(QStringLiteral("duplicates"));
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Volume :"), this), 0, 0);
    grid->addWidget(volume_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Image :"), this), 1, 0);
    grid->addWidget(picture_, 1, 1);
    grid->addWidget(volumeBar_, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Images en double :"), this), 3, 0);
    grid->addWidget(duplicates_, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Ensemble des volumes :"), this), 4, 0, 1, 2);
    grid->addWidget(overallBar_, 5, 0, 1, 2);
    grid->addWidget(stop_, 6, 0, 1, 2, Qt::AlignHCenter);
    // With a fixed-size constraint, the dialog keeps the size its layout asks for and cannot be
    // resized by hand.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The reports are called on the worker thread, so each one only captures its value and leaves
    // the widget change to forward, which runs it on the dialog's thread.
    reports_.overall = [this](int percent) {
        forward([this, percent] { overallBar_->setValue(percent); });
    };
    reports_.volume = [this](const std::string& name) {
        // displayCase and the conversion run on the worker; the lambda carries the finished
        // QString, so no std::string reference outlives the call.
        forward([this, text = stored(displayCase(name))] { volume_->setText(text); });
    };
    reports_.volumeBar = [this](int percent) {
        forward([this, percent] { volumeBar_->setValue(percent); });
    };
    reports_.picture = [this](const std::string& name) {
        forward([this, text = stored(name)] {
            // Elided in the middle to the width of the volume label (at least 260 pixels), so a
            // long name keeps both its start and its end.
            picture_->setText(
                picture_->fontMetrics().elidedText(text, Qt::ElideMiddle, volume_->width()));
        });
    };
    reports_.duplicates = [this](uint32_t count) {
        forward([this, count] { duplicates_->setText(QString::number(count)); });
    };
}

void CCleaningDialog::run(
    const std::function<void(const CleaningProgress&, const std::atomic<int32_t>&)>& work) {
    // Capturing `work` by reference holds because runWorker returns only once the worker has
    // returned.
    runWorker([this, &work] { work(reports_, cancel_); }, 500);
}

std::optional<std::vector<CleanedStore>> cleanPictureStoresWithDialog(QWidget* parent,
                                                                      Catalog& catalog,
                                                                      ThumbnailStores& stores,
                                                                      Settings& settings) {
    bool duplicates = false;
    {
        // The question dialog lives in its own scope, so it is destroyed before dialog 290 is
        // built.
        CCleaningQuestion question(parent);
        if (question.exec() != QDialog::Accepted) return std::nullopt;
        duplicates = question.duplicatesBox()->isChecked();
    }
    std::vector<CleanedStore> cleaned;
    // The worker gets its own copy of the 16 type bytes and does not read `settings`.
    const std::array<uint8_t, 16> types = settings.pictureTypes;
    CCleaningDialog dialog(parent);
    // `cleaned`, `catalog` and `stores` are captured by reference; they outlive the worker, since
    // run returns only after it.
    dialog.run([&](const CleaningProgress& progress, const std::atomic<int32_t>& cancel) {
        cleaned = cleanStores(catalog, stores, types.data(), duplicates, cancel, progress);
    });
    return cleaned;
}

// ---- Command 32894 -------------------------------------------------------------------------

bool deleteVolumePictures(UserPrompt& prompt, Catalog& catalog, ThumbnailStores& stores,
                          int32_t volume) {
    const int32_t position = catalog.findVolume(volume);
    // findVolume and findStore give 0 when nothing is found; without a volume or a store, nothing
    // is asked and nothing changes.
    if (position == 0 || stores.findStore(volume) == 0) return false;
    if (!prompt.ask("Suppression des images d'un volume",
                    "Etes-vous certain de vouloir définitivement supprimer\n"
                    "les images du volume sélectionné ?"))
        return false;
    // The OwnerChange is held until the function returns, so it covers both the second lookup and
    // removeStore.
    OwnerChange change(catalog);
    // The lock may have read the folders again: the volume's folder as they now say.
    const int32_t now = catalog.findVolume(volume);
    // If the volume went away while the question was up, nothing is removed and the caller is told
    // so.
    if (now == 0) return false;
    // The category is read from the volume's descriptor at its position after the lock, not the
    // one found before the question.
    stores.removeStore(volume, ThumbnailStores::kDelete, catalog.descriptor(now).category);
    return true;
}

}  // namespace orvanex
