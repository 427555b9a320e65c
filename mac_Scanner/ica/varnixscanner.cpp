/*
 * Builds a scanner device object, fills its capabilities from the bundled property list and the
 * model's data, connects it over USB or the network, and answers the host's calls on parameters,
 * saved pages and termination. Setting the model comes first, since that creates the unit
 * dictionaries through which later capability reads and writes go, by way of m_selectedUnit. Host
 * values are merged into the selected unit, while scan area and metadata are kept in dictionaries
 * of their own. An open connection lives in m_currentProtocol until closeDevice ends it, and
 * opening a new one closes the old one first.
 */
#include "mac_Scanner/ica/varnixscanner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "mac_Scanner/ica/gammatable.h"
#include "mac_Scanner/scannermanager/common/tcpinterface.h"
#include "platform/base/guard.h"
#include "platform/ica/bundle.h"
#include "platform/io/uniquefd.h"
#include "platform/usb/vendorid.h"

namespace ica = vx::ica;
using vx::ica::PlistPtr;

namespace {

// Physical size of an A3 model's units, in pixels at the native resolution
// of the capability file (150 dpi): 11.69 x 17.07 inches.
constexpr std::int64_t kA3PhysicalWidth = 1754;
constexpr std::int64_t kA3PhysicalHeight = 2560;
// TWAIN supported-size codes the models add to the capability file's list.
constexpr std::int64_t kSizeA6 = 13;
constexpr std::int64_t kSizesA3[] = {11, 6, 4, 9, 52};
constexpr std::int64_t kSizeLegal = 4;
// Interfaces tried after an IPv6 address without one.
constexpr int kInterfaceTries = 3;

// A missing entry or type reads as an empty text, which the callers' comparisons treat as a type
// they do not handle.
std::string TypeOf(plist_t entry)
{
    return ica::StringValue(ica::DictGet(entry, "type")).value_or("");
}

// The index of the first element of an enumeration equal to value.
std::optional<std::uint32_t> IndexOf(plist_t values, plist_t value)
{
    for (std::uint32_t i = 0; i < ica::ArraySize(values); ++i) {
        if (ica::ValuesEqual(ica::ArrayItem(values, i), value))
            return i;
    }
    return std::nullopt;
}

// Sets an ENUMERATION's or a RANGE's "current" from the incoming "value"; a
// value that is not a choice (or lies outside the range) changes nothing.
void SetCurrent(plist_t entry, plist_t incoming)
{
    plist_t value = ica::DictGet(incoming, "value");
    if (!value)
        return;
    const std::string type = TypeOf(entry);
    if (type == kTwonEnumeration) {
        // An enumeration stores the position, not the value: choosing 300 from 75, 150, 300 sets
        // "current" to 2.
        if (const auto index = IndexOf(ica::DictGet(entry, "value"), value))
            ica::DictSetInt(entry, "current", *index);
    } else if (type == kTwonRange) {
        const auto v = ica::NumberValue(value);
        const auto min = ica::NumberValue(ica::DictGet(entry, "min"));
        const auto max = ica::NumberValue(ica::DictGet(entry, "max"));
        // Both bounds are inclusive, and a bound that is missing or not a number leaves the old
        // value standing. A range stores the value itself, unlike an enumeration.
        if (v && min && max && *v >= *min && *v <= *max)
            ica::DictSet(entry, "current", ica::Copy(value));
    }
}

// The node returned still belongs to the entry: callers copy it if they keep it and must not free
// it. An unknown type gives null.
plist_t CurrentValue(plist_t entry)
{
    const std::string type = TypeOf(entry);
    if (type == kTwonOneValue)
        return ica::DictGet(entry, "value");
    if (type == kTwonEnumeration) {
        const auto index = ica::IntValue(ica::DictGet(entry, "current"));
        // Checked before the narrowing cast, where 4294967296 would wrap to 0 and pick the first
        // choice.
        if (!index || *index < 0 || *index > std::numeric_limits<std::uint32_t>::max())
            return nullptr;
        return ica::ArrayItem(ica::DictGet(entry, "value"), std::uint32_t(*index));
    }
    if (type == kTwonRange)
        return ica::DictGet(entry, "current");
    return nullptr;
}

plist_t FindFeature(plist_t features, const std::string& name)
{
    for (std::uint32_t i = 0; i < ica::ArraySize(features); ++i) {
        plist_t f = ica::ArrayItem(features, i);
        if (ica::StringValue(ica::DictGet(f, "feature")).value_or("") == name)
            return f;
    }
    return nullptr;
}

PlistPtr IntArray(const IntList& list)
{
    PlistPtr array = ica::NewArray();
    for (int i = 0; i < list.count; ++i)
        ica::ArrayAppend(array.get(), ica::Int(list.values[i]));
    return array;
}

std::string Hex(std::uint32_t v)
{
    char text[16];
    // Lower case without prefix or padding: 1234 becomes "4d2". Eight digits and the terminator
    // are the most a 32-bit value needs.
    std::snprintf(text, sizeof text, "%x", v);
    return text;
}

} // namespace

