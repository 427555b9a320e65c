// The A3 engine against the simulated scanner, always through the lld
// functions: pages and pixels, feeder, duplex, manual duplex, JPEG and raw
// data, cancel, device conditions and transport faults, the relock rule on a
// fake clock, and the scan parameters. Built twice: against the full build
// of the scanner library and against the second build (a3engine_lite_test),
// where the image-scale mode and the document steps are absent and the tests
// of those say what the second build does instead.
#include "mac_Scanner/swlld/a3/tscanner_a3.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "platform/paths/paths.h"
#include "tests/scansim/scansim.h"

namespace {

using a3enginetest::FakeClock;
using a3enginetest::FilesIn;
using a3enginetest::Page;
using a3enginetest::Param;
using a3enginetest::TestStream;

FakeClock g_clock{1'000'000'000ull};
std::string g_tmp; // the private temporary folder of this test program
// Engines come from the library's own registry, opened with the fake clock.
const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new a3enginetest::Environment("a3engine_test", &g_tmp));

struct ScanResult
{
    unsigned char open = 0, set = 0, start = 0, last = 0;
    std::vector<Page> pages;
    bool jobEnd = false;
};

class A3Engine : public ::testing::Test
{
protected:
    void StartDevice(const scansim::Config& cfg)
    {
        m_server = std::make_unique<scansim::Server>(cfg);
        ASSERT_TRUE(m_server->Start());
        const std::string port = std::to_string(m_server->Port());
        m_makeStream = [this, port](const tagDevice&) {
            auto* s = new TestStream(port, m_capMs);
            s->onRead = m_onRead;
            s->onWrite = m_onWrite;
            return static_cast<ITStream*>(s);
        };
    }
    void TearDown() override
    {
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        m_handle = nullptr;
        m_server.reset();
        m_makeStream = {};
        g_clock.m_onSleep = nullptr;
        EXPECT_TRUE(FilesIn(g_tmp).empty())
            << "left behind: " << (FilesIn(g_tmp).empty() ? "" : FilesIn(g_tmp)[0]);
    }
    unsigned char Open()
    {
        tagDevice d = a3enginetest::NetRecord(m_server->Address());
        return a3enginetest::OpenDevice(&d, &m_handle, &g_clock, m_makeStream, m_deps);
    }
    CTScanner_A3* Engine() { return dynamic_cast<CTScanner_A3*>(m_handle); }

    // Open, set, start and read the whole job; `onPage` runs after each page
    // record (a test may cancel there).
    ScanResult Run(tagScanParameter p, const std::function<void(int)>& onPage = {})
    {
        ScanResult r;
        r.open = Open();
        if (r.open != 0)
            return r;
        r.set = lld_set_scan_param(m_handle, &p);
        if (r.set != 0)
            return r;
        r.start = lld_start_scan(m_handle);
        if (r.start != 0)
            return r;
        std::vector<unsigned char> buf(256 * 1024);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            unsigned int n = 0;
            char pageEnd = 0, jobEnd = 0;
            const unsigned char rc = lld_read_scan(
                m_handle, buf.data(), static_cast<int>(buf.size()), &n, &pageEnd, &jobEnd);
            if (rc == lld::NOT_READY)
                continue;
            if (rc == lld::ERROR_IMAGE_INFO) {
                Page pg;
                std::memcpy(&pg.info, buf.data(), sizeof pg.info);
                r.pages.push_back(pg);
                if (onPage)
                    onPage(static_cast<int>(r.pages.size()));
                continue;
            }
            if (rc != 0) {
                r.last = rc;
                break;
            }
            if (!r.pages.empty())
                r.pages.back().data.insert(r.pages.back().data.end(), buf.begin(), buf.begin() + n);
            if (jobEnd) {
                r.jobEnd = true;
                break;
            }
        }
        return r;
    }

    std::unique_ptr<scansim::Server> m_server;
    StreamMaker m_makeStream;
    EngineDeps m_deps; // what else the engines get (piece size, network settings)
    IScanner* m_handle = nullptr;
    unsigned int m_capMs = 10000;
    std::function<void(unsigned char*, unsigned int)> m_onRead, m_onWrite;
};

// Every pixel of a raw page is the simulator's.
void ExpectExactPage(const Page& pg, int pageNumber, unsigned w, unsigned h, int bpp)
{
    ASSERT_EQ(pg.info.w, w);
    ASSERT_EQ(pg.info.h, h);
    ASSERT_EQ(pg.info.bpp, bpp);
    const std::vector<std::uint8_t> want =
        scansim::MakePage(pageNumber, static_cast<int>(w), static_cast<int>(h), bpp);
    ASSERT_EQ(pg.data.size(), want.size());
    std::size_t bad = 0, first = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (pg.data[i] != want[i] && bad++ == 0)
            first = i;
    EXPECT_EQ(bad, 0u) << "first difference at byte " << first << " (line "
                       << first / pg.info.lineBytes << ")";
}

double MeanAbsDiff(const std::vector<unsigned char>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / static_cast<double>(a.size());
}

// ---------------------------------------------------------------- pages

TEST_F(A3Engine, FlatbedRawGrayPageIsWhatTheDeviceSent)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true));
    ASSERT_EQ(r.open, 0);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.isAutoSrcADF, 1);
    ExpectExactPage(r.pages[0], 1, 200, 150, 8);
    const auto m = m_server->device().Messages();
    // lock, reset, settings, start, request, end job, unlock: in that order.
    const std::vector<std::uint16_t> want = {0, 8, 7, 2, 5, 4, 1};
    EXPECT_EQ(m, want);
    const scansim::JobSettings s = m_server->device().Settings();
    EXPECT_EQ(s.dataType, 0u);
    EXPECT_EQ(s.compressMode, 0);
    EXPECT_EQ(s.bitsPerPixel, 8);
    EXPECT_EQ(s.resolutionIndex, 3);
    EXPECT_EQ(s.source, 1);
    EXPECT_EQ(s.right - s.left, 200);
    EXPECT_EQ(s.bottom - s.top, 150);
}

TEST_F(A3Engine, FlatbedColourJpegDecodesToTheDevicePage)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_RGB, 300, 240, 160, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.bpp, 24);
    EXPECT_EQ(r.pages[0].info.lineBytes, 240u * 3);
    EXPECT_LT(MeanAbsDiff(r.pages[0].data, scansim::MakePage(1, 240, 160, 24)), 4.0);
}

TEST_F(A3Engine, FeederRawPagesKeepTheirLastChunk)
{
    // 1164 lines in packets of 64: the last packet holds 12 lines. The pool
    // must have room for the chunk records, or those lines come back white.
    scansim::Config cfg;
    cfg.feederSheets = 3;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 200, 828, 1164, true));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.pages[i].info.isAutoSrcADF, 2);
        ExpectExactPage(r.pages[i], i + 1, 828, 1164, 8);
    }
}

