// The M engine (platform types 1, 9, 10, 12, 16) against the simulated
// scanner through the lld functions: scaling between the device's and the
// requested resolution, duplex back sides, the manual-duplex wait, raw data
// layouts, the size refusal, the paper-size window, cancel and faults.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "mac_Scanner/swlld/header/headerengine_testutil.h"
#include "mac_Scanner/swlld/header/tscanner_m.h"
#include "mac_Scanner/swlld/search/supporttable.h"
#include "platform/base/endian.h"
#include "tests/scansim/scansim.h"

namespace {

using namespace headertest;

// Platform type 1 is only the default; a test that wants another type sets m_platform before Open.
// M() looks at the handle open at that moment and gives null if it is null or belongs to another
// engine class, so it must be called between opening and closing.
class MEngine : public HeaderEngine
{
protected:
    void SetUp() override { m_platform = 1; }
    CTScanner_M* M() { return dynamic_cast<CTScanner_M*>(m_handle); }
};

// Pages of different or zero size give 1e9, which fails every tolerance used here, so a caller's
// EXPECT_LT also covers the size. For two bytes 10, 20 against 13, 19 the result is (3 + 1) / 2 =
// 2.
double MeanAbsDiff(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

// The device's raw page cut or padded to w x h.
std::vector<unsigned char> RawExpected(int page, int dw, int dh, int w, int h, int bpp)
{
    // The page is made at the device's size and then fitted to the requested one. bpp / 8 is the
    // number of components, 24 giving 3 and 8 giving 1, so this helper can't serve one-bit pages.
    const std::vector<std::uint8_t> p = scansim::HeaderPage(page, dw, dh, bpp);
    return Fit(std::vector<unsigned char>(p.begin(), p.end()), dw, dh, bpp / 8, w, h);
}

TEST_F(MEngine, TheEngineIsChosenByPlatformType)
{
    // The fixture holds one handle and one link at a time, so each turn closes the handle, clears
    // it and drops the link before the next device starts.
    for (unsigned char type : {1, 9, 10, 12, 16}) {
        StartDevice({});
        m_platform = type;
        ASSERT_EQ(Open(), 0);
        EXPECT_NE(M(), nullptr) << int(type);
        lld_close_device(m_handle);
        m_handle = nullptr;
        m_link.reset();
    }
}

#if VX_SCANLIB_FULL
// The window is asked for as 400 x 300 pixels at 200 dpi, which is 2 x 1.5 inches. At the device's
// 300 dpi the same area is 600 x 450 pixels, and the engine has to bring that back to 400 x 300
// before delivering it.
TEST_F(MEngine, TwoHundredDpiIsScannedAtThreeHundredAndDeliveredAtTwoHundred)
{
    StartDevice({});
    const ScanResult r = Run(Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 200, 400, 300, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    EXPECT_TRUE(M()->ImageScale());
    EXPECT_EQ(M()->ResMFP(), 300);
    const auto s = m_device->SetSettings();
    EXPECT_EQ(s[3], 300u);  // the device's resolution
    EXPECT_EQ(s[19], 200u); // 2 inches
    // 300 rows at 200 dpi are 1.5 inches, sent as hundredths.
    EXPECT_EQ(s[18], 150u);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.w, 400u);
    EXPECT_EQ(r.pages[0].info.h, 300u);
    EXPECT_EQ(r.pages[0].info.res, 200);
    ASSERT_EQ(r.pages[0].data.size(), 400u * 300u);
    // The content is the device's 600 x 450 page scaled by 2/3.
    const std::vector<unsigned char> big = Expected(0, 600, 450);
    std::vector<unsigned char> small(400 * 300);
    // Each wanted pixel takes the device pixel at 3/2 of its position, rounded down. The last one,
    // x = 399 and y = 299, reads column 598 and row 448, still inside 600 x 450.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            small[std::size_t(y) * 400 + x] = big[std::size_t(y * 3 / 2) * 600 + x * 3 / 2];
    // The reference picks single pixels, so the pages are compared by their mean difference and
    // not byte by byte.
    EXPECT_LT(MeanAbsDiff(r.pages[0].data, small), 12.0);
}

TEST_F(MEngine, ResolutionChoice)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    struct Case
    {
        int src, res, mfp;
        bool scale;
    };
    // One open handle takes all five settings in turn, so the choice must be made anew at each
    // call and nothing may stick from the one before. Scaling is on exactly where the two
    // resolutions differ: the feeder's 1200 is lowered to 600 and its 100 raised to 150, while the
    // flatbed's 400 goes up to 1200.
    for (const Case c :
         {Case{SCANSRC_ADF, 1200, 600, true}, Case{SCANSRC_FLATBED, 400, 1200, true},
          Case{SCANSRC_FLATBED, 1200, 1200, false}, Case{SCANSRC_ADF, 100, 150, true},
          Case{SCANSRC_FLATBED, 300, 300, false}}) {
        tagScanParameter p = Param(c.src, LLD_COLOR_GRAY, c.res, 300, 300, false);
        ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
        EXPECT_EQ(M()->ResMFP(), c.mfp) << c.res;
        EXPECT_EQ(M()->ImageScale(), c.scale) << c.res;
    }
}
#else
// The second build has no image-scale mode: the engine works at the
// resolution asked for.
TEST_F(MEngine, ResolutionChoice)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    // The list includes values the other build would change for the feeder, such as 100 and 1200;
    // here the engine's resolution and the settings must both keep the number given.
    for (const int res : {100, 200, 400, 1200}) {
        tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, res, 300, 300, false);
        ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
        EXPECT_EQ(M()->ResMFP(), res);
        EXPECT_FALSE(M()->ImageScale());
        EXPECT_EQ(M()->Settings().Resolution, std::uint32_t(res));
    }
}
#endif

