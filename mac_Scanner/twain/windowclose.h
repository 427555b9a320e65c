// The scan window's answer when the user closes it: refused while a
// preview, scan or ID-card scan runs; otherwise the host is asked, through
// the source manager, to close the data source (MSG_CLOSEDSREQ). A host
// without a bundle identifier (GIMP) is further marked as closed for the
// TWAIN entry, and on the macOS versions where such a host left the Image
// Capture daemon or tool in the way, that daemon was ended or the tool
// launched. Neither exists on this system: the version is 0 and nothing is
// ended or launched, which the log says.
#pragma once

#include <functional>
#include <string>

#include "platform/base/log.h"
#include "platform/process/proctable.h"

struct WindowCloseDeps
{
    // AppKit's version number (0: none on this system).
    std::function<double()> appKitVersion;
    // This user's processes, listed and ended without a shell; the system's
    // own (through OwnProcessTable) when null.
    vx::process::ProcessTable* processes = nullptr;
    // Opens an application by URL without waiting; false when it could not.
    // None on this system: the Image Capture tool is macOS's.
    std::function<bool(const std::string& url)> launch;
    // Asks the host to close the source; DS_CloseDSSequence when empty.
    std::function<void()> closeRequest;
    vx::LogFn log; // NSLog's place when empty
};

// windowShouldClose: false while scanning (nothing sent); otherwise the
// close request and the branches above, then true.
bool ScanWindowShouldClose(bool scanning, const WindowCloseDeps& deps = {});
