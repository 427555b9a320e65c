/*
 * Checks the gray-to-toner conversion against a second, slower implementation and against fixed
 * table entries. MakePage builds a repeatable page, Halftone wraps it in the module's three
 * records and calls GDIPrintCMSmain, and Reference works out the expected bytes one pixel at a
 * time. Reference reads its curves, tones and screens from the module itself, so a changed table
 * entry would alter both sides alike; the CmsTables tests pin those entries by number. The error
 * tests build their records by hand, because they need geometry that disagrees with the buffers.
 * The debug image tests change the working folder, the path root, the environment and the debug
 * mode, all shared by the whole process, so their fixture sets these up and puts them back.
 */
#include "print/gdifilter/raster/monocolor.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "platform/paths/paths.h"

namespace gdi {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A gray raster in memory. Rows start lineBytes apart, and gray holds lineBytes * height bytes,
// padding included, so pixel (r, c) is gray[r * lineBytes + c].
struct Page
{
    std::size_t width, height, lineBytes;
    Bytes gray;
};

// The same arguments give the same page, because the generator is seeded by the caller. The
// padding bytes are filled as well: their ramp is at least 255 before the noise, so they come out
// between 235 and 255, and a reader that confused width with lineBytes would pick them up as
// pixels.
Page MakePage(std::size_t width, std::size_t height, std::size_t pad, unsigned seed)
{
    Page p{width, height, width + pad, Bytes((width + pad) * height)};
    std::mt19937 rng(seed);
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t x = 0; x < width + pad; ++x) {
            // a ramp with noise and a few solid runs
            const int ramp = static_cast<int>((x * 255) / (width ? width : 1));
            // The test for 7 comes first, so rows 0 and 77 are white although 11 divides them too.
            // Noise is -20 to 20, which can leave the byte range at both ends of the ramp; the
            // clamp below keeps it from wrapping from black to white.
            int v = (y % 7 == 0) ? 255 : (y % 11 == 0 ? 0 : ramp + int(rng() % 41) - 20);
            p.gray[y * p.lineBytes + x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
    }
    return p;
}

// dst.ColorDstData points into out, so the pointer holds while the run is moved or kept, but a
// copy's dst still refers to the buffer of the run it was copied from.
struct CmsRun
{
    int rc;
    Bytes out;
    CMS_dstData dst;
};

// Runs one page through the module with a destination of exactly the size needed plus extra bytes.
// x0 and y0 set the origin, which shifts the screen but not the pixels read.
CmsRun Halftone(const Page& page, CMS_Settings settings, std::uint16_t x0 = 0, std::uint16_t y0 = 0,
                std::size_t extra = 0)
{
    CMS_srcData src;
    src.ColorSrcData = page.gray.data();
    src.cbSize = static_cast<std::int32_t>(page.gray.size());
    src.InputDataX = x0;
    src.InputDataY = y0;
    src.InputDataWidth = static_cast<std::uint16_t>(page.width);
    src.InputDataHeight = static_cast<std::uint16_t>(page.height);
    src.InputDataLineByte = static_cast<std::int32_t>(page.lineBytes);
    // Repeats the module's reading of BitMode, since the buffer has to be sized before the call.
    const int bits = settings.BitMode == 0   ? 1
                     : settings.BitMode == 1 ? 2
                     : settings.BitMode == 3 ? 8
                                             : 4;
    CmsRun r;
    // The width must be a multiple of 8 for the division to be exact: 4736 pixels at 2 bits take
    // 1184 bytes a row. The 0xA5 fill makes bytes the module leaves alone differ from both empty
    // and full toner.
    r.out.assign(bits * page.width / 8 * page.height + extra, 0xA5);
    r.dst.ColorDstData = r.out.data();
    r.dst.cbSize = static_cast<std::int32_t>(r.out.size());
    r.rc = GDIPrintCMSmain(&src, &settings, &r.dst);
    return r;
}

// The module's steps written out pixel by pixel, as a reference.
Bytes Reference(const Page& page, const CMS_Settings& settings, unsigned x0 = 0, unsigned y0 = 0)
{
    // Only the 1-bit and 2-bit depths are modelled, and the screen pointer is used unchecked, so a
    // settings record with BitMode above 1 must not be passed here.
    const int bits = settings.BitMode == 0 ? 1 : 2;
    const HalftoneScreen* screen = SelectHalftoneScreen(settings.DpiMode == 1, bits);
    const std::uint8_t* curve = DensityCurve(CurveNumberFor(settings));
    const std::uint8_t* tone = ToneTable(settings.DpiMode == 1);
    const std::size_t lineBytes = bits * page.width / 8;
    Bytes out(lineBytes * page.height, 0);
    for (std::size_t r = 0; r < page.height; ++r) {
        for (std::size_t c = 0; c < page.width; ++c) {
            // The curve is indexed by darkness, hence 255 - gray. White 255 becomes index 0 and
            // ends as toner 0; black 0 becomes index 255 and ends as 255.
            const unsigned v = tone[curve[255 - page.gray[r * page.lineBytes + c]]];
            // The origin is added before the remainder is taken, so the screen is anchored to the
            // page rather than to the raster. With y0 = 71 and a height of 88, raster row 17 is
            // back at screen row 0.
            const std::uint8_t* t = screen->At(static_cast<unsigned>((y0 + r) % screen->height),
                                               static_cast<unsigned>((x0 + c) % screen->width));
            // The level is the number of thresholds the toner amount reaches, so the order within
            // a position does not matter. For thresholds 167, 160 and 153, toner 160 reaches two
            // and gives level 2. Raising a threshold to at least 1 keeps toner 0 at level 0.
            unsigned k = 0;
            for (int i = 0; i < screen->per; ++i)
                k += v >= std::max<unsigned>(t[i], 1) ? 1 : 0;
            // At 2 bits, pixel 5 starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4, so level
            // 3 becomes 0x30. The OR relies on out starting as zeros.
            const std::size_t bit = c * bits;
            out[r * lineBytes + bit / 8] |= static_cast<std::uint8_t>(k << (8 - bits - bit % 8));
        }
    }
    return out;
}

// The defaults, no toner saving and level 7, select curve 3, which maps a value to itself, so only
// the tone table shapes the result.
CMS_Settings Settings(std::uint8_t dpi, std::uint8_t bitMode, std::uint8_t save = 0,
                      std::uint8_t level = 7)
{
    CMS_Settings s;
    s.DpiMode = dpi;
    s.BitMode = bitMode;
    s.TonerSaveMode = save;
    s.TonerDensityLevel = level;
    return s;
}

struct ModeCase
{
    const char* name;
    CMS_Settings settings;
};

// Covers both resolutions at both depths, then curves other than 3: toner saving gives curve 1 in
// spite of level 5, and levels 5 and 2 give the curves of those numbers. Entries must stay at 1 or
// 2 bits, the depths Reference handles.
const ModeCase kModes[] = {
    {"Dpi600OneBit", Settings(0, 0)},     {"Dpi1200OneBit", Settings(1, 0)},
    {"Dpi600TwoBit", Settings(0, 1)},     {"Dpi1200TwoBit", Settings(1, 1)},
    {"TonerSave", Settings(0, 0, 1, 5)},  {"DarkestCurve", Settings(0, 1, 0, 5)},
    {"LightCurve", Settings(1, 0, 0, 2)},
};

// GoogleTest finds this by argument type and prints the name in failures instead of the raw bytes
// of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class CmsModes : public ::testing::TestWithParam<ModeCase>
{};

TEST_P(CmsModes, MatchesThePixelByPixelReference)
{
    // The tall page is screened in bands of rows on several threads: the
    // reference is one pass, so any thread count must give its bytes.
    for (const char* threads : {"1", "5"}) {
        ::setenv("GDIFILTER_THREADS", threads, 1);
        // No width is a multiple of 88 or 96, the screen sizes, so rows end partway through a
        // cell; heights 97 and 700 also wrap the screen downwards. The cases with padding check
        // that rows are stepped by lineBytes.
        for (const auto& [w, h, pad] :
             {std::tuple<std::size_t, std::size_t, std::size_t>{4736, 9, 0},
              {8, 5, 3},
              {24, 97, 0},
              {72, 13, 5},
              {200, 31, 0},
              {328, 700, 7}}) {
            // Seeded by size, so both thread counts get the same page.
            const Page page = MakePage(w, h, pad, static_cast<unsigned>(w + h));
            const CmsRun r = Halftone(page, GetParam().settings);
            ASSERT_EQ(r.rc, 0);
            EXPECT_EQ(r.out, Reference(page, GetParam().settings))
                << w << "x" << h << ", " << threads << " threads";
        }
    }
    ::unsetenv("GDIFILTER_THREADS");
}

TEST_P(CmsModes, ScreenPhaseFollowsTheOrigin)
{
    // From origin (13, 71), 136 columns and 40 rows cross the edge of an 88 or 96 screen in both
    // directions. An origin of 13 also starts the screen at a column that is not on a byte
    // boundary.
    const Page page = MakePage(136, 40, 0, 4);
    const CmsRun r = Halftone(page, GetParam().settings, 13, 71);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, Reference(page, GetParam().settings, 13, 71));
}

