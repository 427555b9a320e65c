// The render device: a library device placed in front of the draw device of
// the page's area bitmap. It holds the page renderer reference and the
// recorded clip rectangle, and applies the printer's drawing rules on the way
// through: in gray mode thin strokes take the tone-table gray, white strokes
// are at least 2 device pixels wide, paths under a degenerate matrix are
// skipped, and axial shadings always extend before their start.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "print/gdifilter/render/imagelerp.h"
#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

// True when an image's device rectangle (the unit square through ctm) has a
// width, height, left or top edge beyond the image-value limit of 268,435,455
// pixels in magnitude: such an image is not drawn.
bool ImageBeyondLimit(fz_matrix ctm);

// Glyphs are bounded by their font's box, which a few fonts understate: text
// counts as reaching this much (pixels) beyond its box when calls are culled
// by band or the rows a page reaches are worked out.
constexpr float kTextBandSlack = 64;
// Paths, images and shadings: rounding, a white stroke widened to 2 pixels.
constexpr float kBandSlack = 4;

// Gray-mode tone table: gray value 0..255 to the gray a thin stroke is drawn in.
const std::array<std::uint8_t, 256>& GrayModeToneTable();

class RenderDevice
{
public:
    // target: the draw device of the area bitmap (not owned, must outlive
    // this). width/height: device size in pixels. Throws std::bad_alloc.
    RenderDevice(fz_context* ctx, fz_device* target, int width, int height, bool grayMode,
                 LogFn log);
    ~RenderDevice();
    RenderDevice(const RenderDevice&) = delete;
    RenderDevice& operator=(const RenderDevice&) = delete;

    fz_device* Device() const { return m_dev; } // feed drawing calls here
    fz_context* Context() const { return m_ctx; }
    bool GrayMode() const { return m_grayMode; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void SetRenderer(std::shared_ptr<Varnix_Renderer> renderer)
    {
        m_pPageRenderer = std::move(renderer);
    }
    Varnix_Renderer* Renderer() const { return m_pPageRenderer.get(); }

    // The rows [top, bottom) of the device that the target draws (one band of
    // the page): a call that lies wholly outside them is not handed on, and
    // neither is anything drawn under a clip, mask, group or tile that lies
    // outside them (the clip bookkeeping and the renderer still see every
    // call). The whole device by default.
    void SetBand(int top, int bottom);
    // True when rows [top, bottom] (device, fractional) lie wholly outside
    // the band.
    bool BandMisses(float top, float bottom) const;

    // The target draws into an 8-bit gray bitmap in place of RGB: colours of
    // other colour spaces are handed on as the gray that the RGB bitmap's
    // (30 R + 59 G + 11 B) / 100 would give. Exact for opaque colours and for
    // DeviceGray ones at any alpha; PageDrawsSameInGray tells whether a page
    // needs nothing else. Off by default.
    void SetGrayTarget(bool gray);

    // The target interpolates the images it magnifies (the page is drawn
    // smooth): such an image, upright and opaque under nothing but the page's
    // clip rectangle, is painted by PaintMagnifiedImage with the same result.
    // Off by default.
    void SetImageLerp(bool on);
    // The page is printed one bit a pixel: a one-bit image or image mask,
    // upright and opaque under nothing but the page's clip rectangle, is
    // painted by PaintBilevelImage (nearest pixel, nothing grey) onto a gray
    // target. Takes precedence over SetImageLerp. Off by default.
    void SetBilevelImages(bool on);
    // Only the rectangle of SetClip_Rect is open (no other clip or mask),
    // and a bitmap is set.
    bool OnlyRectangleClip() const;
    // The bitmap and its clip as PaintMagnifiedImage needs them (valid while
    // OnlyRectangleClip holds).
    LerpTarget TargetForImages() const;

    // Images (and image masks) the target could not draw, left out of the
    // page with the rest of it drawn; *why: the library's reason for the
    // first. A mask that clips becomes a clip that shows nothing.
    int ImagesLeftOut(std::string* why) const;

    // Records rect and clips the target to it (a winding-filled rectangle);
    // undone by PopClip. Returns false with err filled on a library error.
    bool SetClip_Rect(const DeviceRect& rect, char* err, std::size_t errLen);
    bool PopClip(char* err, std::size_t errLen);

    // The bitmap that the target draws into (not owned; may stay unset, and
    // then nothing can be read back).
    void SetPixmap(fz_pixmap* pixmap) { m_pixmap = pixmap; }
    // Copies the part of rect inside the device's bitmap (a band of it
    // when the page is drawn in bands) into out as 24-bit B, G, R,
    // transparent pixels flattened over white; *read, when given, is that
    // part. False when no bitmap is set, the part is empty or memory runs
    // out.
    bool ReadPixels(const DeviceRect& rect, RenderBitmap* out, DeviceRect* read = nullptr) const;

    const DeviceRect& RecordedClipRect() const { return m_RecordedClipRect; }
    const DeviceRect& ClipBox() const { return m_clipBox; }

    // Called by the device callbacks (library side); not for other callers.
    void PushClipBox(fz_rect area);
    void PopClipBox();
    void Log(const char* line) const
    {
        if (m_log)
            m_log(vx::LogLevel::Debug, line);
    }

private:
    void UpdateClipBox();

    fz_context* m_ctx;
    fz_device* m_dev = nullptr; // owned
    int m_width, m_height;
    bool m_grayMode;
    LogFn m_log;
    DeviceRect m_RecordedClipRect;
    DeviceRect m_clipBox;
    std::vector<DeviceRect> m_clipStack;
    std::shared_ptr<Varnix_Renderer> m_pPageRenderer;
    fz_pixmap* m_pixmap = nullptr;
};

} // namespace gdirender
