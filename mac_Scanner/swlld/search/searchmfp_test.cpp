/*
 * Tests the device search from the support table up to the lld functions and the network stream's
 * look-up of a moved device. The USB tests plug devices into a simulated bus, which is installed
 * as the current bus and taken out again before the bus object dies. The network tests inject
 * interfaces, a fake clock and a probe factory, so replies come from a script and time-outs move
 * only the fake clock. The lld tests set the same kind of dependencies globally, and both the lld
 * search and the stream's look-up draw their probes from them.
 */
#include "mac_Scanner/swlld/search/searchmfp.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <set>

#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "mac_Scanner/swlld/search/lldsearch.h"
#include "mac_Scanner/swlld/search/searchtest_util.h"
#include "platform/usb/usbsim.h"

namespace vx::search {
namespace {

using testing::DeviceAttrs;
using testing::DnsReply;
using testing::Reply;
using testing::ScriptedProbe;
using testing::SlpReply;

// Reads a fixed-size record field as a string. The length is bounded by the field size, so a field
// without a NUL is not read past its end.
std::string Field(const char* f, std::size_t n) { return std::string(f, strnlen(f, n)); }
// Needs the array member itself: on a pointer, sizeof would give the pointer's size and cut the
// text.
#define FIELD(rec, name) Field((rec).name, sizeof(rec).name)

// ---- the support table ------------------------------------------------------

TEST(SupportTable, RowsAreTheSeriesScannersAndEndWithAnEmptyName)
{
    std::set<std::uint32_t> pids;
    std::size_t n = 0;
    // The empty name is the only end mark, so the walk must stop there before checking anything;
    // the end row's zero ids would fail the expectations.
    for (const SupportRow* r = SupportRows(); r->name[0] != '\0'; ++r, ++n) {
        EXPECT_EQ(r->vendorId, kMakerUsbVendorId);
        EXPECT_EQ(r->platformType, 11) << r->name;
        EXPECT_EQ(r->network, 1) << r->name;
        // All rows share one vendor id, so the product id alone tells them apart on USB; a
        // repeated id would make two models indistinguishable.
        EXPECT_TRUE(pids.insert(r->productId).second) << r->name;
        // Strictly less, so that the terminating NUL still fits into the 64-byte name.
        EXPECT_LT(std::strlen(r->name), sizeof r->name);
    }
    EXPECT_EQ(n, 8u);
}

struct UsbLookupCase
{
    const char* name;
    unsigned int vid, pid;
    unsigned char platform;
    const char* model; // nullptr: not supported
};

class UsbLookup : public ::testing::TestWithParam<UsbLookupCase>
{};

TEST_P(UsbLookup, FindsTheRowByIds)
{
    const UsbLookupCase& c = GetParam();
    searchMFP search;
    tagDevice d{};
    // A case without a model expects the look-up to fail, so one comparison covers both kinds of
    // case. It is an ASSERT because the record checked below means nothing after a wrong result.
    ASSERT_EQ(search.isSupportScanner(c.vid, c.pid, c.platform, &d), c.model != nullptr);
    if (!c.model)
        return;
    EXPECT_EQ(FIELD(d, modelName), c.model);
    EXPECT_EQ(d.vendorId, c.vid);
    EXPECT_EQ(d.productId, c.pid);
    EXPECT_EQ(d.connType, LLD_CONN_USB);
    EXPECT_EQ(d.platformType, 11);
    // The option mask comes from the matched row, where it is 1 or 3, so zero would mean that it
    // was not copied.
    EXPECT_NE(d.searchOption, 0);
}

// The refused cases each break one condition: 0x6316 exists but its row has platform type 11, not
// 7; 0x6301 exists but under another vendor id; 0x7176 has no row. GoogleTest builds test names
// from the case names, so they must be unique and purely alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    SupportTable, UsbLookup,
    ::testing::Values(
        UsbLookupCase{"AnyPlatform", kMakerUsbVendorId, 0x6301, 255, "KS785ADN Series"},
        UsbLookupCase{"ItsPlatform", kMakerUsbVendorId, 0x6316, 11, "KS875-ADN Series"},
        UsbLookupCase{"OtherPlatform", kMakerUsbVendorId, 0x6316, 7, nullptr},
        UsbLookupCase{"OtherVendor", 0x0c01, 0x6301, 255, nullptr},
        UsbLookupCase{"UnknownProduct", kMakerUsbVendorId, 0x7176, 255, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SupportTable, NetworkNamesMatchAnywhereInAnyCase)
{
    searchMFP search;
    tagDevice d{};
    // The row "KS785-ADN Series" is found inside the longer text although the case differs. The
    // platform type checked below is the row's 11, not the 255 that was asked for.
    ASSERT_TRUE(search.isSupportNetScanner("Varnix ks785-adn series (3)", 255, &d));
    EXPECT_EQ(FIELD(d, modelName), "Varnix ks785-adn series (3)"); // the reported name
    EXPECT_EQ(d.connType, LLD_CONN_NET);
    EXPECT_EQ(d.vendorId, 0);
    EXPECT_EQ(d.platformType, 11);
    EXPECT_TRUE(search.isSupportNetScanner("KS875ADW Series", 11, &d));
    EXPECT_FALSE(search.isSupportNetScanner("KS875ADW Series", 2, &d));
    // Part of a model name is not enough: no row's whole name, such as "KS785N Series", occurs in
    // this text.
    EXPECT_FALSE(search.isSupportNetScanner("KS785 Series", 255, &d));
    EXPECT_FALSE(search.isSupportNetScanner(nullptr, 255, &d));
    // A long reported name is cut to the record's field.
    const std::string longName = "KS785N Series " + std::string(200, 'Z');
    // The name has 14 + 200 = 214 characters; 63 are kept, which is the model, a space and 49 of
    // the Z's, leaving one byte for the NUL.
    ASSERT_TRUE(search.isSupportNetScanner(longName.c_str(), 255, &d));
    EXPECT_EQ(FIELD(d, modelName), longName.substr(0, 63));
}

TEST(SupportTable, UsbDeviceNameIsCutToTheBuffer)
{
    searchMFP search;
    char name[8] = "zzzzzzz";
    // Eight bytes hold seven characters and the NUL, so "KS875ADW Series" becomes "KS875AD", and
    // the cut still counts as success.
    ASSERT_TRUE(search.getUSBDeviceName(kMakerUsbVendorId, 0x6309, name, sizeof name));
    EXPECT_STREQ(name, "KS875AD");
    char big[64];
    ASSERT_TRUE(search.getUSBDeviceName(kMakerUsbVendorId, 0x6309, big, sizeof big));
    EXPECT_STREQ(big, "KS875ADW Series");
    EXPECT_FALSE(search.getUSBDeviceName(kMakerUsbVendorId, 0x1234, big, sizeof big));
    EXPECT_FALSE(search.getUSBDeviceName(kMakerUsbVendorId, 0x6309, nullptr, 10));
}

// ---- USB search over the simulated bus -----------------------------------------

vx::usb::DeviceId Id(std::uint16_t vid, std::uint16_t pid, std::uint32_t location,
                     std::string serial = {})
{
    vx::usb::DeviceId id;
    id.vendorId = vid;
    id.productId = pid;
    id.locationId = location;
    id.serialNumber = std::move(serial);
    return id;
}

// Five devices are on the bus, but only three have a support row: 0x0c01 is another vendor and
// 0x7176 an unknown product. The three differ in their serial number: a normal one, none at all,
// and one of 100 characters.
class UsbSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& id :
             {Id(kMakerUsbVendorId, 0x6301, 0x01200000, "SN0001"),
              Id(kMakerUsbVendorId, 0x6300, 0x01310000), Id(0x0c01, 0x0001, 0x02100000),
              Id(kMakerUsbVendorId, 0x7176, 0x01400000, "x"),
              Id(kMakerUsbVendorId, 0x6315, 0x01500000, std::string(100, 'S'))})
            m_bus.Plug(
                std::make_shared<vx::usb::SimDevice>(id, std::vector<vx::usb::SimInterfaceSpec>{}));
        vx::usb::InstallBus(&m_bus);
    }
    // Runs before m_bus is destroyed, so the installed pointer never outlives the bus it points
    // to.
    void TearDown() override { vx::usb::InstallBus(nullptr); }
    vx::usb::SimBus m_bus;
};

