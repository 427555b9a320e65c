// The low-level driver as the scan device calls it: the lld_ functions behind
// a small interface, so a test can put a scripted driver in their place.
#pragma once

#include <utility>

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

// The real driver: each call goes to the lld_ function of the same name.
LldDriver& RealLldDriver();

// The real driver opening devices with an open record (lld_open_device_with):
// the engines it opens get the record's clock, log and stream maker. Every
// other call goes to the lld_ function of the same name.
class RecordLldDriver final : public LldDriver
{
public:
    explicit RecordLldDriver(LldOpenRecord record) : m_record(std::move(record)) {}
    unsigned char OpenDevice(tagDevice* device, IScanner** handle) override
    {
        return lld_open_device_with(device, m_record, handle);
    }
    unsigned char CloseDevice(IScanner* handle) override
    {
        return RealLldDriver().CloseDevice(handle);
    }
    unsigned char GetAdfStatus(IScanner* handle, unsigned char* status) override
    {
        return RealLldDriver().GetAdfStatus(handle, status);
    }
    unsigned char SetScanParam(IScanner* handle, tagScanParameter* param) override
    {
        return RealLldDriver().SetScanParam(handle, param);
    }
    unsigned char GetScanParam(IScanner* handle, tagScanParameter* param) override
    {
        return RealLldDriver().GetScanParam(handle, param);
    }
    unsigned char StartScan(IScanner* handle) override { return RealLldDriver().StartScan(handle); }
    unsigned char ReadScan(IScanner* handle, unsigned char* buffer, int size, unsigned int* length,
                           char* pageEnd, char* jobEnd) override
    {
        return RealLldDriver().ReadScan(handle, buffer, size, length, pageEnd, jobEnd);
    }
    unsigned char EndScan(IScanner* handle) override { return RealLldDriver().EndScan(handle); }
    unsigned char CancelScan(IScanner* handle) override
    {
        return RealLldDriver().CancelScan(handle);
    }
    unsigned char ReadUsbInterrupt(IScanner* handle, tagPanelScanButtonInfo* record) override
    {
        return RealLldDriver().ReadUsbInterrupt(handle, record);
    }
    unsigned char AbortUsbInterrupt(IScanner* handle) override
    {
        return RealLldDriver().AbortUsbInterrupt(handle);
    }

private:
    LldOpenRecord m_record;
};
