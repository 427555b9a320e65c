// Masks of outlined glyphs kept across calls. The PDF library renders a
// glyph drawn with a stroked outline (text render modes 1, 2, 5, 6) through
// FreeType's stroker on every call, without its glyph cache; an ornate font
// at 600 dpi takes tens of milliseconds a glyph, once per band the text
// crosses. The draw device's call for such a mask is routed here at link
// time (-Wl,--wrap=fz_render_stroked_glyph): for a context family with a
// cache attached, a mask rendered once is handed out again for the same font,
// glyph, transform (scale/skew and the library's quantised sub-pixel
// position), stroke and anti-aliasing; it is the library's own glyph object,
// so the page gets the same bytes. Other contexts go straight to the library.
#pragma once

#include <cstddef>
#include <memory>

#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

class StrokedGlyphCache
{
public:
    struct Stats
    {
        std::size_t rendered = 0; // masks the library rendered
        std::size_t reused = 0;   // masks handed out again
        std::size_t bytes = 0;    // held now (width × height of each mask)
    };

    // Attaches a cache of up to maxBytes of masks to ctx and every clone of
    // it; detached (dropping what it holds, with ctx) on destruction, which
    // must come before the context is dropped.
    StrokedGlyphCache(fz_context* ctx, std::size_t maxBytes = kDefaultBytes);
    ~StrokedGlyphCache();
    StrokedGlyphCache(const StrokedGlyphCache&) = delete;
    StrokedGlyphCache& operator=(const StrokedGlyphCache&) = delete;

    Stats Counts() const;

    static constexpr std::size_t kDefaultBytes = 8u << 20;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace gdirender
