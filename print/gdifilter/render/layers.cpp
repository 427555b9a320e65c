/*
 * Records the library's drawing calls as a list of commands per layer and plays them back onto a
 * render device, in order and a piece at a time. The device from Recorder() turns each callback
 * into a LayerCommand, takes references on what it draws and appends it to the layer, which drops
 * those references when it goes. Playback runs through PlayOne, which sends one command to the
 * device through PlayShim and, when a page renderer is set, also describes the command to it. The
 * progressive renderer walks the layers with a step budget and can stop between commands and
 * resume later, while CPDF_RenderContext plays the layers to the end in one go.
 */
#include "print/gdifilter/render/layers.h"

#include "print/gdifilter/render/layercommand.h"
#include "print/gdifilter/render/skipobjects.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <type_traits>

namespace gdirender {

namespace {

// The library sees only the fz_device part, and the callbacks cast that pointer back to reach the
// layer they record into.
struct RecorderDevice
{
    // Must stay the first member: the casts between fz_device and RecorderDevice rely on both
    // having the same address.
    fz_device super;
    Layer* layer;
};

// The interpreter's path packed into the layer's own memory: one block for
// many small paths, in place of three allocations each with spare room (a
// page of 160,000 small paths held 33 MB of them). A packed path is read
// like any other; it lives as long as the layer.
fz_path* PackPath(fz_context* ctx, fz_device* dev, const fz_path* path)
{
    // The block must hold exactly what fz_pack_path will write, so the size is asked for first and
    // passed on unchanged.
    const int size = fz_packed_path_size(path);
    void* space = nullptr;
    // PathSpace throws a C++ exception, which must not travel through the library's C frames. It
    // is turned into a null here, and fz_throw is called only after the handler has ended, since
    // its longjmp would otherwise jump out of an active catch.
    try {
        space = reinterpret_cast<RecorderDevice*>(dev)->layer->PathSpace(std::size_t(size));
    } catch (...) {
        space = nullptr;
    }
    if (!space)
        fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory recording a page");
    fz_pack_path(ctx, static_cast<std::uint8_t*>(space), std::size_t(size), path);
    return static_cast<fz_path*>(space);
}

Layer* LayerOf(fz_device* dev) { return reinterpret_cast<RecorderDevice*>(dev)->layer; }

// The last recorded call when it is a clip, else null.
LayerCommand* LastClip(fz_device* dev)
{
    // The returned pointer stays valid when more commands are appended, since push_back on a deque
    // moves no existing element. Callers use it to flag a clip already recorded, and it is null as
    // soon as anything else, even a PopClip, has been recorded after the clip.
    std::deque<LayerCommand>& cmds = LayerOf(dev)->Commands();
    if (cmds.empty())
        return nullptr;
    LayerCommand& last = cmds.back();
    switch (last.op) {
    case Op::ClipPath:
    case Op::ClipStrokePath:
    case Op::ClipText:
    case Op::ClipStrokeText:
    case Op::ClipImageMask:
        return &last;
    default:
        return nullptr;
    }
}

// Appends a command; the C++ failure becomes a library error after the catch.
// Takes ownership of the references in cmd: on failure they are dropped.
void Append(fz_context* ctx, fz_device* dev, LayerCommand* cmd)
{
    char why[256] = "";
    try {
        Layer* layer = reinterpret_cast<RecorderDevice*>(dev)->layer;
        // Clamped before narrowing so that the depth cannot wrap: 300 open forms are stored as
        // 255, not as 44.
        cmd->formDepth = std::uint8_t(std::clamp(layer->Recording().formDepth, 0, 255));
        // Still the caller's: copied into the layer's store.
        if (cmd->wideColor)
            cmd->wideColor = layer->KeepFloats(cmd->wideColor, cmd->colors);
        if (cmd->tile)
            cmd->tile = layer->KeepFloats(cmd->tile, 6);
        // The command is copied with its pointers, and from here the layer's destructor is
        // responsible for the references. The caller's struct is then just a stale copy that must
        // not drop them too.
        layer->Commands().push_back(*cmd);
    } catch (...) {
        std::snprintf(why, sizeof why, "out of memory recording a page");
    }
    // An empty text means success. On failure the layer did not get the command, so the references
    // are dropped here, before fz_throw leaves the function for good. The packed path's memory
    // stays with the layer's blocks until the layer goes.
    if (why[0]) {
        fz_drop_path(ctx, cmd->path);
        fz_drop_text(ctx, cmd->text);
        fz_drop_stroke_state(ctx, cmd->stroke);
        fz_drop_image(ctx, cmd->image);
        fz_drop_shade(ctx, cmd->shade);
        fz_drop_colorspace(ctx, cmd->cs);
        fz_drop_default_colorspaces(ctx, cmd->dcs);
        fz_free(ctx, cmd->name);
        fz_throw(ctx, FZ_ERROR_GENERIC, "%s", why);
    }
}

// Fills the colour fields of a command. With six components, color[] gets the first four and
// wideColor points at the caller's six, which Color() then prefers; with three, wideColor stays
// null and color[] is enough. A null colour or colour space leaves a count of 0. The caller's
// array must live until Append has copied it.
void SetColor(fz_context* ctx, LayerCommand* c, fz_colorspace* cs, const float* color, float alpha,
              fz_color_params cp)
{
    c->cs = fz_keep_colorspace(ctx, cs);
    const int n = cs ? std::min(fz_colorspace_n(ctx, cs), int(FZ_MAX_COLORS)) : 0;
    c->colors = color ? n : 0;
    if (n > 4 && color)
        c->wideColor = color; // copied by Append
    for (int i = 0; i < n && i < 4 && color; ++i)
        c->color[i] = color[i];
    c->alpha = alpha;
    c->cp = cp;
}

// The recorder's callbacks run C++ only inside Append.
#define REC_BEGIN(kind)                                                                            \
    LayerCommand c;                                                                                \
    c.op = Op::kind
// Relies on the callback's parameters being named ctx and dev. Nothing may touch the command
// afterwards, as Append has either handed its references to the layer or dropped them and thrown.
#define REC_END() Append(ctx, dev, &c)

void RFillPath(fz_context* ctx, fz_device* dev, const fz_path* path, int eo, fz_matrix ctm,
               fz_colorspace* cs, const float* color, float alpha, fz_color_params cp)
{
    REC_BEGIN(FillPath);
    // Packing comes before any reference is taken, here and in the other path callbacks: it can
    // throw out of the function, and nothing would then drop a reference already held by the local
    // command.
    c.path = PackPath(ctx, dev, path);
    // The integer slots mean something different for each op: i1 is the even-odd flag here, the
    // luminosity flag of a mask, the isolated flag of a group and the id of a tile. PlayShim has
    // to read each slot the way the matching callback filled it.
    c.i1 = eo;
    c.ctm = ctm;
    SetColor(ctx, &c, cs, color, alpha, cp);
    REC_END();
}

void RStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st,
                 fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                 fz_color_params cp)
{
    REC_BEGIN(StrokePath);
    c.path = PackPath(ctx, dev, path);
    c.stroke = fz_keep_stroke_state(ctx, st);
    c.ctm = ctm;
    SetColor(ctx, &c, cs, color, alpha, cp);
    REC_END();
}

void RClipPath(fz_context* ctx, fz_device* dev, const fz_path* path, int eo, fz_matrix ctm,
               fz_rect scissor)
{
    REC_BEGIN(ClipPath);
    c.path = PackPath(ctx, dev, path);
    c.i1 = eo;
    c.ctm = ctm;
    c.r1 = scissor;
    REC_END();
}

void RClipStrokePath(fz_context* ctx, fz_device* dev, const fz_path* path,
                     const fz_stroke_state* st, fz_matrix ctm, fz_rect scissor)
{
    REC_BEGIN(ClipStrokePath);
    c.path = PackPath(ctx, dev, path);
    c.stroke = fz_keep_stroke_state(ctx, st);
    c.ctm = ctm;
    c.r1 = scissor;
    REC_END();
}

void RFillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm,
               fz_colorspace* cs, const float* color, float alpha, fz_color_params cp)
{
    REC_BEGIN(FillText);
    c.text = fz_keep_text(ctx, text);
    c.ctm = ctm;
    SetColor(ctx, &c, cs, color, alpha, cp);
    REC_END();
}

void RStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st,
                 fz_matrix ctm, fz_colorspace* cs, const float* color, float alpha,
                 fz_color_params cp)
{
    REC_BEGIN(StrokeText);
    c.text = fz_keep_text(ctx, text);
    c.stroke = fz_keep_stroke_state(ctx, st);
    c.ctm = ctm;
    SetColor(ctx, &c, cs, color, alpha, cp);
    REC_END();
}

void RClipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect scissor)
{
    REC_BEGIN(ClipText);
    c.text = fz_keep_text(ctx, text);
    c.ctm = ctm;
    c.r1 = scissor;
    REC_END();
}

void RClipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text,
                     const fz_stroke_state* st, fz_matrix ctm, fz_rect scissor)
{
    REC_BEGIN(ClipStrokeText);
    c.text = fz_keep_text(ctx, text);
    c.stroke = fz_keep_stroke_state(ctx, st);
    c.ctm = ctm;
    c.r1 = scissor;
    REC_END();
}

void RIgnoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    REC_BEGIN(IgnoreText);
    c.text = fz_keep_text(ctx, text);
    c.ctm = ctm;
    REC_END();
}

void RFillShade(fz_context* ctx, fz_device* dev, fz_shade* shade, fz_matrix ctm, float alpha,
                fz_color_params cp)
{
    REC_BEGIN(FillShade);
    // A shading the sh operator paints is an object of its own; any other
    // fills the clip the library pushed just before it (a shading pattern).
    if (LayerOf(dev)->Recording().shadingOp)
        c.flags |= cmdflag::kShadingObject;
    else if (LayerCommand* clip = LastClip(dev))
        clip->flags |= cmdflag::kPatternClip;
    c.shade = fz_keep_shade(ctx, shade);
    c.ctm = ctm;
    c.alpha = alpha;
    c.cp = cp;
    REC_END();
}

