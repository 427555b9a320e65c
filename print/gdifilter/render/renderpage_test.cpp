#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/render/skipobjects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "print/gdifilter/render/annots.h"
#include "print/gdifilter/render/fontmap.h"
#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/testpdf.h"

using namespace gdirender;

namespace {

struct Rendered
{
    std::vector<std::string> log;
    PdfBitmapPtr bitmap;
};

PdfDocumentPtr Open(const std::vector<std::uint8_t>& pdf, std::vector<std::string>* log)
{
    return PdfDocument::LoadMemory(
        pdf, [log](vx::LogLevel, std::string_view l) { log->emplace_back(l); });
}

// Renders page 1 of the document.
Rendered Render(const std::vector<std::uint8_t>& pdf, int colorMode, int w, int h, int rotate = 0,
                int mx = 0, int my = 0)
{
    Rendered r;
    auto doc = Open(pdf, &r.log);
    auto page = doc->LoadPage(0);
    r.bitmap = VARNIX_RenderPageToBmp(doc.get(), page.get(), colorMode, w, h, rotate, mx, my);
    return r;
}

// A page drawn at 1 device pixel a point: a 100 x 100 page into 100 x 100.
std::vector<std::uint8_t> Page100(const std::string& content, const std::string& resources = "<<>>")
{
    testpdf::PageSource src;
    src.width = 100;
    src.height = 100;
    src.content = content;
    src.resources = resources;
    return testpdf::OnePage(src);
}

int Gray(const PdfBitmap& b, int x, int y) { return b.Row(y)[x]; }

bool Logged(const Rendered& r, const std::string& line)
{
    return std::find(r.log.begin(), r.log.end(), line) != r.log.end();
}

} // namespace

// ---- fit ------------------------------------------------------------------

