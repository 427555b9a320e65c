/*
 * Makes locked work folders and removes what ended processes left. MakePrivateFolder first clears
 * old folders through RemoveStaleFolders, then creates and locks its own. RemoveLeftBehind does
 * the clearing for folders and files alike: it lists the names whose pid no longer runs, opens
 * each, checks owner and lock, and deletes it with RemoveAt. RemoveAt works relative to an open
 * folder and calls itself for subfolders, so links are removed and not entered.
 */
#include "platform/io/privatefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vx {
namespace {

// Removes name (a folder or anything else) inside the open folder dirFd.
bool RemoveAt(int dirFd, const char* name)
{
    // A name that is already gone counts as removed. On a link, unlinkat removes the link itself.
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT)
        return true;
    // These two errors can mean a folder: Linux reports EISDIR, POSIX names EPERM. The open below
    // settles it, since O_DIRECTORY fails on anything else.
    if (errno != EISDIR && errno != EPERM)
        return false;
    const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0)
        return false;
    DIR* d = ::fdopendir(sub);
    if (!d) {
        ::close(sub);
        return false;
    }
    // The names are collected first, because deleting entries while readdir runs may make it skip
    // some.
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    bool ok = true;
    // RemoveAt stands before "&& ok" so that one failure does not keep the remaining entries from
    // being removed.
    for (const std::string& n : names)
        ok = RemoveAt(::dirfd(d), n.c_str()) && ok;
    ::closedir(d);
    return ::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 && ok;
}

// The pid in "<prefix>.<pid>.XXXXXX", or 0 when the name is not of that form.
pid_t PidOf(const char* name, const std::string& prefix)
{
    // With prefix "vxscan", "vxscan.4321.AbCdEf" gives 4321, while "vxscanner.12.x" has no dot
    // after the prefix and gives 0.
    if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0 || name[prefix.size()] != '.')
        return 0;
    const char* digits = name + prefix.size() + 1;
    char* end = nullptr;
    // strtol reports overflow through errno and does not clear it on success.
    errno = 0;
    const long pid = std::strtol(digits, &end, 10);
    if (errno != 0 || end == digits || *end != '.' || pid <= 0 || pid > 0x3fffffff)
        return 0;
    return pid_t(pid);
}

} // namespace

bool RemoveTree(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    // "page" is looked up in ".", "/page" in "/", and "/a/page" in "/a".
    const std::string parent = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const bool ok = RemoveAt(dirFd, name.c_str());
    ::close(dirFd);
    return ok;
}

int RemoveLeftBehind(const std::string& folder, LeftBehind kind,
                     const std::function<pid_t(const char* name)>& pidOf)
{
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    // closedir closes the descriptor it was given, and dirFd is still needed for the openat calls
    // after the listing.
    const int listing = ::dup(dirFd);
    DIR* d = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!d) {
        if (listing >= 0)
            ::close(listing);
        ::close(dirFd);
        return 0;
    }
    std::vector<std::string> candidates;
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = pidOf(e->d_name);
        if (pid <= 0 || pid == ::getpid())
            continue;
        // Signal 0 sends nothing and only asks whether the pid exists; EPERM means that it does,
        // under another user.
        if (::kill(pid, 0) == 0 || errno == EPERM)
            continue; // that pid runs (perhaps a new process with it: kept all the same)
        candidates.emplace_back(e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    const uid_t self = ::geteuid();
    // O_NONBLOCK keeps the open from waiting on a FIFO that has a matching name.
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC |
                      (kind == LeftBehind::Folders ? O_DIRECTORY : 0);
    for (const std::string& name : candidates) {
        UniqueFd entry(::openat(dirFd, name.c_str(), flags));
        struct stat st
        {};
        // The checks use the opened entry rather than its name. Links already failed to open
        // because of O_NOFOLLOW.
        if (!entry.valid() || ::fstat(entry.get(), &st) != 0 || st.st_uid != self ||
            (kind == LeftBehind::Files && !S_ISREG(st.st_mode)))
            continue;
        // Held: its process lives on (in another pid namespace, say).
        if (::flock(entry.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // entry still holds the lock here and gives it up only at the end of this pass.
        if (RemoveAt(dirFd, name.c_str()))
            ++removed;
    }
    ::close(dirFd);
    return removed;
}

int RemoveStaleFolders(const std::string& parent, const std::string& prefix)
{
    return RemoveLeftBehind(parent, LeftBehind::Folders,
                            [&prefix](const char* name) { return PidOf(name, prefix); });
}

PrivateFolder MakePrivateFolder(const std::string& parent, const std::string& prefix)
{
    RemoveStaleFolders(parent, prefix);
    PrivateFolder f;
    // mkdtemp writes the random letters over the X's in place, so tmpl then holds the real path.
    std::string tmpl = parent + "/" + prefix + "." + std::to_string(::getpid()) + ".XXXXXX";
    if (!::mkdtemp(tmpl.data())) // mode 0700
        return f;
    // Until the lock is taken, the running pid in the name keeps other processes from removing the
    // folder.
    UniqueFd lock(::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock.valid() || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
        // rmdir may change errno, and the caller needs the reason for the first failure.
        const int err = errno;
        ::rmdir(tmpl.c_str());
        errno = err;
        return f;
    }
    // The path is set only once the lock is held, so a non-empty path means a locked folder.
    f.path = tmpl;
    f.lock = std::move(lock);
    return f;
}

} // namespace vx
