/*
 * Checks the stripe encoder by building synthetic bi-level rasters, encoding them and comparing
 * the result byte for byte with libjbig's output for the same raster. The parameterised suite also
 * decodes the encoder's bytes with libjbig and expects the raster back. The remaining tests pin
 * properties of the stream itself: its closing marker, byte stuffing, padding bits, empty input
 * and the size of the pieces given to the sink. Rasters come from seeded generators, so a failing
 * case repeats exactly.
 */
#include "print/gdifilter/jbigband.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "print/gdifilter/jbigkit_oracle.h"

namespace gdi {
namespace {

using Bytes = std::vector<std::uint8_t>;

enum class Fill { kWhite, kBlack, kRandom, kText, kHalftone, kStripes };

// A bi-level raster of rows of (width + 7) / 8 bytes; bits past the width are 0
// (as the filter's pages, whose rows are exactly full bytes, never have them).
Bytes MakeRaster(std::size_t width, std::size_t height, Fill fill, unsigned seed = 1)
{
    const std::size_t bpl = (width + 7) / 8;
    Bytes r(bpl * height, 0);
    std::mt19937 rng(seed);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            bool black = false;
            switch (fill) {
            case Fill::kWhite: break;
            case Fill::kBlack: black = true; break;
            // One draw per pixel in row order, so changing the loop order or the width gives a
            // different raster for the same seed.
            case Fill::kRandom: black = rng() & 1; break;
            case Fill::kText:  // glyph-like blocks on white with blank lines between text rows
                black = (y % 40) < 24 && (x % 13) < 7 && ((x / 13 + y / 40) % 5) != 0 &&
                        ((x * 7 + y * 3) % 11) < 6;
                break;
            case Fill::kHalftone: {  // a gray ramp through a 4x4 ordered dither
                static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
                // The level runs from 0 at the left to 15 at the right, because dividing by width
                // + 1 keeps it below 16. Level 0 blackens no cell, level 15 all but the one
                // holding 15.
                black = static_cast<int>(x * 16 / (width + 1)) > kBayer[y % 4][x % 4];
                break;
            }
            case Fill::kStripes: black = ((y / 3) % 2) == 0 && (x % 5) != 0; break;
            }
            // The leftmost pixel is the high bit: x = 9 sets 0x40 in the row's second byte.
            if (black)
                r[y * bpl + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return r;
}

Bytes Encode(std::size_t width, std::size_t height, std::size_t l0, const Bytes& raster)
{
    Bytes out;
    // The sink may be called several times for one image, so each piece is appended.
    JbigEncodeStripes(width, height, l0, raster.data(),
                      [&](const std::uint8_t* b, std::size_t n) { out.insert(out.end(), b, b + n); });
    return out;
}

struct StripeCase {
    const char* name;
    std::size_t width, height;
    Fill fill;
};

class JbigMatchesReference : public ::testing::TestWithParam<StripeCase> {};

TEST_P(JbigMatchesReference, StripeBytesEqualJbigKitAndDecodeBack)
{
    const StripeCase& c = GetParam();
    const Bytes raster = MakeRaster(c.width, c.height, c.fill);
    // Passing the height as l0 makes the whole image one stripe.
    const Bytes ours = Encode(c.width, c.height, c.height, raster);
    const Bytes ref = oracle::EncodeWithLibjbig(c.width, c.height, c.height, raster.data());
    // Guards the begin() + 20 below, which skips the 20-byte JBIG header that our encoder does not
    // write.
    ASSERT_GE(ref.size(), 20u);
    EXPECT_EQ(ours, Bytes(ref.begin() + 20, ref.end()));
    EXPECT_EQ(oracle::DecodeWithLibjbig(c.width, c.height, c.height, ours), raster);
}

// Widths such as 13, 1001 and 9 leave a partly used last byte in each row. The names become test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Bands, JbigMatchesReference,
    ::testing::Values(StripeCase{"AllWhite", 4736, 256, Fill::kWhite},
                      StripeCase{"AllBlack", 4736, 256, Fill::kBlack},
                      StripeCase{"Random", 1024, 256, Fill::kRandom},
                      StripeCase{"Text", 4736, 256, Fill::kText},
                      StripeCase{"Halftone", 2048, 200, Fill::kHalftone},
                      StripeCase{"TwoBitWidth", 9472, 128, Fill::kHalftone},
                      StripeCase{"OddWidth13", 13, 5, Fill::kRandom},
                      StripeCase{"OddWidthText", 1001, 97, Fill::kText},
                      StripeCase{"Width1", 1, 40, Fill::kRandom},
                      StripeCase{"Width9Stripes", 9, 33, Fill::kStripes},
                      StripeCase{"OneLine", 4961, 1, Fill::kRandom},
                      StripeCase{"OneLineBlack", 4736, 1, Fill::kBlack},
                      StripeCase{"OneLineWhite", 4736, 1, Fill::kWhite}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JbigStripes, SeveralStripesMatchJbigKit)
{
    const Bytes raster = MakeRaster(700, 300, Fill::kText, 3);
    // 300 lines at 64 a stripe give four full stripes and a last one of 44 lines.
    const Bytes ours = Encode(700, 300, 64, raster);
    const Bytes ref = oracle::EncodeWithLibjbig(700, 300, 64, raster.data());
    EXPECT_EQ(ours, Bytes(ref.begin() + 20, ref.end()));
}

TEST(JbigStripes, WhiteBandIsAFewBytesThenEndMarker)
{
    const Bytes raster = MakeRaster(4736, 256, Fill::kWhite);
    const Bytes ours = Encode(4736, 256, 256, raster);
    ASSERT_GE(ours.size(), 2u);
    EXPECT_LT(ours.size(), 16u);
    EXPECT_EQ(ours[ours.size() - 2], 0xFF);
    EXPECT_EQ(ours.back(), 0x02);
}

TEST(JbigStripes, OnlyTheClosingMarkerIsAnUnstuffedFF)
{
    const Bytes raster = MakeRaster(1200, 256, Fill::kRandom, 7);
    const Bytes ours = Encode(1200, 256, 256, raster);
    // Stops before the final two bytes, the marker itself; writing i + 2 avoids unsigned wrap on
    // very short output.
    for (std::size_t i = 0; i + 2 < ours.size(); ++i) {
        if (ours[i] == 0xFF) {
            ASSERT_EQ(ours[i + 1], 0x00) << "at " << i;
            // Steps over the stuffed 0x00 just checked.
            ++i;
        }
    }
}

TEST(JbigStripes, PaddingBitsPastTheWidthAreIgnored)
{
    Bytes raster = MakeRaster(13, 6, Fill::kRandom, 5);
    const Bytes clean = Encode(13, 6, 6, raster);
    // A 13-pixel row takes two bytes and uses five bits of the second, so 0x07 sets just the three
    // padding bits.
    for (std::size_t y = 0; y < 6; ++y)
        raster[y * 2 + 1] |= 0x07;
    EXPECT_EQ(Encode(13, 6, 6, raster), clean);
}

TEST(JbigStripes, ZeroHeightCodesNothing)
{
    // An empty vector's data() may be null, so the encoder has to manage without reading it.
    const Bytes none;
    EXPECT_TRUE(Encode(64, 0, 0, none).empty());
}

TEST(JbigStripes, SinkGetsPiecesOfAtMost4096Bytes)
{
    const Bytes raster = MakeRaster(4096, 256, Fill::kRandom, 9);
    std::vector<std::size_t> pieces;
    Bytes all;
    JbigEncodeStripes(4096, 256, 256, raster.data(), [&](const std::uint8_t* b, std::size_t n) {
        pieces.push_back(n);
        all.insert(all.end(), b, b + n);
    });
    // Random pixels hardly compress: the raster is 131072 bytes, so the output must span several
    // pieces for the limit to be tested.
    ASSERT_GT(pieces.size(), 1u);
    for (std::size_t n : pieces)
        EXPECT_LE(n, 4096u);
    // The joined pieces must equal the one-call result, which shows that none is lost, repeated or
    // out of order.
    Bytes direct;
    JbigEncodeStripesTo(4096, 256, 256, raster.data(), &direct);
    EXPECT_EQ(all, direct);
}

}  // namespace
}  // namespace gdi