TEST_F(MEngine, DuplexBackSidesFollowTheirFrontsWithTheBackSideFlag)
{
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    // With packets this small a back side's data arrives while its front is still incomplete, so
    // the engine has to keep the two apart and deliver them in order.
    cfg.jpegBytesPerPacket = 3000; // fronts and backs interleave
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF_DUPLEX, LLD_COLOR_GRAY, 150, 300, 240, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 4u);
    EXPECT_EQ(m_device->Messages()[1], 15u); // the feeder was asked before the settings
    for (std::size_t i = 0; i < 4; ++i) {
        // Pages alternate front and back, so the flags run 0, 1, 0, 1 for the two sheets.
        EXPECT_EQ(r.pages[i].info.isDADFBackSide, i % 2) << i;
        // Upright as the device sent them: nothing turns this engine's back sides.
        EXPECT_TRUE(r.pages[i].data == Expected(i, 300, 240)) << "page " << i + 1;
    }
}

// Its address is given to the engine as the user pointer, so it has to stay alive until the job is
// over.
struct WaitLog
{
    std::vector<int> kinds;
};
// Only the kind is kept, in order of arrival. After the 0 returned here the job is expected to run
// on to its end.
unsigned int RecordWait(void* user, EscanNotification kind, unsigned int, void*)
{
    static_cast<WaitLog*>(user)->kinds.push_back(kind);
    return 0;
}

TEST_F(MEngine, ManualDuplexCallsBackAtTheWaitAndFlagsTheBacks)
{
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    WaitLog log;
    ASSERT_EQ(lld_set_callback_fun(m_handle, &RecordWait, &log), 0);
    tagScanParameter p = Param(SCANSRC_ADF_MANUAL_DUPLEX, LLD_COLOR_GRAY, 150, 300, 240, false);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    ScanResult r;
    Read(&r);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    EXPECT_EQ(log.kinds, (std::vector<int>{MANUAL_DUPLEX_WAIT_START, MANUAL_DUPLEX_WAIT_END}));
    ASSERT_EQ(r.pages.size(), 4u);
    // Unlike automatic duplex, all the fronts come first and the backs follow after the wait: with
    // two sheets, pages 0 and 1 are fronts, 2 and 3 are backs.
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.pages[i].info.isDADFBackSide, i >= 2 ? 1 : 0) << i;
    // The mask picks bits 8 to 10 of this setting: 8 and 9 must be set and 10 clear. Other bits
    // aren't looked at.
    EXPECT_EQ(m_device->SetSettings()[14] & 0x700, 0x300u);
}

