/*
 * Starts the simulator and the programs under test as child processes, talks to the simulator line
 * by line, and turns each child's end into one status number. Both child classes and RunProgram go
 * through Spawn, which sets up descriptors and environment, and WaitFor, which reaps the child.
 * The simulator must be started before commands are sent; its answers collect in a buffer that
 * outlives each call. Output of other programs goes either to a log file or through a pipe into
 * the result.
 */
#include "tests/scansim/usbsimprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/usb/simsocket.h"

extern char** environ;

namespace scansim {
namespace {

using Clock = std::chrono::steady_clock;

// This process's environment with the entries given added; an entry
// replaces the one of the same name.
std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    // An entry without '=' counts as all name, since find then gives npos and substr takes the
    // whole string.
    auto name = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        bool replaced = false;
        for (const std::string& x : extra)
            replaced |= name(x) == name(entry);
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

// Starts argv[0] (a path) with standard input and output on the
// descriptors given (-1: /dev/null for input, the caller's for output).
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
            int out, int err)
{
    if (argv.empty())
        return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The dup2 copies lose close-on-exec, so the child keeps them while the caller's originals
    // close at the exec.
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&fa, in, 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&fa, out, 1);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&fa, err, 2);
    // The pointers lead into argv and entries, so both vectors must stay alive and unchanged until
    // posix_spawn returns.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::vector<std::string> entries = Environment(env);
    std::vector<char*> envp;
    for (const std::string& e : entries)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does no PATH search and returns its error number directly.
    const int rc = ::posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
}

// Waits for the child at most timeoutMs: its status as ChildProgram::Wait.
int WaitFor(pid_t pid, int timeoutMs)
{
    if (pid <= 0)
        return -1000;
    // A pidfd turns the wait into one poll; without one, poll the child.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    // The pidfd becomes readable when the child ends, but poll does not reap it; the waitpid below
    // is still needed.
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        while (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        // Exit statuses are 0 to 255 and signals come out negative, so exit(2) gives 2 and SIGKILL
        // gives -9; neither can collide with -1000.
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        if (r < 0 && errno != EINTR)
            return -1000;
        if (Clock::now() >= deadline)
            return -1000;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace

// ---------------------------------------------------------------- simulator

UsbSimProcess::~UsbSimProcess() { Stop(); }

bool UsbSimProcess::Start(std::string* error, const std::string& program)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    std::string tmpl = (std::filesystem::temp_directory_path() / "usbsim.XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr)
        return fail("mkdtemp failed");
    // Set before the steps that can still fail, so that Stop() removes the folder after a failed
    // start too.
    m_folder = tmpl;
    m_socket = m_folder + "/bus";
    // One socket pair is the simulator's standard input and output: a
    // simulator that died makes a send fail instead of raising SIGPIPE.
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return fail("socketpair failed");
    // Both ends close on exec, so the child holds only its copies on 0 and 1. Our copy of its end
    // closes when Start returns; from then on the simulator's death reads as end of file in
    // Command.
    vx::UniqueFd ours(fds[0]), theirs(fds[1]);
    m_pid = Spawn({program.empty() ? std::string(VX_USBSIM_SERVER_PATH) : program, m_socket}, {},
                  theirs.get(), theirs.get(), -1);
    if (m_pid < 0)
        return fail("cannot start the simulator");
    m_toSim = std::move(ours);
    // An empty line sends nothing and only waits for the greeting, which must name the socket path
    // exactly.
    const std::string ready = Command("", 10000);
    if (ready != "ready " + m_socket)
        return fail("the simulator did not start: \"" + ready + "\"");
    return true;
}

std::string UsbSimProcess::Command(const std::string& line, int timeoutMs)
{
    if (!m_toSim.valid())
        return "";
    const int fd = m_toSim.get();
    if (!line.empty()) {
        const std::string text = line + "\n";
        if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != ssize_t(text.size()))
            return "";
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // One recv may bring part of a line or several. With "ok\nok 2\n" pending, this call
        // returns "ok" and leaves "ok 2\n" for the next, which takes it without reading.
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            const std::string answer = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return answer;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return "";
        pollfd p{fd, POLLIN, 0};
        // A timeout and an interrupted poll both go back to the deadline check, which decides
        // whether to go on.
        if (::poll(&p, 1, int(left)) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return "";
        m_pending.append(buf, std::size_t(n));
    }
}

bool UsbSimProcess::Stop()
{
    // Makes a repeated call harmless, such as the destructor's after a test has already stopped
    // the simulator.
    if (m_pid <= 0 && m_folder.empty())
        return true;
    bool clean = true;
    if (m_pid > 0) {
        // The answer does not matter: the exit status below decides. Closing our end afterwards
        // gives the simulator end of file on its input as well.
        Command("quit", 10000);
        m_toSim.reset();
        int status = WaitFor(m_pid, 10000);
        if (status == -1000) {
            ::kill(m_pid, SIGKILL);
            // A killed simulator yields -9 here, so the stop does not count as clean.
            status = WaitFor(m_pid, 10000);
        }
        clean = status == 0;
        m_pid = -1;
    }
    std::error_code ec;
    // Must come before remove_all, which would delete a socket left behind and hide it.
    clean = clean && !std::filesystem::exists(m_socket, ec);
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ec);
    m_folder.clear();
    return clean;
}

std::string UsbSimProcess::EnvironmentEntry() const
{
    return std::string(vx::usb::kSimSocketEnvironment) + "=" + m_socket;
}

// ---------------------------------------------------------------- programs

ChildProgram::~ChildProgram()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        // Reaps the killed child so that no zombie remains.
        WaitFor(m_pid, 10000);
    }
}

bool ChildProgram::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& logPath)
{
    m_log = logPath;
    vx::UniqueFd log(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!log.valid())
        return false;
    m_pid = Spawn(argv, env, -1, log.get(), log.get());
    return m_pid > 0;
}

int ChildProgram::Wait(int timeoutMs)
{
    const int status = WaitFor(m_pid, timeoutMs);
    // Once reaped, the pid may be reused by another process; forgetting it keeps Kill and the
    // destructor from signalling a stranger. A second Wait then returns -1000.
    if (status != -1000)
        m_pid = -1;
    return status;
}

void ChildProgram::Kill(int signal)
{
    if (m_pid > 0)
        ::kill(m_pid, signal);
}

std::string ChildProgram::Log() const
{
    std::ifstream in(m_log, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutMs)
{
    // The early returns below hand this back as it is: status -1000 and no output.
    ProgramResult result;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return result;
    vx::UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
    const pid_t pid = Spawn(argv, env, -1, writeEnd.get(), writeEnd.get());
    // While this process held a write end, read would never report end of file and the loop would
    // run until the deadline.
    writeEnd.reset();
    if (pid < 0)
        return result;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // The pipe is drained before the child is waited for, since a child writing to a full pipe
    // would block and never exit.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{readEnd.get(), POLLIN, 0};
        const int ready = left > 0 ? ::poll(&p, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            ::kill(pid, SIGKILL); // too slow: the test fails, it does not hang
            break;
        }
        char buf[4096];
        const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buf, std::size_t(n));
    }
    // After a kill at the deadline this is normally -9, and the output read so far is kept.
    result.status = WaitFor(pid, 10000);
    return result;
}

} // namespace scansim