SCAN_DIMENSIONS DefaultScanWindow(const Struct_DeviceInfo* info)
{
    // Hundredths of an inch: an A3 model gets 17.00 by 11.69 inches, the others 11.69 by 8.50.
    if (vendor_support_a3(info))
        return {0, 0, 1700, 1169};
    return {0, 0, 1169, 850};
}

// ---- Creation ----

VarnixScanner::VarnixScanner(VarnixScannerDeps deps) : m_deps(std::move(deps))
{
    // The object is usable before a model is known: default device data, empty dictionaries for
    // later writes, and a gamma of 1.0 that readDevcieInfo replaces with the model's.
    m_currentDevice.info = defaultDeviceInfo();
    m_functionalUnitSettings = ica::NewDict();
    m_scanImageSettings = ica::NewDict();
    m_imageSaverMetadata = ica::NewDict();
    m_panelScanImageSaverMetadata = ica::NewDict();
    GetGammaTable(1.0, m_gammaTable, m_gammaTableGray);
}

VarnixScanner::~VarnixScanner()
{
    // Joined before anything else is torn down, since the panel thread works on this object and
    // its connection. Destroying a thread that is still joinable would end the process.
    if (m_panelThread.joinable())
        m_panelThread.join();
    stopReceivingButtonPressesFromDevice();
    closeDevice();
    // The application must not keep asking a device object that is gone.
    if (ICDApplicationDelegateNow() == this)
        ICDSetApplicationDelegate(nullptr);
}

void VarnixScanner::Log(const std::string& line) const
{
    vx::Log(m_deps.log, vx::LogLevel::Info, line);
}

// Shared by all the creation functions, which set their own address after it because it clears the
// USB location, the GUID and the network parameters.
void VarnixScanner::initialize()
{
    m_currentDevice.info = defaultDeviceInfo();
    m_propertyListPath = ica::BundleResourcePath("ScannerProperties", "plist");
    m_deviceInfoPath = ica::BundleResourcePath("DeviceInfo", "plist");
    m_sampleImageFilePath = ica::BundleResourcePath("test", "tiff");
    m_deviceMatchInfoPath = ica::BundleResourcePath("DeviceMatchingInfo", "plist");
    if (!m_propertyListPath.empty())
        m_propertyListDictionary = ica::ReadPlistFile(m_propertyListPath);
    // Not fatal here: readProperties then finds no units and leaves the settings empty. Only
    // init() refuses to return such an object.
    if (!m_propertyListDictionary)
        Log("    initialize plist files are missing\n");
    m_devicePollsForButtonPresses = false;
    m_isPanelScanning.store(false);
    m_isPanelScanShouldMerge.store(false);
    m_isManualDuplexScanning.store(false);
    m_terminateWhilePanel.store(false);
    m_isNotConnectPanelShowing.store(false);
    m_usbLocationID = 0;
    m_firewireGuid = 0;
    m_networkParams.reset();
    m_safeNum = 0;
}

std::unique_ptr<VarnixScanner> VarnixScanner::initWithLocationID(std::uint32_t locationID,
                                                                 VarnixScannerDeps deps)
{
    std::unique_ptr<VarnixScanner> s(new VarnixScanner(std::move(deps)));
    s->initialize();
    s->m_usbLocationID = locationID;
    return s;
}

std::unique_ptr<VarnixScanner> VarnixScanner::initWithGUID(std::uint64_t guid, const char*,
                                                           VarnixScannerDeps deps)
{
    std::unique_ptr<VarnixScanner> s(new VarnixScanner(std::move(deps)));
    s->initialize();
    s->m_firewireGuid = guid;
    return s;
}

std::unique_ptr<VarnixScanner> VarnixScanner::initWithParameters(plist_t params,
                                                                 VarnixScannerDeps deps)
{
    std::unique_ptr<VarnixScanner> s(new VarnixScanner(std::move(deps)));
    s->initialize();
    // A copy, so the caller may free its dictionary; the addresses are read from it again at each
    // connect.
    s->m_networkParams = ica::Copy(params);
    const auto port = ica::IntValue(ica::DictGet(params, kICAIPPortKey));
    // A port outside 1 to 65535, or none, leaves the default in m_tcpPort.
    if (port && *port > 0 && *port <= 65535)
        s->m_tcpPort = std::uint32_t(*port);
    return s;
}

std::unique_ptr<VarnixScanner> VarnixScanner::init(VarnixScannerDeps deps)
{
    std::unique_ptr<VarnixScanner> s(new VarnixScanner(std::move(deps)));
    s->Log("--> initWithDiskBSDName\n");
    // No disk image on this system: the bundle's files.
    s->initialize();
    s->Log("<-- initWithDiskBSDName\n");
    if (!s->m_propertyListDictionary)
        return nullptr;
    return s;
}

