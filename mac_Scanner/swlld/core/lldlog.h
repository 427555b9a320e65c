// The log lines of the scanner library. Every engine, stream and pool writes
// to the vx::LogFn it was given (an empty one drops the lines); the product's
// default is the system log at notice level.
#pragma once

#include "platform/base/log.h"

// printf-style; one call is one line, handed to log at Info level as it is
// formatted (a trailing newline is kept as given).
void LldLog(const vx::LogFn& log, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The system log (syslog, notice level).
vx::LogFn LldSystemLog();
