/*
 * Paints one synthetic image twice through the same matrix and clip, once with the library's draw
 * device and once with PaintMagnifiedImage, into two bitmaps that start out identical, then
 * compares them byte by byte. The library's bitmap is the reference, so no expected pixels are
 * stored. A table of cases supplies matrix, band, clip and expected answer; where refusal is
 * expected, only the return value is checked.
 */
#include "print/gdifilter/render/imagelerp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace gdirender {
namespace {

struct LerpCase
{
    // Becomes the suffix of the generated test's name, so it must be unique and hold only
    // characters GoogleTest accepts there.
    const char* name;
    int components;       // 1 gray, 3 RGB
    // a / 50 and d / 40 are the magnifications, and a negative one mirrors: 68.5 across gives
    // 1.37.
    fz_matrix ctm;        // the 50 x 40 image's unit square onto the device
    fz_irect dest;        // the bitmap's box (a band of a page)
    fz_irect clip;        // the page's clip rectangle
    bool asksInterpolate; // the image's /Interpolate
    bool painted;         // the painter takes it (else the draw device does)
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const LerpCase& c, std::ostream* os) { *os << c.name; }

class MagnifiedImage : public ::testing::TestWithParam<LerpCase>
{
protected:
    void SetUp() override { ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT); }
    void TearDown() override { fz_drop_context(ctx); }
    fz_context* ctx = nullptr;
};

// The painter gives the draw device's bytes, and takes exactly the images
// the draw device would interpolate.
TEST_P(MagnifiedImage, IsPaintedAsTheDrawDevicePaintsIt)
{
    const LerpCase& c = GetParam();
    // Borrowed from the context, so never dropped here. Image and bitmaps share this pointer
    // because the painter compares colour spaces by address.
    fz_colorspace* cs = c.components == 1 ? fz_device_gray(ctx) : fz_device_rgb(ctx);
    fz_pixmap* src = fz_new_pixmap(ctx, cs, 50, 40, nullptr, 0);
    // Neighbouring samples differ sharply, so a wrong position or fraction shows. The cast keeps
    // the low 8 bits: x = 10, y = 2 gives 268, stored as 12.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50 * c.components; ++x)
            src->samples[y * src->stride + x] = (unsigned char)((x * 37) ^ (y * 53) ^ (x * y));
    fz_image* image = fz_new_image_from_pixmap(ctx, src, nullptr);
    image->interpolate = c.asksInterpolate;
    // The image holds its own reference to the pixmap.
    fz_drop_pixmap(ctx, src);

    fz_pixmap* byLibrary = fz_new_pixmap_with_bbox(ctx, cs, c.dest, nullptr, 0);
    fz_pixmap* byPainter = fz_new_pixmap_with_bbox(ctx, cs, c.dest, nullptr, 0);
    // Pixels outside the image stay as they were, so both bitmaps need the same known background
    // to compare equal.
    fz_clear_pixmap_with_value(ctx, byLibrary, 255);
    fz_clear_pixmap_with_value(ctx, byPainter, 255);

    fz_set_graphics_aa_level(ctx, 8);
    fz_device* dev = fz_new_draw_device(ctx, fz_identity, byLibrary);
    fz_path* path = fz_new_path(ctx);
    fz_rectto(ctx, path, float(c.clip.x0), float(c.clip.y0), float(c.clip.x1), float(c.clip.y1));
    fz_clip_path(ctx, dev, path, 0, fz_identity, fz_infinite_rect);
    fz_fill_image(ctx, dev, image, c.ctm, 1, fz_default_color_params);
    fz_pop_clip(ctx, dev);
    // The device must be closed before it is dropped, and its bitmap is read only after that.
    fz_close_device(ctx, dev);
    fz_drop_device(ctx, dev);
    fz_drop_path(ctx, path);

    LerpTarget target;
    target.dest = byPainter;
    // The same clip the device got as a path, cut to the band: {11, 0, 100, 95} within rows 50 to
    // 120 becomes {11, 50, 100, 95}.
    target.scissor = fz_intersect_irect(c.clip, c.dest);
    EXPECT_EQ(PaintMagnifiedImage(ctx, target, image, c.ctm), c.painted);
    if (c.painted) {
        const std::size_t bytes = std::size_t(byLibrary->stride) * std::size_t(byLibrary->h);
        std::size_t differ = 0, inked = 0;
        for (std::size_t i = 0; i < bytes; ++i) {
            differ += byLibrary->samples[i] != byPainter->samples[i];
            inked += byLibrary->samples[i] != 255;
        }
        EXPECT_EQ(differ, 0u) << "of " << bytes << " bytes";
        // Two blank bitmaps would also match; a gray 300 x 200 page must have more than 1200 bytes
        // that are not white.
        EXPECT_GT(inked, bytes / 50) << "the image hardly reached the bitmap";
    }
    fz_drop_pixmap(ctx, byLibrary);
    fz_drop_pixmap(ctx, byPainter);
    fz_drop_image(ctx, image);
}

const fz_irect kPage{0, 0, 300, 200};

// Exactly twice (100 over 50) is still taken, as the limit is a strict comparison; 150 exceeds it
// and needs the image's request. Magnifying one axis suffices, so 100 x 35 is taken too.
INSTANTIATE_TEST_SUITE_P(
    Cases, MagnifiedImage,
    ::testing::Values(
        LerpCase{"GrayTwice", 1, {100, 0, 0, 80, 10, 12}, kPage, kPage, false, true},
        LerpCase{"GrayByAnOddFactorAtFractions",
                 1,
                 {68.5f, 0, 0, 54.8f, 3.3f, 7.7f},
                 kPage,
                 kPage,
                 false,
                 true},
        LerpCase{"RgbUpsideDown", 3, {95, 0, 0, -76, 20, 150}, kPage, kPage, false, true},
        LerpCase{"GrayMirrored", 1, {-90, 0, 0, 70, 200, 20}, kPage, kPage, false, true},
        LerpCase{"RgbBeyondTheBitmapAndTheClip",
                 3,
                 {95, 0, 0, 75, -40, 150},
                 kPage,
                 {5, 7, 260, 180},
                 false,
                 true},
        LerpCase{"GrayInABandOfThePage",
                 1,
                 {97, 0, 0, 79, 30, 20},
                 {0, 37, 300, 81},
                 kPage,
                 false,
                 true},
        LerpCase{"RgbInABandWithAClip",
                 3,
                 {90, 0, 0, 78, 0, 0},
                 {0, 50, 300, 120},
                 {11, 0, 100, 95},
                 false,
                 true},
        LerpCase{"WiderTallerOnlyOneWay", 1, {100, 0, 0, 35, 5, 5}, kPage, kPage, false, true},
        LerpCase{"ThreeTimesAskingForInterpolation",
                 1,
                 {150, 0, 0, 120, 1, 1},
                 kPage,
                 kPage,
                 true,
                 true},
        LerpCase{"ThreeTimesWithoutAsking", 1, {150, 0, 0, 120, 1, 1}, kPage, kPage, false, false},
        LerpCase{"Shrunk", 1, {40, 0, 0, 30, 1, 1}, kPage, kPage, false, false},
        LerpCase{"TurnedAQuarter", 1, {0, 80, -100, 0, 150, 10}, kPage, kPage, false, false}),
    [](const ::testing::TestParamInfo<LerpCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gdirender