// Rests on the ends of the tables: the curves and tones keep 0 at 0 and 255 at 255, while
// thresholds run from 1 to 255. Toner 0 therefore reaches none of them and toner 255 reaches them
// all.
TEST_P(CmsModes, WhiteGivesNoBitsBlackGivesAllBits)
{
    Page page = MakePage(4736, 4, 0, 1);
    std::fill(page.gray.begin(), page.gray.end(), 255);
    CmsRun white = Halftone(page, GetParam().settings);
    ASSERT_EQ(white.rc, 0);
    EXPECT_EQ(white.out, Bytes(white.out.size(), 0x00));
    std::fill(page.gray.begin(), page.gray.end(), 0);
    CmsRun black = Halftone(page, GetParam().settings);
    ASSERT_EQ(black.rc, 0);
    EXPECT_EQ(black.out, Bytes(black.out.size(), 0xFF));
    EXPECT_EQ(black.dst.OutputDataLineByte, (GetParam().settings.BitMode == 1 ? 2 : 1) * 4736 / 8);
}

TEST_P(CmsModes, DarkerGrayNeverGivesLessToner)
{
    const HalftoneScreen* screen = SelectHalftoneScreen(GetParam().settings.DpiMode == 1,
                                                        GetParam().settings.BitMode == 1 ? 2 : 1);
    // The page is exactly one screen cell, so each position is used once and the toner count
    // reflects the whole screen. Both screen widths, 88 and 96, meet the module's multiple-of-8
    // rule.
    Page page{screen->width, screen->height, screen->width,
              Bytes(std::size_t(screen->width) * screen->height)};
    // Starts below zero so that the white page, with no toner bits, passes the first comparison.
    long previous = -1;
    for (int g = 255; g >= 0; --g) {
        std::fill(page.gray.begin(), page.gray.end(), static_cast<std::uint8_t>(g));
        const CmsRun r = Halftone(page, GetParam().settings);
        long toner = 0;
        for (std::uint8_t b : r.out)
            toner += __builtin_popcount(b); // 2 bits: level 3 counts two bits
        EXPECT_GE(toner, previous) << "gray " << g;
        previous = toner;
    }
}

