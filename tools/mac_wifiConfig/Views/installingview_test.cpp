// The installing sequence and the result screens, offscreen, against the
// simulated USB printer with the timers on a fake clock: the commands the printer
// receives for each capability answer, the settle time before success, the
// address polls, every failure screen, the close guard through the sequence,
// the quit guard of the window, and screenshots of each screen.
#include "tools/mac_wifiConfig/Views/installingview.h"

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_wifiConfig/Manager/testsupport.h"
#include "tools/mac_wifiConfig/Views/screenshot_testutil.h"
#include "tools/mac_wifiConfig/Views/wifiwindow.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

namespace vx::wifisetup {
namespace {

using printersim::AclReply;
using testing::Entry;

// Runs the real window and screens against the simulated printer. Open builds the screens, Start
// also launches the sequence, and Pump drives it until a condition holds. The tests then judge
// three things: the screen shown, the commands the printer received, and the actions recorded in
// events.
class InstallingTest : public testing::SimPrinterFixture
{
protected:
    void SetUp() override
    {
        // Widgets can only be made once a QApplication exists, so this comes first.
        foundation::testing::UiApp();
        SimPrinterFixture::SetUp();
        foundation::VXApp::Env env;
        env.resourceRoot = QStringLiteral(":/vx/wifisetup/lang");
        env.localeLanguageCode = [] { return QStringLiteral("en"); };
        env.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        app = std::make_unique<foundation::VXApp>(env);
        // The shared pointer does not own the app; the fixture does, so TearDown has to clear it
        // before the app is destroyed.
        foundation::VXApp::SetShared(app.get());
        ASSERT_EQ(app->appLanguage(), "en");
        // The actions only record their names, so a test can compare which ones ran and in what
        // order, and goes on running after an "exit".
        actions.exitApp = [this] { events.push_back("exit"); };
        actions.exitProcess = [this](int status) {
            events.push_back("exit " + std::to_string(status));
        };
        actions.openAddPrinter = [this] {
            events.push_back("add printer");
            return addPrinterOpens;
        };
        actions.flushLogs = [this] { events.push_back("flush"); };
    }
    void TearDown() override
    {
        // The window and its screens go first, because they were given the manager, the timers and
        // the actions and must not outlive them.
        window.reset();
        SimPrinterFixture::TearDown();
        foundation::VXApp::SetShared(nullptr);
    }

    // The window on an entry screen (where the network was typed), with the
    // installing screen and the result screens made.
    void Open(const std::string& entries)
    {
        VXManager& m = MakeManager(entries);
        window = std::make_unique<WifiWindow>(&m, &actions);
        entry = new foundation::VXView(window.get());
        entry->setObjectName(QStringLiteral("entry"));
        installing = new VXInstallingView(&m, &timers, window.get());
        complete = new VXCompleteView(&actions, window.get());
        failed = new VXFailedView(&actions, window.get());
        configFailed = new VXConfigFailedView(&m, window.get());
        // The installing screen pushes these when its sequence ends and their pointers start out
        // null, so they are set before anything is started.
        installing->completeView = complete;
        installing->failedView = failed;
        installing->configFailedView = configFailed;
        for (QWidget* w : {static_cast<QWidget*>(installing), static_cast<QWidget*>(complete),
                           static_cast<QWidget*>(failed), static_cast<QWidget*>(configFailed)})
            w->hide();
        window->setContentView(entry);
        window->applicationDidFinishLaunching();
    }
    // Opens and pushes the installing screen for the printer of the given
    // model entry: its sequence starts.
    void Start(const std::string& entries, const std::string& ssid = "HomeNet",
               const std::string& password = "secret12")
    {
        Open(entries);
        // The printer and network must be in place before the push: the appearance it causes
        // starts the sequence with them at once.
        installing->printer = UsbRecord();
        installing->wifi = Network(ssid, password);
        entry->pushView(installing);
    }

