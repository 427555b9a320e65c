/*
 * Turns page objects into PCL XL operators: paths and clips as vectors, text as downloaded bitmap
 * characters, images as rasters, and what needs blending or too complex a clip as pixels read back
 * from the render device. The class remembers the attributes last sent and sends changes, so a
 * write to the stream that bypasses this memory would make later objects wrong. Glyphs gather in a
 * pending run that must be flushed before other drawing or a clip change, to keep the painting
 * order. The calls run BeginDocument, StartPage, the drawing, EndPage, EndDocument.
 */
#include "print/gdifilter/render/pclxl/pclxlrenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "print/gdifilter/render/glyphshims.h"
#include "print/gdifilter/render/renderdevice.h"

namespace gdirender {

using pclxl::XlPoint;

namespace {

constexpr int kRopPath = 240;
constexpr int kRopImage = 204;
constexpr int kRopText = 252;

std::uint8_t Alpha(std::uint32_t argb) { return std::uint8_t(argb >> 24); }

bool IsGrayColour(std::uint32_t argb)
{
    // Narrowing to 8 bits drops the higher channels, so alpha plays no part in the comparison.
    const std::uint8_t r = argb >> 16, g = argb >> 8, b = argb;
    return r == g && g == b;
}

int GrayOf(std::uint32_t argb)
{
    // The weights add up to 100, so white stays 255 and the result needs no clamp; pure red gives
    // 7650 / 100 = 76.
    const int r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    return (r * 30 + g * 59 + b * 11) / 100;
}

// Truncates to an integer the way a float-to-int cast does, without the
// undefined cast of a value beyond the int range.
std::int32_t Trunc(float v)
{
    // Written as a negated comparison so that NaN, which fails it, also ends here and never
    // reaches the cast.
    if (!(v > -1e9f))
        return -1000000000;
    if (v > 1e9f)
        return 1000000000;
    return static_cast<std::int32_t>(v);
}

XlPoint ToXl(float x, float y)
{
    // Fractions are dropped, not rounded: 10.9 becomes 10 before ClampPoint sees it.
    XlPoint p;
    pclxl::ClampPoint(Trunc(x), Trunc(y), &p);
    return p;
}

// Compares whole device units, so SendPoints takes a subpath as closed when its ends differ by
// less than a unit and truncate alike.
bool operator==(const XlPoint& a, const XlPoint& b) { return a.x == b.x && a.y == b.y; }

// Scale of a distance through m (the square root of the area factor).
float DistanceScale(const RMatrix& m) { return std::sqrt(std::fabs(m.a * m.d - m.b * m.c)); }

fz_rect TransformedBounds(const std::vector<PathPoint>& points)
{
    // Bezier control points count as well, so the box may be larger than the curve but does not
    // cut it.
    fz_rect r = fz_empty_rect;
    for (const PathPoint& p : points)
        r = fz_include_point_in_rect(r, fz_make_point(p.x, p.y));
    return r;
}

// Fills and strokes path (already in device space) in black into a white
// 8-bit bitmap of bbox. Null on a library error.
fz_pixmap* DrawOutlineShim(fz_context* ctx, const fz_path* path, fz_irect bbox, float lineWidth)
{
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_stroke_state* stroke = nullptr;
    // Without fz_var, a value assigned inside fz_try may be lost when an error jumps out, and the
    // cleanup would drop the wrong pointer.
    fz_var(pix);
    fz_var(dev);
    fz_var(stroke);
    fz_try(ctx) {
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_gray(ctx), bbox, nullptr, 0);
        // White marks the absence of ink: OutputTextPath later packs each sample other than 255 as
        // a set bit.
        fz_clear_pixmap_with_value(ctx, pix, 255);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        const float black = 0;
        fz_fill_path(ctx, dev, path, 0, fz_identity, fz_device_gray(ctx), &black, 1,
                     fz_default_color_params);
        stroke = fz_new_stroke_state(ctx);
        stroke->linewidth = lineWidth;
        fz_stroke_path(ctx, dev, path, stroke, fz_identity, fz_device_gray(ctx), &black, 1,
                       fz_default_color_params);
        // Closing finishes the drawing and can itself raise an error, so it belongs inside the
        // try; dropping the device is not a substitute.
        fz_close_device(ctx, dev);
    }
    // Runs on success and on failure. The pointers start as null, which the drop functions accept,
    // so an early error is handled too.
    fz_always(ctx) {
        fz_drop_stroke_state(ctx, stroke);
        fz_drop_device(ctx, dev);
    }
    fz_catch(ctx) {
        // The bitmap is dropped on failure alone; on success it passes to the caller, which wraps
        // it in a PixmapPtr.
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
    }
    return pix;
}

// The library needs a context to free an object, so the deleter carries one, and that context must
// outlive the pointer.
struct PixmapDrop
{
    fz_context* ctx;
    void operator()(fz_pixmap* p) const noexcept { fz_drop_pixmap(ctx, p); }
};
using PixmapPtr = std::unique_ptr<fz_pixmap, PixmapDrop>;
struct PathDrop
{
    fz_context* ctx;
    void operator()(fz_path* p) const noexcept { fz_drop_path(ctx, p); }
};
using PathPtr = std::unique_ptr<fz_path, PathDrop>;

// 1-bit rows (leftmost pixel in the high bit) of a one-component bitmap,
// a bit set where qualifies(sample).
template <typename Qualifies>
std::vector<std::uint8_t> PackBits(const fz_pixmap* pix, Qualifies qualifies)
{
    // Rows are padded to whole bytes: a width of 10 takes 2 bytes, and the pixel at x = 10 in a
    // wider row would be bit 0x20 of byte 1. Padding bits stay 0.
    const std::size_t rowBytes = (std::size_t(pix->w) + 7) / 8;
    std::vector<std::uint8_t> bits(rowBytes * std::size_t(pix->h), 0);
    for (int y = 0; y < pix->h; ++y) {
        const unsigned char* s = pix->samples + std::size_t(y) * std::size_t(pix->stride);
        std::uint8_t* d = bits.data() + std::size_t(y) * rowBytes;
        for (int x = 0; x < pix->w; ++x)
            if (qualifies(s[std::size_t(x) * std::size_t(pix->n)]))
                d[x / 8] |= std::uint8_t(0x80u >> (x % 8));
    }
    return bits;
}

} // namespace

