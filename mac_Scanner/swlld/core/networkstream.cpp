/*
 * Runs one TCP connection to a network scanner, and can also ask the device for its model name
 * over UDP. Open drops an old connection and hands the address and port to TcpConnect, which
 * resolves them and passes the results in turn to SocketConnect for a timed series of attempts;
 * for some platform types a failure leads to a search by MAC address and one more try. The
 * descriptor lands in m_socket, which Read and Write need, so Open must have succeeded before
 * either is called. Both apply m_timeOut on each call. GetDeviceName uses a socket of its own.
 */
#include "mac_Scanner/swlld/core/networkstream.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/winport.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/base/clock.h"

namespace {

// Lets a unique_ptr own a getaddrinfo result. One freeaddrinfo call on the head releases the whole
// list, so the nodes reached through ai_next must not be used once the pointer is gone.
struct AddrInfoFree
{
    void operator()(addrinfo* a) const noexcept { freeaddrinfo(a); }
};
using AddrInfoPtr = std::unique_ptr<addrinfo, AddrInfoFree>;

// Puts the same limit on both directions. The send limit has to be set before connect, because on
// Linux SO_SNDTIMEO also bounds a blocking connect. Unlike ToTimeval, a zero is passed on as it is
// and means no time-out.
void SetTimeouts(int fd, unsigned int ms)
{
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    // The remainder goes into microseconds, which must stay below one million: 1500 ms gives 1 s
    // and 500000 us.
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// Stream time-outs given to setsockopt: a zero timeval would mean "wait
// forever", so anything below a millisecond is raised to one.
timeval ToTimeval(unsigned int ms)
{
    if (ms == 0)
        ms = 1;
    timeval tv{};
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return tv;
}

// Interface indexes of the machine's IPv6 interfaces other than "lo", at most
// 16, in the order the system lists them.
std::vector<unsigned int> Ipv6ScopeIds(const vx::LogFn& m_log)
{
    std::vector<unsigned int> ids;
    ifaddrs* list = nullptr;
    // A failed listing gives an empty result, so callers simply have no interface to try.
    if (getifaddrs(&list) != 0)
        return ids;
    // The bound counts the indexes kept, so skipped or repeated entries do not use up any of the
    // 16 places.
    for (ifaddrs* it = list; it != nullptr && ids.size() < 16; it = it->ifa_next) {
        // ifa_addr may be null for an interface without an address, so it is tested before the
        // family is read.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET6)
            continue;
        if (std::strcmp(it->ifa_name, "lo") == 0)
            continue;
        const unsigned int index = if_nametoindex(it->ifa_name);
        // if_nametoindex returns 0 on failure, for instance when the interface has gone since the
        // listing was taken.
        if (index == 0)
            continue;
        // getifaddrs gives one entry per address, so an interface with two IPv6 addresses turns up
        // twice. Keeping its index once saves a second round of connects or sends on the same
        // link.
        bool seen = false;
        for (unsigned int id : ids)
            seen = seen || id == index;
        if (!seen) {
            LldLog(m_log, "getIPv6ScopeId:Ipv6IfIndex (IPv6 interface): %u\n", index);
            ids.push_back(index);
        }
    }
    freeifaddrs(list);
    return ids;
}

// Matches addresses whose first two bytes are FE 80. Such an address is valid on one link only, so
// the system needs a scope id to know which interface to use; callers retry with the ids from
// Ipv6ScopeIds.
bool IsLinkLocal(const sockaddr_in6& a)
{
    return a.sin6_addr.s6_addr[0] == 0xFE && a.sin6_addr.s6_addr[1] == 0x80;
}

} // namespace

CNetworkStream::CNetworkStream() = default;

CNetworkStream::CNetworkStream(const Options& options)
    : m_timings(options.timings), m_portOverride(options.portOverride),
      m_timeOutCapMs(options.timeOutCapMs), m_netSearch(options.netSearch), m_log(options.log)
{
    // m_timeOut already holds its in-class default of 120000 here, so the cap applies even if
    // SetMFPTimeOut is never called. A cap of 150 makes it 150, and a cap of 0 leaves it alone.
    if (m_timeOutCapMs != 0 && m_timeOut > m_timeOutCapMs)
        m_timeOut = m_timeOutCapMs;
}

CNetworkStream::~CNetworkStream() { Close(); }

// The result is a string literal, so it needs no freeing and can go straight to getaddrinfo. Open
// also compares it to decide whether a failed connect may lead to an address search.
const char* CNetworkStream::PortFor(unsigned char platformType)
{
    if (platformType == 1 || (platformType >= 7 && platformType <= 16))
        return "9200";
    return "23010";
}

// A null device is refused before Close, so that call leaves an existing connection in place. With
// any other argument the old connection is gone, even if the new one fails.
unsigned int CNetworkStream::Open(tagDevice* device)
{
    if (device == nullptr)
        return lld::ERROR_NULL_Point;
    Close();
    // The record's address may be unterminated: take at most its field.
    char address[sizeof device->address + 1] = {};
    std::memcpy(address, device->address, sizeof device->address);
    const char* port =
        m_portOverride.empty() ? PortFor(device->platformType) : m_portOverride.c_str();
    // Judged by the platform type and not by the port in use, so a port override does not switch
    // the address search off.
    const bool scanPort9200 = std::strcmp(PortFor(device->platformType), "9200") == 0;
    int fd = TcpConnect(address, port);
    if (fd < 0 && scanPort9200) {
        LldLog(m_log,
               "CNetworkStream: tcp_connect\xEF\xBC\x88%s\xEF\xBC\x89 failed!, Update ip addr\n",
               address);
        // On success the new address has been written into the caller's record, and it stays there
        // even if the second connect fails.
        if (GetDeviceNewIP(device)) {
            // The local copy still holds the old address and must be refreshed. Its extra last
            // byte is never written, so the text stays terminated.
            std::memcpy(address, device->address, sizeof device->address);
            fd = TcpConnect(address, port);
        }
    }
    if (fd < 0) {
        LldLog(m_log, "CNetworkStream: tcp_connect failed!\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    // Stored only after a successful connect; on every failure path m_socket keeps the -1 that
    // Close left.
    m_socket = fd;
    LldLog(m_log, "CNetworkStream::Open: m_socket=%d\n", m_socket);
    return 0;
}

// May be called any number of times, as the destructor and Open rely on.
unsigned int CNetworkStream::Close()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        // The system can hand the same descriptor number to a later socket, so the old value must
        // not survive to be closed again.
        m_socket = -1;
    }
    return 0;
}

// Pure arithmetic on the limit and the configured times, with no socket involved. For 2101 ms the
// remainder of 101 counts as a second: limitSec 3, effectiveMs 3000, pause 1000, so 3 tries. For
// 2100 ms limitSec is 2 and the pause 500, so 4 tries.
CNetworkStream::ConnectPlan CNetworkStream::PlanConnect(unsigned int limitMs, const Timings& t)
{
    ConnectPlan plan{};
    plan.limitSec = limitMs / 1000 + (limitMs % 1000 > 100 ? 1 : 0);
    // Sub-second limits (tests only) are kept as they are.
    plan.effectiveMs = plan.limitSec > 0 ? plan.limitSec * 1000 : limitMs;
    // A configured pause wins; 0 means that the branches below choose one. They must leave it
    // non-zero, since it is the divisor for the number of tries.
    plan.pauseMs = t.connectPauseMs;
    if (plan.limitSec >= 5) {
        if (plan.pauseMs == 0)
            plan.pauseMs = 1000;
        // Long limits are split into shorter attempts. Below 5 s one attempt may use the whole
        // limit, unrounded.
        plan.attemptMs = t.attemptTimeoutMs;
    } else {
        if (plan.pauseMs == 0)
            plan.pauseMs = plan.limitSec > 2 ? 1000 : 500;
        plan.attemptMs = limitMs;
    }
    plan.tries = plan.effectiveMs / plan.pauseMs;
    // A pause longer than the limit divides to 0, yet one attempt must still be made.
    if (plan.tries == 0)
        plan.tries = 1;
    return plan;
}

// Makes up to plan.tries blocking connects and returns a descriptor that the caller owns, or -1.
// The time limit is checked between attempts, not during one: with 12000 ms and attempts that each
// time out after 5 s, they start at about 0, 6 and 12 s, and the third ends near 17 s.
int CNetworkStream::SocketConnect(int family, const void* addr, unsigned int addrLen,
                                  unsigned int limitMs)
{
    const ConnectPlan plan = PlanConnect(limitMs, m_timings);
    const unsigned int limitSec = plan.limitSec, effectiveMs = plan.effectiveMs;
    const unsigned int pause = plan.pauseMs, tries = plan.tries, attemptMs = plan.attemptMs;
    LldLog(m_log, "socket_connect:timeoutLimit = %u, ms_timeout=%u, tryTimes=%u\n", limitSec,
           limitMs, tries);
    const std::uint64_t start = vx::MonotonicMs();
    for (unsigned int i = 0; i < tries; ++i) {
        // A fresh socket per attempt: after a failed or timed-out connect the
        // old socket's state is unspecified.
        const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
        // Without a socket there is nothing to retry, so the remaining attempts are dropped.
        if (fd < 0)
            return -1;
        SetTimeouts(fd, attemptMs);
        int rc;
        do {
            rc = ::connect(fd, static_cast<const sockaddr*>(addr), addrLen);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            // The short attempt limit has done its work; left in place it would cut off slow
            // transfers. Read and Write later replace the value for their own direction.
            SetTimeouts(fd, m_timings.ioTimeoutMs);
            LldLog(m_log, "socket_connect:connect success \n");
            return fd;
        }
        ::close(fd);
        const std::uint64_t spent = vx::MonotonicMs() - start;
        // Leaving on the last attempt as well avoids a pause that no further attempt would follow.
        if (spent >= effectiveMs || i + 1 == tries)
            break;
        LldLog(m_log, "socket_connect:connect2(i=%u) failed and try connect again!\n", i);
        LldLog(m_log, "socket_connect:connect(endTick - startTick=%u, timeoutLimit=%u) failed!\n",
               static_cast<unsigned int>(spent / 1000), limitSec);
        Sleep(pause);
    }
    LldLog(m_log, "socket_connect:connect failed \n");
    return -1;
}

// Resolves the host and tries its addresses in the order given until one connects. Each address
// gets its own connect limit, so the total wait grows with the number of addresses.
int CNetworkStream::TcpConnect(const char* host, const char* port)
{
    LldLog(m_log, "tcp_connect: ip=%s, port=%s\n", host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    AddrInfoPtr result;
    for (int attempt = 0;; ++attempt) {
        addrinfo* res = nullptr;
        const int n = getaddrinfo(host, port, &hints, &res);
        if (n == 0) {
            result.reset(res);
            break;
        }
        LldLog(m_log, "tcp_connect: getaddrinfo error for %s, %s: n=%d (%s)\n", host, port, n,
               gai_strerror(n));
        // The third failure ends the loop before resolveRetryMs is indexed, as that array has
        // entries for attempts 0 and 1 only.
        if (attempt == 2)
            return -1;
        LldLog(m_log, "tcp_connect: getaddrinfo error and try i=%d\n", attempt + 1);
        Sleep(m_timings.resolveRetryMs[attempt]);
    }

    for (addrinfo* ai = result.get(); ai != nullptr; ai = ai->ai_next) {
        if (ai->ai_family == AF_INET6) {
            sockaddr_in6 a6{};
            // A private copy gives the sockaddr its proper type and lets the scope id be changed
            // below without touching the resolver's list.
            std::memcpy(&a6, ai->ai_addr, sizeof a6);
            int fd = SocketConnect(AF_INET6, &a6, sizeof a6, m_timings.connectLimitMs);
            if (fd >= 0) {
                LldLog(m_log, "tcp_connect: sockfd=%d\n", fd);
                return fd;
            }
            LldLog(m_log, "connect error(ipv6): %d\n", errno);
            // The first try used the scope id that came with the address. For a link-local address
            // that may be missing, so each candidate interface is tried in turn under the shorter
            // scope limit.
            if (IsLinkLocal(a6)) {
                LldLog(m_log, "connect(ipv6)  with  try sin6_scope_id 0-31\n");
                for (unsigned int scope : Ipv6ScopeIds(m_log)) {
                    a6.sin6_scope_id = scope;
                    LldLog(m_log, "connect(ipv6)  with  try sin6_scope_id=%u\n", scope);
                    fd = SocketConnect(AF_INET6, &a6, sizeof a6, m_timings.scopeConnectLimitMs);
                    if (fd >= 0) {
                        LldLog(m_log, "connect(ipv6) success with sin6_scope_id: %u\n", scope);
                        LldLog(m_log, "tcp_connect: sockfd=%d\n", fd);
                        return fd;
                    }
                }
            }
        } else if (ai->ai_family == AF_INET) {
            const int fd =
                SocketConnect(AF_INET, ai->ai_addr, static_cast<unsigned int>(ai->ai_addrlen),
                              m_timings.connectLimitMs);
            if (fd >= 0) {
                LldLog(m_log, "tcp_connect: sockfd=%d\n", fd);
                return fd;
            }
            LldLog(m_log, "connect error: %d\n", errno);
        }
    }
    LldLog(m_log, "tcp_connect error\n");
    return -1;
}

// Loops over recv because TCP keeps no message boundaries and may deliver the bytes in pieces. A
// result of 0 alone does not prove that the buffer is full: after a close by the peer, count tells
// how much of it is valid.
unsigned int CNetworkStream::Read(void* buf, unsigned int len, unsigned int* count)
{
    if (count != nullptr)
        *count = 0;
    if (buf == nullptr || len == 0)
        return lld::ERROR_NULL_Point;
    if (m_socket < 0)
        return lld::ScanDrv_STATUS_UNCONNECT;
    const timeval tv = ToTimeval(m_timeOut);
    // Set on each call so that a changed m_timeOut takes effect at once. The limit covers a single
    // recv, so a slow but steady transfer can last longer in total.
    setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    auto* p = static_cast<unsigned char*>(buf);
    unsigned int got = 0;
    while (got < len) {
        const ssize_t n = ::recv(m_socket, p + got, len - got, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Bytes that arrived before the error are already in buf and are reported with it.
            if (count != nullptr)
                *count = got;
            return lld::ScanDrv_STATUS_UNCONNECT; // error or time-out
        }
        if (n == 0) {
            LldLog(m_log, "Read zero byte, connection closed\n");
            break;
        }
        got += static_cast<unsigned int>(n);
    }
    if (count != nullptr)
        *count = got;
    return 0;
}

// Mirrors the counted Read: a send may accept only part of the data, so the loop goes on from the
// first unsent byte. On failure count holds what the system accepted, which is not proof that the
// peer received it.
unsigned int CNetworkStream::Write(const void* buf, unsigned int len, unsigned int* count)
{
    if (count != nullptr)
        *count = 0;
    if (buf == nullptr || len == 0)
        return lld::ERROR_NULL_Point;
    if (m_socket < 0)
        return lld::ScanDrv_STATUS_UNCONNECT;
    const timeval tv = ToTimeval(m_timeOut);
    setsockopt(m_socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const auto* p = static_cast<const unsigned char*>(buf);
    unsigned int sent = 0;
    while (sent < len) {
        // MSG_NOSIGNAL: a peer that has gone gives EPIPE, not SIGPIPE.
        const ssize_t n = ::send(m_socket, p + sent, len - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            LldLog(m_log, "send() failed with error: iResult=%d < needsend=%u\n",
                   static_cast<int>(sent), len);
            if (count != nullptr)
                *count = sent;
            return lld::ScanDrv_STATUS_UNCONNECT;
        }
        sent += static_cast<unsigned int>(n);
    }
    if (count != nullptr)
        *count = sent;
    return 0;
}

// For callers that need exactly len bytes. The counted Read reports an early close as success with
// a short count; here that becomes ERROR_DeviceIO, distinct from the code for an error or
// time-out.
unsigned int CNetworkStream::Read(void* buf, unsigned int len)
{
    unsigned int got = 0;
    const unsigned int ret = Read(buf, len, &got);
    if (ret != 0)
        return ret;
    if (got < len) {
        LldLog(m_log, "CNetworkStream::Read returned true with %u of %u bytes\n", got, len);
        return lld::ERROR_DeviceIO;
    }
    return 0;
}

unsigned int CNetworkStream::Write(const void* buf, unsigned int len)
{
    unsigned int sent = 0;
    const unsigned int ret = Write(buf, len, &sent);
    if (ret != 0)
        return ret;
    return sent < len ? lld::ERROR_DeviceIO : 0;
}

// Stores the limit for later Reads and Writes; the socket itself is not touched here. With a cap
// of 150, 120 s becomes 120000 and then 150. Zero or a negative value takes the cap if there is
// one; otherwise 0 is stored, which ToTimeval turns into 1 ms.
unsigned int CNetworkStream::SetMFPTimeOut(int seconds)
{
    LldLog(m_log, "NetworkStream::SetMFPTimeOut: timeout=%d sec\n", seconds);
    m_timeOut = seconds > 0 ? static_cast<unsigned int>(seconds) * 1000u : 0u;
    if (m_timeOutCapMs != 0 && (m_timeOut == 0 || m_timeOut > m_timeOutCapMs))
        m_timeOut = m_timeOutCapMs;
    return 0;
}

// Runs the installed search for the device's platform type and takes the first record with the
// same MAC text and the same address family. On false the caller's record is unchanged.
bool CNetworkStream::GetDeviceNewIP(tagDevice* device)
{
    LldLog(m_log, "CNetworkStream::GetDeviceNewIP: start.\n");
    if (device == nullptr)
        return false;
    const unsigned char type = device->platformType;
    if (type == 2 || type == 4 || type == 5 || type == 6) {
        LldLog(m_log, "CNetworkStream::GetDeviceNewIP: exit(unsupport PlatforType=%d).\n", type);
        return false;
    }
    // The field may fill its array without a terminator, hence the bounded length.
    const std::string mac(device->macAddress,
                          strnlen(device->macAddress, sizeof device->macAddress));
    if (mac.empty()) {
        LldLog(m_log, "CNetworkStream::GetDeviceNewIP: exit(DeviceMac=%s).\n", mac.c_str());
        return false;
    }
    bool found = false;
    if (m_netSearch != nullptr) {
        std::vector<tagDevice> list(256);
        const int n = m_netSearch(type, list.data(), static_cast<int>(list.size()));
        const std::string old(device->address, strnlen(device->address, sizeof device->address));
        // A colon occurs in IPv6 text but not in dotted IPv4, so it serves as the family test. A
        // device that answers on both families keeps the one it had.
        const bool oldV6 = old.find(':') != std::string::npos;
        // A negative n, the search's error result, skips the loop, and the list size bounds a
        // count that is too large.
        for (int i = 0; i < n && i < static_cast<int>(list.size()) && !found; ++i) {
            const tagDevice& d = list[static_cast<std::size_t>(i)];
            const std::string addr(d.address, strnlen(d.address, sizeof d.address));
            const std::string dmac(d.macAddress, strnlen(d.macAddress, sizeof d.macAddress));
            if ((addr.find(':') != std::string::npos) != oldV6 || dmac != mac)
                continue;
            LldLog(m_log, "CNetworkStream::GetDeviceNewIP:Found Mac :( %s )\n", dmac.c_str());
            LldLog(m_log, "CNetworkStream::GetDeviceNewIP:Found Net IP :( %s )\n", addr.c_str());
            std::memset(device->address, 0, sizeof device->address);
            // addr was cut to the field's size, so the copy fits. It may fill the field without a
            // terminator, which Open and GetDeviceName allow for.
            std::memcpy(device->address, addr.data(), addr.size());
            found = true;
        }
    }
    LldLog(m_log, "%s: exit(nRet=%d).\n", "GetDeviceNewIP", found ? 1 : 0);
    return found;
}

// SLP version 2 attribute request for "service:printer:raw-tcp" in scope
// "DEFAULT" (56 bytes, big-endian fields).
static const unsigned char kSlpAttrRequest[56] = {
    2,   6,   0,   0,   56,  0x20, 0x00, 0,   0,   0,   0x31, 0xCC, 0,   2,
    'e', 'n', 0,   0,   0,   23,   's',  'e', 'r', 'v', 'i',  'c',  'e', ':',
    'p', 'r', 'i', 'n', 't', 'e',  'r',  ':', 'r', 'a', 'w',  '-',  't', 'c',
    'p', 0,   7,   'D', 'E', 'F',  'A',  'U', 'L', 'T', 0,    0,    0,   0};

// Sends one request datagram and waits for a reply with an "MDL:" entry. Only the first resolved
// address is used, and a port override replaces 427 here too.
bool CNetworkStream::GetDeviceName(tagDevice* device)
{
    if (device == nullptr)
        return false;
    char address[sizeof device->address + 1] = {};
    std::memcpy(address, device->address, sizeof device->address);
    const char* port = m_portOverride.empty() ? "427" : m_portOverride.c_str();
    LldLog(m_log, "GetDeviceName: ip=%s, port=%s\n", address, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    const int n = getaddrinfo(address, port, &hints, &res);
    if (n != 0) {
        LldLog(m_log, "GetDeviceName: getaddrinfo error for %s, %s: %s\n", address, port,
               gai_strerror(n));
        return false;
    }
    AddrInfoPtr info(res);
    const int fd = ::socket(info->ai_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Closes the socket on each of the return paths below.
    struct FdClose
    {
        int fd;
        ~FdClose() { ::close(fd); }
    } closer{fd};
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0)
        LldLog(m_log, "GetDeviceName:setsockopt: fail\n");
    bool sent = ::sendto(fd, kSlpAttrRequest, sizeof kSlpAttrRequest, MSG_NOSIGNAL, info->ai_addr,
                         info->ai_addrlen) == static_cast<ssize_t>(sizeof kSlpAttrRequest);
    if (!sent) {
        LldLog(m_log, "GetDeviceName:sendto: fail\n");
        if (info->ai_family == AF_INET6) {
            sockaddr_in6 a6{};
            std::memcpy(&a6, info->ai_addr, sizeof a6);
            if (IsLinkLocal(a6)) {
                LldLog(m_log, "GetDeviceName: try sin6_scope_id 0-31\n");
                // The loop does not stop at the first success: an accepted datagram does not show
                // that the device is on that link, so the request goes out on every listed
                // interface.
                for (unsigned int scope : Ipv6ScopeIds(m_log)) {
                    a6.sin6_scope_id = scope;
                    if (::sendto(fd, kSlpAttrRequest, sizeof kSlpAttrRequest, MSG_NOSIGNAL,
                                 reinterpret_cast<const sockaddr*>(&a6), sizeof a6) > 0) {
                        LldLog(m_log, "GetDeviceName: sendto() success with sin6_scope_id = %u\n",
                               scope);
                        sent = true;
                    }
                }
            }
        }
    }
    if (!sent)
        return false;
    // UDP gives no sign of a lost request, so this limit is what ends the wait. It starts anew for
    // each datagram.
    SetTimeouts(fd, 1000);
    LldLog(m_log, "GetDeviceName:receive data ...\n");
    std::vector<char> reply(10240 + 1);
    for (;;) {
        const ssize_t got = ::recv(fd, reply.data(), reply.size() - 1, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false; // time-out: no reply with a model
        const std::string text(reply.data(), static_cast<std::size_t>(got));
        const std::size_t mdl = text.find("MDL:");
        if (mdl == std::string::npos)
            continue;
        // Without a closing ';' find returns npos; the length is then still huge and substr stops
        // at the end of the text.
        std::string model = text.substr(mdl + 4, text.find(';', mdl + 4) - (mdl + 4));
        if (model.size() > 1024)
            model.resize(1024);
        // Drops the last word: "QD7176 Series" becomes "QD7176". A model without a blank is kept
        // whole.
        const std::size_t blank = model.rfind(' ');
        const std::string name = blank == std::string::npos ? model : model.substr(0, blank);
        // Clearing first removes the tail of a longer old name, and copying at most size - 1 bytes
        // keeps a terminator.
        std::memset(device->modelName, 0, sizeof device->modelName);
        std::memcpy(device->modelName, name.data(),
                    std::min(name.size(), sizeof device->modelName - 1));
        LldLog(m_log, "GetDeviceName:Model Name: (%s) %s (%s)\n", model.c_str(), device->modelName,
               address);
        return true;
    }
}
