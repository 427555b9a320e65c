/*
 * Checks CImageEffect first one operation at a time and then as the whole ColorAdjustAll chain.
 * Nearly every test builds a small byte buffer and an ImageInfo that describes it, calls a method
 * that changes the buffer in place, and compares the bytes with values worked out by hand or with
 * a plain reference calculation. Refused calls are checked by their error code and, in several
 * tests, by the buffer staying as it was. The chain tests build on the single steps: they repeat a
 * page step by step, or cut it into bands, and expect identical bytes. ColorAdjustAll may rewrite
 * the ImageInfo it is given, so runs that change the depth start from a fresh one.
 */
#include "mac_Scanner/imageeffect/imageeffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "mac_Scanner/imageeffect/testimages.h"

using namespace ietest;

namespace {

// Holds each byte value at its own index, so after a lookup step has run over it, b[x] is the
// table entry for x and the buffer can be compared with a table directly.
Bytes Ramp()
{
    Bytes b(256);
    for (int i = 0; i < 256; ++i)
        b[i] = std::uint8_t(i);
    return b;
}

// ---------------------------------------------------------------- base curves and gamma

TEST(IeToneTables, BaseCurvesFollowTheirPolynomials)
{
    CImageEffect e;
    // The sample points sit on both sides of the places where the colour curve changes polynomial:
    // 49 gives 58 but 50 gives 63, and 159 gives 183 but 160 gives 186. A wrong comparison at a
    // border would show up here.
    const int xs[] = {0, 10, 49, 50, 100, 159, 160, 200, 255};
    const int col[] = {0, 14, 58, 63, 118, 183, 186, 232, 255};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(e.m_colorBaseCurve[xs[i]], col[i]) << "x=" << xs[i];
    const int gx[] = {0, 10, 79, 80, 128, 200, 255};
    // The gray curve steps down at its border, from 115 at 79 to 107 at 80, so it is not
    // monotonic. Code that thresholds after this curve cannot be replaced by a single cut-off on
    // the input level.
    const int gray[] = {0, 17, 115, 107, 162, 243, 255};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(e.m_grayBaseCurve[gx[i]], gray[i]) << "x=" << gx[i];
}

// Gamma 1.0 is not a no-op when the method is called directly: the base curve still applies, and
// the depth argument picks which one, colour for 24 and gray for 8.
TEST(IeToneTables, GammaOneAppliesTheBaseCurveOfTheDepth)
{
    CImageEffect e;
    Bytes b = Ramp();
    ASSERT_EQ(e.GammaCorretion(b.data(), b.size(), 24, 1.0), 0);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), e.m_colorBaseCurve.begin()));
    b = Ramp();
    ASSERT_EQ(e.GammaCorretion(b.data(), b.size(), 8, 1.0), 0);
    EXPECT_TRUE(std::equal(b.begin(), b.end(), e.m_grayBaseCurve.begin()));
}

TEST(IeToneTables, GammaTableFormula)
{
    CImageEffect e;
    Bytes b = Ramp();
    ASSERT_EQ(e.GammaCorretion(b.data(), b.size(), 24, 2.2), 0);
    const int xs[] = {0, 10, 50, 100, 200, 255};
    const int g22[] = {0, 68, 135, 180, 244, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[xs[i]], g22[i]) << "x=" << xs[i];
    b = Ramp();
    ASSERT_EQ(e.GammaCorretion(b.data(), b.size(), 8, 0.5), 0);
    const int g05[] = {0, 1, 19, 67, 232, 255};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[xs[i]], g05[i]) << "x=" << xs[i];
    // The key fields describe the table built last, here by the 8-bit call, which replaced the one
    // for 24 bits and 2.2. Both parts of the key matter, since depth alone already changes the
    // base curve.
    EXPECT_EQ(e.m_gammaKeyDepth, 8);
    EXPECT_EQ(e.m_gammaKeyValue, 0.5);
}

TEST(IeToneTables, GammaRefusesMonoNullAndNonPositiveGamma)
{
    CImageEffect e;
    Bytes b = Ramp();
    EXPECT_EQ(e.GammaCorretion(nullptr, 1, 8, 1.0), ERROR_NULL_Point);
    EXPECT_EQ(e.GammaCorretion(b.data(), b.size(), 1, 1.0), ERROR_ParameterInvalid);
    EXPECT_EQ(e.GammaCorretion(b.data(), b.size(), 8, -0.5), ERROR_ParameterInvalid);
    EXPECT_EQ(e.GammaCorretion(b.data(), b.size(), 8, 0.0), ERROR_ParameterInvalid);
    // All the refusals must come before the first write, so the ramp is still intact after three
    // bad calls on it.
    EXPECT_EQ(b, Ramp());
}

// ---------------------------------------------------------------- brightness and contrast

