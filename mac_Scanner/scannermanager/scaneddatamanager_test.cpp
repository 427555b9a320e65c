/*
 * Feeds scripted pages from a fake device through the real ScanL into ScanedDataManager and
 * compares what comes out with the bytes that went in. Data runs from the script through
 * callback_scanedImage to three places the tests read: the phases recorded by Host, the page list
 * and the files in the manager's folder. The fixture keeps that folder under a temporary parent
 * which must be empty when a test ends. Two groups skip the device: the band-order test calls the
 * manager directly, and the ring test drives ScanDataPool alone on a fake clock.
 */
#include "mac_Scanner/scannermanager/scaneddatamanager.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "mac_Scanner/scannermanager/datamanager_testutil.h"
#include "mac_Scanner/scannermanager/fakelld_testutil.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "mac_Scanner/scannermanager/scandevice.h"
#include "tests/scansim/scansim.h"

namespace {

using datamanagertest::Bytes;

using datamanagertest::FilesIn;
using datamanagertest::Pattern;
using datamanagertest::ReadFile;

// What the host sees.
struct Host
{
    // Collects over every job run with it, so a test that counts phases or page starts per job has
    // to assign a fresh Host first.
    std::vector<int> phases;
    Bytes rows;                         // phase 13 rows in order
    std::vector<int> rowChunks;         // rows per phase 13
    Bytes jpegPieces;                   // phase 4 bytes of JPEG pages
    std::vector<ScanParaStruct> starts; // para at each page start

    static int Callback(void* user, int phase, const ScanStruct* s, long length)
    {
        // The user pointer given to setHost comes back here; a static function has no other way to
        // its Host.
        auto* h = static_cast<Host*>(user);
        h->phases.push_back(phase);
        if (phase == kPhaseRowsReady) {
            h->rows.insert(h->rows.end(), s->band.data, s->band.data + s->band.length);
            h->rowChunks.push_back(s->band.lines);
        } else if (phase == kPhasePageData && s->band.dataType == kBandJPEG) {
            // A JPEG page reaches the host in two forms: its compressed pieces here, as they
            // arrive, and its decoded rows through phase 13. Keeping them apart lets the test
            // check both.
            h->jpegPieces.insert(h->jpegPieces.end(), s->band.data, s->band.data + length);
        } else if (phase == kPhasePageStart) {
            // Copied by value because the job goes on using the same para; doImgEffect, for one,
            // can change its width and height after the page start.
            h->starts.push_back(*s->para);
        }
        return 0;
    }
};

class DataManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name into this array, so it has to be a writable buffer and not
        // a pointer to a literal.
        char tmpl[] = "/tmp/scaneddatamanager_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_parent = tmpl;
        ScanDeps deps;
        deps.lld = &m_lld;
        deps.clock = &m_clock;
        deps.freeSpace = [] { return ~0ull; };
        m_scanner = std::make_unique<ScanL>(nullptr, get_deviceInfo("KS785ADN Series"), deps);
        ASSERT_EQ(m_scanner->open("net://10.0.0.5:9200"), 0);
        DataManagerDeps dm;
        dm.clock = &m_clock;
        dm.pageParent = m_parent;
        // Each query counts as one page start. With m_roomForPages = 1 the first query reports the
        // largest possible space and the second reports 0, which is how a test makes the second
        // page fail.
        dm.freeSpace = [this] { return m_pageStarts++ < m_roomForPages ? ~0ull : 0ull; };
        m_manager = std::make_unique<ScanedDataManager>(dm);
        // Needs the scanner's device info, so it comes after the scanner is built. Tests then
        // change single fields of the defaults.
        vendor_get_default_scanSetting(m_scanner->info(), &m_setting);
    }
    void TearDown() override
    {
        // The manager goes first, because the check below expects its folder to be gone already. A
        // test that puts files of its own into the parent must unlink them, or this check fails.
        m_manager.reset();
        // The manager's folder goes with it.
        EXPECT_TRUE(FilesIn(m_parent).empty());
        api_rmdir(m_parent.c_str());
    }
    int Run()
    {
        // The order matters: init and setHost prepare the manager before the scan's first phase
        // arrives, and exit follows the scan so that it can remove the files of an unfinished
        // page. The host record and the page list are not reset here, so they carry over from job
        // to job.
        m_manager->init(m_scanner->scanStruct());
        m_manager->setHost(&Host::Callback, &m_host, &m_list);
        const int rc =
            m_scanner->scan(&m_setting, &ScanedDataManager::callback_scanedImage, m_manager.get());
        m_manager->exit(rc == 0);
        return rc;
    }
    std::vector<std::string> PageFiles() { return FilesIn(m_manager->pageFolder()); }

    // The fake device and the clock are declared before the scanner and the manager, which hold
    // pointers to them. Members are destroyed in reverse order, so both outlive their users.
    fakelld::FakeLld m_lld;
    vx::FakeClock m_clock;
    std::string m_parent;
    std::unique_ptr<ScanL> m_scanner;
    std::unique_ptr<ScanedDataManager> m_manager;
    ScanSetting m_setting{};
    // Owned by the test and not by the manager: the listed files outlast the job and stay until
    // clearScanedImages removes them.
    ScanedImagesStruct m_list{};
    Host m_host;
    int m_pageStarts = 0;
    int m_roomForPages = 1000;
};

