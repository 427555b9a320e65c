/*
 * Builds a tag plane for a page, one byte a pixel, that tells which kind of object was drawn
 * there. Work runs on two tracks. During a drawing call the object's rectangle is mapped, clipped
 * and compared with earlier records in m_records, which settles its class. The pixel work is
 * packed with copies of its inputs into a step for Defer; steps run in call order once DrawPlane
 * has made the plane, and there m_clips and m_tagClips repeat the clip history that m_clipBoxes
 * holds for the first track. Both tracks must see clips and restores in the same order.
 */
#include "print/gdifilter/render/markrenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "print/gdifilter/render/pathpoints.h"
#include "print/gdifilter/render/renderdevice.h"
#include "print/gdifilter/render/statusroute.h"

namespace gdirender {

namespace {

// Rectangles are half open, so touching edges do not count: 0 to 10 and 10 to 20 give 10 < 10,
// which is false. An empty rectangle intersects nothing for the same reason.
bool Intersects(const MarkRecord& m, const DeviceRect& r)
{
    return std::max(m.left, r.left) < std::min(m.right, r.right) &&
           std::max(m.top, r.top) < std::min(m.bottom, r.bottom);
}

// Cuts towards zero, so 12.9 becomes 12 and -0.5 becomes 0. Values beyond a thousand million are
// held at that bound, because converting a float that does not fit an int is undefined; the
// difference of two results, at most 2000000000, still fits an int.
int TruncInt(float v)
{
    // Written as a negated comparison so that NaN, which fails any comparison, ends up here as
    // well.
    if (!(v > -1e9f))
        return -1000000000;
    if (v > 1e9f)
        return 1000000000;
    return int(v);
}

// Rectangles that do not meet give a result with right below left or bottom below top. Callers
// have to test for that, or clamp the size to 0, before they use it.
DeviceRect Inter(const DeviceRect& a, const DeviceRect& b)
{
    return DeviceRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
}

// The tag device: a gray draw device over the plane, anti-aliasing off so
// that every pixel it touches takes the tag value exactly. The context's
// anti-aliasing levels are put back at once (the draw device keeps its own).
bool NewTagDeviceShim(fz_context* ctx, unsigned char* plane, int w, int h, fz_pixmap** pix,
                      fz_device** dev)
{
    // Read before anything can throw, so that the old levels can be restored on both the good and
    // the failing path. If making the device fails after the pixmap was made, *pix stays set and
    // the caller has to drop it.
    const int graphics = fz_graphics_aa_level(ctx), text = fz_text_aa_level(ctx);
    bool ok = true;
    fz_try(ctx) {
        *pix = fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), w, h, nullptr, 0, w, plane);
        fz_set_graphics_aa_level(ctx, 0);
        fz_set_text_aa_level(ctx, 0);
        *dev = fz_new_draw_device(ctx, fz_identity, *pix);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_set_graphics_aa_level(ctx, graphics);
    fz_set_text_aa_level(ctx, text);
    return ok;
}

void DropTagDeviceShim(fz_context* ctx, fz_pixmap* pix, fz_device* dev)
{
    // Closing can throw, so it is tried first and the drops follow in fz_always. dev may be null
    // when the device could not be made. The plane's memory has to outlive this call, since the
    // pixmap only borrows it.
    fz_try(ctx) {
        if (dev)
            fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        // Nothing to keep: the plane goes with the renderer.
    }
}

// Selects the library call that TagPathShim makes. The stroke state is read for Stroke and
// ClipStroke, the even-odd flag for Fill and ClipFill, and Pop uses neither path, matrix nor gray.
enum class TagOp
{
    Fill,
    Stroke,
    ClipFill,
    ClipStroke,
    Pop,
};

// Returns false when the library throws. Callers count a clip in m_tagClips only after true, so
// that later pops match the clips the device really took.
bool TagPathShim(fz_context* ctx, fz_device* dev, TagOp op, const fz_path* path, fz_matrix m,
                 const fz_stroke_state* stroke, bool evenOdd, float gray)
{
    fz_try(ctx) {
        switch (op) {
        case TagOp::Fill:
            fz_fill_path(ctx, dev, path, evenOdd, m, fz_device_gray(ctx), &gray, 1,
                         fz_default_color_params);
            break;
        case TagOp::Stroke:
            fz_stroke_path(ctx, dev, path, stroke, m, fz_device_gray(ctx), &gray, 1,
                           fz_default_color_params);
            break;
        case TagOp::ClipFill:
            fz_clip_path(ctx, dev, path, evenOdd, m, fz_infinite_rect);
            break;
        case TagOp::ClipStroke:
            fz_clip_stroke_path(ctx, dev, path, stroke, m, fz_infinite_rect);
            break;
        case TagOp::Pop:
            fz_pop_clip(ctx, dev);
            break;
        }
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

// The caller owns the returned path and has to drop it; null means a library error.
fz_path* RectPathShim(fz_context* ctx, const DeviceRect& r)
{
    fz_path* path = nullptr;
    fz_var(path);
    fz_try(ctx) {
        path = fz_new_path(ctx);
        fz_rectto(ctx, path, float(r.left), float(r.top), float(r.right), float(r.bottom));
    }
    fz_catch(ctx) {
        fz_drop_path(ctx, path);
        path = nullptr;
    }
    return path;
}

// Places each glyph with the four scale and skew values of charMatrix and the glyph's own x and y;
// the translation part of charMatrix is not used. ctm then takes the whole text to the device, so
// it must not be multiplied into the glyph matrices as well.
bool TagTextShim(fz_context* ctx, fz_device* dev, const GlyphRun& run, fz_matrix ctm, float gray)
{
    fz_text* text = nullptr;
    fz_var(text);
    bool ok = true;
    fz_try(ctx) {
        text = fz_new_text(ctx);
        for (int i = 0; i < run.count; ++i) {
            fz_matrix trm = fz_make_matrix(run.charMatrix.a, run.charMatrix.b, run.charMatrix.c,
                                           run.charMatrix.d, run.glyphs[i].x, run.glyphs[i].y);
            fz_show_glyph(ctx, text, run.font, trm, run.glyphs[i].glyph, 0, 0, 0, FZ_BIDI_NEUTRAL,
                          FZ_LANG_UNSET);
        }
        fz_fill_text(ctx, dev, text, ctm, fz_device_gray(ctx), &gray, 1, fz_default_color_params);
    }
    fz_always(ctx) {
        fz_drop_text(ctx, text);
    }
    fz_catch(ctx) {
        ok = false;
    }
    return ok;
}

// Draws the path, stroked if a stroke state is given and filled otherwise, in white into the
// caller's buffer. With anti-aliasing off a sample ends as 255 where the path covers it and keeps
// its old value elsewhere, so the buffer has to come in zeroed, with one byte for each pixel of a
// non-empty box.
bool CoverageShim(fz_context* ctx, const fz_path* path, fz_matrix m, const fz_stroke_state* stroke,
                  bool evenOdd, const DeviceRect& box, unsigned char* samples)
{
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    fz_var(pix);
    fz_var(dev);
    const int graphics = fz_graphics_aa_level(ctx);
    bool ok = true;
    fz_try(ctx) {
        pix = fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), box.Width(), box.Height(), nullptr,
                                      0, box.Width(), samples);
        // The pixmap's origin is moved to the box, so that a path in page coordinates lands in the
        // small buffer. This comes before the device is made, because a draw device takes its
        // limits from the pixmap at that moment.
        pix->x = box.left;
        pix->y = box.top;
        fz_set_graphics_aa_level(ctx, 0);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_set_graphics_aa_level(ctx, graphics);
        const float white = 1;
        if (stroke)
            fz_stroke_path(ctx, dev, path, stroke, m, fz_device_gray(ctx), &white, 1,
                           fz_default_color_params);
        else
            fz_fill_path(ctx, dev, path, evenOdd, m, fz_device_gray(ctx), &white, 1,
                         fz_default_color_params);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx) {
        // Repeated here for the case that making the device threw while the level was 0; a second
        // restore does no harm.
        fz_set_graphics_aa_level(ctx, graphics);
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) {
        ok = false;
    }
    return ok;
}

// Nearest-sample transform of bitmap through m (unit square, first row at
// y = 1) onto the device pixels of rect. One byte a pixel out: the sample of
// 8-bit sources, the alpha of ARGB sources, the first byte otherwise; pixels
// outside the image get `outside`.
std::vector<std::uint8_t> Resample(const RenderBitmap& bitmap, const RMatrix& m,
                                   const DeviceRect& rect, std::uint8_t outside)
{
    // The sizes are converted to unsigned, so rect must not have a negative width or height;
    // callers reject such rectangles first.
    std::vector<std::uint8_t> out(std::size_t(rect.Width()) * std::size_t(rect.Height()), outside);
    const fz_matrix inv = fz_invert_matrix(ToFz(m));
    const int bpp = bitmap.Bpp() / 8;
    const int channel = bitmap.format == RenderBitmap::Format::Argb32 ? 3 : 0;
    for (int y = 0; y < rect.Height(); ++y)
        for (int x = 0; x < rect.Width(); ++x) {
            const fz_point u =
                fz_transform_point_xy(float(rect.left + x) + 0.5f, float(rect.top + y) + 0.5f, inv);
            // The y test is the mirror of the x test because rows are counted from the top: u.y =
            // 1 belongs to row 0 and u.y = 0 would be one row too far. With 10 rows, u.y = 0.05
            // gives int(9.5), row 9.
            if (u.x < 0 || u.x >= 1 || u.y <= 0 || u.y > 1)
                continue;
            // The min guards against float rounding that would push a sample just below the edge
            // to one past the last column.
            const int sx = std::min(bitmap.width - 1, int(u.x * float(bitmap.width)));
            const int sy = std::min(bitmap.height - 1, int((1 - u.y) * float(bitmap.height)));
            out[std::size_t(y) * rect.Width() + x] =
                bitmap.pixels[std::size_t(sy) * bitmap.stride + std::size_t(sx) * bpp + channel];
        }
    return out;
}

// A copy of path for a drawing step: a step may outlive the page's recorded
// paths (packed into the layers' memory). Null on a library error.
fz_path* KeepPathShim(fz_context* ctx, const fz_path* path)
{
    // The caller owns the copy. Trimming gives back the spare room of the path's arrays, which
    // counts because many copies can wait in the queue at once.
    fz_path* copy = nullptr;
    fz_var(copy);
    fz_try(ctx) {
        copy = fz_new_path(ctx);
        AppendPathTo(ctx, copy, path);
        fz_trim_path(ctx, copy);
    }
    fz_catch(ctx) {
        fz_drop_path(ctx, copy);
        copy = nullptr;
    }
    return copy;
}

// A stroke state the worker owns by value (at most 32 dash entries, as the
// state's own array holds; longer dashes come out solid in the tag plane).
struct StrokeCopy
{
    // Held by value and without references, so copying or moving the step that contains it needs
    // no library call and nothing has to be released.
    fz_stroke_state state{};
    bool present = false;
    explicit StrokeCopy(const fz_stroke_state* s)
    {
        if (!s)
            return;
        present = true;
        state = *s;
        state.refs = 0; // never kept or dropped by the library
        if (state.dash_len > 32)
            state.dash_len = 0;
    }
    // Points into this very object, so it has to be asked for when the step runs; a pointer taken
    // before the object was moved into the step would be stale.
    const fz_stroke_state* get() const { return present ? &state : nullptr; }
};

} // namespace

