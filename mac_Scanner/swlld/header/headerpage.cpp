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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "mac_Scanner/swlld/core/lldlog.h"

extern "C"
{
#include <jpeglib.h>
}

namespace {

struct FileClose
{
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// A new file that never follows a symbolic link at the path nor reuses a file.
FilePtr CreateSpool(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "wb+");
    if (f == nullptr) {
        ::close(fd);
        ::unlink(path.c_str());
    }
    return FilePtr(f);
}

// ---- libjpeg-turbo decoding. Errors arrive by longjmp, so the decoding
// frame holds only plain values; the buffer is made before the first
// scanline and owned by the caller's unique_ptr.
struct JpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" void OnHeaderJpegError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

extern "C" void OnHeaderJpegMessage(j_common_ptr) {}

// The largest decoded page accepted: 2 GiB.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t(2) << 30;

// 0 decoded; 1 decoder error; 2 no buffer; 3 components other than `want`.
int Decode(std::FILE* f, unsigned int want, std::unique_ptr<unsigned char[]>* out,
           unsigned int* width, unsigned int* height, unsigned int* comps)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnHeaderJpegError;
    err.pub.output_message = OnHeaderJpegMessage;
    unsigned char* raw = nullptr;
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&cinfo);
        delete[] raw;
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    if (static_cast<unsigned int>(cinfo.output_components) != want) {
        *comps = static_cast<unsigned int>(cinfo.output_components);
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return 3;
    }
    const std::uint64_t line = std::uint64_t(cinfo.output_width) * cinfo.output_components;
    const std::uint64_t bytes = line * cinfo.output_height;
    if (bytes == 0 || bytes > kMaxDecodedBytes)
        raw = nullptr;
    else
        raw = new (std::nothrow) unsigned char[bytes];
    if (raw == nullptr) {
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return 2;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = raw + line * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    *comps = static_cast<unsigned int>(cinfo.output_components);
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    out->reset(raw);
    return 0;
}

} // namespace

std::unique_ptr<unsigned char[]> CTScanner::JpegToRawData(const std::string& path,
                                                          unsigned int* width, unsigned int* height,
                                                          unsigned int* components)
{
    LldLog(m_log, "Open file(%s)\n", path.c_str());
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return nullptr;
    LldLog(m_log, "uncompress jpeg data BEGIN\n");
    // The job decides the components: a stream that does not match is not
    // this job's page.
    const unsigned int want =
        m_colorMode == LLD_COLOR_BW || m_colorMode == LLD_COLOR_GRAY ? 1u : 3u;
    std::unique_ptr<unsigned char[]> data;
    unsigned int comps = 0;
    const int r = Decode(f.get(), want, &data, width, height, &comps);
    if (r == 1) {
        LldLog(m_log, "uncompress jpeg, JPEG code has signaled an error\n");
        return nullptr;
    }
    if (r == 2) {
        LldLog(m_log, "pRawDataBuf == NULL\n");
        return nullptr;
    }
    if (r == 3) {
        LldLog(m_log, "uncompress jpeg: %u components, the job needs %u\n", comps, want);
        return nullptr;
    }
    *components = comps;
    LldLog(m_log, "uncompress jpeg data END\n");
    LldLog(m_log, "nWidth = %d, nHeight = %d, nDepth = %d\n", static_cast<int>(*width),
           static_cast<int>(*height), static_cast<int>(comps));
    return data;
}