// The name becomes part of the test name, so names in kModes must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Settings, CmsModes, ::testing::ValuesIn(kModes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CmsErrors, CodesInTheirOrderAndNothingWrittenBeforeTheChecksPass)
{
    const Page page = MakePage(64, 8, 0, 2);
    // Each case breaks one rule and leaves the rest valid, so the code returned can only belong to
    // that rule. 40820 is one past the highest origin, and eight rows of 65 bytes run past the 512
    // bytes of the page.
    struct Bad
    {
        const char* name;
        std::uint16_t x, width, height;
        std::int32_t lineBytes;
        int rc;
    } cases[] = {
        {"OriginTooFar", 40820, 64, 8, 64, kCmsBadOrigin},
        {"WidthNotMultipleOf8", 0, 60, 8, 64, kCmsBadWidth},
        {"WidthZero", 0, 0, 8, 64, kCmsBadWidth},
        {"HeightZero", 0, 64, 0, 64, kCmsBadHeight},
        {"LineBytesZero", 0, 64, 8, 0, kCmsBadLineBytes},
        {"LineBytesShorterThanRow", 0, 64, 8, 32, kCmsBadLineBytes},
        {"SourceShorterThanRows", 0, 64, 8, 65, kCmsNullInput},
    };
    for (const Bad& c : cases) {
        CMS_srcData src;
        src.ColorSrcData = page.gray.data();
        src.cbSize = static_cast<std::int32_t>(page.gray.size());
        src.InputDataX = c.x;
        src.InputDataWidth = c.width;
        src.InputDataHeight = c.height;
        src.InputDataLineByte = c.lineBytes;
        CMS_Settings settings = Settings(0, 0);
        // Far more than the 64 bytes a valid page would need, so a short destination cannot be the
        // cause of a refusal.
        Bytes out(4096, 0xA5);
        CMS_dstData dst;
        dst.ColorDstData = out.data();
        dst.cbSize = static_cast<std::int32_t>(out.size());
        EXPECT_EQ(GDIPrintCMSmain(&src, &settings, &dst), c.rc) << c.name;
        EXPECT_EQ(out, Bytes(4096, 0xA5)) << c.name;
        // The version is stamped into the source record even when the call is refused.
        EXPECT_EQ(src.iStructVersion, 4097) << c.name;
    }
}

