// Quarter and half turns of an A4 page raster (8 bits a pixel), as the job
// driver makes them for long-edge feed and duplex backs.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

#include "print/gdifilter/raster/rotate.h"

namespace {

// A4 print area in pixels at 600 or 1200 dpi.
std::vector<std::uint8_t> MakeRaster(int dpi, int* w, int* h)
{
    *w = dpi == 1200 ? 9472 : 4736;
    *h = dpi == 1200 ? 13568 : 6784;
    std::vector<std::uint8_t> r(std::size_t(*w) * std::size_t(*h));
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<std::uint8_t>(i * 31 + i / 4736);
    return r;
}

void BM_Rotate90A4(benchmark::State& state)
{
    int w = 0, h = 0;
    std::vector<std::uint8_t> r = MakeRaster(int(state.range(0)), &w, &h);
    for (auto _ : state) {
        gdi::Rotate90(r.data(), w, h);
        std::swap(w, h);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.size()));
}
BENCHMARK(BM_Rotate90A4)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond);

void BM_Rotate180A4(benchmark::State& state)
{
    int w = 0, h = 0;
    std::vector<std::uint8_t> r = MakeRaster(int(state.range(0)), &w, &h);
    for (auto _ : state) {
        gdi::Rotate180(r.data(), w, h);
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(r.size()));
}
BENCHMARK(BM_Rotate180A4)->Arg(600)->Arg(1200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
