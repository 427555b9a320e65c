// The preview's rules without a display: handle zones, resize and move
// limits, drag reports, zoom steps, cursor zones and ruler marks.
#include "mac_Scanner/twain/ui/previewgeometry.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vx::twain {

// GoogleTest finds this printer by argument-dependent lookup, so it must stay in vx::twain and
// outside the anonymous namespace below. Without it a failed comparison would not show the
// rectangle as (x, y, w, h).
void PrintTo(const RectD& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.w << ", " << r.h << ")";
}

namespace {

// Its edges are left 100, right 300, top 100 and bottom 250; the expected numbers in the tests
// below derive from these.
const RectD kRect{100, 100, 200, 150}; // x, y, w, h
const RectD kBounds{0, 0, 612, 842};

// The cases fix a band reaching 5 to each side of an edge, with its minimum included and its
// maximum excluded. For the top edge at y = 100, 96 and 104 hit, while 105 is already the interior
// and 94.9 is outside. Where zones meet, the edge is found before the corner.
TEST(ScanRectHandles, ZonesInOrderFirstWins)
{
    struct Case
    {
        const char* name;
        double px, py;
        int handle;
    };
    const Case cases[] = {
        {"TopEdgeOuterHalf", 200, 96, kHandleTop},
        {"TopEdgeInnerHalf", 200, 104, kHandleTop},
        {"BottomEdge", 200, 250, kHandleBottom},
        {"LeftEdge", 97, 175, kHandleLeft},
        {"RightEdge", 303, 175, kHandleRight},
        {"TopLeftCorner", 96, 96, kHandleTopLeft},
        {"TopRightCorner", 304, 96, kHandleTopRight},
        {"BottomRightCorner", 304, 254, kHandleBottomRight},
        {"BottomLeftCorner", 96, 254, kHandleBottomLeft},
        // x+5 is the top zone's left edge: the top edge (0) wins over the corner (4).
        {"TopEdgeBeatsCornerAtItsEdge", 105, 100, kHandleTop},
        {"CornerZoneEndsBeforeEdgeZone", 104.9, 100, kHandleTopLeft},
        {"Inside", 200, 175, kHandleMove},
        {"ZoneMaxIsExclusive", 200, 105, kHandleMove},
        {"Outside", 50, 50, kHandleOutside},
        {"JustOutsideTheZones", 200, 94.9, kHandleOutside},
    };
    // All cases share one expectation, so the streamed name is what tells which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(hitHandle(kRect, c.px, c.py), c.handle) << c.name;
}

// A resize keeps the opposite side fixed and stops at a minimum of 14 wide or 13 high. Pulling the
// top down by 500 leaves the bottom at 250, so y becomes 250 - 13 = 237; the left side likewise
// stops at 300 - 14 = 286. Growth ends at the view: 842 - 100 = 742 high, 612 - 100 = 512 wide. A
// move keeps the size and stops at 612 - 200 = 412 and 842 - 150 = 692.
TEST(ScanRectResize, RulesAndClamps)
{
    struct Case
    {
        const char* name;
        int handle;
        double dx, dy;
        RectD expected;
    };
    const Case cases[] = {
        {"TopDown", kHandleTop, 0, 20, {100, 120, 200, 130}},
        {"TopDownPastBottomKeeps13AndBottom", kHandleTop, 0, 500, {100, 237, 200, 13}},
        {"TopAboveViewStopsAtZeroKeepsBottom", kHandleTop, 0, -150, {100, 0, 200, 250}},
        {"BottomBelowViewEndsAtViewBottom", kHandleBottom, 0, 1000, {100, 100, 200, 742}},
        {"BottomUpPastTopKeeps13", kHandleBottom, 0, -500, {100, 100, 200, 13}},
        {"LeftRightPastRightKeeps14AndRightSide", kHandleLeft, 500, 0, {286, 100, 14, 150}},
        {"LeftPastViewStopsAtZero", kHandleLeft, -300, 0, {0, 100, 300, 150}},
        {"RightPastViewEndsAtViewRight", kHandleRight, 1000, 0, {100, 100, 512, 150}},
        {"RightLeftPastLeftKeeps14", kHandleRight, -500, 0, {100, 100, 14, 150}},
        {"TopLeftCornerAppliesBoth", kHandleTopLeft, -10, -10, {90, 90, 210, 160}},
        {"TopRightCorner", kHandleTopRight, 10, -10, {100, 90, 210, 160}},
        {"BottomRightCorner", kHandleBottomRight, 10, 10, {100, 100, 210, 160}},
        {"BottomLeftCorner", kHandleBottomLeft, -10, 10, {90, 100, 210, 160}},
        {"EdgeIgnoresTheOtherAxis", kHandleTop, 40, 10, {100, 110, 200, 140}},
        {"Move", kHandleMove, 10, -20, {110, 80, 200, 150}},
        {"MoveStopsFlushLeftTop", kHandleMove, -500, -500, {0, 0, 200, 150}},
        {"MoveStopsFlushRightBottom", kHandleMove, 1000, 1000, {412, 692, 200, 150}},
        {"HandleAbove8Unchanged", kHandleOutside, 10, 10, kRect},
        {"NegativeHandleUnchanged", -1, 10, 10, kRect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resizeScanRect(kRect, c.handle, c.dx, c.dy, kBounds), c.expected) << c.name;
}

// When the rectangle cannot fit, the limit on the far side wins over the one at zero: x = 612 -
// 700 = -88 and y = 842 - 900 = -58. Swapping the order of the two clamps would give 0, 0 instead.
TEST(ScanRectResize, RectLargerThanViewEndsWithFarSideOnFarSide)
{
    const RectD big{10, 10, 700, 900};
    // The parentheses round the braced rectangle keep the macro from splitting it at its commas.
    EXPECT_EQ(resizeScanRect(big, kHandleMove, 5, 5, kBounds), (RectD{-88, -58, 700, 900}));
}

// A handle zone is wider than the area that starts a drag: y = 97 hits the top handle but lies
// above the rectangle's top at 100, so begin() refuses it. After a refused press, move() and end()
// must return empty lists.
TEST(ScanRectDrag, PressOutsideOrOnOuterHalfReportsNothing)
{
    ScanRectDrag drag;
    EXPECT_FALSE(drag.begin(kRect, 50, 50));
    EXPECT_FALSE(drag.begin(kRect, 200, 97)); // top handle, outer half
    EXPECT_TRUE(drag.move(200, 120, kBounds).empty());
    EXPECT_TRUE(drag.end().empty());
}

TEST(ScanRectDrag, ReportOrderDuringAndAfterADrag)
{
    ScanRectDrag drag;
    ASSERT_TRUE(drag.begin(kRect, 200, 102)); // top handle, inner half
    EXPECT_EQ(drag.handle(), kHandleTop);
    // The step is 112 - 102 = 10 down, so y goes from 100 to 110 and the height from 150 to 140.
    // The unlock comes before the first new rectangle.
    const auto step = drag.move(200, 112, kBounds);
    // The size is asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(step.size(), 2u);
    EXPECT_EQ(step[0].kind, DragReport::Unlock);
    EXPECT_TRUE(step[0].unlocked);
    EXPECT_EQ(step[1].kind, DragReport::ScanRect);
    EXPECT_EQ(step[1].rect, (RectD{100, 110, 200, 140}));
    drag.move(200, 122, kBounds);
    // The second step added another 10, so the final rectangle starts at 120 and is 130 high. It
    // is reported before the lock is set again.
    const auto done = drag.end();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].kind, DragReport::ScanRectDragged);
    EXPECT_EQ(done[0].rect, (RectD{100, 120, 200, 130}));
    EXPECT_EQ(done[1].kind, DragReport::Unlock);
    EXPECT_FALSE(done[1].unlocked);
}

