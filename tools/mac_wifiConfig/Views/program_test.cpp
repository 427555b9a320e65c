// wifisetup as a user meets it. In this process: the program object that
// main builds, on the simulated printer, driven by key events through the
// real quit paths (the WPS way to its end, the quit question, the success
// screen's Finish) until exec() returns, within seconds and with a small
// log. As its own process: --help and --version without a display, a usage
// mistake, no display, a second instance, SIGTERM, and the log folder.
#include "tools/mac_wifiConfig/Views/program.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/usb/usbsim.h"
#include "tests/printersim/printersim.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/programrun_testutil.h"
#include "tools/foundation/Common/uitest_keys.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_wifiConfig/Manager/testsupport.h"

namespace vx::wifisetup {
namespace {

using foundation::testing::Key;
using foundation::testing::UiApp;

class WifiSetupProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UiApp();
        QDir(root.path()).mkpath("ProductModules");
        testing::WriteProductConfig((root.path() + "/ProductModules").toStdString(),
                                    testing::Entry("KS785N", 1));
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Plug(printer->Device());
        wlanState.state = wlan::WlanState{"wlp2s0", true, "HomeNet", -50, 1, 4};
        scanner->Set({{"HomeNet", "", wlan::kModeWpa2Personal, 75}});
        // The real exit: the application object's farewell and the end of the loop.
        foundation::VXApp::Env env = foundation::VXApp::SystemEnv(":/vx/wifisetup/lang");
        env.localeLanguageCode = [] { return QStringLiteral("en"); };
        env.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        env.wlan = &wlanState;
        env.keychain = &keychain;
        app = std::make_unique<foundation::VXApp>(env);
        foundation::VXApp::SetShared(app.get());
        app->appLanguage();
        // A log file like the tool's, whose size tells a loop.
        logFile = std::make_shared<foundation::RollingFileSink>(root.path() + "/log", "wifisetup");
        foundation::Logger::Shared().AddSink(logFile);

        WifiSetupConfig config;
        config.app = app.get();
        config.productRoot = root.path().toStdString();
        config.tuneServer = [this](roziz::ServerConfig& sc) {
            sc.bus = &bus;
            sc.wlan = scanner;
            sc.log = [](vx::LogLevel, std::string_view) {};
        };
        config.location = std::make_unique<location::FakePermission>(location::kAuthorized);
        config.settings = &settings;
        config.destinations = [] { return std::vector<PrintDestination>{}; };
        program = std::make_unique<WifiSetupProgram>(std::move(config));
        program->Start();
        QWidget* window = program->wizard().window.get();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }
    void TearDown() override
    {
        program.reset();
        foundation::Logger::Shared().RemoveAllSinks();
        foundation::VXApp::SetShared(nullptr);
    }

    // Presses keys where the focus is, one per turn of the event loop, then
    // runs the loop until the program ends it (or 10 s pass): the status.
    int Drive(std::vector<std::function<void()>> steps)
    {
        return foundation::testing::RunWithKeys(std::move(steps), &elapsedMs);
    }
    qint64 LogBytes() const { return QFileInfo(logFile->CurrentPath()).size(); }
    foundation::VXView* Current() const { return program->wizard().window->contentView(); }

    QTemporaryDir root;
    usb::SimBus bus;
    std::unique_ptr<printersim::Printer> printer;
    wlan::FakeWlan wlanState;
    keychain::FakeKeychain keychain;
    std::shared_ptr<wlan::FakeScanner> scanner = std::make_shared<wlan::FakeScanner>();
    QSettings settings{root.path() + "/settings.ini", QSettings::IniFormat};
    std::unique_ptr<foundation::VXApp> app;
    std::shared_ptr<foundation::RollingFileSink> logFile;
    std::unique_ptr<WifiSetupProgram> program;
    qint64 elapsedMs = 0;
};

TEST_F(WifiSetupProgramTest, TheWpsWayEndsTheProgramFromTheKeyboard)
{
    WifiWizard& w = program->wizard();
    const int status = Drive({
        Key(Qt::Key_Tab),    // from the USB tile to the WPS tile
        Key(Qt::Key_Space),  // choose WPS
        Key(Qt::Key_Return), // Next: how WPS is started (the Wi-Fi button is chosen)
        Key(Qt::Key_Return), // Next: the Wi-Fi button's instructions
        Key(Qt::Key_Return), // Next: what does the printer report?
        Key(Qt::Key_Space),  // the success tile has the focus: choose it
        Key(Qt::Key_Return), // Finish
    });
    EXPECT_EQ(status, 0);
    EXPECT_LT(elapsedMs, 5000);
    EXPECT_EQ(Current(), w.wpsStateInfo);
    EXPECT_LT(LogBytes(), 64 * 1024) << "no loop filled the log";
}

TEST_F(WifiSetupProgramTest, TheQuitQuestionEndsTheProgram)
{
    const int status = Drive({
        [this] { program->wizard().window->close(); }, // the window's close button
        Key(Qt::Key_Return), // the question has the focus: its default, OK
    });
    EXPECT_EQ(status, 0);
    EXPECT_LT(elapsedMs, 5000);
    EXPECT_LT(LogBytes(), 64 * 1024);
}

TEST_F(WifiSetupProgramTest, FinishOnTheSuccessScreenEndsTheProgram)
{
    WifiWizard& w = program->wizard();
    const int status = Drive({
        [&w] { w.start->pushView(w.complete); },
        Key(Qt::Key_Return), // Finish is the default and has the focus
    });
    EXPECT_EQ(status, 0);
    EXPECT_LT(elapsedMs, 5000);
    EXPECT_LT(LogBytes(), 64 * 1024);
}

// ---- the program itself

const std::string kProgram = WIFISETUP_EXE;

TEST(WifiSetupCommandLine, AnswersWithoutADisplayAndSaysWhyItCannotStart)
{
    foundation::testing::CheckToolCommandLine(kProgram, "wifisetup");
}

TEST(WifiSetupCommandLine, OneInstanceLogsInTheStateFolderAndEndsOnSigterm)
{
    foundation::testing::CheckSingleInstanceAndLog(kProgram, "wifisetup", {});
}

} // namespace
} // namespace vx::wifisetup
