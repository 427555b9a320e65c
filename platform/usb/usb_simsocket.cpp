// The client of a simulated bus in another process (the wire is described in
// simsocket.h). Each call is one request and its reply on a connection of its
// own at the time, so calls from several threads overlap as they do on a
// real bus: an opened device keeps a small pool of connections to its
// session and opens another when all are busy.
#include "platform/usb/simsocket.h"

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/io/uniquefd.h"
#include "platform/usb/pipetable.h"

namespace vx::usb {

// ---------------------------------------------------------------- wire

namespace simwire {

// Appends the low bytes of v, least significant first, so the wire order does not depend on the
// host. With bytes = 2, 0x1234 becomes 34 12; higher bytes of v are dropped silently.
Writer& Writer::Number(std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        m_bytes.push_back(std::uint8_t(v >> (8 * i)));
    return *this;
}

Writer& Writer::Bytes(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + size);
    return *this;
}

// Field order and widths must match Reader::Device, since nothing on the wire names the fields.
// Each string follows a one-byte length and is cut to fit it: a 300-character serial number is
// sent as the length 255 and its first 255 bytes.
Writer& Writer::Device(const DeviceId& id)
{
    const std::size_t serial = std::min<std::size_t>(id.serialNumber.size(), 255);
    U16(id.vendorId).U16(id.productId).U32(id.locationId).U8(std::uint8_t(serial));
    Bytes(id.serialNumber.data(), serial);
    const std::size_t product = std::min<std::size_t>(id.productName.size(), 255);
    U8(std::uint8_t(product));
    return Bytes(id.productName.data(), product);
}

// Failure sticks: once a read asks for more than is left, every later one returns null too, even
// if it would have fitted. Callers can therefore parse a whole run of fields and test ok() once at
// the end. The pointer returned points into the reader's own input and is not a copy.
const std::uint8_t* Reader::Bytes(std::size_t n)
{
    if (!m_ok || n > m_left) {
        m_ok = false;
        return nullptr;
    }
    const std::uint8_t* at = m_p;
    m_p += n;
    m_left -= n;
    return at;
}

// The inverse of Writer::Number: 34 12 gives 0x1234. A failed read yields 0, so a zero can be
// trusted as a value only while ok() holds.
std::uint64_t Reader::Number(int bytes)
{
    const std::uint8_t* p = Bytes(std::size_t(bytes));
    std::uint64_t v = 0;
    for (int i = 0; p && i < bytes; ++i)
        v |= std::uint64_t(p[i]) << (8 * i);
    return v;
}

DeviceId Reader::Device()
{
    DeviceId id;
    id.vendorId = U16();
    id.productId = U16();
    id.locationId = U32();
    // An empty string and a failed read both leave the member untouched or empty; the caller tells
    // them apart with ok().
    const std::uint8_t n = U8();
    if (const std::uint8_t* serial = Bytes(n))
        id.serialNumber.assign(reinterpret_cast<const char*>(serial), n);
    const std::uint8_t m = U8();
    if (const std::uint8_t* product = Bytes(m))
        id.productName.assign(reinterpret_cast<const char*>(product), m);
    return id;
}

namespace {

bool SendAll(int fd, const std::uint8_t* p, std::size_t size)
{
    while (size > 0) {
        // A stream socket may take just part of the data, hence the loop. MSG_NOSIGNAL turns a
        // write to a closed peer into an error return; without it SIGPIPE would by default end the
        // process.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool RecvAll(int fd, std::uint8_t* p, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means that the peer closed the connection. That counts as failure even at a frame
        // boundary, because the caller asked for bytes that will not come.
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

// A frame is a four-byte length, least significant byte first, then the body: 300 bytes are
// announced as 2C 01 00 00. Head and body go out in separate sends, so two threads must not send
// on one connection at once.
bool SendFrame(int fd, const std::vector<std::uint8_t>& body)
{
    if (body.empty() || body.size() > kMaxBody)
        return false;
    std::uint8_t head[4];
    for (int i = 0; i < 4; ++i)
        head[i] = std::uint8_t(body.size() >> (8 * i));
    return SendAll(fd, head, sizeof head) && SendAll(fd, body.data(), body.size());
}

bool ReadFrame(int fd, std::vector<std::uint8_t>* body)
{
    std::uint8_t head[4];
    if (!RecvAll(fd, head, sizeof head))
        return false;
    const std::uint32_t size = std::uint32_t(head[0]) | std::uint32_t(head[1]) << 8 |
                               std::uint32_t(head[2]) << 16 | std::uint32_t(head[3]) << 24;
    // Checked before the resize, so a corrupt length cannot cause a huge allocation. After a false
    // return the connection is no longer at a known frame boundary, and body may hold partial
    // data.
    if (size == 0 || size > kMaxBody)
        return false;
    body->resize(size);
    return RecvAll(fd, body->data(), size);
}

} // namespace simwire

// ---------------------------------------------------------------- client

namespace {

using simwire::Reader;
using simwire::Writer;

// Limits the connections kept, not those in use. If six calls overlap, six connections are open;
// as they finish, four go back to the pool and the other two are closed.
constexpr std::size_t kMaxIdleConnections = 4; // per opened device

UniqueFd Connect(const std::string& path)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A path that would fill sun_path completely is refused, since the zeroed addr must keep at
    // least one byte as the terminator. Cutting the path short instead could reach a different
    // socket.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return UniqueFd();
    std::memcpy(addr.sun_path, path.data(), path.size());
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid())
        return fd;
    int rc;
    do {
        rc = ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        fd.reset();
    return fd;
}

Status StatusOf(const std::vector<std::uint8_t>& reply)
{
    // Error doubles as the upper bound of valid status bytes, so a status value added after it in
    // the enum would be read here as Error until this test changes.
    if (reply.empty() || reply[0] > std::uint8_t(Status::Error))
        return Status::Error;
    return Status(reply[0]);
}

// One request on a connection of its own and its reply; false when the
// simulator could not be reached or the connection broke.
bool CallOnce(const std::string& path, const Writer& request, std::vector<std::uint8_t>* reply)
{
    const UniqueFd fd = Connect(path);
    return fd.valid() && simwire::SendFrame(fd.get(), request.bytes()) &&
           simwire::ReadFrame(fd.get(), reply);
}

// An opened device on the simulator: its session and the idle connections
// that belong to it. Shared by the device and its interfaces; the session on
// the simulator ends when the last of them is gone.
class Session
{
public:
    Session(std::string path, std::uint64_t token) : m_path(std::move(path)), m_token(token) {}

    // Takes ownership; when the pool is full, fd is closed on return. The connection must have
    // joined the session and have no reply outstanding, or the next Call would read the wrong
    // answer.
    void AddIdle(UniqueFd fd)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_idle.size() < kMaxIdleConnections)
            m_idle.push_back(std::move(fd));
    }

