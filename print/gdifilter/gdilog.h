// One log sink for the filter's own code. The filter's main points it at
// standard error; tests point it at a string. Lines are handed over whole,
// with their CUPS prefix ("DEBUG: ", "ERROR: " ...) and without a newline.
#pragma once

#include <string>

namespace gdi {

using LogSink = void (*)(const std::string& line);

// Replaces the sink; nullptr restores the default (unbuffered standard error).
void SetLogSink(LogSink sink);
// printf-style; the text is formatted into a std::string, so no length limit.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace gdi
