// "Importer une base" (command 32818) in the windows: the folder chooser, the configuration
// sheet of the earlier formats' names, the choice of a marks file, and the progress window
// whose worker converts and copies the volumes.
//
// The worker imports into a catalog and thumbnail stores of its own, read from the open
// catalog's folder as the command starts: the windows keep drawing the open catalog
// meanwhile, and no catalog notification comes from the worker's thread. Once the worker
// has ended, the marks are saved and the open catalog is read again from its folder.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "app/application.h"
#include "output/import_catalog.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTimer;

namespace orvanex {

// "Configuration de l'importation...": the page "Marques" (the names 0-7) and, for format
// 3, the page "Types et groupes" (the names 8-35).
class CImportSheet : public QDialog {
    Q_OBJECT
  public:
    // `names`: stored text, as the settings keep them.
    CImportSheet(const ImportNames& names, bool withTypesAndGroups, QWidget* parent = nullptr);
    // The fields as typed, in stored text; the names without a field as they were given.
    ImportNames names() const;
    QTabWidget* tabs() const { return tabs_; }
    // The field of the name at `index`; null for a type or group without its page.
    QLineEdit* field(size_t index) const { return fields_[index]; }

  private:
    ImportNames given_;
    QTabWidget* tabs_;
    std::array<QLineEdit*, 36> fields_{};
};

// "Importation d'un catalogue": the counters and bars of the import while its worker runs.
class CImportProgressDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CImportProgressDialog(QWidget* parent = nullptr);
    ~CImportProgressDialog() override;

    // Runs `import` on a worker `delay` after the dialog is up; returns once the worker has
    // returned, with what it did.
    ImportReport run(CatalogImport& import, std::chrono::milliseconds delay);

    QLabel* volumeLabel() const { return volume_; }
    QLabel* filesLabel() const { return files_; }
    QLabel* foldersLabel() const { return folders_; }
    QLabel* picturesLabel() const { return pictures_; }
    QProgressBar* volumeBar() const { return volumeBar_; }
    QProgressBar* picturesBar() const { return picturesBar_; }
    QProgressBar* baseBar() const { return baseBar_; }
    QPushButton* stopButton() const { return stop_; }
    // The presence question while it is up (tests); null otherwise.
    QMessageBox* question() const { return question_; }

  public slots:
    // "Stop", Escape and the close box: the stop flag is set, a question waiting for its
    // answer gets No, and the dialog closes once the worker has ended.
    void reject() override;

  private:
    class Observer;
    friend class Observer;
    // On the dialog's thread: the presence question of the worker's `ticket`.
    void ask(const std::string& question, int ticket);
    void showProgress();

    QLabel* volume_;
    QLabel* files_;
    QLabel* folders_;
    QLabel* pictures_;
    QProgressBar* volumeBar_;
    QProgressBar* picturesBar_;
    QProgressBar* baseBar_;
    QPushButton* stop_;
    QTimer* timer_;
    QPointer<QMessageBox> question_;
    bool ended_ = false;

    std::atomic<int32_t> stopFlag_{0};
    // What the worker reports, shown by the timer: the name (stored text) and counters.
    std::mutex progressMutex_;
    std::string name_;
    ImportCounters counters_;
    bool fresh_ = false;
    // The question the worker waits on: answered, or the wait ended by Stop.
    std::mutex askMutex_;
    std::condition_variable askChanged_;
    int ticket_ = 0;
    bool answered_ = false;
    bool answer_ = false;
};

// What the user is told when the import has ended: the volumes imported, the files left
// out (already there, refused as damaged) or imported incomplete, and the thumbnails of
// earlier formats to make again, a marks file that could not be read. Empty when there is
// nothing to say.
std::string importSummaryText(const ImportReport& report, bool marksUnread = false);

// The whole command over `parent`: folder, sheet or marks file, progress, summary, reload.
void runImportCommand(Application& app, std::chrono::milliseconds startDelay, QWidget* parent);

}  // namespace orvanex