void VarnixScanner::setDeviceInfo(const Struct_DeviceInfo* info)
{
    // Rebuilding the properties drops the capability values the host has set and selects unit 0
    // again.
    m_currentDevice.info = info ? info : defaultDeviceInfo();
    readProperties();
}

void VarnixScanner::readDevcieInfo(const std::string& modelName)
{
    const Struct_DeviceInfo* info = get_deviceInfo(modelName.c_str());
    m_currentDevice.info = info;
    m_defaultGamma = vendor_default_gamma(info);
    // The model's gamma is kept in tenths: 18 stands for 1.8. The integer is divided by 10.0 so
    // that the fraction survives.
    GetGammaTable(m_defaultGamma / 10.0, m_gammaTable, m_gammaTableGray);
    m_isHalftone = vendor_default_halftone(info) != 0;
    m_threshold = vendor_default_threshold(info);
    Log(std::string("current model name:") + (info && info->name ? info->name : ""));
    Log("default_gamma:" + std::to_string(m_defaultGamma));
    Log("isHalftone:" + std::to_string(m_isHalftone ? 1 : 0));
    Log("threshold:" + std::to_string(m_threshold));
    readProperties();
}

// Derives the unit settings for the current model from the property list: drops the feeder where
// there is none, writes the model's sizes, resolutions and duplex value into each unit, and stores
// the units by number.
void VarnixScanner::readProperties()
{
    const Struct_DeviceInfo* info = m_currentDevice.info;
    plist_t units = ica::DictGet(ica::DictGet(m_propertyListDictionary.get(), "Scanner Properties"),
                                 "functionalUnitProperties");
    if (!ica::IsArray(units))
        return;
    // Edits go to a copy, so the loaded list stays as it was in the file and a later change of
    // model starts from it again.
    PlistPtr copy = ica::Copy(units);
    if (!vendor_support_adf(info)) {
        // Removing the feeder below is not enough: the flatbed, first in the list, also names the
        // unit types that exist, so its list is cut to type 0.
        plist_t functionalUnits = ica::DictGet(
            ica::DictGet(ica::ArrayItem(copy.get(), 0), "unitProperties"), "functionalUnits");
        Log("dict flatbed:" + ica::ToXml(functionalUnits));
        if (ica::IsDict(functionalUnits)) {
            PlistPtr only = ica::NewArray();
            ica::ArrayAppend(only.get(), ica::Int(0));
            ica::DictSet(functionalUnits, "availableFunctionalUnitTypes", std::move(only));
        }
        Log("dict flatbed:" + ica::ToXml(functionalUnits));
        // The feeder unit is the last one; a file with only the flatbed keeps it.
        const std::uint32_t n = ica::ArraySize(copy.get());
        if (n > 1)
            plist_array_remove_item(copy.get(), n - 1);
    }
    // Cleared only once a unit list has been found, so the early return above keeps the earlier
    // settings.
    ica::DictClear(m_functionalUnitSettings.get());
    for (std::uint32_t i = 0; i < ica::ArraySize(copy.get()); ++i) {
        plist_t unit = ica::ArrayItem(copy.get(), i);
        plist_t props = ica::DictGet(unit, "unitProperties");
        const auto number = ica::IntValue(ica::DictGet(unit, "unitNumber"));
        // A unit without properties or a number cannot be stored or chosen, and is left out.
        if (!ica::IsDict(props) || !number)
            continue;
        const auto setValue = [&](const char* key, PlistPtr value) {
            plist_t entry = ica::DictGet(props, key);
            // Changes only capabilities the file describes; a key the unit lacks is not added.
            if (ica::IsDict(entry))
                ica::DictSet(entry, "value", std::move(value));
        };
        if (vendor_support_a3(info)) {
            setValue("ICAP_PHYSICALWIDTH", ica::Int(kA3PhysicalWidth));
            setValue("ICAP_PHYSICALHEIGHT", ica::Int(kA3PhysicalHeight));
        }
        const IntList resolutions =
            *number == 0 ? vendor_support_resolutions(info) : vendor_support_adf_resolutions(info);
        // Both axes get the same list. With four resolutions a stored index of 5 becomes 3;
        // without this CurrentValue would look past the end of the list.
        for (const char* key : {"ICAP_XRESOLUTION", "ICAP_YRESOLUTION"}) {
            setValue(key, IntArray(resolutions));
            // A chosen index past the model's shorter list picks its last entry.
            plist_t entry = ica::DictGet(props, key);
            const auto current = ica::IntValue(ica::DictGet(entry, "current"));
            if (TypeOf(entry) == kTwonEnumeration && resolutions.count > 0 && current &&
                *current >= resolutions.count)
                ica::DictSetInt(entry, "current", resolutions.count - 1);
        }
        setValue("CAP_DUPLEX", ica::Int(vendor_support_duplex(info)));
        plist_t sizes = ica::DictGet(ica::DictGet(props, "ICAP_SUPPORTEDSIZES"), "value");
        if (ica::IsArray(sizes)) {
            if (vendor_support_a6(info))
                ica::ArrayAppend(sizes, ica::Int(kSizeA6));
            if (vendor_support_a3(info)) {
                for (std::int64_t size : kSizesA3)
                    ica::ArrayAppend(sizes, ica::Int(size));
            }
            if (vendor_support_legal(info))
                ica::ArrayAppend(sizes, ica::Int(kSizeLegal));
        }
        // The key is the number as text, the form m_selectedUnit has. The properties are copied
        // because the working list is freed on return.
        ica::DictSet(m_functionalUnitSettings.get(), std::to_string(*number), ica::Copy(props));
    }
    m_selectedUnit = "0";
}

