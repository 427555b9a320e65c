/*
 * Formats each log message into one string, strips its trailing newlines and hands it to the
 * current sink, an atomic function pointer that SetLogSink can swap and that is never null.
 */
#include "print/gdifilter/gdilog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace gdi {
namespace {

void StderrSink(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

std::atomic<LogSink> g_sink{&StderrSink};

} // namespace

void SetLogSink(LogSink sink) { g_sink.store(sink ? sink : &StderrSink); }

void Log(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The arguments are walked twice, to measure and then to write; a va_list cannot be reused
    // after vsnprintf, so measuring gets a copy.
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (n > 0) {
        std::vector<char> buf(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(buf.data(), buf.size(), format, args);
        line.assign(buf.data(), static_cast<std::size_t>(n));
    }
    va_end(args);
    // The messages carry their own trailing newlines; one line per call.
    while (!line.empty() && line.back() == '\n')
        line.pop_back();
    g_sink.load()(line);
}

} // namespace gdi