void RFillImage(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha,
                fz_color_params cp)
{
    REC_BEGIN(FillImage);
    // The library draws an image with a soft or stencil mask as a clip to
    // the mask with the image under it: one masked image object.
    LayerCommand* clip = LastClip(dev);
    // The mask is matched by address. The recorded clip holds a reference to its image, so that
    // address cannot have been given to another image in the meantime.
    if (img->mask && clip && clip->op == Op::ClipImageMask && clip->image == img->mask)
        clip->flags |= cmdflag::kOwnMask;
    c.image = fz_keep_image(ctx, img);
    c.ctm = ctm;
    c.alpha = alpha;
    c.cp = cp;
    REC_END();
}

void RFillImageMask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm,
                    fz_colorspace* cs, const float* color, float alpha, fz_color_params cp)
{
    REC_BEGIN(FillImageMask);
    c.image = fz_keep_image(ctx, img);
    c.ctm = ctm;
    SetColor(ctx, &c, cs, color, alpha, cp);
    REC_END();
}

void RClipImageMask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_rect scissor)
{
    REC_BEGIN(ClipImageMask);
    c.image = fz_keep_image(ctx, img);
    c.ctm = ctm;
    c.r1 = scissor;
    REC_END();
}

void RPopClip(fz_context* ctx, fz_device* dev)
{
    REC_BEGIN(PopClip);
    REC_END();
}

void RBeginMask(fz_context* ctx, fz_device* dev, fz_rect area, int luminosity, fz_colorspace* cs,
                const float* bc, fz_color_params cp)
{
    REC_BEGIN(BeginMask);
    c.r1 = area;
    c.i1 = luminosity;
    SetColor(ctx, &c, cs, bc, 1, cp);
    // Whether a backdrop colour was given has to be kept apart, because Color() falls back to the
    // in-place array and so is not null even when bc was. Playback passes null again when this is
    // 0.
    c.i2 = bc != nullptr;
    REC_END();
}

void REndMask(fz_context* ctx, fz_device* dev)
{
    REC_BEGIN(EndMask);
    REC_END();
}

void RBeginGroup(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated,
                 int knockout, int blendmode, float alpha)
{
    REC_BEGIN(BeginGroup);
    c.r1 = area;
    c.cs = fz_keep_colorspace(ctx, cs);
    c.i1 = isolated;
    c.i2 = knockout;
    c.i3 = blendmode;
    c.alpha = alpha;
    REC_END();
}

