// Log lines of the image processing: printf-style, handed to the vx::LogFn
// the CImageEffect was given (an empty one drops them). Internal to this
// folder.
#pragma once

#include "platform/base/log.h"

#if defined(__GNUC__)
#define IE_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define IE_PRINTF(a, b)
#endif

void IeLog(const vx::LogFn& log, const char* fmt, ...) IE_PRINTF(2, 3);
