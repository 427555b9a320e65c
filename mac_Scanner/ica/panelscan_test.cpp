// The panel path of the device object: a panel event's job run against a
// protocol object that plays the device's pages, saved into the user's
// scan-destination folder as the settings say. Single pages (names, crop
// and pad, black and white), merge jobs (PDF read back with qpdf, OFD
// packages, JPEG manual duplex), the settings' fallbacks, files that are
// there already, and the periodic device test.
#include <gtest/gtest.h>

#include <plist/plist.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <sys/stat.h>
#include <tiffio.h>

#include <atomic>
#include <dirent.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include "mac_Scanner/ica/icatest_util.h"
#include "mac_Scanner/ica/pagefiles.h"
#include "mac_Scanner/ica/paneloutput.h"
#include "mac_Scanner/ica/varnixscanner.h"
#include "platform/imageio/imageio.h"
#include "platform/imageio/testrun.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"

namespace {

using namespace vx::ica;
using Bytes = std::vector<std::uint8_t>;

constexpr std::time_t kNow = 1'800'000'000;
// Paper 0 (A4) at 75 dpi: the page of every job here.
constexpr std::uint32_t kWidth = 620, kHeight = 876;

// One page as the device sends it: the page size of its start record, and
// bands of bandWidth pixels whose bytes are all `level`, rows in all.
struct DevicePage
{
    std::uint8_t level = 0;
    std::uint32_t rows = kHeight;
    std::uint32_t bandWidth = kWidth;
    bool back = false; // sent after the manual-duplex wait
};

// A protocol object that plays a job's pages through the event callback.
class PanelProtocol : public icatest::QuietProtocol
{
public:
    PanelProtocol(std::vector<DevicePage> pages, std::uint32_t dataType, std::uint32_t bpp,
                  std::atomic<int>* stops)
        : m_pages(std::move(pages)), m_type(dataType), m_bpp(bpp), m_stops(stops)
    {
    }
    int startScan() override
    {
        Event(eScnrNotify_startJob, 0, nullptr);
        bool waited = false;
        for (const DevicePage& p : m_pages) {
            if (m_stops->load() > 0)
                break;
            if (p.back && !waited) {
                waited = true;
                Event(eScnrNotify_ManualDuplexWaitStart, 0, nullptr);
                Event(eScnrNotify_ManualDuplexWaitEnd, 0, nullptr);
            }
            ScnrPageInfo start{};
            start.imageWidth = kWidth;
            start.imageHeight = kHeight;
            Event(eScnrNotify_startPage, sizeof start, &start);
            for (std::uint32_t row = 0; row < p.rows; row += 100) {
                const std::uint32_t n = std::min<std::uint32_t>(100, p.rows - row);
                ScnrPageInfo info{};
                info.dataType = m_type;
                info.imageWidth = p.bandWidth;
                info.imageHeight = p.rows;
                info.bytesPerPixel = m_bpp;
                info.bytesPerRow = p.bandWidth * m_bpp;
                info.rowsInBand = n;
                Event(eScnrNotify_readBlockInfo, sizeof info, &info);
                Bytes band(std::size_t(n) * p.bandWidth * m_bpp, p.level);
                Event(eScnrNotify_readBlockData, long(band.size()), band.data());
            }
            Event(eScnrNotify_endPage, 0, nullptr);
        }
        Event(eScnrNotify_endJob, 0, nullptr);
        Event(eScnrNotify_endscan, 0, nullptr);
        return 0;
    }
    int stopScan() override
    {
        ++*m_stops;
        return 0;
    }
    int cancelScanJob() override { return stopScan(); }
    int setCallbackFun(ScnrNotifyCallback callback, void* handler) override
    {
        m_callback = callback;
        m_handler = handler;
        return 0;
    }

private:
    void Event(int kind, long length, void* data)
    {
        if (m_callback)
            m_callback(m_handler, kind, length, data);
    }
    std::vector<DevicePage> m_pages;
    std::uint32_t m_type, m_bpp;
    std::atomic<int>* m_stops;
    ScnrNotifyCallback m_callback = nullptr;
    void* m_handler = nullptr;
};

// The panel event: resolution 75 dpi, paper A4.
struct Panel
{
    std::uint8_t color = 2;    // 0 black and white, 1 gray, 2 colour
    std::uint8_t fileType = 1; // 0 TIFF, 1 JPEG, 2 PDF, 3 OFD
    std::uint8_t source = 0;   // 0 flatbed, 1 feeder, 2 manual duplex, 3 feeder duplex
    std::uint8_t merge = 0;
};

std::set<std::string> Names(const std::string& dir)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The mean of a rectangle of an 8-bit gray or RGB image.
double Mean(const vx::imageio::Image& img, int x0, int y0, int x1, int y1)
{
    const int bpp = img.format == vx::imageio::PixelFormat::Rgb8 ? 3 : 1;
    double sum = 0;
    long n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0 * bpp; x < x1 * bpp; ++x, ++n)
            sum += img.pixels[std::size_t(y) * img.bytesPerRow + std::size_t(x)];
    return n ? sum / double(n) : -1;
}

