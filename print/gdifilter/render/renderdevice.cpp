#include "print/gdifilter/render/renderdevice.h"

#include <cfloat>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "print/gdifilter/render/imagebilevel.h"

namespace gdirender {

const std::array<std::uint8_t, 256>& GrayModeToneTable()
{
    // 0..202 print as black; the light end keeps a steep curve so that a thin
    // stroke survives the printer's halftone.
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        static const std::uint8_t tail[53] = {1,   1,   1,   2,   2,   3,   3,   4,   5,   6,   7,
                                              8,   9,   11,  13,  15,  17,  20,  23,  26,  30,  34,
                                              38,  43,  47,  52,  58,  63,  69,  75,  81,  88,  94,
                                              101, 108, 116, 123, 130, 138, 146, 154, 162, 170, 178,
                                              187, 195, 203, 212, 220, 229, 238, 246, 255};
        for (int i = 0; i < 53; ++i)
            t[203 + i] = tail[i];
        return t;
    }();
    return table;
}

namespace {

struct FilterDevice
{
    fz_device super;
    RenderDevice* self;
    fz_device* target;
    fz_rect maskArea[64]; // areas of open soft masks, innermost last
    int maskDepth;
    float bandTop, bandBottom; // device rows the target draws
    // Clips, masks, groups and tiles opened but not handed on because they
    // lie outside the band (and everything inside them): while non-zero the
    // target gets nothing.
    int culledDepth;
    bool grayTarget;
    // Images the draw device could not draw (left out), and why the first was.
    int leftOut;
    char leftOutWhy[200];
    // Magnified images painted here (see PaintMagnifiedImage) where the draw
    // device would interpolate them: only while nothing but rectangle clips
    // is open on it, under its default colour spaces and grid fitting.
    bool lerpImages;
    // One-bit images painted here by nearest pixel (see PaintBilevelImage):
    // the page is printed one bit a pixel. Under the same conditions.
    bool bilevelImages;
    int groupsAndTiles; // open on the target
    bool gridfitAsTiled;
    bool defaultsChanged;
};

bool OutsideBand(const FilterDevice* fd, fz_rect box, float slack)
{
    return box.y1 + slack < fd->bandTop || box.y0 - slack > fd->bandBottom;
}

FilterDevice* Fd(fz_device* dev) { return reinterpret_cast<FilterDevice*>(dev); }

// A drawing call goes to the target unless an enclosing clip, mask, group or
// tile was culled or the call itself lies outside the band.
bool Skip(const FilterDevice* fd, fz_rect box, float slack = kBandSlack)
{
    return fd->culledDepth > 0 || OutsideBand(fd, box, slack);
}

// An opening call (clip, mask, group, tile): false when it goes to the
// target; true when it and everything up to its closing call are culled.
bool CullOpen(FilterDevice* fd, fz_rect box, float slack = kBandSlack)
{
    if (fd->culledDepth > 0 || OutsideBand(fd, box, slack)) {
        fd->culledDepth++;
        return true;
    }
    return false;
}

// A closing call: false when it goes to the target.
bool CullClose(FilterDevice* fd)
{
    if (fd->culledDepth == 0)
        return false;
    fd->culledDepth--;
    return true;
}

fz_rect ImageBox(fz_matrix ctm) { return fz_transform_rect(fz_unit_rect, ctm); }

// Call inside fz_catch: an image the draw device cannot decode (a sample
// depth it does not know, broken data) is left out and the page goes on;
// running out of memory or being stopped still ends the page.
void LeaveOutImage(fz_context* ctx, FilterDevice* fd)
{
    const int code = fz_caught(ctx);
    if (code == FZ_ERROR_MEMORY || code == FZ_ERROR_ABORT)
        fz_rethrow(ctx);
    if (fd->leftOut++ == 0)
        std::snprintf(fd->leftOutWhy, sizeof fd->leftOutWhy, "%s", fz_caught_message(ctx));
}

// For a gray target: the DeviceGray colour whose byte is the one the RGB
// target's (30 R + 59 G + 11 B) / 100 would give. The draw device turns a
// colour component into a byte by truncating c * 255; the value handed on
// sits half a step above the byte so that it truncates back to it.
float GrayFromAny(fz_context* ctx, fz_colorspace* cs, const float* color, fz_color_params cp)
{
    float rgb[3] = {0, 0, 0};
    fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb, nullptr, cp);
    int b[3];
    for (int i = 0; i < 3; ++i)
        b[i] = static_cast<int>(static_cast<unsigned char>(std::clamp(rgb[i], 0.0f, 1.0f) * 255));
    const int g = (30 * b[0] + 59 * b[1] + 11 * b[2]) / 100;
    return (float(g) + 0.5f) / 255.0f;
}

