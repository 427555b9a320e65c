// A whole page through the PCL XL route: the base render status hands every
// object to a PCL XL renderer whose stream a test-side reader takes apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "print/gdifilter/render/pclxl/pclxlrenderer.h"
#include "print/gdifilter/render/pclxl/pclxltokenizer.h"
#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/render/testpdf.h"

using namespace gdirender;
using pclxl::test::XlOperator;

namespace {

std::vector<std::uint8_t> MixedPage()
{
    testpdf::PageSource src;
    src.width = 200;
    src.height = 200;
    src.content =
        // a clipped red square and a dashed and a solid stroke
        "q 10 10 150 150 re W n 1 0 0 rg 20 20 100 100 re f Q "
        "0 0 1 RG 3 w [6 3] 0 d 10 180 m 190 180 l S [] 0 d 10 170 m 190 170 l S "
        // half-transparent fill: captured
        "q /GS1 gs 0 g 120 120 40 40 re f Q "
        // text
        "BT /F1 24 Tf 30 60 Td (Hello) Tj ET "
        // a 2x2 gray image
        "q 40 0 0 40 140 20 cm BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 008080FF> EI Q";
    src.resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> "
                    "/ExtGState << /GS1 << /ca 0.5 >> >> >>";
    return testpdf::OnePage(src);
}

struct XlRun
{
    PdfBitmapPtr bitmap;
    std::vector<std::uint8_t> stream;
    std::vector<std::string> log;
};

XlRun RenderThroughPclXl(const std::vector<std::uint8_t>& pdf)
{
    XlRun run;
    auto doc = PdfDocument::LoadMemory(
        pdf, [&](vx::LogLevel, std::string_view l) { run.log.emplace_back(l); });
    auto page = doc->LoadPage(0);
    std::shared_ptr<Varnix_PCLXLRenderer> renderer;
    PageRenderSetup setup;
    setup.renderStatusType = 0;
    setup.makeRenderer = [&](fz_context* ctx, int w, int h, int colorSpace, LogFn log) {
        pclxl::PclXlOutputSink sink{[&](const std::uint8_t* b, std::size_t n, void*) {
                                        run.stream.insert(run.stream.end(), b, b + n);
                                    },
                                    nullptr};
        renderer = std::make_shared<Varnix_PCLXLRenderer>(ctx, 2, w, h, "", colorSpace, 600, 600,
                                                          sink, log);
        renderer->BeginDocument();
        renderer->StartPage();
        return renderer;
    };
    run.bitmap = RenderPageWithSetup(doc.get(), page.get(), 1, 400, 400, 0, 0, 0, setup);
    if (renderer) {
        renderer->EndPage();
        renderer->EndDocument();
    }
    return run;
}

int Count(const std::vector<XlOperator>& ops, std::uint8_t code)
{
    return int(
        std::count_if(ops.begin(), ops.end(), [&](const auto& o) { return o.code == code; }));
}

} // namespace

TEST(PclXlPage, WholePageStreamReadsBackBalanced)
{
    const XlRun run = RenderThroughPclXl(MixedPage());
    ASSERT_TRUE(run.bitmap);
    std::vector<XlOperator> ops;
    std::string err;
    ASSERT_TRUE(pclxl::test::Tokenize(run.stream, &ops, &err)) << err;
    ASSERT_TRUE(pclxl::test::Validate(ops, &err)) << err << "\n" << pclxl::test::Sequence(ops);
    EXPECT_EQ(Count(ops, pclxl::kBeginPage), 1);
    EXPECT_EQ(Count(ops, pclxl::kEndPage), 1);
    // Every path ends in a paint or a clip.
    EXPECT_EQ(Count(ops, pclxl::kNewPath), Count(ops, pclxl::kPaintPath) +
                                               Count(ops, pclxl::kSetClipReplace) +
                                               Count(ops, pclxl::kSetClipIntersect));
    // The square and the solid line as vectors, the clip mirrored and reset.
    EXPECT_EQ(Count(ops, pclxl::kPaintPath), 2);
    EXPECT_EQ(Count(ops, pclxl::kSetClipReplace), 1);
    EXPECT_EQ(Count(ops, pclxl::kSetClipToPage), 1);
    // One font, five characters of "Hello" less the repeated l, one text run.
    EXPECT_EQ(Count(ops, pclxl::kBeginFontHeader), 1);
    EXPECT_EQ(Count(ops, pclxl::kBeginChar), 4);
    EXPECT_EQ(Count(ops, pclxl::kBeginChar), Count(ops, pclxl::kEndChar));
    EXPECT_GE(Count(ops, pclxl::kText), 1);
    // Images: the gray image, then the dashed line and the half-transparent
    // square captured as rasters.
    EXPECT_EQ(Count(ops, pclxl::kBeginImage), 3);
    EXPECT_NE(std::find(run.log.begin(), run.log.end(), "Image 0: bpp=8"), run.log.end());
    EXPECT_EQ(std::count(run.log.begin(), run.log.end(), "Image 1:"), 2);
}

TEST(PclXlPage, PageBitmapIsTheSameWithTheRoute)
{
    const auto pdf = MixedPage();
    const XlRun run = RenderThroughPclXl(pdf);
    auto doc = PdfDocument::LoadMemory(pdf);
    auto page = doc->LoadPage(0);
    const PdfBitmapPtr plain = VARNIX_RenderPageToBmp(doc.get(), page.get(), 1, 400, 400, 0, 0, 0);
    ASSERT_TRUE(run.bitmap && plain);
    ASSERT_EQ(run.bitmap->Height(), plain->Height());
    for (int y = 0; y < plain->Height(); ++y)
        ASSERT_TRUE(std::equal(plain->Row(y), plain->Row(y) + plain->Stride(), run.bitmap->Row(y)))
            << "row " << y;
}