TEST_F(UsbSearch, SupportedDevicesAreListedBySerialOrLocation)
{
    searchMFP search;
    search.init(255, true, false);
    // Starts at a value no search can return, so a count that was never written would show up.
    int count = -1;
    EXPECT_EQ(search.SearchMFP(&count), 0);
    ASSERT_EQ(count, 3);
    tagDevice list[4] = {};
    // Goes in as the capacity of the list and comes back as the number of records copied, so it
    // has to be set again before every call.
    unsigned char n = 4;
    ASSERT_EQ(search.getDevicesList(list, &n), 0);
    ASSERT_EQ(n, 3);
    // Keyed by model so that the test does not depend on the order in which the bus lists its
    // devices.
    std::map<std::string, std::string> byModel;
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(list[i].connType, LLD_CONN_USB);
        byModel[FIELD(list[i], modelName)] = FIELD(list[i], address);
    }
    EXPECT_EQ(byModel["KS785ADN Series"], "SN0001");
    // Without a serial number the location id stands in as the address, written in decimal:
    // 0x01310000 gives "usb=19988480".
    EXPECT_EQ(byModel["KS785N Series"], "usb=" + std::to_string(0x01310000u));
    EXPECT_EQ(byModel["KS785-ADN Series"], std::string(63, 'S')); // at most 63 characters
    // A smaller list gets the first records only; a null list is refused.
    n = 1;
    ASSERT_EQ(search.getDevicesList(list, &n), 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(search.getDevicesList(nullptr, &n), lld::ERROR_NULL_Point);
    search.clearDevicesList();
    n = 4;
    search.getDevicesList(list, &n);
    EXPECT_EQ(n, 0);
}

