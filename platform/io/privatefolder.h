// Private work folders that a killed process cannot leave behind for good.
//
// A folder is "<parent>/<prefix>.<pid>.XXXXXX", mode 0700, and its process
// holds a lock (flock) on it for as long as it uses it. The next process to
// make one of the same kind removes the calling user's folders of that kind
// whose process has ended: the pid in the name no longer runs and nobody
// holds the folder's lock (the kernel drops it when its holder dies, however
// it dies), so a folder of a live process, of a reused pid or of another
// user is never touched.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/io/uniquefd.h"

namespace vx {

struct PrivateFolder
{
    std::string path; // "" when it could not be made
    UniqueFd lock;    // keep it while the folder is in use
};

// Removes what earlier processes left (RemoveStaleFolders), then makes a new
// folder. An empty path with errno set on failure.
PrivateFolder MakePrivateFolder(const std::string& parent, const std::string& prefix);

// Removes the calling user's stale "<prefix>.<pid>.*" folders under parent
// with everything in them, never following a link. Returns how many.
int RemoveStaleFolders(const std::string& parent, const std::string& prefix);

// What a killed process left under its pid in folder: the calling user's
// entries (folders, with everything in them, or regular files) whose name
// carries the pid (pidOf reads it; 0 for any other name) of a process that no
// longer runs, and that nobody holds locked. Removes them, never following a
// link; returns how many.
enum class LeftBehind
{
    Folders,
    Files,
};
int RemoveLeftBehind(const std::string& folder, LeftBehind kind,
                     const std::function<pid_t(const char* name)>& pidOf);

// Removes the folder and everything in it, never following a link (a link
// inside is removed, not what it points to). False when something stayed.
bool RemoveTree(const std::string& path);

} // namespace vx
