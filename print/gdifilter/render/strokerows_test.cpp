#include "print/gdifilter/render/strokerows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/render/testpdf.h"

using namespace gdirender;

namespace {

// A page of 200 x 400 points drawn at 600 x 1200 pixels: heavy (the page
// filled five times under the strokes), so drawn in bands of a fixed height
// (512 rows in gray, 128 through RGB), band edges at 170.7 and 341.3 points
// from the top in gray.
std::vector<std::uint8_t> HeavyPage(const std::string& strokes,
                                    const std::string& resources = "<<>>")
{
    testpdf::PageSource src;
    src.resources = resources;
    src.width = 200;
    src.height = 400;
    for (int i = 0; i < 5; ++i)
        src.content += "0.9" + std::to_string(i) + " g 0 0 200 400 re f\n";
    src.content += strokes;
    return testpdf::OnePage(src);
}

struct Drawn
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> log;
};

Drawn Draw(const std::vector<std::uint8_t>& pdf, int colorMode, bool cutting, const char* threads)
{
    Drawn d;
    auto doc = PdfDocument::LoadMemory(
        pdf, [&d](vx::LogLevel, std::string_view l) { d.log.emplace_back(l); });
    auto page = doc->LoadPage(0);
    SetStrokeCutting(cutting);
    ::setenv("GDIFILTER_THREADS", threads, 1);
    PdfBitmapPtr b = VARNIX_RenderPageToBmp(doc.get(), page.get(), colorMode, 600, 1200, 0, 0, 0);
    ::unsetenv("GDIFILTER_THREADS");
    SetStrokeCutting(true);
    if (b)
        d.bytes.assign(b->Buffer(), b->Buffer() + std::size_t(b->Stride()) * b->Height());
    return d;
}

// The strokes cut to each band give the bytes of the whole strokes, on one
// thread and on several, and the cut road was taken.
void ExpectSameWithAndWithoutCutting(const std::string& strokes,
                                     const std::string& resources = "<<>>")
{
    const std::vector<std::uint8_t> pdf = HeavyPage(strokes, resources);
    for (const int mode : {1, 2}) {
        SCOPED_TRACE(mode == 1 ? "gray" : "colour");
        const Drawn whole = Draw(pdf, mode, false, "1");
        ASSERT_FALSE(whole.bytes.empty());
        for (const char* threads : {"1", "4"}) {
            const long before = StrokesCut();
            const Drawn cut = Draw(pdf, mode, true, threads);
            ASSERT_EQ(cut.bytes.size(), whole.bytes.size()) << threads << " thread(s)";
            EXPECT_TRUE(cut.bytes == whole.bytes) << threads << " thread(s)";
            EXPECT_GT(StrokesCut(), before) << "nothing cut, " << threads << " thread(s)";
            EXPECT_EQ(cut.log, whole.log);
        }
    }
}

std::string Num(double v) { return std::to_string(v); }

// Paths that run down the page in steps smaller than a band, so that each
// band strokes only a part of them.
enum class Shape
{
    Wave,      // curves swinging left and right
    ZigZag,    // lines with sharp turns
    Loops,     // closed subpaths one under the other, and rectangles
    TinySteps, // lines with steps the stroker skips, some at band edges
    Mixed,     // lines and curves, tiny curves between long ones
    Long,      // lines longer than a band
    Sawtooth,  // sharp turns across the page, pointing up and down
    Magnified, // drawn 2000 times its size: steps the stroker skips show
};

