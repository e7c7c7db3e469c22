// "Recherche de fichiers...": the file search window (one for the whole run). The form
// turns into criteria by the core's rules; the search runs on a worker behind the modal
// box "Recherche en cours..."; its results go to the shared result pane and menu.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/application.h"
#include "output/ui/printer_chooser.h"
#include "search/file_search_job.h"
#include "search/picture_search.h"
#include "search/ui/result_list.h"

namespace orvanex {

class CMarkCheckList;
class MarkStore;

// The browser's selected element as the form offers it: a volume, a folder, or the folder
// holding a selected file.
struct BrowserSelection {
    uint32_t volumeId = 0;
    int32_t itemKey = -1;  // -1: the volume itself
    QString name;
};

// A modal box that is up while a job runs on a worker thread. The worker's progress
// reaches it through queued calls; "Stop" (or closing it) asks the job to stop and the box
// stays until the worker has ended. Each search lays out its own fields.
class CWorkerProgressBox : public QDialog {
    Q_OBJECT
  public:
    explicit CWorkerProgressBox(QWidget* parent = nullptr);
    // Runs `work` on a worker and returns once it has ended. `stop` asks the job to end
    // (from this thread). `running` is called on this thread while the worker runs,
    // before the box waits for it.
    void runWorker(const std::function<void()>& work, const std::function<void()>& stop,
                   const std::function<void()>& running = nullptr);

    QPushButton* stopButton() const { return stop_; }

  public slots:
    void reject() override;

  protected:
    QPushButton* stop_;

  private:
    std::function<void()> requestStop_;
    bool ended_ = false;
};

// "Recherche en cours...": the file search's box.
class CSearchProgressBox : public CWorkerProgressBox {
    Q_OBJECT
  public:
    explicit CSearchProgressBox(QWidget* parent = nullptr);
    void run(FileSearchJob& job, ItemResultList& results,
             const std::function<void()>& running = nullptr);
    // The picture search, in the same box.
    void run(PictureSearchWalk& walk, std::vector<FoundPicture>& results,
             const std::function<void()>& running = nullptr);

    QLabel* volumeLabel() const { return volume_; }
    QLabel* foundLabel() const { return found_; }
    QProgressBar* bar() const { return bar_; }