vx::imageio::Image Jpeg(const std::string& path)
{
    vx::imageio::Image img;
    std::string error;
    EXPECT_TRUE(vx::imageio::ReadImage(path, &img, &error)) << path << ": " << error;
    return img;
}

// The rows of an 8-bit gray TIFF.
std::vector<Bytes> TiffRows(const std::string& path, std::uint32_t* width)
{
    std::vector<Bytes> rows;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return rows;
    std::uint32_t w = 0, h = 0;
    std::uint16_t bits = 0, samples = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    *width = w;
    if (bits == 8 && samples == 1) {
        for (std::uint32_t y = 0; y < h; ++y) {
            Bytes row(w);
            if (TIFFReadScanline(tif, row.data(), y, 0) < 0)
                break;
            rows.push_back(std::move(row));
        }
    }
    TIFFClose(tif);
    return rows;
}

class IcaPanelScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_home = vx::paths::HomeDir();
        m_desktop = m_home + "/Desktop";
        vx::testrun::Run({"rm", "-rf", m_desktop, m_home + "/Scans", ScanDestinationFileForTest(),
                          ModuleDefaultsFile()});
        ASSERT_TRUE(vx::paths::MakeDirs(m_desktop));
    }
    void TearDown() override { vx::ica::SetBundlePath(VX_ICA_BUNDLE); }

    static std::string ScanDestinationFileForTest()
    {
        return vx::paths::HomeDir() + "/Library/Preferences/com.varnix.ScanDesk.qd7176.plist";
    }
    // The scan-settings application's file.
    void WriteSettings(const std::string& destPath, bool openImage, bool openFolder)
    {
        PlistPtr d = NewDict();
        DictSetString(d.get(), "DestPath", destPath);
        DictSetBool(d.get(), "OpenImage", openImage);
        DictSetBool(d.get(), "OpenImageFolder", openFolder);
        vx::paths::MakeDirs(vx::paths::HomeDir() + "/Library/Preferences");
        std::ofstream(ScanDestinationFileForTest()) << ToXml(d.get());
    }

    // Runs one panel job whose device sends pages (colour bands of data type
    // 0, gray bands of type 6).
    void RunJob(const Panel& panel, std::vector<DevicePage> pages, std::time_t now = kNow)
    {
        VarnixScannerDeps deps;
        deps.log = icatest::Log();
        deps.windows = &m_windows;
        deps.clock = &m_clock;
        deps.freeBytes = [](const std::string&) { return std::uint64_t(1) << 40; };
        deps.probeTcp = [](const std::string&, int) { return true; };
        deps.openPath = [this](const std::string& path) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_opened.push_back(path);
            return 0;
        };
        deps.now = [now] { return now; };
        const bool color = panel.color == 2;
        deps.createProtocol = [&](const std::string&, const std::string&) {
            return std::unique_ptr<ScannerProtocol>(
                std::make_unique<PanelProtocol>(pages, color ? 0u : 6u, color ? 3u : 1u, &m_stops));
        };
        PlistPtr params = NewDict();
        DictSetString(params.get(), kICAIPAddressKey, "192.0.2.7");
        m_scanner = VarnixScanner::initWithParameters(params.get(), deps);
        m_scanner->readDevcieInfo("KS785ADN Series");
        m_scanner->setBlackWhite(m_halftone, 127);
        ASSERT_EQ(m_scanner->openTCPIPDevce(), kICANoErr);
        // The panel event as the device raises it; the job runs on a thread
        // of its own, which the device object's end waits for.
        std::uint8_t packet[kPushEventPacketSize] = {
            'V', 0, panel.color, 0, panel.fileType, panel.source, panel.merge};
        EXPECT_EQ(m_scanner->onScanEvent(eScnrNotify_panelScan, sizeof packet, packet), 0);
        m_scanner.reset();
    }
    std::string Name(int n, const char* ext, std::time_t now = kNow) const
    {
        return PanelFileName("", PanelStamp(now), n, ext).substr(1);
    }
    // Files the module left in its private folder (raw caches, page caches).
    std::set<std::string> Leftovers() const { return Names(icapages::ModuleTempFolder()); }

    std::string m_home, m_desktop;
    // The merge window; spoilCache: at each page end the page just cached
    // is emptied (a cache that no reader takes).
    struct Windows : icatest::RecordingWindows
    {
        void SetMergeWaiting(bool waiting) override
        {
            RecordingWindows::SetMergeWaiting(waiting);
            if (!waiting || !spoilCache)
                return;
            for (const std::string& name : Names(icapages::ModuleTempFolder()))
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0)
                    ::truncate((icapages::ModuleTempFolder() + "/" + name).c_str(), 0);
        }
        bool spoilCache = false;
    };
    Windows m_windows;
    vx::FakeClock m_clock;
    std::atomic<int> m_stops{0};
    bool m_halftone = false;
    std::unique_ptr<VarnixScanner> m_scanner;
    std::mutex m_mutex;
    std::vector<std::string> m_opened;
};

