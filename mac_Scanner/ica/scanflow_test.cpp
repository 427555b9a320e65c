// Host scans through the module's own callbacks served in this process, over
// the simulated scanner (TCP): file mode into page files of every type (read
// back by their own libraries), data mode into band data, two-sided jobs,
// the host's cancel, refused requests and the device's conditions, and a
// page file that cannot be written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "mac_Scanner/ica/icamodule.h"
#include "mac_Scanner/ica/icatest_util.h"
#include "mac_Scanner/ica/imagesaver.h"
#include "platform/ica/icahost.h"
#include "platform/ica/testhost.h"
#include "platform/imageio/imageio.h"
#include "platform/imageio/testrun.h"
#include "tests/scansim/scansim.h"

namespace {

using namespace vx::ica;

// One notification the module sent, as the host took it.
struct Note
{
    std::string type;
    std::string subtype;
    std::string document;
    bool wantsReply = false;
    // Image information of a scan-progress notification (-1: none).
    std::int64_t width = -1, height = -1, bytesPerRow = -1, firstRow = -1, rows = -1, size = -1;
    std::vector<std::uint8_t> data;
};

// An Image Capture raw page file read back.
struct RawPage
{
    std::uint32_t words[12] = {};
    std::string colorSync;
    std::vector<std::uint8_t> rows;
};

bool ReadRaw(const std::string& path, RawPage* page)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
    if (bytes.size() < kIcaRawHeaderSize)
        return false;
    std::memcpy(page->words, bytes.data(), sizeof page->words);
    page->colorSync = reinterpret_cast<const char*>(bytes.data() + 48);
    page->rows.assign(bytes.begin() + kIcaRawHeaderSize, bytes.end());
    return true;
}

class IcaScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_saved = gICDScannerCallbackFunctions;
        FillCallbackTable(&gICDScannerCallbackFunctions);
        VarnixScannerDeps deps;
        deps.log = icatest::Log();
        deps.protocol = icatest::FastDeps();
        deps.windows = &m_windows;
        deps.clock = &m_clock;
        deps.freeBytes = [this](const std::string&) { return m_free; };
        IcaModuleSetDeps(deps);
        m_module = std::make_unique<InProcessModule>();
        char dir[] = "/tmp/icascan_flow.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_folder = dir;
    }
    void TearDown() override
    {
        m_module.reset();
        gICDScannerCallbackFunctions = m_saved;
        IcaModuleSetDeps({});
        vx::testrun::Run({"rm", "-rf", m_folder});
    }
    IcaHost& Host() { return m_module->host(); }

    // Opens the simulated scanner and a session on it.
    std::uint32_t Open(scansim::Server& s)
    {
        PlistPtr params = NetworkDeviceParams(s.Address(), s.Port(), "KS785ADN Series");
        const HostReply r = Host().OpenTCPIPDevice(std::move(params));
        EXPECT_EQ(r.code, kICANoErr);
        const auto object = std::uint32_t(IntValue(DictGet(r.body.get(), "object")).value_or(0));
        EXPECT_EQ(Host().OpenSession(object).code, kICANoErr);
        return object;
    }

    // The area of a file-mode scan: width x height pixels at res dpi, offsets
    // in pixels of the native resolution (150 dpi), pixel type, the document
    // type and the duplex orientations.
    struct Area
    {
        int unit = 0; // 0 flatbed, 3 feeder
        int res = 300;
        int width = 300, height = 150, offsetX = 0, offsetY = 0;
        int pixelType = 2;
        std::string uti = kICAUTTypeRaw;
        std::string extension = "ica";
        bool duplex = false;
        int odd = 1, even = 1;
        int orientation = 0; // "Orientation" of the metadata (0: none)
        bool dataMode = false;
    };

    ICAError SetArea(std::uint32_t object, const Area& a)
    {
        if (a.unit != 0) {
            PlistPtr sel = NewDict();
            PlistPtr area = NewDict();
            DictSetInt(area.get(), "selectedFunctionalUnitType", a.unit);
            DictSet(sel.get(), "userScanArea", std::move(area));
            EXPECT_EQ(Host().SetParameters(object, std::move(sel)).code, kICANoErr);
        }
        const auto value = [](std::int64_t v) {
            PlistPtr d = NewDict();
            DictSetInt(d.get(), "value", v);
            return d;
        };
        PlistPtr area = NewDict();
        DictSet(area.get(), "ICAP_PIXELTYPE", value(a.pixelType));
        DictSet(area.get(), "ICAP_XRESOLUTION", value(a.res));
        DictSet(area.get(), "ICAP_YRESOLUTION", value(a.res));
        DictSetInt(area.get(), "width", a.width);
        DictSetInt(area.get(), "height", a.height);
        DictSetInt(area.get(), "offsetX", a.offsetX);
        DictSetInt(area.get(), "offsetY", a.offsetY);
        DictSet(area.get(), "CAP_DUPLEXENABLED", value(a.duplex ? 1 : 0));
        if (a.duplex) {
            DictSetInt(area.get(), "oddPageOrientation", a.odd);
            DictSetInt(area.get(), "evenPageOrientation", a.even);
        }
        if (a.orientation) {
            PlistPtr meta = NewDict();
            DictSetInt(meta.get(), "Orientation", a.orientation);
            DictSet(area.get(), "metadata", std::move(meta));
        }
        DictSetBool(area.get(),
                    a.dataMode ? "progressNotificationWithData" : "progressNotificationNoData",
                    true);
        DictSetString(area.get(), "ColorSyncMode", "scanner.reflective.RGB.positive");
        DictSetString(area.get(), "document folder", m_folder);
        DictSetString(area.get(), "document name", "Scan");
        DictSetString(area.get(), "document format", a.uti);
        DictSetString(area.get(), "document extension", a.extension);
        PlistPtr dict = NewDict();
        DictSet(dict.get(), "userScanArea", std::move(area));
        return Host().SetParameters(object, std::move(dict)).code;
    }

    // Runs the scan, answering every notification (-128 from the cancelAt'th
    // scan-progress notification on); the start's result.
    int Scan(std::uint32_t object, int cancelAt = -1)
    {
        m_notes.clear();
        const std::uint32_t start = Host().SendStart(object);
        EXPECT_NE(start, 0u);
        HostReply reply;
        int progress = 0;
        for (;;) {
            HostNotification n;
            if (Host().NextNotification(20, &n)) {
                Note note = Take(n);
                bool cancel = false;
                if (note.type == kICANotificationTypeScanProgressStatus)
                    cancel = cancelAt >= 0 && progress++ >= cancelAt;
                if (n.wantsReply)
                    Host().Reply(n.id, cancel ? kICAUserCanceledErr : kICANoErr);
                m_notes.push_back(std::move(note));
                continue;
            }
            if (Host().Await(start, 0, &reply))
                break;
        }
        HostNotification n;
        while (Host().NextNotification(0, &n))
            m_notes.push_back(Take(n));
        return reply.code;
    }
    static Note Take(HostNotification& n)
    {
        Note note;
        plist_t d = n.dict.get();
        note.wantsReply = n.wantsReply;
        note.type = StringValue(DictGet(d, kICANotificationTypeKey)).value_or("");
        note.subtype = StringValue(DictGet(d, kICANotificationSubtypeKey)).value_or("");
        note.document =
            StringValue(DictGet(d, kICANotificationScannerDocumentNameKey)).value_or("");
        plist_t image = DictGet(d, kICANotificationImageKey);
        if (image) {
            const auto get = [&](const char* key) {
                return IntValue(DictGet(image, key)).value_or(-1);
            };
            note.width = get(kICAImageWidthKey);
            note.height = get(kICAImageHeightKey);
            note.bytesPerRow = get(kICAImageBytesPerRowKey);
            note.firstRow = get(kICAImageDataStartRowKey);
            note.rows = get(kICAImageDataNumberOfRowsKey);
            note.size = get(kICAImageDataSizeKey);
            DataValue(DictGet(image, kICAImageDataKey), &note.data);
        }
        return note;
    }
    std::vector<Note> Of(const char* type) const
    {
        std::vector<Note> out;
        for (const Note& n : m_notes)
            if (n.type == type)
                out.push_back(n);
        return out;
    }
    std::vector<std::string> Documents() const
    {
        std::vector<std::string> out;
        for (const Note& n : Of(kICANotificationTypeScannerPageDone))
            out.push_back(n.document);
        return out;
    }
    // Files left in the module's private temporary folder (raw caches).
    static int RawCachesLeft()
    {
        const auto r = vx::testrun::Run(
            {"sh", "-c", "ls -d \"$TMPDIR\"/icascan.*/icaRaw* 2>/dev/null | wc -l"});
        return std::atoi(r.output.c_str());
    }

    ICD_ScannerCallbackFunctions m_saved{};
    icatest::RecordingWindows m_windows;
    vx::FakeClock m_clock;
    std::uint64_t m_free = std::uint64_t(1) << 40;
    std::unique_ptr<InProcessModule> m_module;
    std::string m_folder;
    std::vector<Note> m_notes;
};

// The simulator's sample of a page at (x, y): the rows it sent, as the
// module hands them on (colour R, G, B; gray one byte).
int Expected(int page, int x, int y, int channel, bool color)
{
    return scansim::PagePixel(page, x, y, channel, color ? 24 : 8);
}

// The margin the library whitens at every edge (25 tenths of a millimetre),
// and a pixel more.
std::uint32_t Margin(int res) { return std::uint32_t(std::ceil(res / 254.0 * 25)) + 1; }

