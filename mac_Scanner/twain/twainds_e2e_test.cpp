// twainds end to end, as a TWAIN application meets it: the test process is
// the host (twainhost's Session over the source manager libvxtwaindsm.so),
// the data source is the test build of the bundle, and the scanner is the
// simulated one, over TCP and on the simulated USB bus. Each page the host
// receives is compared with the page the simulator sent; after every job,
// done, failed or cancelled, no page file may be left.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <png.h>
#include <sys/sem.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/imgeffectwrap.h"
#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/usb/usbscanner_testutil.h"
#include "mac_Scanner/twain/dstoken.h"
#include "mac_Scanner/twain/testbundle.h"
#include "platform/paths/paths.h"
#include "platform/process/process.h"
#include "platform/twain/bundle.h"
#include "platform/twain/dsm.h"
#include "platform/usb/usbsim.h"
#include "tests/scansim/scansim.h"
#include "tests/twainhost/scan.h"
#include "tests/twainhost/session.h"

namespace {

constexpr char kName[] = "Varnix KS875 Series TWAIN";
constexpr char kModel[] = "KS785ADN Series";
constexpr std::uint16_t kModelPid = 0x6301; // the model's USB product id
constexpr int kWaitMs = 60000;

// One root for the whole program (the bundle reads VX_ROOT once): the
// temporary folder, the home folder with the token file, and the folder of
// the page files all lie in it.
class Root : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A fresh process a test starts for itself works in its parent's root.
        if (const char* parent = std::getenv("VX_TWAINDS_E2E_ROOT")) {
            root = parent;
            owner = false;
        } else {
            char pattern[] = "/tmp/vxtwaine2e.XXXXXX";
            ASSERT_NE(::mkdtemp(pattern), nullptr);
            root = pattern;
            ::setenv("VX_TWAINDS_E2E_ROOT", root.c_str(), 1);
        }
        ::setenv("VX_ROOT", root.c_str(), 1);
        vx::paths::SetRoot(root);
        pages = root + "/pages";
        ASSERT_TRUE(vx::paths::MakeDirs(pages));
        ASSERT_TRUE(vx::paths::MakeDirs(root + "/usertmp"));
        ::setenv("TMPDIR", (root + "/usertmp").c_str(), 1);
        ::setenv("VX_TWAIN_SOURCES", VX_TWAINDS_TEST_SOURCES, 1);
        // No display: the data source's windows stay headless, and the tests
        // put in their own sinks.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            ::unsetenv(name);
        a3enginetest::QuietLldLog("TWAIN_TEST_LOG");
    }
    void TearDown() override
    {
        if (!owner)
            return;
        const int id = tokenSemaphore(tokenPath(kProjectNumber));
        if (id >= 0)
            ::semctl(id, 0, IPC_RMID);
        std::system(("rm -rf '" + root + "'").c_str());
    }
    std::string root, pages;
    bool owner = true;
};
Root* const g_root = static_cast<Root*>(::testing::AddGlobalTestEnvironment(new Root));

// Files left in a folder tree, lock files aside (those are shared by every
// scanning program and never deleted).
std::vector<std::string> LeftFiles(const std::string& folder)
{
    std::vector<std::string> left;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_directory() || name.find(".locker") != std::string::npos ||
            name.rfind(".vxm_scan_lock_usb_", 0) == 0)
            continue;
        left.push_back(e.path().string());
    }
    return left;
}

struct Warning
{
    int type;
    std::string title, message;
};

struct Warnings
{
    std::mutex mutex;
    std::vector<Warning> shown;
    static int Record(void* user, int type, const char* title, const char* message)
    {
        auto* self = static_cast<Warnings*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->shown.push_back({type, title, message});
        return 1;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return shown.size();
    }
};

// A function of the loaded test bundle (at bundle).
template <typename Fn>
Fn BundleFunction(const char* name, std::string bundle = VX_TWAINDS_TEST_BUNDLE)
{
    const std::string library = bundle + "/Contents/MacOS/twainds_testbundle";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<Fn>(::dlsym(handle, name)) : nullptr;
}

struct Job
{
    const char* name;
    bool usb;
    int pixelType;        // TWPT_...
    int scanSource;       // 0 flatbed, 1 feeder, 2 duplex
    int sheets;           // in the feeder
    double width, height; // frame, inches
    int pages;            // expected
};

