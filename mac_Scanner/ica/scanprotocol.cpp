/*
 * Adapts the scan manager library to the scanner protocol API: settings are translated on the way
 * in, and phases, rows and result codes on the way out. ProtocolInterface builds its
 * ScannerManager in setDeviceFromURI, stores the job in m_scanSetting, and startScan hands both to
 * the library. The library calls back with phases, which are turned into notifications for the one
 * registered callback. Settings and callback therefore have to be in place before startScan. The
 * mv functions at the end are a C-style layer that checks for a null protocol and forwards to the
 * object.
 */
#include "mac_Scanner/ica/scanprotocol.h"

#include <cstring>

#include "mac_Scanner/ica/directscanprotocol.h"
#include "platform/ica/bundle.h"

namespace {

constexpr int kPaperSizeCustom = 26;
// 25 tenths of a millimetre are 2.5 mm, used for all four edges of each job.
constexpr int kMarginToFill = 25; // 1/10 mm
constexpr int kColorCorrection = 2;

// Keeps the low 32 bits for the 32-bit size fields of ScnrPageInfo. Going through an unsigned type
// gives a defined result for every input: 2^32 + 5 becomes 5.
std::uint32_t Low32(std::int64_t v) { return std::uint32_t(std::uint64_t(v)); }

} // namespace

// Translates the library's result codes into the API's. A code not listed here comes back as the
// general error, so a new library code needs its own case to be told apart.
int MapScanResult(int code)
{
    switch (code) {
    case kScanOk:
        return eScnrErr_success;
    case kScanCancelled:
        return eScnrErr_canceled;
    case kScanTimeout:
        return eScnrErr_timeout;
    case kScanCoverOpen:
        return eScnrErr_adfCoverOpen;
    case kScanAdfEmpty:
        return eScnrErr_adfEmpty;
    case kScanAdfJam:
        return eScnrErr_adfJam;
    case kScanBusy:
        return eScnrErr_deviceBusy;
    case kScanDisabled:
        return eScnrErr_scanBeDisable;
    default:
        return eScnrErr_general;
    }
}

// ---- ProtocolInterface ----

std::unique_ptr<ProtocolInterface>
ProtocolInterface::scanProtocolWithURI(const std::string& uri, const std::string& deviceInfo,
                                       const ProtocolDeps& deps)
{
    std::unique_ptr<ProtocolInterface> object(new ProtocolInterface(deps));
    // On failure the half-built object is destroyed here with its manager, and the caller gets
    // null instead of an unusable protocol.
    if (object->setDeviceFromURI(uri, deviceInfo) != 0)
        return nullptr;
    return object;
}

ProtocolInterface::~ProtocolInterface() = default;

int ProtocolInterface::setDeviceFromURI(const std::string& uri, const std::string& deviceInfo)
{
    m_scannerManager = std::make_unique<ScannerManager>(m_deps.manager);
    // One device object serves both slots: it takes USB and network URIs.
    // The manager owns it (and the page manager) from here on.
    auto* device = new DeviceInterface(m_deps.comm);
    m_scannerManager->installDevice(0, device);
    m_scannerManager->installDevice(1, device);
    m_scannerManager->installScanedDataManager(new ScanedDataManager());
    // Whatever code the manager's init fails with is reported as the general error; it does not go
    // through MapScanResult.
    return m_scannerManager->init(uri.c_str(), deviceInfo.c_str()) != 0 ? eScnrErr_general : 0;
}

// Afterwards the object still exists but has no manager: startScan and startMonitoringPushEvent
// return the general error, and stopScan returns 0.
void ProtocolInterface::releaseDevice() { m_scannerManager.reset(); }

int ProtocolInterface::setScanJobSettings(const JobSettingParams* r)
{
    // A null pointer is refused before anything is written, so the settings of the previous call
    // stay in force.
    if (!r)
        return eScnrErr_general;
    ScanSetting& s = m_scanSetting;
    s.paperSize = kPaperSizeCustom;
    // The values are assigned by position, so their order (top, left, bottom, right) must match
    // the field order of the window type.
    s.window = {r->scan_window.top, r->scan_window.left, r->scan_window.bottom,
                r->scan_window.right};
    s.Resolution = r->Resolution;
    switch (r->ColorType) {
    case 0:
        s.ColorType = kColorGray;
        break;
    case 3:
        s.ColorType = kColorBlackWhite;
        break;
    default: // 1, 2 and anything else: colour
        s.ColorType = kColorRGB;
        break;
    }
    // The source is the second byte of the flags. For example 0x0400 >> 8 gives 4, the two-sided
    // feeder; the lowest byte has no influence here.
    switch ((r->flags >> 8) & 0xFF) {
    case 0:
        s.Source = kSourceAuto;
        break;
    case 2:
        s.Source = kSourceFeeder;
        break;
    case 3:
        s.Source = kSourceManualDuplex;
        break;
    case 4:
        s.Source = kSourceFeederDuplex;
        break;
    default: // 1 and anything else: the flatbed
        s.Source = kSourceFlatbed;
        break;
    }
    // The merge option has no field of its own in the parameters and travels in reserved1.
    s.imageMerge = r->reserved1;
    s.topPixelToFill = s.leftPixelToFill = kMarginToFill;
    s.bottomPixelToFill = s.rightPixelToFill = kMarginToFill;
    s.colorCorrection = kColorCorrection;
    return 0;
}

