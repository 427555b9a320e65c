/*
 * Draws one fixed page of outlined text through MuPDF with and without a StrokedGlyphCache
 * attached, and requires the same pixels both ways. The fixture owns a context and a font, and its
 * Draw helper turns the page into bytes that the tests compare, while the cache's counters show
 * whether masks were rendered or reused. The tests cover repeated drawing under a large and a
 * small budget, four threads on clones of one context, and an unrelated context.
 */
#include "print/gdifilter/render/strokedglyphs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace gdirender {
namespace {

constexpr int kWidth = 2800; // 600 dpi: a row of ten 36 or 44 pt glyphs
// The last baseline lies at 40 + 5 × 46 = 270 pt, which is pixel row 2250 at 600 dpi.
constexpr int kHeight = 2400;

// A page of large outlined glyphs at 600 dpi: the same glyphs at several
// sub-pixel offsets, two pens, two sizes (one with skew), fill-and-stroke
// mode as the outlined text of a form draws it.
class StrokedGlyphs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Real lock callbacks are needed because one test clones this context for other threads.
        ctx = fz_new_context(nullptr, &locks.locks, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        font = fz_new_base14_font(ctx, "Times-Roman");
    }
    void TearDown() override
    {
        fz_drop_font(ctx, font);
        fz_drop_context(ctx);
    }

    static fz_text* MakeText(fz_context* c, fz_font* font, fz_matrix trm, float x0, float y)
    {
        fz_text* text = fz_new_text(c);
        const char* word = "ERGO&ERGO@";
        float x = x0;
        for (const char* p = word; *p; ++p) {
            const int gid = fz_encode_character(c, font, static_cast<unsigned char>(*p));
            trm.e = x;
            trm.f = y;
            fz_show_glyph(c, text, font, trm, gid, *p, 0, 0, FZ_BIDI_LTR, FZ_LANG_UNSET);
            // The advance is for a unit em, so trm.a scales it to points. The extra 0.37 pt is
            // about 3.08 pixels, which shifts the sub-pixel position from glyph to glyph.
            x += fz_advance_glyph(c, font, gid, 0) * trm.a + 0.37f;
        }
        return text;
    }

    // The page drawn on c (gray, 8 bits) as bytes.
    static std::vector<unsigned char> Draw(fz_context* c, fz_font* font)
    {
        std::vector<unsigned char> bytes;
        fz_pixmap* pix = fz_new_pixmap(c, fz_device_gray(c), kWidth, kHeight, nullptr, 0);
        fz_clear_pixmap_with_value(c, pix, 255);
        const fz_matrix ctm = fz_scale(600.0f / 72, 600.0f / 72);
        fz_device* dev = fz_new_draw_device(c, fz_identity, pix);
        fz_stroke_state* pen = fz_new_stroke_state(c);
        const float black = 0, gray = 0.6f;
        for (int row = 0; row < 6; ++row) {
            const bool big = row % 3 == 2;
            // The y scale is negative because glyph outlines point up while page rows run down.
            fz_matrix trm = fz_scale(big ? 44 : 36, -(big ? 44 : 36));
            if (row == 5)
                trm.c = 8; // slanted
            // Each row differs from an earlier one in one thing only:
            // 1 from 0 in the pen's width, 3 from 1 and 4 from 0 in its
            // join, 5 from 2 in the skew.
            pen->linewidth = row == 1 || row == 3 ? 1.2f : 0.5f;
            pen->linejoin = row == 3 || row == 4 ? FZ_LINEJOIN_ROUND : FZ_LINEJOIN_MITER;
            fz_text* text = MakeText(c, font, trm, 4 + row * 0.13f, 40 + row * 46.0f);
            fz_fill_text(c, dev, text, ctm, fz_device_gray(c), &gray, 1, fz_default_color_params);
            fz_stroke_text(c, dev, text, pen, ctm, fz_device_gray(c), &black, 1,
                           fz_default_color_params);
            fz_drop_text(c, text);
        }
        fz_close_device(c, dev);
        fz_drop_device(c, dev);
        fz_drop_stroke_state(c, pen);
        const unsigned char* s = fz_pixmap_samples(c, pix);
        // The samples are copied out because they go away with the pixmap.
        bytes.assign(s, s + static_cast<std::size_t>(fz_pixmap_stride(c, pix)) * kHeight);
        fz_drop_pixmap(c, pix);
        return bytes;
    }

