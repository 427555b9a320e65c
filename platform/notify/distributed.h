// Distributed notifications: a name and an optional text object, posted to
// every observer on the machine, without a daemon. Each observer binds a Unix
// datagram socket in the notification runtime folder (RuntimeDir()); a post
// sends one datagram to each. The kernel stamps every datagram with the
// sender's credentials, and the observer's handler receives the sender's user
// id, so a receiver can take messages only from its own user.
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
    // Null with the reason in *error when the socket cannot be made.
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

// Sends the note to every observer; kStatusOk (notify.h) also when none
// listens, kStatusInvalidName for an empty or over-long name or object.
int PostDistributed(const std::string& name, const std::optional<std::string>& object);

} // namespace vx::notify
