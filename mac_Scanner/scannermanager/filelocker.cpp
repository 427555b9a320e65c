/*
 * Takes and releases an exclusive flock on a named file and explains failures in words. Both lock
 * calls go through Take, which opens the file, locks it and keeps the descriptor only on success,
 * so a valid m_fd means the lock is held. When opening fails, the reason comes from what lies at
 * the path; when another holder is in the way, its pid is looked up in /proc/locks.
 */
#include "mac_Scanner/scannermanager/filelocker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/io/fileio.h"

namespace {

// Every user's processes lock the same files (flock needs only an open file).
constexpr mode_t kLockMode = 0666;

const char* KindOf(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a folder";
    case S_IFIFO:
        return "a FIFO";
    case S_IFSOCK:
        return "a socket";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFLNK:
        return "a symbolic link";
    default:
        return "not a regular file";
    }
}

// Why the lock file at path cannot be opened (errno err), from what is there.
std::string OpenFailure(const std::string& path, int err)
{
    const std::string what = "the lock file " + path;
    struct stat st
    {};
    if (::lstat(path.c_str(), &st) != 0)
        return what + " cannot be made: " + std::strerror(err);
    if (!S_ISREG(st.st_mode))
        return what + " is " + KindOf(st.st_mode) + ", not a regular file";
    // Masked with 07777 the mode has at most four octal digits, such as 0600, which fits with its
    // terminator.
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
    if (st.st_uid != ::geteuid())
        return what + " belongs to user " + std::to_string(st.st_uid) + " (mode " + mode +
               ") and cannot be opened: " + std::strerror(err);
    return what + " (mode " + mode + ") cannot be opened: " + std::strerror(err);
}

} // namespace

pid_t LockHolder(int fd)
{
    struct stat st
    {};
    if (::fstat(fd, &st) != 0)
        return 0;
    std::FILE* f = std::fopen("/proc/locks", "re");
    if (!f)
        return 0;
    // "1: FLOCK  ADVISORY  WRITE 4242 08:02:131090 0 EOF": the holder's pid,
    // then the device (major and minor in hex) and the inode. Lines of
    // waiting processes ("1: -> FLOCK ...") name no holder.
    pid_t holder = 0;
    char line[256];
    while (!holder && std::fgets(line, sizeof line, f)) {
        char kind[16], access[16];
        long pid = 0;
        unsigned major = 0, minor = 0;
        unsigned long long inode = 0;
        // Suppressed fields do not count, so a full line yields 6. For a waiting line kind becomes
        // "->", and the number is then sought at "WRITE", which stops the scan at 2. The widths of
        // 15 leave room for the terminator.
        if (std::sscanf(line, "%*d: %15s %*s %15s %ld %x:%x:%llu", kind, access, &pid, &major,
                        &minor, &inode) == 6 &&
            std::strcmp(kind, "FLOCK") == 0 && pid > 0 && inode == st.st_ino &&
            major == ::major(st.st_dev) && minor == ::minor(st.st_dev))
            holder = pid_t(pid);
    }
    std::fclose(f);
    return holder;
}

int OpenLockFile(const std::string& path)
{
    return vx::OpenSharedLockFile(path, O_RDWR, kLockMode);
}

int FileLocker::Take(bool wait)
{
    // A second open would conflict with the lock this object already has, and a waiting call would
    // then block forever.
    if (m_fd.valid())
        return 0; // already held through this object
    m_failure.clear();
    vx::UniqueFd fd(OpenLockFile(m_path));
    if (!fd.valid()) {
        m_failure = m_path.empty() ? "no lock file is named" : OpenFailure(m_path, errno);
        return -1;
    }
    int rc;
    // A signal can interrupt the wait; the request is simply repeated.
    do {
        rc = ::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Saved first, since building the message may change errno.
        const int err = errno;
        m_failure = "the lock file " + m_path;
        // EWOULDBLOCK means somebody else has the lock. The holder may let go before the table is
        // read, which gives 0 and the message without a pid.
        if (err != EWOULDBLOCK)
            m_failure += " cannot be locked: " + std::string(std::strerror(err));
        else if (const pid_t holder = LockHolder(fd.get()))
            m_failure += " is held by process " + std::to_string(holder);
        else
            m_failure += " is held by another process";
        return -1;
    }
    m_fd = std::move(fd);
    return 0;
}

int FileLocker::lock() { return Take(true); }
int FileLocker::trylock() { return Take(false); }

int FileLocker::unlock()
{
    // The explicit LOCK_UN frees the lock even if a forked child still has a copy of the
    // descriptor; closing alone would not.
    if (m_fd.valid()) {
        ::flock(m_fd.get(), LOCK_UN);
        m_fd.reset();
    }
    return 0;
}
