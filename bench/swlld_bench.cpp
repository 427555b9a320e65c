// Page data pool throughput: 100 MB of page data written by one thread and
// read by another through CDataPoolFile (file-backed pages, A4 gray at 600 dpi
// is ~35 MB, so three pages), against writing the same bytes to a plain file
// and reading them back.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/core/datapoolfile.h"
#include "platform/paths/paths.h"

namespace {

constexpr std::size_t kTotal = 100u << 20;
constexpr std::size_t kPages = 3;
// The division drops a remainder: 104857600 / 3 gives 34952533, so three pages hold 104857599
// bytes. The byte check and the throughput figures therefore use kPages * kPageBytes instead of
// kTotal.
constexpr std::size_t kPageBytes = kTotal / kPages;

std::vector<unsigned char> MakeData(std::size_t n)
{
    std::vector<unsigned char> v(n);
    // The shift changes the pattern from one 2048-byte block to the next. At i = 0 the value is 0,
    // while at i = 2048 the product's low byte is again 0 but 2048 >> 11 makes it 1.
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>((i * 131) ^ (i >> 11));
    return v;
}

void UsePrivateTemp()
{
    // Being static, the root outlives the call, so later benchmarks in the process find it set and
    // keep the same folder.
    static std::string root;
    if (root.empty()) {
        // mkdtemp writes the chosen name over the X's, which is why this is a local array and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/swlld_bench_XXXXXX";
        if (mkdtemp(tmpl) == nullptr)
            std::abort();
        root = tmpl;
        vx::paths::SetRoot(root);
    }
}

// Writer puts packets of `packet` bytes; reader takes pieces of `piece` bytes.
void BM_PoolTwoThreads(benchmark::State& state)
{
    UsePrivateTemp();
    const std::size_t packet = static_cast<std::size_t>(state.range(0));
    const std::size_t piece = static_cast<std::size_t>(state.range(1));
    const std::vector<unsigned char> data = MakeData(kPageBytes);
    std::vector<unsigned char> buf(piece);
    for (auto _ : state) {
        CDataPoolFile pool;
        pool.SetDataSize(kPageBytes);
        pool.SetScanSource(1);
        pool.StartJob();
        // The lambda uses pool and data by reference, so the join below has to come before either
        // goes out of scope.
        std::thread writer([&] {
            for (std::size_t p = 0; p < kPages; ++p) {
                pool.ResetPool();
                TagPageInfo info{};
                pool.SetImageInfo(&info);
                for (std::size_t off = 0; off < kPageBytes; off += packet) {
                    // The last packet of a page is cut to what remains: with 65536-byte packets,
                    // 533 full ones are followed by one of 21845 bytes.
                    const auto n = static_cast<unsigned int>(std::min(packet, kPageBytes - off));
                    unsigned int written = 0;
                    pool.Put(data.data() + off, n, &written);
                }
                pool.EndData();
            }
            pool.EndJob();
        });
        std::size_t total = 0;
        for (;;) {
            // The result steers the reader: page information is fetched and the wait repeated, the
            // end of the job leaves the loop, and both 0 and ERROR_EndOfData go on to Get.
            const int w = pool.WaitForDateLen(static_cast<unsigned int>(piece));
            if (w == lld::ERROR_IMAGE_INFO) {
                TagPageInfo info{};
                pool.GetImageInfo(&info);
                continue;
            }
            if (w == lld::END_OF_JOB)
                break;
            if (w != 0 && w != lld::ERROR_EndOfData)
                continue;
            unsigned int got = 0;
            pool.Get(buf.data(), static_cast<unsigned int>(piece), &got);
            // Adding got instead of piece keeps the sum right when a page's tail is shorter than a
            // piece.
            total += got;
        }
        writer.join();
        benchmark::DoNotOptimize(total);
        if (total != kPages * kPageBytes)
            state.SkipWithError("bytes lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPages * kPageBytes));
}
// The work is spread over two threads, so the rate is taken from wall time; the main thread's CPU
// time would leave out the writer. The arguments are packet, then piece.
BENCHMARK(BM_PoolTwoThreads)
    ->Args({65536, 65536})
    ->Args({65536, 1 << 20})
    ->Args({4096, 65536})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same bytes written to one file and read back, on one thread.
void BM_PlainFileWriteRead(benchmark::State& state)
{
    UsePrivateTemp();
    const std::size_t packet = static_cast<std::size_t>(state.range(0));
    const std::vector<unsigned char> data = MakeData(kPageBytes);
    std::vector<unsigned char> buf(packet);
    const std::string name = vx::paths::UserTempDir() + "/plain.dat";
    for (auto _ : state) {
        std::FILE* f = std::fopen(name.c_str(), "wb+");
        for (std::size_t p = 0; p < kPages; ++p)
            for (std::size_t off = 0; off < kPageBytes; off += packet)
                std::fwrite(data.data() + off, 1, std::min(packet, kPageBytes - off), f);
        // C requires a flush or a repositioning between writing and reading on one stream.
        std::fflush(f);
        std::rewind(f);
        std::size_t total = 0, n = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
            total += n;
        std::fclose(f);
        std::remove(name.c_str());
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPages * kPageBytes));
}
BENCHMARK(BM_PlainFileWriteRead)
    ->Arg(65536)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
