#include "print/gdifilter/job/jobcache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/io/fileio.h"
#include "platform/paths/paths.h"
#include "print/gdifilter/common/logf.h"
#include "print/gdifilter/stream/streamwriter.h"

namespace gdi {
namespace {

constexpr std::size_t kCollateChunk = 32768; // bytes per read of the collate replay
constexpr std::size_t kDuplexChunk = 4096;   // bytes per read of the manual-duplex replays

std::string TempTemplate(const char* tag)
{
    std::string dir = vx::paths::UserTempDir();
    vx::paths::MakeDirs(dir, 01777);
    return dir + "/gdifilter-" + tag + "-XXXXXX";
}

// Reads exactly `length` bytes at `offset` unless the file ends first; the
// count read, or -1 on a read error.
ssize_t ReadAt(int fd, std::uint8_t* buf, std::size_t length, off_t offset)
{
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, buf + done, length - done, offset + off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    return ssize_t(done);
}

// Sends a chunk as job-level data, trying again a bounded number of times.
bool SendChunk(JobState& job, const std::uint8_t* data, std::size_t length)
{
    for (int attempt = 1; attempt <= kReplayWriteAttempts; ++attempt) {
        if (SendDataToFile(job, data, length, kWriteJob) == 1)
            return true;
        LogF(job.log, vx::LogLevel::Debug,
             "[GDI_new] ==> replay: write of %zu bytes failed (attempt %d of %d)", length, attempt,
             kReplayWriteAttempts);
    }
    return false;
}

// One pass over a whole cache file, `chunk` bytes at a time. Stops early at
// cancel; false when a write is given up or a read fails.
bool ReplayPass(JobState& job, int fd, std::size_t chunk)
{
    std::vector<std::uint8_t> buf(chunk);
    off_t offset = 0;
    for (;;) {
        if (job.canceled.load())
            return true;
        const ssize_t n = ReadAt(fd, buf.data(), chunk, offset);
        if (n < 0) {
            LogF(job.log, vx::LogLevel::Error, "Unable to read the job cache: %s",
                 std::strerror(errno));
            return false;
        }
        if (n == 0)
            return true;
        if (!SendChunk(job, buf.data(), std::size_t(n)))
            return false;
        offset += n;
    }
}

} // namespace

void CloseJobFd(int* fd)
{
    if (*fd != kNotOpen && *fd >= 0)
        ::close(*fd);
    *fd = kNotOpen;
}

int CreateJobTempFile(const JobState& job, const char* tag)
{
    std::string path = TempTemplate(tag);
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> %s file open fail: %s", path.c_str(),
             std::strerror(errno));
        return -1;
    }
    // Unnamed from now on: nothing stays behind after the job, whatever ends it.
    ::unlink(path.c_str());
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> %s file open", tag);
    return fd;
}

int CopyInputToTempFile(const JobState& job, int inFd, std::string* path)
{
    if (!path) {
        LogF(job.log, vx::LogLevel::Debug, "Unable to find input file.");
        return -1;
    }
    path->clear();
    std::string name = TempTemplate("input");
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        LogF(job.log, vx::LogLevel::Debug, "Unable to creat temp file.");
        return -1;
    }
    // Unnamed from now on: the copy goes with the process, however it ends
    // (a killed filter too); the library opens it through our descriptor.
    ::unlink(name.c_str());
    LogF(job.log, vx::LogLevel::Debug, "copying to temp print file \"%s\"", name.c_str());
    std::vector<std::uint8_t> buf(8192);
    bool ok = true;
    for (;;) {
        // A cancel interrupts the read (the handler does not restart it):
        // the copy stops even while the sender keeps the pipe open.
        if (job.canceled.load()) {
            ok = false;
            break;
        }
        const ssize_t n = ::read(inFd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            LogF(job.log, vx::LogLevel::Error, "Unable to read the print data: %s",
                 std::strerror(errno));
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!vx::WriteAll(fd, buf.data(), std::size_t(n))) {
            LogF(job.log, vx::LogLevel::Error,
                 "Unable to copy the print data to a temporary file: %s", std::strerror(errno));
            ok = false;
            break;
        }
    }
    if (!ok) {
        ::close(fd);
        return -1;
    }
    *path = "/proc/self/fd/" + std::to_string(fd);
    return fd;
}

int InsertBlankPage(JobState& job, const GDI_START_PAGE_PARAM& page, int platform)
{
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> InsertBlankPage");
    const int w = page.userPrntAreaW;
    const int h = page.userPrntAreaH;
    const bool twoBit = page.twoBitFlag != 0;
    int pageNumber;
    if (job.IsSmallOffice() && job.manualDuplexSupport) {
        pageNumber = ++job.pageCounter;
        job.sendSwitch = 1;
    } else {
        pageNumber = job.pageCounter + 1;
    }
    const std::size_t rowBits = std::size_t(twoBit ? 2 * w : w);
    std::vector<std::uint8_t> raster(rowBits * std::size_t(h) / 8, 0);

    int ok = 1;
    job.writerBusy.store(1);
    if (!Prnt_StartPage(job, page, platform)) {
        PrependErrorText(job, "InsertBlankPage() :: Start page Fail ! \n");
        ok = 0;
    }
    GDI_SEND_PAGE_PARAM send;
    send.colorPlane = 0;
    if (job.IsSmallOffice()) {
        send.colorDepth = job.dpi1200 ? 0 : 1;
        send.dataPacking = 4;
        send.whlImgW = static_cast<std::uint16_t>(w);
    } else {
        send.colorDepth = 0;
        send.dataPacking = 0;
        send.whlImgW = static_cast<std::uint16_t>(twoBit ? 2 * w : w);
    }
    send.whlImgH = static_cast<std::uint16_t>(h);
    send.compression = 0x20;
    send.data = raster.data();
    send.dataBytes = raster.size();
    if (!Prnt_SendPage(job, send, platform, pageNumber)) {
        PrependErrorText(job, "InsertBlankPage() :: Send page Fail!\n");
        ok = 0;
    }
    GDI_END_PAGE_PARAM end{};
    end.pageNum = job.pageCounter + 1;
    end.duplex = 0;
    end.resolution = 0;
    end.paperWidthMm = 0;
    end.density = 0;
    if (!Prnt_EndPage(job, end, platform)) {
        PrependErrorText(job, "InsertBlankPage() :: End page Fail ! \n");
        ok = 0;
    }
    return ok;
}

