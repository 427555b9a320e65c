/*
 * Runs the SNMP agent program as a child process with its own temporary directory, so that a test
 * can query a simulated printer over loopback UDP. Start writes the record file, picks a port,
 * forks the program and waits on a pipe for the word "ready"; SetRecord then swaps the file under
 * the running agent. Stop ends and reaps the child, and the destructor calls it before deleting
 * the directory.
 */
#include "tests/printersim/printersim.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace printersim {

namespace {

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back; a result of
// 0 means failure. Nothing holds the port once the socket is closed, hence the retries in Start.
std::uint16_t FreeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Writes a sibling file and renames it over the target. The inner scope matters: it closes and
// flushes the stream before the rename.
void WriteFile(const std::string& path, const Bytes& bytes)
{
    const std::string tmp = path + ".new";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    std::filesystem::rename(tmp, path); // the agent never reads half a record
}

} // namespace

std::string AgentProgramPath() { return PRINTERSIM_AGENT_PATH; }

std::unique_ptr<SnmpAgent> SnmpAgent::Start(const Options& options, const Bytes& record,
                                            std::string* error)
{
    // Owned from here on, so each early return runs the destructor, which cleans up the directory.
    std::unique_ptr<SnmpAgent> agent(new SnmpAgent);
    char tmpl[] = "/tmp/printersim-snmp-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        *error = "mkdtemp failed";
        return nullptr;
    }
    agent->m_dir = tmpl;
    agent->m_recordPath = agent->m_dir + "/record.bin";
    WriteFile(agent->m_recordPath, record);
    for (int attempt = 0; attempt < 3; ++attempt) {
        agent->m_port = FreeUdpPort();
        // Both ends close on exec, but the dup2 copy on descriptor 1 does not inherit that flag,
        // so the program still gets its stdout.
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            *error = "pipe failed";
            return nullptr;
        }
        std::vector<std::string> args = {AgentProgramPath(),
                                         "--dir",
                                         agent->m_dir,
                                         "--port",
                                         std::to_string(agent->m_port),
                                         "--oid",
                                         options.oid,
                                         "--record",
                                         agent->m_recordPath,
                                         "--community",
                                         options.community,
                                         "--delay-ms",
                                         std::to_string(options.delayMs)};
        if (options.v1Only)
            args.push_back("--v1-only");
        // These pointers lead into the strings of args, which must not change from here on.
        // Building them before the fork leaves the child nothing to allocate.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM); // no agent outlives a crashed test
            if (::getppid() != parent)
                ::_exit(1);
            ::dup2(out[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        if (pid < 0) {
            ::close(out[0]);
            *error = "fork failed";
            return nullptr;
        }
        agent->m_pid = pid;
        // Wait for "ready" (or the child's end).
        std::string said;
        pollfd p{out[0], POLLIN, 0};
        // Output gathers in said because "ready" may arrive in pieces, such as "rea" and "dy". The
        // ten seconds apply to each poll, not to the whole wait.
        while (said.find("ready") == std::string::npos && ::poll(&p, 1, 10000) > 0) {
            char buf[64];
            // The parent's write end is closed by now, so a child that exits early yields 0 here
            // at once instead of using up the timeout.
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                break;
            said.append(buf, std::size_t(n));
        }
        ::close(out[0]);
        if (said.find("ready") != std::string::npos)
            return agent;
        agent->Stop(); // the port was taken in between: try another
    }
    *error = "the SNMP agent did not start (" + AgentProgramPath() + ")";
    return nullptr;
}

void SnmpAgent::SetRecord(const Bytes& record) { WriteFile(m_recordPath, record); }

void SnmpAgent::Stop()
{
    if (m_pid > 0) {
        // SIGTERM ends the agent's loop; one that does not end within a
        // second (a sanitizer holding the signal back) is killed.
        ::kill(m_pid, SIGTERM);
        int status = 0;
        // waitpid returns 0 while the child still runs; 100 rounds of 10 ms make up the second.
        for (int i = 0; i < 100 && ::waitpid(m_pid, &status, WNOHANG) == 0; ++i)
            ::usleep(10000);
        // If the loop has already reaped the child, this returns -1 rather than 0 and the kill is
        // skipped.
        if (::waitpid(m_pid, &status, WNOHANG) == 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
        }
        // Turns a later Stop, such as the destructor's, into a no-op.
        m_pid = -1;
    }
}

SnmpAgent::~SnmpAgent()
{
    Stop();
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

} // namespace printersim
