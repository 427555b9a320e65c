// The system bus on libusb-1.0.
//
// Transfers are submitted asynchronously and completed on the calling thread
// with libusb_handle_events_completed, so that AbortPipe can cancel a
// transfer that another thread waits on (libusb's synchronous calls cannot be
// cancelled).
#include "platform/usb/usb.h"

#include <libusb.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "platform/usb/pipetable.h"

namespace vx::usb {
namespace {

// Takes 0 or a negative libusb code. A call that returns a byte count must handle positive values
// itself, as they would end up as Error here.
Status FromLibusb(int err)
{
    switch (err) {
    case LIBUSB_SUCCESS:
        return Status::Ok;
    case LIBUSB_ERROR_NO_DEVICE:
        return Status::NoDevice;
    case LIBUSB_ERROR_TIMEOUT:
        return Status::Timeout;
    case LIBUSB_ERROR_PIPE:
        return Status::Stalled;
    // Only a claim refused because another client holds the interface means
    // "in use"; a permission refusal (ACCESS) would make callers that retry
    // on busy wait for ever, so it stays a plain error.
    case LIBUSB_ERROR_BUSY:
        return Status::ExclusiveAccess;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return Status::Unsupported;
    case LIBUSB_ERROR_INVALID_PARAM:
        return Status::BadArgument;
    case LIBUSB_ERROR_NOT_FOUND:
        return Status::NotOpen;
    default:
        return Status::Error;
    }
}

// A cancel counts as Aborted whether AbortPipe asked for it or Transfer did after event handling
// failed. Overflow and general transfer errors fall to Error.
Status FromTransfer(libusb_transfer_status st)
{
    switch (st) {
    case LIBUSB_TRANSFER_COMPLETED:
        return Status::Ok;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return Status::Timeout;
    case LIBUSB_TRANSFER_CANCELLED:
        return Status::Aborted;
    case LIBUSB_TRANSFER_STALL:
        return Status::Stalled;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return Status::NoDevice;
    default:
        return Status::Error;
    }
}

struct DeviceRefDrop
{
    void operator()(libusb_device* d) const noexcept { libusb_unref_device(d); }
};
using DeviceRef = std::unique_ptr<libusb_device, DeviceRefDrop>;
struct HandleClose
{
    void operator()(libusb_device_handle* h) const noexcept { libusb_close(h); }
};
using HandlePtr = std::unique_ptr<libusb_device_handle, HandleClose>;
// A transfer must not be freed while in flight, so a TransferPtr may end only before submission or
// after the completion callback; the wait loop in Transfer keeps to that.
struct TransferFree
{
    void operator()(libusb_transfer* t) const noexcept { libusb_free_transfer(t); }
};
using TransferPtr = std::unique_ptr<libusb_transfer, TransferFree>;
struct ConfigFree
{
    void operator()(libusb_config_descriptor* c) const noexcept
    {
        libusb_free_config_descriptor(c);
    }
};
using ConfigPtr = std::unique_ptr<libusb_config_descriptor, ConfigFree>;

// The strings can only be read with the device opened. When that fails, for instance for lack of
// permission, the id is still returned, with both strings empty.
DeviceId IdOf(libusb_device* dev, const libusb_device_descriptor& desc)
{
    DeviceId id;
    id.vendorId = desc.idVendor;
    id.productId = desc.idProduct;
    std::uint8_t ports[8] = {};
    const int n = libusb_get_port_numbers(dev, ports, int(sizeof ports));
    // A negative n is an error code and counts as no ports: a failure on bus 3 gives 0x03000000,
    // the bus number alone.
    id.locationId = MakeLocationId(libusb_get_bus_number(dev), ports, n > 0 ? n : 0);
    if (desc.iSerialNumber != 0 || desc.iProduct != 0) {
        libusb_device_handle* raw = nullptr;
        if (libusb_open(dev, &raw) == 0) {
            HandlePtr h(raw);
            const auto text = [&](std::uint8_t index, std::string* out) {
                unsigned char bytes[256] = {};
                const int len = index ? libusb_get_string_descriptor_ascii(h.get(), index, bytes,
                                                                           sizeof bytes - 1)
                                      : 0;
                if (len > 0)
                    out->assign(reinterpret_cast<char*>(bytes), std::size_t(len));
            };
            text(desc.iSerialNumber, &id.serialNumber);
            text(desc.iProduct, &id.productName);
        }
    }
    return id;
}

// The open device handle shared by a device and its interfaces.
struct OpenHandle
{
    libusb_context* ctx = nullptr;
    HandlePtr handle;
    DeviceId id;
};

// Claims one interface and runs its transfers. It shares the open handle with its device and
// sibling interfaces, so the handle closes when the last of them goes. Transfers, pipe queries and
// stall clearing answer NotOpen until Open has claimed the interface; AbortPipe and ControlRequest
// do not look at the claim.
class LibusbInterface final : public Interface
{
public:
    LibusbInterface(std::shared_ptr<OpenHandle> handle, int number, std::uint8_t interfaceClass,
                    std::vector<std::vector<PipeProperties>> alts)
        : m_handle(std::move(handle)), m_number(number), m_class(interfaceClass),
          m_pipes(std::move(alts))
    {
    }
    ~LibusbInterface() override { Close(); }

