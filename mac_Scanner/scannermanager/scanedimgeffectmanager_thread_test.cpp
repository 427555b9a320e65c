// The page manager with image effects on a handler thread, against the
// one-thread manager: the same jobs from a scripted device must give the same
// page files, page list, host phases and rows; the device's record is never
// shared with the handler; a job cut short ends without waiting for phases
// that never come; an answer that ends the job still reaches the device.
#include "mac_Scanner/scannermanager/scanedimgeffectmanager_thread.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "mac_Scanner/scannermanager/datamanager_testutil.h"
#include "mac_Scanner/scannermanager/fakelld_testutil.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "mac_Scanner/scannermanager/scandevice.h"

namespace {

using datamanagertest::Bytes;

using datamanagertest::FilesIn;
using datamanagertest::Pattern;
using datamanagertest::ReadFile;

// What the host sees, and (slowHost) a host slow enough that the device gets
// ahead of the handler and fills the pool.
struct Host
{
    bool slowHost = false;
    std::vector<int> phases;
    Bytes rows; // phase 13 rows in order
    static int Callback(void* user, int phase, const ScanStruct* s, long)
    {
        auto* h = static_cast<Host*>(user);
        h->phases.push_back(phase);
        if (phase == kPhaseRowsReady) {
            h->rows.insert(h->rows.end(), s->band.data, s->band.data + s->band.length);
            if (h->slowHost)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return 0;
    }
};

// One job's outcome, as far as the host and the files show it.
struct Outcome
{
    int rc = 0;
    struct Page
    {
        int page, side, width, height, bytesPerRow, depth;
        std::int64_t length;
        Bytes file;
        bool operator==(const Page& o) const
        {
            return page == o.page && side == o.side && width == o.width && height == o.height &&
                   bytesPerRow == o.bytesPerRow && depth == o.depth && length == o.length &&
                   file == o.file;
        }
    };
    std::vector<Page> pages;
    std::vector<int> phases;
    Bytes rows;
};

enum class Kind
{
    OneThread,
    Threads,
};

// The device's side of a job, phase by phase, without a device.
struct Device
{
    ScanParaStruct para{};
    ScanStruct scan{};
    Bytes buffer;
    Device(int width, int lines)
    {
        vendor_get_default_scanSetting(get_deviceInfo("KS785ADN Series"), &para.setting);
        para.setting.ColorType = kColorGray;
        para.setting.Resolution = 300;
        para.setting.rotation = 0;
        para.setting.gamma = 10;
        para.setting.bright = para.setting.contrast = para.setting.curver = ST_CHANNEL{0, 0, 0, 0};
        para.setting.descreen = 0;
        para.bytesPerPixel = 1;
        para.scanWidth = width;
        para.scanLines = lines;
        para.scanBytesPerRow = width;
        para.scanLength = std::int64_t(width) * lines;
        scan.para = &para;
        scan.band = ScanedBandStruct{kBandGray, 0, 0, 1, width, 0, 0, nullptr};
    }
    int Phase(ScanedDataManager& m, int phase, long length = 0)
    {
        return ScanedDataManager::callback_scanedImage(&m, phase, &scan, length);
    }
    int Piece(ScanedDataManager& m, const Bytes& rows)
    {
        buffer = rows;
        scan.band.data = buffer.data();
        scan.band.length = std::int64_t(buffer.size());
        scan.band.lines = std::int32_t(buffer.size() / std::size_t(para.scanBytesPerRow));
        const int rc = Phase(m, kPhasePageData, long(buffer.size()));
        scan.band.linesDone += scan.band.lines;
        return rc;
    }
};

class ThreadManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/scanedimgeffectmanager_thread_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_parent = tmpl;
    }
    void TearDown() override
    {
        EXPECT_TRUE(FilesIn(m_parent).empty()) << FilesIn(m_parent).front();
        api_rmdir(m_parent.c_str());
    }
    std::unique_ptr<ScanedDataManager> Manager(Kind kind, int roomForPages = 1000)
    {
        DataManagerDeps dm;
        dm.pageParent = m_parent;
        dm.freeSpace = [this, roomForPages] {
            return m_pageStarts++ < roomForPages ? ~0ull : 0ull;
        };
        if (kind == Kind::Threads)
            return std::make_unique<ScanedImgEffectManager_thread>(dm);
        return std::make_unique<ScanedImgEffectManager>(dm);
    }
    // The scripted job through the scan device and a manager of that kind.
    Outcome Run(Kind kind, const ScanSetting& setting, const std::deque<fakelld::Step>& script,
                bool slowHost = false, int roomForPages = 1000)
    {
        fakelld::FakeLld lld;
        lld.script = script;
        ScanDeps deps;
        deps.lld = &lld;
        deps.freeSpace = [] { return ~0ull; };
        ScanL scanner(nullptr, get_deviceInfo("KS785ADN Series"), deps);
        EXPECT_EQ(scanner.open("net://10.0.0.5:9200"), 0);
        m_pageStarts = 0;
        auto manager = Manager(kind, roomForPages);
        ScanedImagesStruct list{};
        Host host;
        host.slowHost = slowHost;
        manager->setHost(&Host::Callback, &host, &list);
        manager->init(scanner.scanStruct());
        Outcome out;
        out.rc = scanner.scan(&setting, &ScanedDataManager::callback_scanedImage, manager.get());
        const int handled = manager->exit(out.rc == 0);
        if (out.rc == 0)
            out.rc = handled;
        scanner.close();
        for (const ScanedImageStruct& i : list.images)
            out.pages.push_back({i.page, i.duplexSide, i.width, i.height, i.bytesPerRow, i.depth,
                                 i.length, ReadFile(i.filename)});
        out.phases = host.phases;
        out.rows = host.rows;
        ScanedDataManager::clearScanedImages(&list);
        return out;
    }
    // A threaded manager started on the device's record, reporting to host.
    std::unique_ptr<ScanedDataManager> Started(Device& device, Host& host, ScanedImagesStruct& list,
                                               int roomForPages = 1000)
    {
        auto manager = Manager(Kind::Threads, roomForPages);
        manager->setHost(&Host::Callback, &host, &list);
        EXPECT_EQ(manager->init(&device.scan), 0);
        return manager;
    }
    static ScanSetting Setting(int colorType)
    {
        ScanSetting s;
        vendor_get_default_scanSetting(get_deviceInfo("KS785ADN Series"), &s);
        s.ColorType = colorType;
        s.Resolution = 300;
        return s;
    }