void VarnixScanner::getDefaultScanWindow()
{
    m_defultScanWindows = DefaultScanWindow(m_currentDevice.info);
}

// ---- The device ----

std::string VarnixScanner::Identity() const
{
    const Struct_DeviceInfo* info = m_currentDevice.info;
    // A model named X gives "MDL:X;", and an unknown one "MDL:;".
    return std::string("MDL:") + (info && info->name ? info->name : "") + ";";
}

bool VarnixScanner::Probe(const std::string& address, int port) const
{
    if (m_deps.probeTcp)
        return m_deps.probeTcp(address, port);
    return testTcpIp(address, port, m_deps.protocol.comm);
}

// The test hook takes precedence, and whichever way the protocol is made, the caller owns it.
std::unique_ptr<ScannerProtocol> VarnixScanner::CreateProtocol(const std::string& uri) const
{
    if (m_deps.createProtocol)
        return m_deps.createProtocol(uri, Identity());
    return mvCreateScanProtocol(uri.c_str(), Identity().c_str(), m_deps.protocol);
}

bool VarnixScanner::ConnectProtocol(const std::string& uri)
{
    std::unique_ptr<ScannerProtocol> protocol = CreateProtocol(uri);
    if (!protocol)
        return false;
    // Set before the session opens, so events raised during opening already reach this object.
    mvSetCallbackFun(protocol.get(), &ScannerEventCallback, this);
    if (mvOpenSession(protocol.get()) != 0) {
        mvReleaseDevice(protocol.get());
        return false;
    }
    // Stored only after the session has opened, so on the network path a non-null
    // m_currentProtocol means a working connection. openTCPIPDevce relies on this to decide
    // whether to try another address.
    m_currentProtocol = std::move(protocol);
    return true;
}

ICAError VarnixScanner::openUSBDevce()
{
    Log("enter OpenUSBDevice");
    // Zero marks an object that was not created for a USB device.
    if (m_usbLocationID == 0)
        return kICADeviceNotFoundErr;
    const Struct_DeviceInfo* info = m_currentDevice.info;
    m_currentDevice.type = kDeviceTypeUsb;
    m_currentDevice.usb.locationID = m_usbLocationID;
    m_currentDevice.usb.pid = info ? info->pid : -1;
    // A pid of -1 marks a model without a USB product id, from which no device address can be
    // built.
    if (!info || info->pid == -1)
        return kICADeviceNotFoundErr;
    m_usbVendorID = vx::usb::kMakerVendorId;
    m_usbProductID = std::uint32_t(info->pid);
    m_currentDevice.usb.vid = std::int32_t(m_usbVendorID);
    m_safeNum = info->safe;
    // All three numbers are written in hex, so product id 4660 appears as 1234. The last part
    // tells the two kinds of channel apart by the model's safe value.
    const std::string uri = "usb://" + Hex(m_usbVendorID) + "/" + Hex(m_usbProductID) + "/" +
                            Hex(m_usbLocationID) + (m_safeNum == 1 ? "/SCAN_SAFE" : "/SCAN");
    Log("deviceURI:" + uri);
    // The old connection goes first, so that two protocol objects never hold the same device.
    closeDevice();
    m_currentProtocol = CreateProtocol(uri);
    mvSetCallbackFun(m_currentProtocol.get(), &ScannerEventCallback, this);
    // After a failed open the protocol object stays in m_currentProtocol, and the next closeDevice
    // releases it.
    return mvOpenSession(m_currentProtocol.get()) != 0 ? kICADeviceNotOpenErr : kICANoErr;
}

