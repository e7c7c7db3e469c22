// The windows side of the application: the services the windows use, the window
// factories, the keys that work in every window, the start-up window, the About box and
// the end of the run in its fixed order.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/application.h"
#include "browser/ui/desktop_services.h"
#include "browser/ui/open_with.h"

class QWidget;

namespace orvanex {

class CVolumeFrame;
class CMarkEditFrame;
class CFindFileFrame;
class CDuplicateFrame;
class CItemDuplicatesFrame;
class CFindVolumeFrame;
class CPictureFrame;
class CFindPictureFrame;
class CPictureLibFrame;
class CatalogWatcher;

// Loads Qt's French translations (Debian's qt6-translations-l10n), so that the standard
// dialogs and buttons read as the rest of the program; done by the shell. Without the
// package they stay English.
void installFrenchQtTexts();

// Creates the windows of one kind, as the program's document templates always did; the
// order of registration is the order windows are looked for by kind.
struct DocumentTemplate {
    int resource = 0;
    QString name;
    std::function<QWidget*()> create;
};

class Shell : public QObject, private AutoScanHost {
    Q_OBJECT
  public:
    struct Options {
        UserPrompt* prompt = nullptr;   // null: message boxes
        FileTrash* trash = nullptr;     // null: the desktop's trash
        DriveSystem* drives = nullptr;  // null: the mounted file systems
        Launcher* launcher = nullptr;   // null: the desktop's programs
        std::function<const char*(const char*)> getenv;
        std::function<int64_t()> clock;
        std::chrono::milliseconds scanStartDelay{500};
        // How long changes of the catalog's folders by other programs settle before the
        // catalog is read again.
        std::chrono::milliseconds reloadDelay{300};
        bool autoScan = true;
        bool startWindow = true;
        // The file of the command line, opened as a picture library at the start unless a
        // crash is recovered then; a file that is not there is passed over.
        std::filesystem::path library;
    };

    explicit Shell(Options options);
    ~Shell() override;

    // The start-up: the start window, the catalog, the first browser window, automatic
    // scanning. The caller then runs the event loop.
    CVolumeFrame* start();
    // A new browser window, shown.
    CVolumeFrame* openBrowser();
    // The marks editor, brought to the front when it is open already.
    CMarkEditFrame* openMarksEditor();
    // "Recherche de fichiers...", brought to the front when it is open already.
    CFindFileFrame* openFindWindow();
    // "Recherche de doublons..." and "Recherche de volumes...", one of each, brought to the
    // front when open already.
    CDuplicateFrame* openDuplicatesWindow();
    CFindVolumeFrame* openVolumeSearchWindow();
    // "Vignettes et images" (32881) and a picture window's "Nouvelle fenêtre": a new
    // picture window, shown.
    CPictureFrame* openPictureWindow();
    // "Recherche d'images..." (32904), brought to the front when open already; it belongs
    // to the picture window that is the active frame, when one is.
    CFindPictureFrame* openPictureSearchWindow();
    // A picture library window on the file, brought to the front when one shows it already.
    CPictureLibFrame* openLibraryWindow(const std::filesystem::path& path);
    // The duplicates of the current browser's element, in a window of their own; none
    // when that element is not an item inside a volume.
    CItemDuplicatesFrame* openItemDuplicates();
    // The end of the run: every other window first, the current browser last.
    void quit();
    // The window's command of the whole application (About, help topics).
    void command(int id);
    void showAbout();
    void showHelp();

    Application& app() { return *app_; }
    DesktopServices& services() { return *services_; }
    const std::vector<DocumentTemplate>& templates() const { return templates_; }
    // The browser window activated last.
    CVolumeFrame* currentBrowser() const;
    QWidget* startWindow() const { return startWindow_; }

  protected:
    // The keys that work in every window, looked at before any window sees them.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool available(int driveNumber) override;
    void requestScan(int driveNumber, bool replaceWithoutAsking) override;
    void closeRequest() override;
    bool handleKey(QKeyEvent* key);
    void postCommand(QWidget* window, int id);
    bool lastBrowserClosing();
    template <typename W>
    W* bringForward();
    void tellCurrentBrowser(const AppMessage& message);

    Options options_;
    std::unique_ptr<UserPrompt> ownPrompt_;
    std::unique_ptr<FileTrash> ownTrash_;
    std::unique_ptr<DriveSystem> ownDrives_;
    std::unique_ptr<DesktopChooserLauncher> ownLauncher_;
    std::unique_ptr<MessagePoster> poster_;
    std::unique_ptr<Application> app_;
    std::unique_ptr<CatalogWatcher> watcher_;  // goes before the catalog it watches
    std::unique_ptr<DesktopServices> services_;
    std::vector<DocumentTemplate> templates_;
    QPointer<QWidget> startWindow_;
    std::mutex lettersMutex_;
    std::string letters_;  // the drive letters automatic scanning looks at
};

}  // namespace orvanex
