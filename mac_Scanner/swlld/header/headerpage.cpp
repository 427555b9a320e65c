// CTScanner: the page side. The data-adjustment thread takes the chunks the
// scan thread stored in m_DataPoolFormMFP, spools each JPEG page to a file
// of its own ("ScanDataAdj_<time><rnd>-<n>.jpg" in the user's temporary
// folder, removed after decoding), decodes it, fits it to the host's window,
// runs the image effects and puts the finished page with its TagPageInfo
// into m_DataPoolToTwain. ReadScanData drains that pool on the host's thread.
//
// Buffers: pixels are packed lines top-down, gray one byte a pixel, colour
// R,G,B; white is 0xFF.
#include "mac_Scanner/swlld/header/tscanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/page/pageassembly.h"
#include "mac_Scanner/swlld/page/pagespool.h"

using pageassembly::kWhite;

std::unique_ptr<unsigned char[]> CTScanner::JpegToRawData(const std::vector<std::uint8_t>& jpeg,
                                                          unsigned int* width, unsigned int* height,
                                                          unsigned int* components,
                                                          unsigned int* fault)
{
    LldLog(m_log, "uncompress jpeg data BEGIN\n");
    // The job decides the components: a stream that does not match is not
    // this job's page.
    const unsigned int want =
        m_colorMode == LLD_COLOR_BW || m_colorMode == LLD_COLOR_GRAY ? 1u : 3u;
    std::unique_ptr<unsigned char[]> data;
    pageassembly::DecodedPage page;
    const pageassembly::Decode rc = pageassembly::DecodeJpegPage(
        jpeg, want, false, pageassembly::MaxPageBytes(DeviceRes(), want),
        [&data](std::size_t bytes) -> unsigned char* {
            data.reset(new (std::nothrow) unsigned char[std::max<std::size_t>(bytes, 1)]);
            return data.get();
        },
        &page, m_log);
    if (rc != pageassembly::Decode::Ok) {
        if (rc == pageassembly::Decode::NoMemory) {
            LldLog(m_log, "pRawDataBuf == NULL\n");
            *fault = lld::ERROR_NoEnoughMemory;
        } else {
            *fault = lld::ERROR_DeviceIO;
        }
        return nullptr;
    }
    *width = page.width;
    *height = page.height;
    *components = page.components;
    LldLog(m_log, "uncompress jpeg data END\n");
    return data;
}

bool CTScanner::TakeRawChunk(const ScanHeaderChunk&, unsigned char*)
{
    // This engine takes JPEG pages only: raw data is dropped, and the page
    // reaches the host without data.
    m_rawDropped = true;
    return true;
}

bool CTScanner::FinishRawPage()
{
    if (m_rawDropped) {
        m_rawDropped = false;
        LldLog(m_log, "%s::DataAdj: the device sent raw data, which this engine cannot take\n",
               ClassName());
        DeliverEmptyPage(lld::ERROR_Unsupported);
    }
    return true;
}

void CTScanner::DeliverEmptyPage(unsigned int fault)
{
    // The page's record with no rows: the host counts the page, and the
    // job's end reports why it came without data.
    TagPageInfo rec{};
    rec.datatype = 0;
    rec.colorKind = static_cast<std::uint8_t>(m_colorMode == LLD_COLOR_AUTO ? 4 : m_colorMode);
    rec.bpp = static_cast<std::uint8_t>(m_colorMode == LLD_COLOR_BW ? 1 : m_nBitsPerPixel);
    rec.w = m_outWidth;
    rec.lineBytes = m_colorMode == LLD_COLOR_BW ? (m_outWidth + 7) / 8 : m_iLineBytesOut;
    rec.h = 0;
    rec.res = static_cast<std::uint16_t>(m_nRes);
    m_DataPoolToTwain.SetImageInfo(&rec);
    m_emptyPage = true;
    unsigned int expected = 0;
    if (m_pageFault.compare_exchange_strong(expected, fault))
        LldLog(m_log, "%s::DataAdj: page %d came without data (%u); the job goes on\n", ClassName(),
               m_PageNum.load(), fault);
}

