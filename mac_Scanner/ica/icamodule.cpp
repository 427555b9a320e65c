/*
 * Answers the framework's scanner callbacks. An open callback builds a device object, puts its
 * bare pointer in the record's privateData and keeps a shared reference in a mutex-guarded map,
 * under a key made from the USB location, the FireWire GUID or the network service name. Later
 * callbacks read the pointer back and call the object, until close clears it. IcaScanMain fills
 * the callback table, sets the virtual-scanner flag that the callbacks read and installs the
 * device finder, all before it enters the framework's loop; after the loop it drops the objects
 * still held.
 */
#include "mac_Scanner/ica/icamodule.h"

#include <net/if.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "mac_Scanner/ica/pagefiles.h"
#include "mac_Scanner/scannermanager/discovery.h"
#include "platform/ica/bundle.h"
#include "platform/usb/usb.h"
#include "platform/usb/vendorid.h"

namespace ica = vx::ica;

namespace {

// Must not be 0, which the USB open callback takes as a request to pick a device itself.
constexpr std::uint32_t kVirtualLocation = 0xDEADBEEF;
constexpr const char* kVirtualScannerBundle = "com.apple.VirtualScanner";

// The device dictionary: key -> device object. The mutex guards every
// lookup, insertion and removal, and is held only for that one operation,
// except by the close callback, which holds it across the device's close.
std::mutex g_deviceMutex;
// The records hold only bare pointers, so the reference kept here is what holds an object alive
// once its open callback has returned.
std::map<std::string, std::shared_ptr<VarnixScanner>> g_devices;

// Set once by IcaScanMain.
bool g_virtualScanner = false;
// The dependencies of new device objects (main thread only).
VarnixScannerDeps g_deps;

void Log(const std::string& line) { vx::Log(g_deps.log, vx::LogLevel::Info, line); }

// "--> name" on entry and "<-- name" on exit of a callback.
class CallLog
{
public:
    explicit CallLog(const char* name) : m_name(name) { Log(std::string("--> ") + m_name + "\n"); }
    ~CallLog() { Log(std::string("<-- ") + m_name + "\n"); }

private:
    // Not copied, so the text must outlive this object; the callbacks pass string literals.
    const char* m_name;
};

// Lower-case hex without padding: location 0x14100000 gives "usb:14100000". Open and close must
// both build the key here, or close would not find the entry.
std::string UsbKey(std::uint32_t location)
{
    char key[24];
    std::snprintf(key, sizeof key, "usb:%x", location);
    return key;
}

// The buffer holds the longest case: 3 characters of prefix, 16 hex digits and the terminator.
std::string FireWireKey(std::uint64_t guid)
{
    char key[32];
    std::snprintf(key, sizeof key, "fw:%llx", static_cast<unsigned long long>(guid));
    return key;
}

// Close rebuilds this key from the object's scannerName, so the name set at open must stay
// unchanged while the device is in the dictionary.
std::string NetKey(const std::string& serviceName) { return "net:" + serviceName; }

// Locks for the lookup alone. The mutex is not recursive, so neither this nor Store may be called
// by code that already holds it.
bool Contains(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    return g_devices.count(key) != 0;
}

// An entry already under the key is replaced and its reference dropped. The inner block ends the
// lock before the framework is called, so that call runs without the mutex.
void Store(const std::string& key, std::shared_ptr<VarnixScanner> scanner)
{
    {
        std::lock_guard<std::mutex> lock(g_deviceMutex);
        g_devices[key] = scanner;
    }
    // The most recently opened device object answers the application's
    // termination request.
    ICDSetApplicationDelegate(scanner.get());
}

// Gives null for a null record and for one whose privateData was cleared by close, which is how
// callbacks on a closed device come to fail. The cast is valid because FillObjectInfo stores
// exactly a VarnixScanner pointer; storing a pointer to another type would break it.
VarnixScanner* Scanner(const ScannerObjectInfo* info)
{
    return info ? static_cast<VarnixScanner*>(info->privateData) : nullptr;
}

// Tells the device's own record from the records of objects beneath it; some requests are answered
// for the device only.
bool IsDeviceRecord(const ScannerObjectInfo* info)
{
    return info && info->icaObjectInfo.objectType == kICADeviceObjectType;
}

void CopyName(std::uint8_t* field, std::size_t size, const std::string& text)
{
    CopyBounded(reinterpret_cast<char*>(field), size, text);
}

// The pointer written here carries no ownership. The caller must either Store the scanner or clear
// privateData before its own shared_ptr goes out of scope.
void FillObjectInfo(ScannerObjectInfo* info, VarnixScanner* scanner)
{
    info->icaObjectInfo.objectType = kICADeviceObjectType;
    info->icaObjectInfo.objectSubtype = kICAScannerSubtype;
    info->thumbnailSize = 1;
    info->dataSize = 0;
    info->flags = 0;
    info->privateData = scanner;
}

// The date is the moment the device is opened, not anything read from the device.
void FillCreationDate(ScannerObjectInfo* info)
{
    CopyName(info->creationDate, sizeof info->creationDate, CreationDate(std::time(nullptr)));
}

// A four-character code as text for the log, non-printing bytes as '.'.
std::string FourCC(OSType type)
{
    // The highest byte comes first: 0x61726561 gives "area". The bytes are taken as unsigned char
    // because isprint is undefined for negative values other than EOF.
    std::string text(4, '.');
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = static_cast<unsigned char>(type >> (24 - 8 * i));
        if (std::isprint(c))
            text[std::size_t(i)] = char(c);
    }
    return text;
}

