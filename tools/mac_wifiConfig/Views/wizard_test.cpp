// The whole wizard offscreen against the simulated USB printer: the start
// screen's routes, the Wi-Fi list and manual entry with their field rules,
// the busy sheet (a held scan lock, a queue of a private cupsd that is
// printing), the location gate's states, the Wi-Fi information page, the
// WPS way, and the road from the start screen to success. Every screen is
// written as a screenshot.
#include "tools/mac_wifiConfig/Views/wizard.h"

#include "tests/cups/privatecupsd.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_wifiConfig/Manager/testsupport.h"
#include "tools/mac_wifiConfig/Views/screenshot_testutil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vx::wifisetup {
namespace {

using printersim::AclReply;
using testing::Entry;

// Runs the real screens and manager against simulated parts: printer, Wi-Fi, keychain and location
// permission. SetUp prepares the application object and the scan results, and Open then builds a
// manager and a wizard for the test. Tests act by calling the screens' own methods or clicking
// their buttons, then look at the current screen, the log and the commands that the printer
// received.
class WizardTest : public testing::SimPrinterFixture
{
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made.
        foundation::testing::UiApp();
        SimPrinterFixture::SetUp();
        wlanState.state = wlan::WlanState{"wlp2s0", true, "HomeNet", -50, 1, 4};
        // The saved password for the network that wlanState reports as current; the list test
        // expects it in the password field without typing.
        keychain.Add("AirPort", "HomeNet", "saved-pass-1");
        foundation::VXApp::Env aenv;
        aenv.resourceRoot = QStringLiteral(":/vx/wifisetup/lang");
        aenv.localeLanguageCode = [] { return QStringLiteral("en"); };
        aenv.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        aenv.wlan = &wlanState;
        aenv.keychain = &keychain;
        app = std::make_unique<foundation::VXApp>(aenv);
        foundation::VXApp::SetShared(app.get());
        ASSERT_EQ(app->appLanguage(), "en");
        // Cafe is stronger than HomeNet (80 against 75), so HomeNet in the first row can't come
        // from signal order. The rows become HomeNet, Cafe, Lab, Old.
        scanner->Set({{"Cafe", "", wlan::kModeOpen, 80},
                      {"HomeNet", "", wlan::kModeWpa2Personal, 75},
                      {"Lab", "", wlan::kModeWpa2Personal, 60},
                      {"Old", "", wlan::kModeWep, 20}});
    }
    void TearDown() override
    {
        // The wizard goes first because its screens point to the manager, env and the shared app.
        // The app is unregistered last, while the object still exists.
        wizard.reset();
        SimPrinterFixture::TearDown();
        foundation::VXApp::SetShared(nullptr);
    }