TEST(CmsErrors, MissingRecordsAndBuffers)
{
    const Page page = MakePage(64, 8, 0, 2);
    CMS_srcData src;
    src.ColorSrcData = page.gray.data();
    src.cbSize = static_cast<std::int32_t>(page.gray.size());
    src.InputDataWidth = 64;
    src.InputDataHeight = 8;
    src.InputDataLineByte = 64;
    CMS_Settings settings = Settings(0, 1);
    CMS_dstData dst;
    EXPECT_EQ(GDIPrintCMSmain(nullptr, &settings, &dst), kCmsNullInput);
    EXPECT_EQ(GDIPrintCMSmain(&src, nullptr, &dst), kCmsNullInput);
    EXPECT_EQ(GDIPrintCMSmain(&src, &settings, nullptr), kCmsNullInput);
    EXPECT_EQ(GDIPrintCMSmain(&src, &settings, &dst), kCmsNullInput); // no destination data
    // The size needed is reported even though the data pointer is null: 16 bytes a row for 8 rows,
    // 128 in all. A caller can use this to ask for the size first.
    EXPECT_EQ(dst.cbSize, 64 * 2 / 8 * 8);
    CMS_srcData noData = src;
    noData.ColorSrcData = nullptr;
    EXPECT_EQ(GDIPrintCMSmain(&noData, &settings, &dst), kCmsNullInput);
}

TEST(CmsErrors, ShortDestinationReportsTheSizeNeeded)
{
    // A4 at 600 dpi, 2 bits: 1184 bytes a line. The source only has to exist
    // for the checks; one byte too few of destination must be refused.
    const Page page = MakePage(4736, 1, 0, 3);
    CMS_srcData src;
    src.ColorSrcData = page.gray.data();
    src.InputDataWidth = 4736;
    src.InputDataHeight = 6784;
    src.InputDataLineByte = 4736;
    src.cbSize = 4736 * 6784; // as the driver fills it; never read on this path
    CMS_Settings settings = Settings(0, 1);
    // Both buffers are much smaller than their records claim, so this test stays within memory
    // only while the size check comes before the first read or write.
    Bytes out(16);
    CMS_dstData dst;
    dst.ColorDstData = out.data();
    // One less than the 8032256 bytes needed, the closest value that must still fail.
    dst.cbSize = 1184 * 6784 - 1;
    EXPECT_EQ(GDIPrintCMSmain(&src, &settings, &dst), kCmsNoMemory);
    EXPECT_EQ(dst.cbSize, 1184 * 6784);
}

TEST(CmsOutput, EightBitGivesTonerAmountsAndTailIsCleared)
{
    // No padding and one output byte per pixel, so the same index i serves both source and
    // destination. The default settings use curve 3, which is why the expected value needs only
    // the tone table.
    Page page = MakePage(16, 2, 0, 5);
    const CmsRun r = Halftone(page, Settings(0, 3), 0, 0, 7);
    ASSERT_EQ(r.rc, 0);
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(r.out[i], ToneTable(false)[255 - page.gray[i]]);
    // The seven bytes past the image were filled with 0xA5, so finding zeros shows that the module
    // clears the destination up to cbSize, not just the rows.
    EXPECT_EQ(Bytes(r.out.end() - 7, r.out.end()), Bytes(7, 0));
    EXPECT_EQ(r.dst.OutputBitMode, 3);
}

// ----------------------------------------------------------------- tables

