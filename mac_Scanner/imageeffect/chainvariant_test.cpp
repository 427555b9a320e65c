// The two CImageEffect operations that differ between the builds of the
// scanner library: the colour chain (the full build removes noise in black
// and white, the second build has no such step) and the whole-page scaling
// (bilinear in strips, or nearest neighbour in one pass). Built for both.
#include "mac_Scanner/imageeffect/imageeffect.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A white gray block with a 3 x 3 dark speck and a 20 x 20 dark mark.
Bytes SpeckBlock(std::uint32_t w, std::uint32_t h)
{
    Bytes b(std::size_t(w) * h, 230);
    for (std::uint32_t y = 10; y < 13; ++y)
        for (std::uint32_t x = 10; x < 13; ++x)
            b[y * w + x] = 20;
    for (std::uint32_t y = 40; y < 60; ++y)
        for (std::uint32_t x = 40; x < 60; ++x)
            b[y * w + x] = 20;
    return b;
}

ImageInfo Gray(std::uint32_t w, std::uint32_t h)
{
    ImageInfo info;
    info.BitsPerPixel = 8;
    info.ImageWidth = w;
    info.ImageHeight = h;
    info.ImageLineBytes = w;
    info.iResolution = 300;
    return info;
}

bool Bit(const Bytes& b, std::uint32_t lineBytes, std::uint32_t x, std::uint32_t y)
{
    return (b[y * lineBytes + x / 8] >> (7 - x % 8)) & 1;
}

// Black and white with a noise size: the speck goes in the full build and
// stays in the second (no noise removal); the mark stays in both, and the
// block becomes one bit a pixel.
TEST(ChainVariant, BlackAndWhiteNoiseSizeRemovesSpecksOnlyInTheFullBuild)
{
    Bytes b = SpeckBlock(96, 80);
    ImageInfo info = Gray(96, 80);
    AdjustParameter p;
    p.threshold = 128;
    p.noiseSize = 100; // 1 mm
    CImageEffect e;
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_BW, info, b.data(), p), 0);
    EXPECT_EQ(info.BitsPerPixel, 1);
    const std::uint32_t lb = info.ImageLineBytes;
    EXPECT_FALSE(Bit(b, lb, 50, 50));                // the mark: black
    EXPECT_EQ(Bit(b, lb, 11, 11), vx::kScanLibFull); // the speck: white only with noise removal
}

// The second build's chain without a noise size is the same as with one.
TEST(ChainVariant, WithoutNoiseRemovalTheNoiseSizeChangesNothing)
{
    if (vx::kScanLibFull)
        GTEST_SKIP() << "the full build removes noise";
    Bytes a = SpeckBlock(96, 80), b = a;
    ImageInfo ia = Gray(96, 80), ib = ia;
    AdjustParameter pa, pb;
    pa.threshold = pb.threshold = 128;
    pb.noiseSize = 150;
    CImageEffect e;
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_BW, ia, a.data(), pa), 0);
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_BW, ib, b.data(), pb), 0);
    EXPECT_EQ(a, b);
}

// The rest of the chain is the same in both builds: gray on a colour block
// gives an 8-bit block; nothing asked leaves colour as it is.
TEST(ChainVariant, GrayFromColourAndAnEmptyChain)
{
    Bytes rgb(6 * 2 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 7);
    ImageInfo info;
    info.BitsPerPixel = 24;
    info.ImageWidth = 6;
    info.ImageHeight = 2;
    info.ImageLineBytes = 18;
    Bytes kept = rgb;
    ImageInfo keptInfo = info;
    CImageEffect e;
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_COLOR, keptInfo, kept.data(), AdjustParameter{}), 0);
    EXPECT_EQ(kept, rgb);
    ASSERT_EQ(e.ColorAdjustAll(COLORTYPE_GRAY, info, rgb.data(), AdjustParameter{}), 0);
    EXPECT_EQ(info.BitsPerPixel, 8);
    EXPECT_EQ(info.ImageLineBytes, 6u);
}

TEST(ScaleVariant, RefusesMissingBuffersAndTooSmallOnes)
{
    CImageEffect e;
    Bytes src(6 * 4, 1), dst(12 * 8, 0);
    unsigned long cap = static_cast<unsigned long>(dst.size());
    EXPECT_EQ(e.ScaleFullImage(nullptr, 24, dst.data(), &cap, 1, 6, 4, 12, 8), ERROR_NULL_Point);
    EXPECT_EQ(e.ScaleFullImage(src.data(), 24, nullptr, &cap, 1, 6, 4, 12, 8), ERROR_NULL_Point);
    unsigned long short1 = cap - 1;
    EXPECT_EQ(e.ScaleFullImage(src.data(), 24, dst.data(), &short1, 1, 6, 4, 12, 8),
              ERROR_NoEnoughMemory);
    EXPECT_EQ(e.ScaleFullImage(src.data(), 23, dst.data(), &cap, 1, 6, 4, 12, 8),
              ERROR_NoEnoughMemory);
    EXPECT_EQ(dst, Bytes(12 * 8, 0)); // nothing written
}

#if !VX_SCANLIB_FULL
// The second build's scaling is nearest neighbour: destination pixel (i, j)
// is source pixel (trunc(i * fy), trunc(j * fx)).
TEST(ScaleVariant, NearestNeighbourRepeatsAndDropsPixels)
{
    CImageEffect e;
    const Bytes three = {10, 20, 30};
    Bytes six(6, 0);
    unsigned long cap = 6;
    ASSERT_EQ(e.ScaleFullImage(const_cast<unsigned char*>(three.data()), 3, six.data(), &cap, 1, 3,
                               1, 6, 1),
              0);
    EXPECT_EQ(six, (Bytes{10, 10, 20, 20, 30, 30}));
    const Bytes wide = {1, 2, 3, 4, 5, 6};
    Bytes narrow(3, 0);
    cap = 3;
    ASSERT_EQ(e.ScaleFullImage(const_cast<unsigned char*>(wide.data()), 6, narrow.data(), &cap, 1,
                               6, 1, 3, 1),
              0);
    EXPECT_EQ(narrow, (Bytes{1, 3, 5}));
    // Colour pixels move whole; rows too.
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // 2 x 2
    Bytes big(4 * 4 * 3, 0);
    cap = static_cast<unsigned long>(big.size());
    ASSERT_EQ(e.ScaleFullImage(const_cast<unsigned char*>(rgb.data()), 12, big.data(), &cap, 3, 2,
                               2, 4, 4),
              0);
    EXPECT_EQ(Bytes(big.begin(), big.begin() + 12), (Bytes{1, 2, 3, 1, 2, 3, 4, 5, 6, 4, 5, 6}));
    EXPECT_EQ(Bytes(big.begin() + 36, big.end()),
              (Bytes{7, 8, 9, 7, 8, 9, 10, 11, 12, 10, 11, 12}));
    // A destination height of 0 copies nothing.
    Bytes none(4, 0xAA);
    cap = 4;
    EXPECT_EQ(e.ScaleFullImage(const_cast<unsigned char*>(wide.data()), 6, none.data(), &cap, 1, 6,
                               1, 4, 0),
              0);
    EXPECT_EQ(none, Bytes(4, 0xAA));
}
#endif

} // namespace
