/*
 * Copies each block of printer data to the descriptors open in a JobState and folds the outcome
 * into one result. SendDataToFile picks the targets from the send switch, the write class and the
 * page counter, and hands the block to WriteAll for each. Insert00 is built on it, and the
 * overloads without a job use CurrentJob(). The page counter must be set before page-level data is
 * sent, because it selects the cache and the size slot.
 */
#include "print/gdifilter/streamwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace gdi {

// Calls write() until the block is out: if 3 of 5 bytes go, p moves by 3 and 2 remain. A length of
// 0 succeeds without a write. After false, part of the block may already have been written.
bool WriteAll(int fd, const void* data, std::size_t length)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, p, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false; // a regular write never returns 0 for a non-empty block
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

namespace {

// Grows a size table so that `index` is valid.
void AddCacheSize(std::vector<std::int64_t>& table, std::size_t index, std::size_t length)
{
    // Slots of pages skipped on the way are filled with 0.
    if (index >= table.size())
        table.resize(index + 1, 0);
    // Added, not assigned, because a page may arrive in several blocks.
    table[index] += static_cast<std::int64_t>(length);
}

} // namespace

int SendDataToFile(JobState& job, const void* data, std::size_t length, int writeClass)
{
    std::fflush(stdout);
    job.writerBusy.store(1);
    if (data == nullptr) {
        PrependErrorText(job, "SendDataToFile() :: NULL == pData");
        return 0;
    }

    bool wrote = false;
    bool failed = false;
    // `wrote` records the attempt, and a failure does not keep the block from the remaining
    // targets.
    auto put = [&](int fd, const char* what) {
        wrote = true;
        if (!WriteAll(fd, data, length)) {
            failed = true;
            JobLog(job, "DEBUG: [GDI_new] ==> write of %zu bytes to %s failed: %s", length, what,
                   std::strerror(errno));
        }
    };

    if (job.sendSwitch == 1) {
        put(job.outFd, "the printer");
        if (job.tempDataFd != kNotOpen)
            put(job.tempDataFd, "the temporary data file");
    }
    if (writeClass == kWritePage) {
        if (job.collateFd != kNotOpen) {
            JobLog(job, "DEBUG: [GDI_new] ==> collate cache: %zu bytes", length);
            put(job.collateFd, "the collate cache");
        }
        // Pages count from 1, and page 0 fills neither cache. Page 3 goes to odd slot 1, page 4 to
        // even slot 1.
        const int page = job.pageCounter;
        if (job.oddFd != kNotOpen && page > 0 && page % 2 == 1) {
            JobLog(job, "DEBUG: [GDI_new] ==> odd-page cache, page %d: %zu bytes", page, length);
            put(job.oddFd, "the odd-page cache");
            AddCacheSize(job.gOddNumberCacheSize, static_cast<std::size_t>(page / 2), length);
        }
        if (job.evenFd != kNotOpen && page > 0 && page % 2 == 0) {
            JobLog(job, "DEBUG: [GDI_new] ==> even-page cache, page %d: %zu bytes", page, length);
            put(job.evenFd, "the even-page cache");
            AddCacheSize(job.gEvenNumberCacheSize, static_cast<std::size_t>(page / 2 - 1), length);
        }
    }

    std::fflush(stdout);
    job.writerBusy.store(1);
    return (wrote && !failed) ? 1 : 0;
}

int SendDataToFile(const void* data, std::size_t length, int writeClass)
{
    return SendDataToFile(CurrentJob(), data, length, writeClass);
}

int Insert00(JobState& job)
{
    if (job.IsSmallOffice())
        return 1;
    static const unsigned char kZeros[2] = {0, 0};
    // Sent as page data, so the zeros also reach the open caches and count in their sizes.
    if (SendDataToFile(job, kZeros, sizeof kZeros, kWritePage) == 0) {
        PrependErrorText(job, "Insert00() :: Send 00 00 to file Fail0 ==  \n");
        return 0;
    }
    return 1;
}

int Insert00() { return Insert00(CurrentJob()); }

} // namespace gdi
