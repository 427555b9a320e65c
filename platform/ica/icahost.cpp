/*
 * Starts a device-module process with one end of a socket pair as its channel, or takes a channel
 * already connected, and turns the frame stream on it into calls and a queue of notifications.
 * Callers write requests from their own threads, while one reader thread files replies by id and
 * queues notifications. Both meet under one mutex and one condition variable, on which Await and
 * NextNotification sleep until their item arrives, the channel closes or their time runs out. The
 * typed requests build an argument dictionary and go through Call, except the start of a scan,
 * which returns an id to await later.
 */
#include "platform/ica/icahost.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

extern char** environ;

namespace vx::ica {

namespace {

constexpr int kChildFd = 3;
constexpr int kExitWaitMs = 5000;

// Polls every 10 ms, since waitpid itself has no time-out. The child is checked before the clock,
// so one that has already ended is reaped even with a timeout of 0. An interrupted waitpid is
// simply tried again.
bool WaitForChild(pid_t pid, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR))
            return true; // gone (or not ours to wait for)
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Returns the predicate's value at the end of the wait, so a condition that comes true just at the
// deadline still counts as met. A negative timeout has no deadline and can only return true.
template <class Pred>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs,
             Pred pred)
{
    if (timeoutMs < 0) {
        cv.wait(lock, pred);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), pred);
}

PlistPtr Args(std::uint32_t object)
{
    PlistPtr args = NewDict();
    DictSetInt(args.get(), "object", object);
    return args;
}

} // namespace

// For "scanner" and port 9500 the service name is "scanner:9500", "ipAddress" is "scanner" and
// "ipPort" is 9500. With port 0 the service name is the bare address and "ipPort" is left out.
PlistPtr NetworkDeviceParams(const std::string& address, int port, const std::string& model)
{
    PlistPtr params = NewDict();
    DictSetString(params.get(), "ICABonjourServiceNameKey",
                  port > 0 ? address + ":" + std::to_string(port) : address);
    PlistPtr txt = NewDict();
    DictSetData(txt.get(), "usb_MDL", model.data(), model.size());
    DictSet(params.get(), "ICABonjourTXTRecordKey", std::move(txt));
    // An address with a colon in it is an IPv6 address.
    DictSetString(params.get(),
                  address.find(':') == std::string::npos ? "ipAddress" : "ipAddress_v6", address);
    if (port > 0)
        DictSetInt(params.get(), "ipPort", port);
    DictSetString(params.get(), "model", model);
    return params;
}

std::unique_ptr<IcaHost> IcaHost::Launch(const std::string& program,
                                         const std::vector<std::string>& extraArgs, vx::LogFn log,
                                         std::string* error)
{
    int fds[2];
    // Close-on-exec keeps both original descriptors out of the started program, which gets only
    // the copy made for it below.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        if (error)
            *error = std::string("socketpair: ") + std::strerror(errno);
        return nullptr;
    }
    vx::UniqueFd mine(fds[0]);
    vx::UniqueFd theirs(fds[1]);
    if (theirs.get() == kChildFd) {
        // dup2 onto itself would keep close-on-exec set: move it first.
        vx::UniqueFd moved(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kChildFd + 1));
        if (!moved.valid()) {
            if (error)
                *error = std::string("fcntl: ") + std::strerror(errno);
            return nullptr;
        }
        theirs = std::move(moved);
    }
    std::vector<std::string> args{program, "--host-fd", std::to_string(kChildFd)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    // These pointers lead into the strings of args, so args must not change or go away before
    // posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the order they are added. The channel is copied to 3 first, because its
    // own number could be 0 or 1 when the host runs with those closed, and the next two actions
    // would then overwrite it. The copy made by dup2 does not carry close-on-exec, so it survives
    // into the module.
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), kChildFd);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, pipe;
    // Blocked and ignored signals are inherited through exec. The module therefore gets an empty
    // mask and the default SIGPIPE action, whatever the host has set for itself.
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &pipe);
    // A process group of its own: the terminal's Ctrl-C goes to the host,
    // which ends the module's scan in order, instead of killing the module
    // in the middle of it. The module ends when the host closes the channel.
    posix_spawnattr_setpgroup(&attr, 0);
    // Each attribute set above takes effect only if its flag is named here.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                        POSIX_SPAWN_SETPGROUP);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        if (error)
            *error = "cannot start " + program + ": " + std::strerror(rc);
        return nullptr;
    }
    return std::make_unique<IcaHost>(std::move(mine), std::move(log), pid);
}

IcaHost::IcaHost(vx::UniqueFd channel, vx::LogFn log, pid_t child)
    : m_fd(std::move(channel)), m_writer(m_fd.get()), m_log(std::move(log)), m_child(child)
{
    // Started in the body, not in the initializer list: m_mutex, m_cv and the queues are declared
    // after m_reader, and ReadLoop needs them constructed.
    m_reader = std::thread([this] { ReadLoop(); });
}

