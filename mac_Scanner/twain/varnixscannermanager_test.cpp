// The facade over the real scanner manager, low-level driver and A3 engine,
// against the simulated scanner on the simulated USB bus and over TCP: the
// device lookups with their URIs and identities, settings checks, whole
// scans with the progress window, the messages and the cancel.
#include "mac_Scanner/twain/varnixscannermanager.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/facadesim_testutil.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/twaintest_util.h"
#include "mac_Scanner/twain/warning.h"

namespace {

using Calls = std::vector<std::string>;
using twaintest::kModel;
using twaintest::kModelPid;
using twaintest::RecordingPresenter;
using twaintest::RecordingWindow;
using twaintest::Warning;

// Every text of the messages as "<key>!", so a test sees which key was shown.
std::shared_ptr<vx::twain::StringTable> KeyTexts()
{
    // Several indexes and codes share a key (POWER_OFF is index 6, 17 and 19, and codes 508 and
    // 509); a repeated write stores the same text again, so the order of the loops does not
    // matter.
    auto table = std::make_shared<vx::twain::StringTable>();
    for (int i = 0; i <= 22; ++i) {
        if (const char* key = MessageKey(i))
            (*table)[key] = std::string(key) + "!";
    }
    // Codes 515 to 518 are left out because they share ERROR_INTERNAL, which index 1 has already
    // put in the table.
    for (int code :
         {501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 513, 514, 519, 520}) {
        if (const char* key = ScanResultKey(code, false))
            (*table)[key] = std::string(key) + "!";
    }
    (*table)["MESSAGE_TITLE"] = "Title!";
    return table;
}

// ---- the tables ----

TEST(FacadeStrings, UriAndIdentityOfEachKindOfDevice)
{
    Struct_Device usb{};
    usb.type = kDeviceTypeUsb;
    usb.info = get_deviceInfo(kModel);
    // Hexadecimal numbers are written without leading zeros, so 0x0bad must come out as "bad" in
    // the URI.
    usb.usb.vid = 0x0bad;
    usb.usb.pid = kModelPid;
    usb.usb.locationID = 0x14200000;
    EXPECT_EQ(FacadeDeviceUri(false, usb, "", 0x14200000), "usb://bad/6301/14200000/scan");
    EXPECT_EQ(FacadeIdentity(false, usb, 0x14200000), "LID:14200000;MDL:KS785ADN Series");

    Struct_Device net{};
    net.type = kDeviceTypeNet;
    net.info = get_deviceInfo("KS875ADN Series");
    EXPECT_EQ(FacadeDeviceUri(true, net, "192.168.1.20", 0), "net://192.168.1.20:9200");
    EXPECT_EQ(FacadeDeviceUri(true, net, "fe80::1%en0", 0), "net://fe80::1%en0:9200");
    EXPECT_EQ(FacadeIdentity(true, net, 0), "MDL:KS875ADN Series");
    // The device record decides the model, not the connection kind.
    EXPECT_EQ(FacadeIdentity(true, usb, 0), "MDL:KS785ADN Series");
    // A device without a record must still give a usable identity string instead of reading
    // through the null pointer.
    net.info = nullptr;
    EXPECT_EQ(FacadeIdentity(true, net, 0), "MDL:unknown device");
}

TEST(FacadeMessages, TheMessageTable)
{
    // The position in the array is the index under test. The 24 entries run from 0 to 23, one past
    // the last valid index, and the null entries are 0, 7 and 23.
    const char* const want[] = {
        nullptr,           "ERROR_INTERNAL",    "WARMING_UP",   "MFP_IN_USE",
        "MFP_IN_USE",      "OPEN_DEVICE_FAIL",  "POWER_OFF",    nullptr,
        "PAPER_JAM",       "PAPER_EMPTY",       "NET_INTRP",    "USB_INTRP",
        "TIMEOUT",         "ACCESS_ERROR",      "DRIVER_ERROR", "BUTTON_SCAN",
        "OUT_OF_MEMERY",   "POWER_OFF",         "ADF_COVER_UP", "POWER_OFF",
        "IMAGE_TOO_LARGE", "ADF_NOT_CONNECTED", "NETWORK_OFF",  nullptr};
    for (int i = 0; i < int(std::size(want)); ++i) {
        if (want[i])
            EXPECT_STREQ(MessageKey(i), want[i]) << i;
        else
            EXPECT_EQ(MessageKey(i), nullptr) << i;
    }
    EXPECT_EQ(MessageKey(-1), nullptr);
    EXPECT_EQ(MessageKey(99), nullptr);
}

TEST(FacadeMessages, TheResultTable)
{
    // The last two rows, -1 and 2001, lie outside the 501 to 520 range and check that an unlisted
    // result still gets the internal error message.
    const std::pair<int, const char*> want[] = {
        {501, "Panelscan Canceled"},   {502, "ERROR_INTERNAL"}, {503, "TIMEOUT"},
        {504, "ADF_COVER_UP"},         {505, "PAPER_EMPTY"},    {506, "PAPER_JAM"},
        {507, "MFP_IN_USE"},           {508, "POWER_OFF"},      {509, "POWER_OFF"},
        {510, "unsupport paper size"}, {511, "FB cover open"},  {512, "Unsupport ADF"},
        {513, "Scanner Not Ready"},    {514, "OUT_OF_MEMERY"},  {515, "ERROR_INTERNAL"},
        {516, "ERROR_INTERNAL"},       {517, "ERROR_INTERNAL"}, {518, "ERROR_INTERNAL"},
        {519, "SCAN BE DISABLE"},      {520, "MISS PICK"},      {-1, "ERROR_INTERNAL"},
        {2001, "ERROR_INTERNAL"}};
    for (const auto& [code, key] : want)
        EXPECT_STREQ(ScanResultKey(code, false), key) << code;
    EXPECT_EQ(ScanResultKey(0, false), nullptr);
    EXPECT_EQ(ScanResultKey(501, true), nullptr); // the user's own cancel says nothing
    EXPECT_STREQ(ScanResultKey(502, true), "ERROR_INTERNAL");
}

// ---- the facade with its devices ----

class Facade : public twaintest::PrivateRoot
{
protected:
    void SetUp() override
    {
        PrivateRoot::SetUp();
        ::setenv("TMPDIR", m_root.c_str(), 1);
        m_sim = std::make_unique<twaintest::FacadeSim>();
        m_presenter = std::make_shared<RecordingPresenter>();
        SetWarningPresenter(m_presenter);
        // Each window made during a test is kept in m_windows, so its calls can be read after the
        // scan has closed it. The handler is copied when the window is made, so a test must set
        // m_onProgress before it calls scan.
        SetScanProgressWindowFactory([this] {
            m_windows.push_back(std::make_shared<RecordingWindow>());
            if (m_onProgress)
                m_windows.back()->onProgress = m_onProgress;
            return m_windows.back();
        });
        g_bIndicator.store(true);
        SetMainIdentifier("");
        SetLocale(KeyTexts(), "");
        SetDataSourceBundle(std::make_shared<vx::twain::Bundle>(
            *vx::twain::Bundle::Open(MakeBundle("Facade", {}))));
        // Built after the simulator, because Deps asks m_sim for everything the facade stands on.
        m_facade = std::make_unique<VarnixScannerManager>(Deps());
    }
    void TearDown() override
    {
        // The facade goes first: it was built on the simulator's deps, and its destructor still
        // has page files to delete. Resetting m_sim earlier would leave it running on objects that
        // are gone.
        m_facade.reset();
        m_sim.reset();
        SetWarningPresenter(nullptr);
        SetScanProgressWindowFactory({});
        SetLocale(nullptr, "");
        SetDataSourceBundle(nullptr);
        SetMainIdentifier("");
        // The port choice outlives the facade, so an address set by one test would otherwise lead
        // findChosenScanner in a later test to a scanner that has stopped.
        SetPortChoice(kPortUsb, "", "");
        ::unsetenv("TMPDIR");
        PrivateRoot::TearDown();
    }

