/*
 * Tests the placement transform by itself, then whole documents made in a temporary folder. The
 * round-trip tests make an input with WriteTestPdf, build an output from it with PdfWriter and
 * look for the labels in the extracted text, so a label's place shows how its page was turned or
 * mirrored. Text boxes measure y down from the top of the page, while Rect and Matrix measure it
 * up from the bottom.
 */
#include "platform/pdf/pdfdocument.h"

#include "platform/pdf/pagetext.h"
#include "platform/pdf/testpdf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vx::pdf {
namespace {

class PdfDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so the template must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/vxpdf_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    int FileCount() const
    {
        int n = 0;
        if (DIR* d = ::opendir(m_dir.c_str())) {
            // Names that begin with a dot are skipped, which keeps the entries . and .. out of the
            // count.
            while (dirent* e = ::readdir(d))
                n += e->d_name[0] != '.';
            ::closedir(d);
        }
        return n;
    }
    std::string m_dir;
};

// Compares whole lines and returns the first match, or null when there is none. The pointer leads
// into page.lines, so the page must outlive it.
const TextLine* Find(const PageText& page, const std::string& text)
{
    for (const TextLine& l : page.lines)
        if (l.text == text)
            return &l;
    return nullptr;
}

struct TurnCase
{
    const char* name;
    int angle;
    // where the page's top-left corner must land, in target fractions (0 left/bottom, 1 right/top)
    double cornerX, cornerY;
};

class FitRotate : public ::testing::TestWithParam<TurnCase>
{};

