// The scan manager library over the real A3 engine and the simulated scanner:
// the scan device drives the lld functions, the engine talks to the simulator
// over TCP or over the simulated USB bus, and the page manager writes page
// files whose pixels must be the ones the simulator sent.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/scandevice.h"
#include "mac_Scanner/scannermanager/scaneddatamanager.h"
#include "mac_Scanner/scannermanager/uriscan.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "platform/paths/paths.h"
#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/usb/usbscanner_testutil.h"
#include "platform/usb/usbsim.h"
#include "tests/scansim/discovery.h"
#include "tests/scansim/scansim.h"

namespace {

using Bytes = std::vector<unsigned char>;

a3enginetest::FakeClock g_clock{1'000'000'000ull};
std::string g_tmp;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new a3enginetest::Environment("scanmanager_sim_test", &g_tmp));

// How the tests' devices are opened: the engine on the fake clock (no real
// relock pauses between jobs), the test log, and the stream `makeStream` makes
// (empty: the engine's own).
LldOpenRecord Record(StreamMaker makeStream = {})
{
    LldOpenRecord record;
    record.deps.clock = &g_clock;
    record.deps.log = a3enginetest::TestLog("A3_TEST_LOG");
    record.deps.makeStream = std::move(makeStream);
    return record;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

double MeanAbsDiff(const Bytes& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

struct Host
{
    std::vector<int> phases;
    static int Callback(void* user, int phase, const ScanStruct*, long)
    {
        static_cast<Host*>(user)->phases.push_back(phase);
        return 0;
    }
};

class ScanManagerSim : public ::testing::Test
{
protected:
    void TearDown() override
    {
        vx::usb::InstallBus(nullptr);
        EXPECT_TRUE(a3enginetest::FilesIn(g_tmp).empty())
            << "left behind: " << a3enginetest::FilesIn(g_tmp)[0];
    }

    void StartNetworkDevice(const scansim::Config& cfg)
    {
        m_server = std::make_unique<scansim::Server>(cfg);
        ASSERT_TRUE(m_server->Start());
        const std::string port = std::to_string(m_server->Port());
        m_driver = std::make_unique<LldFunctionsDriver>(Record([port](const tagDevice&) {
            return static_cast<ITStream*>(new a3enginetest::TestStream(port, 10000));
        }));
    }

    // One job through the scan device and the page manager. The pages are
    // checked against the simulator's and the list is cleared.
    int RunJob(const std::string& uri, ScanSetting setting, int pages, int bpp)
    {
        ScanL scanner(nullptr, get_deviceInfo("KS785ADN Series"), Deps());
        DataManagerDeps dm;
        dm.pageParent = g_tmp;
        ScanedDataManager manager(dm);
        ScanedImagesStruct list{};
        Host host;
        int rc = scanner.open(uri.c_str());
        if (rc != 0)
            return rc;
        manager.init(scanner.scanStruct());
        manager.setHost(&Host::Callback, &host, &list);
        rc = scanner.scan(&setting, &ScanedDataManager::callback_scanedImage, &manager);
        manager.exit(rc == 0);
        scanner.close();
        EXPECT_EQ(int(list.images.size()), pages);
        for (std::size_t i = 0; i < list.images.size(); ++i) {
            const ScanedImageStruct& img = list.images[i];
            EXPECT_EQ(img.depth * 8, bpp);
            const auto want = scansim::MakePage(int(i) + 1, img.width, img.height, bpp);
            const Bytes got = ReadFile(img.filename);
            EXPECT_LT(MeanAbsDiff(got, want), 4.0) << "page " << i;
            EXPECT_EQ(img.length, std::int64_t(want.size()));
        }
        if (rc == 0) {
            EXPECT_FALSE(host.phases.empty());
            EXPECT_EQ(host.phases.empty() ? 0 : host.phases.back(), int(kPhaseJobOver));
        }
        ScanedDataManager::clearScanedImages(&list);
        return rc;
    }

    // Feeder windows are at least 1240 x 1746 pixels at 300 dpi; the engine
    // scans a smaller one at that size and centres the window in it.
    static ScanSetting Setting(int colorType, int source)
    {
        ScanSetting s;
        vendor_get_default_scanSetting(get_deviceInfo("KS785ADN Series"), &s);
        s.ColorType = colorType;
        s.Source = source;
        s.Resolution = 300;
        // A custom window (flatbed: 0.8 x 0.5 inch, 240 x 152 pixels): with a paper
        // size the feeder would send the paper's width and the engine would
        // centre the window in it.
        s.paperSize = 26;
        s.window = {0, 0, 50, 80};
        if (source != kSourceFlatbed)
            s.window = {0, 0, 590, 420}; // 1260 x 1772 pixels
        // No margins to whiten: the device would fill 30 pixels on every edge.
        s.topPixelToFill = s.leftPixelToFill = s.bottomPixelToFill = s.rightPixelToFill = 0;
        return s;
    }

    // The scan device's driver: the lld functions, with network devices
    // opened on the simulator's port once one runs.
    ScanDeps Deps() const
    {
        ScanDeps deps;
        deps.lld = m_driver.get();
        return deps;
    }

    std::unique_ptr<scansim::Server> m_server;
    std::unique_ptr<LldFunctionsDriver> m_driver = std::make_unique<LldFunctionsDriver>(Record());
};

TEST_F(ScanManagerSim, FlatbedGrayOverTcp)
{
    StartNetworkDevice({});
    EXPECT_EQ(RunJob("net://" + m_server->Address() + ":9200", Setting(kColorGray, 0), 1, 8), 0);
}

TEST_F(ScanManagerSim, FeederColourOverTcp)
{
    scansim::Config cfg;
    cfg.feederSheets = 3;
    StartNetworkDevice(cfg);
    EXPECT_EQ(RunJob("net://" + m_server->Address(), Setting(kColorRGB, 1), 3, 24), 0);
}

TEST_F(ScanManagerSim, EmptyFeederOverTcpEndsBeforeAnyPage)
{
    scansim::Config cfg;
    cfg.feederSheets = 0;
    StartNetworkDevice(cfg);
    EXPECT_EQ(RunJob("net://" + m_server->Address(), Setting(kColorRGB, 1), 0, 24), kScanAdfEmpty);
}

TEST_F(ScanManagerSim, FeederGrayOverTheSimulatedUsbBus)
{
    vx::usb::SimBus bus;
    vx::usb::InstallBus(&bus);
    std::uint8_t port = 3;
    const std::uint32_t location = vx::usb::MakeLocationId(1, &port, 1);
    scansim::Config cfg;
    cfg.feederSheets = 2;
    {
        usbscantest::UsbScanner scanner(bus, location, cfg);
        char uri[64];
        std::snprintf(uri, sizeof uri, "usb://%x/%x/%x/scan_safe", usbscantest::kVid,
                      usbscantest::kPid, location);
        EXPECT_EQ(RunJob(uri, Setting(kColorGray, 1), 2, 8), 0);
    }
}

// The width and height fields of a BMP file ("" when it is not one).
std::pair<std::int32_t, std::int32_t> BmpSize(const std::string& path)
{
    const Bytes b = ReadFile(path);
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return {0, 0};
    const auto le32 = [&](std::size_t o) {
        return std::int32_t(std::uint32_t(b[o]) | std::uint32_t(b[o + 1]) << 8 |
                            std::uint32_t(b[o + 2]) << 16 | std::uint32_t(b[o + 3]) << 24);
    };
    return {le32(18), le32(22)};
}

// Scans by device URI through the scanner manager (lock files and page
// folder under a root of the test's own), in this process and through the
// command-line program.
TEST_F(ScanManagerSim, ScanByUriWritesOneBmpPerPage)
{
    scansim::Config cfg;
    cfg.feederSheets = 2;
    StartNetworkDevice(cfg);
    const std::string root = g_tmp + "/root";
    vx::paths::SetRoot(root);
    UriScanRequest r;
    r.uri = "net://" + m_server->Address();
    r.identity = "MDL:KS785ADN Series";
    r.colorType = kColorGray;
    r.source = kSourceFeeder;
    r.widthMm = 107; // 421 hundredths of an inch: 1264 pixels at 300 dpi
    r.heightMm = 150;
    r.outFolder = g_tmp;
    ScannerManagerDeps managerDeps;
    managerDeps.scan = Deps();
    const UriScanResult result = ScanUriToBmp(r, managerDeps);
    vx::paths::SetRoot("");
    EXPECT_EQ(result.code, 0) << result.error;
    EXPECT_EQ(result.pages, 2);
    EXPECT_EQ(BmpSize(g_tmp + "/page-001.bmp"), std::make_pair(1264, -1772));
    EXPECT_EQ(BmpSize(g_tmp + "/page-002.bmp").first, 1264);
    ::unlink((g_tmp + "/page-001.bmp").c_str());
    ::unlink((g_tmp + "/page-002.bmp").c_str());

    // The program, by URI with the simulator's port.
    const std::string cmd = "VX_ROOT='" + root + "' " VX_LLDSCAN_EXE " --uri net://" +
                            m_server->Address() + ":" + std::to_string(m_server->Port()) +
                            " --model 'KS785ADN Series' --mode gray --paper 20.32x12.7 --out '" +
                            g_tmp + "' > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(BmpSize(g_tmp + "/page-001.bmp"), std::make_pair(240, -152));
    ::unlink((g_tmp + "/page-001.bmp").c_str());
    // Lock files stay (they are never deleted); they live under the root.
    EXPECT_TRUE(FileExists(root + "/tmp/qd7176.locker"));
    api_rmdir(root.c_str());
}

// The width, height, depth and rows of a BMP file (its pixels as stored).
struct BmpPixels
{
    std::int32_t width = 0, height = 0, bits = 0;
    Bytes rows;
};

BmpPixels ReadBmp(const std::string& path)
{
    const Bytes b = ReadFile(path);
    BmpPixels p;
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return p;
    const auto le32 = [&](std::size_t o) {
        return std::uint32_t(b[o]) | std::uint32_t(b[o + 1]) << 8 | std::uint32_t(b[o + 2]) << 16 |
               std::uint32_t(b[o + 3]) << 24;
    };
    p.width = std::int32_t(le32(18));
    p.height = std::int32_t(le32(22));
    p.bits = b[28];
    p.rows.assign(b.begin() + long(le32(10)), b.end());
    return p;
}

int RunProgram(const std::string& args, const std::string& root)
{
    const std::string cmd =
        "VX_ROOT='" + root + "' " VX_LLDSCAN_EXE " " + args + " > /dev/null 2>&1";
    const int st = std::system(cmd.c_str());
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The program's two roads, by address through the lld functions and by
// device URI through the scanner manager, give the same pages: same size,
// depth (black and white is one bit a pixel on both) and pixels, for a
// window on the scanner manager's 4-pixel grid (2 x 1 inches at 300 dpi).
class TwoRoads : public ScanManagerSim, public ::testing::WithParamInterface<const char*>
{};

TEST_P(TwoRoads, GiveTheSamePages)
{
    StartNetworkDevice(scansim::Config{});
    const std::string root = g_tmp + "/root";
    const std::string byUri = g_tmp + "/uri", byAddress = g_tmp + "/address";
    const std::string where = m_server->Address() + ":" + std::to_string(m_server->Port());
    const std::string job = std::string(" --mode ") + GetParam() + " --paper 50.8x25.4 --out '";
    EXPECT_EQ(
        RunProgram("--uri net://" + where + " --model 'KS785ADN Series'" + job + byUri + "'", root),
        0);
    EXPECT_EQ(RunProgram("--device " + where + job + byAddress + "'", root), 0);
    const BmpPixels a = ReadBmp(byUri + "/page-001.bmp");
    const BmpPixels b = ReadBmp(byAddress + "/page-001.bmp");
    EXPECT_EQ(a.width, 600);
    EXPECT_EQ(a.height, -300);
    EXPECT_EQ(a.bits, std::string(GetParam()) == "bw"     ? 1
                      : std::string(GetParam()) == "gray" ? 8
                                                          : 24);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.bits, b.bits);
    EXPECT_TRUE(!a.rows.empty() && a.rows == b.rows);
    api_rmdir(byUri.c_str());
    api_rmdir(byAddress.c_str());
    api_rmdir(root.c_str());
}

INSTANTIATE_TEST_SUITE_P(Modes, TwoRoads, ::testing::Values("bw", "gray", "color"),
                         [](const auto& info) { return std::string(info.param); });

// A network URI needs no model where the scanner names itself (its answer to
// the SLP attribute request); where nobody names it, the program says to
// give the model.
TEST_F(ScanManagerSim, ANetworkUriWithoutAModelAsksTheScanner)
{
    StartNetworkDevice(scansim::Config{});
    const std::string root = g_tmp + "/root";
    const std::string out = g_tmp + "/pages";
    const std::string uri = "--uri net://" + m_server->Address() + ":" +
                            std::to_string(m_server->Port()) + " --mode gray --paper 20x15";
    scansim::DiscoveryConfig dc;
    dc.listenAddress = m_server->Address();
    {
        scansim::DiscoveryResponder responder(dc);
        ASSERT_TRUE(responder.Start());
        EXPECT_EQ(RunProgram(uri + " --slp-port " + std::to_string(responder.SlpPort()) +
                                 " --out '" + out + "'",
                             root),
                  0);
        EXPECT_GE(responder.Answered(), 1);
    }
    EXPECT_EQ(BmpSize(out + "/page-001.bmp").first, 236);
    // Nobody answers: the scan fails and tells how to go on.
    const std::string cmd = "VX_ROOT='" + root + "' " VX_LLDSCAN_EXE " " + uri +
                            " --slp-port 9 --out '" + out + "' 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string text;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        text += buf;
    const int st = ::pclose(p);
    EXPECT_EQ(WEXITSTATUS(st), 2);
    EXPECT_NE(text.find("give it with --model"), std::string::npos) << text;
    api_rmdir(out.c_str());
    api_rmdir(root.c_str());
}

// The program by URI finds a file (or a FIFO) at the first page's name: it
// writes over nothing, waits for nothing and says why it stopped.
TEST_F(ScanManagerSim, ScanByUriNeverWritesOverAFileNorWaitsOnAFifo)
{
    scansim::Config cfg;
    cfg.feederSheets = 4;
    StartNetworkDevice(cfg);
    const std::string root = g_tmp + "/root";
    const std::string out = g_tmp + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    const std::string page = out + "/page-001.bmp";
    const std::string log = g_tmp + "/log";
    const std::string cmd = "VX_ROOT='" + root + "' timeout 60 " VX_LLDSCAN_EXE " --uri net://" +
                            m_server->Address() + ":" + std::to_string(m_server->Port()) +
                            " --model 'KS785ADN Series' --mode gray --source adf --paper " +
                            "20.32x12.7 --out '" + out + "' > '" + log + "' 2>&1";
    auto run = [&] {
        const int st = std::system(cmd.c_str());
        const Bytes text = ReadFile(log);
        return std::make_pair(WIFEXITED(st) ? WEXITSTATUS(st) : -1,
                              std::string(text.begin(), text.end()));
    };

    std::ofstream(page) << "an earlier scan";
    auto [status, text] = run();
    EXPECT_EQ(status, 2) << text;
    EXPECT_NE(text.find("cannot write " + page + ": File exists"), std::string::npos) << text;
    const Bytes kept = ReadFile(page);
    EXPECT_TRUE(std::string(kept.begin(), kept.end()) == "an earlier scan")
        << "the earlier page was written over";

    ASSERT_EQ(::unlink(page.c_str()), 0);
    ASSERT_EQ(::mkfifo(page.c_str(), 0644), 0);
    std::tie(status, text) = run();
    EXPECT_EQ(status, 2) << "124: it waited on the FIFO\n" << text;
    struct stat st
    {};
    EXPECT_TRUE(::lstat(page.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));

    // A FIFO planted at the package lock: the program says which file and why.
    ::unlink(page.c_str());
    const std::string packageLock = root + "/tmp/qd7176.locker";
    ::unlink(packageLock.c_str());
    ASSERT_EQ(::mkfifo(packageLock.c_str(), 0666), 0);
    std::tie(status, text) = run();
    EXPECT_EQ(status, 2) << text;
    EXPECT_NE(text.find("(code 507) after 0 page(s): the lock file " + packageLock +
                        " is a FIFO, not a regular file"),
              std::string::npos)
        << text;

    ::unlink(log.c_str());
    ::rmdir(out.c_str());
    api_rmdir(root.c_str());
}

} // namespace