void REndGroup(fz_context* ctx, fz_device* dev)
{
    REC_BEGIN(EndGroup);
    REC_END();
}

int RBeginTile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep,
               float ystep, fz_matrix ctm, int id)
{
    if (LayerCommand* clip = LastClip(dev))
        clip->flags |= cmdflag::kPatternClip;
    REC_BEGIN(BeginTile);
    c.r1 = area;
    const float tile[6] = {view.x0, view.y0, view.x1, view.y1, xstep, ystep};
    // The pointer is to a local array, so it is good only until REC_END, where Append swaps it for
    // a copy in the layer's store.
    c.tile = tile; // copied by Append
    c.ctm = ctm;
    c.i1 = id;
    REC_END();
    return 0; // always record the tile's content
}

void REndTile(fz_context* ctx, fz_device* dev)
{
    REC_BEGIN(EndTile);
    REC_END();
}

void RRenderFlags(fz_context* ctx, fz_device* dev, int set, int clear)
{
    REC_BEGIN(RenderFlags);
    c.i1 = set;
    c.i2 = clear;
    REC_END();
}

void RDefaultColorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* dcs)
{
    REC_BEGIN(DefaultColorspaces);
    c.dcs = fz_keep_default_colorspaces(ctx, dcs);
    REC_END();
}

void RBeginLayer(fz_context* ctx, fz_device* dev, const char* name)
{
    // The mark at the start of every tiling-pattern cell (skipobjects.h),
    // not a layer of the document: the first cell right after a clip is
    // drawn straight into that clip.
    if (name && std::strcmp(name, kPatternCellMark) == 0) {
        if (LayerCommand* clip = LastClip(dev))
            clip->flags |= cmdflag::kPatternClip | cmdflag::kDirectCells;
        // The mark is not recorded, so its end must not be either, or playback would close a layer
        // that was not opened. The flag remembers one pending end: the next REndLayer clears it
        // and records nothing.
        LayerOf(dev)->Recording().swallowEnd = true;
        return;
    }
    REC_BEGIN(BeginLayer);
    // The name is copied because the command outlives the caller's string. A null name becomes an
    // empty one, and the copy is released with fz_free by the layer or by a failed Append.
    c.name = fz_strdup(ctx, name ? name : "");
    REC_END();
}

void REndLayer(fz_context* ctx, fz_device* dev)
{
    if (LayerOf(dev)->Recording().swallowEnd) {
        LayerOf(dev)->Recording().swallowEnd = false;
        return;
    }
    REC_BEGIN(EndLayer);
    REC_END();
}

} // namespace

Layer::Layer(fz_context* ctx) : m_ctx(ctx) {}

// The body runs before the members are destroyed, so the packed paths still lie in their blocks
// while their references are dropped. Fields a command does not use are null, which the library's
// drop functions accept. The context set at this moment is the one used, which is why SetContext
// matters after a change of thread.
Layer::~Layer()
{
    for (LayerCommand& c : m_commands) {
        fz_drop_path(m_ctx, c.path);
        fz_drop_text(m_ctx, c.text);
        fz_drop_stroke_state(m_ctx, c.stroke);
        fz_drop_image(m_ctx, c.image);
        fz_drop_shade(m_ctx, c.shade);
        fz_drop_colorspace(m_ctx, c.cs);
        fz_drop_default_colorspaces(m_ctx, c.dcs);
        fz_free(m_ctx, c.name);
    }
    fz_drop_device(m_ctx, m_recorder);
}

// Counts whole storage units rather than what is in use: a path block counts in full once
// allocated, and each kept set of numbers counts as FZ_MAX_COLORS floats even if it is a tile's
// six.
std::size_t Layer::Bytes() const
{
    return m_commands.size() * sizeof(LayerCommand) +
           m_floats.size() * sizeof(std::array<float, FZ_MAX_COLORS>) + m_pathBytes;
}

