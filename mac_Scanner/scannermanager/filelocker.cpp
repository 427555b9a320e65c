#include "mac_Scanner/scannermanager/filelocker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
// Every user's processes lock the same files (flock needs only an open file).
constexpr mode_t kLockMode = 0666;
} // namespace

int OpenLockFile(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NONBLOCK: opening a planted FIFO must not wait for a writer.
    const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // An existing file first, without O_CREAT: with fs.protected_regular
        // an O_CREAT open of another user's file in sticky /tmp fails.
        int fd = ::open(path.c_str(), flags);
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, kLockMode);
            if (fd < 0 && errno == EEXIST)
                continue; // made by someone else meanwhile: open theirs
            created = fd >= 0;
        }
        if (fd < 0)
            return -1;
        struct stat st
        {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        if (created)
            ::fchmod(fd, kLockMode); // the umask must not keep other users out
        return fd;
    }
    errno = EEXIST;
    return -1;
}

int FileLocker::Take(bool wait)
{
    if (m_fd.valid())
        return 0; // already held through this object
    vx::UniqueFd fd(OpenLockFile(m_path));
    if (!fd.valid())
        return -1;
    int rc;
    do {
        rc = ::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return -1;
    m_fd = std::move(fd);
    return 0;
}

int FileLocker::lock() { return Take(true); }
int FileLocker::trylock() { return Take(false); }

int FileLocker::unlock()
{
    if (m_fd.valid()) {
        ::flock(m_fd.get(), LOCK_UN);
        m_fd.reset();
    }
    return 0;
}
