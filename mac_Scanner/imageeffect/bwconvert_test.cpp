/*
 * Runs small gray and colour blocks through the CImageEffect conversions to packed one-bit lines
 * and compares the buffer, the ImageInfo fields and the returned length with values worked out
 * here. The conversions overwrite their input and rewrite the ImageInfo, so a test that needs the
 * gray values afterwards keeps its own copy. Thresholding comes first, with its alignment, ID card
 * and refusal rules, then colour, which passes through gray. The halftone part first pins down the
 * threshold matrices themselves, because the later pixel checks take them as given.
 */
#include "mac_Scanner/imageeffect/imageeffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "mac_Scanner/imageeffect/halftone.h"
#include "mac_Scanner/imageeffect/testimages.h"

using namespace ietest;

namespace {

// ---------------------------------------------------------------- packing

struct PackCase
{
    const char* name;
    // lineBytes may exceed width: PaddedLines has 10 pixels in 24-byte lines.
    std::uint32_t width, height, lineBytes;
};
class IeThresholdPacking : public ::testing::TestWithParam<PackCase>
{};
TEST_P(IeThresholdPacking, OneIsWhiteLeftmostInBitSeven)
{
    const PackCase& c = GetParam();
    // Stays unconverted, since the expected bits below are computed from these gray values.
    const Bytes page = Noise(std::size_t(c.lineBytes) * c.height, c.width);
    // The exact buffer, so AddressSanitizer sees any write past it.
    Bytes b = page;
    ImageInfo info = Info(8, c.width, c.height, c.lineBytes);
    unsigned long outLen = 0;
    CImageEffect e;
    ASSERT_EQ(e.ConvertGraytoBW(b.data(), info, b.size(), 100, &outLen), 0);
    // The packed length follows the input line bytes, not the width: 24 bytes give 3, although 10
    // pixels would fit in 2.
    const std::uint32_t lb = (c.lineBytes + 7) / 8;
    EXPECT_EQ(info.BitsPerPixel, 1);
    EXPECT_EQ(info.ImageWidth, c.width);
    EXPECT_EQ(info.ImageHeight, c.height);
    EXPECT_EQ(info.ImageLineBytes, lb);
    EXPECT_EQ(outLen, std::size_t(lb) * c.height);
    for (std::uint32_t y = 0; y < c.height; ++y) {
        const std::uint8_t* out = b.data() + std::size_t(y) * lb;
        // Runs to the end of the packed line, so the padding is checked too: bits 13 to 15 for a
        // width of 13.
        for (std::uint32_t x = 0; x < lb * 8; ++x) {
            // A pixel equal to the threshold is white: 100 is white, 99 black. The width test must
            // come first, because in OneLongLine x reaches 4967 while the page ends at 4960.
            const bool white = x >= c.width || page[std::size_t(y) * c.lineBytes + x] >= 100;
            ASSERT_EQ(Bit(out, x), white) << "x=" << x << " y=" << y;
        }
    }
}
// The widths exercise both loops of the packing: 8 uses whole bytes only, 1 only the
// pixel-by-pixel tail, 13 one byte plus five pixels, and 4961 leaves a single pixel after 620
// bytes.
INSTANTIATE_TEST_SUITE_P(Blocks, IeThresholdPacking,
                         ::testing::Values(PackCase{"OddWidth13x5", 13, 5, 13},
                                           PackCase{"OnePixel", 1, 1, 1},
                                           PackCase{"Width8", 8, 3, 8},
                                           PackCase{"PaddedLines", 10, 4, 24},
                                           PackCase{"OneLongLine", 4961, 1, 4961}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IeThreshold, ExactBytes)
{
    CImageEffect e;
    // 10 pixels: alternating black/white, then the last two white.
    Bytes b = {0, 255, 0, 255, 0, 255, 0, 255, 200, 200};
    ImageInfo info = Info(8, 10, 1);
    unsigned long outLen = 0;
    ASSERT_EQ(e.ConvertGraytoBW(b.data(), info, b.size(), 128, &outLen), 0);
    EXPECT_EQ(outLen, 2u);
    // Black comes first, so the bits are 01010101.
    EXPECT_EQ(b[0], 0x55);
    EXPECT_EQ(b[1], 0xFF);
}

TEST(IeThreshold, AlignTo32RoundsWidthAndHeight)
{
    CImageEffect e;
    Bytes b(100 * 40, 0); // black
    ImageInfo info = Info(8, 100, 40);
    info.AlignTo32 = 1;
    unsigned long outLen = 0;
    // Both roundings fit: 128 pixels need 16 of the 100 bytes in a line, and 64 such lines need
    // 1024 of the 4000 bytes.
    ASSERT_EQ(e.ConvertGraytoBW(b.data(), info, b.size(), 128, &outLen), 0);
    EXPECT_EQ(info.ImageWidth, 128u);
    EXPECT_EQ(info.ImageLineBytes, 16u);
    EXPECT_EQ(info.ImageHeight, 64u);
    EXPECT_EQ(outLen, 16u * 64u);
    // Pixels 0..99 black, 100..127 white; lines 40..63 white.
    const Bytes line = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0F, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 16), line);
    EXPECT_EQ(Bytes(b.begin() + 39 * 16, b.begin() + 40 * 16), line);
    // The buffer started out all zero, so 0xFF here shows that the added lines were really
    // written.
    EXPECT_EQ(Bytes(b.begin() + 40 * 16, b.begin() + 64 * 16), Bytes(24 * 16, 0xFF));
}

