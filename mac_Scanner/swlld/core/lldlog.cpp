/*
 * Formats printf-style lines for a log function the caller passes in, and offers one that writes
 * to syslog.
 */
#include "mac_Scanner/swlld/core/lldlog.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

void LldLog(const vx::LogFn& log, const char* fmt, ...)
{
    if (!log)
        return;
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The measuring pass uses up its va_list, so the second pass needs one still unread.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        // One byte more for the NUL that vsnprintf writes; the line leaves it out.
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, args);
        line.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    log(vx::LogLevel::Info, line);
}

vx::LogFn LldSystemLog()
{
    return [](vx::LogLevel, std::string_view line) {
        // The precision bounds the read, since a string_view need not end in a NUL.
        syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
    };
}
