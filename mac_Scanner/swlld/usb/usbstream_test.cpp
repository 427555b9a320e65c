/*
 * Drives CUSBStream against simulated USB devices and checks result codes, log lines, transfer
 * sizes, pipe choice and the cross-process lock. The main fixture gives a test its own root
 * directory for lock files and a simulated bus with three devices; the test feeds, stalls or
 * unplugs a device and looks at what the stream returned and what the device recorded. Lock tests
 * fork child processes, because the lock has to work between processes. Waits that could block run
 * on a second thread and are bounded by a future's time-out. The bus and root are process-wide, so
 * they are installed before a stream searches and removed after the test.
 */
#include "mac_Scanner/swlld/usb/usbstream.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/usb/usbpanel.h"
#include "platform/paths/paths.h"
#include "platform/usb/usbsim.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vx::usb::DeviceId;
using vx::usb::SimBus;
using vx::usb::SimDevice;
using vx::usb::SimEndpoint;
using vx::usb::SimInterfaceSpec;
using vx::usb::TransferType;

constexpr std::uint16_t kVid = 0x0bad;
constexpr std::uint16_t kPid = 0x7176;
// These are endpoint addresses, where bit 7 set means IN; the stream's getters return pipe indices
// instead. They have to match the endpoints of vx::usb::ScannerInterfaceSpec, since the tests
// feed, stall and inspect the simulated devices through them.
constexpr std::uint8_t kBulkOut = 0x01;
constexpr std::uint8_t kBulkIn = 0x82;
constexpr std::uint8_t kIntIn = 0x83;

// Builds a location id from a bus number and the chain of ports leading to the device, so {3, 1}
// is a device two ports deep. The vector is taken by value because MakeLocationId wants a pointer
// and a count.
std::uint32_t Location(std::uint8_t bus, std::vector<std::uint8_t> ports)
{
    return vx::usb::MakeLocationId(bus, ports.data(), int(ports.size()));
}

const std::uint32_t kLocA = Location(1, {2});
const std::uint32_t kLocB = Location(1, {3, 1});
const std::uint32_t kLocOther = Location(2, {1}); // another product of the vendor

std::string UsbAddress(std::uint32_t location) { return "usb=" + std::to_string(location); }

// Counts the entries of /proc/self/fd. The result includes ".", ".." and the descriptor opendir
// itself uses, so it is no exact number of open files; those extras are the same in each call,
// which makes the difference between two calls meaningful. Gives 0 when the directory cannot be
// opened.
int OpenFdCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d))
            ++n;
        closedir(d);
    }
    return n;
}

// Test data whose bytes depend on their position. Since 256 * 7 is a multiple of 256, i * 7 alone
// would repeat every 256 bytes; adding i / 256 shifts each block, so byte 0 is 0, byte 256 is 1
// and byte 4096 is 16. A piece stored at the wrong offset or read twice therefore shows up in a
// comparison.
std::vector<std::uint8_t> Pattern(std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = std::uint8_t(i * 7 + i / 256);
    return v;
}

class UsbStreamTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A private root: the lock files of parallel test processes never meet.
        std::string tmpl = (fs::temp_directory_path() / "usbstream_test.XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer it is given, so tmpl holds the real directory
        // name only after this call and m_root must be set from it afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        vx::paths::SetRoot(m_root);
        // A and B share vendor and product id and differ in location and serial number; tests that
        // fall back to "the first device" expect A while it is plugged in.
        m_a = Plug(kVid, kPid, kLocA, "SN-A100");
        m_b = Plug(kVid, kPid, kLocB, "SN-B200");
        // Same vendor, next product id: a device that a search for kPid must pass over even when
        // its location or serial number is asked for.
        m_other = Plug(kVid, kPid + 1, kLocOther, "SN-C300");
        vx::usb::InstallBus(&m_bus);
    }

    // Takes the bus out of use before the fixture's m_bus is destroyed, since InstallBus was given
    // its address. The error_code overload of remove_all keeps a failed clean-up from throwing.
    void TearDown() override
    {
        vx::usb::InstallBus(nullptr);
        vx::paths::SetRoot("");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Puts a simulated device on the bus, by default with one scanner interface numbered 0. The
    // returned pointer shares ownership, so a test can still question the device after it was
    // unplugged.
    std::shared_ptr<SimDevice>
    Plug(std::uint16_t vid, std::uint16_t pid, std::uint32_t location, std::string serial,
         std::vector<SimInterfaceSpec> interfaces = {vx::usb::ScannerInterfaceSpec(0)})
    {
        auto dev = std::make_shared<SimDevice>(DeviceId{vid, pid, location, std::move(serial)},
                                               std::move(interfaces));
        m_bus.Plug(dev);
        return dev;
    }

    // Builds the record an engine would pass. The address picks the search mode: "usb=<decimal>",
    // a serial number, or empty for the ids alone. The braces zero what is not set here, and the
    // model name comes back in Open's log line.
    static tagDevice Record(const char* address, std::uint16_t vid = kVid, std::uint16_t pid = kPid)
    {
        tagDevice d{};
        std::snprintf(d.modelName, sizeof d.modelName, "%s", "QD7176 test");
        std::snprintf(d.address, sizeof d.address, "%s", address);
        d.vendorId = vid;
        d.productId = pid;
        d.connType = LLD_CONN_USB;
        d.platformType = 11;
        return d;
    }

    // The log the fixture's streams write to.
    vx::LogFn Log()
    {
        // Streams may log from a reading thread while the test thread logs or looks lines up,
        // hence the mutex. The line is a view, so it is copied into a string before the callback
        // returns. The callback holds the fixture's address and must not be used after it.
        return [this](vx::LogLevel, std::string_view line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.emplace_back(line);
        };
    }

    // Looks for a whole line, so the expected text must match to the last character, including
    // spaces and the trailing newline where the stream writes one.
    bool Logged(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return std::find(m_log.begin(), m_log.end(), line) != m_log.end();
    }

    // A stream that found device A, holds its lock and has its interface open.
    void OpenA(CUSBStream& s)
    {
        tagDevice rec = Record(UsbAddress(kLocA).c_str());
        // The lock is taken first and the interface claimed second, the two being independent
        // steps of the stream. A failed ASSERT returns from this helper only; the calling test
        // carries on.
        ASSERT_EQ(s.GetUSBMfpDev(&rec), 0u);
        ASSERT_EQ(s.Open(&rec), 0u);
    }

    std::string m_root;
    SimBus m_bus;
    std::shared_ptr<SimDevice> m_a, m_b, m_other;
    // Guards m_log, which is filled by whichever thread runs a stream call.
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

// ---- device selection ----

struct SelectCase
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ from the other cases.
    const char* name;
    std::string address;
    std::uint16_t pid;
    // The code expected from both GetUSBMfpDev and Open. When it is not 0, the two fields below
    // are not compared.
    unsigned int result;
    std::uint32_t location; // of the device chosen
    std::uint8_t openMode;
};

