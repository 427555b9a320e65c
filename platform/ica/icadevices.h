// The Image Capture device-module interface of this system: what a scanner
// module (a program of its own, started by an Image Capture host) fills in,
// what it runs, and what it may call.
//
// A module's main fills gICDScannerCallbackFunctions with its callbacks and
// runs ICD_ScannerMain, which serves the host on the calling thread (the
// module's main thread) until the host goes away. Every host request becomes
// one callback, one at a time; a callback that blocks (a scan) holds the
// following requests back. Devices are described to the host by
// ScannerObjectInfo records that the framework owns: a record lives from the
// open callback that filled it until its close callback returns, at a fixed
// address, so a module may keep a pointer to it.
//
// Parameter dictionaries, properties and notifications are property-list
// values (libplist, see plistvalue.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/ica/plistvalue.h"

// Image Capture status codes (16-bit, as the callbacks return them).
using ICAError = std::int16_t;
using ICAObject = std::uint32_t;
using OSType = std::uint32_t;

// Four-character codes, first character in the high byte ('icdv').
constexpr OSType ICDFourCC(const char (&code)[5])
{
    return OSType(std::uint8_t(code[0])) << 24 | OSType(std::uint8_t(code[1])) << 16 |
           OSType(std::uint8_t(code[2])) << 8 | OSType(std::uint8_t(code[3]));
}

inline constexpr ICAError kICANoErr = 0;
inline constexpr ICAError kICAUserCanceledErr = -128; // the user (the host) cancelled
inline constexpr ICAError kICAParamErr = -50;         // bad parameter, unknown object or request
inline constexpr ICAError kICADeviceErr = -9900; // the device failed (communication, feeder, cover)
inline constexpr ICAError kICADeviceNotFoundErr = -9901; // no such device, or it cannot be reached
inline constexpr ICAError kICADeviceNotOpenErr =
    -9902;                                         // no session open, or the device did not open
inline constexpr ICAError kICAHostGoneErr = -9903; // the host channel is closed
inline constexpr ICAError kICAIndexOutOfRangeErr = -9907; // no child object at that index
inline constexpr ICAError kICADeviceBusyErr =
    -9909; // busy, refused, out of space, feeder not ready
inline constexpr ICAError kICAOutOfMemoryErr = -9911;
inline constexpr ICAError kICAScanFailedErr = -9912;  // the scan failed for another reason
inline constexpr ICAError kICAInvalidScanErr = -9913; // parameters the device cannot scan with
inline constexpr ICAError kICASessionAlreadyOpenErr = -9914;
inline constexpr ICAError kICAUnimplementedErr = -9915; // the module left the callback out

constexpr OSType kICADeviceObjectType = ICDFourCC("icdv");
constexpr OSType kICAScannerSubtype = ICDFourCC("scan");
constexpr OSType kICAFileObjectType = ICDFourCC("file");
constexpr OSType kICAImageSubtype = ICDFourCC("imag");

#pragma pack(push, 2)
struct ICAObjectInfo
{
    OSType objectType;
    OSType objectSubtype;
};

// One object (a device or a saved page) as the host sees it. 116 bytes with
// 2-byte packing on 64-bit systems; integers unsigned, host byte order.
struct ScannerObjectInfo
{
    ICAObject icaObject; // the host's number for the object
    std::uint64_t reserved;
    ICAObjectInfo icaObjectInfo;
    std::uint32_t uniqueID;
    std::uint64_t uniqueIDFireWire;
    std::uint32_t thumbnailSize;
    std::uint32_t dataSize;
    std::uint32_t dataWidth;
    std::uint32_t dataHeight;
    std::uint8_t name[32];         // NUL-terminated
    std::uint8_t creationDate[20]; // "YYYY:MM:DD hh:mm:ss", NUL-terminated
    std::uint32_t flags;
    void* privateData; // the module's own object
    std::uint32_t tag;
};
#pragma pack(pop)

static_assert(sizeof(void*) == 8, "ScannerObjectInfo is laid out for 64-bit systems");
static_assert(sizeof(ScannerObjectInfo) == 116);
static_assert(offsetof(ScannerObjectInfo, reserved) == 4);
static_assert(offsetof(ScannerObjectInfo, icaObjectInfo) == 12);
static_assert(offsetof(ScannerObjectInfo, uniqueID) == 20);
static_assert(offsetof(ScannerObjectInfo, uniqueIDFireWire) == 24);
static_assert(offsetof(ScannerObjectInfo, thumbnailSize) == 32);
static_assert(offsetof(ScannerObjectInfo, dataSize) == 36);
static_assert(offsetof(ScannerObjectInfo, dataWidth) == 40);
static_assert(offsetof(ScannerObjectInfo, dataHeight) == 44);
static_assert(offsetof(ScannerObjectInfo, name) == 48);
static_assert(offsetof(ScannerObjectInfo, creationDate) == 80);
static_assert(offsetof(ScannerObjectInfo, flags) == 100);
static_assert(offsetof(ScannerObjectInfo, privateData) == 104);
static_assert(offsetof(ScannerObjectInfo, tag) == 112);

