/*
 * Works out the scan window's numbers, names and colours, keeping no state of its own. The
 * preview's size divided by the scan area in inches gives a scale in points per inch. That scale
 * turns a paper size into a rectangle on the preview, and later turns the rectangle back into a
 * frame in inches for the scan. A size in inches, with resolution and colour mode, gives the
 * expected amount of data, which the last two functions format as text.
 */
#include "mac_Scanner/twain/ui/scanwindow/scanwindowrules.h"

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/twain/commonutilities.h"

#include <cstdio>

namespace vx::twain {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

constexpr double kMillimetresPerInch = 25.4;

} // namespace

std::string ChooseInterfaceFile(const std::string& bundlePath, std::string_view language,
                                const std::function<bool(const std::string&)>& exists)
{
    const auto file = [&](const char* lproj) {
        return bundlePath + "/Contents/Resources/" + lproj + ".lproj/" + kInterfaceFileName;
    };
    if (StartsWith(language, "he") || StartsWith(language, "ar")) {
        for (const char* lproj : {"ar", "he"}) {
            if (exists(file(lproj)))
                return file(lproj);
        }
    }
    // The English path is returned without asking exists, so a result does not prove that the file
    // is there.
    return file("en");
}

bool IsRightToLeftInterface(std::string_view interfaceFile)
{
    return interfaceFile.find("/ar.lproj/") != std::string_view::npos ||
           interfaceFile.find("/he.lproj/") != std::string_view::npos;
}

SizeD PreviewBoundsOrDefault(bool haveView, double width, double height)
{
    // Only the width decides: a view 299 wide yields 350 by 480 whatever its height.
    if (!haveView || width < 300)
        return {350, 480};
    return {width, height};
}

SizeD ScanAreaInches(bool a3) { return a3 ? SizeD{11.69, 17} : SizeD{8.5, 11.69}; }

PreviewScale SetUpScale(SizeD bounds, bool a3, bool legal)
{
    // The legal flag counts only for the smaller device: a height of 480 gives 480 / 14 = 34.29
    // points per inch with it and 41.06 without.
    if (a3)
        return {float(bounds.w / 11.69), float(bounds.h / 17)};
    return {float(bounds.w / 8.5), float(bounds.h / (legal ? 14 : 11.69))};
}

PreviewScale ResizedScale(SizeD bounds, bool a3)
{
    const SizeD area = ScanAreaInches(a3);
    return {float(bounds.w / area.w), float(bounds.h / area.h)};
}

std::vector<RulerUnitDef> RulerUnitDefs(SizeD bounds, bool a3)
{
    std::vector<RulerUnitDef> units;
    const SizeD area = ScanAreaInches(a3);
    const struct
    {
        const char* suffix;
        double p; // points per inch along the axis
    } axes[] = {{"_Horiz", bounds.w / area.w}, {"_Vert", bounds.h / area.h}};
    const double big = a3 ? 2 : 1; // A3 rulers step up twice as far
    for (const auto& axis : axes) {
        const std::string s = axis.suffix;
        units.push_back({"inch" + s, "in" + s, axis.p, 2, 0.1});
        units.push_back({"millimeter" + s, "mm" + s, axis.p / kMillimetresPerInch, 50 * big, 0.1});
        for (int dpi : {75, 150, 300, 600, 1200, 200}) {
            // RulerUnitsFor builds the same names, so the spelling must change in both places, and
            // a resolution outside this list has no unit defined here.
            const std::string name = "pixel" + std::to_string(dpi) + "dpi" + s;
            units.push_back({name, name, axis.p / dpi, 2.0 * dpi * big, 0.1});
        }
    }
    return units;
}

RulerUnitNames RulerUnitsFor(int unitIndex, int dpi)
{
    if (unitIndex == 2) {
        const std::string base = "pixel" + std::to_string(dpi) + "dpi";
        return {base + "_Horiz", base + "_Vert"};
    }
    if (unitIndex == 1)
        return {"millimeter_Horiz", "millimeter_Vert"};
    return {"inch_Horiz", "inch_Vert"};
}

