#include "print/gdifilter/render/renderpage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "print/gdifilter/common/bandthreads.h"
#include "print/gdifilter/render/annots.h"
#include "print/gdifilter/render/contentrun.h"
#include "print/gdifilter/render/imagebilevel.h"
#include "print/gdifilter/render/layercommand.h"
#include "print/gdifilter/render/layers.h"
#include "print/gdifilter/render/markrenderer.h"
#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/renderdevice.h"
#include "print/gdifilter/render/skipobjects.h"
#include "print/gdifilter/render/varnix_renderer.h"
#include "print/gdifilter/render/wideclip.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gdirender {

PageFit ComputePageFit(float pageWidth, float pageHeight, int targetWidth, int targetHeight,
                       int rotate, int marginX, int marginY)
{
    PageFit fit;
    fit.areaWidth = marginX > 0 ? targetWidth + 2 * marginX : targetWidth;
    fit.areaHeight = marginY > 0 ? targetHeight + 2 * marginY : targetHeight;
    const int pageW = static_cast<int>(pageWidth);
    const int pageH = static_cast<int>(pageHeight);
    const bool swapped = rotate % 180 != 0;
    const int extX = swapped ? pageH : pageW;
    const int extY = swapped ? pageW : pageH;
    if (extX <= 0 || extY <= 0 || fit.areaWidth <= 0 || fit.areaHeight <= 0)
        throw PdfError("page or target has no size");
    // 32-bit float throughout, as the printer's raster sizes were fixed with it.
    const float areaRatio = float(fit.areaWidth) / float(fit.areaHeight);
    const float pageRatio = float(extX) / float(extY);
    const float scale = areaRatio > pageRatio ? float(fit.areaHeight) / float(extY)
                                              : float(fit.areaWidth) / float(extX);
    fit.scaledWidth = static_cast<int>(float(pageW) * scale);
    fit.scaledHeight = static_cast<int>(float(pageH) * scale);
    const int devW = swapped ? fit.scaledHeight : fit.scaledWidth;
    const int devH = swapped ? fit.scaledWidth : fit.scaledHeight;
    const int offX = std::max(0, (fit.areaWidth - devW) / 2);
    const int offY = std::max(0, (fit.areaHeight - devH) / 2);
    fit.left = offX;
    fit.top = offY;
    fit.right = offX + std::min(devW, fit.areaWidth);
    fit.bottom = offY + std::min(devH, fit.areaHeight);
    switch (rotate) {
    case 90:
        fit.rotationCode = 1;
        break;
    case 180:
        fit.rotationCode = 2;
        break;
    case 270:
    case -90:
        fit.rotationCode = 3;
        break;
    default:
        fit.rotationCode = 0;
        break;
    }
    return fit;
}

namespace {

// Maps the library's page space (origin top-left, y down, after /Rotate) into
// the device rectangle with a quarter-turn code, the way the page's display
// matrix of a PDF page space (origin bottom-left, y up) does.
fz_matrix DisplayMatrix(fz_rect bounds, const PageFit& fit)
{
    const float pw = bounds.x1 - bounds.x0, ph = bounds.y1 - bounds.y0;
    if (pw == 0 || ph == 0)
        return fz_identity;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const float l = float(fit.left), t = float(fit.top), r = float(fit.right),
                b = float(fit.bottom);
    switch (fit.rotationCode % 4) {
    case 0:
        x0 = l;
        y0 = b;
        x1 = l;
        y1 = t;
        x2 = r;
        y2 = b;
        break;
    case 1:
        x0 = l;
        y0 = t;
        x1 = r;
        y1 = t;
        x2 = l;
        y2 = b;
        break;
    case 2:
        x0 = r;
        y0 = t;
        x1 = r;
        y1 = b;
        x2 = l;
        y2 = t;
        break;
    default:
        x0 = r;
        y0 = b;
        x1 = l;
        y1 = b;
        x2 = r;
        y2 = t;
        break;
    }
    const fz_matrix display = {
        (x2 - x0) / pw, (y2 - y0) / pw, (x1 - x0) / ph, (y1 - y0) / ph, x0, y0};
    const fz_matrix flip = {1, 0, 0, -1, -bounds.x0, bounds.y1};
    return fz_concat(flip, display);
}

struct DrawTarget
{
    fz_context* ctx = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* draw = nullptr;
    ~DrawTarget()
    {
        if (ctx) {
            fz_drop_device(ctx, draw);
            fz_drop_pixmap(ctx, pix);
        }
    }
    void DropDevice()
    {
        fz_drop_device(ctx, draw);
        draw = nullptr;
    }
    void DropPixmap()
    {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
    }
};

// A bitmap over samples we own (cs: RGB, with alpha or not, for a band of the
// area, cleared before: transparent for a page with transparency, else
// white; or gray over rows of the result itself), its top-left pixel at
// (x, y) of the area, and its draw device.
bool CreateTargetShim(fz_context* ctx, fz_colorspace* cs, int x, int y, int w, int h, bool alpha,
                      bool smooth, unsigned char* samples, int stride, fz_pixmap** pix,
                      fz_device** draw)
{
    fz_try(ctx) {
        *pix = fz_new_pixmap_with_data(ctx, cs, w, h, nullptr, alpha ? 1 : 0, stride, samples);
        (*pix)->x = x;
        (*pix)->y = y;
        fz_set_text_aa_level(ctx, smooth ? 8 : 0);
        fz_set_graphics_aa_level(ctx, smooth ? 8 : 0);
        *draw = fz_new_draw_device(ctx, fz_identity, *pix);
        if (!smooth)
            fz_enable_device_hints(ctx, *draw, FZ_DONT_INTERPOLATE_IMAGES);
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

// Rows [from, from + count) of a result white, and the padding past each
// row's last pixel 0, as the conversion from RGB leaves them.
void ClearRows(PdfBitmap* out, int from, int count)
{
    if (count <= 0)
        return;
    const std::size_t width = std::size_t(out->Width()) * std::size_t(out->BitsPerPixel() / 8);
    const std::size_t pad = std::size_t(out->Stride()) - width;
    gdi::ForEachRowBand(std::size_t(count), 64, 0, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            std::uint8_t* row = out->Row(from + int(y));
            std::memset(row, 255, width);
            std::memset(row + width, 0, pad);
        }
    });
}

// Samples of the area bitmap: 3 bytes a pixel (R, G, B), 4 with alpha, rows
// without padding. Taken from the document's buffers, so the band buffer of
// the last page is drawn into again: left as it was; Clear writes the rows
// a band uses.
struct AreaSamples
{
    gdi::PooledBuffer data;
    int stride = 0; // bytes
    int height = 0;
    int clearedRows = 0; // rows cleared ahead for the band drawn next, else 0

