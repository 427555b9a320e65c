/*
 * Asks the devices on one network interface for their model name over UDP and gathers the answers
 * in a table keyed by sender address. OpenUdpProbe resolves the target and binds a socket,
 * RunProbe sends the request twice through that transport and listens, and ParseReply turns each
 * datagram into a record that goes to ProbeTable. The flag lFamily picks both the port and the
 * request and reply format, so one probe must pass the same value to OpenUdpProbe and RunProbe.
 * The table is the state that concurrent probes can share, and it does its own locking.
 */
#include "mac_Scanner/swlld/search/probe.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/io/uniquefd.h"

namespace vx::search {

// SLP version 2 attribute request for "service:printer:raw-tcp" in scope
// "DEFAULT": function 6, length 56, flags 0x2000 (request multicast),
// transaction id 0x31CC, language "en", no previous responders, no tags, no SPI.
const std::array<std::uint8_t, 56> kSlpAttrRequest = {
    2,   6,   0,   0,   56,  0x20, 0x00, 0,   0,   0,   0x31, 0xCC, 0,   2,
    'e', 'n', 0,   0,   0,   23,   's',  'e', 'r', 'v', 'i',  'c',  'e', ':',
    'p', 'r', 'i', 'n', 't', 'e',  'r',  ':', 'r', 'a', 'w',  '-',  't', 'c',
    'p', 0,   7,   'D', 'E', 'F',  'A',  'U', 'L', 'T', 0,    0,    0,   0};

// Multicast DNS query, id 0, flags 0, two questions: SRV (33) class IN (1) for
// "_host-config._udp.local" and for "_network-scan._tcp.local".
const std::array<std::uint8_t, 71> kDnsQuery = {
    0,   0,   0,   0,   0,   2,   0,   0,   0,   0,   0,   0,   12,  '_', 'h', 'o', 's', 't',
    '-', 'c', 'o', 'n', 'f', 'i', 'g', 4,   '_', 'u', 'd', 'p', 5,   'l', 'o', 'c', 'a', 'l',
    0,   0,   33,  0,   1,   13,  '_', 'n', 'e', 't', 'w', 'o', 'r', 'k', '-', 's', 'c', 'a',
    'n', 4,   '_', 't', 'c', 'p', 5,   'l', 'o', 'c', 'a', 'l', 0,   0,   33,  0,   1};

namespace {

// Text limits for After, each leaving room for a terminating NUL in the fixed-size field the text
// ends up in.
constexpr std::size_t kNameMax = 255;   // the table's 256-byte name field
constexpr std::size_t kLNameMax = 31;   // an L-family model name
constexpr std::size_t kMacMax = 19;     // 20-byte field
constexpr std::size_t kNetNameMax = 18; // 19-byte field

// The text after `key` up to `end` (or the end of the datagram, or a NUL),
// at most `max` bytes; nothing when the key is absent.
std::optional<std::string> After(std::string_view data, std::string_view key, std::string_view end,
                                 std::size_t max)
{
    const std::size_t at = data.find(key);
    // An absent key is kept apart from a key with an empty value, which yields an empty string.
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = data.substr(at + key.size());
    // A find that fails gives npos, the largest value, so min picks whichever mark comes first and
    // substr takes the whole rest when neither exists. For "MFG:X;MDL:AB 1;CLS:P" with key "MDL:"
    // and end ";", the key is at 6, the rest starts at 10 and the result is "AB 1".
    rest = rest.substr(0, std::min(rest.find(end), rest.find('\0')));
    return std::string(rest.substr(0, max));
}

// The sender's address as text, without a reverse name lookup that could stall the listening loop.
// Returns an empty string on failure, and RunProbe skips such replies because the address is the
// table's key.
std::string NumericHost(const sockaddr_storage& from, socklen_t len)
{
    char host[NI_MAXHOST] = "";
    if (getnameinfo(reinterpret_cast<const sockaddr*>(&from), len, host, sizeof host, nullptr, 0,
                    NI_NUMERICHOST) != 0)
        return {};
    return host;
}

// Declared apart from its definition because GCC doesn't accept the attribute on a definition in
// this position. It makes the compiler check the arguments against the format. Output beyond 1023
// characters is cut.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...)
{
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    return line;
}

// The socket stays unconnected: a request to a broadcast or multicast address is answered from
// each device's own address, and a connected socket would drop those answers.
class UdpProbe final : public ProbeTransport
{
public:
    UdpProbe(vx::UniqueFd fd, sockaddr_storage to, socklen_t toLen)
        : m_fd(std::move(fd)), m_to(to), m_toLen(toLen)
    {
    }

    bool Send(const std::uint8_t* data, std::size_t size) override
    {
        // True means the kernel took the whole datagram, not that a device got it.
        return ::sendto(m_fd.get(), data, size, MSG_NOSIGNAL,
                        reinterpret_cast<const sockaddr*>(&m_to),
                        m_toLen) == static_cast<ssize_t>(size);
    }