TEST_F(A3Engine, DuplexFeederGivesFrontAndBackOfEverySheet)
{
    scansim::Config cfg;
    cfg.feederSheets = 2;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF_DUPLEX, LLD_COLOR_GRAY, 200, 828, 1164, true));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 4u);
    EXPECT_EQ(m_server->device().Settings().source, 6);
    for (int i = 0; i < 4; ++i)
        ExpectExactPage(r.pages[i], i + 1, 828, 1164, 8);
}

unsigned int CountCalls(void* user, EscanNotification kind, unsigned int, void*)
{
    auto* calls = static_cast<std::vector<int>*>(user);
    calls->push_back(kind);
    return 0;
}

TEST_F(A3Engine, ManualDuplexNotifiesTheTurnAndMarksBackSides)
{
    scansim::Config cfg;
    cfg.feederSheets = 2;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    std::vector<int> calls;
    ASSERT_EQ(lld_set_callback_fun(m_handle, &CountCalls, &calls), 0);
    IScanner* h = m_handle;
    m_handle = nullptr;
    // Run() opens its own handle: hand this one over.
    tagScanParameter p = Param(SCANSRC_ADF_MANUAL_DUPLEX, LLD_COLOR_GRAY, 200, 828, 1164, true);
    ASSERT_EQ(lld_set_scan_param(h, &p), 0);
    ASSERT_EQ(lld_start_scan(h), 0);
    std::vector<Page> pages;
    std::vector<unsigned char> buf(1 << 20);
    bool end = false;
    for (int guard = 0; guard < 100000 && !end; ++guard) {
        unsigned int n = 0;
        char pe = 0, je = 0;
        const unsigned char rc =
            lld_read_scan(h, buf.data(), static_cast<int>(buf.size()), &n, &pe, &je);
        if (rc == lld::NOT_READY)
            continue;
        if (rc == lld::ERROR_IMAGE_INFO) {
            pages.emplace_back();
            std::memcpy(&pages.back().info, buf.data(), sizeof(TagPageInfo));
            continue;
        }
        ASSERT_EQ(rc, 0);
        pages.back().data.insert(pages.back().data.end(), buf.begin(), buf.begin() + n);
        end = je != 0;
    }
    lld_close_device(h);
    ASSERT_TRUE(end);
    ASSERT_EQ(pages.size(), 4u);
    EXPECT_EQ(m_server->device().Settings().source, 3);
    EXPECT_EQ(calls, (std::vector<int>{MANUAL_DUPLEX_WAIT_START, MANUAL_DUPLEX_WAIT_END}));
    EXPECT_EQ(pages[0].info.isDADFBackSide, 0);
    EXPECT_EQ(pages[1].info.isDADFBackSide, 0);
    EXPECT_EQ(pages[2].info.isDADFBackSide, 1);
    EXPECT_EQ(pages[3].info.isDADFBackSide, 1);
    ExpectExactPage(pages[3], 4, 828, 1164, 8);
}

TEST_F(A3Engine, AutomaticSourceWithEmptyFeederScansTheFlatbed)
{
    scansim::Config cfg;
    cfg.feederSheets = 0;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_AUTO, LLD_COLOR_GRAY, 300, 200, 150, true));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.isAutoSrcADF, 1);
}

TEST_F(A3Engine, BlackAndWhitePageIsOneBitThresholded)
{
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_BW, 300, 200, 150, true);
    p.Threshold = 128;
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& pg = r.pages[0];
    ASSERT_EQ(pg.info.bpp, 1);
    ASSERT_EQ(pg.info.w, 200u);
    ASSERT_GE(pg.info.lineBytes, 25u);
    ASSERT_EQ(pg.data.size(), std::size_t(pg.info.lineBytes) * pg.info.h);
    // The bars of page 1 (line 6, pixels 4..11) are black: bit 0.
    const unsigned char* line = pg.data.data() + std::size_t(pg.info.lineBytes) * 6;
    for (int x = 4; x < 12; ++x)
        EXPECT_EQ((line[x / 8] >> (7 - x % 8)) & 1, 0) << x;
    // Line 100, pixel 0: gray (0 + 200) & 255 = 200, white above 128.
    EXPECT_EQ((pg.data[std::size_t(pg.info.lineBytes) * 100] >> 7) & 1, 1);
}

#if VX_SCANLIB_FULL
TEST_F(A3Engine, LowResolutionIsScannedAt300AndScaledToTheWindow)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 150, 100, 80, true));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.w, 100u);
    EXPECT_EQ(r.pages[0].info.h, 80u);
    EXPECT_EQ(r.pages[0].info.res, 150);
    const scansim::JobSettings s = m_server->device().Settings();
    EXPECT_EQ(s.resolutionIndex, 3);
    EXPECT_EQ(s.right - s.left, 200);
}
#else
// The second build has no image-scale mode: 75, 150 and 1200 dpi go to the
// device as asked, and the page is the device's own.
TEST_F(A3Engine, TheDeviceIsAskedForTheResolutionRequested)
{
    struct Case
    {
        int res, index;
    };
    // About one inch by 0.8 inch at each resolution (widths go in fours).
    for (const Case c : {Case{75, 0}, Case{150, 1}, Case{1200, 5}}) {
        const unsigned w = (unsigned(c.res) + 3) / 4 * 4, h = unsigned(c.res) * 4 / 5;
        StartDevice({});
        const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, c.res, w, h, true));
        ASSERT_TRUE(r.jobEnd) << c.res << ": " << int(r.last);
        ASSERT_EQ(r.pages.size(), 1u);
        EXPECT_EQ(r.pages[0].info.res, c.res);
        const scansim::JobSettings s = m_server->device().Settings();
        EXPECT_EQ(s.resolutionIndex, c.index) << c.res;
        EXPECT_EQ(unsigned(s.right - s.left), w) << c.res;
        ExpectExactPage(r.pages[0], 1, w, h, 8);
        lld_close_device(m_handle);
        m_handle = nullptr;
        m_server.reset();
    }
}
#endif

TEST_F(A3Engine, UndecodedJpegPagesGoToTheHostAsTheyCame)
{
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_RGB, 300, 200, 150, false);
    p.ScanDataType = 5;
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.datatype, 1);
    EXPECT_EQ(r.pages[0].data, scansim::MakeJpegPage(1, 200, 150, 24, 90));
}

// ---------------------------------------------------------------- mends