std::string Path(Shape shape, double x)
{
    std::string s;
    switch (shape) {
    case Shape::Wave:
        s = Num(x) + " 398 m";
        for (double y = 398; y > 20; y -= 18)
            s += " " + Num(x + 25) + " " + Num(y - 6) + " " + Num(x - 25) + " " + Num(y - 12) +
                 " " + Num(x) + " " + Num(y - 18) + " c";
        break;
    case Shape::ZigZag:
        s = Num(x) + " 398 m";
        for (int i = 1; i < 70; ++i)
            s += " " + Num(x + (i % 2 ? 22 : -22)) + " " + Num(398 - i * 5.6) + " l";
        break;
    case Shape::Loops:
        for (double y = 390; y > 20; y -= 30)
            s += Num(x - 15) + " " + Num(y) + " m " + Num(x + 15) + " " + Num(y) + " l " + Num(x) +
                 " " + Num(y - 25) + " l h ";
        s += Num(x - 10) + " 10 20 380 re";
        break;
    case Shape::TinySteps:
        // 229.33 and 58.67 points up are the gray bands' edges.
        s = Num(x) + " 398 m";
        for (double y = 398; y > 5; y -= 12.5) {
            s += " " + Num(x + 10) + " " + Num(y) + " l " + Num(x + 10.0001) + " " + Num(y) +
                 " l " + Num(x + 10.0001) + " " + Num(y - 0.0001) + " l";
            s += " " + Num(x - 10) + " " + Num(y - 6) + " l";
        }
        s += " " + Num(x) + " 229.33 l " + Num(x + 0.0002) + " 229.33 l " + Num(x + 0.0002) +
             " 229.3302 l " + Num(x + 20) + " 58.67 l " + Num(x + 20.0003) + " 58.67 l " + Num(x) +
             " 5 l";
        break;
    case Shape::Long:
        s = Num(x) + " 398 m " + Num(x) + " 300 l " + Num(x + 5) + " 100 l " + Num(x) + " 10 l";
        break;
    case Shape::Sawtooth:
        // Points 15 points off the gray bands' edges and on both sides of
        // the colour bands' (every 42.67 points).
        for (const double tip : {244.3, 73.7, 350.0}) {
            s += Num(x - 30) + " " + Num(tip + 60) + " m";
            for (int i = 0; i < 8; ++i)
                s += " " + Num(x - 28 + i * 15) + " " + Num(i % 2 ? tip + 60 : tip) + " l";
            s += " ";
        }
        break;
    case Shape::Magnified: {
        // 3e-4 units is a step the stroker skips; here 0.6 points.
        auto at = [](double px, double py) { return Num(px / 2000) + " " + Num(py / 2000); };
        s = at(x, 398) + " m";
        for (double y = 398; y > 5; y -= 12.5) {
            s += " " + at(x + 10, y) + " l " + at(x + 10.3, y) + " l " + at(x + 10.6, y) + " l " +
                 at(x - 10, y - 6) + " l";
            s += " " + at(x - 10, y - 6.6) + " l";
        }
        break;
    }
    case Shape::Mixed:
        s = Num(x) + " 398 m";
        for (double y = 398; y > 30; y -= 24)
            s += " " + Num(x + 0.0001) + " " + Num(y) + " " + Num(x + 0.0001) + " " +
                 Num(y - 0.0001) + " " + Num(x + 0.0002) + " " + Num(y - 0.0001) + " c " +
                 Num(x + 20) + " " + Num(y - 8) + " l " + Num(x + 40) + " " + Num(y - 10) + " " +
                 Num(x - 30) + " " + Num(y - 14) + " " + Num(x) + " " + Num(y - 24) + " c";
        break;
    }
    return s;
}

struct StrokeCase
{
    const char* name;
    const char* pen; // operators before the paths
    Shape shape;
};

const StrokeCase kCases[] = {
    {"RoundJoinsAndCapsOnCurves", "1 j 1 J 3 w", Shape::Wave},
    {"MitersUnderALargeLimit", "0 j 0 J 10 M 8 w", Shape::ZigZag},
    {"MitersTurnedToBevels", "0 j 2 J 1.2 M 6 w", Shape::ZigZag},
    {"BevelsAndSquareCaps", "2 j 2 J 12 w", Shape::ZigZag},
    {"RoundJoinsOnSharpTurns", "1 j 1 J 5 w", Shape::ZigZag},
    {"ThinnestLines", "0 j 0 J 0 w", Shape::Wave},
    {"WideLines", "1 j 2 J 25 w", Shape::Wave},
    {"ClosedSubpathsAndRectangles", "0 j 0 J 3 w", Shape::Loops},
    {"TinyStepsAtBandEdges", "1 j 1 J 2 w", Shape::TinySteps},
    {"TinyStepsUnderMiters", "0 j 2 J 4 M 3 w", Shape::TinySteps},
    {"TinyCurvesBetweenLongOnes", "1 j 0 J 2 w", Shape::Mixed},
    {"TinyCurvesUnderBevels", "2 j 2 J 7 w", Shape::Mixed},
    {"TurnedAndSkewed", "0.8 0.3 -0.4 0.9 60 -40 cm 1 j 4 w", Shape::Wave},
    {"DashesBesideWholeLines", "1 j 2 w", Shape::Mixed}, // dashed below
    {"LongLines", "1 j 2 w", Shape::Long},
    {"SkippedStepsMagnified", "2000 0 0 2000 0 0 cm 1 j 0.001 w", Shape::Magnified},
    {"SkippedStepsMagnifiedUnderMiters", "2000 0 0 2000 0 0 cm 0 j 0.0015 w", Shape::Magnified},
    {"MitersReachingIntoTheNextBand", "0 j 10 M 5 w", Shape::Sawtooth},
    {"RoundJoinsReachingIntoTheNextBand", "1 j 30 w", Shape::Sawtooth},
};