  private:
    friend class QueuedSearchProgress;
    friend class QueuedPictureProgress;
    QLabel* volume_;
    QLabel* found_;
    QProgressBar* bar_;
};

// The file dialogs of the search windows: a chosen path, or empty when cancelled. `save`
// asks before an existing file is replaced.
using ChooseFile = std::function<QString(bool save, const QString& title, const QString& name,
                                         const QString& filter)>;
// `choose` when set (the tests), else Qt's own dialog; the default extension is the
// proposed name's.
QString askSearchFile(QWidget* parent, const ChooseFile& choose, bool save, const QString& title,
                      const QString& name, const QString& filter);
// A saved-search filter as the file dialogs want it: "Name (*.x)".
QString dialogFilter(std::string_view filter);

// Pieces the search forms share. The comments tab around `comment`.
QWidget* buildCommentPage(QWidget* parent, QPlainTextEdit* comment);
// The marks tab; `marks` receives its list, whose boxes tick and clear on a click.
QWidget* buildMarksPage(QWidget* parent, CMarkCheckList*& marks);
// Simple mode keeps the first tab alone; advanced puts the others back in their order.
// Neither way clears a field: the tabs come and go, their contents stay.
void showAdvancedTabs(QTabWidget* tabs, const std::vector<std::pair<QWidget*, QString>>& advanced,
                      bool simple);
// The file and volume searches: pages 1 to 3 are "Avancé", "Commentaires", "Marques".
void showAdvancedTabs(QTabWidget* tabs, QWidget* const (&pages)[4], bool simple);
// The category list: all categories, the volumes without category, then each category,
// keeping the one chosen (or the entry) across a refill.
void fillCategoryList(QComboBox* list, const Catalog& catalog);
// The entry of the category list that criteria's category text names, 0 when none does.
int categoryEntryOf(const std::string& categoryPath, const QComboBox* list, const Catalog& catalog);
// The stored text of the chosen category entry, as the criteria keep it after a search.
std::string categoryEntryText(const QComboBox* list, const Catalog& catalog);

// The fields of "Nom et emplacement" that the file and picture searches share.
struct NamePlaceFields {
    QComboBox* mode;
    QLineEdit* pattern;
    QCheckBox* ignoreCase;
    QComboBox* category;
    QComboBox* volume;
    QCheckBox* inSelection;
};
// The page around them; the volume list follows the category chosen, and ticking the
// selection box greys both lists.
QWidget* buildNamePlacePage(QWidget* parent, const NamePlaceFields& fields);
// The volumes of the chosen category after "*** Tous les volumes", keeping the chosen one
// across a refill.
void fillVolumeList(QComboBox* volumes, const QComboBox* categories, const Catalog& catalog);
// Every mark of the store, with the boxes ticked before kept ticked.
void refillMarkList(CMarkCheckList* marks, const MarkStore& store);
void tickMarks(CMarkCheckList* marks, const std::optional<std::vector<uint32_t>>& ids);
std::vector<uint32_t> tickedMarks(const CMarkCheckList* marks);
// Form texts: day counts since 1970 as "%d/%m/%y", numbers; both empty for 0.
QString formDayText(uint16_t days);
QString formNumberText(uint32_t value);

// Places a search window at a kept rectangle: its position only, the window keeps its
// size; centred when the moved window would not meet the screen.
void placeSearchWindow(QWidget* window, const WindowRect& kept);
// A search window's first search: it grows to show the list under the form, as far as the
// screen lets it (the filter row and the count must stay in sight).
void growForResultList(QMainWindow* window, CResultPane* pane);

class CFindFileFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    explicit CFindFileFrame(Application& app, QWidget* parent = nullptr);
    ~CFindFileFrame() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage& message) override;

    QAction* command(int id) const;
    void run(int id);
    // "Rechercher": the form becomes the criteria, the search runs, its results show.
    void search();
    // "&Initialiser".
    void initialise();
    // Takes a saved search; false (and the window unchanged) when it cannot be read or
    // is damaged, which the user is told.
    bool loadSearch(const std::filesystem::path& file);
    bool saveSearch(const std::filesystem::path& file);
    bool exportResults(const std::filesystem::path& file);
    // The browser's selection changed: the "Dans l'élément sélectionné :" box follows.
    void refreshSelection();

    const FileSearchCriteria& criteria() const { return criteria_; }
    ItemResultList& results() { return results_; }
    CResultPane* resultPane() const { return pane_; }
    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* patternEdit() const { return pattern_; }
    QComboBox* modeList() const { return mode_; }
    QCheckBox* ignoreCaseBox() const { return ignoreCase_; }
    QComboBox* categoryList() const { return category_; }
    QComboBox* volumeList() const { return volume_; }
    QCheckBox* selectionBox() const { return inSelection_; }
    QLineEdit* typeEdit() const { return type_; }
    QCheckBox* filesOnlyBox() const { return filesOnly_; }
    QLineEdit* sizeMinEdit() const { return sizeMin_; }
    QLineEdit* sizeMaxEdit() const { return sizeMax_; }
    QLineEdit* dateEdit(int which) const {
        return dates_[size_t(which)];
    }  // mod from/to, created from/to
    QPlainTextEdit* commentEdit() const { return comment_; }
    CMarkCheckList* markList() const { return marks_; }
    QRadioButton* simpleButton() const { return simple_; }
    QRadioButton* advancedButton() const { return advanced_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* initialiseButton() const { return initialise_; }

    // Set by the shell: the active browser's selection, and the messages a result row
    // sends it (0x40E, 0x40D).
    std::function<std::optional<BrowserSelection>()> browserSelection;
    std::function<void(const AppMessage&)> tellBrowser;
    // The file dialogs: a chosen path, or empty when cancelled. `save` asks before an
    // existing file is replaced. Null: Qt's own dialogs.
    ChooseFile chooseFile;
    PrinterChooser choosePrinter;  // empty: the printer dialog
    // Called on the window's thread while a search runs (after the worker started).
    std::function<void()> searchRunning;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildNamePage();
    QWidget* buildAdvancedPage();
    QWidget* buildCommentPage();
    QWidget* buildMarksPage();
    void setSimpleMode(bool simple);
    void fillCategories();
    void fillVolumes();
    void fillMarks();
    void fillForm(const FileSearchCriteria& c);
    FileSearchForm readForm() const;
    // After a search or a load: the list, the status text, the menu and the first growth.
    // `searched`: after a search, which grows the window even when it found nothing.
    void showResults(bool searched = false);
    std::string categoryEntryText() const;
    QString askFile(bool save, const QString& title, const QString& name, const QString& filter);
    VolumeLookup volumeLookup();

    Application& app_;
    FileSearchCriteria criteria_;
    ItemResultList results_;
    std::optional<BrowserSelection> selection_;
    bool grown_ = false;

    QTabWidget* tabs_;
    QWidget* pages_[4] = {};
    QLineEdit* pattern_;
    QComboBox* mode_;
    QCheckBox* ignoreCase_;
    QComboBox* category_;
    QComboBox* volume_;
    QCheckBox* inSelection_;
    QLineEdit* type_;
    QCheckBox* filesOnly_;
    QLineEdit* sizeMin_;
    QLineEdit* sizeMax_;
    std::array<QLineEdit*, 4> dates_{};
    QPlainTextEdit* comment_;
    CMarkCheckList* marks_;
    QRadioButton* simple_;
    QRadioButton* advanced_;
    QPushButton* initialise_;
    QPushButton* searchButton_;
    CResultPane* pane_;
    std::map<int, QAction*> commands_;
};

}  // namespace orvanex