    int Number() const override { return m_number; }

    Status Open() override
    {
        if (m_claimed)
            return Status::Ok;
        // Lets the claim detach a kernel driver bound to the interface; libusb reattaches it on
        // release. The result is ignored, so where the platform cannot do this the claim itself
        // decides.
        libusb_set_auto_detach_kernel_driver(m_handle->handle.get(), 1);
        const int rc = libusb_claim_interface(m_handle->handle.get(), m_number);
        if (rc != 0)
            return FromLibusb(rc);
        m_claimed = true;
        return Status::Ok;
    }

    void Close() override
    {
        if (m_claimed) {
            libusb_release_interface(m_handle->handle.get(), m_number);
            m_claimed = false;
        }
        // An abort kept for the next transfer belongs to this claim.
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        m_abortNext.clear();
    }

    bool IsOpen() const override { return m_claimed; }

    Status NumEndpoints(int* count) const override
    {
        if (!m_claimed)
            return Status::NotOpen;
        *count = m_pipes.Count();
        return Status::Ok;
    }

    Status SetAlternateSetting(int setting) override
    {
        if (!m_claimed)
            return Status::NotOpen;
        if (!m_pipes.HasSetting(setting))
            return Status::BadArgument;
        // The device is switched first and the pipe table only on success, so a refused request
        // leaves the table on the old setting.
        const int rc = libusb_set_interface_alt_setting(m_handle->handle.get(), m_number, setting);
        if (rc == 0)
            m_pipes.Select(setting);
        return FromLibusb(rc);
    }

    Status GetPipeProperties(int pipe, PipeProperties* props) const override
    {
        if (!m_claimed)
            return Status::NotOpen;
        const PipeProperties* p = m_pipes.Pipe(pipe);
        if (!p || !props)
            return Status::BadArgument;
        *props = *p;
        return Status::Ok;
    }

    // *length also receives the count on failure: a 512-byte read that times out after 64 bytes
    // returns Timeout with *length 64, and one refused before submission sets it to 0.
    Status ReadPipe(int pipe, void* buffer, std::size_t* length, unsigned timeoutMs) override
    {
        if (!length)
            return Status::BadArgument;
        std::size_t done = 0;
        const Status st = Transfer(pipe, Direction::In, buffer, *length, timeoutMs, &done);
        *length = done;
        return st;
    }

    Status WritePipe(int pipe, const void* buffer, std::size_t length, unsigned timeoutMs) override
    {
        std::size_t done = 0;
        const Status st =
            Transfer(pipe, Direction::Out, const_cast<void*>(buffer), length, timeoutMs, &done);
        // A transfer that completes short, say 100 of 512 bytes, becomes an Error, because the
        // caller gets no count from which to resume.
        if (st == Status::Ok && done != length)
            return Status::Error;
        return st;
    }

    // Shares its lock with the submission and clean-up in Transfer, so a transfer found here has
    // been submitted and not yet freed. The cancel is only requested; the thread waiting in
    // Transfer returns once libusb reports the end.
    Status AbortPipe(int pipe) override
    {
        std::lock_guard<std::mutex> lock(m_pendingMutex);
        auto it = m_pending.find(pipe);
        if (it != m_pending.end() && it->second.transfer) {
            // The transfer may already have completed without being taken out
            // of m_pending yet; Transfer then hands the abort on to the next one.
            it->second.cancelAsked = true;
            libusb_cancel_transfer(it->second.transfer);
        } else {
            // A flag, not a count: several aborts with nothing pending end just one later
            // transfer.
            m_abortNext[pipe] = true;
        }
        return Status::Ok;
    }

    Status ClearPipeStall(int pipe) override
    {
        PipeProperties props;
        const Status st = GetPipeProperties(pipe, &props);
        if (st != Status::Ok)
            return st;
        // libusb clears both sides; a second CLEAR_FEATURE after the caller's is harmless.
        return FromLibusb(libusb_clear_halt(m_handle->handle.get(), props.endpointAddress));
    }