// Tries the IPv4 address, then the IPv6 one, and stops at the first that opens a session. An
// address that cannot be reached is not an error in itself; only when none works is the device
// reported as not found.
ICAError VarnixScanner::openTCPIPDevce()
{
    closeDevice();
    m_currentDevice.type = kDeviceTypeNet;
    const int port = int(m_tcpPort);
    const auto tryAddress = [&](const std::string& address) {
        // The plain TCP test comes first, so no protocol object is created for an address that
        // does not answer.
        if (!Probe(address, port))
            return false;
        return ConnectProtocol("net://" + address + ":" + std::to_string(port));
    };
    std::string connected;
    if (const auto v4 = ica::StringValue(ica::DictGet(m_networkParams.get(), kICAIPAddressKey))) {
        CopyBounded(m_currentDevice.ip, sizeof m_currentDevice.ip, *v4);
        Log("s1 connect ip " + vx::EscapeForLog(*v4) + "...");
        if (tryAddress(*v4))
            connected = *v4;
    }
    if (!m_currentProtocol) {
        const auto v6 = ica::StringValue(ica::DictGet(m_networkParams.get(), kICAIPv6AddressKey));
        if (v6 && v6->find('%') == std::string::npos) {
            // A link-local address needs its interface: try the usual ones.
            for (int n = 0; n < kInterfaceTries && !m_currentProtocol; ++n) {
                const std::string scoped = *v6 + "%en" + std::to_string(n);
                Log("s4 connect ip " + vx::EscapeForLog(scoped) + "...");
                if (tryAddress(scoped))
                    connected = scoped;
            }
        } else if (v6) {
            Log("s3 connect ip " + vx::EscapeForLog(*v6) + "...");
            if (tryAddress(*v6))
                connected = *v6;
        }
    }
    if (!m_currentProtocol)
        return kICADeviceNotFoundErr;
    Log("connect ip " + vx::EscapeForLog(connected) + " tcp success!!");
    return kICANoErr;
}

ICAError VarnixScanner::closeDevice()
{
    // Can be called repeatedly, since without a connection it does nothing. The session is closed
    // before the device is released, and the object is destroyed last because both calls need it.
    if (m_currentProtocol) {
        mvCloseSession(m_currentProtocol.get());
        mvReleaseDevice(m_currentProtocol.get());
        m_currentProtocol.reset();
    }
    return kICANoErr;
}

// ---- Sessions and parameters ----

ICAError VarnixScanner::openSessionWithParams(ICD_ScannerOpenSessionPB*)
{
    // A session is only a flag and a default window here; the device is not connected. A second
    // open is refused, so a session has one owner at a time.
    if (m_scannerSessionOpened)
        return kICASessionAlreadyOpenErr;
    m_scannerSessionOpened = true;
    getDefaultScanWindow();
    return kICANoErr;
}

ICAError VarnixScanner::closeSessionWithParams(ICD_ScannerCloseSessionPB*)
{
    if (!m_scannerSessionOpened)
        return kICADeviceNotOpenErr;
    m_scannerSessionOpened = false;
    return kICANoErr;
}

// Points into m_functionalUnitSettings, so it must not be kept across readProperties, which clears
// that dictionary. Null when no units are loaded.
plist_t VarnixScanner::SelectedUnit() const
{
    return ica::DictGet(m_functionalUnitSettings.get(), m_selectedUnit);
}

ICAError VarnixScanner::getSelectedFunctionalUnitParams(ICD_ScannerGetParametersPB* pb)
{
    if (!pb || !ica::IsDict(pb->theDict))
        return kICAParamErr;
    // With no unit loaded the call still succeeds and simply adds no "device" entry. The host gets
    // a copy and cannot change the settings through it.
    if (plist_t unit = SelectedUnit())
        ica::DictSet(pb->theDict, "device", ica::Copy(unit));
    return kICANoErr;
}

plist_t VarnixScanner::getValueForKey(const std::string& key) const
{
    return CurrentValue(ica::DictGet(SelectedUnit(), key));
}

plist_t VarnixScanner::getValueForVendorFeature(const std::string& name) const
{
    return CurrentValue(FindFeature(ica::DictGet(SelectedUnit(), "vendor features"), name));
}

std::uint32_t VarnixScanner::U32Value(const char* key) const
{
    const auto v = ica::NumberValue(getValueForKey(key));
    // Written as !(v >= 0) so that NaN fails as well. Missing, negative and too large values give
    // 0; a fraction is cut off, 299.9 becoming 299.
    if (!v || !(*v >= 0) || *v > double(std::numeric_limits<std::uint32_t>::max()))
        return 0;
    return std::uint32_t(*v);
}

void VarnixScanner::setValueForKey(const std::string& key, plist_t dict)
{
    plist_t incoming = ica::DictGet(dict, key);
    plist_t unit = SelectedUnit();
    // A capability is described by a dictionary; anything else is not one.
    if (!ica::IsDict(incoming) || !unit)
        return;
    plist_t entry = ica::DictGet(unit, key);
    const std::string type = TypeOf(entry);
    // Where the unit has a list or range, the host can only move the choice within it. A single
    // value, or a capability the unit lacks, takes the host's dictionary whole; an entry of
    // another type stays unchanged.
    if (entry && (type == kTwonEnumeration || type == kTwonRange))
        SetCurrent(entry, incoming);
    else if (!entry || type == kTwonOneValue)
        ica::DictSet(unit, key, ica::Copy(incoming));
}