Varnix_PCLXLRenderer::Varnix_PCLXLRenderer(fz_context* ctx, int platform, int renderWidth,
                                           int renderHeight, const char* name, int colorSpace,
                                           int resolutionX, int resolutionY,
                                           pclxl::PclXlOutputSink sink, LogFn log)
    : Varnix_Renderer(platform, renderWidth, renderHeight, name, colorSpace, resolutionX,
                      resolutionY, log),
      m_ctx(ctx), m_writer(std::move(sink), log)
{
}

std::string Varnix_PCLXLRenderer::GlyphKeyText(std::uint16_t charCode)
{
    // Gives a backslash, a u and four hex digits, so 0x48 ends in 0048. The callers pass the low
    // 16 bits of a glyph index, not a character code.
    char text[16];
    std::snprintf(text, sizeof text, "\\u%02x%02x", charCode >> 8, charCode & 0xFF);
    return text;
}

void Varnix_PCLXLRenderer::SetRop3(int rop3)
{
    // StartPage sets m_rop to -1, which makes the first call on a page go out.
    if (rop3 == m_rop)
        return;
    m_writer.SetROP(rop3);
    m_rop = rop3;
}

void Varnix_PCLXLRenderer::SetColors(std::uint32_t f, std::uint32_t s)
{
    // Mode 1 sends gray levels and mode 2 RGB. RGB is chosen when the output is colour and at
    // least one of the two colours in use is not gray. A value of 0 means no brush or no pen;
    // opaque black is 0xFF000000 and so counts as a colour.
    int mode = 1;
    if (colorSpace() == 2 && ((f && !IsGrayColour(f)) || (s && !IsGrayColour(s))))
        mode = 2;
    if (f == 0 && m_brushSet) {
        m_writer.NullBrush();
        m_brushSet = false;
    }
    if (s == 0 && m_penSet) {
        m_writer.NullPen();
        m_penSet = false;
    }
    // Goes before the colours because the operands that follow, one gray level or three
    // components, are read in the current colour space.
    if (mode != m_xlColorSpace) {
        m_writer.SetColorSpace(mode);
        m_xlColorSpace = mode;
    }
    auto colour = [&](std::uint32_t argb) {
        if (mode == 1)
            m_writer.GrayLevel(GrayOf(argb));
        else
            m_writer.RgbColor(argb & 0xFFFFFF);
    };
    // The flag is tested besides the value because m_brush keeps its old colour after a null
    // brush: red, none, red must send red twice.
    if (f != 0 && (!m_brushSet || f != m_brush)) {
        colour(f);
        m_writer.SetBrushSource();
        m_brushSet = true;
        m_brush = f;
    }
    if (s != 0 && (!m_penSet || s != m_pen)) {
        colour(s);
        m_writer.SetPenSource();
        m_penSet = true;
        m_pen = s;
    }
}

bool Varnix_PCLXLRenderer::Flatten(const fz_path* path, const RMatrix& m,
                                   std::vector<PathPoint>* out)
{
    // A null path returns false with err still empty, so nothing is logged; a log line appears
    // just for an error FlattenPath has described.
    char err[256] = "";
    if (!path || !FlattenPath(m_ctx, path, ToFz(m), out, err, sizeof err)) {
        if (err[0])
            Log(std::string("cannot read a path: ") + err);
        return false;
    }
    return true;
}

