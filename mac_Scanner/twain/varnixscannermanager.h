// VarnixScannerManager: the data source's only way to the scanner manager
// library. The one process-wide instance, g_PSM, finds the chosen device (USB
// or network) and opens it by device URI and identity string, keeps the
// job's settings area and the page list with the transfer cursors, runs a
// scan with the progress window and its own phase callback, and shows the
// message that belongs to a result code.
//
// Threads: the host's thread finds the device and checks the settings; the
// scan thread finds it again and scans; the windows change the chosen device
// between scans and cancel during one. The chosen device sits behind a lock
// and the cursors are atomic; the settings area and the page list belong to
// whichever thread runs the job, and the TWAIN notification that a transfer
// is ready hands them to the host's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"
#include "mac_Scanner/scannermanager/scannermanager.h"

// What the facade's scanner manager is built on: the library's driver,
// clocks, discovery (USB bus, DNS-SD browser) and log, the transport
// objects' and the page manager's. The defaults are the system's, with the
// library's lines going to the system log.
struct FacadeDeps
{
    ScannerManagerDeps manager;
    CommDeps comm;
    DataManagerDeps pages;
    vx::LogFn log; // the facade's own lines
};
FacadeDeps DefaultFacadeDeps();

// Message indexes of showMessage that the scan paths use.
constexpr int kMessageNone = 0;
constexpr int kMessageOutOfMemory = 16; // "OUT_OF_MEMERY"
constexpr int kMessagePowerOff = 19;    // "POWER_OFF"
constexpr int kMessageNetworkOff = 22;  // "NETWORK_OFF"

// The localisation key of a showMessage index; null for 0, 7 and any index
// outside 1 to 22.
const char* MessageKey(int index);
// The localisation key of a scan result; null for 0 and for a 501 the user
// asked for.
const char* ScanResultKey(int result, bool userCancelled);
// The device URI and identity string findScannerEx opens a device with:
// "net://<address>:9200" and "MDL:<model>" for the network,
// "usb://<vid>/<pid>/<location>/scan" and "LID:<location>;MDL:<model>" for USB
// (numbers in lower-case hexadecimal); the model is the device's record's.
std::string FacadeDeviceUri(bool network, const Struct_Device& device, std::string_view address,
                            std::uint32_t locationId);
std::string FacadeIdentity(bool network, const Struct_Device& device, std::uint32_t locationId);

class VarnixScannerManager
{
public:
    explicit VarnixScannerManager(FacadeDeps deps = DefaultFacadeDeps());
    // Deletes the page files of the last job.
    ~VarnixScannerManager();
    VarnixScannerManager(const VarnixScannerManager&) = delete;
    VarnixScannerManager& operator=(const VarnixScannerManager&) = delete;

    // Builds the scanner manager and its objects anew on other deps (tests
    // and test hosts put a simulated bus or browser in); between jobs only.
    // The page list is cleared and the chosen device forgotten.
    void setDeps(FacadeDeps deps);

    // Opens the device: the network address given, or the USB device at the
    // location id (0: the first USB device found). On failure the message of
    // messageIndex is shown (none for 0) and -1 answered.
    int findScannerEx(bool network, const char* address, int locationId, int messageIndex);
    // findScannerEx with the port window's choice: its type and the address
    // that answered there, location id 0.
    int findChosenScanner(int messageIndex);
    // The first USB device becomes the chosen device; -1 when there is none.
    int findUsbDevice();
    // The network address becomes the chosen device, its model asked of the
    // network; -1 for an empty address, an unknown model or none found.
    int findNetDevice(const char* address);
    // The network address with a model already known (the port window's).
    int updateNetDevice(const char* address, const char* modelName);
    // findNetDevice or findUsbDevice; a failure shows the message of messageIndex.
    int updateDevice(bool network, const char* address, int locationId, int messageIndex);
    int releaseScannerEx();

    // The settings area, zeroed whole; its ScanSetting is the next job's.
    ScanParaStruct* resetAndGetScanSettings();
    // The scanner manager's check of the settings area with the chosen
    // device's record: 0, 514 (not enough disk space) or another code.
    int setScanSettings();
    // Runs the job of the settings area with the progress window; pages go
    // into images. hostCallback, when given, receives every phase after the
    // facade's own progress handling. A failure other than the user's cancel
    // is shown as a warning; the result is answered.
    int scan(ScanPhaseCallback hostCallback, void* hostUser, ScanedImagesStruct* images);
    // The same into the facade's own page list, after deleting the last
    // job's page files.
    int scan(ScanPhaseCallback hostCallback, void* hostUser);
    // The user's cancel (true) from the progress window, or clearing it.
    void cancelScan(bool flag);
    int addScanedImage(const ScanedImageStruct* image);
    void clearScanedImages();
    int readBandData(void* user, PoolCallback callback);
    int putBandData(int phase, ScanedBandStruct* band);
    // Shows the message of the index (a warning titled "MESSAGE_TITLE"); a
    // host whose bundle identifier contains "TWAINBridge" sees only 8 and 9.
    void showMessage(int index);

    // The scan's phase callback: moves the progress window, then hands the
    // phase to the host's callback (0 without one).
    static int ProgressPhaseCallback(void* facade, int phase, const ScanStruct* scan, long length);

    // The folder the page folders are made in: the deps' page parent, else
    // the temporary folder. Between jobs only.
    std::string pageFolderParent() const;

    Struct_Device currentDevice() const;
    const Struct_DeviceInfo* currentDeviceInfo() const;
    // The URI and identity of the last open attempt.
    std::string lastUri() const;
    std::string lastIdentity() const;

    // The transfer cursors: the page being transferred and its next row.
    std::atomic<std::int32_t> currentPage{0};
    std::atomic<std::int32_t> currentRow{0};
    ScanParaStruct scanPara{};         // the settings area
    ScanedImagesStruct scanedImages{}; // the last job's pages (images)

private:
    void Build();
    void Log(const std::string& line) const;
    int ShowMessageOnFailure(int messageIndex);

    FacadeDeps m_deps;
    std::unique_ptr<ScannerManager> m_scannerManager;
    DeviceInterface* m_deviceInterface = nullptr;    // owned by the scanner manager
    ScanedImgEffectManager* m_pageManager = nullptr; // owned by the scanner manager
    ScanPhaseCallback m_hostCallback = nullptr;
    void* m_hostUser = nullptr;
    std::atomic<bool> m_userCancelled{false};

    // The scanner manager's cancel reads the scan device that init and exit
    // replace; a cancel from another thread (the progress window, the host
    // leaving) waits while they run.
    std::mutex m_managerMutex;
    mutable std::mutex m_deviceMutex; // guards device, m_lastUri, m_lastIdentity
    Struct_Device device{};
    std::string m_lastUri;
    std::string m_lastIdentity;
};

// The facade of the data source, built when the bundle is loaded and
// destroyed when the process ends.
extern VarnixScannerManager g_PSM;