    // Waits for one datagram and returns its length, where 0 is an empty datagram. Timeout and
    // error both give -1, and sender is written just on success.
    int Receive(std::uint8_t* buf, std::size_t capacity, std::uint32_t timeoutUs,
                std::string* sender) override
    {
        pollfd p{m_fd.get(), POLLIN, 0};
        // Rounds up to whole milliseconds, since poll knows nothing finer: 1500 us becomes 2 ms,
        // and 500 us becomes 1 ms instead of a poll that doesn't wait.
        const int ms = static_cast<int>((timeoutUs + 999) / 1000);
        int ready;
        // A signal restarts the wait with the full timeout, so it isn't mistaken for silence,
        // which would end the listening.
        do
            ready = ::poll(&p, 1, ms);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0)
            return -1;
        sockaddr_storage from{};
        socklen_t len = sizeof from;
        const ssize_t n =
            ::recvfrom(m_fd.get(), buf, capacity, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return -1;
        *sender = NumericHost(from, len);
        return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), capacity));
    }

private:
    vx::UniqueFd m_fd;
    sockaddr_storage m_to;
    socklen_t m_toLen;
};

} // namespace

// Builds a record from one reply. The model name is required, so a datagram without one, or with
// an empty one, is rejected; MAC and network name are optional and become empty strings.
std::optional<ProbeReply> ParseReply(std::string_view datagram, bool lFamily)
{
    std::optional<std::string> name = lFamily ? After(datagram, "1284STRID 1 \"", "\"", kLNameMax)
                                              : After(datagram, "MDL:", ";", kNameMax);
    if (!name || name->empty())
        return std::nullopt;
    ProbeReply reply;
    reply.name = std::move(*name);
    // These values sit in a list of the form (key=value),(key=value), hence the two-character end
    // mark: "(printer-name=OFFICE),(" gives "OFFICE".
    reply.mac = After(datagram, "x-mac-addr=", "),", kMacMax).value_or("");
    reply.netName = After(datagram, "printer-name=", "),", kNetNameMax).value_or("");
    return reply;
}

// Returns false both for a full table and for an address already present; the first record of an
// address wins. Check and insert share one lock, so two probes hearing the same device can't both
// add it.
bool ProbeTable::Add(ProbeEntry entry)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_entries.size() >= kCapacity)
        return false;
    for (const ProbeEntry& e : m_entries)
        if (e.address == entry.address)
            return false;
    m_entries.push_back(std::move(entry));
    return true;
}

// Returns a copy made under the lock, so a caller can walk it while probes still add entries.
std::vector<ProbeEntry> ProbeTable::Entries() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
}