// The text of a data value (the TXT record's model) or of a string value.
std::string TextOf(plist_t value)
{
    // Data is tried first and copied by its length, since data bytes need no terminator. A value
    // that reads as neither data nor string gives an empty text.
    std::vector<std::uint8_t> bytes;
    if (ica::DataValue(value, &bytes))
        return std::string(bytes.begin(), bytes.end());
    return ica::StringValue(value).value_or("");
}

// ---- The callbacks ----

ICAError _ICD_ScannerOpenUSBDevice(std::uint32_t locationID, ScannerObjectInfo* info)
{
    CallLog call("_ICD_ScannerOpenUSBDevice");
    // Location 0 names no device. The callback then only asks the framework to connect one; it
    // does not touch the record and stores no object on this path.
    if (locationID == 0) {
        if (g_virtualScanner)
            return ICDConnectUSBDevice(kVirtualLocation);
        const std::uint32_t found = LocationIDOfMatchingUSBDevice();
        return found != 0 ? ICDConnectUSBDevice(found) : kICAParamErr;
    }
    // One key has at most one object: a location already in the dictionary is refused before
    // anything is built.
    if (!info || Contains(UsbKey(locationID)))
        return kICAParamErr;
    // The virtual scanner works through a real device, so the given location gives way to that of
    // the first one attached. With none attached, the application is told to end.
    if (g_virtualScanner) {
        locationID = LocationIDOfMatchingUSBDevice();
        if (locationID == 0) {
            ICDTerminateApplication();
            return kICADeviceNotFoundErr;
        }
    }
    std::shared_ptr<VarnixScanner> scanner = VarnixScanner::initWithLocationID(locationID, g_deps);
    if (!scanner)
        return kICAParamErr;
    FillObjectInfo(info, scanner.get());
    // The name is needed both for the record and for readDevcieInfo, so a device that is gone or
    // has no name ends the open here, before anything is stored.
    const std::optional<std::string> product = USBProductNameByLocationID(locationID);
    if (!product || product->empty()) {
        info->privateData = nullptr; // the object goes: the record must not point at it
        return kICADeviceNotFoundErr;
    }
    scanner->setScannerName(*product);
    // Only the record gets the name with its prefix; the object keeps the plain product name, and
    // readDevcieInfo is given that too.
    CopyName(info->name, sizeof info->name,
             DisplayName(*product, ica::BundleInfoString("USBPrefix")));
    scanner->readDevcieInfo(*product);
    FillCreationDate(info);
    scanner->setDeviceObjectInfo(info);
    const ICAError rc = scanner->openUSBDevce();
    scanner->setIsTCPIPDevice(false);
    // Kept and made the delegate whatever the open gave.
    Store(UsbKey(locationID), scanner);
    // Because the entry stays even after a failed open, another open that arrives at the same key
    // is refused by Contains.
    return rc;
}

