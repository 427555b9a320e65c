// icascan as a program: started by the host library with the simulated
// scanner named by address, and through SANE's own frontend and dll backend
// loading libsane-vxica.so.1 from the build folder (SANE_CONFIG_DIR names a
// dll.conf that lists "vxica" and a vxica.conf that names the scanner):
// scanimage scans the flatbed in every mode and the feeder's two sides into
// PNG, TIFF and PNM pages that match what the simulator sent, takes band
// data when told to, ends cleanly on Ctrl-C and fails (never hangs) when the
// module is killed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <png.h>
#include <tiffio.h>

#include "mac_Scanner/ica/pagecompare_testutil.h"
#include "platform/ica/icadevices.h"
#include "platform/ica/icahost.h"
#include "platform/process/process.h"
#include "tests/scansim/scansim.h"
#include "tests/scansim/usbsimprocess.h"

extern char** environ;

namespace {

using namespace vx::ica;

// A page as a frontend wrote it: rows of one (gray), three (colour) bytes a
// pixel, or whole bytes of bits (1 black) for line art.
struct Page
{
    int width = 0, height = 0, channels = 0;
    bool bits = false;
    std::vector<std::uint8_t> rows;
};

// 8-bit gray or RGB samples as they are stored (no gamma applied).
bool ReadPng(const std::string& path, Page* page)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        const int type = png_get_color_type(png, info);
        if (png_get_bit_depth(png, info) == 8 &&
            (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB)) {
            page->width = int(png_get_image_width(png, info));
            page->height = int(png_get_image_height(png, info));
            page->channels = type == PNG_COLOR_TYPE_RGB ? 3 : 1;
            const std::size_t row = png_get_rowbytes(png, info);
            page->rows.resize(row * std::size_t(page->height));
            for (int y = 0; y < page->height; ++y)
                png_read_row(png, page->rows.data() + row * std::size_t(y), nullptr);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return ok;
}

bool ReadTiff(const std::string& path, Page* page)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    std::uint32_t w = 0, h = 0;
    std::uint16_t spp = 1, bps = 8;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
    page->width = int(w), page->height = int(h), page->channels = spp;
    page->bits = bps == 1;
    const tmsize_t row = TIFFScanlineSize(tif);
    page->rows.resize(std::size_t(row) * h);
    bool ok = bps == 8 || bps == 1;
    for (std::uint32_t y = 0; ok && y < h; ++y)
        ok = TIFFReadScanline(tif, page->rows.data() + std::size_t(row) * y, y, 0) == 1;
    TIFFClose(tif);
    return ok;
}

// P4 (bits, 1 black), P5 (gray) or P6 (colour), maxval 255.
bool ReadPnm(const std::string& path, Page* page)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 1;
    // Fields are separated by blanks; a '#' starts a comment line.
    const auto field = [&](auto* value) {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        in >> *value;
    };
    field(&magic);
    field(&page->width);
    field(&page->height);
    if (magic != "P4")
        field(&maxval);
    in.get(); // the one blank before the pixels
    page->bits = magic == "P4";
    page->channels = magic == "P6" ? 3 : 1;
    const std::size_t row = page->bits ? std::size_t(page->width + 7) / 8
                                       : std::size_t(page->width) * std::size_t(page->channels);
    page->rows.resize(row * std::size_t(page->height));
    in.read(reinterpret_cast<char*>(page->rows.data()), std::streamsize(page->rows.size()));
    return bool(in) && page->width > 0 && maxval == (page->bits ? 1 : 255);
}