// The colour space and colour to hand on: unchanged for an RGB target or a
// DeviceGray colour, else the gray of GrayFromAny in *scratch.
void TargetColor(fz_context* ctx, const FilterDevice* fd, fz_colorspace** cs, const float** color,
                 fz_color_params cp, float* scratch)
{
    if (!fd->grayTarget || !*cs || fz_colorspace_is_device_gray(ctx, *cs))
        return;
    scratch[0] = GrayFromAny(ctx, *cs, *color, cp);
    *cs = fz_device_gray(ctx);
    *color = scratch;
}

void LogSafe(RenderDevice* self, const char* line) noexcept
{
    try {
        self->Log(line);
    } catch (...) {
    }
}

// Clip bookkeeping runs C++; a failure becomes a library error after the
// catch block is left.
void PushBox(fz_context* ctx, RenderDevice* self, fz_rect area)
{
    char why[256] = "";
    try {
        self->PushClipBox(area);
    } catch (const std::exception& e) {
        std::snprintf(why, sizeof why, "%s", e.what());
    } catch (...) {
        std::snprintf(why, sizeof why, "clip bookkeeping failed");
    }
    if (why[0])
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
}

void PopBox(fz_context* ctx, RenderDevice* self)
{
    char why[256] = "";
    try {
        self->PopClipBox();
    } catch (...) {
        std::snprintf(why, sizeof why, "clip bookkeeping failed");
    }
    if (why[0])
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
}

// A path whose matrix has a or d zero and at the same time b or c zero
// collapses to a line or a point: nothing sensible can be drawn from it.
bool DegenerateMatrix(fz_matrix m) { return (m.a == 0 || m.d == 0) && (m.b == 0 || m.c == 0); }

int ToByte(float v)
{
    const int b = static_cast<int>(v * 255.0f + 0.5f);
    return b < 0 ? 0 : b > 255 ? 255 : b;
}

void FillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
              fz_colorspace* cs, const float* color, float alpha, fz_color_params cp)
{
    FilterDevice* fd = Fd(dev);
    if (DegenerateMatrix(ctm)) {
        LogSafe(fd->self, "path matrix is not available.");
        return;
    }
    if (Skip(fd, fz_bound_path(ctx, path, nullptr, ctm)))
        return;
    float gray[1];
    TargetColor(ctx, fd, &cs, &color, cp, gray);
    fz_fill_path(ctx, fd->target, path, even_odd, ctm, cs, color, alpha, cp);
}

void StrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* stroke,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp)
{
    FilterDevice* fd = Fd(dev);
    if (DegenerateMatrix(ctm)) {
        LogSafe(fd->self, "path matrix is not available.");
        return;
    }
    if (Skip(fd, fz_bound_path(ctx, path, stroke, ctm)))
        return;
    float rgbf[3] = {0, 0, 0};
    fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgbf, nullptr, cp);
    const int r = ToByte(rgbf[0]), g = ToByte(rgbf[1]), b = ToByte(rgbf[2]);

    // Width in device pixels the way the rasteriser sees it: line width times
    // the larger of |a| and |b|, never under one pixel.
    const float scale = std::max(std::fabs(ctm.a), std::fabs(ctm.b));
    float width = stroke->linewidth * scale;
    if (width < 1.0f)
        width = 1.0f;

    fz_colorspace* outCs = cs;
    const float* outColor = color;
    float gray[1];
    if (fd->self->GrayMode() && width < 2.0f) {
        const int g8 = (30 * r + 59 * g + 11 * b) / 100;
        gray[0] = GrayModeToneTable()[g8] / 255.0f;
        outCs = fz_device_gray(ctx);
        outColor = gray;
    } else {
        TargetColor(ctx, fd, &outCs, &outColor, cp, gray);
    }
    fz_stroke_state* wider = nullptr;
    const fz_stroke_state* use = stroke;
    if (r == 255 && g == 255 && b == 255 && width < 2.0f && scale > 0) {
        // A white line erases; thinner than 2 pixels it vanishes in the halftone.
        wider = fz_clone_stroke_state(ctx, const_cast<fz_stroke_state*>(stroke));
        wider->linewidth = 2.0f / scale;
        use = wider;
    }
    fz_var(wider);
    fz_var(use);
    fz_var(outCs);
    fz_var(outColor);
    fz_var(stroke);
    fz_var(cs);
    fz_var(color);
    fz_try(ctx) {
        fz_stroke_path(ctx, fd->target, path, use, ctm, outCs, outColor, alpha, cp);
    }
    fz_always(ctx) {
        fz_drop_stroke_state(ctx, wider);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

void ClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int even_odd, fz_matrix ctm,
              fz_rect scissor)
{
    FilterDevice* fd = Fd(dev);
    const fz_rect box = fz_bound_path(ctx, path, nullptr, ctm);
    if (!CullOpen(fd, box))
        fz_clip_path(ctx, fd->target, path, even_odd, ctm, scissor);
    PushBox(ctx, fd->self, box);
}

void ClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path,
                    const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor)
{
    FilterDevice* fd = Fd(dev);
    const fz_rect box = fz_bound_path(ctx, path, stroke, ctm);
    if (!CullOpen(fd, box))
        fz_clip_stroke_path(ctx, fd->target, path, stroke, ctm, scissor);
    PushBox(ctx, fd->self, box);
}

void FillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
              fz_colorspace* cs, const float* color, float alpha, fz_color_params cp)
{
    FilterDevice* fd = Fd(dev);
    if (Skip(fd, fz_bound_text(ctx, text, nullptr, ctm), kTextBandSlack))
        return;
    float gray[1];
    TargetColor(ctx, fd, &cs, &color, cp, gray);
    fz_fill_text(ctx, fd->target, text, ctm, cs, color, alpha, cp);
}

void StrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* stroke,
                fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                fz_color_params cp)
{
    FilterDevice* fd = Fd(dev);
    if (Skip(fd, fz_bound_text(ctx, text, stroke, ctm), kTextBandSlack))
        return;
    float gray[1];
    TargetColor(ctx, fd, &cs, &color, cp, gray);
    fz_stroke_text(ctx, fd->target, text, stroke, ctm, cs, color, alpha, cp);
}

void ClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    FilterDevice* fd = Fd(dev);
    const fz_rect box = fz_bound_text(ctx, text, nullptr, ctm);
    if (!CullOpen(fd, box, kTextBandSlack))
        fz_clip_text(ctx, fd->target, text, ctm, scissor);
    PushBox(ctx, fd->self, box);
}

void ClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                    const fz_stroke_state* stroke, fz_matrix ctm, fz_rect scissor)
{
    FilterDevice* fd = Fd(dev);
    const fz_rect box = fz_bound_text(ctx, text, stroke, ctm);
    if (!CullOpen(fd, box, kTextBandSlack))
        fz_clip_stroke_text(ctx, fd->target, text, stroke, ctm, scissor);
    PushBox(ctx, fd->self, box);
}

void IgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    if (Fd(dev)->culledDepth == 0)
        fz_ignore_text(ctx, Fd(dev)->target, text, ctm);
}

void FillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
               fz_color_params cp)
{
    if (Skip(Fd(dev), fz_bound_shade(ctx, shade, ctm)))
        return;
    if (shade->type != FZ_LINEAR) {
        fz_fill_shade(ctx, Fd(dev)->target, shade, ctm, alpha, cp);
        return;
    }
    // Axial shadings always extend before their start point; the end keeps
    // the document's choice. Bands on several threads draw the same shading
    // at once, so the flag is set on a copy of it that shares its colour
    // samples and buffers; counted as static, it is never kept or freed.
    // (A plain struct on the stack: a library error unwinds past it.)
    fz_shade axial = *shade;
    axial.storable.refs = -1;
    axial.u.l_or_r.extend[0] = 1;
    fz_fill_shade(ctx, Fd(dev)->target, &axial, ctm, alpha, cp);
}

// Whether an image drawn now may be painted here rather than by the target:
// opaque, with nothing but rectangle clips open, under the default colour
// spaces and grid fitting.
bool PaintsImagesItself(FilterDevice* fd, float alpha)
{
    return (fd->lerpImages || fd->bilevelImages) && alpha == 1.0f && fd->groupsAndTiles == 0 &&
           fd->maskDepth == 0 && !fd->gridfitAsTiled && !fd->defaultsChanged &&
           fd->self->OnlyRectangleClip();
}

void FillImage(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
               fz_color_params cp)
{
    if (ImageBeyondLimit(ctm)) {
        LogSafe(Fd(dev)->self, "GetDimensionsFromUnitRect return false.");
        return;
    }
    FilterDevice* fd = Fd(dev);
    if (Skip(fd, ImageBox(ctm)))
        return;
    // The target's own slot, not fz_fill_image: a failure there would switch
    // the whole draw device off for the rest of the page.
    fz_device* t = fd->target;
    const bool plain = PaintsImagesItself(fd, alpha);
    fz_try(ctx) {
        if (!(plain && fd->bilevelImages &&
              PaintBilevelImage(ctx, fd->self->TargetForImages(), img, ctm, nullptr)) &&
            !(plain && fd->lerpImages &&
              PaintMagnifiedImage(ctx, fd->self->TargetForImages(), img, ctm)) &&
            t->fill_image)
            t->fill_image(ctx, t, img, ctm, alpha, cp);
    }
    fz_catch(ctx) {
        LeaveOutImage(ctx, fd);
    }
}

void FillImageMask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                   const float* color, float alpha, fz_color_params cp)
{
    if (ImageBeyondLimit(ctm)) {
        LogSafe(Fd(dev)->self, "GetDimensionsFromUnitRect return false.");
        return;
    }
    FilterDevice* fd = Fd(dev);
    if (Skip(fd, ImageBox(ctm)))
        return;
    float gray[1];
    TargetColor(ctx, fd, &cs, &color, cp, gray);
    fz_device* t = fd->target;
    fz_var(cs);
    fz_var(color);
    // A mask in gray on the gray bitmap, as the draw device makes the byte.
    const bool bilevel = fd->bilevelImages && fd->grayTarget && PaintsImagesItself(fd, alpha) &&
                         cs && fz_colorspace_is_device_gray(ctx, cs) && color;
    const unsigned char maskGray =
        bilevel ? static_cast<unsigned char>(std::clamp(color[0], 0.0f, 1.0f) * 255) : 0;
    fz_try(ctx) {
        if (!(bilevel &&
              PaintBilevelImage(ctx, fd->self->TargetForImages(), img, ctm, &maskGray)) &&
            t->fill_image_mask)
            t->fill_image_mask(ctx, t, img, ctm, cs, color, alpha, cp);
    }
    fz_catch(ctx) {
        LeaveOutImage(ctx, fd);
    }
}

