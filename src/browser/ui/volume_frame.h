// CVolumeFrame: a browser window. It registers with the application, carries the menus,
// the tool bar, the information bar and the status bar with the catalog summary, runs the
// commands on its view and passes the catalog's notifications to it.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>
#include <filesystem>
#include <map>
#include <optional>

#include "app/application.h"
#include "browser/ui/desktop_services.h"
#include "browser/ui/tool_bar.h"
#include "browser/ui/volume_view.h"
#include "organisation/annotations.h"
#include "output/ui/printer_chooser.h"
#include "scanner/scan_driver.h"

namespace orvanex {

struct ExportSelection;
class CBookmarksBar;

// Window messages of the browser besides the catalog's.
enum BrowserMessage : uint32_t {
    kAutoScanRequest = 0x407,    // wParam: replace without asking, lParam: drive number
    kFolderScanRequest = 0x408,  // path: the folder
    kShowVolume = 0x40F,         // lParam: volume identifier
    kShowCategory = 0x412,       // path: the category
    kSelectItem = 0x413,         // wParam: item key (-1: the volume), lParam: volume identifier
    kOpenForWindow = 0x40D,      // wParam: the window asking
    kFoundItemSelected = 0x40E,  // wParam: item key, lParam: volume identifier (a result row)
    kPreferencesChanged = 0x41F,
    kGoToItem = 0x429,        // wParam: item key, lParam: volume identifier
    kOpenForWindow2 = 0x42A,  // lParam: the window asking
    kFlashCaption = 0x42D,    // wParam: 1 start, 0 stop
};

// Where the first browser window opens when no placement was kept: centred in the work
// area at two thirds of its size, 630 x 450 when no screen is known.
QRect firstBrowserRect(std::optional<QRect> workArea);

class CVolumeFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    CVolumeFrame(Application& app, DesktopServices& services, QWidget* parent = nullptr);
    ~CVolumeFrame() override;

    WindowKind kind() const override { return WindowKind::Browser; }
    void receive(const AppMessage& message) override;
    void setSummaryText(const std::string& text) override;
    CVolumeView* view() const { return view_; }
    // The menu command of that number (resources/commands.h); null when there is none.
    QAction* command(int id) const;
    // Carries out a command as its menu item or button would.
    void run(int id);
    // What the export dialog offers: the chosen volume and the deepest chosen folder.
    ExportSelection exportSelection() const;
    // What stands in for the printer dialog of "Imprimer..." (tests); empty: the dialog.
    PrinterChooser choosePrinter;
    // Enables, checks and names the commands as the view and the application stand now.
    void updateCommands();
    // The information palette shows this window's current element (when it is the active
    // browser).
    void refreshPalette();

    // The information bar's fields (dialog 297): name, volume, size, type, dates, version.
    QWidget* infoBar() const { return infoBar_; }
    QString infoField(const char* name) const;
    // The status bar's line on a damaged volume or on files of the catalog that are not
    // usable volumes; empty when all is well.
    QString faultStatus() const;
    CToolBarEx* toolBar() const { return toolBar_; }
    CBookmarksBar* bookmarksBar() const { return bookmarksBar_; }
    QMenu* addVolumeMenu() const { return addVolumeMenu_; }
    QMenu* catalogMenu() const { return catalogMenu_; }
    // The context menu a right-click on a pane shows (level 0: the volume's, deeper: the
    // item's; no element: the catalog menu).
    QMenu* contextMenuFor(int level, int32_t row) const;
    bool flashing() const { return flashTimer_.isActive(); }

    // Scans into the view's category; the window stays live behind the progress dialog.
    ScanOutcome scanDrive(int driveNumber, bool replaceWithoutAsking);
    ScanOutcome scanFolder(const std::filesystem::path& folder);

    // Set by the application's shell: the end of the run in its fixed order, and the
    // commands of the whole application (About, help).
    std::function<void()> quit;
    std::function<void(int)> applicationCommand;
    std::function<void()> newWindow;
    // Asked when the last browser window closes; false keeps it open for now.
    std::function<bool()> lastClosing;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void buildMenus();
    void buildToolBar();
    QAction* add(QMenu* menu, int id, const QString& text, bool built = true);
    bool hasCurrent() const;
    void fillAddVolumeMenu();
    void relabelOpenWith();
    void openCurrent(int application);
    void applyFavouriteMark(int digit);
    // The current element as (volume, item key), key -1 for a volume; volume 0 for none.
    ItemPair currentPair() const;
    int32_t openVolumeId() const { return currentPair().first; }
    void updateAllBrowsers();
    void editMarks();
    void addBookmark();
    void editComment();
    void toggleMasked();
    void rebuildLevels();
    void deleteVolume(bool definitive);
    void setFlashing(bool on);
    std::filesystem::path scanCategory() const;
    ScanOutcome runScan(const std::function<ScanOutcome(ScanDriver&)>& scan);
    void buildInfoBar();
    void refreshInfoBar();
    void refreshFaults();
    void place();

    std::map<int, QAction*> commands_;
    Application& app_;
    DesktopServices& services_;
    CVolumeView* view_;
    QLabel* summary_;
    QLabel* faultStatus_;
    QWidget* infoBar_ = nullptr;
    CToolBarEx* toolBar_ = nullptr;
    CBookmarksBar* bookmarksBar_ = nullptr;
    QMenu* catalogMenu_ = nullptr;
    QMenu* addVolumeMenu_ = nullptr;
    QMenu* openWithMenu_ = nullptr;
    QMenu* volumeContext_ = nullptr;
    QMenu* itemContext_ = nullptr;
    QTimer flashTimer_;
    bool flashOn_ = false;
    // A masked item just left the lists: the information bar shows no selection until
    // the user chooses an element.
    bool infoCleared_ = false;
};

}  // namespace orvanex
