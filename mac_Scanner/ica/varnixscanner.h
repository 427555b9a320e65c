// The module's device object: one per device the host opens. It holds the
// device's identity (USB location id, FireWire GUID or network parameters,
// name, model record of the device table), its capability description (the
// functional units of the capability file, adjusted to the model), the scan
// parameters the host sets, the session flag, the pages it saved, and the
// scanner protocol object through which it reaches the device.
//
// Threads: every method runs on the module's main thread (the callbacks),
// except the flags the scan and panel paths read from theirs, which are
// atomic.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/ica/imagesaver.h"
#include "mac_Scanner/ica/modulewindows.h"
#include "mac_Scanner/ica/scanprotocol.h"
#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/deviceuri.h"
#include "platform/base/clock.h"
#include "platform/ica/icadevices.h"
#include "platform/io/uniquefd.h"
#include "platform/process/proctable.h"

struct PanelDestination;
namespace vx::usb {
class Bus;
}

// The pauses of the scan flow, milliseconds: after a network device was
// connected again, after each band of a JPEG page in data mode, and after the
// last piece of a page and its page-done notification. They give a host time
// that handles a notification after it has answered it, and a network
// connection that opens asynchronously time to open; a host that answers
// only once it has taken what a notification carries, over a transport that
// connects before it returns (icascan's), needs none.
struct ScanPauses
{
    std::uint32_t networkSettleMs = 500;
    std::uint32_t jpegBandMs = 400;
    std::uint32_t pageEndMs = 1000;
};

// What a device object works with; every member has a default.
struct VarnixScannerDeps
{
    vx::LogFn log;
    ProtocolDeps protocol; // how protocol objects reach the device
    // Makes the protocol object of a device URI and identity string (tests;
    // mvCreateScanProtocol when empty).
    std::function<std::unique_ptr<ScannerProtocol>(const std::string& uri,
                                                   const std::string& identity)>
        createProtocol;
    // Whether a TCP connection to address:port opens (the scanner library's
    // probe when empty).
    std::function<bool(const std::string& address, int port)> probeTcp;
    ModuleWindows* windows = nullptr;      // null: windows and alerts are only logged
    vx::Clock* clock = &vx::SystemClock(); // the pauses of the scan flow
    ScanPauses pauses;
    // The free bytes of a folder's file system (tests; statvfs when empty).
    std::function<std::uint64_t(const std::string&)> freeBytes;
    int frameworkVersion = ICDFrameworkVersion();
    vx::process::ProcessTable* processes = nullptr; // null: the system's
    // Opens a saved file or folder with the desktop's default application
    // (tests record; vx::workspace::OpenPath when empty).
    std::function<int(const std::string&)> openPath;
    // The wall clock of the panel path's file names (std::time when empty).
    std::function<std::time_t()> now;
    // The bus on which the periodic task looks for a USB device (null:
    // vx::usb::CurrentBus()).
    vx::usb::Bus* usbBus = nullptr;
    // Ends the module (tests; ICDTerminateApplication when empty).
    std::function<void()> terminate;
};

// Capability entry types.
inline constexpr const char* kTwonOneValue = "TWON_ONEVALUE";
inline constexpr const char* kTwonEnumeration = "TWON_ENUMERATION";
inline constexpr const char* kTwonRange = "TWON_RANGE";

// The data-mode buffer of band data: rows are gathered up to this many
// bytes before they go to the host in one notification.
inline constexpr std::size_t kDataModeBufferSize = 524288;

class VarnixScanner final : public ICDApplicationDelegate, public ImageSaverOwner, public ScanOwner
{
public:
    // ---- Creation (null when the object cannot be made) ----
    static std::unique_ptr<VarnixScanner> initWithLocationID(std::uint32_t locationID,
                                                             VarnixScannerDeps deps = {});
    static std::unique_ptr<VarnixScanner> initWithGUID(std::uint64_t guid, const char* ioRegPath,
                                                       VarnixScannerDeps deps = {});
    static std::unique_ptr<VarnixScanner> initWithParameters(plist_t params,
                                                             VarnixScannerDeps deps = {});
    // The virtual-scanner creation: takes the disk image's files, else the
    // bundle's; fails without a capability file.
    static std::unique_ptr<VarnixScanner> init(VarnixScannerDeps deps = {});