TEST(CmsTables, DensityCurvesPassTheirTellingEntries)
{
    // Keyed by darkness, with one value for each of curves 1 to 5. The middle value equals the key
    // because curve 3 is the identity; at 128 the others run from 78 on curve 1 to 144 on curve 5.
    const std::map<int, std::array<int, 5>> telling = {
        {1, {0, 0, 1, 17, 33}},           {4, {1, 2, 4, 20, 35}},
        {16, {6, 7, 16, 31, 46}},         {64, {31, 37, 64, 76, 88}},
        {128, {78, 92, 128, 136, 144}},   {192, {146, 159, 192, 196, 200}},
        {224, {195, 202, 224, 226, 228}},
    };
    for (int c = 1; c <= 5; ++c) {
        const std::uint8_t* curve = DensityCurve(c);
        EXPECT_EQ(curve[0], 0);
        EXPECT_EQ(curve[255], 255);
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(curve[i], curve[i - 1]) << "curve " << c << " at " << i;
        for (const auto& [index, values] : telling)
            EXPECT_EQ(curve[index], values[static_cast<std::size_t>(c - 1)])
                << "curve " << c << " at " << index;
    }
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(DensityCurve(3)[i], i);
}

TEST(CmsTables, CurveChoice)
{
    // Toner saving wins over the level, so level 5 gives curve 1 here and curve 5 in the next
    // check. Levels 7 and 0 lie outside 1 to 5 and fall back to curve 3.
    EXPECT_EQ(CurveNumberFor(Settings(0, 0, 1, 5)), 1);
    EXPECT_EQ(CurveNumberFor(Settings(0, 0, 0, 5)), 5);
    EXPECT_EQ(CurveNumberFor(Settings(0, 0, 0, 2)), 2);
    EXPECT_EQ(CurveNumberFor(Settings(0, 0, 0, 7)), 3);
    EXPECT_EQ(CurveNumberFor(Settings(0, 0, 3, 0)), 3);
}

TEST(CmsTables, ToneTablesPassTheirEntries)
{
    const int head600[8] = {0, 16, 20, 24, 27, 29, 31, 32};
    // Entries 16, 32 and so on up to 240: element 7 is entry 128, which is 84 at 600 dpi and 74 at
    // 1200.
    const int every600[15] = {41, 50, 56, 62, 67, 73, 78, 84, 90, 97, 106, 117, 130, 150, 183};
    const int head1200[8] = {0, 17, 21, 23, 25, 26, 28, 29};
    const int every1200[15] = {36, 44, 50, 55, 60, 64, 69, 74, 79, 86, 94, 102, 114, 131, 165};
    for (bool hi : {false, true}) {
        const std::uint8_t* t = ToneTable(hi);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(t[i], (hi ? head1200 : head600)[i]);
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(t[16 * (i + 1)], (hi ? every1200 : every600)[i]);
        EXPECT_EQ(t[255], 255);
        // Together with the rising density curves, this is what keeps a darker pixel from getting
        // less toner.
        for (int i = 1; i < 256; ++i)
            EXPECT_GE(t[i], t[i - 1]);
    }
}

TEST(CmsTables, ScreensHaveTheirShapeCountsAndLeadingThresholds)
{
    struct S
    {
        bool hi;
        int bits;
        // minCount and maxCount bound how often a threshold value occurs. 88 x 88 positions over
        // 255 values come to about 30.4 each, so 30 or 31; 96 x 96 come to about 36.1, so 36 or
        // 37. Such an even spread makes each toner step add nearly the same number of dots. The
        // bounds are not applied to the 2-bit screen.
        unsigned size, per, minCount, maxCount;
        // Thresholds from the start of row 0: eight positions at 1 bit, but four positions of
        // three thresholds at 2 bits.
        std::vector<int> first;
    } screens[] = {
        {false, 1, 88, 1, 30, 31, {249, 185, 94, 39, 226, 152, 78, 21}},
        {true, 1, 96, 1, 36, 37, {252, 244, 173, 85, 13, 5, 45, 213}},
        {false, 2, 96, 3, 0, 9216, {254, 254, 248, 167, 160, 153, 135, 128, 121, 39, 32, 25}},
    };
    for (const S& s : screens) {
        const HalftoneScreen* h = SelectHalftoneScreen(s.hi, s.bits);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->width, s.size);
        EXPECT_EQ(h->height, s.size);
        EXPECT_EQ(h->per, s.per);
        ASSERT_EQ(h->thresholds.size(), std::size_t(s.size) * s.size * s.per);
        EXPECT_EQ(std::vector<int>(h->thresholds.begin(), h->thresholds.begin() + s.first.size()),
                  s.first);
        std::array<unsigned, 256> count{};
        for (std::uint8_t t : h->thresholds)
            ++count[t];
        // A threshold of 0 would be reached by toner 0 and put dots on white paper.
        EXPECT_EQ(count[0], 0u);
        if (s.per == 1) {
            for (int v = 1; v < 256; ++v) {
                EXPECT_GE(count[static_cast<std::size_t>(v)], s.minCount) << v;
                EXPECT_LE(count[static_cast<std::size_t>(v)], s.maxCount) << v;
            }
        }
    }
    // Compares pointers: both resolutions share one 2-bit screen object.
    EXPECT_EQ(SelectHalftoneScreen(true, 2), SelectHalftoneScreen(false, 2));
    EXPECT_EQ(SelectHalftoneScreen(false, 4), nullptr);
    EXPECT_EQ(GetCmsVersion(), 0x01000106u);
}

