// Whole jobs from the simulated scanner through the scan device and the page
// manager with image effects: the processed page files must hold exactly the
// adjustments applied to the pages the device delivered, and the delivered
// pages must be the simulator's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "mac_Scanner/scannermanager/imgeffectwrap.h"
#include "mac_Scanner/scannermanager/scandevice.h"
#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"
#include "mac_Scanner/scannermanager/scanedimgeffectmanager_thread.h"
#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "tests/scansim/scansim.h"

namespace {

using Bytes = std::vector<unsigned char>;

a3enginetest::FakeClock g_clock{1'000'000'000ull};
std::string g_tmp;
const auto* const g_env = ::testing::AddGlobalTestEnvironment(
    new a3enginetest::Environment("scanmanager_effects_sim_test", &g_tmp));

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What the host sees of each page before processing: the delivered pieces.
struct Host
{
    struct Page
    {
        int dataType = 0, width = 0, bytesPerPixel = 0;
        Bytes bytes;
    };
    std::vector<Page> pages;
    std::vector<int> phases;
    static int Callback(void* user, int phase, const ScanStruct* s, long length)
    {
        Host& h = *static_cast<Host*>(user);
        h.phases.push_back(phase);
        if (phase == kPhasePageStart)
            h.pages.emplace_back();
        if (phase == kPhasePageData && length > 0 && !h.pages.empty()) {
            Page& p = h.pages.back();
            p.dataType = s->band.dataType;
            p.width = s->band.width;
            p.bytesPerPixel = s->band.bytesPerPixel;
            p.bytes.insert(p.bytes.end(), s->band.data, s->band.data + length);
        }
        return 0;
    }
};

// The raw rows of a delivered page (a JPEG page decoded the way the page
// manager decodes it; blue-green-red turned to red-green-blue).
Bytes RawRows(const Host::Page& p)
{
    if (p.dataType == kBandJPEG) {
        const std::string jpg = g_tmp + "/delivered.jpg", raw = g_tmp + "/delivered.raw";
        std::ofstream(jpg, std::ios::binary)
            .write(reinterpret_cast<const char*>(p.bytes.data()), std::streamsize(p.bytes.size()));
        EXPECT_EQ(imageFormat_jpeg_decode_file(jpg.c_str(), raw.c_str()), 0);
        Bytes rows = ReadFile(raw);
        ::unlink(jpg.c_str());
        ::unlink(raw.c_str());
        return rows;
    }
    Bytes rows = p.bytes;
    if (p.dataType == kBandBGR)
        for (std::size_t i = 0; i + 2 < rows.size(); i += 3)
            std::swap(rows[i], rows[i + 2]);
    return rows;
}

// The adjustments of a job on a whole page, step by step through the wrapper.
void Adjust(const ScanSetting& s, Bytes& page, int width, int bytesPerPixel)
{
    const int lines = int(page.size() / (std::size_t(width) * bytesPerPixel));
    const ST_Img img{lines, width * bytesPerPixel, width, 8 * bytesPerPixel};
    ImgEffectWrap w;
    if (s.ColorType == kColorBlackWhite) {
        const ST_Img bits{lines, width, width, 1};
        if (s.isHalfTone) {
            ASSERT_EQ(w.ChangeHalfTone(img, page.data(), bits, page.data(), 0, s.Resolution), 0);
        } else {
            w.ChangeGamma(img, page.data(), s.gamma / 10.0, true);
            ASSERT_EQ(w.ChangeThreshold(img, page.data(), bits, page.data(), s.threshold), 0);
        }
        return;
    }
    if (s.descreen) {
        ASSERT_EQ(w.Descreen(img, page.data()), 0);
    }
    if (s.gamma != 0 && s.gamma != 10) {
        ASSERT_EQ(w.ChangeGamma(img, page.data(), s.gamma / 10.0, false), 0);
    }
    if (s.ColorType == kColorRGB && s.fade) {
        ASSERT_EQ(w.CorrectFading(img, page.data(), s.fade), 0);
    }
    ASSERT_EQ(w.ColorCurve_Ajust(img, page.data(), s.curver), 0);
    ASSERT_EQ(w.Change_BrightAndConsent(img, page.data(), s.bright, s.contrast), 0);
}

class EffectsSim : public ::testing::Test
{
protected:
    void TearDown() override
    {
        EXPECT_TRUE(a3enginetest::FilesIn(g_tmp).empty())
            << "left behind: " << a3enginetest::FilesIn(g_tmp)[0];
    }

    void StartNetworkDevice(const scansim::Config& cfg)
    {
        m_server = std::make_unique<scansim::Server>(cfg);
        ASSERT_TRUE(m_server->Start());
        const std::string port = std::to_string(m_server->Port());
        // The engine on the fake clock (no real relock pauses between jobs),
        // its stream to the simulator's port.
        LldOpenRecord record;
        record.deps.clock = &g_clock;
        record.deps.log = a3enginetest::TestLog("A3_TEST_LOG");
        record.deps.makeStream = [port](const tagDevice&) {
            return static_cast<ITStream*>(new a3enginetest::TestStream(port, 10000));
        };
        m_driver = std::make_unique<LldFunctionsDriver>(record);
    }

    // One job; every processed page must equal the job's adjustments applied
    // to the page as delivered, and that page must be the simulator's. With
    // threads, the manager handles the phases on a thread of its own. The
    // processed page files go to *files when asked.
    void RunJob(const ScanSetting& setting, int pages, bool changes = true, bool threads = false,
                std::vector<Bytes>* files = nullptr)
    {
        ScanDeps deps;
        deps.lld = m_driver.get();
        ScanL scanner(nullptr, get_deviceInfo("KS785ADN Series"), deps);
        DataManagerDeps dm;
        dm.pageParent = g_tmp;
        std::unique_ptr<ScanedImgEffectManager> owned =
            threads ? std::make_unique<ScanedImgEffectManager_thread>(dm)
                    : std::make_unique<ScanedImgEffectManager>(dm);
        ScanedImgEffectManager& manager = *owned;
        ScanedImagesStruct list{};
        Host host;
        ASSERT_EQ(scanner.open(("net://" + m_server->Address()).c_str()), 0);
        manager.init(scanner.scanStruct());
        manager.setHost(&Host::Callback, &host, &list);
        const int rc = scanner.scan(&setting, &ScanedDataManager::callback_scanedImage, &manager);
        EXPECT_EQ(manager.exit(rc == 0), 0);
        // The job's working copy: the device puts its own gamma in for black and white.
        const ScanSetting used = scanner.scanStruct()->para->setting;
        scanner.close();
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(int(list.images.size()), pages);
        ASSERT_EQ(int(host.pages.size()), pages);
        for (int i = 0; i < pages; ++i) {
            const ScanedImageStruct& img = list.images[std::size_t(i)];
            const Host::Page& delivered = host.pages[std::size_t(i)];
            Bytes expected = RawRows(delivered);
            ASSERT_EQ(expected.size(), std::size_t(img.width) * img.height * img.depth);
            // The delivered page is the simulator's (JPEG pages within the codec's error).
            const auto sim = scansim::MakePage(i + 1, img.width, img.height, 8 * img.depth);
            double diff = 0;
            for (std::size_t k = 0; k < sim.size(); ++k)
                diff += std::abs(int(sim[k]) - int(expected[k]));
            EXPECT_LT(diff / double(sim.size()), 4.0) << "page " << i;
            const Bytes rows = expected;
            Adjust(used, expected, img.width, img.depth);
            EXPECT_EQ(expected != rows, changes) << "page " << i;
            const Bytes got = ReadFile(img.filename);
            ASSERT_EQ(got.size(), expected.size()) << "page " << i;
            EXPECT_TRUE(got == expected) << "page " << i << " differs from the adjusted delivery";
            if (files)
                files->push_back(got);
        }
        EXPECT_EQ(host.phases.empty() ? 0 : host.phases.back(), int(kPhaseJobOver));
        ScanedDataManager::clearScanedImages(&list);
    }

    static ScanSetting Setting(int colorType, int source)
    {
        ScanSetting s;
        vendor_get_default_scanSetting(get_deviceInfo("KS785ADN Series"), &s);
        s.ColorType = colorType;
        s.Source = source;
        s.Resolution = 300;
        s.paperSize = 26;
        s.window = {0, 0, 50, 80}; // 240 x 152 pixels on the flatbed
        if (source != kSourceFlatbed)
            s.window = {0, 0, 590, 420}; // 1260 x 1772 pixels
        s.topPixelToFill = s.leftPixelToFill = s.bottomPixelToFill = s.rightPixelToFill = 0;
        return s;
    }

    std::unique_ptr<LldFunctionsDriver> m_driver;
    std::unique_ptr<scansim::Server> m_server;
};

TEST_F(EffectsSim, ColourFeederJobWithEveryAdjustment)
{
    scansim::Config cfg;
    cfg.feederSheets = 2;
    StartNetworkDevice(cfg);
    ScanSetting s = Setting(kColorRGB, kSourceFeeder);
    s.descreen = 1;
    s.gamma = 18;
    s.fade = 2;
    s.curver = {0, 0, 1, 3};
    s.bright = {10, -20, 0, 15};
    s.contrast = {20, 0, -10, 0};
    RunJob(s, 2);
}

TEST_F(EffectsSim, NeutralGrayJobKeepsTheDeliveredBytes)
{
    StartNetworkDevice({});
    ScanSetting s = Setting(kColorGray, kSourceFlatbed);
    s.gamma = 10;
    s.bright = s.contrast = s.curver = ST_CHANNEL{0, 0, 0, 0};
    s.descreen = 0;
    s.fade = 2; // no fading on gray
    RunJob(s, 1, false);
}

// The manager on a handler thread of its own writes the same page files as
// the one-thread manager, job for job.
TEST_F(EffectsSim, ThreadManagerWritesTheSamePageFiles)
{
    ScanSetting colour = Setting(kColorRGB, kSourceFeeder);
    colour.gamma = 18;
    colour.fade = 2;
    colour.curver = {0, 0, 1, 3};
    colour.bright = {10, -20, 0, 15};
    colour.contrast = {20, 0, -10, 0};
    ScanSetting twoSided = Setting(kColorGray, kSourceFeederDuplex);
    twoSided.gamma = 14;
    ScanSetting halftone = Setting(kColorBlackWhite, kSourceFeeder);
    halftone.isHalfTone = 1;
    for (const ScanSetting& s : {colour, twoSided, halftone}) {
        SCOPED_TRACE(s.ColorType);
        std::vector<Bytes> files[2];
        for (bool threads : {false, true}) {
            scansim::Config cfg;
            cfg.feederSheets = 2;
            m_server.reset();
            StartNetworkDevice(cfg);
            const int pages = s.Source == kSourceFeederDuplex ? 4 : 2;
            RunJob(s, pages, true, threads, &files[threads]);
        }
        ASSERT_EQ(files[1].size(), files[0].size());
        for (std::size_t i = 0; i < files[0].size(); ++i)
            EXPECT_TRUE(files[1][i] == files[0][i]) << "page " << i;
    }
}

TEST_F(EffectsSim, BlackAndWhiteJobs)
{
    scansim::Config cfg;
    cfg.feederSheets = 2;
    StartNetworkDevice(cfg);
    ScanSetting s = Setting(kColorBlackWhite, kSourceFeeder);
    s.isHalfTone = 1;
    RunJob(s, 2); // the dither runs on across the bands of each page
    s.isHalfTone = 0;
    s.gamma = 14;
    s.threshold = 110;
    cfg.feederSheets = 1;
    m_server.reset();
    StartNetworkDevice(cfg);
    RunJob(s, 1);
}

} // namespace
