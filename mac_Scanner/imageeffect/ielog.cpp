/*
 * Formats a line in two passes, first to measure it and then to fill it, and hands it to the log
 * function.
 */
#include "mac_Scanner/imageeffect/ielog.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

void IeLog(const vx::LogFn& log, const char* fmt, ...)
{
    if (!log)
        return;
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // The measuring pass uses up its list, so it gets a copy.
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), fmt, ap);
        line.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(ap);
    log(vx::LogLevel::Info, line);
}