// Adds the parameter through WithParamInterface rather than TestWithParam, because the fixture
// already derives from ::testing::Test and a second such base would be ambiguous.
class UsbStreamSelect : public UsbStreamTest, public ::testing::WithParamInterface<SelectCase>
{};

// Runs the same record through both entry points on separate streams. They can hold the same
// device at once because GetUSBMfpDev takes the lock file without claiming the interface, and Open
// claims the interface without taking the lock.
TEST_P(UsbStreamSelect, GetUSBMfpDevAndOpenChooseTheSameDevice)
{
    const SelectCase& c = GetParam();
    tagDevice rec = Record(c.address.c_str(), kVid, c.pid);

    CUSBStream locker;
    EXPECT_EQ(locker.GetUSBMfpDev(&rec), c.result);
    CUSBStream opener;
    EXPECT_EQ(opener.Open(&rec), c.result);
    if (c.result != 0) {
        EXPECT_FALSE(locker.HoldsLock());
        EXPECT_FALSE(opener.IsOpen());
        return;
    }
    EXPECT_EQ(locker.LocationId(), c.location);
    EXPECT_EQ(locker.OpenMode(), c.openMode);
    EXPECT_TRUE(locker.HoldsLock());
    EXPECT_TRUE(fs::exists(CUSBStream::LockPath(c.location)));
    EXPECT_EQ(opener.LocationId(), c.location);
    ASSERT_TRUE(opener.IsOpen());
    // The chosen device has one claim, made by opener, and the other two have none: the search
    // must not leave an interface claimed on a device it rejected.
    for (const auto& dev : {m_a, m_b, m_other})
        EXPECT_EQ(dev->ClaimCount(0), dev->Id().locationId == c.location ? 1 : 0)
            << std::hex << dev->Id().locationId;
}