    std::string m_parent;
    int m_pageStarts = 0;
};

struct SameJob
{
    const char* name;
    int colorType;
    int source;
    int rotation;
    int pages, width, height, pieces;
    bool slowHost = false;
    int roomForPages = 1000;
};

class ThreadManagerJobs : public ThreadManager, public ::testing::WithParamInterface<SameJob>
{};

TEST_P(ThreadManagerJobs, GiveTheOneThreadManagersPageFiles)
{
    const SameJob& c = GetParam();
    ScanSetting s = Setting(c.colorType);
    s.Source = c.source;
    s.rotation = c.rotation;
    s.gamma = 14;
    s.bright = {10, -5, 0, 12};
    s.contrast = {15, 0, -10, 8};
    s.isHalfTone = 1;
    const int bpp = c.colorType == kColorRGB ? 24 : 8;
    std::deque<fakelld::Step> script;
    for (int p = 0; p < c.pages; ++p)
        fakelld::AddPage(&script, Pattern(std::size_t(c.width) * c.height * bpp / 8, p), bpp,
                         c.width, c.height, c.pieces, p == c.pages - 1);
    const Outcome one = Run(Kind::OneThread, s, script, c.slowHost, c.roomForPages);
    const Outcome threads = Run(Kind::Threads, s, script, c.slowHost, c.roomForPages);
    EXPECT_EQ(threads.rc, one.rc);
    ASSERT_EQ(threads.pages.size(), one.pages.size());
    for (std::size_t i = 0; i < one.pages.size(); ++i)
        EXPECT_TRUE(threads.pages[i] == one.pages[i]) << "page " << i;
    EXPECT_EQ(threads.phases, one.phases);
    EXPECT_TRUE(threads.rows == one.rows);
    EXPECT_EQ(int(one.pages.size()), std::min(c.pages, c.roomForPages));
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ThreadManagerJobs,
    ::testing::Values(
        // Rows band by band, every adjustment.
        SameJob{"GrayBands", kColorGray, kSourceFeeder, 0, 3, 300, 200, 4},
        // The side of each page comes from the page index the manager keeps.
        SameJob{"ColourTwoSided", kColorRGB, kSourceFeederDuplex, 0, 6, 120, 90, 3},
        // Turned pages take the whole-page path at page end.
        SameJob{"RotatedGrayPages", kColorGray, kSourceFlatbed, 1, 1, 250, 170, 5},
        SameJob{"BlackAndWhiteHalftone", kColorBlackWhite, kSourceFeeder, 0, 2, 333, 120, 3},
        // 3 MB pages through a 4 MB pool with a host slower than the device:
        // the device waits for room, nothing is written over.
        SameJob{"PoolFillsUp", kColorRGB, kSourceFeeder, 0, 3, 1000, 1000, 3, true},
        // No room for page 2's files: the job ends after page 1 either way.
        SameJob{"PageRefusedAtItsStart", kColorGray, kSourceFeeder, 0, 3, 100, 50, 2, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ThreadManager, TheDevicesRecordChangingMeanwhileDoesNotReachTheQueuedPhases)
{
    // The host holds the handler at the page start while the device sends the
    // page and then changes its record (as it does for its next page).
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    struct Blocking
    {
        std::shared_future<void> released;
        Bytes rows;
        static int Callback(void* user, int phase, const ScanStruct* s, long)
        {
            auto* b = static_cast<Blocking*>(user);
            if (phase == kPhasePageStart)
                b->released.wait();
            if (phase == kPhaseRowsReady)
                b->rows.insert(b->rows.end(), s->band.data, s->band.data + s->band.length);
            return 0;
        }
    } host{released, {}};
    auto manager = Manager(Kind::Threads);
    ScanedImagesStruct list{};
    Device device(10, 4);
    manager->setHost(&Blocking::Callback, &host, &list);
    ASSERT_EQ(manager->init(&device.scan), 0);
    const Bytes rows = Pattern(40, 9);
    ASSERT_EQ(device.Phase(*manager, kPhaseSettingsAccepted), 0);
    ASSERT_EQ(device.Phase(*manager, kPhasePageStart), 0);
    ASSERT_EQ(device.Piece(*manager, rows), 0);
    ASSERT_EQ(device.Phase(*manager, kPhasePageDone), 0);
    EXPECT_EQ(device.para.page, 1) << "the device's page index moves on at once";
    // The next page's record, and its piece in the device's buffer.
    device.para.scanBytesPerRow = device.para.scanWidth = 5;
    device.para.setting.gamma = 30;
    std::fill(device.buffer.begin(), device.buffer.end(), 0);
    release.set_value();
    EXPECT_EQ(manager->exit(true), 0);
    ASSERT_EQ(list.images.size(), 1u);
    EXPECT_EQ(list.images[0].width, 10);
    EXPECT_EQ(ReadFile(list.images[0].filename), rows);
    EXPECT_EQ(host.rows, rows);
    ScanedDataManager::clearScanedImages(&list);
}

TEST_F(ThreadManager, AJobCutShortEndsWithoutWaitingForItsEnd)
{
    // The device stops mid-page and never reports the page's or the job's
    // end: exit(true) handles what came and returns; no file of the page stays.
    for (bool ok : {true, false}) {
        Host host;
        ScanedImagesStruct list{};
        Device device(10, 4);
        auto manager = Started(device, host, list);
        device.Phase(*manager, kPhaseSettingsAccepted);
        device.Phase(*manager, kPhaseScanStarted);
        device.Phase(*manager, kPhasePageStart);
        device.Piece(*manager, Pattern(20, 1));
        auto done = std::async(std::launch::async, [&] { return manager->exit(ok); });
        ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(done.get(), 0);
        if (ok) {
            EXPECT_EQ(host.phases, (std::vector<int>{1, 2, 3, 4, 13}));
        }
        EXPECT_TRUE(list.images.empty());
        EXPECT_TRUE(FilesIn(manager->pageFolder()).empty()) << ok;
    }
}

TEST_F(ThreadManager, AnAnswerThatEndsTheJobReachesTheDevice)
{
    // No room for the page's files: the answer comes from the handler, so
    // the device hears it at its next page start or piece, and exit says it.
    Host host;
    ScanedImagesStruct list{};
    Device device(10, 4);
    auto manager = Started(device, host, list, 0);
    device.Phase(*manager, kPhaseSettingsAccepted);
    ASSERT_EQ(device.Phase(*manager, kPhasePageStart), 0); // queued: not known yet
    int answer = 0;
    for (int i = 0; i < 10000 && answer == 0; ++i) {
        answer = device.Piece(*manager, Pattern(10, i));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(answer, kScanNoDiskSpace);
    device.Phase(*manager, kPhaseReadLoopEnded);
    device.Phase(*manager, kPhaseJobOver);
    EXPECT_EQ(manager->exit(true), kScanNoDiskSpace);
    EXPECT_TRUE(list.images.empty());
    // The pieces after the refusal never reached the host; the job's end did.
    EXPECT_EQ(std::count(host.phases.begin(), host.phases.end(), kPhasePageData), 0);
    EXPECT_EQ(host.phases.back(), kPhaseJobOver);
}

} // namespace