    foundation::VXView* Current() const { return window->contentView(); }
    // True on any of the three result screens. Waiting for this rather than for the expected
    // screen lets a wrong outcome fail in a clear comparison instead of a timeout.
    bool Ended() const
    {
        return Current() == complete || Current() == failed || Current() == configFailed;
    }
    // Lists everything this simulated printer has received since it was made. The list is not
    // cleared between sequences, so a second run adds to it.
    std::vector<std::uint16_t> Commands() const
    {
        std::vector<std::uint16_t> out;
        for (const auto& r : printer->Received())
            out.push_back(r.command);
        return out;
    }
    // Sets the simulated printer's answer to one command. One call serves repeated queries, and a
    // later call for the same command takes its place; the polling tests depend on both.
    void Script(std::uint16_t cmd, std::uint16_t status, printersim::Bytes data = {},
                AclReply::Fault fault = AclReply::Fault::None)
    {
        AclReply r;
        r.status = status;
        r.data = std::move(data);
        r.fault = fault;
        printer->ScriptAcl(cmd, r);
    }
    static printersim::Bytes Address(const std::string& text)
    {
        printersim::Bytes b(text.begin(), text.end());
        b.resize(16, 0);
        return b;
    }

    std::unique_ptr<foundation::VXApp> app;
    ScreenActions actions;
    std::vector<std::string> events;
    bool addPrinterOpens = true; // the printer settings' program starts
    std::unique_ptr<WifiWindow> window;
    foundation::VXView* entry = nullptr;
    VXInstallingView* installing = nullptr;
    VXCompleteView* complete = nullptr;
    VXFailedView* failed = nullptr;
    VXConfigFailedView* configFailed = nullptr;
};

TEST_F(InstallingTest, DirectSettingsThenAddressThenSuccess)
{
    Script(0xFF80, 1);
    Script(0xFF0F, 1, Address("192.168.1.20"));
    Start(Entry("KS785N", 1));
    EXPECT_EQ(Current(), installing);

    // Watch the guard and the address queries while it works.
    std::vector<std::int64_t> guards;
    // Empty until the address query is seen, so the first sighting is kept and later turns do not
    // overwrite it.
    std::optional<std::uint64_t> firstQueryAt;
    bool shot = false;
    ASSERT_TRUE(Pump([&] {
        guards.push_back(manager->closeEnable());
        // The address query is the third command after 0xFF21 and 0xFF80, so a list of three marks
        // its arrival.
        if (!firstQueryAt && Commands().size() >= 3)
            firstQueryAt = clock.NowMs();
        if (!shot && installing->progressView->progress() >= 10) {
            testing::Shot(window.get(), QStringLiteral("wifisetup_installing"));
            shot = true;
        }
        return Current() == complete;
    }));
    const std::uint64_t successAt = clock.NowMs();
    EXPECT_TRUE(shot);
    EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{0xFF21, 0xFF80, 0xFF0F}))
        << "supportWifi 1: the settings are the second command";
    // The accepted reply starts the settle timer; success comes no earlier.
    std::optional<std::uint64_t> replyAt;
    // The settle timer is recognised by its interval, and its start time stands for the moment the
    // accepted reply was handled. Both waits below are measured from it on the fake clock.
    for (const auto& start : timers.starts())
        if (start.intervalMs == kSettingsSettleMs)
            replyAt = start.atMs;
    ASSERT_TRUE(replyAt);
    EXPECT_GE(successAt - *replyAt, 5000u) << "success no earlier than 5 s after the reply";
    ASSERT_TRUE(firstQueryAt);
    EXPECT_GE(*firstQueryAt - *replyAt, 5000u) << "nor the first address query";
    // With 1 the window closes without asking, whereas 2, looked for below, blocks closing while
    // the printer is being set up.
    EXPECT_EQ(manager->closeEnable(), 1);
    EXPECT_EQ(installing->printer->ip, "192.168.1.20");
    EXPECT_EQ(installing->progressView->progress(), 100u);
    EXPECT_FALSE(installing->viewModel().progressRunning());
    EXPECT_NE(std::find(guards.begin(), guards.end(), 2), guards.end()) << "busy while working";
    EXPECT_EQ(complete->title->text(), Tr("恭喜，您完成了无线网络配置！"));
    // The printer's new address is on the screen.
    EXPECT_TRUE(complete->addressLabel->isVisibleTo(complete));
    EXPECT_TRUE(complete->addressLabel->text().contains("192.168.1.20"));
    testing::Shot(window.get(), QStringLiteral("wifisetup_success"));

