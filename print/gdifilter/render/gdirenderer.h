// The page renderer of the GDI route: an 8-bit plane of the page (255 blank,
// 0 glyph ink), an offscreen clip-path layer, and image operations that hand
// device-resolution rasters to the EmitImage hook (a no-op here; a printer
// language would encode them). Nothing it draws reaches the page bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

// A 1-bit raster, rows of pitch bytes, leftmost pixel in the high bit.
struct Bits1
{
    int width = 0, height = 0, pitch = 0;
    std::vector<std::uint8_t> bits;
};

// A glyph as the text output keeps it (glyph map 3 of a font entry).
struct GlyphRecord
{
    Bits1 glyph;            // ink bits at the glyph's device matrix
    Bits1 colour;           // the bits drawn for the record's colour
    std::uint32_t argb = 0; // colour the colour bits were made for
    int top = 0, left = 0;  // offset of the top-left pixel from the origin (top: up)
};

class Varnix_GDIRenderer : public Varnix_Renderer
{
public:
    // ctx: the rendering thread's library context (not owned). The plane is
    // allocated once, renderWidth x renderHeight, every byte 255; when it
    // cannot be, it stays empty.
    Varnix_GDIRenderer(fz_context* ctx, int platform, int renderWidth, int renderHeight,
                       const char* name, int colorSpace, int resolutionX, int resolutionY,
                       LogFn log = {});
    ~Varnix_GDIRenderer() override;

    bool IsGdiOutput() override { return true; }
    bool CaptureRegion(RenderDevice* device, const DeviceRect& rect, int dpi,
                       const RMatrix& matrix) override;
    void DrawBitmap(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                    const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                    const RMatrix& rendererMatrix, int dpi) override;
    void DrawBitmapQuarterScale(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                                const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                                const RMatrix& rendererMatrix) override;
    void Draw1BitImageMask(RenderDevice* device, std::uint32_t argb, int ignored,
                           const std::shared_ptr<RenderBitmap>& mask, const RMatrix& imageMatrix,
                           const RMatrix& objectToDevice, const RMatrix& rendererMatrix) override;
    void EndClipPathLayer() override;
    void CaptureTextRegion(RenderDevice* device, int dpi, const DeviceRect& rect,
                           const RMatrix& matrix) override;
    void DrawTextBitmap(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                        const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                        const RMatrix& rendererMatrix) override;
    void DrawText(RenderDevice* device, const GlyphRun& run, const RMatrix& rendererMatrix,
                  std::uint32_t fillArgb, int textOptions, const char* fontName) override;
    void DrawPath(RenderDevice* device, const fz_path* path, const RMatrix& pathMatrix,
                  const RMatrix& objectToDevice, const RMatrix& rendererMatrix,
                  PathRecord record) override;
    void BeginClipPathLayer(RenderDevice* device, const fz_path* path, const RMatrix* matrix,
                            FillOptions fill) override;
    void DrawImage(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                   const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                   const RMatrix& rendererMatrix) override;

    // The text-path output of the GDI route: every glyph outline to the
    // renderer's DrawPath (class 0, text-mode flag 0x40 added). Nothing when
    // a clip-path output is asked for or there are no glyphs.
    static void DrawGlyphPaths(Varnix_Renderer* renderer, RenderDevice* device,
                               const DeviceRect& rect, const GlyphRun& run,
                               const RMatrix& objectToDevice, const RMatrix& rendererMatrix,
                               const fz_stroke_state* graphState, std::uint32_t fillArgb,
                               std::uint32_t strokeArgb, bool clipRequested, FillOptions fill);

    // Blends an ARGB pixel (B, G, R, A bytes) over a background pixel of
    // alpha m in place: a' = a + m - a m / 255, o = m 255 / a', c = (b (255 -
    // o) + o c) / 255, integer division; only for 0 < a < 255. Returns the
    // resulting alpha.
    static std::uint8_t BlendOver(std::uint8_t* pixel, const std::uint8_t* background, int m);
    // Blends the offscreen ARGB pixels over the page pixels at (left, top)
    // and returns the alpha mask (width x height bytes).
    static std::vector<std::uint8_t>
    CompositeOverDevice(RenderDevice* device, RenderBitmap* offscreen, int left, int top);
    // Writes glyph ink (bits, MSB first) into the plane at (x, y): 0 under a
    // set bit; with a mask, 255 under its set bits first. Clipped to the
    // glyph and the plane.
    static void BlitGlyphToPlane(Varnix_GDIRenderer* renderer, int x, int y,
                                 const std::uint8_t* bits, int width, int height, int pitch,
                                 const Bits1* mask);

    // The output hook: every raster the renderer makes. kind: 1 clip layer,
    // 2 region or image, 5 one-bit mask, else the object class of a path.
    void EmitImage(int kind, const std::shared_ptr<RenderBitmap>& bitmap,
                   const std::shared_ptr<RenderBitmap>& mask, const RMatrix& matrix) override
    {
        (void)kind, (void)bitmap, (void)mask, (void)matrix;
    }

    const std::vector<std::uint8_t>& Plane() const { return m_plane; }
    bool m_bSetClipPath = false;

protected:
    // For a derived renderer that keeps its own plane: none is made here.
    struct NoPlane
    {};
    Varnix_GDIRenderer(NoPlane, fz_context* ctx, int platform, int renderWidth, int renderHeight,
                       const char* name, int colorSpace, int resolutionX, int resolutionY,
                       LogFn log);

    fz_context* m_ctx;
    std::vector<std::uint8_t> m_plane; // renderWidth x renderHeight, one byte a pixel

private:
    std::shared_ptr<RenderBitmap> m_pLayerBackground;
    std::shared_ptr<RenderBitmap> m_layer; // ARGB (B, G, R, A) of the layer rectangle
    std::vector<std::uint8_t> m_pLayerMask;
    DeviceRect m_LayerRect;
};

// Draws path (through m) filled and/or stroked into an ARGB bitmap whose
// top-left pixel is device (left, top), anti-aliased as the library draws.
// False on a library error.
bool DrawPathArgb(fz_context* ctx, const fz_path* path, const RMatrix& m,
                  const fz_stroke_state* stroke, std::uint32_t fillArgb, std::uint32_t strokeArgb,
                  bool evenOdd, int left, int top, RenderBitmap* out);

} // namespace gdirender
