/*
 * Writes crash reports along two paths. uncaughtExceptionHandler must run first: it fills g_info
 * and g_prepared, opens the descriptors and then installs both handlers. OnFatalSignal works from
 * the prepared buffers and writes straight to the descriptors, while OnTerminate uses Qt strings
 * and sends its report through HandleException to the Logger. Both set g_inReport, which keeps one
 * crash from being reported twice. The two paths build the same report fields separately, so a
 * change to the wording has to be made in both.
 */
#include "tools/foundation/BaseClass/vxexception.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <QDateTime>
#include <QUuid>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::foundation {

namespace {

constexpr int kMaxFrames = 128;

// Everything the signal handler needs, prepared at install time. The
// buffers are written once, before any handler is installed, and only read
// afterwards.
struct Prepared
{
    char afterReason[2048]; // "\n\nProcess: " up to the version value
    // The text buffers are filled with memcpy and carry no terminating NUL, so they must be read
    // with these lengths.
    std::size_t afterReasonLen = 0;
    char osVersion[512];
    std::size_t osVersionLen = 0;
    // Converting to local time with the C library is not async-signal-safe, so PutDate adds this
    // offset to the UTC clock instead.
    long tzOffsetSeconds = 0;  // local time minus UTC at install
    char tzText[16] = "+0000"; // "ZZZ" of the date
};

Prepared g_prepared;
// -1 means that no descriptor is set. It is atomic because SetReportFd can swap it while a signal
// arrives.
std::atomic<int> g_reportFd{-1};
std::atomic<int> g_randomFd{-1};
std::atomic<bool> g_inReport{false};
// An atomic built on a lock could deadlock when the handler interrupts the code holding that lock.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

const int kSignals[] = {SIGFPE,  SIGBUS,  SIGHUP,  SIGINT,  SIGILL, SIGPIPE,
                        SIGQUIT, SIGABRT, SIGSEGV, SIGTRAP, SIGALRM};

bool IsFault(int sig)
{
    // After these signals the program cannot simply go on: returning from a SIGSEGV handler, for
    // example, normally runs the faulting instruction again. OnFatalSignal uses this to choose
    // between ending the process and returning.
    return sig == SIGSEGV || sig == SIGBUS || sig == SIGILL || sig == SIGFPE || sig == SIGTRAP ||
           sig == SIGABRT;
}

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGHUP:
        return "SIGHUP";
    case SIGINT:
        return "SIGINT";
    case SIGQUIT:
        return "SIGQUIT";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGBUS:
        return "SIGBUS";
    case SIGSEGV:
        return "SIGSEGV";
    case SIGPIPE:
        return "SIGPIPE";
    case SIGALRM:
        return "SIGALRM";
    default:
        // Callers take nullptr as the cue to print the number instead of a name.
        return nullptr;
    }
}

