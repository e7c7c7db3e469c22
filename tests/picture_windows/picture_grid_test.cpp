// The grid's geometry, scrolling, hit test and selection rules, as tables of cases.
#include "picture_windows/picture_grid.h"

#include <gtest/gtest.h>

namespace orvanex {
namespace {

using Positions = std::vector<int32_t>;

// Four columns and three rows of the smallest card (77 × 74), with a gap of 10 pixels
// both ways: cell (c, r) starts at (5 + 87c, 5 + 84r).
PictureGrid grid(int32_t count) {
    PictureGrid g;
    g.setCell(0, false);
    g.setClientSize(4 * 77 + 40, 3 * 74 + 30);
    g.install(count);
    return g;
}

TEST(PictureGrid, CellTableAndLayout) {
    EXPECT_EQ(cellGeometry(3, true).width, 234);
    EXPECT_EQ(cellGeometry(3, true).infoColumn.left, 12);
    EXPECT_EQ(cellGeometry(5, false).frame.right, 268);
    for (int index : {-1, 6, 99}) {  // taken as size 0
        EXPECT_EQ(cellGeometry(index, false).width, 77);
        EXPECT_EQ(cellGeometry(index, true).height, 145);
    }
    for (int i = 0; i < kGridSizes; ++i)
        for (bool infos : {false, true}) {
            const CellGeometry c = cellGeometry(i, infos);
            EXPECT_LE(c.frame.right, c.width - 6) << i;  // inside the card, off its shadow
            EXPECT_LE(c.nameLine.bottom, c.height - 6) << i;
            EXPECT_EQ(c.infoColumn.width() > 0, infos) << i;
        }
    const PictureGrid g = grid(25);
    EXPECT_EQ(g.columns(), 4);
    EXPECT_EQ(g.rows(), 3);
    EXPECT_EQ(g.gapX(), 10);
    EXPECT_EQ(g.cellOrigin(1, 2), std::make_pair(5 + 87, 5 + 2 * 84));
    EXPECT_EQ(g.positionAt(0, 0), 1);
    // A client narrower than a card still has one column, and no negative gap.
    PictureGrid narrow;
    narrow.setClientSize(50, 50);
    EXPECT_EQ(narrow.columns(), 1);
    EXPECT_EQ(narrow.gapX(), 0);
}

TEST(PictureGrid, ScrollRangeEndsAtTheLastRow) {
    struct Case {
        int32_t count;
        bool enabled;
        int32_t maximum;
    };
    for (const Case& c : std::vector<Case>{
             {25, true, 6}, {24, true, 5}, {13, true, 3}, {12, false, 0}, {0, false, 0}}) {
        const GridScrollBar bar = grid(c.count).scrollBar();
        EXPECT_EQ(bar.enabled, c.enabled) << c.count;
        EXPECT_EQ(bar.maximum, c.maximum) << c.count;
        if (c.enabled) {
            EXPECT_EQ(bar.page, 3);
            EXPECT_FALSE(bar.upArrow);
            EXPECT_TRUE(bar.downArrow);
        }
    }
}

TEST(PictureGrid, WheelAndScrollBarMoves) {
    struct Step {
        int32_t wheel;  // 0: the scroll bar action instead
        GridScroll action;
        int32_t expectedRow;
    };
    // 25 pictures: seven rows, three shown, so rows 0 to 4 can be the top one.
    const std::vector<Step> steps = {
        {-360, {}, 3},                 // a page down
        {-240, {}, 4},                 // a line: 240 is two notches
        {-120, {}, 4},                 // nothing beyond the end
        {360, {}, 1},                  // a page up
        {480, {}, 0},                  // less than a page left: to the top
        {0, GridScroll::PageDown, 3},  //
        {0, GridScroll::PageDown, 4},  // less than a page left: to the end
        {0, GridScroll::LineUp, 3},    //
        {-359, {}, 4},                 // one unit short of a page
        {0, GridScroll::EndTrack, 4},  // the final thumb position is ignored
    };
    PictureGrid g = grid(25);
    for (size_t i = 0; i < steps.size(); ++i) {
        if (steps[i].wheel)
            g.wheel(steps[i].wheel);
        else
            g.scroll(steps[i].action);
        EXPECT_EQ(g.topIndex(), steps[i].expectedRow * 4) << "step " << i;
    }
    EXPECT_TRUE(g.scroll(GridScroll::Track, 2));
    EXPECT_EQ(g.scrollBar().position, 2);
    PictureGrid fitting = grid(12);
    EXPECT_FALSE(fitting.wheel(-360));
    EXPECT_EQ(fitting.topIndex(), 0);
    // A relayout brings the top back so that the last rows are used.
    g.scroll(GridScroll::Track, 4);
    g.setClientSize(4 * 77 + 40, 3 * 74 + 30);
    EXPECT_EQ(g.topIndex(), 12);
}

TEST(PictureGrid, HitsAtCellEdges) {
    PictureGrid g = grid(25);
    struct Case {
        int32_t x, y, position;
    };
    // Cell 1 spans x 5..82 and y 5..79; its last 5 pixels are shadow.
    const std::vector<Case> cases = {
        {0, 0, 0},    {5, 40, 0},   {6, 40, 1},   {76, 40, 1},  {77, 40, 0},   {40, 5, 0},
        {40, 6, 1},   {40, 73, 1},  {40, 74, 0},  {92, 40, 0},  {93, 40, 2},   {40, 90, 5},
        {337, 40, 4}, {338, 40, 0}, {347, 40, 0}, {40, 251, 0}, {266, 258, 0}, {267, 232, 12},
    };
    for (const Case& c : cases) EXPECT_EQ(g.hitTest(c.x, c.y), c.position) << c.x << "," << c.y;
    g.scroll(GridScroll::Track, 4);  // rows 4-6: positions 17..28, 26 and later empty
    EXPECT_EQ(g.hitTest(6, 6 + 84), 21);
    EXPECT_EQ(g.hitTest(6 + 87, 6 + 2 * 84), 26);  // an empty place: beyond the count
    EXPECT_EQ(g.positionAt(1, 2), 0);
}

struct Input {
    enum { Down, Up, Drag, Key } what;
    int32_t value;  // a position, or a GridKey
    unsigned modifiers = kGridNoModifier;
};
Input down(int32_t p, unsigned m = kGridNoModifier) {
    return {Input::Down, p, m};
}
Input key(GridKey k, unsigned m = kGridNoModifier) {
    return {Input::Key, int32_t(k), m};
}

void run(PictureGrid& g, const Input& in) {
    switch (in.what) {
        case Input::Down: g.mouseDown(in.value, in.modifiers); break;
        case Input::Up: g.mouseUp(in.value, in.modifiers, false); break;
        case Input::Drag: g.mouseUp(in.value, in.modifiers, true); break;
        case Input::Key: g.key(GridKey(in.value), in.modifiers); break;
    }
}

TEST(PictureGrid, MouseAndKeyRules) {
    struct Case {
        const char* name;
        std::vector<Input> inputs;
        Positions selected;
        int32_t rangeStart, rangeEnd;
    };
    const Input up6{Input::Up, 6}, drag6{Input::Drag, 6};
    const std::vector<Case> cases = {
        {"click", {down(6), up6}, {6}, 6, 6},
        {"ctrl adds", {down(3), down(5, kGridCtrl)}, {3, 5}, 5, 5},
        {"ctrl removes", {down(3), down(5, kGridCtrl), down(3, kGridCtrl)}, {5}, 5, 5},
        {"ctrl removes the last", {down(3), down(3, kGridCtrl)}, {}, 0, 0},
        {"shift extends", {down(3), down(6, kGridShift)}, {3, 4, 5, 6}, 3, 6},
        {"shift below",
         {down(3), down(6, kGridShift), down(1, kGridShift)},
         {1, 2, 3, 4, 5, 6},
         1,
         6},
        {"shift inside", {down(3), down(6, kGridShift), down(4, kGridShift)}, {4, 5, 6}, 4, 6},
        {"shift beyond",
         {down(3), down(6, kGridShift), down(9, kGridShift)},
         {3, 4, 5, 6, 7, 8, 9},
         3,
         9},
        // A selected cell keeps the selection on button down, for a drag; the button up
        // without a drag reduces it to the cell.
        {"down on a selected cell", {down(3), down(6, kGridShift), down(6)}, {3, 4, 5, 6}, 3, 6},
        {"up without drag", {down(3), down(6, kGridShift), down(6), up6}, {6}, 6, 6},
        {"up after a drag", {down(3), down(6, kGridShift), down(6), drag6}, {3, 4, 5, 6}, 3, 6},
        {"click beyond the list", {down(3), down(26)}, {}, 3, 3},
        // Ctrl+A selects everything and leaves the range ends as they were.
        {"ctrl+a on a fresh grid", {key(GridKey::SelectAll, kGridCtrl)}, {}, 0, 0},
        {"shift+left then shift+right",
         {down(6), key(GridKey::Left, kGridShift), key(GridKey::Right, kGridShift)},
         {5, 6, 7},
         5,
         7},
        {"left", {down(6), key(GridKey::Left)}, {5}, 5, 5},
        {"right", {down(6), key(GridKey::Right)}, {7}, 7, 7},
        {"up", {down(6), key(GridKey::Up)}, {2}, 2, 2},
        {"up at the top", {down(2), key(GridKey::Up)}, {1}, 1, 1},
        {"down", {down(6), key(GridKey::Down)}, {10}, 10, 10},
        {"down at the end", {down(23), key(GridKey::Down)}, {25}, 25, 25},
        {"ctrl+right keeps", {down(6), key(GridKey::Right, kGridCtrl)}, {6, 7}, 7, 7},
        {"shift+up", {down(6), key(GridKey::Up, kGridShift)}, {2, 3, 4, 5, 6}, 2, 6},
        {"home", {down(6), key(GridKey::Home)}, {1}, 1, 1},
        {"end", {down(6), key(GridKey::End)}, {25}, 25, 25},
        {"page down", {down(6), key(GridKey::PageDown)}, {18}, 18, 18},
        {"right on a fresh grid", {key(GridKey::Right)}, {1}, 1, 1},
    };
    for (const Case& c : cases) {
        PictureGrid g = grid(25);
        for (const Input& in : c.inputs) run(g, in);
        if (std::string(c.name) == "ctrl+a on a fresh grid") {
            EXPECT_EQ(g.selectedPositions().size(), 25u);
            EXPECT_FALSE(g.hasRange());
            EXPECT_FALSE(g.bothRangeEnds());
        } else {
            EXPECT_EQ(g.selectedPositions(), c.selected) << c.name;
        }
        EXPECT_EQ(g.rangeStart(), c.rangeStart) << c.name;
        EXPECT_EQ(g.rangeEnd(), c.rangeEnd) << c.name;
    }
}

TEST(PictureGrid, KeysScrollTheCurrentCellIntoView) {
    PictureGrid g = grid(25);
    g.mouseDown(6, kGridNoModifier);
    EXPECT_TRUE(g.key(GridKey::End, kGridNoModifier).pictureSelected);
    EXPECT_EQ(g.topIndex(), 16);  // row 6 is the last one shown
    g.key(GridKey::Home, kGridNoModifier);
    EXPECT_EQ(g.topIndex(), 0);
    g.key(GridKey::PageDown, kGridNoModifier);
    EXPECT_EQ(g.topIndex(), 12);
    g.key(GridKey::PageUp, kGridNoModifier);
    EXPECT_EQ(g.topIndex(), 0);
    EXPECT_EQ(g.current(), 1);
    // One column: Home still reaches the first picture.
    PictureGrid column;
    column.setClientSize(77, 74 * 2);
    column.install(5);
    column.key(GridKey::End, kGridNoModifier);
    column.key(GridKey::Home, kGridNoModifier);
    EXPECT_EQ(column.topIndex(), 0);
    EXPECT_EQ(column.key(GridKey::Right, kGridNoModifier).repaint, true);
    EXPECT_EQ(grid(0).key(GridKey::Right, kGridNoModifier).repaint, false);
}

TEST(PictureGrid, SelectionBitsAndWalks) {
    PictureGrid g = grid(20);
    for (int32_t p : {1, 9, 16}) g.select(p);
    EXPECT_EQ(g.selectionBits(), (std::vector<uint8_t>{0x80, 0x81, 0x00}));
    EXPECT_EQ(g.nextSelected(0), 1);
    EXPECT_EQ(g.nextSelected(9), 16);
    EXPECT_EQ(g.nextSelected(16), 0);
    EXPECT_EQ(g.previousSelected(0), 16);
    EXPECT_EQ(g.previousSelected(9), 1);
    EXPECT_EQ(g.current(), 16);
    g.selectOnly(20);
    EXPECT_EQ(g.selectedPositions(), Positions{20});
    EXPECT_EQ(g.topIndex(), 8);  // scrolled so that its row shows
    EXPECT_TRUE(g.doubleClick(20));
    EXPECT_FALSE(g.doubleClick(19));
    g.install(3);
    EXPECT_TRUE(g.selectedPositions().empty());
    EXPECT_FALSE(g.canDrag());
}

TEST(ThumbnailTarget, ProportionalNeverDividesByZeroNorLeavesTheFrame) {
    const PictureBox frame{12, 5, 108, 101};  // 96 × 96
    auto picture = [](int16_t w, int16_t h, int16_t tw, int16_t th) {
        ThumbnailHeader t;
        t.width = w, t.height = h, t.thumbWidth = tw, t.thumbHeight = th;
        return t;
    };
    const ThumbnailHeader reference = picture(200, 100, 64, 32);
    const PictureBox fit{0, 0, 96, 48};
    struct Case {
        const char* name;
        ThumbnailHeader picture;
        bool proportional;
        const ThumbnailHeader* reference;
        PictureBox fit;
        PictureBox expected;
    };
    const ThumbnailHeader zero = picture(0, 0, 0, 0);
    const std::vector<Case> cases = {
        {"half the reference", picture(100, 50, 32, 16), true, &reference, fit, {36, 41, 84, 65}},
        {"the reference itself", reference, true, &reference, fit, {12, 29, 108, 77}},
        {"not proportional: fitted",
         picture(100, 50, 32, 16),
         false,
         &reference,
         fit,
         {12, 29, 108, 77}},
        {"no reference", picture(100, 50, 32, 16), true, nullptr, fit, {12, 29, 108, 77}},
        {"a zero reference", picture(100, 50, 32, 16), true, &zero, fit, {12, 29, 108, 77}},
        {"no fit", picture(100, 50, 32, 16), true, &reference, {}, {12, 29, 108, 77}},
        // Taller than the reference (the reference is the widest): fitted, inside.
        {"taller than the reference",
         picture(50, 400, 8, 64),
         true,
         &reference,
         fit,
         {54, 5, 66, 101}},
        {"a tiny picture", picture(1, 1, 1, 1), true, &reference, fit, {59, 52, 60, 53}},
    };
    for (const Case& c : cases) {
        const PictureBox b = thumbnailTarget(frame, c.picture, c.proportional, c.reference, c.fit);
        EXPECT_EQ(std::tie(b.left, b.top, b.right, b.bottom),
                  std::tie(c.expected.left, c.expected.top, c.expected.right, c.expected.bottom))
            << c.name << ": " << b.left << "," << b.top << "," << b.right << "," << b.bottom;
        EXPECT_TRUE(b.left >= frame.left && b.right <= frame.right && b.top >= frame.top &&
                    b.bottom <= frame.bottom)
            << c.name;
    }
}

}  // namespace
}  // namespace orvanex
