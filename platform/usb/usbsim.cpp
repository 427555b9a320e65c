/*
 * Simulates a USB bus in memory. SimBus lists the plugged devices and opens them; the resulting
 * interfaces check arguments and pass transfers to the shared SimDevice, which keeps each
 * endpoint's state under one mutex. A host read sleeps there until data, an abort, a stall or an
 * unplugging wakes it. Device handlers are copied and called without that mutex, so they may call
 * back into the device. On the bus, m_eventMutex is taken before m_mutex and held while watch
 * handlers run; a handler may call Unwatch, but not Plug, Unplug or Watch, which take m_eventMutex
 * again.
 */
#include "platform/usb/usbsim.h"

#include "platform/usb/pipetable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace vx::usb {

SimInterfaceSpec ScannerInterfaceSpec(int number)
{
    SimInterfaceSpec spec;
    spec.number = number;
    // The order matters: pipes are numbered from 1 along this list, so bulk out is pipe 1, bulk in
    // is pipe 2 and the interrupt endpoint is pipe 3. The top bit of an address marks the
    // direction towards the host.
    spec.alternates.push_back({SimEndpoint{0x01, TransferType::Bulk, 512},
                               SimEndpoint{0x82, TransferType::Bulk, 512},
                               SimEndpoint{0x83, TransferType::Interrupt, 8}});
    return spec;
}

SimInterfaceSpec PrinterInterfaceSpec(int number)
{
    SimInterfaceSpec spec;
    spec.number = number;
    // 7 is the USB class code for printers.
    spec.interfaceClass = 7;
    spec.alternates.push_back(
        {SimEndpoint{0x01, TransferType::Bulk, 512}, SimEndpoint{0x82, TransferType::Bulk, 512}});
    return spec;
}

SimDevice::SimDevice(DeviceId id, std::vector<SimInterfaceSpec> interfaces)
    : m_id(std::move(id)), m_interfaces(std::move(interfaces))
{
}

void SimDevice::SetOutHandler(OutHandler handler)
{
    // HostWrite takes its copy under the same mutex, so a write already under way finishes with
    // the handler it picked up.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_outHandler = std::move(handler);
}

void SimDevice::FeedIn(std::uint8_t endpoint, const void* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    EndpointState& ep = m_endpoints[endpoint];
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The endpoint's type decides how the data is kept. An address found in none of the interfaces
    // counts as not interrupt and gets the byte queue.
    bool interrupt = false;
    for (const auto& itf : m_interfaces)
        for (const auto& alt : itf.alternates)
            for (const auto& e : alt)
                if (e.address == endpoint && e.type == TransferType::Interrupt)
                    interrupt = true;
    // Interrupt data keeps its packet borders, other data becomes one stream. Feeding 7 and then 3
    // bytes gives two packets in the first case and 10 bytes in the second.
    if (interrupt)
        ep.packets.emplace_back(p, p + length);
    else
        ep.bytes.insert(ep.bytes.end(), p, p + length);
    m_changed.notify_all();
}

// Lets a device that produces data hold back until the host has read some. The limit is tested
// before the next feed, not after it: with a limit of 100 and 99 bytes queued this returns, and
// feeding 50 more makes 149. False means the device was unplugged. Interrupt packets are not
// counted, and with a limit of 0 only an unplugging ends the wait.
bool SimDevice::WaitForRoom(std::uint8_t endpoint, std::size_t limit)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    EndpointState& ep = m_endpoints[endpoint];
    m_changed.wait(lock, [&] { return m_unplugged || ep.bytes.size() < limit; });
    return !m_unplugged;
}

void SimDevice::Stall(std::uint8_t endpoint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_endpoints[endpoint].stalled = true;
    // A read that is already waiting wakes up and returns Stalled. The mark stays until
    // HostClearStall or the standard control request removes it.
    m_changed.notify_all();
}

void SimDevice::Unplug()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nothing here sets this back, so an unplugged device stays gone; plugging in again takes a
    // new SimDevice.
    m_unplugged = true;
    m_changed.notify_all();
}

