/*
 * Lists processes by the executable behind their /proc entry and asks them to end with SIGTERM.
 * List() takes the pids from the folder names and calls ExecutablePath() for each, so both give
 * the same path for a pid. The fake answers the same calls from a map and notes which pids were
 * terminated.
 */
#include "platform/process/proctable.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace vx::process {

std::string BaseName(const std::string& path)
{
    // Without a slash the whole text is the name; a path that ends in a slash gives an empty one.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<ProcessInfo> SystemProcessTable::List()
{
    std::vector<ProcessInfo> out;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(m_proc.c_str()), ::closedir);
    if (!dir)
        return out;
    while (const dirent* e = ::readdir(dir.get())) {
        char* end = nullptr;
        const long pid = std::strtol(e->d_name, &end, 10);
        // /proc also holds names that are not pids. "self" has no digits to convert, and "12ab"
        // stops at the 'a', so both are skipped.
        if (end == e->d_name || *end != '\0' || pid <= 0)
            continue;
        std::string exe = ExecutablePath(static_cast<pid_t>(pid));
        if (exe.empty())
            continue;
        out.push_back({static_cast<pid_t>(pid), BaseName(exe), exe});
    }
    return out;
}

std::string SystemProcessTable::ExecutablePath(pid_t pid)
{
    const std::string link = m_proc + "/" + std::to_string(pid) + "/exe";
    char buf[4096];
    // readlink adds no terminator, so n is the only valid length of the text.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, static_cast<std::size_t>(n));
    // The kernel marks the executable of a replaced binary " (deleted)".
    static const std::string kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        path.resize(path.size() - kDeleted.size());
    return path;
}

// Zero and negative pids address groups of processes in kill(), hence the check. True means that
// the signal was sent, not that the process has ended.
bool SystemProcessTable::Terminate(pid_t pid) { return pid > 0 && ::kill(pid, SIGTERM) == 0; }

void FakeProcessTable::Add(pid_t pid, std::string exePath) { m_procs[pid] = std::move(exePath); }

void FakeProcessTable::Replace(pid_t pid, std::string exePath)
{
    m_procs[pid] = std::move(exePath);
}

std::vector<ProcessInfo> FakeProcessTable::List()
{
    std::vector<ProcessInfo> out;
    for (const auto& [pid, exe] : m_procs)
        out.push_back({pid, BaseName(exe), exe});
    return out;
}

std::string FakeProcessTable::ExecutablePath(pid_t pid)
{
    const auto it = m_procs.find(pid);
    return it == m_procs.end() ? std::string() : it->second;
}

bool FakeProcessTable::Terminate(pid_t pid)
{
    if (m_procs.erase(pid) == 0)
        return false;
    m_terminated.push_back(pid);
    return true;
}

} // namespace vx::process
