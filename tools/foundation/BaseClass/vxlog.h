// The tools' logging: one Logger per tool that hands every message to its
// sinks (the system log, a rolling log file, a test's memory), and the line
// format of the log file (FormatLogMessage). Flags are the level bits the log
// file marks: 1 error, 2 warning, 4 info, 8 debug, 16 verbose.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/log.h"

namespace vx::foundation {

enum LogFlag : int
{
    kLogError = 1,
    kLogWarning = 2,
    kLogInfo = 4,
    kLogDebug = 8,
    kLogVerbose = 16
};

struct LogMessage
{
    QDateTime timestamp;
    int flag = kLogInfo;
    QString threadId; // the kernel's thread id of the logging thread, in decimal
    QString fileName; // the source file without folders and extension ("vxview")
    QString function; // as the compiler spells it
    long line = 0;
    QString message;
};

// The level marker of a flag; "(null)" for any value that is not one bit above.
QString LogMarker(int flag);

// The log-file line of one message (no line end):
// "[yyyy-MM-dd HH:mm:ss.SSS TID:%6s] marker message", and for errors and
// verbose messages "... marker <FileName: f> <Function: fn> <Line: n> message".
QString FormatLogMessage(const LogMessage& m);

class LogSink
{
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogMessage& m) = 0;
};

class Logger
{
public:
    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveAllSinks();

    // Synchronous: every sink has the line when this returns.
    void Log(int flag, const char* file, const char* function, long line, const QString& message);

    // This logger as the libraries' LogFn.
    vx::LogFn AsLogFn();

    // The tool's one logger (its main adds the sinks).
    static Logger& Shared();

private:
    std::mutex m_sinksMutex;
    std::vector<std::shared_ptr<LogSink>> m_sinks;
};

// Messages kept in memory, for tests.
class MemoryLogSink : public LogSink
{
public:
    void Write(const LogMessage& m) override;
    std::vector<LogMessage> Messages() const;
    std::vector<QString> Texts() const; // message texts only
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<LogMessage> m_messages;
};

// The system log (syslog), with its own short format: "marker message".
class SyslogSink : public LogSink
{
public:
    explicit SyslogSink(const QString& ident);
    ~SyslogSink() override;
    void Write(const LogMessage& m) override;

private:
    QByteArray m_ident; // openlog keeps the pointer
};

// Names a tool's log files and tells which files of its folder are its logs.
// The default names every new file "<base>-yyyy-MM-dd--HH-mm-ss-zzz.log"
// and takes every "<base>-*.log" for one of them.
class LogFileManager
{
public:
    LogFileManager(QString logsDirectory, QString baseName)
        : m_dir(std::move(logsDirectory)), m_base(std::move(baseName))
    {
    }
    virtual ~LogFileManager() = default;
    const QString& logsDirectory() const { return m_dir; }
    // The name of a new log file opened at `now`.
    virtual QString newLogFileName(const QDateTime& now) const;
    // A file of the folder is one of these logs.
    virtual bool isLogFile(const QString& fileName) const;
    // Every new log file bears the same name: rolling keeps the file it
    // replaces as "<name>.1" (one earlier generation).
    virtual bool reusesName() const { return false; }

private:
    QString m_dir, m_base;
};

// A log-file manager with one fixed file name: every new log file bears
// it, and only a file of exactly that name is taken for a log. No tool
// uses it; a tool that wants one file of a known name would.
class VXLogFileManager : public LogFileManager
{
public:
    // The folder and the file name (initWithLogsDirectory:fileName:).
    VXLogFileManager(QString logsDirectory, QString fileName)
        : LogFileManager(std::move(logsDirectory), fileName), m_fileName(std::move(fileName))
    {
    }
    const QString& fileName() const { return m_fileName; }
    QString newLogFileName(const QDateTime&) const override { return m_fileName; }
    bool isLogFile(const QString& name) const override { return name == m_fileName; }
    bool reusesName() const override { return true; }

private:
    QString m_fileName;
};

// A log file in `folder` that is replaced by a new one when it is older than
// rollSeconds or larger than maxBytes; at most maxFiles files are kept (the
// oldest go). Files are named "<base>-yyyy-MM-dd--HH-mm-ss-zzz.log" (no
// blanks, so the names need no quoting in a shell).
class RollingFileSink : public LogSink
{
public:
    struct Limits
    {
        qint64 rollSeconds = 86400;
        qint64 maxBytes = 104857600;
        int maxFiles = 7;
    };
    RollingFileSink(std::shared_ptr<const LogFileManager> manager, Limits limits);
    RollingFileSink(QString folder, QString baseName, Limits limits);
    RollingFileSink(QString folder, QString baseName) : RollingFileSink(folder, baseName, Limits{})
    {
    }
    ~RollingFileSink() override;
    void Write(const LogMessage& m) override;

    QString CurrentPath() const;
    // The descriptor of the current file (for the crash report, which writes
    // with write(2) only); -1 before the first file is open.
    int CurrentFd() const;
    // Called with the new descriptor whenever a new file is opened.
    void SetOnRoll(std::function<void(int fd)> onRoll);
    // Opens the first file now (normally done by the first Write).
    bool OpenNow(const QDateTime& now);

private:
    bool OpenNew(const QDateTime& now);
    void Prune();

    mutable std::mutex m_mutex;
    std::shared_ptr<const LogFileManager> m_manager;
    QString m_folder;
    Limits m_limits;
    int m_fd = -1;
    QString m_path;
    QDateTime m_opened;
    qint64 m_size = 0;
    std::function<void(int)> m_onRoll;
    QStringList m_created; // the files this sink opened, oldest first
};

// The source file's name without folders and extension.
QString LogFileName(const char* file);
// The calling thread's kernel id, in decimal.
QString CurrentThreadId();

} // namespace vx::foundation

#define VX_LOG(flag, msg)                                                                          \
    ::vx::foundation::Logger::Shared().Log((flag), __FILE__, Q_FUNC_INFO, __LINE__, (msg))
#define VXLogError(msg) VX_LOG(::vx::foundation::kLogError, msg)
#define VXLogWarn(msg) VX_LOG(::vx::foundation::kLogWarning, msg)
#define VXLogInfo(msg) VX_LOG(::vx::foundation::kLogInfo, msg)
#define VXLogDebug(msg) VX_LOG(::vx::foundation::kLogDebug, msg)
#define VXLogVerbose(msg) VX_LOG(::vx::foundation::kLogVerbose, msg)
