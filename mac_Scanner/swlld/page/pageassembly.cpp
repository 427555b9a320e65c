/*
 * Turns the bytes of a scanned page into a finished page in the to-host pool. Compressed data is
 * decoded into a buffer that the caller supplies, rows are then cut or padded to the requested
 * window, and the effect steps work on that same buffer through a shared ImageInfo. The functions
 * keep no state between calls, so the caller owns the buffer and the order of the steps. StorePage
 * comes last, once the record describes the page as it finally is.
 */
#include "mac_Scanner/swlld/page/pageassembly.h"

#include <algorithm>
#include <cstring>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/imageio/jpegdecode.h"

namespace pageassembly {

// *status is read before the first Get, so the caller must set it to something other than
// END_OF_PAGE; otherwise nothing is read and 0 comes back.
std::uint32_t ReadChunkBytes(CDataPoolFile& pool, unsigned char* into, std::uint32_t count,
                             int* status, const std::function<bool()>& stopped)
{
    std::uint32_t got = 0;
    while (got < count && *status != lld::END_OF_PAGE) {
        unsigned int piece = 0;
        *status = pool.Get(into + got, count - got, &piece);
        got += piece;
        if (piece == 0 && *status != lld::END_OF_PAGE) {
            // stopped() is asked only when a Get brought nothing, so bytes already in the pool are
            // still taken after a stop. Without the wait below, the loop would spin while the
            // writer is behind.
            if (stopped())
                break;
            pool.WaitForDateLen(count - got);
        }
    }
    return got;
}

// At 300 dpi with 3 components the limit is 3600 x 5400 x 3 = 58,320,000 bytes. The product is
// formed in 64 bits, and a res of 0 or less counts as 1, so the limit is never zero for a real
// component count.
std::size_t MaxPageBytes(int res, unsigned int components)
{
    constexpr std::uint64_t kWidthInches = 12, kLengthInches = 18;
    const std::uint64_t r = static_cast<std::uint64_t>(std::max(res, 1));
    return static_cast<std::size_t>(r * kWidthInches * r * kLengthInches * components);
}

// *page is filled in only on Decode::Ok; after any other result it still holds what the caller put
// there.
Decode DecodeJpegPage(const std::vector<std::uint8_t>& jpeg, unsigned int components, bool convert,
                      std::size_t maxBytes, const std::function<unsigned char*(std::size_t)>& place,
                      DecodedPage* page, const vx::LogFn& log)
{
    vx::imageio::JpegDecodeOptions options;
    options.components = static_cast<int>(components);
    options.convert = convert;
    options.maxPixelBytes = maxBytes;
    options.onWarning = [&log](const char* warning) {
        LldLog(log, "uncompress jpeg: %s\n", warning);
    };
    // The buffer is requested from inside the decoder, once the frame's size is known, so place()
    // gets the exact byte count of the decoded page.
    vx::imageio::JpegBufferSink sink([&place](const vx::imageio::JpegFrame& frame) {
        return place(frame.bytesPerRow * std::size_t(frame.height));
    });
    const vx::imageio::JpegResult r =
        vx::imageio::DecodeJpeg(jpeg.data(), jpeg.size(), options, sink);
    using vx::imageio::JpegStatus;
    switch (r.status) {
    case JpegStatus::Ok:
        page->width = static_cast<unsigned int>(r.frame.width);
        page->height = static_cast<unsigned int>(r.frame.height);
        page->components = static_cast<unsigned int>(r.frame.components);
        LldLog(log, "nWidth = %u, nHeight = %u, nDepth = %u\n", page->width, page->height,
               page->components);
        return Decode::Ok;
    case JpegStatus::NoRoom:
    case JpegStatus::TooLarge:
        LldLog(log, "uncompress jpeg: no memory for the page (%s)\n", r.reason.c_str());
        return Decode::NoMemory;
    case JpegStatus::Truncated:
        LldLog(log, "uncompress jpeg: %s\n", r.reason.c_str());
        return Decode::Truncated;
    // Every status not named above counts as Broken, including any that the decoder may gain
    // later.
    default:
        LldLog(log, "uncompress jpeg, JPEG code has signaled an error\n");
        LldLog(log, "uncompress jpeg: %s\n", r.reason.c_str());
        return Decode::Broken;
    }
}

// With 3 bytes a pixel, srcW 100, skip 10 and dstW 100, a row has 300 bytes, 30 are skipped, 270
// are copied and the last 30 become white. With dstW 80, 240 bytes are copied and nothing is
// padded.
void PlaceRows(const unsigned char* src, unsigned int srcW, unsigned int srcH, unsigned int srcRows,
               unsigned int bytesPP, unsigned char* dst, unsigned int dstW, unsigned int dstH,
               unsigned int skip)
{
    const std::size_t srcLB = std::size_t(srcW) * bytesPP, dstLB = std::size_t(dstW) * bytesPP;
    // The skip is held to the row's length, so the unsigned subtraction below cannot wrap; a skip
    // past the row copies nothing and leaves the row white.
    const std::size_t skipBytes = std::min(srcLB, std::size_t(skip) * bytesPP);
    const std::size_t take = std::min(dstLB, srcLB - skipBytes);
    const std::size_t rows = std::min({srcRows, srcH, dstH});
    auto place = [&](std::size_t y) {
        unsigned char* out = dst + dstLB * y;
        // memmove is needed because a row's source and target may overlap when both pages share
        // one buffer.
        std::memmove(out, src + srcLB * y + skipBytes, take);
        if (take < dstLB)
            std::memset(out + take, kWhite, dstLB - take);
    };
    // In one buffer, rows that get shorter move up from the first, rows that
    // get longer move down from the last: no row is overwritten before it
    // was copied.
    if (dstLB <= srcLB) {
        for (std::size_t y = 0; y < rows; ++y)
            place(y);
    } else {
        // Testing before the decrement lets the unsigned counter stop after row 0 and skip the
        // loop when rows is 0.
        for (std::size_t y = rows; y-- > 0;)
            place(y);
    }
    // This must follow the copying: in a shared buffer the area below the last placed row may
    // still hold source rows.
    if (rows < dstH)
        std::memset(dst + dstLB * rows, kWhite, dstLB * (dstH - rows));
}

St_EdgeEraseLen EdgeErasePixels(const tagScanParameter& p, int res)
{
    auto px = [res](unsigned v) {
        // 500 hundredths of a millimetre at 300 dpi give 500 * 300 / 25.4 / 100 = 59.06, which the
        // cast cuts to 59.
        return static_cast<std::int32_t>(static_cast<double>(v) * res / 25.4 / 100.0);
    };
    St_EdgeEraseLen e;
    e.left = px(p.EdgeEraseLeft);
    e.top = px(p.EdgeEraseTop);
    e.right = px(p.EdgeEraseRight);
    e.bottom = px(p.EdgeEraseBottom);
    return e;
}

void RemovePageBackground(CImageEffect& effect, ImageInfo& info, unsigned char* page,
                          const tagScanParameter& p)
{
    const std::uint8_t* c = p.BackgroundColor;
    if (p.RemoveBackGround == 3) {
        // Only whether each byte is zero matters here: {10, 0, 5} gives 1 | 4 = 5.
        const char mask = static_cast<char>((c[0] ? 1 : 0) | (c[1] ? 2 : 0) | (c[2] ? 4 : 0));
        effect.RemoveBackGround(info, page, 0, 0, 0, mask);
    } else if (p.RemoveBackGround == 2) {
        // The first byte goes lowest: {0x10, 0x20, 0x30} becomes 0x302010.
        effect.RemoveBackGround(info, page, 0, c[0] | (c[1] << 8) | (c[2] << 16), 0, 0);
    } else if (p.RemoveBackGround != 0) {
        effect.RemoveBackGround(info, page, 1, 0, 0, 0);
    }
}

#if VX_SCANLIB_FULL

bool DetectBlank(CImageEffect& effect, ImageInfo& info, unsigned char* page,
                 const tagScanParameter& p)
{
    if (!p.DetectionBlankPage)
        return false;
    // Starting at 0 means that a page counts as blank only if the detector says so.
    unsigned int blank = 0;
    effect.DetectBlankPage(info, page, &blank);
    return blank != 0;
}

// The steps share info and page, so each one starts from what the step before left there; changing
// the order changes their input. Colour detection comes last and judges the corrected page.
bool RunDocumentSteps(CImageEffect& effect, ImageInfo& info, unsigned char* page, std::size_t cap,
                      const tagScanParameter& p, const DocumentStepOptions& options,
                      const vx::LogFn& log)
{
    unsigned long outLen = static_cast<unsigned long>(cap);
    auto logStep = [&](const char* step) {
        if (options.logSteps)
            LldLog(log,
                   "FitData(%s): SrcImg.ImageWidth = %d, SrcImg.ImageHeight = %d, "
                   "SrcImg.ImageLineBytes=%d\n",
                   step, static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageHeight),
                   static_cast<int>(info.ImageLineBytes));
    };
    if (p.AutoDeskew) {
        effect.AutoRotate(info, page, &outLen);
        logStep("AutoRotate");
    }
    if (p.FillHole) {
        effect.FillHole(info, page, &outLen);
        logStep("FillHole");
    }
    if (p.AutoSize == 1) {
        effect.AutoCrop(info, page, &outLen);
        logStep("AutoCrop");
    } else if (p.AutoSize == 2) {
        // An engine's own ID-card threshold holds for the card's search only.
        if (options.idCardThreshold != kNoThreshold)
            info.ThresholdOverride = options.idCardThreshold;
        effect.IDCardScan(info, page, &outLen);
        // The override returns to kNoThreshold, not to a value that info held before the search.
        if (options.idCardThreshold != kNoThreshold)
            info.ThresholdOverride = kNoThreshold;
        logStep("IDCardScan");
    }
    if (options.colourCorrection && p.ColorCorrection >= 1 && p.ColorCorrection <= 3) {
        // The host counts the corrections from 1 and the effect from 0, so 3 is passed as 2;
        // values outside 1 to 3 skip the step.
        effect.ColorCorrection(info, page, &outLen, p.ColorCorrection - 1);
        logStep("ColorCorrection");
    }
    if (!options.autoColour)
        return true;
    // Starts as colour, so the page is reduced to gray only when the detector writes exactly 0.
    int colour = 1;
    effect.DetectColor(info, page, &colour);
    if (options.logSteps)
        LldLog(log, "FitData(DetectColor):  isColor=%d\n", colour);
    if (colour == 0) {
        unsigned long grayLen = 0;
        effect.ConvertRGBtoGray(page, info, static_cast<unsigned long>(cap), &grayLen);
        if (options.logSteps)
            LldLog(log,
                   "FitData(ConvertRGBtoGray): SrcImg.ImageWidth = %d, SrcImg.ImageHeight = %d, "
                   "SrcImg.ImageLineBytes=%d, grayDataLen=%d\n",
                   static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageHeight),
                   static_cast<int>(info.ImageLineBytes), static_cast<int>(grayLen));
    }
    return colour != 0;
}

