/*
 * Checks the base renderer on its own, with no render device or page: its constructor log and
 * defaults, the font table's life cycle, and the static helpers that classify a bitmap's content
 * and pack masks. The bitmaps are built in memory by one helper that repeats a single pixel, and
 * some tests then change single bytes to get a mixed picture. Uniform content cases run from a
 * parameter table, the others as plain tests.
 */
#include "print/gdifilter/render/varnix_renderer.h"

#include <gtest/gtest.h>

namespace gdirender {
namespace {

// Rows have no padding, and the bytes per pixel come from the length of pixel, not from format, so
// the caller must pass as many bytes as the format uses.
RenderBitmap Make(RenderBitmap::Format format, int w, int h, std::vector<std::uint8_t> pixel)
{
    RenderBitmap b;
    b.format = format;
    b.width = w;
    b.height = h;
    b.stride = w * int(pixel.size());
    for (int i = 0; i < w * h; ++i)
        b.pixels.insert(b.pixels.end(), pixel.begin(), pixel.end());
    return b;
}

TEST(VarnixRenderer, ConstructorLogsAndSetsDefaults)
{
    std::vector<std::string> log;
    Varnix_Renderer r(2, 5200, 6700, "", 1, 600, 600,
                      [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Varnix_Renderer constructor()....");
    EXPECT_EQ(log[1],
              "Platform=2, renderWidth=5200,renderHeight=6700, colorSpace=1, resolution=600");
    EXPECT_EQ(r.renderParam(), -1);
    EXPECT_EQ(r.GetMatrix(), RMatrix{});
    EXPECT_TRUE(r.fontDownload());
    EXPECT_FALSE(r.IsGdiOutput());
    EXPECT_FALSE(r.IsMarkOutput());
    EXPECT_FALSE(r.ReservedQuery());
    // The base default returns false without touching the device, so a null one will do here.
    EXPECT_FALSE(r.CaptureRegion(nullptr, {}, 600, RMatrix{}));
    ASSERT_NE(r.GetFontDownloadTable(), nullptr);
    EXPECT_TRUE(r.GetFontDownloadTable()->empty());
}

TEST(VarnixRenderer, FontEntriesAreNumberedInOrderAndTheResetEmptiesThem)
{
    Varnix_Renderer r(2, 10, 10, "", 1, 600, 600);
    auto a = r.FindOrAddFont("Helvetica");
    auto b = r.FindOrAddFont("Times-Roman");
    EXPECT_EQ(a->fontNumber, 1);
    EXPECT_EQ(b->fontNumber, 2);
    EXPECT_EQ(r.FindOrAddFont("Helvetica"), a);
    a->glyphMap1[65] = 1;
    a->glyphMap3[65] = std::make_shared<int>(7);
    std::weak_ptr<FontDownloadEntry> gone = b;
    // The test's own reference has to go before the reset; otherwise b would keep the entry alive
    // and the weak pointer could not expire.
    b.reset();
    Varnix_Renderer::ResetFontDownloadTable(r.GetFontDownloadTable());
    EXPECT_TRUE(r.GetFontDownloadTable()->empty());
    EXPECT_TRUE(gone.expired()) << "an entry held only by the table goes with it";
    EXPECT_TRUE(a->glyphMap1.empty()) << "a held entry survives with empty maps";
    EXPECT_TRUE(a->glyphMap3.empty());
    Varnix_Renderer::ResetFontDownloadTable(r.GetFontDownloadTable()); // empty: nothing happens
}

struct ContentCase
{
    const char* name;
    RenderBitmap::Format format;
    std::vector<std::uint8_t> pixel; // B, G, R(, A)
    std::uint32_t flags;
    std::uint32_t colour;
};
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }
class AnalyseContent : public ::testing::TestWithParam<ContentCase>
{};

TEST_P(AnalyseContent, FlagsAndColourOfUniformBitmaps)
{
    const ContentCase& c = GetParam();
    const RenderBitmap b = Make(c.format, 3, 2, c.pixel);
    const std::uint64_t v = Varnix_Renderer::AnalyseContent(nullptr, &b);
    EXPECT_EQ(std::uint32_t(v >> 32), c.flags);
    EXPECT_EQ(std::uint32_t(v), c.colour);
}

// Flags add up by bit: transparent black is 1 + 2 + 4 + 8 = 15, half-alpha black 1 + 4 = 5. The
// case names become part of the test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, AnalyseContent,
    ::testing::Values(
        ContentCase{"EightBitGivesNothing", RenderBitmap::Format::Gray8, {0}, 0, 0},
        ContentCase{"WhiteIsAllGrayButNoColour",
                    RenderBitmap::Format::Rgb24,
                    {255, 255, 255},
                    1,
                    0xFFFFFFFF},
        ContentCase{"TransparentBlackIsFifteen", RenderBitmap::Format::Argb32, {0, 0, 0, 0}, 15, 0},
        ContentCase{"OpaqueRed", RenderBitmap::Format::Argb32, {0, 0, 255, 255}, 2, 0xFFFF0000},
        ContentCase{"HalfAlphaIsNotSingle", RenderBitmap::Format::Argb32, {0, 0, 0, 128}, 5, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AnalyseContentMixed, TwoColoursClearTheSingleColourFlag)
{
    RenderBitmap b = Make(RenderBitmap::Format::Rgb24, 2, 1, {0, 0, 255});
    b.pixels[3] = 255; // second pixel: blue + red
    const std::uint64_t v = Varnix_Renderer::AnalyseContent(nullptr, &b);
    EXPECT_EQ(std::uint32_t(v >> 32), 0u);
}

TEST(PackMask, BitsAreSetLeftmostHighestForQualifyingBytes)
{
    RenderBitmap src = Make(RenderBitmap::Format::Gray8, 10, 1, {255});
    src.pixels[0] = 0;
    src.pixels[9] = 17;
    // Starts with mixed bits so that stale ones would show: ten pixels fill one byte and two bits,
    // and the six bits left over must come out as 0.
    std::uint8_t out[2] = {0xAA, 0xAA};
    Varnix_Renderer::PackMaskNotWhite(out, 2, 10, 1, src, 0, 0);
    EXPECT_EQ(out[0], 0x80);
    // Pixel 8 is white and gives 0, pixel 9 is 17 and gives 1: 01000000.
    EXPECT_EQ(out[1], 0x40);
    Varnix_Renderer::PackMaskNonZero(out, 2, 10, 1, src, 0, 0);
    EXPECT_EQ(out[0], 0x7F);
    EXPECT_EQ(out[1], 0xC0);
}

} // namespace
} // namespace gdirender
