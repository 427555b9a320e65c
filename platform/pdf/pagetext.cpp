/*
 * Reads text lines and gray bitmaps out of PDF pages with MuPDF. Each public call works on a
 * context of its own and opens the document anew, so calls share no state; ReadPageLabels is a
 * reduction of what ReadPageTexts returns. MuPDF reports errors by longjmp, so its failing calls
 * sit inside fz_try, and a failure is carried out as a code and a copied message before PdfError
 * is thrown.
 */
#include "platform/pdf/pagetext.h"

#include "platform/pdf/pdfdocument.h"

#include <algorithm>
#include <cstdio>
#include <memory>

extern "C"
{
#include <mupdf/fitz.h>
}

namespace vx::pdf {

namespace {

extern "C" void QuietText(void*, const char*) {}

// Walks MuPDF's linked lists of blocks, lines and characters and adds one TextLine per line, also
// when no character of it is kept.
void CollectPage(fz_context* ctx, fz_document* doc, int index, PageText* out)
{
    // Called inside fz_try only; `out` is filled with C++ calls that can
    // throw std::bad_alloc, which would skip MuPDF's frame: reserve first.
    fz_page* page = fz_load_page(ctx, doc, index);
    fz_stext_page* text = nullptr;
    fz_try(ctx) {
        const fz_rect b = fz_bound_page(ctx, page);
        out->width = b.x1 - b.x0;
        out->height = b.y1 - b.y0;
        text = fz_new_stext_page_from_page(ctx, page, nullptr);
        for (fz_stext_block* blk = text->first_block; blk; blk = blk->next) {
            // The block's data is a union: u.t may be read for text blocks only.
            if (blk->type != FZ_STEXT_BLOCK_TEXT)
                continue;
            for (fz_stext_line* line = blk->u.t.first_line; line; line = line->next) {
                TextLine tl{{}, line->bbox.x0, line->bbox.y0, line->bbox.x1, line->bbox.y1};
                for (fz_stext_char* ch = line->first_char; ch; ch = ch->next)
                    if (ch->c > 0 && ch->c < 128)
                        tl.text.push_back(static_cast<char>(ch->c));
                out->lines.push_back(tl);
            }
        }
    }
    fz_always(ctx) {
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        // Hands the error on to the fz_try in ReadPageTexts, after the page and its text have been
        // dropped.
        fz_rethrow(ctx);
    }
}

} // namespace

std::vector<PageText> ReadPageTexts(const std::string& path)
{
    // Test helper: small documents only, so the page vector is sized once and
    // a std::bad_alloc inside MuPDF's frame is not a concern in practice.
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx)
        throw PdfError("cannot create a MuPDF context");
    fz_set_warning_callback(ctx, QuietText, nullptr);
    fz_set_error_callback(ctx, QuietText, nullptr);
    std::vector<PageText> pages;
    fz_document* doc = nullptr;
    // The pointer is assigned inside fz_try and read after a possible longjmp; without fz_var its
    // value could be lost there.
    fz_var(doc);
    char err[256] = "";
    int rc = 0;
    fz_var(rc);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, path.c_str());
        const int n = fz_count_pages(ctx, doc);
        // Sized before the loop, so the addresses given to CollectPage stay valid.
        pages.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            CollectPage(ctx, doc, i, &pages[static_cast<std::size_t>(i)]);
    }
    fz_always(ctx) {
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        // The message belongs to the context, which is dropped before the exception is thrown, so
        // it is copied here.
        std::snprintf(err, sizeof err, "%s", fz_caught_message(ctx));
        rc = -1;
    }
    fz_drop_context(ctx);
    if (rc != 0)
        throw PdfError(std::string("cannot read text: ") + err);
    return pages;
}

namespace {

// Returns 0 with `out` filled, or -1 with the reason in `err`. The context stays the caller's.
int RenderShim(fz_context* ctx, const char* path, int index, float zoom, GrayPage* out, char* err,
               std::size_t errLen)
{
    fz_document* doc = nullptr;
    fz_pixmap* pix = nullptr;
    fz_var(doc);
    fz_var(pix);
    int rc = 0;
    fz_var(rc);
    fz_try(ctx) {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, path);
        // The final 0 asks for no alpha channel: the page is drawn over white and each pixel is
        // one gray byte.
        pix = fz_new_pixmap_from_page_number(ctx, doc, index, fz_scale(zoom, zoom),
                                             fz_device_gray(ctx), 0);
    }
    fz_always(ctx) {
        fz_drop_document(ctx, doc);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        rc = -1;
    }
    // On failure no pixmap was assigned, so there is nothing to drop.
    if (rc != 0)
        return rc;
    // Copied outside MuPDF's frame: a std::bad_alloc here unwinds normally.
    const int w = fz_pixmap_width(ctx, pix), h = fz_pixmap_height(ctx, pix);
    const int stride = fz_pixmap_stride(ctx, pix);
    const unsigned char* s = fz_pixmap_samples(ctx, pix);
    try {
        out->width = w;
        out->height = h;
        out->pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        // A pixmap row may be longer than its visible width, so rows are copied singly and end up
        // packed, w bytes apart.
        for (int y = 0; y < h; ++y)
            std::copy(s + static_cast<std::ptrdiff_t>(y) * stride,
                      s + static_cast<std::ptrdiff_t>(y) * stride + w,
                      out->pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
    } catch (...) {
        fz_drop_pixmap(ctx, pix);
        throw;
    }
    fz_drop_pixmap(ctx, pix);
    return 0;
}

} // namespace

std::vector<std::vector<std::string>> ReadPageLabels(const std::string& path, bool topDown)
{
    std::vector<std::vector<std::string>> pages;
    for (PageText& page : ReadPageTexts(path)) {
        // y grows downwards, so ascending y0 runs from the top. Lines with equal y0 may come in
        // either order.
        if (topDown)
            std::sort(page.lines.begin(), page.lines.end(),
                      [](const TextLine& a, const TextLine& b) { return a.y0 < b.y0; });
        // A page without text still gets an empty entry, which keeps the index equal to the page
        // number.
        pages.emplace_back();
        for (const TextLine& line : page.lines)
            pages.back().push_back(line.text);
    }
    return pages;
}

GrayPage RenderGray(const std::string& path, int index, int dpi)
{
    // Owned by a smart pointer because RenderShim can throw as well as fail; the context is
    // dropped either way.
    std::unique_ptr<fz_context, void (*)(fz_context*)> ctx(
        fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT),
        [](fz_context* c) { fz_drop_context(c); });
    if (!ctx)
        throw PdfError("cannot create a MuPDF context");
    fz_set_warning_callback(ctx.get(), QuietText, nullptr);
    fz_set_error_callback(ctx.get(), QuietText, nullptr);
    GrayPage page;
    char err[256] = "";
    // PDF units are 1/72 inch: 144 dpi gives zoom 2, so a page of 612 x 792 points becomes 1224 x
    // 1584 pixels.
    if (RenderShim(ctx.get(), path.c_str(), index, static_cast<float>(dpi) / 72.0f, &page, err,
                   sizeof err) != 0)
        throw PdfError(std::string("cannot render page: ") + err);
    return page;
}

} // namespace vx::pdf