bool SimDevice::Unplugged() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_unplugged;
}

std::vector<std::size_t> SimDevice::ReadRequests(std::uint8_t endpoint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looks the endpoint up with find because operator[] would add an entry, which a const method
    // cannot do. An endpoint that was not used yet gives an empty list.
    auto it = m_endpoints.find(endpoint);
    return it == m_endpoints.end() ? std::vector<std::size_t>{} : it->second.readRequests;
}

std::vector<std::vector<std::uint8_t>> SimDevice::Writes(std::uint8_t endpoint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_endpoints.find(endpoint);
    // One entry for each accepted write, with its borders kept. The result is a copy, so the
    // caller can go through it while further writes come in.
    return it == m_endpoints.end() ? std::vector<std::vector<std::uint8_t>>{} : it->second.writes;
}

void SimDevice::SetControlHandler(ControlHandler handler)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_controlHandler = std::move(handler);
}

Status SimDevice::HostControl(const SimControlSetup& setup, void* data, std::size_t* transferred)
{
    ControlHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_unplugged)
            return Status::NoDevice;
        // CLEAR_FEATURE(ENDPOINT_HALT) clears the device side of a stall.
        if (setup.requestType == 0x02 && setup.request == 0x01) {
            // The endpoint address is the low byte of the index: 0x0082 becomes 0x82. The request
            // is answered here and does not reach the control handler.
            m_endpoints[std::uint8_t(setup.index)].stalled = false;
            return Status::Ok;
        }
        handler = m_controlHandler;
    }
    // Without a handler the request succeeds and reports 0 bytes.
    std::size_t sent = 0;
    Status st = Status::Ok;
    if (handler) {
        // The handler writes into a buffer of exactly the asked length, so a
        // device that claims to send more cannot overrun the host's buffer.
        std::vector<std::uint8_t> buffer(setup.length);
        st = handler(setup, buffer.data(), &sent);
        // If the host asks for 6 bytes and the handler claims 16, 6 are reported and copied.
        sent = std::min(sent, buffer.size());
        if (st == Status::Ok && (setup.requestType & 0x80) && data)
            std::memcpy(data, buffer.data(), sent);
        else if (st == Status::Ok && !(setup.requestType & 0x80))
            sent = setup.length;
    }
    // A failed request reports 0 bytes, whatever count the handler left behind.
    if (transferred)
        *transferred = st == Status::Ok ? sent : 0;
    return st;
}

int SimDevice::ClaimCount(int interfaceNumber) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_claims.find(interfaceNumber);
    // Either 0 or 1, because HostClaim refuses a second claim on the same interface number.
    return it == m_claims.end() ? 0 : it->second;
}

Status SimDevice::HostRead(std::uint8_t endpoint, TransferType type, void* buffer,
                           std::size_t* length, unsigned timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    EndpointState& ep = m_endpoints[endpoint];
    // Noted before the wait, so reads that end in a timeout or an abort are listed too.
    ep.readRequests.push_back(*length);
    // A fixed end time: m_changed is shared by all endpoints, and waking up for another one must
    // not start the timeout afresh.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto ready = [&] {
        return m_unplugged || ep.stalled || ep.aborts > 0 ||
               (type == TransferType::Interrupt ? !ep.packets.empty() : !ep.bytes.empty());
    };
    ep.waiting = true;
    bool ok = true;
    // A timeout of 0 means no limit. Such a read ends through data, a stall, an abort or an
    // unplugging.
    if (timeoutMs == 0)
        m_changed.wait(lock, ready);
    else
        ok = m_changed.wait_until(lock, deadline, ready);
    ep.waiting = false;
    // The wanted size is saved and the caller's length set to 0 first, so the error returns below
    // all report that nothing was read.
    const std::size_t want = *length;
    *length = 0;
    // Several reasons may hold at once, so their order is a rule: an unplugging comes before an
    // abort, an abort before a stall, and each of them before queued data, which then stays
    // queued.
    if (m_unplugged)
        return Status::NoDevice;
    if (ep.aborts > 0) {
        // Using up the abort makes it end exactly one transfer; the next one runs normally.
        --ep.aborts;
        return Status::Aborted;
    }
    if (ep.stalled)
        return Status::Stalled;
    if (!ok)
        return Status::Timeout;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (type == TransferType::Interrupt) {
        // The whole packet leaves the queue even when the buffer is smaller: reading 4 bytes of an
        // 8-byte packet drops the other 4.
        std::vector<std::uint8_t> packet = std::move(ep.packets.front());
        ep.packets.pop_front();
        *length = std::min(want, packet.size());
        std::memcpy(out, packet.data(), *length);
    } else {
        *length = std::min(want, ep.bytes.size());
        std::copy_n(ep.bytes.begin(), *length, out);
        // What did not fit stays for the next read: with 10 bytes queued and 4 wanted, 6 remain.
        ep.bytes.erase(ep.bytes.begin(), ep.bytes.begin() + std::ptrdiff_t(*length));
        m_changed.notify_all(); // room for a device waiting in WaitForRoom
    }
    return Status::Ok;
}

