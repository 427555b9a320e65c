// The folders that hold the notification sockets, and the sockets in them.
// Used by notify.cpp and distributed.cpp only.
//
// A folder is trusted only after it was opened without following a link and
// checked on the open descriptor:
// - shared (the job-start notifications, which cross users): owned by root
//   or by the calling user, and sticky when others may write to it, so that
//   no other user can remove, rename or replace a socket in it;
// - private (one user's distributed notes): owned by the calling user and
//   closed to everybody else (no group or other bits).
// A socket's permissions are set on the socket itself before it is bound,
// never by its path afterwards: a path in a folder others can write may be
// swapped for a link between the bind and a chmod.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/io/uniquefd.h"

namespace vx::notify::detail {

enum class FolderKind
{
    Shared,
    Private,
};

// Opens and checks the folder; with create, makes it first when missing
// (shared: 1777, private: 0700). An invalid descriptor with the reason in
// *why (the folder's path and what is wrong with it) otherwise.
vx::UniqueFd OpenFolder(const std::string& path, FolderKind kind, bool create, std::string* why);

// A new datagram socket bound at path with exactly this mode, whatever the
// process's umask; with passCredentials, every datagram it receives carries
// the sender's credentials from the first. Invalid with errno set on failure.
vx::UniqueFd BindSocket(const std::string& path, mode_t mode, bool passCredentials = false);

// The names in the open folder that start with prefix and are sockets (not
// links, not other kinds of file). The descriptor stays open.
std::vector<std::string> SocketNames(int folder, const std::string& prefix);

// Sends one datagram, without waiting, to the socket at path from sock. A
// socket whose owner ended without removing it is removed on the way (where
// the folder lets us). A full queue or a vanished socket is no error.
void SendDatagram(int sock, const std::string& path, const void* data, std::size_t size);

} // namespace vx::notify::detail