TEST_F(IcaPanelScan, PagesGetTheNextFreeNumberAndTheFolderOpens)
{
    // No settings file: the desktop, the folder opened after each page. A
    // file already at number 002 stays as it is.
    std::ofstream(m_desktop + "/" + Name(2, "jpeg")) << "an earlier scan";
    RunJob({2, 1, 0, 0}, {
                             {0, kHeight, 600}, // narrower: white on the right
                             {0, 500, kWidth},  // shorter: white rows below
                             {0, 1000, 700},    // longer and wider: cut
                         });
    EXPECT_EQ(Names(m_desktop), (std::set<std::string>{Name(1, "jpeg"), Name(2, "jpeg"),
                                                       Name(3, "jpeg"), Name(4, "jpeg")}));
    EXPECT_EQ(Read(m_desktop + "/" + Name(2, "jpeg")), "an earlier scan");
    const auto first = Jpeg(m_desktop + "/" + Name(1, "jpeg"));
    const auto second = Jpeg(m_desktop + "/" + Name(3, "jpeg"));
    const auto third = Jpeg(m_desktop + "/" + Name(4, "jpeg"));
    for (const auto* img : {&first, &second, &third}) {
        EXPECT_EQ(img->width, int(kWidth));
        EXPECT_EQ(img->height, int(kHeight));
    }
    EXPECT_LT(Mean(first, 0, 0, 590, kHeight), 10);
    EXPECT_GT(Mean(first, 606, 0, kWidth, kHeight), 245);
    EXPECT_LT(Mean(second, 0, 0, kWidth, 490), 10);
    EXPECT_GT(Mean(second, 0, 510, kWidth, kHeight), 245);
    EXPECT_LT(Mean(third, 0, 0, kWidth, kHeight), 10);
    EXPECT_EQ(m_opened, std::vector<std::string>(3, m_desktop));
    const auto calls = m_windows.Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "show progress");
    EXPECT_EQ(calls.back(), "close progress");
    EXPECT_EQ(m_stops.load(), 0);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IcaPanelScan, TheSettingsFileNamesTheFolderAndWhatOpens)
{
    const std::string scans = m_home + "/Scans";
    ASSERT_TRUE(vx::paths::MakeDirs(scans));
    WriteSettings("~/Scans", true, false);
    RunJob({1, 0, 0, 0}, {{40}});
    const std::string saved = scans + "/" + Name(1, "tiff");
    EXPECT_EQ(Names(scans), std::set<std::string>{Name(1, "tiff")});
    EXPECT_EQ(m_opened, std::vector<std::string>{saved});
    EXPECT_TRUE(Names(m_desktop).empty());

    // A destination that is not there: the scan stops, the alert shows,
    // nothing is written.
    WriteSettings("~/Gone", false, true);
    RunJob({1, 0, 0, 0}, {{40}}, kNow + 1);
    EXPECT_GE(m_stops.load(), 1);
    EXPECT_EQ(m_windows.Alerts(), std::vector<std::string>{kAlertNotFindDestination});
    EXPECT_FALSE(::access((m_home + "/Gone").c_str(), F_OK) == 0);
    EXPECT_EQ(Names(scans).size(), 1u);
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IcaPanelScan, SettingsFallBackToTheDesktopAndTheModuleDefaults)
{
    // The Info.plist names a file that is missing: the desktop, no file
    // opened, the folder opened, the module's defaults left alone.
    PanelDestination d = ReadPanelDestination(icatest::Log());
    EXPECT_EQ(d.folder, m_desktop);
    EXPECT_TRUE(d.usable);
    EXPECT_FALSE(d.openImage);
    EXPECT_TRUE(d.openImageFolder);
    EXPECT_NE(::access(ModuleDefaultsFile().c_str(), F_OK), 0);

    // A file without the flags: their defaults.
    {
        PlistPtr only = NewDict();
        DictSetString(only.get(), "DestPath", "/nowhere/at/all");
        vx::paths::MakeDirs(m_home + "/Library/Preferences");
        std::ofstream(ScanDestinationFileForTest()) << ToXml(only.get());
    }
    d = ReadPanelDestination(icatest::Log());
    EXPECT_EQ(d.folder, "/nowhere/at/all");
    EXPECT_FALSE(d.usable);
    EXPECT_FALSE(d.openImage);
    EXPECT_TRUE(d.openImageFolder);

    // A bundle without the key: the module's own defaults, the two flags
    // written there when missing, their DestPath used.
    const std::string bundle = icatest::g_root + "/bundle-without-destpath";
    ASSERT_TRUE(vx::paths::MakeDirs(bundle));
    {
        PlistPtr info = NewDict();
        DictSetString(info.get(), "CFBundleIdentifier", "com.varnix.icascan.qd7176");
        std::ofstream(bundle + "/Info.plist") << ToXml(info.get());
    }
    vx::ica::SetBundlePath(bundle);
    {
        PlistPtr defaults = NewDict();
        DictSetString(defaults.get(), "DestPath", "~/Scans");
        std::ofstream(ModuleDefaultsFile()) << ToXml(defaults.get());
    }
    ASSERT_TRUE(vx::paths::MakeDirs(m_home + "/Scans"));
    d = ReadPanelDestination(icatest::Log());
    EXPECT_EQ(d.folder, m_home + "/Scans");
    EXPECT_TRUE(d.usable);
    EXPECT_FALSE(d.openImage);
    EXPECT_TRUE(d.openImageFolder);
    PlistPtr written = ReadPlistFile(ModuleDefaultsFile());
    EXPECT_EQ(BoolValue(DictGet(written.get(), "OpenImage")), std::optional<bool>(false));
    EXPECT_EQ(BoolValue(DictGet(written.get(), "OpenImageFolder")), std::optional<bool>(true));
    EXPECT_EQ(StringValue(DictGet(written.get(), "DestPath")),
              std::optional<std::string>("~/Scans"));
    // With no DestPath at all: the desktop.
    ::unlink(ModuleDefaultsFile().c_str());
    d = ReadPanelDestination(icatest::Log());
    EXPECT_EQ(d.folder, m_desktop);
}

