// The module entry: the callback table it fills, the display-name rule, the
// object records, and the device dictionary through the module's callbacks
// served in this process, over the simulated scanner (TCP) and the
// simulated USB bus.
#include "mac_Scanner/ica/icamodule.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <cctype>

#include "mac_Scanner/ica/icatest_util.h"
#include "platform/ica/icahost.h"
#include "platform/ica/testhost.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"

namespace {

using namespace vx::ica;

// Initialising this constant registers the environment before main starts the tests. GoogleTest
// takes ownership of the object, so nothing here deletes it.
const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new icatest::Environment(&icatest::g_root));

// The table is treated as a plain array of pointers, so slot n sits at index n - 1. The three
// lists together name each slot from 1 to 24 exactly once (16 + 5 + 3), so a slot that changes its
// role has to move from one list to another.
TEST(IcaModuleTable, SixteenFilledFiveEmptiedThreeLeft)
{
    // This is a local copy of the defaults, so filling it leaves the process-wide table alone.
    ICD_ScannerCallbackFunctions table = ICDDefaultScannerCallbackFunctions();
    FillCallbackTable(&table);
    const auto* slots = reinterpret_cast<void* const*>(&table);
    const auto* defaults = reinterpret_cast<void* const*>(&ICDDefaultScannerCallbackFunctions());
    const int filled[] = {1, 3, 4, 5, 6, 9, 11, 12, 14, 15, 16, 18, 19, 20, 21, 23};
    const int emptied[] = {7, 8, 10, 17, 24};
    const int left[] = {2, 13, 22};
    for (int slot : filled) {
        EXPECT_NE(slots[slot - 1], nullptr) << slot;
        // The null check alone would pass for a slot that still holds its default, so the slot
        // must also differ from it.
        EXPECT_NE(slots[slot - 1], defaults[slot - 1]) << slot;
    }
    for (int slot : emptied)
        EXPECT_EQ(slots[slot - 1], nullptr) << slot;
    for (int slot : left)
        EXPECT_EQ(slots[slot - 1], defaults[slot - 1]) << slot;
}

// The maker's name goes in front of the product. For "Varnix", "series" also becomes "Series", in
// both places when it occurs twice, while "Ostrel" leaves the product's spelling as it was. The
// match is case-sensitive: "varnix" adds nothing, just like an empty maker.
TEST(IcaModuleNames, DisplayNameByPrefix)
{
    EXPECT_EQ(DisplayName("KS785ADN series", "Varnix"), "Varnix KS785ADN Series");
    EXPECT_EQ(DisplayName("series series", "Varnix"), "Varnix Series Series");
    EXPECT_EQ(DisplayName("KS785ADN series", "Ostrel"), "Ostrel KS785ADN series");
    EXPECT_EQ(DisplayName("KS785ADN series", ""), "KS785ADN series");
    EXPECT_EQ(DisplayName("KS785ADN series", "varnix"), "KS785ADN series");
}

TEST(IcaModuleNames, CreationDateIsNineteenCharacters)
{
    const std::string date = CreationDate(std::time(nullptr));
    // A 'd' stands for any digit and other characters must match exactly. The date takes 10
    // characters, the blank 1 and the time 8, which makes 19.
    const std::string shape = "dddd:dd:dd dd:dd:dd";
    // The loop indexes date by the length of shape, so a different length has to end the test
    // here.
    ASSERT_EQ(date.size(), shape.size()) << date;
    for (std::size_t i = 0; i < shape.size(); ++i)
        EXPECT_EQ(shape[i] == 'd' ? bool(std::isdigit(static_cast<unsigned char>(date[i])))
                                  : date[i] == shape[i],
                  true)
            << date;
    EXPECT_EQ(CreationDate(1000000000).substr(0, 5), "2001:"); // September 2001 anywhere
}

// The module's own callbacks, served in this process.
class IcaModule : public ::testing::Test
{
protected:
    // The global table is saved before it is overwritten, and both the table and the dependencies
    // are in place before the module starts to serve. The log is set twice because the scan layer
    // below the protocol manager has its own.
    void SetUp() override
    {
        m_saved = gICDScannerCallbackFunctions;
        FillCallbackTable(&gICDScannerCallbackFunctions);
        VarnixScannerDeps deps;
        deps.log = icatest::Log();
        deps.protocol.manager.scan.log = icatest::Log();
        IcaModuleSetDeps(deps);
        m_module = std::make_unique<InProcessModule>();
    }
    // The module goes first, because closing its devices still needs the filled table, the log and
    // the USB bus. Only then are these put back. Removing the bus here also matters for the USB
    // fixture, whose bus object is destroyed after this method; for the other tests it changes
    // nothing.
    void TearDown() override
    {
        m_module.reset(); // closes every device left
        EXPECT_EQ(DeviceDictionaryCount(), 0u);
        gICDScannerCallbackFunctions = m_saved;
        vx::usb::InstallBus(nullptr);
        IcaModuleSetDeps({});
    }
    IcaHost& Host() { return m_module->host(); }
    // The service name is set apart from the address, so one simulated scanner can be opened under
    // several names and count as several devices.
    HostReply OpenNet(const scansim::Server& s, const std::string& name)
    {
        PlistPtr params = NetworkDeviceParams(s.Address(), s.Port(), "KS785ADN Series");
        DictSetString(params.get(), kICABonjourServiceNameKey, name);
        return Host().OpenTCPIPDevice(std::move(params));
    }
    // Gives 0 when the reply carries no object number, which callers can treat as a failed open.
    static std::uint32_t ObjectOf(const HostReply& r)
    {
        return std::uint32_t(IntValue(DictGet(r.body.get(), "object")).value_or(0));
    }

