// The adjustment wrapper and its tables: the table values the dialogs and the
// scan path rely on, the channel order, fading, the black-and-white
// conversions (bit order, row length, dither continuity across pieces) and the
// histogram statistics on small fixtures.
#include "mac_Scanner/scannermanager/imgeffectwrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "mac_Scanner/imageeffect/halftone.h"
#include "mac_Scanner/imageeffect/imageeffect.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Table = AdjustColour::Table;

Table Identity()
{
    Table t;
    for (int i = 0; i < 256; ++i)
        t[i] = std::uint8_t(i);
    return t;
}

// One row of every value 0..255 (8-bit) or of gray pixels v, v, v (24-bit).
Bytes Ramp(int bits)
{
    Bytes b;
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < bits / 8; ++c)
            b.push_back(std::uint8_t(i));
    return b;
}
ST_Img RampImg(int bits) { return ST_Img{1, 256 * bits / 8, 256, bits}; }

TEST(AdjustColourTables, NeutralBrightnessAndContrastAreTheIdentity)
{
    AdjustColour a;
    Table t = Identity();
    a.Array_Bright(t.data(), 0);
    EXPECT_EQ(t, Identity());
    a.Array_ContrastOld(t.data(), 0);
    EXPECT_EQ(t, Identity());
    ImgEffectWrap w;
    Table curve{};
    ASSERT_EQ(w.Curve_BrightAndConsent(0, 0, curve.data()), 0);
    EXPECT_EQ(curve, Identity());
}

TEST(AdjustColourTables, ContrastEntries)
{
    AdjustColour a;
    Table t;
    a.Array_ContrastOld(t.data(), -100); // s = -127: everything to the middle
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i], 127) << i;
    a.Array_ContrastOld(t.data(), -50); // s = -63
    EXPECT_EQ(t[0], 127 - 127 * 64 / 127);
    EXPECT_EQ(t[0], 63);
    EXPECT_EQ(t[255], 127 + 128 * 64 / 127);
    EXPECT_EQ(t[127], 127);
    a.Array_ContrastOld(t.data(), 50); // S curve through the ends and the middle
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[127], 127);
    EXPECT_EQ(t[255], 255);
    EXPECT_LT(t[64], 64);
    EXPECT_GT(t[191], 191);
    for (int i = 1; i < 256; ++i)
        EXPECT_GE(t[i], t[i - 1]) << i;
}

TEST(AdjustColourTables, BrightnessEntries)
{
    AdjustColour a;
    Table t;
    a.Array_Bright(t.data(), 50); // s = 63: a shift below the middle, a curve to 255 above
    EXPECT_EQ(t[0], 63);
    EXPECT_EQ(t[127], 190);
    EXPECT_EQ(t[255], 255);
    a.Array_Bright(t.data(), -50); // s = -63: a curve from 0 below, a shift above
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[128], 65);
    EXPECT_EQ(t[255], 192);
    a.Array_Bright(t.data(), 200); // limited to s = 127
    EXPECT_EQ(t[0], 127);
    // The pair: contrast <= 0 applies contrast first, > 0 brightness first.
    Table pair = Identity(), b, c;
    a.GetArry_BrightAndConsent(pair.data(), 20, -30);
    a.Array_Bright(b.data(), 20);
    a.Array_ContrastOld(c.data(), -30);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(pair[i], b[c[i]]) << i;
    pair = Identity();
    a.GetArry_BrightAndConsent(pair.data(), 20, 30);
    a.Array_ContrastOld(c.data(), 30);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(pair[i], c[b[i]]) << i;
}

