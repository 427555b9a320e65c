// The built-in device table of the series, the model queries the hosts ask
// of a record, the scan-setting defaults, the panel-event settings, and the
// lists of attached USB and network devices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mac_Scanner/scannermanager/scanrecords.h"

struct DiscoveryEnv;

struct Struct_DeviceInfo
{
    const char* name;
    std::int32_t pid; // USB product id, -1 for the default record
    std::int32_t project;
    std::int32_t platformType; // the driver's protocol engine
    std::int32_t safe;         // 1: the device URI ends in "scan_safe"
    std::int32_t autoColor;
    std::int32_t sources;
    std::int32_t resolutions;    // flatbed
    std::int32_t adfResolutions; // feeder
    std::int32_t papers;         // flatbed paper list
    std::int32_t adfPapers;      // feeder paper list
};

enum : std::int32_t
{
    kDeviceTypeUsb = 0,
    kDeviceTypeNet = 1,
};

struct Struct_Device
{
    std::int32_t type; // 0 USB, 1 network
    const Struct_DeviceInfo* info;
    struct
    {
        std::int32_t pid;
        std::int32_t vid;
        std::uint32_t locationID;
    } usb;
    char ip[64]; // network address, NUL-terminated
};

// A list of int32 values of one of the index tables.
struct IntList
{
    const std::int32_t* values;
    int count;
};

// The table: the default record first, then the eight models.
const Struct_DeviceInfo* deviceTable(int* count);

bool vendor_support_autoColor(const Struct_DeviceInfo* info);
IntList vendor_support_resolutions(const Struct_DeviceInfo* info);
IntList vendor_support_adf_resolutions(const Struct_DeviceInfo* info);
IntList vendor_support_sources(const Struct_DeviceInfo* info);
bool vendor_support_adf(const Struct_DeviceInfo* info);
int vendor_support_duplex(const Struct_DeviceInfo* info); // 0 none, 1 two-sided, 2 manual
IntList vendor_support_papersizes(const Struct_DeviceInfo* info);
IntList vendor_support_adf_papersizes(const Struct_DeviceInfo* info);
bool vendor_support_a3(const Struct_DeviceInfo* info);
bool vendor_support_paperOrientation(const Struct_DeviceInfo* info);
bool vendor_support_a6(const Struct_DeviceInfo* info);
bool vendor_support_legal(const Struct_DeviceInfo* info);
bool vendor_duplex_support_600dpi(const Struct_DeviceInfo* info);
int vendor_diable_cancel_button(const Struct_DeviceInfo* info);
int vendor_max_wh(const Struct_DeviceInfo* info, int source, int* width, int* height);
bool vendor_support_sidetosidescan(const Struct_DeviceInfo* info);
bool vendor_support_removeBackground(const Struct_DeviceInfo* info);
int vendor_default_gamma(const Struct_DeviceInfo* info);
int vendor_default_gamma_bw(const Struct_DeviceInfo* info);
int vendor_default_halftone(const Struct_DeviceInfo* info);
int vendor_default_threshold(const Struct_DeviceInfo* info);
int vendor_default_papersize(const Struct_DeviceInfo* info);
int vendor_default_orientation(const Struct_DeviceInfo* info);
// "Varnix %s" ("ZUMEK %s" for project 659), cut to size - 1; null buffer: null.
char* vendor_ica_name(const Struct_DeviceInfo* info, char* buffer, std::size_t size);
int vendor_project(const Struct_DeviceInfo* info);

int vendor_get_default_scanSetting(const Struct_DeviceInfo* info, ScanSetting* setting);
// Paper index -> width and height in 1/100 inch; past 57: 827 x 1169.
int parse_papersize(int index, int* width, int* height);
// Turns a panel event into settings; rewrites the event's fileType and
// isMergeScan into the host's file-format index and merge flag.
int vendor_paser_scanSetting(const Struct_DeviceInfo* info, ScanInterruptStruct* event,
                             ScanSetting* setting);

// Lookups; the default record when nothing matches.
const Struct_DeviceInfo* get_deviceInfo(const char* name);
const Struct_DeviceInfo* get_deviceInfo(int pid, int vid);
const Struct_DeviceInfo* defaultDeviceInfo();
// The model name of the USB ids, cut to size - 1 and terminated; -1 when none.
int getModelName(char* buffer, std::size_t size, int pid, int vid);
bool isSupportModel(const char* name);
bool isSupportVidPid(int pid, int vid);

// The record of the first supported attached USB device at this location id.
const Struct_DeviceInfo* find_deviceInfo(std::uint32_t locationID, const DiscoveryEnv& env);
// At most min(max, 10) entries.
int foundUsbDevices(Struct_Device* devices, int max, int* count, const DiscoveryEnv& env);
int foundNetDevices(Struct_Device* devices, int max, int* count, const DiscoveryEnv& env);
