/*
 * Builds PDF files in memory for tests. OnePage formats four fixed objects, adds the caller's
 * extras and passes the list to Build, which hands the finished text back as bytes. Encrypt takes
 * such bytes, opens them with MuPDF on a context of its own and saves them again under a password.
 * No state is kept between calls.
 */
#include "print/gdifilter/render/testpdf.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/testpdfwriter.h"

namespace gdirender::testpdf {

std::vector<std::uint8_t> Build(const std::vector<std::string>& objects)
{
    const std::string out = gdi::test::BuildPdf(objects);
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

std::string Stream(const std::string& data, const std::string& dictEntries)
{
    return gdi::test::PdfStream(data, dictEntries);
}

std::vector<std::uint8_t> OnePage(const PageSource& src)
{
    char box[96];
    std::snprintf(box, sizeof box, "[0 0 %g %g]", double(src.width), double(src.height));
    // Objects are numbered by their place in this list, and the references inside the strings (2 0
    // R, 3 0 R, 4 0 R) count on that order. An object put in between would shift the numbers that
    // callers use for src.extra, which begin at 5.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        std::string("<< /Type /Page /Parent 2 0 R /MediaBox ") + box +
            " /Contents 4 0 R /Resources " + src.resources + " " + src.pageEntries + " >>",
        Stream(src.content),
    };
    objects.insert(objects.end(), src.extra.begin(), src.extra.end());
    return Build(objects);
}

std::vector<std::uint8_t> Encrypt(const std::vector<std::uint8_t>& pdf, const char* userPassword)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    fz_buffer* buf = nullptr;
    fz_output* out = nullptr;
    // Held through a pointer that does not change after fz_try, so a longjmp out of the block
    // cannot leave it indeterminate.
    std::vector<std::uint8_t>* result = new std::vector<std::uint8_t>();
    fz_var(stm);
    fz_var(doc);
    fz_var(buf);
    fz_var(out);
    bool ok = true;
    fz_var(ok);
    fz_try(ctx) {
        // The stream reads straight from pdf's memory without copying it, so pdf has to outlive
        // the document.
        stm = fz_open_memory(ctx, pdf.data(), pdf.size());
        doc = pdf_open_document_with_stream(ctx, stm);
        buf = fz_new_buffer(ctx, 4096);
        out = fz_new_output_with_buffer(ctx, buf);
        pdf_write_options opts = pdf_default_write_options;
        opts.do_encrypt = PDF_ENCRYPT_AES_128;
        std::snprintf(opts.upwd_utf8, sizeof opts.upwd_utf8, "%s", userPassword);
        std::snprintf(opts.opwd_utf8, sizeof opts.opwd_utf8, "%s", "owner-secret");
        pdf_write_document(ctx, doc, out, &opts);
        // Closing flushes what the output still holds, so it comes before the buffer is read.
        fz_close_output(ctx, out);
        unsigned char* data = nullptr;
        const std::size_t len = fz_buffer_storage(ctx, buf, &data);
        result->assign(data, data + len);
    }
    fz_always(ctx) {
        fz_drop_output(ctx, out);
        fz_drop_buffer(ctx, buf);
        pdf_drop_document(ctx, doc);
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        ok = false;
    }
    fz_drop_context(ctx);
    std::vector<std::uint8_t> copy = std::move(*result);
    delete result;
    // Thrown only now, when the library's objects, its context and the heap vector have been
    // released.
    if (!ok)
        throw std::runtime_error("cannot encrypt the test document");
    return copy;
}

} // namespace gdirender::testpdf
