// CTScanner_M: the page side. Raw pages (any data type but JPEG) are
// converted chunk by chunk to R,G,B (or gray) lines and spooled to a page
// file ("ScanDataRaw_<time><rnd>-<n>.jpg" in the user's temporary folder,
// removed after the page); JPEG pages are decoded as CTScanner does. Each
// page is then scaled from the device's resolution to the one asked for, or
// fitted to the window, and adjusted; pages at 1200 dpi and above are scaled
// and adjusted in slices.
#include "mac_Scanner/swlld/header/tscanner_m.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/page/pageassembly.h"

namespace {

constexpr std::uint64_t kMaxRawPageBytes = std::uint64_t(2) << 30;

unsigned int WireDepthOf(std::uint32_t dataType)
{
    if (dataType == 1)
        return 4;
    return shwire::IsColourDataType(dataType) ? 3 : 1;
}

#if VX_SCANLIB_FULL
// The height a black-and-white block of w x h gray pixels gets from the
// conversion with AlignTo32 (rounded up to 32 where the block's own buffer,
// w x h bytes, holds the packed result).
std::uint64_t AlignedBwHeight(std::uint64_t w, std::uint64_t h)
{
    std::uint64_t aw = (w + 31) / 32 * 32;
    if (aw / 8 > w) {
        aw -= 32;
        if (aw < w)
            aw = (w + 7) / 8 * 8;
    }
    std::uint64_t ah = (h + 31) / 32 * 32;
    if (aw * ah / 8 > w * h) {
        ah -= 32;
        if (ah < h)
            ah = h;
    }
    return ah;
}
#endif

} // namespace

void CTScanner_M::LogReadRequest(int len, unsigned int lineLen)
{
    // Every 1000th read: how much the host asks for, in bytes and lines.
    if (++m_requestReadCnt % 1000 != 0)
        return;
    LldLog(m_log, "ReadScanData: requestReadCnt=%d, count=%d<<<\n",
           static_cast<int>(m_requestReadCnt), len);
    LldLog(m_log, "ReadScanData: sendDataLines=%d, m_iSendDataLineLen=%d<<<\n",
           lineLen != 0 ? static_cast<int>(static_cast<unsigned int>(len) / lineLen) : 0,
           static_cast<int>(lineLen));
}

void CTScanner_M::LogNotReady(unsigned int nRead, int ret, int)
{
    // A host polls while the device scans: every 10th not-ready answer.
    if (++m_notReadyCnt % 10 == 0)
        LldLog(m_log, "ReadScanData: data not ready (nRead=%d, ret =%d)>>>\n",
               static_cast<int>(nRead), ret);
}

bool CTScanner_M::IsJpegChunk(const ScanHeaderChunk& chunk)
{
    // The job's first chunk decides for every page of the job.
    if (m_jobDataType == 0xFFFFFFFFu)
        m_jobDataType = chunk.DataType;
    return m_jobDataType == shwire::kDataTypeJpeg;
}

void CTScanner_M::OnPageInfo(const TagPageInfo& info)
{
    m_pageBack = info.isDADFBackSide != 0;
    if (m_pageBack.load())
        LldLog(m_log, "CTScanner_M::DataAdj:wait ADF Back Side\n");
}

bool CTScanner_M::IsBackPage() const
{
    if (m_pageBack.load())
        return true;
    // Manual duplex: the pages after the device's wait are the back sides.
    const int from = m_backFromPage.load();
    return m_bManualSource.load() && from > 0 && m_PageNum.load() >= from;
}

