// The scanner manager with a scripted driver: init, the lock files and their
// order, cancel, and panel-event handling across processes (forked), on a
// clock that runs the 1-second periods fifty times faster.
#include "mac_Scanner/scannermanager/scannermanager.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <thread>

#include "mac_Scanner/scannermanager/fakelld_testutil.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "platform/paths/paths.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"

namespace {

using fakelld::FakeLld;

// The same location stands in hex in kUri and after LID: in kIdentity, so the simulated device,
// the URI and the identity agree.
constexpr std::uint32_t kLocation = 0x14200000;
const char* const kUri = "usb://bad/6301/14200000/scan";
const char* const kIdentity = "LID:14200000;MDL:KS785ADN Series";

// Real time, fifty times faster: a 1-second period takes 20 ms.
class ScaledClock : public vx::Clock
{
public:
    // Uses the same factor of 50 as SleepMs, so time read and time slept stay in step.
    std::uint64_t NowMs() override { return vx::MonotonicMs() * 50; }
    void SleepMs(std::uint32_t ms) override
    {
        // A millisecond becomes 20 microseconds: the manager's 10 ms pause before an abort lasts
        // 200 microseconds here.
        std::this_thread::sleep_for(std::chrono::microseconds(ms * 20));
    }
};

// A driver whose interrupt read blocks until an event is queued or the read
// is aborted (an abort that comes before the read starts is kept for it, as
// the USB layer does). Every start and abort is written to a descriptor.
class PanelLld : public FakeLld
{
public:
    // Stays at -1 in tests that don't follow the reads; Report then writes nothing.
    int reportFd = -1;
    unsigned char ReadUsbInterrupt(IScanner*, tagPanelScanButtonInfo* record) override
    {
        // Sent before the wait, so 'R' says a read has started, not that it is blocked yet. An
        // abort falling into that gap is kept in m_aborts and still ends this read.
        Report('R');
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_aborts > 0 || !m_events.empty(); });
        // A queued event wins over an abort; the abort then stays counted and ends the next read.
        if (!m_events.empty()) {
            *record = m_events.front();
            m_events.pop_front();
            return 0;
        }
        --m_aborts;
        // The mutex is dropped before the pipe write, so a slow reader of the pipe cannot hold up
        // Push or another abort.
        lock.unlock();
        Report('A');
        return lld::ERROR_Abortscanjob;
    }
    unsigned char AbortUsbInterrupt(IScanner*) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set to 1, not incremented: several aborts before a read add up to one, so only a single
        // read is ended by them.
        m_aborts = 1;
        m_changed.notify_all();
        return 0;
    }
    void Push(tagPanelScanButtonInfo event)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
    }

private:
    void Report(char c)
    {
        if (reportFd >= 0)
            (void)::write(reportFd, &c, 1);
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_aborts = 0;
    std::deque<tagPanelScanButtonInfo> m_events;
};

// Records the phases in the order they arrive, so a test can check that a refused scan reported
// none and that a finished one ended with kPhaseJobOver.
struct Host
{
    std::vector<int> phases;
    static int Callback(void* user, int phase, const ScanStruct*, long)
    {
        static_cast<Host*>(user)->phases.push_back(phase);
        return 0;
    }
};

bool Root() { return ::geteuid() == 0; }

// Whether another open file holds the lock at path.
bool Held(const std::string& path)
{
    // The probe opens the file itself and the lock belongs to the open file, so this works even
    // against a lock held in the same process. Any other failure to lock also counts as held.
    FileLocker probe(path.c_str());
    if (probe.trylock() != 0)
        return true;
    probe.unlock();
    return false;
}

// Runs body in a forked child; returns its exit status (the child never
// returns into the test).
int InChild(const std::function<int()>& body)
{
    // The child leaves through _exit, so it runs neither the fixture's destructors nor the rest of
    // the test program.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only eight bits of the body's result survive, so bodies return small numbers; 255 stands for
    // a child that did not exit normally.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// Gives '?' on a timeout, on an error and when the writing end is closed, so a child that died
// shows up as a wrong letter instead of a hang.
char ReadEvent(int fd, int timeoutMs = 10000)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return '?';
    char c = '?';
    return ::read(fd, &c, 1) == 1 ? c : '?';
}

class ScannerManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the chosen name into it.
        char tmpl[] = "/tmp/scannermanager_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // Lock paths are built from TempDir(), so with its own root each test has its own lock
        // files and cannot collide with another run.
        vx::paths::SetRoot(m_root);
        m_tmp = vx::paths::TempDir();
        m_bus.Plug(std::make_shared<vx::usb::SimDevice>(
            vx::usb::DeviceId{vx::usb::kMakerVendorId, 0x6301, kLocation, "S1"},
            std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)}));
    }
    void TearDown() override
    {
        vx::paths::SetRoot("");
        api_rmdir(m_root.c_str());
    }

    // The manager's own clock is left null, so the panel threads run on the scaled scan clock,
    // while discovery gets the fake one. The log needs a mutex because the panel threads write to
    // it too.
    ScannerManagerDeps Deps(LldDriver* lld)
    {
        ScannerManagerDeps d;
        d.scan.lld = lld;
        d.scan.clock = &m_clock;
        d.scan.discovery.bus = &m_bus;
        d.scan.discovery.browser = &m_registry;
        d.scan.discovery.clock = &m_fake;
        // The largest possible value, so no scan fails for lack of disk space.
        d.scan.freeSpace = [] { return ~0ull; };
        d.scan.log = [this](vx::LogLevel, std::string_view line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.emplace_back(line);
        };
        return d;
    }
    // Without pages the manager has no ScanedDataManager, the state in which scan must refuse. The
    // one created here belongs to the manager afterwards.
    std::unique_ptr<ScannerManager> Manager(LldDriver* lld, bool withPages = true)
    {
        auto m = std::make_unique<ScannerManager>(Deps(lld));
        if (withPages) {
            DataManagerDeps dm;
            dm.freeSpace = [] { return ~0ull; };
            m->installScanedDataManager(new ScanedDataManager(dm));
        }
        return m;
    }
    // Matches the whole line, so a test has to give the exact text, numbers included.
    bool Logged(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }
    // Lists the lock files that exist, held or not; an empty result shows that a refused call did
    // not even create one.
    std::vector<std::string> LockFiles()
    {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(m_tmp.c_str())) {
            while (dirent* e = ::readdir(d)) {
                if (std::strstr(e->d_name, ".locker"))
                    names.push_back(e->d_name);
            }
            ::closedir(d);
        }
        return names;
    }
    // Starts from the model's own defaults, so the settings fit the device that kIdentity names;
    // only the colour type is changed.
    static ScanSetting Setting()
    {
        ScanSetting s;
        vendor_get_default_scanSetting(get_deviceInfo("KS785ADN Series"), &s);
        s.ColorType = kColorGray;
        return s;
    }
    static void OnePage(FakeLld& lld)
    {
        fakelld::AddPage(&lld.script, std::vector<unsigned char>(100 * 4, 9), 8, 100, 4, 1, true);
    }

    std::string m_root, m_tmp;
    vx::usb::SimBus m_bus;
    ScaledClock m_clock;
    vx::FakeClock m_fake;
    vx::dnssd::FakeRegistry m_registry{m_fake};
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// One manager goes through all the rows, which works because init first drops what the previous
// call set up.
TEST_F(ScannerManagerTest, InitTable)
{
    FakeLld lld;
    auto m = Manager(&lld);
    EXPECT_EQ(m->init(kUri, kIdentity), 0);
    EXPECT_EQ(m->uri(), "usb://bad/6301/14200000/scan_safe"); // the record's safe flag
    EXPECT_EQ(m->lockPath(0), m_tmp + "/scanner_14200000_0.locker");
    EXPECT_EQ(m->lockPath(3), m_tmp + "/scanner_14200000_3.locker");
    EXPECT_EQ(m->lockPath(4), m_tmp + "/qd7176.locker");
    EXPECT_TRUE(Logged("ScannerManager init varnix scanner:KS785ADN Series"));

    // Location from the identity; the model from the table by the ids.
    EXPECT_EQ(m->init("usb://bad/6301/0/scan", "LID:14200000"), 0);
    // The URI's location was 0, so 14200000 came from the identity, and without an MDL the model
    // was looked up by the ids.
    EXPECT_EQ(m->uri(), "usb://bad/6301/14200000/scan_safe");
    EXPECT_EQ(m->init("usb://bad/6301/0/scan", "MDL:KS785ADN Series"), -1); // no location
    // The identity names the plugged device, but the URI's nonzero location is the one used.
    EXPECT_EQ(m->init("usb://bad/6301/99/scan", kIdentity), -1);     // nothing at that location
    // The ids get a name from the lookup but no scan device exists for it, so the refusal comes
    // from createScanner, as the log line shows.
    EXPECT_EQ(m->init("usb://bad/7777/14200000/scan", "LID:1"), -1); // "unknown device"
    EXPECT_TRUE(Logged("ScannerManager not support device"));
    EXPECT_EQ(m->init("ipp://x", kIdentity), -1);
    // 300 characters are over the limit of 255, so the URI is refused before it is parsed.
    EXPECT_EQ(m->init(std::string(300, 'u').c_str(), kIdentity), -1);

    // Network: model from the identity, or through DNS-SD by the address.
    m->installDevice(1, new DeviceInterface());
    EXPECT_EQ(m->init("net://10.0.0.5:0", "MDL:KS785N Series"), 0);
    // Port 0 in the URI is replaced by the default port.
    EXPECT_EQ(m->uri(), "net://10.0.0.5:9200");
    // Unlike the USB form, no underscore separates "scanner" from the address.
    EXPECT_EQ(m->lockPath(1), m_tmp + "/scanner10.0.0.5_1.locker");
    EXPECT_TRUE(Logged("ScannerManager device ip:10.0.0.5"));
    EXPECT_EQ(m->init("net://10.0.0.6", ""), -1);
    EXPECT_TRUE(Logged("ScannerManager not varnix device"));
    // The same URI that failed above succeeds once a service with this address is announced; its
    // usb_MDL entry supplies the model.
    vx::dnssd::Service s;
    s.name = "p";
    s.type = "_ipps._tcp.";
    s.domain = "local.";
    s.txt = {"usb_MDL=KS875ADN Series"};
    s.addresses = {{false, "10.0.0.6", 0}};
    m_registry.Add(s);
    EXPECT_EQ(m->init("net://10.0.0.6", ""), 0);
    EXPECT_STREQ(m->scanDevice()->info()->name, "KS875ADN Series");
    EXPECT_EQ(m->init("net://../../etc:9200", "MDL:KS785N Series"), -1); // no path in a lock name
    // "/scanner", 200 letters and "_0.locker" make 8 + 200 + 9 = 217 characters, over the 127
    // allowed; 110 letters would just fit.
    EXPECT_EQ(m->init(("net://" + std::string(200, 'a') + ":9200").c_str(), "MDL:KS785N Series"),
              -1); // a lock name past 127 characters
}

