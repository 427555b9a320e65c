/*
 * Turns log calls into messages and hands them to the sinks: memory, syslog or a rolling file.
 * Logger::Log fills in one LogMessage and calls the sinks in the caller's thread, in the order
 * they were added. The file sink opens its file at the first write unless OpenNow came earlier,
 * opens a new one when the file is too old or would grow too large, and then prunes old files.
 * OpenNew and Prune take no lock themselves and expect the caller to hold the sink's m_mutex.
 */
#include "tools/foundation/BaseClass/vxlog.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "platform/io/fileio.h"

namespace vx::foundation {

QString LogMarker(int flag)
{
    switch (flag) {
    case kLogError:
        return QString::fromUtf8("\u274C");
    case kLogWarning:
        return QString::fromUtf8("\u26A0\uFE0F");
    case kLogInfo:
        return QString::fromUtf8("\U0001F7E2");
    case kLogDebug:
        return QString::fromUtf8("\U0001F468\U0001F3FB\u200D\U0001F4BB");
    case kLogVerbose:
        return QString::fromUtf8("\U0001F4BC");
    default:
        return QStringLiteral("(null)");
    }
}

QString FormatLogMessage(const LogMessage& m)
{
    const QString date =
        m.timestamp.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QString tid =
        QStringLiteral("%1").arg(m.threadId.isEmpty() ? QStringLiteral("N/A") : m.threadId, 6);
    const QString head = QStringLiteral("[%1 TID:%2] %3 ").arg(date, tid, LogMarker(m.flag));
    // The message goes in by the last arg call, and head is joined with +, so a "%1" in the
    // message stays as it is.
    if (m.flag == kLogError || m.flag == kLogVerbose)
        return head + QStringLiteral("<FileName: %1> <Function: %2> <Line: %3> %4")
                          .arg(m.fileName, m.function)
                          .arg(m.line)
                          .arg(m.message);
    return head + m.message;
}

QString LogFileName(const char* file)
{
    return QFileInfo(QString::fromUtf8(file ? file : "")).completeBaseName();
}

QString CurrentThreadId() { return QString::number(static_cast<long long>(::syscall(SYS_gettid))); }

void Logger::AddSink(std::shared_ptr<LogSink> sink)
{
    std::lock_guard<std::mutex> lock(m_sinksMutex);
    m_sinks.push_back(std::move(sink));
}

void Logger::RemoveAllSinks()
{
    std::lock_guard<std::mutex> lock(m_sinksMutex);
    m_sinks.clear();
}

void Logger::Log(int flag, const char* file, const char* function, long line,
                 const QString& message)
{
    LogMessage m;
    m.timestamp = QDateTime::currentDateTime();
    m.flag = flag;
    m.threadId = CurrentThreadId();
    m.fileName = LogFileName(file);
    m.function = QString::fromUtf8(function ? function : "");
    m.line = line;
    m.message = message;
    // The sinks are called from a copy, without the lock: a slow sink does not block AddSink, and
    // one removed meanwhile lives on until this message is written.
    std::vector<std::shared_ptr<LogSink>> sinks;
    {
        std::lock_guard<std::mutex> lock(m_sinksMutex);
        sinks = m_sinks;
    }
    for (const auto& s : sinks)
        s->Write(m);
}

vx::LogFn Logger::AsLogFn()
{
    return [this](vx::LogLevel level, std::string_view text) {
        // The level's number is the index, so this order must match vx::LogLevel; Warning, for
        // one, takes index 2.
        static constexpr int kFlags[] = {kLogDebug, kLogInfo, kLogWarning, kLogError};
        Log(kFlags[static_cast<int>(level)], "", "", 0,
            QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    };
}

Logger& Logger::Shared()
{
    static Logger logger;
    return logger;
}

void MemoryLogSink::Write(const LogMessage& m)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.push_back(m);
}

std::vector<LogMessage> MemoryLogSink::Messages() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
}

std::vector<QString> MemoryLogSink::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<QString> out;
    for (const LogMessage& m : m_messages)
        out.push_back(m.message);
    return out;
}

void MemoryLogSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
}

SyslogSink::SyslogSink(const QString& ident) : m_ident(ident.toUtf8())
{
    ::openlog(m_ident.constData(), LOG_PID, LOG_USER);
}

SyslogSink::~SyslogSink() { ::closelog(); }

void SyslogSink::Write(const LogMessage& m)
{
    int priority = LOG_INFO;
    switch (m.flag) {
    case kLogError:
        priority = LOG_ERR;
        break;
    case kLogWarning:
        priority = LOG_WARNING;
        break;
    case kLogDebug:
    case kLogVerbose:
        priority = LOG_DEBUG;
        break;
    default:
        break;
    }
    ::syslog(priority, "%s",
             (LogMarker(m.flag) + QLatin1Char(' ') + m.message).toUtf8().constData());
}

