// The low-level driver as the scan device calls it: the lld_ functions behind
// a small interface, so a test can put a scripted driver in their place.
#pragma once

#include <optional>

#include "mac_Scanner/swlld/scanlld.h"

class LldDriver
{
public:
    virtual ~LldDriver() = default;
    virtual unsigned char OpenDevice(tagDevice* device, IScanner** handle) = 0;
    virtual unsigned char CloseDevice(IScanner* handle) = 0;
    virtual unsigned char GetAdfStatus(IScanner* handle, unsigned char* status) = 0;
    virtual unsigned char SetScanParam(IScanner* handle, tagScanParameter* param) = 0;
    virtual unsigned char GetScanParam(IScanner* handle, tagScanParameter* param) = 0;
    virtual unsigned char StartScan(IScanner* handle) = 0;
    virtual unsigned char ReadScan(IScanner* handle, unsigned char* buffer, int size,
                                   unsigned int* length, char* pageEnd, char* jobEnd) = 0;
    virtual unsigned char EndScan(IScanner* handle) = 0;
    virtual unsigned char CancelScan(IScanner* handle) = 0;
    virtual unsigned char ReadUsbInterrupt(IScanner* handle, tagPanelScanButtonInfo* record) = 0;
    virtual unsigned char AbortUsbInterrupt(IScanner* handle) = 0;
};

// The real driver: each call goes to the lld_ function of the same name. A
// driver made with an open record opens devices with lld_open_device_with
// and that record (engines, clock, log, transport stream maker), so a host or
// a test decides what its devices are given; the default one uses
// lld_open_device.
class LldFunctionsDriver : public LldDriver
{
public:
    LldFunctionsDriver() = default;
    explicit LldFunctionsDriver(LldOpenRecord record);

    unsigned char OpenDevice(tagDevice* device, IScanner** handle) override;
    unsigned char CloseDevice(IScanner* handle) override;
    unsigned char GetAdfStatus(IScanner* handle, unsigned char* status) override;
    unsigned char SetScanParam(IScanner* handle, tagScanParameter* param) override;
    unsigned char GetScanParam(IScanner* handle, tagScanParameter* param) override;
    unsigned char StartScan(IScanner* handle) override;
    unsigned char ReadScan(IScanner* handle, unsigned char* buffer, int size, unsigned int* length,
                           char* pageEnd, char* jobEnd) override;
    unsigned char EndScan(IScanner* handle) override;
    unsigned char CancelScan(IScanner* handle) override;
    unsigned char ReadUsbInterrupt(IScanner* handle, tagPanelScanButtonInfo* record) override;
    unsigned char AbortUsbInterrupt(IScanner* handle) override;

private:
    std::optional<LldOpenRecord> m_record; // none: lld_open_device
};

// The driver with lld_open_device.
LldDriver& RealLldDriver();
