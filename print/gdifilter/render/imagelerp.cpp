#include "print/gdifilter/render/imagelerp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "print/gdifilter/common/bandthreads.h"

namespace gdirender {
namespace {

// The draw device's fixed point.
constexpr int kPrec = 14;
constexpr int kMask = (1 << kPrec) - 1;
constexpr int kOne = 1 << kPrec;
constexpr int kHalf = 1 << (kPrec - 1);
constexpr int kLimit = 1 << (31 - kPrec);

inline int Lerp(int a, int b, int t) { return a + (((b - a) * t) >> kPrec); }

// The part of the image the draw device decodes for a clip: the clip mapped
// back into image pixels, widened by the scalers' support, inside the image.
fz_irect SourceArea(fz_matrix ctm, const fz_image* image, fz_irect clip)
{
    fz_matrix inverse;
    if (fz_try_invert_matrix(&inverse, ctm))
        return {0, 0, image->w, image->h};
    inverse = fz_post_scale(inverse, float(image->w), float(image->h));
    const float expansion = fz_matrix_max_expansion(inverse);
    fz_rect rect = fz_transform_rect(fz_rect_from_irect(clip), inverse);
    rect = fz_expand_rect(rect, std::max(expansion, 1.0f) * 4);
    return fz_intersect_irect(fz_irect_from_rect(rect), fz_irect{0, 0, image->w, image->h});
}

// Whether the draw device interpolates an image of w x h pixels drawn
// upright through ctm: when it magnifies it, but not past twice its size
// unless the image asks for interpolation.
bool Interpolated(fz_matrix ctm, int w, int h, bool asks)
{
    const float ex = std::sqrt(ctm.a * ctm.a + ctm.b * ctm.b);
    const float ey = std::sqrt(ctm.c * ctm.c + ctm.d * ctm.d);
    bool lerp = ex > float(w) || ey > float(h);
    if (!asks && (ex > float(w * 2) || ey > float(h * 2)))
        lerp = false;
    return lerp;
}

// First and end index i in [0, count) with lo <= start + i * step < hi; the
// set is a run since the position moves one way.
void Run(int start, int step, int count, int lo, int hi, int* first, int* end)
{
    *first = count;
    *end = count;
    int i = 0;
    for (; i < count; ++i) {
        const int p = start + i * step;
        if (p >= lo && p < hi)
            break;
    }
    *first = i;
    for (; i < count; ++i) {
        const int p = start + i * step;
        if (p < lo || p >= hi)
            break;
    }
    *end = i;
}

// Paints the image pixmap src (n components, no alpha) onto dest over bbox
// through ctm (image pixmap to device), as the draw device's bilinear
// painter does.
void Paint(fz_pixmap* dest, const fz_pixmap* src, fz_matrix ctm, fz_irect bbox)
{
    const int x = bbox.x0, y = bbox.y0;
    const int w = bbox.x1 - x, h = bbox.y1 - y;
    // Device to image space, then to fixed point, with the draw device's
    // float arithmetic and its half-pixel start.
    fz_matrix inv = fz_invert_matrix(fz_pre_scale(ctm, 1.0f / float(src->w), 1.0f / float(src->h)));
    const int fa = int(inv.a *= kOne);
    const int fd = int(inv.d *= kOne);
    inv.b *= kOne;
    inv.c *= kOne;
    inv.e *= kOne;
    inv.f *= kOne;
    const int u0 =
        int((inv.a * float(x)) + (inv.c * float(y)) + inv.e + ((inv.a + inv.c) * .5f)) - kHalf;
    const int v0 =
        int((inv.b * float(x)) + (inv.d * float(y)) + inv.f + ((inv.b + inv.d) * .5f)) - kHalf;
    const int sw = (src->w << kPrec) + kHalf, sh = (src->h << kPrec) + kHalf;
    const int n = src->n;

    // A pixel is painted when its position lies in [-HALF, size - ONE) on
    // both axes; its four samples are clamped to the image.
    int j0 = 0, j1 = 0, r0 = 0, r1 = 0;
    Run(u0 + kHalf, fa, w, 0, sw - kOne + kHalf, &j0, &j1);
    Run(v0 + kHalf, fd, h, 0, sh - kOne + kHalf, &r0, &r1);
    if (j0 >= j1 || r0 >= r1)
        return;
    std::vector<int> left(std::size_t(j1 - j0)), right(left.size()), frac(left.size());
    for (int j = j0; j < j1; ++j) {
        const int u = u0 + j * fa;
        const int ui = u >> kPrec;
        left[std::size_t(j - j0)] = std::clamp(ui, 0, src->w - 1) * n;
        right[std::size_t(j - j0)] = std::clamp(ui + 1, 0, src->w - 1) * n;
        frac[std::size_t(j - j0)] = u & kMask;
    }
    const std::size_t ss = std::size_t(src->stride);
    gdi::ForEachRowBand(std::size_t(r1 - r0), 32, 0, [&](std::size_t b0, std::size_t b1) {
        for (std::size_t r = b0; r < b1; ++r) {
            const int row = r0 + int(r);
            const int v = v0 + row * fd;
            const int vi = v >> kPrec, vf = v & kMask;
            const unsigned char* top =
                src->samples + std::size_t(std::clamp(vi, 0, src->h - 1)) * ss;
            const unsigned char* bottom =
                src->samples + std::size_t(std::clamp(vi + 1, 0, src->h - 1)) * ss;
            unsigned char* dp = dest->samples +
                                std::size_t(y + row - dest->y) * std::size_t(dest->stride) +
                                std::size_t(x + j0 - dest->x) * std::size_t(n);
            const int count = j1 - j0;
            if (n == 1) {
                for (int j = 0; j < count; ++j) {
                    const int l = left[std::size_t(j)], rr = right[std::size_t(j)];
                    const int t = frac[std::size_t(j)];
                    dp[j] = static_cast<unsigned char>(
                        Lerp(Lerp(top[l], top[rr], t), Lerp(bottom[l], bottom[rr], t), vf));
                }
            } else {
                for (int j = 0; j < count; ++j, dp += n) {
                    const int l = left[std::size_t(j)], rr = right[std::size_t(j)];
                    const int t = frac[std::size_t(j)];
                    for (int k = 0; k < n; ++k)
                        dp[k] = static_cast<unsigned char>(
                            Lerp(Lerp(top[l + k], top[rr + k], t),
                                 Lerp(bottom[l + k], bottom[rr + k], t), vf));
                }
            }
        }
    });
}

} // namespace

bool PaintMagnifiedImage(fz_context* ctx, const LerpTarget& target, fz_image* image, fz_matrix ctm)
{
    fz_pixmap* dest = target.dest;
    if (!dest || dest->alpha || dest->seps || (dest->n != 1 && dest->n != 3) || !image ||
        image->w <= 0 || image->h <= 0 || image->scalable || image->mask || image->imagemask ||
        !image->colorspace || image->colorspace != dest->colorspace)
        return false;
    ctm = fz_gridfit_matrix(0, ctm);
    if (ctm.b != 0 || ctm.c != 0 || !Interpolated(ctm, image->w, image->h, image->interpolate))
        return false;
    const fz_irect clip = fz_intersect_irect(fz_pixmap_bbox(ctx, dest), target.scissor);
    if (fz_is_empty_irect(clip))
        return true; // the draw device draws nothing either
    fz_irect area = SourceArea(ctm, image, clip);
    if (fz_is_empty_irect(area))
        return true;
    int dx = 0, dy = 0;
    fz_pixmap* src = fz_get_pixmap_from_image(ctx, image, &area, &ctm, &dx, &dy);
    bool painted = false;
    // The draw device would scale the pixmap first when it shrinks on both
    // axes (never for a magnified image; kept for the decoder's choices).
    if (src->n == dest->n && !src->alpha && src->colorspace == dest->colorspace &&
        !(dx < src->w && dy < src->h) && ctm.b == 0 && ctm.c == 0 && src->w < kLimit &&
        src->h < kLimit &&
        Interpolated(ctm, src->w, src->h, (src->flags & FZ_PIXMAP_FLAG_INTERPOLATE) != 0)) {
        const fz_irect bbox =
            fz_intersect_irect(fz_irect_from_rect(fz_transform_rect(fz_unit_rect, ctm)), clip);
        try {
            if (!fz_is_empty_irect(bbox))
                Paint(dest, src, ctm, bbox);
            painted = true;
        } catch (...) {
            // Out of memory for the tables or threads: the draw device paints it.
        }
    }
    fz_drop_pixmap(ctx, src);
    return painted;
}

} // namespace gdirender