    bool Allocate(int w, int h, bool alpha, gdi::BufferPool& pool)
    {
        const std::int64_t row = std::int64_t(w) * (alpha ? 4 : 3);
        if (w <= 0 || h <= 0 || row > INT_MAX || std::uint64_t(row) > SIZE_MAX / std::uint64_t(h))
            return false;
        data = pool.Take(std::size_t(row) * std::size_t(h));
        stride = int(row);
        height = h;
        return bool(data);
    }
    // The first `rows` rows transparent (all zero) with alpha, else white (all
    // 255), as the library clears a pixmap.
    void Clear(bool alpha, int rows)
    {
        const int value = alpha ? 0 : 255;
        gdi::ForEachRowBand(std::size_t(rows), 64, 0, [&](std::size_t y0, std::size_t y1) {
            std::memset(data.get() + y0 * std::size_t(stride), value,
                        (y1 - y0) * std::size_t(stride));
        });
    }
};

bool CloseShim(fz_context* ctx, fz_device* dev, char* err, std::size_t errLen)
{
    fz_try(ctx) {
        fz_close_device(ctx, dev);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

std::uint8_t Gray(int r, int g, int b) { return std::uint8_t((30 * r + 59 * g + 11 * b) / 100); }

std::uint64_t Load64(const unsigned char* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Flattens one sample of an area pixel over white: c = ((255 - a) 255 + c a)
// / 255. The area's samples are premultiplied when it has alpha; the flatten
// formula works on straight colour, so the sample is divided back first.
constexpr std::uint8_t FlattenSample(int v, int a)
{
    v = a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a);
    return std::uint8_t(((255 - a) * 255 + v * a) / 255);
}

// FlattenSample for every alpha (high byte of the index) and sample (low
// byte).
class FlattenTable
{
public:
    FlattenTable()
    {
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v)
                m_t[std::size_t(a) << 8 | std::size_t(v)] = FlattenSample(v, a);
    }
    const std::uint8_t* ForAlpha(int a) const { return m_t.data() + (std::size_t(a) << 8); }

private:
    std::array<std::uint8_t, 65536> m_t{};
};

const FlattenTable& Flattening()
{
    static const FlattenTable table;
    return table;
}

// Flattens one area pixel (R, G, B, A) over white.
void Flatten(const unsigned char* s, int* r, int* g, int* b)
{
    const std::uint8_t* t = Flattening().ForAlpha(s[3]);
    *r = t[s[0]];
    *g = t[s[1]];
    *b = t[s[2]];
}

#if defined(__SSE2__)
enum class OpaqueRun
{
    kOpaque,      // every alpha 255: gray written
    kTransparent, // every byte 0: nothing written
    kUniform,     // sixteen times the same pixel: nothing written
    kMixed,       // nothing written
};

// What sixteen area pixels (R, G, B, A) are; when all are opaque, their
// gray written to d: (30 R + 59 G + 11 B) / 100 in 32-bit lanes, the
// division as a multiply by 41944 / 2^22, which is exact for every sum up
// to 25500.
OpaqueRun GrayOf16(const unsigned char* s, std::uint8_t* d)
{
    __m128i v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * i));
    const __m128i all = _mm_and_si128(_mm_and_si128(v[0], v[1]), _mm_and_si128(v[2], v[3]));
    const __m128i ones = _mm_set1_epi32(-1);
    const __m128i alphaOnes = _mm_cmpeq_epi32(_mm_or_si128(all, _mm_set1_epi32(0x00ffffff)), ones);
    if (_mm_movemask_epi8(alphaOnes) != 0xffff) {
        const __m128i first = _mm_shuffle_epi32(v[0], 0);
        const __m128i same = _mm_and_si128(
            _mm_and_si128(_mm_cmpeq_epi32(v[0], first), _mm_cmpeq_epi32(v[1], first)),
            _mm_and_si128(_mm_cmpeq_epi32(v[2], first), _mm_cmpeq_epi32(v[3], first)));
        if (_mm_movemask_epi8(same) != 0xffff)
            return OpaqueRun::kMixed;
        return _mm_cvtsi128_si32(first) == 0 ? OpaqueRun::kTransparent : OpaqueRun::kUniform;
    }
    const __m128i low = _mm_set1_epi32(0x00ff00ff);
    const __m128i rbWeights = _mm_set1_epi32(11 << 16 | 30);
    const __m128i gWeight = _mm_set1_epi32(59);
    __m128i sums[4];
    for (int i = 0; i < 4; ++i) {
        const __m128i rb = _mm_and_si128(v[i], low);                    // R, B
        const __m128i ga = _mm_and_si128(_mm_srli_epi32(v[i], 8), low); // G, A
        sums[i] = _mm_add_epi32(_mm_madd_epi16(rb, rbWeights), _mm_madd_epi16(ga, gWeight));
    }
    const __m128i by100 = _mm_set1_epi16(short(41944));
    const __m128i q0 = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(sums[0], sums[1]), by100), 6);
    const __m128i q1 = _mm_srli_epi16(_mm_mulhi_epu16(_mm_packs_epi32(sums[2], sums[3]), by100), 6);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(q0, q1));
    return OpaqueRun::kOpaque;
}
#endif

// One row of the result from one area row: `bytes` bytes, the first from
// area pixel `left` on (gray: (30 R + 59 G + 11 B) / 100, one byte a pixel;
// colour: B, G, R). Bytes past the area row's last pixel (row padding) are 0.
void ConvertRow(const unsigned char* areaRow, int areaWidth, int n, bool alpha, bool colour,
                int left, std::uint8_t* d, int bytes)
{
    if (!colour) {
        const int pixels = std::max(0, std::min(bytes, areaWidth - left));
        const unsigned char* s = areaRow + std::size_t(left) * std::size_t(n);
        int x = 0;
        if (!alpha) {
            // White runs (most of a page) eight pixels at a time.
            constexpr std::uint64_t kWhite = ~std::uint64_t(0);
            for (; x + 8 <= pixels; x += 8, s += 24) {
                if (Load64(s) == kWhite && Load64(s + 8) == kWhite && Load64(s + 16) == kWhite) {
                    std::memset(d + x, 255, 8);
                    continue;
                }
                for (int i = 0; i < 8; ++i)
                    d[x + i] = Gray(s[3 * i], s[3 * i + 1], s[3 * i + 2]);
            }
            for (; x < pixels; ++x, s += 3)
                d[x] = Gray(s[0], s[1], s[2]);
        } else {
            // Sixteen pixels at a time where all are transparent (nothing
            // drawn: white), all opaque (no flattening) or all the same.
            const FlattenTable& flatten = Flattening();
#if defined(__SSE2__)
            for (; x + 16 <= pixels; x += 16, s += 64) {
                const OpaqueRun run = GrayOf16(s, d + x);
                if (run == OpaqueRun::kTransparent) {
                    std::memset(d + x, 255, 16);
                } else if (run == OpaqueRun::kUniform) {
                    const std::uint8_t* t = flatten.ForAlpha(s[3]);
                    std::memset(d + x, Gray(t[s[0]], t[s[1]], t[s[2]]), 16);
                } else if (run == OpaqueRun::kMixed) {
                    for (int i = 0; i < 16; ++i) {
                        const unsigned char* p = s + 4 * i;
                        const std::uint8_t* t = flatten.ForAlpha(p[3]);
                        d[x + i] = Gray(t[p[0]], t[p[1]], t[p[2]]);
                    }
                }
            }
#endif
            for (; x < pixels; ++x, s += 4) {
                if ((x & 7) == 0 && x + 8 <= pixels && Load64(s) == 0 && Load64(s + 8) == 0 &&
                    Load64(s + 16) == 0 && Load64(s + 24) == 0) {
                    std::memset(d + x, 255, 8);
                    x += 7;
                    s += 28;
                    continue;
                }
                const int a = s[3];
                if (a == 255) {
                    d[x] = Gray(s[0], s[1], s[2]);
                    continue;
                }
                const std::uint8_t* t = flatten.ForAlpha(a);
                d[x] = Gray(t[s[0]], t[s[1]], t[s[2]]);
            }
        }
        std::memset(d + pixels, 0, std::size_t(bytes - pixels));
        return;
    }
    for (int i = 0; i < bytes;) {
        const int byte = 3 * left + i;
        const int px = byte / 3;
        if (px >= areaWidth) {
            d[i++] = 0;
            continue;
        }
        const unsigned char* s = areaRow + std::size_t(px) * std::size_t(n);
        int r = s[0], g = s[1], b = s[2];
        if (alpha)
            Flatten(s, &r, &g, &b);
        const std::uint8_t bgr[3] = {std::uint8_t(b), std::uint8_t(g), std::uint8_t(r)};
        for (int c = byte % 3; c < 3 && i < bytes; ++c)
            d[i++] = bgr[c];
    }
}

// `count` rows of a band's samples (areaWidth pixels a row, 4 bytes a pixel
// with alpha, else 3) from its row `from` into the result, from result row
// `outRow` on, bands of rows on several threads; every byte of those result
// rows is written.
void Convert(const AreaSamples& band, int areaWidth, bool alpha, int left, int from, int count,
             int outRow, PdfBitmap* out)
{
    const bool colour = out->Format() == FPDFBitmap_BGR;
    gdi::ForEachRowBand(std::size_t(count), 32, 0, [&](std::size_t y0, std::size_t y1) {
        for (std::size_t y = y0; y < y1; ++y) {
            const unsigned char* row =
                band.data.get() + (std::size_t(from) + y) * std::size_t(band.stride);
            ConvertRow(row, areaWidth, alpha ? 4 : 3, alpha, colour, left,
                       out->Row(outRow + int(y)), out->Stride());
        }
    });
}

// Work on a thread of its own beside the band being drawn: the band drawn
// before is converted (and its buffer cleared for the band after next)
// while the next one is drawn into a second buffer.
class BandBeside
{
public:
    ~BandBeside()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    void Start(std::function<void()> work)
    {
        m_thread = std::thread([this, work = std::move(work)] {
            gdi::TakeNoSignals();
            try {
                work();
            } catch (...) {
                m_failure = std::current_exception();
            }
        });
    }
    // Waits for the work; rethrows what it threw.
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (std::exception_ptr failure = std::exchange(m_failure, nullptr))
            std::rethrow_exception(failure);
    }

private:
    std::thread m_thread;
    std::exception_ptr m_failure;
};

