// The document steps of the A3 engine's page side, driven through the lld
// functions against the simulated scanner: the simulator lays a document on
// its lid (turned, off centre, on a darker gray) and the engine's deskew,
// automatic crop, ID-card search, hole filling and colour correction must
// show in the pages the host reads.
#include "mac_Scanner/swlld/a3/tscanner_a3.h"

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"
#include "mac_Scanner/imageeffect/docimage/idcard.h"
#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "platform/paths/paths.h"
#include "tests/scansim/scansim.h"

namespace {

using docimage_test::SheetSpec;

using a3enginetest::FakeClock;
using a3enginetest::FilesIn;
using a3enginetest::Page;
using a3enginetest::TestStream;

// Sleeps that never wait, so the engine's relock pause costs nothing.
FakeClock g_clock{2'000'000'000ull};
std::string g_tmp;
const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new a3enginetest::Environment("a3docsteps_test", &g_tmp));

// What lies on the scanner's glass: a gray and a colour picture of the whole
// bed at the requested resolution. The simulator copies lines from it; a
// window of another size (the device scanning at a higher resolution than
// asked) gets the picture scaled to it.
struct Bed
{
    cv::Mat gray, rgb;
    scansim::PageSource Source() const
    {
        struct Shared
        {
            cv::Mat gray, rgb, scaled;
        };
        auto s = std::make_shared<Shared>();
        s->gray = gray;
        s->rgb = rgb;
        // Called on the device thread only.
        return [s](int, int width, int height, int y, int bpp, std::uint8_t* line) {
            const cv::Mat& src = bpp == 24 ? s->rgb : s->gray;
            const cv::Mat* m = &src;
            if (src.cols != width || src.rows != height) {
                if (s->scaled.cols != width || s->scaled.rows != height ||
                    s->scaled.channels() != src.channels())
                    cv::resize(src, s->scaled, cv::Size(width, height), 0, 0, cv::INTER_LINEAR);
                m = &s->scaled;
            }
            const int ch = bpp == 24 ? 3 : 1;
            std::memcpy(line, m->ptr(y), std::size_t(width) * ch);
        };
    }
};

Bed BedOf(const cv::Mat& gray)
{
    Bed b;
    b.gray = gray;
    b.rgb = docimage_test::ToRgb(gray);
    return b;
}

// Every job here is a flatbed job.
tagScanParameter Param(int mode, int res, unsigned w, unsigned h, bool raw)
{
    return a3enginetest::Param(SCANSRC_FLATBED, mode, res, w, h, raw);
}

class A3DocSteps : public ::testing::Test
{
protected:
    void TearDown() override
    {
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        m_handle = nullptr;
        m_server.reset();
        EXPECT_TRUE(FilesIn(g_tmp).empty())
            << "left behind: " << (FilesIn(g_tmp).empty() ? "" : FilesIn(g_tmp)[0]);
    }

    // One flatbed job of the bed's picture; every page read whole. The job
    // must end well.
    std::vector<Page> Scan(const Bed& bed, tagScanParameter p)
    {
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        m_handle = nullptr;
        m_server.reset();
        scansim::Config cfg;
        cfg.feederSheets = 0;
        cfg.jpegQuality = 95;
        cfg.pageSource = bed.Source();
        m_server = std::make_unique<scansim::Server>(cfg);
        EXPECT_TRUE(m_server->Start());
        const std::string port = std::to_string(m_server->Port());
        // The simulator's port, with time-outs capped at 10 s so a fault fails fast.
        const StreamMaker makeStream = [port](const tagDevice&) {
            return static_cast<ITStream*>(new TestStream(port, 10000));
        };

        std::vector<Page> pages;
        tagDevice d = a3enginetest::NetRecord(m_server->Address());
        EXPECT_EQ(a3enginetest::OpenDevice(&d, &m_handle, &g_clock, makeStream), 0);
        if (m_handle == nullptr)
            return pages;
        EXPECT_EQ(lld_set_scan_param(m_handle, &p), 0);
        EXPECT_EQ(lld_start_scan(m_handle), 0);
        std::vector<unsigned char> buf(256 * 1024);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool jobEnd = false;
        while (!jobEnd && std::chrono::steady_clock::now() < deadline) {
            unsigned int n = 0;
            char pageEnd = 0, end = 0;
            const unsigned char rc = lld_read_scan(
                m_handle, buf.data(), static_cast<int>(buf.size()), &n, &pageEnd, &end);
            if (rc == lld::NOT_READY)
                continue;
            if (rc == lld::ERROR_IMAGE_INFO) {
                Page pg;
                std::memcpy(&pg.info, buf.data(), sizeof pg.info);
                pages.push_back(pg);
                continue;
            }
            if (rc != 0) {
                ADD_FAILURE() << "job ended with " << int(rc);
                break;
            }
            if (!pages.empty())
                pages.back().data.insert(pages.back().data.end(), buf.begin(), buf.begin() + n);
            jobEnd = end != 0;
        }
        EXPECT_TRUE(jobEnd);
        return pages;
    }