// ---- record index ----------------------------------------------------------

MarkRecordIndex::MarkRecordIndex(int pageWidth, int pageHeight)
    : m_cols(std::max(1, (pageWidth + kCell - 1) / kCell)),
      m_rows(std::max(1, (pageHeight + kCell - 1) / kCell)),
      m_cells(std::size_t(m_cols) * std::size_t(m_rows)), m_cellTop(m_cells.size(), INT_MIN)
{
}

// Gives the range of cells, both ends included, that r touches. Right and bottom are exclusive
// edges, hence the - 1; r must not be empty, or the range could run backwards.
void MarkRecordIndex::Cells(const DeviceRect& r, int* x0, int* y0, int* x1, int* y1) const
{
    // Clamping keeps overlap: two intersecting rectangles share a cell even
    // when they lie partly off the page.
    auto cell = [](int v, int n) { return std::clamp(v < 0 ? -1 : v / kCell, 0, n - 1); };
    *x0 = cell(r.left, m_cols);
    *y0 = cell(r.top, m_rows);
    *x1 = cell(r.right - 1, m_cols);
    *y1 = cell(r.bottom - 1, m_rows);
}

void MarkRecordIndex::Append(const MarkRecord& record)
{
    // Stored even when it is empty, so a record's position in the list tells its age; an empty one
    // is simply entered in no cell.
    m_records.push_back(record);
    if (record.right <= record.left || record.bottom <= record.top)
        return; // intersects nothing
    int x0, y0, x1, y1;
    Cells(DeviceRect{record.left, record.top, record.right, record.bottom}, &x0, &y0, &x1, &y1);
    const auto index = std::uint32_t(m_records.size() - 1);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Indices are appended in rising order, so each cell's list runs from oldest to
            // newest. NewestAbove relies on this, and on m_cellTop being the highest class in the
            // cell, to stop early.
            const std::size_t c = std::size_t(y) * m_cols + x;
            m_cells[c].push_back(index);
            m_cellTop[c] = std::max(m_cellTop[c], record.objectClass);
        }
}

