// CPictureFrame: a picture window. Its left pane chooses what the thumbnail grid shows,
// by volumes and folders or by marks; it carries the commands on the thumbnail stores, the
// information bar on the current picture and the size box, and keeps its own display
// choices until it closes.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QSplitter>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/application.h"
#include "browser/ui/desktop_services.h"
#include "browser/ui/tool_bar.h"
#include "output/ui/printer_chooser.h"
#include "picture_windows/ui/picture_mark_view.h"
#include "picture_windows/ui/picture_view.h"
#include "picture_windows/ui/picture_volume_view.h"

namespace orvanex {

// Messages of the picture windows besides the catalog's and the grid's; the values are
// those the windows have always used: never renumber them.
enum PictureFrameMessage : uint32_t {
    kThumbnailSizeChanged = 0x424,  // wParam: size index
    kShowPictureCategory = 0x425,
    kShowPictureVolume = 0x426,  // wParam: -1, lParam: volume identifier
    kShowPictureFolder = 0x427,  // wParam: item key, lParam: volume identifier
    kShowPictureMark = 0x428,    // wParam: mark identifier
};

// How far a second window opened at the same place moves down and right: the height of a
// title bar, the least a window can be dragged down to.
inline constexpr int kPictureWindowOffset = 30;

// Where a picture window opens: the stored rectangle, or 630 x 450 (the work area when
// smaller) centred; moved by kPictureWindowOffset each way while another picture window
// has the same top-left corner; at (0, 0) when it does not meet the work area.
QRect pictureWindowRect(const WindowRect& stored, const QRect& workArea,
                        const std::vector<QPoint>& otherCorners);

// The open (32891) or save (32892) dialog of a library: "Bibliothèques d'images (*.lim)",
// the ".lim" extension added when none is typed, overwriting asked; none when cancelled.
std::optional<std::filesystem::path> chooseLibraryFile(QWidget* parent, bool save);

class CPictureFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    CPictureFrame(Application& app, DesktopServices& services, QWidget* parent = nullptr);
    ~CPictureFrame() override;

    WindowKind kind() const override { return WindowKind::PictureWindow; }
    void receive(const AppMessage& message) override;
    void setSummaryText(const std::string& text) override;

    // The menu command of that number; null when there is none.
    QAction* command(int id) const;
    void run(int id);
    void updateCommands();
    // The rule of 32896 (selection false) and 32897 (true): a list to print, and for the
    // selection a selected picture.
    bool canPrint(bool selection) const;

    CPictureVolumeView* volumeTree() const { return volumes_; }
    CPictureMarkView* markTree() const { return marks_; }
    CPictureView* grid() const { return grid_; }
    QSplitter* splitter() const { return splitter_; }
    QComboBox* sizeBox() const { return sizeBox_; }
    CToolBarEx* toolBar() const { return toolBar_; }
    QWidget* infoBar() const { return infoBar_; }
    // A field of the information bar: "name", "type", "size", "modified", "created",
    // "infos".
    QString infoField(const char* name) const;
    QString statusText() const;
    bool byMarks() const { return byMarks_; }
    int sizeIndex() const { return sizeIndex_; }
    // The information bar (and the palette) shown again from the focused pane.
    void refreshInfoBar();

    // Set by the shell: another picture window, the commands of the whole application
    // (searches, help), and what the grid tells the browser (`PictureSelected`, 0x42A).
    std::function<void()> newWindow;
    std::function<void(int)> applicationCommand;
    std::function<void(const AppMessage&)> tellBrowser;
    // Opens a picture library window on a file (32891, 32892); unset: a window of its own.
    std::function<void(const std::filesystem::path&)> openLibrary;
    // Stands in for the printer dialog (tests print into PDF files).
    PrinterChooser printerChooser;

  protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildMenus();
    void buildToolBar();
    void buildInfoBar();
    QAction* add(QMenu* menu, int id, const QString& text, bool built = true);
    void place();
    void showVolumes(bool giveFocus);
    void showMarks();
    void showTreeChoice();
    void relabelOpenWith();
    void setStatusCount(int count);
    void updateVolumePictures();
    void deleteVolumePictures();
    void cleanStores();
    void refreshTitles();
    void newLibrary();
    void showLibrary(const std::filesystem::path& path);
    void selectPictureItem(int32_t itemKey, int32_t volume);
    void volumeTreeChanged();
    void setInfoTexts(const QString& name, const QString& type, const QString& size,
                      const QString& modified, const QString& created, const QString& infos,
                      const QPixmap& icon, bool empty);

    Application& app_;
    DesktopServices& services_;
    std::map<int, QAction*> commands_;
    QSplitter* splitter_;
    CPictureVolumeView* volumes_;
    CPictureMarkView* marks_;
    CPictureView* grid_;
    CToolBarEx* toolBar_ = nullptr;
    QComboBox* sizeBox_ = nullptr;
    QWidget* infoBar_ = nullptr;
    QLabel* status_ = nullptr;
    QMenu* openWithMenu_ = nullptr;
    QMetaObject::Connection focusWatch_;
    std::string summary_;
    int shownCount_ = 0;
    int sizeIndex_ = 0;
    bool byMarks_ = false;
    bool infoCleared_ = false;
};

}  // namespace orvanex
