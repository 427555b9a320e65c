// The device object: capabilities per model, sessions, parameters as Image
// Capture sets them, properties, saved pages, opening a network device by
// its address forms, and the answer to the application's termination.
#include "mac_Scanner/ica/varnixscanner.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "mac_Scanner/ica/icatest_util.h"
#include "platform/ica/icahost.h"

namespace {

using namespace vx::ica;

// An item without an integer value becomes -999, so a wrong type fails the comparison at its own
// position instead of shortening the list.
std::vector<std::int64_t> Ints(plist_t array)
{
    std::vector<std::int64_t> out;
    for (std::uint32_t i = 0; i < ArraySize(array); ++i)
        out.push_back(IntValue(ArrayItem(array, i)).value_or(-999));
    return out;
}

// Looks in the device's own settings by unit, then by capability. The callers never free the
// result, so it must not be used once the scanner is gone.
plist_t Entry(const VarnixScanner& s, const char* unit, const char* key)
{
    return DictGet(DictGet(s.functionalUnitSettings(), unit), key);
}

// Each test makes its scanner as a local variable. It is therefore destroyed before the fixture,
// whose m_alerts it reaches through a plain pointer.
class IcaDevice : public ::testing::Test
{
protected:
    std::unique_ptr<VarnixScanner> Make(const char* model)
    {
        VarnixScannerDeps deps;
        deps.log = icatest::Log();
        deps.windows = &m_alerts;
        // The model string is given in a second step, after construction. The capability tests
        // depend on that step; the termination test leaves it out.
        auto s = VarnixScanner::initWithLocationID(0x14200000, deps);
        s->readDevcieInfo(model);
        return s;
    }
    // A userScanArea with the given entries, as Image Capture sends it.
    static PlistPtr Area(std::initializer_list<std::pair<const char*, PlistPtr>> entries)
    {
        PlistPtr a = NewDict();
        // Elements of an initializer_list are const, so the owning pointers cannot be moved out of
        // it. Each value is copied, and the originals go with the list.
        for (auto& e : entries)
            DictSet(a.get(), e.first, Copy(e.second.get()));
        PlistPtr d = NewDict();
        DictSet(d.get(), "userScanArea", std::move(a));
        return d;
    }
    // Wraps a number as capabilities expect it, as a dictionary with a "value" entry. Plain
    // settings such as width or selectedFunctionalUnitType are sent as a bare Int instead.
    static PlistPtr Value(std::int64_t v)
    {
        PlistPtr d = NewDict();
        DictSetInt(d.get(), "value", v);
        return d;
    }
    // The dictionary is lent by plain pointer. The caller's PlistPtr still owns it afterwards and
    // may send it again, as the unit switch test does.
    static ICAError Set(VarnixScanner& s, plist_t dict)
    {
        ICD_ScannerSetParametersPB pb{};
        pb.theDict = dict;
        return s.setSelectedFunctionalUnitParams(&pb);
    }