ICAError _ICD_ScannerOpenTCPIPDevice(plist_t params, ScannerObjectInfo* info)
{
    CallLog call("_ICD_ScannerOpenTCPIPDevice");
    // The service name is the device's identity here: it is the dictionary key, the scanner's name
    // and the name shown in the record, so a missing or empty one is refused.
    const auto serviceName = ica::StringValue(ica::DictGet(params, kICABonjourServiceNameKey));
    if (!info || !serviceName || serviceName->empty() || Contains(NetKey(*serviceName)))
        return kICAParamErr;
    std::shared_ptr<VarnixScanner> scanner =
        g_virtualScanner ? VarnixScanner::init(g_deps)
                         : VarnixScanner::initWithParameters(params, g_deps);
    if (!scanner)
        return kICAParamErr;
    FillObjectInfo(info, scanner.get());
    scanner->setScannerName(*serviceName);
    // The model inside the TXT record, not the service name, selects the device information.
    // FindModuleDevices writes it as data; TextOf takes a string as well.
    const std::string model =
        TextOf(ica::DictGet(ica::DictGet(params, kICABonjourTXTRecordKey), "usb_MDL"));
    scanner->readDevcieInfo(model);
    CopyName(info->name, sizeof info->name, *serviceName);
    FillCreationDate(info);
    scanner->setDeviceObjectInfo(info);
    const ICAError rc = scanner->openTCPIPDevce();
    scanner->setIsTCPIPDevice(true);
    // A network device holds its connection only while it scans.
    if (rc == kICANoErr)
        scanner->closeDevice();
    Store(NetKey(*serviceName), scanner);
    return rc;
}

ICAError _ICD_ScannerOpenFWDevice(std::uint64_t guid, const char* path, ScannerObjectInfo* info)
{
    CallLog call("_ICD_ScannerOpenFWDevice");
    if (!info || Contains(FireWireKey(guid)))
        return kICAParamErr;
    std::shared_ptr<VarnixScanner> scanner = VarnixScanner::initWithGUID(guid, path, g_deps);
    if (!scanner)
        return kICAParamErr;
    FillObjectInfo(info, scanner.get());
    // The name comes from the object itself, and no open call is made on this path, so success
    // means only that the object was created and stored.
    CopyName(info->name, sizeof info->name, scanner->scannerName());
    FillCreationDate(info);
    scanner->setDeviceObjectInfo(info);
    Store(FireWireKey(guid), scanner);
    return kICANoErr;
}

ICAError _ICD_ScannerCloseDevice(ScannerObjectInfo* info)
{
    CallLog call("_ICD_ScannerCloseDevice");
    VarnixScanner* scanner = Scanner(info);
    if (!scanner)
        return kICAParamErr;
    // Declared outside the lock so that the reference moved out of the map is dropped after the
    // mutex is free. A destructor run under the lock would deadlock if it came back to the
    // dictionary.
    std::shared_ptr<VarnixScanner> released;
    {
        std::lock_guard<std::mutex> lock(g_deviceMutex);
        std::string key;
        if (g_virtualScanner) {
            key = UsbKey(kVirtualLocation);
        } else {
            scanner->closeDevice();
            // The key is derived from the object's own ids. A USB location is never 0 here, as the
            // open callback handles 0 without building an object; an object with neither id is
            // taken as a network device.
            if (scanner->usbLocationID() != 0)
                key = UsbKey(scanner->usbLocationID());
            else if (scanner->firewireGuid() != 0)
                key = FireWireKey(scanner->firewireGuid());
            else
                key = NetKey(scanner->scannerName());
        }
        auto it = g_devices.find(key);
        // The pointer is compared as well as the key, so a different object stored under the same
        // key stays in place. When nothing matches, the record is still cleared and the close
        // succeeds.
        if (it != g_devices.end() && it->second.get() == scanner) {
            released = std::move(it->second);
            g_devices.erase(it);
        }
    }
    // Cleared before the reference is dropped, so the record never points at a destroyed object. A
    // second close of the same record then returns kICAParamErr.
    info->privateData = nullptr;
    released.reset();
    return kICANoErr;
}

