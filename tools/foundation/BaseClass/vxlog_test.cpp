/*
 * Fixes the exact text of log lines, what Logger passes to its sinks, and how the file sink opens,
 * rolls, renames and deletes files. The formatter and file tests take their messages from one
 * helper with a set time, so a file can age by a day without waiting. Files are read back while
 * the sink still has them open, so a line must have reached the file when Write returns.
 */
#include "tools/foundation/BaseClass/vxlog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vx::foundation {
namespace {

LogMessage Message(int flag, const QString& text)
{
    LogMessage m;
    // Local time, which FormatLogMessage's toLocalTime leaves unchanged, so the expected lines do
    // not depend on the machine's time zone.
    m.timestamp = QDateTime(QDate(2024, 5, 1), QTime(8, 9, 10, 123), Qt::LocalTime);
    m.flag = flag;
    m.threadId = QStringLiteral("4711");
    m.fileName = QStringLiteral("VXView");
    m.function = QStringLiteral("-[VXView pushView:]");
    m.line = 42;
    m.message = text;
    return m;
}

TEST(VXLogFormatter, LinesAreExact)
{
    struct Case
    {
        int flag;
        const char* line;
    };
    // The last case, 3, has the error and warning bits both set; it matches no single level and
    // takes the short form without file and line.
    const Case cases[] = {
        {kLogInfo, "[2024-05-01 08:09:10.123 TID:  4711] \U0001F7E2 hello"},
        {kLogWarning, "[2024-05-01 08:09:10.123 TID:  4711] \u26A0\uFE0F hello"},
        {kLogDebug,
         "[2024-05-01 08:09:10.123 TID:  4711] \U0001F468\U0001F3FB\u200D\U0001F4BB hello"},
        {kLogError, "[2024-05-01 08:09:10.123 TID:  4711] \u274C <FileName: VXView> <Function: "
                    "-[VXView pushView:]> "
                    "<Line: 42> hello"},
        {kLogVerbose, "[2024-05-01 08:09:10.123 TID:  4711] \U0001F4BC <FileName: VXView> "
                      "<Function: -[VXView pushView:]> "
                      "<Line: 42> hello"},
        {3, "[2024-05-01 08:09:10.123 TID:  4711] (null) hello"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatLogMessage(Message(c.flag, "hello")).toStdString(), c.line) << c.flag;

    LogMessage noTid = Message(kLogInfo, "x");
    // "N/A" is padded to six like an id, which gives the three blanks below.
    noTid.threadId.clear();
    EXPECT_TRUE(FormatLogMessage(noTid).contains("TID:   N/A]"));
    // A message with "%1" in it is not taken as a placeholder.
    EXPECT_TRUE(FormatLogMessage(Message(kLogError, "%1 %2")).endsWith("<Line: 42> %1 %2"));
}

TEST(Logger, CarriesFileFunctionLineAndThread)
{
    // A logger of its own, so the sink does not stay behind in Logger::Shared() for other tests.
    Logger log;
    auto sink = std::make_shared<MemoryLogSink>();
    log.AddSink(sink);
    log.Log(kLogError, "/src/tools/foundation/BaseClass/vxview.cpp", "pushView", 7, "m");
    log.AsLogFn()(vx::LogLevel::Warning, "from a library");
    const auto msgs = sink->Messages();
    ASSERT_EQ(msgs.size(), 2u);
    EXPECT_EQ(msgs[0].fileName, "vxview");
    EXPECT_EQ(msgs[0].function, "pushView");
    EXPECT_EQ(msgs[0].line, 7);
    EXPECT_EQ(msgs[0].threadId, CurrentThreadId());
    EXPECT_EQ(msgs[1].flag, kLogWarning);
    EXPECT_EQ(msgs[1].message, "from a library");
}

TEST(RollingFileSink, WritesFormattedLinesAndRollsByTimeSizeAndCount)
{
    QTemporaryDir dir;
    RollingFileSink::Limits limits;
    limits.rollSeconds = 86400;
    limits.maxBytes = 200;
    limits.maxFiles = 3;
    RollingFileSink sink(dir.path() + "/Logs", "removaltool", limits);
    LogMessage m = Message(kLogInfo, "first");
    sink.Write(m);
    const QString first = sink.CurrentPath();
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), FormatLogMessage(m) + "\n");
    int rolledFd = -1;
    sink.SetOnRoll([&](int fd) { rolledFd = fd; });