    ICD_ScannerCallbackFunctions m_saved{};
    std::unique_ptr<InProcessModule> m_module;
};

TEST_F(IcaModule, NetworkDevicesAreKeptByServiceName)
{
    auto server = icatest::StartScanner();
    ASSERT_NE(server, nullptr);
    const HostReply first = OpenNet(*server, "scanner one");
    ASSERT_EQ(first.code, kICANoErr);
    // The same name is refused while its device is open, yet a second name at the same address and
    // port is accepted: the name alone makes the key.
    EXPECT_EQ(OpenNet(*server, "scanner one").code, kICAParamErr);
    const HostReply second = OpenNet(*server, "scanner two");
    ASSERT_EQ(second.code, kICANoErr);
    EXPECT_EQ(DeviceDictionaryCount(), 2u);

    VarnixScanner* one = DeviceForKey("net:scanner one");
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(one->isTCPIPDevice());
    EXPECT_EQ(one->currentProtocol(), nullptr); // closed again right after the open
    EXPECT_EQ(one->scannerName(), "scanner one");
    ASSERT_NE(one->deviceObjectInfo(), nullptr);
    const ScannerObjectInfo& info = *one->deviceObjectInfo();
    EXPECT_EQ(info.icaObjectInfo.objectType, ICDFourCC("icdv"));
    EXPECT_EQ(info.icaObjectInfo.objectSubtype, ICDFourCC("scan"));
    EXPECT_EQ(info.thumbnailSize, 1u);
    // The record points back to its scanner object, which links the two in both directions.
    EXPECT_EQ(info.privateData, one);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.name), "scanner one");
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(info.creationDate)), 19u);
    // The record's bytes where the host reads them.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    std::uint32_t type = 0;
    // The type must lie at offset 12 and the name at offset 48, whatever the fields are called.
    // Comparing 12 bytes covers the 11 characters of "scanner one" and its closing zero.
    std::memcpy(&type, bytes + 12, 4);
    EXPECT_EQ(type, ICDFourCC("icdv"));
    EXPECT_EQ(std::memcmp(bytes + 48, "scanner one", 12), 0);

    // Closing and opening again makes a fresh device object.
    ASSERT_EQ(Host().CloseDevice(ObjectOf(first)).code, kICANoErr);
    // From here on, one and info refer to the closed device and must not be used.
    EXPECT_EQ(DeviceForKey("net:scanner one"), nullptr);
    ASSERT_EQ(OpenNet(*server, "scanner one").code, kICANoErr);
    EXPECT_NE(DeviceForKey("net:scanner one"), nullptr);
}

TEST_F(IcaModule, AnUnreachableNetworkDeviceIsNotFoundAndNotKept)
{
    auto server = icatest::StartScanner();
    ASSERT_NE(server, nullptr);
    // The server is stopped but not destroyed, since OpenNet still reads its address and port.
    server->Stop();
    EXPECT_EQ(OpenNet(*server, "gone").code, kICADeviceNotFoundErr);
    // The host closes what failed to open: nothing stays behind.
    EXPECT_EQ(DeviceDictionaryCount(), 0u);
}