Status SimDevice::HostWrite(std::uint8_t endpoint, const void* buffer, std::size_t length)
{
    OutHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_unplugged)
            return Status::NoDevice;
        EndpointState& ep = m_endpoints[endpoint];
        // An abort asked for with no read waiting is used up by a write to the same endpoint as
        // well.
        if (ep.aborts > 0) {
            --ep.aborts;
            return Status::Aborted;
        }
        if (ep.stalled)
            return Status::Stalled;
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        // Recorded before the handler runs, so the handler can already find this write through
        // Writes(). It is recorded without a handler too.
        ep.writes.emplace_back(p, p + length);
        handler = m_outHandler;
    }
    // Called after the mutex is released, because handlers answer by calling FeedIn, which locks
    // it.
    if (handler)
        handler(endpoint, static_cast<const std::uint8_t*>(buffer), length);
    return Status::Ok;
}

void SimDevice::HostAbort(std::uint8_t endpoint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // As on the system bus: one abort is kept, however often it is asked for.
    m_endpoints[endpoint].aborts = 1;
    m_changed.notify_all();
}

void SimDevice::HostClearStall(std::uint8_t endpoint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Nobody needs waking here: a stalled endpoint does not keep a read waiting, and clearing the
    // mark does not make one ready.
    m_endpoints[endpoint].stalled = false;
}

bool SimDevice::HostClaim(int interfaceNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first use of a number creates its count at 0, which means free.
    int& claims = m_claims[interfaceNumber];
    if (claims > 0)
        return false;
    ++claims;
    return true;
}

void SimDevice::HostRelease(int interfaceNumber)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int& claims = m_claims[interfaceNumber];
    // Releasing what is not claimed leaves the count at 0, so it cannot become negative.
    if (claims > 0)
        --claims;
    // An abort kept for the next transfer belongs to the claim that asked for
    // it (the system bus keeps it in the interface object): a later claim
    // starts without it.
    for (const SimInterfaceSpec& spec : m_interfaces)
        if (spec.number == interfaceNumber)
            for (const auto& alt : spec.alternates)
                for (const SimEndpoint& e : alt)
                    m_endpoints[e.address].aborts = 0;
}

namespace {

// Host side of one interface. It turns pipe numbers into endpoint addresses and checks arguments,
// while the claim itself is kept in the device, where other objects for the same interface see it.
class SimInterface final : public Interface
{
public:
    // The pipe table is built from m_spec, since spec has been moved from by then. That requires
    // m_spec to be declared before m_pipes.
    SimInterface(std::shared_ptr<SimDevice> device, SimInterfaceSpec spec)
        : m_device(std::move(device)), m_spec(std::move(spec)), m_pipes(m_spec.alternates)
    {
    }
    // Dropping an open interface lets go of its claim, so the next client can have it.
    ~SimInterface() override { Close(); }

    int Number() const override { return m_spec.number; }

