/*
 * Sends the data source's messages to two places: lines for the user go straight to syslog, while
 * debug texts are formatted on the stack and appended to a file that is opened anew for each text.
 * One mutex covers the decision whether the debug log is on, its size limit and the appends; a
 * second covers the table of display names. Triplets and results are broken into single values,
 * each looked up in that table and passed on as one debug text. Values logged before
 * DS_DebugInitialize has filled the table appear without names.
 */
#include "mac_Scanner/twain/dslog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

#include "mac_Scanner/twain/dsprivate.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/twain/plist.h"
#include "platform/twain/twain.h"

namespace {

constexpr std::size_t kDefaultLimit = 4u << 20;
constexpr std::size_t kTextBytes = 1020;

std::mutex g_debugMutex; // guards the three values below and the file's appends
bool g_debugDecided = false;
bool g_debugEnabled = false;
std::size_t g_debugLimit = kDefaultLimit;

// The caller must hold g_debugMutex. The environment is read once per process, so a later change
// of the variable has no effect.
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
    // O_EXCL fails with EEXIST when anything holds the name, even a dangling link, so a file
    // opened here is newly made with our mode.
    vx::UniqueFd fd(::open(path.c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Without O_CREAT: if the file vanished since the first open, this one fails too and the text
    // is dropped.
    if (!fd.valid() && errno == EEXIST)
        fd.reset(::open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return vx::UniqueFd();
    return fd;
}

// The lock is held from the size check to the write, so no other thread here can append halfway
// through a rename. It is not recursive: nothing called below may log a debug text.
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
    // With a limit of 100, a file of 82 bytes and a text of 41 make 123, so the file is renamed
    // first; a sum of exactly 100 still fits. An empty file is never renamed, so a text larger
    // than the limit is still written.
    if (::fstat(fd.get(), &st) == 0 && std::size_t(st.st_size) + text.size() > g_debugLimit &&
        st.st_size > 0) {
        // The folder is ours alone: renaming within it cannot be redirected.
        fd.reset();
        ::rename(path.c_str(), (path + ".1").c_str());
        // If the rename failed, this reopens the old file and the text goes past the limit instead
        // of being lost.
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
        // Spares the formatting when the log is off. The block ends the lock before AppendDebug
        // takes the same mutex.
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
    // vsnprintf returns the uncut length: for 5000 characters n is 5000, but the buffer holds 1019
    // and its zero.
    AppendDebug(
        std::string_view(text, std::size_t(n) < sizeof text ? std::size_t(n) : sizeof text - 1));
}

namespace {

using DisplayNames = std::map<std::string, std::map<std::string, std::string>>;
std::mutex g_namesMutex; // guards g_displayNames
DisplayNames g_displayNames;

DisplayNames ReadDisplayNames(const std::string& path)
{
    DisplayNames names;
    if (path.empty())
        return names;
    const vx::twain::PlistPtr root = vx::twain::ReadPlistFile(path, 1u << 20);
    vx::twain::ForEachPlistDictItem(static_cast<plist_t>(root.get()),
                                    [&](const char* category, plist_t table) {
                                        if (auto values = vx::twain::PlistStringDict(table))
                                            names[category] = std::move(*values);
                                    });
    return names;
}

// The display name as plain ASCII in at most 256 bytes.
std::string Ascii(const std::string& name)
{
    std::string out;
    for (unsigned char c : name) {
        if (out.size() >= 255)
            break;
        if (c >= 0x20 && c < 0x7f)
            out.push_back(char(c));
    }
    return out;
}

} // namespace

void DS_DebugInitialize(const std::string& displayNamesPlist)
{
    const std::string stars(65, '*');
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    ::localtime_r(&now.tv_sec, &local);
    const double seconds = local.tm_sec + now.tv_nsec / 1e9 + 0.0005;
    DS_LogText("%s\n", stars.c_str());
    DS_LogText("TWAIN mach-o DS Debug Log - %02d:%02d:%06.3f  \n", local.tm_hour, local.tm_min,
               seconds);
    DS_LogText("%s\n", stars.c_str());
    // Read before the lock is taken, so threads logging values do not wait for the file.
    DisplayNames names = ReadDisplayNames(displayNamesPlist);
    std::lock_guard<std::mutex> lock(g_namesMutex);
    g_displayNames = std::move(names);
}

void DS_LogValue(const char* label, const char* category, const char* format, long value)
{
    char text[64];
    // This text is also the key of the lookup, so format must spell values as the plist does: 1
    // under 0x%04lx finds "0x0001", not "1".
    std::snprintf(text, sizeof text, format, value);
    std::string name;
    {
        std::lock_guard<std::mutex> lock(g_namesMutex);
        const auto table = g_displayNames.find(category);
        if (table != g_displayNames.end()) {
            const auto it = table->second.find(text);
            if (it != table->second.end())
                name = Ascii(it->second);
        }
    }
    if (!name.empty())
        DS_LogText("%s [%s] - %s\n", label, text, name.c_str());
    else
        DS_LogText("%s [%s]\n", label, text);
}

void DS_LogTriplet(unsigned dg, unsigned dat, unsigned msg, const void* data)
{
    if (msg == MSG_PROCESSEVENT)
        return;
    DS_LogValue("     group : ", "DataGroup", "%ld", long(dg));
    DS_LogValue(" attribute : ", "Attribute", "0x%04lx", long(dat));
    DS_LogValue("   message : ", "Messages", "0x%04lx", long(msg));
    if (dat == DAT_CAPABILITY && data)
        DS_LogValue("capability : ", "Capabilities", "0x%04lx",
                    long(static_cast<const TW_CAPABILITY*>(data)->Cap));
    DS_LogText("\n");
}

void DS_LogResult(unsigned result, unsigned condition)
{
    if (result == TWRC_SUCCESS || result == TWRC_DSEVENT || result == TWRC_NOTDSEVENT)
        return;
    DS_LogValue("    result : ", "Result", "%ld", long(result));
    if (condition != 0)
        DS_LogValue(" Condition : ", "Condition", "%ld", long(condition));
    DS_LogText("\n");
}

void SetDebugLogForTesting(bool enabled, std::size_t limitBytes)
{
    std::lock_guard<std::mutex> lock(g_debugMutex);
    g_debugDecided = true;
    g_debugEnabled = enabled;
    g_debugLimit = limitBytes ? limitBytes : kDefaultLimit;
}

// Asking for the path also creates the private folder when it is missing.
std::string DebugLogPath()
{
    const std::string folder = DataSourcePrivateFolder();
    return folder.empty() ? std::string() : folder + "/Debug.log";
}
