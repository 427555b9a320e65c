// What the base render status hands a page renderer of the PCL XL route
// beyond the common renderer operations: vector paths, clip paths, glyph runs
// and the clip-over region. A renderer that speaks the route implements this
// next to Varnix_Renderer; the status finds it by dynamic_cast.
#pragma once

#include <cstdint>

#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

class PclXlRoute
{
public:
    virtual ~PclXlRoute() = default;
    virtual void SetRop3(int rop3) = 0;
    // matrix may be null (the renderer's own matrix alone applies).
    virtual void OutputPath(RenderDevice* device, const fz_path* path, const RMatrix* matrix,
                            const fz_stroke_state* graphState, std::uint32_t fillArgb,
                            std::uint32_t strokeArgb, int rop3, FillOptions fill) = 0;
    // append: intersect with the current clip rather than replace it.
    virtual void OutputClipPath(RenderDevice* device, const fz_path* path, const RMatrix* matrix,
                                FillOptions fill, bool append) = 0;
    virtual void MarkClipOver(RenderDevice* device, const fz_path* path, const RMatrix& matrix,
                              const RMatrix& clipOverMatrix) = 0;
    virtual void OutputClipOver() = 0;
    virtual void OutputTextPath(RenderDevice* device, const GlyphRun& run, const RMatrix& matrix,
                                const fz_stroke_state* graphState, std::uint32_t fillArgb,
                                std::uint32_t strokeArgb, bool clipRequested, FillOptions fill) = 0;
    virtual void OutputNormalText(RenderDevice* device, const GlyphRun& run, const RMatrix& matrix,
                                  std::uint32_t fillArgb, int textOptions,
                                  const char* fontName) = 0;
    virtual bool NeedClipOver() const = 0;
    virtual bool ClipSet() const = 0;
};

} // namespace gdirender