struct FitCase
{
    const char* name;
    float pageW, pageH;
    int targetW, targetH, rotate, mx, my;
    int left, top, right, bottom, code, scaledW, scaledH;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
class PageFitTest : public ::testing::TestWithParam<FitCase>
{};

TEST_P(PageFitTest, DeviceRectangleMatchesTheTruncatedFloatArithmetic)
{
    const FitCase& c = GetParam();
    const PageFit f = ComputePageFit(c.pageW, c.pageH, c.targetW, c.targetH, c.rotate, c.mx, c.my);
    EXPECT_EQ(f.left, c.left);
    EXPECT_EQ(f.top, c.top);
    EXPECT_EQ(f.right, c.right);
    EXPECT_EQ(f.bottom, c.bottom);
    EXPECT_EQ(f.rotationCode, c.code);
    EXPECT_EQ(f.scaledWidth, c.scaledW);
    EXPECT_EQ(f.scaledHeight, c.scaledH);
}

INSTANTIATE_TEST_SUITE_P(
    Fits, PageFitTest,
    ::testing::Values(FitCase{"LetterWidthBinds", 612, 792, 4960, 7014, 0, 0, 0, 0, 298, 4960, 6716,
                              0, 4960, 6418},
                      FitCase{"A4HeightBindsAndLosesARow", 595, 842, 4960, 7014, 0, 0, 0, 2, 0,
                              4958, 7013, 0, 4956, 7013},
                      FitCase{"Rotate90SwapsExtentsAndTurns", 792, 612, 4960, 7014, 90, 0, 0, 0,
                              298, 4960, 6716, 1, 6418, 4960},
                      FitCase{"Rotate45SwapsExtentsButDoesNotTurn", 792, 612, 4960, 7014, 45, 0, 0,
                              0, 298, 4960, 6716, 0, 6418, 4960},
                      FitCase{"MinusNinetyIsCode3", 792, 612, 4960, 7014, -90, 0, 0, 0, 298, 4960,
                              6716, 3, 6418, 4960},
                      FitCase{"MarginsWidenTheArea", 612, 792, 5100, 6600, 0, 50, 50, 11, 0, 5188,
                              6700, 0, 5177, 6700}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageFit, MarginsFitIntoTheAreaAroundTheTarget)
{
    const PageFit f = ComputePageFit(612, 792, 5100, 6600, 0, 50, 50);
    EXPECT_EQ(f.areaWidth, 5200);
    EXPECT_EQ(f.areaHeight, 6700);
}

// ---- rendering --------------------------------------------------------------

TEST(RenderPage, BlankPageIsWhiteExactlyTheTargetSizeWithPaddedRows)
{
    const Rendered r = Render(Page100(""), 1, 13, 11);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(r.bitmap->Width(), 13);
    EXPECT_EQ(r.bitmap->Height(), 11);
    EXPECT_EQ(r.bitmap->Stride(), 16);
    EXPECT_EQ(r.bitmap->Format(), FPDFBitmap_Gray);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 13; ++x)
            ASSERT_EQ(Gray(*r.bitmap, x, y), 255) << x << "," << y;
    EXPECT_TRUE(Logged(r, "VARNIX_RenderPageToBmp===>"));
    EXPECT_TRUE(Logged(r, "<===VARNIX_RenderPageToBmp"));
}

TEST(RenderPage, FillLandsWhereThePageSaysTopDown)
{
    // Black square in the page's lower-left quarter (PDF y runs up).
    const Rendered r = Render(Page100("0 g 0 0 50 50 re f"), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(Gray(*r.bitmap, 10, 90), 0);
    EXPECT_EQ(Gray(*r.bitmap, 10, 10), 255);
    EXPECT_EQ(Gray(*r.bitmap, 90, 90), 255);
}

TEST(RenderPage, GrayIsComputedFromRgbWithTheIntegerWeights)
{
    // Pure red: (30 * 255) / 100 = 76.
    const Rendered r = Render(Page100("1 0 0 rg 0 0 100 100 re f"), 1, 10, 10);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(Gray(*r.bitmap, 5, 5), 76);
}

TEST(RenderPage, ColourModeTwoGivesBgrRowsPaddedToFourBytes)
{
    const Rendered r = Render(Page100("1 0 0 rg 0 0 100 100 re f"), 2, 13, 5);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(r.bitmap->Format(), FPDFBitmap_BGR);
    EXPECT_EQ(r.bitmap->Stride(), 40);
    // The 5 x 5 page sits at columns 4..8.
    const std::uint8_t* px = r.bitmap->Row(2) + 3 * 6;
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[2], 255);
}

TEST(RenderPage, Rotate90TurnsThePageClockwise)
{
    // Mark in the page's top-left corner; turned clockwise it is top-right.
    const Rendered r = Render(Page100("0 g 0 80 20 20 re f"), 1, 100, 100, 90);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(Gray(*r.bitmap, 90, 10), 0);
    EXPECT_EQ(Gray(*r.bitmap, 10, 10), 255);
}

TEST(RenderPage, FittedPageLeavesWhiteBandsAboveAndBelow)
{
    // A 100 x 50 page into 100 x 100: device rectangle rows 25..74.
    testpdf::PageSource src;
    src.width = 100;
    src.height = 50;
    src.content = "0 g 0 0 100 50 re f";
    const Rendered r = Render(testpdf::OnePage(src), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(Gray(*r.bitmap, 50, 24), 255);
    EXPECT_EQ(Gray(*r.bitmap, 50, 25), 0);
    EXPECT_EQ(Gray(*r.bitmap, 50, 74), 0);
    EXPECT_EQ(Gray(*r.bitmap, 50, 75), 255);
}

struct MarginCase
{
    const char* name;
    int colorMode, targetW, targetH, mx, my;
};
void PrintTo(const MarginCase& c, std::ostream* os) { *os << c.name; }
class MarginCrop : public ::testing::TestWithParam<MarginCase>
{};

TEST_P(MarginCrop, ResultIsTheCentreWindowOfTheArea)
{
    const MarginCase& c = GetParam();
    const auto pdf = Page100("0 g 0 0 30 30 re f 0.5 g 60 60 33 21 re f 1 0 0 rg 45 10 7 70 re f");
    const int areaW = c.targetW + 2 * std::max(0, c.mx), areaH = c.targetH + 2 * std::max(0, c.my);
    const Rendered whole = Render(pdf, c.colorMode, areaW, areaH);
    const Rendered cut = Render(pdf, c.colorMode, c.targetW, c.targetH, 0, c.mx, c.my);
    ASSERT_TRUE(whole.bitmap && cut.bitmap);
    ASSERT_EQ(cut.bitmap->Width(), c.targetW);
    ASSERT_EQ(cut.bitmap->Height(), c.targetH);
    const int bytes = c.colorMode == 2 ? 3 : 1;
    for (int y = 0; y < c.targetH; ++y) {
        const std::uint8_t* a =
            whole.bitmap->Row(y + std::max(0, c.my)) + bytes * std::max(0, c.mx);
        ASSERT_TRUE(std::equal(a, a + bytes * c.targetW, cut.bitmap->Row(y))) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Margins, MarginCrop,
                         ::testing::Values(MarginCase{"Gray", 1, 80, 80, 10, 10},
                                           MarginCase{"GrayOddWidthPaddedRows", 1, 77, 79, 1, 3},
                                           MarginCase{"ColourOddWidth", 2, 77, 79, 5, 2},
                                           MarginCase{"OnlyVertical", 1, 90, 60, 0, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CropRawData, WindowIsCutFromTheMiddleUsingTheFormatsBitsPerPixel)
{
    // 7 x 5 gray raster with stride 8, each byte = 16 * row + column.
    std::vector<std::uint8_t> buf(8 * 5, 0xEE);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            buf[y * 8 + x] = std::uint8_t(16 * y + x);
    ASSERT_TRUE(cropRawDataToTargetWH(buf.data(), 7, 5, 8, 3, 3, 4, 8));
    // left = (7 - 3) / 2 = 2, top = 1: stride x 8 / width would have said 9 bits.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(buf[y * 4 + x], 16 * (y + 1) + x + 2) << x << "," << y;
}

TEST(CropRawData, NothingToCutLeavesTheBufferAlone)
{
    std::vector<std::uint8_t> buf = {1, 2, 3, 4};
    EXPECT_TRUE(cropRawDataToTargetWH(buf.data(), 2, 2, 2, 2, 2, 4, 8));
    EXPECT_EQ(buf, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(CropRawData, AWindowWiderThanTheSourceRowsFails)
{
    std::vector<std::uint8_t> buf(64);
    std::vector<std::string> log;
    EXPECT_FALSE(
        cropRawDataToTargetWH(buf.data(), 4, 16, 4, 8, 4, 8, 8,
                              [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); }));
    EXPECT_FALSE(log.empty());
}

TEST(RenderPage, HalfTransparentBlackFlattensTo127)
{
    // Black through a luminosity soft mask that leaves alpha 128: the soft
    // mask marks the page as needing the transparent area, and
    // (255 x 127 + 0 x 128) / 255 = 127 after flattening over white.
    testpdf::PageSource src;
    src.width = 100;
    src.height = 100;
    src.resources =
        "<< /ExtGState << /G0 << /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >> >>";
    src.content = "/G0 gs 0 g 0 0 50 100 re f";
    src.extra.push_back(testpdf::Stream("0.505 g 0 0 100 100 re f",
                                        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group "
                                        "<< /S /Transparency /CS /DeviceGray >>"));
    const Rendered r = Render(testpdf::OnePage(src), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    EXPECT_TRUE(Logged(r, "Current page has alpha value."));
    EXPECT_EQ(Gray(*r.bitmap, 25, 50), 127);
    EXPECT_EQ(Gray(*r.bitmap, 75, 50), 255);
}

// A transparent page in gray is its colour page (B, G, R, each flattened
// over white) converted by (30 R + 59 G + 11 B) / 100, pixel for pixel: runs
// of transparent, opaque, evenly translucent and mixed pixels, at widths that
// are not a whole number of the conversion's blocks.
TEST(RenderPage, TransparentPageInGrayIsItsColourPageConverted)
{
    std::string image;
    for (int i = 0; i < 37 * 23 * 3; ++i)
        image += char((i * 97 + (i / 111) * 31) & 0xff);
    testpdf::PageSource src;
    src.width = 203;
    src.height = 150;
    // Under a soft mask of flat tones (opaque, translucent, transparent)
    // and of the image itself (a different alpha every pixel).
    src.content = "/M gs 0.1 0.7 0.3 rg 0 100 150 30 re f\n"
                  "/T gs 0.9 0.2 0.5 rg 20 0 120 150 re f\n"
                  "q 150 0 0 90 40 30 cm /X Do Q\n"
                  "/H gs 0 0 1 rg 3 3 m 200 140 l 190 147 l f\n";
    src.resources = "<< /ExtGState << /M << /SMask << /Type /Mask /S /Luminosity /G 6 0 R >> >> "
                    "/T << /ca 0.55 >> /H << /ca 0.2 >> >> /XObject << /X 5 0 R >> >>";
    src.extra = {testpdf::Stream(image, "/Type /XObject /Subtype /Image /Width 37 /Height 23 "
                                        "/ColorSpace /DeviceRGB /BitsPerComponent 8"),
                 testpdf::Stream("0.3 g 0 0 100 150 re f 1 g 100 0 60 150 re f "
                                 "0.75 g 160 0 43 75 re f q 60 0 0 60 0 90 cm /X Do Q",
                                 "/Type /XObject /Subtype /Form /BBox [0 0 203 150] /Group "
                                 "<< /S /Transparency /CS /DeviceGray >> "
                                 "/Resources << /XObject << /X 5 0 R >> >>")};
    const std::vector<std::uint8_t> pdf = testpdf::OnePage(src);
    for (const int width : {203, 190, 17}) {
        const Rendered gray = Render(pdf, 1, width, 150);
        const Rendered colour = Render(pdf, 2, width, 150);
        ASSERT_TRUE(gray.bitmap && colour.bitmap);
        EXPECT_TRUE(Logged(gray, "Current page has alpha value."));
        int differ = 0, kinds = 0;
        std::vector<bool> seen(256);
        for (int y = 0; y < 150; ++y)
            for (int x = 0; x < gray.bitmap->Width(); ++x) {
                const std::uint8_t* bgr = colour.bitmap->Row(y) + 3 * x;
                const int expected = (30 * bgr[2] + 59 * bgr[1] + 11 * bgr[0]) / 100;
                differ += Gray(*gray.bitmap, x, y) != expected;
                kinds += !seen[std::size_t(expected)];
                seen[std::size_t(expected)] = true;
            }
        EXPECT_EQ(differ, 0) << "width " << width;
        EXPECT_GT(kinds, 60) << "the page drew too few tones to tell";
    }
}

TEST(RenderPage, OpaquePageIsNotTreatedAsTransparent)
{
    const Rendered r = Render(Page100("0 g 0 0 50 100 re f"), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    EXPECT_FALSE(Logged(r, "Current page has alpha value."));
}

// ---- gray-mode strokes --------------------------------------------------------

struct StrokeCase
{
    const char* name;
    int colorMode;
    const char* gray;  // stroke gray in the PDF, 0..1
    const char* width; // line width in points = device pixels here
    int expected;      // gray of the line's middle pixel
};
void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }
class GrayModeStroke : public ::testing::TestWithParam<StrokeCase>
{};

TEST_P(GrayModeStroke, ThinStrokesTakeTheToneTableGrayOnlyInGrayMode)
{
    const StrokeCase& c = GetParam();
    // Horizontal line along y = 50 (row 50 in device space, pixel centres at .5).
    const std::string content = std::string(c.gray) + " G " + c.width + " w 0 49.5 m 100 49.5 l S";
    const Rendered r = Render(Page100(content), c.colorMode, 100, 100);
    ASSERT_TRUE(r.bitmap);
    const std::uint8_t* row = r.bitmap->Row(50);
    const int v = c.colorMode == 2 ? row[3 * 50] : row[50];
    EXPECT_EQ(v, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Strokes, GrayModeStroke,
    ::testing::Values(StrokeCase{"BlackHairlineStaysBlack", 1, "0", "0", 0},
                      StrokeCase{"Gray200BecomesBlack", 1, "0.7843", "1.5", 0},
                      StrokeCase{"Gray240BecomesGray130", 1, "0.9412", "1.5", 130},
                      StrokeCase{"TwoPixelStrokeKeepsItsGray", 1, "0.9412", "2", 240},
                      StrokeCase{"ColourModeKeepsThinGray", 2, "0.9412", "1.5", 240}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderPage, WhiteHairlineOverBlackIsAtLeastTwoPixelsWide)
{
    const Rendered r =
        Render(Page100("0 g 0 0 100 100 re f 1 G 0 w 50 0 m 50 100 l S"), 2, 100, 100);
    ASSERT_TRUE(r.bitmap);
    int white = 0;
    const std::uint8_t* row = r.bitmap->Row(50);
    for (int x = 0; x < 100; ++x)
        white += row[3 * x] == 255;
    EXPECT_GE(white, 2);
    EXPECT_LE(white, 3);
}

TEST(RenderPage, PathUnderADegenerateMatrixIsSkipped)
{
    const Rendered r = Render(Page100("q 0 0 0 1 10 10 cm 0 G 5 w 0 0 m 0 50 l S Q"), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    EXPECT_TRUE(Logged(r, "path matrix is not available."));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(Gray(*r.bitmap, x, y), 255);
}

TEST(RenderPage, AxialShadingExtendsBeforeItsStartButNotPastAFalseEnd)
{
    // Black at x = 20 to mid gray at x = 60, Extend [false false], painted
    // over the whole page with sh.
    const std::string res =
        "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceGray /Coords [20 0 60 0]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [0.5] /N 1 >>"
        " /Extend [false false] >> >> >>";
    const Rendered r = Render(Page100("/Sh0 sh", res), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(Gray(*r.bitmap, 5, 50), 0);    // before the start: start colour
    EXPECT_EQ(Gray(*r.bitmap, 90, 50), 255); // past the end: unpainted
    EXPECT_LT(Gray(*r.bitmap, 40, 50), 100); // on the axis: painted
}

TEST(RenderPage, OnlyImageOnPageTurnsSmoothingOn)
{
    static const char kImage[] = "BI /W 2 /H 2 /CS /G /BPC 8 ID \x00\xff\xff\x00 EI";
    const std::string image(kImage, sizeof kImage - 1);
    const Rendered one = Render(Page100("q 100 0 0 100 0 0 cm " + image + " Q"), 1, 50, 50);
    ASSERT_TRUE(one.bitmap);
    EXPECT_TRUE(Logged(one, "Current Page Contains only 1 Image."));
    const Rendered two =
        Render(Page100("0 g 0 0 1 1 re f q 100 0 0 100 0 0 cm " + image + " Q"), 1, 50, 50);
    ASSERT_TRUE(two.bitmap);
    EXPECT_FALSE(Logged(two, "Current Page Contains only 1 Image."));
}

// ---- threads ----------------------------------------------------------------

// The area is cleared and converted in bands of rows on several threads; the
// result must be byte for byte that of one thread, rows, padding and all.
struct ThreadCase
{
    const char* name;
    int colorMode, w, h, mx, my;
    testpdf::PageSource page;
};
void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }
class RenderThreads : public ::testing::TestWithParam<ThreadCase>
{};

namespace {
testpdf::PageSource Source(const std::string& content, const std::string& resources = "<<>>",
                           const std::string& pageEntries = "", std::vector<std::string> extra = {})
{
    testpdf::PageSource src;
    src.content = content;
    src.resources = resources;
    src.pageEntries = pageEntries;
    src.extra = std::move(extra);
    return src;
}

const char kFont[] = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
const std::string kText = "BT /F1 9 Tf 40 700 Td (Small text crossing many bands of rows) Tj "
                          "/F1 60 Tf 0 -200 Td (Big Ag) Tj 0.4 g /F1 23 Tf 3 -300 Td (Gray) Tj ET "
                          "1 w 0 g 50 50 m 560 740 l S 0.7 g 300 100 200 300 re f";
const std::string kShading =
    "<< /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 792]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0.5 1] /N 1 >>"
    " /Extend [false false] >> /Sh1 << /ShadingType 3 /ColorSpace /DeviceGray"
    " /Coords [300 400 10 300 400 250] /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1]"
    " /N 1 >> >> >> >>";
// A 4 x 3 RGB image over most of the page.
std::string ImagePage()
{
    static const unsigned char kPixels[36] = {0x00, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0xff, 0x00,
                                              0x00, 0x00, 0xff, 0x80, 0x80, 0x80, 0xff, 0xff, 0x00,
                                              0x00, 0xff, 0xff, 0xff, 0x00, 0xff, 0x10, 0x20, 0x30,
                                              0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0, 0xb0, 0xc0};
    return "q 500 0 0 600 50 100 cm BI /W 4 /H 3 /CS /RGB /BPC 8 ID " +
           std::string(reinterpret_cast<const char*>(kPixels), sizeof kPixels) + " EI Q";
}
const std::string kSoftMask =
    "<< /ExtGState << /G0 << /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >> >>";

} // namespace

TEST_P(RenderThreads, ResultDoesNotDependOnTheThreadCount)
{
    const ThreadCase& c = GetParam();
    const std::vector<std::uint8_t> pdf = testpdf::OnePage(c.page);
    std::vector<std::uint8_t> first;
    for (const char* threads : {"1", "7", "3"}) {
        ::setenv("GDIFILTER_THREADS", threads, 1);
        const Rendered r = Render(pdf, c.colorMode, c.w, c.h, 0, c.mx, c.my);
        ::unsetenv("GDIFILTER_THREADS");
        ASSERT_TRUE(r.bitmap) << threads << " threads";
        ASSERT_EQ(r.bitmap->Width(), c.w);
        ASSERT_EQ(r.bitmap->Height(), c.h);
        const std::uint8_t* b = r.bitmap->Buffer();
        const std::vector<std::uint8_t> bytes(b, b + std::size_t(r.bitmap->Stride()) * c.h);
        if (first.empty()) {
            first = bytes;
            // Not a blank page: the case paints something.
            EXPECT_NE(std::count(bytes.begin(), bytes.end(), std::uint8_t(255)),
                      std::ptrdiff_t(bytes.size()));
        } else {
            ASSERT_TRUE(bytes == first) << threads << " threads differ from one";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RenderThreads,
    ::testing::Values(
        ThreadCase{"Text", 1, 613, 791, 0, 0, Source(kText, kFont)},
        ThreadCase{"TextColourMarginsOddWidth", 2, 601, 777, 7, 9, Source(kText, kFont)},
        ThreadCase{"Shadings", 1, 612, 792, 0, 0,
                   Source("/Sh0 sh q 0.5 0 0 0.5 0 0 cm /Sh1 sh Q", kShading)},
        // The page's only object is an image: smoothing (anti-aliasing and
        // interpolation) is on.
        ThreadCase{"SmoothedImage", 1, 1225, 1583, 0, 0, Source(ImagePage())},
        ThreadCase{"SmoothedImageColour", 2, 611, 790, 3, 0, Source(ImagePage())},
        ThreadCase{
            "Annotations", 1, 612, 792, 0, 0,
            Source(
                "0.2 g 100 100 100 100 re f", "<<>>", "/Annots [5 0 R 6 0 R]",
                {"<< /Type /Annot /Subtype /Link /Rect [50 60 400 300] /BS << /W 3 >> >>",
                 "<< /Type /Annot /Subtype /Square /Rect [300 400 500 700] /AP << /N 7 0 R >> >>",
                 testpdf::Stream("0 0 1 rg 0 0 200 300 re f 1 g 20 20 50 50 re f",
                                 "/Type /XObject /Subtype /Form /BBox [0 0 200 300]")})},
        // A soft mask: the area has alpha and every pixel is flattened.
        ThreadCase{"Transparency", 1, 612, 792, 0, 0,
                   Source("/G0 gs 0 g 0 0 400 792 re f " + kText, kSoftMask, "",
                          {testpdf::Stream("0.505 g 0 0 612 792 re f",
                                           "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                           "/Group << /S /Transparency /CS /DeviceGray >>")})},
        ThreadCase{"TransparencyColour", 2, 612, 792, 0, 11,
                   Source("/G0 gs 1 0 0 rg 0 0 400 792 re f", kSoftMask, "",
                          {testpdf::Stream("0.505 g 0 0 612 792 re f",
                                           "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                           "/Group << /S /Transparency /CS /DeviceGray >>")})},
        // A colour page that is not heavy keeps its RGB bands (two here),
        // drawn on as many threads as the bands' memory allows.
        ThreadCase{"ColourInSeveralBands", 2, 4000, 2600, 0, 0,
                   Source("q 40 300 m 500 320 l 300 700 l h W n /Sh0 sh Q " + kText +
                              " 0 0 1 rg 20 380 m 590 420 l 20 430 l f",
                          "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                          " >> /Shading << /Sh0 << /ShadingType 2 /ColorSpace /DeviceRGB"
                          " /Coords [0 0 612 792] /Function << /FunctionType 2 /Domain [0 1]"
                          " /C0 [1 1 0] /C1 [0 0.5 1] /N 1 >> >> >> >>")},
        // A page that draws an image keeps its bands on one thread; with
        // several, each band is converted beside the drawing of the next
        // into the other of two buffers (five bands, the last one shorter).
        ThreadCase{"TransparencyWithAnImageInSeveralBands", 1, 4000, 2600, 0, 0,
                   Source("/G0 gs 0 g 0 0 400 792 re f q 0.4 0 0 0.3 0 0 cm " + ImagePage() +
                              " Q " + kText,
                          "<< /ExtGState << /G0 << /SMask << /Type /Mask /S /Luminosity /G 5 0 R"
                          " >> >> >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont"
                          " /Helvetica >> >> >>",
                          "",
                          {testpdf::Stream("0.505 g 0 0 612 792 re f",
                                           "/Type /XObject /Subtype /Form /BBox [0 0 612 792] "
                                           "/Group << /S /Transparency /CS /DeviceGray >>")})}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- annotations --------------------------------------------------------------

namespace {
// A 612 x 792 page at one pixel a point with one annotation (object 5) and an
// optional appearance stream (object 6).
Rendered RenderWithAnnot(const std::string& annot, const std::string& appearance = "")
{
    testpdf::PageSource src;
    src.pageEntries = "/Annots [5 0 R]";
    src.extra.push_back(annot);
    if (!appearance.empty())
        src.extra.push_back(appearance);
    return Render(testpdf::OnePage(src), 1, 612, 792);
}
int At(const Rendered& r, int x, int pdfY) { return Gray(*r.bitmap, x, 792 - pdfY); }
} // namespace

TEST(LinkAppearance, ContentHasTheSixLines)
{
    EXPECT_EQ(MakeLinkAppearance(2, 200, 20), "q\n0 g\n2 w\n0 0 200 20 re\nS\nQ\n");
    EXPECT_EQ(MakeLinkAppearance(0.5f, 200, 20), "q\n0 g\n0 w\n0 0 200 20 re\nS\nQ\n");
    EXPECT_EQ(MakeLinkAppearance(3, -200, -20), "q\n0 g\n3 w\n0 0 -200 -20 re\nS\nQ\n");
    EXPECT_EQ(MakeLinkAppearance(1, 10.25f, 0.5f), "q\n0 g\n1 w\n0 0 10.25 0.5 re\nS\nQ\n");
}

TEST(RenderAnnots, LinkWithBorderWidthAndNoAppearanceIsOutlined)
{
    const Rendered r =
        RenderWithAnnot("<< /Type /Annot /Subtype /Link /Rect [100 700 300 720] /BS << /W 2 >> >>");
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 100, 710), 0);   // left edge
    EXPECT_EQ(At(r, 300, 710), 0);   // right edge
    EXPECT_EQ(At(r, 200, 700), 0);   // bottom edge
    EXPECT_EQ(At(r, 200, 720), 0);   // top edge
    EXPECT_EQ(At(r, 200, 710), 255); // inside stays white
    EXPECT_EQ(At(r, 90, 710), 255);
}

TEST(RenderAnnots, HalfPointBorderIsAHairline)
{
    const Rendered r = RenderWithAnnot(
        "<< /Type /Annot /Subtype /Link /Rect [100 700 300 720] /BS << /W 0.5 >> >>");
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 200, 700) == 0 || At(r, 200, 701) == 0 || At(r, 200, 699) == 0, true);
    EXPECT_EQ(At(r, 200, 710), 255);
}

TEST(RenderAnnots, ReversedRectDrawsFromTheNormalisedCornerBackwards)
{
    // 0 0 -200 -20 re from (100, 700): the outline spans x -100..100, y 680..700.
    const Rendered r =
        RenderWithAnnot("<< /Type /Annot /Subtype /Link /Rect [300 720 100 700] /BS << /W 2 >> >>");
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 50, 680), 0);
    EXPECT_EQ(At(r, 50, 700), 0);
    EXPECT_EQ(At(r, 200, 710), 255);
}

TEST(RenderAnnots, LinkWhoseAppearanceIsNotADictionaryGetsTheGeneratedOne)
{
    const Rendered r = RenderWithAnnot(
        "<< /Type /Annot /Subtype /Link /Rect [100 700 300 720] /AP 7 /BS << /W 2 >> >>");
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 100, 710), 0);
    EXPECT_EQ(At(r, 200, 710), 255);
}

TEST(RenderAnnots, LinkWithoutBorderWidthDrawsNothing)
{
    const Rendered r = RenderWithAnnot("<< /Type /Annot /Subtype /Link /Rect [100 700 300 720] >>");
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 100, 710), 255);
}

struct AnnotFlagCase
{
    const char* name;
    const char* subtype;
    int flags;
    bool drawn;
};
void PrintTo(const AnnotFlagCase& c, std::ostream* os) { *os << c.name; }
class AnnotFlags : public ::testing::TestWithParam<AnnotFlagCase>
{};

TEST_P(AnnotFlags, HiddenAndNoViewAreSkippedThePrintFlagIsNotNeeded)
{
    const AnnotFlagCase& c = GetParam();
    // The appearance fills its whole 50 x 50 box black.
    const Rendered r = RenderWithAnnot(
        std::string("<< /Type /Annot /Subtype /") + c.subtype + " /Rect [100 100 150 150] /F " +
            std::to_string(c.flags) + " /BS << /W 2 >> /AP << /N 6 0 R >> >>",
        testpdf::Stream("0 g 0 0 50 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"));
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 125, 125), c.drawn ? 0 : 255);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, AnnotFlags,
    ::testing::Values(AnnotFlagCase{"SquareWithPrintFlag", "Square", 4, true},
                      AnnotFlagCase{"SquareWithoutPrintFlag", "Square", 0, true},
                      AnnotFlagCase{"Hidden", "Square", 2 | 4, false},
                      AnnotFlagCase{"NoView", "Square", 0x20 | 4, false},
                      AnnotFlagCase{"LinkKeepsItsOwnAppearance", "Link", 4, true},
                      AnnotFlagCase{"WidgetInTheSamePass", "Widget", 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RenderAnnots, AppearanceWithoutBBoxIsMovedToTheRectangleAtScaleOne)
{
    const Rendered r = RenderWithAnnot(
        "<< /Type /Annot /Subtype /Square /Rect [100 100 400 400] /AP << /N 6 0 R >> >>",
        testpdf::Stream("0 g 0 0 20 20 re f", "/Type /XObject /Subtype /Form"));
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 110, 110), 0);
    EXPECT_EQ(At(r, 130, 130), 255);
}

TEST(RenderAnnots, AppearancesAreLayeredAfterThePageInListOrder)
{
    // Page: black square. First annotation: gray square over it. Second:
    // white square over both. Only page, first, second in that order leaves white.
    testpdf::PageSource src;
    src.content = "0 g 100 100 50 50 re f";
    src.pageEntries = "/Annots [5 0 R 6 0 R]";
    src.extra = {
        "<< /Type /Annot /Subtype /Square /Rect [100 100 150 150] /AP << /N 7 0 R >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 100 150 150] /AP << /N 8 0 R >> >>",
        testpdf::Stream("0.5 g 0 0 50 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"),
        testpdf::Stream("1 g 0 0 30 50 re f", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"),
    };
    const Rendered r = Render(testpdf::OnePage(src), 1, 612, 792);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(At(r, 110, 125), 255); // second annotation on top
    EXPECT_EQ(At(r, 140, 125), 127); // first annotation over the page
}

TEST(RenderFonts, MissingCjkFontIsLookedUpThroughTheFontMapper)
{
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream probe(dejavu);
    if (!probe)
        GTEST_SKIP() << "no DejaVu font to stand in for a CJK face";
    testpdf::PageSource src;
    src.width = 100;
    src.height = 100;
    src.resources = "<< /Font << /F1 5 0 R >> >>";
    src.content = "BT /F1 80 Tf 10 10 Td <0024> Tj ET"; // glyph 36 of the stand-in: 'A'
    src.extra = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Batang /Encoding /Identity-H /DescendantFonts "
        "[6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Batang /CIDToGIDMap /Identity"
        " /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) /Supplement 0 >> /FontDescriptor "
        "7 0 R >>",
        "<< /Type /FontDescriptor /FontName /Batang /Flags 4 /FontBBox [0 0 1000 1000] "
        "/ItalicAngle 0"
        " /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 >>",
    };
    std::vector<std::string> log;
    auto doc = Open(testpdf::OnePage(src), &log);
    doc->Impl()->fonts->SetInstalledFaces({{"Apple SD Gothic Neo", dejavu, 0}});
    auto page = doc->LoadPage(0);
    auto bmp = VARNIX_RenderPageToBmp(doc.get(), page.get(), 1, 100, 100, 0, 0, 0);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(doc->Impl()->fonts->Lookups(), 1);
    int dark = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            dark += Gray(*bmp, x, y) < 128;
    EXPECT_GT(dark, 200) << "the stand-in face drew the glyph";
}

// ---- failures ---------------------------------------------------------------

struct BadCase
{
    const char* name;
    std::vector<std::uint8_t> (*make)();
    const char* expect; // text the error message holds
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
class BrokenDocument : public ::testing::TestWithParam<BadCase>
{};

TEST_P(BrokenDocument, LoadFailsWithAClearMessage)
{
    const BadCase& c = GetParam();
    try {
        auto doc = PdfDocument::LoadMemory(c.make());
        FAIL() << "loaded";
    } catch (const PdfError& e) {
        EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenDocument,
    ::testing::Values(
        BadCase{"Empty", [] { return std::vector<std::uint8_t>(); }, "empty"},
        BadCase{"NotAPdf",
                [] {
                    const std::string s = "this is a plain text file, not a document\n";
                    return std::vector<std::uint8_t>(s.begin(), s.end());
                },
                "cannot open document"},
        BadCase{"TruncatedAfterTheHeader",
                [] {
                    auto pdf = Page100("0 g 0 0 50 50 re f");
                    pdf.resize(20);
                    return pdf;
                },
                "cannot open document"},
        BadCase{"Encrypted",
                [] { return testpdf::Encrypt(Page100("0 g 0 0 50 50 re f"), "user-secret"); },
                "encrypted"},
        BadCase{"NoPages",
                [] {
                    return testpdf::Build({"<< /Type /Catalog /Pages 2 0 R >>",
                                           "<< /Type /Pages /Kids [] /Count 0 >>"});
                },
                "no pages"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrokenDocument, MissingFileFails)
{
    EXPECT_THROW(PdfDocument::Load("/nonexistent/dir/job.pdf"), PdfError);
}

TEST(BrokenDocument, EncryptedDocumentOpensWithItsPassword)
{
    auto doc = PdfDocument::LoadMemory(
        testpdf::Encrypt(Page100("0 g 0 0 50 50 re f"), "user-secret"), {}, "user-secret");
    auto page = doc->LoadPage(0);
    auto bmp = VARNIX_RenderPageToBmp(doc.get(), page.get(), 1, 100, 100, 0, 0, 0);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Gray(*bmp, 10, 90), 0);
}

TEST(BrokenDocument, TruncatedInsideTheContentStillRendersWhatIsThere)
{
    auto pdf = Page100("0 g 0 0 50 50 re f 0 g 60 60 10 10 re f");
    pdf.resize(pdf.size() - 60); // xref and trailer gone: the library repairs
    std::vector<std::string> log;
    auto doc = Open(pdf, &log);
    auto page = doc->LoadPage(0);
    auto bmp = VARNIX_RenderPageToBmp(doc.get(), page.get(), 1, 100, 100, 0, 0, 0);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Gray(*bmp, 10, 90), 0);
}

TEST(BrokenDocument, PageOutOfRangeFails)
{
    auto doc = PdfDocument::LoadMemory(Page100(""));
    EXPECT_EQ(doc->PageCount(), 1);
    EXPECT_THROW(doc->LoadPage(1), PdfError);
    EXPECT_THROW(doc->LoadPage(-1), PdfError);
}

TEST(RenderPage, NullDocumentOrPageGivesNull)
{
    auto doc = PdfDocument::LoadMemory(Page100(""));
    auto page = doc->LoadPage(0);
    EXPECT_EQ(VARNIX_RenderPageToBmp(nullptr, page.get(), 1, 10, 10, 0, 0, 0), nullptr);
    EXPECT_EQ(VARNIX_RenderPageToBmp(doc.get(), nullptr, 1, 10, 10, 0, 0, 0), nullptr);
}

TEST(RenderPage, ZeroTargetFailsTheCall)
{
    std::vector<std::string> log;
    auto doc = Open(Page100(""), &log);
    auto page = doc->LoadPage(0);
    EXPECT_EQ(VARNIX_RenderPageToBmp(doc.get(), page.get(), 1, 0, 100, 0, 0, 0), nullptr);
    EXPECT_EQ(log.front(), "VARNIX_RenderPageToBmp===>");
    EXPECT_EQ(std::count(log.begin(), log.end(), "<===VARNIX_RenderPageToBmp"), 0)
        << "no exit line for a call that never rendered";
}

TEST(RenderPage, BrokenContentStreamRendersTheRest)
{
    const Rendered r =
        Render(Page100("0 g 0 0 50 50 re f ( unterminated 3 Tz q q Q Q Q"), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(Gray(*r.bitmap, 10, 90), 0);
}

// A page that draws the same in gray is drawn straight into the 8-bit result;
// over the same rows it gives the bytes of the RGB bands converted by
// (30 R + 59 G + 11 B) / 100 (opaque colours, a gray image, a coloured line,
// text and a clip), but for a few edge pixels where the library's painters
// for one and for three samples a pixel round differently.
TEST(RenderPage, GrayPageDrawnDirectIsTheConvertedRgbPage)
{
    std::string image;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 17; ++x)
            image += char((x * 15) ^ (y * 19));
    testpdf::PageSource src;
    src.width = 200;
    src.height = 200;
    src.content = "0.8 0.3 0.1 rg 10 10 80 60 re f 0.2 0.6 0.9 rg 60 40 80 60 re f\n"
                  "0.4 g 30 100 120 40 re f\n"
                  "q 70 0 0 50 110 130 cm /X Do Q\n"
                  "0 0.5 0 rg 5 5 m 195 60 l 195 66 l 5 11 l f\n"
                  "q 20 150 60 40 re W n 0.7 0.7 0 rg 0 0 200 200 re f Q\n"
                  "BT /F 14 Tf 0.3 0.3 0.8 rg 20 170 Td (Gray Direct) Tj ET\n";
    src.resources = "<< /ExtGState << /A << /ca 0.35 >> >> /XObject << /X 5 0 R >> /Font << /F "
                    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    src.extra = {testpdf::Stream(image, "/Type /XObject /Subtype /Image /Width 17 /Height 13 "
                                        "/ColorSpace /DeviceGray /BitsPerComponent 8")};
    const std::vector<std::uint8_t> pdf = testpdf::OnePage(src);
    bool drawnInGray = false;
    auto render = [&](PageRenderSetup::Drawing drawing, int margin) {
        std::vector<std::string> log;
        auto doc = Open(pdf, &log);
        auto page = doc->LoadPage(0);
        PageRenderSetup setup;
        setup.drawing = drawing;
        PdfBitmapPtr b =
            RenderPageWithSetup(doc.get(), page.get(), 1, 480, 480, 0, margin, margin, setup);
        drawnInGray = std::count(log.begin(), log.end(), "Page drawn in gray, 1 band(s).") == 1;
        return b;
    };
    for (const int margin : {0, 24}) {
        const PdfBitmapPtr rgb = render(PageRenderSetup::Drawing::RgbBands, margin);
        EXPECT_FALSE(drawnInGray);
        const PdfBitmapPtr direct = render(PageRenderSetup::Drawing::DirectInRgbBands, margin);
        EXPECT_TRUE(drawnInGray) << "the page was not drawn in gray";
        const PdfBitmapPtr one = render(PageRenderSetup::Drawing::Auto, margin);
        ASSERT_TRUE(rgb && direct && one);
        ASSERT_EQ(direct->Stride(), rgb->Stride());
        const std::size_t bytes = std::size_t(rgb->Stride()) * std::size_t(rgb->Height());
        std::size_t differ = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            differ += direct->Buffer()[i] != rgb->Buffer()[i];
        EXPECT_LE(differ, bytes / 2000) << "margin " << margin;
        // The page fits one band: drawn in one pass it is the same as in
        // the rows of the RGB bands.
        EXPECT_EQ(std::memcmp(one->Buffer(), direct->Buffer(), bytes), 0) << "margin " << margin;
        EXPECT_LT(Gray(*rgb, 60 - margin, 400 - margin), 200) << "the page drew nothing";
    }
}

// A page that is one image is drawn smooth with the draw device's bytes:
// the image, magnified, is interpolated by the render device's painter;
// shrunk onto the page (a scan at the print resolution or above) it is
// scaled there as the library's smooth scaler does, the bi-level scan after
// the decoder has halved it twice.
TEST(RenderPage, OneImagePageIsDrawnSmoothAsTheLibraryDoes)
{
    struct Smooth
    {
        const char* name;
        int width, height, bits;
        const char* colorSpace;
    };
    for (const Smooth& c : {Smooth{"gray magnified", 200, 160, 8, "/DeviceGray"},
                            Smooth{"RGB magnified", 200, 160, 8, "/DeviceRGB"},
                            Smooth{"gray shrunk", 900, 780, 8, "/DeviceGray"},
                            Smooth{"RGB shrunk", 700, 620, 8, "/DeviceRGB"},
                            Smooth{"bi-level shrunk", 1600, 1400, 1, "/DeviceGray"}}) {
        const int samples = c.colorSpace == std::string("/DeviceRGB") ? 3 : 1;
        const int rowBytes = (c.width * samples * c.bits + 7) / 8;
        std::string image;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < rowBytes; ++x)
                image += char((x * 7) ^ (y * 13) ^ ((x * y) >> 3));
        testpdf::PageSource src;
        src.width = 200;
        src.height = 200;
        src.content = "q 150 0 0 130 20.3 30.7 cm /X Do Q\n";
        src.resources = "<< /XObject << /X 5 0 R >> >>";
        src.extra = {testpdf::Stream(
            image, "/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) +
                       " /Height " + std::to_string(c.height) + " /ColorSpace " + c.colorSpace +
                       " /BitsPerComponent " + std::to_string(c.bits))};
        const std::vector<std::uint8_t> pdf = testpdf::OnePage(src);
        for (const int colorMode : {1, 2}) {
            for (const int margin : {0, 24}) {
                SCOPED_TRACE(std::string(c.name) + ", colour mode " + std::to_string(colorMode) +
                             ", margin " + std::to_string(margin));
                auto render = [&](bool library) {
                    std::vector<std::string> log;
                    auto doc = Open(pdf, &log);
                    auto page = doc->LoadPage(0);
                    PageRenderSetup setup;
                    setup.libraryImageLerp = library;
                    PdfBitmapPtr b = RenderPageWithSetup(doc.get(), page.get(), colorMode, 480, 480,
                                                         0, margin, margin, setup);
                    EXPECT_EQ(
                        std::count(log.begin(), log.end(), "Current Page Contains only 1 Image."),
                        1);
                    return b;
                };
                const PdfBitmapPtr ours = render(false), library = render(true);
                ASSERT_TRUE(ours && library);
                const std::size_t bytes = std::size_t(ours->Stride()) * std::size_t(ours->Height());
                EXPECT_EQ(std::memcmp(ours->Buffer(), library->Buffer(), bytes), 0);
                std::size_t inked = 0;
                for (int y = 200 - margin; y < 280 - margin; ++y)
                    inked += std::size_t(std::count_if(ours->Row(y) + 200 - margin,
                                                       ours->Row(y) + 280 - margin,
                                                       [](std::uint8_t v) { return v != 255; }));
                EXPECT_GT(inked, 1000u) << "no image drawn";
            }
        }
    }
}

// An image with a soft mask is drawn under the mask's clip, which the draw
// device takes off again at the clip's end (it once ended the page: "device
// calls unbalanced").
TEST(RenderPage, ImageWithASoftMaskPrints)
{
    std::string rgb, alpha;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            rgb += std::string("\x20\x40\x80", 3);
            alpha += char(x < 4 ? 255 : 0);
        }
    testpdf::PageSource src;
    src.width = 100;
    src.height = 100;
    src.content = "q 80 0 0 80 10 10 cm /X Do Q\n";
    src.resources = "<< /XObject << /X 5 0 R >> >>";
    src.extra = {testpdf::Stream(rgb, "/Type /XObject /Subtype /Image /Width 8 /Height 8 "
                                      "/ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 6 0 R"),
                 testpdf::Stream(alpha, "/Type /XObject /Subtype /Image /Width 8 /Height 8 "
                                        "/ColorSpace /DeviceGray /BitsPerComponent 8")};
    const std::vector<std::uint8_t> pdf = testpdf::OnePage(src);
    for (const int colorMode : {1, 2}) {
        const Rendered r = Render(pdf, colorMode, 100, 100);
        ASSERT_TRUE(r.bitmap) << "colour mode " << colorMode;
        const int bpp = colorMode == 2 ? 3 : 1;
        EXPECT_LT(r.bitmap->Row(50)[30 * bpp + bpp - 1], 128) << "the shown half is missing";
        EXPECT_EQ(r.bitmap->Row(50)[70 * bpp], 255) << "the masked half was drawn";
    }
}

// ---- one-bit images for a bi-level printer ----------------------------------

namespace {

// A bar chart of w x h one-bit pixels, rows packed to whole bytes, a 0 bit
// black: a frame (so that the ink's box is the image's), bars two pixels wide
// with gaps of three that shift one pixel every five rows, and a one-pixel
// bar every thirteen columns.
bool BarBlack(int x, int y, int w, int h)
{
    return x == 0 || y == 0 || x == w - 1 || y == h - 1 || (x + y / 5) % 5 < 2 || x % 13 == 0;
}

std::string BarImage(int w, int h)
{
    std::string data;
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < (w + 7) / 8; ++b) {
            int byte = 0;
            for (int i = 0; i < 8; ++i) {
                const int x = b * 8 + i;
                byte = byte << 1 | (x < w && !BarBlack(x, y, w, h) ? 1 : 0);
            }
            data += char(byte);
        }
    return data;
}

// A 500 x 200 point page with the bar image X (object 5) drawn through cm,
// rendered into 1200 x 480 pixels (2.4 a point) with or without the
// bi-level road.
struct BarPage
{
    const char* name;
    int width, height;        // image pixels
    const char* cm;           // placement on the page
    const char* imageEntries; // more of the image's dictionary
    const char* before;       // content before the image (graphics state)
    const char* after;        // content after it
    const char* resources;    // more of the page's resources
    bool mirrored, flipped;   // the image's first column / row at the right / bottom
    // The library's smooth scaler greys edges (not so near the natural size:
    // there its pixels only land elsewhere).
    bool libraryGreys = true;
    // The image's data as stored: every bit inverted (for a /Decode [1 0]),
    // cut after this many rows (-1: whole) and then run-length coded.
    bool inverted = false;
    int keptRows = -1;
    bool padded = false; // the cut rows put back as 0 bits
    bool runLength = false;
};

// data in the run-length coding of PDF: runs of up to 128 literal bytes.
std::string RunLengthCoded(const std::string& data)
{
    std::string coded;
    for (std::size_t at = 0; at < data.size(); at += 128) {
        const std::size_t n = std::min<std::size_t>(128, data.size() - at);
        coded += char(n - 1);
        coded += data.substr(at, n);
    }
    return coded + char(128);
}

PdfBitmapPtr RenderBarPage(const BarPage& c, bool bilevel, int colorMode = 1,
                           std::vector<std::string>* logged = nullptr)
{
    std::string image = BarImage(c.width, c.height);
    if (c.inverted)
        for (char& byte : image)
            byte = char(~byte);
    if (c.keptRows >= 0) {
        const std::size_t size = image.size();
        image.resize(std::size_t(c.keptRows) * std::size_t((c.width + 7) / 8));
        if (c.padded)
            image.resize(size, '\0');
    }
    std::string entries = std::string(c.imageEntries);
    if (entries.find("/ImageMask") == std::string::npos &&
        entries.find("/ColorSpace") == std::string::npos)
        entries += " /ColorSpace /DeviceGray";
    if (c.runLength) {
        image = RunLengthCoded(image);
        entries += " /Filter /RunLengthDecode";
    }
    testpdf::PageSource src;
    src.width = 500;
    src.height = 200;
    src.content = std::string(c.before) + " q " + c.cm + " cm /X Do Q " + c.after + "\n";
    src.resources = std::string("<< /XObject << /X 5 0 R >> ") + c.resources + " >>";
    src.extra = {testpdf::Stream(
        image, "/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) + " /Height " +
                   std::to_string(c.height) + " /BitsPerComponent 1 " + entries)};
    if (entries.find("/SMask") != std::string::npos) {
        std::string alpha;
        for (int i = 0; i < c.width * c.height; ++i)
            alpha += char(i % 3 == 0 ? 255 : 120);
        src.extra.push_back(testpdf::Stream(
            alpha, "/Type /XObject /Subtype /Image /Width " + std::to_string(c.width) +
                       " /Height " + std::to_string(c.height) +
                       " /ColorSpace /DeviceGray /BitsPerComponent 8"));
    }
    const std::vector<std::uint8_t> pdf = testpdf::OnePage(src);
    std::vector<std::string> log;
    auto doc = Open(pdf, logged ? logged : &log);
    auto page = doc->LoadPage(0);
    PageRenderSetup setup;
    setup.bilevelImages = bilevel;
    return RenderPageWithSetup(doc.get(), page.get(), colorMode, 1200, 480, 0, 0, 0, setup);
}

bool SameBitmaps(const PdfBitmap& a, const PdfBitmap& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() && a.Stride() == b.Stride() &&
           std::memcmp(a.Buffer(), b.Buffer(), std::size_t(a.Stride()) * std::size_t(a.Height())) ==
               0;
}

// Pixels of rows [top, bottom) that are neither white nor black.
long GrayPixels(const PdfBitmap& b, int top, int bottom)
{
    long n = 0;
    for (int y = top; y < bottom; ++y)
        n += std::count_if(b.Row(y), b.Row(y) + b.Width(),
                           [](std::uint8_t v) { return v != 0 && v != 255; });
    return n;
}

} // namespace

// A one-bit image for a page printed one bit a pixel is drawn by nearest
// pixel, the way a bi-level printer draws it: each device pixel of the
// image's box is the image pixel nearest its centre, black or white, and
// nothing grey is left for the halftone screen to break into dots. The
// library itself greys every edge, shrunk or magnified.
TEST(RenderPage, OneBitImagesAreDrawnByNearestPixelForABilevelPrinter)
{
    for (const BarPage& c :
         {BarPage{"shrunk half a percent", 1000, 200, "414.6 0 0 82.9 20.3 30.7", "", "", "", "",
                  false, false, false},
          BarPage{"shrunk by a third", 1000, 200, "277.9 0 0 55.3 20.3 30.7", "", "", "", "", false,
                  false},
          BarPage{"magnified", 600, 100, "375.2 0 0 62.6 40.2 60.1", "", "", "", "", false, false},
          BarPage{"mirrored and flipped", 1000, 200, "-277.9 0 0 -55.3 434.9 113.6", "", "", "", "",
                  true, true},
          BarPage{"image mask in black", 1000, 200, "277.9 0 0 55.3 20.3 30.7", "/ImageMask true",
                  "0 g", "", "", false, false},
          BarPage{"the whole page, in bands", 1000, 400, "500 0 0 180 0 0", "", "", "", "", false,
                  false}}) {
        SCOPED_TRACE(c.name);
        const PdfBitmapPtr ours = RenderBarPage(c, true), library = RenderBarPage(c, false);
        ASSERT_TRUE(ours && library);
        // The image lies below the line's rows.
        const int top = 40, bottom = 480;
        if (c.libraryGreys)
            EXPECT_GT(GrayPixels(*library, top, bottom), 100) << "the library drew it smooth";
        else
            EXPECT_NE(std::memcmp(ours->Buffer(), library->Buffer(),
                                  std::size_t(ours->Stride()) * std::size_t(ours->Height())),
                      0);
        EXPECT_EQ(GrayPixels(*ours, top, bottom), 0);
        int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1; // the ink's box
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < ours->Width(); ++x)
                if (ours->Row(y)[x] != 255) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                    y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
                }
        ASSERT_LT(x0, x1);
        const long bw = x1 - x0, bh = y1 - y0;
        EXPECT_NEAR(double(bw),
                    std::stod(c.cm) < 0 ? -std::stod(c.cm) * 2.4 : std::stod(c.cm) * 2.4, 2.0);
        long wrong = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < ours->Width(); ++x) {
                int expect = 255;
                if (x >= x0 && x < x1 && y >= y0 && y < y1) {
                    // Pixel k of the box has its centre at (2k + 1) / 2 of a box pixel.
                    const long kx = c.mirrored ? x1 - 1 - x : x - x0;
                    const long ky = c.flipped ? y1 - 1 - y : y - y0;
                    const int ix = int((2 * kx + 1) * c.width / (2 * bw));
                    const int iy = int((2 * ky + 1) * c.height / (2 * bh));
                    expect = BarBlack(ix, iy, c.width, c.height) ? 0 : 255;
                }
                wrong += ours->Row(y)[x] != expect;
            }
        EXPECT_EQ(wrong, 0) << "pixels other than the image's nearest";
    }
}

// The road reads a one-bit image's rows packed, straight from its stream:
// it makes of every bit the byte the library's own decoding would, whatever
// the coding, the /Decode array and however short the data.
TEST(RenderPage, OneBitImagesAreReadAsTheLibraryDecodesThem)
{
    const char* at = "277.9 0 0 55.3 20.3 30.7";
    const char* page = "500 0 0 180 0 0"; // images half the page or more go in bands
    struct Case
    {
        const char* name;
        BarPage stored, same; // drawn the same
        bool truncated;
    };
    const BarPage gray{"", 1000, 200, at, "", "", "", "", false, false};
    const BarPage mask{"", 1000, 200, at, "/ImageMask true", "0 g", "", "", false, false};
    auto with = [](BarPage c, const char* entries, bool inverted, int kept, bool padded,
                   bool runLength) {
        c.imageEntries = entries;
        c.inverted = inverted;
        c.keptRows = kept;
        c.padded = padded;
        c.runLength = runLength;
        return c;
    };
    BarPage whole = gray, wholeCoded = gray;
    whole.cm = wholeCoded.cm = page;
    wholeCoded.runLength = true;
    for (const Case& c : {
             Case{"decoded [1 0]", with(gray, "/Decode [1 0]", true, -1, false, false), gray,
                  false},
             Case{"mask decoded [1 0]",
                  with(mask, "/ImageMask true /Decode [1 0]", true, -1, false, false), mask, false},
             Case{"run-length coded", with(gray, "", false, -1, false, true), gray, false},
             Case{"the whole page, run-length coded", wholeCoded, whole, false},
             Case{"rows missing", with(gray, "", false, 120, false, false),
                  with(gray, "", false, 120, true, false), true},
             Case{"mask rows missing", with(mask, "/ImageMask true", false, 77, false, true),
                  with(mask, "/ImageMask true", false, 77, true, false), true},
         }) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        const PdfBitmapPtr stored = RenderBarPage(c.stored, true, 1, &log);
        const PdfBitmapPtr same = RenderBarPage(c.same, true);
        ASSERT_TRUE(stored && same);
        EXPECT_TRUE(SameBitmaps(*stored, *same));
        EXPECT_EQ(GrayPixels(*stored, 0, stored->Height()), 0);
        EXPECT_GT(std::count(stored->Buffer(),
                             stored->Buffer() + std::size_t(stored->Stride()) * stored->Height(),
                             0),
                  1000)
            << "nothing drawn";
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) {
                                    return l.find("padding truncated image") != std::string::npos;
                                }),
                  c.truncated ? 1 : 0);
    }
}

// A page that is one large one-bit image is drawn in bands on several
// threads, all painting from the one copy of its packed rows: the same
// bitmap on any number of threads.
TEST(RenderPage, OneBitPageIsTheSameOnAnyNumberOfThreads)
{
    BarPage c{"whole page", 1000, 400, "500 0 0 180 0 0", "", "", "", "", false, false};
    std::vector<PdfBitmapPtr> bitmaps;
    for (const char* threads : {"1", "4", "3"}) {
        ::setenv("GDIFILTER_THREADS", threads, 1);
        bitmaps.push_back(RenderBarPage(c, true));
        ASSERT_TRUE(bitmaps.back()) << threads;
    }
    ::unsetenv("GDIFILTER_THREADS");
    EXPECT_TRUE(SameBitmaps(*bitmaps[0], *bitmaps[1]));
    EXPECT_TRUE(SameBitmaps(*bitmaps[0], *bitmaps[2]));
}

// Every other image, and any one-bit image the road cannot draw as the page
// asks, is drawn by the library as before: the same bytes with the road on.
TEST(RenderPage, ImagesTheBilevelRoadCannotDrawAreDrawnAsBefore)
{
    // A page with more than the image is drawn unsmoothed, images too: the
    // library's own pixels are black and white there.
    const char* line = "0 G 2 w 10 190 m 490 190 l S";
    const char* at = "277.9 0 0 55.3 20.3 30.7";
    for (const BarPage& c :
         {BarPage{"asks for interpolation", 1000, 200, at, "/Interpolate true", "", "", "", false,
                  false},
          BarPage{"soft mask", 1000, 200, at, "/SMask 6 0 R", "", "", "", false, false},
          BarPage{"quarter turn", 1000, 200, "0 180.3 -82.9 0 300.2 10.4", "", "", "", "", false,
                  false},
          BarPage{"half opacity", 1000, 200, at, "", "/H gs", "",
                  "/ExtGState << /H << /ca 0.5 /CA 0.5 >> >>", false, false},
          BarPage{"clipped by a triangle", 1000, 200, at, "", "0 0 m 500 200 l 0 200 l h W n", "",
                  "", false, false},
          BarPage{"indexed colours", 1000, 200, at, "", "", "", "", false, false},
          BarPage{"mask clipped by a triangle", 1000, 200, at, "/ImageMask true",
                  "0 0 m 500 200 l 0 200 l h W n 0 g", "", "", false, false},
          BarPage{"too large to decode whole at full size", 7000, 7200, at, "", "", "", "", false,
                  false},
          BarPage{"on a page with other marks", 1000, 200, "277.9 0 0 55.3 20.3 30.7", "", "", line,
                  "", false, false}}) {
        SCOPED_TRACE(c.name);
        BarPage page = c;
        std::string entries = c.imageEntries;
        if (std::string(c.name) == "indexed colours")
            entries += " /ColorSpace [/Indexed /DeviceRGB 1 <000000F0F0F0>]";
        page.imageEntries = entries.c_str();
        const PdfBitmapPtr ours = RenderBarPage(page, true), library = RenderBarPage(page, false);
        ASSERT_TRUE(ours && library);
        EXPECT_EQ(std::memcmp(ours->Buffer(), library->Buffer(),
                              std::size_t(ours->Stride()) * std::size_t(ours->Height())),
                  0);
        EXPECT_GT(GrayPixels(*ours, 0, ours->Height()) +
                      std::count(ours->Buffer(),
                                 ours->Buffer() + std::size_t(ours->Stride()) * ours->Height(), 0),
                  1000)
            << "nothing drawn";
    }
    // A colour result is drawn through RGB bands: the road is for gray ones.
    const BarPage plain{"colour", 1000, 200, at, "", "", "", "", false, false};
    const PdfBitmapPtr ours = RenderBarPage(plain, true, 2),
                       library = RenderBarPage(plain, false, 2);
    ASSERT_TRUE(ours && library);
    EXPECT_EQ(std::memcmp(ours->Buffer(), library->Buffer(),
                          std::size_t(ours->Stride()) * std::size_t(ours->Height())),
              0);
}

// A page of heavy drawing goes in bands of a fixed height, on as many
// threads as allowed: the bitmap is the same for any number.
TEST(RenderPage, HeavyPageInBandsIsTheSameOnAnyNumberOfThreads)
{
    std::string image;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 20; ++x)
            image += char((x * 11) ^ (y * 7));
    testpdf::PageSource src;
    src.width = 200;
    src.height = 400;
    for (int i = 0; i < 8; ++i)
        src.content += std::to_string(0.1 * i) + " g 0 " + std::to_string(i * 20) + " m 200 " +
                       std::to_string(400 - i * 30) + " l " + std::to_string(10 + i * 5) +
                       " 400 l f\n";
    src.content += "q 20 20 m 180 60 l 100 380 l h W n /S sh Q\n"
                   "q 120 0 0 180 40 110 cm /X Do Q\n"
                   "1 g 2 w 0 0 m 200 400 l S\n";
    src.resources = "<< /XObject << /X 5 0 R >> /Shading << /S << /ShadingType 2 /ColorSpace "
                    "/DeviceGray /Coords [0 0 200 400] /Function << /FunctionType 2 /Domain [0 "
                    "1] /C0 [0.1] /C1 [0.9] /N 1 >> >> >> >>";
    src.extra = {testpdf::Stream(image, "/Type /XObject /Subtype /Image /Width 20 /Height 30 "
                                        "/ColorSpace /DeviceGray /BitsPerComponent 8")};
    const std::vector<std::uint8_t> pdf = testpdf::OnePage(src);
    std::vector<PdfBitmapPtr> bitmaps;
    for (const char* threads : {"1", "4", "3"}) {
        ::setenv("GDIFILTER_THREADS", threads, 1);
        Rendered r = Render(pdf, 1, 500, 1000);
        ::unsetenv("GDIFILTER_THREADS");
        ASSERT_TRUE(r.bitmap) << threads << " thread(s)";
        EXPECT_TRUE(Logged(r, "Page drawn in gray, 2 band(s).")) << threads << " thread(s)";
        bitmaps.push_back(std::move(r.bitmap));
    }
    const std::size_t bytes = std::size_t(bitmaps[0]->Stride()) * std::size_t(bitmaps[0]->Height());
    for (std::size_t i = 1; i < bitmaps.size(); ++i)
        EXPECT_EQ(std::memcmp(bitmaps[0]->Buffer(), bitmaps[i]->Buffer(), bytes), 0) << i;
    EXPECT_LT(Gray(*bitmaps[0], 250, 500), 250) << "nothing drawn";
}

namespace {
// Line art of many small curves all over a page (enough for bands to pay),
// many crossing some row a band could start at, text and thin rules drawn as one-pixel image masks
// stretched (as TeX draws its rules).
std::string CurvesPage()
{
    std::string content;
    unsigned seed = 50;
    auto next = [&seed](int range) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 8) % unsigned(range));
    };
    for (int i = 0; i < 4400; ++i) {
        const int x = next(640) - 14, y = next(820) - 14, r = i % 400 == 0 ? 60 : 4;
        content += std::to_string(next(10) / 10.0) + " g " + std::to_string(x) + " " +
                   std::to_string(y) + " m";
        for (int k = 0; k < 2; ++k)
            for (int p = 0; p < 3; ++p)
                content += " " + std::to_string(x + next(2 * r) - r) + "." +
                           std::to_string(next(10)) + " " + std::to_string(y + next(2 * r) - r) +
                           "." + std::to_string(next(10)) + (p == 2 ? " c" : "");
        content += i % 3 == 0 ? " h " + std::to_string(next(10) / 10.0) + " w S\n"
                   : i % 2    ? " h f*\n"
                              : " h f\n";
    }
    content +=
        "BT /F1 9 Tf 40 700 Td (Small text over many rows of a page) Tj /F1 150 Tf 0 -300 Td "
        "(Ag) Tj ET\n";
    for (int i = 0; i < 12; ++i)
        content += "q " + std::to_string(100 + i * 30) + " 0 0 0.48 60 " +
                   std::to_string(40 + i * 61) + " cm BI /W 1 /H 1 /IM true ID \x80 EI Q\n";
    return content;
}
} // namespace

