#include "print/gdifilter/render/imagebilevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "print/gdifilter/common/bandthreads.h"

namespace gdirender {
namespace {

// The index of the image pixel nearest the centre of device pixel p, for an
// image of size pixels spanning extent device pixels from origin (a negative
// extent: mirrored, spanning leftwards or upwards). Whole numbers: the
// centre of pixel k of the span lies at (2k + 1) / (2 |extent|) of the image.
int Nearest(long long p, long long origin, long long extent, int size)
{
    const long long k = extent > 0 ? p - origin : origin - 1 - p;
    const long long at = (2 * k + 1) * size / (2 * (extent < 0 ? -extent : extent));
    return int(std::clamp<long long>(at, 0, size - 1));
}

// Nearest for count device pixels from first on, less offset.
std::vector<int> NearestIndex(int first, int count, long long origin, long long extent, int size,
                              int offset)
{
    std::vector<int> index(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        index[std::size_t(i)] = Nearest(first + i, origin, extent, size) - offset;
    return index;
}

// Images that decode at full size to more than this are left to the draw
// device, which decodes them reduced for a shrink (the page renderer bands
// a page whose image does not fit it, and the store keeps less).
constexpr double kMostBytes = 48 << 20;

bool Whole(float v) { return std::fabs(v) < 1e9f && std::floor(v) == v; }

} // namespace

bool PaintBilevelImage(fz_context* ctx, const LerpTarget& target, fz_image* image, fz_matrix ctm,
                       const unsigned char* maskGray)
{
    fz_pixmap* dest = target.dest;
    if (!dest || dest->n != 1 || dest->alpha || dest->seps || !image || image->w <= 0 ||
        image->h <= 0 || image->scalable || image->bpc != 1 || image->n != 1 || image->mask ||
        image->interpolate || image->use_colorkey || bool(maskGray) != bool(image->imagemask) ||
        double(image->w) * double(image->h) > kMostBytes)
        return false;
    if (!image->imagemask &&
        (!image->colorspace || !fz_colorspace_is_gray(ctx, image->colorspace) ||
         !dest->colorspace || !fz_colorspace_is_gray(ctx, dest->colorspace)))
        return false;
    ctm = fz_gridfit_matrix(0, ctm);
    // Fitted to the grid, an upright image spans whole device pixels.
    if (ctm.b != 0 || ctm.c != 0 || ctm.a == 0 || ctm.d == 0 || !Whole(ctm.a) || !Whole(ctm.d) ||
        !Whole(ctm.e) || !Whole(ctm.f))
        return false;
    const fz_irect box = fz_irect_from_rect(fz_transform_rect(fz_unit_rect, ctm));
    const fz_irect clip =
        fz_intersect_irect(box, fz_intersect_irect(fz_pixmap_bbox(ctx, dest), target.scissor));
    if (fz_is_empty_irect(clip))
        return true; // nothing of it reaches the bitmap
    const int w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
    const long long ox = static_cast<long long>(ctm.e), ex = static_cast<long long>(ctm.a);
    const long long oy = static_cast<long long>(ctm.f), ey = static_cast<long long>(ctm.d);
    // The index moves one way across the clip: its ends bound it.
    const int c0 = Nearest(clip.x0, ox, ex, image->w), c1 = Nearest(clip.x1 - 1, ox, ex, image->w);
    const int r0 = Nearest(clip.y0, oy, ey, image->h), r1 = Nearest(clip.y1 - 1, oy, ey, image->h);
    // The part of the image the clip shows, at full size (a decoder's
    // reduction would average pixels into greys): asked for at the image's
    // own size, the decoder reduces nothing, and the matrix comes back as
    // the part it decoded (maybe more, or the whole image).
    const fz_irect part{std::min(c0, c1), std::min(r0, r1), std::max(c0, c1) + 1,
                        std::max(r0, r1) + 1};
    fz_matrix decoded = fz_scale(float(image->w), float(image->h));
    fz_pixmap* src = fz_get_pixmap_from_image(ctx, image, &part, &decoded, nullptr, nullptr);
    const int srcX = int(std::lround(decoded.e)), srcY = int(std::lround(decoded.f));
    bool painted = false;
    if (src->w == int(std::lround(decoded.a)) && src->h == int(std::lround(decoded.d)) &&
        srcX <= part.x0 && srcY <= part.y0 && srcX + src->w >= part.x1 &&
        srcY + src->h >= part.y1 && src->n == 1 &&
        (image->imagemask ? src->alpha != 0 : src->alpha == 0)) {
        try {
            // Columns and rows of src.
            const std::vector<int> cols = NearestIndex(clip.x0, w, ox, ex, image->w, srcX);
            const std::vector<int> rows = NearestIndex(clip.y0, h, oy, ey, image->h, srcY);
            // Slightly shrunk or grown, most device pixels of a row take
            // consecutive image pixels: those runs are copied whole.
            struct Span
            {
                int at, from, count;
            };
            std::vector<Span> spans;
            for (int i = 0; i < w;) {
                int end = i + 1;
                while (end < w && cols[std::size_t(end)] == cols[std::size_t(end - 1)] + 1)
                    ++end;
                spans.push_back({i, cols[std::size_t(i)], end - i});
                i = end;
            }
            const bool copySpans = !maskGray && spans.size() * 8 <= std::size_t(w);
            const std::size_t ss = std::size_t(src->stride), ds = std::size_t(dest->stride);
            gdi::ForEachRowBand(std::size_t(h), 64, 0, [&](std::size_t b0, std::size_t b1) {
                for (std::size_t r = b0; r < b1; ++r) {
                    const unsigned char* sp = src->samples + std::size_t(rows[r]) * ss;
                    unsigned char* dp = dest->samples +
                                        std::size_t(clip.y0 + int(r) - dest->y) * ds +
                                        std::size_t(clip.x0 - dest->x);
                    if (!maskGray && r > b0 && rows[r] == rows[r - 1]) {
                        std::memcpy(dp, dp - ds, std::size_t(w)); // the row above again
                    } else if (copySpans) {
                        for (const Span& s : spans)
                            std::memcpy(dp + s.at, sp + s.from, std::size_t(s.count));
                    } else if (!maskGray) {
                        for (int i = 0; i < w; ++i)
                            dp[i] = sp[cols[std::size_t(i)]];
                    } else {
                        const unsigned char g = *maskGray;
                        for (int i = 0; i < w; ++i)
                            if (sp[cols[std::size_t(i)]] >= 128)
                                dp[i] = g;
                    }
                }
            });
            painted = true;
        } catch (...) {
            // Out of memory for the tables or threads: the draw device paints it.
        }
    }
    fz_drop_pixmap(ctx, src);
    return painted;
}

} // namespace gdirender
