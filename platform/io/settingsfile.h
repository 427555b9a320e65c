// Settings files that only an administrator may write ("name = value" lines;
// blank lines and lines starting with '#' are skipped; names and values are
// trimmed). Used where a setting unlocks something a stranger must not be
// able to turn on: a file that another user owns, or that group or others
// may write, is refused whole.
#pragma once

#include <map>
#include <string>

namespace vx {

struct ProtectedSettings
{
    enum class State
    {
        Ok,
        Missing, // no such file
        Unsafe,  // not a regular file, another owner, or writable by group or others
    };
    State state = State::Missing;
    std::map<std::string, std::string> values; // only when Ok
};

ProtectedSettings ReadProtectedSettings(const std::string& path, unsigned requiredOwner);

} // namespace vx