IcaHost::~IcaHost()
{
    ::shutdown(m_fd.get(), SHUT_RDWR);
    // The shutdown ends a read the reader is blocked in, so ReadLoop returns and the join can
    // finish. The join must come before the members go away, as the loop uses the descriptor, the
    // mutex and the queues.
    if (m_reader.joinable())
        m_reader.join();
    // With the default child of -1 there is no process to wait for. SIGKILL is followed by a
    // second wait so that the killed child is reaped too.
    if (m_child > 0 && !WaitForChild(m_child, kExitWaitMs)) {
        vx::Log(m_log, vx::LogLevel::Warning, "the device module did not end: killing it");
        ::kill(m_child, SIGKILL);
        WaitForChild(m_child, kExitWaitMs);
    }
}

// Reads each frame without holding m_mutex, so a quiet channel does not block senders or waiters;
// the lock is taken only to store the result.
void IcaHost::ReadLoop()
{
    for (;;) {
        wire::Frame frame;
        std::string why;
        const wire::ReadStatus status = wire::ReadFrame(m_fd.get(), &frame, &why);
        if (status == wire::ReadStatus::Malformed) {
            vx::Log(m_log, vx::LogLevel::Warning, "malformed frame from the module: " + why);
            std::lock_guard<std::mutex> lock(m_mutex);
            // A reply that cannot be read still settles its request, with kHostClosedErr and no
            // body, so its waiter need not sit out the time-out. Reading then goes on with the
            // next frame.
            if (frame.kind == wire::Kind::Reply) {
                m_replies[frame.id] = HostReply{kHostClosedErr, nullptr};
                m_cv.notify_all();
            }
            continue;
        }
        if (status != wire::ReadStatus::Ok) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Never reset once set. Replies and notifications stored before this stay available,
            // because the waiters look in the containers before they report the closure.
            m_closed = true;
            m_cv.notify_all();
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        if (frame.kind == wire::Kind::Reply) {
            m_replies[frame.id] = HostReply{frame.code, std::move(frame.body)};
        } else if (frame.kind == wire::Kind::Notification) {
            // For a notification, a nonzero frame code means that the module wants an answer.
            m_notifications.push_back(
                HostNotification{frame.id, frame.code != 0, std::move(frame.body)});
        }
        // Waiters share one condition variable but wait for different ids or for a notification,
        // so all are woken and each tests its own condition.
        m_cv.notify_all();
    }
}

bool IcaHost::Connected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_closed;
}

// Takes ownership of args and adds the "call" key to it; null args become an empty dictionary.
std::uint32_t IcaHost::Send(const std::string& call, PlistPtr args)
{
    if (!args)
        args = NewDict();
    DictSetString(args.get(), "call", call);
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return 0;
        // Id 0 is kept for failure: after 4294967295 the counter wraps to 0 and is moved on to 1.
        id = m_nextId++;
        if (m_nextId == 0)
            m_nextId = 1;
    }
    // Written after the lock is released, so a write that blocks does not keep the reader from
    // storing incoming frames.
    return m_writer.Write(wire::Kind::Request, id, 0, args.get()) ? id : 0;
}

// There are three outcomes: the stored reply is moved out and true returned; a closed channel
// gives true with kHostClosedErr; a time-out gives false with kHostTimeoutErr. A reply can be
// taken once, since its entry is erased. The reply pointer must not be null.
bool IcaHost::Await(std::uint32_t id, int timeoutMs, HostReply* reply)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const bool done =
        WaitFor(m_cv, lock, timeoutMs, [&] { return m_replies.count(id) != 0 || m_closed; });
    auto it = m_replies.find(id);
    if (it != m_replies.end()) {
        *reply = std::move(it->second);
        m_replies.erase(it);
        return true;
    }
    reply->body.reset();
    reply->code = done ? kHostClosedErr : kHostTimeoutErr;
    return done;
}

HostReply IcaHost::Call(const std::string& call, PlistPtr args, int timeoutMs)
{
    HostReply reply;
    const std::uint32_t id = Send(call, std::move(args));
    // The untouched reply already holds kHostClosedErr and a null body.
    if (id == 0)
        return reply;
    Await(id, timeoutMs, &reply);
    return reply;
}

bool IcaHost::NextNotification(int timeoutMs, HostNotification* notification)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The result is not needed: an empty queue afterwards means time-out or closure, and queued
    // notifications are still handed out, oldest first, after the channel has closed.
    WaitFor(m_cv, lock, timeoutMs, [&] { return !m_notifications.empty() || m_closed; });
    if (m_notifications.empty())
        return false;
    *notification = std::move(m_notifications.front());
    m_notifications.pop_front();
    return true;
}

