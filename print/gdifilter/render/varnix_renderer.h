// The per-page renderer base: the table of operations that the render device
// and the layer loop call while a page is drawn, with the base defaults, the
// font-download table and the image helpers the derived renderers share.
// Whatever a renderer draws or records stays inside it; only the page bitmap
// leaves the render layer, and it never depends on which renderer is attached.
#pragma once

#include <cstdint>
#include <map>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "print/gdifilter/render/pdfpage.h"

// Library objects that some operations pass through untouched.
extern "C"
{
#include <mupdf/fitz.h>
}

namespace gdirender {

class RenderDevice;

// Affine matrix, PDF order: x' = a x + c y + e, y' = b x + d y + f.
struct RMatrix
{
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    bool operator==(const RMatrix& o) const
    {
        return a == o.a && b == o.b && c == o.c && d == o.d && e == o.e && f == o.f;
    }
};

// Device rectangle in pixels, right and bottom exclusive.
struct DeviceRect
{
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const DeviceRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// A raster handed between renderer helpers. Rows top-down, stride bytes each.
struct RenderBitmap
{
    enum class Format
    {
        Gray8,
        Rgb24,
        Rgb32,
        Argb32
    }; // byte order B, G, R(, A)
    int width = 0, height = 0, stride = 0;
    Format format = Format::Gray8;
    std::vector<std::uint8_t> pixels;
    // When set, the pixels are not filled yet: Load fills them (once) for a
    // renderer that needs them after the call, so that one that never does
    // never pays for the decoding. Runs on the thread that rendered the page.
    std::function<bool(RenderBitmap*)> load;
    int Bpp() const { return format == Format::Gray8 ? 8 : format == Format::Rgb24 ? 24 : 32; }
    // Fills the pixels through `load` when they wait; false when they cannot be had.
    bool Load()
    {
        if (!load)
            return !pixels.empty() || width == 0 || height == 0;
        auto fill = std::move(load);
        load = nullptr;
        return fill(this);
    }
};

// What a path drawing hands the renderer, by value.
struct PathRecord
{
    DeviceRect rect;                             // the object's device rectangle
    const fz_stroke_state* graphState = nullptr; // may be absent
    std::uint32_t fillArgb = 0;                  // 0: no fill
    std::uint32_t strokeArgb = 0;                // 0: no stroke
    std::uint8_t fillType = 0;                   // 0 none, 1 even-odd, 2 winding
    std::uint8_t fillFlags = 0;
    int blendType = 0;
    int objectClass = 1;
};

struct FillOptions
{
    std::uint8_t fillType = 0;
    std::uint8_t flags = 0;
};

// One font met by a text output on the page. Filed in the renderer's
// font-download table under its name.
struct FontDownloadEntry
{
    FontDownloadEntry(const char* name, int number) : fontName(name ? name : ""), fontNumber(number)
    {
    }
    std::string fontName;
    int fontNumber = 0;                               // table entry count when made, plus 1
    std::map<std::uint32_t, std::uint32_t> glyphMap1; // glyphs already sent
    std::map<std::uint32_t, std::uint32_t> glyphMap2;
    std::map<std::uint32_t, std::shared_ptr<void>> glyphMap3; // per-glyph shared objects
};
using FontDownloadTable = std::map<std::string, std::shared_ptr<FontDownloadEntry>>;

// One glyph of a text run: the glyph index in its font and its origin in
// text space (the space that the run's text-to-device matrix maps).
struct TextGlyph
{
    int glyph = 0;
    float x = 0, y = 0;
};

// A glyph run as the text routes hand it over. charMatrix maps glyph space
// (font units scaled to 1) at the origin to text space, the font size
// included; textToDevice maps text space to the status's device.
struct GlyphRun
{
    const TextGlyph* glyphs = nullptr;
    int count = 0;
    fz_font* font = nullptr; // not owned
    RMatrix charMatrix;
    float fontSize = 1;
    RMatrix textToDevice;
};

class Varnix_Renderer
{
public:
    // Writes the two constructor log lines to log (may be empty).
    Varnix_Renderer(int platform, int renderWidth, int renderHeight, const char* name,
                    int colorSpace, int resolutionX, int resolutionY, LogFn log = {});
    virtual ~Varnix_Renderer();
    Varnix_Renderer(const Varnix_Renderer&) = delete;
    Varnix_Renderer& operator=(const Varnix_Renderer&) = delete;