// With no move() there is no unlocking report, yet end() still sends the unchanged rectangle and
// the closing lock report. A receiver must therefore accept a dragged report that no unlock came
// before.
TEST(ScanRectDrag, ClickWithoutMotionReportsDraggedWhileStillLocked)
{
    ScanRectDrag drag;
    ASSERT_TRUE(drag.begin(kRect, 200, 175));
    const auto done = drag.end();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0].kind, DragReport::ScanRectDragged);
    EXPECT_EQ(done[0].rect, kRect);
    EXPECT_EQ(done[1].kind, DragReport::Unlock);
    EXPECT_FALSE(done[1].unlocked);
}

TEST(ScanRectDrag, StepsApplyFromTheLastPointSoAClippedStepIsLost)
{
    ScanRectDrag drag;
    ASSERT_TRUE(drag.begin(kRect, 200, 175));
    // The step is -100 - 175 = -275, which would put y at -175, so it is clamped to 0. The last
    // point still becomes -100, and the next step adds 50 to give y = 50. Measured from the press
    // point, the pointer would still be 225 above it and y would stay at 0.
    drag.move(200, -100, kBounds); // clipped at the top: y = 0
    drag.move(200, -50, kBounds);  // 50 down from the last point
    EXPECT_EQ(drag.rect(), (RectD{100, 50, 200, 150}));
}

