// USB device enumeration for the USB transport stream and the USB device
// search: an enumerator over the devices with a vendor and product id, and
// free functions that read a device's ids and find a device by its location id.
//
// A "device object" is the identity the USB host layer reports for an
// attached device (vx::usb::DeviceId: vendor id, product id, location id,
// serial number). Callers own the objects they receive; they stay valid after
// the device is gone (opening one then fails with NoDevice).
//
// Results of the enumerator are IOKit-style 32-bit return values (0 success,
// kIOReturnError for any failure) because the callers pass them on as such.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/log.h"
#include "platform/usb/usb.h"

using UsbDeviceObject = vx::usb::DeviceId;

// 32-bit return values in the system's USB error space; the stream logs them
// in hexadecimal ("ret = 0x%x").
enum : std::uint32_t
{
    kIOReturnSuccess = 0,
    kIOReturnError = 0xE00002BC,
    kIOReturnNoMemory = 0xE00002BD,
    kIOReturnBadArgument = 0xE00002C2,
    kIOReturnNoDevice = 0xE00002C0,
    kIOReturnExclusiveAccess = 0xE00002C5,
    kIOReturnUnsupported = 0xE00002C7,
    kIOReturnNotOpen = 0xE00002CD,
    kIOReturnTimeout = 0xE00002D6,
    kIOReturnAborted = 0xE00002EB,
    kIOUSBPipeStalled = 0xE000404F,
};

// The return value for a status of the USB host layer.
std::uint32_t IOReturnOf(vx::usb::Status status);

// Walks the devices with a vendor and product id, as the system listed them
// when CreateEnum ran (a later plug or unplug does not change the walk).
class CEnumUsbDevice
{
public:
    CEnumUsbDevice() = default;
    ~CEnumUsbDevice() = default;

    // Starts a new walk over the devices with these ids (0 = any). Always
    // kIOReturnSuccess: the host layer lists devices without failing.
    std::uint32_t CreateEnum(int vendorId, int productId);
    // Takes the next `count` devices into `devices`. kIOReturnSuccess with
    // *fetched = count; kIOReturnError when fewer than `count` were left (those
    // are used up, *fetched stays 0), a pointer is null or no walk was made.
    // A count of 0 gives kIOReturnSuccess and *fetched = 0.
    std::uint32_t Next(unsigned int count, UsbDeviceObject* devices, unsigned int* fetched);
    // Passes over up to `count` devices; kIOReturnError without a walk.
    std::uint32_t Skip(unsigned int count);
    // Back to the first device; kIOReturnError without a walk.
    std::uint32_t Reset();

private:
    bool m_enumerating = false;
    std::vector<UsbDeviceObject> m_devices;
    std::size_t m_next = 0; // index of the next device of the walk
};

// Reads vendor id, product id and location id of a device; false (and a log
// line) when device is null.
bool GetUsbVIDPID_ID(const UsbDeviceObject* device, unsigned short& vendorId,
                     unsigned short& productId, unsigned int& locationId,
                     const vx::LogFn& log = {});
// Vendor and product id only.
bool GetUsbVIDPID(const UsbDeviceObject* device, unsigned short& vendorId,
                  unsigned short& productId, const vx::LogFn& log = {});
// The location id, 0 when it cannot be read.
unsigned int GetLocationID(const UsbDeviceObject* device);

// The first device with these ids (0 = any) at the location id, or nothing.
std::optional<UsbDeviceObject> FindUsbDeviceByLocation(int vendorId, int productId,
                                                       unsigned int locationId);
// The same over every USB device.
std::optional<UsbDeviceObject> FindUsbDeviceByLocation(unsigned int locationId);