TEST_F(A3Engine, GrayJpegInAColourJobBecomesColourWithoutOverread)
{
    // The device is told 8 bits while the engine expects 24: it sends a gray
    // JPEG into a colour job.
    m_onWrite = [](unsigned char* b, unsigned int n) {
        if (n == 12 + 128 && b[6] == 7)
            b[12 + 28] = 8;
    };
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_RGB, 300, 200, 150, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    ASSERT_EQ(r.pages[0].info.bpp, 24);
    const std::vector<std::uint8_t> gray = scansim::MakePage(1, 200, 150, 8);
    std::vector<std::uint8_t> rgb(gray.size() * 3);
    for (std::size_t i = 0; i < gray.size(); ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = gray[i];
    EXPECT_LT(MeanAbsDiff(r.pages[0].data, rgb), 6.0);
}

TEST_F(A3Engine, CorruptJpegEndsTheJobWithAnError)
{
    // Garbage over the JPEG stream after its first bytes.
    m_onRead = [](unsigned char* b, unsigned int n) {
        if (n > 1000 && b[0] == 0xFF && b[1] == 0xD8)
            std::memset(b + 2, 0x5A, n - 2);
    };
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_RGB, 300, 200, 150, false));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, lld::ERROR_NoEnoughMemory);
}

// ---------------------------------------------------------------- cancel, faults

TEST_F(A3Engine, CancelDuringTransferEndsWithCancelCode)
{
    scansim::Config cfg;
    cfg.feederSheets = 5;
    cfg.packetDelayMs = 5;
    StartDevice(cfg);
    const ScanResult r =
        Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 200, 828, 1164, true), [this](int page) {
            if (page == 1)
                lld_cancel_scan(m_handle);
        });
    EXPECT_EQ(r.last, lld::ERROR_Abortscanjob);
    EXPECT_LT(r.pages.size(), 5u);
    lld_close_device(m_handle);
    m_handle = nullptr;
    const auto m = m_server->device().Messages();
    EXPECT_NE(std::find(m.begin(), m.end(), 3), m.end()) << "no cancel message";
    EXPECT_NE(std::find(m.begin(), m.end(), 4), m.end()) << "no end-job message";
    EXPECT_EQ(m.back(), 1) << "the device was not unlocked";
}

struct FaultCase
{
    const char* name;
    int source;
    scansim::Config cfg;
    unsigned char code;
};

scansim::Config With(std::function<void(scansim::Config&)> f)
{
    scansim::Config c;
    c.feederSheets = 2;
    f(c);
    return c;
}

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class A3EngineFault : public A3Engine, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P(A3EngineFault, EndsWithTheMappedCode)
{
    // A stall is noticed by the read time-out: short here, so the test is
    // quick; every other case keeps a long one so load cannot fake a stall.
    const bool stall = std::strstr(GetParam().name, "Stalled") != nullptr;
    m_capMs = stall ? 800 : 10000;
    StartDevice(GetParam().cfg);
    const ScanResult r = Run(Param(GetParam().source, LLD_COLOR_GRAY, 200, 828, 1164, true));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, GetParam().code);
    lld_close_device(m_handle);
    m_handle = nullptr;
    m_server.reset(); // a stalled device lets go now
}

INSTANTIATE_TEST_SUITE_P(
    Device, A3EngineFault,
    ::testing::Values(
        FaultCase{"NoPaper", SCANSRC_ADF, With([](auto& c) { c.feederSheets = 0; }), 6},
        FaultCase{"Jam", SCANSRC_ADF, With([](auto& c) {
                      c.condition = scansim::Condition::Jam;
                      c.jamAfterPages = 0;
                  }),
                  7},
        FaultCase{"CoverOpen", SCANSRC_ADF,
                  With([](auto& c) { c.condition = scansim::Condition::CoverOpen; }), 8},
        FaultCase{"Busy", SCANSRC_ADF,
                  With([](auto& c) { c.condition = scansim::Condition::Busy; }), 5},
        FaultCase{"AbortPacket", SCANSRC_ADF, With([](auto& c) { c.abortAfterPages = 0; }), 15},
        FaultCase{"StalledConnection", SCANSRC_ADF, With([](auto& c) {
                      c.faults.push_back(
                          {scansim::Fault::Kind::Stall, scansim::Fault::At::DataPacket, 2});
                  }),
                  1},
        FaultCase{"StalledInTheSecondPage", SCANSRC_ADF, With([](auto& c) {
                      // 19 packets a page: the device stalls instead of
                      // page 2's first packet, after page 1 is complete.
                      c.faults.push_back(
                          {scansim::Fault::Kind::Stall, scansim::Fault::At::DataPacket, 19});
                  }),
                  1},
        FaultCase{"ClosedConnection", SCANSRC_ADF, With([](auto& c) {
                      c.faults.push_back(
                          {scansim::Fault::Kind::Close, scansim::Fault::At::DataPacket, 2});
                  }),
                  2},
        FaultCase{"OversizedLength", SCANSRC_ADF, With([](auto& c) {
                      // A header announcing ~4 GiB: refused before any buffer is sized.
                      c.faults.push_back({scansim::Fault::Kind::OversizedLength,
                                          scansim::Fault::At::DataPacket, 1});
                  }),
                  2},
        FaultCase{"ShortPacket", SCANSRC_ADF, With([](auto& c) {
                      c.faults.push_back(
                          {scansim::Fault::Kind::ShortPacket, scansim::Fault::At::DataPacket, 1});
                  }),
                  2}),
    [](const auto& info) { return std::string(info.param.name); });

// A data header announcing 64 MiB for a 30,000-byte page is a device fault:
// refused before the read buffer grows to it.
TEST_F(A3Engine, APacketLongerThanTheJobCanHoldIsRefusedBeforeAnyBuffer)
{
    scansim::Config cfg;
    cfg.faults.push_back(
        {scansim::Fault::Kind::OversizedLength, scansim::Fault::At::DataPacket, 0, 64u << 20});
    StartDevice(cfg);
    m_capMs = 2000;
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_NE(r.last, 0);
    ASSERT_NE(Engine(), nullptr);
    EXPECT_LT(Engine()->ReadBufferBytes(), std::size_t(16) << 20);
}

// A job that ends inside a page (ScanEnd before the page's ImageEnd) reports
// that page as an error; it is not delivered padded with white. The page
// before it was whole and is delivered.
TEST_F(A3Engine, ScanEndInsideAPageIsAnErrorNotAPaddedPage)
{
    scansim::Config cfg;
    cfg.feederSheets = 3;
    cfg.scanEndInSide = 1;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 200, 828, 1164, true));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, lld::ERROR_JobEndedByDevice);
    ASSERT_GE(r.pages.size(), 1u);
    ExpectExactPage(r.pages[0], 1, 828, 1164, 8);
    for (std::size_t i = 1; i < r.pages.size(); ++i)
        EXPECT_LT(r.pages[i].data.size(), std::size_t(828) * 1164) << "page " << i + 1;
}

// A job the device ends before its first page (ScanEnd at once, or after
// NotReady packets) ends with an error code at once: the page side does not
// wait for a page that will not come, and the host does not count a job
// without pages as a success.
struct NoPageCase
{
    const char* name;
    int source;
    unsigned int notReady;
    unsigned char code;
};

class A3EngineNoPage : public A3Engine, public ::testing::WithParamInterface<NoPageCase>
{};