struct TableCase
{
    // Also becomes the test's name suffix, and GoogleTest accepts only letters, digits and
    // underscores there, with no two alike in one suite.
    const char* name;
    int bright, contrast;
    int expect[10]; // at 0, 10, 64, 100, 127, 128, 150, 200, 250, 255
};
class IeBrightContrastTable : public ::testing::TestWithParam<TableCase>
{};
// The order of the two settings depends on the sign of contrast. With 20 and -30, level 0 ends at
// 63 because contrast lifts it to 38 and brightness then adds 25; brightness first would give
// about 56. With 20 and 30, brightness goes first and contrast pulls the result down to 5, while
// the other order could not end below 25.
TEST_P(IeBrightContrastTable, MatchesTheCurves)
{
    CImageEffect e;
    // The table starts as the identity, so the Identity row holds whether a call with both
    // settings at 0 writes the entries or leaves them alone.
    Bytes t = Ramp();
    e.GetBrightAndContrastTable(t.data(), GetParam().bright, GetParam().contrast);
    const int xs[] = {0, 10, 64, 100, 127, 128, 150, 200, 250, 255};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(t[xs[i]], GetParam().expect[i]) << "x=" << xs[i];
}
INSTANTIATE_TEST_SUITE_P(
    Tables, IeBrightContrastTable,
    ::testing::Values(
        TableCase{"Identity", 0, 0, {0, 10, 64, 100, 127, 128, 150, 200, 250, 255}},
        TableCase{"Bright50", 50, 0, {63, 73, 127, 163, 190, 191, 211, 243, 255, 255}},
        TableCase{"DarkMinus50", -50, 0, {0, 0, 16, 40, 64, 65, 87, 137, 187, 192}},
        TableCase{"Contrast50", 0, 50, {0, 0, 11, 37, 127, 148, 212, 247, 255, 255}},
        TableCase{"ContrastMinus50", 0, -50, {63, 69, 96, 114, 127, 127, 138, 163, 188, 191}},
        TableCase{
            "BrightFirstWhenContrastUp", 20, 30, {5, 9, 51, 111, 188, 189, 213, 247, 255, 255}},
        TableCase{
            "ContrastFirstWhenDown", 20, -30, {63, 71, 108, 134, 152, 152, 168, 201, 231, 234}},
        TableCase{"ContrastMinus100AllGray",
                  0,
                  -100,
                  {127, 127, 127, 127, 127, 127, 127, 127, 127, 127}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IeBrightContrast, Brightness100ShiftsDarkHalfBy127)
{
    CImageEffect e;
    Bytes t(256);
    // At 100 the dark half moves up by the full 127, so 127 lands on 254, and the upper half has
    // to be squeezed into what is left below 255.
    e.GetBrightTable(t.data(), 100);
    EXPECT_EQ(t[0], 127);
    EXPECT_EQ(t[127], 254);
    EXPECT_EQ(t[255], 255);
    // Values far outside -100..100 clamp like 100 (no overflow on the way).
    Bytes big(256);
    e.GetBrightTable(big.data(), 2000000000);
    EXPECT_EQ(big, t);
    // Reuses the buffer that still holds the brightness table, so the check also proves that each
    // entry is overwritten. At the lowest contrast every level collapses to the middle value 127.
    e.GetContrastTable(big.data(), -2000000000);
    EXPECT_EQ(big, Bytes(256, 127));
}

// Settings are named by colour, not by byte position, so IsBGR decides which byte the R setting
// reaches: byte 2 when it is 1, byte 0 when it is 0. Brightness 50 adds 63 in the dark half, hence
// 100 becomes 163.
TEST(IeBrightContrast, BgrBlockBrightensByteTwoForRed)
{
    CImageEffect e;
    ImageInfo info = Info(24, 4, 2);
    info.IsBGR = 1;
    Bytes b(24, 100);
    ST_BrightParam br;
    br.R = 50;
    ASSERT_EQ(e.DoBrightAndContrast(b.data(), b.size(), info, br, ST_ContrastParam{}), 0);
    for (std::size_t i = 0; i < b.size(); i += 3) {
        EXPECT_EQ(b[i], 100);
        EXPECT_EQ(b[i + 1], 100);
        EXPECT_EQ(b[i + 2], 163);
    }
    info.IsBGR = 0;
    Bytes c(24, 100);
    ASSERT_EQ(e.DoBrightAndContrast(c.data(), c.size(), info, br, ST_ContrastParam{}), 0);
    EXPECT_EQ(c[0], 163);
    EXPECT_EQ(c[2], 100);
}

TEST(IeBrightContrast, ChannelThenAllAndOnlyPixelsOfEachLine)
{
    CImageEffect e;
    // 8-bit, 3 pixels in lines of 4 bytes: the padding byte stays.
    ImageInfo info = Info(8, 3, 2, 4);
    Bytes b = {100, 100, 100, 7, 100, 100, 100, 7};
    ST_BrightParam br;
    br.All = 50;
    br.G = -50; // ignored for 8-bit data
    ASSERT_EQ(e.DoBrightAndContrast(b.data(), b.size(), info, br, ST_ContrastParam{}), 0);
    EXPECT_EQ(b, (Bytes{163, 163, 163, 7, 163, 163, 163, 7}));
    // 24-bit: G through its own table, then All.
    ImageInfo c24 = Info(24, 1, 1);
    Bytes c = {100, 100, 100};
    ASSERT_EQ(e.DoBrightAndContrast(c.data(), 3, c24, br, ST_ContrastParam{}), 0);
    // The order shows in the middle byte. With All first, 100 would go to 163 and the G table
    // would then take off 63, giving 100 instead of 103.
    EXPECT_EQ(c,
              (Bytes{163, 103, 163})); // G: bright(-50)[100] = 40, then All: bright(50)[40] = 103
}

// Settings outside -100..100 are refused here, although the table builders clamp them. Zero
// settings succeed without touching the data, and the final check shows that no refused call wrote
// anything.
TEST(IeBrightContrast, Refusals)
{
    CImageEffect e;
    ImageInfo info = Info(8, 2, 1);
    Bytes b = {1, 2};
    ST_BrightParam br;
    EXPECT_EQ(e.DoBrightAndContrast(b.data(), 2, info, br, ST_ContrastParam{}), 0); // all zero
    br.All = 101;
    EXPECT_EQ(e.DoBrightAndContrast(b.data(), 2, info, br, ST_ContrastParam{}),
              ERROR_ParameterInvalid);
    br.All = 10;
    ImageInfo mono = Info(1, 16, 1);
    EXPECT_EQ(e.DoBrightAndContrast(b.data(), 2, mono, br, ST_ContrastParam{}),
              ERROR_ParameterInvalid);
    EXPECT_EQ(e.DoBrightAndContrast(nullptr, 2, info, br, ST_ContrastParam{}), ERROR_NULL_Point);
    EXPECT_EQ(b, (Bytes{1, 2}));
    // The variant with one brightness and one contrast for all channels takes the depth as its
    // fourth argument and refuses 1-bit data as well.
    EXPECT_EQ(e.DoBrightAndContrast(b.data(), 2, 2, 1, 10, 10), ERROR_ParameterInvalid);
}

TEST(IeBrightContrast, SingleSettingVariantMapsLines)
{
    CImageEffect e;
    Bytes b = {100, 100, 100, 100, 100, 100};
    ASSERT_EQ(e.DoBrightAndContrast(b.data(), 6, 3, 24, 50, 0), 0);
    EXPECT_EQ(b, Bytes(6, 163));
}

// ---------------------------------------------------------------- curves

TEST(IeCurves, PresetTables)
{
    CImageEffect e;
    const int xs[] = {0, 10, 100, 200, 255};
    Bytes l(256), d(256), h(256), o(256);
    // One method supplies two presets: 0.0 gives the lightening curve and -1.0 the darkening one.
    // Neither keeps both end points, as lighten takes 255 to 251 and darken takes 0 to 2, so pure
    // white or black can shift.
    e.GetExposureTable(0.0, l.data());
    e.GetExposureTable(-1.0, d.data());
    e.GetHighConsentTable(h.data());
    e.GetOppositeTable(o.data());
    const int lighten[] = {0, 46, 195, 239, 251}, darken[] = {2, 8, 78, 184, 255};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(l[xs[i]], lighten[i]);
        EXPECT_EQ(d[xs[i]], darken[i]);
        EXPECT_EQ(o[xs[i]], 255 - xs[i]);
    }
    const int hx[] = {0, 10, 64, 100, 127, 128, 150, 200, 250, 255};
    const int hc[] = {0, 0, 20, 81, 135, 137, 181, 247, 255, 255};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(h[hx[i]], hc[i]) << "x=" << hx[i];
}

// Each channel goes through its own table first and the result through the All table. The first
// byte shows it: 100 is lightened to 195, then darkened to 178. A channel left at 0, like G here,
// passes unchanged to the All step.
TEST(IeCurves, PerChannelThenAll)
{
    CImageEffect e;
    ImageInfo info = Info(24, 2, 1);
    Bytes b = {100, 100, 100, 10, 200, 255};
    Color_Accoss c;
    c.R = 1;   // lighten
    c.B = 4;   // invert
    c.All = 2; // darken after
    ASSERT_EQ(e.ColorCurse_Ajust(b.data(), b.size(), info, c), 0);
    // lighten(100)=195 -> darken 178; darken(100)=78; invert 155 -> darken 132
    // lighten(10)=46 -> darken 33; darken(200)=184; invert 0 -> darken 2
    EXPECT_EQ(b, (Bytes{178, 78, 132, 33, 184, 2}));
    // BGR: R and B settings swap places.
    info.IsBGR = 1;
    Bytes g = {100, 100, 100};
    Color_Accoss only;
    // Inverting R on a BGR pixel must change byte 2 only: 255 - 100 = 155.
    only.R = 4;
    ImageInfo one = Info(24, 1, 1);
    one.IsBGR = 1;
    ASSERT_EQ(e.ColorCurse_Ajust(g.data(), 3, one, only), 0);
    EXPECT_EQ(g, (Bytes{100, 100, 155}));
    // 8-bit data use channel table 0 (R, then All).
    ImageInfo gray = Info(8, 2, 1);
    Bytes h = {100, 10};
    Color_Accoss inv;
    inv.All = 4;
    ASSERT_EQ(e.ColorCurse_Ajust(h.data(), 2, gray, inv), 0);
    EXPECT_EQ(h, (Bytes{155, 245}));
}

// ---------------------------------------------------------------- denoise

TEST(IeDenoise, Level2RunsInPlaceLeftToRight)
{
    CImageEffect e;
    ImageInfo info = Info(8, 7, 1);
    Bytes b = {0, 90, 0, 90, 0, 90, 0};
    ASSERT_EQ(e.Denoise(b.data(), b.size(), info, 2), 0);
    // x=0: (0 + 180 + 0 + 180 + 0)/9 = 40 -> b[2]
    // x=1: (90 + 2*40 + 3*90 + 0 + 90)/9 = 530/9 = 58 -> b[3]
    // x=2: (40 + 2*58 + 0 + 180 + 0)/9 = 336/9 = 37 -> b[4]
    EXPECT_EQ(b, (Bytes{0, 90, 40, 58, 37, 90, 0}));
}

// The window start moves one byte at a time but ends at the first byte of the last window. In a
// line of exactly three pixels only the first channel of the middle pixel is therefore filtered,
// and 80 and 120 stay.
TEST(IeDenoise, ColourStepsByPixelAndStopsAtTheLastWindowStart)
{
    CImageEffect e;
    ImageInfo info = Info(24, 3, 1);
    Bytes b = {0, 0, 0, 40, 80, 120, 0, 0, 0};
    // level 3: taps 1 2 1 / 4; x = 0 .. (3 - 3) * 3 = 0 only: byte 3 = (0 + 80 + 0)/4
    ASSERT_EQ(e.Denoise(b.data(), b.size(), info, 3), 0);
    EXPECT_EQ(b, (Bytes{0, 0, 0, 20, 80, 120, 0, 0, 0}));
}

TEST(IeDenoise, ShortLinesMonoAndBadLevels)
{
    CImageEffect e;
    ImageInfo info = Info(8, 4, 1);
    Bytes b = {0, 200, 0, 200};
    // Four pixels are fewer than the window needs. That counts as success with nothing done, not
    // as an error, so narrow pages still pass through a chain that has descreening switched on.
    EXPECT_EQ(e.Descreen(b.data(), b.size(), info), 0);
    EXPECT_EQ(b, (Bytes{0, 200, 0, 200}));
    EXPECT_EQ(e.Denoise(b.data(), b.size(), info, 4), ERROR_ParameterInvalid);
    EXPECT_EQ(e.Denoise(nullptr, 0, info, 2), ERROR_NULL_Point);
    ImageInfo mono = Info(1, 32, 1);
    Bytes m = {0x0F, 0xF0, 0x0F, 0xF0};
    // One-bit data is accepted and left alone, again with return value 0, whereas an unknown level
    // on gray data is refused.
    EXPECT_EQ(e.Denoise(m.data(), 4, mono, 1), 0);
    EXPECT_EQ(m, (Bytes{0x0F, 0xF0, 0x0F, 0xF0}));
}

// The filter as written: byte positions x = 0 .. (width - n) p, one at a time.
Bytes DenoiseRef(Bytes b, std::size_t w, std::size_t h, std::size_t lb, std::size_t p, int level)
{
    static const std::vector<std::vector<int>> taps = {
        {1, 4, 7, 9, 7, 4, 1}, {1, 2, 3, 2, 1}, {1, 2, 1}};
    const std::vector<int>& t = taps[level - 1];
    const std::size_t n = t.size(), centre = n / 2;
    // Each divisor is the sum of its taps, for instance 1+4+7+9+7+4+1 = 33, so flat areas keep
    // their level and the quotient never exceeds 255. The division truncates.
    const int div = level == 1 ? 33 : level == 2 ? 9 : 4;
    // Must come before the loop: w and n are unsigned, so w - n would wrap to a huge value for a
    // line narrower than the window.
    if (w < n)
        return b;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x <= (w - n) * p; ++x) {
            unsigned sum = 0;
            for (std::size_t k = 0; k < n; ++k)
                sum += b[y * lb + x + k * p] * unsigned(t[k]);
            b[y * lb + x + centre * p] = std::uint8_t(sum / unsigned(div));
        }
    return b;
}

