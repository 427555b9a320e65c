// Objects a page cannot draw are left out before the page is run, so that one
// broken object costs only itself and the rest of the page prints, as PDF
// viewers do. MuPDF gives up on the whole page at the first image it cannot
// load, when nested soft masks, patterns or Type3 glyph procedures use up its
// exception stack, and at a Type3 font that draws with itself.
//
// The same walk marks the start of every tiling pattern's cell content, so
// that the recorder can tell a pattern whose cells the library draws one by
// one straight into the filled area from one it tiles (layers.cpp).
#pragma once

#include <mupdf/pdf.h>

#include <string>
#include <vector>

namespace gdirender {

// The marked-content tag put at the start of every tiling pattern's content
// ("/VarnixPatternCell MP"): the recorder takes it as the start of a cell and
// records nothing for it. Drawing is not changed by it.
inline constexpr char kPatternCellMark[] = "VarnixPatternCell";

// MuPDF keeps 256 exception-stack slots per context (a constant of the
// library). Reading a page costs a few of them for every level of nesting
// that the library reads recursively; form XObjects are read on a fresh
// stack by the content runner (contentrun.h), which also stops them at 64
// levels. The rest is counted here, in slots:
inline constexpr int kSlotsPerSoftMask = 5;  // show, soft mask, form, contents, stream
inline constexpr int kSlotsPerPattern = 3;   // show, contents, stream
inline constexpr int kSlotsPerType3Font = 6; // font load, glyph list, glyph run, contents
inline constexpr int kSlotsPerGlyphForm = 3; // a form inside a glyph procedure
// Slots the nesting may use on top of what a content stream at the top of a
// stack holds (page content, or a form on the runner's fresh stack) and what
// its deepest operator needs; past it the object that would overflow is left
// out.
inline constexpr int kNestingSlots = 224;

// Walks the page's resources (forms, patterns, soft masks and Type3 glyph
// procedures included) and, in the document in memory, replaces each image
// that cannot be loaded by an empty form, each soft mask, pattern or form
// whose nesting would overflow the library's exception stack by an empty one,
// and drops a Type3 font's reference to itself or to a font that uses it (the
// glyph then falls back to a standard font); marks the cells of tiling
// patterns. One line per object left out goes to *left. Never throws a
// library error; false when the walk itself failed (err says why).
bool LeaveOutUndrawable(fz_context* ctx, pdf_page* page, std::vector<std::string>* left, char* err,
                        std::size_t errLen);
// The same for a resource dictionary of its own (an annotation appearance).
bool LeaveOutUndrawableIn(fz_context* ctx, pdf_document* doc, pdf_obj* resources,
                          std::vector<std::string>* left, char* err, std::size_t errLen);

} // namespace gdirender
