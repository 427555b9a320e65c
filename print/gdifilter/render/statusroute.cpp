/*
 * Turns recorded layer commands, one at a time, into log lines and calls on a renderer: vector
 * paths, text, bitmaps, or captures of a page region. HandOffGuarded passes a command to HandOff,
 * which tracks open clips, masks, groups and tiles in a RouteNesting and picks the step for the
 * object. Scopes that go out as a whole suppress the objects inside them and are captured when
 * they close. Commands must therefore arrive in recorded order with matching ends, and a clip
 * command must stay alive until its clip is popped. Some bitmaps carry a load function and get
 * their pixels only when it is called.
 */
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

// Keeps a library error from jumping out through C++ frames. On false the contents of rgb are not
// to be relied on, which is why CommandArgb sets them again.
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

// Fills in the device-space bounds of a command. Each break leaves only the switch, so fz_try
// still ends normally; a return in its place would unbalance the library's exception stack.
bool BoundShim(fz_context* ctx, const LayerCommand& c, fz_rect* out)
{
    fz_try(ctx) {
        switch (c.op) {
        case Op::FillPath:
        case Op::ClipPath:
            *out = fz_bound_path(ctx, c.path, nullptr, c.ctm);
            break;
        // The stroke state goes along so that the line width counts in the bounds; the filled and
        // plain clip cases pass null instead.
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
        // An image fills the unit square of its own space, so its bounds are that square under the
        // matrix: a scale of 200 by 100 moved by (10, 20) gives (10, 20) to (210, 120).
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

// Rounds to the nearest value and clamps: 0.5 gives 128, 1.2 gives 255 and -0.1 gives 0.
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
        // The nulls ask for the whole image at its full size. The pixmap returned is a reference
        // this function has to drop or pass on.
        pix = fz_get_pixmap_from_image(ctx, image, nullptr, nullptr, nullptr, nullptr);
        fz_colorspace* cs = pix->colorspace;
        // One component: gray samples, or the coverage of an image mask
        // (no colour space, 255 where it paints).
        const bool gray = pix->n == 1;
        // Whatever is neither one component nor plain RGB, such as CMYK, a palette or samples with
        // alpha, is converted. Gray with alpha has n == 2, so it is not taken for gray either.
        const bool rgb = cs && fz_colorspace_is_rgb(ctx, cs) && !pix->alpha;
        if (!gray && !rgb) {
            conv = fz_convert_pixmap(ctx, pix, fz_device_rgb(ctx), nullptr, nullptr,
                                     fz_default_color_params, 0);
            // The old pixmap goes only after the conversion succeeded, and conv is cleared once
            // pix has taken it over. The catch block can thus drop both pointers without dropping
            // one pixmap twice.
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

// Packs the colour as 0xAARRGGBB; red at alpha 0.5 gives 0x80FF0000. A command without a colour
// space, or with a colour that cannot be converted, comes out black at its own alpha.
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
    // BoundShim must be asked first, as r has no value when it fails. The limits used below for
    // unbounded rectangles keep right minus left at 2,000,000,000, which still fits an int.
    if (!BoundShim(ctx, cmd, &r) || fz_is_empty_rect(r))
        return DeviceRect{};
    // Unbounded (a shading that extends): everything; callers clip.
    if (fz_is_infinite_rect(r))
        return DeviceRect{-1000000000, -1000000000, 1000000000, 1000000000};
    return OuterRect(r);
}

// Counts the points of the flattened path, before any matrix. A path that cannot be flattened
// counts as 0, the same as an empty one, and ProcessClipPath acts on that.
std::size_t PathPointCount(fz_context* ctx, const fz_path* path)
{
    std::vector<PathPoint> points;
    char err[256];
    return FlattenPath(ctx, path, fz_identity, &points, err, sizeof err) ? points.size() : 0;
}

// Rectangles that do not meet give an inverted result, for example left 20 and right 10, so test
// it with IsEmpty before taking a width or height from it.
DeviceRect Intersect(const DeviceRect& a, const DeviceRect& b)
{
    return DeviceRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
}

// True for a quarter turn either way, with a tolerance of one part in a thousand: b = 200 with a =
// 0.1 passes that half of the test (200 > 100), with a = 0.3 it does not (200 < 300). A half turn
// has b and c at 0 and is false.
bool Is90Rotated(const fz_matrix& m)
{
    return std::fabs(m.b) > std::fabs(1000 * m.a) && std::fabs(m.c) > std::fabs(1000 * m.d);
}

// Decodes at once into tightly packed rows, one byte a pixel for gray and three for colour. On
// false the bitmap may already have its size set but holds no usable pixels, and oneBit is written
// only once the library has decoded the image.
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
    // A failed allocation is caught here because the pixmap below still has to be dropped; the
    // function reports it as false.
    try {
        bitmap->pixels.resize(std::size_t(bitmap->stride) * std::size_t(pix->h));
    } catch (...) {
        ok = false;
    }
    if (ok) {
        for (int y = 0; y < pix->h; ++y) {
            // Source and target rows are addressed separately since the library's stride need not
            // equal the packed one. The size_t casts keep the offset of a late row in a large
            // image from overflowing int.
            const unsigned char* s = pix->samples + std::size_t(y) * std::size_t(pix->stride);
            std::uint8_t* d = bitmap->pixels.data() + std::size_t(y) * bitmap->stride;
            for (int x = 0; x < pix->w; ++x) {
                if (gray) {
                    d[x] = s[x];
                } else {
                    // Colour bytes are stored in reverse, blue first: samples 10, 20, 30 become
                    // 30, 20, 10.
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

// Describes the image as 8-bit gray from its header values and leaves decoding to load. The
// context must outlive the bitmap and its copies, because load and the deleter of the kept image
// both use it.
void DecodeLater(fz_context* ctx, fz_image* image, bool mask, RenderBitmap* bitmap)
{
    bitmap->width = image->w;
    bitmap->height = image->h;
    bitmap->stride = image->w;
    bitmap->format = RenderBitmap::Format::Gray8;
    // The closure holds its own reference, so the image survives the command it came from; the
    // last copy of the closure releases it.
    std::shared_ptr<fz_image> kept(fz_keep_image(ctx, image),
                                   [ctx](fz_image* i) { fz_drop_image(ctx, i); });
    bitmap->load = [ctx, kept, mask](RenderBitmap* b) {
        bool oneBit = false;
        // The format was promised as gray up front, so an image that decodes to colour counts as a
        // failed load.
        if (!DecodeImage(ctx, kept.get(), b, &oneBit) || b->format != RenderBitmap::Format::Gray8)
            return false;
        // A mask has just two values for the renderer: any coverage from 1 to 255 becomes 255.
        if (mask)
            for (std::uint8_t& v : b->pixels)
                v = v ? 255 : 0;
        return true;
    };
}

namespace {

// The image under its own mask through ctm into a transparent RGB pixmap of
// rect, as the library's interpreter draws a masked image. Null on failure.
fz_pixmap* ComposeShim(fz_context* ctx, fz_image* image, fz_matrix ctm, const DeviceRect& r)
{
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx) {
        const fz_irect box = fz_make_irect(r.left, r.top, r.right, r.bottom);
        // The pixmap carries the device coordinates of the rectangle, so the identity matrix below
        // is enough and ctm places the image as on the page. The alpha channel, cleared to 0,
        // leaves what the mask hides transparent.
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), box, nullptr, 1);
        fz_clear_pixmap(ctx, pix);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        const fz_rect area = fz_rect_from_irect(box);
        // The mask has to be set as a clip before the image is filled and popped after it. Closing
        // the device finishes the drawing; dropping it, which also happens after an error, only
        // frees it. image->mask must not be null.
        fz_clip_image_mask(ctx, dev, image->mask, ctm, area);
        fz_fill_image(ctx, dev, image, ctm, 1, fz_default_color_params);
        fz_pop_clip(ctx, dev);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
    }
    return pix;
}

// Returns a path owned by the caller, or null after a library error.
fz_path* RectPathShim(fz_context* ctx, float x0, float y0, float x1, float y1)
{
    fz_path* path = nullptr;
    fz_var(path);
    fz_try(ctx) {
        path = fz_new_path(ctx);
        fz_rectto(ctx, path, x0, y0, x1, y1);
    }
    fz_catch(ctx) {
        fz_drop_path(ctx, path);
        path = nullptr;
    }
    return path;
}

// Takes over the path: the last SharedPath drops it with this context. Null stays null, so a
// failed outline can be tested for directly.
SharedPath Share(fz_context* ctx, fz_path* path)
{
    if (!path)
        return nullptr;
    return SharedPath(path, [ctx](fz_path* p) { fz_drop_path(ctx, p); });
}

} // namespace

// Expects a rectangle that is not empty, since its size becomes the bitmap's size; 100 by 50 gives
// a stride of 400. As in DecodeLater, the closure keeps the image alive and relies on the context
// outliving it.
void ComposeMaskedLater(fz_context* ctx, fz_image* image, fz_matrix ctm, const DeviceRect& rect,
                        RenderBitmap* bitmap)
{
    bitmap->width = rect.Width();
    bitmap->height = rect.Height();
    bitmap->stride = rect.Width() * 4;
    bitmap->format = RenderBitmap::Format::Argb32;
    std::shared_ptr<fz_image> kept(fz_keep_image(ctx, image),
                                   [ctx](fz_image* i) { fz_drop_image(ctx, i); });
    bitmap->load = [ctx, kept, ctm, rect](RenderBitmap* b) {
        fz_pixmap* pix = ComposeShim(ctx, kept.get(), ctm, rect);
        if (!pix)
            return false;
        bool ok = true;
        // The allocation can throw, and the pixmap has to be dropped in that case too, so the
        // exception ends here and becomes false.
        try {
            b->pixels.resize(std::size_t(b->stride) * std::size_t(b->height));
            for (int y = 0; y < b->height; ++y)
                StraightBgra(pix->samples + std::size_t(y) * pix->stride, std::size_t(b->width),
                             b->pixels.data() + std::size_t(y) * b->stride);
        } catch (...) {
            ok = false;
        }
        fz_drop_pixmap(ctx, pix);
        return ok;
    };
}

// Means neither upright nor a quarter turn: a turn by 45 degrees is true, while a matrix that
// slants along one axis only, with b or c at 0, is false.
bool ImageRotated(const fz_matrix& m) { return !Is90Rotated(m) && m.b != 0 && m.c != 0; }

SharedPath ShareRectPath(fz_context* ctx, float x0, float y0, float x1, float y1)
{
    return Share(ctx, RectPathShim(ctx, x0, y0, x1, y1));
}

SharedPath ShareTextOutline(fz_context* ctx, const fz_text* text, fz_matrix ctm)
{
    return Share(ctx, TextOutlineShim(ctx, text, ctm));
}

// ---- nesting ----------------------------------------------------------------

void RouteNesting::PushClip(RouteClip clip)
{
    // m_whole counts the open scopes whose content does not go out object by object. PopClip
    // repeats this test on the stored clip, so the clip's state must be final before it is pushed,
    // or the count drifts.
    if (clip.under != RouteClip::Under::Shown)
        ++m_whole;
    m_clips.push_back(std::move(clip));
}

bool RouteNesting::PopClip(RouteClip* clip)
{
    // An unmatched pop returns false and leaves *clip as it was.
    if (m_clips.empty())
        return false;
    *clip = std::move(m_clips.back());
    m_clips.pop_back();
    if (clip->under != RouteClip::Under::Shown)
        --m_whole;
    return true;
}

// Looks at the innermost clip only. The pointer goes into the clip stack, so the next push or pop
// can make it invalid.
const RouteClip* RouteNesting::PatternClip() const
{
    if (m_clips.empty() || !m_clips.back().cmd ||
        !(m_clips.back().cmd->flags & cmdflag::kPatternClip))
        return nullptr;
    return &m_clips.back();
}

// Counts clips sent as vector paths only; those marked for clip-over are a separate kind.
bool RouteNesting::AnyMirrored() const
{
    return std::any_of(m_clips.begin(), m_clips.end(),
                       [](const RouteClip& c) { return c.mirror == RouteClip::Mirror::Path; });
}

DeviceRect RouteNesting::EndMask()
{
    if (m_maskAreas.empty())
        return DeviceRect{};
    const DeviceRect area = m_maskAreas.back();
    m_maskAreas.pop_back();
    return area;
}

void RouteNesting::BeginGroup(const RouteGroup& group)
{
    m_groups.push_back(group);
    // A group counts when it is not simple or is hidden, and EndGroup tests the same two fields.
    // Both must be settled before the group gets here.
    if (!group.simple || group.hidden)
        ++m_whole;
}

bool RouteNesting::EndGroup(RouteGroup* group)
{
    if (m_groups.empty())
        return false;
    *group = m_groups.back();
    m_groups.pop_back();
    if (!group->simple || group->hidden)
        --m_whole;
    return true;
}

bool RouteNesting::EndTile(DeviceRect* area)
{
    if (m_tiles.empty())
        return false;
    *area = m_tiles.back();
    m_tiles.pop_back();
    return true;
}

Type3Glyph RouteNesting::GlyphKind(fz_context* ctx, fz_font* font, int gid)
{
    // The answer is kept per font and glyph, so a glyph that repeats is classified once. The
    // font's address is the key, so an entry means something only while that font is alive.
    const auto key = std::make_pair(static_cast<const fz_font*>(font), gid);
    auto it = m_glyphKinds.find(key);
    if (it == m_glyphKinds.end())
        it = m_glyphKinds.emplace(key, ClassifyType3Glyph(ctx, font, gid)).first;
    return it->second;
}

TextRuns SplitText(const fz_text* text, fz_matrix ctm)
{
    // The three vectors run in parallel, one entry per span, and are read with the same index.
    // Empty spans keep their entry so that the indexes stay aligned.
    TextRuns out;
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next) {
        std::vector<TextGlyph> glyphs;
        // A negative length is raised to 0 first, as the cast to size_t would otherwise ask for a
        // huge block.
        glyphs.reserve(std::size_t(std::max(span->len, 0)));
        for (int i = 0; i < span->len; ++i)
            if (span->items[i].gid >= 0)
                glyphs.push_back(TextGlyph{span->items[i].gid, span->items[i].x, span->items[i].y});
        out.glyphs.push_back(std::move(glyphs));
        GlyphRun run;
        run.font = span->font;
        run.charMatrix = RMatrix{span->trm.a, span->trm.b, span->trm.c, span->trm.d, 0, 0};
        // The size is the square root of the matrix's area factor: 12 by 12 gives 12, and text
        // squeezed to 12 by 3 gives 6. The sign is removed so that mirrored text has a size too.
        run.fontSize = std::sqrt(std::fabs(span->trm.a * span->trm.d - span->trm.b * span->trm.c));
        run.textToDevice = FromFz(ctm);
        out.runs.push_back(run);
        out.type3.push_back(span->font && span->font->t3procs != nullptr);
    }
    // The runs point into the glyph vectors of this same object. Moving it keeps those addresses,
    // but runs copied out of it are good only while the original lives.
    for (std::size_t i = 0; i < out.runs.size(); ++i) {
        out.runs[i].glyphs = out.glyphs[i].data();
        out.runs[i].count = int(out.glyphs[i].size());
    }
    return out;
}

bool HasType3(const fz_text* text)
{
    for (const fz_text_span* span = text ? text->head : nullptr; span; span = span->next)
        if (span->font && span->font->t3procs)
            return true;
    return false;
}

// ---- the dispatcher: nesting and the steps both routes share ---------------

void Varnix_RenderStatus::Log(const std::string& line) const { m_device->Log(line.c_str()); }

// The line is logged even when nothing of the rectangle lies on the page; only the capture is
// skipped then. A null line captures without logging.
void Varnix_RenderStatus::Capture(const char* line, const DeviceRect& rect, int dpi)
{
    if (line)
        m_device->Log(line);
    const DeviceRect clipped = Intersect(rect, m_device->ClipBox());
    if (!IsEmpty(clipped))
        m_pRenderer->CaptureRegion(m_device, clipped, dpi, m_RendererMatrix);
}

// An exception leaving a noexcept function would end the process, so a failed hand-off costs one
// command and a log line. Building or writing that line can throw as well, hence the inner
// handlers.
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

void Varnix_RenderStatus::HandOff(const LayerCommand& c)
{
    if (!m_route)
        m_route = std::make_shared<RouteNesting>();
    RouteNesting& st = *m_route;
    fz_context* ctx = m_device->Context();
    switch (c.op) {
    case Op::FillPath:
    case Op::StrokePath:
        // Objects inside a scope that goes out as a whole are passed over here; sending them too
        // would output them twice, or show what a clip hides.
        if (st.Suppressed())
            return;
        BeforeObject();
        ProcessPath(c);
        return;
    case Op::ClipPath:
    case Op::ClipStrokePath:
    case Op::ClipText:
    case Op::ClipStrokeText:
    case Op::ClipImageMask: {
        RouteClip clip;
        // The command is stored by address, and EndClip and the pattern steps read it again later.
        clip.cmd = &c;
        clip.area = Intersect(CommandRect(ctx, c), m_device->ClipBox());
        if (st.Suppressed()) {
            // Inside a scope that goes whole: only counted.
        } else if (c.op == Op::ClipImageMask && (c.flags & cmdflag::kOwnMask)) {
            // The mask of the image under it: the image goes whole.
        } else if (c.op == Op::ClipImageMask && (c.flags & cmdflag::kPatternClip)) {
            // An image mask filled with a pattern or shading: the image
            // renderer draws it with a nested status without renderer.
            Log("Varnix_ImageRenderer::DrawPatternImage()====>");
            clip.under = RouteClip::Under::Hidden;
        } else if (c.flags & cmdflag::kPatternClip) {
            ClipPattern(c, &clip);
            if (c.flags & cmdflag::kDirectCells) {
                // Cells larger than the area: each drawn by a nested status
                // without renderer, the area captured after the last.
                clip.directCells = true;
                clip.under = RouteClip::Under::Hidden;
            }
        } else {
            ProcessClipPath(c, &clip);
        }
        // Pushed even when suppressed or left unsent, because the matching PopClip takes off one
        // entry whatever happened here.
        st.PushClip(std::move(clip));
        return;
    }
    case Op::PopClip: {
        RouteClip clip;
        // The clip comes off before Suppressed() is asked, so the answer concerns the scopes
        // around it and not the clip itself; otherwise a masked or direct-cell clip would block
        // its own report.
        if (!st.PopClip(&clip))
            return;
        if (!st.Suppressed()) {
            if (clip.directCells) {
                Log("Image 16:");
                m_pRenderer->CaptureRegion(m_device, CommandRect(ctx, *clip.cmd), 150, RMatrix{});
            }
            if (clip.under == RouteClip::Under::Masked)
                ReportTransparency(clip.area);
        }
        // Runs regardless of suppression, as a clip that was sent to the renderer must be taken
        // back. One pushed while suppressed was never sent and has nothing to undo.
        EndClip(clip);
        return;
    }
    case Op::BeginMask:
        // The mask is drawn by a nested status without renderer.
        Log("in LoadSMask.");
        st.BeginMask(OuterRect(c.r1));
        return;
    case Op::EndMask: {
        // What the finished mask covers follows until the next PopClip, so the mask becomes a clip
        // entry here. Its state Masked makes the objects below it go out as one region when it is
        // popped.
        RouteClip mask;
        mask.cmd = &c;
        mask.area = Intersect(st.EndMask(), m_device->ClipBox());
        mask.under = RouteClip::Under::Masked;
        st.PushClip(std::move(mask));
        return;
    }
    case Op::BeginGroup: {
        // Simple means normal blending at an alpha of exactly 1; a group at 0.99 is reported as
        // one region at its end instead.
        RouteGroup group{c.i3 == FZ_BLEND_NORMAL && c.alpha == 1.0f,
                         Intersect(OuterRect(c.r1), m_device->ClipBox())};
        // A form's group at full alpha with normal blending passes its
        // objects on one by one, as a child status holding the renderer
        // would. The page's own group (outside every form) is the layer's.
        if (group.simple && c.formDepth > 0 && !st.Suppressed())
            BeginSimpleGroup(&group);
        // Must follow BeginSimpleGroup, which may set hidden, because BeginGroup counts the group
        // by that field.
        st.BeginGroup(group);
        return;
    }
    case Op::EndGroup: {
        RouteGroup g;
        // The group is removed before Suppressed() is asked, for the same reason as with clips. A
        // hidden group is simple and so is not reported here; the clip-over region around it
        // covers its objects.
        if (st.EndGroup(&g) && !g.simple && !st.Suppressed())
            ReportTransparency(g.area);
        return;
    }
    case Op::BeginTile:
        if (!st.Suppressed())
            Log("DrawPatternBitmap");
        st.BeginTile(Intersect(OuterRect(fz_transform_rect(c.r1, c.ctm)), m_device->ClipBox()));
        return;
    case Op::EndTile: {
        DeviceRect area;
        // The pattern goes out once, after its tile has closed, together with the clip that bounds
        // the filled shape if the innermost clip is one.
        if (st.EndTile(&area) && !st.Suppressed() && !IsEmpty(area))
            DrawTilingPattern(area, st.PatternClip());
        return;
    }
    case Op::FillShade:
        if (st.Suppressed())
            return;
        BeforeObject();
        if (c.flags & cmdflag::kShadingObject)
            ProcessShading(c);
        else
            DrawShadingPattern(c, st.PatternClip());
        return;
    case Op::FillImage: {
        if (st.Suppressed() || ImageBeyondLimit(c.ctm))
            return;
        BeforeObject();
        // A masked image is composed and sent first, and the flag tells the step that follows not
        // to send its pixels a second time.
        const bool masked = c.image->mask != nullptr;
        if (masked)
            HandOffMaskedImage(c);
        // Inside a form (a transparency group too) the library's status draws
        // an image with a nested status of its own.
        if (c.formDepth > 0)
            ProcessImage(c, masked);
        else
            ContinueSingleObject(c, masked);
        return;
    }
    case Op::FillImageMask:
        if (st.Suppressed() || ImageBeyondLimit(c.ctm))
            return;
        BeforeObject();
        HandOffImageMask(c);
        return;
    case Op::FillText:
    case Op::StrokeText: {
        if (st.Suppressed())
            return;
        BeforeObject();
        // The text is split once for both steps: ProcessText takes the runs of ordinary fonts and
        // HandOffType3 the others, so ordinary runs of a command go out before its Type3 runs.
        const TextRuns text = SplitText(c.text, c.ctm);
        ProcessText(c, text);
        HandOffType3(c, text);
        return;
    }
    default:
        return;
    }
}

void Varnix_RenderStatus::HandOffImageMask(const LayerCommand& c)
{
    // The image renderer hands an image mask it draws with a colour to the
    // renderer as a mask: painted samples 255. The mark-object renderer
    // takes them as the key (colour 255, flag 0).
    const std::uint32_t argb = CommandArgb(m_device->Context(), c);
    if (argb == 0)
        return;
    auto mask = std::make_shared<RenderBitmap>();
    // Only the description is made now. The true has load turn the samples into 0 or 255.
    DecodeLater(m_device->Context(), c.image, true, mask.get());
    Log("Image 8:");
    const bool mark = m_pRenderer->IsMarkOutput();
    m_pRenderer->Draw1BitImageMask(m_device, mark ? 255 : argb, mark ? 0 : 1, mask,
                                   RMatrix{1, 0, 0, -1, 0, 1}, FromFz(c.ctm), m_RendererMatrix);
}

void Varnix_RenderStatus::HandOffMaskedImage(const LayerCommand& c)
{
    // The image composed with its mask over the drawing rectangle, at device
    // resolution, as the image renderer composites it.
    const DeviceRect rect = Intersect(CommandRect(m_device->Context(), c), m_device->ClipBox());
    if (IsEmpty(rect))
        return;
    auto composed = std::make_shared<RenderBitmap>();
    ComposeMaskedLater(m_device->Context(), c.image, c.ctm, rect, composed.get());
    Log("Image 9:");
    // The composed pixels are already in device position, so the bitmap is laid over the
    // rectangle; applying the image's own matrix here would transform it twice.
    m_pRenderer->DrawBitmap(m_device, composed, UnitOnto(rect), RMatrix{}, m_RendererMatrix, 600);
}

void Varnix_RenderStatus::HandOffType3(const LayerCommand& c, const TextRuns& text)
{
    fz_context* ctx = m_device->Context();
    const std::uint32_t argb = CommandArgb(ctx, c);
    const std::string prefix = LinePrefix();
    for (std::size_t i = 0; i < text.runs.size(); ++i) {
        if (!text.type3[i])
            continue;
        const GlyphRun& run = text.runs[i];
        // Within a run, glyphs that are a single image are gathered and sent as one mask after the
        // loop, while the others go out as they are met.
        std::vector<PlacedGlyph> bitmapGlyphs; // the glyph cache's, combined at the end
        fz_rect bitmapBox = fz_empty_rect;
        for (int k = 0; k < run.count; ++k) {
            const TextGlyph& g = run.glyphs[k];
            const Type3Glyph kind = m_route->GlyphKind(ctx, run.font, g.glyph);
            if (kind == Type3Glyph::Empty)
                continue;
            // The run's matrix with this glyph's position as its translation. The command's matrix
            // is applied separately, to the box here and again when the glyph is drawn.
            const PlacedGlyph placed{g.glyph,
                                     fz_make_matrix(run.charMatrix.a, run.charMatrix.b,
                                                    run.charMatrix.c, run.charMatrix.d, g.x, g.y)};
            fz_rect box;
            if (!BoundGlyphShim(ctx, run.font, g.glyph, placed.trm, &box))
                continue;
            box = fz_transform_rect(box, c.ctm);
            if (kind == Type3Glyph::SoleImage) {
                bitmapGlyphs.push_back(placed);
                bitmapBox = fz_union_rect(bitmapBox, box);
                continue;
            }
            // A glyph drawn as a form: at full alpha straight onto the
            // device, its region described; at lower alpha into a bitmap of
            // its own, which is handed over.
            const DeviceRect rect = Intersect(OuterRect(box), m_device->ClipBox());
            if (IsEmpty(rect))
                continue;
            // At full alpha the page already shows the glyph as it should look, so its region is
            // captured; any lower alpha needs a drawing of the glyph by itself.
            if ((argb >> 24) == 255) {
                Log(prefix + "Image 15(Type3Text):");
                Type3GlyphRegion(rect);
                continue;
            }
            auto bitmap = std::make_shared<RenderBitmap>();
            bitmap->width = rect.Width();
            bitmap->height = rect.Height();
            bitmap->stride = rect.Width() * 4;
            bitmap->format = RenderBitmap::Format::Argb32;
            // load may run after the command is gone, so the font gets its own reference and the
            // matrix, colour and position are copied into the closure.
            std::shared_ptr<fz_font> font(fz_keep_font(ctx, run.font),
                                          [ctx](fz_font* f) { fz_drop_font(ctx, f); });
            const fz_matrix ctm = c.ctm;
            bitmap->load = [ctx, font, placed, ctm, argb, rect](RenderBitmap* b) {
                return DrawGlyphsArgb(ctx, font.get(), {placed}, ctm, argb, rect, b);
            };
            Log(prefix + "Image 14(Type3Text):");
            Type3GlyphBitmap(bitmap, rect);
        }
        if (bitmapGlyphs.empty())
            continue;
        // The cached glyph bitmaps combined into one mask over their box,
        // handed over as a 1-bit mask in the fill colour.
        const DeviceRect rect = Intersect(OuterRect(bitmapBox), m_device->ClipBox());
        if (IsEmpty(rect))
            continue;
        // Multiplied in 64 bits because two int sizes can overflow: 60000 by 60000 is
        // 3,600,000,000, above the limit of 2,147,483,648, so that run is logged and skipped.
        const std::uint64_t bytes = std::uint64_t(rect.Width()) * std::uint64_t(rect.Height());
        if (bytes > (std::uint64_t(1) << 31)) {
            char line[160];
            std::snprintf(line, sizeof line,
                          "p1BitBitmap->Create(%d, %d, FXDIB_Format::k1bppMask) failed.",
                          rect.Width(), rect.Height());
            Log(line);
            continue;
        }
        auto mask = std::make_shared<RenderBitmap>();
        mask->width = rect.Width();
        mask->height = rect.Height();
        mask->stride = rect.Width();
        mask->format = RenderBitmap::Format::Gray8;
        std::shared_ptr<fz_font> font(fz_keep_font(ctx, run.font),
                                      [ctx](fz_font* f) { fz_drop_font(ctx, f); });
        const fz_matrix ctm = c.ctm;
        // The glyph list is captured by value, since the vector belongs to this turn of the loop
        // and is gone when load runs.
        mask->load = [ctx, font, bitmapGlyphs, ctm, rect](RenderBitmap* b) {
            return DrawGlyphMask(ctx, font.get(), bitmapGlyphs, ctm, rect, b);
        };
        Log(prefix + "Image 11:");
        m_pRenderer->Draw1BitImageMask(m_device, argb, 1, mask, UnitOnto(rect), RMatrix{},
                                       m_RendererMatrix);
    }
}

// ---- the base status: the PCL XL route ------------------------------------

bool Varnix_RenderStatus::HandsOffBefore(const LayerCommand& c) const
{
    return c.op == Op::FillPath || c.op == Op::StrokePath || c.op == Op::ClipPath ||
           (c.op == Op::StrokeText && !HasType3(c.text));
}

void Varnix_RenderStatus::ProcessPath(const LayerCommand& c)
{
    // Null when the renderer has no PCL XL outputs; the path is then captured as a region like any
    // other that cannot go out as a vector.
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(m_pRenderer);
    const bool fill = c.op == Op::FillPath;
    const std::uint32_t argb = CommandArgb(m_device->Context(), c);
    // Just one of the two colours is set, and 0 stands for "not used". A fill of 0xCDFF0000 passes
    // the test below as 0xCCFF0000 and stays a vector, while 0x80FF0000 becomes 0x7FFF0000 and is
    // captured.
    const std::uint32_t f = fill ? argb : 0, s = fill ? 0 : argb;
    bool vector = xl != nullptr;
    // Fill alpha 0 or at least 0xCD: f - 0x01000000 wraps below 0xCC000000
    // exactly for alphas 1..0xCC.
    if (fill)
        vector = vector && std::uint32_t(f - 0x01000000u) >= 0xCC000000u;
    // A dashed stroke is not sent as a vector but captured.
    if (f == 0)
        vector = vector && !(c.stroke && c.stroke->dash_len > 0);
    if (vector) {
        const RMatrix m = Concat(FromFz(c.ctm), m_RendererMatrix);
        xl->OutputPath(m_device, c.path, &m, fill ? nullptr : c.stroke, f, s, 240,
                       FillOptions{std::uint8_t(fill ? (c.i1 ? 1 : 2) : 0), 0});
    } else {
        Capture("Image 1:", CommandRect(m_device->Context(), c), 300);
    }
}

void Varnix_RenderStatus::ProcessClipPath(const LayerCommand& c, RouteClip* clip)
{
    fz_context* ctx = m_device->Context();
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(m_pRenderer);
    const RMatrix& rm = m_RendererMatrix;
    switch (c.op) {
    case Op::ClipPath: {
        // A path without points clips the device to nothing: what is drawn
        // under it shows nowhere, so none of it is described either.
        const std::size_t points = PathPointCount(ctx, c.path);
        // Comes before the test for the PCL XL route, so an empty clip hides its content for other
        // renderers too.
        if (points == 0) {
            clip->under = RouteClip::Under::Hidden;
            return;
        }
        // Without that route no clip is sent and the state stays Shown: the objects below still go
        // out one by one.
        if (!xl)
            return;
        // Up to 1500 points the clip is sent as a path; from 1501 on its area is marked instead.
        // The mirror value records which of the two was done, and EndClip undoes it accordingly.
        if (points < 1501) {
            // The path goes through the command's matrix, then the renderer matrix, then the
            // renderer's own. This clip is not on the stack yet, so AnyMirrored below speaks of
            // the clips around it.
            const RMatrix m = Concat(Concat(FromFz(c.ctm), rm), m_pRenderer->GetMatrix());
            xl->OutputClipPath(m_device, c.path, &m, FillOptions{std::uint8_t(c.i1 ? 1 : 2), 0},
                               m_route->AnyMirrored());
            clip->mirror = RouteClip::Mirror::Path;
        } else {
            xl->MarkClipOver(m_device, c.path, Concat(FromFz(c.ctm), rm), rm);
            clip->mirror = RouteClip::Mirror::PathOver;
        }
        return;
    }
    case Op::ClipText:
    case Op::ClipStrokeText: {
        // Text clipping: the glyph outlines, accumulated in device space.
        if (!xl)
            return;
        // Kept in the clip entry because EndClip may have to send the outline again. If it cannot
        // be made, the clip is left unsent and nothing is undone later.
        clip->path = ShareTextOutline(ctx, c.text, c.ctm);
        if (!clip->path)
            return;
        if (PathPointCount(ctx, clip->path.get()) < 1501) {
            // The command's matrix is missing on purpose: the outline already contains it.
            const RMatrix m = Concat(rm, m_pRenderer->GetMatrix());
            xl->OutputClipPath(m_device, clip->path.get(), &m, FillOptions{1, 0}, false);
            clip->mirror = RouteClip::Mirror::Path;
        } else {
            xl->MarkClipOver(m_device, clip->path.get(), RMatrix{}, rm);
            clip->mirror = RouteClip::Mirror::PathOver;
        }
        return;
    }
    default:
        // What the route cannot take as a path: what is drawn under it is
        // captured as one region when it goes.
        clip->under = RouteClip::Under::Captured;
        return;
    }
}

// Leaving the clip entry untouched means EndClip finds nothing to undo; the pattern steps reset
// the renderer's clip after their own drawing.
void Varnix_RenderStatus::ClipPattern(const LayerCommand&, RouteClip*)
{
    // The pattern steps send the clip themselves.
}

// Expects the clip to be off the stack already, so that the clips listed below are just the ones
// still in force.
void Varnix_RenderStatus::EndClip(const RouteClip& clip)
{
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(m_pRenderer);
    switch (clip.mirror) {
    case RouteClip::Mirror::Path: {
        m_pRenderer->OnClipReset();
        if (!xl)
            break;
        // The renderer's clip went back to the page: the vector clips still
        // in force are sent again.
        bool first = true;
        // Goes from the outermost clip inwards, and only the first is sent with false. With A and
        // B left after C ends, the renderer is reset, then gets A with false and B with true.
        for (const RouteClip& k : m_route->Clips()) {
            if (k.mirror != RouteClip::Mirror::Path)
                continue;
            // A stored outline is in device coordinates, so only a path taken from its command
            // needs that command's matrix as well.
            const RMatrix m = k.path ? Concat(m_RendererMatrix, m_pRenderer->GetMatrix())
                                     : Concat(Concat(FromFz(k.cmd->ctm), m_RendererMatrix),
                                              m_pRenderer->GetMatrix());
            const std::uint8_t fill = k.path ? 1 : std::uint8_t(k.cmd->i1 ? 1 : 2);
            xl->OutputClipPath(m_device, k.path ? k.path.get() : k.cmd->path, &m,
                               FillOptions{fill, 0}, !first);
            first = false;
        }
        break;
    }
    case RouteClip::Mirror::PathOver:
        if (xl)
            xl->OutputClipOver();
        break;
    case RouteClip::Mirror::None:
        break;
    }
    // Done at the end of the clip because only now has everything below it been drawn on the page.
    if (clip.under == RouteClip::Under::Captured && !m_route->Suppressed())
        Capture("Image 1:", clip.area, 300);
}

void Varnix_RenderStatus::ReportTransparency(const DeviceRect& area)
{
    Capture("Image 7: ", area, 300);
}

void Varnix_RenderStatus::BeginSimpleGroup(RouteGroup* group)
{
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(m_pRenderer);
    // Seen only for simple groups inside a form, and before the group is counted, so that setting
    // hidden suppresses its objects.
    if (xl && xl->NeedClipOver()) {
        // Drawn inside a region marked for clip-over: that region's capture
        // holds the group's objects.
        group->hidden = true;
        return;
    }
    // A clip-over region its objects mark goes out when their clip ends,
    // within the group.
    Log("in ProcessTransParency: set pclxl renderer to child module.");
}

void Varnix_RenderStatus::DrawTilingPattern(const DeviceRect& area, const RouteClip* patternClip)
{
    // The tiles as composited on the page: one raster of the area.
    auto raster = std::make_shared<RenderBitmap>();
    DeviceRect placed;
    // The raster may cover a different rectangle than the one asked for, so the bitmap is placed
    // by the one returned in placed.
    if (!m_device->ReadPixels(area, raster.get(), &placed))
        return;
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(m_pRenderer);
    if (xl && patternClip && patternClip->cmd->op == Op::ClipPath) {
        xl->SetRop3(204);
        const LayerCommand& k = *patternClip->cmd;
        const RMatrix m = Concat(Concat(FromFz(k.ctm), m_RendererMatrix), m_pRenderer->GetMatrix());
        xl->OutputClipPath(m_device, k.path, &m, FillOptions{1, 0}, false);
    }
    Log("Image 4:");
    m_pRenderer->DrawBitmap(m_device, raster, UnitOnto(placed), RMatrix{}, m_RendererMatrix, 150);
    // The clip belongs to this pattern alone; left in force it would cut the objects that follow.
    if (xl && xl->ClipSet())
        m_pRenderer->OnClipReset();
}

void Varnix_RenderStatus::DrawShadingPattern(const LayerCommand& c, const RouteClip* patternClip)
{
    const DeviceRect rect = Intersect(CommandRect(m_device->Context(), c), m_device->ClipBox());
    if (IsEmpty(rect))
        return;
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(m_pRenderer);
    // Remembers whether the clip was set here. One that was already in force is left alone and
    // must not be reset at the end.
    bool setClip = false;
    // Only a path object's own path goes over as the clip.
    if (xl && !xl->ClipSet() && patternClip && patternClip->cmd->op == Op::ClipPath) {
        const LayerCommand& k = *patternClip->cmd;
        const RMatrix m = Concat(Concat(FromFz(k.ctm), m_RendererMatrix), m_pRenderer->GetMatrix());
        xl->OutputClipPath(m_device, k.path, &m, FillOptions{1, 0}, false);
        setClip = true;
    }
    char line[64];
    std::snprintf(line, sizeof line, "Image 2: alpha=%d", int(c.alpha * 255 + 0.5f));
    Capture(line, rect, 150);
    if (setClip)
        m_pRenderer->OnClipReset();
}

void Varnix_RenderStatus::ProcessShading(const LayerCommand& c)
{
    const DeviceRect rect = Intersect(CommandRect(m_device->Context(), c), m_device->ClipBox());
    if (!IsEmpty(rect))
        Capture("Image 6:", rect, 150);
}

// Decides whether the image goes out as a captured region. rect is written only when the answer is
// true, and it can still be empty, which the caller has to check.
bool Varnix_RenderStatus::ImageAsRegion(const LayerCommand& c, bool masked, DeviceRect* rect)
{
    fz_context* ctx = m_device->Context();
    const bool rotated = ImageRotated(c.ctm);
    fz_colorspace* cs = c.image->colorspace;
    const bool paletted = cs && fz_colorspace_is_indexed(ctx, cs);
    // A masked image keeps no source bitmap: only a rotated one is a region.
    if (!(masked ? rotated : (rotated || paletted)))
        return false;
    Log(std::string(LinePrefix()) + "Image 3:");
    *rect = Intersect(CommandRect(ctx, c), m_device->ClipBox());
    return true;
}

void Varnix_RenderStatus::ContinueSingleObject(const LayerCommand& c, bool masked)
{
    fz_context* ctx = m_device->Context();
    DeviceRect rect;
    if (ImageAsRegion(c, masked, &rect)) {
        if (!IsEmpty(rect))
            m_pRenderer->CaptureRegion(m_device, rect, 300, m_RendererMatrix);
        return;
    }
    // HandOffMaskedImage has already sent the composed pixels, so an image with a mask that is not
    // rotated is finished here.
    if (masked)
        return;
    // Decoded at once, unlike masks, because the log line and the choice of call below depend on
    // what the samples turn out to be.
    auto bitmap = std::make_shared<RenderBitmap>();
    bool oneBit = false;
    if (!DecodeImage(ctx, c.image, bitmap.get(), &oneBit)) {
        Log("orBitmap is nullptr.");
        return;
    }
    char line[64];
    std::snprintf(line, sizeof line, "Image 0: bpp=%d", oneBit ? 1 : bitmap->Bpp());
    Log(line);
    // The library's image space has the first row at the unit square's top
    // (y = 0); the renderers take the first row at y = 1, so flip first.
    const RMatrix imageMatrix{1, 0, 0, -1, 0, 1};
    // One-bit images are still stored with a byte per pixel; the flag, not the bitmap's format,
    // selects the call.
    if (oneBit)
        m_pRenderer->Draw1BitImage(m_device, bitmap, imageMatrix, FromFz(c.ctm), m_RendererMatrix);
    else
        m_pRenderer->DrawBitmap(m_device, bitmap, imageMatrix, FromFz(c.ctm), m_RendererMatrix,
                                600);
}

void Varnix_RenderStatus::ProcessImage(const LayerCommand& c, bool handed)
{
    // Inside a form the composed bitmap is all that a masked image needs; the region test for
    // rotated images applies only outside forms.
    if (handed)
        return;
    fz_context* ctx = m_device->Context();
    auto bitmap = std::make_shared<RenderBitmap>();
    bool oneBit = false;
    // Decoding comes before the test for palette and colour key, so an image that cannot be
    // decoded is logged and not captured either.
    if (!DecodeImage(ctx, c.image, bitmap.get(), &oneBit)) {
        Log("orBitmap is nullptr.");
        return;
    }
    Log("Image 5:");
    fz_colorspace* cs = c.image->colorspace;
    // A paletted image, or one with a colour key (transparent pixels): its
    // region is captured.
    if ((cs && fz_colorspace_is_indexed(ctx, cs)) || c.image->use_colorkey) {
        Capture("Image 5:1", CommandRect(ctx, c), 300);
        return;
    }
    Log("Image 5:2");
    m_pRenderer->DrawBitmap(m_device, bitmap, RMatrix{1, 0, 0, -1, 0, 1}, FromFz(c.ctm),
                            m_RendererMatrix, 600);
}

void Varnix_RenderStatus::ProcessText(const LayerCommand& c, const TextRuns& text)
{
    PclXlRoute* xl = dynamic_cast<PclXlRoute*>(m_pRenderer);
    fz_context* ctx = m_device->Context();
    const std::uint32_t argb = CommandArgb(ctx, c);
    for (std::size_t i = 0; i < text.runs.size(); ++i) {
        if (text.type3[i])
            continue;
        if (!xl) {
            // Without the PCL XL text outputs the text is captured.
            Capture("Image 1:", CommandRect(ctx, c), 300);
            // The capture covers the whole text command, so the loop ends here; going on would
            // capture the same region once for each further run.
            return;
        }
        // Filled text passes its colour first and 0 for the stroke, stroked text the other way
        // round, together with its stroke state.
        if (c.op == Op::FillText)
            xl->OutputNormalText(m_device, text.runs[i], m_RendererMatrix, argb, 0,
                                 fz_font_name(ctx, text.runs[i].font));
        else
            xl->OutputTextPath(m_device, text.runs[i], m_RendererMatrix, c.stroke, 0, argb, false,
                               FillOptions{});
    }
}

void Varnix_RenderStatus::Type3GlyphRegion(const DeviceRect& rect)
{
    m_pRenderer->CaptureRegion(m_device, rect, 600, m_RendererMatrix);
}

void Varnix_RenderStatus::Type3GlyphBitmap(const std::shared_ptr<RenderBitmap>& bitmap,
                                           const DeviceRect& rect)
{
    // The two matrices together put the unit square on the rectangle with y turned over. For (10,
    // 20) to (110, 70), the corner (0, 0) goes to (10, 70) and (1, 1) to (110, 20), so the first
    // bitmap row, taken at y = 1, lands at the top.
    m_pRenderer->DrawBitmap(
        m_device, bitmap, RMatrix{float(rect.Width()), 0, 0, float(rect.Height()), 0, 0},
        RMatrix{1, 0, 0, -1, float(rect.left), float(rect.bottom)}, m_RendererMatrix, 600);
}

} // namespace gdirender
