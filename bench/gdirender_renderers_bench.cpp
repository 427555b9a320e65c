// The cost of the page renderers: one A4 page at 600 dpi through the
// page-render entry with the print road's renderer attached (the mark-object
// renderer on the GDI status) against the same render with none. Page kinds:
// body text, one full-page photo, and n filled and stroked paths (1k, 10k,
// 100k) to show that no kind grows faster than its object count.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/render/testpdf.h"

#include "bench/benchpages.h"

namespace {

using namespace gdirender;

using benchpages::ImagePage;
using benchpages::TextPage;

// n small filled triangles and stroked segments spread over the page, as a
// CAD drawing has them: every fill adds a record to the mark-object renderer.
std::vector<std::uint8_t> PathsPage(int n)
{
    std::string content = "0.3 w\n";
    unsigned seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) % 10000) / 10000.0f;
    };
    char buf[160];
    for (int i = 0; i < n; ++i) {
        const float x = 20 + 550 * next(), y = 20 + 800 * next();
        if (i % 2 == 0)
            std::snprintf(buf, sizeof buf, "%.2f g %.1f %.1f m %.1f %.1f l %.1f %.1f l f\n", next(),
                          x, y, x + 6, y, x + 3, y + 5);
        else
            std::snprintf(buf, sizeof buf, "%.1f %.1f m %.1f %.1f l S\n", x, y, x + 8 * next(),
                          y + 8 * next());
        content += buf;
    }
    testpdf::PageSource src;
    src.width = 595;
    src.height = 842;
    src.content = content;
    return testpdf::OnePage(src);
}

void Render(benchmark::State& state, const std::vector<std::uint8_t>& pdf, bool renderers)
{
    const int w = 4960, h = 7015; // A4 at 600 dpi
    auto doc = PdfDocument::LoadMemory(pdf);
    auto page = doc->LoadPage(0);
    PageRenderSetup setup;
    if (!renderers)
        setup.makeRenderer = [](fz_context*, int, int, int, LogFn) {
            return std::shared_ptr<Varnix_Renderer>();
        };
    for (auto _ : state) {
        PdfBitmapPtr bmp = RenderPageWithSetup(doc.get(), page.get(), 1, w, h, 0, 0, 0, setup);
        if (!bmp) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(bmp->Buffer());
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Text(benchmark::State& state)
{
    static const auto pdf = TextPage();
    Render(state, pdf, state.range(0) != 0);
}
void BM_Image(benchmark::State& state)
{
    static const auto pdf = ImagePage();
    Render(state, pdf, state.range(0) != 0);
}
void BM_Paths(benchmark::State& state)
{
    const auto pdf = PathsPage(int(state.range(1)));
    Render(state, pdf, state.range(0) != 0);
}

} // namespace

// Argument 0: renderers attached (1) or none (0).
BENCHMARK(BM_Text)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Image)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Paths)
    ->ArgsProduct({{0, 1}, {1000, 10000, 100000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
