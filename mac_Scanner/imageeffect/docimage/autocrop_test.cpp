/*
 * Synthetic pages with a dark or light sheet at a known place are measured with getScanCropSize,
 * and the resulting record drives getScanCropImage or is compared with what CImageEffect::AutoCrop
 * does to the same page. The page record and crop.cropImgChannels have to be filled before the
 * measuring call, and its output is the input of the copying call. AutoCrop writes its result over
 * the page buffer, so expectations are measured or cloned before it runs. The later tests cover
 * width rounding, the page bounds and pages the step leaves as they are.
 */
#include "mac_Scanner/imageeffect/docimage/autocrop.h"

#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"
#include "mac_Scanner/imageeffect/docimage/docimage_testutil.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

using namespace docimage_test;

namespace {

// One page setup for the parameterised test. The name becomes the suffix of the test name, so it
// must be unique and hold only letters and digits. Upright cases leave out the angle and get 0.
struct CropCase
{
    const char* name;
    int lid, paper, channels;
    double angle = 0; // a sheet laid askew: its bounding box is the answer
};

class CropBackgrounds : public ::testing::TestWithParam<CropCase>
{};

// The crop is the sheet widened by the margins of the search: it starts 17
// pixels before the sheet (5 frame - 6 - 16) and ends 15 after it.
TEST_P(CropBackgrounds, FindsTheSheetWithinAFewPixels)
{
    SheetSpec s;
    s.dpi = 100;
    s.canvasWidth = 900;
    s.canvasHeight = 1150;
    s.sheetWidth = 583; // A5 at 100 dpi
    s.sheetHeight = 827;
    // The spec wants the centre, so half the sheet is added to the wanted left and top edges: 130
    // + 291 = 421 and 90 + 413 = 503. An upright sheet then ends near column 713 and row 917, and
    // the margins still fit on the 900 x 1150 canvas, so no edge of the crop is clamped.
    s.centreX = 130 + s.sheetWidth / 2;
    s.centreY = 90 + s.sheetHeight / 2;
    s.lid = GetParam().lid;
    s.paper = GetParam().paper;
    s.noise = 2.5;
    s.seed = 9;
    s.angle = GetParam().angle;
    cv::Mat page = MakeScannedSheet(s);
    if (GetParam().channels == 3)
        page = ToRgb(page);
    // The value 240 lies between lid and paper in each case: 222 against 255 on the white lid, and
    // 170, 90 or 25 against 248 or 245 on the darker ones.
    IMG_INFO rec = RecordOf(page, 100, 240);
    CROP_IMG_INFO crop;
    crop.cropImgChannels = rec.inputDataChannels;
    ASSERT_EQ(getScanCropSize(page.data, &rec, &crop), 0);
    // br() is one past the last column and row, which matches start plus width and start plus
    // height in the checks below.
    const cv::Rect sheet = cv::boundingRect(SheetCorners(s));
    const int left = sheet.x, top = sheet.y, right = sheet.br().x, bottom = sheet.br().y;
    EXPECT_NEAR(int(crop.cropImgStartCols), left - 17, 3);
    EXPECT_NEAR(int(crop.cropImgStartRows), top - 17, 3);
    EXPECT_NEAR(int(crop.cropImgStartCols + crop.cropImgWidth), right + 15, 3);
    EXPECT_NEAR(int(crop.cropImgStartRows + crop.cropImgHeight), bottom + 15, 3);
    EXPECT_EQ(crop.cropImgLineByte, crop.cropImgWidth * rec.inputDataChannels);
    EXPECT_EQ(crop.cropImgByteSize, crop.cropImgLineByte * crop.cropImgHeight);

    // The buffer has exactly the size the first call reported, the least that the second call
    // accepts.
    std::vector<unsigned char> out(crop.cropImgByteSize);
    ASSERT_EQ(getScanCropImage(page.data, &rec, &crop, out.data()), 0);
    // Both matrices are views without a copy: expect keeps the line step of the page, got has
    // packed lines. An L1 norm of zero means that each byte agrees, which would also expose a
    // wrong line step.
    const cv::Mat expect = page(cv::Rect(crop.cropImgStartCols, crop.cropImgStartRows,
                                         crop.cropImgWidth, crop.cropImgHeight));
    const cv::Mat got(crop.cropImgHeight, crop.cropImgWidth, page.type(), out.data());
    EXPECT_EQ(cv::norm(expect, got, cv::NORM_L1), 0.0);
}

// The lids run from brighter than the paper to almost black, so the sheet has to be found whether
// it is the darker or the lighter part of the page.
INSTANTIATE_TEST_SUITE_P(Lids, CropBackgrounds,
                         ::testing::Values(CropCase{"WhiteLidGraySheet", 255, 222, 1},
                                           CropCase{"WhiteLidGraySheetColour", 255, 222, 3},
                                           CropCase{"DarkerLid", 170, 248, 1},
                                           CropCase{"DarkLid", 90, 248, 1},
                                           CropCase{"BlackLidColour", 25, 245, 3},
                                           CropCase{"AskewOnWhiteLid", 255, 222, 1, 4.0},
                                           CropCase{"AskewOnDarkLid", 90, 248, 3, -6.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutoCropSize, DocumentEdgeAt100GivesStartAt83)
{
    // The sheet covers columns 100 to 249 and rows 100 to 299. There is no noise, hence a
    // tolerance of 2 where the scanned sheets above get 3.
    cv::Mat page(400, 300, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(100, 100, 150, 200)).setTo(120);
    IMG_INFO rec = RecordOf(page, 300);
    CROP_IMG_INFO crop;
    crop.cropImgChannels = 1;
    ASSERT_EQ(getScanCropSize(page.data, &rec, &crop), 0);
    // 100 + 5 - 6 - 16, give or take the blur and the traced border.
    EXPECT_NEAR(int(crop.cropImgStartCols), 83, 2);
    EXPECT_NEAR(int(crop.cropImgStartRows), 83, 2);
}

TEST(AutoCropSize, SpecksAndNestedRegionsDoNotWidenTheBox)
{
    // The start tells which region was taken: the speck at 20 would give 20 + 5 - 6 - 16 = 3, the
    // hole at 140 would give 123 and the mark at 150 would give 133. Only the outer sheet gives
    // 83.
    cv::Mat page(400, 300, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(100, 100, 150, 200)).setTo(120);
    page(cv::Rect(140, 140, 40, 40)).setTo(255); // a hole with a mark inside it
    page(cv::Rect(150, 150, 20, 20)).setTo(0);
    page(cv::Rect(20, 20, 4, 4)).setTo(0); // a speck well under 100 square pixels
    IMG_INFO rec = RecordOf(page, 300);
    CROP_IMG_INFO crop;
    crop.cropImgChannels = 1;
    ASSERT_EQ(getScanCropSize(page.data, &rec, &crop), 0);
    // 100 + 5 - 6 - 16, give or take the blur and the traced border.
    EXPECT_NEAR(int(crop.cropImgStartCols), 83, 2);
    EXPECT_NEAR(int(crop.cropImgStartRows), 83, 2);
}

TEST(AutoCropSize, BlankPageIsTheWholePage)
{
    cv::Mat page(120, 90, CV_8UC1, cv::Scalar(255));
    IMG_INFO rec = RecordOf(page, 300);
    CROP_IMG_INFO crop;
    crop.cropImgChannels = 1;
    ASSERT_EQ(getScanCropSize(page.data, &rec, &crop), 0);
    EXPECT_EQ(crop.cropImgStartCols, 0u);
    EXPECT_EQ(crop.cropImgStartRows, 0u);
    EXPECT_EQ(crop.cropImgWidth, 90u);
    EXPECT_EQ(crop.cropImgHeight, 120u);

    // The same page through the step ends in an error instead of a full-page crop. The width stays
    // at 90, which is no multiple of 4, so no rounding was applied either.
    ImageInfo info = BlockOf(page, 300);
    CImageEffect fx;
    unsigned long len = 0;
    EXPECT_EQ(fx.AutoCrop(info, page.data, &len), ERROR_DocumentAlgorithm);
    EXPECT_EQ(info.ImageWidth, 90u);
}

TEST(AutoCropSize, RefusesBadRecords)
{
    cv::Mat page(50, 40, CV_8UC1, cv::Scalar(255));
    CROP_IMG_INFO crop;
    IMG_INFO rec = RecordOf(page, 300);
    rec.inputDataChannels = 0;
    EXPECT_EQ(getScanCropSize(page.data, &rec, &crop), DOCIMG_BAD_CHANNELS);
    // The record is built afresh before each call so that a single field is wrong at a time. Here
    // 7 bytes are declared for a page of 50 x 40 = 2000.
    rec = RecordOf(page, 300);
    rec.inputDataByteSize = 7;
    EXPECT_EQ(getScanCropSize(page.data, &rec, &crop), DOCIMG_BAD_SIZE);
    rec = RecordOf(page, 300);
    EXPECT_EQ(getScanCropSize(nullptr, &rec, &crop), DOCIMG_NULL);
    std::vector<unsigned char> out(10);
    // Row 60 is past the 50 rows of the page. The 5 x 2 pixels do fit the 10 bytes of out, so the
    // position alone is the reason for the refusal.
    crop.cropImgStartRows = 60; // below the page
    crop.cropImgHeight = 5;
    crop.cropImgWidth = 2;
    crop.cropImgByteSize = 10;
    EXPECT_EQ(getScanCropImage(page.data, &rec, &crop, out.data()), DOCIMG_NO_MATRIX);
}

// ---- the step over both functions ----

TEST(AutoCrop, CutsTheBlockDownToTheSheet)
{
    cv::Mat page(400, 300, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(100, 100, 150, 200)).setTo(120);
    ImageInfo info = BlockOf(page, 300);
    CImageEffect fx;
    unsigned long len = 0;
    IMG_INFO rec = RecordOf(page, 300);
    CROP_IMG_INFO crop;
    crop.cropImgChannels = 1;
    // Measured before the step runs, because afterwards the buffer holds the cropped page and the
    // sheet can no longer be found at its old place.
    ASSERT_EQ(getScanCropSize(page.data, &rec, &crop), 0);
    const cv::Mat original = page.clone();
    ASSERT_EQ(fx.AutoCrop(info, page.data, &len), 0);
    // Rounds up to the next multiple of 4, for example 181 to 184; a width that is already a
    // multiple stays.
    const unsigned w4 = (crop.cropImgWidth + 3) / 4 * 4;
    EXPECT_EQ(info.ImageWidth, w4);
    EXPECT_EQ(info.ImageHeight, crop.cropImgHeight);
    EXPECT_EQ(info.ImageLineBytes, w4);
    EXPECT_EQ(len, std::size_t(w4) * crop.cropImgHeight);
    for (unsigned y = 0; y < crop.cropImgHeight; ++y) {
        for (unsigned x = 0; x < w4; ++x) {
            // The comparison with cropImgWidth comes first, so the original is not read for
            // padding columns.
            const int want = x < crop.cropImgWidth
                                 ? original.at<unsigned char>(y + crop.cropImgStartRows,
                                                              x + crop.cropImgStartCols)
                                 : 255; // padding columns are white
            // The result lies packed at the start of the page buffer, so rows are w4 bytes apart
            // and no longer 300.
            ASSERT_EQ(page.data[y * w4 + x], want) << x << "," << y;
        }
    }
}

TEST(AutoCrop, RoundedWidthNeverPassesThePageBuffer)
{
    // A document over the full height from column 21 to the right edge of a
    // 99-pixel page: the crop is 97 wide, which rounds up to 100 - wider than
    // the page. The result must stay inside the page's own buffer.
    std::vector<unsigned char> buf(99 * 60, 255);
    // The matrix only borrows buf, so buf.size(), 99 x 60 = 5940 bytes, is the true limit for the
    // result.
    cv::Mat page(60, 99, CV_8UC1, buf.data());
    page(cv::Rect(21, 0, 78, 60)).setTo(100);
    ImageInfo info = BlockOf(page, 300);
    CImageEffect fx;
    unsigned long len = 0;
    ASSERT_EQ(fx.AutoCrop(info, buf.data(), &len), 0);
    // No multiple of 4 lies between 97 and 99, so these bounds accept only a width that was not
    // rounded to 4.
    EXPECT_LE(info.ImageWidth, 99u);
    EXPECT_GE(info.ImageWidth, 97u);
    EXPECT_LE(len, buf.size());
    EXPECT_EQ(len, std::size_t(info.ImageLineBytes) * info.ImageHeight);
}

TEST(AutoCrop, AlignTo32KeepsWidthWithinThePage)
{
    cv::Mat page(300, 250, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(40, 30, 190, 200)).setTo(100);
    ImageInfo info = BlockOf(page, 300);
    // On a page of 250 x 300 the largest multiples of 32 that fit are 224 and 288. The threshold
    // of 128 set below separates the sheet at 100 from the background at 255.
    info.AlignTo32 = 1;
    info.ThresholdOverride = 128;
    CImageEffect fx;
    unsigned long len = 0;
    ASSERT_EQ(fx.AutoCrop(info, page.data, &len), 0);
    EXPECT_EQ(info.ImageWidth % 32, 0u);
    EXPECT_LE(info.ImageWidth, 250u);
    EXPECT_EQ(info.ImageHeight % 32, 0u);
    EXPECT_LE(info.ImageHeight, 300u);
}

TEST(AutoCrop, MonoAndHighResolutionPagesAreLeftAlone)
{
    // At one bit a pixel, 100 pixels need 13 bytes a line.
    std::vector<unsigned char> mono(13 * 40, 0x0F);
    ImageInfo bw = MonoBlockOf(100, 40, 300);
    CImageEffect fx;
    unsigned long len = 5;
    EXPECT_EQ(fx.AutoCrop(bw, mono.data(), &len), ERROR_DocumentAlgorithm);
    EXPECT_EQ(mono[0], 0x0F);

    cv::Mat page(400, 300, CV_8UC1, cv::Scalar(255));
    page(cv::Rect(100, 100, 150, 200)).setTo(120);
    // At 300 dpi this same page is cropped, as CutsTheBlockDownToTheSheet shows. At 1200 the call
    // reports success without work: the width stays 300 and len keeps the 5 it was given, whereas
    // the mono page gets an error.
    ImageInfo info = BlockOf(page, 1200);
    EXPECT_EQ(fx.AutoCrop(info, page.data, &len), 0);
    EXPECT_EQ(info.ImageWidth, 300u);
    EXPECT_EQ(len, 5u);
}

} // namespace