// The fields run from year to milliseconds with fixed widths, so sorting by name sorts by opening
// time, which Prune relies on for files of earlier runs.
QString LogFileManager::newLogFileName(const QDateTime& now) const
{
    return QStringLiteral("%1-%2.log")
        .arg(m_base, now.toString(QStringLiteral("yyyy-MM-dd--HH-mm-ss-zzz")));
}

// Prune may delete whatever this accepts. The hyphen keeps base "tool" from taking
// "toolbox-1.log".
bool LogFileManager::isLogFile(const QString& fileName) const
{
    return fileName.startsWith(m_base + QLatin1Char('-')) &&
           fileName.endsWith(QLatin1String(".log"));
}

// m_folder is read from m_manager, since the parameter has been moved from; this needs m_manager
// declared before m_folder.
RollingFileSink::RollingFileSink(std::shared_ptr<const LogFileManager> manager, Limits limits)
    : m_manager(std::move(manager)), m_folder(m_manager->logsDirectory()), m_limits(limits)
{
}

RollingFileSink::RollingFileSink(QString folder, QString baseName, Limits limits)
    : RollingFileSink(std::make_shared<LogFileManager>(std::move(folder), std::move(baseName)),
                      limits)
{
}

RollingFileSink::~RollingFileSink()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString RollingFileSink::CurrentPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_path;
}

int RollingFileSink::CurrentFd() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fd;
}

// The callback runs with m_mutex held, so it must not call this sink or log through it: the mutex
// is not recursive. It is not told of a file that is already open.
void RollingFileSink::SetOnRoll(std::function<void(int)> onRoll)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onRoll = std::move(onRoll);
}

bool RollingFileSink::OpenNow(const QDateTime& now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fd >= 0 || OpenNew(now);
}

bool RollingFileSink::OpenNew(const QDateTime& now)
{
    QDir().mkpath(m_folder);
    const QString name = m_manager->newLogFileName(now);
    QString path = QDir(m_folder).filePath(name);
    if (m_manager->reusesName()) {
        // One name for every file: the one it replaces becomes "<name>.1"
        // (replacing the generation before), so nothing is written over.
        if (QFileInfo::exists(path)) {
            QFile::remove(path + QStringLiteral(".1"));
            QFile::rename(path, path + QStringLiteral(".1"));
        }
    } else {
        // Two files opened in the same millisecond get a counter.
        const QString stem = name.endsWith(QLatin1String(".log")) ? name.chopped(4) : name;
        // For "t-X.log" this tries "t-X-1.log", then "t-X-2.log", and takes the first free name;
        // isLogFile accepts these too.
        for (int i = 1; QFileInfo::exists(path); ++i)
            path = QDir(m_folder).filePath(QStringLiteral("%1-%2.log").arg(stem).arg(i));
    }
    // O_APPEND puts each write at the file's end, whether it is a log line or a crash report.
    // O_NOFOLLOW refuses a symbolic link at this name.
    const int fd = ::open(path.toUtf8().constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    // The crash report may still hold the old descriptor: hand it the new
    // one before the old one closes.
    if (m_onRoll)
        m_onRoll(fd);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_path = path;
    m_opened = now;
    m_size = 0;
    // With one fixed name each opening yields the same path. Without this removal it would be
    // listed eight times after eight openings, and Prune with maxFiles 7 would delete the file in
    // use.
    m_created.removeAll(QFileInfo(path).absoluteFilePath());
    m_created << QFileInfo(path).absoluteFilePath();
    Prune();
    return true;
}

void RollingFileSink::Prune()
{
    // Files of earlier runs first, in name order (names carry the opening
    // time), then this sink's own in the order it opened them.
    QStringList order;
    const QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        if (m_manager->isLogFile(f.fileName()) && !m_created.contains(f.absoluteFilePath()))
            order << f.absoluteFilePath();
    }
    order << m_created;
    // With 5 files and maxFiles 3, i is 0 and 1, so the two oldest go; the file just opened is
    // last in the list.
    for (int i = 0; i + m_limits.maxFiles < order.size(); ++i) {
        QFile::remove(order[i]);
        m_created.removeAll(order[i]);
    }
}

void RollingFileSink::Write(const LogMessage& m)
{
    const QByteArray line = (FormatLogMessage(m) + QLatin1Char('\n')).toUtf8();
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool tooOld = m_fd >= 0 && m_opened.secsTo(m.timestamp) >= m_limits.rollSeconds;
    // With maxBytes 200, a line of 20 bytes after 190 rolls, as 210 > 200. An empty file is not
    // rolled for size, so a line longer than the limit still gets written.
    const bool tooBig = m_fd >= 0 && m_size + line.size() > m_limits.maxBytes && m_size > 0;
    // If a new file cannot be opened, the old descriptor stays in use. The line is dropped only
    // when there is none, and the next Write tries again.
    if ((m_fd < 0 || tooOld || tooBig) && !OpenNew(m.timestamp) && m_fd < 0)
        return;
    if (vx::WriteAll(m_fd, line.constData(), static_cast<std::size_t>(line.size())))
        m_size += line.size();
}

} // namespace vx::foundation