TEST_F(IcaModule, SessionsParametersAndMessagesThroughTheCallbacks)
{
    auto server = icatest::StartScanner();
    ASSERT_NE(server, nullptr);
    const std::uint32_t object = ObjectOf(OpenNet(*server, "s"));
    ASSERT_NE(object, 0u);
    // A session has to be opened before it can be closed, and a second open is refused while the
    // first lasts.
    EXPECT_EQ(Host().CloseSession(object).code, kICADeviceNotOpenErr);
    EXPECT_EQ(Host().OpenSession(object).code, kICANoErr);
    EXPECT_EQ(Host().OpenSession(object).code, kICASessionAlreadyOpenErr);
    const HostReply params = Host().GetParameters(object);
    ASSERT_EQ(params.code, kICANoErr);
    plist_t device = DictGet(DictGet(params.body.get(), "dict"), "device");
    // The width is in pixels at 150 dpi: 11.69 inches x 150 gives about 1754.
    EXPECT_EQ(IntValue(DictGet(DictGet(device, "ICAP_PHYSICALWIDTH"), "value")), 1754);

    // A parameter dictionary of the wrong shape is an error, not a crash.
    PlistPtr bad = NewDict();
    // The key holds an array here, where the next case passes a dictionary.
    DictSet(bad.get(), "userScanArea", NewArray());
    EXPECT_EQ(Host().SetParameters(object, std::move(bad)).code, kICAParamErr);
    PlistPtr select = NewDict();
    PlistPtr area = NewDict();
    // The container is now a dictionary, but the unit type is the string "3", and this is refused
    // as well.
    DictSetString(area.get(), "selectedFunctionalUnitType", "3");
    DictSet(select.get(), "userScanArea", std::move(area));
    EXPECT_EQ(Host().SetParameters(object, std::move(select)).code, kICAParamErr);

    // The buffer starts as 0xFF so that the zeros found afterwards must have been written by the
    // call. The answer takes four bytes, so the three-byte buffer below is refused.
    std::vector<std::uint8_t> button(4, 0xFF);
    ASSERT_EQ(Host().SendMessage(object, ICDFourCC("btn?"), &button).code, kICANoErr);
    EXPECT_EQ(button, std::vector<std::uint8_t>(4, 0)); // no button pressed yet
    std::vector<std::uint8_t> small(3, 0);
    EXPECT_EQ(Host().SendMessage(object, ICDFourCC("btn?"), &small).code, kICAParamErr);
    std::vector<std::uint8_t> none;
    // This message needs no buffer: its answer comes back in the reply's body.
    const HostReply area2 = Host().SendMessage(object, ICDFourCC("area"), &none);
    EXPECT_EQ(area2.code, kICANoErr);
    EXPECT_EQ(BoolValue(DictGet(area2.body.get(), "completed")), true);
    const HostReply other = Host().SendMessage(object, ICDFourCC("zzzz"), &none);
    EXPECT_EQ(other.code, kICAParamErr);
    // An unknown message reports its error twice, as the reply's code and as "result" in the body.
    EXPECT_EQ(IntValue(DictGet(other.body.get(), "result")), kICAParamErr);
    // No page was saved: index 0 is past the end.
    EXPECT_EQ(Host().GetObjectInfo(object, 0).code, kICAIndexOutOfRangeErr);

    const HostReply props = Host().AddProperties(object);
    EXPECT_EQ(StringValue(
                  DictGet(DictGet(props.body.get(), "properties"), kICAUserAssignedDeviceNameKey)),
              "s");
    EXPECT_EQ(Host().Status(object).code, kICANoErr);
    EXPECT_EQ(Host().Cleanup(object).code, kICANoErr);
    // A start without a scan area is refused before the device is touched.
    std::uint32_t start = Host().SendStart(object);
    HostReply reply;
    ASSERT_TRUE(Host().Await(start, 10000, &reply));
    EXPECT_EQ(reply.code, kICAInvalidScanErr);
}

class IcaModuleUsb : public IcaModule
{
protected:
    // Plugs in a device of the maker with one scanner interface. Tests vary the location, the
    // product id and the product name.
    void Plug(std::uint32_t location, std::uint16_t pid, std::string product)
    {
        vx::usb::DeviceId id{vx::usb::kMakerVendorId, pid, location, "SN", std::move(product)};
        m_bus.Plug(std::make_shared<vx::usb::SimDevice>(
            id, std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)}));
    }
    void SetUp() override
    {
        // The bus must be installed before the base class creates the module, so that the module
        // never runs without it.
        vx::usb::InstallBus(&m_bus);
        IcaModule::SetUp();
    }
    vx::usb::SimBus m_bus;
    // Guards m_lines, which the log callback appends to and the test body reads.
    std::mutex m_logMutex;
    std::string m_lines;
};

TEST_F(IcaModuleUsb, AUsbDeviceIsNamedByItsProductAndKeptByItsLocation)
{
    Plug(0x14200000, 0x6301, "KS785ADN series");
    EXPECT_EQ(Host().OpenUSBDevice(0x14200000).code, kICANoErr);
    // The key is the location in hexadecimal without a prefix. The record's name is the display
    // name with the maker in front, while scannerName keeps the product string as the device gave
    // it.
    VarnixScanner* s = DeviceForKey("usb:14200000");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(s->deviceObjectInfo()->name),
                 "Varnix KS785ADN Series");
    EXPECT_EQ(s->scannerName(), "KS785ADN series");
    EXPECT_EQ(s->usbLocationID(), 0x14200000u);
    EXPECT_FALSE(s->isTCPIPDevice());
    EXPECT_EQ(Host().OpenUSBDevice(0x14200000).code, kICAParamErr);
    EXPECT_EQ(DeviceDictionaryCount(), 1u);
}

