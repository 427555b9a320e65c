#include "print/gdifilter/render/shadepaint.h"

#include <cmath>
#include <cstring>
#include <limits>

extern "C"
{
    // The library's painter behind the wrapped one.
    void __real_fz_paint_shade(fz_context* ctx, fz_shade* shade, fz_colorspace* colorspace,
                               fz_matrix ctm, fz_pixmap* dest, fz_color_params params,
                               fz_irect bbox, const fz_overprint* eop,
                               fz_shade_color_cache** cache);
    void __wrap_fz_paint_shade(fz_context* ctx, fz_shade* shade, fz_colorspace* colorspace,
                               fz_matrix ctm, fz_pixmap* dest, fz_color_params params,
                               fz_irect bbox, const fz_overprint* eop,
                               fz_shade_color_cache** cache);
}

namespace gdirender {

namespace {

// Bytes of one target pixel at most (colours and alpha).
constexpr int kMaxPixelBytes = 8;

// Everything the triangles are painted with. Plain data only: the library
// may throw (longjmp) through the callbacks.
struct ShadeTarget
{
    const fz_shade* shade;
    fz_pixmap* dest;
    fz_irect bbox;
    // The target pixel for each function value: its colours as the library's
    // table holds them, then 255 for alpha where the target has alpha.
    unsigned char pixel[256][kMaxPixelBytes];
};

// The vertex's function value scaled to 0..255 (meshes map their value
// range onto 0..1 first), as the library prepares it.
void PrepareVertex(fz_context*, void* arg, fz_vertex* v, const float* input)
{
    const fz_shade* shade = static_cast<ShadeTarget*>(arg)->shade;
    float f = input[0];
    if (shade->type >= FZ_MESH_TYPE4 && shade->type <= FZ_MESH_TYPE7)
        f = (f - shade->u.m.c0[0]) / (shade->u.m.c1[0] - shade->u.m.c0[0]);
    v->c[0] = f * 255;
}

// A float truncated to int as this processor's conversion does it (the
// library's painter is compiled to that instruction): a value out of the
// int range, or NaN, becomes INT_MIN. A triangle with a nearly flat edge or
// a vertex far off the page gets such values.
int Truncate(float f)
{
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
        return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

// A triangle edge walked down one row at a time: x and the function value
// (16.16 fixed point) at the current row, and their steps per row.
struct Edge
{
    float x, dx;
    int v, dv;
};

// The edge from top to bottom, at row y.
void StartEdge(const fz_vertex* top, const fz_vertex* bottom, float y, Edge* e)
{
    const float r = 1.0f / (bottom->p.y - top->p.y);
    const float t = (y - top->p.y) * r;
    float diff = bottom->p.x - top->p.x;
    e->x = top->p.x + diff * t;
    e->dx = diff * r;
    diff = bottom->c[0] - top->c[0];
    e->v = Truncate(65536.0f * (top->c[0] + diff * t));
    e->dv = Truncate(65536.0f * diff * r);
}

int WrapAdd(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
}

int WrapSub(int a, int b)
{
    return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b));
}

void StepEdge(Edge* e)
{
    e->x += e->dx;
    e->v = WrapAdd(e->v, e->dv);
}

// One span of row y between the edges' columns fx0 and fx1 (either order),
// within columns [cx0, cx1): the function value interpolated from v0 to v1
// in fixed point, each pixel the table's pixel for its value's byte.
template <int N>
void PaintSpan(const ShadeTarget& t, int y, int fx0, int fx1, int cx0, int cx1, int v0, int v1)
{
    if (fx0 > fx1) {
        std::swap(fx0, fx1);
        std::swap(v0, v1);
    } else if (fx0 == fx1) {
        return;
    }
    if (fx0 >= cx1 || fx1 <= cx0)
        return;
    const int x0 = fx0 > cx0 ? fx0 : cx0;
    const int x1 = fx1 < cx1 ? fx1 : cx1;
    int w = x1 - x0;
    if (w == 0)
        return;
    const float div = 1.0f / static_cast<float>(WrapSub(fx1, fx0));
    const float mul = static_cast<float>(WrapSub(x0, fx0));
    const int dc = Truncate(static_cast<float>(WrapSub(v1, v0)) * div);
    int c = Truncate(static_cast<float>(v0) + static_cast<float>(dc) * mul);
    const fz_pixmap* dest = t.dest;
    unsigned char* p = dest->samples + std::size_t(y - dest->y) * std::size_t(dest->stride) +
                       std::size_t(x0 - dest->x) * N;
    // A whole table entry is stored for all but the last pixel (the bytes
    // past the pixel are the next pixel's, written next).
    for (; w > 1; --w, p += N) {
        std::memcpy(p, t.pixel[static_cast<unsigned char>(c >> 16)], N == 3 ? 4 : N);
        c = WrapAdd(c, dc);
    }
    std::memcpy(p, t.pixel[static_cast<unsigned char>(c >> 16)], N);
}

float Max(float a, float b) { return a > b ? a : b; }
float Min(float a, float b) { return a < b ? a : b; }

// Fills a triangle of the mesh within the box, row by row from its top:
// the long edge (top to bottom) against the two short ones.
template <int N>
void PaintTriangle(fz_context*, void* arg, fz_vertex* a, fz_vertex* b, fz_vertex* c)
{
    const ShadeTarget& t = *static_cast<ShadeTarget*>(arg);
    const fz_vertex* v[3] = {a, b, c};
    int top = 0, bottom = 0;
    if (v[1]->p.y < v[0]->p.y)
        top = 1;
    else
        bottom = 1;
    if (v[2]->p.y < v[top]->p.y)
        top = 2;
    else if (v[2]->p.y > v[bottom]->p.y)
        bottom = 2;
    if (v[top]->p.y == v[bottom]->p.y)
        return;
    const fz_irect& box = t.bbox;
    if (v[bottom]->p.y < static_cast<float>(box.y0) || v[top]->p.y > static_cast<float>(box.y1))
        return;
    const int mid = 3 ^ top ^ bottom;
    float y = std::ceil(Max(static_cast<float>(box.y0), v[top]->p.y));
    float y1 = std::ceil(Min(static_cast<float>(box.y1), v[mid]->p.y));
    Edge e0, e1;
    StartEdge(v[top], v[bottom], y, &e0);
    if (y < y1) {
        StartEdge(v[top], v[mid], y, &e1);
        do {
            PaintSpan<N>(t, static_cast<int>(y), Truncate(e0.x), Truncate(e1.x), box.x0, box.x1,
                         e0.v, e1.v);
            StepEdge(&e0);
            StepEdge(&e1);
            y++;
        } while (y < y1);
    }
    y1 = std::ceil(Min(static_cast<float>(box.y1), v[bottom]->p.y));
    if (y < y1) {
        StartEdge(v[mid], v[bottom], y, &e1);
        for (;;) {
            PaintSpan<N>(t, static_cast<int>(y), Truncate(e0.x), Truncate(e1.x), box.x0, box.x1,
                         e0.v, e1.v);
            y++;
            if (y >= y1)
                break;
            StepEdge(&e0);
            StepEdge(&e1);
        }
    }
}

fz_shade_process_fn* TrianglePainter(int n)
{
    switch (n) {
    case 1:
        return PaintTriangle<1>;
    case 2:
        return PaintTriangle<2>;
    case 3:
        return PaintTriangle<3>;
    case 4:
        return PaintTriangle<4>;
    case 5:
        return PaintTriangle<5>;
    default:
        return nullptr;
    }
}

bool PlainColorspace(fz_context* ctx, fz_colorspace* cs)
{
    switch (fz_colorspace_type(ctx, cs)) {
    case FZ_COLORSPACE_GRAY:
    case FZ_COLORSPACE_RGB:
    case FZ_COLORSPACE_BGR:
    case FZ_COLORSPACE_CMYK:
    case FZ_COLORSPACE_LAB:
        return true;
    default:
        return false;
    }
}

} // namespace

