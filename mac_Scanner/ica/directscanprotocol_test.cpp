// The direct scan protocol against the simulated scanner of its protocol
// (tests/scansim headersim), over TCP and over the simulated USB bus: the
// lock with its pause after an unlock and its clean-up read, the forced
// settings block, whole jobs (raw and JPEG, one- and two-sided, manual
// duplex), cancel and device aborts, malformed packets, the private stores,
// the panel-event monitor and the sleep observer.
#include "mac_Scanner/ica/directscanprotocol.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "platform/imageio/jpegdecode.h"
#include "platform/paths/paths.h"
#include "tests/scansim/headerusb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using scansim::HeaderConfig;
using scansim::HeaderFault;

// Fake time running a hundred times faster than real time: every wait passes
// its whole length on this clock and a hundredth of it really, so a time-out
// spent polling still leaves the simulator time to answer, and a two-minute
// time-out costs a second.
class PacedClock : public vx::Clock
{
public:
    std::uint64_t NowMs() override { return m_now.load(); }
    // A caller sees its full wait at once on NowMs(), while the thread really sleeps a hundredth
    // of it. Safe to call from several threads, since the counters are atomic; the onSleep hook is
    // the exception.
    void SleepMs(std::uint32_t ms) override
    {
        // Fake time moves before the real sleep, so another thread polling NowMs() meanwhile
        // already sees the wait as passed.
        m_now += ms;
        m_slept += ms;
        // Real sleeps of at least a millisecond: a shorter one costs the
        // timer's slack rather than its length.
        const std::uint64_t owed = m_owedUs.fetch_add(std::uint64_t(ms) * 10) + ms * 10;
        // The debt is in microseconds, ten per fake millisecond. A 50 ms wait owes 500 and returns
        // at once; a second one brings the debt to 1000 and sleeps a real millisecond. exchange(0)
        // takes the whole debt, so two threads cannot both sleep it off.
        if (owed >= 1000)
            std::this_thread::sleep_for(std::chrono::microseconds(m_owedUs.exchange(0)));
        // The hook runs on the waiting thread after the time has moved, so it can prepare what the
        // waiter meets when it wakes.
        if (onSleep)
            onSleep(ms);
    }
    std::uint64_t Slept() const { return m_slept.load(); }
    // Set only while a single thread waits on the clock.
    std::function<void(std::uint32_t)> onSleep;

private:
    std::atomic<std::uint64_t> m_now{1'000'000};
    std::atomic<std::uint64_t> m_slept{0};
    std::atomic<std::uint64_t> m_owedUs{0};
};

// The payload is copied, so an event can be examined after the callback has returned. With null
// data or a length of zero or less, data stays empty while length keeps the number that was
// reported.
struct Event
{
    int kind;
    long length;
    std::vector<std::uint8_t> data;
};

// What the module's callback hears.
class Events
{
public:
    // A plain function pointer cannot carry an object, so the Events instance travels as the
    // handler pointer given to setCallbackFun together with this function.
    static int Callback(void* handler, int kind, long length, void* data)
    {
        auto* self = static_cast<Events*>(handler);
        Event e{kind, length, {}};
        if (data && length > 0)
            e.data.assign(static_cast<std::uint8_t*>(data),
                          static_cast<std::uint8_t*>(data) + length);
        {
            // This inner scope drops the mutex before onEvent runs. The mutex is not recursive, so
            // a hook that read the events, or caused another one on this thread, would otherwise
            // deadlock.
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_events.push_back(e);
        }
        // The hook runs on the thread that delivers the event. A job can therefore be held in the
        // middle of a page by blocking here, which the close and sleep tests rely on.
        if (self->onEvent)
            self->onEvent(e);
        return 0;
    }
    // Returns a copy, so callers can walk the list without the lock while another thread still
    // adds events.
    std::vector<Event> All() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    std::vector<int> Kinds() const
    {
        std::vector<int> kinds;
        for (const Event& e : All())
            kinds.push_back(e.kind);
        return kinds;
    }
    bool Has(int kind) const
    {
        const auto k = Kinds();
        return std::find(k.begin(), k.end(), kind) != k.end();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
    }
    std::function<void(const Event&)> onEvent; // set before the job

private:
    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
};

// A page as the host assembles it from the events.
struct HostPage
{
    std::vector<std::uint8_t> bytes;
    ScnrPageInfo band{}; // the last band-information record
    // Counts data events, not information records.
    int bands = 0;
    int maxRows = 0;
};

// Rebuilds pages by replaying the events in order. Bands that arrive between pages are dropped,
// and a page that started but did not end stays in the result, so a test can see a job that broke
// off.
std::vector<HostPage> Pages(const std::vector<Event>& events)
{
    std::vector<HostPage> pages;
    // Set only after a page has been added, which is what makes pages.back() valid in the band
    // branches below.
    bool in = false;
    for (const Event& e : events) {
        if (e.kind == eScnrNotify_startPage) {
            pages.emplace_back();
            in = true;
        } else if (e.kind == eScnrNotify_endPage) {
            in = false;
        } else if (in && e.kind == eScnrNotify_readBlockInfo && e.data.size() == 128) {
            // A record of another size is skipped and the page keeps its earlier one. The copy
            // goes through memcpy because the event holds plain bytes, not a ScnrPageInfo object.
            // The rows are tracked as a maximum because the last band of a page may be shorter.
            std::memcpy(&pages.back().band, e.data.data(), 128);
            pages.back().maxRows =
                std::max(pages.back().maxRows, int(pages.back().band.rowsInBand));
        } else if (in && e.kind == eScnrNotify_readBlockData) {
            pages.back().bytes.insert(pages.back().bytes.end(), e.data.begin(), e.data.end());
            ++pages.back().bands;
        }
    }
    return pages;
}

// Kinds with the band events (4, 5) left out.
std::vector<int> Outline(const std::vector<int>& kinds)
{
    std::vector<int> out;
    for (int k : kinds)
        if (k != eScnrNotify_readBlockInfo && k != eScnrNotify_readBlockData)
            out.push_back(k);
    return out;
}