// Only waits for a running panel scan. The object, its dictionary entry and privateData stay as
// they are; close is what releases them.
ICAError _ICD_ScannerCleanup(ScannerObjectInfo* info)
{
    CallLog call("_ICD_ScannerCleanup");
    VarnixScanner* scanner = Scanner(info);
    if (!scanner)
        return kICAParamErr;
    // A panel scan in progress is let finish: its window can no longer
    // cancel it, and the work it hands the main thread is done meanwhile.
    if (scanner->isPanelScanning()) {
        scanner->disablePanelScanCancel();
        // Ends when the scan is over or when ICDRunMainThreadTasks returns false. Waiting without
        // running those tasks could hang, as the scan may itself be waiting for work it handed to
        // this thread.
        while (scanner->isPanelScanning() && ICDRunMainThreadTasks(100)) {
        }
    }
    return kICANoErr;
}

// The one callback without a CallLog: it is called again and again, and a pair of lines for each
// call would flood the log.
ICAError _ICD_ScannerPeriodicTask(ScannerObjectInfo* info)
{
    VarnixScanner* scanner = Scanner(info);
    if (!scanner)
        return kICAParamErr;
    scanner->acquireButtonPress();
    return kICANoErr;
}

ICAError _ICD_ScannerGetObjectInfo(const ScannerObjectInfo* info, std::uint32_t index,
                                   ScannerObjectInfo* child)
{
    CallLog call("_ICD_ScannerGetObjectInfo");
    VarnixScanner* scanner = Scanner(info);
    if (!IsDeviceRecord(info) || !scanner)
        return kICAParamErr;
    // Indexes count from 0: with three image savers 0 to 2 are valid, and 3 is out of range, which
    // also tells a caller counting upwards where to stop.
    if (index >= scanner->numberOfImageSavers())
        return kICAIndexOutOfRangeErr;
    return scanner->updateObjectInfo(child, index);
}

ICAError _ICD_ScannerReadFileData(const ScannerObjectInfo* info, std::uint32_t, void* buffer,
                                  std::uint32_t offset, std::uint32_t* length)
{
    CallLog call("_ICD_ScannerReadFileData");
    if (VarnixScanner* scanner = Scanner(info))
        scanner->readFileDataWithObjectInfo(info, buffer, offset, length);
    return kICANoErr;
}

// Handles the types "area", "del1" and "btn?" and refuses the rest. The completion is called only
// on success; on failure the caller learns the error from the return value and from header.err.
ICAError _ICD_ScannerSendMessage(const ScannerObjectInfo* info, ICD_ScannerObjectSendMessagePB* pb,
                                 ICDCompletion completion)
{
    CallLog call("_ICD_ScannerSendMessage");
    if (!pb)
        return kICAParamErr;
    const OSType type = pb->message.messageType;
    char line[96];
    std::snprintf(line, sizeof line,
                  "--> _ICD_ScannerSendMessage pb->message.messageType:0x%x-%s\n", type,
                  FourCC(type).c_str());
    Log(line);
    // The completion receives the header itself, so header.err must be set before this is called.
    const auto complete = [&] {
        if (completion)
            completion(&pb->header);
    };
    // Logs the error and hands it back, so that it can stand in a return statement. It reuses the
    // line buffer and leaves the header to the caller.
    const auto fail = [&](ICAError err) {
        std::snprintf(line, sizeof line, "    _ICD_ScannerSendMessage error %d occured.\n", err);
        Log(line);
        return err;
    };
    VarnixScanner* scanner = Scanner(info);
    if (!scanner) {
        pb->header.err = kICAParamErr;
        return kICAParamErr;
    }
    // Acknowledged without any work on the device.
    if (type == ICDFourCC("area")) {
        pb->header.err = kICANoErr;
        complete();
        return kICANoErr;
    }
    // The record passed in is the object to remove, so it goes to the device object as it is, with
    // no test for a device record.
    if (type == ICDFourCC("del1")) {
        const ICAError rc = scanner->removeObject(info);
        pb->header.err = rc;
        if (rc == kICANoErr)
            complete();
        else
            fail(rc);
        return rc;
    }
    if (type == ICDFourCC("btn?")) {
        // The caller's buffer must be exactly the 4 bytes of the button number. It is filled with
        // memcpy, which asks for no alignment, and the number is repeated in dataType.
        if (IsDeviceRecord(info) && pb->message.dataPtr && pb->message.dataSize == 4) {
            const std::uint32_t button = scanner->lastButtonPressed();
            std::memcpy(pb->message.dataPtr, &button, sizeof button);
            pb->message.dataType = button;
            pb->header.err = kICANoErr;
            complete();
            return kICANoErr;
        }
        pb->header.err = kICAParamErr;
        return fail(kICAParamErr);
    }
    // An unknown type is the one case that also sets pb->result.
    pb->result = kICAParamErr;
    pb->header.err = kICAParamErr;
    return fail(kICAParamErr);
}

