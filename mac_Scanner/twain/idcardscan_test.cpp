// The ID-card scan: the page geometry of each layout, the combined page's
// bytes (and what it never writes), the page file in the private folder,
// and the two-pass job against the simulated scanner: the combined page is
// the only page the host is told of, a Cancel at the question delivers
// nothing, and no pass leaves a file behind.
#include "mac_Scanner/twain/idcardscan.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "mac_Scanner/twain/dsprivate.h"
#include "mac_Scanner/twain/scanstart_testutil.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

int FilesIn(const std::string& folder)
{
    int files = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder, ec))
        files += e.is_regular_file() ? 1 : 0;
    return files;
}

// The page as a library rounding to 32 pixels makes it: 2,496 x 3,520.
constexpr int kW = 2496, kH = 3520;

TEST(IDCardGeometryTest, EachLayoutPlacesBothSides)
{
    struct Case
    {
        int mode;
        int cardRight, cardBottom;
        std::size_t frontX, frontY, backX, backY;
        int pageHeight;
    };
    const Case cases[] = {
        {0, 828, 584, 0, 0, 0, 1760, 3520},      // the back from row 1,760
        {1, 414, 292, 1872, 0, 1872, 880, 3520}, // both from pixel 624, the back from row 880
        {2, 414, 292, 0, 440, 3744, 440, 3520},  // side by side from row 440
        {3, 414, 292, 0, 440, 3744, 440, 1760},  // the same on a 1,760-row page
        {7, 414, 292, 0, 440, 3744, 440, 3520},  // unknown: as layout 2
        {-1, 414, 292, 0, 440, 3744, 440, 3520},
    };
    for (const Case& c : cases) {
        const IDCardGeometry g = IDCardGeometryFor(c.mode, kW, kH);
        EXPECT_EQ(g.cardRight, c.cardRight) << c.mode;
        EXPECT_EQ(g.cardBottom, c.cardBottom) << c.mode;
        EXPECT_EQ(g.frontX, c.frontX) << c.mode;
        EXPECT_EQ(g.frontY, c.frontY) << c.mode;
        EXPECT_EQ(g.backX, c.backX) << c.mode;
        EXPECT_EQ(g.backY, c.backY) << c.mode;
        EXPECT_EQ(g.pageHeight, c.pageHeight) << c.mode;
    }
}

IDCardSide Side(int w, int h, std::uint8_t value, std::size_t rowBytes = 0)
{
    IDCardSide side;
    side.rowBytes = rowBytes ? rowBytes : std::size_t(3 * w);
    side.data.assign(std::size_t(3 * w * h), value);
    return side;
}

std::uint8_t At(const Bytes& page, int pageWidth, int x, int y)
{
    return page[std::size_t(y) * std::size_t(3 * pageWidth) + std::size_t(3 * x)];
}

TEST(IDCardCombine, SidesLandAtTheirPlacesOnWhite)
{
    // A 16 x 16 page, 4 x 2 cards: layout 1 puts both at pixel 4, rows 0 and 4.
    const IDCardGeometry g = IDCardGeometryFor(1, 16, 16);
    const Bytes page = CombineIDCardPage(g, 16, 4, 2, Side(4, 2, 0x11), Side(4, 2, 0x22));
    ASSERT_EQ(page.size(), 16u * 16u * 3u);
    EXPECT_EQ(At(page, 16, 3, 0), 0xFF);
    EXPECT_EQ(At(page, 16, 4, 0), 0x11);
    EXPECT_EQ(At(page, 16, 7, 1), 0x11);
    EXPECT_EQ(At(page, 16, 8, 1), 0xFF);
    EXPECT_EQ(At(page, 16, 4, 2), 0xFF);
    EXPECT_EQ(At(page, 16, 4, 4), 0x22);
    EXPECT_EQ(At(page, 16, 7, 5), 0x22);
    EXPECT_EQ(At(page, 16, 4, 6), 0xFF);
    // Layout 3 halves the page; the back starts at byte 3W/2.
    const Bytes half =
        CombineIDCardPage(IDCardGeometryFor(3, 16, 16), 16, 4, 2, Side(4, 2, 1), Side(4, 2, 2));
    EXPECT_EQ(half.size(), 16u * 8u * 3u);
    EXPECT_EQ(At(half, 16, 0, 2), 1);
    EXPECT_EQ(At(half, 16, 8, 2), 2);
    EXPECT_EQ(At(half, 16, 8, 1), 0xFF);
}

