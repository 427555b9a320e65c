// panelscan: serves the scan button of one USB scanner of the series. The
// USB watcher (usbwatch) starts it with the device's ids:
//
//   panelscan PRODUCT-ID VENDOR-ID LOCATION-ID
//
// (hexadecimal, as usbwatch writes them; a fourth argument is ignored). A
// scan started at the device's panel lands as files in the destination
// folder of the user's scan-destination settings. It ends when the device is
// removed (status 0), on SIGTERM, SIGINT or SIGHUP (0), or at once when the
// device cannot be opened or another panelscan serves it already (2). Its
// progress and tips windows and its alerts show where the session has a
// display; without one they are logged. It logs to the system log
// (PANELSCAN_LOG=1 also to standard error).
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <QApplication>

#include "mac_Scanner/ica/windows/qtmodulewindows.h"
#include "mac_Scanner/panelscan/mainqueue.h"
#include "mac_Scanner/panelscan/panelscanner.h"
#include "mac_Scanner/panelscan/panelwindows.h"
#include "mac_Scanner/panelscan/windows/qtmainloop.h"
#include "mac_Scanner/panelscan/windows/qtpanelwindows.h"
#include "mac_Scanner/swlld/scanlld.h"

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("panelscan %s\n", VX_VERSION);
        return 0;
    }
    // Taken by the main loop; every thread started from here on inherits the
    // mask.
    MainQueue::BlockTerminationSignals();

    const char* echoEnv = std::getenv("PANELSCAN_LOG");
    const bool echo = echoEnv && std::strcmp(echoEnv, "1") == 0;
    ::openlog("panelscan", LOG_PID, LOG_USER);
    vx::LogFn log = [echo](vx::LogLevel level, std::string_view line) {
        while (!line.empty() && line.back() == '\n')
            line.remove_suffix(1);
        if (level == vx::LogLevel::Debug && !echo)
            return;
        const std::string text = vx::EscapeForLog(line);
        ::syslog(level == vx::LogLevel::Error ? LOG_ERR : LOG_NOTICE, "%s", text.c_str());
        if (echo)
            std::fprintf(stderr, "panelscan[%d]: %s\n", int(::getpid()), text.c_str());
    };

    // The scanner driver's own lines go the same way.
    SetLldLogSink([log](const std::string& line) { vx::Log(log, vx::LogLevel::Info, line); });

    // Windows where the session has a display to show them on; without one
    // what they would show goes to the log.
    MainQueue main;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<PanelWindows> windows;
    if (vx::icawindows::DisplayAvailable()) {
        app = std::make_unique<QApplication>(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        windows = std::make_unique<vx::panelwindows::QtPanelWindows>(log);
    } else {
        windows = std::make_unique<LoggingPanelWindows>(log);
    }
    PanelScannerDeps deps;
    deps.log = log;
    auto scanner =
        std::make_unique<PanelScanner>(ParseLaunchArguments(argc, argv), main, *windows, deps);
    if (scanner->initialize() != 0) {
        scanner.reset();
        ::closelog();
        return 2;
    }
    const auto onSignal = [&scanner, &log](int signal) {
        vx::LogF(log, vx::LogLevel::Info, "signal %d: ending", signal);
        scanner->terminate(0);
    };
    const int status = app ? vx::panelwindows::RunQtMainLoop(main, onSignal) : main.Run(onSignal);
    scanner.reset();
    ::closelog();
    return status;
}
