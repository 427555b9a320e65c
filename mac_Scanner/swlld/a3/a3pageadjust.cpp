// CTScanner_A3: the page side. The data-adjustment thread takes the chunks
// that the scan thread stored in m_DataPoolFormMFP, spools each page into a
// temporary file ("ScanDataAdj_<time><rnd>-<n>.jpg", removed after the page),
// decodes JPEG pages with libjpeg-turbo, fits the page to the host's window
// (rotation, scaling, centring, white fill), runs the image effects and puts
// the finished page with its TagPageInfo into m_DataPoolToTwain.
//
// Buffers: pixels are packed lines top-down, gray one byte a pixel, colour
// R,G,B; white is 0xFF.
#include "mac_Scanner/swlld/a3/tscanner_a3.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mac_Scanner/swlld/a3/a3pagegeometry.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/page/pageassembly.h"
#include "mac_Scanner/swlld/page/pagespool.h"
#include "platform/base/winport.h"

using pageassembly::kWhite;

namespace {

// The page side gives up waiting for the device when the host has read one
// page and nothing more came for this long.
constexpr unsigned int kFirstPageReadTimeoutMs = 180000;

// The page's spool file could not be read back (a code of this engine's own,
// outside the device's codes).
constexpr unsigned int kSpoolUnreadable = 21;

#if VX_SCANLIB_FULL
// ImageScaleRate (per cent) that scales the delivered page.
constexpr unsigned int kMinScaleRate = 25;
constexpr unsigned int kMaxScaleRate = 400;
constexpr unsigned int kUnscaledRate = 100;
// A 1200 dpi request is scanned at a lower resolution and scaled up whole.
constexpr int kScaledUpRes = 1200;
#endif

} // namespace

void CTScanner_A3::FailPage(unsigned int code)
{
    m_bPageSideError = true;
    SetLastErrorIfNone(code);
}