TEST(AdjustColourTables, BezierAndCurveKinds)
{
    AdjustColour a;
    tag_POINT p;
    p.x = 50;
    a.Bezier_Curve2({0, 0}, {50, 0}, {100, 100}, p); // D = 0: t = 0.5
    EXPECT_EQ(p.y, 25);
    Table t = Identity();
    a.DoColorCurve(t.data(), 1); // lighten
    EXPECT_EQ(t[100], 195);
    t = Identity();
    a.DoColorCurve(t.data(), 2); // darken
    EXPECT_EQ(t[100], 78);
    t = Identity();
    a.DoColorCurve(t.data(), 3); // high contrast
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(t[78], 38);
    EXPECT_EQ(t[125], 38 + 47 * 187 / 94);
    EXPECT_EQ(t[172], 225);
    EXPECT_EQ(t[255], 255);
    t = Identity();
    a.DoColorCurve(t.data(), 4);
    EXPECT_EQ(t[0], 255);
    EXPECT_EQ(t[200], 55);
    t = Identity();
    a.DoColorCurve(t.data(), 9); // unknown kinds are none
    EXPECT_EQ(t, Identity());
    a.Array_AutoTone(t.data(), 50, 150);
    EXPECT_EQ(t[49], 0);
    EXPECT_EQ(t[100], 127);
    EXPECT_EQ(t[150], 255);
    t = Identity();
    a.Array_AutoTone(t.data(), 80, 80);
    EXPECT_EQ(t, Identity());
}

TEST(ImgEffectWrapGamma, BaseCurveByImageKind)
{
    ImgEffectWrap w;
    struct Case
    {
        int bits;
        bool bw;
        double gamma;
        int at10, at100, at200;
    } cases[] = {
        {24, false, 1.0, 14, 118, 232}, // gamma 1 still applies the colour base curve
        {24, false, 1.8, 51, 166, 242},
        {24, true, 1.8, 57, 176, 248}, // black-and-white mode: the gray base curve
        {8, false, 1.0, 17, 131, 243},
        {8, false, 1.8, 57, 176, 248},
    };
    for (const Case& c : cases) {
        Bytes d = Ramp(c.bits);
        ASSERT_EQ(w.ChangeGamma(RampImg(c.bits), d.data(), c.gamma, c.bw), 0);
        const int px = c.bits / 8;
        EXPECT_EQ(d[10 * px], c.at10) << c.bits << " " << c.gamma;
        EXPECT_EQ(d[100 * px], c.at100) << c.bits << " " << c.gamma;
        EXPECT_EQ(d[200 * px + px - 1], c.at200) << c.bits << " " << c.gamma;
        EXPECT_EQ(d[255 * px], 255);
    }
    Bytes d = Ramp(8);
    EXPECT_EQ(w.ChangeGamma(RampImg(8), d.data(), 0.0, false), 1);
    EXPECT_EQ(w.ChangeGamma(RampImg(8), nullptr, 1.0, false), 1);
    EXPECT_EQ(d, Ramp(8));
    // A row too short for its pixels is refused, not overrun.
    EXPECT_EQ(w.ChangeGamma(ST_Img{1, 100, 256, 8}, d.data(), 1.5, false), 1);
}