void* Layer::PathSpace(std::size_t bytes)
{
    // Rounds up to a multiple of 8, so 41 bytes take 48. As the blocks are made of 64-bit words,
    // each piece handed out starts 8-byte aligned.
    bytes = (bytes + 7) / 8 * 8;
    // The limit is a quarter of 64 KB, 16384 bytes. Larger requests leave the open block as it is,
    // so small paths go on filling it afterwards.
    if (bytes > kPathBlock / 4) { // a large path gets a block of its own
        auto own = std::make_unique<std::uint64_t[]>(bytes / 8);
        m_pathBlocks.push_back(std::move(own));
        m_pathBytes += bytes;
        return m_pathBlocks.back().get();
    }
    // A request that does not fit starts a new block and gives up the rest of the old one: with
    // 60000 bytes used, 6000 more would make 66000, past 65536, so 5536 bytes stay unused. Earlier
    // pointers remain good, since the vector moves only the owning pointers when it grows, not the
    // blocks.
    if (!m_openBlock || m_blockUsed + bytes > kPathBlock) {
        auto block = std::make_unique<std::uint64_t[]>(kPathBlock / 8);
        m_pathBytes += kPathBlock;
        m_pathBlocks.push_back(std::move(block));
        m_openBlock = m_pathBlocks.back().get();
        m_blockUsed = 0;
    }
    void* at = reinterpret_cast<std::uint8_t*>(m_openBlock) + m_blockUsed;
    m_blockUsed += bytes;
    return at;
}

const float* Layer::KeepFloats(const float* values, int n)
{
    // A deque is needed here: commands keep pointers into these arrays, and appending to a deque
    // leaves existing elements where they are. Each call adds a new entry, with no sharing of
    // equal values.
    std::array<float, FZ_MAX_COLORS>& kept = m_floats.emplace_back();
    std::copy(values, values + std::clamp(n, 0, int(FZ_MAX_COLORS)), kept.begin());
    return kept.data();
}

fz_device* Layer::Recorder()
{
    // One device serves the layer for its whole life; later calls get the same one back.
    if (m_recorder)
        return m_recorder;
    RecorderDevice* rd = nullptr;
    fz_context* ctx = m_ctx;
    // rd is assigned inside fz_try and read after it, and without fz_var its value would be
    // undefined after a longjmp.
    fz_var(rd);
    fz_try(ctx) {
        rd = fz_new_derived_device(ctx, RecorderDevice);
    }
    fz_catch(ctx) {
        rd = nullptr;
    }
    // The library's error is turned into a C++ exception outside the try and catch blocks, so the
    // throw does not skip the library's own handling of its error stack.
    if (!rd)
        throw std::bad_alloc();
    rd->layer = this;
    fz_device* d = &rd->super;
    d->fill_path = RFillPath;
    d->stroke_path = RStrokePath;
    d->clip_path = RClipPath;
    d->clip_stroke_path = RClipStrokePath;
    d->fill_text = RFillText;
    d->stroke_text = RStrokeText;
    d->clip_text = RClipText;
    d->clip_stroke_text = RClipStrokeText;
    d->ignore_text = RIgnoreText;
    d->fill_shade = RFillShade;
    d->fill_image = RFillImage;
    d->fill_image_mask = RFillImageMask;
    d->clip_image_mask = RClipImageMask;
    d->pop_clip = RPopClip;
    d->begin_mask = RBeginMask;
    d->end_mask = REndMask;
    d->begin_group = RBeginGroup;
    d->end_group = REndGroup;
    d->begin_tile = RBeginTile;
    d->end_tile = REndTile;
    d->render_flags = RRenderFlags;
    d->set_default_colorspaces = RDefaultColorspaces;
    d->begin_layer = RBeginLayer;
    d->end_layer = REndLayer;
    m_recorder = d;
    return d;
}

namespace {
// Tells painting calls from those that only set up state, such as clips, groups, masks, tiles and
// ignored text. The object counts, the band test and the step budget all depend on this list, so a
// new painting op has to be added here.
bool IsObject(Op op)
{
    switch (op) {
    case Op::FillPath:
    case Op::StrokePath:
    case Op::FillText:
    case Op::StrokeText:
    case Op::FillShade:
    case Op::FillImage:
    case Op::FillImageMask:
        return true;
    default:
        return false;
    }
}
} // namespace

std::size_t Layer::CommandCount() const { return m_commands.size(); }

int Layer::ObjectCount() const
{
    int n = 0;
    for (const LayerCommand& c : m_commands)
        n += IsObject(c.op);
    return n;
}

