// The one object through which a host scans one device: it opens the device
// named by a device URI and an identity string, runs scan jobs under the
// cross-process lock files, hands every phase to the installed page manager,
// cancels, reads the feeder status, and serves the device's panel events on
// a watch thread and an interrupt thread of its own.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "mac_Scanner/scannermanager/device.h"
#include "mac_Scanner/scannermanager/filelocker.h"
#include "mac_Scanner/scannermanager/scandevice.h"
#include "mac_Scanner/scannermanager/scaneddatamanager.h"

struct ScannerManagerDeps
{
    ScanDeps scan; // for the scan device: driver, clock, log, discovery
    // The panel threads' 1-second periods run on this clock (null: scan.clock).
    vx::Clock* clock = nullptr;
};

class ScannerManager
{
public:
    explicit ScannerManager(ScannerManagerDeps deps = {});
    ~ScannerManager();
    ScannerManager(const ScannerManager&) = delete;
    ScannerManager& operator=(const ScannerManager&) = delete;

    int installDevice(int slot, Device* device);
    int installScanedDataManager(ScanedDataManager* manager);
    int init(const char* uri, const char* identity);
    int parseScanSettings(ScanSetting* setting, ScanParaStruct* para,
                          const Struct_DeviceInfo* info);
    int scan(const ScanSetting* setting, ScanPhaseCallback callback, void* user,
             ScanedImagesStruct* images);
    int cancel(bool on);
    int getADFPaperStatus(int& status);
    int startInterruptThread(ScanInterruptCallback callback, void* user);
    int stopInterruptThread();
    int exit();

    static int getScannerDeivce(FileLocker* lock1, FileLocker* lock2, FileLocker* lock3,
                                const vx::LogFn& log = {});
    static int releaseScannerDevice(FileLocker* lock1, FileLocker* lock2, FileLocker* lock3);

    // The lock files: 0..3 the device's, 4 the package lock ("" before init).
    const std::string& lockPath(int index) const { return m_lockPaths[index]; }
    // Why the last scan or feeder query could not have the device: which
    // lock file and why ("" when it could).
    const std::string& busyReason() const { return m_busyReason; }
    ScanDevice* scanDevice() const { return m_scanner.get(); }
    const std::string& uri() const { return m_uri; }

private:
    void Log(const std::string& line) const;
    void watchInterruptExit();
    void watchInterrupt();
    void AbortPendingRead();

    ScannerManagerDeps m_deps;
    vx::Clock& m_clock;
    std::unique_ptr<ScanedDataManager> m_dataManager;
    std::unique_ptr<DeviceManager> m_deviceManager;
    std::unique_ptr<ScanDevice> m_scanner;
    std::thread m_watchThread;
    std::thread m_intThread;
    ScanInterruptCallback m_panelCallback = nullptr;
    void* m_panelUser = nullptr;
    std::atomic<bool> m_watchStop{false};
    std::atomic<bool> m_intStop{false};
    std::atomic<bool> m_intAlive{false};
    std::atomic<bool> m_readPending{false};
    std::atomic<bool> m_cancel{false};
    std::mutex m_readMutex;                    // read-pending against the abort of a pending read
    std::unique_ptr<FileLocker> m_handlerLock; // "_0" while panel events are served
    std::string m_lockPaths[5];
    std::string m_uri;
    std::string m_busyReason;
};
