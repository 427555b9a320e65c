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

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/base/winport.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/paths/paths.h"

extern "C"
{
#include <jpeglib.h>
// After jpeglib.h: the message codes (JWRN_JPEG_EOF).
#include <jerror.h>
}

namespace {

struct FileClose
{
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// One page's spool file; removed when the page is done (or on any way out).
struct PageFile
{
    std::string path;
    FilePtr file;
    ~PageFile() { Remove(); }
    void Remove()
    {
        file.reset();
        if (!path.empty())
            ::unlink(path.c_str());
        path.clear();
    }
};

// "wb+" that never follows a symbolic link at the path nor reuses a file.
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

std::string SpoolName(const std::string& folder, int counter)
{
    static thread_local std::minstd_rand rng(static_cast<unsigned>(std::time(nullptr)) ^
                                             static_cast<unsigned>(::getpid()));
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char name[96];
    std::snprintf(name, sizeof name, "ScanDataAdj_%04d%02d%02d%02d%02d%02d%03d-%03d.jpg",
                  t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  static_cast<int>(rng() % 999), counter % 1000);
    return folder + name;
}

// ---- libjpeg-turbo decoding. The decoder reports errors by longjmp, so this
// frame holds only plain pointers and numbers (no C++ object with a
// destructor) and the buffer comes from a callback that has returned before
// any jump can happen.
struct JpegError
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    const vx::LogFn* log; // the engine's, for the decoder's warnings
    bool truncated;       // the stream ended before the page did
};

extern "C" void OnJpegError(j_common_ptr cinfo)
{
    JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (level -1): the one that says the stream ended early marks the page
// as cut short (the decoder would fill the rest in gray); each warning is
// logged once as libjpeg's own handler does.
extern "C" void OnJpegEmit(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    JpegError* e = reinterpret_cast<JpegError*>(cinfo->err);
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        e->truncated = true;
    if (cinfo->err->num_warnings == 0)
        (*cinfo->err->output_message)(cinfo);
    cinfo->err->num_warnings++;
}

extern "C" void OnJpegMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    LldLog(*reinterpret_cast<JpegError*>(cinfo->err)->log, "uncompress jpeg: %s\n", text);
}

using BufferFn = unsigned char* (*)(void* ctx, std::size_t bytes);

// The largest decoded page: 11.7 x 17 inches at 1200 dpi in colour is about
// 860 MB; a stream announcing more is not a page of this scanner.
constexpr std::size_t kMaxDecodedBytes = std::size_t(2) << 30;

// 0 decoded; 1 decoder error; 2 no buffer; 3 component count not the one
// asked; 4 the stream ended before the page (why says so).
int DecodeJpeg(std::FILE* f, int wantComponents, BufferFn getBuffer, void* ctx, unsigned int* width,
               unsigned int* height, char* why, std::size_t whyLen, const vx::LogFn& log)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnJpegError;
    err.pub.output_message = OnJpegMessage;
    err.message[0] = '\0';
    err.log = &log;
    err.truncated = false;
    err.pub.emit_message = OnJpegEmit;
    if (setjmp(err.jump) != 0) {
        std::snprintf(why, whyLen, "%s", err.message);
        jpeg_destroy_decompress(&cinfo);
        return 1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    // The job decides the layout of the page buffer: a gray stream in a colour
    // job is expanded to R,G,B by the decoder and a colour stream in a gray
    // job reduced to its luminance, so the buffer always holds what the
    // fitting step reads.
    cinfo.out_color_space = wantComponents == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    if (static_cast<int>(cinfo.output_components) != wantComponents) {
        std::snprintf(why, whyLen, "decoded components %d, job needs %d",
                      static_cast<int>(cinfo.output_components), wantComponents);
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return 3;
    }
    const std::size_t lineBytes = std::size_t(cinfo.output_width) * cinfo.output_components;
    const std::size_t bytes = lineBytes * cinfo.output_height; // below 2^48: dims are 16-bit
    unsigned char* out = bytes <= kMaxDecodedBytes ? getBuffer(ctx, bytes) : nullptr;
    if (out == nullptr) {
        jpeg_abort_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        return 2;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out + lineBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    *width = cinfo.output_width;
    *height = cinfo.output_height;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (err.truncated) {
        std::snprintf(why, whyLen, "the stream ends before the page");
        return 4;
    }
    return 0;
}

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
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        LldLog(m_log, "open jpeg file fail\n");
        FailPage(21);
        return false;
    }
    unsigned char head[2] = {0, 0}, tail[2] = {0, 0};
    const bool headOk = std::fread(head, 1, 2, f.get()) == 2;
    std::fseek(f.get(), -2, SEEK_END);
    const bool tailOk = std::fread(tail, 1, 2, f.get()) == 2;
    if (!headOk || head[0] != 0xFF || head[1] != 0xD8)
        LldLog(m_log, "uncompress fail (jpeg file is corrupted, it maybe not jpeg file)\n");
    else if (!tailOk || tail[0] != 0xFF || tail[1] != 0xD9)
        LldLog(m_log, "uncompress fail (jpeg file is corrupted)\n");
    std::rewind(f.get());