// Returns the class of the newest record that overlaps r and has a class greater than above, or
// -1. Newest wins over highest: with an older record of class 2 and a newer one of class 1, both
// overlapping, above = 0 gives 1 and above = 1 gives 2.
int MarkRecordIndex::NewestAbove(const DeviceRect& r, int above) const
{
    if (r.right <= r.left || r.bottom <= r.top || m_records.empty())
        return -1;
    int x0, y0, x1, y1;
    Cells(r, &x0, &y0, &x1, &y1);
    long best = -1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            if (m_cellTop[std::size_t(y) * m_cols + x] <= above)
                continue; // no record of the cell has a class above
            const std::vector<std::uint32_t>& cell = m_cells[std::size_t(y) * m_cols + x];
            // Walks back from the newest entry and stops at the first match, or as soon as the
            // indices are no newer than the best hit from another cell. A record listed in several
            // cells is therefore not tested again once it is the best.
            for (auto it = cell.rbegin(); it != cell.rend() && long(*it) > best; ++it) {
                const MarkRecord& m = m_records[*it];
                if (m.objectClass > above && Intersects(m, r)) {
                    best = long(*it);
                    break;
                }
            }
        }
    return best < 0 ? -1 : m_records[std::size_t(best)].objectClass;
}

// ---- renderer --------------------------------------------------------------

Varnix_MarkObjectRenderer::Varnix_MarkObjectRenderer(fz_context* ctx, int platform, int renderWidth,
                                                     int renderHeight, const char* name,
                                                     int colorSpace, int resolutionX,
                                                     int resolutionY, LogFn log)
    : Varnix_GDIRenderer(NoPlane{}, ctx, platform, renderWidth, renderHeight, name, colorSpace,
                         resolutionX, resolutionY, std::move(log)),
      m_page{0, 0, renderWidth, renderHeight}, m_records(renderWidth, renderHeight)
{
    // The product of width and height has to fit a size_t, as it is the allocation size later on;
    // the division tests this without overflowing. The plane itself is not allocated here. When
    // the flag is false, clips, text and paths are ignored, while image calls still keep their
    // records.
    m_planeOk = ctx && renderWidth > 0 && renderHeight > 0 &&
                std::size_t(renderWidth) <= SIZE_MAX / std::size_t(renderHeight);
    if (!m_planeOk)
        Log("Varnix_MarkObjectRenderer(): Create Bitmap Failure.");
}

// A step is called once, with draw saying whether to paint or merely to release what it holds, so
// each step that keeps a path or a font has to drop it in both cases. bytes is the step's share of
// the memory limit: passing kHeldBytes draws the plane early, and from then on steps run straight
// away.
void Varnix_MarkObjectRenderer::Defer(Step step, std::size_t bytes)
{
    if (m_planeUnwanted) {
        step(m_ctx, false); // lets go of what it holds
        return;
    }
    if (m_planeMade) {
        step(m_ctx, true);
        return;
    }
    m_steps.push_back(std::move(step));
    m_heldBytes += bytes;
    if (m_heldBytes > kHeldBytes)
        DrawPlane();
}

void Varnix_MarkObjectRenderer::DrawPlane()
{
    if (!m_planeMade) {
        // Set before the attempt, so a failed allocation is not tried again. Steps still run after
        // a failure and test m_tags or m_pTagDevice themselves.
        m_planeMade = true;
        // One allocation, blank (all zero stored) from the start.
        if (m_planeOk)
            m_tags.reset(static_cast<std::uint8_t*>(
                std::calloc(std::size_t(renderWidth()) * std::size_t(renderHeight()), 1)));
        if (!m_tags || !NewTagDeviceShim(m_ctx, m_tags.get(), renderWidth(), renderHeight(),
                                         &m_tagPixmap, &m_pTagDevice)) {
            Log("Varnix_MarkObjectRenderer(): Create Bitmap Failure.");
            // The pixmap may exist even so and is left for the destructor. If the bytes were
            // allocated, WritePlane can still mark images; only drawing through the device is
            // skipped.
            m_pTagDevice = nullptr;
        }
    }
    // A step may queue nothing further; run them in order, then let them go.
    std::vector<Step> steps;
    // Taken out of the member first, so that the queue is already empty while its steps run and
    // none of them can be released a second time by the destructor.
    steps.swap(m_steps);
    m_heldBytes = 0;
    for (Step& step : steps) {
        try {
            step(m_ctx, true);
        } catch (...) {
            // A step that fails leaves the plane as it was; the page goes on.
        }
    }
}

// Reading is what forces the waiting steps to run, hence the cast in a const method. A pixel off
// the page, or any pixel without a plane, reads as 255, the same as a blank one (255 - 0).
int Varnix_MarkObjectRenderer::TagAt(int x, int y) const
{
    const_cast<Varnix_MarkObjectRenderer*>(this)->DrawPlane();
    if (!m_tags || x < 0 || y < 0 || x >= renderWidth() || y >= renderHeight())
        return 255;
    return 255 - m_tags[std::size_t(y) * std::size_t(renderWidth()) + std::size_t(x)];
}

// Returns the tags as callers know them, turned back from the stored form: a stored 253 comes out
// as 2 and a blank 0 as 255. The result is empty if there is no plane.
std::vector<std::uint8_t> Varnix_MarkObjectRenderer::TagPlane() const
{
    const_cast<Varnix_MarkObjectRenderer*>(this)->DrawPlane();
    std::vector<std::uint8_t> out;
    if (!m_tags)
        return out;
    out.resize(std::size_t(renderWidth()) * std::size_t(renderHeight()));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint8_t(255 - m_tags[i]);
    return out;
}

Varnix_MarkObjectRenderer::~Varnix_MarkObjectRenderer()
{
    // Steps never run only let go of the paths and fonts they hold.
    for (Step& step : m_steps) {
        try {
            step(m_ctx, false);
        } catch (...) {
        }
    }
    m_steps.clear();
    // Clips still open are popped first so that the device closes with a balanced stack. All this
    // happens in the destructor's body, while m_tags still exists, because the device and pixmap
    // work on that memory.
    if (m_ctx) {
        while (m_tagClips > 0 && m_pTagDevice) {
            TagPathShim(m_ctx, m_pTagDevice, TagOp::Pop, nullptr, fz_identity, nullptr, false, 0);
            --m_tagClips;
        }
        DropTagDeviceShim(m_ctx, m_tagPixmap, m_pTagDevice);
    }
}

// In colour space 2 the classes 0 to 5 give the tags 2, 1, 0, 1, 0, 1; otherwise class 1 gives 1
// and the rest 0. A class outside the table also gives 0.
int Varnix_MarkObjectRenderer::TagOf(int g) const
{
    static const int kColour[6] = {2, 1, 0, 1, 0, 1};
    static const int kGray[6] = {0, 1, 0, 0, 0, 0};
    if (g < 0 || g > 5)
        return 0;
    return colorSpace() == 2 ? kColour[g] : kGray[g];
}

