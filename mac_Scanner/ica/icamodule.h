// The module's entry: the callback table it fills, the callbacks (each finds
// its device object through the record's privateData and forwards the
// work), the process-wide device dictionary with its lock, the USB helpers
// used when a device is opened, and the device finder the framework asks
// for the host's device list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "mac_Scanner/ica/varnixscanner.h"
#include "platform/ica/icadevices.h"

// What the device objects of this process are made with (tests replace it
// before opening devices; icascan sets the log).
void IcaModuleSetDeps(VarnixScannerDeps deps);

// Fills the 21 slots the module offers or empties; leaves the other three.
void FillCallbackTable(ICD_ScannerCallbackFunctions* table);

// icascan's main: fills the table, logs the bundle's version, runs the
// framework's loop and releases every device object left. The loop's result.
int IcaScanMain(int argc, const char* const argv[]);

// The name the host shows for a USB device: by the Info.plist key
// USBPrefix, "Varnix <product>" with every "series" written "Series",
// "Ostrel <product>", or the product name as it is.
std::string DisplayName(const std::string& productName, const std::string& usbPrefix);
// "YYYY:MM:DD hh:mm:ss" in local time ("0000:00:00 00:00:00" when the time
// cannot be formatted).
std::string CreationDate(std::time_t when);

// The location id of the first attached USB device of the maker (0: none).
std::uint32_t LocationIDOfMatchingUSBDevice();
// The product name of the maker's USB device at a location id.
std::optional<std::string> USBProductNameByLocationID(std::uint32_t locationID);

// The devices the module finds itself: the series' USB devices and (with
// network) the series' network devices that announce themselves.
std::vector<ICDFoundDevice> FindModuleDevices(bool network);

// The device dictionary (tests).
std::size_t DeviceDictionaryCount();
VarnixScanner* DeviceForKey(const std::string& key); // "usb:%x", "fw:%llx", "net:<name>"