    const int want =
        m_nBitsPerPixel == 24 ? 3 : (m_colorMode == LLD_COLOR_BW && m_param.AutoSize == 2 ? 3 : 1);
    auto grow = [](void* ctx, std::size_t bytes) -> unsigned char* {
        auto* self = static_cast<CTScanner_A3*>(ctx);
        return self->EnsurePageBuffer(bytes) ? self->m_pImageBuffer.get() : nullptr;
    };
    char why[JMSG_LENGTH_MAX + 64] = "";
    unsigned int w = 0, h = 0;
    const int rc = DecodeJpeg(f.get(), want, grow, this, &w, &h, why, sizeof why, m_log);
    if (rc != 0) {
        if (rc == 2) {
            LldLog(m_log, "uncompress jpeg: no memory for the page\n");
            FailPage(lld::ERROR_NoEnoughMemory);
        } else if (rc == 4) {
            // Never delivered as a whole page padded out by the decoder.
            LldLog(m_log, "uncompress jpeg: %s\n", why);
            FailPage(lld::ERROR_DeviceIO);
        } else {
            LldLog(m_log, "uncompress jpeg, JPEG code has signaled an error\n");
            LldLog(m_log, "uncompress jpeg: %s\n", why);
            FailPage(lld::ERROR_NoEnoughMemory);
        }
        return false;
    }
    *width = w;
    *height = h;
    *components = static_cast<unsigned int>(want);
    LldLog(m_log, "nWidth = %u, nHeight = %u, nDepth = %d\n", w, h, want);
    return true;
}

