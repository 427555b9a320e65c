// VXExceptionHandler: the crash report of a windowed tool. An uncaught C++
// exception and the fatal signals each write one report to the tool's log
// file (and standard error):
//
//   [date TID:   tid] ❌ <FileName: vxexception> <Function: HandleException> <Line: n> 崩溃信息：
//   [ Uncaught Exception ]
//   Name: ..., Reason: ..., Process: ..., Path: ..., Identifier: ..., Version: ...,
//   Date/Time: ..., OS Version: ..., Anonymous UUID: ..., the call stack
//
// In a signal handler only async-signal-safe calls are allowed: everything
// that does not change between reports is formatted at Install time into a
// fixed buffer, the log descriptor is opened beforehand, and the handler
// writes with write(2) and backtrace_symbols_fd. After a fault signal
// (SEGV, BUS, ILL, FPE, TRAP, ABRT) the default action is restored and the
// signal raised again, so the exit status shows the signal; hang-up,
// interrupt, quit, broken pipe and alarm are reported and the tool goes on.
#pragma once

#include <QString>
#include <QStringList>

namespace vx::foundation {

class VXExceptionHandler
{
public:
    struct Info
    {
        QString processName; // "removaltool"
        QString path;        // argv[0]
        QString identifier;  // CFBundleIdentifier ("(null)" when absent)
        QString version;     // "short (build)"
        QString osVersion;
    };

    // Installs the terminate handler and the signal handlers; reportFd
    // receives the reports (the log file; -1 for standard error only).
    static void uncaughtExceptionHandler(const Info& info, int reportFd);
    // Points the reports at another descriptor (the log file rolled). The
    // handler dup()s it, so the caller may close its own.
    static void SetReportFd(int fd);

    // The current thread's call stack, at most 128 frames, one text each.
    static QStringList backtrace();

    // The report text, filled in the order of its fields.
    static QString ReportText(const QString& name, const QString& reason, const Info& info,
                              const QString& dateTime, const QString& uuid,
                              const QString& callStack);
    // "Signal SIGSEGV was raised!\n" and the like; "Signal %d was raised!" for others.
    static QString SignalText(int sig);

    // Builds and logs (synchronously, at error level) the report of an
    // uncaught exception named `name`.
    static void HandleException(const QString& name, const QString& reason,
                                const QStringList& callStack);
};

} // namespace vx::foundation
