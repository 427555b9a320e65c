/*
 * Drives ScanL against a scripted driver and a fake clock, so no scanner and no real waiting are
 * needed. Each test queues driver answers, runs open, scan or a single call, and compares the
 * block the driver received, the phases reported or the mapped result. Recorder plays the data
 * manager: it notes the phases, advances the page counter and can refuse a page or its data. Plain
 * numbers in the tables are driver codes on the input side and library codes or phases on the
 * expected side.
 */
#include "mac_Scanner/scannermanager/scandevice.h"

#include <gtest/gtest.h>

#include <vector>

#include "mac_Scanner/scannermanager/fakelld_testutil.h"

namespace {

using fakelld::FakeLld;

// Notes what a job reports and gives the answers a test has chosen. Both answers start at 0, which
// lets the job continue.
struct Recorder
{
    std::vector<int> phases;
    std::vector<int> sides;    // band side at each page start
    std::vector<int> sources;  // scaned_source at each page start
    int answerAtPageStart = 0; // what phase 3 answers
    int answerAtData = 0;      // what phase 4 answers
    long bytes = 0;

    // Static, because ScanDevicePhaseFn is a plain function pointer; the recorder itself travels
    // in user. Side and source are taken at the page start, when the page record has just been
    // applied.
    static int Callback(void* user, int phase, ScanStruct* scan, long length)
    {
        auto* r = static_cast<Recorder*>(user);
        r->phases.push_back(phase);
        if (phase == kPhasePageStart) {
            r->sides.push_back(scan->band.side);
            r->sources.push_back(scan->para->scaned_source);
            return r->answerAtPageStart;
        }
        if (phase == kPhasePageData) {
            r->bytes += length;
            return r->answerAtData;
        }
        if (phase == kPhasePageDone)
            scan->para->page += 1; // as the page manager does
        return 0;
    }
};

// The scanner is made without a Device, so nothing can supply a missing USB location and the URL
// has to contain it.
class ScanLTest : public ::testing::Test
{
protected:
    ScanLTest()
    {
        m_deps.lld = &m_lld;
        m_deps.clock = &m_clock;
        // Reads m_free at each call, so a test can change the free space after the scanner has
        // been made.
        m_deps.freeSpace = [this] { return m_free; };
        m_scanner = std::make_unique<ScanL>(nullptr, get_deviceInfo("KS785ADN Series"), m_deps);
        vendor_get_default_scanSetting(m_scanner->info(), &m_setting);
    }
    int Open() { return m_scanner->open("usb://bad/6301/14200000/scan_safe"); }
    int Scan() { return m_scanner->scan(&m_setting, &Recorder::Callback, &m_rec); }

