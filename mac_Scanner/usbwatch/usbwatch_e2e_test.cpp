// The panel scan as users get it, through the real programs: usbwatch and
// the panelscan processes it starts run as child processes on the simulated
// USB bus of usbsim_server, with a private root for their temporary, home and
// settings folders and a stand-in desktop opener that records what it is
// asked to open. Each panel file type lands in the destination folder and is
// read back by its own reader; removing a scanner ends its panelscan; the
// temporary folders keep nothing but the lock files.
#include <dirent.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/scannermanager/fileutil/ziptest.h"
#include "platform/imageio/imageio.h"
#include "platform/imageio/testrun.h"
#include "tests/scansim/usbsimprocess.h"

extern "C"
{
#include <jpeglib.h>
}

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// Names in a folder, "." and ".." left out, recursively ("sub/name").
std::vector<std::string> Tree(const std::string& folder, const std::string& prefix = "")
{
    std::vector<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        names.push_back(prefix + name);
        struct stat st
        {};
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            for (const std::string& inner : Tree(path, prefix + name + "/"))
                names.push_back(inner);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One scanner on the bus and the job its panel asks for.
struct Panel
{
    const char* location;
    const char* event; // R C P F S M
    const char* extension;
    int pages;
};

class PanelScanEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/usbwatch_e2e.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_dest = m_root + "/home/Scans";
        m_opened = m_root + "/opened";
        ASSERT_EQ(
            std::system(("mkdir -p '" + m_dest + "' '" + m_root + "/home/Library/Preferences' '" +
                         m_root + "/bin' '" + m_root + "/tmp'")
                            .c_str()),
            0);
        WriteFile(m_root + "/home/Library/Preferences/com.varnix.ScanDesk.qd7176.plist",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                  "<key>DestPath</key><string>~/Scans</string>"
                  "<key>OpenImageFolder</key><true/></dict></plist>\n");
        // The desktop's opener, as panelscan finds it in PATH.
        WriteFile(m_root + "/bin/xdg-open",
                  "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + m_opened + "'\n", 0755);
        const char* path = std::getenv("PATH");
        m_env = {"VX_ROOT=" + m_root, "PATH=" + m_root + "/bin:" + (path ? path : "/usr/bin:/bin"),
                 "USBWATCH_LOG=1", "PANELSCAN_LOG=1",
                 // No display: the windows are logged, and no alert waits for a click.
                 "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="};
        std::string error;
        ASSERT_TRUE(m_sim.Start(&error)) << error;
        m_env.push_back(m_sim.EnvironmentEntry());
    }
    void TearDown() override
    {
        // Whatever still runs goes now.
        for (pid_t pid : PanelscanPids())
            ::kill(pid, SIGKILL);
        m_watch.Kill(SIGKILL);
        m_sim.Stop();
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    std::string Log() const { return ReadFile(m_root + "/usbwatch.log"); }

    bool WaitForLog(const std::string& what, int times, std::chrono::seconds limit = 120s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Count(Log(), what) >= times)
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The panelscan processes that wrote to the log (their lines name them).
    std::set<pid_t> PanelscanPids() const
    {
        std::set<pid_t> pids;
        const std::string log = Log();
        const std::string head = "panelscan[", tail = "]: valid usb device";
        for (std::size_t at = log.find(tail); at != std::string::npos;
             at = log.find(tail, at + 1)) {
            const std::size_t start = log.rfind(head, at);
            if (start != std::string::npos)
                pids.insert(pid_t(std::stoi(log.substr(start + head.size()))));
        }
        return pids;
    }

    static bool Running(pid_t pid) { return ::kill(pid, 0) == 0; }

    std::string m_root, m_dest, m_opened;
    std::vector<std::string> m_env;
    scansim::UsbSimProcess m_sim;
    scansim::ChildProgram m_watch;
};

TEST_F(PanelScanEndToEnd, EveryPanelFileTypeLandsInTheDestinationFolder)
{
    // resolution 75 dpi; colour 0 black and white, 1 gray, 2 colour; A4;
    // file type; source 1 flatbed, 2 feeder; merge flag.
    const Panel panels[] = {
        {"1100000", "0 1 0 0 1 0", "tiff", 1}, {"1200000", "0 2 0 1 1 0", "jpg", 1},
        {"1300000", "0 1 0 2 2 0", "pdf", 2},  {"1400000", "0 2 0 3 2 0", "ofd", 2},
        {"1500000", "0 0 0 4 1 0", "bmp", 1},  {"1600000", "0 1 0 5 1 0", "png", 1},
    };
    // Three scanners are there when usbwatch starts, three arrive later, and
    // one of the maker's devices outside the device table arrives too.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(m_sim.Ok(std::string("add a3 ") + panels[i].location + " sheets=2"));
    ASSERT_TRUE(m_watch.Start({VX_USBWATCH_PROGRAM, "--panelscan", VX_PANELSCAN_PROGRAM}, m_env,
                              m_root + "/usbwatch.log"));
    ASSERT_TRUE(WaitForLog("valid usb device:", 3)) << Log();
    for (int i = 3; i < 6; ++i)
        ASSERT_TRUE(m_sim.Ok(std::string("add a3 ") + panels[i].location + " sheets=2"));
    ASSERT_TRUE(m_sim.Ok("add a3 1700000 pid=6310"));
    ASSERT_TRUE(WaitForLog("valid usb device:", 6)) << Log();
    ASSERT_TRUE(WaitForLog("DeviceAttach", 7)) << Log();
    EXPECT_EQ(Count(Log(), "usbwatch: argumentsArray:("), 6);
    EXPECT_EQ(Count(Log(), "usbwatch: argumentsArray:(6301, bad, 1400000)"), 1);
    EXPECT_EQ(Count(Log(), "argumentsArray:(6310"), 0);
    const std::set<pid_t> pids = PanelscanPids();
    ASSERT_EQ(pids.size(), 6u);

    // A second panelscan for a served device ends on the panel lock without
    // scanning. It tries the lock a few times, a second apart (a scanner
    // plugged straight back in waits so for the old process to let go), so
    // it runs on while the jobs below run, once its first try has failed.
    const std::string refusedLock =
        "ScannerManager can not start event handler,there is one already";
    scansim::ChildProgram second;
    ASSERT_TRUE(second.Start({VX_PANELSCAN_PROGRAM, "6301", "bad", "1100000"}, m_env,
                             m_root + "/second.log"));
    {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < end &&
               second.Log().find(refusedLock) == std::string::npos)
            std::this_thread::sleep_for(20ms);
        ASSERT_NE(second.Log().find(refusedLock), std::string::npos) << second.Log();
    }
    // One with two arguments ends at once.
    const scansim::ProgramResult two =
        scansim::RunProgram({VX_PANELSCAN_PROGRAM, "6301", "bad"}, m_env);
    EXPECT_EQ(two.status, 2) << two.output;
    EXPECT_NE(two.output.find("openUSBDevce failed err  -1"), std::string::npos);

    // One job after the other: a job holds the package's scan lock, and a
    // job that finds it held ends with "busy" (as on a real desk).
    int done = 0;
    for (const Panel& p : panels) {
        ASSERT_TRUE(m_sim.Ok(std::string("panel ") + p.location + " " + p.event));
        ASSERT_TRUE(WaitForLog("panelscan return:0", ++done)) << Log();
    }
    EXPECT_EQ(second.Wait(), 2) << second.Log();
    EXPECT_EQ(second.Log().find("received a push event"), std::string::npos) << second.Log();
    // The processes that serve the devices were left alone.
    for (pid_t pid : pids)
        EXPECT_TRUE(Running(pid)) << pid;

    // One file per job, read back by its own reader.
    std::vector<std::string> files = Tree(m_dest);
    ASSERT_EQ(files.size(), 6u) << Log();
    for (const Panel& p : panels) {
        const auto it = std::find_if(files.begin(), files.end(), [&](const std::string& f) {
            return f.size() > 4 && f.substr(f.rfind('.') + 1) == p.extension;
        });
        ASSERT_NE(it, files.end()) << p.extension;
        const std::string ext = p.extension;
        // img-, the twelve digits of the moment, -001 and the extension.
        EXPECT_EQ(it->size(), 4 + 12 + 4 + 1 + ext.size()) << *it;
        EXPECT_EQ(it->compare(0, 4, "img-"), 0) << *it;
        EXPECT_EQ(it->find_first_not_of("0123456789", 4), 16u) << *it;
        EXPECT_EQ(it->compare(16, 5, "-001."), 0) << *it;
        const std::string path = m_dest + "/" + *it;
        if (ext == "tiff") {
            TIFF* tif = TIFFOpen(path.c_str(), "r");
            ASSERT_NE(tif, nullptr);
            std::uint32_t w = 0, h = 0;
            TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
            TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
            EXPECT_GT(w, 500u); // A4 at 75 dpi: 620 x 876
            EXPECT_GT(h, 800u);
            TIFFClose(tif);
        } else if (ext == "jpg") {
            const std::string bytes = ReadFile(path);
            jpeg_decompress_struct cinfo;
            jpeg_error_mgr jerr;
            cinfo.err = jpeg_std_error(&jerr);
            jpeg_create_decompress(&cinfo);
            jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size());
            ASSERT_EQ(jpeg_read_header(&cinfo, TRUE), JPEG_HEADER_OK);
            EXPECT_EQ(cinfo.num_components, 3);
            EXPECT_EQ(cinfo.X_density, 75);
            jpeg_destroy_decompress(&cinfo);
        } else if (ext == "pdf") {
            const vx::testrun::Result check = vx::testrun::Run({"qpdf", "--check", path});
            EXPECT_EQ(check.status, 0) << check.output;
            EXPECT_EQ(vx::testrun::MutoolPageSizes(path).size(), 2u);
        } else if (ext == "ofd") {
            const auto entries = vx::ziptest::ReadZip(path);
            int pages = 0;
            for (const auto& e : entries)
                pages += e.name.size() > 12 &&
                         e.name.compare(e.name.size() - 12, 12, "/Content.xml") == 0;
            EXPECT_EQ(pages, 2);
        } else if (ext == "bmp") {
            const std::string bmp = ReadFile(path);
            ASSERT_GT(bmp.size(), 62u);
            EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 1); // black and white: 1 bit
            vx::imageio::Image back;
            std::string error;
            EXPECT_TRUE(vx::imageio::ReadImage(path, &back, &error)) << error;
        } else if (ext == "png") {
            png_image png{};
            png.version = PNG_IMAGE_VERSION;
            ASSERT_TRUE(png_image_begin_read_from_file(&png, path.c_str()));
            EXPECT_EQ(png.format & PNG_FORMAT_FLAG_COLOR, 0u);
            png_image_free(&png);
        }
    }
    // The folder was opened once per job.
    const std::string opened = ReadFile(m_opened);
    EXPECT_EQ(Count(opened, m_dest + "\n"), 6) << opened;

    // Pulling a scanner out ends its panelscan; the others serve on.
    ASSERT_TRUE(m_sim.Ok("remove 1100000"));
    ASSERT_TRUE(WaitForLog("the served device (location 0x1100000) was removed", 1)) << Log();
    for (const Panel& p : panels) {
        if (std::string(p.location) != "1100000") {
            ASSERT_TRUE(m_sim.Ok(std::string("remove ") + p.location));
        }
    }
    ASSERT_TRUE(m_sim.Ok("remove 1700000"));
    const auto end = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < end && std::any_of(pids.begin(), pids.end(), Running))
        std::this_thread::sleep_for(50ms);
    for (pid_t pid : pids)
        EXPECT_FALSE(Running(pid)) << pid;
    EXPECT_EQ(Count(Log(), "was removed"), 6);

    m_watch.Kill(SIGTERM);
    EXPECT_EQ(m_watch.Wait(), 0) << Log();
    EXPECT_NE(Log().find("usbwatch: stopListeningUSBDevices"), std::string::npos);

    // Nothing left behind but the scanner lock files, which stay by design.
    for (const std::string& name : Tree(m_root + "/tmp")) {
        const bool lock = name.rfind(".vxm_scan_lock_usb_", 0) == 0 ||
                          (name.size() > 7 && name.compare(name.size() - 7, 7, ".locker") == 0);
        EXPECT_TRUE(lock) << "left behind: " << name;
    }
    EXPECT_EQ(Tree(m_dest).size(), 6u); // no work folder beside the files
}