// The reference points into m_clipBoxes or m_page, so it is good only until the next clip is
// pushed or the state is restored.
const DeviceRect& Varnix_MarkObjectRenderer::TagClipBox() const
{
    return m_clipBoxes.empty() ? m_page : m_clipBoxes.back();
}

// Takes the unit square through the image, second and third matrices and then GetMatrix(), and
// cuts the bounding box to the clip box of the moment. The offsets tell how far the cut moved the
// corner: a left edge at -5 cut to 0 gives 5. An image wholly outside the clip gives a rectangle
// of zero or negative size, which MarkRecordsFor rejects.
DeviceRect Varnix_MarkObjectRenderer::MapImageRect(const RMatrix& image, const RMatrix& second,
                                                   const RMatrix& third, int* offsetX,
                                                   int* offsetY) const
{
    const RMatrix m = Concat(Concat(Concat(image, second), third), GetMatrix());
    const fz_rect b = fz_transform_rect(fz_unit_rect, ToFz(m));
    const DeviceRect raw{TruncInt(b.x0), TruncInt(b.y0), TruncInt(b.x1), TruncInt(b.y1)};
    const DeviceRect r = Inter(raw, TagClipBox());
    if (offsetX)
        *offsetX = r.left - raw.left;
    if (offsetY)
        *offsetY = r.top - raw.top;
    return r;
}

bool Varnix_MarkObjectRenderer::MarkRecordsFor(int objectClass, const DeviceRect& rect, int srcX,
                                               int srcY, int srcWidth, int srcHeight,
                                               DeviceRect* marked, int* g)
{
    // A source size of 0 means no limit. Otherwise the rectangle is shortened to what the source
    // can fill: 100 wide with srcWidth 80 and srcX 10 leaves 70, so later reads stay inside the
    // source row.
    int w = rect.right - rect.left, h = rect.bottom - rect.top;
    if (srcWidth != 0)
        w = std::min(w, srcWidth - srcX);
    if (srcHeight != 0)
        h = std::min(h, srcHeight - srcY);
    if (w < 1 || h < 1) {
        Log("SetAlphaImageToGDIMask2: width <=0 || height <=0.");
        return false;
    }
    *marked = DeviceRect{rect.left, rect.top, rect.left + w, rect.top + h};
    // An object takes over the class of the newest overlapping record above its own. Class 1 drawn
    // over a region recorded as 2 becomes 2, and is recorded as 2 so that the next object there
    // sees it too. The search comes before Append, so that an object is not compared with itself.
    // Classes other than 1 and 2 leave no record here.
    const int raised = m_records.NewestAbove(*marked, objectClass);
    *g = raised >= 0 ? raised : objectClass;
    if (objectClass == 1 || objectClass == 2)
        m_records.Append(MarkRecord{marked->left, marked->top, marked->right, marked->bottom, *g});
    return true;
}

// Marks rect with the tag of its class, or pixel by pixel when source bytes are given. The record
// is made at once even if there is no usable plane, since later objects take their class from it;
// the writing is left to a step.
void Varnix_MarkObjectRenderer::SetAlphaImageToGDIMask2(int objectClass, std::uint8_t key,
                                                        const DeviceRect& rect,
                                                        const std::uint8_t* data, int srcX,
                                                        int srcY, int srcWidth, int srcHeight,
                                                        int srcPitch)
{
    const bool haveData = data && srcWidth > 0 && srcHeight > 0 && srcPitch > 0;
    // Pixel size is worked out from the pitch: 400 bytes for 100 pixels give 4, and then the
    // fourth byte is read as alpha.
    const int bpp = haveData ? std::max(1, srcPitch / srcWidth) : 1;
    DeviceRect marked;
    int g = 0;
    if (!MarkRecordsFor(objectClass, rect, srcX, srcY, srcWidth, srcHeight, &marked, &g))
        return;
    if (!m_planeOk)
        return;
    const int w = marked.Width(), h = marked.Height();
    // Stored inverted: 255 - tag.
    const std::uint8_t t = std::uint8_t(255 - TagOf(g));
    // The source byte of each pixel (alpha of 4-byte pixels, else the first).
    std::vector<std::uint8_t> src;
    // The bytes are copied now, already reduced to one a pixel, because the step may run long
    // after the caller's buffer is gone.
    if (haveData) {
        src.resize(std::size_t(w) * std::size_t(h));
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const std::uint8_t* p = data + std::size_t(srcY + i) * std::size_t(srcPitch) +
                                        std::size_t(srcX + j) * bpp;
                src[std::size_t(i) * w + j] = bpp == 4 ? p[3] : p[0];
            }
    }
    // Read before src is moved into the step; afterwards the size would no longer be there to pass
    // to Defer.
    const std::size_t bytes = src.size();
    Defer(
        [this, t, g, key, marked, w, h, src = std::move(src)](fz_context*, bool draw) {
            if (draw && m_tags)
                WritePlane(t, g, key, marked, w, h, src.empty() ? nullptr : src.data());
        },
        bytes);
}

// Writes straight into the plane, past the tag device, so the device's clip has no effect here and
// the mask in m_clips is applied by hand. Without src the tag goes to each pixel the mask lets
// through; with src the class g decides what a source byte does.
void Varnix_MarkObjectRenderer::WritePlane(std::uint8_t t, int g, std::uint8_t key,
                                           const DeviceRect& marked, int w, int h,
                                           const std::uint8_t* src)
{
    constexpr std::uint8_t kBlank = 0;
    // The clip mask, aligned with the marked rectangle's top-left corner.
    const TagClip* clip =
        m_clips.empty() || m_clips.back().mask.empty() ? nullptr : &m_clips.back();
    // Kept from before the cut below: rows in src stay as long as the marked rectangle is wide,
    // even when the mask makes the loop narrower.
    const int srcWidth = w;
    if (clip) {
        w = std::min(w, clip->box.Width());
        h = std::min(h, clip->box.Height());
    }
    const int pw = renderWidth(), ph = renderHeight();
    for (int i = 0; i < h; ++i) {
        const int y = marked.top + i;
        // The rectangle may reach over the page's edge, so rows and columns outside the plane are
        // skipped one by one.
        if (y < 0 || y >= ph)
            continue;
        std::uint8_t* row = m_tags.get() + std::size_t(y) * std::size_t(pw);
        for (int j = 0; j < w; ++j) {
            const int x = marked.left + j;
            if (x < 0 || x >= pw)
                continue;
            if (clip && clip->mask[std::size_t(i) * clip->box.Width() + j] == 0)
                continue;
            if (!src) {
                row[x] = t;
                continue;
            }
            const std::uint8_t v = src[std::size_t(i) * srcWidth + j];
            switch (g) {
            case 0:
            case 1:
                // Classes 0 and 1 also erase: a source byte of 255 puts the pixel back to blank,
                // where classes 3 to 5 leave a pixel alone if its byte does not match.
                row[x] = v == 255 ? kBlank : t;
                break;
            case 2:
                row[x] = t;
                break;
            case 3:
            case 4:
                if (v != 0)
                    row[x] = t;
                break;
            case 5:
                if (v == key)
                    row[x] = t;
                break;
            default:
                break;
            }
        }
    }
}

