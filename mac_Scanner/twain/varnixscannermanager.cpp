/*
 * Puts one facade over finding a scanner, opening it, scanning and telling the user what went
 * wrong. A device search fills device, findScannerEx turns it into a URI and an identity for
 * ScannerManager::init, and the settings are reset, filled in and parsed before scan runs. During
 * a scan, ProgressPhaseCallback drives the progress window and then passes each phase to the
 * host's callback. m_deviceMutex guards device and the last URI and identity, while m_managerMutex
 * covers init, exit and cancel.
 */
#include "mac_Scanner/twain/varnixscannermanager.h"

#include <algorithm>
#include <cstdio>

#include "mac_Scanner/scannermanager/discovery.h"
#include "mac_Scanner/twain/bundleutilities.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/warning.h"
#include "platform/paths/paths.h"

VarnixScannerManager g_PSM;

namespace {

constexpr int kPercentMax = 100;
constexpr int kJpegPageDataCap = 90;   // the invented percentage while JPEG data arrives
constexpr int kJpegProcessingCap = 99; // and while its rows are processed

// Percent of the window's rows done after this band; -1 for a window
// without rows (a job the settings check would not pass).
int RowsPercent(const ScanStruct* scan)
{
    if (!scan->para || scan->para->windowHeight <= 0)
        return -1;
    // linesDone counts the rows before this band, so the band's own rows are added: 900 done plus
    // 100 in a window of 4000 gives 25. The product is taken in 64 bits so that large row counts
    // don't overflow.
    return int((std::int64_t(scan->band.linesDone) + scan->band.lines) * kPercentMax /
               scan->para->windowHeight);
}

} // namespace

FacadeDeps DefaultFacadeDeps()
{
    FacadeDeps deps;
    deps.manager.scan.log = SystemLog();
    deps.comm.log = SystemLog();
    deps.pages.log = SystemLog();
    deps.log = SystemLog();
    return deps;
}

// The position in the table is the message number, 0 to 22, so an entry can't be inserted or
// removed without renumbering the rest. Some numbers share a text, such as 6, 17 and 19. Null,
// also given for a number out of range, means that nothing is shown.
const char* MessageKey(int index)
{
    static const char* const kKeys[] = {
        nullptr,           "ERROR_INTERNAL",
        "WARMING_UP",      "MFP_IN_USE",
        "MFP_IN_USE",      "OPEN_DEVICE_FAIL",
        "POWER_OFF",       nullptr, // 7 "MFP_STOP": never shown
        "PAPER_JAM",       "PAPER_EMPTY",
        "NET_INTRP",       "USB_INTRP",
        "TIMEOUT",         "ACCESS_ERROR",
        "DRIVER_ERROR",    "BUTTON_SCAN",
        "OUT_OF_MEMERY",   "POWER_OFF",
        "ADF_COVER_UP",    "POWER_OFF",
        "IMAGE_TOO_LARGE", "ADF_NOT_CONNECTED",
        "NETWORK_OFF",
    };
    if (index < 0 || index >= int(std::size(kKeys)))
        return nullptr;
    return kKeys[index];
}

// Null means no message: the scan succeeded, or the user cancelled it and needs no telling. A
// cancel that didn't come through cancelScan(true) is reported. The strings are lookup keys, so
// their spelling has to match the localized tables.
const char* ScanResultKey(int result, bool userCancelled)
{
    switch (result) {
    case kScanOk:
        return nullptr;
    case kScanCancelled:
        return userCancelled ? nullptr : "Panelscan Canceled";
    case kScanTimeout:
        return "TIMEOUT";
    case kScanCoverOpen:
        return "ADF_COVER_UP";
    case kScanAdfEmpty:
        return "PAPER_EMPTY";
    case kScanAdfJam:
        return "PAPER_JAM";
    case kScanBusy:
        return "MFP_IN_USE";
    case kScanUnreachable:
    case kScanNoAnswer:
        return "POWER_OFF";
    case kScanPaperSizeUnsupported:
        return "unsupport paper size";
    case kScanFlatbedCoverOpen:
        return "FB cover open";
    case kScanAdfUnsupported:
        return "Unsupport ADF";
    case kScanNotReady:
        return "Scanner Not Ready";
    case kScanNoDiskSpace:
        return "OUT_OF_MEMERY";
    case kScanDisabled:
        return "SCAN BE DISABLE";
    case kScanAdfMissPick:
        return "MISS PICK";
    default:
        return "ERROR_INTERNAL"; // 502, 515 to 518 and any other
    }
}

