// The scan-header engine (platform type 7) against the simulated scanner of
// its protocol, always through the lld functions: flatbed, feeder and duplex
// pages byte for byte, the device's abort reasons, the busy lock, the feeder
// query, cancel, transport faults, unknown packets and the scan parameters.
#include "mac_Scanner/swlld/header/headerengine_testutil.h"

namespace headertest {
FakeClock g_clock{1'000'000'000ull};
std::string g_tmp;
} // namespace headertest

namespace {

using namespace headertest;

const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new a3enginetest::Environment("headerengine_test", &g_tmp));

// ---------------------------------------------------------------- pages

struct PageCase
{
    const char* name;
    int source;
    int mode;
    int sheets;
    int pages;
};

class HeaderEnginePages : public HeaderEngine, public ::testing::WithParamInterface<PageCase>
{};

TEST_P(HeaderEnginePages, PagesAreTheDevicesPagesByteForByte)
{
    const PageCase& c = GetParam();
    HeaderConfig cfg;
    cfg.feederSheets = c.sheets;
    cfg.jpegBytesPerPacket = 4000; // several packets a page
    StartDevice(cfg);
    // 150 dpi, 301 x 211 pixels: the window is rounded up to whole
    // hundredths, so the device's page is larger and gets cut.
    const ScanResult r = Run(Param(c.source, c.mode, 150, 301, 211, false));
    ASSERT_TRUE(r.jobEnd) << "last " << int(r.last);
    ASSERT_EQ(r.pages.size(), std::size_t(c.pages));
    const int comps = c.mode == LLD_COLOR_RGB ? 3 : 1;
    for (std::size_t i = 0; i < r.pages.size(); ++i) {
        const Page& pg = r.pages[i];
        EXPECT_EQ(pg.info.w, 301u);
        EXPECT_EQ(pg.info.h, 211u);
        EXPECT_EQ(pg.info.bpp, comps * 8);
        EXPECT_EQ(pg.info.colorKind, c.mode);
        EXPECT_EQ(pg.info.res, 150);
        // Feeder duplex: the device scans back sides upside down.
        const bool turn = c.source == SCANSRC_ADF_DUPLEX && i % 2 == 1;
        EXPECT_TRUE(pg.data == Expected(i, 301, 211, turn)) << "page " << i + 1;
    }
    // What the device was asked for: the source bits and the window in 1/100
    // inch (301 px at 150 dpi is 200.67: 201).
    const auto s = m_device->SetSettings();
    const std::uint32_t bits[] = {0x100, 0x200, 0x600};
    EXPECT_EQ(s[14] & 0x700, bits[c.source]);
    EXPECT_EQ(s[19], 201u);
    EXPECT_EQ(s[18], 141u);
    EXPECT_EQ(s[3], 150u);
    EXPECT_EQ(s[24], c.mode == LLD_COLOR_RGB ? 1u : 0u);
    EXPECT_EQ(s[13], 0u); // never a remote scan
}

INSTANTIATE_TEST_SUITE_P(
    Sources, HeaderEnginePages,
    ::testing::Values(PageCase{"FlatbedGray", SCANSRC_FLATBED, LLD_COLOR_GRAY, 0, 1},
                      PageCase{"FlatbedColour", SCANSRC_FLATBED, LLD_COLOR_RGB, 0, 1},
                      PageCase{"FeederThreeSheets", SCANSRC_ADF, LLD_COLOR_GRAY, 3, 3},
                      PageCase{"DuplexTwoSheets", SCANSRC_ADF_DUPLEX, LLD_COLOR_GRAY, 2, 4},
                      PageCase{"DuplexColour", SCANSRC_ADF_DUPLEX, LLD_COLOR_RGB, 1, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeaderEngine, BlackAndWhitePagesArePackedBits)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_BW, 100, 200, 120, false));
    ASSERT_TRUE(r.jobEnd);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.bpp, 1);
    EXPECT_EQ(r.pages[0].info.w, 200u);
    EXPECT_EQ(r.pages[0].data.size(), std::size_t(r.pages[0].info.lineBytes) * 120);
}

TEST_F(HeaderEngine, AShortWindowIsScannedAtLeast96LinesAndCut)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 120, 40, false));
    ASSERT_TRUE(r.jobEnd);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(Engine()->InLength(), 96u);
    EXPECT_EQ(r.pages[0].info.h, 40u);
    ASSERT_EQ(m_device->PageSizes().size(), 1u);
    EXPECT_EQ(m_device->PageSizes()[0].second, 96);
    EXPECT_TRUE(r.pages[0].data == Expected(0, 120, 40));
}

// ---------------------------------------------------------------- device ends

struct AbortCase
{
    std::uint32_t reason;
    unsigned char code;
};

