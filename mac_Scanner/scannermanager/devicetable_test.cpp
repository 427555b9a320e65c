/*
 * Checks the built-in device table, the queries on its records and the lists of attached devices,
 * mostly against literal expected values. The first tests need no environment: they look a record
 * up by name or USB ids, then pass it to the model queries, the default settings and the
 * panel-event conversion. Some build a record on the stack, because the queries read the fields of
 * whatever record they are given, which reaches project branches the built-in models never take.
 * The list tests share a fixture that wires a simulated USB bus, a service registry and a clock
 * into one DiscoveryEnv.
 */
#include "mac_Scanner/scannermanager/devicetable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/discovery.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"

namespace {

using vx::usb::kMakerVendorId;

// Copies the list into a vector so that gtest can compare it by value and print its elements on
// failure.
std::vector<int> V(IntList l) { return std::vector<int>(l.values, l.values + l.count); }

TEST(DeviceTableTest, RecordsByNameAndIds)
{
    const struct
    {
        const char* name;
        int pid;
        int sources;
    } rows[] = {{"KS785N Series", 0x6300, 0},    {"KS785ADN Series", 0x6301, 4},
                {"KS875ADN Series", 0x6302, 4},  {"KS785ADW Series", 0x6308, 4},
                {"KS875ADW Series", 0x6309, 4},  {"KS785-N Series", 0x6314, 0},
                {"KS785-ADN Series", 0x6315, 4}, {"KS875-ADN Series", 0x6316, 4}};
    // Both lookups must return the same address, not just equal contents, since a record is
    // identified by its pointer into the table.
    for (const auto& r : rows) {
        const Struct_DeviceInfo* byId = get_deviceInfo(r.pid, kMakerVendorId);
        EXPECT_STREQ(byId->name, r.name);
        EXPECT_EQ(byId, get_deviceInfo(r.name));
        EXPECT_EQ(byId->project, 7176);
        EXPECT_EQ(byId->platformType, 11);
        EXPECT_EQ(byId->safe, 1);
        EXPECT_EQ(byId->sources, r.sources);
        EXPECT_TRUE(isSupportVidPid(r.pid, kMakerVendorId)) << r.name;
        EXPECT_FALSE(isSupportVidPid(r.pid, kMakerVendorId + 1)) << r.name;
        EXPECT_TRUE(isSupportModel(r.name));
    }
    // Name lookup ignores case but still returns the table's own spelling.
    EXPECT_STREQ(get_deviceInfo("ks785adn series")->name, "KS785ADN Series");
    EXPECT_EQ(get_deviceInfo("no such model"), defaultDeviceInfo());
    EXPECT_EQ(get_deviceInfo(nullptr), defaultDeviceInfo());
    EXPECT_EQ(get_deviceInfo(0x6301, 0x1234), defaultDeviceInfo());
    EXPECT_EQ(get_deviceInfo(-1, kMakerVendorId), defaultDeviceInfo());
    // This is the default record's own name, so being in the table is not enough to count as
    // supported.
    EXPECT_FALSE(isSupportModel("unknown device"));
    EXPECT_FALSE(isSupportModel(nullptr));

    // Eight bytes hold seven characters and the terminator, so "KS785ADN Series" becomes
    // "KS785AD".
    char name[8];
    EXPECT_EQ(getModelName(name, sizeof name, 0x6301, kMakerVendorId), 0);
    EXPECT_STREQ(name, "KS785AD"); // cut and terminated
    char full[64];
    // An unlisted product id still returns 0 and yields the default record's name, so the return
    // value does not tell whether the model is known.
    EXPECT_EQ(getModelName(full, sizeof full, 0x9999, kMakerVendorId), 0);
    EXPECT_STREQ(full, "unknown device");
}

TEST(DeviceTableTest, ModelQueries)
{
    const Struct_DeviceInfo* adn = get_deviceInfo("KS785ADN Series");
    const Struct_DeviceInfo* n = get_deviceInfo("KS785N Series");
    EXPECT_TRUE(vendor_support_autoColor(adn));
    EXPECT_EQ(V(vendor_support_resolutions(adn)), (std::vector<int>{200, 300, 600}));
    EXPECT_EQ(V(vendor_support_adf_resolutions(adn)), (std::vector<int>{200, 300, 600}));
    EXPECT_EQ(V(vendor_support_sources(adn)), (std::vector<int>{0, 1, 2, 4}));
    EXPECT_EQ(V(vendor_support_sources(n)), (std::vector<int>{0}));
    EXPECT_TRUE(vendor_support_adf(adn));
    EXPECT_FALSE(vendor_support_adf(n));
    EXPECT_EQ(vendor_support_duplex(adn), 1);
    EXPECT_EQ(vendor_support_duplex(n), 0);
    EXPECT_EQ(vendor_support_papersizes(adn).count, 26);
    EXPECT_EQ(V(vendor_support_adf_papersizes(adn)).back(), 24);
    EXPECT_TRUE(vendor_support_a3(adn));
    EXPECT_TRUE(vendor_support_paperOrientation(adn));
    EXPECT_TRUE(vendor_support_a6(adn));
    EXPECT_TRUE(vendor_support_legal(adn));
    EXPECT_TRUE(vendor_duplex_support_600dpi(adn));
    EXPECT_EQ(vendor_diable_cancel_button(adn), 0);
    EXPECT_TRUE(vendor_support_sidetosidescan(adn));
    EXPECT_FALSE(vendor_support_removeBackground(adn));
    EXPECT_EQ(vendor_default_gamma(adn), 10);
    EXPECT_EQ(vendor_default_gamma_bw(adn), 10);
    EXPECT_EQ(vendor_default_halftone(adn), 0);
    EXPECT_EQ(vendor_default_threshold(adn), 127);
    EXPECT_EQ(vendor_default_papersize(adn), 1);
    EXPECT_EQ(vendor_default_orientation(adn), 0);
    EXPECT_EQ(vendor_project(adn), 7176);
    // Twelve bytes leave room for eleven characters: the seven of "Varnix " and four of the model
    // name.
    char ica[12];
    EXPECT_STREQ(vendor_ica_name(adn, ica, sizeof ica), "Varnix KS78");
    EXPECT_EQ(vendor_ica_name(adn, nullptr, 4), nullptr);

    int w = 0, h = 0;
    vendor_max_wh(adn, 0, &w, &h);
    // Packs both sizes into one number so that one check covers them: 1169 x 1700 becomes
    // 11691700. Heights stay below 10000, so the two parts cannot overlap.
    EXPECT_EQ(w * 10000 + h, 1169 * 10000 + 1700);
    // Other projects' rows as the queries see them.
    Struct_DeviceInfo other{"x", 1, 7697, 11, 0, 0, 5, 0, 0, 0, 0};
    // For project 7697 the limit depends on the source: source 1 allows a height of 1400, source 0
    // only 1169.
    vendor_max_wh(&other, 0, &w, &h);
    EXPECT_EQ(w * 10000 + h, 850 * 10000 + 1169);
    vendor_max_wh(&other, 1, &w, &h);
    EXPECT_EQ(w * 10000 + h, 850 * 10000 + 1400);
    EXPECT_EQ(vendor_support_duplex(&other), 2);
    EXPECT_EQ(vendor_diable_cancel_button(&other), 1);
    EXPECT_FALSE(vendor_duplex_support_600dpi(&other));
    EXPECT_EQ(vendor_default_gamma(&other), 18);
    EXPECT_EQ(vendor_default_gamma_bw(&other), 18);
    EXPECT_FALSE(vendor_support_legal(&other));
    // Changing the project on this local record switches the answers without touching the shared
    // table.
    other.project = 659;
    EXPECT_STREQ(vendor_ica_name(&other, ica, sizeof ica), "ZUMEK x");
    other.project = 7698;
    EXPECT_EQ(vendor_default_threshold(&other), 170);
    EXPECT_EQ(vendor_default_gamma_bw(&other), 3);
    EXPECT_TRUE(vendor_support_removeBackground(&other));
    other.project = 1;
    EXPECT_EQ(vendor_default_threshold(&other), 72);
    other.resolutions = -4; // a negative index counts as 0
    EXPECT_EQ(V(vendor_support_resolutions(&other)), (std::vector<int>{75, 150, 300, 600, 1200}));
}

TEST(DeviceTableTest, PaperTable)
{
    // Sizes are in 1/100 inch, so index 8, 850 x 1100, is 8.5 by 11 inches. Index 1 is index 0
    // turned on its side. The last three rows lie outside 0 to 57 and fall back to 827 x 1169,
    // still with return value 0.
    const struct
    {
        int index, w, h;
    } cases[] = {{0, 827, 1169},  {1, 1169, 827},   {2, 1169, 1653},  {8, 850, 1100},
                 {10, 850, 1402}, {13, 1100, 1700}, {24, 850, 1169},  {25, 850, 1169},
                 {29, 354, 217},  {31, 1260, 1772}, {44, 1100, 1400}, {57, 827, 47},
                 {58, 827, 1169}, {-1, 827, 1169},  {1000, 827, 1169}};
    for (const auto& c : cases) {
        int w = 0, h = 0;
        EXPECT_EQ(parse_papersize(c.index, &w, &h), 0);
        EXPECT_EQ(w, c.w) << c.index;
        EXPECT_EQ(h, c.h) << c.index;
    }
}

TEST(DeviceTableTest, DefaultScanSetting)
{
    ScanSetting s;
    // Fills the struct with a nonzero pattern, so a field the call forgets to set shows up as
    // garbage instead of passing as zero.
    std::memset(&s, 0x5a, sizeof s);
    ASSERT_EQ(vendor_get_default_scanSetting(get_deviceInfo("KS785ADN Series"), &s), 0);
    EXPECT_EQ(s.ColorType, 2);
    EXPECT_EQ(s.Resolution, 300);
    EXPECT_EQ(s.window.top, 0);
    EXPECT_EQ(s.window.left, 0);
    EXPECT_EQ(s.window.bottom, 1169);
    EXPECT_EQ(s.window.right, 827);
    // Pins the sum of the four fill values, not how they are split.
    EXPECT_EQ(s.topPixelToFill + s.leftPixelToFill + s.bottomPixelToFill + s.rightPixelToFill, 100);
    EXPECT_EQ(s.colorCorrection, 2);
    EXPECT_EQ(s.threshold, 127);
    EXPECT_EQ(s.gamma, 10);
    EXPECT_EQ(s.Source, 0);
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(vendor_get_default_scanSetting(defaultDeviceInfo(), nullptr), -1);
}

TEST(DeviceTableTest, PanelEventSettingsTable)
{
    const Struct_DeviceInfo* info = get_deviceInfo("KS785ADN Series");
    struct Case
    {
        // The initialisers run resolution, colour, paper, file type, source, merge flag. Most are
        // panel codes that get translated: in the third row resolution 2 becomes 200 dpi and paper
        // 10 becomes index 2.
        ScanInterruptStruct event;
        int resolution, color, gamma, paper, source, bottom, right, fileType, merge;
    };
    // File types 0 to 5 decide merging themselves and override the event's flag: type 0 with flag
    // 1 ends as 1 and 0, type 2 with flag 0 as 4 and 1. For types 6 and 7 the flag picks the
    // result, 4 when merging and 1 when not. Out-of-range codes fall back too: resolution 9 gives
    // 300 dpi and paper 58 gives index 0.
    const Case cases[] = {
        // The panel-event example: 300 dpi, black and white, A4 (25) as 1169 x 1700.
        {{9, 0, 4, 2, 0, 0}, 300, 0, 10, 25, 4, 1700, 1169, 4, 1},
        {{0, 1, 1, 0, 1, 1}, 75, 1, 10, 3, 0, 827, 583, 1, 0},
        {{2, 2, 10, 1, 2, 0}, 200, 2, 10, 2, 1, 1653, 1169, 0, 0},
        {{3, 7, 13, 3, 3, 0}, 300, 2, 10, 5, 3, 582, 413, 5, 1},
        {{4, 2, 40, 4, 4, 1}, 600, 2, 10, 40, 2, 787, 551, 2, 0},
        {{1, 2, 58, 5, 7, 1}, 150, 2, 10, 0, 2, 1169, 827, 3, 0},
        {{1, 2, 0, 6, 8, 1}, 150, 2, 10, 0, 0, 1169, 827, 4, 1}, // default type, merging
        {{1, 2, 0, 7, 9, 0}, 150, 2, 10, 0, 0, 1169, 827, 1, 0}, // default type
        {{1, 2, 25, 0, 0, 0}, 150, 2, 10, 1, 4, 827, 1169, 1, 0},
    };
    for (const Case& c : cases) {
        // The call rewrites fileType and isMergeScan in place, so it gets a copy and the trace
        // below can still print the original codes.
        ScanInterruptStruct event = c.event;
        ScanSetting s{};
        ASSERT_EQ(vendor_paser_scanSetting(info, &event, &s), 0);
        SCOPED_TRACE(testing::Message() << "event res " << c.event.resolution << " paper "
                                        << c.event.paperType << " type " << c.event.fileType);
        EXPECT_EQ(s.Resolution, c.resolution);
        EXPECT_EQ(s.ColorType, c.color);
        EXPECT_EQ(s.gamma, c.gamma);
        EXPECT_EQ(s.paperSize, c.paper);
        EXPECT_EQ(s.Source, c.source);
        EXPECT_EQ(s.window.bottom, c.bottom);
        EXPECT_EQ(s.window.right, c.right);
        EXPECT_EQ(event.fileType, c.fileType);
        EXPECT_EQ(event.isMergeScan, c.merge);
        EXPECT_EQ(s.imageMerge, c.merge);
    }

    // Another project's panel: short lists and its own file types.
    Struct_DeviceInfo p7697{"y", 1, 7697, 11, 0, 0, 3, 1, 1, 1, 1};
    // The same codes mean other things here: resolution 2 is 300 dpi instead of 200, source 2
    // gives 3 instead of 1, and paper 10 gives 5 instead of 2.
    ScanInterruptStruct event{2, 0, 10, 2, 2, 1};
    ScanSetting s{};
    vendor_paser_scanSetting(&p7697, &event, &s);
    EXPECT_EQ(s.Resolution, 300);
    EXPECT_EQ(s.Source, 3);
    EXPECT_EQ(s.paperSize, 5);
    EXPECT_EQ(s.gamma, 18);
    EXPECT_EQ(event.fileType, 4);
    EXPECT_EQ(event.isMergeScan, 1); // kept
}

// ---- the device lists over the simulated bus and a fake registry ----

class DeviceListTest : public ::testing::Test
{
protected:
    // Attaches a simulated device with one scanner interface; the ids and location are what the
    // lookups match on.
    void Plug(std::uint16_t vid, std::uint16_t pid, std::uint32_t location)
    {
        auto dev = std::make_shared<vx::usb::SimDevice>(
            vx::usb::DeviceId{vid, pid, location, ""},
            std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)});
        m_bus.Plug(dev);
    }
    void SetUp() override
    {
        // The environment only points at the fixture's members, so it must not be used after the
        // fixture is gone.
        m_env.bus = &m_bus;
        m_env.browser = &m_registry;
        m_env.clock = &m_clock;
    }

    vx::usb::SimBus m_bus;
    // Must stay declared before m_registry, which is constructed from it; members are initialised
    // in declaration order.
    vx::FakeClock m_clock;
    vx::dnssd::FakeRegistry m_registry{m_clock};
    DiscoveryEnv m_env;
};