std::string FacadeDeviceUri(bool network, const Struct_Device& device, std::string_view address,
                            std::uint32_t locationId)
{
    char uri[320];
    if (network)
        std::snprintf(uri, sizeof uri, "net://%.*s:9200", int(address.size()), address.data());
    else
        std::snprintf(uri, sizeof uri, "usb://%x/%x/%x/scan", unsigned(device.usb.vid),
                      unsigned(device.usb.pid), unsigned(locationId));
    return uri;
}

// Network devices are identified by model alone, USB ones by location and model, as in
// LID:14100000;MDL:name. The default device's name stands in when info is null.
std::string FacadeIdentity(bool network, const Struct_Device& device, std::uint32_t locationId)
{
    const char* name = device.info ? device.info->name : defaultDeviceInfo()->name;
    char identity[160];
    if (network)
        std::snprintf(identity, sizeof identity, "MDL:%s", name);
    else
        std::snprintf(identity, sizeof identity, "LID:%x;MDL:%s", unsigned(locationId), name);
    return identity;
}

VarnixScannerManager::VarnixScannerManager(FacadeDeps deps) : m_deps(std::move(deps)) { Build(); }

VarnixScannerManager::~VarnixScannerManager()
{
    ScanedDataManager::clearScanedImages(&scanedImages);
    // Reset by hand so that the manager goes while the other members still exist, whatever order
    // they are declared in.
    m_scannerManager.reset();
}

// Also run by setDeps, so it replaces both raw pointers and puts device back to the default.
// readBandData and putBandData then reach the page manager installed in the current
// ScannerManager.
void VarnixScannerManager::Build()
{
    m_scannerManager = std::make_unique<ScannerManager>(m_deps.manager);
    // One transport object serves as both the USB and the network device.
    m_deviceInterface = new DeviceInterface(m_deps.comm);
    m_scannerManager->installDevice(0, m_deviceInterface);
    m_scannerManager->installDevice(1, m_deviceInterface);
    m_pageManager = new ScanedImgEffectManager(m_deps.pages);
    m_scannerManager->installScanedDataManager(m_pageManager);
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    device = Struct_Device{};
    device.info = defaultDeviceInfo();
}

// Destroys the old manager and its replacement starts with no device opened, so no scan or other
// call may be in progress and findScannerEx has to be called again.
void VarnixScannerManager::setDeps(FacadeDeps deps)
{
    ScanedDataManager::clearScanedImages(&scanedImages);
    m_scannerManager.reset();
    m_deps = std::move(deps);
    Build();
}

void VarnixScannerManager::Log(const std::string& line) const
{
    vx::Log(m_deps.log, vx::LogLevel::Info, line);
}

// Returns -1 in both cases, so a caller can return its result directly; kMessageNone keeps the
// failure silent.
int VarnixScannerManager::ShowMessageOnFailure(int messageIndex)
{
    if (messageIndex != kMessageNone)
        showMessage(messageIndex);
    return -1;
}

// Opens the scanner. On USB, location 0 asks for a search first. On the network only the address
// is taken from the arguments: the model in the identity comes from device, so findNetDevice or
// updateNetDevice should have set it before.
int VarnixScannerManager::findScannerEx(bool network, const char* address, int locationId,
                                        int messageIndex)
{
    std::uint32_t location = std::uint32_t(locationId);
    if (!network && location == 0) {
        findUsbDevice();
        location = currentDevice().usb.locationID;
    }
    // Copied after the search, so that the ids and the location describe the same device.
    const Struct_Device chosen = currentDevice();
    const std::string uri = FacadeDeviceUri(network, chosen, address ? address : "", location);
    const std::string identity = FacadeIdentity(network, chosen, location);
    {
        // Recorded before init, so lastUri and lastIdentity describe the last attempt even if it
        // fails. The lock is released again before init, which would otherwise hold up readers of
        // device.
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        m_lastUri = uri;
        m_lastIdentity = identity;
    }
    int rc = 0;
    {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        rc = m_scannerManager->init(uri.c_str(), identity.c_str());
    }
    if (rc != 0)
        return ShowMessageOnFailure(messageIndex);
    return 0;
}

int VarnixScannerManager::findChosenScanner(int messageIndex)
{
    const PortChoice port = CurrentPortChoice();
    return findScannerEx(port.network(), port.g_portBonjourIP.c_str(), 0, messageIndex);
}

