// The GDI route of the render status: what Varnix_GDIRenderStatus hands a
// GDI-family page renderer (the GDI renderer or the mark-object renderer)
// after the device has drawn each recorded call.
#include <algorithm>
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

// Gives bitmap the image's size and a loader that decodes it (a mask: to
// 255 where it paints, else 0) when the renderer needs the samples.
void LoadLater(fz_context* ctx, fz_image* image, bool mask, RenderBitmap* bitmap)
{
    bitmap->width = image->w;
    bitmap->height = image->h;
    bitmap->stride = image->w;
    bitmap->format = RenderBitmap::Format::Gray8;
    std::shared_ptr<fz_image> kept(fz_keep_image(ctx, image),
                                   [ctx](fz_image* i) { fz_drop_image(ctx, i); });
    bitmap->load = [ctx, kept, mask](RenderBitmap* b) {
        bool oneBit = false;
        if (!DecodeImage(ctx, kept.get(), b, &oneBit) || b->format != RenderBitmap::Format::Gray8)
            return false;
        if (mask)
            for (std::uint8_t& v : b->pixels)
                v = v ? 255 : 0;
        return true;
    };
}

} // namespace

bool Varnix_GDIRenderStatus::HandsOffBefore(Op op) const
{
    return op == Op::FillPath || op == Op::StrokePath || op == Op::FillText ||
           op == Op::StrokeText || op == Op::ClipPath || op == Op::ClipStrokePath;
}

