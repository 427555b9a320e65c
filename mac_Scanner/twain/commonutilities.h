// The data source's resolution and paper tables and their index mappings.
#pragma once

#include <cstdint>

#include "mac_Scanner/scannermanager/devicetable.h"

// One row of the paper table: the paper id, the unit of the sizes (1
// millimetres, 0 inches), width and height.
struct PaperInfo
{
    std::int32_t id;
    std::int32_t unit;
    float width;
    float height;
};
constexpr int kPaperRows = 28;
extern const PaperInfo kPaperTable[kPaperRows];

constexpr std::int32_t kUnitInch = 0;
constexpr std::int32_t kUnitMillimetre = 1;

// Dots per inch of a resolution index (0 75 dpi ... 4 300 dpi ... 10 19200
// dpi); 300 for an index outside 0 to 10.
int getResolution(int index);
// The index of a resolution in the table; 4 (300 dpi) for any other value.
int getResolutionIndex(int dpi);

// The paper table's row for a paper type of the scan window, on the device
// record given (A3 and A6 support decide) or, in the forms without it, on
// the facade's current device. feeder: the sheet comes from the feeder.
int getPaperIndex(bool feeder, int type, const Struct_DeviceInfo* device);
int getPaperIndex(bool feeder, int type);
PaperInfo getPaperInfo(bool feeder, int type, const Struct_DeviceInfo* device);
PaperInfo getPaperInfo(bool feeder, int type);
// The index as it is shown (unchanged).
int getPaperDisplayIndex(bool feeder, int index);