void CTScanner::DataAdj()
{
    std::vector<unsigned char> work;
    try {
        work.resize(std::size_t(64) * std::max(m_iLineBytesIn, 1u));
    } catch (const std::bad_alloc&) {
        m_nLastError = lld::ERROR_NoEnoughMemory;
        m_state = State_Stop;
        LldLog(m_log, "%s::DataAdj  State_Stop\n", ClassName());
        m_DataPoolToTwain.EndJob();
        return;
    }
    LldLog(m_log, "%s::DataAdj BEGIN\n", ClassName());

    int counter = 1;
    std::string spoolName;
    PageSpool spool;
    bool pageBegun = false;
    bool leave = false;
    auto stopped = [this] { return m_state.load() == State_Stop || m_nLastError.load() != 0; };

    while (!leave) {
        if (spoolName.empty())
            spoolName = PageFileName("ScanDataAdj_", counter++, true);
        // ---- wait for the next chunk ----
        const std::uint64_t start = m_clock->NowMs();
        bool pageLast = false;
        bool haveChunk = false;
        int round = 0;
        while (!leave && !pageLast && !haveChunk) {
            const int st = m_state.load();
            if (st == State_Stop || st == State_Closed || m_nLastError.load() != 0) {
                if (m_nLastError.load() == 0) {
                    SetLastErrorIfNone(lld::ERROR_ParameterInvalid);
                    LldLog(m_log,
                           "\nA unexpect error occur in %s::DataAdj() !!!!!! m_nLastError = %d.\n",
                           ClassName(), static_cast<int>(m_nLastError.load()));
                }
                leave = true;
                break;
            }
            if (m_ReadPages.load() == 1 && m_clock->NowMs() - start >= kFirstPageReadTimeoutMs) {
                LldLog(m_log, "%s::DataAdj: WaitForFreeLen 3 minutes TIMEOUT", ClassName());
                leave = true;
                break;
            }
            const int w = m_DataPoolFormMFP.WaitForDateLen(pageassembly::kChunkRecordBytes);
            if (++round % 20 == 0)
                LldLog(m_log, "%s::DataAdj: WaitForDateLen ret=%d\n", ClassName(), w);
            switch (w) {
            case 0:
                haveChunk = true;
                break;
            case lld::ERROR_MisPick:
            case lld::END_OF_JOB:
                leave = true;
                break;
            case lld::ERROR_EndOfData: {
                // No data where a page would begin, and the device's job is
                // over: there is no further page.
                if (!pageBegun && m_DataPoolFormMFP.NoPageLeft()) {
                    LldLog(m_log, "%s::DataAdj: the job ended without a further page\n",
                           ClassName());
                    leave = true;
                    break;
                }
                unsigned int n = 0;
                LldLog(m_log, "%s::DataAdj: _DataPoolFormMFP.Get() for check\n", ClassName());
                const int g = m_DataPoolFormMFP.Get(work.data(), 0, &n);
                LldLog(m_log, "%s::DataAdj: _DataPoolFormMFP.Get(ret=%d, nRead=%d)\n", ClassName(),
                       g, static_cast<int>(n));
                if (g == lld::END_OF_PAGE)
                    pageLast = true;
                break;
            }
            case lld::ERROR_IMAGE_INFO: {
                TagPageInfo info{};
                if (m_DataPoolFormMFP.GetImageInfo(&info) == 0) {
                    LldLog(m_log,
                           "%s::DataAdj:GetImageInfo() w=%d, h=%d, bpp=%d,res=%d, datatype=%d\n",
                           ClassName(), static_cast<int>(info.w), static_cast<int>(info.h),
                           info.bpp, info.res, info.datatype);
                    OnPageInfo(info);
                }
                break;
            }
            case POOL_STILL_SCANNING:
            case POOL_WAIT_WRITER:
                m_clock->SleepMs(kPollMs);
                break;
            default:
                break;
            }
        }
        if (leave)
            break;

        if (haveChunk) {
            ScanHeaderChunk rec;
            unsigned int n = 0;
            int r = m_DataPoolFormMFP.Get(&rec, sizeof rec, &n);
            if (n < sizeof rec) {
                if (r != lld::END_OF_PAGE)
                    continue; // the record is not all there yet
                pageLast = true;
            } else {
                LldLog(m_log, "%s::DataAdj: _DataPoolFormMFP.Get()\n", ClassName());
                if (!pageBegun) {
                    pageBegun = true;
                    if (!m_DataPoolToTwain.ResetPool()) {
                        LldLog(m_log, "%s::DataAdj: no page file and Abort Scan\n", ClassName());
                        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
                        break;
                    }
                    ++m_PageNum;
                    LldLog(m_log, "%s::DataAdj: m_DataPoolToTwain.ResetPool()\n", ClassName());
                }
                if (rec.bytes > work.size()) {
                    try {
                        work.resize(rec.bytes);
                    } catch (const std::bad_alloc&) {
                        m_nLastError = lld::ERROR_NoEnoughMemory;
                        m_state = State_Stop;
                        LldLog(m_log, "%s::DataAdj  State_Stop 2\n", ClassName());
                        break;
                    }
                }
                const std::uint32_t got = pageassembly::ReadChunkBytes(
                    m_DataPoolFormMFP, work.data(), rec.bytes, &r, [&] { return stopped(); });
                if (got < rec.bytes && r != lld::END_OF_PAGE)
                    continue; // stopped meanwhile: the wait above ends the thread
                if (r == lld::END_OF_PAGE)
                    pageLast = true;
                rec.bytes = got;
                if (IsJpegChunk(rec)) {
                    if (!spool.IsOpen() && !spool.Create(spoolName)) {
                        const int e = errno;
                        LldLog(m_log, "%s::DataAdj:JpegFileF.Open() false\n", ClassName());
                        LldLog(m_log, "%s::DataAdj:JpegFileF.Open(erron=%d, reason=%s) false\n",
                               ClassName(), e, std::strerror(e));
                        spoolName.clear();
                        CancelScan();
                        LldLog(m_log, "%s::DataAdj: Abort Scan\n", ClassName());
                        break;
                    }
                    if (!spool.Append(work.data(), got)) {
                        LldLog(m_log, "%s::DataAdj: spool write failed\n", ClassName());
                        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
                        CancelScan();
                        break;
                    }
                    if (!spool.Flush())
                        LldLog(m_log, "%s::DataAdj::pJpegFileF, fflush failed...\n", ClassName());
                } else if (!TakeRawChunk(rec, work.data())) {
                    break;
                }
            }
        }
        if (!pageLast)
            continue;

        // ---- the page is complete ----
        if (spool.IsOpen()) {
            spool.CloseFile();
            m_DataPoolToTwain.SetDataType(0);
            LldLog(m_log, "%s::DataAdj: m_DataPoolToTwain.SetDataType(raw)\n", ClassName());
            LldLog(m_log, "Open file(%s)\n", spool.Path().c_str());
            std::vector<std::uint8_t> jpeg;
            unsigned int w = 0, h = 0, comps = 0, fault = lld::ERROR_DeviceIO;
            std::unique_ptr<unsigned char[]> raw;
            if (spool.ReadAll(&jpeg))
                raw = JpegToRawData(jpeg, &w, &h, &comps, &fault);
            spool.Remove();
            if (!raw) {
                // A page that cannot be decoded (or is not this job's kind of
                // page) reaches the host without data; the job goes on and
                // its end reports the fault.
                LldLog(m_log, "%s::DataAdj:pRawData is :NULL\n", ClassName());
                DeliverEmptyPage(fault);
            } else {
                // The page's own size: the job's geometry (m_inWidth,
                // m_inLength) belongs to the scan thread.
                m_decWidth = w;
                m_decHeight = h;
                FitData(std::move(raw), std::size_t(w) * h * comps);
            }
        } else if (!FinishRawPage()) {
            break;
        }
        spool.Remove();
        spoolName.clear();
        // A page that came without data stays without: not padded white.
        m_DataPoolToTwain.EndData(!m_emptyPage);
        m_emptyPage = false;
        LldLog(m_log, "%s::DataAdj: m_DataPoolToTwain.EndData()\n", ClassName());
        LldLog(m_log, "%s::DataAdj: page end.\n", ClassName());
        if (m_nLastError.load() != 0)
            break;
        pageBegun = false;
        int w = 0, rounds = 0;
        while ((w = m_DataPoolFormMFP.WaitForDateLen(pageassembly::kChunkRecordBytes)) ==
               POOL_WAIT_WRITER) {
            if (++rounds % 10 == 0)
                LldLog(m_log, "%s::DataAdj: wait for the next page\n", ClassName());
            if (m_state.load() == State_Stop || m_nLastError.load() != 0)
                break;
            m_clock->SleepMs(kPollMs);
        }
        if (w == lld::END_OF_JOB) {
            LldLog(m_log, "%s::DataAdj: scan finished.\n", ClassName());
            break;
        }
    }
    spool.Remove();
    PageSideEnd();
    LldLog(m_log, "%s::DataAdj:  END\n", ClassName());
    LldLog(m_log, "%s::DataAdj: m_DataPoolToTwain.EndData()\n", ClassName());
    m_DataPoolToTwain.EndJob();
}