    // The success screen: the close button quits at once; finishing with the
    // box ticked twice does not open the printer settings; logs are flushed first.
    window->close();
    // The guard is 1, so no sheet appears, and this way out does not flush the logs, unlike the
    // Finish button.
    EXPECT_EQ(events, (std::vector<std::string>{"exit"}));
    events.clear();
    complete->addPrinter->click();
    complete->addPrinter->click();
    EXPECT_FALSE(complete->isSelectFlag());
    complete->complateBtn->click();
    EXPECT_EQ(events, (std::vector<std::string>{"flush", "exit"}));
    events.clear();
    complete->addPrinter->click();
    EXPECT_TRUE(complete->addPrinter->isChecked());
    complete->over();
    EXPECT_EQ(events, (std::vector<std::string>{"add printer", "flush", "exit"}));

    // The printer settings cannot be started: said on the screen, the tool
    // stays; the box is unticked, so the next Finish ends it.
    events.clear();
    addPrinterOpens = false;
    // The box may still be ticked from the step above; unticking it first makes the click below
    // tick it for certain.
    complete->addPrinter->setChecked(false);
    complete->addPrinter->click();
    complete->over();
    EXPECT_EQ(events, (std::vector<std::string>{"add printer"}));
    EXPECT_TRUE(complete->addPrinterError->isVisibleTo(complete));
    EXPECT_EQ(complete->addPrinterError->text(),
              Tr("无法打开添加打印机的程序，请在系统设置中手动添加打印机。"));
    EXPECT_FALSE(complete->addPrinter->isChecked());
    testing::Shot(window.get(), QStringLiteral("wifisetup_success_no_helper"));
    complete->over();
    // The events were not cleared after the failed attempt, so the first entry is the old one;
    // this second Finish adds only the flush and the exit.
    EXPECT_EQ(events, (std::vector<std::string>{"add printer", "flush", "exit"}));
}

// With the entry's value -1 the printer is asked for its capability (0xFF81) before any settings
// are sent. Each row gives one answer and says whether the settings follow or which text the
// failure screen shows.
TEST_F(InstallingTest, CapabilityAnswersChooseTheWay)
{
    struct Case
    {
        const char* name;
        std::uint16_t status;
        AclReply::Fault fault;
        bool sends;           // the settings follow
        const char* errorKey; // the failure screen's text, when it ends there
    } cases[] = {
        {"status 1", 1, AclReply::Fault::None, true, nullptr},
        {"status FFFA", 0xFFFA, AclReply::Fault::None, true, nullptr},
        {"status FFFF", 0xFFFF, AclReply::Fault::None, true, nullptr},
        {"interface off", 0xFFFB, AclReply::Fault::None, false,
         "打印机配置失败，当前打印机网络未开启，无法进行配网。"},
        {"FFFC: generic text, not the upgrade text", 0xFFFC, AclReply::Fault::None, false,
         "配网失败"},
        {"Wi-Fi fault", 0xFFFD, AclReply::Fault::None, false, "Wi-Fi故障，打印机配置失败。"},
        {"no module", 0xFFFE, AclReply::Fault::None, false,
         "打印机配置失败，当前打印机Wi-Fi模块未装配，无法进行配网。"},
        {"other status", 7, AclReply::Fault::None, false, "配网失败"},
        {"other command echoed", 1, AclReply::Fault::WrongCommand, false, "配网失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new printer has received nothing yet, so each case can compare its whole command list.
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Unplug(0x14100000);
        bus.Plug(printer->Device());
        Script(0xFF81, c.status, {}, c.fault);
        // The later replies are prepared for the refusing cases too. If the sequence wrongly went
        // on, it would succeed and the extra commands would show.
        Script(0xFF80, 1);
        Script(0xFF0F, 1, Address("10.0.0.7"));
        Start(Entry("KS785N", -1));
        ASSERT_TRUE(Pump([&] { return Ended(); }));
        if (c.sends) {
            EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{0xFF21, 0xFF81, 0xFF80, 0xFF0F}));
            EXPECT_EQ(Current(), complete);
        } else {
            // The sequence stops at the capability answer: neither the settings nor an address
            // query may reach the printer.
            EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{0xFF21, 0xFF81}));
            ASSERT_EQ(Current(), failed);
            EXPECT_EQ(failed->ErrorKey(), QString::fromUtf8(c.errorKey));
            EXPECT_EQ(failed->errorMessage->text(), Tr(c.errorKey));
            EXPECT_EQ(manager->closeEnable(), 1);
            // The bar still stands where the appearance put it, as these cases end before the
            // settings are sent.
            EXPECT_EQ(installing->progressView->progress(), 0u);
        }
        if (c.status == 0xFFFB) {
            // The long headline wraps to all its lines (it is set after the
            // screen's first layout).
            QApplication::processEvents();
            QLabel* text = failed->errorMessage;
            // heightForWidth is the height the wrapped text needs at the label's width; a smaller
            // label would cut off lines.
            EXPECT_GE(text->height(), text->heightForWidth(text->width()));
            testing::Shot(window.get(), QStringLiteral("wifisetup_failed_interface"));
        }
        // The old window goes before the next Start asks for another manager, since its screens
        // were given the current one.
        window.reset();
    }
}

