// Test helpers shared by the image-file tests: runs a reader program (qpdf,
// mutool, xpstopdf, xmllint) with an argument vector, no shell, and reads the
// pages and sizes that mutool reports. Header-only, for tests.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace vx::testrun {

struct Result
{
    int status = -1;    // exit status, -1 when the program could not run
    std::string output; // standard output and standard error together
};

inline Result Run(const std::vector<std::string>& argv)
{
    Result r;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, out[1], 2);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return r;
    }
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            r.output.append(buf, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Page sizes in points (right and top of each MediaBox) as mutool reads them.
inline std::vector<std::pair<double, double>> MutoolPageSizes(const std::string& pdf)
{
    std::vector<std::pair<double, double>> sizes;
    const Result r = Run({"mutool", "pages", pdf});
    if (r.status != 0)
        return sizes;
    std::size_t at = 0;
    while ((at = r.output.find("<MediaBox", at)) != std::string::npos) {
        const std::size_t rpos = r.output.find("r=\"", at);
        const std::size_t tpos = r.output.find("t=\"", at);
        if (rpos == std::string::npos || tpos == std::string::npos)
            break;
        sizes.emplace_back(std::strtod(r.output.c_str() + rpos + 3, nullptr),
                           std::strtod(r.output.c_str() + tpos + 3, nullptr));
        at = tpos;
    }
    return sizes;
}

} // namespace vx::testrun
