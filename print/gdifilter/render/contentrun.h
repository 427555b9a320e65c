// Runs PDF content into a layer the way the library's page runner does, with
// two additions at the interpreter's own operators: every form XObject is
// counted (the recorder stamps each call with the forms it lies in, and forms
// past kMaxFormNesting levels are left out) and read on a fresh exception
// stack of the library, and the shadings that the sh operator paints are told
// apart from shading patterns. What is drawn does not change.
#pragma once

#include <cstddef>
#include <string>

#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

class Layer;

// Forms within forms drawn; a deeper form is left out with what it holds.
inline constexpr int kMaxFormNesting = 64;

// What is said of forms left out for their nesting.
std::string FormsTooDeepLine();

struct ContentRunResult
{
    int skipped = 0;      // objects that failed and were left out (page content only)
    int formsTooDeep = 0; // forms not drawn for being nested deeper than kMaxFormNesting
};

// The page's content as pdf_run_page_contents_with_usage draws it (its group
// when the page has transparency, its default colour spaces), with a cookie:
// an object that fails is skipped and counted. False with err filled when the
// page cannot be read at all.
bool RunPageIntoLayer(fz_context* ctx, pdf_page* page, Layer* layer, fz_matrix ctm,
                      const char* usage, ContentRunResult* result, char* err, std::size_t errLen);

// One content stream with its resources (an annotation appearance), for
// printing; the first failure ends it (false, err filled).
bool RunContentsIntoLayer(fz_context* ctx, pdf_document* doc, Layer* layer, pdf_obj* contents,
                          pdf_obj* resources, fz_matrix ctm, ContentRunResult* result, char* err,
                          std::size_t errLen);

} // namespace gdirender
