/*
 * Draws synthetic flatbed pages holding a card back, a plain sheet or nothing, runs the card
 * search on them and checks return code, output size and orientation. CardBack makes the card,
 * PageWithCard turns it and places it on a white page, and RecordFor describes that page for
 * IDCardscanDeskew. The output buffer has to be sized with IDCardBufferBytes beforehand. The last
 * two tests go through CImageEffect::IDCardScan instead, where the result replaces the page and
 * its ImageInfo.
 */
#include "mac_Scanner/imageeffect/docimage/idcard.h"

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"
#include "mac_Scanner/imageeffect/docimage/docimage_testutil.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

using namespace docimage_test;

namespace {

constexpr int kDpi = 150;
constexpr int kCardW = 505, kCardH = 319; // 85.6 x 54 mm at 150 dpi

IMG_INFO_IDCARDSCAN RecordFor(const cv::Mat& page, std::uint32_t dpi)
{
    return RecordOf<IMG_INFO_IDCARDSCAN>(page, dpi);
}

// The back of a card: light gray, a few lines of print at the top and the two
// field labels near the bottom.
cv::Mat CardBack(int dpi = kDpi)
{
    // Integer division, so dpi has to be a whole multiple of 150: 200 would give 1 and a card of
    // 150 dpi size.
    const int k = dpi / kDpi; // 1 at 150 dpi, 2 at 300
    cv::Mat card(kCardH * k, kCardW * k, CV_8UC1, cv::Scalar(215));
    for (int y = 30 * k; y < 120 * k; y += 22 * k)
        DrawTextLine(card, cv::Rect(30 * k, y, 300 * k, 9 * k), dpi, unsigned(y));
    const cv::Mat labels = IDCardLabelTemplate(dpi);
    cv::Mat area =
        card(cv::Rect(60 * k, card.rows - 30 * k - labels.rows, labels.cols, labels.rows));
    // Printed on the card's gray: white of the picture becomes the card.
    for (int y = 0; y < labels.rows; ++y)
        for (int x = 0; x < labels.cols; ++x)
            area.at<unsigned char>(y, x) = std::min<int>(215, labels.at<unsigned char>(y, x));
    return card;
}

// A4 at 150 dpi, white lid, the card turned by angle (counter-clockwise) with
// its centre at (cx, cy).
cv::Mat PageWithCard(double angle, int cx = 620, int cy = 800, int dpi = kDpi)
{
    const int k = dpi / kDpi;
    const cv::Mat card = CardBack(dpi);
    cv::Mat m =
        cv::getRotationMatrix2D(cv::Point2f(card.cols / 2.0f, card.rows / 2.0f), angle, 1.0);
    // The matrix turns the card about its own centre; the shift added here carries that centre to
    // (cx, cy), given in 150 dpi pixels and scaled by k.
    m.at<double>(0, 2) += cx * k - card.cols / 2.0;
    m.at<double>(1, 2) += cy * k - card.rows / 2.0;
    cv::Mat page;
    cv::warpAffine(card, page, m, cv::Size(1240 * k, 1754 * k), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(252));
    return page;
}

struct CardCase
{
    const char* name;
    double angle;
    int channels;
};

class CardPlacements : public ::testing::TestWithParam<CardCase>
{};

TEST_P(CardPlacements, FoundLevelledCroppedAndUpright)
{
    cv::Mat page = PageWithCard(GetParam().angle);
    if (GetParam().channels == 3)
        page = ToRgb(page);
    IMG_INFO_IDCARDSCAN rec = RecordFor(page, kDpi);
    std::vector<unsigned char> out(IDCardBufferBytes(kDpi, page.channels()), 0);
    ASSERT_EQ(IDCardscanDeskew(page.data, out.data(), &rec), 0);
    EXPECT_EQ(rec.IDCard, 1);
    // Level: a tilted card would need a larger box. 2 mm margins on each side.
    const int d2 = int(kDpi * 2 / 25.4);
    // At 150 dpi d2 is int(11.8) = 11, so about 527 x 341 is expected. A card left tilted by 10
    // degrees would need a box some 553 + 22 = 575 pixels wide, outside the tolerance.
    EXPECT_NEAR(rec.outputImgWidth, kCardW + 2 * d2, 10);
    EXPECT_NEAR(rec.outputImgHeight, kCardH + 2 * d2, 10);
    EXPECT_EQ(rec.outputImgWidth % 4, 0);

    cv::Mat card(rec.outputImgHeight, rec.outputImgWidth, page.type(), out.data());
    cv::Mat gray;
    if (page.channels() == 3)
        cv::cvtColor(card, gray, cv::COLOR_RGB2GRAY);
    else
        gray = card;
    cv::Mat score;
    cv::matchTemplate(gray, IDCardLabelTemplate(kDpi), score, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
    EXPECT_GT(best, 0.75);
    EXPECT_GT(at.y, gray.rows / 2) << "the labels sit near the bottom: upright";
}

// 187 is upside down plus 7 degrees, and 83 leaves the card nearly standing, so it also has to be
// turned to landscape.
INSTANTIATE_TEST_SUITE_P(Cards, CardPlacements,
                         ::testing::Values(CardCase{"TenDegrees", 10, 1},
                                           CardCase{"MinusTwelveDegrees", -12, 1},
                                           CardCase{"Level", 0, 1},
                                           CardCase{"UpsideDownTilted", 187, 1},
                                           CardCase{"StandingColour", 83, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IdCard, TenDegreesOnA4At300Dpi)
{
    // The centre is in 150 dpi pixels: (620, 877) becomes (1240, 1754), the middle of the 2480 x
    // 3508 page.
    cv::Mat page = PageWithCard(10, 620, 877, 300);
    IMG_INFO_IDCARDSCAN rec = RecordFor(page, 300);
    std::vector<unsigned char> out(IDCardBufferBytes(300, 1));
    ASSERT_EQ(IDCardscanDeskew(page.data, out.data(), &rec), 0);
    EXPECT_EQ(rec.IDCard, 1);
    const int d2 = int(300 * 2 / 25.4);
    EXPECT_NEAR(rec.outputImgWidth, 1010 + 2 * d2, 16); // 85.6 mm plus 2 mm each side
    EXPECT_NEAR(rec.outputImgHeight, 638 + 2 * d2, 16);
}

TEST(IdCard, SheetOfPaperGivesTheCornerArea)
{
    cv::Mat page(1754, 1240, CV_8UC1, cv::Scalar(252));
    page(cv::Rect(100, 100, 874, 1240)).setTo(225); // A5 sheet
    page.at<unsigned char>(0, 0) = 17;
    IMG_INFO_IDCARDSCAN rec = RecordFor(page, kDpi);
    std::vector<unsigned char> out(IDCardBufferBytes(kDpi, 1));
    ASSERT_EQ(IDCardscanDeskew(page.data, out.data(), &rec), 0);
    EXPECT_EQ(rec.IDCard, 0);
    // 85.6 mm are 505 pixels, raised to 508 for a width divisible by 4; 54 mm are 318.9, cut to
    // 318.
    EXPECT_EQ(rec.outputImgWidth, 508);
    EXPECT_EQ(rec.outputImgHeight, 318);
    EXPECT_EQ(out[0], 17);
}

TEST(IdCard, RefusalsAndEmptyBeds)
{
    cv::Mat page(400, 300, CV_8UC1, cv::Scalar(252));
    std::vector<unsigned char> out(IDCardBufferBytes(600, 3));
    IMG_INFO_IDCARDSCAN rec = RecordFor(page, 400);
    EXPECT_EQ(IDCardscanDeskew(page.data, out.data(), &rec), DOCIMG_BAD_RES);
    rec = RecordFor(page, kDpi);
    EXPECT_EQ(IDCardscanDeskew(page.data, out.data(), &rec), DOCIMG_NOT_FOUND);
    rec.inputDataChannels = 0;
    EXPECT_EQ(IDCardscanDeskew(page.data, out.data(), &rec), DOCIMG_BAD_CHANNELS);
    rec = RecordFor(page, kDpi);
    EXPECT_EQ(IDCardscanDeskew(nullptr, out.data(), &rec), DOCIMG_NULL);
}

TEST(IdCard, TemplateSizes)
{
    EXPECT_EQ(IDCardLabelTemplate(75).size(), cv::Size(36, 33));
    EXPECT_EQ(IDCardLabelTemplate(150).size(), cv::Size(75, 70));
    EXPECT_EQ(IDCardLabelTemplate(200).size(), cv::Size(75, 70));
    EXPECT_EQ(IDCardLabelTemplate(300).size(), cv::Size(143, 133));
    EXPECT_EQ(IDCardLabelTemplate(600).size(), cv::Size(286, 266));
    EXPECT_TRUE(IDCardLabelTemplate(400).empty());
}

TEST(IdCard, LegacyRectangleAngles)
{
    // A card tilted clockwise by 10 degrees as shown reads as -80 with the
    // short side first; one tilted counter-clockwise reads as -10.
    auto rect = [](double angle) {
        cv::RotatedRect r(cv::Point2f(200, 200), cv::Size2f(150, 60), float(angle));
        cv::Point2f p[4];
        r.points(p);
        std::vector<cv::Point> v;
        // Scaled by 4 before rounding to whole pixels, so that the rounding disturbs the angle
        // less than the 0.5 degree tolerance.
        for (const auto& q : p)
            v.emplace_back(cvRound(q.x * 4), cvRound(q.y * 4));
        return MinAreaRectLegacy(v);
    };
    const cv::RotatedRect cw = rect(10), ccw = rect(-10), level = rect(0);
    EXPECT_NEAR(cw.angle, -80, 0.5);
    EXPECT_LT(cw.size.width, cw.size.height);
    EXPECT_NEAR(ccw.angle, -10, 0.5);
    EXPECT_GT(ccw.size.width, ccw.size.height);
    // For a level rectangle just the promised range is checked: -90 is allowed, 0 is not.
    EXPECT_GE(level.angle, -90);
    EXPECT_LT(level.angle, 0);
}

TEST(IdCardScan, ReplacesThePageAndSwitchesToIdMode)
{
    cv::Mat page = PageWithCard(8);
    ImageInfo info = BlockOf(page, kDpi);
    CImageEffect fx;
    unsigned long len = 0;
    ASSERT_EQ(fx.IDCardScan(info, page.data, &len), 0);
    EXPECT_EQ(fx.m_bIDscan, 1);
    EXPECT_NEAR(int(info.ImageWidth), kCardW + 22, 12);
    EXPECT_EQ(info.ImageWidth % 4, 0u);
    EXPECT_EQ(info.ImageLineBytes, info.ImageWidth);
    EXPECT_EQ(len, std::size_t(info.ImageLineBytes) * info.ImageHeight);
}

TEST(IdCardScan, BlankBedAndTinyPagesFailWithoutChange)
{
    CImageEffect fx;
    unsigned long len = 0;
    cv::Mat blank(600, 500, CV_8UC1, cv::Scalar(252));
    ImageInfo info = BlockOf(blank, kDpi);
    EXPECT_EQ(fx.IDCardScan(info, blank.data, &len), ERROR_DocumentAlgorithm);
    EXPECT_EQ(fx.m_bIDscan, 0);
    // A page smaller than the card area must not receive a card image.
    cv::Mat tiny(90, 90, CV_8UC1, cv::Scalar(100));
    // 90 x 90 bytes cannot hold the 508 x 318 corner area, so the call has to fail and leave block
    // and pixels as they were.
    info = BlockOf(tiny, kDpi);
    EXPECT_EQ(fx.IDCardScan(info, tiny.data, &len), ERROR_DocumentAlgorithm);
    EXPECT_EQ(info.ImageWidth, 90u);
    EXPECT_EQ(cv::countNonZero(tiny != 100), 0);
}

} // namespace