TEST_P(A3EngineNoPage, JobEndedBeforeItsFirstPageFailsAtOnce)
{
    scansim::Config cfg;
    cfg.endBeforeFirstPage = true;
    cfg.notReadyPackets = GetParam().notReady;
    cfg.feederSheets = GetParam().source == SCANSRC_FLATBED ? 0 : 1;
    StartDevice(cfg);
    const auto begun = std::chrono::steady_clock::now();
    const ScanResult r = Run(Param(GetParam().source, LLD_COLOR_GRAY, 300, 240, 160, false));
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_TRUE(r.pages.empty());
    EXPECT_EQ(r.last, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, A3EngineNoPage,
    ::testing::Values(NoPageCase{"FlatbedScanEnd", SCANSRC_FLATBED, 0, lld::ERROR_JobEndedByDevice},
                      NoPageCase{"FlatbedNotReadyThenScanEnd", SCANSRC_FLATBED, 3,
                                 lld::ERROR_JobEndedByDevice},
                      NoPageCase{"FeederScanEnd", SCANSRC_ADF, 0, lld::ERROR_MisPick}),
    [](const auto& info) { return std::string(info.param.name); });

// A JPEG stream cut short (no end marker) is an error for its page, not a
// page the decoder filled out in gray.
TEST_F(A3Engine, ATruncatedJpegPageIsAnError)
{
    scansim::Config cfg;
    cfg.cutJpegSide = 0;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 240, 160, false));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, lld::ERROR_DeviceIO);
    for (const Page& pg : r.pages)
        EXPECT_LT(pg.data.size(), std::size_t(240) * 160);
}

// A feeder job of three sheets jams at sheet 2, after sheet 1 was sent whole
// (its ImageEnd received): sheet 1 reaches the host and the job ends with the
// jam, in either order of events: the engine learns of the jam before the
// page side has even begun sheet 1, or only after the host has read it.
class A3EngineJamOrder : public A3Engine, public ::testing::WithParamInterface<bool>
{};

TEST_P(A3EngineJamOrder, APageReceivedWholeIsDeliveredDespiteALaterError)
{
    const bool jamFirst = GetParam();
    std::atomic<bool> pageRead{false};
    scansim::Config cfg;
    cfg.feederSheets = 3;
    cfg.condition = scansim::Condition::Jam;
    cfg.jamAfterPages = 1;
    if (!jamFirst)
        cfg.beforeJam = [&pageRead] {
            for (int i = 0; i < 20000 && !pageRead.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 200, 828, 1164, true);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    if (jamFirst) {
        // Nothing is read until the engine knows of the jam.
        for (int i = 0; i < 20000 && Engine()->LastError() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(Engine()->LastError(), lld::ERROR_PaperJam);
    }
    std::vector<Page> pages;
    std::vector<unsigned char> buf(256 * 1024);
    unsigned char last = 0;
    for (int guard = 0; guard < 200000; ++guard) {
        unsigned int n = 0;
        char pageEnd = 0, jobEnd = 0;
        const unsigned char rc = lld_read_scan(m_handle, buf.data(), static_cast<int>(buf.size()),
                                               &n, &pageEnd, &jobEnd);
        if (rc == lld::NOT_READY)
            continue;
        if (rc == lld::ERROR_IMAGE_INFO) {
            pages.emplace_back();
            std::memcpy(&pages.back().info, buf.data(), sizeof(TagPageInfo));
            continue;
        }
        if (rc != 0) {
            last = rc;
            break;
        }
        if (!pages.empty())
            pages.back().data.insert(pages.back().data.end(), buf.begin(), buf.begin() + n);
        // Sheet 1 is being read by the host: the page side has delivered it
        // (its last bytes and its end are only told once the engine knows
        // what follows).
        if (!pages.empty() && pages[0].data.size() >= std::size_t(828) * 1164 / 2)
            pageRead = true;
        if (jobEnd)
            break;
    }
    pageRead = true;
    EXPECT_EQ(last, lld::ERROR_PaperJam);
    ASSERT_EQ(pages.size(), 1u);
    ExpectExactPage(pages[0], 1, 828, 1164, 8);
}

INSTANTIATE_TEST_SUITE_P(Orders, A3EngineJamOrder, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "JamKnownFirst" : "PageReadFirst");
                         });

// ---------------------------------------------------------------- relock rule

TEST_F(A3Engine, LockWaitsOutEightSecondsAfterTheLastUnlock)
{
    StartDevice({});
    SetA3LastUnlockTick(g_clock.NowSeconds() - 3);
    const std::uint64_t before = g_clock.m_slept.load();
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true));
    ASSERT_TRUE(r.jobEnd);
    EXPECT_EQ(g_clock.m_slept.load() - before, 5000u);
    // Long after the last unlock: no wait at all.
    lld_close_device(m_handle);
    m_handle = nullptr;
    SetA3LastUnlockTick(g_clock.NowSeconds() - 60);
    const std::uint64_t again = g_clock.m_slept.load();
    const ScanResult r2 = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true));
    ASSERT_TRUE(r2.jobEnd);
    EXPECT_EQ(g_clock.m_slept.load() - again, 0u);
}

TEST_F(A3Engine, CancelDuringTheRelockWaitSendsNoLock)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    SetA3LastUnlockTick(g_clock.NowSeconds());
    IScanner* h = m_handle;
    g_clock.m_onSleep = [h] { h->CancelScan(); };
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true);
    ASSERT_EQ(lld_set_scan_param(h, &p), 0);
    ASSERT_EQ(lld_start_scan(h), 0);
    std::vector<unsigned char> buf(4096);
    unsigned char rc = lld::NOT_READY;
    for (int i = 0; i < 1000 && rc == lld::NOT_READY; ++i) {
        unsigned int n;
        char pe, je;
        rc = lld_read_scan(h, buf.data(), 4096, &n, &pe, &je);
    }
    lld_close_device(h);
    m_handle = nullptr;
    g_clock.m_onSleep = nullptr;
    EXPECT_EQ(rc, lld::ERROR_Abortscanjob);
    const auto m = m_server->device().Messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 0), 0) << "a lock was sent";
}

// ---------------------------------------------------------------- parameters

TEST_F(A3Engine, ParameterRules)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    CTScanner_A3* e = Engine();
    ASSERT_NE(e, nullptr);

    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 10, 10, true);
    EXPECT_EQ(lld_set_scan_param(m_handle, &p), lld::ERROR_ParameterInvalid);
    EXPECT_EQ(e->LastError(), 4u);

    p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 150, 300, 300, true);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
#if VX_SCANLIB_FULL
    EXPECT_EQ(e->ResMFP(), 300);
    EXPECT_TRUE(e->ImageScale());
    EXPECT_EQ(e->Settings().right - e->Settings().left, 600);
#else
    EXPECT_EQ(e->ResMFP(), 150);
    EXPECT_FALSE(e->ImageScale());
    EXPECT_EQ(e->Settings().right - e->Settings().left, 300);