    ~VarnixScanner() override;
    VarnixScanner(const VarnixScanner&) = delete;
    VarnixScanner& operator=(const VarnixScanner&) = delete;

    // Selects the model record (by name, without case; unknown names give the
    // "unknown device" record), the tone tables and the capabilities.
    void readDevcieInfo(const std::string& modelName);
    // Tests: a model record that is not in the device table.
    void setDeviceInfo(const Struct_DeviceInfo* info);
    // Tests: how black-and-white pages of the panel path are made (no model
    // of the table halftones).
    void setBlackWhite(bool halftone, int threshold)
    {
        m_isHalftone = halftone;
        m_threshold = threshold;
    }

    // ---- The device ----
    ICAError openUSBDevce();   // 0, -9901 or -9902
    ICAError openTCPIPDevce(); // 0 or -9901
    ICAError closeDevice();

    // ---- Image Capture requests ----
    ICAError openSessionWithParams(ICD_ScannerOpenSessionPB* pb);
    ICAError closeSessionWithParams(ICD_ScannerCloseSessionPB* pb);
    ICAError getSelectedFunctionalUnitParams(ICD_ScannerGetParametersPB* pb);
    ICAError setSelectedFunctionalUnitParams(ICD_ScannerSetParametersPB* pb);
    ICAError addPropertiesToDictionary(plist_t dict);
    ICAError updateObjectInfo(ScannerObjectInfo* objectInfo, std::uint32_t index);
    // *length: in, the bytes asked for; out, the bytes read.
    ICAError readFileDataWithObjectInfo(const ScannerObjectInfo* objectInfo, void* buffer,
                                        std::uint32_t offset, std::uint32_t* length);
    ICAError removeObject(const ScannerObjectInfo* objectInfo);
    std::uint32_t numberOfImageSavers() const { return std::uint32_t(m_imageSavers.size()); }
    // Keeps a saved page (the scan flow's page end).
    void addImageSaver(std::unique_ptr<ImageSaver> saver);

    // ---- Capability values of the selected functional unit ----
    // The current value of a capability (borrowed; null when none).
    plist_t getValueForKey(const std::string& key) const;
    plist_t getValueForVendorFeature(const std::string& name) const;
    void setValueForKey(const std::string& key, plist_t dict);
    void setValuesForVendorFeaturesFromDictionary(plist_t dict);
    void updateScanParamsUsingValuesInDictionary(plist_t dict);
    std::uint32_t bitDepth() const { return U32Value("ICAP_BITDEPTH"); }
    std::uint32_t pixelType() const { return U32Value("ICAP_PIXELTYPE"); }
    std::uint32_t xResolution() const { return U32Value("ICAP_XRESOLUTION"); }
    std::uint32_t yResolution() const { return U32Value("ICAP_YRESOLUTION"); }
    std::uint32_t xNativeResolution() const { return U32Value("ICAP_XNATIVERESOLUTION"); }
    std::uint32_t yNativeResolution() const { return U32Value("ICAP_YNATIVERESOLUTION"); }
    std::uint32_t physicalWidth() const { return U32Value("ICAP_PHYSICALWIDTH"); }
    std::uint32_t physicalHeight() const { return U32Value("ICAP_PHYSICALHEIGHT"); }
    bool isDocumentUTI_ICA_RAW() const { return m_documentUTI == kICAUTTypeRaw; }

    // ---- Buttons and the periodic task ----
    void acquireButtonPress();
    void buttonPressed(std::uint32_t code);
    void setLastButtonPressed(std::uint32_t code);
    std::uint32_t lastButtonPressed() const { return m_lastButtonPressed.load(); }
    void startReceivingButtonPressesFromDevice();
    void stopReceivingButtonPressesFromDevice();
    // The periodic task's test of a USB device: when the device is no longer
    // on the bus, the module ends. Another program holding the device's
    // interface (the panel-scan program waits on it) ends nothing.
    void exitWhenScannerRemoved();