// Sends the points of an open NewPath. A subpath is closed at the next move
// (and at the end) when closeEverySubpath is set, when it was closed in the
// path, or when it ended on its start point.
void Varnix_PCLXLRenderer::SendPoints(const std::vector<PathPoint>& points, bool closeEverySubpath)
{
    // At most one of the two lists is non-empty at a time, since adding to one first flushes the
    // other. That keeps mixed lines and curves in path order.
    std::vector<XlPoint> lines, bezier;
    bool first = true, closed = false;
    XlPoint start, last;
    // 70000 points go out as 65535 and then 4465; an empty list sends nothing.
    auto flushLines = [&] {
        // NumberOfPoints is 16 bits: a longer list goes out in pieces.
        for (std::size_t i = 0; i < lines.size(); i += 0xFFFF)
            m_writer.PointPath(lines.data() + i, std::min<std::size_t>(0xFFFF, lines.size() - i),
                               pclxl::kLinePath);
        lines.clear();
    };
    // FlattenPath yields curve points in threes, so the leftovers handled here arise from a point
    // list built in some other way.
    auto flushBezier = [&] {
        if (bezier.size() == 2) {
            // Two control points left: the curve p, p, q.
            const XlPoint seg[3] = {bezier[0], bezier[0], bezier[1]};
            m_writer.BezierSegment(seg);
        } else if (bezier.size() == 1) {
            m_writer.PointPath(bezier.data(), 1, pclxl::kLinePath);
        }
        bezier.clear();
    };
    auto flushAny = [&] {
        if (!lines.empty())
            flushLines();
        else
            flushBezier();
    };
    // Before the first move there is no subpath to close, which is what first guards against.
    auto closeIfDue = [&] {
        if (!first && (closeEverySubpath || closed || last == start))
            m_writer.CloseSubPath();
    };
    for (const PathPoint& pt : points) {
        const XlPoint p = ToXl(pt.x, pt.y);
        switch (pt.type) {
        case PathPoint::Type::Line:
            flushBezier();
            lines.push_back(p);
            break;
        case PathPoint::Type::Bezier:
            flushLines();
            bezier.push_back(p);
            if (bezier.size() == 3) {
                m_writer.BezierSegment(bezier.data());
                bezier.clear();
            }
            break;
        case PathPoint::Type::Move:
            // The order matters: pending points belong to the old subpath, so they go out before
            // its close, and both come before the cursor moves to the new start.
            flushAny();
            closeIfDue();
            m_writer.SetCursor(p.x, p.y);
            start = p;
            first = false;
            closed = false;
            break;
        }
        // Tested after the switch because a move resets closed; a move that carries the close mark
        // itself would otherwise lose it.
        if (pt.close)
            closed = true;
        last = p;
    }
    // No further move ends the last subpath, so it gets the same flush and close here.
    flushAny();
    closeIfDue();
}

void Varnix_PCLXLRenderer::OutputPath(RenderDevice*, const fz_path* path, const RMatrix* matrix,
                                      const fz_stroke_state* graphState, std::uint32_t f,
                                      std::uint32_t s, int rop3, FillOptions fill)
{
    // While a clip-over is pending, paths are held back: OutputClipOver later sends their area as
    // pixels, and drawing them here too would put unclipped shapes on the page.
    if ((Alpha(f) == 0 && Alpha(s) == 0) || m_bNeedClipOver)
        return;
    const RMatrix device = matrix ? Concat(*matrix, GetMatrix()) : GetMatrix();
    std::vector<PathPoint> points;
    if (!Flatten(path, device, &points))
        return;
    // The points are already in device units but the line width and dashes are not, so their scale
    // is passed along.
    OutputPathPoints(points, DistanceScale(device), graphState, f, s, rop3, fill);
}

void Varnix_PCLXLRenderer::OutputPathPoints(const std::vector<PathPoint>& points,
                                            float distanceScale, const fz_stroke_state* graphState,
                                            std::uint32_t f, std::uint32_t s, int rop3,
                                            FillOptions fill)
{
    if ((Alpha(f) == 0 && Alpha(s) == 0) || m_bNeedClipOver)
        return;
    // Text met before this path must lie beneath it, so it goes into the stream first.
    FlushText();
    SetRop3(rop3);
    // A fillType of 0 means no fill. Type 1 selects mode 1 and other types mode 0.
    const bool filling = fill.fillType != 0 && Alpha(f) != 0;
    if (filling) {
        const int mode = fill.fillType == 1 ? 1 : 0;
        if (mode != m_fillMode) {
            m_writer.SetFillMode(mode);
            m_fillMode = mode;
        }
    }
    // A dash pattern stays in force in the printer until replaced, so the first path after a
    // dashed one resets it.
    if (!m_solidLine) {
        m_writer.SolidLine();
        m_solidLine = true;
    }
    // Passing 0 when not filling removes a brush left by an earlier object, which PaintPath would
    // otherwise use to fill this outline.
    SetColors(filling ? f : 0, s);
    if (graphState && s != 0) {
        // Rounded up so that a thin line does not vanish: a width of 3 at scale 2.5 is 7.5 and
        // becomes 8, and 0.2 becomes 1.
        m_writer.SetPenWidth(Trunc(std::ceil(graphState->linewidth * distanceScale)));
        m_writer.SetLineCap(int(graphState->start_cap));
        // The library's fourth join (miter as XPS draws it) is a miter here.
        const int join = int(graphState->linejoin);
        m_writer.SetLineJoin(join > 2 ? 0 : join);
        // At most 32 dash lengths are sent, each rounded up and held to 0..32767. The pattern 6 3
        // at scale 2.5 becomes 15 and 8. The flag then tells the next path to go back to a solid
        // line.
        if (graphState->dash_len > 0) {
            std::vector<std::uint16_t> dash;
            for (int i = 0; i < graphState->dash_len && i < 32; ++i)
                dash.push_back(std::uint16_t(std::clamp(
                    Trunc(std::ceil(graphState->dash_list[i] * distanceScale)), 0, 32767)));
            m_writer.SetLineDash(dash.data(), dash.size());
            m_solidLine = false;
        }
    }
    m_writer.NewPath();
    // A filled path has its subpaths closed; a stroke alone keeps its open ends, where the line
    // caps show.
    SendPoints(points, filling);
    m_writer.PaintPath();
}

