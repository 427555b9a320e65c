/*
 * Holds the pixel buffers of page bitmaps and opens PDF documents and their pages through MuPDF.
 * Load and LoadMemory build a library context, open the document in it and set up its print
 * layers; LoadPage then loads pages from that document. Library errors are longjmps, so calls that
 * can raise them sit in small functions that copy the message out, and the C++ callers turn it
 * into a PdfError. Pages are released through the document's context, so a page must be destroyed
 * before its document.
 */
#include "print/gdifilter/render/pdfpage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include "print/gdifilter/render/fontmap.h"
#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/printlayers.h"
#include "print/gdifilter/render/strokedglyphs.h"

namespace gdirender {

// ---- bitmap ---------------------------------------------------------------

int PdfBitmap::StrideFor(int width, PdfBitmapFormat format)
{
    // Rows are padded to a multiple of 4 bytes: 5 BGR pixels take 15 bytes and a stride of 16, 5
    // one-byte pixels a stride of 8. The 64-bit sum keeps a large width from overflowing before
    // the check.
    const std::int64_t bytes = std::int64_t(width) * (format == FPDFBitmap_BGR ? 3 : 1);
    const std::int64_t stride = (bytes + 3) / 4 * 4;
    if (width < 0 || stride > INT_MAX)
        throw std::length_error("bitmap row too long");
    return static_cast<int>(stride);
}

PdfBitmap::PdfBitmap(int width, int height, PdfBitmapFormat format)
    : m_width(width), m_height(height), m_stride(StrideFor(width, format)), m_format(format),
      m_inkBottom(height)
{
    const std::size_t bytes = Bytes();
    // The trailing parentheses zero the pixels.
    m_pixels = gdi::PooledBuffer::Unpooled(
        std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bytes]()), bytes);
}

PdfBitmap::PdfBitmap(int width, int height, PdfBitmapFormat format, Uninitialized)
    : m_width(width), m_height(height), m_stride(StrideFor(width, format)), m_format(format),
      m_inkBottom(height)
{
    // The pixels are left indeterminate here, so the caller must write them before reading them.
    const std::size_t bytes = Bytes();
    m_pixels = gdi::PooledBuffer::Unpooled(std::unique_ptr<std::uint8_t[]>(new std::uint8_t[bytes]),
                                           bytes);
}

PdfBitmap::PdfBitmap(int width, int height, PdfBitmapFormat format, Uninitialized,
                     const std::shared_ptr<gdi::BufferPool>& pool)
    : m_width(width), m_height(height), m_stride(StrideFor(width, format)), m_format(format),
      m_inkBottom(height)
{
    const std::size_t bytes = Bytes();
    // An empty result from the pool is reported like a failed allocation, so callers handle one
    // kind of error.
    m_pixels = pool->Take(bytes);
    if (!m_pixels)
        throw std::bad_alloc();
}

// Packs the chosen columns to the left in place and shrinks the stride to match. Only rows from
// firstRow up to endRow are moved; the others do not hold valid pixels under the new stride. With
// BGR, cropping width 10 to 4 changes the stride from 32 to 12, so row 2 moves to byte 24.
bool PdfBitmap::CropColumns(int left, int width, int firstRow, int endRow)
{
    // Compared by subtraction because left + width could overflow.
    if (left < 0 || width < 0 || left > m_width - width)
        return false;
    firstRow = std::max(0, firstRow);
    endRow = std::min(m_height, endRow);
    const int bpp = BitsPerPixel() / 8;
    const int stride = StrideFor(width, m_format);
    const std::size_t bytes = std::size_t(width) * std::size_t(bpp);
    // Row y moves to y * stride <= y * m_stride: rows are moved top down, each
    // to a place no later than its own.
    std::uint8_t* base = m_pixels.get();
    const std::uint8_t* from = Buffer();
    for (int y = firstRow; y < endRow; ++y) {
        std::uint8_t* to = base + std::size_t(y) * std::size_t(stride);
        // A row's old and new places can overlap, hence memmove.
        std::memmove(to, from + std::size_t(y) * std::size_t(m_stride) + std::size_t(left) * bpp,
                     bytes);
        // Clears the padding, which would otherwise keep bytes of old pixels.
        std::memset(to + bytes, 0, std::size_t(stride) - bytes);
    }
    m_width = width;
    m_stride = stride;
    // Rows now start at the beginning of the allocation, so an offset left by ShowColumns no
    // longer applies.
    m_offset = 0;
    return true;
}