int ProtocolInterface::getScanJobSettings(JobSettingParams* settings)
{
    if (!settings)
        return eScnrErr_general;
    // Clears just the part of the structure before ColorType. ColorType then becomes 1, which
    // setScanJobSettings takes as colour, and the fields behind it keep the caller's values.
    std::memset(settings, 0, offsetof(JobSettingParams, ColorType));
    settings->ColorType = 1;
    return 0;
}

// The answer is constant and does not come from the device. A null pointer is accepted and simply
// gets no answer.
int ProtocolInterface::getADFPaperStatus(int* status)
{
    if (status)
        *status = 2; // paper ready
    return 0;
}

// Clears the cancel state, then runs the stored settings. The object itself is passed as user
// data, which is how the static callback finds its way back to it.
int ProtocolInterface::startScan()
{
    if (!m_scannerManager)
        return eScnrErr_general;
    m_scannerManager->cancel(false); // a cancel left from the previous job
    return MapScanResult(
        m_scannerManager->scan(&m_scanSetting, &ProtocolInterfaceScanCallback, this, nullptr));
}

int ProtocolInterface::stopScan()
{
    // Without a manager there is no job to stop, so this counts as success. The cancel state set
    // here lasts until the next startScan clears it.
    return m_scannerManager ? MapScanResult(m_scannerManager->cancel(true)) : 0;
}

int ProtocolInterface::cancelScanJob() { return stopScan(); }

int ProtocolInterface::setCallbackFun(ScnrNotifyCallback callback, void* handler)
{
    // Callback and handler are accepted only as a pair; if either is null the earlier pair stays
    // registered.
    if (!callback || !handler)
        return eScnrErr_noProtocol;
    m_notifyCallback = callback;
    m_callbackHandler = handler;
    return 0;
}

int ProtocolInterface::startMonitoringPushEvent()
{
    if (!m_scannerManager)
        return eScnrErr_general;
    return MapScanResult(
        m_scannerManager->startInterruptThread(&ProtocolInterfacePushEventCallback, this));
}

void ProtocolInterface::_canceledNotReceiveData(void* handler, int kind, long length, void* data)
{
    // Every notification of this class passes through here. Until a callback is registered they
    // are dropped, so a scan can run without a listener.
    if (m_notifyCallback)
        m_notifyCallback(handler, kind, length, data);
}

// Describes the page as a whole, before its rows arrive. The structure starts zeroed, so without
// the announced parameters the sizes stay 0, while data type and bytes per pixel still come from
// the band.
ScnrPageInfo PageStartInfo(const ScanStruct& scan)
{
    ScnrPageInfo info{};
    const ScanParaStruct* p = scan.para;
    info.dataType = std::uint32_t(scan.band.dataType);
    info.bytesPerPixel = std::uint32_t(scan.band.bytesPerPixel);
    if (p) {
        // The page as the device announced it.
        info.imageHeight = std::uint32_t(p->scanLines);
        info.imageWidth = std::uint32_t(p->scanWidth);
        info.bytesPerRow = std::uint32_t(p->scanBytesPerRow);
        info.dataSize = Low32(p->scanLength);
    }
    return info;
}

// Describes one band of rows. Width and row size are the band's own, so 300 pixels of 3 bytes give
// 900 bytes per row, while the image height comes from the scan window and is 0 if there are no
// parameters.
ScnrPageInfo BandInfo(const ScanStruct& scan)
{
    ScnrPageInfo info{};
    const ScanedBandStruct& b = scan.band;
    info.dataType = std::uint32_t(b.dataType);
    info.imageHeight = scan.para ? std::uint32_t(scan.para->windowHeight) : 0;
    info.imageWidth = std::uint32_t(b.width);
    info.bytesPerRow = std::uint32_t(b.width) * std::uint32_t(b.bytesPerPixel);
    info.bytesPerPixel = std::uint32_t(b.bytesPerPixel);
    info.dataSize = Low32(b.length);
    info.rowsInBand = std::uint32_t(b.lines);
    return info;
}

