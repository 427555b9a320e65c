// Every document step on degenerate pages: no crash, no access outside the
// page (the tests run under AddressSanitizer), and only documented results.
#include <string>

#include <gtest/gtest.h>

#include "mac_Scanner/imageeffect/docimage/autocrop.h"
#include "mac_Scanner/imageeffect/docimage/blankdetect.h"
#include "mac_Scanner/imageeffect/docimage/colorcorrect.h"
#include "mac_Scanner/imageeffect/docimage/deskew.h"
#include "mac_Scanner/imageeffect/docimage/docimagemat.h"
#include "mac_Scanner/imageeffect/docimage/docimage_testutil.h"
#include "mac_Scanner/imageeffect/docimage/idcard.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

using namespace docimage_test;

namespace {

// One page for the test: a fill from 0 to 255 is the value of every byte, and a negative fill asks
// for the generated pattern instead.
struct Shape
{
    const char* name;
    int width, height, channels, fill;
};

class DegeneratePages : public ::testing::TestWithParam<Shape>
{};

TEST_P(DegeneratePages, EveryStepEndsCleanly)
{
    const Shape s = GetParam();
    // Exactly the page's bytes, so any read or write past it is caught.
    std::vector<unsigned char> page(std::size_t(s.width) * s.height * s.channels,
                                    static_cast<unsigned char>(s.fill));
    // The pattern depends on the index alone, so a failure repeats exactly: byte 1 is 7919 >> 3 =
    // 989, cut to 221, and byte 2 is 1979, cut to 187.
    if (s.fill < 0)
        for (std::size_t i = 0; i < page.size(); ++i)
            page[i] = static_cast<unsigned char>((i * 7919u) >> 3);
    const std::vector<unsigned char> original = page;
    // The matrix is a view of page, not a copy, and its lines have no padding, so the records
    // built from it describe exactly the bytes allocated above.
    cv::Mat m(s.height, s.width, s.channels == 3 ? CV_8UC3 : CV_8UC1, page.data());
    IMG_INFO rec = RecordOf(m, 300);

    CROP_IMG_INFO crop;
    crop.cropImgChannels = std::uint8_t(s.channels);
    const int cropRc = getScanCropSize(page.data(), &rec, &crop);
    EXPECT_EQ(cropRc, 0);
    if (cropRc == 0) {
        EXPECT_LE(crop.cropImgStartCols + crop.cropImgWidth, unsigned(s.width));
        EXPECT_LE(crop.cropImgStartRows + crop.cropImgHeight, unsigned(s.height));
        std::vector<unsigned char> out(crop.cropImgByteSize);
        EXPECT_EQ(getScanCropImage(page.data(), &rec, &crop, out.data()), 0);
    }

    std::vector<unsigned char> turned(page.size());
    int angle = 0;
    const int deskewRc = scanDeskew(page.data(), &rec, turned.data(), &angle);
    EXPECT_TRUE(deskewRc == 0 || deskewRc == DOCIMG_NOT_FOUND || deskewRc == DOCIMG_BAD_ANGLE)
        << deskewRc;

    IMG_INFO_BLANKPAGE blank = RecordOf<IMG_INFO_BLANKPAGE>(m, 300, 220);
    int isBlank = -1;
    EXPECT_EQ(blankPageDetect(page.data(), &blank, &isBlank), 0);
    // The verdict is checked only when both sides are at least 8 pixels; the 513 x 1 page must
    // just return 0. With the level at 220, white 255 leaves no marks and black 0 is all marks.
    if (s.width >= 8 && s.height >= 8) {
        EXPECT_EQ(isBlank, s.fill == 255 ? 1 : 0) << "a black page is never blank";
    }

    // The card search accepts 75 dpi, and the 6 mm border it skips is 17 pixels there, so a page
    // with a side of 17 or less ends in DOCIMG_NO_MATRIX.
    IMG_INFO_IDCARDSCAN id = RecordOf<IMG_INFO_IDCARDSCAN>(m, 75);
    // Sized for the largest result, not for the page: one channel at 75 dpi gives 236 x 324 =
    // 76464 bytes, and the search refuses a result that would need more.
    std::vector<unsigned char> card(IDCardBufferBytes(75, s.channels));
    const int idRc = IDCardscanDeskew(page.data(), card.data(), &id);
    EXPECT_TRUE(idRc == 0 || idRc == DOCIMG_NOT_FOUND || idRc == DOCIMG_NO_MATRIX) << idRc;
    EXPECT_EQ(page, original) << "the free functions only read the page";

    // The steps that rewrite the page in place.
    CImageEffect fx;
    unsigned long len = 0;
    // Rebuilt from m before each step, so every step starts from the full page size and not from
    // what the one before left in info. Changed pixels do carry over.
    ImageInfo info = BlockOf(m, 300);
    const int autoCrop = fx.AutoCrop(info, page.data(), &len);
    EXPECT_TRUE(autoCrop == 0 || autoCrop == ERROR_DocumentAlgorithm);
    EXPECT_LE(std::size_t(info.ImageLineBytes) * info.ImageHeight, page.size());
    info = BlockOf(m, 300);
    const int rotate = fx.AutoRotate(info, page.data(), &len);
    EXPECT_TRUE(rotate == 0 || rotate == ERROR_DocumentAlgorithm);
    info = BlockOf(m, 300);
    const int idScan = fx.IDCardScan(info, page.data(), &len);
    EXPECT_TRUE(idScan == 0 || idScan == ERROR_DocumentAlgorithm);
    EXPECT_LE(std::size_t(info.ImageLineBytes) * info.ImageHeight, page.size());
    info = BlockOf(m, 300);
    int colour = 0;
    fx.DetectColor(info, page.data(), &colour);
    fx.ColorCorrection(info, page.data(), &len, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, DegeneratePages,
    ::testing::Values(Shape{"OnePixel", 1, 1, 1, 0}, Shape{"OneColourPixel", 1, 1, 3, 255},
                      Shape{"OneLine", 513, 1, 1, 40}, Shape{"OneColumn", 1, 700, 3, 40},
                      Shape{"TwoColumns", 2, 300, 1, 255}, Shape{"AllBlack", 97, 61, 1, 0},
                      Shape{"AllBlackColour", 64, 80, 3, 0}, Shape{"AllWhite", 120, 90, 1, 255},
                      Shape{"AllWhiteColour", 33, 47, 3, 255}, Shape{"Noise", 150, 150, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Guard, OpenCvFailuresBecomeTheStepsCode)
{
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which Guard cannot return as an int.
    EXPECT_EQ(docimage::Guard([]() -> int { CV_Error(cv::Error::StsBadArg, "bad"); }),
              DOCIMG_NO_MATRIX);
    EXPECT_EQ(docimage::Guard([]() -> int { throw std::bad_alloc(); }), DOCIMG_NO_MATRIX);
    EXPECT_EQ(docimage::Guard([] { return 3; }), 3);
}

} // namespace
