// One-bit images on a page printed one bit a pixel, drawn as a bi-level
// printer draws them: each device pixel takes the image pixel nearest its
// centre, so the bitmap holds the image's own black and white (or a mask's
// colour and the page beneath) and nothing grey reaches the halftone screen.
// The draw device would shrink or magnify such an image smoothly, greying
// every edge into screen dots that print ragged and code large.
#pragma once

#include "print/gdifilter/render/imagelerp.h"
#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

// Paints image through ctm (device space, grid-fitted as the draw device
// fits opaque images) onto the target's 8-bit gray bitmap by nearest pixel,
// at full opacity. Only for a one-bit image without /Interpolate, soft mask
// or colour key, placed upright (mirrored or flipped is fine): a gray image
// when maskGray is null, else an image mask painted in the gray *maskGray
// (0 black, 255 white). Returns false, having drawn nothing, for any other
// image or bitmap: then the draw device paints it. A library error (the
// image cannot be decoded) is thrown as such.
bool PaintBilevelImage(fz_context* ctx, const LerpTarget& target, fz_image* image, fz_matrix ctm,
                       const unsigned char* maskGray);

// For a one-bit image PaintBilevelImage may draw: reads its rows, still
// packed a bit a pixel, into the library's store, where every band that
// paints it finds them (it never needs the image decoded a byte a pixel).
// True when it is such an image (even if its data cannot be read: each band
// then meets the failure); false leaves the image to be decoded as usual.
bool PrepareBilevelImage(fz_context* ctx, fz_image* image);

} // namespace gdirender