// The same bus as above yields nothing for type 7, because every row in the table has platform
// type 11.
TEST_F(UsbSearch, PlatformTypeNarrowsTheSearch)
{
    searchMFP search;
    search.init(7, true, false);
    int count = -1;
    search.SearchMFP(&count);
    EXPECT_EQ(count, 0);
}

// ---- network search with injected interfaces and scripted probes -----------------

// The probes a search made, by interface and kind, and the replies each plays.
class NetSearch : public ::testing::Test
{
protected:
    using Script = std::function<std::vector<Reply>(const NetInterface&, bool dns)>;

    // Builds dependencies that record each probe as "interface/kind" and answer it from the
    // script. The transport is called from the search's threads, so the lock guards m_probes; the
    // script runs under that lock too and must not call Probes(), which would lock it again. The
    // result refers to the fixture and its clock, so it must not be used after the fixture is
    // gone.
    SearchDeps Deps(std::vector<NetInterface> interfaces, Script script)
    {
        SearchDeps deps;
        deps.clock = &m_clock;
        deps.interfaces = [interfaces] { return interfaces; };
        deps.transport = [this, script](const NetInterface& iface, bool dns) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_probes.push_back(iface.name + (dns ? "/dns" : "/slp"));
            return std::unique_ptr<ProbeTransport>(new ScriptedProbe(m_clock, script(iface, dns)));
        };
        return deps;
    }

    // A multiset because the threads make their probes in no fixed order, while the number of
    // equal entries still matters.
    std::multiset<std::string> Probes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return {m_probes.begin(), m_probes.end()};
    }

    vx::FakeClock m_clock;
    std::mutex m_mutex;
    std::vector<std::string> m_probes;
};

const NetInterface kEth0{"eth0", AF_INET, "192.168.1.10", 0};
const NetInterface kWlan0{"wlan0", AF_INET, "10.0.0.10", 0};
// Shares its name with kEth0, so an SLP probe on each of the two is recorded as "eth0/slp" twice.
const NetInterface kEth0v6{"eth0", AF_INET6, "fe80::1", 2};