    // One request and its reply on an idle connection of the session, or on
    // a new one that joins it. False when the simulator is gone.
    bool Call(const Writer& request, std::vector<std::uint8_t>* reply)
    {
        UniqueFd fd;
        {
            // The connection leaves the pool for the length of the call, so no other thread can
            // mix its frames in. The lock is not held over socket traffic; otherwise one blocking
            // read would hold up every other call on the device.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_idle.empty()) {
                fd = std::move(m_idle.back());
                m_idle.pop_back();
            }
        }
        if (!fd.valid()) {
            fd = Connect(m_path);
            if (!fd.valid())
                return false;
            // A fresh connection has to present the session's token before it may carry requests.
            // The join reply lands in the caller's vector and is overwritten by the real one. A
            // refused join looks to the caller like a lost simulator.
            Writer join(simwire::kJoin);
            join.U64(m_token);
            if (!simwire::SendFrame(fd.get(), join.bytes()) ||
                !simwire::ReadFrame(fd.get(), reply) || StatusOf(*reply) != Status::Ok)
                return false;
        }
        // A failed request is not repeated on another connection, because the simulator may
        // already have carried it out and a write could then happen twice.
        if (!simwire::SendFrame(fd.get(), request.bytes()) || !simwire::ReadFrame(fd.get(), reply))
            return false; // the broken connection is dropped
        AddIdle(std::move(fd));
        return true;
    }

    // A request whose reply is a status alone.
    Status CallStatus(const Writer& request)
    {
        std::vector<std::uint8_t> reply;
        return Call(request, &reply) ? StatusOf(reply) : Status::NoDevice;
    }

private:
    // Path and token are constant after construction, so Call reads them without the lock.
    const std::string m_path;
    const std::uint64_t m_token;
    std::mutex m_mutex; // guards m_idle
    std::vector<UniqueFd> m_idle;
};