class HeaderEngineAbort : public HeaderEngine, public ::testing::WithParamInterface<AbortCase>
{};

TEST_P(HeaderEngineAbort, EachAbortReasonHasItsCode)
{
    HeaderConfig cfg;
    cfg.feederSheets = 3;
    cfg.abortAfterPages = 1;
    cfg.abortReason = GetParam().reason;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 100, 200, 150, false));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, GetParam().code);
    EXPECT_LE(r.pages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Reasons, HeaderEngineAbort,
                         ::testing::Values(AbortCase{1, 2}, AbortCase{2, 5}, AbortCase{3, 19},
                                           AbortCase{4, 4}, AbortCase{5, 6}, AbortCase{6, 22},
                                           AbortCase{7, 7}, AbortCase{8, 8}, AbortCase{9, 9},
                                           AbortCase{0, 15}, AbortCase{42, 15}));

TEST_F(HeaderEngine, ABusyLockIsRetriedForThreeSecondsThenFive)
{
    HeaderConfig cfg;
    cfg.busyLocks = 100;
    StartDevice(cfg);
    const std::uint64_t before = g_clock.m_ms.load();
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 200, 150, false));
    EXPECT_EQ(r.last, lld::ScanDrv_STATUS_DEVICE_BUSY);
    EXPECT_EQ(Count(0), 4u); // at 0, 1, 2 and 3 seconds
    EXPECT_GE(g_clock.m_ms.load() - before, 3000u);
    EXPECT_EQ(Count(2), 0u); // no job started
}

TEST_F(HeaderEngine, ALockGrantedAfterBusyRepliesRunsTheJob)
{
    HeaderConfig cfg;
    cfg.busyLocks = 2;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 200, 150, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    EXPECT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(Count(0), 3u);
    // The busy replies before the grant leave no error behind: keeping the
    // busy code (5) would fail a job whose lock was granted.
    EXPECT_EQ(Engine()->LastError(), 0u);
}

TEST_F(HeaderEngine, AFeederJobWithoutPaperEndsWithSix)
{
    HeaderConfig cfg;
    cfg.feederSheets = 0;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 100, 200, 150, false));
    EXPECT_EQ(r.last, lld::ScanDrv_STATUS_NO_DOCS);
    EXPECT_TRUE(r.pages.empty());
}

TEST_F(HeaderEngine, FeederStatusEmptyUnlocksLoadedKeepsTheLockForTheJob)
{
    HeaderConfig cfg;
    cfg.feederSheets = 0;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    unsigned char status = 9;
    ASSERT_EQ(lld_get_adf_status(m_handle, &status), 0);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(m_device->Messages(), (std::vector<std::uint32_t>{0, 15, 1}));
    EXPECT_EQ(Engine()->cmdGetScannerStatus(), 0u);
}

TEST_F(HeaderEngine, FeederStatusLoadedKeepsTheLockForTheJob)
{
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    unsigned char status = 9;
    ASSERT_EQ(lld_get_adf_status(m_handle, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Engine()->cmdGetScannerStatus(), 1u);
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 100, 200, 150, false);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    ScanResult r;
    Read(&r);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    EXPECT_EQ(r.pages.size(), 2u);
    EXPECT_EQ(Count(0), 1u); // the lock taken by the feeder query served the job
    // The unlock follows the job's end on the engine's thread: give it a moment.
    for (int i = 0; i < 200 && m_device->Messages().back() != 1u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(m_device->Messages().back(), 1u);
}

// ---------------------------------------------------------------- cancel, faults

TEST_F(HeaderEngine, CancelDuringTheTransferEndsWithSixteen)
{
    HeaderConfig cfg;
    cfg.feederSheets = 5;
    cfg.packetDelayMs = 5;
    cfg.jpegBytesPerPacket = 2000;
    StartDevice(cfg);
    const ScanResult r =
        Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 600, 600, false), [this](int page) {
            if (page == 1)
                lld_cancel_scan(m_handle);
        });
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, lld::ERROR_Abortscanjob);
    EXPECT_LT(r.pages.size(), 5u);
    lld_close_device(m_handle);
    m_handle = nullptr;
    EXPECT_EQ(Count(3), 1u);
}

struct FaultCase
{
    const char* name;
    HeaderFault fault;
    unsigned char code;
};

class HeaderEngineFault : public HeaderEngine, public ::testing::WithParamInterface<FaultCase>
{};

