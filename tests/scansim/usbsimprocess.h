// End-to-end tests over USB: the simulated bus (usbsim_server) as a child
// process, and the programs under test as child processes that reach it
// through VX_USB_SIM_SOCKET, as they would reach a real bus. Test code only.
//
//   scansim::UsbSimProcess sim;
//   ASSERT_TRUE(sim.Start(&error)) << error;
//   ASSERT_TRUE(sim.Ok("add a3 1200000 sheets=2"));
//   const auto r = scansim::RunProgram({lldscan, "--uri", "usb://bad/6301/1200000/scan"},
//                                      {sim.EnvironmentEntry(), "VX_ROOT=" + root});
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/io/uniquefd.h"

namespace scansim {

class UsbSimProcess
{
public:
    UsbSimProcess() = default;
    ~UsbSimProcess(); // Stop()
    UsbSimProcess(const UsbSimProcess&) = delete;
    UsbSimProcess& operator=(const UsbSimProcess&) = delete;

    // Starts the simulator (the build's usbsim_server, or `program`) with its
    // socket in a new private folder, and waits until it listens.
    bool Start(std::string* error = nullptr, const std::string& program = "");
    // Sends one command line (see usbsim_main.cpp) and returns the answer:
    // "ok ..." or "error ..."; "" when the simulator is gone or gave no
    // answer within timeoutMs.
    std::string Command(const std::string& line, int timeoutMs = 30000);
    bool Ok(const std::string& line) { return Command(line).rfind("ok", 0) == 0; }
    // Ends the simulator ("quit"), waits for it and removes its folder. True
    // when it ended by itself with status 0 and took its socket away.
    bool Stop();

    const std::string& SocketPath() const { return m_socket; }
    // "VX_USB_SIM_SOCKET=<socket>", for a child's environment.
    std::string EnvironmentEntry() const;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    vx::UniqueFd m_toSim, m_fromSim; // its standard input and output
    std::string m_pending;           // read after the last answer
    std::string m_folder, m_socket;
};

// A program started in the background with entries added to (or replacing
// those of) this process's environment; its standard output and error go to
// logPath, its standard input is /dev/null.
class ChildProgram
{
public:
    ChildProgram() = default;
    ~ChildProgram(); // a child still running is killed and reaped
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& logPath);
    // Waits for the end, at most timeoutMs: the exit status, -N after signal
    // N, or -1000 when it is still running (or was never started).
    int Wait(int timeoutMs = 60000);
    void Kill(int signal);
    std::string Log() const;
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
    std::string m_log;
};

struct ProgramResult
{
    int status = -1000; // as ChildProgram::Wait
    std::string output; // standard output and error together
};

// Runs a program to its end (killed after timeoutMs) with the environment
// entries added, and collects what it wrote.
ProgramResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         int timeoutMs = 60000);

} // namespace scansim
