// The module's two tone tables: the worked entries of the base curves, and
// what a gamma does to them.
#include "mac_Scanner/ica/gammatable.h"

#include <gtest/gtest.h>

namespace {

TEST(IcaGamma, BaseCurvesAtTheirJoins)
{
    EXPECT_EQ(ColorBaseCurve(0), 0);
    EXPECT_EQ(ColorBaseCurve(49), 58);
    EXPECT_EQ(ColorBaseCurve(50), 63);
    EXPECT_EQ(ColorBaseCurve(255), 255); // the formula gives 256.59
    EXPECT_EQ(GrayBaseCurve(79), 115);
    EXPECT_EQ(GrayBaseCurve(80), 107);
}

// At gamma 1 the power and the factor cancel out, and rounding to nearest absorbs any
// floating-point error.
TEST(IcaGamma, OneGivesTheBaseCurves)
{
    std::uint8_t color[256], gray[256];
    GetGammaTable(1.0, color, gray);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(color[i], ColorBaseCurve(i)) << i;
        ASSERT_EQ(gray[i], GrayBaseCurve(i)) << i;
    }
}

// The exponent 1 / 2.2 is below 1, so it raises every fraction between 0 and 1, while 0 and 255
// map to themselves.
TEST(IcaGamma, ALargerGammaLiftsEveryEntryButZero)
{
    std::uint8_t color[256], gray[256];
    GetGammaTable(2.2, color, gray);
    EXPECT_EQ(color[0], 0);
    for (int i = 0; i < 256; ++i) {
        ASSERT_GE(color[i], ColorBaseCurve(i)) << i;
        ASSERT_GE(gray[i], GrayBaseCurve(i)) << i;
    }
    // 255 x (58 / 255)^(1 / 2.2) = 130.3
    EXPECT_EQ(color[49], 130);
}

TEST(IcaGamma, AGammaOfZeroOrBelowIsTakenAsOne)
{
    std::uint8_t color[256], gray[256];
    GetGammaTable(0.0, color, gray);
    EXPECT_EQ(color[100], ColorBaseCurve(100));
    GetGammaTable(-3.0, color, gray);
    EXPECT_EQ(gray[200], GrayBaseCurve(200));
}

} // namespace