// What the open reply said about one interface. Requests name the interface by index, its position
// in that reply, and not by number: the second interface has index 1 even if its number is 3. The
// outer vector of alternates is one entry per alternate setting, the inner one its endpoints in
// order.
struct InterfaceDesc
{
    std::uint8_t index = 0; // in the device's interface list
    int number = 0;
    std::uint8_t interfaceClass = 0;
    std::vector<std::vector<PipeProperties>> alternates;
};

class SimSocketInterface final : public Interface
{
public:
    // m_pipes is built from m_desc, not from the parameter, which has been moved from by then.
    // This relies on m_desc being declared before m_pipes.
    SimSocketInterface(std::shared_ptr<Session> session, InterfaceDesc desc)
        : m_session(std::move(session)), m_desc(std::move(desc)), m_pipes(m_desc.alternates)
    {
    }
    ~SimSocketInterface() override { Close(); }

    int Number() const override { return m_desc.number; }
    std::uint8_t InterfaceClass() const override { return m_desc.interfaceClass; }

    // Opening twice claims once. After a refused claim the interface stays closed and Open can be
    // tried again.
    Status Open() override
    {
        if (m_open)
            return Status::Ok;
        const Status st = m_session->CallStatus(Writer(simwire::kClaim).U8(m_desc.index));
        m_open = st == Status::Ok;
        return st;
    }

    // The release status is ignored, and the interface counts as closed even when the simulator is
    // gone. The destructor can call this after an explicit Close without a second release being
    // sent.
    void Close() override
    {
        if (m_open) {
            m_session->CallStatus(Writer(simwire::kRelease).U8(m_desc.index));
            m_open = false;
        }
    }

    bool IsOpen() const override { return m_open; }

    Status NumEndpoints(int* count) const override
    {
        if (!m_open)
            return Status::NotOpen;
        *count = m_pipes.Count();
        return Status::Ok;
    }

    Status SetAlternateSetting(int setting) override
    {
        if (!m_open)
            return Status::NotOpen;
        if (!m_pipes.HasSetting(setting))
            return Status::BadArgument;
        // The pipe table changes after the simulator has agreed, so a refused setting leaves pipe
        // numbers meaning the same on both sides.
        const Status st = m_session->CallStatus(
            Writer(simwire::kSetAlt).U8(m_desc.index).U8(std::uint8_t(setting)));
        if (st == Status::Ok)
            m_pipes.Select(setting);
        return st;
    }

    Status GetPipeProperties(int pipe, PipeProperties* props) const override
    {
        // The lookup result is judged after the open check, so a closed interface answers NotOpen
        // even for a pipe number that does not exist.
        const PipeProperties* p = m_pipes.Pipe(pipe);
        if (!m_open)
            return Status::NotOpen;
        if (!p || !props)
            return Status::BadArgument;
        *props = *p;
        return Status::Ok;
    }

    Status ReadPipe(int pipe, void* buffer, std::size_t* length, unsigned timeoutMs) override
    {
        const PipeProperties* p = m_pipes.Pipe(pipe);
        if (!m_open)
            return Status::NotOpen;
        if (!p || !length || (!buffer && *length) || p->direction != Direction::In)
            return Status::BadArgument;
        // One transfer reads at most kMaxTransfer bytes, as a transfer may
        // always bring fewer bytes than asked for.
        const std::size_t want = std::min(*length, simwire::kMaxTransfer);
        *length = 0;
        Writer request(simwire::kRead);
        request.U8(m_desc.index).U8(std::uint8_t(pipe)).U32(std::uint32_t(want)).U32(timeoutMs);
        std::vector<std::uint8_t> reply;
        if (!m_session->Call(request, &reply))
            return Status::NoDevice;
        const Reader r(reply);
        // Data is copied before the status is considered: a transfer that ends in an error can
        // still hand over the bytes that arrived with it. Since length was zeroed earlier, a lost
        // connection reports no bytes.
        const std::size_t got = std::min(r.Left(), want); // never more than the buffer holds
        if (got > 0)
            std::memcpy(buffer, r.Rest(), got);
        *length = got;
        return StatusOf(reply);
    }

