/*
 * Wraps POSIX calls whose partial results and races callers would otherwise have to handle
 * themselves. Reads and writes are repeated until the full size is done, and calls interrupted by
 * a signal are retried. The lock file helper opens or creates a file that several processes share.
 * Failures of the descriptor functions leave the cause in errno.
 */
#include "platform/io/fileio.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>

namespace vx {

bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) { // nothing taken and no error: treat as a full device
            errno = ENOSPC;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Returns fewer bytes than asked only at the end of the file. An error gives -1, even if some
// bytes were already read.
long ReadFull(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<unsigned char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

std::string RandomHex()
{
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != sizeof v) {
        // No entropy yet (early boot): unique still, if foreseeable.
        static std::atomic<std::uint64_t> counter{0};
        // The counter moves with each call, so two calls in one clock tick still differ.
        v = std::uint64_t(::getpid()) << 32 ^
            std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            counter.fetch_add(0x9e3779b97f4a7c15ull);
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

int OpenSharedLockFile(const std::string& path, int access, mode_t mode)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // O_NOFOLLOW refuses a symbolic link as the last path component; O_NONBLOCK keeps the open
    // from hanging on a FIFO, which the file type check then rejects.
    const int flags = access | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = ::open(path.c_str(), flags);
        bool created = false;
        if (fd < 0 && errno == ENOENT) {
            // O_EXCL lets one process only be the creator.
            fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
            if (fd < 0 && errno == EEXIST)
                continue; // made by another process meanwhile: open theirs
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
        // The umask may have removed bits from mode at creation; only the creator restores them.
        if (created)
            ::fchmod(fd, mode);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace vx
