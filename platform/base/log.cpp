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
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string line;
    if (size > 0) {
        line.resize(static_cast<std::size_t>(size));
        std::vsnprintf(line.data(), line.size() + 1, format, again);
    }
    va_end(again);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    log(level, line);
}

std::string EscapeForLog(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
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
