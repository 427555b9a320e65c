/*
 * Runs the cache and replay functions on real files below a fresh temporary root and checks what
 * reaches the printer's descriptor. The fixture points that descriptor at an ordinary file, small
 * framed pages go through SendDataToFile as in a page loop, and after a replay the file is decoded
 * into a sequence of page numbers. Other tests look at the cache bytes after a tray patch, or at
 * the copy of the input.
 */
#include "print/gdifilter/job/jobcache.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "platform/io/fileio.h"
#include "platform/paths/paths.h"
#include "print/gdifilter/filtertest_util.h"
#include "print/gdifilter/stream/streamwriter.h"
#include "tests/gdidecode/gdidecode.h"

namespace gdi {
namespace {

Bytes Record(std::uint8_t code, Bytes fields) { return MakeGdiCommand(code, fields); }

// The page-level bytes of a tiny page numbered `p`, as the encoder would frame it.
Bytes TinyPage(int p)
{
    // The fourteen fields fill bytes 3 to 16 of the record, after lead byte, length and code, so
    // the fifth is the tray at byte 7 that PatchCachedTray rewrites. The page number goes low byte
    // first: page 2050 becomes 2, 8.
    Bytes spec = {
        1, 7, 60, 60, 0, 0, 1, 0, 0, 0, 0, 0, std::uint8_t(p & 0xff), std::uint8_t(p >> 8)};
    Bytes out = Record(0x12, spec);
    const Bytes raster = Record(0x0C, {0, 0x20, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    out.insert(out.end(), raster.begin(), raster.end());
    out.insert(out.end(), kEndPageCmd.begin(), kEndPageCmd.end());
    return out;
}

class JobCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gdicache_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        vx::paths::SetRoot(root_);
        job_ = std::make_unique<JobState>();
        outPath_ = root_ + "/out.bin";
        // Opened for reading too, because Output() reads back through this same descriptor.
        job().outFd = ::open(outPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(job().outFd, 0);
    }
    void TearDown() override
    {
        if (job().outFd > 2)
            ::close(job().outFd);
        // A replay that ran to its end has already marked its caches not open, so these calls
        // matter for tests that stop earlier.
        CloseJobFd(&job().oddFd);
        CloseJobFd(&job().evenFd);
        CloseJobFd(&job().collateFd);
        job_.reset();
        vx::paths::SetRoot("");
        test::RemoveTree(root_);
    }
    JobState& job() { return *job_; }
    std::unique_ptr<JobState> job_;
    gdidecode::Job Output()
    {
        std::vector<std::uint8_t> data;
        std::uint8_t buf[65536];
        ssize_t n;
        off_t off = 0;
        while ((n = ::pread(job().outFd, buf, sizeof buf, off)) > 0) {
            data.insert(data.end(), buf, buf + n);
            off += n;
        }
        return gdidecode::Decode(data);
    }
    std::vector<std::string> TempFiles() const
    {
        std::vector<std::string> files;
        test::ListFiles(root_ + "/tmp", "", &files);
        return files;
    }
    // The page loop of a manual-duplex job of `pages` pages, as the driver runs it.
    void CachePages(int pages)
    {
        job().oddFd = CreateJobTempFile(job(), "odd");
        job().evenFd = CreateJobTempFile(job(), "even");
        ASSERT_GE(job().oddFd, 0);
        ASSERT_GE(job().evenFd, 0);
        EXPECT_TRUE(TempFiles().empty()); // unnamed from the start
        for (int p = 1; p <= pages; ++p) {
            job().pageCounter = p;
            const bool odd = p % 2 == 1;
            // 1 sends the page to the printer at once, 0 only holds it in its cache. The
            // small-office group prints even pages first and the other group odd ones, the half
            // ManualDuplexReplay expects to be out already.
            job().sendSwitch = job().IsSmallOffice() ? (odd ? 0 : 1) : (odd ? 1 : 0);
            const Bytes page = TinyPage(p);
            ASSERT_EQ(SendDataToFile(job(), page.data(), page.size(), kWritePage), 1);
        }
    }
    static GDI_START_PAGE_PARAM LastPage()
    {
        GDI_START_PAGE_PARAM p;
        p.paperSize = 1;
        p.userPrntAreaW = 32;
        p.userPrntAreaH = 8;
        p.tray = 8;
        return p;
    }

    std::string root_, outPath_;
};

// Both ends are included and a negative step counts down, as in 2050 2048 ... 2. The step must not
// be zero.
std::string PageRun(int from, int to, int step)
{
    std::string s;
    for (int p = from; step > 0 ? p <= to : p >= to; p += step)
        s += (s.empty() ? "" : " ") + std::to_string(p);
    return s;
}

TEST_F(JobCache, ManualDuplexOfOver2048PagesOtherModel)
{
    job().SetModelName("Varnix KR8555 Series");
    CachePages(2050);
    ASSERT_TRUE(ManualDuplexReplay(job(), 1, LastPage()));
    const gdidecode::Job out = Output();
    ASSERT_EQ(out.error, "");
    // The odd pages come from the page loop alone, since one copy needs no further pass. An even
    // total needs no blank back, and the 1025 backs follow the command in reverse.
    EXPECT_EQ(out.Sequence(), PageRun(1, 2049, 2) + " M " + PageRun(2050, 2, -2));
    EXPECT_EQ(job().oddFd, kNotOpen);
    EXPECT_EQ(job().evenFd, kNotOpen);
}

TEST_F(JobCache, ManualDuplexOfOver2048PagesSmallOfficeTwoCopies)
{
    job().SetModelName("Varnix KS785-N Series");
    job().manualDuplexSupport = 1;
    CachePages(2051);
    // The driver completes an odd count with a blank back before the replay.
    ASSERT_EQ(InsertBlankPage(job(), LastPage(), 2), 1);
    // The blank raised the page count to 2052 and went to the printer as well as the cache. The
    // first pass of the evens is thus already out, so the replay sends them once more, then the
    // odds twice.
    ASSERT_TRUE(ManualDuplexReplay(job(), 2, LastPage()));
    const gdidecode::Job out = Output();
    ASSERT_EQ(out.error, "");
    const std::string evens = PageRun(2, 2050, 2) + " B";
    const std::string odds = PageRun(1, 2051, 2);
    EXPECT_EQ(out.Sequence(), evens + " " + evens + " M " + odds + " " + odds);
}

TEST_F(JobCache, ReplayGivesUpOnAPrinterThatRefusesData)
{
    job().SetModelName("Varnix KR8555 Series");
    job().collateFd = CreateJobTempFile(job(), "collate");
    job().pageCounter = 1;
    const Bytes page = TinyPage(1);
    ASSERT_EQ(SendDataToFile(job(), page.data(), page.size(), kWritePage), 1);
    ::close(job().outFd);
    // Each write to this device fails for lack of space. It is swapped in after the page is
    // cached, so the replay has data to send and gives up on copy 2 after its three attempts.
    job().outFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(job().outFd, 0);
    EXPECT_FALSE(CollateReplay(job(), 3));
    EXPECT_EQ(job().collateFd, kNotOpen);
}

struct PatchCase
{
    const char* name;
    std::size_t at; // where the page specification starts
    int expect;
};
class PatchTray : public JobCache, public ::testing::WithParamInterface<PatchCase>
{};

TEST_P(PatchTray, PatchesOnlyACompleteRecordInTheFirst1024Bytes)
{
    // Longer than the 1024 bytes PatchCachedTray reads, so a record can straddle that limit or lie
    // past it.
    Bytes file(1100, 0x00);
    const Bytes spec = TinyPage(1); // starts with the page specification, tray 0
    if (GetParam().at != std::size_t(-1)) {
        const std::size_t n = std::min(spec.size(), file.size() - GetParam().at);
        std::copy(spec.begin(), spec.begin() + long(n), file.begin() + long(GetParam().at));
    }
    const int fd = CreateJobTempFile(job(), "odd");
    ASSERT_TRUE(vx::WriteAll(fd, file.data(), file.size()));
    EXPECT_EQ(PatchCachedTray(job(), fd, 8), GetParam().expect);
    Bytes after(file.size());
    ASSERT_EQ(::pread(fd, after.data(), after.size(), 0), ssize_t(after.size()));
    ::close(fd);
    if (GetParam().expect == 0) {
        EXPECT_EQ(after, file);
        return;
    }
    const std::size_t i = GetParam().at;
    EXPECT_EQ(after[i + 7], 8);
    // The tray goes from 0 to 8, so the checksum byte must drop by 8 to keep the eighteen bytes at
    // zero modulo 256.
    unsigned sum = 0;
    for (std::size_t k = i; k < i + 18; ++k)
        sum += after[k];
    EXPECT_EQ(sum % 256, 0u) << "the record's checksum must still add up";
}

// A record at 1015 would need byte 1032, but the last byte read is 1023; the last start that fits
// is 1006.
INSTANTIATE_TEST_SUITE_P(Files, PatchTray,
                         ::testing::Values(PatchCase{"AtTheStart", 0, 1},
                                           PatchCase{"AfterOtherBytes", 100, 1},
                                           PatchCase{"NoPageSpecification", std::size_t(-1), 0},
                                           PatchCase{"RecordRunsPastTheBytesRead", 1015, 0},
                                           PatchCase{"BeyondTheBytesRead", 1030, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JobCache, CopyInputKeepsEveryByte)
{
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::string data(60000, 'x'); // within a pipe's 64 KiB, so no second thread is needed
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = char(i * 7);
    ASSERT_TRUE(vx::WriteAll(p[1], data.data(), data.size()));
    ::close(p[1]);
    std::string path;
    const int copy = CopyInputToTempFile(job(), p[0], &path);
    ASSERT_GE(copy, 0);
    ::close(p[0]);
    // The copy has no name in the temporary folder: a killed filter leaves nothing.
    EXPECT_TRUE(TempFiles().empty());
    // Opening the path gives a fresh position at the start, while the copy's own descriptor stands
    // at the end of the data.
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string back(70000, '\0');
    back.resize(std::fread(back.data(), 1, back.size(), f));
    std::fclose(f);
    EXPECT_EQ(back, data);
    ::close(copy);
}

TEST_F(JobCache, CopyInputFailsOnAFullDiskAndLeavesNothing)
{
    const std::string in = root_ + "/in.pdf";
    ASSERT_TRUE(test::WriteFile(in, std::string(200000, 'p')));
    const int fd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A file-size limit stands in for a full disk: writes past it fail.
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 50000;
    // Ignoring the signal makes the write fail with an error instead of ending the process. Six
    // blocks of 8192 fit in 50000 bytes; the seventh crosses the limit.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Filled beforehand so that the check below proves the function empties it on failure.
    std::string path = "unchanged";
    const int copy = CopyInputToTempFile(job(), fd, &path);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ::close(fd);
    EXPECT_EQ(copy, -1);
    EXPECT_TRUE(path.empty());
    EXPECT_TRUE(TempFiles().empty());
}

} // namespace
} // namespace gdi
