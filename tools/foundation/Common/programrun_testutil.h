// What the tests of the real tool programs share: starting a built program
// as a user would, with an environment of the test's choosing, collecting
// what it writes (standard output and standard error together) and its exit
// status, and never waiting for ever (a program still running at the
// deadline is killed and reported as such).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vx::foundation::testing {

// The environment of this process with some variables replaced (a value)
// or removed (nullopt).
inline std::vector<std::string>
Environment(const std::map<std::string, std::optional<std::string>>& changes)
{
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (changes.count(name) == 0)
            out.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            out.push_back(name + "=" + *value);
    return out;
}

// A started program; its output is read while it runs.
class Program
{
public:
    Program(const std::vector<std::string>& argv, const std::vector<std::string>& env)
    {
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        std::vector<char*> args, envp;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const std::string& e : env)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        if (::posix_spawn(&m_pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        m_out = pipeFds[0];
    }
    ~Program()
    {
        if (m_pid > 0 && !m_status) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return m_pid; }
    bool Running()
    {
        Drain(0);
        if (m_status || m_pid <= 0)
            return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_status = status;
            return false;
        }
        return true;
    }
    // Waits up to `timeout` for the end: the exit status, -signal, or
    // nullopt when it still runs (then it is killed).
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (Running() && std::chrono::steady_clock::now() < end)
            Drain(20);
        if (Running()) {
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_status = status;
            Drain(0);
            return std::nullopt;
        }
        Drain(0);
        if (WIFEXITED(*m_status))
            return WEXITSTATUS(*m_status);
        return -WTERMSIG(*m_status);
    }
    const std::string& Output()
    {
        Drain(0);
        return m_text;
    }

private:
    void Drain(int ms)
    {
        if (m_out < 0)
            return;
        pollfd p{m_out, POLLIN, 0};
        while (::poll(&p, 1, ms) > 0) {
            char buf[4096];
            const ssize_t n = ::read(m_out, buf, sizeof buf);
            if (n <= 0) {
                ::close(m_out);
                m_out = -1;
                return;
            }
            m_text.append(buf, std::size_t(n));
            ms = 0;
        }
    }

    pid_t m_pid = -1;
    int m_out = -1;
    std::optional<int> m_status;
    std::string m_text;
};

// Polls cond every 20 ms for up to `timeout`.
template <class F> bool WaitUntil(F cond, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A tool's command line as a user meets it without a display: --help and
// --version answer (0), a mistake is named in one line (1), and the tool
// says why it cannot start (2) instead of aborting.
inline void CheckToolCommandLine(const std::string& program, const std::string& name,
                                 const QString& rootPath = {})
{
    QTemporaryDir own;
    const QString root = rootPath.isEmpty() ? own.path() : rootPath;
    struct Case
    {
        const char* what;
        std::vector<std::string> args;
        std::optional<std::string> display;
        int status;
        std::string says;
    } cases[] = {
        {"help", {"--help"}, std::nullopt, 0, "Usage: " + name},
        {"version", {"--version"}, std::nullopt, 0, name + " "},
        {"unknown option", {"--frobnicate"}, std::nullopt, 1, "unknown option '--frobnicate'"},
        {"no display", {}, std::nullopt, 2, name + ": cannot start: no display"},
        {"a display that cannot be opened",
         {},
         std::string(":1999"),
         2,
         name + ": cannot start: the display could not be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Program p(argv, Environment({{"DISPLAY", c.display},
                                     {"WAYLAND_DISPLAY", std::nullopt},
                                     {"QT_QPA_PLATFORM", std::nullopt},
                                     {"VX_ROOT", root.toStdString()}}));
        ASSERT_GT(p.pid(), 0);
        EXPECT_EQ(p.Wait(std::chrono::seconds(20)), c.status) << p.Output();
        EXPECT_NE(p.Output().find(c.says), std::string::npos) << p.Output();
        if (c.status != 0) {
            EXPECT_EQ(std::count(p.Output().begin(), p.Output().end(), '\n'), 1)
                << "one line: " << p.Output();
        }
    }
}

// Whether a process holds the tool's single-instance lock under the root.
inline bool InstanceRunning(const QString& root, const std::string& name)
{
    const std::string lock =
        root.toStdString() + "/run/user/" + std::to_string(::getuid()) + "/" + name + ".lock";
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// One instance of the tool runs (offscreen, under a private root); a second
// one says so and ends with 2; SIGTERM ends the first with 0; its log lies
// in the state folder, named without blanks. extraEnv: more variables.
inline void CheckSingleInstanceAndLog(const std::string& program, const std::string& name,
                                      std::map<std::string, std::optional<std::string>> extraEnv,
                                      const QString& rootPath = {})
{
    QTemporaryDir own;
    const QString root = rootPath.isEmpty() ? own.path() : rootPath;
    std::map<std::string, std::optional<std::string>> env = {
        {"DISPLAY", std::nullopt},
        {"WAYLAND_DISPLAY", std::nullopt},
        {"QT_QPA_PLATFORM", std::string("offscreen")},
        {"VX_ROOT", root.toStdString()}};
    env.insert(extraEnv.begin(), extraEnv.end());
    Program first({program}, Environment(env));
    ASSERT_GT(first.pid(), 0);
    ASSERT_TRUE(WaitUntil([&] { return InstanceRunning(root, name) || !first.Running(); },
                          std::chrono::seconds(20)))
        << first.Output();
    ASSERT_TRUE(first.Running()) << first.Output();
    {
        Program second({program}, Environment(env));
        EXPECT_EQ(second.Wait(std::chrono::seconds(20)), 2) << second.Output();
        EXPECT_NE(second.Output().find(name + ": cannot start: another instance"),
                  std::string::npos)
            << second.Output();
    }
    ASSERT_EQ(::kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.Wait(std::chrono::seconds(5)), 0) << first.Output();
    const QString logs = root + "/home/.local/state/varnix/" + QString::fromStdString(name);
    const QStringList files = QDir(logs).entryList({"*.log"}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << logs.toStdString();
    for (const QString& f : files) {
        EXPECT_FALSE(f.contains(' ')) << f.toStdString();
        if (f.startsWith(QString::fromStdString(name) + "-")) {
            EXPECT_GT(QFileInfo(logs + "/" + f).size(), 0) << f.toStdString();
        }
    }
}

} // namespace vx::foundation::testing
