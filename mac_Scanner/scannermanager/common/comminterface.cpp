/*
 * Turns a device URI into an unopened interface object. The URI is cut at its slashes, and the
 * scheme and number of parts decide how the rest is read. A net URI yields a host and port for
 * TCPInterface, a usb URI the ids, serial number and interface triple for USBInterface. Short usb
 * forms name the interface by kind, which the kind table turns into that triple.
 */
#include "mac_Scanner/scannermanager/common/comminterface.h"

#include <strings.h>

#include <vector>

#include "mac_Scanner/scannermanager/common/tcpinterface.h"
#include "mac_Scanner/scannermanager/common/usbinterface.h"
#include "mac_Scanner/scannermanager/deviceuri.h"

namespace {

std::vector<std::string_view> Split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// The serial number of the first attached device at this location id.
std::string serialStringWithLocationID(std::uint32_t locationId, const CommDeps& deps)
{
    vx::usb::Bus& bus = deps.bus ? *deps.bus : vx::usb::CurrentBus();
    for (const auto& id : bus.Enumerate(0, 0)) {
        if (id.locationId == locationId)
            return id.serialNumber;
    }
    return {};
}

} // namespace

int get_usb_interfaceclass(const char* kind, int* interfaceClass, int* subclass, int* protocol)
{
    if (!kind)
        return 0;
    struct Row
    {
        const char* kind;
        int cls, sub, proto;
    };
    static constexpr Row kRows[] = {
        {"Print", 7, 1, 2},     {"EWS", 255, 2, 16},    {"Scan", 255, 1, 0},
        {"Scan_Safe", 6, 1, 2}, {"Fax", 255, 255, 255},
    };
    for (const Row& row : kRows) {
        if (::strcasecmp(kind, row.kind) == 0) {
            // Each output may be null, so a caller can ask for just some of the values.
            if (interfaceClass)
                *interfaceClass = row.cls;
            if (subclass)
                *subclass = row.sub;
            if (protocol)
                *protocol = row.proto;
            break;
        }
    }
    return 1;
}

std::unique_ptr<CommInterfaceProtocol> CommInterfaceFactory::interfaceForUri(std::string_view uri,
                                                                             const CommDeps& deps)
{
    const std::vector<std::string_view> parts = Split(uri, '/');
    if (uri.rfind("net://", 0) == 0) {
        if (parts.size() != 3)
            return nullptr;
        // The last colon separates the port, so a host that itself contains colons stays whole.
        const std::size_t colon = parts[2].rfind(':');
        if (colon == std::string_view::npos)
            return nullptr;
        return TCPInterface::interfaceForIpAddress(
            parts[2].substr(0, colon), ParseDecComponent(parts[2].substr(colon + 1)), deps);
    }
    if (uri.rfind("usb://", 0) != 0)
        return nullptr;
    const auto hex = [&](std::size_t i) {
        return i < parts.size() ? int(ParseHexComponent(parts[i])) : 0;
    };
    int cls = 0, sub = 0, proto = 0;
    std::string serial;
    if (parts.size() == 8) {
        serial.assign(parts[4]);
        cls = hex(5);
        sub = hex(6);
        proto = hex(7);
    } else if (parts.size() == 6) {
        serial = serialStringWithLocationID(ParseHexComponent(parts[4]), deps);
        get_usb_interfaceclass(std::string(parts[5]).c_str(), &cls, &sub, &proto);
    } else if (parts.size() == 5) {
        get_usb_interfaceclass(std::string(parts[4]).c_str(), &cls, &sub, &proto);
    }
    return USBInterface::interfaceForVid(hex(2), hex(3), serial, cls, sub, proto, deps);
}
