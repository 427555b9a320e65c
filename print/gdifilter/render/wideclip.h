// Bands of a page that draw the bytes of its one pass. The library's
// rasteriser clips every edge of a path to its clip rectangle as it takes
// the edge in, starting the edge again at the clip's top or bottom with its
// own integer interpolation; the draw device gives it the bitmap's rows as
// that rectangle. A page drawn in bands therefore gets other pixels where an
// edge crosses a band's edge than the same page drawn in one pass. While a
// band of such a page is drawn, the fills and strokes of paths go to the
// rasteriser with the rows of the one pass as its clip, so that it takes in
// exactly the edges of the one pass; the edges are then moved on to the
// band's top as the one pass's scan would have moved them there, and the
// library fills only the band's rows. The draw device's calls are routed
// here at link time (-Wl,--wrap=fz_flatten_fill_path and
// fz_flatten_stroke_path, the latter by way of the stroke cutting of
// strokerows.cpp); outside such a band they go to the library as they are.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "print/gdifilter/render/mupdf_internal.h"

// The library's rasteriser (not in its public headers).
struct fz_rasterizer;

namespace gdirender {

class Layer;

// What a page's recorded calls allow of drawing it in bands that draw the
// bytes of its one pass (OnePassRows).
struct OnePassBanding
{
    // Every recorded call fills or strokes a path or text whose fonts have
    // outlines (no Type 3 glyph procedures: those are drawn by a draw device
    // of their own), or draws an image or image mask that lies inside the
    // one pass's clip; no clip, mask, group, tile or shading (the library
    // keeps band-sized state for those).
    bool possible = false;
    // Rows [first, second) that no band edge may cut: each image lies whole
    // in one band, which then decodes and paints it as the one pass does
    // (the library starts an image's rows at the first row it paints).
    std::vector<std::pair<int, int>> whole;
};

// clip: the one pass's bitmap cut to the page rectangle, in device pixels.
OnePassBanding BandsDrawLikeOnePass(fz_context* ctx,
                                    const std::vector<std::unique_ptr<Layer>>& layers,
                                    fz_irect clip);

// The edges of bands of about `rows` rows over [top, bottom), none inside
// banding.whole: top, the band edges, bottom.
std::vector<int> OnePassBandEdges(const OnePassBanding& banding, int top, int bottom, int rows);

// While it lives, the draw device draw (made without anti-aliasing of
// graphics) draws rows [top, bottom) of a page drawn in one pass over rows
// [wideTop, wideBottom) of the same bitmap grid, with its page rectangle's
// rows cut to [wideTop, wideBottom) already: its path fills and strokes
// clip edges as the one pass does. For the calling thread only; open it once
// the page rectangle is clipped and close it before that clip is popped.
class OnePassRows
{
public:
    OnePassRows(fz_device* draw, int top, int bottom, int wideTop, int wideBottom);
    ~OnePassRows();
    OnePassRows(const OnePassRows&) = delete;
    OnePassRows& operator=(const OnePassRows&) = delete;

    // Calls of the device made under another clip than the page rectangle
    // (not drawn as the one pass would draw them; none on a page that
    // BandsDrawLikeOnePass accepts).
    int Misses() const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

// The library's fz_flatten_stroke_path with these arguments; in a band
// drawn like its one pass (OnePassRows) with the one pass's clip, as path
// fills are. For the draw device's stroke, which strokerows.cpp cuts to the
// rows of scissor first.
int FlattenStroke(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                  const fz_stroke_state* stroke, fz_matrix ctm, float flatness, float linewidth,
                  fz_irect scissor, fz_irect* bbox);

} // namespace gdirender