    // A day later: a new file.
    m.timestamp = m.timestamp.addSecs(86400);
    // 86400 seconds is exactly the limit, and the sink rolls on reaching it, not only past it.
    sink.Write(m);
    EXPECT_NE(sink.CurrentPath(), first);
    EXPECT_EQ(rolledFd, sink.CurrentFd());

    // Past the size limit: new files; never more than three kept.
    m.message = QString(150, QLatin1Char('x'));
    // After a few rolls the names freed by pruning are used again, so age follows the opening
    // order and not the name.
    for (int i = 0; i < 10; ++i)
        sink.Write(m); // same millisecond each time: names get a counter

    const QStringList files =
        QDir(dir.path() + "/Logs").entryList({"removaltool-*.log"}, QDir::Files);
    EXPECT_EQ(files.size(), 3);
    for (const QString& name : files)
        EXPECT_FALSE(name.contains(QLatin1Char(' '))) << name.toStdString();
    EXPECT_FALSE(QFile::exists(first));
}

TEST(VXLogFileManager, OneNameForEveryFileAndOnlyThatNameIsALog)
{
    QTemporaryDir dir;
    auto manager = std::make_shared<VXLogFileManager>(dir.path() + "/Logs", "printmonitor.log");
    EXPECT_EQ(manager->logsDirectory(), dir.path() + "/Logs");
    EXPECT_EQ(manager->fileName(), "printmonitor.log");
    const QDateTime t = QDateTime::currentDateTime();
    EXPECT_EQ(manager->newLogFileName(t), "printmonitor.log");
    EXPECT_EQ(manager->newLogFileName(t.addDays(3)), "printmonitor.log");
    EXPECT_TRUE(manager->isLogFile("printmonitor.log"));
    // Since the ".1" file is not taken for a log, Prune neither counts nor deletes it; OpenNew
    // replaces it at the next roll.
    EXPECT_FALSE(manager->isLogFile("printmonitor.log.1"));
    EXPECT_FALSE(manager->isLogFile("printmonitor-2024-05-01--08-09-10-123.log"));
    // The default manager, for comparison: a new name each time, a pattern.
    LogFileManager plain(dir.path(), "printmonitor");
    EXPECT_TRUE(plain.isLogFile(plain.newLogFileName(t)));
    // The default pattern wants a hyphen after the base.
    EXPECT_FALSE(plain.isLogFile("printmonitor.log"));

    // A sink over it writes that one file; rolling keeps one earlier
    // generation beside it and writes nothing over.
    RollingFileSink::Limits limits;
    limits.maxBytes = 200;
    RollingFileSink sink(manager, limits);
    LogMessage m = Message(kLogInfo, QString(150, QLatin1Char('a')));
    sink.Write(m);
    EXPECT_EQ(sink.CurrentPath(), dir.path() + "/Logs/printmonitor.log");
    m.message = QString(150, QLatin1Char('b'));
    sink.Write(m); // past 200 bytes: a new file of the same name
    m.message = QString(150, QLatin1Char('c'));
    // The file of a's, by now ".1", is deleted and the file of b's takes that name, so two of the
    // three lines remain.
    sink.Write(m);
    EXPECT_EQ(QDir(dir.path() + "/Logs").entryList(QDir::Files),
              (QStringList{"printmonitor.log", "printmonitor.log.1"}));
    QFile current(dir.path() + "/Logs/printmonitor.log"),
        older(dir.path() + "/Logs/printmonitor.log.1");
    ASSERT_TRUE(current.open(QIODevice::ReadOnly));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_TRUE(current.readAll().contains(QByteArray(150, 'c')));
    EXPECT_TRUE(older.readAll().contains(QByteArray(150, 'b')));
}

TEST(RollingFileSink, UnwritableFolderDropsLinesQuietly)
{
    // /proc takes no new folders, even from root, so opening fails whoever runs the test.
    RollingFileSink sink("/proc/no/such/folder", "x");
    sink.Write(Message(kLogInfo, "lost"));
    EXPECT_EQ(sink.CurrentFd(), -1);
}

} // namespace
} // namespace vx::foundation