int ProtocolInterface::handleimage(const ScanStruct* scan)
{
    ScnrPageInfo info = BandInfo(*scan);
    // The description goes out before the data, so the receiver knows the layout when the rows
    // arrive. It lives on the stack, so its pointer is valid only during the call.
    _canceledNotReceiveData(m_callbackHandler, eScnrNotify_readBlockInfo, long(sizeof info), &info);
    _canceledNotReceiveData(m_callbackHandler, eScnrNotify_readBlockData, long(scan->band.length),
                            scan->band.data);
    return 0;
}

// The events' own answers are not passed back: the library hears 0 for every
// phase, and a handler that wants the job cancelled cancels it itself.
int ProtocolInterface::ProtocolInterfaceScanCallback(void* user, int phase, const ScanStruct* scan,
                                                     long)
{
    auto* self = static_cast<ProtocolInterface*>(user);
    if (!self)
        return 0;
    // For events that carry no payload: the length is 0 and the data pointer null.
    const auto raise = [&](int kind) {
        self->_canceledNotReceiveData(self->m_callbackHandler, kind, 0, nullptr);
    };
    switch (phase) {
    case 0:
        raise(eScnrNotify_lock);
        break;
    case kPhaseScanStarted:
        raise(eScnrNotify_startJob);
        break;
    case kPhasePageStart:
        // The page description is built from the scan structure, so without one no page start is
        // raised.
        if (scan) {
            ScnrPageInfo info = PageStartInfo(*scan);
            self->_canceledNotReceiveData(self->m_callbackHandler, eScnrNotify_startPage,
                                          long(sizeof info), &info);
        }
        break;
    case kPhasePageDone:
        raise(eScnrNotify_endPage);
        break;
    case kPhaseReadLoopEnded:
        raise(eScnrNotify_endscan);
        break;
    case kPhaseJobOk:
        raise(eScnrNotify_endJob);
        break;
    case 8:
        raise(eScnrNotify_unlock);
        break;
    case kPhaseCancelled:
        raise(eScnrNotify_abort);
        break;
    case kPhaseTurnStack:
        raise(eScnrNotify_ManualDuplexWaitStart);
        break;
    case kPhaseTurnStackEnded:
        raise(eScnrNotify_ManualDuplexWaitEnd);
        break;
    case kPhaseRowsReady:
        if (scan)
            self->handleimage(scan);
        break;
    default: // 1, 4, 9 and the rest raise nothing
        break;
    }
    return 0;
}

// Packs a scan request from the device's panel into a fixed layout: the marker byte 'V', then six
// fields in the order written here. Each field is cut to its low byte, so a value of 258 goes out
// as 2.
void PushEventPacket(const ScanInterruptStruct& e, unsigned char packet[kPushEventPacketSize])
{
    packet[0] = 'V';
    packet[1] = static_cast<unsigned char>(e.resolution & 0xFF);
    packet[2] = static_cast<unsigned char>(e.colorType & 0xFF);
    packet[3] = static_cast<unsigned char>(e.paperType & 0xFF);
    packet[4] = static_cast<unsigned char>(e.fileType & 0xFF);
    packet[5] = static_cast<unsigned char>(e.source & 0xFF);
    packet[6] = static_cast<unsigned char>(e.isMergeScan & 0xFF);
}

int ProtocolInterface::ProtocolInterfacePushEventCallback(void* user,
                                                          const ScanInterruptStruct* event)
{
    auto* self = static_cast<ProtocolInterface*>(user);
    if (!self || !event)
        return 0;
    // The packet is a local buffer, so a receiver that needs it after the callback returns must
    // copy it.
    unsigned char packet[kPushEventPacketSize];
    PushEventPacket(*event, packet);
    self->_canceledNotReceiveData(self->m_callbackHandler, eScnrNotify_panelScan,
                                  long(sizeof packet), packet);
    return 0;
}

// ---- The C scanner API ----

std::unique_ptr<ScannerProtocol> mvCreateScanProtocol(const char* deviceURI, const char* identity,
                                                      const ProtocolDeps& deps)
{
    if (!deviceURI)
        return nullptr;
    // The identity decides the implementation: without one the URI goes to the direct
    // ScanProtocol, with one to the ProtocolInterface above. The direct one gets the communication
    // dependencies and the bundle's path, but not the manager's.
    if (!identity) {
        // The URI is escaped so that unusual characters in it cannot garble the log line.
        vx::Log(deps.manager.scan.log, vx::LogLevel::Info,
                std::string("deviceURI:") + vx::EscapeForLog(deviceURI));
        ScanProtocolDeps direct;
        direct.comm = deps.comm;
        direct.bundlePath = vx::ica::BundlePath();
        return ScanProtocol::scanProtocolWithURI(deviceURI, std::move(direct));
    }
    return ProtocolInterface::scanProtocolWithURI(deviceURI, identity, deps);
}