// A small async-signal-safe text builder over a fixed buffer.
struct Out
{
    char buf[4096];
    std::size_t len = 0;
    void Put(const char* s, std::size_t n)
    {
        // Text beyond the 4096th byte is dropped without notice. The prepared parts add at most
        // 2048 + 512 bytes to the report head, which leaves ample room for its fixed text.
        for (std::size_t i = 0; i < n && len < sizeof buf; ++i)
            buf[len++] = s[i];
    }
    void Put(const char* s) { Put(s, std::strlen(s)); }
    void Num(unsigned long long v, int width = 0, char fill = '0')
    {
        char tmp[24];
        int n = 0;
        // Digits are collected lowest first and then emitted backwards. Num(7, 2) stores "7", pads
        // one '0' and gives "07"; a number wider than the width is not cut. The do loop makes zero
        // print as "0".
        do {
            tmp[n++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        for (int i = n; i < width; ++i)
            Put(&fill, 1);
        while (n)
            Put(&tmp[--n], 1);
    }
};

void WriteBoth(int fd, const char* p, std::size_t n)
{
    const int fds[2] = {fd, STDERR_FILENO};
    for (int target : fds) {
        if (target < 0)
            continue;
        std::size_t done = 0;
        // write() may accept only part of the text, so the rest is retried, also after an
        // interrupted call. Another error gives up on this target only, and standard error still
        // gets its copy.
        while (done < n) {
            const ssize_t w = ::write(target, p + done, n - done);
            if (w > 0)
                done += static_cast<std::size_t>(w);
            else if (!(w < 0 && errno == EINTR))
                break;
        }
    }
}

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void CivilFromDays(long long z, long long* y, unsigned* m, unsigned* d)
{
    // Moves day zero to 0000-03-01. Starting years in March puts the leap day last, so month
    // lengths follow one fixed pattern. Day 0 becomes 719468: era 4, year of era 369, day of year
    // 306, hence 1970-01-01.
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to get the floor.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Five months from March on have 153 days, which turns the day of the year into a month
    // without a table. January and February come out as 10 and 11 and belong to the next calendar
    // year.
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<long long>(yoe) + era * 400 + (*m <= 2);
}

// "yyyy-MM-dd HH:mm:ss" plus what follows, in local time by the offset taken at install.
void PutDate(Out& o, bool milliseconds)
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    const long long t = static_cast<long long>(ts.tv_sec) + g_prepared.tzOffsetSeconds;
    long long days = t / 86400, secs = t % 86400;
    // For a time before 1970 the remainder is negative; borrowing a day brings it back into 0 to
    // 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    long long y;
    unsigned m, d;
    CivilFromDays(days, &y, &m, &d);
    o.Num(static_cast<unsigned long long>(y), 4);
    o.Put("-");
    o.Num(m, 2);
    o.Put("-");
    o.Num(d, 2);
    o.Put(" ");
    o.Num(static_cast<unsigned long long>(secs / 3600), 2);
    o.Put(":");
    o.Num(static_cast<unsigned long long>(secs / 60 % 60), 2);
    o.Put(":");
    o.Num(static_cast<unsigned long long>(secs % 60), 2);
    o.Put(".");
    if (milliseconds) {
        o.Num(static_cast<unsigned long long>(ts.tv_nsec / 1000000), 3);
    } else {
        // The report's "ss.sss" repeats the seconds (a zero-padded three-digit field).
        o.Num(static_cast<unsigned long long>(secs % 60), 3);
        o.Put(" ");
        o.Put(g_prepared.tzText);
    }
}

void PutUuid(Out& o)
{
    unsigned char r[16] = {};
    const int fd = g_randomFd.load();
    // A short read counts as a failure too. The fallback mixes clock bits with the index, so a
    // report still gets an identifier, though not a random one.
    if (fd < 0 || ::read(fd, r, sizeof r) != static_cast<ssize_t>(sizeof r)) {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        for (unsigned i = 0; i < sizeof r; ++i)
            r[i] = static_cast<unsigned char>((ts.tv_nsec >> (i % 8 * 8)) ^
                                              (ts.tv_sec >> (i % 4 * 8)) ^ (i * 37));
    }
    // Sets the version 4 and variant bits of a random UUID, leaving the other bits as read.
    r[6] = static_cast<unsigned char>((r[6] & 0x0F) | 0x40);
    r[8] = static_cast<unsigned char>((r[8] & 0x3F) | 0x80);
    static const char hex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            o.Put("-");
        o.Put(&hex[r[i] >> 4], 1);
        o.Put(&hex[r[i] & 15], 1);
    }
}

