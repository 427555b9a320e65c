// The desktop's workspace as the scan programs use it: starting another
// program as a process of its own, opening a file or folder with the
// desktop's default application, and the user's desktop folder.
//
// Programs are started with posix_spawn, never through a shell: the path and
// every argument reach the program as they are, so no text in them (a folder
// name from a settings file, a device id) can become a second command.
#pragma once

#include <string>
#include <vector>

namespace vx::workspace {

// Starts program (a path) with args after it as a new process in a session of its own, with the
// signal mask and dispositions of a fresh process, and does not wait for it
// (it is reaped in the background when it ends). Returns 0, or the errno of
// the failed start.
int LaunchApplication(const std::string& program, const std::vector<std::string>& args);

// Asks the desktop to open path with its default application ("xdg-open"
// with path as its one argument, started as LaunchApplication does, found
// in PATH). Returns 0, or the errno of the failed start.
int OpenPath(const std::string& path);

// The user's desktop folder: XDG_DESKTOP_DIR of the user's user-dirs.dirs
// ($XDG_CONFIG_HOME, else ~/.config; "$HOME" in it stands for the home
// folder), else "~/Desktop". The folder may not exist.
std::string DesktopDir();

} // namespace vx::workspace
