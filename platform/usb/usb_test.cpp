/*
 * Exercises the USB layer against simulated devices: finding and opening them, transfers, aborts,
 * stalls, control requests and watches. One set of tests runs twice, with the simulated bus
 * installed in the process and with a socket client and server in between, and expects the same
 * results both ways. The tests act as host through CurrentBus() or a client, and as device through
 * the SimDevice they plugged in. Further tests cover the socket alone: malformed requests, a
 * client that dies, a server that stops, the socket path and the choice of bus from the
 * environment. Watch reports may come on another thread, so Events collects them under a lock.
 */
#include "platform/usb/usbsim.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/usb/simsocket.h"
#include "platform/usb/simsocketserver.h"

namespace vx::usb {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(LocationId, BusInTheTopByteThenOneNibblePerPort)
{
    // Bus 0x14 fills bits 24 to 31; the ports 1, 4 and 2 follow from bit 20 downwards, one nibble
    // each, and the unused nibbles stay zero: 0x14 1 4 2 000.
    const std::uint8_t ports[] = {1, 4, 2};
    EXPECT_EQ(MakeLocationId(0x14, ports, 3), 0x14142000u);
    // A null port list goes with a count of 0, which leaves just the bus byte.
    EXPECT_EQ(MakeLocationId(3, nullptr, 0), 0x03000000u);
    const std::uint8_t deep[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(MakeLocationId(1, deep, 7), 0x01123456u); // the seventh level does not fit
}

// An empty list passes, since the loop then has nothing to check. Where devices are found, each
// must carry a bus number other than zero in its top byte.
TEST(SystemBus, EnumeratesWithoutFailingWhereThereIsNoUsb)
{
    // Containers often have no USB at all; the call must still come back.
    for (const DeviceId& id : SystemBus().Enumerate(0, 0))
        EXPECT_NE(id.locationId >> 24, 0u);
}

// What a watch reported, from whichever thread it reports on.
class Events
{
public:
    void Add(const DeviceId& id, bool attached)
    {
        // Both lists grow under the same lock, so entry n of one belongs to the same report as
        // entry n of the other.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.emplace_back(id.locationId, attached);
        m_serials.push_back(id.serialNumber);
        m_changed.notify_all();
    }
    // Waits until n events came (or 10 s passed) and returns them all.
    std::vector<std::pair<std::uint32_t, bool>> WaitFor(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Running out of time is no failure here: the caller gets what has come so far and has to
        // check the size itself. With n = 0 the condition holds at once, which makes WaitFor(0) a
        // plain snapshot.
        m_changed.wait_for(lock, 10s, [&] { return m_events.size() >= n; });
        return m_events;
    }
    std::vector<std::string> Serials()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_serials;
    }
    Bus::WatchHandler Handler()
    {
        // The handler keeps a bare pointer to this object, so the object has to outlive the last
        // call the watch can make.
        return [this](const DeviceId& id, bool attached) { Add(id, attached); };
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::pair<std::uint32_t, bool>> m_events;
    std::vector<std::string> m_serials;
};

// A private folder for a socket, removed with what is in it.
class TempFolder
{
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string and not
        // a literal.
        std::string tmpl = (fs::temp_directory_path() / "usb_test.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr)
            m_path = tmpl;
    }
    ~TempFolder()
    {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        // If mkdtemp failed, m_path is still empty and there is nothing to remove.
        std::error_code ec;
        if (!m_path.empty())
            fs::remove_all(m_path, ec);
    }
    // Joins the names without creating anything, so a test can ask for a path that must not exist
    // yet.
    std::string Path(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The same bus behaviour in this process and through the simulator's socket.
enum class Reach
{
    InProcess,
    OverSocket
};

// The tests change the device side through m_dev and m_bus directly and look at the effect through
// CurrentBus(). That works for both Reach values because the server serves this same m_bus.
class SimBusTest : public ::testing::TestWithParam<Reach>
{
protected:
    void SetUp() override
    {
        m_dev = std::make_shared<SimDevice>(DeviceId{0x1234, 0x5678, 0x14100000, "AB12"},
                                            std::vector<SimInterfaceSpec>{ScannerInterfaceSpec(0)});
        // Plugged in ahead of m_dev. The order shows: a new watch reports the devices in it, and
        // the unplug test compares the serial numbers in that order.
        m_bus.Plug(
            std::make_shared<SimDevice>(DeviceId{0x1234, 0x9999, 0x14200000, ""},
                                        std::vector<SimInterfaceSpec>{ScannerInterfaceSpec(0)}));
        m_bus.Plug(m_dev);
        if (GetParam() == Reach::OverSocket) {
            m_server = std::make_unique<SimBusServer>(m_bus);
            std::string error;
            // The server has to listen before the tests use the client. A failed assertion in
            // SetUp keeps the test body from running on a half-built fixture.
            ASSERT_TRUE(m_server->Listen(m_folder.Path("bus"), &error)) << error;
            m_client = std::make_unique<SimSocketBus>(m_folder.Path("bus"));
            InstallBus(m_client.get());
        } else {
            InstallBus(&m_bus);
        }
    }
    void TearDown() override
    {
        // The installed bus is a raw pointer, so it is withdrawn before the client behind it is
        // destroyed. The client then goes before the server it talks to.
        InstallBus(nullptr);
        m_client.reset();
        m_server.reset();
    }

    // Returns the one scanner interface, opened and therefore claimed. The Device object ends with
    // this function while the interface stays in use, so an interface must not depend on the
    // Device that made it.
    std::unique_ptr<Interface> OpenScanner()
    {
        std::unique_ptr<Device> dev;
        // EXPECT is used since the fatal ASSERT macros need a function returning void.
        EXPECT_EQ(CurrentBus().OpenDevice(m_dev->Id(), &dev), Status::Ok);
        std::vector<std::unique_ptr<Interface>> itfs;
        EXPECT_EQ(dev->Interfaces(&itfs), Status::Ok);
        EXPECT_EQ(itfs.size(), 1u);
        EXPECT_EQ(itfs[0]->Open(), Status::Ok);
        return std::move(itfs[0]);
    }

    // Members are destroyed in reverse order, so the bus is declared before the server that refers
    // to it, and the folder before the socket placed in it.
    SimBus m_bus;
    std::shared_ptr<SimDevice> m_dev;
    TempFolder m_folder;
    std::unique_ptr<SimBusServer> m_server;
    std::unique_ptr<SimSocketBus> m_client;
};

TEST_P(SimBusTest, DevicesAreFoundByIdsAndLocation)
{
    DeviceId found;
    // A location of 0 matches any place, and further down a product id of 0 matches any product.
    ASSERT_TRUE(FindDevice(CurrentBus(), 0x1234, 0x5678, 0, &found));
    EXPECT_EQ(found.locationId, 0x14100000u);
    EXPECT_EQ(found.serialNumber, "AB12");
    EXPECT_TRUE(FindDevice(CurrentBus(), 0x1234, 0, 0x14200000, &found));
    EXPECT_EQ(found.productId, 0x9999);
    // Ids and location must fit the same device: 0x5678 sits at 0x14100000, while 0x14200000 holds
    // 0x9999.
    EXPECT_FALSE(FindDevice(CurrentBus(), 0x1234, 0x5678, 0x14200000, nullptr));
    EXPECT_EQ(CurrentBus().Enumerate(0, 0).size(), 2u);
}

// Pipe numbers start at 1 and follow the list in ScannerInterfaceSpec: 0x01 is pipe 1, 0x82 is
// pipe 2 and 0x83 is pipe 3. With three endpoints, 4 is the first number out of range.
TEST_P(SimBusTest, PipesFollowTheEndpointOrder)
{
    auto itf = OpenScanner();
    int count = 0;
    ASSERT_EQ(itf->NumEndpoints(&count), Status::Ok);
    ASSERT_EQ(count, 3);
    PipeProperties p;
    ASSERT_EQ(itf->GetPipeProperties(2, &p), Status::Ok);
    EXPECT_EQ(p.direction, Direction::In);
    EXPECT_EQ(p.type, TransferType::Bulk);
    ASSERT_EQ(itf->GetPipeProperties(3, &p), Status::Ok);
    EXPECT_EQ(p.type, TransferType::Interrupt);
    EXPECT_EQ(itf->GetPipeProperties(4, &p), Status::BadArgument);
}

TEST_P(SimBusTest, ASecondClientIsRefusedTheInterface)
{
    auto first = OpenScanner();
    std::unique_ptr<Device> dev;
    ASSERT_EQ(CurrentBus().OpenDevice(m_dev->Id(), &dev), Status::Ok);
    std::vector<std::unique_ptr<Interface>> itfs;
    ASSERT_EQ(dev->Interfaces(&itfs), Status::Ok);
    // This is a different object for the same interface number. The claim is kept in the device,
    // so the second object is refused until the first one closes.
    EXPECT_EQ(itfs[0]->Open(), Status::ExclusiveAccess);
    first->Close();
    EXPECT_EQ(itfs[0]->Open(), Status::Ok);
}

TEST_P(SimBusTest, WritesReachTheDeviceAndItsAnswersCanBeRead)
{
    auto itf = OpenScanner();
    // The device answers from inside the write: HostWrite calls the handler with the device's
    // mutex released, so FeedIn can take it. The answer is therefore queued before the read
    // starts.
    m_dev->SetOutHandler([this](std::uint8_t, const std::uint8_t* data, std::size_t len) {
        std::vector<std::uint8_t> echo(data, data + len);
        for (auto& b : echo)
            b ^= 0xff;
        m_dev->FeedIn(0x82, echo.data(), echo.size());
    });
    const std::uint8_t cmd[] = {1, 2, 3};
    ASSERT_EQ(itf->WritePipe(1, cmd, sizeof cmd, 0), Status::Ok);
    std::uint8_t reply[8] = {};
    std::size_t len = sizeof reply;
    // Eight bytes are asked for and three are there; a bulk read returns with what it has and does
    // not wait to fill the buffer.
    ASSERT_EQ(itf->ReadPipe(2, reply, &len, 100), Status::Ok);
    ASSERT_EQ(len, 3u);
    // The last command byte is 3, and 3 ^ 0xff is 0xfc.
    EXPECT_EQ(reply[2], 0xfc);
    EXPECT_EQ(m_dev->Writes(0x01).size(), 1u);
}

TEST_P(SimBusTest, AReadWithoutDataTimesOut)
{
    auto itf = OpenScanner();
    std::uint8_t buf[4];
    std::size_t len = sizeof buf;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(itf->ReadPipe(2, buf, &len, 50), Status::Timeout);
    // Allows 5 ms less than the 50 ms asked for. There is no upper bound, so a busy machine that
    // wakes the thread late does not fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    // A failed read sets the length to 0, so the caller cannot mistake the old buffer size for
    // data.
    EXPECT_EQ(len, 0u);
}

TEST_P(SimBusTest, AnAbortBeforeTheReadIsNotLost)
{
    auto itf = OpenScanner();
    // No read is pending here; the abort is kept in the endpoint and ends the next read.
    ASSERT_EQ(itf->AbortPipe(3), Status::Ok);
    std::uint8_t buf[8];
    std::size_t len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(3, buf, &len, 0), Status::Aborted); // would wait for ever otherwise
    const std::uint8_t packet[] = {'V', 1, 2, 3, 4, 5, 6};
    m_dev->FeedIn(0x83, packet, sizeof packet);
    // The aborted read left len at 0. Without this line the next read would ask for no bytes.
    len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(3, buf, &len, 0), Status::Ok); // the abort was used up
    EXPECT_EQ(len, 7u);
}

TEST_P(SimBusTest, AnAbortFromAnotherThreadEndsAPendingInterruptRead)
{
    auto itf = OpenScanner();
    std::atomic<int> result{-1};
    std::thread reader([&] {
        std::uint8_t buf[8];
        std::size_t len = sizeof buf;
        result = int(itf->ReadPipe(3, buf, &len, 0));
    });
    // Gives the reader time to block. If it is slower than that, the abort is kept for it and the
    // result is the same, so the test does not depend on the timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    itf->AbortPipe(3);
    reader.join();
    EXPECT_EQ(result.load(), int(Status::Aborted));
}

TEST_P(SimBusTest, UnplugEndsAPendingReadAndIsReported)
{
    auto itf = OpenScanner();
    Events events;
    const int watch = CurrentBus().Watch(events.Handler());
    ASSERT_GE(watch, 0);
    // The two devices present, reported before Watch returned.
    ASSERT_EQ(events.WaitFor(0).size(), 2u);
    // The device at 0x14200000 was plugged in first and is reported first.
    EXPECT_EQ(events.Serials(), (std::vector<std::string>{"", "AB12"}));
    std::atomic<int> result{-1};
    std::thread reader([&] {
        std::uint8_t buf[64];
        std::size_t len = sizeof buf;
        result = int(itf->ReadPipe(2, buf, &len, 0));
    });
    // If the reader has not started its read by the time of the unplugging, it still gets
    // NoDevice, because the device remembers that it is gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_bus.Unplug(0x14100000);
    reader.join();
    EXPECT_EQ(result.load(), int(Status::NoDevice));
    // Two arrivals and one departure. Through the socket the departure may come after Unplug has
    // returned, hence the wait.
    const auto seen = events.WaitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), std::make_pair(0x14100000u, false));
    const std::uint8_t b = 0;
    // The interface keeps the device object alive after the unplugging, so a later call gets an
    // error and not a dangling pointer.
    EXPECT_EQ(itf->WritePipe(1, &b, 1, 0), Status::NoDevice);