TEST_F(ScannerManagerTest, ScanBeforeInitOrWithoutPageManagerTakesNoLock)
{
    FakeLld lld;
    auto m = Manager(&lld);
    const ScanSetting s = Setting();
    Host host;
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), -1);
    // This one has a device but no page manager, the other half of the check in scan; m above has
    // pages but was never initialised.
    auto bare = Manager(&lld, false);
    ASSERT_EQ(bare->init(kUri, kIdentity), 0);
    EXPECT_EQ(bare->scan(&s, &Host::Callback, &host, nullptr), -1);
    int status = 0;
    EXPECT_EQ(m->getADFPaperStatus(status), -1);
    EXPECT_EQ(m->parseScanSettings(nullptr, nullptr, nullptr), -1);
    // Each refusal came before a FileLocker was used, so no file appeared.
    EXPECT_TRUE(LockFiles().empty());
    EXPECT_TRUE(host.phases.empty());
}

TEST_F(ScannerManagerTest, CancelSticksUntilCleared)
{
    FakeLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    const ScanSetting s = Setting();
    Host host;
    m->cancel(true);
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanCancelled);
    // The second refusal shows that a cancelled scan does not use up the flag.
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanCancelled);
    EXPECT_TRUE(LockFiles().empty()); // nothing locked
    EXPECT_TRUE(host.phases.empty());
    m->cancel(false);
    OnePage(lld);
    ScanedImagesStruct list{};
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, &list), 0);
    EXPECT_EQ(list.images.size(), 1u);
    EXPECT_EQ(host.phases.back(), kPhaseJobOver);
    // The list received the images of the job, and the test has to release them itself.
    ScanedDataManager::clearScanedImages(&list);
}