TEST(IDCardCombine, NeverWritesPastARowThePageOrTheSidesBuffer)
{
    // Rows of the side longer than the card's: at most 3w bytes of each.
    IDCardSide wide = Side(4, 2, 0x33, 3 * 4 + 6);
    const IDCardGeometry g = IDCardGeometryFor(1, 16, 16);
    const Bytes page = CombineIDCardPage(g, 16, 4, 2, wide, IDCardSide{});
    EXPECT_EQ(At(page, 16, 7, 0), 0x33);
    EXPECT_EQ(At(page, 16, 8, 0), 0xFF);
    // Its second row starts 18 bytes in; the buffer holds 24, so 6 are copied.
    EXPECT_EQ(At(page, 16, 4, 1), 0x33);
    EXPECT_EQ(At(page, 16, 5, 1), 0x33);
    EXPECT_EQ(At(page, 16, 6, 1), 0xFF);

    // A card wider than the page's row past x, and taller than the page.
    const IDCardGeometry layout2 = IDCardGeometryFor(2, 8, 8);
    const Bytes cut = CombineIDCardPage(layout2, 8, 16, 40, Side(16, 40, 7), Side(16, 40, 9));
    ASSERT_EQ(cut.size(), 8u * 8u * 3u);
    EXPECT_EQ(At(cut, 8, 7, 7), 9); // the back covers the front's right half
    EXPECT_EQ(At(cut, 8, 3, 7), 7);
    EXPECT_EQ(At(cut, 8, 0, 0), 0xFF);
}

class IDCardFile : public twaintest::PrivateRoot
{};