TEST_P(HeaderEngineFault, TransportAndLengthFaultsEndTheJobWithTheirCode)
{
    // A stall is noticed by the read time-out, short here; after a refused
    // length the device is out of step and never answers the unlock either.
    const HeaderFault::Kind k = GetParam().fault.kind;
    const bool quiet = k == HeaderFault::Kind::Stall || k == HeaderFault::Kind::OversizedLength ||
                       k == HeaderFault::Kind::ShortLength;
    m_capMs = quiet ? 800 : 10000;
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    cfg.jpegBytesPerPacket = 2000;
    cfg.faults.push_back(GetParam().fault);
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 300, 300, false));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, GetParam().code);
    lld_close_device(m_handle);
    m_handle = nullptr;
    m_device->Stop();
}

INSTANTIATE_TEST_SUITE_P(
    Device, HeaderEngineFault,
    ::testing::Values(
        FaultCase{"ShortPacket", {HeaderFault::Kind::ShortPacket, 1}, lld::ERROR_DeviceIO},
        FaultCase{"ClosedConnection", {HeaderFault::Kind::Close, 1}, lld::ERROR_DeviceIO},
        FaultCase{
            "StalledConnection", {HeaderFault::Kind::Stall, 1}, lld::ScanDrv_STATUS_UNCONNECT},
        // A length of ~4 GiB, or one below the data header: refused before
        // anything is sized from it.
        FaultCase{"OversizedLength", {HeaderFault::Kind::OversizedLength, 1}, lld::ERROR_Protocol},
        FaultCase{
            "LengthBelowTheDataHeader", {HeaderFault::Kind::ShortLength, 0}, lld::ERROR_Protocol},
        FaultCase{"OversizedUnknownPacket",
                  {HeaderFault::Kind::OversizedLength, 0, 0x7FFFFFF0u},
                  lld::ERROR_Protocol}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeaderEngine, AnUnknownPacketIsSkippedWithItsPayload)
{
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    cfg.jpegBytesPerPacket = 3000;
    cfg.faults.push_back({HeaderFault::Kind::UnknownMessage, 2});
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 100, 200, 150, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 2u);
    EXPECT_TRUE(r.pages[0].data == Expected(0, 200, 150));
    EXPECT_TRUE(r.pages[1].data == Expected(1, 200, 150));
}

// ---------------------------------------------------------------- pages without data

// Both engines of the protocol (platform type 7 and the M engine).
class HeaderEnginesBoth : public HeaderEngine, public ::testing::WithParamInterface<int>
{
protected:
    void SetUp() override { m_platform = static_cast<unsigned char>(GetParam()); }
};

// A page whose JPEG fails half way through decoding reaches the host as a
// page without rows; the pages after it still come, and the job's end
// reports the fault once (2).
TEST_P(HeaderEnginesBoth, AnUndecodablePageComesEmptyAndTheJobGoesOn)
{
    HeaderConfig cfg;
    cfg.feederSheets = 3;
    cfg.brokenJpegPage = 2;
    cfg.jpegBytesPerPacket = 2000;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 300, 240, false));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, lld::ERROR_DeviceIO);
    ASSERT_EQ(r.pages.size(), 3u);
    EXPECT_TRUE(r.pages[0].data == Expected(0, 300, 240));
    EXPECT_EQ(r.pages[1].info.h, 0u);
    EXPECT_EQ(r.pages[1].info.w, 300u);
    EXPECT_TRUE(r.pages[1].data.empty());
    EXPECT_TRUE(r.pages[2].data == Expected(2, 300, 240));
    // Once: the read after the fault ends the job.
    unsigned int n = 0;
    char pageEnd = 0, jobEnd = 0;
    std::vector<unsigned char> buf(4096);
    EXPECT_EQ(lld_read_scan(m_handle, buf.data(), int(buf.size()), &n, &pageEnd, &jobEnd), 0);
    EXPECT_EQ(jobEnd, 1);
}

// A job the device ends before its first page fails with a code at once:
// 15 from the flatbed, 22 from the feeder (the page side does not wait for
// ever, and a job without pages is no success).
TEST_P(HeaderEnginesBoth, AJobEndedBeforeItsFirstPageFails)
{
    for (const int source : {int(SCANSRC_FLATBED), int(SCANSRC_ADF)}) {
        HeaderConfig cfg;
        cfg.endBeforeFirstPage = true;
        cfg.feederSheets = source == SCANSRC_FLATBED ? 0 : 1;
        m_link.reset();
        m_device.reset();
        StartDevice(cfg);
        const auto begun = std::chrono::steady_clock::now();
        const ScanResult r = Run(Param(source, LLD_COLOR_GRAY, 150, 300, 240, false));
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
        EXPECT_FALSE(r.jobEnd) << source;
        EXPECT_TRUE(r.pages.empty()) << source;
        EXPECT_EQ(r.last,
                  source == SCANSRC_FLATBED ? lld::ERROR_JobEndedByDevice : lld::ERROR_MisPick)
            << source;
        lld_close_device(m_handle);
        m_handle = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Platforms, HeaderEnginesBoth, ::testing::Values(7, 1),
                         [](const auto& info) { return "Platform" + std::to_string(info.param); });

// Platform type 7 takes JPEG pages only: raw pages reach the host without
// data and the job's end says why (31, not supported).
TEST_F(HeaderEngine, RawPagesOnPlatformSevenComeEmptyAndTheEndSaysWhy)
{
    HeaderConfig cfg;
    cfg.dataType = 2; // raw gray lines
    cfg.feederSheets = 2;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 300, 240, true));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, lld::ERROR_Unsupported);
    ASSERT_EQ(r.pages.size(), 2u);
    for (const Page& pg : r.pages) {
        EXPECT_EQ(pg.info.h, 0u);
        EXPECT_TRUE(pg.data.empty());
    }
}