    LibraryLocks locks;
    fz_context* ctx = nullptr;
    fz_font* font = nullptr;
};

std::size_t Ink(const std::vector<unsigned char>& page)
{
    std::size_t n = 0;
    // The 0.6 gray fill comes out near 153, above the limit, so it is the black outline that
    // counts as ink.
    for (unsigned char v : page)
        n += v < 128;
    return n;
}

TEST_F(StrokedGlyphs, CachedMasksDrawTheLibrarysBytes)
{
    // Drawn before any cache is attached, so the wrapper finds none and passes each stroked glyph
    // to the library.
    const std::vector<unsigned char> library = Draw(ctx, font);
    ASSERT_GT(Ink(library), 10000u);

    for (std::size_t budget : {StrokedGlyphCache::kDefaultBytes, std::size_t{200} << 10}) {
        SCOPED_TRACE(budget);
        // Scoped to the loop body so each budget starts empty. The lookup takes the first cache
        // registered for a context family, so an earlier one still attached would be used instead.
        StrokedGlyphCache cache(ctx, budget);
        const std::vector<unsigned char> first = Draw(ctx, font);
        const StrokedGlyphCache::Stats afterFirst = cache.Counts();
        const std::vector<unsigned char> second = Draw(ctx, font);
        const StrokedGlyphCache::Stats afterSecond = cache.Counts();
        EXPECT_EQ(std::memcmp(first.data(), library.data(), library.size()), 0);
        EXPECT_EQ(std::memcmp(second.data(), library.data(), library.size()), 0);
        EXPECT_LE(afterSecond.bytes, budget);
        if (budget == StrokedGlyphCache::kDefaultBytes) {
            // 60 glyphs a page; "ERGO" repeats within a row at another offset.
            EXPECT_LT(afterFirst.rendered, 60u);
            EXPECT_GT(afterFirst.reused, 0u);
            EXPECT_EQ(afterSecond.rendered, afterFirst.rendered);
            // Six rows of ten glyphs give 60 lookups, all hits on the second page.
            EXPECT_GE(afterSecond.reused, afterFirst.reused + 60);
        } else {
            EXPECT_GT(afterSecond.rendered, afterFirst.rendered); // evicted and drawn again
        }
    }
}

TEST_F(StrokedGlyphs, ThreadsSharingTheCacheDrawTheLibrarysBytes)
{
    const std::vector<unsigned char> library = Draw(ctx, font);
    StrokedGlyphCache cache(ctx);
    std::vector<std::vector<unsigned char>> pages(4);
    std::vector<std::thread> threads;
    for (auto& page : pages)
        threads.emplace_back([&, clone = fz_clone_context(ctx)] {
            page = Draw(clone, font);
            fz_drop_context(clone);
        });
    for (auto& t : threads)
        t.join();
    for (const auto& page : pages)
        EXPECT_EQ(std::memcmp(page.data(), library.data(), library.size()), 0);
    // With L lookups a page and R distinct masks, four pages reuse 4L − R, at least 3R since L ≥
    // R. This holds only if a thread that misses a mask already in progress waits for it.
    EXPECT_GE(cache.Counts().reused, 3 * cache.Counts().rendered);
}

TEST_F(StrokedGlyphs, ContextsWithoutACacheGoToTheLibrary)
{
    // Created separately rather than cloned, so it has its own glyph cache object and the registry
    // lookup does not match.
    fz_context* other = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(other, nullptr);
    StrokedGlyphCache cache(ctx);
    fz_font* otherFont = fz_new_base14_font(other, "Times-Roman");
    const std::vector<unsigned char> page = Draw(other, otherFont);
    fz_drop_font(other, otherFont);
    EXPECT_GT(Ink(page), 10000u);
    EXPECT_EQ(cache.Counts().rendered + cache.Counts().reused, 0u);
    fz_drop_context(other);
}

} // namespace
} // namespace gdirender
