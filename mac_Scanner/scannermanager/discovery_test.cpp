/*
 * Exercises device discovery without scanners or a multicast network. The network tests share a
 * fixture whose fake browser runs on a fake clock: a test registers services, then browses, and
 * measures time on that clock. The address test supplies its own resolver and probes a real
 * loopback listener, for which it moves the environment to the system clock. The USB test uses no
 * fixture and walks a simulated bus.
 */
#include "mac_Scanner/scannermanager/discovery.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <thread>

#include "platform/io/uniquefd.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"

namespace {

// Builds a service with the type and domain that discovery browses for. The host name is derived
// from the name, so "a" becomes "a.local.", and the model is put behind "usb_MDL=", so passing a
// model that already has this key produces a doubled one.
vx::dnssd::Service Service(const std::string& name, const std::string& model,
                           std::vector<vx::dnssd::Address> addresses)
{
    vx::dnssd::Service s;
    s.name = name;
    s.type = "_ipps._tcp.";
    s.domain = "local.";
    s.hostName = name + ".local.";
    s.txt = {"rp=ipp/print", "usb_MDL=" + model};
    s.addresses = std::move(addresses);
    return s;
}

class DiscoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The environment only points at the fixture's members; the fixture owns them and outlives
        // each call made with m_env.
        m_env.browser = &m_registry;
        m_env.clock = &m_clock;
    }
    // Must stay above m_registry: members are built in declaration order, and the registry takes
    // the clock in its constructor.
    vx::FakeClock m_clock;
    vx::dnssd::FakeRegistry m_registry{m_clock};
    DiscoveryEnv m_env;
};

TEST_F(DiscoveryTest, EmptyBrowseEndsAfterFiveSecondsWithoutCallback)
{
    int calls = 0;
    const std::uint64_t start = m_clock.NowMs();
    // The comma expression counts the call and returns 1, which asks for the browse to go on.
    EXPECT_EQ(bonjour_findDevices([&](const BonjourStruct&) { return ++calls, 1; }, m_env), 0);
    EXPECT_EQ(calls, 0);
    // The difference equals kBrowseMs; it is fake time, so the test does not wait five real
    // seconds.
    EXPECT_EQ(m_clock.NowMs() - start, 5000u);
}