class Icascan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/icascan_test.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        // The scanner library's lock files go below this root, in the module too.
        ::setenv("VX_ROOT", (m_dir + "/root").c_str(), 1);
        ::mkdir((m_dir + "/tmp").c_str(), 0700);
        ::mkdir((m_dir + "/out").c_str(), 0700);
        Restart({});
    }
    void TearDown() override
    {
        m_server.reset();
        ::unsetenv("VX_ROOT");
        const std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    void Restart(const scansim::Config& config)
    {
        m_server.reset();
        m_server = std::make_unique<scansim::Server>(config);
        ASSERT_TRUE(m_server->Start());
        m_name = "net:" + m_server->Address() + ":" + std::to_string(m_server->Port());
    }
    // SANE's configuration folder for this test.
    std::string SaneConfig()
    {
        const std::string conf = m_dir + "/sane.d";
        ::mkdir(conf.c_str(), 0700);
        std::ofstream(conf + "/dll.conf") << "vxica\n";
        std::ofstream(conf + "/vxica.conf")
            << "module " VX_ICASCAN "\n"
            << "discover-network no\n"
            << "net " << m_server->Address() << ":" << m_server->Port() << " KS785ADN Series\n"
            << m_extraConf;
        return conf;
    }
    // scanimage's command line as the tests run it: from the build folder,
    // temporary files under this test's folder.
    std::vector<std::string> Argv(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"env", "SANE_CONFIG_DIR=" + SaneConfig(),
                                      "LD_LIBRARY_PATH=" VX_SANE_BACKEND_DIR,
                                      "TMPDIR=" + m_dir + "/tmp"};
        argv.insert(argv.end(), m_env.begin(), m_env.end());
        const std::string preload = VX_SANITIZER_PRELOAD;
        if (!preload.empty()) {
            // The sanitized backend inside a frontend that is not.
            argv.push_back("LD_PRELOAD=" + preload);
            argv.push_back("ASAN_OPTIONS=detect_leaks=0");
        }
        argv.push_back("scanimage");
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    vx::process::RunResult Scanimage(const std::vector<std::string>& args)
    {
        vx::process::RunOptions options;
        options.captureStderr = true;
        options.workingDir = m_dir + "/out";
        return vx::process::RunArgv(Argv(args), options);
    }
    // scanimage running on its own (its output in <dir>/scanimage.log).
    pid_t Spawn(const std::vector<std::string>& args)
    {
        const std::vector<std::string> argv = Argv(args);
        std::vector<char*> raw;
        for (const std::string& a : argv)
            raw.push_back(const_cast<char*>(a.c_str()));
        raw.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        const std::string log = m_dir + "/scanimage.log";
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addchdir_np(&fa, (m_dir + "/out").c_str());
        pid_t pid = -1;
        if (::posix_spawnp(&pid, "env", &fa, nullptr, raw.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&fa);
        return pid;
    }
    // Waits at most seconds for the child; its exit status (-signal), or
    // -1000 when it is still running (it is killed then).
    static int WaitFor(pid_t pid, int seconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            if (std::chrono::steady_clock::now() > end) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                return -1000;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    bool WaitForPackets(int count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_server->device().DataPacketsSent() < count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // A scan from a simulator that sends its rows slowly, caught mid-page:
    // scanimage's pid (-1 when it did not get that far).
    pid_t SlowScan(const std::vector<std::string>& output)
    {
        scansim::Config slow;
        slow.rowsPerPacket = 16;
        slow.packetDelayMs = 40;
        Restart(slow);
        std::vector<std::string> args{
            "-d", "vxica:" + m_name, "--resolution", "300", "--format=png", "-x", "100", "-y",
            "200"};
        args.insert(args.end(), output.begin(), output.end());
        const pid_t pid = Spawn(args);
        if (pid > 0 && !WaitForPackets(4)) {
            ::kill(pid, SIGKILL);
            WaitFor(pid, 10);
            return -1;
        }
        return pid;
    }
    std::string Out(const std::string& name) const { return m_dir + "/out/" + name; }
    // Everything left in the temporary folders (the backend's, the module's,
    // the scanner library's), one name a line.
    std::string LeftInTemp() const
    {
        const auto r =
            vx::process::RunArgv({"find", m_dir + "/tmp", m_dir + "/root/tmp", "-mindepth", "1",
                                  "-not", "-name", "*.locker", "-not", "-name", ".vxm_scan_lock*"});
        return r.output;
    }

    std::string m_dir;
    std::unique_ptr<scansim::Server> m_server;
    std::string m_name;
    std::string m_extraConf;
    std::vector<std::string> m_env; // more of scanimage's environment
};

// The pid of scanimage's icascan (a child of its env, which execs scanimage).
pid_t ModuleOf(pid_t scanimage)
{
    DIR* proc = ::opendir("/proc");
    pid_t found = -1;
    while (dirent* e = proc ? ::readdir(proc) : nullptr) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line((std::istreambuf_iterator<char>(stat)), {});
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(icascan)") == std::string::npos)
            continue;
        int ppid = 0;
        char state = 0;
        std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid);
        if (ppid == scanimage)
            found = pid;
    }
    if (proc)
        ::closedir(proc);
    return found;
}

TEST_F(Icascan, TheHostLibraryStartsItListsTheNamedScannerAndEndsIt)
{
    std::string error;
    auto host = IcaHost::Launch(VX_ICASCAN, {}, {}, &error);
    ASSERT_NE(host, nullptr) << error;
    const pid_t pid = host->ModulePid();
    std::vector<PlistPtr> named;
    named.push_back(NetworkDeviceParams(m_server->Address(), m_server->Port(), "KS785ADN Series"));
    named.push_back(NetworkDeviceParams("127.0.0.1", 9, "KS785ADN Series")); // nothing listens
    std::vector<HostDevice> devices;
    ASSERT_EQ(host->ListDevices(false, named, &devices).code, kICANoErr);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].key, m_name);
    EXPECT_EQ(devices[0].model, "KS785ADN Series");

    ASSERT_EQ(host->OpenSession(devices[0].object).code, kICANoErr);
    const HostReply params = host->GetParameters(devices[0].object);
    ASSERT_EQ(params.code, kICANoErr);
    plist_t device = DictGet(DictGet(params.body.get(), "dict"), "device");
    plist_t resolutions = DictGet(DictGet(device, "ICAP_XRESOLUTION"), "value");
    ASSERT_EQ(ArraySize(resolutions), 3u);
    EXPECT_EQ(IntValue(ArrayItem(resolutions, 2)), 600);
    EXPECT_EQ(host->CloseSession(devices[0].object).code, kICANoErr);

    // Closing the channel ends the module by itself.
    host.reset();
    EXPECT_EQ(::kill(pid, 0), -1);
}