void Varnix_PCLXLRenderer::MarkClipOver(RenderDevice* device, const fz_path* path,
                                        const RMatrix& matrix, const RMatrix& clipOverMatrix)
{
    // Nothing is sent here. The state stays set until OutputClipOver uses it, so device must live
    // until then. A path that cannot be read leaves an empty region.
    std::vector<PathPoint> points;
    m_bNeedClipOver = true;
    m_clipOverRect = Flatten(path, matrix, &points) ? TransformedBounds(points) : fz_empty_rect;
    m_pDevice = device;
    m_clipOverMatrix = clipOverMatrix;
}

void Varnix_PCLXLRenderer::OutputClipPath(RenderDevice* device, const fz_path* path,
                                          const RMatrix* matrix, FillOptions fill, bool append)
{
    // One pending region is enough: a further clip leaves the first one and its rectangle as they
    // are.
    if (m_bNeedClipOver)
        return;
    FlushText();
    std::vector<PathPoint> points;
    if (!Flatten(path, matrix ? *matrix : RMatrix{}, &points))
        return;
    // A clip with this many points is not sent as a path. Its bounding box is noted instead, and
    // the objects drawn under it arrive as one captured image.
    if (points.size() >= kClipOverPoints) {
        m_bNeedClipOver = true;
        m_clipOverRect = TransformedBounds(points);
        m_pDevice = device;
        m_clipOverMatrix = RMatrix{};
        return;
    }
    // A fill type other than 1 or 2 gives -1, which is why StartPage uses -2 as the value that
    // forces the first SetClipMode.
    const int mode = fill.fillType == 1 ? 1 : fill.fillType == 2 ? 0 : -1;
    if (mode != m_clipMode) {
        m_writer.SetClipMode(mode);
        m_clipMode = mode;
    }
    // An axis-aligned rectangle (move, three or four lines) goes out as one.
    bool rect = false;
    // RectTo yields five such points. Each line must keep x or y unchanged, and a fifth point must
    // return to the first; a curve or a slanted edge fails the test.
    if ((points.size() == 4 || points.size() == 5) && points[0].type == PathPoint::Type::Move) {
        rect = true;
        for (std::size_t i = 1; i < points.size(); ++i) {
            const PathPoint &p = points[i], &q = points[i - 1];
            rect = rect && p.type == PathPoint::Type::Line && (p.x == q.x || p.y == q.y);
        }
        if (points.size() == 5)
            rect = rect && points[4].x == points[0].x && points[4].y == points[0].y;
    }
    const fz_rect bounds = TransformedBounds(points);
    // A box without area takes the general path below. Otherwise the edges round outwards, so 10.2
    // to 20.7 becomes 10 to 21 and partly covered pixels stay inside the clip.
    if (rect && bounds.x1 > bounds.x0 && bounds.y1 > bounds.y0) {
        const DeviceRect r = OuterRect(bounds);
        const XlPoint lt = ToXl(float(r.left), float(r.top));
        const XlPoint rb = ToXl(float(r.right), float(r.bottom));
        m_writer.RectanglePath(lt.x, lt.y, rb.x, rb.y);
    } else {
        m_writer.NewPath();
        // A clip encloses an area, so open subpaths are closed too.
        SendPoints(points, true);
    }
    m_clipSet = true;
    if (append)
        m_writer.SetClipIntersect(0); // interior
    else
        m_writer.SetClipReplace(0);
}

void Varnix_PCLXLRenderer::OnClipReset()
{
    // Without a clip sent since the page start or the last reset, there is nothing to undo in the
    // stream.
    if (!m_clipSet)
        return;
    // Text queued under the old clip must be drawn before that clip is lifted.
    FlushText();
    m_writer.SetClipToPage();
    m_clipSet = false;
}

void Varnix_PCLXLRenderer::OutputClipOver()
{
    if (!m_bNeedClipOver)
        return;
    // Cleared before the device check, so that a missing device costs this one region and later
    // paths are drawn again.
    m_bNeedClipOver = false;
    if (!m_pDevice) {
        Log("m_bNeedClipOver is true, but m_pDevice in pclxlrenderer is null!");
        return;
    }
    // The rectangle is already in device space, hence the identity matrix. The capture is thinned
    // when the device resolution is at least twice 600.
    CaptureRegion(m_pDevice, OuterRect(m_clipOverRect), 600, RMatrix{});
}