// The widths 3, 5 and 7 equal the window lengths of levels 3, 2 and 1, which leaves one window
// start per line, and smaller widths skip the line altogether. Comparing the whole buffer, padding
// included, also catches writes past the last pixel.
TEST(IeDenoise, EveryLevelDepthAndShapeMatchesTheFilterAsWritten)
{
    for (int level = 1; level <= 3; ++level)
        for (std::uint8_t bpp : {8, 24})
            for (auto [w, h, pad] : {std::array<int, 3>{7, 1, 0},
                                     {3, 5, 1},
                                     {8, 9, 2},
                                     {31, 6, 0},
                                     {100, 4, 5},
                                     {5, 3, 0}}) {
                SCOPED_TRACE(std::to_string(level) + "/" + std::to_string(bpp) + "/" +
                             std::to_string(w) + "x" + std::to_string(h));
                const std::size_t p = bpp / 8, lb = w * p + pad;
                const Bytes page = Noise(lb * h, unsigned(w * 7 + h));
                Bytes b = page;
                ImageInfo info = Info(bpp, w, h, std::uint32_t(lb));
                CImageEffect e;
                ASSERT_EQ(e.Denoise(b.data(), b.size(), info, level), 0);
                EXPECT_EQ(b, DenoiseRef(page, w, h, lb, p, level));
            }
}