TEST_F(Icascan, RunByHandItSaysWhoStartsIt)
{
    const vx::process::RunResult r = vx::process::RunArgv({VX_ICASCAN}, {"", true, true});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.output.find("--host-fd"), std::string::npos) << r.output;
}

TEST_F(Icascan, ScanimageListsTheScannerThroughTheDllBackend)
{
    const vx::process::RunResult r = Scanimage({"-L"});
    ASSERT_TRUE(r.Started()) << "scanimage is missing: scripts/setup installs sane-utils";
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("device `vxica:" + m_name + "' is a Varnix KS785ADN Series"),
              std::string::npos)
        << r.output;
}

TEST_F(Icascan, ScanimageShowsTheOptionsTheDeviceObjectAnswers)
{
    const vx::process::RunResult r = Scanimage({"--help", "-d", "vxica:" + m_name});
    ASSERT_TRUE(r.Started());
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* option :
         {"--source Flatbed|ADF|ADF Duplex [Flatbed]", "--mode Lineart|Gray|Color [Color]",
          "--resolution 200|300|600dpi [300]",
          // The A3 size of the series: 1754 x 2560 pixels at 150 dpi.
          "-x 0..297.011mm [297.011]", "-y 0..433.493mm [433.493]"})
        EXPECT_NE(r.output.find(option), std::string::npos) << option << "\n" << r.output;

    // The feeder is its own functional unit, with the same resolutions here.
    const vx::process::RunResult adf =
        Scanimage({"--help", "-d", "vxica:" + m_name, "--source", "ADF Duplex"});
    EXPECT_NE(adf.output.find("--source Flatbed|ADF|ADF Duplex [ADF Duplex]"), std::string::npos)
        << adf.output;
}

