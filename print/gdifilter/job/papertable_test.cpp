/*
 * Checks the paper lookups by row index and the option readers by their resulting text or numbers,
 * so reordering the table breaks these tests on purpose. The clamp test needs a real PPD and
 * writes a default fixture to disk, then closes and deletes it. The remaining tests work on
 * literals alone.
 */
#include "print/gdifilter/job/papertable.h"

#include <cstdio>
#include <gtest/gtest.h>

#include "print/gdifilter/testppd.h"

namespace gdi {
namespace {

TEST(PaperTable, RowsEndWithTheEndRowAndKeepTheirCodes)
{
    const PaperRow* t = PaperTable();
    // Index kPaperRows is within the array, which holds one more element than the count, for the
    // end row.
    EXPECT_EQ(t[kPaperRows].width, -1);
    EXPECT_STREQ(t[1].name, "A4");
    EXPECT_EQ(t[1].areaWidth, 4736);
    EXPECT_EQ(t[1].areaHeight, 6784);
    EXPECT_STREQ(t[24].name, "11\xC3\x97"
                             "17");
    EXPECT_EQ(t[27].code, 73);
    for (int i = 0; i < kPaperRows; ++i) {
        // A new row has to keep this rule: area widths are multiples of 32 and heights multiples
        // of 8, as in A4 with 4736 = 32 x 148 and 6784 = 8 x 848.
        EXPECT_EQ(t[i].areaWidth % 32, 0) << t[i].name;
        EXPECT_EQ(t[i].areaHeight % 8, 0) << t[i].name;
    }
}

TEST(FindPaperBySize, EitherOrientationFindsTheRow)
{
    std::int64_t longEdge = 0;
    EXPECT_EQ(FindPaperBySize(595, 842, &longEdge), 1);
    EXPECT_EQ(FindPaperBySize(842, 595, &longEdge), 1);
    // Still the initial 0, because an ordinary match does not write the flag in either
    // orientation.
    EXPECT_EQ(longEdge, 0);
    EXPECT_EQ(FindPaperBySize(600, 400, &longEdge), -1);
}

TEST(FindPaperBySize, A5FedLongEdgeSetsTheFlag)
{
    std::int64_t longEdge = 0;
    EXPECT_EQ(FindPaperBySize(421, 595, &longEdge), 0);
    EXPECT_EQ(longEdge, 1);
}

TEST(FindPaperByName, SubstringCaseInsensitiveFirstRowWins)
{
    EXPECT_EQ(FindPaperByName("A5"), 0);
    EXPECT_EQ(FindPaperByName("C5"), 7); // EnvC5
    EXPECT_EQ(FindPaperByName("letter"), 2);
    EXPECT_EQ(FindPaperByName("Tabloid"), -1);
    EXPECT_EQ(FindPaperByName("postcard"), 22); // the whole name beats JPNPostcard
}

TEST(FindPaperByName, EmptyNameMatchesNoRow) { EXPECT_EQ(FindPaperByName(""), -1); }

TEST(Getmediasizename, PageSizeFirstThenMediaUpToBracket)
{
    EXPECT_EQ(Getmediasizename("media=Letter PageSize=A4"), "A4");
    EXPECT_EQ(Getmediasizename("Media=B5(182x257mm) copies=1"), "B5");
    EXPECT_EQ(Getmediasizename("Media=Legal"), "Legal");
    EXPECT_EQ(Getmediasizename("copies=1"), "");
    EXPECT_EQ(Getmediasizename(nullptr), "");
    // The cap also applies to PageSize values, not just to Media.
    EXPECT_EQ(Getmediasizename(("PageSize=" + std::string(1000, 'Q')).c_str()).size(), 255u);
}

TEST(GetCustomPageSize, ReadsWidthAndHeightInPoints)
{
    float w = 0, h = 0;
    EXPECT_EQ(GetCustomPageSize("copies=1 media=Custom.600x400 Collate", &w, &h), 1);
    EXPECT_FLOAT_EQ(w, 600);
    EXPECT_FLOAT_EQ(h, 400);
    EXPECT_EQ(GetCustomPageSize("media=Custom.300.5x500pt", &w, &h), 1);
    EXPECT_FLOAT_EQ(w, 300.5f);
    EXPECT_FLOAT_EQ(h, 500);
    // A failed read overwrites the 300.5 x 500 left by the previous call with the A4 default.
    EXPECT_EQ(GetCustomPageSize("media=A4", &w, &h), 0);
    EXPECT_FLOAT_EQ(w, 595);
    EXPECT_FLOAT_EQ(h, 842);
}

TEST(ClampPageSize, OversizePageTakesTheNamedRowOrTheLimits)
{
    const std::string path = test::WritePpd(test::PpdDefaults{});
    ppd_file_t* ppd = ppdOpenFile(path.c_str());
    ASSERT_NE(ppd, nullptr);
    cups_option_t* opts = nullptr;
    int n = cupsParseOptions("PageSize=Letter", 0, &opts);
    int w = 842, h = 1191;
    // 842 x 1191 fits neither way round, and PageSize names a row, so the result is that row's
    // size and not the limits.
    ClampPageSize(&w, &h, n, opts, ppd);
    EXPECT_EQ(w, 612);
    EXPECT_EQ(h, 792);
    cupsFreeOptions(n, opts);

    // "Tabloid" is in no row, so the oversize page is cut to the fixture's maximum, 612 x 1008.
    n = cupsParseOptions("PageSize=Tabloid", 0, &opts);
    w = 842, h = 1191;
    ClampPageSize(&w, &h, n, opts, ppd);
    EXPECT_EQ(w, 612);
    EXPECT_EQ(h, 1008);
    // The width of 842 is over 612, but turned the page needs 595 x 842, which fits within 612 x
    // 1008.
    w = 842, h = 595; // landscape A4 fits turned: unchanged
    ClampPageSize(&w, &h, n, opts, ppd);
    EXPECT_EQ(w, 842);
    EXPECT_EQ(h, 595);
    w = 595, h = 842; // within the limits: unchanged
    ClampPageSize(&w, &h, n, opts, ppd);
    EXPECT_EQ(w, 595);
    EXPECT_EQ(h, 842);
    cupsFreeOptions(n, opts);
    ppdClose(ppd);
    std::remove(path.c_str());
}

} // namespace
} // namespace gdi
