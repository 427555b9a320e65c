// The library's glyph calls that the render layer's renderers and statuses
// share: a glyph's coverage, its outline and its box, what a Type3 glyph is
// made of, and text drawn into rasters of its own. Each turns a library
// error into a null (or false) result; nothing here draws on the page.
#pragma once

#include <cstdint>
#include <vector>

#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

// The glyph's coverage at trm (the library's glyph cache), or null.
fz_pixmap* RenderGlyphShim(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);
// The glyph's outline through trm, or null (no outline: Type3 and bitmap glyphs).
fz_path* OutlineGlyphShim(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);
// The glyph's box through trm; false on a library error.
bool BoundGlyphShim(fz_context* ctx, fz_font* font, int gid, fz_matrix trm, fz_rect* out);

// The outlines of every glyph of text through ctm, as one path in device
// space; a glyph without an outline (Type3, bitmap fonts) counts as its box.
// Null on a library error.
fz_path* TextOutlineShim(fz_context* ctx, const fz_text* text, fz_matrix ctm);

// What a Type3 glyph procedure draws.
enum class Type3Glyph
{
    Empty,     // nothing (or not prepared)
    SoleImage, // exactly one image or image mask and nothing else: a bitmap glyph
    Form,      // anything else: drawn as a form
};
Type3Glyph ClassifyType3Glyph(fz_context* ctx, fz_font* font, int gid);

// One glyph of a text span to draw into a raster of its own.
struct PlacedGlyph
{
    int gid = 0;
    fz_matrix trm = fz_identity; // glyph space to text space
};

// The glyphs through ctm drawn into the device rectangle rect: as 8-bit
// coverage, 255 where any glyph covers the pixel and 0 elsewhere (a mask of
// rect's size), or as B, G, R, A pixels of colour argb at its alpha over
// transparent ones (blank pixels 0x00FFFFFF). False on a library error or
// lack of memory.
bool DrawGlyphMask(fz_context* ctx, fz_font* font, const std::vector<PlacedGlyph>& glyphs,
                   fz_matrix ctm, const DeviceRect& rect, RenderBitmap* out);
bool DrawGlyphsArgb(fz_context* ctx, fz_font* font, const std::vector<PlacedGlyph>& glyphs,
                    fz_matrix ctm, std::uint32_t argb, const DeviceRect& rect, RenderBitmap* out);

// Premultiplied R, G, B, A samples of a library pixmap (n = 4) as straight
// B, G, R, A; blank pixels 0x00FFFFFF.
void StraightBgra(const unsigned char* rgba, std::size_t pixels, std::uint8_t* out);

} // namespace gdirender
