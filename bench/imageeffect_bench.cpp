// Image effect chain on whole A4 pages (210 x 297 mm) at scan resolutions:
// the full chain, each step alone, and the page rotations against a plain copy.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "mac_Scanner/imageeffect/imageeffect.h"

namespace {

// One test image: its dimensions plus its samples, stored row after row with channels interleaved
// and no padding between rows. The byte vector must hold lineBytes() times height bytes, which
// MakeA4 sets up and the benchmarks rely on when they copy or process the whole vector.
struct Page
{
    std::uint32_t width, height, channels;
    std::vector<std::uint8_t> bytes;
    std::size_t lineBytes() const { return std::size_t(width) * channels; }
    // Builds a fresh descriptor on each call, so a benchmark can hand a pass its own copy and
    // nothing a call changes in it reaches the next pass.
    ImageInfo info() const
    {
        ImageInfo i;
        i.BitsPerPixel = static_cast<std::uint8_t>(channels * 8);
        i.ImageWidth = width;
        i.ImageHeight = height;
        i.ImageLineBytes = static_cast<std::uint32_t>(lineBytes());
        i.iResolution = 300;
        return i;
    }
};

// A4 at `dpi`: a light paper tone with text-like dark strokes and coloured areas.
Page MakeA4(int dpi, std::uint32_t channels)
{
    Page p;
    // The cast drops the fraction: 300 dpi gives 2480 by 3507 pixels, 600 dpi gives 4960 by 7015.
    p.width = static_cast<std::uint32_t>(210.0 / 25.4 * dpi);
    p.height = static_cast<std::uint32_t>(297.0 / 25.4 * dpi);
    p.channels = channels;
    p.bytes.resize(p.lineBytes() * p.height);
    // The fixed seed makes each call with the same arguments produce the same page, so runs stay
    // comparable.
    std::uint32_t s = 7;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        std::uint8_t* line = p.bytes.data() + y * p.lineBytes();
        for (std::uint32_t x = 0; x < p.width; ++x) {
            // A linear congruential step; the unsigned product wraps modulo 2^32 by definition.
            // Only the top bits are used below, because the low bits of such a generator repeat
            // quickly.
            s = s * 1664525u + 1013904223u;
            // Ink falls in blocks 7 pixels wide and 11 rows high, on every ninth diagonal. Rows 28
            // to 39 of each 40 stay paper, like the gap between text lines.
            const bool ink = ((x / 7 + y / 11) % 9 == 0) && (y % 40 < 28);
            // The top four bits add 0 to 15, so ink is 30 to 45; the top three add 0 to 7, so
            // paper is 225 to 232.
            const std::uint8_t base =
                ink ? std::uint8_t(30 + (s >> 28)) : std::uint8_t(225 + (s >> 29));
            // Right of the middle in the top third, channels differ: base 225 becomes 225, 112 +
            // 40 = 152 and 75 + 80 = 155. Channel 0 keeps the base value, so a gray page has no
            // such area.
            for (std::uint32_t c = 0; c < channels; ++c)
                line[x * channels + c] = (x > p.width / 2 && y < p.height / 3)
                                             ? std::uint8_t(base / (c + 1) + 40 * c)
                                             : base;
        }
    }
    return p;
}

AdjustParameter FullChain()
{
    AdjustParameter p;
    p.gamma = 18;
    p.threshold = 128;
    p.descreen = 1;
    p.fade = 1;
    p.curve.All = 3;
    p.bright.All = 10;
    p.contrast.All = 20;
    p.contrast.R = 5;
    p.invert = 1;
    return p;
}

void SetBytes(benchmark::State& state, const Page& page)
{
    // Counts the bytes of the source page for each pass, even where a step leaves a smaller
    // result, so rates of different steps share one basis.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.bytes.size()));
}