    // Alerts add up over a whole test, so a check on the list also proves that no earlier step
    // raised one.
    icatest::RecordingWindows m_alerts;
};

TEST_F(IcaDevice, AnA3FeederModelGetsItsSizesResolutionsAndDuplex)
{
    auto s = Make("ks785adn series"); // model names compare without case
    ASSERT_NE(DictGet(s->functionalUnitSettings(), "0"), nullptr);
    ASSERT_NE(DictGet(s->functionalUnitSettings(), "3"), nullptr);
    EXPECT_EQ(s->selectedFunctionalUnitTypeString(), "0");
    // At the native 150 dpi checked below, 1754 pixels are 11.69 inches, the 297 mm width of A3.
    // The 2560 pixels are 17.07 inches, slightly more than its 420 mm length.
    EXPECT_EQ(s->physicalWidth(), 1754u);
    EXPECT_EQ(s->physicalHeight(), 2560u);
    EXPECT_EQ(s->xResolution(), 300u);
    EXPECT_EQ(s->xNativeResolution(), 150u);
    // Flatbed "0" and feeder "3" have separate entries, which must offer the same choices on this
    // model.
    for (const char* unit : {"0", "3"}) {
        EXPECT_EQ(Ints(DictGet(Entry(*s, unit, "ICAP_XRESOLUTION"), "value")),
                  (std::vector<std::int64_t>{200, 300, 600}));
        EXPECT_EQ(IntValue(DictGet(Entry(*s, unit, "CAP_DUPLEX"), "value")), 1);
        // The comparison covers the order and the repeated 4 as well, so sorting the list or
        // dropping duplicates would fail here.
        EXPECT_EQ(Ints(DictGet(Entry(*s, unit, "ICAP_SUPPORTEDSIZES"), "value")),
                  (std::vector<std::int64_t>{1, 3, 5, 10, 13, 11, 6, 4, 9, 52, 4}));
    }
    ICD_ScannerOpenSessionPB pb{};
    ASSERT_EQ(s->openSessionWithParams(&pb), kICANoErr);
    EXPECT_EQ(s->defultScanWindows().bottom, 1700);
    EXPECT_EQ(s->defultScanWindows().right, 1169);
    EXPECT_EQ(s->default_gamma(), 10);
    EXPECT_EQ(s->threshold(), 127);
}

TEST_F(IcaDevice, AModelWithoutAFeederOffersOnlyTheFlatbed)
{
    auto s = Make("KS785N Series");
    // A missing feeder has to show in two places: no "3" among the units, and only 0 in the list
    // of types that the flatbed's own entry announces.
    EXPECT_EQ(DictGet(s->functionalUnitSettings(), "3"), nullptr);
    EXPECT_EQ(Ints(DictGet(Entry(*s, "0", "functionalUnits"), "availableFunctionalUnitTypes")),
              (std::vector<std::int64_t>{0}));
    EXPECT_EQ(IntValue(DictGet(Entry(*s, "0", "CAP_DUPLEX"), "value")), 0);
    // The feeder cannot be chosen.
    PlistPtr d = Area({{"selectedFunctionalUnitType", Int(3)}});
    EXPECT_EQ(Set(*s, d.get()), kICAParamErr);
    // The refused request must leave the earlier selection standing.
    EXPECT_EQ(s->selectedFunctionalUnitTypeString(), "0");
}

TEST_F(IcaDevice, OneSessionAtATime)
{
    auto s = Make("KS785ADN Series");
    ICD_ScannerOpenSessionPB pb{};
    EXPECT_EQ(s->closeSessionWithParams(&pb), kICADeviceNotOpenErr);
    EXPECT_EQ(s->openSessionWithParams(&pb), kICANoErr);
    // The refused second open must not disturb the running session: the close that follows still
    // succeeds.
    EXPECT_EQ(s->openSessionWithParams(&pb), kICASessionAlreadyOpenErr);
    EXPECT_EQ(s->closeSessionWithParams(&pb), kICANoErr);
    EXPECT_FALSE(s->scannerSessionOpened());
}

TEST_F(IcaDevice, GetParametersAnswersTheSelectedUnit)
{
    auto s = Make("KS785ADN Series");
    ICD_ScannerGetParametersPB pb{};
    // The block starts zeroed, so theDict is null here and the call is refused.
    EXPECT_EQ(s->getSelectedFunctionalUnitParams(&pb), kICAParamErr);
    PlistPtr dict = NewDict();
    // The caller supplies the dictionary, and the answer is placed in it under "device".
    pb.theDict = dict.get();
    ASSERT_EQ(s->getSelectedFunctionalUnitParams(&pb), kICANoErr);
    EXPECT_EQ(
        IntValue(DictGet(DictGet(DictGet(dict.get(), "device"), "ICAP_PHYSICALHEIGHT"), "value")),
        2560);
    // The answer is a copy: changing it changes nothing in the device.
    DictSetInt(DictGet(DictGet(dict.get(), "device"), "ICAP_XRESOLUTION"), "current", 2);
    EXPECT_EQ(s->xResolution(), 300u);
}

TEST_F(IcaDevice, UnitSwitchChangesOnlyTheSelection)
{
    auto s = Make("KS785ADN Series");
    // The area carries a new unit and a resolution together. Switching to unit 3 ends the handling
    // of that update, so the 600 is not applied.
    PlistPtr select =
        Area({{"selectedFunctionalUnitType", Int(3)}, {"ICAP_XRESOLUTION", Value(600)}});
    EXPECT_EQ(Set(*s, select.get()), kICANoErr);
    EXPECT_EQ(s->selectedFunctionalUnitTypeString(), "3");
    EXPECT_EQ(s->xResolution(), 300u); // nothing else was read
    // Sent again, the dictionary names the unit already selected. That is no error, and the
    // selection stays at 3.
    EXPECT_EQ(Set(*s, select.get()), kICANoErr);
    EXPECT_EQ(s->selectedFunctionalUnitTypeString(), "3");
}

TEST_F(IcaDevice, ParameterValuesFollowTheirEntrysType)
{
    auto s = Make("KS785ADN Series");
    ICD_ScannerSetParametersPB pb{};
    // A null dictionary gives -1 here, not the kICAParamErr of the matching get call. An empty
    // dictionary is accepted and changes nothing.
    EXPECT_EQ(s->setSelectedFunctionalUnitParams(&pb), -1);
    PlistPtr empty = NewDict();
    EXPECT_EQ(Set(*s, empty.get()), kICANoErr);

    // An enumeration takes one of its choices, and only those.
    PlistPtr d = Area({{"ICAP_XRESOLUTION", Value(600)}, {"ICAP_PIXELTYPE", Value(1)}});
    EXPECT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_EQ(s->xResolution(), 600u);
    EXPECT_EQ(s->pixelType(), 1u);
    // The scan mode follows the pixel type; it was not sent by itself.
    EXPECT_EQ(s->currentScanMode(), 1);
    // A value outside the choices is ignored, not reported: 1200 is not among 200, 300 and 600, so
    // the call succeeds and 600 stays. A caller has to read the value back to learn whether it was
    // taken.
    d = Area({{"ICAP_XRESOLUTION", Value(1200)}});
    EXPECT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_EQ(s->xResolution(), 600u);

    // A one-value entry (or a new key) is replaced as given: here by a range,
    // which then takes values within it, its maximum included.
    PlistPtr range = NewDict();
    // The "type" entry decides how later values are checked, so it must be sent along with the
    // limits.
    DictSetString(range.get(), "type", kTwonRange);
    DictSetInt(range.get(), "min", 50);
    DictSetInt(range.get(), "max", 200);
    DictSetInt(range.get(), "current", 100);
    d = Area({{"ICAP_XSCALING", Copy(range.get())}});
    EXPECT_EQ(Set(*s, d.get()), kICANoErr);
    // From here on only a number is sent, and it is checked against the stored range of 50 to 200.
    // The 200 replaces the current 100; the 201 below is dropped while the call still reports
    // success.
    d = Area({{"ICAP_XSCALING", Value(200)}});
    EXPECT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_EQ(IntValue(s->getValueForKey("ICAP_XSCALING")), 200);
    d = Area({{"ICAP_XSCALING", Value(201)}});
    EXPECT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_EQ(IntValue(s->getValueForKey("ICAP_XSCALING")), 200);

    // A capability that is no dictionary is not taken.
    d = Area({{"ICAP_PIXELTYPE", String("gray")}});
    // The wrong type is skipped without an error, and the pixel type keeps the 1 set earlier.
    EXPECT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_EQ(s->pixelType(), 1u);
}

TEST_F(IcaDevice, AnAreaGivenAsAnArrayUsesItsSecondElement)
{
    auto s = Make("KS785ADN Series");
    PlistPtr second = NewDict();
    DictSet(second.get(), "ICAP_XRESOLUTION", Value(200));
    PlistPtr array = NewArray();
    // The first element is left empty, so the resolution of 200 can only have come from the
    // second.
    ArrayAppend(array.get(), NewDict());
    ArrayAppend(array.get(), std::move(second));
    PlistPtr d = NewDict();
    DictSet(d.get(), "userScanArea", std::move(array));
    EXPECT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_EQ(s->xResolution(), 200u);
    // An area that is neither a dictionary nor holds one is refused.
    PlistPtr bad = NewDict();
    DictSetString(bad.get(), "userScanArea", "all of it");
    // A malformed area fails the whole call, whereas a malformed capability inside a good area is
    // merely skipped.
    EXPECT_EQ(Set(*s, bad.get()), kICAParamErr);
}

TEST_F(IcaDevice, DeliveryDocumentAreaAndMetadataAreKept)
{
    auto s = Make("KS785ADN Series");
    PlistPtr metadata = NewDict();
    DictSetString(metadata.get(), "Software", "test");
    PlistPtr d = Area({{"progressNotificationNoData", PlistPtr(plist_new_bool(1))},
                       {"document folder", String("/tmp/pages")},
                       {"document name", String("Scan")},
                       {"width", Int(2480)},
                       {"height", Int(3508)},
                       {"offsetX", Int(15)},
                       {"offsetY", Int(30)},
                       {"oddPageOrientation", Int(3)},
                       {"metadata", std::move(metadata)}});
    ASSERT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_TRUE(s->sendProgressNotificationsWithoutData());
    // Only the variant without data was asked for, and it must not switch on the one with data.
    EXPECT_FALSE(s->sendProgressNotificationsWithData());
    EXPECT_EQ(s->documentUTI(), kUTTypeTIFF); // no format given
    EXPECT_EQ(s->documentExtension(), "tiff");
    EXPECT_EQ(s->documentFolderPath(), "/tmp/pages");
    // The area's "width" is stored under another name, scanImageWidth, while offsetY keeps its
    // own.
    EXPECT_EQ(IntValue(DictGet(s->scanImageSettings(), "scanImageWidth")), 2480);
    EXPECT_EQ(IntValue(DictGet(s->scanImageSettings(), "offsetY")), 30);
    EXPECT_EQ(StringValue(DictGet(s->imageSaverMetadata(), "Software")), "test");
    // The odd page's orientation is written into the metadata twice, at the top level and in the
    // "{TIFF}" group, and both must agree.
    EXPECT_EQ(IntValue(DictGet(s->imageSaverMetadata(), "Orientation")), 3);
    EXPECT_EQ(IntValue(DictGet(DictGet(s->imageSaverMetadata(), "{TIFF}"), "Orientation")), 3);

    // This update holds nothing but a format, so it shows what an update without metadata leaves
    // behind.
    d = Area({{"document format", String(kICAUTTypeRaw)}});
    ASSERT_EQ(Set(*s, d.get()), kICANoErr);
    EXPECT_TRUE(s->isDocumentUTI_ICA_RAW());
    // The metadata is replaced with every update.
    EXPECT_EQ(DictGet(s->imageSaverMetadata(), "Software"), nullptr);
}

TEST_F(IcaDevice, DuplexKeepsBothOrientationsAnd600DpiWhereTheModelForbidsIt)
{
    auto s = Make("KS785ADN Series");
    // Sends resolution, duplex and both orientations in one update, so that the model's limit is
    // tested on the combination.
    const auto duplexAt = [&](int dpi) {
        PlistPtr d = Area({{"ICAP_XRESOLUTION", Value(dpi)},
                           {"CAP_DUPLEXENABLED", Value(1)},
                           {"oddPageOrientation", Int(1)},
                           {"evenPageOrientation", Int(3)}});
        return Set(*s, d.get());
    };
    EXPECT_EQ(duplexAt(600), kICANoErr); // the series' models allow it
    EXPECT_TRUE(s->isDuplexScanning());
    EXPECT_EQ(s->oddPageOrientation(), 1);
    EXPECT_EQ(s->evenPageOrientation(), 3);

    // The scanner receives only the address of this record. Being static, it outlives the scanner,
    // which an ordinary local declared after s would not.
    static const Struct_DeviceInfo kForbids = {
        "Older ADN Series", 0x6400, 7697, 11, 1, 1, 4, 3, 3, 2, 3};
    s->setDeviceInfo(&kForbids);
    // With the same record, duplex at 300 dpi passes without an alert, so neither duplex nor the
    // model is refused as such.
    EXPECT_EQ(duplexAt(300), kICANoErr);
    EXPECT_TRUE(m_alerts.Alerts().empty());
    EXPECT_EQ(duplexAt(600), kICAInvalidScanErr);
    // The refusal is reported twice over: as an error to the caller and as exactly one alert to
    // the user.
    EXPECT_EQ(m_alerts.Alerts(), std::vector<std::string>{kAlertDuplex600});
    PlistPtr single = Area({{"CAP_DUPLEXENABLED", Value(0)}});
    EXPECT_EQ(Set(*s, single.get()), kICANoErr);
    EXPECT_FALSE(s->isDuplexScanning());
}

TEST_F(IcaDevice, PropertiesNameTheScannerAndItsButton)
{
    auto s = Make("KS785ADN Series");
    // The name differs from the model string only in its small "s", which tells the two apart in
    // the check below.
    s->setScannerName("KS785ADN series");
    PlistPtr p = NewDict();
    ASSERT_EQ(s->addPropertiesToDictionary(p.get()), kICANoErr);
    EXPECT_EQ(StringValue(DictGet(p.get(), kICAUserAssignedDeviceNameKey)), "KS785ADN series");
    EXPECT_EQ(IntValue(DictGet(p.get(), "supportsICARawFileFormat")), 1);
    EXPECT_EQ(StringValue(DictGet(DictGet(DictGet(p.get(), "Buttons"), "scan"), "label")), "Scan");
}

TEST_F(IcaDevice, SavedPagesAreReadAndRemovedByTheirObject)
{
    auto s = Make("KS785ADN Series");
    auto saver = std::make_unique<ImageSaver>(icatest::g_root + "/saved.ica", s.get(), 10, 1);
    // The path is taken from the saver itself and copied now, because the saver is handed over to
    // the scanner further down.
    const std::string path = saver->filePath();
    std::ofstream(path) << "0123456789";
    // This number identifies the page: reading and removing find the saver by it.
    saver->setIcaObject(42);
    EXPECT_EQ(saver->objectInfo().icaObjectInfo.objectType, kICAFileObjectType);
    s->addImageSaver(std::move(saver));
    EXPECT_EQ(s->numberOfImageSavers(), 1u);

    ScannerObjectInfo info{};
    // Indexes start at zero, so with one saver 1 is already out of range.
    EXPECT_EQ(s->updateObjectInfo(&info, 1), kICAParamErr);
    ASSERT_EQ(s->updateObjectInfo(&info, 0), kICANoErr);
    EXPECT_EQ(info.icaObject, 42u);
    EXPECT_EQ(info.dataWidth, 10u);
    EXPECT_EQ(info.privateData, s.get());

    char buffer[8] = {};
    // The length goes in as the buffer's size and comes back as the bytes read. From offset 6 only
    // 4 of the file's 10 bytes remain, so 8 becomes 4.
    std::uint32_t length = 8;
    ASSERT_EQ(s->readFileDataWithObjectInfo(&info, buffer, 6, &length), kICANoErr);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::string(buffer, length), "6789");