    // Uses libusb's synchronous call with a fixed limit of 5000 ms. The request is not entered in
    // m_pending, so AbortPipe cannot end it.
    Status ControlRequest(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                          std::uint16_t index, void* data, std::uint16_t length,
                          std::size_t* transferred = nullptr) override
    {
        const int rc =
            libusb_control_transfer(m_handle->handle.get(), requestType, request, value, index,
                                    static_cast<unsigned char*>(data), length, 5000);
        if (transferred)
            *transferred = rc < 0 ? 0 : std::size_t(rc);
        return rc < 0 ? FromLibusb(rc) : Status::Ok;
    }

    std::uint8_t InterfaceClass() const override { return m_class; }

private:
    // Runs on whichever thread is handling events for the context, possibly the watch thread or
    // one waiting on another pipe. user_data points at the completed variable of the waiting
    // Transfer call.
    static void LIBUSB_CALL OnDone(libusb_transfer* t) { *static_cast<int*>(t->user_data) = 1; }

    // Carries both bulk and interrupt data: submits and registers the transfer, waits until OnDone
    // has run, then unregisters it and reports status and count. m_pending has a single entry per
    // pipe, so only one transfer may run on a pipe at a time, while different pipes may run in
    // parallel.
    Status Transfer(int pipe, Direction dir, void* buffer, std::size_t length, unsigned timeoutMs,
                    std::size_t* done)
    {
        if (!m_claimed)
            return Status::NotOpen;
        const PipeProperties* pipeProps = m_pipes.Pipe(pipe);
        // libusb takes the length as an int, hence the upper limit before the casts below. A null
        // buffer is accepted only with length 0.
        if (!pipeProps || (!buffer && length) || length > 0x7fffffff)
            return Status::BadArgument;
        const PipeProperties& props = *pipeProps;
        if (props.direction != dir)
            return Status::BadArgument;

        TransferPtr t(libusb_alloc_transfer(0));
        if (!t)
            return Status::Error;
        int completed = 0;
        auto* data = static_cast<unsigned char*>(buffer);
        if (props.type == TransferType::Interrupt)
            libusb_fill_interrupt_transfer(t.get(), m_handle->handle.get(), props.endpointAddress,
                                           data, int(length), OnDone, &completed, timeoutMs);
        else
            libusb_fill_bulk_transfer(t.get(), m_handle->handle.get(), props.endpointAddress, data,
                                      int(length), OnDone, &completed, timeoutMs);
        {
            // Checking for a kept abort, submitting and registering are one step under the lock.
            // Were it released in between, AbortPipe could find nothing pending, save its abort
            // for a later transfer and leave this one waiting.
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            if (m_abortNext[pipe]) {
                m_abortNext[pipe] = false;
                return Status::Aborted;
            }
            const int rc = libusb_submit_transfer(t.get());
            if (rc != 0)
                return FromLibusb(rc);
            m_pending[pipe] = Pending{t.get(), false};
        }
        // libusb writes to the transfer, the buffer and completed until the callback has run, so
        // an error must not leave this loop: it cancels and goes on handling events. Passing
        // &completed makes libusb return at once, not sleep, if another thread finished the
        // transfer after the loop's check.
        while (!completed) {
            const int rc = libusb_handle_events_completed(m_handle->ctx, &completed);
            if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) {
                libusb_cancel_transfer(t.get());
            }
        }
        {
            // The entry goes before t frees the transfer on return, so AbortPipe cannot reach a
            // freed one.
            std::lock_guard<std::mutex> lock(m_pendingMutex);
            auto it = m_pending.find(pipe);
            if (it != m_pending.end()) {
                // Say a read completes with 64 bytes and AbortPipe gets the lock before this block
                // does. This read returns Ok with its 64 bytes, and the next transfer on the pipe
                // returns Aborted without being submitted.
                if (it->second.cancelAsked && t->status != LIBUSB_TRANSFER_CANCELLED)
                    m_abortNext[pipe] = true; // it finished first: the abort is not lost
                m_pending.erase(it);
            }
        }
        *done = std::size_t(t->actual_length);
        return FromTransfer(t->status);
    }

    std::shared_ptr<OpenHandle> m_handle;
    int m_number;
    std::uint8_t m_class;
    PipeTable<PipeProperties> m_pipes;
    bool m_claimed = false;
    struct Pending
    {
        libusb_transfer* transfer = nullptr;
        bool cancelAsked = false; // AbortPipe cancelled it
    };
    std::mutex m_pendingMutex; // guards m_pending and m_abortNext
    std::map<int, Pending> m_pending;
    std::map<int, bool> m_abortNext;
};

class LibusbDevice final : public Device
{
public:
    LibusbDevice(std::shared_ptr<OpenHandle> handle, DeviceRef dev)
        : m_handle(std::move(handle)), m_dev(std::move(dev))
    {
    }
    const DeviceId& Id() const override { return m_handle->id; }

