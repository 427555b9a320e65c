// Deskew and automatic crop of one scanned A4 page at 300 dpi (2550 x 3508 bed,
// a sheet turned by 3.4 degrees on a darker lid, text, sensor noise), gray and
// colour. Throughput in pages per second.
#include <vector>

#include <benchmark/benchmark.h>

#include "mac_Scanner/imageeffect/docimage/autocrop.h"
#include "mac_Scanner/imageeffect/docimage/deskew.h"
#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"

namespace {

// Builds one synthetic tilted sheet, in gray or colour, and times deskew and crop on it
// separately. The page, its IMG_INFO record and the output buffer are made once before the timed
// loop, so only the library calls are measured. Both benchmarks start from the same tilted page;
// the crop does not get the deskewed result. The benchmark argument is the channel count, 1 or 3.
cv::Mat A4Page(int channels)
{
    docimage_test::SheetSpec s;
    s.dpi = 300;
    s.canvasWidth = 2550;
    s.canvasHeight = 3508;
    s.sheetWidth = 2210;
    s.sheetHeight = 3120;
    s.centreX = 1275;
    s.centreY = 1754;
    s.angle = 3.4;
    s.lid = 150;
    s.paper = 245;
    s.noise = 3;
    const cv::Mat gray = docimage_test::MakeScannedSheet(s);
    return channels == 3 ? docimage_test::ToRgb(gray) : gray;
}

IMG_INFO Record(const cv::Mat& m)
{
    IMG_INFO r;
    r.inputDataHeight = std::uint32_t(m.rows);
    r.inputDataWidth = std::uint32_t(m.cols);
    r.inputDataChannels = std::uint8_t(m.channels());
    // The line size is the matrix's real row stride, padding included, and the byte size follows
    // from it. An unpadded gray page gives 2550 * 3508 = 8945400 bytes, a colour one three times
    // that.
    r.InputDataLineByte = std::uint32_t(m.step[0]);
    r.inputDataByteSize = std::uint32_t(m.step[0] * m.rows);
    r.inputDataResloution = 300;
    r.thre = 240;
    return r;
}

void BM_DeskewA4(benchmark::State& state)
{
    cv::Mat page = A4Page(int(state.range(0)));
    IMG_INFO rec = Record(page);
    std::vector<unsigned char> out(rec.inputDataByteSize);
    for (auto _ : state) {
        int angle = 0;
        if (scanDeskew(page.data, &rec, out.data(), &angle) != 0)
            state.SkipWithError("deskew failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * rec.inputDataByteSize);
}
BENCHMARK(BM_DeskewA4)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CropA4(benchmark::State& state)
{
    cv::Mat page = A4Page(int(state.range(0)));
    IMG_INFO rec = Record(page);
    std::vector<unsigned char> out(rec.inputDataByteSize);
    for (auto _ : state) {
        CROP_IMG_INFO crop;
        crop.cropImgChannels = rec.inputDataChannels;
        // The order matters: the first call fills crop with the size that the second one cuts by,
        // and || skips the cut if the size could not be found. The output buffer is as large as
        // the whole input page.
        if (getScanCropSize(page.data, &rec, &crop) != 0 ||
            getScanCropImage(page.data, &rec, &crop, out.data()) != 0)
            state.SkipWithError("crop failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(std::int64_t(state.iterations()) * rec.inputDataByteSize);
}
BENCHMARK(BM_CropA4)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