// True when the layers draw the same gray page into an 8-bit gray bitmap
// as into an RGB one converted by (30 R + 59 G + 11 B) / 100: every colour is
// DeviceGray, or opaque outside any group (the render device hands it on as
// that gray), images and shadings are DeviceGray, and there are no soft masks,
// blend modes or group colour spaces other than gray. DeviceGray mixes the
// same in both bitmaps, since the RGB one holds it as three equal samples.
bool PageDrawsSameInGray(fz_context* ctx, const std::vector<std::unique_ptr<Layer>>& layers)
{
    auto gray = [ctx](fz_colorspace* cs) { return cs && fz_colorspace_is_device_gray(ctx, cs); };
    for (const std::unique_ptr<Layer>& layer : layers) {
        int groups = 0;
        for (const LayerCommand& c : layer->Commands()) {
            switch (c.op) {
            case Op::FillPath:
            case Op::StrokePath:
            case Op::FillText:
            case Op::StrokeText:
            case Op::FillImageMask:
                if (!gray(c.cs) && (c.alpha != 1 || groups > 0))
                    return false;
                break;
            case Op::FillImage:
                if (!c.image || !gray(c.image->colorspace))
                    return false;
                break;
            case Op::FillShade:
                if (!c.shade || !gray(c.shade->colorspace))
                    return false;
                break;
            case Op::BeginGroup:
                if ((c.cs && !gray(c.cs)) || c.i3 != FZ_BLEND_NORMAL)
                    return false;
                ++groups;
                break;
            case Op::EndGroup:
                --groups;
                break;
            case Op::BeginMask:
                return false;
            case Op::DefaultColorspaces:
                if (c.dcs && !gray(fz_default_gray(ctx, c.dcs)))
                    return false;
                break;
            default:
                break;
            }
        }
    }
    return true;
}

// Rows [top, bottom) of the area.
struct RowSpan
{
    int top = 0, bottom = 0;
};

