// One recorded drawing call of a layer, shared by the layer player and the
// render statuses that describe each call to the page renderer.
#pragma once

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
    float color[FZ_MAX_COLORS] = {};
    float alpha = 1;
    fz_color_params cp{};
    fz_matrix ctm = fz_identity;
    fz_rect r1 = fz_empty_rect, r2 = fz_empty_rect;
    int i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    float f1 = 0, f2 = 0;
    char* name = nullptr; // layer name, from fz_strdup
};

static_assert(std::is_trivially_destructible<LayerCommand>::value,
              "a longjmp may skip its destructor");

} // namespace gdirender
