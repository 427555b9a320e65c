#include "platform/pdf/pagecoverage.h"

#include "platform/pdf/pdfdocument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <mutex>

extern "C"
{
#include <mupdf/fitz.h>
// The library's PDF handler; its public headers name only the call that
// registers every document kind.
extern fz_document_handler pdf_document_handler;
}

namespace vx::pdf {

namespace {

struct FzContextDrop
{
    void operator()(fz_context* c) const noexcept { fz_drop_context(c); }
};
using FzContextPtr = std::unique_ptr<fz_context, FzContextDrop>;

extern "C" void LockMutex(void* user, int lock) { static_cast<std::mutex*>(user)[lock].lock(); }

extern "C" void UnlockMutex(void* user, int lock) { static_cast<std::mutex*>(user)[lock].unlock(); }

extern "C" void Quiet(void*, const char*) {}

void SilenceMuPdf(fz_context* ctx)
{
    // Damaged files make MuPDF chatty on stderr, which cupsd would file as
    // unprefixed lines; failures reach the caller through the results.
    fz_set_error_callback(ctx, Quiet, nullptr);
    fz_set_warning_callback(ctx, Quiet, nullptr);
}

// The MuPDF calls, each a shim whose locals are plain pointers and numbers
// so that a longjmp out of fz_try skips no destructor.

int OpenDocument(fz_context* ctx, const char* path, fz_document** doc, int* pages, char* err,
                 std::size_t errLen)
{
    fz_document* d = nullptr;
    fz_var(d);
    int rc = 0;
    fz_try(ctx) {
        d = fz_open_document(ctx, path);
        *pages = fz_count_pages(ctx, d);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        rc = -1;
    }
    if (rc != 0) {
        fz_drop_document(ctx, d);
        return rc;
    }
    *doc = d;
    return 0;
}

constexpr std::size_t kStoreBytes = 64u << 20;

// 1 marked, 0 blank, -1 failed.
int TestPage(fz_context* ctx, fz_document* doc, int index, int threshold, char* err,
             std::size_t errLen)
{
    fz_page* page = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    int marked = 0;
    fz_var(page);
    fz_var(pix);
    fz_var(dev);
    fz_var(marked);
    int rc = 0;
    fz_try(ctx) {
        page = fz_load_page(ctx, doc, index);
        fz_rect bounds = fz_bound_page(ctx, page);
        // One pixel per point, the page's size cut to whole points; a page
        // larger than kCoveragePixels is drawn smaller to fit them (what
        // covers a page still shows at a few megapixels).
        float w = std::floor(bounds.x1 - bounds.x0);
        float h = std::floor(bounds.y1 - bounds.y0);
        if (!(w >= 1.0f) || !(h >= 1.0f) || w > 1e5f || h > 1e5f)
            fz_throw(ctx, FZ_ERROR_GENERIC, "page size %gx%g is out of range", w, h);
        fz_matrix ctm = fz_identity;
        if (double(w) * double(h) > kCoveragePixels) {
            const float scale = float(std::sqrt(kCoveragePixels / (double(w) * double(h))));
            ctm = fz_scale(scale, scale);
            bounds = fz_transform_rect(bounds, ctm);
            w = std::max(1.0f, std::floor(w * scale));
            h = std::max(1.0f, std::floor(h * scale));
        }
        fz_irect area;
        area.x0 = static_cast<int>(std::floor(bounds.x0));
        area.y0 = static_cast<int>(std::floor(bounds.y0));
        area.x1 = area.x0 + static_cast<int>(w);
        area.y1 = area.y0 + static_cast<int>(h);
        pix = fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), area, nullptr, 1);
        fz_clear_pixmap(ctx, pix); // all bytes 0: fully transparent
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        fz_run_page(ctx, page, dev, ctm, nullptr);
        fz_close_device(ctx, dev);
        const unsigned char* s = fz_pixmap_samples(ctx, pix);
        const int stride = fz_pixmap_stride(ctx, pix);
        const int n = fz_pixmap_components(ctx, pix); // 4: R, G, B, alpha
        const int pw = fz_pixmap_width(ctx, pix);
        const int ph = fz_pixmap_height(ctx, pix);
        for (int y = 0; y < ph && !marked; ++y) {
            const unsigned char* row = s + static_cast<std::ptrdiff_t>(y) * stride;
            for (int x = 0; x < pw; ++x) {
                if (row[x * n + n - 1] > threshold) {
                    marked = 1;
                    break;
                }
            }
        }
    }
    fz_always(ctx) {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
        fz_drop_page(ctx, page);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        rc = -1;
    }
    return rc != 0 ? -1 : marked;
}

} // namespace

struct CoverageContext::Impl
{
    std::array<std::mutex, FZ_LOCK_MAX> mutexes;
    fz_locks_context locks{};
    FzContextPtr base;
};

CoverageContext::CoverageContext() : m_impl(std::make_unique<Impl>())
{
    m_impl->locks.user = m_impl->mutexes.data();
    m_impl->locks.lock = LockMutex;
    m_impl->locks.unlock = UnlockMutex;
    // The store (fonts, decoded images) is shared by every worker's clone.
    m_impl->base.reset(fz_new_context(nullptr, &m_impl->locks, kStoreBytes));
    if (!m_impl->base)
        throw PdfError("cannot create a MuPDF context");
    SilenceMuPdf(m_impl->base.get());
    char err[256] = "";
    int rc = 0;
    fz_context* ctx = m_impl->base.get();
    fz_var(rc);
    fz_try(ctx) {
        // PDF is the only input; the library's other document kinds (and
        // their layout engines) would only add to the program.
        fz_register_document_handler(ctx, &pdf_document_handler);
    }
    fz_catch(ctx) {
        std::snprintf(err, sizeof err, "%s", fz_caught_message(ctx));
        rc = -1;
    }
    if (rc != 0)
        throw PdfError(std::string("cannot register MuPDF document handlers: ") + err);
}

CoverageContext::~CoverageContext() = default;

struct PageCoverageTester::Impl
{
    FzContextPtr ctx;
    fz_document* doc = nullptr;
    ~Impl()
    {
        if (doc)
            fz_drop_document(ctx.get(), doc);
    }
};

PageCoverageTester::PageCoverageTester(CoverageContext& shared, const std::string& path)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->ctx.reset(fz_clone_context(shared.impl().base.get()));
    if (!m_impl->ctx)
        throw PdfError("cannot clone the MuPDF context");
    char err[256] = "";
    if (OpenDocument(m_impl->ctx.get(), path.c_str(), &m_impl->doc, &m_pageCount, err,
                     sizeof err) != 0)
        throw PdfError(std::string("cannot open PDF document: ") + err);
}

PageCoverageTester::~PageCoverageTester() = default;

PageCoverage PageCoverageTester::Test(int index, int alphaThreshold, std::string* why)
{
    if (index < 0 || index >= m_pageCount) {
        if (why)
            *why = "page index out of range";
        return PageCoverage::Failed;
    }
    char err[256] = "";
    const int r = TestPage(m_impl->ctx.get(), m_impl->doc, index, alphaThreshold, err, sizeof err);
    if (r < 0) {
        if (why)
            *why = err;
        return PageCoverage::Failed;
    }
    return r ? PageCoverage::Marked : PageCoverage::Blank;
}

} // namespace vx::pdf
