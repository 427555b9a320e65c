// Tests: a module served in this process. ICD_ScannerMain runs on a thread of
// its own with one end of a socket pair; the other end is an IcaHost, whose
// requests are the blocking calls with time-outs the tests make. The module
// is whatever gICDScannerCallbackFunctions holds when it starts.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/ica/icahost.h"

namespace vx::ica {

class InProcessModule
{
public:
    // extraArgs go to ICD_ScannerMain after "--host-fd N".
    explicit InProcessModule(std::vector<std::string> extraArgs = {}, int timeoutMs = 10000);
    // Stops the module (see Stop).
    ~InProcessModule();
    InProcessModule(const InProcessModule&) = delete;
    InProcessModule& operator=(const InProcessModule&) = delete;

    IcaHost& host() { return *m_host; }
    // Closes the host's end and waits for ICD_ScannerMain; its result.
    int Stop();
    bool Running() const { return m_thread.joinable(); }

private:
    std::unique_ptr<IcaHost> m_host;
    std::thread m_thread;
    int m_result = -1;
};

} // namespace vx::ica
