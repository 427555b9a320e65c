// The panel-scan controller against the simulated scanner on a simulated USB
// bus, in this process: the scanner library's real manager, lock files and
// page files under a private root, the windows and the desktop recorded.
#include "mac_Scanner/panelscan/panelscanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "mac_Scanner/panelscan/testutil.h"
#include "mac_Scanner/scannermanager/lldriver.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "platform/imageio/testrun.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"
#include "tests/scansim/usbscanner.h"

namespace {

using namespace std::chrono_literals;
using pagetest::List;

// Each test plugs a simulated scanner into a simulated bus, writes a settings file, starts a
// PanelScanner and pushes a six-byte panel event as the scan button would. The job runs on the
// manager's interrupt thread, while a thread made by Start runs the main queue, so the tests wait
// for log lines, recorded window calls or the exit status before they check files, alerts and
// opened paths. The usual order is Plug, Settings, Start, Job. The PhaseTable tests skip the
// device and feed made-up phase reports straight to the callback.
constexpr std::uint32_t kLocation = 0x1200000;
constexpr std::uint16_t kPid = 0x6301; // a model with a feeder

// Panel event values (before the device's mapping).
enum : std::uint8_t
{
    // Many of these share a value because the position in the event gives the meaning: resolution,
    // colour, paper, file type, source, merge. {kRes75, kGray, kA4, kJpeg, kFeeder, 0} is sent as
    // 0,1,0,1,2,0, and the controller logs it in that order.
    kRes75 = 0,
    kBw = 0,
    kGray = 1,
    kColour = 2,
    kA4 = 0,
    kTiff = 0,
    kJpeg = 1,
    kPdfMerged = 2,
    kOfdMerged = 3,
    kBmp = 4,
    kPng = 5,
    kFlatbed = 1,
    kFeeder = 2,
};

// The panel threads' one-second periods pass twenty times faster; the
// clock of the transfers stays the real one.
class QuickClock : public vx::Clock
{
public:
    std::uint64_t NowMs() override { return vx::MonotonicMs() * 20; }
    // Sleeping 1000 ms here takes 51 real ms, in which NowMs moves on by 1020, so a sleeper finds
    // its period over when it wakes. The added 1 keeps short sleeps from becoming zero: 10 ms
    // divides to 0 and still waits one real millisecond, which is 20 on this clock.
    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(1ms * (ms / 20 + 1)); }
};

EngineDeps EngineDepsWith(vx::Clock* clock)
{
    EngineDeps deps;
    deps.clock = clock;
    if (std::getenv("PANELSCAN_TEST_LOG"))
        deps.log = [](vx::LogLevel, std::string_view line) {
            // The length is passed with %.*s because a string_view need not end in a null
            // character.
            std::fprintf(stderr, "%llu lld %.*s", (unsigned long long)vx::MonotonicMs(),
                         int(line.size()), line.data());
        };
    return deps;
}

// The windows as calls, in order, with the thread each came on.
class RecordingWindows final : public PanelWindows
{
public:
    void showMergeScanWindow(PanelScanOwner* owner) override
    {
        Add("show");
        // Locked only after Add has returned: Add takes the same mutex, which is not recursive, so
        // holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_owner = owner;
    }
    void mergeScanCloseWindow() override { Add("close"); }
    // The fraction is cut off, not rounded, so 99.9 is recorded as "progress 99". The tests read
    // the number back from the tenth character on.
    void setProgress(double percent) override { Add("progress " + std::to_string(int(percent))); }
    void setPage(int page) override { Add("page " + std::to_string(page)); }
    void setCancelEnabled(bool enabled) override { Add(enabled ? "cancel on" : "cancel off"); }
    void showManualDuplexTipsWindow() override { Add("tips"); }
    void closeManualDuplexTipsWindow() override { Add("tips closed"); }
    void showAlert(const std::string& key) override { Add("alert " + key); }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    PanelScanOwner* Owner()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_owner;
    }
    // Calls not on the main thread.
    int Strays()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strays;
    }
    // Set by the loop thread before it runs the queue, or by PhaseTable's SetUp. Until then it is
    // the id of no thread, so a window call that came earlier would count as a stray.
    std::thread::id mainThread;

