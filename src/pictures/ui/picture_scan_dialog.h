// The windows of the picture pass: its progress dialog "Analyse des images..." with the
// strip of the last thumbnails made, and the short wait box shown while a re-scan gathers
// what the volume's old store held.
#pragma once

#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>

#include "catalog/settings.h"
#include "pictures/picture_scan.h"
#include "pictures/thumbnail_store.h"
#include "scanner/scan_driver.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace orvanex {

// A modal dialog that is up while a job runs on a worker thread. The job's reports reach
// it through queued calls; Stop (or Escape, or the close box) sets the cancel flag and the
// dialog stays until the worker has returned, so nothing the job uses goes away under it.
class CPictureWorkerDialog : public QDialog {
    Q_OBJECT
  public:
    // `cancel` is the job's flag; it must outlive the dialog's run.
    CPictureWorkerDialog(std::atomic<int32_t>* cancel, QWidget* parent);
    // Starts `work` on a worker `delayMs` after the dialog is up and returns once it has
    // returned.
    void runWorker(const std::function<void()>& work, int delayMs = 0);
    QPushButton* stopButton() const { return stop_; }

  public slots:
    void reject() override;

  protected:
    // Runs `apply` on this dialog's thread unless the job was asked to stop: a stopped
    // job's last reports are not shown.
    void forward(std::function<void()> apply);

    QPushButton* stop_;

  private:
    std::atomic<int32_t>* cancel_;
    bool ended_ = false;
};

// The preview area 1070: the last five thumbnails, each in a cell 110 pixels wide, fitted
// into 96 × 96 when larger and centred when smaller, its file name below. A sixth drops
// the oldest and the strip scrolls left by one cell.
class CPreviewStrip : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCells = 5;
    static constexpr int kCellWidth = 110;
    static constexpr int kPictureSide = 96;

    explicit CPreviewStrip(QWidget* parent = nullptr);
    // The name of the thumbnail that comes next (message 0x420).
    void setNextName(const QString& name) { nextName_ = name; }
    // A new thumbnail (message 0x421), shown under the name given before it.
    void addPicture(const QImage& image);
    void clear();

    int count() const { return int(cells_.size()); }
    QStringList names() const;
    QImage picture(int cell) const { return cells_[size_t(cell)].image; }
    // Where a cell's picture is drawn: fitted and centred in the cell's 96 × 96 square.
    QRect pictureRect(int cell) const;
    // How far the strip has scrolled left in all, in pixels.
    int scrolled() const { return scrolled_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    struct Cell {
        QImage image;
        QString name;
    };
    std::deque<Cell> cells_;
    QString nextName_;
    int scrolled_ = 0;
};

// Dialog 300 "Analyse des images...".
class CPictureScanDialog : public CPictureWorkerDialog {
    Q_OBJECT
  public:
    CPictureScanDialog(Settings& settings, QWidget* parent = nullptr);
    ~CPictureScanDialog() override;

    // Runs the pass on a worker while the dialog is up; returns when the pass has returned.
    void run(const PictureScanWork& work);

    // What the pass is given: reports forwarded to this dialog, and its controls.
    const PictureScanProgress& reports() const { return reports_; }
    PictureScanControl& control() { return control_; }

    QLabel* volumeLabel() const { return volume_; }           // 1074
    QLabel* fileLabel() const { return file_; }               // 1071
    QLabel* sizeLabel() const { return size_; }               // 1072
    QLabel* typeLabel() const { return type_; }               // 1073
    QProgressBar* fileBar() const { return fileBar_; }        // 1078
    QLabel* writtenLabel() const { return written_; }         // 1076
    QLabel* totalLabel() const { return total_; }             // 1075
    QProgressBar* overallBar() const { return overallBar_; }  // 1077
    QCheckBox* previewBox() const { return previewBox_; }     // 1139
    CPreviewStrip* strip() const { return strip_; }           // 1070

  private:
    void showPreview(bool on);

    Settings& settings_;
    PictureScanControl control_;
    PictureScanProgress reports_;
    QLabel* volume_;
    QLabel* file_;
    QLabel* size_;
    QLabel* type_;
    QProgressBar* fileBar_;
    QLabel* written_;
    QLabel* total_;
    QProgressBar* overallBar_;
    QCheckBox* previewBox_;
    CPreviewStrip* strip_;
};

// How the windows show a picture pass: dialog 300 over `parent`, modal, until the pass
// returns. The preview box's state is kept in `settings` (PictureScanPrev).
void runPictureScanDialog(QWidget* parent, Settings& settings, const PictureScanWork& work);

// Dialog 286 "Mise à jour d'un volume...": shown without blocking the other windows, with
// the wait cursor, while `job` runs on this thread. The job calls `pumpEvents` between its
// steps so that the windows keep being drawn; what the user types or clicks meanwhile is
// held back until the box is gone.
using PreparationJob = std::function<void(const std::function<void()>& pumpEvents)>;
void runWithPreparationBox(QWidget* parent, const PreparationJob& job);

// The picture pass after a scan as the windows run it: the old item list behind box 286
// when the replaced volume has a store, the pass behind dialog 300.
class WindowPicturePass final : public PicturePass {
  public:
    WindowPicturePass(PictureScanRunner& runner, ThumbnailStores& stores, QWidget* parent)
        : runner_(runner), stores_(stores), parent_(parent) {}
    void prepareReplacement(int32_t oldVolume) override;
    void run(const VolumeDescriptor& volume, std::optional<int32_t> oldVolume) override {
        runner_.run(volume, oldVolume);
    }

  private:
    PictureScanRunner& runner_;
    ThumbnailStores& stores_;
    QWidget* parent_;
};

}  // namespace orvanex
