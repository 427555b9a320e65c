/*
 * Feeds small hand-made or generated pages to CImageEffect and imageeffect::ScaleStrips and
 * compares the resulting bytes, sizes and return codes with known answers. Expected values come
 * from literal byte lists, from TurnRef for rotations, or from cv::resize for scaling. Turns and
 * layout conversions work in place, so a test keeps a copy when it needs the input again. Several
 * buffers are allocated at the exact size or filled with a marker value, so that a write too far
 * or a missing write shows up.
 */
#include "mac_Scanner/imageeffect/imageeffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/scalestrips.h"
#include "mac_Scanner/imageeffect/testimages.h"

using namespace ietest;

namespace {

// ---------------------------------------------------------------- rotations

// Reference turn by pixel addressing: a page of h lines of w pixels of `bytes`
// bytes (bytes 0 = 1 bit).
Bytes TurnRef(const Bytes& in, std::size_t h, std::size_t w, int depth, int degrees)
{
    // A quarter turn swaps the sides, so the output has w lines of h pixels; a half turn keeps h
    // and w.
    const std::size_t oh = degrees == 180 ? h : w, ow = degrees == 180 ? w : h;
    // Bytes per line for a given pixel width. 1-bit lines round up to whole bytes, so 13 pixels
    // take (13 + 7) / 8 = 2.
    auto lb = [&](std::size_t width) { return depth == 1 ? (width + 7) / 8 : width * depth / 8; };
    // The zero fill matters for 1-bit pages: the loop below only sets bits, so white pixels and
    // padding bits keep this 0.
    Bytes out(lb(ow) * oh, 0);
    for (std::size_t y = 0; y < oh; ++y)
        for (std::size_t x = 0; x < ow; ++x) {
            std::size_t sy, sx;
            if (degrees == 90) {
                sy = x;
                sx = w - 1 - y;
            } else if (degrees == 270) {
                sy = h - 1 - x;
                sx = y;
            } else {
                sy = h - 1 - y;
                sx = w - 1 - x;
            }
            if (depth == 1) {
                // Bit 0 of a line is the top bit of its first byte, hence the mask 0x80 >> (x % 8)
                // on the output side.
                if (Bit(in.data() + sy * lb(w), sx))
                    out[y * lb(ow) + x / 8] |= std::uint8_t(0x80 >> (x % 8));
            } else {
                const std::size_t P = depth / 8;
                std::memcpy(&out[y * lb(ow) + x * P], &in[sy * lb(w) + sx * P], P);
            }
        }
    return out;
}

// Clears the padding bits of 1-bit lines so pages compare by their pixels.
Bytes ClearPadding(Bytes b, std::size_t h, std::size_t w)
{
    const std::size_t lb = (w + 7) / 8;
    // Keeps the leftmost w % 8 bits of the last byte: for w = 13 the mask is 0xFF << 3 = 0xF8.
    // Widths divisible by 8 must be skipped, because a shift by 8 would give mask 0 and wipe eight
    // real pixels.
    if (w % 8)
        for (std::size_t y = 0; y < h; ++y)
            b[y * lb + lb - 1] &= std::uint8_t(0xFF << (8 - w % 8));
    return b;
}

// One page to turn. Height comes before width here, unlike StripCase, and depth is in bits per
// pixel.
struct TurnCase
{
    const char* name;
    std::size_t height, width;
    int depth;
};
class IeRotation : public ::testing::TestWithParam<TurnCase>
{};
TEST_P(IeRotation, MatchesPixelAddressingInAllThreeTurns)
{
    const TurnCase& c = GetParam();
    const std::size_t h = c.height, w = c.width;
    const unsigned long inBytes = CImageEffect::PackedBytes(h, w, std::uint8_t(c.depth));
    Bytes page = Noise(inBytes, unsigned(h * 31 + w));
    // TurnRef leaves padding bits at 0, so the input gets clean padding too; random bits there
    // could be turned into the output and break the byte comparison.
    if (c.depth == 1)
        page = ClearPadding(page, h, w);
    CImageEffect e;
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        // The buffer has to hold the page both before and after the turn. With 1 bit these differ:
        // 1 x 9 grows from 2 bytes to 9, and 9 x 1 shrinks from 9 bytes to 2.
        const unsigned long need =
            degrees == 180 ? inBytes : CImageEffect::RotatedBytes(h, w, std::uint8_t(c.depth));
        // Heap buffer of exactly the needed size: any overrun is an ASan report.
        std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[need]);
        // Bytes beyond the input page start as 0xA5, so output the turn fails to write does not
        // pass as zero.
        std::memset(buf.get(), 0xA5, need);
        std::memcpy(buf.get(), page.data(), page.size());
        int rc;
        if (degrees == 90)
            rc = e.Rotate90(h, w, std::uint8_t(c.depth), buf.get(), need);
        else if (degrees == 270)
            rc = e.Rotate270(h, w, std::uint8_t(c.depth), buf.get(), need);
        else
            rc = e.Rotate180(h, w, std::uint8_t(c.depth), buf.get());
        ASSERT_EQ(rc, 0);
        const Bytes expect = TurnRef(page, h, w, c.depth, degrees);
        // Only the turned page is compared. When the page shrinks, the rest of the buffer is left
        // unchecked.
        Bytes got(buf.get(), buf.get() + expect.size());
        EXPECT_EQ(got, expect);
    }
}
// The name of each case becomes part of the test name, so it must be unique and hold only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Pages, IeRotation,
    ::testing::Values(TurnCase{"Gray2x3", 2, 3, 8}, TurnCase{"GrayOdd67x131", 67, 131, 8},
                      TurnCase{"Gray200x136", 200, 136, 8}, TurnCase{"Gray7x7", 7, 7, 8},
                      TurnCase{"Gray9x17", 9, 17, 8}, TurnCase{"ColourOdd13x5", 13, 5, 24},
                      TurnCase{"Colour130x65", 130, 65, 24}, TurnCase{"Xrgb7x9", 7, 9, 32},
                      TurnCase{"MonoOdd13x5", 13, 5, 1}, TurnCase{"MonoOdd5x13", 5, 13, 1},
                      TurnCase{"MonoOneLine1x9", 1, 9, 1}, TurnCase{"MonoOneColumn9x1", 9, 1, 1},
                      TurnCase{"Mono70x129", 70, 129, 1}, TurnCase{"MonoByteWide16x8", 16, 8, 1},
                      TurnCase{"OnePixel", 1, 1, 24}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IeRotation, TopRightBecomesTopLeftAndTurnsUndo)
{
    CImageEffect e;
    // 2 lines x 3 pixels, 8-bit: top-right pixel 3.
    Bytes b = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(e.Rotate90(2, 3, 8, b.data()), 0);
    EXPECT_EQ(b, (Bytes{3, 6, 2, 5, 1, 4}));
    // Height and width are swapped for the way back, because the buffer now holds 3 lines of 2
    // pixels.
    ASSERT_EQ(e.Rotate270(3, 2, 8, b.data()), 0);
    EXPECT_EQ(b, (Bytes{1, 2, 3, 4, 5, 6}));
    const Bytes page = Noise(3 * 37 * 23);
    Bytes c = page;
    ASSERT_EQ(e.Rotate90(37, 23, 24, c.data()), 0);
    ASSERT_EQ(e.Rotate270(23, 37, 24, c.data()), 0);
    EXPECT_EQ(c, page);
}