TEST_F(InstallingTest, SevenFailedPollsEndOnTheFailureScreen)
{
    Script(0xFF80, 1);
    // Fifteen bytes are one short of the address field, so each reply is refused for its length
    // although its status is 1.
    Script(0xFF0F, 1, printersim::Bytes(15, 0));
    Start(Entry("KS785N", 1));
    ASSERT_TRUE(Pump([&] { return Ended(); }));
    ASSERT_EQ(Current(), failed);
    const auto cmds = Commands();
    // The same reply is given every time, so the count is the sequence's own limit on polls.
    EXPECT_EQ(std::count(cmds.begin(), cmds.end(), 0xFF0F), 7)
        << "short replies count as failed queries";
    EXPECT_EQ(failed->ErrorKey(), QString::fromUtf8("配网失败"));
    EXPECT_FALSE(failed->showInterfaceError);
    // The guard is 0 here, not 1 as after a capability failure: the settings were already
    // accepted, and closing the window asks first.
    EXPECT_EQ(manager->closeEnable(), 0);
    EXPECT_EQ(installing->progressView->progress(), 100u);
    EXPECT_NE(LogText().find("Too many times"), std::string::npos);
    testing::Shot(window.get(), QStringLiteral("wifisetup_failed"));
    // The button does not go through the window's close guard, so it ends the tool without a sheet
    // although the guard is 0.
    failed->complateBtn->click();
    EXPECT_EQ(events, (std::vector<std::string>{"flush", "exit"}));
}

TEST_F(InstallingTest, AnswerAfterSomeEmptyPolls)
{
    // Status 0 carries no data (the printer has not joined yet): retried.
    Script(0xFF80, 1);
    Script(0xFF0F, 0);
    Start(Entry("KS785N", 1));
    // Three queries must have reached the printer before the reply changes. That is below the
    // seven that end the sequence, so there is still a poll left to find the address.
    ASSERT_TRUE(Pump([&] {
        const auto c = Commands();
        return std::count(c.begin(), c.end(), 0xFF0F) >= 3;
    }));
    Script(0xFF0F, 1, Address("192.168.7.9"));
    ASSERT_TRUE(Pump([&] { return Ended(); }));
    EXPECT_EQ(Current(), complete);
    EXPECT_EQ(installing->printer->ip, "192.168.7.9");
}

