// Printer data stream: halftoning an A4 page at 600 dpi against a plain copy of
// the same buffer, and the JBIG band encoder against JBIG-KIT's encoder on the
// same halftoned text and photo pages (band by band, as the stream codes them).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "print/gdifilter/stream/jbigband.h"
#include "print/gdifilter/stream/jbigkit_oracle.h"
#include "print/gdifilter/raster/monocolor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Makes a text and a photo page in gray, halftones them, and times each stage of the print stream
// on them. The halftoner is set against a memcpy of the same gray page, and the band encoder
// against JBIG-KIT on the same halftoned page. Pages are built on first use and then shared by all
// benchmarks, so they must stay unmodified. Before our encoder is timed, its band data is compared
// byte for byte with JBIG-KIT's, and a difference skips the case.
constexpr std::size_t kWidth = 4736, kHeight = 6784; // A4 print area at 600 dpi

// 8-bit gray pages: text (black glyph-like strokes in lines on white, wide
// margins) and photo (smooth shading with fine noise everywhere).
Bytes GrayPage(bool photo)
{
    Bytes g(kWidth * kHeight, 255);
    // The fixed seed gives the same noise, and so the same coded size, on each run.
    std::mt19937 rng(7);
    for (std::size_t y = 0; y < kHeight; ++y) {
        for (std::size_t x = 0; x < kWidth; ++x) {
            std::uint8_t& p = g[y * kWidth + x];
            if (photo) {
                const double v = 128 + 90 * std::sin(x / 370.0) * std::cos(y / 510.0) +
                                 30 * std::sin((x + y) / 53.0);
                // The noise runs from -4 to 4. With shading between 8 and 248 the result stays
                // within 4 and 252, so the photo never reaches pure black or white.
                p = static_cast<std::uint8_t>(std::clamp(v + int(rng() % 9) - 4.0, 0.0, 255.0));
            } else {
                const bool inText = x > 400 && x < kWidth - 400 && y > 500 && y < kHeight - 500;
                const std::size_t line = y % 100, col = x % 50;
                // Glyph cells are 50 pixels wide and 100 high, inked in the first 36 columns and
                // 60 rows; cells whose sum divides by 9 stay blank as word gaps. At x = 500, y =
                // 600 the sum is 10 * 7 + 6 * 3 = 88, which leaves 7, so the cell is drawn, and
                // column 0 lies in a stroke.
                if (inText && line < 60 && col < 36 && ((x / 50 * 7 + y / 100 * 3) % 9) != 0) {
                    const bool stroke = (col % 12) < 4 || (line % 30) < 5;
                    p = stroke ? 0 : 255;
                }
            }
        }
    }
    return g;
}

// Only points at the gray buffer, which must outlive the returned record.
gdi::CMS_srcData Source(const Bytes& gray)
{
    gdi::CMS_srcData s;
    s.ColorSrcData = gray.data();
    s.cbSize = static_cast<std::int32_t>(gray.size());
    s.InputDataWidth = kWidth;
    s.InputDataHeight = kHeight;
    s.InputDataLineByte = kWidth;
    return s;
}

Bytes Halftoned(const Bytes& gray, std::uint8_t bitMode)
{
    gdi::CMS_srcData src = Source(gray);
    gdi::CMS_Settings set;
    set.BitMode = bitMode;
    // One bit a pixel, or two in bit mode 1: 592 or 1184 bytes a line, so 4016128 or 8032256 bytes
    // a page. The width is a multiple of 8, so no line needs padding.
    Bytes out((bitMode == 1 ? 2 : 1) * kWidth / 8 * kHeight);
    gdi::CMS_dstData dst;
    dst.ColorDstData = out.data();
    dst.cbSize = static_cast<std::int32_t>(out.size());
    gdi::GDIPrintCMSmain(&src, &set, &dst);
    return out;
}

const Bytes& Page(bool photo)
{
    static const Bytes text = GrayPage(false), pic = GrayPage(true);
    return photo ? pic : text;
}
const Bytes& MonoPage(bool photo)
{
    // The first call halftones both pages. Callers fetch their page before the timed loop, which
    // keeps this cost out of the results.
    static const Bytes text = Halftoned(Page(false), 0), pic = Halftoned(Page(true), 0);
    return photo ? pic : text;
}

