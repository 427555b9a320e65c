// For tests: a stand-in for sudo in a folder of the test's. It writes down
// its arguments ("argv"), its environment ("env") and the line that came on
// its standard input ("stdin") in that folder; with the right password on
// that input it runs the program after "--", else it refuses as sudo does
// ("Sorry, try again." and status 1).
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <string>

namespace vx::process::testing {

// Writes <dir>/sudo; true when it could.
inline bool WriteFakeSudo(const std::string& dir, const std::string& password)
{
    const std::string script = dir + "/sudo";
    std::FILE* f = std::fopen(script.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f,
                 "#!/bin/sh\n"
                 "printf '%%s\\n' \"$@\" > '%s/argv'\n"
                 "env > '%s/env'\n"
                 "IFS= read -r pw; printf '%%s' \"$pw\" > '%s/stdin'\n"
                 "while [ \"$1\" != -- ]; do shift; done; shift\n"
                 "[ \"$pw\" = '%s' ] || { echo 'Sorry, try again.' >&2; exit 1; }\n"
                 "exec \"$@\"\n",
                 dir.c_str(), dir.c_str(), dir.c_str(), password.c_str());
    std::fclose(f);
    return ::chmod(script.c_str(), 0755) == 0;
}

// The content of <dir>/<name> ("" when missing).
inline std::string ReadBack(const std::string& dir, const char* name)
{
    std::string out;
    if (std::FILE* f = std::fopen((dir + "/" + name).c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

} // namespace vx::process::testing