std::uint32_t Varnix_PCLXLRenderer::GlyphKey(int glyph, const RMatrix& m)
{
    // The four values are matched exactly, so two sizes that differ in the last bit get separate
    // indexes, and separate characters.
    const std::array<float, 4> k{m.a, m.b, m.c, m.d};
    auto it = m_matrixIndex.find(k);
    if (it == m_matrixIndex.end())
        it = m_matrixIndex.emplace(k, std::uint32_t(m_matrixIndex.size())).first;
    // The matrix index fills the upper half and the glyph the lower: index 2 with glyph 0x48 gives
    // 0x00020048.
    return it->second << 16 | (std::uint32_t(glyph) & 0xFFFF);
}

FontDownloadEntry* Varnix_PCLXLRenderer::FontEntry(const std::string& fontKey)
{
    FontDownloadTable* table = GetFontDownloadTable();
    // Looked up before FindOrAddFont so that the header goes out once, when the font is new to the
    // table. It must precede the font's characters in the stream.
    auto it = table->find(fontKey);
    if (it != table->end())
        return it->second.get();
    std::shared_ptr<FontDownloadEntry> entry = FindOrAddFont(fontKey);
    m_writer.BitmapFontHeader(entry->fontName, entry->fontNumber, resolutionX(), resolutionY());
    return entry.get();
}

bool Varnix_PCLXLRenderer::DownloadGlyph(FontDownloadEntry* entry, std::uint32_t glyphKey,
                                         const std::vector<std::uint8_t>& bits, int left, int top,
                                         int width, int height, std::uint16_t* code)
{
    // Codes count from 1 in the order the glyphs are met; a font holds at
    // most 65535 downloaded characters.
    const std::size_t next = entry->glyphMap1.size() + 1;
    if (next > 0xFFFF)
        return false;
    // The map is filled in after the writer accepts the character. A refused glyph thus uses up no
    // code, and leaves no entry pointing at a character the printer does not have.
    if (!m_writer.BitmapCharacter(entry->fontName, entry->fontNumber, std::uint16_t(next),
                                  bits.data(), bits.size(), top, left, width, height))
        return false;
    entry->glyphMap1[glyphKey] = std::uint32_t(next);
    *code = std::uint16_t(next);
    return true;
}

void Varnix_PCLXLRenderer::QueueGlyphText(FontDownloadEntry* entry, std::uint16_t code,
                                          fz_point origin, std::uint32_t fillArgb)
{
    // Set without flushing the pending run, which works because both callers use one colour for a
    // whole run and flush at its end. A caller that changed colour between glyphs would have to
    // flush first.
    SetColors(fillArgb, 0);
    SetRop3(kRopText);
    const std::string font =
        pclxl::PclXlWriter::DownloadedFontName(entry->fontName, entry->fontNumber);
    // Pending codes refer to the old font, so they are sent before the new one is selected.
    if (font != m_fontName) {
        FlushText();
        m_writer.SetFont(entry->fontName, entry->fontNumber, 1.0f);
        m_fontName = font;
    }
    const XlPoint p = ToXl(origin.x, origin.y);
    // A glyph joins the run when it sits on the run's baseline and its
    // advance from the previous glyph fits the one-byte spacing.
    if (!m_text.codes.empty()) {
        // Glyphs at 100, 130 and 155 share a run. One at 500 would need a step of 345, so it
        // starts a new run with its own cursor position, as does a step backwards.
        const int dx = p.x - m_text.xs.back();
        if (p.y != m_text.y || dx < 0 || dx > 255)
            FlushText();
    }
    if (m_text.codes.empty()) {
        m_text.x0 = p.x;
        m_text.y = p.y;
    }
    m_text.codes.push_back(code);
    m_text.xs.push_back(p.x);
}

void Varnix_PCLXLRenderer::FlushText()
{
    if (m_text.codes.empty())
        return;
    // The distances are differences of whole device positions, so rounding errors do not add up
    // along the line. For 100, 130 and 155 the array is 30, 25, 0, and QueueGlyphText has kept
    // them within a byte.
    std::vector<std::uint8_t> spacing(m_text.codes.size(), 0);
    for (std::size_t i = 0; i + 1 < m_text.xs.size(); ++i)
        spacing[i] = std::uint8_t(m_text.xs[i + 1] - m_text.xs[i]);
    m_writer.SetCursor(m_text.x0, m_text.y);
    for (std::size_t i = 0; i < m_text.codes.size(); i += 255) {
        // The one-byte spacing array keeps a Text operator at 255 glyphs; the
        // cursor carries on from where the previous piece left it.
        const std::size_t n = std::min<std::size_t>(255, m_text.codes.size() - i);
        m_writer.Text(m_text.codes.data() + i, n, spacing.data() + i, n);
    }
    // Emptying the run makes a second flush harmless, so methods can flush without asking whether
    // text is pending.
    m_text.codes.clear();
    m_text.xs.clear();
}