// ---------------------------------------------------------------- fitting

void CTScanner::TurnBackSide(unsigned char* page)
{
    // Feeder duplex: every second page is a back side, which the device of
    // platform type 7 scans upside down. The parity is that of the page being
    // fitted (not of the start packets received so far, which may be ahead by
    // then).
    const unsigned int bytesPP = m_colorMode == LLD_COLOR_BW ? 1u : unsigned(m_nBitsPerPixel) / 8;
    if (m_nScanSrc.load() == SCANSRC_ADF_DUPLEX && m_PageNum.load() % 2 == 0)
        m_DataPoolFormMFP.Rotate_180(m_decHeight, m_decWidth, static_cast<unsigned short>(bytesPP),
                                     page);
}

std::unique_ptr<unsigned char[]> CTScanner::FitToWindow(std::unique_ptr<unsigned char[]> page,
                                                        std::size_t len, unsigned int outW,
                                                        unsigned int outH, std::size_t outLine,
                                                        std::size_t* cap)
{
    const unsigned int bytesPP = m_colorMode == LLD_COLOR_BW ? 1u : unsigned(m_nBitsPerPixel) / 8;
    const std::size_t inLine = std::size_t(m_decWidth) * bytesPP;
    const std::size_t outBytes = outLine * outH;
    const unsigned int rows = static_cast<unsigned int>(
        std::min<std::size_t>(m_decHeight, inLine != 0 ? len / inLine : 0));
    if (rows < std::min<unsigned int>(outH, m_decHeight))
        LldLog(m_log, "FitData(): image data no enough:i = %d, nDataLen = %d\n",
               static_cast<int>(rows), static_cast<int>(len));
    // The output lines are outW pixels of bytesPP bytes (outLine is that).
    if (len < outBytes || m_decWidth < outW) {
        std::unique_ptr<unsigned char[]> fitted(
            new (std::nothrow) unsigned char[std::max<std::size_t>(outBytes, 1)]);
        if (!fitted) {
            LldLog(m_log, "FitData():pBuf == NULL\n");
            return nullptr;
        }
        pageassembly::PlaceRows(page.get(), m_decWidth, m_decHeight, rows, bytesPP, fitted.get(),
                                outW, outH, 0);
        *cap = outBytes;
        return fitted;
    }
    // At least as wide and the buffer holds the output: rows move up in place.
    pageassembly::PlaceRows(page.get(), m_decWidth, m_decHeight, rows, bytesPP, page.get(), outW,
                            outH, 0);
    *cap = len;
    return page;
}

