#include "print/gdifilter/render/wideclip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "print/gdifilter/render/layercommand.h"
#include "print/gdifilter/render/layers.h"

extern "C"
{
    // The library's path flatteners behind the wrapped ones.
    int __real_fz_flatten_fill_path(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                                    fz_matrix ctm, float flatness, fz_irect scissor,
                                    fz_irect* bbox);
    int __real_fz_flatten_stroke_path(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                                      const fz_stroke_state* stroke, fz_matrix ctm, float flatness,
                                      float linewidth, fz_irect scissor, fz_irect* bbox);
    int __wrap_fz_flatten_fill_path(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                                    fz_matrix ctm, float flatness, fz_irect scissor,
                                    fz_irect* bbox);
}

namespace gdirender {

namespace {

// The first members of the library's draw device, as the library is built:
// the device, its transform and its rasteriser.
struct DrawDeviceHead
{
    fz_device super;
    fz_matrix transform;
    fz_rasterizer* rast;
};

// The library's rasteriser (its table of functions, its anti-aliasing, its
// clip and the bounds of what it took in) and, without anti-aliasing, its
// edge list.
struct RasterizerHead
{
    struct
    {
        void* fns[8];
        int reusable;
    } fns;
    fz_aa_context aa;
    fz_irect clip;
    fz_irect bbox;
};

// One edge: from row y for h rows, at x, stepped each row by xmove and by
// xdir more whenever the error term e (growing by adjUp, less adjDown on a
// step) goes above zero.
struct Edge
{
    int x, e, h, y;
    int adjUp, adjDown;
    int xmove;
    int xdir, ydir;
};

struct EdgeList
{
    RasterizerHead super;
    int cap, len;
    Edge* edges;
};

} // namespace

struct OnePassRows::State
{
    fz_rasterizer* rast = nullptr;
    int top = 0, bottom = 0, wideTop = 0, wideBottom = 0;
    int misses = 0;
};

namespace {

thread_local OnePassRows::State* t_rows = nullptr;

// The rows of the page's own clip for the band's draw device, when the call
// is one of its path fills or strokes under nothing but the page rectangle:
// the clip the one pass gives the rasteriser. Else null (the call goes to
// the library as it is).
OnePassRows::State* Widens(fz_rasterizer* rast, fz_irect scissor, fz_irect* wide)
{
    OnePassRows::State* s = t_rows;
    if (!s || rast != s->rast)
        return nullptr;
    const int y0 = s->top > s->wideTop ? s->top : s->wideTop;
    const int y1 = s->bottom < s->wideBottom ? s->bottom : s->wideBottom;
    // A band that the page rectangle leaves out draws nothing either way.
    if (y0 >= y1 || fz_is_empty_irect(scissor))
        return nullptr;
    const RasterizerHead* head = reinterpret_cast<const RasterizerHead*>(rast);
    if (head->aa.bits != 0 || head->aa.hscale != 1 || head->aa.vscale != 1 || scissor.y0 != y0 ||
        scissor.y1 != y1) {
        ++s->misses;
        return nullptr;
    }
    *wide = scissor;
    wide->y0 = s->wideTop;
    wide->y1 = s->wideBottom;
    return s;
}

// Moves the edges the rasteriser took in on to row top, as the library's
// scan of the one pass steps them there row by row: an edge that ends
// above it goes, one that crosses it starts at it with the x and error term
// of that row, and those that start at or below bottom go too (the band's
// rows do not depend on them). The edges left keep their order. The bounds
// stay those of the one pass. Returns whether an edge is left.
bool EdgesFromRow(fz_rasterizer* rast, int top, int bottom)
{
    EdgeList* gel = reinterpret_cast<EdgeList*>(rast);
    int kept = 0;
    for (int i = 0; i < gel->len; ++i) {
        Edge e = gel->edges[i];
        if (e.y >= bottom || e.y + e.h <= top)
            continue;
        if (e.y < top) {
            // After k rows the error term has grown by k * adjUp and lost
            // adjDown once for each extra step, staying in (-adjDown, 0].
            const std::int64_t k = top - e.y;
            const std::int64_t grown = e.e + k * e.adjUp;
            const std::int64_t steps = grown > 0 ? (grown + e.adjDown - 1) / e.adjDown : 0;
            e.x = int(e.x + k * e.xmove + steps * e.xdir);
            e.e = int(grown - steps * e.adjDown);
            e.h -= int(k);
            e.y = top;
        }
        gel->edges[kept++] = e;
    }
    gel->len = kept;
    return kept > 0;
}

// After the library's flattening with the wide clip (empty: its result,
// *bbox: its bounds): the bounds within the band's clip and whether the band
// draws nothing.
int BandResult(fz_rasterizer* rast, const OnePassRows::State* s, fz_irect scissor, int empty,
               fz_irect* bbox)
{
    if (!empty)
        *bbox = fz_intersect_irect(*bbox, scissor);
    if (empty || fz_is_empty_irect(*bbox) || !EdgesFromRow(rast, s->top, s->bottom)) {
        *bbox = fz_empty_irect;
        return 1;
    }
    return 0;
}

} // namespace

OnePassBanding BandsDrawLikeOnePass(fz_context* ctx,
                                    const std::vector<std::unique_ptr<Layer>>& layers,
                                    fz_irect clip)
{
    // Rows and columns an image keeps clear of the clip's and the bands'
    // edges: the draw device grid-fits an image's corners to whole pixels.
    constexpr int kImageSlack = 2;
    OnePassBanding banding;
    for (const std::unique_ptr<Layer>& layer : layers)
        for (const LayerCommand& c : layer->Commands()) {
            switch (c.op) {
            case Op::FillPath:
            case Op::StrokePath:
            case Op::IgnoreText:
            case Op::RenderFlags:
            case Op::DefaultColorspaces:
            case Op::BeginLayer:
            case Op::EndLayer:
                break;
            case Op::FillText:
            case Op::StrokeText:
                if (!c.text)
                    return {};
                for (const fz_text_span* span = c.text->head; span; span = span->next)
                    if (!fz_font_ft_face(ctx, span->font))
                        return {};
                break;
            case Op::FillImage:
            case Op::FillImageMask: {
                if (!c.image)
                    return {};
                const fz_rect box = fz_transform_rect(fz_unit_rect, c.ctm);
                if (!(box.x0 >= float(clip.x0 + kImageSlack) &&
                      box.x1 <= float(clip.x1 - kImageSlack) &&
                      box.y0 >= float(clip.y0 + kImageSlack) &&
                      box.y1 <= float(clip.y1 - kImageSlack)))
                    return {};
                banding.whole.emplace_back(int(std::floor(box.y0)) - kImageSlack,
                                           int(std::ceil(box.y1)) + kImageSlack);
                break;
            }
            default:
                return {};
            }
        }
    banding.possible = true;
    return banding;
}

std::vector<int> OnePassBandEdges(const OnePassBanding& banding, int top, int bottom, int rows)
{
    // The rows kept whole, merged where they meet.
    std::vector<std::pair<int, int>> whole = banding.whole;
    std::sort(whole.begin(), whole.end());
    std::vector<std::pair<int, int>> merged;
    for (const auto& w : whole) {
        if (!merged.empty() && w.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, w.second);
        else
            merged.push_back(w);
    }
    std::vector<int> edges{top};
    std::size_t next = 0; // the first merged span that may hold an edge still
    for (;;) {
        int edge = edges.back() + std::max(1, rows);
        while (next < merged.size() && merged[next].second <= edge)
            ++next;
        if (next < merged.size() && merged[next].first < edge) {
            // Inside rows kept whole: to the nearer end that makes a band.
            const auto& w = merged[next];
            edge = w.first > edges.back() && edge - w.first <= w.second - edge ? w.first : w.second;
        }
        if (edge >= bottom) {
            edges.push_back(bottom);
            return edges;
        }
        edges.push_back(edge);
    }
}

OnePassRows::OnePassRows(fz_device* draw, int top, int bottom, int wideTop, int wideBottom)
    : m_state(std::make_unique<State>())
{
    m_state->rast = draw ? reinterpret_cast<DrawDeviceHead*>(draw)->rast : nullptr;
    m_state->top = top;
    m_state->bottom = bottom;
    m_state->wideTop = wideTop;
    m_state->wideBottom = wideBottom;
    t_rows = m_state.get();
}

OnePassRows::~OnePassRows() { t_rows = nullptr; }

int OnePassRows::Misses() const { return m_state->misses; }

int FlattenStroke(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                  const fz_stroke_state* stroke, fz_matrix ctm, float flatness, float linewidth,
                  fz_irect scissor, fz_irect* bbox)
{
    fz_irect wide;
    const OnePassRows::State* s = Widens(rast, scissor, &wide);
    if (!s)
        return __real_fz_flatten_stroke_path(ctx, rast, path, stroke, ctm, flatness, linewidth,
                                             scissor, bbox);
    fz_irect got;
    int empty = __real_fz_flatten_stroke_path(ctx, rast, path, stroke, ctm, flatness, linewidth,
                                              wide, &got);
    empty = BandResult(rast, s, scissor, empty, &got);
    if (bbox)
        *bbox = got;
    return empty;
}

} // namespace gdirender

// The draw device's path fill: in a band of a page drawn like its one pass,
// flattened with the one pass's clip and then cut to the band.
int __wrap_fz_flatten_fill_path(fz_context* ctx, fz_rasterizer* rast, const fz_path* path,
                                fz_matrix ctm, float flatness, fz_irect scissor, fz_irect* bbox)
{
    fz_irect wide;
    const gdirender::OnePassRows::State* s = gdirender::Widens(rast, scissor, &wide);
    if (!s)
        return __real_fz_flatten_fill_path(ctx, rast, path, ctm, flatness, scissor, bbox);
    fz_irect got;
    int empty = __real_fz_flatten_fill_path(ctx, rast, path, ctm, flatness, wide, &got);
    empty = gdirender::BandResult(rast, s, scissor, empty, &got);
    if (bbox)
        *bbox = got;
    return empty;
}
