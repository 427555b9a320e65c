// The scan start and the scan thread: the job's settings made from the
// settings object, the frame and the resolution; StartScan's answers; whole
// jobs on the facade against the simulated scanner, announced to the host
// page by page, with strips equal to the page files; cancels; and a thread
// that cannot be started.
#include "mac_Scanner/twain/dsscan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mac_Scanner/twain/capability.h"
#include "mac_Scanner/twain/scanstart_testutil.h"

namespace {

using twaintest::Layout;
using twaintest::ScanStart;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector rather than an error, so a comparison with
// real page rows fails on it.
Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Counts regular files at every depth below folder. The error_code form makes a missing folder an
// empty walk instead of an exception, so 0 means either no folder or no files in it.
int PageFiles(const std::string& folder)
{
    int files = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        files += e.is_regular_file() ? 1 : 0;
    return files;
}

TEST(ScanSettingOfTheJob, FromTheFrameTheResolutionAndTheSettings)
{
    VXQD7176_ScanImgSetting s;
    const ScanSetting t = MakeScanSetting(s, Layout(1.0f, 2.0f, 5.5f, 7.25f), 300.0f, true);
    EXPECT_EQ(t.window.top, 200);
    EXPECT_EQ(t.window.left, 100);
    EXPECT_EQ(t.window.bottom, 725);
    EXPECT_EQ(t.window.right, 550);
    EXPECT_EQ(t.Resolution, 300);
    EXPECT_EQ(t.ColorType, kColorRGB); // the fresh settings: colour
    EXPECT_EQ(t.gamma, 10);            // 1.0
    EXPECT_EQ(t.orientation, 1);       // an A3 device and the page "up"
    EXPECT_EQ(t.Source, kSourceFlatbed);
    EXPECT_EQ(t.imageMerge, 0);
    EXPECT_EQ(t.DataType, 0);
    EXPECT_EQ(t.data, nullptr);

    s.setGamma(2.26);
    s.setColorMode(7);
    s.setScanSource(9);
    s.setOrientation(1);
    s.setTopPixelToFill(2.5f);
    s.setRightPixelToFill(1.37f);
    s.setAutoCrop(-3);
    s.setIsHalfTone(2);
    s.setDescreen(-1);
    s.setRemoveBackground(-2);
    s.setBrightness(ST_CHANNEL{1, 2, 3, 4});
    s.setThreshold(99);
    s.setPaperSize(26);
    const ScanSetting u = MakeScanSetting(s, Layout(0, 0, 8.27f, 11.69f), 600.7f, true);
    // The added 0.05 rounds to the nearest tenth: 2.31 x 10 = 23.1 gives 23, while plain
    // truncation of 22.6 would give 22.
    EXPECT_EQ(u.gamma, 23);          // trunc((2.26 + 0.05) x 10)
    EXPECT_EQ(u.ColorType, 3);       // at most 3
    EXPECT_EQ(u.Source, 4);          // at most 4
    EXPECT_EQ(u.orientation, 0);     // the page lies "left"
    EXPECT_EQ(u.topPixelToFill, 25); // millimetres to tenths
    // 1.37 mm is 13.7 tenths; the fraction is cut, not rounded up to 14.
    EXPECT_EQ(u.rightPixelToFill, 13);
    // -3 here and 2 for the halftone both come out as 1, so these two fields are reduced to a
    // flag. Descreen and background removal below keep their negative values unchanged.
    EXPECT_EQ(u.autoCrop, 1);
    EXPECT_EQ(u.isHalfTone, 1);
    EXPECT_EQ(u.descreen, -1);
    EXPECT_EQ(u.removeBackground, -2);
    EXPECT_EQ(u.bright.blue, 4);
    EXPECT_EQ(u.threshold, 99);
    EXPECT_EQ(u.paperSize, 26);
    EXPECT_EQ(u.Resolution, 600);
    EXPECT_EQ(u.window.right, 827); // A4, in hundredths of an inch
    EXPECT_EQ(u.window.bottom, 1169);
    s.setOrientation(0);
    // The setting goes back from 1, which gave 0 above even with A3, so this 0 has to come from
    // the device not being A3.
    EXPECT_EQ(MakeScanSetting(s, Layout(0, 0, 1, 1), 300, false).orientation, 0); // no A3
}

TEST_F(ScanStart, WithoutAScannerNoThreadStarts)
{
    int started = 0;
    // This starter counts its calls but still starts a real thread, so an unwanted start shows up
    // as a count and not as a changed answer from StartScan.
    SetScanThreadStarterForTesting([&](std::function<void()> body) {
        ++started;
        std::thread(std::move(body)).detach();
        return true;
    });
    // Preset to 1 so that the 0 read afterwards can only have been stored by StartScan.
    std::atomic<int> running{1};
    EXPECT_EQ(StartScan(&running), kStartScanNoDevice);
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(started, 0);
    ASSERT_EQ(m_presenter->Shown().size(), 1u);
    EXPECT_EQ(m_presenter->Shown()[0].message, "POWER_OFF");
    EXPECT_EQ(gCurrentState.load(), STATE5);
}

TEST_F(ScanStart, NotEnoughDiskSpaceIsToldBeforeTheScan)
{
    m_sim->PlugUsbScanner();
    FacadeDeps deps = m_sim->Deps(m_pages);
    // Only the free-space query is replaced, with one that answers 1000 bytes; the scanner itself
    // stays plugged in, so the disk check alone can refuse the job.
    deps.manager.scan.freeSpace = [] { return std::uint64_t(1000); };
    g_PSM.setDeps(std::move(deps));
    std::atomic<int> running{1};
    EXPECT_EQ(StartScan(&running), kStartScanNoDiskSpace);
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(conditionCode.load(), TWCC_NODS);
    ASSERT_EQ(m_presenter->Shown().size(), 1u);
    EXPECT_EQ(m_presenter->Shown()[0].message, "OUT_OF_MEMERY");
    EXPECT_TRUE(SentMessages().empty());
    // Without the window the host hears it from MSG_ENABLEDS.
    gCurrentState.store(STATE4);
    // TWAIN accepts MSG_ENABLEDS in state 4, hence the store just above. A refused enable must
    // leave the source in that state, so the host may try again.
    TW_USERINTERFACE ui{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NODS);
    EXPECT_EQ(gCurrentState.load(), STATE4);
}

// Plays the host's whole side of a three-sheet job: image info, strips until the page is done,
// then MSG_ENDXFER, which moves on to the next page.
TEST_F(ScanStart, AFeederJobIsAnnouncedOncePerPageWithStripsEqualToThePageFiles)
{
    scansim::Config config;
    config.feederSheets = 3;
    m_sim->PlugUsbScanner(config);
    Feeder();
    VXQD7176_ScanImgSetting::currentScanImgSetting().setColorMode(1);
    EXPECT_EQ(StartScanWithoutWindow(), 0);
    // The scan thread fills the image list and sets the state, so the test joins its end before it
    // reads either.
    ASSERT_TRUE(WaitForScanThread(60000));
    ASSERT_EQ(g_PSM.scanedImages.images.size(), 3u);
    EXPECT_EQ(gCurrentState.load(), STATE6);
    // One message for three pages: at this point just the first page has been announced, and the
    // later ones wait for MSG_ENDXFER.
    EXPECT_EQ(SentMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
    // The job the device received: 300 dpi gray from the feeder.
    const scansim::JobSettings job = m_sim->m_usb->device().Settings();
    EXPECT_EQ(job.resolutionIndex, 3);
    EXPECT_EQ(job.bitsPerPixel, 8);

    for (int page = 0; page < 3; ++page) {
        const ScanedImageStruct& p = g_PSM.scanedImages.images[std::size_t(page)];
        TW_IMAGEINFO info{};
        ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
        EXPECT_EQ(info.PixelType, TWPT_GRAY);
        EXPECT_EQ(info.ImageWidth, p.width);
        Bytes rows, buffer(50000);
        for (;;) {
            // A fresh structure for each strip, so no field left from the strip before can pass
            // for an answer.
            TW_IMAGEMEMXFER x{};
            // The host owns the memory and passes a plain pointer, so the same buffer serves every
            // strip.
            x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            x.Memory.Length = std::uint32_t(buffer.size());
            x.Memory.TheMem = buffer.data();
            const TW_UINT16 rc = Call(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
            ASSERT_TRUE(rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) << rc;
            // Only BytesWritten bytes count, since a strip need not fill the 50000-byte buffer.
            // The append comes before the TWRC_XFERDONE test because the last strip carries data
            // too; leaving the loop first would lose the page's last rows.
            rows.insert(rows.end(), buffer.begin(), buffer.begin() + x.BytesWritten);
            if (rc == TWRC_XFERDONE)
                break;
        }
        EXPECT_EQ(rows, ReadFile(p.filename)) << "page " << page;
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(Call(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), TWRC_SUCCESS);
        // The count is what remains after the page just ended: 2, 1, then 0.
        EXPECT_EQ(pending.Count, 2 - page);
    }
    // The first message came from the scan thread, the next two from ending pages 0 and 1. Ending
    // the last page leaves nothing pending, so the host is asked to close the source and the state
    // falls back to 5.
    EXPECT_EQ(SentMessages(), (std::vector<TW_UINT16>{MSG_XFERREADY, MSG_XFERREADY, MSG_XFERREADY,
                                                      MSG_CLOSEDSREQ}));
    EXPECT_EQ(gCurrentState.load(), STATE5);
    EXPECT_TRUE(m_presenter->Shown().empty());
}

TEST_F(ScanStart, ACancelAfterTwoPagesStillDeliversTwo)
{
    scansim::Config config;
    config.feederSheets = 4;
    m_sim->PlugUsbScanner(config);
    Feeder();
    // The cancel falls on the third of four sheets, so pages one and two are complete and are
    // kept; the job still counts as having something to deliver.
    CancelAtPage(3);
    std::atomic<int> running{1};
    EXPECT_EQ(StartScan(&running), 0);
    ASSERT_TRUE(WaitForScanThread(60000));
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(g_PSM.scanedImages.images.size(), 2u);
    EXPECT_EQ(gCurrentState.load(), STATE6);
    EXPECT_EQ(SentMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_TRUE(m_presenter->Shown().empty());
}

TEST_F(ScanStart, ACancelledJobWithoutPagesSendsNothingFromTheWindow)
{
    scansim::Config config;
    config.feederSheets = 2;
    m_sim->PlugUsbScanner(config);
    Feeder();
    // Cancelling at the first page leaves the job without any page, the case in which the two ways
    // of starting a scan differ.
    CancelAtPage(1);
    std::atomic<int> running{1};
    EXPECT_EQ(StartScan(&running), 0);
    ASSERT_TRUE(WaitForScanThread(60000));
    EXPECT_EQ(running.load(), 0);
    EXPECT_TRUE(g_PSM.scanedImages.images.empty());
    EXPECT_EQ(gCurrentState.load(), STATE5);
    EXPECT_TRUE(SentMessages().empty()); // the window stays for another try
    // Without the window the host is asked to close the source instead.
    EXPECT_EQ(StartScanWithoutWindow(), 0);
    ASSERT_TRUE(WaitForScanThread(60000));
    // The list was still empty after the first job, so this single message belongs to the second
    // one.
    EXPECT_EQ(SentMessages(), std::vector<TW_UINT16>{MSG_CLOSEDSREQ});
    EXPECT_EQ(gCurrentState.load(), STATE5);
}

TEST_F(ScanStart, AThreadThatCannotStartIsToldAndTheNextScanWorks)
{
    m_sim->PlugUsbScanner();
    // A starter that answers false stands for a system that cannot make another thread; the job
    // body is dropped without being run.
    SetScanThreadStarterForTesting([](std::function<void()>) { return false; });
    std::atomic<int> running{1};
    EXPECT_EQ(StartScan(&running), kStartScanNoThread);
    EXPECT_EQ(running.load(), 0);
    gCurrentState.store(STATE4);
    TW_USERINTERFACE ui{};
    EXPECT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    // The host never sees kStartScanNoThread; for it the failure is translated into the low-memory
    // condition code.
    EXPECT_EQ(Condition(), TWCC_LOWMEMORY);
    EXPECT_EQ(gCurrentState.load(), STATE4);

    // The empty starter brings std::thread back, and the same enable call that failed above must
    // now go through, so a failed start leaves nothing behind that blocks a later one.
    SetScanThreadStarterForTesting({});
    ASSERT_EQ(Call(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_TRUE(WaitForScanThread(60000));
    EXPECT_EQ(g_PSM.scanedImages.images.size(), 1u);
    EXPECT_EQ(SentMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
}

TEST_F(ScanStart, AJobEndingAfterTheHostLeftIsDropped)
{
    scansim::Config config;
    config.feederSheets = 2;
    m_sim->PlugUsbScanner(config);
    Feeder();
    // The host disables the source while the first page arrives.
    SetScanProgressWindowFactory([] {
        auto window = std::make_shared<twaintest::RecordingWindow>();
        // Runs in the middle of the job, as a host's MSG_DISABLEDS would. The state test lets the
        // first page alone trigger it, since LeaveScanState has moved the state to 4 by the next
        // one.
        window->onPage = [](twaintest::RecordingWindow&, int) {
            if (gCurrentState.load() == STATE5)
                LeaveScanState(STATE4);
        };
        return window;
    });
    EXPECT_EQ(StartScanWithoutWindow(), 0);
    ASSERT_TRUE(WaitForScanThread(60000));
    EXPECT_EQ(gCurrentState.load(), STATE4);
    EXPECT_TRUE(g_PSM.scanedImages.images.empty());
    EXPECT_TRUE(SentMessages().empty());
    // Dropping the job covers the disk as well as the list: no page file may stay behind.
    EXPECT_EQ(PageFiles(m_pages), 0);
}

} // namespace
