#include "print/gdifilter/render/imagescale.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "print/gdifilter/common/bandthreads.h"

// The float arithmetic below repeats the library's step by step (the
// build keeps it from fusing multiplies and adds), so that every weight,
// position and pixel comes out as the library's.

namespace gdirender {
namespace {

// The draw device's fixed point for positions.
constexpr int kPrec = 14;
constexpr int kOne = 1 << kPrec;

// The scaler's filter, one pixel wide: 1 + (2x - 3) x^2 on [0, 1).
float Simple(float x)
{
    if (x >= 1)
        return 0;
    return 1 + (2 * x - 3) * x * x;
}

// The filter taps of each output pixel of a row (or column): weights of
// source pixels first, first + 1, ..., in 1/256.
struct Taps
{
    std::vector<int> first, count, offset; // per output pixel
    std::vector<int> weight;               // each pixel's run, from its offset
    int maxCount = 0;
};

// The taps of output pixels [from, to) of dstInt pixels, srcW source pixels
// shrunk to dstW (< srcW) pixels placed at sub-pixel x, as the library
// works them out (its weights, the fudge that keeps at least one tap, and
// the correction that makes covered pixels sum to 256). False for a pixel
// without taps, where the library itself goes wrong.
bool MakeTaps(int srcW, float x, float dstW, int dstInt, int from, int to, Taps* t)
{
    const float f = dstW / float(srcW);
    const float g = 1;
    const float window = 1 / f;
    const std::size_t n = std::size_t(to - from);
    t->first.assign(n, 0);
    t->count.assign(n, 0);
    t->offset.assign(n, 0);
    t->weight.clear();
    t->maxCount = 0;
    for (int j = from; j < to; ++j) {
        const std::size_t k = std::size_t(j - from);
        const float centre = (float(j) - x + 0.5f) * float(srcW) / dstW - 0.5f;
        const int l0 = int(std::ceil(centre - window));
        const int r = int(std::floor(centre + window));
        const std::size_t offset = t->weight.size();
        int first = 0, count = 0;
        bool newLine = true;
        for (int l = l0; l <= r; ++l) {
            float dist = float(j) - x + 0.5f - ((float(l) + 0.5f) * dstW / float(srcW));
            dist *= g;
            if (dist < 0)
                dist = -dist;
            const float fl = Simple(dist) * f;
            int weight = int(256 * fl + 0.5f);
            if (l < 0 || l >= srcW)
                continue;
            if (weight == 0) {
                if (newLine && fl > 0)
                    weight = 1;
                else
                    continue;
            }
            if (newLine) {
                newLine = false;
                first = l;
            }
            if (l - first >= count) {
                while (count < l - first) {
                    t->weight.push_back(0);
                    ++count;
                }
                t->weight.push_back(weight);
                ++count;
            } else {
                t->weight[offset + std::size_t(l - first)] += weight;
            }
        }
        if (count == 0)
            return false;
        int sum = 0, max = -256;
        std::size_t maxAt = offset;
        for (int i = 0; i < count; ++i) {
            const int v = t->weight[offset + std::size_t(i)];
            sum += v;
            if (v > max) {
                max = v;
                maxAt = offset + std::size_t(i);
            }
        }
        if ((j != 0 && j != dstInt - 1) || sum > 256)
            t->weight[maxAt] += 256 - sum;
        else if (j == 0 && x < 0.0001f && sum != 256)
            t->weight[maxAt] += 256 - sum;
        else if (j == dstInt - 1 && (float(dstInt) - dstW < 0.0001f) && sum != 256)
            t->weight[maxAt] += 256 - sum;
        t->first[k] = first;
        t->count[k] = count;
        t->offset[k] = int(offset);
        t->maxCount = std::max(t->maxCount, count);
    }
    return true;
}

// The column taps laid out for filtering rows across: each output column
// gets exactly `width` (the most any column has) weights, from a first pixel
// moved left where its run would pass the row's end; the weights added are 0,
// so each sum is the library's.
struct AcrossTaps
{
    int width = 0;
    std::vector<int> first;      // per output column
    std::vector<std::int32_t> w; // width per output column
};

AcrossTaps Widen(const Taps& t, int srcW)
{
    AcrossTaps a;
    a.width = t.maxCount;
    const std::size_t columns = t.first.size(), width = std::size_t(a.width);
    a.first.resize(columns);
    a.w.assign(columns * width, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        const int first = std::min(t.first[c], srcW - a.width);
        a.first[c] = first;
        const int shift = t.first[c] - first;
        for (int i = 0; i < t.count[c]; ++i)
            a.w[c * width + std::size_t(shift + i)] = t.weight[std::size_t(t.offset[c] + i)];
    }
    return a;
}

// Filters source row sp (n components a pixel) across into h: output
// columns [c0, c1) of the taps.
template <int kWidth, int kN>
void FilterAcrossFixed(const unsigned char* __restrict sp, const AcrossTaps& cols, int c0, int c1,
                       unsigned char* __restrict h)
{
    const int* first = cols.first.data();
    const std::int32_t* w = cols.w.data();
    for (int c = c0; c < c1; ++c) {
        const unsigned char* s = sp + std::size_t(first[c]) * kN;
        const std::int32_t* wc = w + std::size_t(c) * kWidth;
        for (int ch = 0; ch < kN; ++ch) {
            int v = 128;
            for (int i = 0; i < kWidth; ++i)
                v += s[i * kN + ch] * wc[i];
            *h++ = static_cast<unsigned char>(v >> 8);
        }
    }
}

template <int kN>
void FilterAcrossN(const unsigned char* sp, const AcrossTaps& cols, int c0, int c1,
                   unsigned char* h)
{
    switch (cols.width) {
    case 1:
        return FilterAcrossFixed<1, kN>(sp, cols, c0, c1, h);
    case 2:
        return FilterAcrossFixed<2, kN>(sp, cols, c0, c1, h);
    case 3:
        return FilterAcrossFixed<3, kN>(sp, cols, c0, c1, h);
    case 4:
        return FilterAcrossFixed<4, kN>(sp, cols, c0, c1, h);
    default:
        break;
    }
    const std::size_t width = std::size_t(cols.width);
    for (int c = c0; c < c1; ++c) {
        const unsigned char* s = sp + std::size_t(cols.first[std::size_t(c)]) * kN;
        const std::int32_t* wc = cols.w.data() + std::size_t(c) * width;
        for (int ch = 0; ch < kN; ++ch) {
            int v = 128;
            for (std::size_t i = 0; i < width; ++i)
                v += s[i * kN + std::size_t(ch)] * wc[i];
            *h++ = static_cast<unsigned char>(v >> 8);
        }
    }
}

void FilterAcross(const unsigned char* sp, int n, const AcrossTaps& cols, int c0, int c1,
                  unsigned char* h)
{
    if (n == 1)
        FilterAcrossN<1>(sp, cols, c0, c1, h);
    else
        FilterAcrossN<3>(sp, cols, c0, c1, h);
}

// One scaled row from `count` filtered rows rows[i] with weights w[i]:
// `bytes` samples.
void FilterDown(const unsigned char* const* rows, const int* w, int count, std::size_t bytes,
                unsigned char* __restrict out)
{
    const unsigned char* __restrict r0 = rows[0];
    const int w0 = w[0];
    if (count == 1) {
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<unsigned char>((128 + r0[i] * w0) >> 8);
        return;
    }
    const unsigned char* __restrict r1 = rows[1];
    const int w1 = w[1];
    if (count == 2) {
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<unsigned char>((128 + r0[i] * w0 + r1[i] * w1) >> 8);
        return;
    }
    const unsigned char* __restrict r2 = rows[2];
    const int w2 = w[2];
    if (count == 3) {
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<unsigned char>((128 + r0[i] * w0 + r1[i] * w1 + r2[i] * w2) >> 8);
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        int v = 128;
        for (int k = 0; k < count; ++k)
            v += rows[k][i] * w[k];
        out[i] = static_cast<unsigned char>(v >> 8);
    }
}

} // namespace

PixmapWalk WalkPixmap(fz_matrix ctm, int w, int h, int x, int y)
{
    fz_matrix inv = fz_invert_matrix(fz_pre_scale(ctm, 1.0f / float(w), 1.0f / float(h)));
    PixmapWalk walk;
    walk.stepAcross = int(inv.a *= kOne);
    walk.stepDown = int(inv.d *= kOne);
    inv.b *= kOne;
    inv.c *= kOne;
    inv.e *= kOne;
    inv.f *= kOne;
    walk.skewed = int(inv.b) != 0 || int(inv.c) != 0;
    walk.u0 = int((inv.a * float(x)) + (inv.c * float(y)) + inv.e + ((inv.a + inv.c) * .5f));
    walk.v0 = int((inv.b * float(x)) + (inv.d * float(y)) + inv.f + ((inv.b + inv.d) * .5f));
    return walk;
}

bool PaintShrunkPixmap(fz_pixmap* dest, fz_irect clip, const fz_pixmap* src, fz_matrix ctm)
{
    const int n = src->n;
    if (!dest || !src || dest->alpha || src->alpha || dest->n != n || (n != 1 && n != 3) ||
        src->w <= 1 || src->h <= 1)
        return false;
    // The draw device's scaling step: placement from the grid-fitted matrix;
    // a flipped image, one out of range or one placed between pixels (which
    // the library scales into a bitmap with alpha) is left to it.
    const fz_matrix m = fz_gridfit_matrix(0, ctm);
    if (m.b != 0 || m.c != 0 || !(m.a > 0) || !(m.d > 0))
        return false;
    constexpr float kRange = float(1 << 24);
    float x = m.e, y = m.f, w = m.a, h = m.d;
    if (w > kRange || h > kRange || x > kRange || y > kRange || x < -kRange || y < -kRange ||
        !(w < float(src->w)) || !(h < float(src->h)))
        return false;
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
    if (x != float(int(x)) || y != float(int(y)) || w != float(int(w)) || h != float(int(h)))
        return false;
    int dstX = int(std::floor(x));
    x -= float(dstX);
    const int dstW = int(std::ceil(x + w));
    int dstY = int(std::floor(y));
    y -= float(dstY);
    const int dstH = int(std::ceil(y + h));
    fz_irect patch{0, 0, dstW, dstH};
    if (dstX + dstW > clip.x1)
        patch.x1 = clip.x1 - dstX;
    if (clip.x0 > dstX) {
        patch.x0 = clip.x0 - dstX;
        dstX += patch.x0;
    }
    if (dstY + dstH > clip.y1)
        patch.y1 = clip.y1 - dstY;
    if (clip.y0 > dstY) {
        patch.y0 = clip.y0 - dstY;
        dstY += patch.y0;
    }
    if (patch.x0 >= patch.x1 || patch.y0 >= patch.y1)
        return false;

    Taps across, rows;
    AcrossTaps cols;
    try {
        if (!MakeTaps(src->w, x, w, dstW, patch.x0, patch.x1, &across) ||
            !MakeTaps(src->h, y, h, dstH, patch.y0, patch.y1, &rows))
            return false;
        cols = Widen(across, src->w);
    } catch (...) {
        return false;
    }
    // The scaled pixmap: sw x sh pixels at (dstX, dstY).
    const int sw = patch.x1 - patch.x0, sh = patch.y1 - patch.y0;

    // Painting it: the draw device's nearest-pixel painter, its box, its
    // fixed-point positions and its half-pixel start.
    const fz_matrix place = {float(sw), 0, 0, float(sh), float(dstX), float(dstY)};
    const fz_irect destBox{dest->x, dest->y, dest->x + dest->w, dest->y + dest->h};
    const fz_irect bbox = fz_intersect_irect(
        fz_intersect_irect(fz_irect_from_rect(fz_transform_rect(fz_unit_rect, place)), clip),
        destBox);
    if (fz_is_empty_irect(bbox))
        return true;
    const int bx = bbox.x0, by = bbox.y0;
    const int bw = bbox.x1 - bx, bh = bbox.y1 - by;
    const PixmapWalk walk = WalkPixmap(place, sw, sh, bx, by);
    if (walk.skewed)
        return false;
    const int u0 = walk.u0, v0 = walk.v0, fa = walk.stepAcross, fd = walk.stepDown;

    std::vector<int> column; // scaled column of each painted pixel, -1: not painted
    int c0 = sw, c1 = 0;
    try {
        column.resize(std::size_t(bw));
    } catch (...) {
        return false;
    }
    for (int j = 0; j < bw; ++j) {
        const int ui = (u0 + j * fa) >> kPrec;
        column[std::size_t(j)] = ui >= 0 && ui < sw ? ui : -1;
        if (ui >= 0 && ui < sw) {
            c0 = std::min(c0, ui);
            c1 = std::max(c1, ui + 1);
        }
    }
    if (c0 >= c1)
        return true;
    // A plain copy where the painted pixels are the scaled columns c0.. in order.
    int firstPainted = -1;
    bool straight = true;
    for (int j = 0; j < bw; ++j) {
        const int c = column[std::size_t(j)];
        if (c < 0) {
            straight = straight && (firstPainted < 0 || j - firstPainted >= c1 - c0);
            continue;
        }
        if (firstPainted < 0)
            firstPainted = j;
        straight = straight && c == c0 + (j - firstPainted);
    }

    const std::size_t span = std::size_t(c1 - c0) * std::size_t(n);
    const std::size_t ss = std::size_t(src->stride);
    std::atomic<bool> failed{false};
    gdi::ForEachRowBand(std::size_t(bh), 16, 0, [&](std::size_t b0, std::size_t b1) {
        // The rows filtered across that the band's scaled rows need, in a
        // ring: a scaled row needs `count` consecutive image rows, and the
        // next one the same or later ones.
        const std::size_t ringSize = std::size_t(rows.maxCount) + 1;
        std::vector<unsigned char> ring, scaled;
        std::vector<int> held(ringSize, -1);
        try {
            ring.resize(ringSize * span);
            scaled.resize(span);
        } catch (...) {
            failed = true;
            return;
        }
        std::vector<const unsigned char*> taps(std::size_t(rows.maxCount));
        for (std::size_t i = b0; i < b1; ++i) {
            const int vi = (v0 + int(i) * fd) >> kPrec;
            if (vi < 0 || vi >= sh)
                continue;
            const std::size_t k = std::size_t(vi);
            const int first = rows.first[k], count = rows.count[k];
            for (int t = 0; t < count; ++t) {
                const int imageRow = first + t;
                const std::size_t slot = std::size_t(imageRow) % ringSize;
                unsigned char* h = ring.data() + slot * span;
                if (held[slot] != imageRow) {
                    FilterAcross(src->samples + std::size_t(imageRow) * ss, n, cols, c0, c1, h);
                    held[slot] = imageRow;
                }
                taps[std::size_t(t)] = h;
            }
            unsigned char* dp = dest->samples +
                                std::size_t(by + int(i) - dest->y) * std::size_t(dest->stride) +
                                std::size_t(bx - dest->x) * std::size_t(n);
            if (straight) {
                FilterDown(taps.data(), rows.weight.data() + rows.offset[k], count, span,
                           dp + std::size_t(firstPainted) * std::size_t(n));
                continue;
            }
            FilterDown(taps.data(), rows.weight.data() + rows.offset[k], count, span,
                       scaled.data());
            for (int j = 0; j < bw; ++j) {
                const int c = column[std::size_t(j)];
                if (c >= 0)
                    std::memcpy(dp + std::size_t(j) * std::size_t(n),
                                scaled.data() + std::size_t(c - c0) * std::size_t(n),
                                std::size_t(n));
            }
        }
    });
    return !failed;
}

} // namespace gdirender