extern "C" void OnFatalSignal(int sig)
{
    // One report per fault: a second signal while reporting goes straight to
    // the default action.
    if (g_inReport.exchange(true)) {
        // The signal is blocked while its own handler runs, so the raised one takes effect on
        // return, now with the default action.
        if (IsFault(sig)) {
            ::signal(sig, SIG_DFL);
            ::raise(sig);
        }
        // A signal that is no fault and arrives during a report is dropped, and the report in
        // progress continues.
        return;
    }
    // The handler may return into code that is about to inspect errno, which the calls below can
    // change.
    const int savedErrno = errno;
    const int fd = g_reportFd.load();
    Out o;
    o.Put("[");
    PutDate(o, true);
    o.Put(" TID:");
    o.Num(static_cast<unsigned long long>(::syscall(SYS_gettid)), 6, ' ');
    o.Put("] \xE2\x9D\x8C <FileName: vxexception> <Function: HandleException> <Line: 0> ");
    o.Put("\xE5\xB4\xA9\xE6\xBA\x83\xE4\xBF\xA1\xE6\x81\xAF\xEF\xBC\x9A"); // 崩溃信息：
    o.Put("\n[ Uncaught Exception ]\n\nName: UncaughtExceptionHandlerSignalExceptionName, "
          "\n\nReason: ");
    if (const char* name = SignalName(sig)) {
        o.Put("Signal ");
        o.Put(name);
        o.Put(" was raised!\n");
    } else {
        o.Put("Signal ");
        o.Num(static_cast<unsigned long long>(sig));
        o.Put(" was raised!");
    }
    o.Put(g_prepared.afterReason, g_prepared.afterReasonLen);
    o.Put("\n\nDate/Time: ");
    PutDate(o, false);
    o.Put("\n\nOS Version: ");
    o.Put(g_prepared.osVersion, g_prepared.osVersionLen);
    // The head goes out before the stack is walked, so the reason is already written if the walk
    // itself fails.
    WriteBoth(fd, o.buf, o.len);
    Out tail;
    tail.Put("\n\nAnonymous UUID: ");
    PutUuid(tail);
    tail.Put("\n\n[ Fe Symbols Start ]\n{\n    UncaughtExceptionHandlerAddressesKey = (\n");
    WriteBoth(fd, tail.buf, tail.len);

    void* frames[kMaxFrames];
    // Unlike backtrace_symbols, the _fd form used below does not call malloc, which may be in an
    // inconsistent state at this point.
    const int n = ::backtrace(frames, kMaxFrames);
    if (fd >= 0)
        ::backtrace_symbols_fd(frames, n, fd);
    ::backtrace_symbols_fd(frames, n, STDERR_FILENO);

    Out end;
    end.Put("    );\n    UncaughtExceptionHandlerSignalKey = ");
    end.Num(static_cast<unsigned long long>(sig));
    end.Put(";\n}[ Fe Symbols End ]\n\n\n");
    WriteBoth(fd, end.buf, end.len);

    if (IsFault(sig)) {
        ::signal(sig, SIG_DFL);
        ::raise(sig);
        return;
    }
    // Reached only when the tool goes on. Clearing the flag lets the next signal be reported; on
    // the fault path it stays set.
    g_inReport.store(false);
    errno = savedErrno;
}

void OnTerminate()
{
    QString name = QStringLiteral("std::terminate");
    QString reason = QStringLiteral("terminate called without an active exception");
    if (std::exception_ptr p = std::current_exception()) {
        int status = 0;
        const std::type_info* type = abi::__cxa_current_exception_type();
        // The type can be null for an exception not thrown by C++ code; the name then stays
        // "std::terminate".
        if (type) {
            char* demangled = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            // If demangling fails, the mangled name is used. The demangled text comes from malloc,
            // and freeing a null pointer is harmless.
            name = QString::fromUtf8(status == 0 && demangled ? demangled : type->name());
            std::free(demangled);
        }
        try {
            // An exception_ptr gives no access to its object, so throwing it again is the way to
            // reach what().
            std::rethrow_exception(p);
        } catch (const std::exception& e) {
            reason = QString::fromUtf8(e.what());
        } catch (...) {
            reason = QStringLiteral("(null)");
        }
    }
    g_inReport.store(true); // the abort below must not report a second time
    VXExceptionHandler::HandleException(name, reason, VXExceptionHandler::backtrace());
    ::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Used on the terminate path. A signal handler must not work with QString, so the same values are
// also kept as plain bytes in g_prepared.
VXExceptionHandler::Info g_info;

} // namespace

QString VXExceptionHandler::SignalText(int sig)
{
    // OnFatalSignal builds the same wording without Qt, including the newline that only named
    // signals get.
    if (const char* name = SignalName(sig))
        return QStringLiteral("Signal %1 was raised!\n").arg(QString::fromLatin1(name));
    return QStringLiteral("Signal %1 was raised!").arg(sig);
}

QString VXExceptionHandler::ReportText(const QString& name, const QString& reason, const Info& info,
                                       const QString& dateTime, const QString& uuid,
                                       const QString& callStack)
{
    // The nine values are filled in by a single arg() call, so a "%1" inside an exception's text
    // is not taken for a placeholder.
    return QStringLiteral(
               "\n[ Uncaught Exception ]\n\nName: %1, \n\nReason: %2\n\nProcess: %3\n\nPath: %4\n\n"
               "Identifier: %5\n\nVersion: %6\n\nDate/Time: %7\n\nOS Version: %8\n\n"
               "Anonymous UUID: %9\n\n[ Fe Symbols Start ]\n")
               .arg(name, reason, QStringLiteral("%1 [%2]").arg(info.processName).arg(::getpid()),
                    info.path, info.identifier, info.version, dateTime, info.osVersion, uuid) +
           callStack + QStringLiteral("[ Fe Symbols End ]\n\n");
}

