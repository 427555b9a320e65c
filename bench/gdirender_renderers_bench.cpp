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

namespace {

using namespace gdirender;

std::vector<std::uint8_t> TextPage()
{
    std::string content = "BT /F1 9 Tf 11 TL 50 800 Td\n";
    const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789 (pack my box "
                             "with five dozen liquor)";
    for (int i = 0; i < 64; ++i)
        content += "(" + line + ") '\n";
    content += "ET\n";
    testpdf::PageSpec spec;
    spec.width = 595;
    spec.height = 842;
    spec.content = content;
    spec.resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    return testpdf::OnePage(spec);
}

std::vector<std::uint8_t> ImagePage()
{
    const int w = 2480, h = 3508;
    std::vector<unsigned char> raw(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &raw[(std::size_t(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(128 + 127 * std::sin(x * 0.01));
            p[1] = static_cast<unsigned char>(128 + 127 * std::cos(y * 0.013));
            p[2] = static_cast<unsigned char>((x ^ y) & 0xff);
        }
    uLongf len = compressBound(raw.size());
    std::string packed(len, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &len, raw.data(), raw.size(), 6);
    packed.resize(len);
    testpdf::PageSpec spec;
    spec.width = 595;
    spec.height = 842;
    spec.content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    spec.resources = "<< /XObject << /Im0 5 0 R >> >>";
    spec.extra.push_back(testpdf::Stream(
        packed, "/Type /XObject /Subtype /Image /Width 2480 /Height 3508 /ColorSpace /DeviceRGB"
                " /BitsPerComponent 8 /Filter /FlateDecode"));
    return testpdf::OnePage(spec);
}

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
    testpdf::PageSpec spec;
    spec.width = 595;
    spec.height = 842;
    spec.content = content;
    return testpdf::OnePage(spec);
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
