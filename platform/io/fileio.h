// Whole reads and writes on a descriptor: the loops every caller of write(2)
// and read(2) needs (short transfers, EINTR) written once.
#pragma once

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

} // namespace vx