    int NumConfigurations() const override
    {
        libusb_device_descriptor desc{};
        return libusb_get_device_descriptor(m_dev.get(), &desc) == 0 ? desc.bNumConfigurations : 0;
    }

    // Builds new objects on each call, each with its own claim state. If the descriptor cannot be
    // read, *out is left untouched. Pipe data is copied, so the descriptor can be freed on return.
    Status Interfaces(std::vector<std::unique_ptr<Interface>>* out) override
    {
        libusb_config_descriptor* raw = nullptr;
        const int rc = libusb_get_config_descriptor(m_dev.get(), 0, &raw);
        if (rc != 0)
            return FromLibusb(rc);
        ConfigPtr config(raw);
        out->clear();
        for (int i = 0; i < config->bNumInterfaces; ++i) {
            const libusb_interface& itf = config->interface[i];
            std::vector<std::vector<PipeProperties>> alts;
            // Interface numbers need not match positions in the array, so the descriptor's number
            // replaces i, which remains only for an interface without alternate settings.
            int number = i;
            const std::uint8_t interfaceClass =
                itf.num_altsetting > 0 ? itf.altsetting[0].bInterfaceClass : 0;
            for (int a = 0; a < itf.num_altsetting; ++a) {
                const libusb_interface_descriptor& alt = itf.altsetting[a];
                number = alt.bInterfaceNumber;
                std::vector<PipeProperties> pipes;
                for (int e = 0; e < alt.bNumEndpoints; ++e) {
                    const libusb_endpoint_descriptor& ep = alt.endpoint[e];
                    PipeProperties p;
                    p.endpointAddress = ep.bEndpointAddress;
                    // Bit 7 of the address is the direction: 0x81 is endpoint 1 IN, 0x02 is
                    // endpoint 2 OUT.
                    p.direction = (ep.bEndpointAddress & 0x80) ? Direction::In : Direction::Out;
                    // The low two bits hold the type, numbered as in TransferType: 2 is Bulk, 3 is
                    // Interrupt.
                    p.type = TransferType(ep.bmAttributes & 0x03);
                    p.maxPacketSize = ep.wMaxPacketSize;
                    pipes.push_back(p);
                }
                alts.push_back(std::move(pipes));
            }
            out->push_back(std::make_unique<LibusbInterface>(m_handle, number, interfaceClass,
                                                             std::move(alts)));
        }
        return Status::Ok;
    }

private:
    std::shared_ptr<OpenHandle> m_handle;
    DeviceRef m_dev;
};

// Owns the libusb context and the thread that delivers hotplug events. If libusb cannot be
// initialised, m_ctx stays null and the bus acts as empty: Enumerate finds nothing, OpenDevice
// returns NoDevice and Watch returns -1.
class LibusbBus final : public Bus
{
public:
    LibusbBus()
    {
        if (libusb_init(&m_ctx) != 0)
            m_ctx = nullptr;
    }
    ~LibusbBus() override
    {
        // The event thread uses the context, so it must be joined before libusb_exit frees it.
        StopEvents();
        if (m_ctx)
            libusb_exit(m_ctx);
    }

    std::vector<DeviceId> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override
    {
        std::vector<DeviceId> found;
        ForEach(vendorId, productId, [&](libusb_device* dev, const libusb_device_descriptor& desc) {
            found.push_back(IdOf(dev, desc));
            return false;
        });
        return found;
    }

    // Matches on vendor, product and location; the serial number is not compared. The first device
    // at the location settles the result, even when opening it fails.
    Status OpenDevice(const DeviceId& id, std::unique_ptr<Device>* out) override
    {
        Status result = Status::NoDevice;
        ForEach(id.vendorId, id.productId,
                [&](libusb_device* dev, const libusb_device_descriptor& desc) {
                    std::uint8_t ports[8] = {};
                    const int n = libusb_get_port_numbers(dev, ports, int(sizeof ports));
                    // Worked out here and not through IdOf, which would open each candidate to
                    // read its strings.
                    if (MakeLocationId(libusb_get_bus_number(dev), ports, n > 0 ? n : 0) !=
                        id.locationId)
                        return false;
                    libusb_device_handle* raw = nullptr;
                    const int rc = libusb_open(dev, &raw);
                    if (rc != 0) {
                        result = FromLibusb(rc);
                        return true;
                    }
                    auto handle = std::make_shared<OpenHandle>();
                    handle->ctx = m_ctx;
                    handle->handle.reset(raw);
                    handle->id = id;
                    (void)desc;
                    *out = std::make_unique<LibusbDevice>(std::move(handle),
                                                          DeviceRef(libusb_ref_device(dev)));
                    result = Status::Ok;
                    return true;
                });
        return result;
    }