TEST(IeThreshold, AlignTo32NeverDropsLinesOrColumns)
{
    CImageEffect e;
    // 3 x 3 pixels in a 9-byte buffer: no room for 32 x 32 (128 bytes), not even 32 wide.
    Bytes b = {0, 0, 0, 0, 255, 0, 0, 0, 0};
    ImageInfo info = Info(8, 3, 3);
    info.AlignTo32 = 1;
    unsigned long outLen = 0;
    // A width of 32 needs 4 bytes but a line has 3, so the width falls back to a multiple of 8.
    // Then 32 lines of 1 byte exceed the 9 bytes, so the height stays 3.
    ASSERT_EQ(e.ConvertGraytoBW(b.data(), info, b.size(), 128, &outLen), 0);
    EXPECT_EQ(info.ImageWidth, 8u);
    EXPECT_EQ(info.ImageHeight, 3u);
    EXPECT_EQ(info.ImageLineBytes, 1u);
    // Three black pixels and five white padding bits make 00011111; the white centre pixel turns
    // the middle line into 01011111.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 3), (Bytes{0x1F, 0x5F, 0x1F}));
}

TEST(IeThreshold, IdCardHysteresisCarriesAcrossLines)
{
    CImageEffect e;
    e.m_bIDscan = 1;
    // Line 0 ends in white (200); line 1 starts inside the band and stays white,
    // drops to black below 125 and stays black in the band.
    Bytes b = {100, 127, 200, 127, 127, 120, 127, 130};
    ImageInfo info = Info(8, 4, 2);
    unsigned long outLen = 0;
    // The threshold of 0 is ignored in ID card mode; if it were used, no pixel could be black.
    ASSERT_EQ(e.ConvertGraytoBW(b.data(), info, b.size(), 0, &outLen), 0);
    EXPECT_EQ(b[0], 0x3F); // black, black (kept), white, white (kept), white padding
    EXPECT_EQ(b[1], 0x9F); // white (carried over), black, black (kept), white
}

