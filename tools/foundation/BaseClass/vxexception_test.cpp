/*
 * Checks crash reporting by its results: a forked child installs the handler, raises a signal or
 * lets an exception escape, and the parent judges the wait status and the text left in a file.
 * Memory is not shared after the fork, so the status and the file have to carry the outcome. Two
 * tests need no child, since they compare the signal and report texts directly.
 */
#include "tools/foundation/BaseClass/vxexception.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>
#include <thread>

#include "tools/foundation/BaseClass/toolstart.h"
#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::foundation {
namespace {

VXExceptionHandler::Info TestInfo()
{
    return {"foundation_test", "/opt/bin/foundation_test", "org.example.tool.QD7176", "2.0 (7)",
            "Debian 12"};
}

// Runs body in a child process with the handlers installed and the report
// going to a file; answers the wait status and the file's text.
std::pair<int, QString> InChild(const std::function<void()>& body)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/report.log";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child leaves by _exit or by a signal. Neither runs destructors, so its copy of dir
        // does not delete the folder before the parent has read the report.
        const int fd = ::open(path.toUtf8().constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
        auto sink = std::make_shared<RollingFileSink>(dir.path() + "/rolled", "t");
        Logger::Shared().AddSink(sink);
        VXExceptionHandler::uncaughtExceptionHandler(TestInfo(), fd);
        // OpenNew calls this callback for the first file too, not just for later rolls. The empty
        // one replaces whatever was set before, so an opening by the sink leaves the report going
        // to fd.
        sink->SetOnRoll([](int) {}); // the file logger stays separate here
        body();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    QString text;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(f.readAll());
    return {status, text};
}

TEST(VXExceptionHandler, SignalTexts)
{
    EXPECT_EQ(VXExceptionHandler::SignalText(SIGSEGV), "Signal SIGSEGV was raised!\n");
    EXPECT_EQ(VXExceptionHandler::SignalText(SIGALRM), "Signal SIGALRM was raised!\n");
    // SIGTRAP gets its number, 5, instead of a name, and this form has no line end.
    EXPECT_EQ(VXExceptionHandler::SignalText(SIGTRAP), "Signal 5 was raised!");
}

TEST(VXExceptionHandler, ReportTextFieldOrder)
{
    // The symbols text goes in with CR LF line ends and is expected back unchanged between its two
    // marker lines.
    const QString r =
        VXExceptionHandler::ReportText("NSRangeException", "index 3 beyond bounds", TestInfo(),
                                       "2024-05-01 08:09:10.010 +0800", "UUID-1", "a\r\nb\r\n");
    // The process id is the one part that varies from run to run. ReportText runs in this process,
    // so getpid gives the same number.
    const QString expected =
        QStringLiteral(
            "\n[ Uncaught Exception ]\n\nName: NSRangeException, \n\nReason: index 3 beyond bounds"
            "\n\nProcess: foundation_test [%1]\n\nPath: /opt/bin/foundation_test\n\n"
            "Identifier: org.example.tool.QD7176\n\nVersion: 2.0 (7)\n\n"
            "Date/Time: 2024-05-01 08:09:10.010 +0800\n\nOS Version: Debian 12\n\n"
            "Anonymous UUID: UUID-1\n\n[ Fe Symbols Start ]\na\r\nb\r\n[ Fe Symbols End ]\n\n")
            .arg(::getpid());
    EXPECT_EQ(r, expected);
}

TEST(VXExceptionHandler, SegfaultWritesOneReportAndDiesBySignal)
{
    const auto [status, text] = InChild([] { ::raise(SIGSEGV); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV); // not "exit 0"
    // The sink added by InChild writes under "rolled", so its lines cannot add to this count.
    EXPECT_EQ(text.count("[ Uncaught Exception ]"), 1);
    EXPECT_TRUE(text.contains(
        QString::fromUtf8("\u274C <FileName: vxexception> <Function: HandleException>")));
    EXPECT_TRUE(text.contains(QString::fromUtf8("崩溃信息：\n[ Uncaught Exception ]")));
    EXPECT_TRUE(text.contains("Name: UncaughtExceptionHandlerSignalExceptionName, \n\nReason: "
                              "Signal SIGSEGV was raised!\n"));
    EXPECT_TRUE(text.contains("Path: /opt/bin/foundation_test\n\nIdentifier: "
                              "org.example.tool.QD7176\n\nVersion: 2.0 (7)"));
    EXPECT_TRUE(text.contains("OS Version: Debian 12\n\nAnonymous UUID: "));
    EXPECT_TRUE(text.contains("UncaughtExceptionHandlerSignalKey = 11;"));
    EXPECT_TRUE(text.contains("[ Fe Symbols End ]"));
    // "ss.sss": the seconds again, three digits, then the zone.
    const QRegularExpression date(
        R"(Date/Time: \d{4}-\d\d-\d\d \d\d:\d\d:(\d\d)\.0(\d\d) [+-]\d{4}\n)");
    const auto match = date.match(text);
    ASSERT_TRUE(match.hasMatch()) << text.toStdString();
    // At 08:09:10 the report has 08:09:10.010: the first group takes 10 as the seconds, the second
    // takes the two digits after the fraction's 0, again 10.
    EXPECT_EQ(match.captured(1), match.captured(2));
    // Without the multiline option ^ matches just the start of the text, so the log-line head must
    // come before everything else in the file.
    EXPECT_TRUE(QRegularExpression(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} TID: *\d+\] )")
                    .match(text)
                    .hasMatch());
}

