/*
 * Serves a simulated USB bus to other processes over a Unix socket. One thread accepts connections
 * and gives each its own thread, which reads a request, calls the bus or an opened device, and
 * sends the reply before it reads again. A connection starts out unattached; a successful open or
 * join ties it to a session, after which only interface requests are accepted. The connections
 * share ownership of their session while the server's table only observes it, so the device closes
 * when the last of them ends. Listen must succeed before clients can connect, and Stop ends the
 * threads and removes the socket.
 */
#include "platform/usb/simsocketserver.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/usb/simsocket.h"

namespace vx::usb {
namespace {

using simwire::Reader;
using simwire::Writer;

// Counts connections, not clients: one client may hold several, since each carries a single
// request at a time.
constexpr std::size_t kMaxConnections = 128;
// A read that waits longer is done in slices of this length, so that a
// client that went away (or Stop) is noticed while it waits.
constexpr unsigned kReadSliceMs = 200;
// A watcher that does not take an event within this time is cut off, so a
// stuck client never holds up the bus.
constexpr int kEventSendTimeoutMs = 2000;

// A reply starts with its status where a request has its operation; callers append the fields that
// follow.
Writer Reply(Status status) { return Writer(std::uint8_t(status)); }

// Whether the client at the other end has closed or shut down its end.
bool PeerGone(int fd)
{
    // The time-out of 0 makes this a glance that never waits. Only POLLRDHUP has to be asked for,
    // as poll reports POLLHUP and POLLERR regardless. Unread data does not count as gone.
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace

// One opened device, shared by all connections that joined it. The interface list is fixed before
// the session enters the table, so the connections' threads index it without a lock.
struct SimBusServer::Session
{
    std::unique_ptr<Device> device;
    // Destroyed before the device: closing them releases the claims.
    std::vector<std::unique_ptr<Interface>> interfaces;
};

struct SimBusServer::Connection
{
    UniqueFd fd;
    std::thread thread;
    // Set as the thread's last step, so that whoever sees it true can join the thread with hardly
    // any wait.
    std::atomic<bool> done{false};
};

// Where a watch's events go; the bus may call the handler from any thread,
// and after the connection has closed.
struct SimBusServer::WatchSink
{
    std::mutex mutex; // guards fd use and the flags
    int fd = -1;
    bool closed = false; // the connection is gone: drop events
    void Send(const Writer& frame)
    {
        // Held for the whole frame, so events from two threads cannot mix their bytes, and
        // ServeWatch cannot mark the sink closed halfway through one.
        std::lock_guard<std::mutex> lock(mutex);
        if (closed)
            return;
        if (!simwire::SendFrame(fd, frame.bytes())) {
            // A failed send may have left part of a frame on the stream, after which the client
            // could not find the next one, so nothing more is sent.
            closed = true;
            ::shutdown(fd, SHUT_RDWR); // the connection's thread sees it and ends the watch
        }
    }
};

SimBusServer::SimBusServer(SimBus& bus) : m_bus(bus)
{
    // Session numbers no other client can foresee.
    std::random_device random;
    // Two 32-bit draws make the 64-bit start value. The cast comes before the shift, which would
    // otherwise push the first draw out of a 32-bit number.
    m_nextToken = std::uint64_t(random()) << 32 | random();
}

SimBusServer::~SimBusServer() { Stop(); }

// Binds and starts serving, or returns false with the reason in error, which may be null. The
// descriptors stay in local variables until every system call has succeeded, so a failed call
// leaves the server not listening and can be repeated.
bool SimBusServer::Listen(const std::string& path, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    if (m_listen.valid())
        return fail("already listening");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The size must stay below the array's, so that one zero byte of the cleared address remains
    // as the terminator.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return fail("the socket path is empty or longer than " +
                    std::to_string(sizeof addr.sun_path - 1) + " bytes");
    std::memcpy(addr.sun_path, path.data(), path.size());

    struct stat st
    {};
    // bind() fails on an existing name, so an old socket file has to go first. lstat does not
    // follow a symbolic link, so a link counts as "not a socket" and is left in place.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(path + " exists and is not a socket");
        // A socket nobody answers on is left over from a server that is gone.
        UniqueFd probe(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!probe.valid())
            return fail(std::string("socket: ") + std::strerror(errno));
        if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            return fail("a simulator already listens at " + path);
        // Only a refused connection proves that nobody listens. With any other error the file may
        // still be in use, so it stays.
        if (errno != ECONNREFUSED)
            return fail(path + ": " + std::strerror(errno));
        // ENOENT means that someone else removed the file in the meantime, which serves just as
        // well.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return fail(path + ": " + std::strerror(errno));
    } else if (errno != ENOENT) {
        return fail(path + ": " + std::strerror(errno));
    }

    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return fail(std::string("socket: ") + std::strerror(errno));
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0)
        return fail(path + ": " + std::strerror(errno));
    // Nobody can connect before listen(), so the mode is set in time.
    if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &st) != 0) {
        // Saved first, because unlink may overwrite errno before the message is built.
        const int err = errno;
        ::unlink(path.c_str());
        return fail(path + ": " + std::strerror(err));
    }
    // Device and inode identify this very file. Stop compares them, so it does not delete a socket
    // that another server has since created under the same name.
    m_socketDev = st.st_dev;
    m_socketIno = st.st_ino;
    m_path = path;
    int wake[2];
    if (::listen(fd.get(), 64) != 0 || ::pipe2(wake, O_CLOEXEC) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        // Without a path, a later Stop does not look for a file that is already removed.
        m_path.clear();
        return fail(path + ": " + std::strerror(err));
    }
    m_wakeRead.reset(wake[0]);
    m_wakeWrite.reset(wake[1]);
    m_listen = std::move(fd);
    // An earlier Stop leaves this true; it must be cleared before the thread starts, or AcceptLoop
    // would return at once.
    m_stop.store(false);
    m_acceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// Ends the accept thread first, so that no connection can be added, then the connections, then the