void Varnix_GDIRenderStatus::HandOff(const LayerCommand& c)
{
    if (!m_route)
        m_route = std::make_shared<RouteState>();
    RouteState& st = *m_route;
    fz_context* ctx = m_device->Context();
    Varnix_Renderer* r = m_pRenderer;
    const RMatrix& rm = m_RendererMatrix;
    RenderDevice* dev = m_device;

    // Region report: the mark-object renderer records the rectangle, a GDI
    // renderer captures it.
    auto report = [&](const DeviceRect& rect, bool grayFlag) {
        if (r->IsMarkOutput())
            r->MarkImageRect(rect, rm, grayFlag);
        else if (r->IsGdiOutput())
            r->CaptureRegion(dev, rect, 300, rm);
    };
    // The renderer-side clip of one stack entry mirrored on the renderer.
    auto applyOne = [&](const RouteState::Clip& clip) {
        if (clip.kind != RouteState::ClipKind::Path)
            return;
        const LayerCommand& k = *clip.cmd;
        const RMatrix m = Concat(FromFz(k.ctm), rm);
        switch (k.op) {
        case Op::ClipPath: {
            const FillOptions fill{std::uint8_t(k.i1 ? 1 : 2), 0};
            r->SetClip_PathFill(k.path, m, fill);
            r->BeginClipPathLayer(dev, k.path, &m, fill);
            break;
        }
        case Op::ClipStrokePath:
            r->SetClip_PathStroke(k.path, m, k.stroke);
            break;
        default:
            r->SetClip_Rect(clip.area);
            break;
        }
    };
    auto anyRendererClip = [&] {
        return std::any_of(st.clips.begin(), st.clips.end(), [](const RouteState::Clip& k) {
            return k.kind == RouteState::ClipKind::Path;
        });
    };
    // Every painting object without a clip closes the clip-path layer.
    auto beforeObject = [&] {
        if (!anyRendererClip())
            r->EndClipPathLayer();
    };

    switch (c.op) {
    case Op::FillPath:
    case Op::StrokePath: {
        if (st.Suppressed())
            return;
        beforeObject();
        const bool fill = c.op == Op::FillPath;
        const std::uint32_t argb = CommandArgb(ctx, c);
        PathRecord record;
        record.rect = CommandRect(ctx, c);
        record.graphState = fill ? nullptr : c.stroke;
        record.fillArgb = fill ? argb : 0;
        record.strokeArgb = fill ? 0 : argb;
        record.fillType = std::uint8_t(fill ? (c.i1 ? 1 : 2) : 0);
        record.blendType = 0;
        record.objectClass = 1;
        r->DrawPath(dev, c.path, RMatrix{}, FromFz(c.ctm), rm, record);
        return;
    }
    case Op::ClipPath:
    case Op::ClipStrokePath:
    case Op::ClipText:
    case Op::ClipStrokeText:
    case Op::ClipImageMask: {
        RouteState::Clip clip{RouteState::ClipKind::Ignored, &c,
                              Intersect(CommandRect(ctx, c), dev->ClipBox())};
        if (!st.Suppressed()) {
            // Fill and stroke clips go over as paths; text and image-mask
            // clips by their rectangle.
            clip.kind = RouteState::ClipKind::Path;
            applyOne(clip);
        }
        st.clips.push_back(clip);
        return;
    }
    case Op::PopClip: {
        if (st.clips.empty())
            return;
        const RouteState::Clip clip = st.clips.back();
        st.clips.pop_back();
        switch (clip.kind) {
        case RouteState::ClipKind::Path:
            // The renderer's clip goes back to the saved state; the clips
            // still in force are set again.
            r->RestoreState(true);
            for (const RouteState::Clip& k : st.clips)
                applyOne(k);
            break;
        case RouteState::ClipKind::Mask:
            --st.captureDepth;
            if (!st.Suppressed()) {
                dev->Log("GDI Image 7: ");
                report(clip.area, false);
            }
            break;
        default:
            break;
        }
        return;
    }
    case Op::BeginMask:
        st.maskAreas.push_back(OuterRect(c.r1));
        return;
    case Op::EndMask: {
        const DeviceRect area = st.maskAreas.empty() ? DeviceRect{} : st.maskAreas.back();
        if (!st.maskAreas.empty())
            st.maskAreas.pop_back();
        st.clips.push_back(
            RouteState::Clip{RouteState::ClipKind::Mask, &c, Intersect(area, dev->ClipBox())});
        ++st.captureDepth;
        return;
    }
    case Op::BeginGroup: {
        const bool simple = c.i3 == FZ_BLEND_NORMAL && c.alpha == 1.0f;
        st.groups.push_back(RouteState::Group{simple, Intersect(OuterRect(c.r1), dev->ClipBox())});
        if (!simple)
            ++st.captureDepth;
        return;
    }
    case Op::EndGroup: {
        if (st.groups.empty())
            return;
        const RouteState::Group g = st.groups.back();
        st.groups.pop_back();
        if (!g.simple) {
            --st.captureDepth;
            if (!st.Suppressed()) {
                dev->Log("GDI Image 7: ");
                report(g.area, false);
            }
        }
        return;
    }
    case Op::BeginTile:
        st.tiles.push_back(Intersect(OuterRect(fz_transform_rect(c.r1, c.ctm)), dev->ClipBox()));
        return;
    case Op::EndTile: {
        if (st.tiles.empty())
            return;
        const DeviceRect area = st.tiles.back();
        st.tiles.pop_back();
        if (st.Suppressed() || IsEmpty(area))
            return;
        // The tiles as composited on the page: one raster of the area.
        auto raster = std::make_shared<RenderBitmap>();
        if (!dev->ReadPixels(area, raster.get()))
            return;
        r->BeginClipPathLayer(dev, nullptr, nullptr, FillOptions{});
        dev->Log("GDI Image 4:");
        const RMatrix unit{float(raster->width),
                           0,
                           0,
                           -float(raster->height),
                           float(area.left),
                           float(area.top + raster->height)};
        r->DrawImage(dev, raster, unit, RMatrix{}, rm);
        r->EndClipPathLayer();
        return;
    }
    case Op::FillShade:
        if (!st.Suppressed()) {
            beforeObject();
            const DeviceRect rect = Intersect(CommandRect(ctx, c), dev->ClipBox());
            if (!IsEmpty(rect)) {
                dev->Log("GDI Image 6:");
                report(rect, false);
            }
        }
        return;
    case Op::FillImage: {
        if (st.Suppressed() || ImageBeyondLimit(c.ctm))
            return;
        beforeObject();
        const fz_matrix& m = c.ctm;
        const bool rotated = !Is90Rotated(m) && m.b != 0 && m.c != 0;
        fz_colorspace* cs = c.image->colorspace;
        const bool paletted = cs && fz_colorspace_is_indexed(ctx, cs);
        const bool masked = c.image->mask != nullptr || c.alpha < 1.0f;
        if (rotated || paletted || masked) {
            dev->Log("GDI Image 3:");
            const DeviceRect rect = Intersect(CommandRect(ctx, c), dev->ClipBox());
            if (!IsEmpty(rect))
                report(rect, !masked && GrayPalette(ctx, c.image));
            return;
        }
        auto bitmap = std::make_shared<RenderBitmap>();
        const int n = cs ? fz_colorspace_n(ctx, cs) : 1;
        bool oneBit = n == 1 && c.image->bpc == 1;
        if (r->IsMarkOutput() && r->colorSpace() == 1 && !oneBit) {
            // In gray mode the mark-object renderer marks an image by its
            // rectangle alone: the samples are not decoded a second time.
            bitmap->width = c.image->w;
            bitmap->height = c.image->h;
            bitmap->format = n == 1 ? RenderBitmap::Format::Gray8 : RenderBitmap::Format::Rgb24;
        } else if (r->IsMarkOutput() && oneBit) {
            // Its samples only feed the renderer's tag plane: decoded when
            // that is drawn.
            LoadLater(ctx, c.image, false, bitmap.get());
        } else if (!DecodeImage(ctx, c.image, bitmap.get(), &oneBit)) {
            dev->Log("orBitmap is nullptr.");
            return;
        }
        char line[64];
        std::snprintf(line, sizeof line, "GDI Image 0: bpp=%d", oneBit ? 1 : bitmap->Bpp());
        dev->Log(line);
        const RMatrix imageMatrix{1, 0, 0, -1, 0, 1}; // first row at y = 1
        if (oneBit) {
            if (r->IsGdiOutput())
                r->Draw1BitImageMask(dev, 0, 1, bitmap, imageMatrix, FromFz(m), rm);
            else
                r->Draw1BitImage(dev, bitmap, imageMatrix, FromFz(m), rm);
        } else {
            r->DrawBitmap(dev, bitmap, imageMatrix, FromFz(m), rm, 600);
        }
        return;
    }
    case Op::FillImageMask: {
        if (st.Suppressed() || ImageBeyondLimit(c.ctm))
            return;
        beforeObject();
        auto bitmap = std::make_shared<RenderBitmap>();
        if (!r->IsMarkOutput()) {
            const DeviceRect rect = Intersect(CommandRect(ctx, c), dev->ClipBox());
            if (!IsEmpty(rect))
                report(rect, false);
            return;
        }
        // The mask goes to the mark-object renderer with colour 255 and flag
        // 0: painted samples read 255 (the key), the others 0. It only feeds
        // the renderer's tag plane: decoded when that is drawn.
        LoadLater(ctx, c.image, true, bitmap.get());
        dev->Log("Image 8:");
        r->Draw1BitImageMask(dev, 255, 0, bitmap, RMatrix{1, 0, 0, -1, 0, 1}, FromFz(c.ctm), rm);
        return;
    }
    case Op::FillText:
    case Op::StrokeText: {
        if (st.Suppressed())
            return;
        beforeObject();
        const std::uint32_t argb = CommandArgb(ctx, c);
        const TextRuns text = SplitText(c.text, c.ctm);
        const DeviceRect rect = CommandRect(ctx, c);
        for (std::size_t i = 0; i < text.runs.size(); ++i) {
            if (text.type3[i]) {
                dev->Log("GDI Image 15(Type3Text):");
                r->CaptureTextRegion(dev, 600, Intersect(rect, dev->ClipBox()), rm);
                continue;
            }
            if (c.op == Op::FillText)
                r->DrawText(dev, text.runs[i], rm, argb, 0, fz_font_name(ctx, text.runs[i].font));
            else
                Varnix_GDIRenderer::DrawGlyphPaths(r, dev, rect, text.runs[i], FromFz(c.ctm), rm,
                                                   c.stroke, 0, argb, false, FillOptions{});
        }
        return;
    }
    default:
        return;
    }
}

} // namespace gdirender