TEST_F(ScannerManagerTest, AfterEveryScanAnotherProcessCanTakeEveryLock)
{
    FakeLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    const ScanSetting s = Setting();
    Host host;
    // Sets one bit per lock still held: a stuck package lock gives 1 << 4 = 16, and all four give
    // 30, which fits an exit status. Lock 0 is left out because no panel handler runs here.
    const auto allFree = [&] {
        return InChild([&] {
            int bad = 0;
            for (int i = 1; i <= 4; ++i)
                bad |= Held(m->lockPath(i)) ? 1 << i : 0;
            return bad;
        });
    };
    OnePage(lld);
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), 0);
    EXPECT_EQ(allFree(), 0);
    // A failure in the middle of the job: the device was open, so it must be closed and all four
    // locks given back.
    lld.script.push_back(fakelld::Code(lld::ERROR_PaperJam));
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanAdfJam);
    EXPECT_EQ(allFree(), 0);
    // Here the open itself fails, a separate path in scan that has to release the locks on its
    // own.
    lld.openResults = {1};
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanUnreachable);
    EXPECT_TRUE(Logged("ScannerManager scan can not open scanner:508"));
    EXPECT_EQ(allFree(), 0);
    lld.adfStatus = 1;
    int status = 0;
    EXPECT_EQ(m->getADFPaperStatus(status), 0);
    // The query succeeds with 0 even though the feeder is empty; the state comes back only through
    // status.
    EXPECT_EQ(status, kScanAdfEmpty);
    EXPECT_EQ(allFree(), 0);
    // The lock files are shared by every user.
    struct stat st
    {};
    ASSERT_EQ(::stat(m->lockPath(1).c_str(), &st), 0);
    // A common umask of 022 would turn a plain create with 0666 into 0644, and other users could
    // then not open the file for writing.
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(ScannerManagerTest, PackageLockHeldElsewhereGivesBusyAndLeavesTheDeviceLocksFree)
{
    FakeLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    // The child reports on ready once it has tried the lock and keeps it until a byte comes on
    // release.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const std::string package = m->lockPath(4);
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileLocker other(package.c_str());
        char c = other.trylock() == 0 ? 'L' : 'F';
        (void)::write(ready[1], &c, 1);
        (void)::read(release[0], &c, 1);
        ::_exit(0);
    }
    // Waiting for 'L' makes sure the lock is really held before the scan starts.
    ASSERT_EQ(ReadEvent(ready[0]), 'L');
    const ScanSetting s = Setting();
    Host host;
    OnePage(lld);
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanBusy);
    EXPECT_TRUE(Logged("Other package lock scanner, maybe uninstall!"));
    // The host is handed to the page manager only after the package lock is taken, so it hears
    // nothing of this attempt.
    EXPECT_TRUE(host.phases.empty());
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(Held(m->lockPath(i))) << i;
    EXPECT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child has been waited for, so its lock is gone. The page queued earlier is still there,
    // because the refused scan never opened the device.
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), 0); // free again
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST_F(ScannerManagerTest, SecondSessionFailsAtOnceOnTheSessionLock)
{
    FakeLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    // Taken in the same process on purpose: the lock belongs to the open file, so the manager's
    // own FileLocker is refused just as another process would be.
    FileLocker session(m->lockPath(1).c_str());
    ASSERT_EQ(session.trylock(), 0); // another job of this device
    const ScanSetting s = Setting();
    Host host;
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanBusy);
    EXPECT_TRUE(Logged("ScannerManager can not get device"));
    // "_1" is tried first and failed, so the other two were not touched.
    EXPECT_FALSE(Held(m->lockPath(2)));
    EXPECT_FALSE(Held(m->lockPath(3)));
}