private:
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(call);
        m_strays += std::this_thread::get_id() != mainThread;
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
    PanelScanOwner* m_owner = nullptr;
    int m_strays = 0;
};

// Fixture that owns the bus, the scanners, the controller and its main thread. The test thread
// plugs, presses and checks; what the other threads report goes into m_log, m_opened and m_status
// under m_mutex, or into m_windows under that object's own mutex.
class PanelJob : public pagetest::RootedTest
{
protected:
    void SetUp() override
    {
        RootedTest::SetUp();
        vx::usb::InstallBus(&m_bus);
        if (std::getenv("PANELSCAN_TEST_LOG"))
            SetLldLogSink([](const std::string& line) {
                std::fprintf(stderr, "%llu lld %s", (unsigned long long)vx::MonotonicMs(),
                             line.c_str());
            });
        m_home = vx::paths::HomeDir();
        // Settings writes its file here, and an ofstream does not create missing folders.
        ASSERT_TRUE(vx::paths::MakeDirs(m_home + "/Library/Preferences"));
    }
    void TearDown() override
    {
        // The controller goes first: destroying it closes the device and waits for a job in
        // progress, which still needs the simulated scanner and the bus. Only then may the devices
        // be freed and the bus uninstalled.
        Stop();
        m_devices.clear();
        vx::usb::InstallBus(nullptr);
        RootedTest::TearDown();
    }

    scansim::UsbScanner& Plug(std::uint32_t location, scansim::Config config = {},
                              std::uint16_t pid = kPid)
    {
        auto scanner = std::make_unique<scansim::UsbScanner>(
            vx::usb::DeviceId{vx::usb::kMakerVendorId, pid, location, "SIM"}, std::move(config));
        m_bus.Plug(scanner->usb());
        m_devices.push_back(std::move(scanner));
        // The reference stays valid when more scanners are plugged, since the vector moves only
        // the unique_ptrs. It ends when TearDown clears the vector.
        return *m_devices.back();
    }

    void Settings(const std::string& dest, bool openImage = false, bool openFolder = true)
    {
        // The stream is a temporary, so the file is flushed and closed when this statement ends
        // and a job started afterwards reads it whole. Opening it truncates, so a second call
        // replaces the earlier settings.
        std::ofstream(m_home + "/Library/Preferences/com.varnix.ScanDesk.qd7176.plist")
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
            << "<key>DestPath</key><string>" << dest << "</string>"
            << "<key>OpenImage</key><" << (openImage ? "true" : "false") << "/>"
            << "<key>OpenImageFolder</key><" << (openFolder ? "true" : "false") << "/>"
            << "</dict></plist>\n";
    }