// range(0): dpi, range(1): channels (1 gray, 3 colour)
void BM_FullChain(benchmark::State& state)
{
    const Page page =
        MakeA4(static_cast<int>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    // The chain works in place on this copy and it is not refilled, so each later pass starts from
    // the result of the one before.
    std::vector<std::uint8_t> work = page.bytes;
    CImageEffect e;
    const int type = page.channels == 3 ? COLORTYPE_COLOR : COLORTYPE_GRAY;
    for (auto _ : state) {
        ImageInfo info = page.info();
        benchmark::DoNotOptimize(e.ColorAdjustAll(type, info, work.data(), FullChain()));
        benchmark::ClobberMemory();
    }
    SetBytes(state, page);
}
BENCHMARK(BM_FullChain)
    ->Args({300, 3})
    ->Args({600, 3})
    ->Args({300, 1})
    ->Args({600, 1})
    ->Unit(benchmark::kMillisecond);

// The black-and-white chain: base curve, then threshold or halftone to 1 bit.
// The page is restored outside the timed part because the conversion shrinks it.
void BM_BlackAndWhiteChain(benchmark::State& state)
{
    const Page page =
        MakeA4(static_cast<int>(state.range(0)), static_cast<std::uint32_t>(state.range(1)));
    std::vector<std::uint8_t> work = page.bytes;
    CImageEffect e;
    AdjustParameter p;
    p.threshold = static_cast<int>(state.range(2));
    for (auto _ : state) {
        state.PauseTiming();
        // The vector itself is never resized, so its size still equals the full source page after
        // a conversion.
        std::memcpy(work.data(), page.bytes.data(), work.size());
        ImageInfo info = page.info();
        state.ResumeTiming();
        benchmark::DoNotOptimize(e.ColorAdjustAll(COLORTYPE_BW, info, work.data(), p));
        benchmark::ClobberMemory();
    }
    SetBytes(state, page);
}
BENCHMARK(BM_BlackAndWhiteChain)
    ->Args({600, 1, -1})
    ->Args({600, 1, 128})
    ->Args({600, 3, -1})
    ->Args({300, 1, -1})
    ->Unit(benchmark::kMillisecond);

// The values serve both as the benchmark's first argument and as indexes into kStepNames, so a new
// step needs a name at the same position and a case in BM_Step.
enum Step
{
    kDescreen,
    kGamma,
    kFade,
    kCurves,
    kBrightContrast,
    kInvert,
    kToGray,
    kThreshold,
    kHalftone,
    kBackground,
    kEdgeErase
};
const char* const kStepNames[] = {"descreen",        "gamma",           "fading",      "curves",
                                  "bright_contrast", "invert",          "rgb_to_gray", "threshold",
                                  "halftone",        "background_auto", "edge_erase"};

// range(0): step, range(1): channels; 600 dpi A4.
void BM_Step(benchmark::State& state)
{
    const Step step = static_cast<Step>(state.range(0));
    const Page page = MakeA4(600, static_cast<std::uint32_t>(state.range(1)));
    state.SetLabel(kStepNames[step]);
    std::vector<std::uint8_t> work = page.bytes;
    const unsigned long len = static_cast<unsigned long>(work.size());
    CImageEffect e;
    // These steps get the source page back before each pass, since info again describes the
    // original layout. The others run on their own previous output.
    const bool reshapes =
        step == kToGray || step == kThreshold || step == kHalftone || step == kBackground;
    // Only the curve, brightness and contrast groups are read here; the other steps take their
    // settings as literals in the calls.
    AdjustParameter p = FullChain();
    St_EdgeEraseLen edges;
    edges.left = edges.right = edges.top = edges.bottom = 240;
    for (auto _ : state) {
        ImageInfo info = page.info();
        if (reshapes) {
            state.PauseTiming();
            std::memcpy(work.data(), page.bytes.data(), work.size());
            state.ResumeTiming();
        }
        unsigned long out = 0;
        int rc = 0;
        switch (step) {
        case kDescreen:
            rc = e.Descreen(work.data(), len, info);
            break;
        case kGamma:
            rc = e.GammaCorretion(work.data(), len, info.BitsPerPixel, 1.8);
            break;
        case kFade:
            rc = e.CorrectFading(work.data(), len, info, 1);
            break;
        case kCurves:
            rc = e.ColorCurse_Ajust(work.data(), len, info, p.curve);
            break;
        case kBrightContrast:
            rc = e.DoBrightAndContrast(work.data(), len, info, p.bright, p.contrast);
            break;
        case kInvert:
            rc = e.ImgOpposite(work.data(), len, info.BitsPerPixel);
            break;
        case kToGray:
            rc = e.ConvertRGBtoGray(work.data(), info, len, &out);
            break;
        case kThreshold:
            rc = e.ConvertGraytoBW(work.data(), info, len, 128, &out);
            break;
        case kHalftone:
            rc = e.ConvertGraytoBWwithHalftone(work.data(), info, len, &out);
            break;
        case kBackground:
            rc = e.RemoveBackGround(info, work.data(), 1, 0, 0, 0);
            break;
        case kEdgeErase:
            rc = e.ImgEdgeErase(work.data(), info, edges, 0, static_cast<int>(page.height));
            break;
        }
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    SetBytes(state, page);
}
// The product gives 14 runs, seven steps in gray and colour. The four steps added singly run with
// one channel count each: gray conversion needs colour input, threshold and halftone need gray.
BENCHMARK(BM_Step)
    ->ArgsProduct({{kDescreen, kGamma, kCurves, kBrightContrast, kInvert, kBackground, kEdgeErase},
                   {1, 3}})
    ->Args({kFade, 3})
    ->Args({kToGray, 3})
    ->Args({kThreshold, 1})
    ->Args({kHalftone, 1})
    ->Unit(benchmark::kMillisecond);

// range(0): degrees (0 = plain copy of the page), range(1): bits per pixel; 600 dpi A4.
void BM_Rotate(benchmark::State& state)
{
    const int degrees = static_cast<int>(state.range(0));
    const auto depth = static_cast<unsigned char>(state.range(1));
    const std::uint32_t w = static_cast<std::uint32_t>(210.0 / 25.4 * 600);
    const std::uint32_t h = static_cast<std::uint32_t>(297.0 / 25.4 * 600);
    // This size is used for the buffer and is also passed to the quarter turns as its length,
    // because they write the turned page back into the same memory.
    const unsigned long bytes = CImageEffect::RotatedBytes(h, w, depth);
    std::vector<std::uint8_t> work(bytes, 0x5A), copy(bytes);
    for (std::size_t i = 0; i < work.size(); i += 7)
        work[i] = static_cast<std::uint8_t>(i);
    CImageEffect e;
    // Tracks which way round the page in work currently lies. A 90 or 270 degree call flips it:
    // the first call sees 7015 rows of 4960 pixels, the second 4960 rows of 7015.
    bool turned = false;
    for (auto _ : state) {
        // Quarter turns alternate the page's orientation so every call gets a valid page.
        const unsigned long ph = turned ? w : h, pw = turned ? h : w;
        int rc = 0;
        switch (degrees) {
        case 0:
            std::memcpy(copy.data(), work.data(), CImageEffect::PackedBytes(h, w, depth));
            break;
        case 90:
            rc = e.Rotate90(ph, pw, depth, work.data(), bytes);
            turned = !turned;
            break;
        case 180:
            // A half turn keeps width and height, so the original dimensions stay valid on every
            // pass.
            rc = e.Rotate180(h, w, depth, work.data());
            break;
        case 270:
            rc = e.Rotate270(ph, pw, depth, work.data(), bytes);
            turned = !turned;
            break;
        }
        benchmark::DoNotOptimize(rc);
        benchmark::ClobberMemory();
    }
    // Uses the packed page size rather than the buffer size, the same amount the plain copy moves,
    // so the rotation rates can be read directly against it.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(CImageEffect::PackedBytes(h, w, depth)));
}
BENCHMARK(BM_Rotate)->ArgsProduct({{0, 90, 180, 270}, {24, 8, 1}})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