// Narrows the view without moving pixels: the stride stays and only the start offset grows.
// Offsets add up, so showing from column 2 and then from column 3 starts at the original column 5.
bool PdfBitmap::ShowColumns(int left, int width)
{
    if (left < 0 || width < 0 || left > m_width - width)
        return false;
    m_offset += std::size_t(left) * std::size_t(BitsPerPixel() / 8);
    m_width = width;
    return true;
}

void PdfBitmap::SetInkRows(int top, int bottom)
{
    // The top is clamped first and then bounds the bottom, so the range is never reversed. With
    // height 100, rows 80 to 50 become the empty range 80 to 80.
    m_inkTop = std::clamp(top, 0, m_height);
    m_inkBottom = std::clamp(bottom, m_inkTop, m_height);
}

std::size_t PdfBitmap::Bytes() const
{
    if (m_height < 0)
        throw std::length_error("negative bitmap height");
    const std::size_t rows = static_cast<std::size_t>(m_height);
    const std::size_t stride = static_cast<std::size_t>(m_stride);
    // Dividing tests for overflow without causing it; zero rows are excluded first to avoid a
    // division by zero.
    if (rows != 0 && stride > SIZE_MAX / rows)
        throw std::length_error("bitmap too large");
    return stride * rows;
}

// ---- document -------------------------------------------------------------

LibraryLocks::LibraryLocks()
{
    // The library gets this address back in each lock call, so the object must not move while a
    // context uses it.
    locks.user = this;
    locks.lock = [](void* user, int lock) {
        static_cast<LibraryLocks*>(user)->mutexes[lock].lock();
    };
    locks.unlock = [](void* user, int lock) {
        static_cast<LibraryLocks*>(user)->mutexes[lock].unlock();
    };
}

PdfDocumentImpl::~PdfDocumentImpl()
{
    if (ctx) {
        // The order matters: the glyph cache and the document both need the context, so it goes
        // last. The locks are members and outlive this body, so they still work while the context
        // is dropped.
        strokedGlyphs.reset();
        pdf_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }
}

PdfPageImpl::~PdfPageImpl()
{
    if (doc && doc->ctx)
        fz_drop_page(doc->ctx, page);
}

namespace {

constexpr std::size_t kStoreBytes = 64u << 20; // decoded images and fonts kept between pages

extern "C" void OnLibraryMessage(void* user, const char* message)
{
    // Runs inside the library: must not throw.
    try {
        static_cast<PdfDocumentImpl*>(user)->Log(message ? message : "");
    } catch (...) {
    }
}

// Opens the document; on failure fills err and returns null. Locals are plain
// pointers so the library's longjmp skips no destructor.
pdf_document* OpenShim(fz_context* ctx, const char* path, const unsigned char* data,
                       std::size_t size, const char* password, int* pages, int* locked, char* err,
                       std::size_t errLen)
{
    pdf_document* doc = nullptr;
    fz_stream* stm = nullptr;
    // fz_var keeps these locals valid after a longjmp, so the cleanup below sees their current
    // values.
    fz_var(doc);
    fz_var(stm);
    fz_try(ctx) {
        if (path) {
            doc = pdf_open_document(ctx, path);
        } else {
            // The stream reads the caller's bytes without copying them, so they must live as long
            // as the document.
            stm = fz_open_memory(ctx, data, size);
            doc = pdf_open_document_with_stream(ctx, stm);
        }
        *locked = 0;
        // With a wrong password the document is still returned, with locked set and the page count
        // untouched.
        if (pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, password))
            *locked = 1;
        else
            *pages = pdf_count_pages(ctx, doc);
    }
    fz_always(ctx) {
        // Runs on success and failure alike. The document holds its own reference to the stream,
        // and with a path the stream is null.
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        // The message belongs to the context, so it is copied before further library calls.
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        pdf_drop_document(ctx, doc);
        return nullptr;
    }
    return doc;
}

// Builds everything a document needs before it is opened. The context keeps pointers to the locks,
// the font mapper and the impl itself, so these live on the heap and stay put when the unique_ptr
// is moved.
std::unique_ptr<PdfDocumentImpl> NewImpl(LogFn log)
{
    auto impl = std::make_unique<PdfDocumentImpl>();
    impl->log = std::move(log);
    impl->locks = std::make_unique<LibraryLocks>();
    // A smaller store than the library's default: a print job walks its pages
    // once, and at 1200 dpi the page bitmaps already take over half a gigabyte.
    impl->ctx = fz_new_context(nullptr, &impl->locks->locks, kStoreBytes);
    if (!impl->ctx)
        throw PdfError("cannot create the PDF library context");
    fz_set_error_callback(impl->ctx, OnLibraryMessage, impl.get());
    fz_set_warning_callback(impl->ctx, OnLibraryMessage, impl.get());
    impl->fonts = std::make_unique<FontMapper>(impl->log);
    InstallFontHook(impl->ctx, impl->fonts.get());
    impl->strokedGlyphs = std::make_unique<StrokedGlyphCache>(impl->ctx);
    return impl;
}