#endif

    p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 0, 0, true);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    EXPECT_EQ(e->OutWidth(), 3510u);
    EXPECT_EQ(e->OutLength(), 5100u);

    p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 300, 10, 3000, true);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    EXPECT_EQ(e->InWidth(), 1240u);

    p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 200, false);
    p.ScanDataType = 1;
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    EXPECT_EQ(e->Settings().DataType, 0u);
    EXPECT_EQ(e->Settings().CompressMode, 0);
    p.ScanDataType = 5;
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    EXPECT_EQ(p.ScanDataType, 0);
    tagScanParameter copy{};
    ASSERT_EQ(lld_get_scan_param(m_handle, &copy), 0);
    EXPECT_EQ(copy.ScanDataType, 5);
    EXPECT_EQ(e->Settings().DataType, 14u);

    // A window at (0, 0) gets its paper code; one with a left edge gets 18.
    p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 200, false);
    p.startX = 30;
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    EXPECT_EQ(e->Settings().MediaType, 18);
}

// ---------------------------------------------------------------- services, feeder

TEST_F(A3Engine, DeviceServicesRoundTrip)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    unsigned char serial[5] = {'A', 'B', 'C', 'D', 'E'};
    ASSERT_EQ(lld_set_serial_number(m_handle, serial, 5), 0);
    unsigned char back[16] = {};
    ASSERT_EQ(lld_get_serial_number(m_handle, back, 16), 0);
    EXPECT_EQ(std::memcmp(back, serial, 5), 0);
    EXPECT_EQ(lld_set_sleep_mode(m_handle, 241, 0, 0), lld::ERROR_ParameterInvalid);
    EXPECT_EQ(lld_set_sleep_mode(m_handle, 120, 1, 0), lld::ERROR_ParameterInvalid); // 60 < 120
    ASSERT_EQ(lld_set_sleep_mode(m_handle, 30, 2, 4), 0);
    unsigned short a = 0, b = 0, c = 0;
    ASSERT_EQ(lld_get_sleep_mode(m_handle, &a, &b, &c), 0);
    EXPECT_EQ(a, 30);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 4);
    tagDeviceTime bad{};
    bad.year = 2023;
    bad.month = 2;
    bad.day = 29;
    EXPECT_EQ(lld_set_device_time(m_handle, &bad), lld::ERROR_ParameterInvalid);
    unsigned int version = 0;
    ASSERT_EQ(lld_check_version(m_handle, &version), 0);
    EXPECT_EQ(version, 0x01020304u);
    EXPECT_EQ(lld_set_vid_pid(m_handle, 0, 1), lld::ERROR_ParameterInvalid);
    tagPanelScanButtonInfo info{};
    EXPECT_EQ(lld_read_usb_interrupt(m_handle, &info), lld::ERROR_Unsupported);
}

// The fixed-size fields: at most the field is sent, at most the caller's
// length is copied back, and the rest of the caller's buffer is left alone.
TEST_F(A3Engine, DeviceFieldsKeepToTheFieldAndTheCallersLength)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    unsigned char name[20];
    for (int i = 0; i < 20; ++i)
        name[i] = static_cast<unsigned char>('a' + i);
    ASSERT_EQ(lld_set_oem_name(m_handle, name, 20), 0); // the device keeps 16
    unsigned char back[20];
    std::memset(back, 0xEE, sizeof back);
    ASSERT_EQ(lld_get_oem_name(m_handle, back, 20), 0);
    EXPECT_EQ(std::memcmp(back, name, 16), 0);
    EXPECT_EQ(back[16], 0xEE);
    std::memset(back, 0xEE, sizeof back);
    ASSERT_EQ(lld_get_oem_name(m_handle, back, 3), 0);
    EXPECT_EQ(std::memcmp(back, name, 3), 0);
    EXPECT_EQ(back[3], 0xEE);
    EXPECT_EQ(lld_set_oem_name(m_handle, name, 0), lld::ERROR_ParameterInvalid);
    EXPECT_EQ(lld_get_oem_name(m_handle, back, 0), lld::ERROR_ParameterInvalid);

    unsigned char fw[12];
    std::memset(fw, 0xEE, sizeof fw);
    ASSERT_EQ(lld_get_fw_version(m_handle, fw, 12), 0);
    EXPECT_EQ(std::memcmp(fw, "SIM1.0.0", 8), 0);
    EXPECT_EQ(fw[8], 0xEE);
    std::memset(fw, 0xEE, sizeof fw);
    ASSERT_EQ(lld_get_fw_version(m_handle, fw, 4), 0);
    EXPECT_EQ(std::memcmp(fw, "SIM1", 4), 0);
    EXPECT_EQ(fw[4], 0xEE);

    ASSERT_EQ(lld_set_language(m_handle, 0x00070003u), 0);
    unsigned int language = 0;
    ASSERT_EQ(lld_get_language(m_handle, &language), 0);
    EXPECT_EQ(language, 0x00070003u);
}

TEST_F(A3Engine, FeederStatusBeforeAJob)
{
    scansim::Config cfg;
    cfg.feederSheets = 0;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    unsigned char status = 9;
    ASSERT_EQ(lld_get_adf_status(m_handle, &status), 0);
    EXPECT_EQ(status, 1); // empty
    lld_close_device(m_handle);
    m_handle = nullptr;
    cfg.feederSheets = 3;
    m_server->device().SetConfig(cfg);
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(lld_get_adf_status(m_handle, &status), 0);
    EXPECT_EQ(status, 0); // paper
}

TEST_F(A3Engine, StaleInUseMarkerDelaysOpenByTwoSeconds)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    const std::string marker = Engine()->InUseMarkerPath();
    lld_close_device(m_handle);
    m_handle = nullptr;
    // Left by a process that ended in a scan.
    std::FILE* f = std::fopen(marker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    const std::uint64_t before = g_clock.m_slept.load();
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(g_clock.m_slept.load() - before, 2000u);
}

// Two hosts scanning the same device in turn: the second open replaces the
// first one's marker (after the stale-marker pause); the first one's close
// must then leave the second one's marker alone.
TEST_F(A3Engine, AnEngineRemovesOnlyTheInUseMarkerItMade)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    IScanner* first = m_handle;
    m_handle = nullptr;
    const std::string marker = dynamic_cast<CTScanner_A3*>(first)->InUseMarkerPath();
    ASSERT_EQ(Open(), 0); // the second engine
    ASSERT_EQ(Engine()->InUseMarkerPath(), marker);
    ASSERT_EQ(lld_close_device(first), 0);
    struct stat st
    {};
    EXPECT_EQ(::stat(marker.c_str(), &st), 0) << "the second engine's marker was removed";
    lld_close_device(m_handle);
    m_handle = nullptr;
    EXPECT_NE(::stat(marker.c_str(), &st), 0);

    // A marker another process put in place of ours stays too.
    ASSERT_EQ(Open(), 0);
    ASSERT_EQ(::unlink(marker.c_str()), 0);
    std::FILE* f = std::fopen(marker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    lld_close_device(m_handle);
    m_handle = nullptr;
    EXPECT_EQ(::stat(marker.c_str(), &st), 0);
    ::unlink(marker.c_str());
}

