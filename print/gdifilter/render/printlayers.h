// Optional content (layers) as printed. MuPDF 1.21 evaluates layers for the
// "Print" usage, with three faults this corrects on the opened document before
// any page is drawn:
// - with alternate configurations (/Configs) present it starts from the first
//   of them instead of the default configuration /D, so layers that are OFF
//   by default print;
// - membership dictionaries (/OCMD) with the policies /AllOn and /AnyOff are
//   evaluated wrongly (content under "any of these off" disappears);
// - it tells layers apart by the value of their dictionaries, so layers with
//   identical dictionaries all take the state of the first listed.
#pragma once

#include <mupdf/pdf.h>

namespace gdirender {

// Makes every listed layer's dictionary its own (a private key with its
// object number), drops the alternate configurations and turns every
// membership dictionary without a visibility expression into one MuPDF
// evaluates right (a fresh layer that is always on, under /AnyOn when the dictionary is visible for
// printing, /AllOff when it is not). Documents without optional content are
// left alone. Returns false, with the reason in err, when the document's
// layers could not be read (it is then drawn as MuPDF reads it).
bool UsePrintLayers(fz_context* ctx, pdf_document* doc, char* err, std::size_t errLen);

} // namespace gdirender