void Varnix_PCLXLRenderer::OutputNormalText(RenderDevice* device, const GlyphRun& run,
                                            const RMatrix& matrix, std::uint32_t fillArgb,
                                            int /*textOptions*/, const char* fontName)
{
    if (!run.font || !run.glyphs) {
        Log("draw normal text else......");
        return;
    }
    // Each glyph takes one of three routes: captured pixels when translucent, a filled outline
    // when fonts may not be downloaded, otherwise a downloaded character.
    const RMatrix toDevice = Concat(run.textToDevice, matrix);
    // The font's own library name is the key when the caller gives none or an empty one.
    const std::string key = fontName && *fontName ? fontName : fz_font_name(m_ctx, run.font);
    for (int i = 0; i < run.count; ++i) {
        const TextGlyph& g = run.glyphs[i];
        // The glyph's own position replaces the translation of charMatrix; its scale and slant are
        // kept.
        RMatrix glyphToText = run.charMatrix;
        glyphToText.e = g.x;
        glyphToText.f = g.y;
        const RMatrix glyphMatrix = Concat(glyphToText, toDevice);
        const std::uint8_t alpha = Alpha(fillArgb);
        if (alpha == 0)
            continue;
        // The Text operator is sent here without opacity, so a translucent glyph is taken from the
        // rendered page, where it is already blended. Its box leaves out matrix because
        // CaptureRegion applies that when placing the image.
        if (alpha < 255) {
            FlushText();
            Log("Image 10(Text):");
            fz_rect box;
            if (BoundGlyphShim(m_ctx, run.font, g.glyph,
                               ToFz(Concat(glyphToText, run.textToDevice)), &box))
                CaptureRegion(device, OuterRect(box), 300, matrix);
            continue;
        }
        // Fill type 2 and a stroke colour of 0 make this a plain filled outline, placed by
        // glyphMatrix.
        if (!fontDownload()) {
            FlushText();
            PathPtr outline(OutlineGlyphShim(m_ctx, run.font, g.glyph, fz_identity),
                            PathDrop{m_ctx});
            if (outline)
                OutputPath(device, outline.get(), &glyphMatrix, nullptr, fillArgb, 0, kRopPath,
                           FillOptions{2, 0});
            continue;
        }
        FontDownloadEntry* entry = FontEntry(key);
        // Glyph bitmaps are made at the origin: only the 2x2 part of the
        // matrix shapes them, and the key holds that part.
        RMatrix shape = glyphMatrix;
        shape.e = shape.f = 0;
        const std::uint32_t glyphKey = GlyphKey(g.glyph, shape);
        std::uint16_t code = 0;
        auto known = entry->glyphMap1.find(glyphKey);
        // In "Hello" at one size the codes are 1, 2, 3, 3, 4: the second l finds the first one's
        // entry and downloads nothing.
        if (known != entry->glyphMap1.end()) {
            code = std::uint16_t(known->second);
        } else {
            // Placement comes from the bitmap's offset to the origin. The y axis points down, so a
            // glyph starting 20 rows above the baseline has y = -20 and is passed a top of 20.
            PixmapPtr pix(RenderGlyphShim(m_ctx, run.font, g.glyph, ToFz(shape)),
                          PixmapDrop{m_ctx});
            if (!pix) {
                Log("glyphBitmp is null." + GlyphKeyText(std::uint16_t(g.glyph)));
                continue;
            }
            // A glyph without pixels is left out. Its advance is not lost, since the next glyph
            // brings its own position.
            if (pix->w <= 0 || pix->h <= 0) {
                Log("charBitmp is null.");
                continue;
            }
            if (!pix->samples) {
                Log("charBitmap Buffer is empty.");
                continue;
            }
            // Mask samples: any coverage is ink.
            const std::vector<std::uint8_t> bits =
                PackBits(pix.get(), [](std::uint8_t v) { return v != 0; });
            // Pending text may stay pending: the character is defined before
            // the Text operator that uses it goes out.
            if (!DownloadGlyph(entry, glyphKey, bits, pix->x, -pix->y, pix->w, pix->h, &code))
                continue;
        }
        QueueGlyphText(entry, code, fz_make_point(glyphMatrix.e, glyphMatrix.f), fillArgb);
    }
    // Leaves no text pending between calls, which the colour handling in QueueGlyphText depends
    // on.
    FlushText();
}

