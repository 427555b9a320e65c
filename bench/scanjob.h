// Pieces the scan benchmarks share (header-only): a clock on which the
// engine's waits pass at once, and a reader of one started scan job through
// the lld functions to its end: every buffer the engine hands out is taken,
// waits (no data yet, image information not ready) are polled again. The
// number of pages ended, counted up to the job's end or the first error.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mac_Scanner/swlld/scanlld.h"
#include "platform/base/clock.h"

namespace benchscan {

// The engine's relock pause and other waits pass at once (the engine's
// threads all read it).
class NoWaitClock : public vx::Clock
{
public:
    std::uint64_t NowMs() override { return m_ms += 100000; }
    void SleepMs(std::uint32_t) override {}
    std::atomic<std::uint64_t> m_ms{1000000000};
};

inline int ReadScanJob(IScanner* h, std::size_t bufferBytes)
{
    std::vector<unsigned char> buf(bufferBytes);
    int pages = 0;
    for (;;) {
        unsigned int n = 0;
        char pe = 0, je = 0;
        const unsigned char rc =
            lld_read_scan(h, buf.data(), static_cast<int>(buf.size()), &n, &pe, &je);
        if (rc == lld::NOT_READY || rc == lld::ERROR_IMAGE_INFO)
            continue;
        if (rc != 0)
            break;
        benchmark::DoNotOptimize(buf.data());
        pages += pe ? 1 : 0;
        if (je)
            break;
    }
    return pages;
}

} // namespace benchscan
