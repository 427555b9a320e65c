// The A3 engine over the USB transport, driven through the lld functions as
// the scan manager calls them: the simulated A3 scanner sits behind a
// simulated USB device, lld_open_device gets a USB device record, and the
// engine picks CUSBStream itself. Whole jobs (flatbed, feeder), a device
// pulled out mid-transfer, panel events on the interrupt pipe, and the lock
// that keeps a second process off the scanner.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "mac_Scanner/swlld/a3/tscanner_a3.h"
#include "mac_Scanner/swlld/usb/usbscanner_testutil.h"
#include "mac_Scanner/swlld/usb/usbstream.h"
#include "platform/paths/paths.h"
#include "platform/usb/usbsim.h"
#include "tests/scansim/scansim.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using a3enginetest::FilesIn;
using a3enginetest::Page;
using usbscantest::UsbScanner;

std::uint32_t Location(std::uint8_t port) { return vx::usb::MakeLocationId(1, &port, 1); }

// Whether some open file holds the scanner's USB lock: a lock attempt through
// a file of our own competes with any other open file, in this process or not.
bool LockHeld(std::uint32_t location)
{
    const int fd =
        ::open(CUSBStream::LockPath(location).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd); // releases our own lock if we got it
    return held;
}

// Gray, raw lines: the pixels must be the device's exactly.
tagScanParameter Param(int src, int res, unsigned w, unsigned h)
{
    return a3enginetest::Param(src, LLD_COLOR_GRAY, res, w, h, true);
}

struct Job
{
    std::vector<Page> pages;
    int pageEnds = 0; // reads that carried the page-end flag
    bool jobEnd = false;
    unsigned char error = 0; // the first error code of lld_read_scan
};

class UsbEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "usbengine_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        vx::paths::SetRoot(m_root);
        // With a root set, the user's temporary folder (page spool files, data
        // pools, the in-use marker) is the system one (USB lock files) in it.
        m_tmp = vx::paths::TempDir();
        fs::create_directories(m_tmp);
        ASSERT_EQ(vx::paths::UserTempDir(), m_tmp);
        ASSERT_EQ(m_tmp.rfind(m_root, 0), 0u);
        vx::usb::InstallBus(&m_bus);
        a3enginetest::QuietLldLog("USBENGINE_TEST_LOG");
        SetA3LastUnlockTick(0); // no earlier unlock: no relock pause
    }

    void TearDown() override
    {
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        m_handle = nullptr;
        SetLldLogSink({});
        vx::usb::InstallBus(nullptr);
        vx::paths::SetRoot("");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    static tagDevice UsbRecord(const std::string& address)
    {
        tagDevice d{};
        std::snprintf(d.address, sizeof d.address, "%s", address.c_str());
        std::snprintf(d.modelName, sizeof d.modelName, "QD 7176");
        d.vendorId = usbscantest::kVid;
        d.productId = usbscantest::kPid;
        d.connType = LLD_CONN_USB;
        d.platformType = 11;
        return d;
    }
    static std::string UsbAddress(std::uint32_t location)
    {
        return "usb=" + std::to_string(location);
    }

    // Sets, starts and reads the whole job the way the scan manager does.
    // `onRead` runs before every lld_read_scan.
    Job RunJob(tagScanParameter p, const std::function<void()>& onRead = {})
    {
        Job job;
        EXPECT_EQ(lld_set_scan_param(m_handle, &p), 0);
        const unsigned char started = lld_start_scan(m_handle);
        if (started != 0) {
            job.error = started;
            return job;
        }
        std::vector<unsigned char> buf(256 * 1024);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (onRead)
                onRead();
            unsigned int n = 0;
            char pageEnd = 0, jobEnd = 0;
            const unsigned char rc = lld_read_scan(
                m_handle, buf.data(), static_cast<int>(buf.size()), &n, &pageEnd, &jobEnd);
            if (rc == lld::NOT_READY) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (rc == lld::ERROR_IMAGE_INFO) {
                Page pg;
                std::memcpy(&pg.info, buf.data(), sizeof pg.info);
                job.pages.push_back(pg);
                continue;
            }
            if (rc != 0) {
                job.error = rc;
                break;
            }
            if (!job.pages.empty())
                job.pages.back().data.insert(job.pages.back().data.end(), buf.begin(),
                                             buf.begin() + n);
            job.pageEnds += pageEnd != 0;
            if (jobEnd) {
                job.jobEnd = true;
                break;
            }
        }
        return job;
    }

    void ExpectNothingLeft(std::uint32_t location)
    {
        EXPECT_FALSE(LockHeld(location));
        // Only the USB lock files stay (shared, never removed).
        for (const std::string& name : FilesIn(m_tmp))
            EXPECT_EQ(name.rfind(".vxm_scan_lock_usb_", 0), 0u) << "left behind: " << name;
    }

    std::string m_root, m_tmp;
    vx::usb::SimBus m_bus;
    IScanner* m_handle = nullptr;
};

