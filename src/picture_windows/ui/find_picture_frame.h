// "Recherche d'images..." (one for the whole run): the picture search form and, once a
// search has found something, the found pictures as a thumbnail grid under it. The form
// shares its pieces with the file search; the walk runs behind the same "Recherche en
// cours..." box; a clicked result shows itself in the picture window the search belongs
// to, and in the browser.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "app/application.h"
#include "output/ui/printer_chooser.h"
#include "picture_windows/ui/picture_view.h"
#include "search/picture_search.h"
#include "search/picture_search_criteria.h"
#include "search/ui/find_file_frame.h"

namespace orvanex {

class CMarkCheckList;
class CPictureFrame;

// Sent to the picture search window by a window that filled the picture search criteria
// (the settings' "\searchPicture" values): the form takes them again and searches. The
// value is the one the windows have always used: never renumber it.
enum FindPictureMessage : uint32_t { kStartPictureSearch = 0x42C };

// The results pane's grid: size 2 (96 pixels) with the information column, never
// proportional. Its list is the search's results, not a source it could build again.
class CFindPictureView : public CPictureView {
    Q_OBJECT
  public:
    static constexpr int kSizeIndex = 2;

    explicit CFindPictureView(Application& app, QWidget* parent = nullptr);

    // The found pictures, in the search's order; those the stores no longer hold are left
    // out, since the grid draws from the stores.
    void setResults(const std::vector<FoundPicture>& results);
    std::vector<FoundPicture> results() const;

  signals:
    // A click, a key or a right click made this result current.
    void resultChosen(int32_t itemKey, int32_t volume);

  protected:
    // The results again, less what left the stores (after a removal, a clean or a rescan).
    PictureList buildList() override;
    void cellActivated(const GridPicture& picture) override;
    // Menu 256 opens as soon as one result is selected, even without a range (Ctrl+A).
    bool offersContextMenu() const override;
};

class CFindPictureFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    // The five pairs of bounds of "Avancé", each minimum then maximum.
    enum Bound {
        kWidthMin,
        kWidthMax,
        kHeightMin,
        kHeightMax,
        kDepthMin,
        kDepthMax,
        kXResMin,
        kXResMax,
        kYResMin,
        kYResMax,
        kBoundCount
    };

    explicit CFindPictureFrame(Application& app, QWidget* parent = nullptr);
    ~CFindPictureFrame() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage& message) override;

    QAction* command(int id) const;
    void run(int id);
    // "Rechercher": the form becomes the criteria, the walk runs, the found pictures show.
    void search();
    // The form filled with `criteria`, then searched: how a library looks for the original
    // of an entry that no catalogued picture matches at once.
    void searchFor(const PictureSearchCriteria& criteria);
    // "&Initialiser": every field and box emptied, the marks dropped; the mode stays.
    void initialise();
    // False (and the window unchanged, or only the criteria taken when the results part
    // is damaged) when the file cannot be read; the user is told.
    bool loadSearch(const std::filesystem::path& file);
    bool saveSearch(const std::filesystem::path& file);

    // The picture window whose volume tree gives "Dans l'élément sélectionné :" and which
    // follows the clicked results: the one that opened or last activated this window.
    void setPictureWindow(CPictureFrame* window);
    CPictureFrame* pictureWindow() const { return pictureWindow_; }
    // The element chosen in that tree: the box names it, or is greyed.
    void refreshSelection();

    const PictureSearchCriteria& criteria() const { return criteria_; }
    CFindPictureView* view() const { return view_; }
    bool hasResultsPane() const { return grown_; }
    // The status bar's text; empty before the first results.
    QString statusText() const;
    // The outer size that fits the form: the window is never made smaller.
    QSize formSize() const { return formSize_; }

    QTabWidget* tabs() const { return tabs_; }
    QLineEdit* patternEdit() const { return pattern_; }
    QComboBox* modeList() const { return mode_; }
    QCheckBox* ignoreCaseBox() const { return ignoreCase_; }
    QComboBox* categoryList() const { return category_; }
    QComboBox* volumeList() const { return volume_; }
    QCheckBox* selectionBox() const { return inSelection_; }
    // A format box by its byte in `formatFlags` (kBoxBmp...).
    QCheckBox* formatBox(int box) const;
    QCheckBox* thumbnailOnlyBox() const { return thumbnailOnly_; }
    QCheckBox* errorsOnlyBox() const { return errorsOnly_; }
    QLineEdit* boundEdit(Bound b) const { return bounds_[size_t(b)]; }
    QLineEdit* sizeMinEdit() const { return sizeMin_; }
    QLineEdit* sizeMaxEdit() const { return sizeMax_; }
    // Modified from, to, created from, to.
    QLineEdit* dateEdit(int which) const { return dates_[size_t(which)]; }
    QPlainTextEdit* commentEdit() const { return comment_; }
    CMarkCheckList* markList() const { return marks_; }
    QRadioButton* simpleButton() const { return simple_; }
    QRadioButton* advancedButton() const { return advanced_; }
    QPushButton* searchButton() const { return searchButton_; }
    QPushButton* initialiseButton() const { return initialise_; }

    // Set by the shell: the messages a chosen result sends the browser (`PictureSelected`).
    std::function<void(const AppMessage&)> tellBrowser;
    ChooseFile chooseFile;
    PrinterChooser choosePrinter;  // empty: the printer dialog
    // Called on the window's thread while a search runs (after the worker started).
    std::function<void()> searchRunning;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QWidget* buildForm();
    QWidget* buildTypePage();
    QWidget* buildAdvancedPage();
    QWidget* buildSizeDatePage();
    void setSimpleMode(bool simple);
    void fillCategories();
    void fillForm(const PictureSearchCriteria& c);
    PictureSearchCriteria readForm() const;
    // After a search or a load: the grid, the status text, the menu and the first growth.
    void showResults(const std::vector<FoundPicture>& found);
    void growForResults();
    void updateStatus(int count);
    void resultChosen(int32_t itemKey, int32_t volume);

    Application& app_;
    PictureSearchCriteria criteria_;
    QPointer<CPictureFrame> pictureWindow_;
    struct Selected {
        int32_t volume = 0;
        int32_t itemKey = -1;
    };
    std::optional<Selected> selection_;
    bool grown_ = false;
    QSize formSize_;

    QTabWidget* tabs_;
    std::vector<std::pair<QWidget*, QString>> advancedPages_;
    QLineEdit* pattern_;
    QComboBox* mode_;
    QCheckBox* ignoreCase_;
    QComboBox* category_;
    QComboBox* volume_;
    QCheckBox* inSelection_;
    std::map<int, QCheckBox*> formats_;
    QCheckBox* thumbnailOnly_;
    QCheckBox* errorsOnly_;
    std::array<QLineEdit*, kBoundCount> bounds_{};
    QLineEdit* sizeMin_;
    QLineEdit* sizeMax_;
    std::array<QLineEdit*, 4> dates_{};
    QPlainTextEdit* comment_;
    CMarkCheckList* marks_ = nullptr;
    QRadioButton* simple_;
    QRadioButton* advanced_;
    QPushButton* initialise_;
    QPushButton* searchButton_;
    QFrame* lowerLine_;
    CFindPictureView* view_;
    QLabel* status_ = nullptr;
    std::map<int, QAction*> commands_;
};

}  // namespace orvanex