// The cases show how the modes differ when nothing matches: an unknown location falls back to the
// first device with the ids and still reports mode 1, while an unknown serial number gives 1 with
// no fallback. The ids have to match in each mode. "SN-B20" is a prefix of "SN-B200" and must not
// match, so serial numbers are compared whole, ignoring case.
INSTANTIATE_TEST_SUITE_P(
    Addresses, UsbStreamSelect,
    ::testing::Values(
        SelectCase{"EmptyAddressTakesTheFirstWithTheIds", "", kPid, 0, kLocA, 0},
        SelectCase{"LocationIdPicksThatDevice", UsbAddress(kLocB), kPid, 0, kLocB, 1},
        SelectCase{"UnknownLocationFallsBackToTheFirst", "usb=12345", kPid, 0, kLocA, 1},
        SelectCase{"LocationOfAnotherProductFallsBack", UsbAddress(kLocOther), kPid, 0, kLocA, 1},
        SelectCase{"SerialNumberIgnoresCase", "sn-b200", kPid, 0, kLocB, 2},
        SelectCase{"SerialNumberExact", "SN-B200", kPid, 0, kLocB, 2},
        SelectCase{"SerialOfAnotherProductIsNotFound", "SN-C300", kPid, 1, 0, 2},
        SelectCase{"UnknownSerialNumberIsNotFound", "SN-B20", kPid, 1, 0, 2},
        SelectCase{"NoDeviceWithTheIds", "", 0x4444, 1, 0, 0},
        SelectCase{"LocationWithoutAnyDeviceOfTheIds", "usb=1", 0x4444, 1, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the lines of both search paths. Each call prefixes its lines with its own name, so the
// same location line is expected once as GetUSBMfpDev and once as Open.
TEST_F(UsbStreamTest, SearchLogsItsSteps)
{
    tagDevice rec = Record(UsbAddress(kLocB).c_str());
    CUSBStream s(Log());
    ASSERT_EQ(s.GetUSBMfpDev(&rec), 0u);
    char line[64];
    std::snprintf(line, sizeof line, "CUSBStream::GetUSBMfpDev:locationID:0x%x\n", kLocB);
    EXPECT_TRUE(Logged(line));
    EXPECT_TRUE(Logged("CUSBStream::GetUSBMfpDev: open device with locationID\n"));
    ASSERT_EQ(s.Open(&rec), 0u);
    EXPECT_TRUE(Logged("CUSBStream::Open:Usb name --:( QD7176 test )\n"));
    std::snprintf(line, sizeof line, "CUSBStream::Open:locationID:0x%x\n", kLocB);
    EXPECT_TRUE(Logged(line));

    // A separate stream on device A, selected by serial number in lower case; A's interface is
    // still free because the first stream opened B.
    tagDevice bySerial = Record("sn-a100");
    CUSBStream t(Log());
    ASSERT_EQ(t.Open(&bySerial), 0u);
    EXPECT_TRUE(Logged("CUSBStream::Open: open device with SN\n"));
    EXPECT_TRUE(Logged("Find scanner.\n"));
}

// ---- the interface and its pipes ----

TEST_F(UsbStreamTest, OpenAssignsTheFirstPipeOfEachKind)
{
    SimInterfaceSpec spec;
    spec.number = 0;
    // A pipe index is the endpoint's 1-based place in this list, not its address: 0x81 is pipe 1
    // and 0x02 is pipe 2. Pipes 4 and 6 are a second bulk OUT and a second interrupt IN, which
    // must be ignored. The packet sizes prove it: 512 comes from pipe 3 and not 256 from pipe 4,
    // and 8 comes from pipe 5 and not 32 from pipe 6.
    spec.alternates.push_back(
        {SimEndpoint{0x81, TransferType::Interrupt, 16}, SimEndpoint{0x02, TransferType::Bulk, 64},
         SimEndpoint{0x83, TransferType::Bulk, 512}, SimEndpoint{0x04, TransferType::Bulk, 256},
         SimEndpoint{0x05, TransferType::Interrupt, 8},
         SimEndpoint{0x86, TransferType::Interrupt, 32}});
    Plug(kVid, 0x5000, Location(3, {1}), "", {spec});
    tagDevice rec = Record("", kVid, 0x5000);
    CUSBStream s(Log());
    ASSERT_EQ(s.Open(&rec), 0u);
    EXPECT_EQ(s.InterruptInPipe(), 1);
    EXPECT_EQ(s.BulkOutPipe(), 2);
    EXPECT_EQ(s.BulkInPipe(), 3);
    EXPECT_EQ(s.InterruptOutPipe(), 5);
    EXPECT_EQ(s.BulkPacketSize(), 512);    // the last bulk pipe assigned
    EXPECT_EQ(s.InterruptPacketSize(), 8); // the last interrupt pipe assigned
    // Closing also forgets the pipes, so the indices and the packet size return to 0, which means
    // none.
    ASSERT_EQ(s.Close(), 0u);
    EXPECT_EQ(s.BulkInPipe(), 0);
    EXPECT_EQ(s.InterruptInPipe(), 0);
    EXPECT_EQ(s.BulkPacketSize(), 0);
}

// Two devices check the two halves of the rule. On the first, interface 0 has no bulk pipes, so
// interface 1 wins. On the second, both interfaces qualify and number 0 wins although number 2 is
// listed first.
TEST_F(UsbStreamTest, TheScannerInterfaceIsTheOneWithBulkPipesNumberZeroFirst)
{
    SimInterfaceSpec interruptOnly;
    interruptOnly.number = 0;
    interruptOnly.alternates.push_back({SimEndpoint{0x81, TransferType::Interrupt, 8}});
    const auto first =
        Plug(kVid, 0x5001, Location(3, {2}), "", {interruptOnly, vx::usb::ScannerInterfaceSpec(1)});
    tagDevice rec = Record("", kVid, 0x5001);
    CUSBStream s(Log());
    ASSERT_EQ(s.Open(&rec), 0u);
    EXPECT_EQ(s.InterfaceNumber(), 1);
    EXPECT_EQ(first->ClaimCount(0), 0); // looked at and let go

    const auto second = Plug(kVid, 0x5002, Location(3, {3}), "",
                             {vx::usb::ScannerInterfaceSpec(2), vx::usb::ScannerInterfaceSpec(0)});
    tagDevice rec2 = Record("", kVid, 0x5002);
    CUSBStream t(Log());
    ASSERT_EQ(t.Open(&rec2), 0u);
    EXPECT_EQ(t.InterfaceNumber(), 0);
    EXPECT_EQ(second->ClaimCount(2), 0);
}

TEST_F(UsbStreamTest, PipesOfAlternateSettingOneWhenSettingZeroHasNone)
{
    SimInterfaceSpec spec = vx::usb::ScannerInterfaceSpec(0);
    // Puts an empty endpoint list in front, so the usual scanner endpoints move to alternate
    // setting 1. The pipe numbers expected below are the usual 1, 2 and 3, counted within the
    // setting in use.
    spec.alternates.insert(spec.alternates.begin(), std::vector<SimEndpoint>{});
    Plug(kVid, 0x5003, Location(3, {4}), "", {spec});
    tagDevice rec = Record("", kVid, 0x5003);
    CUSBStream s(Log());
    ASSERT_EQ(s.Open(&rec), 0u);
    EXPECT_EQ(s.BulkOutPipe(), 1);
    EXPECT_EQ(s.BulkInPipe(), 2);
    EXPECT_EQ(s.InterruptInPipe(), 3);
}

// Neither stream takes the lock file here, so the busy code comes from the interface claim alone.
// Two streams of one process count as two clients, and the second can open as soon as the first
// has closed.
TEST_F(UsbStreamTest, AnInterfaceHeldByAnotherClientIsBusy)
{
    tagDevice rec = Record(UsbAddress(kLocA).c_str());
    CUSBStream first(Log());
    ASSERT_EQ(first.Open(&rec), 0u);
    CUSBStream second(Log());
    EXPECT_EQ(second.Open(&rec), 5u);
    EXPECT_FALSE(second.IsOpen());
    ASSERT_EQ(first.Close(), 0u);
    EXPECT_EQ(second.Open(&rec), 0u);
}

TEST_F(UsbStreamTest, CallsWithoutAnInterfaceOrBufferAreRefused)
{
    CUSBStream s(Log());
    std::uint8_t buf[8];
    // Starts at a value other than 0, so the check after Read shows that the count is written even
    // when the call is refused.
    unsigned int n = 5;
    EXPECT_EQ(s.Read(buf, 8, &n), 1u);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(s.Write(buf, 8, &n), 1u);
    EXPECT_EQ(s.Read(buf, 8), 1u);
    EXPECT_EQ(s.Write(buf, 8), 1u);
    unsigned int len = 8;
    EXPECT_EQ(s.ReadInterrupt(buf, &len), 1u);
    EXPECT_EQ(s.AbortInterrupt(), 1u);
    EXPECT_EQ(s.Close(), 0u);
    EXPECT_EQ(s.Open(nullptr), 20u);
    EXPECT_EQ(s.GetUSBMfpDev(nullptr), 20u);

    // From here the interface is open, so the code changes from 1 to 20: the arguments are now
    // what is wrong. A length of 0 is refused like a null pointer.
    OpenA(s);
    EXPECT_EQ(s.Read(nullptr, 8, &n), 20u);
    EXPECT_EQ(s.Read(buf, 0, &n), 20u);
    EXPECT_EQ(s.Write(nullptr, 8, &n), 20u);
    EXPECT_EQ(s.Write(buf, 0, &n), 20u);
    len = 0;
    EXPECT_EQ(s.ReadInterrupt(buf, &len), 20u);
    EXPECT_EQ(s.ReadInterrupt(buf, nullptr), 20u);
    EXPECT_EQ(s.ReadInterrupt(nullptr, &len), 20u);
}

// ---- bulk transfers ----

TEST_F(UsbStreamTest, ReadsComeInPiecesOfAtMost4096Bytes)
{
    CUSBStream s(Log());
    OpenA(s);
    const auto data = Pattern(10000);
    m_a->FeedIn(kBulkIn, data.data(), data.size());
    std::vector<std::uint8_t> got(10000);
    ASSERT_EQ(s.Read(got.data(), 10000), 0u);
    EXPECT_EQ(got, data);
    // 10000 bytes are asked for as 4096 + 4096 + 1808; the last piece is only what is still
    // missing.
    EXPECT_EQ(m_a->ReadRequests(kBulkIn), (std::vector<std::size_t>{4096, 4096, 1808}));
}

// The device delivers 3000 bytes and, 30 ms later, the other 7000. The first request for 4096 gets
// 3000, the next asks for 4096 of the missing 7000, and the last for the remaining 2904, so each
// request is sized from what has arrived and not from fixed offsets.
TEST_F(UsbStreamTest, AReadWaitsForTheRestOfShortTransfers)
{
    CUSBStream s(Log());
    OpenA(s);
    s.SetTimeOutMs(5000);
    const auto data = Pattern(10000);
    m_a->FeedIn(kBulkIn, data.data(), 3000);
    std::thread device([&] {
        std::this_thread::sleep_for(30ms);
        m_a->FeedIn(kBulkIn, data.data() + 3000, 7000);
    });
    std::vector<std::uint8_t> got(10000);
    unsigned int count = 0;
    const unsigned int ret = s.Read(got.data(), 10000, &count);
    // Joined before any ASSERT can leave the test: destroying a std::thread that is still joinable
    // ends the program.
    device.join();
    ASSERT_EQ(ret, 0u);
    EXPECT_EQ(count, 10000u);
    EXPECT_EQ(got, data);
    EXPECT_EQ(m_a->ReadRequests(kBulkIn), (std::vector<std::size_t>{4096, 4096, 2904}));
}

TEST_F(UsbStreamTest, AReadWithoutDataEndsAfterTheTimeOutWith2)
{
    CUSBStream s(Log());
    OpenA(s);
    EXPECT_EQ(s.TimeOutMs(), 120000u); // the default
    s.SetMFPTimeOut(30);
    EXPECT_EQ(s.TimeOutMs(), 30000u);

    // Short enough for a test, and set after the whole-second setter, which would otherwise leave
    // 30 s in force.
    s.SetTimeOutMs(150);
    const auto data = Pattern(100);
    // 100 of the 300 bytes are ready, so the read gets these first and only then runs into its
    // time-out while waiting for the rest.
    m_a->FeedIn(kBulkIn, data.data(), data.size());
    std::vector<std::uint8_t> got(300);
    unsigned int count = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(s.Read(got.data(), 300, &count), 2u);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 150ms);
    // The upper bound lies below both the 30 s and the 120 s used earlier, so it shows that the
    // 150 ms setting took effect, with ample room for a slow machine.
    EXPECT_LT(waited, 20s);
    EXPECT_EQ(count, 100u); // what did arrive is reported
    EXPECT_TRUE(
        Logged("SWLLD: ReadDataToBuffer from USB failed, unknowed error, ret = 0xe00002d6.\n"));
    // The overload without a count treats the short read as a failure too and adds a log line of
    // its own.
    EXPECT_EQ(s.Read(got.data(), 300), 2u);
    EXPECT_TRUE(Logged("CUSBStream::Read(): Read() failed!\n"));
}

// Writes are not cut into 4096-byte pieces as reads are: the device sees 10000 bytes in one
// transfer. The second write stays a transfer of its own and is not joined to the first.
TEST_F(UsbStreamTest, AWriteIsOneTransferOfTheWholeBuffer)
{
    CUSBStream s(Log());
    OpenA(s);
    const auto data = Pattern(10000);
    unsigned int count = 0;
    ASSERT_EQ(s.Write(data.data(), 10000, &count), 0u);
    EXPECT_EQ(count, 10000u);
    ASSERT_EQ(s.Write(data.data(), 12), 0u);
    const auto writes = m_a->Writes(kBulkOut);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], data);
    EXPECT_EQ(writes[1].size(), 12u);
}