ICAError _ICD_ScannerAddPropertiesToCFDictionary(ScannerObjectInfo* info, plist_t dict)
{
    CallLog call("_ICD_ScannerAddPropertiesToCFDictionary");
    VarnixScanner* scanner = Scanner(info);
    if (!IsDeviceRecord(info) || !scanner)
        return kICAParamErr;
    scanner->addPropertiesToDictionary(dict);
    return kICANoErr;
}

// The callbacks that hand their parameter block to the device object.
template <class Block>
ICAError Forward(const char* name, const ScannerObjectInfo* info, Block* pb,
                 ICAError (VarnixScanner::*method)(Block*))
{
    // Block is deduced from both the parameter block and the method, so pairing a callback with
    // the wrong method does not compile. The block is not checked here: a null pb reaches the
    // method.
    CallLog call(name);
    VarnixScanner* scanner = Scanner(info);
    return scanner ? (scanner->*method)(pb) : kICAParamErr;
}

ICAError _ICD_ScannerOpenSession(const ScannerObjectInfo* info, ICD_ScannerOpenSessionPB* pb)
{
    const ICAError rc =
        Forward("_ICD_ScannerOpenSession", info, pb, &VarnixScanner::openSessionWithParams);
    // Looked up again because Forward returns only an error code. The step does not depend on rc:
    // even after a failed open, a running panel scan can no longer be cancelled from its window.
    VarnixScanner* scanner = Scanner(info);
    if (scanner && scanner->isPanelScanning())
        scanner->disablePanelScanCancel();
    return rc;
}

ICAError _ICD_ScannerCloseSession(const ScannerObjectInfo* info, ICD_ScannerCloseSessionPB* pb)
{
    return Forward("_ICD_ScannerCloseSession", info, pb, &VarnixScanner::closeSessionWithParams);
}

ICAError _ICD_ScannerGetParameters(const ScannerObjectInfo* info, ICD_ScannerGetParametersPB* pb)
{
    return Forward("_ICD_ScannerGetParameters", info, pb,
                   &VarnixScanner::getSelectedFunctionalUnitParams);
}

ICAError _ICD_ScannerSetParameters(const ScannerObjectInfo* info, ICD_ScannerSetParametersPB* pb)
{
    return Forward("_ICD_ScannerSetParameters", info, pb,
                   &VarnixScanner::setSelectedFunctionalUnitParams);
}

ICAError _ICD_ScannerStatus(const ScannerObjectInfo*, ICD_ScannerStatusPB*)
{
    // Reports success without reading or writing the status block.
    CallLog call("_ICD_ScannerStatus");
    return kICANoErr;
}

ICAError _ICD_ScannerScannerStart(const ScannerObjectInfo* info, ICD_ScannerStartPB* pb)
{
    return Forward("_ICD_ScannerScannerStart", info, pb, &VarnixScanner::startScanningWithParams);
}

} // namespace

// Device objects get these when they are made, while Log and FindModuleDevices read them at each
// call. There is no lock, so set them before the loop starts.
void IcaModuleSetDeps(VarnixScannerDeps deps) { g_deps = std::move(deps); }

