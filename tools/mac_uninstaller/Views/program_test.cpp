// removaltool as a user meets it. In this process: the program object that
// main builds, driven by key events through the real quit paths (the quit
// question, a complete uninstall to the finish page's Done, the finish
// page ending the tool by itself) until exec() returns, within seconds and
// with a small log. As its own process: the command line without a display,
// a second instance, SIGTERM and the log folder.
#include "tools/mac_uninstaller/Views/program.h"

#include <QApplication>
#include <QFileInfo>
#include <QTest>

#include <gtest/gtest.h>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/programrun_testutil.h"
#include "tools/foundation/Common/uitest_keys.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_uninstaller/Manager/testsupport.h"

namespace vx::removaltool {
namespace {

using foundation::testing::Key;
using foundation::testing::RunWithKeys;

class RemovalToolProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation::testing::UiApp();
        foundation::VXApp::Env env = foundation::VXApp::SystemEnv(":/vx/removaltool/lang");
        env.localeLanguageCode = [] { return QStringLiteral("en"); };
        env.preferredLanguages = [] { return QStringList{QStringLiteral("en-US")}; };
        app = std::make_unique<foundation::VXApp>(env);
        foundation::VXApp::SetShared(app.get());
        app->appLanguage();
        logFile =
            std::make_shared<foundation::RollingFileSink>(root.dir.path() + "/log", "removaltool");
        foundation::Logger::Shared().AddSink(logFile);
    }
    void TearDown() override
    {
        program.reset();
        foundation::Logger::Shared().RemoveAllSinks();
        foundation::VXApp::SetShared(nullptr);
    }
    void Open(int finishQuitMs = 10000)
    {
        RemovalToolConfig config;
        config.app = app.get();
        config.bundleIdentifier = QStringLiteral("org.varnix.removaltool." VX_SERIES);
        config.productRoot = root.dir.path();
        config.runner = &runner;
        config.processes = &processes;
        config.trustedOwner = ::getuid();
        config.finishQuitMs = finishQuitMs;
        config.queueList = [this] { return queues; };
        config.activeJobs = [](const QString&) { return 0; };
        config.deletePrinter = [this](const QString& q) {
            queues.erase(std::remove_if(queues.begin(), queues.end(),
                                        [&q](const QueueRecord& r) { return r.name == q; }),
                         queues.end());
            return ScriptResult{true, QString()};
        };
        // The test's product root keeps everything under it.
        QDir(root.dir.path()).mkpath("ProductModules");
        QFile::copy(root.cfgPath(), root.dir.path() + "/ProductModules/product.cfg");
        program = std::make_unique<RemovalToolProgram>(std::move(config));
        program->Start();
        program->window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&program->window()));
    }
    qint64 LogBytes() const { return QFileInfo(logFile->CurrentPath()).size(); }

    testing::ProductRoot root;
    vx::process::FakePrivilegedRunner runner;
    vx::process::FakeProcessTable processes;
    std::vector<QueueRecord> queues{
        {"usb://a", "Varnix KS785N Series", "KS785N Office", "KS785N"},
        {"usb://b", "Varnix KS785ADN Series", "KS785ADN Lab", "KS785ADN"}};
    std::unique_ptr<foundation::VXApp> app;
    std::shared_ptr<foundation::RollingFileSink> logFile;
    std::unique_ptr<RemovalToolProgram> program;
    qint64 elapsedMs = 0;
};

TEST_F(RemovalToolProgramTest, TheQuitQuestionEndsTheProgram)
{
    Open();
    const int status = RunWithKeys(
        {[this] { program->window().close(); }, Key(Qt::Key_Return)}, // the question's default: OK
        &elapsedMs);
    EXPECT_EQ(status, 0);
    EXPECT_LT(elapsedMs, 5000);
    EXPECT_LT(LogBytes(), 64 * 1024) << "no loop filled the log";
}

TEST_F(RemovalToolProgramTest, ACompleteUninstallEndsOnDoneFromTheKeyboard)
{
    Open();
    std::vector<std::function<void()>> steps = {
        Key(Qt::Key_Tab), Key(Qt::Key_Tab), // from the list past Delete Selected
        Key(Qt::Key_Space)};                // Delete All
    // Once the work has ended the finish page shows, Done with the focus.
    for (int i = 0; i < 100; ++i)
        steps.push_back([this] {
            if (program->window().contentView()->objectName() == "VXFinishView")
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
    const int status = RunWithKeys(steps, &elapsedMs);
    EXPECT_EQ(status, 0);
    EXPECT_LT(elapsedMs, 5000);
    EXPECT_TRUE(queues.empty());
    EXPECT_EQ(runner.Calls().size(), 1u);
    EXPECT_LT(LogBytes(), 64 * 1024);
}

TEST_F(RemovalToolProgramTest, TheFinishPageEndsTheProgramByItself)
{
    Open(50); // the ten seconds, shortened
    const int status = RunWithKeys({[this] { program->flow().deleteAllAction(); }}, &elapsedMs);
    EXPECT_EQ(status, 0);
    EXPECT_LT(elapsedMs, 5000);
    EXPECT_LT(LogBytes(), 64 * 1024);
}

const std::string kProgram = REMOVALTOOL_EXE;

TEST(RemovalToolCommandLine, AnswersWithoutADisplayAndSaysWhyItCannotStart)
{
    foundation::testing::CheckToolCommandLine(kProgram, "removaltool");
}

TEST(RemovalToolCommandLine, OneInstanceLogsInTheStateFolderAndEndsOnSigterm)
{
    foundation::testing::CheckSingleInstanceAndLog(kProgram, "removaltool",
                                                   {{"CUPS_SERVER", std::string("127.0.0.1:1")}});
}

} // namespace
} // namespace vx::removaltool