int PatchCachedTray(const JobState& job, int cacheFd, int tray)
{
    std::uint8_t head[1024];
    const ssize_t n = ReadAt(cacheFd, head, sizeof head, 0);
    if (n < 0) {
        LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> Failed to read the odd-page cache: %s",
             std::strerror(errno));
        return 0;
    }
    // The lead byte, length and code of a page specification; its tray field is
    // byte 7 and its checksum byte 17. The whole record must lie within what
    // was read, and the checksum takes the change so the record stays valid.
    for (ssize_t i = 0; i + 17 < n; ++i) {
        if (head[i] == 0x0B && head[i + 1] == 0x12 && head[i + 2] == 0x12) {
            const std::uint8_t b = static_cast<std::uint8_t>(tray & 0xff);
            head[i + 17] = static_cast<std::uint8_t>(head[i + 17] + head[i + 7] - b);
            head[i + 7] = b;
            if (::pwrite(cacheFd, head + i + 7, 11, off_t(i + 7)) != 11) {
                LogF(job.log, vx::LogLevel::Debug,
                     "[GDI_new] ==> Failed to patch the odd-page cache: %s", std::strerror(errno));
                return 0;
            }
            return 1;
        }
    }
    LogF(job.log, vx::LogLevel::Debug,
         "[GDI_new] ==> no page specification in the first %zd bytes of the cache", n);
    return 0;
}

bool CollateReplay(JobState& job, int copies)
{
    bool ok = true;
    for (int copy = 2; copy <= copies && ok; ++copy) {
        LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> collate copy %d", copy);
        if (job.canceled.load())
            break;
        ok = ReplayPass(job, job.collateFd, kCollateChunk);
    }
    CloseJobFd(&job.collateFd);
    return ok;
}

bool ManualDuplexReplay(JobState& job, int copiesN, const GDI_START_PAGE_PARAM& lastPage)
{
    job.sendSwitch = 1;
    const int pages = job.pageCounter;
    if (job.IsSmallOffice()) {
        // Backs first: the even pages went to the printer during the page loop.
        if (pages == 1)
            PatchCachedTray(job, job.oddFd, lastPage.tray);
        for (int pass = 1; pass < copiesN; ++pass) {
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> even pages, pass %d", pass + 1);
            if (!ReplayPass(job, job.evenFd, kDuplexChunk))
                return false;
        }
        CloseJobFd(&job.evenFd);
        if (pages > 1 && !SendManualDuplexCmd(job, 2))
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> %s", job.errorText);
        for (int pass = 0; pass < copiesN; ++pass) {
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> odd pages, pass %d", pass + 1);
            if (!ReplayPass(job, job.oddFd, kDuplexChunk))
                return false;
        }
        CloseJobFd(&job.oddFd);
        return true;
    }

    // Fronts first: the odd pages went to the printer during the page loop.
    for (int pass = 1; pass < copiesN; ++pass) {
        LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> odd pages, pass %d", pass + 1);
        if (!ReplayPass(job, job.oddFd, kDuplexChunk))
            return false;
    }
    CloseJobFd(&job.oddFd);
    if (!SendManualDuplexCmd(job, 2))
        LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> %s", job.errorText);
    // Byte offset of every even page in the cache: the sum of the lengths before it.
    const std::size_t evenPages = std::size_t(pages / 2);
    std::vector<off_t> offsets(evenPages + 1, 0);
    for (std::size_t k = 0; k < evenPages; ++k) {
        const std::int64_t len =
            k < job.gEvenNumberCacheSize.size() ? job.gEvenNumberCacheSize[k] : 0;
        offsets[k + 1] = offsets[k] + off_t(len);
    }
    for (int pass = 0; pass < copiesN && !job.canceled.load(); ++pass) {
        // The backs are fed in reverse: the blank back of the last sheet comes first.
        if (pages % 2 == 1 && !InsertBlankPage(job, lastPage, 2))
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> %s", job.errorText);
        for (std::size_t k = evenPages; k >= 1 && !job.canceled.load(); --k) {
            const std::size_t len = std::size_t(offsets[k] - offsets[k - 1]);
            std::vector<std::uint8_t> page(len);
            const ssize_t n = ReadAt(job.evenFd, page.data(), len, offsets[k - 1]);
            if (n != ssize_t(len)) {
                LogF(job.log, vx::LogLevel::Error, "Unable to read the job cache: %s",
                     n < 0 ? std::strerror(errno) : "file is short");
                return false;
            }
            if (len > 0 && !SendChunk(job, page.data(), len))
                return false;
        }
    }
    CloseJobFd(&job.evenFd);
    return true;
}

} // namespace gdi
