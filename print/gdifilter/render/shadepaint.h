// Shadings painted the way the PDF library's draw device paints them, in one
// pass. For a shading whose colour comes through its function (axial,
// radial and the meshes that carry a function value), the library walks the
// shading's triangles into a band-sized gray-and-alpha bitmap of function
// values, maps that through a 256-entry colour table into a second
// band-sized bitmap with alpha and then paints that onto the target: three
// passes and two fresh bitmaps for every band. The same triangles (the
// library's own mesh, with the same edge and span arithmetic) are walked
// here straight into the target through the colour table: the same bytes.
// The draw device's call is routed here at link time
// (-Wl,--wrap=fz_paint_shade); what is not painted here goes on to the
// library.
#pragma once

#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

// Paints shade through ctm onto dest within bbox (device pixels) as the
// library's fz_paint_shade with these arguments would, when the shading's
// colour comes through its function (not into a DeviceN or Separation
// space), the function is opaque, nothing is overprinted and dest has no
// spot colours and holds bbox. Returns false, having drawn nothing, for
// anything else. A library error (a mesh that cannot be read) is thrown as
// such.
bool PaintShadeDirect(fz_context* ctx, fz_shade* shade, fz_colorspace* colorspace, fz_matrix ctm,
                      fz_pixmap* dest, fz_color_params params, fz_irect bbox,
                      const fz_overprint* eop);

} // namespace gdirender