void CTScanner::FitData(std::unique_ptr<unsigned char[]> page, std::size_t len)
{
    LldLog(m_log,
           "FitData(): m_outWidth = %d, m_outLenght = %d, m_inWidth = %d, m_inLength = %d, "
           "nDataLen = %d\n",
           static_cast<int>(m_outWidth), static_cast<int>(m_outLenght),
           static_cast<int>(m_decWidth), static_cast<int>(m_decHeight), static_cast<int>(len));
    if (!page) {
        LldLog(m_log, "FitData(): pData = NULL\n");
        return;
    }
    TurnBackSide(page.get());
    const std::size_t outLine = m_colorMode == LLD_COLOR_BW ? m_outWidth : m_iLineBytesOut;
    std::size_t cap = 0;
    std::unique_ptr<unsigned char[]> fitted =
        FitToWindow(std::move(page), len, m_outWidth, m_outLenght, outLine, &cap);
    if (!fitted)
        return;
    AdjustAndStore(fitted.get(), cap, IsBackPage());
    LldLog(m_log, "FitData(): delete[] pDst;\n");
    LldLog(m_log, "FitData(): End\n");
}

void CTScanner::AdjustAndStore(unsigned char* page, std::size_t cap, bool backSide)
{
    LldLog(m_log, "ColorAdjustAll()\n");
    ImageInfo info;
    info.ImageHeight = m_outLenght;
    info.ImageWidth = m_outWidth;
    info.BitsPerPixel = m_colorMode == LLD_COLOR_BW || m_colorMode == LLD_COLOR_GRAY ? 8 : 24;
    info.ImageLineBytes = m_colorMode == LLD_COLOR_BW ? m_outWidth : m_iLineBytesOut;
    info.StartLine = 0;
    info.iResolution = static_cast<std::uint32_t>(m_nRes);
    info.ThresholdOverride = pageassembly::kNoThreshold;
    if (m_colorMode == LLD_COLOR_BW)
        info.ThresholdOverride = ThresholdOverrideFor();

    const tagScanParameter& p = m_param;
    if (p.EdgeEraseLeft || p.EdgeEraseTop || p.EdgeEraseRight || p.EdgeEraseBottom) {
        St_EdgeEraseLen e = pageassembly::EdgeErasePixels(p, m_nRes);
        AdjustEdgeErase(&e);
        m_imageEffect.ImgEdgeErase(page, info, e, 0, static_cast<int>(m_outLenght));
    }
    bool blank = false;
    int colour = 1;
#if VX_SCANLIB_FULL
    blank = pageassembly::DetectBlank(m_imageEffect, info, page, p);
    if (p.DetectionBlankPage)
        LldLog(m_log,
               "FitData(DetectBlankPage): SrcImg.ImageWidth = %d, SrcImg.ImageHeight = %d, "
               "SrcImg.ImageLineBytes=%d, isBlankPage=%d\n",
               static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageHeight),
               static_cast<int>(info.ImageLineBytes), blank ? 1 : 0);