TEST_F(A3Engine, InUseMarkerLivesWhileTheDeviceIsOpen)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    const std::string marker = Engine()->InUseMarkerPath();
    struct stat st
    {};
    EXPECT_EQ(::stat(marker.c_str(), &st), 0) << marker;
    EXPECT_EQ(marker.rfind(g_tmp, 0), 0u) << marker;
    lld_close_device(m_handle);
    m_handle = nullptr;
    EXPECT_NE(::stat(marker.c_str(), &st), 0);
}

} // namespace

namespace {

// ---------------------------------------------------------------- packets and reads

TEST_F(A3Engine, NotReadyPacketsAndAnEmptyImageEndStillGiveTheWholePage)
{
    scansim::Config cfg;
    cfg.emptyImageEnd = true;
    cfg.notReadyPackets = 2;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    ExpectExactPage(r.pages[0], 1, 200, 150, 8);
}

TEST_F(A3Engine, ReadTooSmallForThePageRecordGives14AndSecondStartDoesNothing)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    EXPECT_EQ(lld_start_scan(m_handle), 0);
    unsigned char buf[100];
    unsigned char rc = lld::NOT_READY;
    for (int i = 0; i < 1000 && rc == lld::NOT_READY; ++i) {
        unsigned int n;
        char pe, je;
        rc = lld_read_scan(m_handle, buf, sizeof buf, &n, &pe, &je);
    }
    EXPECT_EQ(rc, lld::ERROR_NoEnoughMemory);
    lld_close_device(m_handle);
    m_handle = nullptr;
    const auto m = m_server->device().Messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 2), 1);
}

TEST_F(A3Engine, FeederStatusDuringAJobTellsWhetherAnotherPageComes)
{
    scansim::Config cfg;
    cfg.feederSheets = 2;
    StartDevice(cfg);
    std::vector<unsigned char> statuses;
    ASSERT_EQ(Open(), 0);
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 200, 828, 1164, true);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    std::vector<unsigned char> buf(1 << 20);
    int pages = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        unsigned int n;
        char pe = 0, je = 0;
        const unsigned char rc =
            lld_read_scan(m_handle, buf.data(), static_cast<int>(buf.size()), &n, &pe, &je);
        if (rc == lld::NOT_READY || rc == lld::ERROR_IMAGE_INFO)
            continue;
        ASSERT_EQ(rc, 0);
        if (pe)
            ++pages;
        if (je)
            break;
        if (pe) {
            unsigned char status = 9;
            ASSERT_EQ(lld_get_adf_status(m_handle, &status), 0);
            statuses.push_back(status);
        }
    }
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(statuses, (std::vector<unsigned char>{0})); // after page 1: one more comes
}

TEST_F(A3Engine, UnlockAnsweredWithTheJobsErrorStillUnlocks)
{
    scansim::Config cfg;
    cfg.feederSheets = 1;
    cfg.condition = scansim::Condition::Jam;
    cfg.replyStatus[1] = 7; // the device still reports the jam when unlocked
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 200, 828, 1164, true));
    EXPECT_EQ(r.last, 7);
    lld_close_device(m_handle);
    m_handle = nullptr;
    const auto m = m_server->device().Messages();
    EXPECT_EQ(std::count(m.begin(), m.end(), 1), 1) << "the unlock was not taken as done";
}

// ---------------------------------------------------------------- the program

TEST_F(A3Engine, LldscanWritesOneBmpPerPage)
{
    scansim::Config cfg;
    cfg.feederSheets = 2;
    StartDevice(cfg);
    char out[] = "/tmp/lldscan_out.XXXXXX";
    ASSERT_NE(::mkdtemp(out), nullptr);
    const std::string cmd = std::string(VX_LLDSCAN_PATH) + " --device " + m_server->Address() +
                            ":" + std::to_string(m_server->Port()) +
                            " --res 200 --mode gray --source duplex --paper 106x150 --raw --out " +
                            out + " >/dev/null";
    const int status = std::system(cmd.c_str());
    std::vector<std::string> files = FilesIn(out);
    std::sort(files.begin(), files.end());
    // The first page's BMP: 8-bit, 834 pixels (106 mm at 200 dpi is 834,
    // the feeder's least width 826), top-down, lines padded to 4 bytes.
    std::vector<unsigned char> bmp;
    if (!files.empty()) {
        std::FILE* f = std::fopen((std::string(out) + "/" + files[0]).c_str(), "rb");
        if (f != nullptr) {
            int c;
            while ((c = std::fgetc(f)) != EOF)
                bmp.push_back(static_cast<unsigned char>(c));
            std::fclose(f);
        }
    }
    (void)std::system((std::string("rm -rf '") + out + "'").c_str());
    ASSERT_EQ(status, 0);
    ASSERT_EQ(files, (std::vector<std::string>{"page-001.bmp", "page-002.bmp", "page-003.bmp",
                                               "page-004.bmp"}));
    ASSERT_GT(bmp.size(), 54u + 1024u);
    auto le32 = [&](std::size_t o) {
        return std::uint32_t(bmp[o]) | std::uint32_t(bmp[o + 1]) << 8 |
               std::uint32_t(bmp[o + 2]) << 16 | std::uint32_t(bmp[o + 3]) << 24;
    };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(le32(18), 834u);
    EXPECT_EQ(static_cast<std::int32_t>(le32(22)), -1181);
    const std::size_t dataAt = le32(10);
    const std::size_t stride = (834 + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), dataAt + stride * 1181);
    // The device scans 836 pixels (a multiple of 4); the feeder page is
    // centred in the 834 asked for, so output pixel 30 is device pixel 31.
    EXPECT_EQ(bmp[dataAt + stride * 20 + 30], scansim::PagePixel(1, 31, 20, 0, 8));
}

} // namespace

