// printf-style lines for a vx::LogFn: the filter's messages are built with
// format strings (numbers, byte counts, option names). The package's one
// helper for that; trailing newlines are dropped, since a LogFn takes one line
// per call.
#pragma once

#include "platform/base/log.h"

namespace gdi {

using vx::LogF;

} // namespace gdi
