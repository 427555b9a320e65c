// The one log interface of the package's libraries. A library never knows
// where its lines go: the program that hosts it (a CUPS filter writing
// "DEBUG:"/"ERROR:" lines, a scan host writing a log file, a test keeping the
// lines in memory) hands it a LogFn. An empty LogFn drops every line.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vx {

enum class LogLevel
{
    Debug,
    Info,
    Warning,
    Error
};

using LogFn = std::function<void(LogLevel, std::string_view)>;

// Calls log when it is set; the common way for a library to write a line.
inline void Log(const LogFn& log, LogLevel level, std::string_view message)
{
    if (log)
        log(level, message);
}

// A printf-formatted line for log (nothing at all when log is empty). Line
// ends closing the text ("\n", "\r\n") are dropped: a LogFn takes one line
// per call.
void LogF(const LogFn& log, LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Text from outside the program (a job title, a user or file name, an option
// value) made safe for a line-oriented log: control characters (below 0x20 and
// 0x7f) and the backslash become C-style escapes ("\n", "\t", "\\", "\x1b"), so
// a value can never start a log line of its own. Other bytes pass unchanged.
std::string EscapeForLog(std::string_view text);

} // namespace vx
