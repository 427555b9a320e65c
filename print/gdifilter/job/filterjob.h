// The job driver of the print filter: runs one CUPS job from the filter's
// arguments ("job-id user title copies options [file]") and what the program
// read from the environment (PPD, PRINTER, FINAL_CONTENT_TYPE), renders every
// page of the PDF document, halftones it and writes the printer data stream
// to the printer's descriptor, with log lines through the host's LogFn.
//
// The job knows no process: the program that hosts it (gdifilter's main)
// owns the descriptors, the signal handlers and the keep-alive timer, and
// hands the job what it needs through FilterHost.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/base/log.h"
#include "print/gdifilter/stream/jobstate.h"

namespace gdi {

// The job's view of the CUPS environment, read by the program.
struct FilterEnv
{
    std::string ppdPath;          // PPD; empty when not set
    std::string printer;          // PRINTER; empty when not set
    const char* finalContentType; // FINAL_CONTENT_TYPE; null when not set
    int inFd = 0;                 // the document when no file argument is given
    int outFd = 1;                // where the printer's data goes
};

struct FilterHost
{
    vx::LogFn log;                                      // one CUPS log line per call
    std::function<void(int page, int copies)> pageDone; // a page went out ("PAGE:")
    // Starts the keep-alive (two zero bytes to fd every 10 s while the writer is
    // idle); fd -1 keeps it silent. Called once, at the first page.
    std::function<void(int fd)> startKeepAlive;
    std::function<void()> stopKeepAlive;
    std::function<int()> keepAlivesSent; // pairs sent so far
};

class FilterJob
{
public:
    FilterJob(int argc, char** argv, FilterEnv env, FilterHost host);
    ~FilterJob();
    FilterJob(const FilterJob&) = delete;
    FilterJob& operator=(const FilterJob&) = delete;

    // The job's state: the program points its SIGTERM handler at canceled and
    // its keep-alive at writerBusy.
    JobState& State();

    // The whole job; returns the exit status (0 when at least one page was
    // started, 1 on a usage error, an unopenable input, an unloadable document, a
    // failed cache, a printer that refuses the data, or when no page was started).
    int Run();

private:
    class Run_;
    std::unique_ptr<Run_> run_;
};

} // namespace gdi