// Mean absolute difference of a page against what the simulator sent, over
// the part of the page the library does not whiten as a margin (25 tenths
// of a millimetre at every edge).
double MeanDifference(const std::vector<std::uint8_t>& rows, int width, int height, int page,
                      bool color, int res)
{
    const int margin = int(Margin(res));
    const int channels = color ? 3 : 1;
    double sum = 0;
    long n = 0;
    for (int y = margin; y < height - margin; ++y)
        for (int x = margin; x < width - margin; ++x)
            for (int c = 0; c < channels; ++c) {
                sum += std::abs(rows[(std::size_t(y) * width + x) * channels + c] -
                                Expected(page, x, y, c, color));
                ++n;
            }
    return n ? sum / n : 1e9;
}

struct ModeCase
{
    const char* name;
    int pixelType; // 0 black and white, 1 gray, 2 colour
};

class IcaScanModes : public IcaScan, public ::testing::WithParamInterface<ModeCase>
{};

TEST_P(IcaScanModes, AFlatbedPageArrivesAsAnIcaRawFileWithItsRowsAnnounced)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::uint32_t object = Open(server);
    Area a;
    a.pixelType = GetParam().pixelType;
    a.width = 300;
    a.height = 200;
    ASSERT_EQ(SetArea(object, a), kICANoErr);
    ASSERT_EQ(Scan(object), kICANoErr);

    const std::vector<std::string> docs = Documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0], m_folder + "/Scan.ica");
    RawPage page;
    ASSERT_TRUE(ReadRaw(docs[0], &page));
    const std::uint32_t w = page.words[2], h = page.words[3];
    EXPECT_EQ(page.words[0], 112u);
    EXPECT_EQ(page.words[1], 1u);
    // The page the device announced: about the asked size.
    EXPECT_NEAR(double(w), 300, 4);
    EXPECT_NEAR(double(h), 200, 4);
    const std::uint32_t bits[] = {1, 8, 24};
    EXPECT_EQ(page.words[7], bits[a.pixelType]);
    EXPECT_EQ(page.words[4], a.pixelType == 2 ? w * 3 : a.pixelType == 1 ? w : (w + 7) / 8);
    EXPECT_EQ(page.words[8], a.pixelType == 2 ? 1u : 0u); // RGB or monochrome
    EXPECT_EQ(page.words[11], 300u);
    EXPECT_EQ(page.colorSync, "scanner.reflective.RGB.positive");
    ASSERT_EQ(page.rows.size(), std::size_t(page.words[4]) * h);

    if (a.pixelType != 0) {
        EXPECT_LT(MeanDifference(page.rows, int(w), int(h), 1, a.pixelType == 2, 300), 4.0);
    } else {
        // One bit a pixel, 1 white: the gray gradient cut at 180.
        int wrong = 0;
        const std::uint32_t m = Margin(300);
        for (std::uint32_t y = m; y < h - m; ++y)
            for (std::uint32_t x = m; x < w - m; ++x) {
                const bool white = page.rows[y * page.words[4] + x / 8] & (0x80 >> (x % 8));
                wrong += white != (Expected(1, int(x), int(y), 0, false) >= 180);
            }
        EXPECT_LT(wrong, int((w - 2 * m) * (h - 2 * m) / 50)) << "bits that differ";
    }

    // The rows were announced in order, each piece once, without data.
    std::int64_t next = 0;
    for (const Note& n : Of(kICANotificationTypeScanProgressStatus)) {
        if (n.firstRow < 0)
            continue;
        EXPECT_EQ(n.firstRow, next);
        EXPECT_TRUE(n.data.empty());
        EXPECT_EQ(n.width, std::int64_t(w));
        next = n.firstRow + n.rows;
    }
    EXPECT_EQ(next, std::int64_t(h));
    EXPECT_EQ(Of(kICANotificationTypeScannerScanDone).size(), 1u);
    EXPECT_EQ(RawCachesLeft(), 0);

    // The host reads the saved page through the object requests and deletes it.
    const HostReply info = Host().GetObjectInfo(object, 0);
    ASSERT_EQ(info.code, kICANoErr);
    const auto child = std::uint32_t(IntValue(DictGet(info.body.get(), "child")).value_or(0));
    std::vector<std::uint8_t> head;
    ASSERT_EQ(Host().ReadFileData(child, 0, 112, &head).code, kICANoErr);
    ASSERT_EQ(head.size(), 112u);
    EXPECT_EQ(std::memcmp(head.data() + 8, &page.words[2], 4), 0);
    std::vector<std::uint8_t> none;
    EXPECT_EQ(Host().SendMessage(child, ICDFourCC("del1"), &none).code, kICANoErr);
    EXPECT_NE(::access(docs[0].c_str(), F_OK), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, IcaScanModes,
                         ::testing::Values(ModeCase{"BlackAndWhite", 0}, ModeCase{"Gray", 1},
                                           ModeCase{"Color", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