// socket file. A second call finds nothing left to do, and Listen may be called again afterwards.
void SimBusServer::Stop()
{
    m_stop.store(true);
    if (m_wakeWrite.valid()) {
        const char byte = 0;
        // The accept thread sleeps in poll without a time-out and would not notice m_stop alone.
        // The byte is never read, so the pipe stays readable until the thread looks.
        while (::write(m_wakeWrite.get(), &byte, 1) < 0 && errno == EINTR) {
        }
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Taken out under the lock but joined without it: a connection's thread may need m_mutex
        // in ServeOpen or ServeJoin before it can finish, and joining with the lock held would
        // deadlock.
        connections.swap(m_connections);
    }
    // Wakes the threads that wait in a receive. All are shut down before the first join, so they
    // wind down together rather than one after another.
    for (const auto& c : connections)
        ::shutdown(c->fd.get(), SHUT_RDWR);
    for (const auto& c : connections)
        if (c->thread.joinable())
            c->thread.join();
    connections.clear();
    struct stat st
    {};
    if (!m_path.empty() && ::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_socketDev &&
        st.st_ino == m_socketIno)
        ::unlink(m_path.c_str());
    m_path.clear();
    m_listen.reset();
    m_wakeRead.reset();
    m_wakeWrite.reset();
}

// Counts the sessions still held by a connection. Expired entries stay in the table until the next
// ReapFinished, so its size would be too high.
int SimBusServer::Sessions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const auto& [token, session] : m_sessions)
        count += session.expired() ? 0 : 1;
    return count;
}

// Frees finished connections and forgets ended sessions. It runs only when a new connection is
// accepted, so on an idle server both stay until then or, for connections, until Stop.
void SimBusServer::ReapFinished()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        // Joining under m_mutex cannot deadlock here: done is set after Serve has returned, and
        // the thread takes no lock after that.
        if ((*it)->done.load()) {
            (*it)->thread.join();
            it = m_connections.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->second.expired() ? m_sessions.erase(it) : std::next(it);
}

