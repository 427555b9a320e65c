/*
 * Checks the turns against their definitions. Small rasters are compared with results written out
 * by hand, larger ones with an untouched source copy read through the index formula. Rotate90 is
 * also compared with Rotate90Into, once the latter has passed the formula check. The RotateThreads
 * cases set the thread count in the environment before each test and remove it afterwards.
 */
#include "print/gdifilter/raster/rotate.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace gdi {
namespace {

TEST(Rotate90, ThreeByTwoBecomesTwoByThreeClockwise)
{
    std::vector<std::uint8_t> r = {'a', 'b', 'c', 'd', 'e', 'f'};
    ASSERT_EQ(Rotate90(r.data(), 3, 2), 1);
    EXPECT_EQ(r, (std::vector<std::uint8_t>{'d', 'a', 'e', 'b', 'f', 'c'}));
}

class Rotate90Sizes : public ::testing::TestWithParam<std::pair<int, int>>
{};

TEST_P(Rotate90Sizes, MatchesTheDefinition)
{
    const int w = GetParam().first, h = GetParam().second;
    std::vector<std::uint8_t> src(std::size_t(w) * h);
    // i * 13 alone would repeat every 256 bytes; i / 7 grows by 36 or 37 over that distance, so
    // bytes 256 apart differ.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
    std::vector<std::uint8_t> r = src;
    ASSERT_EQ(Rotate90(r.data(), w, h), 1);
    // Source column c, read from the bottom row up, becomes result row c: in a 3 x 2 raster, c = 0
    // and k = 0 take src[1 * 3 + 0], the first byte of the bottom row.
    for (int c = 0; c < w; ++c)
        for (int k = 0; k < h; ++k)
            ASSERT_EQ(r[std::size_t(c) * h + k], src[std::size_t(h - 1 - k) * w + c]);
    // Four quarter turns give the page back.
    for (int i = 0; i < 3; ++i) {
        // The turn above left a raster h wide and w high, so the second and fourth turns pass (h,
        // w) and the third passes (w, h).
        const bool odd = i % 2 == 0;
        ASSERT_EQ(Rotate90(r.data(), odd ? h : w, odd ? w : h), 1);
    }
    EXPECT_EQ(r, src);
}

// Whole 8 x 8 blocks, ragged edges on either side, several tiles, a single line.
INSTANTIATE_TEST_SUITE_P(Rasters, Rotate90Sizes,
                         ::testing::Values(std::make_pair(131, 70), std::make_pair(64, 64),
                                           std::make_pair(8, 8), std::make_pair(136, 72),
                                           std::make_pair(200, 7), std::make_pair(5, 129),
                                           std::make_pair(1, 1), std::make_pair(257, 1)),
                         [](const auto& info) {
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

TEST(Rotate180, ReversesRowsAndTheirOrder)
{
    std::vector<std::uint8_t> r = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(Rotate180(r.data(), 3, 2), 1);
    EXPECT_EQ(r, (std::vector<std::uint8_t>{6, 5, 4, 3, 2, 1}));
    // 407 bytes is an odd count: byte 203 must stay where it is, while byte 0 goes to 406.
    const int w = 37, h = 11;
    std::vector<std::uint8_t> src(std::size_t(w) * h), big;
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<std::uint8_t>(i * 29);
    big = src;
    ASSERT_EQ(Rotate180(big.data(), w, h), 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(big[std::size_t(h - 1 - y) * w + (w - 1 - x)], src[std::size_t(y) * w + x]);
}

// Page-sized rasters are cut into parts (tiles of rows, 1 MiB chunks) that run
// on several threads: the result must be that of one thread, whatever the count.
class RotateThreads : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ::setenv("GDIFILTER_THREADS", GetParam(), 1); }
    void TearDown() override { ::unsetenv("GDIFILTER_THREADS"); }
};

TEST_P(RotateThreads, QuarterTurnOfAPageSizedRasterMatchesTheDefinition)
{
    const int w = 1203, h = 709; // ragged in both directions, 12 tile rows
    std::vector<std::uint8_t> src(std::size_t(w) * h);
    // i / 1203 is the row number, so the pattern shifts by one more with each row.
    for (std::size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<std::uint8_t>(i * 7 + i / 1203);
    // The 0xAA fill makes a byte that is never written show up wherever another value is expected.
    std::vector<std::uint8_t> into(src.size(), 0xAA), inPlace = src;
    ASSERT_EQ(Rotate90Into(src.data(), w, h, into.data()), 1);
    ASSERT_EQ(Rotate90(inPlace.data(), w, h), 1);
    for (int c = 0; c < w; ++c)
        for (int k = 0; k < h; ++k)
            ASSERT_EQ(into[std::size_t(c) * h + k], src[std::size_t(h - 1 - k) * w + c])
                << c << "," << k;
    EXPECT_EQ(inPlace, into);
}

TEST_P(RotateThreads, HalfTurnOverSeveralChunksIsTheBufferReversed)
{
    // 2 MiB and a bit, odd: three chunks, the middle byte stays.
    const int w = 1531, h = 1371;
    // 1531 * 1371 is 2,099,001 bytes, 1,849 more than 2 MiB; the middle byte is number 1,049,500.
    std::vector<std::uint8_t> r(std::size_t(w) * h);
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i] = static_cast<std::uint8_t>(i * 29 + i / 251);
    std::vector<std::uint8_t> expected(r.rbegin(), r.rend());
    ASSERT_EQ(Rotate180(r.data(), w, h), 1);
    EXPECT_TRUE(r == expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, RotateThreads, ::testing::Values("1", "3", "8"),
                         [](const auto& info) { return std::string("Threads") + info.param; });

TEST(Rotate, NoRasterOrZeroSizeFails)
{
    std::uint8_t b = 0;
    EXPECT_EQ(Rotate90(nullptr, 3, 2), 0);
    EXPECT_EQ(Rotate90(&b, 0, 2), 0);
    EXPECT_EQ(Rotate180(&b, 1, 0), 0);
    EXPECT_EQ(Rotate90Into(&b, 1, 1, nullptr), 0);
}

} // namespace
} // namespace gdi
