// Shrunk images painted the way the PDF library's draw device paints them
// with interpolation on: its smooth scaler (a separable filter with 8-bit
// fixed-point weights, worked out with its own float arithmetic), then a
// nearest-pixel copy of the scaled pixels. The same bytes, but the rows are
// spread over several threads, each image row is filtered once per band of
// rows, and the scaled rows go straight into the bitmap.
#pragma once

#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

// Paints src, the decoded pixmap of an image that the draw device would
// shrink (dx < src->w and dy < src->h), through ctm (the matrix the decoder
// left, device space) onto dest within clip (dest's box cut to the scissor)
// as the draw device does at full opacity. src and dest: the same colour
// space, 1 or 3 components, no alpha. Returns false, having drawn nothing,
// where the draw device would take another road (a flipped image, sub-pixel
// placement, a one-pixel row or column) or the tables cannot be made: then
// the draw device paints it.
bool PaintShrunkPixmap(fz_pixmap* dest, fz_irect clip, const fz_pixmap* src, fz_matrix ctm);

// Where the draw device's image painters sample a w x h pixmap placed by
// ctm, in fixed point with 14 fraction bits, worked out with its float
// arithmetic: the centre of device pixel (x, y) at (u0, v0), each pixel
// across and down one step further. skewed: the placement turns or skews
// the pixmap by a sample or more over the fixed point's range.
struct PixmapWalk
{
    int u0 = 0, v0 = 0;
    int stepAcross = 0, stepDown = 0;
    bool skewed = false;
};
PixmapWalk WalkPixmap(fz_matrix ctm, int w, int h, int x, int y);

} // namespace gdirender
