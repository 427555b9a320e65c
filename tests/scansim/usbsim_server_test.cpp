// The simulated USB bus of another process, as the programs use it:
// usbsim_server runs as a child process and lldscan (a child too) and this
// test reach its bus through its socket. A feeder job by device URI and
// discovery, a scanner pulled out mid-job, arrivals and removals seen by a
// watcher here, panel events on the interrupt pipe, the USB lock between two
// processes, and a job of the scan-header protocol, through the scanner
// library.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/scanlld.h"
#include "mac_Scanner/swlld/usb/usbstream.h"
#include "platform/paths/paths.h"
#include "platform/usb/simsocket.h"
#include "platform/usb/vendorid.h"
#include "tests/scansim/usbsimprocess.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint16_t kPid = 0x6301; // the simulator's default: a model with a feeder

std::string Hex(unsigned long v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lx", v);
    return text;
}

// The device URI of the simulator's scanner at that location.
std::string Uri(std::uint32_t location)
{
    return "usb://" + Hex(vx::usb::kMakerVendorId) + "/" + Hex(kPid) + "/" + Hex(location) +
           "/scan_safe";
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Bmp
{
    int width = 0, height = 0, bits = 0;
    bool whole = false; // as long as its header says
};

Bmp ReadBmp(const std::string& path)
{
    const std::vector<unsigned char> b = ReadFile(path);
    Bmp bmp;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return bmp;
    auto le32 = [&](std::size_t at) {
        return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
               std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24;
    };
    bmp.width = int(le32(18));
    bmp.height = std::abs(int(le32(22)));
    bmp.bits = b[28] | b[29] << 8;
    bmp.whole = b.size() == le32(2);
    return bmp;
}

// Whether some open file holds the scanner's USB lock.
bool LockHeld(const std::string& tmp, std::uint32_t location)
{
    const std::string path = tmp + "/.vxm_scan_lock_usb_" + std::to_string(location);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// What a watch reported, in order.
class Events
{
public:
    void Add(const vx::usb::DeviceId& id, bool attached)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seen.push_back(Hex(id.locationId) + (attached ? " arrived " : " left ") +
                         id.serialNumber);
        m_changed.notify_all();
    }
    std::vector<std::string> WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, 10s, [&] { return m_seen.size() >= n; });
        return m_seen;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_seen;
};

class UsbSimServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "usbsim_server_test.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_dir = tmpl;
        m_root = m_dir + "/root";
        m_tmp = m_root + "/tmp";
        m_out = m_dir + "/out";
        fs::create_directories(m_tmp);
        std::string error;
        ASSERT_TRUE(m_sim.Start(&error)) << error;
        SetLldLogSink([](const std::string&) {});
    }
    void TearDown() override
    {
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        vx::usb::InstallBus(nullptr);
        vx::paths::SetRoot("");
        SetLldLogSink({});
        // The simulator ends by itself, its socket gone.
        EXPECT_TRUE(m_sim.Stop());
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // The environment of the programs under test: the simulator's bus and a
    // private root for their temporary files and lock files.
    std::vector<std::string> Env() const
    {
        return {m_sim.EnvironmentEntry(), "VX_ROOT=" + m_root, "TMPDIR=" + m_tmp};
    }

    // This process as a client of the simulator's bus, through the scanner
    // library: the lld functions open the scanner at `location`.
    unsigned char OpenHere(std::uint32_t location, int platformType)
    {
        m_bus = std::make_unique<vx::usb::SimSocketBus>(m_sim.SocketPath());
        vx::usb::InstallBus(m_bus.get());
        vx::paths::SetRoot(m_root);
        return OpenRecord(location, platformType, &m_handle);
    }

    // lld_open_device of the scanner in a child process (its own connections
    // to the simulator): its code, or -1 when the child did not end normally.
    int OpenInChild(std::uint32_t location)
    {
        const pid_t pid = ::fork();
        if (pid < 0)
            return -1;
        if (pid == 0) {
            ::alarm(20); // a child that hangs fails the test instead of blocking it
            vx::usb::SimSocketBus bus(m_sim.SocketPath());
            vx::usb::InstallBus(&bus);
            IScanner* h = nullptr;
            const unsigned char code = OpenRecord(location, 11, &h);
            if (code == 0 && h != nullptr)
                lld_close_device(h);
            ::_exit(code);
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    static unsigned char OpenRecord(std::uint32_t location, int platformType, IScanner** handle)
    {
        tagDevice d{};
        std::snprintf(d.address, sizeof d.address, "usb=%u", location);
        std::snprintf(d.modelName, sizeof d.modelName, "QD 7176");
        d.vendorId = vx::usb::kMakerVendorId;
        d.productId = kPid;
        d.connType = LLD_CONN_USB;
        d.platformType = std::uint8_t(platformType);
        return lld_open_device(&d, handle);
    }

    // Only the shared lock files stay in the temporary folder after a job.
    void ExpectNothingLeft()
    {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(m_tmp, ec)) {
            const std::string name = e.path().filename().string();
            const bool lock = name.rfind(".vxm_scan_lock_usb_", 0) == 0 ||
                              (name.size() > 7 && name.substr(name.size() - 7) == ".locker");
            EXPECT_TRUE(lock) << "left behind: " << e.path();
        }
    }

    scansim::UsbSimProcess m_sim;
    std::string m_dir, m_root, m_tmp, m_out;
    std::unique_ptr<vx::usb::SimSocketBus> m_bus;
    IScanner* m_handle = nullptr;
};

TEST_F(UsbSimServer, LldscanFindsAndScansTheScannerOfTheOtherProcess)
{
    ASSERT_TRUE(m_sim.Ok("add a3 1200000 sheets=2"));
    const auto found = scansim::RunProgram({VX_LLDSCAN_PATH, "--discover"}, Env());
    ASSERT_EQ(found.status, 0) << found.output;
    EXPECT_NE(found.output.find(Uri(0x1200000) + " LID:1200000;MDL:KS785ADN Series"),
              std::string::npos)
        << found.output;

    const auto r =
        scansim::RunProgram({VX_LLDSCAN_PATH, "--uri", Uri(0x1200000), "--source", "adf", "--mode",
                             "gray", "--res", "150", "--paper", "100x150", "--out", m_out},
                            Env());
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("2 page(s)"), std::string::npos) << r.output;
    for (const char* name : {"/page-001.bmp", "/page-002.bmp"}) {
        const Bmp page = ReadBmp(m_out + name);
        EXPECT_TRUE(page.whole) << name;
        EXPECT_EQ(page.bits, 8) << name;
        // 100 x 150 mm at 150 dpi.
        EXPECT_NEAR(page.width, 591, 4) << name;
        EXPECT_NEAR(page.height, 886, 4) << name;
    }
    // The job ran on the simulator: its feeder is empty now.
    EXPECT_NE(m_sim.Command("list").find("1200000 a3 vid=" + Hex(vx::usb::kMakerVendorId) +
                                         " pid=6301 serial=SIM1200000 sheets=0"),
              std::string::npos);
    EXPECT_FALSE(LockHeld(m_tmp, 0x1200000));
    ExpectNothingLeft();
}

TEST_F(UsbSimServer, AScannerPulledOutMidJobEndsTheScanWithConnectionLost)
{
    // Slow enough that the job is surely still running after two packets.
    ASSERT_TRUE(m_sim.Ok("add a3 1300000 sheets=3 delay=50 rows=32"));
    scansim::ChildProgram lldscan;
    ASSERT_TRUE(
        lldscan.Start({VX_LLDSCAN_PATH, "--uri", Uri(0x1300000), "--source", "adf", "--mode",
                       "gray", "--res", "200", "--paper", "105x148", "--out", m_out},
                      Env(), m_dir + "/lldscan.log"));
    ASSERT_EQ(m_sim.Command("wait-packets 1300000 2").rfind("ok", 0), 0u);
    ASSERT_TRUE(m_sim.Ok("remove 1300000"));
    EXPECT_EQ(lldscan.Wait(), 2) << lldscan.Log();
    // 508: the scanner cannot be reached (the lld's connection-lost code).
    EXPECT_NE(lldscan.Log().find("code 508"), std::string::npos) << lldscan.Log();

    // Whatever page was written is whole; the job's data is gone.
    int pages = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(m_out, ec)) {
        EXPECT_TRUE(ReadBmp(e.path().string()).whole) << e.path();
        ++pages;
    }
    EXPECT_LT(pages, 3);
    EXPECT_FALSE(LockHeld(m_tmp, 0x1300000));
    ExpectNothingLeft();
    // Gone means gone.
    const auto again = scansim::RunProgram(
        {VX_LLDSCAN_PATH, "--uri", Uri(0x1300000), "--out", m_out + "/again"}, Env());
    EXPECT_EQ(again.status, 2) << again.output;
}