    // A device plugged in later arrives; after Unwatch nothing more comes.
    m_bus.Plug(std::make_shared<SimDevice>(DeviceId{0x1234, 0x5678, 0x14300000, "CD34"},
                                           std::vector<SimInterfaceSpec>{ScannerInterfaceSpec(0)}));
    ASSERT_EQ(events.WaitFor(4).size(), 4u);
    EXPECT_EQ(events.WaitFor(4).back(), std::make_pair(0x14300000u, true));
    EXPECT_EQ(events.Serials().back(), "CD34");
    CurrentBus().Unwatch(watch);
    m_bus.Unplug(0x14300000);
    // The last unplugging adds no fifth entry. WaitFor(0) does not wait, so this looks at what has
    // been reported up to now.
    EXPECT_EQ(events.WaitFor(0).size(), 4u);
}

TEST_P(SimBusTest, AStallLastsUntilCleared)
{
    auto itf = OpenScanner();
    m_dev->Stall(0x82);
    std::uint8_t buf[4];
    std::size_t len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(2, buf, &len, 10), Status::Stalled);
    // Request type 0x02 with request 0x01 is the standard way to clear an endpoint's halt, and the
    // index names the endpoint, here 0x82. HostControl carries it out itself, so no control
    // handler is needed.
    EXPECT_EQ(itf->ControlRequest(0x02, 0x01, 0, 0x82, nullptr, 0), Status::Ok);
    m_dev->FeedIn(0x82, "ab", 2);
    // The stalled read set len to 0, so the buffer size is given again.
    len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(2, buf, &len, 10), Status::Ok);
    EXPECT_EQ(len, 2u);
}

