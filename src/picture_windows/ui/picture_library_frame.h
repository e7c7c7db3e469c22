// A picture library window: the entries of one ".lim" file in a thumbnail grid, filled by
// drops from the picture windows' grids and from other library windows, emptied by
// "Supprimer", printed, and able to find the original of an entry in the catalog.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "app/application.h"
#include "browser/ui/desktop_services.h"
#include "browser/ui/tool_bar.h"
#include "output/ui/printer_chooser.h"
#include "picture_windows/picture_library.h"
#include "picture_windows/ui/picture_view.h"

namespace orvanex {

class CPictureFrame;

// What a drag of library entries carries: the library's file, the view it came from and the
// positions dragged. Other library windows of the run only: the format is ours.
inline constexpr const char* kLibraryDragFormat = "application/x-orvanex-library-entries";
struct LibraryDrag {
    std::filesystem::path library;
    quint64 view = 0;  // the dragging view, so that a view never takes its own entries
    std::vector<int32_t> positions;
};
QMimeData* libraryDragData(const LibraryDrag& drag);
std::optional<LibraryDrag> readLibraryDrag(const QMimeData* data);

// The texts of the library's message boxes.
inline constexpr const char* kOldLibraryTitle = "Modification d'une ancienne bibliothèque...";
inline constexpr const char* kOldLibraryText =
    "Vous ne pouvez pas modifier une bibliothèque créée avec\nune version antérieure de "
    "Orvanex Images.\n\nCréez une nouvelle bibliothèque et transférez les images\nde "
    "l'ancienne puis recommencez.";
inline constexpr const char* kDeleteEntriesText =
    "Etes-vous sûr de vouloir supprimer la sélection\nde la bibliothèque d'images ?";
inline constexpr const char* kOriginalMissingTitle = "Originale introuvable...";
inline constexpr const char* kOriginalMissingText =
    "L'image n'a pas été trouvé dans le volume d'origine.\nVoulez-vous effectuer une recherche "
    "sur l'ensemble de la base ?";

// The grid of a library's entries. Its list holds (0, position) for each entry; the cells
// are read from the file, never from the catalog.
class CPictureLibView : public CPictureView {
    Q_OBJECT
  public:
    explicit CPictureLibView(Application& app, QWidget* parent = nullptr);

    // Opens the file as the window does (a file shorter than the header gets one made of
    // the picture window's settings) and shows its entries at its own size and infos.
    bool openLibrary(const std::filesystem::path& path);
    // The entries listed again from the file.
    void reloadLibrary();
    PictureLibrary& library() { return library_; }
    const PictureLibrary& library() const { return library_; }

    // The selected positions, in order.
    std::vector<int32_t> selectedPositions() const { return grid_.selectedPositions(); }

    // ---- Drops (the drag-and-drop events end here; the tests call them as they are) ----
    // Pictures of a thumbnail grid; an old library refuses them with its message.
    LibraryAddResult dropPictures(const Selection& pairs);
    // Entries of another library's file.
    LibraryAddResult dropEntries(const std::filesystem::path& source,
                                 const std::vector<int32_t>& positions);
    // The drag data of the selected entries, as a drag from this view carries it.
    QMimeData* dragData() const;

    // ---- Header choices: written to bytes 2 and 3, for old libraries too ----
    void chooseSize(int index);
    void toggleInfos();

    // ---- Commands ----
    bool canDelete() const;
    // 32902: asks, then takes the selected entries out of the file. An old library refuses.
    void deleteSelection();
    bool canFindOriginal() const { return grid_.selectedPositions().size() == 1; }
    // 32900: the catalogued picture the selected entry came from, else (asked) the picture
    // search's criteria for it.
    void findOriginal();

    // The "Sélection" commands shown on a right click (set by the frame).
    QMenu* selectionMenu = nullptr;

  signals:
    // The original was found: the picture window selects it.
    void originalFound(int32_t itemKey, int32_t volume);
    // None in its volume, and the user asked for the search over the whole catalog.
    void searchOriginal(const PictureSearchCriteria& criteria);
    // The entries changed (added, deleted, reloaded).
    void entriesChanged(int count);

  protected:
    CellContent readCell(const GridPicture& picture) override;
    void startDrag(QMimeData* mime, int count) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    bool accepts(const QMimeData* mime) const;
    void afterAdding(const LibraryAddResult& result, int32_t countBefore);
    void showEntries();
    void refuseOld() const;

    PictureLibrary library_;
};

// The library window: 500 × 400, its title "Bibliothèque d'images - " + the file's name,
// menu and tool bar 262, a one-pane status bar.
class CPictureLibFrame : public QMainWindow, public AppWindow {
    Q_OBJECT
  public:
    CPictureLibFrame(Application& app, DesktopServices& services, const std::filesystem::path& path,
                     QWidget* parent = nullptr);
    ~CPictureLibFrame() override;

    WindowKind kind() const override { return WindowKind::Other; }
    void receive(const AppMessage&) override {}

    CPictureLibView* view() const { return view_; }
    QComboBox* sizeBox() const { return sizeBox_; }
    CToolBarEx* toolBar() const { return toolBar_; }
    QString statusText() const;
    QAction* command(int id) const;
    void run(int id);
    void updateCommands();
    const std::filesystem::path& path() const { return view_->library().path(); }

    // Set by the shell: the picture window that shows an original (the active one, else a
    // new one), and the picture search run over the whole catalog with given criteria.
    std::function<CPictureFrame*()> pictureWindow;
    std::function<void(const PictureSearchCriteria&)> searchPictures;
    // Stands in for the printer dialog (tests print into PDF files).
    PrinterChooser printerChooser;

  private:
    QAction* add(QMenu* menu, int id, const QString& text);
    void buildToolBar();
    void showOriginal(int32_t itemKey, int32_t volume);
    void refreshSizeBox();

    Application& app_;
    DesktopServices& services_;
    CPictureLibView* view_;
    std::map<int, QAction*> commands_;
    CToolBarEx* toolBar_ = nullptr;
    QComboBox* sizeBox_ = nullptr;
    QLabel* status_ = nullptr;
};

// Opens a library by path as the command line and the picture windows do: a library window
// that already shows that file is brought to the front, else a new one opens (shown, closed
// with its window).
CPictureLibFrame* openLibraryWindow(Application& app, DesktopServices& services,
                                    const std::filesystem::path& path);

}  // namespace orvanex