    // Declared before the scanner and so destroyed after it: the scanner's destructor may still
    // close its handle through this driver.
    FakeLld m_lld;
    vx::FakeClock m_clock;
    std::uint64_t m_free = ~0ull;
    ScanDeps m_deps;
    std::unique_ptr<ScanL> m_scanner;
    ScanSetting m_setting{};
    Recorder m_rec;
};

TEST_F(ScanLTest, OpenFillsTheDeviceRecordAndRetriesWhileBusy)
{
    // 5 is the driver's busy code. Three busy answers and a success make four calls with three
    // sleeps of one second, hence 3000 ms.
    m_lld.openResults = {5, 5, 5, 0};
    const std::uint64_t start = m_clock.NowMs();
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(m_lld.openCalls, 4);
    EXPECT_EQ(m_clock.NowMs() - start, 3000u);
    EXPECT_STREQ(m_lld.lastDevice.modelName, "KS785ADN Series");
    EXPECT_STREQ(m_lld.lastDevice.address, "usb=337641472"); // 0x14200000
    EXPECT_EQ(m_lld.lastDevice.vendorId, 0xbad);
    EXPECT_EQ(m_lld.lastDevice.productId, 0x6301);
    EXPECT_EQ(m_lld.lastDevice.connType, LLD_CONN_USB);
    EXPECT_EQ(m_lld.lastDevice.platformType, 11);
    EXPECT_TRUE(m_scanner->isOpen());
    EXPECT_EQ(m_scanner->close(), 0);
    EXPECT_FALSE(m_scanner->isOpen());

    // Busy for good: 20 calls, 20 seconds, then 507.
    m_lld.openCalls = 0;
    // More busy answers than attempts, so it is the attempt limit that ends the loop and not the
    // script.
    m_lld.openResults = std::deque<int>(25, 5);
    const std::uint64_t again = m_clock.NowMs();
    EXPECT_EQ(Open(), kScanBusy);
    EXPECT_EQ(m_lld.openCalls, 20);
    EXPECT_EQ(m_clock.NowMs() - again, 20000u);

    EXPECT_EQ(m_scanner->open("net://10.0.0.5"), 0);
    EXPECT_STREQ(m_lld.lastDevice.address, "10.0.0.5");
    EXPECT_EQ(m_lld.lastDevice.connType, LLD_CONN_NET);
    EXPECT_EQ(m_scanner->open("ipp://x"), -1);
    // An error other than busy is not tried again; it is mapped and returned at once.
    m_lld.openResults = {1};
    EXPECT_EQ(m_scanner->open("net://10.0.0.5"), kScanUnreachable);
}

// One change to the default settings and the block fields expected from it. The positions and
// sizes are in pixels after rounding to multiples of 4.
struct BlockCase
{
    const char* name;
    void (*edit)(ScanSetting&);
    int scanSrc, colorMode, paper, startX, startY, width, height, mixed;
};

TEST_F(ScanLTest, ParameterBlockTable)
{
    const BlockCase cases[] = {
        // A4 colour at 300 dpi: 827 x 1169 hundredths -> 2484 x 3508 pixels (multiples of 4).
        {"default", [](ScanSetting&) {}, 0, 4, 18, 0, 0, 2484, 3508, 0},
        {"gray 200", [](ScanSetting& s) { s.ColorType = 1, s.Resolution = 200; }, 0, 2, 18, 0, 0,
         1656, 2340, 0},
        {"bw", [](ScanSetting& s) { s.ColorType = 0; }, 0, 2, 18, 0, 0, 2484, 3508, 0},
        {"auto colour", [](ScanSetting& s) { s.ColorType = 3; }, 0, 8, 18, 0, 0, 2484, 3508, 0},
        {"source 7 -> 4", [](ScanSetting& s) { s.Source = 7; }, 4, 4, 18, 0, 0, 2484, 3508, 0},
        {"custom at origin",
         [](ScanSetting& s) {
             // The rectangle lists top, left, bottom, right, so this window is 1169 wide and 827
             // high and matches the landscape row with code 25.
             s.paperSize = 26, s.window = {0, 0, 827, 1169};
         },
         0, 4, 25, 0, 0, 3508, 2484, 0},
        {"custom off origin",
         [](ScanSetting& s) {
             // Left 10 is 30 pixels at 300 dpi and rounds to 32, which leaves 3508 - 32 = 3476 for
             // the width. Being off the origin, the window gets paper code 0.
             s.paperSize = 26, s.window = {0, 10, 827, 1169};
         },
         0, 4, 0, 32, 0, 3476, 2484, 0},
        {"feeder auto size", [](ScanSetting& s) { s.paperSize = 24, s.Source = 1; }, 1, 4, 4, 0, 0,
         2484, 3508, 1},
        {"negative left", [](ScanSetting& s) { s.window.left = -1; }, 0, 4, 18, 0, 0, 2484, 3508,
         1},
        // 5 hundredths wide becomes 10 before the pixel window: 300..332 pixels.
        {"too narrow",
         [](ScanSetting& s) {
             s.window = {100, 100, 400, 105};
         },
         0, 4, 18, 300, 300, 32, 900, 0},
        // Past the A3 flatbed's 1169 x 1700: moved back, keeping its size.
        {"moved into the bed",
         [](ScanSetting& s) {
             // The bottom of 2000 is cut to 1700 and the top follows to 700, or 2100 pixels, which
             // keeps the height at 3000. The left edge moves from 1000 to 869, which is 2607
             // pixels and rounds to 2608.
             s.window = {1000, 1000, 2000, 1300};
         },
         0, 4, 18, 2608, 2100, 900, 3000, 0},
        {"legal", [](ScanSetting& s) { s.paperSize = 10; }, 0, 4, 7, 0, 0, 2484, 3508, 0},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from fresh defaults, and its own edit comes last so that it can
        // override the values set here.
        ScanSetting s;
        vendor_get_default_scanSetting(m_scanner->info(), &s);
        s.sideToSideScan = 1;
        s.removeBackground = 1;
        s.leftPixelToFill = 10;
        s.topPixelToFill = 20;
        s.rightPixelToFill = 30;
        s.bottomPixelToFill = 40;
        c.edit(s);
        ASSERT_EQ(m_scanner->setScanJobSettings(&s), 0);
        // The block as the fake driver got it, so the checks cover what was really handed over and
        // not just the scanner's own copy.
        const tagScanParameter& b = m_lld.received;
        EXPECT_EQ(b.scanSrc, c.scanSrc);
        EXPECT_EQ(b.colorMode, c.colorMode);
        EXPECT_EQ(b.PaperSize, unsigned(c.paper));
        EXPECT_EQ(b.startX, unsigned(c.startX));
        EXPECT_EQ(b.startY, unsigned(c.startY));
        EXPECT_EQ(b.Width, unsigned(c.width));
        EXPECT_EQ(b.Height, unsigned(c.height));
        EXPECT_EQ(b.MixedSize, c.mixed);
        EXPECT_EQ(b.resX, s.Resolution);
        EXPECT_EQ(b.resY, s.Resolution);
        EXPECT_EQ(b.Gamma, 10);
        // Not set by the test: the value comes from the model's default settings.
        EXPECT_EQ(b.ColorCorrection, 2);
        EXPECT_EQ(b.EdgeEraseLeft, 100);
        EXPECT_EQ(b.EdgeEraseTop, 200);
        EXPECT_EQ(b.EdgeEraseRight, 300);
        EXPECT_EQ(b.EdgeEraseBottom, 400);
        EXPECT_EQ(b.SideBySide, 1);
        EXPECT_EQ(b.RemoveBackGround, 1);
        // With denoise off, the threshold must stay 0; the second part of this test covers the
        // case where it is on.
        EXPECT_EQ(b.Denoise, 0);
        EXPECT_EQ(b.Threshold, 0);
        EXPECT_EQ(m_scanner->para().fillwhite, 0);
        EXPECT_EQ(m_scanner->para().area, 0);
    }

    // The switches that the table leaves off. Crop and deskew must reach the driver and yet be off
    // in para(), which shows that they are cleared after being copied.
    ScanSetting s;
    vendor_get_default_scanSetting(m_scanner->info(), &s);
    s.denoise = 1;
    s.autoCrop = 1;
    s.autoDeskew = 1;
    s.ColorType = 0;
    m_scanner->setScanJobSettings(&s);
    EXPECT_EQ(m_lld.received.Denoise, 1);
    EXPECT_EQ(m_lld.received.Threshold, 128);
    EXPECT_EQ(m_lld.received.NoiseSize, 150);
    EXPECT_EQ(m_lld.received.AutoSize, 1);
    EXPECT_EQ(m_lld.received.AutoDeskew, 1);
    EXPECT_EQ(m_scanner->para().setting.autoCrop, 0); // the device crops, the library does not
    EXPECT_EQ(m_scanner->para().setting.autoDeskew, 0);
    EXPECT_EQ(m_scanner->para().setting.gamma, 10); // black-and-white gamma of the project
}

TEST_F(ScanLTest, SettingsCheckRefusesAJobWithoutRoomForThreePages)
{
    ScanParaStruct para{};
    ScanSetting s = m_setting; // 300 dpi colour A4
    // The setting passed below is para's own, the case in which the check corrects it in place
    // without a copy.
    para.setting = s;
    m_free = 0;
    EXPECT_EQ(m_scanner->parseScanSettings(&para.setting, &para, m_scanner->info()),
              kScanNoDiskSpace);
    // 1200 dpi colour A3: three pages (2.58 GB) are past 31 bits; the test is done in 64.
    s.Resolution = 1200;
    s.window = {0, 0, 1700, 1169};
    para.setting = s;
    // The check needs three times 14048 x 3 x 20416 bytes, which is 2,581,235,712, so 2.5 billion
    // is just too little.
    m_free = 2'500'000'000ull;
    EXPECT_EQ(m_scanner->parseScanSettings(&para.setting, &para, m_scanner->info()),
              kScanNoDiskSpace);
    // The length left in para is that of the window in steps of 4 pixels, 858,513,600 bytes, and
    // not the larger size in steps of 32 that the space check used. It is filled in although the
    // check refused the job.
    EXPECT_EQ(para.scanLength, 14028LL * 3 * 20400);
    m_free = ~0ull;
    EXPECT_EQ(m_scanner->parseScanSettings(&para.setting, &para, m_scanner->info()), 0);
    EXPECT_EQ(m_scanner->parseScanSettings(nullptr, &para, m_scanner->info()), -1);
}

TEST_F(ScanLTest, PhaseSequencesForScriptedDriverResults)
{
    // Ten rows of 100 bytes, matching the page size given to the fake pages below.
    const std::vector<unsigned char> rows(100 * 10, 0x42);
    // The setup may change the driver's script, the recorder's answers, the scanner or the
    // settings before the job runs.
    struct Case
    {
        const char* name;
        std::function<void(FakeLld&, Recorder&, ScanL&, ScanSetting&)> setup;
        std::vector<int> phases;
        int result;
    };
    // The phases read as 1 settings accepted, 2 scan started, 3 page start, 4 data, 5 page done, 6
    // read loop ended, 7 job good, 9 job over, 10 cancelled, 11 and 12 for turning the stack. A
    // job that got past its start ends with 6 and 9; 7 stands between them only on success.
    const std::vector<Case> cases = {
        {"one page",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) {
             // The page's data comes in two parts, which shows as two phases 4 under one page
             // start.
             fakelld::AddPage(&l.script, rows, 8, 100, 10, 2, true);
         },
         {1, 2, 3, 4, 4, 5, 6, 7, 9},
         0},
        {"not ready and manual duplex",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) {
             // The not-ready answer leaves no phase behind, as the loop simply reads again.
             l.script.push_back(fakelld::Code(255));
             fakelld::AddPage(&l.script, rows, 8, 100, 10, 1, false);
             // The two codes arrive between pages and show up as phases 11 and 12, before the next
             // page start.
             l.script.push_back(fakelld::Code(25));
             l.script.push_back(fakelld::Code(26));
             fakelld::AddPage(&l.script, rows, 8, 100, 10, 1, true);
         },
         {1, 2, 3, 4, 5, 11, 12, 3, 4, 5, 6, 7, 9},
         0},
        {"cancel accepted",
         [&](FakeLld&, Recorder&, ScanL& s, ScanSetting&) { s.cancel(true); },
         {1, 2, 10, 6, 9},
         kScanCancelled},
        {"cancelled at the device",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) {
             // The first page is complete, so it keeps its phase 5; the device's own cancel then
             // ends the job with the same result as a cancel from the host.
             fakelld::AddPage(&l.script, rows, 8, 100, 10, 1, false);
             l.script.push_back(fakelld::Code(15));
         },
         {1, 2, 3, 4, 5, 10, 6, 9},
         kScanCancelled},
        {"page refused at its start",
         [&](FakeLld& l, Recorder& r, ScanL&, ScanSetting&) {
             // A refusal at the page start must stop the job before any data is reported, so
             // neither 4 nor 5 follows and the recorder's answer is the result.
             fakelld::AddPage(&l.script, rows, 8, 100, 10, 1, true);
             r.answerAtPageStart = kScanNoDiskSpace;
         },
         {1, 2, 3, 6, 9},
         kScanNoDiskSpace},
        {"data refused",
         [&](FakeLld& l, Recorder& r, ScanL&, ScanSetting&) {
             // Two parts are queued but the first is refused, so phase 4 appears once and the page
             // is not reported as done.
             fakelld::AddPage(&l.script, rows, 8, 100, 10, 2, true);
             r.answerAtData = -1;
         },
         {1, 2, 3, 4, 6, 9},
         -1},
        {"page record of the wrong size",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) {
             // A valid record cut or stretched to 100 bytes fails the exact size test, so no page
             // start is reported.
             fakelld::Step s = fakelld::PageRecord(8, 100, 10);
             s.bytes.resize(100);
             l.script.push_back(s);
         },
         {1, 2, 6, 9},
         -1},
        {"zero bytes per line",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) {
             // The data step behind the bad record must stay unread: a row size of zero ends the
             // job first.
             l.script.push_back(fakelld::PageRecord(8, 100, 10, false, 0, 0));
             l.script.push_back(fakelld::Data(rows, true, true));
         },
         {1, 2, 6, 9},
         -1},
        {"driver error passes through",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) { l.script.push_back(fakelld::Code(4)); },
         {1, 2, 6, 9},
         4},
        {"paper jam mapped",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) { l.script.push_back(fakelld::Code(7)); },
         {1, 2, 6, 9},
         kScanAdfJam},
        {"empty feeder before any phase",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting& s) {
             // The feeder is asked before the settings are sent, so the expected phase list is
             // empty here and in the next two cases.
             s.Source = 1;
             l.adfStatus = 1;
         },
         {},
         kScanAdfEmpty},
        {"feeder cover open",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting& s) {
             s.Source = 2;
             l.adfStatus = 3;
         },
         {},
         kScanCoverOpen},
        {"feeder status fails",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting& s) {
             s.Source = 1;
             l.adfResult = 1;
         },
         {},
         kScanUnreachable},
        {"parameters refused",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) { l.setResult = 4; },
         {},
         4},
        {"start refused",
         [&](FakeLld& l, Recorder&, ScanL&, ScanSetting&) { l.startResult = 5; },
         {1},
         kScanBusy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A driver, recorder and scanner of its own for each case, so script steps left unread by
        // a failed job cannot reach the next one.
        FakeLld lld;
        Recorder rec;
        ScanDeps deps = m_deps;
        deps.lld = &lld;
        ScanL scanner(nullptr, get_deviceInfo("KS785ADN Series"), deps);
        ASSERT_EQ(scanner.open("net://10.0.0.5:9200"), 0);
        ScanSetting s = m_setting;
        c.setup(lld, rec, scanner, s);
        EXPECT_EQ(scanner.scan(&s, &Recorder::Callback, &rec), c.result);
        EXPECT_EQ(rec.phases, c.phases);
    }
}

