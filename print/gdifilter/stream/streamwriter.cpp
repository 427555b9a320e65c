/*
 * Sends each block of printer data to the printer and to whichever caches are open. The write
 * class and the page counter choose the caches, so pageCounter must already be set when page data
 * arrives. Failures are collected in the job state and the return value.
 */
#include "print/gdifilter/stream/streamwriter.h"
#include "print/gdifilter/common/logf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "platform/io/fileio.h"

namespace gdi {

namespace {

// Grows a size table so that `index` is valid.
void AddCacheSize(std::vector<std::int64_t>& table, std::size_t index, std::size_t length)
{
    // The table grows on demand; new entries start at 0 because a page's length is summed over
    // many writes.
    if (index >= table.size())
        table.resize(index + 1, 0);
    table[index] += static_cast<std::int64_t>(length);
}

} // namespace

int SendDataToFile(JobState& job, const void* data, std::size_t length, int writeClass)
{
    // Pushes out buffered stdio text first: outFd may be standard output, and the data below
    // bypasses that buffer.
    std::fflush(stdout);
    job.writerBusy.store(1);
    if (data == nullptr) {
        PrependErrorText(job, "SendDataToFile() :: NULL == pData");
        return 0;
    }

    // Stays false when no target was open or selected, which makes the function return 0 even
    // though nothing failed.
    bool wrote = false;
    bool failed = false;
    // A failed write does not stop the remaining targets from getting the block.
    auto put = [&](int fd, const char* what) {
        wrote = true;
        if (!vx::WriteAll(fd, data, length)) {
            failed = true;
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> write of %zu bytes to %s failed: %s",
                 length, what, std::strerror(errno));
        }
    };

    if (job.sendSwitch == 1) {
        const bool before = failed;
        put(job.outFd, "the printer");
        // Judged before any cache is written, so a cache failure alone never marks the printer as
        // failed.
        if (failed && !before)
            job.printerFailed = true;
        if (job.tempDataFd != kNotOpen)
            put(job.tempDataFd, "the temporary data file");
    }
    if (writeClass == kWritePage) {
        if (job.collateFd != kNotOpen) {
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> collate cache: %zu bytes", length);
            put(job.collateFd, "the collate cache");
        }
        // The page number only for the manual-duplex caches (their jobs
        // send each page before the next one is started).
        const int page = job.oddFd != kNotOpen || job.evenFd != kNotOpen ? job.pageCounter : 0;
        if (job.oddFd != kNotOpen && page > 0 && page % 2 == 1) {
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> odd-page cache, page %d: %zu bytes",
                 page, length);
            put(job.oddFd, "the odd-page cache");
            AddCacheSize(job.gOddNumberCacheSize, static_cast<std::size_t>(page / 2), length);
        }
        // Page 0 would pass the even test, and its table index would be -1, hence the check for
        // page > 0.
        if (job.evenFd != kNotOpen && page > 0 && page % 2 == 0) {
            LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> even-page cache, page %d: %zu bytes",
                 page, length);
            put(job.evenFd, "the even-page cache");
            AddCacheSize(job.gEvenNumberCacheSize, static_cast<std::size_t>(page / 2 - 1), length);
        }
    }

    std::fflush(stdout);
    job.writerBusy.store(1);
    return (wrote && !failed) ? 1 : 0;
}

int Insert00(JobState& job)
{
    // These models take no fillers, so skipping one counts as success.
    if (job.IsSmallOffice())
        return 1;
    static const unsigned char kZeros[2] = {0, 0};
    // Sent as page data so that the cached copies contain the filler too.
    if (SendDataToFile(job, kZeros, sizeof kZeros, kWritePage) == 0) {
        PrependErrorText(job, "Insert00() :: Send 00 00 to file Fail0 ==  \n");
        return 0;
    }
    return 1;
}

} // namespace gdi
