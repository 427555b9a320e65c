// The scanner of the library: ScanDevice (abstract, with the base bodies the
// hosts' code relies on) and ScanL, which drives the low-level driver: the
// settings check, the driver's parameter block, the read loop that turns
// driver results into scan phases, the feeder status and the panel events.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "mac_Scanner/scannermanager/device.h"
#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/discovery.h"
#include "mac_Scanner/scannermanager/lldriver.h"
#include "mac_Scanner/scannermanager/scanrecords.h"

// What a scan device needs from its host.
struct ScanDeps
{
    LldDriver* lld = &RealLldDriver();
    vx::Clock* clock = &vx::SystemClock();
    vx::LogFn log;
    DiscoveryEnv discovery;
    // Free bytes where pages are kept; getFileSystemFreeSize when empty.
    std::function<std::uint64_t()> freeSpace;
};

// The phase callback inside the library: the data manager may rewrite the band.
using ScanDevicePhaseFn = int (*)(void* user, int phase, ScanStruct* scan, long length);

class ScanDevice
{
public:
    ScanDevice(Device* device, const Struct_DeviceInfo* info, ScanDeps deps);
    virtual ~ScanDevice() = default;
    ScanDevice(const ScanDevice&) = delete;
    ScanDevice& operator=(const ScanDevice&) = delete;

    virtual int init(const char* url);
    virtual int exit();
    virtual int open(const char* url);
    virtual int close() { return 0; }
    virtual int lock() { return 0; }
    virtual int unlock() { return 0; }
    virtual int setDefaultScanJobSetting() { return 0; }
    virtual int getADFPaperStatus(int& status) = 0;
    virtual int startScan() = 0;
    virtual int stopScan() = 0;
    virtual int getScanJobSettings(ScanSetting* setting) = 0;
    virtual int setScanJobSettings(const ScanSetting* setting) = 0;
    virtual int scanImage(ScanDevicePhaseFn callback, void* user) = 0;
    virtual void cancel(bool on) { m_cancel.store(on); }
    virtual int readResponse(void*, int) { return 0; }
    virtual int scan(const ScanSetting* setting, ScanDevicePhaseFn callback, void* user) = 0;
    virtual int readInterruptData(ScanInterruptStruct* event) = 0;
    virtual int abortInt() = 0;
    virtual bool supportInterrupt();
    virtual int parseScanSettings(ScanSetting* setting, ScanParaStruct* para,
                                  const Struct_DeviceInfo* info);
    virtual int mapResult(int code) { return code; }

    const ScanParaStruct& para() const { return m_para; }
    // The record reported with every phase; the page manager keeps its para.
    ScanStruct* scanStruct() { return &m_scan; }
    const Struct_DeviceInfo* info() const { return m_info; }

protected:
    std::uint64_t FreeSpace() const;

    Device* m_device;
    std::atomic<bool> m_cancel{false}; // written by cancel on any thread
    ScanParaStruct m_para{};
    ScanStruct m_scan{};
    const Struct_DeviceInfo* m_info;
    ScanDeps m_deps;
};

class ScanL final : public ScanDevice
{
public:
    ScanL(Device* device, const Struct_DeviceInfo* info, ScanDeps deps = {});
    ~ScanL() override;

    int init(const char* url) override;
    int open(const char* url) override;
    int close() override;
    int getADFPaperStatus(int& status) override;
    int startScan() override;
    int stopScan() override;
    int getScanJobSettings(ScanSetting* setting) override;
    int setScanJobSettings(const ScanSetting* setting) override;
    int scanImage(ScanDevicePhaseFn callback, void* user) override;
    int scan(const ScanSetting* setting, ScanDevicePhaseFn callback, void* user) override;
    int readInterruptData(ScanInterruptStruct* event) override;
    int abortInt() override;
    bool supportInterrupt() override { return true; }
    int parseScanSettings(ScanSetting* setting, ScanParaStruct* para,
                          const Struct_DeviceInfo* info) override;
    int mapResult(int code) override { return MapLldResult(code); }

    bool isOpen() const { return m_handle.load() != nullptr; }
    // The block the last setScanJobSettings handed to the driver.
    const tagScanParameter& lastParameterBlock() const { return m_block; }

    static constexpr int kReadBufferSize = 1 << 20;
    static constexpr int kOpenAttempts = 20;

private:
    std::atomic<IScanner*> m_handle{nullptr};
    std::mutex m_handleMutex; // close against abortInt from the watch thread
    tagScanParameter m_block{};
};

// Device paper code of a paper index; 26 (custom) is looked up by the window.
int DevicePaperCode(int paperSize, const ST_RECT& window);

// A new ScanL over device with the model's record; null for a model without one.
ScanDevice* createScanner(Device* device, const char* model, ScanDeps deps = {});
