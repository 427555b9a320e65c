/*
 * Writes a file under a temporary name and gives it its real one at the end, and moves finished
 * files without replacing anything. Create opens and locks the temporary file, the caller writes
 * to fd(), and Publish closes and renames it. A non-empty m_temp marks a file still to be
 * published or removed, which is what Discard, and through it the destructor, goes by.
 * MoveFileNoReplace tries a rename first and falls back to CopyAndRemove, which sends the bytes
 * through a PendingFile of its own.
 */
#include "platform/io/pendingfile.h"

#include "platform/io/fileio.h"
#include "platform/io/privatefolder.h"

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vx {
namespace {

// The pid in a temporary name ".NAME.PID.<16 hex digits>", else 0.
pid_t PidOfTemporary(const char* name)
{
    const std::size_t len = std::strlen(name);
    // The shortest length accepted is 21, as in ".a.7.0123456789abcdef"; it also keeps hex[-1]
    // inside the string.
    if (name[0] != '.' || len < 1 + 1 + 2 + 17)
        return 0;
    const char* hex = name + len - 16;
    for (const char* p = hex; *p; ++p)
        if (!std::isxdigit(static_cast<unsigned char>(*p)))
            return 0;
    if (hex[-1] != '.')
        return 0;
    const char* end = hex - 1; // the dot before the hex digits
    const char* digits = end;
    while (digits > name + 1 && std::isdigit(static_cast<unsigned char>(digits[-1])))
        --digits;
    // At most nine digits, so the number fits a pid_t.
    if (digits == end || digits[-1] != '.' || end - digits > 9)
        return 0;
    return pid_t(std::strtol(digits, nullptr, 10));
}

} // namespace

int RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Other errors, such as EEXIST and EXDEV, go to the caller unchanged; MoveFileNoReplace picks
    // the copy by EXDEV.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    // A file system without the flag: a hard link fails on an existing name
    // just the same (and never follows a link there).
    if (::link(from.c_str(), to.c_str()) != 0)
        return -1;
    ::unlink(from.c_str());
    return 0;
}

int MoveFileNoReplace(const std::string& from, const std::string& to)
{
    struct stat st
    {};
    // lstat judges the name itself, so a link to a regular file is refused with EINVAL.
    if (::lstat(from.c_str(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    if (RenameNoReplace(from, to) == 0)
        return 0;
    return errno == EXDEV ? CopyAndRemove(from, to) : -1;
}

int CopyAndRemove(const std::string& from, const std::string& to)
{
    UniqueFd in(::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {};
    if (!in.valid() || ::fstat(in.get(), &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return -1;
    }
    PendingFile out;
    if (!out.Create(to, 0644))
        return -1;
    char buffer[1 << 16];
    for (;;) {
        const long n = ReadFull(in.get(), buffer, sizeof buffer);
        if (n < 0 || (n > 0 && !WriteAll(out.fd(), buffer, std::size_t(n))))
            return -1; // out removes its unfinished file
        // A short count means the end: 300000 bytes come as four full buffers of 65536 and one of
        // 37856. A size that is an exact multiple takes one more read, which returns 0 and writes
        // nothing.
        if (n < long(sizeof buffer))
            break;
    }
    // The copy is on disk before the only other copy goes.
    if (::fsync(out.fd()) != 0 || !out.Publish())
        return -1;
    ::unlink(from.c_str());
    return 0;
}

// The source's m_temp must end up empty, or its destructor would remove the file that now belongs
// to this object.
PendingFile::PendingFile(PendingFile&& o) noexcept
    : m_fd(std::move(o.m_fd)), m_path(std::move(o.m_path)), m_temp(std::exchange(o.m_temp, {}))
{
}

PendingFile& PendingFile::operator=(PendingFile&& o) noexcept
{
    if (this != &o) {
        // The file this object was still writing is given up before it takes over the other one.
        Discard();
        m_fd = std::move(o.m_fd);
        m_path = std::move(o.m_path);
        m_temp = std::exchange(o.m_temp, {});
    }
    return *this;
}

int PendingFile::RemoveStale(const std::string& folder)
{
    return RemoveLeftBehind(folder, LeftBehind::Files, PidOfTemporary);
}

bool PendingFile::Create(const std::string& path, mode_t mode)
{
    Discard();
    struct stat st
    {};
    // lstat also finds a link whose target is missing, so such a name counts as taken.
    if (::lstat(path.c_str(), &st) == 0) {
        errno = EEXIST; // fail early; Publish checks again
        return false;
    }
    const std::size_t slash = path.rfind('/');
    // The folder part keeps its slash: "/tmp/a.bmp" gives "/tmp/" and "a.bmp", a bare "a.bmp"
    // gives "" and the current folder. Staying in the same folder lets Publish rename instead of
    // copy.
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only a clash of temporary names is tried again, each time with new random digits.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string temp =
            dir + "." + name + "." + std::to_string(::getpid()) + "." + RandomHex();
        const int fd =
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB); // a new file: nobody else holds it
            m_fd.reset(fd);
            m_path = path;
            m_temp = temp;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool PendingFile::Publish()
{
    if (!m_fd.valid() || m_temp.empty()) {
        errno = EBADF;
        return false;
    }
    // release() hands the descriptor over, so m_fd cannot close it a second time. A failed close
    // skips the rename, and the name is never given to a file whose data may be incomplete.
    if (::close(m_fd.release()) != 0 || RenameNoReplace(m_temp, m_path) != 0) {
        const int err = errno;
        Discard();
        errno = err;
        return false;
    }
    m_temp.clear();
    return true;
}

void PendingFile::Discard() noexcept
{
    // The destructor runs this on failure paths too, so the errno of the call that failed has to
    // survive the cleanup.
    const int err = errno;
    m_fd.reset();
    if (!m_temp.empty())
        ::unlink(m_temp.c_str());
    m_temp.clear();
    errno = err;
}

} // namespace vx
