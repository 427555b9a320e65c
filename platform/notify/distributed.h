// Distributed notifications: a name and an optional text object, posted to
// the poster's own observers on the machine, without a daemon. Each observer
// binds a Unix datagram socket in its user's notification folder
// (UserRuntimeDir()); a post sends one datagram to each socket there, so a
// note never reaches another user's process. The kernel stamps every
// datagram with the sender's credentials, and the observer's handler
// receives the sender's user id, so a receiver can check it as well.
//
// The folder: "$VX_NOTIFY_DIR/user.UID" when VX_NOTIFY_DIR is set, else
// "$XDG_RUNTIME_DIR/vx-notify", else ".vx-notify-UID" in the package's
// temporary folder. It is made mode 0700 and used only while it belongs to
// the user and is closed to everybody else.
//
// Datagram: the name, one zero byte, then '1' and the object's bytes, or '0'
// when there is no object.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx::notify {

// Largest object text carried (a datagram holds name and object).
constexpr std::size_t kMaxDistributedObject = 60 * 1024;

struct DistributedNote
{
    std::string name;
    std::optional<std::string> object;
    uid_t senderUid = 0;
    pid_t senderPid = 0;
};

class DistributedObserver
{
public:
    using Handler = std::function<void(const DistributedNote& note)>;
    // Starts receiving; the handler runs on the observer's own thread.
    // Null with the reason in *error when the folder or the socket cannot be
    // made or used.
    static std::unique_ptr<DistributedObserver> Start(Handler handler, std::string* error);
    // Stops delivery, waits for a running handler and removes the socket.
    ~DistributedObserver();
    DistributedObserver(const DistributedObserver&) = delete;
    DistributedObserver& operator=(const DistributedObserver&) = delete;

    struct Impl;

private:
    explicit DistributedObserver(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// The calling user's notification folder, made when missing; "" when it
// cannot be made or must not be used, with the reason in *why.
std::string UserRuntimeDir(std::string* why = nullptr);

// Sends the note to every observer of the calling user; kStatusOk (notify.h)
// also when none listens, kStatusInvalidName for an empty or over-long name
// or object, kStatusFailed when the user's folder must not be used.
int PostDistributed(const std::string& name, const std::optional<std::string>& object);

} // namespace vx::notify
