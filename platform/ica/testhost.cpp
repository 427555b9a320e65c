/*
 * Serves a module on a thread of this process: ICD_ScannerMain gets one end of a socket pair by
 * its number, and an IcaHost holds the other.
 */
#include "platform/ica/testhost.h"

#include <sys/socket.h>

#include "platform/ica/icadevices.h"

namespace vx::ica {

InProcessModule::InProcessModule(std::vector<std::string> extraArgs, int timeoutMs)
{
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    m_host = std::make_unique<IcaHost>(vx::UniqueFd(fds[0]));
    m_host->setTimeoutMs(timeoutMs);
    std::vector<std::string> args{"module", "--host-fd", std::to_string(fds[1])};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    m_thread = std::thread([this, args] {
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        m_result = ICD_ScannerMain(int(argv.size()), argv.data());
    });
}

InProcessModule::~InProcessModule() { Stop(); }

int InProcessModule::Stop()
{
    // A repeated call, or one after socketpair failed, has no thread to join and returns the
    // stored result.
    if (!m_thread.joinable())
        return m_result;
    // The host goes before the join, because closing its end is what lets the module return.
    m_host.reset();
    m_thread.join();
    return m_result;
}

} // namespace vx::ica
