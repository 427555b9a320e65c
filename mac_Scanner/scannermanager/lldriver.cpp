#include "mac_Scanner/scannermanager/lldriver.h"

namespace {

class RealDriver final : public LldDriver
{
public:
    unsigned char OpenDevice(tagDevice* device, IScanner** handle) override
    {
        return lld_open_device(device, handle);
    }
    unsigned char CloseDevice(IScanner* handle) override { return lld_close_device(handle); }
    unsigned char GetAdfStatus(IScanner* handle, unsigned char* status) override
    {
        return lld_get_adf_status(handle, status);
    }
    unsigned char SetScanParam(IScanner* handle, tagScanParameter* param) override
    {
        return lld_set_scan_param(handle, param);
    }
    unsigned char GetScanParam(IScanner* handle, tagScanParameter* param) override
    {
        return lld_get_scan_param(handle, param);
    }
    unsigned char StartScan(IScanner* handle) override { return lld_start_scan(handle); }
    unsigned char ReadScan(IScanner* handle, unsigned char* buffer, int size, unsigned int* length,
                           char* pageEnd, char* jobEnd) override
    {
        return lld_read_scan(handle, buffer, size, length, pageEnd, jobEnd);
    }
    unsigned char EndScan(IScanner* handle) override { return lld_end_scan(handle); }
    unsigned char CancelScan(IScanner* handle) override { return lld_cancel_scan(handle); }
    unsigned char ReadUsbInterrupt(IScanner* handle, tagPanelScanButtonInfo* record) override
    {
        return lld_read_usb_interrupt(handle, record);
    }
    unsigned char AbortUsbInterrupt(IScanner* handle) override
    {
        return lld_abort_usb_interrupt(handle);
    }
};

} // namespace

LldDriver& RealLldDriver()
{
    static RealDriver driver; // stateless
    return driver;
}
