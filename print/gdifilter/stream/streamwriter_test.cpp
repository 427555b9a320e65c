/*
 * These tests drive the stream writer through real file descriptors and compare what arrives with
 * what was sent. A typical SendDataToFile or Insert00 test has PrepareJob fill a JobState, then
 * overrides the switch, page counter or descriptors it is about, so PrepareJob has to come first.
 * MemFile objects stand for the printer, the temporary copy and the caches. The vx::WriteAll test
 * uses a pipe, a reader thread and a timer signal instead, and the last two tests check the error
 * text and the model names alone.
 */
#include "print/gdifilter/stream/streamwriter.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/io/fileio.h"
#include "print/gdifilter/stream/streamtest_util.h"

namespace gdi {
namespace {

using testing::MemFile;
using testing::PrepareJob;
using Bytes = std::vector<std::uint8_t>;

// Five distinct bytes, so that a lost, repeated or swapped byte shows up in the comparison.
const Bytes kData = {1, 2, 3, 4, 5};

TEST(SendDataToFile, SendsToPrinterAndTempCopyButJobDataSkipsCaches)
{
    JobState job;
    MemFile out, temp, collate;
    PrepareJob(job, "Other Model", out);
    job.tempDataFd = temp.fd();
    job.collateFd = collate.fd();
    // Cleared first, so that the check at the end proves the call set the flag.
    job.writerBusy = 0;
    EXPECT_EQ(SendDataToFile(job, kData.data(), kData.size(), kWriteJob), 1);
    // Only this second call is page-level, so the collate cache must hold its two bytes and none
    // of the first five.
    EXPECT_EQ(SendDataToFile(job, kData.data(), 2, kWritePage), 1);
    EXPECT_EQ(out.Contents(), (Bytes{1, 2, 3, 4, 5, 1, 2}));
    EXPECT_EQ(temp.Contents(), out.Contents());
    EXPECT_EQ(collate.Contents(), (Bytes{1, 2}));
    EXPECT_EQ(job.writerBusy.load(), 1);
}

TEST(SendDataToFile, ManualDuplexCachesFollowPageParityAndCountSizes)
{
    JobState job;
    MemFile out, odd, even;
    PrepareJob(job, "Other Model", out);
    job.oddFd = odd.fd();
    job.evenFd = even.fd();
    // With the printer switched off the caches are the only targets, which shows that they fill
    // independently of the send switch.
    job.sendSwitch = 0;
    for (int page = 1; page <= 4; ++page) {
        job.pageCounter = page;
        // Page n carries n * 10 bytes, so each size table entry tells which page it came from.
        const Bytes data(static_cast<std::size_t>(page * 10), static_cast<std::uint8_t>(page));
        SendDataToFile(job, data.data(), data.size(), kWritePage);
    }
    EXPECT_TRUE(out.Contents().empty());
    EXPECT_EQ(odd.Contents().size(), 10u + 30u);
    EXPECT_EQ(even.Contents().size(), 20u + 40u);
    EXPECT_EQ(job.gOddNumberCacheSize[0], 10);
    EXPECT_EQ(job.gOddNumberCacheSize[1], 30);
    EXPECT_EQ(job.gEvenNumberCacheSize[0], 20);
    EXPECT_EQ(job.gEvenNumberCacheSize[1], 40);
}

TEST(SendDataToFile, SizeTablesGrowPast1024Sheets)
{
    JobState job;
    MemFile out, even;
    PrepareJob(job, "Other Model", out);
    job.evenFd = even.fd();
    // Page 3000 is even and belongs to slot 3000 / 2 - 1 = 1499, so the table needs at least 1500
    // entries.
    job.pageCounter = 2 * 1500;
    SendDataToFile(job, kData.data(), kData.size(), kWritePage);
    ASSERT_GE(job.gEvenNumberCacheSize.size(), 1500u);
    EXPECT_EQ(job.gEvenNumberCacheSize[1499], 5);
}

TEST(SendDataToFile, NothingWrittenWhenSwitchedOffIsNotSuccess)
{
    JobState job;
    MemFile out;
    PrepareJob(job, "Other Model", out);
    job.sendSwitch = 0;
    EXPECT_EQ(SendDataToFile(job, kData.data(), kData.size(), kWriteJob), 0);
    EXPECT_TRUE(out.Contents().empty());
}

TEST(SendDataToFile, NullDataFailsWithText)
{
    JobState job;
    MemFile out;
    PrepareJob(job, "Other Model", out);
    EXPECT_EQ(SendDataToFile(job, nullptr, 3, kWriteJob), 0);
    EXPECT_STREQ(job.errorText, "SendDataToFile() :: NULL == pData");
}

TEST(SendDataToFile, AFailedWriteIsReportedAsFailure)
{
    JobState job;
    MemFile out;
    PrepareJob(job, "Other Model", out);
    const int readOnly = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(readOnly, 0);
    job.outFd = readOnly; // write() returns -1 (EBADF)
    EXPECT_EQ(SendDataToFile(job, kData.data(), kData.size(), kWriteJob), 0);
    job.outFd = out.fd();
    // One failing target is enough for a result of 0, even when the printer accepted the same
    // block.
    job.collateFd = readOnly; // the printer gets it, the cache does not
    EXPECT_EQ(SendDataToFile(job, kData.data(), kData.size(), kWritePage), 0);
    ::close(readOnly);
}

// An empty handler is needed because an ignored signal would not interrupt write().
extern "C" void NoteAlarm(int) {}

TEST(WriteAll, DeliversEveryByteThroughInterruptedAndShortWrites)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // One MiB is more than a pipe holds by default, so the writer has to wait for the reader.
    Bytes data(1 << 20);
    // The i >> 9 term shifts the pattern every 512 bytes; i * 31 alone repeats every 256 bytes and
    // could hide a lost block.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 31 + (i >> 9));

