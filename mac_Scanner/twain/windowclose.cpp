/*
 * Decides whether the scan window may close. While a scan runs the answer is no and nothing else
 * happens; otherwise the close request goes out, and a host without an identifier also gets the
 * closed flag and a cleanup chosen by AppKit version. An empty log, process table or close request
 * in WindowCloseDeps falls back to a built-in one, while a missing version counts as 0.
 */
#include "mac_Scanner/twain/windowclose.h"

#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/dstoken.h"

namespace {

constexpr std::size_t kMaxProcesses = 1024;
constexpr char kImageCaptureTool[] =
    "file://localhost/System/Library/Image%20Capture/Tools/use_updated_image_capture_software";

void Log(const WindowCloseDeps& deps, const std::string& line)
{
    if (deps.log)
        vx::Log(deps.log, vx::LogLevel::Info, line);
    else
        NSLogLine(line);
}

void EndImageCaptureDaemons(const WindowCloseDeps& deps)
{
    vx::process::SystemProcessTable system;
    OwnProcessTable own(system);
    vx::process::ProcessTable& table = deps.processes ? *deps.processes : own;
    std::vector<vx::process::ProcessInfo> list;
    if (GetBSDProcessList(table, &list) != 0)
        return;
    // Entries past the first 1024 are not looked at.
    for (std::size_t i = 0; i < list.size() && i < kMaxProcesses; ++i) {
        // A prefix match: "icdd" and "icddx" both pass, while a shorter name such as "icd"
        // compares unequal and is skipped.
        if (list[i].name.compare(0, 4, "icdd") != 0)
            continue;
        // A signal through the table (which checks the process again), no shell.
        if (!table.Terminate(list[i].pid))
            Log(deps, "cannot end process " + std::to_string(list[i].pid));
    }
}

} // namespace

bool ScanWindowShouldClose(bool scanning, const WindowCloseDeps& deps)
{
    if (scanning)
        return false;
    const auto closeRequest = [&deps] {
        if (deps.closeRequest)
            deps.closeRequest();
        else
            DS_CloseDSSequence();
    };
    if (!MainIdentifier().empty()) {
        closeRequest();
        return true;
    }
    // Set before the request goes out, so code that runs inside the request already sees the flag.
    g_bGIMPClosed.store(true);
    closeRequest();
    Log(deps, "if(g_MainIdentifier == NULL)//GIMP");
    const double version = deps.appKitVersion ? deps.appKitVersion() : 0.0;
    // The bounds meet at 1349: 1349 itself still launches the tool, 1349.1 ends the daemons, and
    // 1137 does neither.
    if (version > 1349) {
        EndImageCaptureDaemons(deps);
    } else if (version >= 1138) {
        // A missing launcher and a failed launch end in the same log line; the window closes
        // either way.
        if (!deps.launch || !deps.launch(kImageCaptureTool))
            Log(deps, std::string("cannot launch ") + kImageCaptureTool);
    } else {
        Log(deps, "no Image Capture daemon or tool on this system; nothing to end or launch");
    }
    return true;
}