// The origin moves against the pointer: 10 - (90 - 100) = 20 and 20 - (130 - 100) = -10. The
// negative value is kept, since no limit applies here. Returning to the press point restores the
// starting origin exactly.
TEST(CanvasDrag, OriginFollowsThePointerUnconstrained)
{
    CanvasDrag drag;
    drag.begin(10, 20, 100, 100);
    drag.move(90, 130); // left 10, down 30
    EXPECT_EQ(drag.originX(), 20);
    EXPECT_EQ(drag.originY(), -10);
    drag.move(100, 100);
    EXPECT_EQ(drag.originX(), 10);
    EXPECT_EQ(drag.originY(), 20);
}

TEST(Zoom, FlagsAfterRepeatedEnlargeAndReduce)
{
    ZoomState z;
    // Four doublings take the scale from 1 through 2, 4 and 8 to the limit of 16.
    for (int i = 0; i < 5 - 1; ++i)
        EXPECT_TRUE(z.enlarge());
    EXPECT_EQ(z.scale, 16);
    EXPECT_FALSE(z.zoomOutToolTipBool);
    EXPECT_TRUE(z.zoomInToolTipBool);
    EXPECT_FALSE(z.enlarge()); // the fifth call from 1 is already at 16
    EXPECT_EQ(z.scale, 16);
    EXPECT_FALSE(z.zoomOutToolTipBool);

    EXPECT_TRUE(z.reduce());
    EXPECT_EQ(z.scale, 8);
    EXPECT_TRUE(z.zoomInToolTipBool);
    EXPECT_TRUE(z.zoomOutToolTipBool);
    z.reduce();
    z.reduce();
    EXPECT_TRUE(z.reduce());
    EXPECT_EQ(z.scale, 1);
    EXPECT_FALSE(z.zoomInToolTipBool);
    // Both flags are set to the opposite of what is expected, which proves that reduce() writes
    // them even when it returns false and leaves the scale alone.
    z.zoomInToolTipBool = true;
    z.zoomOutToolTipBool = false;
    EXPECT_FALSE(z.reduce()); // at 1: only the flags
    EXPECT_EQ(z.scale, 1);
    EXPECT_FALSE(z.zoomInToolTipBool);
    EXPECT_TRUE(z.zoomOutToolTipBool);
}