TEST_F(ScanLTest, FlatbedAndAutomaticJobsNeverAskTheFeeder)
{
    ASSERT_EQ(Open(), 0);
    m_lld.adfResult = 9; // would fail the job if asked
    // 0 is the flatbed and 4 the automatic source; both jobs run on the same open scanner.
    for (int source : {0, 4}) {
        m_setting.Source = source;
        fakelld::AddPage(&m_lld.script, std::vector<unsigned char>(300, 1), 8, 100, 3, 1, true);
        EXPECT_EQ(Scan(), 0) << source;
    }
}

TEST_F(ScanLTest, SidesAndSourcesOfThePages)
{
    ASSERT_EQ(Open(), 0);
    m_lld.adfStatus = 0;
    // Duplex feeder: the side comes from the page counter, which Recorder advances at each page
    // end, so six pages alternate between 0 and 1.
    m_setting.Source = 2;
    const std::vector<unsigned char> page(100, 7);
    for (int i = 0; i < 6; ++i)
        fakelld::AddPage(&m_lld.script, page, 8, 100, 1, 1, i == 5);
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(m_rec.sides, (std::vector<int>{0, 1, 0, 1, 0, 1}));

    // Automatic source: the page record says feeder (2) or flatbed (1).
    m_rec = Recorder{};
    m_setting.Source = 4;
    // The last argument is the record's source mark. The 2 here must be reported as source 1, the
    // feeder, and the 1 of the second page as source 0, the flatbed.
    m_lld.script.push_back(fakelld::PageRecord(8, 100, 1, false, 2));
    m_lld.script.push_back(fakelld::Data(page, true));
    m_lld.script.push_back(fakelld::PageRecord(8, 100, 1, false, 1));
    m_lld.script.push_back(fakelld::Data(page, true, true));
    ASSERT_EQ(Scan(), 0);
    EXPECT_EQ(m_rec.sources, (std::vector<int>{1, 0}));
}

