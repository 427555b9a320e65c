#include "print/gdifilter/render/renderpage.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>

#include "print/gdifilter/render/annots.h"
#include "print/gdifilter/render/layers.h"
#include "print/gdifilter/render/mupdf_internal.h"
#include "print/gdifilter/render/renderdevice.h"
#include "print/gdifilter/render/varnix_renderer.h"

namespace gdirender {

PageFit ComputePageFit(float pageWidth, float pageHeight, int targetWidth, int targetHeight,
                       int rotate, int marginX, int marginY)
{
    PageFit fit;
    fit.areaWidth = marginX > 0 ? targetWidth + 2 * marginX : targetWidth;
    fit.areaHeight = marginY > 0 ? targetHeight + 2 * marginY : targetHeight;
    const int pageW = static_cast<int>(pageWidth);
    const int pageH = static_cast<int>(pageHeight);
    const bool swapped = rotate % 180 != 0;
    const int extX = swapped ? pageH : pageW;
    const int extY = swapped ? pageW : pageH;
    if (extX <= 0 || extY <= 0 || fit.areaWidth <= 0 || fit.areaHeight <= 0)
        throw PdfError("page or target has no size");
    // 32-bit float throughout, as the printer's raster sizes were fixed with it.
    const float areaRatio = float(fit.areaWidth) / float(fit.areaHeight);
    const float pageRatio = float(extX) / float(extY);
    const float scale =
        areaRatio > pageRatio ? float(fit.areaHeight) / float(extY) : float(fit.areaWidth) / float(extX);
    fit.scaledWidth = static_cast<int>(float(pageW) * scale);
    fit.scaledHeight = static_cast<int>(float(pageH) * scale);
    const int devW = swapped ? fit.scaledHeight : fit.scaledWidth;
    const int devH = swapped ? fit.scaledWidth : fit.scaledHeight;
    const int offX = std::max(0, (fit.areaWidth - devW) / 2);
    const int offY = std::max(0, (fit.areaHeight - devH) / 2);
    fit.left = offX;
    fit.top = offY;
    fit.right = offX + std::min(devW, fit.areaWidth);
    fit.bottom = offY + std::min(devH, fit.areaHeight);
    switch (rotate) {
    case 90: fit.rotationCode = 1; break;
    case 180: fit.rotationCode = 2; break;
    case 270:
    case -90: fit.rotationCode = 3; break;
    default: fit.rotationCode = 0; break;
    }
    return fit;
}

namespace {

// Maps the library's page space (origin top-left, y down, after /Rotate) into
// the device rectangle with a quarter-turn code, the way the page's display
// matrix of a PDF page space (origin bottom-left, y up) does.
fz_matrix DisplayMatrix(fz_rect bounds, const PageFit& fit)
{
    const float pw = bounds.x1 - bounds.x0, ph = bounds.y1 - bounds.y0;
    if (pw == 0 || ph == 0)
        return fz_identity;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const float l = float(fit.left), t = float(fit.top), r = float(fit.right), b = float(fit.bottom);
    switch (fit.rotationCode % 4) {
    case 0: x0 = l; y0 = b; x1 = l; y1 = t; x2 = r; y2 = b; break;
    case 1: x0 = l; y0 = t; x1 = r; y1 = t; x2 = l; y2 = b; break;
    case 2: x0 = r; y0 = t; x1 = r; y1 = b; x2 = l; y2 = t; break;
    default: x0 = r; y0 = b; x1 = l; y1 = b; x2 = r; y2 = t; break;
    }
    const fz_matrix display = {(x2 - x0) / pw, (y2 - y0) / pw, (x1 - x0) / ph, (y1 - y0) / ph, x0, y0};
    const fz_matrix flip = {1, 0, 0, -1, -bounds.x0, bounds.y1};
    return fz_concat(flip, display);
}

bool RunPageShim(fz_context* ctx, fz_page* page, fz_device* dev, fz_matrix ctm, char* err,
                 std::size_t errLen)
{
    fz_try(ctx)
    {
        pdf_run_page_contents_with_usage(ctx, pdf_page_from_fz_page(ctx, page), dev, ctm, "Print",
                                         nullptr);
    }
    fz_catch(ctx)
    {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

struct DrawTarget {
    fz_context* ctx = nullptr;
    fz_pixmap* pix = nullptr;
    fz_device* draw = nullptr;
    ~DrawTarget()
    {
        if (ctx) {
            fz_drop_device(ctx, draw);
            fz_drop_pixmap(ctx, pix);
        }
    }
    void DropDevice()
    {
        fz_drop_device(ctx, draw);
        draw = nullptr;
    }
    void DropPixmap()
    {
        fz_drop_pixmap(ctx, pix);
        pix = nullptr;
    }
};

// The area bitmap: RGB with alpha cleared to 0 (transparent) for a page with
// transparency, else RGB cleared to white; and its draw device.
bool CreateAreaShim(fz_context* ctx, int w, int h, bool alpha, bool smooth, fz_pixmap** pix,
                    fz_device** draw)
{
    fz_try(ctx)
    {
        *pix = fz_new_pixmap(ctx, fz_device_rgb(ctx), w, h, nullptr, alpha ? 1 : 0);
        if (alpha)
            fz_clear_pixmap(ctx, *pix);
        else
            fz_clear_pixmap_with_value(ctx, *pix, 255);
        fz_set_text_aa_level(ctx, smooth ? 8 : 0);
        fz_set_graphics_aa_level(ctx, smooth ? 8 : 0);
        *draw = fz_new_draw_device(ctx, fz_identity, *pix);
        if (!smooth)
            fz_enable_device_hints(ctx, *draw, FZ_DONT_INTERPOLATE_IMAGES);
    }
    fz_catch(ctx) { return false; }
    return true;
}

bool CloseShim(fz_context* ctx, fz_device* dev, char* err, std::size_t errLen)
{
    fz_try(ctx) { fz_close_device(ctx, dev); }
    fz_catch(ctx)
    {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

// Flattens the area over white and converts it into out: gray is
// (30 R + 59 G + 11 B) / 100, colour is B, G, R. The area's samples are
// premultiplied when it has alpha; the flatten formula works on straight
// colour, so each sample is divided back first.
void Convert(const fz_pixmap* pix, bool alpha, PdfBitmap* out)
{
    const int w = out->Width(), h = out->Height(), n = pix->n;
    const bool colour = out->Format() == FPDFBitmap_BGR;
    for (int y = 0; y < h; ++y) {
        const unsigned char* s = pix->samples + std::size_t(y) * std::size_t(pix->stride);
        std::uint8_t* d = out->Row(y);
        for (int x = 0; x < w; ++x, s += n) {
            int r = s[0], g = s[1], b = s[2];
            if (alpha) {
                const int a = s[3];
                if (a == 0) {
                    r = g = b = 0;
                } else {
                    r = std::min(255, (r * 255 + a / 2) / a);
                    g = std::min(255, (g * 255 + a / 2) / a);
                    b = std::min(255, (b * 255 + a / 2) / a);
                }
                r = ((255 - a) * 255 + r * a) / 255;
                g = ((255 - a) * 255 + g * a) / 255;
                b = ((255 - a) * 255 + b * a) / 255;
            }
            if (colour) {
                *d++ = std::uint8_t(b);
                *d++ = std::uint8_t(g);
                *d++ = std::uint8_t(r);
            } else {
                *d++ = std::uint8_t((30 * r + 59 * g + 11 * b) / 100);
            }
        }
    }
}

// *rendering is set once the page is past the early failures (no area
// bitmap), from which the entry returns without its exit line.
PdfBitmapPtr RenderPage(PdfDocumentImpl* doc, PdfPageImpl* page, int colorMode, int targetWidth,
                        int targetHeight, int rotate, int marginX, int marginY, bool* rendering)
{
    fz_context* ctx = doc->ctx;
    const LogFn& log = doc->log;
    const PageFit fit = ComputePageFit(page->bounds.x1 - page->bounds.x0,
                                       page->bounds.y1 - page->bounds.y0, targetWidth,
                                       targetHeight, rotate, marginX, marginY);
    const fz_matrix ctm = DisplayMatrix(page->bounds, fit);
    char err[256] = "";

    CPDF_PageRenderContext context;
    auto content = std::make_unique<Layer>(ctx);
    if (!RunPageShim(ctx, page->page, content->Recorder(), ctm, err, sizeof err))
        throw PdfError(std::string("cannot read the page: ") + err);
    const bool transparency = content->NeedsBackgroundAlpha();
    const bool smooth = content->OnlyObjectIsImage();
    if (smooth) {
        doc->Log("Current Page Contains only 1 Image.");
        doc->Log("");
    }

    DrawTarget target;
    target.ctx = ctx;
    if (!CreateAreaShim(ctx, fit.areaWidth, fit.areaHeight, transparency, smooth, &target.pix,
                        &target.draw)) {
        doc->Log("Create Bitmap Failure.");
        return nullptr;
    }

    *rendering = true;
    context.m_pDevice = std::make_unique<RenderDevice>(ctx, target.draw, fit.areaWidth,
                                                       fit.areaHeight, colorMode == 1, log);
    context.m_pPageRenderer = std::make_shared<Varnix_Renderer>(
        2, fit.areaWidth, fit.areaHeight, "", colorMode == 2 ? 2 : 1, 600, 600, log);
    context.m_pDevice->SetRenderer(context.m_pPageRenderer);

    const DeviceRect rect{fit.left, fit.top, fit.right, fit.bottom};
    if (!context.m_pDevice->SetClip_Rect(rect, err, sizeof err))
        throw PdfError(std::string("cannot clip to the page: ") + err);

    context.m_Layers.push_back(std::move(content));
    pdf_page* pdfPage = pdf_page_from_fz_page(ctx, page->page);
    GenerateLinkAppearances(ctx, pdfPage);
    AppendAnnotationLayers(ctx, pdfPage, ctm, /*printing=*/false, &context.m_Layers);

    context.m_pRenderer = std::make_unique<CPDF_ProgressiveRenderer>(
        &context.m_Layers, context.m_pDevice.get(), context.m_pPageRenderer.get(), 1);
    context.m_pRenderer->SetRenderParam(0);
    context.m_pRenderer->Start(nullptr);
    if (context.m_pRenderer->GetStatus() != CPDF_ProgressiveRenderer::Status::kDone)
        throw PdfError("cannot render the page: " + context.m_pRenderer->Error());
    if (!context.m_pDevice->PopClip(err, sizeof err) || !CloseShim(ctx, target.draw, err, sizeof err))
        throw PdfError(std::string("cannot finish the page: ") + err);

    if (transparency)
        doc->Log("Current page has alpha value.");
    auto out = std::make_unique<PdfBitmap>(fit.areaWidth, fit.areaHeight,
                                           colorMode == 2 ? FPDFBitmap_BGR : FPDFBitmap_Gray);
    Convert(target.pix, transparency, out.get());

    Varnix_Renderer::ResetFontDownloadTable(context.m_pPageRenderer->GetFontDownloadTable());
    context.m_pDevice->SetRenderer(nullptr);
    // The area bitmap goes before the margins are cut: at no time does a page
    // hold more than the area bitmap and its converted result.
    context.m_pRenderer.reset();
    context.m_Layers.clear();
    context.m_pDevice.reset();
    target.DropDevice();
    target.DropPixmap();

    if (marginX > 0 || marginY > 0) {
        const int dstStride = PdfBitmap::StrideFor(targetWidth, out->Format());
        if (!cropRawDataToTargetWH(out->Buffer(), std::uint64_t(out->Width()),
                                   std::uint64_t(out->Height()), std::uint64_t(out->Stride()),
                                   std::uint64_t(targetWidth), std::uint64_t(targetHeight),
                                   std::uint64_t(dstStride), unsigned(out->BitsPerPixel()), log)) {
            // An uncut area would print shifted and garbled: fail the page.
            doc->Log("failed in cropRawDataToTargetWH() for outBmp");
            return nullptr;
        }
        out->ShrinkInPlace(targetWidth, targetHeight, dstStride);
    }
    return out;
}

}  // namespace
}  // namespace gdirender

using namespace gdirender;

bool cropRawDataToTargetWH(std::uint8_t* buffer, std::uint64_t srcWidth, std::uint64_t srcHeight,
                           std::uint64_t srcStride, std::uint64_t dstWidth,
                           std::uint64_t dstHeight, std::uint64_t dstStride,
                           unsigned bitsPerPixel, const LogFn& log)
{
    if (srcWidth <= dstWidth && srcHeight <= dstHeight)
        return true;
    if (!buffer || bitsPerPixel == 0 || dstStride > srcStride ||
        srcWidth > (UINT64_MAX / bitsPerPixel)) {
        if (log)
            log("cropRawDataToTargetWH(): window does not fit the raster");
        return false;
    }
    const std::uint64_t left = srcWidth >= dstWidth ? (srcWidth - dstWidth) / 2 : 0;
    const std::uint64_t start = std::uint64_t(bitsPerPixel) * left / 8;
    const std::uint64_t rows = std::min(dstHeight, srcHeight);
    const std::uint64_t top = (srcHeight - rows) / 2;
    // A window row may run into the source row's padding, never past the row.
    const std::uint64_t copy = start < srcStride ? std::min(dstStride, srcStride - start) : 0;
    std::vector<std::uint8_t> row;
    try {
        row.resize(srcStride);
    } catch (const std::exception&) {
        if (log) {
            char line[128];
            std::snprintf(line, sizeof line, "failed to malloc(%" PRIu64 "): %s", srcStride,
                          std::strerror(ENOMEM));
            log(line);
        }
        return false;
    }
    // Destination rows are packed from the start of the buffer; the row copy
    // lets a destination row overlap its own source row.
    for (std::uint64_t y = top; y < top + rows; ++y) {
        std::memcpy(row.data(), buffer + y * srcStride, srcStride);
        std::memcpy(buffer + (y - top) * dstStride, row.data() + start, copy);
    }
    return true;
}

PdfBitmapPtr VARNIX_RenderPageToBmp(PdfDocument* document, PdfPage* page, int colorMode,
                                    int targetWidth, int targetHeight, int rotate, int marginX,
                                    int marginY)
{
    static const char kName[] = "VARNIX_RenderPageToBmp";
    const LogFn* log = document ? &document->Log() : nullptr;
    auto say = [&](const std::string& line) noexcept {
        try {
            if (log && *log)
                (*log)(line);
        } catch (...) {
        }
    };
    say(std::string(kName) + "===>");
    if (!document || !page || page->Impl()->doc != document->Impl())
        return nullptr;
    PdfBitmapPtr result;
    bool rendering = false;
    try {
        result = RenderPage(document->Impl(), page->Impl(), colorMode, targetWidth, targetHeight,
                            rotate, marginX, marginY, &rendering);
    } catch (const std::bad_alloc&) {
        say("out of memory rendering the page");
    } catch (const std::exception& e) {
        say(e.what());
    } catch (...) {
        say("unknown failure rendering the page");
    }
    if (rendering)
        say(std::string("<===") + kName);
    return result;
}
