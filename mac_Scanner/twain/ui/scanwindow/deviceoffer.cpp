/*
 * Turns a device record's capability lists into what the scan window can offer, and moves a
 * current choice that is not offered to a fallback. The Offered functions mark pop-up items by
 * index, and the Fit functions return the choice to keep. Resolution and paper depend on the
 * source, so the source has to be fitted first and its result passed on. Nothing is stored between
 * calls.
 */
#include "mac_Scanner/twain/ui/scanwindow/deviceoffer.h"

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/twain/commonutilities.h"

namespace vx::twain {

namespace {

bool Contains(const IntList& list, int value)
{
    for (int i = 0; i < list.count; ++i) {
        if (list.values[i] == value)
            return true;
    }
    return false;
}

constexpr int k600DpiIndex = 5;
constexpr int k300DpiIndex = 4;

} // namespace

// Item 0 is set before the list is read, so it is shown even for an empty list. Numbers outside 1
// to 4 are ignored, which keeps the writes inside the array.
std::array<bool, kSourceItems> OfferedSources(const Struct_DeviceInfo* device)
{
    std::array<bool, kSourceItems> shown{};
    shown[0] = true;
    const IntList sources = vendor_support_sources(device);
    for (int i = 0; i < sources.count; ++i) {
        const int n = sources.values[i];
        if (n >= 1 && n < kSourceItems)
            shown[n] = true;
    }
    return shown;
}

int FitSource(const Struct_DeviceInfo* device, int source)
{
    // Source 0 needs no entry in the list, as both outcomes then give 0.
    return Contains(vendor_support_sources(device), source) ? source : 0;
}

std::array<bool, kResolutionItems> OfferedResolutions(const Struct_DeviceInfo* device, int source)
{
    std::array<bool, kResolutionItems> shown{};
    const IntList list =
        source != 0 ? vendor_support_adf_resolutions(device) : vendor_support_resolutions(device);
    // The device list alone does not settle 600 dpi. For source 2 with a list of 300 and 600 and
    // no 600 dpi duplex support, only the 300 item is shown.
    const bool offer600 = source == 0 || source == 1 || source == 4 ||
                          ((source == 2 || source == 3) && vendor_duplex_support_600dpi(device));
    for (int i = 0; i < list.count; ++i) {
        const int dpi = list.values[i];
        const int index = getResolutionIndex(dpi);
        if (getResolution(index) != dpi)
            continue; // not a resolution of the table: no item
        if (index == k600DpiIndex && !offer600)
            continue;
        shown[index] = true;
    }
    return shown;
}

int FitResolution(const Struct_DeviceInfo* device, int source, int resolutionIndex)
{
    // The offered items decide, so a source that hides 600 dpi leaves no
    // hidden 600 dpi chosen.
    const auto shown = OfferedResolutions(device, source);
    // The range is tested before the array is read, so any index may be passed in, even a negative
    // one.
    if (resolutionIndex >= 0 && resolutionIndex < kResolutionItems && shown[resolutionIndex])
        return resolutionIndex;
    return k300DpiIndex;
}

std::array<bool, kPaperItems> OfferedPapers(const Struct_DeviceInfo* device, int source)
{
    std::array<bool, kPaperItems> shown{};
    const IntList list =
        source != 0 ? vendor_support_adf_papersizes(device) : vendor_support_papersizes(device);
    for (int i = 0; i < list.count; ++i) {
        const int n = list.values[i];
        if (n >= 0 && n < kPaperItems)
            shown[n] = true;
    }
    return shown;
}

int FitPaper(const Struct_DeviceInfo* device, int source, int scanSize)
{
    const IntList list =
        source != 0 ? vendor_support_adf_papersizes(device) : vendor_support_papersizes(device);
    // The fallback is the same for flatbed and feeder, because the default paper belongs to the
    // device and not to the source.
    return Contains(list, scanSize) ? scanSize : vendor_default_papersize(device);
}

DeviceOptions OptionsOf(const Struct_DeviceInfo* device)
{
    DeviceOptions o{};
    o.autoColor = vendor_support_autoColor(device);
    o.orientation = vendor_support_paperOrientation(device);
    o.sideToSide = vendor_support_sidetosidescan(device);
    o.removeBackground = vendor_support_removeBackground(device);
    // Depends on sideToSide, which must therefore be filled in before this line.
    o.removeBackgroundX = o.sideToSide ? 312 : 162;
    o.a3 = vendor_support_a3(device);
    o.legal = vendor_support_legal(device);
    o.defaultOrientation = 1;
    return o;
}

std::string ConnectionTitle(const std::string& label, int portType, const std::string& address,
                            const std::string& usbText)
{
    std::string connection = "USB";
    if (portType == 0)
        connection = usbText;
    else if (portType == 1 || portType == 2)
        connection = address;
    std::string head = label;
    if (!head.empty()) {
        const char last = head.back();
        // The full-width colon takes three bytes in UTF-8, so comparing the last byte is not
        // enough. The size test keeps size() - 3 from wrapping around on shorter labels.
        const bool fullWidthColon =
            head.size() >= 3 && head.compare(head.size() - 3, 3, "\xEF\xBC\x9A") == 0;
        // "Scanner" with "USB" gives "Scanner: USB" and two trailing spaces, while "Scanner:" is
        // joined as it stands, without a space. An empty label skips this step, so the title
        // starts with the connection.
        if (last != ':' && last != ' ' && !fullWidthColon)
            head += ": ";
    }
    return head + connection + "  ";
}

} // namespace vx::twain