void PrintTo(const Job& job, std::ostream* os) { *os << job.name; }

// A page turned clockwise by 90 degrees (turns 1) or 270 (turns 3): the
// result's top row is the source's left column (turns 1) or right column.
std::vector<std::uint8_t> Turn(const std::vector<std::uint8_t>& page, int w, int h, int bpp,
                               int turns)
{
    std::vector<std::uint8_t> out(page.size());
    for (int y = 0; y < w; ++y)
        for (int x = 0; x < h; ++x) {
            const int sx = turns == 1 ? y : w - 1 - y;
            const int sy = turns == 1 ? h - 1 - x : x;
            for (int c = 0; c < bpp; ++c)
                out[(std::size_t(y) * h + x) * bpp + c] =
                    page[(std::size_t(sy) * w + sx) * bpp + c];
        }
    return out;
}

// The simulator's page as the host should see it. An A3 device scans a page
// laid across its glass, so the data source turns every page: flatbed pages
// and the backs of two-sided jobs by 90 degrees, feeder fronts by 270. Gray
// and colour pages as sent (JPEG pages within the codec's error);
// black-and-white pages as the data source makes them, the gray page with
// the device's gamma at the threshold of 127, packed one bit a pixel (1 white).
std::vector<std::uint8_t> Expected(int number, const TW_IMAGEINFO& info, int turns)
{
    const int w = info.ImageWidth, h = info.ImageLength;
    const int bytes = info.BitsPerPixel == 24 ? 3 : 1;
    const std::vector<std::uint8_t> sent = scansim::MakePage(number, h, w, bytes * 8);
    if (info.BitsPerPixel != 1)
        return Turn(sent, h, w, bytes, turns);
    std::vector<std::uint8_t> gray = Turn(sent, h, w, 1, turns);
    ImgEffectWrap effects;
    const ST_Img img{h, w, w, 8};
    effects.ChangeGamma(img, gray.data(), vendor_default_gamma_bw(get_deviceInfo(kModel)) / 10.0,
                        true);
    const int packed = (w + 7) / 8;
    std::vector<std::uint8_t> bits(std::size_t(packed) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (gray[std::size_t(y) * w + x] > 127)
                bits[std::size_t(y) * packed + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return bits;
}

// Mean difference of the samples; for bit rows the share of pixels that differ.
double Difference(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want,
                  bool bits)
{
    if (got.size() != want.size() || got.empty())
        return 1e9;
    double sum = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        sum += bits ? __builtin_popcount(unsigned(got[i] ^ want[i]))
                    : std::abs(int(got[i]) - int(want[i]));
    return sum / double(got.size()) / (bits ? 8 : 1);
}

class TwaindsEndToEnd : public ::testing::Test
{
protected:
    // Nothing in the temporary folders and the page folder.
    static void ExpectNoPageFiles()
    {
        for (const char* folder : {"/tmp", "/usertmp", "/pages"})
            EXPECT_EQ(LeftFiles(g_root->root + folder), std::vector<std::string>{}) << folder;
    }

    void TearDown() override
    {
        m_usb.reset();
        m_server.reset();
        vx::usb::InstallBus(nullptr);
    }

    void StartScanner(bool usb, scansim::Config config)
    {
        if (usb) {
            std::uint8_t port = 4;
            m_location = vx::usb::MakeLocationId(1, &port, 1);
            m_usb = std::make_unique<usbscantest::UsbScanner>(m_bus, m_location, std::move(config),
                                                              "SIM0002", kModelPid);
        } else {
            m_server = std::make_unique<scansim::Server>(std::move(config));
            ASSERT_TRUE(m_server->Start());
        }
    }

    // Opens the source and points it at the scanner started.
    void Open(twainhost::Session& session, int scanSource, int cancelAtPage = 0)
    {
        ASSERT_TRUE(session.OpenDsm()) << session.error();
        ASSERT_TRUE(session.OpenSource(kName)) << session.error();
        const auto setup = BundleFunction<VXTwaindsTest_SetupFn>("VXTwaindsTest_Setup");
        ASSERT_NE(setup, nullptr);
        VXTwaindsTestSetup s{};
        const std::string port = m_server ? std::to_string(m_server->Port()) : "";
        s.bus = &m_bus;
        s.clock = &m_clock;
        if (m_server) {
            s.netAddress = m_server->Address().c_str();
            s.netPort = port.c_str();
            s.netModel = kModel;
        }
        s.pageParent = g_root->pages.c_str();
        s.warning = &Warnings::Record;
        s.warningUser = &m_warnings;
        s.cancelAtPage = cancelAtPage;
        s.scanSource = scanSource;
        setup(&s);
    }

    static void SetFrame(twainhost::Session& session, double width, double height)
    {
        TW_IMAGELAYOUT layout{};
        layout.Frame.Left = twainhost::ToFix32(0);
        layout.Frame.Top = twainhost::ToFix32(0);
        layout.Frame.Right = twainhost::ToFix32(width);
        layout.Frame.Bottom = twainhost::ToFix32(height);
        ASSERT_EQ(session.Call(true, DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET, &layout), TWRC_SUCCESS);
    }

    // A host that takes one page per MSG_XFERREADY: every notification must
    // be followed by exactly one page, and the last MSG_ENDXFER by
    // MSG_CLOSEDSREQ. The pages received, in order.
    std::vector<twainhost::Page> TakePages(twainhost::Session& session, std::size_t buffer)
    {
        std::vector<twainhost::Page> pages;
        for (;;) {
            const auto message = session.WaitForMessage(kWaitMs);
            if (!message) {
                ADD_FAILURE() << "no notification";
                return pages;
            }
            if (*message == MSG_CLOSEDSREQ)
                return pages;
            EXPECT_EQ(*message, MSG_XFERREADY);
            twainhost::Page page;
            const TW_UINT16 rc = session.TransferPage(buffer, pages.size() % 2 == 1, &page);
            EXPECT_EQ(rc, TWRC_XFERDONE) << session.error();
            if (rc != TWRC_XFERDONE)
                return pages;
            pages.push_back(page);
            TW_UINT16 count = 0xFFFF;
            EXPECT_EQ(session.EndXfer(&count), TWRC_SUCCESS) << session.error();
            m_counts.push_back(count);
        }
    }

    a3enginetest::FakeClock m_clock{1'000'000'000ull};
    vx::usb::SimBus m_bus;
    std::uint32_t m_location = 0;
    std::unique_ptr<usbscantest::UsbScanner> m_usb;
    std::unique_ptr<scansim::Server> m_server;
    Warnings m_warnings;
    std::vector<TW_UINT16> m_counts;
};

class TwaindsScans : public TwaindsEndToEnd, public ::testing::WithParamInterface<Job>
{};

TEST_P(TwaindsScans, EveryPageAsTheSimulatorSentIt)
{
    const Job& job = GetParam();
    scansim::Config config;
    config.feederSheets = job.sheets;
    StartScanner(job.usb, config);
    {
        twainhost::Session session;
        Open(session, job.scanSource);
        ASSERT_EQ(session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, job.pixelType), TWRC_SUCCESS);
        SetFrame(session, job.width, job.height);
        TW_SETUPMEMXFER setup{};
        ASSERT_EQ(session.SetupMemXfer(&setup), TWRC_SUCCESS);
        ASSERT_EQ(session.Enable(false), TWRC_SUCCESS) << session.error();
        const auto pages = TakePages(session, setup.Preferred);
        ASSERT_EQ(int(pages.size()), job.pages);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const TW_IMAGEINFO& info = pages[i].info;
            EXPECT_EQ(info.PixelType, job.pixelType) << "page " << i;
            EXPECT_EQ(info.XResolution.Whole, 300);
            const bool bits = job.pixelType == TWPT_BW;
            EXPECT_EQ(info.BitsPerPixel, bits ? 1 : job.pixelType == TWPT_GRAY ? 8 : 24);
            // Black-and-white pages: a pixel in a hundred may fall on the other
            // side of the threshold through the JPEG error.
            const int turns = job.scanSource == 0 || (job.scanSource == 2 && i % 2 == 1) ? 1 : 3;
            EXPECT_LT(Difference(pages[i].rows, Expected(int(i) + 1, info, turns), bits),
                      bits ? 0.01 : 4.0)
                << "page " << i;
            EXPECT_EQ(m_counts[i], pages.size() - i - 1) << "pages left after page " << i;
        }
        EXPECT_EQ(m_warnings.count(), 0u);
        EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
        EXPECT_EQ(BundleFunction<VXTwaindsTest_PageFilesFn>("VXTwaindsTest_PageFiles")(), 0);
        EXPECT_TRUE(session.CloseSource());
    }
    ExpectNoPageFiles();
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, TwaindsScans,
    ::testing::Values(Job{"FlatbedColourOverTcp", false, TWPT_RGB, 0, 0, 2.0, 1.5, 1},
                      Job{"FlatbedGrayOverTcp", false, TWPT_GRAY, 0, 0, 2.0, 1.5, 1},
                      Job{"FlatbedBlackAndWhiteOverTcp", false, TWPT_BW, 0, 0, 2.0, 1.5, 1},
                      Job{"DuplexFeederOverTcp", false, TWPT_GRAY, 2, 2, 4.2, 5.9, 4},
                      Job{"FlatbedColourOverUsb", true, TWPT_RGB, 0, 0, 2.0, 1.5, 1},
                      Job{"FlatbedGrayOverUsb", true, TWPT_GRAY, 0, 0, 2.0, 1.5, 1},
                      Job{"FlatbedBlackAndWhiteOverUsb", true, TWPT_BW, 0, 0, 2.0, 1.5, 1},
                      Job{"DuplexFeederOverUsb", true, TWPT_RGB, 2, 2, 4.2, 5.9, 4}),
    [](const auto& info) { return std::string(info.param.name); });

std::string LocalizedText(const std::string& key)
{
    const auto bundle = vx::twain::Bundle::Open(VX_TWAINDS_TEST_BUNDLE);
    return bundle ? bundle->LocalizedString(key, key, "StringTable") : key;
}

TEST_F(TwaindsEndToEnd, AnEmptyFeederEndsWithTheScannersMessageAndACloseRequest)
{
    scansim::Config config;
    config.feederSheets = 0;
    StartScanner(false, config);
    {
        twainhost::Session session;
        Open(session, 1);
        SetFrame(session, 4.2, 5.9);
        ASSERT_EQ(session.Enable(false), TWRC_SUCCESS) << session.error();
        // No window is left to try again from: the host is asked to close.
        EXPECT_EQ(session.WaitForMessage(kWaitMs), std::optional<TW_UINT16>(MSG_CLOSEDSREQ));
        EXPECT_EQ(session.pendingMessages(), 0u);
        ASSERT_EQ(m_warnings.count(), 1u);
        EXPECT_EQ(m_warnings.shown[0].type, 1);
        EXPECT_EQ(m_warnings.shown[0].title, LocalizedText("MESSAGE_TITLE"));
        EXPECT_EQ(m_warnings.shown[0].message, LocalizedText("PAPER_EMPTY"));
        TW_IMAGEINFO info{};
        EXPECT_EQ(session.ImageInfo(&info), TWRC_FAILURE);
        EXPECT_EQ(session.lastCondition(), TWCC_SEQERROR);
        EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
        EXPECT_TRUE(session.CloseSource());
    }
    ExpectNoPageFiles();
}

TEST_F(TwaindsEndToEnd, ACancelAfterTwoPagesStillDeliversThem)
{
    scansim::Config config;
    config.feederSheets = 4;
    StartScanner(true, config);
    {
        twainhost::Session session;
        Open(session, 1, 3); // Cancel as the third page starts
        SetFrame(session, 4.2, 5.9);
        ASSERT_EQ(session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
        ASSERT_EQ(session.Enable(false), TWRC_SUCCESS) << session.error();
        const auto pages = TakePages(session, 65536);
        ASSERT_EQ(pages.size(), 2u);
        for (std::size_t i = 0; i < pages.size(); ++i)
            EXPECT_LT(Difference(pages[i].rows, Expected(int(i) + 1, pages[i].info, 3), false),
                      4.0);
        EXPECT_EQ(m_counts, (std::vector<TW_UINT16>{1, 0}));
        EXPECT_EQ(m_warnings.count(), 0u); // the user's own cancel says nothing
        EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
        EXPECT_TRUE(session.CloseSource());
    }
    ExpectNoPageFiles();
}

TEST_F(TwaindsEndToEnd, WithoutAScannerTheSourceStaysOpenAndSaysSo)
{
    twainhost::Session session;
    Open(session, 0); // USB, nothing plugged in
    EXPECT_EQ(session.Enable(false), TWRC_FAILURE);
    EXPECT_EQ(session.lastCondition(), TWCC_SEQERROR);
    ASSERT_EQ(m_warnings.count(), 1u);
    EXPECT_EQ(m_warnings.shown[0].message, LocalizedText("POWER_OFF"));
    // Still open (state 4): capabilities can be set and the source closed.
    EXPECT_EQ(session.SetOneValue(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_GRAY), TWRC_SUCCESS);
    EXPECT_TRUE(session.CloseSource()) << session.error();
}

TEST_F(TwaindsEndToEnd, DisablingDuringTheScanCancelsItAndKeepsNothing)
{
    scansim::Config config;
    config.feederSheets = 8;
    config.packetDelayMs = 150; // still sending when the cancel comes, also under sanitizers
    StartScanner(false, config);
    {
        twainhost::Session session;
        Open(session, 1);
        SetFrame(session, 4.2, 5.9);
        VXDSM_SetRecording(1);
        ASSERT_EQ(session.Enable(false), TWRC_SUCCESS) << session.error();
        EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
        // Closing waits for the cancelled scan to let go of the scanner.
        EXPECT_TRUE(session.CloseSource()) << session.error();
        // The device was told: it stopped feeding.
        EXPECT_LT(m_server->device().PagesSent(), 8);
        const auto messages = m_server->device().Messages();
        EXPECT_NE(std::find(messages.begin(), messages.end(), scansim::kCancelJob), messages.end());
        for (std::size_t i = 0; i < VXDSM_RecordCount(); ++i) {
            VXDSM_Record r{};
            ASSERT_EQ(VXDSM_GetRecord(i, &r), 0);
            EXPECT_FALSE(r.kind == VXDSM_SOURCE_CALL && r.message == MSG_XFERREADY)
                << "a page announced to a host that left";
        }
        VXDSM_SetRecording(0);
    }
    ExpectNoPageFiles();
}

// The twainhost program, a TWAIN application of its own process, scanning
// with the test build pointed at the simulator by the environment.
TEST_F(TwaindsEndToEnd, TwainhostScansOverTcpIntoAPngFile)
{
    StartScanner(false, {});
    const std::string out = g_root->root + "/out";
    ::setenv("VX_TWAINDS_TEST_NET", m_server->Address().c_str(), 1);
    ::setenv("VX_TWAINDS_TEST_PORT", std::to_string(m_server->Port()).c_str(), 1);
    const auto run = vx::process::RunArgv(
        {VX_TWAINHOST, "--source", kName, "--out", out, "--mode", "gray", "--res", "150"});
    ::unsetenv("VX_TWAINDS_TEST_NET");
    ::unsetenv("VX_TWAINDS_TEST_PORT");
    ASSERT_EQ(run.status, 0) << run.output;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (out + "/page-001.png").c_str()));
    image.format = PNG_FORMAT_GRAY;
    std::vector<std::uint8_t> rows(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rows.data(), 0, nullptr));
    // 150 dpi is no resolution of the device: it took the nearest, 200.
    TW_IMAGEINFO info{};
    info.ImageWidth = TW_INT32(image.width);
    info.ImageLength = TW_INT32(image.height);
    info.BitsPerPixel = 8;
    // The A4 frame (8.27 x 11.69 inches) turned, at 200 dpi, in the engine's
    // whole pixel blocks.
    EXPECT_NEAR(image.width, 2338, 4);
    EXPECT_NEAR(image.height, 1654, 4);
    EXPECT_LT(Difference(rows, Expected(1, info, 1), false), 4.0);
    EXPECT_EQ(::access((out + "/page-002.png").c_str(), F_OK), -1);
    ExpectNoPageFiles();
}

