// Layers of a page render: the page content, then each annotation appearance,
// each recorded as a list of drawing calls, and the progressive renderer that
// plays them onto the render device one layer and one object at a time, with
// a render status per layer chosen by renderStatusType.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/renderdevice.h"
#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

// One recorded drawing call with references to what it draws.
struct LayerCommand;
enum class Op;
// What a status remembers of open clips, groups, masks and tiles while it
// describes calls to the page renderer (statusroute.h).
class RouteNesting;
struct RouteGroup;
struct RouteClip;
struct TextRuns;

// A layer's object list. Owns references into the library's objects; the
// context must outlive it.
class Layer
{
public:
    explicit Layer(fz_context* ctx);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // A library device that appends every call it receives to this layer.
    // Owned by the layer; valid until the layer goes.
    fz_device* Recorder();

    std::size_t CommandCount() const;
    // Painting calls (fills, strokes, text, images, shadings).
    int ObjectCount() const;
    // True when the only painting call draws an image.
    bool OnlyObjectIsImage() const;
    // True when a soft mask or a group with a blend mode other than normal occurs.
    bool NeedsBackgroundAlpha() const;

    // In a deque: a page of a million calls grows without copying them all.
    std::deque<LayerCommand>& Commands() { return m_commands; }
    // A copy of n numbers (at most FZ_MAX_COLORS: a colour's components, a
    // tile's geometry) that lives as long as the layer. Throws std::bad_alloc.
    const float* KeepFloats(const float* values, int n);
    // bytes of memory (8-byte aligned) for a packed path, living as long as
    // the layer. Throws std::bad_alloc.
    void* PathSpace(std::size_t bytes);
    fz_context* Context() const { return m_ctx; }
    // About how many bytes of memory the recorded calls hold of their own
    // (calls, numbers, packed paths; not the library's objects they keep).
    std::size_t Bytes() const;
    // The context the layer drops its references with, when it moves to
    // another thread than the one that recorded it (a clone of the same).
    void SetContext(fz_context* ctx) { m_ctx = ctx; }

    // Where the library is while it records into this layer, as the content
    // runner tells it (contentrun.h): the recorder stamps every call with it.
    struct RecordState
    {
        int formDepth = 0;       // form XObjects open
        bool shadingOp = false;  // inside the sh operator
        bool swallowEnd = false; // the end of a marker layer is due
    };
    RecordState& Recording() { return m_recording; }

private:
    fz_context* m_ctx;
    std::deque<LayerCommand> m_commands;
    std::deque<std::array<float, FZ_MAX_COLORS>> m_floats; // of KeepFloats
    // Blocks of packed paths: small ones share the open block.
    static constexpr std::size_t kPathBlock = 64 << 10;
    std::vector<std::unique_ptr<std::uint64_t[]>> m_pathBlocks;
    std::uint64_t* m_openBlock = nullptr;
    std::size_t m_blockUsed = 0;
    std::size_t m_pathBytes = 0; // of m_pathBlocks
    fz_device* m_recorder = nullptr;
    RecordState m_recording;
};

// Asked between objects whether rendering should stop for now.
class PauseIndicator
{
public:
    virtual ~PauseIndicator() = default;
    virtual bool NeedToPauseNow() = 0;
};

// Plays one layer onto the render device. The plain status draws; the GDI
// status (renderStatusType other than 0 in the progressive renderer) is the
// one that later hands objects to a GDI renderer.
class Varnix_RenderStatus
{
public:
    Varnix_RenderStatus(Layer* layer, RenderDevice* device) : m_layer(layer), m_device(device) {}
    virtual ~Varnix_RenderStatus() = default;
    virtual bool IsGdiStatus() const { return false; }
    void SetRenderer(Varnix_Renderer* renderer) { m_pRenderer = renderer; }
    void SetRenderParam(int value)
    {
        m_renderParam = value;
        if (m_pRenderer)
            m_pRenderer->SetRenderParam(value);
    }
    Varnix_Renderer* Renderer() const { return m_pRenderer; }
    // Maps this status's device coordinates to the renderer's page
    // coordinates (a translation; the identity for a page's own layers).
    void SetRendererMatrix(const RMatrix& m) { m_RendererMatrix = m; }