TEST_F(UsbStreamTest, AStalledBulkPipeGives2)
{
    CUSBStream s(Log());
    OpenA(s);
    m_a->Stall(kBulkOut);
    std::uint8_t b[4] = {};
    // A leftover value that the failed write must replace with 0.
    unsigned int count = 9;
    EXPECT_EQ(s.Write(b, 4, &count), 2u);
    EXPECT_EQ(count, 0u);
    // Fails again, since a write does not clear the stall by itself; that is left to Close.
    EXPECT_EQ(s.Write(b, 4), 2u);
    EXPECT_TRUE(Logged("CUSBStream::Write(): Write failed! ret = 2\n"));
    // Close clears the stall on both sides: the next session writes again.
    ASSERT_EQ(s.Close(), 0u);
    tagDevice rec = Record(UsbAddress(kLocA).c_str());
    ASSERT_EQ(s.Open(&rec), 0u);
    EXPECT_EQ(s.Write(b, 4), 0u);
}

// The drain reads larger pieces than Read does: 25000 bytes come as 10240 + 10240 + 4520, and a
// read that brings 0 bytes follows. One log line per read makes the sizes visible.
TEST_F(UsbStreamTest, ResetPipeDrainsWhatTheDeviceStillHas)
{
    CUSBStream s(Log());
    OpenA(s);
    const auto data = Pattern(25000);
    m_a->FeedIn(kBulkIn, data.data(), data.size());
    ASSERT_EQ(s.ResetPipe(), 0u);
    EXPECT_TRUE(Logged("clearRemainData: actLen = 10240\n"));
    EXPECT_TRUE(Logged("clearRemainData: actLen = 4520\n"));
    EXPECT_TRUE(Logged("clearRemainData: actLen = 0\n"));
    EXPECT_TRUE(Logged("CUSBStream::IOCTL_RESET_PIPE\n"));
    // The pipe should now be empty, so the read below is meant to time out; without this it would
    // wait for the default 120 s.
    s.SetTimeOutMs(50);
    std::uint8_t b;
    EXPECT_EQ(s.Read(&b, 1), 2u); // nothing left
}