// ---------------------------------------------------------------- fading

TEST(IeFading, FormulaPerPixel)
{
    CImageEffect e;
    ImageInfo info = Info(24, 4, 1);
    Bytes b = {200, 100, 50, 120, 130, 140, 9, 9, 9, 10, 20, 250};
    Bytes l3 = {10, 20, 250};
    ASSERT_EQ(e.CorrectFading(b.data(), 9, info, 1), 0);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 3), (Bytes{251, 82, 0}));
    EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 9), (Bytes{9, 9, 9})); // gray stays
    ImageInfo one = Info(24, 1, 1);
    Bytes c = {120, 130, 140};
    ASSERT_EQ(e.CorrectFading(c.data(), 3, one, 2), 0);
    EXPECT_EQ(c, (Bytes{108, 131, 154}));
    ASSERT_EQ(e.CorrectFading(l3.data(), 3, one, 3), 0);
    EXPECT_EQ(l3, (Bytes{0, 0, 255}));
}

// Compares the method with a direct floating-point calculation for 52 * 37 * 24 = 46176 colours
// laid out as one line. There is no tolerance, so a faster calculation has to hit the same
// truncated integer for every one of them.
TEST(IeFading, EveryKindOfPixelMatchesTheFormula)
{
    // Pixels with every order of largest, middle and smallest byte, all levels.
    Bytes page;
    for (int a = 0; a < 256; a += 5)
        for (int b = 0; b < 256; b += 7)
            for (int c = 0; c < 256; c += 11)
                page.insert(page.end(), {std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)});
    const std::uint32_t pixels = std::uint32_t(page.size() / 3);
    for (int level = 1; level <= 3; ++level) {
        const double f = level == 1 ? 1.1 : level == 2 ? 1.5 : 2.5;
        Bytes b = page;
        ImageInfo info = Info(24, pixels, 1);
        CImageEffect e;
        ASSERT_EQ(e.CorrectFading(b.data(), b.size(), info, level), 0);
        for (std::uint32_t i = 0; i < pixels; ++i) {
            const std::uint8_t* in = &page[i * 3];
            const double M = *std::max_element(in, in + 3) / 255.0,
                         m = *std::min_element(in, in + 3) / 255.0;
            for (int c = 0; c < 3; ++c) {
                int expect = in[c];
                // Gray pixels are left out of the formula and must come back unchanged. For black
                // and white S would otherwise be 0 divided by 0.
                if (M != m) {
                    const double L = (M + m) / 2;
                    const double S = L < 0.5 ? (M - m) / (M + m) : (M - m) / (2 - M - m);
                    // The constant equals 1/0.65 - 1, so the two branches meet at S = 0.65. Above
                    // that k shrinks with growing S: S = 0.96 gives 1/0.96 - 1 = 0.042, and the
                    // stretch from this step fades out for colours that are already strong.
                    const double k = S + 0.35 >= 1 ? 1 / S - 1 : 0.5384615384615383;
                    const double v = ((in[c] + (in[c] - 255 * L) * k) - 127) * f + 127;
                    // The clamp comes before the conversion because v can leave the byte range on
                    // both sides, and int() cuts towards zero instead of rounding.
                    expect = v > 255 ? 255 : v < 0 ? 0 : int(v);
                }
                ASSERT_EQ(b[i * 3 + c], expect)
                    << "pixel " << int(in[0]) << "," << int(in[1]) << "," << int(in[2]);
            }
        }
    }
}

TEST(IeFading, RefusesOtherDepthsAndLevels)
{
    CImageEffect e;
    ImageInfo gray = Info(8, 3, 1);
    Bytes b = {1, 2, 3};
    EXPECT_EQ(e.CorrectFading(b.data(), 3, gray, 1), ERROR_ParameterInvalid);
    ImageInfo col = Info(24, 1, 1);
    EXPECT_EQ(e.CorrectFading(b.data(), 3, col, 4), ERROR_ParameterInvalid);
    // Level 0 means switched off and returns success, while 4 lies above the highest level and is
    // refused.
    EXPECT_EQ(e.CorrectFading(b.data(), 3, col, 0), 0);
    EXPECT_EQ(b, (Bytes{1, 2, 3}));
}

// ---------------------------------------------------------------- background removal

TEST(IeBackground, GivenColourWithinTolerance)
{
    CImageEffect e;
    ImageInfo info = Info(24, 3, 1);
    Bytes b = {100, 150, 200, 104, 146, 203, 100, 150, 206};
    // The given colour is packed with the pixel's first byte in the low 8 bits. Each byte must lie
    // within the tolerance, limit included: the second pixel differs by 4, 4 and 3 and turns
    // white, the third fails only on its last byte, which is 6 away.
    const int spec = 100 | 150 << 8 | 200 << 16;
    ASSERT_EQ(e.RemoveBackGround(info, b.data(), 0, spec, 5, 0), 0);
    EXPECT_EQ(b, (Bytes{255, 255, 255, 255, 255, 255, 100, 150, 206}));
    Bytes m = {100, 150, 200, 1, 2, 3};
    ImageInfo two = Info(24, 2, 1);
    // The last argument is a bit mask of channels to set to 0. It applies to each pixel, matching
    // or not: (1,2,3) is nowhere near the given colour 0 with tolerance 0 and still becomes
    // (0,2,0).
    ASSERT_EQ(e.RemoveBackGround(two, m.data(), 0, 0, 0, 5), 0); // bits 0 and 2
    EXPECT_EQ(m, (Bytes{0, 150, 0, 0, 2, 0}));
    ImageInfo gray = Info(8, 4, 1);
    Bytes g = {10, 20, 30, 40};
    // For gray data the given colour is a single level. 25 with tolerance 5 covers 20 to 30, both
    // ends included.
    ASSERT_EQ(e.RemoveBackGround(gray, g.data(), 0, 25, 5, 0), 0);
    EXPECT_EQ(g, (Bytes{10, 255, 255, 40}));
}

