// The A3 engine's page geometry: the turn of a page by orientation, side,
// flip mode and the host's own turn; where a feeder page sits in the window;
// which margins the edge erase whitens. The same in both builds.
#include "mac_Scanner/swlld/a3/a3pagegeometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using a3page::kSideBack;
using a3page::kSideFeeder;
using a3page::kSideFront;

struct TurnCase
{
    int src, side, orientation, flip, rotateVal;
    int degrees;
};

class A3PageTurn : public ::testing::TestWithParam<TurnCase>
{};

TEST_P(A3PageTurn, FollowsOrientationSideAndFlip)
{
    const TurnCase c = GetParam();
    tagScanParameter p{};
    p.DocumentOrientation = static_cast<std::uint8_t>(c.orientation);
    p.PageFlipMode = static_cast<std::uint8_t>(c.flip);
    p.ImageRotateVal = static_cast<std::uint8_t>(c.rotateVal);
    EXPECT_EQ(a3page::RotationFor(p, c.src, c.side), c.degrees);
}

INSTANTIATE_TEST_SUITE_P(Pages, A3PageTurn,
                         ::testing::Values(
                             // No orientation: no turn.
                             TurnCase{SCANSRC_FLATBED, kSideFront, 0, 0, 0, 0},
                             // Flatbed and fronts: 1 to 4 give 270, 90, 0, 180.
                             TurnCase{SCANSRC_FLATBED, kSideFeeder, 1, 0, 0, 270},
                             TurnCase{SCANSRC_FLATBED, kSideFeeder, 2, 0, 0, 90},
                             TurnCase{SCANSRC_ADF, kSideFront, 3, 0, 0, 0},
                             TurnCase{SCANSRC_ADF, kSideFront, 4, 0, 0, 180},
                             // Back sides: the flip mode decides.
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 1, 1, 0, 90},
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 1, 3, 0, 270},
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 2, 2, 0, 270},
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 2, 0, 0, 90},
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 3, 4, 0, 0},
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 3, 1, 0, 180},
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 4, 3, 0, 180},
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideBack, 4, 2, 0, 0},
                             // Other feeder pages: 90, 270, 0, 180.
                             TurnCase{SCANSRC_ADF_DUPLEX, kSideFeeder, 1, 0, 0, 90},
                             TurnCase{SCANSRC_ADF, kSideFeeder, 2, 0, 0, 270},
                             TurnCase{SCANSRC_ADF, kSideFeeder, 3, 0, 0, 0},
                             TurnCase{SCANSRC_ADF, kSideFeeder, 4, 0, 0, 180},
                             // An orientation above 4 is none.
                             TurnCase{SCANSRC_FLATBED, kSideFront, 5, 0, 0, 0},
                             // The host's turn adds 270, 180 or 90: orientation 1 on a front
                             // (270) with ImageRotateVal 2 (180) is 90.
                             TurnCase{SCANSRC_FLATBED, kSideFront, 1, 0, 2, 90},
                             TurnCase{SCANSRC_FLATBED, kSideFront, 0, 0, 1, 270},
                             TurnCase{SCANSRC_FLATBED, kSideFront, 3, 0, 3, 90}),
                         [](const auto& info) {
                             const TurnCase& c = info.param;
                             return "Src" + std::to_string(c.src) + "Side" +
                                    std::to_string(c.side) + "O" + std::to_string(c.orientation) +
                                    "F" + std::to_string(c.flip) + "R" +
                                    std::to_string(c.rotateVal);
                         });

TEST(A3PageCentre, OnlyAWiderFeederPageIsCentred)
{
    EXPECT_EQ(a3page::CentreSkip(SCANSRC_ADF, 840, 828), 6u);
    EXPECT_EQ(a3page::CentreSkip(SCANSRC_ADF, 820, 828), 0u);     // narrower: left edge kept
    EXPECT_EQ(a3page::CentreSkip(SCANSRC_FLATBED, 840, 828), 0u); // the window starts where asked
}

struct EraseCase
{
    const char* name;
    int mode, src;
    unsigned inW, inH;
    int rotateVal;
    bool scaled;
    St_EdgeEraseLen want;
};

class A3PageErase : public ::testing::TestWithParam<EraseCase>
{};

// Widths of 10 mm left, 5 mm top, 2 mm right, 1 mm bottom at 254 dpi are
// 100, 50, 20 and 10 pixels; the window is 1000 x 1400.
TEST_P(A3PageErase, WhitensTheMarginsOfTheFittedPage)
{
    const EraseCase c = GetParam();
    tagScanParameter p{};
    p.EdgeEraseLeft = 1000;
    p.EdgeEraseTop = 500;
    p.EdgeEraseRight = 200;
    p.EdgeEraseBottom = 100;
    p.ImageRotateVal = static_cast<std::uint8_t>(c.rotateVal);
    const St_EdgeEraseLen e =
        a3page::PageEdgeErase(p, 254, c.mode, c.src, c.inW, c.inH, 1000, 1400, c.scaled);
    EXPECT_EQ(e.left, c.want.left);
    EXPECT_EQ(e.right, c.want.right);
    EXPECT_EQ(e.top, c.want.top);
    EXPECT_EQ(e.bottom, c.want.bottom);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, A3PageErase,
    ::testing::Values(
        EraseCase{"AsGiven", LLD_COLOR_GRAY, SCANSRC_ADF, 1000, 1300, 0, false, {100, 20, 50, 10}},
        // Black and white from the feeder, 100 lines short and 40 pixels
        // narrow: the white padding is erased with the bottom and right.
        EraseCase{"FeederBlackAndWhitePadding",
                  LLD_COLOR_BW,
                  SCANSRC_ADF,
                  960,
                  1300,
                  0,
                  false,
                  {100, 60, 50, 110}},
        EraseCase{"FlatbedBlackAndWhiteAsGiven",
                  LLD_COLOR_BW,
                  SCANSRC_FLATBED,
                  960,
                  1300,
                  0,
                  false,
                  {100, 20, 50, 10}},
        EraseCase{
            "ScaledPageAsGiven", LLD_COLOR_BW, SCANSRC_ADF, 960, 1300, 0, true, {100, 20, 50, 10}},
        // The host's turn moves the widths as given to the turned sides.
        EraseCase{"Turn270", LLD_COLOR_BW, SCANSRC_ADF, 960, 1300, 1, false, {10, 50, 100, 20}},
        EraseCase{"Turn180", LLD_COLOR_GRAY, SCANSRC_ADF, 1000, 1400, 2, false, {20, 100, 10, 50}},
        EraseCase{"Turn90", LLD_COLOR_GRAY, SCANSRC_ADF, 1000, 1400, 3, false, {50, 10, 20, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
