// removaltool's UI-test run: the switches come from the environment, and a
// complete uninstall gets the test configuration's password through a pipe
// to sudo; neither the script's command line, the environment it sees nor
// the tool's log ever holds the password. The refused-password run is
// reported as a failed script.
#include "tools/mac_uninstaller/Manager/uitestservice.h"

#include <QCoreApplication>
#include <QTest>

#include <fstream>
#include <map>

#include "platform/process/fakesudo_testutil.h"
#include "tools/mac_uninstaller/Manager/testsupport.h"

namespace vx::removaltool {
namespace {

// Each test builds a service with Service(), takes its runner, and lets Uninstall() drive a whole
// flow with it. The fake sudo in bin records what it was given, and the tests read that back.
struct RemovalUITest : ::testing::Test
{
    testing::ProductRoot root;
    testing::RecordingAlert alert;
    vx::process::FakeProcessTable processes;
    // Stands in for the process environment; the service looks its switches up here through the
    // lambda in Service().
    std::map<std::string, std::string> env;
    std::shared_ptr<foundation::MemoryLogSink> sink = std::make_shared<foundation::MemoryLogSink>();
    std::string bin, savedPath;

    void SetUp() override
    {
        // The application object must exist before a flow runs, because the script's result is
        // posted to qApp.
        testing::CoreApp();
        foundation::Logger::Shared().AddSink(sink);
        bin = root.dir.path().toStdString() + "/bin";
        ::mkdir(bin.c_str(), 0755);
        ASSERT_TRUE(vx::process::testing::WriteFakeSudo(bin, "7654321"));
        // Kept for TearDown(). The fake's folder goes in front, so "/usr/bin" becomes
        // "<root>/bin:/usr/bin" and a lookup of sudo by name meets the fake first.
        savedPath = std::getenv("PATH");
        ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
        const std::string conf = root.dir.path().toStdString() + "/uitest.conf";
        // The first password is the one given to WriteFakeSudo(), the second differs, so one file
        // serves both the accepted and the refused run.
        std::ofstream(conf) << "AdminPassword = 7654321\nWrongAdminPassword = 11112222\n";
        ::chmod(conf.c_str(), 0644);
    }
    void TearDown() override
    {
        ::setenv("PATH", savedPath.c_str(), 1);
        foundation::Logger::Shared().RemoveAllSinks();
    }
    VXUITestService Service(const QStringList& args)
    {
        foundation::UITestService::Sources s;
        s.arguments = args;
        // The lambda holds the fixture's this, so the service must not outlive the test. A name
        // missing from the map gives an empty value, which is not "YES".
        s.environment = [this](const char* name) {
            const auto it = env.find(name);
            return it == env.end() ? QByteArray() : QByteArray::fromStdString(it->second);
        };
        s.settingsPath = root.dir.path().toStdString() + "/uitest.conf";
        s.settingsOwner = ::getuid();
        return VXUITestService(s);
    }
    // A complete uninstall with the service's runner; the report.
    UninstallReport Uninstall(vx::process::PrivilegedRunner* runner)
    {
        VXUninstallManager::Env menv = root.Env(runner);
        // One fixed queue keeps the run independent of the printers set up on the machine.
        menv.queueList = [] {
            return std::vector<QueueRecord>{{"usb://a", "Varnix KS785N Series", "Office", "q1"}};
        };
        VXUninstallManager manager(menv);
        UninstallFlow::Env fenv{&manager, &alert, &processes};
        // With no active jobs and a deletion that succeeds, the outcome of the report depends on
        // the script alone.
        fenv.activeJobs = [](const QString&) { return 0; };
        fenv.deletePrinter = [](const QString&) { return ScriptResult{true, QString()}; };
        UninstallFlow flow(fenv);
        std::optional<UninstallReport> report;
        QObject::connect(&flow, &UninstallFlow::uninstallFinished,
                         [&](const UninstallReport& r) { report = r; });
        // Must come before deleteAllAction(): it fills the list whose queues are then deleted.
        flow.viewDidApear();
        flow.deleteAllAction();
        // The result arrives through a queued call, so events have to be processed while waiting.
        // 1000 rounds of 5 ms give it roughly 5 seconds.
        for (int i = 0; i < 1000 && !report; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
        return report.value_or(UninstallReport{});
    }
    bool Logged(const std::string& text) const
    {
        for (const QString& line : sink->Texts())
            if (line.toStdString().find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(RemovalUITest, SwitchesComeFromTheEnvironment)
{
    env = {{"printing", "YES"}, {"singleDelete", "YES"}};
    const VXUITestService run = Service({"removaltool", "UITest"});
    EXPECT_TRUE(run.testPrinting());
    EXPECT_TRUE(run.testSingleDelete());
    EXPECT_FALSE(run.testPasswordError());
    // The environment still says "YES"; without the "UITest" argument the switch stays off.
    EXPECT_FALSE(Service({"removaltool"}).testPrinting()) << "not a UI-test run";
    EXPECT_FALSE(Service({"removaltool"}).adminRunner());
}

TEST_F(RemovalUITest, TheScriptGetsThePasswordOnlyThroughThePipe)
{
    const auto runner = Service({"removaltool", "UITest"}).adminRunner();
    ASSERT_TRUE(runner);
    const UninstallReport report = Uninstall(runner.get());
    EXPECT_TRUE(report.Complete()) << report.scriptError.toStdString();
    EXPECT_EQ(vx::process::testing::ReadBack(bin, "stdin"), "7654321");
    const std::string argv = vx::process::testing::ReadBack(bin, "argv");
    // Shows that the record really is of the script's run; on an empty record the next check would
    // pass without proving anything.
    EXPECT_NE(argv.find("uninstall.sh"), std::string::npos) << argv;
    EXPECT_EQ(argv.find("7654321"), std::string::npos) << "not on the command line";
    EXPECT_EQ(vx::process::testing::ReadBack(bin, "env").find("7654321"), std::string::npos);
    EXPECT_FALSE(Logged("7654321")) << "not in the log";
}

TEST_F(RemovalUITest, TheRefusedPasswordRunIsAFailedScript)
{
    // wantsWrongPassword() follows this switch, so the runner sends WrongAdminPassword.
    env = {{"passwordError", "YES"}};
    const auto runner = Service({"removaltool", "UITest"}).adminRunner();
    ASSERT_TRUE(runner);
    const UninstallReport report = Uninstall(runner.get());
    EXPECT_FALSE(report.Complete());
    // The queue is still deleted in this run, so the script alone makes the report incomplete.
    EXPECT_FALSE(report.scriptOk);
    EXPECT_EQ(vx::process::testing::ReadBack(bin, "stdin"), "11112222");
    EXPECT_FALSE(Logged("11112222"));
}

} // namespace
} // namespace vx::removaltool