// A gray page of `n` pixels per level.
Bytes Page(std::initializer_list<std::pair<int, int>> levels)
{
    Bytes b;
    for (auto [level, n] : levels)
        b.insert(b.end(), std::size_t(n), std::uint8_t(level));
    return b;
}

// The levels member only refers to its list, which lives as long as the AutoCase it was written
// for. Keep such objects in the array where they are initialised; a copy that outlives it would
// point at storage that is gone.
struct AutoCase
{
    const char* name;
    std::initializer_list<std::pair<int, int>> levels;
    int whitened; // the level that turns white, or -1 for none
};

// Worked example for WhitePeakSecondLarger: near 150 lie 400 + 200 = 600 pixels against 500 at
// 250, so 150 is taken as the background and both 150 and 120 turn white. 250 is 100 levels away
// and keeps its value. In WhitePeakSecondSmaller 400 lose against 600, so nothing changes.
TEST(IeBackground, AutomaticCases)
{
    const AutoCase cases[] = {
        // A light background: its peak (200) and the nearby levels turn white, the text (20) stays.
        {"LightPaper", {{200, 500}, {180, 50}, {20, 100}}, 200},
        // Paper already white (peak above 244): the second peak at 150 wins only
        // when more pixels lie near it than near 255.
        {"WhitePeakSecondLarger", {{250, 500}, {150, 400}, {120, 200}, {10, 20}}, 150},
        {"WhitePeakSecondSmaller", {{250, 600}, {150, 400}}, -1},
        {"PureWhitePaper", {{255, 700}, {120, 300}}, -1},
        // A dark peak: a lighter peak with more pixels near it is the background.
        {"DarkPeakLighterBackground", {{5, 700}, {140, 600}, {170, 200}}, 140},
        // A page that is mostly black and has no larger light peak: its dark
        // levels are taken as the background.
        {"BlackPage", {{5, 700}, {140, 600}}, 0},
    };
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        CImageEffect e;
        Bytes b = Page(c.levels);
        const Bytes before = b;
        ImageInfo info = Info(8, std::uint32_t(b.size()), 1);
        ASSERT_EQ(e.RemoveBackGround(info, b.data(), 1, 0, 0, 0), 0);
        for (std::size_t i = 0; i < b.size(); ++i) {
            // Levels up to 64 away from the background, limit included, turn white. The test for
            // whitened >= 0 is needed because -1 would otherwise count levels 0 to 63 as near.
            const bool near = c.whitened >= 0 && std::abs(before[i] - c.whitened) <= 64;
            ASSERT_EQ(b[i], near ? 255 : before[i]) << "pixel " << i << " level " << int(before[i]);
        }
    }
}

// The colour page is judged by one weighted level per pixel, not byte by byte. Red text at level
// 68 is 132 away from 200, well beyond the range of 64, so it survives although its first byte
// equals that of the background.
TEST(IeBackground, AutomaticColourUsesWeightedLevel)
{
    CImageEffect e;
    // (11*r + 16*g + 5*b) >> 5 = 200 for (200,200,200); a red text pixel (200,0,0) has level 68.
    Bytes b;
    for (int i = 0; i < 40; ++i)
        b.insert(b.end(), {200, 200, 200});
    for (int i = 0; i < 12; ++i)
        b.insert(b.end(), {200, 0, 0});
    ImageInfo info = Info(24, 52, 1);
    ASSERT_EQ(e.RemoveBackGround(info, b.data(), 1, 0, 0, 0), 0);
    EXPECT_EQ(b[0], 255);
    EXPECT_EQ(b[40 * 3], 200);
    EXPECT_EQ(b[40 * 3 + 1], 0);
}

// ---------------------------------------------------------------- edge erase and inversion

TEST(IeEdgeErase, TopOfThePageInALaterBlock)
{
    CImageEffect e;
    ImageInfo info = Info(8, 10, 20);
    info.StartLine = 40;
    Bytes b(200, 0);
    St_EdgeEraseLen len;
    len.top = 50;
    ASSERT_EQ(e.ImgEdgeErase(b.data(), info, len, 40, 1000), 0);
    for (int y = 0; y < 20; ++y)
        EXPECT_EQ(b[y * 10 + 3], y < 10 ? 255 : 0) << "line " << y;
}

TEST(IeEdgeErase, BottomAndSidesInBytes)
{
    CImageEffect e;
    ImageInfo info = Info(24, 5, 4);
    Bytes b(60, 0);
    St_EdgeEraseLen len;
    // Side margins are given in pixels and become bytes here: 1 pixel on the left is 3 bytes and 2
    // on the right are 6, which leaves 6 bytes in the middle of the 15-byte line.
    len.left = 1;
    len.right = 2;
    len.bottom = 3;
    // Block lines 6..9 of a 10-line page: page lines 7..9 are bottom.
    ASSERT_EQ(e.ImgEdgeErase(b.data(), info, len, 6, 10), 0);
    const Bytes line0 = {255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 15), line0);
    for (int y = 1; y < 4; ++y)
        EXPECT_EQ(Bytes(b.begin() + y * 15, b.begin() + y * 15 + 15), Bytes(15, 255));
}

