// PDF document facade of the print filter: the few document, page and bitmap
// calls the job driver needs, over the PDF library. Errors of the library
// become PdfError exceptions here; nothing of the library leaks through this
// header.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log.h"
#include "print/gdifilter/common/bufferpool.h"

namespace gdirender {

// The render layer's lines are debug output: one line per call, without a
// trailing newline. May be empty: then lines are dropped.
using LogFn = vx::LogFn;

// A document or page could not be opened or read: the message says why
// ("cannot open document: ...", "document is encrypted", ...).
class PdfError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Pixel formats of a page bitmap; the values are the format codes the job
// driver passes as colour mode (1 gray, 2 colour).
enum PdfBitmapFormat : int
{
    FPDFBitmap_Gray = 1, // 8 bits a pixel, 0 black .. 255 white
    FPDFBitmap_BGR = 2,  // 24 bits a pixel, bytes blue, green, red
};

// A page bitmap: rows top-down, each Stride() bytes (a multiple of 4), of
// which the first Width() pixels are image. Owned by whoever holds the
// unique_ptr; destroying it frees the pixels.
class PdfBitmap
{
public:
    // Throws std::bad_alloc when the pixels cannot be allocated and
    // std::length_error when the size overflows. The pixels start at 0.
    PdfBitmap(int width, int height, PdfBitmapFormat format);
    // For a writer that fills every byte itself (rows and their padding): the
    // pixels are left uninitialised.
    struct Uninitialized
    {};
    PdfBitmap(int width, int height, PdfBitmapFormat format, Uninitialized);
    // Uninitialised pixels taken from `pool` (given back when the bitmap
    // goes): they may hold an earlier page's.
    PdfBitmap(int width, int height, PdfBitmapFormat format, Uninitialized,
              const std::shared_ptr<gdi::BufferPool>& pool);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Stride() const { return m_stride; }
    PdfBitmapFormat Format() const { return m_format; }
    int BitsPerPixel() const { return m_format == FPDFBitmap_BGR ? 24 : 8; }
    std::uint8_t* Buffer() { return m_pixels.get() + m_offset; }
    const std::uint8_t* Buffer() const { return m_pixels.get() + m_offset; }
    std::uint8_t* Row(int y) { return Buffer() + std::size_t(y) * std::size_t(m_stride); }
    const std::uint8_t* Row(int y) const
    {
        return Buffer() + std::size_t(y) * std::size_t(m_stride);
    }

    // Row length in bytes for a width, padded to 4 bytes.
    static int StrideFor(int width, PdfBitmapFormat format);

    // Keeps the pixels [left, left + width) of every row, moved to the start
    // of the buffer with the stride of the new width (padding bytes 0), and
    // makes them the bitmap. Only the rows [firstRow, endRow) are moved (by
    // default all); the bytes of the others are left unspecified. Returns
    // false, changing nothing, when the columns do not lie within the bitmap.
    bool CropColumns(int left, int width, int firstRow = 0, int endRow = INT_MAX);
    // Makes the pixels [left, left + width) of every row the bitmap without
    // moving them: rows stay Stride() apart, Buffer() is the first row's
    // pixel `left`, and the other columns' bytes lie between the rows (the
    // last row has none after it). For a reader of Width() pixels a row.
    // Returns false, changing nothing, when the columns do not lie within the
    // bitmap.
    bool ShowColumns(int left, int width);

    // The rows that can hold anything but white: every row outside
    // [InkTop(), InkBottom()) is white. A page render asked to leave white
    // rows unwritten (PageRenderSetup) leaves the bytes of those rows as it
    // found them; any other bitmap holds them white. All rows by default.
    int InkTop() const { return m_inkTop; }
    int InkBottom() const { return m_inkBottom; }
    void SetInkRows(int top, int bottom);

private:
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    PdfBitmapFormat m_format = FPDFBitmap_Gray;
    int m_inkTop = 0, m_inkBottom = 0;
    std::size_t m_offset = 0; // bytes before the first row's first pixel (ShowColumns)
    std::size_t Bytes() const;
    gdi::PooledBuffer m_pixels;
};
using PdfBitmapPtr = std::unique_ptr<PdfBitmap>;

class PdfPage;
struct PdfDocumentImpl;

// An open PDF document with its own library context. Use it (and its pages)
// on one thread at a time.
class PdfDocument
{
public:
    // Opens a file or a copy of bytes in memory. Throws PdfError when the
    // file is missing, empty, not a PDF, damaged beyond repair, has no pages
    // or needs a password (password may be empty: no password).
    static std::unique_ptr<PdfDocument> Load(const std::string& path, LogFn log = {},
                                             const std::string& password = {});
    static std::unique_ptr<PdfDocument> LoadMemory(std::vector<std::uint8_t> bytes, LogFn log = {},
                                                   const std::string& password = {});
    ~PdfDocument();
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;

    int PageCount() const;
    // Page index from 0. Throws PdfError for an index out of range or a page
    // that cannot be read. The page must be destroyed before its document.
    std::unique_ptr<PdfPage> LoadPage(int index);

    const LogFn& Log() const;
    PdfDocumentImpl* Impl() const { return m_impl.get(); }

private:
    explicit PdfDocument(std::unique_ptr<PdfDocumentImpl> impl);
    std::unique_ptr<PdfDocumentImpl> m_impl;
};
using PdfDocumentPtr = std::unique_ptr<PdfDocument>;

struct PdfPageImpl;

// One loaded page. Width and height are in points (1/72 inch) as the page is
// shown, after its own /Rotate.
class PdfPage
{
public:
    ~PdfPage();
    PdfPage(const PdfPage&) = delete;
    PdfPage& operator=(const PdfPage&) = delete;

    float WidthF() const;
    float HeightF() const;
    int Index() const;

    PdfPageImpl* Impl() const { return m_impl.get(); }

private:
    friend class PdfDocument;
    friend class PageAhead;
    explicit PdfPage(std::unique_ptr<PdfPageImpl> impl);
    std::unique_ptr<PdfPageImpl> m_impl;
};
using PdfPagePtr = std::unique_ptr<PdfPage>;

} // namespace gdirender
