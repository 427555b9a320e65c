// pdfprefilter: the CUPS prefilter that applies booklet, cover and blank-page
// options to a job's PDF before the print filter.
//   pdfprefilter job-id user title copies options [file]
// PDF on standard output; messages for cupsd on standard error.

#include "print/pdfprefilter/cancel.h"
#include "print/pdfprefilter/job.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// One line for cupsd per message, control characters escaped: text from
// outside (option values, file names) can never start a line of its own.
void CupsLog(vx::LogLevel level, std::string_view msg)
{
    static constexpr const char* kPrefix[] = {"DEBUG: ", "INFO: ", "WARNING: ", "ERROR: "};
    const std::string line = kPrefix[static_cast<int>(level)] + vx::EscapeForLog(msg) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// The job's cancel flag; the program owns it, the job polls it.
std::atomic<bool> g_canceled{false};

extern "C" void OnSigterm(int) { g_canceled.store(true, std::memory_order_relaxed); }

} // namespace

// LeakSanitizer, in sanitizer builds only: libcups 2.4's PPD cache, which
// cupsMarkOptions builds and ppdClose frees, keeps a few strdup'ed names
// (about 40 bytes a job). Not ours to fix; cupsd would fail the job over it.
extern "C" const char* __lsan_default_suppressions() { return "leak:_ppdCacheCreateWithPPD\n"; }

int main(int argc, char* argv[])
{
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    // No SA_RESTART: a cancel must interrupt the wait for a child filter so
    // that the work files are removed before the process ends.
    struct sigaction sa
    {};
    sa.sa_handler = OnSigterm;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return vx::prefilter::RunPrefilter(argc, argv, 0, 1, CupsLog, &g_canceled);
}