// Sets the USB type and default info first, so a failed search doesn't leave the previous model in
// place. The search runs without the lock and asks for one device at most.
int VarnixScannerManager::findUsbDevice()
{
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        device.type = kDeviceTypeUsb;
        device.info = defaultDeviceInfo();
    }
    Struct_Device found{};
    int count = 0;
    if (foundUsbDevices(&found, 1, &count, m_deps.manager.scan.discovery) != 0 || count < 1)
        return -1;
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    device = found;
    // The assignment above overwrote the whole struct, so the type is set again.
    device.type = kDeviceTypeUsb;
    return 0;
}

// Asks the address for its model name and looks that up. The type and IP are stored even when this
// fails, and a pid of -1 marks a model the lookup doesn't know.
int VarnixScannerManager::findNetDevice(const char* address)
{
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        device.type = kDeviceTypeNet;
        device.info = defaultDeviceInfo();
        CopyBounded(device.ip, sizeof device.ip, address ? address : "");
    }
    if (!address || !*address) {
        Log("can not find model from invalid ip");
        return -1;
    }
    char model[32] = "";
    if (getModelName(model, sizeof model, address, m_deps.manager.scan.discovery) != 0) {
        Log("can not find model from " + vx::EscapeForLog(address));
        return -1;
    }
    const Struct_DeviceInfo* info = get_deviceInfo(model);
    {
        std::lock_guard<std::mutex> lock(m_deviceMutex);
        device.info = info;
    }
    if (info->pid == -1) {
        Log("invalid model:" + vx::EscapeForLog(model));
        return -1;
    }
    return 0;
}

// Does the same as findNetDevice with a model name the caller already has. As nothing is queried
// over the network, the lock can be held throughout.
int VarnixScannerManager::updateNetDevice(const char* address, const char* modelName)
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    device.type = kDeviceTypeNet;
    device.info = defaultDeviceInfo();
    CopyBounded(device.ip, sizeof device.ip, address ? address : "");
    if (!address || !*address)
        return -1;
    device.info = get_deviceInfo(modelName ? modelName : "");
    return device.info->pid == -1 ? -1 : 0;
}

// Refreshes device without opening it; the unnamed location argument is ignored.
int VarnixScannerManager::updateDevice(bool network, const char* address, int, int messageIndex)
{
    const int rc = network ? findNetDevice(address) : findUsbDevice();
    return rc == 0 ? 0 : ShowMessageOnFailure(messageIndex);
}

int VarnixScannerManager::releaseScannerEx()
{
    std::lock_guard<std::mutex> lock(m_managerMutex);
    return m_scannerManager->exit();
}

// Starts from fresh defaults and hands out the member itself. The caller fills it in, then calls
// setScanSettings, which parses the setting part into the same struct, and only then scan.
ScanParaStruct* VarnixScannerManager::resetAndGetScanSettings()
{
    scanPara = ScanParaStruct{};
    return &scanPara;
}

int VarnixScannerManager::setScanSettings()
{
    return m_scannerManager->parseScanSettings(&scanPara.setting, &scanPara, currentDeviceInfo());
}

int VarnixScannerManager::scan(ScanPhaseCallback hostCallback, void* hostUser,
                               ScanedImagesStruct* images)
{
    m_hostCallback = hostCallback;
    m_hostUser = hostUser;
    m_userCancelled.store(false);
    {
        std::lock_guard<std::mutex> lock(m_managerMutex);
        // Withdraws an earlier cancel, which could otherwise end the new scan.
        m_scannerManager->cancel(false);
    }
    ShowProgressDlg(1);
    // Runs without m_managerMutex on purpose: cancelScan takes that lock from another thread and
    // would otherwise block until the scan was over.
    const int result =
        m_scannerManager->scan(&scanPara.setting, &ProgressPhaseCallback, this, images);
    // Taken down before a message is shown, so the warning doesn't have to compete with the
    // progress window.
    DestroyProgressDlg();
    const char* key = ScanResultKey(result, m_userCancelled.load());
    if (key)
        showWarnning(1, localString("MESSAGE_TITLE"), localString(key));
    return result;
}

int VarnixScannerManager::scan(ScanPhaseCallback hostCallback, void* hostUser)
{
    ScanedDataManager::clearScanedImages(&scanedImages);
    return scan(hostCallback, hostUser, &scanedImages);
}