// Stops at the second painting call. Clips, groups and other state around the image do not matter,
// an image mask counts as an image, and a layer that paints nothing gives false.
bool Layer::OnlyObjectIsImage() const
{
    const LayerCommand* only = nullptr;
    for (const LayerCommand& c : m_commands) {
        if (!IsObject(c.op))
            continue;
        if (only)
            return false;
        only = &c;
    }
    return only && (only->op == Op::FillImage || only->op == Op::FillImageMask);
}

bool Layer::NeedsBackgroundAlpha() const
{
    // For a group, i3 holds the blend mode that RBeginGroup stored.
    for (const LayerCommand& c : m_commands)
        if (c.op == Op::BeginMask || (c.op == Op::BeginGroup && c.i3 != FZ_BLEND_NORMAL))
            return true;
    return false;
}

// ---- playback -------------------------------------------------------------

namespace {

// Plays one command onto dev. Returns the index of the next command: after a
// tile the target already holds, its recorded content is skipped.
bool PlayShim(fz_context* ctx, fz_device* dev, std::deque<LayerCommand>& cmds, std::size_t count,
              std::size_t* index, char* err, std::size_t errLen)
{
    LayerCommand* c = &cmds[*index];
    std::size_t next = *index + 1;
    fz_var(c);
    fz_var(next);
    // Library errors are caught here, around a single call, and become a false return with a
    // message, so that no longjmp passes through the C++ callers, whose objects need their
    // destructors run. The index is moved only on success and still names the failing command
    // otherwise.
    fz_try(ctx) {
        switch (c->op) {
        case Op::FillPath:
            fz_fill_path(ctx, dev, c->path, c->i1, c->ctm, c->cs, c->Color(), c->alpha, c->cp);
            break;
        case Op::StrokePath:
            fz_stroke_path(ctx, dev, c->path, c->stroke, c->ctm, c->cs, c->Color(), c->alpha,
                           c->cp);
            break;
        case Op::ClipPath:
            fz_clip_path(ctx, dev, c->path, c->i1, c->ctm, c->r1);
            break;
        case Op::ClipStrokePath:
            fz_clip_stroke_path(ctx, dev, c->path, c->stroke, c->ctm, c->r1);
            break;
        case Op::FillText:
            fz_fill_text(ctx, dev, c->text, c->ctm, c->cs, c->Color(), c->alpha, c->cp);
            break;
        case Op::StrokeText:
            fz_stroke_text(ctx, dev, c->text, c->stroke, c->ctm, c->cs, c->Color(), c->alpha,
                           c->cp);
            break;
        case Op::ClipText:
            fz_clip_text(ctx, dev, c->text, c->ctm, c->r1);
            break;
        case Op::ClipStrokeText:
            fz_clip_stroke_text(ctx, dev, c->text, c->stroke, c->ctm, c->r1);
            break;
        case Op::IgnoreText:
            fz_ignore_text(ctx, dev, c->text, c->ctm);
            break;
        case Op::FillShade:
            fz_fill_shade(ctx, dev, c->shade, c->ctm, c->alpha, c->cp);
            break;
        case Op::FillImage:
            fz_fill_image(ctx, dev, c->image, c->ctm, c->alpha, c->cp);
            break;
        case Op::FillImageMask:
            fz_fill_image_mask(ctx, dev, c->image, c->ctm, c->cs, c->Color(), c->alpha, c->cp);
            break;
        case Op::ClipImageMask:
            fz_clip_image_mask(ctx, dev, c->image, c->ctm, c->r1);
            break;
        case Op::PopClip:
            fz_pop_clip(ctx, dev);
            break;
        case Op::BeginMask:
            fz_begin_mask(ctx, dev, c->r1, c->i1, c->cs, c->i2 ? c->Color() : nullptr, c->cp);
            break;
        case Op::EndMask:
            fz_end_mask(ctx, dev);
            break;
        case Op::BeginGroup:
            fz_begin_group(ctx, dev, c->r1, c->cs, c->i1, c->i2, c->i3, c->alpha);
            break;
        case Op::EndGroup:
            fz_end_group(ctx, dev);
            break;
        case Op::BeginTile:
            if (fz_begin_tile_id(ctx, dev, c->r1,
                                 fz_rect{c->tile[0], c->tile[1], c->tile[2], c->tile[3]},
                                 c->tile[4], c->tile[5], c->ctm, c->i1)) {
                // Cached: skip to the matching end, which is then played.
                int depth = 0;
                std::size_t k = *index + 1;
                // Nested tiles are counted so that the right end is found. With a tile at 10, an
                // inner one from 12 to 14 and the outer end at 18, depth goes to 1 at 12, back to
                // 0 at 14, and 18 matches, so playback goes on at 18. If there is no matching end,
                // k reaches count and the layer is finished.
                for (; k < count; ++k) {
                    if (cmds[k].op == Op::BeginTile)
                        ++depth;
                    else if (cmds[k].op == Op::EndTile && depth-- == 0)
                        break;
                }
                next = k;
            }
            break;
        case Op::EndTile:
            fz_end_tile(ctx, dev);
            break;
        case Op::RenderFlags:
            fz_render_flags(ctx, dev, c->i1, c->i2);
            break;
        case Op::DefaultColorspaces:
            fz_set_default_colorspaces(ctx, dev, c->dcs);
            break;
        case Op::BeginLayer:
            fz_begin_layer(ctx, dev, c->name);
            break;
        case Op::EndLayer:
            fz_end_layer(ctx, dev);
            break;
        }
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    *index = next;
    return true;
}

} // namespace

bool Varnix_RenderStatus::PlayOne(std::size_t* index, int* objects, char* err, std::size_t errLen)
{
    std::deque<LayerCommand>& cmds = m_layer->Commands();
    const Op op = cmds[*index].op;
    // Kept because PlayShim moves the index, by more than one after a cached tile, while the
    // hand-off after drawing still has to describe the command that was played.
    const std::size_t played = *index;
    // A painting call that cannot reach the device's band is passed over
    // (the device would cull it); the page renderer sees every call.
    if (!m_pRenderer && IsObject(op) &&
        m_device->BandMisses(cmds[played].top, cmds[played].bottom)) {
        // A painting call is a single command with nothing nested under it, so stepping by one is
        // enough. It is reported with the same step cost as if it had been drawn, so pauses fall
        // at the same places for each band.
        ++*index;
        *objects = op == Op::FillShade ? CPDF_ProgressiveRenderer::kStepLimit : 1;
        return true;
    }
    // The renderer's description of a call is extra and never changes the
    // page bitmap; each status says whether it goes before or after the
    // device drawing (a renderer that reads the device sees the page as the
    // status meant it).
    const bool before = m_pRenderer && HandsOffBefore(cmds[played]);
    // A call described beforehand has reached the renderer even if the device then fails, whereas
    // one due afterwards is not described when PlayShim returns false.
    if (before)
        HandOffGuarded(cmds[played]);
    if (!PlayShim(m_device->Context(), m_device->Device(), cmds, cmds.size(), index, err, errLen))
        return false;
    if (m_pRenderer && !before)
        HandOffGuarded(cmds[played]);
    // A shading or a group (the library's form) uses up the step limit at once.
    *objects = (op == Op::FillShade || op == Op::BeginGroup) ? CPDF_ProgressiveRenderer::kStepLimit
               : IsObject(op)                                ? 1
                                                             : 0;
    return true;
}

// ---- progressive renderer ---------------------------------------------------

CPDF_ProgressiveRenderer::CPDF_ProgressiveRenderer(std::vector<std::unique_ptr<Layer>>* layers,
                                                   RenderDevice* device, Varnix_Renderer* renderer,
                                                   int statusType)
    : m_layers(layers), m_pDevice(device), renderStatusType(statusType), m_pPageRenderer(renderer)
{
    if (!layers || !device)
        std::abort(); // a programming error, as a fatal check
}

CPDF_ProgressiveRenderer::~CPDF_ProgressiveRenderer()
{
    // The status holds a plain pointer to the page renderer, so it is destroyed before that
    // pointer is let go.
    m_pRenderStatus.reset();
    m_pPageRenderer = nullptr;
}

void CPDF_ProgressiveRenderer::Start(PauseIndicator* pause)
{
    // A renderer can be started once. A second Start marks it as failed, even if the first run was
    // complete, and Continue then does nothing.
    if (m_Status != Status::kReady) {
        m_Status = Status::kFailed;
        return;
    }
    m_Status = Status::kToBeContinued;
    Continue(pause);
}

// Progress lives in the members (layer, status, next command), so a call picks up where the last
// one paused. The step budget is local, and each call starts with the full 100.
void CPDF_ProgressiveRenderer::Continue(PauseIndicator* pause)
{
    int steps = kStepLimit;
    char err[256] = "";
    while (m_Status == Status::kToBeContinued) {
        // Null means that a new layer has to be opened. After a pause inside a layer it is still
        // set, and the same status carries on with what it remembers of open clips and groups.
        if (!m_pCurrentLayer) {
            if (m_LayerIndex >= m_layers->size()) {
                m_Status = Status::kDone;
                return;
            }
            m_pCurrentLayer = (*m_layers)[m_LayerIndex].get();
            m_nextCommand = 0;
            // Here, unlike in CPDF_RenderContext, any value other than 0 selects the GDI status.
            if (renderStatusType != 0)
                m_pRenderStatus =
                    std::make_unique<Varnix_GDIRenderStatus>(m_pCurrentLayer, m_pDevice);
            else
                m_pRenderStatus = std::make_unique<Varnix_RenderStatus>(m_pCurrentLayer, m_pDevice);
            // The renderer has to be set before the parameter, because SetRenderParam passes the
            // value on only to a renderer the status already has.
            m_pRenderStatus->SetRenderer(m_pPageRenderer);
            m_pRenderStatus->SetRenderParam(m_RenderParam);
            m_gdiPerLayer.push_back(m_pRenderStatus->IsGdiStatus());
        }
        const std::size_t count = m_pCurrentLayer->CommandCount();
        while (m_nextCommand < count) {
            int objects = 0;
            if (!m_pRenderStatus->PlayOne(&m_nextCommand, &objects, err, sizeof err)) {
                m_error = err;
                m_Status = Status::kFailed;
                return;
            }
            // Clips, ends and other state cost no steps, so no pause is offered right after them.
            if (objects == 0)
                continue;
            // A shading or a group reports 100 steps but counts as one object. The total can
            // therefore exceed the layers' ObjectCount, which leaves groups out.
            m_objectsRendered += objects == kStepLimit ? 1 : objects;
            steps -= objects;
            // Ordinary objects lead to a question after 100 of them. A shading after 30 objects
            // takes the remaining 70 to -30, so the question comes at once. The budget is refilled
            // before asking, and drawing goes on if no pause is wanted.
            if (steps <= 0) {
                steps = kStepLimit;
                if (pause && pause->NeedToPauseNow())
                    return;
            }
        }
        // Layer finished.
        m_pRenderStatus.reset();
        m_pCurrentLayer = nullptr;
        // Advanced before the pause check, so that resuming opens the next layer instead of
        // replaying this one. A pause after the last layer leaves the state at kToBeContinued, and
        // the next Continue finds no layer left and sets kDone.
        ++m_LayerIndex;
        if (pause && pause->NeedToPauseNow())
            return;
    }
}

// Stops at the first command that fails, leaving on the device what was drawn before it. err must
// not be null, and it is written only on failure. The step counts from PlayOne are ignored, as
// this route does not pause.
bool CPDF_RenderContext::Render(RenderDevice* device, int renderStatusType,
                                Varnix_Renderer* renderer, std::string* err)
{
    char why[256] = "";
    for (const std::unique_ptr<Layer>& layer : *m_layers) {
        device->Log("in CPDF_RenderContext Render");
        std::unique_ptr<Varnix_RenderStatus> status;
        if (renderStatusType == 1)
            status = std::make_unique<Varnix_GDIRenderStatus>(layer.get(), device);
        else
            status = std::make_unique<Varnix_RenderStatus>(layer.get(), device);
        status->SetRenderer(renderer);
        // Added to, not cleared, so a second Render on the same object appends its layers after
        // those of the first.
        m_gdiPerLayer.push_back(status->IsGdiStatus());
        std::size_t next = 0;
        while (next < layer->CommandCount()) {
            int objects = 0;
            if (!status->PlayOne(&next, &objects, why, sizeof why)) {
                *err = why;
                return false;
            }
        }
    }
    return true;
}

} // namespace gdirender