void BM_MemcpyA4(benchmark::State& state)
{
    const Bytes& src = Page(true);
    Bytes dst(src.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the copied bytes as read, so the memcpy cannot be dropped.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpyA4)->Unit(benchmark::kMillisecond);

void BM_HalftoneA4(benchmark::State& state)
{
    const Bytes& gray = Page(true);
    const std::uint8_t bitMode = static_cast<std::uint8_t>(state.range(0));
    Bytes out((bitMode == 1 ? 2 : 1) * kWidth / 8 * kHeight);
    for (auto _ : state) {
        gdi::CMS_srcData src = Source(gray);
        gdi::CMS_Settings set;
        set.BitMode = bitMode;
        gdi::CMS_dstData dst;
        dst.ColorDstData = out.data();
        dst.cbSize = static_cast<std::int32_t>(out.size());
        benchmark::DoNotOptimize(gdi::GDIPrintCMSmain(&src, &set, &dst));
        benchmark::ClobberMemory();
    }
    // The rate counts gray input bytes in both bit modes, which makes it directly comparable with
    // the memcpy figure.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * gray.size()));
}
BENCHMARK(BM_HalftoneA4)->Arg(0)->Arg(1)->ArgName("bitmode")->Unit(benchmark::kMillisecond);

// JBIG-KIT coding the page band by band, as the stream needs it.
Bytes LibjbigBands(const Bytes& page)
{
    Bytes all;
    const std::size_t bpl = kWidth / 8;
    for (std::size_t y = 0; y < kHeight; y += gdi::kBandLines) {
        // The last band is shorter when the page height is not a multiple of the band height.
        const std::size_t lines = std::min(gdi::kBandLines, kHeight - y);
        Bytes band = gdi::oracle::EncodeWithLibjbig(kWidth, lines, lines, page.data() + y * bpl);
        // Each band is coded as a complete JBIG image of its own; its 20-byte header is dropped,
        // leaving the coded data.
        all.insert(all.end(), band.begin() + 20, band.end());
    }
    return all;
}

// Our encoder's band data alone (band headers dropped) for the comparison.
Bytes OurBands(const Bytes& page, unsigned threads)
{
    gdi::JobState job;
    gdi::JBIG_BIH bih;
    bih.ParamImgWidth = kWidth;
    bih.ParamImgHeight = kHeight;
    Bytes out;
    gdi::OutputJbigkitCompression(job, bih, kWidth, page.data(), page.size(), &out, 2, threads);
    Bytes data;
    for (std::size_t pos = 0; pos < out.size();) {
        const std::uint8_t* h = out.data() + pos;
        // Each band has a 48-byte header holding its data length in bytes 23 to 26, lowest byte
        // first. Bytes 0x10 0x27 0 0 mean 10000, so the next header lies 10048 bytes on. The top
        // byte is widened before the shift so that it cannot overflow an int.
        const std::size_t n = h[23] | h[24] << 8 | h[25] << 16 | std::size_t(h[26]) << 24;
        data.insert(data.end(), out.begin() + pos + 48, out.begin() + pos + 48 + n);
        pos += 48 + n;
    }
    return data;
}

void BM_JbigLibjbig(benchmark::State& state)
{
    const Bytes& page = MonoPage(state.range(0) != 0);
    std::size_t coded = 0;
    for (auto _ : state) {
        const Bytes b = LibjbigBands(page);
        coded = b.size();
        benchmark::DoNotOptimize(b.data());
    }
    state.counters["coded_bytes"] = static_cast<double>(coded);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_JbigLibjbig)->Arg(0)->Arg(1)->ArgName("photo")->Unit(benchmark::kMillisecond);

void BM_JbigOurs(benchmark::State& state)
{
    const Bytes& page = MonoPage(state.range(0) != 0);
    const unsigned threads = static_cast<unsigned>(state.range(1));
    if (OurBands(page, threads) != LibjbigBands(page)) {
        state.SkipWithError("band data differs from JBIG-KIT");
        return;
    }
    gdi::JobState job;
    gdi::JBIG_BIH bih;
    bih.ParamImgWidth = kWidth;
    bih.ParamImgHeight = kHeight;
    Bytes out;
    for (auto _ : state) {
        // Drops the previous page but keeps the capacity, so later iterations need not grow the
        // buffer again.
        out.clear();
        gdi::OutputJbigkitCompression(job, bih, kWidth, page.data(), page.size(), &out, 2, threads);
        benchmark::DoNotOptimize(out.data());
    }
    // This size includes the 48-byte band headers, while the JBIG-KIT count is coded data alone,
    // so it comes out slightly larger for identical data.
    state.counters["coded_bytes"] = static_cast<double>(out.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
}
// Wall time, because CPU time of the calling thread would leave out work done on other threads.
BENCHMARK(BM_JbigOurs)
    ->ArgsProduct({{0, 1}, {1, 4, 0}})
    ->ArgNames({"photo", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
