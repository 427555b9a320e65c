// The scan events of one page handed to a device object directly, as the
// bridge raises them: bands wider or narrower than the page, rows past its
// end, a page that ends short, black-and-white chunks, the colour layouts,
// and data-mode bands larger than the buffer. A host in this process takes
// the notifications.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "mac_Scanner/ica/icatest_util.h"
#include "mac_Scanner/ica/imagesaver.h"
#include "mac_Scanner/ica/varnixscanner.h"
#include "platform/ica/icahost.h"
#include "platform/ica/testhost.h"
#include "platform/imageio/testrun.h"

namespace {

using namespace vx::ica;
using Bytes = std::vector<std::uint8_t>;

struct Piece
{
    std::int64_t firstRow = -1, rows = -1, bytesPerRow = -1;
    Bytes data;
};

class IcaBandEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/icaband_test.XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        // A framework for the notifications; its callbacks are never asked.
        m_module = std::make_unique<InProcessModule>();
        // Once a request is answered the framework runs, and takes notifications.
        std::vector<HostDevice> none;
        ASSERT_EQ(m_module->host().ListDevices(false, {}, &none).code, kICANoErr);
        m_host = std::thread([this] { Answer(); });
        VarnixScannerDeps deps;
        deps.log = icatest::Log();
        deps.clock = &m_clock;
        deps.freeBytes = [](const std::string&) { return std::uint64_t(1) << 40; };
        PlistPtr params = NewDict();
        m_scanner = VarnixScanner::initWithParameters(params.get(), deps);
        m_scanner->readDevcieInfo("KS785ADN Series");
    }
    void TearDown() override
    {
        m_stop = true;
        m_host.join();
        m_scanner.reset();
        m_module.reset();
        vx::testrun::Run({"rm", "-rf", m_dir});
    }
    void Answer()
    {
        while (!m_stop) {
            HostNotification n;
            if (!m_module->host().NextNotification(10, &n))
                continue;
            plist_t d = n.dict.get();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_types.push_back(StringValue(DictGet(d, kICANotificationTypeKey)).value_or(""));
            if (plist_t image = DictGet(d, kICANotificationImageKey)) {
                Piece p;
                p.firstRow = IntValue(DictGet(image, kICAImageDataStartRowKey)).value_or(-1);
                p.rows = IntValue(DictGet(image, kICAImageDataNumberOfRowsKey)).value_or(-1);
                p.bytesPerRow = IntValue(DictGet(image, kICAImageBytesPerRowKey)).value_or(-1);
                DataValue(DictGet(image, kICAImageDataKey), &p.data);
                m_pieces.push_back(std::move(p));
            }
            if (const auto doc = StringValue(DictGet(d, kICANotificationScannerDocumentNameKey)))
                m_documents.push_back(*doc);
            if (n.wantsReply)
                m_module->host().Reply(n.id, kICANoErr);
        }
    }
    // The host's parameters: file mode into an Image Capture raw file, or
    // data mode.
    void Params(int pixelType, bool dataMode = false)
    {
        PlistPtr a = NewDict();
        PlistPtr pixel = NewDict();
        DictSetInt(pixel.get(), "value", pixelType);
        DictSet(a.get(), "ICAP_PIXELTYPE", std::move(pixel));
        DictSetInt(a.get(), "width", 100);
        DictSetInt(a.get(), "height", 100);
        DictSetBool(a.get(),
                    dataMode ? "progressNotificationWithData" : "progressNotificationNoData", true);
        DictSetString(a.get(), "document folder", m_dir);
        DictSetString(a.get(), "document name", "p");
        DictSetString(a.get(), "document format", kICAUTTypeRaw);
        DictSetString(a.get(), "document extension", "ica");
        PlistPtr d = NewDict();
        DictSet(d.get(), "userScanArea", std::move(a));
        ICD_ScannerSetParametersPB pb{};
        pb.theDict = d.get();
        ASSERT_EQ(m_scanner->setSelectedFunctionalUnitParams(&pb), kICANoErr);
    }
    void StartPage(std::uint32_t width, std::uint32_t height)
    {
        ScnrPageInfo info{};
        info.imageWidth = width;
        info.imageHeight = height;
        ASSERT_EQ(m_scanner->onScanEvent(eScnrNotify_startPage, sizeof info, &info), 0);
    }
    // One band of `rows` rows of `width` pixels of `bpp` bytes, data type `type`.
    int Band(std::uint32_t type, std::uint32_t width, std::uint32_t rows, std::uint32_t bpp,
             Bytes data)
    {
        ScnrPageInfo info{};
        info.dataType = type;
        info.imageWidth = width;
        info.bytesPerPixel = bpp;
        info.bytesPerRow = width * bpp;
        info.rowsInBand = rows;
        info.dataSize = std::uint32_t(data.size());
        m_scanner->onScanEvent(eScnrNotify_readBlockInfo, sizeof info, &info);
        return m_scanner->onScanEvent(eScnrNotify_readBlockData, long(data.size()), data.data());
    }
    void EndPage()
    {
        ASSERT_EQ(m_scanner->onScanEvent(eScnrNotify_endPage, 0, nullptr), 0);
        // The host has taken everything the page end sent once its reply went.
        for (int i = 0; i < 200 && Documents().empty() && PiecesWithData() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::vector<std::string> Documents()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_documents;
    }
    std::vector<Piece> Pieces()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pieces;
    }
    std::size_t PiecesWithData()
    {
        std::size_t n = 0;
        for (const Piece& p : Pieces())
            n += !p.data.empty();
        return n;
    }
    // The rows of the page file saved last.
    Bytes SavedRows(std::uint32_t* width = nullptr, std::uint32_t* height = nullptr)
    {
        const std::vector<std::string> docs = Documents();
        if (docs.empty())
            return {};
        std::ifstream in(docs.back(), std::ios::binary);
        const Bytes file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (file.size() < kIcaRawHeaderSize)
            return {};
        if (width)
            std::memcpy(width, file.data() + 8, 4);
        if (height)
            std::memcpy(height, file.data() + 12, 4);
        return Bytes(file.begin() + kIcaRawHeaderSize, file.end());
    }

    std::string m_dir;
    vx::FakeClock m_clock;
    std::unique_ptr<InProcessModule> m_module;
    std::unique_ptr<VarnixScanner> m_scanner;
    std::thread m_host;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<std::string> m_types;
    std::vector<Piece> m_pieces;
    std::vector<std::string> m_documents;
};

