// How the prefilter's library reports to its caller: one message per call.
// Only main knows CUPS and turns a level into the prefix cupsd parses.
#pragma once

#include <functional>
#include <string_view>

namespace vx::prefilter {

enum class LogLevel
{
    Debug,   // "DEBUG: "
    Info,    // "INFO: "
    Warning, // "WARNING: "
    Error,   // "ERROR: ": the one line a user can act on when the job fails
    Plain,   // no prefix (cupsd files such lines as debug output)
};

using LogFn = std::function<void(LogLevel, std::string_view)>;

} // namespace vx::prefilter
