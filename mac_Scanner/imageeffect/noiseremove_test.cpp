/*
 * Tests the speck filter on drawn pages whose dark squares lie just below or well above the area
 * limit, then the same filter through CImageEffect::RemoveNoise. SpeckPage and Record make
 * matching pixels and descriptor. The wrapper test also checks that a refused colour page and a
 * skipped high-resolution page come back byte for byte unchanged.
 */
#include "mac_Scanner/imageeffect/noiseremove.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "mac_Scanner/imageeffect/testimages.h"

using namespace ietest;

namespace {

// A white 300 dpi page with dark squares of the given sides at fixed places.
Bytes SpeckPage(std::uint32_t w, std::uint32_t h, std::initializer_list<std::array<int, 3>> squares)
{
    // Paper at 230 and ink at 20 lie on either side of the threshold of 128 used below, and
    // neither is a value that binarising yields, so an untouched page can be told from a processed
    // one.
    Bytes b(std::size_t(w) * h, 230);
    for (const auto& sq : squares)
        for (int y = sq[1]; y < sq[1] + sq[2]; ++y)
            for (int x = sq[0]; x < sq[0] + sq[2]; ++x)
                b[std::size_t(y) * w + x] = 20;
    return b;
}

// thre keeps its default because noiseRemove takes the threshold as an argument.
IMG_INFO Record(std::uint32_t w, std::uint32_t h, std::uint8_t channels = 1,
                std::uint32_t dpi = 300)
{
    IMG_INFO r;
    r.inputDataWidth = w;
    r.inputDataHeight = h;
    r.inputDataChannels = channels;
    r.InputDataLineByte = w * channels;
    r.inputDataByteSize = r.InputDataLineByte * h;
    r.inputDataResloution = dpi;
    return r;
}

TEST(IeNoiseRemove, SmallSpecksGoLargeMarksStay)
{
    // 1 mm at 300 dpi: s = 11, limit 121 square pixels. The contour of a filled
    // n x n square has area (n - 1)^2: 8 x 8 (49) and 11 x 11 (100) go, 13 x 13 (144) stays.
    const std::uint32_t W = 200, H = 120;
    // The closest squares are 42 columns apart, more than the 18-pixel closing element can bridge,
    // so each is measured alone.
    const Bytes page =
        SpeckPage(W, H, {{{10, 10, 8}}, {{60, 10, 11}}, {{120, 10, 13}}, {{20, 80, 30}}});
    Bytes in = page;
    Bytes out(page.size(), 0x77);
    IMG_INFO rec = Record(W, H);
    ASSERT_EQ(noiseRemove(in.data(), out.data(), &rec, 1.0, 1.6, 128), 0);
    EXPECT_EQ(in, page);
    EXPECT_TRUE(
        std::all_of(out.begin(), out.end(), [](std::uint8_t v) { return v == 0 || v == 255; }));
    auto at = [&](int x, int y) { return out[std::size_t(y) * W + x]; };
    EXPECT_EQ(at(13, 13), 255);
    EXPECT_EQ(at(65, 15), 255);
    EXPECT_EQ(at(126, 16), 0);
    EXPECT_EQ(at(35, 95), 0);
    EXPECT_EQ(at(0, 0), 255);
}

TEST(IeNoiseRemove, ResultCodes)
{
    Bytes page(30 * 10, 255), out(300);
    IMG_INFO rec = Record(30, 10);
    EXPECT_EQ(noiseRemove(nullptr, out.data(), &rec, 1.0, 1.6, 128), NOISE_NULL);
    IMG_INFO colour = Record(10, 10, 3);
    // 10 x 10 x 3 is 300 bytes and consistent, so the channel count is what gets refused.
    EXPECT_EQ(noiseRemove(page.data(), out.data(), &colour, 1.0, 1.6, 128), NOISE_NOT_GRAY);
    IMG_INFO bad = rec;
    bad.inputDataByteSize = 299;
    EXPECT_EQ(noiseRemove(page.data(), out.data(), &bad, 1.0, 1.6, 128), NOISE_BAD_SIZE);
}

TEST(IeRemoveNoise, WrapperReplacesGrayAndRefusesColour)
{
    CImageEffect e;
    const std::uint32_t W = 100, H = 60;
    // The contour areas are 16 and 576, against a limit of 121 for 1 mm.
    Bytes b = SpeckPage(W, H, {{{10, 10, 5}}, {{50, 20, 25}}});
    ImageInfo info;
    info.BitsPerPixel = 8;
    info.ImageWidth = W;
    info.ImageHeight = H;
    info.ImageLineBytes = W;
    info.iResolution = 300;
    unsigned long outLen = 0;
    ASSERT_EQ(e.RemoveNoise(info, b.data(), &outLen, 100, 128), 0);
    EXPECT_EQ(outLen, std::size_t(W) * H);
    EXPECT_EQ(b[12 * W + 12], 255);
    EXPECT_EQ(b[30 * W + 60], 0);
    EXPECT_EQ(b[0], 255);

    Bytes c(3 * 20 * 10, 40);
    const Bytes before = c;
    ImageInfo col = info;
    col.BitsPerPixel = 24;
    col.ImageWidth = 20;
    col.ImageHeight = 10;
    col.ImageLineBytes = 60;
    EXPECT_EQ(e.RemoveNoise(col, c.data(), &outLen, 100, 128), ERROR_DocumentAlgorithm);
    // The page is written only after noiseRemove succeeds.
    EXPECT_EQ(c, before);

    Bytes d = SpeckPage(W, H, {{{10, 10, 5}}});
    const Bytes d0 = d;
    ImageInfo hi = info;
    hi.iResolution = 1200;
    EXPECT_EQ(e.RemoveNoise(hi, d.data(), &outLen, 100, 128), 0);
    // Even the gray values 230 and 20 survive, so the page was not binarised either.
    EXPECT_EQ(d, d0);
}

} // namespace