TEST_P(SimBusTest, ControlRequestsReachTheDeviceBothWays)
{
    auto itf = OpenScanner();
    std::vector<SimControlSetup> seen;
    m_dev->SetControlHandler(
        [&](const SimControlSetup& setup, std::uint8_t* data, std::size_t* sent) {
            seen.push_back(setup);
            // The top bit of the request type means device to host; only then does this handler
            // fill the buffer and set a count.
            if (setup.requestType & 0x80) {
                // A device that claims to send more than asked for.
                std::memset(data, 0x5a, setup.length);
                *sent = std::size_t(setup.length) + 10;
            }
            return Status::Ok;
        });
    std::uint8_t in[6] = {};
    std::size_t got = 0;
    // 0xC1 has the top bit set. The handler fills 6 bytes and claims 16; the count is cut back to
    // the 6 asked for.
    ASSERT_EQ(itf->ControlRequest(0xC1, 0x01, 0x0203, 0x0004, in, sizeof in, &got), Status::Ok);
    EXPECT_EQ(got, sizeof in);
    EXPECT_EQ(in[5], 0x5a);
    std::uint8_t out[3] = {7, 8, 9};
    // 0x41 goes from host to device. The handler leaves its count alone, and the full length of 3
    // is reported for a request that succeeded.
    ASSERT_EQ(itf->ControlRequest(0x41, 0x02, 1, 2, out, sizeof out, &got), Status::Ok);
    EXPECT_EQ(got, sizeof out);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].value, 0x0203);
    EXPECT_EQ(seen[0].length, 6);
    EXPECT_EQ(seen[1].request, 0x02);
}

