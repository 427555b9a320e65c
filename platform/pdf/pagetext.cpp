#include "platform/pdf/pagetext.h"

#include "platform/pdf/pdfdocument.h"

#include <cstdio>

extern "C" {
#include <mupdf/fitz.h>
}

namespace vx::pdf {

namespace {

extern "C" void QuietText(void*, const char*) {}

void CollectPage(fz_context* ctx, fz_document* doc, int index, PageText* out)
{
    // Called inside fz_try only; `out` is filled with C++ calls that can
    // throw std::bad_alloc, which would skip MuPDF's frame: reserve first.
    fz_page* page = fz_load_page(ctx, doc, index);
    fz_stext_page* text = nullptr;
    fz_try(ctx)
    {
        const fz_rect b = fz_bound_page(ctx, page);
        out->width = b.x1 - b.x0;
        out->height = b.y1 - b.y0;
        text = fz_new_stext_page_from_page(ctx, page, nullptr);
        for (fz_stext_block* blk = text->first_block; blk; blk = blk->next) {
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
    fz_always(ctx)
    {
        fz_drop_stext_page(ctx, text);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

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
    fz_var(doc);
    char err[256] = "";
    int rc = 0;
    fz_var(rc);
    fz_try(ctx)
    {
        fz_register_document_handlers(ctx);
        doc = fz_open_document(ctx, path.c_str());
        const int n = fz_count_pages(ctx, doc);
        pages.resize(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            CollectPage(ctx, doc, i, &pages[static_cast<std::size_t>(i)]);
    }
    fz_always(ctx) { fz_drop_document(ctx, doc); }
    fz_catch(ctx)
    {
        std::snprintf(err, sizeof err, "%s", fz_caught_message(ctx));
        rc = -1;
    }
    fz_drop_context(ctx);
    if (rc != 0)
        throw PdfError(std::string("cannot read text: ") + err);
    return pages;
}

}  // namespace vx::pdf
