// The scanner library's log: the system log at notice level. Tests can catch
// the lines instead with SetLldLogSink.
#pragma once

#include <functional>
#include <string>

// printf-style; one call is one log entry (a trailing newline is kept as given).
void LldLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Replaces the system log for this process; an empty function restores it.
// Not to be changed while other threads log.
void SetLldLogSink(std::function<void(const std::string&)> sink);