TEST(IeEdgeErase, OneBitSidesInWholeBytesAndHugeWidthsStayInTheLine)
{
    CImageEffect e;
    ImageInfo info = Info(1, 20, 2); // 3 bytes a line
    Bytes b(6, 0);
    St_EdgeEraseLen len;
    len.left = 9;  // 9 bits -> 1 whole byte
    len.right = 4; // starts at byte (16 >> 3) = 2, 4 bits -> 0 bytes
    ASSERT_EQ(e.ImgEdgeErase(b.data(), info, len, 0, 2), 0);
    EXPECT_EQ(b, (Bytes{255, 0, 0, 255, 0, 0}));
    // Sides wider than the line erase the line and nothing beyond it.
    Bytes g(3 * 10 + 4, 7);
    ImageInfo gray = Info(8, 10, 3);
    St_EdgeEraseLen wide;
    wide.left = 500;
    wide.right = 500;
    ASSERT_EQ(e.ImgEdgeErase(g.data(), gray, wide, 0, 3), 0);
    EXPECT_EQ(Bytes(g.begin(), g.begin() + 30), Bytes(30, 255));
    EXPECT_EQ(Bytes(g.begin() + 30, g.end()), Bytes(4, 7));
}

TEST(IeEdgeErase, BlocksOfAPageJoinLikeTheWholePage)
{
    CImageEffect e;
    const std::uint32_t W = 29, H = 37;
    St_EdgeEraseLen len;
    len.left = 3;
    len.right = 4;
    len.top = 6;
    len.bottom = 9;
    for (std::uint8_t bpp : {8, 24}) {
        for (std::uint32_t band : {1u, 4u, 5u, 36u}) {
            SCOPED_TRACE(std::to_string(bpp) + " bits, bands of " + std::to_string(band));
            const std::size_t lb = std::size_t(W) * bpp / 8;
            const Bytes page = Noise(lb * H, band);
            Bytes whole = page;
            ImageInfo wi = Info(bpp, W, H);
            ASSERT_EQ(e.ImgEdgeErase(whole.data(), wi, len, 0, int(H)), 0);
            Bytes joined;
            for (std::uint32_t y = 0; y < H; y += band) {
                const std::uint32_t n = std::min(band, H - y);
                Bytes block(page.begin() + y * lb, page.begin() + (y + n) * lb);
                ImageInfo bi = Info(bpp, W, n);
                bi.StartLine = y;
                ASSERT_EQ(e.ImgEdgeErase(block.data(), bi, len, int(y), int(H)), 0);
                joined.insert(joined.end(), block.begin(), block.end());
            }
            EXPECT_EQ(joined, whole);
            // Spot checks on the whole page: line 5 erased, line 6 keeps its middle,
            // line 27 (37 - 9 - 1) keeps it, line 28 is erased.
            EXPECT_EQ(Bytes(whole.begin() + 5 * lb, whole.begin() + 6 * lb), Bytes(lb, 255));
            EXPECT_EQ(whole[6 * lb + lb / 2], page[6 * lb + lb / 2]);
            EXPECT_EQ(whole[27 * lb + lb / 2], page[27 * lb + lb / 2]);
            EXPECT_EQ(Bytes(whole.begin() + 28 * lb, whole.begin() + 29 * lb), Bytes(lb, 255));
        }
    }
}

TEST(IeOpposite, ComplementsEveryByte)
{
    CImageEffect e;
    Bytes b = {0, 1, 128, 255};
    ASSERT_EQ(e.ImgOpposite(b.data(), 4, 8), 0);
    EXPECT_EQ(b, (Bytes{255, 254, 127, 0}));
    EXPECT_EQ(e.ImgOpposite(nullptr, 4, 8), ERROR_NULL_Point);
}

// ---------------------------------------------------------------- the chain

AdjustParameter Plain()
{
    AdjustParameter p;
    p.gamma = 10;
    p.threshold = 128;
    return p;
}

TEST(IeChain, Gamma10InGrayChainChangesNothingButBlackAndWhiteAlwaysAppliesTheBaseCurve)
{
    CImageEffect e;
    ImageInfo info = Info(8, 256, 1);
    Bytes b = Ramp();
    // Gamma 10 skips the gamma step completely in the gray chain, so not even the base curve is
    // applied. That differs from calling GammaCorretion with 1.0.
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_GRAY, info, b.data(), Plain()), 0);
    EXPECT_EQ(b, Ramp());

    // Black and white with threshold 100: pixel is white when base[v] >= 100.
    ImageInfo bw = Info(8, 256, 1);
    Bytes c = Ramp();
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_BW, bw, c.data(),
                               [] {
                                   auto p = Plain();
                                   p.threshold = 100;
                                   return p;
                               }()),
              0);
    // The chain packs the result into the front of the same buffer and updates the caller's
    // ImageInfo: 256 pixels at one bit are 32 bytes. Whoever reads the block afterwards has to use
    // the new depth and line length.
    EXPECT_EQ(bw.BitsPerPixel, 1);
    EXPECT_EQ(bw.ImageLineBytes, 32u);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(Bit(c.data(), x), e.m_grayBaseCurve[x] >= 100) << x;

    // After an ID-card scan the gamma step is skipped and hysteresis decides.
    CImageEffect id;
    // With this flag set, levels 128 and 129 come out black on the ramp, though a plain cut at 128
    // would make them white.
    id.m_bIDscan = 1;
    ImageInfo bw2 = Info(8, 256, 1);
    Bytes d = Ramp();
    ASSERT_EQ(id.ColorAdjustAll(COLORTYPE_BW, bw2, d.data(), Plain()), 0);
    for (int x = 0; x < 256; ++x)
        ASSERT_EQ(Bit(d.data(), x), x > 129) << x;
}

// The same setting of 25 leads to three gammas: platform 16 ignores it and uses 0.3, platform 10
// uses 2.5, and platform 11 uses 1.0, which leaves just the base curve. The platform must be set
// before the chain runs.
TEST(IeChain, BlackAndWhiteGammaDependsOnThePlatform)
{
    struct Row
    {
        const char* name;
        int platform;
        int gamma;
        // Filled from float literals, so the reference gets the float value 0.3f widened to
        // double, which is not the same number as the double 0.3.
        double g;
    };
    const Row rows[] = {{"Platform16FixedPoint3", 16, 25, 0.3f},
                        {"Platform10UsesSetting", 10, 25, 2.5f},
                        {"Platform11BaseCurveOnly", 11, 25, 1.0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CImageEffect e;
        e.SetDevicePlatform(r.platform);
        ImageInfo info = Info(8, 256, 1);
        Bytes b = Ramp();
        AdjustParameter p;
        p.gamma = r.gamma;
        p.threshold = 120;
        ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_BW, info, b.data(), p), 0);
        CImageEffect ref;
        Bytes g = Ramp();
        ASSERT_EQ(ref.GammaCorretion(g.data(), 256, 8, r.g), 0);
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(Bit(b.data(), x), g[x] >= 120) << x;
    }
}

