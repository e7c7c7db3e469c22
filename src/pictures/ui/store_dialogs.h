// The picture window's commands on the thumbnail stores as a whole: the cleaning of every
// store with its two dialogs, and the deletion of one volume's pictures.
#pragma once

#include <QDialog>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "catalog/settings.h"
#include "catalog/user_prompt.h"
#include "pictures/store_cleaning.h"
#include "pictures/ui/picture_scan_dialog.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace orvanex {

// Dialog 257 "Nettoyage de la base des images": what the cleaning does, and whether it
// also drops duplicate pictures (1140). "Nettoyer" accepts, "Annuler" rejects.
class CCleaningQuestion : public QDialog {
    Q_OBJECT
  public:
    explicit CCleaningQuestion(QWidget* parent = nullptr);
    QCheckBox* duplicatesBox() const { return duplicates_; }

  private:
    QCheckBox* duplicates_;
};

// Dialog 290 "Nettoyage de la base des images...": the cleaning's progress while it runs
// on a worker.
class CCleaningDialog : public CPictureWorkerDialog {
    Q_OBJECT
  public:
    explicit CCleaningDialog(QWidget* parent = nullptr);

    // Starts `work` half a second after the dialog is up (as the pass it shows always
    // did) and returns when it has returned.
    void run(const std::function<void(const CleaningProgress&, const std::atomic<int32_t>&)>& work);

    const CleaningProgress& reports() const { return reports_; }
    const std::atomic<int32_t>& cancelFlag() const { return cancel_; }

    QLabel* volumeLabel() const { return volume_; }           // 1074
    QLabel* pictureLabel() const { return picture_; }         // 1071
    QProgressBar* volumeBar() const { return volumeBar_; }    // 1068
    QProgressBar* overallBar() const { return overallBar_; }  // 1077
    QLabel* duplicatesLabel() const { return duplicates_; }   // 1190

  private:
    std::atomic<int32_t> cancel_{0};
    CleaningProgress reports_;
    QLabel* volume_;
    QLabel* picture_;
    QProgressBar* volumeBar_;
    QProgressBar* overallBar_;
    QLabel* duplicates_;
};

// Command 32895 "N&ettoyage de la base...": dialog 257, then the cleaning of every store
// behind dialog 290 with the PictureTypes of `settings`; the store list is built anew at
// the end. None when the user chose "Annuler"; else the stores cleaned (fewer when
// stopped). The caller refreshes its pictures and window titles.
std::optional<std::vector<CleanedStore>> cleanPictureStoresWithDialog(QWidget* parent,
                                                                      Catalog& catalog,
                                                                      ThumbnailStores& stores,
                                                                      Settings& settings);

// Command 32894 "&Supprimer les images du volume": when the volume has a store, asks
// whether its pictures are to go for good and on yes deletes the store. True when it was
// deleted: the caller reloads its grid and delivers VolumePicturesChanged.
bool deleteVolumePictures(UserPrompt& prompt, Catalog& catalog, ThumbnailStores& stores,
                          int32_t volume);

}  // namespace orvanex
