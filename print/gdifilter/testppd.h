// A small PPD written in code for the option tests: every option the filter
// reads, with the defaults given, and custom sizes up to 612 x 1008 points.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace gdi::test {

// Values that PpdText pastes unchecked into the PPD. Apart from the model and the manual-duplex
// text, each should be a choice that PpdText also lists, such as "1" to "7" for the density or
// "Tray1" for the slot; otherwise the default names a choice the PPD does not have.
struct PpdDefaults
{
    std::string model = "Varnix KS785-N Series";
    std::string density = "7";
    std::string inputSlot = "Auto";
    // Takes "PrinterSetting" as well as "True" and "False".
    std::string blankSuppress = "False";
    std::string dpi1200 = "False";
    std::string tonerMode = "False";
    std::string lockedPin = "False";
    std::string manualDuplex; // text of the "SupportManualDuplex" reason, empty for none
};

// Joins fixed PPD text with the given defaults; the repeated option blocks come from loops and a
// helper. The same defaults give the same text, so a test can vary one field and keep the rest.
inline std::string PpdText(const PpdDefaults& d)
{
    std::string s =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"TEST.PPD\"\n"
        "*Manufacturer: \"Varnix\"\n*Product: \"(Test)\"\n*PSVersion: \"(3010.000) 0\"\n"
        "*ModelName: \"" +
        d.model +
        "\"\n*ShortNickName: \"Test\"\n*NickName: \"Test\"\n"
        "*ColorDevice: False\n*DefaultColorSpace: Gray\n*FileSystem: False\n*LanguageLevel: \"3\"\n"
        "*Throughput: \"1\"\n*TTRasterizer: Type42\n"
        "*OpenUI *PageSize/Page Size: PickOne\n*DefaultPageSize: A4\n"
        "*PageSize A4/A4: \"\"\n*PageSize Letter/Letter: \"\"\n*PageSize Legal/Legal: \"\"\n"
        "*CloseUI: *PageSize\n"
        "*OpenUI *PageRegion: PickOne\n*DefaultPageRegion: A4\n"
        "*PageRegion A4/A4: \"\"\n*PageRegion Letter/Letter: \"\"\n*PageRegion Legal/Legal: \"\"\n"
        "*CloseUI: *PageRegion\n"
        "*DefaultImageableArea: A4\n*ImageableArea A4: \"0 0 595 842\"\n"
        "*ImageableArea Letter: \"0 0 612 792\"\n*ImageableArea Legal: \"0 0 612 1008\"\n"
        "*DefaultPaperDimension: A4\n*PaperDimension A4: \"595 842\"\n"
        "*PaperDimension Letter: \"612 792\"\n*PaperDimension Legal: \"612 1008\"\n"
        "*VariablePaperSize: True\n*MaxMediaWidth: \"612\"\n*MaxMediaHeight: \"1008\"\n"
        "*HWMargins: 0 0 0 0\n*CustomPageSize True: \"\"\n"
        "*ParamCustomPageSize Width: 1 points 100 612\n"
        "*ParamCustomPageSize Height: 2 points 100 1008\n"
        "*ParamCustomPageSize WidthOffset: 3 points 0 0\n"
        "*ParamCustomPageSize HeightOffset: 4 points 0 0\n"
        "*ParamCustomPageSize Orientation: 5 int 0 0\n"
        "*OpenUI *InputSlot/Source: PickOne\n*DefaultInputSlot: " +
        d.inputSlot +
        "\n"
        "*InputSlot Auto/Auto: \"\"\n*InputSlot Tray1/Tray 1: \"\"\n"
        "*InputSlot ManualFeed/Manual: \"\"\n*CloseUI: *InputSlot\n"
        "*OpenUI *Density/Density: PickOne\n*DefaultDensity: " +
        d.density + "\n";
    for (int i = 1; i <= 7; ++i)
        s += "*Density " + std::to_string(i) + "/" + std::to_string(i) + ": \"\"\n";
    s += "*CloseUI: *Density\n";
    // Writes one complete True/False option, from OpenUI to CloseUI. `def` has to be "True" or
    // "False", the two choices it lists.
    auto boolOpt = [&s](const char* name, const std::string& def) {
        s += std::string("*OpenUI *") + name + ": Boolean\n*Default" + name + ": " + def + "\n*" +
             name + " True/On: \"\"\n*" + name + " False/Off: \"\"\n*CloseUI: *" + name + "\n";
    };
    boolOpt("DPI1200", d.dpi1200);
    boolOpt("TonerMode", d.tonerMode);
    boolOpt("LockedPinPrint", d.lockedPin);
    // Written out by hand because its third choice, PrinterSetting, does not fit the Boolean
    // helper.
    s += "*OpenUI *BlankSuppress: PickOne\n*DefaultBlankSuppress: " + d.blankSuppress +
         "\n*BlankSuppress True/On: \"\"\n*BlankSuppress False/Off: \"\"\n"
         "*BlankSuppress PrinterSetting/Printer: \"\"\n*CloseUI: *BlankSuppress\n";
    // The four options default to 1, 2, 3 and 4 in turn, so a test can tell when two of them are
    // mixed up.
    for (int i = 1; i <= 4; ++i) {
        const std::string n = "PinNum" + std::to_string(i);
        s += "*OpenUI *" + n + ": PickOne\n*Default" + n + ": " + std::to_string(i) + "\n";
        for (int k = 0; k <= 9; ++k)
            s += "*" + n + " " + std::to_string(k) + "/" + std::to_string(k) + ": \"\"\n";
        s += "*CloseUI: *" + n + "\n";
    }
    // The text takes the place of the reason's label. When it is empty the whole line is left out,
    // so the PPD has no such reason at all.
    if (!d.manualDuplex.empty())
        s += "*cupsIPPReason SupportManualDuplex/" + d.manualDuplex + ": \"\"\n";
    s += "*DefaultFont: Courier\n*Font Courier: Standard \"(1.05)\" Standard ROM\n";
    return s;
}

// Writes the PPD to a fresh file in the temporary folder; the caller removes it.
inline std::string WritePpd(const PpdDefaults& d)
{
    // mkstemps() overwrites the six X in place, so this must be a writable array. The 4 passed
    // below is the length of ".ppd" and has to change with the suffix.
    char path[] = "/tmp/gdiopt_XXXXXX.ppd";
    const int fd = ::mkstemps(path, 4);
    if (fd < 0)
        return {};
    const std::string text = PpdText(d);
    // A short write counts as a failure, so a test is not handed a truncated PPD.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    // An empty string means that no PPD was written; callers should check for it before using the
    // path.
    return ok ? path : std::string{};
}

} // namespace gdi::test
