// The flat function interface of the low-level scanner driver. The scan
// manager opens a device with lld_open_device, sends a tagScanParameter,
// starts the scan and reads it back with lld_read_scan as page records, data
// and page/job-end flags, then closes the device.
//
// Every per-device function takes the handle lld_open_device returned (the
// engine itself) and returns an lld code (lldtypes.h). The interface keeps no
// per-device state; one handle may be used by two threads only as the engines
// allow (a reader plus a thread that cancels or aborts the interrupt read).
#pragma once

#include <functional>
#include <string>

#include "mac_Scanner/swlld/core/enginedeps.h"
#include "mac_Scanner/swlld/core/iscanner.h"
#include "mac_Scanner/swlld/core/lldtypes.h"
#include "mac_Scanner/swlld/enginefactory.h"

// 1.0.78: major in the top byte, minor next, build in the low 16 bits.
constexpr unsigned int kLldVersion = 0x0100004E;

extern "C"
{

    // Device search. platformType 255: every platform; flags bit 0 USB, bit 1
    // network. Result: devices found, or the search's error negated.
    int lld_find_devices(int platformType, unsigned int flags);
    // Copies up to maxCount found devices; result: records copied or error negated.
    int lld_get_devices_list(tagDevice* list, unsigned char maxCount);

    // Makes and opens the engine for device->platformType. On success *handle is
    // the engine; on failure *handle is left as it was and nothing is kept.
    unsigned char lld_open_device(tagDevice* device, IScanner** handle);
    // Closes and destroys the engine; the handle is invalid afterwards.
    unsigned char lld_close_device(IScanner* handle);
    // *ADFstatus: 0 paper in the feeder, 1 none; unchanged when an error is returned.
    unsigned char lld_get_adf_status(IScanner* handle, unsigned char* ADFstatus);
    unsigned char lld_get_device_ability(IScanner* handle, tagScannerAbility* ability);
    unsigned char lld_set_scan_param(IScanner* handle, tagScanParameter* param);
    unsigned char lld_get_scan_param(IScanner* handle, tagScanParameter* param);
    unsigned char lld_start_scan(IScanner* handle);
    // The next piece of the scan. 0: *count bytes of page data (with the flags
    // set, those bytes are the ending page's last ones); 243: a TagPageInfo in
    // the first 128 bytes; 255: nothing ready; 25/26: manual-duplex wait
    // began/ended; other codes are errors. All out-pointers are required.
    unsigned char lld_read_scan(IScanner* handle, unsigned char* buf, int len, unsigned int* count,
                                char* pageEnd, char* jobEnd);
    unsigned char lld_end_scan(IScanner* handle);
    unsigned char lld_cancel_scan(IScanner* handle);
    unsigned char lld_read_usb_interrupt(IScanner* handle, tagPanelScanButtonInfo* info);
    unsigned char lld_abort_usb_interrupt(IScanner* handle);

    unsigned int lld_get_lld_version();
    unsigned char lld_get_last_error();

    unsigned char lld_reset_timeout(IScanner* handle);
    unsigned char lld_lap_control(IScanner* handle, unsigned char on);
    unsigned char lld_set_serial_number(IScanner* handle, unsigned char* data, unsigned short len);
    unsigned char lld_get_serial_number(IScanner* handle, unsigned char* data, unsigned short len);
    unsigned char lld_set_sleep_mode(IScanner* handle, unsigned short first, unsigned short second,
                                     unsigned short third);
    unsigned char lld_get_sleep_mode(IScanner* handle, unsigned short* first,
                                     unsigned short* second, unsigned short* third);
    unsigned char lld_set_language(IScanner* handle, unsigned int language);
    unsigned char lld_get_language(IScanner* handle, unsigned int* language);
    unsigned char lld_check_version(IScanner* handle, unsigned int* version);
    unsigned char lld_get_fw_version(IScanner* handle, unsigned char* data, unsigned short len);
    unsigned char lld_set_vid_pid(IScanner* handle, unsigned short pid, unsigned short vid);
    unsigned char lld_get_vid_pid(IScanner* handle, unsigned short* pid, unsigned short* vid);
    unsigned char lld_set_oem_name(IScanner* handle, unsigned char* data, unsigned short len);
    unsigned char lld_get_oem_name(IScanner* handle, unsigned char* data, unsigned short len);
    unsigned char lld_get_device_info(IScanner* handle, unsigned int* first, unsigned int* second);
    unsigned char lld_set_device_time(IScanner* handle, tagDeviceTime* time);
    unsigned char lld_get_device_time(IScanner* handle, tagDeviceTime* time);
    unsigned char lld_cmd_read(IScanner* handle, void* data, unsigned int count);
    unsigned char lld_cmd_write(IScanner* handle, void* data, unsigned int count);

    unsigned char lld_init_imgdata_process();
    // Adjusts one block of image data (tone chain) into dst; *outLen gets the
    // bytes written. dst must hold lines x line bytes of the block.
    unsigned char lld_imgdata_process(tagImgDataParam* param, unsigned char* dst,
                                      unsigned int* outLen, unsigned char* src,
                                      unsigned int srcLen);
    unsigned char lld_end_imgdata_process();

} // extern "C"

// Exported with C++ linkage: its name carries its argument types.
unsigned char lld_set_callback_fun(IScanner* handle, ScanCallBackFun fn, void* user);

// What lld_open_device_with hands the engine it makes. A host that drives
// several devices gives each its own clock, log and stream maker this way;
// lld_open_device is lld_open_device_with a record of the library's engines,
// the system clock and the lld functions' log below.
struct LldOpenRecord
{
    const EngineRegistry* engines = nullptr; // nullptr: BuiltInEngines()
    EngineDeps deps;
};
// lld_open_device with the record: the engine logs to record.deps.log, and so
// do the lld functions called with its handle.
unsigned char lld_open_device_with(tagDevice* device, const LldOpenRecord& record,
                                   IScanner** handle);

// The log of the lld functions that take no handle (the search, the version,
// the image data functions) and of engines opened by lld_open_device: the
// system log until a sink is set; an empty function restores it. The lines
// keep their trailing newline.
void SetLldLogSink(std::function<void(const std::string&)> sink);

// The device search behind lld_find_devices/lld_get_devices_list. Until one
// is installed the search is unsupported (both return -31).
struct LldDeviceSearch
{
    int (*find)(int platformType, bool usb, bool network); // count or -error
    int (*list)(tagDevice* out, unsigned char maxCount);   // count or -error
};
void SetLldDeviceSearch(const LldDeviceSearch* search); // nullptr: none
