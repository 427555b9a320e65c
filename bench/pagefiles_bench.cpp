// Page-end saving of a panel scan: one raw A4 page at 300 dpi (gray 8.7 MB,
// colour 26 MB) read from its page file, turned into the intermediate BMP
// and written as the job's format. Throughput is raw page bytes a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "mac_Scanner/panelscan/pagefiles.h"
#include "mac_Scanner/scannermanager/fileutil/fileutil.h"

namespace {

const std::string& Folder()
{
    static std::string folder;
    if (folder.empty()) {
        char tmpl[] = "/tmp/pagefiles_bench_XXXXXX";
        if (!::mkdtemp(tmpl))
            std::abort();
        folder = tmpl;
    }
    return folder;
}

ScannedPage MakePage(int colorType)
{
    ScannedPage page;
    page.filename = Folder() + "/image_cache_" + std::to_string(colorType) + ".raw";
    page.width = 2480;
    page.height = 3508;
    page.bytesPerRow = colorType == 2 ? 2480 * 3 : 2480;
    page.length = std::int64_t(page.bytesPerRow) * page.height;
    page.resolution = 300;
    page.colorType = colorType;
    // A document-like page: white with rows of dark "text" strokes.
    std::string data(std::size_t(page.length), '\xF0');
    for (int y = 200; y < page.height - 200; y += 40)
        for (int dy = 0; dy < 12; ++dy)
            for (int x = 200; x < page.bytesPerRow - 200; ++x)
                if ((x / 7 + y) % 5 != 0)
                    data[std::size_t(y + dy) * page.bytesPerRow + x] = '\x20';
    if (api_writefile(page.filename, data) != 0)
        std::abort();
    return page;
}

void BM_SavePage(benchmark::State& state)
{
    const int format = static_cast<int>(state.range(0));
    const int colorType = static_cast<int>(state.range(1));
    const ScannedPage page = MakePage(colorType);
    PanelPageFiles saver(nullptr);
    const std::string out = Folder() + "/out." + PanelPageFiles::Extension(format);
    for (auto _ : state) {
        if (saver.saveImage(out, std::vector<ScannedPage>{page}, format) != 0)
            state.SkipWithError("save failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * page.length);
    ::unlink(out.c_str());
}

BENCHMARK(BM_SavePage)
    ->ArgNames({"format", "color"})
    ->Args({kPanelJpeg, 1})
    ->Args({kPanelJpeg, 2})
    ->Args({kPanelTiff, 1})
    ->Args({kPanelPng, 1})
    ->Args({kPanelPdf, 1})
    ->Args({kPanelPdf, 2})
    ->Args({kPanelOfd, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