    // ---- The scan (scanflow.cpp) ----
    // Runs a host scan on the calling thread (the module's main thread) and
    // returns when the job has ended: 0 or an Image Capture error.
    ICAError startScanningWithParams(ICD_ScannerStartPB* pb);
    // A scan event from the protocol object: 0 or a module code (1012: the
    // host cancelled).
    int onScanEvent(int kind, long length, void* data);
    // Runs a panel scan from a 7-byte panel event (on its own thread).
    void startPanelScanWithData(const std::array<std::uint8_t, kPushEventPacketSize>& packet);
    void cancelScaning() override;
    void cancelScaningBySendingMessage() override;

    // Status notifications to the host (sent without waiting).
    void scannerBusyMsg();
    void feederJamMsg();
    void feederNoPaperMsg();
    void communitionTimeOutMsg();
    void showIcaMsg(const std::string& text);
    void showScanCanceldMsg();
    void sendCancelNotificationAboveMacOS_10_12();

    // ---- Page files (scanflow.cpp) ----
    // Names the next page file and makes a new raw cache file.
    void setSaveFilePath();
    bool openTempDataFileForWriting();
    bool writeTempDataFileWithBuffer(const void* buffer, std::size_t size);
    bool openTempDataFileForReading();
    long readTempDataFileWithBuffer(void* buffer, std::size_t size);
    void closeTempDataFile();
    // A colour or gray page (or a black-and-white one in 1-bit rows) as the
    // saver's file of the document type; true when it was written whole.
    bool writeRowImageDataToImageFile(const std::string& rawPath, bool removeRawFile,
                                      const SaveImageInfo& info, ImageSaver& saver);

    // ---- Windows and alerts (on the main thread) ----
    void showPanelScanWindow();
    void closeWindow();
    void updateProgressWindow();
    void showMergeScanWindow();
    void mergeScanCloseWindow();
    void mergeScanUpdateProgressWindow();
    void mergeScanUpdatePageNum();
    void showManualDuplexTipsWindow();
    void closeManualDuplexTipsWindow();
    // The cancel buttons of an open panel-scan window ("Waiting...", disabled).
    void disablePanelScanCancel();
    void showScanBeDisable();
    void showDuplexNotSupport60dpi();
    void showADFJamPanel();
    void showADFCoverOpenPanel();
    void showNoEnoughSpacePanel();
    void showNotFindDestinationPanel();
    void showNotConnectPanel();

    // ---- The application delegate ----
    ICDTerminateReply applicationShouldTerminate() override;

