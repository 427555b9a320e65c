// The page-render entry: fits one PDF page into the printer's raster, renders
// it with its annotations, flattens it over white and returns an 8-bit gray
// (or 24-bit BGR) bitmap of exactly the target size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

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
};

// VARNIX_RenderPageToBmp with a chosen setup; the page bitmap never depends
// on it. Same arguments and failures as the entry.
PdfBitmapPtr RenderPageWithSetup(PdfDocument* document, PdfPage* page, int colorMode,
                                 int targetWidth, int targetHeight, int rotate, int marginX,
                                 int marginY, const PageRenderSetup& setup);

} // namespace gdirender
