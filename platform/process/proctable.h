// The running programs of the machine, for tools that must stop sibling
// programs of the package. Read from /proc; a fake stands in for tests so no
// test ever signals a real process it did not start.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace vx::process {

struct ProcessInfo
{
    pid_t pid = 0;
    std::string name;    // the executable's file name ("wifisetup")
    std::string exePath; // the executable's full path, "" when it cannot be read
};

class ProcessTable
{
public:
    virtual ~ProcessTable() = default;
    // Every process whose executable can be named; an unreadable table gives
    // an empty list.
    virtual std::vector<ProcessInfo> List() = 0;
    // The executable's path of pid now, "" when the process is gone or hidden.
    // Callers re-check it right before signalling, so a pid reused by another
    // program between List() and Terminate() is left alone.
    virtual std::string ExecutablePath(pid_t pid) = 0;
    // Sends SIGTERM; true when the signal was delivered.
    virtual bool Terminate(pid_t pid) = 0;
};

// /proc/<pid>/exe of the processes this user may see (others are skipped).
// With a root other than "/proc" (tests), reads that folder instead.
class SystemProcessTable : public ProcessTable
{
public:
    explicit SystemProcessTable(std::string procRoot = "/proc") : m_proc(std::move(procRoot)) {}
    std::vector<ProcessInfo> List() override;
    std::string ExecutablePath(pid_t pid) override;
    bool Terminate(pid_t pid) override;

private:
    std::string m_proc;
};

// A table held in memory. Terminate removes the entry and records the pid.
class FakeProcessTable : public ProcessTable
{
public:
    void Add(pid_t pid, std::string exePath);
    // Makes ExecutablePath(pid) answer another program from now on (a pid reused).
    void Replace(pid_t pid, std::string exePath);
    std::vector<ProcessInfo> List() override;
    std::string ExecutablePath(pid_t pid) override;
    bool Terminate(pid_t pid) override;
    const std::vector<pid_t>& Terminated() const { return m_terminated; }

private:
    std::map<pid_t, std::string> m_procs;
    std::vector<pid_t> m_terminated;
};

// The last path component ("/usr/bin/wifisetup" -> "wifisetup").
std::string BaseName(const std::string& path);

} // namespace vx::process