// No callback is installed, so the wait has to show itself through the status call. The test reads
// just the front page, asks for the status while the device is waiting, then reads on to get the
// back.
TEST_F(MEngine, ManualDuplexWithoutCallbackAnswersTwentyFiveForAPanelScan)
{
    HeaderConfig cfg;
    cfg.feederSheets = 1;
    // The wait must last long enough for the status call to fall inside it.
    cfg.manualWaitMs = 3000;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    tagScanParameter p = Param(SCANSRC_ADF_MANUAL_DUPLEX, LLD_COLOR_GRAY, 150, 300, 240, false);
    p.PanelScanFlag = 1;
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    // Read the front page to its end.
    std::vector<unsigned char> buf(256 * 1024);
    int ends = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop stops at the first page end, not the job end, which leaves the back side unread for
    // the second half of the test.
    while (ends == 0 && std::chrono::steady_clock::now() < deadline) {
        unsigned int n = 0;
        char pageEnd = 0, jobEnd = 0;
        const unsigned char rc = lld_read_scan(m_handle, buf.data(), static_cast<int>(buf.size()),
                                               &n, &pageEnd, &jobEnd);
        ASSERT_TRUE(rc == 0 || rc == lld::ERROR_IMAGE_INFO || rc == lld::NOT_READY) << int(rc);
        ends += pageEnd ? 1 : 0;
    }
    ASSERT_EQ(ends, 1);
    unsigned char status = 9;
    EXPECT_EQ(lld_get_adf_status(m_handle, &status), lld::ERROR_ManualDuplexWait);
    // A fresh result, so its page count covers only what comes after the wait.
    ScanResult r;
    Read(&r);
    EXPECT_TRUE(r.jobEnd) << int(r.last);
    EXPECT_EQ(r.pages.size(), 1u); // the back
}

TEST_F(MEngine, APageAboveTwoGibibytesIsRefusedAtStart)
{
    StartDevice({});
    ASSERT_EQ(Open(), 0);
    // 2400 dpi colour, 10 x 15 inches: 2.6 GB.
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_RGB, 2400, 24000, 36000, false);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    // 24000 x 36000 pixels at 3 bytes are 2,592,000,000 bytes, above the 2,147,483,648 of two
    // gibibytes. Setting the parameters still succeeds; the refusal belongs to the start.
    EXPECT_EQ(lld_start_scan(m_handle), lld::ERROR_NoEnoughMemory);
    EXPECT_EQ(Count(2), 0u);
    EXPECT_EQ(Count(0), 0u);
}

// The buffer's size is watched through its whole life: made when the parameters are set, kept for
// smaller or equal windows, used by three pages, and gone when the job is over.
TEST_F(MEngine, OnePageBufferIsMadeBeforeTheJobReusedAndOnlyGrown)
{
    HeaderConfig cfg;
    cfg.feederSheets = 3;
    cfg.dataType = 2; // raw gray pages, read back through the page buffer
    cfg.rowsPerPacket = 37;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 300, 240, false);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    const std::size_t made = M()->ImageBufferBytes();
    // One byte for each gray pixel, 72,000 in all, is the least that holds the page; the engine
    // may make the buffer larger.
    EXPECT_GE(made, 300u * 240u);
    // A smaller window keeps the buffer; the same window again too.
    tagScanParameter small = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 100, 96, false);
    // This window needs only 100 x 96 = 9,600 bytes, so the existing buffer is big enough and must
    // not shrink.
    ASSERT_EQ(lld_set_scan_param(m_handle, &small), 0);
    EXPECT_EQ(M()->ImageBufferBytes(), made);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    EXPECT_EQ(M()->ImageBufferBytes(), made);

    ASSERT_EQ(lld_start_scan(m_handle), 0);
    ScanResult r;
    Read(&r);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 3u);
    // The device scans a window of its own size, so the expected pages are built from the sizes it
    // reports and then fitted to 300 x 240. The simulated pages count from 1, hence i + 1.
    const auto sizes = m_device->PageSizes();
    ASSERT_EQ(sizes.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(r.pages[i].data ==
                    RawExpected(i + 1, sizes[i].first, sizes[i].second, 300, 240, 8))
            << "page " << i + 1;
    // The job's end frees it.
    EXPECT_EQ(M()->ImageBufferBytes(), 0u);
}

TEST_F(MEngine, NoRoomForThePageBufferIsFourteenBeforeTheJob)
{
    StartDevice({});
    // The page takes 300 x 240 x 3 = 216,000 bytes against a limit of 65,536. The limit has to be
    // in place before Open.
    m_deps.pageBufferLimit = 64 * 1024; // a 300 x 240 colour page needs more
    ASSERT_EQ(Open(), 0);
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_RGB, 150, 300, 240, false);
    EXPECT_EQ(lld_set_scan_param(m_handle, &p), lld::ERROR_NoEnoughMemory);
    EXPECT_EQ(M()->ImageBufferBytes(), 0u);
    // StartScan tries again, and refuses the job before anything is sent.
    EXPECT_EQ(lld_start_scan(m_handle), lld::ERROR_NoEnoughMemory);
    EXPECT_EQ(Count(2), 0u);
    EXPECT_EQ(Count(0), 0u);
}

