/*
 * Does the work around a tool's application object: it judges the command line, tells whether a
 * display can be had, holds a per-user lock, turns SIGTERM into a normal end of the event loop and
 * starts logging. HandleCommandLine and MissingDisplay need no application object and can run
 * before Qt starts. SingleInstance and TerminationWatch each own a descriptor for as long as they
 * live. The signal handler finds the watch through the global g_termFd, which has room for one
 * watch at a time.
 */
#include "tools/foundation/BaseClass/toolstart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/paths/paths.h"

namespace vx::foundation {

namespace {

QString Env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

void PrintLine(FILE* to, const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), to);
    std::fflush(to);
}

// The value of a Qt option given as "-name value" or "--name=value".
QString QtOption(int argc, char** argv, const char* name)
{
    // For "platform" this makes "-platform" and "--platform=", so "-platform xcb", "--platform
    // xcb" and "--platform=xcb" all give "xcb". The first hit wins.
    const QString single = QStringLiteral("-") + QLatin1String(name);
    const QString assigned = QStringLiteral("-") + single + QLatin1Char('=');
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if ((a == single || a == QLatin1Char('-') + single) && i + 1 < argc)
            return QString::fromLocal8Bit(argv[i + 1]);
        if (a.startsWith(assigned))
            return a.mid(assigned.size());
    }
    return {};
}

} // namespace

std::optional<int> HandleCommandLine(const ToolDescription& tool, int argc, char** argv)
{
    // Words are judged from left to right and the first decisive one ends the scan: "--version
    // --bogus" prints the version and gives 0, "--bogus --version" gives kExitUsage.
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            QString text = QStringLiteral("Usage: %1 [--help] [--version]\n%2\n")
                               .arg(tool.program, tool.purpose);
            if (!tool.notes.isEmpty())
                text += QLatin1Char('\n') + tool.notes + QLatin1Char('\n');
            // The log folder is filled into this piece alone, so a percent sign in the notes is
            // left as it is. The status numbers in the text must be kept in step with kExitUsage
            // and kExitCannotStart.
            text += QStringLiteral(
                        "\nLog files: %1/\n"
                        "One instance runs per user; it needs a desktop session (X11 or Wayland).\n"
                        "Exit status: 0 done, 1 usage error, 2 cannot start (no display, missing\n"
                        "driver files, another instance running).")
                        .arg(ToolLogFolder(tool.program));
            PrintLine(stdout, text);
            return 0;
        }
        if (a == QLatin1String("--version")) {
            PrintLine(stdout, tool.program + QLatin1Char(' ') + tool.version);
            return 0;
        }
        if (tool.acceptedWords.contains(a))
            continue;
        // Qt's own choice of platform and display.
        if (a == QLatin1String("-platform") || a == QLatin1String("-display")) {
            if (i + 1 >= argc) {
                PrintLine(stderr,
                          QStringLiteral("%1: %2 needs a value (try --help)").arg(tool.program, a));
                return kExitUsage;
            }
            // The value is stepped over unread; otherwise "offscreen" in "-platform offscreen"
            // would be refused as an unexpected argument.
            ++i;
            continue;
        }
        PrintLine(
            stderr,
            a.startsWith(QLatin1Char('-'))
                ? QStringLiteral("%1: unknown option '%2' (try --help)").arg(tool.program, a)
                : QStringLiteral("%1: unexpected argument '%2' (try --help)").arg(tool.program, a));
        return kExitUsage;
    }
    return std::nullopt;
}

QString MissingDisplay(int argc, char** argv)
{
    // The command line goes before QT_QPA_PLATFORM, and -display counts as much as DISPLAY. When
    // no platform is named, either display server will do.
    QString platforms = QtOption(argc, argv, "platform");
    if (platforms.isEmpty())
        platforms = Env("QT_QPA_PLATFORM");
    const bool x11 = !Env("DISPLAY").isEmpty() || !QtOption(argc, argv, "display").isEmpty();
    const bool wayland = !Env("WAYLAND_DISPLAY").isEmpty();
    if (platforms.isEmpty())
        return x11 || wayland ? QString()
                              : QStringLiteral("no display: neither DISPLAY nor WAYLAND_DISPLAY "
                                               "is set (run it in a desktop session)");
    // A list of platforms: the first that can work is taken.
    for (const QString& p : platforms.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Platform parameters after a colon are cut off, so "vnc:size=800x600" is judged as "vnc".
        const QString name = p.section(QLatin1Char(':'), 0, 0);
        if (name == QLatin1String("xcb")) {
            if (x11)
                return {};
        } else if (name.startsWith(QLatin1String("wayland"))) {
            if (wayland)
                return {};
        } else {
            return {}; // offscreen, vnc, eglfs...: no display server needed
        }
    }
    // Reached only when no entry of the list could work. The variable named is the one the start
    // of the list needs: "xcb;wayland" names DISPLAY.
    return QStringLiteral("no display: the platform \"%1\" needs %2, which is not set")
        .arg(platforms, platforms.startsWith(QLatin1String("wayland"))
                            ? QStringLiteral("WAYLAND_DISPLAY")
                            : QStringLiteral("DISPLAY"));
}