    // ---- Accessors ----
    std::uint32_t usbLocationID() const { return m_usbLocationID; }
    std::uint32_t usbVendorID() const { return m_usbVendorID; }
    std::uint32_t usbProductID() const { return m_usbProductID; }
    std::uint32_t tcpPort() const { return m_tcpPort; }
    std::uint64_t firewireGuid() const { return m_firewireGuid; }
    plist_t networkParams() const { return m_networkParams.get(); }
    ScannerObjectInfo* deviceObjectInfo() const { return m_deviceObjectInfo; }
    void setDeviceObjectInfo(ScannerObjectInfo* info) { m_deviceObjectInfo = info; }
    ScannerProtocol* currentProtocol() const { return m_currentProtocol.get(); }
    // Held, read by no flow of the module.
    const JobSettingParams& jobSettingParams() const { return m_jobSettingParams; }
    const std::string& scannerName() const { return m_scannerName; }
    void setScannerName(const std::string& name) { m_scannerName = name; }
    const std::string& propertyListPath() const { return m_propertyListPath; }
    bool scannerSessionOpened() const { return m_scannerSessionOpened; }
    plist_t functionalUnitSettings() const { return m_functionalUnitSettings.get(); }
    plist_t scanImageSettings() const { return m_scanImageSettings.get(); }
    plist_t imageSaverMetadata() const override { return m_imageSaverMetadata.get(); }
    const std::string& selectedFunctionalUnitTypeString() const { return m_selectedUnit; }
    bool sendProgressNotificationsWithData() const { return m_sendWithData; }
    bool sendProgressNotificationsWithoutData() const { return m_sendWithoutData; }
    const std::string& colorSyncMode() const override { return m_colorSyncMode; }
    const std::string& documentFolderPath() const { return m_documentFolderPath; }
    const std::string& documentName() const { return m_documentName; }
    const std::string& documentUTI() const override { return m_documentUTI; }
    const std::string& documentExtension() const { return m_documentExtension; }
    int currentScanMode() const { return m_currentScanMode; }
    const SCAN_DIMENSIONS& defultScanWindows() const { return m_defultScanWindows; }
    bool isTCPIPDevice() const { return m_isTCPIPDevice; }
    void setIsTCPIPDevice(bool on) { m_isTCPIPDevice = on; }
    bool isDuplexScanning() const { return m_isDuplexScanning; }
    std::optional<std::int64_t> evenPageOrientation() const { return m_evenPageOrientation; }
    std::optional<std::int64_t> oddPageOrientation() const { return m_oddPageOrientation; }
    int safeNum() const { return m_safeNum; }
    const Struct_Device& currentDevice() const { return m_currentDevice; }
    int default_gamma() const { return m_defaultGamma; }
    bool isHalftone() const { return m_isHalftone; }
    int threshold() const { return m_threshold; }
    const std::uint8_t* gammaTable() const { return m_gammaTable; }
    const std::uint8_t* gammaTable_gray() const { return m_gammaTableGray; }
    bool isPanelScanning() const override { return m_isPanelScanning.load(); }
    bool isPanelScanShouldMerge() const { return m_isPanelScanShouldMerge.load(); }
    bool isManualDuplexScanning() const { return m_isManualDuplexScanning.load(); }
    const std::string& panelScanDocumentUTI() const override { return m_panelScanDocumentUTI; }
    const std::string& panelScanDocumentExtension() const { return m_panelScanDocumentExtension; }
    const std::string& panelScanColorSyncMode() const override { return m_panelScanColorSyncMode; }
    plist_t panelScanImageSaverMetadata() const override
    {
        return m_panelScanImageSaverMetadata.get();
    }
    int panelScanType() const { return m_panelScanType; }
    int panelScanDpi() const { return m_panelScanDpi; }
    std::uint32_t page() const { return m_page; }
    const std::string& documentFilePath() const { return m_documentFilePath; }
    const std::string& rawImageFileCachePath() const { return m_rawImageFileCachePath; }
    bool isFreeSizeNotEnoughWhenScanning() const { return m_isFreeSizeNotEnoughWhenScanning; }
    void setIsPanelScanning(bool on) { m_isPanelScanning.store(on); }
    bool isNotConnectPanelShowing() const { return m_isNotConnectPanelShowing.load(); }
    void setIsNotConnectPanelShowing(bool on) { m_isNotConnectPanelShowing.store(on); }
    bool isTerminateReceivedWhenPanelScanning() const { return m_terminateWhilePanel.load(); }

private:
    explicit VarnixScanner(VarnixScannerDeps deps);
    void initialize();
    void readProperties();
    void getDefaultScanWindow();
    plist_t SelectedUnit() const;
    std::uint32_t U32Value(const char* key) const;
    void Log(const std::string& line) const;
    void Alert(const char* key);
    // Runs a window request on the main thread (at once when called there).
    void OnMain(std::function<void(ModuleWindows&)> request, bool wait);
    std::string Localized(const char* key);
    // A notification to the host about this device: its object and type.
    vx::ica::PlistPtr NewNotification(const char* type) const;
    void SendStatusError(const std::string& subtype);
    // showIcaMsg with the text of key, the key beside it for hosts that
    // tell statuses apart.
    void ShowIcaMsgKey(const char* key);
    int SendWaiting(plist_t notification); // 1012 when the host cancelled, else 0

    // Scan events (scanflow.cpp).
    int respondStartPage(long length, const void* data);
    int respondReadBlockInfo(long length, const void* data);
    int respondReadBlockData(long length, void* data);
    // The band record's sizes and data type become the band in hand.
    void TakeBandInfo(const ScnrPageInfo& info);
    int respondEndPage();
    int respondEndScan();
    int respondAbort();
    int respondManualDuplexWaitStart();
    int respondManualDuplexWaitEnd();
    // The panel-scan and merge-scan handlers of an event kind (the panel
    // path), and the panel event itself.
    int panelScanRespond(int kind, long length, void* data);
    int mergeScanRespond(int kind, long length, void* data);
    void onPanelEvent(long length, const void* data);