void VarnixScannerManager::cancelScan(bool flag)
{
    // Set before the manager is told, so that when scan returns as cancelled, it already sees that
    // the user asked for it.
    m_userCancelled.store(flag);
    std::lock_guard<std::mutex> lock(m_managerMutex);
    m_scannerManager->cancel(flag);
}

int VarnixScannerManager::addScanedImage(const ScanedImageStruct* image)
{
    ScanedDataManager::addScanedImage(&scanedImages, image);
    return 0;
}

void VarnixScannerManager::clearScanedImages()
{
    ScanedDataManager::clearScanedImages(&scanedImages);
}

int VarnixScannerManager::readBandData(void* user, PoolCallback callback)
{
    return m_pageManager->readScanDataPool(user, callback);
}

int VarnixScannerManager::putBandData(int phase, ScanedBandStruct* band)
{
    return m_pageManager->putScanDataPool(phase, band);
}

void VarnixScannerManager::showMessage(int index)
{
    const char* key = MessageKey(index);
    if (!key)
        return;
    // Under this main identifier, only 8 (PAPER_JAM) and 9 (PAPER_EMPTY) are shown.
    if (isMainIdentifierEqualTo("TWAINBridge") && index != 8 && index != 9)
        return;
    showWarnning(1, CopyLocalizedString("MESSAGE_TITLE").value_or(""),
                 CopyLocalizedString(key).value_or(""));
}

// A null scan or para skips the progress update, but the host is still called.
int VarnixScannerManager::ProgressPhaseCallback(void* user, int phase, const ScanStruct* scan,
                                                long length)
{
    auto* self = static_cast<VarnixScannerManager*>(user);
    const ScanParaStruct* para = scan ? scan->para : nullptr;
    if (para) {
        const bool whole = para->wholePage == 1;
        const bool jpeg = para->trans_dataType == kBandJPEG;
        switch (phase) {
        case kPhasePageStart:
            // Pages count from 0 here and from 1 in the window.
            SetProgressDlgPage(para->page + 1);
            SetProgressDlg(0);
            jpegProgress.store(0);
            break;
        case kPhasePageData:
            if (whole && jpeg) {
                // No row count is used while compressed data arrives, so each call adds 1 and
                // stops at 90, leaving room for the processing that follows.
                const int p = std::min(jpegProgress.load() + 1, kJpegPageDataCap);
                jpegProgress.store(p);
                SetProgressDlg(p);
            } else if (whole) {
                if (const int p = RowsPercent(scan); p >= 0)
                    SetProgressDlg(p);
            }
            break;
        case kPhaseRowsReady:
            if (!whole) {
                if (const int p = RowsPercent(scan); p >= 0)
                    SetProgressDlg(p);
            } else if (jpeg) {
                const int p = RowsPercent(scan);
                // The real percentage takes over only when it has caught up with the invented one,
                // so the bar doesn't jump back. With 60 shown and 10 percent of rows done it
                // creeps to 61; at 62 percent it shows 62. A -1 from RowsPercent creeps too, and
                // the cap of 99 keeps 100 for the finished page.
                if (p >= jpegProgress.load()) {
                    SetProgressDlg(p);
                } else {
                    const int creep = std::min(jpegProgress.load() + 1, kJpegProcessingCap);
                    jpegProgress.store(creep);
                    SetProgressDlg(creep);
                }
            }
            break;
        case kPhasePageDone:
            SetProgressDlg(kPercentMax);
            break;
        default:
            break;
        }
    }
    if (!self->m_hostCallback)
        return 0;
    // The host's return value goes straight back to the scanning code; without a host callback
    // that is 0.
    return self->m_hostCallback(self->m_hostUser, phase, scan, length);
}

std::string VarnixScannerManager::pageFolderParent() const
{
    // An empty pageParent selects the system's temporary folder.
    return m_deps.pages.pageParent.empty() ? vx::paths::TempDir() : m_deps.pages.pageParent;
}

// Returns a copy, so callers can read it after the lock is released while a search changes device.
Struct_Device VarnixScannerManager::currentDevice() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return device;
}

const Struct_DeviceInfo* VarnixScannerManager::currentDeviceInfo() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return device.info;
}

std::string VarnixScannerManager::lastUri() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_lastUri;
}

std::string VarnixScannerManager::lastIdentity() const
{
    std::lock_guard<std::mutex> lock(m_deviceMutex);
    return m_lastIdentity;
}
