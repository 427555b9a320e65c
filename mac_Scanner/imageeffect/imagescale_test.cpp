/*
 * Checks myScale against a direct cv::resize call with the same bilinear filter, so a match shows
 * that the strip wrapper changes no pixel. Strip builds a consistent, packed descriptor, and the
 * tests then widen its line pitches or spoil one field. Output buffers that are checked for stray
 * writes are filled with a known byte beforehand. The refusals are checked by result code alone.
 */
#include "mac_Scanner/imageeffect/imagescale.h"

#include <gtest/gtest.h>

#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/testimages.h"

using namespace ietest;

namespace {

// Strip(9, 5, 4, 3, 3) gives input lines of 27 bytes and 135 in all, output lines of 12 bytes and
// 36 in all. A test that changes inDataLineByte must also change inDataSize, because myScale wants
// the exact product.
MY_SCALE_IMG_INFO Strip(std::uint32_t iw, std::uint32_t ih, std::uint32_t ow, std::uint32_t oh,
                        std::uint8_t channels)
{
    MY_SCALE_IMG_INFO s;
    s.inWidth = iw;
    s.inHeight = ih;
    s.inChannels = channels;
    s.colorMode = channels == 3 ? 1 : 0;
    s.inDataLineByte = iw * channels;
    s.inDataSize = s.inDataLineByte * ih;
    s.outWidth = ow;
    s.outHeight = oh;
    s.outDataLineByte = ow * channels;
    s.outDataSize = s.outDataLineByte * oh;
    return s;
}

TEST(IeMyScale, HalvesAGrayStripInto2500Bytes)
{
    Bytes src = Gradient(100, 100, 1);
    // The 16 bytes past 50 x 50 must keep their fill.
    Bytes dst(2500 + 16, 0x5A);
    MY_SCALE_IMG_INFO s = Strip(100, 100, 50, 50, 1);
    ASSERT_EQ(myScale(src.data(), dst.data(), &s), 0);
    EXPECT_EQ(Bytes(dst.begin() + 2500, dst.end()), Bytes(16, 0x5A));
    cv::Mat ref;
    cv::resize(cv::Mat(100, 100, CV_8UC1, src.data()), ref, cv::Size(50, 50), 0, 0,
               cv::INTER_LINEAR);
    // One compare spans all lines because a newly made matrix has no gaps between rows.
    EXPECT_EQ(0, std::memcmp(ref.data, dst.data(), 2500));
}

TEST(IeMyScale, PaddedColourLinesKeepThePadding)
{
    Bytes src = Gradient(9, 5, 3);
    // Input lines of 27 bytes re-laid into lines of 32; output 4 x 3 in lines of 16.
    Bytes padded(32 * 5, 0);
    for (int y = 0; y < 5; ++y)
        std::memcpy(&padded[y * 32], &src[y * 27], 27);
    MY_SCALE_IMG_INFO s = Strip(9, 5, 4, 3, 3);
    s.inDataLineByte = 32;
    s.inDataSize = 32 * 5;
    s.outDataLineByte = 16;
    s.outDataSize = 16 * 3;
    Bytes dst(48, 0xEE);
    ASSERT_EQ(myScale(padded.data(), dst.data(), &s), 0);
    cv::Mat ref;
    cv::resize(cv::Mat(5, 9, CV_8UC3, src.data()), ref, cv::Size(4, 3), 0, 0, cv::INTER_LINEAR);
    for (int y = 0; y < 3; ++y) {
        // 4 colour pixels fill 12 of the 16 bytes.
        EXPECT_EQ(0, std::memcmp(ref.ptr(y), &dst[y * 16], 12)) << y;
        EXPECT_EQ(Bytes(dst.begin() + y * 16 + 12, dst.begin() + y * 16 + 16), Bytes(4, 0xEE));
    }
}

TEST(IeMyScale, ResultCodes)
{
    Bytes src(100), dst(100);
    MY_SCALE_IMG_INFO s = Strip(10, 10, 10, 10, 1);
    EXPECT_EQ(myScale(nullptr, dst.data(), &s), MYSCALE_NULL);
    EXPECT_EQ(myScale(src.data(), nullptr, &s), MYSCALE_NULL);
    MY_SCALE_IMG_INFO bad = s;
    bad.inDataSize = 99;
    EXPECT_EQ(myScale(src.data(), dst.data(), &bad), MYSCALE_BAD_SIZE);
    bad = s;
    bad.colorMode = 2;
    EXPECT_EQ(myScale(src.data(), dst.data(), &bad), MYSCALE_BAD_MODE);
    // Colour mode with gray-sized lines would read past every line: refused.
    bad = s;
    bad.colorMode = 1;
    EXPECT_EQ(myScale(src.data(), dst.data(), &bad), MYSCALE_BAD_SIZE);
    // An output that does not fit the stated size is refused, not written.
    bad = s;
    // Ten lines of 10 bytes need 100.
    bad.outDataSize = 50;
    EXPECT_EQ(myScale(src.data(), dst.data(), &bad), MYSCALE_BAD_SIZE);
}

} // namespace
