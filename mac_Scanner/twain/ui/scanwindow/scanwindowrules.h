// The scan window's rules that need no window and no device: which
// interface variant a language takes, the preview's scale and ruler units,
// the save/delete button's looks, folding, the size line's field widths,
// the scan rectangle of a paper size, the frame a rectangle gives the scan,
// and the expected data size. Units: the preview's points (one inch is
// xScale points across and yScale points down), inches, dpi.
#pragma once

#include "mac_Scanner/twain/ui/buttonstyle.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct Struct_DeviceInfo;

namespace vx::twain {

// ---- the interface file ----

// The scan window's interface file for a first preferred language: for one
// beginning with "he" or "ar", the first of the bundle's ar.lproj, he.lproj
// and en.lproj files that exists (the English one untested when both others
// are missing); every other language the English one.
std::string ChooseInterfaceFile(const std::string& bundlePath, std::string_view language,
                                const std::function<bool(const std::string&)>& exists);
constexpr const char* kInterfaceFileName = "MainScanController_newui.nib";
// Whether an interface file is a right-to-left variant (ar.lproj, he.lproj).
bool IsRightToLeftInterface(std::string_view interfaceFile);

// ---- scale and rulers ----

struct SizeD
{
    double w = 0, h = 0;
};

// The preview's bounds as the geometry uses them: 350 x 480 for no view or
// one narrower than 300.
SizeD PreviewBoundsOrDefault(bool haveView, double width, double height);

// The scan area the preview stands for, in inches: 8.5 x 11.69, or
// 11.69 x 17 for a device that scans A3.
SizeD ScanAreaInches(bool a3);

struct PreviewScale
{
    float xScale = 0, yScale = 0; // points per inch
};
// At set-up and after a device change: an A3 device width / 11.69 and height
// / 17; others width / 8.5 and height / 14 with Legal paper, else / 11.69.
PreviewScale SetUpScale(SizeD bounds, bool a3, bool legal);
// After the preview's frame changed: the whole area, Legal or not.
PreviewScale ResizedScale(SizeD bounds, bool a3);

struct RulerUnitDef
{
    std::string name, abbreviation;
    double pointsPerUnit;
    double stepUp, stepDown;
};
// The units registered for the rulers: per axis ("_Horiz" over the width,
// "_Vert" over the height) inches, millimetres and pixels at 75, 150, 200,
// 300, 600 and 1200 dpi.
std::vector<RulerUnitDef> RulerUnitDefs(SizeD bounds, bool a3);
// The units the rulers show for the unit index (0 inch, 1 millimetre, 2
// pixels at dpi).
struct RulerUnitNames
{
    std::string horizontal, vertical;
};
RulerUnitNames RulerUnitsFor(int unitIndex, int dpi);

// ---- the save/delete button ----

enum class SaveButtonTitle
{
    Save,
    Delete
};
struct SaveButtonLook
{
    SaveButtonTitle title;
    bool enabled;
    bool disabledImage; // the button shows "savedis.png"
    bool blackTitle;    // the title is drawn black
};
// The look of a state (0 to 3; other numbers as 2); colours changes the
// button's colour values as the state says and keeps the others.
SaveButtonLook ApplySaveButtonState(int state, ButtonColours* colours);

constexpr std::int64_t bgRed = 0xFFD1D1;
constexpr std::int64_t bgGray = 0xECF1FA;
constexpr std::int64_t bgDisGray = 0xECF1FA;
constexpr std::int64_t txBlack = 0x272727;
constexpr std::int64_t txRed = 0xD2212B;
// The preview tools' backgrounds: the chosen one, the others.
constexpr std::int64_t kToolChosen = 0xE2ECFC;
constexpr std::int64_t kToolNormal = 0xFFFFFFFF;

// ---- fold and expand ----

constexpr int kExpandedHeight = 762;
constexpr int kFoldedHeight = 720;

struct FoldStep
{
    bool expand;         // the save box is shown
    int height;          // the window's new height
    int buttonsY;        // Preview and Scan: y, width 162, height 42
    int linkConstraint;  // the connection button's distance
    bool labelFold;      // the label shows "Fold" (else "Unfold")
    const char* image;   // normal image of the fold button
    const char* hover;   // its hover image
    const char* pressed; // its pressed image
};
// What foldExpand does to a window of that height: any height but 762
// expands to it, 762 folds to 720.
FoldStep NextFoldStep(int height);

// ---- the size line ----

struct RectI
{
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RectI& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
};
struct SizeLineLayout
{
    RectI first;  // the field at x 187 (its width from the first text's length n)
    RectI times;  // the "x" between them
    RectI second; // the field after it (its width from the second text's length m)
};
// n and m characters; inches (unit 0) narrow the fields by 16 and 20.
SizeLineLayout LayOutSizeLine(int n, int m, int unitIndex);

// ---- scan rectangle, frame and data size ----

struct RectF
{
    float x = 0, y = 0, w = 0, h = 0;
    bool operator==(const RectF& o) const { return x == o.x && y == o.y && w == o.w && h == o.h; }
    bool operator!=(const RectF& o) const { return !(*this == o); }
};

// The custom scan area's paper size index.
constexpr int kCustomScanSize = 26;
// The feeder's automatic paper size index.
constexpr int kAutoFeederSize = 24;

// updateScanRect: the paper of (source, size) on the device as a rectangle
// at the origin; on the flatbed with size 26 the stored rectangle instead
// when sizeText is the decimal text of the size and the rectangle is not empty.
RectF PaperScanRect(int source, int sizeIndex, const Struct_DeviceInfo* device, float xScale,
                    float yScale, const RectF& stored, std::string_view sizeText);

// The TWAIN frame of a scan rectangle, in inches from the top-left corner.
struct FrameInches
{
    float left, top, right, bottom;
};
FrameInches FrameOfScanRect(const RectF& rect, float xScale, float yScale);

// The scan's expected data: pixels across, lines, bytes per line and bytes.
struct ExpectedData
{
    std::int32_t pixels = 0, lines = 0;
    std::int64_t bytesPerLine = 0, bytes = 0;
};
// From the extent in inches, the resolution and the colour mode (0 black
// and white 1 bit, 1 gray, 2 and 3 colour).
ExpectedData ExpectedDataOf(float widthInches, float heightInches, int dpi, int colorMode);
// "%0.2fMB" of the bytes in units of 1,048,576, and in 1,000,000 (truncated
// to hundredths first).
std::string MebibyteText(std::int64_t bytes);
std::string MegabyteText(std::int64_t bytes);

} // namespace vx::twain
