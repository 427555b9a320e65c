/*
 * Computes the preview's geometry with plain numbers and no Qt calls. For a rectangle drag,
 * ScanRectDrag::begin fixes the handle found by hitHandle, each move passes the rectangle left by
 * the previous step through resizeScanRect, and end reports the last result. ZoomState keeps its
 * flags in step with the scale, which also decides the cursor that cursorZones gives the zoom
 * tools. The ruler functions stand apart and depend on their input alone. Nothing here locks, so a
 * drag or zoom object must stay on one thread or be guarded by its owner.
 */
#include "mac_Scanner/twain/ui/previewgeometry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace vx::twain {

int hitHandle(const RectD& r, double px, double py)
{
    const double x = r.x, y = r.y, w = r.w, h = r.h;
    // Edge zones are 10 thick, centred on the edge, and stop 5 short of each corner, where a 10 x
    // 10 zone takes over. For the rectangle (10, 10, 100, 300), point (12, 12) misses the top
    // zone, which starts at x 15, and hits the top-left corner, 4. At the minimum size of 14 x 13
    // the edge zones are still 4 wide and 3 high; at 10 or less they would vanish.
    const RectD zones[8] = {
        {x + 5, y - 5, w - 10, 10},     {x + 5, y + h - 5, w - 10, 10}, {x - 5, y + 5, 10, h - 10},
        {x + w - 5, y + 5, 10, h - 10}, {x - 5, y - 5, 10, 10},         {x + w - 5, y - 5, 10, 10},
        {x + w - 5, y + h - 5, 10, 10}, {x - 5, y + h - 5, 10, 10},
    };
    for (int i = 0; i < 8; ++i)
        if (zones[i].contains(px, py))
            return i;
    if (r.contains(px, py))
        return kHandleMove;
    return kHandleOutside;
}

namespace {

// The rule of an edge at the near side of an axis (top, left): the edge
// follows the pointer but stops at 0, and the far side stays put when the
// size would fall below its minimum. Each rule reads the rectangle as it was
// before the step.
void NearRule(double pos, double size, double delta, double minSize, double* outPos,
              double* outSize)
{
    // With position 10, size 100 and a step of -30, the edge stops at 0 and the size becomes 110,
    // so the far side stays at 110.
    if (pos + delta < 0) {
        *outPos = 0;
        *outSize = pos + size;
        return;
    }
    *outPos = pos + delta;
    *outSize = size - delta;
    // With position 10, size 100, a step of 95 and a minimum of 14, the size 5 is raised to 14 and
    // the position becomes 96; the far side is still 110.
    if (*outSize < minSize) {
        *outSize = minSize;
        *outPos = pos + size - minSize;
    }
}

// The rule of an edge at the far side (bottom, right): it stops at the view's
// far side, and the size never falls below its minimum.
void FarRule(double pos, double size, double delta, double boundsMax, double minSize,
             double* outSize)
{
    // With position 10, size 100, a step of 600 and a bound of 612, the size is cut from 700 to
    // 602. The minimum is applied last, so it wins over the bound when both cannot hold.
    double grown = size + delta;
    if (pos + grown > boundsMax)
        grown = boundsMax - pos;
    *outSize = std::max(minSize, grown);
}

// Writes y and h only, while the left and right rules leave both alone; that is what lets a corner
// combine two rules.
void TopRule(const RectD& r, double dy, RectD* out)
{
    NearRule(r.y, r.h, dy, kMinScanRectHeight, &out->y, &out->h);
}

void BottomRule(const RectD& r, double dy, const RectD& b, RectD* out)
{
    FarRule(r.y, r.h, dy, b.maxY(), kMinScanRectHeight, &out->h);
}

void LeftRule(const RectD& r, double dx, RectD* out)
{
    NearRule(r.x, r.w, dx, kMinScanRectWidth, &out->x, &out->w);
}

void RightRule(const RectD& r, double dx, const RectD& b, RectD* out)
{
    FarRule(r.x, r.w, dx, b.maxX(), kMinScanRectWidth, &out->w);
}

} // namespace

// The rules read the untouched r and write to out, so the order of the two calls for a corner does
// not matter.
RectD resizeScanRect(const RectD& r, int handle, double dx, double dy, const RectD& b)
{
    RectD out = r;
    switch (handle) {
    case kHandleTop:
        TopRule(r, dy, &out);
        break;
    case kHandleBottom:
        BottomRule(r, dy, b, &out);
        break;
    case kHandleLeft:
        LeftRule(r, dx, &out);
        break;
    case kHandleRight:
        RightRule(r, dx, b, &out);
        break;
    case kHandleTopLeft:
        TopRule(r, dy, &out);
        LeftRule(r, dx, &out);
        break;
    case kHandleTopRight:
        TopRule(r, dy, &out);
        RightRule(r, dx, b, &out);
        break;
    case kHandleBottomRight:
        BottomRule(r, dy, b, &out);
        RightRule(r, dx, b, &out);
        break;
    case kHandleBottomLeft:
        BottomRule(r, dy, b, &out);
        LeftRule(r, dx, &out);
        break;
    case kHandleMove:
        // Moving keeps the size. The near limit comes first and the far one second: x 10, width
        // 100 and a step of 600 in a width of 612 give 610, then 512.
        out.x = std::max(0.0, r.x + dx);
        out.y = std::max(0.0, r.y + dy);
        if (out.x + r.w > b.maxX())
            out.x = b.maxX() - r.w;
        if (out.y + r.h > b.maxY())
            out.y = b.maxY() - r.h;
        break;
    default:
        break;
    }
    return out;
}

