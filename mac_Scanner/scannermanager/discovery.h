// Finding devices: the attached USB devices (over the USB host layer) and the
// network devices that announce "_ipps._tcp." in "local." (over the DNS-SD
// layer), the model name of a network device by its address, and a host name
// turned into an address that answers on the scanner port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/dnssd/dnssd.h"

namespace vx::usb {
class Bus;
}

// What discovery works with. Every member has a default: the process's USB
// bus, an Avahi browser made for the call, the system clock and resolver.
struct DiscoveryEnv
{
    vx::usb::Bus* bus = nullptr;
    vx::dnssd::Browser* browser = nullptr;
    vx::Clock* clock = &vx::SystemClock();
    vx::LogFn log;
    // Host name -> addresses in the resolver's order; getaddrinfo when empty.
    std::function<std::vector<vx::dnssd::Address>(const std::string& host)> resolve;
    int probePort = 9200; // the port resolveip tests
};

// One resolved service; every text is NUL-terminated within its field.
struct BonjourStruct
{
    char ipv4[64];
    char ipv6[64];
    char model[32]; // TXT "usb_MDL"
    char host[32];  // target host name
    std::int32_t scopeId;
};

constexpr unsigned kBrowseMs = 5000;
constexpr unsigned kResolveMs = 5000;

// Calls found(pid, vid, locationID) for every attached USB device; a false
// result stops the walk. Returns 0, or -1 when the bus cannot be walked.
int usb_findDevices(const std::function<bool(int pid, int vid, std::uint32_t location)>& found,
                    const DiscoveryEnv& env = {});

// Browses for up to five seconds; found() returning 0 ends the browse, as does
// the backend's report that no further services are coming. Returns 0.
int bonjour_findDevices(const std::function<int(const BonjourStruct&)>& found,
                        const DiscoveryEnv& env = {});

// The model name of the first service whose non-empty IPv4 or IPv6 text occurs
// in address; cut to size - 1 and terminated. 0, or -1 when none matched or
// its model name is empty.
int getModelName(char* buffer, std::size_t size, const char* address, const DiscoveryEnv& env = {});

// The first IPv4 address of host that answers on the scanner port, else its
// first IPv6 address, as text in buffer; null when there is none.
char* resolveip(const char* host, char* buffer, std::size_t size, const DiscoveryEnv& env = {});
