/*
 * Checks how recorded layers are played onto a MuPDF draw device, in resumable steps or in one
 * direct call, and how an attached renderer's hooks are called on the way. The rendering tests
 * record objects into layers with AddLayer, hand the layer list and the shared RenderDevice to a
 * progressive renderer or a render context, and then compare counts, statuses, hook calls or pixel
 * bytes. Layers have to be recorded before the run starts, and the fixture's library objects hang
 * on one fz_context that is dropped last.
 */
#include "print/gdifilter/render/layers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace gdirender {
namespace {

// A context, a 100 x 100 RGB area and its draw device.
class LayerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        fz_try(ctx) {
            pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), 100, 100, nullptr, 0);
            // White in all three components, so that a byte other than 255 later on means that
            // something was drawn.
            fz_clear_pixmap_with_value(ctx, pix, 255);
            draw = fz_new_draw_device(ctx, fz_identity, pix);
        }
        fz_catch(ctx) {
            FAIL() << fz_caught_message(ctx);
        }
        device = std::make_unique<RenderDevice>(ctx, draw, 100, 100, true, LogFn{});
    }
    void TearDown() override
    {
        // Whatever may still use the context goes before fz_drop_context, and the device wrapper
        // goes before the fz_device it was built on.
        renderer.reset();
        layers.clear();
        device.reset();
        // GoogleTest runs TearDown even after a fatal failure in SetUp, so draw can still be null
        // here.
        if (draw) {
            fz_try(ctx) {
                fz_close_device(ctx, draw);
            }
            fz_catch(ctx) {
            }
        }
        fz_drop_device(ctx, draw);
        fz_drop_pixmap(ctx, pix);
        fz_drop_context(ctx);
    }

    // Appends a layer of n filled 1 x 1 squares (and a shading first when asked).
    void AddLayer(int paths, bool shadingFirst = false)
    {
        auto layer = std::make_unique<Layer>(ctx);
        fz_device* rec = layer->Recorder();
        fz_path* path = nullptr;
        fz_shade* shade = nullptr;
        // fz_try is built on setjmp: a local that is assigned inside it and read in fz_always
        // needs fz_var to keep its value after a throw.
        fz_var(path);
        fz_var(shade);
        const float black[1] = {0};
        fz_try(ctx) {
            if (shadingFirst) {
                // The shading is built by hand. fz_calloc zeroes the fields that are not set here,
                // and FZ_INIT_STORABLE gives it one reference, which fz_drop_shade below gives
                // back.
                shade = static_cast<fz_shade*>(fz_calloc(ctx, 1, sizeof(fz_shade)));
                FZ_INIT_STORABLE(shade, 1, fz_drop_shade_imp);
                shade->type = FZ_LINEAR;
                // The shade needs a reference of its own, because dropping the shade drops its
                // colour space too.
                shade->colorspace = fz_keep_colorspace(ctx, fz_device_gray(ctx));
                shade->bbox = fz_infinite_rect;
                shade->matrix = fz_identity;
                shade->use_function = 1;
                // An entry holds a gray value and an alpha of 1: entry 0 is black, entry 51 is
                // gray 0.2, entry 255 is white.
                for (int i = 0; i < 256; ++i)
                    shade->function[i][0] = i / 255.0f, shade->function[i][1] = 1;
                // The axis runs from x = 0 to x = 100, the full width of the area; the y values
                // stay at the zero from fz_calloc.
                shade->u.l_or_r.coords[0][0] = 0;
                shade->u.l_or_r.coords[1][0] = 100;
                fz_fill_shade(ctx, rec, shade, fz_identity, 1, fz_default_color_params);
            }
            path = fz_new_path(ctx);
            fz_rectto(ctx, path, 0, 0, 1, 1);
            for (int i = 0; i < paths; ++i)
                fz_fill_path(ctx, rec, path, 0, fz_identity, fz_device_gray(ctx), black, 1,
                             fz_default_color_params);
        }
        fz_always(ctx) {
            // The local references go whether or not recording failed; both drop calls accept
            // null.
            fz_drop_path(ctx, path);
            fz_drop_shade(ctx, shade);
        }
        fz_catch(ctx) {
            FAIL() << fz_caught_message(ctx);
        }
        layers.push_back(std::move(layer));
    }

    fz_context* ctx = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* draw = nullptr;
    std::unique_ptr<RenderDevice> device;
    std::vector<std::unique_ptr<Layer>> layers;
    std::shared_ptr<Varnix_Renderer> renderer;
};

// Answers yes to each question and counts the questions, so a run stops at the first point where
// the renderer is willing to stop.
class AlwaysPause : public PauseIndicator
{
public:
    bool NeedToPauseNow() override
    {
        ++asked;
        return true;
    }
    int asked = 0;
};

