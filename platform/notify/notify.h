// Name-only notifications between processes, without a daemon.
//
// A process that registers for a name binds a Unix datagram socket in the
// runtime folder under a file name made from a hash of the name; posting a
// name sends one datagram (the name itself) to every socket filed under that
// hash. A notification carries nothing but its name, and several posts that
// arrive before the handler runs may be delivered as fewer calls, as with the
// system notifications these stand in for.
//
// The runtime folder is $VX_NOTIFY_DIR when set, else ".vx-notify" in the
// package's temporary folder (vx::paths::TempDir(), so VX_ROOT moves it). It
// is shared by every user because the poster (a print filter running as the
// spooler's user) and the listener (the status monitor in the user's
// session) usually differ, and so it must belong to root (the package has the
// system make it at boot, mode 1777 like /tmp), or to the calling user, and
// be sticky when others may write to it: then nobody can remove, rename or
// replace another user's socket. A folder that fails this is not used (the
// listener fails to register, the poster reaches nobody). The sockets are
// mode 0666, set on the socket before it is bound. Since a datagram names
// nothing but the notification, a stranger can at most wake a listener,
// never hand it data.
#pragma once

#include <functional>
#include <string>

namespace vx::notify {

constexpr int kStatusOk = 0;
constexpr int kStatusInvalidName = 1;
constexpr int kStatusFailed = 2; // folder or socket could not be made
constexpr int kStatusBadToken = 3;

// The folder that holds the sockets; created (mode 1777) when missing. ""
// when it cannot be made or must not be used, with the reason in *why.
std::string RuntimeDir(std::string* why = nullptr);

// Wakes every registrant of `name`. kStatusOk also when nobody listens;
// kStatusFailed when the folder must not be used. Sockets whose owner has gone
// are removed on the way.
int notify_post(const char* name);

// Called on the registration's own thread with its token, once per delivery.
// Must not call notify_cancel for its own token.
using Handler = std::function<void(int token)>;

// Registers for `name`; *token receives the handle for notify_cancel.
// kStatusFailed when the folder cannot be used (RuntimeDir tells why).
int notify_register(const char* name, int* token, Handler handler);

// Stops delivery, waits for a running handler to return and removes the socket.
int notify_cancel(int token);

} // namespace vx::notify