TEST_F(IcaPanelScan, BlackAndWhitePagesAreThresholdedOrHalftoned)
{
    // Gray level 127 is not above the threshold (black), 128 is (white).
    RunJob({0, 0, 0, 0}, {{127}, {128}});
    std::uint32_t width = 0;
    const auto black = TiffRows(m_desktop + "/" + Name(1, "tiff"), &width);
    const auto white = TiffRows(m_desktop + "/" + Name(2, "tiff"), &width);
    ASSERT_EQ(black.size(), kHeight);
    ASSERT_EQ(white.size(), kHeight);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(black[400], Bytes(kWidth, 0));
    EXPECT_EQ(white[400], Bytes(kWidth, 255));

    // Halftoned, a middle gray becomes black and white dots, a byte a pixel.
    m_halftone = true;
    RunJob({0, 0, 0, 0}, {{128}}, kNow + 1);
    const auto dots = TiffRows(m_desktop + "/" + Name(1, "tiff", kNow + 1), &width);
    ASSERT_EQ(dots.size(), kHeight);
    std::map<int, long> counts;
    for (std::uint32_t y = 0; y < 800; ++y)
        for (std::uint8_t v : dots[y])
            ++counts[v];
    EXPECT_EQ(counts.size(), 2u);
    const double share = double(counts[255]) / (800.0 * kWidth);
    EXPECT_GT(share, 0.3);
    EXPECT_LT(share, 0.7);
}

