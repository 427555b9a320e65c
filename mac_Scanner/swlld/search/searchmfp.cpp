/*
 * Finds the supported scanners on USB and on the network and keeps them as tagDevice records. init
 * sets the platform and the kinds of search, SearchMFP runs the USB pass and then the network
 * pass, and getDevicesList copies the result out. Both passes match what they find against the
 * rows of SupportRows, by USB ids or by model name. The network pass runs its probes on threads
 * that fill one table, which is read only after they have ended. SearchMFP appends to m_all, so
 * init or clearDevicesList has to come before a repeated search.
 */
#include "mac_Scanner/swlld/search/searchmfp.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdarg>
#include <cstdio>
#include <thread>

#include "mac_Scanner/swlld/usb/enumusbdevice.h"
#include "platform/base/winport.h"

namespace vx::search {

namespace {

// Stops at the first NUL or at the field's end, so a field filled to its last byte without a
// terminator is still read within bounds.
std::string Text(const char* field, std::size_t size)
{
    return std::string(field, strnlen(field, size));
}

} // namespace

// Gives one entry per address, so an interface with an IPv4 and an IPv6 address appears twice
// under the same name. A failed getifaddrs yields an empty list, and the network search then
// simply finds nothing.
std::vector<NetInterface> MachineInterfaces(const vx::LogFn& log)
{
    std::vector<NetInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        vx::Log(log, vx::LogLevel::Warning, "SearchNetMFPAll: getifaddrs Error!\n");
        return out;
    }
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // ifa_addr can be null for an interface that has no address, so it is tested before its
        // family is read.
        if (i->ifa_addr == nullptr || i->ifa_name == nullptr || std::strcmp(i->ifa_name, "lo") == 0)
            continue;
        const int family = i->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        char host[NI_MAXHOST] = "";
        const socklen_t len = family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
        if (getnameinfo(i->ifa_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        NetInterface n;
        n.name = i->ifa_name;
        n.family = family;
        n.address = host;
        // A link-local address prints with "%eth0"; the scope travels on its own.
        if (const std::size_t pct = n.address.find('%'); pct != std::string::npos)
            n.address.resize(pct);
        // IPv4 entries keep scopeId 0.
        if (family == AF_INET6)
            n.scopeId = reinterpret_cast<const sockaddr_in6*>(i->ifa_addr)->sin6_scope_id;
        out.push_back(std::move(n));
    }
    // The entries hold their own copies of name and address, so the system's list can go.
    freeifaddrs(list);
    return out;
}

// m_clock is set from m_deps, not from `deps`, which has been moved from by then. Members are
// initialised in the order of their declaration, so m_deps must stay declared before m_clock.
searchMFP::searchMFP(SearchDeps deps)
    : m_deps(std::move(deps)), m_clock(m_deps.clock ? *m_deps.clock : vx::SystemClock())
{
}

// Lines are cut to 1023 characters. Probe threads also come here, which is why the buffer is
// local; the log function itself must stand calls from several threads at once.
void searchMFP::Logf(const char* fmt, ...)
{
    if (!m_deps.log)
        return;
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    m_deps.log(vx::LogLevel::Debug, line);
}

void searchMFP::init(unsigned char platformType, bool usbSearch, bool netSearch)
{
    Logf("%s:m_PlatformType=%d, bUsbSearch=%d, bNetSearch=%d\n", "init", platformType,
         usbSearch ? 1 : 0, netSearch ? 1 : 0);
    m_platformType = platformType;
    m_usbSearch = usbSearch;
    m_netSearch = netSearch;
    m_usbCount = m_netCount = 0;
    m_all.clear();
    m_usb.clear();
    m_net.clear();
}

// Returns 0 even when nothing is found; the number of devices goes to `count`, which may be null.
// USB devices come before network ones in m_all.
int searchMFP::SearchMFP(int* count)
{
    if (m_usbSearch) {
        SearchUsbMFP();
        m_all.insert(m_all.end(), m_usb.begin(), m_usb.end());
        if (m_usbCount == 0 && !m_netSearch) {
            if (count)
                *count = 0;
            return 0;
        }
    }
    if (m_netSearch) {
        // SearchNetMFPAll skips addresses already in m_net. Left over from an earlier run, a
        // device found again would be skipped and not counted.
        m_net.clear();
        SearchNetMFP();
        m_all.insert(m_all.end(), m_net.begin(), m_net.end());
    }
    if (count)
        *count = m_usbCount + m_netCount;
    return 0;
}

// Takes devices one at a time until the enumerator fails or hands out none. A device with
// unreadable ids or without a support row is passed over and the walk goes on.
int searchMFP::SearchUsbMFP()
{
    m_usb.clear();
    m_usbCount = 0;
    CEnumUsbDevice devices;
    devices.CreateEnum(0, 0);
    for (;;) {
        UsbDeviceObject device;
        unsigned int fetched = 0;
        if (devices.Next(1, &device, &fetched) != kIOReturnSuccess || fetched != 1)
            break;
        unsigned short vid = 0, pid = 0;
        unsigned int location = 0;
        if (!GetUsbVIDPID_ID(&device, vid, pid, location)) {
            Logf("searchMFP::SearchUsbMFP: get vid & pid  fail\n");
            continue;
        }
        Logf("Found usbdevice = %x, locationID=%x, nVid=%04x, nPid=%04x\n", 0u, location, vid, pid);
        tagDevice record{};
        if (!isSupportScanner(vid, pid, m_platformType, &record)) {
            Logf("Not suport: vid = 0x%04x, pid = 0x%04x\n", vid, pid);
            continue;
        }
        if (!device.serialNumber.empty()) {
            Logf("serialNumber length=%ld\n", static_cast<long>(device.serialNumber.size()));
            // At most 63 characters of the serial number.
            CopyField(record.address, std::string_view(device.serialNumber).substr(0, 63));
        } else {
            // Without a serial number the location stands in as the address, in decimal although
            // the log shows it in hex: location 14100000 hex becomes "usb=336592896".
            CopyField(record.address, "usb=" + std::to_string(location));
        }
        Logf("Found Usb name :( %s )\n",
             vx::EscapeForLog(Text(record.modelName, sizeof record.modelName)).c_str());
        m_usb.push_back(record);
        ++m_usbCount;
    }
    return m_usbCount;
}

int searchMFP::SearchNetMFP()
{
    m_netCount = 0;
    SearchNetMFPAll();
    return m_netCount;
}

// Sends the probes, waits for them, and turns the supported replies into records in m_net. The
// probes run side by side, so the search takes about as long as its slowest probe, not the sum of
// them.
void searchMFP::SearchNetMFPAll()
{
    Logf("searchMFP::SearchNetMFPAll: start.\n");
    ProbeTable table; // this search's own
    const std::vector<NetInterface> interfaces =
        m_deps.interfaces ? m_deps.interfaces() : MachineInterfaces(m_deps.log);
    const bool all = m_platformType == kPlatformAll;
    const bool lFamily = IsLFamily(m_platformType);
    int probes = static_cast<int>(interfaces.size());
    Logf("%s: interface num: %d\n", "SearchNetMFPAll", probes);
    if (all)
        Logf("%s: interface num: %d (Platform_ALL)\n", "SearchNetMFPAll", probes * 2);

    std::vector<std::thread> threads;
    auto start = [&](const NetInterface& iface, bool dns) {
        // The table is shared by reference, which holds because the threads are joined before it
        // goes out of scope. The interface is copied into the thread.
        threads.emplace_back([this, &table, iface, dns] {
            // An exception leaving a thread's function would end the whole process. Caught here,
            // it costs only this one probe.
            try {
                std::unique_ptr<ProbeTransport> transport =
                    m_deps.transport ? m_deps.transport(iface, dns)
                                     : OpenUdpProbe(iface, dns, m_deps.target, m_deps.log);
                // No transport means this interface cannot be probed; the other probes carry on.
                if (transport)
                    RunProbe(*transport, iface, dns, table, m_clock, m_deps.times, m_deps.log);
            } catch (const std::exception& e) {
                Logf("probe_device: %s\n", e.what());
            }
        });
    };
    // The L family is asked over IPv4 only, the others over IPv4 and IPv6, and kPlatformAll does
    // both. Two IPv4 addresses and one IPv6 address then start five threads: two DNS probes and
    // three SLP probes.
    for (const NetInterface& iface : interfaces) {
        if (iface.family == AF_INET && (lFamily || all))
            start(iface, true);
        if ((iface.family == AF_INET || iface.family == AF_INET6) && (!lFamily || all))
            start(iface, false);
    }
    // Must come before the table is read, so that late replies are in it, and before `threads` is
    // destroyed, since destroying a joinable thread terminates the process.
    for (std::thread& t : threads)
        t.join();

    for (const ProbeEntry& entry : table.Entries()) {
        if (entry.address.empty())
            break;
        tagDevice record{};
        // Fills in model name, platform and connection type; the address and names from the reply
        // are added below.
        if (!isSupportNetScanner(entry.name.c_str(), m_platformType, &record))
            continue;
        Logf("searchMFP::SearchNetMFPAll:Found Net name :( %s )\n",
             vx::EscapeForLog(entry.name).c_str());
        Logf("searchMFP::SearchNetMFPAll:Found Net IP :( %s )\n", entry.address.c_str());
        CopyField(record.address, entry.address);
        CopyField(record.macAddress, entry.mac);
        CopyField(record.networkName, entry.netName);
        bool listed = false;
        for (const tagDevice& d : m_net)
            listed = listed || Text(d.address, sizeof d.address) == entry.address;
        if (listed) {
            Logf("searchMFP::SearchNetMFPAll:Found Net IP :( %s ) is exist!\n",
                 entry.address.c_str());
            continue;
        }
        m_net.push_back(record);
        ++m_netCount;
    }
    Logf("%s: exit.\n", "SearchNetMFPAll");
}

// `count` goes in as the room in `list` and comes out as the number written: 10 in with 3 devices
// found gives 3. As it is one byte, a call hands out at most 255 records. A null argument returns
// an error and changes nothing.
int searchMFP::getDevicesList(tagDevice* list, unsigned char* count)
{
    if (list == nullptr || count == nullptr)
        return lld::ERROR_NULL_Point;
    const std::size_t n = std::min<std::size_t>(*count, m_all.size());
    for (std::size_t i = 0; i < n; ++i) {
        const tagDevice& d = m_all[i];
        tagDevice& out = list[i];
        // Clears whatever the caller's record held, so no old bytes stay behind the shorter
        // strings.
        out = tagDevice{};
        out.vendorId = d.vendorId;
        out.productId = d.productId;
        out.connType = d.connType;
        out.platformType = d.platformType;
        out.searchOption = d.searchOption;
        CopyField(out.modelName, Text(d.modelName, sizeof d.modelName));
        CopyField(out.address, Text(d.address, sizeof d.address));
        CopyField(out.networkName, Text(d.networkName, sizeof d.networkName));
        CopyField(out.macAddress, Text(d.macAddress, sizeof d.macAddress));
        Logf("getDevicesList: (%d)found: %s(%s)\n", static_cast<int>(i),
             vx::EscapeForLog(Text(out.modelName, sizeof out.modelName)).c_str(),
             vx::EscapeForLog(Text(out.address, sizeof out.address)).c_str());
    }
    *count = static_cast<unsigned char>(n);
    return 0;
}

// Drops the results but keeps the platform and search flags, so SearchMFP can run again without
// init.
void searchMFP::clearDevicesList()
{
    Logf("clearDevicesList: ...\n");
    m_usbCount = m_netCount = 0;
    m_all.clear();
    m_usb.clear();
    m_net.clear();
}

// The first row with both ids and a fitting platform wins. The table ends at an empty name or at
// kMaxSupportRows. `device` may be null for a plain yes or no, and is left alone when no row fits.
bool searchMFP::isSupportScanner(unsigned int vendorId, unsigned int productId,
                                 unsigned char platformType, tagDevice* device)
{
    Logf("isSupportScanner: vid = 0x%04X, pid = 0x%04X, PlatformType = 0x%0X\n", vendorId,
         productId, platformType);
    const SupportRow* rows = SupportRows();
    for (std::size_t i = 0; i < kMaxSupportRows && rows[i].name[0] != '\0'; ++i) {
        const SupportRow& r = rows[i];
        if (r.vendorId != vendorId || r.productId != productId)
            continue;
        if (platformType != kPlatformAll && r.platformType != platformType)
            continue;
        if (device) {
            device->vendorId = static_cast<std::uint16_t>(vendorId);
            device->productId = static_cast<std::uint16_t>(productId);
            // The row's platform, not the one asked for, which may be kPlatformAll.
            device->platformType = r.platformType;
            device->connType = LLD_CONN_USB;
            device->searchOption = r.option;
            CopyField(device->modelName, r.name);
        }
        Logf("isSupportScanner: (%d)found: %s(0x%04x 0x%04x)\n", static_cast<int>(i), r.name,
             vendorId, productId);
        return true;
    }
    return false;
}

// Looks for the row's name inside the reported one, so "KS785ADN Series" fits a row named
// "KS785ADN". The first hit wins: a row whose name is contained in a later row's name takes that
// row's devices too, so the order of rows matters.
bool searchMFP::isSupportNetScanner(const char* printName, unsigned char platformType,
                                    tagDevice* device)
{
    if (printName == nullptr)
        return false;
    Logf("isSupportScanner: PrintName = %s, PlatformType = 0x%0X\n",
         vx::EscapeForLog(printName).c_str(), platformType);
    const SupportRow* rows = SupportRows();
    for (std::size_t i = 0; i < kMaxSupportRows && rows[i].name[0] != '\0'; ++i) {
        const SupportRow& r = rows[i];
        // Rows without the network flag are never matched here, whatever their name.
        if (r.network == 0 || (platformType != kPlatformAll && r.platformType != platformType))
            continue;
        if (stristr(printName, r.name) == nullptr)
            continue;
        if (device) {
            device->vendorId = 0;
            device->productId = 0;
            device->platformType = r.platformType;
            device->connType = LLD_CONN_NET;
            device->searchOption = r.option;
            // Keeps the name the device reported, at most 63 characters of it, rather than the
            // row's.
            CopyField(device->modelName, std::string_view(printName).substr(0, 63));
        }
        if (platformType == kPlatformAll)
            Logf("isSupportScanner: i=%d, PlatformType = 0x%0X\n", static_cast<int>(i),
                 r.platformType);
        return true;
    }
    return false;
}

// Looks up the name by ids alone, whatever the platform. True means a row was found, even if the
// name was cut or, with size 0, not written at all.
bool searchMFP::getUSBDeviceName(unsigned int vendorId, unsigned int productId, char* name,
                                 std::size_t size)
{
    Logf("getUSBDeviceName: vid = 0x%04X, pid = 0x%04X,\n", vendorId, productId);
    if (name == nullptr) {
        Logf("getUSBDeviceName: \tatchPrintName = NULL \n");
        return false;
    }
    const SupportRow* rows = SupportRows();
    for (std::size_t i = 0; i < kMaxSupportRows && rows[i].name[0] != '\0'; ++i) {
        const SupportRow& r = rows[i];
        if (r.vendorId != vendorId || r.productId != productId)
            continue;
        // With size 0, size - 1 would wrap to a huge length. Otherwise the name is cut to leave
        // room for the NUL: size 8 turns "KS785ADN Series" into "KS785AD".
        if (size > 0) {
            const std::size_t n = std::min(std::strlen(r.name), size - 1);
            std::memcpy(name, r.name, n);
            name[n] = '\0';
        }
        // With size 0 nothing was written to `name`, so it must not be printed as a string.
        Logf("getUSBDeviceName: (%d) Name: %s(%s)\n", static_cast<int>(i), r.name,
             size > 0 ? name : "");
        return true;
    }
    return false;
}

} // namespace vx::search
