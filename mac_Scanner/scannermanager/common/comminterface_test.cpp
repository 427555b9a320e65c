/*
 * Exercises the communication interfaces through real loopback sockets and a simulated USB bus,
 * both directly and through DeviceInterface and DeviceManager. The TCP tests talk to a
 * LoopbackPeer, which runs a script on its own thread against one accepted connection. Time-outs
 * are tested on a fake clock, where seconds pass at once. The sockets still work in real time, so
 * a test must first wait for the peer to have sent or closed before it starts a read on that
 * clock. The USB tests share a fixture with two devices that differ only in location and serial
 * number.
 */
#include "mac_Scanner/scannermanager/common/comminterface.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "mac_Scanner/scannermanager/common/tcpinterface.h"
#include "mac_Scanner/scannermanager/common/usbinterface.h"
#include "mac_Scanner/scannermanager/device.h"
#include "platform/io/uniquefd.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"

namespace {

using vx::usb::kMakerVendorId;

// A loopback TCP peer: listens on an ephemeral port and runs a script against
// the first connection.
class LoopbackPeer
{
public:
    // The socket listens as soon as the constructor returns, so a client may connect before Run
    // has started the accepting thread; the connection waits in the backlog.
    LoopbackPeer()
    {
        m_listen.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in addr{};
        // The port stays 0 from the zeroed structure, which makes bind pick a free one;
        // getsockname then reads back which it was.
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(m_listen.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listen.get(), 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen.get(), reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~LoopbackPeer()
    {
        // Wakes an accept that no connection came to (a test that failed early).
        ::shutdown(m_listen.get(), SHUT_RDWR);
        // The thread exists only if Run was called, and a joinable std::thread must be joined
        // before its destruction or the process terminates.
        if (m_thread.joinable())
            m_thread.join();
    }
    int Port() const { return m_port; }
    // Call this at most once per peer: assigning to m_thread while it still holds a joinable
    // thread would terminate the process.
    void Run(std::function<void(int fd)> script)
    {
        m_thread = std::thread([this, script = std::move(script)] {
            {
                // The inner block ends the life of conn, which closes the descriptor before
                // m_closed is set. WaitClosed relies on this order.
                vx::UniqueFd conn(::accept(m_listen.get(), nullptr, nullptr));
                if (conn.valid())
                    script(conn.get());
            }
            m_closed.store(true);
        });
    }
    // Waits (really) until the peer has closed its end.
    void WaitClosed()
    {
        while (!m_closed.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

private:
    vx::UniqueFd m_listen;
    int m_port = 0;
    std::thread m_thread;
    // Written by the script thread and read by the test. The destructor joins the thread before
    // the members go away, so the last store still finds the flag alive.
    std::atomic<bool> m_closed{false};
};

// A port on which nothing listens.
int ClosedPort()
{
    // Bound but not put into the listening state, and released on return. The number was free a
    // moment ago, so a connection to it should be refused at once.
    vx::UniqueFd s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len);
    return ntohs(addr.sin_port);
}

// The i / 251 term keeps the bytes from repeating every 256: index 0 gives 0, while index 256
// gives 1792 + 1, which is 1 as a byte. Data shifted by 256 bytes therefore does not compare
// equal.
std::vector<unsigned char> Pattern(std::size_t n)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return v;
}

std::string NetUri(int port) { return "net://127.0.0.1:" + std::to_string(port); }

TEST(TcpInterfaceTest, ReadCollectsShortPiecesUntilTheLengthIsComplete)
{
    LoopbackPeer peer;
    const auto data = Pattern(70000); // more than four 16 KiB pieces
    peer.Run([&](int fd) {
        // The pauses after the pieces at 0, 20000, 40000 and 60000 let the reader drain the
        // socket, so it has to wait for data in the middle of a read.
        for (std::size_t at = 0; at < data.size(); at += 1000) {
            ::send(fd, data.data() + at, std::min<std::size_t>(1000, data.size() - at), 0);
            if (at % 20000 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Waiting for the four bytes of "done" keeps the connection open until the device has
        // written, so the write meets a live peer.
        char ack[4];
        ::recv(fd, ack, sizeof ack, MSG_WAITALL);
    });
    DeviceInterface device;
    ASSERT_EQ(device.init(NetUri(peer.Port()).c_str()), 0);
    ASSERT_EQ(device.open(nullptr), 0);
    std::vector<unsigned char> got(data.size());
    ASSERT_EQ(device.read(got.data(), int(got.size())), 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(device.write("done", 4), 0);
    char address[64];
    int location = 0;
    EXPECT_EQ(device.getUniqueInfo(address, sizeof address, &location), 0);
    EXPECT_STREQ(address, "127.0.0.1");
}

TEST(TcpInterfaceTest, TimeOutsRunOnTheClockAndReportTheirCodes)
{
    // The flags outlive the peer, whose thread reads them until it is joined.
    std::atomic<bool> release{false}, sent{false};
    LoopbackPeer peer;
    peer.Run([&](int fd) {
        ::send(fd, "0123456789", 10, 0);
        sent.store(true); // on loopback the bytes are at the reader once send returns
        while (!release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    // A failed assertion below must not leave the peer waiting for ever.
    struct Release
    {
        // Locals are destroyed in reverse order, so this flag is set before the destructor of peer
        // joins the thread that polls it.
        std::atomic<bool>& flag;
        ~Release() { flag.store(true); }
    } releaseAtEnd{release};
    vx::FakeClock clock;
    CommDeps deps;
    deps.clock = &clock;
    auto tcp = TCPInterface::interfaceForIpAddress("127.0.0.1", peer.Port(), deps);
    ASSERT_TRUE(tcp);
    ASSERT_EQ(tcp->open(), 0);
    // The fake clock lets a time-out pass at once: wait (really) for the bytes.
    while (!sent.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Ten bytes come, then nothing: the completion time-out ends the read.
    std::vector<unsigned char> buf(100);
    std::size_t size = buf.size();
    // Taken from the fake clock, as the elapsed time checked below is simulated, not real.
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(tcp->readSynchronouslyIntoBuffer(buf.data(), &size, 5000, 5000), kCommTimeout);
    EXPECT_EQ(size, 10u);
    EXPECT_GE(clock.NowMs() - start, 5000u);

    // No data at all: 7 without a completion time-out, 6 when it passed too.
    size = buf.size();
    // Completion 0 means no completion deadline, so the silent 2000 ms can only be reported as
    // missing data.
    EXPECT_EQ(tcp->readSynchronouslyIntoBuffer(buf.data(), &size, 2000, 0), kCommFailed);
    EXPECT_EQ(size, 0u);
    size = buf.size();
    // The no-data wait runs its full 3000 ms. By then the completion deadline at 1000 ms has
    // passed, which turns code 7 into code 6.
    EXPECT_EQ(tcp->readSynchronouslyIntoBuffer(buf.data(), &size, 3000, 1000), kCommTimeout);
    release.store(true);
}

TEST(TcpInterfaceTest, PeerCloseEndsTheReadWithTheBytesSoFar)
{
    LoopbackPeer peer;
    peer.Run([](int fd) { ::send(fd, "abc", 3, 0); });
    vx::FakeClock clock;
    CommDeps deps;
    deps.clock = &clock;
    auto tcp = TCPInterface::interfaceForIpAddress("127.0.0.1", peer.Port(), deps);
    ASSERT_EQ(tcp->open(), 0);
    char buf[16];
    std::size_t size = sizeof buf;
    // The fake clock would let a time-out pass at once; wait for the real close.
    peer.WaitClosed();
    // Sixteen bytes are wanted and three arrive. The next recv returns 0 for the closed
    // connection, so the result is a failure with size left at 3, not a time-out.
    EXPECT_EQ(tcp->readSynchronouslyIntoBuffer(buf, &size, 5000, 5000), kCommFailed);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(TcpInterfaceTest, ClosedInterfaceAndBadArgumentsAreRefused)
{
    auto tcp = TCPInterface::interfaceForIpAddress("127.0.0.1", 9200);
    ASSERT_TRUE(tcp);
    char buf[4];
    std::size_t size = sizeof buf;
    EXPECT_EQ(tcp->readSynchronouslyIntoBuffer(buf, &size, 1000, 1000), kCommNotOpen);
    EXPECT_EQ(tcp->writeSynchronouslyFromBuffer(buf, 4, &size), kCommNotOpen);
    // The pointers are checked before the open state, so a null one gives kCommInvalid even though
    // the interface is closed.
    EXPECT_EQ(tcp->writeSynchronouslyFromBuffer(nullptr, 4, &size), kCommInvalid);
    EXPECT_EQ(tcp->readSynchronouslyIntoBuffer(buf, nullptr, 1000, 1000), kCommInvalid);
    EXPECT_FALSE(TCPInterface::interfaceForIpAddress("", 9200));
    EXPECT_FALSE(TCPInterface::interfaceForIpAddress("127.0.0.1", 0));
    EXPECT_FALSE(TCPInterface::interfaceForIpAddress("127.0.0.1", 65536));
}

TEST(TcpInterfaceTest, TestTcpIpAnswersQuickly)
{
    const std::uint64_t start = vx::MonotonicMs();
    EXPECT_FALSE(testTcpIp("127.0.0.1", ClosedPort()));
    // The limit is the six-second wait of open() plus half a second of slack.
    EXPECT_LT(vx::MonotonicMs() - start, 6500u);

    LoopbackPeer peer;
    // The empty script closes the connection as soon as it is accepted. That suffices, because
    // testTcpIp needs only the connect to succeed and exchanges no data.
    peer.Run([](int) {});
    EXPECT_TRUE(testTcpIp("127.0.0.1", peer.Port()));
}

TEST(DeviceInterfaceTest, ASecondInitIsRefusedUntilExit)
{
    // This test starts no peer, so init has to succeed without a connection being made.
    DeviceInterface device;
    EXPECT_EQ(device.init("net://127.0.0.1:9200"), 0);
    EXPECT_EQ(device.type(), kDeviceNet);
    EXPECT_EQ(device.init("net://127.0.0.1:9200"), -1);
    EXPECT_EQ(device.exit(), 0);
    EXPECT_EQ(device.init("net://127.0.0.1:9201"), 0);

    DeviceInterface none;
    EXPECT_EQ(none.init("net://10.1.1.1"), -1); // no port: no interface
    char buf[4];
    EXPECT_EQ(none.read(buf, 4), -1);
    EXPECT_EQ(none.write(buf, 4), -1);
    EXPECT_EQ(none.open(nullptr), -1);
    EXPECT_EQ(none.readInterrupt(buf, 4), -1);
    EXPECT_EQ(device.readInterrupt(buf, 4), -1); // a network device has no interrupt pipe
    // The device is initialised here, so it is the zero length that is refused.
    EXPECT_EQ(device.read(buf, 0), -1);
}

TEST(DeviceInterfaceTest, SetTimeoutKeepsTheDefaultForZeroOrLess)
{
    DeviceInterface device;
    EXPECT_EQ(device.timeout(), 5000);
    device.setTimeout(1200);
    EXPECT_EQ(device.timeout(), 1200);
    device.setTimeout(0);
    EXPECT_EQ(device.timeout(), 5000);
    device.setTimeout(-3);
    EXPECT_EQ(device.timeout(), 5000);
}

TEST(CommInterfaceTest, InterfaceClassTable)
{
    const struct
    {
        const char* kind;
        int cls, sub, proto;
    } cases[] = {{"Print", 7, 1, 2},     {"ews", 255, 2, 16},    {"SCAN", 255, 1, 0},
                 {"scan_safe", 6, 1, 2}, {"Fax", 255, 255, 255}, {"other", -1, -1, -1}};
    for (const auto& c : cases) {
        // Starting from -1, a value that no row of the table holds, shows that an unknown kind
        // leaves the outputs untouched.
        int cls = -1, sub = -1, proto = -1;
        EXPECT_EQ(get_usb_interfaceclass(c.kind, &cls, &sub, &proto), 1);
        EXPECT_EQ(cls, c.cls) << c.kind;
        EXPECT_EQ(sub, c.sub) << c.kind;
        EXPECT_EQ(proto, c.proto) << c.kind;
    }
    EXPECT_EQ(get_usb_interfaceclass(nullptr, nullptr, nullptr, nullptr), 0);
}

// Provides a bus with two devices of the same vendor and product, so that only location id and
// serial number tell them apart.
class UsbFactoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: a URI without a serial number is expected to reach the first device
        // plugged, the one at 0x14100000.
        for (auto [location, serial] :
             {std::pair{0x14100000u, "S1"}, std::pair{0x14200000u, "S2"}}) {
            auto dev = std::make_shared<vx::usb::SimDevice>(
                vx::usb::DeviceId{kMakerVendorId, 0x6301, location, serial},
                std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)});
            // Kept beside the bus so that tests can feed input to a device and inspect what was
            // written to it.
            m_devices.push_back(dev);
            m_bus.Plug(dev);
        }
        m_deps.bus = &m_bus;
        m_deps.clock = &m_clock;
    }

    // Returns the location id of the device the URI selects, with 0 standing for no interface; the
    // fixture's locations are both non-zero.
    std::uint32_t LocationOf(const std::string& uri)
    {
        auto comm = CommInterfaceFactory::interfaceForUri(uri, m_deps);
        if (!comm)
            return 0;
        std::uint32_t location = 0;
        // The cast holds only for usb URIs, for which the factory makes a USBInterface. Do not
        // pass a net URI here.
        static_cast<USBInterface*>(comm.get())->getLocationID(&location);
        return location;
    }

    vx::usb::SimBus m_bus;
    std::vector<std::shared_ptr<vx::usb::SimDevice>> m_devices;
    vx::FakeClock m_clock;
    // Points at m_bus and m_clock. Devices made in a test body are destroyed before the fixture,
    // so these pointers outlast them.
    CommDeps m_deps;
};

TEST_F(UsbFactoryTest, UriFormsTable)
{
    const struct
    {
        const char* uri;
        std::uint32_t location; // 0: no interface
    } cases[] = {
        {"usb://bad/6301/S2/ff/1/0", 0x14200000},          // 8 parts: serial number given
        {"usb://bad/6301/14200000/scan_safe", 0x14200000}, // 6 parts: serial by location
        {"usb://bad/6301/14100000/Scan", 0x14100000},
        {"usb://bad/6301/scan", 0x14100000}, // 5 parts: no serial, the first device
        {"usb://bad/6301", 0x14100000},      // any other count: the first device
        {"usb://bad/6399/14200000/scan", 0}, // no such product
        {"usb://bad/6301/S9/ff/1/0", 0},     // no such serial number
        {"ipp://bad/6301", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocationOf(c.uri), c.location) << c.uri;

    const struct
    {
        const char* uri;
        bool made;
    } net[] = {{"net://127.0.0.1:9200", true},
               {"net://10.1.1.1", false},
               {"net://10.1.1.1/x:9200", false},
               {"net://:9200", false},
               {"net://10.1.1.1:0", false}};
    for (const auto& c : net) {
        auto comm = CommInterfaceFactory::interfaceForUri(c.uri, m_deps);
        EXPECT_EQ(bool(comm), c.made) << c.uri;
        if (comm) {
            EXPECT_FALSE(comm->isUsb());
        }
    }
}

TEST_F(UsbFactoryTest, UsbDeviceMovesBulkDataAndInterruptPackets)
{
    DeviceInterface device(m_deps);
    ASSERT_EQ(device.init("usb://bad/6301/14200000/scan_safe"), 0);
    EXPECT_EQ(device.type(), kDeviceUsb);
    ASSERT_EQ(device.open(nullptr), 0);
    int location = 0;
    EXPECT_EQ(device.getUniqueInfo(nullptr, 0, &location), 0);
    EXPECT_EQ(unsigned(location), 0x14200000u);

    // Index 1 is the device plugged second, at 0x14200000, which is the location the URI names.
    auto& sim = *m_devices[1];
    EXPECT_EQ(device.write("hello", 5), 0);
    // Endpoint 0x01 carries data to the device. The top bit of an endpoint address marks the
    // direction to the host, as in 0x82 for the bulk input and 0x83 for the interrupt input below.
    const auto writes = sim.Writes(0x01);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(std::string(writes[0].begin(), writes[0].end()), "hello");

    // 1000 bytes read as 700 + 300: the rest of a partly used packet is kept.
    const auto data = Pattern(1000);
    sim.FeedIn(0x82, data.data(), data.size());
    std::vector<unsigned char> got(1000);
    ASSERT_EQ(device.read(got.data(), 700), 0);
    ASSERT_EQ(device.read(got.data() + 700, 300), 0);
    EXPECT_EQ(got, data);

    const unsigned char packet[8] = {1, 'V', 2, 1, 4, 2, 0, 0};
    sim.FeedIn(0x83, packet, sizeof packet);
    unsigned char irq[8] = {};
    EXPECT_EQ(device.readInterrupt(irq, sizeof irq), 0);
    EXPECT_EQ(std::memcmp(irq, packet, sizeof packet), 0);

    // abortInt from another thread ends a blocking interrupt read.
    std::thread aborter([&] {
        // Gives the main thread time to enter the blocking read, so that the abort meets a read in
        // progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        device.abortInt();
    });
    EXPECT_NE(device.readInterrupt(irq, sizeof irq), 0);
    aborter.join();
    EXPECT_EQ(device.close(), 0);
}

TEST_F(UsbFactoryTest, AsyncInterruptReadCallsBackWithThePacket)
{
    DeviceInterface device(m_deps);
    ASSERT_EQ(device.init("usb://bad/6301/14100000/scan"), 0);
    ASSERT_EQ(device.open(nullptr), 0);
    struct Seen
    {
        // Incremented last in the callback, after first and length are written. The test reads
        // those two once it has seen a non-zero count, so the atomic orders the accesses.
        std::atomic<int> calls{0};
        unsigned char first = 0;
        int length = 0;
    } seen;
    ASSERT_EQ(device.readInterruptAsync(
                  [](void* user, const unsigned char* buffer, int length) {
                      auto* s = static_cast<Seen*>(user);
                      s->first = buffer[0];
                      s->length = length;
                      s->calls.fetch_add(1);
                  },
                  &seen),
              0);
    const unsigned char packet[8] = {1, 'V', 0, 0, 0, 0, 0, 0};
    m_devices[0]->FeedIn(0x83, packet, sizeof packet);
    // Polls for at most about ten seconds (5000 times 2 ms), so a callback that does not come
    // fails the test and does not hang it.
    for (int i = 0; i < 5000 && seen.calls.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(seen.calls.load(), 1);
    EXPECT_EQ(seen.first, 1);
    EXPECT_GT(seen.length, 0);
    // seen is declared after device and so is destroyed before it. Calling exit() here shuts the
    // device down while the callback's target still exists.
    device.exit();
}

TEST(DeviceManagerTest, DispatchesByUrlToTheInstalledSlot)
{
    DeviceManager manager;
    char buf[4];
    EXPECT_EQ(manager.init("net://127.0.0.1:9200"), -1); // nothing installed
    EXPECT_EQ(manager.read(buf, 4), -1);
    EXPECT_FALSE(manager.supportInterrupt());
    vx::usb::SimBus bus;
    CommDeps deps;
    deps.bus = &bus;
    // Slot 0 serves net URIs and slot 1 usb URIs, as the types reported below show. The manager
    // takes ownership of the pointer.
    manager.installDevice(0, new DeviceInterface(deps));
    manager.installDevice(1, new DeviceInterface(deps));
    EXPECT_EQ(manager.init("net://127.0.0.1:9200"), 0);
    EXPECT_EQ(manager.type(), kDeviceNet);
    EXPECT_FALSE(manager.supportInterrupt());
    EXPECT_EQ(manager.init("usb://bad/6301/1/scan"), -1); // no such device on the bus
    // The failed init has still switched the manager to the USB slot, so type and supportInterrupt
    // now answer for that one.
    EXPECT_EQ(manager.type(), kDeviceUsb);
    EXPECT_TRUE(manager.supportInterrupt());
    // Replacing a slot deletes the old device (AddressSanitizer checks the leak).
    manager.installDevice(0, new DeviceInterface(deps));
}

} // namespace
