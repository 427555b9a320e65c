// The page renderer of the PCL XL route: turns the paths, clip paths, colours,
// text and images that a render status hands it into PCL XL operators through
// its own stream writer. Graphics state it has sent (colour space, brush, pen,
// ROP, fill and clip modes, line dash, font) is remembered so that no
// attribute goes out again until it changes. The print road never attaches
// this renderer; it is reached through its constructor and output sink.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "print/gdifilter/render/pathpoints.h"
#include "print/gdifilter/render/pclxlroute.h"
#include "print/gdifilter/render/pclxl/pclxlwriter.h"
#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

class Varnix_PCLXLRenderer : public Varnix_Renderer, public PclXlRoute
{
public:
    // ctx: the library context of the rendering thread (not owned; outlives
    // the renderer). sink: where the PCL XL bytes go; empty drops them.
    Varnix_PCLXLRenderer(fz_context* ctx, int platform, int renderWidth, int renderHeight,
                         const char* name, int colorSpace, int resolutionX, int resolutionY,
                         pclxl::PclXlOutputSink sink = {}, LogFn log = {});

    // Raster output of a device region: the pixels of rect (clipped to the
    // device) at dpi (at most the device resolution), placed through matrix.
    bool CaptureRegion(RenderDevice* device, const DeviceRect& rect, int dpi,
                       const RMatrix& matrix) override;
    // An 8-bit gray or 24/32-bit colour bitmap placed by its image matrix
    // (unit square to object space), then objectToDevice, then rendererMatrix.
    void DrawBitmap(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                    const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                    const RMatrix& rendererMatrix, int dpi) override;

    // Output operations of the route.
    static std::string GlyphKeyText(std::uint16_t charCode); // "\u%02x%02x"
    void OutputClipOver() override;
    void SetRop3(int rop3) override;
    void SetColors(std::uint32_t fillArgb, std::uint32_t strokeArgb);
    // matrix may be null (the renderer's own matrix alone applies).
    void OutputPath(RenderDevice* device, const fz_path* path, const RMatrix* matrix,
                    const fz_stroke_state* graphState, std::uint32_t fillArgb,
                    std::uint32_t strokeArgb, int rop3, FillOptions fill) override;
    // The same for points already in device space; distanceScale turns line
    // widths and dash lengths into device units.
    void OutputPathPoints(const std::vector<PathPoint>& devicePoints, float distanceScale,
                          const fz_stroke_state* graphState, std::uint32_t fillArgb,
                          std::uint32_t strokeArgb, int rop3, FillOptions fill);
    void MarkClipOver(RenderDevice* device, const fz_path* path, const RMatrix& matrix,
                      const RMatrix& clipOverMatrix) override;
    // append: intersect with the current clip rather than replace it.
    void OutputClipPath(RenderDevice* device, const fz_path* path, const RMatrix* matrix,
                        FillOptions fill, bool append) override;
    void OutputTextPath(RenderDevice* device, const GlyphRun& run, const RMatrix& matrix,
                        const fz_stroke_state* graphState, std::uint32_t fillArgb,
                        std::uint32_t strokeArgb, bool clipRequested, FillOptions fill) override;
    void OutputNormalText(RenderDevice* device, const GlyphRun& run, const RMatrix& matrix,
                          std::uint32_t fillArgb, int textOptions, const char* fontName) override;

    // Page framing around the renderer's output.
    void BeginDocument(); // session and data source, units of the X resolution
    void StartPage();     // portrait, letter-independent custom-free media (A4)
    void EndPage();
    void EndDocument();

    pclxl::PclXlWriter& Writer() { return m_writer; }
    bool ClipSet() const override { return m_clipSet; }
    bool NeedClipOver() const override { return m_bNeedClipOver; }
    // Back to the whole page as clip (the status's clip stack re-sends what
    // remains).
    void OnClipReset() override;
    bool m_bNeedClipOver = false;
    RenderDevice* m_pDevice = nullptr;
    // Points in a clip path from which it goes out as raster instead.
    static constexpr std::size_t kClipOverPoints = 1501;

private:
    bool Flatten(const fz_path* path, const RMatrix& m, std::vector<PathPoint>* out);
    void SendPoints(const std::vector<PathPoint>& points, bool closeEverySubpath);
    void SendBitmapPlaced(const RenderBitmap& bitmap, const RMatrix& unitToDevice);
    // Downloads a 1-bit glyph bitmap (rows of ceil(width / 8) bytes) into
    // the entry's font under the entry's next code; false when it cannot.
    bool DownloadGlyph(FontDownloadEntry* entry, std::uint32_t glyphKey,
                       const std::vector<std::uint8_t>& bits, int left, int top, int width,
                       int height, std::uint16_t* code);
    // The font's entry; a new one has its font header sent first.
    FontDownloadEntry* FontEntry(const std::string& fontKey);
    void QueueGlyphText(FontDownloadEntry* entry, std::uint16_t code, fz_point origin,
                        std::uint32_t fillArgb);
    void FlushText();
    std::uint32_t GlyphKey(int glyph, const RMatrix& m);

    fz_context* m_ctx;
    pclxl::PclXlWriter m_writer;

    int m_xlColorSpace = 0; // 0: none sent yet
    int m_fillMode = -1;    // -1: none sent yet
    int m_clipMode = -2;    // -2: none sent yet
    bool m_clipSet = false;
    int m_rop = -1;
    std::uint32_t m_brush = 0;
    bool m_brushSet = false;
    std::uint32_t m_pen = 0;
    bool m_penSet = false;
    bool m_solidLine = false;
    std::string m_fontName;
    fz_rect m_clipOverRect = fz_empty_rect;
    RMatrix m_clipOverMatrix;

    // Glyph bitmaps depend on the glyph's device matrix as well as its index:
    // each distinct matrix gets a number, which goes into the glyph key.
    std::map<std::array<float, 4>, std::uint32_t> m_matrixIndex;

    // The text run being collected: glyphs on one baseline whose advances
    // fit the one-byte spacing, sent as one Text operator.
    struct PendingText
    {
        std::vector<std::uint16_t> codes;
        std::vector<int> xs;
        int x0 = 0, y = 0;
    } m_text;
};

} // namespace gdirender