void ExpectExactPage(const Page& pg, int pageNumber, unsigned w, unsigned h)
{
    ASSERT_EQ(pg.info.w, w);
    ASSERT_EQ(pg.info.h, h);
    ASSERT_EQ(pg.info.bpp, 8);
    const std::vector<std::uint8_t> want =
        scansim::MakePage(pageNumber, static_cast<int>(w), static_cast<int>(h), 8);
    ASSERT_EQ(pg.data.size(), want.size());
    std::size_t bad = 0, first = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        if (pg.data[i] != want[i] && bad++ == 0)
            first = i;
    EXPECT_EQ(bad, 0u) << "page " << pageNumber << ": first difference at byte " << first;
}

// ---------------------------------------------------------------- whole jobs

TEST_F(UsbEngineTest, FlatbedPageByLocationId)
{
    // A second scanner of the same kind on the bus: the location id must pick
    // the right one (the first by vid/pid is the other).
    UsbScanner other(m_bus, Location(2), {}, "OTHER01");
    UsbScanner scanner(m_bus, Location(7));
    tagDevice d = UsbRecord(UsbAddress(scanner.location()));
    ASSERT_EQ(lld_open_device(&d, &m_handle), 0);
    ASSERT_NE(m_handle, nullptr);
    EXPECT_TRUE(LockHeld(scanner.location()));
    EXPECT_FALSE(LockHeld(other.location()));
    EXPECT_EQ(scanner.usb().ClaimCount(0), 1);
    EXPECT_EQ(other.usb().ClaimCount(0), 0);

    const Job job = RunJob(Param(SCANSRC_FLATBED, 300, 200, 150));
    ASSERT_TRUE(job.jobEnd) << int(job.error);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pageEnds, 1);
    EXPECT_EQ(job.pages[0].info.isAutoSrcADF, 1);
    ExpectExactPage(job.pages[0], 1, 200, 150);
    // lock, reset, settings, start, request, end job, unlock. The engine
    // unlocks after it has reported the job's end, on its own thread.
    EXPECT_TRUE(scanner.device().WaitForMessage(1, 5000));
    EXPECT_EQ(scanner.device().Messages(), (std::vector<std::uint16_t>{0, 8, 7, 2, 5, 4, 1}));
    EXPECT_TRUE(other.device().Messages().empty());
    EXPECT_EQ(scanner.device().Settings().source, 1);
    // The transport's rule: no bulk IN transfer asks for more than 4096 bytes.
    for (std::size_t n : scanner.usb().ReadRequests(usbscantest::kBulkIn))
        ASSERT_LE(n, 4096u);
    EXPECT_TRUE(LockHeld(scanner.location())); // still open between jobs

    EXPECT_EQ(lld_close_device(m_handle), 0);
    m_handle = nullptr;
    EXPECT_EQ(scanner.usb().ClaimCount(0), 0);
    ExpectNothingLeft(scanner.location());
}