// The return value says whether the scale changed: true on the way from 8 to 1, false for the
// second call, which finds 1 already.
TEST(Zoom, ResetFromEightReturnsToOne)
{
    ZoomState z;
    z.enlarge();
    z.enlarge();
    z.enlarge();
    ASSERT_EQ(z.scale, 8);
    EXPECT_TRUE(z.reset());
    EXPECT_EQ(z.scale, 1);
    EXPECT_FALSE(z.zoomInToolTipBool);
    EXPECT_TRUE(z.zoomOutToolTipBool);
    EXPECT_FALSE(z.reset());
}

// Functions 0, 1 and 3 map to the indexes 0, 1 and 2, so function 2 has none and gives -1.
// functionForIndex() is the reverse mapping and also answers -1 outside its range.
TEST(Tools, FunctionIndexes)
{
    EXPECT_EQ(getFunctionIndex(0), 0);
    EXPECT_EQ(getFunctionIndex(1), 1);
    EXPECT_EQ(getFunctionIndex(2), -1);
    EXPECT_EQ(getFunctionIndex(3), 2);
    EXPECT_EQ(getFunctionIndex(7), -1);
    EXPECT_EQ(functionForIndex(2), 3);
    EXPECT_EQ(functionForIndex(-1), -1);
    EXPECT_EQ(functionForIndex(3), -1);
}