TEST(ImgEffectWrapChannels, ChannelTableThenGrayTable)
{
    ImgEffectWrap w;
    AdjustColour a;
    Table red = Identity(), all = Identity();
    a.GetArry_BrightAndConsent(red.data(), 40, 0);
    a.GetArry_BrightAndConsent(all.data(), 0, 30);

    Bytes d = Ramp(24);
    ASSERT_EQ(w.Change_BrightAndConsent(RampImg(24), d.data(), ST_CHANNEL{0, 40, 0, 0},
                                        ST_CHANNEL{30, 0, 0, 0}),
              0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(d[3 * i], all[red[i]]) << i; // red: its own pair, then gray's
        EXPECT_EQ(d[3 * i + 1], all[i]) << i;
        EXPECT_EQ(d[3 * i + 2], all[i]) << i;
    }
    // 8-bit pixels use the first byte's table: red, then gray.
    Bytes g = Ramp(8);
    ASSERT_EQ(w.Change_BrightAndConsent(RampImg(8), g.data(), ST_CHANNEL{0, 40, 0, 0},
                                        ST_CHANNEL{30, 0, 0, 0}),
              0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(g[i], all[red[i]]) << i;
    // All zero: nothing changes.
    g = Ramp(8);
    EXPECT_EQ(w.Change_BrightAndConsent(RampImg(8), g.data(), {}, {}), 0);
    EXPECT_EQ(g, Ramp(8));

    // Curves: blue inverted, then gray darkened over all three.
    Table dark = Identity();
    a.DoColorCurve(dark.data(), 2);
    d = Ramp(24);
    ASSERT_EQ(w.ColorCurve_Ajust(RampImg(24), d.data(), ST_CHANNEL{2, 0, 0, 4}), 0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(d[3 * i], dark[i]);
        EXPECT_EQ(d[3 * i + 2], dark[255 - i]);
    }
}

TEST(ImgEffectWrapFading, ColourPixelsOnly)
{
    ImgEffectWrap w;
    // (200, 100, 50) at level 1: L = 0.49, S = 0.6, k = 2/3, f = 1.05.
    Bytes px{200, 100, 50, 90, 90, 90};
    ASSERT_EQ(w.CorrectFading(ST_Img{1, 6, 2, 24}, px.data(), 1), 0);
    EXPECT_EQ(px, (Bytes{255, 81, 0, 90, 90, 90}));
    // Low saturation (S < 0.5, k = 1) at level 3, f = 1.5.
    px = {120, 100, 110};
    ASSERT_EQ(w.CorrectFading(ST_Img{1, 3, 1, 24}, px.data(), 3), 0);
    // L = 110/255: ((v - 110) + v - 127) * 1.5 + 127
    EXPECT_EQ(px, (Bytes{131, 71, 101}));

    // A gray-only colour image, other levels and 8-bit images: unchanged.
    Bytes gray = Ramp(24);
    EXPECT_EQ(w.CorrectFading(RampImg(24), gray.data(), 2), 0);
    EXPECT_EQ(gray, Ramp(24));
    Bytes c{200, 100, 50};
    EXPECT_EQ(w.CorrectFading(ST_Img{1, 3, 1, 24}, c.data(), 4), 0);
    EXPECT_EQ(c, (Bytes{200, 100, 50}));
    Bytes g = Ramp(8);
    EXPECT_EQ(w.CorrectFading(RampImg(8), g.data(), 2), 0);
    EXPECT_EQ(g, Ramp(8));
}

TEST(ImgEffectWrapSmoothing, DescreenIsTheLibraryLevelTwoKernel)
{
    ImgEffectWrap w;
    Bytes d(3 * 40 * 5);
    for (std::size_t i = 0; i < d.size(); ++i)
        d[i] = std::uint8_t((i * 37) % 251);
    Bytes want = d;
    CImageEffect e;
    ImageInfo info;
    info.BitsPerPixel = 24;
    info.ImageWidth = 40;
    info.ImageHeight = 5;
    info.ImageLineBytes = 120;
    ASSERT_EQ(e.Denoise(want.data(), 0, info, 2), 0);
    ASSERT_EQ(w.Descreen(ST_Img{5, 120, 40, 24}, d.data()), 0);
    EXPECT_EQ(d, want);
    // First output of a gray row: (1 a + 2 b + 3 c + 2 d + 1 e) / 9 at the third tap.
    Bytes row{9, 18, 27, 36, 45, 0, 0};
    ASSERT_EQ(w.Denoise(ST_Img{1, 7, 7, 8}, row.data(), 2), 0);
    EXPECT_EQ(row[2], (9 + 36 + 81 + 72 + 45) / 9);
    Bytes same = want;
    EXPECT_EQ(w.Denoise(ST_Img{5, 120, 40, 24}, same.data(), 4), 0);
    EXPECT_EQ(same, want);
    EXPECT_EQ(w.Denoise(ST_Img{5, 120, 40, 24}, same.data(), 5), 1);
    EXPECT_EQ(w.Denoise(ST_Img{5, 120, 40, 24}, same.data(), 0), 1);
}

TEST(ImgEffectWrapBlackAndWhite, ThresholdPacksMostSignificantBitFirst)
{
    ImgEffectWrap w;
    // Two rows of 13 pixels, in place, rows keeping 13 bytes.
    Bytes d{200, 10, 200, 10, 200, 200, 200, 200, 10, 10, 10, 10, 128, //
            0,   0,  0,   0,  0,   0,   0,   0,   0,  0,  0,  0,  255};
    const Bytes second = Bytes(d.begin() + 13, d.end());
    ASSERT_EQ(
        w.ChangeThreshold(ST_Img{2, 13, 13, 8}, d.data(), ST_Img{2, 13, 13, 1}, d.data(), 128), 0);
    EXPECT_EQ(d[0], 0xAF); // 1010 1111
    EXPECT_EQ(d[1], 0x08); // 0000 1 (128 reaches the threshold), padding 0
    EXPECT_EQ(d[13], 0x00);
    EXPECT_EQ(d[14], 0x08);

    // Into a separate buffer with longer rows, and in place with longer rows:
    // both read every row before it is overwritten.
    Bytes src(3 * 13);
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = std::uint8_t(i * 7);
    Bytes out(3 * 16, 0xEE);
    ASSERT_EQ(
        w.ChangeThreshold(ST_Img{3, 13, 13, 8}, src.data(), ST_Img{3, 16, 13, 8}, out.data(), 100),
        0);
    Bytes inPlace = src;
    inPlace.resize(3 * 16);
    ASSERT_EQ(w.ChangeThreshold(ST_Img{3, 13, 13, 8}, inPlace.data(), ST_Img{3, 16, 13, 8},
                                inPlace.data(), 100),
              0);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 13; ++x) {
            EXPECT_EQ(out[y * 16 + x], src[y * 13 + x] >= 100 ? 255 : 0);
            EXPECT_EQ(inPlace[y * 16 + x], out[y * 16 + x]);
        }
    // Colour: the green byte decides all three.
    Bytes c{0, 150, 0, 255, 20, 255};
    ASSERT_EQ(w.ChangeThreshold(ST_Img{1, 6, 2, 24}, c.data(), ST_Img{1, 6, 2, 24}, c.data(), 128),
              0);
    EXPECT_EQ(c, (Bytes{255, 255, 255, 0, 0, 0}));
    // A destination row too short for its bits is refused.
    EXPECT_EQ(w.ChangeThreshold(ST_Img{2, 13, 13, 8}, d.data(), ST_Img{2, 1, 13, 1}, d.data(), 1),
              1);
}

