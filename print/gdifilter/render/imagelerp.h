// Magnified images painted the way the PDF library's draw device paints them
// with interpolation on (bilinear, in fixed point with 14 fraction bits, its
// own sampling and edge rules), but with the rows spread over several
// threads and a pixel costing a few table look-ups: the same bytes, a
// fraction of the time. Used for pages drawn smooth (a page that is one
// image, often a scan of half the print resolution).
#pragma once

#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

// The state of the draw device when the image comes: its bitmap (1 or 3
// components, no alpha, no separations) with nothing open over it but
// rectangle clips, whose intersection with the bitmap's box is scissor.
struct LerpTarget
{
    fz_pixmap* dest = nullptr;
    fz_irect scissor{};
};

// Paints image through ctm (device space) onto the target as the draw device
// would paint it at full opacity with interpolation allowed, when the image
// is upright (ctm has no rotation or skew), its colour space is the
// bitmap's, it has no mask or alpha and the draw device would interpolate
// it (a magnification up to 2, or more for an image that asks for
// interpolation). Returns false, having drawn nothing, for any other image:
// then the draw device paints it. A library error (the image cannot be
// decoded) is thrown as such.
bool PaintMagnifiedImage(fz_context* ctx, const LerpTarget& target, fz_image* image, fz_matrix ctm);

} // namespace gdirender