    std::unique_ptr<scansim::Server> m_server;
    IScanner* m_handle = nullptr;
};

// A delivered page as a gray matrix (black and white pages: bit 0 black,
// first pixel in the top bit); its record and its data must agree.
cv::Mat MatOf(const Page& pg)
{
    const unsigned ch = pg.info.bpp == 24 ? 3 : 1;
    if (pg.info.bpp == 1)
        EXPECT_GE(pg.info.lineBytes, (pg.info.w + 7) / 8);
    else
        EXPECT_EQ(pg.info.lineBytes, pg.info.w * ch);
    EXPECT_EQ(pg.data.size(), std::size_t(pg.info.lineBytes) * pg.info.h)
        << "record and data differ";
    if (pg.data.size() != std::size_t(pg.info.lineBytes) * pg.info.h || pg.info.h == 0)
        return {};
    if (pg.info.bpp == 1) {
        cv::Mat g(int(pg.info.h), int(pg.info.w), CV_8UC1);
        for (int y = 0; y < g.rows; ++y) {
            const unsigned char* line = pg.data.data() + std::size_t(y) * pg.info.lineBytes;
            for (int x = 0; x < g.cols; ++x)
                g.at<unsigned char>(y, x) = ((line[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0;
        }
        return g;
    }
    cv::Mat m(int(pg.info.h), int(pg.info.w), ch == 3 ? CV_8UC3 : CV_8UC1,
              const_cast<unsigned char*>(pg.data.data()), pg.info.lineBytes);
    if (ch == 3) {
        cv::Mat g;
        cv::cvtColor(m, g, cv::COLOR_RGB2GRAY);
        return g;
    }
    return m.clone();
}

int BitsFor(int mode) { return mode == LLD_COLOR_RGB ? 24 : mode == LLD_COLOR_BW ? 1 : 8; }

// Tilt of the ruled line above the sheet's text, degrees, counter-clockwise
// positive, from where it first shows in two columns of the sheet.
double RuleTilt(const cv::Mat& gray, int x1, int x2)
{
    const double tilt = docimage_test::RuleTilt(gray, x1, x2);
    EXPECT_FALSE(std::isnan(tilt)) << "no ruled line in columns " << x1 << " and " << x2;
    return tilt;
}

// A 200-dpi bed of 1400 x 1800 pixels with a 5 x 7 inch sheet on a gray lid,
// off centre.
SheetSpec Sheet(double angle)
{
    SheetSpec s;
    s.dpi = 200;
    s.canvasWidth = 1400;
    s.canvasHeight = 1800;
    s.sheetWidth = 1000;
    s.sheetHeight = 1400;
    s.centreX = 640;
    s.centreY = 860;
    s.angle = angle;
    s.lid = 170;
    s.paper = 248;
    s.noise = 2;
    s.seed = 7;
    return s;
}

struct DeskewCase
{
    const char* name;
    int mode;
    bool raw;
    double angle;
};
class A3Deskew : public A3DocSteps, public ::testing::WithParamInterface<DeskewCase>
{};

// A turned sheet comes out level with deskew on, and stays turned without it.
TEST_P(A3Deskew, TurnedSheetIsDeliveredLevel)
{
    const SheetSpec spec = Sheet(GetParam().angle);
    const Bed bed = BedOf(docimage_test::MakeScannedSheet(spec));
    const int x1 = spec.centreX - 200, x2 = spec.centreX + 200;
    ASSERT_NEAR(RuleTilt(bed.gray, x1, x2), spec.angle, 0.6) << "the bed itself";

    tagScanParameter p = Param(GetParam().mode, 200, 1400, 1800, GetParam().raw);
    const std::vector<Page> as = Scan(bed, p);
    ASSERT_EQ(as.size(), 1u);
    const cv::Mat scanned = MatOf(as[0]);
    ASSERT_FALSE(scanned.empty());
    EXPECT_NEAR(RuleTilt(scanned, x1, x2), spec.angle, 0.6) << "not turned without deskew";

    p.AutoDeskew = 1;
    const std::vector<Page> level = Scan(bed, p);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].info.w, 1400u);
    EXPECT_EQ(level[0].info.h, 1800u);
    EXPECT_EQ(level[0].info.bpp, BitsFor(GetParam().mode));
    const cv::Mat out = MatOf(level[0]);
    ASSERT_FALSE(out.empty());
    EXPECT_NEAR(RuleTilt(out, x1, x2), 0.0, 1.0) << "upright after deskew";
}

INSTANTIATE_TEST_SUITE_P(Pages, A3Deskew,
                         ::testing::Values(DeskewCase{"GrayRawPlus5", LLD_COLOR_GRAY, true, 5},
                                           DeskewCase{"ColourJpegMinus4", LLD_COLOR_RGB, false, -4},
                                           DeskewCase{"GrayJpegPlus8", LLD_COLOR_GRAY, false, 8},
                                           DeskewCase{"BlackAndWhiteRawMinus6", LLD_COLOR_BW, true,
                                                      -6}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CropCase
{
    const char* name;
    int mode;
    bool raw;
    double angle;
    bool deskew;
    int lid, paper;
    int dpi = 200; // the bed is drawn at 200 dpi
};
class A3Crop : public A3DocSteps, public ::testing::WithParamInterface<CropCase>
{};

// Automatic crop delivers the sheet (with the crop's margins of 17 pixels
// before and 15 after it), and the page record tells the cut size.
TEST_P(A3Crop, DeliveredPageIsTheSheet)
{
    SheetSpec spec = Sheet(GetParam().angle);
    spec.lid = GetParam().lid;
    spec.paper = GetParam().paper;
    const Bed bed = BedOf(docimage_test::MakeScannedSheet(spec));
    const double k = GetParam().dpi / 200.0;
    tagScanParameter p = Param(GetParam().mode, GetParam().dpi, unsigned(1400 * k),
                               unsigned(1800 * k), GetParam().raw);
    p.AutoSize = 1;
    p.AutoDeskew = GetParam().deskew ? 1 : 0;
    const std::vector<Page> pages = Scan(bed, p);
    ASSERT_EQ(pages.size(), 1u);
    const Page& pg = pages[0];
    EXPECT_EQ(m_server->device().Settings().resolutionIndex, GetParam().dpi == 150 ? 3 : 2);
    // The sheet's extent: its bounding box as it lies, or its own size once
    // deskew has levelled it.
    int sheetW = spec.sheetWidth, sheetH = spec.sheetHeight;
    if (!GetParam().deskew) {
        const cv::Rect box = cv::boundingRect(docimage_test::SheetCorners(spec));
        sheetW = box.width;
        sheetH = box.height;
    }
    // The crop's margins are pixels of the delivered page.
    EXPECT_NEAR(int(pg.info.w), sheetW * k + 32, 6);
    EXPECT_NEAR(int(pg.info.h), sheetH * k + 32, 6);
    EXPECT_EQ(pg.info.w % 4, 0u);
    const cv::Mat out = MatOf(pg);
    ASSERT_FALSE(out.empty());
    // The sheet fills the middle of the page: its paper, not the lid.
    const cv::Scalar mid =
        cv::mean(out(cv::Rect(out.cols / 4, out.rows / 4, out.cols / 2, out.rows / 2)));
    EXPECT_GT(mid[0], GetParam().paper - 48);
    if (GetParam().deskew) {
        EXPECT_NEAR(RuleTilt(out, out.cols / 2 - 150, out.cols / 2 + 150), 0.0, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, A3Crop,
    ::testing::Values(
        CropCase{"GrayRawLevel", LLD_COLOR_GRAY, true, 0, false, 170, 248},
        CropCase{"ColourJpegLevel", LLD_COLOR_RGB, false, 0, false, 170, 248},
        CropCase{"GrayRawTurnedWithoutDeskew", LLD_COLOR_GRAY, true, 4, false, 170, 248},
        CropCase{"BlackAndWhiteRawBlackLid", LLD_COLOR_BW, true, 0, false, 40, 248},
        // Deskew fills the corners it turns in with white, so
        // the two together need a light lid (a gray sheet).
        CropCase{"ColourRawTurnedAndDeskewedWhiteLid", LLD_COLOR_RGB, true, -5, true, 255, 225},
        // 150 dpi is scanned at 300 and scaled before the crop.
        CropCase{"GrayJpegAt150Scaled", LLD_COLOR_GRAY, false, 3, false, 170, 248, 150}),
    [](const auto& info) { return std::string(info.param.name); });

// A colour bed: white paper, a pure red, green and blue patch and a gray one.
Bed PatchBed()
{
    Bed b;
    b.rgb = cv::Mat(400, 600, CV_8UC3, cv::Scalar(255, 255, 255));
    b.rgb(cv::Rect(50, 50, 100, 100)).setTo(cv::Scalar(255, 0, 0));
    b.rgb(cv::Rect(200, 50, 100, 100)).setTo(cv::Scalar(0, 255, 0));
    b.rgb(cv::Rect(350, 50, 100, 100)).setTo(cv::Scalar(0, 0, 255));
    b.rgb(cv::Rect(50, 250, 100, 100)).setTo(cv::Scalar(128, 128, 128));
    cv::cvtColor(b.rgb, b.gray, cv::COLOR_RGB2GRAY);
    return b;
}

cv::Vec3b PatchAt(const Page& pg, int x, int y)
{
    const unsigned char* px =
        pg.data.data() + std::size_t(y) * pg.info.lineBytes + std::size_t(x) * 3;
    return cv::Vec3b(px[0], px[1], px[2]);
}

// Colour correction runs on the page: the vivid table pulls a pure primary
// to its node, the neutral one leaves the page as scanned.
TEST_F(A3DocSteps, ColourCorrectionChangesThePrimaries)
{
    const Bed bed = PatchBed();
    tagScanParameter p = Param(LLD_COLOR_RGB, 200, 600, 400, true);
    const std::vector<Page> plain = Scan(bed, p);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_FALSE(MatOf(plain[0]).empty());
    EXPECT_EQ(PatchAt(plain[0], 100, 100), cv::Vec3b(255, 0, 0));

    p.ColorCorrection = 1; // the first table: (255, 0, 0) becomes (236, 19, 19)
    const std::vector<Page> vivid = Scan(bed, p);
    ASSERT_EQ(vivid.size(), 1u);
    ASSERT_FALSE(MatOf(vivid[0]).empty());
    EXPECT_EQ(vivid[0].info.w, 600u);
    EXPECT_EQ(vivid[0].info.h, 400u);
    const cv::Vec3b red = PatchAt(vivid[0], 100, 100);
    EXPECT_NEAR(red[0], 236, 2);
    EXPECT_NEAR(red[1], 19, 2);
    EXPECT_NEAR(red[2], 19, 2);

    p.ColorCorrection = 2; // the neutral table
    const std::vector<Page> neutral = Scan(bed, p);
    ASSERT_EQ(neutral.size(), 1u);
    ASSERT_EQ(neutral[0].data.size(), plain[0].data.size());
    double diff = 0;
    for (std::size_t i = 0; i < plain[0].data.size(); ++i)
        diff = std::max(diff, std::abs(double(neutral[0].data[i]) - plain[0].data[i]));
    EXPECT_LE(diff, 2.0);
}

// Hole filling has no effect on the page; the job still ends well and the
// page is the one scanned without it, whole and with a matching record.
TEST_F(A3DocSteps, FillHoleKeepsThePageAndItsRecord)
{
    const Bed bed = BedOf(docimage_test::MakeScannedSheet(Sheet(0)));
    tagScanParameter p = Param(LLD_COLOR_GRAY, 200, 1400, 1800, true);
    const std::vector<Page> plain = Scan(bed, p);
    p.FillHole = 1;
    const std::vector<Page> filled = Scan(bed, p);
    ASSERT_EQ(plain.size(), 1u);
    ASSERT_EQ(filled.size(), 1u);
    ASSERT_FALSE(MatOf(filled[0]).empty());
    EXPECT_EQ(filled[0].info.w, 1400u);
    EXPECT_EQ(filled[0].info.h, 1800u);
    EXPECT_TRUE(filled[0].data == plain[0].data);
}

// An ID card on the glass: a light card with print and its labels, turned.
cv::Mat CardBed(int dpi, double angle, int bedW, int bedH, int cx, int cy)
{
    const int cardW = int(std::lround(85.6 / 25.4 * dpi)),
              cardH = int(std::lround(54.0 / 25.4 * dpi));
    const int k = dpi / 150;
    cv::Mat card(cardH, cardW, CV_8UC1, cv::Scalar(215));
    for (int y = 30 * k; y < 120 * k; y += 22 * k)
        docimage_test::DrawTextLine(card, cv::Rect(30 * k, y, 300 * k, 9 * k), dpi, unsigned(y));
    const cv::Mat labels = IDCardLabelTemplate(static_cast<unsigned>(dpi));
    cv::Mat area =
        card(cv::Rect(60 * k, card.rows - 30 * k - labels.rows, labels.cols, labels.rows));
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x)
            area.at<unsigned char>(y, x) =
                static_cast<unsigned char>(std::min<int>(215, labels.at<unsigned char>(y, x)));
    cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f(card.cols / 2.0f, card.rows / 2.0f), angle, 1.0);
    m.at<double>(0, 2) += cx - card.cols / 2.0;
    m.at<double>(1, 2) += cy - card.rows / 2.0;
    cv::Mat bed;
    cv::warpAffine(card, bed, m, cv::Size(bedW, bedH), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(252));
    return bed;
}

struct CardCase
{
    const char* name;
    int mode;
    bool raw;
    double angle;
};
class A3IdCard : public A3DocSteps, public ::testing::WithParamInterface<CardCase>
{};

// ID-card mode finds the card, levels it and delivers it alone (2 mm
// margins), upright, with a record that matches the data.
TEST_P(A3IdCard, CardIsDeliveredLevelAndAlone)
{
    const int dpi = 300;
    const Bed bed = BedOf(CardBed(dpi, GetParam().angle, 1600, 1400, 900, 700));
    tagScanParameter p = Param(GetParam().mode, dpi, 1600, 1400, GetParam().raw);
    p.AutoSize = 2;
    const std::vector<Page> pages = Scan(bed, p);
    ASSERT_EQ(pages.size(), 1u);
    const Page& pg = pages[0];
    EXPECT_EQ(pg.info.bpp, BitsFor(GetParam().mode));
    const int d2 = int(dpi * 2 / 25.4);
    EXPECT_NEAR(int(pg.info.w), int(std::lround(85.6 / 25.4 * dpi)) + 2 * d2, 16);
    EXPECT_NEAR(int(pg.info.h), int(std::lround(54.0 / 25.4 * dpi)) + 2 * d2, 16);
    EXPECT_EQ(pg.info.w % 4, 0u);
    const cv::Mat gray = MatOf(pg);
    ASSERT_FALSE(gray.empty());
    cv::Mat score;
    cv::matchTemplate(gray, IDCardLabelTemplate(dpi), score, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    EXPECT_GT(best, 0.7);
    EXPECT_GT(at.y, gray.rows / 2) << "the labels sit near the bottom: upright";
}

INSTANTIATE_TEST_SUITE_P(
    Cards, A3IdCard,
    ::testing::Values(CardCase{"GrayTenDegrees", LLD_COLOR_GRAY, true, 10},
                      CardCase{"ColourJpegUpsideDown", LLD_COLOR_RGB, false, 187},
                      // Scanned in colour, delivered in 1 bit.
                      CardCase{"BlackAndWhiteRawLevel", LLD_COLOR_BW, true, 0},
                      CardCase{"BlackAndWhiteJpegTenDegrees", LLD_COLOR_BW, false, 10}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