bool CTScanner::TakeRawChunk(const ScanHeaderChunk&, unsigned char*)
{
    return true; // raw chunks are dropped on this platform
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
    FilePtr spool;
    bool pageBegun = false;
    bool leave = false;
    auto removeSpool = [&] {
        spool.reset();
        if (!spoolName.empty())
            ::unlink(spoolName.c_str());
        spoolName.clear();
    };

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
            if (m_ReadPages.load() == 1 && m_clock->NowMs() - start >= 180000) {
                LldLog(m_log, "%s::DataAdj: WaitForFreeLen 3 minutes TIMEOUT", ClassName());
                leave = true;
                break;
            }
            const int w = m_DataPoolFormMFP.WaitForDateLen(sizeof(ScanHeaderChunk));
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
                m_clock->SleepMs(100);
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
                unsigned int got = 0;
                while (got < rec.bytes && r != lld::END_OF_PAGE) {
                    unsigned int piece = 0;
                    r = m_DataPoolFormMFP.Get(work.data() + got, rec.bytes - got, &piece);
                    got += piece;
                    if (piece == 0 && r != lld::END_OF_PAGE) {
                        if (m_state.load() == State_Stop || m_nLastError.load() != 0)
                            break;
                        m_DataPoolFormMFP.WaitForDateLen(rec.bytes - got);
                    }
                }
                if (got < rec.bytes && r != lld::END_OF_PAGE)
                    continue; // stopped meanwhile: the wait above ends the thread
                if (r == lld::END_OF_PAGE)
                    pageLast = true;
                rec.bytes = got;
                if (IsJpegChunk(rec)) {
                    if (!spool) {
                        spool = CreateSpool(spoolName);
                        if (!spool) {
                            const int e = errno;
                            LldLog(m_log, "%s::DataAdj:JpegFileF.Open() false\n", ClassName());
                            LldLog(m_log, "%s::DataAdj:JpegFileF.Open(erron=%d, reason=%s) false\n",
                                   ClassName(), e, std::strerror(e));
                            spoolName.clear();
                            CancelScan();
                            LldLog(m_log, "%s::DataAdj: Abort Scan\n", ClassName());
                            break;
                        }
                    }
                    if (got > 0 && std::fwrite(work.data(), 1, got, spool.get()) != got) {
                        LldLog(m_log, "%s::DataAdj: spool write failed\n", ClassName());
                        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
                        CancelScan();
                        break;
                    }
                    if (std::fflush(spool.get()) != 0)
                        LldLog(m_log, "%s::DataAdj::pJpegFileF, fflush failed...\n", ClassName());
                } else if (!TakeRawChunk(rec, work.data())) {
                    break;
                }
            }
        }
        if (!pageLast)
            continue;

        // ---- the page is complete ----
        if (spool) {
            spool.reset();
            m_DataPoolToTwain.SetDataType(0);
            LldLog(m_log, "%s::DataAdj: m_DataPoolToTwain.SetDataType(raw)\n", ClassName());
            unsigned int w = 0, h = 0, comps = 0;
            std::unique_ptr<unsigned char[]> raw = JpegToRawData(spoolName, &w, &h, &comps);
            removeSpool();
            if (!raw) {
                // A page that cannot be decoded (or is not this job's kind
                // of page) is a failed page, never an empty one.
                LldLog(m_log, "%s::DataAdj:pRawData is :NULL\n", ClassName());
                SetLastErrorIfNone(lld::ERROR_Protocol);
                break;
            }
            // The page's own size: the job's geometry (m_inWidth,
            // m_inLength) belongs to the scan thread.
            m_decWidth = w;
            m_decHeight = h;
            FitData(std::move(raw), std::size_t(w) * h * comps);
        } else {
            removeSpool();
            if (!FinishRawPage())
                break;
        }
        m_DataPoolToTwain.EndData();
        LldLog(m_log, "%s::DataAdj: m_DataPoolToTwain.EndData()\n", ClassName());
        LldLog(m_log, "%s::DataAdj: page end.\n", ClassName());
        if (m_nLastError.load() != 0)
            break;
        pageBegun = false;
        int w = 0, rounds = 0;
        while ((w = m_DataPoolFormMFP.WaitForDateLen(36)) == POOL_WAIT_WRITER) {
            if (++rounds % 10 == 0)
                LldLog(m_log, "%s::DataAdj: wait for the next page\n", ClassName());
            if (m_state.load() == State_Stop || m_nLastError.load() != 0)
                break;
            m_clock->SleepMs(100);
        }
        if (w == lld::END_OF_JOB) {
            LldLog(m_log, "%s::DataAdj: scan finished.\n", ClassName());
            break;
        }
    }
    removeSpool();
    PageSideEnd();
    LldLog(m_log, "%s::DataAdj:  END\n", ClassName());
    LldLog(m_log, "%s::DataAdj: m_DataPoolToTwain.EndData()\n", ClassName());
    m_DataPoolToTwain.EndJob();
}