// A clip that draws nothing under it, in place of a mask that cannot be read.
void ClipNothing(fz_context* ctx, fz_device* target)
{
    fz_path* path = fz_new_path(ctx);
    fz_try(ctx) {
        fz_clip_path(ctx, target, path, 0, fz_identity, fz_empty_rect);
    }
    fz_always(ctx) {
        fz_drop_path(ctx, path);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// What fz_clip_image_mask records on a device before calling its slot: the
// clip on the device's container stack, which fz_pop_clip takes off again.
void PushClipContainer(fz_context* ctx, fz_device* dev, fz_rect rect)
{
    if (dev->container_len == dev->container_cap) {
        const int cap = dev->container_cap ? dev->container_cap * 2 : 4;
        dev->container = fz_realloc_array(ctx, dev->container, cap, fz_device_container_stack);
        dev->container_cap = cap;
    }
    fz_device_container_stack& top = dev->container[dev->container_len];
    top.scissor = dev->container_len == 0
                      ? rect
                      : fz_intersect_rect(dev->container[dev->container_len - 1].scissor, rect);
    top.type = fz_device_container_stack_is_clip;
    top.user = 0;
    dev->container_len++;
}

void ClipImageMask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_rect scissor)
{
    FilterDevice* fd = Fd(dev);
    if (!CullOpen(fd, ImageBox(ctm))) {
        // The slot itself, as for images (a failure in fz_clip_image_mask
        // would switch the draw device off), with the clip recorded on the
        // target as fz_clip_image_mask records it.
        fz_device* t = fd->target;
        PushClipContainer(ctx, t, fz_intersect_rect(ImageBox(ctm), scissor));
        int failed = 0;
        fz_var(failed);
        fz_try(ctx) {
            if (t->clip_image_mask)
                t->clip_image_mask(ctx, t, img, ctm, scissor);
        }
        fz_catch(ctx) {
            LeaveOutImage(ctx, fd);
            t->container_len--; // ClipNothing records its own
            failed = 1;
        }
        // The clip's pop_clip still comes: something must stand in for it.
        if (failed)
            ClipNothing(ctx, t);
    }
    PushBox(ctx, fd->self, ImageBox(ctm));
}

void PopClip(fz_context* ctx, fz_device* dev)
{
    if (!CullClose(Fd(dev)))
        fz_pop_clip(ctx, Fd(dev)->target);
    PopBox(ctx, Fd(dev)->self);
}

void BeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
               const float* bc, fz_color_params cp)
{
    FilterDevice* fd = Fd(dev);
    // A mask is closed by the pop_clip after its masked content: outside its
    // area nothing under it is drawn.
    if (!CullOpen(fd, area))
        fz_begin_mask(ctx, fd->target, area, luminosity, cs, bc, cp);
    if (fd->maskDepth < 64)
        fd->maskArea[fd->maskDepth] = area;
    fd->maskDepth++;
}

void EndMask(fz_context* ctx, fz_device* dev)
{
    FilterDevice* fd = Fd(dev);
    if (fd->culledDepth == 0)
        fz_end_mask(ctx, fd->target);
    // The finished mask acts as a clip until its pop_clip.
    fz_rect area = fz_infinite_rect;
    if (fd->maskDepth > 0) {
        fd->maskDepth--;
        if (fd->maskDepth < 64)
            area = fd->maskArea[fd->maskDepth];
    }
    PushBox(ctx, fd->self, area);
}

void BeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                int knockout, int blendmode, float alpha)
{
    Fd(dev)->groupsAndTiles++;
    if (!CullOpen(Fd(dev), area))
        fz_begin_group(ctx, Fd(dev)->target, area, cs, isolated, knockout, blendmode, alpha);
}

void EndGroup(fz_context* ctx, fz_device* dev)
{
    Fd(dev)->groupsAndTiles--;
    if (!CullClose(Fd(dev)))
        fz_end_group(ctx, Fd(dev)->target);
}

int BeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep,
              fz_matrix ctm, int id)
{
    Fd(dev)->groupsAndTiles++;
    if (CullOpen(Fd(dev), area))
        return 0; // nothing cached: the (culled) content follows
    return fz_begin_tile_id(ctx, Fd(dev)->target, area, view, xstep, ystep, ctm, id);
}

