// The page-render entry: fits one PDF page into the printer's raster, renders
// it with its annotations, flattens it over white and returns an 8-bit gray
// (or 24-bit BGR) bitmap of exactly the target size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "print/gdifilter/render/pdfpage.h"
#include "print/gdifilter/render/varnix_renderer.h"

// document, page: from the facade; both must stay alive for the call.
// colorMode: 1 = 8-bit gray result, 2 = 24-bit BGR result.
// targetWidth, targetHeight: result size in pixels (printable sheet at the
// print resolution). rotate: degrees; 90/180/270/-90 turn the page, any other
// value only swaps the fit extents when rotate % 180 != 0.
// marginX, marginY: margin in pixels on each side; 0 or less means none.
// Returns null when an argument is null or the page cannot be rendered (the
// reason is in the document's log); never throws. Log lines go to the
// document's LogFn.
gdirender::PdfBitmapPtr VARNIX_RenderPageToBmp(gdirender::PdfDocument* document,
                                               gdirender::PdfPage* page, int colorMode,
                                               int targetWidth, int targetHeight, int rotate,
                                               int marginX, int marginY);

// Cuts a centred dstWidth x dstHeight window out of a raster in place and
// repacks its rows at dstStride from the start of buffer. Sizes in pixels,
// rows and bytes; bitsPerPixel is that of the raster's format (8 or 24).
// Returns true when nothing needed cutting or the cut was made, false when
// the row buffer could not be allocated or the sizes do not fit (the buffer is
// then unusable for the window). log may be empty.
bool cropRawDataToTargetWH(std::uint8_t* buffer, std::uint64_t srcWidth, std::uint64_t srcHeight,
                           std::uint64_t srcStride, std::uint64_t dstWidth, std::uint64_t dstHeight,
                           std::uint64_t dstStride, unsigned bitsPerPixel,
                           const gdirender::LogFn& log = {});