fz_rect Widen(fz_rect r, float by)
{
    if (!fz_is_valid_rect(r) || fz_is_infinite_rect(r))
        return r;
    return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

// Text reaches its box widened by the text slack, or by its own height where
// that is more: a glyph that overshoots its font's box stays near its line.
fz_rect TextReach(fz_context* ctx, const fz_text* text, const fz_stroke_state* stroke,
                  fz_matrix ctm)
{
    const fz_rect box = fz_bound_text(ctx, text, stroke, ctm);
    if (!fz_is_valid_rect(box) || fz_is_infinite_rect(box))
        return box;
    return Widen(box, std::max(kTextBandSlack, box.y1 - box.y0));
}

// Pixels that a page's paths and shadings (four times), and its images,
// cover within the rows worked out (overlaps counted each time): how much
// drawing it takes.
struct PaintedArea
{
    double other = 0, images = 0;
};

// The rows of the area, within [from, to), that the layers can draw into:
// the union of the device boxes of every painting call (widened as the
// render device widens them when it culls by band), each cut to the clips
// open around it, and of every group, mask and tile area (a tile's content
// counts through its area). Every other row stays white. Empty (top ==
// bottom) when nothing paints. Each painting call outside a tile keeps the
// rows of its own box (LayerCommand::top, bottom).
RowSpan InkRows(fz_context* ctx, std::vector<std::unique_ptr<Layer>>& layers, int from, int to,
                PaintedArea* area)
{
    fz_rect ink = fz_empty_rect;
    *area = PaintedArea{};
    for (const std::unique_ptr<Layer>& layer : layers) {
        std::vector<fz_rect> clips; // open clips, each cut to the one around it
        int tiles = 0;              // depth of open tiles: their content is in tile space
        auto clip = [&](fz_rect box) {
            clips.push_back(clips.empty() ? box : fz_intersect_rect(clips.back(), box));
        };
        for (LayerCommand& c : layer->Commands()) {
            fz_rect box = fz_empty_rect;
            fz_rect drawn = fz_empty_rect; // paths, shadings, images: their own box
            switch (c.op) {
            case Op::FillPath:
                drawn = fz_bound_path(ctx, c.path, nullptr, c.ctm);
                box = Widen(drawn, kBandSlack);
                break;
            case Op::StrokePath:
                drawn = fz_bound_path(ctx, c.path, c.stroke, c.ctm);
                box = Widen(drawn, kBandSlack);
                break;
            case Op::FillText:
                box = TextReach(ctx, c.text, nullptr, c.ctm);
                break;
            case Op::StrokeText:
                box = TextReach(ctx, c.text, c.stroke, c.ctm);
                break;
            case Op::FillShade:
                drawn = fz_bound_shade(ctx, c.shade, c.ctm);
                box = Widen(drawn, kBandSlack);
                break;
            case Op::FillImage:
            case Op::FillImageMask:
                drawn = fz_transform_rect(fz_unit_rect, c.ctm);
                box = Widen(drawn, kBandSlack);
                break;
            case Op::BeginGroup:
            case Op::BeginMask:
                box = Widen(c.r1, kBandSlack);
                break;
            case Op::BeginTile:
                box = tiles == 0 ? Widen(c.r1, kBandSlack) : fz_empty_rect;
                ++tiles;
                break;
            case Op::EndTile:
                tiles = std::max(0, tiles - 1);
                break;
            case Op::ClipPath:
                clip(Widen(fz_bound_path(ctx, c.path, nullptr, c.ctm), kBandSlack));
                break;
            case Op::ClipStrokePath:
                clip(Widen(fz_bound_path(ctx, c.path, c.stroke, c.ctm), kBandSlack));
                break;
            case Op::ClipText:
                clip(TextReach(ctx, c.text, nullptr, c.ctm));
                break;
            case Op::ClipStrokeText:
                clip(TextReach(ctx, c.text, c.stroke, c.ctm));
                break;
            case Op::ClipImageMask:
                clip(Widen(fz_transform_rect(fz_unit_rect, c.ctm), kBandSlack));
                break;
            case Op::EndMask:
                clip(fz_infinite_rect); // the mask clips until its pop_clip
                break;
            case Op::PopClip:
                if (!clips.empty())
                    clips.pop_back();
                break;
            default:
                break;
            }
            if (tiles > 0 && c.op != Op::BeginTile)
                continue;
            if (!clips.empty()) {
                box = fz_intersect_rect(box, clips.back());
                drawn = fz_intersect_rect(drawn, clips.back());
            }
            ink = fz_union_rect(ink, box);
            drawn = fz_intersect_rect(drawn, fz_make_rect(-1e6f, float(from), 1e6f, float(to)));
            if (!fz_is_empty_rect(drawn)) {
                const double pixels = double(drawn.x1 - drawn.x0) * double(drawn.y1 - drawn.y0);
                if (c.op == Op::FillImage || c.op == Op::FillImageMask)
                    area->images += pixels;
                else // a shading costs a few fills a pixel
                    area->other += c.op == Op::FillShade ? 4 * pixels : pixels;
            }
            if (fz_is_infinite_rect(box)) {
                c.top = -FLT_MAX;
                c.bottom = FLT_MAX;
            } else if (fz_is_empty_rect(box)) {
                c.top = FLT_MAX; // reaches no row
                c.bottom = -FLT_MAX;
            } else {
                c.top = box.y0;
                c.bottom = box.y1;
            }
        }
    }
    if (fz_is_empty_rect(ink))
        return {from, from};
    if (fz_is_infinite_rect(ink))
        return {from, to};
    const double top = std::floor(double(ink.y0)), bottom = std::ceil(double(ink.y1));
    RowSpan rows;
    rows.top = int(std::clamp<double>(top, from, to));
    rows.bottom = int(std::clamp<double>(bottom, rows.top, to));
    return rows;
}

// Rows of one band of the area, at least 64. Every band walks the page's
// recorded calls (culling those outside it), so fewer, taller bands are
// faster; a page with groups or soft masks gets shorter ones, since the
// library adds a band-sized buffer for each group and soft mask it draws
// (and keeps the ones open around it).
int AreaBandRows(int areaWidth, bool alpha, bool groups)
{
    const std::int64_t kBandBytes = (alpha || groups) ? (8 << 20) : (24 << 20);
    const std::int64_t row = std::int64_t(std::max(1, areaWidth)) * (alpha ? 4 : 3);
    return int(std::max<std::int64_t>(64, kBandBytes / row));
}

// The window of the area that becomes the page when margins are cut away:
// the target size centred in the area.
struct Window
{
    int left = 0, top = 0, width = 0, height = 0;
};

// An image decoded whole past this size is left to bands that each decode
// the rows they need.
constexpr double kLargeImageBytes = 48 << 20;

// Rows of one band of a page drawn straight into its gray result: the whole
// window in one pass, unless an image is so large that decoding it whole
// (the library decodes only the rows a band needs) would take more than
// kLargeImageBytes; then bands that each need about that much of it.
int DirectBandRows(const std::vector<std::unique_ptr<Layer>>& layers, const Window& window)
{
    double largest = 0;
    for (const std::unique_ptr<Layer>& layer : layers)
        for (const LayerCommand& c : layer->Commands())
            if ((c.op == Op::FillImage || c.op == Op::FillImageMask) && c.image)
                largest = std::max(largest, double(c.image->w) * double(c.image->h) *
                                                double(std::max<int>(1, c.image->n)));
    const int all = std::max(1, window.height);
    if (largest <= kLargeImageBytes)
        return all;
    return std::max(64, int(double(all) * kLargeImageBytes / largest));
}

// Rows of one band of a page drawn straight into its gray result on several
// threads. Fixed, whatever the number of threads, so that a page always
// comes out the same: the bands' edges are where they clip the drawing.
constexpr int kParallelBandRows = 512;
// Through RGB, where each thread holds a band buffer.
constexpr int kParallelRgbRows = 128;
// Threads at most for RGB bands: each holds its band buffer and the
// library's band-sized clip and group buffers.
constexpr unsigned kRgbBandThreads = 4;
// Largest band buffer converted beside the drawing of the next band (which
// takes a second one).
constexpr std::int64_t kBesideBandBytes = 8 << 20;

// Deepest nesting of groups and soft masks in the layers.
int GroupDepth(const std::vector<std::unique_ptr<Layer>>& layers)
{
    int deepest = 0;
    for (const std::unique_ptr<Layer>& layer : layers) {
        int depth = 0;
        for (const LayerCommand& c : layer->Commands()) {
            if (c.op == Op::BeginGroup || c.op == Op::BeginMask)
                deepest = std::max(deepest, ++depth);
            else if (c.op == Op::EndGroup || c.op == Op::EndMask)
                depth = std::max(0, depth - 1);
        }
    }
    return deepest;
}

// Threads for the bands of a page drawn through RGB bands that is not heavy,
// bands of `rows` rows: as many as fit a budget of the page result's bytes
// and 48 MiB more, at most kRgbBandThreads. A thread holds its band buffer
// and, for each group or soft mask open, the library's band-sized buffers
// (the group's pixels with alpha, its shape and the clips inside it: about
// three band buffers more). The bands are the same whatever the count.
unsigned RgbBandThreads(int areaWidth, int rows, bool alpha, int groupDepth,
                        std::int64_t resultBytes)
{
    const std::int64_t band = std::int64_t(std::max(1, areaWidth)) * rows * (alpha ? 4 : 3);
    const std::int64_t each = band * (1 + 3 * std::int64_t(groupDepth));
    const std::int64_t budget = resultBytes + (48 << 20);
    const std::int64_t most = std::min(gdi::PageThreadCount(), kRgbBandThreads);
    return unsigned(std::clamp<std::int64_t>(budget / std::max<std::int64_t>(1, each), 1, most));
}

// True when a layer draws an image. Which of the store's tiles of an image
// a band finds depends on the bands drawn before it, so such a page's bands
// are drawn in order.
bool DrawsImages(const std::vector<std::unique_ptr<Layer>>& layers)
{
    for (const std::unique_ptr<Layer>& layer : layers)
        for (const LayerCommand& c : layer->Commands())
            if ((c.op == Op::FillImage || c.op == Op::FillImageMask || c.op == Op::ClipImageMask) &&
                c.image)
                return true;
    return false;
}

// Decodes every image the layers draw, whole, as the draw device would for
// a band that shows most of it, so that the store holds it for every band
// (a band left to itself decodes its own part, and a JPEG is decoded from
// its top to the band's end each time).
void DecodeWholeShim(fz_context* ctx, fz_image* image, fz_matrix ctm)
{
    int dw = 0, dh = 0;
    fz_try(ctx) {
        fz_drop_pixmap(ctx, fz_get_pixmap_from_image(ctx, image, nullptr, &ctm, &dw, &dh));
    }
    fz_catch(ctx) {
        // Undrawable: each band meets the failure again and leaves it out.
    }
}

// Drawn by the bi-level road, a one-bit image needs only its packed rows.
void DecodeImagesWhole(fz_context* ctx, const std::vector<std::unique_ptr<Layer>>& layers,
                       bool bilevel)
{
    for (const std::unique_ptr<Layer>& layer : layers)
        for (const LayerCommand& c : layer->Commands())
            if ((c.op == Op::FillImage || c.op == Op::FillImageMask || c.op == Op::ClipImageMask) &&
                c.image &&
                !(bilevel && c.op != Op::ClipImageMask && PrepareBilevelImage(ctx, c.image)))
                DecodeWholeShim(ctx, c.image, fz_gridfit_matrix(0, c.ctm));
}

// The render device draws axial shadings extended before their start, by
// setting the flag for the call. Bands on several threads share the
// shadings, so the flag is set on all of them for the bands and put back
// after.
class ExtendedShadings
{
public:
    explicit ExtendedShadings(const std::vector<std::unique_ptr<Layer>>& layers)
    {
        for (const std::unique_ptr<Layer>& layer : layers)
            for (const LayerCommand& c : layer->Commands())
                if (c.op == Op::FillShade && c.shade && c.shade->type == FZ_LINEAR) {
                    m_saved.emplace_back(c.shade, c.shade->u.l_or_r.extend[0]);
                    c.shade->u.l_or_r.extend[0] = 1;
                }
    }
    ~ExtendedShadings()
    {
        // In reverse: a shading met twice gets its first saved value back.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it)
            it->first->u.l_or_r.extend[0] = it->second;
    }
    ExtendedShadings(const ExtendedShadings&) = delete;
    ExtendedShadings& operator=(const ExtendedShadings&) = delete;

private:
    std::vector<std::pair<fz_shade*, int>> m_saved;
};

// True when an image decodes to more than kLargeImageBytes: bands then each
// decode their own part of it (the store would not keep it whole).
bool LargeImage(const std::vector<std::unique_ptr<Layer>>& layers)
{
    for (const std::unique_ptr<Layer>& layer : layers)
        for (const LayerCommand& c : layer->Commands())
            if ((c.op == Op::FillImage || c.op == Op::FillImageMask) && c.image &&
                double(c.image->w) * double(c.image->h) * double(std::max<int>(1, c.image->n)) >
                    kLargeImageBytes)
                return true;
    return false;
}

// Fills and strokes of paths from which a page drawn in one pass is drawn
// in bands on several threads (a few milliseconds of drawing at least):
// below, the bands' own cost (each walks every call and takes the glyph
// cache's lock for its text) eats the gain.
constexpr std::size_t kOnePassBandPaths = 4096;

// True when a page drawn in one pass has enough paths to draw for its bands
// to pay on several threads.
bool OnePassBandsPay(const std::vector<std::unique_ptr<Layer>>& layers)
{
    std::size_t paths = 0;
    for (const std::unique_ptr<Layer>& layer : layers)
        for (const LayerCommand& c : layer->Commands())
            if ((c.op == Op::FillPath || c.op == Op::StrokePath) && ++paths >= kOnePassBandPaths)
                return true;
    return false;
}

Window ResultWindow(const PageFit& fit, int targetWidth, int targetHeight, int marginX, int marginY)
{
    if (marginX <= 0 && marginY <= 0)
        return {0, 0, fit.areaWidth, fit.areaHeight};
    Window w;
    w.width = targetWidth;
    w.height = std::min(targetHeight, fit.areaHeight);
    w.left = fit.areaWidth >= targetWidth ? (fit.areaWidth - targetWidth) / 2 : 0;
    w.top = (fit.areaHeight - w.height) / 2;
    return w;
}

} // namespace

namespace {

// Lines of a render kept to be said later, each with its level.
using KeptLines = std::vector<std::pair<vx::LogLevel, std::string>>;

// What a library context holds back of its warnings: the last one and how
// many times it came (it says "... repeated n times..." when another comes).
struct HeldWarning
{
    std::array<char, sizeof(fz_warn_context::message)> message{};
    int count = 0;
    void From(const fz_context* ctx)
    {
        std::memcpy(message.data(), ctx->warn.message, message.size());
        count = ctx->warn.count;
    }
    void To(fz_context* ctx) const
    {
        std::memcpy(ctx->warn.message, message.data(), message.size());
        ctx->warn.count = count;
    }
};

// Says kept lines in order on the document's log; the document's context
// then holds back what the context that made them held back.
void SayKept(PdfDocumentImpl* doc, const KeptLines& lines, const HeldWarning* held)
{
    for (const auto& line : lines)
        vx::Log(doc->log, line.first, line.second);
    if (held)
        held->To(doc->ctx);
}

} // namespace