// 250 objects are more than the 100 that make up a step in the next test, so this shows that a
// step's end does not stop a run without an indicator.
TEST_F(LayerFixture, WithoutPauseIndicatorOneStartRendersEverything)
{
    AddLayer(250);
    CPDF_ProgressiveRenderer r(&layers, device.get(), nullptr, 1);
    r.Start(nullptr);
    EXPECT_EQ(r.GetStatus(), CPDF_ProgressiveRenderer::Status::kDone);
    EXPECT_EQ(r.ObjectsRendered(), 250);
}

TEST_F(LayerFixture, AlwaysPausingStopsAfterEveryHundredObjectsAndAtTheLayerEnd)
{
    AddLayer(250);
    AlwaysPause pause;
    CPDF_ProgressiveRenderer r(&layers, device.get(), nullptr, 1);
    r.Start(&pause);
    EXPECT_EQ(r.ObjectsRendered(), 100);
    EXPECT_EQ(r.GetStatus(), CPDF_ProgressiveRenderer::Status::kToBeContinued);
    r.Continue(&pause);
    EXPECT_EQ(r.ObjectsRendered(), 200);
    // The third call has 50 objects left and stops at the end of the layer, still unfinished. It
    // takes a fourth call to find no further layer and report kDone.
    r.Continue(&pause);
    EXPECT_EQ(r.ObjectsRendered(), 250);
    EXPECT_EQ(r.GetStatus(), CPDF_ProgressiveRenderer::Status::kToBeContinued);
    r.Continue(&pause);
    EXPECT_EQ(r.GetStatus(), CPDF_ProgressiveRenderer::Status::kDone);
}

TEST_F(LayerFixture, AShadingUsesUpTheStepLimitAtOnce)
{
    AddLayer(5, /*shadingFirst=*/true);
    AlwaysPause pause;
    CPDF_ProgressiveRenderer r(&layers, device.get(), nullptr, 1);
    r.Start(&pause);
    // One question after one object: the shading alone fills a step that would otherwise hold 100
    // paths, and the five squares wait for the next call.
    EXPECT_EQ(pause.asked, 1);
    EXPECT_EQ(r.ObjectsRendered(), 1);
}

// A renderer object serves one run: starting it again turns even a finished run into kFailed.
TEST_F(LayerFixture, SecondStartFails)
{
    AddLayer(1);
    CPDF_ProgressiveRenderer r(&layers, device.get(), nullptr, 1);
    r.Start(nullptr);
    r.Start(nullptr);
    EXPECT_EQ(r.GetStatus(), CPDF_ProgressiveRenderer::Status::kFailed);
}

struct StatusCase
{
    const char* name;
    int type;
    bool gdi;
};
// GoogleTest finds this function by argument lookup and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
class StatusChoice : public LayerFixture, public ::testing::WithParamInterface<StatusCase>
{};

TEST_P(StatusChoice, EveryLayerGetsItsOwnStatusOfTheSelectedKind)
{
    AddLayer(1);
    AddLayer(1);
    AddLayer(1);
    CPDF_ProgressiveRenderer r(&layers, device.get(), nullptr, GetParam().type);
    r.Start(nullptr);
    EXPECT_EQ(r.GdiStatusPerLayer(), std::vector<bool>(3, GetParam().gdi));
}

// Type 2 tells the two routes apart: the progressive route reports true for it, this one false.
TEST_P(StatusChoice, DirectRouteTakesTheGdiStatusOnlyForTypeOne)
{
    AddLayer(2);
    AddLayer(1);
    CPDF_RenderContext context(&layers);
    std::string err;
    ASSERT_TRUE(context.Render(device.get(), GetParam().type, nullptr, &err)) << err;
    EXPECT_EQ(context.GdiStatusPerLayer(), std::vector<bool>(2, GetParam().type == 1));
}