namespace gdirender {

// The fit of a page into the area (target plus margins), in device pixels.
struct PageFit
{
    int areaWidth = 0, areaHeight = 0;
    int scaledWidth = 0, scaledHeight = 0;        // page size times scale, truncated
    int left = 0, top = 0, right = 0, bottom = 0; // device rectangle
    int rotationCode = 0;                         // 0..3 quarter turns clockwise
};

// The fit arithmetic of the entry (32-bit float, truncations as the entry
// does them); pageWidth/pageHeight in points.
PageFit ComputePageFit(float pageWidth, float pageHeight, int targetWidth, int targetHeight,
                       int rotate, int marginX, int marginY);

// How a page render is set up: which page renderer is attached and which
// render status plays the layers. The defaults are those of the print road.
struct PageRenderSetup
{
    // Makes the page's renderer (ctx: the rendering thread's library context;
    // area size in pixels; colorSpace 1 gray, 2 colour). Empty: the print
    // road's renderer. A renderer made here may return null: none attached.
    std::function<std::shared_ptr<Varnix_Renderer>(fz_context* ctx, int areaWidth, int areaHeight,
                                                   int colorSpace, LogFn log)>
        makeRenderer;
    int renderStatusType = 1; // 0: the base status (PCL XL route), else the GDI status
    // How the page bitmap is drawn. Auto: a gray page that draws the same in
    // gray straight into the result, in one pass where its images allow,
    // anything else through RGB bands. The others are for comparing the two:
    // RgbBands always through RGB bands; DirectInRgbBands a page that can be
    // drawn direct in the rows of the RGB bands.
    enum class Drawing
    {
        Auto,
        RgbBands,
        DirectInRgbBands,
    };
    Drawing drawing = Drawing::Auto;
    // The rows of the result that nothing on the page reaches are white
    // (outside the bitmap's InkTop()..InkBottom()); true leaves their bytes
    // unwritten, for a caller that reads only the ink rows. By default they
    // are filled white.
    bool leaveWhiteRowsUnwritten = false;
    // A page drawn straight into its gray result is drawn at the area's full
    // width and its margins' columns are cut off by moving every row. With
    // leaveWhiteRowsUnwritten, true leaves them in place (PdfBitmap::
    // ShowColumns), for a caller that reads only Width() pixels of each row.
    bool leaveMarginColumns = false;
    // Images that a smooth page magnifies are interpolated by the library's
    // draw device itself rather than by the render device's painter (the
    // same bytes, slower; for comparing the two).
    bool libraryImageLerp = false;
    // The result is printed one bit a pixel: a one-bit image or image mask
    // that a page drawn smooth in gray would have the library scale smoothly
    // is drawn by nearest pixel, black and white as a bi-level printer draws
    // it (see PaintBilevelImage); pages with more than the image draw images
    // unsmoothed anyway. The bitmap then differs from the library's there.
    bool bilevelImages = false;
    // When set, receives how many bands the page was drawn in (1: one pass).
    int* bandsDrawn = nullptr;
};

// VARNIX_RenderPageToBmp with a chosen setup; the page bitmap never depends
// on it. Same arguments and failures as the entry.
PdfBitmapPtr RenderPageWithSetup(PdfDocument* document, PdfPage* page, int colorMode,
                                 int targetWidth, int targetHeight, int rotate, int marginX,
                                 int marginY, const PageRenderSetup& setup);

// The two halves of RenderPageWithSetup: RecordPage reads the page and
// records its calls, DrawPageRecording draws them. Drawing needs the
// document's library context and buffers but never the document itself, so
// the document may be read meanwhile (PageAhead records the next page while
// the one before is drawn).
class PageRecording
{
public:
    struct Impl;
    PageRecording();
    ~PageRecording();
    PageRecording(PageRecording&&) noexcept;
    PageRecording& operator=(PageRecording&&) noexcept;
    // False for an empty recording (made by default).
    explicit operator bool() const { return m_impl != nullptr; }
    // About how many bytes of memory the recorded calls hold of their own.
    std::size_t Bytes() const;

private:
    friend PageRecording RecordPage(PdfDocument*, PdfPage*, int, int, int, int, int, int,
                                    const PageRenderSetup&);
    friend PdfBitmapPtr DrawPageRecording(PdfDocument*, PageRecording, const PageRenderSetup&);
    friend class PageAhead;
    std::unique_ptr<Impl> m_impl;
};

// Reads page and records its calls, with the arguments of RenderPageWithSetup;
// the log lines of the render up to its drawing go to the document's log.
PageRecording RecordPage(PdfDocument* document, PdfPage* page, int colorMode, int targetWidth,
                         int targetHeight, int rotate, int marginX, int marginY,
                         const PageRenderSetup& setup);
// Draws a recording of a page of document; the result and log lines as
// RenderPageWithSetup gives them.
PdfBitmapPtr DrawPageRecording(PdfDocument* document, PageRecording recording,
                               const PageRenderSetup& setup);

// What the document's library context holds back of its warnings: the last
// one and how many times it came (said as "... repeated n times..." when
// another comes or the document closes). Kept to be put back when the pages
// read since must leave no trace in the log.
class HeldWarnings
{
public:
    static HeldWarnings Of(PdfDocument* document);
    void PutBack(PdfDocument* document) const;

private:
    std::vector<char> m_message;
    int m_count = 0;
};

// Reads one page of a document ahead on a thread of its own: loads it and,
// when it has the size expected, records it for the render arguments given,
// with its own clone of the document's library context. Its log lines are
// kept and said when the page is taken, so the log reads as if the page had
// been read in its turn. While a page is being read the caller must not use
// the document, nor load, record or drop its pages; drawing a recording is
// fine.
class PageAhead
{
public:
    // The render arguments a recording is made for.
    struct Args
    {
        int colorMode = 1;
        int targetWidth = 0, targetHeight = 0;
        int rotate = 0, marginX = 0, marginY = 0;
        PageRenderSetup setup; // makeRenderer must be empty
        bool SameAs(const Args& o) const;
    };
    explicit PageAhead(PdfDocument* document);
    ~PageAhead(); // waits for the page being read
    PageAhead(const PageAhead&) = delete;
    PageAhead& operator=(const PageAhead&) = delete;

    // Starts reading page index (from 0); recorded with args when its size in
    // points, rounded, is width x height. False (nothing started) when no
    // library context could be cloned.
    // Without record, the page is only loaded.
    bool Start(int index, int width, int height, bool record, const Args& args);
    // Records a page of the caller's on the thread and waits for it: the
    // memory of every recording comes from the same thread's heap. Empty when
    // the thread could not record it.
    PageRecording Record(PdfPage* page, const Args& args);
    // The page being read, once read: true when one was started for index.
    bool Has(int index) const { return m_started && m_index == index; }
    // Waits for the page and hands it over: its load lines are said first;
    // throws the load's PdfError as LoadPage would.
    PdfPagePtr TakePage();
    // The recording, for args like those it was made with, its lines said
    // when drawn; else an empty recording (its lines dropped). Call after
    // TakePage.
    PageRecording TakeRecording(const Args& args);
    // Waits for the page and drops it and its recording, lines unsaid.
    void Drop();

private:
    bool Post(int index, int width, int height, bool record, PdfPage* given, const Args& args);
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_started = false;
    int m_index = -1;
};

} // namespace gdirender