void SimBusServer::AcceptLoop()
{
    while (!m_stop.load()) {
        pollfd fds[2] = {{m_listen.get(), POLLIN, 0}, {m_wakeRead.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the listening socket, so that Stop wins over clients still waiting to
        // be accepted.
        if (fds[1].revents != 0)
            return;
        if ((fds[0].revents & POLLIN) == 0)
            continue;
        UniqueFd fd(::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!fd.valid()) {
            // The waiting client keeps the socket readable, so without this pause the loop would
            // spin at full speed until a descriptor is free.
            if (errno == EMFILE || errno == ENFILE) // out of descriptors: let some close
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
            (peer.uid != ::geteuid() && peer.uid != 0))
            continue; // another user's process: closed unanswered
        // Done before the count below, so that connections which have already ended do not use up
        // the limit.
        ReapFinished();
        std::lock_guard<std::mutex> lock(m_mutex);
        // At 128 connections the new one is closed without a reply, as fd goes out of scope.
        if (m_connections.size() >= kMaxConnections)
            continue;
        auto c = std::make_unique<Connection>();
        c->fd = std::move(fd);
        Connection* raw = c.get();
        m_connections.push_back(std::move(c));
        // m_mutex is still held while the thread is stored. A very short connection could set done
        // before this assignment ends, and ReapFinished must not see the entry until its thread
        // can be joined.
        raw->thread = std::thread([this, raw] {
            Serve(raw);
            // The client sees the end now; the descriptor is closed when the
            // connection is reaped, so Stop never meets a number reused.
            ::shutdown(raw->fd.get(), SHUT_RDWR);
            raw->done.store(true);
        });
    }
}

// Runs one connection until the client leaves, Stop shuts the socket down or a request breaks the
// protocol. An error status is still a valid reply: after a failed open or join, the connection
// stays unattached and may try again.
void SimBusServer::Serve(Connection* c)
{
    const int fd = c->fd.get();
    std::shared_ptr<Session> session; // set once the connection belongs to one
    std::vector<std::uint8_t> request;
    while (!m_stop.load() && simwire::ReadFrame(fd, &request)) {
        const std::uint8_t op = request[0];
        bool ok = false;
        if (session) {
            // Once attached, a connection takes only operations 5 to 12; another Open or Join ends
            // it.
            ok = op >= simwire::kClaim && op <= simwire::kControl &&
                 ServeSession(c, *session, request);
        } else if (op == simwire::kEnumerate) {
            Reader r(request);
            const std::uint16_t vendorId = r.U16();
            const std::uint16_t productId = r.U16();
            if (r.ok() && r.Left() == 0) {
                const std::vector<DeviceId> found = m_bus.Enumerate(vendorId, productId);
                // The reply counts devices in 16 bits, so the list is cut to the number that is
                // sent.
                const std::size_t count = std::min<std::size_t>(found.size(), 0xFFFF);
                Writer reply = Reply(Status::Ok);
                reply.U16(std::uint16_t(count));
                for (std::size_t i = 0; i < count; ++i)
                    reply.Device(found[i]);
                ok = simwire::SendFrame(fd, reply.bytes());
            }
        } else if (op == simwire::kWatch) {
            // Leaves ok false on purpose: when the watch is over, so is the connection.
            if (request.size() == 1)
                ServeWatch(c);
        } else if (op == simwire::kOpen) {
            ok = ServeOpen(c, request, &session);
        } else if (op == simwire::kJoin) {
            ok = ServeJoin(c, request, &session);
        }
        if (!ok)
            break;
    }
}

bool SimBusServer::ServeOpen(Connection* c, const std::vector<std::uint8_t>& request,
                             std::shared_ptr<Session>* session)
{
    Reader r(request);
    DeviceId id;
    id.vendorId = r.U16();
    id.productId = r.U16();
    id.locationId = r.U32();
    if (!r.ok() || r.Left() != 0)
        return false;
    // The descriptors come from the simulated device itself: an interface
    // tells its pipes only once claimed.
    const std::shared_ptr<SimDevice> sim = m_bus.Plugged(id.locationId);
    auto s = std::make_shared<Session>();
    Status st = Status::NoDevice;
    if (sim && sim->Id().vendorId == id.vendorId && sim->Id().productId == id.productId)
        st = m_bus.OpenDevice(id, &s->device);
    if (st == Status::Ok)
        st = s->device->Interfaces(&s->interfaces);
    if (st != Status::Ok)
        return simwire::SendFrame(c->fd.get(), Reply(st).bytes());

    const auto& specs = sim->InterfaceSpecs();
    // The client addresses interfaces by their position in this reply, so the list is cut to the
    // same count: with 3 specs and 2 interfaces, 2 are announced. 255 is the most a one-byte count
    // can hold.
    const std::size_t count = std::min<std::size_t>({specs.size(), s->interfaces.size(), 255});
    s->interfaces.resize(count);
    std::uint64_t token;
    {
        // Guards both the table and m_nextToken, which all connection threads share. The step is
        // odd, so the numbers run through all 64-bit values before one repeats, and the loop skips
        // those still in the table.
        std::lock_guard<std::mutex> lock(m_mutex);
        do
            token = m_nextToken += 0x9e3779b97f4a7c15ull;
        while (m_sessions.count(token) != 0);
        m_sessions[token] = s;
    }
    Writer reply = Reply(Status::Ok);
    reply.U64(token).U8(std::uint8_t(s->device->NumConfigurations())).U8(std::uint8_t(count));
    for (std::size_t i = 0; i < count; ++i) {
        const SimInterfaceSpec& spec = specs[i];
        const std::size_t alternates = std::min<std::size_t>(spec.alternates.size(), 255);
        reply.U8(std::uint8_t(spec.number)).U8(spec.interfaceClass).U8(std::uint8_t(alternates));
        for (std::size_t a = 0; a < alternates; ++a) {
            const std::size_t endpoints = std::min<std::size_t>(spec.alternates[a].size(), 255);
            reply.U8(std::uint8_t(endpoints));
            for (std::size_t e = 0; e < endpoints; ++e) {
                const SimEndpoint& ep = spec.alternates[a][e];
                reply.U8(ep.address).U8(std::uint8_t(ep.type)).U16(ep.maxPacketSize);
            }
        }
    }
    *session = std::move(s);
    return simwire::SendFrame(c->fd.get(), reply.bytes());
}

// Attaches a further connection to a session. Locking the table's weak reference either yields
// shared ownership, which keeps the device open, or null when the last connection has just gone;
// the client then gets NoDevice.
bool SimBusServer::ServeJoin(Connection* c, const std::vector<std::uint8_t>& request,
                             std::shared_ptr<Session>* session)
{
    Reader r(request);
    const std::uint64_t token = r.U64();
    if (!r.ok() || r.Left() != 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_sessions.find(token);
        if (it != m_sessions.end())
            *session = it->second.lock();
    }
    return simwire::SendFrame(c->fd.get(), Reply(*session ? Status::Ok : Status::NoDevice).bytes());
}

// Turns the connection into a one-way stream of events and blocks until the client or Stop ends
// it.
void SimBusServer::ServeWatch(Connection* c)
{
    const int fd = c->fd.get();
    // 2000 ms becomes 2 seconds and 0 microseconds.
    const timeval timeout{kEventSendTimeoutMs / 1000, (kEventSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // Shared with the handler, because an event may still be under way on another thread after
    // this method has returned.
    auto sink = std::make_shared<WatchSink>();
    sink->fd = fd;
    sink->Send(Reply(Status::Ok));
    // The devices present are reported from inside Watch, before it returns.
    const int watch = m_bus.Watch([sink](const DeviceId& id, bool attached) {
        sink->Send(Writer(attached ? simwire::kAttached : simwire::kRemoved).Device(id));
    });
    sink->Send(Writer(simwire::kPresentEnd));
    // The client sends nothing more: anything, or the end, ends the watch.
    char byte;
    while (!m_stop.load()) {
        const ssize_t n = ::recv(fd, &byte, 1, 0);
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    m_bus.Unwatch(watch);
    // Waits for a Send in progress. The descriptor stays open until the connection is reaped,
    // which happens after this point, so the sink never uses a closed or reused number.
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->closed = true; // a handler still running sends nothing to a closed descriptor
}

// Waits for data in slices, so a long read notices a client that left or a Stop within about 200
// ms. Any status other than Timeout ends it at once. A time-out of 500 ms becomes slices of about
// 200, 200 and 100; 0 repeats full slices without a deadline.
Status SimBusServer::ReadUntil(Interface& itf, int fd, int pipe, std::uint8_t* buffer,
                               std::size_t* length, unsigned timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::size_t want = *length;
    for (;;) {
        unsigned slice = kReadSliceMs;
        if (timeoutMs != 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // Less than a millisecond left rounds down to 0, which in a request means no time
            // limit, so a slice is at least 1.
            slice = unsigned(std::clamp<long long>(left.count(), 1, kReadSliceMs));
        }
        *length = want;
        const Status st = itf.ReadPipe(pipe, buffer, length, slice);
        if (st != Status::Timeout)
            return st;
        if (timeoutMs != 0 && Clock::now() >= deadline)
            return st;
        if (m_stop.load() || PeerGone(fd)) {
            *length = 0;
            return Status::NoDevice;
        }
    }
}

// Carries out one request on an interface of the session. False ends the connection and is kept
// for malformed requests and failed sends; a bad index or an error from the device goes back as a
// status.
bool SimBusServer::ServeSession(Connection* c, Session& session,
                                const std::vector<std::uint8_t>& request)
{
    const int fd = c->fd.get();
    const std::uint8_t op = request[0];
    Reader r(request);
    const std::uint8_t index = r.U8();
    if (!r.ok())
        return false;
    if (index >= session.interfaces.size())
        return simwire::SendFrame(fd, Reply(Status::BadArgument).bytes());
    Interface& itf = *session.interfaces[index];
    auto answer = [fd](Status st) { return simwire::SendFrame(fd, Reply(st).bytes()); };

    switch (op) {
    case simwire::kClaim:
        return r.Left() == 0 && answer(itf.Open());
    case simwire::kRelease:
        if (r.Left() != 0)
            return false;
        itf.Close();
        return answer(Status::Ok);
    case simwire::kSetAlt: {
        const std::uint8_t setting = r.U8();
        return r.ok() && r.Left() == 0 && answer(itf.SetAlternateSetting(setting));
    }
    case simwire::kRead: {
        const std::uint8_t pipe = r.U8();
        const std::uint32_t length = r.U32();
        const std::uint32_t timeoutMs = r.U32();
        if (!r.ok() || r.Left() != 0)
            return false;
        // Checked before the buffer is allocated, so a request cannot make the server reserve up
        // to 4 GB. Exactly 1048576 bytes is still accepted.
        if (length > simwire::kMaxTransfer)
            return answer(Status::BadArgument);
        std::vector<std::uint8_t> buffer(length);
        std::size_t got = length;
        const Status st = ReadUntil(itf, fd, pipe, buffer.data(), &got, timeoutMs);
        Writer reply = Reply(st);
        reply.Bytes(buffer.data(), std::min<std::size_t>(got, length));
        return simwire::SendFrame(fd, reply.bytes());
    }
    case simwire::kWrite: {
        const std::uint8_t pipe = r.U8();
        const std::uint32_t timeoutMs = r.U32();
        if (!r.ok())
            return false;
        // A frame may be 64 bytes longer than the largest transfer, while a write's fields take 7
        // with the operation. Up to 57 bytes too many therefore arrive here and get a status; a
        // longer frame is refused by ReadFrame.
        if (r.Left() > simwire::kMaxTransfer)
            return answer(Status::BadArgument);
        return answer(itf.WritePipe(pipe, r.Rest(), r.Left(), timeoutMs));
    }
    case simwire::kAbort:
    case simwire::kClearStall: {
        const std::uint8_t pipe = r.U8();
        if (!r.ok() || r.Left() != 0)
            return false;
        return answer(op == simwire::kAbort ? itf.AbortPipe(pipe) : itf.ClearPipeStall(pipe));
    }
    case simwire::kControl: {
        const std::uint8_t requestType = r.U8();
        const std::uint8_t requestCode = r.U8();
        const std::uint16_t value = r.U16();
        const std::uint16_t wIndex = r.U16();
        const std::uint16_t length = r.U16();
        if (!r.ok())
            return false;
        std::vector<std::uint8_t> data(length);
        // Bit 7 of a USB request type gives the direction: set means device to host. Such a
        // request carries no data of its own, and its reply brings at most length bytes.
        if (requestType & 0x80) {
            if (r.Left() != 0)
                return false;
            std::size_t sent = 0;
            const Status st = itf.ControlRequest(requestType, requestCode, value, wIndex,
                                                 data.data(), length, &sent);
            Writer reply = Reply(st);
            if (st == Status::Ok)
                reply.Bytes(data.data(), std::min<std::size_t>(sent, length));
            return simwire::SendFrame(fd, reply.bytes());
        }
        // Host to device: the announced length must match the bytes that came, or the copy below
        // would read past the request.
        if (r.Left() != length)
            return false;
        if (length > 0)
            std::memcpy(data.data(), r.Rest(), length);
        return answer(
            itf.ControlRequest(requestType, requestCode, value, wIndex, data.data(), length));
    }
    default:
        return false;
    }
}

} // namespace vx::usb
