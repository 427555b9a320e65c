#include "print/gdifilter/render/strokerows.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/wideclip.h"

// The library's rasterizer, as far as the draw device's edge list shows in
// it: a table of functions, the first three of which are dropping, resetting
// and (only for rasterizers that take the edges twice) an indexing pass; the
// sixth takes gaps between subpaths (the layout of its draw-imp.h).
struct fz_rasterizer;

extern "C"
{
    int __wrap_fz_flatten_stroke_path(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                                      const fz_stroke_state* stroke, fz_matrix ctm, float flatness,
                                      float linewidth, fz_irect scissor, fz_irect* bbox);
}

namespace gdirender {
namespace {

std::atomic<bool> g_cutting{true};
std::atomic<long> g_cut{0};

using RasterizerFn = void (*)();
struct RasterizerHead
{
    RasterizerFn drop, reset, postindex, insert, rect, gap;
};

// The library's stroker subdivides a curve until its control points lie
// within the flatness or it is 8 halvings deep.
constexpr int kCurveDepth = 8;

enum class Kind
{
    Move,
    Line,
    Curve,
    Quad,
    Close,
};

// One call of the path as the stroker walks it (its walker has no short
// curve forms and no rectangles: the library spells them out).
struct Element
{
    Kind kind;
    float p[6];
    bool operator==(const Element& o) const
    {
        if (kind != o.kind)
            return false;
        const int n = kind == Kind::Curve   ? 6
                      : kind == Kind::Quad  ? 4
                      : kind == Kind::Close ? 0
                                            : 2;
        for (int i = 0; i < n; ++i)
            if (!(p[i] == o.p[i]) && !(std::isnan(p[i]) && std::isnan(o.p[i])))
                return false;
        return true;
    }
};

struct Walk
{
    std::vector<Element> elements;
    bool failed = false;
    void Add(const Element& e)
    {
        if (failed)
            return;
        try {
            elements.push_back(e);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
    }
};

void WalkMove(fz_context*, void* arg, float x, float y)
{
    static_cast<Walk*>(arg)->Add({Kind::Move, {x, y}});
}
void WalkLine(fz_context*, void* arg, float x, float y)
{
    static_cast<Walk*>(arg)->Add({Kind::Line, {x, y}});
}
void WalkCurve(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    static_cast<Walk*>(arg)->Add({Kind::Curve, {x1, y1, x2, y2, x3, y3}});
}
void WalkClose(fz_context*, void* arg) { static_cast<Walk*>(arg)->Add({Kind::Close, {}}); }
void WalkQuad(fz_context*, void* arg, float x1, float y1, float x2, float y2)
{
    static_cast<Walk*>(arg)->Add({Kind::Quad, {x1, y1, x2, y2}});
}

const fz_path_walker kWalker = {WalkMove, WalkLine, WalkCurve, WalkClose,
                                WalkQuad, nullptr,  nullptr,   nullptr};

// Walks path into walk; false when the library failed (its error caught).
bool WalkShim(fz_context* ctx, const fz_path* path, Walk* walk)
{
    bool ok = true;
    fz_try(ctx) {
        fz_walk_path(ctx, path, &kWalker, walk);
    }
    fz_catch(ctx) {
        ok = false;
    }
    return ok;
}

// The path of the kept elements; null when the library failed.
fz_path* BuildShim(fz_context* ctx, const std::vector<Element>& elements)
{
    fz_path* path = nullptr;
    fz_var(path);
    fz_try(ctx) {
        path = fz_new_path(ctx);
        for (const Element& e : elements) {
            switch (e.kind) {
            case Kind::Move:
                fz_moveto(ctx, path, e.p[0], e.p[1]);
                break;
            case Kind::Line:
                fz_lineto(ctx, path, e.p[0], e.p[1]);
                break;
            case Kind::Curve:
                fz_curveto(ctx, path, e.p[0], e.p[1], e.p[2], e.p[3], e.p[4], e.p[5]);
                break;
            case Kind::Quad:
                fz_quadto(ctx, path, e.p[0], e.p[1], e.p[2], e.p[3]);
                break;
            case Kind::Close:
                fz_closepath(ctx, path);
                break;
            }
        }
    }
    fz_catch(ctx) {
        fz_drop_path(ctx, path);
        path = nullptr;
    }
    return path;
}

// Where an element ends.
void EndOf(const Element& e, float* x, float* y)
{
    const int at = e.kind == Kind::Curve ? 4 : e.kind == Kind::Quad ? 2 : 0;
    *x = e.p[at];
    *y = e.p[at + 1];
}

// The first or the last line the stroker cuts an element starting at
// (x, y) into (from *x0, *y0 to *x1, *y1): the element for a line; for a
// curve, its first or last half taken again and again (the stroker's
// arithmetic) until flat or deep enough.
void EndLine(const Element& e, float x, float y, float flatness, bool last, float* x0, float* y0,
             float* x1, float* y1)
{
    if (e.kind == Kind::Curve) {
        float xa = x, ya = y, xb = e.p[0], yb = e.p[1], xc = e.p[2], yc = e.p[3], xd = e.p[4],
              yd = e.p[5];
        for (int depth = 0;; ++depth) {
            float dmax = std::fabs(xa - xb);
            dmax = std::max(dmax, std::fabs(ya - yb));
            dmax = std::max(dmax, std::fabs(xd - xc));
            dmax = std::max(dmax, std::fabs(yd - yc));
            if (dmax < flatness || depth >= kCurveDepth)
                break;
            const float xab = xa + xb, yab = ya + yb, xbc = xb + xc, ybc = yb + yc;
            const float xcd = xc + xd, ycd = yc + yd;
            const float xabc = xab + xbc, yabc = yab + ybc, xbcd = xbc + xcd, ybcd = ybc + ycd;
            const float xabcd = xabc + xbcd, yabcd = yabc + ybcd;
            if (last) {
                xa = xabcd * 0.125f;
                ya = yabcd * 0.125f;
                xb = xbcd * 0.25f;
                yb = ybcd * 0.25f;
                xc = xcd * 0.5f;
                yc = ycd * 0.5f;
            } else {
                xb = xab * 0.5f;
                yb = yab * 0.5f;
                xc = xabc * 0.25f;
                yc = yabc * 0.25f;
                xd = xabcd * 0.125f;
                yd = yabcd * 0.125f;
            }
        }
        *x0 = xa, *y0 = ya, *x1 = xd, *y1 = yd;
    } else if (e.kind == Kind::Quad) {
        float xa = x, ya = y, xb = e.p[0], yb = e.p[1], xc = e.p[2], yc = e.p[3];
        for (int depth = 0;; ++depth) {
            float dmax = std::fabs(xa - xb);
            dmax = std::max(dmax, std::fabs(ya - yb));
            dmax = std::max(dmax, std::fabs(xc - xb));
            dmax = std::max(dmax, std::fabs(yc - yb));
            if (dmax < flatness || depth >= kCurveDepth)
                break;
            const float xab = xa + xb, yab = ya + yb, xbc = xb + xc, ybc = yb + yc;
            const float xabc = xab + xbc, yabc = yab + ybc;
            if (last) {
                xa = xabc * 0.25f;
                ya = yabc * 0.25f;
                xb = xbc * 0.5f;
                yb = ybc * 0.5f;
            } else {
                xb = xab * 0.5f;
                yb = yab * 0.5f;
                xc = xabc * 0.25f;
                yc = yabc * 0.25f;
            }
        }
        *x0 = xa, *y0 = ya, *x1 = xc, *y1 = yc;
    } else {
        *x0 = x, *y0 = y, *x1 = e.p[0], *y1 = e.p[1];
    }
}

// The stroker skips a line shorter than about 3.4e-4 and strokes the next
// from where it stood. A line this long in x or y is drawn whether it starts
// at its own start or at any point a skipped line away from it.
constexpr float kSureLine = 2e-3f;

bool SureLine(float x0, float y0, float x1, float y1)
{
    return std::fabs(x1 - x0) >= kSureLine || std::fabs(y1 - y0) >= kSureLine;
}

// True when the stroker surely draws the first line of e (from (x, y)):
// started there after a move, it makes the same lines as after whatever
// went before.
bool StartsSurely(const Element& e, float x, float y, float flatness)
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EndLine(e, x, y, flatness, false, &x0, &y0, &x1, &y1);
    return SureLine(x0, y0, x1, y1);
}

// True when the stroker surely draws the last line of e: it then stands at
// e's end, so what follows is stroked from there as after a move to it.
bool EndsSurely(const Element& e, float x, float y, float flatness)
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    EndLine(e, x, y, flatness, true, &x0, &y0, &x1, &y1);
    return SureLine(x0, y0, x1, y1);
}

// The rows of the device an element from (x, y) covers, its control points
// transformed.
void ElementRows(const Element& e, float x, float y, fz_matrix ctm, float* top, float* bottom)
{
    auto row = [&ctm](float px, float py) { return ctm.b * px + ctm.d * py + ctm.f; };
    float lo = row(x, y), hi = lo;
    const int n = e.kind == Kind::Curve ? 3 : e.kind == Kind::Quad ? 2 : 1;
    for (int i = 0; i < n; ++i) {
        const float r = row(e.p[2 * i], e.p[2 * i + 1]);
        lo = std::min(lo, r);
        hi = std::max(hi, r);
        if (std::isnan(r))
            lo = -INFINITY, hi = INFINITY;
    }
    *top = lo;
    *bottom = hi;
}

enum class Cut
{
    Whole, // stroke the path as it is
    Cut,   // stroke *out instead
};

// The path's elements that come within reach of rows [top, end), as the
// stroker must see them to put the same edges there.
Cut CutToRows(fz_context* ctx, const fz_path* path, const fz_stroke_state* stroke, fz_matrix ctm,
              float flatness, float linewidth, float top, float end, fz_path** out)
{
    // How far from the path an edge can lie: half the line width (the
    // stroker's radius) times the miter limit for miter joins, times the
    // diagonal of a square cap otherwise; in device rows through the
    // transform's largest stretch, and two rows to spare.
    const float radius = linewidth * 0.5f;
    const float reach =
        stroke->linejoin == FZ_LINEJOIN_MITER ? std::max(stroke->miterlimit, 1.5f) : 1.5f;
    const float stretch = std::sqrt(ctm.a * ctm.a + ctm.b * ctm.b + ctm.c * ctm.c + ctm.d * ctm.d);
    const float margin = radius * reach * 1.05f * stretch + 2;
    if (!std::isfinite(margin))
        return Cut::Whole;
    const float low = top - margin, high = end + margin;

    Walk walk;
    if (!WalkShim(ctx, path, &walk) || walk.failed)
        return Cut::Whole;
    const std::vector<Element>& all = walk.elements;

    std::vector<Element> kept;
    std::vector<char> near;
    bool dropped = false;
    try {
        kept.reserve(all.size());
        std::size_t i = 0;
        while (i < all.size()) {
            // One subpath: a move and what follows up to the next move.
            std::size_t j = i + 1;
            while (j < all.size() && all[j].kind != Kind::Move)
                ++j;
            if (all[i].kind != Kind::Move)
                return Cut::Whole;           // the walker starts every subpath with a move
            const std::size_t n = j - i - 1; // elements after the move
            bool closed = false;
            for (std::size_t k = 0; k < n; ++k)
                closed = closed || all[i + 1 + k].kind == Kind::Close;
            if (closed) {
                // Closed (and what goes on from its start after the close):
                // kept whole unless every point of it is out of reach.
                float lo = INFINITY, hi = -INFINITY;
                for (std::size_t k = i; k < j; ++k) {
                    const Element& e = all[k];
                    const int points = e.kind == Kind::Curve   ? 3
                                       : e.kind == Kind::Quad  ? 2
                                       : e.kind == Kind::Close ? 0
                                                               : 1;
                    for (int q = 0; q < points; ++q) {
                        const float r = ctm.b * e.p[2 * q] + ctm.d * e.p[2 * q + 1] + ctm.f;
                        lo = std::isnan(r) ? -INFINITY : std::min(lo, r);
                        hi = std::isnan(r) ? INFINITY : std::max(hi, r);
                    }
                }
                if (!(hi < low) && !(lo > high))
                    kept.insert(kept.end(), all.begin() + std::ptrdiff_t(i),
                                all.begin() + std::ptrdiff_t(j));
                else
                    dropped = true;
                i = j;
                continue;
            }
            near.assign(n, 0);
            float x = all[i].p[0], y = all[i].p[1];
            for (std::size_t k = 0; k < n; ++k) {
                const Element& e = all[i + 1 + k];
                float rt = 0, rb = 0;
                ElementRows(e, x, y, ctm, &rt, &rb);
                near[k] = !(rb < low) && !(rt > high);
                EndOf(e, &x, &y);
            }
            // Open: runs of near elements, each with the far one before it
            // (the stroker's position at the run's start depends on it).
            std::vector<char> keep(n, 0);
            for (std::size_t k = 0; k < n; ++k)
                keep[k] = near[k] || (k + 1 < n && near[k + 1]);
            std::vector<float> startX(n), startY(n);
            x = all[i].p[0];
            y = all[i].p[1];
            for (std::size_t k = 0; k < n; ++k) {
                startX[k] = x;
                startY[k] = y;
                EndOf(all[i + 1 + k], &x, &y);
            }
            std::size_t k = 0, runEnd = 0; // runEnd: after the run before
            while (k < n) {
                if (!keep[k]) {
                    dropped = true;
                    ++k;
                    continue;
                }
                std::size_t s = k, t = k;
                while (t + 1 < n && keep[t + 1])
                    ++t;
                // A run that starts after the subpath's start (with a far
                // element) starts after that element where the stroker
                // surely stands at its end; else with it where its first
                // line is surely drawn; else with far elements before it
                // until one's is.
                if (s > 0 && s < t && EndsSurely(all[i + 1 + s], startX[s], startY[s], flatness)) {
                    ++s;
                } else {
                    while (s > runEnd &&
                           !StartsSurely(all[i + 1 + s], startX[s], startY[s], flatness))
                        --s;
                    if (s > 0 && !StartsSurely(all[i + 1 + s], startX[s], startY[s], flatness))
                        return Cut::Whole; // no sure start after the run before
                }
                // A run taken back to the subpath's start strokes as the
                // whole subpath does: the move itself comes first.
                if (s == 0)
                    kept.push_back(all[i]);
                else
                    kept.push_back(Element{Kind::Move, {startX[s], startY[s]}});
                if (s > 0 || t + 1 < n)
                    dropped = true;
                for (std::size_t m = s; m <= t; ++m)
                    kept.push_back(all[i + 1 + m]);
                k = runEnd = t + 1;
            }
            if (n == 0)
                kept.push_back(all[i]);
            i = j;
        }
    } catch (const std::bad_alloc&) {
        return Cut::Whole;
    }
    if (!dropped)
        return Cut::Whole;

    // The rebuilt path must walk as the parts were walked (the path builder
    // drops or shortens some calls).
    fz_path* cut = BuildShim(ctx, kept);
    if (!cut)
        return Cut::Whole;
    Walk check;
    if (!WalkShim(ctx, cut, &check) || check.failed || check.elements.size() != kept.size() ||
        !std::equal(kept.begin(), kept.end(), check.elements.begin())) {
        fz_drop_path(ctx, cut);
        return Cut::Whole;
    }
    *out = cut;
    return Cut::Cut;
}

// The draw device's edge list: edges go in once, no gaps marked; an edge
// wholly above or below its clip leaves no trace in it.
bool IsEdgeList(const fz_rasterizer* rast)
{
    const RasterizerHead* head = reinterpret_cast<const RasterizerHead*>(rast);
    return !head->postindex && !head->gap;
}

} // namespace