bool IcaHost::Reply(std::uint32_t notificationId, int code)
{
    return m_writer.Write(wire::Kind::NotificationReply, notificationId, code, nullptr);
}

HostReply IcaHost::Simple(const std::string& call, std::uint32_t object)
{
    return Call(call, Args(object), m_timeoutMs);
}

HostReply IcaHost::ListDevices(bool network, const std::vector<PlistPtr>& named,
                               std::vector<HostDevice>* devices)
{
    PlistPtr args = NewDict();
    DictSetBool(args.get(), "network", network);
    PlistPtr list = NewArray();
    // The caller keeps its dictionaries, so copies go into the request.
    for (const PlistPtr& params : named)
        ArrayAppend(list.get(), Copy(params.get()));
    DictSet(args.get(), "named", std::move(list));
    HostReply reply = Call("listDevices", std::move(args), m_timeoutMs);
    // After a failed call the body is null, the array counts as empty and the list ends up
    // cleared.
    if (devices) {
        devices->clear();
        plist_t array = DictGet(reply.body.get(), "devices");
        for (std::uint32_t i = 0; i < ArraySize(array); ++i) {
            plist_t entry = ArrayItem(array, i);
            HostDevice d;
            d.object = std::uint32_t(IntValue(DictGet(entry, "object")).value_or(0));
            d.key = StringValue(DictGet(entry, "key")).value_or("");
            d.name = StringValue(DictGet(entry, "name")).value_or("");
            d.model = StringValue(DictGet(entry, "model")).value_or("");
            // Object 0 stands for a missing or non-integer number, so entries without a usable
            // object or key are dropped.
            if (d.object != 0 && !d.key.empty())
                devices->push_back(std::move(d));
        }
    }
    return reply;
}

HostReply IcaHost::OpenUSBDevice(std::uint32_t locationID)
{
    PlistPtr args = NewDict();
    DictSetInt(args.get(), "locationID", locationID);
    return Call("openUSBDevice", std::move(args), m_timeoutMs);
}

HostReply IcaHost::OpenTCPIPDevice(PlistPtr params)
{
    PlistPtr args = NewDict();
    // Null params are ignored by DictSet, and the request then goes out without a "params" key.
    DictSet(args.get(), "params", std::move(params));
    return Call("openTCPIPDevice", std::move(args), m_timeoutMs);
}

HostReply IcaHost::CloseDevice(std::uint32_t object) { return Simple("closeDevice", object); }
HostReply IcaHost::OpenSession(std::uint32_t object) { return Simple("openSession", object); }
HostReply IcaHost::CloseSession(std::uint32_t object) { return Simple("closeSession", object); }
HostReply IcaHost::GetParameters(std::uint32_t object) { return Simple("getParameters", object); }
HostReply IcaHost::Status(std::uint32_t object) { return Simple("status", object); }
HostReply IcaHost::AddProperties(std::uint32_t object) { return Simple("addProperties", object); }
HostReply IcaHost::Cleanup(std::uint32_t object) { return Simple("cleanup", object); }

HostReply IcaHost::SetParameters(std::uint32_t object, PlistPtr dict)
{
    PlistPtr args = Args(object);
    DictSet(args.get(), "dict", std::move(dict));
    return Call("setParameters", std::move(args), m_timeoutMs);
}

HostReply IcaHost::GetObjectInfo(std::uint32_t object, std::uint32_t index)
{
    PlistPtr args = Args(object);
    DictSetInt(args.get(), "index", index);
    return Call("getObjectInfo", std::move(args), m_timeoutMs);
}

HostReply IcaHost::ReadFileData(std::uint32_t object, std::uint32_t offset, std::uint32_t length,
                                std::vector<std::uint8_t>* data)
{
    PlistPtr args = Args(object);
    DictSetInt(args.get(), "offset", offset);
    DictSetInt(args.get(), "length", length);
    HostReply reply = Call("readFileData", std::move(args), m_timeoutMs);
    // A reply without bytes empties the buffer, so old contents cannot pass for file data.
    if (data && !DataValue(DictGet(reply.body.get(), "data"), data))
        data->clear();
    return reply;
}

HostReply IcaHost::SendMessage(std::uint32_t object, std::uint32_t messageType,
                               std::vector<std::uint8_t>* data)
{
    PlistPtr args = Args(object);
    DictSetInt(args.get(), "messageType", messageType);
    if (data)
        DictSetData(args.get(), "data", data->data(), data->size());
    HostReply reply = Call("sendMessage", std::move(args), m_timeoutMs);
    // Unlike ReadFileData, a reply without bytes leaves the caller's message as it was sent.
    if (data)
        DataValue(DictGet(reply.body.get(), "data"), data);
    return reply;
}

// Returns at once with the id to pass to Await, or 0 if the request could not be sent.
std::uint32_t IcaHost::SendStart(std::uint32_t object) { return Send("start", Args(object)); }

} // namespace vx::ica
