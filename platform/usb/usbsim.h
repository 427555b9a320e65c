// A simulated USB bus for tests. Tests plug SimDevices into a SimBus, install
// it with InstallBus, and play the device side: they receive what the host
// writes to OUT pipes, feed bytes to IN pipes, send interrupt packets, stall
// a pipe or unplug the device in the middle of a transfer.
#pragma once

#include "platform/usb/usb.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace vx::usb {

struct SimEndpoint
{
    std::uint8_t address = 0; // 0x80 set for IN
    TransferType type = TransferType::Bulk;
    std::uint16_t maxPacketSize = 512;
};

struct SimInterfaceSpec
{
    int number = 0;
    std::uint8_t interfaceClass = 0xFF; // vendor-specific unless set
    // Endpoints of each alternate setting; alternate 0 first.
    std::vector<std::vector<SimEndpoint>> alternates;
};

// The usual scanner interface: bulk OUT 0x01, bulk IN 0x82, interrupt IN 0x83.
SimInterfaceSpec ScannerInterfaceSpec(int number = 0);
// A printer-class interface (class 7): bulk OUT 0x01, bulk IN 0x82.
SimInterfaceSpec PrinterInterfaceSpec(int number = 0);

// One control request as the host sent it.
struct SimControlSetup
{
    std::uint8_t requestType = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    std::uint16_t length = 0;
};

class SimDevice
{
public:
    using OutHandler =
        std::function<void(std::uint8_t endpoint, const std::uint8_t* data, std::size_t length)>;

    SimDevice(DeviceId id, std::vector<SimInterfaceSpec> interfaces);
    const DeviceId& Id() const { return m_id; }
    const std::vector<SimInterfaceSpec>& InterfaceSpecs() const { return m_interfaces; }

    // Device side. The handler runs on the host's writing thread; it may call
    // FeedIn to answer.
    void SetOutHandler(OutHandler handler);
    // Answers control requests other than CLEAR_FEATURE. For a device-to-host
    // request the handler writes up to setup.length bytes to data and sets
    // *sent. Without a handler such requests succeed with no data.
    using ControlHandler =
        std::function<Status(const SimControlSetup& setup, std::uint8_t* data, std::size_t* sent)>;
    void SetControlHandler(ControlHandler handler);
    // Bytes the device sends on a bulk IN endpoint (a stream; reads take what
    // is there up to their length) or one packet on an interrupt IN endpoint.
    void FeedIn(std::uint8_t endpoint, const void* data, std::size_t length);
    // Waits until fewer than limit bytes wait on the bulk IN endpoint, as a
    // device holds its data until the host reads. False when the device was
    // unplugged (its data then goes nowhere).
    bool WaitForRoom(std::uint8_t endpoint, std::size_t limit);
    // The next transfer on the endpoint fails with a stall until the host clears it.
    void Stall(std::uint8_t endpoint);
    // The device disappears: pending and later transfers end with NoDevice.
    void Unplug();
    bool Unplugged() const;

    // What the host asked for: the length of every read on the endpoint, and
    // every write as it arrived.
    std::vector<std::size_t> ReadRequests(std::uint8_t endpoint) const;
    std::vector<std::vector<std::uint8_t>> Writes(std::uint8_t endpoint) const;
    int ClaimCount(int interfaceNumber) const;

    // Host side (used by the simulated interface).
    Status HostRead(std::uint8_t endpoint, TransferType type, void* buffer, std::size_t* length,
                    unsigned timeoutMs);
    Status HostWrite(std::uint8_t endpoint, const void* buffer, std::size_t length);
    void HostAbort(std::uint8_t endpoint);
    void HostClearStall(std::uint8_t endpoint);
    bool HostClaim(int interfaceNumber);
    Status HostControl(const SimControlSetup& setup, void* data, std::size_t* transferred);
    void HostRelease(int interfaceNumber);

private:
    struct EndpointState
    {
        std::deque<std::uint8_t> bytes;                // bulk IN stream
        std::deque<std::vector<std::uint8_t>> packets; // interrupt IN packets
        bool stalled = false;
        int aborts = 0; // abort requests not yet taken by a transfer
        bool waiting = false;
        std::vector<std::size_t> readRequests;
        std::vector<std::vector<std::uint8_t>> writes;
    };

    DeviceId m_id;
    std::vector<SimInterfaceSpec> m_interfaces;
    mutable std::mutex m_mutex; // guards everything below
    std::condition_variable m_changed;
    std::map<std::uint8_t, EndpointState> m_endpoints;
    std::map<int, int> m_claims;
    bool m_unplugged = false;
    OutHandler m_outHandler;
    ControlHandler m_controlHandler;
};

// Watch handlers run on the thread that plugs or unplugs a device (or, for
// the devices present, on the one calling Watch), one event at a time and in
// the order of the changes; a handler must not plug, unplug or watch.
class SimBus final : public Bus
{
public:
    ~SimBus() override;
    void Plug(std::shared_ptr<SimDevice> device);
    // Unplugs the device at this location id and reports its removal.
    void Unplug(std::uint32_t locationId);
    // The device plugged in at this location id, or nullptr.
    std::shared_ptr<SimDevice> Plugged(std::uint32_t locationId) const;

    std::vector<DeviceId> Enumerate(std::uint16_t vendorId, std::uint16_t productId) override;
    Status OpenDevice(const DeviceId& id, std::unique_ptr<Device>* out) override;
    int Watch(WatchHandler handler) override;
    void Unwatch(int watchId) override;

private:
    void Notify(const DeviceId& id, bool attached);

    // Held across a change and its report, and across a new watch's report
    // of the devices present, so every watcher sees each device arrive once
    // and before it leaves.
    std::mutex m_eventMutex;
    mutable std::mutex m_mutex; // guards m_devices, m_watches, m_nextWatch
    std::vector<std::shared_ptr<SimDevice>> m_devices;
    std::map<int, WatchHandler> m_watches;
    int m_nextWatch = 1;
};

} // namespace vx::usb