    PanelScannerDeps Deps()
    {
        PanelScannerDeps deps;
        deps.log = [this](vx::LogLevel, std::string_view line) {
            if (std::getenv("PANELSCAN_TEST_LOG"))
                std::fprintf(stderr, "%llu %.*s\n", (unsigned long long)vx::MonotonicMs(),
                             int(line.size()), line.data());
            // Lines arrive from the job's thread as well as the main one. Each is appended under
            // the lock and then wakes WaitFor, which checks its condition again.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log += std::string(line) + "\n";
            m_changed.notify_all();
        };
        deps.manager.clock = &m_quick;
        deps.manager.scan.lld = &m_lld;
        deps.bus = &m_bus;
        deps.open = [this](const std::string& path) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Nothing is notified here: the tests look at m_opened after waiting for a log line or
            // a window call. Those that read it straight after Job rely on the folder being opened
            // before "panelscan return:" is logged.
            m_opened.push_back(path);
        };
        return deps;
    }

    // A panel-scan controller for the device at location, serving on a main
    // thread of its own. The result of initialize.
    int Start(DeviceLaunchArguments args = {kPid, vx::usb::kMakerVendorId, kLocation})
    {
        m_scanner = std::make_unique<PanelScanner>(args, m_main, m_windows, Deps());
        // Runs on the test's thread, before the main queue does. On failure no loop thread is
        // started, and Stop then has only the object to destroy.
        const int rc = m_scanner->initialize();
        if (rc == 0)
            m_loop = std::thread([this] {
                m_windows.mainThread = std::this_thread::get_id();
                const int status = m_main.Run();
                std::lock_guard<std::mutex> lock(m_mutex);
                // Written once Run has returned, so any value other than -1 means that the program
                // has ended.
                m_status = status;
                m_changed.notify_all();
            });
        return rc;
    }
    // Ends the program as a signal does, and waits for it.
    void Stop()
    {
        if (m_loop.joinable()) {
            // terminate belongs to the main thread, so it is posted, not called. With a job
            // running, it cancels the job and the queue ends after the job has returned; the join
            // therefore waits for the saving too. The object is freed only after that, since the
            // posted work uses it. When a test has already joined the loop, this step is skipped.
            m_main.Post([this] { m_scanner->terminate(0); });
            m_loop.join();
        }
        m_scanner.reset();
    }

    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 60s)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // done runs with m_mutex held, so it must read the members directly; calling Log() or
        // Opened() in it would deadlock. It is also checked before the first wait, so something
        // that happened earlier counts at once.
        return m_changed.wait_for(lock, limit, done);
    }
    bool WaitForLog(const std::string& text, int times = 1)
    {
        // The count covers the whole log since the fixture was made, not just new lines. Waiting
        // for the end of a second job therefore needs times = 2; with 1 the first job's line would
        // satisfy it immediately.
        return WaitFor([&] {
            int n = 0;
            for (std::size_t at = m_log.find(text); at != std::string::npos;
                 at = m_log.find(text, at + 1))
                ++n;
            return n >= times;
        });
    }
    // A slow gray feeder job of that many sheets into m_dest, started and
    // on its second page.
    void FeederJobAtPageTwo(int sheets, std::uint8_t fileType)
    {
        scansim::Config config;
        config.feederSheets = sheets;
        // Slows the transfer so that the caller can cancel, unplug or move the folder while sheets
        // are still to come.
        config.packetDelayMs = 20;
        scansim::UsbScanner& device = Plug(kLocation, config);
        Settings(m_dest);
        ASSERT_EQ(Start(), 0) << Log();
        device.PushPanelEvent({kRes75, kGray, kA4, fileType, kFeeder, 0});
        // The second page's start means that one page is finished, which the callers count on. A
        // failed ASSERT only leaves this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop as well.
        ASSERT_TRUE(WaitForCall("page 2")) << Log();
    }
    // Presses the scan button and waits for the job's end.
    void Job(scansim::UsbScanner& device, std::array<std::uint8_t, 6> event, int nth = 1)
    {
        device.PushPanelEvent(event);
        ASSERT_TRUE(WaitForLog("panelscan return:", nth)) << m_log;
    }
    std::string Log()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_log;
    }
    std::vector<std::string> Opened()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_opened;
    }
    // Waits for the window calls to include call (they arrive on the main
    // thread after the job's log line).
    bool WaitForCall(const std::string& call, int times = 1)
    {
        // Polls, because the recorded windows have their own mutex and do not signal m_changed.
        // 3000 rounds of 10 ms give up after about 30 seconds.
        for (int i = 0; i < 3000; ++i) {
            const std::vector<std::string> calls = m_windows.Calls();
            if (std::count(calls.begin(), calls.end(), call) >= times)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    std::vector<std::string> Alerts()
    {
        std::vector<std::string> alerts;
        for (const std::string& c : m_windows.Calls())
            if (c.rfind("alert ", 0) == 0)
                alerts.push_back(c.substr(6));
        return alerts;
    }
    // The page files of the scanner library under the temporary folder.
    std::vector<std::string> PageFiles()
    {
        std::vector<std::string> files;
        // Gives an empty list both when the library's folders are gone and when they are there
        // without files.
        for (const std::string& folder : List(m_tmp))
            if (folder.rfind("vxscan.", 0) == 0)
                for (const std::string& f : List(m_tmp + "/" + folder))
                    files.push_back(f);
        return files;
    }

    vx::usb::SimBus m_bus;
    std::vector<std::unique_ptr<scansim::UsbScanner>> m_devices;
    // Declared before m_lld, which keeps its address: members are destroyed in reverse order, so
    // the clock outlives its user.
    QuickClock m_quick;
    // The engine's relock pause between two jobs of a process passes quickly too.
    LldFunctionsDriver m_lld{LldOpenRecord{nullptr, EngineDepsWith(&m_quick)}};
    MainQueue m_main;
    RecordingWindows m_windows;
    std::unique_ptr<PanelScanner> m_scanner;
    std::thread m_loop;
    std::string m_home;
    std::mutex m_mutex; // guards the four below
    std::condition_variable m_changed;
    std::string m_log;
    std::vector<std::string> m_opened;
    // -1 while the main queue has not ended.
    int m_status = -1;
};

TEST_F(PanelJob, FeederPagesLandOneFileEachAndTheFolderOpensOnce)
{
    scansim::Config config;
    config.feederSheets = 2;
    scansim::UsbScanner& device = Plug(kLocation, config);
    Settings(m_dest);
    ASSERT_EQ(Start(), 0) << Log();
    EXPECT_NE(
        Log().find("panelscan listen to usb:pid = 0x6301 vid = 0xbad, locationID = 0x1200000"),
        std::string::npos);
    EXPECT_NE(Log().find("usb device model:KS785ADN Series"), std::string::npos);
    Job(device, {kRes75, kGray, kA4, kJpeg, kFeeder, 0});
    // The pages can be listed straight after Job because they are saved before its end is logged.
    // The window calls may still be on their way, so "close" is waited for below before they are
    // read.
    const std::vector<std::string> files = List(m_dest);
    ASSERT_EQ(files.size(), 2u) << Log();
    for (const std::string& f : files)
        EXPECT_EQ(f.substr(f.size() - 4), ".jpg");
    EXPECT_EQ(Opened(), std::vector<std::string>{m_dest});
    EXPECT_NE(Log().find("received a push event:resolution-0,colortype-1,papertype-0,filetype-1,"
                         "source-2,merge-0"),
              std::string::npos);
    EXPECT_NE(Log().find("DestPath:" + m_dest), std::string::npos);
    EXPECT_NE(Log().find("panelscan return:0"), std::string::npos);
    ASSERT_TRUE(WaitForCall("close"));
    const std::vector<std::string> calls = m_windows.Calls();
    EXPECT_EQ(calls.front(), "show");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "page 2"), calls.end());
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(m_windows.Strays(), 0);
    EXPECT_TRUE(PageFiles().empty()); // the job's page files are gone
}

