// A small USB host layer: what the scanner transport needs of the system's USB
// stack. Devices are matched by vendor id, product id and location id; an
// opened interface exposes its pipes by index (1 .. number of endpoints, in
// endpoint-descriptor order) for bulk and interrupt transfers with time-outs,
// aborts and stall clearing. Three buses implement it: the system bus on
// libusb-1.0 (SystemBus), a simulated bus for tests (usbsim.h), and the
// simulated bus of another process reached over a Unix socket (simsocket.h).
// Callers reach whichever is in use through CurrentBus().
//
// Location id: the physical port path of a device, stable while it stays in
// the same port. Bits 31..24 hold the bus number, then one nibble per hub port
// from the root down (up to six levels), zero nibbles after the last port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vx::usb {

enum class Status
{
    Ok,
    NoDevice,        // the device is gone (unplugged)
    NotOpen,         // the interface or device is not open
    Timeout,         // no data within the time-out
    Stalled,         // the endpoint answered with a stall
    Aborted,         // AbortPipe ended the transfer
    ExclusiveAccess, // another client holds the interface
    Unsupported,
    BadArgument,
    Error, // any other failure
};
const char* StatusText(Status status);

enum class Direction : std::uint8_t
{
    Out = 0,
    In = 1
};
enum class TransferType : std::uint8_t
{
    Control = 0,
    Isochronous = 1,
    Bulk = 2,
    Interrupt = 3
};

struct PipeProperties
{
    Direction direction = Direction::Out;
    TransferType type = TransferType::Bulk;
    std::uint16_t maxPacketSize = 0;
    std::uint8_t endpointAddress = 0; // with 0x80 set for IN endpoints
};

struct DeviceId
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint32_t locationId = 0;
    std::string serialNumber; // "" when the device has none or it cannot be read
    // The product string; "" as for the serial number. (Initialised so that
    // ids written without it stay complete.)
    std::string productName = {};
};

// Builds a location id from a bus number and the port path from the root.
// Ports beyond the sixth level, or port numbers above 15, do not fit and are
// dropped (such devices may share an id; the series' devices sit much higher).
std::uint32_t MakeLocationId(std::uint8_t bus, const std::uint8_t* ports, int portCount);

// One interface of an opened device. Not thread-safe except as noted: one
// thread moves bulk data while another may wait on the interrupt pipe, and
// AbortPipe may be called from any thread.
class Interface
{
public:
    virtual ~Interface() = default;
    virtual int Number() const = 0;
    // bInterfaceClass of alternate setting 0 (7 = printer, 0xFF = vendor).
    virtual std::uint8_t InterfaceClass() const = 0;
    // Claims the interface; ExclusiveAccess when another client holds it.
    virtual Status Open() = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual Status NumEndpoints(int* count) const = 0;
    virtual Status SetAlternateSetting(int setting) = 0;
    virtual Status GetPipeProperties(int pipe, PipeProperties* props) const = 0;
    // Reads up to *length bytes (one transfer); *length receives the count.
    // timeoutMs 0 waits until data arrives or the pipe is aborted.
    virtual Status ReadPipe(int pipe, void* buffer, std::size_t* length, unsigned timeoutMs) = 0;
    // Writes the whole buffer; timeoutMs 0 waits as long as it takes.
    virtual Status WritePipe(int pipe, const void* buffer, std::size_t length,
                             unsigned timeoutMs) = 0;
    // Ends the transfer pending on the pipe, or, when none is pending, the
    // next one started on it: an abort that races with the start of a read is
    // never lost. The aborted transfer returns Status::Aborted.
    virtual Status AbortPipe(int pipe) = 0;
    // Clears the host side's record of a stall (the device side is cleared
    // with a CLEAR_FEATURE control request).
    virtual Status ClearPipeStall(int pipe) = 0;
    // A control request on the default pipe. For a device-to-host request
    // (bit 7 of requestType set) *transferred, when given, receives the count
    // of bytes the device sent, which may be fewer than length.
    virtual Status ControlRequest(std::uint8_t requestType, std::uint8_t request,
                                  std::uint16_t value, std::uint16_t index, void* data,
                                  std::uint16_t length, std::size_t* transferred = nullptr) = 0;
};

// An opened device (the user client); its interfaces stay valid while it lives.
class Device
{
public:
    virtual ~Device() = default;
    virtual const DeviceId& Id() const = 0;
    virtual int NumConfigurations() const = 0;
    // The interfaces of the first configuration.
    virtual Status Interfaces(std::vector<std::unique_ptr<Interface>>* out) = 0;
};

class Bus
{
public:
    using WatchHandler = std::function<void(const DeviceId& device, bool attached)>;
    virtual ~Bus() = default;
    // The devices with these ids (0 matches any), in a stable order.
    virtual std::vector<DeviceId> Enumerate(std::uint16_t vendorId, std::uint16_t productId) = 0;
    virtual Status OpenDevice(const DeviceId& id, std::unique_ptr<Device>* out) = 0;
    // Calls the handler on a bus thread for every attach and removal; the
    // devices present at the call are reported as attached first. Returns a
    // watch id for Unwatch, or -1.
    virtual int Watch(WatchHandler handler) = 0;
    virtual void Unwatch(int watchId) = 0;
};

// The bus product code uses: the one installed by InstallBus, else the
// simulator's bus when the environment variable VX_USB_SIM_SOCKET names its
// socket (any of our programs can so be run against a simulated scanner),
// else the system bus.
Bus& CurrentBus();
// Replaces the bus for this process (tests); nullptr restores the default.
// The caller keeps ownership and keeps the bus alive while it is installed.
void InstallBus(Bus* bus);
// The libusb-1.0 bus (created on first use).
Bus& SystemBus();

// The first device with these ids whose location id equals locationId, or,
// when locationId is 0, the first device with these ids.
bool FindDevice(Bus& bus, std::uint16_t vendorId, std::uint16_t productId, std::uint32_t locationId,
                DeviceId* found);

} // namespace vx::usb