TEST_F(DiscoveryTest, ServicesFillTheRecord)
{
    // Two IPv4 addresses stand around one IPv6 address, to show which one the single ipv4 field
    // keeps.
    m_registry.Add(
        Service("printer-a", "usb_MDL=KS785ADN Series",
                {{false, "192.168.1.20", 0}, {true, "fe80::1", 3}, {false, "192.168.1.30", 0}}));
    m_registry.Add(Service("printer-with-a-very-long-host-name-beyond-the-field", "KS785N Series",
                           {{true, "fe80::2", 4}}));
    std::vector<BonjourStruct> seen;
    bonjour_findDevices([&](const BonjourStruct& b) { return seen.push_back(b), 1; }, m_env);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_STREQ(seen[0].ipv4, "192.168.1.30"); // the last address of each kind wins
    EXPECT_STREQ(seen[0].ipv6, "fe80::1");
    EXPECT_EQ(seen[0].scopeId, 3);
    EXPECT_STREQ(seen[0].model, "KS785ADN Series"); // a doubled "usb_MDL=" is skipped
    EXPECT_STREQ(seen[0].host, "printer-a.local.");
    EXPECT_STREQ(seen[1].ipv4, "");
    // The name with ".local." exceeds the 32-byte host field, so 31 characters and the terminator
    // remain.
    EXPECT_EQ(std::strlen(seen[1].host), sizeof seen[1].host - 1);

    // A callback result of 0 ends the browse at once.
    seen.clear();
    bonjour_findDevices([&](const BonjourStruct& b) { return seen.push_back(b), 0; }, m_env);
    // Two services are registered, so a count of 1 shows that the second was never delivered.
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(DiscoveryTest, ModelNameByAddress)
{
    m_registry.Add(Service("a", "KS875ADN Series", {{false, "192.168.1.20", 0}}));
    m_registry.Add(Service("b", "KS785N Series", {{true, "fe80::9", 0}}));
    // This service has the TXT key with nothing after it, so the address matches while the model
    // is empty.
    m_registry.Add(Service("c", "", {{false, "10.0.0.9", 0}}));
    char model[32];
    EXPECT_EQ(getModelName(model, sizeof model, "192.168.1.20", m_env), 0);
    EXPECT_STREQ(model, "KS875ADN Series");
    // The service's text need only occur in the address.
    EXPECT_EQ(getModelName(model, sizeof model, "192.168.1.200", m_env), 0);
    EXPECT_STREQ(model, "KS875ADN Series");
    // The brackets do no harm, since "fe80::9" occurs between them.
    EXPECT_EQ(getModelName(model, sizeof model, "[fe80::9]", m_env), 0);
    EXPECT_STREQ(model, "KS785N Series");
    EXPECT_EQ(getModelName(model, sizeof model, "10.0.0.9", m_env), -1); // empty model
    EXPECT_EQ(getModelName(model, sizeof model, "172.16.0.1", m_env), -1);
    char small[4];
    EXPECT_EQ(getModelName(small, sizeof small, "192.168.1.20", m_env), 0);
    // Four bytes hold three characters and the terminator, and the cut still counts as success.
    EXPECT_STREQ(small, "KS8");
}

TEST_F(DiscoveryTest, ResolveIpPrefersAnAnsweringIpv4AddressElseTheFirstIpv6)
{
    // A listener on an ephemeral loopback port stands in for the scanner port.
    vx::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The port stays 0, which makes the kernel pick a free one at bind; getsockname reads it back,
    // so it must run before probePort is set.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing calls accept: the kernel completes connections into the backlog on its own.
    ASSERT_EQ(::listen(listener.get(), 8), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    m_env.probePort = ntohs(addr.sin_port);
    // The probe works on real sockets, so it gets the real clock instead of the fake one.
    m_env.clock = &vx::SystemClock();

    // 127.0.0.2 does not answer on that port (the listener is bound to .1).
    m_env.resolve = [](const std::string& host) -> std::vector<vx::dnssd::Address> {
        if (host == "both")
            return {{true, "fe80::5", 2}, {false, "127.0.0.2", 0}, {false, "127.0.0.1", 0}};
        if (host == "v6fallback")
            return {{false, "127.0.0.2", 0}, {true, "fe80::7", 0}, {true, "fe80::8", 0}};
        if (host == "deadv4")
            return {{false, "127.0.0.2", 0}};
        // Any other name resolves to an empty list, which resolveip reports as null.
        return {};
    };
    char buf[64];
    EXPECT_STREQ(resolveip("both", buf, sizeof buf, m_env), "127.0.0.1");
    EXPECT_STREQ(resolveip("v6fallback", buf, sizeof buf, m_env), "fe80::7");
    EXPECT_EQ(resolveip("deadv4", buf, sizeof buf, m_env), nullptr);
    EXPECT_EQ(resolveip("unknown", buf, sizeof buf, m_env), nullptr);
    EXPECT_EQ(resolveip(nullptr, buf, sizeof buf, m_env), nullptr);
}

TEST(UsbDiscoveryTest, WalksTheSimulatedBusUntilTheCallbackStops)
{
    vx::usb::SimBus bus;
    for (std::uint32_t loc : {0x14100000u, 0x14200000u, 0x14300000u}) {
        bus.Plug(std::make_shared<vx::usb::SimDevice>(
            vx::usb::DeviceId{vx::usb::kMakerVendorId, 0x6301, loc, ""},
            std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)}));
    }
    DiscoveryEnv env;
    env.bus = &bus;
    std::vector<std::uint32_t> seen;
    EXPECT_EQ(usb_findDevices(
                  [&](int pid, int vid, std::uint32_t location) {
                      EXPECT_EQ(pid, 0x6301);
                      EXPECT_EQ(vid, vx::usb::kMakerVendorId);
                      seen.push_back(location);
                      // True after the first device and false after the second, so the third must
                      // never appear in seen.
                      return seen.size() < 2;
                  },
                  env),
              0);
    EXPECT_EQ(seen, (std::vector<std::uint32_t>{0x14100000u, 0x14200000u}));
}

} // namespace