// A page of line art drawn straight into its gray result in one pass is
// drawn in bands on several threads where the bands draw the same bytes:
// each band's edges are clipped to the rows of the one pass. Pages with
// what the bands cannot draw the same stay one pass, and one thread draws
// every page in one pass.
TEST(RenderPage, LineArtInBandsIsTheOnePassPage)
{
    struct Case
    {
        const char* name;
        std::string more; // drawn after the curves
        bool bands;
    };
    const Case cases[] = {
        {"curves, text and rules", "", true},
        {"and a clip", "q 50 50 m 500 90 l 300 700 l h W n 0 g 0 0 612 792 re f Q", false},
        {"and text in a font of glyph procedures", "BT /F3 30 Tf 100 200 Td (aaa) Tj ET", false},
        {"and a rule off the page", "q 700 0 0 2 -20 400 cm BI /W 1 /H 1 /IM true ID \x80 EI Q",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testpdf::PageSource src;
        src.content = CurvesPage() + c.more;
        src.resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"
                        " /F3 << /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix"
                        " [0.1 0 0 0.1 0 0] /CharProcs << /a 5 0 R >> /Encoding << /Type"
                        " /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97"
                        " /Widths [10] >> >> >>";
        src.extra = {testpdf::Stream("10 0 0 0 10 10 d1 1 1 8 8 re f")};
        const std::vector<std::uint8_t> pdf = testpdf::OnePage(src);
        std::vector<PdfBitmapPtr> bitmaps;
        for (const char* threads : {"1", "4", "3"}) {
            ::setenv("GDIFILTER_THREADS", threads, 1);
            std::vector<std::string> log;
            auto doc = Open(pdf, &log);
            auto page = doc->LoadPage(0);
            PageRenderSetup setup;
            int bands = 0;
            setup.bandsDrawn = &bands;
            bitmaps.push_back(
                RenderPageWithSetup(doc.get(), page.get(), 1, 1275, 1650, 0, 0, 0, setup));
            ::unsetenv("GDIFILTER_THREADS");
            ASSERT_TRUE(bitmaps.back()) << threads << " thread(s)";
            EXPECT_EQ(bands > 1, c.bands && threads[0] != '1') << threads << " thread(s)";
            // The log says how the page is drawn, not how it was split.
            EXPECT_EQ(std::count(log.begin(), log.end(), "Page drawn in gray, 1 band(s)."), 1);
        }
        const std::size_t bytes =
            std::size_t(bitmaps[0]->Stride()) * std::size_t(bitmaps[0]->Height());
        for (std::size_t i = 1; i < bitmaps.size(); ++i)
            EXPECT_EQ(std::memcmp(bitmaps[0]->Buffer(), bitmaps[i]->Buffer(), bytes), 0) << i;
        EXPECT_LT(std::count(bitmaps[0]->Buffer(), bitmaps[0]->Buffer() + bytes, std::uint8_t(255)),
                  std::ptrdiff_t(bytes - bytes / 20))
            << "little drawn";
    }
}

// A page with margins drawn straight into its gray result keeps its margins'
// columns in place when asked: each row holds the same window pixels as
// the rows moved together, only Stride() apart as the area's rows are.
TEST(RenderPage, MarginColumnsLeftInPlaceHoldTheWindowsPixels)
{
    const std::vector<std::uint8_t> pdf =
        Page100("0 g 0 0 100 3 re f 0.5 g 1 1 98 97 re f 0 g 2 w 0 0 m 100 100 l S "
                "0.2 g 0 50 m 100 60 l 0 70 l f");
    for (const int gray : {1, 2}) { // gray drawn direct; colour through bands (no effect)
        SCOPED_TRACE("colour mode " + std::to_string(gray));
        std::vector<std::string> log;
        auto doc = Open(pdf, &log);
        auto render = [&](bool kept) {
            auto page = doc->LoadPage(0);
            PageRenderSetup setup;
            setup.leaveWhiteRowsUnwritten = true;
            setup.leaveMarginColumns = kept;
            return RenderPageWithSetup(doc.get(), page.get(), gray, 421, 440, 0, 31, 20, setup);
        };
        const PdfBitmapPtr moved = render(false), kept = render(true);
        ASSERT_TRUE(moved && kept);
        ASSERT_EQ(kept->Width(), 421);
        ASSERT_EQ(kept->Height(), moved->Height());
        ASSERT_EQ(kept->InkTop(), moved->InkTop());
        ASSERT_EQ(kept->InkBottom(), moved->InkBottom());
        if (gray == 1) {
            EXPECT_EQ(kept->Stride(), 483 + 1) << "the area's rows (483 wide, padded)";
        }
        const std::size_t rowBytes = std::size_t(kept->Width() * kept->BitsPerPixel() / 8);
        for (int y = kept->InkTop(); y < kept->InkBottom(); ++y)
            ASSERT_EQ(std::memcmp(kept->Row(y), moved->Row(y), rowBytes), 0) << "row " << y;
        EXPECT_LT(kept->Row(kept->InkTop())[0], 128) << "nothing drawn";
    }
}

// Rows that nothing on the page reaches are white and, when the caller asks,
// left as the buffer held them: a black page renders first, so its buffer
// (kept by the document) still holds black where the next page writes nothing.
TEST(RenderPage, RowsNothingReachesAreWhiteOrLeftUnwritten)
{
    const std::vector<std::uint8_t> pdf = testpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        testpdf::Stream("0 g 0 0 200 200 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 6 0 R >>",
        testpdf::Stream("0 g 20 20 60 10 re f"),
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 8 0 R >>",
        testpdf::Stream("0.9 0.2 0.1 rg 20 20 60 10 re f"),
    });
    for (const int colorMode : {1, 2}) {
        for (const int page : {1, 2}) {
            SCOPED_TRACE("colour mode " + std::to_string(colorMode) + ", page " +
                         std::to_string(page + 1));
            std::vector<std::string> log;
            auto doc = Open(pdf, &log);
            auto render = [&](int index, bool leave) {
                auto p = doc->LoadPage(index);
                PageRenderSetup setup;
                setup.leaveWhiteRowsUnwritten = leave;
                return RenderPageWithSetup(doc.get(), p.get(), colorMode, 480, 480, 0, 0, 0, setup);
            };
            PdfBitmapPtr white = render(page, false);
            ASSERT_TRUE(white);
            // The box covers rows 408..431 (y 20..30 of 200 at 2.4 pixels a point).
            EXPECT_LE(white->InkTop(), 408);
            EXPECT_GE(white->InkBottom(), 432);
            EXPECT_GT(white->InkTop(), 300) << "the ink rows reach far above the box";
            EXPECT_LT(white->Row(420)[120 * (colorMode == 2 ? 3 : 1) + 1], 200);
            const int rowBytes = white->Width() * white->BitsPerPixel() / 8;
            for (int y = 0; y < white->Height(); ++y) {
                if (y >= white->InkTop() && y < white->InkBottom())
                    continue;
                const std::uint8_t* row = white->Row(y);
                ASSERT_EQ(std::count(row, row + rowBytes, 255), rowBytes) << "row " << y;
            }
            const std::vector<std::uint8_t> expected(
                white->Buffer(), white->Buffer() + std::size_t(white->Stride()) * std::size_t(480));
            const int inkTop = white->InkTop(), inkBottom = white->InkBottom();
            const int stride = white->Stride();
            white.reset();
            ASSERT_TRUE(render(0, false)); // black, given back to the document's buffers
            const PdfBitmapPtr left = render(page, true);
            ASSERT_TRUE(left);
            EXPECT_EQ(left->InkTop(), inkTop);
            EXPECT_EQ(left->InkBottom(), inkBottom);
            for (int y = inkTop; y < inkBottom; ++y)
                ASSERT_EQ(std::memcmp(left->Row(y), &expected[std::size_t(y) * std::size_t(stride)],
                                      std::size_t(rowBytes)),
                          0)
                    << "row " << y;
            if (colorMode == 1 && page == 1) { // drawn in gray, straight into the result
                EXPECT_EQ(left->Row(10)[10], 0) << "a row outside the ink was written";
            }
        }
    }
}

