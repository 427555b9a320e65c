// The page renderer that every printed page runs through: it keeps a tag
// plane of the page (255: no object; 0, 1, 2: the tag of the kind of object
// that covers the pixel) and a list of (rectangle, object class) records that
// lets later objects take the class of earlier ones beneath them. Nothing on
// the print road reads the plane back and the page bitmap never depends on
// it, so the plane is drawn only when it is asked for (TagAt, TagPlane): the
// drawing steps wait in a list until then, and a page whose plane nobody asks
// for never pays for it. The records are kept as every call comes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "print/gdifilter/render/gdirenderer.h"

namespace gdirender {

struct MarkRecord
{
    int left = 0, top = 0, right = 0, bottom = 0; // device pixels, right/bottom exclusive
    int objectClass = 0;
};

// The records with a grid index over the page, so that the search for the
// newest record under a rectangle looks only at records near it. Gives the
// same answer as a walk from the newest record to the oldest.
class MarkRecordIndex
{
public:
    MarkRecordIndex(int pageWidth, int pageHeight);
    void Append(const MarkRecord& record);
    // The class of the newest record whose rectangle intersects r (non-empty
    // intersection) and whose class is greater than above; -1 when none.
    int NewestAbove(const DeviceRect& r, int above) const;
    const std::vector<MarkRecord>& Records() const { return m_records; }

private:
    static constexpr int kCell = 64; // pixels a side: a few records per cell on busy pages
    void Cells(const DeviceRect& r, int* x0, int* y0, int* x1, int* y1) const;
    std::vector<MarkRecord> m_records;
    int m_cols, m_rows;
    std::vector<std::vector<std::uint32_t>> m_cells; // record indices, ascending
    std::vector<int> m_cellTop;                      // each cell's highest class
};

class Varnix_MarkObjectRenderer : public Varnix_GDIRenderer
{
public:
    // ctx: the rendering thread's library context, which must outlive the
    // renderer (the renderer's worker runs on a clone of it).
    Varnix_MarkObjectRenderer(fz_context* ctx, int platform, int renderWidth, int renderHeight,
                              const char* name, int colorSpace, int resolutionX, int resolutionY,
                              LogFn log = {});
    ~Varnix_MarkObjectRenderer() override;

    bool IsGdiOutput() override { return false; }
    bool IsMarkOutput() override { return true; }
    bool CaptureRegion(RenderDevice* device, const DeviceRect& rect, int dpi,
                       const RMatrix& matrix) override;
    void DrawBitmap(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                    const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                    const RMatrix& rendererMatrix, int dpi) override;
    void DrawBitmapQuarterScale(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                                const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                                const RMatrix& rendererMatrix) override;
    void Draw1BitImage(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                       const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                       const RMatrix& rendererMatrix) override;
    void Draw1BitImageMask(RenderDevice* device, std::uint32_t argb, int ignored,
                           const std::shared_ptr<RenderBitmap>& mask, const RMatrix& imageMatrix,
                           const RMatrix& objectToDevice, const RMatrix& rendererMatrix) override;
    void MarkImageRect(const DeviceRect& rect, const RMatrix& matrix, bool grayPalette) override;
    void EndClipPathLayer() override {}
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
    void BeginClipPathLayer(RenderDevice*, const fz_path*, const RMatrix*, FillOptions) override {}
    void SetClip_PathFill(const fz_path* path, const RMatrix& matrix, FillOptions fill) override;
    void SetClip_PathStroke(const fz_path* path, const RMatrix& matrix,
                            const fz_stroke_state* graphState) override;
    void SetClip_Rect(const DeviceRect& rect) override;
    void RestoreState(bool keepSaved) override;
    void DrawImage(RenderDevice* device, const std::shared_ptr<RenderBitmap>& bitmap,
                   const RMatrix& imageMatrix, const RMatrix& objectToDevice,
                   const RMatrix& rendererMatrix) override;
    void EmitImage(int, const std::shared_ptr<RenderBitmap>&, const std::shared_ptr<RenderBitmap>&,
                   const RMatrix&) override
    {
    }