void CTScanner_A3::DataAdj()
{
    std::vector<unsigned char> work;
    try {
        work.resize(std::size_t(64) * std::max(m_iLineBytesIn, 1u));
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
    std::string folder = m_DataPoolFormMFP.PrivateFolder();
    if (folder.empty()) {
        FailPage(lld::ERROR_NoEnoughSpace);
        CancelScan();
        LldLog(m_log, "CTScanner_A3::DataAdj: no private folder and Abort Scan\n");
        m_DataPoolToTwain.EndJob();
        return;
    }
    folder += '/';

    int counter = 1;
    bool newPage = true;
    bool toHostStarted = false;
    a3pages::PageChunks chunks; // what the current page's records said
    int fromPage = 0;           // pages begun from the from-device pool
    // The page being (or about to be) read was received whole: an error or a
    // stop that came later does not take it from the host. A host cancel does.
    auto pageComplete = [&] {
        const int page = newPage ? fromPage + 1 : fromPage;
        return !m_bCancel.load() && m_completePages.load() >= page;
    };
    int side = 2; // not known yet: a feeder page
    bool pageBack = false;
    PageFile spool;
    std::string spoolName;
    bool leave = false;

    while (!leave) {
        if (spoolName.empty()) {
            spoolName = SpoolName(folder, counter++);
            LldLog(m_log, "CTScanner_A3::DataAdj: fileName=%s\n", spoolName.c_str());
            chunks.Reset();
        }
        const unsigned int tick = GetTickCount();
        bool pageLast = false;
        bool haveChunk = false;
        while (!leave && !pageLast && !haveChunk) {
            const int st = m_state.load();
            if (st == A3_State_Closed ||
                ((st == A3_State_Stop || m_nLastError.load() != 0) && !pageComplete())) {
                if (m_nLastError.load() == 0)
                    SetLastErrorIfNone(m_bCancel.load() ? lld::ERROR_Abortscanjob
                                                        : lld::ERROR_ParameterInvalid);
                LldLog(m_log, "CTScanner_A3::DataAdj: return m_nLastError, m_nLastError= %d.\n",
                       static_cast<int>(m_nLastError.load()));
                leave = true;
                break;
            }
            if (m_ReadPages.load() == 1 && GetTickCount() - tick >= 180000u) {
                LldLog(m_log, "CTScanner_A3::DataAdj: WaitForFreeLen 3 minutes TIMEOUT");
                leave = true;
                break;
            }
            const int w = m_DataPoolFormMFP.WaitForDateLen(sizeof(A3ChunkRecord));
            switch (w) {
            case 0:
                haveChunk = true;
                break;
            case lld::ERROR_NoEnoughSpace:
                FailPage(lld::ERROR_NoEnoughSpace);
                CancelScan();
                LldLog(m_log, "CTScanner_A3::DataAdj: ERROR_NoEnoughSpace and Abort Scan\n");
                leave = true;
                break;
            case lld::ERROR_MisPick:
            case lld::END_OF_JOB:
                leave = true;
                break;
            case lld::ERROR_EndOfData: {
                unsigned int n = 0;
                m_DataPoolFormMFP.Get(work.data(), 0, &n); // moves the reader past the page
                pageLast = true;
                break;
            }
            case lld::ERROR_IMAGE_INFO: {
                TagPageInfo info{};
                if (m_DataPoolFormMFP.GetImageInfo(&info) == 0) {
                    pageBack = info.isDADFBackSide != 0;
                    if (info.isAutoSrcADF == 1)
                        side = 1;
                    else
                        side = info.isDADFBackSide ? 3 : 2;
                }
                break;
            }
            default:
                break; // 30, 258: the pool has waited for the writer; ask again
            }
        }
        if (leave)
            break;

        if (haveChunk) {
            A3ChunkRecord rec{};
            unsigned int n = 0;
            int r = m_DataPoolFormMFP.Get(&rec, sizeof rec, &n);
            if (n < sizeof rec) {
                if (r == lld::END_OF_PAGE)
                    pageLast = true;
                else
                    continue; // the record is not all there yet
            } else {
                if (newPage) {
                    newPage = false;
                    ++fromPage;
                    if (!m_DataPoolToTwain.ResetPool()) {
                        FailPage(lld::ERROR_NoEnoughSpace);
                        CancelScan();
                        LldLog(m_log, "CTScanner_A3::DataAdj: no page file and Abort Scan\n");
                        break;
                    }
                    toHostStarted = true;
                    ++m_PageNum;
                    LldLog(m_log, "CTScanner_A3::DataAdj: m_DataPoolToTwain.ResetPool()\n");
                }
                if (rec.bytes > work.size()) {
                    try {
                        work.resize(rec.bytes);
                    } catch (const std::bad_alloc&) {
                        FailPage(lld::ERROR_NoEnoughMemory);
                        CancelScan();
                        break;
                    }
                }
                chunks.NoteRecord(rec);
                unsigned int got = 0;
                while (got < rec.bytes && r != lld::END_OF_PAGE) {
                    unsigned int piece = 0;
                    r = m_DataPoolFormMFP.Get(work.data() + got, rec.bytes - got, &piece);
                    got += piece;
                    if (piece == 0 && r != lld::END_OF_PAGE) {
                        if (m_state.load() == A3_State_Stop || m_nLastError.load() != 0)
                            break;
                        m_DataPoolFormMFP.WaitForDateLen(rec.bytes - got);
                    }
                }
                if (r == lld::END_OF_PAGE)
                    pageLast = true;
                if ((m_param.MixedSize || (m_param.PanelScanFlag && m_platformType == 13)) &&
                    chunks.NoteReportedHeight(rec)) {
                    LldLog(m_log,
                           "CTScanner_A3::DataAdj:nReportHeight=%u, nScanDataInfo.ImageHeight=%u, "
                           "m_ReadImageLength=%u\n",
                           chunks.ReportedHeight(), rec.NumberOfRows, m_ReadImageLength.load());
                }
                if (got > 0) {
                    if (!spool.file) {
                        spool.path = spoolName;
                        spool.file = CreateSpool(spool.path);
                        if (!spool.file) {
                            const int e = errno;
                            LldLog(
                                m_log,
                                "CTScanner_A3::DataAdj:JpegFileF.Open(erron=%d, reason=%s) false\n",
                                e, std::strerror(e));
                            spool.path.clear();
                            FailPage(lld::ERROR_NoEnoughSpace);
                            CancelScan();
                            break;
                        }
                        if (!chunks.Jpeg())
                            LldLog(m_log, "CTScanner_A3::DataAdj:strFileName is :%s\n",
                                   spool.path.c_str());
                    }
                    if (std::fwrite(work.data(), 1, got, spool.file.get()) != got) {
                        LldLog(m_log, "CTScanner_A3::DataAdj: spool write failed\n");
                        FailPage(lld::ERROR_NoEnoughSpace);
                        CancelScan();
                        break;
                    }
                    if (std::fflush(spool.file.get()) != 0)
                        LldLog(m_log, "CTScanner_A3::DataAdj: flush failed\n");
                    chunks.NoteSpooled(rec);
                }
            }
        }
        if (!pageLast)
            continue;
        // A page cut short by a failed read or a cancel is never delivered
        // as if it were whole (a complete packet would have cleared the code).
        if ((m_nLastError.load() != 0 || m_state.load() == A3_State_Stop) && !pageComplete()) {
            LldLog(m_log, "CTScanner_A3::DataAdj: page ended by an error (%d), not delivered\n",
                   static_cast<int>(m_nLastError.load()));
            break;
        }

        // ---- the page is complete ----
        if (chunks.Jpeg() && spool.file) {
            spool.file.reset();
            if (m_param.ScanDataType > 2) {
                // The host takes the JPEG stream as it came.
                m_DataPoolToTwain.SetDataType(1);
                struct stat st
                {};
                const std::size_t size =
                    ::stat(spool.path.c_str(), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
                FilePtr f(std::fopen(spool.path.c_str(), "rb"));
                if (!f || !EnsurePageBuffer(size) ||
                    std::fread(m_pImageBuffer.get(), 1, size, f.get()) != size) {
                    FailPage(lld::ERROR_NoEnoughMemory);
                    CancelScan();
                    break;
                }
                TagPageInfo info{};
                info.datatype = 1;
                m_DataPoolToTwain.SetImageInfo(&info);
                unsigned int written = 0;
                m_DataPoolToTwain.Put(m_pImageBuffer.get(), static_cast<unsigned int>(size),
                                      &written);
            } else {
                m_DataPoolToTwain.SetDataType(0);
                unsigned int w = 0, h = 0, comps = 0;
                if (!JpegToRawData(spool.path, &w, &h, &comps)) {
                    LldLog(m_log, "CTScanner_A3::DataAdj: Abort Scan\n");
                    spool.Remove();
                    break;
                }
                if (m_param.MixedSize || (m_param.PanelScanFlag && m_platformType == 13)) {
                    // The page's own size is the output size.
                    const unsigned int R = static_cast<unsigned int>(m_nRes);
                    const unsigned int M = static_cast<unsigned int>(m_nResMFP);
                    m_outWidth = m_bImageScale ? w * R / M : w;
                    m_outLenght = m_bImageScale ? h * R / M : h;
                    m_iLineBytesOut = m_outWidth * comps;
                    if (m_bImageScale) {
                        m_scaledWidth = w;
                        m_scaledHeight = h;
                    }
                }
                const bool back = m_bManualDuplexJob.load() && pageBack;
                if (m_bImageScale && m_nRes == 1200)
                    FitDataScale(w, h, comps, back);
                else
                    FitData(w, h, comps, side, back);
            }
        } else if (chunks.Raw() && spool.file && chunks.Lines() > 0) {
            spool.file.reset();
            if (m_param.ScanDataType <= 2) {
                const unsigned int width = chunks.Width(), depth = chunks.Depth();
                const unsigned int reportHeight = chunks.ReportedHeight();
                m_DataPoolToTwain.SetDataType(0);
                FilePtr f(std::fopen(spool.path.c_str(), "rb"));
                if (!f) {
                    LldLog(m_log, "Open file(%s) fail\n", spool.path.c_str());
                    FailPage(21);
                    break;
                }
                // Lines and width come from the device: the page is what the
                // spool file holds, in whole lines of the announced width.
                struct stat st
                {};
                const std::uint64_t fileBytes = ::fstat(::fileno(f.get()), &st) == 0
                                                    ? static_cast<std::uint64_t>(st.st_size)
                                                    : 0;
                const std::uint64_t want = chunks.RawPageBytes(fileBytes);
                const std::size_t bytes = static_cast<std::size_t>(want);
                if (!EnsurePageBuffer(bytes)) {
                    FailPage(lld::ERROR_NoEnoughMemory);
                    CancelScan();
                    break;
                }
                const std::size_t got = std::fread(m_pImageBuffer.get(), 1, bytes, f.get());
                const unsigned int fullLines = static_cast<unsigned int>(
                    got / std::max<std::size_t>(std::size_t(width) * depth, 1));
                if (m_param.MixedSize || (m_param.PanelScanFlag && m_platformType == 13)) {
                    const unsigned int R = static_cast<unsigned int>(m_nRes);
                    const unsigned int M = static_cast<unsigned int>(m_nResMFP);
                    const unsigned int h = reportHeight != 0 ? reportHeight : fullLines;
                    m_outWidth = m_bImageScale ? width * R / M : width;
                    m_outLenght = m_bImageScale ? h * R / M : h;
                    m_iLineBytesOut = m_outWidth * depth;
                }
                const bool back = m_bManualDuplexJob.load() && pageBack;
                if (m_bImageScale && m_nRes == 1200)
                    FitDataScale(width, fullLines, depth, back);
                else
                    FitData(width, fullLines, depth, side, back);
            }
        }
        spool.Remove();
        spoolName.clear();
        chunks.Reset();
        side = 2;
        pageBack = false;

        // ---- page end ----
        if (toHostStarted) {
            m_DataPoolToTwain.EndData();
            LldLog(m_log, "CTScanner_A3::DataAdj: m_DataPoolToTwain.EndData()\n");
            toHostStarted = false;
        }
        LldLog(m_log, "CTScanner_A3::DataAdj: page end.\n");
        if (m_bPageSideError.load())
            break;
        int w;
        while ((w = m_DataPoolFormMFP.WaitForDateLen(sizeof(A3ChunkRecord))) == POOL_WAIT_WRITER) {
            if (m_state.load() == A3_State_Stop)
                break;
        }
        if (w == lld::END_OF_JOB)
            break;
        newPage = true;
    }

    spool.Remove();
    LldLog(m_log, "CTScanner_A3::DataAdj:  END\n");
    LldLog(m_log, "CTScanner_A3::DataAdj: m_DataPoolToTwain.EndJob()\n");
    m_DataPoolToTwain.EndJob();
}

// ---------------------------------------------------------------- fitting

namespace {

int RotationFor(const tagScanParameter& p, int scanSrc, int side)
{
    static const int kFirst[4] = {270, 90, 0, 180};  // flatbed and one-sided feeder pages
    static const int kSecond[4] = {90, 270, 0, 180}; // other feeder pages
    int rot = 0;
    const int o = p.DocumentOrientation;
    if (o >= 1 && o <= 4) {
        if (scanSrc == SCANSRC_FLATBED || side == 1) {
            rot = kFirst[o - 1];
        } else if (side == 3) {
            const bool flip12 = p.PageFlipMode == 1 || p.PageFlipMode == 2;
            const bool flip34 = p.PageFlipMode == 3 || p.PageFlipMode == 4;
            switch (o) {
            case 1:
                rot = flip12 ? 90 : 270;
                break;
            case 2:
                rot = flip12 ? 270 : 90;
                break;
            case 3:
                rot = flip34 ? 0 : 180;
                break;
            default:
                rot = flip34 ? 180 : 0;
                break;
            }
        } else {
            rot = kSecond[o - 1];
        }
    }
    static const int kTurn[4] = {0, 270, 180, 90};
    if (p.ImageRotateVal >= 1 && p.ImageRotateVal <= 3)
        rot = (rot + kTurn[p.ImageRotateVal]) % 360;
    return rot;
}

// The host's edge-erase widths (1/100 mm) in pixels at `res` dpi.
St_EdgeEraseLen EdgeErasePixels(const tagScanParameter& p, int res)
{
    auto px = [res](unsigned v) {
        return static_cast<std::int32_t>(static_cast<double>(v) * res / 25.4 / 100.0);
    };
    St_EdgeEraseLen e;
    e.left = px(p.EdgeEraseLeft);
    e.top = px(p.EdgeEraseTop);
    e.right = px(p.EdgeEraseRight);
    e.bottom = px(p.EdgeEraseBottom);
    return e;
}

// Copies whole lines of `src` (srcW x srcH) into `dst` (dstW x dstH, white
// where no input falls), skipping `skip` pixels at the left of every line.
void PlaceLines(const unsigned char* src, unsigned int srcW, unsigned int srcH, unsigned int bpp,
                unsigned char* dst, unsigned int dstW, unsigned int dstH, unsigned int skip,
                const vx::LogFn& m_log)
{
    const std::size_t srcLB = std::size_t(srcW) * bpp, dstLB = std::size_t(dstW) * bpp;
    const std::size_t take =
        std::min<std::size_t>(dstLB, srcLB - std::min<std::size_t>(srcLB, std::size_t(skip) * bpp));
    const unsigned int rows = std::min(srcH, dstH);
    if (rows < dstH)
        LldLog(m_log, "FitData(): input has %u lines, output %u: the rest is white\n", srcH, dstH);
    for (unsigned int y = 0; y < rows; ++y) {
        unsigned char* out = dst + dstLB * y;
        std::memcpy(out, src + srcLB * y + std::size_t(skip) * bpp, take);
        if (take < dstLB)
            std::memset(out + take, 0xFF, dstLB - take);
    }
    if (rows < dstH)
        std::memset(dst + dstLB * rows, 0xFF, dstLB * (dstH - rows));
}

} // namespace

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
    const int rot = RotationFor(m_param, m_nScanSrc.load(), side);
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
    if (!m_bImageScale && inW == outW && m_imageBufferSize >= outBytes) {
        page = data;
        pageCap = m_imageBufferSize;
        if (inH < outH) {
            LldLog(m_log, "FitData(): input has %u lines, output %u: the rest is white\n", inH,
                   outH);
            std::memset(page + std::size_t(inW) * bytesPP * inH, 0xFF,
                        std::size_t(inW) * bytesPP * (outH - inH));
        }
    } else {
        try {
            fitted.assign(outBytes, 0xFF);
        } catch (const std::bad_alloc&) {
            LldLog(m_log, "FitData():pBuf == NULL\n");
            FailPage(lld::ERROR_NoEnoughMemory);
            CancelScan();
            return;
        }
        page = fitted.data();
        pageCap = fitted.size();
        if (m_bImageScale) {
            unsigned long dstLen = static_cast<unsigned long>(pageCap);
            const int rc = m_imageEffect.ScaleFullImage(
                data, static_cast<unsigned long>(std::size_t(inW) * bytesPP * inH), page, &dstLen,
                static_cast<unsigned char>(bytesPP), inW, inH, outW, outH);
            if (rc != 0) {
                FailPage(lld::ERROR_NoEnoughMemory);
                return;
            }
        } else {
            // Feeder pages wider than the window are centred; flatbed pages
            // keep their left edge (the window starts where the host asked).
            const unsigned int skip =
                (m_nScanSrc.load() != SCANSRC_FLATBED && inW > outW) ? (inW - outW) / 2 : 0;
            PlaceLines(data, inW, inH, bytesPP, page, outW, outH, skip, m_log);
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
    info.ThresholdOverride = 0xFFFF;
    if (m_colorMode == LLD_COLOR_BW) {
        if (m_adjust.threshold >= 0 && m_adjust.threshold <= 255)
            info.ThresholdOverride = static_cast<std::uint16_t>(m_adjust.threshold);
        info.AlignTo32 = m_param.AlignTo32 != 0 ? 1 : 0;
    }

    // Edge erase: 1/100 mm to pixels at the requested resolution.
    if (m_param.EdgeEraseLeft || m_param.EdgeEraseTop || m_param.EdgeEraseRight ||
        m_param.EdgeEraseBottom) {
        St_EdgeEraseLen e = EdgeErasePixels(m_param, m_nRes);
        if (m_colorMode == LLD_COLOR_BW && m_nScanSrc.load() != SCANSRC_FLATBED && !m_bImageScale) {
            if (inH < outH)
                e.bottom += static_cast<std::int32_t>(outH - inH);
            if (inW < outW)
                e.right += static_cast<std::int32_t>(outW - inW);
        }
        St_EdgeEraseLen t = e;
        const St_EdgeEraseLen base = EdgeErasePixels(m_param, m_nRes);
        switch (m_param.ImageRotateVal) {
        case 1:
            t.left = base.bottom;
            t.right = base.top;
            t.top = base.left;
            t.bottom = base.right;
            break;
        case 2:
            t.left = base.right;
            t.right = base.left;
            t.top = base.bottom;
            t.bottom = base.top;
            break;
        case 3:
            t.left = base.top;
            t.right = base.bottom;
            t.top = base.right;
            t.bottom = base.left;
            break;
        default:
            break;
        }
        m_imageEffect.ImgEdgeErase(page, info, t, 0, static_cast<int>(outH));
    }

    bool isBlank = false;
    bool isColour = m_colorMode != LLD_COLOR_GRAY && m_colorMode != LLD_COLOR_BW;
#if VX_SCANLIB_FULL
    unsigned long outLen = 0;
    if (m_param.DetectionBlankPage) {
        unsigned int blank = 0;
        m_imageEffect.DetectBlankPage(info, page, &blank);
        isBlank = blank != 0;
    }
#endif
    if (m_param.RemoveBackGround && !isBlank && info.BitsPerPixel >= 8) {
        const unsigned char b69 = m_param.BackgroundColor[0], b70 = m_param.BackgroundColor[1];
        const unsigned char b71 = m_param.BackgroundColor[2];
        if (m_param.RemoveBackGround == 3) {
            char mask = (b70 && b69) ? 3 : b70 ? 2 : b69 ? 1 : 0;
            if (b71)
                mask = static_cast<char>(mask + 4);
            m_imageEffect.RemoveBackGround(info, page, 0, 0, 0, mask);
        } else if (m_param.RemoveBackGround == 2) {
            m_imageEffect.RemoveBackGround(info, page, 0, b69 | (b70 << 8) | (b71 << 16), 0, 0);
        } else {
            m_imageEffect.RemoveBackGround(info, page, 1, 0, 0, 0);
        }
    }
#if VX_SCANLIB_FULL
    if (m_param.AutoDeskew)
        m_imageEffect.AutoRotate(info, page, &outLen);
    if (m_param.FillHole)
        m_imageEffect.FillHole(info, page, &outLen);
    if (m_param.AutoSize == 1)
        m_imageEffect.AutoCrop(info, page, &outLen);
    else if (m_param.AutoSize == 2)
        m_imageEffect.IDCardScan(info, page, &outLen);
    if (m_param.ColorCorrection >= 1 && m_param.ColorCorrection <= 3 && m_platformType != 13)
        m_imageEffect.ColorCorrection(info, page, &outLen, m_param.ColorCorrection - 1);
    if (m_colorMode == LLD_COLOR_AUTO) {
        int colour = 1;
        m_imageEffect.DetectColor(info, page, &colour);
        isColour = colour != 0;
        if (!isColour) {
            unsigned long grayLen = 0;
            m_imageEffect.ConvertRGBtoGray(page, info, static_cast<unsigned long>(pageCap),
                                           &grayLen);
        }
    }
#endif
    LldLog(m_log, "FitData(): page %u x %u after the document steps\n", info.ImageWidth,
           info.ImageHeight);
    DeliverPage(info, page, pageCap, isBlank, isColour, backSide);
    LldLog(m_log, "FitData(): End\n");
}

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
        scaled.assign(std::size_t(sw) * bytesPP * sh, 0xFF);
    } catch (const std::bad_alloc&) {
        LldLog(m_log, " FitDataScale():pBuf == NULL\n");
        CancelScan();
        FailPage(lld::ERROR_NoEnoughMemory);
        return;
    }
    PlaceLines(m_pImageBuffer.get(), width, height, bytesPP, scaled.data(), sw, sh, 0, m_log);
    ImageInfo info{};
    info.BitsPerPixel = static_cast<std::uint8_t>(bytesPP * 8);
    info.ImageWidth = sw;
    info.ImageHeight = sh;
    info.ImageLineBytes = sw * bytesPP;
    info.iResolution = static_cast<std::uint32_t>(m_nResMFP);
    if (m_param.EdgeEraseLeft || m_param.EdgeEraseTop || m_param.EdgeEraseRight ||
        m_param.EdgeEraseBottom) {
        const St_EdgeEraseLen e = EdgeErasePixels(m_param, m_nResMFP);
        m_imageEffect.ImgEdgeErase(scaled.data(), info, e, 0, static_cast<int>(sh));
    }
    // Output: the window at the requested resolution, times the scale rate.
    unsigned int outW = m_outWidth, outH = m_outLenght;
    const unsigned int rate = m_param.ImageScaleRate;
    if (rate >= 25 && rate <= 400 && rate != 100) {
        outW = outW * rate / 100;
        outH = outH * rate / 100;
    }
    info.iResolution = static_cast<std::uint32_t>(m_nRes);
    if (m_colorMode == LLD_COLOR_BW && m_adjust.threshold >= 0 && m_adjust.threshold <= 255)
        info.ThresholdOverride = static_cast<std::uint16_t>(m_adjust.threshold);
    DeliverPage(info, scaled.data(), scaled.size(), false,
                m_colorMode != LLD_COLOR_GRAY && m_colorMode != LLD_COLOR_BW, backSide, outW, outH);
    LldLog(m_log, " FitDataScale(): End\n");
}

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

    const unsigned int rate = m_param.ImageScaleRate;
    // A given target (a page scanned at a lower resolution than asked) is
    // adjusted piece by piece after scaling; the scale rate alone adjusts
    // colour and gray pages first and thresholds black and white per piece.
    const bool toTarget = targetW != 0 && targetH != 0;
    const bool rescale = toTarget || (rate >= 25 && rate <= 400 && rate != 100);
    TagPageInfo rec{};
    rec.datatype = 0;
    rec.colorKind =
        static_cast<std::uint8_t>(m_colorMode == LLD_COLOR_AUTO ? (isColour ? 4 : 2) : m_colorMode);
    rec.res = static_cast<std::uint16_t>(m_nRes);
    rec.isBlankPage = isBlank ? 1 : 0;
    rec.isDADFBackSide = backSide ? 1 : 0;
    rec.isAutoSrcADF = m_nScanSrc.load() != SCANSRC_FLATBED ? 2 : 1;
    auto put = [this](const unsigned char* data, std::size_t bytes) {
        unsigned int written = 0;
        m_DataPoolToTwain.Put(data, static_cast<unsigned int>(bytes), &written);
        if (written != bytes)
            LldLog(m_log, "FitData(): the host's pool took %u of %zu bytes\n", written, bytes);
    };

    if (!rescale) {
        if (m_imageEffect.ColorAdjustAll(type, info, page, adjust) != 0)
            LldLog(m_log, "FitData(): ColorAdjustAll failed\n");
        rec.bpp = info.BitsPerPixel;
        rec.lineBytes = info.ImageLineBytes;
        rec.w = info.ImageWidth;
        rec.h = info.ImageHeight;
        m_DataPoolToTwain.SetImageInfo(&rec);
        put(page, std::min(std::size_t(info.ImageLineBytes) * info.ImageHeight, pageCap));
        return true;
    }

    // Scaled by rate / 100 in pieces whose output stays within the piece
    // limit, so a large page at 400 % never needs the whole result at once.
    // Black and white pages are thresholded per piece, on the scaled gray.
    const bool adjustPieces = toTarget || type == COLORTYPE_BW;
    if (!adjustPieces && m_imageEffect.ColorAdjustAll(type, info, page, adjust) != 0)
        LldLog(m_log, "FitData(): ColorAdjustAll failed\n");
    const unsigned int ch = info.BitsPerPixel == 24 ? 3 : 1;
    const unsigned int inW = info.ImageWidth, inH = info.ImageHeight;
    const std::size_t inLB = std::size_t(info.ImageLineBytes);
    const unsigned int outW = toTarget ? targetW : inW * rate / 100;
    const unsigned int outH = toTarget ? targetH : inH * rate / 100;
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
        std::fill(piece.begin(), piece.end(), 0xFF);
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
        put(piece.data(), std::size_t(pi.ImageLineBytes) * pi.ImageHeight);
        outDone += outLines;
        inDone = inEnd;
    }
    return true;
}