TEST_F(IcaBandEvents, BandsAreCutOrPaddedToThePageAndRowsPastItsEndDropped)
{
    Params(1); // gray
    StartPage(10, 5);
    // Three rows twelve pixels wide: cut to ten.
    Bytes wide;
    for (int r = 0; r < 3; ++r)
        for (int x = 0; x < 12; ++x)
            wide.push_back(std::uint8_t(10 * r + x));
    EXPECT_EQ(Band(6, 12, 3, 1, wide), 0);
    // Three rows eight pixels wide: padded with white, and only two fit.
    EXPECT_EQ(Band(6, 8, 3, 1, Bytes(24, 100)), 0);
    // Nothing is left of the page for this one.
    EXPECT_EQ(Band(6, 10, 2, 1, Bytes(20, 1)), 0);
    EndPage();
    std::uint32_t w = 0, h = 0;
    const Bytes rows = SavedRows(&w, &h);
    ASSERT_EQ(w, 10u);
    ASSERT_EQ(h, 5u);
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[0], 0);
    EXPECT_EQ(rows[9], 9);
    EXPECT_EQ(rows[10], 10); // row 1 starts at its own first pixel
    for (int r = 3; r < 5; ++r) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(rows[std::size_t(10 * r + x)], 100);
        EXPECT_EQ(rows[std::size_t(10 * r + 8)], 255);
        EXPECT_EQ(rows[std::size_t(10 * r + 9)], 255);
    }
}

