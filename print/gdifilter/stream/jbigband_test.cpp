/*
 * Checks the band encoder byte for byte against JBIG-KIT and checks that its output decodes back
 * to the source pixels. MakeRaster builds repeatable test pictures; Encode runs the bare stripe
 * coder on them, while Compress runs the whole page path for platform 2. SplitBands then takes
 * such a page apart by following the data length in each header, so a wrong length upsets all that
 * comes after it. The reference output starts with a 20-byte image header that our stripes lack,
 * hence the skip of 20 bytes before comparisons.
 */
#include "print/gdifilter/stream/jbigband.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "print/gdifilter/stream/jbigkit_oracle.h"

namespace gdi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fills range from rasters that typical prediction shrinks to almost nothing (white, black) to
// noise that does not compress.
enum class Fill
{
    kWhite,
    kBlack,
    kRandom,
    kText,
    kHalftone,
    kStripes
};

// A bi-level raster of rows of (width + 7) / 8 bytes; bits past the width are 0
// (as the filter's pages, whose rows are exactly full bytes, never have them).
Bytes MakeRaster(std::size_t width, std::size_t height, Fill fill, unsigned seed = 1)
{
    // Rows are padded to whole bytes: a width of 13 takes 2 bytes, of which the last 3 bits stay
    // 0.
    const std::size_t bpl = (width + 7) / 8;
    Bytes r(bpl * height, 0);
    // Seeded explicitly, so a given size, fill and seed yields the same raster on each run. Only
    // kRandom draws from it.
    std::mt19937 rng(seed);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width; ++x) {
            bool black = false;
            switch (fill) {
            case Fill::kWhite:
                break;
            case Fill::kBlack:
                black = true;
                break;
            case Fill::kRandom:
                black = rng() & 1;
                break;
            case Fill::kText: // glyph-like blocks on white with blank lines between text rows
                // Each text row is 24 lines of ink and 16 blank ones, cut into cells of 13 pixels
                // with 7 usable. One cell in five stays empty as a word gap. At y = 0, x = 0 falls
                // in such a gap, while x = 13 is black because 91 % 11 = 3 is below 6.
                black = (y % 40) < 24 && (x % 13) < 7 && ((x / 13 + y / 40) % 5) != 0 &&
                        ((x * 7 + y * 3) % 11) < 6;
                break;
            case Fill::kHalftone: { // a gray ramp through a 4x4 ordered dither
                static const int kBayer[4][4] = {
                    {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
                // The gray level runs from 0 at the left to at most 15, since dividing by width +
                // 1 keeps it below 16. At width 2048, x = 1024 gives level 7, so the 7 thresholds
                // 0 to 6 of the 16 turn black.
                black = static_cast<int>(x * 16 / (width + 1)) > kBayer[y % 4][x % 4];
                break;
            }
            case Fill::kStripes:
                black = ((y / 3) % 2) == 0 && (x % 5) != 0;
                break;
            }
            // Most significant bit first: x = 10 sets 0x20 in the row's second byte.
            if (black)
                r[y * bpl + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        }
    }
    return r;
}

// Joins the sink's pieces in the order they arrive, so tests see one byte string however the
// output was cut.
Bytes Encode(std::size_t width, std::size_t height, std::size_t l0, const Bytes& raster)
{
    Bytes out;
    JbigEncodeStripes(width, height, l0, raster.data(), [&](const std::uint8_t* b, std::size_t n) {
        out.insert(out.end(), b, b + n);
    });
    return out;
}

// One raster to be coded as a single stripe: the test passes the height as L0 too.
struct StripeCase
{
    const char* name;
    std::size_t width, height;
    Fill fill;
};

// Test names show the row's name, not its bytes.
void PrintTo(const StripeCase& c, std::ostream* os) { *os << c.name; }

class JbigMatchesReference : public ::testing::TestWithParam<StripeCase>
{};

// Equality with the reference proves the exact bytes; decoding proves separately that those bytes
// carry the picture.
TEST_P(JbigMatchesReference, StripeBytesEqualJbigKitAndDecodeBack)
{
    const StripeCase& c = GetParam();
    const Bytes raster = MakeRaster(c.width, c.height, c.fill);
    const Bytes ours = Encode(c.width, c.height, c.height, raster);
    const Bytes ref = oracle::EncodeWithLibjbig(c.width, c.height, c.height, raster.data());
    // Must stop the test on failure, because the next line forms an iterator 20 bytes into ref.
    ASSERT_GE(ref.size(), 20u);
    EXPECT_EQ(ours, Bytes(ref.begin() + 20, ref.end()));
    // Whole bytes are compared, padding included, which is why MakeRaster leaves the bits past the
    // width at 0.
    EXPECT_EQ(oracle::DecodeWithLibjbig(c.width, c.height, c.height, ours), raster);
}

// Besides typical bands, the rows cover widths that do not fill their last byte (1, 9, 13, 1001)
// and single-line images, where no earlier line exists for the template or for typical prediction.
// TwoBitWidth is 2 * 4736 bits, a 2-bit line coded as one plane.
INSTANTIATE_TEST_SUITE_P(Bands, JbigMatchesReference,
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

// 300 lines at 64 a stripe make four full stripes and a last one of 44 lines, so both the change
// from stripe to stripe and a short final stripe are compared.
TEST(JbigStripes, SeveralStripesMatchJbigKit)
{
    const Bytes raster = MakeRaster(700, 300, Fill::kText, 3);
    const Bytes ours = Encode(700, 300, 64, raster);
    const Bytes ref = oracle::EncodeWithLibjbig(700, 300, 64, raster.data());
    EXPECT_EQ(ours, Bytes(ref.begin() + 20, ref.end()));
}

// Each white line equals the one above it, so typical prediction leaves hardly anything to code
// for 151552 raster bytes.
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
    // The bound leaves out the closing FF 02. A data byte FF must be followed by a stuffed 00,
    // which the extra increment steps over so that it is not examined as data.
    for (std::size_t i = 0; i + 2 < ours.size(); ++i) {
        if (ours[i] == 0xFF) {
            ASSERT_EQ(ours[i + 1], 0x00) << "at " << i;
            ++i;
        }
    }
}

TEST(JbigStripes, PaddingBitsPastTheWidthAreIgnored)
{
    Bytes raster = MakeRaster(13, 6, Fill::kRandom, 5);
    const Bytes clean = Encode(13, 6, 6, raster);
    // At 2 bytes a row, 13 pixels use 5 bits of the second byte; 0x07 sets just the 3 bits behind
    // them.
    for (std::size_t y = 0; y < 6; ++y)
        raster[y * 2 + 1] |= 0x07;
    EXPECT_EQ(Encode(13, 6, 6, raster), clean);
}

TEST(JbigStripes, ZeroHeightCodesNothing)
{
    // The raster is empty and L0 is 0 as well, so the encoder must neither read pixels nor depend
    // on a nonzero stripe height when there are no lines.
    const Bytes none;
    EXPECT_TRUE(Encode(64, 0, 0, none).empty());
}

TEST(JbigStripes, SinkGetsPiecesOfAtMost4096Bytes)
{
    // Noise hardly compresses: 131072 raster bytes code to far more than one 4096-byte piece, so
    // the sink has to be called repeatedly.
    const Bytes raster = MakeRaster(4096, 256, Fill::kRandom, 9);
    std::vector<std::size_t> pieces;
    Bytes all;
    JbigEncodeStripes(4096, 256, 256, raster.data(), [&](const std::uint8_t* b, std::size_t n) {
        pieces.push_back(n);
        all.insert(all.end(), b, b + n);
    });
    ASSERT_GT(pieces.size(), 1u);
    for (std::size_t n : pieces)
        EXPECT_LE(n, 4096u);
    // The direct path must give the same bytes as the pieces joined together.
    Bytes direct;
    JbigEncodeStripesTo(4096, 256, 256, raster.data(), &direct);
    EXPECT_EQ(all, direct);
}

// ------------------------------------------------------------ band records

struct BandView
{
    // Header fields decoded to numbers; n is the length of the coded data and index comes from a
    // 3-byte field.
    std::uint32_t width, l0, height, n, index;
    std::uint8_t p, mx, my, order, option, tail;
    Bytes data;
};

// Splits the output of OutputJbigkitCompression into its bands, checking the
// fixed bytes and the checksum of every header on the way.
std::vector<BandView> SplitBands(const Bytes& out)
{
    // Reads a field least significant byte first: the bytes 80 12 00 00 (hex) give 0x1280 = 4736.
    auto le = [&](std::size_t at, int bytes) {
        std::uint32_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint32_t(out[at + static_cast<std::size_t>(i)]) << (8 * i);
        return v;
    };
    std::vector<BandView> bands;
    for (std::size_t pos = 0; pos < out.size();) {
        EXPECT_LE(pos + kBandHeaderSize, out.size());
        unsigned sum = 0;
        for (std::size_t i = 0; i < kBandHeaderSize; ++i)
            sum += out[pos + i];
        // Byte 47, the last of the header, balances the other 47 so that the sum is 0 modulo 256;
        // the zero-byte check below therefore stops before it.
        EXPECT_EQ(sum % 256, 0u);
        EXPECT_EQ(out[pos], 0x0B);
        EXPECT_EQ(out[pos + 1], 48);
        EXPECT_EQ(out[pos + 2], 0x1A);
        EXPECT_EQ(le(pos + 3, 2), 0u);
        EXPECT_EQ(out[pos + 6], 0);
        // The data length is stored twice in a row, and both copies must agree.
        EXPECT_EQ(le(pos + 23, 4), le(pos + 27, 4));
        EXPECT_EQ(Bytes(out.begin() + pos + 31, out.begin() + pos + 36), Bytes(5, 0));
        EXPECT_EQ(Bytes(out.begin() + pos + 40, out.begin() + pos + 47), Bytes(7, 0));
        // The initializers follow BandView's member order, not the header's: offset 5 is read
        // after offset 36 because p is declared after index.
        BandView b{le(pos + 7, 4),  le(pos + 11, 4), le(pos + 15, 4), le(pos + 23, 4),
                   le(pos + 36, 3), out[pos + 5],    out[pos + 19],   out[pos + 20],
                   out[pos + 21],   out[pos + 22],   out[pos + 39],   {}};
        b.data.assign(out.begin() + pos + 48, out.begin() + pos + 48 + b.n);
        // The next header follows the data directly, without padding.
        pos += 48 + b.n;
        bands.push_back(std::move(b));
    }
    return bands;
}

Bytes Compress(std::size_t widthBits, std::size_t height, const Bytes& page,
               std::uint32_t bandWidth, unsigned threads = 0)
{
    // ParamL0 keeps its default of 256, so the encoder itself has to lower it for a short last
    // band.
    JobState job;
    JBIG_BIH bih;
    bih.ParamImgWidth = widthBits;
    bih.ParamImgHeight = height;
    Bytes out;
    const std::size_t n =
        OutputJbigkitCompression(job, bih, bandWidth, page.data(), page.size(), &out, 2, threads);
    // The buffer starts empty, so the returned count must equal its whole size.
    EXPECT_EQ(n, out.size());
    return out;
}

TEST(BandRecords, A4PageGives27BandsThatDecodeBack)
{
    const Bytes page = MakeRaster(4736, 6784, Fill::kText, 11);
    const Bytes out = Compress(4736, 6784, page, 4736);
    const std::vector<BandView> bands = SplitBands(out);
    ASSERT_EQ(bands.size(), 27u);
    Bytes decoded;
    for (std::size_t i = 0; i < bands.size(); ++i) {
        const BandView& b = bands[i];
        // 6784 lines are 26 bands of 256 and one of 128. The short band must state 128 as both its
        // height and its L0.
        const std::uint32_t lines = i < 26 ? 256 : 128;
        EXPECT_EQ(b.index, i);
        EXPECT_EQ(b.l0, lines);
        EXPECT_EQ(b.height, lines);
        EXPECT_EQ(b.width, 4736u);
        EXPECT_EQ(b.p, 1);
        EXPECT_EQ(b.mx, 0);
        EXPECT_EQ(b.my, 0);
        EXPECT_EQ(b.order, 3);
        EXPECT_EQ(b.option, 0x58);
        EXPECT_EQ(b.tail, 3);
        const Bytes rows = oracle::DecodeWithLibjbig(4736, lines, lines, b.data);
        decoded.insert(decoded.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(decoded, page);
}

// A height that divides evenly must not produce an empty third band.
TEST(BandRecords, ExactlyTwoFullBandsFor512Lines)
{
    const Bytes page = MakeRaster(64, 512, Fill::kRandom, 12);
    const std::vector<BandView> bands = SplitBands(Compress(64, 512, page, 64));
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[0].height, 256u);
    EXPECT_EQ(bands[1].height, 256u);
    EXPECT_EQ(bands[1].index, 1u);
}

// The raster has 192 bits a line for 96 pixels of 2 bits. The header must state 96, while the data
// must match a plane 192 bits wide.
TEST(BandRecords, TwoBitPageHeaderHasPixelWidthDataHasTwiceTheBits)
{
    const Bytes page = MakeRaster(2 * 96, 40, Fill::kHalftone, 13);
    const std::vector<BandView> bands = SplitBands(Compress(2 * 96, 40, page, 96));
    ASSERT_EQ(bands.size(), 1u);
    EXPECT_EQ(bands[0].width, 96u);
    const Bytes ref = oracle::EncodeWithLibjbig(2 * 96, 40, 40, page.data());
    EXPECT_EQ(bands[0].data, Bytes(ref.begin() + 20, ref.end()));
}

TEST(BandRecords, OneLineAndAllWhiteBands)
{
    // One line more than a full band leaves a second band of a single line, whose 4736 black
    // pixels decode to 592 bytes of FF.
    const Bytes one = MakeRaster(4736, 257, Fill::kBlack, 1);
    const std::vector<BandView> bands = SplitBands(Compress(4736, 257, one, 4736));
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(bands[1].height, 1u);
    EXPECT_EQ(oracle::DecodeWithLibjbig(4736, 1, 1, bands[1].data), Bytes(592, 0xFF));
    const Bytes white = MakeRaster(4736, 256, Fill::kWhite);
    const std::vector<BandView> w = SplitBands(Compress(4736, 256, white, 4736));
    ASSERT_EQ(w.size(), 1u);
    EXPECT_LT(w[0].n, 16u);
    EXPECT_EQ(w[0].data.size(), w[0].n);
}

TEST(BandRecords, IncompressibleBandsGrowTheBufferAndStayExact)
{
    // random pixels code larger than the raw band: the output must grow
    const Bytes page = MakeRaster(512, 600, Fill::kRandom, 14);
    const Bytes out = Compress(512, 600, page, 512);
    EXPECT_GT(out.size(), page.size());
    Bytes decoded;
    for (const BandView& b : SplitBands(out)) {
        const Bytes rows = oracle::DecodeWithLibjbig(512, b.height, b.height, b.data);
        decoded.insert(decoded.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(decoded, page);
}

// 2000 lines make 8 bands, so 3 threads have to share them unevenly and 16 outnumber them.
TEST(BandRecords, ThreadCountDoesNotChangeTheBytes)
{
    const Bytes page = MakeRaster(1000, 2000, Fill::kText, 15);
    const Bytes one = Compress(1000, 2000, page, 1000, 1);
    EXPECT_EQ(Compress(1000, 2000, page, 1000, 3), one);
    EXPECT_EQ(Compress(1000, 2000, page, 1000, 16), one);
}

TEST(BandRecords, PageShorterThanItsParametersIsRefused)
{
    JobState job;
    JBIG_BIH bih;
    bih.ParamImgWidth = 64;
    bih.ParamImgHeight = 100;
    // 64 bits by 100 lines need 800 bytes, but the page holds 792.
    const Bytes page(8 * 99, 0);
    Bytes out;
    EXPECT_THROW(OutputJbigkitCompression(job, bih, 64, page.data(), page.size(), &out, 2),
                 std::invalid_argument);
    // The refusal must come before anything is appended.
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace gdi