    // Long writes go out as several requests, in order, each with the full timeout, so the whole
    // call may take longer than timeoutMs. When a piece fails, the earlier ones have already been
    // accepted and the rest is not sent.
    Status WritePipe(int pipe, const void* buffer, std::size_t length, unsigned timeoutMs) override
    {
        const PipeProperties* p = m_pipes.Pipe(pipe);
        if (!m_open)
            return Status::NotOpen;
        if (!p || (!buffer && length) || p->direction != Direction::Out)
            return Status::BadArgument;
        const auto* data = static_cast<const std::uint8_t*>(buffer);
        // The body runs at least once, so a length of zero still sends one empty write. A length
        // that is an exact multiple of kMaxTransfer gets no extra empty piece.
        do {
            const std::size_t piece = std::min(length, simwire::kMaxTransfer);
            Writer request(simwire::kWrite);
            request.U8(m_desc.index).U8(std::uint8_t(pipe)).U32(timeoutMs).Bytes(data, piece);
            const Status st = m_session->CallStatus(request);
            if (st != Status::Ok)
                return st;
            data += piece;
            length -= piece;
        } while (length > 0);
        return Status::Ok;
    }

    // Reaches the simulator while a ReadPipe on the same pipe is still waiting, because that read
    // holds a connection of its own and this request takes another.
    Status AbortPipe(int pipe) override
    {
        if (!m_pipes.Pipe(pipe))
            return Status::BadArgument;
        return m_session->CallStatus(
            Writer(simwire::kAbort).U8(m_desc.index).U8(std::uint8_t(pipe)));
    }

    Status ClearPipeStall(int pipe) override
    {
        if (!m_pipes.Pipe(pipe))
            return Status::BadArgument;
        return m_session->CallStatus(
            Writer(simwire::kClearStall).U8(m_desc.index).U8(std::uint8_t(pipe)));
    }

    Status ControlRequest(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                          std::uint16_t index, void* data, std::uint16_t length,
                          std::size_t* transferred = nullptr) override
    {
        if (transferred)
            *transferred = 0;
        // Bit 7 of the request type is the USB direction bit: 0xC0 reads from the device, 0x40
        // writes to it. Only an outgoing request carries data bytes; an incoming one sends just
        // the length it wants.
        const bool in = (requestType & 0x80) != 0;
        if (!data && length && !in)
            return Status::BadArgument;
        Writer w(simwire::kControl);
        w.U8(m_desc.index).U8(requestType).U8(request).U16(value).U16(index).U16(length);
        if (!in)
            w.Bytes(data, length);
        std::vector<std::uint8_t> reply;
        if (!m_session->Call(w, &reply))
            return Status::NoDevice;
        const Status st = StatusOf(reply);
        const Reader r(reply);
        // An incoming reply is cut to the requested length: asking for 64 bytes and receiving 18
        // gives 18. An outgoing success counts as the full length. If data is null on an incoming
        // request, the count is still reported but nothing is copied.
        std::size_t got = in ? std::min<std::size_t>(r.Left(), length) : length;
        if (st != Status::Ok)
            got = 0;
        else if (in && data && got > 0)
            std::memcpy(data, r.Rest(), got);
        if (transferred)
            *transferred = got;
        return st;
    }

private:
    std::shared_ptr<Session> m_session;
    InterfaceDesc m_desc;
    PipeTable<PipeProperties> m_pipes;
    bool m_open = false;
};

class SimSocketDevice final : public Device
{
public:
    SimSocketDevice(std::shared_ptr<Session> session, DeviceId id, int configurations,
                    std::vector<InterfaceDesc> interfaces)
        : m_session(std::move(session)), m_id(std::move(id)), m_configurations(configurations),
          m_interfaces(std::move(interfaces))
    {
    }
    const DeviceId& Id() const override { return m_id; }
    int NumConfigurations() const override { return m_configurations; }
    // Each call makes new, closed interface objects. They share the session, so they keep working
    // after the device object is destroyed.
    Status Interfaces(std::vector<std::unique_ptr<Interface>>* out) override
    {
        out->clear();
        for (const InterfaceDesc& desc : m_interfaces)
            out->push_back(std::make_unique<SimSocketInterface>(m_session, desc));
        return Status::Ok;
    }

private:
    std::shared_ptr<Session> m_session;
    DeviceId m_id;
    int m_configurations;
    std::vector<InterfaceDesc> m_interfaces;
};

