/*
 * Walks the USB bus or browses DNS-SD and hands each device to a callback, and answers two
 * questions about network addresses. bonjour_findDevices turns a service into a fixed-size record
 * before its callback sees it, and getModelName is built on that browse. resolveip does not
 * browse: it takes addresses from the resolver and probes the IPv4 ones over TCP. Bus, browser,
 * resolver and clock come from the DiscoveryEnv of the call, with defaults for the first three
 * chosen here.
 */
#include "mac_Scanner/scannermanager/discovery.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "mac_Scanner/scannermanager/common/tcpinterface.h"
#include "mac_Scanner/scannermanager/scanrecords.h"
#include "platform/usb/usb.h"

namespace {

constexpr std::string_view kServiceType = "_ipps._tcp.";
constexpr std::string_view kDomain = "local.";
constexpr std::string_view kModelKey = "usb_MDL";

BonjourStruct ToBonjour(const vx::dnssd::Service& service)
{
    // Zeroed so that a service without an address of one family leaves that text empty, which
    // getModelName tests for.
    BonjourStruct b{};
    // There is room for one address per family, so a later one overwrites an earlier one. scopeId
    // is set in the same branch as the IPv6 text and so belongs to the address that is kept.
    for (const vx::dnssd::Address& a : service.addresses) {
        if (a.ipv6) {
            CopyBounded(b.ipv6, sizeof b.ipv6, a.text);
            b.scopeId = std::int32_t(a.scopeId);
        } else {
            CopyBounded(b.ipv4, sizeof b.ipv4, a.text);
        }
    }
    CopyBounded(b.host, sizeof b.host, service.hostName);
    std::string model = vx::dnssd::TxtValue(service, std::string(kModelKey));
    const std::string prefix = std::string(kModelKey) + "=";
    // Some TXT values repeat the key: "usb_MDL=usb_MDL=X" yields the value "usb_MDL=X", and one
    // prefix is removed here to leave "X".
    if (model.compare(0, prefix.size(), prefix) == 0)
        model.erase(0, prefix.size());
    CopyBounded(b.model, sizeof b.model, model);
    return b;
}

std::vector<vx::dnssd::Address> SystemResolve(const std::string& host)
{
    std::vector<vx::dnssd::Address> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once for each type, and
    // resolveip would probe it repeatedly.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0)
        return out;
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        vx::dnssd::Address a;
        if (ai->ai_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(ai->ai_addr)->sin_addr, text,
                        sizeof text);
        } else if (ai->ai_family == AF_INET6) {
            const auto* sin6 = reinterpret_cast<sockaddr_in6*>(ai->ai_addr);
            ::inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text);
            a.ipv6 = true;
            // inet_ntop writes no scope into the text, so the scope travels in its own field.
            a.scopeId = sin6->sin6_scope_id;
        } else {
            continue;
        }
        a.text = text;
        out.push_back(std::move(a));
    }
    ::freeaddrinfo(list);
    return out;
}

} // namespace

int usb_findDevices(const std::function<bool(int pid, int vid, std::uint32_t location)>& found,
                    const DiscoveryEnv& env)
{
    if (!found)
        return -1;
    vx::usb::Bus& bus = env.bus ? *env.bus : vx::usb::CurrentBus();
    for (const vx::usb::DeviceId& id : bus.Enumerate(0, 0)) {
        // The product ID goes first, unlike the vid/pid order of a device URI; both are ints, so
        // the compiler would not notice a swap.
        if (!found(id.productId, id.vendorId, id.locationId))
            break;
    }
    return 0;
}

int bonjour_findDevices(const std::function<int(const BonjourStruct&)>& found,
                        const DiscoveryEnv& env)
{
    // Declared outside the if, so that a browser made here lives until Browse has returned.
    std::unique_ptr<vx::dnssd::Browser> own;
    vx::dnssd::Browser* browser = env.browser;
    if (!browser) {
        own = vx::dnssd::MakeAvahiBrowser(*env.clock, env.log);
        browser = own.get();
    }
    browser->Browse(std::string(kServiceType), std::string(kDomain), kBrowseMs, kResolveMs,
                    [&](const vx::dnssd::Service& service, bool moreComing) {
                        // An empty callback counts as a result of 0 and ends the browse at the
                        // first service.
                        const int keep = found ? found(ToBonjour(service)) : 0;
                        return keep != 0 && moreComing;
                    });
    return 0;
}

int getModelName(char* buffer, std::size_t size, const char* address, const DiscoveryEnv& env)
{
    if (!buffer || size == 0 || !address)
        return -1;
    const std::string_view wanted(address);
    bool matched = false;
    std::string model;
    bonjour_findDevices(
        [&](const BonjourStruct& b) {
            const std::string_view v4(b.ipv4), v6(b.ipv6);
            // The empty checks matter because find of an empty text succeeds at position 0: a
            // service without IPv4 would otherwise match every address.
            if ((!v4.empty() && wanted.find(v4) != std::string_view::npos) ||
                (!v6.empty() && wanted.find(v6) != std::string_view::npos)) {
                matched = true;
                // The record is a temporary of the browse callback, so the model is copied out
                // before 0 ends the browse.
                model = b.model;
                return 0;
            }
            return 1;
        },
        env);
    if (!matched || model.empty())
        return -1;
    CopyBounded(buffer, size, model);
    return 0;
}

char* resolveip(const char* host, char* buffer, std::size_t size, const DiscoveryEnv& env)
{
    if (!host || !buffer || size == 0)
        return nullptr;
    const std::vector<vx::dnssd::Address> addresses =
        env.resolve ? env.resolve(host) : SystemResolve(host);
    if (addresses.empty())
        return nullptr;
    // From here on a failed lookup leaves an empty string in buffer; the earlier returns leave it
    // untouched.
    std::memset(buffer, 0, size);
    CommDeps deps;
    deps.clock = env.clock;
    deps.log = env.log;
    for (const vx::dnssd::Address& a : addresses) {
        if (!a.ipv6 && testTcpIp(a.text, env.probePort, deps)) {
            CopyBounded(buffer, size, a.text);
            return buffer;
        }
    }
    // Reached when no IPv4 address answered. The first IPv6 address is returned without a probe,
    // so success here does not mean that the device is reachable.
    for (const vx::dnssd::Address& a : addresses) {
        if (a.ipv6) {
            CopyBounded(buffer, size, a.text);
            return buffer;
        }
    }
    return nullptr;
}