    ScannerObjectInfo other = info;
    // The copy differs in nothing but the object number, so the refusals prove that the number is
    // what is matched.
    other.icaObject = 7;
    EXPECT_EQ(s->readFileDataWithObjectInfo(&other, buffer, 0, &length), kICAParamErr);
    EXPECT_EQ(s->removeObject(&other), kICAParamErr);
    ASSERT_EQ(s->removeObject(&info), kICANoErr);
    // Removing the object deletes the file on disk as well as the entry in the list.
    EXPECT_EQ(::access(path.c_str(), F_OK), -1);
    EXPECT_EQ(s->numberOfImageSavers(), 0u);
}

TEST_F(IcaDevice, ASaverNeverWritesOverAFile)
{
    // The folder's name has a dot on purpose: for "noext" the number must go at the end of the
    // path, not in front of ".folder".
    const std::string dir = icatest::g_root + "/a.folder";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    std::ofstream(dir + "/Scan.jpeg") << "x";
    // The number goes before the extension and counts up to the first free name: 1, then 2 once
    // "Scan 1.jpeg" exists too. A free path comes back unchanged.
    EXPECT_EQ(UniqueOutputPath(dir + "/Scan.jpeg"), dir + "/Scan 1.jpeg");
    std::ofstream(dir + "/Scan 1.jpeg") << "x";
    EXPECT_EQ(UniqueOutputPath(dir + "/Scan.jpeg"), dir + "/Scan 2.jpeg");
    std::ofstream(dir + "/noext") << "x";
    EXPECT_EQ(UniqueOutputPath(dir + "/noext"), dir + "/noext 1");
    EXPECT_EQ(UniqueOutputPath(dir + "/free.tiff"), dir + "/free.tiff");
}