TEST_F(ScannerManagerTest, SecondPanelHandlerIsRefusedHereAndInAnotherProcess)
{
    PanelLld lld;
    auto first = Manager(&lld);
    ASSERT_EQ(first->init(kUri, kIdentity), 0);
    ASSERT_EQ(
        first->startInterruptThread([](void*, const ScanInterruptStruct*) { return 0; }, nullptr),
        0);
    // Returns 0 because its watch thread is running; the null callback of this call does not
    // replace the first one.
    EXPECT_EQ(first->startInterruptThread(nullptr, nullptr), 0); // keeps its own handler

    PanelLld lld2;
    auto second = Manager(&lld2);
    ASSERT_EQ(second->init(kUri, kIdentity), 0);
    EXPECT_EQ(second->startInterruptThread(nullptr, nullptr), -1);
    EXPECT_TRUE(Logged("ScannerManager can not start event handler,there is one already"));

    const std::string handlerLock = first->lockPath(0);
    // Another process: its manager is refused the same way (exit 0 when it
    // was refused with the log line and the lock stayed with the first).
    EXPECT_EQ(InChild([&] {
                  // The child starts with a copy of the log that already holds the line from
                  // second, so it must be cleared or the check would pass by itself.
                  m_log.clear();
                  PanelLld other;
                  auto m = Manager(&other);
                  if (m->init(kUri, kIdentity) != 0)
                      return 3;
                  if (m->startInterruptThread(nullptr, nullptr) == 0)
                      return 1;
                  return Logged("ScannerManager can not start event handler,there is one already")
                             ? 0
                             : 2;
              }),
              0);
    EXPECT_EQ(first->stopInterruptThread(), 0);
    // stopInterruptThread drops "_0" only after both threads have ended, so a free lock also means
    // that nobody is reading any more.
    EXPECT_FALSE(Held(handlerLock));
    // The earlier refusal left nothing behind: the same manager can start once the lock is free.
    EXPECT_EQ(second->startInterruptThread(nullptr, nullptr), 0);
    EXPECT_EQ(second->stopInterruptThread(), 0);
}

TEST_F(ScannerManagerTest, PanelEventReachesTheCallbackOnTheInterruptThread)
{
    PanelLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    // Filled on the interrupt thread and read on the test's thread, so every access goes through
    // its mutex.
    struct Seen
    {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<ScanInterruptStruct> events;
        std::thread::id thread;
    } seen;
    // Queued before the threads start, so the first read returns at once. The third value is
    // expected back as the resolution and the fifth as the paper type.
    lld.Push({1, 'V', 3, 0, 4, 2, 1, 1});
    ASSERT_EQ(m->startInterruptThread(
                  [](void* user, const ScanInterruptStruct* e) {
                      auto* s = static_cast<Seen*>(user);
                      std::lock_guard<std::mutex> lock(s->mutex);
                      s->events.push_back(*e);
                      s->thread = std::this_thread::get_id();
                      s->cv.notify_all();
                      return 0;
                  },
                  &seen),
              0);
    {
        std::unique_lock<std::mutex> lock(seen.mutex);
        // The ten seconds are only a limit for failure; the manager waits one period, 20 ms here,
        // between the read and the callback.
        ASSERT_TRUE(
            seen.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !seen.events.empty(); }));
        EXPECT_EQ(seen.events[0].resolution, 3);
        EXPECT_EQ(seen.events[0].paperType, 4);
        EXPECT_EQ(seen.events[0].isMergeScan, 1);
        // The callback must not run on the thread that started the handler.
        EXPECT_NE(seen.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(m->stopInterruptThread(), 0); // aborts the next pending read
    EXPECT_TRUE(Logged("ScannerManager panelscan thread start"));
    EXPECT_TRUE(Logged("ScannerManager panelscan thread exit"));
}