// ---- optional content -------------------------------------------------------

namespace {

// A 100 x 100 page with five marks of 20 x 20, each under optional content:
//   "Off"    (left of the bottom row)      a layer OFF in the default configuration
//            (an alternate configuration that has it ON must not count)
//   "On"     (middle of the bottom row)    a layer ON
//   "Screen" (right of the bottom row)     a layer for the screen only (print state
//            OFF, applied by the configuration's print event)
//   "AnyOff" (left of the middle row)      a membership dictionary /AnyOff over On and
//            Off: visible, since Off is off
//   "AllOn"  (middle of the middle row)    /AllOn over On and Off: hidden
// and a widget annotation whose appearance lies in the screen-only layer.
std::vector<std::uint8_t> LayeredPage()
{
    return testpdf::Build({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << /OFF [6 0 "
        "R] /AS [<< /Event /Print /OCGs [7 0 R] /Category [/Print] >>] >> /Configs [<< /OFF [] >>] "
        ">> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Annots [9 0 R] "
        "/Resources << /Properties << /Off 6 0 R /On 5 0 R /Screen 7 0 R /Any 8 0 R /All 11 0 R >> "
        ">> >>",
        testpdf::Stream("/OC /Off BDC 0 g 0 0 20 20 re f EMC\n"
                        "/OC /On BDC 0 g 30 0 20 20 re f EMC\n"
                        "/OC /Screen BDC 0 g 60 0 20 20 re f EMC\n"
                        "/OC /Any BDC 0 g 0 40 20 20 re f EMC\n"
                        "/OC /All BDC 0 g 30 40 20 20 re f EMC\n"),
        "<< /Type /OCG /Name (On) >>",
        "<< /Type /OCG /Name (Off) >>",
        "<< /Type /OCG /Name (Screen) /Usage << /Print << /PrintState /OFF >> /View << /ViewState "
        "/ON >> >> >>",
        "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AnyOff >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /Rect [60 40 80 60] /F 4 /OC 7 0 R /AP "
        "<< /N 10 0 R >> >>",
        testpdf::Stream("0 g 0 0 20 20 re f", "/Type /XObject /Subtype /Form /BBox [0 0 20 20]"),
        "<< /Type /OCMD /OCGs [5 0 R 6 0 R] /P /AllOn >>",
    });
}

} // namespace

TEST(OptionalContent, PagesAreRenderedAsForPrinting)
{
    const Rendered r = Render(LayeredPage(), 1, 100, 100);
    ASSERT_TRUE(r.bitmap);
    const PdfBitmap& b = *r.bitmap;
    EXPECT_EQ(Gray(b, 10, 90), 255) << "a layer OFF in the default configuration printed";
    EXPECT_EQ(Gray(b, 40, 90), 0) << "a layer ON did not print";
    EXPECT_EQ(Gray(b, 70, 90), 255) << "a screen-only layer printed";
    EXPECT_EQ(Gray(b, 10, 50), 0) << "content under /AnyOff with one layer off did not print";
    EXPECT_EQ(Gray(b, 40, 50), 255) << "content under /AllOn with one layer off printed";
    EXPECT_EQ(Gray(b, 70, 50), 255) << "a widget in a screen-only layer printed";
}

// Layers with identical dictionaries (a form's three "Holdout" layers, as a
// form tool writes them): only the one ON in the default configuration
// prints, whichever of them is listed first.
TEST(OptionalContent, LayersWithIdenticalDictionariesKeepTheirOwnStates)
{
    struct Case
    {
        const char* off; // the /D /OFF array
        bool printed[3]; // marks under objects 5, 6 and 7
    };
    for (const Case& c :
         {Case{"[6 0 R 7 0 R]", {true, false, false}}, Case{"[5 0 R 7 0 R]", {false, true, false}},
          Case{"[5 0 R 6 0 R]", {false, false, true}}}) {
        const std::vector<std::uint8_t> pdf = testpdf::Build({
            std::string("<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 "
                        "R] /D << /OFF ") +
                c.off + " >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
            "/Properties << /A 5 0 R /B 6 0 R /C 7 0 R >> >> >>",
            testpdf::Stream("/OC /A BDC 0 g 0 0 20 20 re f EMC\n"
                            "/OC /B BDC 0 g 30 0 20 20 re f EMC\n"
                            "/OC /C BDC 0 g 60 0 20 20 re f EMC\n"),
            "<< /Type /OCG /Name (Holdout) >>",
            "<< /Type /OCG /Name (Holdout) >>",
            "<< /Type /OCG /Name (Holdout) >>",
        });
        const Rendered r = Render(pdf, 1, 100, 100);
        ASSERT_TRUE(r.bitmap);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Gray(*r.bitmap, 10 + 30 * i, 90), c.printed[i] ? 0 : 255)
                << "OFF " << c.off << ": the layer of object " << 5 + i;
    }
}