void FillCallbackTable(ICD_ScannerCallbackFunctions* t)
{
    t->scannerOpenUSBDevice = _ICD_ScannerOpenUSBDevice;
    t->scannerCloseDevice = _ICD_ScannerCloseDevice;
    t->scannerPeriodicTask = _ICD_ScannerPeriodicTask;
    t->scannerGetObjectInfo = _ICD_ScannerGetObjectInfo;
    t->scannerCleanup = _ICD_ScannerCleanup;
    // Operations not offered are written as null instead of being skipped, so nothing put in these
    // slots earlier survives.
    t->scannerGetPropertyData = nullptr;
    t->scannerSetPropertyData = nullptr;
    t->scannerReadFileData = _ICD_ScannerReadFileData;
    t->scannerWriteFileData = nullptr;
    t->scannerSendMessage = _ICD_ScannerSendMessage;
    t->scannerAddPropertiesToCFDictionary = _ICD_ScannerAddPropertiesToCFDictionary;
    t->scannerOpenFireWireDeviceWithPath = _ICD_ScannerOpenFWDevice;
    t->scannerOpenSession = _ICD_ScannerOpenSession;
    t->scannerCloseSession = _ICD_ScannerCloseSession;
    t->scannerSelectFunctionalUnit = nullptr;
    t->scannerGetParameters = _ICD_ScannerGetParameters;
    t->scannerSetParameters = _ICD_ScannerSetParameters;
    t->scannerStatus = _ICD_ScannerStatus;
    t->scannerStart = _ICD_ScannerScannerStart;
    t->scannerOpenTCPIPDevice = _ICD_ScannerOpenTCPIPDevice;
    t->scannerOpenMassStorageDevice = nullptr;
}

int IcaScanMain(int argc, const char* const argv[])
{
    FillCallbackTable(&gICDScannerCallbackFunctions);
    const std::string bundleId = ica::BundleInfoString("CFBundleIdentifier");
    Log(bundleId + " Version: " + ica::BundleInfoString("CFBundleShortVersionString"));
    // Must be set before ICD_ScannerMain, since the open and close callbacks choose their path by
    // it.
    g_virtualScanner = bundleId == kVirtualScannerBundle;
    ICDSetDeviceFinder(&FindModuleDevices);
    const int rc = ICD_ScannerMain(argc, argv);
    // The entries are swapped out under the lock and destroyed after it, so the destructors run
    // without the mutex and find an empty dictionary.
    std::map<std::string, std::shared_ptr<VarnixScanner>> left;
    {
        std::lock_guard<std::mutex> lock(g_deviceMutex);
        left.swap(g_devices);
    }
    left.clear(); // releases every device object still held
    // Comes after the objects are released, so none from the dictionary is left that could still
    // use the folder.
    icapages::RemoveModuleTempFolder();
    return rc;
}

std::string DisplayName(const std::string& productName, const std::string& usbPrefix)
{
    if (usbPrefix == "Varnix") {
        std::string name = "Varnix " + productName;
        // The search is case-sensitive and steps on by 6, the length of "series". "A10 series"
        // becomes "Varnix A10 Series"; the other prefix leaves the case alone.
        for (std::size_t at = name.find("series"); at != std::string::npos;
             at = name.find("series", at + 6))
            name[at] = 'S';
        return name;
    }
    if (usbPrefix == "Ostrel")
        return "Ostrel " + productName;
    return productName;
}

std::string CreationDate(std::time_t when)
{
    std::tm local{};
    char text[32] = "";
    if (!::localtime_r(&when, &local) ||
        std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &local) == 0)
        return "0000:00:00 00:00:00";
    // The pattern gives 19 characters for a four-digit year. A longer year would make more, and
    // the cut keeps the text to the length of the fallback.
    return std::string(text).substr(0, 19);
}

std::uint32_t LocationIDOfMatchingUSBDevice()
{
    Log("---> LocationIDOfMatchingUSBDevice\n");
    std::uint32_t location = 0;
    const std::vector<vx::usb::DeviceId> devices =
        vx::usb::CurrentBus().Enumerate(vx::usb::kMakerVendorId, 0);
    if (!devices.empty()) {
        const vx::usb::DeviceId& d = devices.front();
        char line[160];
        std::snprintf(line, sizeof line,
                      "    device properties: idVendor 0x%04x idProduct 0x%04x locationID 0x%08x",
                      d.vendorId, d.productId, d.locationId);
        // The device's strings are appended here and not formatted into line, whose 160 bytes only
        // have to hold the fixed text and the numbers.
        Log(line + std::string(" USB Product Name \"") + vx::EscapeForLog(d.productName) +
            "\" USB Serial Number \"" + vx::EscapeForLog(d.serialNumber) + "\"");
        location = d.locationId;
    }
    Log("<--- LocationIDOfMatchingUSBDevice returned " + std::to_string(location) + "\n");
    return location;
}