TEST_F(NetSearch, ADeviceHeardOnTwoInterfacesIsListedOnce)
{
    // The device answers all five probes, three SLP and two DNS, from one address with one MAC,
    // and must still give a single record. The extra reply on wlan0 names a model outside the
    // support table and must be dropped.
    searchMFP search(Deps({kEth0, kWlan0, kEth0v6}, [](const NetInterface& i, bool dns) {
        std::vector<Reply> r;
        if (!dns)
            r.push_back({"192.168.1.50",
                         SlpReply(DeviceAttrs("KS785ADW Series", "00:11:22:33:44:55", "VX-4455"))});
        if (!dns && i.name == "wlan0")
            r.push_back({"10.0.0.77", SlpReply(DeviceAttrs("Other Maker X1", "aa", "bb"))});
        if (dns)
            r.push_back({"192.168.1.50", DnsReply("KS785ADW Series", "00:11:22:33:44:55")});
        return r;
    }));
    search.init(255, false, true);
    int count = -1;
    search.SearchMFP(&count);
    // 255: a DNS and an SLP probe per IPv4 interface, an SLP probe on IPv6.
    EXPECT_EQ(Probes(), (std::multiset<std::string>{"eth0/dns", "eth0/slp", "wlan0/dns",
                                                    "wlan0/slp", "eth0/slp"}));
    ASSERT_EQ(count, 1);
    const tagDevice& d = search.Devices()[0];
    EXPECT_EQ(FIELD(d, address), "192.168.1.50");
    EXPECT_EQ(FIELD(d, macAddress), "00:11:22:33:44:55");
    EXPECT_EQ(FIELD(d, modelName), "KS785ADW Series");
    EXPECT_EQ(d.connType, LLD_CONN_NET);
    EXPECT_EQ(d.platformType, 11);
}

TEST_F(NetSearch, ProbeKindsFollowThePlatformType)
{
    struct Case
    {
        unsigned char platform;
        std::multiset<std::string> probes;
    };
    // Type 11 uses SLP on both addresses. Type 2 belongs to the L family and sends only DNS, and
    // only over IPv4, so the IPv6 entry gets no probe. Type 255 combines the two.
    for (const Case& c : {Case{11, {"eth0/slp", "eth0/slp"}}, Case{2, {"eth0/dns"}},
                          Case{255, {"eth0/dns", "eth0/slp", "eth0/slp"}}}) {
        // The record belongs to the fixture, so without this the probes of the earlier cases would
        // be counted again.
        m_probes.clear();
        searchMFP search(
            Deps({kEth0, kEth0v6}, [](const NetInterface&, bool) { return std::vector<Reply>{}; }));
        search.init(c.platform, false, true);
        int count = -1;
        search.SearchMFP(&count);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(Probes(), c.probes) << int(c.platform);
    }
}

TEST_F(NetSearch, AtMost256DevicesAreKept)
{
    searchMFP search(Deps({kEth0}, [](const NetInterface&, bool dns) {
        std::vector<Reply> r;
        if (!dns)
            for (int i = 0; i < 300; ++i)
                r.push_back({"10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1),
                             SlpReply(DeviceAttrs("KS785N Series", "m" + std::to_string(i), "n"))});
        return r;
    }));
    search.init(11, false, true);
    int count = -1;
    search.SearchMFP(&count);
    EXPECT_EQ(count, 256);
    // The limit keeps the first devices heard: the last record is the reply with i = 255, and the
    // 44 after it are left out.
    EXPECT_EQ(FIELD(search.Devices()[255], macAddress), "m255");
}