// ---- Opening a network device by its addresses ----

class IcaNetworkOpen : public ::testing::Test
{
protected:
    std::unique_ptr<VarnixScanner>
    Make(std::initializer_list<std::pair<const char*, const char*>> a)
    {
        // No port is among the parameters, so the 9200 in the expected probes is the scanner's own
        // default.
        PlistPtr params = NewDict();
        DictSetString(params.get(), kICABonjourServiceNameKey, "scanner");
        for (const auto& [key, value] : a)
            DictSetString(params.get(), key, value);
        VarnixScannerDeps deps;
        deps.log = icatest::Log();
        deps.probeTcp = [this](const std::string& address, int port) {
            m_probed.push_back(address + " " + std::to_string(port));
            return false;
        };
        auto s = VarnixScanner::initWithParameters(params.get(), deps);
        s->readDevcieInfo("KS785ADN Series");
        return s;
    }
    // Attempts in the order made, written as address, blank and port.
    std::vector<std::string> m_probed;
};

TEST_F(IcaNetworkOpen, AnIPv6AddressWithoutInterfaceIsTriedOnThreeOfThem)
{
    auto s = Make({{kICAIPv6AddressKey, "fe80::1"}});
    EXPECT_EQ(s->openTCPIPDevce(), kICADeviceNotFoundErr);
    // A link-local address is ambiguous without an interface, so en0, en1 and en2 are appended in
    // turn. Only when all three fail is the device reported as not found.
    EXPECT_EQ(m_probed, (std::vector<std::string>{"fe80::1%en0 9200", "fe80::1%en1 9200",
                                                  "fe80::1%en2 9200"}));
}