TEST_F(IDCardFile, ThePageFileIsNewAndPrivateAndHoldsThePage)
{
    const std::string folder = DataSourcePrivateFolder();
    ASSERT_FALSE(folder.empty());
    const Bytes page(3 * 5 * 2, 0x5A);
    const auto a = WriteIDCardPage(page, 5, 2, folder);
    const auto b = WriteIDCardPage(page, 5, 2, folder);
    ASSERT_TRUE(a && b);
    EXPECT_STRNE(a->filename, b->filename);
    EXPECT_EQ(std::string(a->filename).rfind(folder + "/idcard-", 0), 0u);
    struct stat st
    {};
    ASSERT_EQ(::lstat(a->filename, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(a->filename), page);
    EXPECT_EQ(a->width, 5);
    EXPECT_EQ(a->height, 2);
    EXPECT_EQ(a->bytesPerRow, 15);
    EXPECT_EQ(a->length, 30);
    EXPECT_EQ(a->depth, 3);
    EXPECT_EQ(a->resolution, 300);
    EXPECT_EQ(a->colorType, 2);

    // No folder, or one whose path leaves no room in the page record.
    EXPECT_FALSE(WriteIDCardPage(page, 5, 2, m_root + "/missing"));
    const std::string deep = m_root + "/" + std::string(120, 'd');
    ASSERT_TRUE(twaintest::MakeDirs(deep));
    EXPECT_FALSE(WriteIDCardPage(page, 5, 2, deep));
    EXPECT_EQ(FilesIn(deep), 0);
}

// The whole job on the simulated scanner with the entry in state 5.
class IDCardJob : public twaintest::ScanStart
{
protected:
    void SetUp() override
    {
        ScanStart::SetUp();
        m_folder = m_root + "/private";
        ASSERT_TRUE(twaintest::MakeDirs(m_folder));
        m_deps.folder = m_folder;
        m_deps.askTurnOver = [this] {
            ++m_asked;
            // The front's page file is still there while the user turns the card.
            m_filesAtQuestion = FilesIn(m_pages);
            return m_turn;
        };
    }

    // The pixels the settings check derives for a window at 300 dpi (this
    // scanner library rounds to a 4-pixel grid: the page is 2,484 x 3,508).
    static std::pair<int, int> Pixels(int right, int bottom)
    {
        EXPECT_EQ(g_PSM.findChosenScanner(0), 0);
        ScanParaStruct* para = g_PSM.resetAndGetScanSettings();
        para->setting.Resolution = 300;
        para->setting.ColorType = kColorRGB;
        para->setting.window.right = right;
        para->setting.window.bottom = bottom;
        g_PSM.setScanSettings();
        g_PSM.releaseScannerEx();
        return {para->windowWidth, para->windowHeight};
    }

    IDCardScanDeps m_deps;
    std::string m_folder;
    bool m_turn = true;
    int m_asked = 0;
    int m_filesAtQuestion = -1;
};

TEST_F(IDCardJob, Layout0DeliversOnePageWithTheFrontAboveTheBack)
{
    m_sim->PlugUsbScanner();
    const auto [W, H] = Pixels(828, 1169);
    const auto [w, h] = Pixels(828, 584);
    EXPECT_EQ(W, w);
    // An earlier scan's page is not delivered with the card.
    ScanedImageStruct old{};
    std::snprintf(old.filename, sizeof old.filename, "%s/old.raw", m_pages.c_str());
    twaintest::WriteFile(old.filename, "x");
    g_PSM.addScanedImage(&old);

    ASSERT_EQ(IDScan(0, m_deps), 0);
    EXPECT_EQ(m_asked, 1);
    EXPECT_GE(m_filesAtQuestion, 1);
    EXPECT_EQ(FilesIn(m_pages), 0); // both passes' pages and the old page are gone
    ASSERT_EQ(g_PSM.scanedImages.images.size(), 1u);
    const ScanedImageStruct& page = g_PSM.scanedImages.images[0];
    EXPECT_EQ(page.width, W);
    EXPECT_EQ(page.height, H);
    EXPECT_EQ(page.bytesPerRow, 3 * W);
    EXPECT_EQ(std::string(page.filename).rfind(m_folder + "/idcard-", 0), 0u);
    EXPECT_EQ(gCurrentState.load(), STATE6);
    EXPECT_EQ(SentMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
    EXPECT_EQ(g_PSM.currentPage.load(), 0);

    const Bytes bytes = ReadFile(page.filename);
    ASSERT_EQ(bytes.size(), std::size_t(3 * W) * std::size_t(H));
    // Both passes scanned the same card: the front's h rows from row 0 equal
    // the back's from row H/2, they hold the scanner's gradient (red is x,
    // green y), and the rows between them are white.
    const std::size_t row = std::size_t(3 * W), card = row * std::size_t(h);
    const std::size_t backAt = row * std::size_t(H / 2);
    EXPECT_TRUE(
        std::equal(bytes.begin(), bytes.begin() + long(card), bytes.begin() + long(backAt)));
    EXPECT_NEAR(At(bytes, W, 100, 200), 100, 8);
    EXPECT_NEAR(bytes[200 * row + 3 * 100 + 1], 200, 8);
    EXPECT_NEAR(At(bytes, W, 100, H / 2 + 200), 100, 8);
    for (int y = h; y < H / 2; ++y)
        EXPECT_EQ(At(bytes, W, 100, y), 0xFF) << y;

    // The host reads it like any page.
    TW_IMAGEINFO info{};
    ASSERT_EQ(Call(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
    EXPECT_EQ(info.ImageWidth, W);
    EXPECT_EQ(info.ImageLength, H);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
}

TEST_F(IDCardJob, Layout3PutsTheSidesSideBySideOnAHalfPage)
{
    m_sim->PlugUsbScanner();
    const auto [W, H] = Pixels(828, 1169);
    const auto [w, h] = Pixels(414, 292);
    ASSERT_EQ(IDScan(3, m_deps), 0);
    ASSERT_EQ(g_PSM.scanedImages.images.size(), 1u);
    const ScanedImageStruct& page = g_PSM.scanedImages.images[0];
    EXPECT_EQ(page.width, W);
    EXPECT_EQ(page.height, H / 2);
    const Bytes bytes = ReadFile(page.filename);
    ASSERT_EQ(bytes.size(), std::size_t(3 * W) * std::size_t(H / 2));
    // White above row H/8 and below the card's rows; the back from pixel W/2.
    const int top = H / 8;
    EXPECT_EQ(At(bytes, W, 100, top - 1), 0xFF);
    EXPECT_NEAR(At(bytes, W, 100, top + 200), 100, 8);
    EXPECT_NEAR(At(bytes, W, W / 2 + 100, top + 200), 100, 8);
    // The card is a little wider than half the page: the back covers the
    // front's last columns (its own first column is red 0).
    EXPECT_GT(w, W / 2);
    EXPECT_NEAR(At(bytes, W, W / 2, top + 200), 0, 8);
    EXPECT_EQ(At(bytes, W, 100, top + h), 0xFF);
}

TEST_F(IDCardJob, CancelAtTheQuestionDeliversNothing)
{
    m_sim->PlugUsbScanner();
    m_turn = false;
    EXPECT_EQ(IDScan(1, m_deps), -1);
    EXPECT_EQ(m_asked, 1);
    EXPECT_EQ(m_sim->m_usb->device().PagesSent(), 1); // no back pass
    EXPECT_TRUE(g_PSM.scanedImages.images.empty());
    EXPECT_EQ(gCurrentState.load(), STATE5);
    EXPECT_TRUE(SentMessages().empty());
    EXPECT_EQ(FilesIn(m_pages), 0);
    EXPECT_EQ(FilesIn(m_folder), 0);
    EXPECT_TRUE(m_presenter->Shown().empty()); // no message
}

TEST_F(IDCardJob, WithoutAScannerNothingIsScannedOrAsked)
{
    EXPECT_EQ(IDScan(0, m_deps), -1);
    EXPECT_EQ(m_asked, 0);
    ASSERT_EQ(m_presenter->Shown().size(), 1u);
    EXPECT_EQ(m_presenter->Shown()[0].message, "POWER_OFF");
}

TEST_F(IDCardJob, AHostThatLeftGetsNothingAndThePageFileGoes)
{
    m_sim->PlugUsbScanner();
    m_deps.askTurnOver = [] {
        LeaveScanState(STATE4); // the host disables the source meanwhile
        return true;
    };
    EXPECT_EQ(IDScan(2, m_deps), -1);
    EXPECT_EQ(gCurrentState.load(), STATE4);
    EXPECT_TRUE(SentMessages().empty());
    EXPECT_EQ(FilesIn(m_folder), 0);
    EXPECT_EQ(FilesIn(m_pages), 0);
}

TEST_F(IDCardJob, RunsAsAScanJobThatMsgClosedsWaitsFor)
{
    m_sim->PlugUsbScanner();
    std::atomic<int> running{1};
    int result = -99;
    ASSERT_EQ(StartOwnScanJob(
                  [&](ScanPhaseCallback cancel) {
                      IDCardScanDeps deps = m_deps;
                      deps.callback = cancel;
                      result = IDScan(0, deps);
                  },
                  &running),
              0);
    ASSERT_TRUE(WaitForScanThread(60000));
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(SentMessages(), std::vector<TW_UINT16>{MSG_XFERREADY});
}

} // namespace