#if VX_SCANLIB_FULL
TEST_F(MEngine, ScaledBlackAndWhiteSlicesAreAlignedAlike)
{
    // 1200 dpi from the feeder: scanned at 600, scaled in many slices.
    auto run = [this](bool align) {
        // Each run starts its own device and closes it again, so the two runs share nothing and
        // differ only in the alignment flag.
        HeaderConfig cfg;
        cfg.feederSheets = 1;
        StartDevice(cfg);
        // Small pieces force the page through the scaler in several parts, so a mistake at the
        // border between two slices would show in the line comparison below.
        m_deps.scalePieceBytes = 64 * 1024;
        tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_BW, 1200, 1000, 700, false);
        p.AlignTo32 = align ? 1 : 0;
        ScanResult r = Run(p);
        lld_close_device(m_handle);
        m_handle = nullptr;
        m_link.reset();
        return r;
    };
    const ScanResult plain = run(false);
    const ScanResult aligned = run(true);
    ASSERT_TRUE(plain.jobEnd) << int(plain.last);
    ASSERT_TRUE(aligned.jobEnd) << int(aligned.last);
    ASSERT_EQ(plain.pages.size(), 1u);
    ASSERT_EQ(aligned.pages.size(), 1u);
    const TagPageInfo& a = aligned.pages[0].info;
    // 1000 one-bit pixels fill 125 bytes without any padding.
    EXPECT_EQ(plain.pages[0].info.lineBytes, 125u);
    EXPECT_EQ(plain.pages[0].info.h, 700u);
    ASSERT_EQ(plain.pages[0].data.size(), 125u * 700u);
    // Every line 1024 pixels; the page's end padded to 704 lines.
    EXPECT_EQ(a.w, 1024u);
    // 1000 rounded up to a multiple of 32 is 1024 pixels, or 128 bytes; 700 lines become 704,
    // which is 22 x 32.
    EXPECT_EQ(a.lineBytes, 128u);
    EXPECT_EQ(a.h, 704u);
    ASSERT_EQ(aligned.pages[0].data.size(), 128u * 704u);
    // The scan itself is the same in both, line for line.
    int differing = 0;
    // The two pages have different strides, 128 and 125 bytes, so each line is found by its own
    // stride. Only the 125 bytes of scanned pixels are compared, not the 3 bytes of padding or the
    // 4 added lines.
    for (std::size_t y = 0; y < 700; ++y)
        differing += std::memcmp(aligned.pages[0].data.data() + y * 128,
                                 plain.pages[0].data.data() + y * 125, 125) != 0;
    EXPECT_EQ(differing, 0);
}
#endif

TEST_F(MEngine, ReadLoopLogsEveryThousandthReadAndEveryTenthNotReady)
{
    // The mutex is there because the logger may be called from a thread of the engine while the
    // test reads or counts. Count gives the number of lines that contain the text, not the number
    // of times it occurs.
    struct Lines
    {
        std::mutex mu;
        std::vector<std::string> all;
        int Count(const char* what)
        {
            std::lock_guard<std::mutex> lock(mu);
            int n = 0;
            for (const std::string& l : all)
                n += l.find(what) != std::string::npos;
            return n;
        }
    };
    // The logger holds its own share of the list, so the lines stay valid for as long as m_deps or
    // the engine keeps the logger, even after the test body has ended.
    auto lines = std::make_shared<Lines>();
    m_deps.log = [lines](vx::LogLevel, std::string_view l) {
        std::lock_guard<std::mutex> lock(lines->mu);
        lines->all.emplace_back(l);
    };
    HeaderConfig cfg;
    cfg.feederSheets = 1;
    StartDevice(cfg);
    ASSERT_EQ(Open(), 0);
    // 1100 lines, read one at a time, guarantee that the thousandth read is passed at least once.
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 300, 1100, false);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    // One line a read: well over a thousand reads for the page.
    std::vector<unsigned char> buf(300);
    int reads = 0, notReady = 0;
    std::size_t bytes = 0;
    bool jobEnd = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!jobEnd && std::chrono::steady_clock::now() < deadline) {
        unsigned int n = 0;
        char pageEnd = 0, end = 0;
        // The page record needs 128 bytes, which one line holds.
        const unsigned char rc =
            lld_read_scan(m_handle, buf.data(), static_cast<int>(buf.size()), &n, &pageEnd, &end);
        ++reads;
        // A read without data still counts as a read, since the log's read counter is expected to
        // include it. Nothing else in such an answer is used.
        if (rc == lld::NOT_READY) {
            ++notReady;
            continue;
        }
        if (rc != 0 && rc != lld::ERROR_IMAGE_INFO)
            break;
        // Only image bytes are added up; the page record comes with its own code and would spoil
        // the total of 330,000.
        if (rc == 0)
            bytes += n;
        jobEnd = end != 0;
    }
    ASSERT_TRUE(jobEnd);
    EXPECT_EQ(bytes, 300u * 1100u);
    ASSERT_GE(reads, 1100);
    // Integer division gives the number of full thousands: 2,350 reads must have logged twice,
    // 1,100 once.
    EXPECT_EQ(lines->Count("requestReadCnt="), reads / 1000);
    EXPECT_EQ(lines->Count("sendDataLines=1, m_iSendDataLineLen=300<<<"), reads / 1000);
    // The division is over all the not-ready answers of the job, so the engine's counter has to
    // run on across successful reads. A counter restarted by each delivered line would log fewer.
    EXPECT_EQ(lines->Count("data not ready"), notReady / 10);
}