TEST_F(IcaNetworkOpen, AnAddressWithItsInterfaceIsUsedAsItIs)
{
    auto s = Make({{kICAIPv6AddressKey, "fe80::1%eth0"}});
    EXPECT_EQ(s->openTCPIPDevce(), kICADeviceNotFoundErr);
    // The "%" part is already there, so nothing is appended and there is one attempt, not three.
    EXPECT_EQ(m_probed, std::vector<std::string>{"fe80::1%eth0 9200"});
}

TEST_F(IcaNetworkOpen, IPv4FirstThenIPv6)
{
    auto s = Make({{kICAIPAddressKey, "10.0.0.5"}, {kICAIPv6AddressKey, "fe80::2%eth1"}});
    EXPECT_EQ(s->openTCPIPDevce(), kICADeviceNotFoundErr);
    EXPECT_EQ(m_probed, (std::vector<std::string>{"10.0.0.5 9200", "fe80::2%eth1 9200"}));
    // The IPv4 address stays recorded although both attempts failed and the IPv6 one came last.
    EXPECT_STREQ(s->currentDevice().ip, "10.0.0.5");
}

TEST(IcaNetworkOpenSim, TheSimulatedScannerOpensAndCloses)
{
    // No probeTcp is set in this test, so the connection is made to the simulated server.
    auto server = icatest::StartScanner();
    ASSERT_NE(server, nullptr);
    PlistPtr params = NetworkDeviceParams(server->Address(), server->Port(), "KS785ADN Series");
    VarnixScannerDeps deps;
    deps.log = icatest::Log();
    auto s = VarnixScanner::initWithParameters(params.get(), deps);
    s->readDevcieInfo("KS785ADN Series");
    // A port given in the parameters takes the place of the default 9200.
    EXPECT_EQ(s->tcpPort(), server->Port());
    ASSERT_EQ(s->openTCPIPDevce(), kICANoErr);
    // The protocol object exists only between a successful open and the close.
    EXPECT_NE(s->currentProtocol(), nullptr);
    EXPECT_EQ(s->closeDevice(), kICANoErr);
    EXPECT_EQ(s->currentProtocol(), nullptr);
    // Nothing listens here: the device is not found.
    server->Stop();
    // The same scanner object is opened a second time, so this also covers a new attempt after a
    // close.
    EXPECT_EQ(s->openTCPIPDevce(), kICADeviceNotFoundErr);
}