// ---------------------------------------------------------------- fitting

void CTScanner::TurnBackSide(unsigned char* page)
{
    // Feeder duplex: every second page is a back side, which the device
    // scans upside down. The parity is that of the page being fitted (not of
    // the start packets received so far, which may be ahead by then).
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
    const std::size_t rows = std::min<std::size_t>(outH, m_decHeight);
    if (len < outBytes || m_decWidth < outW) {
        std::unique_ptr<unsigned char[]> fitted(
            new (std::nothrow) unsigned char[std::max<std::size_t>(outBytes, 1)]);
        if (!fitted) {
            LldLog(m_log, "FitData():pBuf == NULL\n");
            return nullptr;
        }
        std::memset(fitted.get(), 0xFF, outBytes);
        const std::size_t copy = std::min(inLine, outLine);
        for (std::size_t i = 0; i < rows; ++i) {
            if ((i + 1) * inLine > len) {
                LldLog(m_log, "FitData(): image data no enough:i = %d, nDataLen = %d\n",
                       static_cast<int>(i), static_cast<int>(len));
                break;
            }
            std::memcpy(fitted.get() + i * outLine, page.get() + i * inLine, copy);
        }
        *cap = outBytes;
        return fitted;
    }
    // At least as wide and as long: rows move up in place (the destination
    // never passes the source).
    for (std::size_t i = 0; i < rows; ++i)
        std::memmove(page.get() + i * outLine, page.get() + i * inLine, outLine);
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
    info.BitsPerPixel = m_colorMode == LLD_COLOR_RGB || m_colorMode == LLD_COLOR_AUTO ||
                                (m_colorMode != LLD_COLOR_BW && m_colorMode != LLD_COLOR_GRAY)
                            ? 24
                            : 8;
    info.ImageLineBytes = m_colorMode == LLD_COLOR_BW ? m_outWidth : m_iLineBytesOut;
    info.StartLine = 0;
    info.iResolution = static_cast<std::uint32_t>(m_nRes);
    info.ThresholdOverride = 0xFFFF;
    if (m_colorMode == LLD_COLOR_BW)
        info.ThresholdOverride = ThresholdOverrideFor();

    const tagScanParameter& p = m_param;
    if (p.EdgeEraseLeft || p.EdgeEraseTop || p.EdgeEraseRight || p.EdgeEraseBottom) {
        St_EdgeEraseLen e;
        e.left = static_cast<int>(m_nRes * p.EdgeEraseLeft / 25.4 / 100);
        e.right = static_cast<int>(m_nRes * p.EdgeEraseRight / 25.4 / 100);
        e.top = static_cast<int>(m_nRes * p.EdgeEraseTop / 25.4 / 100);
        e.bottom = static_cast<int>(m_nRes * p.EdgeEraseBottom / 25.4 / 100);
        AdjustEdgeErase(&e);
        m_imageEffect.ImgEdgeErase(page, info, e, 0, static_cast<int>(m_outLenght));
    }
    unsigned int blank = 0;
#if VX_SCANLIB_FULL
    if (p.DetectionBlankPage) {
        m_imageEffect.DetectBlankPage(info, page, &blank);
        LldLog(m_log,
               "FitData(DetectBlankPage): SrcImg.ImageWidth = %d, SrcImg.ImageHeight = %d, "
               "SrcImg.ImageLineBytes=%d, isBlankPage=%d\n",
               static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageHeight),
               static_cast<int>(info.ImageLineBytes), static_cast<int>(blank));
    }