// The time-outs the engine gives its stream, in seconds, in order.
class TimeoutRecordingStream : public CappedStream
{
public:
    // The list is shared with the test because the stream itself is handed over to the engine and
    // may be gone when the values are checked.
    TimeoutRecordingStream(int fd, std::shared_ptr<std::vector<int>> seen)
        : CappedStream(fd, 10000), m_seen(std::move(seen))
    {
    }
    // Records the value and passes it on unchanged, so the stream still behaves as a CappedStream.
    unsigned int SetMFPTimeOut(int seconds) override
    {
        m_seen->push_back(seconds);
        return CappedStream::SetMFPTimeOut(seconds);
    }

private:
    std::shared_ptr<std::vector<int>> m_seen; // scan thread only, read after the job
};

TEST_F(MEngine, ColourFlatbedAt1200DpiFarDownWaitsLongUntilTheFirstPage)
{
    // The cases vary two things, how far down the window starts and the colour mode. The last two
    // share the top at 14500 and differ only in colour, which shows that a low start alone doesn't
    // bring the long wait.
    struct Case
    {
        unsigned int startY; // pixels at 1200 dpi
        int colorMode;
        int longWait; // 0: none
    };
    // Tops in hundredths of an inch: 0, 808, 1008, 1208; the last needs the
    // long flatbed.
    for (const Case c : {Case{0, LLD_COLOR_RGB, 0}, Case{9700, LLD_COLOR_RGB, 120},
                         Case{12100, LLD_COLOR_RGB, 150}, Case{14500, LLD_COLOR_RGB, 180},
                         Case{14500, LLD_COLOR_GRAY, 0}}) {
        SCOPED_TRACE(c.startY);
        HeaderConfig cfg;
        // The lowest window starts at 14500 / 1200 = 12.08 inches, so the simulated glass must
        // reach further than that.
        cfg.scannableBottom = 1400; // a 14-inch glass
        StartDevice(cfg);
        m_platform = 10;
        m_model = "KS0855AD";
        tagDevice d{};
        std::snprintf(d.address, sizeof d.address, "127.0.0.1");
        std::snprintf(d.modelName, sizeof d.modelName, "%s", m_model.c_str());
        d.connType = LLD_CONN_NET;
        d.platformType = m_platform;
        // The descriptor is taken from the link and captured by the maker, which wraps it in the
        // recording stream. It stands for one connection, so the maker is good for one open only.
        const int fd = m_link->TakeHostFd();
        auto seen = std::make_shared<std::vector<int>>();
        StreamMaker make = [fd, seen](const tagDevice&) {
            return static_cast<ITStream*>(new TimeoutRecordingStream(fd, seen));
        };
        ASSERT_EQ(a3enginetest::OpenDevice(&d, &m_handle, &g_clock, make, m_deps), 0);
        tagScanParameter p = Param(SCANSRC_FLATBED, c.colorMode, 1200, 300, 240, false);
        p.startY = c.startY;
        ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
        ASSERT_EQ(lld_start_scan(m_handle), 0);
        ScanResult r;
        Read(&r);
        ASSERT_TRUE(r.jobEnd) << int(r.last);
        ASSERT_EQ(r.pages.size(), 1u);
        lld_close_device(m_handle);
        m_handle = nullptr;
        m_link.reset();
        // After the job's start: the long wait, then 90 again from the first page.
        const auto at = std::find(seen->begin(), seen->end(), 90);
        ASSERT_NE(at, seen->end());
        const std::vector<int> after(at + 1, seen->end());
        // The long wait must come directly after that 90 and be followed by 90 again, for example
        // 90, 120, 90. Taking at most two entries keeps the range inside a shorter list, which
        // then simply compares unequal. Without a long wait, no later value may exceed 90.
        if (c.longWait != 0)
            EXPECT_EQ(std::vector<int>(after.begin(),
                                       after.begin() + std::min<std::size_t>(2, after.size())),
                      (std::vector<int>{c.longWait, 90}));
        else
            EXPECT_TRUE(std::find_if(after.begin(), after.end(), [](int t) { return t > 90; }) ==
                        after.end());
    }
}

