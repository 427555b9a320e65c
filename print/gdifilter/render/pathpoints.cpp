/*
 * Turns library paths into flat lists of transformed points, and copies one path onto another, by
 * giving the library a table of callbacks to walk the path with. FlattenPath passes a Walk through
 * the library's void pointer, and the drawing callbacks append to the caller's vector through it.
 * Library errors are caught in WalkShim, while a failed allocation is noted in the Walk and
 * reported after the walk. AppendPathTo catches nothing, so library errors pass on to its caller.
 */
#include "print/gdifilter/render/pathpoints.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace gdirender {

namespace {

struct Walk
{
    std::vector<PathPoint>* out;
    fz_matrix m;
    // Kept in path space, before m is applied, because QuadTo computes its control points there.
    fz_point current{0, 0};
    bool failed = false;

    void Add(float x, float y, PathPoint::Type type) noexcept
    {
        if (failed)
            return;
        const fz_point p = fz_transform_point_xy(x, y, m);
        // A C++ exception must not unwind through the library's C frames, so it becomes a flag and
        // later calls do nothing.
        try {
            out->push_back(PathPoint{p.x, p.y, type, false});
        } catch (...) {
            failed = true;
        }
    }
};

Walk* W(void* arg) { return static_cast<Walk*>(arg); }

void MoveTo(fz_context*, void* arg, float x, float y)
{
    W(arg)->Add(x, y, PathPoint::Type::Move);
    W(arg)->current = {x, y};
}
void LineTo(fz_context*, void* arg, float x, float y)
{
    W(arg)->Add(x, y, PathPoint::Type::Line);
    W(arg)->current = {x, y};
}
void CurveTo(fz_context*, void* arg, float x1, float y1, float x2, float y2, float x3, float y3)
{
    Walk* w = W(arg);
    w->Add(x1, y1, PathPoint::Type::Bezier);
    w->Add(x2, y2, PathPoint::Type::Bezier);
    w->Add(x3, y3, PathPoint::Type::Bezier);
    w->current = {x3, y3};
}
void QuadTo(fz_context* ctx, void* arg, float x1, float y1, float x2, float y2)
{
    // The cubic with the same curve: control points two thirds of the way
    // from each end to the quadratic's control point.
    const fz_point c = W(arg)->current;
    // From (0,0) by way of (3,3) to (6,0) the control points are (2,2) and (4,2).
    CurveTo(ctx, arg, c.x + 2.0f / 3 * (x1 - c.x), c.y + 2.0f / 3 * (y1 - c.y),
            x2 + 2.0f / 3 * (x1 - x2), y2 + 2.0f / 3 * (y1 - y2), x2, y2);
}
void ClosePath(fz_context*, void* arg)
{
    // The mark goes on the last stored point; a close before the first point is ignored.
    Walk* w = W(arg);
    if (!w->out->empty())
        w->out->back().close = true;
}
void RectTo(fz_context* ctx, void* arg, float x0, float y0, float x1, float y1)
{
    MoveTo(ctx, arg, x0, y0);
    LineTo(ctx, arg, x1, y0);
    LineTo(ctx, arg, x1, y1);
    LineTo(ctx, arg, x0, y1);
    LineTo(ctx, arg, x0, y0);
    ClosePath(ctx, arg);
}

// The library's errors are long jumps, so this function holds no C++ object whose destructor a
// jump could skip.
bool WalkShim(fz_context* ctx, const fz_path* path, const fz_path_walker* walker, Walk* walk,
              char* err, std::size_t errLen)
{
    fz_try(ctx) {
        fz_walk_path(ctx, path, walker, walk);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

} // namespace

bool FlattenPath(fz_context* ctx, const fz_path* path, fz_matrix m, std::vector<PathPoint>* out,
                 char* err, std::size_t errLen)
{
    // The null entries are the two shorthand curve forms, which the library then delivers through
    // CurveTo.
    static const fz_path_walker walker = {MoveTo, LineTo,  CurveTo, ClosePath,
                                          QuadTo, nullptr, nullptr, RectTo};
    out->clear();
    Walk walk{out, m};
    const bool ok = WalkShim(ctx, path, &walker, &walk, err, errLen);
    // After a failure out may still hold the points read so far.
    if (ok && walk.failed) {
        std::snprintf(err, errLen, "out of memory reading a path");
        return false;
    }
    return ok;
}

DeviceRect OuterRect(fz_rect r)
{
    // The limits keep the cast within int, and their difference, 2000000000, still fits one.
    auto clampInt = [](float v) {
        return v < -1e9f ? -1000000000 : v > 1e9f ? 1000000000 : static_cast<int>(v);
    };
    return DeviceRect{clampInt(std::floor(r.x0)), clampInt(std::floor(r.y0)),
                      clampInt(std::ceil(r.x1)), clampInt(std::ceil(r.y1))};
}

namespace {
// With the shorthand curves and rectangles filled in too, the copy keeps the kind of those
// segments.
const fz_path_walker kCopyWalker = {
    [](fz_context* ctx, void* arg, float x, float y) { fz_moveto(ctx, (fz_path*)arg, x, y); },
    [](fz_context* ctx, void* arg, float x, float y) { fz_lineto(ctx, (fz_path*)arg, x, y); },
    [](fz_context* ctx, void* arg, float x1, float y1, float x2, float y2, float x3, float y3) {
        fz_curveto(ctx, (fz_path*)arg, x1, y1, x2, y2, x3, y3);
    },
    [](fz_context* ctx, void* arg) { fz_closepath(ctx, (fz_path*)arg); },
    [](fz_context* ctx, void* arg, float x1, float y1, float x2, float y2) {
        fz_quadto(ctx, (fz_path*)arg, x1, y1, x2, y2);
    },
    [](fz_context* ctx, void* arg, float x2, float y2, float x3, float y3) {
        fz_curvetov(ctx, (fz_path*)arg, x2, y2, x3, y3);
    },
    [](fz_context* ctx, void* arg, float x1, float y1, float x3, float y3) {
        fz_curvetoy(ctx, (fz_path*)arg, x1, y1, x3, y3);
    },
    [](fz_context* ctx, void* arg, float x1, float y1, float x2, float y2) {
        fz_rectto(ctx, (fz_path*)arg, x1, y1, x2, y2);
    },
};
} // namespace

void AppendPathTo(fz_context* ctx, fz_path* to, const fz_path* from)
{
    fz_walk_path(ctx, from, &kCopyWalker, to);
}

} // namespace gdirender
