// The module's way to the scanner: a scanner protocol object reached through
// a small C scanner API (mvOpenSession, mvStartScan, ...), the module's job
// record JobSettingParams, the scan events the protocol object raises with
// their 128-byte page information record, and the module's result codes.
//
// ProtocolInterface is the protocol object of this package: the bridge to the
// shared scanner manager. It turns the module's job record into the library's
// ScanSetting, runs the job, translates the library's phases into scan events
// and its result codes into the module's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "mac_Scanner/scannermanager/common/comminterface.h"
#include "mac_Scanner/scannermanager/scannermanager.h"

// ---- The module's job record ----

// Hundredths of an inch from the top-left corner of the scan area.
struct SCAN_DIMENSIONS
{
    std::int32_t top;
    std::int32_t left;
    std::int32_t bottom;
    std::int32_t right;
};

struct XYScaleFactor
{
    std::uint32_t x_numerator;
    std::uint32_t x_denominator;
    std::uint32_t y_numerator;
    std::uint32_t y_denominator;
};

// 100 bytes, every field 32 bits.
struct JobSettingParams
{
    std::int32_t Gamma;
    std::int32_t Brightness;
    std::int32_t Contrast;
    std::int32_t Resolution; // dpi
    XYScaleFactor XYScale;
    std::int32_t Sharp;
    std::int32_t Smooth;
    std::uint32_t BitsPerPixel;
    std::int32_t reserved1; // the merge flag
    std::int32_t reserved2;
    std::int32_t reserved3;
    std::int32_t flags; // bits 8..15: the source (JobSource)
    std::int32_t DataType;
    SCAN_DIMENSIONS scan_window;
    SCAN_DIMENSIONS ScannableArea;
    std::uint32_t ColorType; // 0 gray, 1 colour (see ProtocolInterface::setScanJobSettings)
};
static_assert(sizeof(JobSettingParams) == 100);
static_assert(offsetof(JobSettingParams, flags) == 56);
static_assert(offsetof(JobSettingParams, scan_window) == 64);
static_assert(offsetof(JobSettingParams, ColorType) == 96);

// The source in bits 8..15 of JobSettingParams::flags.
enum JobSource : std::int32_t
{
    kJobSourceFlatbed = 0x100,
    kJobSourceFeeder = 0x200,
    kJobSourceManualDuplex = 0x300,
    kJobSourceFeederDuplex = 0x400,
};

// ---- Scan events ----

enum ScnrNotifyType : int
{
    eScnrNotify_lock = 0,
    eScnrNotify_startScan = 1,
    eScnrNotify_startJob = 2,
    eScnrNotify_startPage = 3,
    eScnrNotify_readBlockInfo = 4,
    eScnrNotify_readBlockData = 5,
    eScnrNotify_endPage = 6,
    eScnrNotify_endJob = 7,
    eScnrNotify_endscan = 8,
    eScnrNotify_abort = 9,
    eScnrNotify_unlock = 10,
    eScnrNotify_panelScan = 11,
    eScnrNotify_ManualDuplexWaitStart = 14,
    eScnrNotify_ManualDuplexWaitEnd = 15,
};

// The page information record of the page-start and band-information
// events: 128 bytes, every field unsigned 32-bit in host byte order, the
// bytes not named zero.
struct ScnrPageInfo
{
    std::uint32_t dataType; // BandDataType of the page or band
    std::uint8_t reserved[100];
    std::uint32_t imageHeight; // rows of the page (band: of the page window)
    std::uint32_t imageWidth;  // pixels per row
    std::uint32_t bytesPerRow;
    std::uint32_t bytesPerPixel;
    std::uint32_t dataSize;   // bytes of the page or band (low 32 bits)
    std::uint32_t rowsInBand; // 0 at a page start
};
static_assert(sizeof(ScnrPageInfo) == 128);
static_assert(offsetof(ScnrPageInfo, imageHeight) == 104);
static_assert(offsetof(ScnrPageInfo, rowsInBand) == 124);

// The panel event as the module receives it: 'V' and the low byte of each
// of resolution, colour, paper, file type, source and merge flag.
constexpr std::size_t kPushEventPacketSize = 7;

// Called with the handler given to mvSetCallbackFun, the event kind, a length
// and the event's data (valid during the call only).
using ScnrNotifyCallback = int (*)(void* handler, int kind, long length, void* data);