TEST(VXExceptionHandler, OtherFaultsAndNonFatalSignals)
{
    const auto [trapStatus, trapText] = InChild([] { ::raise(SIGTRAP); });
    ASSERT_TRUE(WIFSIGNALED(trapStatus));
    EXPECT_EQ(WTERMSIG(trapStatus), SIGTRAP);
    EXPECT_TRUE(trapText.contains("Reason: Signal 5 was raised!\n\nProcess: "));
    EXPECT_EQ(trapText.count("[ Uncaught Exception ]"), 1);

    // A broken pipe is reported and the tool goes on (here: to exit 0).
    const auto [pipeStatus, pipeText] = InChild([] {
        ::raise(SIGPIPE);
        ::raise(SIGPIPE);
    });
    // SIGPIPE would by default end the process, so a normal exit shows that the handler returned.
    // Two reports show that it was still in place for the second signal.
    ASSERT_TRUE(WIFEXITED(pipeStatus));
    EXPECT_EQ(WEXITSTATUS(pipeStatus), 0);
    EXPECT_EQ(pipeText.count("Reason: Signal SIGPIPE was raised!\n"), 2);
}

TEST(VXExceptionHandler, UncaughtExceptionIsLoggedOnceThenAborts)
{
    QTemporaryDir dir;
    const QString logDir = dir.path() + "/logs";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
        auto sink = std::make_shared<RollingFileSink>(logDir, "t");
        Logger::Shared().AddSink(sink);
        // CurrentFd is -1 until a file is open, so the file is opened before its descriptor is
        // handed over.
        sink->OpenNow(QDateTime::currentDateTime());
        VXExceptionHandler::uncaughtExceptionHandler(TestInfo(), sink->CurrentFd());
        // gtest would catch an exception of the test body: let it escape a
        // thread instead, which ends in std::terminate as in the tool.
        std::thread([] { throw std::out_of_range("index 3 beyond bounds"); }).join();
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    const QStringList files = QDir(logDir).entryList({"t-*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(logDir + "/" + files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    // Logger and crash handler share this file here, so a report written through both would be
    // counted twice.
    EXPECT_EQ(text.count("[ Uncaught Exception ]"), 1);
    EXPECT_TRUE(text.contains("Name: std::out_of_range, \n\nReason: index 3 beyond bounds\n\n"));
    EXPECT_TRUE(text.contains(QString::fromUtf8("<Function: HandleException>")));
    EXPECT_TRUE(text.contains("\r\n[ Fe Symbols End ]"));
}

TEST(ToolStart, CrashReportFollowsTheLogFile)
{
    QTemporaryDir dir;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::open("/dev/null", O_WRONLY), STDERR_FILENO);
        ToolLogging logging = StartToolLogging("tool", TestInfo(), dir.path(), false);
        // Goes to the log file before the signal, so the text read below must hold this line as
        // well as the report.
        VXLogInfo("started");
        ::raise(SIGBUS);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
    const QStringList files = QDir(dir.path()).entryList({"tool-*.log"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile f(dir.path() + "/" + files[0]);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QString::fromUtf8("\U0001F7E2 started\n")));
    EXPECT_TRUE(text.contains("Reason: Signal SIGBUS was raised!\n"));
}

} // namespace
} // namespace vx::foundation
