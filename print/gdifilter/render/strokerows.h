// Strokes cut to the rows they are drawn in. A page drawn in bands plays
// every recorded call that reaches a band, and the library's stroker makes
// the whole outline of a stroke for every band it crosses (line art of long
// curves: each curve cut into 256 lines with a round join at each, half the
// stroking time of a page spent on parts of outlines that the band's
// rasterizer then throws away). The draw device's call for a stroke's
// outline is routed here at link time (-Wl,--wrap=fz_flatten_stroke_path):
// the parts of the path that lie farther from the rows being drawn than the
// pen reaches are left out before the library strokes it.
//
// The page gets the same bytes. Each edge of the outline is made from the
// path's points near it: the sides of each line the stroker cuts the path
// into, a join from the two lines at a point, a cap from the end of its
// subpath; none lies farther from its points than the pen's reach (half the
// line width times the miter limit, or the diagonal of a square cap). The
// rasterizer drops an edge that lies wholly above or below its clip without
// a trace. So a stroke of the runs of elements that come within reach of the
// rows gives the rasterizer the same edges inside the rows in the same
// order, provided the stroker starts each run where it stood in the whole
// path; the joins and caps where runs were cut lie out of reach. It stands
// at an element's end unless it skipped the element's last line as too
// short (it strokes the next line from where it last stood), so:
// - a run starts after a far element whose last line is surely long enough
//   to be drawn, else with that element where its first line is, else with
//   far elements before it until one's is (or the path is not cut);
// - open subpaths only (a closed one is kept whole or left out whole);
// - the rebuilt path must walk as the runs were walked;
// - not for dashed pens (the dasher counts its phase along the whole path)
//   nor for rasterizers other than the draw device's edge list.
#pragma once

namespace gdirender {

// On by default; off strokes every path whole (for comparing the two).
void SetStrokeCutting(bool on);

// Strokes cut so far in this process (for tests).
long StrokesCut();

} // namespace gdirender
