/*
 * Drives the pool through its public calls, in most tests from a single thread that plays writer
 * and reader in turn, and once with a real writer thread. The usual order is settings, StartJob,
 * then ResetPool, page information, Put and EndData for each page, and EndJob last, with the
 * reader taking information before data. The fixture gives each of its tests a temporary root of
 * its own, so files left behind can be counted. Page contents are computed from page number and
 * offset, which lets a checksum taken piece by piece prove that large pages arrived intact.
 */
#include "mac_Scanner/swlld/core/datapoolfile.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "platform/paths/paths.h"

namespace {

// Every test runs with its own temporary folder and checks it is empty at the end.
class Pool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/swlld_pool_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        // The root is set before the folder is asked for, and before a test body builds its pool,
        // so pool and fixture work in the same place.
        vx::paths::SetRoot(root);
        dir = vx::paths::UserTempDir();
    }
    void TearDown() override
    {
        // Pools are locals of the test bodies, so their destructors have already run against the
        // test's folder by now.
        vx::paths::SetRoot("");
        std::string cmd = "rm -rf '" + root + "'";
        (void)std::system(cmd.c_str());
    }
    // The files in the temporary folder and in the pools' folders within it.
    std::vector<std::string> FilesLeft() const
    {
        std::vector<std::string> names;
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty list instead of an
        // exception. Directories are skipped, so a pool's own folder does not count as a leftover.
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
            if (!e.is_directory())
                names.push_back(e.path().filename().string());
        return names;
    }
    static TagPageInfo Info(unsigned w, unsigned h)
    {
        TagPageInfo i{};
        i.w = w;
        i.h = h;
        i.bpp = 8;
        // At 8 bits per pixel a line takes exactly w bytes.
        i.lineBytes = w;
        return i;
    }
    std::string root, dir;
};

// Passing the previous result as sum continues the calculation, so a page hashed in pieces gives
// the same value as the page hashed whole. Each byte is mixed in before the multiplication, so
// swapped bytes change the result too.
std::uint64_t Checksum(const unsigned char* p, std::size_t n,
                       std::uint64_t sum = 1469598103934665603ull)
{
    for (std::size_t i = 0; i < n; ++i)
        sum = (sum ^ p[i]) * 1099511628211ull; // FNV-1a over the byte order
    return sum;
}

unsigned char PageByte(int page, std::size_t i)
{
    // The i >> 9 term breaks the 256-byte period of i * 31, so a lost or repeated 512-byte block
    // shows up. On page 1, offset 0 gives 7 and offset 512 gives 8, where the first two terms
    // alone would give 7 for both.
    return static_cast<unsigned char>((i * 31 + static_cast<std::size_t>(page) * 7 + (i >> 9)) &
                                      0xFF);
}

// The reader's loop as the engines run it: info, data until 241, next page.
struct ReadResult
{
    std::vector<std::uint64_t> sums;
    std::vector<std::size_t> sizes;
    std::vector<TagPageInfo> infos;
    // The answer that ended the loop; it stays 0 when the round limit ran out first.
    int last = 0;
};
ReadResult DrainPool(CDataPoolFile& pool, unsigned int piece)
{
    ReadResult r;
    std::vector<unsigned char> buf(piece);
    std::uint64_t sum = 1469598103934665603ull;
    std::size_t size = 0;
    // The limit turns a pool that never reports an end into a failed test instead of a hang.
    for (int guard = 0; guard < 1000000; ++guard) {
        const int w = pool.WaitForDateLen(piece);
        if (w == lld::ERROR_IMAGE_INFO) {
            TagPageInfo info{};
            EXPECT_EQ(pool.GetImageInfo(&info), 0);
            r.infos.push_back(info);
            continue;
        }
        if (w == POOL_STILL_SCANNING || w == POOL_WAIT_WRITER)
            continue;
        // ERROR_EndOfData does not end the loop: Get is still called, so it can hand over what
        // remains and report the end of the page.
        if (w != 0 && w != lld::ERROR_EndOfData) {
            r.last = w;
            break;
        }
        unsigned int got = 0;
        const int g = pool.Get(buf.data(), piece, &got);
        // Added before the result is looked at, because the call that answers END_OF_PAGE may also
        // deliver the page's last bytes.
        sum = Checksum(buf.data(), got, sum);
        size += got;
        if (g == lld::END_OF_PAGE) {
            r.sums.push_back(sum);
            r.sizes.push_back(size);
            sum = 1469598103934665603ull;
            size = 0;
        }
    }
    return r;
}

} // namespace

