/*
 * Drawn pages with noise, dust, text or colour are put through CImageEffect, which fills in the
 * detection settings, and the verdict is compared with what a reader would say. The helpers Blank
 * and Colour wrap a matrix in an image block, expect the call to succeed and return the flag.
 * Failure paths call the classifier or the step directly, because there the return code and the
 * fate of the flag both matter. The last test checks the cell counter by itself.
 */
#include "mac_Scanner/imageeffect/docimage/blankdetect.h"

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"
#include "mac_Scanner/imageeffect/docimage/docimage_testutil.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

using namespace docimage_test;

namespace {

// A4 at 150 dpi.
constexpr int kW = 1240, kH = 1754, kDpi = 150;

unsigned Blank(cv::Mat& page, std::uint32_t dpi = kDpi)
{
    ImageInfo info = BlockOf(page, dpi);
    CImageEffect fx;
    // Starts at neither 0 nor 1, so a call that succeeds without writing the flag is noticed.
    unsigned isBlank = 7;
    EXPECT_EQ(fx.DetectBlankPage(info, page.data, &isBlank), 0);
    return isBlank;
}

TEST(BlankPage, WhitePageWithScannerNoiseAndDustIsBlank)
{
    cv::Mat page = NoisyWhite(kW, kH, 1, 3.0, 1);
    // The dust boxes are 4 and 6 square pixels against a minimum of 17 at 150 dpi. The shadow
    // covers 10 rows of a frame of about 18.
    page(cv::Rect(300, 400, 2, 2)).setTo(40); // dust
    page(cv::Rect(900, 1200, 3, 2)).setTo(60);
    page.rowRange(0, 10).setTo(30); // edge shadow inside the 3 mm frame
    EXPECT_EQ(Blank(page), 1u);
    cv::Mat rgb = NoisyWhite(kW, kH, 3, 3.0, 2);
    EXPECT_EQ(Blank(rgb), 1u);
}

TEST(BlankPage, DustUnder100SquarePixelsAt300DpiIsBlank)
{
    cv::Mat page = NoisyWhite(1275, 1650, 1, 2.0, 11); // half letter at 300 dpi
    page(cv::Rect(400, 500, 8, 8)).setTo(30);          // 64 square pixels
    page(cv::Rect(900, 1100, 3, 12)).setTo(50);
    EXPECT_EQ(Blank(page, 300), 1u);
    // Added to the page that was just found blank, so the noise and dust are the same and this
    // mark alone turns the verdict.
    page(cv::Rect(600, 800, 14, 14)).setTo(30); // 196: a mark
    EXPECT_EQ(Blank(page, 300), 0u);
}

TEST(BlankPage, OneShortTextLineIsNotBlank)
{
    cv::Mat page = NoisyWhite(kW, kH, 1, 3.0, 3);
    DrawTextLine(page, cv::Rect(140, 300, 260, 10), kDpi, 5);
    EXPECT_EQ(Blank(page), 0u);
}

TEST(BlankPage, PageNumberAloneIsNotBlank)
{
    cv::Mat page = NoisyWhite(kW, kH, 3, 3.0, 4);
    // Ends at row 1644, well above the bottom frame that begins near row 1736. The area of 16 x 10
    // is far over the 17 needed at 150 dpi.
    DrawTextLine(page, cv::Rect(kW / 2 - 10, kH - 120, 16, 10), kDpi, 9);
    EXPECT_EQ(Blank(page), 0u);
}

TEST(BlankPage, FaintPencilNoteIsNotBlank)
{
    cv::Mat page = NoisyWhite(kW, kH, 1, 3.0, 5);
    // The stroke is thin and light, so it hardly moves the deviation and the mark test has to find
    // it. Its box is about 120 x 11 pixels.
    cv::line(page, cv::Point(400, 800), cv::Point(520, 790), cv::Scalar(190), 2);
    EXPECT_EQ(Blank(page), 0u);
}

TEST(BlankPage, BusyBackgroundIsNotBlank)
{
    cv::Mat page = NoisyWhite(kW, kH, 1, 22.0, 6); // noise level above 15
    EXPECT_EQ(Blank(page), 0u);
}

TEST(BlankPage, HighResolutionIsNotTested)
{
    cv::Mat page = NoisyWhite(64, 64, 1, 1.0, 7);
    // The page is almost plain white, yet the step succeeds with 0, so a result of 0 at this
    // resolution does not say that something was printed.
    EXPECT_EQ(Blank(page, 1200), 0u);
}

TEST(BlankPage, RefusesBadRecordsAndSaysNotBlank)
{
    cv::Mat page = NoisyWhite(64, 64, 1, 1.0, 8);
    IMG_INFO_BLANKPAGE rec;
    rec.inputDataHeight = 64;
    rec.inputDataWidth = 64;
    rec.inputDataChannels = 2;
    rec.InputDataLineByte = 64;
    rec.inputDataByteSize = 64 * 64;
    rec.inputDataResloution = 150;
    rec.thre = 220;
    int isBlank = 5;
    EXPECT_EQ(blankPageDetect(page.data, &rec, &isBlank), DOCIMG_BAD_CHANNELS);
    rec.inputDataChannels = 1;
    rec.inputDataByteSize = 100;
    EXPECT_EQ(blankPageDetect(page.data, &rec, &isBlank), DOCIMG_BAD_SIZE);
    EXPECT_EQ(blankPageDetect(nullptr, &rec, &isBlank), DOCIMG_NULL);
    // Three refusals leave the 5 in place. The step below differs: it sets its flag to 0 even when
    // it fails.
    EXPECT_EQ(isBlank, 5);

    ImageInfo info = BlockOf(page, 150);
    info.ImageLineBytes = 80; // padded lines the test cannot read
    CImageEffect fx;
    unsigned flag = 9;
    // Sized for the 80-byte lines that the block declares, so the buffer matches the block and the
    // padding is the reason for the error.
    std::vector<unsigned char> padded(80 * 64, 255);
    EXPECT_EQ(fx.DetectBlankPage(info, padded.data(), &flag), ERROR_DocumentAlgorithm);
    EXPECT_EQ(flag, 0u);
}

// ---- colour ----

int Colour(cv::Mat& page)
{
    ImageInfo info = BlockOf(page, kDpi);
    CImageEffect fx;
    int isColor = 7;
    EXPECT_EQ(fx.DetectColor(info, page.data, &isColor), 0);
    return isColor;
}

cv::Mat TextPage(const cv::Scalar& paper, unsigned seed)
{
    // Half of A4 each way, 620 x 877 pixels. Text starts at row 200, which leaves the top free for
    // a logo, and the row is added to the seed so that the lines differ.
    cv::Mat page(kH / 2, kW / 2, CV_8UC3, paper);
    for (int y = 200; y < page.rows - 60; y += 25)
        DrawTextLine(page, cv::Rect(50, y, page.cols - 100, 10), kDpi, seed + y);
    return page;
}

TEST(ColourTest, FaintTintIsNotColour)
{
    // The channels are only 10 apart, too little to count as colour although the tint covers the
    // whole page.
    cv::Mat page = TextPage(cv::Scalar(246, 241, 236), 1); // warm recycled paper
    EXPECT_EQ(Colour(page), 0);
}

TEST(ColourTest, ColourLogoIsColour)
{
    cv::Mat page = TextPage(cv::Scalar(252, 252, 252), 2);
    // The disc touches fewer than 82 of the 2052 cells of 16 pixels, which is under 4 % of the
    // page. That ratio reaches the limit only because white cells are left out of the total.
    cv::circle(page, cv::Point(120, 95), 60, cv::Scalar(200, 30, 40),
               cv::FILLED); // 2 cm letterhead logo
    EXPECT_EQ(Colour(page), 1);
}

TEST(ColourTest, AllWhiteIsNotColour)
{
    // Each whole cell is white at both sizes, which is the case where the ratios would otherwise
    // divide by zero.
    cv::Mat page(200, 300, CV_8UC3, cv::Scalar::all(255));
    EXPECT_EQ(Colour(page), 0);
}

TEST(ColourTest, GrayBlockCountsAsColourWithFailure)
{
    cv::Mat page(64, 64, CV_8UC1, cv::Scalar(200));
    ImageInfo info = BlockOf(page, kDpi);
    CImageEffect fx;
    int isColor = 0;
    EXPECT_EQ(fx.DetectColor(info, page.data, &isColor), ERROR_DocumentAlgorithm);
    EXPECT_EQ(isColor, 1);
    info.iResolution = 1200;
    // Reset so that the 1 checked below has to come from this call. The gray page gets the answer
    // colour both with the error at 150 dpi and with success at 1200.
    isColor = 0;
    EXPECT_EQ(fx.DetectColor(info, page.data, &isColor), 0);
    EXPECT_EQ(isColor, 1);
}

TEST(ColourTest, CellCountsFollowTheirMeans)
{
    // 3 x 2 cells of 16: one coloured, one white, four gray; a partial column
    // and row of pixels at the right and bottom are ignored.
    cv::Mat m(40, 50, CV_8UC3, cv::Scalar(128, 128, 128));
    m(cv::Rect(0, 0, 16, 16)).setTo(cv::Scalar(255, 255, 255));
    // The means are 30 apart, over the spread of 20, and below the white level of 250.
    m(cv::Rect(16, 16, 16, 16)).setTo(cv::Scalar(200, 170, 170));
    m(cv::Rect(48, 0, 2, 40)).setTo(cv::Scalar(255, 0, 0));
    int white = -1, colour = -1;
    EXPECT_EQ(WhiteAndColorCount(m, 16, white, colour, 20, 250), 0);
    EXPECT_EQ(white, 1);
    EXPECT_EQ(colour, 1);
}

} // namespace