void SetStrokeCutting(bool on) { g_cutting = on; }

long StrokesCut() { return g_cut; }

} // namespace gdirender

// The draw device's stroke into its rasterizer (a stroke to fill or a stroke
// to clip by), clipped to scissor there.
int __wrap_fz_flatten_stroke_path(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                                  const fz_stroke_state* stroke, fz_matrix ctm, float flatness,
                                  float linewidth, fz_irect scissor, fz_irect* bbox)
{
    fz_path* cut = nullptr;
    if (gdirender::g_cutting && stroke->dash_len == 0 &&
        stroke->linejoin != FZ_LINEJOIN_MITER_XPS && !fz_is_infinite_irect(scissor) &&
        !fz_is_empty_irect(scissor) && gdirender::IsEdgeList(rast)) {
        // Only a path reaching well past the rows is worth cutting.
        const fz_rect box = fz_bound_path(ctx, path, stroke, ctm);
        if (box.y0 < float(scissor.y0) - 64 || box.y1 > float(scissor.y1) + 64)
            (void)gdirender::CutToRows(ctx, path, stroke, ctm, flatness, linewidth,
                                       float(scissor.y0), float(scissor.y1), &cut);
    }
    if (!cut)
        return gdirender::FlattenStroke(ctx, rast, path, stroke, ctm, flatness, linewidth, scissor,
                                        bbox);
    ++gdirender::g_cut;
    int result = 0;
    fz_try(ctx) {
        result = gdirender::FlattenStroke(ctx, rast, cut, stroke, ctm, flatness, linewidth, scissor,
                                          bbox);
    }
    fz_always(ctx) {
        fz_drop_path(ctx, cut);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
    return result;
}