// A page's recorded calls and what drawing them needs of its render.
struct PageRecording::Impl
{
    // Lines of the render so far, to be said when it is drawn (a page read
    // ahead); empty when they were said as they came.
    KeptLines lines;
    // The held warning of the context that recorded it, when not the
    // document's own.
    bool clone = false;
    HeldWarning held;
    bool failed = false; // the page could not be read: nothing to draw
    int colorMode = 1, targetWidth = 0, targetHeight = 0, marginX = 0, marginY = 0;
    PageFit fit;
    bool transparency = false, smooth = false;
    CPDF_PageRenderContext context;
};

namespace {

// Reads the page and records its calls into rec, with library context ctx;
// log lines to log. Throws when the page cannot be read.
void RecordPageInto(PdfPageImpl* page, fz_context* ctx, const LogFn& log, int colorMode,
                    int targetWidth, int targetHeight, int rotate, int marginX, int marginY,
                    PageRecording::Impl* rec)
{
    const PageFit fit =
        ComputePageFit(page->bounds.x1 - page->bounds.x0, page->bounds.y1 - page->bounds.y0,
                       targetWidth, targetHeight, rotate, marginX, marginY);
    const fz_matrix ctm = DisplayMatrix(page->bounds, fit);
    char err[256] = "";

    auto content = std::make_unique<Layer>(ctx);
    std::vector<std::string> leftOut;
    if (!LeaveOutUndrawable(ctx, pdf_page_from_fz_page(ctx, page->page), &leftOut, err, sizeof err))
        vx::Log(log, vx::LogLevel::Debug, std::string("cannot check the page's objects: ") + err);
    for (const std::string& what : leftOut)
        vx::Log(log, vx::LogLevel::Warning, "Left out of the page: " + what);
    // With a cookie, the interpreter skips an object it cannot draw and goes
    // on with the rest of the page, counting it.
    ContentRunResult run;
    if (!RunPageIntoLayer(ctx, pdf_page_from_fz_page(ctx, page->page), content.get(), ctm, "Print",
                          &run, err, sizeof err))
        throw PdfError(std::string("cannot read the page: ") + err);
    if (run.formsTooDeep > 0)
        vx::Log(log, vx::LogLevel::Warning, "Left out of the page: " + FormsTooDeepLine());
    if (run.skipped > 0)
        vx::Log(log, vx::LogLevel::Warning,
                std::to_string(run.skipped) +
                    " object(s) of the page could not be drawn and were left out");
    const bool transparency = content->NeedsBackgroundAlpha();
    const bool smooth = content->OnlyObjectIsImage();
    if (smooth) {
        vx::Log(log, vx::LogLevel::Debug, "Current Page Contains only 1 Image.");
        vx::Log(log, vx::LogLevel::Debug, "");
    }

    // The annotation layers join the page's before any band is drawn.
    CPDF_PageRenderContext& context = rec->context;
    context.m_Layers.push_back(std::move(content));
    pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page->page);
    GenerateLinkAppearances(ctx, pdfPage);
    std::vector<std::string> annotsLeftOut;
    AppendAnnotationLayers(ctx, pdfPage, ctm, /*printing=*/false, &context.m_Layers,
                           &annotsLeftOut);
    for (const std::string& what : annotsLeftOut)
        vx::Log(log, vx::LogLevel::Warning, "Left out of an annotation: " + what);
    rec->colorMode = colorMode;
    rec->targetWidth = targetWidth;
    rec->targetHeight = targetHeight;
    rec->marginX = marginX;
    rec->marginY = marginY;
    rec->fit = fit;
    rec->transparency = transparency;
    rec->smooth = smooth;
}