    // Plays the command at index; returns the index of the next command to
    // play and whether a painting object was drawn (objects: 1, or 100 for a
    // shading or group, which use up the step limit at once). Returns false
    // with err filled when the library fails.
    bool PlayOne(std::size_t* index, int* objects, char* err, std::size_t errLen);

protected:
    // Describes a call to the page renderer (set): keeps the nesting of
    // clips, groups, masks and tiles and hands the call to the step for its
    // kind. The steps below are the routes' own; the base status speaks the
    // PCL XL route. May throw.
    void HandOff(const LayerCommand& cmd);
    // HandOff with every failure turned into one log line.
    void HandOffGuarded(const LayerCommand& cmd) noexcept;
    // True for calls described before the device draws them. The base
    // status: paths, clip paths and stroked text other than Type3 (the PCL XL
    // path and text-path outputs come first); normal text, images, shadings
    // and groups follow the device.
    virtual bool HandsOffBefore(const LayerCommand& cmd) const;

    // Before each painting call (the GDI route ends its clip-path layer).
    virtual void BeforeObject() {}
    // A path filled or stroked.
    virtual void ProcessPath(const LayerCommand& cmd);
    // The clip of the objects that follow (a path, an empty path, text, or
    // what the route cannot take as a path): sets how the renderer holds it
    // and what becomes of what is drawn under it.
    virtual void ProcessClipPath(const LayerCommand& cmd, RouteClip* clip);
    // The clip a pattern or shading is painted into.
    virtual void ClipPattern(const LayerCommand& cmd, RouteClip* clip);
    // A clip goes (after the common steps of its end).
    virtual void EndClip(const RouteClip& clip);
    // A group or soft mask drawn whole, as one region.
    virtual void ReportTransparency(const DeviceRect& area);
    // A form's group at full alpha and normal blend begins: its objects are
    // passed on one by one, or not at all when group->hidden is set.
    virtual void BeginSimpleGroup(RouteGroup* group);
    // The tiles of a tiling pattern composited onto the device over area.
    virtual void DrawTilingPattern(const DeviceRect& area, const RouteClip* patternClip);
    // A shading painted as a pattern into patternClip (may be null).
    virtual void DrawShadingPattern(const LayerCommand& cmd, const RouteClip* patternClip);
    // A shading object (the sh operator).
    virtual void ProcessShading(const LayerCommand& cmd);
    // An image of the layer's own content; masked: drawn with its own mask
    // (already handed over whole).
    virtual void ContinueSingleObject(const LayerCommand& cmd, bool masked);
    // An image inside a form; handed: already handed over whole.
    virtual void ProcessImage(const LayerCommand& cmd, bool handed);
    // The runs of a text call that are not in Type3 fonts.
    virtual void ProcessText(const LayerCommand& cmd, const TextRuns& text);
    // A Type3 glyph drawn as a form: at full alpha its region, else its
    // raster (B, G, R, A).
    virtual void Type3GlyphRegion(const DeviceRect& rect);
    virtual void Type3GlyphBitmap(const std::shared_ptr<RenderBitmap>& bitmap,
                                  const DeviceRect& rect);
    // Prefix of the status's own log lines ("GDI " for the GDI route).
    virtual const char* LinePrefix() const { return ""; }

    // Shared steps of both routes (the image and tiling code).
    void HandOffImageMask(const LayerCommand& cmd);
    void HandOffMaskedImage(const LayerCommand& cmd);
    void HandOffType3(const LayerCommand& cmd, const TextRuns& text);
    // An image the route describes by its region (turned other than by a
    // quarter, or paletted; a masked one only when turned): logs the line
    // and gives its device rectangle, within the clip box. False when the
    // image goes by its samples.
    bool ImageAsRegion(const LayerCommand& cmd, bool masked, DeviceRect* rect);
    void Log(const std::string& line) const;
    void Capture(const char* line, const DeviceRect& rect, int dpi);

    Layer* m_layer;
    RenderDevice* m_device;
    Varnix_Renderer* m_pRenderer = nullptr;
    int m_renderParam = 0;
    RMatrix m_RendererMatrix;
    std::shared_ptr<RouteNesting> m_route; // made at the first hand-off
};