TEST_F(PanelJob, AMergedJobSavesOneFileThatHoldsEveryPage)
{
    scansim::Config config;
    config.feederSheets = 3;
    scansim::UsbScanner& device = Plug(kLocation, config);
    Settings(m_dest, /*openImage=*/true);
    ASSERT_EQ(Start(), 0) << Log();
    Job(device, {kRes75, kColour, kA4, kPdfMerged, kFeeder, 0});
    const std::vector<std::string> files = List(m_dest);
    ASSERT_EQ(files.size(), 1u) << Log();
    const std::string pdf = m_dest + "/" + files[0];
    EXPECT_EQ(vx::testrun::MutoolPageSizes(pdf).size(), 3u);
    // The file and then the folder are opened.
    EXPECT_EQ(Opened(), (std::vector<std::string>{pdf, m_dest}));
    EXPECT_TRUE(PageFiles().empty());
}

TEST_F(PanelJob, AJobThatFailsAfterThreePagesKeepsThemAndSaysWhy)
{
    scansim::Config config;
    config.feederSheets = 5;
    config.condition = scansim::Condition::Jam;
    // Three of the five sheets arrive and the next one jams. The merged file must then hold
    // exactly three pages, and the folder is opened although the job failed.
    config.jamAfterPages = 3;
    scansim::UsbScanner& device = Plug(kLocation, config);
    Settings(m_dest);
    ASSERT_EQ(Start(), 0) << Log();
    Job(device, {kRes75, kGray, kA4, kPdfMerged, kFeeder, 0});
    const std::vector<std::string> files = List(m_dest);
    ASSERT_EQ(files.size(), 1u) << Log();
    EXPECT_EQ(vx::testrun::MutoolPageSizes(m_dest + "/" + files[0]).size(), 3u);
    ASSERT_TRUE(WaitForCall("alert ADF_JAM_MSG")) << Log();
    EXPECT_EQ(Alerts(), std::vector<std::string>{"ADF_JAM_MSG"});
    EXPECT_EQ(Opened(), std::vector<std::string>{m_dest});
}