namespace {

#if VX_SCANLIB_FULL
struct RateCase
{
    const char* name;
    unsigned rate;
    int mode;
    std::size_t pieceBytes; // 0: the product's limit
};

void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class A3EngineRate : public A3Engine, public ::testing::WithParamInterface<RateCase>
{};

// The page is scaled by rate / 100 and still shows the device's page; small
// piece limits force many pieces, whose seams must not shift the content.
TEST_P(A3EngineRate, ScaledPageKeepsTheContent)
{
    m_deps.scalePieceBytes = GetParam().pieceBytes;
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, GetParam().mode, 300, 200, 160, true);
    p.ImageScaleRate = static_cast<std::uint16_t>(GetParam().rate);
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& pg = r.pages[0];
    const unsigned w = 200 * GetParam().rate / 100, h = 160 * GetParam().rate / 100;
    ASSERT_EQ(pg.info.w, w);
    ASSERT_EQ(pg.info.h, h);
    ASSERT_EQ(pg.data.size(), std::size_t(pg.info.lineBytes) * h);
    if (GetParam().mode != LLD_COLOR_GRAY)
        return;
    // Away from the bars, compare with the device's pixel at the scaled-back position.
    double sum = 0;
    int n = 0;
    for (unsigned y = h / 4; y < h * 3 / 4; y += 3)
        for (unsigned x = 2; x < w / 3; x += 5) {
            const int sx = static_cast<int>(x * 100 / GetParam().rate);
            const int sy = static_cast<int>(y * 100 / GetParam().rate);
            sum += std::abs(int(pg.data[std::size_t(y) * pg.info.lineBytes + x]) -
                            int(scansim::PagePixel(1, sx, sy, 0, 8)));
            ++n;
        }
    EXPECT_LT(sum / n, 8.0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, A3EngineRate,
    ::testing::Values(RateCase{"Double", 200, LLD_COLOR_GRAY, 0},
                      RateCase{"DoubleInSmallPieces", 200, LLD_COLOR_GRAY, 400 * 7},
                      RateCase{"Half", 50, LLD_COLOR_GRAY, 0},
                      RateCase{"BlackAndWhiteInPieces", 150, LLD_COLOR_BW, 300 * 5},
                      RateCase{"ColourInPieces", 300, LLD_COLOR_RGB, 1800 * 11}),
    [](const auto& info) { return std::string(info.param.name); });
#else
// The second build has no scaled output: a scale rate leaves the page as
// the device scanned it.
TEST_F(A3Engine, AScaleRateLeavesThePageAsScanned)
{
    for (const unsigned rate : {50u, 200u}) {
        StartDevice({});
        tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 160, true);
        p.ImageScaleRate = static_cast<std::uint16_t>(rate);
        const ScanResult r = Run(p);
        ASSERT_TRUE(r.jobEnd) << int(r.last);
        ASSERT_EQ(r.pages.size(), 1u);
        ExpectExactPage(r.pages[0], 1, 200, 160, 8);
        lld_close_device(m_handle);
        m_handle = nullptr;
        m_server.reset();
    }
}
#endif

} // namespace

namespace {

TEST_F(A3Engine, OrientationAndTurnAddUpToAHalfTurn)
{
    // Flatbed, orientation 1 (270 degrees) plus a turn value of 1 (270 more).
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true);
    p.DocumentOrientation = 1;
    p.ImageRotateVal = 1;
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& pg = r.pages[0];
    ASSERT_EQ(pg.info.w, 200u);
    ASSERT_EQ(pg.info.h, 150u);
    ASSERT_EQ(pg.data.size(), 200u * 150u);
    std::size_t bad = 0;
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 200; ++x)
            bad +=
                pg.data[std::size_t(y) * 200 + x] != scansim::PagePixel(1, 199 - x, 149 - y, 0, 8);
    EXPECT_EQ(bad, 0u);
}

// Background removal as the block asks: against a given colour (mode 2,
// exact match), or by channels (mode 3: the channels the three bytes name).
TEST_F(A3Engine, BackgroundRemovalAsTheBlockAsks)
{
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_RGB, 300, 200, 150, true);
    p.RemoveBackGround = 2;
    p.BackgroundColor[0] = scansim::PagePixel(1, 30, 40, 0, 24);
    p.BackgroundColor[1] = scansim::PagePixel(1, 30, 40, 1, 24);
    p.BackgroundColor[2] = scansim::PagePixel(1, 30, 40, 2, 24);
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    const std::vector<unsigned char>& d = r.pages[0].data;
    const std::size_t at = (std::size_t(40) * 200 + 30) * 3, next = at + 3;
    EXPECT_EQ(d[at], 255);
    EXPECT_EQ(d[at + 1], 255);
    EXPECT_EQ(d[at + 2], 255);
    EXPECT_EQ(d[next], scansim::PagePixel(1, 31, 40, 0, 24)); // another colour stays
    lld_close_device(m_handle);
    m_handle = nullptr;

    p.RemoveBackGround = 3;
    p.BackgroundColor[0] = 1;
    p.BackgroundColor[1] = 0;
    p.BackgroundColor[2] = 0;
    const ScanResult masked = Run(p);
    ASSERT_TRUE(masked.jobEnd) << int(masked.last);
    ASSERT_EQ(masked.pages.size(), 1u);
    const std::vector<unsigned char>& m = masked.pages[0].data;
    ASSERT_EQ(m.size(), 200u * 150u * 3u);
    EXPECT_EQ(m[at], 0); // the first channel taken out everywhere
    EXPECT_EQ(m[(std::size_t(100) * 200 + 150) * 3], 0);
    EXPECT_EQ(m[at + 1], scansim::PagePixel(1, 30, 40, 1, 24));
}

TEST_F(A3Engine, EdgeEraseWhitensTheAskedMargin)
{
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true);
    p.EdgeEraseLeft = 500; // 5 mm: 59 pixels at 300 dpi
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& pg = r.pages[0];
    ASSERT_EQ(pg.data.size(), 200u * 150u);
    EXPECT_EQ(m_server->device().Settings().sideBySide, 0);
    for (int y = 0; y < 150; y += 7) {
        EXPECT_EQ(pg.data[std::size_t(y) * 200 + 0], 0xFF) << y;
        EXPECT_EQ(pg.data[std::size_t(y) * 200 + 57], 0xFF) << y;
        EXPECT_EQ(pg.data[std::size_t(y) * 200 + 70], scansim::PagePixel(1, 70, y, 0, 8)) << y;
    }
}

} // namespace

namespace {

#if VX_SCANLIB_FULL
// Colour mode 8 decides per page: a page without colour (here a gray JPEG
// the device sent into the colour job) becomes a gray page; a colour page
// stays colour.
TEST_F(A3Engine, AutomaticColourModeTurnsAColourlessPageGray)
{
    m_onWrite = [](unsigned char* b, unsigned int n) {
        if (n == 12 + 128 && b[6] == 7)
            b[12 + 28] = 8;
    };
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_AUTO, 300, 200, 150, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.colorKind, 2);
    EXPECT_EQ(r.pages[0].info.bpp, 8);
    EXPECT_EQ(r.pages[0].data.size(), 200u * 150u);
    EXPECT_LT(MeanAbsDiff(r.pages[0].data, scansim::MakePage(1, 200, 150, 8)), 6.0);
}

TEST_F(A3Engine, AutomaticColourModeKeepsAColourPage)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_AUTO, 300, 200, 150, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.colorKind, 4);
    EXPECT_EQ(r.pages[0].info.bpp, 24);
}