    // The panel scan (panelscan.cpp): one image file a page in the
    // destination folder.
    int panelScanRespondStartJob();
    int panelScanRespondStartPage();
    int panelScanRespondReadBlockInfo(long length, const void* data);
    int panelScanRespondReadBlockData(long length, void* data);
    int panelScanRespondEndPage();
    int panelScanRespondEndScan();
    int panelScanRespondAbort();
    void saveAndOpenPanelScannedImage();
    // What the handlers of both panel paths share: the destination at the
    // job's start, a page's start, its bands (rows of the page's width in
    // the raw cache file) and its end (white rows to the page's height).
    int PanelStartJob(bool merge);
    int PanelStartPage(bool merge);
    int PanelBandData(long length, void* data, bool merge);
    bool PanelFinishPage();
    SaveImageInfo PanelSaveInfo() const;
    // The page in the raw cache file as a file of the panel document type at
    // path (in the private folder); the raw file goes. The written path, ""
    // when it was not written.
    std::string WritePanelFile(const std::string& path);
    // Opens the folder and the file as the destination's options ask.
    void OpenSaved(const PanelDestination& dest, const std::string& file);
    std::time_t Now() const;

    // The merge scan (mergescan.cpp): the pages cached, one document (or
    // numbered files) at the end.
    int mergeScanRespondStartJob();
    int mergeScanRespondStartPage();
    int mergeScanRespondEndPage();
    int mergeScanRespondEndScan();
    int mergeScanRespondAbort();
    void mergeScanCacheCurrentPage();
    void mergeScanSaveAndOpen(const std::string& extension);
    void mergeScanSaveAndOpenPDF();
    // The cached pages in reading order: a manual-duplex job's fronts and
    // backs (cached last page first) interleaved, else scan order.
    std::vector<std::string> MergeReadingOrder() const;
    // Moves the cached pages into the folder as numbered files; the moved
    // ones leave the cache list. The paths written.
    std::vector<std::string> MoveCachedPages(const std::vector<std::string>& pages,
                                             const PanelDestination& dest, const std::string& stamp,
                                             const std::string& extension);
    // The merged document in the private folder, written and read back: ""
    // when it could not be made.
    std::string WriteMergedPdf(const std::vector<std::string>& pages);
    std::string WriteMergedOfd(const std::vector<std::string>& pages, const std::string& title);
    void DropCachedPages(const std::vector<std::string>& pages);
    // Band data in data mode: gathered in the buffer, sent when full.
    int DataModeRows(const std::uint8_t* rows, std::uint32_t count, std::uint32_t rowBytes);
    int FlushDataModeBuffer();
    // File-mode page end: the raw cache turned into the page file.
    bool SaveFileModePage(ImageSaver& saver, const SaveImageInfo& info);
    void StopForFailedPage(const std::string& why);
    void RemoveRawCache();
    int Percent(std::uint32_t rows) const;
    bool Probe(const std::string& address, int port) const;
    // Creates the protocol object for a URI and opens its session; false
    // when either fails (no object is kept then).
    bool ConnectProtocol(const std::string& uri);
    std::unique_ptr<ScannerProtocol> CreateProtocol(const std::string& uri) const;
    std::string Identity() const;

    VarnixScannerDeps m_deps;

    // Identity.
    std::uint32_t m_usbLocationID = 0;
    std::uint32_t m_usbVendorID = 0;
    std::uint32_t m_usbProductID = 0;
    std::uint32_t m_tcpPort = kScannerTcpPort;
    std::uint64_t m_firewireGuid = 0;
    vx::ica::PlistPtr m_networkParams;
    ScannerObjectInfo* m_deviceObjectInfo = nullptr; // the framework's record
    std::unique_ptr<ScannerProtocol> m_currentProtocol;
    JobSettingParams m_jobSettingParams{};

    // Names and files.
    std::string m_scannerName;
    std::string m_sampleImageFilePath;
    std::string m_propertyListPath;
    std::string m_deviceInfoPath;
    std::string m_deviceMatchInfoPath;