#endif

void ToneSettingsFrom(const tagScanParameter& p, AdjustParameter* a)
{
    a->bright.All = p.Brightness[0];
    a->bright.R = p.Brightness[1];
    a->bright.G = p.Brightness[2];
    a->bright.B = p.Brightness[3];
    a->contrast.All = p.Contrast[0];
    a->contrast.R = p.Contrast[1];
    a->contrast.G = p.Contrast[2];
    a->contrast.B = p.Contrast[3];
    a->curve.All = p.ColorCurse[0];
    a->curve.R = p.ColorCurse[1];
    a->curve.G = p.ColorCurse[2];
    a->curve.B = p.ColorCurse[3];
    a->descreen = p.Descreen;
    a->fade = p.Fade;
    a->invert = p.ImageOpposite;
    // 10 stands for a gamma of 1.0, so a block that leaves the field at 0 gets a neutral curve.
    a->gamma = p.Gamma != 0 ? p.Gamma : 10;
    if (p.colorMode == LLD_COLOR_BW)
        a->threshold = p.Halftone ? -1 : p.Threshold;
}

bool StorePage(CDataPoolFile& pool, const TagPageInfo& record, const unsigned char* page,
               std::size_t bytes, const vx::LogFn& log)
{
    pool.SetImageInfo(&record);
    unsigned int written = 0;
    pool.Put(page, static_cast<unsigned int>(bytes), &written);
    // The pool's count is compared with the full size_t, so a size cut by the cast to unsigned int
    // cannot pass as a complete write.
    if (written != bytes) {
        LldLog(log, "FitData(): the host's pool took %u of %zu bytes\n", written, bytes);
        return false;
    }
    return true;
}

} // namespace pageassembly
