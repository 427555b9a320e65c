// The rules of the preview pane, free of any display: the scan rectangle's
// handles, its resize and move limits, what a drag reports and in which
// order, the zoom steps, the cursor zones of each tool and the rulers' marks.
// Coordinates are the preview's own: origin at the top-left corner of the
// scan area, y growing downward, one unit per point at magnification 1.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vx::twain {

struct RectD
{
    double x = 0, y = 0, w = 0, h = 0;
    double maxX() const { return x + w; }
    double maxY() const { return y + h; }
    // minX <= px < maxX and minY <= py < maxY
    bool contains(double px, double py) const
    {
        return px >= x && px < x + w && py >= y && py < y + h;
    }
    bool operator==(const RectD& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};

// Handle numbers.
enum ScanRectHandle
{
    kHandleTop = 0,
    kHandleBottom = 1,
    kHandleLeft = 2,
    kHandleRight = 3,
    kHandleTopLeft = 4,
    kHandleTopRight = 5,
    kHandleBottomRight = 6,
    kHandleBottomLeft = 7,
    kHandleMove = 8,   // inside, on no handle
    kHandleOutside = 9 // outside the rectangle grown by 5 on every side
};

// The scan rectangle is never smaller than this.
constexpr double kMinScanRectWidth = 14;
constexpr double kMinScanRectHeight = 13;

// The handle under a point: zones 0 to 7 tested in order, the first wins.
int hitHandle(const RectD& scanRect, double px, double py);

// The rectangle after one drag step of a handle by (dx, dy) inside bounds.
// Handles above 8 leave it unchanged.
RectD resizeScanRect(const RectD& scanRect, int handle, double dx, double dy, const RectD& bounds);

// Mouse tools: functions 0 scan rectangle, 1 hand, 2 zoom in by click, 3 zoom
// out by click. getFunctionIndex gives the tool index that selects a function
// (-1: none; the zoom-in click tool has none); functionForIndex the reverse.
int getFunctionIndex(int function);
int functionForIndex(int toolIndex); // -1 when no function has that index

// Magnification 1, 2, 4, 8 or 16 and the two flags that tell the scan
// window which zoom buttons to enable.
struct ZoomState
{
    static constexpr int kMaxScale = 16;
    int scale = 1;
    bool zoomOutToolTipBool = true; // the view can still be enlarged
    bool zoomInToolTipBool = false; // the view can still be reduced

    bool enlarge(); // true when the magnification changed
    bool reduce();
    bool reset();
};

// One value the view reports to whoever binds it, in order.
struct DragReport
{
    enum Kind
    {
        Unlock,         // "unlockScanRectDragged": "YES" or "NO" in `unlocked`
        ScanRect,       // "scanRect": the rectangle now
        ScanRectDragged // "scanRectDragged": the rectangle when the drag ended
    };
    Kind kind;
    bool unlocked = false;
    RectD rect;
};

// The rectangle tool's tracking of one press: begin() is false (and nothing
// is reported) for a press outside the rectangle; move() applies each step
// from the last position; end() reports the release.
class ScanRectDrag
{
public:
    bool begin(const RectD& scanRect, double px, double py);
    bool active() const { return m_active; }
    int handle() const { return m_handle; }
    std::vector<DragReport> move(double px, double py, const RectD& bounds);
    std::vector<DragReport> end();
    const RectD& rect() const { return m_rect; }

private:
    bool m_active = false;
    int m_handle = kHandleOutside;
    RectD m_rect;
    double m_lastX = 0, m_lastY = 0;
};

// The hand tool: the clip origin follows the pointer, unconstrained between
// steps, so motion past a limit must be undone before the image moves back.
class CanvasDrag
{
public:
    void begin(double originX, double originY, double px, double py);
    // The new unconstrained origin after the pointer moved to (px, py).
    void move(double px, double py);
    double originX() const { return m_ox; }
    double originY() const { return m_oy; }

private:
    double m_ox = 0, m_oy = 0, m_lastX = 0, m_lastY = 0;
};

enum class PreviewCursor
{
    None,
    Move,       // cross arrows
    Backslash,  // "\" double arrow: top-left and bottom-right corners
    Slash,      // "/" double arrow: top-right and bottom-left corners
    Vertical,   // top and bottom edges
    Horizontal, // left and right edges
    OpenHand,
    ZoomIn,
    ZoomOut,
    ZoomLimit
};

struct CursorZone
{
    RectD rect;
    PreviewCursor cursor;
};

// The cursor zones of a tool index, in order (the inner halves of the handle
// zones for the rectangle tool; the whole bounds for the others).
std::vector<CursorZone> cursorZones(int toolIndex, const RectD& scanRect, const RectD& bounds,
                                    int scale);
// The cursor at a point: the first zone that contains it.
PreviewCursor cursorAt(const std::vector<CursorZone>& zones, double px, double py);

// Ruler units by a case-insensitive prefix of the measurement-unit name:
// "pixel75" ... "pixel1200" label pixels at that resolution, "millimeter"
// labels millimetres every 25 mm, anything else inches every half inch.
struct RulerUnit
{
    double labelFactor; // label = trunc(labelFactor * inches)
    float step;         // inches between marks
};
RulerUnit rulerUnitFor(std::string_view unitName);

struct RulerInput
{
    bool horizontal = true;
    double documentExtent = 0; // D: the document's width or height at magnification 1
    double realSize = 0;       // the scan area's width or height in inches
    double magnification = 1;  // m
    double scroller = 0;       // the scroller's position, 0 to 1
    double thickness = 25;     // T
    std::string unitName;
};

struct RulerMark
{
    double position;  // along the ruler, as the ruler draws it (the vertical
                      // ruler measures back from the far end of the range)
    double fromStart; // pixels from the start of the visible range
    double y0, y1;    // the tick across the ruler's thickness
    bool longTick;
    std::string label; // "" for none
};

// Every mark of the visible range; none when the real size is 0 or less.
std::vector<RulerMark> rulerMarks(const RulerInput& in);

} // namespace vx::twain