TEST_F(NetSearch, ASearchWaitsNoLongerThanItsTimeOuts)
{
    // Type 11 on one IPv4 interface makes a single probe, so only one thread moves the fake clock
    // and the elapsed time is exact.
    searchMFP search(Deps({kEth0}, [](const NetInterface&, bool) {
        return std::vector<Reply>{{"10.0.0.5", SlpReply(DeviceAttrs("KS785N Series", "a", "b"))},
                                  {"10.0.0.6", SlpReply(DeviceAttrs("KS875ADN Series", "c", "d"))}};
    }));
    const std::uint64_t start = m_clock.NowMs();
    search.init(11, false, true);
    int count = -1;
    search.SearchMFP(&count);
    EXPECT_EQ(count, 2);
    // Two pauses of 500 ms before the sends, replies at once, then one
    // receive of 1 s and 500 us that times out.
    EXPECT_EQ(m_clock.NowMs() - start, 500u + 500u + 1001u);
}

// ---- the lld functions and the stream's look-up ---------------------------------------

class LldSearchTest : public NetSearch
{
protected:
    // The global dependencies hold pointers to this fixture's clock and members, so they are reset
    // before the fixture is destroyed.
    void TearDown() override { ResetLldSearchDeps(); }
};

TEST_F(LldSearchTest, FindAndListThroughTheLldFunctions)
{
    vx::usb::SimBus bus;
    bus.Plug(std::make_shared<vx::usb::SimDevice>(Id(kMakerUsbVendorId, 0x6302, 0x01200000),
                                                  std::vector<vx::usb::SimInterfaceSpec>{}));
    vx::usb::InstallBus(&bus);
    SetLldSearchDeps(Deps({kEth0}, [](const NetInterface&, bool dns) {
        return dns ? std::vector<Reply>{}
                   : std::vector<Reply>{
                         {"192.168.1.60", SlpReply(DeviceAttrs("KS875ADW Series", "m1", "n1"))}};
    }));
    // The value 3 asks for both searches, giving one USB and one network device; the list below
    // has the USB record first.
    EXPECT_EQ(lld_find_devices(255, 3), 2);
    tagDevice list[3] = {};
    EXPECT_EQ(lld_get_devices_list(list, 3), 2);
    EXPECT_EQ(FIELD(list[0], address), "usb=" + std::to_string(0x01200000u));
    EXPECT_EQ(FIELD(list[1], address), "192.168.1.60");
    EXPECT_EQ(FIELD(list[1], networkName), "n1");
    EXPECT_EQ(lld_get_devices_list(list, 1), 1);
    // The return value is otherwise a count, so the error comes back negated to keep the two
    // apart.
    EXPECT_EQ(lld_get_devices_list(nullptr, 3), -lld::ERROR_NULL_Point);
    EXPECT_EQ(lld_find_devices(255, 1), 1); // USB only
    // The bus is a local of this test, so it must be uninstalled before the test body ends.
    vx::usb::InstallBus(nullptr);
}

TEST_F(LldSearchTest, AMovedDeviceIsFoundAgainByItsMac)
{
    SetLldSearchDeps(Deps({kEth0}, [](const NetInterface&, bool) {
        return std::vector<Reply>{
            {"192.168.1.61", SlpReply(DeviceAttrs("KS785N Series", "00:aa:bb:cc:dd:01", "x"))},
            {"192.168.1.99", SlpReply(DeviceAttrs("KS785N Series", "00:aa:bb:cc:dd:02", "y"))}};
    }));
    CNetworkStream stream;
    stream.SetNetSearch(&vx::search::BuiltInNetSearch); // as lld_open_device gives it
    tagDevice d{};
    d.platformType = 11;
    CopyField(d.address, "192.168.1.20");
    CopyField(d.macAddress, "00:aa:bb:cc:dd:02");
    // Both scripted devices are the same model, so only the MAC can pick the second reply, and its
    // address replaces the old one in the record.
    ASSERT_TRUE(stream.GetDeviceNewIP(&d));
    EXPECT_EQ(FIELD(d, address), "192.168.1.99");

    // Another MAC, another address family, no MAC: not found, the address stays.
    CopyField(d.macAddress, "00:aa:bb:cc:dd:03");
    EXPECT_FALSE(stream.GetDeviceNewIP(&d));
    EXPECT_EQ(FIELD(d, address), "192.168.1.99");
    CopyField(d.macAddress, "00:aa:bb:cc:dd:01");
    CopyField(d.address, "fe80::20");
    EXPECT_FALSE(stream.GetDeviceNewIP(&d));
    CopyField(d.macAddress, "");
    EXPECT_FALSE(stream.GetDeviceNewIP(&d));
}

