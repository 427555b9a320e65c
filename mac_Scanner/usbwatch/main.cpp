// usbwatch: runs in the user's desktop session and starts the panel-scan
// program (panelscan) for every scanner of the series on USB, the ones
// attached when it starts and every one attached later.
//
//   usbwatch [--panelscan PATH]
//
// PATH: the panel-scan program to start (default: the package's). One
// usbwatch runs per user: a second one ends at once. It logs to the system
// log (USBWATCH_LOG=1 also to standard error) and ends on SIGTERM, SIGINT or
// SIGHUP.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mac_Scanner/usbwatch/usbwatcher.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

namespace {

void Usage(std::FILE* to)
{
    std::fprintf(to, "usage: usbwatch [--panelscan PATH]\n"
                     "Starts the panel-scan program for every scanner of the series on USB.\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::string program = VX_PANELSCAN_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--panelscan" && i + 1 < argc) {
            program = argv[++i];
        } else if (arg == "--version") {
            std::printf("usbwatch %s\n", VX_VERSION);
            return 0;
        } else if (arg == "--help") {
            Usage(stdout);
            return 0;
        } else {
            Usage(stderr);
            return 1;
        }
    }

    // SIGTERM and the others are taken by sigwait below; every thread
    // started from here on inherits the mask (launched programs do not).
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    const char* echoEnv = std::getenv("USBWATCH_LOG");
    const bool echo = echoEnv && std::strcmp(echoEnv, "1") == 0;
    ::openlog("usbwatch", LOG_PID, LOG_USER);
    vx::LogFn log = [echo](vx::LogLevel level, std::string_view line) {
        while (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        const std::string text = vx::EscapeForLog(line);
        ::syslog(level == vx::LogLevel::Error ? LOG_ERR : LOG_NOTICE, "%s", text.c_str());
        if (echo)
            std::fprintf(stderr, "usbwatch: %s\n", text.c_str());
    };

    // One watcher per user: the session may start it both from its autostart
    // folder and as a user service.
    const std::string runtime = vx::paths::UserRuntimeDir();
    vx::UniqueFd instance;
    if (!runtime.empty()) {
        const std::string path = runtime + "/usbwatch.lock";
        instance.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (instance.valid() && ::flock(instance.get(), LOCK_EX | LOCK_NB) != 0) {
            vx::Log(log, vx::LogLevel::Info, "usbwatch runs already for this user");
            return 0;
        }
    }

    UsbWatcherDeps deps;
    deps.log = log;
    deps.program = program;
    UsbWatcher watcher(deps);
    if (!watcher.startListeningUSBDevices())
        return 2;
    int signal = 0;
    while (::sigwait(&stop, &signal) != 0) {
    }
    vx::LogF(log, vx::LogLevel::Info, "signal %d: ending", signal);
    watcher.stopListeningUSBDevices();
    ::closelog();
    return 0;
}