TEST_F(UsbSimServer, AWatcherHereSeesTheScannersComeAndGoThere)
{
    ASSERT_TRUE(m_sim.Ok("add a3 1400000 serial=FIRST"));
    vx::usb::SimSocketBus bus(m_sim.SocketPath());
    Events events;
    const int watch =
        bus.Watch([&](const vx::usb::DeviceId& id, bool attached) { events.Add(id, attached); });
    ASSERT_GE(watch, 0);
    // The scanner present at the start is reported before Watch returns.
    EXPECT_EQ(events.WaitFor(0), std::vector<std::string>{"1400000 arrived FIRST"});

    ASSERT_TRUE(m_sim.Ok("add header 1500000 pid=7176 serial=SECOND"));
    ASSERT_TRUE(m_sim.Ok("remove 1400000"));
    EXPECT_EQ(events.WaitFor(3),
              (std::vector<std::string>{"1400000 arrived FIRST", "1500000 arrived SECOND",
                                        "1400000 left FIRST"}));
    const auto now = bus.Enumerate(vx::usb::kMakerVendorId, 0);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].productId, 0x7176);
    EXPECT_EQ(now[0].serialNumber, "SECOND");
    bus.Unwatch(watch);
    // The simulator's end takes its scanners away from a watcher too.
    Events last;
    ASSERT_GE(bus.Watch([&](const vx::usb::DeviceId& id, bool a) { last.Add(id, a); }), 0);
    EXPECT_TRUE(m_sim.Stop());
    EXPECT_EQ(last.WaitFor(2),
              (std::vector<std::string>{"1500000 arrived SECOND", "1500000 left SECOND"}));
}

TEST_F(UsbSimServer, PanelEventsReachTheScannerLibraryOnTheInterruptPipe)
{
    ASSERT_TRUE(m_sim.Ok("add a3 1600000"));
    ASSERT_EQ(OpenHere(0x1600000, 11), 0);

    ASSERT_TRUE(m_sim.Ok("panel 1600000 3 4 1 2 0 1"));
    tagPanelScanButtonInfo info{};
    ASSERT_EQ(lld_read_usb_interrupt(m_handle, &info), 0);
    const std::uint8_t expected[8] = {1, 'V', 3, 4, 1, 2, 0, 1};
    EXPECT_EQ(std::memcmp(&info, expected, 8), 0);

    // Another packet on the pipe is no event.
    ASSERT_TRUE(m_sim.Ok("interrupt 1600000 0102"));
    info.valid = 1;
    ASSERT_EQ(lld_read_usb_interrupt(m_handle, &info), 0);
    EXPECT_EQ(info.valid, 0);

    // An abort from another thread ends a read waiting on the other process.
    auto waiting =
        std::async(std::launch::async, [&] { return lld_read_usb_interrupt(m_handle, &info); });
    EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout); // it really waits
    EXPECT_EQ(lld_abort_usb_interrupt(m_handle), 0);
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
    EXPECT_EQ(info.valid, 0);

    // Held here, the scanner is busy for another process.
    EXPECT_EQ(OpenInChild(0x1600000), lld::ScanDrv_STATUS_DEVICE_BUSY);

    // The scanner pulled out while the library waits for the panel: the wait
    // ends (the library counts a failed read as done, without an event).
    auto unplugged =
        std::async(std::launch::async, [&] { return lld_read_usb_interrupt(m_handle, &info); });
    EXPECT_EQ(unplugged.wait_for(50ms), std::future_status::timeout);
    ASSERT_TRUE(m_sim.Ok("remove 1600000"));
    ASSERT_EQ(unplugged.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(unplugged.get(), 0);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(lld_close_device(m_handle), 0);
    m_handle = nullptr;
    EXPECT_FALSE(LockHeld(m_tmp, 0x1600000));
}