// The device's R,G,B page as the host should get it: B,G,R, with the fill
// margins white (first `top` rows, last `bottom`, first `left` and last
// `right` pixels of each row). For JPEG pages the inside may differ by
// `tolerance` on average.
void ExpectPage(const HostPage& got, int pageNumber, int w, int h, const FillMargins& m,
                double tolerance = 0)
{
    const std::vector<std::uint8_t> rgb = scansim::HeaderPage(pageNumber, w, h, 24);
    // The loops below index the buffer without further checks, so a wrong size has to end the
    // helper here. ASSERT returns from this function only; the calling test goes on.
    ASSERT_EQ(got.bytes.size(), std::size_t(w) * h * 3) << "page " << pageNumber;
    std::uint64_t diff = 0, inside = 0;
    int wrongMargin = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* g = got.bytes.data() + (std::size_t(y) * w + x) * 3;
            // For a 300 x 180 page with the feeder margins, rows 0 to 29 and 162 to 179 and
            // columns 0 to 17 and 282 to 299 count as margin.
            const bool margin = y < m.top || y >= h - m.bottom || x < m.left || x >= w - m.right;
            if (margin) {
                wrongMargin += g[0] != 0xFF || g[1] != 0xFF || g[2] != 0xFF;
                continue;
            }
            const std::uint8_t* p = rgb.data() + (std::size_t(y) * w + x) * 3;
            // Index 2 - c swaps the channel order: the host's byte 0, blue, is compared with the
            // device's byte 2, green stays in the middle, and red goes from 2 to 0.
            for (int c = 0; c < 3; ++c)
                diff += std::uint64_t(std::abs(int(g[c]) - int(p[2 - c])));
            inside += 3;
        }
    }
    EXPECT_EQ(wrongMargin, 0) << "page " << pageNumber;
    // Margins that covered the whole page would leave nothing to compare and make the average
    // below divide by zero.
    ASSERT_GT(inside, 0u);
    // The average is per colour sample, not per pixel. With the default tolerance of 0 a single
    // differing sample fails the page.
    EXPECT_LE(double(diff) / double(inside), tolerance) << "page " << pageNumber;
}

// The value-initialised block leaves the fields not set here at zero. The scan source travels in
// flags: the tests use 0x100 for the flatbed, 0x200 for the feeder, 0x300 for manual duplex and
// 0x400 for two-sided feeding.
JobSettingParams Job(int dpi, SCAN_DIMENSIONS window, std::int32_t source, std::uint32_t colorType)
{
    JobSettingParams job{};
    job.Resolution = dpi;
    job.scan_window = window;
    job.flags = source;
    job.ColorType = colorType;
    return job;
}

// 300 dpi, 1 x 0.6 inch: 300 x 180 pixels.
constexpr SCAN_DIMENSIONS kSmall{0, 0, 60, 100};
// A window is top, left, bottom, right in hundredths of an inch, so at 300 dpi one unit is three
// pixels: right 100 gives 300 columns and bottom 60 gives 180 rows.
constexpr int kW = 300, kH = 180;
// Fill margins at 300 dpi: feeder 2.5 mm leading edge, 1.5 mm elsewhere;
// flatbed window at the glass's corner: 2 mm top, 1.5 mm left.
constexpr FillMargins kFeederFill{30, 18, 18, 18};
constexpr FillMargins kFlatbedFill{24, 18, 0, 0};

// SetUp prepares the folders and the dependencies but makes no protocol. A test that needs a
// bundle path or a failing power registration changes m_deps or m_power first and then calls
// Start.
class Direct : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the unique name into the string itself, so the template has to be a
        // writable std::string.
        std::string tmpl = "/tmp/icadirect_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        // Paths the protocol derives, such as its temporary folder, then lie under this test's own
        // folder. It has to happen before a protocol object is made.
        vx::paths::SetRoot(m_root);
        m_pages = m_root + "/pages";
        fs::create_directories(m_pages);
        m_deps.comm.clock = &m_clock;
        // Lines can arrive from the job's thread and from a closing or monitoring thread at the
        // same time, hence the mutex. Setting ICA_TEST_LOG in the environment echoes them to
        // stderr.
        m_deps.comm.log = [this](vx::LogLevel, std::string_view line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.emplace_back(line);
            if (std::getenv("ICA_TEST_LOG"))
                std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
        };
        m_deps.power = &m_power;
    }
    void TearDown() override
    {
        // The protocol goes first, while the server it has a session with is still running and the
        // clock, the power object and the log it points to still exist.
        m_proto.reset();
        m_server.reset();
        vx::paths::SetRoot("");
        std::error_code ec;
        // The error_code form does not throw, so a leftover that cannot be removed does not fail
        // the test.
        fs::remove_all(m_root, ec);
    }
    // The simulated scanner on loopback and a protocol object with an open session.
    void Start(HeaderConfig cfg = {})
    {
        m_server = std::make_unique<scansim::HeaderServer>(std::move(cfg));
        ASSERT_TRUE(m_server->Start());
        m_proto = ScanProtocol::scanProtocolWithURI(Uri(), m_deps);
        ASSERT_NE(m_proto, nullptr);
        ASSERT_EQ(m_proto->openSession(), 0);
        ASSERT_EQ(m_proto->setCallbackFun(&Events::Callback, &m_events), 0);
    }
    std::string Uri() const
    {
        return "net://" + m_server->Address() + ":" + std::to_string(m_server->Port());
    }
    // Takes the lock, sends the settings, names the page file and runs the job, returning
    // startScan's code. The checks are EXPECT because ASSERT needs a function returning void.
    // startScan runs the job on this thread, so the events are complete when it returns.
    int Scan(const JobSettingParams& job)
    {
        EXPECT_EQ(m_proto->lockScanner(8, 1), 0);
        EXPECT_EQ(m_proto->setScanJobSettings(&job), 0);
        m_proto->setBaseOutputFile(m_pages + "/test.raw");
        return m_proto->startScan();
    }
    // Counts what the simulator received, not what the protocol believes it sent. In these tests
    // message 0 is the lock, 1 the unlock, 2 the job start and 3 the cancel.
    int Count(std::uint32_t message) const
    {
        const auto m = m_server->device().Messages();
        return int(std::count(m.begin(), m.end(), message));
    }
    bool Logged(const std::string& text) const { return LoggedCount(text) > 0; }
    // Compares whole lines, so the text must match the log line exactly, odd spellings included; a
    // part of a line counts as no match.
    int LoggedCount(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return int(std::count(m_log.begin(), m_log.end(), text));
    }

    std::string m_root, m_pages;
    PacedClock m_clock;
    SystemPower m_power;
    ScanProtocolDeps m_deps;
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_log;
    Events m_events;
    std::unique_ptr<scansim::HeaderServer> m_server;
    // Declared last and so destroyed first, ahead of the server, clock, power object, log and
    // events it refers to, even if TearDown did not get to run.
    std::unique_ptr<ScanProtocol> m_proto;
};

// ---- small pieces ----