TEST_F(PanelJob, AMergeThatCannotBeWrittenKeepsItsPagesAndSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(FeederJobAtPageTwo(4, kPdfMerged));
    // The folder goes away while the job runs: the merged file has nowhere
    // to go, and the pages are not deleted.
    ASSERT_EQ(::rename(m_dest.c_str(), (m_dest + "-moved").c_str()), 0);
    // The scan itself succeeds, so 0 is logged. The failed save is reported apart from it, through
    // the alert that AlertKey also gives for code 515.
    ASSERT_TRUE(WaitForLog("panelscan return:0")) << Log();
    EXPECT_EQ(PageFiles().size(), 4u) << Log();
    ASSERT_TRUE(WaitForCall("alert The destination path specified was not found.")) << Log();
    EXPECT_TRUE(List(m_dest + "-moved").empty());
}

TEST_F(PanelJob, AJobWithoutPagesAlertsAndOpensNothing)
{
    scansim::Config config;
    config.feederSheets = 0;
    scansim::UsbScanner& device = Plug(kLocation, config);
    Settings(m_dest);
    ASSERT_EQ(Start(), 0) << Log();
    Job(device, {kRes75, kGray, kA4, kTiff, kFeeder, 0});
    EXPECT_TRUE(List(m_dest).empty());
    // An empty feeder has no alert of its own; its code falls to the key used for results without
    // a special text.
    ASSERT_TRUE(WaitForCall("alert UNCONNECT")) << Log(); // the feeder is empty
    EXPECT_TRUE(Opened().empty());
}

TEST_F(PanelJob, AMissingDestinationOrAFileThereScansNothing)
{
    scansim::UsbScanner& device = Plug(kLocation);
    ASSERT_EQ(api_writefile(m_root + "/a-file", "x"), 0);
    ASSERT_EQ(Start(), 0) << Log();
    int n = 0;
    for (const std::string& dest : {m_root + "/absent", m_root + "/a-file"}) {
        // Written after Start and again in each round: the controller reads the settings for each
        // job, not once at start-up.
        Settings(dest);
        device.PushPanelEvent({kRes75, kGray, kA4, kJpeg, kFlatbed, 0});
        ASSERT_TRUE(WaitForLog("DestPath:" + dest)) << Log();
        ++n;
        // Both rounds raise the same alert, so the second must wait for two of them; waiting for
        // one would be met by the first round's. These jobs stop before "panelscan return:" is
        // logged, which is why Job is not used.
        ASSERT_TRUE(WaitForCall("alert The destination path specified was not found.", n));
    }
    EXPECT_EQ(Log().find("ScannerManager scan result"), std::string::npos);
    EXPECT_EQ(Log().find("panelscan return:"), std::string::npos);
    EXPECT_EQ(m_devices[0]->a3()->PagesSent(), 0);
    EXPECT_TRUE(Opened().empty());
}