bool PaintShadeDirect(fz_context* ctx, fz_shade* shade, fz_colorspace* colorspace, fz_matrix ctm,
                      fz_pixmap* dest, fz_color_params params, fz_irect bbox,
                      const fz_overprint* eop)
{
    if (!colorspace)
        colorspace = shade->colorspace;
    if (!shade->use_function || eop || !colorspace || !dest || !dest->colorspace ||
        !PlainColorspace(ctx, colorspace) || !PlainColorspace(ctx, dest->colorspace) ||
        dest->s != 0)
        return false;
    const int n = fz_colorspace_n(ctx, dest->colorspace);
    if (n != dest->n - dest->alpha)
        return false;
    fz_shade_process_fn* paint = TrianglePainter(dest->n);
    if (!paint)
        return false;
    const int cn = fz_colorspace_n(ctx, colorspace);
    for (int i = 0; i < 256; ++i)
        if (shade->function[i][cn] != 1.0f)
            return false;
    if (fz_is_empty_irect(bbox))
        return false;
    const fz_irect whole = fz_pixmap_bbox(ctx, dest);
    if (bbox.x0 < whole.x0 || bbox.y0 < whole.y0 || bbox.x1 > whole.x1 || bbox.y1 > whole.y1)
        return false;

    ShadeTarget target;
    target.shade = shade;
    target.dest = dest;
    target.bbox = bbox;
    for (int i = 0; i < 256; ++i) {
        float color[FZ_MAX_COLORS];
        fz_convert_color(ctx, colorspace, shade->function[i], dest->colorspace, color, nullptr,
                         params);
        unsigned char* px = target.pixel[i];
        std::memset(px, 0, kMaxPixelBytes);
        for (int k = 0; k < n; ++k)
            px[k] = static_cast<unsigned char>(static_cast<int>(color[k] * 255));
        if (dest->alpha)
            px[n] = 255;
    }
    fz_process_shade(ctx, shade, fz_concat(shade->matrix, ctm), fz_rect_from_irect(bbox),
                     PrepareVertex, paint, &target);
    return true;
}

} // namespace gdirender

extern "C" void __wrap_fz_paint_shade(fz_context* ctx, fz_shade* shade, fz_colorspace* colorspace,
                                      fz_matrix ctm, fz_pixmap* dest, fz_color_params params,
                                      fz_irect bbox, const fz_overprint* eop,
                                      fz_shade_color_cache** cache)
{
    if (!gdirender::PaintShadeDirect(ctx, shade, colorspace, ctm, dest, params, bbox, eop))
        __real_fz_paint_shade(ctx, shade, colorspace, ctm, dest, params, bbox, eop, cache);
}