// The type is what the simulated device sends as its data type, the mode is what the caller asks
// for. The name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct RawCase
{
    const char* name;
    std::uint32_t type;
    int mode;
};

class MEngineRaw : public MEngine, public ::testing::WithParamInterface<RawCase>
{};

TEST_P(MEngineRaw, RawLayoutsGiveThePicturesPixels)
{
    HeaderConfig cfg;
    cfg.dataType = GetParam().type;
    // 37 doesn't divide the 211 rows: five full packets carry 185 and the last one 26, so a short
    // final packet is covered too.
    cfg.rowsPerPacket = 37;
    StartDevice(cfg);
    const int bpp = GetParam().mode == LLD_COLOR_RGB ? 24 : 8;
    // The odd width makes the engine cut each of the device's 304-pixel rows down to 301. A row
    // length taken from the wrong side would shift every row after the first.
    const ScanResult r = Run(Param(SCANSRC_FLATBED, GetParam().mode, 150, 301, 211, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 1u);
    // The device scans 304 x 211 (a width of whole 4 pixels): 203 x 141 hundredths.
    const auto sizes = m_device->PageSizes();
    ASSERT_EQ(sizes.size(), 1u);
    // Raw data goes through no compression, so the page must match byte for byte.
    const std::vector<unsigned char> exact =
        RawExpected(1, sizes[0].first, sizes[0].second, 301, 211, bpp);
    EXPECT_TRUE(r.pages[0].data == exact);
    // And within JPEG tolerance of the same picture sent as JPEG.
    int w = 0, h = 0, comps = 0;
    const std::vector<unsigned char> jpeg = DecodeJpeg(
        scansim::MakeJpegPage(1, sizes[0].first, sizes[0].second, bpp, 90), &w, &h, &comps);
    EXPECT_LT(MeanAbsDiff(r.pages[0].data, Fit(jpeg, w, h, comps, 301, 211)), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Layouts, MEngineRaw,
                         ::testing::Values(RawCase{"Rgb", 0, LLD_COLOR_RGB},
                                           RawCase{"Xrgb", 1, LLD_COLOR_RGB},
                                           RawCase{"Planar", 10, LLD_COLOR_RGB},
                                           RawCase{"PlanarMirrored", 12, LLD_COLOR_RGB},
                                           RawCase{"Bgr", 14, LLD_COLOR_RGB},
                                           RawCase{"Gray", 2, LLD_COLOR_GRAY}),
                         [](const auto& info) { return std::string(info.param.name); });

// Raw pages of both sides arrive in packets of 50 rows, and each delivered page is compared with
// the page the device made under the same number. A back side mixed into its front, or delivered
// out of turn, would therefore fail on its content as well as on its flag.
TEST_F(MEngine, RawDuplexBackSidesAreReplayedAfterTheirFronts)
{
    HeaderConfig cfg;
    cfg.dataType = 14;
    cfg.feederSheets = 2;
    cfg.rowsPerPacket = 50;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF_DUPLEX, LLD_COLOR_RGB, 150, 300, 240, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    ASSERT_EQ(r.pages.size(), 4u);
    const auto sizes = m_device->PageSizes();
    ASSERT_EQ(sizes.size(), 4u);
    // The back sides come as the device sent them: nothing says this
    // engine's devices scan them upside down.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(r.pages[i].info.isDADFBackSide, i % 2);
        const std::vector<unsigned char> want =
            scansim::HeaderPage(i + 1, sizes[i].first, sizes[i].second, 24);
        EXPECT_TRUE(r.pages[i].data == Fit(want, sizes[i].first, sizes[i].second, 3, 300, 240))
            << "page " << i + 1;
    }
}

#if VX_SCANLIB_FULL
// 600 x 480 pixels at 1200 dpi cover 0.5 x 0.4 inches, which is 300 x 240 at the feeder's 600 dpi.
// The engine has to enlarge the page to twice its size while still reporting 1200 as its
// resolution.
TEST_F(MEngine, TwelveHundredDpiFromTheFeederIsScaledInSlices)
{
    HeaderConfig cfg;
    cfg.feederSheets = 1;
    StartDevice(cfg);
    m_deps.scalePieceBytes = 64 * 1024; // many slices
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_RGB, 1200, 600, 480, false));
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    EXPECT_EQ(m_device->SetSettings()[3], 600u);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.w, 600u);
    EXPECT_EQ(r.pages[0].info.h, 480u);
    EXPECT_EQ(r.pages[0].info.res, 1200);
    ASSERT_EQ(r.pages[0].data.size(), 600u * 480u * 3u);
    // The device's 300 x 240 page, doubled.
    const std::vector<unsigned char> dev = Expected(0, 300, 240);
    std::vector<unsigned char> big(600 * 480 * 3);
    // Each device pixel fills a 2 x 2 block, so output column 599 and row 479 read column 299 and
    // row 239, the last ones of the device's page.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 600; ++x)
            for (int c = 0; c < 3; ++c)
                big[(std::size_t(y) * 600 + x) * 3 + c] =
                    dev[(std::size_t(y / 2) * 300 + x / 2) * 3 + c];
    EXPECT_LT(MeanAbsDiff(r.pages[0].data, big), 12.0);
}
#endif