    // The marking primitive: one object of class objectClass over rect,
    // pixel by pixel from data (source x/y/width/height/pitch) when given
    // (read before the call returns).
    void SetAlphaImageToGDIMask2(int objectClass, std::uint8_t key, const DeviceRect& rect,
                                 const std::uint8_t* data, int srcX, int srcY, int srcWidth,
                                 int srcHeight, int srcPitch);
    // Device rectangle of the unit square under image, second, third and the
    // renderer's own matrix, clipped to the tag clip; offset: clipped corner
    // less the raw one.
    DeviceRect MapImageRect(const RMatrix& image, const RMatrix& second, const RMatrix& third,
                            int* offsetX, int* offsetY) const;
    // Tag value of a class in this renderer's colour mode.
    int TagOf(int objectClass) const;

    const std::vector<MarkRecord>& MarkRecords() const { return m_records.Records(); }
    // The tag of a plane pixel (255: no object); 255 off the plane. Draws
    // the plane first when steps wait.
    int TagAt(int x, int y) const;
    // The whole tag plane, row by row (a copy, for tests and tools).
    std::vector<std::uint8_t> TagPlane() const;
    // Drawing steps waiting for the plane to be asked for (for tests).
    std::size_t WaitingSteps() const { return m_steps.size(); }
    // Nobody will ask for the plane (the print road): drawing steps are let
    // go as they come, so a page of many objects does not hold one for each;
    // the records are kept as before. The plane then stays blank.
    void PlaneUnwanted() { m_planeUnwanted = true; }
    const DeviceRect& TagClipBox() const;

private:
    struct TagClip
    {
        DeviceRect box;
        std::vector<std::uint8_t> mask; // box-sized coverage, empty for a plain rectangle
    };
    // Worker side: the tag device's clip stack with its coverage masks.
    void PushClip(TagClip clip);
    // Coverage of path (through m, stroked when stroke is given) in box.
    std::vector<std::uint8_t> PathMask(fz_context* c, const fz_path* path, const RMatrix& m,
                                       const fz_stroke_state* stroke, bool evenOdd,
                                       const DeviceRect& box);
    void WritePlane(std::uint8_t stored, int g, std::uint8_t key, const DeviceRect& marked, int w,
                    int h, const std::uint8_t* src);
    // SetAlphaImageToGDIMask2 with the samples of bitmap through m (pixel
    // centres of rect; `outside` where the image does not reach).
    void MarkResampled(int objectClass, std::uint8_t key, const DeviceRect& rect,
                       const std::shared_ptr<RenderBitmap>& bitmap, const RMatrix& m,
                       std::uint8_t outside);
    // The records' side of SetAlphaImageToGDIMask2: the marked rectangle (w x
    // h from rect's corner) and the class it is drawn with; false when there
    // is nothing to mark (logged).
    bool MarkRecordsFor(int objectClass, const DeviceRect& rect, int srcX, int srcY, int srcWidth,
                        int srcHeight, DeviceRect* marked, int* g);
    // Caller side: the clip boxes, which decide marked rectangles and records.
    void PushBox(DeviceRect box);

    // A drawing step on the plane. Run with draw false it only lets go of
    // what it holds (the plane was never asked for).
    using Step = std::function<void(fz_context* ctx, bool draw)>;
    // Queues a step that holds `bytes` of samples; past kHeldBytes waiting,
    // the plane is drawn at once so that a page never holds more.
    void Defer(Step step, std::size_t bytes = 0);
    // Makes the plane and its device and runs the waiting steps.
    void DrawPlane();
    static constexpr std::size_t kHeldBytes = 32u << 20;

    // The tag plane, stored inverted (255 - tag) so that a blank plane is
    // all zero: it comes from calloc as untouched zero pages, and a page
    // pays only for the rows its objects reach.
    struct FreeDelete
    {
        void operator()(std::uint8_t* p) const noexcept { std::free(p); }
    };
    // The plane, its device, m_tagClips and m_clips are made and touched
    // only by the steps, run in the order they were queued, when the plane is
    // asked for; the records and the clip boxes are kept as calls come.
    std::unique_ptr<std::uint8_t[], FreeDelete> m_tags;
    fz_pixmap* m_tagPixmap = nullptr; // over m_tags
    fz_device* m_pTagDevice = nullptr;
    bool m_planeMade = false;
    bool m_planeUnwanted = false;
    // A plane of the page's size can be drawn (a context and a size that
    // fits in memory arithmetic): objects are marked only then.
    bool m_planeOk = false;
    std::vector<Step> m_steps;
    std::size_t m_heldBytes = 0;
    int m_tagClips = 0; // clips pushed on the tag device
    std::vector<TagClip> m_clips;
    std::vector<DeviceRect> m_clipBoxes;
    DeviceRect m_page;
    MarkRecordIndex m_records;
};

} // namespace gdirender
