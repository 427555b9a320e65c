// The A3 engine's job parameters, computed from the host's block without an
// engine: resolutions, the window of width or length 0, the limits and least
// sizes, the job settings' bytes, the pool and page-buffer sizes and the
// tone settings. Built for both builds of the scanner library: where the
// second build differs (no image-scale mode) the cases say what each gives.
#include "mac_Scanner/swlld/a3/a3jobplan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

tagScanParameter Block(int src, int mode, int res, unsigned w, unsigned h)
{
    tagScanParameter p{};
    p.scanSrc = static_cast<std::uint8_t>(src);
    p.colorMode = static_cast<std::uint8_t>(mode);
    p.resX = p.resY = static_cast<std::uint16_t>(res);
    p.Width = w;
    p.Height = h;
    p.Threshold = 128;
    p.ImageScaleRate = 100;
    return p;
}

A3JobPlan Plan(const tagScanParameter& p, unsigned char platform = 11)
{
    CImageEffect effect;
    A3Device device;
    device.platformType = platform;
    return PlanA3Job(p, device, AdjustParameter{}, SCAN_JOB_SETTINGS_A3{}, effect);
}

struct ResCase
{
    int res;
    int deviceRes; // what the device is asked for
};

class A3PlanResolution : public ::testing::TestWithParam<ResCase>
{};

// Every one of the six resolutions is accepted; the second build asks the
// device for it as it is, the full build scans 75 and 150 dpi at 300 and
// 1200 dpi at 600 on platform type 11 and scales the page.
TEST_P(A3PlanResolution, GoesToTheDeviceAsTheBuildSays)
{
    const ResCase c = GetParam();
    // 600 x 480 pixels: above the glass's least size at every resolution.
    const A3JobPlan plan = Plan(Block(SCANSRC_FLATBED, LLD_COLOR_GRAY, c.res, 600, 480));
    ASSERT_EQ(plan.result, 0u);
    EXPECT_EQ(plan.settings.Resolution, a3settings::DpiToIndex(c.deviceRes));
    EXPECT_EQ(plan.outWidth, 600u);
    EXPECT_EQ(plan.outLength, 480u);
    // The window in pixels at the device's resolution.
    EXPECT_EQ(plan.settings.right - plan.settings.left, 600 * c.deviceRes / c.res);
#if VX_SCANLIB_FULL
    EXPECT_EQ(plan.imageScale, c.deviceRes != c.res);
#endif
}

INSTANTIATE_TEST_SUITE_P(Six, A3PlanResolution,
#if VX_SCANLIB_FULL
                         ::testing::Values(ResCase{75, 300}, ResCase{150, 300}, ResCase{200, 200},
                                           ResCase{300, 300}, ResCase{600, 600},
                                           ResCase{1200, 600}),
#else
    ::testing::Values(ResCase{75, 75}, ResCase{150, 150}, ResCase{200, 200}, ResCase{300, 300},
                      ResCase{600, 600}, ResCase{1200, 1200}),
#endif
                         [](const auto& info) { return std::to_string(info.param.res) + "dpi"; });

TEST(A3Plan, AResolutionOutsideTheSixIsRefusedWithFour)
{
    for (const int res : {0, 100, 250, 2400}) {
        const A3JobPlan plan = Plan(Block(SCANSRC_FLATBED, LLD_COLOR_GRAY, res, 100, 100));
        EXPECT_EQ(plan.result, lld::ERROR_ParameterInvalid) << res;
        ASSERT_FALSE(plan.notes.empty());
        EXPECT_NE(plan.notes.back().find("Unsupport resolution"), std::string::npos);
    }
}

// A gray flatbed window: every size the engine applies.
TEST(A3Plan, GrayFlatbedWindowSizesEverything)
{
    const A3JobPlan plan = Plan(Block(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 600, 900));
    ASSERT_EQ(plan.result, 0u);
    EXPECT_EQ(plan.inWidth, 600u);
    EXPECT_EQ(plan.inLength, 900u);
    EXPECT_EQ(plan.lineBytesIn, 600u);
    EXPECT_EQ(plan.lineBytesOut, 600u);
    EXPECT_EQ(plan.bitsPerPixel, 8);
    EXPECT_EQ(plan.saved.bitDepth, 8);
    EXPECT_EQ(plan.settings.Source, 1);
    EXPECT_EQ(plan.settings.ScanType, 1);
    EXPECT_EQ(plan.settings.BitsPerPixel, 8);
    EXPECT_EQ(plan.settings.DataType, a3settings::kDataTypeJpeg);
    EXPECT_EQ(plan.settings.CompressMode, 1);
    EXPECT_EQ(plan.settings.SideBySide, 1); // no edge erase asked
    EXPECT_EQ(plan.settings.MediaType, 18); // no standard paper of that size
    EXPECT_EQ(plan.settings.right, 600);
    EXPECT_EQ(plan.settings.bottom, 900);
    EXPECT_EQ(plan.toHostBytes, 600u * 900u);
    EXPECT_FALSE(plan.toHostAutoSize);
    EXPECT_EQ(plan.fromDeviceBytes, 600u * 900u + 902u * 36u);
    EXPECT_EQ(plan.poolSource, 0);
    EXPECT_EQ(plan.pageBufferBytes, (900u + 32u) * (600u + 164u));
}