// The window sent to the device follows the paper and not the requested pixels, yet the page
// delivered still has the requested 300 x 200.
TEST_F(MEngine, BlackAndWhiteFeederScansSendThePapersWindow)
{
    HeaderConfig cfg;
    cfg.feederSheets = 1;
    StartDevice(cfg);
    tagScanParameter p = Param(SCANSRC_ADF, LLD_COLOR_BW, 150, 300, 200, false);
    p.PaperSize = 13; // 105 x 148 mm: 620 x 874 pixels
    const ScanResult r = Run(p);
    ASSERT_TRUE(r.jobEnd) << int(r.last);
    const auto s = m_device->SetSettings();
    // 620 pixels at 150 dpi are 413.3 hundredths of an inch, rounded up to 414; likewise 874
    // pixels give 582.7 and so 583. Rounding down would cut off part of the paper.
    EXPECT_EQ(s[19], 414u);
    EXPECT_EQ(s[18], 583u);
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(r.pages[0].info.w, 300u);
    EXPECT_EQ(r.pages[0].info.h, 200u);
    EXPECT_EQ(r.pages[0].info.bpp, 1);
}

TEST_F(MEngine, ModelGroupsOfPlatformTen)
{
    StartDevice({});
    m_platform = 10;
    // The model string carries a suffix here, and the group has to be recognised all the same.
    m_model = "KS0855AD series";
    ASSERT_EQ(Open(), 0);
    EXPECT_TRUE(M()->LongFlatbedGroup());
    EXPECT_TRUE(M()->Platform10Group());
    // At 100 dpi a pixel is a hundredth of an inch, so the 1400 rows must reach the settings as a
    // bottom of 1400, without being cut to a shorter glass.
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 100, 850, 1400, false);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    EXPECT_EQ(M()->Settings().scan_window.bottom, 1400u);
    tagScannerAbility a{};
    ASSERT_EQ(lld_get_device_ability(m_handle, &a), 0);
    EXPECT_EQ(a.bytes[32], 7);
    // The second build leaves the group's own values out.
    EXPECT_EQ(vx::GetLE16(a.bytes + 48 + 4), vx::kScanLibFull ? 927 : 405);
    EXPECT_EQ(vx::GetLE16(a.bytes + 48 + 8), vx::kScanLibFull ? 31 : 21);
    EXPECT_EQ(vx::GetLE32(a.bytes + 84 + 4), 35560u);
}

// The record says USB, but the stream maker supplies a stream over the simulated link, so no USB
// bus is needed. The connection type and the ids are there for the choice of the name alone.
TEST_F(MEngine, AUsbDeviceIsNamedByItsIdsInTheAbilityRecord)
{
    struct Case
    {
        std::uint16_t pid;
        const char* name;
    };
    // 0x6300 is a supported model; 0x7176 is in no table: the name opened
    // with stays.
    for (const Case c : {Case{0x6300, "KS785N Series"}, Case{0x7176, "Header scanner"}}) {
        SCOPED_TRACE(c.pid);
        StartDevice({});
        tagDevice d{};
        std::snprintf(d.modelName, sizeof d.modelName, "Header scanner");
        d.connType = LLD_CONN_USB;
        d.platformType = 1;
        d.vendorId = vx::search::kMakerUsbVendorId;
        d.productId = c.pid;
        const int fd = m_link->TakeHostFd();
        StreamMaker make = [fd](const tagDevice&) {
            return static_cast<ITStream*>(new CappedStream(fd, 10000));
        };
        ASSERT_EQ(a3enginetest::OpenDevice(&d, &m_handle, &g_clock, make, m_deps), 0);
        tagScannerAbility a{};
        ASSERT_EQ(lld_get_device_ability(m_handle, &a), 0);
        // The name is a zero-terminated string at the very start of the record.
        EXPECT_STREQ(reinterpret_cast<const char*>(a.bytes), c.name);
        lld_close_device(m_handle);
        m_handle = nullptr;
        m_link.reset();
    }
}