// Draws a recorded page with the document's context. *rendering is set once
// the page is past the early failures (no area bitmap), from which the entry
// returns without its exit line.
PdfBitmapPtr DrawRecorded(PdfDocumentImpl* doc, PageRecording::Impl* rec,
                          const PageRenderSetup& setup, bool* rendering)
{
    fz_context* ctx = doc->ctx;
    const LogFn& log = doc->log;
    const int colorMode = rec->colorMode, targetWidth = rec->targetWidth,
              targetHeight = rec->targetHeight, marginX = rec->marginX, marginY = rec->marginY;
    const PageFit& fit = rec->fit;
    const bool transparency = rec->transparency, smooth = rec->smooth;
    CPDF_PageRenderContext& context = rec->context;
    for (const std::unique_ptr<Layer>& layer : context.m_Layers)
        layer->SetContext(ctx);

    // Only the window that stays once the margins are cut is drawn. A page
    // that draws the same in gray (most text and line art) is drawn straight
    // into the result, in one pass where its images allow. Any other page is
    // drawn band by band into one reused RGB band buffer and converted into
    // the result's rows, so it never holds more than its result and one band
    // (and the library's group and mask buffers are band-sized too). Every
    // band plays every object, but the render device hands the draw device
    // only what reaches the band.
    const Window window = ResultWindow(fit, targetWidth, targetHeight, marginX, marginY);
    const bool direct = colorMode == 1 && !transparency &&
                        setup.drawing != PageRenderSetup::Drawing::RgbBands &&
                        PageDrawsSameInGray(ctx, context.m_Layers);
    const bool rgbRows = !direct || setup.drawing == PageRenderSetup::Drawing::DirectInRgbBands;
    const int groupDepth = GroupDepth(context.m_Layers);
    const int bandRows = rgbRows ? AreaBandRows(fit.areaWidth, transparency, groupDepth > 0)
                                 : DirectBandRows(context.m_Layers, window);
    AreaSamples samples; // the band buffer of bands drawn one after another
    // Drawn direct, the rows of the window are drawn at the area's full width
    // (the geometry of a band of the area: image and edge sampling the same)
    // and the margins are cut off afterwards.
    auto out = std::make_unique<PdfBitmap>(direct ? fit.areaWidth : window.width, window.height,
                                           colorMode == 2 ? FPDFBitmap_BGR : FPDFBitmap_Gray,
                                           PdfBitmap::Uninitialized{}, doc->buffers);
    *rendering = true;
    if (setup.makeRenderer)
        context.m_pPageRenderer =
            setup.makeRenderer(ctx, fit.areaWidth, fit.areaHeight, colorMode == 2 ? 2 : 1, log);
    else {
        auto mark = std::make_shared<Varnix_MarkObjectRenderer>(
            ctx, 2, fit.areaWidth, fit.areaHeight, "", colorMode == 2 ? 2 : 1, 600, 600, log);
        mark->PlaneUnwanted(); // nothing on the print road reads it
        context.m_pPageRenderer = std::move(mark);
    }
    const DeviceRect rect{fit.left, fit.top, fit.right, fit.bottom};
    const int windowEnd = window.top + window.height;
    bool imagesLeftOut = false;
    // Only the rows of the window that the page's objects reach are drawn;
    // the others are white. At least one row is, so that the page renderer
    // still sees every object.
    PaintedArea painted;
    RowSpan ink = InkRows(ctx, context.m_Layers, window.top, windowEnd, &painted);
    if (ink.top == ink.bottom)
        ink = {window.top, window.top + 1};
    // Banded through RGB, bands start at multiples of bandRows of the area,
    // whatever the window: the same area is drawn the same way, with or
    // without margins. Drawn direct, they start at the window's top; a page
    // of heavy drawing (paths and shadings covering the window four times
    // over, or images half of it) whose images all fit the store is drawn in
    // bands of a fixed height on several threads (each band clips what
    // crosses its edges). Which pages go by bands depends only on the page,
    // never on the number of threads.
    const double windowArea = double(std::max(1, window.height)) * double(fit.areaWidth);
    const bool heavy = painted.other >= 4 * windowArea || painted.images >= 0.5 * windowArea;
    // Through RGB the same, in bands of kParallelRgbRows on the area's grid
    // (a buffer for each thread).
    const bool parallel = heavy && !LargeImage(context.m_Layers) &&
                          (direct ? !rgbRows && bandRows == window.height : !direct);
    // A page drawn in one pass whose calls draw the same bytes in bands
    // (BandsDrawLikeOnePass) and that has enough to draw for threads to pay
    // is drawn in bands of about kParallelBandRows on the page threads, each
    // band clipping its edges to the one pass's rows (OnePassRows): those of
    // its bitmap, cut to the page rectangle. On one thread it stays one pass:
    // the same bytes, without drawing twice what crosses a band's edge.
    const fz_irect onePassClip{std::max(0, fit.left), std::max(ink.top, fit.top),
                               std::min(fit.areaWidth, fit.right),
                               std::min(ink.bottom, fit.bottom)};
    std::vector<int> onePassEdges;
    if (!parallel && direct && !rgbRows && bandRows == window.height && !smooth &&
        gdi::PageThreadCount() > 1 && OnePassBandsPay(context.m_Layers)) {
        const OnePassBanding banding = BandsDrawLikeOnePass(ctx, context.m_Layers, onePassClip);
        if (banding.possible)
            onePassEdges = OnePassBandEdges(banding, ink.top, ink.bottom, kParallelBandRows);
    }
    bool likeOnePass = onePassEdges.size() > 2;
    const int rowsPerBand = !parallel ? bandRows
                            : direct  ? std::min(bandRows, kParallelBandRows)
                                      : kParallelRgbRows;
    const int gridTop = rgbRows ? 0 : window.top;
    const int firstBandTop = gridTop + (ink.top - gridTop) / rowsPerBand * rowsPerBand;
    const int bandCount = likeOnePass ? int(onePassEdges.size()) - 1
                                      : (ink.bottom - firstBandTop + rowsPerBand - 1) / rowsPerBand;
    if (direct)
        doc->Log("Page drawn in gray, " + std::to_string(likeOnePass ? 1 : bandCount) +
                 " band(s).");

    // One band: rows [y0, y0 + rows) of the area drawn with library context
    // c, every layer played; the page renderer is told of each object once,
    // while the first band is drawn. False when its bitmap cannot be made.
    struct BandResult
    {
        int leftOut = 0;
        std::string why;
        int misses = 0; // calls not drawn as the one pass draws them
    };
    // Rows [y0, y0 + rows) of a band's samples into the window of the result.
    auto convertBand = [&](const AreaSamples& band, int y0, int rows) {
        const int top = std::max(y0, window.top), end = std::min(y0 + rows, windowEnd);
        Convert(band, fit.areaWidth, transparency, window.left, top - y0, end - top,
                top - window.top, out.get());
    };
    auto drawBand = [&](fz_context* c, int y0, int rows, bool first, AreaSamples* band,
                        BandResult* result, bool convert = true) {
        DrawTarget target;
        target.ctx = c;
        if (direct) {
            ClearRows(out.get(), y0 - window.top, rows);
            if (!CreateTargetShim(c, fz_device_gray(c), 0, y0, fit.areaWidth, rows, false, smooth,
                                  out->Row(y0 - window.top), out->Stride(), &target.pix,
                                  &target.draw))
                return false;
        } else {
            if (std::exchange(band->clearedRows, 0) != rows)
                band->Clear(transparency, rows);
            if (!CreateTargetShim(c, fz_device_rgb(c), 0, y0, fit.areaWidth, rows, transparency,
                                  smooth, band->data.get(), band->stride, &target.pix,
                                  &target.draw))
                return false;
        }
        char bandErr[256] = "";
        RenderDevice device(c, target.draw, fit.areaWidth, fit.areaHeight, colorMode == 1, log);
        device.SetPixmap(target.pix);
        device.SetBand(y0, y0 + rows);
        device.SetGrayTarget(direct);
        device.SetImageLerp(smooth && !setup.libraryImageLerp);
        device.SetBilevelImages(direct && smooth && setup.bilevelImages);
        device.SetRenderer(first ? context.m_pPageRenderer : nullptr);
        if (!device.SetClip_Rect(rect, bandErr, sizeof bandErr))
            throw PdfError(std::string("cannot clip to the page: ") + bandErr);
        {
            std::optional<OnePassRows> onePass;
            if (likeOnePass)
                onePass.emplace(target.draw, y0, y0 + rows, onePassClip.y0, onePassClip.y1);
            CPDF_ProgressiveRenderer player(&context.m_Layers, &device,
                                            first ? context.m_pPageRenderer.get() : nullptr,
                                            setup.renderStatusType);
            player.SetRenderParam(0);
            player.Start(nullptr);
            if (player.GetStatus() != CPDF_ProgressiveRenderer::Status::kDone)
                throw PdfError("cannot render the page: " + player.Error());
            result->misses = onePass ? onePass->Misses() : 0;
        }
        if (!device.PopClip(bandErr, sizeof bandErr) ||
            !CloseShim(c, target.draw, bandErr, sizeof bandErr))
            throw PdfError(std::string("cannot finish the page: ") + bandErr);
        result->leftOut = device.ImagesLeftOut(&result->why);
        device.SetRenderer(nullptr);
        if (!direct && convert)
            convertBand(*band, y0, rows);
        return true;
    };

    // Band b's rows of the area: drawn direct, cut to the ink rows.
    auto bandSpan = [&](int b, int* y0, int* rows) {
        if (likeOnePass) {
            *y0 = onePassEdges[std::size_t(b)];
            *rows = onePassEdges[std::size_t(b) + 1] - *y0;
            return;
        }
        *y0 = firstBandTop + b * rowsPerBand;
        if (direct) {
            const int top = std::max(*y0, ink.top);
            *rows = std::min(*y0 + rowsPerBand, ink.bottom) - top;
            *y0 = top;
        } else {
            *rows = std::min(rowsPerBand, fit.areaHeight - *y0);
        }
    };
    int written = INT_MAX, writtenEnd = 0; // rows of the window written white or drawn
    for (int b = 0; b < bandCount; ++b) {
        int y0 = 0, rows = 0;
        bandSpan(b, &y0, &rows);
        written = std::min(written, std::max(y0, window.top) - window.top);
        writtenEnd = std::max(writtenEnd, std::min(y0 + rows, windowEnd) - window.top);
    }
    std::vector<BandResult> results(std::size_t(std::max(0, bandCount)));
    std::vector<char> made(results.size(), 0);
    // Through RGB, a page that is not heavy keeps its bands; without images
    // they are drawn on as many threads as their buffers' budget allows.
    const int bufferRows = std::min(rowsPerBand, std::max(1, fit.areaHeight));
    const unsigned spread =
        direct || parallel || bandCount < 2 || DrawsImages(context.m_Layers)
            ? 1
            : RgbBandThreads(fit.areaWidth, bufferRows, transparency, groupDepth,
                             std::int64_t(out->Stride()) * out->Height());
    if ((parallel || likeOnePass || spread > 1) && bandCount > 1) {
        // The first band (the page renderer's) on this thread's context, the
        // others each on a clone of it, all on the page threads; through RGB
        // each band has a buffer of its own from the document's buffers.
        std::optional<ExtendedShadings> extended;
        if (parallel) {
            DecodeImagesWhole(ctx, context.m_Layers, direct && smooth && setup.bilevelImages);
            extended.emplace(context.m_Layers);
        }
        const unsigned threads = direct     ? 0
                                 : parallel ? std::min(gdi::PageThreadCount(), kRgbBandThreads)
                                            : spread;
        gdi::ForEachPart(std::size_t(bandCount), threads, [&](std::size_t b) {
            int y0 = 0, rows = 0;
            bandSpan(int(b), &y0, &rows);
            AreaSamples own;
            if (!direct && !own.Allocate(fit.areaWidth, bufferRows, transparency, *doc->buffers))
                return; // not made
            if (b == 0) {
                made[b] = drawBand(ctx, y0, rows, true, &own, &results[b]);
                return;
            }
            FzContextPtr clone(fz_clone_context(ctx));
            if (!clone)
                throw std::bad_alloc();
            made[b] = drawBand(clone.get(), y0, rows, false, &own, &results[b]);
        });
    } else {
        if (!direct && !samples.Allocate(fit.areaWidth, bufferRows, transparency, *doc->buffers)) {
            doc->Log("Create Bitmap Failure.");
            return nullptr;
        }
        // Through RGB on several threads, the bands of a page with alpha
        // (whose conversion flattens every pixel) are converted beside the
        // drawing of the next one, in a second buffer (the bands alternate).
        AreaSamples second;
        const bool beside = !direct && transparency && bandCount > 1 &&
                            gdi::PageThreadCount() > 1 &&
                            std::int64_t(samples.stride) * bufferRows <= kBesideBandBytes &&
                            second.Allocate(fit.areaWidth, bufferRows, transparency, *doc->buffers);
        BandBeside work;
        for (int b = 0; b < bandCount; ++b) {
            int y0 = 0, rows = 0;
            bandSpan(b, &y0, &rows);
            AreaSamples* band = beside && b % 2 == 1 ? &second : &samples;
            made[std::size_t(b)] =
                drawBand(ctx, y0, rows, b == 0, band, &results[std::size_t(b)], !beside);
            if (!made[std::size_t(b)])
                break;
            if (beside) {
                work.Join(); // the band before: its buffer is drawn into next
                int nextY0 = 0, nextRows = 0;
                if (b + 2 < bandCount)
                    bandSpan(b + 2, &nextY0, &nextRows);
                work.Start([&convertBand, band, y0, rows, nextRows, transparency] {
                    convertBand(*band, y0, rows);
                    if (nextRows > 0) {
                        band->Clear(transparency, nextRows);
                        band->clearedRows = nextRows;
                    }
                });
            }
        }
        work.Join();
    }
    if (likeOnePass && std::any_of(results.begin(), results.end(),
                                   [](const BandResult& r) { return r.misses > 0; })) {
        // Something was drawn under another clip than the page's: the page
        // again, in one pass.
        likeOnePass = false;
        BandResult again;
        if (!drawBand(ctx, ink.top, ink.bottom - ink.top, false, &samples, &again)) {
            doc->Log("Create Bitmap Failure.");
            return nullptr;
        }
    }
    for (std::size_t b = 0; b < results.size(); ++b) {
        if (!made[b]) {
            doc->Log("Create Bitmap Failure.");
            return nullptr;
        }
        if (results[b].leftOut > 0 && !imagesLeftOut) {
            imagesLeftOut = true; // each band meets the same images again
            vx::Log(log, vx::LogLevel::Warning,
                    "Left out of the page: " +
                        std::string(results[b].leftOut > 1 ? "images" : "an image") +
                        " that cannot be drawn (" + results[b].why + ")");
        }
    }
    if (setup.bandsDrawn)
        *setup.bandsDrawn = onePassEdges.size() > 2 && !likeOnePass ? 1 : bandCount;
    const bool marginsKept = setup.leaveMarginColumns && setup.leaveWhiteRowsUnwritten;
    if (direct && !(marginsKept ? out->ShowColumns(window.left, window.width)
                                : out->CropColumns(window.left, window.width, written, writtenEnd)))
        throw PdfError("cannot cut the margins off the page");
    out->SetInkRows(ink.top - window.top, ink.bottom - window.top);
    if (!setup.leaveWhiteRowsUnwritten) {
        ClearRows(out.get(), 0, written);
        ClearRows(out.get(), writtenEnd, out->Height() - writtenEnd);
    }
    if (transparency)
        doc->Log("Current page has alpha value.");

    if (context.m_pPageRenderer)
        Varnix_Renderer::ResetFontDownloadTable(context.m_pPageRenderer->GetFontDownloadTable());
    context.m_Layers.clear();
    return out;
}

} // namespace
} // namespace gdirender

