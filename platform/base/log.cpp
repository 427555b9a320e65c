/*
 * Formats printf-style lines for a sink that may be absent, and escapes text so that it stays on
 * one line. LogF does not escape its arguments, so outside text has to go through EscapeForLog
 * first.
 */
#include "platform/base/log.h"

#include <cstdarg>
#include <cstdio>

namespace vx {

void LogF(const LogFn& log, LogLevel level, const char* format, ...)
{
    if (!log)
        return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first pass uses up its va_list, so it gets the copy and args stays fresh for the second.
    va_copy(copy, args);
    char small[512]; // most lines: one formatting pass, no allocation for it
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string line;
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof small) {
        line.assign(small, static_cast<std::size_t>(n));
    } else if (n > 0) {
        // One byte more for the terminator vsnprintf writes, cut off again afterwards.
        line.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    log(level, line);
}

std::string EscapeForLog(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        // As a signed char, UTF-8 bytes from 0x80 up would be negative and count as control
        // characters.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (c < 0x20 || c == 0x7f) {
                out += "\\x";
                out += kHex[c >> 4];
                out += kHex[c & 0xf];
            } else {
                out += ch;
            }
        }
    }
    return out;
}

} // namespace vx