TEST_P(SimBusTest, AWriteLargerThanOneTransferArrivesWhole)
{
    auto itf = OpenScanner();
    // Two full transfers and an odd rest, so both whole pieces and a short last one occur where
    // the write is split.
    std::vector<std::uint8_t> data(simwire::kMaxTransfer * 2 + 1234);
    // i * 7 alone repeats every 256 bytes. Adding i >> 12 shifts the pattern at each 4096-byte
    // step, so index 0 gives 0 and index 4096 gives 1, and blocks that are lost or swapped show in
    // the comparison.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 7 + (i >> 12));
    ASSERT_EQ(itf->WritePipe(1, data.data(), data.size(), 0), Status::Ok);
    std::vector<std::uint8_t> arrived;
    // The device may see one write or several, depending on how the bus is reached. What counts is
    // their content joined in order.
    for (const auto& w : m_dev->Writes(0x01))
        arrived.insert(arrived.end(), w.begin(), w.end());
    EXPECT_EQ(arrived, data);

    // And back: reads take the stream in pieces no larger than asked for.
    m_dev->FeedIn(0x82, data.data(), data.size());
    std::vector<std::uint8_t> back;
    // Larger than one transfer, so a single read may ask for more than the socket carries at once.
    std::vector<std::uint8_t> buf(simwire::kMaxTransfer + 4096);
    while (back.size() < data.size()) {
        std::size_t len = buf.size();
        ASSERT_EQ(itf->ReadPipe(2, buf.data(), &len, 1000), Status::Ok);
        // A read that succeeds with no bytes would keep this loop going for ever.
        ASSERT_GT(len, 0u);
        ASSERT_LE(len, buf.size());
        back.insert(back.end(), buf.begin(), buf.begin() + std::ptrdiff_t(len));
    }
    EXPECT_EQ(back, data);
}