using namespace gdirender;

bool cropRawDataToTargetWH(std::uint8_t* buffer, std::uint64_t srcWidth, std::uint64_t srcHeight,
                           std::uint64_t srcStride, std::uint64_t dstWidth, std::uint64_t dstHeight,
                           std::uint64_t dstStride, unsigned bitsPerPixel, const LogFn& log)
{
    if (srcWidth <= dstWidth && srcHeight <= dstHeight)
        return true;
    if (!buffer || bitsPerPixel == 0 || dstStride > srcStride ||
        srcWidth > (UINT64_MAX / bitsPerPixel)) {
        if (log)
            log(vx::LogLevel::Debug, "cropRawDataToTargetWH(): window does not fit the raster");
        return false;
    }
    const std::uint64_t left = srcWidth >= dstWidth ? (srcWidth - dstWidth) / 2 : 0;
    const std::uint64_t start = std::uint64_t(bitsPerPixel) * left / 8;
    const std::uint64_t rows = std::min(dstHeight, srcHeight);
    const std::uint64_t top = (srcHeight - rows) / 2;
    // A window row may run into the source row's padding, never past the row.
    const std::uint64_t copy = start < srcStride ? std::min(dstStride, srcStride - start) : 0;
    std::vector<std::uint8_t> row;
    try {
        row.resize(srcStride);
    } catch (const std::exception&) {
        if (log) {
            char line[128];
            std::snprintf(line, sizeof line, "failed to malloc(%" PRIu64 "): %s", srcStride,
                          std::strerror(ENOMEM));
            log(vx::LogLevel::Debug, line);
        }
        return false;
    }
    // Destination rows are packed from the start of the buffer; the row copy
    // lets a destination row overlap its own source row.
    for (std::uint64_t y = top; y < top + rows; ++y) {
        std::memcpy(row.data(), buffer + y * srcStride, srcStride);
        std::memcpy(buffer + (y - top) * dstStride, row.data() + start, copy);
    }
    return true;
}

PdfBitmapPtr VARNIX_RenderPageToBmp(PdfDocument* document, PdfPage* page, int colorMode,
                                    int targetWidth, int targetHeight, int rotate, int marginX,
                                    int marginY)
{
    return RenderPageWithSetup(document, page, colorMode, targetWidth, targetHeight, rotate,
                               marginX, marginY, PageRenderSetup{});
}

PdfBitmapPtr gdirender::RenderPageWithSetup(PdfDocument* document, PdfPage* page, int colorMode,
                                            int targetWidth, int targetHeight, int rotate,
                                            int marginX, int marginY, const PageRenderSetup& setup)
{
    return DrawPageRecording(document,
                             RecordPage(document, page, colorMode, targetWidth, targetHeight,
                                        rotate, marginX, marginY, setup),
                             setup);
}

namespace gdirender {
namespace {

constexpr char kEntryName[] = "VARNIX_RenderPageToBmp";

// A debug line of the render; a failing log is not the render's failure.
void Say(const LogFn& log, const std::string& line) noexcept
{
    try {
        if (log)
            log(vx::LogLevel::Debug, line);
    } catch (...) {
    }
}

// RecordPage with library context ctx and log lines to log.
PageRecording::Impl* RecordWith(PdfDocument* document, PdfPage* page, int colorMode,
                                int targetWidth, int targetHeight, int rotate, int marginX,
                                int marginY, fz_context* ctx, const LogFn& log,
                                PageRecording::Impl* rec)
{
    Say(log, std::string(kEntryName) + "===>");
    if (!document || !page || page->Impl()->doc != document->Impl()) {
        rec->failed = true;
        return rec;
    }
    try {
        RecordPageInto(page->Impl(), ctx, log, colorMode, targetWidth, targetHeight, rotate,
                       marginX, marginY, rec);
    } catch (const std::bad_alloc&) {
        Say(log, "out of memory rendering the page");
        rec->failed = true;
    } catch (const std::exception& e) {
        Say(log, e.what());
        rec->failed = true;
    } catch (...) {
        Say(log, "unknown failure rendering the page");
        rec->failed = true;
    }
    if (rec->failed)
        rec->context.m_Layers.clear();
    return rec;
}

} // namespace

std::size_t PageRecording::Bytes() const
{
    std::size_t bytes = 0;
    if (m_impl)
        for (const std::unique_ptr<Layer>& layer : m_impl->context.m_Layers)
            bytes += layer->Bytes();
    return bytes;
}

PageRecording::PageRecording() = default;
PageRecording::~PageRecording() = default;
PageRecording::PageRecording(PageRecording&&) noexcept = default;
PageRecording& PageRecording::operator=(PageRecording&&) noexcept = default;

PageRecording RecordPage(PdfDocument* document, PdfPage* page, int colorMode, int targetWidth,
                         int targetHeight, int rotate, int marginX, int marginY,
                         const PageRenderSetup& /*setup*/)
{
    PageRecording recording;
    recording.m_impl = std::make_unique<PageRecording::Impl>();
    const LogFn noLog;
    const LogFn& log = document ? document->Log() : noLog;
    RecordWith(document, page, colorMode, targetWidth, targetHeight, rotate, marginX, marginY,
               document ? document->Impl()->ctx : nullptr, log, recording.m_impl.get());
    return recording;
}

PdfBitmapPtr DrawPageRecording(PdfDocument* document, PageRecording recording,
                               const PageRenderSetup& setup)
{
    PageRecording::Impl* rec = recording.m_impl.get();
    if (!document || !rec)
        return nullptr;
    const LogFn& log = document->Log();
    SayKept(document->Impl(), rec->lines, rec->clone ? &rec->held : nullptr);
    rec->lines.clear();
    if (rec->failed)
        return nullptr;
    PdfBitmapPtr result;
    bool rendering = false;
    try {
        result = DrawRecorded(document->Impl(), rec, setup, &rendering);
    } catch (const std::bad_alloc&) {
        Say(log, "out of memory rendering the page");
    } catch (const std::exception& e) {
        Say(log, e.what());
    } catch (...) {
        Say(log, "unknown failure rendering the page");
    }
    if (rendering)
        Say(log, std::string("<===") + kEntryName);
    return result;
}

HeldWarnings HeldWarnings::Of(PdfDocument* document)
{
    const fz_context* ctx = document->Impl()->ctx;
    HeldWarnings held;
    held.m_message.assign(ctx->warn.message, ctx->warn.message + sizeof ctx->warn.message);
    held.m_count = ctx->warn.count;
    return held;
}

void HeldWarnings::PutBack(PdfDocument* document) const
{
    fz_context* ctx = document->Impl()->ctx;
    std::memcpy(ctx->warn.message, m_message.data(),
                std::min(m_message.size(), sizeof ctx->warn.message));
    ctx->warn.count = m_count;
}

bool PageAhead::Args::SameAs(const Args& o) const
{
    return colorMode == o.colorMode && targetWidth == o.targetWidth &&
           targetHeight == o.targetHeight && rotate == o.rotate && marginX == o.marginX &&
           marginY == o.marginY && !setup.makeRenderer && !o.setup.makeRenderer;
}

struct PageAhead::Impl
{
    PdfDocument* document = nullptr;
    FzContextPtr ctx; // the clone the pages are read with
    std::thread thread;
    std::mutex m;
    std::condition_variable wake, done;
    bool quit = false;
    bool pending = false; // a page to read was handed to the thread
    bool ready = false;   // the page handed was read
    // The page to read.
    int index = 0, width = 0, height = 0;
    bool record = true;       // record it when it has the size expected
    PdfPage* given = nullptr; // else: record this page of the caller's
    Args args;
    // What was read.
    KeptLines loadLines;
    HeldWarning loadHeld; // the clone's held warning once the page was loaded
    std::unique_ptr<PdfPageImpl> page;
    std::string loadError; // the PdfError of the load; empty when loaded
    bool recorded = false;
    PageRecording recording;
    KeptLines* sink = nullptr; // where the clone's messages go meanwhile