TEST_F(PanelJob, WithoutSettingsThePagesGoToTheDesktopAndNothingButTheFolderOpens)
{
    scansim::UsbScanner& device = Plug(kLocation);
    const std::string desktop = m_home + "/Desktop";
    // The folder has to exist, as a missing destination would end the job with an alert.
    ASSERT_TRUE(vx::paths::MakeDirs(desktop));
    ASSERT_EQ(Start(), 0) << Log();
    Job(device, {kRes75, kBw, kA4, kPng, kFlatbed, 0});
    ASSERT_EQ(List(desktop).size(), 1u) << Log();
    EXPECT_EQ(Opened(), std::vector<std::string>{desktop});
}

TEST_F(PanelJob, CancelFromTheWindowKeepsThePagesSavedAndShowsNoAlert)
{
    ASSERT_NO_FATAL_FAILURE(FeederJobAtPageTwo(6, kPdfMerged));
    // The owner is already set, since the window is shown before any page is reported. The cancel
    // is posted because the window's button would call it on the main thread.
    m_main.Post([this] { m_windows.Owner()->cancelScaning(); });
    ASSERT_TRUE(WaitForLog("panelscan return:501")) << Log();
    // The pages done before the cancel are in the merged file.
    const std::vector<std::string> files = List(m_dest);
    ASSERT_EQ(files.size(), 1u);
    // Only a lower bound: how many pages are complete depends on when the cancel reaches the job.
    EXPECT_GE(vx::testrun::MutoolPageSizes(m_dest + "/" + files[0]).size(), 1u);
    ASSERT_TRUE(WaitForCall("close"));
    std::this_thread::sleep_for(100ms); // an alert would follow the close
    EXPECT_TRUE(Alerts().empty());
    EXPECT_EQ(Opened(), std::vector<std::string>{m_dest});
}

TEST_F(PanelJob, AJpegPageFromTheScannerShowsRisingProgressEndingAtAHundred)
{
    scansim::Config config;
    config.jpegBytesPerPacket = 256; // many data reports
    scansim::UsbScanner& device = Plug(kLocation, config);
    Settings(m_dest);
    ASSERT_EQ(Start(), 0) << Log();
    Job(device, {3 /* 300 dpi */, kColour, kA4, kJpeg, kFlatbed, 0});
    ASSERT_TRUE(WaitForCall("close"));
    std::vector<int> shown;
    for (const std::string& c : m_windows.Calls())
        if (c.rfind("progress ", 0) == 0)
            shown.push_back(std::stoi(c.substr(9)));
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    // With the check above, this shows that 100 appears once, at the very end, and not while the
    // page is still coming in.
    EXPECT_LE(shown[shown.size() - 2], 99);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

// The phase table on made-up reports: the job thread is this thread, and the
// window work it sends is run here too.
class PhaseTable : public PanelJob
{
protected:
    void SetUp() override
    {
        PanelJob::SetUp();
        m_windows.mainThread = std::this_thread::get_id();
        // initialize is not called, so no device is opened and the only reports are those the test
        // makes.
        m_scanner = std::make_unique<PanelScanner>(
            DeviceLaunchArguments{kPid, vx::usb::kMakerVendorId, kLocation}, m_main, m_windows,
            Deps());
        // With 1000 lines a percentage is the row count divided by ten: 250 rows show as 25.
        m_para.scanLines = 1000;
        m_scan.para = &m_para;
    }
    void Report(int phase, int linesDone = 0, int lines = 0)
    {
        m_scan.band.linesDone = linesDone;
        m_scan.band.lines = lines;
        PanelScanner::PanelScanPhaseCallback(m_scanner.get(), phase, &m_scan, 0);
        // Runs the window work just queued, so the calls are recorded when Report returns.
        m_main.Drain();
    }
    std::vector<int> Shown()
    {
        std::vector<int> shown;
        for (const std::string& c : m_windows.Calls())
            if (c.rfind("progress ", 0) == 0)
                shown.push_back(std::stoi(c.substr(9)));
        return shown;
    }
    ScanParaStruct m_para{};
    ScanStruct m_scan{};
};

TEST_F(PhaseTable, JpegPageCountsToNinetyThenRunsAheadOfTheRowsUntilTheyCatchUp)
{
    m_para.trans_dataType = kBandJPEG;
    m_para.wholePage = 1;
    m_para.page = 1;               // one page finished before
    Report(kPhaseTurnStack + 100); // an unknown phase does nothing
    Report(kPhasePageStart);
    // Five more than needed: the data reports raise the percentage from 1 to 90, and the last five
    // must add nothing.
    for (int i = 0; i < 95; ++i)
        Report(kPhasePageData);
    // Ten chunks of 100 rows: 10, 20, ... 100 percent of the rows.
    for (int rows = 0; rows < 1000; rows += 100)
        Report(kPhaseRowsReady, rows, 100);
    Report(kPhasePageDone);
    std::vector<int> expected;
    for (int p = 0; p <= 99; ++p)
        expected.push_back(p);
    expected.push_back(100);
    // The row reports go on from 90 in single steps, although the first of them stands for just 10
    // percent of the rows. The number thus never falls back, and 100 is shown once even though the
    // page's end is reported as well.
    EXPECT_EQ(Shown(), expected);
    const std::vector<std::string> calls = m_windows.Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "page 2"), calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cancel off"), 0);
}

