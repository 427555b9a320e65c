/*
 * The stored tables are checked node by node, then colorCorrection is run on pages one line high
 * whose results can be worked out by hand, and finally the steps of CImageEffect are called for
 * their return codes. The selected table outlives a call, so a test that passes a mode without a
 * table must first select one itself.
 */
#include "mac_Scanner/imageeffect/docimage/colorcorrect.h"

#include <gtest/gtest.h>

#include "mac_Scanner/imageeffect/imageeffect.h"

namespace {

const std::int32_t* Node(int mode, int i, int j, int k)
{
    return ColorTableForMode(mode)->node[(i * kColorGrid + j) * kColorGrid + k];
}

// The text after each check names the mode and node, since one failing line may serve many nodes.
void ExpectNode(int mode, int i, int j, int k, int a, int b, int c)
{
    const std::int32_t* n = Node(mode, i, j, k);
    EXPECT_EQ(n[0], a) << mode << ":" << i << "," << j << "," << k;
    EXPECT_EQ(n[1], b) << mode << ":" << i << "," << j << "," << k;
    EXPECT_EQ(n[2], c) << mode << ":" << i << "," << j << "," << k;
}

TEST(ColourTables, StoredNodes)
{
    // Neutral nodes are 255 i / 32 rounded down: 8 gives 63.75 and so 63, 16 gives 127.5 and so
    // 127, and 32 gives 255.
    ExpectNode(1, 8, 16, 32, 63, 127, 255);
    ExpectNode(0, 32, 0, 0, 236, 19, 19);
    ExpectNode(0, 0, 32, 0, 19, 236, 19);
    ExpectNode(0, 0, 0, 32, 19, 19, 236);
    ExpectNode(0, 8, 8, 8, 63, 63, 63);
    ExpectNode(0, 16, 16, 16, 127, 127, 127);
    ExpectNode(0, 24, 24, 24, 191, 191, 191);
    ExpectNode(2, 32, 0, 0, 241, 14, 14);
    ExpectNode(2, 0, 0, 32, 14, 14, 241);
    // The values at nodes 4, 8 and so on up to 28 are anchors of the contrast curve, so they must
    // come out without interpolation error. Node 31 below is the last anchor before white.
    const int gray[] = {22, 51, 86, 127, 168, 203, 232};
    for (int g = 0; g < 7; ++g)
        ExpectNode(2, 4 * (g + 1), 4 * (g + 1), 4 * (g + 1), gray[g], gray[g], gray[g]);
    ExpectNode(2, 31, 31, 31, 250, 250, 250);
    for (int mode = 0; mode < 3; ++mode) {
        ExpectNode(mode, 0, 0, 0, 0, 0, 0);
        ExpectNode(mode, 32, 32, 32, 255, 255, 255);
    }
    EXPECT_EQ(ColorTableForMode(3), nullptr);
}

// Takes a copy, so the caller's pixels stay as they were. The size must be a multiple of 3, as the
// whole vector becomes one packed line.
std::vector<unsigned char> Correct(std::vector<unsigned char> px, int mode)
{
    IMG_INFO rec;
    rec.inputDataHeight = 1;
    rec.inputDataWidth = std::uint32_t(px.size() / 3);
    rec.inputDataChannels = 3;
    rec.InputDataLineByte = std::uint32_t(px.size());
    rec.inputDataByteSize = std::uint32_t(px.size());
    EXPECT_EQ(colorCorrection(px.data(), &rec, mode), 0);
    return px;
}

TEST(ColourCorrection, NeutralKeepsGraysAndWhite)
{
    const auto out = Correct({8, 8, 8, 255, 255, 255, 128, 128, 128}, 1);
    // A value of 8 falls on node 1, which stores 7, and 128 on node 16, which stores 127. The
    // fractions, 1 and 16 of 256, are too small to add a step. 255 is taken straight from the last
    // node.
    EXPECT_EQ(out, (std::vector<unsigned char>{7, 7, 7, 255, 255, 255, 127, 127, 127}));
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(Correct({255, 255, 255}, mode), (std::vector<unsigned char>{255, 255, 255}));
}

TEST(ColourCorrection, ContrastModeDarkensShadowsAndLightensHighlights)
{
    // 40 lies just above node 5, which holds 29, and comes out as 29. 210 lies between nodes 26
    // and 27, 217 and 224, at 90 / 256 and comes out as 219.
    const auto out = Correct({40, 40, 40, 210, 210, 210}, 2);
    EXPECT_LT(out[0], 40);
    EXPECT_GT(out[3], 210);
    EXPECT_EQ(out[0], out[1]);
    EXPECT_EQ(out[3], out[5]);
}

TEST(ColourCorrection, SoftModeSoftensAPrimary)
{
    // The pixel falls exactly on node (32, 0, 0) with all fractions 0, so the stored value appears
    // unchanged.
    const auto out = Correct({255, 0, 0}, 0);
    EXPECT_EQ(out, (std::vector<unsigned char>{236, 19, 19}));
}

TEST(ColourCorrection, AnotherModeKeepsTheLastTable)
{
    // Order matters: this call selects the table that mode 7, which has none, then reuses. The
    // channels differ, so the table of another mode would show.
    const auto vivid = Correct({40, 90, 200}, 2);
    EXPECT_EQ(Correct({40, 90, 200}, 7), vivid);
}

TEST(ColourCorrection, GrayPagesAreRefused)
{
    std::vector<unsigned char> px(16, 9);
    IMG_INFO rec;
    rec.inputDataHeight = 4;
    rec.inputDataWidth = 4;
    rec.inputDataChannels = 1;
    rec.InputDataLineByte = 4;
    rec.inputDataByteSize = 16;
    // The page is consistent in its sizes, so the channel count is the reason for the -2. The step
    // turns that into its general error and the pixels stay at 9.
    EXPECT_EQ(colorCorrection(px.data(), &rec, 1), -2);

    ImageInfo info;
    info.BitsPerPixel = 8;
    info.ImageWidth = 4;
    info.ImageHeight = 4;
    info.ImageLineBytes = 4;
    info.iResolution = 300;
    CImageEffect fx;
    unsigned long len = 0;
    EXPECT_EQ(fx.ColorCorrection(info, px.data(), &len, 1), ERROR_DocumentAlgorithm);
    EXPECT_EQ(px[0], 9);
    // The block becomes a colour page of 4 lines with 12 bytes each, and len then reports the 48
    // bytes.
    info.BitsPerPixel = 24;
    info.ImageLineBytes = 12;
    std::vector<unsigned char> rgb(48, 255);
    EXPECT_EQ(fx.ColorCorrection(info, rgb.data(), &len, 0), 0);
    EXPECT_EQ(len, 48u);
}

TEST(FillHole, NeverChangesThePage)
{
    std::vector<unsigned char> px(48, 3);
    ImageInfo info;
    info.BitsPerPixel = 24;
    info.ImageWidth = 4;
    info.ImageHeight = 4;
    info.ImageLineBytes = 12;
    info.iResolution = 300;
    CImageEffect fx;
    unsigned long len = 0;
    EXPECT_EQ(fx.FillHole(info, px.data(), &len), ERROR_DocumentAlgorithm);
    // Only the return code changes with the resolution, from an error to 0; the pixels are
    // compared after both calls.
    info.iResolution = 1200;
    EXPECT_EQ(fx.FillHole(info, px.data(), &len), 0);
    EXPECT_EQ(px, std::vector<unsigned char>(48, 3));
}

} // namespace