int getFunctionIndex(int function)
{
    switch (function) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 3:
        return 2;
    default:
        return -1; // 2, the zoom-in click tool, has no tool index
    }
}

int functionForIndex(int toolIndex)
{
    for (int f = 0; f < 4; ++f)
        if (getFunctionIndex(f) == toolIndex && toolIndex >= 0)
            return f;
    return -1;
}

// Doubling from 1 lands exactly on kMaxScale. The flags describe the state after the step: going
// from 8 to 16 already clears zoomOutToolTipBool, before a further call is refused.
bool ZoomState::enlarge()
{
    if (scale >= kMaxScale) {
        zoomInToolTipBool = true;
        zoomOutToolTipBool = false;
        return false;
    }
    scale *= 2;
    zoomInToolTipBool = true;
    zoomOutToolTipBool = scale < kMaxScale;
    return true;
}

// The scale is a power of two, so halving loses nothing. The step from 2 to 1 clears
// zoomInToolTipBool at once.
bool ZoomState::reduce()
{
    if (scale <= 1) {
        zoomInToolTipBool = false;
        zoomOutToolTipBool = true;
        return false;
    }
    scale /= 2;
    zoomInToolTipBool = scale > 1;
    zoomOutToolTipBool = true;
    return true;
}

bool ZoomState::reset()
{
    // Read before the scale is overwritten, so the caller can tell whether a resize is needed.
    const bool changed = scale > 1;
    scale = 1;
    zoomInToolTipBool = false;
    zoomOutToolTipBool = true;
    return changed;
}

bool ScanRectDrag::begin(const RectD& scanRect, double px, double py)
{
    // Cleared first, so a refused press cannot leave an earlier drag running.
    m_active = false;
    // Tests the bare rectangle, not the handle zones, which reach 5 beyond it. For the rectangle
    // (10, 10, 100, 300), a press at (7, 50) lies in the left zone but starts no drag.
    if (!scanRect.contains(px, py))
        return false;
    m_active = true;
    m_rect = scanRect;
    m_handle = hitHandle(scanRect, px, py);
    m_lastX = px;
    m_lastY = py;
    return true;
}

std::vector<DragReport> ScanRectDrag::move(double px, double py, const RectD& bounds)
{
    if (!m_active)
        return {};
    std::vector<DragReport> reports;
    // The unlock report goes ahead of the rectangle in each step, so a listener is told before the
    // value changes.
    reports.push_back({DragReport::Unlock, true, {}});
    // Differences go through single precision, as the step is handed on.
    const float dx = static_cast<float>(px - m_lastX);
    const float dy = static_cast<float>(py - m_lastY);
    // Steps build on the already limited rectangle, not on the one at the press. After the pointer
    // overshoots a limit, the edge therefore follows again as soon as the pointer turns back. The
    // handle stays the one fixed by begin().
    m_rect = resizeScanRect(m_rect, m_handle, dx, dy, bounds);
    reports.push_back({DragReport::ScanRect, true, m_rect});
    m_lastX = px;
    m_lastY = py;
    return reports;
}

// Reports the rectangle of the last move; the release position itself is not applied. A second
// call returns nothing.
std::vector<DragReport> ScanRectDrag::end()
{
    if (!m_active)
        return {};
    m_active = false;
    return {{DragReport::ScanRectDragged, false, m_rect}, {DragReport::Unlock, false, {}}};
}

// The origin comes in document units and the pointer in window points; move() adds the one to the
// other unscaled.
void CanvasDrag::begin(double originX, double originY, double px, double py)
{
    m_ox = originX;
    m_oy = originY;
    m_lastX = px;
    m_lastY = py;
}

void CanvasDrag::move(double px, double py)
{
    // Window points, not divided by the magnification; the view is flipped,
    // so both axes follow the pointer the same way.
    m_ox += m_lastX - px;
    m_oy -= static_cast<float>(py - m_lastY);
    m_lastX = px;
    m_lastY = py;
}