#endif
    if (!blank)
        pageassembly::RemovePageBackground(m_imageEffect, info, page, p);
#if VX_SCANLIB_FULL
    pageassembly::DocumentStepOptions steps;
    steps.idCardThreshold = IdCardThreshold();
    steps.autoColour = m_colorMode == LLD_COLOR_AUTO;
    steps.logSteps = true;
    colour =
        pageassembly::RunDocumentSteps(m_imageEffect, info, page, cap, p, steps, m_log) ? 1 : 0;
#endif
    AdjustParameter adjust = m_adjust;
    // The second build hands no noise size to the chain (it has no noise removal).
    adjust.noiseSize = vx::kScanLibFull && p.Denoise ? p.NoiseSize : 0;
    AdjustGamma(&adjust);
    int type = m_colorMode;
    if (m_colorMode == LLD_COLOR_AUTO)
        type = colour ? COLORTYPE_COLOR : COLORTYPE_GRAY;
    else if (m_colorMode != LLD_COLOR_BW && m_colorMode != LLD_COLOR_GRAY)
        type = COLORTYPE_COLOR;
    if (m_imageEffect.ColorAdjustAll(type, info, page, adjust) != 0)
        LldLog(m_log, "FitData(): ColorAdjustAll failed\n");

    TagPageInfo rec{};
    rec.datatype = 0;
    rec.colorKind =
        static_cast<std::uint8_t>(m_colorMode == LLD_COLOR_AUTO ? (colour ? 4 : 2) : m_colorMode);
    rec.bpp = info.BitsPerPixel;
    rec.w = info.ImageWidth;
    rec.h = info.ImageHeight;
    rec.lineBytes = info.ImageLineBytes;
    rec.res = static_cast<std::uint16_t>(m_nRes);
    rec.isBlankPage = blank ? 1 : 0;
    rec.isDADFBackSide = backSide ? 1 : 0;
    pageassembly::StorePage(
        m_DataPoolToTwain, rec, page,
        std::min<std::size_t>(std::size_t(info.ImageLineBytes) * info.ImageHeight, cap), m_log);
}