class CutStroke : public ::testing::TestWithParam<StrokeCase>
{};

TEST_P(CutStroke, GivesTheBytesOfTheWholeStroke)
{
    const StrokeCase& c = GetParam();
    std::string content = "q " + std::string(c.pen) + " " + Path(c.shape, 40) + " S Q\n";
    content += "q " + std::string(c.pen) + " 0.3 g 0.4 G " + Path(c.shape, 110) + " S Q\n";
    if (c.shape == Shape::Mixed && std::string(c.name).find("Dash") != std::string::npos)
        content += "q [6 3] 1 d 1 J 3 w " + Path(Shape::Wave, 165) + " S Q\n";
    ExpectSameWithAndWithoutCutting(content);
}

INSTANTIATE_TEST_SUITE_P(StrokeRows, CutStroke, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StrokeCase>& i) {
                             return std::string(i.param.name);
                         });

// A stroke painted with a shading is a clip by the stroke's outline, cut to
// the band the same way.
TEST(StrokeRows, StrokesThatClipAShadingGiveTheBytesOfTheWholeStrokes)
{
    ExpectSameWithAndWithoutCutting(
        "q /Pattern CS /P SCN 1 j 6 w " + Path(Shape::Wave, 60) + " S 0 j 4 M 3 w " +
            Path(Shape::ZigZag, 140) + " S Q\n",
        "<< /Pattern << /P << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
        "/Coords [0 0 200 400] /Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.2 0.1] "
        "/C1 [0.1 0.3 0.8] /N 1 >> >> >> >> >>");
}

// Paths of random lines and curves, pens and transforms.
TEST(StrokeRows, RandomPathsGiveTheBytesOfTheWholeStrokes)
{
    std::uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 8) % std::uint32_t(n));
    };
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        std::string s;
        for (int p = 0; p < 12; ++p) {
            s += "q " + std::to_string(next(3)) + " j " + std::to_string(next(3)) + " J " +
                 std::to_string(1 + next(12)) + " M " + std::to_string(next(150) / 10.0) + " w ";
            if (next(4) == 0)
                s += "0.9 " + std::to_string(next(5) / 10.0) + " -0.2 1.1 10 10 cm ";
            double x = next(200), y = next(400);
            auto step = [&](double* v, int range, int limit) {
                *v = std::min<double>(limit + 20,
                                      std::max(-20.0, *v + next(range * 10) / 10.0 - range / 2.0));
                return Num(*v);
            };
            s += Num(x) + " " + Num(y) + " m ";
            for (int e = 0, n = 10 + next(50); e < n; ++e) {
                switch (next(9)) {
                case 0:
                case 1:
                case 2:
                case 3:
                    s += step(&x, 80, 200) + " " + step(&y, 80, 400) + " l ";
                    break;
                case 4:
                case 5:
                case 6:
                    s += step(&x, 80, 200) + " " + step(&y, 80, 400) + " ";
                    s += step(&x, 80, 200) + " " + step(&y, 80, 400) + " ";
                    s += step(&x, 80, 200) + " " + step(&y, 80, 400) + " c ";
                    break;
                case 7:
                    s += Num(x) + " " + Num(y) + " l "; // no move
                    break;
                default:
                    s += next(3) ? Num(x) + " " + Num(y) + " m " : "h ";
                }
            }
            s += "S Q\n";
        }
        ExpectSameWithAndWithoutCutting(s);
    }
}

} // namespace