bool Varnix_MarkObjectRenderer::CaptureRegion(RenderDevice*, const DeviceRect& rect, int,
                                              const RMatrix& matrix)
{
    // Maps the unit square onto rect with its top row at y = 1. For left 10, top 20, right 110,
    // bottom 70 the values are 100, -50, 10 and 70, and the point (0, 1) goes to (10, 70 - 50) =
    // (10, 20).
    const RMatrix image{float(rect.Width()), 0, 0, float(rect.top - rect.bottom), float(rect.left),
                        float(rect.bottom)};
    // The whole rectangle is marked as class 2 without looking at samples. The method returns true
    // even when the clip leaves nothing to mark.
    SetAlphaImageToGDIMask2(2, 0, MapImageRect(image, RMatrix{}, matrix, nullptr, nullptr), nullptr,
                            0, 0, 0, 0, 0);
    return true;
}

void Varnix_MarkObjectRenderer::CaptureTextRegion(RenderDevice*, int, const DeviceRect& rect,
                                                  const RMatrix& matrix)
{
    const RMatrix image{float(rect.Width()), 0, 0, float(rect.top - rect.bottom), float(rect.left),
                        float(rect.bottom)};
    // Class 0 leaves no record, so captured text does not change the class of what is drawn after
    // it, though it takes on a higher class already recorded below it.
    SetAlphaImageToGDIMask2(0, 0, MapImageRect(image, RMatrix{}, matrix, nullptr, nullptr), nullptr,
                            0, 0, 0, 0, 0);
}

void Varnix_MarkObjectRenderer::MarkImageRect(const DeviceRect& rect, const RMatrix& matrix,
                                              bool grayPalette)
{
    const RMatrix image{float(rect.Width()), 0, 0, float(rect.top - rect.bottom), float(rect.left),
                        float(rect.bottom)};
    // Class 1 stands for a gray palette and is used in colour space 2 only; otherwise the
    // rectangle counts as class 2, whose tag is 0 in both tables.
    SetAlphaImageToGDIMask2(colorSpace() == 2 && grayPalette ? 1 : 2, 0,
                            MapImageRect(image, RMatrix{}, matrix, nullptr, nullptr), nullptr, 0, 0,
                            0, 0, 0);
}

void Varnix_MarkObjectRenderer::DrawTextBitmap(RenderDevice*, const std::shared_ptr<RenderBitmap>&,
                                               const RMatrix& imageMatrix,
                                               const RMatrix& objectToDevice,
                                               const RMatrix& rendererMatrix)
{
    // Marks the full mapped rectangle of the bitmap, not the shapes of the glyphs in it.
    SetAlphaImageToGDIMask2(
        0, 0, MapImageRect(imageMatrix, objectToDevice, rendererMatrix, nullptr, nullptr), nullptr,
        0, 0, 0, 0, 0);
}

void Varnix_MarkObjectRenderer::DrawBitmap(RenderDevice* device,
                                           const std::shared_ptr<RenderBitmap>& bitmap,
                                           const RMatrix& imageMatrix,
                                           const RMatrix& objectToDevice,
                                           const RMatrix& rendererMatrix, int)
{
    if (!bitmap)
        return;
    int ox = 0, oy = 0;
    const DeviceRect rect = MapImageRect(imageMatrix, objectToDevice, rendererMatrix, &ox, &oy);
    // Outside colour space 2 the samples make no difference, so the bitmap is not loaded at all
    // and its rectangle is marked as class 2. A bitmap that fails to load is treated alike.
    if (colorSpace() != 2) {
        SetAlphaImageToGDIMask2(2, 0, rect, nullptr, 0, 0, 0, 0, 0);
        return;
    }
    // Samples that wait for a decoder are needed now.
    if (!bitmap->Load()) {
        SetAlphaImageToGDIMask2(2, 0, rect, nullptr, 0, 0, 0, 0, 0);
        return;
    }
    // The result packs two values: flag bits in the upper half and a colour in the lower half,
    // which is passed on as argb. Bit 2 is tested before bit 4, and both before bit 1, so a bitmap
    // with several bits set takes the first matching branch.
    const std::uint64_t content = AnalyseContent(this, bitmap.get());
    const std::uint32_t flags = std::uint32_t(content >> 32);
    if (flags & 2) {
        Draw1BitImageMask(device, std::uint32_t(content), 0, bitmap, imageMatrix, objectToDevice,
                          rendererMatrix);
        return;
    }
    if (flags & 4) {
        // Transparent parts are not marked: class 4 writes where alpha is
        // not 0, read from the image resampled onto the mapped rectangle.
        if (rect.Width() <= 0 || rect.Height() <= 0)
            return;
        // Has to be the same product, in the same order, as in MapImageRect; otherwise the samples
        // would not line up with rect.
        const RMatrix m =
            Concat(Concat(Concat(imageMatrix, objectToDevice), rendererMatrix), GetMatrix());
        MarkResampled(4, 0, rect, bitmap, m, 0);
        return;
    }
    const int cls = (flags & 1) || bitmap->Bpp() <= 8 ? 1 : 2;
    SetAlphaImageToGDIMask2(cls, 0, rect, nullptr, 0, 0, 0, 0, 0);
}

void Varnix_MarkObjectRenderer::DrawBitmapQuarterScale(RenderDevice* device,
                                                       const std::shared_ptr<RenderBitmap>& bitmap,
                                                       const RMatrix& imageMatrix,
                                                       const RMatrix& objectToDevice,
                                                       const RMatrix& rendererMatrix)
{
    // The scale makes no difference to the tags: DrawBitmap covers the same device rectangle and
    // does not use its last argument.
    DrawBitmap(device, bitmap, imageMatrix, objectToDevice, rendererMatrix, 600);
}

void Varnix_MarkObjectRenderer::DrawImage(RenderDevice* device,
                                          const std::shared_ptr<RenderBitmap>& bitmap,
                                          const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                                          const RMatrix& rendererMatrix)
{
    DrawBitmap(device, bitmap, imageMatrix, objectToDevice, rendererMatrix, 600);
}