TEST_F(IcaModuleUsb, ADeviceWithoutAProductNameOrAModelIsNotFound)
{
    // Three causes give the same error: a known product id with an empty name, an empty location,
    // and a named device whose product id has no model. None of them leaves an entry behind.
    Plug(0x14300000, 0x6301, "");
    EXPECT_EQ(Host().OpenUSBDevice(0x14300000).code, kICADeviceNotFoundErr);
    EXPECT_EQ(Host().OpenUSBDevice(0x14400000).code, kICADeviceNotFoundErr); // nothing there
    Plug(0x14500000, 0x6399, "Some printer");
    EXPECT_EQ(Host().OpenUSBDevice(0x14500000).code, kICADeviceNotFoundErr);
    EXPECT_EQ(DeviceDictionaryCount(), 0u);
}

TEST_F(IcaModuleUsb, LocationZeroConnectsTheFirstDeviceOfTheMaker)
{
    // Location 0 means any device of the maker. With none attached the result is a parameter
    // error, unlike a specific location where nothing is found.
    EXPECT_EQ(Host().OpenUSBDevice(0).code, kICAParamErr); // none attached
    Plug(0x14600000, 0x6301, "KS785ADN series");
    const HostReply r = Host().OpenUSBDevice(0);
    ASSERT_EQ(r.code, kICANoErr);
    // The device is kept under its real location, not under the 0 it was asked for.
    EXPECT_NE(DeviceForKey("usb:14600000"), nullptr);
    std::vector<HostDevice> devices;
    ASSERT_EQ(Host().ListDevices(false, {}, &devices).code, kICANoErr);
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].key, "usb:14600000");
    // Listing reports the device that is already open under its existing object number and does
    // not add a second one.
    EXPECT_EQ(devices[0].object, ObjectOf(r));
}

TEST_F(IcaModuleUsb, TheDeviceUriAndIdentityComeFromTheModelRecord)
{
    // The lines live in the fixture: the module still logs while it closes
    // its devices at the test's end.
    std::mutex& mutex = m_logMutex;
    std::string& lines = m_lines;
    VarnixScannerDeps deps;
    // The callback captures the fixture, so it must not outlive it; TearDown replaces the
    // dependencies before that happens.
    deps.log = [this](vx::LogLevel, std::string_view line) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_lines.append(line).append("\n");
    };
    deps.protocol.manager.scan.log = deps.log;
    IcaModuleSetDeps(deps);
    Plug(0x14200000, 0x6302, "KS875ADN series");
    ASSERT_EQ(Host().OpenUSBDevice(0x14200000).code, kICANoErr);
    // Called only for the property lines it logs; the returned location is not needed.
    LocationIDOfMatchingUSBDevice();
    // The lock is taken after the last call that logs. The callback locks the same mutex, which is
    // not recursive, so a call made while holding it could deadlock. It is released when the body
    // ends, before TearDown closes the devices and logs again.
    std::lock_guard<std::mutex> lock(mutex);
    char uri[64];
    std::snprintf(uri, sizeof uri, "deviceURI:usb://%x/6302/14200000/SCAN_SAFE",
                  vx::usb::kMakerVendorId);
    EXPECT_NE(lines.find(uri), std::string::npos) << lines;
    // The manager was given the identity "MDL:<model>;".
    EXPECT_NE(lines.find("init varnix scanner:KS875ADN Series"), std::string::npos) << lines;
    // The matched device's properties go to the log, never to a fixed file.
    EXPECT_NE(lines.find("device properties: idVendor"), std::string::npos);
    EXPECT_NE(::access("/tmp/objProps.txt", F_OK), 0);
}

TEST_F(IcaModuleUsb, TheFinderListsTheSeriesUsbDevices)
{
    Plug(0x14700000, 0x6302, "KS875ADN series");
    Plug(0x14800000, 0x6399, "Some printer");
    // Both devices carry the maker's vendor id, but only the one whose product id has a model is
    // found.
    const std::vector<ICDFoundDevice> found = FindModuleDevices(false);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].locationID, 0x14700000u);
    EXPECT_EQ(found[0].model, "KS875ADN Series");
    EXPECT_EQ(LocationIDOfMatchingUSBDevice(), 0x14700000u);
    // Looking up a product name is not limited to the series: any attached device answers, and a
    // location with no device gives no value.
    EXPECT_EQ(USBProductNameByLocationID(0x14800000), "Some printer");
    EXPECT_EQ(USBProductNameByLocationID(0x1), std::nullopt);
}

} // namespace
