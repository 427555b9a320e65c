// The annotation pass of a page render: Link annotations with a border width
// but no appearance get a generated border appearance, and every annotation
// that is neither hidden nor marked not-for-view is recorded as its own
// layer after the page content (widgets in the same pass).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "print/gdifilter/render/layers.h"

namespace gdirender {

// Content of a generated Link border appearance: six operator lines, each
// ending in a newline. borderWidth is truncated to an integer; rectWidth and
// rectHeight are right - left and top - bottom as the document gives them.
std::string MakeLinkAppearance(float borderWidth, float rectWidth, float rectHeight);

// Number as written into content streams: integers without a point, other
// values with up to six decimals and no trailing zeros.
std::string ContentNumber(float value);

// Gives every Link on the page without an appearance dictionary, but with a
// non-zero "BS" "W", the generated appearance. Changes the document in memory.
// Throws PdfError on a library error.
void GenerateLinkAppearances(fz_context* ctx, pdf_page* page);

// Records each drawable annotation appearance of the page as a layer, in the
// order of the page's "Annots" array. pageToDevice maps the library's page
// space to device pixels. printing: the flag test of a printer device (the
// page-render entry passes false). What an appearance cannot draw is left out
// of it (skipobjects.h, contentrun.h), one line each in *leftOut. Throws
// PdfError on a library error.
void AppendAnnotationLayers(fz_context* ctx, pdf_page* page, fz_matrix pageToDevice, bool printing,
                            std::vector<std::unique_ptr<Layer>>* layers,
                            std::vector<std::string>* leftOut);

} // namespace gdirender