// ---------------------------------------------------------------- host reads

unsigned int CTScanner::EndPageRead()
{
    ++m_ReadPages;
    m_iSendDataLineLen = 0;
    int w = 0;
    while ((w = m_DataPoolToTwain.WaitForDateLen(1)) == POOL_WAIT_WRITER) {
        // An error, or a device that waits for the stack to be turned, hands
        // the host back its thread: the next page may take long to come.
        if (m_nLastError.load() != 0 || ManualDuplexWaitAnswer() != 0)
            return lld::END_OF_PAGE;
        m_clock->SleepMs(kPollMs);
    }
    // A job that ended by an error is never reported as finished: the page
    // ends here and the next read returns the error. So does a job with a
    // page that came without data: the next read reports that fault.
    if (w == lld::END_OF_JOB && m_nLastError.load() == 0 && m_pageFault.load() == 0) {
        LldLog(m_log, "%s::ReadScanData:  scan finished.\n", ClassName());
        LldLog(m_log, "%s::ReadScanData:  page end.\n", ClassName());
        return lld::END_OF_JOB;
    }
    return lld::END_OF_PAGE;
}

unsigned int CTScanner::JobEndResult()
{
    // Once: a page that came without data makes the job's end its fault.
    const unsigned int fault = m_pageFault.exchange(0);
    if (fault != 0) {
        LldLog(m_log, "%s::ReadScanData: a page came without data (%u)\n", ClassName(), fault);
        return fault;
    }
    // A job that delivered no page at all is a failed job: the device took
    // no sheet from the feeder, or ended a flatbed job before its page.
    if (m_PageNum.load() == 0 && m_nLastError.load() == 0 && !m_bCancel.load()) {
        const unsigned int code =
            m_nScanSrc.load() != SCANSRC_FLATBED ? lld::ERROR_MisPick : lld::ERROR_JobEndedByDevice;
        LldLog(m_log, "%s::ReadScanData: the job ended without a page (%u)\n", ClassName(), code);
        SetLastErrorIfNone(code);
        return m_nLastError.load();
    }
    return lld::END_OF_JOB;
}

void CTScanner::LogNotReady(unsigned int nRead, int ret, int inCall)
{
    if (inCall % 20 != 0)
        LldLog(m_log, "ReadScanData: data not ready (nRead=%d, ret =%d)>>>\n",
               static_cast<int>(nRead), ret);
}