// Parameter blocks: the header's err is the callback's result as the host
// receives it for SendMessage; for the others the return value counts.
struct ICDHeader
{
    ICAError err;
    std::uint32_t refcon;
};

struct ICD_ScannerOpenSessionPB
{
    ICDHeader header;
    ICAObject object;
    std::uint32_t sessionID;
};
using ICD_ScannerCloseSessionPB = ICD_ScannerOpenSessionPB;
using ICD_ScannerStartPB = ICD_ScannerOpenSessionPB;

// theDict: GetParameters fills the dictionary the framework passes (owned by
// the framework); SetParameters reads it.
struct ICD_ScannerGetParametersPB
{
    ICDHeader header;
    ICAObject object;
    std::uint32_t sessionID;
    plist_t theDict;
};
using ICD_ScannerSetParametersPB = ICD_ScannerGetParametersPB;

struct ICD_ScannerStatusPB
{
    ICDHeader header;
    ICAObject object;
    std::uint32_t sessionID;
    std::uint32_t status;
};

// A message for an object. dataPtr points at dataSize bytes the framework
// owns for the length of the call; the module may write into them.
struct ICAMessage
{
    OSType messageType;
    std::uint32_t startByte;
    void* dataPtr;
    std::uint32_t dataSize;
    OSType dataType;
};

struct ICD_ScannerObjectSendMessagePB
{
    ICDHeader header;
    ICAObject object;
    ICAMessage message;
    std::uint32_t totalDataSize;
    std::int32_t result;
};

// Called by a module when it has handled a message.
using ICDCompletion = void (*)(ICDHeader* pb);

// The callbacks, in slot order. A null slot means "not offered"; the host
// then receives kICAUnimplementedErr.
using ICD_ScannerOpenUSBDeviceProc = ICAError (*)(std::uint32_t locationID,
                                                  ScannerObjectInfo* newDeviceObjectInfo);
using ICD_ScannerOpenUSBDeviceWithPathProc = ICAError (*)(std::uint32_t locationID,
                                                          const char* registryPath,
                                                          ScannerObjectInfo* newDeviceObjectInfo);
using ICD_ScannerCloseDeviceProc = ICAError (*)(ScannerObjectInfo* deviceObjectInfo);
using ICD_ScannerPeriodicTaskProc = ICAError (*)(ScannerObjectInfo* deviceObjectInfo);
using ICD_ScannerGetObjectInfoProc = ICAError (*)(const ScannerObjectInfo* parentObjectInfo,
                                                  std::uint32_t index,
                                                  ScannerObjectInfo* newObjectInfo);
using ICD_ScannerCleanupProc = ICAError (*)(ScannerObjectInfo* objectInfo);
using ICD_ScannerPropertyDataProc = ICAError (*)(const ScannerObjectInfo* objectInfo, void* buffer,
                                                 std::uint32_t size);
using ICD_ScannerReadFileDataProc = ICAError (*)(const ScannerObjectInfo* objectInfo,
                                                 std::uint32_t dataType, void* buffer,
                                                 std::uint32_t offset, std::uint32_t* length);
using ICD_ScannerWriteFileDataProc = ICAError (*)(const ScannerObjectInfo* objectInfo,
                                                  const char* filename, std::uint32_t dataType,
                                                  const void* buffer, std::uint32_t offset,
                                                  std::uint32_t* length);
using ICD_ScannerSendMessageProc = ICAError (*)(const ScannerObjectInfo* objectInfo,
                                                ICD_ScannerObjectSendMessagePB* pb,
                                                ICDCompletion completion);
using ICD_ScannerAddPropertiesProc = ICAError (*)(ScannerObjectInfo* objectInfo, plist_t dict);
using ICD_ScannerOpenFireWireDeviceProc = ICAError (*)(std::uint64_t guid,
                                                       ScannerObjectInfo* newDeviceObjectInfo);