TEST_F(ScannerManagerTest, PanelHandlerHandsTheDeviceToAScanInAnotherProcess)
{
    // events carries the child's letters to the parent; control carries no data, and closing its
    // writing end is the sign to stop. The child closes its own copy of that end, or its read
    // would never see the end of the pipe.
    int events[2], control[2];
    ASSERT_EQ(::pipe(events), 0);
    ASSERT_EQ(::pipe(control), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The panel-scan side: waits for panel events until told to stop.
        ::close(control[1]);
        PanelLld lld;
        lld.reportFd = events[1];
        auto m = Manager(&lld);
        if (m->init(kUri, kIdentity) != 0 ||
            m->startInterruptThread([](void*, const ScanInterruptStruct*) { return 0; }, nullptr) !=
                0)
            ::_exit(2);
        char c;
        (void)::read(control[0], &c, 1); // until the parent closes its end
        m->stopInterruptThread();
        (void)::write(events[1], "X", 1);
        // _exit runs no destructors, so the manager is destroyed by hand first.
        m.reset();
        ::_exit(0);
    }
    ::close(control[0]);
    ::close(events[1]);
    // The handler holds the device in a pending interrupt read.
    ASSERT_EQ(ReadEvent(events[0]), 'R');
    // Created after the fork, so the two processes share no manager and no open lock file; only
    // the files themselves connect them.
    FakeLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    const ScanSetting s = Setting();
    Host host;
    OnePage(lld);
    // The scan takes "_1" and "_3", waits on "_2"; the handler sees "_3",
    // aborts its read and releases "_2"; the scan runs.
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), 0);
    EXPECT_EQ(ReadEvent(events[0]), 'A');
    EXPECT_EQ(host.phases.back(), kPhaseJobOver);
    // Once the scan has released its locks the handler reads again.
    EXPECT_EQ(ReadEvent(events[0]), 'R');
    ::close(control[1]);
    // More reads and aborts may have been reported before the stop took effect, so they are
    // skipped. A child that died gives '?', which ends the loop too and fails the check for 'X'.
    char last = ReadEvent(events[0]);
    while (last == 'A' || last == 'R')
        last = ReadEvent(events[0]);
    EXPECT_EQ(last, 'X');
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(events[0]);
}

TEST_F(ScannerManagerTest, PlantedLinkAndFifoAtLockPathsNeitherRedirectNorHang)
{
    FakeLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    const std::string target = m_root + "/target";
    {
        std::ofstream(target) << "precious";
    }
    ::chmod(target.c_str(), 0600);
    // The link sits at "_1", the first lock a scan tries, and the FIFO at "_3", so removing the
    // link lets the second scan get as far as the FIFO.
    ASSERT_EQ(::symlink(target.c_str(), m->lockPath(1).c_str()), 0);
    ASSERT_EQ(::mkfifo(m->lockPath(3).c_str(), 0600), 0);
    const ScanSetting s = Setting();
    Host host;
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanBusy);
    ::unlink(m->lockPath(1).c_str());
    EXPECT_EQ(m->scan(&s, &Host::Callback, &host, nullptr), kScanBusy); // the FIFO at "_3"
    // In the second scan "_1" and "_2" were already taken when "_3" failed, so this checks that
    // they were given back.
    EXPECT_FALSE(Held(m->lockPath(1)));
    EXPECT_FALSE(Held(m->lockPath(2)));
    struct stat st
    {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // Lock files end up with mode 0666, so an unchanged 0600 shows that the link was not followed
    // to its target.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(target);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "precious");

    // FileLocker itself: a link or a FIFO is refused at once.
    FileLocker viaLink((m_root + "/link.locker").c_str());
    // The link is made after the FileLocker was constructed and is still refused, so the check
    // belongs to the locking, not to the constructor.
    ASSERT_EQ(::symlink(target.c_str(), (m_root + "/link.locker").c_str()), 0);
    EXPECT_EQ(viaLink.lock(), -1);
    FileLocker viaFifo(m->lockPath(3).c_str());
    EXPECT_EQ(viaFifo.lock(), -1);
    FileLocker fresh((m_root + "/fresh.locker").c_str());
    EXPECT_EQ(fresh.lock(), 0);
    FileLocker rival((m_root + "/fresh.locker").c_str());
    EXPECT_EQ(rival.trylock(), -1); // the lock belongs to the open file
    fresh.unlock();
    EXPECT_EQ(rival.trylock(), 0);
}

// One file planted at the package lock path stops every scan; the failure
// names the file and says why.
struct PlantedLock
{
    // Selects the branch in the test body and also becomes the test's suffix, so it may hold only
    // letters, digits and underscores.
    const char* name;
    const char* says; // after "the lock file PATH"
};

class PackageLockPlanted : public ScannerManagerTest,
                           public ::testing::WithParamInterface<PlantedLock>
{};

