// The TCP stream against the simulated scanner on a loopback address.
#include "mac_Scanner/swlld/core/networkstream.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/core/a3wire.h"
#include "tests/scansim/scansim.h"

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a test cannot distort the result.
long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Short connect times: no test waits out the product's seconds.
CNetworkStream::Timings FastTimings()
{
    CNetworkStream::Timings t;
    // PlanConnect turns 100 ms into limitSec 0 and effectiveMs 100; with the 25 ms pause that
    // makes 4 tries. Below 5 s each attempt takes the limit itself as its time-out, so
    // attemptTimeoutMs has no effect here.
    t.connectLimitMs = 100;
    t.connectPauseMs = 25;
    t.attemptTimeoutMs = 100;
    t.ioTimeoutMs = 2000;
    t.resolveRetryMs[0] = 10;
    t.resolveRetryMs[1] = 20;
    t.scopeConnectLimitMs = 100;
    return t;
}

// The default platform type 11 belongs to port "9200", so a failed Open goes on to GetDeviceNewIP.
// The MAC address stays empty, which ends that step before any search unless a test fills it in.
tagDevice NetDevice(const std::string& address, unsigned char platformType = 11)
{
    tagDevice d{};
    // The record starts zeroed and at most size - 1 bytes are copied, so both texts stay
    // terminated.
    std::strncpy(d.modelName, "QD7176", sizeof d.modelName - 1);
    std::strncpy(d.address, address.c_str(), sizeof d.address - 1);
    d.connType = LLD_CONN_NET;
    d.platformType = platformType;
    return d;
}

// A port on 127.0.0.1 that nothing listens on (bound, then closed).
std::string DeadPort()
{
    // Binding with port 0 lets the system pick a free port, and getsockname then tells which one
    // it was.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return std::to_string(ntohs(a.sin_port));
}

// Builds the 12-byte header only. A length other than 0 is just announced in it; the caller has to
// append that many bytes.
std::vector<unsigned char> Request(std::uint16_t message, std::uint32_t length = 0)
{
    std::vector<unsigned char> b(12);
    a3wire::EncodeHeader({a3wire::kCookie, 0, message, length}, b.data());
    return b;
}

// Gives each test its own simulated scanner and a stream connected to it. Begin is called by the
// test itself, so that faults can be put into the configuration before the server starts.
class NetStream : public ::testing::Test
{
protected:
    void Begin(scansim::Config config = {})
    {
        server = std::make_unique<scansim::Server>(config);
        ASSERT_TRUE(server->Start());
        stream.SetTimings(FastTimings());
        // The test device's type leads to 9200, so an override is needed only if the server
        // listens elsewhere. It must be set before Open, which reads it.
        if (server->Port() != 9200) // fallback listener: tell the stream
            stream.SetPortOverride(std::to_string(server->Port()));
        device = NetDevice(server->Address());
        ASSERT_EQ(stream.Open(&device), 0u);
    }
    // Declared before the stream and so destroyed after it: the client side closes while the
    // server still exists.
    std::unique_ptr<scansim::Server> server;
    CNetworkStream stream;
    tagDevice device{};
};

} // namespace

// Checks both edges of the range 7 to 16 and the neighbours 6 and 17, besides the single value 1.
TEST(NetStreamPorts, ScanPortFollowsThePlatformType)
{
    for (int t : {1, 7, 11, 16})
        EXPECT_STREQ(CNetworkStream::PortFor(static_cast<unsigned char>(t)), "9200") << t;
    for (int t : {0, 2, 6, 17})
        EXPECT_STREQ(CNetworkStream::PortFor(static_cast<unsigned char>(t)), "23010") << t;
}

