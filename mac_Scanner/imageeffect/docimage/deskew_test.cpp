#include "mac_Scanner/imageeffect/docimage/deskew.h"

#include "mac_Scanner/imageeffect/docimage/autocrop.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"
#include "mac_Scanner/imageeffect/docimage/docimage_testutil.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

using namespace docimage_test;

namespace {

// A letter-like sheet at 100 dpi, centred on a darker lid with room around it.
SheetSpec Letter(double angle, unsigned seed = 3)
{
    SheetSpec s;
    s.dpi = 100;
    s.sheetWidth = 744;
    s.sheetHeight = 1052;
    s.canvasWidth = 1000;
    s.canvasHeight = 1300;
    s.centreX = 500;
    s.centreY = 650;
    s.angle = angle;
    s.lid = 170;
    s.paper = 248;
    s.noise = 2;
    s.seed = seed;
    return s;
}

// Tilt of the ruled line at the top of the text block, measured in two
// columns near the page's middle.
double RuleTilt(const cv::Mat& gray)
{
    return docimage_test::RuleTilt(gray, gray.cols * 2 / 5, gray.cols * 3 / 5);
}

// Bounding box of the print (pixels below 100).
cv::Rect InkBox(const cv::Mat& gray)
{
    cv::Mat ink;
    cv::threshold(gray, ink, 100, 255, cv::THRESH_BINARY_INV);
    std::vector<cv::Point> points;
    cv::findNonZero(ink, points);
    return cv::boundingRect(points);
}

// The print of a level sheet spans its text block: the sheet less 3/4 inch
// margins across, and most of its height (ruled line to page number).
void ExpectWholeTextBlock(const cv::Mat& out, const SheetSpec& spec)
{
    const cv::Rect box = InkBox(out);
    const int margin = spec.dpi * 3 / 4;
    EXPECT_GT(box.x, 2);
    EXPECT_GT(box.y, 2);
    EXPECT_LT(box.br().x, out.cols - 2);
    EXPECT_LT(box.br().y, out.rows - 2);
    EXPECT_NEAR(box.width, spec.sheetWidth - 2 * margin, 0.05 * spec.sheetWidth)
        << "no content cut";
    EXPECT_GT(box.height, 0.9 * (spec.sheetHeight - 2 * margin)) << "no content cut";
}

struct AngleCase
{
    const char* name;
    double angle;
};

class DeskewAngles : public ::testing::TestWithParam<AngleCase>
{};

TEST_P(DeskewAngles, RecoveredWithinOneDegreeUprightAndWhole)
{
    const SheetSpec spec = Letter(GetParam().angle, 11);
    cv::Mat page = MakeScannedSheet(spec);
    ASSERT_NEAR(RuleTilt(page), spec.angle, 0.6) << "the test page itself";
    IMG_INFO rec = RecordOf(page, 100);
    double measured = 0;
    ASSERT_EQ(measureSkew(page.data, &rec, &measured), 0);
    // Measured as the tilt to undo: a sheet turned counter-clockwise measures
    // negative.
    EXPECT_NEAR(measured, -spec.angle, 1.0);

    cv::Mat out(page.size(), CV_8UC1, cv::Scalar(7));
    int angle = 99;
    ASSERT_EQ(scanDeskew(page.data, &rec, out.data, &angle), 0);
    EXPECT_EQ(angle, int(measured + 0.5));
    EXPECT_NEAR(RuleTilt(out), 0.0, 1.0) << "upright after the turn";
    ExpectWholeTextBlock(out, spec);
}

INSTANTIATE_TEST_SUITE_P(Pages, DeskewAngles,
                         ::testing::Values(AngleCase{"Minus10", -10}, AngleCase{"Minus7", -7},
                                           AngleCase{"Minus4", -4}, AngleCase{"Minus2", -2},
                                           AngleCase{"Minus1", -1}, AngleCase{"Level", 0},
                                           AngleCase{"Plus1", 1}, AngleCase{"Plus3", 3},
                                           AngleCase{"Plus5", 5}, AngleCase{"Plus8", 8},
                                           AngleCase{"Plus10", 10}, AngleCase{"Minus5Point5", -5.5},
                                           AngleCase{"Plus2Point4", 2.4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Deskew, ColourPageInPlaceTurnsBackToLevel)
{
    const SheetSpec spec = Letter(6, 4);
    const cv::Mat gray = MakeScannedSheet(spec);
    cv::Mat rgb = ToRgb(gray);
    IMG_INFO rec = RecordOf(rgb, 100);
    int angle = 0;
    ASSERT_EQ(scanDeskew(rgb.data, &rec, rgb.data, &angle), 0);
    EXPECT_NEAR(angle, -6, 1);
    cv::Mat back;
    cv::cvtColor(rgb, back, cv::COLOR_RGB2GRAY);
    EXPECT_NEAR(RuleTilt(back), 0.0, 1.0);
}

TEST(Deskew, OneDegreeIsTurnedNotTakenForNoLine)
{
    // A sheet tilted by one degree measures exactly -1.0, the value that
    // otherwise reads as "no line found".
    cv::Mat page = MakeScannedSheet(Letter(1, 5));
    IMG_INFO rec = RecordOf(page, 100);
    double measured = 0;
    ASSERT_EQ(measureSkew(page.data, &rec, &measured), 0);
    cv::Mat out = page.clone();
    int angle = 42;
    ASSERT_EQ(scanDeskew(page.data, &rec, out.data, &angle), 0);
    if (measured == -1.0) {
        EXPECT_EQ(angle, 0);
    }
    EXPECT_GT(cv::norm(out, page, cv::NORM_L1), 0.0) << "the page was turned";
}

TEST(Deskew, BlankPageFindsNoLineAndWritesNothing)
{
    cv::Mat page = NoisyWhite(300, 400, 1, 0.0, 1);
    IMG_INFO rec = RecordOf(page, 100);
    cv::Mat out(page.size(), CV_8UC1, cv::Scalar(7));
    int angle = 42;
    EXPECT_EQ(scanDeskew(page.data, &rec, out.data, &angle), DOCIMG_NOT_FOUND);
    EXPECT_EQ(angle, 42);
    EXPECT_EQ(cv::countNonZero(out != 7), 0);
}

TEST(Deskew, PictureWithoutLinesIsNotTurned)
{
    // Blotchy texture: blurred noise, strong gradients in every direction.
    cv::Mat page(500, 400, CV_8UC1);
    cv::RNG rng(12345);
    rng.fill(page, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(page, page, cv::Size(0, 0), 4.0);
    cv::normalize(page, page, 0, 255, cv::NORM_MINMAX);
    IMG_INFO rec = RecordOf(page, 100);
    cv::Mat out = page.clone();
    int angle = 42;
    const int rc = scanDeskew(page.data, &rec, out.data, &angle);
    if (rc == 0) {
        EXPECT_EQ(angle, 0) << "a picture without lines must not be turned";
    } else {
        EXPECT_TRUE(rc == DOCIMG_NOT_FOUND || rc == DOCIMG_BAD_ANGLE) << rc;
        EXPECT_EQ(angle, 42);
    }
}

TEST(Deskew, RefusesBadRecords)
{
    cv::Mat page = MakeScannedSheet(Letter(3));
    std::vector<unsigned char> out(page.total());
    int angle = 0;
    IMG_INFO rec = RecordOf(page, 100);
    rec.inputDataChannels = 0; // a 1-bit page
    EXPECT_EQ(scanDeskew(page.data, &rec, out.data(), &angle), DOCIMG_BAD_CHANNELS);
    rec = RecordOf(page, 100);
    rec.inputDataByteSize -= 1;
    EXPECT_EQ(scanDeskew(page.data, &rec, out.data(), &angle), DOCIMG_BAD_SIZE);
    rec = RecordOf(page, 100);
    rec.inputDataWidth += 1; // lines shorter than the pixels they claim
    EXPECT_EQ(scanDeskew(page.data, &rec, out.data(), &angle), DOCIMG_BAD_SIZE);
    rec = RecordOf(page, 100);
    EXPECT_EQ(scanDeskew(nullptr, &rec, out.data(), &angle), DOCIMG_NULL);
}

TEST(Deskew, PaddedLinesKeepTheirPadding)
{
    const cv::Mat page = MakeScannedSheet(Letter(-4, 6));
    const int stride = page.cols + 3;
    std::vector<unsigned char> padded(std::size_t(stride) * page.rows, 0xAB);
    for (int y = 0; y < page.rows; ++y)
        std::memcpy(&padded[std::size_t(y) * stride], page.ptr(y), page.cols);
    IMG_INFO rec = RecordOf(page, 100);
    rec.InputDataLineByte = stride;
    rec.inputDataByteSize = stride * page.rows;
    int angle = 0;
    ASSERT_EQ(scanDeskew(padded.data(), &rec, padded.data(), &angle), 0);
    EXPECT_NEAR(angle, 4, 1);
    for (int y = 0; y < page.rows; ++y)
        ASSERT_EQ(padded[std::size_t(y) * stride + page.cols + 2], 0xAB);
}

TEST(Deskew, MySobelFollowsTheWrappedMagnitude)
{
    // Flat areas and the outer border give 0; a vertical step gives the mean of
    // |gx| mod 256 and |gy| mod 256 of the blurred image.
    cv::Mat img(9, 9, CV_8UC1, cv::Scalar(10));
    img.colRange(5, 9).setTo(110);
    cv::Mat blurred;
    cv::GaussianBlur(img, blurred, cv::Size(3, 3), 0, 0);
    cv::Mat edge;
    mySobel(img.clone(), edge);
    for (int y = 0; y < 9; ++y) {
        EXPECT_EQ(edge.at<unsigned char>(y, 0), 0);
        EXPECT_EQ(edge.at<unsigned char>(0, y), 0);
    }
    const auto b = [&](int y, int x) { return int(blurred.at<unsigned char>(y, x)); };
    for (int x = 1; x < 8; ++x) {
        const int gx = std::abs(b(3, x + 1) + 2 * b(4, x + 1) + b(5, x + 1) - b(3, x - 1) -
                                2 * b(4, x - 1) - b(5, x - 1)) &
                       0xff;
        EXPECT_EQ(edge.at<unsigned char>(4, x), gx / 2) << "column " << x;
    }
    EXPECT_EQ(edge.at<unsigned char>(4, 2), 0);
}

// Step methods of CImageEffect over the deskew.
TEST(AutoRotate, TurnsThePageAndKeepsItsSize)
{
    cv::Mat page = MakeScannedSheet(Letter(-5, 8));
    ImageInfo info = BlockOf(page, 100);
    CImageEffect fx;
    unsigned long len = 0;
    const cv::Mat before = page.clone();
    ASSERT_EQ(fx.AutoRotate(info, page.data, &len), 0);
    EXPECT_EQ(len, page.total());
    EXPECT_EQ(info.ImageWidth, unsigned(page.cols));
    EXPECT_NEAR(RuleTilt(page), 0.0, 1.0);
    EXPECT_GT(cv::norm(page, before, cv::NORM_L1), 0.0);
}

TEST(AutoRotate, FailuresLeaveThePage)
{
    CImageEffect fx;
    unsigned long len = 7;
    cv::Mat blank = NoisyWhite(200, 100, 1, 0.0, 2);
    const cv::Mat before = blank.clone();
    ImageInfo info = BlockOf(blank, 100);
    EXPECT_EQ(fx.AutoRotate(info, blank.data, &len), ERROR_DocumentAlgorithm);
    EXPECT_EQ(cv::norm(blank, before, cv::NORM_L1), 0.0);

    std::vector<unsigned char> mono(13 * 40, 0x55);
    ImageInfo bw = MonoBlockOf(100, 40, 300);
    EXPECT_EQ(fx.AutoRotate(bw, mono.data(), &len), ERROR_DocumentAlgorithm);

    info.iResolution = 1200;
    EXPECT_EQ(fx.AutoRotate(info, blank.data, &len), 0);
    EXPECT_EQ(len, 7u);
}

} // namespace

// Deskew, then crop, on a lid of any colour: the corners the turn brings in
// take the lid's colour (white corners on a dark lid look like paper to the
// crop, which then keeps the whole bed). A white lid keeps white corners.
struct LidCase
{
    const char* name;
    int lid;
};

class DeskewThenCrop : public ::testing::TestWithParam<LidCase>
{};

TEST_P(DeskewThenCrop, TheCropStillFindsTheSheet)
{
    SheetSpec s;
    s.dpi = 100;
    s.canvasWidth = 900;
    s.canvasHeight = 1150;
    s.sheetWidth = 583;
    s.sheetHeight = 827;
    s.centreX = 450;
    s.centreY = 575;
    s.angle = 5.0;
    s.lid = GetParam().lid;
    s.paper = 248;
    s.noise = 2.5;
    s.seed = 4;
    const cv::Mat page = MakeScannedSheet(s);
    IMG_INFO rec = RecordOf(page, 100, 240);
    cv::Mat turned(page.size(), CV_8UC1, cv::Scalar(7));
    int angle = 0;
    ASSERT_EQ(scanDeskew(page.data, &rec, turned.data, &angle), 0);
    // The corners the turn brought in.
    const int corner = turned.at<unsigned char>(2, 2);
    if (s.lid == 255)
        EXPECT_EQ(corner, 255);
    else
        EXPECT_NEAR(corner, s.lid, 12);

    IMG_INFO cropRec = RecordOf(turned, 100, 240);
    CROP_IMG_INFO crop;
    crop.cropImgChannels = 1;
    ASSERT_EQ(getScanCropSize(turned.data, &cropRec, &crop), 0);
    // The level sheet widened by the crop's margins (about 32 pixels), not the bed.
    EXPECT_LT(int(crop.cropImgWidth), s.sheetWidth + 60);
    EXPECT_LT(int(crop.cropImgHeight), s.sheetHeight + 60);
    EXPECT_GT(int(crop.cropImgWidth), s.sheetWidth - 20);
}

INSTANTIATE_TEST_SUITE_P(Lids, DeskewThenCrop,
                         ::testing::Values(LidCase{"DarkLid", 60}, LidCase{"GrayLid", 140},
                                           LidCase{"BlackLid", 20}),
                         [](const auto& info) { return std::string(info.param.name); });
