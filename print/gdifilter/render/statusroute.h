// Helpers the render statuses share when they describe a recorded drawing call
// to the page renderer: the call's colours as ARGB, its device rectangle, the
// nesting of clips, groups, masks and tiles that decides whether a call is
// described on its own or captured as part of an enclosing raster region, and
// the image hand-off.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The scope bookkeeping of one status.
struct RouteState
{
    enum class ClipKind
    {
        Ignored,  // not mirrored (drawn inside a captured scope, or no route)
        Path,     // mirrored as a vector clip path
        PathOver, // too many points: marked for clip-over
        Capture,  // a clip the renderer cannot take: its content is captured
        Mask,     // the content under a soft mask: captured
    };
    struct Clip
    {
        ClipKind kind = ClipKind::Ignored;
        const LayerCommand* cmd = nullptr;
        DeviceRect area;
    };
    struct Group
    {
        bool simple = true;
        DeviceRect area;
    };
    std::vector<Clip> clips;
    std::vector<Group> groups;
    std::vector<DeviceRect> maskAreas; // open mask definitions
    std::vector<DeviceRect> tiles;     // open tiles
    int captureDepth = 0;              // enclosing scopes whose content is captured whole

    bool Suppressed() const { return !maskAreas.empty() || !tiles.empty() || captureDepth > 0; }
};

// The image hand-off of an unmasked image: an unrotated image without palette
// goes to Draw1BitImage (1 bit a pixel) or DrawBitmap at 600 dpi after
// "Image 0: bpp=%d"; a rotated or paletted image is captured at 300 dpi after
// "Image 3:". A soft-masked image is captured too.
void HandOffImage(fz_context* ctx, RenderDevice* device, Varnix_Renderer* renderer,
                  const LayerCommand& cmd, const RMatrix& rendererMatrix);

// The decoded samples of an image as 8-bit gray or 24-bit B, G, R; oneBit
// tells a 1-bit gray source. False on a library error or lack of memory.
bool DecodeImage(fz_context* ctx, fz_image* image, RenderBitmap* bitmap, bool* oneBit);

// True for a matrix that turns by a quarter (the image matrix test of the
// image hand-off).
bool Is90Rotated(const fz_matrix& m);

// The glyph runs of a text call, one per span, with their glyph arrays.
struct TextRuns
{
    std::vector<std::vector<TextGlyph>> glyphs;
    std::vector<GlyphRun> runs;
    std::vector<bool> type3;
};
TextRuns SplitText(const fz_text* text, fz_matrix ctm);

} // namespace gdirender