TEST_F(Pool, TwoThreadsMovePagesIntactAndLeaveNoFiles)
{
    constexpr int kPages = 4;
    constexpr std::size_t kPageBytes = 1000003; // odd: pieces never line up with the page
    std::vector<std::uint64_t> expected;
    for (int p = 0; p < kPages; ++p) {
        std::vector<unsigned char> page(kPageBytes);
        for (std::size_t i = 0; i < kPageBytes; ++i)
            page[i] = PageByte(p, i);
        expected.push_back(Checksum(page.data(), page.size()));
    }
    CDataPoolFile pool;
    pool.SetPollIntervalMs(5);
    pool.SetDataSize(kPageBytes);
    pool.SetAutoSize(1);
    pool.SetScanSource(1);
    // Called before the writer thread exists: StartJob removes every page file, so a later call
    // could drop pages already begun.
    pool.StartJob();

    std::thread writer([&] {
        std::vector<unsigned char> packet(65536);
        for (int p = 0; p < kPages; ++p) {
            pool.ResetPool();
            TagPageInfo info = Info(1000, static_cast<unsigned>(p + 1));
            pool.SetImageInfo(&info);
            for (std::size_t off = 0; off < kPageBytes;) {
                // Packet sizes vary with the offset: 65536 bytes first, then fourteen of 65534,
                // and the minimum cuts the last one to 16991.
                const std::size_t n =
                    std::min<std::size_t>(packet.size() - (off % 7), kPageBytes - off);
                for (std::size_t i = 0; i < n; ++i)
                    packet[i] = PageByte(p, off + i);
                unsigned int written = 0;
                EXPECT_EQ(pool.Put(packet.data(), static_cast<unsigned int>(n), &written), n);
                // Advances by the bytes offered, which is right only because the page has room and
                // Put must accept them all.
                off += n;
            }
            pool.EndData();
        }
        pool.EndJob();
    });
    const ReadResult r = DrainPool(pool, 40000);
    // Joined before the assertions below: a failing ASSERT leaves the function, and destroying a
    // thread that is still joinable ends the program.
    writer.join();

    EXPECT_EQ(r.last, lld::END_OF_JOB);
    ASSERT_EQ(r.sums.size(), static_cast<std::size_t>(kPages));
    EXPECT_EQ(r.sums, expected);
    ASSERT_EQ(r.infos.size(), static_cast<std::size_t>(kPages));
    for (int p = 0; p < kPages; ++p)
        EXPECT_EQ(r.infos[static_cast<std::size_t>(p)].h, static_cast<unsigned>(p + 1));
    // The pool still exists here, so the files were removed by reading and not by the destructor.
    EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(Pool, PageInfoWaitsBeforeEveryPageAndTheFirstOneStays)
{
    CDataPoolFile pool;
    pool.SetPollIntervalMs(1);
    pool.SetDataSize(10);
    pool.StartJob();
    pool.ResetPool();
    TagPageInfo first = Info(5, 2), second = Info(9, 9);
    pool.SetImageInfo(&first);
    pool.SetImageInfo(&second); // ignored
    const unsigned char data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    unsigned int n = 0;
    pool.Put(data, 10, &n);
    EXPECT_EQ(pool.WaitForDateLen(4), lld::ERROR_IMAGE_INFO); // even with data ready
    TagPageInfo got{};
    EXPECT_EQ(pool.GetImageInfo(&got), 0);
    EXPECT_EQ(got.w, 5u);
    EXPECT_EQ(pool.GetImageInfo(&got), 2); // taken already
    EXPECT_EQ(pool.WaitForDateLen(4), 0);
    unsigned char buf[10];
    EXPECT_EQ(pool.Get(buf, 10, &n), lld::END_OF_PAGE);
    EXPECT_EQ(n, 10u);
    // Reading the last byte moved the reader on to a page for which ResetPool has not been called.
    EXPECT_EQ(pool.GetImageInfo(&got), 1); // next page not begun
}

TEST_F(Pool, FlatbedJobEndsAfterItsPageHasBeenRead)
{
    CDataPoolFile pool;
    pool.SetPollIntervalMs(1);
    pool.SetScanSource(0);
    pool.SetDataSize(6);
    pool.StartJob();
    pool.ResetPool();
    const unsigned char data[6] = {1, 2, 3, 4, 5, 6};
    unsigned int n = 0;
    pool.Put(data, 6, &n);
    unsigned char buf[8];
    EXPECT_EQ(pool.Get(buf, 4, &n), 0);
    EXPECT_EQ(n, 4u);
    // Eight bytes are asked for but two remain. The page counts as complete without EndData
    // because six bytes, the data size, were written.
    EXPECT_EQ(pool.Get(buf, 8, &n), lld::END_OF_PAGE);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(pool.WaitForDateLen(1), lld::END_OF_JOB); // no EndJob needed on the flatbed
    EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(Pool, FeederJobWithoutPagesIsAMisPick)
{
    CDataPoolFile pool;
    pool.SetPollIntervalMs(1);
    pool.SetScanSource(1);
    pool.SetDataSize(100);
    pool.StartJob();
    // Without any page the answer depends on the job: ask again while it runs, mis-pick once
    // EndJob has been called.
    EXPECT_EQ(pool.WaitForDateLen(36), POOL_STILL_SCANNING);
    pool.EndJob();
    EXPECT_EQ(pool.WaitForDateLen(36), lld::ERROR_MisPick);
}

TEST_F(Pool, ReaderAskingTooMuchOfAnEndedShortPageGetsTheRest)
{
    CDataPoolFile pool;
    pool.SetPollIntervalMs(1);
    pool.SetAutoSize(1);
    pool.SetDataSize(1000);
    pool.StartJob();
    pool.ResetPool();
    const unsigned char data[30] = {};
    unsigned int n = 0;
    pool.Put(data, 30, &n);
    // Only 30 of the 100 bytes are there, and the writer could still add more until EndData.
    EXPECT_EQ(pool.WaitForDateLen(100), POOL_STILL_SCANNING);
    pool.EndData();
    EXPECT_EQ(pool.WaitForDateLen(100), 0); // the last, shorter piece is ready
    unsigned char buf[100];
    EXPECT_EQ(pool.Get(buf, 100, &n), lld::END_OF_PAGE);
    EXPECT_EQ(n, 30u);
    pool.EndJob();
    EXPECT_EQ(pool.WaitForDateLen(100), lld::END_OF_JOB);
}

TEST_F(Pool, ToHostRawPageIsPaddedWhiteToThePageSize)
{
    CDataPoolFile pool;
    pool.SetPollIntervalMs(1);
    pool.SetTwainFlag(true);
    pool.SetVarnixFlag(true);
    pool.SetDataSize(3000000); // more than one padding block
    pool.StartJob();
    pool.ResetPool();
    const unsigned char data[3] = {1, 2, 3};
    unsigned int n = 0;
    EXPECT_EQ(pool.Put(data, 3, &n), 3u);
    pool.EndData();
    std::vector<unsigned char> buf(3000000);
    std::size_t total = 0;
    int g = 0;
    while (g != lld::END_OF_PAGE) {
        g = pool.Get(buf.data() + total, static_cast<unsigned>(buf.size() - total), &n);
        total += n;
        // A read that brings nothing without ending the page would repeat forever, so it stops the
        // test.
        ASSERT_TRUE(n > 0 || g == lld::END_OF_PAGE);
    }
    EXPECT_EQ(total, 3000000u);
    // Index 2 holds the last byte written and index 3 the first byte of padding.
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(buf[3], 0xFF);
    EXPECT_EQ(buf.back(), 0xFF);
}

TEST_F(Pool, ToHostPutStopsAtThePageSize)
{
    CDataPoolFile pool;
    pool.SetTwainFlag(true);
    pool.SetDataSize(4);
    pool.StartJob();
    pool.ResetPool();
    const unsigned char data[6] = {1, 2, 3, 4, 5, 6};
    unsigned int n = 0;
    EXPECT_EQ(pool.Put(data, 6, &n), 4u); // without the maker flag: the rest of the page only
    EXPECT_EQ(pool.Put(data, 6, &n), 0u); // full
    CDataPoolFile maker;
    maker.SetTwainFlag(true);
    maker.SetVarnixFlag(true);
    maker.SetDataSize(4);
    maker.StartJob();
    maker.ResetPool();
    EXPECT_EQ(maker.Put(data, 6, &n), 6u); // one write may pass the size; the file closes
    EXPECT_EQ(maker.Put(data, 2, &n), 0u); // and the page takes nothing more
}

TEST_F(Pool, FromDevicePoolEdgeAnswers)
{
    CDataPoolFile pool;
    // Starts non-zero to show that Get sets the count even when it has nothing to deliver.
    unsigned int n = 5;
    unsigned char buf[4];
    EXPECT_EQ(pool.Get(buf, 4, &n), lld::END_OF_PAGE); // empty list, read index 0
    EXPECT_EQ(n, 0u);
    // With a size of 0, the zero bytes written so far already reach the limit.
    pool.SetDataSize(0);
    const unsigned char data[1] = {1};
    EXPECT_EQ(pool.Put(data, 1, &n), 0u); // "page full" before anything
    pool.SetDataSize(8);
    EXPECT_EQ(pool.Put(data, 1, &n), 0u); // no page file yet
    CDataPoolFile toHost;
    toHost.SetTwainFlag(true);
    EXPECT_EQ(toHost.Get(buf, 4, &n), 0); // the to-host pool never answers 241 when empty
}

TEST_F(Pool, ClearAndDestructorRemoveUnreadPages)
{
    {
        CDataPoolFile pool;
        pool.SetDataSize(100);
        pool.StartJob();
        const unsigned char data[10] = {};
        unsigned int n = 0;
        for (int i = 0; i < 3; ++i) {
            pool.ResetPool();
            pool.Put(data, 10, &n);
            pool.EndData();
        }
        // Each page has 10 of its 100 bytes; a from-device pool does not pad them, and unread
        // pages keep their files.
        EXPECT_EQ(pool.FileNames().size(), 3u);
        EXPECT_EQ(FilesLeft().size(), 3u);
        pool.StartJob(); // clears
        EXPECT_TRUE(FilesLeft().empty());
        pool.ResetPool();
        // This page is neither ended nor read, so the destructor meets it with its file still open
        // for writing.
        pool.Put(data, 10, &n);
    }
    EXPECT_TRUE(FilesLeft().empty());
}

TEST_F(Pool, TwoPoolsInOneSecondNeverShareAPageFile)
{
    CDataPoolFile a, b;
    a.SetDataSize(4);
    b.SetDataSize(4);
    a.StartJob();
    b.StartJob();
    a.ResetPool();
    b.ResetPool(); // same kind, same second, same number: must not reuse a's file
    const unsigned char one[4] = {1, 1, 1, 1}, two[4] = {2, 2, 2, 2};
    unsigned int n = 0;
    a.Put(one, 4, &n);
    // Both writes come before either read, so a shared file would show one pool's bytes in the
    // other.
    b.Put(two, 4, &n);
    unsigned char buf[4];
    EXPECT_EQ(a.Get(buf, 4, &n), lld::END_OF_PAGE);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(b.Get(buf, 4, &n), lld::END_OF_PAGE);
    EXPECT_EQ(buf[0], 2);
}

TEST(PoolNames, FileNamesCarryTheDateTwoDigitMonthAndNumber)
{
    std::tm t{};
    t.tm_year = 2027 - 1900;
    // tm_mon counts from 0, so January must come out as 01; the file number is filled to three
    // digits.
    t.tm_mon = 0; // January
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 8;
    t.tm_sec = 9;
    EXPECT_EQ(CDataPoolFile::MakeFileName("/x", false, t, 1), "/x/RawData20270105070809-001.dat");
    EXPECT_EQ(CDataPoolFile::MakeFileName("/x", true, t, 12), "/x/AdjData20270105070809-012.dat");
}

TEST(PoolRotate, TurnsPixelsOrBytes)
{
    CDataPoolFile pool;
    std::vector<unsigned char> rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // 3 pixels
    EXPECT_EQ(pool.Rotate_180(1, 3, 3, rgb.data()), 0);
    // The triplets change places but keep their inner byte order, so the colour channels are not
    // swapped.
    EXPECT_EQ(rgb, (std::vector<unsigned char>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    std::vector<unsigned char> gray = {1, 2, 3, 4, 5};
    EXPECT_EQ(pool.Rotate_180(1, 5, 1, gray.data()), 0);
    EXPECT_EQ(gray, (std::vector<unsigned char>{5, 4, 3, 2, 1}));
    EXPECT_EQ(pool.Rotate_180(1, 1, 1, nullptr), lld::ERROR_NULL_Point);
}

// Page files live in a folder of the pool's own (0700, a name nobody can
// guess) and are 0600: another user can neither read a scan nor take the
// next page's name. The folder goes when the pool is cleared.
TEST_F(Pool, PageFilesArePrivateToThePool)
{
    CDataPoolFile pool;
    pool.StartJob();
    ASSERT_TRUE(pool.ResetPool());
    const std::vector<std::string> names = pool.FileNames();
    ASSERT_EQ(names.size(), 1u);
    const std::string folder = names[0].substr(0, names[0].rfind('/'));
    EXPECT_EQ(folder, pool.PrivateFolder());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(folder.rfind(dir + "/", 0), 0u) << folder;
    EXPECT_NE(folder, dir);
    struct stat st
    {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(names[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    pool.Clear();
    EXPECT_TRUE(FilesLeft().empty());
}

// Where no page file can be made the page reports it and takes nothing.
TEST_F(Pool, NoPlaceForPageFilesFailsThePage)
{
    // The temporary folder is a plain file: no folder can be made in it.
    std::string cmd = "rm -rf '" + dir + "' && touch '" + dir + "'";
    // Everything below depends on this replacement, so a failure here stops the test.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CDataPoolFile pool;
    pool.StartJob();
    EXPECT_FALSE(pool.ResetPool());
    EXPECT_EQ(pool.PrivateFolder(), "");
    const unsigned char data[4] = {1, 2, 3, 4};
    // Starts at 9 so that the later 0 proves Put wrote the count.
    unsigned int n = 9;
    EXPECT_EQ(pool.Put(data, 4, &n), 0u);
    EXPECT_EQ(n, 0u);
}