struct ModeCase
{
    const char* name;
    const char* mode;
    const char* format; // scanimage's --format
    const char* file;
};

class IcascanModes : public Icascan, public ::testing::WithParamInterface<ModeCase>
{};

TEST_P(IcascanModes, ScanimageScansTheFlatbedPageTheSimulatorSent)
{
    const ModeCase& c = GetParam();
    const vx::process::RunResult r =
        Scanimage({"-d", "vxica:" + m_name, "--mode", c.mode, "--resolution", "300",
                   "--format=" + std::string(c.format), "-x", "60", "-y", "40", "-o", c.file});
    ASSERT_TRUE(r.Started()) << "scanimage is missing: scripts/setup installs sane-utils";
    ASSERT_EQ(r.status, 0) << r.output;
    Page page;
    const std::string format = c.format;
    const bool read = format == "png"    ? ReadPng(Out(c.file), &page)
                      : format == "tiff" ? ReadTiff(Out(c.file), &page)
                                         : ReadPnm(Out(c.file), &page);
    ASSERT_TRUE(read) << c.file;
    // 60 x 40 mm at 300 dpi, the width to a hundredth of an inch.
    EXPECT_NEAR(page.width, 708, 4);
    EXPECT_NEAR(page.height, 472, 4);
    if (!page.bits) {
        EXPECT_EQ(page.channels, std::string(c.mode) == "Color" ? 3 : 1);
        EXPECT_LT(
            icatest::MeanDifference(page.rows, page.width, page.height, 1, page.channels == 3, 300),
            4.0);
    } else {
        // Line art: black below 180 of the simulator's gray.
        const int m = icatest::Margin(300);
        const std::size_t row = std::size_t(page.width + 7) / 8;
        long wrong = 0, all = 0;
        for (int y = m; y < page.height - m; ++y)
            for (int x = m; x < page.width - m; ++x, ++all) {
                const bool black =
                    page.rows[std::size_t(y) * row + std::size_t(x) / 8] & (0x80 >> (x % 8));
                wrong += black != (scansim::PagePixel(1, x, y, 0, 8) < 180);
            }
        EXPECT_LT(wrong, all / 50);
    }
    EXPECT_EQ(LeftInTemp(), "");
}