class Varnix_GDIRenderStatus : public Varnix_RenderStatus
{
public:
    using Varnix_RenderStatus::Varnix_RenderStatus;
    bool IsGdiStatus() const override { return true; }

protected:
    // Paths and text other than Type3 (DrawPath and DrawText come first),
    // clip paths.
    bool HandsOffBefore(const LayerCommand& cmd) const override;
    void BeforeObject() override;
    void ProcessPath(const LayerCommand& cmd) override;
    void ProcessClipPath(const LayerCommand& cmd, RouteClip* clip) override;
    void ClipPattern(const LayerCommand& cmd, RouteClip* clip) override;
    void EndClip(const RouteClip& clip) override;
    void ReportTransparency(const DeviceRect& area) override;
    void BeginSimpleGroup(RouteGroup* group) override;
    void DrawTilingPattern(const DeviceRect& area, const RouteClip* patternClip) override;
    void DrawShadingPattern(const LayerCommand& cmd, const RouteClip* patternClip) override;
    void ProcessShading(const LayerCommand& cmd) override;
    void ContinueSingleObject(const LayerCommand& cmd, bool masked) override;
    void ProcessImage(const LayerCommand& cmd, bool handed) override;
    void ProcessText(const LayerCommand& cmd, const TextRuns& text) override;
    void Type3GlyphRegion(const DeviceRect& rect) override;
    void Type3GlyphBitmap(const std::shared_ptr<RenderBitmap>& bitmap,
                          const DeviceRect& rect) override;
    const char* LinePrefix() const override { return "GDI "; }

private:
    // The region report: the mark-object renderer records the rectangle, a
    // GDI renderer captures it.
    void Report(const DeviceRect& rect, bool grayPalette);
    // Sets one clip on the renderer again (after its state was restored).
    void Reapply(const RouteClip& clip);
};

class CPDF_ProgressiveRenderer
{
public:
    enum class Status
    {
        kReady,
        kToBeContinued,
        kDone,
        kFailed
    };
    static constexpr int kStepLimit = 100;

    // layers and device must be non-null and outlive the renderer.
    CPDF_ProgressiveRenderer(std::vector<std::unique_ptr<Layer>>* layers, RenderDevice* device,
                             Varnix_Renderer* renderer, int renderStatusType);
    ~CPDF_ProgressiveRenderer();

    void SetRenderParam(int value) { m_RenderParam = value; }
    void Start(PauseIndicator* pause);
    void Continue(PauseIndicator* pause);
    Status GetStatus() const { return m_Status; }
    const std::string& Error() const { return m_error; }

    // Observers for tests: the kind of status made for each layer, in order.
    const std::vector<bool>& GdiStatusPerLayer() const { return m_gdiPerLayer; }
    int ObjectsRendered() const { return m_objectsRendered; }

private:
    int m_RenderParam = 0;
    Status m_Status = Status::kReady;
    std::vector<std::unique_ptr<Layer>>* m_layers;
    RenderDevice* m_pDevice;
    std::unique_ptr<Varnix_RenderStatus> m_pRenderStatus;
    int renderStatusType;
    Varnix_Renderer* m_pPageRenderer;
    std::size_t m_LayerIndex = 0;
    Layer* m_pCurrentLayer = nullptr;
    std::size_t m_nextCommand = 0;
    std::vector<bool> m_gdiPerLayer;
    int m_objectsRendered = 0;
    std::string m_error;
};

// The direct route over a set of layers (an appearance drawn without the
// progressive renderer): every layer rendered to the end, each through its
// own status, the GDI status for renderStatusType 1 and the plain one for any
// other value. The render parameter is not set on this route.
class CPDF_RenderContext
{
public:
    explicit CPDF_RenderContext(std::vector<std::unique_ptr<Layer>>* layers) : m_layers(layers) {}
    // Returns false with err filled when the library fails.
    bool Render(RenderDevice* device, int renderStatusType, Varnix_Renderer* renderer,
                std::string* err);
    const std::vector<bool>& GdiStatusPerLayer() const { return m_gdiPerLayer; }

private:
    std::vector<std::unique_ptr<Layer>>* m_layers;
    std::vector<bool> m_gdiPerLayer;
};

// Everything a page render makes, destroyed together when the entry returns.
// The page renderer reference is declared last so that it goes first.
struct CPDF_PageRenderContext
{
    std::unique_ptr<RenderDevice> m_pDevice;
    std::vector<std::unique_ptr<Layer>> m_Layers; // page content first, then annotations
    std::unique_ptr<CPDF_ProgressiveRenderer> m_pRenderer;
    std::shared_ptr<Varnix_Renderer> m_pPageRenderer;
};

} // namespace gdirender