// The curve follows the depth the block had on entry: the data are already gray when gamma is
// applied, yet the table is the 24-bit one. The expected gray of 125 also shows that this
// conversion differs from the weighting in background removal, which would give (2200 + 1600 +
// 250) >> 5 = 126.
TEST(IeChain, GrayTypeOnColourBlockConvertsAndUsesColourCurve)
{
    CImageEffect e;
    ImageInfo info = Info(24, 2, 1);
    Bytes b = {200, 100, 50, 255, 255, 255};
    AdjustParameter p = Plain();
    p.gamma = 20;
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_GRAY, info, b.data(), p), 0);
    EXPECT_EQ(info.BitsPerPixel, 8);
    EXPECT_EQ(info.ImageLineBytes, 2u);
    // gray(200,100,50) = 125; gamma 2.0 on the colour base curve (entry depth 24)
    CImageEffect ref;
    Bytes r = {125, 255};
    ref.GammaCorretion(r.data(), 2, 24, 2.0);
    EXPECT_EQ(b[0], r[0]);
    EXPECT_EQ(b[1], r[1]);
}

TEST(IeChain, LinesTooShortForTheirPixelsAreRefused)
{
    // 100 pixels in lines of 50 bytes would take every per-pixel step past the buffer.
    CImageEffect e;
    Bytes b(100, 7);
    ImageInfo info = Info(8, 100, 2, 50);
    AdjustParameter p;
    p.gamma = 10;
    p.invert = 1;
    p.curve.All = 1;
    EXPECT_EQ(e.ColorAdjustAll(COLORTYPE_GRAY, info, b.data(), p), ERROR_ParameterInvalid);
    EXPECT_EQ(e.ColorCurse_Ajust(b.data(), 100, info, p.curve), ERROR_ParameterInvalid);
    EXPECT_EQ(e.Denoise(b.data(), 100, info, 2), ERROR_ParameterInvalid);
    EXPECT_EQ(e.RemoveBackGround(info, b.data(), 1, 0, 0, 0), ERROR_ParameterInvalid);
    ImageInfo col = Info(24, 20, 2, 30);
    EXPECT_EQ(e.CorrectFading(b.data(), 60, col, 1), ERROR_ParameterInvalid);
    // One check covers all the calls above, so each of them has to detect the short lines before
    // it writes its first byte.
    EXPECT_EQ(b, Bytes(100, 7));
}

TEST(IeChain, OneBitBlockHalftonePassesUnchangedAndThresholdFails)
{
    CImageEffect e;
    ImageInfo info = Info(1, 16, 2);
    Bytes b = {0x12, 0x34, 0x56, 0x78};
    AdjustParameter p = Plain();
    // A negative threshold selects halftone, and for data that are already one bit deep nothing is
    // left to do. The block returns unchanged, and the invert setting has no effect on it either.
    p.threshold = -1;
    p.invert = 1;
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_BW, info, b.data(), p), 0);
    EXPECT_EQ(b, (Bytes{0x12, 0x34, 0x56, 0x78}));
    p.threshold = 128;
    EXPECT_EQ(e.ColorAdjustAll(COLORTYPE_BW, info, b.data(), p), ERROR_ParameterInvalid);
    // The settings are invalid here as well, so this also fixes the order of the checks: the null
    // pointer is reported first.
    EXPECT_EQ(e.ColorAdjustAll(COLORTYPE_BW, info, nullptr, p), ERROR_NULL_Point);
}

TEST(IeChain, StopsAtTheFirstFailingStep)
{
    CImageEffect e;
    ImageInfo info = Info(8, 8, 1);
    Bytes b = Noise(8);
    const Bytes before = b;
    AdjustParameter p = Plain();
    p.fade = 7;         // ignored: gray block
    p.bright.All = 300; // invalid -> 4
    p.invert = 1;
    EXPECT_EQ(e.ColorAdjustAll(COLORTYPE_GRAY, info, b.data(), p), ERROR_ParameterInvalid);
    EXPECT_EQ(b, before); // brightness refused before changing data; invert not reached
    ImageInfo col = Info(24, 8, 1);
    Bytes c = Noise(24);
    AdjustParameter q = Plain();
    q.fade = 7;
    // The fade level that the gray block ignored now counts, because the block is 24 bits deep,
    // and it makes the chain fail.
    EXPECT_EQ(e.ColorAdjustAll(COLORTYPE_COLOR, col, c.data(), q), ERROR_ParameterInvalid);
}

// Noise removal has to see the page before inversion. The black speck is turned white first and
// inversion then makes all 64 lines black; a speck that survived would show as a single white bit.
// Only the first 8 * 64 bytes are checked because the packed result ends there.
TEST(IeChain, BlackAndWhiteInvertAndNoiseRemoval)
{
    CImageEffect e;
    e.m_bIDscan = 1; // no gamma: the threshold sees the raw values
    ImageInfo info = Info(8, 64, 64, 0, 300);
    Bytes b(64 * 64, 255);
    b[10 * 64 + 10] = 0; // a one-pixel speck
    AdjustParameter p = Plain();
    p.noiseSize = 100;
    p.invert = 1;
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_BW, info, b.data(), p), 0);
    ASSERT_EQ(info.ImageLineBytes, 8u);
    // Speck removed, then everything inverted: all black.
    EXPECT_TRUE(std::all_of(b.begin(), b.begin() + 8 * 64, [](std::uint8_t v) { return v == 0; }));
}