// Settles the class now and leaves the sampling to the step, which shares ownership of the bitmap
// until then. The rectangle's own size is passed as the source size, so marked equals rect; this
// is why samples taken over rect can be read with the width of marked.
void Varnix_MarkObjectRenderer::MarkResampled(int objectClass, std::uint8_t key,
                                              const DeviceRect& rect,
                                              const std::shared_ptr<RenderBitmap>& bitmap,
                                              const RMatrix& m, std::uint8_t outside)
{
    DeviceRect marked;
    int g = 0;
    if (!MarkRecordsFor(objectClass, rect, 0, 0, rect.Width(), rect.Height(), &marked, &g) ||
        !m_planeOk)
        return;
    const std::uint8_t t = std::uint8_t(255 - TagOf(g));
    // The samples are taken from the bitmap, resampled onto the rectangle,
    // only when the plane is drawn.
    Defer(
        [this, t, g, key, rect, marked, bitmap, m, outside](fz_context*, bool draw) {
            if (!draw || !m_tags)
                return;
            // The samples may not have been decoded when the step was queued. If they cannot be
            // loaded, the record stays and the pixels are left as they were.
            if (!bitmap->Load())
                return;
            const std::vector<std::uint8_t> samples = Resample(*bitmap, m, rect, outside);
            WritePlane(t, g, key, marked, marked.Width(), marked.Height(), samples.data());
        },
        bitmap->pixels.size());
}

namespace {
const char kEmpty1Bit[] = "Draw1BitImage: dest_rect.IsEmpty().";
const char kEmpty1BitMask[] = "Draw1BitImageMask: dest_rect.IsEmpty().";
} // namespace

void Varnix_MarkObjectRenderer::Draw1BitImage(RenderDevice* device,
                                              const std::shared_ptr<RenderBitmap>& bitmap,
                                              const RMatrix& imageMatrix,
                                              const RMatrix& objectToDevice,
                                              const RMatrix& rendererMatrix)
{
    if (!bitmap)
        return;
    // Here GetMatrix() comes before rendererMatrix, the other way round from MapImageRect, so that
    // helper cannot be used in its place.
    const RMatrix m =
        Concat(Concat(Concat(imageMatrix, objectToDevice), GetMatrix()), rendererMatrix);
    const fz_rect b = fz_transform_rect(fz_unit_rect, ToFz(m));
    const DeviceRect raw{TruncInt(b.x0), TruncInt(b.y0), TruncInt(b.x1), TruncInt(b.y1)};
    // The limit is the device's clip box, or the page if no device is given, instead of this
    // class's own m_clipBoxes.
    const DeviceRect dest = Inter(raw, device ? device->ClipBox() : m_page);
    if (IsEmpty(dest)) {
        Log(kEmpty1Bit);
        return;
    }
    // Outside the image reads as white, never as the key 0.
    MarkResampled(5, 0, dest, bitmap, m, 255);
}

void Varnix_MarkObjectRenderer::Draw1BitImageMask(RenderDevice* device, std::uint32_t argb, int,
                                                  const std::shared_ptr<RenderBitmap>& mask,
                                                  const RMatrix& imageMatrix,
                                                  const RMatrix& objectToDevice,
                                                  const RMatrix& rendererMatrix)
{
    if (!mask)
        return;
    const RMatrix m =
        Concat(Concat(Concat(imageMatrix, objectToDevice), GetMatrix()), rendererMatrix);
    const fz_rect b = fz_transform_rect(fz_unit_rect, ToFz(m));
    const DeviceRect raw{TruncInt(b.x0), TruncInt(b.y0), TruncInt(b.x1), TruncInt(b.y1)};
    const DeviceRect dest = Inter(raw, device ? device->ClipBox() : m_page);
    if (IsEmpty(dest)) {
        Log(kEmpty1BitMask);
        return;
    }
    // Pixels whose sample equals the low byte of the colour are marked. The value for places
    // outside the image is chosen to differ from it, or they would be marked too: key 0 gives 255
    // outside, key 255 gives 0.
    const std::uint8_t key = std::uint8_t(argb & 0xFF);
    MarkResampled(5, key, dest, mask, m, std::uint8_t(key == 255 ? 0 : 255));
}

void Varnix_MarkObjectRenderer::DrawText(RenderDevice*, const GlyphRun& run,
                                         const RMatrix& rendererMatrix, std::uint32_t, int,
                                         const char*)
{
    if (!run.font || !run.glyphs || run.count <= 0 || !m_planeOk)
        return;
    const RMatrix toDevice = Concat(Concat(run.textToDevice, GetMatrix()), rendererMatrix);
    // The text's extent is estimated by taking the unit square through each glyph's matrix and
    // joining the results; no glyph outlines are read. It serves only to look up records.
    fz_rect all = fz_empty_rect;
    for (int i = 0; i < run.count; ++i) {
        RMatrix g = run.charMatrix;
        g.e = run.glyphs[i].x;
        g.f = run.glyphs[i].y;
        all = fz_union_rect(all, fz_transform_rect(fz_unit_rect, ToFz(Concat(g, toDevice))));
    }
    const DeviceRect rect{TruncInt(all.x0), TruncInt(all.y0), TruncInt(all.x1), TruncInt(all.y1)};
    // Text with nothing recorded under it gets tag 2. Over a recorded object of a class above 0 it
    // takes that object's kind of tag, 1 or 0, by the same split as TagOf. Text itself adds no
    // record.
    int t = 2;
    const int cls = m_records.NewestAbove(rect, 0);
    if (cls >= 0) {
        if (colorSpace() == 2)
            t = (cls == 1 || cls == 3 || cls == 5) ? 1 : 0;
        else
            t = cls == 1 ? 1 : 0;
    }
    // The step draws from its own copy of the glyphs and a font reference.
    std::vector<TextGlyph> glyphs(run.glyphs, run.glyphs + run.count);
    GlyphRun copy = run;
    copy.font = fz_keep_font(m_ctx, run.font);
    // The plane stores 255 - t, so this gray makes the device write that byte exactly: t = 2 gives
    // 253 / 255, stored as 253.
    const float gray = float(255 - t) / 255.0f;
    Defer(
        [this, copy, glyphs = std::move(glyphs), toDevice, gray](fz_context* c, bool draw) mutable {
            // Set when the step runs, because the step owns the glyph array and may have been
            // copied or moved since it was queued.
            copy.glyphs = glyphs.data();
            if (draw && m_pTagDevice)
                TagTextShim(c, m_pTagDevice, copy, ToFz(toDevice), gray);
            // Gives back the reference taken above, also when nothing is drawn. TagTextShim
            // reports errors by its result, so this line is reached after a failed draw as well.
            fz_drop_font(c, copy.font);
        });
}