TEST(DirectPieces, PageFilesAreNumberedBeforeTheExtensionOfTheName)
{
    struct Case
    {
        const char* base;
        int n;
        const char* want;
    };
    // Number 0 leaves the name as it is. Otherwise the number goes before the last dot of the file
    // name, so "test.x.raw" with 3 becomes "test.x_3.raw". A dot in a folder name does not count:
    // "/tmp/a.b/test" has no extension and gets its number at the end.
    const Case cases[] = {
        {"/tmp/test.raw", 0, "/tmp/test.raw"},
        {"/tmp/test.raw", 1, "/tmp/test_1.raw"},
        {"/tmp/test", 2, "/tmp/test_2"},
        {"/tmp/a.b/test", 1, "/tmp/a.b/test_1"},
        {"/tmp/a.b/test.x.raw", 3, "/tmp/a.b/test.x_3.raw"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageFilePath(c.base, c.n), c.want) << c.base << " " << c.n;
}

TEST(DirectPieces, InterfaceCodesBecomeModuleCodes)
{
    // Codes 4 and 5 share one module code. 1, 7 and -1 have no entry of their own and give back
    // the caller's fallback; 777 is used because it cannot be mistaken for one of the mapped
    // codes.
    const std::pair<int, int> table[] = {{0, 0},    {2, 1005}, {3, 1006}, {4, 1001}, {5, 1001},
                                         {6, 1011}, {1, 777},  {7, 777},  {-1, 777}};
    for (const auto& [comm, module] : table)
        EXPECT_EQ(MapCommResult(comm, 777), module) << comm;
}

TEST(DirectPieces, MarginsStayInsideTheBand)
{
    // Rows of 5 pixels of 3 bytes, with guard bytes after the band; the row
    // claims more pixels than it holds and the margins are wider than it.
    std::vector<std::uint8_t> band(4 * 15 + 8, 0);
    WhitenMargins(band.data(), 4, 15, 3, 50, 80, 0, 4, FillMargins{0, 2, 100, 0});
    // Four rows of 15 bytes end at byte 60; the last 8 bytes are guards. If the claimed width or
    // the 100-pixel margin were used without limiting it to the row, the white would run into
    // them.
    for (std::size_t i = 60; i < band.size(); ++i)
        EXPECT_EQ(band[i], 0) << i;
    // Rows 1 and 2 of a page of 4 with one margin row each way: only the
    // band's row 2 (page row 3) is a bottom row; left 1 pixel, right 1 pixel.
    std::vector<std::uint8_t> rows(2 * 15, 0);
    WhitenMargins(rows.data(), 2, 15, 3, 5, 5, 2, 4, FillMargins{1, 1, 1, 1});
    // The band starts at page row 2, so the top margin, page row 0, is not in it. Page row 2 gets
    // its first and last pixel white, three bytes each, and keeps the nine between. Page row 3 is
    // the last of four and turns white across its full width.
    const std::vector<std::uint8_t> want = {0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,
                                            0,    0,    0,    0,    0xFF, 0xFF, 0xFF, // page row 2
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                            0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(rows, want);
}

// ---- lock ----

TEST_F(Direct, LockWaitsTwoSecondsAfterTheLastUnlock)
{
    Start();
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    EXPECT_TRUE(m_proto->isLocked());
    ASSERT_EQ(m_proto->unlockScanner(), 0);
    EXPECT_FALSE(m_proto->isLocked());
    const std::uint64_t unlocked = m_clock.NowMs();
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    EXPECT_GE(m_clock.NowMs(), unlocked + 2000);
    EXPECT_EQ(LoggedCount("ScanProtocol.locakScanner - sleeptime"), 1);
    // Longer ago: no wait. (The paced clock also runs while replies are
    // awaited, so the time taken says little on a loaded machine: the wait
    // is seen in the log.)
    ASSERT_EQ(m_proto->unlockScanner(), 0);
    // Longer than the two-second pause, so the next lock has nothing left to wait for. It costs
    // about 30 ms of real time.
    m_clock.SleepMs(3000);
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    EXPECT_EQ(LoggedCount("ScanProtocol.locakScanner - sleeptime"), 1);
    // Three locks and two unlocks, in turn, with nothing sent in between: the pause is kept on
    // this side and the device is not asked. The events mirror this, with 0 for a lock and 10 for
    // an unlock.
    EXPECT_EQ(m_server->device().Messages(), (std::vector<std::uint32_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(m_events.Kinds(), (std::vector<int>{0, 10, 0, 10, 0}));
}

// busyLocks is how many lock requests the simulator turns away as busy. replyStatus maps a message
// number to the status it answers with, so {0, 8} makes the lock itself fail with 8. tries is the
// limit handed to lockScanner.
struct LockCase
{
    const char* name;
    int busyLocks;
    std::map<std::uint32_t, std::uint32_t> replyStatus;
    int tries;
    int result;
    int locksSent;
    std::uint64_t minPauseMs;
};

class DirectLock : public Direct, public ::testing::WithParamInterface<LockCase>
{};

TEST_P(DirectLock, AnswersTheDevicesRefusals)
{
    const LockCase& c = GetParam();
    HeaderConfig cfg;
    cfg.busyLocks = c.busyLocks;
    cfg.replyStatus = c.replyStatus;
    Start(cfg);
    const std::uint64_t before = m_clock.Slept();
    EXPECT_EQ(m_proto->lockScanner(c.tries, 1), c.result);
    EXPECT_EQ(Count(0), c.locksSent);
    // A lower bound, because the clock also advances while replies are awaited.
    EXPECT_GE(m_clock.Slept() - before, c.minPauseMs);
    EXPECT_EQ(m_proto->isLocked(), c.result == 0);
    // The "locking" state has to end on failure too, not just once the lock is held.
    EXPECT_FALSE(m_proto->isLockingScanner());
    EXPECT_EQ(m_events.Has(eScnrNotify_lock), c.result == 0);
}

// Busy is retried: two refusals and a success make three requests with at least two seconds of
// waiting. Three tries against a scanner that stays busy send three requests and end in 1007. An
// open cover or a jam ends the attempt at the first answer, though eight tries were allowed, since
// waiting would not cure it.
INSTANTIATE_TEST_SUITE_P(Replies, DirectLock,
                         ::testing::Values(LockCase{"BusyTwiceThenLocked", 2, {}, 8, 0, 3, 2000},
                                           LockCase{"CoverOpen", 0, {{0, 8}}, 8, 1018, 1, 0},
                                           LockCase{"PaperJam", 0, {{0, 7}}, 8, 1017, 1, 0},
                                           LockCase{"BusyForGood", 100, {}, 3, 1007, 3, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Direct, LockReadsPastDataAnEarlierJobLeft)
{
    HeaderConfig cfg;
    // Half an image packet of an earlier job, then the lock's reply.
    cfg.staleBeforeLock.assign(100, 0x5A);
    Start(cfg);
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    EXPECT_TRUE(m_proto->isLocked());
    // The count in the line shows that exactly the 100 stale bytes were dropped and none of the
    // lock's reply, which follows them directly in the stream.
    EXPECT_TRUE(Logged("try to clean up data from last scan job. total bytes = 100."));
    EXPECT_EQ(Count(0), 1);
    // In step with the device again.
    int status = 0;
    ASSERT_EQ(m_proto->getADFPaperStatus(&status), 0);
    EXPECT_EQ(status, 2);
}

// ---- settings ----

struct WindowCase
{
    const char* name;
    std::int32_t source;
    SCAN_DIMENSIONS window, sent;
    FillMargins fill; // at 300 dpi
};

class DirectWindow : public Direct, public ::testing::WithParamInterface<WindowCase>
{};

TEST_P(DirectWindow, SettingsBlockIsForcedAndFitted)
{
    const WindowCase& c = GetParam();
    Start();
    JobSettingParams job = Job(300, c.window, c.source, 1);
    // These values differ from what must go out, so a field passed through unchanged shows up in
    // the comparison; DataType 15, for one, has to leave as 14. Resolution, source and colour type
    // are the caller's to choose.
    job.Gamma = 10;
    job.Brightness = 3;
    job.Contrast = 4;
    job.XYScale = {2, 3, 4, 5};
    job.Sharp = 5;
    job.Smooth = 6;
    job.BitsPerPixel = 24;
    job.reserved1 = 1;
    job.DataType = 15;
    job.ScannableArea = {1, 2, 3, 4};
    // No lock is held here: settings are accepted with just an open session.
    ASSERT_EQ(m_proto->setScanJobSettings(&job), 0);
    // The block is compared word by word in the order it is sent. The source is word 14, the data
    // type word 15, the fitted window words 16 to 19, and the colour type word 24.
    const std::vector<std::uint32_t> want = {24,
                                             100,
                                             100,
                                             300,
                                             1,
                                             1,
                                             1,
                                             1,
                                             100,
                                             0,
                                             8,
                                             0,
                                             0,
                                             0,
                                             std::uint32_t(c.source),
                                             14,
                                             std::uint32_t(c.sent.top),
                                             std::uint32_t(c.sent.left),
                                             std::uint32_t(c.sent.bottom),
                                             std::uint32_t(c.sent.right),
                                             0,
                                             0,
                                             1500,
                                             864,
                                             1};
    EXPECT_EQ(m_server->device().SetSettings(), want);
    // The margins follow the window that was sent, not the glass. A flatbed window starting 3 down
    // and 4 across begins at row 9 and column 12 at 300 dpi, so of the 24 and 18 pixels at the
    // corner 24 - 9 = 15 and 18 - 12 = 6 remain.
    EXPECT_EQ(m_proto->fillMargins().top, c.fill.top);
    EXPECT_EQ(m_proto->fillMargins().left, c.fill.left);
    EXPECT_EQ(m_proto->fillMargins().right, c.fill.right);
    EXPECT_EQ(m_proto->fillMargins().bottom, c.fill.bottom);
}

// The feeder area is 1400 by 850. A window ending at 1600 and 1000 is shifted up by 200 and left
// by 150 and keeps its size of 1300 by 700. A flatbed window that starts at 0 cannot shift and is
// cut at 1169. One of 2 by 5 grows to the smallest size, 10 by 10, from the same corner, and at 50
// by 50 it lies clear of the margins.
INSTANTIATE_TEST_SUITE_P(
    Windows, DirectWindow,
    ::testing::Values(
        WindowCase{"FeederWindowMovedInside",
                   0x200,
                   {300, 300, 1600, 1000},
                   {100, 150, 1400, 850},
                   kFeederFill},
        WindowCase{"DuplexFeederArea", 0x400, {0, 0, 1400, 850}, {0, 0, 1400, 850}, kFeederFill},
        WindowCase{"FlatbedStopsAt1169", 0x100, {0, 0, 1300, 850}, {0, 0, 1169, 850}, kFlatbedFill},
        WindowCase{"TinyWindowGrows", 0x100, {50, 50, 52, 55}, {50, 50, 60, 60}, {0, 0, 0, 0}},
        WindowCase{
            "FlatbedNearTheCorner", 0x100, {3, 4, 500, 500}, {3, 4, 500, 500}, {15, 6, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Direct, BlackAndWhiteGoesAsGrayAndReadsBack)
{
    Start();
    JobSettingParams job = Job(300, kSmall, 0x100, 3);
    ASSERT_EQ(m_proto->setScanJobSettings(&job), 0);
    // Word 24 is the colour type: the device is told gray, 0, though 3 was asked for.
    EXPECT_EQ(m_server->device().SetSettings()[24], 0u);
    JobSettingParams back{};
    ASSERT_EQ(m_proto->getScanJobSettings(&back), 0);
    // The device holds 0, so the 3 has to be remembered on this side and put back when the
    // settings are read. The gray request below checks that this memory is cleared again.
    EXPECT_EQ(back.ColorType, 3u);
    EXPECT_EQ(back.Gamma, 24);
    EXPECT_EQ(back.scan_window.bottom, 60);
    // Gray is gray again afterwards.
    job.ColorType = 0;
    ASSERT_EQ(m_proto->setScanJobSettings(&job), 0);
    ASSERT_EQ(m_proto->getScanJobSettings(&back), 0);
    EXPECT_EQ(back.ColorType, 0u);
    // The device's defaults come back after a reset.
    ASSERT_EQ(m_proto->setDefaultScanJobSetting(), 0);
    ASSERT_EQ(m_proto->getScanJobSettings(&back), 0);
    EXPECT_EQ(back.Gamma, 22);
}

TEST_F(Direct, FeederStatusReadsTheDevicesAnswer)
{
    struct Case
    {
        int sheets;
        std::map<std::uint32_t, std::uint32_t> status;
        int want;
        bool present;
    };
    // An empty feeder is an answer, not an error: the call returns 0 and reports 3. A device that
    // refuses the question (message 15) with status 4 also gives 0, with paper status 1. Of the
    // three values, just 2 counts as paper present.
    for (const Case& c :
         {Case{1, {}, 2, true}, Case{0, {}, 3, false}, Case{1, {{15, 4}}, 1, false}}) {
        HeaderConfig cfg;
        cfg.feederSheets = c.sheets;
        cfg.replyStatus = c.status;
        Start(cfg);
        int status = 0;
        EXPECT_EQ(m_proto->getADFPaperStatus(&status), 0);
        EXPECT_EQ(status, c.want) << c.sheets;
        EXPECT_EQ(m_proto->adfIsPaperPresent(), c.present) << c.sheets;
        // Start replaces the server before the protocol, so without this the old protocol would
        // lose its server while its session was still open.
        m_proto.reset();
        m_server.reset();
    }
}

// ---- jobs ----

TEST_F(Direct, FeederJobOfRawColourPages)
{
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    Start(cfg);
    ASSERT_EQ(Scan(Job(300, kSmall, 0x200, 1)), 0);
    // The order of a full job: lock (0), job start (2), a 3 and a 6 around each page, job end (7),
    // unlock (10) and end of scan (8). The end of scan comes after the unlock, so a host that
    // hears it finds the scanner free.
    const std::vector<int> outline = {0, 2, 3, 6, 3, 6, 7, 10, 8};
    EXPECT_EQ(Outline(m_events.Kinds()), outline);
    const std::vector<HostPage> pages = Pages(m_events.All());
    ASSERT_EQ(pages.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        // The simulator numbers its pages from 1, the vector from 0.
        ExpectPage(pages[i], i + 1, kW, kH, kFeederFill);
        EXPECT_EQ(pages[i].band.dataType, 14u);
        EXPECT_EQ(pages[i].band.imageWidth, std::uint32_t(kW));
        EXPECT_EQ(pages[i].band.imageHeight, std::uint32_t(kH));
        EXPECT_EQ(pages[i].band.bytesPerRow, std::uint32_t(kW * 3));
    }
    // The page files: the base, then _1; data headers and bands, mode 0600.
    for (const char* name : {"/test.raw", "/test_1.raw"}) {
        struct stat st
        {};
        ASSERT_EQ(::stat((m_pages + name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Three 24-byte headers and 300 * 180 * 3 = 162000 bytes of pixels make 162072. The
        // headers stay in the file, so it is not a bare image.
        EXPECT_EQ(std::size_t(st.st_size), 3 * 24 + std::size_t(kW) * kH * 3) << name;
    }
    for (const Event& e : m_events.All()) {
        if (e.kind == eScnrNotify_endPage) {
            // The end-of-page event carries the page file's path, read here as a C string, so its
            // data has to include the closing zero. rfind with position 0 tests whether the path
            // begins with the pages folder.
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(e.data.data())).rfind(m_pages, 0),
                      0u);
        }
    }
    EXPECT_FALSE(m_proto->isLocked());
    // startScan has dropped the lock itself at the end of the job; the test did not ask for it.
    EXPECT_EQ(Count(1), 1);
    int line = 0, type = 0;
    m_proto->getCurScanLineNum(&line, &type);
    EXPECT_EQ(type, 14);
}

TEST_F(Direct, GrayFlatbedPage)
{
    HeaderConfig cfg;
    cfg.dataType = 6;
    cfg.forceDataType = true;
    Start(cfg);
    ASSERT_EQ(Scan(Job(300, kSmall, 0x100, 0)), 0);
    const std::vector<HostPage> pages = Pages(m_events.All());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].band.bytesPerPixel, 1u);
    const std::vector<std::uint8_t> gray = scansim::HeaderPage(1, kW, kH, 8);
    ASSERT_EQ(pages[0].bytes.size(), gray.size());
    // A coarse grid keeps the number of checks small and still meets both sides of each margin:
    // rows 21 and 28 lie around the 24-row edge, columns 15 and 20 around the 18-column one.
    for (int y = 0; y < kH; y += 7) {
        for (int x = 0; x < kW; x += 5) {
            const bool margin = y < kFlatbedFill.top || x < kFlatbedFill.left;
            EXPECT_EQ(pages[0].bytes[std::size_t(y) * kW + x],
                      margin ? 0xFF : gray[std::size_t(y) * kW + x])
                << x << "," << y;
        }
    }
}

TEST_F(Direct, SingleSidedJpegPageInSeveralPackets)
{
    HeaderConfig cfg;
    cfg.dataType = 15;
    cfg.forceDataType = true;
    // Cuts the page's one JPEG stream into several packets, so the decoder has to carry on across
    // packet borders.
    cfg.jpegBytesPerPacket = 1000;
    Start(cfg);
    ASSERT_EQ(Scan(Job(300, kSmall, 0x100, 1)), 0);
    EXPECT_EQ(Outline(m_events.Kinds()), (std::vector<int>{0, 2, 3, 6, 7, 10, 8}));
    const std::vector<HostPage> pages = Pages(m_events.All());
    ASSERT_EQ(pages.size(), 1u);
    // The decoded page is handed on in bands of up to 15 rows, whatever the packet sizes were:
    // (180 + 14) / 15 = 12.
    EXPECT_EQ(pages[0].bands, (kH + 14) / 15);
    EXPECT_EQ(pages[0].maxRows, 15);
    // The device sent type 15, JPEG, but the host is told 14 because it receives decoded pixels.
    // The comparison below allows an average difference of 4 per sample, since JPEG is lossy.
    EXPECT_EQ(pages[0].band.dataType, 14u);
    EXPECT_EQ(pages[0].band.bytesPerPixel, 3u);
    EXPECT_EQ(pages[0].band.imageHeight, std::uint32_t(kH));
    ExpectPage(pages[0], 1, kW, kH, kFlatbedFill, 4.0);
}

TEST_F(Direct, TwoSidedRawSheetBringsTheBackAfterTheFront)
{
    HeaderConfig cfg;
    cfg.feederSheets = 1;
    Start(cfg);
    ASSERT_EQ(Scan(Job(300, kSmall, 0x400, 1)), 0);
    // One sheet gives two full pages, and the back has its own start and end events like any other
    // page.
    EXPECT_EQ(Outline(m_events.Kinds()), (std::vector<int>{0, 2, 3, 6, 3, 6, 7, 10, 8}));
    const std::vector<HostPage> pages = Pages(m_events.All());
    ASSERT_EQ(pages.size(), 2u);
    ExpectPage(pages[0], 1, kW, kH, kFeederFill);
    ExpectPage(pages[1], 2, kW, kH, kFeederFill);
    EXPECT_EQ(pages[1].band.dataType, 14u);
}

// The stores of a two-sided JPEG job live in a private folder: links planted
// under the old fixed names in the temporary folder lead nowhere.
TEST_F(Direct, TwoSidedJpegSheetKeepsItsStoresPrivate)
{
    HeaderConfig cfg;
    cfg.dataType = 15;
    cfg.forceDataType = true;
    cfg.feederSheets = 1;
    Start(cfg);
    const std::string tmp = vx::paths::UserTempDir();
    const std::string victim = m_root + "/victim";
    std::ofstream(victim) << "keep";
    // Opening one of these names for writing without care would follow the link and overwrite the
    // victim, which must still read "keep" at the end.
    for (const char* name :
         {"evenImage.raw", "sourceJpegFile", "evenSourceJpegFile", "sourceRawFile"})
        ASSERT_EQ(::symlink(victim.c_str(), (tmp + "/" + name).c_str()), 0);
    // And a link where the first page file goes.
    ASSERT_EQ(::symlink(victim.c_str(), (m_pages + "/test.raw").c_str()), 0);

    struct stat folder
    {};
    // -1 means not looked at yet, so just the first end of a page is used. The look has to happen
    // during the job, while the stores are in use.
    int folderOk = -1;
    m_events.onEvent = [&](const Event& e) {
        if (e.kind == eScnrNotify_endPage && folderOk < 0) {
            // lstat does not follow links, so a link pointing at a folder would not pass for the
            // private folder.
            folderOk = ::lstat(m_proto->storeFolder().c_str(), &folder);
        }
    };
    ASSERT_EQ(Scan(Job(300, kSmall, 0x400, 1)), 0);
    EXPECT_EQ(Outline(m_events.Kinds()), (std::vector<int>{0, 2, 3, 6, 3, 6, 7, 10, 8}));
    const std::vector<HostPage> pages = Pages(m_events.All());
    ASSERT_EQ(pages.size(), 2u);
    ExpectPage(pages[0], 1, kW, kH, kFeederFill, 4.0);
    ExpectPage(pages[1], 2, kW, kH, kFeederFill, 4.0);

    std::ifstream in(victim);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "keep");
    struct stat page
    {};
    ASSERT_EQ(::lstat((m_pages + "/test.raw").c_str(), &page), 0);
    // The planted link was replaced by a real file. With stat instead of lstat this check would
    // look through the link and prove nothing.
    EXPECT_TRUE(S_ISREG(page.st_mode));
    ASSERT_EQ(folderOk, 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(folder.st_uid, ::getuid());
    EXPECT_EQ(fs::path(m_proto->storeFolder()).parent_path(), fs::path(tmp));
    // The stores are gone after the job, the folder with the object.
    const std::string stores = m_proto->storeFolder();
    EXPECT_TRUE(fs::is_empty(stores));
    m_proto.reset();
    EXPECT_FALSE(fs::exists(stores));
}

TEST_F(Direct, ManualDuplexWaitReachesTheHost)
{
    HeaderConfig cfg;
    cfg.feederSheets = 1;
    Start(cfg);
    ASSERT_EQ(Scan(Job(300, kSmall, 0x300, 1)), 0);
    // 14 and 15 frame the wait for the turned sheet. They fall between the end of the first page
    // and the start of the second, within the same job and under the same lock.
    EXPECT_EQ(Outline(m_events.Kinds()), (std::vector<int>{0, 2, 3, 6, 14, 15, 3, 6, 7, 10, 8}));
}

TEST_F(Direct, StopScanSendsOneCancelAndReportsAnAbort)
{
    HeaderConfig cfg;
    cfg.feederSheets = 3;
    // With 16 rows to a packet a 180-row page takes 12 packets, so the stop below comes in the
    // middle of a page.
    cfg.rowsPerPacket = 16;
    Start(cfg);
    int stops = 0;
    m_events.onEvent = [&](const Event& e) {
        if (e.kind == eScnrNotify_readBlockData && stops < 2) {
            ++stops;
            // This runs inside the callback, on the job's own thread, so stopScan can do no more
            // than ask for the stop; if it waited for the job to end, neither would finish.
            m_proto->stopScan();
        }
    };
    // A job the host stopped itself counts as success; the abort is told through the events alone.
    ASSERT_EQ(Scan(Job(300, kSmall, 0x200, 1)), 0);
    const std::vector<int> kinds = m_events.Kinds();
    const auto first = std::find(kinds.begin(), kinds.end(), int(eScnrNotify_readBlockData));
    ASSERT_NE(first, kinds.end());
    // No page end (6) and no job end (7) follow a cancel, so a host cannot count on a closing
    // event for the page it was receiving.
    const std::vector<int> after(first + 1, kinds.end());
    // Only the abort (for the device's end of the job), the unlock and the end.
    EXPECT_EQ(after, (std::vector<int>{9, 10, 8}));
    // The device read the cancel before the unlock that followed it.
    EXPECT_EQ(Count(3), 1);
}

// Closing the session from another thread while a job runs: the job ends
// (reported as an abort) before the interface is closed under it.
TEST_F(Direct, CloseSessionDuringAJobWaitsForItsEnd)
{
    HeaderConfig cfg;
    cfg.feederSheets = 3;
    cfg.rowsPerPacket = 16;
    Start(cfg);
    // Lives outside the callback on purpose. The destructor of a future from std::async waits for
    // its thread, and that thread waits for the job, so a future local to the callback would block
    // for good.
    std::future<void> closing;
    m_events.onEvent = [&](const Event& e) {
        // The future becomes valid at the first band, so later bands pass straight through and the
        // session is closed once.
        if (e.kind != eScnrNotify_readBlockData || closing.valid())
            return;
        closing = std::async(std::launch::async, [&] { m_proto->closeSession(); });
        // The job waits here until the close has asked it to stop.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!Logged("ScanDevice.stopScan") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    };
    ASSERT_EQ(Scan(Job(300, kSmall, 0x200, 1)), 0);
    ASSERT_TRUE(closing.valid());
    ASSERT_EQ(closing.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(m_events.Has(eScnrNotify_abort));
    EXPECT_EQ(m_events.Kinds().back(), eScnrNotify_endscan);
    EXPECT_FALSE(m_proto->isLocked());
    // A new session works.
    ASSERT_EQ(m_proto->openSession(), 0);
    EXPECT_EQ(m_proto->lockScanner(8, 1), 0);
}

struct AbortCase
{
    const char* name;
    std::uint32_t reason;
    int result;
};

class DirectAbort : public Direct, public ::testing::WithParamInterface<AbortCase>
{};

TEST_P(DirectAbort, TheDevicesAbortEndsTheJob)
{
    HeaderConfig cfg;
    cfg.feederSheets = 2;
    cfg.abortAfterPages = 1;
    cfg.abortReason = GetParam().reason;
    Start(cfg);
    EXPECT_EQ(Scan(Job(300, kSmall, 0x200, 1)), GetParam().result);
    // The page finished before the abort is reported in full. Then come the abort (9), the unlock
    // (10) and the end (8); the regular job end (7) is missing, which tells this ending from a
    // normal one.
    EXPECT_EQ(Outline(m_events.Kinds()), (std::vector<int>{0, 2, 3, 6, 9, 10, 8}));
    EXPECT_FALSE(m_proto->isLocked());
    EXPECT_EQ(Count(1), 1);
}

// 7 and 8 give the same module codes as when they answer a lock request. Another reason, such as
// 2, falls to the general 1012.
INSTANTIATE_TEST_SUITE_P(Reasons, DirectAbort,
                         ::testing::Values(AbortCase{"Jam", 7, 1017},
                                           AbortCase{"CoverOpen", 8, 1018},
                                           AbortCase{"OtherReason", 2, 1012}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FaultCase
{
    const char* name;
    HeaderFault::Kind kind;
    int result;
};

class DirectFault : public Direct, public ::testing::WithParamInterface<FaultCase>
{};

// A broken or hostile stream ends the job through the one end path: the
// page file closed, the lock dropped, the end-of-scan event heard; no length
// from the device sizes a buffer unchecked.
TEST_P(DirectFault, MalformedPacketsEndTheJobCleanly)
{
    HeaderConfig cfg;
    cfg.faults.push_back(HeaderFault{GetParam().kind, 1});
    Start(cfg);
    EXPECT_EQ(Scan(Job(300, kSmall, 0x100, 1)), GetParam().result);
    // How far the job got depends on the fault, so just the last event is pinned. The list is
    // checked for being empty first, as back() on an empty vector is undefined.
    const std::vector<int> kinds = m_events.Kinds();
    ASSERT_FALSE(kinds.empty());
    EXPECT_EQ(kinds.back(), eScnrNotify_endscan);
    EXPECT_FALSE(m_proto->isLocked());
}

// The three kinds of malformed packet share 1002. A closed connection is told apart as 1005, the
// code MapCommResult gives for interface code 2.
INSTANTIATE_TEST_SUITE_P(
    Faults, DirectFault,
    ::testing::Values(FaultCase{"LengthOfFourGigabytes", HeaderFault::Kind::OversizedLength, 1002},
                      FaultCase{"LengthShorterThanItsHeader", HeaderFault::Kind::ShortLength, 1002},
                      FaultCase{"UnknownMessage", HeaderFault::Kind::UnknownMessage, 1002},
                      FaultCase{"ConnectionClosed", HeaderFault::Kind::Close, 1005}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Direct, StartIsRefusedWithoutLockBaseFileOrPaper)
{
    HeaderConfig cfg;
    cfg.feederSheets = 0;
    Start(cfg);
    m_proto->setBaseOutputFile(m_pages + "/test.raw");
    // The base file is set here, so the missing lock is what refuses the start. Below it is the
    // other way round, with the lock held and the base file gone.
    EXPECT_EQ(m_proto->startScan(), 1008);
    m_proto->setBaseOutputFile("");
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    EXPECT_EQ(m_proto->startScan(), 1006);
    // The device refuses a feeder job without paper; the caller unlocks.
    JobSettingParams job = Job(300, kSmall, 0x200, 1);
    ASSERT_EQ(m_proto->setScanJobSettings(&job), 0);
    m_proto->setBaseOutputFile(m_pages + "/test.raw");
    EXPECT_EQ(m_proto->startScan(), 1001);
    // Unlike a job that got under way, a start the device turned down leaves the lock in place, so
    // the caller can try again or unlock.
    EXPECT_TRUE(m_proto->isLocked());
    // Just one start request reached the device: the first two refusals were decided on this side.
    EXPECT_EQ(Count(2), 1);
}

// ---- sleep ----

TEST_F(Direct, SleepIsHeldOffWhileTheScannerIsLocked)
{
    HeaderConfig cfg;
    cfg.feederSheets = 3;
    cfg.rowsPerPacket = 16;
    Start(cfg);
    EXPECT_TRUE(m_proto->isObservingPower());
    EXPECT_EQ(m_power.Registered(), 1);
    EXPECT_EQ(m_power.Fire(PowerMessage::CanSystemSleep), PowerAnswer::Allow);
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    // The same question gets the opposite answer once the lock is held. A power-on message is
    // allowed even then, as it asks for nothing.
    EXPECT_EQ(m_power.Fire(PowerMessage::CanSystemSleep), PowerAnswer::Refuse);
    EXPECT_EQ(m_power.Fire(PowerMessage::SystemHasPoweredOn), PowerAnswer::Allow);

    // The system goes to sleep in the middle of a job: the job is stopped,
    // and sleep comes once the device is unlocked.
    std::future<PowerAnswer> sleep;
    m_events.onEvent = [&](const Event& e) {
        if (e.kind != eScnrNotify_readBlockData || sleep.valid())
            return;
        // Needs a thread of its own: the handler returns once the device is unlocked, and that is
        // done by the job's thread, the one running this callback.
        sleep = std::async(std::launch::async,
                           [&] { return m_power.Fire(PowerMessage::SystemWillSleep); });
        // Here, on the job's thread, the job cannot move on: wait for the
        // handler to have stopped it.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!Logged("ScanDevice.stopScan") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    };
    ASSERT_EQ(Scan(Job(300, kSmall, 0x200, 1)), 0);
    ASSERT_TRUE(sleep.valid());
    ASSERT_EQ(sleep.wait_for(20s), std::future_status::ready);
    // The sleep is allowed, not refused: this message does not ask whether the system may sleep,
    // so the handler can delay the answer but not prevent it.
    EXPECT_EQ(sleep.get(), PowerAnswer::Allow);
    EXPECT_TRUE(m_events.Has(eScnrNotify_abort));
    EXPECT_FALSE(m_proto->isLocked());
    EXPECT_EQ(m_power.Fire(PowerMessage::CanSystemSleep), PowerAnswer::Allow);

    m_proto->releaseDevice();
    EXPECT_FALSE(m_proto->isObservingPower());
    EXPECT_EQ(m_power.Registered(), 0);
    // Ignored, not Allow, shows that nobody was registered to answer.
    EXPECT_EQ(m_power.Fire(PowerMessage::CanSystemSleep), PowerAnswer::Ignored);
}

TEST_F(Direct, WithoutSleepNotificationsTheProtocolStillWorks)
{
    // Has to come before Start, because the registration is attempted while the session is being
    // set up and the result is logged then.
    m_power.SetRegistrationFails(true);
    Start();
    EXPECT_FALSE(m_proto->isObservingPower());
    EXPECT_TRUE(Logged("IORegisterForSystemPower failed"));
    EXPECT_EQ(m_proto->lockScanner(8, 1), 0);
}

// ---- the module's bundle lock ----

TEST_F(Direct, BundleIsLockedWithTheScanner)
{
    const std::string bundle = m_root + "/icascan.bundle";
    fs::create_directories(bundle);
    // Part of the dependencies handed over in Start, so it is set before that call.
    m_deps.bundlePath = bundle;
    Start();
    const auto heldElsewhere = [&] {
        // flock belongs to the open file, not to the process, so a second open of the same folder
        // competes with the protocol's hold even from within this process. LOCK_NB turns the wait
        // into a failure, and closing the descriptor drops a lock the probe did get.
        vx::UniqueFd fd(::open(bundle.c_str(), O_RDONLY | O_CLOEXEC));
        return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;
    };
    EXPECT_FALSE(heldElsewhere());
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    EXPECT_TRUE(heldElsewhere());
    ASSERT_EQ(m_proto->unlockScanner(), 0);
    EXPECT_FALSE(heldElsewhere());
}

// An unlock the device refuses drops the lock all the same, bundle lock
// included: the next lock does not wait for this process's own hold.
TEST_F(Direct, RefusedUnlockReleasesTheBundle)
{
    const std::string bundle = m_root + "/icascan.bundle";
    fs::create_directories(bundle);
    m_deps.bundlePath = bundle;
    HeaderConfig cfg;
    // Message 1 is the unlock, so the device answers it with status 5, which the call reports as
    // 1008.
    cfg.replyStatus = {{1, 5}};
    Start(cfg);
    ASSERT_EQ(m_proto->lockScanner(8, 1), 0);
    EXPECT_EQ(m_proto->unlockScanner(), 1008);
    EXPECT_FALSE(m_proto->isLocked());
    // A leftover hold would block here even within one process, because the new lock would use a
    // different open of the bundle. The separate thread lets the test put a limit of 20 real
    // seconds on the wait.
    auto relock = std::async(std::launch::async, [&] { return m_proto->lockScanner(8, 1); });
    ASSERT_EQ(relock.wait_for(20s), std::future_status::ready);
    EXPECT_EQ(relock.get(), 0);
}

// ---- the C API ----

TEST_F(Direct, WithoutAnIdentityTheApiMakesTheDirectProtocol)
{
    m_server = std::make_unique<scansim::HeaderServer>();
    ASSERT_TRUE(m_server->Start());
    ProtocolDeps deps;
    deps.comm = m_deps.comm;
    // The null identity is what selects the direct protocol; the cast below confirms the class
    // actually made.
    std::unique_ptr<ScannerProtocol> p = mvCreateScanProtocol(Uri().c_str(), nullptr, deps);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(dynamic_cast<ScanProtocol*>(p.get()), nullptr);
    EXPECT_EQ(mvOpenSession(p.get()), 0);
    EXPECT_EQ(mvSetCallbackFun(p.get(), &Events::Callback, &m_events), 0);
    EXPECT_EQ(mvLockScanner(p.get(), 8, 1), 0);
    EXPECT_TRUE(mvIsScannerLocked(p.get()));
    int status = 0;
    EXPECT_EQ(mvGetADFPaperStatus(p.get(), &status), 0);
    EXPECT_EQ(status, 2);
    // A request the device does not know: its status comes back.
    EXPECT_EQ(mvSendMessageAndReturn(p.get(), 99, 0, 0), 3);
    EXPECT_EQ(mvUnlockScanner(p.get()), 0);
    EXPECT_EQ(mvCloseSession(p.get()), 0);
    EXPECT_EQ(mvReleaseDevice(p.get()), 0);
    // The paper status and the unknown request raised no events; just the lock and the unlock did.
    EXPECT_EQ(m_events.Kinds(), (std::vector<int>{0, 10}));
}

// ---- over the simulated USB bus ----

using scansim::HeaderUsbScanner;
constexpr std::uint8_t kIntIn = HeaderUsbScanner::kIntIn;

class DirectUsb : public Direct
{
protected:
    void StartUsb(HeaderConfig cfg = {})
    {
        const std::uint8_t port = 4;
        // Built from bus 1 and the single port 4. The same number goes to the simulated scanner
        // and into the address below, which is how the protocol finds this device on the bus.
        const std::uint32_t location = vx::usb::MakeLocationId(1, &port, 1);
        m_scanner = std::make_unique<HeaderUsbScanner>(m_bus, location, std::move(cfg), "SIM0112");
        // The bus has to be in the dependencies before the protocol is made from them.
        m_deps.comm.bus = &m_bus;
        char uri[96];
        std::snprintf(uri, sizeof uri, "usb://%x/%x/%x/SCAN_SAFE", HeaderUsbScanner::kVid,
                      HeaderUsbScanner::kPid, location);
        m_proto = ScanProtocol::scanProtocolWithURI(uri, m_deps);
        ASSERT_NE(m_proto, nullptr);
        ASSERT_EQ(m_proto->openSession(), 0);
        ASSERT_EQ(m_proto->setCallbackFun(&Events::Callback, &m_events), 0);
    }
    void TearDown() override
    {
        // The protocol uses the bus and the scanner, which are members of this derived class and
        // so are destroyed before the base's m_proto. Leaving the reset to the base class's
        // members would let the protocol outlive its bus.
        m_proto.reset();
        m_scanner.reset();
        Direct::TearDown();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Asked once more after the loop, so a condition that came true right at the deadline
        // still counts.
        return done();
    }

    // Declared before the scanner attached to it, so it is destroyed after it.
    vx::usb::SimBus m_bus;
    std::unique_ptr<HeaderUsbScanner> m_scanner;
};

TEST_F(DirectUsb, AJobAndPanelEvents)
{
    HeaderConfig cfg;
    cfg.feederSheets = 1;
    StartUsb(cfg);
    ASSERT_EQ(Scan(Job(300, kSmall, 0x200, 1)), 0);
    const std::vector<HostPage> pages = Pages(m_events.All());
    ASSERT_EQ(pages.size(), 1u);
    ExpectPage(pages[0], 1, kW, kH, kFeederFill);

    // Drops the job's events, so the count further down covers the monitor alone.
    m_events.Clear();
    ASSERT_EQ(m_proto->startMonitoringPushEvent(), 0);
    EXPECT_EQ(m_proto->startMonitoringPushEvent(), 1001); // one monitor at a time
    const std::uint8_t other[7] = {'X', 1, 1, 1, 1, 1, 1};
    const std::uint8_t panel[7] = {'V', 3, 2, 1, 0, 1, 1};
    // The foreign packet goes in first. By the time the panel packet is reported the monitor has
    // already dealt with it, so its absence from the list is proof and not a matter of timing.
    m_scanner->usb().FeedIn(kIntIn, other, sizeof other);
    m_scanner->usb().FeedIn(kIntIn, panel, sizeof panel);
    ASSERT_TRUE(WaitFor([&] { return m_events.Has(eScnrNotify_panelScan); }));
    const std::vector<Event> events = m_events.All();
    ASSERT_EQ(events.size(), 1u); // the other packet is no event
    EXPECT_EQ(events[0].length, 7);
    EXPECT_EQ(events[0].data, std::vector<std::uint8_t>(panel, panel + 7));
    // Stopping ends the pending read at once.
    m_proto->stopMonitoringPushEvent();
    // Stopping does not promise that the monitor's thread has ended when the call returns, hence
    // the wait.
    EXPECT_TRUE(WaitFor([&] { return !m_proto->isMonitoring(); }));
}

TEST_F(DirectUsb, MonitorEndsAfterThreeFailedReadsInARow)
{
    StartUsb();
    // Each failed read is followed by the monitor's one-second pause; the
    // device fails the next read too.
    m_clock.onSleep = [&](std::uint32_t) { m_scanner->usb().Stall(kIntIn); };
    // The first read has to fail as well, and the hook stalls the pipe only after a pause, so this
    // stall is set before the monitor starts.
    m_scanner->usb().Stall(kIntIn);
    const std::uint64_t before = m_clock.Slept();
    ASSERT_EQ(m_proto->startMonitoringPushEvent(), 0);
    ASSERT_TRUE(WaitFor([&] { return !m_proto->isMonitoring(); }));
    // Cleared after the monitor has ended, since the hook is a plain std::function that its thread
    // could otherwise be reading.
    m_clock.onSleep = nullptr;
    // Exact, unlike the other time checks: three failed reads have two one-second pauses between
    // them, and after the third the monitor ends without another.
    EXPECT_EQ(m_clock.Slept() - before, 2000u);
    EXPECT_EQ(m_scanner->usb().ReadRequests(kIntIn).size(), 3u);
    // It can be started again.
    EXPECT_EQ(m_proto->startMonitoringPushEvent(), 0);
    m_proto->closeSession();
    // Checked without waiting: closeSession returns after the monitor has ended, unlike
    // stopMonitoringPushEvent in the test above.
    EXPECT_FALSE(m_proto->isMonitoring());
}

TEST_F(Direct, NetworkDevicesHaveNoPanelMonitor)
{
    Start();
    // The same code as for a second monitor on a USB device, so a caller cannot tell the two
    // refusals apart by it.
    EXPECT_EQ(m_proto->startMonitoringPushEvent(), 1001);
    EXPECT_FALSE(m_proto->isMonitoring());
}

} // namespace