    // Slots in table order; the defaults return at once (false or nothing).
    virtual bool ReservedQuery() { return false; } // 2
    virtual bool IsGdiOutput() { return false; }   // 3
    virtual bool IsMarkOutput() { return false; }  // 4
    virtual void SetRenderParam(int value);        // 5
    virtual bool CaptureRegion(RenderDevice*, const DeviceRect&, int /*dpi*/,
                               const RMatrix&) // 6
    {
        return false;
    }
    virtual void DrawBitmap(RenderDevice*, const std::shared_ptr<RenderBitmap>&, const RMatrix&,
                            const RMatrix&, const RMatrix&, int /*dpi*/) // 7
    {
    }
    virtual void DrawBitmapQuarterScale(RenderDevice*, const std::shared_ptr<RenderBitmap>&,
                                        const RMatrix&, const RMatrix&, const RMatrix&) // 8
    {
    }
    virtual void Draw1BitImage(RenderDevice*, const std::shared_ptr<RenderBitmap>&, const RMatrix&,
                               const RMatrix&, const RMatrix&) // 9
    {
    }
    virtual void Draw1BitImageMask(RenderDevice*, std::uint32_t /*argb*/, int /*ignored*/,
                                   const std::shared_ptr<RenderBitmap>&, const RMatrix&,
                                   const RMatrix&, const RMatrix&) // 10
    {
    }
    virtual void MarkImageRect(const DeviceRect&, const RMatrix&, bool /*grayPalette*/) {} // 11
    virtual void OnClipReset() {}                                                          // 12
    virtual void EndClipPathLayer() {}                                                     // 13
    virtual void CaptureTextRegion(RenderDevice*, int /*dpi*/, const DeviceRect&,
                                   const RMatrix&) // 14
    {
    }
    virtual void DrawTextBitmap(RenderDevice*, const std::shared_ptr<RenderBitmap>&, const RMatrix&,
                                const RMatrix&, const RMatrix&) // 15
    {
    }
    virtual void DrawText(RenderDevice*, const GlyphRun& /*run*/, const RMatrix& /*rendererMatrix*/,
                          std::uint32_t /*fillArgb*/, int /*textOptions*/,
                          const char* /*fontName*/) // 16
    {
    }
    virtual void DrawPath(RenderDevice*, const fz_path*, const RMatrix&, const RMatrix&,
                          const RMatrix&, PathRecord) // 17
    {
    }
    virtual void BeginClipPathLayer(RenderDevice*, const fz_path*, const RMatrix*,
                                    FillOptions) // 18
    {
    }
    virtual void SetClip_PathFill(const fz_path*, const RMatrix&, FillOptions) {}              // 19
    virtual void SetClip_PathStroke(const fz_path*, const RMatrix&, const fz_stroke_state*) {} // 20
    virtual void SetClip_Rect(const DeviceRect&) {}                                            // 21
    virtual void RestoreState(bool /*keepSaved*/) {}                                           // 22
    virtual void DrawImage(RenderDevice*, const std::shared_ptr<RenderBitmap>&, const RMatrix&,
                           const RMatrix&, const RMatrix&) // 23
    {
    }
    virtual void EmitImage(int /*kind*/, const std::shared_ptr<RenderBitmap>&,
                           const std::shared_ptr<RenderBitmap>& /*mask*/, const RMatrix&) // 24
    {
    }

    RMatrix GetMatrix() const { return m_matrix; }
    FontDownloadTable* GetFontDownloadTable() { return m_fontDownloadTable.get(); }

    int renderParam() const { return m_renderParam; }
    int renderWidth() const { return m_renderWidth; }
    int renderHeight() const { return m_renderHeight; }
    int resolutionX() const { return m_resolutionX; }
    int resolutionY() const { return m_resolutionY; }
    int colorSpace() const { return m_colorSpace; }
    int platform() const { return m_platform; }
    const std::string& name() const { return m_name; }
    bool fontDownload() const { return m_fontDownload; }