void Varnix_PCLXLRenderer::OutputTextPath(RenderDevice* device, const GlyphRun& run,
                                          const RMatrix& matrix, const fz_stroke_state* graphState,
                                          std::uint32_t f, std::uint32_t s, bool clipRequested,
                                          FillOptions fill)
{
    if (clipRequested || m_bNeedClipOver || !run.font || !run.glyphs)
        return;
    std::string key = fz_font_name(m_ctx, run.font);
    // The emboldened bitmap differs from the plain one of the same glyph and matrix. Without a
    // name of its own, OutputNormalText's plain character could be reused for it, or the reverse.
    if (f == s && f != 0)
        key += "-Weight";
    const bool untitled = key.rfind("Untitled", 0) == 0;
    const RMatrix toDevice = Concat(run.textToDevice, matrix);
    for (int i = 0; i < run.count; ++i) {
        const TextGlyph& g = run.glyphs[i];
        PathPtr outline(OutlineGlyphShim(m_ctx, run.font, g.glyph, fz_identity), PathDrop{m_ctx});
        if (!outline)
            continue;
        RMatrix glyphToText = run.charMatrix;
        glyphToText.e = g.x;
        glyphToText.f = g.y;
        const RMatrix glyphMatrix = Concat(glyphToText, toDevice);
        if (f == 0 && s == 0)
            continue;
        // One bitmap character carries one colour, so differing fill and stroke colours need a
        // vector path.
        if (!fontDownload() || f != s) {
            FlushText();
            OutputPath(device, outline.get(), &glyphMatrix, graphState, f, s, kRopPath,
                       FillOptions{fill.fillType, std::uint8_t(fill.flags | 0x10)});
            continue;
        }
        // Filled and stroked in one colour: a bold glyph, drawn black into an
        // 8-bit bitmap at the origin and downloaded as a character.
        FontDownloadEntry* entry = FontEntry(key);
        RMatrix shape = glyphMatrix;
        shape.e = shape.f = 0;
        // For a name starting with Untitled the key is the number of characters so far,
        // 0xFFFF0000, then 0xFFFF0001. It matches no earlier entry, so glyphs are downloaded
        // afresh rather than looked up by index.
        const std::uint32_t glyphKey = untitled
                                           ? std::uint32_t(entry->glyphMap1.size()) | 0xFFFF0000u
                                           : GlyphKey(g.glyph, shape);
        std::uint16_t code = 0;
        auto known = entry->glyphMap1.find(glyphKey);
        if (known != entry->glyphMap1.end()) {
            code = std::uint16_t(known->second);
        } else {
            std::vector<PathPoint> pts;
            PathPtr devicePath(OutlineGlyphShim(m_ctx, run.font, g.glyph, ToFz(shape)),
                               PathDrop{m_ctx});
            // An outline without points, as a blank glyph has, leaves nothing to draw and is
            // skipped.
            if (!devicePath || !Flatten(devicePath.get(), RMatrix{}, &pts) || pts.empty())
                continue;
            // Scaled by toDevice, not glyphMatrix: the line width is not in the glyph's own units,
            // so charMatrix must not enlarge it. Without a stroke state the line is one pixel
            // wide.
            const float lineWidth =
                graphState ? graphState->linewidth * DistanceScale(toDevice) : 1.0f;
            fz_rect b = TransformedBounds(pts);
            // Half the stroke lies outside the outline, and one more pixel leaves room for soft
            // edges: a width of 4 widens the box by 3 on each side.
            b = fz_expand_rect(b, lineWidth / 2 + 1);
            const DeviceRect r = OuterRect(b);
            const fz_irect bbox{r.left, r.top, r.right, r.bottom};
            PixmapPtr pix(DrawOutlineShim(m_ctx, devicePath.get(), bbox, lineWidth),
                          PixmapDrop{m_ctx});
            if (!pix) {
                Log("glyphBitmp is null." + GlyphKeyText(std::uint16_t(g.glyph)));
                continue;
            }
            // The test is the opposite of the one for glyph masks: here the ink is dark on a white
            // ground.
            const std::vector<std::uint8_t> bits =
                PackBits(pix.get(), [](std::uint8_t v) { return v != 255; });
            // Pending text may stay pending: the character is defined before
            // the Text operator that uses it goes out.
            if (!DownloadGlyph(entry, glyphKey, bits, pix->x, -pix->y, pix->w, pix->h, &code))
                continue;
        }
        QueueGlyphText(entry, code, fz_make_point(glyphMatrix.e, glyphMatrix.f), f);
    }
    FlushText();
}