using ICD_ScannerOpenFireWireDeviceWithPathProc = ICAError (*)(
    std::uint64_t guid, const char* registryPath, ScannerObjectInfo* newDeviceObjectInfo);
using ICD_ScannerOpenSessionProc = ICAError (*)(const ScannerObjectInfo* deviceObjectInfo,
                                                ICD_ScannerOpenSessionPB* pb);
using ICD_ScannerCloseSessionProc = ICAError (*)(const ScannerObjectInfo* deviceObjectInfo,
                                                 ICD_ScannerCloseSessionPB* pb);
using ICD_ScannerGetParametersProc = ICAError (*)(const ScannerObjectInfo* deviceObjectInfo,
                                                  ICD_ScannerGetParametersPB* pb);
using ICD_ScannerSetParametersProc = ICAError (*)(const ScannerObjectInfo* deviceObjectInfo,
                                                  ICD_ScannerSetParametersPB* pb);
using ICD_ScannerStatusProc = ICAError (*)(const ScannerObjectInfo* deviceObjectInfo,
                                           ICD_ScannerStatusPB* pb);
using ICD_ScannerStartProc = ICAError (*)(const ScannerObjectInfo* deviceObjectInfo,
                                          ICD_ScannerStartPB* pb);
using ICD_ScannerOpenOtherDeviceProc = ICAError (*)(plist_t params,
                                                    ScannerObjectInfo* newDeviceObjectInfo);
// params: the network parameters (kICABonjour* keys, "ipAddress", "ipAddress_v6",
// kICAIPPortKey).
using ICD_ScannerOpenTCPIPDeviceProc = ICAError (*)(plist_t params,
                                                    ScannerObjectInfo* newDeviceObjectInfo);

struct ICD_ScannerCallbackFunctions
{
    ICD_ScannerOpenUSBDeviceProc scannerOpenUSBDevice;                           // 1
    ICD_ScannerOpenUSBDeviceWithPathProc scannerOpenUSBDeviceWithPath;           // 2
    ICD_ScannerCloseDeviceProc scannerCloseDevice;                               // 3
    ICD_ScannerPeriodicTaskProc scannerPeriodicTask;                             // 4
    ICD_ScannerGetObjectInfoProc scannerGetObjectInfo;                           // 5
    ICD_ScannerCleanupProc scannerCleanup;                                       // 6
    ICD_ScannerPropertyDataProc scannerGetPropertyData;                          // 7
    ICD_ScannerPropertyDataProc scannerSetPropertyData;                          // 8
    ICD_ScannerReadFileDataProc scannerReadFileData;                             // 9
    ICD_ScannerWriteFileDataProc scannerWriteFileData;                           // 10
    ICD_ScannerSendMessageProc scannerSendMessage;                               // 11
    ICD_ScannerAddPropertiesProc scannerAddPropertiesToCFDictionary;             // 12
    ICD_ScannerOpenFireWireDeviceProc scannerOpenFireWireDevice;                 // 13
    ICD_ScannerOpenFireWireDeviceWithPathProc scannerOpenFireWireDeviceWithPath; // 14
    ICD_ScannerOpenSessionProc scannerOpenSession;                               // 15
    ICD_ScannerCloseSessionProc scannerCloseSession;                             // 16
    ICD_ScannerPropertyDataProc scannerSelectFunctionalUnit;                     // 17
    ICD_ScannerGetParametersProc scannerGetParameters;                           // 18
    ICD_ScannerSetParametersProc scannerSetParameters;                           // 19
    ICD_ScannerStatusProc scannerStatus;                                         // 20
    ICD_ScannerStartProc scannerStart;                                           // 21
    ICD_ScannerOpenOtherDeviceProc scannerOpenBluetoothDevice;                   // 22
    ICD_ScannerOpenTCPIPDeviceProc scannerOpenTCPIPDevice;                       // 23
    ICD_ScannerOpenOtherDeviceProc scannerOpenMassStorageDevice;                 // 24
};
static_assert(sizeof(ICD_ScannerCallbackFunctions) == 24 * sizeof(void*));

// The table the module fills before it runs ICD_ScannerMain. Every slot
// starts with a framework default that answers kICAUnimplementedErr.
extern ICD_ScannerCallbackFunctions gICDScannerCallbackFunctions;
// The table as the framework initialised it (to tell "left" slots from
// "filled" ones).
const ICD_ScannerCallbackFunctions& ICDDefaultScannerCallbackFunctions();