TEST_F(ScanLTest, FeederStatusMap)
{
    ASSERT_EQ(Open(), 0);
    // Each row holds the driver's result, the feeder byte, the expected return value and the
    // expected status. Byte 9 is unknown and counts as empty; the last row is a driver failure,
    // after which status must still hold its -5.
    const struct
    {
        int rc;
        unsigned char byte;
        int result, status;
    } cases[] = {{0, 0, 0, 517},   {0, 1, 0, 505}, {0, 2, 506, 506},
                 {0, 3, 504, 504}, {0, 9, 0, 505}, {2, 0, 509, -5}};
    for (const auto& c : cases) {
        m_lld.adfResult = c.rc;
        m_lld.adfStatus = c.byte;
        int status = -5;
        EXPECT_EQ(m_scanner->getADFPaperStatus(status), c.result) << int(c.byte);
        EXPECT_EQ(status, c.status) << int(c.byte);
    }
}

TEST_F(ScanLTest, PanelRecordBecomesTheEvent)
{
    ASSERT_EQ(Open(), 0);
    m_lld.panel.push_back({1, 'V', 3, 0, 4, 2, 200, 1});
    // Differs from the first record in its tag, which alone makes the read return -1.
    m_lld.panel.push_back({1, 'X', 3, 0, 4, 2, 0, 1});
    ScanInterruptStruct e{};
    ASSERT_EQ(m_scanner->readInterruptData(&e), 0);
    EXPECT_EQ(e.resolution, 3);
    EXPECT_EQ(e.colorType, 0);
    EXPECT_EQ(e.paperType, 4);
    EXPECT_EQ(e.fileType, 2);
    EXPECT_EQ(e.source, 200); // widened without sign
    EXPECT_EQ(e.isMergeScan, 1);
    EXPECT_EQ(m_scanner->readInterruptData(&e), -1);
    // With both records used up, the fake's error must come through unchanged, as panel reads do
    // not map driver codes.
    EXPECT_EQ(m_scanner->readInterruptData(&e), lld::ERROR_DeviceIO);
}

TEST(CreateScannerTest, OnlyModelsWithARecord)
{
    // The model is found in spite of the lower case, and the name checked below is the table's
    // spelling. The unique_ptr takes over the scanner that createScanner returns.
    std::unique_ptr<ScanDevice> s(createScanner(nullptr, "ks785adn series"));
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->info()->name, "KS785ADN Series");
    EXPECT_EQ(createScanner(nullptr, "unknown device"), nullptr);
    EXPECT_EQ(createScanner(nullptr, nullptr), nullptr);
}

} // namespace
