// The A3 engine's wall time for a 20-page (10 sheets, duplex) 600 dpi colour
// A4 feeder job from the simulated scanner, the transfer throttled to about
// 35 MB/s (USB 2.0 bulk), against the pure transfer: a bare client that
// speaks the same protocol over the same throttled stream and drops the
// packets. Both runs pay the simulator's page generation, so the difference
// is what the engine adds (spooling, decoding, fitting, the host's reads).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/core/a3wire.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "tests/scansim/scansim.h"

#include "bench/scanjob.h"

namespace {

// Times one simulated duplex scan job twice, first through the engine's lld calls and then through
// a hand-written client that reads each packet and discards it. Both open a ThrottledStream to the
// same simulator, so pacing and page generation cost them alike and the ratio of the two times
// isolates the engine's own work. The feeder must be refilled before each run, because a job
// empties it. A run counts only if both sides deliver 20 pages, two for each of the 10 sheets.
constexpr double kBytesPerSecond = 35e6;
constexpr int kSheets = 10;
constexpr unsigned kWidth = 4960, kHeight = 7016; // A4 at 600 dpi

using benchscan::NoWaitClock;

// A TCP stream whose reads never run faster than kBytesPerSecond.
class ThrottledStream : public ITStream
{
public:
    explicit ThrottledStream(const std::string& port) { m_net.SetPortOverride(port); }
    unsigned int Open(tagDevice* d) override
    {
        m_start = std::chrono::steady_clock::now();
        return m_net.Open(d);
    }
    unsigned int Close() override { return m_net.Close(); }
    unsigned int Read(void* b, unsigned int n, unsigned int* c) override
    {
        return m_net.Read(b, n, c);
    }
    unsigned int Write(const void* b, unsigned int n, unsigned int* c) override
    {
        return m_net.Write(b, n, c);
    }
    unsigned int Read(void* b, unsigned int n) override
    {
        const unsigned int r = m_net.Read(b, n);
        // The count grows by the size asked for, and the deadline comes from the running total
        // since Open, not from this read alone. At 35e6 bytes a second a 1 MiB read adds about 30
        // ms. Time the caller spends between reads uses up the same budget, so once the caller is
        // behind the deadline sleep_until returns at once, as on a real bus that went on filling
        // buffers.
        m_bytes += n;
        const auto due = m_start + std::chrono::duration<double>(m_bytes / kBytesPerSecond);
        std::this_thread::sleep_until(due);
        return r;
    }
    unsigned int Write(const void* b, unsigned int n) override { return m_net.Write(b, n); }
    unsigned int SetMFPTimeOut(int s) override { return m_net.SetMFPTimeOut(s); }
    double bytes() const { return m_bytes; }

private:
    CNetworkStream m_net;
    std::chrono::steady_clock::time_point m_start;
    double m_bytes = 0;
};

scansim::Config DeviceConfig()
{
    scansim::Config cfg;
    cfg.feederSheets = kSheets;
    cfg.jpegBytesPerPacket = 256 * 1024;
    return cfg;
}

tagDevice Device(const scansim::Server& s)
{
    // Zeroed first, so fields not set here are 0. The port is not part of this record; the stream
    // gets it through its port override.
    tagDevice d{};
    std::snprintf(d.address, sizeof d.address, "%s", s.Address().c_str());
    d.connType = LLD_CONN_NET;
    d.platformType = 11;
    return d;
}

// The job through the lld functions; returns the page count.
int EngineJob(scansim::Server& server, const LldOpenRecord& record)
{
    tagDevice d = Device(server);
    IScanner* h = nullptr;
    if (lld_open_device_with(&d, record, &h) != 0)
        return -1;
    tagScanParameter p{};
    p.scanSrc = SCANSRC_ADF_DUPLEX;
    p.colorMode = LLD_COLOR_RGB;
    p.resX = p.resY = 600;
    p.Width = kWidth;
    p.Height = kHeight;
    p.ImageScaleRate = 100;
    int pages = 0;
    if (lld_set_scan_param(h, &p) == 0 && lld_start_scan(h) == 0)
        pages = benchscan::ReadScanJob(h, 4 << 20);
    lld_close_device(h);
    return pages;
}

// Sends a 12-byte header and its block in one write, then waits for a 12-byte reply, whose message
// field must be 0 for success. Nothing beyond those 12 bytes is read, so it suits only requests
// answered by a bare header; further bytes would be taken for the start of the next reply.
bool Command(ThrottledStream& s, std::uint16_t msg, const unsigned char* block, std::uint32_t len)
{
    std::vector<unsigned char> out(12 + len);
    a3wire::EncodeHeader({a3wire::kCookie, 0, msg, len}, out.data());
    if (len > 0)
        std::memcpy(out.data() + 12, block, len);
    unsigned char reply[12];
    return s.Write(out.data(), static_cast<unsigned>(out.size())) == 0 && s.Read(reply, 12) == 0 &&
           a3wire::DecodeHeader(reply).message == 0;
}

// The same job's packets read and dropped.
int TransferJob(scansim::Server& server, const std::string& port)
{
    tagDevice d = Device(server);
    ThrottledStream s(port);
    if (s.Open(&d) != 0)
        return -1;
    const auto block = scansim::JobSettings::Encode(14, 0, 0, kWidth, kHeight, 24, 4, 6);
    int pages = 0;
    // The && chain keeps the requests in order and stops at the first refusal, in which case no
    // data is requested and the page count stays 0.
    if (Command(s, 0, nullptr, 0) && Command(s, 8, nullptr, 0) &&
        Command(s, 7, block.data(), 128) && Command(s, 2, nullptr, 0)) {
        unsigned char req[12];
        // Message 5 is written directly rather than through Command, because what follows it is a
        // run of data packets with 32-byte headers, not a 12-byte reply.
        a3wire::EncodeHeader({a3wire::kCookie, 0, 5, 0}, req);
        s.Write(req, 12);
        std::vector<unsigned char> data(1 << 20);
        for (;;) {
            unsigned char head[32];
            if (s.Read(head, 32) != 0)
                break;
            const a3wire::SCAN_DATA_HEADER_A3 h = a3wire::DecodeDataHeader(head);
            std::uint32_t bytes = 0;
            // The length is checked against a 512 MiB limit before the buffer grows, so a corrupt
            // header ends the loop instead of causing a huge allocation.
            if (a3wire::CheckDataLength(h, 512u << 20, &bytes) != 0)
                break;
            if (data.size() < bytes)
                data.resize(bytes);
            // The payload is drained before the status is looked at. Leaving it in the stream
            // would make the next 32-byte read start in the middle of image data.
            if (bytes > 0 && s.Read(data.data(), bytes) != 0)
                break;
            // Status 17 adds a page and the loop goes on; 18 and 13 end the job.
            if (h.status == 17)
                ++pages;
            if (h.status == 18 || h.status == 13)
                break;
        }
        Command(s, 4, nullptr, 0);
        Command(s, 1, nullptr, 0);
    }
    s.Close();
    return pages;
}

void BM_A3DuplexJob600(benchmark::State& state)
{
    NoWaitClock clock;
    LldOpenRecord record;
    // The record keeps a pointer to the clock, so the clock is declared first and outlives it.
    record.deps.clock = &clock;
    if (std::getenv("A3_BENCH_LOG") != nullptr)
        record.deps.log = [](vx::LogLevel, std::string_view l) {
            std::fwrite(l.data(), 1, l.size(), stderr);
        };
    scansim::Server server(DeviceConfig());
    if (!server.Start()) {
        state.SkipWithError("no simulator");
        return;
    }
    const std::string port = std::to_string(server.Port());
    // The port is captured by value, since the factory is called later, from inside the engine's
    // open.
    record.deps.makeStream = [port](const tagDevice&) {
        return static_cast<ITStream*>(new ThrottledStream(port));
    };
    double engine = 0, transfer = 0;
    int pages = 0;
    for (auto _ : state) {
        // Each run on a full feeder (a job empties it); the engine first, so
        // the transfer run gets no advantage from a warm simulator.
        server.device().SetConfig(DeviceConfig());
        const auto t0 = std::chrono::steady_clock::now();
        pages = EngineJob(server, record);
        const auto t1 = std::chrono::steady_clock::now();
        server.device().SetConfig(DeviceConfig());
        const auto t2 = std::chrono::steady_clock::now();
        const int a = TransferJob(server, port);
        const auto t3 = std::chrono::steady_clock::now();
        // The benchmark's own time covers both jobs and the refills, so the two shares are summed
        // separately. An engine time of 12 s against a transfer of 10 s gives an overhead_pct of
        // 20.
        engine += std::chrono::duration<double>(t1 - t0).count();
        transfer += std::chrono::duration<double>(t3 - t2).count();
        if (a != 2 * kSheets || pages != 2 * kSheets)
            state.SkipWithError(("pages missing: transfer " + std::to_string(a) + ", engine " +
                                 std::to_string(pages))
                                    .c_str());
    }
    state.counters["pages"] = pages;
    state.counters["transfer_s"] = transfer / static_cast<double>(state.iterations());
    state.counters["engine_s"] = engine / static_cast<double>(state.iterations());
    state.counters["overhead_pct"] = transfer > 0 ? (engine / transfer - 1) * 100 : 0;
}
// Wall time is what matters here, as much of the job is spent asleep in the throttle and would not
// show as CPU time.
BENCHMARK(BM_A3DuplexJob600)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