// A probe that holds the lld search until the test lets it go.
class HeldProbe final : public ProbeTransport
{
public:
    HeldProbe(std::mutex& m, std::condition_variable& cv, bool& released)
        : m_mutex(m), m_cv(cv), m_released(released)
    {
    }
    bool Send(const std::uint8_t*, std::size_t) override { return true; }
    // Waits in real time, not on the fake clock, until the test sets the flag; the 20 second limit
    // keeps a failed test from hanging. The first call then delivers one reply, and later calls
    // report a time-out so that the search can end.
    int Receive(std::uint8_t* buf, std::size_t capacity, std::uint32_t,
                std::string* sender) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
        if (m_done)
            return -1;
        m_done = true;
        const std::string r = SlpReply(DeviceAttrs("KS785N Series", "00:aa:bb:cc:dd:09", "h"));
        std::memcpy(buf, r.data(), std::min(capacity, r.size()));
        *sender = "192.168.1.70";
        return static_cast<int>(std::min(capacity, r.size()));
    }

private:
    std::mutex& m_mutex;
    std::condition_variable& m_cv;
    bool& m_released;
    bool m_done = false;
};

TEST_F(LldSearchTest, TheStreamsLookUpRunsWhileTheLldSearchRuns)
{
    std::mutex m;
    std::condition_variable cv;
    bool released = false;
    // Counted on the search's thread and polled on the test's thread, hence atomic.
    std::atomic<int> made{0};
    SearchDeps deps;
    deps.clock = &m_clock;
    deps.interfaces = [] { return std::vector<NetInterface>{kEth0}; };
    deps.transport = [&](const NetInterface&, bool) -> std::unique_ptr<ProbeTransport> {
        // The first call is sure to be the lld search's: the stream's look-up starts only once the
        // counter has moved, and type 11 on one IPv4 interface makes just one probe per search.
        if (made++ == 0) // the lld search's probe
            return std::make_unique<HeldProbe>(m, cv, released);
        return std::make_unique<ScriptedProbe>(
            m_clock,
            std::vector<Reply>{{"192.168.1.80",
                                SlpReply(DeviceAttrs("KS785N Series", "00:aa:bb:cc:dd:08", "s"))}});
    };
    SetLldSearchDeps(deps);
    // Declared after the mutex, the flag and the counter that the probe factory refers to. The
    // future's destructor waits for the search, so these locals stay alive until it has finished,
    // even on an early return.
    auto lld = std::async(std::launch::async, [] { return lld_find_devices(11, 2); });
    while (made.load() == 0)
        std::this_thread::yield();

    CNetworkStream stream;
    stream.SetNetSearch(&vx::search::BuiltInNetSearch); // as lld_open_device gives it
    tagDevice d{};
    d.platformType = 11;
    CopyField(d.address, "192.168.1.20");
    CopyField(d.macAddress, "00:aa:bb:cc:dd:08");
    EXPECT_TRUE(stream.GetDeviceNewIP(&d)); // while the lld search is held
    EXPECT_EQ(FIELD(d, address), "192.168.1.80");
    // Still not finished, which proves that the look-up above did not have to wait for the lld
    // search. With launch::async the status cannot be "deferred".
    EXPECT_EQ(lld.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> lock(m);
        // Set under the mutex the probe waits with; otherwise the notification could fall between
        // its check of the flag and its sleep and be lost.
        released = true;
    }
    cv.notify_all();
    EXPECT_EQ(lld.get(), 1); // its own table: only its own device
    tagDevice list[2] = {};
    ASSERT_EQ(lld_get_devices_list(list, 2), 1);
    EXPECT_EQ(FIELD(list[0], address), "192.168.1.70");
}

} // namespace
} // namespace vx::search