// ---- the device goes away ----

TEST_F(UsbStreamTest, ADeviceRemovedMidTransferGives1AndLeavesNothingBehind)
{
    // Taken before the stream exists and compared after the inner block has destroyed both
    // streams, so a descriptor left open by the search, the lock or the close would show as a
    // difference.
    const int fdsBefore = OpenFdCount();
    {
        CUSBStream s(Log());
        OpenA(s);
        ASSERT_TRUE(s.HoldsLock());
        std::vector<std::uint8_t> got(10000);
        auto reading = std::async(std::launch::async, [&] { return s.Read(got.data(), 10000); });
        auto interrupt = std::async(std::launch::async, [&] {
            std::uint8_t packet[8];
            unsigned int len = sizeof packet;
            return s.ReadInterrupt(packet, &len);
        });
        // Half of what the reader asked for, so it is still waiting for the other 5000 bytes when
        // the device is unplugged.
        const auto part = Pattern(5000);
        m_a->FeedIn(kBulkIn, part.data(), part.size());
        // Gives both threads time to reach their waits, so that the removal interrupts running
        // transfers.
        std::this_thread::sleep_for(50ms);
        m_bus.Unplug(kLocA);
        // The read time-out is still 120 s and the interrupt read has none, so finishing within 10
        // s means the removal itself ended them.
        ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(reading.get(), 1u);
        ASSERT_EQ(interrupt.wait_for(10s), std::future_status::ready);
        EXPECT_EQ(interrupt.get(), 1u);
        EXPECT_TRUE(Logged(" ReadDataToBuffer from USB failed, ret = kIOReturnNoDevice.\n"));
        EXPECT_TRUE(Logged(" ReadInterrupt from USB failed, ret = kIOReturnNoDevice.\n"));
        std::uint8_t b[4] = {};
        EXPECT_EQ(s.Write(b, 4), 1u);

        // The engine's close: the interface, then the lock.
        EXPECT_EQ(s.Close(), 0u);
        EXPECT_FALSE(s.IsOpen());
        // Close has to give the claim back even though the device is gone. The fixture's pointer
        // keeps the simulated device alive for this check.
        EXPECT_EQ(m_a->ClaimCount(0), 0);
        EXPECT_EQ(s.UnLockScanner(), 0u);
        EXPECT_FALSE(s.HoldsLock());

        // Gone means gone: no stream finds it any more.
        CUSBStream again(Log());
        tagDevice rec = Record(UsbAddress(kLocA).c_str());
        EXPECT_EQ(again.Open(&rec), 0u); // falls back to the first device left: B
        EXPECT_EQ(again.LocationId(), kLocB);
    }
    EXPECT_EQ(OpenFdCount(), fdsBefore);
    // The lock is free for anyone.
    const int fd = ::open(CUSBStream::LockPath(kLocA).c_str(), O_RDONLY | O_CLOEXEC);
    // Opened without O_CREAT, so this also shows that the lock file is still there. A read-only
    // descriptor is enough for flock.
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

// ---- the lock file ----

// Runs GetUSBMfpDev for `address` in a child process; its result code, or -1
// when the child failed. `busyLogged` tells whether the child logged the busy line.
int GetUSBMfpDevInChild(const std::string& address, bool* busyLogged)
{
    // The child answers through this pipe with two bytes: the result code and whether the busy
    // line was logged.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return -1;
    // The child gets a copy of the simulated bus and of the root path, so it finds the same
    // devices and the same lock path. What it does to its copy of the bus is not seen by the
    // parent; the lock file is what the two processes share.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        std::vector<std::string> lines;
        const vx::LogFn log = [&](vx::LogLevel, std::string_view line) {
            lines.emplace_back(line);
        };
        tagDevice rec{};
        std::snprintf(rec.address, sizeof rec.address, "%s", address.c_str());
        rec.vendorId = kVid;
        rec.productId = kPid;
        unsigned char reply[2];
        {
            // The inner block destroys the stream, and so drops its lock, before the answer is
            // sent. The parent can then start another child without racing this one for the lock.
            CUSBStream s(log);
            reply[0] = static_cast<unsigned char>(s.GetUSBMfpDev(&rec));
        }
        reply[1] = std::find(lines.begin(), lines.end(), "GetUSBMfpDev: scanner may be busy.\n") !=
                   lines.end();
        // _exit skips destructors and exit handlers, so the child does not run the parent's test
        // clean-up, which would remove the shared root directory.
        const bool ok = ::write(pipeFds[1], reply, 2) == 2;
        ::_exit(ok ? 0 : 1);
    }
    ::close(pipeFds[1]);
    unsigned char reply[2] = {};
    // The parent has closed its own write end by now. If the child dies without answering, the
    // read therefore ends with 0 bytes and does not block. A failed fork skips the read and gives
    // -1 below.
    const bool got = pid > 0 && ::read(pipeFds[0], reply, 2) == 2;
    ::close(pipeFds[0]);
    int status = 0;
    if (pid > 0)
        ::waitpid(pid, &status, 0);
    // Needs both a complete answer and a clean exit. On failure *busyLogged keeps its old value.
    if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    *busyLogged = reply[1] != 0;
    return reply[0];
}

