// gdifilter: the CUPS filter of the series' printers.
//   gdifilter job-id user title copies options [file]
// Printer data on standard output; messages for cupsd on standard error.
//
// This file is the CUPS side of the filter: the environment, the descriptors,
// the signal handlers and the keep-alive timer. The job itself (print/gdifilter/job)
// knows none of them.
#include <malloc.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/time.h>
#include <unistd.h>

#include "print/gdifilter/job/filterjob.h"

namespace {

// One line for cupsd per message. Messages carry text from outside (the
// title, user and file names, option values, the document's own strings):
// control characters are escaped, so no value can start a line of its own
// ("PPD:", "ATTR:" ... lines change the queue for everyone).
void CupsLog(vx::LogLevel level, std::string_view msg)
{
    static constexpr const char* kPrefix[] = {"DEBUG: ", "INFO: ", "WARNING: ", "ERROR: "};
    const std::string line = kPrefix[static_cast<int>(level)] + vx::EscapeForLog(msg) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// ---- signals -------------------------------------------------------------
//
// SIGTERM only raises the job's cancel flag. SIGALRM is the keep-alive of the
// models outside the small-office group: two zero bytes straight to the
// printer's descriptor (never into the log, the temporary data file or a
// cache) while no record is being written. It runs on the filter's own
// thread, so "writer busy is 0" means the job is between two writes and the
// bytes can only fall between records; write(2) is async-signal-safe, and
// the handlers touch nothing else but lock-free atomics.

std::atomic<std::atomic<int>*> g_cancelFlag{nullptr};
std::atomic<std::atomic<int>*> g_busyFlag{nullptr};
std::atomic<int> g_keepAliveFd{-1}; // -1: keep-alive silent
std::atomic<int> g_keepAliveSent{0};
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);

extern "C" void OnSigterm(int)
{
    if (std::atomic<int>* flag = g_cancelFlag.load(std::memory_order_relaxed))
        flag->store(1, std::memory_order_relaxed);
}

extern "C" void OnSigalrm(int)
{
    const int fd = g_keepAliveFd.load(std::memory_order_relaxed);
    std::atomic<int>* busy = g_busyFlag.load(std::memory_order_relaxed);
    if (fd < 0 || !busy || busy->load(std::memory_order_relaxed) != 0)
        return;
    const int savedErrno = errno;
    static const char kZeros[2] = {0, 0};
    if (::write(fd, kZeros, 2) == 2)
        g_keepAliveSent.fetch_add(1, std::memory_order_relaxed);
    errno = savedErrno;
}

void InstallSignal(int sig, void (*handler)(int), bool restart)
{
    struct sigaction sa
    {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = restart ? SA_RESTART : 0;
    ::sigaction(sig, &sa, nullptr);
}

void SetTimer(int seconds)
{
    struct itimerval timer
    {};
    timer.it_value.tv_sec = seconds;
    timer.it_interval.tv_sec = seconds;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

} // namespace

int main(int argc, char** argv)
{
    // Every page allocates and frees rasters of tens of megabytes. Served by
    // mmap, each would come back as fresh zeroed pages and cost a page fault
    // per 4 KiB on every page; kept in the heap they are reused page after page.
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    std::setlocale(LC_ALL, "");
    std::setvbuf(stderr, nullptr, _IONBF, 0);

    // Cancel is honoured from the start: a SIGTERM while standard input is
    // being copied must not end the process with its copy left behind. Until
    // the job exists, the flag below takes it.
    static std::atomic<int> earlyCancel{0};
    g_cancelFlag.store(&earlyCancel);
    // Not restarted: a cancel must interrupt a read of standard input that the
    // sender keeps open.
    InstallSignal(SIGTERM, OnSigterm, false);

    // The printer's data keeps its own descriptor; standard output now leads to
    // the log, so nothing a library prints can reach the printer.
    gdi::FilterEnv env;
    env.outFd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (env.outFd < 0) {
        std::fprintf(stderr, "ERROR: No standard output for the printer data: %s\n",
                     std::strerror(errno));
        return 1;
    }
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    env.inFd = STDIN_FILENO;
    env.ppdPath = EnvText("PPD");
    env.printer = EnvText("PRINTER");
    env.finalContentType = std::getenv("FINAL_CONTENT_TYPE");

    gdi::FilterHost host;
    host.log = CupsLog;
    host.pageDone = [](int page, int copies) {
        std::fprintf(stderr, "PAGE: %d %d\n", page, copies);
    };
    host.startKeepAlive = [](int fd) {
        g_keepAliveFd.store(fd);
        InstallSignal(SIGALRM, OnSigalrm, true);
        SetTimer(10);
    };
    host.stopKeepAlive = [] {
        SetTimer(0);
        g_keepAliveFd.store(-1);
    };
    host.keepAlivesSent = [] { return g_keepAliveSent.load(); };

    gdi::FilterJob job(argc, argv, std::move(env), std::move(host));
    gdi::JobState& state = job.State();
    g_busyFlag.store(&state.writerBusy);
    g_cancelFlag.store(&state.canceled);
    if (earlyCancel.load())
        state.canceled.store(1);
    const int status = job.Run();
    g_busyFlag.store(nullptr);
    g_cancelFlag.store(&earlyCancel);
    return status;
}
