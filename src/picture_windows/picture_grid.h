// The thumbnail grid without its window: cell sizes, layout, scrolling, hit testing and
// the multiple selection with the rules of the mouse and the keys. Positions are 1-based
// as the grid's lists count; `topIndex` is the 0-based position of the first cell shown.
#pragma once

#include <cstdint>
#include <vector>

#include "pictures/picture_reader.h"

namespace orvanex {

// One of the six card sizes, with or without the information column. Rectangles are
// (left, top, right, bottom) inside the cell.
struct CellGeometry {
    int32_t thumbnailSize = 0;  // S: 48 ... 256
    int32_t width = 0, height = 0;
    PictureBox frame;       // where the thumbnail is drawn
    PictureBox nameLine;    // the name, centred at its top
    PictureBox infoColumn;  // empty without infos
};
inline constexpr int kGridSizes = 6;
// Any index outside 0..5 is taken as 0.
CellGeometry cellGeometry(int sizeIndex, bool infos);

// Where a thumbnail is drawn inside `frame`. Proportional: its picture's size scaled as
// the reference picture's size is to `fitSize`, centred; a picture that would come out
// larger than the frame, or a list without a reference, falls back to the thumbnail fitted
// into the frame. Never outside the frame, never a division by zero.
PictureBox thumbnailTarget(const PictureBox& frame, const ThumbnailHeader& picture,
                           bool proportional, const ThumbnailHeader* reference,
                           const PictureBox& fitSize);

enum GridModifier : unsigned { kGridNoModifier = 0, kGridShift = 1, kGridCtrl = 2 };

enum class GridKey { PageUp, PageDown, Home, End, Left, Up, Right, Down, SelectAll };

enum class GridScroll { LineUp, LineDown, PageUp, PageDown, Track, EndTrack };

// What the window's vertical scroll bar shows.
struct GridScrollBar {
    bool enabled = false;  // false: the list fits, the bar is empty
    int32_t minimum = 0, maximum = 0, page = 0, position = 0;
    bool upArrow = false, downArrow = false;
};

// What an input did, for the window to act on.
struct GridChange {
    bool repaint = false;          // the selection or the scroll position changed
    bool pictureSelected = false;  // send `PictureSelected` for the current picture
    bool infoCleared = false;      // a click beyond the list: the information bar empties
};

class PictureGrid {
  public:
    // ---- List and layout ----
    // A new list: nothing selected, no range, scrolled to the top.
    void install(int32_t count);
    void setCell(int sizeIndex, bool infos);
    void setClientSize(int32_t width, int32_t height);
    const CellGeometry& cell() const { return cell_; }
    int32_t count() const { return count_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    int32_t gapX() const { return gapX_; }
    int32_t gapY() const { return gapY_; }
    int32_t topIndex() const { return topIndex_; }
    bool fits() const { return count_ <= columns_ * rows_; }
    // The top-left corner of the cell at column c, row r of the client area.
    std::pair<int32_t, int32_t> cellOrigin(int32_t column, int32_t row) const;
    // The position shown at column c, row r; 0 when that place is empty.
    int32_t positionAt(int32_t column, int32_t row) const;

    // ---- Scrolling ----
    GridScrollBar scrollBar() const;
    // The scroll bar's messages, in rows; `trackRow` for Track. True when the grid moved.
    bool scroll(GridScroll action, int32_t trackRow = 0);
    // A wheel rotation in units of 1/120 notch: above 359 units a page, else a line.
    bool wheel(int32_t delta);
    // Brings the position into view by whole rows.
    bool scrollIntoView(int32_t position);

    // ---- Hit test ----
    // The position under a client point (may be beyond the count: an empty place), 0 when
    // the point is on no cell (a gap, a shadow, the border).
    int32_t hitTest(int32_t x, int32_t y) const;

    // ---- Selection ----
    bool isSelected(int32_t position) const;
    void clearSelection();
    void select(int32_t position, bool on = true);
    void selectAll();
    int32_t rangeStart() const { return rangeStart_; }
    int32_t rangeEnd() const { return rangeEnd_; }
    bool hasRange() const { return rangeEnd_ != 0; }
    bool bothRangeEnds() const { return rangeStart_ != 0 && rangeEnd_ != 0; }
    // The first selected position after `position`, or 0.
    int32_t nextSelected(int32_t position) const;
    // The last selected position before `position` (before the end for 0), or 0.
    int32_t previousSelected(int32_t position) const;
    std::vector<int32_t> selectedPositions() const;
    // The current picture: the selected one with the highest position, 0 for none.
    int32_t current() const { return previousSelected(0); }
    // The position alone selected, scrolled into view (`select item`).
    void selectOnly(int32_t position);
    // The selection bits as the lists keep them: picture i is bit 7 - (i - 1) mod 8 of
    // byte (i - 1) div 8.
    const std::vector<uint8_t>& selectionBits() const { return bits_; }

    // ---- Mouse and keys ----
    GridChange mouseDown(int32_t position, unsigned modifiers);
    // Without a drag and without Ctrl or Shift, the selection shrinks to the clicked cell.
    GridChange mouseUp(int32_t position, unsigned modifiers, bool dragged);
    // True when a double click opens the picture (0x42A): the cell is selected.
    bool doubleClick(int32_t position) const { return isSelected(position); }
    // A drag starts only once a range exists.
    bool canDrag() const { return rangeEnd_ != 0; }
    GridChange key(GridKey key, unsigned modifiers);

  private:
    void layout();
    void fixScrollPosition();
    int32_t scrollRows() const;  // the rows below the top that can be scrolled to
    bool moveRows(int32_t rows);
    void selectRange();

    int32_t count_ = 0;
    std::vector<uint8_t> bits_;
    int32_t rangeStart_ = 0, rangeEnd_ = 0;
    int32_t topIndex_ = 0;
    CellGeometry cell_ = cellGeometry(0, false);
    int32_t clientWidth_ = 0, clientHeight_ = 0;
    int32_t columns_ = 1, rows_ = 1, gapX_ = 0, gapY_ = 0;
};

}  // namespace orvanex