TEST_F(HeaderEngine, AJpegOfTheWrongKindComesWithoutDataAndTheJobEndReportsIt)
{
    HeaderConfig cfg;
    cfg.wrongComponents = true;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 200, 150, false));
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, lld::ERROR_DeviceIO);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.h, 0u);
    EXPECT_EQ(r.pages[0].info.w, 200u);
    EXPECT_TRUE(r.pages[0].data.empty());
}

// ---------------------------------------------------------------- parameters

TEST_F(HeaderEngine, ParametersAreCorrectedAndTheWindowClamped)
{
    HeaderConfig cfg;
    cfg.scannableRight = 800; // narrower than the letter-size window
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    // ID card from the feeder: a normal scan; a raw data type: decoded.
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_RGB, 100, 850, 1100, true);
    p.AutoSize = 2;
    p.Denoise = 1;
    p.EdgeEraseLeft = 9000;
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    tagScanParameter got{};
    ASSERT_EQ(lld_get_scan_param(m_handle, &got), 0);
    EXPECT_EQ(got.AutoSize, 0);
    EXPECT_EQ(got.ScanDataType, 0);
    EXPECT_EQ(got.Denoise, 0);
    EXPECT_EQ(got.EdgeEraseLeft, 5000);
    EXPECT_EQ(got.bitDepth, 24);
    const auto& s = Engine()->Settings();
    EXPECT_EQ(s.scan_window.right, 850u);
    EXPECT_EQ(s.scan_window.bottom, 1100u);
    EXPECT_EQ(s.flags & 0x700, 0x200u);

    // A window at the right edge narrower than 10 hundredths grows leftward.
    tagScanParameter q = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 5, 500, false);
    q.startX = 849;
    ASSERT_EQ(lld_set_scan_param(m_handle, &q), 0);
    EXPECT_EQ(Engine()->Settings().scan_window.right, 853u);
    EXPECT_EQ(Engine()->Settings().scan_window.left, 839u);
    // Away from the edge it grows to the right.
    q.startX = 100;
    ASSERT_EQ(lld_set_scan_param(m_handle, &q), 0);
    EXPECT_EQ(Engine()->Settings().scan_window.left, 100u);
    EXPECT_EQ(Engine()->Settings().scan_window.right, 115u);
}

TEST_F(HeaderEngine, TheDeviceGetsTheWindowClampedToItsScannableArea)
{
    HeaderConfig cfg;
    cfg.scannableRight = 800;
    cfg.scannableBottom = 1000;
    cfg.feederSheets = 1;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 50, 425, 550, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    const auto s = m_device->SetSettings();
    EXPECT_EQ(s[19], 800u);
    EXPECT_EQ(s[18], 1000u);
    ASSERT_EQ(r.pages.size(), 1u);
    // The device's page is narrower and shorter: white makes up the rest.
    EXPECT_TRUE(r.pages[0].data == Expected(0, 425, 550));
}

TEST_F(HeaderEngine, AbilityIsFixedAndDeviceServicesAreNotSupported)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    tagScannerAbility a{};
    ASSERT_EQ(lld_get_device_ability(m_handle, &a), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.bytes)), "KT0505DN");
    EXPECT_EQ(a.bytes[32], 7);
    EXPECT_EQ(a.bytes[33], 7);
    unsigned int v = 0;
    EXPECT_EQ(lld_check_version(m_handle, &v), lld::ERROR_Unsupported);
    EXPECT_EQ(lld_reset_timeout(m_handle), lld::ERROR_Unsupported);
    tagPanelScanButtonInfo info{};
    EXPECT_EQ(lld_read_usb_interrupt(m_handle, &info), lld::ERROR_Unsupported);
}

TEST_F(HeaderEngine, ASecondStartAfterAFinishedJobDoesNothing)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 200, 150, false));
    ASSERT_TRUE(r.jobEnd);
    EXPECT_EQ(lld_start_scan(m_handle), 0);
    EXPECT_EQ(Count(2), 1u);
}

} // namespace