void Open(PdfDocumentImpl* impl, const char* path, const std::string& password)
{
    char err[256] = "";
    int pages = 0, locked = 0;
    impl->doc = OpenShim(impl->ctx, path, impl->bytes.data(), impl->bytes.size(), password.c_str(),
                         &pages, &locked, err, sizeof err);
    if (!impl->doc)
        throw PdfError(std::string("cannot open document: ") + err);
    // Tested before the page count, which is still 0 for a locked document and would give the
    // wrong message.
    if (locked)
        throw PdfError("document is encrypted and needs a password");
    if (pages <= 0)
        throw PdfError("document has no pages");
    // Unreadable layers are only logged; the document still opens.
    if (!UsePrintLayers(impl->ctx, impl->doc, err, sizeof err))
        impl->Log(std::string("cannot read the document's layers: ") + err);
}

} // namespace

PdfDocument::PdfDocument(std::unique_ptr<PdfDocumentImpl> impl) : m_impl(std::move(impl)) {}
PdfDocument::~PdfDocument() = default;

std::unique_ptr<PdfDocument> PdfDocument::Load(const std::string& path, LogFn log,
                                               const std::string& password)
{
    auto impl = NewImpl(std::move(log));
    Open(impl.get(), path.c_str(), password);
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

std::unique_ptr<PdfDocument> PdfDocument::LoadMemory(std::vector<std::uint8_t> bytes, LogFn log,
                                                     const std::string& password)
{
    if (bytes.empty())
        throw PdfError("cannot open document: the document is empty");
    auto impl = NewImpl(std::move(log));
    // The bytes move into the impl before Open, because the document goes on reading from them.
    impl->bytes = std::move(bytes);
    Open(impl.get(), nullptr, password);
    return std::unique_ptr<PdfDocument>(new PdfDocument(std::move(impl)));
}

// A library error counts as zero pages, which makes LoadPage refuse every index.
int PdfDocument::PageCount() const
{
    int pages = 0;
    fz_context* ctx = m_impl->ctx;
    fz_var(pages);
    fz_try(ctx) {
        pages = pdf_count_pages(ctx, m_impl->doc);
    }
    fz_catch(ctx) {
        pages = 0;
    }
    return pages;
}

const LogFn& PdfDocument::Log() const { return m_impl->log; }

namespace {
fz_page* LoadPageShim(fz_context* ctx, pdf_document* doc, int index, fz_rect* bounds, char* err,
                      std::size_t errLen)
{
    fz_page* page = nullptr;
    fz_var(page);
    fz_try(ctx) {
        page = fz_load_page(ctx, &doc->super, index);
        *bounds = fz_bound_page(ctx, page);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        // If the page loads but its bounds fail, page is already set and has to be dropped here.
        fz_drop_page(ctx, page);
        return nullptr;
    }
    return page;
}
} // namespace

// Loads the page with the given context, while the page's destructor drops it with the document's
// own.
std::unique_ptr<PdfPageImpl> LoadPageImpl(PdfDocumentImpl* doc, fz_context* ctx, int index)
{
    auto impl = std::make_unique<PdfPageImpl>();
    impl->doc = doc;
    impl->index = index;
    char err[256] = "";
    impl->page = LoadPageShim(ctx, doc->doc, index, &impl->bounds, err, sizeof err);
    // Indexes start at 0 but messages count from 1, so index 0 is reported as page 1.
    if (!impl->page)
        throw PdfError("cannot load page " + std::to_string(index + 1) + ": " + err);
    return impl;
}

std::unique_ptr<PdfPage> PdfDocument::LoadPage(int index)
{
    if (index < 0 || index >= PageCount())
        throw PdfError("page " + std::to_string(index + 1) + " does not exist");
    return std::unique_ptr<PdfPage>(new PdfPage(LoadPageImpl(m_impl.get(), m_impl->ctx, index)));
}

PdfPage::PdfPage(std::unique_ptr<PdfPageImpl> impl) : m_impl(std::move(impl)) {}
PdfPage::~PdfPage() = default;
// The bounds need not start at 0: from 10 to 605 the width is 595.
float PdfPage::WidthF() const { return m_impl->bounds.x1 - m_impl->bounds.x0; }
float PdfPage::HeightF() const { return m_impl->bounds.y1 - m_impl->bounds.y0; }
int PdfPage::Index() const { return m_impl->index; }

} // namespace gdirender