// ---- the first call, each in a process of its own ----

// Runs body in a fresh process (the test program started anew for this test
// alone), where the bundle is not loaded yet; body answers "" or what went
// wrong.
#define IN_A_FRESH_PROCESS(body)                                                                   \
    do {                                                                                           \
        ::testing::FLAGS_gtest_death_test_style = "threadsafe";                                    \
        EXPECT_EXIT(                                                                               \
            {                                                                                      \
                const std::string why = (body)();                                                  \
                std::fprintf(stderr, "%s", why.c_str());                                           \
                std::_Exit(why.empty() ? 0 : 1);                                                   \
            },                                                                                     \
            ::testing::ExitedWithCode(0), "");                                                     \
    } while (0)

// A copy of the test bundle in a source folder of its own, without the
// Turkish help page.
std::string LanguageBundleFolder()
{
    const std::string folder = g_root->root + "/languages";
    const std::string bundle = folder + "/twainds-test.ds";
    std::error_code ec;
    if (!std::filesystem::exists(bundle, ec)) {
        std::filesystem::create_directories(folder, ec);
        std::filesystem::copy(VX_TWAINDS_TEST_BUNDLE, bundle,
                              std::filesystem::copy_options::recursive, ec);
        std::filesystem::remove(bundle + "/Contents/Resources/tr.lproj/WebHelp/index.html", ec);
    }
    return folder;
}