// ---- objects that cannot be drawn ------------------------------------------

struct SkipCase
{
    const char* name;
    std::vector<std::uint8_t> (*make)();
    bool leftOut = true; // false: the library draws it after all (a mask reads 1 bit)
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }
class UndrawableObject : public ::testing::TestWithParam<SkipCase>
{};

namespace {

// A page that draws `content` (with XObject /X = object 5 and font /T = object
// 5 when given), then a black square at the bottom left.
std::vector<std::uint8_t> PageDrawing(const std::string& content, std::vector<std::string> extra)
{
    testpdf::PageSource src;
    src.width = 100;
    src.height = 100;
    src.content = content + "\n0 g 0 0 20 20 re f\n";
    src.resources = "<< /XObject << /X 5 0 R >> /Font << /T 5 0 R >> >>";
    src.extra = std::move(extra);
    return testpdf::OnePage(src);
}

std::vector<std::uint8_t> NestedForms(int depth)
{
    std::vector<std::string> forms;
    for (int i = 0; i < depth; ++i) {
        const bool last = i == depth - 1;
        forms.push_back(testpdf::Stream(
            last ? "0 g 50 50 5 5 re f" : "/X Do",
            "/Type /XObject /Subtype /Form /BBox [0 0 100 100]" +
                (last ? std::string()
                      : " /Resources << /XObject << /X " + std::to_string(6 + i) + " 0 R >> >>")));
    }
    return PageDrawing("/X Do", forms);
}

} // namespace