// A window of width and length 0 on platform type 11: 11.7 x 17 inches,
// held to the glass (11.7 inches wide).
TEST(A3Plan, AWindowOfZeroIsElevenSevenBySeventeenInches)
{
    const A3JobPlan plan = Plan(Block(SCANSRC_FLATBED, LLD_COLOR_RGB, 300, 0, 0));
    ASSERT_EQ(plan.result, 0u);
    EXPECT_EQ(plan.block.Width, 3510u);
    EXPECT_EQ(plan.block.Height, 5100u);
    EXPECT_EQ(plan.outWidth, 3510u);
    EXPECT_EQ(plan.outLength, 5100u);
    EXPECT_EQ(plan.inWidth, 3512u); // widths go in fours
    EXPECT_EQ(plan.settings.right - plan.settings.left, 3510);
    EXPECT_EQ(plan.settings.bottom - plan.settings.top, 5100);
    EXPECT_EQ(plan.lineBytesIn, 10536u);
    EXPECT_EQ(plan.lineBytesOut, 10530u);
    EXPECT_EQ(plan.toHostBytes, 10530u * 5100u);
    EXPECT_EQ(plan.pageBufferBytes, (5100u + 32u) * (10536u + 164u));
}

struct LimitCase
{
    const char* name;
    unsigned char platform;
    int src;
    unsigned w, h;
    unsigned inW, inH;
};

class A3PlanLimit : public ::testing::TestWithParam<LimitCase>
{};

// The input is held to the platform's glass or feeder and raised to the
// least page: A6 from the feeder, 0.4 inch on the glass.
TEST_P(A3PlanLimit, HoldsTheInputSize)
{
    const LimitCase c = GetParam();
    const A3JobPlan plan = Plan(Block(c.src, LLD_COLOR_GRAY, 300, c.w, c.h), c.platform);
    ASSERT_EQ(plan.result, 0u);
    EXPECT_EQ(plan.inWidth, c.inW);
    EXPECT_EQ(plan.inLength, c.inH);
}

INSTANTIATE_TEST_SUITE_P(
    Platforms, A3PlanLimit,
    ::testing::Values(
        LimitCase{"GlassOfEightAndAHalfInches", 15, SCANSRC_FLATBED, 3000, 3000, 2552, 3000},
        LimitCase{"WidthsInThirtyTwosOnPlatform14", 14, SCANSRC_FLATBED, 2000, 4000, 2016, 3507},
        LimitCase{"FeederLeastPage", 11, SCANSRC_ADF, 10, 10, 1240, 1746},
        LimitCase{"GlassLeastPage", 11, SCANSRC_FLATBED, 10, 10, 120, 120},
        LimitCase{"FeederLengthUnlimited", 11, SCANSRC_ADF, 2000, 9000, 2000, 9000},
        LimitCase{"GlassLeastLength", 11, SCANSRC_FLATBED, 300, 20, 300, 120}),
    [](const auto& info) { return std::string(info.param.name); });

// A window narrower than a tenth of an inch at the glass's right edge grows
// to the left.
TEST(A3Plan, ANarrowWindowAtTheRightEdgeGrowsLeftwards)
{
    tagScanParameter p = Block(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 10, 100);
    p.startX = 3500;
    const A3JobPlan plan = Plan(p);
    ASSERT_EQ(plan.result, 0u);
    EXPECT_EQ(plan.settings.right, 3510);
    EXPECT_EQ(plan.settings.left, 3480);
    EXPECT_EQ(plan.settings.MediaType, 18); // off the origin: a custom size
}

struct SourceCase
{
    int src;
    unsigned char platform;
    int code;
    int manualDuplex;
    char poolSource;
};

class A3PlanSource : public ::testing::TestWithParam<SourceCase>
{};

TEST_P(A3PlanSource, GivesTheSettingsSourceCode)
{
    const SourceCase c = GetParam();
    const A3JobPlan plan = Plan(Block(c.src, LLD_COLOR_GRAY, 300, 1300, 1800), c.platform);
    ASSERT_EQ(plan.result, 0u);
    EXPECT_EQ(plan.settings.Source, c.code);
    EXPECT_EQ(plan.settings.ManualDuplex, c.manualDuplex);
    EXPECT_EQ(plan.manualDuplex, c.manualDuplex != 0);
    EXPECT_EQ(plan.poolSource, c.poolSource);
}