// The pages of a merged PDF by the gray level of their images.
std::vector<int> PdfPageLevels(const std::string& path)
{
    std::vector<int> levels;
    QPDF pdf;
    pdf.processFile(path.c_str());
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
        int level = -1;
        for (auto& [name, image] : page.getImages()) {
            const auto data = image.getStreamData(qpdf_dl_generalized);
            level = data->getSize() > 0 ? data->getBuffer()[0] : -1;
        }
        levels.push_back(level);
    }
    return levels;
}

TEST_F(IcaPanelScan, AManualDuplexPdfIsMergedInReadingOrder)
{
    std::ofstream(m_desktop + "/" + Name(1, "pdf")) << "an earlier scan";
    // Fronts F1 F2 F3, then the stack turned over: B3 B2 B1.
    RunJob({1, 2, 2, 0}, {{10},
                          {20},
                          {30},
                          {230, kHeight, kWidth, true},
                          {220, kHeight, kWidth, true},
                          {210, kHeight, kWidth, true}});
    const std::string merged = m_desktop + "/" + Name(2, "pdf");
    EXPECT_EQ(Names(m_desktop), (std::set<std::string>{Name(1, "pdf"), Name(2, "pdf")}));
    EXPECT_EQ(Read(m_desktop + "/" + Name(1, "pdf")), "an earlier scan");
    EXPECT_EQ(vx::testrun::Run({"qpdf", "--check", merged}).status, 0);
    EXPECT_EQ(vx::testrun::Run({"qpdf", "--show-npages", merged}).output, "6\n");
    EXPECT_EQ(PdfPageLevels(merged), (std::vector<int>{10, 210, 20, 220, 30, 230}));
    EXPECT_EQ(m_opened, std::vector<std::string>{m_desktop});
    EXPECT_TRUE(Leftovers().empty());
    const auto calls = m_windows.Calls();
    for (const char* call : {"show merge", "merge waiting", "merge busy", "merge page 6",
                             "show tips", "close tips", "close merge"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;

    // A feeder job in the same second: the next document, scan order.
    RunJob({1, 2, 1, 1}, {{50}, {60}});
    EXPECT_EQ(PdfPageLevels(m_desktop + "/" + Name(3, "pdf")), (std::vector<int>{50, 60}));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IcaPanelScan, PagesOfAMergeThatCannotBeWrittenAreSavedOneByOne)
{
    m_windows.spoilCache = true;
    RunJob({1, 2, 1, 1}, {{50}, {60}});
    // No document; both pages in the folder as they were cached.
    EXPECT_EQ(Names(m_desktop), (std::set<std::string>{Name(1, "pdf"), Name(2, "pdf")}));
    EXPECT_TRUE(Leftovers().empty());
    EXPECT_EQ(m_opened, std::vector<std::string>{m_desktop});
}

TEST_F(IcaPanelScan, JpegMergeJobsSaveNumberedFilesInReadingOrder)
{
    // Manual duplex: fronts F1 F2 F3, backs cached as B2 B1.
    RunJob({1, 1, 2, 1},
           {{20}, {60}, {100}, {180, kHeight, kWidth, true}, {140, kHeight, kWidth, true}});
    std::vector<int> levels;
    for (int n = 1; n <= 5; ++n)
        levels.push_back(
            int(Mean(Jpeg(m_desktop + "/" + Name(n, "jpeg")), 0, 0, kWidth, kHeight) + 0.5));
    EXPECT_EQ(levels, (std::vector<int>{20, 140, 60, 180, 100}));
    EXPECT_EQ(Names(m_desktop).size(), 5u);

    // A merge job that is not manual duplex keeps its pages as numbered
    // files too, in scan order.
    RunJob({1, 1, 1, 1}, {{30}, {90}}, kNow + 1);
    EXPECT_EQ(
        int(Mean(Jpeg(m_desktop + "/" + Name(1, "jpeg", kNow + 1)), 0, 0, kWidth, kHeight) + 0.5),
        30);
    EXPECT_EQ(
        int(Mean(Jpeg(m_desktop + "/" + Name(2, "jpeg", kNow + 1)), 0, 0, kWidth, kHeight) + 0.5),
        90);
    EXPECT_EQ(Names(m_desktop).size(), 7u);
    EXPECT_EQ(m_opened, std::vector<std::string>(2, m_desktop));
    EXPECT_TRUE(Leftovers().empty());
}

TEST_F(IcaPanelScan, OfdJobsWriteOfdPackages)
{
    // A merge job: one document of two pages; a single-page job: one each.
    RunJob({2, 3, 0, 1}, {{40}, {90}});
    RunJob({2, 3, 0, 0}, {{40}});
    const std::string merged = m_desktop + "/" + Name(1, "ofd");
    const std::string single = m_desktop + "/" + Name(2, "ofd");
    EXPECT_EQ(Names(m_desktop), (std::set<std::string>{Name(1, "ofd"), Name(2, "ofd")}));
    const auto entries = [](const std::string& path) {
        const auto r = vx::testrun::Run({"unzip", "-Z1", path});
        EXPECT_EQ(r.status, 0) << r.output;
        return std::count(r.output.begin(), r.output.end(), '\n');
    };
    EXPECT_EQ(entries(merged), 2 * 2 + 3);
    EXPECT_EQ(entries(single), 2 * 1 + 3);
    const auto xml = vx::testrun::Run({"unzip", "-p", merged, "OFD.xml"});
    EXPECT_NE(xml.output.find("<ofd:Author>varnix</ofd:Author>"), std::string::npos) << xml.output;
    EXPECT_TRUE(Leftovers().empty());
}

TEST(IcaPanelDevice, TheModuleEndsOnlyWhenTheDeviceIsGone)
{
    vx::usb::SimBus bus;
    vx::usb::DeviceId id;
    id.vendorId = vx::usb::kMakerVendorId;
    id.productId = 0x1234;
    id.locationId = 0x14200000;
    auto device = std::make_shared<vx::usb::SimDevice>(
        id, std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec()});
    bus.Plug(device);
    int ends = 0;
    VarnixScannerDeps deps;
    deps.log = icatest::Log();
    deps.usbBus = &bus;
    deps.terminate = [&] { ++ends; };
    auto s = VarnixScanner::initWithLocationID(id.locationId, deps);

    // Another program holds the scanner interface (as the panel-scan program
    // does while it waits for the panel): the module stays.
    std::unique_ptr<vx::usb::Device> other;
    ASSERT_EQ(bus.OpenDevice(id, &other), vx::usb::Status::Ok);
    std::vector<std::unique_ptr<vx::usb::Interface>> interfaces;
    ASSERT_EQ(other->Interfaces(&interfaces), vx::usb::Status::Ok);
    ASSERT_EQ(interfaces.at(0)->Open(), vx::usb::Status::Ok);
    s->acquireButtonPress();
    EXPECT_EQ(ends, 0);

    bus.Unplug(id.locationId);
    s->acquireButtonPress();
    EXPECT_EQ(ends, 1);
}

} // namespace