TEST_F(InstallingTest, RefusedSettingsLetTheUserGoBack)
{
    Script(0xFF80, 0);
    Start(Entry("KS785N", 1));
    ASSERT_TRUE(Pump([&] { return Ended(); }));
    ASSERT_EQ(Current(), configFailed);
    EXPECT_EQ(manager->closeEnable(), 0);
    testing::Shot(window.get(), QStringLiteral("wifisetup_config_failed"));
    // Back: the entry screen, directly; its own way back unchanged; closing asks again.
    manager->setCloseEnable(1);
    // The guard was set to 1 just before, so the 0 read after the click is the button's doing and
    // not left over from the refusal.
    configFailed->previous->click();
    EXPECT_EQ(Current(), entry);
    EXPECT_EQ(manager->closeEnable(), 0);
    window->close();
    ASSERT_TRUE(window->sheet());
    EXPECT_TRUE(events.empty());

    // Next again: a new sequence from the wake-up.
    Script(0xFF80, 1);
    Script(0xFF0F, 1, Address("192.168.1.21"));
    window->sheet()->reject();
    // The same screen object is pushed again with its printer and network still set; appearing is
    // enough to start over.
    entry->pushView(installing);
    ASSERT_TRUE(Pump([&] { return Current() == complete; }));
    // The first two commands belong to the refused run. The second run sends 0xFF21 again instead
    // of resuming at the settings.
    EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{0xFF21, 0xFF80, 0xFF21, 0xFF80, 0xFF0F}));
}