void VarnixScanner::setValuesForVendorFeaturesFromDictionary(plist_t dict)
{
    plist_t mine = ica::DictGet(SelectedUnit(), "vendor features");
    plist_t theirs = ica::DictGet(dict, "vendor features");
    // Walks the unit's own features, so names the host sends that the unit does not have are
    // ignored.
    for (std::uint32_t i = 0; i < ica::ArraySize(mine); ++i) {
        plist_t feature = ica::ArrayItem(mine, i);
        const auto name = ica::StringValue(ica::DictGet(feature, "feature"));
        plist_t incoming = name ? FindFeature(theirs, *name) : nullptr;
        if (!ica::IsDict(incoming))
            continue;
        if (TypeOf(feature) == kTwonOneValue) {
            if (plist_t value = ica::DictGet(incoming, "value"))
                ica::DictSet(feature, "value", ica::Copy(value));
        } else {
            SetCurrent(feature, incoming);
        }
    }
}

void VarnixScanner::updateScanParamsUsingValuesInDictionary(plist_t dict)
{
    for (const char* key : {"ICAP_BITDEPTH", "ICAP_PIXELTYPE", "ICAP_UNITS", "ICAP_XRESOLUTION",
                            "ICAP_YRESOLUTION", "ICAP_XSCALING", "ICAP_YSCALING"})
        setValueForKey(key, dict);
    setValuesForVendorFeaturesFromDictionary(dict);
}

// Takes either a choice of unit or a set of scan parameters from one dictionary. Values are stored
// as they are read, so a refusal at the end does not undo those already taken.
ICAError VarnixScanner::setSelectedFunctionalUnitParams(ICD_ScannerSetParametersPB* pb)
{
    if (!pb || !ica::IsDict(pb->theDict))
        return -1;
    plist_t d = pb->theDict;
    Log("Scan Parameters Passed In:" + vx::EscapeForLog(ica::ToXml(d)) + "\n");
    plist_t a = ica::DictGet(d, "userScanArea");
    if (!a)
        return kICANoErr;
    // When the area comes as an array, its second element is the dictionary used; an array without
    // one fails the check below.
    if (ica::IsArray(a))
        a = ica::ArrayItem(a, 1);
    if (!ica::IsDict(a))
        return kICAParamErr;

    if (plist_t unitType = ica::DictGet(a, "selectedFunctionalUnitType")) {
        Log("    Changing Functional Unit\n");
        const auto number = ica::IntValue(unitType);
        if (!number)
            return kICAParamErr;
        const std::string text = std::to_string(*number);
        // Only a unit the device has can be chosen.
        if (!ica::DictGet(m_functionalUnitSettings.get(), text))
            return kICAParamErr;
        if (text != m_selectedUnit)
            m_selectedUnit = text;
        // Returns before the scan parameters, so the choice of unit needs a call of its own, ahead
        // of the one whose values should go to that unit.
        return kICANoErr;
    }

    Log("   Update scan parameters: \n");
    updateScanParamsUsingValuesInDictionary(a);

    const auto flag = [&](const char* key) {
        return ica::BoolValue(ica::DictGet(a, key)).value_or(false);
    };
    // Both flags are set afresh on each call: one the host leaves out becomes false and does not
    // keep its earlier value.
    m_sendWithData = flag("progressNotificationWithData");
    m_sendWithoutData = flag("progressNotificationNoData");
    if (const auto mode = ica::StringValue(ica::DictGet(a, "ColorSyncMode"))) {
        m_colorSyncMode = *mode;
        Log("self.colorSyncMode:\n" + vx::EscapeForLog(m_colorSyncMode));
    }
    // Name and folder keep their earlier values when left out. Format and extension do so too,
    // unless the host asked for progress without data, where they fall back to TIFF.
    if (const auto name = ica::StringValue(ica::DictGet(a, "document name")))
        m_documentName = *name;
    if (const auto folder = ica::StringValue(ica::DictGet(a, "document folder")))
        m_documentFolderPath = *folder;
    if (const auto format = ica::StringValue(ica::DictGet(a, "document format")))
        m_documentUTI = *format;
    else if (m_sendWithoutData)
        m_documentUTI = kUTTypeTIFF;
    // Comes after the format, because the default extension is looked up from the type just
    // settled.
    if (const auto extension = ica::StringValue(ica::DictGet(a, "document extension")))
        m_documentExtension = *extension;
    else if (m_sendWithoutData)
        m_documentExtension = ICDPreferredExtensionForType(m_documentUTI);

    if (plist_t x = ica::DictGet(a, "ICAP_XRESOLUTION"))
        ica::DictSet(m_scanImageSettings.get(), "xResolution", ica::Copy(x));

    // Emptied each time, so metadata of an earlier scan does not end up in this one's files.
    ica::DictClear(m_imageSaverMetadata.get());
    plist_t metadata = ica::DictGet(a, "metadata");
    for (const std::string& key : ica::DictKeys(metadata))
        ica::DictSet(m_imageSaverMetadata.get(), key, ica::Copy(ica::DictGet(metadata, key)));
    if (plist_t odd = ica::DictGet(a, "oddPageOrientation")) {
        ica::DictSet(m_imageSaverMetadata.get(), "Orientation", ica::Copy(odd));
        // The orientation is written both at the top level and in the TIFF group, which is created
        // if the host sent none or sent something that is not a dictionary.
        if (!ica::IsDict(ica::DictGet(m_imageSaverMetadata.get(), "{TIFF}")))
            ica::DictSet(m_imageSaverMetadata.get(), "{TIFF}", ica::NewDict());
        ica::DictSet(ica::DictGet(m_imageSaverMetadata.get(), "{TIFF}"), "Orientation",
                     ica::Copy(odd));
    }

    static constexpr std::pair<const char*, const char*> kArea[] = {{"height", "scanImageHeight"},
                                                                    {"width", "scanImageWidth"},
                                                                    {"offsetX", "offsetX"},
                                                                    {"offsetY", "offsetY"}};
    // A key left out keeps its earlier value, so a host may send the offsets and the size in
    // separate calls.
    for (const auto& [from, to] : kArea) {
        if (plist_t v = ica::DictGet(a, from))
            ica::DictSet(m_scanImageSettings.get(), to, ica::Copy(v));
    }
    const auto areaValue = [&](const char* key) {
        return ica::IntValue(ica::DictGet(m_scanImageSettings.get(), key)).value_or(0);
    };
    Log("imageWidth:" + std::to_string(areaValue("scanImageWidth")) +
        " imageHeight:" + std::to_string(areaValue("scanImageHeight")));
    Log("metadata = " + vx::EscapeForLog(ica::ToXml(m_imageSaverMetadata.get())) + "\n");

    if (const auto mode = ica::IntValue(ica::DictGet(ica::DictGet(a, "ICAP_PIXELTYPE"), "value")))
        m_currentScanMode = int(*mode);

    const auto duplex = ica::BoolValue(ica::DictGet(ica::DictGet(a, "CAP_DUPLEXENABLED"), "value"));
    if (duplex && *duplex) {
        m_isDuplexScanning = true;
        // The two orientations are optional and are read only for duplex. A simplex call leaves
        // the old ones in place but switches duplex off.
        m_evenPageOrientation = ica::IntValue(ica::DictGet(a, "evenPageOrientation"));
        m_oddPageOrientation = ica::IntValue(ica::DictGet(a, "oddPageOrientation"));
    } else {
        m_isDuplexScanning = false;
    }

    // Checked last because the resolution and the duplex flag must both be settled first. Simplex
    // at 600 dpi passes on any model.
    if (m_isDuplexScanning && xResolution() == 600 &&
        !vendor_duplex_support_600dpi(m_currentDevice.info)) {
        Alert(kAlertDuplex600);
        return kICAInvalidScanErr;
    }
    return kICANoErr;
}

