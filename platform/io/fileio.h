// Whole reads and writes on a descriptor: the loops every caller of write(2)
// and read(2) needs (short transfers, EINTR) written once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vx {

// Writes all size bytes, retrying short writes and EINTR. False on any other
// failure (errno tells which); some bytes may have been written then.
bool WriteAll(int fd, const void* data, std::size_t size);

// Reads until size bytes arrived or the end of the file. Returns the bytes
// read (less than size only at the end), or -1 on an error (errno set).
long ReadFull(int fd, void* data, std::size_t size);

// Sixteen random hex digits, for file and socket names that another user
// cannot foresee and so cannot take first.
std::string RandomHex();

// Opens a lock file that several processes (and users) share, creating it
// with `mode` when missing; `access` is O_RDONLY or O_RDWR. A symbolic link
// at the path is not followed and only a regular file is accepted, so a
// planted FIFO or device node neither blocks nor redirects the caller. An
// existing file is opened without O_CREAT first: Linux refuses O_CREAT on
// another user's file in a sticky world-writable folder (protected_regular),
// and the file is usually made by whichever user came first. A new file gets
// `mode` whatever the umask. Returns the descriptor, or -1 with errno set.
int OpenSharedLockFile(const std::string& path, int access, mode_t mode);

} // namespace vx