// Each state overwrites only the colours it names. The others keep what the caller or an earlier
// state put there, so the array must be filled before the first call.
SaveButtonLook ApplySaveButtonState(int state, ButtonColours* c)
{
    // Indexes of the colour arrays: normal, hover, pressed, disabled.
    constexpr int N = 0, H = 1, P = 2, D = 3;
    switch (state) {
    case 0:
        c->background[N] = bgRed;
        c->title[N] = txRed;
        c->background[P] = 0xF9B8B8;
        c->title[P] = 0xD2212B;
        c->background[H] = 0xFFDBDB;
        c->title[H] = 0xD2212B;
        return {SaveButtonTitle::Save, true, false, false};
    case 1:
        c->background[N] = bgGray;
        return {SaveButtonTitle::Save, false, true, false};
    case 3:
        c->background[N] = bgRed;
        c->background[D] = bgDisGray;
        return {SaveButtonTitle::Delete, false, false, false};
    default:
        c->background[N] = bgGray;
        c->title[N] = txBlack;
        c->background[H] = 0xF4F8FF;
        c->title[H] = txBlack;
        c->background[D] = 0xECF1FA;
        c->background[P] = 0xD1DCF5;
        c->title[P] = txBlack;
        return {SaveButtonTitle::Delete, true, false, true};
    }
}

FoldStep NextFoldStep(int height)
{
    // Every height but the expanded one counts as folded, so a window at some other height expands
    // first.
    if (height != kExpandedHeight)
        return {true, kExpandedHeight, 34, 41, true, "fold.png", "hfold.png", "pfold.png"};
    return {false, kFoldedHeight, 100, 20, false, "expand.png", "hexpand.png", "pexpand.png"};
}

SizeLineLayout LayOutSizeLine(int n, int m, int unitIndex)
{
    const int d = unitIndex == 0 ? 16 : 0;
    const int e = unitIndex == 0 ? 20 : 0;
    // With unitIndex 0 and n = 4, the first field is 26 wide and ends at 213, the times sign
    // stands at 218 and the second field starts at 238.
    SizeLineLayout l;
    l.first = {187, 14, 8 * n - d + 10, 20};
    l.times = {8 * n - d + 202, 14, 10, 20};
    l.second = {8 * n - d + 222, 14, 10 * m - e + 10, 20};
    return l;
}

RectF PaperScanRect(int source, int sizeIndex, const Struct_DeviceInfo* device, float xScale,
                    float yScale, const RectF& stored, std::string_view sizeText)
{
    const PaperInfo paper = getPaperInfo(source != 0, sizeIndex, device);
    float w = paper.width, h = paper.height;
    if (paper.unit == kUnitMillimetre) {
        w = float(w / kMillimetresPerInch);
        h = float(h / kMillimetresPerInch);
    }
    w *= xScale;
    h *= yScale;
    // A custom area never drawn (empty) would scan nothing: the whole paper
    // of size 26 stands in for it.
    if (source == 0 && sizeIndex == kCustomScanSize && sizeText == std::to_string(sizeIndex) &&
        stored.w > 0 && stored.h > 0)
        return stored;
    // A standard paper always lies at the origin, so an earlier position of the rectangle is not
    // kept.
    return {0, 0, w, h};
}

// Undoes the preview scale, which must not be zero. With a scale of 40, x = 80 and a width of 200
// become left 2 and right 7.
FrameInches FrameOfScanRect(const RectF& r, float xScale, float yScale)
{
    const float x = r.x / xScale, y = r.y / yScale;
    return {x, y, x + r.w / xScale, y + r.h / yScale};
}

ExpectedData ExpectedDataOf(float widthInches, float heightInches, int dpi, int colorMode)
{
    ExpectedData e;
    const float d = float(dpi);
    // Adds half a pixel before the cast cuts the fraction off. In colour, 8.5 by 11.69 inches at
    // 300 dpi gives 2550 pixels, 3507 lines and 26,828,550 bytes.
    e.pixels = std::int32_t((widthInches * d * 10 + 5) / 10);
    e.lines = std::int32_t((heightInches * d * 10 + 5) / 10);
    switch (colorMode) {
    case 0:
        e.bytesPerLine = e.pixels / 8;
        break;
    case 1:
        e.bytesPerLine = e.pixels;
        break;
    default:
        e.bytesPerLine = 3 * std::int64_t(e.pixels);
        break;
    }
    // 64 bits: an A3 page in colour at 2400 dpi passes 2^31 bytes.
    e.bytes = e.bytesPerLine * e.lines;
    return e;
}

std::string MebibyteText(std::int64_t bytes)
{
    char text[64];
    // Counts in units of 1,048,576 bytes and rounds: 26,828,550 bytes read 25.59MB.
    std::snprintf(text, sizeof text, "%0.2fMB", double(bytes) / 1048576.0);
    return text;
}

std::string MegabyteText(std::int64_t bytes)
{
    char text[64];
    // The integer division drops everything below a hundredth of a million bytes, so 26,828,550
    // reads 26.82MB and is not rounded up.
    std::snprintf(text, sizeof text, "%0.2fMB", double(bytes / 10000) / 100.0);
    return text;
}

} // namespace vx::twain
