/*
 * Lists USB devices by vendor and product id and finds one by its location id, on top of the
 * current bus of the USB layer. CreateEnum takes a snapshot of the matching devices, and Next,
 * Skip and Reset only move a position within it, so they fail until CreateEnum has been called.
 * FindUsbDeviceByLocation walks such a snapshot one device at a time. Results are IOKit return
 * codes.
 */
#include "mac_Scanner/swlld/usb/enumusbdevice.h"

#include "mac_Scanner/swlld/core/lldlog.h"

std::uint32_t IOReturnOf(vx::usb::Status status)
{
    using vx::usb::Status;
    switch (status) {
    case Status::Ok:
        return kIOReturnSuccess;
    case Status::NoDevice:
        return kIOReturnNoDevice;
    case Status::NotOpen:
        return kIOReturnNotOpen;
    case Status::Timeout:
        return kIOReturnTimeout;
    case Status::Stalled:
        return kIOUSBPipeStalled;
    case Status::Aborted:
        return kIOReturnAborted;
    case Status::ExclusiveAccess:
        return kIOReturnExclusiveAccess;
    case Status::Unsupported:
        return kIOReturnUnsupported;
    case Status::BadArgument:
        return kIOReturnBadArgument;
    // Leaves the switch for the general error below, which also catches a value outside the
    // enumeration.
    case Status::Error:
        break;
    }
    return kIOReturnError;
}

std::uint32_t CEnumUsbDevice::CreateEnum(int vendorId, int productId)
{
    // Ids outside 16 bits cannot match a device; they select nothing rather
    // than being cut down to some other device's id.
    m_devices.clear();
    m_next = 0;
    // Set before the range check, so ids out of range still start a valid, empty enumeration:
    // Reset and Skip succeed and Next finds nothing.
    m_enumerating = true;
    if (vendorId < 0 || vendorId > 0xFFFF || productId < 0 || productId > 0xFFFF)
        return kIOReturnSuccess;
    m_devices = vx::usb::CurrentBus().Enumerate(std::uint16_t(vendorId), std::uint16_t(productId));
    return kIOReturnSuccess;
}

// Reports all of the requested devices or none. With three devices, a second Next(2) takes the
// last one, then fails with *fetched at 0 and the position at the end. Asking for one at a time
// avoids losing the remainder.
std::uint32_t CEnumUsbDevice::Next(unsigned int count, UsbDeviceObject* devices,
                                   unsigned int* fetched)
{
    if (!devices || !fetched || !m_enumerating)
        return kIOReturnError;
    *fetched = 0;
    if (count == 0)
        return kIOReturnSuccess;
    for (unsigned int i = 0; i < count; ++i) {
        if (m_next >= m_devices.size())
            return kIOReturnError; // the devices taken so far are used up
        devices[i] = m_devices[m_next++];
    }
    *fetched = count;
    return kIOReturnSuccess;
}

std::uint32_t CEnumUsbDevice::Skip(unsigned int count)
{
    if (!m_enumerating)
        return kIOReturnError;
    // Stops at the end without an error, so skipping five of two remaining devices succeeds and
    // the following Next fails.
    for (unsigned int i = 0; i < count && m_next < m_devices.size(); ++i)
        ++m_next;
    return kIOReturnSuccess;
}

std::uint32_t CEnumUsbDevice::Reset()
{
    if (!m_enumerating)
        return kIOReturnError;
    // Rewinds over the same snapshot; a device plugged in since then appears only after another
    // CreateEnum.
    m_next = 0;
    return kIOReturnSuccess;
}

// Copies the ids out of the device record; for a null device it returns false and leaves the three
// outputs as they were.
bool GetUsbVIDPID_ID(const UsbDeviceObject* device, unsigned short& vendorId,
                     unsigned short& productId, unsigned int& locationId, const vx::LogFn& log)
{
    LldLog(log, "GetUsbVIDPID_ID: start ....\n");
    if (!device) {
        LldLog(log, "GetUsbVIDPID_ID: IOCreatePlugInInterfaceForService fail: err=%d, iodev=%s\n",
               int(kIOReturnBadArgument), "NULL");
        return false;
    }
    vendorId = device->vendorId;
    productId = device->productId;
    locationId = device->locationId;
    return true;
}

bool GetUsbVIDPID(const UsbDeviceObject* device, unsigned short& vendorId,
                  unsigned short& productId, const vx::LogFn& log)
{
    if (!device) {
        LldLog(log, "GetUsbVIDPID: IOCreatePlugInInterfaceForService fail: err=%d, iodev=%s\n",
               int(kIOReturnBadArgument), "NULL");
        return false;
    }
    vendorId = device->vendorId;
    productId = device->productId;
    return true;
}

unsigned int GetLocationID(const UsbDeviceObject* device)
{
    // Zero stands for a null device, so it cannot be told from a device whose location id is 0.
    return device ? device->locationId : 0;
}

std::optional<UsbDeviceObject> FindUsbDeviceByLocation(int vendorId, int productId,
                                                       unsigned int locationId)
{
    CEnumUsbDevice devices;
    if (devices.CreateEnum(vendorId, productId) != kIOReturnSuccess)
        return std::nullopt;
    UsbDeviceObject device;
    unsigned int fetched = 0;
    while (devices.Next(1, &device, &fetched) == kIOReturnSuccess && fetched == 1) {
        unsigned short vid = 0;
        unsigned short pid = 0;
        unsigned int location = 0;
        if (!GetUsbVIDPID_ID(&device, vid, pid, location)) {
            if (locationId == 0)
                return device;
            continue;
        }
        // Location 0 is compared like any other value and does not match every device. The device
        // is returned by value, so it outlives the enumeration.
        if (location == locationId)
            return device;
    }
    return std::nullopt;
}

std::optional<UsbDeviceObject> FindUsbDeviceByLocation(unsigned int locationId)
{
    // Zero ids are within CreateEnum's range, so they reach the bus's Enumerate unchanged.
    return FindUsbDeviceByLocation(0, 0, locationId);
}
