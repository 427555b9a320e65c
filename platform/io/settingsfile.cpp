/*
 * Reads "name = value" lines into a map, but only after the file's type, owner and mode have
 * passed.
 */
#include "platform/io/settingsfile.h"

#include <sys/stat.h>

#include <fstream>

namespace vx {

namespace {

std::string Trim(const std::string& s)
{
    // " a b " has its first other character at 1 and its last at 3, giving "a b"; blank text gives
    // "".
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

} // namespace

ProtectedSettings ReadProtectedSettings(const std::string& path, unsigned requiredOwner)
{
    ProtectedSettings out;
    struct stat st
    {};
    if (::stat(path.c_str(), &st) != 0)
        return out;
    // Mode 0644 passes, 0664 is refused because the group may write.
    if (!S_ISREG(st.st_mode) || st.st_uid != requiredOwner || (st.st_mode & (S_IWGRP | S_IWOTH))) {
        out.state = ProtectedSettings::State::Unsafe;
        return out;
    }
    out.state = ProtectedSettings::State::Ok;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // The first '=' splits, so "a = b=c" stores "b=c" under "a"; a repeated name keeps its
        // last value.
        out.values[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
    }
    return out;
}

} // namespace vx
