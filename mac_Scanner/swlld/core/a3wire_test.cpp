/*
 * Checks the wire records without any stream or device: fixed byte arrays go through the encoder
 * and decoders, and the length and status functions are called with values at and beyond their
 * limits. Each test stands alone and shares no state with the others.
 */
#include "mac_Scanner/swlld/core/a3wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "mac_Scanner/swlld/core/lldtypes.h"

TEST(A3Wire, HeaderIsLittleEndianWithTheCookieFirst)
{
    unsigned char out[12];
    a3wire::EncodeHeader({a3wire::kCookie, 0, 7, 128}, out);
    // Written out by hand rather than built with the encoder, so a byte-order mistake made in both
    // directions would still show.
    const unsigned char expected[12] = {0x01, 0x50, 0x53, 0x41, 0, 0, 7, 0, 128, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(out, expected, 12));
    const auto back = a3wire::DecodeHeader(expected);
    EXPECT_EQ(back.cookie, a3wire::kCookie);
    EXPECT_EQ(back.message, 7);
    EXPECT_EQ(back.length, 128u);
}

TEST(A3Wire, DataHeaderFieldsSitAtTheirOffsets)
{
    // Multi-byte values are chosen with more than one non-zero byte where possible: 0x14, 0x10, 0,
    // 0 must read as 0x1014, which a swapped order would not give.
    unsigned char in[32] = {0x01, 0x50, 0x53, 0x41, 0x80, 0, 17,   0,    0x14, 0x10, 0,
                            0,    14,   2,    1,    0,    5, 0,    0,    0,    3,    0,
                            0,    0,    0x10, 0x01, 0,    0, 0x20, 0x01, 0,    0};
    const auto h = a3wire::DecodeDataHeader(in);
    EXPECT_EQ(h.direction, 0x80);
    EXPECT_EQ(h.status, 17);
    EXPECT_EQ(h.DataLength, 0x1014u);
    EXPECT_EQ(h.DataType, 14);
    EXPECT_EQ(h.DuplexSide, 2);
    EXPECT_EQ(h.BytesPerPixelPerColor, 1);
    EXPECT_EQ(h.row, 5u);
    EXPECT_EQ(h.NumberOfRows, 3u);
    EXPECT_EQ(h.PixelsPerRow, 0x110u);
    EXPECT_EQ(h.PixelsPerRowPadded, 0x120u);
}

struct LengthCase
{
    // Becomes the last part of the test's name, so it may hold only letters and digits and must be
    // unique.
    const char* name;
    std::uint32_t dataLength, max;
    unsigned int result;
    std::uint32_t bytes;
};
class A3DataLength : public ::testing::TestWithParam<LengthCase>
{};
TEST_P(A3DataLength, IsCheckedBeforeItSizesAnything)
{
    a3wire::SCAN_DATA_HEADER_A3 h{};
    h.DataLength = GetParam().dataLength;
    // Starts at a value no case expects, which proves that the function sets the result on failure
    // too.
    std::uint32_t bytes = 99;
    EXPECT_EQ(a3wire::CheckDataLength(h, GetParam().max, &bytes), GetParam().result);
    EXPECT_EQ(bytes, GetParam().bytes);
}
// The limits are met from both sides: 20 is the smallest valid length, while 19 less 20 would wrap
// to 0xFFFFFFFF; 1021 gives 1001 image bytes, one more than the 1000 allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, A3DataLength,
    ::testing::Values(LengthCase{"HeaderOnly", 20, 1000, 0, 0},
                      LengthCase{"ThreeMiB", 20 + (3u << 20), 64u << 20, 0, 3u << 20},
                      LengthCase{"BelowTheHeaderWouldWrap", 19, 1000, lld::ERROR_DeviceIO, 0},
                      LengthCase{"ZeroWouldWrap", 0, 1000, lld::ERROR_DeviceIO, 0},
                      LengthCase{"AboveWhatTheJobHolds", 1021, 1000, lld::ERROR_DeviceIO, 0},
                      LengthCase{"Huge", 0xFFFFFF00u, 64u << 20, lld::ERROR_DeviceIO, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(A3Wire, ReplyBlockIsTheSmallerOfLengthAndCapacity)
{
    EXPECT_EQ(a3wire::ReplyBlockBytes({a3wire::kCookie, 0x80, 0, 0xFFFFFFF0u}, 16), 16u);
    EXPECT_EQ(a3wire::ReplyBlockBytes({a3wire::kCookie, 0x80, 0, 4}, 16), 4u);
}

TEST(A3Wire, DeviceStatusesMapToLldCodes)
{
    // A second copy of the table on purpose: a changed entry in the code has to be changed here as
    // well. Entry 0 only fills the index.
    const unsigned int expected[] = {0,  11, 5,  31, 4,  6,  22, 7,  10, 24, 8, 2,
                                     11, 15, 25, 26, 27, 28, 29, 30, 33, 34, 2, 37};
    for (std::uint16_t s = 1; s <= 23; ++s)
        EXPECT_EQ(a3wire::DevStatusToLLDErr(s), expected[s]) << s;
    EXPECT_EQ(a3wire::DevStatusToLLDErr(24), 2u);
    EXPECT_EQ(a3wire::DevStatusToLLDErr(0xFFFF), 2u);
}