INSTANTIATE_TEST_SUITE_P(Modes, IcascanModes,
                         ::testing::Values(ModeCase{"ColorPng", "Color", "png", "page.png"},
                                           ModeCase{"GrayTiff", "Gray", "tiff", "page.tiff"},
                                           ModeCase{"LineartPnm", "Lineart", "pnm", "page.pbm"},
                                           ModeCase{"LineartTiff", "Lineart", "tiff", "page.tiff"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Icascan, ScanimageBatchScansBothSidesOfEveryFeederSheet)
{
    scansim::Config config;
    config.feederSheets = 2;
    Restart(config);
    const vx::process::RunResult r = Scanimage(
        {"-d", "vxica:" + m_name, "--source", "ADF Duplex", "--mode", "Gray", "--resolution", "200",
         "--format=png", "--batch=side%d.png", "-x", "80", "-y", "50"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("4 pages"), std::string::npos) << r.output;
    for (int i = 1; i <= 4; ++i) {
        Page page;
        ASSERT_TRUE(ReadPng(Out("side" + std::to_string(i) + ".png"), &page)) << i;
        const int dx = icatest::FeederShift(page.rows, page.width, page.height, false, 200);
        EXPECT_LT(icatest::MeanDifference(page.rows, page.width, page.height, i, false, 200, dx),
                  4.0)
            << i;
    }
    EXPECT_NE(::access(Out("side5.png").c_str(), F_OK), 0);
    const int source = m_server->device().Settings().source;
    EXPECT_TRUE(source == 4 || source == 6) << source;
    EXPECT_EQ(LeftInTemp(), "");
}

TEST_F(Icascan, BandDataDeliveryScansTheWholeFlatbedInColour)
{
    m_extraConf = "delivery band-data\n";
    const vx::process::RunResult r =
        Scanimage({"-d", "vxica:" + m_name, "--mode", "Gray", "--resolution", "200", "--format=pnm",
                   "-x", "50", "-y", "50", "-o", "whole.pnm"});
    ASSERT_EQ(r.status, 0) << r.output;
    Page page;
    ASSERT_TRUE(ReadPnm(Out("whole.pnm"), &page));
    // Data mode: the model's whole flatbed (11.69 x 17 inches), in colour.
    EXPECT_EQ(page.channels, 3);
    EXPECT_NEAR(page.width, 2338, 4);
    EXPECT_NEAR(page.height, 3400, 4);
    EXPECT_LT(icatest::MeanDifference(page.rows, page.width, page.height, 1, true, 200), 4.0);
}

TEST_F(Icascan, CtrlCMidPageLeavesNoFileNoTemporaryFileAndNoLock)
{
    // In batch mode scanimage makes a page file only for a page it has; with
    // -o it makes the named file before it scans.
    const pid_t pid = SlowScan({"--batch=page%d.png", "--batch-count=1"});
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    const int status = WaitFor(pid, 60);
    std::ifstream log(m_dir + "/scanimage.log");
    const std::string output((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(status, -1000) << "scanimage did not end after Ctrl-C\n" << output;
    EXPECT_NE(status, 0) << output;
    const auto files = vx::process::RunArgv({"ls", "-A", m_dir + "/out"});
    EXPECT_EQ(files.output, "") << "left in the output folder\n" << output;
    // The module ends when scanimage has gone: then nothing of the job stays.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!LeftInTemp().empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(LeftInTemp(), "");

    // No lock is held: the next scan runs.
    Restart({});
    const vx::process::RunResult again = Scanimage(
        {"-d", "vxica:" + m_name, "--format=png", "-x", "30", "-y", "20", "-o", "again.png"});
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(::access(Out("again.png").c_str(), R_OK), 0);
}

TEST_F(Icascan, AKilledModuleMakesScanimageFailInsteadOfWaiting)
{
    const pid_t pid = SlowScan({"-o", "page.png"});
    ASSERT_GT(pid, 0);
    const pid_t module = ModuleOf(pid);
    ASSERT_GT(module, 0);
    ASSERT_EQ(::kill(module, SIGKILL), 0);
    const int status = WaitFor(pid, 60);
    std::ifstream log(m_dir + "/scanimage.log");
    const std::string output((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(status, -1000) << "scanimage still waits\n" << output;
    EXPECT_GT(status, 0) << output;
    EXPECT_NE(output.find("scanimage:"), std::string::npos) << output;
}

TEST_F(Icascan, ScanimageScansFromTheSimulatedUsbBus)
{
    scansim::UsbSimProcess bus;
    std::string error;
    ASSERT_TRUE(bus.Start(&error)) << error;
    ASSERT_TRUE(bus.Ok("add a3 1200000 sheets=2"));
    m_env.push_back(bus.EnvironmentEntry());
    const vx::process::RunResult list = Scanimage({"-L"});
    ASSERT_EQ(list.status, 0) << list.output;
    EXPECT_NE(list.output.find("`vxica:usb:01200000'"), std::string::npos) << list.output;

    const vx::process::RunResult r =
        Scanimage({"-d", "vxica:usb:01200000", "--source", "ADF", "--mode", "Color", "--resolution",
                   "200", "--format=png", "--batch=usb%d.png", "-x", "60", "-y", "40"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("2 pages"), std::string::npos) << r.output;
    for (int i = 1; i <= 2; ++i) {
        Page page;
        ASSERT_TRUE(ReadPng(Out("usb" + std::to_string(i) + ".png"), &page)) << i;
        EXPECT_EQ(page.channels, 3);
        const int dx = icatest::FeederShift(page.rows, page.width, page.height, true, 200);
        EXPECT_LT(icatest::MeanDifference(page.rows, page.width, page.height, i, true, 200, dx),
                  4.0)
            << i;
    }
    EXPECT_EQ(LeftInTemp(), "");
    EXPECT_TRUE(bus.Stop());
}

} // namespace