TEST_F(UsbSimServer, TheScanHeaderScannerScansAPageForTheLibrary)
{
    ASSERT_TRUE(m_sim.Ok("add header 1700000"));
    ASSERT_EQ(OpenHere(0x1700000, 7), 0);
    EXPECT_TRUE(LockHeld(m_tmp, 0x1700000));
    tagScanParameter p{};
    p.scanSrc = SCANSRC_FLATBED;
    p.colorMode = LLD_COLOR_GRAY;
    p.resX = p.resY = 150;
    p.Width = 300;
    p.Height = 240;
    p.ImageScaleRate = 100;
    p.Threshold = 128;
    ASSERT_EQ(lld_set_scan_param(m_handle, &p), 0);
    ASSERT_EQ(lld_start_scan(m_handle), 0);
    std::vector<unsigned char> buf(256 * 1024);
    std::size_t bytes = 0;
    TagPageInfo info{};
    bool end = false;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!end && std::chrono::steady_clock::now() < deadline) {
        unsigned int n = 0;
        char pageEnd = 0, jobEnd = 0;
        const unsigned char rc =
            lld_read_scan(m_handle, buf.data(), int(buf.size()), &n, &pageEnd, &jobEnd);
        if (rc == lld::ERROR_IMAGE_INFO)
            std::memcpy(&info, buf.data(), sizeof info);
        else if (rc == 0)
            bytes += n;
        else
            ASSERT_EQ(rc, lld::NOT_READY);
        end = jobEnd != 0;
    }
    ASSERT_TRUE(end);
    EXPECT_EQ(info.w, 300u);
    EXPECT_EQ(info.h, 240u);
    EXPECT_EQ(bytes, 300u * 240u);
    EXPECT_EQ(lld_close_device(m_handle), 0);
    m_handle = nullptr;
    EXPECT_FALSE(LockHeld(m_tmp, 0x1700000));
}

TEST(UsbSimServerProgram, RefusesBadCommandsAndASocketInUse)
{
    scansim::UsbSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(&error)) << error;
    const char* const bad[] = {
        "add a3 0",    // no location id
        "add a3 12zz", // not hexadecimal
        "add scanner 1200000",
        "add a3 1200000 pid=10000",
        "remove 1200000", // nothing there
        "bogus",
    };
    for (const char* line : bad)
        EXPECT_EQ(sim.Command(line).rfind("error", 0), 0u) << line;
    ASSERT_TRUE(sim.Ok("add a3 1200000"));
    EXPECT_EQ(sim.Command("add header 1200000").rfind("error", 0), 0u);
    for (const char* line : {"panel 1200000 1 2 3 4 5 256", "panel 1200000 1 2 3",
                             "interrupt 1200000 123", "sheets 1200000 -1"})
        EXPECT_EQ(sim.Command(line).rfind("error", 0), 0u) << line;
    EXPECT_EQ(sim.Command(std::string(2000, 'x')).rfind("error", 0), 0u);
    EXPECT_TRUE(sim.Ok("list")); // still serving

    // A second simulator on the same socket stays out and leaves it alone.
    const auto second = scansim::RunProgram({VX_USBSIM_SERVER_PATH, sim.SocketPath()}, {});
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("already listens"), std::string::npos) << second.output;
    EXPECT_TRUE(fs::exists(sim.SocketPath()));
    EXPECT_TRUE(sim.Ok("list"));
    EXPECT_TRUE(sim.Stop());
}

} // namespace