    int Watch(WatchHandler handler) override
    {
        if (!m_ctx || !libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG))
            return -1;
        // libusb keeps a plain pointer to the handler, so it needs an address that does not move.
        // Once registered, it is owned by m_watches under the callback handle, which doubles as
        // the watch id.
        auto* slot = new WatchHandler(std::move(handler));
        libusb_hotplug_callback_handle cb = 0;
        // The ENUMERATE flag reports devices already present before this call returns, so the
        // handler can run before the caller knows its watch id.
        const int rc = libusb_hotplug_register_callback(
            m_ctx,
            libusb_hotplug_event(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED |
                                 LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
            LIBUSB_HOTPLUG_ENUMERATE, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
            LIBUSB_HOTPLUG_MATCH_ANY, &LibusbBus::OnHotplug, slot, &cb);
        if (rc != 0) {
            delete slot;
            return -1;
        }
        std::lock_guard<std::mutex> lock(m_watchMutex);
        m_watches[int(cb)] = std::unique_ptr<WatchHandler>(slot);
        // The first watch starts the thread and later ones share it; it runs until the bus is
        // destroyed, even with no watch left. Since it handles all events of the context, it can
        // also complete transfers that other threads wait on.
        if (!m_eventThread.joinable()) {
            m_stop = false;
            m_eventThread = std::thread([this] {
                while (!m_stop.load())
                    libusb_handle_events(m_ctx);
            });
        }
        return int(cb);
    }

    void Unwatch(int watchId) override
    {
        libusb_hotplug_deregister_callback(m_ctx, libusb_hotplug_callback_handle(watchId));
        std::lock_guard<std::mutex> lock(m_watchMutex);
        m_watches.erase(watchId);
    }

private:
    // Calls fn for each matching device, where an id of 0 matches any, until fn returns true.
    template <typename Fn> void ForEach(std::uint16_t vendorId, std::uint16_t productId, Fn fn)
    {
        if (!m_ctx)
            return;
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(m_ctx, &list);
        if (n < 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device_descriptor desc{};
            if (libusb_get_device_descriptor(list[i], &desc) != 0)
                continue;
            if ((vendorId && desc.idVendor != vendorId) ||
                (productId && desc.idProduct != productId))
                continue;
            if (fn(list[i], desc))
                break;
        }
        // The 1 also drops the list's reference to each device, which is why OpenDevice takes one
        // of its own.
        libusb_free_device_list(list, 1);
    }

    // Fills in only the ids and the location. The strings stay empty, since reading them needs
    // blocking requests, which libusb does not allow in a hotplug callback; the same device may
    // show a serial number in Enumerate.
    static int LIBUSB_CALL OnHotplug(libusb_context*, libusb_device* dev,
                                     libusb_hotplug_event event, void* user)
    {
        libusb_device_descriptor desc{};
        if (libusb_get_device_descriptor(dev, &desc) != 0)
            return 0;
        DeviceId id;
        id.vendorId = desc.idVendor;
        id.productId = desc.idProduct;
        std::uint8_t ports[8] = {};
        const int n = libusb_get_port_numbers(dev, ports, int(sizeof ports));
        id.locationId = MakeLocationId(libusb_get_bus_number(dev), ports, n > 0 ? n : 0);
        try {
            (*static_cast<WatchHandler*>(user))(id, event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
        } catch (...) {
            // never let an exception cross libusb's C frames
        }
        // 0 keeps the callback registered; 1 would make libusb remove it.
        return 0;
    }

    void StopEvents()
    {
        if (m_eventThread.joinable()) {
            // The flag is set first: the interrupt makes a blocked libusb_handle_events return,
            // and the loop must then find m_stop set or it would block again.
            m_stop = true;
            libusb_interrupt_event_handler(m_ctx);
            m_eventThread.join();
        }
    }

    libusb_context* m_ctx = nullptr;
    std::mutex m_watchMutex; // guards m_watches
    std::map<int, std::unique_ptr<WatchHandler>> m_watches;
    std::atomic<bool> m_stop{false};
    std::thread m_eventThread;
};

} // namespace

Bus& SystemBus()
{
    // Built once on the first call, even when threads race for it, and destroyed at process exit,
    // which joins the event thread.
    static LibusbBus bus;
    return bus;
}

} // namespace vx::usb
