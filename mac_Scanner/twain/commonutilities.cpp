/*
 * Turns the scan window's resolution index and paper type into the dpi and sheet sizes the data
 * source works with. Resolutions are looked up by position, in either direction. Paper goes in two
 * steps: type to paper id, adjusted for the feeder and the device's A3 and A6 support, then id to
 * table row. The forms without a device argument ask g_PSM for the current one.
 */
#include "mac_Scanner/twain/commonutilities.h"

#include "mac_Scanner/twain/varnixscannermanager.h"

// Row order matters as well as the ids: getPaperIndex returns positions in this table, and row 0
// (id 1, 210 x 297 mm) is the fallback of getPaperInfo. Ids do not follow the rows; id 17, for
// example, sits in row 1.
const PaperInfo kPaperTable[kPaperRows] = {
    {1, kUnitMillimetre, 210, 297},
    {17, kUnitMillimetre, 297, 210},
    {11, kUnitMillimetre, 297, 420},
    {2, kUnitMillimetre, 148, 210},
    {18, kUnitMillimetre, 210, 148},
    {10, kUnitMillimetre, 105, 148},
    {4, kUnitMillimetre, 182, 257},
    {19, kUnitMillimetre, 257, 182},
    {6, kUnitInch, 8.5f, 11},
    {20, kUnitInch, 11, 8.5f},
    {8, kUnitMillimetre, 216, 356},
    {9, kUnitMillimetre, 216, 330},
    {12, kUnitMillimetre, 257, 364},
    {13, kUnitInch, 11, 17},
    {14, kUnitMillimetre, 270, 390},
    {15, kUnitMillimetre, 185, 260},
    {21, kUnitMillimetre, 260, 185},
    {16, kUnitInch, 5.5f, 8.5f},
    {22, kUnitInch, 8.5f, 5.5f},
    {23, kUnitMillimetre, 176, 250},
    {24, kUnitMillimetre, 250, 176},
    {25, kUnitMillimetre, 195, 270},
    {26, kUnitMillimetre, 270, 195},
    {27, kUnitMillimetre, 184.2f, 266.7f},
    {28, kUnitMillimetre, 266.7f, 184.2f},
    {29, kUnitMillimetre, 216, 343},
    {5, kUnitMillimetre, 216, 297},
    {30, kUnitInch, 11.69f, 17},
};

namespace {

constexpr int kResolutions[] = {75, 100, 150, 200, 300, 600, 1200, 2400, 4800, 9600, 19200};
// Position of 300 in kResolutions; a value inserted before it means moving this index too.
constexpr int kDefaultResolutionIndex = 4;

} // namespace

int getResolution(int index)
{
    if (index < 0 || index >= int(std::size(kResolutions)))
        return kResolutions[kDefaultResolutionIndex];
    return kResolutions[index];
}

// Matches exactly and does not round to the nearest entry: 600 gives 5, while 450 gives 4, the
// default.
int getResolutionIndex(int dpi)
{
    for (int i = 0; i < int(std::size(kResolutions)); ++i) {
        if (kResolutions[i] == dpi)
            return i;
    }
    return kDefaultResolutionIndex;
}

int getPaperIndex(bool feeder, int type, const Struct_DeviceInfo* device)
{
    const bool a3 = vendor_support_a3(device);
    const bool a6 = vendor_support_a6(device);
    int id = 1;
    switch (type) {
    case 1:
        id = 17;
        break;
    case 2:
        id = 11;
        break;
    case 3:
        id = 2;
        break;
    case 4:
        id = 18;
        break;
    case 5:
        id = 10;
        break;
    case 6:
        id = 4;
        break;
    case 7:
        id = 19;
        break;
    case 8:
        id = 6;
        break;
    case 9:
        id = 20;
        break;
    case 10:
        id = 8;
        break;
    case 11:
        id = 9;
        break;
    case 12:
    case 13:
    case 14:
    case 15:
        id = type;
        break;
    case 16:
        id = 21;
        break;
    case 17:
        id = 16;
        break;
    case 18:
        id = 22;
        break;
    case 19:
        id = 23;
        break;
    case 20:
        id = 24;
        break;
    case 21:
        id = 27;
        break;
    case 22:
        id = 28;
        break;
    case 23:
        id = 29;
        break;
    case 24:
    case 25:
    case 26:
        id = a3 ? 30 : 5;
        break;
    default:
        id = 1;
        break;
    }
    // These corrections run after the switch because they override its choice. Without A3 support,
    // type 10 becomes id 1 on the flatbed but keeps id 8 from the feeder.
    if (feeder) {
        if (type == 25 || type == 26)
            id = 1;
    } else if (!a3 && (type == 10 || type == 11)) {
        id = 1;
    }
    // Holds for feeder and flatbed alike: both sheets, 297 x 420 mm and 11 x 17 in, need A3
    // support.
    if (!a3 && (type == 2 || type == 13))
        id = 1;
    if (type == 5 && !a6)
        id = 1;
    // Converts the id into its position: type 21 made id 27, which is found in row 23.
    for (int row = 0; row < kPaperRows; ++row) {
        if (kPaperTable[row].id == id)
            return row;
    }
    return type;
}

int getPaperIndex(bool feeder, int type)
{
    return getPaperIndex(feeder, type, g_PSM.currentDeviceInfo());
}

PaperInfo getPaperInfo(bool feeder, int type, const Struct_DeviceInfo* device)
{
    const int row = getPaperIndex(feeder, type, device);
    // Every id the mapping makes has a row; the guard keeps a future id from
    // reading past the table.
    return kPaperTable[row >= 0 && row < kPaperRows ? row : 0];
}

PaperInfo getPaperInfo(bool feeder, int type)
{
    return getPaperInfo(feeder, type, g_PSM.currentDeviceInfo());
}

int getPaperDisplayIndex(bool, int index) { return index; }