    FacadeDeps Deps(StreamMaker makeStream = {})
    {
        return m_sim->Deps(m_root, std::move(makeStream));
    }
    std::uint32_t PlugUsbScanner(scansim::Config config = {})
    {
        return m_sim->PlugUsbScanner(std::move(config));
    }
    void StartNetworkScanner(scansim::Config config = {})
    {
        m_sim->StartNetworkScanner(*m_facade, m_root, std::move(config));
    }

    // A small job of the device's defaults: gray, 300 dpi, a custom window
    // (flatbed 0.8 x 0.5 inch; feeder 4.2 x 5.9 inch), no margins to whiten.
    void FillSettings(int source)
    {
        // Needs a chosen device, since the defaults come from its record. The reset zeroes the
        // whole settings area, so nothing set for an earlier job survives, including what
        // setScanSettings completed.
        ScanParaStruct* para = m_facade->resetAndGetScanSettings();
        ScanSetting& s = para->setting;
        vendor_get_default_scanSetting(m_facade->currentDeviceInfo(), &s);
        s.ColorType = kColorGray;
        s.Source = source;
        s.Resolution = 300;
        s.paperSize = 26;
        // The window is in hundredths of an inch, with the height third and the width fourth: {0,
        // 0, 50, 80} at 300 dpi asks for 80 * 300 / 100 = 240 pixels by 50 * 300 / 100 = 150 rows.
        s.window = source == kSourceFlatbed ? ST_RECT{0, 0, 50, 80} : ST_RECT{0, 0, 590, 420};
        s.topPixelToFill = s.leftPixelToFill = s.bottomPixelToFill = s.rightPixelToFill = 0;
    }