    // Adds a font entry numbered by the table's size plus 1, or returns the
    // existing entry of that name.
    std::shared_ptr<FontDownloadEntry> FindOrAddFont(const std::string& fontName);

    // Empties every entry's glyph maps and removes it from the table; entries
    // still held elsewhere survive with empty maps.
    static void ResetFontDownloadTable(FontDownloadTable* table);

    // The image transformer of the renderers: bitmap through m (the unit
    // square, first row at y = 1, onto device pixels), nearest sample, no
    // smoothing, into a bitmap of the transformed square's bounding box,
    // whose top-left pixel is (*left, *top). Pixels the image does not cover
    // are transparent (32-bit ARGB) or white. False when the box is empty or
    // too large, the samples cannot be had or memory runs out.
    static bool TransformBitmap(RenderBitmap& bitmap, const RMatrix& m, RenderBitmap* out,
                                int* left, int* top);
    // Converts bitmap for the renderer's colour space: 1 (gray) makes it
    // 8-bit gray, 2 (colour) makes an 8-bit one 24-bit. False when memory
    // runs out.
    bool ConvertForColorSpace(RenderBitmap* bitmap) const;

    // The bitmap transformed onto the device through image matrix, then
    // object-to-device matrix, then third, scaled so that it keeps about as
    // many pixels as it has, and converted for the colour space; *out maps
    // the unit square (first row at y = 1) onto where it lands, followed by
    // the renderer's own matrix. A target resolution under the renderer's
    // scales the image matrix by target / resolution X and the
    // object-to-device matrix by the inverse. Null after a log line when it
    // cannot be made.
    static std::shared_ptr<RenderBitmap>
    ScaleToDeviceResolution(const Varnix_Renderer* renderer, RenderBitmap& bitmap,
                            RMatrix imageMatrix, RMatrix objectToDevice, const RMatrix& third,
                            RMatrix* out, int dpi);
    // The device's pixels under rect (cut to the device) as 24-bit B, G, R
    // (8-bit gray in gray mode), transparent pixels over white, at dpi: a
    // target resolution under the renderer's samples them down by target /
    // resolution X. *imageMatrix maps the unit square onto the region, *out
    // is the matrix that undoes the down-sampling. Null after a log line when
    // they cannot be read.
    static std::shared_ptr<RenderBitmap>
    CaptureDeviceRegion(const Varnix_Renderer* renderer, RenderDevice* device,
                        const DeviceRect& rect, RMatrix* imageMatrix, RMatrix* out, int dpi);

    // Content flags in the high 32 bits, a colour (0xAARRGGBB) in the low 32:
    // bit 0 all gray, bit 1 one colour that is not white, bit 2 has
    // transparency, bit 3 all transparent (only with bit 2). Bitmaps under 24
    // bits a pixel give 0.
    static std::uint64_t AnalyseContent(const Varnix_Renderer* renderer,
                                        const RenderBitmap* bitmap);

    // 1-bit packing, leftmost pixel in the highest bit. Reads rows firstRow..
    // firstRow+rows-1 and columns firstCol..width-1 of an 8-bit source.
    static void PackMaskNonZero(std::uint8_t* dst, int dstPitch, int width, int rows,
                                const RenderBitmap& src, int firstCol, int firstRow);
    static void PackMaskNotWhite(std::uint8_t* dst, int dstPitch, int width, int rows,
                                 const RenderBitmap& src, int firstCol, int firstRow);

protected:
    void Log(const std::string& line) const
    {
        if (m_log)
            m_log(vx::LogLevel::Debug, line);
    }

private:
    int m_renderParam = -1;
    RMatrix m_matrix;
    int m_renderWidth = 0;
    int m_renderHeight = 0;
    int m_resolutionX = 0;
    int m_resolutionY = 0;
    int m_colorSpace = 1;
    int m_currentPclXlColorSpace = 0;
    std::string m_name;
    bool m_fontDownload = true;
    std::unique_ptr<FontDownloadTable> m_fontDownloadTable;
    int m_platform = 0;
    LogFn m_log;
};

} // namespace gdirender