struct FirstCallCase
{
    const char* name;
    const char* language;
    const char* help; // the help page chosen, under the bundle's resources; "" none
};

void PrintTo(const FirstCallCase& c, std::ostream* os) { *os << c.name; }

class FirstCall : public ::testing::TestWithParam<FirstCallCase>
{};

TEST_P(FirstCall, ChoosesTheTextsOfTheFirstPreferredLanguage)
{
    const std::string folder = LanguageBundleFolder();
    IN_A_FRESH_PROCESS([&]() -> std::string {
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            ::unsetenv(name);
        ::setenv("LANG", (std::string(GetParam().language) + ".UTF-8").c_str(), 1);
        ::setenv("VX_TWAIN_SOURCES", folder.c_str(), 1);
        twainhost::Session session;
        if (!session.OpenDsm() || !session.OpenSource(kName))
            return session.error();
        char help[512] = "";
        const auto helpPath = BundleFunction<VXTwaindsTest_LocaleHelpPathFn>(
            "VXTwaindsTest_LocaleHelpPath", folder + "/twainds-test.ds");
        if (!helpPath)
            return "the copy of the bundle is not loaded";
        helpPath(help, sizeof help);
        const std::string want =
            *GetParam().help ? folder + "/twainds-test.ds/Contents/Resources/" + GetParam().help
                             : "";
        return help == want ? "" : "help page " + std::string(help) + ", not " + want;
    });
}