    void Open(const std::string& entries = Entry("KS785N", 1))
    {
        // A test that calls Open again must reset the wizard and the manager beforehand, as the
        // loops below do, since the old screens still point to the old manager.
        VXManager& m = MakeManager(entries);
        env.manager = &m;
        env.timers = &timers;
        env.app = app.get();
        env.location = &permission;
        env.productConfigPath = folder + "/product.cfg";
        // Read at each call. The vector is empty unless a test fills it, so by default there is no
        // print queue that could count as busy.
        env.destinations = [this] { return destinations; };
        env.openLocationSettings = [this] { events.push_back("settings"); };
        // The actions only record their names: really leaving would end the test process. Tests
        // compare the whole events list, so an extra action fails them as well.
        env.actions.exitApp = [this] { events.push_back("exit"); };
        env.actions.exitProcess = [this](int s) { events.push_back("exit " + std::to_string(s)); };
        env.actions.openAddPrinter = [this] {
            events.push_back("add printer");
            return true;
        };
        env.actions.flushLogs = [] {};
        wizard = std::make_unique<WifiWizard>(&env);
        wizard->Start();
    }
    foundation::VXView* Current() const { return wizard->window->contentView(); }
    // Waits for the search to report the simulated printer.
    bool Found()
    {
        return Pump([&] { return !manager->printerList().empty(); });
    }
    std::vector<std::uint16_t> Commands() const
    {
        // Copies just the command numbers, in the order in which the printer received them.
        std::vector<std::uint16_t> out;
        for (const auto& r : printer->Received())
            out.push_back(r.command);
        return out;
    }
    void Shot(const char* name) { testing::Shot(wizard->window.get(), QString::fromUtf8(name)); }
    // The user types into a field (a whole edit, as a paste would be).
    template <typename Screen>
    void Type(Screen* screen, foundation::VXTextfield* field, const QString& text)
    {
        // In Qt setText doesn't count as an edit by the user (textEdited stays silent), so the
        // screen's handler is called by hand. It may shorten the text, so tests read the field
        // again afterwards.
        field->setText(text);
        screen->controlTextDidChange(field);
    }
    // One keystroke that inserts text (any character, not only ASCII).
    static void Key(QLineEdit* field, const QString& text)
    {
        // The character travels in the event's text, not in the key code, so it needs no key of
        // its own. Unlike Type, this passes through the field's own key handling, where a
        // character can be refused before it is inserted.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
        // sendEvent delivers at once, so the field already holds the result when Key returns.
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
        QApplication::sendEvent(field, &release);
    }
    // Reaches the list with its scan in.
    void ToList()
    {
        Open();
        ASSERT_TRUE(Found());
        wizard->start->next();
        ASSERT_EQ(Current(), wizard->wifiList);
        // Both conditions matter: enableRefresh alone doesn't show that there are rows to select.
        ASSERT_TRUE(Pump([&] {
            return wizard->wifiList->enableRefresh && wizard->wifiList->numberOfRows() > 0;
        }));
    }

    location::FakePermission permission{location::kAuthorized};
    wlan::FakeWlan wlanState;
    keychain::FakeKeychain keychain;
    std::unique_ptr<foundation::VXApp> app;
    std::vector<PrintDestination> destinations;
    std::vector<std::string> events;
    WizardEnv env;
    std::unique_ptr<WifiWizard> wizard;
};

