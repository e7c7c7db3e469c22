// "Recherche de volumes..." (one for the whole run): the volumes themselves found from
// their catalog records. The form turns into criteria, the core's job runs behind
// "Recherche en cours...", and the found volumes show in the volume list; a row shows its
// volume in the browser.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <map>

#include "app/application.h"
#include "output/ui/printer_chooser.h"
#include "search/ui/find_file_frame.h"
#include "search/ui/result_list.h"
#include "search/volume_search.h"

namespace orvanex {

class CMarkCheckList;

// "Recherche en cours...": "Recherche de volume dans le catalogue", the count, the bar.
class CVolumeProgressBox : public CWorkerProgressBox {
    Q_OBJECT
  public:
    explicit CVolumeProgressBox(QWidget* parent = nullptr);
    void run(VolumeSearchJob& job, VolumeResultList& results,
             const std::function<void()>& running = nullptr);

    QLabel* foundLabel() const { return found_; }
    QProgressBar* bar() const { return bar_; }

  private:
    friend class QueuedVolumeProgress;
    QLabel* found_;
    QProgressBar* bar_;
};

class CFindVolumeFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    // The five kind boxes, left to right, and the bit each stands for.
    static constexpr std::array<uint32_t, 5> kKindBits = {kDriveKindFixed, kDriveKindCdRom,
                                                          kDriveKindDiskette, kDriveKindRemovable,
                                                          kDriveKindNetwork};
    enum Range { kSizeMin, kSizeMax, kFreeMin, kFreeMax, kUsedMin, kUsedMax };

    explicit CFindVolumeFrame(Application& app, QWidget* parent = nullptr);
    ~CFindVolumeFrame() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage& message) override;

    QAction* command(int id) const;
    void run(int id);
    void search();
    void initialise();
    bool loadSearch(const std::filesystem::path& file);
    bool saveSearch(const std::filesystem::path& file);
    bool exportResults(const std::filesystem::path& file);

    const VolumeSearchCriteria& criteria() const { return criteria_; }
    VolumeResultList& results() { return results_; }
    CResultPane* resultPane() const { return pane_; }
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* patternEdit() const { return pattern_; }
    QComboBox* modeList() const { return mode_; }
    QCheckBox* ignoreCaseBox() const { return ignoreCase_; }
    QComboBox* categoryList() const { return category_; }
    QCheckBox* kindBox(int i) const { return kinds_[size_t(i)]; }
    QLineEdit* rangeEdit(Range r) const { return ranges_[size_t(r)]; }
    QPlainTextEdit* commentEdit() const { return comment_; }
    CMarkCheckList* markList() const { return marks_; }
    QRadioButton* simpleButton() const { return simple_; }
    QRadioButton* advancedButton() const { return advanced_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* initialiseButton() const { return initialise_; }

    // Set by the shell: the message a selected row sends the browser (0x40F).
    std::function<void(const AppMessage&)> tellBrowser;
    ChooseFile chooseFile;
    PrinterChooser choosePrinter;  // empty: the printer dialog
    std::function<void()> searchRunning;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildNamePage();
    QWidget* buildAdvancedPage();
    QWidget* buildCommentPage();
    QWidget* buildMarksPage();
    void setSimpleMode(bool simple);
    void fillCategories();
    void fillMarks();
    void fillForm(const VolumeSearchCriteria& c);
    VolumeSearchCriteria readForm() const;
    void showResults(bool searched = false);
    VolumeLookup volumeLookup();

    Application& app_;
    VolumeSearchCriteria criteria_;
    VolumeResultList results_;
    bool grown_ = false;

    QTabWidget* tabs_;
    QWidget* pages_[4] = {};
    QLineEdit* pattern_;
    QComboBox* mode_;
    QCheckBox* ignoreCase_;
    QComboBox* category_;
    std::array<QCheckBox*, 5> kinds_{};
    std::array<QLineEdit*, 6> ranges_{};
    QPlainTextEdit* comment_;
    CMarkCheckList* marks_ = nullptr;
    QRadioButton* simple_;
    QRadioButton* advanced_;
    QPushButton* initialise_;
    QPushButton* searchButton_;
    CResultPane* pane_;
    std::map<int, QAction*> commands_;
};

}  // namespace orvanex