INSTANTIATE_TEST_SUITE_P(Sources, A3PlanSource,
                         ::testing::Values(SourceCase{0, 11, 1, 0, 0}, SourceCase{1, 11, 2, 0, 1},
                                           SourceCase{2, 11, 6, 0, 1}, SourceCase{2, 14, 4, 0, 1},
                                           SourceCase{3, 11, 3, 1, 1}, SourceCase{4, 11, 0, 0, 1},
                                           SourceCase{5, 11, 7, 0, 1}, SourceCase{6, 11, 8, 0, 1}),
                         [](const auto& info) {
                             return "Source" + std::to_string(info.param.src) + "Platform" +
                                    std::to_string(info.param.platform);
                         });

// Black and white: 8-bit gray from the device, one bit a pixel to the host;
// the to-host pool is sized for bits and takes pages of any length.
TEST(A3Plan, BlackAndWhiteFromTheFeeder)
{
    tagScanParameter p = Block(SCANSRC_ADF, LLD_COLOR_BW, 200, 1000, 1400);
    p.Halftone = 1;
    const A3JobPlan plan = Plan(p);
    ASSERT_EQ(plan.result, 0u);
    EXPECT_EQ(plan.settings.ScanType, 1);
    EXPECT_EQ(plan.settings.BitsPerPixel, 8);
    EXPECT_EQ(plan.bitsPerPixel, 1);
    EXPECT_EQ(plan.lineBytesIn, 1000u);
    EXPECT_EQ(plan.toHostBytes, std::uint64_t(1400 + 32) * ((1000 + 96) / 8));
    EXPECT_TRUE(plan.toHostAutoSize);
    EXPECT_TRUE(plan.setThreshold);
    EXPECT_EQ(plan.adjust.threshold, -1); // halftone
    // A colour job keeps the threshold it was given before.
    const A3JobPlan colour = Plan(Block(SCANSRC_ADF, LLD_COLOR_RGB, 200, 1000, 1400));
    EXPECT_FALSE(colour.setThreshold);
}

// The host's block as the plan corrects it: edge erase held to 50 mm (100
// for side by side), no denoise in colour, no ID card from the feeder, raw
// data asked for, JPEG passed on undecoded kept in the engine's copy only.
TEST(A3Plan, CorrectsTheHostsBlock)
{
    tagScanParameter p = Block(SCANSRC_ADF, LLD_COLOR_RGB, 300, 1300, 1800);
    p.EdgeEraseLeft = 9000;
    p.EdgeEraseBottom = 20;
    p.Denoise = 1;
    p.AutoSize = 2;
    p.ScanDataType = 1;
    A3JobPlan plan = Plan(p);
    EXPECT_EQ(plan.block.EdgeEraseLeft, 5000);
    EXPECT_EQ(plan.block.EdgeEraseBottom, 20);
    EXPECT_EQ(plan.block.Denoise, 0);
    EXPECT_EQ(plan.block.AutoSize, 0);
    EXPECT_EQ(plan.settings.DataType, 0u);
    EXPECT_EQ(plan.settings.CompressMode, 0);
    EXPECT_EQ(plan.settings.SideBySide, 0);

    p = Block(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 600, 900);
    p.SideBySide = 1;
    p.ScanDataType = 3;
    plan = Plan(p);
    EXPECT_EQ(plan.block.EdgeEraseTop, 100);
    EXPECT_EQ(plan.block.ScanDataType, 0);
    EXPECT_EQ(plan.saved.ScanDataType, 3);
    EXPECT_EQ(plan.settings.SideBySide, 1);
}

// Automatic colour and a scale rate other than 100 take pages of any length;
// a rate above 100 makes room for the larger page.
TEST(A3Plan, PoolSizesForAutomaticColourAndScaleRates)
{
    tagScanParameter p = Block(SCANSRC_FLATBED, LLD_COLOR_AUTO, 300, 600, 900);
    EXPECT_TRUE(Plan(p).toHostAutoSize);
    p = Block(SCANSRC_FLATBED, LLD_COLOR_GRAY, 300, 600, 900);
    p.ImageScaleRate = 200;
    const A3JobPlan plan = Plan(p);
    EXPECT_TRUE(plan.toHostAutoSize);
    EXPECT_EQ(plan.toHostBytes, 600u * 900u * 4u);
    p.ImageScaleRate = 0;
    EXPECT_TRUE(Plan(p).toHostAutoSize);
}

} // namespace