TEST_P(PackageLockPlanted, BusyNamesTheFileAndWhy)
{
    const std::string kind = GetParam().name;
    FakeLld lld;
    auto m = Manager(&lld);
    ASSERT_EQ(m->init(kUri, kIdentity), 0);
    const std::string package = m->lockPath(4);
    uid_t scanAs = ::geteuid();
    pid_t holder = 0;
    int release[2] = {-1, -1};
    if (kind == "Fifo") {
        ASSERT_EQ(::mkfifo(package.c_str(), 0666), 0);
    } else if (kind == "Folder") {
        ASSERT_EQ(::mkdir(package.c_str(), 0777), 0);
    } else if (kind == "Link") {
        // The target is never created; the link itself is what has to be reported.
        ASSERT_EQ(::symlink((m_root + "/elsewhere").c_str(), package.c_str()), 0);
    } else if (kind == "AnotherUsersFile") {
        // Made by another user, for that user only. Root may open anything,
        // so then the scan runs as "nobody" against root's file.
        std::ofstream(package) << "";
        // As root the file is root's with 0600 and the scan changes user. Otherwise the test owns
        // the file, and mode 0 shuts out even its owner, which is why the expected text differs
        // below.
        ASSERT_EQ(::chmod(package.c_str(), Root() ? 0600 : 0), 0);
        if (Root()) {
            scanAs = 65534;
            // mkdtemp makes the folder with 0700, so another user could not even reach the lock
            // files. The temporary folder must also be writable for that user, who creates the
            // device locks there.
            ASSERT_EQ(::chmod(m_root.c_str(), 0755), 0);
            ASSERT_EQ(::chmod(m_tmp.c_str(), 01777), 0);
        }
    } else if (kind == "HeldByAProcess") {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(release), 0);
        // Kept for two uses: the expected reason ends with this process id, and the process has to
        // be released and waited for afterwards.
        holder = ::fork();
        if (holder == 0) {
            FileLocker other(package.c_str());
            char c = other.trylock() == 0 ? 'L' : 'F';
            (void)!::write(ready[1], &c, 1);
            (void)!::read(release[0], &c, 1);
            ::_exit(0);
        }
        ASSERT_EQ(ReadEvent(ready[0]), 'L');
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // The scan runs in a child (as another user where that is asked), which
    // hands back its result and the reason.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const int status = InChild([&] {
        // The group goes first, since after setuid the process no longer has the right to change
        // it. A child does this because the change cannot be undone, and 100 tells a failed change
        // from a wrong scan result.
        if (scanAs != ::geteuid() && (::setgid(scanAs) != 0 || ::setuid(scanAs) != 0))
            return 100;
        const ScanSetting s = Setting();
        Host host;
        const int rc = m->scan(&s, &Host::Callback, &host, nullptr);
        // busyReason changes only in the child's copy of the manager, so the text has to travel
        // back through the pipe.
        const std::string reason = m->busyReason();
        (void)!::write(out[1], reason.data(), reason.size());
        return rc == kScanBusy ? 0 : 1;
    });
    ::close(out[1]);
    std::string reason;
    char buf[512];
    // Reads until the end of the pipe, which comes only because the parent has closed its own
    // writing end and the child has exited.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
        reason.append(buf, std::size_t(n));
    ::close(out[0]);
    if (holder > 0) {
        (void)!::write(release[1], "x", 1);
        ::waitpid(holder, nullptr, 0);
        ::close(release[0]);
        ::close(release[1]);
    }
    EXPECT_EQ(status, 0) << "the scan was not refused as busy";
    std::string says = GetParam().says;
    // The number is known only at run time, so for a holder with id 4321 the text becomes " is
    // held by process 4321".
    if (kind == "HeldByAProcess")
        says += std::to_string(holder);
    if (kind == "AnotherUsersFile" && !Root())
        says = " (mode 0000) cannot be opened: Permission denied";
    // Compares the whole sentence, so the path, the kind of obstacle and the wording must all
    // match.
    EXPECT_EQ(reason, "the lock file " + package + says);
}

// The user 0 and mode 0600 in the entry for another user's file hold for a run as root; the test
// body replaces that text for other users.
INSTANTIATE_TEST_SUITE_P(
    Plants, PackageLockPlanted,
    ::testing::Values(PlantedLock{"Fifo", " is a FIFO, not a regular file"},
                      PlantedLock{"Folder", " is a folder, not a regular file"},
                      PlantedLock{"Link", " is a symbolic link, not a regular file"},
                      PlantedLock{
                          "AnotherUsersFile",
                          " belongs to user 0 (mode 0600) and cannot be opened: Permission denied"},
                      PlantedLock{"HeldByAProcess", " is held by process "}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
