#include "print/gdifilter/render/wideclip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace gdirender {
namespace {

constexpr int kWidth = 700, kHeight = 1400;
// The one pass's bitmap: rows [kTop, kBottom) of the area; the page
// rectangle's clip [kClip*]: its rows cut those of the bitmap.
constexpr int kTop = 37, kBottom = 1390;
constexpr int kClipLeft = 13, kClipTop = 20, kClipRight = 681, kClipBottom = 1371;

// The page rectangle, as the render device clips to it.
void ClipToPage(fz_context* ctx, fz_device* dev)
{
    fz_path* path = fz_new_path(ctx);
    fz_try(ctx) {
        fz_rectto(ctx, path, kClipLeft, kClipTop, kClipRight, kClipBottom);
        fz_clip_path(ctx, dev, path, 0, fz_identity, fz_infinite_rect);
    }
    fz_always(ctx) {
        fz_drop_path(ctx, path);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// Many small curves, filled (both rules) and stroked (joins, caps, dashes,
// hairlines), long ones through many bands, thin and upright rectangles,
// and text: small glyphs from the cache and large ones that the draw device
// fills as outlines.
void DrawPage(fz_context* ctx, fz_device* dev, fz_font* font)
{
    std::mt19937 random(50);
    auto at = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    fz_path* path = nullptr;
    fz_stroke_state* pen = nullptr;
    fz_text* text = nullptr;
    fz_var(path);
    fz_var(pen);
    fz_var(text);
    fz_try(ctx) {
        pen = fz_new_stroke_state_with_dash_len(ctx, 2);
        for (int i = 0; i < 1500; ++i) {
            path = fz_new_path(ctx);
            const float x = at(-20, kWidth + 20), y = at(-20, kHeight + 20);
            const float r = i % 50 == 0 ? at(100, 900) : at(0.3f, 30);
            fz_moveto(ctx, path, x, y);
            fz_curveto(ctx, path, x + at(-r, r), y + at(-r, r), x + at(-r, r), y + at(-r, r),
                       x + at(-r, r), y + at(-r, r));
            fz_curveto(ctx, path, x + at(-r, r), y + at(-r, r), x + at(-r, r), y + at(-r, r), x,
                       y + at(-r, r));
            if (i % 7 == 0)
                fz_rectto(ctx, path, x, y, x + at(0.2f, r), y + at(0.2f, 3 * r));
            fz_closepath(ctx, path);
            const float gray = at(0, 0.9f);
            if (i % 3 == 0) {
                pen->linewidth = i % 9 == 0 ? 0 : at(0.1f, 6);
                pen->linejoin = fz_linejoin(i % 4);
                pen->start_cap = pen->end_cap = fz_linecap(i % 3);
                pen->dash_len = i % 11 == 0 ? 2 : 0;
                pen->dash_list[0] = at(0.5f, 8);
                pen->dash_list[1] = at(0.5f, 8);
                fz_stroke_path(ctx, dev, path, pen, fz_identity, fz_device_gray(ctx), &gray, 1,
                               fz_default_color_params);
            } else {
                fz_fill_path(ctx, dev, path, i % 2, fz_identity, fz_device_gray(ctx), &gray,
                             i % 5 == 0 ? 0.5f : 1, fz_default_color_params);
            }
            fz_drop_path(ctx, path);
            path = nullptr;
        }
        for (const float size : {9.0f, 23.0f, 90.0f, 260.0f}) {
            text = fz_new_text(ctx);
            float x = at(0, 100), y = at(100, kHeight - 50);
            for (const char* p = "Banding&gel@"; *p; ++p) {
                const int gid = fz_encode_character(ctx, font, static_cast<unsigned char>(*p));
                fz_show_glyph(ctx, text, font, fz_make_matrix(size, 0, 0.2f * size, -size, x, y),
                              gid, *p, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
                x += fz_advance_glyph(ctx, font, gid, 0) * size;
            }
            const float black = 0;
            fz_fill_text(ctx, dev, text, fz_identity, fz_device_gray(ctx), &black, 1,
                         fz_default_color_params);
            pen->linewidth = 1.3f;
            pen->dash_len = 0;
            fz_stroke_text(ctx, dev, text, pen, fz_identity, fz_device_gray(ctx), &black, 1,
                           fz_default_color_params);
            fz_drop_text(ctx, text);
            text = nullptr;
        }
    }
    fz_always(ctx) {
        fz_drop_path(ctx, path);
        fz_drop_text(ctx, text);
        fz_drop_stroke_state(ctx, pen);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

class OnePassBands : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctx = fz_new_context(nullptr, &locks.locks, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        fz_set_graphics_aa_level(ctx, 0);
        fz_set_text_aa_level(ctx, 0);
        font = fz_new_base14_font(ctx, "Helvetica");
        page.assign(std::size_t(kWidth) * kHeight, 0x5a); // rows no pass writes
    }
    void TearDown() override
    {
        fz_drop_font(ctx, font);
        fz_drop_context(ctx);
    }

    // Rows [y0, y1) of page drawn on c, white first; with onePass, as bands
    // of the one pass. Misses counted into *misses.
    void DrawRows(fz_context* c, int y0, int y1, bool onePass, int* misses)
    {
        unsigned char* rows = page.data() + std::size_t(y0) * kWidth;
        std::memset(rows, 255, std::size_t(y1 - y0) * kWidth);
        fz_pixmap* pix = fz_new_pixmap_with_data(c, fz_device_gray(c), kWidth, y1 - y0, nullptr, 0,
                                                 kWidth, rows);
        pix->y = y0;
        fz_device* dev = fz_new_draw_device(c, fz_identity, pix);
        ClipToPage(c, dev);
        if (onePass) {
            // Opened after the page rectangle's clip, as the page render does.
            OnePassRows band(dev, y0, y1, kClipTop > kTop ? kClipTop : kTop,
                             kClipBottom < kBottom ? kClipBottom : kBottom);
            DrawPage(c, dev, font);
            *misses += band.Misses();
        } else {
            DrawPage(c, dev, font);
        }
        fz_pop_clip(c, dev);
        fz_close_device(c, dev);
        fz_drop_device(c, dev);
        fz_drop_pixmap(c, pix);
    }

    // The page drawn in bands with these edges, each on a thread of its
    // own with a clone of the context.
    std::vector<unsigned char> InBands(const std::vector<int>& edges, bool onePass, int* misses)
    {
        std::vector<std::thread> threads;
        std::vector<int> missed(edges.size(), 0);
        for (std::size_t b = 0; b + 1 < edges.size(); ++b)
            threads.emplace_back([&, b] {
                fz_context* c = fz_clone_context(ctx);
                DrawRows(c, edges[b], edges[b + 1], onePass, &missed[b]);
                fz_drop_context(c);
            });
        for (std::thread& t : threads)
            t.join();
        for (int m : missed)
            *misses += m;
        return page;
    }

    LibraryLocks locks;
    fz_context* ctx = nullptr;
    fz_font* font = nullptr;
    std::vector<unsigned char> page;
};

TEST_F(OnePassBands, BandsOnSeveralThreadsDrawTheOnePassBytes)
{
    int misses = 0;
    DrawRows(ctx, kTop, kBottom, false, &misses);
    const std::vector<unsigned char> onePass = page;
    std::size_t ink = 0;
    for (unsigned char v : onePass)
        ink += v < 200;
    ASSERT_GT(ink, 100000u);

    // Bands of every height down to one row, edges inside and outside the
    // page rectangle's rows.
    const std::vector<int> edges{kTop, 64, 65, 200, 211, 512, 700, 1024, 1100, 1375, kBottom};
    const std::vector<unsigned char> banded = InBands(edges, true, &misses);
    EXPECT_EQ(misses, 0);
    EXPECT_TRUE(banded == onePass);

    // Without the one pass's clip, the same bands draw other pixels where
    // edges cross a band's edge: the case tells the two apart.
    const std::vector<unsigned char> plain = InBands(edges, false, &misses);
    EXPECT_FALSE(plain == onePass);
}

// Under a clip of its own (not the page rectangle), a band's drawing is not
// widened but counted as missed: the page must be drawn again in one pass.
TEST_F(OnePassBands, CallsUnderAnotherClipAreCountedAsMissed)
{
    unsigned char* rows = page.data() + std::size_t(100) * kWidth;
    fz_pixmap* pix =
        fz_new_pixmap_with_data(ctx, fz_device_gray(ctx), kWidth, 200, nullptr, 0, kWidth, rows);
    pix->y = 100;
    fz_device* dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_path* path = fz_new_path(ctx);
    fz_rectto(ctx, path, kClipLeft, kClipTop, kClipRight, kClipBottom);
    fz_clip_path(ctx, dev, path, 0, fz_identity, fz_infinite_rect);
    int misses = 0;
    {
        OnePassRows band(dev, 100, 300, kTop, kBottom);
        const float gray = 0.5f;
        fz_fill_path(ctx, dev, path, 0, fz_identity, fz_device_gray(ctx), &gray, 1,
                     fz_default_color_params);
        EXPECT_EQ(band.Misses(), 0);
        fz_drop_path(ctx, path);
        path = fz_new_path(ctx);
        fz_moveto(ctx, path, 10, 150);
        fz_lineto(ctx, path, 600, 180);
        fz_lineto(ctx, path, 20, 260);
        fz_closepath(ctx, path);
        fz_clip_path(ctx, dev, path, 0, fz_identity, fz_infinite_rect);
        fz_fill_path(ctx, dev, path, 0, fz_identity, fz_device_gray(ctx), &gray, 1,
                     fz_default_color_params);
        fz_pop_clip(ctx, dev);
        misses = band.Misses();
    }
    EXPECT_GT(misses, 0);
    fz_pop_clip(ctx, dev);
    fz_drop_path(ctx, path);
    fz_close_device(ctx, dev);
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
}

TEST(OnePassBandEdges, BandsNeverCutTheRowsOfAnImage)
{
    OnePassBanding banding;
    banding.possible = true;
    banding.whole = {{500, 530}, {1010, 1030}, {1020, 1100}, {2040, 2049}};
    const std::vector<int> edges = OnePassBandEdges(banding, 3, 2600, 512);
    ASSERT_GE(edges.size(), 3u);
    EXPECT_EQ(edges.front(), 3);
    EXPECT_EQ(edges.back(), 2600);
    for (std::size_t i = 1; i < edges.size(); ++i) {
        EXPECT_GT(edges[i], edges[i - 1]);
        for (const auto& w : banding.whole)
            EXPECT_FALSE(edges[i] > w.first && edges[i] < w.second) << edges[i];
    }
    // Without images: every 512 rows.
    EXPECT_EQ(OnePassBandEdges(OnePassBanding{true, {}}, 0, 1100, 512),
              (std::vector<int>{0, 512, 1024, 1100}));
}

} // namespace
} // namespace gdirender