// Fixes the order of the chain: descreen, gamma, fading, curves, brightness and contrast,
// inversion. The steps clamp or truncate, so swapping two of them would generally change bytes,
// and any shortcut inside the chain must still give the same result as separate calls.
TEST(IeChain, SameBytesAsTheStepsOneByOne)
{
    struct Row
    {
        const char* name;
        std::uint8_t bpp;
        std::uint32_t w, h, lb;
        std::uint8_t bgr;
        bool all;
    };
    const Row rows[] = {{"Gray", 8, 37, 5, 37, 0, true},
                        {"Colour", 24, 37, 41, 111, 0, true},
                        {"ColourBgr", 24, 16, 3, 48, 1, true},
                        {"PaddedGray", 8, 13, 35, 16, 0, true},
                        {"PaddedColour", 24, 5, 33, 17, 0, true},
                        {"TablesOnlyColour", 24, 30, 20, 90, 0, false},
                        {"InvertOnlyPaddedGray", 8, 9, 17, 12, 0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        AdjustParameter p;
        p.gamma = 10;
        if (r.all) {
            p.descreen = 1;
            p.gamma = 17;
            p.fade = 2;
        }
        // Wraps the name in std::string because comparing two const char pointers with != would
        // compare addresses, not text.
        if (std::string(r.name) != "InvertOnlyPaddedGray") {
            p.curve.R = 2;
            p.curve.All = 3;
            p.bright.G = 40;
            p.bright.All = -15;
            p.contrast.B = 60;
            p.contrast.All = 10;
        }
        p.invert = 1;
        const Bytes page = Noise(std::size_t(r.lb) * r.h, r.w);
        ImageInfo info = Info(r.bpp, r.w, r.h, r.lb);
        info.IsBGR = r.bgr;
        const int type = r.bpp == 8 ? COLORTYPE_GRAY : COLORTYPE_COLOR;
        CImageEffect chain;
        Bytes a = page;
        ImageInfo ia = info;
        ASSERT_EQ(chain.ColorAdjustAll(type, ia, a.data(), p), 0);
        CImageEffect steps;
        Bytes b = page;
        ImageInfo ib = info;
        if (p.descreen) {
            ASSERT_EQ(steps.Denoise(b.data(), b.size(), ib, 2), 0);
        }
        if (p.gamma != 10) {
            // Gamma and inversion receive only a byte count and a depth, no width, so they run
            // over the padding at the end of each line too. The padded rows check that the chain
            // treats those bytes the same way.
            ASSERT_EQ(steps.GammaCorretion(b.data(), b.size(), r.bpp, 1.7f), 0);
        }
        // The rows with every step switched on also set fade for gray pages. The chain ignores it
        // there, while a direct call would be refused, so the call is made for 24-bit data only.
        if (p.fade && r.bpp == 24) {
            ASSERT_EQ(steps.CorrectFading(b.data(), b.size(), ib, p.fade), 0);
        }
        ASSERT_EQ(steps.ColorCurse_Ajust(b.data(), b.size(), ib, p.curve), 0);
        ASSERT_EQ(steps.DoBrightAndContrast(b.data(), b.size(), ib, p.bright, p.contrast), 0);
        ASSERT_EQ(steps.ImgOpposite(b.data(), b.size(), r.bpp), 0);
        EXPECT_EQ(a, b);
        // The tables left in the two objects must match as well, not just the pixels, so a chain
        // that merges steps still has to leave the same state behind.
        EXPECT_EQ(chain.m_channelTable, steps.m_channelTable);
        EXPECT_EQ(chain.m_gammaTable, steps.m_gammaTable);
    }
}

// Runs the chain over bands of `band` lines and compares with one run over the page.
struct BlockCase
{
    const char* name;
    int type;
    std::uint8_t bpp;
    int threshold;
    std::uint32_t band;
};
class IeChainByBlocks : public ::testing::TestWithParam<BlockCase>
{};
// One object processes all bands in page order, as it would during a scan, and the joined output
// must equal a single run over the page. Anything that depends on the line position or on earlier
// lines, such as a halftone pattern, therefore has to continue across the borders between bands.
TEST_P(IeChainByBlocks, SamePageAsOneRun)
{
    const BlockCase& c = GetParam();
    const std::uint32_t W = 157, H = 301;
    const std::uint32_t ch = c.bpp / 8;
    const Bytes page = Gradient(W, H, ch);
    AdjustParameter p;
    p.gamma = 14;
    p.threshold = c.threshold;
    p.descreen = 1;
    p.fade = 2;
    p.curve.R = 1;
    p.curve.All = 3;
    p.bright.All = 12;
    p.bright.B = -20;
    p.contrast.G = 30;
    p.contrast.All = -10;
    p.invert = 1;

    CImageEffect whole;
    // Platform 10 makes the black and white cases use the gamma setting of 14 instead of a fixed
    // value, so that setting has an effect there too.
    whole.SetDevicePlatform(10);
    Bytes a = page;
    ImageInfo ia = Info(c.bpp, W, H);
    ASSERT_EQ(whole.ColorAdjustAll(c.type, ia, a.data(), p), 0);
    // The output can be smaller than the input, for example when colour becomes gray or one bit.
    // Old input bytes remain behind the result and must be cut off before the comparison.
    a.resize(std::size_t(ia.ImageLineBytes) * ia.ImageHeight);

    CImageEffect banded;
    banded.SetDevicePlatform(10);
    Bytes joined;
    for (std::uint32_t y = 0; y < H; y += c.band) {
        // The last band may be shorter: 301 lines in bands of 64 leave 45, and in bands of 50 just
        // one.
        const std::uint32_t n = std::min(c.band, H - y);
        const std::size_t lb = std::size_t(W) * ch;
        Bytes block(page.begin() + y * lb, page.begin() + (y + n) * lb);
        ImageInfo ib = Info(c.bpp, W, n);
        // Each block reports its first line within the page, and its ImageInfo is built anew
        // because the previous call may have changed depth and line length.
        ib.StartLine = y;
        ASSERT_EQ(banded.ColorAdjustAll(c.type, ib, block.data(), p), 0);
        ASSERT_EQ(ib.ImageLineBytes, ia.ImageLineBytes);
        joined.insert(joined.end(), block.begin(),
                      block.begin() + std::size_t(ib.ImageLineBytes) * ib.ImageHeight);
    }
    EXPECT_EQ(joined, a);
}
// Band heights run from a single line to 256, and 7 is the one size above 1 that divides 301
// evenly. Odd heights such as 7, 13 and 33 put the borders at changing offsets, which would expose
// a step that quietly assumes an even start line.
INSTANTIATE_TEST_SUITE_P(
    Bands, IeChainByBlocks,
    ::testing::Values(BlockCase{"ColourBands64", COLORTYPE_COLOR, 24, 128, 64},
                      BlockCase{"AutoColourBands7", COLORTYPE_AUTO, 24, 128, 7},
                      BlockCase{"GrayBands50", COLORTYPE_GRAY, 8, 128, 50},
                      BlockCase{"ColourAsGrayBands33", COLORTYPE_GRAY, 24, 128, 33},
                      BlockCase{"HalftoneGrayBands120", COLORTYPE_BW, 8, -1, 120},
                      BlockCase{"HalftoneColourBands13", COLORTYPE_BW, 24, -1, 13},
                      BlockCase{"ThresholdGrayBands1", COLORTYPE_BW, 8, 140, 1},
                      BlockCase{"ThresholdColourBands256", COLORTYPE_BW, 24, 90, 256}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