    Status Open() override
    {
        // Opening twice through the same object succeeds without a second claim, so one Close is
        // enough.
        if (m_open)
            return Status::Ok;
        if (m_device->Unplugged())
            return Status::NoDevice;
        if (!m_device->HostClaim(m_spec.number))
            return Status::ExclusiveAccess;
        m_open = true;
        return Status::Ok;
    }

    void Close() override
    {
        // Only an object that holds the claim releases it. One that was refused in Open cannot
        // free the claim of another.
        if (m_open) {
            m_device->HostRelease(m_spec.number);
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
        m_pipes.Select(setting);
        return Status::Ok;
    }

    Status GetPipeProperties(int pipe, PipeProperties* props) const override
    {
        const SimEndpoint* ep = m_pipes.Pipe(pipe);
        // The open check comes before the argument check, so a closed interface answers NotOpen
        // for a bad pipe number too.
        if (!m_open)
            return Status::NotOpen;
        if (!ep || !props)
            return Status::BadArgument;
        props->endpointAddress = ep->address;
        // The top bit of the address gives the direction: 0x82 is In, 0x01 is Out.
        props->direction = (ep->address & 0x80) ? Direction::In : Direction::Out;
        props->type = ep->type;
        props->maxPacketSize = ep->maxPacketSize;
        return Status::Ok;
    }

    Status ReadPipe(int pipe, void* buffer, std::size_t* length, unsigned timeoutMs) override
    {
        const SimEndpoint* ep = m_pipes.Pipe(pipe);
        if (!m_open)
            return Status::NotOpen;
        // A null buffer is accepted with a length of 0. Reading from an Out endpoint is refused
        // here, before the device notes a request.
        if (!ep || !length || (!buffer && *length) || !(ep->address & 0x80))
            return Status::BadArgument;
        return m_device->HostRead(ep->address, ep->type, buffer, length, timeoutMs);
    }

    // The timeout has no name because it is not used: a simulated write does not wait for room.
    Status WritePipe(int pipe, const void* buffer, std::size_t length, unsigned) override
    {
        const SimEndpoint* ep = m_pipes.Pipe(pipe);
        if (!m_open)
            return Status::NotOpen;
        if (!ep || (!buffer && length) || (ep->address & 0x80))
            return Status::BadArgument;
        return m_device->HostWrite(ep->address, buffer, length);
    }

    Status AbortPipe(int pipe) override
    {
        const SimEndpoint* ep = m_pipes.Pipe(pipe);
        if (!ep)
            return Status::BadArgument;
        // Leaves the mark and returns without waiting; a pending read ends by itself on its own
        // thread.
        m_device->HostAbort(ep->address);
        return Status::Ok;
    }

    Status ClearPipeStall(int pipe) override
    {
        const SimEndpoint* ep = m_pipes.Pipe(pipe);
        if (!ep)
            return Status::BadArgument;
        m_device->HostClearStall(ep->address);
        return Status::Ok;
    }

    std::uint8_t InterfaceClass() const override { return m_spec.interfaceClass; }

    Status ControlRequest(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                          std::uint16_t index, void* data, std::uint16_t length,
                          std::size_t* transferred = nullptr) override
    {
        // Passed on without the open check that transfers have, so control requests work on an
        // interface that is not claimed.
        return m_device->HostControl(SimControlSetup{requestType, request, value, index, length},
                                     data, transferred);
    }

private:
    // Shared, so the device outlives its unplugging for as long as an interface refers to it, and
    // calls get NoDevice.
    std::shared_ptr<SimDevice> m_device;
    SimInterfaceSpec m_spec;
    PipeTable<SimEndpoint> m_pipes;
    // Atomic: the simulator's server claims and transfers on several threads.
    std::atomic<bool> m_open{false};
};

class SimOpenDevice final : public Device
{
public:
    explicit SimOpenDevice(std::shared_ptr<SimDevice> device) : m_device(std::move(device)) {}
    const DeviceId& Id() const override { return m_device->Id(); }
    int NumConfigurations() const override { return 1; }
    Status Interfaces(std::vector<std::unique_ptr<Interface>>* out) override
    {
        if (m_device->Unplugged())
            return Status::NoDevice;
        // Cleared only once the device is known to be present; on NoDevice the caller's list is
        // left as it was.
        out->clear();
        for (const SimInterfaceSpec& spec : m_device->InterfaceSpecs())
            out->push_back(std::make_unique<SimInterface>(m_device, spec));
        return Status::Ok;
    }

private:
    std::shared_ptr<SimDevice> m_device;
};

} // namespace

SimBus::~SimBus() = default;

void SimBus::Plug(std::shared_ptr<SimDevice> device)
{
    // Copied first, because the pointer is moved into the list before the id is needed for the
    // report.
    const DeviceId id = device->Id();
    // Held from the insertion to the end of the report. A Watch starting meanwhile finds the
    // device either in its list or through the event, not twice and not at all.
    std::lock_guard<std::mutex> events(m_eventMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_devices.push_back(std::move(device));
    }
    Notify(id, true);
}

void SimBus::Unplug(std::uint32_t locationId)
{
    // Declared before the locks, so if this is the last reference, the device is destroyed after
    // both are released.
    std::shared_ptr<SimDevice> gone;
    std::lock_guard<std::mutex> events(m_eventMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = std::find_if(m_devices.begin(), m_devices.end(),
                               [&](const auto& d) { return d->Id().locationId == locationId; });
        // An unknown location changes nothing and reports nothing.
        if (it == m_devices.end())
            return;
        gone = *it;
        m_devices.erase(it);
    }
    // By the time the watches hear of it, the device is off the list and its waiting reads have
    // been woken.
    gone->Unplug();
    Notify(gone->Id(), false);
}

std::shared_ptr<SimDevice> SimBus::Plugged(std::uint32_t locationId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& d : m_devices)
        if (d->Id().locationId == locationId)
            return d;
    return nullptr;
}