void VarnixScanner::Alert(const char* key)
{
    Log(std::string("alert: ") + key);
    // Logged in any case, so an object without windows still leaves a trace of the alert.
    if (m_deps.windows)
        m_deps.windows->ShowAlert(key);
}

ICAError VarnixScanner::addPropertiesToDictionary(plist_t dict)
{
    if (!ica::IsDict(dict))
        return kICAParamErr;
    PlistPtr scan = ica::NewDict();
    ica::DictSetString(scan.get(), "application", "/Applications/Image Capture.app");
    ica::DictSetString(scan.get(), "label", "Scan");
    PlistPtr buttons = ica::NewDict();
    ica::DictSet(buttons.get(), "scan", std::move(scan));
    // Nested dictionaries are moved into their parent, which owns them from then on; only the
    // host's dictionary remains to be freed by its owner.
    ica::DictSet(dict, "Buttons", std::move(buttons));
    ica::DictSetString(dict, kICAUserAssignedDeviceNameKey, m_scannerName);
    ica::DictSetInt(dict, "supportsICARawFileFormat", 1);
    return kICANoErr;
}

// ---- Saved pages ----

void VarnixScanner::addImageSaver(std::unique_ptr<ImageSaver> saver)
{
    if (!saver)
        return;
    // Ids come from a counter that does not step back on removal, so a record the host still holds
    // for a removed page does not match a later one.
    saver->setUniqueID(m_nextSaverID++);
    m_imageSavers.push_back(std::move(saver));
}

namespace {

// The saved page a record names: by the device's object number and the
// page's own id (pages share the object number).
template <class List> auto FindSaver(List& savers, const ScannerObjectInfo* info)
{
    return std::find_if(savers.begin(), savers.end(), [&](const auto& saver) {
        return saver->icaObject() == info->icaObject &&
               saver->objectInfo().uniqueID == info->uniqueID;
    });
}

} // namespace

ICAError VarnixScanner::updateObjectInfo(ScannerObjectInfo* objectInfo, std::uint32_t index)
{
    // The index is a position that shifts when an earlier page is removed. A caller that keeps a
    // page should identify it by the record returned.
    if (!objectInfo || index >= m_imageSavers.size())
        return kICAParamErr;
    *objectInfo = m_imageSavers[index]->objectInfo();
    return kICANoErr;
}