// Follows the lock through its states as another process sees it: held, kept when asked for again,
// released, and taken once more. flock belongs to an open file, not to a process, so the child's
// own open of the path competes with the parent's although the child was forked from it.
TEST_F(UsbStreamTest, ASecondProcessFindsTheScannerBusy)
{
    CUSBStream s(Log());
    tagDevice rec = Record(UsbAddress(kLocA).c_str());
    ASSERT_EQ(s.GetUSBMfpDev(&rec), 0u);

    bool busyLogged = false;
    EXPECT_EQ(GetUSBMfpDevInChild(UsbAddress(kLocA), &busyLogged), 5);
    EXPECT_TRUE(busyLogged);
    // Another scanner is not affected.
    EXPECT_EQ(GetUSBMfpDevInChild(UsbAddress(kLocB), &busyLogged), 0);
    EXPECT_FALSE(busyLogged);

    // Asking again in the holding process keeps the lock.
    EXPECT_EQ(s.GetUSBMfpDev(&rec), 0u);
    EXPECT_EQ(GetUSBMfpDevInChild(UsbAddress(kLocA), &busyLogged), 5);

    ASSERT_EQ(s.UnLockScanner(), 0u);
    EXPECT_EQ(GetUSBMfpDevInChild(UsbAddress(kLocA), &busyLogged), 0);
    EXPECT_FALSE(busyLogged);

    // LockScanner takes it again by the stored location id.
    ASSERT_EQ(s.LockScanner(), 0u);
    EXPECT_EQ(GetUSBMfpDevInChild(UsbAddress(kLocA), &busyLogged), 5);
}