// ------------------------------------------------------------ debug images

class CmsDebugImages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X characters, so this has to be a writable
        // array.
        char tmpl[] = "/tmp/cmsdebugXXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        // One image goes below the path root and the other into the current folder, so both are
        // moved into the private directory.
        vx::paths::SetRoot(m_dir);
        ASSERT_EQ(::chdir(m_dir.c_str()), 0);
        ::unsetenv("GDIFILTER_DEBUG_IMAGES");
    }
    // Leaves the directory before deleting it, so later tests do not run in a folder that is gone.
    // The error code overload keeps a failed removal from throwing.
    void TearDown() override
    {
        SetCmsDebugImages(-1);
        vx::paths::SetRoot("");
        ::chdir("/");
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    bool Exists(const std::string& p) const
    {
        struct stat st
        {};
        // lstat looks at the path itself, so a link counts as present even if its target does not
        // exist.
        return ::lstat(p.c_str(), &st) == 0;
    }
    std::string m_dir;
};

TEST_F(CmsDebugImages, OffByDefault)
{
    SetCmsDebugImages(-1);
    const Page page = MakePage(16, 4, 0, 1);
    ASSERT_EQ(Halftone(page, Settings(0, 0)).rc, 0);
    EXPECT_FALSE(Exists(m_dir + "/tmp/pSrc_16_4_0_bandimage.raw"));
    EXPECT_FALSE(Exists(m_dir + "/ht_single_8bit_16_4_0.raw"));
}

// No mode is set here, so the environment variable alone has to switch the images on.
TEST_F(CmsDebugImages, WrittenPrivatelyWhenAskedFor)
{
    ::setenv("GDIFILTER_DEBUG_IMAGES", "1", 1);
    const Page page = MakePage(16, 4, 0, 1);
    ASSERT_EQ(Halftone(page, Settings(0, 0)).rc, 0);
    for (const std::string& p :
         {m_dir + "/tmp/pSrc_16_4_0_bandimage.raw", m_dir + "/ht_single_8bit_16_4_0.raw"}) {
        struct stat st
        {};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << p;
        // 16 x 4 pixels at one byte each, for the halftone image too, although the page output is
        // 1 bit deep.
        EXPECT_EQ(st.st_size, 64) << p;
    }
    std::ifstream ht(m_dir + "/ht_single_8bit_16_4_0.raw", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string levels((std::istreambuf_iterator<char>(ht)),
                             std::istreambuf_iterator<char>());
    // At 1 bit a pixel is stored as 0 or 255. The cast is needed where char is signed, since 255
    // would read as -1.
    for (char c : levels)
        EXPECT_TRUE(c == 0 || static_cast<unsigned char>(c) == 255);
}

TEST_F(CmsDebugImages, ALinkAtThePathIsNotFollowed)
{
    SetCmsDebugImages(1);
    const std::string victim = m_dir + "/victim";
    {
        std::ofstream(victim) << "keep";
    }
    // The link sits at the exact name the module will use for this page size, so MakePage below
    // must keep 16 x 4.
    ASSERT_EQ(::symlink(victim.c_str(), (m_dir + "/ht_single_8bit_16_4_0.raw").c_str()), 0);
    const Page page = MakePage(16, 4, 0, 1);
    // A debug image that cannot be written must not fail the page itself.
    ASSERT_EQ(Halftone(page, Settings(0, 0)).rc, 0);
    std::ifstream in(victim);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
}

} // namespace
} // namespace gdi
