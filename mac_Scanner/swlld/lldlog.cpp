/*
 * Formats printf-style log lines and hands each one to syslog or, when one is set, to a
 * process-wide function kept in a function-local static.
 */
#include "mac_Scanner/swlld/lldlog.h"

#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

static std::function<void(const std::string&)>& Sink()
{
    static std::function<void(const std::string&)> sink;
    return sink;
}

void SetLldLogSink(std::function<void(const std::string&)> sink) { Sink() = std::move(sink); }

void LldLog(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    if (!Sink()) {
        vsyslog(LOG_NOTICE, fmt, args);
        va_end(args);
        return;
    }
    // Measuring the length uses up the argument list, so it works on a copy and args stays fresh
    // for the real formatting.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, args);
        line.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    Sink()(line);
}
