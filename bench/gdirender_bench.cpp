// Page-render entry at print resolution: an A4 text page, an A4 page with
// one full-page photo and one with a bi-level scan a little finer than
// 600 dpi (shrunk smoothly at 600 dpi), 600 and 1200 dpi, gray result as the
// filter asks for.
// Reports pages per second and the peak heap of one page render.
//
//   gdirender_bench --write-pdfs=DIR   writes text.pdf and image.pdf for a
//                                      side-by-side run of another renderer.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zlib.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/render/testpdf.h"

#include "bench/benchpages.h"

// ---- heap peak ----------------------------------------------------------------
// Counts every malloc of the process (the PDF library's too) by wrapping
// glibc's allocator. Not under AddressSanitizer, which owns malloc itself.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
static std::atomic<long long> g_heapNow{0};
static std::atomic<long long> g_heapPeak{0};
static void Count(long long delta)
{
    const long long now = g_heapNow.fetch_add(delta) + delta;
    long long peak = g_heapPeak.load();
    while (now > peak && !g_heapPeak.compare_exchange_weak(peak, now)) {
    }
}
extern "C" void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    if (p)
        Count(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
extern "C" void* calloc(size_t a, size_t b)
{
    void* p = __libc_calloc(a, b);
    if (p)
        Count(static_cast<long long>(malloc_usable_size(p)));
    return p;
}
extern "C" void* realloc(void* old, size_t n)
{
    const long long before = old ? static_cast<long long>(malloc_usable_size(old)) : 0;
    void* p = __libc_realloc(old, n);
    if (p)
        Count(static_cast<long long>(malloc_usable_size(p)) - before);
    else if (n == 0 && old)
        Count(-before);
    return p;
}
extern "C" void free(void* p)
{
    if (p)
        Count(-static_cast<long long>(malloc_usable_size(p)));
    __libc_free(p);
}
static constexpr bool kHeapCounted = true;
#else
static std::atomic<long long> g_heapNow{0};
static std::atomic<long long> g_heapPeak{0};
static constexpr bool kHeapCounted = false;
#endif

namespace {

using namespace gdirender;

using benchpages::ImagePage;
using benchpages::TextPage;

void RenderA4(benchmark::State& state, const std::vector<std::uint8_t>& pdf)
{
    const int dpi = static_cast<int>(state.range(0));
    // Printable A4 at dpi, as the job driver asks: 8.27 x 11.69 inches.
    const int w = static_cast<int>(8.267f * dpi), h = static_cast<int>(11.692f * dpi);
    auto doc = PdfDocument::LoadMemory(pdf);
    auto page = doc->LoadPage(0);
    long long peak = 0, firstPeak = -1;
    for (auto _ : state) {
        g_heapPeak.store(g_heapNow.load());
        const long long base = g_heapNow.load();
        PdfBitmapPtr bmp = VARNIX_RenderPageToBmp(doc.get(), page.get(), 1, w, h, 0, 0, 0);
        if (!bmp) {
            state.SkipWithError("render failed");
            break;
        }
        benchmark::DoNotOptimize(bmp->Buffer());
        peak = g_heapPeak.load() - base;
        if (firstPeak < 0)
            firstPeak = peak;
    }
    state.counters["pages/s"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (kHeapCounted) {
        // First render: includes decoding the page's images into the
        // library's store; later renders find them there.
        state.counters["first_peak_MB"] = double(firstPeak) / 1e6;
        state.counters["peak_MB"] = double(peak) / 1e6;
        // The bound: one RGB area bitmap plus its 8-bit result.
        state.counters["bound_MB"] = double(std::size_t(w) * h * 4) / 1e6;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * w * h);
}

void BM_TextPageA4(benchmark::State& state)
{
    static const auto pdf = TextPage();
    RenderA4(state, pdf);
}
void BM_ImagePageA4(benchmark::State& state)
{
    static const auto pdf = ImagePage();
    RenderA4(state, pdf);
}

// A bi-level scan of an A4 page at 5100 x 7200 dots: bars and a screen.
std::vector<std::uint8_t> BilevelPage()
{
    const int w = 5100, h = 7200, stride = (w + 7) / 8;
    std::vector<unsigned char> raw(std::size_t(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < stride; ++x)
            raw[std::size_t(y) * stride + x] =
                static_cast<unsigned char>((y / 40 + x / 5) % 3 ? 0xF0 : (y & 1 ? 0xAA : 0x55));
    uLongf len = compressBound(raw.size());
    std::string packed(len, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &len, raw.data(), raw.size(), 6);
    packed.resize(len);
    testpdf::PageSource src;
    src.width = 595;
    src.height = 842;
    src.content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    src.resources = "<< /XObject << /Im0 5 0 R >> >>";
    src.extra.push_back(testpdf::Stream(
        packed, "/Type /XObject /Subtype /Image /Width 5100 /Height 7200 /ColorSpace /DeviceGray"
                " /BitsPerComponent 1 /Filter /FlateDecode"));
    return testpdf::OnePage(src);
}

void BM_BilevelScanPageA4(benchmark::State& state)
{
    static const auto pdf = BilevelPage();
    RenderA4(state, pdf);
}

// Headings drawn outlined (fill and stroke, text render mode 2), as forms
// and title pages draw them: the library strokes each glyph through
// FreeType without its glyph cache.
std::vector<std::uint8_t> OutlinedTextPage()
{
    std::string content = "BT 2 Tr 1.2 w 0.6 g 0 G /F1 40 Tf 50 780 Td";
    for (int line = 0; line < 14; ++line)
        content += " (Outlined heading " + std::to_string(line % 4) + ") Tj 0 -54 Td";
    content += " ET";
    testpdf::PageSource src;
    src.width = 595;
    src.height = 842;
    src.content = content;
    src.resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    return testpdf::OnePage(src);
}

void BM_OutlinedTextPageA4(benchmark::State& state)
{
    static const auto pdf = OutlinedTextPage();
    RenderA4(state, pdf);
}

} // namespace

BENCHMARK(BM_TextPageA4)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImagePageA4)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--write-pdfs=", 13) == 0) {
            const std::string dir = argv[i] + 13;
            const auto text = TextPage();
            const auto image = ImagePage();
            std::ofstream(dir + "/text.pdf", std::ios::binary)
                .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size()));
            std::ofstream(dir + "/image.pdf", std::ios::binary)
                .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
            return 0;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
BENCHMARK(BM_BilevelScanPageA4)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3);
// The first render strokes every distinct glyph once; later renders of the
// document take the masks from the cache.
BENCHMARK(BM_OutlinedTextPageA4)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond)->Iterations(3);