// ---- Termination ----

TEST_F(IcaDevice, TerminationAfterALostDeviceShowsTheAlertAndEndsOnlyStaleDaemons)
{
    vx::process::FakeProcessTable table;
    table.Add(101, "/usr/libexec/icdd");
    // The name has to begin with "icdd": the helper therefore counts as a match, while "sicdd"
    // merely contains the letters and is spared.
    table.Add(102, "/usr/bin/icdd-helper");
    table.Add(103, "/usr/bin/sicdd");
    VarnixScannerDeps deps;
    deps.windows = &m_alerts;
    deps.processes = &table;
    // This version is lower than the system's own, which makes the running daemons count as stale.
    // The second half passes the real version, and process 201 survives.
    deps.frameworkVersion = 1450;
    auto s = VarnixScanner::initWithLocationID(1, deps);
    s->setIsNotConnectPanelShowing(true);
    EXPECT_EQ(s->applicationShouldTerminate(), ICDTerminateReply::Now);
    EXPECT_EQ(m_alerts.Alerts(), std::vector<std::string>{kAlertUnconnect});
    EXPECT_EQ(table.Terminated(), (std::vector<pid_t>{101, 102}));
    // The flag is cleared once the alert was shown, so a further termination request does not
    // start from the same state.
    EXPECT_FALSE(s->isNotConnectPanelShowing());

    // This system's hosts are newer: nothing is ended.
    vx::process::FakeProcessTable other;
    other.Add(201, "/usr/libexec/icdd");
    deps.frameworkVersion = ICDFrameworkVersion();
    deps.processes = &other;
    auto t = VarnixScanner::initWithLocationID(1, deps);
    t->setIsNotConnectPanelShowing(true);
    EXPECT_EQ(t->applicationShouldTerminate(), ICDTerminateReply::Now);
    EXPECT_TRUE(other.Terminated().empty());

    // During a panel scan the answer is Later, and the request is remembered so that it can be
    // taken up when the scan is over.
    t->setIsPanelScanning(true);
    EXPECT_EQ(t->applicationShouldTerminate(), ICDTerminateReply::Later);
    EXPECT_TRUE(t->isTerminateReceivedWhenPanelScanning());
}

} // namespace