TEST_F(PanelScanEndToEnd, AScannerAttachedAgainGetsANewPanelscan)
{
    ASSERT_TRUE(m_sim.Ok("add a3 1200000"));
    ASSERT_TRUE(m_watch.Start({VX_USBWATCH_PROGRAM, "--panelscan", VX_PANELSCAN_PROGRAM}, m_env,
                              m_root + "/usbwatch.log"));
    ASSERT_TRUE(WaitForLog("valid usb device:", 1)) << Log();
    // Out and straight back in: the old process lets go of the device as it
    // ends and the new one takes it over.
    ASSERT_TRUE(m_sim.Ok("remove 1200000"));
    ASSERT_TRUE(m_sim.Ok("add a3 1200000"));
    ASSERT_TRUE(WaitForLog("valid usb device:", 2)) << Log();
    EXPECT_TRUE(WaitForLog("the served device (location 0x1200000) was removed", 1)) << Log();
    ASSERT_TRUE(m_sim.Ok("panel 1200000 0 1 0 1 1 0"));
    ASSERT_TRUE(WaitForLog("panelscan return:0", 1)) << Log();
    EXPECT_EQ(Tree(m_dest).size(), 1u);
    // A second usbwatch for the same user ends at once.
    const scansim::ProgramResult again = scansim::RunProgram({VX_USBWATCH_PROGRAM}, m_env);
    EXPECT_EQ(again.status, 0);
    EXPECT_NE(again.output.find("usbwatch runs already for this user"), std::string::npos);
    EXPECT_EQ(Count(Log(), "argumentsArray:"), 2);

    // SIGTERM ends panelscan cleanly: it gives the device back and goes.
    const std::set<pid_t> pids = PanelscanPids();
    ASSERT_EQ(pids.size(), 2u);
    const pid_t serving = *pids.rbegin() > *pids.begin() ? *pids.rbegin() : *pids.begin();
    ASSERT_TRUE(Running(serving));
    ::kill(serving, SIGTERM);
    ASSERT_TRUE(WaitForLog("panelscan[" + std::to_string(serving) + "]: signal 15: ending", 1))
        << Log();
    ASSERT_TRUE(
        WaitForLog("panelscan[" + std::to_string(serving) + "]: -[PanelScanner closeDevice]", 1))
        << Log();
}

} // namespace