TEST_F(UsbStreamTest, TheLockOfAProcessThatDiedIsFree)
{
    // Carries the child's result code to the parent. Waiting for that byte makes sure the child
    // already holds the lock when the parent tries to take it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(ready[0]);
        tagDevice rec = Record(UsbAddress(kLocA).c_str());
        // On the heap and never deleted, so no destructor releases the lock; the child then pauses
        // until it is killed.
        auto* s = new CUSBStream; // never closed: the process just ends
        const unsigned char ret = static_cast<unsigned char>(s->GetUSBMfpDev(&rec));
        (void)!::write(ready[1], &ret, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    // A value that is no success code, so an answer that never came cannot pass for 0.
    unsigned char childRet = 0xFF;
    ASSERT_EQ(::read(ready[0], &childRet, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(childRet, 0);
    CUSBStream s(Log());
    tagDevice rec = Record(UsbAddress(kLocA).c_str());
    EXPECT_EQ(s.GetUSBMfpDev(&rec), 5u);
    ::kill(pid, SIGKILL);
    // Reaping the child comes before the retry: once waitpid has returned, the kernel has closed
    // the child's descriptors and with them dropped the lock. Right after kill alone, the lock
    // could still be held.
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(s.GetUSBMfpDev(&rec), 0u);
}

TEST_F(UsbStreamTest, LockScannerReportsBusyWithItsOwnLine)
{
    CUSBStream holder(Log());
    OpenA(holder);
    // A second open file of the lock competes like another process would.
    const int fd = ::open(CUSBStream::LockPath(kLocA).c_str(), O_RDONLY | O_CLOEXEC);
    // Opening the file while holder has the lock is fine, because only flock competes. The order
    // below matters: holder lets go first, then this descriptor takes the lock, and holder must
    // find it busy until the descriptor is closed.
    ASSERT_GE(fd, 0);
    holder.UnLockScanner();
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(holder.LockScanner(), 5u);
    EXPECT_TRUE(Logged("LockScanner: scanner may be busy.\n"));
    ::close(fd);
    EXPECT_EQ(holder.LockScanner(), 0u);
}

TEST_F(UsbStreamTest, TheLockFileIsSharedReadableAndNeverWritable)
{
    // With this mask a file created with mode 0644 would end up as 0600. The 0644 expected below
    // therefore means the stream sets the mode itself. The old mask is restored before the first
    // ASSERT, so a failure does not leave it changed for later tests.
    const mode_t oldMask = ::umask(077); // a strict umask must not lock other users out
    CUSBStream s(Log());
    tagDevice rec = Record(UsbAddress(kLocB).c_str());
    const unsigned int ret = s.GetUSBMfpDev(&rec);
    ::umask(oldMask);
    ASSERT_EQ(ret, 0u);
    const std::string path = CUSBStream::LockPath(kLocB);
    EXPECT_EQ(path, vx::paths::TempDir() + "/.vxm_scan_lock_usb_" + std::to_string(int(kLocB)));
    struct stat st
    {};
    // lstat looks at the path itself, so a symbolic link would not pass as a regular file.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask 07777 drops the file type but keeps the set-id and sticky bits, which must be clear
    // as well.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_size, 0);
    // It stays after the lock is let go.
    s.UnLockScanner();
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(UsbStreamTest, LocationIdsPastTwoToThe31AreWrittenSigned)
{
    // 0x80100000 is 2148532224 unsigned; less 2^32 it is -2146435072, the number in the file name.
    EXPECT_EQ(CUSBStream::LockPath(0x80100000u),
              vx::paths::TempDir() + "/.vxm_scan_lock_usb_-2146435072");
}

struct PlantCase
{
    const char* name;
    // Whether the link points to a file that exists. If so, that file must stay untouched; if not,
    // it must not come into being.
    bool targetExists;
};

class UsbStreamPlantedLink : public UsbStreamTest, public ::testing::WithParamInterface<PlantCase>
{};

// Places a link at the lock path before the stream gets there. The stream must report 5, hold no
// lock and leak no descriptor, and the link's target must show no trace: same mode, same content,
// not locked, not created.
TEST_P(UsbStreamPlantedLink, ASymbolicLinkAtTheLockPathIsNotFollowed)
{
    const std::string victim = m_root + "/victim";
    if (GetParam().targetExists) {
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the search. The mode 0600 set next differs from the lock file's 0644, so a mode change
        // through the link would be seen.
        std::ofstream(victim) << "keep me";
        ::chmod(victim.c_str(), 0600);
    }
    const std::string path = CUSBStream::LockPath(kLocA);
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);

    const int fdsBefore = OpenFdCount();
    CUSBStream s(Log());
    tagDevice rec = Record(UsbAddress(kLocA).c_str());
    EXPECT_EQ(s.GetUSBMfpDev(&rec), 5u);
    EXPECT_FALSE(s.HoldsLock());
    EXPECT_TRUE(Logged("GetUSBMfpDev: create " + path + " fail! \n"));
    EXPECT_EQ(OpenFdCount(), fdsBefore);

    struct stat st
    {};
    if (GetParam().targetExists) {
        ASSERT_EQ(::stat(victim.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u); // not re-moded
        std::ifstream in(victim);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "keep me");
        // Not locked through the link either.
        const int fd = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // Succeeds only if nobody holds a lock on the target, so the stream did not lock it by way
        // of the link.
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        ::close(fd);
    } else {
        EXPECT_NE(::lstat(victim.c_str(), &st), 0); // not created through the link
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, UsbStreamPlantedLink,
                         ::testing::Values(PlantCase{"DanglingLink", false},
                                           PlantCase{"LinkToAnotherFile", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here. The
// call runs on another thread so that the 10 s limit can detect this; the expected answer is 5,
// since something other than a regular file is at the path.
TEST_F(UsbStreamTest, AFifoAtTheLockPathNeitherBlocksNorLocks)
{
    const std::string path = CUSBStream::LockPath(kLocA);
    ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
    CUSBStream s(Log());
    tagDevice rec = Record(UsbAddress(kLocA).c_str());
    auto result = std::async(std::launch::async, [&] { return s.GetUSBMfpDev(&rec); });
    ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(result.get(), 5u);
    EXPECT_FALSE(s.HoldsLock());
}

// Uses no fixture, so there is neither a simulated bus nor a private root.
TEST(UsbStreamSystemBus, AScannerThatIsNotThereIsNotFound)
{
    // The libusb bus of this machine (often no USB at all): the search must
    // come back with 1, not hang or crash.
    vx::usb::InstallBus(nullptr);
    tagDevice rec{};
    std::snprintf(rec.address, sizeof rec.address, "usb=%u", Location(250, {9}));
    // The ids matter as much as the location: an unknown location falls back to the first device
    // with these ids, so they must belong to no device on the machine.
    rec.vendorId = 0xFFFF;
    rec.productId = 0xFFFE;
    CUSBStream s;
    EXPECT_EQ(s.Open(&rec), 1u);
    EXPECT_EQ(s.GetUSBMfpDev(&rec), 1u);
    EXPECT_FALSE(s.HoldsLock());
}

// ---- the interrupt pipe ----

TEST_F(UsbStreamTest, ReadInterruptReturnsOnePacket)
{
    CUSBStream s(Log());
    OpenA(s);
    const std::uint8_t packet[] = {'V', 3, 4, 1, 2, 0, 1};
    m_a->FeedIn(kIntIn, packet, sizeof packet);
    std::uint8_t buf[8] = {};
    unsigned int len = sizeof buf;
    ASSERT_EQ(s.ReadInterrupt(buf, &len), 0u);
    // The length goes in as the buffer size 8 and comes back as the packet's 7 bytes. One request
    // is made, so a packet shorter than the buffer ends the read, unlike a bulk read, which waits
    // for the rest.
    EXPECT_EQ(len, 7u);
    EXPECT_EQ(std::memcmp(buf, packet, 7), 0);
    EXPECT_EQ(m_a->ReadRequests(kIntIn), (std::vector<std::size_t>{8}));
}

TEST_F(UsbStreamTest, AbortInterruptFromAnotherThreadEndsTheWait)
{
    CUSBStream s(Log());
    OpenA(s);
    // Signals that the thread is running, which is just before ReadInterrupt is called; the sleep
    // that follows covers the step from there into the wait.
    std::promise<void> started;
    auto reading = std::async(std::launch::async, [&] {
        started.set_value();
        std::uint8_t buf[8];
        unsigned int len = sizeof buf;
        return s.ReadInterrupt(buf, &len);
    });
    started.get_future().wait();
    std::this_thread::sleep_for(
        30ms); // most often the read is waiting by now; either way it must end
    EXPECT_EQ(s.AbortInterrupt(), 0u);
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(reading.get(), 2u);
    EXPECT_TRUE(Logged("ReadInterrupt from USB failed, unknowed error, ret = 0xe00002eb.\n"));
}

TEST_F(UsbStreamTest, AnAbortBeforeTheReadIsNotLost)
{
    CUSBStream s(Log());
    OpenA(s);
    // No read is pending, so the abort has to be remembered by the stream and must end the read
    // started below.
    ASSERT_EQ(s.AbortInterrupt(), 0u);
    std::uint8_t buf[8];
    unsigned int len = sizeof buf;
    auto reading = std::async(std::launch::async, [&] { return s.ReadInterrupt(buf, &len); });
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready) << "the abort was lost";
    EXPECT_EQ(reading.get(), 2u);
    // It was used up: the next read gets the next packet.
    const std::uint8_t packet[] = {'V', 1, 2, 3, 4, 5, 6};
    m_a->FeedIn(kIntIn, packet, sizeof packet);
    // ReadInterrupt uses this as both input and output, so the buffer size is set anew before each
    // call.
    len = sizeof buf;
    EXPECT_EQ(s.ReadInterrupt(buf, &len), 0u);
    EXPECT_EQ(len, 7u);
}

// Close discards an abort that no read has used up. The first read of the new session must
// therefore deliver the packet with 0 and not end with 2.
TEST_F(UsbStreamTest, AnAbortDoesNotOutliveTheSession)
{
    CUSBStream s(Log());
    OpenA(s);
    ASSERT_EQ(s.AbortInterrupt(), 0u);
    ASSERT_EQ(s.Close(), 0u);
    tagDevice rec = Record(UsbAddress(kLocA).c_str());
    ASSERT_EQ(s.Open(&rec), 0u);
    const std::uint8_t packet[] = {'V', 1, 2, 3, 4, 5, 6};
    m_a->FeedIn(kIntIn, packet, sizeof packet);
    std::uint8_t buf[8];
    unsigned int len = sizeof buf;
    EXPECT_EQ(s.ReadInterrupt(buf, &len), 0u);
}

TEST_F(UsbStreamTest, AStalledInterruptPipeIsClearedAndGives2)
{
    CUSBStream s(Log());
    OpenA(s);
    // A stalled pipe makes the first read fail with 2 but also clears the stall, so the caller can
    // simply read again; the second read below proves it by receiving a packet.
    m_a->Stall(kIntIn);
    std::uint8_t buf[8];
    unsigned int len = sizeof buf;
    EXPECT_EQ(s.ReadInterrupt(buf, &len), 2u);
    EXPECT_TRUE(Logged("ClearPipeStall IO Error 0x00000000"));
    const std::uint8_t packet[] = {'V', 1, 2, 3, 4, 5, 6};
    m_a->FeedIn(kIntIn, packet, sizeof packet);
    len = sizeof buf;
    auto reading = std::async(std::launch::async, [&] { return s.ReadInterrupt(buf, &len); });
    ASSERT_EQ(reading.wait_for(10s), std::future_status::ready) << "the stall was not cleared";
    EXPECT_EQ(reading.get(), 0u);
    EXPECT_EQ(len, 7u);
}

// ---- the panel packet ----

TEST_F(UsbStreamTest, APanelPacketFillsTheButtonRecord)
{
    CUSBStream s(Log());
    OpenA(s);
    const std::uint8_t packet[] = {'V', 1, 2, 3, 4, 5, 6};
    m_a->FeedIn(kIntIn, packet, sizeof packet);
    tagPanelScanButtonInfo info{};
    ASSERT_EQ(ReadPanelEvent(s, &info), 0u);
    // The record starts with the valid flag, set to 1, followed by the seven packet bytes in their
    // order, the tag 'V' first.
    const std::uint8_t expected[8] = {1, 'V', 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(std::memcmp(&info, expected, 8), 0);
}

struct PacketCase
{
    const char* name;
    // The raw bytes handed to the decoder; they may be empty.
    std::vector<std::uint8_t> packet;
};

class PanelPacketNotAnEvent : public ::testing::TestWithParam<PacketCase>
{};

TEST_P(PanelPacketNotAnEvent, OnlyClearsValid)
{
    tagPanelScanButtonInfo info;
    // Fills the record with a marker, so a field the decoder leaves alone still reads 0xEE. For a
    // packet that is no event, valid must become 0 and the checked fields must keep the marker.
    std::memset(&info, 0xEE, sizeof info);
    DecodePanelPacket(GetParam().packet.data(), GetParam().packet.size(), &info);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(info.tag, 0xEE);
    EXPECT_EQ(info.mergeScan, 0xEE);
}

// The second case has the right tag but 4 bytes where a panel event has 7, so the tag alone does
// not make a packet an event.
INSTANTIATE_TEST_SUITE_P(Packets, PanelPacketNotAnEvent,
                         ::testing::Values(PacketCase{"OtherTag", {'W', 1, 2, 3, 4, 5, 6}},
                                           PacketCase{"ShortPanelPacket", {'V', 1, 2, 3}},
                                           PacketCase{"Empty", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UsbStreamTest, AFailedPanelReadLeavesTheRecordAlone)
{
    CUSBStream s(Log());
    OpenA(s);
    // Queued in advance so that the panel read fails at once with 2 and needs no second thread.
    s.AbortInterrupt();
    tagPanelScanButtonInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(ReadPanelEvent(s, &info), 2u);
    // A failed read does not even clear valid, unlike a packet that is no event. Callers must look
    // at the return code before the flag.
    EXPECT_EQ(info.valid, 0xEE);
    // The abort is used up by now, so the null record has to be refused before any waiting starts.
    EXPECT_EQ(ReadPanelEvent(s, nullptr), 20u);
}

// A panel watcher checks its stop flag, then waits; the stopping thread sets
// the flag, then aborts. Whichever order the two threads meet in, the watcher
// must end: an abort that falls between its check and its read is kept.
TEST_F(UsbStreamTest, AStoppedPanelWatcherAlwaysEnds)
{
    CUSBStream s(Log());
    OpenA(s);
    // Many short rounds let the stop fall at different points of the watcher's loop: before its
    // check, between check and read, or during the wait.
    for (int round = 0; round < 200; ++round) {
        std::atomic<bool> stop{false};
        std::atomic<int> events{0};
        auto watcher = std::async(std::launch::async, [&] {
            while (!stop.load()) {
                tagPanelScanButtonInfo info{};
                if (ReadPanelEvent(s, &info) == 0 && info.valid)
                    ++events;
            }
        });
        // In odd rounds a packet arrives as well, so the stop can also meet a watcher that is busy
        // with an event; giving up the processor in every third round varies the timing further.
        if (round % 2) {
            const std::uint8_t packet[] = {'V', 1, 2, 3, 4, 5, 6};
            m_a->FeedIn(kIntIn, packet, sizeof packet);
        }
        if (round % 3 == 0)
            std::this_thread::yield();
        // The flag must be set before the abort. The other way round, the watcher could use up the
        // abort, still see the flag unset and wait again with nothing left to wake it.
        stop.store(true);
        s.AbortInterrupt();
        ASSERT_EQ(watcher.wait_for(10s), std::future_status::ready) << "round " << round;
        watcher.get();
        // An abort the watcher did not need ends with the session.
        s.Close();
        // Close kept the lock from OpenA, so opening the interface again is enough for the next
        // round.
        tagDevice rec = Record(UsbAddress(kLocA).c_str());
        ASSERT_EQ(s.Open(&rec), 0u);
    }
}

} // namespace