    // A slow reader keeps the pipe full, so writes block and the timer's
    // signals (installed without SA_RESTART) cut them short or interrupt them.
    Bytes got;
    // The reader blocks SIGALRM for itself, so the process-wide timer signal lands in the thread
    // that is writing.
    std::thread reader([&]() {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            // End of file comes only once the write end is closed, which is why fds[1] is closed
            // before the join.
            if (n <= 0)
                break;
            got.insert(got.end(), buf, buf + n);
            ::usleep(50);
        }
    });
    struct sigaction sa
    {};
    struct sigaction old
    {};
    sa.sa_handler = &NoteAlarm;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGALRM, &sa, &old), 0);
    itimerval tick{{0, 500}, {0, 500}};
    ::setitimer(ITIMER_REAL, &tick, nullptr);
    // The result is kept and checked last, after the timer, the handler and the reader thread have
    // been cleaned up.
    const bool ok = vx::WriteAll(fds[1], data.data(), data.size());
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &old, nullptr);
    ::close(fds[1]);
    // The join also makes `got` safe to read here, since the reader thread fills it without a
    // lock.
    reader.join();
    ::close(fds[0]);
    EXPECT_TRUE(ok);
    EXPECT_EQ(got, data);
}

TEST(Insert00, SmallOfficeGroupWritesNothingOthersTwoZeros)
{
    JobState office, other;
    MemFile a, b;
    PrepareJob(office, "Varnix KS785ADW Series", a);
    PrepareJob(other, "Varnix KR8555 Series", b);
    // Success here means that nothing had to be written, as the empty file below confirms.
    EXPECT_EQ(Insert00(office), 1);
    EXPECT_EQ(Insert00(other), 1);
    EXPECT_TRUE(a.Contents().empty());
    EXPECT_EQ(b.Contents(), (Bytes{0, 0}));
}

TEST(Insert00, FailureGoesInFrontOfTheErrorText)
{
    JobState job;
    MemFile out;
    PrepareJob(job, "Other Model", out);
    job.sendSwitch = 0;
    PrependErrorText(job, "older\n");
    EXPECT_EQ(Insert00(job), 0);
    EXPECT_STREQ(job.errorText, "Insert00() :: Send 00 00 to file Fail0 ==  \nolder\n");
}

TEST(ErrorText, NewestFirstAndNeverPast1023Bytes)
{
    JobState job;
    PrependErrorText(job, "first\n");
    PrependErrorText(job, "second\n");
    EXPECT_STREQ(job.errorText, "second\nfirst\n");
    // Two blocks of 1000 on top of the 13 bytes above make 2013, so the text is cut to 1023: the
    // newest block whole, then 23 bytes of the older one.
    const std::string big(1000, 'x');
    PrependErrorText(job, big);
    PrependErrorText(job, big);
    EXPECT_EQ(std::strlen(job.errorText), 1023u);
    EXPECT_EQ(std::string(job.errorText, 1000), big);
}

TEST(ModelGroups, ExactNamesOnly)
{
    EXPECT_EQ(ModelGroupOf("Varnix KS875ADN Series"), ModelGroup::kSmallOffice);
    EXPECT_EQ(ModelGroupOf("Varnix KS785-N Series"), ModelGroup::kSmallOffice);
    // A lower-case first letter or a trailing blank is enough to miss the group: names are neither
    // trimmed nor case-folded.
    EXPECT_EQ(ModelGroupOf("varnix KS785-N Series"), ModelGroup::kOther);
    EXPECT_EQ(ModelGroupOf("Varnix KS785-N Series "), ModelGroup::kOther);
    EXPECT_EQ(ModelGroupOf("Varnix KR8555 Series"), ModelGroup::kKR8555);
    EXPECT_EQ(ModelGroupOf("Varnix KN0555-KN1555 Series"), ModelGroup::kKN0555);
}

} // namespace
} // namespace gdi
