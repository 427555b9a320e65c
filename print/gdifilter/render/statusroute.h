// What the render statuses share when they describe a recorded drawing call
// to the page renderer: the call's colours as ARGB, its device rectangle, the
// one owner of the nesting of clips, groups, masks and tiles that decides
// whether a call is described on its own or as part of an enclosing region,
// and the rasters the image and Type3 routes hand over.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "print/gdifilter/render/glyphshims.h"
#include "print/gdifilter/render/layercommand.h"
#include "print/gdifilter/render/pclxlroute.h"
#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

class RenderDevice;

// ARGB of a recorded colour (alpha from the call's alpha, rounded). Colours
// the library cannot convert come out opaque black.
std::uint32_t CommandArgb(fz_context* ctx, const LayerCommand& cmd);

// Device rectangle of a call's marks (path with its stroke, text, image,
// shading), not clipped. Empty when the library cannot bound it.
DeviceRect CommandRect(fz_context* ctx, const LayerCommand& cmd);

// Number of points of a path as the renderers count them (a move, a line:
// one each; a curve: three; a rectangle: five).
std::size_t PathPointCount(fz_context* ctx, const fz_path* path);

DeviceRect Intersect(const DeviceRect& a, const DeviceRect& b);
inline bool IsEmpty(const DeviceRect& r) { return r.right <= r.left || r.bottom <= r.top; }

// A library path the statuses made themselves (text outlines, the empty
// rectangle), dropped with its last holder.
using SharedPath = std::shared_ptr<fz_path>;
SharedPath ShareRectPath(fz_context* ctx, float x0, float y0, float x1, float y1);
SharedPath ShareTextOutline(fz_context* ctx, const fz_text* text, fz_matrix ctm);

// A clip open around the calls a status describes.
struct RouteClip
{
    // How the renderer holds it.
    enum class Mirror
    {
        None,     // not at all (the device alone clips)
        Path,     // as a vector clip path
        PathOver, // too many points: marked for clip-over (PCL XL)
    };
    // What becomes of the calls drawn under it.
    enum class Under
    {
        Shown,    // described one by one
        Captured, // captured as one region when the clip goes (PCL XL)
        Masked,   // a soft mask: the region is reported whole when it goes
        Hidden,   // drawn by a nested step without renderer: nothing
    };
    const LayerCommand* cmd = nullptr;
    DeviceRect area; // its device rectangle, within the device's clip box
    Mirror mirror = Mirror::None;
    Under under = Under::Shown;
    bool directCells = false; // tiling-pattern cells drawn one by one into it
    bool layer = false;       // a clip-path layer goes with it (GDI)
    SharedPath path;          // a device-space path of its own, when the call has none
};

// A transparency group open around the calls a status describes.
struct RouteGroup
{
    bool simple = true; // normal blend at full alpha: its objects go one by one
    DeviceRect area;
    bool hidden = false; // its objects reach the renderer neither one by one nor whole
};

// The one owner of the nesting a status keeps while it describes calls.
class RouteNesting
{
public:
    void PushClip(RouteClip clip);
    bool PopClip(RouteClip* clip);
    const std::vector<RouteClip>& Clips() const { return m_clips; }
    // The innermost clip when a pattern or shading fills it, else null.
    const RouteClip* PatternClip() const;
    // A clip is held by the renderer as a path.
    bool AnyMirrored() const;

    void BeginMask(const DeviceRect& area) { m_maskAreas.push_back(area); }
    // The area of the mask just made; it now acts as a clip until its PopClip.
    DeviceRect EndMask();

    void BeginGroup(const RouteGroup& group);
    bool EndGroup(RouteGroup* group);

    void BeginTile(const DeviceRect& area) { m_tiles.push_back(area); }
    bool EndTile(DeviceRect* area);

    // Inside something whose calls reach no renderer one by one: a mask
    // being made, a tile being recorded, a scope captured or hidden whole.
    bool Suppressed() const { return !m_maskAreas.empty() || !m_tiles.empty() || m_whole > 0; }

    // What each Type3 glyph is made of, found once.
    Type3Glyph GlyphKind(fz_context* ctx, fz_font* font, int gid);

private:
    std::vector<RouteClip> m_clips;
    std::vector<RouteGroup> m_groups;
    std::vector<DeviceRect> m_maskAreas; // open mask definitions
    std::vector<DeviceRect> m_tiles;     // open tiles
    int m_whole = 0;                     // open scopes whose calls go whole or not at all
    std::map<std::pair<const fz_font*, int>, Type3Glyph> m_glyphKinds;
};

// The decoded samples of an image as 8-bit gray or 24-bit B, G, R; oneBit
// tells a 1-bit gray source. False on a library error or lack of memory.
bool DecodeImage(fz_context* ctx, fz_image* image, RenderBitmap* bitmap, bool* oneBit);

// Gives bitmap the image's size and a loader that decodes it (a mask: to
// 255 where it paints, else 0) when the renderer needs the samples.
void DecodeLater(fz_context* ctx, fz_image* image, bool mask, RenderBitmap* bitmap);

// Gives bitmap the size of rect (B, G, R, A) and a loader that draws the
// image through ctm under its own soft or stencil mask into it, as the
// library composes a masked image.
void ComposeMaskedLater(fz_context* ctx, fz_image* image, fz_matrix ctm, const DeviceRect& rect,
                        RenderBitmap* bitmap);

// True for a matrix that turns by a quarter (the image matrix test of the
// image hand-off).
bool Is90Rotated(const fz_matrix& m);

// The image's device rectangle is turned by other than a quarter turn.
bool ImageRotated(const fz_matrix& m);

// The glyph runs of a text call, one per span, with their glyph arrays.
struct TextRuns
{
    std::vector<std::vector<TextGlyph>> glyphs;
    std::vector<GlyphRun> runs;
    std::vector<bool> type3;
};
TextRuns SplitText(const fz_text* text, fz_matrix ctm);
// The text holds a span in a Type3 font.
bool HasType3(const fz_text* text);

} // namespace gdirender