TEST_F(DeviceListTest, FoundUsbDevicesKeepsSupportedDevicesUpToTen)
{
    Plug(0x1234, 0x6301, 0x100000);         // another maker
    Plug(kMakerVendorId, 0x7777, 0x200000); // not in the table
    // Even steps plug 0x6300 and odd ones 0x6301, each at its own location: step 1 lands at
    // 0x14010000. With the two unsupported devices, 14 are attached and 12 qualify.
    for (std::uint32_t i = 0; i < 12; ++i)
        Plug(kMakerVendorId, i % 2 ? 0x6301 : 0x6300, 0x14000000 + (i << 16));
    // Room for 50 entries shows that the limit of 10 comes from the function and not from the
    // buffer.
    std::vector<Struct_Device> devices(50);
    int count = -1;
    EXPECT_EQ(foundUsbDevices(devices.data(), 50, &count, m_env), 0);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(devices[0].type, kDeviceTypeUsb);
    EXPECT_STREQ(devices[0].info->name, "KS785N Series");
    EXPECT_EQ(devices[1].usb.pid, 0x6301);
    EXPECT_EQ(devices[1].usb.vid, kMakerVendorId);
    EXPECT_EQ(devices[1].usb.locationID, 0x14010000u);

    EXPECT_EQ(foundUsbDevices(devices.data(), 3, &count, m_env), 0);
    EXPECT_EQ(count, 3);
    // A null list, a zero maximum or a null count is refused with -1.
    EXPECT_EQ(foundUsbDevices(nullptr, 3, &count, m_env), -1);
    EXPECT_EQ(foundUsbDevices(devices.data(), 0, &count, m_env), -1);
    EXPECT_EQ(foundUsbDevices(devices.data(), 3, nullptr, m_env), -1);

    EXPECT_STREQ(find_deviceInfo(0x14010000, m_env)->name, "KS785ADN Series");
    EXPECT_EQ(find_deviceInfo(0x200000, m_env), defaultDeviceInfo()); // unsupported
    EXPECT_EQ(find_deviceInfo(0x99, m_env), defaultDeviceInfo());
}