std::vector<DeviceId> SimBus::Enumerate(std::uint16_t vendorId, std::uint16_t productId)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DeviceId> found;
    for (const auto& d : m_devices) {
        // An id of 0 matches anything: (0x1234, 0) gives each device of that vendor, (0, 0) the
        // whole list.
        if ((vendorId && d->Id().vendorId != vendorId) ||
            (productId && d->Id().productId != productId))
            continue;
        found.push_back(d->Id());
    }
    return found;
}

Status SimBus::OpenDevice(const DeviceId& id, std::unique_ptr<Device>* out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto& d : m_devices) {
        // Location, vendor and product decide; the serial number is not compared. If nothing fits,
        // *out is left untouched.
        if (d->Id().locationId == id.locationId && d->Id().vendorId == id.vendorId &&
            d->Id().productId == id.productId) {
            *out = std::make_unique<SimOpenDevice>(d);
            return Status::Ok;
        }
    }
    return Status::NoDevice;
}

int SimBus::Watch(WatchHandler handler)
{
    std::vector<DeviceId> present;
    int id;
    std::lock_guard<std::mutex> events(m_eventMutex);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = m_nextWatch++;
        // The map gets a copy, as the handler itself is still needed for the devices already
        // present.
        m_watches[id] = handler;
        for (const auto& d : m_devices)
            present.push_back(d->Id());
    }
    // These reports run on the caller's thread before Watch returns. The event mutex is still
    // held, so no arrival or departure can come between them.
    for (const DeviceId& d : present)
        handler(d, true);
    return id;
}

void SimBus::Unwatch(int watchId)
{
    // Only m_mutex is taken, which is free while handlers run. A report already under way uses its
    // own copies, so on another thread the handler may still be called once after this returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_watches.erase(watchId);
}

void SimBus::Notify(const DeviceId& id, bool attached)
{
    // Both callers hold m_eventMutex, which keeps the reports in order. Calling copies lets a
    // handler remove its own watch without disturbing the loop or destroying the function it is
    // running in.
    std::vector<WatchHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& [key, h] : m_watches)
            handlers.push_back(h);
    }
    for (const auto& h : handlers)
        h(id, attached);
}

} // namespace vx::usb