TEST_P(SimBusTest, AWatchCanEndFromInsideItsHandler)
{
    // Both values are atomic because the handler may run on another thread than the test.
    std::atomic<int> calls{0};
    std::atomic<int> watch{-1};
    Events events;
    // Past the two devices present the id is known: the unplugging starts
    // after Watch returned.
    watch = CurrentBus().Watch([&](const DeviceId& id, bool attached) {
        // The first two calls can come while Watch is still running, before its result is stored
        // in watch, so they must not use the id.
        if (++calls <= 2)
            return;
        // Ends the watch while its own handler runs. The event is added afterwards, so once
        // WaitFor(1) sees it, Unwatch has returned and the next unplugging must go unreported.
        CurrentBus().Unwatch(watch.load());
        events.Add(id, attached);
    });
    ASSERT_GE(watch.load(), 0);
    m_bus.Unplug(0x14200000);
    EXPECT_EQ(events.WaitFor(1).size(), 1u);
    m_bus.Unplug(0x14100000);
    EXPECT_EQ(events.WaitFor(0).size(), 1u);
}

// Each test is named after the way the bus is reached, so a failure shows at once which of the two
// runs it came from.
INSTANTIATE_TEST_SUITE_P(Buses, SimBusTest, ::testing::Values(Reach::InProcess, Reach::OverSocket),
                         [](const auto& info) {
                             return info.param == Reach::InProcess ? "InProcess" : "OverSocket";
                         });

// ---------------------------------------------------------------- socket only

class SimSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The fifth value is the product name, which the environment test reads back through the
        // socket.
        m_dev = std::make_shared<SimDevice>(
            DeviceId{0x1234, 0x5678, 0x14100000, "AB12", "KS785ADN series"},
            std::vector<SimInterfaceSpec>{ScannerInterfaceSpec(0)});
        m_bus.Plug(m_dev);
        std::string error;
        ASSERT_TRUE(m_server.Listen(m_path, &error)) << error;
    }

    // A raw connection to the server.
    int Connect()
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // sun_path has a fixed size; snprintf stays within it and ends the text with a zero.
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_path.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        EXPECT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }
    // Whether the server closed the connection after these bytes (and the
    // replies it gave to those before).
    bool ClosedAfter(const std::vector<std::uint8_t>& bytes)
    {
        const int fd = Connect();
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        // Bounds the wait for a server that keeps the connection open: recv then fails with -1,
        // and the function returns false where it would otherwise hang.
        const timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        char buf[64];
        ssize_t n;
        // Replies are read and thrown away until the end of the stream (0) or an error (-1). Only
        // the former counts as closed by the server.
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) {
        }
        ::close(fd);
        return n == 0;
    }

    TempFolder m_folder;
    // Built from m_folder, so it must be declared after it. The same holds for m_server, which
    // takes m_bus by reference.
    std::string m_path = m_folder.Path("bus");
    SimBus m_bus;
    std::shared_ptr<SimDevice> m_dev;
    SimBusServer m_server{m_bus};
};

