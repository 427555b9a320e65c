// Test helpers of the device search: a probe transport that plays scripted
// replies on a fake clock, and replies shaped like the devices' own.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/search/probe.h"
#include "platform/base/clock.h"

namespace vx::search::testing {

// An SLP attribute reply (function 7) carrying the attribute list `attrs`.
inline std::string SlpReply(const std::string& attrs, std::uint16_t xid = 0x31CC)
{
    std::string r;
    const std::size_t length = 16 + 2 + 2 + attrs.size() + 1;
    r += char(2);
    r += char(7);
    r += char((length >> 16) & 0xFF);
    r += char((length >> 8) & 0xFF);
    r += char(length & 0xFF);
    r += std::string("\0\0\0\0\0", 5); // flags, next extension offset
    r += char(xid >> 8);
    r += char(xid & 0xFF);
    r += std::string("\0\2en", 4);
    r += std::string("\0\0", 2); // error code
    r += char(attrs.size() >> 8);
    r += char(attrs.size() & 0xFF);
    r += attrs;
    r += char(0); // no attribute authentication blocks
    return r;
}

// The attribute list of a device of the series.
inline std::string DeviceAttrs(const std::string& model, const std::string& mac,
                               const std::string& name)
{
    return "(x-mac-addr=" + mac + "),(printer-name=" + name + "),(printer-make-and-model=Varnix " +
           model + "),(1284-device-id=MFG:Varnix;CMD:GDI;MDL:" + model + ";CLS:PRINTER;)";
}

// A DNS response whose TXT data names the model the L-family way.
inline std::string DnsReply(const std::string& model, const std::string& mac)
{
    std::string r("\0\0\x84\0\0\0\0\1\0\0\0\0", 12);
    const std::string txt = "1284STRID 1 \"" + model + "\"";
    const std::string txt2 = "x-mac-addr=" + mac + "),";
    r += std::string("\x03scn\x0c_host-config\x04_udp\x05local\0", 29);
    r += std::string("\0\x10\0\x01\0\0\0\x78", 8);
    const std::size_t rdlen = 2 + txt.size() + txt2.size();
    r += char(rdlen >> 8);
    r += char(rdlen & 0xFF);
    r += char(txt.size());
    r += txt;
    r += char(txt2.size());
    r += txt2;
    return r;
}

struct Reply
{
    std::string sender;
    std::string bytes;
};

// Plays its replies one per Receive; then every Receive times out, moving
// the fake clock on by the time-out it was given. Records what was sent and
// when (clock milliseconds).
class ScriptedProbe final : public ProbeTransport
{
public:
    ScriptedProbe(vx::FakeClock& clock, std::vector<Reply> replies, bool endless = false)
        : m_clock(clock), m_replies(replies.begin(), replies.end()), m_endless(endless)
    {
    }

    bool Send(const std::uint8_t* data, std::size_t size) override
    {
        sends.emplace_back(reinterpret_cast<const char*>(data), size);
        sendTimes.push_back(m_clock.NowMs());
        return true;
    }

    int Receive(std::uint8_t* buf, std::size_t capacity, std::uint32_t timeoutUs,
                std::string* sender) override
    {
        receiveTimeouts.push_back(timeoutUs);
        if (m_replies.empty()) {
            m_clock.Advance((timeoutUs + 999) / 1000);
            return -1;
        }
        const Reply r = m_replies.front();
        m_replies.pop_front();
        if (m_endless) {
            m_replies.push_back(r);
            m_clock.Advance(100); // a reply every 100 ms, for ever
        }
        *sender = r.sender;
        const std::size_t n = std::min(capacity, r.bytes.size());
        std::memcpy(buf, r.bytes.data(), n);
        return static_cast<int>(n);
    }

    std::vector<std::string> sends;
    std::vector<std::uint64_t> sendTimes;
    std::vector<std::uint32_t> receiveTimeouts;

private:
    vx::FakeClock& m_clock;
    std::deque<Reply> m_replies;
    bool m_endless;
};

} // namespace vx::search::testing