std::vector<CursorZone> cursorZones(int toolIndex, const RectD& r, const RectD& bounds, int scale)
{
    const double x = r.x, y = r.y, w = r.w, h = r.h;
    switch (functionForIndex(toolIndex)) {
    case 0:
        // The nine zones tile the rectangle without overlap, in bands 5 thick inside its edges.
        // They stay inside because ScanRectDrag::begin accepts no press beyond them.
        return {
            {{x + 5, y + 5, w - 10, h - 10}, PreviewCursor::Move},
            {{x, y, 5, 5}, PreviewCursor::Backslash},
            {{x + 5, y, w - 10, 5}, PreviewCursor::Vertical},
            {{x + w - 5, y, 5, 5}, PreviewCursor::Slash},
            {{x + w - 5, y + h - 5, 5, 5}, PreviewCursor::Backslash},
            {{x + 5, y + h - 5, w - 10, 5}, PreviewCursor::Vertical},
            {{x, y + h - 5, 5, 5}, PreviewCursor::Slash},
            {{x, y + 5, 5, h - 10}, PreviewCursor::Horizontal},
            {{x + w - 5, y + 5, 5, h - 10}, PreviewCursor::Horizontal},
        };
    case 1:
        return {{bounds, PreviewCursor::OpenHand}};
    case 2:
        return {{bounds,
                 scale < ZoomState::kMaxScale ? PreviewCursor::ZoomIn : PreviewCursor::ZoomLimit}};
    // At magnification 1 there is nothing left to reduce, so the limit cursor shows.
    case 3:
        return {{bounds, scale > 1 ? PreviewCursor::ZoomOut : PreviewCursor::ZoomLimit}};
    default:
        // Without zones cursorAt returns None, which the view shows as the arrow.
        return {};
    }
}

PreviewCursor cursorAt(const std::vector<CursorZone>& zones, double px, double py)
{
    for (const CursorZone& z : zones)
        if (z.rect.contains(px, py))
            return z.cursor;
    return PreviewCursor::None;
}

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // Checked before the loop, which indexes text up to the length of the prefix.
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

} // namespace

RulerUnit rulerUnitFor(std::string_view name)
{
    struct Row
    {
        const char* prefix;
        double factor;
    };
    // The first matching prefix wins. No entry here begins with another one; a shorter one such as
    // "pixel60" placed ahead of "pixel600" would catch its names.
    static const Row pixels[] = {{"pixel75", 75},   {"pixel150", 150}, {"pixel200", 200},
                                 {"pixel300", 300}, {"pixel600", 600}, {"pixel1200", 1200}};
    for (const Row& row : pixels)
        if (StartsWithNoCase(name, row.prefix))
            return {row.factor, 0.5f};
    if (StartsWithNoCase(name, "millimeter"))
        return {25.4, static_cast<float>(25 / 25.4)};
    return {1, 0.5f};
}

std::vector<RulerMark> rulerMarks(const RulerInput& in)
{
    std::vector<RulerMark> marks;
    // Guards the divisions below by the real size and the magnification.
    if (in.realSize <= 0 || in.documentExtent <= 0 || in.magnification <= 0)
        return marks;
    const double m = in.magnification;
    const double D = in.documentExtent;
    // Document units per inch: 612 over 8.5 inches gives 72. At magnification 4 the visible extent
    // E is 153, and a scroller at 0.5 puts the offset o at 229.5, so the range runs from 3.1875 to
    // 5.3125 inches.
    const float ppi = static_cast<float>(D / in.realSize);
    const double E = D / m;
    const double o = in.scroller * (D - E);
    const double start = o / ppi;
    const double end = (o + E) / ppi;
    if (end < 0)
        return marks;
    const RulerUnit unit = rulerUnitFor(in.unitName);
    const double T = in.thickness;
    // A thickness of 25 gives short ticks from 16 to 19 and long ones from 14 to 21.
    const double shortTop = std::trunc(T - 9), shortBottom = std::trunc(T - 6);
    const double scrolled = std::trunc(std::trunc(o) * m);
    const double farEnd = std::trunc((std::trunc(o) + E) * m);
    float v = 0;
    // Counts from the document's start, not from the first visible mark, so long ticks and labels
    // stay on the same marks while scrolling.
    for (unsigned k = 0; v <= end; ++k, v += unit.step) {
        if (v < start)
            continue;
        const double p = std::ceil(ppi * v * m);
        RulerMark mark;
        // In the example above, the mark at 4 inches has p = 1152. With scrolled = 916 and farEnd
        // = 1528 it sits at 236 on the horizontal ruler and at 376 on the vertical one.
        mark.position = in.horizontal ? p - scrolled : farEnd - p;
        mark.fromStart = p - scrolled;
        mark.longTick = k % 4 == 0;
        mark.y0 = mark.longTick ? shortTop - 2 : shortTop;
        mark.y1 = mark.longTick ? shortBottom + 2 : shortBottom;
        // The mark at zero gets a long tick but no label. With half-inch steps every fourth mark
        // falls on 2, 4, 6 inches; "pixel300" labels the first of these 600.
        if (mark.longTick && k > 0) {
            char text[24];
            std::snprintf(text, sizeof text, "%u",
                          static_cast<unsigned>(std::trunc(unit.labelFactor * v)));
            mark.label = text;
        }
        marks.push_back(mark);
    }
    return marks;
}

} // namespace vx::twain
