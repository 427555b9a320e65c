// The panel-scan controller: serves the panel of one USB scanner. It opens
// the device through the scanner manager, waits for panel events on the
// device's interrupt pipe (the manager's interrupt thread), runs one scan per
// event with the settings the event carries, saves the pages into the
// destination folder of the user's scan-destination settings, shows the
// progress and manual-duplex windows and the alerts, and ends the program
// when its device is removed.
//
// Threads: the main thread (MainQueue) does every window and alert and the
// removal notices; a panel job runs wholly on the manager's interrupt
// thread, scanning and saving included, and sends its window work to the
// main thread (waiting only to show and close windows), so the main thread
// never waits for a job.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mac_Scanner/panelscan/launchargs.h"
#include "mac_Scanner/panelscan/mainqueue.h"
#include "mac_Scanner/panelscan/pagefiles.h"
#include "mac_Scanner/panelscan/panelwindows.h"
#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/scannermanager.h"
#include "platform/base/log.h"
#include "platform/usb/usb.h"

struct PanelScannerDeps
{
    vx::LogFn log;
    ScannerManagerDeps manager;  // the scanner library's driver, clock and log
    vx::usb::Bus* bus = nullptr; // device and removal watch; CurrentBus() when null
    std::string settingsFile;    // the scan-destination settings; "" the user's
    PanelPageFiles::NowFn now;   // the wall clock of the file names (time())
    // Opens a saved file or the destination folder on the desktop
    // (vx::workspace::OpenPath when empty).
    std::function<void(const std::string& path)> open;
    // The maker's vendor id the device table is searched with (the launch
    // arguments' vendor id goes into the device URI only).
    std::uint16_t makerVendorId = 0;
    // Tries, a second apart, to start the panel handler while another
    // process holds the device's panel lock: a process that served the
    // device until it was pulled out a moment ago (and plugged in again)
    // lets go within a second or two; one that serves it keeps it, and this
    // one ends after the last try.
    int panelLockAttempts = 5;
};

class PanelScanner final : public PanelScanOwner
{
public:
    // main and windows outlive the object; the windows are used on the main
    // thread only.
    PanelScanner(const DeviceLaunchArguments& device, MainQueue& main, PanelWindows& windows,
                 PanelScannerDeps deps);
    // Stops the removal watch and closes the device (a job in progress is
    // waited for: destroy it once the main queue has ended, or while no job
    // runs).
    ~PanelScanner() override;
    PanelScanner(const PanelScanner&) = delete;
    PanelScanner& operator=(const PanelScanner&) = delete;

    // Start-up: the device row, the removal watch, the device opened and its
    // panel served. 0, or the failed step's code (logged as "openUSBDevce
    // failed err  %d"; the watch is stopped again).
    int initialize();

    // Main thread: ends the program with status through the main queue, at
    // once when no job runs, else by cancelling the job and ending when it has
    // returned (its pages saved).
    void terminate(int status);

    bool isThisDevice(std::uint32_t locationID, int pid, int vid) const;
    int openUSBDevce();
    void closeDevice();
    // The progress window's Cancel (main thread).
    int cancelScaning() override;

    // One panel job, on the thread that delivered the event.
    void panelScan(const ScanInterruptStruct* event);
    // End of a job: the merge file, the page files deleted, the folder opened.
    void panelscan_end();
    // Main thread: the alert of a result code (none for 0, nor for a cancel
    // the user asked for).
    void showMessagePanel(int code);

    static int UsbEventCallback(void* user, const ScanInterruptStruct* event);
    static int PanelScanPhaseCallback(void* user, int phase, const ScanStruct* scan, long length);

    // The localisation key of a result code's alert; nullptr for none.
    static const char* AlertKey(int code, bool userCancel);

    const Struct_Device& currentDevice() const { return m_currentDevice; }

private:
    // The relay between the USB watch's thread and this object: the watch
    // may report after the object is gone.
    struct WatchRelay;

    void _startListeningUSBDevices();
    void _stopListeningUSBDevices();
    void DeviceRemoved(std::uint32_t locationID, int pid, int vid); // main thread
    int Phase(int phase, const ScanStruct* scan);
    void ShowProgress(int percent);
    void Open(const std::string& path);
    void Log(vx::LogLevel level, const std::string& line) const;

    DeviceLaunchArguments m_args;
    MainQueue& m_main;
    PanelWindows& m_windows;
    PanelScannerDeps m_deps;
    vx::usb::Bus& m_bus;
    std::shared_ptr<WatchRelay> m_relay;
    int m_watchId = -1;

    Struct_Device m_currentDevice{};
    std::unique_ptr<ScannerManager> m_scannerManager;
    DeviceInterface* m_deviceInterface = nullptr;     // owned by the manager once installed
    ScanedDataManager* m_scanedDataManager = nullptr; // owned by the manager once installed

    // The job (its thread only, but for what the removal path reads).
    std::string m_destPath;
    bool m_openImage = false;
    bool m_openImageFolder = true;
    ScanInterruptStruct m_scanInterruptPara{};
    ScanedImagesStruct m_scanedImages;
    PanelPageFiles m_files;
    bool m_saveFailed = false; // a page or the merge file could not be saved
    int m_progressCounter = 0; // the simulated percentage of a JPEG page
    int m_shownPercent = -1;   // the last percentage sent to the window

    std::atomic<bool> m_userCancel{false};
    std::mutex m_jobMutex; // guards the three below and the cancel requests
    bool m_jobRunning = false;
    bool m_ending = false;
    int m_exitStatus = 0;
};