// Runs the module: reads "--host-fd N" (the channel the host inherited to
// the module) from the arguments and serves the host on the calling thread
// until the host closes the channel, ICDTerminateApplication ends the loop,
// or the channel breaks. Open devices are closed (their close callbacks run)
// before it returns. Returns 0, or 2 when no channel was given.
// "--periodic-ms N" sets the period of the periodic task (default 1000).
int ICD_ScannerMain(int argc, const char* const argv[]);

// Where the framework's own lines go (malformed requests, a lost host).
void ICDSetLogger(vx::LogFn log);

// Work the module's main thread does while the loop waits for the host (a
// window system's pending events), at most every periodMs; set before
// ICD_ScannerMain. It does not run while a callback (a scan) holds the loop.
void ICDSetIdleHandler(std::function<void()> handler, unsigned periodMs);

// ---- Calls from the module to the framework ----

// Opens the USB device at this location id as the host would: a new record,
// the open callback, and the device in the host's list when it opened.
// Main thread only (inside a callback). The open callback's result, or
// kICAHostGoneErr without a running framework.
ICAError ICDConnectUSBDevice(std::uint32_t locationID);

// Sends a notification to the host and returns at once. The dictionary stays
// the caller's. kICAHostGoneErr when no host is listening.
ICAError ICDSendNotification(plist_t notification);
// Sends a notification and waits for the host's answer, on any thread; it
// does not depend on the main thread, which a scan keeps busy. Returns the
// host's answer (0, or kICAUserCanceledErr when the user cancelled); a host
// that went away counts as a cancel.
ICAError ICDSendNotificationAndWaitForReply(plist_t notification);

// Adds the description of a piece of image rows to a scan-progress
// notification: the page's width, height and bytes per row, the first row
// and the rows of the piece, its size and (when not null) its bytes, copied.
ICAError ICDAddImageInfoToNotificationDictionary(plist_t dict, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t bytesPerRow,
                                                 std::uint32_t dataStartRow,
                                                 std::uint32_t dataNumberOfRows,
                                                 std::uint32_t dataSize, const void* dataBuffer);

// A colour space for image files: gray for one sample a pixel, RGB for three.
struct ICDColorSpace
{
    int model = 0; // 0 monochrome (gray), 1 RGB
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t samplesPerPixel = 0;
    std::string colorSyncMode;
    std::string profilePath;
};
// Null for a sample count other than 1 or 3. Free with ICDReleaseColorSpace.
ICDColorSpace* ICDCreateColorSpace(std::uint32_t bitsPerPixel, std::uint32_t samplesPerPixel,
                                   ICAObject object, const char* colorSyncMode,
                                   const void* abstractProfile, const char* tempProfilePath);
void ICDReleaseColorSpace(ICDColorSpace* space);

// Runs task on the module's main thread: at once when called there,
// otherwise queued; with wait the caller blocks until it has run (or the
// framework ended without running it). False when no framework runs.
bool ICDPerformOnMainThread(std::function<void()> task, bool wait);
bool ICDIsMainThread();
// From a callback on the main thread: runs the tasks other threads posted to
// it, waiting at most timeoutMs for one (one pass of the loop for tasks, as a
// callback that waits for another thread's work must give). False off the
// main thread, without a framework, or once the loop is ending.
bool ICDRunMainThreadTasks(unsigned timeoutMs);

// ---- The module as an application ----

enum class ICDTerminateReply
{
    Now,
    Later, // the delegate answers with ICDReplyToApplicationShouldTerminate
    Cancel,
};

class ICDApplicationDelegate
{
public:
    virtual ~ICDApplicationDelegate() = default;
    virtual ICDTerminateReply applicationShouldTerminate() = 0;
};

// The delegate asked before the module ends (null: none; the loop ends at
// once). The framework does not own it.
void ICDSetApplicationDelegate(ICDApplicationDelegate* delegate);
ICDApplicationDelegate* ICDApplicationDelegateNow();
// Asks the delegate on the main thread and ends the module loop when it says
// Now (or, after Later, when it replies true). Callable from any thread.
void ICDTerminateApplication();
void ICDReplyToApplicationShouldTerminate(bool terminate);

// The framework's own version number; hosts of this system answer with 1600
// (newer than every version the module distinguishes).
int ICDFrameworkVersion();

// ---- Finding devices ----