TEST_F(IcaBandEvents, APageThatEndsShortIsFilledWithWhiteRowsAndSaysSo)
{
    Params(2); // colour
    StartPage(4, 6);
    Bytes band;
    for (int i = 0; i < 4 * 4; ++i)
        band.insert(band.end(), {1, 2, 3}); // four rows of blue-green-red (1, 2, 3)
    EXPECT_EQ(Band(14, 4, 4, 3, band), 0);
    EndPage();
    const Bytes rows = SavedRows();
    ASSERT_EQ(rows.size(), 4u * 3 * 6);
    EXPECT_EQ(Bytes(rows.begin(), rows.begin() + 3), (Bytes{3, 2, 1})); // red, green, blue
    for (std::size_t i = 4 * 12; i < rows.size(); ++i)
        ASSERT_EQ(rows[i], 255) << i;
    const std::vector<Piece> pieces = Pieces();
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.back().firstRow, 4);
    EXPECT_EQ(pieces.back().rows, 2);
}

TEST_F(IcaBandEvents, BlackAndWhitePagesAreMadeOfThirtyRowChunksWithEveryRowKept)
{
    Params(0);
    StartPage(16, 31);
    Bytes band(16 * 31);
    for (std::size_t r = 0; r < 31; ++r)
        for (std::size_t x = 0; x < 16; ++x)
            band[r * 16 + x] = x < 8 ? 179 : 180; // threshold 180: black, then white
    band[30 * 16] = 255;                          // the last row's first pixel white
    EXPECT_EQ(Band(6, 16, 31, 1, band), 0);
    EndPage();
    std::uint32_t w = 0, h = 0;
    const Bytes rows = SavedRows(&w, &h);
    EXPECT_EQ(h, 31u);
    ASSERT_EQ(rows.size(), 31u * 2);
    for (std::size_t r = 0; r < 30; ++r) {
        EXPECT_EQ(rows[2 * r], 0x00) << r;
        EXPECT_EQ(rows[2 * r + 1], 0xFF) << r;
    }
    EXPECT_EQ(rows[60], 0x80);
}

TEST_F(IcaBandEvents, FourBytePixelsBecomeThreeInAColourPage)
{
    Params(2);
    StartPage(2, 1);
    // Two pixels (b0, b1, b2, b3): red b2, green b1, blue b0.
    EXPECT_EQ(Band(1, 2, 1, 4, Bytes{1, 2, 3, 4, 5, 6, 7, 8}), 0);
    EndPage();
    EXPECT_EQ(SavedRows(), (Bytes{3, 2, 1, 7, 6, 5}));
}

TEST_F(IcaBandEvents, DataModeSplitsABandLargerThanTheBufferIntoWholeRows)
{
    Params(2, true);
    const std::uint32_t width = 1000, height = 200;
    StartPage(width, height);
    Bytes band(std::size_t(width) * 3 * height);
    for (std::size_t r = 0; r < height; ++r)
        std::memset(band.data() + r * width * 3, int(r), width * 3);
    ASSERT_GT(band.size(), kDataModeBufferSize);
    EXPECT_EQ(Band(0, width, height, 3, band), 0);
    EndPage();
    std::int64_t next = 0;
    for (const Piece& p : Pieces()) {
        if (p.data.empty())
            continue;
        EXPECT_EQ(p.firstRow, next);
        EXPECT_EQ(p.bytesPerRow, width * 3);
        EXPECT_LE(p.data.size(), kDataModeBufferSize);
        EXPECT_EQ(std::int64_t(p.data.size()), p.rows * p.bytesPerRow);
        for (std::int64_t r = 0; r < p.rows; ++r)
            ASSERT_EQ(p.data[std::size_t(r * p.bytesPerRow)], std::uint8_t(p.firstRow + r));
        next += p.rows;
    }
    EXPECT_EQ(next, height);
    EXPECT_GE(PiecesWithData(), 2u);
}

} // namespace