void EndTile(fz_context* ctx, fz_device* dev)
{
    Fd(dev)->groupsAndTiles--;
    if (!CullClose(Fd(dev)))
        fz_end_tile(ctx, Fd(dev)->target);
}

void RenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    if (set & FZ_DEVFLAG_GRIDFIT_AS_TILED)
        Fd(dev)->gridfitAsTiled = true;
    if (clear & FZ_DEVFLAG_GRIDFIT_AS_TILED)
        Fd(dev)->gridfitAsTiled = false;
    fz_render_flags(ctx, Fd(dev)->target, set, clear);
}

void SetDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* dcs)
{
    Fd(dev)->defaultsChanged = dcs && (fz_default_gray(ctx, dcs) != fz_device_gray(ctx) ||
                                       fz_default_rgb(ctx, dcs) != fz_device_rgb(ctx));
    fz_set_default_colorspaces(ctx, Fd(dev)->target, dcs);
}

void BeginLayer(fz_context* ctx, fz_device* dev, const char* name)
{
    fz_begin_layer(ctx, Fd(dev)->target, name);
}

void EndLayer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, Fd(dev)->target); }

fz_device* NewFilterDevice(fz_context* ctx, RenderDevice* self, fz_device* target, char* err,
                           std::size_t errLen)
{
    FilterDevice* fd = nullptr;
    fz_var(fd);
    fz_try(ctx) {
        fd = fz_new_derived_device(ctx, FilterDevice);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return nullptr;
    }
    fd->self = self;
    fd->target = target;
    fd->maskDepth = 0;
    fd->bandTop = -FLT_MAX;
    fd->bandBottom = FLT_MAX;
    fd->culledDepth = 0;
    fd->grayTarget = false;
    fd->leftOut = 0;
    fd->leftOutWhy[0] = 0;
    fd->lerpImages = false;
    fd->bilevelImages = false;
    fd->groupsAndTiles = 0;
    fd->gridfitAsTiled = false;
    fd->defaultsChanged = false;
    fd->super.fill_path = FillPath;
    fd->super.stroke_path = StrokePath;
    fd->super.clip_path = ClipPath;
    fd->super.clip_stroke_path = ClipStrokePath;
    fd->super.fill_text = FillText;
    fd->super.stroke_text = StrokeText;
    fd->super.clip_text = ClipText;
    fd->super.clip_stroke_text = ClipStrokeText;
    fd->super.ignore_text = IgnoreText;
    fd->super.fill_shade = FillShade;
    fd->super.fill_image = FillImage;
    fd->super.fill_image_mask = FillImageMask;
    fd->super.clip_image_mask = ClipImageMask;
    fd->super.pop_clip = PopClip;
    fd->super.begin_mask = BeginMask;
    fd->super.end_mask = EndMask;
    fd->super.begin_group = BeginGroup;
    fd->super.end_group = EndGroup;
    fd->super.begin_tile = BeginTile;
    fd->super.end_tile = EndTile;
    fd->super.render_flags = RenderFlags;
    fd->super.set_default_colorspaces = SetDefaultColorspaces;
    fd->super.begin_layer = BeginLayer;
    fd->super.end_layer = EndLayer;
    return &fd->super;
}

} // namespace

RenderDevice::RenderDevice(fz_context* ctx, fz_device* target, int width, int height, bool grayMode,
                           LogFn log)
    : m_ctx(ctx), m_width(width), m_height(height), m_grayMode(grayMode),
      m_log(std::move(log)), m_clipBox{0, 0, width, height}
{
    char err[256] = "";
    m_dev = NewFilterDevice(ctx, this, target, err, sizeof err);
    if (!m_dev)
        throw std::bad_alloc();
}

void RenderDevice::SetBand(int top, int bottom)
{
    FilterDevice* fd = Fd(m_dev);
    fd->bandTop = float(top);
    fd->bandBottom = float(bottom);
}

bool RenderDevice::BandMisses(float top, float bottom) const
{
    const FilterDevice* fd = Fd(m_dev);
    return bottom < fd->bandTop || top > fd->bandBottom;
}