// Fill and stroke work with colours whose low byte is a tag, and 0 means there is nothing to draw.
// The record is made before the path is copied, so it stays even if that copy fails.
void Varnix_MarkObjectRenderer::DrawPath(RenderDevice*, const fz_path* path,
                                         const RMatrix& pathMatrix, const RMatrix& objectToDevice,
                                         const RMatrix& rendererMatrix, PathRecord record)
{
    if (!m_planeOk || !path)
        return;
    auto partial = [](std::uint32_t argb) {
        const std::uint32_t a = argb >> 24;
        return a != 0 && a != 255;
    };
    // An alpha of neither 0 nor 255 in a part that is really drawn makes the whole object count as
    // partly transparent. A stroke needs a graph state for this, a fill a fill type other than 0.
    const bool partly = (record.graphState && record.strokeArgb && partial(record.strokeArgb)) ||
                        (record.fillType != 0 && record.fillArgb && partial(record.fillArgb));
    const DeviceRect& r = record.rect;
    std::uint32_t fill = 0, stroke = 0;
    if (partly) {
        // A partly transparent object is handled like class 2: its tag is 0 for both fill and
        // stroke, whatever lies below, and its fill is recorded as 2 so that later objects of a
        // lower class over it are raised.
        stroke = record.strokeArgb ? 0xFF000000u : 0;
        if (record.fillArgb) {
            m_records.Append(MarkRecord{r.left, r.top, r.right, r.bottom, 2});
            fill = 0xFF000000u;
        }
    } else {
        // The same raising rule as in MarkRecordsFor, except that here a record is made for any
        // class, provided there is a fill colour. A white fill is recorded too, although it blanks
        // the pixels.
        const int raised = m_records.NewestAbove(r, record.objectClass);
        const int g = raised >= 0 ? raised : record.objectClass;
        if (record.fillArgb)
            m_records.Append(MarkRecord{r.left, r.top, r.right, r.bottom, g});
        const std::uint32_t t = std::uint32_t(TagOf(g));
        // A white object clears the plane back to blank where it draws.
        auto tagColour = [&](std::uint32_t argb) -> std::uint32_t {
            if (argb == 0)
                return 0;
            if ((argb & 0xFFFFFF) == 0xFFFFFF)
                return 0xFFFFFFFFu;
            // The tag is repeated in all three colour bytes under a full alpha. Tag 2 gives
            // 0xFF020202, and even tag 0 gives 0xFF000000, which is not 0 and so still counts as
            // something to draw.
            return 0xFF000000u + t * 0x010101u;
        };
        fill = tagColour(record.fillArgb);
        stroke = tagColour(record.strokeArgb);
    }
    const fz_matrix m =
        ToFz(Concat(Concat(Concat(pathMatrix, objectToDevice), GetMatrix()), rendererMatrix));
    const bool doFill = fill && record.fillType != 0, doStroke = stroke && record.graphState;
    if (!doFill && !doStroke)
        return;
    fz_path* kept = KeepPathShim(m_ctx, path);
    if (!kept)
        return;
    const bool evenOdd = record.fillType == 1;
    // Turns the low byte into the stored form: 2 gives 253 / 255, while white, 255, gives 0, which
    // is the blank value.
    const float fillGray = float(255 - (fill & 0xFF)) / 255.0f;
    const float strokeGray = float(255 - (stroke & 0xFF)) / 255.0f;
    Defer([this, kept, m, doFill, doStroke, evenOdd, fillGray, strokeGray,
           st = StrokeCopy(record.graphState)](fz_context* c, bool draw) {
        // Fill before stroke, so that where the two overlap the stroke's tag is the one that
        // stays.
        if (draw && m_pTagDevice && doFill)
            TagPathShim(c, m_pTagDevice, TagOp::Fill, kept, m, nullptr, evenOdd, fillGray);
        if (draw && m_pTagDevice && doStroke)
            TagPathShim(c, m_pTagDevice, TagOp::Stroke, kept, m, st.get(), false, strokeGray);
        fz_drop_path(c, kept);
    });
}

std::vector<std::uint8_t> Varnix_MarkObjectRenderer::PathMask(fz_context* c, const fz_path* path,
                                                              const RMatrix& m,
                                                              const fz_stroke_state* stroke,
                                                              bool evenOdd, const DeviceRect& box)
{
    // An empty box gives an empty mask. If the library fails, the mask is set to 255 throughout,
    // so that the clip falls back to its box instead of hiding everything.
    std::vector<std::uint8_t> mask(std::size_t(box.Width()) * std::size_t(box.Height()), 0);
    if (!mask.empty() && !CoverageShim(c, path, ToFz(m), stroke, evenOdd, box, mask.data()))
        std::fill(mask.begin(), mask.end(), 255);
    return mask;
}

// Keeps the clip box for the calls made before the plane exists. A box that misses the one in
// force is reduced to zero size, not left with negative size: 30 to 40 inside 10 to 20 becomes 30
// to 30, and further clips inside it stay empty.
void Varnix_MarkObjectRenderer::PushBox(DeviceRect box)
{
    // The same intersection as PushClip makes on the worker's side.
    if (!m_clipBoxes.empty()) {
        const DeviceRect b = Inter(box, m_clipBoxes.back());
        box = DeviceRect{b.left, b.top, b.left + std::max(0, b.Width()),
                         b.top + std::max(0, b.Height())};
    } else {
        box = Inter(box, m_page);
        if (IsEmpty(box))
            box = DeviceRect{box.left, box.top, box.left, box.top};
    }
    m_clipBoxes.push_back(box);
}

void Varnix_MarkObjectRenderer::PushClip(TagClip clip)
{
    // Intersect with the clip in force: the box, and the mask cropped to it.
    if (!m_clips.empty()) {
        // A reference into m_clips, so all reading from it has to be finished before the push_back
        // at the end, which may move the elements.
        const TagClip& outer = m_clips.back();
        const DeviceRect box = Inter(clip.box, outer.box);
        const int w = std::max(0, box.Width()), h = std::max(0, box.Height());
        std::vector<std::uint8_t> mask;
        // An empty mask means that the whole box is open. Two plain boxes therefore need no mask,
        // and the result stays cheap to keep and to test.
        if (!clip.mask.empty() || !outer.mask.empty()) {
            mask.assign(std::size_t(w) * std::size_t(h), 255);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    std::uint8_t v = 255;
                    if (!clip.mask.empty())
                        v = std::min(
                            v,
                            clip.mask[std::size_t(box.top + y - clip.box.top) * clip.box.Width() +
                                      (box.left + x - clip.box.left)]);
                    if (!outer.mask.empty())
                        v = std::min(v, outer.mask[std::size_t(box.top + y - outer.box.top) *
                                                       outer.box.Width() +
                                                   (box.left + x - outer.box.left)]);
                    // Masks hold 0 or 255, so the smaller value lets a pixel through only if both
                    // clips do. Each mask is read relative to its own box: with the common box at
                    // 30 and the outer one at 10, column 0 reads outer column 20.
                    mask[std::size_t(y) * w + x] = v;
                }
        }
        clip.box = DeviceRect{box.left, box.top, box.left + w, box.top + h};
        clip.mask = std::move(mask);
    } else {
        // The mask is not cropped here. A first clip that carries one must come with a box already
        // cut to the page, as both path clips do.
        clip.box = Inter(clip.box, m_page);
        if (IsEmpty(clip.box))
            clip.box = DeviceRect{clip.box.left, clip.box.top, clip.box.left, clip.box.top};
    }
    m_clips.push_back(std::move(clip));
}