unsigned int CTScanner::ReadScanData(unsigned char* buf, int len, unsigned int* nRead)
{
    // A missing count is a fault of the caller's code; the lld layer never
    // passes one, so it is refused rather than ending the process.
    if (nRead == nullptr)
        return lld::ERROR_NULL_Point;
    *nRead = 0;
    if (buf == nullptr || len <= 0)
        return lld::ERROR_NULL_Point;
    LogReadRequest(len, m_iSendDataLineLen.load());
    int notReady = 0;
    for (;;) {
        const int st = m_state.load();
        unsigned int err = m_nLastError.load();
        if (st == State_Stop || st == State_Closed || (err != 0 && ReadsDoneAllButOne())) {
            if (err == 0) {
                m_nLastError = err = lld::ERROR_ParameterInvalid;
                LldLog(m_log,
                       "\nA unexpect error occur in ReadScanData() !!!!!! m_nLastError = %d.\n",
                       static_cast<int>(err));
            }
            if (ReadsDoneAll()) {
                LldLog(m_log, "\nReadScan  return m_nLastError, m_nLastError= %d.\n",
                       static_cast<int>(err));
                return err;
            }
            if (err == lld::ERROR_Abortscanjob || err == lld::ERROR_NoEnoughMemory)
                return err;
        }
        unsigned int want = static_cast<unsigned int>(len);
        const unsigned int line = m_iSendDataLineLen.load();
        if (line != 0 && line < want)
            want = want / line * line;

        const int w = m_DataPoolToTwain.WaitForDateLen(want);
        err = m_nLastError.load();
        if (err != 0) {
            if (ReadsDoneAll()) {
                if (err == lld::ScanDrv_STATUS_UNCONNECT) {
                    LldLog(m_log, "%s::ReadScanData:  ScanDrv_STATUS_UNCONNECT.\n", ClassName());
                    return err;
                }
                LldLog(m_log, "%s::ReadScanData:  fail!(error=%d).\n", ClassName(),
                       static_cast<int>(err));
                return err;
            }
            if (err == lld::ERROR_Abortscanjob || err == lld::ERROR_NoEnoughMemory)
                return err;
        }
        switch (w) {
        case 0: {
            unsigned int got = 0;
            const int g = m_DataPoolToTwain.Get(buf, want, &got);
            *nRead = got;
            if (g != lld::END_OF_PAGE)
                return static_cast<unsigned int>(g);
            return EndPageRead();
        }
        case lld::ERROR_IMAGE_INFO: {
            if (len < static_cast<int>(sizeof(TagPageInfo))) {
                LldLog(m_log, "%s::ReadScanData  : buffer of read data is no enough.\n",
                       ClassName());
                return lld::ERROR_NoEnoughMemory;
            }
            TagPageInfo info{};
            if (m_DataPoolToTwain.GetImageInfo(&info) != 0)
                continue;
            std::memcpy(buf, &info, sizeof info);
            *nRead = sizeof info;
            m_iSendDataLineLen = info.lineBytes;
            return lld::ERROR_IMAGE_INFO;
        }
        case lld::END_OF_JOB:
            if (err != 0 && ReadsDoneAllButOne())
                return err;
            m_iSendDataLineLen = 0;
            return JobEndResult();
        case POOL_STILL_SCANNING:
        case POOL_WAIT_WRITER:
            m_clock->SleepMs(kPollMs);
            if (++notReady >= 5) {
                LogNotReady(*nRead, w, notReady);
                return lld::NOT_READY;
            }
            break;
        case lld::ERROR_MisPick:
            if (err == 0)
                return m_bCancel.load() ? lld::ERROR_Abortscanjob : lld::ERROR_MisPick;
            return err;
        case lld::ERROR_EndOfData: {
            unsigned int got = 0;
            const int g = m_DataPoolToTwain.Get(buf, 0, &got);
            if (g == lld::END_OF_PAGE)
                return EndPageRead();
            // Every page the job had is read and the job is over.
            if (err == 0 && m_DataPoolToTwain.NoPageLeft()) {
                m_iSendDataLineLen = 0;
                return JobEndResult();
            }
            if (err == 0 || m_PageNum.load() - m_ReadPages.load() > 1)
                return m_bCancel.load() ? lld::ERROR_Abortscanjob : lld::ERROR_EndOfData;
            return err;
        }
        default:
            break;
        }
    }
}
