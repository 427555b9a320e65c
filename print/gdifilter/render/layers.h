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
// describes calls to the page renderer.
struct RouteState;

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

private:
    fz_context* m_ctx;
    std::deque<LayerCommand> m_commands;
    std::deque<std::array<float, FZ_MAX_COLORS>> m_floats; // of KeepFloats
    // Blocks of packed paths: small ones share the open block.
    static constexpr std::size_t kPathBlock = 64 << 10;
    std::vector<std::unique_ptr<std::uint64_t[]>> m_pathBlocks;
    std::uint64_t* m_openBlock = nullptr;
    std::size_t m_blockUsed = 0;
    fz_device* m_recorder = nullptr;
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
    // Describes a call the device has just drawn to the page renderer (set).
    // The base status speaks the PCL XL route; may throw.
    virtual void HandOff(const LayerCommand& cmd);
    // HandOff with every failure turned into one log line.
    void HandOffGuarded(const LayerCommand& cmd) noexcept;
    // True for calls described before the device draws them. The base
    // status: paths, clip paths and stroked text (the PCL XL path and
    // text-path outputs come first); normal text, images, shadings and
    // groups follow the device.
    virtual bool HandsOffBefore(Op op) const;

    Layer* m_layer;
    RenderDevice* m_device;
    Varnix_Renderer* m_pRenderer = nullptr;
    int m_renderParam = 0;
    RMatrix m_RendererMatrix;
    std::shared_ptr<RouteState> m_route; // made at the first hand-off
};

class Varnix_GDIRenderStatus : public Varnix_RenderStatus
{
public:
    using Varnix_RenderStatus::Varnix_RenderStatus;
    bool IsGdiStatus() const override { return true; }

protected:
    // The GDI route: paths to DrawPath, clips mirrored on the renderer's
    // clip operations, text runs, images and region reports.
    void HandOff(const LayerCommand& cmd) override;
    // Paths and text (DrawPath and DrawText come first), clip paths.
    bool HandsOffBefore(Op op) const override;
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