// Every event of the frame to the handler; false at PresentEnd or when the
// frame is no event.
bool Deliver(const std::vector<std::uint8_t>& frame, const Bus::WatchHandler& handler)
{
    if (frame.empty() || (frame[0] != simwire::kAttached && frame[0] != simwire::kRemoved))
        return false;
    Reader r(frame);
    const DeviceId id = r.Device();
    // An event with a truncated device is skipped but still returns true below, so the initial
    // loop in Watch does not take it for the end marker.
    if (r.ok())
        handler(id, frame[0] == simwire::kAttached);
    return true;
}

} // namespace

// Owned jointly by the watch map and the thread's lambda. The thread's share keeps socket and
// handler alive when Unwatch is called from inside the handler and drops the map's share.
struct SimSocketBus::WatchState
{
    UniqueFd fd;
    WatchHandler handler;
    std::thread thread;
    std::atomic<bool> stop{false};
};

SimSocketBus::SimSocketBus(std::string path) : m_path(std::move(path)) {}

SimSocketBus::~SimSocketBus()
{
    // The ids are collected first because Unwatch takes m_watchMutex itself and erases from the
    // map, which would deadlock and invalidate the loop if done while iterating.
    std::vector<int> ids;
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        for (const auto& [id, state] : m_watches)
            ids.push_back(id);
    }
    for (int id : ids)
        Unwatch(id);
}

// An unreachable simulator and a bus without matching devices both give an empty list. If the
// reply breaks off midway, the devices read completely before that point are returned.
std::vector<DeviceId> SimSocketBus::Enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::vector<DeviceId> found;
    std::vector<std::uint8_t> reply;
    if (!CallOnce(m_path, Writer(simwire::kEnumerate).U16(vendorId).U16(productId), &reply) ||
        StatusOf(reply) != Status::Ok)
        return found;
    Reader r(reply);
    const std::uint16_t count = r.U16();
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        DeviceId id = r.Device();
        if (r.ok())
            found.push_back(std::move(id));
    }
    return found;
}

Status SimSocketBus::OpenDevice(const DeviceId& id, std::unique_ptr<Device>* out)
{
    UniqueFd fd = Connect(m_path);
    if (!fd.valid())
        return Status::NoDevice;
    Writer request(simwire::kOpen);
    // The simulator is asked by vendor, product and location; the strings in id are not sent. The
    // opened device keeps the caller's id as it was given.
    request.U16(id.vendorId).U16(id.productId).U32(id.locationId);
    std::vector<std::uint8_t> reply;
    if (!simwire::SendFrame(fd.get(), request.bytes()) || !simwire::ReadFrame(fd.get(), &reply))
        return Status::NoDevice;
    const Status st = StatusOf(reply);
    if (st != Status::Ok)
        return st;
    Reader r(reply);
    const std::uint64_t token = r.U64();
    const int configurations = r.U8();
    const std::uint8_t count = r.U8();
    std::vector<InterfaceDesc> interfaces;
    // The counts are nested: interfaces, their alternate settings, then endpoints of four bytes
    // each. Testing ok() in every loop stops a truncated reply from producing entries full of
    // zeros up to the announced counts.
    for (std::uint8_t i = 0; i < count && r.ok(); ++i) {
        InterfaceDesc desc;
        desc.index = i;
        desc.number = r.U8();
        desc.interfaceClass = r.U8();
        const std::uint8_t alternates = r.U8();
        for (std::uint8_t a = 0; a < alternates && r.ok(); ++a) {
            std::vector<PipeProperties> pipes;
            const std::uint8_t endpoints = r.U8();
            for (std::uint8_t e = 0; e < endpoints && r.ok(); ++e) {
                PipeProperties p;
                p.endpointAddress = r.U8();
                // Bit 7 of the endpoint address gives the direction: 0x81 is In, 0x02 is Out. The
                // low two bits of the next byte are the USB transfer type, so TransferType has to
                // use the same numbering.
                p.direction = (p.endpointAddress & 0x80) ? Direction::In : Direction::Out;
                p.type = TransferType(r.U8() & 0x03);
                p.maxPacketSize = r.U16();
                pipes.push_back(p);
            }
            desc.alternates.push_back(std::move(pipes));
        }
        interfaces.push_back(std::move(desc));
    }
    // One test covers all the fields above, as a failed read sticks. On failure out is left alone
    // and the connection closes with fd.
    if (!r.ok())
        return Status::Error;
    auto session = std::make_shared<Session>(m_path, token);
    // The connection that opened the device already belongs to the session, so it becomes the
    // first idle one without a join.
    session->AddIdle(std::move(fd));
    *out = std::make_unique<SimSocketDevice>(std::move(session), id, configurations,
                                             std::move(interfaces));
    return Status::Ok;
}

