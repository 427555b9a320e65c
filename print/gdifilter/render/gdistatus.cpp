// The GDI route of the render status: what Varnix_GDIRenderStatus hands a
// GDI-family page renderer (the GDI renderer or the mark-object renderer).
// The nesting and the steps both routes share are the base status's
// (statusroute.cpp); only what the GDI route does differently is here.
#include <cstdio>
#include <memory>

#include "print/gdifilter/render/gdirenderer.h"
#include "print/gdifilter/render/layers.h"
#include "print/gdifilter/render/pathpoints.h"
#include "print/gdifilter/render/renderdevice.h"
#include "print/gdifilter/render/statusroute.h"

namespace gdirender {

namespace {

bool GrayPalette(fz_context* ctx, fz_image* image)
{
    // At most 8 bits a pixel with gray entries: a gray image, or an indexed
    // one whose base space is gray.
    fz_colorspace* cs = image ? image->colorspace : nullptr;
    if (!cs)
        return true;
    if (fz_colorspace_is_indexed(ctx, cs)) {
        // Every palette entry has equal red, green and blue.
        fz_colorspace* base = cs->u.indexed.base;
        if (image->bpc > 8 || !base)
            return false;
        if (fz_colorspace_n(ctx, base) == 1)
            return true;
        if (!fz_colorspace_is_rgb(ctx, base))
            return false;
        const unsigned char* lookup = cs->u.indexed.lookup;
        for (int i = 0; i <= cs->u.indexed.high; ++i)
            if (lookup[3 * i] != lookup[3 * i + 1] || lookup[3 * i] != lookup[3 * i + 2])
                return false;
        return true;
    }
    return fz_colorspace_n(ctx, cs) == 1 && image->bpc <= 8;
}

// An image's samples as the route hands them over. In gray mode the
// mark-object renderer marks an image by its rectangle alone, so its samples
// are not decoded a second time; its 1-bit images only feed the tag plane,
// decoded when that is drawn. Null (after the log line) when they cannot be
// had.
std::shared_ptr<RenderBitmap> ImageSamples(fz_context* ctx, Varnix_Renderer* r,
                                           const LayerCommand& c, bool* oneBit)
{
    auto bitmap = std::make_shared<RenderBitmap>();
    fz_colorspace* cs = c.image->colorspace;
    const int n = cs ? fz_colorspace_n(ctx, cs) : 1;
    *oneBit = n == 1 && c.image->bpc == 1;
    if (r->IsMarkOutput() && r->colorSpace() == 1 && !*oneBit) {
        bitmap->width = c.image->w;
        bitmap->height = c.image->h;
        bitmap->format = n == 1 ? RenderBitmap::Format::Gray8 : RenderBitmap::Format::Rgb24;
    } else if (r->IsMarkOutput() && *oneBit) {
        DecodeLater(ctx, c.image, false, bitmap.get());
    } else if (!DecodeImage(ctx, c.image, bitmap.get(), oneBit)) {
        return nullptr;
    }
    return bitmap;
}

constexpr RMatrix kFirstRowUp{1, 0, 0, -1, 0, 1}; // the library's image space, first row at y = 1

} // namespace

bool Varnix_GDIRenderStatus::HandsOffBefore(const LayerCommand& c) const
{
    switch (c.op) {
    case Op::FillPath:
    case Op::StrokePath:
    case Op::ClipPath:
    case Op::ClipStrokePath:
        return true;
    case Op::FillText:
    case Op::StrokeText:
        // A Type3 glyph's region is described once the device holds it.
        return !HasType3(c.text);
    default:
        return false;
    }
}

void Varnix_GDIRenderStatus::Report(const DeviceRect& rect, bool grayPalette)
{
    if (m_pRenderer->IsMarkOutput())
        m_pRenderer->MarkImageRect(rect, m_RendererMatrix, grayPalette);
    else if (m_pRenderer->IsGdiOutput())
        m_pRenderer->CaptureRegion(m_device, rect, 300, m_RendererMatrix);
}

void Varnix_GDIRenderStatus::BeforeObject()
{
    // Every painting object without a clip closes the clip-path layer.
    if (!m_route->AnyMirrored())
        m_pRenderer->EndClipPathLayer();
}

void Varnix_GDIRenderStatus::ProcessPath(const LayerCommand& c)
{
    const bool fill = c.op == Op::FillPath;
    const std::uint32_t argb = CommandArgb(m_device->Context(), c);
    PathRecord record;
    record.rect = CommandRect(m_device->Context(), c);
    record.graphState = fill ? nullptr : c.stroke;
    record.fillArgb = fill ? argb : 0;
    record.strokeArgb = fill ? 0 : argb;
    record.fillType = std::uint8_t(fill ? (c.i1 ? 1 : 2) : 0);
    record.blendType = 0;
    record.objectClass = 1;
    m_pRenderer->DrawPath(m_device, c.path, RMatrix{}, FromFz(c.ctm), m_RendererMatrix, record);
}

void Varnix_GDIRenderStatus::Reapply(const RouteClip& clip)
{
    if (clip.mirror != RouteClip::Mirror::Path)
        return;
    Varnix_Renderer* r = m_pRenderer;
    const FillOptions winding{2, 0};
    if (clip.path) {
        // A path of the status's own, in device space: no matrix.
        r->SetClip_PathFill(clip.path.get(), RMatrix{}, winding);
        if (clip.layer)
            r->BeginClipPathLayer(m_device, clip.path.get(), nullptr, winding);
        return;
    }
    const LayerCommand& k = *clip.cmd;
    const RMatrix m = Concat(FromFz(k.ctm), m_RendererMatrix);
    switch (k.op) {
    case Op::ClipPath: {
        const FillOptions fill{std::uint8_t(k.i1 ? 1 : 2), 0};
        r->SetClip_PathFill(k.path, m, fill);
        if (clip.layer)
            r->BeginClipPathLayer(m_device, k.path, &m, fill);
        break;
    }
    case Op::ClipStrokePath:
        r->SetClip_PathStroke(k.path, m, k.stroke);
        break;
    default:
        r->SetClip_Rect(clip.area);
        break;
    }
}

void Varnix_GDIRenderStatus::ProcessClipPath(const LayerCommand& c, RouteClip* clip)
{
    fz_context* ctx = m_device->Context();
    clip->mirror = RouteClip::Mirror::Path;
    switch (c.op) {
    case Op::ClipPath:
        if (PathPointCount(ctx, c.path) == 0) {
            // The device clips to nothing; the renderer gets the empty
            // rectangle.
            Log("process clip path1.");
            clip->path = ShareRectPath(ctx, -1, -1, 0, 0);
            if (!clip->path)
                clip->mirror = RouteClip::Mirror::None;
        } else {
            clip->layer = true;
        }
        break;
    case Op::ClipText:
    case Op::ClipStrokeText:
        // Text clipping: the glyph outlines, accumulated in device space.
        Log("process clip path3.");
        clip->path = ShareTextOutline(ctx, c.text, c.ctm);
        clip->layer = true;
        if (!clip->path)
            clip->mirror = RouteClip::Mirror::None;
        break;
    default:
        // A stroke clip as a stroked path, an image-mask clip by its
        // rectangle.
        break;
    }
    Reapply(*clip);
}

void Varnix_GDIRenderStatus::ClipPattern(const LayerCommand& c, RouteClip* clip)
{
    // The clip of the object a pattern fills: its path (filled or stroked)
    // or its text, without a clip-path layer of its own.
    clip->mirror = RouteClip::Mirror::Path;
    if (c.op == Op::ClipText || c.op == Op::ClipStrokeText) {
        clip->path = ShareTextOutline(m_device->Context(), c.text, c.ctm);
        if (!clip->path)
            clip->mirror = RouteClip::Mirror::None;
    }
    Reapply(*clip);
}

void Varnix_GDIRenderStatus::EndClip(const RouteClip& clip)
{
    if (clip.mirror != RouteClip::Mirror::Path)
        return;
    // The renderer's clip goes back to the saved state; the clips still in
    // force are set again.
    m_pRenderer->RestoreState(true);
    for (const RouteClip& k : m_route->Clips())
        Reapply(k);
}

void Varnix_GDIRenderStatus::ReportTransparency(const DeviceRect& area)
{
    Log("GDI Image 7: ");
    Report(area, false);
}

void Varnix_GDIRenderStatus::BeginSimpleGroup(RouteGroup*)
{
    Log("in ProcessTransParency: set gdi renderer to child module.");
}

void Varnix_GDIRenderStatus::DrawTilingPattern(const DeviceRect& area, const RouteClip*)
{
    // The tiles as composited on the page: one raster of the area.
    auto raster = std::make_shared<RenderBitmap>();
    DeviceRect placed;
    if (!m_device->ReadPixels(area, raster.get(), &placed))
        return;
    m_pRenderer->BeginClipPathLayer(m_device, nullptr, nullptr, FillOptions{});
    Log("GDI Image 4:");
    m_pRenderer->DrawImage(m_device, raster, UnitOnto(placed), RMatrix{}, m_RendererMatrix);
    m_pRenderer->EndClipPathLayer();
}

void Varnix_GDIRenderStatus::DrawShadingPattern(const LayerCommand& c, const RouteClip*)
{
    const DeviceRect rect = Intersect(CommandRect(m_device->Context(), c), m_device->ClipBox());
    if (IsEmpty(rect))
        return;
    // The shading goes inside a clip-path layer of its own unless one is
    // open on the renderer.
    const auto* gdi = dynamic_cast<const Varnix_GDIRenderer*>(m_pRenderer);
    const bool began = !(gdi && gdi->m_bSetClipPath);
    if (began)
        m_pRenderer->BeginClipPathLayer(m_device, nullptr, nullptr, FillOptions{1, 0});
    char line[64];
    std::snprintf(line, sizeof line, "GDI Image 2: alpha=%d", int(c.alpha * 255 + 0.5f));
    Log(line);
    Report(rect, false);
    if (began)
        m_pRenderer->EndClipPathLayer();
}

void Varnix_GDIRenderStatus::ProcessShading(const LayerCommand& c)
{
    const DeviceRect rect = Intersect(CommandRect(m_device->Context(), c), m_device->ClipBox());
    if (IsEmpty(rect))
        return;
    Log("GDI Image 6:");
    Report(rect, false);
}

void Varnix_GDIRenderStatus::ContinueSingleObject(const LayerCommand& c, bool masked)
{
    fz_context* ctx = m_device->Context();
    Varnix_Renderer* r = m_pRenderer;
    DeviceRect rect;
    if (ImageAsRegion(c, masked, &rect)) {
        if (!IsEmpty(rect))
            Report(rect, !masked && GrayPalette(ctx, c.image));
        return;
    }
    if (masked)
        return;
    bool oneBit = false;
    const std::shared_ptr<RenderBitmap> bitmap = ImageSamples(ctx, r, c, &oneBit);
    if (!bitmap) {
        Log("orBitmap is nullptr.");
        return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "GDI Image 0: bpp=%d", oneBit ? 1 : bitmap->Bpp());
    Log(line);
    if (oneBit) {
        if (r->IsGdiOutput())
            r->Draw1BitImageMask(m_device, 0, 1, bitmap, kFirstRowUp, FromFz(c.ctm),
                                 m_RendererMatrix);
        else
            r->Draw1BitImage(m_device, bitmap, kFirstRowUp, FromFz(c.ctm), m_RendererMatrix);
    } else {
        r->DrawBitmap(m_device, bitmap, kFirstRowUp, FromFz(c.ctm), m_RendererMatrix, 600);
    }
}

void Varnix_GDIRenderStatus::ProcessImage(const LayerCommand& c, bool handed)
{
    if (handed)
        return;
    // Whatever its format or palette, the image's own bitmap at 600 dpi.
    bool oneBit = false;
    const std::shared_ptr<RenderBitmap> bitmap =
        ImageSamples(m_device->Context(), m_pRenderer, c, &oneBit);
    if (!bitmap) {
        Log("orBitmap is nullptr.");
        return;
    }
    Log("GDI Image 5:");
    m_pRenderer->DrawBitmap(m_device, bitmap, kFirstRowUp, FromFz(c.ctm), m_RendererMatrix, 600);
}

void Varnix_GDIRenderStatus::ProcessText(const LayerCommand& c, const TextRuns& text)
{
    const std::uint32_t argb = CommandArgb(m_device->Context(), c);
    const DeviceRect rect = CommandRect(m_device->Context(), c);
    for (std::size_t i = 0; i < text.runs.size(); ++i) {
        if (text.type3[i])
            continue;
        if (c.op == Op::FillText)
            m_pRenderer->DrawText(m_device, text.runs[i], m_RendererMatrix, argb, 0,
                                  fz_font_name(m_device->Context(), text.runs[i].font));
        else
            Varnix_GDIRenderer::DrawGlyphPaths(m_pRenderer, m_device, rect, text.runs[i],
                                               FromFz(c.ctm), m_RendererMatrix, c.stroke, 0, argb,
                                               false, FillOptions{});
    }
}

void Varnix_GDIRenderStatus::Type3GlyphRegion(const DeviceRect& rect)
{
    m_pRenderer->CaptureTextRegion(m_device, 600, rect, m_RendererMatrix);
}

void Varnix_GDIRenderStatus::Type3GlyphBitmap(const std::shared_ptr<RenderBitmap>& bitmap,
                                              const DeviceRect& rect)
{
    m_pRenderer->DrawTextBitmap(
        m_device, bitmap, RMatrix{float(rect.Width()), 0, 0, float(rect.Height()), 0, 0},
        RMatrix{1, 0, 0, -1, float(rect.left), float(rect.bottom)}, m_RendererMatrix);
}

} // namespace gdirender