TEST_P(UndrawableObject, IsSkippedAndTheRestOfThePagePrints)
{
    const Rendered r = Render(GetParam().make(), 1, 100, 100);
    std::string log;
    for (const std::string& l : r.log)
        log += l + "\n";
    ASSERT_TRUE(r.bitmap) << "the page failed:\n" << log;
    EXPECT_EQ(Gray(*r.bitmap, 10, 90), 0) << "the rest of the page was lost";
    if (GetParam().leftOut) {
        EXPECT_TRUE(log.find("Left out of the page: ") != std::string::npos ||
                    log.find("could not be drawn and were left out") != std::string::npos)
            << "nothing says what was left out:\n"
            << log;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Objects, UndrawableObject,
    ::testing::Values(
        SkipCase{"ImageOfNegativeWidth",
                 [] {
                     return PageDrawing("q 50 0 0 50 40 40 cm /X Do Q",
                                        {testpdf::Stream(std::string(50, '\x80'),
                                                         "/Type /XObject /Subtype /Image /Width "
                                                         "-5 /Height 10 /ColorSpace /DeviceGray "
                                                         "/BitsPerComponent 8")});
                 }},
        SkipCase{"CorruptJpeg2000",
                 [] {
                     return PageDrawing(
                         "q 50 0 0 50 40 40 cm /X Do Q",
                         {testpdf::Stream(std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) +
                                              std::string(200, 'g'),
                                          "/Type /XObject /Subtype /Image /Width 10 /Height 10 "
                                          "/Filter /JPXDecode")});
                 }},
        SkipCase{"ImageOfSevenBitSamples",
                 [] {
                     return PageDrawing("q 50 0 0 50 40 40 cm /X Do Q",
                                        {testpdf::Stream(std::string(100, '\x55'),
                                                         "/Type /XObject /Subtype /Image /Width "
                                                         "10 /Height 10 /ColorSpace /DeviceGray "
                                                         "/BitsPerComponent 7")});
                 }},
        SkipCase{"ImageMaskOfSevenBitSamples",
                 [] {
                     return PageDrawing("q 50 0 0 50 40 40 cm 0 g /X Do Q",
                                        {testpdf::Stream(std::string(100, '\x55'),
                                                         "/Type /XObject /Subtype /Image /Width "
                                                         "10 /Height 10 /ImageMask true "
                                                         "/BitsPerComponent 7")});
                 },
                 false},
        SkipCase{"ImageWithAnUnknownPredictor",
                 [] {
                     return PageDrawing("q 50 0 0 50 40 40 cm /X Do Q",
                                        {testpdf::Stream(std::string(110, '\x10'),
                                                         "/Type /XObject /Subtype /Image /Width "
                                                         "10 /Height 10 /ColorSpace /DeviceGray "
                                                         "/BitsPerComponent 8 /DecodeParms << "
                                                         "/Predictor 99 /Columns 10 >>")});
                 },
                 false},
        SkipCase{"ImageOfSevenBitsBadPredictorAndDeepArrays",
                 [] {
                     return PageDrawing("q 50 0 0 50 40 40 cm /X Do Q",
                                        {testpdf::Stream(std::string(110, '\x10'),
                                                         "/Type /XObject /Subtype /Image /Width "
                                                         "10 /Height 10 /ColorSpace /DeviceGray "
                                                         "/BitsPerComponent 7 /DecodeParms << "
                                                         "/Predictor 99 /Columns 10 >> /Foo " +
                                                             std::string(100000, '[') +
                                                             std::string(100000, ']'))});
                 }},
        SkipCase{"ImageWithArraysNestedAHundredThousandDeep",
                 [] {
                     return PageDrawing("q 50 0 0 50 40 40 cm /X Do Q",
                                        {testpdf::Stream(std::string(100, '\x10'),
                                                         "/Type /XObject /Subtype /Image /Width "
                                                         "10 /Height 10 /ColorSpace /DeviceGray "
                                                         "/BitsPerComponent 8 /Decode " +
                                                             std::string(100000, '[') +
                                                             std::string(100000, ']'))});
                 }},
        SkipCase{"FormsNestedAThousandDeep", [] { return NestedForms(1000); }},
        SkipCase{"RecursiveType3Font",
                 [] {
                     return PageDrawing(
                         "BT /T 50 Tf 20 60 Td (a) Tj ET",
                         {"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix "
                          "[0.001 0 0 0.001 0 0] /CharProcs << /a 6 0 R >> /Encoding << /Type "
                          "/Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths "
                          "[1000] /Resources << /Font << /T 5 0 R >> >> >>",
                          testpdf::Stream("1000 0 d0 BT /T 1 Tf (a) Tj ET 0 0 500 500 re f")});
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- nesting ----------------------------------------------------------------

namespace {

// A chain of `depth` objects nested in one another; level i (from 0) draws a
// 1-point bar at x = i, y 40..60 before it uses the next level. kind: how the
// next level is reached. The page itself then draws a square at the bottom
// left.
enum class Nest
{
    Forms,     // /X Do
    Patterns,  // a fill with a tiling pattern whose one cell is the next level
    SoftMasks, // a transparency group whose soft mask is the next level
};

std::vector<std::uint8_t> Chain(Nest kind, int depth)
{
    std::vector<std::string> objects;
    for (int i = 0; i < depth; ++i) {
        const bool last = i == depth - 1;
        const std::string next = std::to_string(6 + i) + " 0 R";
        const std::string bar = "0 g " + std::to_string(i) + " 40 1 20 re f";
        switch (kind) {
        case Nest::Forms:
            objects.push_back(testpdf::Stream(
                bar + (last ? "" : " /X Do"),
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100]" +
                    (last ? std::string() : " /Resources << /XObject << /X " + next + " >> >>")));
            break;
        case Nest::Patterns:
            objects.push_back(testpdf::Stream(
                bar + (last ? "" : " /Pattern cs /P scn 0 0 100 100 re f"),
                "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] "
                "/XStep 1000 /YStep 1000 /Resources << " +
                    (last ? std::string() : "/Pattern << /P " + next + " >>") + " >>"));
            break;
        case Nest::SoftMasks:
            objects.push_back(testpdf::Stream(
                std::string(last ? "" : "/S gs ") + "1 g 0 0 100 100 re f",
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>" +
                    (last ? std::string()
                          : " /Resources << /ExtGState << /S << /SMask << /S /Luminosity /G " +
                                next + " >> >> >> >>")));
            break;
        }
    }
    testpdf::PageSource src;
    src.width = 100;
    src.height = 100;
    src.extra = objects;
    switch (kind) {
    case Nest::Forms:
        src.content = "/X Do";
        src.resources = "<< /XObject << /X 5 0 R >> >>";
        break;
    case Nest::Patterns:
        src.content = "/Pattern cs /P scn 0 0 100 100 re f";
        src.resources = "<< /Pattern << /P 5 0 R >> >>";
        break;
    case Nest::SoftMasks:
        src.content = "q /S gs 0 g 30 70 40 20 re f Q";
        src.resources = "<< /ExtGState << /S << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>";
        break;
    }
    src.content += "\n0 g 0 0 20 20 re f\n";
    return testpdf::OnePage(src);
}

// Levels whose bar was drawn.
int BarsDrawn(const PdfBitmap& b)
{
    int n = 0;
    for (int x = 0; x < 100; ++x)
        n += Gray(b, x, 50) < 128;
    return n;
}

bool LoggedPart(const Rendered& r, const std::string& part)
{
    return std::any_of(r.log.begin(), r.log.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

} // namespace

TEST(Nesting, SixtyFourLevelsOfFormsPrintEveryLevelAndDeeperOnesAreLeftOut)
{
    const Rendered full = Render(Chain(Nest::Forms, 64), 1, 100, 100);
    ASSERT_TRUE(full.bitmap);
    EXPECT_EQ(BarsDrawn(*full.bitmap), 64);
    EXPECT_FALSE(LoggedPart(full, "nested"));
    for (int depth : {65, 70, 1000}) {
        const Rendered deep = Render(Chain(Nest::Forms, depth), 1, 100, 100);
        ASSERT_TRUE(deep.bitmap) << depth;
        EXPECT_EQ(BarsDrawn(*deep.bitmap), 64) << depth;
        EXPECT_EQ(Gray(*deep.bitmap, 10, 90), 0) << "the rest of the page was lost";
        EXPECT_TRUE(Logged(deep, "Left out of the page: forms nested more than 64 deep")) << depth;
        EXPECT_FALSE(LoggedPart(deep, "overflow")) << depth;
    }
}

TEST(Nesting, PatternsAndSoftMasksTooDeepForTheLibraryCostOnlyThemselves)
{
    // Patterns cost the library's stack like forms: 70 levels fit.
    const Rendered patterns = Render(Chain(Nest::Patterns, 70), 1, 100, 100);
    ASSERT_TRUE(patterns.bitmap);
    EXPECT_EQ(BarsDrawn(*patterns.bitmap), 70);
    // Deeper ones are left out before the library runs out of stack.
    const Rendered deepPatterns = Render(Chain(Nest::Patterns, 120), 1, 100, 100);
    ASSERT_TRUE(deepPatterns.bitmap);
    EXPECT_EQ(BarsDrawn(*deepPatterns.bitmap), kNestingSlots / kSlotsPerPattern);
    EXPECT_TRUE(LoggedPart(deepPatterns, "patterns nested deeper than the PDF library can read"));
    EXPECT_FALSE(LoggedPart(deepPatterns, "overflow"));
    EXPECT_EQ(Gray(*deepPatterns.bitmap, 10, 90), 0);
    // A soft mask within a soft mask within... used to cost the whole page.
    for (int depth : {30, 80}) {
        const Rendered masks = Render(Chain(Nest::SoftMasks, depth), 1, 100, 100);
        ASSERT_TRUE(masks.bitmap) << depth;
        EXPECT_EQ(Gray(*masks.bitmap, 10, 90), 0) << depth;
        EXPECT_FALSE(LoggedPart(masks, "overflow")) << depth;
        EXPECT_EQ(LoggedPart(masks, "soft masks nested deeper"),
                  depth * kSlotsPerSoftMask > kNestingSlots)
            << depth;
    }
}
