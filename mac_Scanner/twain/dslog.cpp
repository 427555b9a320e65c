#include "mac_Scanner/twain/dslog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "mac_Scanner/twain/dsprivate.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

namespace {

constexpr std::size_t kDefaultLimit = 4u << 20;
constexpr std::size_t kTextBytes = 1020;

std::mutex g_debugMutex; // guards the three values below and the file's appends
bool g_debugDecided = false;
bool g_debugEnabled = false;
std::size_t g_debugLimit = kDefaultLimit;

bool DebugEnabledLocked()
{
    if (!g_debugDecided) {
        const char* env = std::getenv("VX_TWAIN_DEBUG_LOG");
        g_debugEnabled = env && std::string_view(env) == "1";
        g_debugDecided = true;
    }
    return g_debugEnabled;
}

// Opens the log for appending: a new file is made exclusively; an existing
// one is opened without following a link, and must be a plain file of ours.
vx::UniqueFd OpenLog(const std::string& path)
{
    vx::UniqueFd fd(::open(path.c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid() && errno == EEXIST)
        fd.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return vx::UniqueFd();
    return fd;
}

void AppendDebug(std::string_view text)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    if (!DebugEnabledLocked())
        return;
    const std::string path = DebugLogPath();
    if (path.empty())
        return;
    vx::UniqueFd fd = OpenLog(path);
    if (!fd.valid())
        return;
    struct stat st
    {};
    if (::fstat(fd.get(), &st) == 0 && std::size_t(st.st_size) + text.size() > g_debugLimit &&
        st.st_size > 0) {
        // The folder is ours alone: renaming within it cannot be redirected.
        fd.reset();
        ::rename(path.c_str(), (path + ".1").c_str());
        fd = OpenLog(path);
        if (!fd.valid())
            return;
    }
    vx::WriteAll(fd.get(), text.data(), text.size());
}

} // namespace

void NSLogLine(std::string_view line)
{
    ::syslog(LOG_USER | LOG_NOTICE, "twainds: %.*s", int(line.size()), line.data());
}

void NSLogf(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NSLogLine(text);
}

vx::LogFn SystemLog()
{
    return [](vx::LogLevel, std::string_view line) { NSLogLine(line); };
}

void DS_LogText(const char* format, ...)
{
    {
        std::lock_guard<std::mutex> lock(g_debugMutex);
        if (!DebugEnabledLocked())
            return;
    }
    char text[kTextBytes];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0)
        return;
    AppendDebug(
        std::string_view(text, std::size_t(n) < sizeof text ? std::size_t(n) : sizeof text - 1));
}

void SetDebugLogForTesting(bool enabled, std::size_t limitBytes)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugDecided = true;
    g_debugEnabled = enabled;
    g_debugLimit = limitBytes ? limitBytes : kDefaultLimit;
}

std::string DebugLogPath()
{
    const std::string folder = DataSourcePrivateFolder();
    return folder.empty() ? std::string() : folder + "/Debug.log";
}
