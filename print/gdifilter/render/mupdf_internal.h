// Internal to the render layer: the library handles behind the facade and the
// one helper that turns a caught library error into text. Only the render
// layer's own sources include this.
#pragma once

extern "C"
{
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "print/gdifilter/render/pdfpage.h"

namespace gdirender {

class FontMapper;
class StrokedGlyphCache;

struct FzContextDrop
{
    void operator()(fz_context* c) const noexcept { fz_drop_context(c); }
};
using FzContextPtr = std::unique_ptr<fz_context, FzContextDrop>;

// The library's lock table: lets a second thread (the mark-object
// renderer's tag worker) work on a clone of the document's context.
struct LibraryLocks
{
    std::mutex mutexes[FZ_LOCK_MAX];
    fz_locks_context locks{};
    LibraryLocks();
};

struct PdfDocumentImpl
{
    LogFn log;
    std::unique_ptr<LibraryLocks> locks; // outlives ctx (dropped in the destructor body)
    std::vector<std::uint8_t> bytes;     // backing store of a document opened from memory
    fz_context* ctx = nullptr;           // owned (dropped in the destructor, after doc)
    pdf_document* doc = nullptr;         // owned
    std::unique_ptr<FontMapper> fonts;   // system-font hook's lookup, set as the user context
    std::unique_ptr<StrokedGlyphCache> strokedGlyphs; // outlined glyph masks (dropped before ctx)
    // The page renders' band buffer and page bitmaps, kept from page to page
    // (a document renders on one thread at a time: one band buffer each).
    std::shared_ptr<gdi::BufferPool> buffers = gdi::BufferPool::Make();
    ~PdfDocumentImpl();
    void Log(const std::string& line) const
    {
        if (log)
            log(vx::LogLevel::Debug, line);
    }
};

struct PdfPageImpl
{
    PdfDocumentImpl* doc = nullptr; // not owned
    fz_page* page = nullptr;        // owned
    int index = 0;
    fz_rect bounds{}; // fz page space: origin top-left, y down, points, after /Rotate
    ~PdfPageImpl();
};

// Loads page index (from 0) of doc with library context ctx (the document's
// or a clone of it); throws PdfError as PdfDocument::LoadPage does.
std::unique_ptr<PdfPageImpl> LoadPageImpl(PdfDocumentImpl* doc, fz_context* ctx, int index);

// The text of the error just caught; call only inside fz_catch.
inline std::string CaughtText(fz_context* ctx)
{
    const char* m = fz_caught_message(ctx);
    return m ? std::string(m) : std::string("unknown error");
}

} // namespace gdirender
