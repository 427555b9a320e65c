// The five progress functions over a recording window, and the percentages
// the facade's phase callback shows for each kind of page.
#include "mac_Scanner/twain/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/varnixscannermanager.h"

namespace {

// Writes each call down as text, in order. The "show" entry carries pageNum, so it also proves
// that the page was stored before showModal ran.
struct RecordingWindow : ScanProgressWindow
{
    std::vector<std::string> calls;
    void showModal() override { calls.push_back("show " + std::to_string(pageNum.load())); }
    void setProgress(int percent) override { calls.push_back(std::to_string(percent) + "%"); }
    void setPage(int page) override { calls.push_back("page " + std::to_string(page)); }
    void close() override { calls.push_back("close"); }
};

class Progress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_bIndicator.store(true);
        SetScanProgressWindowFactory([this] {
            // The fixture keeps its own reference, so a test can still read a window's calls after
            // the progress functions have released it.
            m_windows.push_back(std::make_shared<RecordingWindow>());
            return m_windows.back();
        });
    }
    void TearDown() override
    {
        // Closing does nothing while the indicators are off, so a test that turns them off has to
        // turn them on again itself, or its window stays shown for the next test.
        CloseProgressDlg();
        // The installed factory captures this fixture and must be gone before the fixture is
        // destroyed.
        SetScanProgressWindowFactory({});
        g_bIndicator.store(true);
    }
    std::vector<std::shared_ptr<RecordingWindow>> m_windows;
};

using Calls = std::vector<std::string>;

TEST_F(Progress, OneWindowFromShowToDestroy)
{
    ShowProgressDlg(1);
    ShowProgressDlg(2); // one is shown: nothing
    ASSERT_EQ(m_windows.size(), 1u);
    EXPECT_EQ(SetProgressDlg(40), 0);
    EXPECT_EQ(SetProgressDlgPage(2), 0);
    m_windows[0]->canceled.store(true);
    // Cancelling changes the answer but does not stop the value: "50%" and "page 3" still reach
    // the window and appear in the list below.
    EXPECT_EQ(SetProgressDlg(50), 1);
    EXPECT_EQ(SetProgressDlgPage(3), 1);
    DestroyProgressDlg();
    EXPECT_EQ(m_windows[0]->calls,
              (Calls{"show 1", "40%", "page 2", "50%", "page 3", "100%", "close"}));
    // Released: nothing reaches it any more, and the next scan gets a new one.
    EXPECT_EQ(SetProgressDlg(10), 0);
    // The first destroy dropped the window, so this one finds none and the count stays at 7.
    DestroyProgressDlg();
    EXPECT_EQ(m_windows[0]->calls.size(), 7u);
    ShowProgressDlg(1);
    ASSERT_EQ(m_windows.size(), 2u);
    EXPECT_FALSE(m_windows[1]->canceled.load());
}

TEST_F(Progress, CloseLeavesOutTheFinalHundred)
{
    ShowProgressDlg(4);
    CloseProgressDlg();
    EXPECT_EQ(m_windows[0]->calls, (Calls{"show 4", "close"}));
}

TEST_F(Progress, WithoutIndicatorsThereIsNoWindowAndNoCancel)
{
    g_bIndicator.store(false);
    ShowProgressDlg(1);
    // The indicator check comes before the factory is called, so no window is even made.
    EXPECT_TRUE(m_windows.empty());
    EXPECT_EQ(SetProgressDlg(30), 0);
    EXPECT_EQ(SetProgressDlgPage(1), 0);
    DestroyProgressDlg();
    // A window shown before the indicators went off is left to MSG_DISABLEDS.
    g_bIndicator.store(true);
    ShowProgressDlg(1);
    g_bIndicator.store(false);
    m_windows[0]->canceled.store(true);
    // The window is shown and cancelled, yet the answer is 0 because the indicator check comes
    // before the window is looked up.
    EXPECT_EQ(SetProgressDlg(30), 0);
    EXPECT_EQ(m_windows[0]->calls, (Calls{"show 1"}));
    g_bIndicator.store(true);
}

TEST(HeadlessProgress, NeverCancels)
{
    ShowProgressDlg(1);
    EXPECT_EQ(SetProgressDlg(50), 0);
    DestroyProgressDlg();
}

// ---- the phase callback ----

struct Band
{
    // One call of the phase callback: the phase and the band it reports, rows linesDone up to
    // linesDone + lines.
    int phase;
    int linesDone;
    int lines;
};

struct PhaseCase
{
    const char* name;
    int wholePage;
    int dataType;
    int windowHeight;
    std::vector<Band> bands;
    Calls shown; // after "show 1"
};

// GoogleTest finds this by its name and prints the case's name in a failure instead of the raw
// bytes of the struct.
void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }

std::vector<Band> JpegPage()
{
    std::vector<Band> bands{{kPhasePageStart, 0, 0}};
    // Five more data calls than the 90 steps the invented percentage can take, so the stop at 90
    // is exercised too.
    for (int i = 0; i < 95; ++i)
        bands.push_back({kPhasePageData, 0, 0});
    // Ten bands of 30 rows. Their real percentages are 10, 20 and so on to 100, so the first nine
    // stay below the 90 already shown.
    for (int row = 0; row < 300; row += 30)
        bands.push_back({kPhaseRowsReady, row, 30});
    bands.push_back({kPhasePageDone, 0, 0});
    return bands;
}

