// printf-style lines for a vx::LogFn: the filter's messages are built with
// format strings (numbers, byte counts, option names). Trailing newlines are
// dropped, since a LogFn takes one line per call.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/base/log.h"

namespace gdi {

inline void LogF(const vx::LogFn& log, vx::LogLevel level, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

inline void LogF(const vx::LogFn& log, vx::LogLevel level, const char* format, ...)
{
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string line;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        line.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    log(level, line);
}

} // namespace gdi