// ---- SingleInstance

SingleInstance::SingleInstance(const QString& program)
{
    const std::string folder = vx::paths::UserRuntimeDir();
    if (folder.empty()) {
        // Without a private folder a lock could be planted by anyone: run
        // unguarded rather than not at all.
        m_noFolder = true;
        return;
    }
    // The path is set before the lock is tried, so LockPath() can name the file in the message of
    // a refused start.
    m_path = QString::fromStdString(folder) + QLatin1Char('/') + program + QStringLiteral(".lock");
    // O_CLOEXEC matters for the lock: an flock belongs to the open file, so a program started by
    // the tool would otherwise inherit the descriptor and could keep the lock after the tool ends.
    // O_NOFOLLOW refuses a symbolic link in the lock's place.
    const int fd =
        ::open(m_path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // LOCK_NB makes a held lock fail at once instead of waiting for the other instance to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

SingleInstance::~SingleInstance()
{
    // Deleting the file could let one process hold a lock on the removed file while another locks
    // a new one of the same name.
    if (m_fd >= 0)
        ::close(m_fd); // the lock goes with the descriptor; the file stays
}

// ---- TerminationWatch

namespace {

std::atomic<int> g_termFd{-1};
// A signal handler may use only lock-free atomics; one built on a lock could deadlock against the
// code it interrupted.
static_assert(std::atomic<int>::is_always_lock_free);

// Only async-signal-safe work: one write(2) to the event counter that the
// main loop watches. The loop, not the handler, ends the tool.
extern "C" void OnTerminate(int)
{
    const int fd = g_termFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        // An eventfd takes writes of exactly eight bytes and adds the number to its counter.
        const std::uint64_t one = 1;
        const ssize_t ignored = ::write(fd, &one, sizeof one);
        (void)ignored;
    }
}

} // namespace

TerminationWatch::TerminationWatch()
{
    m_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0)
        return;
    // The descriptor is published and watched before the handler is installed further down, so the
    // handler finds it from its first call. If eventfd fails, the early return leaves SIGTERM as
    // it was.
    g_termFd.store(m_fd, std::memory_order_relaxed);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] {
        // Reading sets the counter back to 0; left unread, the notifier would keep firing. Signals
        // that arrive before the loop runs stay counted and end it once it starts.
        std::uint64_t count = 0;
        const ssize_t ignored = ::read(m_fd, &count, sizeof count);
        (void)ignored;
        QCoreApplication::exit(0);
    });
    struct sigaction sa
    {};
    sa.sa_handler = OnTerminate;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

// The steps undo the constructor from the outside in: the handler goes first, then the published
// descriptor, then the notifier, and the descriptor is closed last, when nothing watches it or
// writes to it.
TerminationWatch::~TerminationWatch()
{
    ::signal(SIGTERM, SIG_DFL);
    g_termFd.store(-1, std::memory_order_relaxed);
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

// ---- logging

QString ToolLogFolder(const QString& program)
{
    return QString::fromStdString(vx::paths::StateDir()) + QStringLiteral("/varnix/") + program;
}

ToolLogging StartToolLogging(const QString& toolName, const VXExceptionHandler::Info& info,
                             const QString& logFolder, bool withSyslog)
{
    ToolLogging out;
    const QString folder = logFolder.isEmpty() ? ToolLogFolder(toolName) : logFolder;
    vx::paths::MakeDirs(folder.toStdString(), 0700);
    RollingFileSink::Limits limits;
    limits.rollSeconds = 86400;
    limits.maxBytes = 104857600;
    limits.maxFiles = 7;
    out.file = std::make_shared<RollingFileSink>(folder, toolName, limits);
    // The file is opened here because the crash handler is given CurrentFd() below.
    out.file->OpenNow(QDateTime::currentDateTime());
    // The crash report follows the file when it rolls.
    out.file->SetOnRoll([](int fd) { VXExceptionHandler::SetReportFd(fd); });
    // The sink joins the logger only after its roll callback is set, so a roll caused by an early
    // message already reaches the crash handler.
    Logger::Shared().AddSink(out.file);
    if (withSyslog) {
        out.system = std::make_shared<SyslogSink>(toolName);
        Logger::Shared().AddSink(out.system);
    }
    VXExceptionHandler::uncaughtExceptionHandler(info, out.file->CurrentFd());
    // The system member stays null when withSyslog is false.
    return out;
}

} // namespace vx::foundation