TEST_F(PhaseTable, BandPagesShowTheProcessedRowsAndTheCancelFlagHoldsTheButton)
{
    m_para.cancelDisabled = 1;
    Report(kPhasePageStart);
    Report(kPhasePageData, 0, 250); // band data: nothing yet
    Report(kPhaseRowsReady, 0, 250);
    Report(kPhaseRowsReady, 250, 250);
    // 500 + 600 is 1100 of 1000 rows, or 110 percent, which is held at 100. The page's end then
    // sends no second 100, since an unchanged percentage is not sent again.
    Report(kPhaseRowsReady, 500, 600); // more rows than the page: 100 at most
    Report(kPhasePageDone);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 25, 50, 100}));
    const std::vector<std::string> calls = m_windows.Calls();
    EXPECT_EQ(calls, (std::vector<std::string>{"progress 0", "page 1", "cancel off", "progress 25",
                                               "progress 50", "progress 100", "cancel on"}));
    // A whole page of raw rows (a rotation) shows the data reports' share.
    m_windows.mainThread = std::this_thread::get_id();
    m_para.wholePage = 1;
    m_para.cancelDisabled = 0;
    Report(kPhasePageStart);
    Report(kPhasePageData, 0, 400);
    Report(kPhaseRowsReady, 0, 1000); // processed rows of a whole raw page: nothing
    // The data report gave 400 of 1000 rows, or 40. Had the processed rows counted too, the last
    // value would be 100.
    EXPECT_EQ(Shown().back(), 40);
}

TEST_F(PanelJob, RemovalOfTheServedDeviceEndsTheProgramAndOthersDoNot)
{
    Plug(kLocation);
    // Same vendor and product id as the served scanner, so only the location tells the two apart.
    Plug(0x1300000);
    ASSERT_EQ(Start(), 0) << Log();
    m_bus.Unplug(0x1300000);
    // That nothing happens cannot be waited for, so the notice gets 200 ms to do harm before the
    // status is checked.
    std::this_thread::sleep_for(200ms);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EXPECT_EQ(m_status, -1);
    }
    m_bus.Unplug(kLocation);
    ASSERT_TRUE(WaitFor([&] { return m_status == 0; }));
    // Joined here because the loop has ended by itself; Stop in TearDown then finds no thread and
    // posts nothing to the finished queue.
    m_loop.join();
    m_scanner.reset();
    EXPECT_NE(Log().find("-[PanelScanner _stopListeningUSBDevices]"), std::string::npos);
}