TEST_F(SimSocketTest, ABadRequestEndsOnlyItsConnection)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    // A message starts with the length of its body in four bytes, lowest first, and the body
    // starts with the operation. {2, 0, 0, 0, kEnumerate, 1} therefore has a body of two bytes.
    // The last case sends two messages in a row: a join with eight bytes of id, then a claim.
    const Case cases[] = {
        // A body longer than any request: nothing of it is read or allocated.
        {"HugeLength", {0xff, 0xff, 0xff, 0xff, simwire::kRead}},
        {"EmptyBody", {0, 0, 0, 0}},
        {"UnknownOperation", {1, 0, 0, 0, 99}},
        {"ShortEnumerate", {2, 0, 0, 0, simwire::kEnumerate, 1}},
        {"ClaimWithoutADevice", {2, 0, 0, 0, simwire::kClaim, 0}},
        {"JoinAnUnknownSessionThenClaim",
         {9, 0, 0, 0, simwire::kJoin, 1, 2, 3, 4, 5, 6, 7, 8, 2, 0, 0, 0, simwire::kClaim, 0}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(ClosedAfter(c.bytes)) << c.name;
    // The server goes on serving everybody else.
    SimSocketBus client(m_path);
    EXPECT_EQ(client.Enumerate(0x1234, 0).size(), 1u);
    // Neither the refused connections nor a plain enumeration leaves a session behind.
    EXPECT_EQ(m_server.Sessions(), 0);
}

TEST_F(SimSocketTest, AClientThatDiesLosesItsClaimAndItsWaitingRead)
{
    // Through this pipe the child tells the parent that it holds the claim, so the parent need not
    // guess with a sleep.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // fork copies only the calling thread. The server goes on in the parent, and the child reaches
    // it through the socket like any other process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::alarm(20); // a child left behind ends by itself
        SimSocketBus bus(m_path);
        std::unique_ptr<Device> dev;
        std::vector<std::unique_ptr<Interface>> itfs;
        // The child leaves through _exit, so it neither runs the fixture's destructors, which
        // would remove the parent's socket folder, nor goes on with the remaining tests.
        if (bus.OpenDevice(m_dev->Id(), &dev) != Status::Ok ||
            dev->Interfaces(&itfs) != Status::Ok || itfs.empty() || itfs[0]->Open() != Status::Ok)
            ::_exit(1);
        const char byte = 1;
        if (::write(ready[1], &byte, 1) != 1)
            ::_exit(1);
        std::uint8_t buf[8];
        std::size_t len = sizeof buf;
        itfs[0]->ReadPipe(3, buf, &len, 0); // waits for a panel event that never comes
        ::_exit(2);
    }
    ::close(ready[1]);
    char byte = 0;
    // The parent closed its own writing end, so if the child fails early, read returns 0 at once
    // and the assertion reports it.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);

    // Held by the other process: refused here, as on a real bus.
    SimSocketBus bus(m_path);
    std::unique_ptr<Device> dev;
    ASSERT_EQ(bus.OpenDevice(m_dev->Id(), &dev), Status::Ok);
    std::vector<std::unique_ptr<Interface>> itfs;
    ASSERT_EQ(dev->Interfaces(&itfs), Status::Ok);
    EXPECT_EQ(itfs[0]->Open(), Status::ExclusiveAccess);

    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The server sees the process gone, its waiting read ends and the claim is let go.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // The server learns of the death from the closed connection, in its own time, so the claim is
    // polled for up to 10 s.
    while (m_dev->ClaimCount(0) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(m_dev->ClaimCount(0), 0);
    EXPECT_EQ(itfs[0]->Open(), Status::Ok);
    EXPECT_EQ(m_server.Sessions(), 1); // ours alone
}

TEST_F(SimSocketTest, StoppingTheServerEndsTransfersAndRemovesTheSocket)
{
    SimSocketBus bus(m_path);
    std::unique_ptr<Device> dev;
    ASSERT_EQ(bus.OpenDevice(m_dev->Id(), &dev), Status::Ok);
    std::vector<std::unique_ptr<Interface>> itfs;
    ASSERT_EQ(dev->Interfaces(&itfs), Status::Ok);
    ASSERT_EQ(itfs[0]->Open(), Status::Ok);
    Events events;
    ASSERT_GE(bus.Watch(events.Handler()), 0);
    std::atomic<int> result{-1};
    std::thread reader([&] {
        std::uint8_t buf[8];
        std::size_t len = sizeof buf;
        result = int(itfs[0]->ReadPipe(3, buf, &len, 0));
    });
    // Lets the reader block in its endless read first, so that stopping the server has a waiting
    // transfer to end.
    std::this_thread::sleep_for(20ms);
    m_server.Stop();
    reader.join();
    // The device is still plugged into m_bus; to a client a vanished server looks like a vanished
    // device.
    EXPECT_EQ(result.load(), int(Status::NoDevice));
    EXPECT_FALSE(fs::exists(m_path));
    // Checked without polling: the claim has to be let go by the time Stop has returned and the
    // reader has ended.
    EXPECT_EQ(m_dev->ClaimCount(0), 0);
    // Nothing to reach any more.
    EXPECT_TRUE(bus.Enumerate(0, 0).empty());
    std::unique_ptr<Device> again;
    EXPECT_EQ(bus.OpenDevice(m_dev->Id(), &again), Status::NoDevice);
    // The bus object outlives its server, and a new watch fails with -1 where success gives an id
    // of 0 or more.
    EXPECT_EQ(bus.Watch(events.Handler()), -1);
}

TEST_F(SimSocketTest, ListenTakesOnlyAFreePathOrALeftOverSocket)
{
    SimBus other;
    // Has its own empty bus and is used for all three attempts, so a refused Listen must leave it
    // able to listen elsewhere.
    SimBusServer second(other);
    std::string error;
    // Where a server answers, the second one stays out.
    EXPECT_FALSE(second.Listen(m_path, &error));
    EXPECT_NE(error.find("already listens"), std::string::npos) << error;

    // A file that is no socket is left alone.
    const std::string file = m_folder.Path("file");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before Listen looks at it.
    std::ofstream(file) << "keep";
    EXPECT_FALSE(second.Listen(file, &error));
    EXPECT_NE(error.find("not a socket"), std::string::npos) << error;
    std::ifstream kept(file);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");

    // A socket left by a server that is gone is taken over.
    const std::string stale = m_folder.Path("stale");
    {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // bind creates the socket file, and closing the descriptor does not remove it. What stays
        // behind is a path where nobody answers, as after a server that was killed.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    ASSERT_TRUE(second.Listen(stale, &error)) << error;
    // The word struct is needed because stat is also the name of a function.
    struct stat st
    {};
    ASSERT_EQ(::stat(stale.c_str(), &st), 0);
    // Only the owner may read or write the socket, whatever the file left behind allowed.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    second.Stop();
    EXPECT_FALSE(fs::exists(stale));
}

TEST(SimSocketBus, WithoutASimulatorThereAreNoDevices)
{
    // Constructing the client succeeds without a server. The absence shows in the calls: an empty
    // list, NoDevice, or -1 for a watch.
    SimSocketBus bus("/nonexistent/usb-simulator");
    EXPECT_TRUE(bus.Enumerate(0, 0).empty());
    std::unique_ptr<Device> dev;
    EXPECT_EQ(bus.OpenDevice(DeviceId{1, 2, 0x01000000, ""}, &dev), Status::NoDevice);
    EXPECT_EQ(bus.Watch([](const DeviceId&, bool) {}), -1);
}

TEST_F(SimSocketTest, TheEnvironmentChoosesTheSimulatorsBus)
{
    // An installed bus would come before the environment, so it has to be withdrawn first.
    InstallBus(nullptr);
    ASSERT_EQ(::setenv(kSimSocketEnvironment, m_path.c_str(), 1), 0);
    Bus& chosen = CurrentBus();
    EXPECT_NE(&chosen, &SystemBus());
    const std::vector<DeviceId> found = chosen.Enumerate(0, 0);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].serialNumber, "AB12");
    EXPECT_EQ(found[0].productName, "KS785ADN series"); // the name hosts show
    EXPECT_EQ(&CurrentBus(), &chosen);                  // one bus per socket for the process
    // An installed bus still comes first.
    InstallBus(&m_bus);
    EXPECT_EQ(&CurrentBus(), &m_bus);
    InstallBus(nullptr);
    ASSERT_EQ(::setenv(kSimSocketEnvironment, "", 1), 0);
    // The choice is made again on later calls: the socket's bus was already in use, yet the
    // changed environment leads back to the system bus.
    EXPECT_EQ(&CurrentBus(), &SystemBus());
    ::unsetenv(kSimSocketEnvironment);
    EXPECT_EQ(&CurrentBus(), &SystemBus());
}

} // namespace
} // namespace vx::usb