// Takes each route out of the start screen and back again. The route depends on the chosen tile,
// then on whether a printer was found, then on whether Wi-Fi is on. Every case gets its own
// printer, manager and wizard.
TEST_F(WizardTest, StartRoutes)
{
    struct Case
    {
        const char* name;
        bool wps, printer, wifiOn;
        const char* screen;
    } cases[] = {
        {"WPS", true, true, true, "VXSetWPSMethodView"},
        {"USB, no printer", false, false, true, "VXUnconnectView"},
        {"USB, printer, Wi-Fi on", false, true, true, "VXWiFiListView"},
        {"USB, printer, Wi-Fi off", false, true, false, "VXNetworkWithManualAddition"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wlanState.state->powerOn = c.wifiOn;
        // Each case begins with the previous printer off the bus and a fresh one in its place,
        // which is plugged in only if the case asks for it.
        bus.Unplug(0x14100000);
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        if (c.printer)
            bus.Plug(printer->Device());
        Open();
        EXPECT_EQ(manager->closeEnable(), 0);
        if (c.printer)
            ASSERT_TRUE(Found());
        else
            Drain(); // the search has reported (nothing)
        // Only the WPS case selects a tile. The USB cases touch nothing, so the check below also
        // proves that USB is selected from the start.
        if (c.wps)
            wizard->start->selectDone(wizard->start->selectWPS);
        EXPECT_EQ(wizard->start->selectWPS->isSelect(), c.wps);
        EXPECT_EQ(wizard->start->selectUSB->isSelect(), !c.wps);
        if (std::string(c.name) == "USB, printer, Wi-Fi on")
            Shot("wifisetup_start");
        wizard->start->next();
        ASSERT_TRUE(Current());
        EXPECT_EQ(Current()->objectName().toStdString(), c.screen);
        // The log line stands in for the call itself, which can't be seen from outside.
        EXPECT_NE(LogText().find("vx_stopDiscoverPrinter"), std::string::npos)
            << "Next stops the search";
        if (!c.printer)
            Shot("wifisetup_no_printer");
        // With Wi-Fi off the list is skipped, so the start screen itself must hand the printer it
        // found to the manual screen.
        if (!c.wifiOn) {
            ASSERT_TRUE(wizard->manual->printer);
            EXPECT_EQ(wizard->manual->printer->printerType(), "KS785N");
        }
        // Back: the start screen again, whose search starts with an empty list.
        sink->Clear();
        // Opening the wizard has already logged a search start; the sink was cleared so that the
        // line found below can only come from this return.
        Current()->backPreviousView();
        EXPECT_EQ(Current(), wizard->start);
        EXPECT_NE(LogText().find("vx_startDiscoverPrinter"), std::string::npos);
        // The wizard goes before the manager it points to, and both before the next round replaces
        // the printer.
        wizard.reset();
        manager.reset();
    }
    EXPECT_TRUE(Commands().empty()) << "no screen before installing talks to the printer";
}

// Walks both branches of the WPS way and returns between them. The first ends in wpsStateInfo; the
// second splits into button and PIN, which meet again in wpsLinkState.
TEST_F(WizardTest, WpsWayRoutesAndSendsNothing)
{
    Open();
    wizard->start->selectDone(wizard->start->selectWPS);
    wizard->start->next();
    ASSERT_EQ(Current(), wizard->wpsMethod);
    Shot("wifisetup_wps_method");
    // Neither tile: stays.
    wizard->wpsMethod->selectWPSMethod->setIsSelect(false);
    wizard->wpsMethod->nextAction();
    EXPECT_EQ(Current(), wizard->wpsMethod);
    wizard->wpsMethod->selectDone(wizard->wpsMethod->selectWPSMethod);
    wizard->wpsMethod->nextAction();
    ASSERT_EQ(Current(), wizard->wpsButton);
    Shot("wifisetup_wps_button");
    wizard->wpsButton->nextButton->click();
    ASSERT_EQ(Current(), wizard->wpsStateInfo);
    Shot("wifisetup_wps_state_info");
    // Two steps back: from the result to the button screen, then to the choice of method.
    wizard->wpsStateInfo->backAction();
    wizard->wpsButton->backPreviousView();
    ASSERT_EQ(Current(), wizard->wpsMethod);

    wizard->wpsMethod->selectDone(wizard->wpsMethod->selectPrinterMethod);
    wizard->wpsMethod->nextAction();
    ASSERT_EQ(Current(), wizard->wpsSelect);
    Shot("wifisetup_wps_select");
    // Selecting PIN and then WPS shows that a new choice clears the old one; otherwise nextView
    // would meet two selected tiles.
    wizard->wpsSelect->selectDone(wizard->wpsSelect->selectPIN);
    wizard->wpsSelect->selectDone(wizard->wpsSelect->selectWPS);
    EXPECT_FALSE(wizard->wpsSelect->selectPIN->isSelect());
    wizard->wpsSelect->nextView();
    ASSERT_EQ(Current(), wizard->wpsPbc);
    Shot("wifisetup_wps_pbc");
    wizard->wpsPbc->nextButton->click();
    EXPECT_EQ(Current(), wizard->wpsLinkState);
    // Again two steps back, this time to the choice between button and PIN, from which the PIN
    // branch starts.
    wizard->wpsLinkState->backAction();
    wizard->wpsPbc->backPreviousView();
    EXPECT_TRUE(wizard->wpsMethod->selectPrinterMethod->isSelect()) << "the choice survives Back";
    wizard->wpsSelect->selectDone(wizard->wpsSelect->selectPIN);
    wizard->wpsSelect->nextView();
    ASSERT_EQ(Current(), wizard->wpsPin);
    Shot("wifisetup_wps_pin");
    wizard->wpsPin->nextButton->click();
    EXPECT_EQ(Current(), wizard->wpsLinkState);
    // Lets pending work run first, so that a command sent late would still be counted.
    Drain();
    EXPECT_TRUE(Commands().empty());
}

// Checks how the list fills the name and password fields, and how Next follows them: it depends on
// the network's mode and on the lengths of both texts.
TEST_F(WizardTest, ListPutsTheOwnNetworkFirstAndFollowsTheRows)
{
    ToList();
    VXWiFiListView* list = wizard->wifiList;
    // The scan delivered four networks, and the current one, HomeNet, must have moved from second
    // place to the top, with its name and saved password filled in.
    ASSERT_EQ(list->numberOfRows(), 4);
    EXPECT_EQ(list->viewModel().list_WIFI()[0]->ssid, "HomeNet");
    EXPECT_EQ(list->ssidTextField->text(), "HomeNet");
    EXPECT_EQ(list->passwordTextField->text(), "saved-pass-1");
    EXPECT_FALSE(list->btn_nextStep->disable());
    Shot("wifisetup_wifi_list");

    // The third row: its name, an empty password even after typing one.
    Type(list, list->passwordTextField, QStringLiteral("typed-before"));
    // Rows count from 0, so 2 is Lab. Selecting it must also discard the password typed for the
    // row before.
    list->shouldSelectRow(2);
    EXPECT_EQ(list->ssidTextField->text(), "Lab");
    EXPECT_TRUE(list->passwordTextField->text().isEmpty());
    EXPECT_TRUE(list->btn_nextStep->disable()) << "WPA2 with an empty password";
    // The lower limit for WPA2 from both sides: 7 characters keep Next disabled, 8 enable it.
    Type(list, list->passwordTextField, QStringLiteral("1234567"));
    EXPECT_TRUE(list->btn_nextStep->disable());
    Type(list, list->passwordTextField, QStringLiteral("12345678"));
    EXPECT_FALSE(list->btn_nextStep->disable());
    // A refused character leaves the field as it was before the edit.
    Key(list->passwordTextField, QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(list->passwordTextField->text(), "12345678");
    // A text that is too long is cut, not refused: 70 characters leave 64.
    Type(list, list->passwordTextField, QString(70, QLatin1Char('x')));
    EXPECT_EQ(list->passwordTextField->text().size(), 64);

    // The open network takes only an empty password.
    list->shouldSelectRow(1);
    EXPECT_EQ(list->ssidTextField->text(), "Cafe");
    EXPECT_FALSE(list->btn_nextStep->disable());
    // The opposite of the WPA2 rule: on an open network a single character is enough to disable
    // Next.
    Type(list, list->passwordTextField, QStringLiteral("x"));
    EXPECT_TRUE(list->btn_nextStep->disable());

    // Typed names: cut to 32; a name of unknown mode goes with an empty password.
    Type(list, list->ssidTextField, QString(40, QLatin1Char('n')));
    // 40 characters are cut to 32. The result matches none of the scanned names, so no mode is
    // known for it.
    EXPECT_EQ(list->ssidTextField->text().size(), 32);
    Type(list, list->passwordTextField, QString());
    EXPECT_FALSE(list->btn_nextStep->disable());
    // The name is also limited in UTF-8 bytes. This character takes 3 bytes, so 12 of them stay
    // below 32 characters but make 36 bytes. Such a name isn't shortened; Next is disabled
    // instead.
    QString wide;
    for (int i = 0; i < 12; ++i)
        wide += QString::fromUtf8("中");
    Type(list, list->ssidTextField, wide);
    EXPECT_TRUE(list->btn_nextStep->disable()) << "36 UTF-8 bytes";

    // Refresh while a scan runs changes nothing.
    list->updateWifiList();
    // The first call has started a scan and cleared enableRefresh; the second call finds it
    // cleared and only writes the log line.
    EXPECT_FALSE(list->enableRefresh);
    sink->Clear();
    list->updateWifiList();
    EXPECT_NE(LogText().find("🈲 Disable Click"), std::string::npos);
    // Waits for the scan to end, which must make refreshing possible again.
    ASSERT_TRUE(Pump([&] { return list->enableRefresh; }));
}

// Holds the scan lock as a running scan would, and expects Next to stay on the list with a sheet.
// Once the lock is free, the same call must go on to installing.
TEST_F(WizardTest, BusySheetForAHeldScanLock)
{
    const std::string lock = folder + "/scan.locker";
    ToList();
    // Written only after the list is up, so Next has to look at the configuration at that moment
    // to learn of the lock file.
    testing::WriteProductConfig(
        folder, R"({"device_name":"KS785N","supportWifi":1,"scaner_locker":")" + lock + R"("})");
    const int fd = ::open(lock.c_str(), O_CREAT | O_RDWR, 0666);
    ASSERT_GE(fd, 0);
    // An flock belongs to the open file description, so a second open of the same path conflicts
    // with this one even within the same process.
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    wizard->wifiList->next();
    EXPECT_EQ(Current(), wizard->wifiList) << "stays";
    ASSERT_TRUE(wizard->wifiList->lastSheet);
    EXPECT_EQ(wizard->wifiList->lastSheet->informativeText(), Tr("打印端口被占用，无法配置打印机"));
    EXPECT_TRUE(
        foundation::testing::SaveScreenshot(wizard->wifiList->lastSheet, "wifisetup_busy_sheet"));
    // Closes the sheet before the second attempt.
    wizard->wifiList->lastSheet->accept();
    ::flock(fd, LOCK_UN);
    ::close(fd);
    // A planted FIFO in the lock's place neither hangs nor blocks.
    ::unlink(lock.c_str());
    // Opening a FIFO for reading only or writing only waits for the other end unless the open is
    // non-blocking, so a plain open of this path in next() would stop the test here.
    ASSERT_EQ(::mkfifo(lock.c_str(), 0666), 0);
    wizard->wifiList->next();
    EXPECT_EQ(Current(), wizard->installing);
    EXPECT_TRUE(Commands().size() <= 1); // the installing sequence has just begun
    // Any of the three end screens will do. The point is to let the installing sequence finish
    // before the fixture is taken down.
    ASSERT_TRUE(Pump([&] {
        return Current() == wizard->complete || Current() == wizard->failed ||
               Current() == wizard->configFailed;
    }));
}

// Uses a real cupsd, private to the test, with a job that never finishes. Both the list and the
// manual screen must then refuse to go on and must send nothing to the printer.
TEST_F(WizardTest, BusySheetForAPrintingQueue)
{
    // An empty string means that a private cupsd can be started; otherwise it holds the reason for
    // skipping.
    const std::string why = vx::testing::PrivateCupsd::Unavailable();
    if (!why.empty())
        GTEST_SKIP() << why;
    std::string error;
    auto cupsd = vx::testing::PrivateCupsd::Start(&error);
    ASSERT_TRUE(cupsd) << error;
    ::setenv("CUPS_SERVER", cupsd->server().c_str(), 1);
    // libcups may already have stored a server name in this thread, in which case the environment
    // variable alone would come too late.
    cupsSetServer(cupsd->server().c_str());
    // A raw queue whose device never answers: its job stays "processing".
    std::string out;
    ASSERT_EQ(
        cupsd->RunClient({"/usr/sbin/lpadmin", "-h", cupsd->server(), "-p", "Varnix_KS785N_Series",
                          "-E", "-v", "socket://127.0.0.1:9", "-m", "raw"},
                         &out),
        0)
        << out;
    // With a second queue on the server, the busy check has to pick the right one by name.
    ASSERT_EQ(cupsd->RunClient({"/usr/sbin/lpadmin", "-h", cupsd->server(), "-p", "Other_Printer",
                                "-E", "-v", "file:///dev/null", "-m", "raw"},
                               &out),
              0)
        << out;
    ASSERT_GT(cupsd->Print("Varnix_KS785N_Series", VX_TEST_SOURCE_DIR "/README.md", {}, &error), 0)
        << error;
    bool printing = false;
    // Polls because the job reaches the device some time after it was accepted: up to 100 rounds
    // with pauses of 50 ms, about 5 seconds.
    for (int i = 0; i < 100 && !printing; ++i) {
        // The queue name has underscores where the printer type has spaces, and the two must still
        // match.
        printing = IsWorkingWithPrintType("Varnix KS785N Series", false, CupsDestinations());
        if (!printing)
            ::usleep(50000);
    }
    ASSERT_TRUE(printing) << "the queue never reached printer-state 4";
    // Another model must not count as busy because of this job.
    EXPECT_FALSE(IsWorkingWithPrintType("Varnix KR8555 Series", false, CupsDestinations()));

    ToList();
    // This has to follow ToList, because Open sets env.destinations itself. The screens hold a
    // pointer to env, so the running wizard sees the change.
    env.destinations = &CupsDestinations;
    wizard->wifiList->next();
    EXPECT_EQ(Current(), wizard->wifiList);
    ASSERT_TRUE(wizard->wifiList->lastSheet);
    wizard->wifiList->lastSheet->accept();
    // The manual screen's print button and Next: the same sheet, nothing sent.
    wizard->manual->printer = wizard->wifiList->printer;
    wizard->window->setContentView(wizard->manual);
    // Compared with the count at the end, so commands sent earlier don't matter.
    const std::size_t before = Commands().size();
    wizard->manual->printWiFiList();
    ASSERT_TRUE(wizard->manual->lastSheet);
    EXPECT_EQ(wizard->manual->lastSheet->informativeText(),
              Tr("打印端口被占用，无法打印无线网络信息页。"));
    wizard->manual->lastSheet->accept();
    // Gives the screen a valid name, so that an empty one can't be the reason why nextView stays.
    Type(wizard->manual, wizard->manual->ssidTextField, QStringLiteral("Net"));
    wizard->manual->nextView();
    EXPECT_EQ(Current(), wizard->manual);
    Drain();
    EXPECT_EQ(Commands().size(), before);
    ::unsetenv("CUPS_SERVER");
}

// Runs the list screen once for each permission state. States 0 and 2 show a sheet, 1 returns to
// the start screen without one, and 3 scans. State 9 is no special case and scans as well.
TEST_F(WizardTest, LocationGate)
{
    struct Case
    {
        int state;
        bool sheet, scans, backAtOnce;
    } cases[] = {{0, true, false, false},
                 {1, false, false, true},
                 {2, true, false, false},
                 {3, false, true, false},
                 {9, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Assigns to the existing object, so its address, which Open puts into env.location, stays
        // the same.
        permission = location::FakePermission(c.state);
        Open();
        ASSERT_TRUE(Found());
        wizard->start->next();
        if (c.scans) {
            Pump([&] {
                return wizard->wifiList->enableRefresh && wizard->wifiList->numberOfRows() > 0;
            });
        } else {
            Drain();
        }
        // Checks both directions: rows where scanning is allowed, and none where it isn't.
        EXPECT_EQ(wizard->wifiList->numberOfRows() > 0, c.scans);
        if (c.backAtOnce) {
            EXPECT_EQ(Current(), wizard->start);
        }
        if (c.sheet) {
            ASSERT_TRUE(wizard->wifiList->lastSheet);
            if (c.state == 0) {
                EXPECT_TRUE(foundation::testing::SaveScreenshot(wizard->wifiList->lastSheet,
                                                                "wifisetup_location_sheet"));
            }
            // The first button also opens the settings; either leads back.
            QAbstractButton* first = wizard->wifiList->lastSheet->buttons().at(0);
            // The button is found by its role, since its place in the list says nothing about its
            // meaning.
            for (QAbstractButton* b : wizard->wifiList->lastSheet->buttons())
                if (wizard->wifiList->lastSheet->buttonRole(b) == QMessageBox::AcceptRole)
                    first = b;
            // Cleared so that the comparison below sees only what this click causes.
            events.clear();
            first->click();
            EXPECT_EQ(events, std::vector<std::string>{"settings"});
            EXPECT_EQ(Current(), wizard->start);
        }
        wizard.reset();
        manager.reset();
    }
}

// Covers the typing rules of the manual screen, then the printing of the information page, once
// for each form of the print command.
TEST_F(WizardTest, ManualEntryRulesAndInformationPage)
{
    for (bool oldForm : {true, false}) {
        SCOPED_TRACE(oldForm);
        // With Wi-Fi off, the start screen leads straight to manual entry.
        wlanState.state->powerOn = false;
        // The last argument of the product entry selects the form; the frame compared at the end
        // must match it.
        Open(Entry("KS785N", 1, oldForm ? 1 : 0));
        ASSERT_TRUE(Found());
        wizard->start->next();
        VXNetworkWithManualAddition* manual = wizard->manual;
        ASSERT_EQ(Current(), manual);
        EXPECT_TRUE(manual->nextBtn->disable()) << "empty name";
        Type(manual, manual->ssidTextField, QString(33, QLatin1Char('s')));
        EXPECT_EQ(manual->ssidTextField->text().size(), 32);
        // The byte limit again, now right at its edge: 11 characters of 3 bytes make 33 and
        // disable Next, while the first 10 make 30 and enable it.
        QString chars;
        for (int i = 0; i < 11; ++i)
            chars += QString::fromUtf8("中");
        Type(manual, manual->ssidTextField, chars);
        EXPECT_TRUE(manual->nextBtn->disable()) << "33 UTF-8 bytes";
        Type(manual, manual->ssidTextField, chars.left(10));
        EXPECT_FALSE(manual->nextBtn->disable());
        // A name of blanks counts as empty, although its length is 3.
        Type(manual, manual->ssidTextField, QStringLiteral("   "));
        EXPECT_TRUE(manual->nextBtn->disable());
        // The password takes these four characters outside ASCII, so the refusal of the next
        // keystroke isn't a plain ASCII rule.
        Type(manual, manual->passwordTextField, QString::fromUtf8("ab¥€£•"));
        Key(manual->passwordTextField, QString::fromUtf8("中"));
        EXPECT_EQ(manual->passwordTextField->text(), QString::fromUtf8("ab¥€£•"));
        // Fills the field exactly to its limit without calling the screen's handler, so that the
        // next keystroke alone meets the full field.
        manual->passwordTextField->setText(QString(64, QLatin1Char('p')));
        Key(manual->passwordTextField, QStringLiteral("q"));
        EXPECT_EQ(manual->passwordTextField->text().size(), 64) << "the 65th character is refused";
        Type(manual, manual->ssidTextField, QStringLiteral("Typed Net"));
        Type(manual, manual->passwordTextField, QStringLiteral("secret12"));
        if (oldForm)
            Shot("wifisetup_manual_entry");

        // The information page: wake-up, then 0xFF84 of the model's form; the sheet after.
        AclReply ok;
        printer->ScriptAcl(0xFF84, ok);
        // Everything received from here on belongs to the page, so the two new entries are read at
        // before and before + 1.
        const std::size_t before = Commands().size();
        manual->printWiFiList();
        // The sheet appears only after the commands have gone out, so its presence marks the end
        // of the job.
        ASSERT_TRUE(Pump([&] { return manual->lastSheet != nullptr; }));
        EXPECT_EQ(manual->lastSheet->informativeText(), Tr("已将无线网络信息页发送给打印机"));
        const auto received = printer->Received();
        ASSERT_EQ(received.size(), before + 2);
        EXPECT_EQ(received[before].command, 0xFF21);
        EXPECT_EQ(received[before + 1].command, 0xFF84);
        EXPECT_EQ(received[before + 1].frame, VXManager::PrintPageFrame(oldForm));
        if (oldForm) {
            EXPECT_TRUE(
                foundation::testing::SaveScreenshot(manual->lastSheet, "wifisetup_info_page_sent"));
        }
        manual->lastSheet->accept();
        wizard.reset();
        manager.reset();
    }
}

// Goes the whole way with a printer that accepts the settings and reports an address. It checks
// the order and content of the commands, the close guard, and that neither password reaches the
// log.
TEST_F(WizardTest, WholeRoadFromStartToSuccess)
{
    AclReply accepted;
    accepted.status = 1;
    printer->ScriptAcl(0xFF80, accepted);
    AclReply address;
    address.status = 1;
    // The address is text in a block of 16 bytes: 12 characters followed by 4 zeros. The zeros
    // must not end up in the printer's ip, which is compared below.
    address.data =
        printersim::Bytes{'1', '9', '2', '.', '1', '6', '8', '.', '0', '.', '4', '2', 0, 0, 0, 0};
    printer->ScriptAcl(0xFF0F, address);

    ToList();
    VXWiFiListView* list = wizard->wifiList;
    list->shouldSelectRow(2); // "Lab"
    Type(list, list->passwordTextField, QStringLiteral("lab-pass-9"));
    ASSERT_FALSE(list->btn_nextStep->disable());
    list->btn_nextStep->click();
    ASSERT_EQ(Current(), wizard->installing);
    bool busySeen = false;
    // The guard is 2 only while work runs, so it has to be sampled inside the wait; afterwards it
    // is already 1.
    ASSERT_TRUE(Pump([&] {
        busySeen = busySeen || manager->closeEnable() == 2;
        return Current() == wizard->complete;
    }));
    EXPECT_TRUE(busySeen) << "closing is ignored while the settings go out";
    // The exact sequence: wake-up, settings, question for the address. The settings are therefore
    // entry 1 of the received list.
    EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{0xFF21, 0xFF80, 0xFF0F}));
    const auto settings = printer->Received()[1].data;
    EXPECT_EQ(settings, *VXManager::WiFiConfigBlock("Lab", "lab-pass-9"));
    EXPECT_EQ(wizard->installing->printer->ip, "192.168.0.42");
    // After success, closing the window quits without asking.
    EXPECT_EQ(manager->closeEnable(), 1);
    Shot("wifisetup_road_success");
    EXPECT_EQ(LogText().find("lab-pass-9"), std::string::npos) << "the password is never logged";
    EXPECT_EQ(LogText().find("saved-pass-1"), std::string::npos);
    // Leaving the success screen must call exitApp once and nothing else.
    wizard->complete->over();
    EXPECT_EQ(events, std::vector<std::string>{"exit"});
}

// Every screen in English and in Chinese, each picture checked for its page
// and its default button.
TEST_F(WizardTest, EveryScreenInEnglishAndChinese)
{
    for (const char* lang : {"en", "zh-Hans"}) {
        SCOPED_TRACE(lang);
        const bool zh = QString(lang) == "zh-Hans";
        foundation::VXApp::Env aenv;
        aenv.resourceRoot = QStringLiteral(":/vx/wifisetup/lang");
        // Locale and preferred languages change together, so both sources name the same language.
        aenv.localeLanguageCode = [zh] { return zh ? QStringLiteral("zh") : QStringLiteral("en"); };
        aenv.preferredLanguages = [zh] {
            return QStringList{zh ? QStringLiteral("zh-Hans-CN") : QStringLiteral("en-US")};
        };
        aenv.wlan = &wlanState;
        aenv.keychain = &keychain;
        // No wizard is open while the shared app is replaced: the first round has none yet, and
        // the later one has reset it.
        app = std::make_unique<foundation::VXApp>(aenv);
        foundation::VXApp::SetShared(app.get());
        ASSERT_EQ(app->appLanguage(), lang);
        Open();
        WifiWizard& w = *wizard;
        w.failed->showInterfaceError = true;
        const std::pair<foundation::VXView*, const char*> screens[] = {
            {w.start, "start"},
            {w.unconnect, "no_printer"},
            {w.wifiList, "wifi_list"},
            {w.manual, "manual_entry"},
            {w.installing, "installing"},
            {w.complete, "success"},
            {w.failed, "failed"},
            {w.configFailed, "config_failed"},
            {w.wpsMethod, "wps_method"},
            {w.wpsButton, "wps_button"},
            {w.wpsSelect, "wps_select"},
            {w.wpsPbc, "wps_pbc"},
            {w.wpsPin, "wps_pin"},
            {w.wpsLinkState, "wps_link_state"},
            {w.wpsStateInfo, "wps_state_info"},
        };
        for (const auto& [screen, name] : screens) {
            // Shown as the window's page without running its work: the
            // installing screen's sequence needs a printer and a network.
            if (screen == w.installing) {
                // setCentralWidget deletes the widget it replaces. Taking the old page out first
                // keeps it alive for the wizard, which still points to it.
                w.window->takeCentralWidget();
                w.window->setCentralWidget(screen);
                // The wizard's constructor hid this screen, and it isn't put up through
                // setContentView here, so it is shown by hand.
                screen->show();
            } else {
                w.window->setContentView(screen);
            }
            // Language and screen both go into the name, as in wifisetup_en_start, so the second
            // round doesn't overwrite the first.
            testing::Shot(w.window.get(), QStringLiteral("wifisetup_%1_%2").arg(lang, name));
        }
        wizard.reset();
        manager.reset();
    }
}

} // namespace
} // namespace vx::wifisetup