TEST(ImgEffectWrapBlackAndWhite, HalftoneUsesTheMatrixAndTheLowResolutionTone)
{
    ImgEffectWrap w;
    const std::uint8_t* m = imageeffect::HalftoneMatrix();
    ASSERT_EQ(m[0], 15);
    ASSERT_EQ(m[1], 200);
    const std::uint8_t* tone = HalftoneLowResTone();
    const std::uint8_t first[8] = {0, 1, 1, 1, 1, 1, 1, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(tone[i], first[i]);
    for (int i = 1; i < 256; ++i)
        ASSERT_GE(tone[i], tone[i - 1]);
    EXPECT_EQ(tone[255], 255);

    // A flat 100 row at 300 dpi: white where the entry is at most 100.
    Bytes row(130, 100), bits(17, 0);
    ASSERT_EQ(w.ChangeHalfTone(ST_Img{1, 130, 130, 8}, row.data(), ST_Img{1, 17, 130, 1},
                               bits.data(), 0, 300),
              0);
    for (int x = 0; x < 130; ++x)
        EXPECT_EQ((bits[x / 8] >> (7 - x % 8)) & 1, 100 >= m[x % 128] ? 1 : 0) << x;
    // firstRow 5 uses matrix row 5; at 150 dpi the value goes through the tone.
    ASSERT_EQ(w.ChangeHalfTone(ST_Img{1, 130, 130, 8}, row.data(), ST_Img{1, 17, 130, 1},
                               bits.data(), 5 + 128, 150),
              0);
    for (int x = 0; x < 130; ++x)
        EXPECT_EQ((bits[x / 8] >> (7 - x % 8)) & 1, tone[100] >= m[5 * 128 + x % 128] ? 1 : 0) << x;
}

TEST(ImgEffectWrapBlackAndWhite, HalftoneOfStackedPiecesEqualsTheWholePage)
{
    ImgEffectWrap w;
    const int width = 301, height = 300, rowBytes = (width + 7) / 8;
    Bytes page(std::size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            page[std::size_t(y) * width + x] = std::uint8_t((x * 3 + y * 5 + (x * y) % 17) % 256);
    for (int dpi : {150, 300}) {
        Bytes whole(std::size_t(rowBytes) * height);
        ASSERT_EQ(w.ChangeHalfTone(ST_Img{height, width, width, 8}, page.data(),
                                   ST_Img{height, rowBytes, width, 1}, whole.data(), 0, dpi),
                  0);
        // Pieces of uneven heights, each converted in place like the band path.
        Bytes pieces = page;
        for (int at = 0, n = 37; at < height; at += n, n = n == 37 ? 64 : 37) {
            const int lines = std::min(n, height - at);
            std::uint8_t* piece = pieces.data() + std::size_t(at) * width;
            ASSERT_EQ(w.ChangeHalfTone(ST_Img{lines, width, width, 8}, piece,
                                       ST_Img{lines, width, width, 1}, piece, at, dpi),
                      0);
        }
        for (int y = 0; y < height; ++y)
            for (int b = 0; b < rowBytes; ++b)
                ASSERT_EQ(pieces[std::size_t(y) * width + b], whole[std::size_t(y) * rowBytes + b])
                    << dpi << " dpi, row " << y << " byte " << b;
    }
}

TEST(ImgEffectWrapHistogram, CountsAndStatistics)
{
    ImgEffectWrap w;
    // Four pixels: gray values (sum / 3) 20, 20, 50, 100.
    const Bytes d{10, 20, 30, 10, 20, 30, 40, 50, 60, 100, 100, 100};
    _Histogram h;
    ASSERT_EQ(w.GetHistogramData(&h, ST_Img{2, 6, 2, 24}, d.data()), 0);
    EXPECT_EQ(h.count, 4);
    EXPECT_EQ(h.red[10], 2);
    EXPECT_EQ(h.red[40], 1);
    EXPECT_EQ(h.gray[20], 2);
    EXPECT_EQ(h.gray[50], 1);
    EXPECT_EQ(h.blue[100], 1);
    EXPECT_DOUBLE_EQ(h.mean[1], 40.0); // red: 10, 10, 40, 100
    EXPECT_NEAR(h.stddev[1], std::sqrt((900.0 * 2 + 0 + 3600) / 3), 1e-9);
    EXPECT_DOUBLE_EQ(h.median[1], 10.0);
    EXPECT_DOUBLE_EQ(h.mean[0], 47.5);
    EXPECT_DOUBLE_EQ(h.median[0], 20.0);

    // Red 10 once and 20 three times: the cumulative count first reaches
    // half at 20, and count 4 < 2 x 1 + 3, so the median is 19.
    const Bytes e{10, 0, 0, 20, 0, 0, 20, 0, 0, 20, 0, 0};
    ASSERT_EQ(w.GetHistogramData(&h, ST_Img{1, 12, 4, 24}, e.data()), 0);
    EXPECT_DOUBLE_EQ(h.median[1], 19.0);
    EXPECT_DOUBLE_EQ(h.median[2], 0.0); // all at index 0
    // One pixel: no spread instead of a division by zero.
    ASSERT_EQ(w.GetHistogramData(&h, ST_Img{1, 3, 1, 24}, e.data()), 0);
    EXPECT_EQ(h.stddev[1], 0.0);

    // 8-bit images only clear the record; other depths and null data fail.
    ASSERT_EQ(w.GetHistogramData(&h, ST_Img{1, 12, 12, 8}, e.data()), 0);
    EXPECT_EQ(h.count, 0);
    EXPECT_EQ(h.red[10], 0);
    EXPECT_EQ(w.GetHistogramData(&h, ST_Img{1, 12, 12, 16}, e.data()), 1);
    EXPECT_EQ(w.GetHistogramData(&h, ST_Img{1, 12, 4, 24}, nullptr), 1);
    EXPECT_EQ(w.GetHistogramData(nullptr, ST_Img{1, 12, 4, 24}, e.data()), 1);
}

TEST(ImgEffectWrapMisc, ImgSharpAndModule)
{
    ImgEffectWrap w;
    Bytes d(4 * 5, 0);
    ASSERT_EQ(w.ImgSharp(ST_Img{4, 5, 5, 8}, d.data(), 2, 3, 1), 0);
    const Bytes want{255, 255, 255, 255, 255, //
                     255, 255, 255, 255, 255, //
                     255, 255, 0,   0,   0,   //
                     255, 255, 0,   0,   0};
    EXPECT_EQ(d, want);
    EXPECT_EQ(w.ImgSharp(ST_Img{4, 5, 5, 8}, d.data(), -1, 3, 1), 1);
    EXPECT_EQ(w.InitChannelData(), 0);
    EXPECT_EQ(w.Init("/nonexistent/module.so"), 0);
    EXPECT_EQ(w.Init(nullptr), 0);
}

} // namespace
