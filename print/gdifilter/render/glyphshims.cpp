/*
 * Wraps library calls that can throw by longjmp in small fz_try functions, so callers work with
 * plain return values. Glyph drawing runs in stages: DrawGlyphs builds a text object, makes a
 * cleared pixmap covering the wanted rectangle, fills the text into it and copies the samples into
 * a RenderBitmap, as a mask or as colour. Type3 glyphs are sorted by replaying their display list
 * into a device that only counts drawing calls. Nothing is kept between calls; a pixmap or path
 * that is returned belongs to the caller.
 */
#include "print/gdifilter/render/glyphshims.h"

#include <algorithm>

#include "print/gdifilter/render/pathpoints.h"

namespace gdirender {

fz_pixmap* RenderGlyphShim(fz_context* ctx, fz_font* font, int gid, fz_matrix trm)
{
    fz_pixmap* pix = nullptr;
    // fz_try is built on setjmp; fz_var keeps a variable changed inside the block from being held
    // in a register and lost when an error jumps out.
    fz_var(pix);
    fz_try(ctx) {
        // The matrix goes in by address, but trm is this function's own copy, so the caller's
        // matrix stays as it was.
        pix = fz_render_glyph_pixmap(ctx, font, gid, &trm, nullptr, 0);
    }
    fz_catch(ctx) {
        pix = nullptr;
    }
    return pix;
}

fz_path* OutlineGlyphShim(fz_context* ctx, fz_font* font, int gid, fz_matrix trm)
{
    fz_path* path = nullptr;
    fz_var(path);
    fz_try(ctx) {
        // A null from here may mean an error or just a glyph without an outline; callers cannot
        // tell the two apart.
        path = fz_outline_glyph(ctx, font, gid, trm);
    }
    fz_catch(ctx) {
        path = nullptr;
    }
    return path;
}

bool BoundGlyphShim(fz_context* ctx, fz_font* font, int gid, fz_matrix trm, fz_rect* out)
{
    // The success return stands after the block: leaving fz_try by return would unbalance the
    // library's exception stack. Rely on *out only when the result is true.
    fz_try(ctx) {
        *out = fz_bound_glyph(ctx, font, gid, trm);
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

fz_path* TextOutlineShim(fz_context* ctx, const fz_text* text, fz_matrix ctm)
{
    fz_path* all = nullptr;
    // Held outside the try block so that an error between making a glyph's outline and dropping it
    // can still release it.
    fz_path* glyph = nullptr;
    fz_var(all);
    fz_var(glyph);
    fz_try(ctx) {
        all = fz_new_path(ctx);
        // A null text gives an empty path, not a null one, so null is left to mean failure.
        for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next)
            for (int i = 0; i < span->len; ++i) {
                const fz_text_item& item = span->items[i];
                // A negative gid marks an item that carries a character but no glyph to draw.
                if (item.gid < 0)
                    continue;
                // The span's matrix holds the size and slant shared by its glyphs; each item
                // supplies only its position, which replaces e and f.
                fz_matrix trm = span->trm;
                trm.e = item.x;
                trm.f = item.y;
                glyph = span->font->t3procs ? nullptr
                                            : fz_outline_glyph(ctx, span->font, item.gid, trm);
                if (glyph) {
                    fz_transform_path(ctx, glyph, ctm);
                    AppendPathTo(ctx, all, glyph);
                    fz_drop_path(ctx, glyph);
                    // Cleared after the drop, or an error at a later glyph would make the catch
                    // block drop the same path again.
                    glyph = nullptr;
                    continue;
                }
                // No outline: the glyph's box, turned with the text.
                const fz_rect b = fz_bound_glyph(ctx, span->font, item.gid, trm);
                // Such a box has no usable corners, so the glyph adds nothing.
                if (fz_is_empty_rect(b) || fz_is_infinite_rect(b))
                    continue;
                // The corners are transformed one by one because under a rotating ctm the box is
                // no longer upright; a transformed fz_rect would grow to the upright box around
                // it.
                const fz_point p[4] = {
                    fz_transform_point_xy(b.x0, b.y0, ctm), fz_transform_point_xy(b.x1, b.y0, ctm),
                    fz_transform_point_xy(b.x1, b.y1, ctm), fz_transform_point_xy(b.x0, b.y1, ctm)};
                fz_moveto(ctx, all, p[0].x, p[0].y);
                for (int k = 1; k < 4; ++k)
                    fz_lineto(ctx, all, p[k].x, p[k].y);
                fz_closepath(ctx, all);
            }
        // Gives back spare storage once the path is complete.
        fz_trim_path(ctx, all);
    }
    fz_catch(ctx) {
        fz_drop_path(ctx, glyph);
        fz_drop_path(ctx, all);
        all = nullptr;
    }
    return all;
}

namespace {

struct CountDevice
{
    // Must stay the first member: Cd casts the library's fz_device pointer straight to
    // CountDevice.
    fz_device super;
    int images;
    int others;
};

CountDevice* Cd(fz_device* dev) { return reinterpret_cast<CountDevice*>(dev); }

Type3Glyph ClassifyShim(fz_context* ctx, fz_display_list* list)
{
    fz_device* dev = nullptr;
    fz_var(dev);
    // Form is also the answer after an error, so a glyph that could not be examined is never taken
    // for a bitmap or a blank.
    Type3Glyph kind = Type3Glyph::Form;
    fz_var(kind);
    fz_try(ctx) {
        CountDevice* cd = fz_new_derived_device(ctx, CountDevice);
        dev = &cd->super;
        cd->images = cd->others = 0;
        dev->fill_path = [](fz_context*, fz_device* d, const fz_path*, int, fz_matrix,
                            fz_colorspace*, const float*, float,
                            fz_color_params) { Cd(d)->others++; };
        dev->stroke_path = [](fz_context*, fz_device* d, const fz_path*, const fz_stroke_state*,
                              fz_matrix, fz_colorspace*, const float*, float,
                              fz_color_params) { Cd(d)->others++; };
        dev->fill_text = [](fz_context*, fz_device* d, const fz_text*, fz_matrix, fz_colorspace*,
                            const float*, float, fz_color_params) { Cd(d)->others++; };
        dev->stroke_text = [](fz_context*, fz_device* d, const fz_text*, const fz_stroke_state*,
                              fz_matrix, fz_colorspace*, const float*, float,
                              fz_color_params) { Cd(d)->others++; };
        dev->fill_shade = [](fz_context*, fz_device* d, fz_shade*, fz_matrix, float,
                             fz_color_params) { Cd(d)->others++; };
        // Images and image masks share one counter, so either alone makes SoleImage, while one of
        // each gives images = 2 and so Form.
        dev->fill_image = [](fz_context*, fz_device* d, fz_image*, fz_matrix, float,
                             fz_color_params) { Cd(d)->images++; };
        dev->fill_image_mask = [](fz_context*, fz_device* d, fz_image*, fz_matrix, fz_colorspace*,
                                  const float*, float, fz_color_params) { Cd(d)->images++; };
        // The infinite rectangle keeps the list from skipping objects by position.
        fz_run_display_list(ctx, list, dev, fz_identity, fz_infinite_rect, nullptr);
        fz_close_device(ctx, dev);
        // One image and no other call is SoleImage; one image plus one filled path gives images =
        // 1, others = 1, hence Form.
        kind = cd->images == 1 && cd->others == 0   ? Type3Glyph::SoleImage
               : cd->images == 0 && cd->others == 0 ? Type3Glyph::Empty
                                                    : Type3Glyph::Form;
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        kind = Type3Glyph::Form;
    }
    return kind;
}

// The glyphs as a text object of their own (null on a library error).
fz_text* GlyphTextShim(fz_context* ctx, fz_font* font, const std::vector<PlacedGlyph>& glyphs)
{
    fz_text* text = nullptr;
    fz_var(text);
    fz_try(ctx) {
        text = fz_new_text(ctx);
        for (const PlacedGlyph& g : glyphs)
            fz_show_glyph(ctx, text, font, g.trm, g.gid, 0, 0, 0, FZ_BIDI_NEUTRAL, FZ_LANG_UNSET);
    }
    fz_catch(ctx) {
        // A partly built text is discarded, so the caller gets all the glyphs or none.
        fz_drop_text(ctx, text);
        text = nullptr;
    }
    return text;
}

// Draws text into pix (alpha only: coverage; RGB with alpha: the colour).
bool FillTextShim(fz_context* ctx, fz_pixmap* pix, const fz_text* text, fz_matrix ctm,
                  const float* rgb, float alpha)
{
    fz_device* dev = nullptr;
    fz_var(dev);
    bool ok = true;
    fz_try(ctx) {
        // The pixmap carries its own device origin, so the device needs no shift and ctm alone
        // places the text.
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_fill_text(ctx, dev, text, ctm, fz_device_rgb(ctx), rgb, alpha, fz_default_color_params);
        // Closing finishes the drawing and must come before the drop, which by itself only
        // releases the device.
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        ok = false;
    }
    return ok;
}

fz_pixmap* NewPixmapShim(fz_context* ctx, bool colour, const DeviceRect& r)
{
    fz_pixmap* pix = nullptr;
    fz_var(pix);
    fz_try(ctx) {
        // With alpha set, no colourspace means one byte a pixel and RGB means four; DrawGlyphs
        // relies on both layouts.
        pix = fz_new_pixmap_with_bbox(ctx, colour ? fz_device_rgb(ctx) : nullptr,
                                      fz_make_irect(r.left, r.top, r.right, r.bottom), nullptr, 1);
        // New samples are not initialised; zero is fully transparent, which is what pixels outside
        // the glyphs must stay.
        fz_clear_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        pix = nullptr;
    }
    return pix;
}

bool DrawGlyphs(fz_context* ctx, fz_font* font, const std::vector<PlacedGlyph>& glyphs,
                fz_matrix ctm, bool colour, std::uint32_t argb, const DeviceRect& rect,
                RenderBitmap* out)
{
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return false;
    fz_text* text = GlyphTextShim(ctx, font, glyphs);
    if (!text)
        return false;
    fz_pixmap* pix = NewPixmapShim(ctx, colour, rect);
    // Splits the colour into fractions: 0xFF336699 gives 0.2, 0.4, 0.6. A mask is filled at alpha
    // 1 whatever argb says, so its samples are pure coverage.
    const float rgb[3] = {float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255,
                          float(argb & 0xFF) / 255};
    bool ok = pix && FillTextShim(ctx, pix, text, ctm, rgb, colour ? float(argb >> 24) / 255 : 1);
    if (ok) {
        // resize may throw; catching it here lets the drops below run. After a failure out may
        // already be partly changed.
        try {
            const std::size_t pixels = std::size_t(pix->w) * std::size_t(pix->h);
            out->width = pix->w;
            out->height = pix->h;
            if (colour) {
                out->format = RenderBitmap::Format::Argb32;
                // Output rows are packed without padding, so source and destination rows are
                // stepped by their own strides.
                out->stride = pix->w * 4;
                out->pixels.resize(pixels * 4);
                for (int y = 0; y < pix->h; ++y)
                    StraightBgra(pix->samples + std::size_t(y) * pix->stride, std::size_t(pix->w),
                                 out->pixels.data() + std::size_t(y) * out->stride);
            } else {
                out->format = RenderBitmap::Format::Gray8;
                out->stride = pix->w;
                out->pixels.resize(pixels);
                // Any coverage at all counts: an edge sample of 1 becomes 255, so the mask has no
                // greys.
                for (int y = 0; y < pix->h; ++y)
                    for (int x = 0; x < pix->w; ++x)
                        out->pixels[std::size_t(y) * out->stride + x] =
                            pix->samples[std::size_t(y) * pix->stride + x] ? 255 : 0;
            }
        } catch (...) {
            ok = false;
        }
    }
    fz_drop_pixmap(ctx, pix);
    fz_drop_text(ctx, text);
    return ok;
}

} // namespace

Type3Glyph ClassifyType3Glyph(fz_context* ctx, fz_font* font, int gid)
{
    // t3lists is indexed by a one-byte code, so a gid outside 0 to 255 would read beyond it. Fonts
    // that are not Type3 have no lists and end here too.
    if (!font || !font->t3lists || gid < 0 || gid > 255 || !font->t3lists[gid])
        return Type3Glyph::Empty;
    return ClassifyShim(ctx, font->t3lists[gid]);
}

bool DrawGlyphMask(fz_context* ctx, fz_font* font, const std::vector<PlacedGlyph>& glyphs,
                   fz_matrix ctm, const DeviceRect& rect, RenderBitmap* out)
{
    return DrawGlyphs(ctx, font, glyphs, ctm, false, 0xFF000000u, rect, out);
}

bool DrawGlyphsArgb(fz_context* ctx, fz_font* font, const std::vector<PlacedGlyph>& glyphs,
                    fz_matrix ctm, std::uint32_t argb, const DeviceRect& rect, RenderBitmap* out)
{
    return DrawGlyphs(ctx, font, glyphs, ctm, true, argb, rect, out);
}

// Both buffers need 4 * pixels bytes and must not overlap: out[2] is written before rgba[2] is
// read.
void StraightBgra(const unsigned char* rgba, std::size_t pixels, std::uint8_t* out)
{
    for (std::size_t i = 0; i < pixels; ++i, rgba += 4, out += 4) {
        const int a = rgba[3];
        // Also keeps the division below from dividing by zero.
        if (a == 0) {
            out[0] = out[1] = out[2] = 255;
            out[3] = 0;
            continue;
        }
        // Undoes the premultiplication, rounding to nearest: a sample of 64 at alpha 128 gives (64
        // * 255 + 64) / 128 = 128. The cap at 255 holds a sample that exceeds its alpha; 2 - c
        // swaps red and blue.
        for (int c = 0; c < 3; ++c)
            out[2 - c] = std::uint8_t(std::min(255, (rgba[c] * 255 + a / 2) / a));
        out[3] = std::uint8_t(a);
    }
}

} // namespace gdirender