TEST_F(DataManagerTest, BandPathStoresTheBytesFedInAndReportsRows)
{
    m_setting.ColorType = kColorGray;
    // Gray takes one byte per pixel, so a page is 100 * 130 = 13000 bytes. The two patterns
    // differ, so a mixed-up page would show.
    const Bytes p0 = Pattern(100 * 130, 0), p1 = Pattern(100 * 130, 1);
    fakelld::AddPage(&m_lld.script, p0, 8, 100, 130, 3, false);
    fakelld::AddPage(&m_lld.script, p1, 8, 100, 130, 2, true);
    ASSERT_EQ(Run(), 0);

    ASSERT_EQ(m_list.images.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const ScanedImageStruct& img = m_list.images[std::size_t(i)];
        EXPECT_EQ(img.page, i);
        EXPECT_EQ(img.width, 100);
        EXPECT_EQ(img.height, 130);
        EXPECT_EQ(img.bytesPerRow, 100);
        EXPECT_EQ(img.length, 13000);
        EXPECT_EQ(img.depth, 1);
        EXPECT_EQ(img.colorType, kColorGray);
        // Read after exit(true), which therefore has to leave listed files alone. Without rotation
        // or effects the processed file equals the input byte for byte.
        EXPECT_EQ(ReadFile(img.filename), i == 0 ? p0 : p1);
    }
    Bytes both = p0;
    both.insert(both.end(), p1.begin(), p1.end());
    EXPECT_EQ(m_host.rows, both);
    // Pieces of 44, 44, 42 rows and 65, 65: phase 13 never carries more than 64.
    EXPECT_EQ(m_host.rowChunks, (std::vector<int>{44, 44, 42, 64, 1, 64, 1}));
    EXPECT_EQ(m_host.phases.front(), 1);
    EXPECT_EQ(std::vector<int>(m_host.phases.end() - 3, m_host.phases.end()),
              (std::vector<int>{6, 7, 9}));
    // Only the listed page files stay; clearing the list removes them.
    EXPECT_EQ(PageFiles(), (std::vector<std::string>{"image_cache_0.raw", "image_cache_1.raw"}));
    ScanedDataManager::clearScanedImages(&m_list);
    EXPECT_TRUE(m_list.images.empty());
    EXPECT_TRUE(PageFiles().empty());
    struct stat st
    {};
    // Clearing the list removes the files but not the folder, which is still there with access for
    // its owner only.
    ASSERT_EQ(::stat(m_manager->pageFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(DataManagerTest, JpegPageIsDecodedAndReportedInFifteenRowChunks)
{
    // The decoded page has 40 rows, reported as 15 + 15 + 10. The three pieces it is sent in cut
    // the compressed stream and have no bearing on the row chunks.
    const Bytes jpeg = scansim::MakeJpegPage(1, 64, 40, 24, 90);
    fakelld::AddPage(&m_lld.script, jpeg, 24, 64, 40, 3, true, true);
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(m_host.jpegPieces, jpeg);
    EXPECT_EQ(m_host.rowChunks, (std::vector<int>{15, 15, 10}));
    // The rows are the decoder's, as an independent decode gives them.
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the decoder opens the file.
        std::ofstream(m_parent + "/ref.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), long(jpeg.size()));
    }
    ASSERT_EQ(imageFormat_jpeg_decode_file((m_parent + "/ref.jpg").c_str(),
                                           (m_parent + "/ref.raw").c_str()),
              0);
    const Bytes ref = ReadFile(m_parent + "/ref.raw");
    ::unlink((m_parent + "/ref.jpg").c_str());
    ::unlink((m_parent + "/ref.raw").c_str());
    // Compared with a second decode and not with the source pixels, because JPEG does not give
    // those back exactly.
    EXPECT_EQ(m_host.rows, ref);
    ASSERT_EQ(m_list.images.size(), 1u);
    EXPECT_EQ(ReadFile(m_list.images[0].filename), ref);
    EXPECT_EQ(m_list.images[0].height, 40);
    // Neither the JPEG stream nor its decoded rows stay behind.
    EXPECT_EQ(PageFiles(), (std::vector<std::string>{"image_cache_0.raw"}));
    ScanedDataManager::clearScanedImages(&m_list);
}

TEST_F(DataManagerTest, RotationAndMargins)
{
    // 4 x 3 gray pixels numbered 0..11.
    Bytes page(12);
    for (int i = 0; i < 12; ++i)
        page[std::size_t(i)] = std::uint8_t(i);
    const struct
    {
        // The expected degrees add up from two settings: rotation 1 gives 90 and 2 gives 270,
        // while orientation adds 90 on the flatbed and 270 in the feeder. The margin columns are
        // compared only for cases with orientation; the 30s in the other rows are never read.
        int rotation, orientation, source;
        int degrees, w, h;
        Bytes expect;
        int top, left, bottom, right; // margins in pixels at the page start
    } cases[] = {
        {0, 0, 0, 0, 4, 3, page, 30, 30, 30, 30},
        {1, 0, 0, 90, 3, 4, {8, 4, 0, 9, 5, 1, 10, 6, 2, 11, 7, 3}, 30, 30, 30, 30},
        {2, 0, 0, 270, 3, 4, {3, 7, 11, 2, 6, 10, 1, 5, 9, 0, 4, 8}, 30, 30, 30, 30},
        // rotation 1 with orientation on the flatbed: 90 + 90 = 180.
        {1, 1, 0, 180, 4, 3, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, 48, 30, 36, 42},
        // orientation in the feeder: another 270.
        {0, 1, 1, 270, 3, 4, {3, 7, 11, 2, 6, 10, 1, 5, 9, 0, 4, 8}, 36, 42, 48, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // Without the reset, starts would hold the earlier cases' page starts too and the size
        // checks below would fail from the second case on.
        m_host = Host{};
        ScanedDataManager::clearScanedImages(&m_list);
        ScanSetting s;
        vendor_get_default_scanSetting(m_scanner->info(), &s);
        s.ColorType = kColorGray;
        s.rotation = c.rotation;
        s.orientation = c.orientation;
        s.Source = c.source;
        // 30, 36, 42 and 48 pixels at 300 dpi; with orientation the margins turn
        // with the page.
        s.topPixelToFill = 25;
        // Settings turn into pixels by a factor of 1.2 here: 25 gives 30, 30 gives 36, 35 gives 42
        // and 40 gives 48. Four different values show which side each margin ends up on.
        s.leftPixelToFill = 30;
        s.bottomPixelToFill = 35;
        s.rightPixelToFill = 40;
        m_setting = s;
        fakelld::AddPage(&m_lld.script, page, 8, 4, 3, 1, true);
        ASSERT_EQ(Run(), 0);
        ASSERT_EQ(m_host.starts.size(), 1u);
        const ScanParaStruct& p = m_host.starts[0];
        EXPECT_EQ(p.rotation, c.degrees);
        if (c.rotation == 0 && c.orientation == 0) {
            EXPECT_EQ(p.mTopPixelToFill, 30);
            EXPECT_EQ(p.mLeftPixelToFill, 36);
            EXPECT_EQ(p.mBottomPixelToFill, 42);
            EXPECT_EQ(p.mRightPixelToFill, 48);
        } else if (c.orientation) {
            // On the flatbed the margins move a quarter turn counterclockwise: the right one (48)
            // becomes the top and the top one (30) the left. In the feeder they move clockwise:
            // the left one (36) becomes the top and the top one (30) the right.
            EXPECT_EQ(p.mTopPixelToFill, c.top);
            EXPECT_EQ(p.mLeftPixelToFill, c.left);
            EXPECT_EQ(p.mBottomPixelToFill, c.bottom);
            EXPECT_EQ(p.mRightPixelToFill, c.right);
        }
        ASSERT_EQ(m_list.images.size(), 1u);
        // A quarter turn swaps the sides, so the 4 x 3 page is listed as 3 x 4 at 90 and 270
        // degrees and stays 4 x 3 at 180.
        EXPECT_EQ(m_list.images[0].width, c.w);
        EXPECT_EQ(m_list.images[0].height, c.h);
        EXPECT_EQ(ReadFile(m_list.images[0].filename), c.expect);
    }
    ScanedDataManager::clearScanedImages(&m_list);
}

TEST_F(DataManagerTest, DuplexPagesInterleaveAfterTheJob)
{
    // Sides arrive alternately, so pages 0, 2, 4 are fronts and 1, 3, 5 are backs. Each page is
    // one row filled with its own number, which ties the file's content to its place in the list.
    m_setting.Source = kSourceFeederDuplex;
    m_setting.ColorType = kColorGray;
    for (int i = 0; i < 6; ++i)
        fakelld::AddPage(&m_lld.script, Bytes(50, std::uint8_t(i)), 8, 50, 1, 1, i == 5);
    ASSERT_EQ(Run(), 0);
    ASSERT_EQ(m_list.images.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(m_list.images[std::size_t(i)].page, i);
        EXPECT_EQ(m_list.images[std::size_t(i)].duplexSide, i % 2);
        EXPECT_EQ(ReadFile(m_list.images[std::size_t(i)].filename), Bytes(50, std::uint8_t(i)));
    }
    // Both side lists are emptied by the merge, so each page is listed once.
    EXPECT_TRUE(m_list.images_front.empty());
    EXPECT_TRUE(m_list.images_back.empty());
    ScanedDataManager::clearScanedImages(&m_list);
}

TEST_F(DataManagerTest, SortInterleavesFrontsAndBacks)
{
    ScanedImagesStruct list{};
    ScanedImageStruct img{};
    for (int i = 0; i < 3; ++i) {
        img.page = i;
        ScanedDataManager::addScanedImage_duplex(&list, &img, false);
    }
    // One back fewer than fronts: pairs are taken in turn, 0 with 10 and 1 with 11, and the front
    // left over, 2, goes to the end.
    for (int i = 10; i < 12; ++i) {
        img.page = i;
        ScanedDataManager::addScanedImage_duplex(&list, &img, true);
    }
    ScanedDataManager::sortScanedImages(&list);
    std::vector<int> order;
    for (const auto& i : list.images)
        order.push_back(i.page);
    EXPECT_EQ(order, (std::vector<int>{0, 10, 1, 11, 2}));
    ScanedDataManager::sortScanedImages(&list); // a second sort changes nothing
    EXPECT_EQ(list.images.size(), 5u);
}

TEST_F(DataManagerTest, PageRefusedAtItsStartEndsTheJobWithoutTouchingThePreviousPage)
{
    m_setting.ColorType = kColorGray;
    // The free-space query for the second page answers 0, so that page is refused before any of
    // its data is stored.
    m_roomForPages = 1;
    const Bytes p0 = Pattern(1000, 3), p1 = Pattern(1000, 4);
    fakelld::AddPage(&m_lld.script, p0, 8, 100, 10, 2, false);
    fakelld::AddPage(&m_lld.script, p1, 8, 100, 10, 2, true);
    EXPECT_EQ(Run(), kScanNoDiskSpace);
    ASSERT_EQ(m_list.images.size(), 1u);
    EXPECT_EQ(ReadFile(m_list.images[0].filename), p0);
    EXPECT_EQ(PageFiles(), (std::vector<std::string>{"image_cache_0.raw"}));
    // Phase 7 belongs to a job that finished, as in the band test; a refused page must not produce
    // it.
    EXPECT_EQ(std::count(m_host.phases.begin(), m_host.phases.end(), 7), 0);
    ScanedDataManager::clearScanedImages(&m_list);
}

TEST_F(DataManagerTest, NoScanFilesLeftAfterFailureOrCancel)
{
    m_setting.ColorType = kColorGray;
    // A page, then half a page, then the device fails.
    fakelld::AddPage(&m_lld.script, Pattern(1000, 5), 8, 100, 10, 1, false);
    // Announces 10 rows of 100 bytes but sends only 500 bytes, so the page is still open when the
    // error code arrives.
    m_lld.script.push_back(fakelld::PageRecord(8, 100, 10));
    m_lld.script.push_back(fakelld::Data(Pattern(500, 6)));
    m_lld.script.push_back(fakelld::Code(lld::ERROR_DeviceIO));
    EXPECT_EQ(Run(), kScanNoAnswer);
    // The half page's files go at the job's end; the finished page stays listed.
    EXPECT_EQ(PageFiles(), (std::vector<std::string>{"image_cache_0.raw"}));
    ScanedDataManager::clearScanedImages(&m_list);
    EXPECT_TRUE(PageFiles().empty());

    // Cancelled in the middle of a page.
    m_lld.script.push_back(fakelld::PageRecord(8, 100, 10));
    m_lld.script.push_back(fakelld::Data(Pattern(500, 6)));
    m_lld.script.push_back(fakelld::Code(lld::ERROR_JobEndedByDevice));
    EXPECT_EQ(Run(), kScanCancelled);
    EXPECT_TRUE(m_list.images.empty());
    EXPECT_TRUE(PageFiles().empty());

    // Here the cancel comes before the job starts, and no new page is scripted. Run must still
    // answer kScanCancelled and leave no file.
    m_scanner->cancel(true);
    EXPECT_EQ(Run(), kScanCancelled);
    EXPECT_TRUE(PageFiles().empty());
}

TEST_F(DataManagerTest, BlueGreenRedBandsAreStoredAsRedGreenBlue)
{
    // No scan device takes part, so the test fills in the fields the manager reads: 2 pixels of 3
    // bytes make a row of 6, and one row makes the page. The phases must then come in the order
    // start, data, done.
    ScanParaStruct para{};
    para.setting = m_setting;
    para.bytesPerPixel = 3;
    para.scanWidth = 2;
    para.scanLines = 1;
    para.scanBytesPerRow = 6;
    para.scanLength = 6;
    ScanStruct s{};
    s.para = &para;
    s.band = {kBandBGR, 0, 0, 3, 2, 1, 6, nullptr};
    m_manager->setHost(&Host::Callback, &m_host, &m_list);
    ASSERT_EQ(m_manager->handle_scanedImage(m_manager.get(), kPhasePageStart, &s, 0), 0);
    unsigned char bgr[6] = {1, 2, 3, 4, 5, 6};
    s.band.data = bgr;
    ASSERT_EQ(m_manager->handle_scanedImage(m_manager.get(), kPhasePageData, &s, 6), 0);
    // The manager relabels the caller's band after reordering it, so later steps do not swap red
    // and blue a second time.
    EXPECT_EQ(s.band.dataType, kBandRGB);
    // Read before the page is done: the page file already holds the reordered rows when the data
    // phase returns.
    EXPECT_EQ(ReadFile(para.pageFile), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_EQ(m_host.rows, (Bytes{3, 2, 1, 6, 5, 4}));
    ASSERT_EQ(m_manager->handle_scanedImage(m_manager.get(), kPhasePageDone, &s, 0), 0);
    EXPECT_EQ(ReadFile(m_list.images[0].filename), (Bytes{3, 2, 1, 6, 5, 4}));
    ScanedDataManager::clearScanedImages(&m_list);
}

TEST_F(DataManagerTest, PlantedLinkInThePageFolderIsNotFollowed)
{
    m_setting.ColorType = kColorGray;
    fakelld::AddPage(&m_lld.script, Pattern(100, 1), 8, 100, 1, 1, true);
    // This first job makes the folder exist, since pageFolder() is empty before the first page.
    // Clearing the list then frees the name image_cache_0.raw for the link.
    ASSERT_EQ(Run(), 0);
    ScanedDataManager::clearScanedImages(&m_list);
    // Somebody who could write into the folder plants a link for the next job.
    const std::string victim = m_parent + "/victim";
    {
        std::ofstream(victim) << "keep";
    }
    ASSERT_EQ(::symlink(victim.c_str(), (m_manager->pageFolder() + "/image_cache_0.raw").c_str()),
              0);
    m_host = Host{};
    fakelld::AddPage(&m_lld.script, Pattern(100, 2), 8, 100, 1, 1, true);
    ASSERT_EQ(Run(), 0);
    // The link's target keeps its four bytes while the listed file holds the new page, so the page
    // was written to a file of its own and not through the link.
    EXPECT_EQ(ReadFile(victim), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(ReadFile(m_list.images[0].filename), Pattern(100, 2));
    ScanedDataManager::clearScanedImages(&m_list);
    ::unlink(victim.c_str());
}

TEST(ScanDataPoolTest, QueuesBandsInOrderAndWrapsTheRing)
{
    vx::FakeClock clock;
    ScanDataPool pool(clock);
    pool.init(64);
    ScanParaStruct para{};
    std::vector<Bytes> seen;
    const auto read = [&] {
        return pool.getBufferToRead(
            &seen,
            [](void* user, int, ScanStruct* s, long) {
                // The bytes are copied out during the callback because the ring reuses their space
                // for later pieces.
                static_cast<std::vector<Bytes>*>(user)->emplace_back(s->band.data,
                                                                     s->band.data + s->band.length);
                // 7 is neither the 0 of an empty queue nor the 1001 of an unfinished piece, so it
                // proves that the callback's answer is passed on.
                return 7;
            },
            &para);
    };
    // In the 64-byte ring the pieces start at 0, 20 and 40. The fourth would run from 60 to 80,
    // past the end, so it starts at 0 again and the fifth at 20.
    for (int i = 0; i < 5; ++i) {
        Bytes piece(20, std::uint8_t(i));
        ScanedBandStruct band{0, 0, 0, 1, 20, 1, 20, piece.data()};
        EXPECT_EQ(pool.getBufferToWrite(4, &band, 0), 0);
        EXPECT_EQ(read(), 7);
    }
    ASSERT_EQ(seen.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[std::size_t(i)], Bytes(20, std::uint8_t(i)));
    EXPECT_EQ(read(), 0); // empty

    // A full ring waits for a reader, then writes anyway and says so.
    Bytes big(40, 9);
    ScanedBandStruct band{0, 0, 0, 1, 40, 1, 40, big.data()};
    EXPECT_EQ(pool.getBufferToWrite(4, &band, 0), 0);
    const std::uint64_t start = clock.NowMs();
    // The first 40 bytes are unread and a second 40 do not fit beside them in 64. The writer waits
    // kMaxWaits times kWaitMs, 100 * 100 = 10000 ms, which pass only on the fake clock, then
    // overwrites and returns 1000.
    EXPECT_EQ(pool.getBufferToWrite(4, &band, 0), 1000);
    EXPECT_EQ(clock.NowMs() - start, 100u * 100u);
    pool.exit();
}

} // namespace
