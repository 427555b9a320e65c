// What the scan window offers for the current device record: the items of
// the source, resolution and paper pop-ups it shows, the values it falls
// back to when the current one is not offered, and the device-dependent
// options. A null record offers the flatbed only, with nothing else.
#pragma once

#include <array>
#include <string>

struct Struct_DeviceInfo;

namespace vx::twain {

constexpr int kSourceItems = 5;      // flatbed, feeder, duplex, manual duplex, automatic
constexpr int kResolutionItems = 11; // 75 ... 19200 dpi
constexpr int kPaperItems = 27;      // paper indexes 0 to 26

// The source pop-up's items shown: the flatbed always, item n for each
// number n (1 to 4) of the device's source list.
std::array<bool, kSourceItems> OfferedSources(const Struct_DeviceInfo* device);
// The source kept: the current one when the device's list holds it, else 0.
int FitSource(const Struct_DeviceInfo* device, int source);

// The resolution items shown for a source: the device's feeder list for any
// source but 0, its flatbed list for 0; 600 dpi only for sources 0, 1 and 4,
// or for 2 and 3 on a device that scans both sides at 600 dpi.
std::array<bool, kResolutionItems> OfferedResolutions(const Struct_DeviceInfo* device, int source);
// The resolution index kept: the current one when its item is offered,
// else 4 (300 dpi).
int FitResolution(const Struct_DeviceInfo* device, int source, int resolutionIndex);

// The paper items shown for a source (the feeder list for any source but 0).
std::array<bool, kPaperItems> OfferedPapers(const Struct_DeviceInfo* device, int source);
// The paper kept: the current one when offered, else the device's default
// paper size.
int FitPaper(const Struct_DeviceInfo* device, int source, int scanSize);

// The device-dependent options of the window.
struct DeviceOptions
{
    bool autoColor;         // the "Auto Color" item of the colour modes
    bool orientation;       // the orientation label and pop-up
    bool sideToSide;        // the side-to-side check box
    bool removeBackground;  // the background-removal check box
    int removeBackgroundX;  // its place: 312 beside side-to-side, else 162
    bool a3, legal;         // the scan area
    int defaultOrientation; // the orientation index without the pop-up (1)
};
DeviceOptions OptionsOf(const Struct_DeviceInfo* device);

// The connection button's title: "<label><connection>  " where the
// connection is usbText for a USB port (type 0), the chosen address for a
// network one (1, 2), and "USB" for any other type. A label without a
// closing colon or space gets ": " so the two never run together.
std::string ConnectionTitle(const std::string& label, int portType, const std::string& address,
                            const std::string& usbText);

} // namespace vx::twain
