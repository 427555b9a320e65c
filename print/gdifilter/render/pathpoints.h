// Flat point lists of library paths for the renderers: every segment as
// move, line or cubic Bezier points (three per curve), the way the renderers
// walk a path, plus the matrix helpers they share.
#pragma once

#include <vector>

#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

struct PathPoint
{
    enum class Type
    {
        Move,
        Line,
        Bezier
    };
    float x = 0, y = 0;
    Type type = Type::Move;
    bool close = false; // the subpath is closed after this point
};

// The points of path, each through m. A quadratic segment becomes the
// equivalent cubic; a rectangle becomes a move, three lines and a closing
// line (five points). Returns false with err filled on a library error or
// when memory runs out.
bool FlattenPath(fz_context* ctx, const fz_path* path, fz_matrix m, std::vector<PathPoint>* out,
                 char* err, std::size_t errLen);

// Appends the segments of from to the path `to`, one by one (the library's
// own copy misreads a packed path). Throws library errors.
void AppendPathTo(fz_context* ctx, fz_path* to, const fz_path* from);

// Applies first, then second.
inline RMatrix Concat(const RMatrix& first, const RMatrix& second)
{
    RMatrix r;
    r.a = first.a * second.a + first.b * second.c;
    r.b = first.a * second.b + first.b * second.d;
    r.c = first.c * second.a + first.d * second.c;
    r.d = first.c * second.b + first.d * second.d;
    r.e = first.e * second.a + first.f * second.c + second.e;
    r.f = first.e * second.b + first.f * second.d + second.f;
    return r;
}
inline fz_matrix ToFz(const RMatrix& m) { return fz_make_matrix(m.a, m.b, m.c, m.d, m.e, m.f); }
inline RMatrix FromFz(fz_matrix m) { return RMatrix{m.a, m.b, m.c, m.d, m.e, m.f}; }

// Maps the unit square, first row at y = 1, onto a device rectangle.
inline RMatrix UnitOnto(const DeviceRect& r)
{
    return RMatrix{float(r.Width()), 0, 0, -float(r.Height()), float(r.left), float(r.bottom)};
}

// The smallest integer rectangle that holds r.
DeviceRect OuterRect(fz_rect r);

} // namespace gdirender