QStringList VXExceptionHandler::backtrace()
{
    void* frames[kMaxFrames];
    const int n = ::backtrace(frames, kMaxFrames);
    QStringList out;
    if (char** symbols = ::backtrace_symbols(frames, n)) {
        for (int i = 0; i < n; ++i)
            out << QString::fromUtf8(symbols[i]);
        // The array and its strings are one allocation, so one free releases both. If the
        // allocation fails, the list stays empty.
        std::free(symbols);
    }
    return out;
}

void VXExceptionHandler::HandleException(const QString& name, const QString& reason,
                                         const QStringList& callStack)
{
    QString stack;
    for (const QString& line : callStack)
        stack += line + QStringLiteral("\r\n");
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    // The sign is taken separately, as dividing a negative offset would put a minus into both
    // fields. -12600 seconds gives "-0330".
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) / 60 % 60, 2, 10, QLatin1Char('0'));
    const QString dateTime =
        now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.")) +
        QStringLiteral("%1 ").arg(now.time().second(), 3, 10, QLatin1Char('0')) + zone;
    const QString report =
        ReportText(name, reason, g_info, dateTime,
                   QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), stack);
    Logger::Shared().Log(kLogError, __FILE__, "HandleException", __LINE__,
                         QString::fromUtf8("崩溃信息：%1").arg(report));
}

void VXExceptionHandler::SetReportFd(int fd)
{
    // The copy gets number 3 or higher, so it cannot take the place of a closed standard stream,
    // and it is closed on exec. If duplication fails, -1 leaves standard error alone.
    const int copy = fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1;
    // The new descriptor is in place before the old one is closed, so a handler starting after the
    // swap finds an open one.
    const int old = g_reportFd.exchange(copy);
    if (old >= 0)
        ::close(old);
}

void VXExceptionHandler::uncaughtExceptionHandler(const Info& info, int reportFd)
{
    g_info = info;
    // Only a null identifier is replaced; an empty one stays empty.
    g_info.identifier = info.identifier.isNull() ? QStringLiteral("(null)") : info.identifier;
    const QDateTime now = QDateTime::currentDateTime();
    const int offset = now.offsetFromUtc();
    g_prepared.tzOffsetSeconds = offset;
    std::snprintf(g_prepared.tzText, sizeof g_prepared.tzText, "%c%02d%02d", offset < 0 ? '-' : '+',
                  std::abs(offset) / 3600, std::abs(offset) / 60 % 60);
    // The fields that do not change between reports, formatted now.
    const QByteArray middle =
        QStringLiteral("\n\nProcess: %1 [%2]\n\nPath: %3\n\nIdentifier: %4\n\nVersion: %5")
            .arg(g_info.processName)
            .arg(::getpid())
            .arg(g_info.path, g_info.identifier, g_info.version)
            .toUtf8();
    g_prepared.afterReasonLen = std::min<std::size_t>(static_cast<std::size_t>(middle.size()),
                                                      sizeof g_prepared.afterReason);
    std::memcpy(g_prepared.afterReason, middle.constData(), g_prepared.afterReasonLen);
    const QByteArray os = info.osVersion.toUtf8();
    g_prepared.osVersionLen =
        std::min<std::size_t>(static_cast<std::size_t>(os.size()), sizeof g_prepared.osVersion);
    std::memcpy(g_prepared.osVersion, os.constData(), g_prepared.osVersionLen);

    // A repeated install keeps the descriptor already open.
    if (g_randomFd.load() < 0)
        g_randomFd.store(::open("/dev/urandom", O_RDONLY | O_CLOEXEC));
    SetReportFd(reportFd);
    // backtrace() loads libgcc on its first call, which allocates: do that now.
    void* warm[4];
    ::backtrace(warm, 4);

    // Handlers go in last, because a signal could arrive at once and would read the buffers and
    // descriptors set up above.
    std::set_terminate(OnTerminate);
    for (int sig : kSignals)
        ::signal(sig, OnFatalSignal);
}

} // namespace vx::foundation
