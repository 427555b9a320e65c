#include "platform/notify/socketdir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace vx::notify::detail {
namespace {

bool FillAddress(const std::string& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

std::string Octal(mode_t mode)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04o", unsigned(mode & 07777));
    return buf;
}

} // namespace

vx::UniqueFd OpenFolder(const std::string& path, FolderKind kind, bool create, std::string* why)
{
    const bool shared = kind == FolderKind::Shared;
    auto fail = [&](const std::string& what, int err) {
        if (why)
            *why = "the notification folder " + path + " " + what;
        errno = err;
        return vx::UniqueFd();
    };
    bool made = false;
    if (create) {
        if (::mkdir(path.c_str(), shared ? 0755 : 0700) == 0)
            made = true;
        else if (errno != EEXIST)
            return fail(std::string("cannot be made: ") + std::strerror(errno), errno);
    }
    vx::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int err = errno;
        struct stat ls
        {};
        if (err != ENOENT && ::lstat(path.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode))
            return fail("is a symbolic link", ELOOP);
        if (err == ENOTDIR)
            return fail("is not a folder", err);
        return fail(std::string("cannot be opened: ") + std::strerror(err), err);
    }
    // mkdir's mode is cut by the umask: the folder we made gets its mode on
    // the descriptor, which no rename can redirect.
    if (made && ::fchmod(fd.get(), shared ? 01777 : 0700) != 0)
        return fail(std::string("cannot be given its mode: ") + std::strerror(errno), errno);
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0)
        return fail(std::string("cannot be read: ") + std::strerror(errno), errno);
    const uid_t self = ::geteuid();
    if (shared) {
        if (st.st_uid != 0 && st.st_uid != self)
            return fail("belongs to user " + std::to_string(st.st_uid) + ", not to root", EPERM);
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX))
            return fail("may be written by other users and is not sticky (mode " +
                            Octal(st.st_mode) + ")",
                        EPERM);
    } else {
        if (st.st_uid != self)
            return fail("belongs to user " + std::to_string(st.st_uid), EPERM);
        if (st.st_mode & (S_IRWXG | S_IRWXO))
            return fail("is open to other users (mode " + Octal(st.st_mode) + ")", EPERM);
    }
    return fd;
}

vx::UniqueFd BindSocket(const std::string& path, mode_t mode, bool passCredentials)
{
    sockaddr_un addr;
    if (!FillAddress(path, &addr)) {
        errno = ENAMETOOLONG;
        return {};
    }
    vx::UniqueFd sock(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return {};
    const int on = 1;
    if (passCredentials && ::setsockopt(sock.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        return {};
    // bind gives the new file the socket's own mode less the umask.
    if (::fchmod(sock.get(), mode) != 0)
        return {};
    int rc = -1;
    int err = 0;
    auto bindIt = [&] {
        rc = ::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        err = errno;
    };
    // The umask is the whole process's, and clearing it even briefly would
    // widen files other threads create meanwhile; a thread with a
    // file-system context of its own clears only its own. Where that cannot
    // be had, the umask applies and the socket is only narrower.
    try {
        std::thread([&] {
            if (::unshare(CLONE_FS) == 0)
                ::umask(0);
            bindIt();
        }).join();
    } catch (const std::system_error&) {
        bindIt();
    }
    if (rc != 0) {
        errno = err;
        return {};
    }
    return sock;
}

std::vector<std::string> SocketNames(int folder, const std::string& prefix)
{
    std::vector<std::string> names;
    // A descriptor of its own: readdir moves the offset.
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* d = ::fdopendir(listing);
    if (!d) {
        ::close(listing);
        return names;
    }
    while (dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
            continue;
        struct stat st
        {};
        if (::fstatat(folder, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(st.st_mode))
            names.emplace_back(e->d_name);
    }
    ::closedir(d);
    return names;
}

void SendDatagram(int sock, const std::string& path, const void* data, std::size_t size)
{
    sockaddr_un addr;
    if (!FillAddress(path, &addr))
        return;
    if (::sendto(sock, data, size, MSG_DONTWAIT | MSG_NOSIGNAL,
                 reinterpret_cast<const sockaddr*>(&addr), sizeof addr) < 0 &&
        errno == ECONNREFUSED) {
        // Its owner ended without removing it. EAGAIN: the listener's queue
        // is full already, which wakes it all the same.
        struct stat ls
        {};
        if (::lstat(path.c_str(), &ls) == 0 && S_ISSOCK(ls.st_mode))
            ::unlink(path.c_str());
    }
}

} // namespace vx::notify::detail