// ---- The module's result codes ----

enum ScnrError : int
{
    eScnrErr_success = 0,
    eScnrErr_general = 1001,
    eScnrErr_notConnected = 1005,
    eScnrErr_noSessionOpen = 1006,
    eScnrErr_deviceBusy = 1007,
    eScnrErr_scannerNotLocked = 1008,
    eScnrErr_rawFileCreate = 1009,
    eScnrErr_timeout = 1011,
    eScnrErr_canceled = 1012,
    eScnrErr_adfEmpty = 1014,
    eScnrErr_noProtocol = 1015,
    eScnrErr_adfJam = 1017,
    eScnrErr_adfCoverOpen = 1018,
    eScnrErr_scanBeDisable = 1019,
    eScnrErr_missPick = 1020,
};

// The scanner library's result code as a module code.
int MapScanResult(int libraryCode);

// ---- The protocol objects ----

// What a protocol object's scanner manager is made with.
struct ProtocolDeps
{
    ScannerManagerDeps manager;
    CommDeps comm;
};

// The operations every protocol object answers (the C API calls them).
class ScannerProtocol
{
public:
    virtual ~ScannerProtocol() = default;
    virtual void releaseDevice() = 0;
    virtual int openSession() = 0;
    virtual void closeSession() = 0;
    virtual int lockScanner(int a, int b) = 0;
    virtual int unlockScanner() = 0;
    virtual bool isLocked() = 0;
    virtual int getCurScanLineNum(int* line, int* dataType) = 0;
    virtual int setScanJobSettings(const JobSettingParams* settings) = 0;
    virtual int getScanJobSettings(JobSettingParams* settings) = 0;
    virtual int setDefaultScanJobSetting() = 0;
    virtual void setBaseOutputFile(const std::string& path) = 0;
    virtual int getADFPaperStatus(int* status) = 0;
    virtual int startScan() = 0;
    virtual int stopScan() = 0;
    virtual int cancelScanJob() = 0;
    virtual int setCallbackFun(ScnrNotifyCallback callback, void* handler) = 0;
    virtual int startMonitoringPushEvent() = 0;
    virtual void stopMonitoringPushEvent() = 0;
    virtual int sendMessage(int message, int param1, int param2) = 0;
    virtual int sendMessageAndReturn(int message, int param1, int param2) = 0;
    virtual int sendMessageWithParam(int message, int param1, int param2, void* out,
                                     int* outSize) = 0;
    virtual int sendMessageAndRead(int message, int param1, int param2, void* out,
                                   int* outSize) = 0;
    virtual int sendMessageAndWrite(int message, const void* in, int inSize, int param1,
                                    int param2) = 0;
};

// The bridge to the scanner manager.
class ProtocolInterface final : public ScannerProtocol
{
public:
    // Null when the scanner manager cannot be made for the device (unknown
    // or unsupported device, a bad URI, the network transport in use).
    static std::unique_ptr<ProtocolInterface> scanProtocolWithURI(const std::string& uri,
                                                                  const std::string& deviceInfo,
                                                                  const ProtocolDeps& deps = {});

    ~ProtocolInterface() override;

    // Builds the scanner manager and runs its init: 0, or 1001.
    int setDeviceFromURI(const std::string& uri, const std::string& deviceInfo);
    void releaseDevice() override;
    int openSession() override { return 0; }
    void closeSession() override {}
    int lockScanner(int, int) override { return 0; }
    int unlockScanner() override { return 0; }
    bool isLocked() override { return false; }
    int getCurScanLineNum(int*, int*) override { return 0; }
    int setScanJobSettings(const JobSettingParams* settings) override;
    int getScanJobSettings(JobSettingParams* settings) override;
    int setDefaultScanJobSetting() override { return 0; }
    void setBaseOutputFile(const std::string&) override {}
    int getADFPaperStatus(int* status) override;
    int startScan() override;
    int stopScan() override;
    int cancelScanJob() override;
    int setCallbackFun(ScnrNotifyCallback callback, void* handler) override;
    int startMonitoringPushEvent() override;
    void stopMonitoringPushEvent() override {}
    int sendMessage(int, int, int) override { return 0; }
    int sendMessageAndReturn(int, int, int) override { return 0; }
    int sendMessageWithParam(int, int, int, void*, int*) override { return 0; }
    int sendMessageAndRead(int, int, int, void*, int*) override { return 0; }
    int sendMessageAndWrite(int, const void*, int, int, int) override { return 0; }

