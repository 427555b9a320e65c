// The scan-header engines over the USB transport, through the lld functions:
// the simulated scanner of their protocol behind a simulated USB device, a
// USB device record, and the engine choosing CUSBStream itself. A whole job,
// the USB lock released at close, and panel events on the interrupt pipe.
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <future>

#include "mac_Scanner/swlld/header/headerengine_testutil.h"
#include "mac_Scanner/swlld/usb/usbstream.h"
#include "platform/paths/paths.h"
#include "tests/scansim/headerusb.h"

namespace headertest {
// The clock's address goes into every OpenDevice call of this fixture, while g_tmp stays empty
// until SetUp fills it from that test's own root.
FakeClock g_clock{1'000'000'000ull};
std::string g_tmp;
} // namespace headertest

namespace {

namespace fs = std::filesystem;
using namespace headertest;
using namespace std::chrono_literals;

using UsbHeaderScanner = scansim::HeaderUsbScanner;
constexpr std::uint16_t kVid = UsbHeaderScanner::kVid;
constexpr std::uint16_t kPid = UsbHeaderScanner::kPid;

// The parameter is the platform type given to the device record. Each test runs once with 7 and
// once with 1, so whatever it expects must hold for both engines.
class HeaderUsb : public ::testing::TestWithParam<unsigned char>
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template must be a writable string; m_root is
        // taken from it only afterwards.
        std::string tmpl = (fs::temp_directory_path() / "headerusb_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        // The root has to be set before TempDir is asked, or g_tmp would lie outside the directory
        // that TearDown removes.
        vx::paths::SetRoot(m_root);
        g_tmp = vx::paths::TempDir();
        fs::create_directories(g_tmp);
        vx::usb::InstallBus(&m_bus);
        a3enginetest::QuietLldLog("A3_TEST_LOG");
    }
    // The order matters: the handle is closed while the simulated scanner and the bus are still
    // there, then the scanner goes, and only then is the bus uninstalled. A test that closed its
    // own handle leaves null here, so nothing is closed twice.
    void TearDown() override
    {
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        m_handle = nullptr;
        m_scanner.reset();
        vx::usb::InstallBus(nullptr);
        vx::paths::SetRoot("");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    // No stream maker is passed, which leaves the choice of stream to the engine. The simulated
    // scanner must exist before OpenDevice, and the same m_location goes into the scanner, the
    // address text and later the lock path.
    unsigned char Open(const HeaderConfig& cfg)
    {
        const std::uint8_t port = 3;
        m_location = vx::usb::MakeLocationId(1, &port, 1);
        m_scanner = std::make_unique<UsbHeaderScanner>(m_bus, m_location, cfg);
        tagDevice d{};
        std::snprintf(d.address, sizeof d.address, "usb=%u", m_location);
        std::snprintf(d.modelName, sizeof d.modelName, "Header scanner");
        d.vendorId = kVid;
        d.productId = kPid;
        d.connType = LLD_CONN_USB;
        d.platformType = GetParam();
        return a3enginetest::OpenDevice(&d, &m_handle, &g_clock);
    }
    // An flock lock belongs to the open file description, so this fresh descriptor conflicts with
    // the engine's lock even within one process. A lock file that can't be opened counts as not
    // held, and a lock won here is dropped again by the close.
    bool LockHeld()
    {
        const int fd = ::open(CUSBStream::LockPath(m_location).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        return held;
    }

    vx::usb::SimBus m_bus;
    std::string m_root;
    std::uint32_t m_location = 0;
    std::unique_ptr<UsbHeaderScanner> m_scanner;
    IScanner* m_handle = nullptr;
};

TEST_P(HeaderUsb, AJobOverUsbAndTheLockReleasedAtClose)
{
    ASSERT_EQ(Open({}), 0);
    EXPECT_TRUE(LockHeld());
    tagScanParameter p = Param(SCANSRC_FLATBED, LLD_COLOR_GRAY, 150, 300, 240, false);
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    std::vector<unsigned char> buf(256 * 1024), page;
    TagPageInfo info{};
    bool end = false;
    // The deadline keeps a job that never ends from hanging the test; the assertion after the loop
    // then fails.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!end && std::chrono::steady_clock::now() < deadline) {
        unsigned int n = 0;
        char pageEnd = 0, jobEnd = 0;
        const unsigned char rc = lld_read_scan(m_handle, buf.data(), static_cast<int>(buf.size()),
                                               &n, &pageEnd, &jobEnd);
        // With this code the buffer holds a page record instead of image bytes, so it is copied
        // out and not appended to the page. NOT_READY brings nothing and the loop just asks again.
        if (rc == lld::ERROR_IMAGE_INFO)
            std::memcpy(&info, buf.data(), sizeof info);
        else if (rc == 0)
            page.insert(page.end(), buf.begin(), buf.begin() + n);
        else
            ASSERT_EQ(rc, lld::NOT_READY);
        end = jobEnd != 0;
    }
    ASSERT_TRUE(end);
    EXPECT_EQ(info.w, 300u);
    EXPECT_EQ(info.h, 240u);
    const auto sent = m_scanner->device().PagesSent();
    ASSERT_EQ(sent.size(), 1u);
    int w = 0, h = 0, comps = 0;
    const std::vector<unsigned char> dec = DecodeJpeg(sent[0], &w, &h, &comps);
    // The M engine scans 150 dpi as it is; both deliver the device's page.
    EXPECT_TRUE(page == Fit(dec, w, h, comps, 300, 240));
    ASSERT_EQ(lld_close_device(m_handle), 0);
    // Cleared at once, because TearDown closes any handle that isn't null.
    m_handle = nullptr;
    EXPECT_FALSE(LockHeld());
}

TEST_P(HeaderUsb, PanelEventsArriveOnTheInterruptPipe)
{
    ASSERT_EQ(Open({}), 0);
    m_scanner->Panel({'V', 3, 4, 1, 2, 0, 1});
    tagPanelScanButtonInfo info{};
    ASSERT_EQ(lld_read_usb_interrupt(m_handle, &info), 0);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.tag, 'V');
    EXPECT_EQ(info.resolution, 3);
    EXPECT_EQ(info.colorType, 4);
    EXPECT_EQ(info.mergeScan, 1);
    // Another packet is no event.
    m_scanner->Panel({'X', 1, 1, 1, 1, 1, 1});
    info = tagPanelScanButtonInfo{};
    info.tag = 0x55;
    ASSERT_EQ(lld_read_usb_interrupt(m_handle, &info), 0);
    EXPECT_EQ(info.valid, 0);
    // An aborted wait returns 0 and leaves the record as it was.
    tagPanelScanButtonInfo untouched{};
    // The 77 is a marker: it survives only if the aborted read writes nothing into the record.
    untouched.resolution = 77;
    // The future is declared after the record and its destructor waits for the thread, so the
    // record outlives the read that points to it.
    auto waiting = std::async(std::launch::async,
                              [&] { return lld_read_usb_interrupt(m_handle, &untouched); });
    // Gives the other thread time to be inside its wait before the abort comes.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(lld_abort_usb_interrupt(m_handle), 0);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_EQ(untouched.resolution, 77);
    EXPECT_EQ(untouched.valid, 0);
}

// Every value except 7 is named M, so a third platform type needs a name of its own: test names
// must be unique.
INSTANTIATE_TEST_SUITE_P(Engines, HeaderUsb, ::testing::Values(7, 1), [](const auto& info) {
    return info.param == 7 ? std::string("ScanHeader") : std::string("M");
});

} // namespace
