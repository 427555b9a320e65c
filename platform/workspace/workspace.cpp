#include "platform/workspace/workspace.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/paths/paths.h"

extern char** environ;

namespace vx::workspace {
namespace {

// posix_spawn (usePath false) or posix_spawnp.
int Spawn(const std::string& program, const std::vector<std::string>& args, bool usePath,
          bool newSession)
{
    std::vector<std::string> words;
    words.reserve(args.size() + 1);
    words.push_back(program);
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    // The child starts as a fresh process would: no blocked signals, every
    // signal at its default (a caller that blocks SIGTERM for a signalfd
    // must not hand that on).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    // A launched application is a session of its own: a terminal's Ctrl-C
    // or hang-up meant for the launcher does not reach it.
    if (newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    pid_t pid = -1;
    const int rc = usePath ? ::posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ)
                           : ::posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return rc;
    // The program may run for long (an opener may wait for the application
    // it starts): it is reaped in the background.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

std::string Trim(std::string s)
{
    const std::size_t b = s.find_first_not_of(" \t\r");
    const std::size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// The value of XDG_DESKTOP_DIR in a user-dirs.dirs file ("" when none):
// a double-quoted "$HOME/..." or absolute path, as xdg-user-dirs writes it.
std::string DesktopFromUserDirs(const std::string& file, const std::string& home)
{
    std::ifstream in(file);
    std::string found;
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        const std::string key = "XDG_DESKTOP_DIR=";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        std::string path;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size())
                path += value[++i];
            else
                path += value[i];
        }
        if (path == "$HOME" || path.compare(0, 6, "$HOME/") == 0)
            path = home + path.substr(5);
        if (path.empty() || path[0] != '/')
            continue;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        found = path; // the last line wins, as the shell would have it
    }
    return found;
}

} // namespace

int LaunchApplication(const std::string& program, const std::vector<std::string>& args)
{
    return Spawn(program, args, false, true);
}

int OpenPath(const std::string& path) { return Spawn("xdg-open", {path}, true, false); }

std::string DesktopDir()
{
    const std::string home = vx::paths::HomeDir();
    std::string config = home + "/.config";
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (vx::paths::Root().empty() && xdg && xdg[0] == '/')
        config = xdg;
    const std::string desktop = DesktopFromUserDirs(config + "/user-dirs.dirs", home);
    return desktop.empty() ? home + "/Desktop" : desktop;
}

} // namespace vx::workspace