// One row of the schedule table: the limit put in, then the values PlanConnect must give. The name
// becomes part of the test's name.
struct PlanCase
{
    const char* name;
    unsigned int limitMs;
    unsigned int limitSec, pauseMs, tries, attemptMs;
};
class NetStreamPlan : public ::testing::TestWithParam<PlanCase>
{};
TEST_P(NetStreamPlan, AttemptScheduleFollowsTheLimit)
{
    // Default Timings leave connectPauseMs at 0, so the pause comes from the rule for the limit
    // and not from a setting.
    const auto p = CNetworkStream::PlanConnect(GetParam().limitMs, CNetworkStream::Timings{});
    EXPECT_EQ(p.limitSec, GetParam().limitSec);
    EXPECT_EQ(p.pauseMs, GetParam().pauseMs);
    EXPECT_EQ(p.tries, GetParam().tries);
    EXPECT_EQ(p.attemptMs, GetParam().attemptMs);
}
INSTANTIATE_TEST_SUITE_P(
    Limits, NetStreamPlan,
    ::testing::Values(PlanCase{"Address12s", 12000, 12, 1000, 12, 5000},
                      PlanCase{"LinkLocalScope1s", 1000, 1, 500, 2, 1000},
                      PlanCase{"RemainderAbove100msCounts", 2101, 3, 1000, 3, 2101},
                      PlanCase{"RemainderOf100msDoesNot", 2100, 2, 500, 4, 2100},
                      PlanCase{"FiveSecondsUsesFiveSecondAttempts", 5000, 5, 1000, 5, 5000}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses a bare listening socket in place of the simulated scanner, so the IPv6 branch of TcpConnect
// is exercised by itself.
TEST(NetStreamConnect, ConnectsOverIpv6Loopback)
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_loopback;
    socklen_t len = sizeof a;
    // A machine without IPv6 fails at one of these steps; the test is then skipped, not failed.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(fd, 1) != 0) {
        if (fd >= 0)
            ::close(fd);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    CNetworkStream stream;
    stream.SetTimings(FastTimings());
    stream.SetPortOverride(std::to_string(ntohs(a.sin6_port)));
    tagDevice d = NetDevice("::1");
    EXPECT_EQ(stream.Open(&d), 0u);
    // Accepting only now works because the system completes the handshake for a listening socket,
    // so Open did not have to wait for this call.
    const int peer = ::accept(fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    const unsigned char hello[3] = {1, 2, 3};
    EXPECT_EQ(stream.Write(hello, 3), 0u);
    unsigned char got[3] = {};
    // MSG_WAITALL waits for all three bytes, however TCP splits them.
    EXPECT_EQ(::recv(peer, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(got[2], 3);
    ::close(peer);
    ::close(fd);
}

TEST_F(NetStream, ConnectsAndExchangesACommand)
{
    Begin();
    const auto req = Request(30); // check version
    EXPECT_EQ(stream.Write(req.data(), 12), 0u);
    // The answer is 16 bytes: a 12-byte header and the 4 bytes of data that its length field
    // announces.
    unsigned char reply[16];
    EXPECT_EQ(stream.Read(reply, 16), 0u);
    const auto h = a3wire::DecodeHeader(reply);
    EXPECT_EQ(h.cookie, a3wire::kCookie);
    EXPECT_EQ(h.direction, 0x80);
    EXPECT_EQ(h.message, 0);
    EXPECT_EQ(h.length, 4u);
    EXPECT_TRUE(server->device().WaitForMessage(30, 1000));
}

TEST_F(NetStream, ReadWithoutDataTimesOutWithCode1)
{
    Begin();
    // Set after Begin and picked up by the next Write and Read, since each applies m_timeOut to
    // the socket itself.
    stream.SetTimeOutMs(150);
    const auto req = Request(3); // cancel: the device never answers it
    ASSERT_EQ(stream.Write(req.data(), 12), 0u);
    unsigned char reply[12];
    // Starts at a value no read here could give, so the final 0 proves that Read wrote it.
    unsigned int count = 99;
    const auto t0 = Clock::now();
    EXPECT_EQ(stream.Read(reply, 12, &count), lld::ScanDrv_STATUS_UNCONNECT);
    const long long ms = MsSince(t0);
    // The lower bound shows that Read really waited, with some slack below 150 ms; the upper one
    // is wide so that a busy machine does not fail the test.
    EXPECT_GE(ms, 100);
    EXPECT_LT(ms, 3000);
    EXPECT_EQ(count, 0u);
}

TEST_F(NetStream, PeerCloseIsAShortReadNotAnError)
{
    scansim::Config c;
    scansim::Fault f;
    f.kind = scansim::Fault::Kind::Close;
    f.at = scansim::Fault::At::Reply;
    // Matches the message number of the request sent below, so the connection closes where its
    // reply was due.
    f.index = 13;
    c.faults.push_back(f);
    Begin(c);
    const auto req = Request(13);
    ASSERT_EQ(stream.Write(req.data(), 12), 0u);
    unsigned char reply[12];
    unsigned int count = 99;
    EXPECT_EQ(stream.Read(reply, 12, &count), 0u);
    EXPECT_EQ(count, 0u);
    // The connection is still closed, so recv gives 0 again. The counted form called that success;
    // this form turns the missing bytes into an error.
    EXPECT_EQ(stream.Read(reply, 12), lld::ERROR_DeviceIO); // the exact read: short
}

TEST_F(NetStream, HalfAReplyThenCloseGivesThePartAndShortCode)
{
    scansim::Config c;
    scansim::Fault f;
    f.kind = scansim::Fault::Kind::ShortPacket;
    f.at = scansim::Fault::At::Reply;
    f.index = 6; // get settings: 12 + 128 bytes, half of them arrive
    c.faults.push_back(f);
    Begin(c);
    const auto req = Request(6);
    ASSERT_EQ(stream.Write(req.data(), 12), 0u);
    unsigned char reply[140];
    unsigned int count = 0;
    EXPECT_EQ(stream.Read(reply, 140, &count), 0u);
    // Half of 140 bytes. The counted Read keeps what came before the close and still returns 0.
    EXPECT_EQ(count, 70u);
    // The 12 header bytes lie within the 70 received, so the announced length is readable although
    // the data is cut short.
    EXPECT_EQ(a3wire::DecodeHeader(reply).length, 128u);
}

// Checks that one Read call joins many small packets without losing or shifting a byte: every
// row's header, its pixels and the closing packet are compared.
TEST_F(NetStream, ReadGathersAJobThatArrivesInManyPieces)
{
    scansim::Config c;
    c.rowsPerPacket = 1; // many small sends on the device side
    Begin(c);
    const auto settings = scansim::JobSettings::Encode(0, 0, 0, 7, 50, 8, 3, 1);
    auto req = Request(7, 128);
    // The data must follow the header in the same buffer, as the header already announces 128
    // bytes.
    req.insert(req.end(), settings.begin(), settings.end());
    ASSERT_EQ(stream.Write(req.data(), static_cast<unsigned int>(req.size())), 0u);
    unsigned char reply[12];
    ASSERT_EQ(stream.Read(reply, 12), 0u);
    for (std::uint16_t m : {2, 5}) {
        const auto r = Request(m);
        ASSERT_EQ(stream.Write(r.data(), 12), 0u);
        // Only message 2 is followed by a 12-byte reply. What comes after message 5 is the image
        // data, and a header read here would swallow the start of the first packet.
        if (m == 2) {
            ASSERT_EQ(stream.Read(reply, 12), 0u);
        }
    }
    // 50 packets of 32 + 7 bytes, then the ScanEnd packet, in one read.
    std::vector<unsigned char> all(50 * 39 + 32);
    // The size is exact, 50 * 39 + 32 = 1982 bytes. The uncounted Read fails on a shortfall, so
    // success means that all of it arrived.
    ASSERT_EQ(stream.Read(all.data(), static_cast<unsigned int>(all.size())), 0u);
    const auto page = scansim::MakePage(1, 7, 50, 8);
    for (int row = 0; row < 50; ++row) {
        // Packet r starts at r * 39, its pixels 32 bytes later; row 2 has its header at 78 and its
        // pixels at 110. In the reference page the same row starts at 2 * 7 = 14.
        const auto h = a3wire::DecodeDataHeader(&all[static_cast<std::size_t>(row) * 39]);
        EXPECT_EQ(h.row, static_cast<std::uint32_t>(row));
        EXPECT_EQ(0,
                  std::memcmp(&all[static_cast<std::size_t>(row) * 39 + 32], &page[row * 7u], 7));
    }
    EXPECT_EQ(a3wire::DecodeDataHeader(&all[50 * 39]).status, 18);
}

TEST_F(NetStream, WritingToAClosedPeerFailsWithoutSigpipe)
{
    struct sigaction old
    {};
    struct sigaction dfl
    {};
    dfl.sa_handler = SIG_DFL;
    // Restores the default action in case the test runner ignores the signal, which would hide a
    // missing MSG_NOSIGNAL. The previous handler is put back at the end.
    sigaction(SIGPIPE, &dfl, &old); // SIGPIPE would end this test program

    scansim::Config c;
    scansim::Fault f;
    f.kind = scansim::Fault::Kind::Close;
    f.at = scansim::Fault::At::Reply;
    f.index = 13;
    c.faults.push_back(f);
    Begin(c);
    const auto req = Request(13);
    ASSERT_EQ(stream.Write(req.data(), 12), 0u);
    unsigned char byte;
    unsigned int count = 0;
    // Waiting for the end of the stream makes sure the peer has closed before the writes begin.
    ASSERT_EQ(stream.Read(&byte, 1, &count), 0u); // the close arrived
    std::vector<unsigned char> big(1 << 20, 0x5A);
    unsigned int ret = 0;
    // The first writes may still succeed, because send only hands data to the system and the
    // peer's reset arrives later. Repeating 1 MiB blocks gives the error time to show, and the
    // loop ends at the first one.
    for (int i = 0; i < 8 && ret == 0; ++i)
        ret = stream.Write(big.data(), static_cast<unsigned int>(big.size()));
    EXPECT_EQ(ret, lld::ScanDrv_STATUS_UNCONNECT);
    sigaction(SIGPIPE, &old, nullptr);
}

// A refused connect fails at once, so the time goes into the pauses between the tries. The record
// has no MAC address, so no second round follows.
TEST(NetStreamConnect, RefusedConnectGivesUpWithinItsLimit)
{
    CNetworkStream stream;
    stream.SetTimings(FastTimings());
    stream.SetPortOverride(DeadPort());
    tagDevice d = NetDevice("127.0.0.1");
    const auto t0 = Clock::now();
    EXPECT_EQ(stream.Open(&d), lld::ScanDrv_STATUS_UNCONNECT);
    EXPECT_LT(MsSince(t0), 3000);
    EXPECT_EQ(stream.Socket(), -1);
    unsigned char b[4];
    // Both calls return before they touch the buffer, as m_socket is still -1.
    EXPECT_EQ(stream.Read(b, 4), lld::ScanDrv_STATUS_UNCONNECT);
    EXPECT_EQ(stream.Write(b, 4), lld::ScanDrv_STATUS_UNCONNECT);
}

namespace {
std::string g_searchAddress;
// NetSearch is a plain function pointer without a context argument, so the fake keeps its address
// and its call count in globals. The test sets both before use.
int g_searches = 0;
int FakeSearch(unsigned char, tagDevice* found, int max)
{
    ++g_searches;
    // Two records are written below, so a smaller array gets none.
    if (max < 2)
        return 0;
    found[0] = NetDevice("::1"); // right MAC, other family: skipped
    std::strcpy(found[0].macAddress, "00:11:22:33:44:55");
    found[1] = NetDevice(g_searchAddress);
    std::strcpy(found[1].macAddress, "00:11:22:33:44:55");
    return 2;
}
} // namespace

// Follows the whole recovery path: the first connect fails, the search supplies a record with the
// same MAC address, and the second connect reaches the server.
TEST(NetStreamConnect, UnreachableDeviceIsFoundAgainByItsMacAddress)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    g_searchAddress = server.Address();
    g_searches = 0;
    CNetworkStream stream;
    stream.SetNetSearch(&FakeSearch);
    stream.SetTimings(FastTimings());
    if (server.Port() != 9200)
        stream.SetPortOverride(std::to_string(server.Port()));
    tagDevice d = NetDevice("192.0.2.1"); // documentation address: never answers
    std::strcpy(d.macAddress, "00:11:22:33:44:55");
    EXPECT_EQ(stream.Open(&d), 0u);
    // The new address must also be in the caller's record, so that a later Open starts from it.
    EXPECT_STREQ(d.address, server.Address().c_str());
    EXPECT_EQ(g_searches, 1);

    // Without a MAC address, or on a platform of the other port, no search runs.
    CNetworkStream other;
    other.SetNetSearch(&FakeSearch);
    other.SetTimings(FastTimings());
    tagDevice noMac = NetDevice("192.0.2.1");
    EXPECT_EQ(other.Open(&noMac), lld::ScanDrv_STATUS_UNCONNECT);
    tagDevice lFamily = NetDevice("192.0.2.1", 2);
    std::strcpy(lFamily.macAddress, "00:11:22:33:44:55");
    // Called directly because Open would not get this far: type 2 uses the other port, for which
    // no search is started.
    EXPECT_FALSE(other.GetDeviceNewIP(&lFamily));
    EXPECT_EQ(g_searches, 1);
}

TEST(NetStreamName, SlpReplyGivesTheModelName)
{
    const int udp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // Bound before the thread starts, so a request sent early waits in the socket's queue.
    ASSERT_EQ(::bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::getsockname(udp, reinterpret_cast<sockaddr*>(&a), &len);
    std::vector<unsigned char> asked;
    std::thread responder([&] {
        unsigned char buf[256];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(udp, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n > 0)
            asked.assign(buf, buf + n);
        const char reply[] = "junk (x-mac-addr=00:11),(MDL:QD7176 Series;CMD:PCL)";
        ::sendto(udp, reply, sizeof reply - 1, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    });
    CNetworkStream stream;
    stream.SetPortOverride(std::to_string(ntohs(a.sin_port)));
    tagDevice d = NetDevice("127.0.0.1");
    // Longer than the new name on purpose: without clearing the field, "QD7176" would be followed
    // by the old text's "me that is longer".
    std::strcpy(d.modelName, "old name that is longer");
    // An EXPECT, because an ASSERT would leave the function with the thread still joinable, and
    // its destructor would end the program.
    EXPECT_TRUE(stream.GetDeviceName(&d));
    // The join must come before asked is read, since the responder thread writes it without a
    // lock.
    responder.join();
    ::close(udp);
    EXPECT_STREQ(d.modelName, "QD7176"); // the last word is dropped
    ASSERT_EQ(asked.size(), 56u);
    EXPECT_EQ(asked[0], 2);
    EXPECT_EQ(asked[1], 6);
    EXPECT_EQ(asked[4], 56);
    EXPECT_EQ(std::string(asked.begin() + 20, asked.begin() + 43), "service:printer:raw-tcp");
    EXPECT_EQ(std::string(asked.begin() + 45, asked.begin() + 52), "DEFAULT");
}

// Checks that the constructor alone is enough to set the times, the port and the cap, with none of
// the setters for tests.
TEST(NetStreamDefaults, StreamsMadeByOthersTakeTheGivenOptions)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    CNetworkStream::Options d;
    d.timings = FastTimings();
    d.portOverride = server.Port() != 9200 ? std::to_string(server.Port()) : "";
    d.timeOutCapMs = 150;
    auto stream = std::make_unique<CNetworkStream>(d); // as an engine would make it
    tagDevice dev = NetDevice(server.Address());
    ASSERT_EQ(stream->Open(&dev), 0u);
    // Ends as 120000 ms cut to the cap. Were the cap ignored, the Read below would wait two
    // minutes.
    stream->SetMFPTimeOut(120);  // capped to 150 ms
    const auto req = Request(3); // no reply comes
    ASSERT_EQ(stream->Write(req.data(), 12), 0u);
    unsigned char reply[12];
    const auto t0 = Clock::now();
    EXPECT_EQ(stream->Read(reply, 12), lld::ScanDrv_STATUS_UNCONNECT);
    EXPECT_LT(MsSince(t0), 3000);
    CNetworkStream product; // without options: product values
    product.SetMFPTimeOut(120);
}