TEST_F(UsbEngineTest, FeederPagesByVendorAndProductId)
{
    scansim::Config cfg;
    cfg.feederSheets = 3;
    cfg.rowsPerPacket = 50; // 1164 lines: the last packet holds 14
    UsbScanner scanner(m_bus, Location(3), cfg);
    tagDevice d = UsbRecord(""); // no address: the first device with the vid and pid
    ASSERT_EQ(lld_open_device(&d, &m_handle), 0);
    EXPECT_TRUE(LockHeld(scanner.location()));

    const Job job = RunJob(Param(SCANSRC_ADF, 200, 828, 1164));
    ASSERT_TRUE(job.jobEnd) << int(job.error);
    ASSERT_EQ(job.pages.size(), 3u);
    EXPECT_EQ(job.pageEnds, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(job.pages[i].info.isAutoSrcADF, 2);
        ExpectExactPage(job.pages[i], i + 1, 828, 1164);
    }
    EXPECT_EQ(scanner.device().PagesSent(), 3);
    EXPECT_EQ(scanner.device().Settings().source, 2);

    EXPECT_EQ(lld_close_device(m_handle), 0);
    m_handle = nullptr;
    ExpectNothingLeft(scanner.location());
}

TEST_F(UsbEngineTest, ADeviceRemovedMidTransferEndsTheJobWithConnectionLost)
{
    scansim::Config cfg;
    cfg.feederSheets = 3;
    cfg.rowsPerPacket = 32;
    cfg.packetDelayMs = 2; // keeps the transfer going while the cable is pulled
    UsbScanner scanner(m_bus, Location(4), cfg);
    tagDevice d = UsbRecord(UsbAddress(scanner.location()));
    ASSERT_EQ(lld_open_device(&d, &m_handle), 0);

    // Pulled in the second page, from another thread, while the engine's
    // scan thread reads.
    std::atomic<bool> pulled{false};
    std::thread puller([&] {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (scanner.device().DataPacketsSent() < 45 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        m_bus.Unplug(scanner.location());
        pulled.store(true);
    });
    // The job's data pool files, seen while it runs, must be gone afterwards.
    bool sawPoolFile = false;
    const Job job = RunJob(Param(SCANSRC_ADF, 200, 828, 1164), [&] {
        for (const std::string& name : FilesIn(m_tmp))
            sawPoolFile |= name.rfind("RawData", 0) == 0 || name.rfind("AdjData", 0) == 0;
    });
    puller.join();
    EXPECT_TRUE(sawPoolFile);
    ASSERT_TRUE(pulled.load());
    EXPECT_FALSE(job.jobEnd);
    EXPECT_EQ(job.error, lld::ScanDrv_STATUS_UNCONNECT);
    EXPECT_LT(job.pages.size(), 3u);
    // Whatever page was delivered whole is the device's; a cut page never is.
    for (std::size_t i = 0; i < job.pages.size() && i + 1 < 3; ++i)
        if (job.pages[i].data.size() == std::size_t(828) * 1164)
            ExpectExactPage(job.pages[i], int(i) + 1, 828, 1164);

    // The read after the error keeps reporting it; close cleans up all the same.
    unsigned char buf[256];
    unsigned int n = 0;
    char pageEnd = 0, jobEnd = 0;
    EXPECT_EQ(lld_read_scan(m_handle, buf, sizeof buf, &n, &pageEnd, &jobEnd),
              lld::ScanDrv_STATUS_UNCONNECT);
    lld_close_device(m_handle);
    m_handle = nullptr;
    EXPECT_EQ(scanner.usb().ClaimCount(0), 0);
    ExpectNothingLeft(scanner.location());

    // Gone means gone: there is nothing to open any more.
    tagDevice again = UsbRecord(UsbAddress(scanner.location()));
    IScanner* h = nullptr;
    EXPECT_NE(lld_open_device(&again, &h), 0);
    EXPECT_EQ(h, nullptr);
    ExpectNothingLeft(scanner.location());
}

// ---------------------------------------------------------------- panel

TEST_F(UsbEngineTest, PanelEventsAndAbortThroughTheLldFunctions)
{
    UsbScanner scanner(m_bus, Location(5));
    tagDevice d = UsbRecord(UsbAddress(scanner.location()));
    ASSERT_EQ(lld_open_device(&d, &m_handle), 0);

    // A panel event: 'V' and its six bytes.
    scanner.device().PushPanelEvent({3, 4, 1, 2, 0, 1});
    tagPanelScanButtonInfo info{};
    ASSERT_EQ(lld_read_usb_interrupt(m_handle, &info), 0);
    const std::uint8_t expected[8] = {1, 'V', 3, 4, 1, 2, 0, 1};
    EXPECT_EQ(std::memcmp(&info, expected, 8), 0);

    // Another interrupt packet is no event, nor is a 'V' cut short: its
    // missing bytes would start a scan with settings nobody chose.
    for (const std::vector<std::uint8_t>& packet :
         {std::vector<std::uint8_t>{0x01, 0x02}, std::vector<std::uint8_t>{'V', 3, 4, 1}}) {
        scanner.device().PushInterruptPacket(packet);
        info.valid = 1;
        ASSERT_EQ(lld_read_usb_interrupt(m_handle, &info), 0);
        EXPECT_EQ(info.valid, 0) << packet.size() << "-byte packet";
    }

    // The scan manager takes the device from the panel watcher: an abort from
    // another thread ends the pending read, which reports no event.
    std::memset(&info, 0, sizeof info);
    auto waiting =
        std::async(std::launch::async, [&] { return lld_read_usb_interrupt(m_handle, &info); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout); // it really waits
    EXPECT_EQ(lld_abort_usb_interrupt(m_handle), 0);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_EQ(info.valid, 0);

    // An abort that comes before the read is not lost: the read ends at once.
    EXPECT_EQ(lld_abort_usb_interrupt(m_handle), 0);
    auto next =
        std::async(std::launch::async, [&] { return lld_read_usb_interrupt(m_handle, &info); });
    ASSERT_EQ(next.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(next.get(), 0);
    EXPECT_EQ(info.valid, 0);

    // It is used up by that read: the watcher goes on receiving events.
    scanner.device().PushPanelEvent({1, 2, 3, 4, 5, 6});
    ASSERT_EQ(lld_read_usb_interrupt(m_handle, &info), 0);
    const std::uint8_t second[8] = {1, 'V', 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(&info, second, 8), 0);

    // A scan after the panel watcher gave the device back.
    const Job job = RunJob(Param(SCANSRC_FLATBED, 300, 120, 80));
    ASSERT_TRUE(job.jobEnd) << int(job.error);
    ASSERT_EQ(job.pages.size(), 1u);
    ExpectExactPage(job.pages[0], 1, 120, 80);

    EXPECT_EQ(lld_close_device(m_handle), 0);
    m_handle = nullptr;
    ExpectNothingLeft(scanner.location());
}

// ---------------------------------------------------------------- lock

// lld_open_device in a child process (fork): its code, or -1 when the child
// did not end normally. The child closes what it opened.
int OpenInChild(const tagDevice& record)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::alarm(20); // a child that hangs fails the test instead of blocking it
        SetLldLogSink([](const std::string&) {});
        tagDevice d = record;
        IScanner* h = nullptr;
        const unsigned char code = lld_open_device(&d, &h);
        if (code == 0 && h != nullptr)
            lld_close_device(h);
        ::_exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(UsbEngineTest, ASecondProcessFindsTheOpenScannerBusy)
{
    UsbScanner scanner(m_bus, Location(6));
    UsbScanner other(m_bus, Location(8), {}, "OTHER02");
    tagDevice d = UsbRecord(UsbAddress(scanner.location()));
    ASSERT_EQ(lld_open_device(&d, &m_handle), 0);

    EXPECT_EQ(OpenInChild(d), lld::ScanDrv_STATUS_DEVICE_BUSY);
    // Another scanner of the kind is free.
    EXPECT_EQ(OpenInChild(UsbRecord(UsbAddress(other.location()))), 0);

    EXPECT_EQ(lld_close_device(m_handle), 0);
    m_handle = nullptr;
    EXPECT_EQ(OpenInChild(d), 0); // free once closed
    ExpectNothingLeft(scanner.location());
}

} // namespace