// The handler is called on the caller's thread for devices already present, before this returns,
// and on the watch thread from then on. Returns -1 if the connection fails or is refused, possibly
// after some devices have been reported.
int SimSocketBus::Watch(WatchHandler handler)
{
    auto state = std::make_shared<WatchState>();
    state->fd = Connect(m_path);
    state->handler = std::move(handler);
    std::vector<std::uint8_t> frame;
    if (!state->fd.valid() ||
        !simwire::SendFrame(state->fd.get(), Writer(simwire::kWatch).bytes()) ||
        !simwire::ReadFrame(state->fd.get(), &frame) || StatusOf(frame) != Status::Ok)
        return -1;
    // The devices present, on this thread, until the end marker.
    for (;;) {
        if (!simwire::ReadFrame(state->fd.get(), &frame))
            return -1;
        if (!Deliver(frame, state->handler))
            break;
    }
    // Capturing state by value gives the thread its own share. Stop is tested again after the
    // blocking read, so a frame that arrives during Unwatch is not delivered.
    state->thread = std::thread([state] {
        std::vector<std::uint8_t> event;
        while (!state->stop.load() && simwire::ReadFrame(state->fd.get(), &event)) {
            try {
                if (!state->stop.load())
                    Deliver(event, state->handler);
            } catch (...) {
                // a handler's exception never ends the process from this thread
            }
        }
    });
    std::lock_guard<std::mutex> lock(m_watchMutex);
    const int id = m_nextWatch++;
    m_watches[id] = std::move(state);
    return id;
}

// From another thread this waits for a running handler to return, so the caller must not hold a
// lock that the handler needs. An unknown or already removed id does nothing.
void SimSocketBus::Unwatch(int watchId)
{
    std::shared_ptr<WatchState> state;
    {
        std::lock_guard<std::mutex> lock(m_watchMutex);
        auto it = m_watches.find(watchId);
        if (it == m_watches.end())
            return;
        // Taken out of the map under the lock but joined without it; otherwise a handler that
        // calls Watch or Unwatch would block on the mutex while this thread waits for it.
        state = std::move(it->second);
        m_watches.erase(it);
    }
    state->stop.store(true);
    ::shutdown(state->fd.get(), SHUT_RDWR); // ends the thread's read
    // A thread cannot join itself, so a call from the handler detaches instead; the loop then sees
    // stop and ends.
    if (state->thread.get_id() == std::this_thread::get_id())
        state->thread.detach(); // called from the handler: the thread ends after it
    else if (state->thread.joinable())
        state->thread.join();
}

// One bus per socket path for the life of the process. The variable is read on every call, so a
// changed path gives another bus while earlier ones stay valid. secure_getenv returns null in
// privileged programs such as setuid ones, which then get no simulated bus.
Bus* EnvironmentSimBus()
{
    const char* path = ::secure_getenv(kSimSocketEnvironment);
    if (path == nullptr || *path == '\0')
        return nullptr;
    static std::mutex mutex;
    // Never destroyed: callers keep references to the bus they were given,
    // and watch threads may still run while the process exits.
    static auto* buses = new std::map<std::string, std::unique_ptr<SimSocketBus>>();
    std::lock_guard<std::mutex> lock(mutex);
    // Indexing inserts an empty pointer for a new path, which is filled below under the same lock,
    // so two threads asking at once get the same bus.
    std::unique_ptr<SimSocketBus>& bus = (*buses)[path];
    if (!bus)
        bus = std::make_unique<SimSocketBus>(path);
    return bus.get();
}

} // namespace vx::usb