    // The progress of one page: its page number, then rising percentages
    // from 0 to 100.
    static void ExpectPageProgress(const Calls& calls, int page)
    {
        // A failed ASSERT returns from this helper only; the calling test carries on. Both checks
        // come before start + 1 is dereferenced, as the page entry could be missing or be the last
        // call.
        const auto start = std::find(calls.begin(), calls.end(), "page " + std::to_string(page));
        ASSERT_NE(start, calls.end()) << "page " << page;
        ASSERT_NE(start + 1, calls.end());
        EXPECT_EQ(*(start + 1), "0%");
        int last = 0;
        // The run of percentages ends at the first call without a closing percent sign, such as
        // the next page's entry or "close", so each page is judged alone. Equal neighbours are
        // accepted; only a step backwards fails.
        for (auto it = start + 1; it != calls.end() && it->back() == '%'; ++it) {
            const int p = std::stoi(*it);
            EXPECT_GE(p, last) << *it;
            EXPECT_LE(p, 100);
            last = p;
        }
        EXPECT_EQ(last, 100);
    }

    std::unique_ptr<twaintest::FacadeSim> m_sim;
    std::shared_ptr<RecordingPresenter> m_presenter;
    std::vector<std::shared_ptr<RecordingWindow>> m_windows;
    // Empty unless a test needs to act during the scan; the factory then leaves the window's own
    // handler alone.
    std::function<void(RecordingWindow&, int)> m_onProgress;
    std::unique_ptr<VarnixScannerManager> m_facade;
};

TEST_F(Facade, AUsbScanFromLookupToPageFiles)
{
    const std::uint32_t location = PlugUsbScanner();
    char loc[16];
    std::snprintf(loc, sizeof loc, "%x", location);
    // As the scan start does: find, check the settings, release; then the
    // scan thread finds the device again and scans.
    ASSERT_EQ(m_facade->findScannerEx(false, "", 0, kMessagePowerOff), 0);
    // Location 0 was asked for, meaning the first device found, yet the URI and the identity must
    // carry the location of the device that was actually found.
    EXPECT_EQ(m_facade->lastUri(), std::string("usb://bad/6301/") + loc + "/scan");
    EXPECT_EQ(m_facade->lastIdentity(), std::string("LID:") + loc + ";MDL:KS785ADN Series");
    EXPECT_EQ(m_facade->currentDevice().usb.locationID, location);
    FillSettings(kSourceFlatbed);
    ASSERT_EQ(m_facade->setScanSettings(), 0);
    EXPECT_EQ(m_facade->scanPara.windowWidth, 240); // completed by the check
    m_facade->releaseScannerEx();
    ASSERT_EQ(m_facade->findScannerEx(false, "", 0, kMessagePowerOff), 0);
    // The settings are not filled again: the area has to survive releaseScannerEx and the second
    // findScannerEx, because the check and the scan happen on either side of them.
    ASSERT_EQ(m_facade->scan(nullptr, nullptr), 0);
    m_facade->releaseScannerEx();

    ASSERT_EQ(m_facade->scanedImages.images.size(), 1u);
    const ScanedImageStruct page = m_facade->scanedImages.images[0];
    EXPECT_EQ(page.width, 240);
    // The window asks for 150 rows; the page comes back with 152, the next multiple of 8.
    EXPECT_EQ(page.height, 152);
    EXPECT_EQ(page.depth, 1);
    EXPECT_EQ(::access(page.filename, R_OK), 0);
    EXPECT_TRUE(m_presenter->shown.empty());
    ASSERT_EQ(m_windows.size(), 1u);
    const Calls& calls = m_windows[0]->calls;
    EXPECT_EQ(calls.front(), "show 1");
    EXPECT_EQ(calls.back(), "close");
    ExpectPageProgress(calls, 1);

    // The next scan starts from an empty page list.
    ASSERT_EQ(m_facade->findScannerEx(false, "", 0, kMessagePowerOff), 0);
    FillSettings(kSourceFlatbed);
    // This job goes to scan without a setScanSettings call first, so scan must also accept
    // settings that were not checked beforehand.
    ASSERT_EQ(m_facade->scan(nullptr, nullptr), 0);
    EXPECT_EQ(m_facade->scanedImages.images.size(), 1u);
    // The facade's end deletes the page files of its last job.
    const std::string last = m_facade->scanedImages.images[0].filename;
    // Checked before the facade is destroyed, so that the missing file below can only be the
    // destructor's work. The name was copied because the page list goes away with the facade.
    EXPECT_EQ(::access(last.c_str(), F_OK), 0);
    m_facade.reset();
    EXPECT_NE(::access(last.c_str(), F_OK), 0);
}

TEST_F(Facade, ANetworkFeederScanThroughTheModelFoundByDnsSd)
{
    scansim::Config config;
    config.feederSheets = 2;
    StartNetworkScanner(config);
    const std::string address = m_sim->m_server->Address();
    // Only the address is given here, so the model has to come from the service the simulated
    // network announces.
    ASSERT_EQ(m_facade->updateDevice(true, address.c_str(), 0, kMessageNetworkOff), 0);
    EXPECT_STREQ(m_facade->currentDeviceInfo()->name, kModel);
    EXPECT_STREQ(m_facade->currentDevice().ip, address.c_str());
    // The port window's choice leads the scan paths to it.
    SetPortChoice(kPortTyped, "scanner.local", address);
    // The URI must hold the address that answered, not the typed host name, and the identity must
    // keep the model that updateDevice found.
    ASSERT_EQ(m_facade->findChosenScanner(kMessagePowerOff), 0);
    EXPECT_EQ(m_facade->lastUri(), "net://" + address + ":9200");
    EXPECT_EQ(m_facade->lastIdentity(), "MDL:KS785ADN Series");
    FillSettings(kSourceFeeder);
    ASSERT_EQ(m_facade->setScanSettings(), 0);
    ASSERT_EQ(m_facade->scan(nullptr, nullptr), 0)
        << (m_presenter->shown.empty() ? "" : m_presenter->shown[0].message);
    m_facade->releaseScannerEx();
    EXPECT_EQ(m_facade->scanedImages.images.size(), 2u);
    // One window serves the whole job, so the progress of both pages is looked for in the same
    // list of calls.
    ASSERT_EQ(m_windows.size(), 1u);
    ExpectPageProgress(m_windows[0]->calls, 1);
    ExpectPageProgress(m_windows[0]->calls, 2);
}

TEST_F(Facade, AnEmptyFeederEndsWithItsMessage)
{
    scansim::Config config;
    config.feederSheets = 0;
    StartNetworkScanner(config);
    // The model is handed over, so no discovery is needed. It must be set before findScannerEx,
    // which takes no model and builds the identity from the chosen device's record.
    ASSERT_EQ(m_facade->updateNetDevice(m_sim->m_server->Address().c_str(), kModel), 0);
    ASSERT_EQ(
        m_facade->findScannerEx(true, m_sim->m_server->Address().c_str(), 0, kMessagePowerOff), 0);
    FillSettings(kSourceFeeder);
    // Opening the device succeeded; the empty feeder only shows once the job runs. The message
    // therefore belongs to the scan result, not to the index given to findScannerEx.
    EXPECT_EQ(m_facade->scan(nullptr, nullptr), kScanAdfEmpty);
    ASSERT_EQ(m_presenter->shown.size(), 1u);
    EXPECT_EQ(m_presenter->shown[0].type, 1);
    EXPECT_EQ(m_presenter->shown[0].title, "Title!");
    EXPECT_EQ(m_presenter->shown[0].message, "PAPER_EMPTY!");
    EXPECT_TRUE(m_facade->scanedImages.images.empty());
}

TEST_F(Facade, ACancelFromTheProgressWindowEndsTheJobQuietly)
{
    scansim::Config config;
    config.feederSheets = 3;
    // The delay slows the transfer, so that the cancel arrives while sheets are still being read.
    config.packetDelayMs = 5;
    StartNetworkScanner(config);
    VarnixScannerManager* facade = m_facade.get();
    m_onProgress = [facade](RecordingWindow& window, int percent) {
        // The opening 0% is let pass so that the job is under way, and exchange lets only the
        // first later report cancel, however many follow.
        if (percent > 0 && !window.canceled.exchange(true))
            facade->cancelScan(true); // the window's Cancel button
    };
    ASSERT_EQ(m_facade->updateNetDevice(m_sim->m_server->Address().c_str(), kModel), 0);
    ASSERT_EQ(
        m_facade->findScannerEx(true, m_sim->m_server->Address().c_str(), 0, kMessagePowerOff), 0);
    FillSettings(kSourceFeeder);
    EXPECT_EQ(m_facade->scan(nullptr, nullptr), kScanCancelled);
    EXPECT_TRUE(m_presenter->shown.empty());
    // How many pages were finished before the cancel took hold depends on timing, so only the full
    // count of three is ruled out.
    EXPECT_LT(m_facade->scanedImages.images.size(), 3u);
}

TEST_F(Facade, NoDeviceShowsTheCallersMessage)
{
    EXPECT_EQ(m_facade->findScannerEx(false, "", 0, kMessagePowerOff), -1);
    // The URI is recorded even when the open fails; with no device found, its vid, pid and
    // location are all 0.
    EXPECT_EQ(m_facade->lastUri(), "usb://0/0/0/scan");
    ASSERT_EQ(m_presenter->shown.size(), 1u);
    EXPECT_EQ(m_presenter->shown[0].message, "POWER_OFF!");
    // Index 0 fails silently, so the count of 2 below is made up of the first findScannerEx and
    // updateDevice.
    EXPECT_EQ(m_facade->findScannerEx(false, "", 0, kMessageNone), -1);
    EXPECT_EQ(m_facade->updateDevice(false, "", 0, kMessagePowerOff), -1);
    EXPECT_EQ(m_presenter->shown.size(), 2u);

    // A network device is only reached when the job starts: nothing
    // listening there ends the scan with the scanner's message.
    m_facade->setDeps(Deps([](const tagDevice&) {
        return static_cast<ITStream*>(new a3enginetest::TestStream("1", 2000));
    }));
    // setDeps has forgotten the chosen device, so it must be set again after that call and not
    // before.
    ASSERT_EQ(m_facade->updateNetDevice("127.0.0.1", kModel), 0);
    ASSERT_EQ(m_facade->findScannerEx(true, "127.0.0.1", 0, kMessageNetworkOff), 0);
    FillSettings(kSourceFlatbed);
    const int result = m_facade->scan(nullptr, nullptr);
    // Either code is accepted, as both lead to POWER_OFF. NETWORK_OFF, the index given to
    // findScannerEx, must not appear because the open itself succeeded.
    EXPECT_TRUE(result == kScanUnreachable || result == kScanNoAnswer) << result;
    ASSERT_EQ(m_presenter->shown.size(), 3u);
    EXPECT_EQ(m_presenter->shown[2].message, "POWER_OFF!");
}

TEST_F(Facade, NetworkLookupsThatFail)
{
    EXPECT_EQ(m_facade->findNetDevice(""), -1);
    EXPECT_EQ(m_sim->m_registry.BrowseCount(), 0); // no model asked for an empty address
    EXPECT_EQ(m_sim->Log().back(), "can not find model from invalid ip");
    EXPECT_EQ(m_facade->findNetDevice("192.0.2.7"), -1);
    EXPECT_EQ(m_sim->Log().back(), "can not find model from 192.0.2.7");
    vx::dnssd::Service odd;
    odd.type = "_ipps._tcp.";
    odd.addresses.push_back({false, "192.0.2.8", 0});
    odd.txt = {"usb_MDL=Another Printer"};
    m_sim->m_registry.Add(odd);
    // Discovery offers no service of a model outside the table.
    EXPECT_EQ(m_facade->findNetDevice("192.0.2.8"), -1);
    EXPECT_EQ(m_sim->Log().back(), "can not find model from 192.0.2.8");
    // A failed network lookup still leaves the device marked as a network one, but with the
    // default record in place of a model.
    EXPECT_EQ(m_facade->currentDeviceInfo(), defaultDeviceInfo());
    EXPECT_EQ(m_facade->currentDevice().type, kDeviceTypeNet);
    EXPECT_EQ(m_facade->updateNetDevice("", kModel), -1);
    EXPECT_EQ(m_facade->updateNetDevice("192.0.2.9", "Another Printer"), -1);
    // A model from the table is accepted although nothing on the simulated network has this
    // address: the call does not look for the device.
    EXPECT_EQ(m_facade->updateNetDevice("192.0.2.9", "KS875ADN Series"), 0);
    EXPECT_STREQ(m_facade->currentDeviceInfo()->name, "KS875ADN Series");
    EXPECT_TRUE(m_presenter->shown.empty()); // lookups alone show nothing
    EXPECT_EQ(m_facade->updateDevice(true, "192.0.2.7", 0, kMessageNetworkOff), -1);
    EXPECT_EQ(m_presenter->shown.size(), 1u);
}

struct MessageCase
{
    const char* name;
    const char* host;
    std::vector<int> shown; // of the indexes 0 .. 23
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failures
// instead of its raw bytes.
void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

class FacadeShowMessage : public Facade, public ::testing::WithParamInterface<MessageCase>
{};

TEST_P(FacadeShowMessage, ShowsTheTablesTextsForItsHost)
{
    // The bridge case is spelled in lower case while the facade looks for "TWAINBridge", so it
    // also checks that the match ignores case.
    SetMainIdentifier(GetParam().host);
    for (int i = 0; i <= 23; ++i)
        m_facade->showMessage(i);
    std::vector<std::string> messages;
    for (const Warning& w : m_presenter->shown) {
        EXPECT_EQ(w.type, 1);
        EXPECT_EQ(w.title, "Title!");
        messages.push_back(w.message);
    }
    std::vector<std::string> want;
    // The lists must not contain 0, 7 or 23: MessageKey answers null for them, and a std::string
    // cannot be built from null.
    for (int i : GetParam().shown)
        want.push_back(std::string(MessageKey(i)) + "!");
    EXPECT_EQ(messages, want);
}

// The names become part of the test names, so they may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Hosts, FacadeShowMessage,
    ::testing::Values(
        MessageCase{"AnyHost", "com.example.scanapp", {1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12,
                                                       13, 14, 15, 16, 17, 18, 19, 20, 21, 22}},
        MessageCase{"TwainBridgeSeesOnlyJamAndEmpty", "com.apple.twainbridge", {8, 9}},
        MessageCase{"HostWithoutIdentifier", "", {1,  2,  3,  4,  5,  6,  8,  9,  10, 11, 12,
                                                  13, 14, 15, 16, 17, 18, 19, 20, 21, 22}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
