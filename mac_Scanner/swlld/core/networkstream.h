// CNetworkStream: the transport stream of a scanner on the network, one TCP
// connection to the device's scan port ("9200" for platform types 1 and 7 to
// 16, "23010" for the others) with time-outs on connecting, sending and
// receiving. Sends never raise SIGPIPE: a peer that closed shows as an error.
//
// One stream belongs to one engine and is used by one thread at a time.
#pragma once

#include <string>

#include "mac_Scanner/swlld/core/itstream.h"
#include "platform/base/log.h"

class CNetworkStream : public ITStream
{
public:
    // Every time of the connect procedure, in milliseconds. The defaults are
    // the product's; tests shorten them.
    struct Timings
    {
        unsigned int connectLimitMs = 12000;  // per address
        unsigned int connectPauseMs = 0;      // between attempts; 0: by the limit (1000/500)
        unsigned int attemptTimeoutMs = 5000; // per attempt when the limit is 5 s or more
        unsigned int ioTimeoutMs = 30000;     // send/receive time-outs once connected
        unsigned int resolveRetryMs[2] = {1000, 2000}; // before the 2nd and 3rd getaddrinfo
        unsigned int scopeConnectLimitMs = 1000;       // per link-local IPv6 interface
    };

    // The network search used by GetDeviceNewIP: fills `found` with up to
    // `max` records for the platform type; returns the count or -error.
    // Without one (the device search installs it), no new address is found.
    using NetSearch = int (*)(unsigned char platformType, tagDevice* found, int max);

    // What a stream starts with. The defaults are the product's; an engine
    // hands its own to every stream it makes (tests shorten the times or
    // redirect the port this way).
    struct Options
    {
        Timings timings;
        std::string portOverride;      // "" : the platform type's port
        unsigned int timeOutCapMs = 0; // bounds every time-out SetMFPTimeOut sets; 0 none
        NetSearch netSearch = nullptr;
        vx::LogFn log; // empty: no lines
    };

    CNetworkStream();
    explicit CNetworkStream(const Options& options);
    ~CNetworkStream() override; // closes the socket
    CNetworkStream(const CNetworkStream&) = delete;
    CNetworkStream& operator=(const CNetworkStream&) = delete;

    // Connects to device->address; 0 or 1. On failure (port 9200 only) it
    // looks the device up by its MAC address and tries its new address once.
    unsigned int Open(tagDevice* device) override;
    unsigned int Close() override;
    // Receives until len bytes arrived: 0 (count short when the peer closed),
    // 1 on an error or time-out.
    unsigned int Read(void* buf, unsigned int len, unsigned int* count) override;
    // Sends all len bytes: 0, or 1 on an error, time-out or closed peer.
    unsigned int Write(const void* buf, unsigned int len, unsigned int* count) override;
    unsigned int Read(void* buf, unsigned int len) override;        // short: 2
    unsigned int Write(const void* buf, unsigned int len) override; // short: 2
    unsigned int SetMFPTimeOut(int seconds) override;

    // Finds the device's current address by its MAC address (network search)
    // and writes it into device->address; true when found.
    bool GetDeviceNewIP(tagDevice* device);
    // Asks the device for its model name (SLP, UDP 427) into device->modelName.
    bool GetDeviceName(tagDevice* device);

    // The scan port for a platform type.
    static const char* PortFor(unsigned char platformType);

    // ---- for tests ----
    void SetTimings(const Timings& t) { m_timings = t; }
    void SetTimeOutMs(unsigned int ms) { m_timeOut = ms; } // SetMFPTimeOut below a second
    void SetPortOverride(std::string port) { m_portOverride = std::move(port); }
    void SetNetSearch(NetSearch search) { m_netSearch = search; }
    void SetLog(vx::LogFn log) { m_log = std::move(log); }
    int Socket() const { return m_socket; }

    // The attempt schedule of one connect with a limit of limitMs: the limit
    // in whole seconds (a remainder above 100 ms counts as one more), the
    // pause between attempts, the number of attempts and each attempt's
    // send/receive time-out. 12000 ms: 12 attempts 1 s apart with 5 s
    // time-outs; 1000 ms: 2 attempts 500 ms apart.
    struct ConnectPlan
    {
        unsigned int limitSec, effectiveMs, pauseMs, tries, attemptMs;
    };
    static ConnectPlan PlanConnect(unsigned int limitMs, const Timings& t);

    // tcp_connect: a connected socket or -1. Public for tests.
    int TcpConnect(const char* host, const char* port);

private:
    int SocketConnect(int family, const void* addr, unsigned int addrLen, unsigned int limitMs);

    unsigned int m_timeOut = 120000; // send and receive time-out, milliseconds
    int m_socket = -1;
    Timings m_timings;
    std::string m_portOverride;
    unsigned int m_timeOutCapMs = 0;
    NetSearch m_netSearch = nullptr;
    vx::LogFn m_log;
};
