// Log lines of the image processing: the system log at notice level, like the
// rest of the scanner library. Internal to this folder.
#pragma once

#if defined(__GNUC__)
#define IE_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define IE_PRINTF(a, b)
#endif

void IeLog(const char* fmt, ...) IE_PRINTF(1, 2);