// Failures outside the capability answers. Each row gives the screen, the close guard and the full
// command list, which shows how far the sequence got before it ended.
TEST_F(InstallingTest, FailureRoutes)
{
    struct Case
    {
        const char* name;
        std::string entries, ssid, password;
        bool unplug;
        bool configFailedScreen; // else the failure screen
        // The guard expected at the end: 0 where closing asks the user first, 1 where it quits at
        // once.
        std::int64_t guard;
        std::vector<std::uint16_t> commands;
    } cases[] = {
        {"no reply to the settings (framework error 31)",
         Entry("KS785N", 1),
         "Net",
         "pw",
         true,
         false,
         0,
         {}},
        {"no configured way for the model",
         Entry("KS785N", 0),
         "Net",
         "pw",
         false,
         false,
         1,
         {0xFF21}},
        {"model without an entry", Entry("KR8555", 1), "Net", "pw", false, false, 1, {0xFF21}},
        {"password over 31 bytes",
         Entry("KS785N", 1),
         "Net",
         std::string(32, 'k'),
         false,
         true,
         0,
         {0xFF21}},
        {"blank network name", Entry("KS785N", 1), " ", "pw", false, true, 0, {0xFF21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Unplug(0x14100000);
        // Left unplugged, the printer receives nothing, not even 0xFF21, so that row expects an
        // empty command list.
        if (!c.unplug)
            bus.Plug(printer->Device());
        Start(c.entries, c.ssid, c.password);
        ASSERT_TRUE(Pump([&] { return Ended(); }));
        // The casts give both branches one type; the two screens are different classes and the
        // conditional needs a common pointer type.
        EXPECT_EQ(Current(), c.configFailedScreen ? static_cast<foundation::VXView*>(configFailed)
                                                  : static_cast<foundation::VXView*>(failed));
        EXPECT_EQ(manager->closeEnable(), c.guard);
        EXPECT_EQ(Commands(), c.commands);
        // Only the row with 32 characters gets here, one over the limit of 31. The user is told
        // the reason on the screen, but the password itself must not appear in the log.
        if (c.password.size() > 31) {
            EXPECT_TRUE(configFailed->reason->isVisibleTo(configFailed));
            EXPECT_EQ(LogText().find(c.password), std::string::npos);
        }
        window.reset();
    }
}

TEST_F(InstallingTest, QuitGuardTable)
{
    Open(Entry("KS785N", 1));
    struct Case
    {
        std::int64_t guard;
        bool asks;
        bool quits;
    } cases[] = {{0, true, false}, {1, false, true}, {2, false, false}, {5, false, false}};
    // Guard 0 asks, 1 quits, and 2 and 5 do neither, so a value other than 0 and 1 blocks closing
    // without a word.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guard);
        events.clear();
        manager->setCloseEnable(c.guard);
        window->close();
        EXPECT_EQ(window->sheet() != nullptr, c.asks);
        EXPECT_EQ(events.size(), c.quits ? 1u : 0u);
        // Quitting is only recorded in this test, so the window must still be visible in every
        // row: the close event itself may not hide it.
        EXPECT_TRUE(window->isVisible());
        if (window->sheet())
            window->sheet()->reject();
        QApplication::processEvents();
    }
    // The sheet: "取消" keeps the tool, "确定" ends it.
    manager->setCloseEnable(0);
    window->close();
    ASSERT_TRUE(window->sheet());
    EXPECT_EQ(window->sheet()->text(), Tr("温馨提示："));
    EXPECT_TRUE(foundation::testing::SaveScreenshot(window->sheet(), "wifisetup_quit_sheet"));
    // The order of the buttons in the list is not relied upon: the one at index 1 is tried first,
    // and its role decides whether the other is the cancel button.
    QAbstractButton* cancel = window->sheet()->buttons().at(1);
    if (window->sheet()->buttonRole(cancel) != QMessageBox::RejectRole)
        cancel = window->sheet()->buttons().at(0);
    cancel->click();
    EXPECT_TRUE(events.empty());
    QApplication::processEvents();
    window->close();
    ASSERT_TRUE(window->sheet());
    for (QAbstractButton* b : window->sheet()->buttons())
        if (window->sheet()->buttonRole(b) == QMessageBox::AcceptRole)
            b->click();
    EXPECT_EQ(events, (std::vector<std::string>{"exit"}));
}

TEST_F(InstallingTest, WpsResultScreens)
{
    Open(Entry("KS785N", 1));
    // Both result screens share one base class and must behave alike, so each goes through the
    // same steps; backAction returns to the entry screen, from which the next round pushes.
    for (bool linkState : {true, false}) {
        SCOPED_TRACE(linkState);
        events.clear();
        VXWpsResultView* view =
            linkState
                ? static_cast<VXWpsResultView*>(new VXWpsLinkStateView(&actions, window.get()))
                : new VXConfigStateInfoView(&actions, window.get());
        entry->pushView(view);
        EXPECT_FALSE(view->finishButton->isEnabled()) << "disabled until a tile is chosen";
        view->successTile->click();
        // Choosing the tile that is already chosen must not undo the choice, so the button stays
        // enabled.
        view->selectDone(view->successTile);
        EXPECT_TRUE(view->finishButton->isEnabled());
        view->selectDone(view->failTile);
        EXPECT_FALSE(view->finishButton->isEnabled());
        EXPECT_TRUE(view->failTile->isSelect());
        EXPECT_FALSE(view->successTile->isSelect());
        // Called directly because a disabled button ignores clicks; the method itself must refuse
        // while the failure tile is chosen.
        view->finish();
        EXPECT_TRUE(events.empty()) << "failure chosen: finishing only allows going back";
        view->selectDone(view->successTile);
        view->addPrinter->click();
        QApplication::processEvents();
        if (linkState) {
            testing::Shot(window.get(), QStringLiteral("wifisetup_wps_result"));
        }
        view->finish();
        // These screens leave through exitProcess with status 0, which is recorded as "exit 0",
        // while the other result screens record a plain "exit".
        EXPECT_EQ(events, (std::vector<std::string>{"add printer", "flush", "exit 0"}));
        // The exit was only recorded, so the screen is still there and its way back can be tried.
        view->backAction();
        EXPECT_EQ(Current(), entry);
    }
    const std::string log = LogText();
    // The log covers both rounds, so this shows that the line was written in at least one of them.
    EXPECT_NE(log.find("Selected Connect Success"), std::string::npos);
    EXPECT_NE(log.find("Add Printer ? YES"), std::string::npos);
}

} // namespace
} // namespace vx::wifisetup
