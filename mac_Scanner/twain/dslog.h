// The data source's two logs.
//
// The system log takes the lines the data source has always logged for the
// user's eyes (NSLogLine, and the scanner library's lines through
// SystemLog): one line each, at notice level, after "twainds: ".
//
// The debug log (DS_LogText) is off unless the environment variable
// VX_TWAIN_DEBUG_LOG is 1 when the first text arrives. Then each text goes
// to "Debug.log" in the data source's private folder (dsprivate.h), a file
// of mode 0600; when it passes 4 MiB it becomes "Debug.log.1" (replacing the
// one before) and a new file begins. It is never written to standard output:
// the host's output belongs to the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/log.h"

void NSLogLine(std::string_view line);
void NSLogf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The scanner library's log as the data source hands it on: the system log.
vx::LogFn SystemLog();

// One text of the debug log: formatted into 1020 bytes (a longer text is cut
// to 1019 characters) and appended as it is (the caller ends its lines).
void DS_LogText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The debug log's opening: a banner with the time of day, then the display
// names of its values read from the bundle's "DSString.plist" (category ->
// value text -> name; a bundle without it leaves the values unnamed).
void DS_DebugInitialize(const std::string& displayNamesPlist);
// "<label> [<value>] - <display name>" or, for a value without a name in the
// category, "<label> [<value>]"; format turns the value into its text.
void DS_LogValue(const char* label, const char* category, const char* format, long value);
// One triplet (nothing for MSG_PROCESSEVENT, which every host sends all the
// time); for DAT_CAPABILITY the capability at the start of data too.
void DS_LogTriplet(unsigned dg, unsigned dat, unsigned msg, const void* data);
// A result other than success, DSEVENT and NOTDSEVENT, with its condition code.
void DS_LogResult(unsigned result, unsigned condition);

// Tests: switch the debug log on or off and give it another size limit (0:
// the 4 MiB) without the environment; the path of the log file.
void SetDebugLogForTesting(bool enabled, std::size_t limitBytes = 0);
std::string DebugLogPath();