void RenderDevice::SetGrayTarget(bool gray) { Fd(m_dev)->grayTarget = gray; }

void RenderDevice::SetImageLerp(bool on) { Fd(m_dev)->lerpImages = on; }

void RenderDevice::SetBilevelImages(bool on) { Fd(m_dev)->bilevelImages = on; }

bool RenderDevice::OnlyRectangleClip() const
{
    return m_pixmap && m_clipStack.size() == 1 && m_clipStack.front() == m_RecordedClipRect;
}

LerpTarget RenderDevice::TargetForImages() const
{
    LerpTarget t;
    t.dest = m_pixmap;
    const DeviceRect& r = m_RecordedClipRect;
    t.scissor = fz_intersect_irect(fz_irect{r.left, r.top, r.right, r.bottom},
                                   fz_pixmap_bbox(m_ctx, m_pixmap));
    return t;
}

int RenderDevice::ImagesLeftOut(std::string* why) const
{
    const FilterDevice* fd = Fd(m_dev);
    if (why)
        *why = fd->leftOutWhy;
    return fd->leftOut;
}

RenderDevice::~RenderDevice()
{
    // The filter holds nothing that closing would flush.
    fz_drop_device(m_ctx, m_dev);
}

namespace {
bool ClipRectShim(fz_context* ctx, fz_device* dev, fz_rect r, char* err, std::size_t errLen)
{
    fz_path* path = nullptr;
    fz_var(path);
    fz_try(ctx) {
        path = fz_new_path(ctx);
        fz_rectto(ctx, path, r.x0, r.y0, r.x1, r.y1);
        fz_clip_path(ctx, dev, path, 0, fz_identity, fz_infinite_rect);
    }
    fz_always(ctx) {
        fz_drop_path(ctx, path);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

bool PopClipShim(fz_context* ctx, fz_device* dev, char* err, std::size_t errLen)
{
    fz_try(ctx) {
        fz_pop_clip(ctx, dev);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}
} // namespace

bool RenderDevice::SetClip_Rect(const DeviceRect& rect, char* err, std::size_t errLen)
{
    m_RecordedClipRect = rect;
    return ClipRectShim(
        m_ctx, m_dev,
        fz_make_rect(float(rect.left), float(rect.top), float(rect.right), float(rect.bottom)), err,
        errLen);
}

bool RenderDevice::PopClip(char* err, std::size_t errLen)
{
    return PopClipShim(m_ctx, m_dev, err, errLen);
}

void RenderDevice::PushClipBox(fz_rect area)
{
    DeviceRect box = m_clipStack.empty() ? DeviceRect{0, 0, m_width, m_height} : m_clipStack.back();
    if (!fz_is_infinite_rect(area)) {
        const fz_irect ir = fz_round_rect(area);
        box.left = std::max(box.left, ir.x0);
        box.top = std::max(box.top, ir.y0);
        box.right = std::max(box.left, std::min(box.right, ir.x1));
        box.bottom = std::max(box.top, std::min(box.bottom, ir.y1));
    }
    m_clipStack.push_back(box);
    UpdateClipBox();
}

void RenderDevice::PopClipBox()
{
    if (!m_clipStack.empty())
        m_clipStack.pop_back();
    UpdateClipBox();
}

void RenderDevice::UpdateClipBox()
{
    const DeviceRect old = m_clipBox;
    m_clipBox = m_clipStack.empty() ? DeviceRect{0, 0, m_width, m_height} : m_clipStack.back();
    if (!m_pPageRenderer)
        return;
    const DeviceRect& rec = m_RecordedClipRect;
    // Only sizes count: the recorded rectangle is the page's own clip.
    if (m_clipBox.Width() == rec.Width() && m_clipBox.Height() == rec.Height())
        m_pPageRenderer->OnClipReset();
    if ((old.Width() == rec.Width() && old.Height() == rec.Height()) || m_clipBox == old)
        return;
    m_pPageRenderer->EndClipPathLayer();
}

} // namespace gdirender