    // Session and capabilities.
    bool m_scannerSessionOpened = false;
    vx::ica::PlistPtr m_propertyListDictionary;
    vx::ica::PlistPtr m_functionalUnitSettings;
    vx::ica::PlistPtr m_deviceMatchInfo;
    std::string m_selectedUnit = "0";
    vx::ica::PlistPtr m_scanImageSettings;

    // Buttons.
    bool m_devicePollsForButtonPresses = false;
    std::atomic<std::uint32_t> m_lastButtonPressed{0};

    // Delivery.
    bool m_sendWithData = false;
    bool m_sendWithoutData = false;
    std::string m_colorSyncMode;
    std::string m_panelScanColorSyncMode;
    vx::ica::PlistPtr m_imageSaverMetadata;
    vx::ica::PlistPtr m_panelScanImageSaverMetadata;
    std::string m_documentFolderPath;
    std::string m_documentName;
    std::string m_documentUTI;
    std::string m_documentExtension;
    std::string m_documentFilePath;

    // Pages.
    std::vector<std::unique_ptr<ImageSaver>> m_imageSavers;
    std::uint32_t m_nextSaverID = 1;
    std::vector<std::string> m_madfFrontPathes;
    std::vector<std::string> m_madfBackPathes;
    std::vector<std::string> m_mergeScanImagePathArray;

    // Scan state.
    int m_currentScanMode = 0;
    SCAN_DIMENSIONS m_defultScanWindows{};
    std::uint32_t m_page = 0; // pages started in this job
    bool m_isFreeSizeNotEnoughWhenScanning = false;
    std::atomic<bool> m_pageFailed{false};    // a page file could not be written
    std::atomic<bool> m_hostCancelled{false}; // the host answered "cancel" in this job
    std::string m_rawImageFileCachePath;
    vx::UniqueFd m_rawImageFile;
    std::uint32_t m_pushAndMergeTargetImageWidth = 0;
    std::uint32_t m_pushAndMergeTargetImageHeight = 0;
    std::uint32_t m_dataStartRow = 0;
    bool m_bJpegCompressed = false;
    // The band in hand.
    std::uint32_t m_currentDataType = 0;
    std::uint32_t m_scanImageWidth = 0;
    std::uint32_t m_scanImageHeight = 0;
    std::uint32_t m_bytesPerColor = 0;
    std::uint32_t m_bytesPerRow = 0;
    std::uint32_t m_rowsPerBand = 0;
    // The data-mode buffer.
    std::vector<std::uint8_t> m_previewDataBuffer;
    std::size_t m_previewDataSize = 0;
    std::uint32_t m_previewDataNumberOfRows = 0;
    std::uint32_t m_previewRowBytes = 0;  // bytes per row of the rows held
    std::vector<std::uint8_t> m_bandCopy; // a band widened or narrowed to the page

    // Panel-scan state.
    std::string m_panelScanDocumentExtension;
    std::string m_panelScanDocumentUTI;
    std::string m_panelScanDocumentFolderPath; // found at the job's start
    int m_panelScanType = 0;
    int m_panelScanDpi = 0;
    std::atomic<bool> m_isMADFWaitStarted{false};
    std::thread m_panelThread;
    std::atomic<bool> m_isPanelScanning{false};
    std::atomic<bool> m_isPanelScanShouldMerge{false};
    std::atomic<bool> m_isManualDuplexScanning{false};
    std::atomic<bool> m_terminateWhilePanel{false};
    std::atomic<bool> m_isNotConnectPanelShowing{false};

    // Tone.
    std::uint8_t m_gammaTable[256] = {};
    std::uint8_t m_gammaTableGray[256] = {};
    int m_defaultGamma = 10;
    bool m_isHalftone = false;
    int m_threshold = 0;

    bool m_isTCPIPDevice = false;
    bool m_isDuplexScanning = false;
    std::optional<std::int64_t> m_evenPageOrientation;
    std::optional<std::int64_t> m_oddPageOrientation;
    int m_safeNum = 0;
    Struct_Device m_currentDevice{};
};

// The event callback installed on every protocol object (handler: the
// device object).
int ScannerEventCallback(void* handler, int kind, long length, void* data);

// The default scan window of a model, hundredths of an inch.
SCAN_DIMENSIONS DefaultScanWindow(const Struct_DeviceInfo* info);
