// The effects step of the scan manager's page manager (descreen, gamma,
// fading, curves, brightness and contrast through the adjustment wrapper) on
// a 300 dpi A4 colour page, whole and in the 64-row bands of the band path,
// against the image library's chain with the same settings on the same page.
// The page is restored outside the timed part, so every run sees scan data.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"

namespace {

constexpr int kDpi = 300;
constexpr int kWidth = int(210.0 / 25.4 * kDpi);
constexpr int kHeight = int(297.0 / 25.4 * kDpi);

// Light paper with text-like strokes and a coloured area.
const std::vector<std::uint8_t>& Page()
{
    static const std::vector<std::uint8_t> page = [] {
        std::vector<std::uint8_t> p(std::size_t(kWidth) * kHeight * 3);
        std::uint32_t s = 7;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                s = s * 1664525u + 1013904223u;
                const bool ink = ((x / 7 + y / 11) % 9 == 0) && (y % 40 < 28);
                const std::uint8_t base =
                    ink ? std::uint8_t(30 + (s >> 28)) : std::uint8_t(225 + (s >> 29));
                for (int c = 0; c < 3; ++c)
                    p[(std::size_t(y) * kWidth + x) * 3 + c] =
                        (x > kWidth / 2 && y < kHeight / 3) ? std::uint8_t(base / (c + 1) + 40 * c)
                                                            : base;
            }
        return p;
    }();
    return page;
}

ScanSetting Settings()
{
    ScanSetting s{};
    s.ColorType = kColorRGB;
    s.Resolution = kDpi;
    s.descreen = 1;
    s.gamma = 18;
    s.fade = 1;
    s.curver = {3, 0, 0, 0};
    s.bright = {10, 0, 0, 0};
    s.contrast = {20, 5, 0, 0};
    return s;
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(Page().size()));
}

// range(0): rows per call (0: the whole page)
void BM_ScanManagerEffects(benchmark::State& state)
{
    std::vector<std::uint8_t> work = Page();
    ScanParaStruct para{};
    para.setting = Settings();
    para.bytesPerPixel = 3;
    ScanedImgEffectManager manager;
    const int band = state.range(0) > 0 ? int(state.range(0)) : kHeight;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), Page().data(), work.size());
        state.ResumeTiming();
        for (int at = 0; at < kHeight; at += band) {
            const int lines = std::min(band, kHeight - at);
            ScanStruct s{};
            s.para = &para;
            s.band = {kBandRGB,
                      0,
                      at,
                      3,
                      kWidth,
                      lines,
                      std::int64_t(lines) * kWidth * 3,
                      work.data() + std::size_t(at) * kWidth * 3};
            benchmark::DoNotOptimize(manager.doImgEffectBlock(&s));
        }
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_ScanManagerEffects)->Arg(0)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ImageLibraryChain(benchmark::State& state)
{
    std::vector<std::uint8_t> work = Page();
    const ScanSetting s = Settings();
    AdjustParameter p;
    p.descreen = s.descreen;
    p.gamma = s.gamma;
    p.fade = s.fade;
    p.curve.All = s.curver.gray;
    p.bright.All = s.bright.gray;
    p.contrast.All = s.contrast.gray;
    p.contrast.R = s.contrast.red;
    CImageEffect e;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), Page().data(), work.size());
        state.ResumeTiming();
        ImageInfo info;
        info.BitsPerPixel = 24;
        info.ImageWidth = kWidth;
        info.ImageHeight = kHeight;
        info.ImageLineBytes = kWidth * 3;
        info.iResolution = kDpi;
        benchmark::DoNotOptimize(e.ColorAdjustAll(COLORTYPE_COLOR, info, work.data(), p));
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_ImageLibraryChain)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
