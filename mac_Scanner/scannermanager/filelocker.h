// Cross-process scanner locks: an advisory whole-file lock (flock) on a file
// under the temporary folder. The lock belongs to the open file: two
// FileLockers on one path exclude each other in one process too, and closing
// the file (unlock, process exit) releases it.
//
// The files are shared by every user (mode 0666) and never deleted. They are
// opened without following a link and only when they are regular files, and
// created exclusively when missing, so a link or FIFO planted at a lock path
// neither redirects nor blocks anybody.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/io/uniquefd.h"

class FileLocker
{
public:
    explicit FileLocker(const char* path) : m_path(path ? path : "") {}
    ~FileLocker() { unlock(); }
    FileLocker(const FileLocker&) = delete;
    FileLocker& operator=(const FileLocker&) = delete;

    // Waits for the exclusive lock. 0, or -1 when the file cannot be opened
    // or locked.
    int lock();
    // The same without waiting: -1 while another open file holds the lock.
    int trylock();
    // Releases and closes. Always 0.
    int unlock();
    bool locked() const { return m_fd.valid(); }
    const std::string& path() const { return m_path; }
    // Why the last lock or trylock failed, naming the file ("the lock file
    // PATH is held by process 123", "... belongs to user 1001, mode 0600,
    // and cannot be opened: Permission denied"); "" after a success.
    const std::string& failure() const { return m_failure; }

private:
    int Take(bool wait);

    std::string m_path;
    vx::UniqueFd m_fd;
    std::string m_failure;
};

// The process that holds the lock on the open file fd, as the kernel's lock
// table tells it; 0 when that cannot be known.
pid_t LockHolder(int fd);

// Opens the lock file at path as FileLocker does: an existing regular file
// (links not followed, a FIFO never waited for), or a new one made 0666.
// Returns the descriptor or -1 (errno set).
int OpenLockFile(const std::string& path);
