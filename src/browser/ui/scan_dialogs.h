// The dialogs of adding a volume: the drive chooser, the progress of a scan (its walk runs
// on a worker thread while the window stays live), the questions and errors of the scan,
// and the request to insert a volume that is not mounted.
#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <vector>

#include "platform/locate.h"
#include "scanner/scan_driver.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace orvanex {

// The picture of a drive in the lists of drives, by its type and letter.
int driveImage(const Drive& drive);

// Dialog 137 "Ajouter le contenu d'un volume...": one row per drive present.
class DriveChooserDialog : public QDialog {
    Q_OBJECT
  public:
    DriveChooserDialog(const std::vector<Drive>& drives, QWidget* parent);
    // The drive number (1 = A:) of the chosen row; none before a row is chosen.
    std::optional<int> chosenDrive() const;
    QTreeWidget* list() const { return list_; }
    QPushButton* okButton() const { return ok_; }

  private:
    QTreeWidget* list_;
    QPushButton* ok_;
};

// Dialogs 138 (a drive, with its bar and counter) and 301 (a folder).
class ScanProgressDialog : public QDialog {
    Q_OBJECT
  public:
    enum class Kind { Drive, Folder };
    ScanProgressDialog(ScanJob& job, Kind kind, const QString& name, uint64_t mark,
                       QWidget* parent);
    // Starts the worker when the dialog shows, and runs until the walk ends or Stop.
    int exec() override;
    QPushButton* stopButton() const { return stop_; }
    QProgressBar* bar() const { return bar_; }
    QLabel* counter() const { return counter_; }

  protected:
    void reject() override;  // Stop, Escape and the close box

  private:
    void poll();

    ScanJob& job_;
    uint64_t mark_;
    QProgressBar* bar_ = nullptr;
    QLabel* counter_ = nullptr;
    QLabel* folder_ = nullptr;
    QPushButton* stop_;
    QTimer* timer_;
};

// The scan's questions as windows over `owner`.
class QtScanUi : public ScanUi {
  public:
    explicit QtScanUi(QWidget* owner) : owner_(owner) {}
    void driveNotResponding() override;
    void alreadyCatalogued(const std::string& name) override;
    Replace askReplace(const std::string& name) override;
    void networkPathRefused() override;
    void virtualFileSystemRefused(const std::string& folder) override;
    void runProgress(ScanJob& job, const std::string& label, uint64_t mark) override;
    void runFolderProgress(ScanJob& job, const std::string& folder) override;
    void scanFinished(const std::filesystem::path& category, int32_t volumeId) override;
    // Dialog 196, the report of the applications list's update.
    void newVersionsFound(const std::vector<ApplicationRecord>& records) override;
    // Dialog 191 while the programs the scan found go into the list, one step each.
    std::vector<int32_t> mergeApplications(ApplicationList& list,
                                           const std::vector<ApplicationRecord>& found) override;

    // Called before dialog 143 when the owner is not the active window (it flashes).
    std::function<void()> attention;
    std::function<void(const std::filesystem::path&, int32_t)> finished;

  private:
    QWidget* owner_;
};

// Dialog 146 "Volume indisponible...".
class QtLocateDialog : public LocateDialog {
  public:
    QtLocateDialog(QWidget* owner, std::atomic<int32_t>& dialogOpen)
        : owner_(owner), dialogOpen_(dialogOpen) {}
    std::optional<char> chooseDrive(const std::string& displayName, char recordedLetter,
                                    const std::vector<Drive>& drives) override;

  private:
    QWidget* owner_;
    std::atomic<int32_t>& dialogOpen_;
};

}  // namespace orvanex