TEST(IeRotation, Rotate180KeepsTheMiddleByte)
{
    CImageEffect e;
    Bytes b = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Nine bytes is an odd count, so the 5 in the centre has no partner to swap with and must stay
    // where it is.
    ASSERT_EQ(e.Rotate180(3, 3, 8, b.data()), 0);
    EXPECT_EQ(b, (Bytes{9, 8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST(IeRotation, OneBitTurnNeedingMoreBytesIsRefusedWithoutTheBufferSize)
{
    CImageEffect e;
    // 1 line of 16 pixels: 2 bytes; turned: 16 lines of 1 byte.
    std::unique_ptr<std::uint8_t[]> buf(new std::uint8_t[2]{0xF0, 0x0F});
    // Without a size argument the call cannot know that 16 bytes are available, so it must refuse
    // and leave the page as it was.
    EXPECT_EQ(e.Rotate90(1, 16, 1, buf.get()), ERROR_ParameterInvalid);
    EXPECT_EQ(buf[0], 0xF0);
    EXPECT_EQ(CImageEffect::RotatedBytes(1, 16, 1), 16u);
    Bytes big = {0xF0, 0x0F};
    big.resize(16);
    ASSERT_EQ(e.Rotate90(1, 16, 1, big.data(), big.size()), 0);
    // Counter-clockwise: output line y is input column 15 - y.
    for (int y = 0; y < 16; ++y)
        EXPECT_EQ(big[y], (15 - y) < 4 || ((15 - y) >= 12) ? 0x80 : 0x00) << y;
}

TEST(IeRotation, NullAndUnknownDepth)
{
    CImageEffect e;
    EXPECT_EQ(e.Rotate90(2, 2, 8, nullptr), ERROR_NULL_Point);
    EXPECT_EQ(e.Rotate180(2, 2, 8, nullptr), ERROR_NULL_Point);
    EXPECT_EQ(e.Rotate270(2, 2, 8, nullptr), ERROR_NULL_Point);
    // Eight bytes would hold 2 x 2 pixels of 16 bits, so the refusal comes from the depth and not
    // from the size.
    Bytes b(8);
    EXPECT_EQ(e.Rotate90(2, 2, 16, b.data()), ERROR_ParameterInvalid);
}

// ---------------------------------------------------------------- gray and layouts

TEST(IeRgbToGray, WeightsLineBytesAndPadding)
{
    CImageEffect e;
    // 2 pixels in lines of 7 bytes (one pad byte): output lines of (7 + 2) / 3 = 3 bytes.
    Bytes b = {200, 100, 50, 1, 2, 3, 99, 255, 255, 255, 0, 0, 0, 99};
    // The conversion rewrites this record to describe the gray page, so it cannot be reused for
    // the colour page afterwards.
    ImageInfo info = Info(24, 2, 2, 7);
    unsigned long outLen = 0;
    ASSERT_EQ(e.ConvertRGBtoGray(b.data(), info, b.size(), &outLen), 0);
    EXPECT_EQ(info.BitsPerPixel, 8);
    EXPECT_EQ(info.ImageLineBytes, 3u);
    EXPECT_EQ(outLen, 6u);
    // The third byte of each line is padding and comes out as 255, not as the 99 of the input.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 6), (Bytes{125, 2, 255, 255, 0, 255}));
    CImageEffect id;
    id.m_bIDscan = 1;
    Bytes c = {200, 100, 50};
    ImageInfo one = Info(24, 1, 1);
    ASSERT_EQ(id.ConvertRGBtoGray(c.data(), one, 3, &outLen), 0);
    // With m_bIDscan set the weights are 2, 4 and 4 tenths, giving 100 here, while the default
    // object above turned the same pixel into 125.
    EXPECT_EQ(c[0], (2 * 200 + 4 * 100 + 4 * 50) / 10);
    EXPECT_EQ(e.ConvertRGBtoGray(nullptr, one, 3, &outLen), ERROR_NULL_Point);
    ImageInfo gray = Info(8, 3, 1);
    EXPECT_EQ(e.ConvertRGBtoGray(c.data(), gray, 3, &outLen), ERROR_ParameterInvalid);
}

TEST(IeLineLayouts, BgrXrgbAndPlanes)
{
    CImageEffect e;
    Bytes bgr = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}; // 2 lines of 7 bytes
    ASSERT_EQ(e.ConvertBGRPackedData(7, 14, bgr.data()), 0);
    // Bytes 1 and 3 of each pixel trade places. The pad bytes 7 and 14 stay put, which shows that
    // pixels are counted afresh from each line start.
    EXPECT_EQ(bgr, (Bytes{3, 2, 1, 6, 5, 4, 7, 10, 9, 8, 13, 12, 11, 14}));
    EXPECT_EQ(e.ConvertBGRPackedData(7, 14, nullptr), ERROR_NULL_Point);

    Bytes x = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0}; // 2 lines of 2 pixels
    unsigned int outLen = 0;
    ASSERT_EQ(e.ConvertXRGBData(8, 16, x.data(), &outLen), 0);
    EXPECT_EQ(outLen, 12u);
    // The fourth byte of each pixel is dropped and the rest closes up, so 16 bytes become 12, with
    // the three colour bytes reversed.
    EXPECT_EQ(Bytes(x.begin(), x.begin() + 12), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
    EXPECT_EQ(e.ConvertXRGBData(8, 16, x.data(), nullptr), ERROR_NULL_Point);

    // planes P0 = {1,2}, P1 = {3,4}, P2 = {5,6}
    Bytes p = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(e.ConvertInterlaceData(6, 6, p.data()), 0);
    // Each pixel is gathered in the order P1, P2, P0: first 3 5 1, then 4 6 2.
    EXPECT_EQ(p, (Bytes{3, 5, 1, 4, 6, 2}));
    Bytes m = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(e.ConvertInterlaceMirroredData(6, 6, m.data()), 0);
    // Mirroring puts the last pixel first and also uses another plane order, P2, P0, P1: 6 2 4,
    // then 5 1 3. It is not simply the plain result reversed.
    EXPECT_EQ(m, (Bytes{6, 2, 4, 5, 1, 3}));
    EXPECT_EQ(e.ConvertInterlaceData(0, 6, p.data()), ERROR_ParameterInvalid);
}

// ---------------------------------------------------------------- paper

TEST(IePaper, LookupBothWays)
{
    CImageEffect e;
    EXPECT_EQ(e.GetPaperSize(2480, 3508, 300), 18);
    EXPECT_EQ(e.GetPaperSize(2550, 3300, 300), 5);
    EXPECT_EQ(e.GetPaperSize(1000, 1000, 300), 0);
    // Orientation counts: the sides of code 18 swapped give a different code, 25.
    EXPECT_EQ(e.GetPaperSize(3508, 2480, 300), 25);
    EXPECT_EQ(e.GetPaperSize(4960, 28346, 600), 57);
    // A resolution of 0 must yield 0, the same answer as for an unknown size.
    EXPECT_EQ(e.GetPaperSize(2480, 3508, 0), 0);
    int w = -1, h = -1;
    // Here 0 means found and 1 means unknown, and an unknown code leaves w and h untouched, as the
    // -1 values prove.
    EXPECT_EQ(e.GetPaperSize2(6, w, h), 1);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(e.GetPaperSize2(57, w, h), 0);
    // Sizes are in hundredths of a millimetre: 21000 / 2540 * 600 is about 4960 pixels, the width
    // that gave code 57 above.
    EXPECT_EQ(w, 21000);
    EXPECT_EQ(h, 120000);
    EXPECT_EQ(e.GetPaperSize2(10, w, h), 0);
    EXPECT_EQ(w, 29700);
}

// ---------------------------------------------------------------- scaling

TEST(IeScaleFullImage, SameSizeCopiesThePage)
{
    CImageEffect e;
    const Bytes page = Noise(3 * 41 * 17);
    Bytes src = page;
    Bytes dst(page.size() + 5, 0x5A);
    // In and out: the capacity of dst on entry, the bytes written on return. The 5 spare bytes of
    // dst are not declared, so they must keep 0x5A.
    unsigned long cap = page.size();
    ASSERT_EQ(e.ScaleFullImage(src.data(), src.size(), dst.data(), &cap, 3, 41, 17, 41, 17), 0);
    EXPECT_EQ(cap, page.size());
    EXPECT_EQ(Bytes(dst.begin(), dst.begin() + page.size()), page);
    EXPECT_EQ(Bytes(dst.begin() + page.size(), dst.end()), Bytes(5, 0x5A));
}

TEST(IeScaleFullImage, OneStripEqualsBilinearResize)
{
    CImageEffect e;
    for (auto [iw, ih, ow, oh] :
         {std::array<int, 4>{100, 90, 50, 45}, {33, 7, 70, 19}, {64, 48, 64, 97}}) {
        SCOPED_TRACE(std::to_string(iw) + "x" + std::to_string(ih) + "->" + std::to_string(ow) +
                     "x" + std::to_string(oh));
        Bytes src = Gradient(iw, ih, 1);
        std::unique_ptr<std::uint8_t[]> dst(new std::uint8_t[std::size_t(ow) * oh]);
        unsigned long cap = std::size_t(ow) * oh;
        ASSERT_EQ(e.ScaleFullImage(src.data(), src.size(), dst.get(), &cap, 1, iw, ih, ow, oh), 0);
        cv::Mat ref;
        // The Mat wraps src without copying and assumes lines without padding. ref is freshly
        // allocated and therefore continuous, so one memcmp can cover the whole page.
        cv::resize(cv::Mat(ih, iw, CV_8UC1, src.data()), ref, cv::Size(ow, oh), 0, 0,
                   cv::INTER_LINEAR);
        EXPECT_EQ(0, std::memcmp(ref.data, dst.get(), cap));
    }
}

// Small strips exercise the strip arithmetic: every output line is written,
// nothing past the page, and each strip is the bilinear resize of its lines.
struct StripCase
{
    const char* name;
    int channels, inW, inH, outW, outH;
    // Passed to ScaleStrips as its last argument; small values force a small page through many
    // strips.
    std::uint64_t limit;
};
class IeScaleStrips : public ::testing::TestWithParam<StripCase>
{};
TEST_P(IeScaleStrips, CoverTheWholePage)
{
    const StripCase& c = GetParam();
    const Bytes src = Gradient(c.inW, c.inH, c.channels);
    const std::size_t outBytes = std::size_t(c.outW) * c.outH * c.channels;
    std::unique_ptr<std::uint8_t[]> dst(new std::uint8_t[outBytes]);
    // A sentinel the bilinear result of Gradient lines never reaches in every byte of a line.
    std::memset(dst.get(), 0xEE, outBytes);
    ASSERT_EQ(imageeffect::ScaleStrips(src.data(), dst.get(), std::uint8_t(c.channels), c.inW,
                                       c.inH, c.outW, c.outH, c.limit),
              0);
    const std::size_t lb = std::size_t(c.outW) * c.channels;
    for (int y = 0; y < c.outH; ++y) {
        const std::uint8_t* line = dst.get() + y * lb;
        // A line counts as missing only if every byte is still 0xEE, so a single pixel that scales
        // to that value does no harm.
        EXPECT_FALSE(std::all_of(line, line + lb, [](std::uint8_t v) { return v == 0xEE; }))
            << "line " << y;
    }
}
// The limits press on different sides. In StripSmallerThanALine one input line of 64 * 3 = 192
// bytes already exceeds 100. In OutputLimitedStrips the whole input is 1000 bytes, below 5000, but
// the output is 60000.
INSTANTIATE_TEST_SUITE_P(
    Pages, IeScaleStrips,
    ::testing::Values(StripCase{"OneStripEqualSize", 1, 50, 40, 50, 40, 104857600},
                      StripCase{"DownByThirdsTinyStrips", 1, 90, 91, 30, 31, 900},
                      StripCase{"UpTwiceColourTinyStrips", 3, 20, 33, 40, 66, 1000},
                      StripCase{"UpOddRatio", 1, 17, 13, 41, 37, 200},
                      StripCase{"StripSmallerThanALine", 3, 64, 10, 128, 25, 100},
                      StripCase{"OutputLimitedStrips", 1, 10, 100, 200, 300, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IeScaleFullImage, Refusals)
{
    CImageEffect e;
    Bytes src(100), dst(100);
    unsigned long cap = 99;
    EXPECT_EQ(e.ScaleFullImage(nullptr, 100, dst.data(), &cap, 1, 10, 10, 10, 10),
              ERROR_NULL_Point);
    EXPECT_EQ(e.ScaleFullImage(src.data(), 100, dst.data(), &cap, 1, 10, 10, 10, 10),
              ERROR_NoEnoughMemory);
    // The output is now large enough, so the next refusal can only come from the source being one
    // byte short.
    cap = 100;
    EXPECT_EQ(e.ScaleFullImage(src.data(), 99, dst.data(), &cap, 1, 10, 10, 10, 10),
              ERROR_NoEnoughMemory);
    // An empty input page is not an error: the call returns 0.
    EXPECT_EQ(e.ScaleFullImage(src.data(), 100, dst.data(), &cap, 1, 10, 0, 10, 10), 0);
    // 5 * 10 * 2 = 100 bytes fit both buffers, so it is the channel count of 2 that is refused.
    EXPECT_EQ(e.ScaleFullImage(src.data(), 100, dst.data(), &cap, 2, 5, 10, 5, 10),
              ERROR_ParameterInvalid);
}

// ---------------------------------------------------------------- BMP header, memory

TEST(IeBmpHeader, GrayPageWithPalette)
{
    CImageEffect e;
    std::vector<char> buf(1100, 0x11);
    unsigned int size = 0;
    // Success is 1 and refusal 0 here, the reverse of the 0 for success in the calls above.
    ASSERT_EQ(e.GetBMPheader(100, 50, 8, 300, buf.data(), buf.size(), &size), 1);
    // 54 bytes of headers plus 256 palette entries of 4 bytes.
    EXPECT_EQ(size, 1078u);
    // Assembles little-endian values byte by byte, since fields such as the one at offset 2 are
    // not aligned. The unsigned cast keeps bytes above 0x7F from being sign-extended.
    auto u32 = [&](int off) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(buf.data() + off);
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
               std::uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(buf[0], 'B');
    EXPECT_EQ(buf[1], 'M');
    EXPECT_EQ(u32(2), 1078u + 5000u);
    EXPECT_EQ(u32(10), 1078u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 100u);
    // A negative height marks the lines as stored top to bottom.
    EXPECT_EQ(std::int32_t(u32(22)), -50);
    // This field and the next are 16 bits wide, so the mask drops the neighbouring field that u32
    // reads along with them.
    EXPECT_EQ(u32(26) & 0xFFFF, 1u);
    EXPECT_EQ(u32(28) & 0xFFFF, 8u);
    EXPECT_EQ(u32(34), 5000u);
    EXPECT_EQ(u32(38), 11812u);
    EXPECT_EQ(u32(42), 11812u);
    EXPECT_EQ(u32(46), 256u);
    // Palette entry i starts at 54 + 4 * i and holds i in its three colour bytes with a zero
    // fourth byte.
    EXPECT_EQ(u32(54 + 4 * 128), 0x00808080u);
    EXPECT_EQ(u32(54 + 4 * 255), 0x00FFFFFFu);
    EXPECT_EQ(buf[1078], 0x11); // nothing past the header
    // 1 bit: 2 palette entries; 24 bits: none; a small buffer is refused.
    ASSERT_EQ(e.GetBMPheader(13, 5, 1, 600, buf.data(), buf.size(), &size), 1);
    EXPECT_EQ(size, 62u);
    // 13 pixels of 1 bit need 2 bytes, and BMP lines are padded to a multiple of 4, hence 4 bytes
    // per line.
    EXPECT_EQ(u32(34), 5u * 4u);
    ASSERT_EQ(e.GetBMPheader(13, 5, 24, 600, buf.data(), buf.size(), &size), 1);
    EXPECT_EQ(size, 54u);
    // One byte less than the 1078 an 8-bit header needs.
    EXPECT_EQ(e.GetBMPheader(13, 5, 8, 600, buf.data(), 1077, &size), 0);
}

TEST(IeMemory, ClearAndRelease)
{
    CImageEffect e;
    // Both calls take ownership, so the allocation must match the release: new[] for the delete
    // variant, malloc for the free variant.
    e.ClearMemoryWithDelete(new unsigned char[64], 64);
    // A null pointer must be accepted even with a non-zero length.
    e.ClearMemoryWithDelete(nullptr, 10);
    e.ClearMemoryWithFree(static_cast<unsigned char*>(std::malloc(16)), 16);
    EXPECT_EQ(getFreeMemory(), 2048);
}

} // namespace