INSTANTIATE_TEST_SUITE_P(Types, StatusChoice,
                         ::testing::Values(StatusCase{"Zero", 0, false}, StatusCase{"One", 1, true},
                                           StatusCase{"Two", 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Notes the hook calls in order. SetRenderParam is also forwarded to the base class, so that
// renderParam() still answers with the value that was set.
class CountingRenderer : public Varnix_Renderer
{
public:
    CountingRenderer() : Varnix_Renderer(2, 100, 100, "", 1, 600, 600) {}
    void OnClipReset() override { calls.push_back("reset"); }
    void EndClipPathLayer() override { calls.push_back("end"); }
    void SetRenderParam(int v) override
    {
        params.push_back(v);
        Varnix_Renderer::SetRenderParam(v);
    }
    std::vector<std::string> calls;
    std::vector<int> params;
};

// Clips through the library itself rather than through RenderDevice, and turns a thrown library
// error into false so that a test can assert on it.
bool ClipTo(fz_context* ctx, fz_device* dev, float x0, float y0, float x1, float y1)
{
    fz_path* path = nullptr;
    fz_var(path);
    fz_try(ctx) {
        path = fz_new_path(ctx);
        fz_rectto(ctx, path, x0, y0, x1, y1);
        fz_clip_path(ctx, dev, path, 0, fz_identity, fz_infinite_rect);
    }
    fz_always(ctx) {
        fz_drop_path(ctx, path);
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

bool Pop(fz_context* ctx, fz_device* dev)
{
    fz_try(ctx) {
        fz_pop_clip(ctx, dev);
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

TEST_F(LayerFixture, ClipHooksFollowTheRecordedPageRectangle)
{
    auto counting = std::make_shared<CountingRenderer>();
    device->SetRenderer(counting);
    char err[256];
    ASSERT_TRUE(device->SetClip_Rect({10, 10, 90, 90}, err, sizeof err));
    // Hooks called while the page rectangle was being set do not count here.
    counting->calls.clear();
    ASSERT_TRUE(ClipTo(ctx, device->Device(), 20, 20, 40, 40));
    EXPECT_TRUE(counting->calls.empty()) << "narrowing from the page calls nothing";
    ASSERT_TRUE(ClipTo(ctx, device->Device(), 25, 25, 30, 30));
    EXPECT_EQ(counting->calls, std::vector<std::string>{"end"});
    counting->calls.clear();
    // The two pops undo the nested clip and then the first one, which leads back to the rectangle
    // of 10 to 90. The three calls are checked over both pops together.
    ASSERT_TRUE(Pop(ctx, device->Device()));
    ASSERT_TRUE(Pop(ctx, device->Device()));
    EXPECT_EQ(counting->calls, (std::vector<std::string>{"end", "reset", "end"}));
    ASSERT_TRUE(device->PopClip(err, sizeof err));
    device->SetRenderer(nullptr);
}

TEST_F(LayerFixture, StatusesPassTheRenderParameterToTheRenderer)
{
    auto counting = std::make_shared<CountingRenderer>();
    AddLayer(1);
    AddLayer(1);
    CPDF_ProgressiveRenderer r(&layers, device.get(), counting.get(), 1);
    // Set before Start so that it holds for both layers: two layers give two noted zeros.
    r.SetRenderParam(0);
    r.Start(nullptr);
    EXPECT_EQ(counting->params, (std::vector<int>{0, 0}));
    EXPECT_EQ(counting->renderParam(), 0);
}

TEST_F(LayerFixture, PixelsDoNotDependOnTheAttachedRenderer)
{
    AddLayer(40, /*shadingFirst=*/true);
    char err[256];
    // One full run on a freshly whitened area. The samples are copied out because the next run
    // clears the same pixmap; 100 pixels of 3 bytes make a stride of 300, so a run gives 30000
    // bytes.
    auto renderOnce = [&](std::shared_ptr<Varnix_Renderer> attached) {
        fz_clear_pixmap_with_value(ctx, pix, 255);
        device->SetRenderer(attached);
        EXPECT_TRUE(device->SetClip_Rect({5, 5, 95, 95}, err, sizeof err));
        CPDF_ProgressiveRenderer r(&layers, device.get(), attached.get(), 1);
        r.Start(nullptr);
        EXPECT_EQ(r.GetStatus(), CPDF_ProgressiveRenderer::Status::kDone);
        EXPECT_TRUE(device->PopClip(err, sizeof err));
        device->SetRenderer(nullptr);
        return std::vector<unsigned char>(pix->samples, pix->samples + pix->stride * pix->h);
    };
    const auto none = renderOnce(nullptr);
    const auto base = renderOnce(std::make_shared<Varnix_Renderer>(2, 100, 100, "", 1, 600, 600));
    const auto counting = renderOnce(std::make_shared<CountingRenderer>());
    EXPECT_EQ(none, base);
    EXPECT_EQ(none, counting);
    // Three blank areas would compare equal as well, so at least one byte has to differ from
    // white. The squares are recorded at 0 to 1, outside the clip of 5 to 95, which leaves the
    // marks to the shading.
    EXPECT_NE(std::count(none.begin(), none.end(), 255), long(none.size()))
        << "something was drawn";
}

TEST_F(LayerFixture, RecordedLayerKnowsItsObjects)
{
    AddLayer(3);
    EXPECT_EQ(layers[0]->ObjectCount(), 3);
    EXPECT_FALSE(layers[0]->OnlyObjectIsImage());
    EXPECT_FALSE(layers[0]->NeedsBackgroundAlpha());
}

} // namespace
} // namespace gdirender
