/*
 * Turns a status into text, packs a port path into a location id, picks the bus this process talks
 * to and looks up a device on it. The installed bus is one atomic pointer that CurrentBus reads on
 * each call, so InstallBus affects later calls but not references already handed out.
 */
#include "platform/usb/usb.h"

#include <atomic>

#include "platform/usb/simsocket.h"

namespace vx::usb {
namespace {
std::atomic<Bus*> g_installed{nullptr};
}

const char* StatusText(Status status)
{
    switch (status) {
    case Status::Ok:
        return "ok";
    case Status::NoDevice:
        return "no device";
    case Status::NotOpen:
        return "not open";
    case Status::Timeout:
        return "time-out";
    case Status::Stalled:
        return "pipe stalled";
    case Status::Aborted:
        return "aborted";
    case Status::ExclusiveAccess:
        return "exclusive access";
    case Status::Unsupported:
        return "unsupported";
    case Status::BadArgument:
        return "bad argument";
    case Status::Error:
        break;
    }
    return "error";
}

std::uint32_t MakeLocationId(std::uint8_t bus, const std::uint8_t* ports, int portCount)
{
    std::uint32_t id = std::uint32_t(bus) << 24;
    // Bus 1 with ports {2, 3} gives 0x01000000 | 0x00200000 | 0x00030000 = 0x01230000. The sixth
    // port uses shift 0; a seventh would make it negative.
    for (int i = 0; i < portCount && i < 6; ++i)
        id |= std::uint32_t(ports[i] & 0x0f) << (20 - 4 * i);
    return id;
}

Bus& CurrentBus()
{
    if (Bus* bus = g_installed.load())
        return *bus;
    if (Bus* bus = EnvironmentSimBus())
        return *bus;
    return SystemBus();
}

void InstallBus(Bus* bus) { g_installed.store(bus); }

bool FindDevice(Bus& bus, std::uint16_t vendorId, std::uint16_t productId, std::uint32_t locationId,
                DeviceId* found)
{
    for (const DeviceId& id : bus.Enumerate(vendorId, productId)) {
        if (locationId == 0 || id.locationId == locationId) {
            if (found)
                *found = id;
            return true;
        }
    }
    return false;
}

} // namespace vx::usb
