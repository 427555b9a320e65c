/*
 * Turns drawing calls into printable output along two routes. Glyphs are painted as 1-bit shapes
 * into an 8-bit page plane, where 255 is blank and 0 is ink; paths, images, masks and captured
 * regions become bitmaps that are scaled or converted and passed to EmitImage with a matrix that
 * places them. Between BeginClipPathLayer and EndClipPathLayer, DrawPath and DrawImage write into
 * m_layer instead, and the closing call emits that layer as one image with a mask. Steps that fail
 * leave their object out.
 */
#include "print/gdifilter/render/gdirenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "print/gdifilter/render/glyphshims.h"
#include "print/gdifilter/render/pathpoints.h"
#include "print/gdifilter/render/renderdevice.h"

namespace gdirender {

namespace {

// Weighted gray in whole numbers, rounded down; the alpha byte is ignored. Pure red gives 255 * 30
// / 100 = 76, and white gives 255 because the weights add up to 100.
int GrayOf(std::uint32_t argb)
{
    return (int((argb >> 16) & 0xFF) * 30 + int((argb >> 8) & 0xFF) * 59 + int(argb & 0xFF) * 11) /
           100;
}

// Fills first and strokes second, so the stroke lies on top. A null colour leaves its part out. No
// C++ object with a destructor may live in this function: an error of the library leaves the try
// block by longjmp.
bool DrawArgbShim(fz_context* ctx, const fz_path* path, fz_matrix m, const fz_stroke_state* stroke,
                  const float* fill, float fillAlpha, const float* strokeColour, float strokeAlpha,
                  bool evenOdd, fz_pixmap* pix)
{
    fz_device* dev = nullptr;
    // Keeps dev's value valid for the drop below when an error jumps out after the assignment.
    fz_var(dev);
    bool ok = true;
    fz_try(ctx) {
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        if (fill)
            fz_fill_path(ctx, dev, path, evenOdd, m, fz_device_rgb(ctx), fill, fillAlpha,
                         fz_default_color_params);
        if (strokeColour && stroke)
            fz_stroke_path(ctx, dev, path, stroke, m, fz_device_rgb(ctx), strokeColour, strokeAlpha,
                           fz_default_color_params);
        // The device has to be closed to finish its drawing before it is dropped; after an error
        // it is only dropped.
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

// The pixmap borrows samples and does not free them, so the buffer must outlive it. It is laid out
// as four bytes a pixel with alpha and no row padding; null when it cannot be made.
fz_pixmap* NewArgbShim(fz_context* ctx, int w, int h, unsigned char* samples)
{
    fz_pixmap* pix = nullptr;
    fz_var(pix);
    fz_try(ctx) {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 1, w * 4, samples);
        // With the origin at 0, 0 the drawing coordinates are the bitmap's own, which is why
        // DrawPathArgb shifts its matrix.
        pix->x = 0;
        pix->y = 0;
    }
    fz_catch(ctx) {
        pix = nullptr;
    }
    return pix;
}

} // namespace

// Draws a path into a bitmap whose width and height the caller has set; format, stride and pixels
// are filled in on success and left alone on failure. A colour of exactly 0 means that part is not
// painted, so opaque black has to come as 0xFF000000.
bool DrawPathArgb(fz_context* ctx, const fz_path* path, const RMatrix& m,
                  const fz_stroke_state* stroke, std::uint32_t fillArgb, std::uint32_t strokeArgb,
                  bool evenOdd, int left, int top, RenderBitmap* out)
{
    if (out->width <= 0 || out->height <= 0)
        return false;
    // The library's pixmap is R, G, B, A premultiplied; drawn from clear.
    std::vector<unsigned char> rgba(std::size_t(out->width) * out->height * 4, 0);
    fz_pixmap* pix = NewArgbShim(ctx, out->width, out->height, rgba.data());
    if (!pix)
        return false;
    // Takes the three colour channels as 0 to 1; alpha is passed to the drawing separately.
    auto colour = [](std::uint32_t argb, float* c) {
        c[0] = float((argb >> 16) & 0xFF) / 255;
        c[1] = float((argb >> 8) & 0xFF) / 255;
        c[2] = float(argb & 0xFF) / 255;
    };
    float fill[3], strokeC[3];
    colour(fillArgb, fill);
    colour(strokeArgb, strokeC);
    RMatrix shifted = m;
    // Moves device position left, top to the bitmap's corner: with left 100, a point at x 130
    // lands in column 30.
    shifted.e -= float(left);
    shifted.f -= float(top);
    const bool ok = DrawArgbShim(ctx, path, ToFz(shifted), stroke, fillArgb ? fill : nullptr,
                                 float(fillArgb >> 24) / 255, strokeArgb ? strokeC : nullptr,
                                 float(strokeArgb >> 24) / 255, evenOdd, pix);
    // Dropped while rgba, whose memory it uses, still exists.
    fz_drop_pixmap(ctx, pix);
    if (!ok)
        return false;
    // To B, G, R, A straight, blank pixels 0x00FFFFFF.
    out->format = RenderBitmap::Format::Argb32;
    out->stride = out->width * 4;
    out->pixels.assign(rgba.size(), 0);
    StraightBgra(rgba.data(), rgba.size() / 4, out->pixels.data());
    return true;
}

// The plane starts as blank paper. Its size is tested by division, because the product of width
// and height could wrap; BlitGlyphToPlane does nothing when the plane is empty.
Varnix_GDIRenderer::Varnix_GDIRenderer(fz_context* ctx, int platform, int renderWidth,
                                       int renderHeight, const char* name, int colorSpace,
                                       int resolutionX, int resolutionY, LogFn log)
    : Varnix_Renderer(platform, renderWidth, renderHeight, name, colorSpace, resolutionX,
                      resolutionY, std::move(log)),
      m_ctx(ctx)
{
    // One allocation for the plane; a page too large leaves it empty.
    if (renderWidth > 0 && renderHeight > 0 &&
        std::size_t(renderWidth) <= SIZE_MAX / std::size_t(renderHeight)) {
        try {
            m_plane.assign(std::size_t(renderWidth) * std::size_t(renderHeight), 255);
        } catch (const std::bad_alloc&) {
            m_plane.clear();
        }
    }
}

// For a renderer without a page plane: m_plane stays empty and BlitGlyphToPlane returns at once.
Varnix_GDIRenderer::Varnix_GDIRenderer(NoPlane, fz_context* ctx, int platform, int renderWidth,
                                       int renderHeight, const char* name, int colorSpace,
                                       int resolutionX, int resolutionY, LogFn log)
    : Varnix_Renderer(platform, renderWidth, renderHeight, name, colorSpace, resolutionX,
                      resolutionY, std::move(log)),
      m_ctx(ctx)
{
}

Varnix_GDIRenderer::~Varnix_GDIRenderer() = default;

// Merges pixel p with background b at weight m and returns the new alpha, which the callers store
// in a separate mask. A pixel that is fully clear or fully opaque is returned as it is, with no
// change to its colour.
std::uint8_t Varnix_GDIRenderer::BlendOver(std::uint8_t* p, const std::uint8_t* b, int m)
{
    const int a = p[3];
    if (a == 0 || a == 255)
        return std::uint8_t(a);
    // Union of two coverages: a 128 and m 128 give 256 - 64 = 192. With m 255 the result is 255
    // for every a.
    const int a2 = a + m - a * m / 255;
    p[3] = std::uint8_t(a2);
    // Guards the division by a2 below.
    if (a2 == 0)
        return 0;
    // Share of p's own colour in the result, out of 255. For a 128 and m 128 it is 128 * 255 / 192
    // = 170; for m 255 it is 255, which keeps p's colour.
    const int o = m * 255 / a2;
    for (int c = 0; c < 3; ++c)
        p[c] = std::uint8_t((b[c] * (255 - o) + o * p[c]) / 255);
    return std::uint8_t(a2);
}

// Changes off in place and returns one alpha byte a pixel, in rows of off->width without padding.
// Clear pixels get 0 in the mask and the others 255.
std::vector<std::uint8_t>
Varnix_GDIRenderer::CompositeOverDevice(RenderDevice* device, RenderBitmap* off, int left, int top)
{
    std::vector<std::uint8_t> mask(std::size_t(off->width) * std::size_t(off->height), 0);
    RenderBitmap page;
    // ReadPixels cuts the region to the device's pixmap, so a region that reaches over the edge
    // comes back smaller and its rows would not line up with off. White then stands in for the
    // whole background, as it does without a device.
    const bool havePage =
        device &&
        device->ReadPixels(DeviceRect{left, top, left + off->width, top + off->height}, &page) &&
        page.width == off->width && page.height == off->height;
    for (int y = 0; y < off->height; ++y)
        for (int x = 0; x < off->width; ++x) {
            std::uint8_t* p = off->pixels.data() + std::size_t(y) * off->stride + x * 4;
            const std::uint8_t white[3] = {255, 255, 255};
            const std::uint8_t* b =
                havePage ? page.pixels.data() + std::size_t(y) * page.stride + x * 3 : white;
            // The page bitmap read back has no alpha of its own: 255.
            mask[std::size_t(y) * off->width + x] = BlendOver(p, b, 255);
        }
    return mask;
}

// Paints a 1-bit shape with its top-left corner at x, y. Bits run from the high end of each byte:
// column 10 is byte 1, bit 0x80 >> 2 = 0x20. Rows and columns outside the plane are skipped, so x
// and y may be negative.
void Varnix_GDIRenderer::BlitGlyphToPlane(Varnix_GDIRenderer* r, int x, int y,
                                          const std::uint8_t* bits, int width, int height,
                                          int pitch, const Bits1* mask)
{
    if (!r || r->m_plane.empty() || !bits)
        return;
    const int pw = r->renderWidth(), ph = r->renderHeight();
    for (int i = 0; i < height; ++i) {
        const int py = y + i;
        if (py < 0 || py >= ph)
            continue;
        std::uint8_t* row = r->m_plane.data() + std::size_t(py) * std::size_t(pw);
        for (int j = 0; j < width; ++j) {
            const int px = x + j;
            if (px < 0 || px >= pw)
                continue;
            // The mask clears to blank before the ink bit is looked at, so ink wins where both are
            // set. A white glyph has a mask but no ink bits and thus erases what lay below. The
            // mask may be smaller than the shape.
            if (mask && i < mask->height && j < mask->width &&
                (mask->bits[std::size_t(i) * mask->pitch + j / 8] & (0x80 >> (j % 8))))
                row[px] = 255;
            if (bits[std::size_t(i) * pitch + j / 8] & (0x80 >> (j % 8)))
                row[px] = 0;
        }
    }
}

// Takes what the device shows in rect as a bitmap and emits it as an image. The two matrices
// filled by the capture describe where the bitmap lies and go on to the scaling unchanged. False
// when either step yields no bitmap.
bool Varnix_GDIRenderer::CaptureRegion(RenderDevice* device, const DeviceRect& rect, int dpi,
                                       const RMatrix& matrix)
{
    RMatrix imageMatrix, out;
    const std::shared_ptr<RenderBitmap> captured =
        CaptureDeviceRegion(this, device, rect, &imageMatrix, &out, dpi);
    if (!captured)
        return false;
    RMatrix placed;
    const std::shared_ptr<RenderBitmap> scaled =
        ScaleToDeviceResolution(this, *captured, imageMatrix, out, matrix, &placed, 600);
    if (!scaled)
        return false;
    EmitImage(2, scaled, nullptr, placed);
    return true;
}

void Varnix_GDIRenderer::CaptureTextRegion(RenderDevice* device, int dpi, const DeviceRect& rect,
                                           const RMatrix& matrix)
{
    CaptureRegion(device, rect, dpi, matrix);
}

// Same scaling and output as CaptureRegion, but for a bitmap the caller has already made.
void Varnix_GDIRenderer::DrawTextBitmap(RenderDevice*, const std::shared_ptr<RenderBitmap>& bitmap,
                                        const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                                        const RMatrix& rendererMatrix)
{
    if (!bitmap)
        return;
    RMatrix placed;
    const std::shared_ptr<RenderBitmap> scaled = ScaleToDeviceResolution(
        this, *bitmap, imageMatrix, objectToDevice, rendererMatrix, &placed, 600);
    if (scaled)
        EmitImage(2, scaled, nullptr, placed);
}

// Converts the bitmap straight to its final place and size. An opaque result is emitted; one with
// an alpha channel is replaced by a capture of the device at that spot, so the transparency is
// already resolved there.
void Varnix_GDIRenderer::DrawBitmap(RenderDevice* device,
                                    const std::shared_ptr<RenderBitmap>& bitmap,
                                    const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                                    const RMatrix& rendererMatrix, int)
{
    if (!bitmap)
        return;
    // Two matrices are needed: toDevice ends in the device's coordinates and serves the capture,
    // while m adds the renderer's own matrix and serves the emitted image.
    const RMatrix toDevice = Concat(Concat(imageMatrix, objectToDevice), rendererMatrix);
    const RMatrix m = Concat(toDevice, GetMatrix());
    auto converted = std::make_shared<RenderBitmap>();
    int left = 0, top = 0;
    if (!TransformBitmap(*bitmap, m, converted.get(), &left, &top)) {
        Log("convertBitmap is nullptr.");
        return;
    }
    if (converted->format == RenderBitmap::Format::Argb32) {
        // Partly transparent: what the device shows there is captured, if
        // anything of the image shows at all.
        bool visible = false;
        // Looks at every fourth byte, the alpha, and stops at the first that is not 0. An image
        // that is wholly clear emits nothing.
        for (std::size_t i = 3; i < converted->pixels.size() && !visible; i += 4)
            visible = converted->pixels[i] != 0;
        if (visible)
            CaptureRegion(device, OuterRect(fz_transform_rect(fz_unit_rect, ToFz(toDevice))), 300,
                          rendererMatrix);
        return;
    }
    // Comes after the alpha branch, so only bitmaps without alpha are converted to the renderer's
    // colour space.
    if (!ConvertForColorSpace(converted.get())) {
        Log("destBitmap generate fail........");
        return;
    }
    EmitImage(2, converted, nullptr,
              UnitOnto(DeviceRect{left, top, left + converted->width, top + converted->height}));
}

void Varnix_GDIRenderer::DrawBitmapQuarterScale(RenderDevice* device,
                                                const std::shared_ptr<RenderBitmap>& bitmap,
                                                const RMatrix& imageMatrix,
                                                const RMatrix& objectToDevice,
                                                const RMatrix& rendererMatrix)
{
    if (!bitmap)
        return;
    // A quarter of the samples each way, placed where the whole image goes.
    const int w = std::max(1, bitmap->width / 4), h = std::max(1, bitmap->height / 4);
    auto quarter = std::make_shared<RenderBitmap>();
    int left = 0, top = 0;
    // Maps the unit square onto w x h with y turned over, so y 0 lands on row h and y 1 on row 0.
    if (!TransformBitmap(*bitmap, RMatrix{float(w), 0, 0, -float(h), 0, float(h)}, quarter.get(),
                         &left, &top)) {
        Log("convertBitmap is nullptr.");
        return;
    }
    if (!ConvertForColorSpace(quarter.get())) {
        Log("destBitmap generate fail........");
        return;
    }
    // The factors 0.25 and 4 meet between the two matrices and cancel, so the product that
    // DrawBitmap forms is that of the full-size image.
    DrawBitmap(device, quarter, Concat(imageMatrix, RMatrix{0.25f, 0, 0, 0.25f, 0, 0}),
               Concat(RMatrix{4, 0, 0, 4, 0, 0}, objectToDevice), rendererMatrix, 600);
}

// Turns a stencil into a gray image and emits it. It works on a copy, so the caller's mask keeps
// its values; a mask that does not load or is not 8-bit gray is left out.
void Varnix_GDIRenderer::Draw1BitImageMask(RenderDevice*, std::uint32_t argb, int,
                                           const std::shared_ptr<RenderBitmap>& mask,
                                           const RMatrix& imageMatrix,
                                           const RMatrix& objectToDevice, const RMatrix&)
{
    if (!mask || !mask->Load() || mask->format != RenderBitmap::Format::Gray8)
        return;
    // The mask as 8 bits: set (ink, non-zero here) 0x00, clear 0xFF; then,
    // unless the colour is white, ink takes the colour's gray level.
    auto converted = std::make_shared<RenderBitmap>(*mask);
    const bool white = (argb & 0xFFFFFF) == 0xFFFFFF;
    // White ink is written as 0 instead of its gray level 255, which would be the same as the
    // clear pixels. Mid gray 0x808080 gives 128.
    const std::uint8_t ink = white ? 0 : std::uint8_t(GrayOf(argb));
    for (int y = 0; y < converted->height; ++y)
        for (int x = 0; x < converted->width; ++x) {
            std::uint8_t& v = converted->pixels[std::size_t(y) * converted->stride + x];
            v = v ? ink : 255;
        }
    RMatrix placed;
    const std::shared_ptr<RenderBitmap> scaled = ScaleToDeviceResolution(
        this, *converted, imageMatrix, objectToDevice, RMatrix{}, &placed, 600);
    if (scaled)
        EmitImage(5, scaled, nullptr, placed);
}

// Paints each glyph into the plane from a cached 1-bit shape, rendering the shape on first use.
// The records stay in the font's entry, so later runs with the same font name reuse them. A glyph
// that cannot be rendered is logged and skipped, and the rest of the run goes on.
void Varnix_GDIRenderer::DrawText(RenderDevice*, const GlyphRun& run, const RMatrix&,
                                  std::uint32_t fillArgb, int, const char* fontName)
{
    if (!run.font || !run.glyphs) {
        Log("draw normal text else......");
        return;
    }
    // A null name shares the entry of the empty name.
    std::shared_ptr<FontDownloadEntry> entry = FindOrAddFont(fontName ? fontName : "");
    const RMatrix toDevice = Concat(run.textToDevice, GetMatrix());
    for (int i = 0; i < run.count; ++i) {
        const TextGlyph& g = run.glyphs[i];
        RMatrix glyphToText = run.charMatrix;
        // The glyph's position replaces the translation of the run's character matrix; toDevice
        // then carries it to the plane.
        glyphToText.e = g.x;
        glyphToText.f = g.y;
        const RMatrix gm = Concat(glyphToText, toDevice);
        // The origin is rounded up to a whole pixel: 12.3 becomes 13.
        const int x = int(std::ceil(gm.e)), y = int(std::ceil(gm.f));
        RMatrix shape = gm;
        // Without the translation, the same glyph at another place on the page has the same matrix
        // and finds the same record.
        shape.e = shape.f = 0;
        // Key: glyph index and a hash of its 2x2 device matrix.
        std::uint32_t key = std::uint32_t(g.glyph) & 0xFFFF;
        std::uint32_t h = 2166136261u;
        for (float v : {shape.a, shape.b, shape.c, shape.d}) {
            std::uint32_t bitsOf;
            // Copies the float's bits, as the hash works on the exact pattern; values that differ
            // in the last bit are hashed differently.
            std::memcpy(&bitsOf, &v, 4);
            h = (h ^ bitsOf) * 16777619u;
        }
        // Glyph 0x41 with a hash ending in 0xBEEF gets the key 0xBEEF0041.
        key |= (h & 0xFFFF) << 16;
        std::shared_ptr<GlyphRecord> record;
        auto it = entry->glyphMap3.find(key);
        if (it != entry->glyphMap3.end())
            record = std::static_pointer_cast<GlyphRecord>(it->second);
        // Nothing is stored for a glyph that fails, so it is tried again the next time it occurs.
        if (!record) {
            fz_pixmap* pix = RenderGlyphShim(m_ctx, run.font, g.glyph, ToFz(shape));
            if (!pix) {
                Log("glyphBitmap is nullptr.");
                continue;
            }
            if (pix->w <= 0 || pix->h <= 0 || !pix->samples) {
                Log("charBitmp is null.");
                fz_drop_pixmap(m_ctx, pix);
                continue;
            }
            record = std::make_shared<GlyphRecord>();
            record->glyph.width = pix->w;
            record->glyph.height = pix->h;
            // Rows are padded to whole bytes: 10 pixels take 2.
            record->glyph.pitch = (pix->w + 7) / 8;
            record->glyph.bits.assign(std::size_t(record->glyph.pitch) * pix->h, 0);
            for (int yy = 0; yy < pix->h; ++yy)
                for (int xx = 0; xx < pix->w; ++xx)
                    if (pix->samples[std::size_t(yy) * pix->stride + xx * pix->n])
                        record->glyph.bits[std::size_t(yy) * record->glyph.pitch + xx / 8] |=
                            std::uint8_t(0x80 >> (xx % 8));
            record->left = pix->x;
            // Stored with the sign turned and subtracted again at the blit: for an origin at y 200
            // and pix->y -12, top is 12 and the first row is 188.
            record->top = -pix->y;
            fz_drop_pixmap(m_ctx, pix);
            // Flipping one bit makes the stored colour differ from fillArgb, which forces the step
            // below to build the colour bits.
            record->argb = fillArgb ^ 1; // no colour bits yet
            entry->glyphMap3[key] = record;
        }
        // Only a change of colour rebuilds these bits; record->glyph stays as rendered and serves
        // as the mask.
        if (record->argb != fillArgb) {
            // Ink is drawn where the glyph has ink, whatever the colour; a
            // white glyph draws nothing and only its mask clears the plane.
            record->colour = record->glyph;
            if ((fillArgb & 0xFFFFFF) == 0xFFFFFF)
                std::fill(record->colour.bits.begin(), record->colour.bits.end(), 0);
            record->argb = fillArgb;
        }
        BlitGlyphToPlane(this, x + record->left, y - record->top, record->colour.bits.data(),
                         record->colour.width, record->colour.height, record->colour.pitch,
                         &record->glyph);
    }
}

// Draws into the open clip layer if there is one; otherwise into a bitmap of its own the size of
// record.rect, which is emitted with a mask of its alpha. A fillType of 1 selects the even-odd
// rule.
void Varnix_GDIRenderer::DrawPath(RenderDevice* device, const fz_path* path, const RMatrix&,
                                  const RMatrix& objectToDevice, const RMatrix& rendererMatrix,
                                  PathRecord record)
{
    // The layer's corner is passed as the origin, so the path lands relative to m_LayerRect.
    // Nothing is emitted yet; EndClipPathLayer does that.
    if (m_bSetClipPath && m_layer) {
        DrawPathArgb(m_ctx, path, objectToDevice, record.graphState, record.fillArgb,
                     record.strokeArgb, record.fillType == 1, m_LayerRect.left, m_LayerRect.top,
                     m_layer.get());
        return;
    }
    auto off = std::make_shared<RenderBitmap>();
    off->width = record.rect.Width();
    off->height = record.rect.Height();
    if (off->width <= 0 || off->height <= 0 ||
        !DrawPathArgb(m_ctx, path, objectToDevice, record.graphState, record.fillArgb,
                      record.strokeArgb, record.fillType == 1, record.rect.left, record.rect.top,
                      off.get())) {
        Log("CFX_DefaultRenderDevice Create failed.");
        return;
    }
    // Runs before the scaling because it changes off's pixels, which the scaling then reads. The
    // mask keeps the unscaled size.
    const std::vector<std::uint8_t> alpha =
        CompositeOverDevice(device, off.get(), record.rect.left, record.rect.top);
    auto mask = std::make_shared<RenderBitmap>();
    mask->width = off->width;
    mask->height = off->height;
    mask->stride = off->width;
    mask->pixels = alpha;
    RMatrix placed;
    // The bitmap already lies in device pixels, so record.rect alone places it and the object
    // matrix is the identity.
    const std::shared_ptr<RenderBitmap> scaled = ScaleToDeviceResolution(
        this, *off, UnitOnto(record.rect), RMatrix{}, rendererMatrix, &placed, 600);
    if (scaled)
        EmitImage(record.objectClass, scaled, mask, placed);
}

// Opens a layer the size of the device's clip box. Without a device or with an empty box no layer
// is opened.
void Varnix_GDIRenderer::BeginClipPathLayer(RenderDevice* device, const fz_path*, const RMatrix*,
                                            FillOptions)
{
    if (!device)
        return;
    m_LayerRect = device->ClipBox();
    const int w = m_LayerRect.Width(), h = m_LayerRect.Height();
    if (w <= 0 || h <= 0)
        return;
    // 255 keeps a pixel; EndClipPathLayer blanks those that are 0.
    m_pLayerMask.assign(std::size_t(w) * std::size_t(h), 255);
    m_bSetClipPath = true;
    if (!m_pLayerBackground) {
        auto background = std::make_shared<RenderBitmap>();
        if (device->ReadPixels(m_LayerRect, background.get()))
            m_pLayerBackground = background;
    }
    // A bitmap of the right size is used again; its pixels are reset below in either case.
    if (!m_layer || m_layer->width != w || m_layer->height != h) {
        m_layer = std::make_shared<RenderBitmap>();
        m_layer->width = w;
        m_layer->height = h;
        m_layer->stride = w * 4;
        m_layer->format = RenderBitmap::Format::Argb32;
    }
    // Clear to 0x00FFFFFF.
    m_layer->pixels.assign(std::size_t(m_layer->stride) * h, 255);
    // Alpha is the fourth byte of each pixel.
    for (std::size_t i = 3; i < m_layer->pixels.size(); i += 4)
        m_layer->pixels[i] = 0;
}

void Varnix_GDIRenderer::EndClipPathLayer()
{
    // Only a layer that is open goes out: the status ends the layer before
    // every object drawn without a clip, and the layer's bitmaps stay for
    // the next one.
    const bool open = m_bSetClipPath;
    // Cleared before the checks, so the layer counts as closed even if nothing can be emitted, and
    // a second call does nothing.
    m_bSetClipPath = false;
    if (!open || m_pLayerMask.empty() || !m_pLayerBackground || !m_layer)
        return;
    const RenderBitmap& bg = *m_pLayerBackground;
    // The background was cut to the device's pixmap when read and can be smaller than the layer,
    // so only the common part is visited.
    const int w = std::min(m_layer->width, bg.width), h = std::min(m_layer->height, bg.height);
    auto mask = std::make_shared<RenderBitmap>();
    mask->width = m_layer->width;
    mask->height = m_layer->height;
    mask->stride = mask->width;
    // Starts at 0, so pixels that the loop does not reach stay masked out.
    mask->pixels.assign(std::size_t(mask->stride) * mask->height, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = m_layer->pixels.data() + std::size_t(y) * m_layer->stride + x * 4;
            const std::size_t k = std::size_t(y) * m_layer->width + x;
            if (m_pLayerMask[k] == 0) {
                p[0] = p[1] = p[2] = 255;
                p[3] = 0;
                continue;
            }
            const std::uint8_t* b = bg.pixels.data() + std::size_t(y) * bg.stride + x * 3;
            mask->pixels[k] = BlendOver(p, b, 255);
        }
    RMatrix placed;
    // The layer is already placed in device pixels by m_LayerRect; both other matrices are the
    // identity.
    const std::shared_ptr<RenderBitmap> scaled = ScaleToDeviceResolution(
        this, *m_layer, UnitOnto(m_LayerRect), RMatrix{}, RMatrix{}, &placed, 600);
    if (scaled)
        EmitImage(1, scaled, mask, placed);
}

// Copies an image into the open clip layer, pixel for pixel and without blending: a source pixel
// replaces what the layer held, alpha included. With no layer open it does nothing.
void Varnix_GDIRenderer::DrawImage(RenderDevice*, const std::shared_ptr<RenderBitmap>& bitmap,
                                   const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                                   const RMatrix&)
{
    if (!m_bSetClipPath || !m_layer || !bitmap || !bitmap->Load())
        return;
    Log("Varnix_GDIRenderer::DrawImage() m_bSetClipPath && m_ClipPathRenderDevice != nullptr");
    // Placed unscaled at the transformed unit square's top-left corner.
    const fz_rect box = fz_transform_rect(fz_unit_rect, ToFz(Concat(imageMatrix, objectToDevice)));
    // Device position to layer position: a left edge at 150.2 with the layer starting at 100 gives
    // 151 - 100 = 51. The result can be negative; such pixels are skipped in the loops.
    const int x0 = int(std::ceil(box.x0)) - m_LayerRect.left;
    const int y0 = int(std::ceil(box.y0)) - m_LayerRect.top;
    const int bpp = bitmap->Bpp() / 8;
    for (int y = 0; y < bitmap->height; ++y) {
        const int ly = y0 + y;
        if (ly < 0 || ly >= m_layer->height)
            continue;
        for (int x = 0; x < bitmap->width; ++x) {
            const int lx = x0 + x;
            if (lx < 0 || lx >= m_layer->width)
                continue;
            const std::uint8_t* s =
                bitmap->pixels.data() + std::size_t(y) * bitmap->stride + x * bpp;
            std::uint8_t* d = m_layer->pixels.data() + std::size_t(ly) * m_layer->stride + lx * 4;
            d[0] = s[0];
            // One-byte pixels repeat their gray in all three channels. Only four-byte pixels bring
            // an alpha; the others are opaque.
            d[1] = bpp > 1 ? s[1] : s[0];
            d[2] = bpp > 1 ? s[2] : s[0];
            d[3] = bpp == 4 ? s[3] : 255;
        }
    }
}

// Draws text as outlines, one DrawPath call for each glyph, through the renderer passed in. Does
// nothing when a clip is requested, the run is empty, or the renderer, device or font is missing.
void Varnix_GDIRenderer::DrawGlyphPaths(
    Varnix_Renderer* renderer, RenderDevice* device, const DeviceRect& rect, const GlyphRun& run,
    const RMatrix& objectToDevice, const RMatrix& rendererMatrix, const fz_stroke_state* graphState,
    std::uint32_t fillArgb, std::uint32_t strokeArgb, bool clipRequested, FillOptions fill)
{
    if (clipRequested || run.count == 0 || !renderer || !device || !run.font)
        return;
    fz_context* ctx = device->Context();
    for (int i = 0; i < run.count; ++i) {
        const TextGlyph& g = run.glyphs[i];
        RMatrix glyphToText = run.charMatrix;
        glyphToText.e = g.x;
        glyphToText.f = g.y;
        // The outline is in text space with the glyph's position included; objectToDevice takes it
        // on to the device in DrawPath. A glyph without an outline is skipped.
        fz_path* outline = OutlineGlyphShim(ctx, run.font, g.glyph, ToFz(glyphToText));
        if (!outline)
            continue;
        if (fillArgb != 0 || strokeArgb != 0) {
            PathRecord record;
            // All glyphs of the run share the caller's rectangle, so each is drawn on a bitmap of
            // that size.
            record.rect = rect;
            record.graphState = graphState;
            record.fillArgb = fillArgb;
            record.strokeArgb = strokeArgb;
            // A filled glyph gets 2, which DrawPath does not treat as even-odd; with no fill
            // colour the caller's type is kept.
            record.fillType = fillArgb != 0 ? 2 : fill.fillType;
            record.fillFlags = std::uint8_t(fill.flags | 0x40);
            record.blendType = 0;
            record.objectClass = 0;
            renderer->DrawPath(device, outline, RMatrix{}, objectToDevice, rendererMatrix, record);
        }
        // The outline is released right after the call, so a DrawPath that needs it longer has to
        // take its own reference.
        fz_drop_path(ctx, outline);
    }
}

} // namespace gdirender
