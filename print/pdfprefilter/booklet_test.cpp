/*
 * Checks the booklet's page order, option texts, option flags, turn angle and output type against
 * literal expected values, without reading or writing a PDF. Page order and flags are
 * table-driven: a row holds the input and the full expected result, and one test body runs for
 * each row. For page order the body follows the order of calls the code needs, computeBookletData
 * first and then bookletPageOrder with its counts. Only the PostScript test changes state outside
 * itself, the process environment.
 */
#include "print/pdfprefilter/booklet.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vx::prefilter {
namespace {

// Real pages count from 1, so -1 can't collide with one.
constexpr std::int64_t F = -1; // stands for "a filler" in the tables below

struct OrderCase
{
    // Becomes the test's name suffix, so it must be unique in the table and hold only characters
    // allowed in a test name.
    const char* name;
    std::int64_t pages;
    JobRecord doc;
    std::vector<std::int64_t> expected; // F: empty page
};

// The arguments are positional booleans: reading direction, cover sheet, then outside front,
// inside front, outside back, inside back. Swapping two of them still compiles and silently tests
// another booklet.
JobRecord Booklet(bool rtl = false, bool cover = false, bool of = false, bool inf = false,
                  bool ob = false, bool ib = false, int impressions = 0)
{
    JobRecord d;
    d.booklet = true;
    d.bookletPageOrder = rtl;
    d.bookletCover = cover;
    d.printOnOutsideFrontCover = of;
    d.printOnInsideFrontCover = inf;
    d.printOnOutsideBackCover = ob;
    d.printOnInsideBackCover = ib;
    d.jobImpressions = impressions;
    return d;
}

class Order : public ::testing::TestWithParam<OrderCase>
{};

TEST_P(Order, PagesLandOnTheirSheets)
{
    const OrderCase& c = GetParam();
    const BookletData data = computeBookletData(c.pages, c.doc);
    std::vector<std::int64_t> got = bookletPageOrder(c.pages, c.doc, data);
    // Fillers and unprinted cover sides may carry different out-of-range numbers, so all are
    // folded into F before comparing. With 5 pages, a 6 or a 0 would both become F.
    for (std::int64_t& p : got)
        if (p < 1 || p > c.pages)
            p = F;
    // Comparing whole vectors also checks the length, so a missing or extra sheet fails too.
    EXPECT_EQ(got, c.expected);
}

// A sheet is four entries: front left, front right, back left, back right. Eight pages give 8,1
// over 2,7 and then 6,3 over 4,5; right to left swaps the two entries of each side. Five pages use
// the same eight places with 6, 7 and 8 empty. With all four covers and 10 pages, the cover sheet
// takes 10, 1, 2, 9, and body pages 3 to 8 fill six of eight places, each shifted by the two front
// covers.
INSTANTIATE_TEST_SUITE_P(
    Booklets, Order,
    ::testing::Values(
        OrderCase{"EightPagesLeftToRight", 8, Booklet(), {8, 1, 2, 7, 6, 3, 4, 5}},
        OrderCase{"EightPagesRightToLeft", 8, Booklet(true), {1, 8, 7, 2, 3, 6, 5, 4}},
        OrderCase{"FivePagesFillersAtTheEnd", 5, Booklet(), {F, 1, 2, F, F, 3, 4, 5}},
        OrderCase{"FivePagesRightToLeft", 5, Booklet(true), {1, F, F, 2, 3, F, 5, 4}},
        OrderCase{"AllFourCovers",
                  10,
                  Booklet(false, true, true, true, true, true),
                  {10, 1, 2, 9, F, 3, 4, F, 8, 5, 6, 7}},
        OrderCase{"AllFourCoversRightToLeft",
                  10,
                  Booklet(true, true, true, true, true, true),
                  {1, 10, 9, 2, 3, F, F, 4, 5, 8, 7, 6}},
        OrderCase{"CoverSheetWithoutCoverPages", 4, Booklet(false, true), {F, F, F, F, 4, 1, 2, 3}},
        OrderCase{"OutsideCoversOnly",
                  6,
                  Booklet(false, true, true, false, true, false),
                  {6, 1, F, F, 5, 2, 3, 4}},
        // job-impressions 6 of 10: pages 7 to 10 are never placed; page 6 is the outside back.
        OrderCase{"JobImpressionsCutTheDocument",
                  10,
                  Booklet(false, true, false, false, true, false, 6),
                  {6, F, F, F, F, 1, 2, F, F, 3, 4, 5}},
        OrderCase{"OnePage", 1, Booklet(), {F, 1, F, F}}, OrderCase{"NoPages", 0, Booklet(), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Four cover pages are taken off first: 10 pages leave 6, rounded up to 8. With 3 pages the body
// count is -1: division truncates to 0 and the remainder still adds a group, giving 4. With 0
// pages it is -4, an exact multiple, and stays -4.
TEST(BookletData, RoundsBodyPagesUpToFourLikeCDivision)
{
    JobRecord d = Booklet(false, true, true, true, true, true);
    EXPECT_EQ(computeBookletData(10, d).outputPagesWithoutCoverPerCopy, 8);
    EXPECT_EQ(computeBookletData(3, d).inputPagesWithoutCoverPerCopy, -1);
    EXPECT_EQ(computeBookletData(3, d).outputPagesWithoutCoverPerCopy, 4);
    EXPECT_EQ(computeBookletData(0, d).outputPagesWithoutCoverPerCopy, -4);
    d.jobImpressions = 20; // not smaller than the page count: ignored
    EXPECT_EQ(computeBookletData(10, d).accurateInputPagesPerCopy, 10);
}

// The spacing is part of the expectation: the first item leaves its following space behind, while
// the three dropped between media and page-set leave just one space. Text with nothing to drop
// keeps its double space.
TEST(OptionsTexts, NormalisingRunDropsOrientationMirrorAndPlatformItems)
{
    EXPECT_EQ(optionsText1("orientation-requested=4 media=A4 mirror=true com.apple.print.X=1 "
                           "MirrorPrint=True page-set=odd"),
              " media=A4 page-set=odd");
    EXPECT_EQ(optionsText1("media=A4  sides=one-sided"), "media=A4  sides=one-sided");
    EXPECT_EQ(optionsText1(""), "");
}

TEST(OptionsTexts, TwoUpRunKeepsThePageSizeItems)
{
    EXPECT_EQ(optionsText2("media=A4 PageSize=A4 copies=2"),
              "number-up=2 com.apple.print.PrintSettings.PMLayoutDirection..n.=3 "
              "number-up-layout=lrtb ZovBlankPage StapleJob=FalseM PageSize=A4");
}

struct FlagCase
{
    const char* name;
    const char* options;
    bool flip, mirror, landscape, pageSet, odd;
};

class Flags : public ::testing::TestWithParam<FlagCase>
{};

// Each flag is compared separately, so a failure names the one that differs. Value 5 must raise
// both flip and landscape.
TEST_P(Flags, ReadFromTheOptionValues)
{
    const SheetFlags f = readSheetFlags(GetParam().options);
    EXPECT_EQ(f.isFlip, GetParam().flip);
    EXPECT_EQ(f.isMirror, GetParam().mirror);
    EXPECT_EQ(f.isLandscape, GetParam().landscape);
    EXPECT_EQ(f.hasPageSet, GetParam().pageSet);
    EXPECT_EQ(f.oddPageSet, GetParam().odd);
}

INSTANTIATE_TEST_SUITE_P(
    Options, Flags,
    ::testing::Values(
        FlagCase{"Nothing", "media=A4", false, false, false, false, false},
        FlagCase{"MirrorFalseIsOff", "mirror=false", false, false, false, false, false},
        FlagCase{"MirrorTrueIsOn", "mirror=true", false, true, false, false, false},
        FlagCase{"MirrorPrintOn", "MirrorPrint=True", false, true, false, false, false},
        FlagCase{"BareMirrorIsOn", "mirror", false, true, false, false, false},
        FlagCase{"ReverseLandscape", "orientation-requested=5", true, false, true, false, false},
        FlagCase{"ReversePortrait", "orientation-requested=6", true, false, false, false, false},
        FlagCase{"Landscape", "orientation-requested=4", false, false, true, false, false},
        FlagCase{"OddPages", "page-set=odd", false, false, false, true, true},
        FlagCase{"EvenPages", "page-set=even", false, false, false, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// With landscape and mirror both set, flip and PostScript each exchange 90 and 270, and together
// they cancel out: 90, 270, 270, 90. In the rows without mirror, flip gives 270 and its absence
// 90.
TEST(SheetTurn, AngleTable)
{
    auto angle = [](bool landscape, bool mirror, bool flip, bool ps) {
        SheetFlags f;
        f.isLandscape = landscape;
        f.isMirror = mirror;
        f.isFlip = flip;
        return sheetTurnAngle(f, ps);
    };
    EXPECT_EQ(angle(true, true, false, false), 90);
    EXPECT_EQ(angle(true, true, false, true), 270);
    EXPECT_EQ(angle(true, true, true, false), 270);
    EXPECT_EQ(angle(true, true, true, true), 90);
    EXPECT_EQ(angle(false, true, true, false), 90);
    EXPECT_EQ(angle(false, true, false, true), 270);
    EXPECT_EQ(angle(false, false, true, false), 270);
    EXPECT_EQ(angle(true, false, true, true), 270);
    EXPECT_EQ(angle(false, false, false, false), 90);
}

// The variable is process-wide, so the test ends by unsetting it, which also covers the case of no
// value at all.
TEST(PostScript, FinalContentTypeInAnyCase)
{
    ::setenv("FINAL_CONTENT_TYPE", "application/PostScript", 1);
    EXPECT_TRUE(isPostScriptOutput());
    ::setenv("FINAL_CONTENT_TYPE", "application/vnd.cups-pdf", 1);
    EXPECT_FALSE(isPostScriptOutput());
    ::unsetenv("FINAL_CONTENT_TYPE");
    EXPECT_FALSE(isPostScriptOutput());
}

} // namespace
} // namespace vx::prefilter