// A device a module's finder reports: a USB device by location id, or a
// network device by its parameters (as kICABonjourServiceNameKey,
// kICABonjourTXTRecordKey, "ipAddress", "ipAddress_v6", kICAIPPortKey).
struct ICDFoundDevice
{
    std::uint32_t locationID = 0; // USB; 0 for a network device
    vx::ica::PlistPtr tcpParams;  // network
    std::string model;            // the model name, for the host's list
};
// The hosts of this system match no devices themselves: when a host asks for
// the device list, the framework asks the module's finder (when one is set)
// and opens every device it reports that is not open yet.
using ICDDeviceFinder = std::function<std::vector<ICDFoundDevice>(bool network)>;
void ICDSetDeviceFinder(ICDDeviceFinder finder);

// ---- Keys and values of dictionaries and notifications ----

// Network device parameters.
inline constexpr const char* kICABonjourServiceNameKey = "ICABonjourServiceNameKey";
inline constexpr const char* kICABonjourTXTRecordKey = "ICABonjourTXTRecordKey";
inline constexpr const char* kICAIPAddressKey = "ipAddress";
inline constexpr const char* kICAIPv6AddressKey = "ipAddress_v6";
// The device's scan port, when it is not the scanner port 9200.
inline constexpr const char* kICAIPPortKey = "ipPort";
// Device properties.
inline constexpr const char* kICAUserAssignedDeviceNameKey = "ICAUserAssignedDeviceNameKey";

// Notifications.
inline constexpr const char* kICANotificationICAObjectKey = "ICANotificationICAObjectKey";
inline constexpr const char* kICANotificationTypeKey = "ICANotificationTypeKey";
inline constexpr const char* kICANotificationSubtypeKey = "ICANotificationSubtypeKey";
inline constexpr const char* kICANotificationTypeScanProgressStatus =
    "ICANotificationTypeScanProgressStatus";
inline constexpr const char* kICANotificationTypeScannerPageDone =
    "ICANotificationTypeScannerPageDone";
inline constexpr const char* kICANotificationTypeScannerScanDone =
    "ICANotificationTypeScannerScanDone";
inline constexpr const char* kICANotificationTypeTransactionCanceled =
    "ICANotificationTypeTransactionCanceled";
inline constexpr const char* kICANotificationTypeDeviceStatusError =
    "ICANotificationTypeDeviceStatusError";
inline constexpr const char* kICANotificationTypeDeviceStatusNotification =
    "ICANotificationTypeDeviceStatusNotification";
inline constexpr const char* kICANotificationTypeScannerButtonPressed =
    "ICANotificationTypeScannerButtonPressed";
inline constexpr const char* kICANotificationScannerButtonTypeKey =
    "ICANotificationScannerButtonTypeKey";
inline constexpr const char* kICANotificationScannerDocumentNameKey =
    "ICANotificationScannerDocumentNameKey";
// A device-status notification whose subtype is a text in the user's
// language also carries the text's key here (this system's own addition).
inline constexpr const char* kVXNotificationStatusKey = "VXNotificationStatusKey";
inline constexpr const char* kICANotificationSubTypePerformOverviewScan =
    "ICANotificationSubTypePerformOverviewScan";
inline constexpr const char* kICANotificationSubTypeWarmUpStarted =
    "ICANotificationSubTypeWarmUpStarted";
inline constexpr const char* kICANotificationSubTypeWarmUpDone = "ICANotificationSubTypeWarmUpDone";
// Image information of a scan-progress notification.
inline constexpr const char* kICANotificationImageKey = "ICANotificationImageKey";
inline constexpr const char* kICAImageWidthKey = "ICAImageWidthKey";
inline constexpr const char* kICAImageHeightKey = "ICAImageHeightKey";
inline constexpr const char* kICAImageBytesPerRowKey = "ICAImageBytesPerRowKey";
inline constexpr const char* kICAImageDataStartRowKey = "ICAImageDataStartRowKey";
inline constexpr const char* kICAImageDataNumberOfRowsKey = "ICAImageDataNumberOfRowsKey";
inline constexpr const char* kICAImageDataSizeKey = "ICAImageDataSizeKey";
inline constexpr const char* kICAImageDataKey = "ICAImageDataKey";

// Document types a host may ask for ("document format").
inline constexpr const char* kICAUTTypeRaw = "public.ica-raw-image";
inline constexpr const char* kUTTypeTIFF = "public.tiff";
inline constexpr const char* kUTTypeJPEG = "public.jpeg";
inline constexpr const char* kUTTypePNG = "public.png";
inline constexpr const char* kUTTypeBMP = "com.microsoft.bmp";
inline constexpr const char* kUTTypePDF = "com.adobe.pdf";
// The file-name extension of a document type ("" for one it does not know).
std::string ICDPreferredExtensionForType(const std::string& uti);