int mvReleaseDevice(ScannerProtocol* p)
{
    // Releases the device but does not delete the protocol, which still belongs to the holder of
    // the pointer from mvCreateScanProtocol. Null is accepted and also gives 0.
    if (p)
        p->releaseDevice();
    return 0;
}

// Like most functions of this layer it answers a null protocol with eScnrErr_noProtocol and
// otherwise returns the object's own code.
int mvOpenSession(ScannerProtocol* p) { return p ? p->openSession() : eScnrErr_noProtocol; }

int mvCloseSession(ScannerProtocol* p)
{
    if (!p)
        return eScnrErr_noProtocol;
    p->closeSession();
    return 0;
}

int mvLockScanner(ScannerProtocol* p, int a, int b)
{
    return p ? p->lockScanner(a, b) : eScnrErr_noProtocol;
}

int mvUnlockScanner(ScannerProtocol* p) { return p ? p->unlockScanner() : eScnrErr_noProtocol; }

// A bool has no room for an error code, so a null protocol counts as not locked.
bool mvIsScannerLocked(ScannerProtocol* p) { return p && p->isLocked(); }

int mvGetCurScanLineNum(ScannerProtocol* p, int* line, int* dataType)
{
    return p ? p->getCurScanLineNum(line, dataType) : eScnrErr_noProtocol;
}

int mvSetScanSetting(ScannerProtocol* p, const JobSettingParams* settings)
{
    return p ? p->setScanJobSettings(settings) : eScnrErr_noProtocol;
}

int mvGetScanSetting(ScannerProtocol* p, JobSettingParams* settings)
{
    return p ? p->getScanJobSettings(settings) : eScnrErr_noProtocol;
}

int mvSetScanDefaultSetting(ScannerProtocol* p)
{
    return p ? p->setDefaultScanJobSetting() : eScnrErr_noProtocol;
}

int mvSetBaseOutputFile(ScannerProtocol* p, const char* path)
{
    if (!p)
        return eScnrErr_noProtocol;
    // A null path is passed on as an empty string, because a std::string must not be built from a
    // null pointer.
    p->setBaseOutputFile(path ? path : "");
    return 0;
}

int mvGetADFPaperStatus(ScannerProtocol* p, int* status)
{
    return p ? p->getADFPaperStatus(status) : eScnrErr_noProtocol;
}

int mvStartScan(ScannerProtocol* p) { return p ? p->startScan() : eScnrErr_noProtocol; }

int mvStopScan(ScannerProtocol* p)
{
    if (!p)
        return eScnrErr_noProtocol;
    // The object's result is dropped and 0 returned; a caller that needs the result can use
    // mvCancelScanJob, which passes it on.
    p->stopScan();
    return 0;
}

int mvCancelScanJob(ScannerProtocol* p) { return p ? p->cancelScanJob() : eScnrErr_noProtocol; }

int mvSetCallbackFun(ScannerProtocol* p, ScnrNotifyCallback callback, void* handler)
{
    // Checking callback and handler here too gives the same answer for each protocol
    // implementation, whatever its own method does.
    if (!p || !callback || !handler)
        return eScnrErr_noProtocol;
    return p->setCallbackFun(callback, handler);
}

// There is no return value, so neither a null protocol nor a failed start is reported to the
// caller.
void mvStartMonitoringPushEvent(ScannerProtocol* p)
{
    if (p)
        p->startMonitoringPushEvent();
}

void mvStopMonitoringPushEvent(ScannerProtocol* p)
{
    if (p)
        p->stopMonitoringPushEvent();
}

int mvSendMessage(ScannerProtocol* p, int message, int param1, int param2)
{
    return p ? p->sendMessage(message, param1, param2) : eScnrErr_noProtocol;
}

int mvSendMessageAndReturn(ScannerProtocol* p, int message, int param1, int param2)
{
    return p ? p->sendMessageAndReturn(message, param1, param2) : eScnrErr_noProtocol;
}

int mvSendMessageWithParam(ScannerProtocol* p, int message, void* out, int* outSize, int param1,
                           int param2)
{
    // The order changes on the way: this API takes the output buffer before the two parameters,
    // the object's method after them. mvSendMessageAndRead does the same.
    return p ? p->sendMessageWithParam(message, param1, param2, out, outSize) : eScnrErr_noProtocol;
}

int mvSendMessageAndRead(ScannerProtocol* p, int message, void* out, int* outSize, int param1,
                         int param2)
{
    return p ? p->sendMessageAndRead(message, param1, param2, out, outSize) : eScnrErr_noProtocol;
}

int mvSendMessageAndWrite(ScannerProtocol* p, int message, const void* in, int inSize, int param1,
                          int param2)
{
    // Unlike the reading calls, the order stays the same here, with the input buffer and its size
    // before the two parameters.
    return p ? p->sendMessageAndWrite(message, in, inSize, param1, param2) : eScnrErr_noProtocol;
}
