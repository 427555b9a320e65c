// Objects a page cannot draw are left out before the page is run, so that one
// broken object costs only itself and the rest of the page prints, as PDF
// viewers do. MuPDF gives up on the whole page at the first image it cannot
// load, at forms nested deeper than its error stack, and at a Type3 font that
// draws with itself.
#pragma once

#include <mupdf/pdf.h>

#include <string>
#include <vector>

namespace gdirender {

// Forms nested deeper than this are left out.
inline constexpr int kMaxFormDepth = 40;

// Walks the page's resources (forms and Type3 glyph procedures included) and,
// in the document in memory, replaces each image that cannot be loaded and
// each form past kMaxFormDepth by an empty form, and drops a Type3 font's
// reference to itself or to a font that uses it (the glyph then falls back
// to a standard font). One line per object left out goes to *left. Never
// throws a library error; false when the walk itself failed (err says why).
bool LeaveOutUndrawable(fz_context* ctx, pdf_page* page, std::vector<std::string>* left, char* err,
                        std::size_t errLen);

} // namespace gdirender