std::unique_ptr<ProbeTransport> OpenUdpProbe(const NetInterface& iface, bool lFamily,
                                             const ProbeTarget& target, const vx::LogFn& log)
{
    const bool v6 = iface.family == AF_INET6;
    const std::string port = lFamily ? target.dnsPort : target.slpPort;
    std::string host = target.address;
    if (host.empty())
        host = v6 ? "FF02::116" : "255.255.255.255";
    addrinfo hints{};
    hints.ai_family = v6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    // Address and port must be numeric text. No name service is asked, and a target address of the
    // other family fails here.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || res == nullptr) {
        vx::Log(log, vx::LogLevel::Warning,
                v6 ? "[probe_device] [IPV6] failed to getaddrinfo.\n"
                   : (lFamily ? "[probe_device] [IPV4] failed to getaddrinfo for Platform_L.\n"
                              : "[probe_device] [IPV4] failed to getaddrinfo.\n"));
        return nullptr;
    }
    sockaddr_storage to{};
    const socklen_t toLen = static_cast<socklen_t>(res->ai_addrlen);
    // Copied out because freeaddrinfo releases the result; sockaddr_storage has room for either
    // family.
    std::memcpy(&to, res->ai_addr, res->ai_addrlen);
    freeaddrinfo(res);

    vx::UniqueFd fd(::socket(v6 ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        vx::Log(log, vx::LogLevel::Warning,
                v6 ? "[probe_device] [IPV6] failed to create socket.\n"
                   : "[probe_device] [IPV4] failed to create socket.\n");
        return nullptr;
    }
    sockaddr_storage self{};
    socklen_t selfLen = 0;
    if (v6) {
        auto* to6 = reinterpret_cast<sockaddr_in6*>(&to);
        // Link-local addresses, the default FF02::116 among them, don't say which link they mean,
        // so the interface's scope id must be filled in. Other targets keep the scope getaddrinfo
        // gave.
        if (target.address.empty() || IN6_IS_ADDR_LINKLOCAL(&to6->sin6_addr) ||
            IN6_IS_ADDR_MC_LINKLOCAL(&to6->sin6_addr))
            to6->sin6_scope_id = iface.scopeId;
        vx::Log(log, vx::LogLevel::Debug,
                Format("[probe_device] sin6_scope_id= %u\n", to6->sin6_scope_id));
        auto* s6 = reinterpret_cast<sockaddr_in6*>(&self);
        s6->sin6_family = AF_INET6;
        s6->sin6_scope_id = iface.scopeId;
        if (inet_pton(AF_INET6, iface.address.c_str(), &s6->sin6_addr) != 1)
            return nullptr;
        selfLen = sizeof(sockaddr_in6);
    } else {
        const int on = 1;
        // Without this option the kernel refuses to send to 255.255.255.255. Failure is just
        // logged, as a unicast target works without it.
        if (::setsockopt(fd.get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
            vx::Log(log, vx::LogLevel::Warning,
                    "searchMFP:probe_device: [IPV4] failed to setsockopt with SO_BROADCAST.\n");
        auto* s4 = reinterpret_cast<sockaddr_in*>(&self);
        s4->sin_family = AF_INET;
        if (inet_pton(AF_INET, iface.address.c_str(), &s4->sin_addr) != 1)
            return nullptr;
        // The port in self stays zero, so bind picks a free one and probes on several interfaces
        // don't collide.
        selfLen = sizeof(sockaddr_in);
    }
    // Bound to the interface's address: the broadcast leaves through that
    // interface and replies come back to it.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&self), selfLen) != 0) {
        vx::Log(log, vx::LogLevel::Warning,
                Format("[probe_device] failed to bind to %s: %s\n",
                       vx::EscapeForLog(iface.address).c_str(), std::strerror(errno)));
        return nullptr;
    }
    return std::make_unique<UdpProbe>(std::move(fd), to, toLen);
}

// Returns the number of datagrams received, including repeats and ones that didn't parse, so it
// can exceed the number of entries added.
int RunProbe(ProbeTransport& transport, const NetInterface& iface, bool lFamily, ProbeTable& table,
             vx::Clock& clock, const ProbeTimes& times, const vx::LogFn& log)
{
    const std::string ip = vx::EscapeForLog(iface.address);
    vx::Log(log, vx::LogLevel::Debug,
            Format("[%s] interface: %s, ip addr: %s\n", "probe_device",
                   vx::EscapeForLog(iface.name).c_str(), ip.c_str()));
    // UDP may lose a request, so it goes out twice with a pause before each. A device answering
    // both is counted twice but stored once. A failed send is logged and listening still follows.
    for (int i = 0; i < 2; ++i) {
        clock.SleepMs(times.sendPauseMs);
        const bool sent = lFamily ? transport.Send(kDnsQuery.data(), kDnsQuery.size())
                                  : transport.Send(kSlpAttrRequest.data(), kSlpAttrRequest.size());
        if (!sent)
            vx::Log(log, vx::LogLevel::Warning,
                    Format("ip(%s):searchMFP:probe_device:  failed to sendto.\n", ip.c_str()));
        else if (lFamily)
            vx::Log(log, vx::LogLevel::Debug,
                    Format("ip(%s):sendto requestCmd_L 71\n", ip.c_str()));
        else
            vx::Log(log, vx::LogLevel::Debug,
                    Format("ip(%s):ALL:sendto requestCmd 56\n", ip.c_str()));
    }
    // Taken after the sends, so their pauses don't shorten the listening time.
    const std::uint64_t listenStart = clock.NowMs();
    // One byte more than a reply may fill: every reply is terminated, and the
    // parser is bounded by its length as well.
    std::vector<std::uint8_t> buf(kMaxReply + 1);
    int received = 0;
    // Ends at the first silent receive timeout or error, or once maxListenMs has passed. The limit
    // is checked between receives, so the last wait can run past it by about one timeout.
    while (clock.NowMs() - listenStart < times.maxListenMs) {
        std::string sender;
        const int n = transport.Receive(buf.data(), kMaxReply, times.receiveTimeoutUs, &sender);
        if (n < 0)
            break;
        // Receive caps n at kMaxReply, so this index is at most the extra last byte.
        buf[static_cast<std::size_t>(n)] = 0;
        ++received;
        const std::optional<ProbeReply> reply =
            ParseReply(std::string_view(reinterpret_cast<const char*>(buf.data()),
                                        static_cast<std::size_t>(n)),
                       lFamily);
        if (!reply || sender.empty())
            continue;
        vx::Log(log, vx::LogLevel::Debug,
                Format("[%s](ip:%s) successfully get printName: %s\n", "probe_device", ip.c_str(),
                       vx::EscapeForLog(reply->name).c_str()));
        ProbeEntry entry{reply->name, sender, reply->mac, reply->netName};
        if (table.Add(entry)) {
            vx::Log(log, vx::LogLevel::Debug,
                    Format("[%s] Scanner IP: %s\n", "probe_device", sender.c_str()));
            vx::Log(log, vx::LogLevel::Debug,
                    Format("printer_info: (%s,%s)\n", vx::EscapeForLog(entry.name).c_str(),
                           sender.c_str()));
            vx::Log(log, vx::LogLevel::Debug,
                    Format("printer_info: (Mac=%s, NetName=%s)\n",
                           vx::EscapeForLog(entry.mac).c_str(),
                           vx::EscapeForLog(entry.netName).c_str()));
        }
    }
    vx::Log(log, vx::LogLevel::Debug, Format("nRecv = %d, ip=%s\n", received, ip.c_str()));
    return received;
}

} // namespace vx::search
