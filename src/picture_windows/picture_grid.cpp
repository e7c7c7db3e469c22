/*
 * Computes the thumbnail grid's geometry and selection state without drawing anything. A table of
 * card sizes gives each cell's rectangles, and layout derives the columns, rows and gaps from the
 * client size. fixScrollPosition keeps topIndex on a row boundary after each layout or new list,
 * and scrolling, the wheel and the keys move it by whole rows. hitTest and positionAt map points
 * and cells back to 1-based positions. The selection is one bit per picture, high bit first, plus
 * the range ends rangeStart and rangeEnd that the mouse and keys update, where 0 means no end.
 */
#include "picture_windows/picture_grid.h"

#include <algorithm>
#include <array>

namespace orvanex {

namespace {

// One table row per thumbnail size: the card size without and with infos, and the rectangles of
// each layout; `column` is used only with infos.
struct CellRow {
    int32_t size;
    int32_t width, height, infoWidth, infoHeight;
    PictureBox frame, infoFrame, name, infoName, column;
};

// The card sizes of the six thumbnail sizes: what the grid has always drawn. With infos the
// three small sizes keep a frame S wide but 119 high beside the column.
constexpr std::array<CellRow, kGridSizes> kCells{{
    {48,
     77,
     74,
     147,
     145,
     {12, 5, 60, 53},
     {82, 5, 130, 124},
     {5, 54, 67, 67},
     {5, 125, 137, 138},
     {5, 5, 70, 124}},
    {64,
     93,
     90,
     163,
     145,
     {12, 5, 76, 69},
     {82, 5, 146, 124},
     {5, 70, 83, 83},
     {5, 125, 153, 138},
     {5, 5, 70, 124}},
    {96,
     125,
     122,
     195,
     145,
     {12, 5, 108, 101},
     {82, 5, 178, 124},
     {5, 102, 115, 115},
     {5, 125, 185, 138},
     {5, 5, 70, 124}},
    {128,
     157,
     154,
     234,
     154,
     {12, 5, 140, 133},
     {89, 5, 217, 133},
     {5, 134, 147, 147},
     {5, 134, 224, 147},
     {12, 10, 77, 129}},
    {192,
     221,
     218,
     298,
     218,
     {12, 5, 204, 197},
     {89, 5, 281, 197},
     {5, 198, 211, 211},
     {5, 198, 288, 211},
     {12, 42, 77, 161}},
    {256,
     285,
     282,
     362,
     282,
     {12, 5, 268, 261},
     {89, 5, 345, 261},
     {5, 262, 275, 275},
     {5, 262, 352, 275},
     {12, 74, 77, 193}},
}};

// Works on a copy, so the frame passed in is left as it was.
PictureBox fitted(const PictureBox& frame, int32_t width, int32_t height) {
    PictureBox box = frame;
    fitInside(box, width, height);
    return box;
}

}  // namespace

CellGeometry cellGeometry(int sizeIndex, bool infos) {
    // An index outside the table falls back to the first row, the 48-pixel size.
    const CellRow& row = kCells[size_t(sizeIndex >= 0 && sizeIndex < kGridSizes ? sizeIndex : 0)];
    CellGeometry g;
    g.thumbnailSize = row.size;
    g.width = infos ? row.infoWidth : row.width;
    g.height = infos ? row.infoHeight : row.height;
    g.frame = infos ? row.infoFrame : row.frame;
    g.nameLine = infos ? row.infoName : row.name;
    // Without infos the column keeps its default, empty box.
    if (infos) g.infoColumn = row.column;
    return g;
}

PictureBox thumbnailTarget(const PictureBox& frame, const ThumbnailHeader& picture,
                           bool proportional, const ThumbnailHeader* reference,
                           const PictureBox& fitSize) {
    // Any missing or non-positive size falls back to fitting the stored thumbnail size, which also
    // keeps the divisions below from dividing by zero.
    if (!proportional || !reference || reference->width <= 0 || reference->height <= 0 ||
        fitSize.width() <= 0 || fitSize.height() <= 0 || picture.width <= 0 || picture.height <= 0)
        return fitted(frame, picture.thumbWidth, picture.thumbHeight);
    // Worked numbers: with a reference of 1000x800, a fitSize of 100x80 and a picture of 500x400,
    // w is 50 and h is 40. The 64-bit product avoids overflow, and the result is at least 1.
    const int64_t w =
        std::max<int64_t>(1, int64_t(picture.width) * fitSize.width() / reference->width);
    const int64_t h =
        std::max<int64_t>(1, int64_t(picture.height) * fitSize.height() / reference->height);
    // A picture wider or taller than the reference (a duplicate or a failed one never is
    // the reference) would spill over the card: it is fitted instead.
    if (w > frame.width() || h > frame.height())
        return fitted(frame, picture.width, picture.height);
    PictureBox box;
    // Centred in the frame: in a frame from 12 to 108 (96 wide), a box 50 wide starts at 12 + 46 /
    // 2 = 35.
    box.left = frame.left + (frame.width() - int32_t(w)) / 2;
    box.top = frame.top + (frame.height() - int32_t(h)) / 2;
    box.right = box.left + int32_t(w);
    box.bottom = box.top + int32_t(h);
    return box;
}

// ---- List and layout ------------------------------------------------------------------

void PictureGrid::install(int32_t count) {
    // A negative count becomes 0. The selection takes one byte per eight pictures, rounded up, so
    // 9 pictures take 2 bytes.
    count_ = std::max(0, count);
    bits_.assign(size_t(count_ + 7) / 8, 0);
    rangeStart_ = rangeEnd_ = 0;
    topIndex_ = 0;
    fixScrollPosition();
}

void PictureGrid::setCell(int sizeIndex, bool infos) {
    cell_ = cellGeometry(sizeIndex, infos);
    layout();
}

void PictureGrid::setClientSize(int32_t width, int32_t height) {
    clientWidth_ = width;
    clientHeight_ = height;
    layout();
}

void PictureGrid::layout() {
    // There is at least one column and one row even when the client is smaller than a card.
    // Example: a width of 400 with 125-pixel cards gives 3 columns and a gap of (400 - 375) / 3 =
    // 8, so the columns start at x = 4, 137 and 270.
    columns_ = std::max(1, clientWidth_ / cell_.width);
    rows_ = std::max(1, clientHeight_ / cell_.height);
    // A client narrower than one card leaves no gap rather than a negative one.
    gapX_ = std::max(0, (clientWidth_ - columns_ * cell_.width) / columns_);
    gapY_ = std::max(0, (clientHeight_ - rows_ * cell_.height) / rows_);
    fixScrollPosition();
}

void PictureGrid::fixScrollPosition() {
    const int32_t page = columns_ * rows_;
    // When less than a page remains from topIndex, it is pulled back so the last page is full,
    // then rounded down to a row start and kept at 0 or more. Example: count 10, 3 columns, 2 rows
    // and topIndex 6 give 10 - 6 = 4 < 6, so topIndex becomes 4 and then 3.
    if (count_ - topIndex_ < page) topIndex_ = count_ - page;
    topIndex_ = std::max(0, topIndex_ / columns_ * columns_);
}

std::pair<int32_t, int32_t> PictureGrid::cellOrigin(int32_t column, int32_t row) const {
    return {gapX_ / 2 + (gapX_ + cell_.width) * column, gapY_ / 2 + (gapY_ + cell_.height) * row};
}

int32_t PictureGrid::positionAt(int32_t column, int32_t row) const {
    // Positions are 1-based, and a place past the end of the list gives 0.
    const int32_t position = topIndex_ + row * columns_ + column + 1;
    return position <= count_ ? position : 0;
}

// ---- Scrolling ------------------------------------------------------------------------

int32_t PictureGrid::scrollRows() const {
    // Total rows are rounded up: 10 pictures in 3 columns make 4 rows, and with 2 rows shown, 2
    // rows can be scrolled.
    const int32_t totalRows = (count_ + columns_ - 1) / columns_;
    return std::max(0, totalRows - rows_);
}

GridScrollBar PictureGrid::scrollBar() const {
    GridScrollBar bar;
    if (fits()) return bar;
    bar.enabled = true;
    // The maximum is the index of the last row: 9 pictures in 3 columns give 2, and 10 give 3.
    // With page set to the rows shown, the top row can reach scrollRows.
    bar.maximum = count_ % columns_ == 0 ? count_ / columns_ - 1 : count_ / columns_;
    bar.page = rows_;
    bar.position = topIndex_ / columns_;
    bar.upArrow = bar.position > 0;
    bar.downArrow = bar.position < scrollRows();
    return bar;
}

bool PictureGrid::moveRows(int32_t rows) {
    const int32_t position = topIndex_ / columns_ + rows;
    // A target outside 0..scrollRows is refused rather than clamped, so callers pass exact
    // amounts; a Track past either end does nothing.
    if (rows == 0 || position < 0 || position > scrollRows()) return false;
    topIndex_ += rows * columns_;
    return true;
}

bool PictureGrid::scroll(GridScroll action, int32_t trackRow) {
    if (fits()) return false;
    const int32_t position = topIndex_ / columns_;
    const int32_t left = scrollRows() - position;
    switch (action) {
        case GridScroll::LineUp: return moveRows(-1);
        case GridScroll::LineDown: return moveRows(1);
        // PageUp moves by a page, or only up to the top row; PageDown moves by a page, or only
        // down to the last row that can be scrolled to. At the top, the move is 0 and returns
        // false.
        case GridScroll::PageUp: return moveRows(position < rows_ ? -position : -rows_);
        case GridScroll::PageDown: return moveRows(left < rows_ ? left : rows_);
        case GridScroll::Track: return moveRows(trackRow - position);
        case GridScroll::EndTrack:  // the thumb's final position: tracking already moved there
            break;
    }
    return false;
}

bool PictureGrid::wheel(int32_t delta) {
    if (fits() || delta == 0) return false;
    // Three notches of 120 or more turn a page.
    const bool page = delta > 359 || delta < -359;
    if (delta > 0) return scroll(page ? GridScroll::PageUp : GridScroll::LineUp);
    return scroll(page ? GridScroll::PageDown : GridScroll::LineDown);
}

bool PictureGrid::scrollIntoView(int32_t position) {
    if (position < 1 || position > count_) return false;
    const int32_t row = (position - 1) / columns_;
    const int32_t top = topIndex_ / columns_;
    int32_t target = top;
    if (row < top) target = row;
    // The view moves as little as it can: a row below the view becomes its bottom row, and a row
    // above becomes its top row.
    if (row >= top + rows_) target = row - rows_ + 1;
    if (target == top) return false;
    topIndex_ = target * columns_;
    return true;
}

// ---- Hit test -------------------------------------------------------------------------

int32_t PictureGrid::hitTest(int32_t x, int32_t y) const {
    const int32_t halfX = gapX_ / 2, halfY = gapY_ / 2;
    if (x < halfX || y < halfY) return 0;
    const int32_t slotW = cell_.width + gapX_, slotH = cell_.height + gapY_;
    // Each slot is a card plus one gap, and its card starts half a gap in. With 125-pixel cards
    // and a gap of 8, a slot is 133 wide, and a point in column 0 hits only strictly between x = 4
    // and x = 124.
    const int32_t column = x / slotW, row = y / slotH;
    if (column >= columns_ || row >= rows_) return 0;
    // Inside the card, its border and its 5-pixel shadow excluded.
    const int32_t left = column * slotW + halfX, top = row * slotH + halfY;
    const int32_t right = (column + 1) * slotW - halfX - 5;
    const int32_t bottom = (row + 1) * slotH - halfY - 5;
    if (x <= left || x >= right || y <= top || y >= bottom) return 0;
    return topIndex_ + column + columns_ * row + 1;
}

// ---- Selection ------------------------------------------------------------------------

bool PictureGrid::isSelected(int32_t position) const {
    if (position < 1 || position > count_) return false;
    const auto i = size_t(position - 1);
    // Position 1 is mask 0x80 of byte 0, and position 9 is mask 0x80 of byte 1.
    return bits_[i / 8] & (0x80 >> (i % 8));
}

void PictureGrid::select(int32_t position, bool on) {
    if (position < 1 || position > count_) return;
    const auto i = size_t(position - 1);
    const auto bit = uint8_t(0x80 >> (i % 8));
    bits_[i / 8] = on ? uint8_t(bits_[i / 8] | bit) : uint8_t(bits_[i / 8] & ~bit);
}

void PictureGrid::clearSelection() {
    std::fill(bits_.begin(), bits_.end(), uint8_t(0));
}

void PictureGrid::selectAll() {
    // Goes through select one position at a time and leaves the range ends untouched.
    for (int32_t i = 1; i <= count_; ++i) select(i);
}

int32_t PictureGrid::nextSelected(int32_t position) const {
    for (int32_t i = std::max(1, position + 1); i <= count_; ++i)
        if (isSelected(i)) return i;
    return 0;
}

int32_t PictureGrid::previousSelected(int32_t position) const {
    // A position of 0, or one beyond count + 1, starts from the last picture, which makes
    // current() the highest selected position.
    for (int32_t i = (position <= 0 || position > count_ + 1) ? count_ : position - 1; i >= 1; --i)
        if (isSelected(i)) return i;
    return 0;
}

std::vector<int32_t> PictureGrid::selectedPositions() const {
    std::vector<int32_t> out;
    for (int32_t i = nextSelected(0); i; i = nextSelected(i)) out.push_back(i);
    return out;
}

void PictureGrid::selectOnly(int32_t position) {
    clearSelection();
    if (position < 1 || position > count_) return;
    select(position);
    rangeStart_ = rangeEnd_ = position;
    scrollIntoView(position);
}

void PictureGrid::selectRange() {
    // The ends are taken in either order and clamped to 1..count. This only sets bits and never
    // clears any, so callers clear first when the range must shrink.
    const int32_t from = std::max(1, std::min(rangeStart_, rangeEnd_));
    const int32_t to = std::min(count_, std::max(rangeStart_, rangeEnd_));
    for (int32_t i = from; i <= to; ++i) select(i);
}

// ---- Mouse and keys -------------------------------------------------------------------

GridChange PictureGrid::mouseDown(int32_t a, unsigned modifiers) {
    // A click past the list clears the bits but keeps the range ends.
    if (a < 1 || a > count_) {
        clearSelection();
        return {true, false, true};
    }
    if (modifiers & kGridCtrl) {
        if (isSelected(a)) {
            select(a, false);
            // The range ends move to the next selected position after the cell, or to 0 when there
            // is none, which disables the range commands.
            rangeStart_ = rangeEnd_ = nextSelected(a);
        } else {
            rangeStart_ = rangeEnd_ = a;
            select(a);
        }
    } else if (modifiers & kGridShift) {
        // Examples with a range of 5..8: a Shift click on 2 clears the bits and selects 2..8; a
        // Shift click on 6 clears and selects 6..8; a Shift click on 10 selects 5..10 and keeps
        // the earlier bits.
        if (a < rangeStart_ && a < rangeEnd_) {
            clearSelection();
            rangeStart_ = a;
        } else if (a > rangeStart_ && a < rangeEnd_) {
            clearSelection();
            rangeStart_ = a;
        } else {
            rangeEnd_ = a;
        }
        selectRange();
    } else {
        // A selected cell stays as it is, so that a multiple selection can be dragged.
        if (isSelected(a)) return {};
        // The bits are kept only when the range is already exactly this cell.
        if (rangeStart_ != a || rangeEnd_ != a) clearSelection();
        rangeStart_ = rangeEnd_ = a;
        select(a);
    }
    return {true, true, false};
}

GridChange PictureGrid::mouseUp(int32_t a, unsigned modifiers, bool dragged) {
    // Completes a plain click on a selected cell that mouseDown left alone. After a drag, with
    // Ctrl or Shift, or off the list, nothing changes.
    if (dragged || (modifiers & (kGridCtrl | kGridShift)) || a < 1 || a > count_) return {};
    clearSelection();
    select(a);
    rangeStart_ = rangeEnd_ = a;
    return {true, true, false};
}

GridChange PictureGrid::key(GridKey k, unsigned modifiers) {
    if (count_ == 0) return {};
    if (k == GridKey::SelectAll) {
        selectAll();  // the range ends stay: Ctrl+A alone enables no range command
        return {true, false, false};
    }
    const int32_t page = columns_ * rows_;
    // Right, Down and the page keys move from rangeEnd, while Left and Up move from rangeStart.
    // With 4 columns and rangeEnd 3, Down goes to 7.
    int32_t p = rangeEnd_;
    switch (k) {
        case GridKey::PageUp:
            p -= page;
            topIndex_ = std::max(0, topIndex_ - page);
            break;
        case GridKey::PageDown:
            p += page;
            topIndex_ += page;
            break;
        case GridKey::Home:
            p = 1;
            topIndex_ = 0;
            break;
        case GridKey::End:
            p = count_;
            // With fewer pictures than a page this is negative, and PageDown can overshoot; the
            // call below brings topIndex back into range.
            topIndex_ = count_ - page;
            break;
        case GridKey::Left: p = rangeStart_ - 1; break;
        case GridKey::Up: p = rangeStart_ - columns_; break;
        case GridKey::Right: p = rangeEnd_ + 1; break;
        case GridKey::Down: p = rangeEnd_ + columns_; break;
        case GridKey::SelectAll: break;
    }
    if (k == GridKey::PageUp || k == GridKey::PageDown || k == GridKey::Home || k == GridKey::End)
        fixScrollPosition();
    // The clamp keeps the keys inside the list: Left on position 1 stays on 1 and selects it
    // again.
    p = std::clamp(p, 1, count_);
    scrollIntoView(p);
    if (modifiers & kGridShift) {
        // Moving before both ends restarts the range at p; otherwise the end moves and bits are
        // only added.
        if (p < rangeStart_ && p < rangeEnd_) {
            clearSelection();
            rangeStart_ = p;
        } else {
            rangeEnd_ = p;
        }
        selectRange();
    } else {
        // With Ctrl the earlier bits stay, and the new cell is added to them.
        if (!(modifiers & kGridCtrl)) clearSelection();
        rangeStart_ = rangeEnd_ = p;
        select(p);
    }
    return {true, true, false};
}

}  // namespace orvanex