void Varnix_PCLXLRenderer::SendBitmapPlaced(const RenderBitmap& bitmap, const RMatrix& unitToDevice)
{
    // The image's device box: the unit square through the matrix.
    const fz_rect box = fz_transform_rect(fz_make_rect(0, 0, 1, 1), ToFz(unitToDevice));
    const DeviceRect r = OuterRect(box);
    // OuterRect rounds outwards, so an image 0.2 pixels high still gets a row; a box with no
    // extent is dropped.
    if (r.Width() <= 0 || r.Height() <= 0)
        return;
    FlushText();
    const bool colour = colorSpace() == 2 && bitmap.format != RenderBitmap::Format::Gray8;
    const int mode = colour ? 2 : 1;
    // This memory is shared with SetColors; a change not recorded here would make the next brush
    // or pen go out in the wrong colour space.
    if (mode != m_xlColorSpace) {
        m_writer.SetColorSpace(mode);
        m_xlColorSpace = mode;
    }
    // Rows go out top-down in the page's orientation: a matrix with d > 0
    // (unit square y up mapped to device y down flipped) takes them bottom-up.
    const bool flip = unitToDevice.d > 0;
    const int bytesPerPixel = bitmap.Bpp() / 8;
    const int outBpp = colour ? 3 : 1;
    // The rows are packed without padding, 15 bytes for 5 colour pixels, whereas the source rows
    // are stepped by their own stride.
    std::vector<std::uint8_t> rows(std::size_t(bitmap.width) * outBpp * bitmap.height);
    for (int y = 0; y < bitmap.height; ++y) {
        // With a height of 4, a flipped image sends source rows 3, 2, 1, 0.
        const int sy = flip ? bitmap.height - 1 - y : y;
        const std::uint8_t* s = bitmap.pixels.data() + std::size_t(sy) * bitmap.stride;
        std::uint8_t* d = rows.data() + std::size_t(y) * bitmap.width * outBpp;
        for (int x = 0; x < bitmap.width; ++x, s += bytesPerPixel) {
            // Gray samples are copied. Colour pixels lie in memory as blue, green, red and are
            // turned round to RGB, or reduced with the same weights as GrayOf.
            if (bytesPerPixel == 1) {
                *d++ = s[0];
            } else if (colour) {
                *d++ = s[2];
                *d++ = s[1];
                *d++ = s[0];
            } else {
                *d++ = std::uint8_t((s[2] * 30 + s[1] * 59 + s[0] * 11) / 100);
            }
        }
    }
    SetRop3(kRopImage);
    m_writer.SetCursor(r.left, r.top);
    // The source size and the size on the page are given separately, so enlarging is left to the
    // printer.
    m_writer.Image(rows.data(), bitmap.width, bitmap.height, bitmap.width * outBpp, r.Width(),
                   r.Height());
}

bool Varnix_PCLXLRenderer::CaptureRegion(RenderDevice* device, const DeviceRect& rect, int dpi,
                                         const RMatrix& matrix)
{
    RenderBitmap captured;
    if (!device || !device->ReadPixels(rect, &captured))
        return false;
    // Below the device resolution the capture is thinned by whole steps.
    const int step = dpi > 0 && dpi < resolutionX() ? std::max(1, resolutionX() / dpi) : 1;
    RenderBitmap out = captured;
    // At 600 dpi with 300 asked for, step is 2 and a capture 101 pixels wide becomes 51. Rounding
    // up keeps the last column, read from x = 100, which is still inside. The copy takes the
    // capture to have three bytes per pixel.
    if (step > 1) {
        out.width = (captured.width + step - 1) / step;
        out.height = (captured.height + step - 1) / step;
        out.stride = out.width * 3;
        out.pixels.assign(std::size_t(out.stride) * out.height, 0);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
                for (int c = 0; c < 3; ++c)
                    out.pixels[std::size_t(y) * out.stride + x * 3 + c] =
                        captured.pixels[std::size_t(y * step) * captured.stride +
                                        std::size_t(x * step) * 3 + c];
    }
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    // Unit square (y up) onto the captured box, y down on the device.
    const RMatrix unit{float(captured.width),   0,           0,
                       -float(captured.height), float(left), float(top + captured.height)};
    // The box uses the size before thinning, so fewer pixels still cover the same area. The
    // negative height in unit keeps the rows top-down unless a later matrix mirrors them.
    SendBitmapPlaced(out, Concat(Concat(unit, matrix), GetMatrix()));
    return true;
}

void Varnix_PCLXLRenderer::DrawBitmap(RenderDevice*, const std::shared_ptr<RenderBitmap>& bitmap,
                                      const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                                      const RMatrix& rendererMatrix, int)
{
    if (!bitmap || bitmap->width <= 0 || bitmap->height <= 0)
        return;
    // The matrices apply from left to right: the image's unit square to object space, then to the
    // device, then through the renderer's two.
    SendBitmapPlaced(
        *bitmap, Concat(Concat(Concat(imageMatrix, objectToDevice), rendererMatrix), GetMatrix()));
}

void Varnix_PCLXLRenderer::BeginDocument()
{
    // The data source lies inside the session, so EndDocument closes the two in reverse order.
    m_writer.BeginSession(resolutionX());
    m_writer.OpenDataSource();
}

void Varnix_PCLXLRenderer::StartPage()
{
    // Portrait (0), A4 (2). Every remembered attribute is forgotten: a page
    // starts with the printer's defaults.
    m_writer.BeginPage(2, 0);
    // These values force the first use of each attribute to be sent. The old brush and pen colours
    // may stay, since they count only while their flags are set. Clearing the font name brings a
    // new SetFont, but the download table is not touched here.
    m_xlColorSpace = 0;
    m_fillMode = -1;
    m_clipMode = -2;
    m_clipSet = false;
    m_rop = -1;
    m_brushSet = m_penSet = false;
    m_solidLine = false;
    m_fontName.clear();
}

void Varnix_PCLXLRenderer::EndPage()
{
    // Pending text belongs to this page and must reach the stream before the page is ended.
    FlushText();
    m_writer.EndPage();
}

void Varnix_PCLXLRenderer::EndDocument()
{
    m_writer.CloseDataSource();
    m_writer.EndSession();
}

} // namespace gdirender