// The feeder is asked before any settings go out, so an empty one ends the job with its own code
// and the settings count stays at 0.
TEST_F(MEngine, AFeederJobWithoutPaperStopsBeforeTheSettings)
{
    HeaderConfig cfg;
    cfg.feederSheets = 0;
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF, LLD_COLOR_GRAY, 150, 300, 240, false));
    EXPECT_EQ(r.last, lld::ScanDrv_STATUS_NO_DOCS);
    EXPECT_EQ(m_device->SetSettingsCount(), 0);
}

// Five sheets, small packets and a delay on each keep the device sending for long enough that the
// cancel arrives in the middle of the job: 600 rows in packets of 20 are 30 packets, at least 150
// ms a page.
TEST_F(MEngine, CancelDuringTheTransfer)
{
    HeaderConfig cfg;
    cfg.feederSheets = 5;
    cfg.packetDelayMs = 5;
    cfg.dataType = 0;
    cfg.rowsPerPacket = 20;
    StartDevice(cfg);
    const ScanResult r =
        Run(Param(SCANSRC_ADF, LLD_COLOR_RGB, 150, 600, 600, false), [this](int page) {
            if (page == 1)
                lld_cancel_scan(m_handle);
        });
    EXPECT_EQ(r.last, lld::ERROR_Abortscanjob);
    lld_close_device(m_handle);
    m_handle = nullptr;
    // Counted after the close, so a second one caused by closing the handle would be noticed.
    EXPECT_EQ(Count(3), 1u);
}

// The fault and the type configure the simulated device; the code is what the last read has to
// return.
struct MFaultCase
{
    const char* name;
    HeaderFault fault;
    std::uint32_t type;
    unsigned char code;
};

class MEngineFault : public MEngine, public ::testing::WithParamInterface<MFaultCase>
{};

TEST_P(MEngineFault, FaultsEndTheJobWithTheirCode)
{
    const HeaderFault::Kind k = GetParam().fault.kind;
    // The time-out cap is short for a stall, so that the test doesn't wait long for it. A cut
    // packet and a closed connection get 10 seconds, so that the cap can't run out first and hide
    // the I/O error they are meant to produce.
    m_capMs = k == HeaderFault::Kind::ShortPacket || k == HeaderFault::Kind::Close ? 10000 : 800;
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    cfg.dataType = GetParam().type;
    cfg.rowsPerPacket = 30;
    cfg.faults.push_back(GetParam().fault);
    StartDevice(cfg);
    const ScanResult r = Run(Param(SCANSRC_ADF_DUPLEX, LLD_COLOR_RGB, 150, 300, 240, false));
    // A fault must never look like a finished job, so the missing job end is checked as well as
    // the code.
    EXPECT_FALSE(r.jobEnd);
    EXPECT_EQ(r.last, GetParam().code);
    // The handle is closed before the device is stopped, so the engine has let go of the
    // connection by then.
    lld_close_device(m_handle);
    m_handle = nullptr;
    m_device->Stop();
}

// The cases tell three outcomes apart: a connection that breaks off gives the I/O error, one that
// goes silent counts as unconnected, and data that contradicts its own header is a protocol error.
INSTANTIATE_TEST_SUITE_P(
    Device, MEngineFault,
    ::testing::Values(
        MFaultCase{"ShortPacket", {HeaderFault::Kind::ShortPacket, 3}, 0, lld::ERROR_DeviceIO},
        MFaultCase{"ClosedConnection", {HeaderFault::Kind::Close, 3}, 15, lld::ERROR_DeviceIO},
        MFaultCase{"Stalled", {HeaderFault::Kind::Stall, 3}, 0, lld::ScanDrv_STATUS_UNCONNECT},
        // Raw rows that do not match their byte count: refused before reading.
        MFaultCase{
            "RowsNotMatchingTheBytes", {HeaderFault::Kind::WrongRows, 2}, 0, lld::ERROR_Protocol},
        MFaultCase{
            "OversizedLength", {HeaderFault::Kind::OversizedLength, 1}, 15, lld::ERROR_Protocol}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