TEST_P(FitRotate, TopLeftCornerLandsWhereTheTurnPutsIt)
{
    const Rect box{10, 20, 110, 220}; // 100 x 200, off the origin
    // A quarter turn swaps the target's sides, so the turned box fills it exactly, at scale 1 and
    // with no centring gap.
    const bool sideways = GetParam().angle % 180 != 0;
    const Rect target{0, 0, sideways ? 200.0 : 100.0, sideways ? 100.0 : 200.0};
    const Matrix m = FitRotateTransform(box, GetParam().angle, target);
    double x = 0, y = 0;
    // The top-left corner is (10, 220), since y grows upwards; at 90 degrees it must land at (200,
    // 100), fractions 1 and 1.
    m.Apply(box.x0, box.y1, &x, &y);
    EXPECT_NEAR(x, GetParam().cornerX * target.width(), 1e-9);
    EXPECT_NEAR(y, GetParam().cornerY * target.height(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Angles, FitRotate,
                         ::testing::Values(TurnCase{"Upright", 0, 0, 1},
                                           TurnCase{"QuarterClockwise", 90, 1, 1},
                                           TurnCase{"HalfTurn", 180, 1, 0},
                                           TurnCase{"QuarterAnticlockwise", 270, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FitRotateScale, ShrinksToFitAndCentresButNeverEnlarges)
{
    // The width decides the scale: 100 / 200 gives 0.5, while the height alone would allow 1.
    const Matrix shrink = FitRotateTransform({0, 0, 200, 100}, 0, {0, 0, 100, 100});
    EXPECT_DOUBLE_EQ(shrink.a, 0.5);
    EXPECT_DOUBLE_EQ(shrink.f, 25.0); // 50 pt high, centred in 100
    // There is room for twice the size, but the scale stays 1 and (100 - 50) / 2 = 25 is left on
    // each side.
    const Matrix same = FitRotateTransform({0, 0, 50, 50}, 0, {0, 0, 100, 100});
    EXPECT_DOUBLE_EQ(same.a, 1.0);
    EXPECT_DOUBLE_EQ(same.e, 25.0);
}

TEST_F(PdfDir, CopiedAndBlankPagesKeepOrderAndBoxes)
{
    auto pages = LabelledPages(3);
    pages[1].width = 420;
    pages[1].height = 595;
    WriteTestPdf(Path("in.pdf"), pages);
    PdfDocument src = PdfDocument::Open(Path("in.pdf"));
    ASSERT_EQ(src.PageCount(), 3);
    PdfWriter w;
    // Indices count from 0 and labels from 1, so index 2 is P3. Taking pages out of source order
    // shows that the output follows the calls.
    w.AppendPage(src, 2);
    w.AppendBlankPage({0, 0, 300, 400});
    w.AppendPage(src, 1);
    w.Write(Path("out.pdf"));

    PdfDocument out = PdfDocument::Open(Path("out.pdf"));
    ASSERT_EQ(out.PageCount(), 3);
    EXPECT_DOUBLE_EQ(out.MediaBox(1).width(), 300);
    EXPECT_DOUBLE_EQ(out.MediaBox(2).width(), 420);
    const auto text = ReadPageTexts(Path("out.pdf"));
    EXPECT_NE(Find(text[0], "P3"), nullptr);
    EXPECT_TRUE(text[1].lines.empty());
    EXPECT_NE(Find(text[2], "P2"), nullptr);
    EXPECT_EQ(FileCount(), 2); // no work file left beside the output
}

TEST_F(PdfDir, PlacedPageIsTurnedAndMirrored)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(1)); // label at the top left of a portrait page
    PdfDocument src = PdfDocument::Open(Path("in.pdf"));
    PdfWriter w;
    const Rect landscape{0, 0, 792, 612};
    // The label's baseline starts at (36, 732) on the 612 x 792 page. A clockwise quarter turn
    // takes (x, y) to (y, 612 - x), here (732, 576), which is 36 below the top.
    w.AppendPlacedPage(src, 0, landscape, 90, PdfWriter::Mirror::None);
    // The start of the label moves to x = 612 - 36 = 576, and the text runs leftwards from there.
    w.AppendPlacedPage(src, 0, {0, 0, 612, 792}, 0, PdfWriter::Mirror::LeftRight);
    // The anticlockwise turn takes the label's start to (60, 36); the mirroring then makes y 612 -
    // 36 = 576.
    w.AppendPlacedPage(src, 0, landscape, 270, PdfWriter::Mirror::TopBottom);
    w.Write(Path("out.pdf"));

    const auto text = ReadPageTexts(Path("out.pdf"));
    ASSERT_EQ(text.size(), 3u);
    EXPECT_FLOAT_EQ(text[0].width, 792);
    // Turned clockwise: the top-left label now stands at the top right.
    ASSERT_FALSE(text[0].lines.empty());
    EXPECT_GT(text[0].lines[0].x0, 700);
    EXPECT_LT(text[0].lines[0].y1, 300);
    // Mirrored left-right: the label's box moves to the right edge.
    ASSERT_FALSE(text[1].lines.empty());
    EXPECT_GT(text[1].lines[0].x0, 500);
    EXPECT_LT(text[1].lines[0].y1, 100);
    // Turned anticlockwise the label is at the bottom left; mirrored top to bottom, top left.
    ASSERT_FALSE(text[2].lines.empty());
    EXPECT_LT(text[2].lines[0].x1, 100);
    EXPECT_LT(text[2].lines[0].y1, 300);
}

TEST_F(PdfDir, PageRotationIsAppliedBeforeTheTurn)
{
    auto pages = LabelledPages(1);
    pages[0].rotate = 90; // shown landscape
    WriteTestPdf(Path("in.pdf"), pages);
    PdfDocument src = PdfDocument::Open(Path("in.pdf"));
    EXPECT_EQ(src.Rotation(0), 90);
    PdfWriter w;
    // With angleCw 0 the turn can come only from /Rotate. Were it ignored, the portrait page would
    // shrink to about 0.77 and the label would start near x = 187.
    w.AppendPlacedPage(src, 0, {0, 0, 792, 612}, 0, PdfWriter::Mirror::None);
    w.Write(Path("out.pdf"));
    const auto text = ReadPageTexts(Path("out.pdf"));
    ASSERT_EQ(text.size(), 1u);
    ASSERT_FALSE(text[0].lines.empty());
    // As displayed with /Rotate 90 the label sits at the top right; so it must here.
    EXPECT_GT(text[0].lines[0].x0, 700);
}

TEST_F(PdfDir, FailedWriteLeavesTheOldFileAndNoWorkFile)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(1));
    PdfWriter w;
    w.AppendBlankPage({0, 0, 100, 100});
    // The folder in this path does not exist, so the write must fail, and in.pdf must stay the one
    // file counted.
    EXPECT_THROW(w.Write(Path("missing/out.pdf")), PdfError);
    EXPECT_EQ(FileCount(), 1);
    {
        // The stream is a temporary, closed at the end of the statement, so the old bytes are in
        // the file before Write runs.
        std::ofstream(Path("out.pdf")) << "old";
    }
    // The same writer is used again after its failed attempt, and its one blank page replaces the
    // old bytes.
    w.Write(Path("out.pdf"));
    EXPECT_EQ(PdfDocument::Open(Path("out.pdf")).PageCount(), 1);
    EXPECT_EQ(FileCount(), 2);
}

TEST_F(PdfDir, NotAPdfIsAnError)
{
    {
        std::ofstream(Path("bad.pdf")) << "hello";
    }
    // One file exists but has no PDF structure, the other does not exist; both must surface as
    // PdfError.
    EXPECT_THROW(PdfDocument::Open(Path("bad.pdf")), PdfError);
    EXPECT_THROW(PdfDocument::Open(Path("none.pdf")), PdfError);
}

} // namespace
} // namespace vx::pdf
