// searchMFP: finds the series' scanners on USB (the attached devices whose
// vendor and product id are in the support table) and on the network (a
// discovery probe out of every interface at once, one thread per interface
// and protocol, replies matched by model name against the same table).
//
// Every search object owns its probe table and its lock, so searches of
// different objects may run at the same time (a stream looking for its
// device's new address while the lld search runs). One object is used by one
// thread at a time.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mac_Scanner/swlld/core/lldtypes.h"
#include "mac_Scanner/swlld/search/probe.h"
#include "mac_Scanner/swlld/search/supporttable.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace vx::search {

// The machine's interfaces other than "lo" that have an IPv4 or IPv6
// address, in the order the system lists them (one entry per address).
std::vector<NetInterface> MachineInterfaces(const vx::LogFn& log);

// What a search is given when it is made.
struct SearchDeps
{
    vx::LogFn log;
    vx::Clock* clock = nullptr; // nullptr: the system clock
    // The interfaces to probe; empty: MachineInterfaces. Tests inject theirs.
    std::function<std::vector<NetInterface>()> interfaces;
    // The socket of one probe; empty: a UDP socket (OpenUdpProbe) to `target`.
    std::function<std::unique_ptr<ProbeTransport>(const NetInterface&, bool lFamily)> transport;
    ProbeTarget target;
    ProbeTimes times;
};

class searchMFP
{
public:
    explicit searchMFP(SearchDeps deps = {});

    void init(unsigned char platformType, bool usbSearch, bool netSearch);
    // Runs the searches init asked for; *count = USB + network devices. 0.
    int SearchMFP(int* count);
    int SearchUsbMFP(); // devices added
    int SearchNetMFP(); // network count
    // Copies up to *count found devices into list and sets *count to the
    // number copied; 0, or lld::ERROR_NULL_Point for a null list or count.
    int getDevicesList(tagDevice* list, unsigned char* count);
    void clearDevicesList();

    bool isSupportScanner(unsigned int vendorId, unsigned int productId, unsigned char platformType,
                          tagDevice* device);
    bool isSupportNetScanner(const char* printName, unsigned char platformType, tagDevice* device);
    bool getUSBDeviceName(unsigned int vendorId, unsigned int productId, char* name,
                          std::size_t size);

    const std::vector<tagDevice>& Devices() const { return m_all; }

private:
    void SearchNetMFPAll();
    void Logf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    SearchDeps m_deps;
    vx::Clock& m_clock;
    std::vector<tagDevice> m_all;
    std::vector<tagDevice> m_usb;
    std::vector<tagDevice> m_net;
    int m_usbCount = 0;
    int m_netCount = 0;
    bool m_usbSearch = false;
    bool m_netSearch = false;
    unsigned char m_platformType = kPlatformAll;
};

// Copies text into a fixed field of n bytes: at most n - 1 bytes, the rest
// of the field zeroed.
template <std::size_t N> void CopyField(char (&field)[N], std::string_view text)
{
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

} // namespace vx::search