// Fills the buffer from a saved page's file, with length giving the space on entry and the bytes
// read on return. For a 1000-byte file, offset 900 and length 200 return 100; an offset past the
// end returns 0.
ICAError VarnixScanner::readFileDataWithObjectInfo(const ScannerObjectInfo* objectInfo,
                                                   void* buffer, std::uint32_t offset,
                                                   std::uint32_t* length)
{
    if (!objectInfo || !buffer || !length)
        return kICAParamErr;
    auto it = FindSaver(m_imageSavers, objectInfo);
    if (it == m_imageSavers.end())
        return kICAParamErr;
    const std::string& path = (*it)->filePath();
    struct stat st
    {};
    // lstat does not follow links, so a symbolic link, a directory or a device in place of the
    // page is refused.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return kICAParamErr;
    // O_NOFOLLOW repeats the link test at the moment of opening, since the path could have changed
    // after lstat. The descriptor closes itself on return.
    vx::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return kICAParamErr;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t got = 0;
    while (got < *length) {
        // Loops because a read may give less than asked for; each round goes on at offset plus
        // what has arrived. An interrupted read is repeated.
        const ssize_t n = ::pread(fd.get(), out + got, *length - got, off_t(offset) + got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file and a read error both end the loop, and the bytes read so far are returned
        // as a success.
        if (n <= 0)
            break;
        got += std::uint32_t(n);
    }
    *length = got;
    return kICANoErr;
}

ICAError VarnixScanner::removeObject(const ScannerObjectInfo* objectInfo)
{
    if (!objectInfo)
        return kICAParamErr;
    auto it = FindSaver(m_imageSavers, objectInfo);
    if (it == m_imageSavers.end())
        return kICAParamErr;
    ::unlink((*it)->filePath().c_str());
    // The record goes even if the file was already gone. Erasing invalidates the iterator, so the
    // path is used before it.
    m_imageSavers.erase(it);
    return kICANoErr;
}

// ---- Buttons ----

void VarnixScanner::acquireButtonPress()
{
    if (m_usbLocationID != 0)
        exitWhenScannerRemoved();
}

void VarnixScanner::buttonPressed(std::uint32_t code) { setLastButtonPressed(code); }

void VarnixScanner::setLastButtonPressed(std::uint32_t code)
{
    // Stored before the notification goes out, so a host that asks for the last button on
    // receiving it finds this code.
    m_lastButtonPressed.store(code);
    PlistPtr n = ica::NewDict();
    ica::DictSetInt(n.get(), kICANotificationICAObjectKey,
                    m_deviceObjectInfo ? m_deviceObjectInfo->icaObject : 0);
    ica::DictSetString(n.get(), kICANotificationTypeKey, kICANotificationTypeScannerButtonPressed);
    ica::DictSetInt(n.get(), kICANotificationScannerButtonTypeKey, code);
    ICDSendNotification(n.get());
}

// The button notifications are observed only for the virtual scanner, which
// this system never is.
void VarnixScanner::startReceivingButtonPressesFromDevice() {}
void VarnixScanner::stopReceivingButtonPressesFromDevice() {}

// ---- Termination ----

ICDTerminateReply VarnixScanner::applicationShouldTerminate()
{
    if (m_isPanelScanning.load()) {
        Log("applicationShouldTerminate - NSTerminateLater\n");
        // Remembers the request while a panel scan runs, so the end of that scan can act on it.
        // Answering Now would pull the module away from under the scan.
        m_terminateWhilePanel.store(true);
        return ICDTerminateReply::Later;
    }
    if (m_isNotConnectPanelShowing.load()) {
        Alert(kAlertUnconnect);
        // Cleared once the alert has been given, so a repeated request does not show it again.
        m_isNotConnectPanelShowing.store(false);
        // Hosts between these versions kept a stale daemon after a lost device;
        // it is ended by signal, never through a shell.
        const int v = m_deps.frameworkVersion;
        // The lower bound is included and the upper is not: 1404 to 1503 qualify.
        if (v >= 1404 && v < 1504) {
            vx::process::SystemProcessTable system;
            // A process table supplied with the dependencies replaces the real one, so a test can
            // run this without signalling real processes.
            vx::process::ProcessTable& table = m_deps.processes ? *m_deps.processes : system;
            int seen = 0;
            for (const vx::process::ProcessInfo& p : table.List()) {
                // Looks at no more than 1024 processes, which bounds the time termination can
                // take.
                if (++seen > 1024)
                    break;
                // The name must begin with "icdd". The path is then looked up again and compared
                // with the listed one, because the pid may have passed to another program since
                // the list was made.
                if (p.name.rfind("icdd", 0) == 0 && table.ExecutablePath(p.pid) == p.exePath &&
                    table.Terminate(p.pid))
                    Log("kill icdd success\n");
            }
        }
    }
    Log("applicationShouldTerminate - NSTerminateNow\n");
    return ICDTerminateReply::Now;
}