#endif
    if (!blank && p.RemoveBackGround != 0) {
        const std::uint8_t* c = p.BackgroundColor;
        if (p.RemoveBackGround == 3) {
            const char mask = static_cast<char>((c[0] ? 1 : 0) | (c[1] ? 2 : 0) | (c[2] ? 4 : 0));
            m_imageEffect.RemoveBackGround(info, page, 0, 0, 0, mask);
        } else if (p.RemoveBackGround == 2) {
            m_imageEffect.RemoveBackGround(info, page, 0, c[0] | (c[1] << 8) | (c[2] << 16), 0, 0);
        } else {
            m_imageEffect.RemoveBackGround(info, page, 1, 0, 0, 0);
        }
    }
    int colour = 1;
#if VX_SCANLIB_FULL
    unsigned long outLen = static_cast<unsigned long>(cap);
    auto logStep = [&](const char* step) {
        LldLog(m_log,
               "FitData(%s): SrcImg.ImageWidth = %d, SrcImg.ImageHeight = %d, "
               "SrcImg.ImageLineBytes=%d\n",
               step, static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageHeight),
               static_cast<int>(info.ImageLineBytes));
    };
    if (p.AutoDeskew) {
        m_imageEffect.AutoRotate(info, page, &outLen);
        logStep("AutoRotate");
    }
    if (p.FillHole) {
        m_imageEffect.FillHole(info, page, &outLen);
        logStep("FillHole");
    }
    if (p.AutoSize == 1) {
        m_imageEffect.AutoCrop(info, page, &outLen);
        logStep("AutoCrop");
    } else if (p.AutoSize == 2) {
        IdCardScan(info, page, &outLen);
        logStep("IDCardScan");
    }
    if (p.ColorCorrection >= 1 && p.ColorCorrection <= 3) {
        m_imageEffect.ColorCorrection(info, page, &outLen, p.ColorCorrection - 1);
        logStep("ColorCorrection");
    }
    if (m_colorMode == LLD_COLOR_AUTO) {
        m_imageEffect.DetectColor(info, page, &colour);
        LldLog(m_log, "FitData(DetectColor):  isColor=%d\n", colour);
        if (!colour) {
            unsigned long grayLen = 0;
            m_imageEffect.ConvertRGBtoGray(page, info, static_cast<unsigned long>(cap), &grayLen);
            LldLog(m_log,
                   "FitData(ConvertRGBtoGray): SrcImg.ImageWidth = %d, SrcImg.ImageHeight = %d, "
                   "SrcImg.ImageLineBytes=%d, grayDataLen=%d\n",
                   static_cast<int>(info.ImageWidth), static_cast<int>(info.ImageHeight),
                   static_cast<int>(info.ImageLineBytes), static_cast<int>(grayLen));
        }
    }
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
    m_DataPoolToTwain.SetImageInfo(&rec);
    const std::uint64_t bytes =
        std::min<std::uint64_t>(std::uint64_t(info.ImageLineBytes) * info.ImageHeight, cap);
    unsigned int written = 0;
    m_DataPoolToTwain.Put(page, static_cast<unsigned int>(bytes), &written);
    if (written != bytes)
        LldLog(m_log, "FitData(): the host's pool took %u of %llu bytes\n", written,
               static_cast<unsigned long long>(bytes));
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
        m_clock->SleepMs(100);
    }
    // A job that ended by an error is never reported as finished: the page
    // ends here and the next read returns the error.
    if (w == lld::END_OF_JOB && m_nLastError.load() == 0) {
        LldLog(m_log, "%s::ReadScanData:  scan finished.\n", ClassName());
        LldLog(m_log, "%s::ReadScanData:  page end.\n", ClassName());
        return lld::END_OF_JOB;
    }
    return lld::END_OF_PAGE;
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
            if (len < 128) {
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
            return lld::END_OF_JOB;
        case POOL_STILL_SCANNING:
        case POOL_WAIT_WRITER:
            m_clock->SleepMs(100);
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
            if (err == 0 || m_PageNum.load() - m_ReadPages.load() > 1)
                return m_bCancel.load() ? lld::ERROR_Abortscanjob : lld::ERROR_EndOfData;
            return err;
        }
        default:
            break;
        }
    }
}
