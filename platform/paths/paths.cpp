/*
 * Works out where the package keeps its temporary, home, state and per-user runtime folders. An
 * optional root, taken from VX_ROOT or SetRoot, is put in front of the system paths; while it is
 * set, TMPDIR, HOME and the XDG variables are ignored. Several functions create their folder on
 * the way but return the path whether or not that worked; only UserRuntimeDir checks it and may
 * return "".
 */
#include "platform/paths/paths.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::paths {
namespace {

std::mutex g_rootMutex; // guards g_root and g_rootRead
std::string g_root;
// Kept apart from g_root because an empty root is a valid answer, meaning no prefix.
bool g_rootRead = false;

bool IsDir(const std::string& path)
{
    struct stat st
    {};
    // stat follows links, so a link to a folder counts here, unlike in IsPrivateDir.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of this user that only this user may enter: not a link, owner
// our uid, no group or other bits.
bool IsPrivateDir(const std::string& path)
{
    struct stat st
    {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

// The first call fixes the value, so later changes to VX_ROOT have no effect. Trailing slashes go
// ("/srv/x//" becomes "/srv/x"), but a lone "/" stays.
std::string Root()
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    if (!g_rootRead) {
        const char* env = std::getenv("VX_ROOT");
        g_root = env ? env : "";
        while (g_root.size() > 1 && g_root.back() == '/')
            g_root.pop_back();
        g_rootRead = true;
    }
    return g_root;
}

// Replaces any earlier root and marks it as read, so VX_ROOT is not consulted afterwards.
void SetRoot(std::string_view root)
{
    std::lock_guard<std::mutex> lock(g_rootMutex);
    g_root.assign(root);
    while (g_root.size() > 1 && g_root.back() == '/')
        g_root.pop_back();
    g_rootRead = true;
}

// Plain joining: the argument must bring its own leading slash.
std::string InRoot(std::string_view absolutePath) { return Root() + std::string(absolutePath); }

bool MakeDirs(const std::string& path, unsigned mode)
{
    if (path.empty())
        return false;
    if (IsDir(path))
        return true;
    // Makes each level in turn: "/a/b" gives "/a" at pos 2 and "/a/b" at pos 4. Starting at 1
    // skips the empty part before the leading slash. New levels get mode less the umask; existing
    // ones keep theirs.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (::mkdir(part.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST is also reported for a plain file, so the end result is checked.
    return IsDir(path);
}

std::string TempDir()
{
    if (Root().empty())
        return "/tmp";
    const std::string dir = InRoot("/tmp");
    MakeDirs(dir, 01777);
    return dir;
}

std::string UserTempDir()
{
    if (Root().empty()) {
        const char* env = std::getenv("TMPDIR");
        // An unset, empty or unusable TMPDIR falls through to TempDir().
        if (env && *env && IsDir(env)) {
            std::string dir = env;
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            return dir;
        }
    }
    return TempDir();
}

std::string HomeDir()
{
    if (!Root().empty()) {
        const std::string dir = InRoot("/home");
        MakeDirs(dir, 0700);
        return dir;
    }
    const char* env = std::getenv("HOME");
    return env && *env ? env : "/tmp";
}

std::string StateDir()
{
    if (Root().empty()) {
        const char* env = std::getenv("XDG_STATE_HOME");
        // A relative XDG_STATE_HOME is ignored. Neither branch creates the state folder itself.
        if (env && env[0] == '/') {
            std::string dir = env;
            while (dir.size() > 1 && dir.back() == '/')
                dir.pop_back();
            return dir;
        }
    }
    return HomeDir() + "/.local/state";
}

// Callers must handle "", returned when no folder passes IsPrivateDir.
std::string UserRuntimeDir()
{
    const std::string uid = std::to_string(::getuid());
    if (!Root().empty()) {
        const std::string dir = InRoot("/run/user/") + uid;
        MakeDirs(dir, 0700);
        return IsPrivateDir(dir) ? dir : std::string();
    }
    const char* env = std::getenv("XDG_RUNTIME_DIR");
    if (env && env[0] == '/') {
        std::string dir = env;
        // With a trailing slash, lstat would follow a link and IsPrivateDir could not notice it.
        while (dir.size() > 1 && dir.back() == '/')
            dir.pop_back();
        if (IsPrivateDir(dir))
            return dir;
    }
    // No session folder: our own below /tmp. A folder of that name that
    // someone else made (or made open) is never used.
    const std::string dir = TempDir() + "/vx-runtime-" + uid;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return IsPrivateDir(dir) ? dir : std::string();
}

std::string PreferencesDir()
{
    const std::string dir = HomeDir() + "/Library/Preferences";
    MakeDirs(dir, 0700);
    return dir;
}

std::string DocumentsDir()
{
    const std::string dir = HomeDir() + "/Documents";
    MakeDirs(dir, 0700);
    return dir;
}

} // namespace vx::paths