TEST(IeThreshold, RefusesWrongDepthNullAndShortBuffer)
{
    CImageEffect e;
    Bytes b(12, 0);
    unsigned long outLen = 0;
    ImageInfo col = Info(24, 4, 1);
    // 12 bytes are enough for four colour pixels, so only the depth can cause this refusal.
    EXPECT_EQ(e.ConvertGraytoBW(b.data(), col, b.size(), 1, &outLen), ERROR_ParameterInvalid);
    ImageInfo gray = Info(8, 4, 3);
    EXPECT_EQ(e.ConvertGraytoBW(nullptr, gray, 12, 1, &outLen), ERROR_NULL_Point);
    EXPECT_EQ(e.ConvertGraytoBW(b.data(), gray, 12, 1, nullptr), ERROR_NULL_Point);
    EXPECT_EQ(e.ConvertGraytoBW(b.data(), gray, 11, 1, &outLen), ERROR_ParameterInvalid);
    // A refused call must leave the record as it was, since the calls above reuse it.
    EXPECT_EQ(gray.BitsPerPixel, 8);
}

TEST(IeRgbToBw, GrayFirstThenThreshold)
{
    CImageEffect e;
    // gray = (30 r + 59 g + 11 b + 50) / 100: (200,100,50) -> 125, (0,255,0) -> 150
    Bytes b = {200, 100, 50, 0, 255, 0, 13, 13, 13};
    ImageInfo info = Info(24, 3, 1);
    unsigned long outLen = 0;
    ASSERT_EQ(e.ConvertRGBtoBW(b.data(), info, b.size(), 130, &outLen), 0);
    EXPECT_EQ(info.BitsPerPixel, 1);
    EXPECT_EQ(info.ImageLineBytes, 1u); // ceil(3 gray bytes / 8)
    EXPECT_EQ(b[0], 0x5F);              // 0 1 0 + padding
    ImageInfo gray = Info(8, 3, 1);
    // This refusal has to come from the colour-to-gray step, as the threshold step would accept an
    // 8-bit block of this size.
    EXPECT_EQ(e.ConvertRGBtoBW(b.data(), gray, 3, 130, &outLen), ERROR_ParameterInvalid);
}

// ---------------------------------------------------------------- halftone

TEST(IeHalftoneMatrix, Properties)
{
    const std::uint8_t* m = imageeffect::HalftoneMatrix();
    const int first[] = {15, 200, 37, 128, 8, 199, 48, 112, 253, 75, 193, 13, 106, 149, 129, 203};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m[i], first[i]);
    int count[256] = {};
    for (int i = 0; i < 128 * 128; ++i)
        ++count[m[i]];
    // A pixel is black when its tone is below the cell, so a cell of 0 could never print black,
    // not even for gray 0.
    EXPECT_EQ(count[0], 0);
    // 16384 cells shared among 255 values give 64 each with 64 left over, hence 64 or 65.
    for (int v = 1; v < 256; ++v)
        EXPECT_TRUE(count[v] == 64 || count[v] == 65) << v << ": " << count[v];
    // Dispersed: neighbours differ by about 120 on average, and a 50 % gray gives
    // runs of about 1.25 equal pixels.
    double diff = 0;
    long pairs = 0, runs = 0;
    for (int y = 0; y < 128; ++y) {
        // Matches neither 0 nor 1, so the first pixel of a row starts a new run and runs never
        // join across rows.
        int prev = -1;
        for (int x = 0; x < 128; ++x) {
            const int v = m[y * 128 + x];
            // Looking only right and down counts each neighbouring pair once.
            if (x + 1 < 128) {
                diff += std::abs(v - m[y * 128 + x + 1]);
                ++pairs;
            }
            if (y + 1 < 128) {
                diff += std::abs(v - m[(y + 1) * 128 + x]);
                ++pairs;
            }
            const int black = 128 < v;
            if (black != prev) {
                ++runs;
                prev = black;
            }
        }
    }
    EXPECT_NEAR(diff / pairs, 120.0, 8.0);
    EXPECT_NEAR(128.0 * 128.0 / runs, 1.25, 0.1);
    // No row repeats the first.
    for (int y = 1; y < 128; ++y)
        EXPECT_FALSE(std::equal(m, m + 128, m + y * 128)) << y;
    // With cells capped at 253, a tone of 253 or more stays white everywhere.
    const std::uint8_t* low = imageeffect::HalftoneTable7578();
    for (int i = 0; i < 128 * 128; ++i)
        ASSERT_EQ(low[i], std::min<int>(m[i], 253));
}