INSTANTIATE_TEST_SUITE_P(Languages, FirstCall,
                         ::testing::Values(FirstCallCase{"MexicanSpanish", "es_MX",
                                                         "es.lproj/WebHelp/index.html"},
                                           FirstCallCase{"TurkishWithoutItsFiles", "tr_TR",
                                                         "English.lproj/WebHelp/index.html"},
                                           FirstCallCase{"English", "en_US", ""},
                                           FirstCallCase{"SimplifiedChinese", "zh_CN", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

struct HostCase
{
    const char* name;
    const char* host;
    std::size_t caps;
};

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostIdentifier : public ::testing::TestWithParam<HostCase>
{};

// The host's bundle identifier is learnt on the first call and chooses the
// capability list.
TEST_P(HostIdentifier, ChoosesTheSupportedCapabilities)
{
    IN_A_FRESH_PROCESS([]() -> std::string {
        twainhost::SessionOptions options;
        options.bundleIdentifier = std::string(GetParam().host);
        twainhost::Session session(options);
        if (!session.OpenDsm() || !session.OpenSource(kName))
            return session.error();
        twainhost::Container caps;
        if (session.GetCapability(CAP_SUPPORTEDCAPS, MSG_GET, &caps) != TWRC_SUCCESS)
            return session.error();
        return caps.items.size() == GetParam().caps
                   ? ""
                   : std::to_string(caps.items.size()) + " capabilities";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostIdentifier,
    ::testing::Values(HostCase{"ImageCapture", "com.apple.ImageCaptureApp", 14},
                      HostCase{"AnotherApplication", "com.example.scanner", 37},
                      HostCase{"NoIdentifier", "", 37}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
