// The thumbnail grid as a window pane: the picture window's right pane and the base of the
// picture search results. The layout, scrolling, selection and commands are the Qt-free
// `PictureGrid`, `PictureList` and `PictureCommands`; this pane paints the cards, turns
// mouse, wheel and keys into their calls, and starts the drags that the mark tree and the
// picture libraries accept.
#pragma once

#include <QAbstractScrollArea>
#include <QMenu>
#include <QMimeData>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/application.h"
#include "picture_windows/picture_commands.h"
#include "picture_windows/picture_grid.h"
#include "picture_windows/picture_list.h"

namespace orvanex {

// What a drag of pictures carries: the selected (volume, item key) pairs in position
// order, and the mark the dragging grid shows (0 when it shows no mark), so that a drop on
// another mark can move them. Other windows of the run only: the format is ours.
inline constexpr const char* kPictureDragFormat = "application/x-orvanex-pictures";
QMimeData* pictureDragData(const Selection& pairs, int32_t shownMark);
// The pairs and shown mark of a drag; none when the data is not a picture drag.
struct PictureDrag {
    Selection pairs;
    int32_t shownMark = 0;
};
std::optional<PictureDrag> readPictureDrag(const QMimeData* data);

struct DesktopServices;

// The text of "Ouvrir avec" item n (0-3): the program of `OpenWith1`..`OpenWith4` without
// folder and extension, first letter upper case; " - " when unset.
QString openWithText(const Settings& settings, int n);

class CPictureView : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit CPictureView(Application& app, QWidget* parent = nullptr);
    ~CPictureView() override;

    // ---- What the grid shows (each rebuilds the list and scrolls to the top) ----
    void showCategory(const std::string& path);
    void showVolume(int32_t volume);
    void showFolder(int32_t volume, int32_t itemKey);
    void showMark(int32_t mark);  // PictureSource::kUnmarked, kAllPictures or a mark
    // The current source's list built again (stores, marks, masking or settings changed);
    // the selection is lost as when a list is installed.
    void reload();
    const PictureSource& source() const { return source_; }

    // ---- Display ----
    void setSizeIndex(int index);  // 0..5; re-lays out
    int sizeIndex() const { return sizeIndex_; }
    void setShowInfos(bool on);  // re-lays out
    bool showInfos() const { return infos_; }
    void setProportional(bool on);  // repaints
    bool proportional() const { return proportional_; }
    void setSubFolders(bool on);  // rebuilds the list
    bool subFolders() const { return subFolders_; }

    // ---- List and selection, as the frame, the printing and the tests read them ----
    const PictureList& list() const { return list_; }
    PictureGrid& grid() { return grid_; }
    const PictureGrid& grid() const { return grid_; }
    // The selected picture with the highest position; none when nothing is selected.
    std::optional<GridPicture> currentPicture() const;
    // `select item`: the first cell of that item key alone selected and scrolled into view;
    // false when the list does not hold it.
    bool selectItem(int32_t itemKey);

    // ---- Commands of the selection (menu 256, the frame's "Sélection" menu) ----
    // 32821, 32822-32825, 32820, 32917, 32791, 32789, 32790, 32889, 32890.
    bool isEnabled(int command) const;
    void run(int command);
    // `ApplyFavouriteMark` with the slot's digit.
    void applyFavourite(int digit);
    // What a drop of pictures on a mark of the window's mark tree (target > 0) or on
    // " Sans marque" (target -1) does; `copy` when Ctrl was held.
    EditResult dropOnMark(const Selection& pairs, int32_t target, bool copy);

    // `ItemCommentChanged` and `ItemFlagsChanged` for the grid; the frame passes them on.
    void receive(const AppMessage& message);

    // The context menu 256 (the "Sélection" commands), for the tests.
    QMenu* contextMenu() const { return contextMenu_; }

    // Where "Ouvrir" and "Ouvrir avec" find the drives and the programs: the frame gives
    // the shell's. Until then the mounted file systems and the desktop's programs.
    void setDesktopServices(DesktopServices* services);
    // Another opener of the selection's files (tests); null: back to the desktop's.
    void setOpener(PictureOpener* opener);

  signals:
    // `PictureSelected`: a click or a key made this picture current.
    void pictureSelected(int32_t itemKey, int32_t volume);
    // A click beyond the list: the information bar empties.
    void informationCleared();
    // 0x42A: a double click on a selected cell; the main window opens the current picture.
    void openCurrentPicture();
    // A new list is installed: the frame's status text shows " - %d affichée(s)".
    void listInstalled(int count);
    // 32889 found the original: `SelectPictureItem` for the frame.
    void selectPictureItem(int32_t itemKey, int32_t volume);

  protected:
    // The list of the current source; the search results view gives its own list.
    virtual PictureList buildList();
    // What a click on a cell does besides the grid's own rules (the search view tells the
    // picture window).
    virtual void cellActivated(const GridPicture&) {}
    // A list installed as it is (the search results view installs its results).
    void installList(PictureList list);
    // Whether a right click opens menu 256: here once a range exists.
    virtual bool offersContextMenu() const { return grid_.hasRange(); }
    // What a cell shows of its picture. The grid reads the item from its volume file and the
    // thumbnail from its store; a view whose pictures live elsewhere (a library) gives its own.
    struct CellContent {
        std::string name;  // stored text, display case
        uint64_t size = 0;
        PictureFormat format = kPictureNone;
        std::optional<ThumbnailRecord> record;
    };
    virtual CellContent readCell(const GridPicture& picture);
    // Starts the drag of `count` selected pictures once the pointer moved with the left
    // button held while a range exists; the drag takes `mime`. QDrag cannot run without a
    // window system, so the tests take the data here.
    virtual void startDrag(QMimeData* mime, int count);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    Application& app_;
    PictureSource source_;
    PictureList list_;
    PictureGrid grid_;
    int sizeIndex_ = 0;
    bool infos_ = false;
    bool proportional_ = false;
    bool subFolders_ = false;
    QMenu* contextMenu_ = nullptr;

  private:
    struct Private;
    struct CellData;
    void rebuild();
    void syncScrollBar();
    void relayout();
    void applyChange(const GridChange& change, bool activate);
    void tellCurrent(bool activate);
    CellData& cellData(const GridPicture& picture);
    void paintCell(QImage& image, int32_t position);
    void updateMenu();
    Selection selection() const;
    void editMarks();
    void editComments();
    void removeFromStores();

    std::unique_ptr<Private> d_;
};

}  // namespace orvanex