TEST_F(PanelJob, RemovalDuringAJobEndsItWithThePagesSaved)
{
    ASSERT_NO_FATAL_FAILURE(FeederJobAtPageTwo(8, kTiff));
    m_bus.Unplug(kLocation);
    ASSERT_TRUE(WaitFor([&] { return m_status == 0; })) << Log();
    m_loop.join();
    m_scanner.reset();
    EXPECT_GE(List(m_dest).size(), 1u);
    // Fewer files than sheets proves that the job was cut short, and the check before it that
    // finished pages were kept.
    EXPECT_LT(List(m_dest).size(), 8u);
    EXPECT_TRUE(Alerts().empty()); // nobody is left to read it
}

TEST_F(PanelJob, ASecondControllerForTheDeviceEndsOnTheLockAndTheFirstServesOn)
{
    scansim::UsbScanner& device = Plug(kLocation);
    Settings(m_dest);
    ASSERT_EQ(Start(), 0) << Log();
    MainQueue otherMain;
    RecordingWindows otherWindows;
    PanelScannerDeps deps = Deps();
    // Keeps the second controller's lines out of m_log, where the waits below look for the first
    // one's.
    deps.log = {};
    PanelScanner second({kPid, vx::usb::kMakerVendorId, kLocation}, otherMain, otherWindows, deps);
    EXPECT_NE(second.initialize(), 0);
    Job(device, {kRes75, kGray, kA4, kBmp, kFlatbed, 0});
    EXPECT_EQ(List(m_dest).size(), 1u);
}

TEST_F(PanelJob, LaunchWithTooFewArgumentsOrAnUnknownDeviceServesNothing)
{
    Plug(kLocation);
    const char* two[] = {"panelscan", "6301", "bad", nullptr};
    // The count includes the program name, so 3 means two arguments. The refused arguments yield a
    // device that the table does not know, and initialize fails at the open.
    EXPECT_NE(Start(ParseLaunchArguments(3, two)), 0);
    EXPECT_NE(Log().find("usb device model:unknown device"), std::string::npos);
    EXPECT_NE(Log().find("openUSBDevce failed err  -1"), std::string::npos);
    m_scanner.reset();
    const char* five[] = {"panelscan", "6301", "bad", "1200000", "1", "x", nullptr};
    EXPECT_EQ(ParseLaunchArguments(6, five).pid, 0u);
    const char* four[] = {"panelscan", "6301", "bad", "1200000", "1", nullptr};
    const DeviceLaunchArguments ids = ParseLaunchArguments(5, four);
    // The arguments are read as hexadecimal without a prefix: "6301" becomes 0x6301, not decimal
    // 6301.
    EXPECT_EQ(ids.pid, 0x6301u);
    EXPECT_EQ(ids.locationID, 0x1200000u);
    // A product id outside the table.
    EXPECT_NE(Start({0x6310, vx::usb::kMakerVendorId, kLocation}), 0);
}

TEST(PanelAlerts, EachResultCodeHasItsKey)
{
    struct Case
    {
        int code;
        bool userCancel;
        const char* key;
    };
    // 501 appears twice because the flag decides: a cancel from the window is silent, one from
    // elsewhere is announced. The last four rows check that codes without a text of their own,
    // negative ones included, share one key.
    const Case cases[] = {
        {0, false, nullptr},
        {501, false, "Panelscan Canceled"},
        {501, true, nullptr},
        {504, false, "ADF_COVER_OPEN_MSG"},
        {506, false, "ADF_JAM_MSG"},
        {514, false, "NON_ENGOUTH_SPACE_MSG"},
        {515, false, "The destination path specified was not found."},
        {519, false, "SCAN_BE_DISABLE_MSG"},
        {520, false, "MISS PICK"},
        {505, false, "UNCONNECT"},
        {507, false, "UNCONNECT"},
        {-1, false, "UNCONNECT"},
        {2001, false, "UNCONNECT"},
    };
    for (const Case& c : cases) {
        const char* key = PanelScanner::AlertKey(c.code, c.userCancel);
        // A null key is turned into "none" first, since a std::string must not be built from a
        // null pointer.
        EXPECT_EQ(key ? std::string(key) : "none", c.key ? std::string(c.key) : "none") << c.code;
    }
}

} // namespace
