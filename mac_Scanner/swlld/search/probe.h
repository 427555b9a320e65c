// One network probe of the device search: the discovery query sent out of one
// interface, the replies read back and parsed into the search's probe table.
//
// Wire formats: the SLP version 2 attribute request (RFC 2608, 56 bytes,
// big-endian fields) to UDP port 427, and a multicast DNS query (RFC 6762,
// 71 bytes) to UDP port 5353 for the L family. Replies are read as text: the
// model name, MAC address and printer name are found by their keys anywhere
// in the datagram.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/log.h"

namespace vx::search {

extern const std::array<std::uint8_t, 56> kSlpAttrRequest;
extern const std::array<std::uint8_t, 71> kDnsQuery;

// The largest reply read; longer datagrams are cut to this.
constexpr std::size_t kMaxReply = 10240;

// What a reply says about its sender. Lengths are bounded as the fields of
// the search records are: name 255, MAC address 19, network name 18 bytes.
struct ProbeReply
{
    std::string name;
    std::string mac;
    std::string netName;
};

// Parses one datagram (any bytes, not terminated). SLP replies carry the model
// after "MDL:" up to ';'; L-family replies after `1284STRID 1 "` up to the
// next '"' (at most 31 characters). Nothing when the reply names no model.
std::optional<ProbeReply> ParseReply(std::string_view datagram, bool lFamily);

// One device a probe heard from.
struct ProbeEntry
{
    std::string name;    // model name from the reply
    std::string address; // the sender's numeric address
    std::string mac;
    std::string netName;
};

// The replies of one search, shared by its probe threads: at most 256
// entries, one per sender address. Each search owns its own table.
class ProbeTable
{
public:
    static constexpr std::size_t kCapacity = 256;
    // false when the address is already listed or the table is full.
    bool Add(ProbeEntry entry);
    std::vector<ProbeEntry> Entries() const;

private:
    mutable std::mutex m_mutex;
    std::vector<ProbeEntry> m_entries;
};

// A network interface address a probe goes out of.
struct NetInterface
{
    std::string name;         // "eth0"
    int family = 0;           // AF_INET or AF_INET6
    std::string address;      // numeric
    unsigned int scopeId = 0; // IPv6 interface index
};

// Where probes are sent. By default the IPv4 broadcast address and the SLP
// multicast group FF02::116 on the interface; a test or a by-hand search
// sends to one numeric address (and other ports) instead.
struct ProbeTarget
{
    std::string address; // "" for broadcast/multicast
    std::string slpPort = "427";
    std::string dnsPort = "5353";
};

// The socket of one probe.
class ProbeTransport
{
public:
    virtual ~ProbeTransport() = default;
    virtual bool Send(const std::uint8_t* data, std::size_t size) = 0;
    // Waits up to timeoutUs for a datagram; its size (0 .. capacity) with the
    // sender's numeric address, or -1 on a time-out or error.
    virtual int Receive(std::uint8_t* buf, std::size_t capacity, std::uint32_t timeoutUs,
                        std::string* sender) = 0;
};

// A UDP socket bound to the interface address, sending to the target; nullptr
// (with the reason logged) when it cannot be made.
std::unique_ptr<ProbeTransport> OpenUdpProbe(const NetInterface& iface, bool lFamily,
                                             const ProbeTarget& target, const vx::LogFn& log);

struct ProbeTimes
{
    std::uint32_t sendPauseMs = 500;          // before each of the two sends
    std::uint32_t receiveTimeoutUs = 1000500; // one receive: 1 s and 500 us
    // Listening ends this long after the last send even while replies keep
    // coming, so a chattering network cannot hold the search.
    std::uint32_t maxListenMs = 10000;
};

// Runs one probe: two sends, then replies into `table` until a receive
// times out. Returns the number of replies received.
int RunProbe(ProbeTransport& transport, const NetInterface& iface, bool lFamily, ProbeTable& table,
             vx::Clock& clock, const ProbeTimes& times, const vx::LogFn& log);

} // namespace vx::search