std::optional<std::string> USBProductNameByLocationID(std::uint32_t locationID)
{
    char line[96];
    std::snprintf(line, sizeof line, "---> USBProductNameByLocationID %8X\n", locationID);
    Log(line);
    std::optional<std::string> name;
    // Runs through every device even after a match, so that all are logged; the first match wins.
    // No value means no device at that location, an empty one a device without a name, and the USB
    // open callback refuses both.
    for (const vx::usb::DeviceId& d : vx::usb::CurrentBus().Enumerate(vx::usb::kMakerVendorId, 0)) {
        Log("    locationID: " + std::to_string(d.locationId) +
            " usbProductName: " + vx::EscapeForLog(d.productName) + "\n");
        if (!name && d.locationId == locationID)
            name = d.productName;
    }
    Log("<--- USBProductNameByLocationID returned " + vx::EscapeForLog(name.value_or("")) + "\n");
    return name;
}

std::vector<ICDFoundDevice> FindModuleDevices(bool network)
{
    std::vector<ICDFoundDevice> found;
    // At most 10 USB devices are reported. If the search fails, this part is skipped and the
    // network search still runs.
    Struct_Device devices[10];
    int count = 0;
    if (foundUsbDevices(devices, 10, &count, g_deps.protocol.manager.scan.discovery) == 0) {
        for (int i = 0; i < count; ++i) {
            ICDFoundDevice device;
            device.locationID = devices[i].usb.locationID;
            device.model = devices[i].info ? devices[i].info->name : "";
            found.push_back(std::move(device));
        }
    }
    if (!network)
        return found;
    bonjour_findDevices(
        [&](const BonjourStruct& service) {
            if (!isSupportModel(service.model))
                return 1;
            // The host name is preferred and the IPv4 text is the fallback. It becomes the service
            // name, which the TCP/IP open callback requires, so a service with neither is left out
            // even if it has an IPv6 address.
            const std::string host = service.host[0] ? service.host : service.ipv4;
            if (host.empty())
                return 1;
            ICDFoundDevice device;
            device.model = service.model;
            device.tcpParams = ica::NewDict();
            // Borrowed: device.tcpParams owns the dictionary, and the entries added through this
            // pointer travel with the device into the list.
            plist_t params = device.tcpParams.get();
            ica::DictSetString(params, kICABonjourServiceNameKey, host);
            ica::PlistPtr txt = ica::NewDict();
            // Stored by length without the terminator, under the same key that the TCP/IP open
            // callback reads through TextOf.
            ica::DictSetData(txt.get(), "usb_MDL", service.model, std::strlen(service.model));
            ica::DictSet(params, kICABonjourTXTRecordKey, std::move(txt));
            if (service.ipv4[0])
                ica::DictSetString(params, kICAIPAddressKey, service.ipv4);
            if (service.ipv6[0]) {
                // A link-local address carries its interface, so it is used as it is.
                std::string v6 = service.ipv6;
                char ifname[IF_NAMESIZE] = "";
                // For scope id 4 belonging to interface en0, "%en0" is appended. With scope id 0,
                // or an index that names no interface, the address goes in without a suffix.
                if (service.scopeId > 0 && ::if_indextoname(unsigned(service.scopeId), ifname))
                    v6 += std::string("%") + ifname;
                ica::DictSetString(params, kICAIPv6AddressKey, v6);
            }
            found.push_back(std::move(device));
            return 1;
        },
        g_deps.protocol.manager.scan.discovery);
    return found;
}

std::size_t DeviceDictionaryCount()
{
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    return g_devices.size();
}

// The lock ends with the call and the pointer owns nothing, so it is good only while the entry
// stays in the dictionary.
VarnixScanner* DeviceForKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    auto it = g_devices.find(key);
    return it == g_devices.end() ? nullptr : it->second.get();
}