bool CTScanner_A3::JpegToRawData(const std::string& path, unsigned int* width, unsigned int* height,
                                 unsigned int* components)
{
    LldLog(m_log, "Open file(%s)\n", path.c_str());
    std::vector<std::uint8_t> jpeg;
    FILE* f = std::fopen(path.c_str(), "rbe");
    if (f != nullptr) {
        struct stat st
        {};
        if (::fstat(::fileno(f), &st) == 0 && st.st_size > 0) {
            try {
                jpeg.resize(static_cast<std::size_t>(st.st_size));
            } catch (const std::bad_alloc&) {
                jpeg.clear();
            }
            if (std::fread(jpeg.data(), 1, jpeg.size(), f) != jpeg.size())
                jpeg.clear();
        }
        std::fclose(f);
    }
    if (jpeg.empty()) {
        LldLog(m_log, "open jpeg file fail\n");
        FailPage(kSpoolUnreadable);
        return false;
    }
    if (jpeg.size() < 2 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        LldLog(m_log, "uncompress fail (jpeg file is corrupted, it maybe not jpeg file)\n");
    else if (jpeg[jpeg.size() - 2] != 0xFF || jpeg[jpeg.size() - 1] != 0xD9)
        LldLog(m_log, "uncompress fail (jpeg file is corrupted)\n");

    // The job decides the layout of the page buffer: a gray stream in a colour
    // job is expanded to R,G,B by the decoder and a colour stream in a gray
    // job reduced to its luminance, so the buffer always holds what the
    // fitting step reads.
    const unsigned int want = JobComponents();
    pageassembly::DecodedPage page;
    const pageassembly::Decode rc = pageassembly::DecodeJpegPage(
        jpeg, want, true, pageassembly::MaxPageBytes(DeviceRes(), want),
        [this](std::size_t bytes) {
            return EnsurePageBuffer(bytes) ? m_pImageBuffer.get() : nullptr;
        },
        &page, m_log);
    switch (rc) {
    case pageassembly::Decode::Ok:
        *width = page.width;
        *height = page.height;
        *components = want;
        return true;
    case pageassembly::Decode::Truncated:
        // Never delivered as a whole page padded out by the decoder.
        FailPage(lld::ERROR_DeviceIO);
        return false;
    default:
        FailPage(lld::ERROR_NoEnoughMemory);
        return false;
    }
}

// What the page side keeps from step to step (the data-adjustment thread's
// own).
struct CTScanner_A3::PageSide
{
    std::vector<unsigned char> work; // one chunk's bytes
    std::string folder;              // the spool files' private folder
    int counter = 1;                 // spool file names
    bool newPage = true;             // no chunk of the current page read yet
    bool toHostStarted = false;      // the page is begun in m_DataPoolToTwain
    a3pages::PageChunks chunks;      // what the current page's records said
    int fromPage = 0;                // pages begun from the from-device pool
    int side = a3page::kSideFeeder;  // not known yet: a feeder page
    bool pageBack = false;
    PageSpool spool;
    std::string spoolName;
};

bool CTScanner_A3::PageComplete(const PageSide& ps) const
{
    // The page being (or about to be) read was received whole: an error or a
    // stop that came later does not take it from the host. A host cancel does.
    const int page = ps.newPage ? ps.fromPage + 1 : ps.fromPage;
    return !m_bCancel.load() && m_completePages.load() >= page;
}

CTScanner_A3::PageStep CTScanner_A3::WaitForChunk(PageSide& ps)
{
    const unsigned int tick = GetTickCount();
    for (;;) {
        const int st = m_state.load();
        if (st == A3_State_Closed ||
            ((st == A3_State_Stop || m_nLastError.load() != 0) && !PageComplete(ps))) {
            if (m_nLastError.load() == 0)
                SetLastErrorIfNone(m_bCancel.load() ? lld::ERROR_Abortscanjob
                                                    : lld::ERROR_ParameterInvalid);
            LldLog(m_log, "CTScanner_A3::DataAdj: return m_nLastError, m_nLastError= %d.\n",
                   static_cast<int>(m_nLastError.load()));
            return PageStep::Leave;
        }
        if (m_ReadPages.load() == 1 && GetTickCount() - tick >= kFirstPageReadTimeoutMs) {
            LldLog(m_log, "CTScanner_A3::DataAdj: WaitForFreeLen 3 minutes TIMEOUT");
            return PageStep::Leave;
        }
        const int w = m_DataPoolFormMFP.WaitForDateLen(pageassembly::kChunkRecordBytes);
        switch (w) {
        case 0:
            return PageStep::Chunk;
        case lld::ERROR_NoEnoughSpace:
            FailPage(lld::ERROR_NoEnoughSpace);
            CancelScan();
            LldLog(m_log, "CTScanner_A3::DataAdj: ERROR_NoEnoughSpace and Abort Scan\n");
            return PageStep::Leave;
        case lld::ERROR_MisPick:
        case lld::END_OF_JOB:
            return PageStep::Leave;
        case lld::ERROR_EndOfData: {
            // No data where a page would begin, and the device's job is
            // over: there is no further page (a job that ended before its
            // first page, or after its last).
            if (ps.newPage && m_DataPoolFormMFP.NoPageLeft()) {
                LldLog(m_log, "CTScanner_A3::DataAdj: the job ended without a further page\n");
                return PageStep::Leave;
            }
            unsigned int n = 0;
            m_DataPoolFormMFP.Get(ps.work.data(), 0, &n); // moves the reader past the page
            return PageStep::PageEnd;
        }
        case lld::ERROR_IMAGE_INFO: {
            TagPageInfo info{};
            if (m_DataPoolFormMFP.GetImageInfo(&info) == 0) {
                ps.pageBack = info.isDADFBackSide != 0;
                if (info.isAutoSrcADF == 1)
                    ps.side = a3page::kSideFront;
                else
                    ps.side = info.isDADFBackSide ? a3page::kSideBack : a3page::kSideFeeder;
            }
            break;
        }
        default:
            break; // 30, 258: the pool has waited for the writer; ask again
        }
    }
}

CTScanner_A3::PageStep CTScanner_A3::TakeChunk(PageSide& ps)
{
    A3ChunkRecord rec{};
    unsigned int n = 0;
    int r = m_DataPoolFormMFP.Get(&rec, sizeof rec, &n);
    if (n < sizeof rec) // the record is not all there yet, or the page ended
        return r == lld::END_OF_PAGE ? PageStep::PageEnd : PageStep::Again;
    if (ps.newPage) {
        ps.newPage = false;
        ++ps.fromPage;
        if (!m_DataPoolToTwain.ResetPool()) {
            FailPage(lld::ERROR_NoEnoughSpace);
            CancelScan();
            LldLog(m_log, "CTScanner_A3::DataAdj: no page file and Abort Scan\n");
            return PageStep::Leave;
        }
        ps.toHostStarted = true;
        ++m_PageNum;
        LldLog(m_log, "CTScanner_A3::DataAdj: m_DataPoolToTwain.ResetPool()\n");
    }
    if (rec.bytes > ps.work.size()) {
        try {
            ps.work.resize(rec.bytes);
        } catch (const std::bad_alloc&) {
            FailPage(lld::ERROR_NoEnoughMemory);
            CancelScan();
            return PageStep::Leave;
        }
    }
    ps.chunks.NoteRecord(rec);
    const unsigned int got =
        pageassembly::ReadChunkBytes(m_DataPoolFormMFP, ps.work.data(), rec.bytes, &r, [this] {
            return m_state.load() == A3_State_Stop || m_nLastError.load() != 0;
        });
    if ((m_param.MixedSize || (m_param.PanelScanFlag && m_platformType == 13)) &&
        ps.chunks.NoteReportedHeight(rec)) {
        LldLog(m_log,
               "CTScanner_A3::DataAdj:nReportHeight=%u, nScanDataInfo.ImageHeight=%u, "
               "m_ReadImageLength=%u\n",
               ps.chunks.ReportedHeight(), rec.NumberOfRows, m_ReadImageLength.load());
    }
    if (got > 0) {
        if (!ps.spool.IsOpen()) {
            if (!ps.spool.Create(ps.spoolName)) {
                const int e = errno;
                LldLog(m_log, "CTScanner_A3::DataAdj:JpegFileF.Open(erron=%d, reason=%s) false\n",
                       e, std::strerror(e));
                FailPage(lld::ERROR_NoEnoughSpace);
                CancelScan();
                return PageStep::Leave;
            }
            if (!ps.chunks.Jpeg())
                LldLog(m_log, "CTScanner_A3::DataAdj:strFileName is :%s\n",
                       ps.spool.Path().c_str());
        }
        if (!ps.spool.Append(ps.work.data(), got)) {
            LldLog(m_log, "CTScanner_A3::DataAdj: spool write failed\n");
            FailPage(lld::ERROR_NoEnoughSpace);
            CancelScan();
            return PageStep::Leave;
        }
        if (!ps.spool.Flush())
            LldLog(m_log, "CTScanner_A3::DataAdj: flush failed\n");
        ps.chunks.NoteSpooled(rec);
    }
    return r == lld::END_OF_PAGE ? PageStep::PageEnd : PageStep::Chunk;
}

bool CTScanner_A3::FinishPage(PageSide& ps)
{
    const bool back = m_bManualDuplexJob.load() && ps.pageBack;
    const bool ownSize = m_param.MixedSize || (m_param.PanelScanFlag && m_platformType == 13);
    const unsigned int R = static_cast<unsigned int>(m_nRes);
    const unsigned int M = static_cast<unsigned int>(DeviceRes());
    if (ps.chunks.Jpeg() && ps.spool.IsOpen()) {
        ps.spool.CloseFile();
        if (m_param.ScanDataType > 2) {
            // The host takes the JPEG stream as it came.
            m_DataPoolToTwain.SetDataType(1);
            std::vector<std::uint8_t> jpeg;
            if (!ps.spool.ReadAll(&jpeg)) {
                FailPage(lld::ERROR_NoEnoughMemory);
                CancelScan();
                return false;
            }
            TagPageInfo info{};
            info.datatype = 1;
            pageassembly::StorePage(m_DataPoolToTwain, info, jpeg.data(), jpeg.size(), m_log);
            return true;
        }
        m_DataPoolToTwain.SetDataType(0);
        unsigned int w = 0, h = 0, comps = 0;
        if (!JpegToRawData(ps.spool.Path(), &w, &h, &comps)) {
            LldLog(m_log, "CTScanner_A3::DataAdj: Abort Scan\n");
            ps.spool.Remove();
            return false;
        }
        if (ownSize) {
            // The page's own size is the output size.
            m_outWidth = w * R / M;
            m_outLenght = h * R / M;
            m_iLineBytesOut = m_outWidth * comps;
#if VX_SCANLIB_FULL
            if (m_bImageScale) {
                m_scaledWidth = w;
                m_scaledHeight = h;
            }
#endif
        }
        FitPage(w, h, comps, ps.side, back);
        return true;
    }
    if (!ps.chunks.Raw() || !ps.spool.IsOpen() || ps.chunks.Lines() == 0 ||
        m_param.ScanDataType > 2)
        return true; // nothing to deliver (a raw page the host asked as JPEG has no file)
    ps.spool.CloseFile();
    const unsigned int width = ps.chunks.Width(), depth = ps.chunks.Depth();
    m_DataPoolToTwain.SetDataType(0);
    FILE* f = std::fopen(ps.spool.Path().c_str(), "rbe");
    if (f == nullptr) {
        LldLog(m_log, "Open file(%s) fail\n", ps.spool.Path().c_str());
        FailPage(kSpoolUnreadable);
        return false;
    }
    // Lines and width come from the device: the page is what the spool file
    // holds, in whole lines of the announced width.
    struct stat st
    {};
    const std::uint64_t fileBytes =
        ::fstat(::fileno(f), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    const std::size_t bytes = static_cast<std::size_t>(ps.chunks.RawPageBytes(fileBytes));
    if (!EnsurePageBuffer(bytes)) {
        std::fclose(f);
        FailPage(lld::ERROR_NoEnoughMemory);
        CancelScan();
        return false;
    }
    const std::size_t got = std::fread(m_pImageBuffer.get(), 1, bytes, f);
    std::fclose(f);
    const unsigned int fullLines =
        static_cast<unsigned int>(got / std::max<std::size_t>(std::size_t(width) * depth, 1));
    if (ownSize) {
        const unsigned int reported = ps.chunks.ReportedHeight();
        const unsigned int h = reported != 0 ? reported : fullLines;
        m_outWidth = width * R / M;
        m_outLenght = h * R / M;
        m_iLineBytesOut = m_outWidth * depth;
    }
    FitPage(width, fullLines, depth, ps.side, back);
    return true;
}

void CTScanner_A3::DataAdj()
{
    PageSide ps;
    try {
        ps.work.resize(std::size_t(64) * std::max(m_iLineBytesIn, 1u));
    } catch (const std::bad_alloc&) {
        FailPage(lld::ERROR_NoEnoughMemory);
        LldLog(m_log, "CTScanner_A3::DataAdj  State_Stop\n");
        CancelScan();
        LldLog(m_log, "CTScanner_A3::DataAdj: mERROR_NoEnoughMemory and Abort Scan\n");
        m_DataPoolToTwain.EndJob();
        return;
    }
    LldLog(m_log, "CTScanner_A3::DataAdj BEGIN\n");
    // The page spool files live in the from-device pool's private folder.
    ps.folder = m_DataPoolFormMFP.PrivateFolder();
    if (ps.folder.empty()) {
        FailPage(lld::ERROR_NoEnoughSpace);
        CancelScan();
        LldLog(m_log, "CTScanner_A3::DataAdj: no private folder and Abort Scan\n");
        m_DataPoolToTwain.EndJob();
        return;
    }

    for (;;) {
        if (ps.spoolName.empty()) {
            ps.spoolName = SpoolFileName(ps.folder, "ScanDataAdj_", ps.counter++, true);
            LldLog(m_log, "CTScanner_A3::DataAdj: fileName=%s\n", ps.spoolName.c_str());
            ps.chunks.Reset();
        }
        PageStep step = WaitForChunk(ps);
        if (step == PageStep::Chunk)
            step = TakeChunk(ps);
        if (step == PageStep::Leave)
            break;
        if (step != PageStep::PageEnd)
            continue;
        // A page cut short by a failed read or a cancel is never delivered
        // as if it were whole (a complete packet would have cleared the code).
        if ((m_nLastError.load() != 0 || m_state.load() == A3_State_Stop) && !PageComplete(ps)) {
            LldLog(m_log, "CTScanner_A3::DataAdj: page ended by an error (%d), not delivered\n",
                   static_cast<int>(m_nLastError.load()));
            break;
        }
        if (!FinishPage(ps))
            break;
        ps.spool.Remove();
        ps.spoolName.clear();
        ps.chunks.Reset();
        ps.side = a3page::kSideFeeder;
        ps.pageBack = false;

        // ---- page end ----
        if (ps.toHostStarted) {
            m_DataPoolToTwain.EndData();
            LldLog(m_log, "CTScanner_A3::DataAdj: m_DataPoolToTwain.EndData()\n");
            ps.toHostStarted = false;
        }
        LldLog(m_log, "CTScanner_A3::DataAdj: page end.\n");
        if (m_bPageSideError.load())
            break;
        int w;
        while ((w = m_DataPoolFormMFP.WaitForDateLen(pageassembly::kChunkRecordBytes)) ==
               POOL_WAIT_WRITER) {
            if (m_state.load() == A3_State_Stop)
                break;
        }
        if (w == lld::END_OF_JOB)
            break;
        ps.newPage = true;
    }

    ps.spool.Remove();
    // A job that ended without a single page is a failed job: the device
    // took no sheet from the feeder, or ended a flatbed job before its page.
    if (ps.fromPage == 0 && m_nLastError.load() == 0 && !m_bCancel.load()) {
        const unsigned int code =
            m_nScanSrc.load() != SCANSRC_FLATBED ? lld::ERROR_MisPick : lld::ERROR_JobEndedByDevice;
        LldLog(m_log, "CTScanner_A3::DataAdj: the job ended without a page (%u)\n", code);
        SetLastErrorIfNone(code);
    }
    LldLog(m_log, "CTScanner_A3::DataAdj:  END\n");
    LldLog(m_log, "CTScanner_A3::DataAdj: m_DataPoolToTwain.EndJob()\n");
    m_DataPoolToTwain.EndJob();
}

// ---------------------------------------------------------------- fitting

unsigned int CTScanner_A3::JobComponents() const
{
    // A black-and-white ID card is scanned in colour.
    return m_nBitsPerPixel == 24 || (m_colorMode == LLD_COLOR_BW && m_param.AutoSize == 2) ? 3 : 1;
}

int CTScanner_A3::DeviceRes() const
{
#if VX_SCANLIB_FULL
    return m_nResMFP;
#else
    return m_nRes;
#endif
}

void CTScanner_A3::FitPage(unsigned int width, unsigned int height, unsigned int bytesPP, int side,
                           bool backSide)
{
#if VX_SCANLIB_FULL
    if (m_bImageScale && m_nRes == kScaledUpRes) {
        FitDataScale(width, height, bytesPP, backSide);
        return;
    }
#endif
    FitData(width, height, bytesPP, side, backSide);
}

void CTScanner_A3::FitData(unsigned int width, unsigned int height, unsigned int bytesPP, int side,
                           bool backSide)
{
    LldLog(m_log, "FitData(): in %u x %u, out %u x %u, depth %u\n", width, height, m_outWidth,
           m_outLenght, bytesPP);
    if (!m_pImageBuffer || width == 0 || height == 0) {
        FailPage(lld::ERROR_NoEnoughMemory);
        LldLog(m_log, "FitData(): pData = NULL\n");
        return;
    }
    const int rot = a3page::RotationFor(m_param, m_nScanSrc.load(), side);
    LldLog(m_log, "FitData(): ImageRotateVal = %d, nRotateValue = %d\n", m_param.ImageRotateVal,
           rot);
    unsigned int inW = width, inH = height;
    unsigned int outW = m_outWidth, outH = m_outLenght;
    const unsigned char bits = static_cast<unsigned char>(bytesPP * 8);
    unsigned char* data = m_pImageBuffer.get();
    if (rot == 90 || rot == 270) {
        const int rc = rot == 90 ? m_imageEffect.Rotate90(inH, inW, bits, data)
                                 : m_imageEffect.Rotate270(inH, inW, bits, data);
        if (rc != 0) {
            FailPage(lld::ERROR_NoEnoughMemory);
            return;
        }
        std::swap(inW, inH);
        std::swap(outW, outH);
    } else if (rot == 180) {
        m_imageEffect.Rotate180(inH, inW, bits, data);
    }

    // The fitted page: in place in the page buffer when its lines already
    // have the output's width (the common case: the device scanned exactly
    // the window), else a new white buffer the input is copied or scaled into.
    const std::size_t outBytes = std::size_t(outW) * bytesPP * outH;
    std::vector<unsigned char> fitted;
    unsigned char* page = nullptr;
    std::size_t pageCap = 0;
    if (!ImageScale() && inW == outW && m_imageBufferSize >= outBytes) {
        page = data;
        pageCap = m_imageBufferSize;
        if (inH < outH) {
            LldLog(m_log, "FitData(): input has %u lines, output %u: the rest is white\n", inH,
                   outH);
            std::memset(page + std::size_t(inW) * bytesPP * inH, kWhite,
                        std::size_t(inW) * bytesPP * (outH - inH));
        }
    } else {
        try {
            fitted.assign(outBytes, kWhite);
        } catch (const std::bad_alloc&) {
            LldLog(m_log, "FitData():pBuf == NULL\n");
            FailPage(lld::ERROR_NoEnoughMemory);
            CancelScan();
            return;
        }
        page = fitted.data();
        pageCap = fitted.size();
#if VX_SCANLIB_FULL
        if (m_bImageScale) {
            unsigned long dstLen = static_cast<unsigned long>(pageCap);
            const int rc = m_imageEffect.ScaleFullImage(
                data, static_cast<unsigned long>(std::size_t(inW) * bytesPP * inH), page, &dstLen,
                static_cast<unsigned char>(bytesPP), inW, inH, outW, outH);
            if (rc != 0) {
                FailPage(lld::ERROR_NoEnoughMemory);
                return;
            }
        } else
#endif
        {
            // Feeder pages wider than the window are centred; flatbed pages
            // keep their left edge (the window starts where the host asked).
            const unsigned int skip = a3page::CentreSkip(m_nScanSrc.load(), inW, outW);
            if (inH < outH)
                LldLog(m_log, "FitData(): input has %u lines, output %u: the rest is white\n", inH,
                       outH);
            pageassembly::PlaceRows(data, inW, inH, inH, bytesPP, page, outW, outH, skip);
        }
    }

    ImageInfo info{};
    if (m_colorMode == LLD_COLOR_RGB || m_colorMode == LLD_COLOR_AUTO)
        info.BitsPerPixel = 24;
    else if (m_colorMode == LLD_COLOR_GRAY)
        info.BitsPerPixel = 8;
    else
        info.BitsPerPixel = bytesPP == 3 ? 24 : 8;
    if (bytesPP == 3)
        info.BitsPerPixel = 24;
    info.ImageWidth = outW;
    info.ImageHeight = outH;
    info.ImageLineBytes = outW * bytesPP;
    info.StartLine = 0;
    info.iResolution = static_cast<std::uint32_t>(m_nRes);
    info.ThresholdOverride = pageassembly::kNoThreshold;
    if (m_colorMode == LLD_COLOR_BW) {
        if (m_adjust.threshold >= 0 && m_adjust.threshold <= 255)
            info.ThresholdOverride = static_cast<std::uint16_t>(m_adjust.threshold);
        info.AlignTo32 = m_param.AlignTo32 != 0 ? 1 : 0;
    }

    // Edge erase: 1/100 mm to pixels at the requested resolution.
    if (m_param.EdgeEraseLeft || m_param.EdgeEraseTop || m_param.EdgeEraseRight ||
        m_param.EdgeEraseBottom) {
        const St_EdgeEraseLen e = a3page::PageEdgeErase(
            m_param, m_nRes, m_colorMode, m_nScanSrc.load(), inW, inH, outW, outH, ImageScale());
        m_imageEffect.ImgEdgeErase(page, info, e, 0, static_cast<int>(outH));
    }

    bool isBlank = false;
    bool isColour = m_colorMode != LLD_COLOR_GRAY && m_colorMode != LLD_COLOR_BW;
#if VX_SCANLIB_FULL
    isBlank = pageassembly::DetectBlank(m_imageEffect, info, page, m_param);
#endif
    if (!isBlank && info.BitsPerPixel >= 8)
        pageassembly::RemovePageBackground(m_imageEffect, info, page, m_param);
#if VX_SCANLIB_FULL
    pageassembly::DocumentStepOptions steps;
    steps.colourCorrection = m_platformType != 13; // this platform corrects colour itself
    steps.autoColour = m_colorMode == LLD_COLOR_AUTO;
    const bool hasColour =
        pageassembly::RunDocumentSteps(m_imageEffect, info, page, pageCap, m_param, steps, m_log);
    if (m_colorMode == LLD_COLOR_AUTO)
        isColour = hasColour;
#endif
    LldLog(m_log, "FitData(): page %u x %u after the document steps\n", info.ImageWidth,
           info.ImageHeight);
    DeliverPage(info, page, pageCap, isBlank, isColour, backSide);
    LldLog(m_log, "FitData(): End\n");
}

#if VX_SCANLIB_FULL
void CTScanner_A3::FitDataScale(unsigned int width, unsigned int height, unsigned int bytesPP,
                                bool backSide)
{
    LldLog(m_log, "FitDataScale(): in %u x %u, scaled page %u x %u\n", width, height, m_scaledWidth,
           m_scaledHeight);
    if (!m_pImageBuffer || width == 0 || height == 0) {
        LldLog(m_log, "FitDataScale(): pData = NULL\n");
        FailPage(lld::ERROR_NoEnoughMemory);
        return;
    }
    const unsigned int sw = m_scaledWidth, sh = m_scaledHeight;
    std::vector<unsigned char> scaled;
    try {
        scaled.assign(std::size_t(sw) * bytesPP * sh, kWhite);
    } catch (const std::bad_alloc&) {
        LldLog(m_log, " FitDataScale():pBuf == NULL\n");
        CancelScan();
        FailPage(lld::ERROR_NoEnoughMemory);
        return;
    }
    if (height < sh)
        LldLog(m_log, "FitData(): input has %u lines, output %u: the rest is white\n", height, sh);
    pageassembly::PlaceRows(m_pImageBuffer.get(), width, height, height, bytesPP, scaled.data(), sw,
                            sh, 0);
    ImageInfo info{};
    info.BitsPerPixel = static_cast<std::uint8_t>(bytesPP * 8);
    info.ImageWidth = sw;
    info.ImageHeight = sh;
    info.ImageLineBytes = sw * bytesPP;
    info.iResolution = static_cast<std::uint32_t>(m_nResMFP);
    if (m_param.EdgeEraseLeft || m_param.EdgeEraseTop || m_param.EdgeEraseRight ||
        m_param.EdgeEraseBottom) {
        const St_EdgeEraseLen e = pageassembly::EdgeErasePixels(m_param, m_nResMFP);
        m_imageEffect.ImgEdgeErase(scaled.data(), info, e, 0, static_cast<int>(sh));
    }
    // Output: the window at the requested resolution, times the scale rate.
    unsigned int outW = m_outWidth, outH = m_outLenght;
    const unsigned int rate = m_param.ImageScaleRate;
    if (rate >= kMinScaleRate && rate <= kMaxScaleRate && rate != kUnscaledRate) {
        outW = outW * rate / kUnscaledRate;
        outH = outH * rate / kUnscaledRate;
    }
    info.iResolution = static_cast<std::uint32_t>(m_nRes);
    if (m_colorMode == LLD_COLOR_BW && m_adjust.threshold >= 0 && m_adjust.threshold <= 255)
        info.ThresholdOverride = static_cast<std::uint16_t>(m_adjust.threshold);
    DeliverPage(info, scaled.data(), scaled.size(), false,
                m_colorMode != LLD_COLOR_GRAY && m_colorMode != LLD_COLOR_BW, backSide, outW, outH);
    LldLog(m_log, " FitDataScale(): End\n");
}
#endif

bool CTScanner_A3::DeliverPage(ImageInfo& info, unsigned char* page, std::size_t pageCap,
                               bool isBlank, bool isColour, bool backSide, unsigned int targetW,
                               unsigned int targetH)
{
    AdjustParameter adjust = m_adjust;
    // The second build hands no noise size to the chain (it has no noise removal).
    adjust.noiseSize = vx::kScanLibFull && m_param.Denoise ? m_param.NoiseSize : 0;
    int type = m_colorMode;
    if (m_colorMode == LLD_COLOR_AUTO)
        type = isColour ? COLORTYPE_COLOR : COLORTYPE_GRAY;
    else if (m_colorMode != LLD_COLOR_BW && m_colorMode != LLD_COLOR_GRAY)
        type = COLORTYPE_COLOR;

    TagPageInfo rec{};
    rec.datatype = 0;
    rec.colorKind =
        static_cast<std::uint8_t>(m_colorMode == LLD_COLOR_AUTO ? (isColour ? 4 : 2) : m_colorMode);
    rec.res = static_cast<std::uint16_t>(m_nRes);
    rec.isBlankPage = isBlank ? 1 : 0;
    rec.isDADFBackSide = backSide ? 1 : 0;
    rec.isAutoSrcADF = m_nScanSrc.load() != SCANSRC_FLATBED ? 2 : 1;

#if VX_SCANLIB_FULL
    const unsigned int rate = m_param.ImageScaleRate;
    // A given target (a page scanned at a lower resolution than asked) is
    // adjusted piece by piece after scaling; the scale rate alone adjusts
    // colour and gray pages first and thresholds black and white per piece.
    const bool toTarget = targetW != 0 && targetH != 0;
    const bool rescale =
        toTarget || (rate >= kMinScaleRate && rate <= kMaxScaleRate && rate != kUnscaledRate);
    if (rescale)
        return DeliverScaled(info, page, type, adjust, rec, targetW, targetH);
#else
    (void)targetW;
    (void)targetH;
#endif
    if (m_imageEffect.ColorAdjustAll(type, info, page, adjust) != 0)
        LldLog(m_log, "FitData(): ColorAdjustAll failed\n");
    rec.bpp = info.BitsPerPixel;
    rec.lineBytes = info.ImageLineBytes;
    rec.w = info.ImageWidth;
    rec.h = info.ImageHeight;
    pageassembly::StorePage(m_DataPoolToTwain, rec, page,
                            std::min(std::size_t(info.ImageLineBytes) * info.ImageHeight, pageCap),
                            m_log);
    return true;
}

#if VX_SCANLIB_FULL
bool CTScanner_A3::DeliverScaled(ImageInfo& info, unsigned char* page, int type,
                                 const AdjustParameter& adjust, TagPageInfo rec,
                                 unsigned int targetW, unsigned int targetH)
{
    // Scaled by rate / 100 in pieces whose output stays within the piece
    // limit, so a large page at 400 % never needs the whole result at once.
    // Black and white pages are thresholded per piece, on the scaled gray.
    const bool toTarget = targetW != 0 && targetH != 0;
    const unsigned int rate = m_param.ImageScaleRate;
    const bool adjustPieces = toTarget || type == COLORTYPE_BW;
    if (!adjustPieces && m_imageEffect.ColorAdjustAll(type, info, page, adjust) != 0)
        LldLog(m_log, "FitData(): ColorAdjustAll failed\n");
    const unsigned int ch = info.BitsPerPixel == 24 ? 3 : 1;
    const unsigned int inW = info.ImageWidth, inH = info.ImageHeight;
    const std::size_t inLB = std::size_t(info.ImageLineBytes);
    const unsigned int outW = toTarget ? targetW : inW * rate / kUnscaledRate;
    const unsigned int outH = toTarget ? targetH : inH * rate / kUnscaledRate;
    const std::size_t outLB = std::size_t(outW) * ch;
    if (outW == 0 || outH == 0)
        return true;
    const std::size_t limit = m_scalePieceBytes;
    const unsigned int perPiece = static_cast<unsigned int>(
        std::max<std::size_t>(1, std::min<std::size_t>(outH, limit / outLB)));
    std::vector<unsigned char> piece;
    try {
        piece.resize(outLB * perPiece);
    } catch (const std::bad_alloc&) {
        FailPage(lld::ERROR_NoEnoughMemory);
        return false;
    }
    // The record needs the final line length: known after the first piece.
    bool recordSet = false;
    unsigned int outDone = 0, inDone = 0;
    while (outDone < outH) {
        unsigned int outLines = std::min(perPiece, outH - outDone);
        // Input lines whose scaled height covers this piece; the last
        // piece takes every input line left.
        unsigned int inEnd =
            static_cast<unsigned int>((std::uint64_t(outDone + outLines) * inH + outH - 1) / outH);
        if (outDone + outLines >= outH || inEnd > inH)
            inEnd = inH;
        const unsigned int inLines = inEnd > inDone ? inEnd - inDone : 0;
        std::fill(piece.begin(), piece.end(), kWhite);
        if (inLines > 0) {
            unsigned long dstLen = static_cast<unsigned long>(piece.size());
            if (m_imageEffect.ScaleFullImage(
                    page + inLB * inDone, static_cast<unsigned long>(inLB * inLines), piece.data(),
                    &dstLen, static_cast<unsigned char>(ch), inW, inLines, outW, outLines) != 0) {
                FailPage(lld::ERROR_NoEnoughMemory);
                return false;
            }
        }
        ImageInfo pi = info;
        pi.ImageWidth = outW;
        pi.ImageHeight = outLines;
        pi.ImageLineBytes = static_cast<std::uint32_t>(outLB);
        pi.StartLine = outDone;
        if (adjustPieces && m_imageEffect.ColorAdjustAll(type, pi, piece.data(), adjust) != 0)
            LldLog(m_log, "FitData(): ColorAdjustAll failed\n");
        if (!recordSet) {
            rec.bpp = pi.BitsPerPixel;
            rec.lineBytes = pi.ImageLineBytes;
            rec.w = pi.ImageWidth;
            rec.h = outH;
            m_DataPoolToTwain.SetImageInfo(&rec);
            recordSet = true;
        }
        const std::size_t bytes = std::size_t(pi.ImageLineBytes) * pi.ImageHeight;
        unsigned int written = 0;
        m_DataPoolToTwain.Put(piece.data(), static_cast<unsigned int>(bytes), &written);
        if (written != bytes)
            LldLog(m_log, "FitData(): the host's pool took %u of %zu bytes\n", written, bytes);
        outDone += outLines;
        inDone = inEnd;
    }
    return true;
}
#endif
