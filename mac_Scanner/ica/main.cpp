// icascan: the Image Capture device module of the series' scanners. An
// Image Capture host (the SANE backend "vxica") starts it and hands it its
// channel; it serves the host until the host goes away.
//
// It logs to the system log (notice level); ICASCAN_LOG=1 in the environment
// also writes the lines to standard error. Its windows (progress, tips,
// alerts) are shown where the session has a display; without one they are
// logged and every alert takes its answer, OK, at once.
#include <sys/resource.h>
#include <syslog.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mac_Scanner/ica/icamodule.h"
#include "mac_Scanner/ica/windows/qtmodulewindows.h"

namespace {

// How often the windows' events are handled while the module waits.
constexpr unsigned kWindowEventsMs = 50;

} // namespace

int main(int argc, char** argv)
{
    const char* toStderr = std::getenv("ICASCAN_LOG");
    const bool echo = toStderr && std::strcmp(toStderr, "1") == 0;
    ::openlog("icascan", LOG_PID, LOG_USER);
    vx::LogFn log = [echo](vx::LogLevel, std::string_view line) {
        // Lines may end in a newline of their own; the log adds one.
        while (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        const std::string text = vx::EscapeForLog(line);
        ::syslog(LOG_NOTICE, "%s", text.c_str());
        if (echo)
            std::fprintf(stderr, "icascan: %s\n", text.c_str());
    };
    vx::icawindows::QtModuleWindows windows(log);
    ICDSetIdleHandler([&windows] { windows.ProcessEvents(); }, kWindowEventsMs);
    VarnixScannerDeps deps;
    deps.log = log;
    deps.windows = &windows;
    // No pauses: the host library answers a notification only after its host
    // has taken what it carries, and the scanner library's network transport
    // has its connection up before the open returns.
    deps.pauses = {0, 0, 0};
    deps.protocol.manager.scan.log = log;
    deps.protocol.comm.log = log;
    IcaModuleSetDeps(deps);
    ICDSetLogger(log);
    const int rc = IcaScanMain(argc, argv);
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) == 0)
        log(vx::LogLevel::Info, "peak memory: " + std::to_string(usage.ru_maxrss) + " KiB");
    ::closelog();
    return rc;
}