bool CTScanner_M::TakeRawChunk(const ScanHeaderChunk& chunk, unsigned char* bytes)
{
    const unsigned int wire = WireDepthOf(chunk.DataType);
    if (!m_rawFile) {
        m_rawName = PageFileName("ScanDataRaw_", ++m_rawCounter, true);
        const int fd =
            ::open(m_rawName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        std::FILE* f = fd >= 0 ? ::fdopen(fd, "wb+") : nullptr;
        if (f == nullptr) {
            if (fd >= 0)
                ::close(fd);
            LldLog(m_log, "Open file(%s) fail\n", m_rawName.c_str());
            m_rawName.clear();
            SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
            return false;
        }
        m_rawFile.reset(f);
        m_rawWidth = chunk.PixelsPerRowPadded;
        m_rawDepth = shwire::IsColourDataType(chunk.DataType) ? 3 : 1;
        m_rawRows = 0;
        LldLog(m_log, "CTScanner_M::DataAdj:nReportWidth=%d, nDepth=%d\n",
               static_cast<int>(m_rawWidth), static_cast<int>(m_rawDepth));
    }
    // The count must be the rows the chunk names, at the page's width.
    if (chunk.PixelsPerRowPadded != m_rawWidth ||
        std::uint64_t(chunk.NumberOfRows) * m_rawWidth * wire != chunk.bytes) {
        LldLog(m_log, "CTScanner_M::DataAdj: chunk of %u bytes for %u rows of %u pixels\n",
               chunk.bytes, chunk.NumberOfRows, chunk.PixelsPerRowPadded);
        SetLastErrorIfNone(lld::ERROR_Protocol);
        return false;
    }
    unsigned int len = chunk.bytes;
    switch (chunk.DataType) {
    case 1:
        m_imageEffect.ConvertXRGBData(m_rawWidth * 4, chunk.bytes, bytes, &len);
        break;
    case 10:
        m_imageEffect.ConvertInterlaceData(m_rawWidth * 3, chunk.bytes, bytes);
        break;
    case 12:
        m_imageEffect.ConvertInterlaceMirroredData(m_rawWidth * 3, chunk.bytes, bytes);
        break;
    case 14:
        m_imageEffect.ConvertBGRPackedData(m_rawWidth * 3, chunk.bytes, bytes);
        break;
    default:
        break;
    }
    if (len > 0 && std::fwrite(bytes, 1, len, m_rawFile.get()) != len) {
        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
        return false;
    }
    m_rawRows += chunk.NumberOfRows;
    return true;
}

bool CTScanner_M::FinishRawPage()
{
    if (!m_rawFile)
        return true;
    LldLog(m_log, "CTScanner_M::DataAdj:fileName=%s, nScanDataInfo.ImageHeight=%d\n",
           m_rawName.c_str(), static_cast<int>(m_rawRows));
    const std::uint64_t bytes = std::uint64_t(m_rawWidth) * m_rawDepth * m_rawRows;
    bool ok = std::fflush(m_rawFile.get()) == 0 && std::fseek(m_rawFile.get(), 0, SEEK_SET) == 0 &&
              bytes > 0 && bytes <= kMaxRawPageBytes;
    if (ok) {
        if (!GrowImageBuffer(bytes, 0)) {
            LldLog(m_log, "pRawData == NULL\n");
            ok = false;
        } else {
            ok = std::fread(m_pImageBuffer.get(), 1, bytes, m_rawFile.get()) == bytes;
        }
    }
    m_rawFile.reset();
    ::unlink(m_rawName.c_str());
    m_rawName.clear();
    if (!ok) {
        SetLastErrorIfNone(lld::ERROR_NoEnoughMemory);
        return false;
    }
    m_decWidth = m_rawWidth;
    m_decHeight = m_rawRows;
    FitPage(static_cast<std::size_t>(bytes));
    return true;
}

void CTScanner_M::PageSideEnd()
{
    if (m_rawFile) {
        m_rawFile.reset();
        ::unlink(m_rawName.c_str());
        m_rawName.clear();
    }
    m_jobDataType = 0xFFFFFFFFu;
    // The job is over: its page buffer goes (the next job makes its own).
    FreeImageBuffer();
}

bool CTScanner_M::GrowImageBuffer(std::uint64_t bytes, std::size_t keep)
{
    bytes = std::max<std::uint64_t>(bytes, 1);
    if (m_pImageBuffer && m_imageBufferSize >= bytes)
        return true;
    if (bytes > kMaxRawPageBytes + (std::uint64_t(64) << 20) ||
        (m_pageBufferLimit != 0 && bytes > m_pageBufferLimit))
        return false;
    if (keep == 0)
        FreeImageBuffer(); // nothing to carry over: free before allocating
    std::unique_ptr<unsigned char[]> grown(new (std::nothrow) unsigned char[bytes]);
    if (!grown)
        return false;
    if (keep > 0 && m_pImageBuffer)
        std::memcpy(grown.get(), m_pImageBuffer.get(), std::min(keep, m_imageBufferSize));
    m_pImageBuffer = std::move(grown);
    m_imageBufferSize = static_cast<std::size_t>(bytes);
    return true;
}

void CTScanner_M::FreeImageBuffer()
{
    m_pImageBuffer.reset();
    m_imageBufferSize = 0;
}

bool CTScanner_M::FitInImageBuffer(std::size_t len, unsigned int outW, unsigned int outH,
                                   std::size_t outLine)
{
    const unsigned int bytesPP = m_colorMode == LLD_COLOR_BW ? 1u : unsigned(m_nBitsPerPixel) / 8;
    const std::size_t inLine = std::size_t(m_decWidth) * bytesPP;
    const std::size_t outBytes = outLine * outH;
    std::size_t rows = std::min<std::size_t>(outH, m_decHeight);
    if (inLine > 0 && rows > len / inLine) {
        LldLog(m_log, "FitData(): image data no enough:i = %d, nDataLen = %d\n",
               static_cast<int>(len / inLine), static_cast<int>(len));
        rows = len / inLine;
    }
    if (!GrowImageBuffer(std::max(outBytes, len), len)) {
        LldLog(m_log, "FitData():pBuf == NULL\n");
        return false;
    }
    // In place: narrower rows move up from the first, wider ones down from
    // the last, each padded white; rows missing at the bottom are white.
    pageassembly::PlaceRows(m_pImageBuffer.get(), m_decWidth, m_decHeight,
                            static_cast<unsigned int>(rows), bytesPP, m_pImageBuffer.get(), outW,
                            outH, 0);
    return true;
}

std::uint16_t CTScanner_M::ThresholdOverrideFor() const
{
    // Black and white: the threshold reaches the chain only with the
    // noise removal, which needs it.
    return m_param.Denoise ? m_param.Threshold : 0xFFFF;
}

void CTScanner_M::AdjustEdgeErase(St_EdgeEraseLen* e) const
{
    // Black and white from the feeder, unscaled: the rows the device did not
    // send are erased with the bottom edge (at most 50 mm).
    if (m_colorMode != LLD_COLOR_BW || m_nScanSrc.load() == SCANSRC_FLATBED || ImageScaleOn() ||
        m_decHeight >= m_outLenght)
        return;
    const int missing = static_cast<int>(m_outLenght - m_decHeight);
    e->bottom =
        std::min(static_cast<int>(m_nRes * kMaxMissingRowsErasedMm / 25.4), e->bottom + missing);
    LldLog(m_log,
           "FitData(): EdgeEraseTop = %d, EdgeEraseLeft = %d, EdgeEraseBottom=%d, "
           "EdgeEraseRight=%d\n",
           e->top, e->left, e->bottom, e->right);
}

void CTScanner_M::AdjustGamma(AdjustParameter* a) const
{
    if (m_platformType == 10 && m_colorMode == LLD_COLOR_BW)
        a->gamma = m_bPlatform10Group ? 3 : 18;
}

std::uint16_t CTScanner_M::IdCardThreshold() const
{
    return m_bPlatform10Group ? kPlatform10IdCardThreshold : pageassembly::kNoThreshold;
}

void CTScanner_M::FitData(std::unique_ptr<unsigned char[]> page, std::size_t len)
{
    if (!page) {
        LldLog(m_log, "FitData(): pData = NULL\n");
        if (ImageScaleOn() && m_nRes >= 1200)
            m_nLastError = lld::ERROR_NoEnoughMemory;
        return;
    }
    // A decoded page: it becomes the page buffer when that is smaller, else
    // it is copied in and freed.
    if (!m_pImageBuffer || m_imageBufferSize < len) {
        m_pImageBuffer = std::move(page);
        m_imageBufferSize = std::max<std::size_t>(len, 1);
    } else {
        std::memcpy(m_pImageBuffer.get(), page.get(), len);
        page.reset();
    }
    FitPage(len);
}

void CTScanner_M::FitPage(std::size_t len)
{
#if VX_SCANLIB_FULL
    if (m_bImageScale && m_nRes >= 1200) {
        FitDataScale(len);
        return;
    }
#endif
    LldLog(m_log,
           "FitData(): m_outWidth = %d, m_outLenght = %d, m_inWidth = %d, m_inLength = %d, "
           "nDataLen = %d\n",
           static_cast<int>(m_outWidth), static_cast<int>(m_outLenght),
           static_cast<int>(m_decWidth), static_cast<int>(m_decHeight), static_cast<int>(len));
    // The pages come as the device scanned them: this engine's devices send
    // the back sides of a duplex sheet upright (no turn, unlike platform 7).
    const std::size_t outLine = m_colorMode == LLD_COLOR_BW ? m_outWidth : m_iLineBytesOut;
#if VX_SCANLIB_FULL
    if (m_bImageScale) {
        // The page at the device's resolution becomes the page asked for.
        const unsigned char ch = m_nBitsPerPixel == 24 ? 3 : 1;
        const std::size_t outBytes = outLine * m_outLenght;
        std::unique_ptr<unsigned char[]> fitted(
            new (std::nothrow) unsigned char[std::max<std::size_t>(outBytes, 1)]);
        if (!fitted) {
            LldLog(m_log, "FitData():pBuf == NULL\n");
            CancelScan();
            LldLog(m_log, "CTScanner_M::FitData: mERROR_NoEnoughMemory and Abort Scan\n");
            m_nLastError = lld::ERROR_NoEnoughMemory;
            return;
        }
        std::memset(fitted.get(), 0xFF, outBytes);
        unsigned long dstLen = static_cast<unsigned long>(outBytes);
        m_imageEffect.ScaleFullImage(m_pImageBuffer.get(), static_cast<unsigned long>(len),
                                     fitted.get(), &dstLen, ch, m_decWidth, m_decHeight, m_outWidth,
                                     m_outLenght);
        // The scaled page is the larger buffer from here on, or the old one stays.
        if (outBytes > m_imageBufferSize) {
            m_pImageBuffer = std::move(fitted);
            m_imageBufferSize = std::max<std::size_t>(outBytes, 1);
        } else {
            std::memcpy(m_pImageBuffer.get(), fitted.get(), outBytes);
        }
    } else
#endif
        if (!FitInImageBuffer(len, m_outWidth, m_outLenght, outLine)) {
        CancelScan();
        LldLog(m_log, "CTScanner_M::FitData: mERROR_NoEnoughMemory and Abort Scan\n");
        m_nLastError = lld::ERROR_NoEnoughMemory;
        return;
    }
    AdjustAndStore(m_pImageBuffer.get(), m_imageBufferSize, IsBackPage());
    LldLog(m_log, "FitData(): End\n");
}

#if VX_SCANLIB_FULL
void CTScanner_M::FitDataScale(std::size_t len)
{
    LldLog(m_log,
           " FitDataScale(): m_outWidth = %d, m_outLenght = %d, m_inWidth = %d, m_inLength = "
           "%d, nDataLen = %d\n",
           static_cast<int>(m_outWidth), static_cast<int>(m_outLenght),
           static_cast<int>(m_decWidth), static_cast<int>(m_decHeight), static_cast<int>(len));
    const unsigned int ch = m_nBitsPerPixel == 24 ? 3 : 1;
    // The page at the device's resolution, fitted to its window there.
    const unsigned int inW = m_iWidthMFP, inH = m_iHeightMFP;
    const std::size_t inLine = std::size_t(inW) * ch;
    if (!FitInImageBuffer(len, inW, inH, inLine)) {
        LldLog(m_log, " FitDataScale():pBuf == NULL\n");
        CancelScan();
        LldLog(m_log, "CTScanner_M:: FitDataScale: mERROR_NoEnoughMemory and Abort Scan\n");
        m_nLastError = lld::ERROR_NoEnoughMemory;
        return;
    }
    unsigned char* const src = m_pImageBuffer.get();
    if (m_param.EdgeEraseLeft || m_param.EdgeEraseTop || m_param.EdgeEraseRight ||
        m_param.EdgeEraseBottom) {
        ImageInfo ei;
        ei.ImageWidth = inW;
        ei.ImageHeight = inH;
        ei.BitsPerPixel = static_cast<std::uint8_t>(ch * 8);
        ei.ImageLineBytes = static_cast<std::uint32_t>(inLine);
        ei.iResolution = static_cast<std::uint32_t>(m_nResMFP);
        const St_EdgeEraseLen e = pageassembly::EdgeErasePixels(m_param, m_nResMFP);
        m_imageEffect.ImgEdgeErase(src, ei, e, 0, static_cast<int>(inH));
    }

    // Slices: as many input lines as keep both the input and the output of
    // the slice within the piece limit.
    const std::size_t outLine = std::size_t(m_outWidth) * ch;
    const std::size_t limit = m_scalePieceBytes;
    const std::uint64_t outH = m_outLenght;
    std::uint64_t perSlice = std::max<std::uint64_t>(
        1, std::min<std::uint64_t>(limit / std::max<std::size_t>(inLine, 1),
                                   limit * inH / std::max<std::uint64_t>(outLine * outH, 1)));
    perSlice = std::min<std::uint64_t>(perSlice, inH);
    std::vector<unsigned char> slice;
    try {
        slice.resize(std::max<std::size_t>(
            limit, static_cast<std::size_t>(outLine * (perSlice * outH / std::max(inH, 1u) + 34))));
    } catch (const std::bad_alloc&) {
        LldLog(m_log, " FitDataScale():pBuf == NULL\n");
        m_nLastError = lld::ERROR_NoEnoughMemory;
        return;
    }
    AdjustParameter adjust = m_adjust;
    adjust.noiseSize = 0;
    AdjustGamma(&adjust);
    const int type = m_colorMode == LLD_COLOR_BW     ? COLORTYPE_BW
                     : m_colorMode == LLD_COLOR_GRAY ? COLORTYPE_GRAY
                                                     : COLORTYPE_COLOR;
    // Black and white with AlignTo32: every slice is converted aligned, so
    // that all lines of the page have the same (aligned) width; slices but
    // the last end on a multiple of 32 output lines, so only the page's end
    // is padded to the aligned height.
    const bool align = m_colorMode == LLD_COLOR_BW && m_param.AlignTo32 != 0;
    // The slice after inDone/outDone: its input lines and its output end.
    auto nextSlice = [&](std::uint64_t inDone, std::uint64_t outDone, std::uint64_t* inLines,
                         std::uint64_t* outEnd) {
        *inLines = std::min<std::uint64_t>(perSlice, inH - inDone);
        *outEnd = (inDone + *inLines) * outH / inH;
        if (align && *outEnd < outH && inDone + *inLines < inH) {
            *outEnd = std::max(*outEnd / 32 * 32, outDone + 32);
            if (*outEnd < outH)
                *inLines = std::min<std::uint64_t>(
                    std::max<std::uint64_t>(inDone + 1, *outEnd * inH / outH) - inDone,
                    inH - inDone);
        }
        if (*outEnd >= outH || inDone + *inLines >= inH) {
            *outEnd = outH;
            *inLines = inH - inDone;
        }
    };
    std::uint64_t pageHeight = outH;
    if (align) {
        // The last slice's padding to 32 lines belongs to the page's height.
        std::uint64_t i = 0, o = 0, n = 0, e = 0;
        while (i < inH && o < outH) {
            nextSlice(i, o, &n, &e);
            if (e >= outH && e > o)
                pageHeight = o + AlignedBwHeight(m_outWidth, e - o);
            i += n;
            o = std::max(o, e);
        }
    }
    bool recordSet = false;
    std::uint64_t inDone = 0, outDone = 0;
    while (inDone < inH && outDone < outH) {
        std::uint64_t inLines = 0, outEnd = 0;
        nextSlice(inDone, outDone, &inLines, &outEnd);
        const std::uint64_t outLines = outEnd > outDone ? outEnd - outDone : 0;
        if (outLines == 0) {
            inDone += inLines;
            continue;
        }
        LldLog(m_log,
               " FitDataScale(ScaleFullImage): inLinesOneTime=%d, outLinesOneTime=%d, "
               "nDataLen=%d, nDstDataLen=%d\n",
               static_cast<int>(inLines), static_cast<int>(outLines),
               static_cast<int>(inLines * inLine), static_cast<int>(outLines * outLine));
        std::fill(slice.begin(), slice.begin() + static_cast<std::ptrdiff_t>(outLines * outLine),
                  0xFF);
        unsigned long dstLen = static_cast<unsigned long>(slice.size());
        m_imageEffect.ScaleFullImage(
            src + inDone * inLine, static_cast<unsigned long>(inLines * inLine), slice.data(),
            &dstLen, static_cast<unsigned char>(ch), inW, static_cast<unsigned int>(inLines),
            m_outWidth, static_cast<unsigned int>(outLines));
        ImageInfo info;
        info.ImageHeight = static_cast<std::uint32_t>(outLines);
        info.ImageWidth = m_outWidth;
        info.BitsPerPixel = static_cast<std::uint8_t>(ch * 8);
        info.ImageLineBytes = static_cast<std::uint32_t>(outLine);
        info.StartLine = static_cast<std::uint32_t>(outDone);
        info.iResolution = static_cast<std::uint32_t>(m_nRes);
        info.ThresholdOverride =
            m_colorMode == LLD_COLOR_BW ? m_param.Threshold : std::uint16_t(0xFFFF);
        info.AlignTo32 = align ? 1 : 0;
        m_imageEffect.ColorAdjustAll(type, info, slice.data(), adjust);
        if (!recordSet) {
            TagPageInfo rec{};
            rec.datatype = 0;
            rec.colorKind =
                static_cast<std::uint8_t>(m_colorMode == LLD_COLOR_AUTO ? 4 : m_colorMode);
            rec.bpp = info.BitsPerPixel;
            rec.w = info.ImageWidth;
            rec.h = static_cast<std::uint32_t>(pageHeight);
            rec.lineBytes = info.ImageLineBytes;
            rec.res = static_cast<std::uint16_t>(m_nRes);
            rec.isAutoSrcADF = m_nScanSrc.load() != SCANSRC_FLATBED ? 2 : 1;
            rec.isDADFBackSide = IsBackPage() ? 1 : 0;
            m_DataPoolToTwain.SetImageInfo(&rec);
            recordSet = true;
        }
        unsigned int written = 0;
        m_DataPoolToTwain.Put(
            slice.data(),
            static_cast<unsigned int>(std::uint64_t(info.ImageLineBytes) * info.ImageHeight),
            &written);
        inDone += inLines;
        outDone = outEnd;
    }
    LldLog(m_log, " FitDataScale(): End\n");
}
#endif