TEST_F(DeviceListTest, FoundNetDevicesKeepsSupportedModels)
{
    // The advertised model sits in the usb_MDL entry of the TXT data; the service name plays no
    // part in the match.
    const auto add = [&](const char* name, const char* model, const char* ip) {
        vx::dnssd::Service s;
        s.name = name;
        s.type = "_ipps._tcp.";
        s.domain = "local.";
        s.txt = {std::string("usb_MDL=") + model};
        s.addresses = {{false, ip, 0}};
        m_registry.Add(s);
    };
    add("a", "KS785ADN Series", "192.168.1.20");
    add("b", "Some Other Printer", "192.168.1.21");
    add("c", "ks875adw series", "192.168.1.22");
    std::vector<Struct_Device> devices(10);
    int count = 0;
    EXPECT_EQ(foundNetDevices(devices.data(), 10, &count, m_env), 0);
    ASSERT_EQ(count, 2);
    // The unsupported service leaves no gap, so "c" becomes the second entry, and its lower-case
    // model resolves to the table's spelling.
    EXPECT_EQ(devices[0].type, kDeviceTypeNet);
    EXPECT_STREQ(devices[0].ip, "192.168.1.20");
    EXPECT_STREQ(devices[1].info->name, "KS875ADW Series");
}

} // namespace
