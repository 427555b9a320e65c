// One recorded drawing call of a layer, shared by the layer player and the
// render statuses that describe each call to the page renderer.
#pragma once

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "print/gdifilter/render/mupdf_internal.h"

namespace gdirender {

enum class Op
{
    FillPath,
    StrokePath,
    ClipPath,
    ClipStrokePath,
    FillText,
    StrokeText,
    ClipText,
    ClipStrokeText,
    IgnoreText,
    FillShade,
    FillImage,
    FillImageMask,
    ClipImageMask,
    PopClip,
    BeginMask,
    EndMask,
    BeginGroup,
    EndGroup,
    BeginTile,
    EndTile,
    RenderFlags,
    DefaultColorspaces,
    BeginLayer,
    EndLayer,
};

// What the recorder learns of a call from where the library made it (the
// PDF objects behind the call, which the device interface does not name).
namespace cmdflag {
// A clip (path, stroke, text or image mask) that the library pushed to paint
// a pattern or shading into: the fill or stroke of a path, text or image
// mask with a pattern or shading colour.
constexpr std::uint8_t kPatternClip = 1;
// A pattern clip whose tiling cells the library drew one by one straight
// into it (no tile): the cell is larger than the area it fills.
constexpr std::uint8_t kDirectCells = 2;
// An image-mask clip that is the soft or stencil mask of the image drawn
// right under it (one masked image object).
constexpr std::uint8_t kOwnMask = 4;
// A shading painted by the sh operator (a shading object), not a pattern.
constexpr std::uint8_t kShadingObject = 8;
} // namespace cmdflag

// Plain data with a trivial destructor (a library error may longjmp past
// one); the references are dropped by Layer's destructor.
struct LayerCommand
{
    Op op;
    fz_path* path = nullptr;
    fz_text* text = nullptr;
    fz_stroke_state* stroke = nullptr;
    fz_image* image = nullptr;
    fz_shade* shade = nullptr;
    fz_colorspace* cs = nullptr;
    fz_default_colorspaces* dcs = nullptr;
    // The colour's components (as many as cs has): up to four in place, more
    // (a DeviceN colour) in the layer's store. Read them through Color().
    float color[4] = {};
    const float* wideColor = nullptr;
    int colors = 0;
    const float* Color() const { return wideColor ? wideColor : color; }
    float alpha = 1;
    fz_color_params cp{};
    fz_matrix ctm = fz_identity;
    fz_rect r1 = fz_empty_rect;
    int i1 = 0, i2 = 0, i3 = 0;
    // A tile's view rectangle (x0, y0, x1, y1) and steps (x, y), in the
    // layer's store: a page of many small objects keeps its calls short.
    const float* tile = nullptr;
    char* name = nullptr; // layer name, from fz_strdup
    // The device rows a painting call can reach (its box widened as the
    // render device widens boxes, cut to its clips): a band outside them
    // does not play it. Every row until the page render works them out.
    float top = -FLT_MAX, bottom = FLT_MAX;
    std::uint8_t flags = 0; // cmdflag bits
    // Form XObjects the call lies inside (0: the layer's own content; at most
    // 255 counted).
    std::uint8_t formDepth = 0;
};

static_assert(std::is_trivially_destructible<LayerCommand>::value,
              "a longjmp may skip its destructor");

} // namespace gdirender