// Blank-page detection runs after the edge erase: a margin wider than the
// page leaves it white, and its record says blank.
TEST_F(A3Engine, PageErasedWhiteIsReportedBlank)
{
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 200, 150, true);
    p.EdgeEraseLeft = 5000; // 50 mm, more than the 17 mm page
    p.DetectionBlankPage = 1;
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.isBlankPage, 1);
    p.EdgeEraseLeft = 0;
    p.EdgeEraseTop = 100;
    lld_close_device(m_handle);
    m_handle = nullptr;
    const ScanResult kept = Run(p);
    ASSERT_TRUE(kept.jobEnd) << int(kept.last);
    ASSERT_EQ(kept.pages.size(), 1u);
    EXPECT_EQ(kept.pages[0].info.isBlankPage, 0);
}
#else
// The second build detects neither colour nor blank pages: colour mode 8
// always gives colour pages (kind 4, 24 bits), a gray page included, and no
// page is reported blank.
TEST_F(A3Engine, AutomaticColourIsAlwaysColourAndNoPageIsBlank)
{
    m_onWrite = [](unsigned char* b, unsigned int n) {
        if (n == 12 + 128 && b[6] == 7)
            b[12 + 28] = 8; // the device sends a gray JPEG
    };
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_AUTO, 300, 200, 150, false);
    p.EdgeEraseLeft = 5000; // a white page
    p.DetectionBlankPage = 1;
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.colorKind, 4);
    EXPECT_EQ(r.pages[0].info.bpp, 24);
    EXPECT_EQ(r.pages[0].info.isBlankPage, 0);
    EXPECT_EQ(r.pages[0].data.size(), 200u * 150u * 3u);
}
#endif

} // namespace

namespace {

#if VX_SCANLIB_FULL
// 1200 dpi is scanned at 600 and scaled up in pieces, each piece adjusted.
TEST_F(A3Engine, Request1200IsScannedAt600AndScaledInPieces)
{
    m_deps.scalePieceBytes = 800 * 16;
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 1200, 800, 600, true));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    const Page& pg = r.pages[0];
    ASSERT_EQ(pg.info.w, 800u);
    ASSERT_EQ(pg.info.h, 600u);
    EXPECT_EQ(pg.info.res, 1200);
    ASSERT_EQ(pg.data.size(), 800u * 600u);
    const scansim::JobSettings s = m_server->device().Settings();
    EXPECT_EQ(s.resolutionIndex, 4);
    EXPECT_EQ(s.right - s.left, 400);
    EXPECT_EQ(s.bottom - s.top, 300);
    double sum = 0;
    int n = 0;
    for (unsigned y = 40; y < 560; y += 7)
        for (unsigned x = 2; x < 250; x += 5) {
            sum += std::abs(
                int(pg.data[std::size_t(y) * 800 + x]) -
                int(scansim::PagePixel(1, static_cast<int>(x / 2), static_cast<int>(y / 2), 0, 8)));
            ++n;
        }
    EXPECT_LT(sum / n, 8.0);
}
#endif

} // namespace

namespace {

// Mixed sizes: the device is asked for the largest window, marks each page's
// end with its height, and the page comes out at the size it has.
TEST_F(A3Engine, MixedSizeFeederPageKeepsItsOwnSize)
{
    StartDevice({});
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 200, 828, 1164, false);
    p.MixedSize = 1;
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    const scansim::JobSettings s = m_server->device().Settings();
    EXPECT_EQ(s.mixedSize, 1);
    EXPECT_EQ(s.right - s.left, 2340); // 11.7 inches at 200 dpi
    EXPECT_EQ(s.bottom - s.top, 3400); // 17 inches
    EXPECT_EQ(r.pages[0].info.w, 2340u);
    EXPECT_EQ(r.pages[0].info.h, 3400u);
    EXPECT_EQ(r.pages[0].data.size(), 2340u * 3400u);
}

} // namespace

namespace {

// The device's answer to the name query: a UDP responder on the simulator's
// address that answers one SLP request with the given attribute text.
class NameResponder
{
public:
    NameResponder(const std::string& address, std::string reply) : m_reply(std::move(reply))
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        socklen_t len = sizeof a;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        m_port = ntohs(a.sin_port);
        m_thread = std::thread([this] {
            timeval tv{5, 0};
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            unsigned char buf[512];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n =
                ::recvfrom(m_fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
            if (n <= 0)
                return;
            m_asked.assign(buf, buf + n);
            if (!m_reply.empty())
                ::sendto(m_fd, m_reply.data(), m_reply.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), fromLen);
        });
    }
    ~NameResponder()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::uint16_t Port() const { return m_port; }
    std::vector<unsigned char> Asked()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_asked;
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
    std::string m_reply;
    std::vector<unsigned char> m_asked;
    std::thread m_thread;
};

unsigned Le16At(const tagScannerAbility& a, int off)
{
    return a.bytes[off] | (a.bytes[off + 1] << 8);
}

struct NameCase
{
    const char* name;
    const char* reply;    // the device's SLP answer ("" none: the query times out)
    const char* expected; // name field of the record, and the engine's model name
};
class A3DeviceName : public A3Engine, public ::testing::WithParamInterface<NameCase>
{};

// The ability record asks a network device for its model name (an SLP
// attribute request to UDP 427, here redirected); the answer replaces the
// name the device was opened with, no answer keeps it.
TEST_P(A3DeviceName, AbilityRecordCarriesTheDevicesName)
{
    StartDevice({});
    NameResponder responder(m_server->Address(), GetParam().reply);
    ASSERT_NE(responder.Port(), 0);
    m_deps.network.portOverride = std::to_string(responder.Port());
    ASSERT_EQ(Open(), 0);
    tagScannerAbility a{};
    std::memset(a.bytes, 0xAB, sizeof a.bytes);
    const unsigned char rc = lld_get_device_ability(m_handle, &a);
    EXPECT_EQ(rc, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.bytes), GetParam().expected);
    EXPECT_EQ(a.bytes[20], 7);
    EXPECT_EQ(a.bytes[21], 11);
    EXPECT_EQ(Le16At(a, 36), 600u);
    EXPECT_EQ(Le16At(a, 52), 3300u);
    EXPECT_EQ(a.bytes[100], 0);
    const std::vector<unsigned char> asked = responder.Asked();
    ASSERT_EQ(asked.size(), 56u) << "one SLP attribute request";
    EXPECT_EQ(std::string(asked.begin() + 20, asked.begin() + 43), "service:printer:raw-tcp");
    // The engine keeps working with the device after the query.
    EXPECT_EQ(lld_close_device(m_handle), 0);
    m_handle = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Names, A3DeviceName,
    ::testing::Values(NameCase{"DeviceAnswers", "(x-mac-addr=00:11),(MDL:QD7176 Series;CMD:PCL)",
                               "QD7176"},
                      NameCase{"NoAnswerKeepsTheOpenedName", "", "QD 7176"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
