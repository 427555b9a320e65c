// A private cupsd for print-road tests: its own configuration, spool, state
// and log folders under a temporary folder, listening on a free loopback
// port only, with file: devices allowed. Queues print into files that the
// test reads back. The daemon is stopped by its process id and the folder
// removed when the object goes, whether the test passed or not.
//
// Needs the cupsd, lpadmin and lp programs (Debian: cups, cups-client) and
// root rights (cupsd drops to the "lp" user for filters). cupsd gets SIGTERM
// when the thread that started it ends, so a crashed test leaves no daemon.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vx::testing {

// A job's end as cupsd reports it.
struct JobEnd
{
    int state = 0;      // IPP job-state: 9 completed, 8 aborted, 7 canceled, 0 still running
    std::string reason; // job-printer-state-message or the like, when cupsd gave one
    bool completed() const { return state == 9; }
};

class PrivateCupsd
{
public:
    // Why a private cupsd cannot run here (a missing program, not root), or
    // "" when it can. Tests skip with this text.
    static std::string Unavailable();

    struct Options
    {
        // Extra variables handed to every filter (cupsd.conf SetEnv).
        std::map<std::string, std::string> setEnv;
        // Filters found by their bare name, as a PPD names them ("gdifilter"
        // -> its path), beside the system's own: they are copied into a
        // private ServerBin whose other entries lead to the system's.
        std::map<std::string, std::string> filters;
    };

    // Starts the daemon; on failure returns null with the reason in *error.
    static std::unique_ptr<PrivateCupsd> Start(std::string* error, const Options& options);
    static std::unique_ptr<PrivateCupsd> Start(std::string* error)
    {
        return Start(error, Options{});
    }
    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // "127.0.0.1:port", for -h and CUPS_SERVER.
    std::string server() const;
    const std::string& root() const { return m_root; }
    pid_t pid() const { return m_pid; }

    // Adds and enables queue `name` from the PPD, printing into a file of its
    // own (see OutputPath). false with the command's output in *error.
    bool AddQueue(const std::string& name, const std::string& ppdPath, std::string* error);
    std::string OutputPath(const std::string& queue) const;

    // Prints `file` with lp and the options ("name=value" each); returns the
    // job id, or -1 with the reason in *error.
    int Print(const std::string& queue, const std::string& file,
              const std::vector<std::string>& options, std::string* error);

    // Waits until job `id` has ended or `timeout` passed.
    JobEnd WaitForJob(int id, std::chrono::seconds timeout);

    // Print, then WaitForJob: the queue's output file once the job ended
    // (whatever its end), or "" when lp refused it. *error stays "" when the
    // job completed, else it says why (with the daemon's log where it helps).
    std::string PrintAndWait(const std::string& queue, const std::string& file,
                             const std::vector<std::string>& options, std::chrono::seconds timeout,
                             std::string* error);

    // The daemon's error log (LogLevel debug), for failure messages.
    std::string ErrorLog() const;

    // Runs a CUPS client program against this daemon; returns its exit
    // status and puts standard output and error into *output.
    int RunClient(const std::vector<std::string>& argv, std::string* output) const;

private:
    PrivateCupsd() = default;
    void Stop() noexcept;

    std::string m_root; // the temporary folder that holds everything
    int m_port = 0;
    pid_t m_pid = -1;
};

// Reads a whole file ("" when missing).
std::string ReadWholeFile(const std::string& path);

} // namespace vx::testing
