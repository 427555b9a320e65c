// The simulated scanner's discovery responders: it answers the SLP attribute
// request (UDP 427) and the multicast DNS query (UDP 5353) of the driver's
// device search with its model name, MAC address and printer name, as the
// series' devices do. Test code only.
//
// Loopback: listen on the simulator's own 127.0.0.x address on ports of the
// test's choosing (0: free ones). In a network namespace of a test's own:
// listen on the broadcast address 255.255.255.255 (that is where the search's
// IPv4 probes go) on the real ports and answer from the device's address.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/uniquefd.h"

namespace scansim {

struct DiscoveryConfig
{
    std::string model = "KS785ADN Series";
    std::string mac = "00:1b:2c:3d:4e:5f";
    std::string printerName = "VX-3D4E5F";
    std::string listenAddress = "127.0.0.1"; // numeric IPv4
    std::string replyAddress;                // "" : answer from the listening socket
    std::uint16_t slpPort = 0;               // 0: a free port
    std::uint16_t dnsPort = 0;
};

class DiscoveryResponder
{
public:
    explicit DiscoveryResponder(DiscoveryConfig config = {});
    ~DiscoveryResponder(); // stops and joins
    DiscoveryResponder(const DiscoveryResponder&) = delete;
    DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

    // Binds both ports and starts answering; false (with errno set) when a
    // socket cannot be bound.
    bool Start();
    void Stop();

    std::uint16_t SlpPort() const { return m_slpPort; }
    std::uint16_t DnsPort() const { return m_dnsPort; }
    // Requests answered so far.
    int Answered() const { return m_answered.load(); }

    // The replies as the device sends them, for tests of their own.
    std::string SlpReply() const;
    std::string DnsReply() const;

private:
    void Serve();

    DiscoveryConfig m_config;
    vx::UniqueFd m_slp, m_dns, m_slpOut, m_dnsOut, m_stopPipe[2];
    std::uint16_t m_slpPort = 0, m_dnsPort = 0;
    std::atomic<int> m_answered{0};
    std::thread m_thread;
};

} // namespace scansim
