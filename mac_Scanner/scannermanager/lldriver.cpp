/*
 * Puts the free lld_ functions behind the LldDriver interface: each method forwards its arguments
 * and returns the function's status byte unchanged, so interpreting failures is left to the
 * caller. Opening alone makes a choice, depending on whether the driver was built with a record.
 */
#include "mac_Scanner/scannermanager/lldriver.h"

#include <utility>

// Taken by value and moved into the member, so a caller passing a temporary pays for no copy.
LldFunctionsDriver::LldFunctionsDriver(LldOpenRecord record) : m_record(std::move(record)) {}

unsigned char LldFunctionsDriver::OpenDevice(tagDevice* device, IScanner** handle)
{
    // The record is tested on every open, not consumed, so reopening takes the same route; a
    // default-constructed driver holds none and uses the plain call.
    return m_record ? lld_open_device_with(device, *m_record, handle)
                    : lld_open_device(device, handle);
}

unsigned char LldFunctionsDriver::CloseDevice(IScanner* handle) { return lld_close_device(handle); }

unsigned char LldFunctionsDriver::GetAdfStatus(IScanner* handle, unsigned char* status)
{
    return lld_get_adf_status(handle, status);
}

unsigned char LldFunctionsDriver::SetScanParam(IScanner* handle, tagScanParameter* param)
{
    return lld_set_scan_param(handle, param);
}

unsigned char LldFunctionsDriver::GetScanParam(IScanner* handle, tagScanParameter* param)
{
    return lld_get_scan_param(handle, param);
}

unsigned char LldFunctionsDriver::StartScan(IScanner* handle) { return lld_start_scan(handle); }

unsigned char LldFunctionsDriver::ReadScan(IScanner* handle, unsigned char* buffer, int size,
                                           unsigned int* length, char* pageEnd, char* jobEnd)
{
    return lld_read_scan(handle, buffer, size, length, pageEnd, jobEnd);
}

unsigned char LldFunctionsDriver::EndScan(IScanner* handle) { return lld_end_scan(handle); }

unsigned char LldFunctionsDriver::CancelScan(IScanner* handle) { return lld_cancel_scan(handle); }

unsigned char LldFunctionsDriver::ReadUsbInterrupt(IScanner* handle, tagPanelScanButtonInfo* record)
{
    return lld_read_usb_interrupt(handle, record);
}

unsigned char LldFunctionsDriver::AbortUsbInterrupt(IScanner* handle)
{
    return lld_abort_usb_interrupt(handle);
}

LldDriver& RealLldDriver()
{
    // Built on the first call, with initialisation guarded by the language if threads race; all
    // callers then share this one object.
    static LldFunctionsDriver driver; // opens with lld_open_device; keeps no state
    return driver;
}