void Varnix_MarkObjectRenderer::SetClip_PathFill(const fz_path* path, const RMatrix& matrix,
                                                 FillOptions fill)
{
    if (!m_planeOk || !path)
        return;
    const bool evenOdd = fill.fillType == 1;
    std::vector<PathPoint> pts;
    char err[256];
    // Used when the path cannot be flattened or has no points. It lies just off the page, so the
    // intersection with the page is empty and the clip hides everything.
    DeviceRect box{-1, -1, 0, 0};
    bool rect = false;
    if (FlattenPath(m_ctx, path, ToFz(matrix), &pts, err, sizeof err) && !pts.empty()) {
        fz_rect b = fz_empty_rect;
        for (const PathPoint& p : pts)
            b = fz_include_point_in_rect(b, fz_make_point(p.x, p.y));
        box = Inter(OuterRect(b), m_page);
        // A rectangle along the axes clips by its box alone.
        rect = (pts.size() == 4 || pts.size() == 5) && pts[0].type == PathPoint::Type::Move;
        // A following point has to be a line that shares x or y with the point before it. Four
        // points suffice because a fill closes the outline by itself; the fifth is an explicit
        // return to the start.
        for (std::size_t i = 1; rect && i < pts.size(); ++i)
            rect = pts[i].type == PathPoint::Type::Line &&
                   (pts[i].x == pts[i - 1].x || pts[i].y == pts[i - 1].y);
        // The edges of a rectangle are rounded to the nearest pixel: 10.6 to 20.4 gives 11 to 20.
        // No mask is built for it in the step.
        if (rect)
            box = Inter(DeviceRect{int(std::lround(b.x0)), int(std::lround(b.y0)),
                                   int(std::lround(b.x1)), int(std::lround(b.y1))},
                        m_page);
    }
    PushBox(box);
    fz_path* kept = KeepPathShim(m_ctx, path);
    Defer([this, kept, matrix, evenOdd, box, rect](fz_context* c, bool draw) {
        if (!draw) {
            fz_drop_path(c, kept);
            return;
        }
        // Counted only if the device took the clip, whereas the TagClip below is pushed in any
        // case. m_clips thus stays as deep as m_clipBoxes was at this point of the call order,
        // even if the path copy failed.
        if (kept && m_pTagDevice &&
            TagPathShim(c, m_pTagDevice, TagOp::ClipFill, kept, ToFz(matrix), nullptr, evenOdd, 0))
            ++m_tagClips;
        TagClip clip;
        clip.box = box;
        if (kept && !rect && !IsEmpty(box))
            clip.mask = PathMask(c, kept, matrix, nullptr, evenOdd, box);
        PushClip(std::move(clip));
        fz_drop_path(c, kept);
    });
}

void Varnix_MarkObjectRenderer::SetClip_PathStroke(const fz_path* path, const RMatrix& matrix,
                                                   const fz_stroke_state* graphState)
{
    // Leaves before either PushBox or Defer, so an ignored clip is missing from both stacks and
    // they stay in step.
    if (!m_planeOk || !path || !graphState)
        return;
    fz_rect b = fz_empty_rect;
    std::vector<PathPoint> pts;
    char err[256];
    if (FlattenPath(m_ctx, path, ToFz(matrix), &pts, err, sizeof err))
        for (const PathPoint& p : pts)
            b = fz_include_point_in_rect(b, fz_make_point(p.x, p.y));
    // The points give only the centre line, so the box grows on each side by the scaled line width
    // plus 2. The root of the determinant is the matrix's mean scale: width 4 under a scale of 2
    // gives 4 * 2 + 2 = 10.
    const float grow =
        graphState->linewidth * std::sqrt(std::fabs(matrix.a * matrix.d - matrix.b * matrix.c)) + 2;
    const DeviceRect box = Inter(OuterRect(fz_expand_rect(b, grow)), m_page);
    PushBox(box);
    fz_path* kept = KeepPathShim(m_ctx, path);
    Defer([this, kept, matrix, box, st = StrokeCopy(graphState)](fz_context* c, bool draw) {
        if (!draw) {
            fz_drop_path(c, kept);
            return;
        }
        if (kept && m_pTagDevice &&
            TagPathShim(c, m_pTagDevice, TagOp::ClipStroke, kept, ToFz(matrix), st.get(), false, 0))
            ++m_tagClips;
        TagClip clip;
        clip.box = box;
        // A stroke has no shortcut for rectangles, so a non-empty box gets a mask whenever the
        // path could be copied.
        if (kept && !IsEmpty(box))
            clip.mask = PathMask(c, kept, matrix, st.get(), false, box);
        PushClip(std::move(clip));
        fz_drop_path(c, kept);
    });
}

void Varnix_MarkObjectRenderer::SetClip_Rect(const DeviceRect& rect)
{
    if (!m_planeOk)
        return;
    // rect is taken in device pixels, with no matrix. It may reach beyond the page, because
    // PushBox and PushClip both cut it.
    PushBox(rect);
    Defer([this, rect](fz_context* c, bool draw) {
        if (!draw)
            return;
        // Without a device the library clip is left out, but the box still goes on m_clips below.
        if (fz_path* path = m_pTagDevice ? RectPathShim(c, rect) : nullptr) {
            if (TagPathShim(c, m_pTagDevice, TagOp::ClipFill, path, fz_identity, nullptr, false, 0))
                ++m_tagClips;
            fz_drop_path(c, path);
        }
        TagClip clip;
        clip.box = rect;
        PushClip(std::move(clip));
    });
}

void Varnix_MarkObjectRenderer::RestoreState(bool)
{
    // Back to the state saved before the first clip: the whole page.
    m_clipBoxes.clear();
    // The boxes above are cleared at once for the calls that follow, but the device's clips and
    // m_clips have to wait their turn: steps queued earlier still need them when they run. The
    // number of pops is therefore read from m_tagClips inside the step.
    Defer([this](fz_context* c, bool draw) {
        if (!draw)
            return;
        while (m_tagClips > 0 && m_pTagDevice) {
            TagPathShim(c, m_pTagDevice, TagOp::Pop, nullptr, fz_identity, nullptr, false, 0);
            --m_tagClips;
        }
        m_clips.clear();
    });
}

} // namespace gdirender