    // Raises one scan event with the installed callback.
    void _canceledNotReceiveData(void* handler, int kind, long length, void* data);
    // Processed rows: the band-information event, then the band-data event.
    int handleimage(const ScanStruct* scan);

    // The library's phase callback and panel callback of the bridge.
    static int ProtocolInterfaceScanCallback(void* user, int phase, const ScanStruct* scan,
                                             long length);
    static int ProtocolInterfacePushEventCallback(void* user, const ScanInterruptStruct* event);

    const ScanSetting& scanSetting() const { return m_scanSetting; }
    ScannerManager* scannerManager() const { return m_scannerManager.get(); }

private:
    explicit ProtocolInterface(ProtocolDeps deps) : m_deps(std::move(deps)) {}

    ProtocolDeps m_deps;
    void* m_callbackHandler = nullptr;
    ScnrNotifyCallback m_notifyCallback = nullptr;
    std::unique_ptr<ScannerManager> m_scannerManager;
    ScanSetting m_scanSetting{};
};

// The 128-byte record of a page start (library phase 3).
ScnrPageInfo PageStartInfo(const ScanStruct& scan);
// The record of a band of processed rows (library phase 13).
ScnrPageInfo BandInfo(const ScanStruct& scan);
// The panel event packet: 'V' and the low bytes of the six fields.
void PushEventPacket(const ScanInterruptStruct& event, unsigned char packet[kPushEventPacketSize]);

// ---- The C scanner API ----
// Every function takes the protocol object first; without one each answers
// 1015 (eScnrErr_noProtocol) and does nothing, except mvReleaseDevice (0),
// mvIsScannerLocked (false) and the two monitoring calls (nothing).

// With an identity string: the bridge to the scanner manager (null when the
// device cannot be reached through the manager). Without one: the direct
// scan protocol (ScanProtocol), null when the URI names no interface. The
// module always passes an identity.
std::unique_ptr<ScannerProtocol> mvCreateScanProtocol(const char* deviceURI, const char* identity,
                                                      const ProtocolDeps& deps = {});
int mvReleaseDevice(ScannerProtocol* protocol);
int mvOpenSession(ScannerProtocol* protocol);
int mvCloseSession(ScannerProtocol* protocol);
int mvLockScanner(ScannerProtocol* protocol, int a, int b);
int mvUnlockScanner(ScannerProtocol* protocol);
bool mvIsScannerLocked(ScannerProtocol* protocol);
int mvGetCurScanLineNum(ScannerProtocol* protocol, int* line, int* dataType);
int mvSetScanSetting(ScannerProtocol* protocol, const JobSettingParams* settings);
int mvGetScanSetting(ScannerProtocol* protocol, JobSettingParams* settings);
int mvSetScanDefaultSetting(ScannerProtocol* protocol);
int mvSetBaseOutputFile(ScannerProtocol* protocol, const char* path);
int mvGetADFPaperStatus(ScannerProtocol* protocol, int* status);
int mvStartScan(ScannerProtocol* protocol);
int mvStopScan(ScannerProtocol* protocol);
int mvCancelScanJob(ScannerProtocol* protocol);
int mvSetCallbackFun(ScannerProtocol* protocol, ScnrNotifyCallback callback, void* handler);
void mvStartMonitoringPushEvent(ScannerProtocol* protocol);
void mvStopMonitoringPushEvent(ScannerProtocol* protocol);
int mvSendMessage(ScannerProtocol* protocol, int message, int param1, int param2);
int mvSendMessageAndReturn(ScannerProtocol* protocol, int message, int param1, int param2);
int mvSendMessageWithParam(ScannerProtocol* protocol, int message, void* out, int* outSize,
                           int param1, int param2);
int mvSendMessageAndRead(ScannerProtocol* protocol, int message, void* out, int* outSize,
                         int param1, int param2);
int mvSendMessageAndWrite(ScannerProtocol* protocol, int message, const void* in, int inSize,
                          int param1, int param2);