TEST(IeHalftone, PixelRuleToneAndPlatformTable)
{
    const std::uint8_t* tone = imageeffect::HalftoneTone();
    EXPECT_EQ(tone[39], 1);
    // The tone curve darkens: at 69 instead of 128, about 73 % of the cells print black rather
    // than about 50 %.
    EXPECT_EQ(tone[128], 69);
    EXPECT_EQ(tone[230], 255);
    struct Row
    {
        const char* name;
        int platform;
        std::uint32_t dpi;
        const std::uint8_t* matrix;
        bool useTone;
    };
    // 299 and 300 dpi lie on either side of the limit above which the tone curve is skipped.
    const Row rows[] = {{"Platform11At300", 11, 300, imageeffect::HalftoneTable7578(), false},
                        {"Platform11At200", 11, 200, imageeffect::HalftoneTable7578(), true},
                        {"Platform16At600", 16, 600, imageeffect::HalftoneMatrix(), false},
                        {"Platform14At299", 14, 299, imageeffect::HalftoneTable7578(), true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::uint32_t W = 300, H = 140;
        const Bytes page = Noise(std::size_t(W) * H, 7);
        Bytes b = page;
        ImageInfo info = Info(8, W, H, 0, r.dpi);
        info.StartLine = 5;
        CImageEffect e;
        e.SetDevicePlatform(r.platform);
        unsigned long outLen = 0;
        ASSERT_EQ(e.ConvertGraytoBWwithHalftone(b.data(), info, b.size(), &outLen), 0);
        ASSERT_EQ(info.ImageLineBytes, 38u); // ceil(300 / 8)
        for (std::uint32_t y = 0; y < H; ++y)
            for (std::uint32_t x = 0; x < W; ++x) {
                const int v = page[y * W + x];
                const int t = r.matrix[((5 + y) % 128) * 128 + x % 128];
                // The comparison is strict, so a tone equal to its cell is white.
                const bool black = (r.useTone ? tone[v] : v) < t;
                ASSERT_EQ(Bit(b.data() + y * 38, x), !black) << x << "," << y;
            }
    }
}

TEST(IeHalftone, StartLineContinuesTheMatrix)
{
    // Lines 120.. of a page converted as a block with StartLine 120 equal those
    // lines of the page converted whole.
    const std::uint32_t W = 77, H = 260;
    const Bytes page = Gradient(W, H, 1);
    CImageEffect e;
    Bytes whole = page;
    ImageInfo wi = Info(8, W, H, 0, 600);
    unsigned long outLen = 0;
    ASSERT_EQ(e.ConvertGraytoBWwithHalftone(whole.data(), wi, whole.size(), &outLen), 0);
    Bytes part(page.begin() + 120 * W, page.end());
    ImageInfo pi = Info(8, W, H - 120, 0, 600);
    // Without this the block would begin at matrix row 0 instead of row 120, and the pattern would
    // break at the join.
    pi.StartLine = 120;
    ASSERT_EQ(e.ConvertGraytoBWwithHalftone(part.data(), pi, part.size(), &outLen), 0);
    const std::size_t lb = wi.ImageLineBytes;
    EXPECT_TRUE(std::equal(part.begin(), part.begin() + outLen, whole.begin() + 120 * lb));
}

TEST(IeHalftone, RefusesColour)
{
    CImageEffect e;
    Bytes b(12, 0);
    ImageInfo col = Info(24, 4, 1);
    unsigned long outLen = 0;
    EXPECT_EQ(e.ConvertGraytoBWwithHalftone(b.data(), col, 12, &outLen), ERROR_ParameterInvalid);
    // The missing buffer is reported ahead of the wrong depth, although this block has both.
    EXPECT_EQ(e.ConvertGraytoBWwithHalftone(nullptr, col, 12, &outLen), ERROR_NULL_Point);
}

} // namespace