    // The clone's messages, kept; runs inside the library: must not throw.
    static void OnMessage(void* user, const char* message)
    {
        try {
            Impl* self = static_cast<Impl*>(user);
            if (self->sink)
                self->sink->emplace_back(vx::LogLevel::Debug, message ? message : "");
        } catch (...) {
        }
    }

    // A recording handed to the caller: the document's context now holds
    // back what the clone held back after it (its lines are said when it is
    // drawn; nothing of the library's is said in between).
    void HandOver(PageRecording* taken)
    {
        if (taken->m_impl->clone)
            taken->m_impl->held.To(document->Impl()->ctx);
        taken->m_impl->clone = false;
    }

    // Records page into recording; false when there was no memory for it.
    bool RecordInto(PdfPage* page)
    {
        try {
            recording.m_impl = std::make_unique<PageRecording::Impl>();
            KeptLines* lines = &recording.m_impl->lines;
            sink = lines;
            const LogFn log = [lines](vx::LogLevel level, std::string_view text) {
                lines->emplace_back(level, std::string(text));
            };
            RecordWith(document, page, args.colorMode, args.targetWidth, args.targetHeight,
                       args.rotate, args.marginX, args.marginY, ctx.get(), log,
                       recording.m_impl.get());
            sink = nullptr;
            recording.m_impl->clone = true;
            recording.m_impl->held.From(ctx.get());
            return true;
        } catch (...) {
            sink = nullptr;
            recording = PageRecording(); // recorded by the caller
            return false;
        }
    }

    void Read()
    {
        loadLines.clear();
        loadError.clear();
        page.reset();
        recorded = false;
        recording = PageRecording();
        if (given) {
            recorded = RecordInto(given);
            return;
        }
        sink = &loadLines;
        try {
            page = LoadPageImpl(document->Impl(), ctx.get(), index);
        } catch (const std::exception& e) {
            loadError = e.what();
        }
        if (!page) {
            if (loadError.empty())
                loadError = "out of memory loading the page";
            sink = nullptr;
            loadHeld.From(ctx.get());
            return;
        }
        sink = nullptr;
        loadHeld.From(ctx.get());
        const int w = int(std::lround(page->bounds.x1 - page->bounds.x0));
        const int h = int(std::lround(page->bounds.y1 - page->bounds.y0));
        if (!record || w != width || h != height)
            return; // recorded in its turn
        // RecordWith catches what the page throws.
        PdfPage facade(std::move(page));
        recorded = RecordInto(&facade);
        page = std::move(facade.m_impl);
    }

    void Run()
    {
        gdi::TakeNoSignals();
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            wake.wait(lock, [this] { return quit || pending; });
            if (quit)
                return;
            lock.unlock();
            Read();
            lock.lock();
            pending = false;
            ready = true;
            done.notify_all();
        }
    }

    void Wait()
    {
        std::unique_lock<std::mutex> lock(m);
        done.wait(lock, [this] { return !pending; });
    }
};

PageAhead::PageAhead(PdfDocument* document) : m_impl(std::make_unique<Impl>())
{
    m_impl->document = document;
}

PageAhead::~PageAhead()
{
    if (m_impl->thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_impl->m);
            m_impl->quit = true;
        }
        m_impl->wake.notify_all();
        m_impl->thread.join();
    }
    // Recordings are dropped with the document's context.
    if (PageRecording::Impl* rec = m_impl->recording.m_impl.get())
        for (const std::unique_ptr<Layer>& layer : rec->context.m_Layers)
            layer->SetContext(m_impl->document->Impl()->ctx);
}

bool PageAhead::Post(int index, int width, int height, bool record, PdfPage* given,
                     const Args& args)
{
    Impl& a = *m_impl;
    Drop();
    if (!a.ctx) {
        a.ctx.reset(fz_clone_context(a.document->Impl()->ctx));
        if (!a.ctx)
            return false;
        fz_set_error_callback(a.ctx.get(), &Impl::OnMessage, &a);
        fz_set_warning_callback(a.ctx.get(), &Impl::OnMessage, &a);
    }
    // The clone goes on from the warning the document's context holds back,
    // as that context would read the page: the page before is recorded, and
    // drawing it says no more of the library's warnings as a rule.
    HeldWarning held;
    held.From(a.document->Impl()->ctx);
    held.To(a.ctx.get());
    if (!a.thread.joinable())
        a.thread = std::thread([&a] { a.Run(); });
    {
        std::lock_guard<std::mutex> lock(a.m);
        a.index = index;
        a.width = width;
        a.height = height;
        a.args = args;
        a.record = record;
        a.given = given;
        a.ready = false;
        a.pending = true;
    }
    a.wake.notify_all();
    m_started = true;
    m_index = index;
    return true;
}

bool PageAhead::Start(int index, int width, int height, bool record, const Args& args)
{
    return Post(index, width, height, record, nullptr, args);
}

PageRecording PageAhead::Record(PdfPage* page, const Args& args)
{
    if (!page || !Post(page->Index(), 0, 0, true, page, args))
        return PageRecording();
    m_impl->Wait();
    m_started = false;
    m_impl->given = nullptr;
    PageRecording taken = std::move(m_impl->recording);
    m_impl->recording = PageRecording();
    if (taken)
        m_impl->HandOver(&taken);
    return taken;
}

PdfPagePtr PageAhead::TakePage()
{
    Impl& a = *m_impl;
    a.Wait();
    SayKept(a.document->Impl(), a.loadLines, &a.loadHeld);
    a.loadLines.clear();
    if (!a.page) {
        m_started = false;
        throw PdfError(a.loadError);
    }
    // The document's own pages are dropped with its context.
    return PdfPagePtr(new PdfPage(std::move(a.page)));
}

PageRecording PageAhead::TakeRecording(const Args& args)
{
    Impl& a = *m_impl;
    m_started = false;
    PageRecording taken = std::move(a.recording);
    a.recording = PageRecording();
    if (!a.recorded || !taken.m_impl || !args.SameAs(a.args))
        return PageRecording();
    a.HandOver(&taken);
    return taken;
}

void PageAhead::Drop()
{
    if (!m_started)
        return;
    Impl& a = *m_impl;
    a.Wait();
    a.loadLines.clear();
    a.page.reset();
    a.recording = PageRecording();
    m_started = false;
}

} // namespace gdirender
