// What every windowed tool does before and right after its application
// object exists: answer --help and --version without a display, refuse
// anything else on the command line, say why it cannot start (no display,
// another instance of the same user), hold its single-instance lock, end
// cleanly on SIGTERM, and log to the system log and to a rolling file in the
// user's state folder (a new file each day or past 100 MiB, seven kept), with
// the crash report writing to that file's descriptor.
//
// Exit statuses shared by the tools: 0 done, 1 a usage error, 2 the tool
// cannot start (the reason is one line on standard error).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "tools/foundation/BaseClass/vxexception.h"
#include "tools/foundation/BaseClass/vxlog.h"

class QSocketNotifier;

namespace vx::foundation {

inline constexpr int kExitUsage = 1;
inline constexpr int kExitCannotStart = 2;

struct ToolDescription
{
    QString program; // "wifisetup": the command, the log folder, the lock's name
    QString purpose; // one line for --help
    QString version; // "1.0.0 (1)"
    QString notes;   // further lines for --help ("" for none)
    // Why the tool cannot start before any display is asked for (missing
    // files of the package, say); "" to go on. Empty: nothing to check.
    std::function<QString()> cannotStart = {};
    // Single words the command line may hold besides the options (switches
    // of an unattended test run); not shown in --help.
    QStringList acceptedWords = {};
};

// The command line of a tool: --help (-h) and --version print to standard
// output and give 0; -platform NAME and -display NAME are handed to Qt;
// anything else prints one line naming the mistake and gives kExitUsage.
// nullopt: the tool goes on.
std::optional<int> HandleCommandLine(const ToolDescription& tool, int argc, char** argv);

// Why no window can be shown, as far as can be told without connecting:
// "" when the platform Qt will use needs no display server or the server's
// variable is set.
QString MissingDisplay(int argc, char** argv);

// One instance per user session: an exclusive lock on "<program>.lock" in
// the user's runtime folder, held as long as the object lives.
class SingleInstance
{
public:
    explicit SingleInstance(const QString& program);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process of this user holds the lock.
    bool Acquired() const { return m_fd >= 0 || m_noFolder; }
    const QString& LockPath() const { return m_path; }

private:
    int m_fd = -1;
    bool m_noFolder = false; // no private runtime folder: the tool runs unguarded
    QString m_path;
};

// SIGTERM ends the event loop with status 0, so the tool's objects unwind
// (sockets removed, files flushed) instead of the process dying where it
// stands. Needs the application object; one per process.
class TerminationWatch
{
public:
    TerminationWatch();
    ~TerminationWatch();
    TerminationWatch(const TerminationWatch&) = delete;
    TerminationWatch& operator=(const TerminationWatch&) = delete;

private:
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

struct ToolLogging
{
    std::shared_ptr<RollingFileSink> file;
    std::shared_ptr<SyslogSink> system;
};

// "<state folder>/varnix/<program>" ($XDG_STATE_HOME, else ~/.local/state).
QString ToolLogFolder(const QString& program);

// logFolder "" means ToolLogFolder(toolName). withSyslog false keeps tests
// out of the machine's log.
ToolLogging StartToolLogging(const QString& toolName, const VXExceptionHandler::Info& info,
                             const QString& logFolder = QString(), bool withSyslog = true);

} // namespace vx::foundation