TEST(Tools, CursorZonesPerTool)
{
    // The nine zones are the interior and the eight handles. They cover just the inner half of
    // each handle, matching where ScanRectDrag accepts a press, so y = 97 shows no cursor although
    // hitHandle() finds the top handle there.
    const auto rectZones = cursorZones(0, kRect, kBounds, 1);
    ASSERT_EQ(rectZones.size(), 9u);
    struct Case
    {
        const char* name;
        double px, py;
        PreviewCursor cursor;
    };
    const Case cases[] = {
        {"Interior", 200, 175, PreviewCursor::Move},
        {"TopLeft", 101, 101, PreviewCursor::Backslash},
        {"Top", 200, 102, PreviewCursor::Vertical},
        {"TopRight", 298, 101, PreviewCursor::Slash},
        {"BottomRight", 298, 248, PreviewCursor::Backslash},
        {"Bottom", 200, 248, PreviewCursor::Vertical},
        {"BottomLeft", 101, 248, PreviewCursor::Slash},
        {"Left", 101, 175, PreviewCursor::Horizontal},
        {"Right", 298, 175, PreviewCursor::Horizontal},
        {"OuterHalfHasNone", 200, 97, PreviewCursor::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cursorAt(rectZones, c.px, c.py), c.cursor) << c.name;

    // The point (5, 5) lies outside kRect, so for this tool and the next the zone does not depend
    // on the scan rectangle.
    EXPECT_EQ(cursorAt(cursorZones(1, kRect, kBounds, 4), 5, 5), PreviewCursor::OpenHand);
    // Tool index 2 is the zoom-out click tool.
    EXPECT_EQ(cursorAt(cursorZones(2, kRect, kBounds, 4), 5, 5), PreviewCursor::ZoomOut);
    // At scale 1 there is nothing left to reduce, so the same tool shows the limit cursor.
    EXPECT_EQ(cursorAt(cursorZones(2, kRect, kBounds, 1), 5, 5), PreviewCursor::ZoomLimit);
    EXPECT_TRUE(cursorZones(-1, kRect, kBounds, 1).empty());
    EXPECT_TRUE(cursorZones(5, kRect, kBounds, 1).empty());
}

struct MarkCase
{
    const char* name;
    // The rows fill this in order: horizontal, document extent, real size in inches,
    // magnification, scroll fraction, ruler thickness and unit name.
    RulerInput in;
    // Just the leading long marks need to be listed; the test cuts the actual list to this length.
    std::vector<std::pair<double, std::string>> longMarks; // position, label
    // Counts short and long marks together, so it also catches extra marks beyond the listed ones.
    std::size_t count;
};

class RulerMarks : public ::testing::TestWithParam<MarkCase>
{};

TEST_P(RulerMarks, PositionsAndLabels)
{
    const MarkCase& c = GetParam();
    const auto marks = rulerMarks(c.in);
    EXPECT_EQ(marks.size(), c.count);
    std::vector<std::pair<double, std::string>> longMarks;
    for (const RulerMark& m : marks)
        if (m.longTick)
            longMarks.emplace_back(m.position, m.label);
    // The minimum matters: resizing to the expected length alone would pad a short result with
    // empty entries, while this leaves it short and the comparison fails.
    longMarks.resize(std::min(longMarks.size(), c.longMarks.size()));
    EXPECT_EQ(longMarks, c.longMarks);
}

// An 8.5 x 11.69 inch area shown 850 x 1169 points: 100 points an inch.
// (A table built in a function: GCC 12 at -O3 reports a bogus uninitialized
// string when the cases are copied out of ::testing::Values.)
std::vector<MarkCase> MarkCases()
{
    // Marks at every half inch from 0 to 8.5 make 18, and 11.69 inches give 24. The vertical ruler
    // counts from the bottom, so 2 inches lie at 1169 - 200 = 969. In pixel units the label is
    // inches times resolution: 2 inches are 600 at 300 and 2400 at 1200. In the magnified case, 6
    // inches lie at (6 - 4.25) * 200 = 350, and the nine marks run from 4.5 to 8.5.
    return {
        MarkCase{"InchesEveryHalfLabelledEveryTwo",
                 {true, 850, 8.5, 1, 0, 25, "inch"},
                 {{0, ""}, {200, "2"}, {400, "4"}, {600, "6"}, {800, "8"}},
                 18},
        MarkCase{"UnknownUnitNameIsInches",
                 {false, 1169, 11.69, 1, 0, 25, "inch_Vert"},
                 {{1169, ""}, {969, "2"}, {769, "4"}},
                 24},
        MarkCase{"MillimetresEvery25LabelledEvery100",
                 {true, 850, 8.5, 1, 0, 25, "Millimeter_Horz"},
                 {{0, ""}, {394, "100"}, {788, "200"}},
                 9},
        MarkCase{"Pixels300",
                 {true, 850, 8.5, 1, 0, 25, "pixel300_Horz"},
                 {{0, ""}, {200, "600"}, {400, "1200"}},
                 18},
        MarkCase{
            "Pixels1200", {true, 850, 8.5, 1, 0, 25, "PIXEL1200"}, {{0, ""}, {200, "2400"}}, 18},
        MarkCase{"MagnifiedTwiceScrolledToTheEnd",
                 // E = 425 points, o = 425: inches 4.25 to 8.5 at 200 px an inch
                 {true, 850, 8.5, 2, 1, 25, "inch"},
                 {{350, "6"}, {750, "8"}},
                 9},
        MarkCase{"RealSizeZeroDrawsNothing", {true, 850, 0, 1, 0, 25, "inch"}, {}, 0}};
}

// The case name becomes part of the test's name, so each must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Units, RulerMarks, ::testing::ValuesIn(MarkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Across a thickness of 25, a long tick covers 14 to 21 and a short one 16 to 19, both centred on
// 17.5. The second mark is the half inch, at 50 of 100 points.
TEST(RulerMarksTicks, ShortAndLongTicksAcrossTheThickness)
{
    const auto marks = rulerMarks({true, 850, 8.5, 1, 0, 25, "inch"});
    ASSERT_GE(marks.size(), 2u);
    EXPECT_TRUE(marks[0].longTick);
    EXPECT_EQ(marks[0].y0, 14);
    EXPECT_EQ(marks[0].y1, 21);
    EXPECT_FALSE(marks[1].longTick);
    EXPECT_EQ(marks[1].y0, 16);
    EXPECT_EQ(marks[1].y1, 19);
    EXPECT_EQ(marks[1].position, 50);
}

} // namespace
} // namespace vx::twain
