// The device search against the simulated scanner's discovery responders:
// on loopback addresses with injected interfaces, and with the real
// broadcast and ports inside a network namespace of the test's own. No probe
// ever goes out of the machine's real interfaces.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "mac_Scanner/swlld/search/lldsearch.h"
#include "platform/base/clock.h"
#include "tests/scansim/discovery.h"
#include "tests/scansim/scansim.h"

namespace {

using vx::search::NetInterface;
using vx::search::SearchDeps;
using vx::search::searchMFP;

std::string Field(const char* f, std::size_t n) { return std::string(f, strnlen(f, n)); }
#define FIELD(rec, name) Field((rec).name, sizeof(rec).name)

class LoopbackDiscovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        scansim::DiscoveryConfig config;
        config.listenAddress = m_server.Address();
        m_responder = std::make_unique<scansim::DiscoveryResponder>(config);
        ASSERT_TRUE(m_responder->Start()) << std::strerror(errno);
    }
    void TearDown() override { vx::search::ResetLldSearchDeps(); }

    // Probes leave from 127.0.0.1 through the interfaces named, to the
    // simulator's address and ports.
    SearchDeps Deps(const std::vector<std::string>& names)
    {
        SearchDeps deps;
        deps.clock = &m_clock; // the pauses before the sends run at once
        std::vector<NetInterface> list;
        for (const std::string& n : names)
            list.push_back(NetInterface{n, AF_INET, "127.0.0.1", 0});
        deps.interfaces = [list] { return list; };
        deps.target.address = m_server.Address();
        deps.target.slpPort = std::to_string(m_responder->SlpPort());
        deps.target.dnsPort = std::to_string(m_responder->DnsPort());
        deps.times.receiveTimeoutUs = 300000; // a quiet loopback answers at once
        return deps;
    }

    vx::FakeClock m_clock;
    scansim::Server m_server;
    std::unique_ptr<scansim::DiscoveryResponder> m_responder;
};

TEST_F(LoopbackDiscovery, SearchFindsTheSimulatorOnceThroughTwoInterfaces)
{
    searchMFP search(Deps({"sim0", "sim1"}));
    search.init(255, false, true);
    int count = -1;
    ASSERT_EQ(search.SearchMFP(&count), 0);
    ASSERT_EQ(count, 1);
    const tagDevice& d = search.Devices()[0];
    EXPECT_EQ(FIELD(d, modelName), "KS785ADN Series");
    EXPECT_EQ(FIELD(d, address), m_server.Address());
    EXPECT_EQ(FIELD(d, macAddress), "00:1b:2c:3d:4e:5f");
    EXPECT_EQ(FIELD(d, networkName), "VX-3D4E5F");
    EXPECT_EQ(d.platformType, 11);
    // Two sends of each kind of probe on each interface.
    EXPECT_EQ(m_responder->Answered(), 8);
}

TEST_F(LoopbackDiscovery, TheFoundDeviceOpensThroughTheLldFunctions)
{
    if (m_server.Port() != 9200)
        GTEST_SKIP() << "the simulator could not take port 9200 on a loopback address";
    vx::search::SetLldSearchDeps(Deps({"sim0"}));
    ASSERT_EQ(lld_find_devices(255, 2), 1);
    tagDevice found{};
    ASSERT_EQ(lld_get_devices_list(&found, 1), 1);
    IScanner* handle = nullptr;
    ASSERT_EQ(lld_open_device(&found, &handle), 0);
    EXPECT_EQ(lld_close_device(handle), 0);
}

TEST_F(LoopbackDiscovery, AMovedDeviceIsFoundAgainByItsMac)
{
    if (m_server.Port() != 9200)
        GTEST_SKIP() << "the simulator could not take port 9200 on a loopback address";
    vx::search::SetLldSearchDeps(Deps({"sim0"}));
    tagDevice d{};
    d.platformType = 11;
    d.connType = LLD_CONN_NET;
    // Where the device was: a loopback address nobody listens on.
    const std::string old = m_server.Address() == "127.0.0.254" ? "127.0.0.253" : "127.0.0.254";
    vx::search::CopyField(d.address, old);
    vx::search::CopyField(d.macAddress, "00:1b:2c:3d:4e:5f");
    CNetworkStream stream;
    stream.SetNetSearch(&vx::search::BuiltInNetSearch); // as lld_open_device gives it
    CNetworkStream::Timings t;
    t.connectLimitMs = 1000;
    stream.SetTimings(t);
    ASSERT_EQ(stream.Open(&d), 0u);
    EXPECT_EQ(FIELD(d, address), m_server.Address());
    stream.Close();
}

TEST_F(LoopbackDiscovery, LldscanListsWhatTheSearchFound)
{
    const std::string cmd = std::string(VX_LLDSCAN_EXE) + " --list --probe " + m_server.Address() +
                            " --slp-port " + std::to_string(m_responder->SlpPort()) +
                            " --mdns-port " + std::to_string(m_responder->DnsPort());
    std::FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p))
        out += buf;
    EXPECT_EQ(::pclose(p), 0);
    EXPECT_EQ(out, "net KS785ADN Series " + m_server.Address() +
                       " mac=00:1b:2c:3d:4e:5f name=VX-3D4E5F\n");
}

// ---- the real broadcast in a network namespace of the test's own --------------------

constexpr int kNoNamespace = 77, kNoLink = 78;

// Runs in a child process inside a new network namespace with a veth pair:
// the search probes from vxa (10.77.0.1), the simulator answers on vxb
// (10.77.0.2). Exit status 0 when the search found exactly the simulator.
int SearchInNamespace()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return kNoNamespace;
    if (std::system("ip link set lo up && ip link add vxa type veth peer name vxb && "
                    "ip addr add 10.77.0.1/24 dev vxa && ip addr add 10.77.0.2/24 dev vxb && "
                    "ip link set vxa up && ip link set vxb up") != 0)
        return kNoLink;
    scansim::DiscoveryConfig config;
    config.listenAddress = "255.255.255.255"; // where the IPv4 probes go
    config.replyAddress = "10.77.0.2";
    config.slpPort = 427;
    config.dnsPort = 5353;
    scansim::DiscoveryResponder responder(config);
    if (!responder.Start())
        return 3;
    SearchDeps deps;
    deps.interfaces = [] { return std::vector<NetInterface>{{"vxa", AF_INET, "10.77.0.1", 0}}; };
    searchMFP search(deps); // the real broadcast address and ports
    search.init(255, false, true);
    int count = -1;
    search.SearchMFP(&count);
    if (count != 1)
        return 4;
    const tagDevice& d = search.Devices()[0];
    if (FIELD(d, address) != "10.77.0.2" || FIELD(d, modelName) != "KS785ADN Series" ||
        FIELD(d, macAddress) != "00:1b:2c:3d:4e:5f")
        return 5;
    return responder.Answered() >= 4 ? 0 : 6;
}

TEST(NamespaceDiscovery, BroadcastProbesFindTheSimulator)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(SearchInNamespace());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the search in the namespace crashed";
    if (WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "cannot create a network namespace here (unshare(CLONE_NEWNET) needs "
                        "CAP_SYS_ADMIN); the loopback tests cover the search";
    if (WEXITSTATUS(status) == kNoLink)
        GTEST_SKIP() << "cannot create a veth pair in the test's network namespace (ip link)";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: responder, 4: count, 5: record, 6: answers";
}

} // namespace