// The calls expected for JpegPage: 95 data calls give 1 to 90 and five more 90s, nine row bands
// give 91 to 99, and the tenth band and the page end give 100 each.
Calls JpegShown()
{
    Calls shown{"page 1", "0%"};
    for (int p = 1; p <= 90; ++p)
        shown.push_back(std::to_string(p) + "%");
    for (int i = 0; i < 5; ++i)
        shown.push_back("90%"); // the invented percentage stops at 90
    for (int p = 91; p <= 99; ++p)
        shown.push_back(std::to_string(p) + "%"); // real rows lag behind: creeps by one
    shown.push_back("100%");                      // the last rows pass it
    shown.push_back("100%");                      // page end
    return shown;
}

class PhaseProgress : public Progress, public ::testing::WithParamInterface<PhaseCase>
{};

TEST_P(PhaseProgress, ShowsThePercentagesOfItsPath)
{
    const PhaseCase& c = GetParam();
    VarnixScannerManager facade;
    ScanParaStruct para{};
    // Pages count from 0 here, while the window is expected to show "page 1".
    para.page = 0;
    para.wholePage = c.wholePage;
    para.trans_dataType = c.dataType;
    para.windowHeight = c.windowHeight;
    ShowProgressDlg(1);
    for (const Band& b : c.bands) {
        ScanStruct scan{};
        scan.para = &para;
        scan.band.linesDone = b.linesDone;
        scan.band.lines = b.lines;
        // No host callback is set on this facade, so the answer is 0 for each phase.
        EXPECT_EQ(VarnixScannerManager::ProgressPhaseCallback(&facade, b.phase, &scan, 0), 0);
    }
    // "show 1" comes from ShowProgressDlg above and is therefore left out of the cases' own lists.
    Calls want{"show 1"};
    want.insert(want.end(), c.shown.begin(), c.shown.end());
    EXPECT_EQ(m_windows.at(0)->calls, want);
}

// Percentages are cut to whole numbers: in the raw band case 64 of 300 rows give 21 and 256 give
// 85. Without wholePage raw data calls show nothing and the processed rows count; with it the data
// calls count, 50 of 200 giving 25, and the rows show nothing. A window height of 0 gives no row
// percentage, but the page end still shows 100.
INSTANTIATE_TEST_SUITE_P(
    Paths, PhaseProgress,
    ::testing::Values(
        PhaseCase{"JpegWholePage", 1, kBandJPEG, 300, JpegPage(), JpegShown()},
        PhaseCase{"RawBandsMoveOnlyWithProcessedRows",
                  0,
                  kBandGray,
                  300,
                  {{kPhasePageStart, 0, 0},
                   {kPhasePageData, 0, 64},
                   {kPhaseRowsReady, 0, 64},
                   {kPhasePageData, 64, 64},
                   {kPhaseRowsReady, 64, 64},
                   {kPhaseRowsReady, 128, 64},
                   {kPhaseRowsReady, 192, 64},
                   {kPhaseRowsReady, 256, 44},
                   {kPhasePageDone, 0, 0}},
                  {"page 1", "0%", "21%", "42%", "64%", "85%", "100%", "100%"}},
        PhaseCase{"RawWholePageMovesWithTheData",
                  1,
                  kBandRGB,
                  200,
                  {{kPhasePageStart, 0, 0},
                   {kPhasePageData, 0, 50},
                   {kPhaseRowsReady, 0, 50},
                   {kPhasePageData, 50, 150},
                   {kPhasePageDone, 0, 0}},
                  {"page 1", "0%", "25%", "100%", "100%"}},
        PhaseCase{"AWindowWithoutRowsShowsNoPercentage",
                  0,
                  kBandGray,
                  0,
                  {{kPhasePageStart, 0, 0}, {kPhaseRowsReady, 0, 10}, {kPhasePageDone, 0, 0}},
                  {"page 1", "0%", "100%"}},
        PhaseCase{"OtherPhasesShowNothing",
                  0,
                  kBandGray,
                  100,
                  {{kPhaseSettingsAccepted, 0, 0},
                   {kPhaseScanStarted, 0, 0},
                   {kPhaseReadLoopEnded, 0, 0},
                   {kPhaseJobOver, 0, 0}},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Stands in for the host: it keeps what the last call passed and answers 7, a value that cannot be
// mistaken for the 0 given without a host.
struct HostRecord
{
    std::vector<int> phases;
    const ScanStruct* scan = nullptr;
    long length = 0;
    static int Callback(void* user, int phase, const ScanStruct* scan, long length)
    {
        auto* self = static_cast<HostRecord*>(user);
        self->phases.push_back(phase);
        self->scan = scan;
        self->length = length;
        return 7;
    }
};

TEST_F(Progress, ThePhaseGoesOnToTheHostsCallbackUnchanged)
{
    ScanParaStruct para{};
    para.windowHeight = 10;
    ScanStruct scan{};
    scan.para = &para;
    VarnixScannerManager facade;
    // Without a host callback the answer is 0. No window is shown in this test, so the percentage
    // goes nowhere.
    EXPECT_EQ(VarnixScannerManager::ProgressPhaseCallback(&facade, kPhasePageDone, &scan, 5), 0);
    // With a host callback: the facade's scan keeps it; ask it for a job that
    // cannot start so that only the callback is set.
    HostRecord host;
    facade.scan(&HostRecord::Callback, &host);
    // Drops phases the call above may have reported, so that the list below holds just the one
    // sent by hand.
    host.phases.clear();
    EXPECT_EQ(VarnixScannerManager::ProgressPhaseCallback(&facade, kPhaseRowsReady, &scan, 42), 7);
    EXPECT_EQ(host.phases, std::vector<int>{kPhaseRowsReady});
    EXPECT_EQ(host.scan, &scan);
    EXPECT_EQ(host.length, 42);
    // A phase without a record still reaches the host.
    EXPECT_EQ(VarnixScannerManager::ProgressPhaseCallback(&facade, kPhaseJobOver, nullptr, 0), 7);
}

} // namespace
