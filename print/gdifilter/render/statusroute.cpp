#include "print/gdifilter/render/statusroute.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "print/gdifilter/render/layers.h"
#include "print/gdifilter/render/pathpoints.h"
#include "print/gdifilter/render/renderdevice.h"

namespace gdirender {

namespace {

bool ConvertShim(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params cp,
                 float* rgb)
{
    fz_try(ctx) {
        fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, cp);
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

bool BoundShim(fz_context* ctx, const LayerCommand& c, fz_rect* out)
{
    fz_try(ctx) {
        switch (c.op) {
        case Op::FillPath:
        case Op::ClipPath:
            *out = fz_bound_path(ctx, c.path, nullptr, c.ctm);
            break;
        case Op::StrokePath:
        case Op::ClipStrokePath:
            *out = fz_bound_path(ctx, c.path, c.stroke, c.ctm);
            break;
        case Op::FillText:
        case Op::ClipText:
        case Op::IgnoreText:
            *out = fz_bound_text(ctx, c.text, nullptr, c.ctm);
            break;
        case Op::StrokeText:
        case Op::ClipStrokeText:
            *out = fz_bound_text(ctx, c.text, c.stroke, c.ctm);
            break;
        case Op::FillImage:
        case Op::FillImageMask:
        case Op::ClipImageMask:
            *out = fz_transform_rect(fz_unit_rect, c.ctm);
            break;
        case Op::FillShade:
            *out = fz_bound_shade(ctx, c.shade, c.ctm);
            break;
        default:
            *out = c.r1;
            break;
        }
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

int ToByte(float v)
{
    const int b = static_cast<int>(v * 255.0f + 0.5f);
    return b < 0 ? 0 : b > 255 ? 255 : b;
}

// The decoded samples of an image: gray or RGB, 8 bits a component, no
// alpha. Null on a library error.
fz_pixmap* DecodeShim(fz_context* ctx, fz_image* image)
{
    fz_pixmap* pix = nullptr;
    fz_pixmap* conv = nullptr;
    fz_var(pix);
    fz_var(conv);
    fz_try(ctx) {
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        fz_colorspace* cs = pix->colorspace;
        // One component: gray samples, or the coverage of an image mask
        // (no colour space, 255 where it paints).
        const bool gray = pix->n == 1;
        const bool rgb = cs && fz_colorspace_is_rgb(ctx, cs) && !pix->alpha;
        if (!gray && !rgb) {
            conv = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr,
                                     fz_default_color_params, 0);
            fz_drop_pixmap(ctx, pix);
            pix = conv;
            conv = nullptr;
        }
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, pix);
        fz_drop_pixmap(ctx, conv);
        pix = nullptr;
    }
    return pix;
}

} // namespace

std::uint32_t CommandArgb(fz_context* ctx, const LayerCommand& cmd)
{
    float rgb[3] = {0, 0, 0};
    if (cmd.cs && !ConvertShim(ctx, cmd.cs, cmd.Color(), cmd.cp, rgb))
        rgb[0] = rgb[1] = rgb[2] = 0;
    return std::uint32_t(ToByte(cmd.alpha)) << 24 | std::uint32_t(ToByte(rgb[0])) << 16 |
           std::uint32_t(ToByte(rgb[1])) << 8 | std::uint32_t(ToByte(rgb[2]));
}

DeviceRect CommandRect(fz_context* ctx, const LayerCommand& cmd)
{
    fz_rect r;
    if (!BoundShim(ctx, cmd, &r) || fz_is_empty_rect(r))
        return DeviceRect{};
    // Unbounded (a shading that extends): everything; callers clip.
    if (fz_is_infinite_rect(r))
        return DeviceRect{-1000000000, -1000000000, 1000000000, 1000000000};
    return OuterRect(r);
}

std::size_t PathPointCount(fz_context* ctx, const fz_path* path)
{
    std::vector<PathPoint> points;
    char err[256];
    return FlattenPath(ctx, path, fz_identity, &points, err, sizeof err) ? points.size() : 0;
}

DeviceRect Intersect(const DeviceRect& a, const DeviceRect& b)
{
    return DeviceRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
}

bool Is90Rotated(const fz_matrix& m)
{
    return std::fabs(m.b) > std::fabs(1000 * m.a) && std::fabs(m.c) > std::fabs(1000 * m.d);
}

bool DecodeImage(fz_context* ctx, fz_image* image, RenderBitmap* bitmap, bool* oneBit)
{
    fz_pixmap* pix = DecodeShim(ctx, image);
    if (!pix)
        return false;
    const bool gray = pix->n == 1;
    *oneBit = gray && image->bpc == 1;
    bitmap->width = pix->w;
    bitmap->height = pix->h;
    bitmap->format = gray ? RenderBitmap::Format::Gray8 : RenderBitmap::Format::Rgb24;
    bitmap->stride = pix->w * (gray ? 1 : 3);
    bool ok = true;
    try {
        bitmap->pixels.resize(std::size_t(bitmap->stride) * std::size_t(pix->h));
    } catch (...) {
        ok = false;
    }
    if (ok) {
        for (int y = 0; y < pix->h; ++y) {
            const unsigned char* s = pix->samples + std::size_t(y) * std::size_t(pix->stride);
            std::uint8_t* d = bitmap->pixels.data() + std::size_t(y) * bitmap->stride;
            for (int x = 0; x < pix->w; ++x) {
                if (gray) {
                    d[x] = s[x];
                } else {
                    d[3 * x] = s[pix->n * x + 2];
                    d[3 * x + 1] = s[pix->n * x + 1];
                    d[3 * x + 2] = s[pix->n * x];
                }
            }
        }
    }
    fz_drop_pixmap(ctx, pix);
    return ok;
}

void HandOffImage(fz_context* ctx, RenderDevice* device, Varnix_Renderer* renderer,
                  const LayerCommand& cmd, const RMatrix& rendererMatrix)
{
    const fz_matrix& m = cmd.ctm;
    const bool rotated = !Is90Rotated(m) && m.b != 0 && m.c != 0;
    fz_colorspace* cs = cmd.image->colorspace;
    const bool paletted = cs && fz_colorspace_is_indexed(ctx, cs);
    const bool masked = cmd.image->mask != nullptr || cmd.alpha < 1.0f;
    const DeviceRect rect = Intersect(CommandRect(ctx, cmd), device->ClipBox());
    if (rotated || paletted || masked) {
        device->Log("Image 3:");
        if (!IsEmpty(rect))
            renderer->CaptureRegion(device, rect, 300, rendererMatrix);
        return;
    }
    auto bitmap = std::make_shared<RenderBitmap>();
    bool oneBit = false;
    if (!DecodeImage(ctx, cmd.image, bitmap.get(), &oneBit)) {
        device->Log("orBitmap is nullptr.");
        return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "Image 0: bpp=%d", oneBit ? 1 : bitmap->Bpp());
    device->Log(line);
    // The library's image space has the first row at the unit square's top
    // (y = 0); the renderers take the first row at y = 1, so flip first.
    const RMatrix imageMatrix{1, 0, 0, -1, 0, 1};
    if (oneBit)
        renderer->Draw1BitImage(device, bitmap, imageMatrix, FromFz(m), rendererMatrix);
    else
        renderer->DrawBitmap(device, bitmap, imageMatrix, FromFz(m), rendererMatrix, 600);
}

TextRuns SplitText(const fz_text* text, fz_matrix ctm)
{
    TextRuns out;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next) {
        std::vector<TextGlyph> glyphs;
        glyphs.reserve(std::size_t(std::max(span->len, 0)));
        for (int i = 0; i < span->len; ++i)
            if (span->items[i].gid >= 0)
                glyphs.push_back(TextGlyph{span->items[i].gid, span->items[i].x, span->items[i].y});
        out.glyphs.push_back(std::move(glyphs));
        GlyphRun run;
        run.font = span->font;
        run.charMatrix = RMatrix{span->trm.a, span->trm.b, span->trm.c, span->trm.d, 0, 0};
        run.fontSize = std::sqrt(std::fabs(span->trm.a * span->trm.d - span->trm.b * span->trm.c));
        run.textToDevice = FromFz(ctm);
        out.runs.push_back(run);
        out.type3.push_back(span->font && span->font->t3procs != nullptr);
    }
    for (std::size_t i = 0; i < out.runs.size(); ++i) {
        out.runs[i].glyphs = out.glyphs[i].data();
        out.runs[i].count = int(out.glyphs[i].size());
    }
    return out;
}

// ---- the base status: the PCL XL route ------------------------------------

void Varnix_RenderStatus::HandOffGuarded(const LayerCommand& cmd) noexcept
{
    try {
        HandOff(cmd);
    } catch (const std::exception& e) {
        try {
            m_device->Log((std::string("renderer hand-off failed: ") + e.what()).c_str());
        } catch (...) {
        }
    } catch (...) {
        try {
            m_device->Log("renderer hand-off failed");
        } catch (...) {
        }
    }
}

bool Varnix_RenderStatus::HandsOffBefore(Op op) const
{
    return op == Op::FillPath || op == Op::StrokePath || op == Op::ClipPath || op == Op::StrokeText;
}

void Varnix_RenderStatus::HandOff(const LayerCommand& c)
{
    if (!m_route)
        m_route = std::make_shared<RouteState>();
    RouteState& st = *m_route;
    fz_context* ctx = m_device->Context();
    Varnix_Renderer* r = m_pRenderer;
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(r);
    const RMatrix& rm = m_RendererMatrix;
    auto capture = [&](const char* line, const DeviceRect& rect, int dpi) {
        if (line)
            m_device->Log(line);
        const DeviceRect clipped = Intersect(rect, m_device->ClipBox());
        if (!IsEmpty(clipped))
            r->CaptureRegion(m_device, clipped, dpi, rm);
    };
    // Re-sends the vector clips still in force (after the renderer's clip was
    // reset to the page).
    auto resendClips = [&] {
        bool first = true;
        for (const RouteState::Clip& clip : st.clips) {
            if (clip.kind != RouteState::ClipKind::Path)
                continue;
            const RMatrix m = Concat(Concat(FromFz(clip.cmd->ctm), rm), r->GetMatrix());
            xl->OutputClipPath(m_device, clip.cmd->path, &m,
                               FillOptions{std::uint8_t(clip.cmd->i1 ? 1 : 2), 0}, !first);
            first = false;
        }
    };

    switch (c.op) {
    case Op::FillPath:
    case Op::StrokePath: {
        if (st.Suppressed())
            return;
        const bool fill = c.op == Op::FillPath;
        const std::uint32_t argb = CommandArgb(ctx, c);
        const std::uint32_t f = fill ? argb : 0, s = fill ? 0 : argb;
        bool vector = xl != nullptr;
        // Fill alpha 0 or at least 0xCD: f - 0x01000000 wraps below 0xCC000000
        // exactly for alphas 1..0xCC.
        if (fill)
            vector = vector && std::uint32_t(f - 0x01000000u) >= 0xCC000000u;
        if (f == 0)
            vector = vector && !(c.stroke && c.stroke->dash_len > 0);
        if (vector) {
            const RMatrix m = Concat(FromFz(c.ctm), rm);
            xl->OutputPath(m_device, c.path, &m, fill ? nullptr : c.stroke, f, s, 240,
                           FillOptions{std::uint8_t(fill ? (c.i1 ? 1 : 2) : 0), 0});
        } else {
            capture("Image 1:", CommandRect(ctx, c), 300);
        }
        return;
    }
    case Op::ClipPath: {
        RouteState::Clip clip{RouteState::ClipKind::Ignored, &c, CommandRect(ctx, c)};
        if (!st.Suppressed() && xl) {
            const bool append = std::any_of(st.clips.begin(), st.clips.end(), [](const auto& k) {
                return k.kind == RouteState::ClipKind::Path;
            });
            if (PathPointCount(ctx, c.path) < 1501) {
                const RMatrix m = Concat(Concat(FromFz(c.ctm), rm), r->GetMatrix());
                xl->OutputClipPath(m_device, c.path, &m, FillOptions{std::uint8_t(c.i1 ? 1 : 2), 0},
                                   append);
                clip.kind = RouteState::ClipKind::Path;
            } else {
                xl->MarkClipOver(m_device, c.path, Concat(FromFz(c.ctm), rm), rm);
                clip.kind = RouteState::ClipKind::PathOver;
            }
        }
        st.clips.push_back(clip);
        return;
    }
    case Op::ClipStrokePath:
    case Op::ClipText:
    case Op::ClipStrokeText:
    case Op::ClipImageMask: {
        // Clips the route cannot mirror: what is drawn under them is captured
        // as one region when they go.
        st.clips.push_back(RouteState::Clip{RouteState::ClipKind::Capture, &c,
                                            Intersect(CommandRect(ctx, c), m_device->ClipBox())});
        ++st.captureDepth;
        return;
    }
    case Op::PopClip: {
        if (st.clips.empty())
            return;
        const RouteState::Clip clip = st.clips.back();
        st.clips.pop_back();
        switch (clip.kind) {
        case RouteState::ClipKind::Path:
            r->OnClipReset();
            if (xl)
                resendClips();
            break;
        case RouteState::ClipKind::PathOver:
            if (xl)
                xl->OutputClipOver();
            break;
        case RouteState::ClipKind::Capture:
        case RouteState::ClipKind::Mask:
            --st.captureDepth;
            if (!st.Suppressed())
                capture(clip.kind == RouteState::ClipKind::Mask ? "Image 7: " : "Image 1:",
                        clip.area, 300);
            break;
        case RouteState::ClipKind::Ignored:
            break;
        }
        return;
    }
    case Op::BeginMask:
        st.maskAreas.push_back(OuterRect(c.r1));
        return;
    case Op::EndMask: {
        DeviceRect area = st.maskAreas.empty() ? DeviceRect{} : st.maskAreas.back();
        if (!st.maskAreas.empty())
            st.maskAreas.pop_back();
        st.clips.push_back(RouteState::Clip{RouteState::ClipKind::Mask, &c, area});
        ++st.captureDepth;
        return;
    }
    case Op::BeginGroup: {
        // A group drawn as it stands (normal blend, full alpha) passes its
        // objects on one by one; any other is captured whole when it ends.
        const bool simple = c.i3 == FZ_BLEND_NORMAL && c.alpha == 1.0f;
        st.groups.push_back(RouteState::Group{simple, OuterRect(c.r1)});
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
            if (!st.Suppressed())
                capture("Image 7: ", g.area, 300);
        }
        return;
    }
    case Op::BeginTile:
        st.tiles.push_back(OuterRect(fz_transform_rect(c.r1, c.ctm)));
        return;
    case Op::EndTile: {
        if (st.tiles.empty())
            return;
        const DeviceRect area = st.tiles.back();
        st.tiles.pop_back();
        if (!st.Suppressed()) {
            if (xl)
                xl->SetRop3(204);
            capture("Image 4:", area, 150);
        }
        return;
    }
    case Op::FillShade:
        if (!st.Suppressed())
            capture("Image 6:", CommandRect(ctx, c), 150);
        return;
    case Op::FillImage:
        if (!st.Suppressed() && !ImageBeyondLimit(c.ctm))
            HandOffImage(ctx, m_device, r, c, rm);
        return;
    case Op::FillImageMask:
        if (!st.Suppressed() && !ImageBeyondLimit(c.ctm))
            capture("Image 3:", CommandRect(ctx, c), 300);
        return;
    case Op::FillText:
    case Op::StrokeText: {
        if (st.Suppressed())
            return;
        const std::uint32_t argb = CommandArgb(ctx, c);
        const TextRuns text = SplitText(c.text, c.ctm);
        bool captured = false;
        for (std::size_t i = 0; i < text.runs.size(); ++i) {
            if (text.type3[i] || !xl) {
                if (!captured)
                    capture(text.type3[i] ? "Image 15(Type3Text):" : "Image 1:",
                            CommandRect(ctx, c), text.type3[i] ? 600 : 300);
                captured = true;
                continue;
            }
            if (c.op == Op::FillText)
                xl->OutputNormalText(m_device, text.runs[i], rm, argb, 0,
                                     fz_font_name(ctx, text.runs[i].font));
            else
                xl->OutputTextPath(m_device, text.runs[i], rm, c.stroke, 0, argb, false,
                                   FillOptions{});
        }
        return;
    }
    default:
        return;
    }
}

} // namespace gdirender
